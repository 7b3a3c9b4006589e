// test_chart_files.cpp - data charts and tables in presentation files,
// through the presentation model as the program saves and opens them:
// every kind saved, reopened and saved again gives the same bytes and the
// same picture geometry, and a mutation sweep over a saved file with a
// chart either reads or fails cleanly.
#include "table_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/dialogs/cd_frame.h"
#include "chart/graph/cg_graph.h"
#include "chart/datasheet/ds_window.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "text/txt_color.h"

using namespace tbltest;

namespace {

// The geometry of a chart's picture: the frame of every object of its
// chart object, depth first in member order, with the object's kind.
void Collect(DrawObject* o, std::vector<std::vector<float>>& out) {
    if (!o) return;
    std::vector<float> f = Frame(o);
    f.insert(f.begin(), float(o->kind));
    out.push_back(f);
    Ll2List* members = ob_Members(o);
    for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
        Collect(static_cast<DrawObject*>(n->data), out);
}

std::vector<std::vector<float>> Geometry(SceneChart* c) {
    std::vector<std::vector<float>> out;
    if (c->kind != CHART_TABLE) {
        auto* g = static_cast<ChartGraph*>(c->body);
        if (!g) return out;
        out.push_back({float(g->bounds.x), float(g->bounds.y), float(g->bounds.w), float(g->bounds.h)});
        out.push_back({float(g->plotRect.x), float(g->plotRect.y), float(g->plotRect.w), float(g->plotRect.h)});
        out.push_back({float(g->seriesCount), float(g->pointCount)});
    }
    Collect(c->object, out);
    return out;
}

void ExpectSameGeometry(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                        const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); i++) {
        ASSERT_EQ(a[i].size(), b[i].size()) << what << " entry " << i;
        for (size_t k = 0; k < a[i].size(); k++) EXPECT_NEAR(a[i][k], b[i][k], 1e-3) << what << " entry " << i << "." << k;
    }
}

SceneChart* LastChart(Presentation* q) {
    Scene* sc = q ? pres_FirstScene(q) : nullptr;
    return sc ? pres_SceneLastChart(sc) : nullptr;
}

class ChartFiles : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        keep = *pres_ChartHooks();
        zchRegisterHooks();   // the graph's records and the rebuild after reading
        tbl_Init();
    }
    void TearDown() override {
        TableTest::TearDown();
        pres_SetChartHooks(&keep);
    }
    // A data chart of a kind with the datasheet's sample data, laid out
    // and placed on the scene as the program's insertion leaves it.
    SceneChart* DataChart(int kind) { return DataChartOn(s, kind); }
    SceneChart* DataChartOn(Scene* where, int kind) {
        SceneChart* c = pres_ChartNew(kind, 1);
        EXPECT_NE(c, nullptr);
        if (!c) return nullptr;
        EXPECT_EQ(AddChartToSlide(p, c, where, pres_SceneLastChart(where), 0), 1);
        Datasheet* d = ds_DatasheetNew(ds_KindOfChart(kind), nullptr);
        EXPECT_NE(d, nullptr);
        ds_FillSampleData(d, ds_KindOfChart(kind));
        c->content = d;
        auto* g = static_cast<ChartGraph*>(c->body);
        EXPECT_NE(g, nullptr);
        if (!g) return c;
        g->target = where->drawing;
        EXPECT_EQ(zchGraphApplySheet(c), 0) << "kind " << kind;
        EXPECT_EQ(zchGraphPlaceOnSlide(c, where), 0);
        EXPECT_NE(g->group, nullptr);
        return c;
    }
    PresChartHooks keep{};
};

const struct {
    int kind;
    const char* name;
} kKinds[] = {
    {ZCH_KIND_COLUMN, "column"}, {ZCH_KIND_BAR, "bar"},       {ZCH_KIND_SCATTER, "scatter"},
    {ZCH_KIND_LINE, "line"},     {ZCH_KIND_AREA, "area"},     {ZCH_KIND_PIE, "pie"},
    {ZCH_KIND_SPIDER, "spider"}, {ZCH_KIND_HILO, "hi-lo"},    {CHART_TABLE, "table"},
};

