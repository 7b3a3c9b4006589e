// res_rect.cpp - rectangles and file paths stored as resources: an
// integer rectangle is an INTEGER array of 4, a float rectangle a FLOAT
// array of 4, a list of rectangles one INTEGER array of 4 x n, and a path
// a "vfsPath" dictionary (class tag, Version, PathType, VolName, Elems,
// Flags).
#include "resource/res.h"
#include <vector>

// Converts rectangles and paths between structs in memory and resources, reaching each resource
// through the operation table that res_ops() returns for its id. The store functions turn an
// untyped resource into a fitting one and then fill it element by element; the load functions read
// the same positions back. Paths need more care: the root element and the names "." and ".." are
// stored in another form, so res_store_path and res_load_path have to change together. Loaded
// lists and paths are allocated here and belong to the caller.
GlxTag res_class_tag() { return glx_InternTag("Class"); }

// A null tag addresses the resource itself rather than a child. When id already has a type nothing
// is added, and the caller's element writes go to what is there.
static void make_array_if_untyped(ResourceId id, int etype, uint32_t length) {
    const ResourceOps* ops = res_ops(id);
    if (ops->get_type(id, nullptr) == RES_UNTYPED) ops->add_typed_array(id, nullptr, etype, length);
}

void res_load_rect(ResRect* out, ResourceId id) {
    const ResourceOps* ops = res_ops(id);
    // The resource holds wider integers, and the cast keeps only the low 16 bits: 70000 comes back
    // as 4464.
    out->x = (int16_t)ops->get_element_integer(id, 0);
    out->y = (int16_t)ops->get_element_integer(id, 1);
    out->w = (int16_t)ops->get_element_integer(id, 2);
    out->h = (int16_t)ops->get_element_integer(id, 3);
}

void res_store_rect(const ResRect* r, ResourceId id) {
    make_array_if_untyped(id, RES_INTEGER, 4);
    const ResourceOps* ops = res_ops(id);
    ops->set_element_integer(id, 0, r->x);
    ops->set_element_integer(id, 1, r->y);
    ops->set_element_integer(id, 2, r->w);
    ops->set_element_integer(id, 3, r->h);
}

void res_load_frect(ResFRect* out, ResourceId id) {
    const ResourceOps* ops = res_ops(id);
    out->x = (float)ops->get_element_float(id, 0);
    out->y = (float)ops->get_element_float(id, 1);
    out->w = (float)ops->get_element_float(id, 2);
    out->h = (float)ops->get_element_float(id, 3);
}

void res_store_frect(const ResFRect* r, ResourceId id) {
    make_array_if_untyped(id, RES_FLOAT, 4);
    const ResourceOps* ops = res_ops(id);
    ops->set_element_float(id, 0, r->x);
    ops->set_element_float(id, 1, r->y);
    ops->set_element_float(id, 2, r->w);
    ops->set_element_float(id, 3, r->h);
}

ResRect* res_load_rect_array(ResourceId id, size_t* count) {
    const ResourceOps* ops = res_ops(id);
    // Rounds down, so 10 integers give 2 rectangles and the last two are ignored.
    size_t n = ops->child_count(id) / 4;
    // Room for one is taken even when the list is empty, so the caller gets a block to free and
    // not a zero-byte request.
    auto* rs = (ResRect*)glx_MemAllocZeroed(sizeof(ResRect) * (n ? n : 1));
    try {
        for (size_t k = 0; k < n; k++) {
            rs[k].x = (int16_t)ops->get_element_integer(id, (uint32_t)(4 * k));
            rs[k].y = (int16_t)ops->get_element_integer(id, (uint32_t)(4 * k + 1));
            rs[k].w = (int16_t)ops->get_element_integer(id, (uint32_t)(4 * k + 2));
            rs[k].h = (int16_t)ops->get_element_integer(id, (uint32_t)(4 * k + 3));
        }
    } catch (...) {
        glx_MemFree(rs);
        throw;
    }
    if (count) *count = n;
    return rs;
}

void res_store_rect_array(const ResRect* rects, size_t count, ResourceId id) {
    make_array_if_untyped(id, RES_INTEGER, (uint32_t)(4 * count));
    const ResourceOps* ops = res_ops(id);
    for (size_t k = 0; k < count; k++) {
        ops->set_element_integer(id, (uint32_t)(4 * k), rects[k].x);
        ops->set_element_integer(id, (uint32_t)(4 * k + 1), rects[k].y);
        ops->set_element_integer(id, (uint32_t)(4 * k + 2), rects[k].w);
        ops->set_element_integer(id, (uint32_t)(4 * k + 3), rects[k].h);
    }
}

static const GlxChar kDot[] = {'.', 0};
static const GlxChar kDotDot[] = {'.', '.', 0};
static const GlxChar kSpace1[] = {' ', 0};
static const GlxChar kSpace2[] = {' ', ' ', 0};
static const GlxChar kRoot[] = {'/', 0};

static bool same(const GlxChar* a, const GlxChar* b) { return glx_StringCompare(a, b) == 0; }

