// pres_records.cpp - record coders of the presentation file: scenes (22),
// charts (20), bullets (14), bullet glyphs (16), presentations (24), print
// settings, page layouts and palettes, each serving decode, free and
// encode.
//
// Ownership checks on decode: every record decoded here is noted with its
// type in the decode registry of the read (kept with the stream, so that
// a read started by an event flush inside another keeps its own); a reference that the
// model owns claims its record once, and a back-reference must name a
// record of the expected type that nobody claimed yet.  So a damaged id
// never makes two owners of one record, nor hands a scene to the chart
// coder.
#include "document/pres_file.h"
#include <bit>
#include <new>
#include <unordered_set>
#include <vector>
#include "core/qxdr_kit.h"
#include "core/qxdr_container.h"
#include "kit/glx.h"
#include "kit/glx_path.h"
#include "kit/glx_color.h"
#include "document/riff_internal.h"
#include "core/dbg.h"

// Damage is reported at the line of the check, in this file (status.h).
#define TRY(expr) QXDR_TRY_IN("outliner_qxdr", (expr))
#define FAIL(st) KV_DAMAGE_IN("qxdr", "outliner_qxdr", (st))

enum : uint32_t {
    V_0_9_71 = 0x00090047u, V_1_0_13 = 0x0100000Du, V_1_0_14 = 0x0100000Eu,
    V_1_0_15 = 0x0100000Fu,
};

enum RecType { REC_SCENE = 1, REC_CHART, REC_BULLET, REC_GLYPH, REC_GLYPHS, REC_LIST, REC_TEXT,
               REC_PRES, REC_PALETTE, REC_PAGE, REC_PRINT, REC_DRAWING };