// Every kind: saved, reopened and saved again gives the same bytes, the
// reopened chart draws the same picture geometry as the original, and the
// reopened file reopens once more.
TEST_F(ChartFiles, EveryKindSurvivesSaveAndReopen) {
    for (auto k : kKinds) {
        SCOPED_TRACE(k.name);
        SceneChart* c = k.kind == CHART_TABLE ? Table(3, 2) : DataChart(k.kind);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->object, nullptr);
        std::vector<unsigned char> a = Bytes(p);
        ASSERT_FALSE(a.empty()) << pres_LastError();
        // The save leaves the chart object on its scene.
        EXPECT_NE(c->object->list_node, nullptr);
        std::vector<std::vector<float>> before = Geometry(c);
        Presentation* q = Read(a);
        ASSERT_NE(q, nullptr) << pres_LastError();
        extra.push_back(q);
        SceneChart* d = LastChart(q);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, k.kind);
        ASSERT_NE(d->body, nullptr);
        ASSERT_NE(d->object, nullptr);
        if (k.kind != CHART_TABLE) {
            auto* g = static_cast<ChartGraph*>(d->body);
            EXPECT_EQ(g->chart, d);
            EXPECT_EQ(g->group, d->object);
            EXPECT_NE(d->object->list_node, nullptr);   // on its scene again
            // The background, which a move of the chart makes the bounds follow.
            ASSERT_NE(g->frameSlot.object, nullptr);
            EXPECT_EQ(g->frameSlot.object->parent, d->object);
            ASSERT_NE(d->content, nullptr);
        }
        ExpectSameGeometry(before, Geometry(d), k.name);
        // A presentation made in memory writes its defaults out on the
        // first save; from the reopened one on, the file is a fixed point.
        std::vector<unsigned char> b = Bytes(q);
        Presentation* r = Read(b);
        ASSERT_NE(r, nullptr) << pres_LastError();
        extra.push_back(r);
        ExpectSameGeometry(before, Geometry(LastChart(r)), k.name);
        std::vector<unsigned char> b2 = Bytes(r);
        EXPECT_TRUE(b == b2) << edtest::FirstDiff(b, b2);
        // Off the scene before the next kind.
        pres_DeleteChart(p, c, s);
        if (k.kind == CHART_TABLE) tbl_RemoveFromScene(c, s);
        else zchGraphRemoveFromSlide(c, s);
    }
}

// The pieces of a chart's picture that carry side or top faces.
int FacedPieces(DrawObject* o) {
    if (!o) return 0;
    int n = o->attrs && o->attrs->render_attrs && o->attrs->render_attrs->faces_on &&
            o->attrs->render_attrs->faces ? 1 : 0;
    Ll2List* members = ob_Members(o);
    for (Ll2Node* m = members ? members->head : nullptr; m; m = m->next) n += FacedPieces(static_cast<DrawObject*>(m->data));
    return n;
}

