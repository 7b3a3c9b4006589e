// ob_qxdr.cpp - file records of drawing objects: the object record with
// its per-kind dispatch, the per-kind records, attribute sets and object
// managers.
//
// Decoding binds an object's class table right after its kind data, runs
// its after-load step after its flags, and announces it as new last.  A
// failing after-load step fails the record with its status, so a reader
// never goes on reading a misaligned stream.  The free direction walks
// the same fields and also releases what reading built beside the record
// (observer tables, cached paths).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/bytes.h"
#include "core/style_qxdr.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/dr_qxdr.h"
#include "drawing/ob_internal.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "text/txt_wire.h"

// The name this file's coders report their failures under.
#define DR_SOURCE "ob_qxdr"

int vr_paste_flag = 0;
int vr_selection_copy_flag = 0;

namespace {

ObHostDataCoder g_host_coder = nullptr;
// Set while a file of an earlier build is read again: its object records
// end before the link reference.
int g_host_skipped = 0;

// Kind records report a failure once, under their own source name (the
// group, chart-object, circle, rounded-rectangle and image records as
// traced "af error" lines; the text and bullet-chart records to ob_Report,
// which discards them); the helpers they share return the status alone.
#define REC_TRY(source, expr)                                      \
    do {                                                           \
        int rec_st_ = (expr);                                      \
        if (rec_st_ != 0) return kv_af_damage(rec_st_, (source), __LINE__); \
    } while (0)
#define QVE_TRY(source, expr)                                      \
    do {                                                           \
        int rec_st_ = (expr);                                      \
        if (rec_st_ != 0) {                                        \
            qve_error((source), __LINE__);                         \
            return rec_st_;                                        \
        }                                                          \
    } while (0)

void qve_error(const char* source, int line) {
    char text[96];
    std::snprintf(text, sizeof text, "qve error in %s at line %d\n", source, line);
    ob_Report(text);
}

int owned_path(QxdrStream* s, PathRecord** pp) {
    if (int st = dr_QxdrOwnedPath(s, pp)) return st;
    return 0;
}

// ---- per-kind records ---------------------------------------------------------

int path_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<PathKindData*>(v);
    return owned_path(s, &d->path);
}

int circle_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<CircleKindData*>(v);
    float c[2] = {d->cx, d->cy};
    REC_TRY("ob_circ_file", qxdr_point(s, c));
    d->cx = c[0];
    d->cy = c[1];
    REC_TRY("ob_circ_file", qxdr_float(s, &d->radius));
    REC_TRY("ob_circ_file", qxdr_bool(s, &d->is_arc));
    REC_TRY("ob_circ_file", qxdr_float(s, &d->start_angle));
    REC_TRY("ob_circ_file", qxdr_float(s, &d->end_angle));
    REC_TRY("ob_circ_file", qxdr_bool(s, &d->closed));
    if (s->dir == QXDR_FREE) {
        path_Free(d->path);
        d->path = nullptr;
    }
    return 0;
}

int rrect_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<RoundRectKindData*>(v);
    REC_TRY("ob_rf_file", qxdr_float(s, &d->radius));
    REC_TRY("ob_rf_file", qxdr_float(s, &d->x));
    REC_TRY("ob_rf_file", qxdr_float(s, &d->y));
    REC_TRY("ob_rf_file", qxdr_float(s, &d->width));
    REC_TRY("ob_rf_file", qxdr_float(s, &d->height));
    if (s->dir == QXDR_FREE) {
        path_Free(d->path);
        d->path = nullptr;
    }
    return 0;
}

int image_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<ImageKindData*>(v);
    REC_TRY("ob_imf", qxdr_point(s, d->origin));
    REC_TRY("ob_imf", owned_path(s, &d->frame));
    REC_TRY("ob_imf", dr_RequireNew(s));
    REC_TRY("ob_imf", qxdr_pmap(s, &d->picture, 10000));
    int32_t words[2] = {d->word1, d->word2};
    REC_TRY("ob_imf", qxdr_int_pair(s, words));
    REC_TRY("ob_imf", qxdr_bool(s, &d->bitmap));
    // Image word 2 again, as a float holding the same four bytes; a
    // reader keeps this second copy.
    float w2;
    std::memcpy(&w2, &d->word2, sizeof w2);
    REC_TRY("ob_imf", qxdr_float(s, &w2));
    if (s->dir == QXDR_DECODE) {
        d->word1 = words[0];
        std::memcpy(&d->word2, &w2, sizeof w2);
    }
    return 0;
}

