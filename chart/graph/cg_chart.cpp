// cg_chart.cpp - the life of a graph: set-up from the datasheet, rebuilds,
// placement on the scene's drawing, the chart object's observer, a chart's
// kind and the undo of its look and data, destruction, and the presentation
// model's hooks.  The axis chart itself is built in cg_axischart.cpp.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/dialogs/cd_frame.h"
#include "chart/graph/cg_chart_internal.h"
#include "chart/graph/cg_records.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_pie.h"
#include "chart/graph/cg_series.h"
#include "chart/graph/cg_text.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"

static void (*g_dialogRefresh)(SceneChart*, ChartGraph*) = nullptr;

void zchSetDialogRefresh(void (*refresh)(SceneChart*, ChartGraph*)) { g_dialogRefresh = refresh; }

static bool isGraphKind(int kind) { return (kind >= 1 && kind <= 8) || kind == 10; }

// ============================================================ objects

// Visits every slot of the graph.
static void forEachSlot(ChartGraph* g, void (*fn)(ChartSlot*))
{
    fn(&g->frameSlot);
    fn(&g->plotSlot);
    for (ChartTextItem* t : {g->titleLabel, g->subtitleLabel, g->footnoteLabel})
        if (t) fn(&t->slot);
    if (AxisLayout* a = g->axes) {
        for (ChartAxis* x : {a->xAxis, a->y1Axis, a->y2Axis}) {
            if (!x) continue;
            fn(&x->lineSlot);
            fn(&x->title.slot);
            if (x->gridSlot) fn(x->gridSlot);
            for (int i = 0; i < x->tickCount; i++) fn(&x->tickLabels[i].slot);
        }
        if (a->goal) fn(&a->goal->slot);
    }
    if (LegendLayout* l = g->legend) {
        fn(&l->frameSlot);
        for (int i = 0; i < l->count; i++) {
            fn(&l->swatchSlots[i]);
            fn(&l->names[i].slot);
        }
    }
    for (int i = 0; g->series && i < g->seriesCount; i++) {
        ChartSeries* s = &g->series[i];
        for (int k = 0; s->itemSlots && k < s->oldItemCount; k++) fn(&s->itemSlots[k]);
        for (int k = 0; s->labels && k < s->labelCount; k++) fn(&s->labels[k].slot);
    }
    if (PieLayout* p = g->pies) {
        for (int i = 0; i < p->pieCount; i++)
            for (int k = 0; k < p->pieList[i].sliceCount; k++) fn(&p->pieList[i].slices[k].slot);
        if (p->link) {
            fn(&p->link->line1Slot);
            fn(&p->link->line2Slot);
        }
    }
}

namespace cgc {

void forgetObjects(ChartGraph* g)
{
    forEachSlot(g, [](ChartSlot* s) { s->object = nullptr; });
    g->group = nullptr;
}

}  // namespace cgc

// The drawing that holds an object in its list, found through the
// drawing's observer on it.
static Vrect* holderOf(DrawObject* o)
{
    if (!o || !o->list_node) return nullptr;
    Vrect* found = nullptr;
    ob_ForEachObserver(o, [](void* data, ObserverFn fn, void* user) {
        if (fn == vr_ObjectObserver) *static_cast<Vrect**>(user) = static_cast<Vrect*>(data);
    }, &found);
    return found;
}

// What stands for the graph in its drawing: the chart object, or the
// background alone while the graph has no series.
static DrawObject* placedObject(const ChartGraph* g)
{
    if (!g) return nullptr;
    if (g->group && g->group->list_node) return g->group;
    if (g->frameSlot.object && g->frameSlot.object->list_node) return g->frameSlot.object;
    return nullptr;
}

void zchGraphRepaint(SceneChart* chart)
{
    DrawObject* o = placedObject(chart ? static_cast<ChartGraph*>(chart->body) : nullptr);
    Vrect* v = holderOf(o);
    if (!v) return;
    ve_RepaintObject(v, o);
    vr_repaint_views(v);
    // The scene's other pictures (the sorter's thumbnail) follow.
    Presentation* p = pres_Current();
    Scene* s = p ? pres_SceneOfChart(p, chart) : nullptr;
    if (s && s->drawing == v) pres_Announce(82, s, p);
}

static bool deselectChart(Vrect* holder, DrawObject* group);

// Takes an object of the chart off its drawing.  It leaves the editor's
// selection first: the object is often destroyed next, and the selection
// must never hold an object that is gone.
static void unplace(DrawObject* o)
{
    Vrect* v = holderOf(o);
    if (v && v->objects && o->list_node) {
        deselectChart(v, o);
        ll2_remove(v->objects, o->list_node, nullptr, nullptr);
        o->list_node = nullptr;
        ob_RemoveObserver(o, v);
        ob_Notify(o, NT_REMOVED);
    }
}

int zchGraphDropObject(ChartGraph* g, DrawObject* object)
{
    if (!g || !object) return ZCH_ERR_MISSING;
    if (object == g->group) {
        ob_RemoveObserver(object, g);
        // The chart object stops naming the chart: it is going.
        if (auto* d = static_cast<ChartKindData*>(object->kind_data)) d->chart = nullptr;
        unplace(object);
        cgc::forgetObjects(g);
        if (!object->parent) ob_Destroy(object);
        return 0;
    }
    if (object == g->frameSlot.object) g->frameSlot.object = nullptr;
    unplace(object);
    if (!object->parent) ob_Destroy(object);
    return 0;
}