// ---- decode registry ------------------------------------------------------------------
namespace {
struct Noted {
    int      type;
    bool     claimed;
    uint32_t id;        // stream id of the record (0: met inside another subsystem's record)
};

// The registry: an open-addressing table of record addresses (linear
// probing, at most half full), so noting a record allocates nothing of its
// own and a reset frees one block.  A forgotten record keeps its slot,
// marked dead, until the reset.
class NotedTable {
public:
    Noted* Find(const void* key) {
        Slot* sl = Probe(key);
        return sl && sl->key == key && sl->live ? &sl->value : nullptr;
    }
    // Notes (or notes again) a record; false when memory is short.
    bool Put(const void* key, const Noted& value) {
        if ((used_ + 1) * 2 > cap_ && !Grow()) return false;
        Slot* sl = Probe(key);
        if (!sl->key) used_++;
        *sl = Slot{key, value, true};
        return true;
    }
    void Forget(const void* key) {
        Slot* sl = Probe(key);
        if (sl && sl->key == key) sl->live = false;
    }
    void Clear() {
        glx_MemFree(slots_);
        slots_ = nullptr;
        cap_ = used_ = 0;
        shift_ = 64;
    }

private:
    struct Slot {
        const void* key;     // null: empty
        Noted       value;
        bool        live;
    };
    // The key's slot, or the empty slot where it would go; null when empty.
    Slot* Probe(const void* key) {
        if (!slots_) return nullptr;
        size_t mask = cap_ - 1;
        size_t i = size_t((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> shift_);
        for (;; i = (i + 1) & mask)
            if (!slots_[i].key || slots_[i].key == key) return &slots_[i];
    }
    bool Grow() {
        size_t cap = cap_ ? cap_ * 2 : 1024;
        auto* fresh = static_cast<Slot*>(glx_MemTryAllocZeroed(cap * sizeof(Slot)));
        if (!fresh) return false;
        Slot* old = slots_;
        size_t old_cap = cap_;
        slots_ = fresh;
        cap_ = cap;
        shift_ = 64 - std::countr_zero(cap);
        for (size_t i = 0; i < old_cap; i++)
            if (old[i].key) *Probe(old[i].key) = old[i];
        glx_MemFree(old);
        return true;
    }
    Slot*  slots_ = nullptr;
    size_t cap_ = 0;       // a power of two, or 0
    size_t used_ = 0;
    int    shift_ = 64;
};

}  // namespace

// The record that pres_TypedRef is decoding right now, for a body whose
// fields may refer back to the record itself (a chart, through the chart
// object read inside it): such a body notes its record before its fields
// (pres_NoteBuilding), so that the back-reference finds it noted.
struct PendingNote {
    int         type;
    bool        owned;
    uint32_t    id;       // the stream id the record gets
};

// The notes of one read, kept with its stream.
struct PresDecodeNotes {
    NotedTable registry;
    // Fields that the decode filled with a back-reference to a record that
    // others hold (a drawing object's chart, a scene's master drawing).
    // When a record that failed half-way is freed, such a field is passed
    // over: the clean-up frees only what the failed record itself made.
    std::unordered_set<void**> borrowed;
    PendingNote* pending = nullptr;
    // The first stream id of the scene record being decoded (0 outside
    // one): a drawing object of a scene may show only a chart read with
    // that scene.
    uint32_t scene_first_id = 0;
    ~PresDecodeNotes() { registry.Clear(); }
};

static void pres_StreamReadFree(void* v) {
    auto* r = static_cast<PresStreamRead*>(v);
    delete r->notes;
    delete r;
}

PresStreamRead* pres_StreamRead(QxdrStream* s) {
    if (!s) return nullptr;
    if (!s->reader) {
        auto* r = new (std::nothrow) PresStreamRead;
        if (!r) return nullptr;
        s->reader = r;
        s->reader_free = pres_StreamReadFree;
    }
    return static_cast<PresStreamRead*>(s->reader);
}

// The record notes of the read on s; null when memory runs out.
static PresDecodeNotes* pres_Notes(QxdrStream* s) {
    PresStreamRead* r = pres_StreamRead(s);
    if (r && !r->notes) r->notes = new (std::nothrow) PresDecodeNotes;
    return r ? r->notes : nullptr;
}

// In a free pass: true (and the field forgotten) for a borrowed field.
static bool pres_SkipBorrowed(QxdrStream* s, void** pp) {
    if (s->dir != QXDR_FREE) return false;
    PresDecodeNotes* n = pres_Notes(s);
    if (!n || !n->borrowed.erase(pp)) return false;
    *pp = nullptr;
    return true;
}

// A text first read inside a drawing (its text object owns it) that a
// presentation record now claims: the text object gives its ownership up
// and only shows the text, so the text keeps exactly one owner.
static bool pres_TakeTextFromDrawing(QxdrStream* s, TextRecord* t) {
    const PresDrawingHooks* h = pres_DrawingHooks();
    return h->text_disown && h->text_disown(s, t);
}

// Called first by a body that notes its record before its fields: notes
// the fresh record v of the given type when it is the one pres_TypedRef is
// reading.  Nothing outside a decode.
static int pres_NoteBuilding(QxdrStream* s, void* v, int type) {
    if (s->dir != QXDR_DECODE) return 0;
    PresDecodeNotes* notes = pres_Notes(s);
    if (!notes) return FAIL(QXDR_ERR_NOMEM);
    PendingNote* pn = notes->pending;
    if (!pn || pn->type != type || pn->id + 1 != s->next_id) return 0;
    notes->pending = nullptr;     // nested records are not this one
    if (!notes->registry.Put(v, Noted{type, pn->owned, pn->id})) return FAIL(QXDR_ERR_NOMEM);
    return 0;
}

// The end of such a body: a record whose fields failed is forgotten before
// the clean-up frees it, so no note names freed memory.
static int pres_BuildingDone(QxdrStream* s, void* v, int st) {
    if (st && s->dir == QXDR_DECODE)
        if (PresDecodeNotes* notes = pres_Notes(s)) notes->registry.Forget(v);
    return st;
}

// A typed reference.  `ref` codes the reference; on decode a new record is
// noted, an owned one claimed, and a back-reference checked.
static int pres_TypedRef(QxdrStream* s, void** pp, int type, bool owned,
                         int (*ref)(QxdrStream*, void**)) {
    if (pres_SkipBorrowed(s, pp)) return 0;
    PresDecodeNotes* notes = s->dir == QXDR_DECODE ? pres_Notes(s) : nullptr;
    if (s->dir == QXDR_DECODE && !notes) return FAIL(QXDR_ERR_NOMEM);
    uint32_t before = s->next_id;
    PendingNote pending{type, owned, before};
    PendingNote* outer = notes ? notes->pending : nullptr;
    if (notes) notes->pending = &pending;
    int st = ref(s, pp);
    if (notes) notes->pending = outer;
    TRY(st);
    if (s->dir != QXDR_DECODE || !*pp) return 0;
    auto& reg = notes->registry;
    if (s->next_id != before) {
        if (!reg.Put(*pp, Noted{type, owned, before})) return FAIL(QXDR_ERR_NOMEM);
        return 0;
    }
    Noted* it = reg.Find(*pp);
    // A text that no presentation record holds yet was read inside a
    // drawing: it may be claimed once, taking it from its text object.
    bool text_ok = type == REC_TEXT && !it && txt_IsLive(static_cast<TextRecord*>(*pp)) &&
                   (!owned || pres_TakeTextFromDrawing(s, static_cast<TextRecord*>(*pp)));
    if (!text_ok && (!it || it->type != type || (owned && it->claimed))) {
        *pp = nullptr;
        pres_SetLastError("damaged file: a shared record is used twice or as another kind");
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    if (owned) {
        if (!it) {
            if (!reg.Put(*pp, Noted{type, true, 0})) return FAIL(QXDR_ERR_NOMEM);
        } else {
            it->claimed = true;
        }
    } else {
        // A chart shown by a drawing object of another scene would be freed
        // under that object.
        if (type == REC_CHART && notes->scene_first_id && it->id < notes->scene_first_id) {
            *pp = nullptr;
            pres_SetLastError("damaged file: a drawing shows a chart of another scene");
            return FAIL(QXDR_ERR_RECORD_ID);
        }
        notes->borrowed.insert(pp);
    }
    return 0;
}

int pres_QxdrOwned(QxdrStream* s, void** pp, int (*ref)(QxdrStream*, void**)) {
    uint32_t before = s->next_id;
    TRY(ref(s, pp));
    if (s->dir == QXDR_DECODE && *pp && s->next_id == before) {
        *pp = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

static int pres_TextOwned(QxdrStream* s, TextRecord** t) {
    // The clean-up of a failed record that took a text from a drawing's
    // text object, while the text and its object live on: the text object
    // owns the text again, and the text may be taken once more.
    if (s->dir == QXDR_FREE && *t && !qxdr_is_freed(s, *t) && qxdr_skip_free(s, *t)) {
        PresDecodeNotes* notes = pres_Notes(s);
        Noted* it = notes ? notes->registry.Find(*t) : nullptr;
        const PresDrawingHooks* h = pres_DrawingHooks();
        if (it && it->type == REC_TEXT && it->id == 0 && h->text_reown && h->text_reown(s, *t))
            notes->registry.Forget(*t);
        *t = nullptr;
        return 0;
    }
    return pres_TypedRef(s, reinterpret_cast<void**>(t), REC_TEXT, true, [](QxdrStream* st, void** pp) {
        return qxdr_text_ref(st, reinterpret_cast<TextRecord**>(pp));
    });
}

int pres_QxdrTextOwned(QxdrStream* s, TextRecord** t) { return pres_TextOwned(s, t); }

// ---- references to other subsystems' records ----------------------------------------------
// Without a registered serialiser only null references can be coded.
static int pres_RefusingCoder(QxdrStream* s, void*) { return s->dir == QXDR_FREE ? 0 : PRES_ERR_NO_CODER; }

static int pres_ForeignRef(QxdrStream* s, void** pp, const char* what) {
    if (s->dir == QXDR_ENCODE && *pp) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "no serialiser registered for %s", what);
        pres_SetLastError(msg);
        return FAIL(PRES_ERR_NO_CODER);
    }
    if (s->dir == QXDR_FREE) return 0;    // nothing was made without the serialiser
    int st = qxdr_reference(s, pp, 16, pres_RefusingCoder);
    if (st == PRES_ERR_NO_CODER) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "the file holds %s, and no serialiser is registered", what);
        pres_SetLastError(msg);
    }
    if (st) return FAIL(st);
    if (*pp) {     // a back-reference to a record of unknown kind
        *pp = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

// A drawing met before (a master drawing, or a scene's drawing already read
// as a member of its drawing manager) is borrowed by this field.
// A scene's own drawing (`owned`) has one scene.
static int pres_DrawingRef(QxdrStream* s, Vrect** v, bool owned) {
    const PresDrawingHooks* h = pres_DrawingHooks();
    if (h->vrect_qxdr_ref) {
        if (pres_SkipBorrowed(s, reinterpret_cast<void**>(v))) return 0;
        uint32_t before = s->next_id;
        int st = h->vrect_qxdr_ref(s, v);
        if (st || s->dir != QXDR_DECODE || !*v) return st;
        PresDecodeNotes* notes = pres_Notes(s);
        if (!notes) return FAIL(QXDR_ERR_NOMEM);
        auto& reg = notes->registry;
        Noted* it = reg.Find(*v);
        if (owned && it && it->claimed) {
            *v = nullptr;
            pres_SetLastError("damaged file: one drawing is the own drawing of two scenes");
            return FAIL(QXDR_ERR_RECORD_ID);
        }
        if (!it) {
            if (!reg.Put(*v, Noted{REC_DRAWING, owned, s->next_id != before ? before : 0}))
                return FAIL(QXDR_ERR_NOMEM);
        } else {
            it->claimed = it->claimed || owned;
        }
        if (s->next_id == before) notes->borrowed.insert(reinterpret_cast<void**>(v));
        return 0;
    }
    return pres_ForeignRef(s, reinterpret_cast<void**>(v), "a drawing");
}

static int pres_ObjectRef(QxdrStream* s, DrawObject** o) {
    const PresDrawingHooks* h = pres_DrawingHooks();
    if (h->object_qxdr_ref) return h->object_qxdr_ref(s, o);
    return pres_ForeignRef(s, reinterpret_cast<void**>(o), "a drawing object");
}

static int pres_DatasheetRef(QxdrStream* s, void** d) {
    const PresChartHooks* h = pres_ChartHooks();
    if (h->datasheet_qxdr_ref) return h->datasheet_qxdr_ref(s, reinterpret_cast<Datasheet**>(d));
    return pres_ForeignRef(s, d, "a datasheet");
}

static int pres_GraphRef(QxdrStream* s, void** g) {
    const PresChartHooks* h = pres_ChartHooks();
    if (h->graph_qxdr_ref) return h->graph_qxdr_ref(s, reinterpret_cast<ChartGraph**>(g));
    return pres_ForeignRef(s, g, "a chart graph");
}

static int pres_TableRef(QxdrStream* s, void** t) {
    const PresChartHooks* h = pres_ChartHooks();
    if (h->table_qxdr_ref) return h->table_qxdr_ref(s, reinterpret_cast<TableChart**>(t));
    return pres_ForeignRef(s, t, "a table chart");
}

// Presentation records report progress once per scene: they call the
// abort hook themselves, also when per-write polling is off.
static int pres_CallAbortHook(QxdrStream* s) {
    QxdrAbortHook h = qxdr_get_abort_hook();
    return h ? h(s->file) : 1;
}

// ---- bullet glyphs (16) --------------------------------------------------------------------
static int pres_GlyphBody(QxdrStream* s, void* v) {
    auto* g = static_cast<BulletGlyph*>(v);
    TRY(qxdr_type_code(s, QXDR_TC_BULLET_GLYPH));
    TRY(qxdr_enum(s, &g->kind));
    if (s->dir == QXDR_DECODE && g->kind != 0 && g->kind != 1)
        return FAIL(QXDR_ERR_TYPE);
    TRY(qxdr_fontdesc(s, &g->font));
    TRY(qxdr_int(s, &g->spacing));
    TRY(qxdr_kit_color_spec(s, &g->color));
    TRY(qxdr_float(s, &g->indent));
    if (g->kind == 0) {
        TRY(qxdr_wide_string(s, &g->chars));
    } else {
        TRY(qxdr_enum(s, &g->number_format));
        TRY(qxdr_enum(s, &g->separator));
        TRY(qxdr_int(s, &g->start));
    }
    return 0;
}

int qxdr_bullet_glyph(QxdrStream* s, BulletGlyph** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_GLYPH, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(BulletGlyph), pres_GlyphBody);
    });
}

