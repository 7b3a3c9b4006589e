// libFuzzer target for the serialiser's decoders: shared records with
// sharing and cycles, arrays, strings and packed text, unions, lists, hash
// tables, dictionaries, paths, growable arrays, kit values, the drawing-
// file header and style records.  The first byte picks the decoder and the
// stream's version word; the rest is the file.  A successful decode is
// freed through the stream's free pass; the sanitizers report the rest.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "core/dbg.h"
#include "core/qxdr.h"
#include "core/qxdr_container.h"
#include "core/qxdr_kit.h"
#include "core/style_qxdr.h"
#include "kit/glx_mem.h"

namespace {
struct Node {
    int32_t value;
    Node* next;
    Node* other;
    char* name;
    float* pts;
    uint32_t npts;
};
int float_elem(QxdrStream* s, void* v) { return qxdr_float(s, (float*)v); }
int node_coder(QxdrStream* s, void* p) {
    Node* n = (Node*)p;
    QXDR_TRY("fuzz", qxdr_int(s, &n->value));
    QXDR_TRY("fuzz", qxdr_reference(s, (void**)&n->next, sizeof(Node), node_coder));
    QXDR_TRY("fuzz", qxdr_reference(s, (void**)&n->other, sizeof(Node), node_coder));
    QXDR_TRY("fuzz", qxdr_shared_string(s, &n->name, 256));
    QXDR_TRY("fuzz", qxdr_shared_array(s, (void**)&n->pts, &n->npts, 1000, sizeof(float), float_elem));
    return 0;
}
int node_slot(QxdrStream* s, void* slot) { return qxdr_reference(s, (void**)slot, sizeof(Node), node_coder); }
uint32_t node_hash(const void* it, uint32_t n, void*) { return (uint32_t)((const Node*)it)->value % n; }
int node_equal(const void* a, const void* b, void*) { return ((const Node*)a)->value == ((const Node*)b)->value; }
int string_slot(QxdrStream* s, void* slot) { return qxdr_wrapstring(s, (char**)slot); }
int int_arm(QxdrStream* s, void* b) { return qxdr_int(s, (int32_t*)b); }
int node_arm(QxdrStream* s, void* b) { return node_slot(s, b); }

// Stand-ins for the presentation model's style records.
struct Sheet { void* pal; void* chars; void* paras; float page[6]; int32_t print[2]; };
struct Style { void* name; Sheet* sheet; Ll2List* sets; };
struct Set { int32_t glyphs[12]; };
int int_rec(QxdrStream* s, void* p) { return qxdr_int(s, (int32_t*)p); }
int ref_int(QxdrStream* s, void** pp) { return qxdr_reference(s, pp, sizeof(int32_t), int_rec); }
StyleQxdrHooks style_hooks() {
    StyleQxdrHooks h{};
    h.style_size = sizeof(Style);
    h.sheet_size = sizeof(Sheet);
    h.bullet_set_size = sizeof(Set);
    h.style_sheet = [](::Style* st) { return (StyleSheet**)&((Style*)st)->sheet; };
    h.style_sets = [](::Style* st) { return &((Style*)st)->sets; };
    h.bullet_set_body = [](QxdrStream* s, void* set) {
        for (int32_t& g : ((Set*)set)->glyphs) QXDR_TRY("fuzz", qxdr_int(s, &g));
        return 0;
    };
    h.palette = [](QxdrStream* s, StyleSheet* sh) { return ref_int(s, &((Sheet*)sh)->pal); };
    h.para_attrs = [](QxdrStream* s, StyleSheet* sh) { return ref_int(s, &((Sheet*)sh)->paras); };
    h.char_attrs = [](QxdrStream* s, StyleSheet* sh) { return ref_int(s, &((Sheet*)sh)->chars); };
    h.page_layout = [](QxdrStream* s, StyleSheet* sh) {
        for (float& f : ((Sheet*)sh)->page) QXDR_TRY("fuzz", qxdr_float(s, &f));
        return 0;
    };
    h.print_settings = [](QxdrStream* s, StyleSheet* sh) {
        for (int32_t& v : ((Sheet*)sh)->print) QXDR_TRY("fuzz", qxdr_int(s, &v));
        return 0;
    };
    h.default_attrs = [](StyleSheet*) { return 0; };
    return h;
}
int style_slot(QxdrStream* s, void* slot) { return qxdr_style_ref(s, (::Style**)slot); }

// One decoder over the stream, in the direction the stream has.
int run(QxdrStream* s, int which, void** slots) {
    switch (which) {
    case 0: return node_slot(s, &slots[0]) ?: node_slot(s, &slots[1]);
    case 1: return qxdr_list(s, (Ll2List**)&slots[0], node_slot);
    case 2: return qxdr_hash_table(s, (HashTable**)&slots[0], node_hash, node_equal, node_slot);
    case 3: return qxdr_dict(s, (StrDict**)&slots[0], string_slot);
    case 4: return qxdr_path_ref(s, (PathRecord**)&slots[0]) ?: qxdr_path_ref(s, (PathRecord**)&slots[1]);
    case 5: return qxdr_grow_array(s, (GrowArray**)&slots[0], float_elem, sizeof(float));
    case 6: {
        int32_t n = (int32_t)(intptr_t)slots[2];
        int r = qxdr_kit_string(s, (GlxChar**)&slots[0]);
        if (r == 0) r = qxdr_wide_chars(s, (GlxChar**)&slots[1], &n);
        slots[2] = (void*)(intptr_t)n;
        return r;
    }
    case 7: {
        float r4[4], p2[2];
        if (s->dir == QXDR_FREE) return qxdr_kit_color_spec(s, (GlxColor**)&slots[0]) ?: qxdr_kit_path(s, (GlxPath**)&slots[1]);
        return qxdr_kit_color_spec(s, (GlxColor**)&slots[0]) ?: qxdr_kit_path(s, (GlxPath**)&slots[1])
               ?: qxdr_kit_frect(s, r4) ?: qxdr_kit_fpoint(s, p2);
    }
    case 8: {
        if (s->dir == QXDR_FREE) return 0;
        FileInfoRecord info;
        return af_info_qxdr(s, &info);
    }
    case 9: return style_slot(s, &slots[0]) ?: style_slot(s, &slots[1]);
    case 10: {
        static const QxdrUnionArm arms[] = {{1, int_arm}, {2, node_arm}};
        uint32_t* tag = (uint32_t*)&slots[1];
        return qxdr_union(s, tag, &slots[0], 2, arms, nullptr);
    }
    default: {
        char buf[64];
        if (s->dir == QXDR_FREE) return qxdr_wrapstring(s, (char**)&slots[0]);
        return qxdr_plain_string(s, buf, 64) ?: qxdr_wrapstring(s, (char**)&slots[0]);
    }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        dbg_trace_off();
        static StyleQxdrHooks h = style_hooks();
        style_qxdr_set_hooks(&h);
        return true;
    }();
    (void)once;
    int which = data[0] % 12;
    FILE* f = fmemopen(const_cast<uint8_t*>(data + 1), size - 1 ? size - 1 : 1, "rb");
    if (!f) return 0;
    if (size == 1) fgetc(f);
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    // Version words: current, and the old text and sheet layouts.
    static const uint32_t versions[4] = {QXDR_VERSION_CURRENT, 0x0100000A, QXDR_VERSION_0_9_70, 0};
    s->version = versions[(data[0] >> 4) & 3];
    void* slots[3] = {nullptr, nullptr, nullptr};
    run(s, which, slots);
    // Whatever was decoded (all of it, or the parts before a failure that
    // completed) is freed; failed parts have already freed themselves.
    s->dir = QXDR_FREE;
    run(s, which, slots);
    qxdr_destroy(s);
    fclose(f);
    return 0;
}
