// dr_bind.cpp - the drawing model's start-up and its ties to the
// presentation model and the text engine: the services the drawing
// borrows from them (texts, chart records, the current palette) and the
// drawing serialisers that scene records call.
#include <chrono>
#include <unordered_set>
#include <vector>

#include "core/hash.h"
#include "core/loop.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/vr_vrect.h"
#include "text/txt_color.h"
#include "text/txt_record.h"

namespace {

Palette* current_palette() {
    if (Palette* drawn = pres_DrawingPalette()) return drawn;
    Presentation* p = pres_Current();
    if (!p || !p->style || !p->style->sheet) return nullptr;
    return p->style->sheet->palette;
}

TextRecord* text_copy(const TextRecord* t) { return txt_CopyText(t); }
void text_free(TextRecord* t) { txt_Free(t); }
// The text object's record decides whether it owns its text (see the
// text record's coder), so back-references are allowed here.
int text_ref(QxdrStream* s, TextRecord** t) { return qxdr_text_ref(s, t); }

// The last object showing a chart is destroyed: the chart goes with it,
// unless the model still refers to it (the chart was deleted with its
// object in the editor and waits for an undo in the presentation's
// journal), which frees it in its turn.
void chart_destroy(SceneChart* c) {
    if (pres_ChartKeptByModel(c)) return;
    pres_ChartDestroy(c);
}
void chart_unlink(SceneChart* c) {
    if (c) c->object = nullptr;
}
int chart_kind(const SceneChart* c) { return c ? c->kind : -1; }
int chart_ref(QxdrStream* s, SceneChart** c) { return qxdr_chart(s, c); }

void destroy_drawing(Vrect* v) {
    if (v && v->manager) vr_DestroyRead(v);
    else vr_Destroy(v);
}

void destroy_chart_object(DrawObject* o, SceneChart* chart) {
    if (!o) return;
    // The chart record's owner destroys it; the object must not.
    if (o->kind_data && o->kind == OB_KIND_BCHART) {
        auto* d = static_cast<BchKindData*>(o->kind_data);
        if (d->chart == chart) d->chart = nullptr;
    } else if (o->kind_data && o->kind == OB_KIND_CHART) {
        auto* d = static_cast<ChartKindData*>(o->kind_data);
        if (d->chart == chart) d->chart = nullptr;
    }
    ob_Destroy(o);
}

int observe_objects(Vrect* v) { return vr_ObserveObjects(v); }

DrawObject* find_text_in(Ll2List* list, TextRecord* text, int depth) {
    if (!list || depth > 64) return nullptr;
    for (Ll2Node* n = list->tail; n; n = n->prev) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        if (o->kind == OB_KIND_TEXT && o->kind_data &&
            static_cast<DocKindData*>(o->kind_data)->text == text)
            return o;
        if (DrawObject* inner = find_text_in(ob_Members(o), text, depth + 1)) return inner;
    }
    return nullptr;
}

DrawObject* find_text_object(Vrect* v, TextRecord* text) {
    return v && text ? find_text_in(v->objects, text, 0) : nullptr;
}

void texts_in(Ll2List* list, void (*fn)(TextRecord*, void*), void* ctx, int depth) {
    if (!list || depth > 64) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        if (o->kind == OB_KIND_TEXT && o->kind_data && static_cast<DocKindData*>(o->kind_data)->text)
            fn(static_cast<DocKindData*>(o->kind_data)->text, ctx);
        texts_in(ob_Members(o), fn, ctx, depth + 1);
    }
}

void drawing_texts(Vrect* v, void (*fn)(TextRecord*, void*), void* ctx) {
    if (v && fn) texts_in(v->objects, fn, ctx, 0);
}

int object_bounds(DrawObject* o, float* rect4) { return o ? ob_Bounds(o, rect4) : -1; }

// Objects leave the object manager at every depth, so the manager's end
// never destroys a member that its group still holds.  An object of `obm`
// only has its link cleared and is gathered in `left` (the caller empties
// the manager's table at once); an object of another manager leaves it
// the ordinary way.
void forget_objects(Ll2List* list, ObjectManager* obm, std::vector<DrawObject*>* left, int depth) {
    if (!list || depth > 64) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        forget_objects(ob_Members(o), obm, left, depth + 1);
        if (!o->manager) continue;
        if (o->manager == obm) {
            o->manager = nullptr;
            left->push_back(o);
        } else {
            obm_Remove(o->manager, o);
        }
    }
}

// Releases a drawing manager after a read: its drawings leave it (each
// keeps its objects, which leave the object manager), those `keep` does
// not answer for are destroyed, then the manager and its object manager.
// One pass: the objects' links are cleared as the drawings are walked and
// the object manager's table is emptied in one go when it holds exactly
// those objects (one lookup and unlink in a big table per object was a
// tenth of reading a large presentation); otherwise they leave it one by
// one, and what no drawing shows stays for the manager's end to destroy.
void release_manager(Vrect* v, int (*keep)(Vrect*, void*), void* ctx) {
    if (!v || !v->manager) return;
    VrectManager* m = v->manager;
    ObjectManager* obm = m->obm;
    std::vector<Vrect*> members;
    vr_mgr_ForEach(m, [](Vrect* d, void* u) { static_cast<std::vector<Vrect*>*>(u)->push_back(d); }, &members);
    std::vector<DrawObject*> left;
    for (Vrect* d : members) forget_objects(d->objects, obm, &left, 0);
    if (obm && obm->objects) {
        if (obm_Count(obm) == left.size()) {
            hash_clear(obm->objects, nullptr, nullptr);
        } else {
            for (DrawObject* o : left) hash_remove(obm->objects, o, nullptr, nullptr);
        }
    }
    for (Vrect* d : members) vr_Detach(d);
    for (Vrect* d : members)
        if (!keep || !keep(d, ctx)) vr_Destroy(d);
    m->obm = nullptr;
    vr_mgr_Destroy(m);
    if (obm) obm_Destroy(obm);
}