static int pres_GlyphElem(QxdrStream* s, void* slot) {
    return qxdr_bullet_glyph(s, static_cast<BulletGlyph**>(slot));
}

// An array of 12 glyph references, or none.
static int pres_GlyphArray(QxdrStream* s, BulletGlyph*** table) {
    uint32_t count = *table ? GLYPH_LEVELS : 0;
    uint32_t before = s->next_id;
    TRY(qxdr_shared_array(s, reinterpret_cast<void**>(table), &count, GLYPH_LEVELS,
                          sizeof(BulletGlyph*), pres_GlyphElem));
    if (s->dir != QXDR_DECODE || !*table) return 0;
    if (s->next_id == before) {       // a back-reference: the array has its owner
        *table = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    if (count != GLYPH_LEVELS) {
        // A short array would be indexed up to level 11: refuse it.
        for (uint32_t i = 0; i < count; i++) pres_GlyphFree((*table)[i]);
        glx_MemFree(*table);
        *table = nullptr;
        return FAIL(QXDR_ERR_TYPE);
    }
    return 0;
}

// ---- bullets (14) --------------------------------------------------------------------------
static int pres_BulletBody(QxdrStream* s, void* v) {
    auto* b = static_cast<Bullet*>(v);
    TRY(qxdr_type_code(s, QXDR_TC_BULLET));
    TRY(qxdr_int(s, &b->level));
    if (s->dir == QXDR_DECODE && (b->level < 0 || b->level >= GLYPH_LEVELS))
        return FAIL(QXDR_ERR_TYPE);
    TRY(pres_TextOwned(s, &b->text));
    if (s->dir == QXDR_DECODE) {
        if (!b->text) return FAIL(QXDR_ERR_TYPE);
        b->visible = 1;
    }
    return 0;
}

int qxdr_bullet(QxdrStream* s, Bullet** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_BULLET, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(Bullet), pres_BulletBody);
    });
}