// The head of a null shared reference (seen flag set, id 0), coded in
// place of a record whose coder is not registered: only a null reference
// can be written or read then (QXDR_ERR_NO_HOOK for anything else).
int null_reference(QxdrStream* s) {
    if (s->dir == QXDR_FREE) return 0;
    int32_t seen = 1;
    uint32_t id = 0;
    DR_TRY(qxdr_bool(s, &seen));
    if (s->dir == QXDR_DECODE && !seen) return DR_FAIL(QXDR_ERR_NO_HOOK);
    DR_TRY(qxdr_u_int(s, &id));
    if (s->dir == QXDR_DECODE && id != 0) return DR_FAIL(QXDR_ERR_NO_HOOK);
    return 0;
}

int text_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<DocKindData*>(v);
    QVE_TRY("ob_doc_file", qxdr_point(s, d->origin));
    QVE_TRY("ob_doc_file", owned_path(s, &d->frame));
    const DrawingHostOps* h = dr_HostOps();
    bool text_shared = false;
    if (!h->qxdr_text_ref) {
        if (d->text) {
            qve_error("ob_doc_file", __LINE__);
            return QXDR_ERR_NO_HOOK;
        }
        // No text coder: only texts without a text record can be coded,
        // written as a null reference.
        QVE_TRY("ob_doc_file", null_reference(s));
    } else {
        QVE_TRY("ob_doc_file", dr_PeekBackRef(s, &text_shared));
        // A text the object does not own is not freed with its record.
        if (s->dir != QXDR_FREE || !(d->doc_flags & 0x20u)) QVE_TRY("ob_doc_file", h->qxdr_text_ref(s, &d->text));
        if (s->dir == QXDR_DECODE && text_shared) d->doc_flags |= 0x20u;
    }
    int32_t flags = int32_t(d->doc_flags);
    QVE_TRY("ob_doc_file", qxdr_int(s, &flags));
    if (s->dir == QXDR_DECODE) {
        // A text met before belongs to its first holder: the object may use
        // it only as a text it does not own (0x20).  A text read here for
        // the first time has no other owner: the object owns it.
        if (text_shared && !(uint32_t(flags) & 0x20u)) {
            d->text = nullptr;
            qve_error("ob_doc_file", __LINE__);
            return QXDR_ERR_RECORD_ID;
        }
        if (!text_shared) flags = int32_t(uint32_t(flags) & ~0x20u);
        d->doc_flags = uint32_t(flags);
    }
    QVE_TRY("ob_doc_file", qxdr_enum(s, &d->v_align));
    QVE_TRY("ob_doc_file", qxdr_enum(s, &d->placeholder_word));
    return 0;
}

int chart_ref(QxdrStream* s, SceneChart** chart) {
    const DrawingHostOps* h = dr_HostOps();
    if (h->qxdr_chart) return h->qxdr_chart(s, chart);
    // No chart coder: only objects without a chart record are coded.
    if (s->dir == QXDR_ENCODE && *chart) return QXDR_ERR_NO_HOOK;
    return null_reference(s);
}

int bchart_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<BchKindData*>(v);
    QVE_TRY("ob_bch_file", qxdr_point(s, d->origin));
    QVE_TRY("ob_bch_file", owned_path(s, &d->frame));
    QVE_TRY("ob_bch_file", chart_ref(s, &d->chart));
    QVE_TRY("ob_bch_file", qxdr_enum(s, &d->bch_mode));
    return 0;
}

int object_slot(QxdrStream* s, void* v) {
    return ob_QxdrObjectRef(s, static_cast<DrawObject**>(v));
}

int group_fields(QxdrStream* s, GroupKindData* d, const char* source) {
    REC_TRY(source, qxdr_int(s, &d->group_word));
    REC_TRY(source, dr_RequireNew(s));
    REC_TRY(source, qxdr_list(s, &d->member_list, ob_QxdrListedObjectSlot));
    if (s->dir == QXDR_FREE) {
        path_Free(d->path);
        d->path = nullptr;
    }
    return 0;
}