// A 3-D chart comes back 3-D: its bars, areas and slices keep their top
// and side faces after a save and a reopen, and after a second one, with
// the same geometry as before.
TEST_F(ChartFiles, ThreeDChartsKeepTheirFacesThroughSaveAndReopen) {
    for (int kind : {ZCH_KIND_COLUMN, ZCH_KIND_BAR, ZCH_KIND_AREA, ZCH_KIND_PIE}) {
        SCOPED_TRACE(kind);
        SceneChart* c = DataChart(kind);
        ASSERT_NE(c, nullptr);
        auto* g = static_cast<ChartGraph*>(c->body);
        ASSERT_NE(g, nullptr);
        // The style as the options dialog's Apply sets it: 3-D, laid out again.
        g->style3d = 1;
        ASSERT_EQ(zchGraphRebuild(g, c, 2), 0);
        const int faced = FacedPieces(c->object);
        ASSERT_GT(faced, 0) << "the 3-D picture has faced pieces";
        std::vector<std::vector<float>> before = Geometry(c);
        Presentation* q = Read(Bytes(p));
        ASSERT_NE(q, nullptr) << pres_LastError();
        extra.push_back(q);
        SceneChart* d = LastChart(q);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->object, nullptr);
        EXPECT_NE(d->object->list_node, nullptr);
        EXPECT_EQ(FacedPieces(d->object), faced);
        ExpectSameGeometry(before, Geometry(d), "reopened");
        Presentation* r = Read(Bytes(q));
        ASSERT_NE(r, nullptr) << pres_LastError();
        extra.push_back(r);
        EXPECT_EQ(FacedPieces(LastChart(r)->object), faced);
        pres_DeleteChart(p, c, s);
        zchGraphRemoveFromSlide(c, s);
    }
}

// A double click on a data chart on the drawing area makes it the current
// chart and opens its datasheet, as the effects bar's command does; the
// same on the chart of a reopened file.  A chart locked against changes
// opens nothing.
TEST_F(ChartFiles, DoubleClickOnADataChartOpensItsDatasheet) {
    SceneChart* c = DataChart(ZCH_KIND_COLUMN);
    ASSERT_NE(c, nullptr);
    // A slow machine still makes the two presses one double click.
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(5000);
    float nudge = 0;   // each double click a little apart from the last, so that it counts afresh
    auto double_click_chart = [&](SceneChart* chart) {
        auto* g = static_cast<ChartGraph*>(chart->body);
        ASSERT_NE(g->frameSlot.object, nullptr);
        DrawObject* o = g->frameSlot.object;
        std::vector<float> f = Frame(o);
        const float* m = o->matrix;
        // Inside the chart, away from the selection's handles.
        float x = f[0] + (f[2] - f[0]) * 0.45f + nudge, y = f[1] + (f[3] - f[1]) * 0.4f;
        nudge += 12;
        float px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
        GlxInputEvent d1 = Ev(GLX_INPUT_BUTTON_DOWN, px, py), u1 = Ev(GLX_INPUT_BUTTON_UP, px, py);
        GlxInputEvent d2 = d1, u2 = u1;
        d1.click_count = u1.click_count = 1;
        d2.click_count = u2.click_count = 2;
        Play({d1, u1, d2, u2});
    };
    ds_DialogDestroy();
    double_click_chart(c);
    GlxConfirm* w = ds_DialogConfirm();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&w->dialog.window));
    ASSERT_NE(ds_DialogWindow(), nullptr);
    EXPECT_EQ(ds_DialogWindow()->sheet, c->content);
    EXPECT_EQ(pres_CurrentChart(p), c);
    ve_ExitLayers(v);
    sel_list_update(v, 0);
    glx_DialogClose(&w->dialog);

    // The reopened file's chart, on the drawing area in its own drawing.
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    pres_OpenListAdd(q);
    pres_SetCurrent(q);
    SceneChart* c2 = LastChart(q);
    ASSERT_NE(c2, nullptr);
    Vrect* v2 = pres_FirstScene(q)->drawing;
    ASSERT_NE(v2, nullptr);
    Vrect* mine = v;
    ve_DetachDrawingView(mine, 0);
    view->device->handler_data = v2;
    ASSERT_EQ(ve_AttachDrawingView(v2, view, 0), 0);
    v = v2;
    double_click_chart(c2);
    EXPECT_TRUE(glx_WindowIsOpen(&w->dialog.window));
    EXPECT_EQ(ds_DialogWindow()->sheet, c2->content);
    EXPECT_EQ(pres_CurrentChart(q), c2);
    ve_ExitLayers(v2);
    sel_list_update(v2, 0);
    ve_DetachDrawingView(v2, 0);
    v = mine;
    view->device->handler_data = mine;
    ASSERT_EQ(ve_AttachDrawingView(mine, view, 0), 0);
    pres_SetCurrent(p);
    glx_DialogClose(&w->dialog);
    ds_DialogDestroy();
    glx_EventSetDoubleClickInterval(interval);
}