// A list of charts or bullets holds no null: every reader of the model
// takes each element for a record.
static int pres_NoNullElem(QxdrStream* s, void* slot, const char* what) {
    if (s->dir == QXDR_DECODE && !*static_cast<void**>(slot)) {
        pres_SetLastError(what);
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

static int pres_BulletElem(QxdrStream* s, void* slot) {
    TRY(qxdr_bullet(s, static_cast<Bullet**>(slot)));
    return pres_NoNullElem(s, slot, "damaged file: a null bullet in a bullet chart");
}

// A list owned by its referrer (charts of a scene, bullets of a chart).
static int pres_OwnedList(QxdrStream* s, Ll2List** list, QxdrCoder elem) {
    uint32_t before = s->next_id;
    TRY(qxdr_list(s, list, elem));
    if (s->dir == QXDR_DECODE && *list && s->next_id == before) {
        *list = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

// ---- charts (20) ---------------------------------------------------------------------------
static int pres_ChartFields(QxdrStream* s, SceneChart* c);

// The chart object read inside a chart shows the chart: it refers back to
// the chart while the chart is read, so the chart is noted before its
// fields.
static int pres_ChartBody(QxdrStream* s, void* v) {
    TRY(pres_NoteBuilding(s, v, REC_CHART));
    return pres_BuildingDone(s, v, pres_ChartFields(s, static_cast<SceneChart*>(v)));
}

static int pres_ChartFields(QxdrStream* s, SceneChart* c) {
    TRY(qxdr_type_code(s, QXDR_TC_CHART));
    TRY(qxdr_enum(s, &c->kind));
    if (s->dir == QXDR_DECODE && (c->kind < 0 || c->kind > CHART_KIND_MAX))
        return FAIL(QXDR_ERR_TYPE);
    TRY(pres_TextOwned(s, &c->title));
    TRY(pres_TextOwned(s, &c->subtitle));
    TRY(pres_TextOwned(s, &c->footer));
    if (s->dir == QXDR_DECODE) {
        c->body = nullptr;
        c->runtime = 0;
    }
    TRY(pres_ObjectRef(s, &c->object));
    if (c->kind == CHART_BULLETS) {
        TRY(pres_OwnedList(s, reinterpret_cast<Ll2List**>(&c->content), pres_BulletElem));
        TRY(pres_GlyphArray(s, reinterpret_cast<BulletGlyph***>(&c->body)));
        if (s->dir == QXDR_DECODE && !c->content && !(c->content = ll2_create())) return FAIL(QXDR_ERR_NOMEM);
    } else if (c->kind == CHART_TABLE) {
        TRY(pres_DatasheetRef(s, &c->content));
        TRY(pres_TableRef(s, &c->body));
    } else if (c->kind == CHART_GRAPH_ONLY) {
        TRY(pres_GraphRef(s, &c->body));
    } else {
        // Kinds 1 to 8, spider charts (7) included: datasheet and graph.
        TRY(pres_DatasheetRef(s, &c->content));
        TRY(pres_GraphRef(s, &c->body));
    }
    TRY(qxdr_bool(s, &c->expanded));
    if (s->dir == QXDR_DECODE) c->loaded = 1;
    return 0;
}

static int pres_ChartRef(QxdrStream* s, void** p) {
    return qxdr_reference(s, p, sizeof(SceneChart), pres_ChartBody);
}

int qxdr_chart(QxdrStream* s, SceneChart** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_CHART, false, pres_ChartRef);
}

int qxdr_chart_owned(QxdrStream* s, SceneChart** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_CHART, true, pres_ChartRef);
}

static int pres_ChartElem(QxdrStream* s, void* slot) {
    TRY(qxdr_chart_owned(s, static_cast<SceneChart**>(slot)));
    return pres_NoNullElem(s, slot, "damaged file: a null chart in a scene");
}

// The version word a record read or wrote, on the trace (not stored).
static void pres_TraceVersion(int32_t v, const char* what) {
    dbg_trace("version of Major = %d, Minor = %d, Daily = %d %s\n", (v >> 24) & 0xFF, (v >> 16) & 0xFF,
              v & 0xFFFF, what);
}

// ---- scenes (22) -------------------------------------------------------------------------------
static int pres_SceneBodyFields(QxdrStream* s, Scene* sc);

static int pres_SceneBody(QxdrStream* s, void* v) {
    PresDecodeNotes* notes = s->dir == QXDR_DECODE ? pres_Notes(s) : nullptr;
    if (s->dir == QXDR_DECODE && !notes) return FAIL(QXDR_ERR_NOMEM);
    uint32_t outer = notes ? notes->scene_first_id : 0;
    if (notes) notes->scene_first_id = s->next_id - 1;   // the scene's own id
    int st = pres_SceneBodyFields(s, static_cast<Scene*>(v));
    if (notes) notes->scene_first_id = outer;
    return st;
}

static int pres_SceneBodyFields(QxdrStream* s, Scene* sc) {
    TRY(qxdr_type_code(s, QXDR_TC_SCENE));
    if (s->dir != QXDR_FREE) {
        int32_t version = int32_t(PRES_FILE_VERSION);
        TRY(qxdr_int(s, &version));
        pres_TraceVersion(version, "for sldd");
        if (s->dir == QXDR_DECODE && uint32_t(version) > PRES_FILE_VERSION)
            return FAIL(QXDR_ERR_TYPE);
    }
    TRY(pres_TextOwned(s, &sc->title));
    TRY(pres_TextOwned(s, &sc->subtitle));
    TRY(pres_TextOwned(s, &sc->footer));
    // The background object is the scene's own: one met before is refused.
    TRY(pres_QxdrOwned(s, reinterpret_cast<void**>(&sc->scene_object), [](QxdrStream* st, void** pp) {
        return pres_ObjectRef(st, reinterpret_cast<DrawObject**>(pp));
    }));
    TRY(pres_DrawingRef(s, &sc->master_drawing, false));
    TRY(pres_DrawingRef(s, &sc->drawing, true));
    TRY(pres_OwnedList(s, &sc->charts, pres_ChartElem));
    if (s->dir == QXDR_DECODE && pres_ChartHooks()->charts_rebuild) pres_ChartHooks()->charts_rebuild(sc);
    TRY(qxdr_u_int(s, &sc->draw_effect));
    TRY(qxdr_u_int(s, &sc->erase_effect));
    TRY(qxdr_u_int(s, &sc->slide_time));
    if (s->dir == QXDR_DECODE) {
        if (s->version <= V_0_9_71) sc->slide_time *= 1000;
        sc->layer_flags = SCENE_LAYER_MASTER | SCENE_LAYER_OWN;
        if (!sc->charts && !(sc->charts = ll2_create())) return FAIL(QXDR_ERR_NOMEM);
    }
    TRY(qxdr_bool(s, &sc->expanded));
    if (s->dir == QXDR_ENCODE || (s->dir == QXDR_DECODE && s->version > V_0_9_71))
        TRY(qxdr_bool(s, &sc->object_action));
    if (s->dir == QXDR_DECODE) {
        // The three texts are required: every scene shows them.
        if (!sc->title || !sc->subtitle || !sc->footer)
            return FAIL(QXDR_ERR_TYPE);
        const PresDrawingHooks* h = pres_DrawingHooks();
        // The object a chart of the scene names shows that chart: freeing
        // the chart frees its object, and no other.  (Checked once the
        // scene is whole: an object is still being read when its chart is.)
        for (Ll2Node* n = sc->charts->head; n && h->object_shows_chart; n = n->next) {
            auto* c = static_cast<SceneChart*>(n->data);
            if (c->object && !h->object_shows_chart(c->object, c)) {
                pres_SetLastError("damaged file: a chart names an object that does not show it");
                return FAIL(QXDR_ERR_RECORD_ID);
            }
        }
        if (h->vrect_observe_objects) {
            if (sc->master_drawing) h->vrect_observe_objects(sc->master_drawing);
            if (sc->drawing) h->vrect_observe_objects(sc->drawing);
        }
    }
    if (s->dir != QXDR_FREE && !pres_CallAbortHook(s)) return FAIL(QXDR_ERR_IO);
    return 0;
}

int qxdr_scene(QxdrStream* s, Scene** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_SCENE, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(Scene), pres_SceneBody);
    });
}