// Drops the chart object and a lone background before new objects are made.
void zchGraphDropAll(ChartGraph* g)
{
    if (g->group) zchGraphDropObject(g, g->group);
    if (g->frameSlot.object && !g->frameSlot.object->parent) {
        DrawObject* o = g->frameSlot.object;
        g->frameSlot.object = nullptr;
        unplace(o);
        ob_Destroy(o);
        g->loneBackground = 0;
    }
}

void zchGraphNotify(DrawObject* object, void* data, uint32_t flags, const void* args)
{
    auto* g = static_cast<ChartGraph*>(data);
    if (!g || flags == NT_MEMBER) return;
    if (flags & NT_DESTROY) {
        // The drawing destroyed the chart object with every member.
        if (object == g->group) cgc::forgetObjects(g);
        return;
    }
    if (flags & NT_SELECT) {
        int selected = args ? *static_cast<const int32_t*>(args) : 0;
        if (Presentation* p = pres_Current()) pres_SetCurrentChart(p, selected ? g->chart : nullptr);
        Ll2List* flat = object ? ob_group_Flatten(object) : nullptr;
        for (Ll2Node* n = flat ? flat->head : nullptr; n; n = n->next)
            ob_SetAttrs(static_cast<DrawObject*>(n->data), selected ? int(AT_LOCK_OFF) : int(AT_LOCK_ON),
                        int(0xfc00), 0);
        if (flat) ll2_destroy(flat, nullptr, nullptr);
        if (g->chart && g->chart->kind != 0 && g->chart->kind != 9 && g_dialogRefresh)
            g_dialogRefresh(g->chart, selected ? g : nullptr);
    }
    if ((flags & (NT_TRANSLATE | NT_TRANSFORM)) && g->frameSlot.object) {
        float box[4];
        if (ob_Bounds(g->frameSlot.object, box) == 0)
            g->bounds = ChartRect{box[0], box[1], box[2] - box[0], box[3] - box[1]};
    }
}

// ============================================================ placement

int zchGraphPlaceOnSlide(SceneChart* chart, Scene* scene)
{
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    if (!g || !scene || !scene->drawing) return ZCH_ERR_MISSING;
    if (g->skipNextPlace) {
        g->skipNextPlace = 0;
        return 0;
    }
    Vrect* v = scene->drawing;
    if (!v->objects) {
        if (!(v->objects = ll2_create())) return ZCH_ERR_NOMEM;
        ve_ObjectListMade(v);   // the editor shows and picks from the new list
    }
    // An object a group holds stands in its group: the drawing lists the
    // group, never its member beside it.
    auto insert = [v](DrawObject* o) {
        if (!o || o->list_node || o->parent) return 0;
        Ll2Node* n = ll2_append(v->objects, o);  // the list runs back to front
        if (!n) return -1;
        o->list_node = n;
        vr_ObserveObject(o, v);
        return 0;
    };
    if (!g->group) {
        if (!g->frameSlot.object) return 0;
        if (insert(g->frameSlot.object) != 0) return ZCH_ERR_NOMEM;
        g->loneBackground = 1;
        return 0;
    }
    if (g->loneBackground) {
        if (g->frameSlot.object && !g->frameSlot.object->parent) unplace(g->frameSlot.object);
        g->loneBackground = 0;
    }
    // The drawing draws a chart object's members itself; only the chart
    // object stands in the drawing's list.
    if (insert(g->group) != 0) return ZCH_ERR_NOMEM;
    chart->object = g->group;
    // The chart's area is drawn again in every view of the drawing (its
    // labels may stand past its bounds: their area goes too).
    const ChartRect& b = g->bounds;
    const float area[4] = {float(b.x), float(b.y), float(b.x + b.w), float(b.y + b.h)};
    ve_InvalidateRect(v, area);
    ve_RepaintObject(v, g->group);
    vr_repaint_views(v);
    return 0;
}

// A chart placeholder of the scene master (a graph without data): its
// background rectangle, at (x, y), w x h, stands hidden in the master's
// drawing, framed and unfilled, locked against deletion, editing and
// copying.  New charts of scenes take its box (zchGraphNew).  The
// background the new graph made for the working scene goes first.
static int zchMasterChartPlace(Scene* master, SceneChart* chart, float x, float y, float w, float h)
{
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    if (!g || !master || !master->drawing || !(w > 0) || !(h > 0)) return -1;
    zchGraphDropAll(g);
    Vrect* keep = g->target;
    g->target = master->drawing;
    g->bounds = ChartRect{x, y, w, h};
    double r[4] = {x, y, w, h};
    DrawObject* o = zchRectObject(g, &g->frameSlot, r, ZCH_PAINT_BACKGROUND, 0);
    g->target = keep;
    if (!o) return -1;
    g->frameSlot.object = o;
    if (ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_SOLID), int(AT_FILL_KIND), int(PAINT_HOLLOW), int(AT_LOCK_ON),
                    int(LK_DELETE | LK_EDIT | LK_0x100), 0) != 0 ||
        zchGraphPlaceOnSlide(chart, master) != 0) {
        zchGraphDropAll(g);
        return -1;
    }
    o->flags |= OB_HIDDEN;
    return 0;
}