// A drawing's objects as they stand, back to front, a group's members in
// brackets after it: the kinds ("G" a group, "C" a chart object, "R" any
// other object) and the objects themselves.  A chart object's own pieces
// are its picture, not listed.
void Stand(Ll2List* list, std::string& kinds, std::vector<DrawObject*>& objects) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        objects.push_back(o);
        if (n != list->head) kinds += ",";
        if (o->kind == OB_KIND_GROUP) {
            kinds += "G[";
            Stand(ob_Members(o), kinds, objects);
            kinds += "]";
        } else {
            kinds += o->kind == OB_KIND_CHART ? "C" : "R";
        }
    }
}

std::string Kinds(Vrect* v) {
    std::string kinds;
    std::vector<DrawObject*> objects;
    Stand(v ? v->objects : nullptr, kinds, objects);
    return kinds;
}

std::vector<DrawObject*> Objects(Vrect* v) {
    std::string kinds;
    std::vector<DrawObject*> objects;
    Stand(v ? v->objects : nullptr, kinds, objects);
    return objects;
}

// A rectangle drawn on a drawing, in front of everything.
DrawObject* Rectangle(Vrect* v, float x) {
    float r[4] = {x, 300, x + 60, 340};
    DrawObject* o = ob_path_New(path_NewRect(r), v->attrs, v->obm);
    EXPECT_NE(o, nullptr);
    if (o) {
        EXPECT_EQ(ve_InsertObjectBefore(v, nullptr, o), 0);
    }
    return o;
}

// Groups two objects of a drawing, as Drawing > Group does.
DrawObject* Group(Vrect* v, DrawObject* a, DrawObject* b) {
    Ll2List* members = ll2_create();
    ll2_append(members, a);
    ll2_append(members, b);
    DrawObject* g = ve_MakeGroup(v, members);
    ll2_destroy(members, nullptr, nullptr);
    EXPECT_NE(g, nullptr);
    return g;
}

