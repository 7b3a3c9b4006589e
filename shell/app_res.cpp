// app_res.cpp - typed reads of resource values through the kit's resource
// provider; every reader answers "missing" when no provider is installed.
#include "shell/app_res.h"

#include "kit/glx.h"
#include "kit/glx_resource_provider.h"
#include "resource/res.h"

static const GlxResourceProvider* prov() { return glx_GetResourceProvider(); }

// A zero dictionary gives 0, so lookups can be chained: a missing parent makes its children
// missing too, with no check between the steps.
ResourceId app_ResChild(ResourceId dict, const char* tag) {
    const GlxResourceProvider* p = prov();
    if (!p || !dict || !tag) return 0;
    return static_cast<ResourceId>(p->child_id(static_cast<GlxResId>(dict), glx_InternTag(tag)));
}

// A nonzero id proves that a provider is installed, so it is used here without another null test.
// When the child is missing, the caller's value stays untouched.
bool app_ResInteger(ResourceId dict, const char* tag, long* out) {
    ResourceId id = app_ResChild(dict, tag);
    return id && prov()->get_integer(static_cast<GlxResId>(id), out);
}

bool app_ResBoolean(ResourceId dict, const char* tag, int* out) {
    ResourceId id = app_ResChild(dict, tag);
    if (!id) return false;
    const GlxResourceProvider* p = prov();
    bool b = false;
    // The boolean reader is optional in a provider. Without it, or when it declines, the value is
    // read as an integer and any nonzero number counts as true: 5 gives 1.
    if (p->get_boolean && p->get_boolean(static_cast<GlxResId>(id), &b)) {
        *out = b ? 1 : 0;
        return true;
    }
    long v = 0;
    if (!p->get_integer(static_cast<GlxResId>(id), &v)) return false;
    *out = v != 0;
    return true;
}

GlxChar* app_ResStringOf(ResourceId id) {
    const GlxResourceProvider* p = prov();
    if (!p || !id) return nullptr;
    return p->get_string(static_cast<GlxResId>(id));
}

GlxChar* app_ResString(ResourceId dict, const char* tag) {
    return app_ResStringOf(app_ResChild(dict, tag));
}

long app_ResChildCount(ResourceId dict) {
    const GlxResourceProvider* p = prov();
    if (!p || !dict) return 0;
    return p->child_count(static_cast<GlxResId>(dict));
}

// The early return leaves out_tag unwritten, so the tag has meaning only with a nonzero id.
ResourceId app_ResChildAt(ResourceId dict, long index, GlxTag* out_tag) {
    const GlxResourceProvider* p = prov();
    if (!p || !dict) return 0;
    return static_cast<ResourceId>(p->dict_child_at(static_cast<GlxResId>(dict), index, out_tag));
}

void app_ResourcesInit() {
    static bool done = false;
    if (done) return;
    done = true;
    res_init();
    res_InstallKitProvider();
}

ResourceId app_ResOpenPath(const char* path) {
    if (!path) return 0;
    // Must come before the back-end table is used below; repeated calls cost nothing.
    app_ResourcesInit();
    // The back end is chosen by the file's first bytes.
    GlxPath* p = glx_PathFromNative(path);
    ResourceId id = 0;
    // The path object belongs to this function, so it is destroyed on both ways out, and the
    // exception then goes on to the caller.
    try {
        id = res_tables[res_backend_of_file(p)]->open_file(p, RES_MODE_READ);
    } catch (...) {
        glx_PathDestroy(p);
        throw;
    }
    glx_PathDestroy(p);
    return id;
}

void app_ResClosePath(ResourceId id) {
    if (!id) return;
    // Only a file the back end knows a stream for is still open.
    if (res_ops(id)->file_stream(id)) res_ops(id)->close_file(id);
}