int disown_text(QxdrStream* s, TextRecord* text) { return ob_QxdrDisownText(s, text); }

// The chart record an object's kind data shows (bullet-chart and chart
// objects), else null.
SceneChart** shown_chart(DrawObject* o) {
    if (!o || !o->kind_data) return nullptr;
    if (o->kind == OB_KIND_BCHART) return &static_cast<BchKindData*>(o->kind_data)->chart;
    if (o->kind == OB_KIND_CHART) return &static_cast<ChartKindData*>(o->kind_data)->chart;
    return nullptr;
}

int object_shows_chart(DrawObject* o, SceneChart* c) {
    SceneChart** shown = shown_chart(o);
    return shown && *shown == c ? 1 : 0;
}

void forget_charts_in(Ll2List* list, const std::unordered_set<SceneChart*>& charts, int depth) {
    if (!list || depth > 64) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        SceneChart** shown = shown_chart(o);
        if (shown && *shown && charts.count(*shown)) *shown = nullptr;
        forget_charts_in(ob_Members(o), charts, depth + 1);
    }
}

void forget_charts(Vrect* v, Ll2List* charts) {
    if (!v || !charts || !charts->head) return;
    std::unordered_set<SceneChart*> set;
    for (Ll2Node* n = charts->head; n; n = n->next)
        if (n->data) set.insert(static_cast<SceneChart*>(n->data));
    forget_charts_in(v->objects, set, 0);
    // Counted holds on them end with the charts.
    for (SceneChart* c : set) ob_ChartForget(c);
}
int reown_text(QxdrStream* s, TextRecord* text) { return ob_QxdrReownText(s, text); }

bool holds_object(Ll2List* list, const DrawObject* o, int depth) {
    if (!list || depth > 64) return false;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        if (m == o || (m && holds_object(ob_Members(m), o, depth + 1))) return true;
    }
    return false;
}

void destroy_scene_object(DrawObject* o, Vrect* drawing) {
    if (!o || (drawing && holds_object(drawing->objects, o, 0))) return;
    ob_Destroy(o);
}

}  // namespace

namespace {
// The Stop button, polled while drawings are read.  Each poll lets the
// shell handle pending events, which a drawing of thousands of objects
// cannot afford per object: it is asked at most every tenth of a second.
int transfer_stopped() {
    static std::chrono::steady_clock::time_point next{};
    auto now = std::chrono::steady_clock::now();
    if (now < next) return 0;
    next = now + std::chrono::milliseconds(100);
    return util_poll_cancel();
}
}  // namespace

int dr_Init() {
    static const DrawingHostOps host = {
        .pmap_duplicate = nullptr,
        .pmap_destroy = nullptr,
        .pmap_equal = nullptr,
        .pmap_info = nullptr,
        .qxdr_pmap = nullptr,
        .text_copy = text_copy,
        .text_free = text_free,
        .qxdr_text_ref = text_ref,
        .chart_destroy = chart_destroy,
        .chart_unlink_object = chart_unlink,
        .chart_kind = chart_kind,
        .qxdr_chart = chart_ref,
        .chart_notify = nullptr,
        .chart_after_load = nullptr,
        .cell_input = nullptr,
        .transfer_stopped = transfer_stopped,
    };
    DrawingHostOps ops = host;
    // Raster services registered earlier stay in place.
    const DrawingHostOps* cur = dr_HostOps();
    ops.pmap_duplicate = cur->pmap_duplicate;
    ops.pmap_destroy = cur->pmap_destroy;
    ops.pmap_equal = cur->pmap_equal;
    ops.pmap_info = cur->pmap_info;
    ops.qxdr_pmap = cur->qxdr_pmap;
    if (cur->transfer_stopped) ops.transfer_stopped = cur->transfer_stopped;
    // The chart layer's reactions registered earlier stay in place.
    if (cur->chart_notify) ops.chart_notify = cur->chart_notify;
    if (cur->chart_after_load) ops.chart_after_load = cur->chart_after_load;
    if (cur->cell_input) ops.cell_input = cur->cell_input;
    dr_SetHostOps(&ops);
    clr_SetCurrentPaletteFn(current_palette);

    static const PresDrawingHooks pres = {
        .vrect_qxdr_ref = vr_QxdrVrectRef,
        .object_qxdr_ref = ob_QxdrObjectRef,
        .vrect_destroy = destroy_drawing,
        .chart_object_destroy = destroy_chart_object,
        .vrect_observe_objects = observe_objects,
        .scene_placeholders = nullptr,
        .find_text_object = find_text_object,
        .object_bounds = object_bounds,
        .master_chart_place = nullptr,   // the chart engine's placement
        .vrect_release_manager = release_manager,
        .text_disown = disown_text,
        .text_reown = reown_text,
        .object_shows_chart = object_shows_chart,
        .drawing_forget_charts = forget_charts,
        .scene_object_destroy = destroy_scene_object,
        .object_records_without_links = ob_SetHostDataSkipped,
        .build_master_drawing = nullptr,   // the drawing editor's (qve_system_init)
        .object_kept_by_journal = nullptr,   // the drawing editor's (qve_system_init)
        .drawing_texts = drawing_texts,
        .set_page_geometry = nullptr,   // the drawing editor's (qve_system_init)
    };
    pres_SetDrawingHooks(&pres);
    return ob_SystemInit();
}