int group_rec(QxdrStream* s, void* v) { return group_fields(s, static_cast<GroupKindData*>(v), "ob_vuf1"); }

int chart_rec(QxdrStream* s, void* v) {
    auto* d = static_cast<ChartKindData*>(v);
    if (int st = group_fields(s, &d->g, "ob_chart_file")) return st;
    REC_TRY("ob_chart_file", chart_ref(s, &d->chart));
    return 0;
}

}  // namespace

// ---- kind coders ----------------------------------------------------------------------
// Each kind's data is one shared record behind the object's kind-data
// pointer; the union over the kind word picks the coder from OB_KIND_LIST.

#define KIND_CODER(name, T, rec)                                          \
    int name(QxdrStream* s, void* slot) {                                 \
        return qxdr_reference(s, static_cast<void**>(slot), sizeof(T), rec); \
    }
KIND_CODER(ob_QxdrPathData, PathKindData, path_rec)
KIND_CODER(ob_QxdrCircleData, CircleKindData, circle_rec)
KIND_CODER(ob_QxdrRRectData, RoundRectKindData, rrect_rec)
KIND_CODER(ob_QxdrImageData, ImageKindData, image_rec)
KIND_CODER(ob_QxdrDocData, DocKindData, text_rec)
KIND_CODER(ob_QxdrBchData, BchKindData, bchart_rec)
KIND_CODER(ob_QxdrGroupData, GroupKindData, group_rec)
KIND_CODER(ob_QxdrChartData, ChartKindData, chart_rec)
#undef KIND_CODER

namespace {
#define OB_KIND_ARM_(kind, ops, coder) {uint32_t(kind), coder},
const QxdrUnionArm g_union_table[] = {OB_KIND_LIST(OB_KIND_ARM_)};
#undef OB_KIND_ARM_
constexpr int g_union_rows = int(sizeof g_union_table / sizeof g_union_table[0]);
}  // namespace

void ob_SetHostDataCoder(ObHostDataCoder coder) { g_host_coder = coder; }
void ob_SetHostDataSkipped(int on) { g_host_skipped = on; }

// ---- attribute sets ------------------------------------------------------------------------

int ob_QxdrAttrSet(QxdrStream* s, AttrSet* set) {
    if (s->dir == QXDR_ENCODE) {
        // The render attributes and the words in one block; the name (a
        // shared string) through its coder.
        TxtWireOut out(s);
        DR_TRY(rdr_QxdrRefWords(out, set->render_attrs));
        uint32_t word = set->locks & 0x7fffffffu;
        if (set->set_flags & 0x1) word |= 0x80000000u;
        out.u32(word);
        out.u32(set->scale_quality);
        out.u32(set->conversion_quality);
        DR_TRY(out.flush());
        DR_TRY(qxdr_shared_string(s, &set->name, 25));
        return 0;
    }
    DR_TRY(dr_RequireNew(s));
    DR_TRY(rdr_QxdrRef(s, &set->render_attrs));
    int32_t word = int32_t(set->locks & 0x7fffffffu);
    if (set->set_flags & 0x1) word = int32_t(uint32_t(word) | 0x80000000u);
    DR_TRY(qxdr_int(s, &word));
    int32_t scale = int32_t(set->scale_quality), conv = int32_t(set->conversion_quality);
    DR_TRY(qxdr_int(s, &scale));
    DR_TRY(qxdr_int(s, &conv));
    DR_TRY(dr_RequireNew(s));
    DR_TRY(qxdr_shared_string(s, &set->name, 25));
    if (s->dir == QXDR_DECODE) {
        set->set_flags = (uint32_t(word) & 0x80000000u) ? 1 : 0;
        set->locks = uint32_t(word) & 0x7fffffffu;
        set->scale_quality = uint32_t(scale);
        set->conversion_quality = uint32_t(conv);
        set->ref_count = 0;
        if (vr_paste_flag) set->locks = 0;
        // Every set owns render attributes; a record without them is
        // damaged.
        if (!set->render_attrs || !rdr_IsSound(set->render_attrs))
            return DR_FAIL(QXDR_ERR_IO);
    }
    return 0;
}