// A scene and its master, each with a data chart grouped with a rectangle
// and a data chart standing alone behind a rectangle drawn after it:
// writing the presentation leaves every object where it stood, so a second
// write gives the same bytes, and what is read back stands as it stood
// (a scene's chart standing alone in front), each chart object once.  A save took the charts off their drawings and
// put them back, a grouped one a second time beside its group: the next
// save wrote it twice, and the file did not read.
TEST_F(ChartFiles, GroupedChartsOnASceneAndItsMasterWriteWithoutMoving) {
    Scene* master = p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master->drawing, nullptr);
    for (Scene* where : {s, master}) {
        SceneChart* grouped = DataChartOn(where, ZCH_KIND_COLUMN);
        ASSERT_NE(grouped, nullptr);
        ASSERT_NE(grouped->object, nullptr);
        DrawObject* beside = Rectangle(where->drawing, 40);
        Group(where->drawing, grouped->object, beside);
        SceneChart* alone = DataChartOn(where, ZCH_KIND_PIE);
        ASSERT_NE(alone, nullptr);
        Rectangle(where->drawing, 500);
    }
    ASSERT_EQ(Kinds(s->drawing), "G[C,R],C,R");
    ASSERT_EQ(Kinds(master->drawing).substr(Kinds(master->drawing).size() - 10), "G[C,R],C,R");
    const std::string scene_kinds = Kinds(s->drawing), master_kinds = Kinds(master->drawing);
    const std::vector<DrawObject*> scene_objects = Objects(s->drawing), master_objects = Objects(master->drawing);

    std::vector<unsigned char> a = Bytes(p);
    ASSERT_FALSE(a.empty()) << pres_LastError();
    EXPECT_EQ(Kinds(s->drawing), scene_kinds);
    EXPECT_EQ(Kinds(master->drawing), master_kinds);
    EXPECT_TRUE(Objects(s->drawing) == scene_objects);
    EXPECT_TRUE(Objects(master->drawing) == master_objects);
    std::vector<unsigned char> b = Bytes(p);
    EXPECT_TRUE(a == b) << edtest::FirstDiff(a, b);
    EXPECT_TRUE(Objects(s->drawing) == scene_objects);
    EXPECT_TRUE(Objects(master->drawing) == master_objects);

    Presentation* q = Read(b);
    ASSERT_NE(q, nullptr) << pres_LastError();
    extra.push_back(q);
    Scene* qs = pres_FirstScene(q);
    Scene* qm = q->style && q->style->sheet ? q->style->sheet->scene_master : nullptr;
    ASSERT_NE(qs, nullptr);
    ASSERT_NE(qm, nullptr);
    // The grouped chart stands in its group; the scene's file keeps no
    // place for a chart standing alone, which comes back in front.  A
    // master's drawing keeps its charts' places.
    EXPECT_EQ(Kinds(qs->drawing), "G[C,R],R,C");
    EXPECT_EQ(Kinds(qm->drawing), master_kinds);
    // Every chart shows its own object, and the drawing holds it once.
    for (Scene* sc : {qs, qm}) {
        std::vector<DrawObject*> all = Objects(sc->drawing);
        for (Ll2Node* n = sc->charts->head; n; n = n->next) {
            auto* c = static_cast<SceneChart*>(n->data);
            if (c->kind != ZCH_KIND_COLUMN && c->kind != ZCH_KIND_PIE) continue;
            ASSERT_NE(c->object, nullptr);
            EXPECT_EQ(std::count(all.begin(), all.end(), c->object), 1);
            EXPECT_EQ(static_cast<ChartGraph*>(c->body)->group, c->object);
        }
    }
    std::vector<unsigned char> c = Bytes(q);
    Presentation* r = Read(c);
    ASSERT_NE(r, nullptr) << pres_LastError();
    extra.push_back(r);
    EXPECT_EQ(Kinds(pres_FirstScene(r)->drawing), "G[C,R],R,C");
    EXPECT_TRUE(Bytes(r) == c);
}

// A saved file with a column chart and a pie: cut short at many places and
// with single bytes flipped over the chart records.  Each reopen either
// reads a presentation that saves and reopens again, or fails with nothing
// left behind (the sanitizers watch).
TEST_F(ChartFiles, MutationSweepOfAFileWithCharts) {
    ASSERT_NE(DataChart(ZCH_KIND_COLUMN), nullptr);
    ASSERT_NE(DataChart(ZCH_KIND_PIE), nullptr);
    std::vector<unsigned char> a = Bytes(p);
    ASSERT_GT(a.size(), 64u);
    int read = 0, refused = 0;
    auto attempt = [&](const std::vector<unsigned char>& m, size_t where) {
        Presentation* q = Read(m);
        if (!q) {
            refused++;
            return;
        }
        read++;
        std::vector<unsigned char> again = Bytes(q);
        Presentation* r = Read(again);
        EXPECT_NE(r, nullptr) << "at " << where << ": " << pres_LastError();
        if (r) Drop(r);
        Drop(q);
    };
    // Cut short: every length up to the start of the charts is a plain
    // read failure; the step keeps the sweep quick.
    const size_t cuts = 160;
    for (size_t i = 0; i < cuts; i++) {
        size_t len = a.size() * i / cuts;
        attempt(std::vector<unsigned char>(a.begin(), a.begin() + long(len)), len);
    }
    // Flipped bytes: the whole file at a stride, both ways.
    const size_t step = std::max<size_t>(1, a.size() / 600);
    for (size_t i = 0; i < a.size(); i += step)
        for (unsigned char x : {0x01, 0x80}) {
            std::vector<unsigned char> m = a;
            m[i] ^= x;
            attempt(m, i);
        }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

}  // namespace

