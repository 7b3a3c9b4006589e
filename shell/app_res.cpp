// app_res.cpp - typed reads of resource values through the kit's resource
// provider; every reader answers "missing" when no provider is installed.
#include "shell/app_res.h"

#include "kit/glx_resource_provider.h"

static const GlxResourceProvider* prov() { return glx_GetResourceProvider(); }

ResourceId app_ResChild(ResourceId dict, const char* tag) {
    const GlxResourceProvider* p = prov();
    if (!p || !dict || !tag) return 0;
    return static_cast<ResourceId>(p->child_id(static_cast<GlxResId>(dict), glx_InternTag(tag)));
}

bool app_ResInteger(ResourceId dict, const char* tag, long* out) {
    ResourceId id = app_ResChild(dict, tag);
    return id && prov()->get_integer(static_cast<GlxResId>(id), out);
}

bool app_ResBoolean(ResourceId dict, const char* tag, int* out) {
    ResourceId id = app_ResChild(dict, tag);
    if (!id) return false;
    const GlxResourceProvider* p = prov();
    bool b = false;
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

ResourceId app_ResChildAt(ResourceId dict, long index, GlxTag* out_tag) {
    const GlxResourceProvider* p = prov();
    if (!p || !dict) return 0;
    return static_cast<ResourceId>(p->dict_child_at(static_cast<GlxResId>(dict), index, out_tag));
}