// ---- page layout and print settings -------------------------------------------------------------
int qxdr_page_layout(QxdrStream* s, PageLayout* p) {
    float* f[6] = {&p->width, &p->height, &p->bottom, &p->top, &p->left, &p->right};
    for (float* x : f) TRY(qxdr_float(s, x));
    return 0;
}

static int pres_PageBody(QxdrStream* s, void* v) { return qxdr_page_layout(s, static_cast<PageLayout*>(v)); }

int qxdr_page_layout_ref(QxdrStream* s, PageLayout** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_PAGE, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(PageLayout), pres_PageBody);
    });
}

int qxdr_print_settings(QxdrStream* s, PrintSettings* p) {
    TRY(qxdr_enum(s, &p->quality));
    TRY(qxdr_float(s, &p->scale_percent));
    int32_t* flags[9] = {&p->no_background, &p->outlines_only, &p->greyscale, &p->text_black,
                         &p->draft, &p->spare1, &p->to_file, &p->spare2, &p->default_printer};
    if (s->dir != QXDR_FREE)
        for (int32_t* f : flags) TRY(qxdr_bool(s, f));
    TRY(qxdr_u_short(s, &p->copies));
    TRY(qxdr_u_short(s, &p->range_from));
    TRY(qxdr_u_short(s, &p->range_to));
    if (s->dir == QXDR_DECODE && s->version <= V_1_0_13) {
        GlxPath* path = nullptr;
        TRY(qxdr_kit_path(s, &path));
        if (path) {
            p->file_name = glx_PathToString(path);
            glx_PathDestroy(path);
        }
    } else {
        TRY(qxdr_kit_string(s, &p->file_name));
    }
    TRY(qxdr_kit_string(s, &p->printer_name));
    TRY(qxdr_enum(s, &p->range_kind));
    TRY(qxdr_enum(s, &p->output_kind));
    TRY(qxdr_enum(s, &p->via_platform));
    TRY(qxdr_enum(s, &p->colour));
    if (s->dir == QXDR_DECODE) {
        p->file_stream = p->stream = p->current_attrs = p->last_colour = nullptr;
        p->font_list = p->download_mark = nullptr;
    }
    return 0;
}