void zchGraphRemoveFromSlide(SceneChart* chart, Scene* scene)
{
    (void)scene;
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    if (!g) return;
    if (g->group) unplace(g->group);
    if (g->frameSlot.object && !g->frameSlot.object->parent) unplace(g->frameSlot.object);
}

// ============================================================ series table

void zchSeriesFree(ChartSeries* s)
{
    if (!s) return;
    glx_StringFree(s->name);
    zchValuesFree(s->values);
    zchStatsFree(s);
    glx_MemFree(s->points);
    for (int k = 0; s->itemSlots && k < s->oldItemCount; k++) zchSlotClear(&s->itemSlots[k]);
    glx_MemFree(s->itemSlots);
    zchDataLabelsFree(s);
    zchNumFormatFree(s->labelFormat);
    if (s->attrs && ob_AttrSetRefCount(s->attrs) == 0) ob_AttrSetFree(s->attrs);
    glx_MemFree(s->extraShorts);
    glx_MemFree(s->extraFloats);
    *s = ChartSeries{};
}

int zchSeriesReadSheet(ChartGraph* g, Datasheet* sheet, int first, int end)
{
    if (!sheet || !sheet->store) return ZCH_ERR_NO_SHEET;
    int points = 0;
    int st = zchSheetLabelsValues(sheet->store, g->series, first, end, &points,
                                  g->series && g->seriesCount ? g->series[0].code : 0x101);
    if (st != 0) return st;
    g->pointCount = int16_t(points);
    for (int i = 0; i < end; i++) {
        g->series[i].statsDirty = 1;
        st = zchSeriesStatsUpdate(g->series, i);
        if (st != 0) return st;
    }
    return 0;
}

int zchSeriesFromSheet(ChartGraph* g, Datasheet* sheet, uint16_t code)
{
    if (!sheet || !sheet->store || ds_SheetIsEmpty(sheet->store)) return ZCH_ERR_NO_SHEET;
    int columns = sheet->store->used.second.column;
    int rows = sheet->store->used.second.row;
    if (columns <= 0 || rows <= 0) return ZCH_ERR_NO_SHEET;
    if (columns > DS_MAX_COLUMN) columns = DS_MAX_COLUMN;
    if (code == 0x401 && columns < 3) return ZCH_ERR_FEW;
    int old = g->seriesCount;
    for (int i = columns; i < old; i++) zchSeriesFree(&g->series[i]);
    auto* table = static_cast<ChartSeries*>(glx_MemTryRealloc(g->series, sizeof(ChartSeries) * columns));
    if (!table) {
        if (columns < old) g->seriesCount = int16_t(columns);
        return ZCH_ERR_NOMEM;
    }
    g->series = table;
    int keep = old < columns ? old : columns;
    for (int i = keep; i < columns; i++) {
        uint16_t c = code;
        if (zchCodeFamily(code) == ZCH_FAMILY_HILO && i >= 5) c = 0x201;
        zchSeriesInit(&table[i], c, i == 0 ? 0 : 1);
        table[i].labelFormat = zchNumFormatNew(0, 2, 1, nullptr, nullptr);
    }
    g->seriesCount = int16_t(columns);
    for (int i = keep; i < columns; i++) zchSeriesDefaultAttrs(g, &table[i], i);
    // Every series takes the sheet's labels and values again (the kept ones
    // keep their looks): an Apply after an edit shows the edited values.
    int st = zchSeriesReadSheet(g, sheet, 0, columns);
    if (st != 0) {
        for (int i = 0; i < g->seriesCount; i++) zchSeriesFree(&g->series[i]);
        glx_MemFree(g->series);
        g->series = nullptr;
        g->seriesCount = 0;
        g->pointCount = 0;
        return st;
    }
    return 0;
}

// ============================================================ life

// A title text's point size: its share of the chart's height.  A chart
// narrower than its 4:3 shape takes the height that shape gives its width
// (within a twentieth), so its words, which the layout gives the room a
// chart of that shape has, neither run past its frame nor into each other;
// a chart of that shape or wider keeps the height's share.
static uint32_t titleSize(const ChartGraph* g, double ratio)
{
    double size = std::fmin(g->bounds.h, g->bounds.w * 0.75 / 0.95) * ratio;
    if (!(size >= 3)) return 3;
    if (size > 792) return 792;
    return uint32_t(size);
}

static void titleTexts(ChartGraph* g)
{
    for (TextRecord** t : {&g->titleText, &g->subtitleText, &g->footnoteText}) {
        txt_Free(*t);
        *t = nullptr;
    }
    struct {
        TextRecord** slot;
        double ratio;
        int justify;
    } texts[3] = {{&g->titleText, g->titleRatio, 2}, {&g->subtitleText, g->subtitleRatio, 2},
                  {&g->footnoteText, g->footnoteRatio, 0}};
    for (auto& t : texts) {
        TextRecord* r = txt_New();
        if (!r) continue;
        uint32_t size = titleSize(g, t.ratio);
        txt_SetSize(r, size, 0, 0, 2);
        CharAttrs* ca = txt_CharAttrsAt(r, 0, nullptr);
        if (ca) {
            ca->font.size = size;
            clr_SetRGB(&ca->color, 0, 0, 0);
        }
        if (ParaAttrs* pa = txt_ParaAttrsAt(r, 0, nullptr)) pa->justification = t.justify;
        *t.slot = r;
    }
}