namespace {

// The heights of every text of a chart's picture, depth first.
void TextHeights(DrawObject* o, std::vector<float>& out) {
    if (!o) return;
    if (o->kind == OB_KIND_TEXT) {
        std::vector<float> f = Frame(o);
        out.push_back((f[3] - f[1]) * o->matrix[3]);
    }
    Ll2List* members = ob_Members(o);
    for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
        TextHeights(static_cast<DrawObject*>(n->data), out);
}

int legend_rebuild(SceneChart* chart, ChartGraph* g, int mode) { return zchGraphRebuild(g, chart, mode); }
int legend_entries(ChartGraph* g, int horizontal, int frame) { return zchLegendEntries(g, horizontal, uint32_t(frame)); }
const CdEngine kLegendEngine = {
    .rebuild = legend_rebuild, .legend_entries = legend_entries, .pie_link_set = nullptr, .axis_free = nullptr, .notice = nullptr,
    .apply_begin = nullptr, .apply_end = nullptr, .notice_with = nullptr, .current = nullptr};

// A chart saved and reopened, then the Legend dialog with another place and
// OK: every text of the picture keeps its size (they once fell to the
// smallest one), as on a chart never saved; and undoing nothing is needed.
TEST_F(ChartFiles, LegendDialogOnAReopenedChartKeepsEveryText) {
    SceneChart* c = DataChart(ZCH_KIND_COLUMN);
    ASSERT_NE(c, nullptr);
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    SceneChart* c2 = LastChart(q);
    ASSERT_NE(c2, nullptr);
    const char* places[] = {"CHT_LG_HORZ_IN", "CHT_LG_HORZ_OUT", "CHT_LG_VERT_IN", "CHT_LG_VERT_OUT"};
    for (SceneChart* chart : {c2, c}) {
        auto* g = static_cast<ChartGraph*>(chart->body);
        std::vector<float> before, after;
        TextHeights(chart->object, before);
        ASSERT_FALSE(before.empty());
        if (chart == c) {
            // Selected first, with a click on the drawing area, as the user does.
            std::vector<float> f = Frame(g->frameSlot.object);
            const float* m = g->frameSlot.object->matrix;
            float x = (f[0] + f[2]) / 2, y = f[1] + (f[3] - f[1]) * 0.4f;
            Click(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
            ASSERT_TRUE(ve_IsSelected(v, chart->object));
        }
        ASSERT_EQ(cd_Open(CD_LEGEND, chart, g, &kLegendEngine), 1);
        ChartDialog* d = cd_Find(CD_LEGEND);
        ASSERT_NE(d, nullptr);
        const char* now = cd_GroupSelected(d, "CHT_LG_LOCATION");
        const char* other = places[0];
        for (const char* pl : places)
            if (!now || std::strcmp(pl, now) != 0) { other = pl; break; }
        uint32_t position = g->legendPosition;
        cd_GroupSelect(d, "CHT_LG_LOCATION", other);
        EXPECT_EQ(cd_Press(d, GLX_CONFIRM_OK), 1);
        EXPECT_NE(g->legendPosition, position);
        TextHeights(chart->object, after);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); i++) EXPECT_NEAR(after[i], before[i], 0.5) << "text " << i;
        if (chart == c) {
            // The rebuild dropped the old objects: the selection holds the
            // chart as it now stands, and the drawing paints with it.
            EXPECT_TRUE(ve_IsSelected(v, chart->object));
            Ll2List* sel = ve_Selection(v);
            for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next) {
                float b[4];
                EXPECT_EQ(static_cast<DrawObject*>(n->data), chart->object);
                ob_VisibleBounds(static_cast<DrawObject*>(n->data), b);
            }
            vr_repaint_views(v);
            glx_EventProcessPending();
            sel_list_update(v, 0);
        }
    }
}

