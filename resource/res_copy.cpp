// res_copy.cpp - deep copy of a resource, a dictionary's children or an
// array's elements between open resource files of either back end, through
// the two operation tables alone (each id picks its own table).
#include "resource/res.h"

// Copies a resource by switching on its source type and writing it through the destination's own
// operation table, so the two sides may use different back ends. Simple values are read and set in
// one step. Dictionaries and arrays are created at the destination first and then filled by
// copy_children and copy_elements, which come back to copy_resource for nested resources. A depth
// count passes through the recursion and raises past the limit below. Nothing here undoes what was
// written before a raise, so a failed copy can leave a partly filled destination.
static constexpr int MAX_COPY_DEPTH = 256;
// Declared ahead because the three functions call one another in a cycle.
static void copy_resource(ResourceId sp, GlxTag st, ResourceId dp, GlxTag dt, int depth);
static void copy_children(ResourceId src, ResourceId dst, int depth);
static void copy_elements(ResourceId src, ResourceId dst, int depth);

// The pair (sp, st) names the source and (dp, dt) the destination; a null tag means the id itself
// rather than a child of it. Depth 256 still passes and 257 raises. A dictionary adds one level
// for its children, while an array adds two for nested elements: an array at depth 1 runs
// copy_elements at 2 and its dictionaries at 3.
static void copy_resource(ResourceId sp, GlxTag st, ResourceId dp, GlxTag dt, int depth) {
    if (depth > MAX_COPY_DEPTH) glx_Raise(&glx_ExModule, "Resource tree too deep");
    const ResourceOps* s = res_ops(sp);
    const ResourceOps* d = res_ops(dp);
    switch (s->get_type(sp, st)) {
    case RES_DICTIONARY: {
        ResourceId src = s->child_id(sp, st);
        ResourceId dst;
        // With a null tag and the top bit clear (a B-tree id), dp is itself the dictionary to
        // fill, so it is emptied and reused. Otherwise the destination table makes a dictionary
        // under dp.
        if (!dt && !(dp >> 31)) {
            dst = dp;
            // Removes from the last child to the first, so the positions still to be visited do
            // not shift: with 3 children it takes 2, then 1, then 0.
            for (uint32_t n = d->child_count(dst); n > 0; n--) d->remove_child(dst, d->dict_tag_at(dst, n - 1));
        } else {
            dst = d->add_typed_child(dp, dt, RES_DICTIONARY);
        }
        copy_children(src, dst, depth + 1);
        break;
    }
    case RES_ARRAY: {
        ResourceId src = s->child_id(sp, st);
        uint32_t count = s->child_count(src);
        int et = s->element_type(src);
        // The array gets its element type and full length at once, because copy_elements writes by
        // index and does not append.
        ResourceId dst = d->add_typed_array(dp, dt, et, count);
        copy_elements(src, dst, depth + 1);
        break;
    }
    case RES_TAG: d->set_tag(dp, dt, s->get_tag(sp, st)); break;
    case RES_INTEGER: d->set_integer(dp, dt, s->get_integer(sp, st)); break;
    case RES_FIXED: d->set_fixed(dp, dt, s->get_fixed(sp, st)); break;
    case RES_FLOAT: d->set_float(dp, dt, s->get_float(sp, st)); break;
    case RES_STRING: {
        // The string read here belongs to this function, so it is freed both after a good set and
        // before a raise is passed on.
        GlxScribe* v = s->get_string(sp, st);
        try {
            d->set_string(dp, dt, v);
        } catch (...) {
            glx_ScribeFree(v);
            throw;
        }
        glx_ScribeFree(v);
        break;
    }
    case RES_CHARACTER: d->set_character(dp, dt, s->get_character(sp, st)); break;
    case RES_BOOLEAN: d->set_boolean(dp, dt, s->get_boolean(sp, st)); break;
    case RES_OPAQUE: {
        size_t n = 0;
        void* b = s->get_opaque(sp, st, &n);
        try {
            d->set_opaque(dp, dt, b, n);
        } catch (...) {
            glx_MemFree(b);
            throw;
        }
        glx_MemFree(b);
        break;
    }
    // An untyped source or an unknown type writes nothing and is not an error.
    default: break;
    }
}