static void textItemFree(ChartTextItem* t)
{
    if (!t) return;
    glx_StringFree(t->text);
    zchSlotClear(&t->slot);
    delete t;
}

static void graphFree(ChartGraph* g)
{
    if (!g) return;
    cd_GraphGone(g);   // a chart dialog bound to it lets go
    zchGraphDropAll(g);
    textItemFree(g->titleLabel);
    textItemFree(g->subtitleLabel);
    textItemFree(g->footnoteLabel);
    for (TextRecord* t : {g->titleText, g->subtitleText, g->footnoteText}) txt_Free(t);
    for (int i = 0; g->series && i < g->seriesCount; i++) zchSeriesFree(&g->series[i]);
    glx_MemFree(g->series);
    zchLegendFree(g);
    zchPiesFree(g);
    zchAxesFree(g);
    zchSlotClear(&g->frameSlot);
    zchSlotClear(&g->plotSlot);
    delete g;
}

void zchGraphFree(ChartGraph* g) { graphFree(g); }

void zchGraphDestroy(ChartGraph* g, SceneChart* chart)
{
    if (chart && chart->body == g) {
        chart->body = nullptr;
        if (chart->object == (g ? g->group : nullptr)) chart->object = nullptr;
    }
    graphFree(g);
}

ChartGraph* zchGraphNew(SceneChart* chart)
{
    auto* g = new (std::nothrow) ChartGraph;
    if (!g) return nullptr;
    g->chart = chart;
    Presentation* p = pres_Current();
    float pw = p && p->page.width > 0 ? p->page.width : 792.0f;
    float ph = p && p->page.height > 0 ? p->page.height : 612.0f;
    g->bounds = ChartRect{(pw - 600) / 2.0, (ph - 450) / 2.0, 600, 450};
    // A chart placeholder of the scene master that the new chart takes;
    // without one, 600 x 450 centred on the page.
    Scene* scene = p ? pres_CurrentScene(p) : nullptr;
    Scene* master = p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    if (scene && master && master->charts) {
        int n = (scene->charts ? int(scene->charts->count) : 0) + 1;
        int seen = 0;
        for (Ll2Node* k = master->charts->head; k; k = k->next) {
            auto* c = static_cast<SceneChart*>(k->data);
            if (!c || c->kind != 10 || ++seen != n) continue;
            auto* pg = static_cast<ChartGraph*>(c->body);
            float box[4];
            if (pg && pg->frameSlot.object && ob_Bounds(pg->frameSlot.object, box) == 0)
                g->bounds = ChartRect{box[0], box[1], box[2] - box[0], box[3] - box[1]};
        }
    }
    double r[4] = {g->bounds.x, g->bounds.y, g->bounds.w, g->bounds.h};
    if (zchGraphDrawing(g)) g->frameSlot.object = zchRectObject(g, &g->frameSlot, r, ZCH_PAINT_BACKGROUND, 0);
    return g;
}

static Datasheet* sheetOf(SceneChart* c) { return c ? static_cast<Datasheet*>(c->content) : nullptr; }

int zchGraphSetup(ChartGraph* g, SceneChart* chart)
{
    if (!g || !chart) return ZCH_ERR_MISSING;
    auto fail = [&](int st) {
        if (chart->body == g) chart->body = nullptr;
        if (chart->object && chart->object == g->group) chart->object = nullptr;
        graphFree(g);
        return st;
    };
    g->chart = chart;
    if (!g->titleLabel) {
        g->titleLabel = new (std::nothrow) ChartTextItem;
        if (!g->titleLabel || !(g->titleLabel->text = glx_StringTryFromNative("GRAPH CHART")))
            return fail(ZCH_ERR_NOMEM);
    }
    g->legendOn = 1;
    g->legendPosition = 2;
    g->style3d = 0;
    g->depth = 20;
    g->angle = 45;
    g->plotFrame = 4;
    g->plotMissing = 1;
    g->offscale = 0;
    g->skipNextPlace = 0;
    g->plotRect = zchPlotRect(g);
    int st = zchSeriesFromSheet(g, sheetOf(chart), zchSeriesCodeForKind(chart->kind));
    if (st != 0) return fail(st);
    titleTexts(g);
    st = chart->kind == ZCH_KIND_PIE ? zchPieChartSetup(g) : zchAxisChartSetup(g);
    if (st != 0) return fail(st);
    // A graph made for another drawing is placed by its caller.
    Presentation* p = pres_Current();
    Scene* s = p && !g->target ? pres_CurrentScene(p) : nullptr;
    if (s) zchGraphPlaceOnSlide(chart, s);
    return 0;
}