// The objects of a chart's items that are texts: its data labels, its
// markers and its value axis's title.
std::vector<std::pair<ChartSlot*, DrawObject*>> LabelsMarkersTitle(ChartGraph* g) {
    std::vector<std::pair<ChartSlot*, DrawObject*>> out;
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries& sr = g->series[i];
        for (int k = 0; k < sr.labelCount; k++)
            if (sr.labels[k].slot.object) out.push_back({&sr.labels[k].slot, sr.labels[k].slot.object});
        for (int k = 0; k < sr.itemCount; k++)
            if (DrawObject* o = sr.itemSlots[k].object; o && o->kind == OB_KIND_TEXT) out.push_back({&sr.itemSlots[k], o});
    }
    if (g->axes && g->axes->y1Axis && g->axes->y1Axis->title.slot.object)
        out.push_back({&g->axes->y1Axis->title.slot, g->axes->y1Axis->title.slot.object});
    return out;
}

// The user's paint on a line chart's data labels, a scatter chart's markers
// and their value axis's title stays through the next layout, and through
// a save and a reopen.
TEST_F(ChartFiles, PaintOnLabelsMarkersAndTitlesStaysThroughALayout) {
    for (int kind : {ZCH_KIND_LINE, ZCH_KIND_SCATTER}) {
        SCOPED_TRACE(kind);
        SceneChart* c = DataChart(kind);
        ASSERT_NE(c, nullptr);
        auto* g = static_cast<ChartGraph*>(c->body);
        for (int i = 1; i < g->seriesCount; i++) {
            g->series[i].labelsOn = 1;
            g->series[i].markers = 1;
        }
        ASSERT_EQ(zchGraphRebuild(g, c, 2), 0);
        auto items = LabelsMarkersTitle(g);
        size_t labels = 0, markers = 0;
        for (auto& [slot, o] : items) {
            bool is_label = false;
            for (int i = 1; i < g->seriesCount; i++)
                for (int k = 0; k < g->series[i].labelCount; k++)
                    is_label = is_label || slot == &g->series[i].labels[k].slot;
            bool is_title = g->axes && g->axes->y1Axis && slot == &g->axes->y1Axis->title.slot;
            if (is_label) labels++;
            else if (!is_title) markers++;
        }
        if (kind == ZCH_KIND_LINE) ASSERT_GT(labels, 0u);
        else ASSERT_GT(markers, 0u);
        ColorValue red{};
        clr_SetRGB(&red, 220, 20, 20);
        for (auto& [slot, o] : items) ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &red, 0);
        auto painted = [&](ChartGraph* graph) {
            auto now = LabelsMarkersTitle(graph);
            EXPECT_EQ(now.size(), items.size());
            for (auto& [slot, o] : now) {
                ASSERT_NE(o->attrs, nullptr);
                const RenderAttrs* r = o->attrs->render_attrs;
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->fill_paint.kind, PAINT_SOLID);
                EXPECT_TRUE(pres_ColorEqual(&r->fill_paint.u.color, &red));
            }
        };
        ASSERT_EQ(zchGraphRebuild(g, c, 2), 0);
        painted(g);
        Presentation* q = Read(Bytes(p));
        ASSERT_NE(q, nullptr);
        extra.push_back(q);
        SceneChart* c2 = LastChart(q);
        ASSERT_NE(c2, nullptr);
        auto* g2 = static_cast<ChartGraph*>(c2->body);
        ASSERT_EQ(zchGraphRebuild(g2, c2, 2), 0);
        painted(g2);
        pres_DeleteChart(p, c, s);
        zchGraphRemoveFromSlide(c, s);
    }
}

}  // namespace