static void copy_children(ResourceId src, ResourceId dst, int depth) {
    const ResourceOps* s = res_ops(src);
    uint32_t n = s->child_count(src);
    for (uint32_t i = 0; i < n; i++) {
        // Tags are interned, so the same pointer serves as the key on both sides, even between two
        // files.
        GlxTag t = s->dict_tag_at(src, i);
        copy_resource(src, t, dst, t, depth);
    }
}

static void copy_elements(ResourceId src, ResourceId dst, int depth) {
    if (depth > MAX_COPY_DEPTH) glx_Raise(&glx_ExModule, "Resource tree too deep");
    const ResourceOps* s = res_ops(src);
    const ResourceOps* d = res_ops(dst);
    uint32_t n = s->child_count(src);
    // The element type comes from the source alone; the destination array must already accept that
    // type at the same indexes.
    int et = s->element_type(src);
    for (uint32_t i = 0; i < n; i++) {
        switch (et) {
        case RES_DICTIONARY: {
            // An empty element (no resource) stays empty in the copy.
            ResourceId se = s->element_id(src, i);
            if (!se) break;
            ResourceId de = d->insert_element(dst, i, RES_DICTIONARY);
            copy_resource(se, nullptr, de, nullptr, depth + 1);
            break;
        }
        case RES_ARRAY: {
            // Unlike a dictionary element, a nested array is not inserted here: the destination
            // must already have an id at this index, and the element is skipped if either id is 0.
            ResourceId se = s->element_id(src, i), de = d->element_id(dst, i);
            if (se && de) copy_resource(se, nullptr, de, nullptr, depth + 1);
            break;
        }
        case RES_TAG: d->set_element_tag(dst, i, s->get_element_tag(src, i)); break;
        case RES_INTEGER: d->set_element_integer(dst, i, s->get_element_integer(src, i)); break;
        case RES_FIXED: d->set_element_fixed(dst, i, s->get_element_fixed(src, i)); break;
        case RES_FLOAT: d->set_element_float(dst, i, s->get_element_float(src, i)); break;
        case RES_STRING: {
            // An empty element (no record) copies as the empty string.
            ResourceId e = s->element_id(src, i);
            GlxChar* str = nullptr;
            // In a B-tree id, low 24 bits of zero mean no record, so 0x01000000 counts as empty.
            // That test does not apply to a source with the top bit set, whose string is read
            // whatever the low bits are.
            if ((e & 0xFFFFFF) != 0 || (src >> 31)) str = glx_ScribeToString(s->get_element_string(src, i));
            try {
                d->set_element_wide_string(dst, i, str, glx_StringLength(str));
            } catch (...) {
                glx_StringFree(str);
                throw;
            }
            glx_StringFree(str);
            break;
        }
        case RES_CHARACTER: d->set_element_character(dst, i, s->get_element_character(src, i)); break;
        case RES_BOOLEAN: d->set_element_boolean(dst, i, s->get_element_boolean(src, i)); break;
        case RES_OPAQUE: {
            ResourceId e = s->element_id(src, i);
            // Skipping leaves the destination element as the array's creation left it, whereas an
            // empty string element is still written.
            if ((e & 0xFFFFFF) == 0 && !(src >> 31)) break;    // empty element
            size_t len = 0;
            void* b = s->get_element_opaque(src, i, &len);
            try {
                d->set_element_opaque(dst, i, b, len);
            } catch (...) {
                glx_MemFree(b);
                throw;
            }
            glx_MemFree(b);
            break;
        }
        default: break;
        }
    }
}

void res_copy_resource(ResourceId sp, GlxTag st, ResourceId dp, GlxTag dt) { copy_resource(sp, st, dp, dt, 0); }
void res_copy_into(ResourceId src, ResourceId dst) { copy_resource(src, nullptr, dst, nullptr, 0); }
// Starts below the dictionary case, so the children already in dst are not cleared first, as
// res_copy_into does for a B-tree dictionary.
void res_copy_children(ResourceId src, ResourceId dst) { copy_children(src, dst, 0); }
// Creates no array: dst must be one already, with room for the source's elements.
void res_copy_elements(ResourceId src, ResourceId dst) { copy_elements(src, dst, 0); }