// The title texts are the font source of every text the layout makes and
// follow the chart's height.  A graph read from a file got them before its
// bounds were read (at the smallest size): they are made again whenever
// their size no longer follows the bounds.
static void ensureTitleTexts(ChartGraph* g)
{
    bool stale = !g->titleText || !g->subtitleText || !g->footnoteText;
    if (!stale) {
        const CharAttrs* ca = txt_CharAttrsAt(g->footnoteText, 0, nullptr);
        stale = !ca || ca->font.size != titleSize(g, g->footnoteRatio);
    }
    if (stale) titleTexts(g);
}

// The chart's objects leave the selection before the rebuild drops them
// (the selection's handles are drawn from its objects, which must never
// outlive them); true when any was selected.
static bool deselectChart(Vrect* holder, DrawObject* group)
{
    if (!holder || !group) return false;
    bool was = false;
    Ll2List* sel = ve_Selection(holder);
    for (Ll2Node* n = sel ? sel->head : nullptr; n;) {
        Ll2Node* next = n->next;
        auto* o = static_cast<DrawObject*>(n->data);
        for (DrawObject* a = o; a; a = a->parent) {
            if (a != group) continue;
            ve_DeselectObject(holder, o, 0);
            was = true;
            break;
        }
        n = next;
    }
    return was;
}

int zchGraphRebuild(ChartGraph* g, SceneChart* chart, int mode)
{
    if (!g || !chart) return ZCH_ERR_MISSING;
    ensureTitleTexts(g);
    Vrect* holder = g->group ? holderOf(g->group) : nullptr;
    // The object behind the chart object, beside which the new one goes.
    DrawObject* behind = holder && g->group->list_node->prev
                             ? static_cast<DrawObject*>(g->group->list_node->prev->data)
                             : nullptr;
    int st = 0;
    if (mode == 0) {
        st = zchSeriesFromSheet(g, sheetOf(chart), zchSeriesCodeForKind(chart->kind));
        if (st != 0) return st;
    }
    // The area the old picture covered is drawn again with the new one.
    if (holder) ve_RepaintObject(holder, g->group);
    // The graph keeps drawing where its objects stood.
    Vrect* keepTarget = g->target;
    if (holder && !g->target) g->target = holder;
    const bool selected = deselectChart(holder, g->group);
    zchGraphDropAll(g);
    int relayout = chart->kind == ZCH_KIND_PIE ? zchPieChartRelayout(g, mode) : zchAxisChartRelayout(g, mode);
    if (g->group && holder) {
        Ll2Node* at = behind && behind->list_node ? behind->list_node : nullptr;
        Ll2Node* n = holder->objects ? ll2_insert(holder->objects, at, g->group) : nullptr;
        if (n) {
            g->group->list_node = n;
            vr_ObserveObject(g->group, holder);
            chart->object = g->group;
        }
    } else if (g->group && !holder) {
        Presentation* p = pres_Current();
        Scene* s = p ? pres_CurrentScene(p) : nullptr;
        if (s && !g->target) zchGraphPlaceOnSlide(chart, s);
    }
    g->target = keepTarget;
    // A chart that was selected is selected again, as a whole.
    if (selected && holder && g->group && g->group->list_node) ve_SelectObject(holder, g->group, 1, 0);
    if (chart->body == g) zchGraphRepaint(chart);
    return relayout;
}

int zchGraphRelayout(ChartGraph* g)
{
    if (!g) return ZCH_ERR_MISSING;
    ensureTitleTexts(g);
    if (g->pies) return zchPieChartGenerate(g);
    if (g->axes) return zchAxisChartGenerate(g);
    return 0;
}

int zchGraphApplySheet(SceneChart* chart)
{
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    if (!g || !isGraphKind(chart->kind)) return 0;
    if (g->axes || g->pies) return zchGraphRebuild(g, chart, 0);
    // The background that stood alone gives way to the whole chart.
    DrawObject* lone = placedObject(g);
    Vrect* v = holderOf(lone);
    if (v) ve_RepaintObject(v, lone);
    int st = zchGraphSetup(g, chart);
    if (st == 0) zchGraphRepaint(chart);
    else if (v) vr_repaint_views(v);
    return st;
}

void zchGraphUpdateFromSheet(SceneChart* chart)
{
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    Datasheet* d = sheetOf(chart);
    if (!g || !d) return;
    for (int i = 0; g->series && i < g->seriesCount; i++) g->series[i].statsDirty = 1;
    g->chart = chart;
    titleTexts(g);
    int st = g->series ? zchSeriesReadSheet(g, d, 0, g->seriesCount) : ZCH_ERR_MISSING;
    if (st != 0) zchGraphDestroy(g, chart);
}

// ============================================================ a chart's kind