namespace {
int attrset_coder(QxdrStream* s, void* v) { return ob_QxdrAttrSet(s, static_cast<AttrSet*>(v)); }
int object_coder(QxdrStream* s, void* v) { return ob_QxdrObject(s, static_cast<DrawObject*>(v)); }
int obm_coder(QxdrStream* s, void* v) { return ob_QxdrObjectManager(s, static_cast<ObjectManager*>(v)); }
int attrset_slot(QxdrStream* s, void* v) { return ob_QxdrAttrSetRef(s, static_cast<AttrSet**>(v)); }
}  // namespace

int ob_QxdrAttrSetRef(QxdrStream* s, AttrSet** set) {
    return qxdr_reference(s, reinterpret_cast<void**>(set), sizeof(AttrSet), attrset_coder);
}

int ob_QxdrHeldAttrSet(QxdrStream* s, AttrSet** set, void* holder, bool held) {
    // A set made before the failed part began lives on with its other
    // holders: the hold this holder took goes back.  A set that the pass
    // frees goes whatever its count.
    if (held && *set && dr_Survives(s, *set)) ob_AttrSetUnref(*set, holder);
    DR_TRY(ob_QxdrAttrSetRef(s, set));
    if (s->dir == QXDR_DECODE && *set) ob_AttrSetRetain(*set, holder);
    return 0;
}

// ---- drawing objects ------------------------------------------------------------------------

namespace {

bool matrix_sound(const float m[6]) {
    for (int i = 0; i < 6; i++)
        if (!std::isfinite(m[i])) return false;
    double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    return det != 0.0 && std::isfinite(det);
}

// Load-time check of a kind's data: finite numbers and sound paths.
bool kind_data_sound(const DrawObject* o) {
    const void* kd = o->kind_data;
    if (!kd) return true;
    auto fin = [](std::initializer_list<float> vs) {
        for (float v : vs)
            if (!std::isfinite(v)) return false;
        return true;
    };
    switch (o->kind) {
    case OB_KIND_PATH:
        return path_IsSound(static_cast<const PathKindData*>(kd)->path);
    case OB_KIND_RRECT: {
        auto* d = static_cast<const RoundRectKindData*>(kd);
        return fin({d->radius, d->x, d->y, d->width, d->height}) && d->width >= 0 &&
               d->height >= 0 && d->radius >= 0;
    }
    case OB_KIND_CIRCLE: {
        auto* d = static_cast<const CircleKindData*>(kd);
        return fin({d->cx, d->cy, d->radius, d->start_angle, d->end_angle}) && d->radius >= 0 &&
               std::fabs(d->start_angle) < 1e6f && std::fabs(d->end_angle) < 1e6f;
    }
    case OB_KIND_IMAGE: {
        auto* d = static_cast<const ImageKindData*>(kd);
        return fin({d->origin[0], d->origin[1]}) && path_IsSound(d->frame);
    }
    case OB_KIND_TEXT: {
        auto* d = static_cast<const DocKindData*>(kd);
        return fin({d->origin[0], d->origin[1]}) && path_IsSound(d->frame) && d->v_align >= 0 &&
               d->v_align <= 2;
    }
    case OB_KIND_BCHART: {
        auto* d = static_cast<const BchKindData*>(kd);
        return fin({d->origin[0], d->origin[1]}) && path_IsSound(d->frame);
    }
    default:
        return true;
    }
}

}  // namespace

namespace {
int g_decoding = 0;   // object records being decoded (nested)
}  // namespace

int ob_IsDecoding() { return g_decoding > 0; }