static int pres_PrintBody(QxdrStream* s, void* v) {
    return qxdr_print_settings(s, static_cast<PrintSettings*>(v));
}

int qxdr_print_settings_ref(QxdrStream* s, PrintSettings** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_PRINT, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(PrintSettings), pres_PrintBody);
    });
}

// ---- palettes ------------------------------------------------------------------------------------
static int pres_PaletteColours(QxdrStream* s, ColorValue* slots, int32_t nslots) {
    int32_t count = nslots;
    TRY(qxdr_int(s, &count));
    if (s->dir == QXDR_FREE) return 0;
    if (s->dir == QXDR_ENCODE) {
        for (int32_t i = 0; i < nslots; i++) TRY(pres_QxdrColor(s, &slots[i]));
        return 0;
    }
    // Every colour takes at least 5 bytes: the file bounds the count.
    if (count < 0 || !qxdr_can_hold(s, uint64_t(count) * 5u))
        return FAIL(QXDR_ERR_BOUND);
    for (int32_t i = 0; i < count; i++) {
        ColorValue c{};
        TRY(pres_QxdrColor(s, &c));
        if (i < nslots) slots[i] = c;
    }
    return 0;
}

int qxdr_palette(QxdrStream* s, Palette* p) {
    TRY(qxdr_kit_string(s, &p->name));
    TRY(pres_PaletteColours(s, p->scheme, PALETTE_SCHEME));
    TRY(pres_PaletteColours(s, p->further, PALETTE_FURTHER));
    return 0;
}