void res_store_path(const ResPath* path, ResourceId id) {
    const ResourceOps* ops = res_ops(id);
    ops->set_tag(id, res_class_tag(), glx_InternTag("vfsPath"));
    ops->set_integer(id, glx_InternTag("Version"), 1);
    ops->set_integer(id, glx_InternTag("PathType"), path->type & 7);
    // A path may be stored over an older one, so children that this path does not set are removed.
    res_remove_child_if_present(id, glx_InternTag("VolRef"));
    GlxTag vol = glx_InternTag("VolName");
    if (path->volume && path->volume[0])
        ops->set_wide_string(id, vol, path->volume, glx_StringLength(path->volume));
    else
        res_remove_child_if_present(id, vol);
    // The root element of a type 2 path is left out, as the loader adds it again: "/", "usr",
    // "lib" is stored as "usr", "lib".
    size_t skip = (path->type & 7) == 2 && path->count > 0 ? 1 : 0;
    size_t n = path->count - skip;
    GlxTag elems = glx_InternTag("Elems"), flags = glx_InternTag("Flags");
    if (n == 0) {
        res_remove_child_if_present(id, elems);
        res_remove_child_if_present(id, flags);
        return;
    }
    ResourceId ea = ops->add_typed_array(id, elems, RES_STRING, (uint32_t)n);
    ResourceId fa = ops->add_typed_array(id, flags, RES_BOOLEAN, (uint32_t)n);
    for (size_t i = 0; i < n; i++) {
        const GlxChar* e = path->elements[i + skip];
        bool special = same(e, kDot) || same(e, kDotDot);
        // "." is stored as one space and ".." as two, each with its flag set. The flag tells them
        // from a real name made of spaces.
        const GlxChar* text = same(e, kDot) ? kSpace1 : same(e, kDotDot) ? kSpace2 : e;
        ops->set_element_wide_string(ea, (uint32_t)i, text, glx_StringLength(text));
        ops->set_element_boolean(fa, (uint32_t)i, special ? 1 : 0);
    }
}

ResPath* res_load_path(ResourceId id) {
    const ResourceOps* ops = res_ops(id);
    GlxTag cls;
    int32_t version;
    // Checked before anything is allocated, so a refusal has nothing to release.
    if (!ops->query_tag(id, res_class_tag(), &cls) || cls != glx_InternTag("vfsPath") ||
        !ops->query_integer(id, glx_InternTag("Version"), &version) || version != 1)
        glx_Raise(&glx_ExArg, "load path: resource not a legal vfsPath");
    auto* p = (ResPath*)glx_MemAllocZeroed(sizeof(ResPath));
    std::vector<GlxChar*> out;
    try {
        p->type = ops->get_integer(id, glx_InternTag("PathType")) & 7;
        ResourceId ea, fa;
        // A rooted path is stored without its root element: it comes back
        // from the type, ahead of the stored elements.
        if (p->type == 2) out.push_back(glx_StringDup(kRoot));
        if (ops->query_child_id(id, glx_InternTag("Elems"), &ea) &&
            ops->query_child_id(id, glx_InternTag("Flags"), &fa) && ops->child_count(ea) > 0) {
            uint32_t n = ops->child_count(ea);
            for (uint32_t i = 0; i < n; i++) {
                // Each element has its flag: a missing one fails as
                // reading any missing element does.
                bool flag = ops->get_element_boolean(fa, i) != 0;
                GlxChar* e = glx_ScribeToString(ops->get_element_string(ea, i));
                // Only the length of a flagged element counts: one character gives ".", two give
                // "..", and other lengths are dropped.
                if (flag) {
                    size_t len = glx_StringLength(e);
                    glx_StringFree(e);
                    if (len == 1) out.push_back(glx_StringDup(kDot));
                    else if (len == 2) out.push_back(glx_StringDup(kDotDot));
                    continue;
                }
                out.push_back(e);
            }
        }
        p->count = out.size();
        p->elements = (GlxChar**)glx_MemAllocZeroed(sizeof(GlxChar*) * (out.size() ? out.size() : 1));
        for (size_t i = 0; i < out.size(); i++) p->elements[i] = out[i];
        // The strings now belong to p. Were they still listed in out, an exception from reading
        // VolName would free them twice.
        out.clear();
        GlxChar* vol;
        // Without a VolName the volume stays null from the zeroed allocation.
        if (ops->query_string_copy(id, glx_InternTag("VolName"), &vol)) p->volume = vol;
    } catch (...) {
        for (GlxChar* e : out) glx_StringFree(e);
        res_path_free(p);
        throw;
    }
    return p;
}

// Frees the elements, their array, the volume and the struct itself, so p has to come from an
// allocation like that in res_load_path.
void res_path_free(ResPath* p) {
    if (!p) return;
    for (size_t i = 0; i < p->count; i++) glx_StringFree(p->elements[i]);
    glx_MemFree(p->elements);
    glx_StringFree(p->volume);
    glx_MemFree(p);
}