int ob_QxdrObject(QxdrStream* s, DrawObject* o) {
    // While records are read, lenders and borrowers are not yet checked:
    // a borrower takes nothing from its lender until the read is over.
    struct Decoding {
        bool on;
        explicit Decoding(bool d) : on(d) {
            if (on) g_decoding++;
        }
        ~Decoding() {
            if (on) g_decoding--;
        }
    } decoding(s->dir == QXDR_DECODE);
    if (s->dir == QXDR_DECODE && dr_HostOps()->transfer_stopped && dr_HostOps()->transfer_stopped())
        return DR_FAIL(QXDR_ERR_STOPPED);
    if (s->dir == QXDR_FREE && (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) && o->kind_data) {
        // A group freed after a failed read lets go of the members that
        // live on (their observer entry for it, their parent link) before
        // it goes.
        Ll2List* members = static_cast<GroupKindData*>(o->kind_data)->member_list;
        for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next) {
            auto* m = static_cast<DrawObject*>(n->data);
            if (!dr_Survives(s, m)) continue;
            ob_RemoveObserver(m, o);
            if (m->parent == o) m->parent = nullptr;
        }
    }
    // The references after the kind data mostly name things coded long
    // before (lenders, the manager, a member's group): what their lookups
    // read is fetched while the kind data is coded (see qxdr_fetch_ahead).
    const void* later[4] = {o->attrs, o->data_lender, o->attr_lender, o->parent};
    if (s->dir == QXDR_ENCODE)
        for (const void* p : later) qxdr_fetch_ahead(s, p, 0);
    if (s->dir == QXDR_ENCODE) {
        // The matrix (its count and six floats) in one piece, as
        // qxdr_matrix writes it, instead of a call a value.  A small
        // buffer: this coder recurses through groups.
        unsigned char b[28];
        kv_store_be32(b, 6);
        for (int i = 0; i < 6; i++) {
            uint32_t bits;
            std::memcpy(&bits, &o->matrix[i], 4);
            kv_store_be32(b + 4 + 4 * i, bits);
        }
        DR_TRY(qxdr_put_encoded(s, b, sizeof b));
    } else {
        DR_TRY(qxdr_matrix(s, o->matrix));
    }
    uint32_t kind = uint32_t(o->kind);
    bool known = false;
    for (int i = 0; i < g_union_rows; i++) known = known || g_union_table[i].tag == kind;
    // A record freed after a failed read may hold a kind without a coder:
    // it has no kind data to free then.
    if (s->dir != QXDR_FREE || known)
        DR_TRY(qxdr_union(s, &kind, &o->kind_data, g_union_rows, g_union_table, nullptr));
    if (s->dir == QXDR_DECODE) {
        o->kind = int32_t(kind);
        ob_RebindClassOps(o);
        if (!o->ops) return DR_FAIL(QXDR_ERR_NO_CODER);
        if (!matrix_sound(o->matrix) || !kind_data_sound(o))
            return DR_FAIL(QXDR_ERR_IO);
    }
    if (s->dir == QXDR_ENCODE)
        for (const void* p : later) qxdr_fetch_ahead(s, p, 1);
    // The object counts its set until it turns out to borrow it.
    DR_TRY(ob_QxdrHeldAttrSet(s, &o->attrs, o, !(o->flags & OB_ATTRS_BORROWED)));
    if (s->dir == QXDR_FREE) {
        // A borrower freed here leaves the observer list of a lender that
        // lives on.
        if ((o->flags & OB_DATA_BORROWED) && dr_Survives(s, o->data_lender))
            ob_RemoveObserver(o->data_lender, o);
        if ((o->flags & OB_ATTRS_BORROWED) && dr_Survives(s, o->attr_lender))
            ob_RemoveObserver(o->attr_lender, o);
    }
    DR_TRY(ob_QxdrObjectRef(s, &o->data_lender));
    DR_TRY(ob_QxdrObjectRef(s, &o->attr_lender));
    DR_TRY(ob_QxdrObjectManagerRef(s, &o->manager));
    int32_t flags = int32_t(o->flags);
    DR_TRY(qxdr_int(s, &flags));
    if (s->dir == QXDR_DECODE) {
        // Only the lock and hidden bits survive reading; the borrowing bits
        // follow the lender links actually read (a borrower that lost its
        // bit would free its lender's data).
        o->flags = uint32_t(flags) & (OB_LOCKED | OB_HIDDEN);
        if (o->data_lender) o->flags |= OB_DATA_BORROWED;
        if (o->attr_lender) {
            // A borrower holds its lender's set uncounted.
            o->flags |= OB_ATTRS_BORROWED;
            if (o->attrs) ob_AttrSetUnref(o->attrs, o);
        }
        if (o->data_lender == o || o->attr_lender == o) return DR_FAIL(QXDR_ERR_IO);
        if (ob_ObserveLenders(o) != 0) return DR_FAIL(QXDR_ERR_NOMEM);
        int rc = ob_AfterLoad(o, vr_paste_flag ? 1 : 0);
        if (rc != 0) return DR_FAIL(rc);
    }
    DrawObject* parent = o->parent;
    if (s->dir == QXDR_ENCODE && vr_selection_copy_flag && !ob_HasSelectedAncestor(o)) parent = nullptr;
    DR_TRY(ob_QxdrObjectRef(s, &parent));
    if (s->dir == QXDR_DECODE) o->parent = vr_selection_copy_flag ? nullptr : parent;
    if (g_host_coder && !g_host_skipped) DR_TRY(g_host_coder(s, &o->host_data));
    if (s->dir == QXDR_DECODE) {
        ob_Notify(o, NT_NEW);
        // An object read on its own (a presentation's scene object) gets
        // the load check that drawings and object lists get as a whole.
        if (g_decoding == 1 && !vr_InDrawingRecord() && !ob_InListRead()) {
            int rc = vr_CheckLoadedObject(o);
            if (rc != 0) return DR_FAIL(rc);
        }
    }
    if (s->dir == QXDR_FREE) {
        // What reading built beside the record.
        ob_DefaultDropPath(o);
        ob_FreeObservers(o);
    }
    return 0;
}