static int pres_PaletteBody(QxdrStream* s, void* v) { return qxdr_palette(s, static_cast<Palette*>(v)); }

int qxdr_palette_ref(QxdrStream* s, Palette** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_PALETTE, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(Palette), pres_PaletteBody);
    });
}

// ---- presentations (24) -------------------------------------------------------------------------
static int pres_PresentationBody(QxdrStream* s, void* v) {
    auto* p = static_cast<Presentation*>(v);
    if (s->dir != QXDR_FREE && !pres_CallAbortHook(s)) return FAIL(QXDR_ERR_IO);
    TRY(qxdr_type_code(s, QXDR_TC_PRESENTATION));
    if (s->dir != QXDR_FREE) {
        int32_t version = int32_t(PRES_FILE_VERSION);
        TRY(qxdr_int(s, &version));
        pres_TraceVersion(version, " for prsd");
    }
    TRY(pres_GlyphArray(s, &p->glyphs));
    if (s->dir == QXDR_FREE) {
        TRY(qxdr_kit_string(s, &p->description));
        TRY(qxdr_print_settings_ref(s, &p->print));
        return 0;
    }
    bool dec = s->dir == QXDR_DECODE;
    if (!dec || s->version > V_1_0_14) TRY(qxdr_bool(s, &p->placeholders_hidden));
    else p->placeholders_hidden = 1;
    if (!dec || s->version > V_1_0_15) TRY(qxdr_kit_string(s, &p->description));
    if (dec && !p->description && !(p->description = glx_StringTryFromNative(""))) return FAIL(QXDR_ERR_NOMEM);
    if (dec && s->version <= V_0_9_71) {
        uint32_t dropped = 0;
        TRY(qxdr_u_int(s, &dropped));
    }
    if (!dec || s->version > V_0_9_71) TRY(qxdr_bool(s, &p->show_flag));
    else p->show_flag = 0;
    TRY(qxdr_bool(s, &p->show_full_window));
    TRY(qxdr_bool(s, &p->show_advance));
    TRY(qxdr_bool(s, &p->show_loop));
    TRY(qxdr_u_int(s, &p->show_start));
    TRY(qxdr_u_int(s, &p->show_value));
    TRY(qxdr_page_layout(s, &p->page));
    TRY(qxdr_print_settings_ref(s, &p->print));
    if (!p->print) return FAIL(QXDR_ERR_TYPE);
    if (dec) {
        p->view_words[0] = 1;
        p->view_words[1] = 2;
        p->expand_all = 1;
    }
    if (!pres_CallAbortHook(s)) return FAIL(QXDR_ERR_IO);
    return 0;
}