namespace {

// The journal's record of a kind change: the kind and graph the chart does
// not show at present (the other side of the change).
struct KindChange {
    SceneChart* chart;
    Scene* scene;
    int32_t kind;
    ChartGraph* graph;
};

// The graph's picture leaves its scene (and the selection), its area drawn again.
void takeOff(SceneChart* c, Scene* scene)
{
    auto* g = static_cast<ChartGraph*>(c->body);
    DrawObject* o = placedObject(g);
    Vrect* v = holderOf(o);
    if (v) {
        deselectChart(v, g->group);
        ve_RepaintObject(v, o);
    }
    zchGraphRemoveFromSlide(c, scene);
    if (v) vr_repaint_views(v);
}

// Undo and redo: the chart shows the other kind and graph.
int kindSwap(void* data)
{
    auto* k = static_cast<KindChange*>(data);
    SceneChart* c = k->chart;
    takeOff(c, k->scene);
    auto* shown = static_cast<ChartGraph*>(c->body);
    const int32_t kind = c->kind;
    c->kind = k->kind;
    c->body = k->graph;
    c->object = k->graph ? k->graph->group : nullptr;
    k->kind = kind;
    k->graph = shown;
    cd_GraphGone(shown);   // dialogs bound to the graph put away let go
    zchGraphPlaceOnSlide(c, k->scene);
    zchGraphRepaint(c);
    return 0;
}

int kindFree(void* data)
{
    auto* k = static_cast<KindChange*>(data);
    zchGraphFree(k->graph);
    delete k;
    return 0;
}

}  // namespace

int zchChartChangeKind(Presentation* p, Scene* scene, SceneChart* chart, int kind)
{
    auto* old = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    if (!p || !scene || !scene->drawing || !old || chart->kind < 1 || chart->kind > 8 || kind < 1 || kind > 8)
        return ZCH_ERR_MISSING;
    if (kind == chart->kind) return 0;
    auto* k = new (std::nothrow) KindChange{chart, scene, chart->kind, old};
    auto* g = k ? new (std::nothrow) ChartGraph : nullptr;
    if (!g) {
        delete k;
        return ZCH_ERR_NOMEM;
    }
    takeOff(chart, scene);
    // The new graph: the same place, laid out from the same datasheet.
    g->chart = chart;
    g->bounds = old->bounds;
    g->target = scene->drawing;
    chart->kind = kind;
    chart->body = g;
    chart->object = nullptr;
    const int st = zchGraphSetup(g, chart);   // frees the graph when it fails
    if (st != 0) {
        chart->kind = k->kind;
        chart->body = old;
        chart->object = old->group;
        zchGraphPlaceOnSlide(chart, scene);
        zchGraphRepaint(chart);
        delete k;
        return st;
    }
    g->target = nullptr;
    zchGraphPlaceOnSlide(chart, scene);
    zchGraphRepaint(chart);
    cd_GraphGone(old);
    if (!p->journal || undo_push_closed(p->journal, kindSwap, kindSwap, kindFree, k, nullptr) != 0) kindFree(k);
    return 0;
}

// ============================================================ undo of a chart's look and data

// One step of the journal that gives a chart its graph (and its sheet's
// cells) as they were: the graph the chart does not show at present, and
// the cells that go with it (null when the step leaves the cells alone).
struct ChartState {
    SceneChart* chart;
    Scene* scene;
    ChartGraph* graph;
    CellStore* cells;
};

namespace {

// The graph's records copied through their file coder in memory; the copy
// has no drawing objects and no values (it reads them from the sheet when
// it is shown).  Null when it cannot be made.
ChartGraph* copyGraph(ChartGraph* g)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* mem = ::open_memstream(&buf, &size);
    if (!mem) return nullptr;
    int st = QXDR_ERR_NOMEM;
    QxdrStream* s = qxdr_create(QXDR_ENCODE, mem);
    if (s) {
        s->version = QXDR_VERSION_CURRENT;   // texts of 16-bit characters
        st = zchQxdrGraphRef(s, &g);
        qxdr_destroy(s);
    }
    if (std::fclose(mem) != 0) st = QXDR_ERR_IO;
    ChartGraph* copy = nullptr;
    FILE* in = st == 0 && size > 0 ? ::fmemopen(buf, size, "rb") : nullptr;
    if (in) {
        if (QxdrStream* d = qxdr_create(QXDR_DECODE, in)) {
            // Index colours are read against the presentation's palette.
            d->version = QXDR_VERSION_CURRENT;
            Presentation* p = pres_Current();
            d->palette = p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr;
            if (zchQxdrGraphRef(d, &copy) != 0 && copy) {
                zchGraphFree(copy);
                copy = nullptr;
            }
            qxdr_destroy(d);
        }
        std::fclose(in);
    }
    std::free(buf);
    return copy;
}

// Undo and redo: the chart shows the other graph (and its sheet the other
// cells); the dialogs bound to the graph put away follow the one shown.
int stateSwap(void* data)
{
    auto* k = static_cast<ChartState*>(data);
    SceneChart* c = k->chart;
    takeOff(c, k->scene);
    auto* shown = static_cast<ChartGraph*>(c->body);
    c->body = k->graph;
    k->graph = shown;
    Datasheet* sheet = sheetOf(c);
    if (k->cells && sheet) {
        CellStore* cells = sheet->store;
        sheet->store = k->cells;
        k->cells = cells;
        ds_DialogSheetApplied(sheet);
        ds_DialogRefresh(sheet);
    }
    auto* g = static_cast<ChartGraph*>(c->body);
    c->object = g ? g->group : nullptr;
    if (g && !g->group) {
        // A copy shown for the first time: its saved layout with the
        // sheet's values, as a chart read from a file.
        Vrect* keep = g->target;
        g->target = k->scene->drawing;
        zchGraphUpdateFromSheet(c);
        if (c->body == g) {
            // The label texts and ticks are not kept in the records: laid
            // out again (mode 2) from the saved settings.
            zchGraphRebuild(g, c, 2);
            if (g->group && !g->group->list_node) zchGraphPlaceOnSlide(c, k->scene);
            g->target = keep;
        }
    } else if (g) {
        zchGraphPlaceOnSlide(c, k->scene);
    }
    cd_GraphSwapped(shown, static_cast<ChartGraph*>(c->body));
    zchGraphRepaint(c);
    return 0;
}