int ob_QxdrObjectRef(QxdrStream* s, DrawObject** o) {
    return qxdr_reference(s, reinterpret_cast<void**>(o), sizeof(DrawObject), object_coder);
}

int ob_QxdrListedObjectSlot(QxdrStream* s, void* slot) {
    auto** o = static_cast<DrawObject**>(slot);
    if (s->dir == QXDR_FREE) {
        // The failed list no longer holds an object that lives on.
        if (dr_Survives(s, *o)) qxdr_release_owner(s, *o);
        return ob_QxdrObjectRef(s, o);
    }
    if (s->dir != QXDR_DECODE) return ob_QxdrObjectRef(s, o);
    // The object's id: a new record takes the stream's next id, a
    // back-reference names its own.
    unsigned char head[5];
    DR_TRY(qxdr_peek(s, head, 1));
    if (head[0]) DR_TRY(qxdr_peek(s, head, 5));
    const uint32_t fresh = s->next_id;
    const uint32_t id = head[0] ? kv_load_be32(head + 1) : fresh;
    DR_TRY(ob_QxdrObjectRef(s, o));
    if (!*o || qxdr_claim_owner(s, *o, id) == 0) return 0;
    if (!head[0]) {
        // A new object that a list inside its own record already holds:
        // freed here, as nothing else will.
        const int32_t dir = s->dir;
        const uint32_t count = s->count, floor = s->free_floor;
        s->free_floor = fresh;
        s->dir = QXDR_FREE;
        ob_QxdrObjectRef(s, o);
        s->dir = dir;
        s->count = count;
        s->free_floor = floor;
    }
    *o = nullptr;
    return DR_FAIL(QXDR_ERR_RECORD_ID);
}

int ob_QxdrDisownText(QxdrStream* s, const TextRecord* text) {
    if (!s || !text) return 0;
    // The newest text object of this stream that shows the text and still
    // owns it gives its ownership up.
    return qxdr_walk_entries(s, [](IdEntry* e, void* user) {
        if (e->freed || e->building || e->kind != reinterpret_cast<const void*>(object_coder) || !e->object)
            return 0;
        auto* o = static_cast<DrawObject*>(e->object);
        if (o->kind != OB_KIND_TEXT || !o->kind_data) return 0;
        auto* d = static_cast<DocKindData*>(o->kind_data);
        if (d->text != user || (d->doc_flags & 0x20u)) return 0;
        d->doc_flags |= 0x20u;
        return 1;
    }, const_cast<TextRecord*>(text));
}