int qxdr_presentation(QxdrStream* s, Presentation** pp) {
    return pres_TypedRef(s, reinterpret_cast<void**>(pp), REC_PRES, true, [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(Presentation), pres_PresentationBody);
    });
}

// ---- freeing decoded records -----------------------------------------------------------------------
void pres_FreeDecodedScene(Scene* sc) { pres_SceneDestroy(sc); }

// ---- writability ----------------------------------------------------------------------------------
static int pres_SceneWritable(Scene* sc) {
    if (!sc) return 0;
    const PresDrawingHooks* dh = pres_DrawingHooks();
    const PresChartHooks* ch = pres_ChartHooks();
    auto fail = [](const char* what) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "no serialiser registered for %s", what);
        pres_SetLastError(msg);
        return int(PRES_ERR_NO_CODER);
    };
    if ((sc->drawing || sc->master_drawing) && !dh->vrect_qxdr_ref) return fail("a drawing");
    if (sc->scene_object && !dh->object_qxdr_ref) return fail("a drawing object");
    if (sc->charts)
        for (Ll2Node* n = sc->charts->head; n; n = n->next) {
            auto* c = static_cast<SceneChart*>(n->data);
            if (!c) continue;
            if (c->object && !dh->object_qxdr_ref) return fail("a drawing object");
            if (c->kind == CHART_BULLETS) continue;
            if (c->kind != CHART_GRAPH_ONLY && c->content && !ch->datasheet_qxdr_ref) return fail("a datasheet");
            if (c->kind == CHART_TABLE && c->body && !ch->table_qxdr_ref) return fail("a table chart");
            if (c->kind != CHART_TABLE && c->body && !ch->graph_qxdr_ref) return fail("a chart graph");
        }
    return 0;
}

int pres_CheckWritable(Presentation* p, Style* style) {
    StyleSheet* ss = style ? style->sheet : nullptr;
    if (ss) {
        if (int st = pres_SceneWritable(ss->scene_master)) return st;
        if (int st = pres_SceneWritable(ss->title_master)) return st;
    }
    if (p && p->scenes)
        for (Ll2Node* n = p->scenes->head; n; n = n->next)
            if (int st = pres_SceneWritable(static_cast<Scene*>(n->data))) return st;
    return 0;
}