int stateFree(void* data)
{
    auto* k = static_cast<ChartState*>(data);
    zchGraphFree(k->graph);
    if (k->cells) ds_SheetFree(k->cells);
    delete k;
    return 0;
}

}  // namespace

ChartState* zchChartStateSave(SceneChart* chart, CellStore* cells)
{
    auto* g = chart ? static_cast<ChartGraph*>(chart->body) : nullptr;
    // Only a chart laid out has a look to go back to.
    ChartGraph* copy = g && isGraphKind(chart->kind) && (g->axes || g->pies) && g->group ? copyGraph(g) : nullptr;
    auto* k = copy ? new (std::nothrow) ChartState{chart, nullptr, copy, cells} : nullptr;
    if (!k) {
        zchGraphFree(copy);
        if (cells) ds_SheetFree(cells);
    }
    return k;
}

void zchChartStateFree(ChartState* state)
{
    if (state) stateFree(state);
}

int zchChartStateRecord(Presentation* p, Scene* scene, ChartState* state)
{
    if (!state) return -1;
    SceneChart* c = state->chart;
    auto* g = static_cast<ChartGraph*>(c->body);
    // A chart that lost its graph, or no longer stands on the scene, has
    // nothing to swap back.
    if (!p || !p->journal || !scene || !scene->drawing || !g || !g->group || !g->group->list_node) {
        stateFree(state);
        return -1;
    }
    state->scene = scene;
    UndoJournal* j = p->journal;
    if (undo_push_closed(j, stateSwap, stateSwap, stateFree, state, nullptr) == 0) return 0;
    // Not recorded (no memory; a busy journal has freed it already).
    if (!j->busy && (j->total == 0 || j->entries[j->total - 1].data != state)) stateFree(state);
    return -1;
}

// ============================================================ hooks

// A chart just read: its chart object, when it is a chart object showing
// this chart, becomes the graph's group (observed as a group the graph
// made).  It was read with the chart (standing alone, to be placed), or
// with the drawing, where it stays: in a group the user made, or in the
// scene's own list at its place.
static bool adoptSavedGroup(ChartGraph* g, SceneChart* c, Scene* scene)
{
    DrawObject* o = c->object;
    if (g->group || !o || o->kind != OB_KIND_CHART) return false;
    if (o->list_node && (o->parent || holderOf(o) != scene->drawing)) return false;
    auto* d = static_cast<ChartKindData*>(o->kind_data);
    if (!d || d->chart != c) return false;
    if (ob_AddObserver(o, g, zchGraphNotify) != 0) return false;
    g->group = o;
    // The background comes first in a chart object: the bounds follow it
    // when the user moves the chart, as for a chart laid out here.
    Ll2List* members = ob_Members(o);
    auto* first = members && members->head ? static_cast<DrawObject*>(members->head->data) : nullptr;
    if (!g->frameSlot.object && first && first->kind != OB_KIND_GROUP && first->kind != OB_KIND_CHART)
        g->frameSlot.object = first;
    return true;
}

// The drawing keeps no graph's chart object (it is written with its chart),
// so a graph placed again after a save or a read would go in front of
// everything.  What the file does keep is the order of the scene's charts,
// the order in which they were added: the graph's object goes behind the
// backmost object that shows a chart after it in that list (a table, a
// text), and stays in front when there is none.
static void keepChartOrder(SceneChart* chart, Scene* scene)
{
    auto* g = static_cast<ChartGraph*>(chart->body);
    Vrect* v = scene->drawing;
    DrawObject* placed = g->group ? g->group : g->frameSlot.object;
    if (!v || !v->objects || !placed || !placed->list_node || holderOf(placed) != v || !scene->charts) return;
    Ll2Node* self = nullptr;
    for (Ll2Node* n = scene->charts->head; n && !self; n = n->next)
        if (n->data == chart) self = n;
    if (!self || !self->next) return;
    auto showsLater = [self](const void* o) {
        for (Ll2Node* n = self->next; n; n = n->next)
            if (auto* later = static_cast<SceneChart*>(n->data); later && later->object == o) return true;
        return false;
    };
    Ll2Node* anchor = nullptr;
    for (Ll2Node* n = v->objects->head; n && !anchor; n = n->next)
        if (n->data != placed && showsLater(n->data)) anchor = n;
    if (!anchor || anchor->prev == placed->list_node) return;
    Ll2Node* pred = anchor->prev;
    if (ll2_remove(v->objects, placed->list_node, nullptr, nullptr) != 0) return;
    placed->list_node = nullptr;
    Ll2Node* n = ll2_insert(v->objects, pred, placed);
    if (!n) n = ll2_append(v->objects, placed);
    placed->list_node = n;
}