int ob_QxdrReownText(QxdrStream* s, const TextRecord* text) {
    if (!s || !text) return 0;
    struct Find {
        const TextRecord* text;
        IdEntry* oldest;
    } find{text, nullptr};
    qxdr_walk_entries(s, [](IdEntry* e, void* user) {
        auto* f = static_cast<Find*>(user);
        if (e->freed || e->kind != reinterpret_cast<const void*>(object_coder) || !e->object) return 0;
        auto* o = static_cast<DrawObject*>(e->object);
        if (o->kind != OB_KIND_TEXT || !o->kind_data) return 0;
        if (static_cast<DocKindData*>(o->kind_data)->text != f->text) return 0;
        if (!f->oldest || e->id < f->oldest->id) f->oldest = e;
        return 0;
    }, &find);
    if (!find.oldest) return 0;
    auto* d = static_cast<DocKindData*>(static_cast<DrawObject*>(find.oldest->object)->kind_data);
    if (!(d->doc_flags & 0x20u)) return 0;
    d->doc_flags &= ~0x20u;
    return 1;
}

// ---- object managers ----------------------------------------------------------------------------

namespace {
// The free pass of a manager whose read put its observers and references
// in place: named objects and named sets that outlive the pass forget it.
void obm_GiveBackRead(QxdrStream* s, ObjectManager* m) {
    if (!(m->obm_flags & 0x1)) return;
    auto each = [](StrDict* d, auto fn) {
        Ll2List* names = d ? dict_keys(d, 0) : nullptr;
        for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next)
            fn(dict_find(d, static_cast<char*>(n->data)));
        if (names) ll2_destroy(names, nullptr, nullptr);
    };
    each(m->named, [&](void* o) {
        if (dr_Survives(s, o)) ob_RemoveObserver(static_cast<DrawObject*>(o), m);
    });
    each(m->attr_table, [&](void* set) {
        if (dr_Survives(s, set)) ob_AttrSetUnref(static_cast<AttrSet*>(set), m);
    });
    m->obm_flags &= ~0x1u;
}
}  // namespace

int ob_QxdrObjectManager(QxdrStream* s, ObjectManager* m) {
    if (s->dir == QXDR_FREE) obm_GiveBackRead(s, m);
    int32_t flags = int32_t(m->obm_flags);
    DR_TRY(qxdr_int(s, &flags));
    if (s->dir == QXDR_DECODE) m->obm_flags = uint32_t(flags) & ~0x1u;
    DR_TRY(dr_RequireNew(s));
    DR_TRY(qxdr_hash_table(s, &m->objects, ob_HashPointer, ob_PointerEqual, object_slot));
    DR_TRY(dr_RequireNew(s));
    DR_TRY(qxdr_dict(s, &m->named, object_slot));
    DR_TRY(dr_RequireNew(s));
    DR_TRY(qxdr_dict(s, &m->attr_table, attrset_slot));
    if (s->dir == QXDR_DECODE) {
        // A named attribute set must be entered under its own name.
        if (m->attr_table) {
            Ll2List* names = dict_keys(m->attr_table, 0);
            bool bad = !names && dict_count(m->attr_table) > 0;
            for (Ll2Node* n = names ? names->head : nullptr; n && !bad; n = n->next) {
                auto* set = static_cast<AttrSet*>(dict_find(m->attr_table, static_cast<char*>(n->data)));
                bad = !set;
            }
            if (names) ll2_destroy(names, nullptr, nullptr);
            if (bad) return DR_FAIL(QXDR_ERR_IO);
        }
        if (m->named) {
            Ll2List* names = dict_keys(m->named, 0);
            bool bad = !names && dict_count(m->named) > 0;
            for (Ll2Node* n = names ? names->head : nullptr; n && !bad; n = n->next)
                bad = dict_find(m->named, static_cast<char*>(n->data)) == nullptr;
            if (names) ll2_destroy(names, nullptr, nullptr);
            if (bad) return DR_FAIL(QXDR_ERR_IO);
        }
        if (obm_RebindAfterRead(m) != 0) return DR_FAIL(QXDR_ERR_NOMEM);
    }
    return 0;
}

int ob_QxdrObjectManagerRef(QxdrStream* s, ObjectManager** m) {
    return qxdr_reference(s, reinterpret_cast<void**>(m), sizeof(ObjectManager), obm_coder);
}