// Whether a datasheet has cells a graph can take series from.
static bool sheetHoldsData(const Datasheet* sheet)
{
    return sheet && sheet->store && !ds_SheetIsEmpty(sheet->store) && sheet->store->used.second.column > 0 &&
           sheet->store->used.second.row > 0;
}

void zchChartsRebuild(Scene* scene)
{
    if (!scene || !scene->charts) return;
    // The charts' views draw once, after every chart is rebuilt.
    ve_RepaintBatchBegin();
    for (Ll2Node* n = scene->charts->head; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        if (!c || !isGraphKind(c->kind) || !c->body) continue;
        auto* g = static_cast<ChartGraph*>(c->body);
        Vrect* keep = g->target;
        g->target = scene->drawing;
        const bool justRead = g->justRead != 0;
        g->justRead = 0;
        if (g->group && !g->group->list_node && !g->group->parent) {
            // Standing nowhere (taken off its scene): back on it.
            if (zchGraphPlaceOnSlide(c, scene) == 0) keepChartOrder(c, scene);
        } else if (g->group) {
            zchGraphRebuild(g, c, 0);
        } else if (g->axes || g->pies) {
            // Just read: the saved layout with the sheet's values.  The
            // chart object read with the chart is the graph's picture as it
            // was saved; only without one is the picture made again.
            bool adopted = adoptSavedGroup(g, c, scene);
            // One read with the drawing stands where it was saved.
            const bool standing = adopted && (g->group->list_node || g->group->parent);
            zchGraphUpdateFromSheet(c);
            if (c->body == g && (adopted || zchGraphRelayout(g) == 0) && zchGraphPlaceOnSlide(c, scene) == 0) {
                if (!standing) keepChartOrder(c, scene);
                // The side and top faces of 3-D pieces are made with the
                // picture and are not in the file: a 3-D picture read back
                // is drawn again from its saved layout, where it stands.
                if (adopted && g->style3d == 1 && c->body == g && g->group && (g->group->list_node || g->group->parent))
                    zchGraphRebuild(g, c, 1);
            }
        } else if ((sheetOf(c) && (justRead || !sheetHoldsData(sheetOf(c)))) ||
                   (!sheetOf(c) && g->frameSlot.object)) {
            // A chart without data yet shows its background alone (it
            // was made so, and read so): it stays so, where it stood.  So
            // does one read back as it was saved, its background alone: its
            // sheet's numbers were not applied to it; and a chart
            // placeholder a scene took from its master, a graph with no
            // sheet.
            float box[4];
            if (g->frameSlot.object && ob_Bounds(g->frameSlot.object, box) == 0)
                g->bounds = ChartRect{box[0], box[1], box[2] - box[0], box[3] - box[1]};
            if (zchGraphPlaceOnSlide(c, scene) == 0) keepChartOrder(c, scene);
        } else if (sheetOf(c)) {
            if (zchGraphSetup(g, c) == 0 && zchGraphPlaceOnSlide(c, scene) == 0) keepChartOrder(c, scene);
        }
        // A chart placed on the scene for the first time (a new chart
        // given its first numbers) is drawn too, not only the charts
        // rebuilt in place.
        if (c->body == g && c->object && scene->drawing) ve_RepaintObject(scene->drawing, c->object);
        if (c->body == g) g->target = keep;
    }
    if (scene->drawing) vr_repaint_views(scene->drawing);
    ve_RepaintBatchEnd();
}

// The pictures a scene's drawing leaves to the scene's charts when the
// presentation is written: each graph's picture that stands in the
// drawing's own list (a chart object, or a background standing alone) is
// written with its chart, and placed again when the chart is read.  A
// picture in a group the user made is the group's, written with it; so
// are a master's pictures, written with the master's drawing.  Nothing is
// taken off the drawing for the write.
static int writtenApart(Vrect* v, DrawObject* o)
{
    if (!o || !o->list_node || (o->kind != OB_KIND_CHART && !o->owner)) return 0;
    Presentation* p = pres_WritingPresentation();
    Scene* scene = p ? pres_SceneByNumber(p, pres_WritingSceneNumber()) : nullptr;
    if (!scene || scene->drawing != v || !scene->charts) return 0;
    for (Ll2Node* n = scene->charts->head; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        if (c && isGraphKind(c->kind) && c->body && placedObject(static_cast<ChartGraph*>(c->body)) == o) return 1;
    }
    return 0;
}

void zchRegisterHooks()
{
    PresChartHooks hooks = *pres_ChartHooks();
    hooks.graph_new = zchGraphNew;
    hooks.graph_free = zchGraphFree;
    hooks.charts_rebuild = zchChartsRebuild;
    // The graph's file records (cg_records.h).  The chart object, read
    // inside the chart record, shows the chart that is still being read;
    // the presentation reader notes a chart before its fields, so that
    // back-reference finds it.
    hooks.graph_qxdr_ref = zchQxdrGraphRef;
    pres_SetChartHooks(&hooks);
    vr_SetWrittenApart(writtenApart);
    // The master view's chart placeholders stand on the master's drawing.
    PresDrawingHooks drawing = *pres_DrawingHooks();
    drawing.master_chart_place = zchMasterChartPlace;
    pres_SetDrawingHooks(&drawing);
}
