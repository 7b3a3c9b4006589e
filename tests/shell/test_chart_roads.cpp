// test_chart_roads.cpp - charts and tables as a user meets them in the
// program's windows: where a new chart stands on its scene, the sorter's
// thumbnail of a chart scene, changing the kind of a chart from the
// gallery (kept data, undo, redo, save and reopen), a chart added without
// data kept by save and reopen, and Chart > Edit Data on a table made from
// the tool strip, and text blocks and tables deleted in the editor then closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/kv_wait.h"
#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_importdlg.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/datasheet/ds_window.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/table/tbl_table.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_notebook.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "kit/glx.h"
#include "kit/glx_font.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_print.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "show/prn_pagesetup.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/sorter.h"
#include "views/tool_find.h"

namespace {

// The presentation written to a scratch file and read back, as a save and
// an open of it give it; null (with the reason in pres_LastError) when
// either fails.
Presentation* SavedAndReopened(Presentation* p) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    uint32_t bytes = 0;
    Presentation* back = pres_WriteFile(f, p, &bytes) >= 0 && std::fseek(f, 0, SEEK_SET) == 0
                             ? pres_ReadFile(f, &bytes) : nullptr;
    std::fclose(f);
    return back;
}

class ChartRoads : public ::testing::Test {
protected:
    std::string home_;
    Presentation* p = nullptr;
    GlxDialog* w = nullptr;
    Scene* s = nullptr;
    void SetUp() override {
        char t[] = "/tmp/kvchartroadsXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        pres_OpenListInit();
        main_window_build();
        ds_RegisterHooks();
        zchRegisterHooks();   // the graphs' hooks (a save takes them off), as the program sets them
        p = new_document_window();
        ASSERT_NE(p, nullptr);
        app_SetCurrentViewKind(VIEW_KIND_EDITOR);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        glx_EventProcessPending();
        w = Window(VIEW_KIND_EDITOR);
        ASSERT_NE(w, nullptr);
        s = pres_CurrentScene(p);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    }
    void TearDown() override {
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
    GlxDialog* Window(int kind) {
        DocWindow* d = app_ViewWindow(p, kind);
        return d ? app_DocDialog(d) : nullptr;
    }
    bool Issue(GlxDialog* on, const char* tag) {
        return glx_IssueCommand(&on->window.object, glx_InternTag(tag), nullptr) != 0;
    }
    bool Menu(const char* tag) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        return bar && glx_MenuClickEntry(bar, glx_InternTag(tag));
    }
    // Chart > Add Chart..., the kind's cell (and the action's), sample data, OK.
    ChartDialog* Gallery() {
        if (!Menu("C_MB_CHR_ADDC")) return nullptr;
        glx_EventProcessPending();
        return cd_Find(CD_GALLERY);
    }
    void ChooseAndOk(ChartDialog* gallery, const char* kind, const char* action) {
        GlxDialog* gd = &gallery->confirm->dialog;
        if (action) glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_ADD_CHANGE_CHART"), glx_InternTag(action));
        ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag(kind)));
        glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 1);
        cd_Press(gallery, GLX_CONFIRM_OK);
        glx_EventProcessPending();
    }
    SceneChart* AddChart(const char* kind) {
        ChartDialog* gallery = Gallery();
        if (!gallery) return nullptr;
        ChooseAndOk(gallery, kind, nullptr);
        return pres_SceneLastChart(s);
    }
    // A chart added as above, its datasheet window (opened for it) closed by OK.
    SceneChart* AddChartAndCloseItsData(const char* kind) {
        SceneChart* c = AddChart(kind);
        if (GlxConfirm* ds = ds_DialogConfirm(); ds && glx_WindowIsOpen(&ds->dialog.window)) {
            glx_ConfirmPress(ds, GLX_CONFIRM_OK);
            glx_EventProcessPending();
        }
        return c;
    }
    // A field of a dialog emptied, then typed into.
    static void TypeInto(GlxDialog* d, const char* tag, const char* text) {
        GlxDialogItem* f = glx_DialogFindItemNamed(d, tag);
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, text);
    }
    static bool Bounds(DrawObject* o, float box[4]) { return o && ob_Bounds(o, box) == 0; }
};

// Pixels of two pictures that differ.
int changed_pixels(const GlxImage* a, const GlxImage* b) {
    if (!a || !b || a->width != b->width || a->height != b->height) return -1;
    int n = 0;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++)
            if ((glx_ImagePixelRGB(a, x, y) & 0xffffff) != (glx_ImagePixelRGB(b, x, y) & 0xffffff)) n++;
    return n;
}

// A new chart, with no chart placeholder on the scene master, is 600 x 450
// centred on the page: its graph's bounds and its background rectangle.
TEST_F(ChartRoads, NewChartStandsCentredOnThePage) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 1);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(g->bounds.x, (p->page.width - 600) / 2.0);
    EXPECT_DOUBLE_EQ(g->bounds.y, (p->page.height - 450) / 2.0);
    EXPECT_DOUBLE_EQ(g->bounds.w, 600);
    EXPECT_DOUBLE_EQ(g->bounds.h, 450);
    float fb[4];
    ASSERT_TRUE(Bounds(g->frameSlot.object, fb));
    EXPECT_NEAR(fb[0], (p->page.width - 600) / 2.0, 1.5);
    EXPECT_NEAR(fb[1], (p->page.height - 450) / 2.0, 1.5);
    EXPECT_NEAR(fb[2] - fb[0], 600, 3);
    EXPECT_NEAR(fb[3] - fb[1], 450, 3);
}

// Chart > Plot Frame: only a full frame fills the plot area (palette
// colour 33); the x axis alone leaves it unfilled by the chart and without
// an outline, and the full frame fills it again.
TEST_F(ChartRoads, OnlyAFullPlotFrameFillsThePlotArea) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->plotFrame, 4);
    ColorValue c33;
    zchPaletteColour(33, &c33);
    auto fill_is_33 = [&] {
        DrawObject* o = g->plotSlot.object;
        if (!o || !o->attrs || !o->attrs->render_attrs) return false;
        const RenderAttrs* r = o->attrs->render_attrs;
        return r->fill_paint.kind == PAINT_SOLID && clr_Equal(&r->fill_paint.u.color, &c33);
    };
    auto line_kind = [&] { return g->plotSlot.object->attrs->render_attrs->line_paint.kind; };
    ASSERT_NE(g->plotSlot.object, nullptr);
    EXPECT_TRUE(fill_is_33());
    EXPECT_NE(line_kind(), PAINT_HOLLOW);
    auto frame = [&](const char* choice) {
        ASSERT_TRUE(Menu("XY_PLOTFRAME"));
        glx_EventProcessPending();
        ChartDialog* d = cd_Find(CD_PLOT_FRAME);
        ASSERT_NE(d, nullptr);
        GlxDialogItem* group = cd_Item(d, "CHT_PL_PL");
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(glx_PaletteSelectItem(group, glx_InternTag(choice)));
        if (group->notify) group->notify(group, nullptr);
        cd_Press(d, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        g = static_cast<ChartGraph*>(c->body);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->plotSlot.object, nullptr);
    };
    frame("CHT_PL_X");
    ASSERT_EQ(g->plotFrame, 2);
    EXPECT_FALSE(fill_is_33()) << "the x axis alone fills nothing";
    EXPECT_EQ(line_kind(), PAINT_HOLLOW);
    frame("CHT_PL_FULL");
    ASSERT_EQ(g->plotFrame, 4);
    EXPECT_TRUE(fill_is_33());
}

// Chart > Plot Frame opened on one chart, another chart made current, then
// Apply: the chart current at the Apply takes the frame, the first one
// keeps its own.
TEST_F(ChartRoads, PlotFrameAppliesToTheChartCurrentAtTheApply) {
    SceneChart* first = AddChart("ADD_COLUMN");
    ASSERT_NE(first, nullptr);
    SceneChart* second = AddChart("ADD_COLUMN");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    pres_SetCurrentChart(p, first);
    ASSERT_TRUE(Menu("XY_PLOTFRAME"));
    glx_EventProcessPending();
    ChartDialog* d = cd_Find(CD_PLOT_FRAME);
    ASSERT_NE(d, nullptr);
    pres_SetCurrentChart(p, second);
    GlxDialogItem* group = cd_Item(d, "CHT_PL_PL");
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(glx_PaletteSelectItem(group, glx_InternTag("CHT_PL_X")));
    if (group->notify) group->notify(group, nullptr);
    cd_Press(d, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(static_cast<ChartGraph*>(second->body)->plotFrame, 2);
    EXPECT_EQ(static_cast<ChartGraph*>(first->body)->plotFrame, 4);
    cd_Press(d, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
}

// The sorter's thumbnail of a scene shows the chart added to it, as the
// editor shows it.
TEST_F(ChartRoads, SorterThumbnailShowsTheChart) {
    ASSERT_TRUE(Issue(w, "VIEW_SORTER"));
    glx_EventProcessPending();
    GlxDialogItem* area = srt_SorterArea(p);
    ASSERT_NE(area, nullptr);
    glx_ItemInvalidate(area);
    glx_EventProcessPending();
    ASSERT_NE(s->thumbnail, nullptr);
    GlxImage* bare = glx_ImageCopy(s->thumbnail);
    GlxDialog* sorter = Window(VIEW_KIND_SORTER);
    ASSERT_NE(sorter, nullptr);
    ASSERT_TRUE(Issue(sorter, "VIEW_EDITOR"));
    glx_EventProcessPending();
    w = Window(VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 1);
    ASSERT_TRUE(Issue(w, "VIEW_SORTER"));
    glx_EventProcessPending();
    area = srt_SorterArea(p);
    ASSERT_NE(area, nullptr);
    glx_ItemInvalidate(area);
    glx_EventProcessPending();
    ASSERT_NE(s->thumbnail, nullptr);
    const int area_px = s->thumbnail->width * s->thumbnail->height;
    EXPECT_GT(changed_pixels(bare, s->thumbnail), area_px / 20) << "the thumbnail shows no chart";
    glx_ImageDestroy(bare);
}

// "Change the chart" in the gallery: offered only while a data chart is
// current; it turns the current chart into the chosen kind with its data;
// undo and redo take it back and forth, and the kind is saved.
TEST_F(ChartRoads, GalleryChangesTheKindOfTheCurrentChart) {
    ChartDialog* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    GlxDialogItem* action = cd_Item(gallery, "CHT_GG_ADD_CHANGE_CHART");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(glx_PaletteItemIsEnabled(action, 0, 1)) << "no chart to change";
    ChooseAndOk(gallery, "ADD_COLUMN", nullptr);
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 1);
    ASSERT_EQ(p->current_chart, c);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(ds_SetCell(sheet, DS_NUMBER, 2, 2, nullptr, 77.0f), 0);
    ASSERT_EQ(ds_ApplySheet(), 0);
    auto* column = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(column, nullptr);
    const int series = column->seriesCount;
    const size_t charts = s->charts->count;

    gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(glx_PaletteItemIsEnabled(action, 0, 1)) << "a data chart is current";
    ChooseAndOk(gallery, "ADD_LINE", "CHT_GG_CHANGECHART");
    EXPECT_EQ(s->charts->count, charts) << "no chart added";
    EXPECT_EQ(pres_SceneLastChart(s), c);
    EXPECT_EQ(c->kind, 4);
    EXPECT_EQ(c->content, sheet) << "the data stays";
    auto* line = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->seriesCount, series);
    ASSERT_NE(line->series, nullptr);
    EXPECT_EQ(line->series[1].code >> 8, 2) << "line series";
    ASSERT_NE(line->group, nullptr);
    EXPECT_NE(line->group->list_node, nullptr) << "on the scene";
    EXPECT_EQ(c->object, line->group);
    float lb[4];
    ASSERT_TRUE(Bounds(c->object, lb));

    // Undo: the column chart as it was; redo: the line chart.
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(c->kind, 1);
    EXPECT_EQ(c->body, column);
    ASSERT_NE(column->group, nullptr);
    EXPECT_NE(column->group->list_node, nullptr);
    EXPECT_EQ(c->object, column->group);
    EXPECT_EQ(c->content, sheet);
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_EQ(c->kind, 4);
    EXPECT_EQ(c->body, line);
    EXPECT_NE(line->group->list_node, nullptr);
    EXPECT_EQ(column->group == nullptr || column->group->list_node == nullptr, true);

    // A pie from the same data, then saved and reopened as a pie.
    gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    ChooseAndOk(gallery, "ADD_PIE", "CHT_GG_CHANGECHART");
    EXPECT_EQ(c->kind, 6);
    auto* pie = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(pie, nullptr);
    EXPECT_NE(pie->pies, nullptr);
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->kind, 6);
    ASSERT_NE(bc->content, nullptr);
    EXPECT_STREQ(ds_CellText(static_cast<Datasheet*>(bc->content), 2, 2), "77");
    pres_Destroy(back);
    pres_SetCurrent(p);   // the file reader made the read presentation current
    // A table cannot take a data chart's place: the user is told, nothing changes.
    static std::string notice;
    msg_SetObserver([](const char* tag, const GlxChar*, int, int) {
        notice = tag ? tag : "";
        return 1;
    });
    gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    ChooseAndOk(gallery, "ADD_TABLE", "CHT_GG_CHANGECHART");
    msg_SetObserver(nullptr);
    EXPECT_EQ(notice, "CHT1000");
    EXPECT_EQ(c->kind, 6);
    EXPECT_EQ(s->charts->count, charts);
    // Undo twice: back to the column chart; the gallery's next OK adds again.
    ASSERT_TRUE(Issue(w, "UNDO"));
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(c->kind, 1);
    EXPECT_EQ(c->body, column);
    gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_STREQ(cd_GroupSelected(gallery, "CHT_GG_ADD_CHANGE_CHART"), "CHT_GG_ADDCHART");
    ChooseAndOk(gallery, "ADD_BAR", nullptr);
    EXPECT_EQ(c->kind, 1);
    EXPECT_EQ(s->charts->count, charts + 1) << "Add a chart is chosen again when the gallery opens";
}

// Chart > Edit Data on a table made from the tool strip: the menu entry is
// there and enabled, and the datasheet opens holding the table's cells.
TEST_F(ChartRoads, EditDataOnATableOpensItsCells) {
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&dialog->dialog.window));
    glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, CHART_TABLE);
    EXPECT_EQ(p->current_chart, c);
    TableChart* t = tbl_Of(c);
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->rows * t->cols, 4);
    EXPECT_EQ(c->content, nullptr) << "a table from the tool strip has no datasheet yet";
    // Two cells hold texts (typing into cells in place is tested with the
    // table's editing).
    const char* typed[2] = {"North", "42"};
    const int cells[2] = {0, 3};
    for (int k = 0; k < 2; k++) {
        GlxChar* chars = glx_StringFromNative(typed[k]);
        txt_InsertString(t->cellTexts[cells[k]], 0, chars, 1, 0);
        glx_StringFree(chars);
    }
    // The menu entry exists and is enabled.
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(glx_MenuFindEntry(bar, glx_InternTag("C_EDITCHART")), 0);
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    DsWindow* dw = ds_DialogWindow();
    ASSERT_NE(dw, nullptr);
    EXPECT_EQ(dw->sheet, sheet) << "the window shows the table's sheet";
    EXPECT_STREQ(ds_CellText(sheet, 1, 1), "North");
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "42");
}

}  // namespace

namespace {

// The series dialog of the Chart menu moves the only series of a column
// chart to the second value axis, which is made and drawn, and back to the
// first, which frees the second axis (no leak, nothing freed twice, nothing
// drawn for it still reporting to it); twice over, then saved and reopened.
TEST_F(ChartRoads, SeriesDialogFreesTheSecondAxisWhenItsLastSeriesLeaves) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->axes, nullptr);
    ASSERT_EQ(g->axes->y2Axis, nullptr);
    auto move_to = [&](const char* radio) {
        ASSERT_TRUE(Menu("XY_SERIES"));
        glx_EventProcessPending();
        ChartDialog* d = cd_Find(CD_SERIES);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->bound.graph, g);
        // Every series of the list, one after the other.
        GlxDialogItem* list = cd_Item(d, "SR_LIST");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < glx_ListCount(list); i++) {
            glx_ListSetSelection(list, i);
            if (list->notify) list->notify(list, nullptr);
            GlxDialogItem* axis = cd_Item(d, "SR_USE_AXIS");
            ASSERT_NE(axis, nullptr);
            ASSERT_TRUE(glx_PaletteSelectItem(axis, glx_InternTag(radio)));
            if (axis->notify) axis->notify(axis, nullptr);
        }
        cd_Press(d, GLX_CONFIRM_OK);
        glx_EventProcessPending();
    };
    for (int round = 0; round < 2; round++) {
        move_to("SR_USE_AXIS_Y2");
        ASSERT_EQ(c->body, g);
        EXPECT_EQ(g->axes->y2On, 1u) << round;
        ASSERT_NE(g->axes->y2Axis, nullptr) << round;
        EXPECT_NE(g->axes->y2Axis->lineSlot.object, nullptr) << "the second axis is drawn";
        move_to("SR_USE_AXIS_Y1");
        EXPECT_EQ(g->axes->y2On, 0u) << round;
        EXPECT_EQ(g->axes->y2Axis, nullptr) << "the second axis is freed";
        for (int i = 1; i < g->seriesCount; i++) EXPECT_EQ(g->series[i].axis, g->axes->y1Axis);
    }
    // Saved and reopened as it stands.
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    auto* bg = static_cast<ChartGraph*>(pres_SceneLastChart(pres_FirstScene(back))->body);
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(bg->axes, nullptr);
    EXPECT_EQ(bg->axes->y2On, 0u);
    pres_Destroy(back);
    pres_SetCurrent(p);
}

}  // namespace

namespace {

void key(GlxConfirm* c, GlxDialogItem* target, int code) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    e.item = target;
    glx_EventDeliverInput(&c->dialog.window, &e);
}

// Formulas that refer to each other in a chart's datasheet (as a file or
// an import brings them; the window takes numbers and texts): the
// datasheet window's Apply tells the user (the shell's notice), the cells
// of the circle and those fed by it show #REF!, the cells beside them keep
// their numbers; once a number breaks the circle, Apply brings the values
// back and tells nothing.
TEST_F(ChartRoads, DatasheetApplyTellsOfACircleAndShowsItsCellsAsErrors) {
    static std::vector<std::string> notices;
    notices.clear();
    msg_SetObserver([](const char* tag, const GlxChar*, int, int) {
        notices.push_back(tag ? tag : "");
        return 1;
    });
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    auto formula = [&](int column, int row, const char* text) {
        Cell* cell = ds_CellNew();
        ASSERT_NE(cell, nullptr);
        cell->content = ds_ParseFormula(text, column, row);
        ASSERT_NE(cell->content, nullptr) << text;
        ASSERT_EQ(ds_CellPut(sheet->store, column, row, cell), 0);
    };
    const std::string beside = ds_CellText(sheet, 3, 2);   // B3 of the sample
    formula(2, 2, "C2+1");   // B2
    formula(3, 2, "B2*2");   // C2
    formula(4, 2, "C2-1");   // D2, fed by the circle
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(notices, std::vector<std::string>{"DS2000"});
    for (int column : {2, 3, 4}) EXPECT_STREQ(ds_CellText(sheet, 2, column), "#REF!") << column;
    EXPECT_EQ(ds_CellText(sheet, 3, 2), beside);
    // Apply again: told again.
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(notices.size(), 2u);
    // C2 becomes 4 in the window: B2 is 5 and D2 3 after Apply, and no notice.
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    ds_MoveCursor(ds_DialogWindow(), 3, 2, 1);
    ds_ShowPosition();
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "4");
    key(ds, edit, GLX_KEY_RETURN);
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "5");
    EXPECT_STREQ(ds_CellText(sheet, 2, 4), "3");
    EXPECT_EQ(notices.size(), 2u);
    msg_SetObserver(nullptr);
}

}  // namespace

namespace {

// The first value of a chart's first data series as its graph holds it.
double first_value(SceneChart* c) {
    auto* g = static_cast<ChartGraph*>(c->body);
    if (!g || g->seriesCount < 2 || !g->series[1].values || g->series[1].values->count < 1) return -1;
    return static_cast<const double*>(g->series[1].values->data)[0];
}

// The drawing objects of a chart's picture, members of members included.
int leaves(DrawObject* o) {
    Ll2List* m = o ? ob_Members(o) : nullptr;
    if (!m) return o ? 1 : 0;
    int n = 0;
    for (Ll2Node* k = m->head; k; k = k->next) n += leaves(static_cast<DrawObject*>(k->data));
    return n;
}

// Chart > Legend: each place is named in its cell; switching the legend
// with Apply (or OK) is one step of Edit > Undo, which gives back the chart as it was
// (on its scene, the dialog showing it), and Edit > Redo replays it.
TEST_F(ChartRoads, LegendChangeIsUndoneAndRedone) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(Menu("C_MB_CHR_LGND"));
    glx_EventProcessPending();
    ChartDialog* legend = cd_Find(CD_LEGEND);
    ASSERT_NE(legend, nullptr);
    GlxDialogItem* place = cd_Item(legend, "CHT_LG_LOCATION");
    ASSERT_NE(place, nullptr);
    for (int col = 0; col < 4; col++) {
        GlxChar* t = glx_PaletteItemGetTitle(place, 0, col);
        EXPECT_TRUE(t && glx_StringLength(t) > 0) << "cell " << col << " names its place";
        glx_StringFree(t);
    }
    auto* before = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(before, nullptr);
    const uint32_t was = before->legendOn;
    const size_t objects = s->drawing->objects->count;
    const int parts = leaves(before->group);
    cd_SetToggle(legend, "CHT_LG_SHOW", !was);
    cd_Press(legend, GLX_CONFIRM_APPLY);   // the dialog stays open
    glx_EventProcessPending();
    ASSERT_EQ(static_cast<ChartGraph*>(c->body)->legendOn, uint32_t(!was));

    ASSERT_TRUE(Issue(w, "UNDO"));
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->legendOn, was);
    ASSERT_NE(g->group, nullptr);
    EXPECT_NE(g->group->list_node, nullptr) << "the chart stands on its scene";
    EXPECT_EQ(c->object, g->group);
    EXPECT_EQ(s->drawing->objects->count, objects);
    EXPECT_EQ(leaves(g->group), parts) << "the picture as it was, every text included";
    EXPECT_EQ(cd_GetToggle(legend, "CHT_LG_SHOW"), int(was)) << "the open dialog shows the chart as it is";

    ASSERT_TRUE(Issue(w, "REDO"));
    g = static_cast<ChartGraph*>(c->body);
    EXPECT_EQ(g->legendOn, uint32_t(!was));
    EXPECT_NE(g->group->list_node, nullptr);
    EXPECT_EQ(s->drawing->objects->count, objects);
    // The dialog applies to the graph shown: another change, and undo of it.
    cd_SetToggle(legend, "CHT_LG_SHOW", was);
    cd_Press(legend, GLX_CONFIRM_APPLY);
    EXPECT_EQ(static_cast<ChartGraph*>(c->body)->legendOn, was);
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(static_cast<ChartGraph*>(c->body)->legendOn, uint32_t(!was));
    // OK without a change makes no step: undo goes on to the first change.
    ASSERT_TRUE(Menu("C_MB_CHR_LGND"));
    glx_EventProcessPending();
    cd_Press(legend, GLX_CONFIRM_OK);
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(static_cast<ChartGraph*>(c->body)->legendOn, was);
}

// A bar chart with horizontal bars, in each style from Chart > Options and
// Styles: every legend name stands beside its swatch, to its right and at
// its height, with the legend below the plot and at its right.
TEST_F(ChartRoads, LegendNamesStandBesideTheirSwatchesInEveryStyle) {
    SceneChart* c = AddChart("ADD_BAR");
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* style;
        const char* place;
    };
    const Case cases[] = {{"CHT_STYLE_2D", nullptr},     {"CHT_STYLE_SHADOW", nullptr}, {"CHT_STYLE_3D_XY", nullptr},
                          {"CHT_STYLE_3D_XY", "right"},  {"CHT_STYLE_2D", "right"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.style) + (k.place ? " legend at the right" : " legend below"));
        if (k.place) {
            ASSERT_TRUE(Menu("C_MB_CHR_LGND"));
            glx_EventProcessPending();
            ChartDialog* legend = cd_Find(CD_LEGEND);
            ASSERT_NE(legend, nullptr);
            ASSERT_TRUE(glx_PaletteSelectItem(cd_Item(legend, "CHT_LG_LOCATION"), glx_InternTag("CHT_LG_VERT_OUT")));
            cd_Press(legend, GLX_CONFIRM_OK);
            glx_EventProcessPending();
        }
        ASSERT_TRUE(Menu("XY_STYLE"));
        glx_EventProcessPending();
        ChartDialog* options = cd_Find(CD_OPTIONS);
        ASSERT_NE(options, nullptr);
        cd_GroupSelect(options, "CHT_OPT_STYLES", k.style);
        cd_Press(options, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        auto* g = static_cast<ChartGraph*>(c->body);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->legend, nullptr);
        ASSERT_GT(g->legend->count, 1);
        for (int i = 0; i < g->legend->count; i++) {
            float sw[4], nm[4];
            ASSERT_TRUE(Bounds(g->legend->swatchSlots[i].object, sw)) << "swatch " << i;
            ASSERT_TRUE(Bounds(g->legend->names[i].slot.object, nm)) << "name " << i;
            EXPECT_GE(nm[0], sw[2]) << "name " << i << " starts right of its swatch";
            EXPECT_LT(nm[0], sw[2] + 30) << "and next to it";
            const float mid = (sw[1] + sw[3]) / 2;
            EXPECT_LT(nm[1], mid) << "name " << i << " spans its swatch's middle height";
            EXPECT_GT(nm[3], mid);
        }
    }
}

// Chart > Pie Style on a pie: every label shows its whole text, and the
// label over each row of cells names as many choices as the row has cells.
TEST_F(ChartRoads, PieStyleLabelsShowEveryChoice) {
    SceneChart* c = AddChart("ADD_PIE");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 6);
    ASSERT_TRUE(Menu("PIE_STYLE"));
    glx_EventProcessPending();
    ChartDialog* style = cd_Find(CD_PIE_STYLE);
    ASSERT_NE(style, nullptr);
    struct Label {
        const char* name;
        const char* cells;   // the row of cells it names, or null
    };
    const Label labels[] = {{"PIE_TILT_TXT", nullptr},     {"PIE_DPSTYLE_LABEL", "PIE_DPSTYLE"},
                            {"PIE_DEPTH_LABEL", nullptr},  {"PIE_TYPE_LABEL", "PIE_TYPE"},
                            {"PIE_STARTANG_LABEL", nullptr}, {"PIE_SORT_LABEL", "PIE_SORT"}};
    for (const Label& l : labels) {
        SCOPED_TRACE(l.name);
        GlxDialogItem* item = cd_Item(style, l.name);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->title, nullptr);
        const int need = int(glx_FontStringWidth(glx_FontDefault(), item->title, 0) >> 16);
        EXPECT_LE(need, int(item->rect.w)) << "the whole text is shown";
        if (!l.cells) continue;
        GlxDialogItem* row = cd_Item(style, l.cells);
        ASSERT_NE(row, nullptr);
        int named = 0;
        for (int col = 0; col < glx_PaletteColumns(row); col++) {
            GlxChar* t = glx_PaletteItemGetTitle(row, 0, col);
            if (t && t[0]) {
                named++;
                const int cell = int(row->rect.w) / glx_PaletteColumns(row);
                EXPECT_LE(int(glx_FontStringWidth(glx_FontDefault(), t, 0) >> 16), cell) << "cell " << col << " shows its name whole";
            }
            glx_StringFree(t);
        }
        EXPECT_EQ(named, glx_PaletteColumns(row)) << "every cell named on its button";
    }
}

// The datasheet's OK after typing a number: Edit > Undo gives back the
// chart and the cell as the chart had them; Redo brings the new number
// back to both; the presentation saved after the undo holds the old one.
// A chart added without data and given its numbers in the datasheet
// window is drawn when the window's OK closes it, as Apply draws it: the
// editor's area, as the window shows it (no fresh draw asked for), has
// the coloured bars inside the chart's box, not an empty frame.
TEST_F(ChartRoads, TheDatasheetsOkDrawsANewChart) {
    ChartDialog* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    auto put = [&](int column, int row, const char* text) {
        ds_MoveCursor(ds_DialogWindow(), column, row, 1);
        ds_ShowPosition();
        glx_TextItemSetTextNative(edit, "");
        glx_TextItemType(edit, text);
        key(ds, edit, GLX_KEY_TAB);
    };
    put(1, 1, "Year");
    put(2, 1, "Sales");
    put(1, 2, "A");
    put(2, 2, "5");
    put(1, 3, "B");
    put(2, 3, "8");
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    for (int i = 0; i < 5; i++) glx_EventProcessPending();
    EXPECT_FALSE(glx_WindowIsOpen(&ds->dialog.window));
    ASSERT_NE(c->object, nullptr);
    float b[4];
    ASSERT_EQ(ob_Bounds(c->object, b), 0);
    const float* m = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR)->view.matrix;
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    GlxRect ar;
    glx_ItemGetWindowRect(area, &ar);
    GlxImage* img = glx_WindowSnapshot(&w->window);
    const int x0 = int(m[0] * b[0] + m[4]), x1 = int(m[0] * b[2] + m[4]);
    const int y0 = int(m[3] * b[1] + m[5]), y1 = int(m[3] * b[3] + m[5]);
    int coloured = 0;
    for (int y = std::min(y0, y1) + 3; y < std::max(y0, y1) - 3; y++)
        for (int x = std::min(x0, x1) + 3; x < std::max(x0, x1) - 3; x++) {
            const uint32_t px = glx_ImagePixelRGB(img, ar.x + x, ar.y + y) & 0xffffff;
            const int r = px >> 16, g = (px >> 8) & 0xff, bl = px & 0xff;
            coloured += std::max(r, std::max(g, bl)) - std::min(r, std::min(g, bl)) > 60 ? 1 : 0;
        }
    glx_ImageDestroy(img);
    EXPECT_GT(coloured, 200) << "the bars are drawn";
}

// A chart added without data, given its numbers in the datasheet window,
// applied and then OK'd: undo gives back the chart as the first Apply drew
// it (its plot area with the room of the chart's title label), and so does
// a rebuild after saving and reading the presentation again.
TEST_F(ChartRoads, UndoAndReopenKeepThePlotAreaOfTheAppliedChart) {
    ChartDialog* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    auto put = [&](int column, int row, const char* text) {
        ds_MoveCursor(ds_DialogWindow(), column, row, 1);
        ds_ShowPosition();
        glx_TextItemSetTextNative(edit, "");
        glx_TextItemType(edit, text);
        key(ds, edit, GLX_KEY_RETURN);
    };
    put(1, 2, "Q1");
    put(2, 2, "10");
    put(1, 3, "Q2");
    put(2, 3, "12.5");
    put(3, 3, "7");
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    auto plot = [&] {
        auto* g = static_cast<ChartGraph*>(c->body);
        EXPECT_NE(g, nullptr);
        return g ? g->plotRect : ChartRect{};
    };
    const ChartRect applied = plot();
    const ChartRect bounds = static_cast<ChartGraph*>(c->body)->bounds;
    // The default graph's margins: 15, 23 (its title label), 22 (the legend below), 15.
    EXPECT_NEAR(applied.y, bounds.y + bounds.h * 0.23, 0.01);
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    auto same = [](const ChartRect& a, const ChartRect& b) {
        return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.y - b.y) < 0.01 && std::fabs(a.w - b.w) < 0.01 &&
               std::fabs(a.h - b.h) < 0.01;
    };
    EXPECT_TRUE(same(plot(), applied)) << "the OK's Apply of the same cells";
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_TRUE(same(plot(), applied)) << "undo gives back the chart the first Apply made";
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_TRUE(same(plot(), applied)) << "redo";

    // Saved and read again: a rebuild from the sheet lays it out alike.
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    auto* bg = static_cast<ChartGraph*>(bc->body);
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(bg->titleLabel, nullptr) << "the graph read back has its title label";
    bg->target = pres_FirstScene(back)->drawing;
    EXPECT_EQ(zchGraphRebuild(bg, bc, 0), 0);
    EXPECT_TRUE(same(bg->plotRect, applied)) << bg->plotRect.y << " against " << applied.y;
    pres_Destroy(back);
    pres_SetCurrent(p);
}

// Cells typed into a new chart's datasheet without Apply leave the chart
// showing its background alone; saved and read back, it shows its
// background alone still (it was drawn from the typed cells on reading, a
// chart the user had never seen), and the read sheet holds the cells.
TEST_F(ChartRoads, CellsTypedWithoutApplyAreReadBackUnapplied) {
    ChartDialog* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    auto put = [&](int column, int row, const char* text) {
        ds_MoveCursor(ds_DialogWindow(), column, row, 1);
        ds_ShowPosition();
        glx_TextItemSetTextNative(edit, "");
        glx_TextItemType(edit, text);
        key(ds, edit, GLX_KEY_RETURN);
    };
    put(1, 2, "Q1");
    put(2, 2, "10");
    put(2, 3, "-4.8e+42");
    ASSERT_EQ(c->object, nullptr) << "not applied: the chart shows its background alone";
    auto objects = [](Scene* sc) {
        std::vector<int> kinds;
        for (Ll2Node* n = sc && sc->drawing && sc->drawing->objects ? sc->drawing->objects->head : nullptr; n; n = n->next)
            kinds.push_back(static_cast<DrawObject*>(n->data)->kind);
        return kinds;
    };
    const std::vector<int> before = objects(s);
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    Scene* bs = pres_FirstScene(back);
    ASSERT_EQ(qve_EnsureSceneDrawing(back, bs), 0);
    SceneChart* bc = pres_SceneLastChart(bs);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->object, nullptr) << "read back as saved: the background alone";
    EXPECT_EQ(objects(bs), before);
    auto* sheet = static_cast<Datasheet*>(bc->content);
    ASSERT_TRUE(sheet && sheet->store);
    EXPECT_FALSE(ds_SheetIsEmpty(sheet->store)) << "the typed cells are kept";
    pres_Destroy(back);
    pres_SetCurrent(p);
    glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
}

// In the master view: Chart > Add Chart (a chart placeholder on the scene
// master), Set Title Master, Add Scene: the new scene takes the
// placeholder as a chart of its own, its frame in the scene's drawing.
// Saved and read back, the frame stands in the scene's drawing again (the
// chart, a graph with no sheet, was read back listed with no object).
TEST_F(ChartRoads, AScenesChartPlaceholderComesBackWithItsFrame) {
    ASSERT_TRUE(Issue(w, "VIEW_MASTER"));
    glx_EventProcessPending();
    GlxDialog* mw = Window(VIEW_KIND_MASTER);
    ASSERT_NE(mw, nullptr);
    for (const char* tag : {"C_MB_CHR_ADDC", "C_MB_SET_TEMPLATE", "C_ADDSLIDE"}) {
        ASSERT_TRUE(Issue(mw, tag)) << tag;
        glx_EventProcessPending();
    }
    // The frames of the scenes' graph-only charts, as they stand in their
    // scene's drawing; (-1, ...) for one that is not there.
    auto frames = [](Presentation* q) {
        std::vector<std::array<float, 4>> out;
        for (Ll2Node* sn = q->scenes ? q->scenes->head : nullptr; sn; sn = sn->next) {
            auto* sc = static_cast<Scene*>(sn->data);
            for (Ll2Node* n = sc->charts ? sc->charts->head : nullptr; n; n = n->next) {
                auto* c = static_cast<SceneChart*>(n->data);
                auto* g = c && c->kind == CHART_GRAPH_ONLY ? static_cast<ChartGraph*>(c->body) : nullptr;
                if (!g) continue;
                DrawObject* o = g->frameSlot.object;
                std::array<float, 4> b{-1, -1, -1, -1};
                bool listed = false;
                for (Ll2Node* k = o && sc->drawing && sc->drawing->objects ? sc->drawing->objects->head : nullptr; k;
                     k = k->next)
                    listed = listed || k->data == o;
                if (listed) ob_Bounds(o, b.data());
                out.push_back(b);
            }
        }
        return out;
    };
    const auto before = frames(p);
    ASSERT_FALSE(before.empty()) << "the new scene holds the placeholder as its chart";
    for (const auto& b : before) ASSERT_GT(b[2], b[0]) << "its frame stands in the scene's drawing";
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    const auto after = frames(back);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(after[i][k], before[i][k], 0.01) << i << "," << k;
    pres_Destroy(back);
    pres_SetCurrent(p);
}

// Cells typed and then cancelled leave the sheet as the chart shows it:
// Edit Data shows the old value again, and a later Apply without typing
// (or any rebuild) does not bring the cancelled number into the chart.
TEST_F(ChartRoads, CancelledCellsDoNotComeBack) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    const std::string old_text = ds_CellText(sheet, 2, 2);
    ASSERT_EQ(first_value(c), 1.0) << "the sample's first value";
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    ds_MoveCursor(ds_DialogWindow(), 2, 2, 1);
    ds_ShowPosition();
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "99");
    key(ds, edit, GLX_KEY_RETURN);
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "99");
    glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
    EXPECT_FALSE(glx_WindowIsOpen(&ds->dialog.window));
    EXPECT_EQ(ds_CellText(sheet, 2, 2), old_text);
    EXPECT_EQ(first_value(c), 1.0);
    // Chart > Edit Data again, then Apply.
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    EXPECT_EQ(ds_CellText(sheet, 2, 2), old_text);
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(first_value(c), 1.0) << "the cancelled number came back";
    // What is applied stays when the window is cancelled afterwards.
    ds_MoveCursor(ds_DialogWindow(), 2, 2, 1);
    ds_ShowPosition();
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "42");
    key(ds, edit, GLX_KEY_RETURN);
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "42");
    EXPECT_EQ(first_value(c), 42.0);
}

TEST_F(ChartRoads, DatasheetApplyIsUndoneAndRedone) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    const std::string old_text = ds_CellText(sheet, 2, 2);
    const double old_value = first_value(c);
    const int parts = leaves(c->object);
    ASSERT_EQ(old_value, 1.0) << "the sample's first value";
    GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
    ASSERT_NE(edit, nullptr);
    ds_MoveCursor(ds_DialogWindow(), 2, 2, 1);
    ds_ShowPosition();
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "77");
    key(ds, edit, GLX_KEY_RETURN);
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    EXPECT_EQ(first_value(c), 77.0);

    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(first_value(c), old_value);
    EXPECT_EQ(leaves(static_cast<ChartGraph*>(c->body)->group), parts) << "the picture as it was, every text included";
    EXPECT_EQ(ds_CellText(sheet, 2, 2), old_text);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g->group, nullptr);
    EXPECT_NE(g->group->list_node, nullptr);
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(ds_CellText(static_cast<Datasheet*>(bc->content), 2, 2), old_text);
    pres_Destroy(back);
    pres_SetCurrent(p);

    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_EQ(first_value(c), 77.0);
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "77");
    // The next OK without typing: its undo keeps 77 (the cells as last applied).
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_STREQ(ds_CellText(sheet, 2, 2), "77");
    EXPECT_EQ(first_value(c), 77.0);
}

}  // namespace

namespace {

// A table added on a scene that holds a chart stands in front of the
// chart, as any new object does; undo takes it off and redo puts it back
// in front.
TEST_F(ChartRoads, NewTableStandsInFrontOfAChart) {
    SceneChart* chart = AddChart("ADD_COLUMN");
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->object, nullptr);
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
    ASSERT_NE(dialog, nullptr);
    glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* table = pres_SceneLastChart(s);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->kind, CHART_TABLE);
    ASSERT_NE(table->object, nullptr);
    auto place = [&](DrawObject* o) {
        int i = 0;
        for (Ll2Node* n = s->drawing->objects->head; n; n = n->next, i++)
            if (n->data == o) return i;
        return -1;
    };
    ASSERT_GE(place(chart->object), 0);
    EXPECT_GT(place(table->object), place(chart->object)) << "the table stands in front of the chart";
    EXPECT_EQ(s->drawing->objects->tail->data, table->object) << "at the very front";
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(place(table->object), -1);
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_GT(place(table->object), place(chart->object));

    // Saved: the chart, taken off for the writing, goes back behind the
    // table; reopened: the same order.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    uint32_t bytes = 0;
    ASSERT_GE(pres_WriteFile(f, p, &bytes), 0) << pres_LastError();
    EXPECT_GE(place(chart->object), 0);
    EXPECT_GT(place(table->object), place(chart->object)) << "after the save the chart is still behind the table";
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, &bytes);
    std::fclose(f);
    ASSERT_NE(back, nullptr) << pres_LastError();
    Scene* bs = pres_FirstScene(back);
    ASSERT_NE(bs, nullptr);
    SceneChart* bchart = nullptr;
    SceneChart* btable = nullptr;
    for (Ll2Node* n = bs->charts->head; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        if (c->kind == chart->kind) bchart = c;
        if (c->kind == CHART_TABLE) btable = c;
    }
    ASSERT_NE(bchart, nullptr);
    ASSERT_NE(btable, nullptr);
    auto placeIn = [&](DrawObject* o) {
        int i = 0;
        for (Ll2Node* n = bs->drawing->objects->head; n; n = n->next, i++)
            if (n->data == o) return i;
        return -1;
    };
    EXPECT_GE(placeIn(bchart->object), 0) << "the reopened chart stands on its scene";
    EXPECT_GT(placeIn(btable->object), placeIn(bchart->object)) << "the reopened chart is behind the table";
    EXPECT_EQ(bs->drawing->objects->tail->data, btable->object);
    pres_Destroy(back);
    pres_SetCurrent(p);
}

// A chart added from the gallery without sample data shows only its empty
// frame; saved and reopened, it is still there, of its kind, on its scene,
// where it stood and as large.
TEST_F(ChartRoads, EmptyChartIsKeptBySaveAndReopen) {
    static const char* const kKinds[] = {"ADD_COLUMN", "ADD_PIE", "ADD_HILO", "ADD_SCATTER"};
    // What stands for a chart in its drawing: its chart object, or while
    // it has no series the background of its graph alone.
    auto shown = [](SceneChart* c) -> DrawObject* {
        if (c->object) return c->object;
        auto* g = static_cast<ChartGraph*>(c->body);
        return g ? g->frameSlot.object : nullptr;
    };
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        ChartDialog* gallery = Gallery();
        ASSERT_NE(gallery, nullptr);
        GlxDialog* gd = &gallery->confirm->dialog;
        ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag(kind)));
        glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
        cd_Press(gallery, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        if (GlxConfirm* ds = ds_DialogConfirm()) {
            glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
            glx_EventProcessPending();
        }
    }
    ASSERT_EQ(s->charts->count, std::size(kKinds));
    std::vector<int> kinds;
    std::vector<std::array<float, 4>> boxes;
    for (Ll2Node* n = s->charts->head; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        kinds.push_back(c->kind);
        std::array<float, 4> b{};
        ASSERT_TRUE(Bounds(shown(c), b.data())) << "the new chart shows its frame";
        boxes.push_back(b);
    }

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    uint32_t bytes = 0;
    ASSERT_GE(pres_WriteFile(f, p, &bytes), 0) << pres_LastError();
    // The save leaves the charts as they were.
    ASSERT_EQ(s->charts->count, kinds.size());
    for (Ll2Node* n = s->charts->head; n; n = n->next) {
        DrawObject* o = shown(static_cast<SceneChart*>(n->data));
        ASSERT_NE(o, nullptr) << "the saved chart keeps its frame";
        EXPECT_NE(o->list_node, nullptr) << "the saved chart stays on its scene";
    }
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, &bytes);
    std::fclose(f);
    ASSERT_NE(back, nullptr) << pres_LastError();
    Scene* bs = pres_FirstScene(back);
    ASSERT_NE(bs, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(back, bs), 0);
    ASSERT_NE(bs->charts, nullptr);
    ASSERT_EQ(bs->charts->count, kinds.size()) << "the empty charts are kept";
    size_t i = 0;
    for (Ll2Node* n = bs->charts->head; n; n = n->next, i++) {
        auto* c = static_cast<SceneChart*>(n->data);
        SCOPED_TRACE(i);
        EXPECT_EQ(c->kind, kinds[i]);
        DrawObject* o = shown(c);
        ASSERT_NE(o, nullptr) << "the chart has its drawing object";
        bool on_scene = false;
        for (Ll2Node* n = bs->drawing->objects->head; n; n = n->next) on_scene |= n->data == o;
        EXPECT_TRUE(on_scene) << "the chart stands on its scene";
        std::array<float, 4> b{};
        ASSERT_TRUE(Bounds(o, b.data()));
        for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], boxes[i][k], 0.5f) << "edge " << k;
    }
    // Numbers given to the reopened column chart: it is laid out inside
    // the frame it showed.
    SceneChart* first = nullptr;
    std::array<float, 4> box{};
    i = 0;
    for (Ll2Node* n = bs->charts->head; n; n = n->next, i++)
        if (auto* c = static_cast<SceneChart*>(n->data); c->kind == 1 && !first) {
            first = c;
            box = boxes[i];
        }
    ASSERT_NE(first, nullptr);
    auto* sheet = static_cast<Datasheet*>(first->content);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 2, 1, "Q1", 0.0f), 0);
    ASSERT_EQ(ds_SetCell(sheet, DS_NUMBER, 2, 2, nullptr, 10.0f), 0);
    ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 3, 1, "Q2", 0.0f), 0);
    ASSERT_EQ(ds_SetCell(sheet, DS_NUMBER, 3, 2, nullptr, 12.5f), 0);
    ASSERT_EQ(zchGraphApplySheet(first), 0);
    auto* g = static_cast<ChartGraph*>(first->body);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(first->object, nullptr) << "the chart is laid out";
    EXPECT_NE(first->object->list_node, nullptr) << "and stands on its scene";
    EXPECT_GT(g->plotRect.w, 0);
    EXPECT_GT(g->plotRect.h, 0);
    EXPECT_GE(g->plotRect.x, box[0] - 0.5f);
    EXPECT_GE(g->plotRect.y, box[1] - 0.5f);
    EXPECT_LE(g->plotRect.x + g->plotRect.w, box[2] + 0.5f);
    EXPECT_LE(g->plotRect.y + g->plotRect.h, box[3] + 0.5f);
    pres_Destroy(back);
    pres_SetCurrent(p);
}

// A save takes the charts' graphs off the drawing while it writes them: it
// puts each back where it stood among the other objects, not in front of
// them, so the order a user gave the objects survives every save.  (Read
// back from the file, graphs stand in front: the file keeps no place for
// them.)
TEST_F(ChartRoads, ASaveLeavesChartsWhereTheyStandAmongTheOtherObjects) {
    SceneChart* full = AddChart("ADD_COLUMN");
    ASSERT_NE(full, nullptr);
    ChartDialog* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_PIE")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    if (GlxConfirm* ds = ds_DialogConfirm()) {
        glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
        glx_EventProcessPending();
    }
    SceneChart* empty = pres_SceneLastChart(s);
    ASSERT_NE(empty, full);
    ASSERT_EQ(empty->object, nullptr) << "the chart without numbers shows its frame alone";
    // A bullet chart in front of both.
    ASSERT_TRUE(Issue(w, "ADD_BULLET"));
    glx_EventProcessPending();
    auto order = [this] {
        std::vector<void*> o;
        for (Ll2Node* n = s->drawing->objects->head; n; n = n->next) o.push_back(n->data);
        return o;
    };
    const std::vector<void*> before = order();
    auto place = [&](const void* o) { return std::find(before.begin(), before.end(), o) - before.begin(); };
    auto* frame = static_cast<ChartGraph*>(empty->body)->frameSlot.object;
    ASSERT_LT(place(full->object), place(frame));
    ASSERT_LT(size_t(place(frame)) + 1, before.size()) << "the bullet chart stands in front of the graphs";
    for (int save = 1; save <= 2; save++) {
        SCOPED_TRACE(save);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        uint32_t bytes = 0;
        ASSERT_GE(pres_WriteFile(f, p, &bytes), 0) << pres_LastError();
        std::fclose(f);
        EXPECT_EQ(order(), before) << "the objects stand as they stood before the save";
    }
}

}  // namespace

// A table added by the new-table dialog's Apply (the dialog stays open)
// and a second by OK: saved and read back, the scene holds both.
TEST_F(ChartRoads, TablesAddedByApplyAndOkAreSaved) {
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
    ASSERT_NE(dialog, nullptr);
    glx_ConfirmPress(dialog, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    auto tables = [](Scene* sc) {
        int n = 0;
        for (Ll2Node* c = sc->charts->head; c; c = c->next) n += static_cast<SceneChart*>(c->data)->kind == CHART_TABLE;
        return n;
    };
    ASSERT_EQ(tables(s), 2);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_GE(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::rewind(f);
    Presentation* other = new_document_window();
    ASSERT_NE(other, nullptr);
    pres_SetCurrent(other);
    Presentation* back = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr) << pres_LastError();
    EXPECT_EQ(tables(pres_FirstScene(back)), 2);
    pres_Destroy(back);
}

namespace {

// Events given to a window one at a time, each from a one-shot timer the
// one before started, as a user gives them: the editor's drag loop waits
// for each in its own loop.
struct Script {
    struct Step {
        Script* self;
        GlxInputEvent e;
        GlxTimer* timer;
    };
    GlxWindow* window = nullptr;
    std::vector<Step> steps;
    int done = 0;
    static void Fire(GlxTimer*, void* data) {
        auto* st = static_cast<Step*>(data);
        Script* s = st->self;
        size_t k = size_t(st - s->steps.data());
        if (k + 1 < s->steps.size()) glx_TimerStart(s->steps[k + 1].timer);
        GlxInputEvent e = st->e;
        glx_WindowSimulateInput(s->window, &e);
        s->done++;
    }
    bool Play(GlxWindow* w, const std::vector<GlxInputEvent>& events) {
        window = w;
        done = 0;
        steps.clear();
        steps.reserve(events.size());
        for (const GlxInputEvent& e : events) steps.push_back(Step{this, e, glx_TimerCreate()});
        for (Step& st : steps) glx_TimerInit(st.timer, 0, 3 * 1000000L, false, Fire, &st);
        if (!steps.empty()) glx_TimerStart(steps[0].timer);
        bool all = kvt::RunLoopUntil("the script's events delivered", [&] { return done >= int(events.size()); });
        glx_EventProcessPending();
        for (Step& st : steps) glx_TimerDestroy(st.timer);
        steps.clear();
        return all;
    }
};

GlxInputEvent Input(int type, float x, float y) {
    GlxInputEvent e{};
    e.type = type;
    e.x = int(std::lround(x));
    e.y = int(std::lround(y));
    return e;
}

// The window point (y up) over a page point of a presentation's editor.
void WindowPoint(Presentation* pres, GlxDialog* window, float px, float py, float* wx, float* wy) {
    ViewSettings* vs = qve_ViewSettingsOf(pres, QVE_VIEW_EDITOR);
    const float* m = vs->view.matrix;
    GlxDialogItem* area = glx_DialogFindItemNamed(window, "E_DR");
    float ox = area ? float(area->rect.x) : 0, oy = area ? float(area->rect.y) : 0;
    *wx = ox + m[0] * px + m[2] * py + m[4];
    *wy = oy + m[1] * px + m[3] * py + m[5];
}

// Every text of a chart's picture, groups opened.
void ChartTexts(DrawObject* o, std::vector<DrawObject*>* out) {
    if (!o) return;
    if (Ll2List* m = ob_Members(o)) {
        for (Ll2Node* n = m->head; n; n = n->next) ChartTexts(static_cast<DrawObject*>(n->data), out);
        return;
    }
    if (o->kind == OB_KIND_TEXT) out->push_back(o);
}

// The texts whose words reach past their frames (which cut them off).
int TextsOverflowing(DrawObject* chart) {
    std::vector<DrawObject*> texts;
    ChartTexts(chart, &texts);
    int n = 0;
    for (DrawObject* t : texts) {
        ob_UpdateDisplay(t);
        TextView* v = ob_doc_View(t);
        if (!v || (v->flags & TV_OVERFLOW)) n++;
    }
    return n;
}

// Pixels inside a rectangle of window pixels (y down) that differ by more
// than the shading of a glyph's edge (a word drawn once more over itself
// darkens its edges a little; a word cut off or moved changes whole
// strokes).
int ChangedIn(const GlxImage* a, const GlxImage* b, int x0, int y0, int x1, int y1) {
    if (!a || !b || a->width != b->width || a->height != b->height) return -1;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(a->height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(a->width, x1); x++) {
            const uint32_t p = glx_ImagePixelRGB(a, x, y), q = glx_ImagePixelRGB(b, x, y);
            int most = 0;
            for (int sh : {0, 8, 16}) most = std::max(most, std::abs(int((p >> sh) & 255) - int((q >> sh) & 255)));
            if (most > 96) n++;
        }
    return n;
}

// The words of a chart (tick labels, data labels, legend names) keep
// their size when a table is added over the chart, when that is undone
// and redone, and in the saved and reopened presentation.
struct ChartWords {
    std::vector<uint32_t> sizes;   // point size of each text, in drawing order
    std::vector<float> heights;    // height of each text's box
};
ChartWords WordsOf(DrawObject* chartObject) {
    ChartWords w;
    Ll2List* flat = chartObject ? ob_group_Flatten(chartObject) : nullptr;
    for (Ll2Node* n = flat ? flat->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->kind != OB_KIND_TEXT) continue;
        auto* d = static_cast<DocKindData*>(o->kind_data);
        const CharAttrs* ca = d && d->text ? txt_CharAttrsAt(d->text, 0, nullptr) : nullptr;
        w.sizes.push_back(ca ? ca->font.size : 0);
        float box[4] = {};
        ob_Bounds(o, box);
        w.heights.push_back(box[3] - box[1]);
    }
    if (flat) ll2_destroy(flat, nullptr, nullptr);
    return w;
}

TEST_F(ChartRoads, ChartWordsKeepTheirSizeUnderANewTable) {
    for (const char* kind : {"ADD_COLUMN", "ADD_BAR"}) {
        SCOPED_TRACE(kind);
        SceneChart* chart = AddChart(kind);
        ASSERT_NE(chart, nullptr);
        ASSERT_NE(chart->object, nullptr);
        const ChartWords before = WordsOf(chart->object);
        ASSERT_FALSE(before.sizes.empty());
        EXPECT_GE(before.sizes.front(), 12u) << "a chart of the scene body's size writes in 16 points";

        // The column chart selected with a click on it (the bar chart
        // left unselected), then, from the tool strip, a table of two
        // rows and two columns.
        if (std::strcmp(kind, "ADD_COLUMN") == 0) {
            float frame[4];
            ASSERT_TRUE(Bounds(static_cast<ChartGraph*>(chart->body)->frameSlot.object, frame));
            float wx, wy;
            WindowPoint(p, w, frame[0] + 5, (frame[1] + frame[3]) / 2, &wx, &wy);
            Script script;
            ASSERT_TRUE(
                script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
            ASSERT_TRUE(ve_IsSelected(s->drawing, chart->object)) << "the click selects the chart";
        }
        ASSERT_TRUE(Issue(w, "ADD_TABLE"));
        glx_EventProcessPending();
        auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
        ASSERT_NE(dialog, nullptr);
        glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        SceneChart* table = pres_SceneLastChart(s);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->kind, CHART_TABLE);
        ASSERT_NE(chart->object, nullptr);
        auto same = [&](const ChartWords& now, const char* when) {
            EXPECT_EQ(now.sizes, before.sizes) << when;
            ASSERT_EQ(now.heights.size(), before.heights.size()) << when;
            for (size_t i = 0; i < now.heights.size(); i++)
                EXPECT_NEAR(now.heights[i], before.heights[i], 0.5) << when << ", text " << i;
        };
        same(WordsOf(chart->object), "with the table added");
        // From the gallery, with its sample data, taken by the datasheet's OK.
        ChartDialog* gallery = Gallery();
        ASSERT_NE(gallery, nullptr);
        ChooseAndOk(gallery, "ADD_TABLE", nullptr);
        GlxConfirm* ds = ds_DialogConfirm();
        ASSERT_NE(ds, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
        glx_ConfirmPress(ds, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        ASSERT_EQ(pres_SceneLastChart(s)->kind, CHART_TABLE);
        same(WordsOf(chart->object), "with the sample table added");
        ASSERT_TRUE(Issue(w, "UNDO"));
        glx_EventProcessPending();
        ASSERT_TRUE(Issue(w, "UNDO"));
        glx_EventProcessPending();
        same(WordsOf(chart->object), "with the table undone");
        ASSERT_TRUE(Issue(w, "REDO"));
        glx_EventProcessPending();
        same(WordsOf(chart->object), "with the table redone");

        Presentation* back = SavedAndReopened(p);
        ASSERT_NE(back, nullptr) << pres_LastError();
        SceneChart* bchart = nullptr;
        for (Ll2Node* k = back->scenes->head; k; k = k->next) {
            auto* bs = static_cast<Scene*>(k->data);
            for (Ll2Node* n = bs->charts ? bs->charts->head : nullptr; n; n = n->next) {
                auto* c = static_cast<SceneChart*>(n->data);
                if (c->kind == chart->kind && !bchart) bchart = c;
            }
        }
        ASSERT_NE(bchart, nullptr);
        same(WordsOf(bchart->object), "reopened");
        pres_Destroy(back);
        pres_SetCurrent(p);
        // The next kind on a scene of its own.
        ASSERT_TRUE(Issue(w, "C_ADDSLIDE"));
        glx_EventProcessPending();
        s = pres_CurrentScene(p);
        ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    }
}

// A column chart as a user makes it smaller: its handles stand on its
// frame (the background); the lower right one dragged up and left
// shrinks the whole picture, its words with it, each inside its frame.
// Saved and reopened it shows the same picture; Chart > Edit Data and OK
// lay it out again at its new size, every word whole.
TEST_F(ChartRoads, ChartMadeSmallerShowsWholeWordsAfterReopenAndEditData) {
    SceneChart* c = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(c->object, nullptr);
    EXPECT_EQ(TextsOverflowing(c->object), 0) << "a new chart's words fit their frames";
    float frame[4];
    ASSERT_TRUE(Bounds(g->frameSlot.object, frame));
    // Selected with a click on it: the handles stand on the frame.
    float wx, wy;
    WindowPoint(p, w, (frame[0] + frame[2]) / 2, (frame[1] + frame[3]) / 2, &wx, &wy);
    Script script;
    ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
    ASSERT_TRUE(ve_IsSelected(s->drawing, c->object)) << "the click selects the chart";
    Ll2List* handles = ob_HandleList(c->object);
    ASSERT_NE(handles, nullptr);
    ASSERT_EQ(handles->count, 8u);
    for (Ll2Node* n = handles->head; n; n = n->next) {
        auto* h = static_cast<ObHandle*>(n->data);
        const bool on_x = std::fabs(h->x - frame[0]) < 0.5f || std::fabs(h->x - frame[2]) < 0.5f ||
                          std::fabs(h->x - (frame[0] + frame[2]) / 2) < 0.5f;
        const bool on_y = std::fabs(h->y - frame[1]) < 0.5f || std::fabs(h->y - frame[3]) < 0.5f ||
                          std::fabs(h->y - (frame[1] + frame[3]) / 2) < 0.5f;
        EXPECT_TRUE(on_x && on_y) << "handle " << h->type << " at " << h->x << "," << h->y << " off the frame "
                                  << frame[0] << "," << frame[1] << " " << frame[2] << "," << frame[3];
    }
    // The lower right handle dragged a third of the way in.
    const float tx = frame[2] - (frame[2] - frame[0]) / 3, ty = frame[3] - (frame[3] - frame[1]) / 3;
    float hx, hy, mx, my, ex, ey;
    WindowPoint(p, w, frame[2], frame[3], &hx, &hy);
    WindowPoint(p, w, (frame[2] + tx) / 2, (frame[3] + ty) / 2, &mx, &my);
    WindowPoint(p, w, tx, ty, &ex, &ey);
    ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, hx, hy), Input(GLX_INPUT_DRAG, mx, my),
                                         Input(GLX_INPUT_DRAG, ex, ey), Input(GLX_INPUT_BUTTON_UP, ex, ey)}));
    float small[4];
    ASSERT_TRUE(Bounds(g->frameSlot.object, small));
    EXPECT_NEAR(small[0], frame[0], 1.0f) << "the upper left corner stays";
    EXPECT_NEAR(small[1], frame[1], 1.0f);
    EXPECT_NEAR(small[2], tx, 3.0f) << "the chart is made smaller";
    EXPECT_NEAR(small[3], ty, 3.0f);
    EXPECT_NEAR(g->bounds.h, small[3] - small[1], 0.5f) << "the bounds follow the frame";
    EXPECT_EQ(TextsOverflowing(c->object), 0) << "the words shrink with the chart";

    // Saved and reopened: the same picture in the same window size.
    ve_DeselectObject(s->drawing, c->object, 1);
    glx_EventProcessPending();
    GlxImage* before = glx_WindowSnapshot(&w->window);
    ASSERT_NE(before, nullptr);
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(bc->object, nullptr);
    EXPECT_EQ(TextsOverflowing(bc->object), 0) << "no word of the reopened chart is cut off";
    app_ShowPresentation(back, pres_FirstScene(back), 0);
    glx_EventProcessPending();
    DocWindow* bd = app_ViewWindow(back, VIEW_KIND_EDITOR);
    GlxDialog* bw = bd ? app_DocDialog(bd) : nullptr;
    ASSERT_NE(bw, nullptr);
    GlxImage* after = glx_WindowSnapshot(&bw->window);
    ASSERT_NE(after, nullptr);
    // The chart's pixels, the window's rows counted downwards.
    float x0, y0, x1, y1;
    WindowPoint(back, bw, small[0], small[1], &x0, &y0);
    WindowPoint(back, bw, small[2], small[3], &x1, &y1);
    const int H = after->height;
    const int px0 = int(x0) - 2, px1 = int(x1) + 2, py0 = H - int(y0) - 2, py1 = H - int(y1) + 2;
    const int area = (px1 - px0) * (py1 - py0);
    ASSERT_GT(area, 1000);
    EXPECT_LT(ChangedIn(before, after, px0, py0, px1, py1), area / 200) << "the reopened chart looks as it was saved";
    glx_ImageDestroy(before);
    glx_ImageDestroy(after);

    // Chart > Edit Data and OK on the reopened chart.
    w = bw;
    s = pres_FirstScene(back);
    WindowPoint(back, bw, (small[0] + small[2]) / 2, (small[1] + small[3]) / 2, &wx, &wy);
    ASSERT_TRUE(script.Play(&bw->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
    ASSERT_EQ(back->current_chart, bc);
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    auto* bg = static_cast<ChartGraph*>(bc->body);
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(bc->object, nullptr);
    EXPECT_EQ(TextsOverflowing(bc->object), 0) << "after Edit Data every word stands whole in its frame";
    std::vector<DrawObject*> texts;
    ChartTexts(bc->object, &texts);
    ASSERT_FALSE(texts.empty());
    const uint32_t want = uint32_t(bg->bounds.h * bg->footnoteRatio);
    for (DrawObject* t : texts) {
        auto* d = static_cast<DocKindData*>(t->kind_data);
        CharAttrs* end = txt_CharAttrsAt(d->text, d->text->length - 1, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->font.size, want) << "the text's end takes its font (the line's height)";
    }
}

}  // namespace
// A text block or a table deleted in the editor (Edit > Select All, Edit >
// Clear) and the presentation closed (File > Close, No to saving): the
// edit record that keeps the deleted object and the model's entry that
// keeps its chart both end, the chart freed once, after its object; also
// when the deletion was undone and redone, and when later edits push the
// deletion out of the journal first (the oldest entries go first then).
// The sanitizer watches for a chart freed twice.
TEST_F(ChartRoads, ChartsDeletedInTheEditorEndOnceWithTheirPresentation) {
    struct Road {
        const char* add;
        const char* then;   // U undo, R redo, A another text block
    };
    const Road roads[] = {{"ADD_BULLET", ""}, {"ADD_TABLE", ""}, {"ADD_BULLET", "UR"}, {"ADD_TABLE", "UR"},
                          {"ADD_BULLET", "U"}, {"ADD_BULLET", "AAAAAAAAAAAAAAAAAAAA"},
                          {"ADD_TABLE", "AAAAAAAAAAAAAAAAAAAA"}};
    auto menu = [&](const char* tag) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        ASSERT_TRUE(bar && glx_MenuEntryIsEnabled(bar, glx_InternTag(tag))) << tag;
        ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    MsgObserver old = msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
    for (const Road& road : roads) {
        SCOPED_TRACE(std::string(road.add) + " then " + road.then);
        if (!p) {
            p = new_document_window();
            ASSERT_NE(p, nullptr);
            app_SetCurrentViewKind(VIEW_KIND_EDITOR);
            app_ShowPresentation(p, pres_CurrentScene(p), 0);
            glx_EventProcessPending();
            w = Window(VIEW_KIND_EDITOR);
            ASSERT_NE(w, nullptr);
            s = pres_CurrentScene(p);
            ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
        }
        ASSERT_TRUE(Issue(w, road.add));   // the tool strip's button
        glx_EventProcessPending();
        if (!std::strcmp(road.add, "ADD_TABLE")) {
            glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
            glx_EventProcessPending();
        }
        const int charts = s->charts->count;
        ASSERT_GE(charts, 1);
        menu("C_MB_EDT_SALL");
        menu("C_MB_EDT_CLER");
        EXPECT_LT(int(s->charts->count), charts) << "the chart left the scene with its object";
        for (const char* k = road.then; *k; k++) {
            if (*k == 'U') menu("UNDO");
            else if (*k == 'R') menu("REDO");
            else {
                ASSERT_TRUE(Issue(w, "ADD_BULLET"));
                glx_EventProcessPending();
            }
        }
        menu("C_MB_FIL_CLOSE");
        for (int i = 0; i < 3; i++) glx_EventProcessPending();
        ASSERT_FALSE(pres_IsOpen(p));
        p = nullptr;
    }
    msg_SetObserver(old);
}

// Draw > Ungroup on a table made from the tool strip leaves it whole (its
// parts stay in its chart object), after undo and redo too, and closing
// the presentation then ends the table and its parts once.
TEST_F(ChartRoads, UngroupLeavesATableWhole) {
    const char* const roads[] = {"", "UR", "URUR"};
    auto menu = [&](const char* tag) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        ASSERT_TRUE(bar && glx_MenuEntryIsEnabled(bar, glx_InternTag(tag))) << tag;
        ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    MsgObserver old = msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
    for (const char* road : roads) {
        SCOPED_TRACE(std::string("ungroup then ") + road);
        if (!p) {
            p = new_document_window();
            ASSERT_NE(p, nullptr);
            app_SetCurrentViewKind(VIEW_KIND_EDITOR);
            app_ShowPresentation(p, pres_CurrentScene(p), 0);
            glx_EventProcessPending();
            w = Window(VIEW_KIND_EDITOR);
            ASSERT_NE(w, nullptr);
            s = pres_CurrentScene(p);
            ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
        }
        ASSERT_TRUE(Issue(w, "ADD_TABLE"));
        glx_EventProcessPending();
        glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
        glx_EventProcessPending();
        SceneChart* table = pres_SceneLastChart(s);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->kind, CHART_TABLE);
        DrawObject* whole = table->object;
        ASSERT_NE(whole, nullptr);
        menu("C_MB_EDT_SALL");
        menu("C_MB_DRW_UGRP");
        for (const char* k = road; *k; k++) menu(*k == 'U' ? "UNDO" : "REDO");
        EXPECT_EQ(table->object, whole) << "the table keeps its chart object";
        ASSERT_NE(tbl_Of(table), nullptr);
        ASSERT_NE(tbl_Of(table)->container, nullptr);
        EXPECT_EQ(tbl_Of(table)->container->parent, whole) << "the frame stays in the table";
        EXPECT_EQ(tbl_Of(table)->container->list_node, nullptr) << "the frame is not loose in the drawing";
        EXPECT_NE(whole->list_node, nullptr) << "the table stands on its scene";
        menu("C_MB_FIL_CLOSE");
        for (int i = 0; i < 3; i++) glx_EventProcessPending();
        ASSERT_FALSE(pres_IsOpen(p));
        p = nullptr;
    }
    msg_SetObserver(old);
}

namespace {
// Whether o stands in the list or inside one of its groups.
bool Holds(Ll2List* list, const DrawObject* o, int depth = 0) {
    for (Ll2Node* n = list && depth < 32 ? list->head : nullptr; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        if (m == o || (m && Holds(ob_Members(m), o, depth + 1))) return true;
    }
    return false;
}
}  // namespace

// A chart selected in the editor (its lone background while it has no
// data, or the whole chart) and redrawn from the datasheet window's Apply
// and OK: the selection then holds only objects of the drawing, and a
// press on the drawing finds their handles.
TEST_F(ChartRoads, ChartRedrawnFromItsDatasheetLeavesNoFreedObjectSelected) {
    for (int sample : {0, 1}) {
        SCOPED_TRACE(sample ? "a chart with sample data" : "a chart without data");
        ChartDialog* gallery = Gallery();
        ASSERT_NE(gallery, nullptr);
        GlxDialog* gd = &gallery->confirm->dialog;
        ASSERT_TRUE(
            glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")));
        glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), sample);
        cd_Press(gallery, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        GlxConfirm* ds = ds_DialogConfirm();
        if (!ds || !glx_WindowIsOpen(&ds->dialog.window)) {
            ASSERT_TRUE(Menu("C_EDITCHART"));
            glx_EventProcessPending();
            ds = ds_DialogConfirm();
        }
        ASSERT_NE(ds, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
        ASSERT_TRUE(Menu("C_MB_EDT_SALL"));
        glx_EventProcessPending();
        ASSERT_GT(ve_SelectionCount(s->drawing), 0);
        GlxDialogItem* edit = glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT");
        ASSERT_NE(edit, nullptr);
        auto put = [&](int column, int row, const char* text) {
            ds_MoveCursor(ds_DialogWindow(), column, row, 1);
            ds_ShowPosition();
            glx_TextItemSetTextNative(edit, "");
            glx_TextItemType(edit, text);
            key(ds, edit, GLX_KEY_TAB);
        };
        put(1, 1, "Year");
        put(2, 1, "Sales");
        put(1, 2, "A");
        put(2, 2, "5");
        put(1, 3, "B");
        put(2, 3, "8");
        for (int press : {int(GLX_CONFIRM_APPLY), int(GLX_CONFIRM_OK)}) {
            glx_ConfirmPress(ds, press);
            for (int i = 0; i < 5; i++) glx_EventProcessPending();
            Ll2List* sel = ve_Selection(s->drawing);
            for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next)
                EXPECT_TRUE(Holds(s->drawing->objects, static_cast<DrawObject*>(n->data)))
                    << "a selected object left the drawing";
        }
        // A press where the chart stands: the editor looks for a handle of
        // the selection under it.
        SceneChart* c = pres_SceneLastChart(s);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->object, nullptr);
        float b[4];
        ASSERT_EQ(ob_Bounds(c->object, b), 0);
        float wx, wy;
        WindowPoint(p, w, b[0], b[1], &wx, &wy);
        Script script;
        ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
        glx_EventProcessPending();
        ASSERT_TRUE(Menu("C_MB_EDT_SALL"));
        ASSERT_TRUE(Menu("C_MB_EDT_CLER"));
        glx_EventProcessPending();
    }
}

namespace {

// The table page of the attributes notebook, as the user works it: the
// table made from the tool strip, Table > Options... opens the notebook on
// the page, which shows the table's settings; ticking Footnote shows the
// footnote, unticking Border takes the border away, picking "Right" and
// "Bottom" in the choices justifies and aligns every cell; each is one
// Edit > Undo.  A second table made current puts its settings on the page.
TEST_F(ChartRoads, TablePageTogglesAndChoicesChangeTheTable) {
    auto add_table = [&]() -> SceneChart* {
        if (!Issue(w, "ADD_TABLE")) return nullptr;
        glx_EventProcessPending();
        glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
        glx_EventProcessPending();
        SceneChart* c = pres_SceneLastChart(s);
        return c && c->kind == CHART_TABLE ? c : nullptr;
    };
    SceneChart* c = add_table();
    ASSERT_NE(c, nullptr);
    TableChart* t = tbl_Of(c);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(p->current_chart, c);
    ASSERT_TRUE(Issue(w, "TABLE_OPTIONS"));
    glx_EventProcessPending();
    GlxDialog* nb = attr_NotebookDialog();
    ASSERT_NE(nb, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&nb->window));
    auto item = [&](const char* tag) {
        GlxDialogItem* i = glx_DialogFindItemNamed(nb, tag);
        EXPECT_NE(i, nullptr) << tag;
        return i;
    };
    // The page shows the table's settings.
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_FOOTNOTE")), (t->flags & TBL_FOOTNOTE) ? 1 : 0);
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_BORDER")), (t->flags & TBL_BORDER) ? 1 : 0);
    ASSERT_FALSE(t->flags & TBL_FOOTNOTE);
    ASSERT_TRUE(t->flags & TBL_BORDER);

    auto undo = [&] {
        ASSERT_TRUE(Menu("UNDO"));
        glx_EventProcessPending();
    };
    glx_ItemClick(item("TABLE_CHART_FOOTNOTE"));
    glx_EventProcessPending();
    EXPECT_TRUE(t->flags & TBL_FOOTNOTE) << "ticking Footnote shows the footnote";
    EXPECT_NE(t->titleObjects[2], nullptr);
    undo();
    EXPECT_FALSE(t->flags & TBL_FOOTNOTE) << "one Undo takes it away again";

    glx_ItemClick(item("TABLE_CHART_BORDER"));
    glx_EventProcessPending();
    EXPECT_FALSE(t->flags & TBL_BORDER) << "unticking Border takes the border away";
    glx_ItemClick(item("TABLE_CHART_BORDER"));
    glx_EventProcessPending();
    EXPECT_TRUE(t->flags & TBL_BORDER);
    glx_ItemClick(item("TABLE_CHART_ROWLINES"));
    glx_EventProcessPending();
    EXPECT_FALSE(t->flags & TBL_ROW_LINES);
    glx_ItemClick(item("TABLE_CHART_TITLE"));
    glx_ItemClick(item("TABLE_CHART_SUBTITLE"));
    glx_EventProcessPending();
    EXPECT_TRUE((t->flags & (TBL_TITLE | TBL_SUBTITLE)) == (TBL_TITLE | TBL_SUBTITLE));

    // The choices, picked as the user picks a row of a pop-up list: the
    // list's keys on the choice.
    auto pick = [&](const char* tag, int row) {
        GlxDialogItem* choice = item(tag);
        ASSERT_NE(choice, nullptr);
        while (glx_ListGetSelection(choice) != row) {
            const int before = glx_ListGetSelection(choice);
            GlxRect r;
            glx_ItemGetWindowRect(choice, &r);
            GlxInputEvent e{};
            e.type = GLX_INPUT_KEY_DOWN;
            e.key = before < row ? GLX_KEY_DOWN : GLX_KEY_UP;
            e.x = r.x + r.w / 2;   // the key goes to the choice under this point
            e.y = r.y + r.h / 2;
            glx_WindowSimulateInput(&nb->window, &e);
            e.type = GLX_INPUT_KEY_UP;
            glx_WindowSimulateInput(&nb->window, &e);
            glx_EventProcessPending();
            ASSERT_NE(glx_ListGetSelection(choice), before) << "the key moved the choice";
        }
    };
    pick("TABLE_CHART_JUST", 2);   // Right
    EXPECT_EQ(t->justification, 1);
    ASSERT_GT(t->rows * t->cols, 0);
    EXPECT_EQ(txt_ParaAttrsAt(t->cellTexts[0], 0, nullptr)->justification, 1);
    pick("TABLE_CHART_ALIGN", 2);  // Bottom
    EXPECT_EQ(t->valign, 1);
    undo();
    EXPECT_NE(t->valign, 1);
    EXPECT_EQ(t->justification, 1);

    // Another table with the border off: made current, the page shows it.
    SceneChart* c2 = add_table();
    ASSERT_NE(c2, nullptr);
    ASSERT_NE(c2, c);
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_BORDER")), 1);
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_TITLE")), 0);
    pres_SetCurrentChart(p, c);
    glx_EventProcessPending();
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_TITLE")), 1) << "the page shows the current table";
    EXPECT_EQ(glx_ToggleGetValue(item("TABLE_CHART_ROWLINES")), 0);
    EXPECT_EQ(glx_ListGetSelection(item("TABLE_CHART_JUST")), 2);
    glx_DialogClose(nb);
}

}  // namespace


namespace {

// The Table page of the notebook is enabled only while a table is the
// current chart or its object starts the editor's selection: with no
// chart, with a data chart made current and after a press on an empty spot
// of the page it is disabled; a press on the table enables it again.
TEST_F(ChartRoads, TablePageIsDisabledWithoutATable) {
    ASSERT_TRUE(Issue(w, "ATTRIB_PALETTE"));
    glx_EventProcessPending();
    GlxDialog* nb = attr_NotebookDialog();
    ASSERT_NE(nb, nullptr);
    GlxDialogItem* page = glx_DialogFindItemNamed(nb, "TABLE_CONTAINER");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(glx_ItemIsEnabled(page)) << "no chart yet";
    SceneChart* graph = AddChart("ADD_COLUMN");
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(p->current_chart, graph);
    EXPECT_FALSE(glx_ItemIsEnabled(page)) << "a data chart is current";

    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* table = pres_SceneLastChart(s);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->kind, CHART_TABLE);
    EXPECT_TRUE(glx_ItemIsEnabled(page)) << "a new table is current";
    EXPECT_EQ(tbl_Page()->table, table);

    // A press and release on the drawing at a page point.
    Script script;
    auto press = [&](float px, float py) {
        float x = 0, y = 0;
        WindowPoint(p, w, px, py, &x, &y);
        ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, x, y), Input(GLX_INPUT_BUTTON_UP, x, y)}));
    };
    TableChart* t = tbl_Of(table);
    ASSERT_NE(t, nullptr);
    Vrect* drawing = s->drawing;
    ASSERT_NE(drawing, nullptr);
    // Beside the table, where nothing stands.
    press(t->x + t->width + 20, t->y + t->height + 20);
    ASSERT_EQ(ve_SelectionCount(drawing), 0) << "the press found nothing";
    EXPECT_FALSE(glx_ItemIsEnabled(page)) << "nothing selected";
    EXPECT_EQ(tbl_Page()->table, nullptr);

    press(t->x + t->width / 2, t->y + t->height / 2);
    ASSERT_GT(ve_SelectionCount(drawing), 0);
    EXPECT_EQ(ve_SelectionFirst(drawing), table->object);
    EXPECT_TRUE(glx_ItemIsEnabled(page)) << "the table selected";
    EXPECT_EQ(tbl_Page()->table, table);

    glx_DialogClose(nb);
}

}  // namespace

namespace {

// Lines typed into a cell of a table in the editor window (a double click
// on the cell, letters and Return as keys) make the cell's row tall enough
// for them once the editing ends; the rows below move down and the table
// grows.  Saved and reopened, the row keeps its height.
TEST_F(ChartRoads, LinesTypedIntoACellGrowItsRow) {
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(60000);   // a slow machine still makes one double click
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* table = pres_SceneLastChart(s);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->kind, CHART_TABLE);
    TableChart* t = tbl_Of(table);
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->rows, 2);
    const float row0 = t->rowHeights[0], height0 = t->height;
    DrawObject* cell = t->cellObjects[0];
    float b[4];
    ASSERT_TRUE(Bounds(cell, b));
    float x = 0, y = 0;
    WindowPoint(p, w, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2, &x, &y);
    std::vector<GlxInputEvent> events;
    for (int k = 1; k <= 2; k++) {
        GlxInputEvent d = Input(GLX_INPUT_BUTTON_DOWN, x, y), u = Input(GLX_INPUT_BUTTON_UP, x, y);
        d.click_count = u.click_count = k;
        events.push_back(d);
        events.push_back(u);
    }
    auto key = [&](int code) {
        GlxInputEvent e = Input(GLX_INPUT_KEY_DOWN, x, y);
        e.key = code;
        events.push_back(e);
        e.type = GLX_INPUT_KEY_UP;
        events.push_back(e);
    };
    const int lines = 7;
    for (int i = 0; i < lines; i++) {
        if (i) key(GLX_KEY_RETURN);
        for (char ch : std::string("line")) key(ch);
    }
    Script script;
    ASSERT_TRUE(script.Play(&w->window, events));
    ASSERT_EQ(ve_EditedTextObject(s->drawing), cell) << "the double click edits the cell";
    ASSERT_TRUE(Menu("C_MB_EDT_SALL"));   // the editing ends
    glx_EventProcessPending();
    EXPECT_EQ(ve_EditedTextObject(s->drawing), nullptr);
    glx_EventSetDoubleClickInterval(interval);
    TextRecord* text = t->cellTexts[0];
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->length, lines * 5) << "seven lines of four letters and their ends";
    EXPECT_GT(t->rowHeights[0], row0 + 1) << "the row grew";
    EXPECT_NEAR(t->height - height0, t->rowHeights[0] - row0, 0.01f);
    ob_UpdateDisplay(cell);
    TextView* view = ob_doc_View(cell);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Bounds(cell, b));
    EXPECT_LE(view->frame_h, b[3] - b[1] + 0.01f) << "the lines fit in the cell";
    float below[4];
    ASSERT_TRUE(Bounds(t->cellObjects[t->cols], below));
    EXPECT_GE(below[1], b[1] + view->frame_h - 0.01f) << "the next row starts below the lines";
    const float grown = t->rowHeights[0];
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr);
    Scene* s2 = pres_CurrentScene(back) ? pres_CurrentScene(back) : pres_FirstScene(back);
    SceneChart* t2 = nullptr;
    for (Ll2Node* n = s2 && s2->charts ? s2->charts->head : nullptr; n; n = n->next)
        if (auto* c = static_cast<SceneChart*>(n->data); c && c->kind == CHART_TABLE) t2 = c;
    ASSERT_NE(t2, nullptr);
    EXPECT_NEAR(tbl_Of(t2)->rowHeights[0], grown, 0.01f);
    pres_Destroy(back);
}


// Tab moves the editing from cell to cell only in the text of the cell
// being edited: with a cell edited in the editor window, Tab on the grid
// of the table's datasheet window moves the sheet's cursor there, and the
// cell stays the one edited; Tab on the drawing area moves the editing on.
TEST_F(ChartRoads, TabInTheDatasheetWhileACellIsEditedStaysInTheSheet) {
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(60000);   // a slow machine still makes one double click
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* table = pres_SceneLastChart(s);
    ASSERT_TRUE(table && table->kind == CHART_TABLE);
    TableChart* t = tbl_Of(table);
    ASSERT_TRUE(t && t->cols >= 2);
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_TRUE(ds && glx_WindowIsOpen(&ds->dialog.window));
    auto* sheet = static_cast<Datasheet*>(table->content);
    ASSERT_NE(sheet, nullptr);
    // A double click on the first cell edits it.
    float b[4];
    ASSERT_TRUE(Bounds(t->cellObjects[0], b));
    float x = 0, y = 0;
    WindowPoint(p, w, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2, &x, &y);
    std::vector<GlxInputEvent> clicks;
    for (int k = 1; k <= 2; k++) {
        GlxInputEvent d = Input(GLX_INPUT_BUTTON_DOWN, x, y), u = Input(GLX_INPUT_BUTTON_UP, x, y);
        d.click_count = u.click_count = k;
        clicks.push_back(d);
        clicks.push_back(u);
    }
    Script script;
    ASSERT_TRUE(script.Play(&w->window, clicks));
    ASSERT_EQ(ve_EditedTextObject(s->drawing), t->cellObjects[0]) << "the double click edits the cell";
    // Tab on the datasheet's grid.
    ds_MoveCursor(ds_DialogWindow(), 1, 1, 1);
    ds_ShowPosition();
    GlxDialogItem* grid = glx_DialogFindItemNamed(&ds->dialog, "DS_LISTVIEW");
    ASSERT_NE(grid, nullptr);
    GlxInputEvent tab = Input(GLX_INPUT_KEY_DOWN, grid->rect.x + grid->rect.w / 2.0f, grid->rect.y + grid->rect.h / 2.0f);
    tab.key = GLX_KEY_TAB;
    GlxInputEvent up = tab;
    up.type = GLX_INPUT_KEY_UP;
    ASSERT_TRUE(script.Play(&ds->dialog.window, {tab, up}));
    EXPECT_EQ(sheet->anchor.column, 2) << "the sheet's cursor moved right";
    EXPECT_EQ(sheet->anchor.row, 1);
    EXPECT_EQ(ve_EditedTextObject(s->drawing), t->cellObjects[0]) << "the cell edited stays the one edited";
    // Tab on the drawing area moves the editing to the next cell.
    GlxInputEvent tab2 = Input(GLX_INPUT_KEY_DOWN, x, y);
    tab2.key = GLX_KEY_TAB;
    GlxInputEvent up2 = tab2;
    up2.type = GLX_INPUT_KEY_UP;
    ASSERT_TRUE(script.Play(&w->window, {tab2, up2}));
    EXPECT_EQ(ve_EditedTextObject(s->drawing), t->cellObjects[1]);
    ASSERT_TRUE(Menu("C_MB_EDT_SALL"));   // the editing ends
    glx_EventProcessPending();
    glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
    glx_EventSetDoubleClickInterval(interval);
}
}  // namespace

// Edit > Copy and Edit > Paste of a data chart in the editor: the pasted
// chart becomes a chart of the scene (the outliner and a save know it),
// with a graph of its own; undo and redo take it away and back, and
// closing the presentation ends both once.
TEST_F(ChartRoads, PastedDataChartBecomesAChartOfTheScene) {
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(s->charts->count, 1);
    auto menu = [&](const char* tag) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        ASSERT_TRUE(bar && glx_MenuClickEntry(bar, glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    menu("C_MB_EDT_SALL");
    menu("COPY");
    menu("PASTE");
    ASSERT_EQ(int(s->charts->count), 2) << "the pasted chart is not a chart of the scene";
    SceneChart* pasted = pres_SceneLastChart(s);
    ASSERT_NE(pasted, c);
    EXPECT_EQ(pasted->kind, c->kind);
    ASSERT_NE(pasted->object, nullptr);
    EXPECT_NE(pasted->object, c->object);
    bool in_scene = false;
    for (Ll2Node* n = s->drawing->objects->head; n; n = n->next) in_scene = in_scene || n->data == pasted->object;
    EXPECT_TRUE(in_scene) << "its object stands in the scene";
    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr);
    Scene* bs = pres_SceneByNumber(back, 1);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(int(bs->charts->count), 2);
    app_DestroyPresentation(back);
    menu("UNDO");
    EXPECT_EQ(int(s->charts->count), 1) << "undo takes the pasted chart away";
    menu("REDO");
    EXPECT_EQ(int(s->charts->count), 2) << "redo brings it back";
    for (const char* step : {"UNDO", "UNDO", "REDO", "REDO"}) menu(step);
    EXPECT_EQ(int(s->charts->count), 2);
}

namespace {

// The words of a chart's picture, one text each.
std::vector<std::string> ChartWordsOf(DrawObject* chart) {
    std::vector<DrawObject*> texts;
    ChartTexts(chart, &texts);
    std::vector<std::string> out;
    for (DrawObject* t : texts) {
        auto* d = static_cast<DocKindData*>(t->kind_data);
        if (!d || !d->text || d->text->length < 1) continue;
        const GlxChar* c = txt_GetChars(d->text, 0, d->text->length);
        std::string s = glx_StringToStd(std::u16string(c, size_t(d->text->length)).c_str());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        out.push_back(s);
    }
    return out;
}

bool Holds(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Edit > Find and Replace, Replace All of a series' name that stands in a
// column chart's datasheet: the chart is drawn again from the changed
// sheet (its legend shows the new name), Edit > Undo takes back the cell
// and the picture together (Redo gives both again), and the saved and
// reopened presentation holds the new name in its sheet and its picture.
TEST_F(ChartRoads, ReplaceAllInADatasheetRedrawsItsChart) {
    SceneChart* c = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    ASSERT_STREQ(ds_CellText(sheet, 1, 3), "S_Two") << "the sample's second series";
    ASSERT_TRUE(Holds(ChartWordsOf(c->object), "S_Two")) << "the legend names the series";

    ASSERT_TRUE(Menu("C_MB_EDT_FIND"));
    glx_EventProcessPending();
    GlxDialog* fd = tool_FindDialog();
    ASSERT_NE(fd, nullptr);
    auto type = [&](const char* tag, const char* text) { TypeInto(fd, tag, text); };
    type("FR_FINDTEXT", "S_Two");
    type("FR_REPLACETEXT", "Revenue");
    glx_ItemClick(glx_DialogFindItemNamed(fd, "FR_REPLACEALL"));
    glx_EventProcessPending();
    EXPECT_STREQ(ds_CellText(sheet, 1, 3), "Revenue");
    std::vector<std::string> words = ChartWordsOf(c->object);
    EXPECT_TRUE(Holds(words, "Revenue")) << "the legend shows the new name";
    EXPECT_FALSE(Holds(words, "S_Two")) << "and no longer the old one";

    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_STREQ(ds_CellText(sheet, 1, 3), "S_Two");
    words = ChartWordsOf(c->object);
    EXPECT_TRUE(Holds(words, "S_Two")) << "one Undo gives back the cell and the picture";
    EXPECT_FALSE(Holds(words, "Revenue"));
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_STREQ(ds_CellText(sheet, 1, 3), "Revenue");
    EXPECT_TRUE(Holds(ChartWordsOf(c->object), "Revenue"));

    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    EXPECT_STREQ(ds_CellText(static_cast<Datasheet*>(bc->content), 1, 3), "Revenue");
    words = ChartWordsOf(bc->object);
    EXPECT_TRUE(Holds(words, "Revenue")) << "the reopened chart shows what its sheet holds";
    EXPECT_FALSE(Holds(words, "S_Two"));
    pres_Destroy(back);
    pres_SetCurrent(p);
    tool_FindClose();
}

}  // namespace

namespace {

// Replace All chosen from the sorter's Edit menu while the sorter shows
// the scenes: the sorter draws the pictures of the scenes it changed at
// once (the title's words and the chart's legend), without a change of
// view.
TEST_F(ChartRoads, ReplaceAllFromTheSorterDrawsItsPicturesAgain) {
    SceneChart* c = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(Issue(w, "VIEW_SORTER"));
    glx_EventProcessPending();
    GlxDialog* sorter = Window(VIEW_KIND_SORTER);
    ASSERT_NE(sorter, nullptr);
    ASSERT_NE(srt_SorterArea(p), nullptr);
    ASSERT_TRUE(kvt::RunLoopUntil("the sorter drew the scene's picture",
                                  [&] { return s->thumbnail && !(s->layer_flags & SCENE_THUMB_STALE); }));
    GlxImage* before = glx_ImageCopy(s->thumbnail);
    ASSERT_NE(before, nullptr);

    GlxMenu* bar = glx_DialogGetMenuBar(sorter);
    ASSERT_TRUE(bar && glx_MenuClickEntry(bar, glx_InternTag("C_MB_EDT_FIND")));
    glx_EventProcessPending();
    GlxDialog* fd = tool_FindDialog();
    ASSERT_NE(fd, nullptr);
    auto type = [&](const char* tag, const char* text) { TypeInto(fd, tag, text); };
    type("FR_FINDTEXT", "S_Two");
    type("FR_REPLACETEXT", "Revenue and more words");
    glx_ItemClick(glx_DialogFindItemNamed(fd, "FR_REPLACEALL"));
    ASSERT_STREQ(ds_CellText(static_cast<Datasheet*>(c->content), 1, 3), "Revenue and more words");
    EXPECT_TRUE(kvt::RunLoopUntil("the sorter drew the changed scene's picture again",
                                  [&] { return s->thumbnail && !(s->layer_flags & SCENE_THUMB_STALE); }));
    EXPECT_GT(changed_pixels(before, s->thumbnail), 0) << "the picture shows the new words";
    glx_ImageDestroy(before);
    tool_FindClose();
}

}  // namespace

namespace {

// The page extent, left to right, of the words a chart text shows (its
// lines as laid out, through the object's matrix).
bool InkSpan(DrawObject* t, float* left, float* right) {
    ob_UpdateDisplay(t);
    TextView* v = ob_doc_View(t);
    auto* d = static_cast<DocKindData*>(t->kind_data);
    if (!v || !v->layout || !v->layout->children || !d) return false;
    float lo = 1e9f, hi = -1e9f;
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        auto* line = static_cast<TextBox*>(n->data);
        if (line->width <= 0) continue;
        lo = std::min(lo, line->x);
        hi = std::max(hi, line->x + line->width);
    }
    if (lo > hi) return false;
    const float* m = t->matrix;
    const float a = d->origin[0] + lo, b = d->origin[0] + hi;
    *left = std::min(m[0] * a + m[4], m[0] * b + m[4]);
    *right = std::max(m[0] * a + m[4], m[0] * b + m[4]);
    return true;
}

// A column chart made narrow, saved and reopened, then drawn again from
// its datasheet (Chart > Edit Data, OK): its words take a size the narrow
// chart holds, the words of its axes stand inside the chart's frame (the
// axis title and tick values ran past it at the full size) and no two
// words of the legend or of the category axis stand on each other.
TEST_F(ChartRoads, ANarrowedChartDrawnAgainKeepsItsWordsInsideIt) {
    SceneChart* c = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    float frame[4];
    ASSERT_TRUE(Bounds(g->frameSlot.object, frame));
    // Selected with a click, then its right edge's handle dragged in to
    // two fifths of the width.
    const float midy = (frame[1] + frame[3]) / 2, tx = frame[0] + (frame[2] - frame[0]) * 0.4f;
    float wx, wy, hx, hy, mx, my, ex, ey;
    WindowPoint(p, w, (frame[0] + frame[2]) / 2, midy, &wx, &wy);
    Script script;
    ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
    WindowPoint(p, w, frame[2], midy, &hx, &hy);
    WindowPoint(p, w, (frame[2] + tx) / 2, midy, &mx, &my);
    WindowPoint(p, w, tx, midy, &ex, &ey);
    ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, hx, hy), Input(GLX_INPUT_DRAG, mx, my),
                                         Input(GLX_INPUT_DRAG, ex, ey), Input(GLX_INPUT_BUTTON_UP, ex, ey)}));
    float narrow[4];
    ASSERT_TRUE(Bounds(g->frameSlot.object, narrow));
    ASSERT_LT(narrow[2] - narrow[0], (frame[2] - frame[0]) * 0.5f) << "the chart was made narrow";

    Presentation* back = SavedAndReopened(p);
    ASSERT_NE(back, nullptr) << pres_LastError();
    app_ShowPresentation(back, pres_FirstScene(back), 0);
    glx_EventProcessPending();
    DocWindow* bd = app_ViewWindow(back, VIEW_KIND_EDITOR);
    GlxDialog* bw = bd ? app_DocDialog(bd) : nullptr;
    ASSERT_NE(bw, nullptr);
    SceneChart* bc = pres_SceneLastChart(pres_FirstScene(back));
    ASSERT_NE(bc, nullptr);
    w = bw;
    s = pres_FirstScene(back);
    WindowPoint(back, bw, (narrow[0] + narrow[2]) / 2, (narrow[1] + narrow[3]) / 2, &wx, &wy);
    ASSERT_TRUE(script.Play(&bw->window, {Input(GLX_INPUT_BUTTON_DOWN, wx, wy), Input(GLX_INPUT_BUTTON_UP, wx, wy)}));
    ASSERT_EQ(back->current_chart, bc);
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_TRUE(ds && glx_WindowIsOpen(&ds->dialog.window));
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    auto* bg = static_cast<ChartGraph*>(bc->body);
    ASSERT_TRUE(bg && bc->object);
    float box[4];
    ASSERT_TRUE(Bounds(bg->frameSlot.object, box));

    std::vector<DrawObject*> texts;
    ChartTexts(bc->object, &texts);
    ASSERT_FALSE(texts.empty());
    struct Word {
        std::string text;
        float left, right, top;
    };
    std::vector<Word> words;
    for (DrawObject* t : texts) {
        float l = 0, r = 0, b[4];
        if (!InkSpan(t, &l, &r) || ob_Bounds(t, b) != 0) continue;
        auto* d = static_cast<DocKindData*>(t->kind_data);
        const GlxChar* ch = txt_GetChars(d->text, 0, d->text->length);
        std::string word = glx_StringToStd(std::u16string(ch, size_t(d->text->length - 1)).c_str());
        words.push_back({word, l, r, b[1]});
        // (The legend's width follows the lengths of its names, not the
        // chart's width: it is left out here.)
        if (word.rfind("S_", 0) == 0) continue;
        EXPECT_GE(l, box[0] - 0.5f) << word << " starts left of the chart";
        EXPECT_LE(r, box[2] + 0.5f) << word << " ends right of the chart";
    }
    // The legend's names and the category axis's names, each a row.
    for (const std::vector<std::string>& row : {std::vector<std::string>{"S_One", "S_Two", "S_Three"},
                                                std::vector<std::string>{"One", "Two", "Three", "Four"}}) {
        std::vector<const Word*> in;
        for (const Word& wd : words)
            if (std::find(row.begin(), row.end(), wd.text) != row.end()) in.push_back(&wd);
        ASSERT_EQ(in.size(), row.size());
        std::sort(in.begin(), in.end(), [](const Word* a, const Word* b) { return a->left < b->left; });
        for (size_t k = 1; k < in.size(); k++)
            EXPECT_LE(in[k - 1]->right, in[k]->left + 0.5f) << in[k - 1]->text << " runs into " << in[k]->text;
    }
    w = Window(VIEW_KIND_EDITOR);
    s = pres_CurrentScene(p);
}

// A pie chart whose datasheet File > Import... replaces by a sheet of three
// columns (an odd count, which makes no pies): the datasheet's Apply keeps
// the two pies made before; the first shows the new values, the second,
// whose value column is gone, has none, and the chart stays on its scene.
TEST_F(ChartRoads, PieSheetImportedWithAnOddColumnCountKeepsItsPies) {
    SceneChart* c = AddChart("ADD_PIE");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 6);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->seriesCount, 4);
    ASSERT_NE(g->pies, nullptr);
    ASSERT_EQ(g->pies->pieCount, 2);
    const std::string path = home_ + "/three.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("Fruit\tBoxes\tUse\nApples\t5\tCider\nPears\t7\tJuice\n", f);
    std::fclose(f);
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    ASSERT_TRUE(glx_MenuChoose(glx_DialogGetMenuBar(&ds->dialog), glx_InternTag("DS_FILE_IMP")));
    GlxConfirm* imp = prn_ImportDialog();
    ASSERT_NE(imp, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&imp->dialog.window));
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&imp->dialog, "IMP_FILE"), path.c_str());
    glx_ItemClick(glx_DialogFindItemNamed(&imp->dialog, "APPLY"));
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    ASSERT_STREQ(ds_CellText(sheet, 1, 3), "Use") << "the file is read into the sheet";
    glx_ConfirmPress(ds, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->seriesCount, 3);
    ASSERT_NE(g->pies, nullptr);
    ASSERT_EQ(g->pies->pieCount, 2) << "the pies made before stay";
    EXPECT_FLOAT_EQ(float(g->pies->pieList[0].total), 12.0f) << "the first pie shows the new values";
    EXPECT_FLOAT_EQ(float(g->pies->pieList[1].total), 0.0f) << "the second pie has no value column";
    ASSERT_NE(c->object, nullptr) << "the chart stays on its scene";
    bool in_scene = false;
    for (Ll2Node* n = s->drawing->objects->head; n; n = n->next) in_scene = in_scene || n->data == c->object;
    EXPECT_TRUE(in_scene);
}

}  // namespace

namespace {

// A chart added to a scene whose master holds a chart placeholder takes
// the placeholder's quarter-page box; its legend, below the chart, lies
// inside the box, under the category labels, each swatch inside it.
TEST_F(ChartRoads, LegendOfAChartInAPlaceholderBoxStaysInsideIt) {
    ASSERT_TRUE(Issue(w, "VIEW_MASTER"));
    glx_EventProcessPending();
    GlxDialog* mw = Window(VIEW_KIND_MASTER);
    ASSERT_NE(mw, nullptr);
    for (const char* tag : {"C_MB_CHR_ADDC", "C_MB_SET_TEMPLATE", "VIEW_EDITOR"}) {
        ASSERT_TRUE(Issue(mw, tag)) << tag;
        glx_EventProcessPending();
    }
    w = Window(VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    s = pres_CurrentScene(p);
    ASSERT_NE(s, nullptr);
    SceneChart* c = AddChart("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    const ChartRect b = g->bounds;
    ASSERT_LT(b.w, 600) << "the chart took the placeholder's box";
    ASSERT_LT(b.h, 450);
    LegendLayout* l = g->legend;
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->count, 3);
    EXPECT_GE(l->x, b.x);
    EXPECT_LE(l->x + l->w, b.x + b.w);
    EXPECT_LE(l->y + l->h, b.y + b.h + 0.01);
    for (int i = 0; i < l->count; i++) {
        float sb[4];
        ASSERT_TRUE(Bounds(l->swatchSlots[i].object, sb)) << i;
        EXPECT_GE(sb[0], b.x) << i;
        EXPECT_LE(sb[2], b.x + b.w) << i;
        EXPECT_LE(sb[3], b.y + b.h + 0.5) << i;
        EXPECT_LT(l->names[i].x, b.x + b.w) << i;
    }
    ChartAxis* x = g->axes ? g->axes->xAxis : nullptr;
    ASSERT_NE(x, nullptr);
    int labels = 0;
    for (int i = 0; i < x->tickCount; i++) {
        float tb[4];
        if (!Bounds(x->tickLabels[i].slot.object, tb)) continue;
        labels++;
        EXPECT_LE(tb[3], l->y + 0.5) << "category label " << i << " stands over the legend";
    }
    EXPECT_GT(labels, 0);
}

}  // namespace

// File > Page Setup with other margins moves and scales every object to
// the new page, and Drawing > Flip turns the selection over: a table's
// cells and lines stay where they stood in its frame.
TEST_F(ChartRoads, ANewPageOrAFlipKeepsATablesCellsInItsFrame) {
    app_PrintInit();   // the print commands, as the program joins them
    const char* const roads[] = {"page", "C_MB_DRW_FLIP_VERTI", "C_MB_DRW_FLIP_HORIZ"};
    for (const char* road : roads) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(Issue(w, "ADD_TABLE"));
        glx_EventProcessPending();
        glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
        glx_EventProcessPending();
        SceneChart* table = pres_SceneLastChart(s);
        ASSERT_NE(table, nullptr);
        TableChart* t = tbl_Of(table);
        ASSERT_TRUE(t && t->container && t->rows > 0 && t->cols > 0);
        // Each part's place in the frame, as fractions of the frame's size,
        // the edges in order whichever way the table was turned.
        auto places = [&] {
            std::vector<std::array<float, 4>> out;
            float f[4];
            if (!Bounds(t->container, f) || f[2] <= f[0] || f[3] <= f[1]) return out;
            auto add = [&](DrawObject* o) {
                float b[4];
                if (!Bounds(o, b)) return;
                out.push_back({(b[0] - f[0]) / (f[2] - f[0]), (b[1] - f[1]) / (f[3] - f[1]),
                               (b[2] - f[0]) / (f[2] - f[0]), (b[3] - f[1]) / (f[3] - f[1])});
            };
            for (int k = 0; k < t->rows * t->cols; k++) add(t->cellObjects[k]);
            for (int k = 0; k + 1 < t->cols; k++) add(t->colLines[k]);
            for (int k = 0; k + 1 < t->rows; k++) add(t->rowLines[k]);
            std::sort(out.begin(), out.end());
            return out;
        };
        const auto before = places();
        ASSERT_FALSE(before.empty());
        if (std::string(road) == "page") {
            ASSERT_TRUE(Issue(w, "C_MB_FIL_PGST"));
            glx_EventProcessPending();
            GlxConfirm* ps = prn_PageSetupDialog();
            ASSERT_TRUE(ps && glx_WindowIsOpen(&ps->dialog.window));
            GlxDialogItem* right = glx_DialogFindItemNamed(&ps->dialog, "PS_RIGHT");
            GlxDialogItem* top = glx_DialogFindItemNamed(&ps->dialog, "PS_TOP");
            ASSERT_TRUE(right && top);
            glx_TextItemSetTextNative(right, "2.5");
            glx_TextItemSetTextNative(top, "1.5");
            glx_ConfirmPress(ps, GLX_CONFIRM_OK);
        } else {
            ASSERT_TRUE(Menu("C_MB_EDT_SALL"));
            ASSERT_TRUE(Issue(w, road));
        }
        glx_EventProcessPending();
        const auto after = places();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++)
            for (int e = 0; e < 4; e++)
                EXPECT_NEAR(after[i][e], before[i][e], 0.01) << "part " << i << " edge " << e;
    }
}

// Edit > Find over a datasheet cell whose value is too long to show (a
// formula of 1,100 characters, shown as "<TOOLONG>"): Find Next steps
// through its value, each find in the text shown, and Replace All passes
// the formula over, goes on to the text cell after it and ends.
TEST_F(ChartRoads, FindInACellTooLongToShowStaysInsideTheTextShown) {
    SceneChart* c = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(c, nullptr);
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    Cell* cell = ds_CellNew();
    cell->content = ds_ParseFormula("REPT(\"q\",1100)", 3, 1);
    ASSERT_NE(cell->content, nullptr);
    ds_CellPut(sheet->store, 3, 1, cell);
    ds_CellEvaluate(cell, sheet->store);
    ASSERT_STREQ(ds_CellText(sheet, 1, 3), "<TOOLONG>");
    ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 1, 4, "q", 0), 0);

    ASSERT_TRUE(Menu("C_MB_EDT_FIND"));
    glx_EventProcessPending();
    GlxDialog* fd = tool_FindDialog();
    ASSERT_NE(fd, nullptr);
    auto type = [&](const char* tag, const char* text) { TypeInto(fd, tag, text); };
    type("FR_FINDTEXT", "q");
    for (int i = 0; i < 16; i++) {
        glx_ItemClick(glx_DialogFindItemNamed(fd, "FR_FIND"));
        glx_EventProcessPending();
    }
    type("FR_REPLACETEXT", "qq");
    glx_ItemClick(glx_DialogFindItemNamed(fd, "FR_REPLACEALL"));
    glx_EventProcessPending();
    EXPECT_EQ(ds_CellGet(sheet->store, 3, 1)->content->kind, (uint32_t)DS_CALL) << "the formula is kept";
    EXPECT_STREQ(ds_CellText(sheet, 1, 4), "qq") << "the text after the formula is replaced";
    tool_FindClose();
}
namespace {

// A press on a table selects its chart object, which makes the table the
// current chart: Chart > Edit Data then opens the table's cells, not the
// data sheet of the chart that was current before.
TEST_F(ChartRoads, APressOnATableMakesItTheChartEditDataOpens) {
    SceneChart* graph = AddChartAndCloseItsData("ADD_COLUMN");
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(Issue(w, "ADD_TABLE"));
    glx_EventProcessPending();
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(newtable_Build()), GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* table = pres_SceneLastChart(s);
    ASSERT_TRUE(table && table->kind == CHART_TABLE);
    // The column chart current (as the outliner makes it), then a press
    // on the table.
    pres_SetCurrentChart(p, graph);
    ASSERT_EQ(p->current_chart, graph);
    TableChart* t = tbl_Of(table);
    Script script;
    float x = 0, y = 0;
    WindowPoint(p, w, t->x + t->width / 2, t->y + t->height / 2, &x, &y);
    ASSERT_TRUE(script.Play(&w->window, {Input(GLX_INPUT_BUTTON_DOWN, x, y), Input(GLX_INPUT_BUTTON_UP, x, y)}));
    ASSERT_EQ(ve_SelectionFirst(s->drawing), table->object);
    EXPECT_EQ(p->current_chart, table);
    ASSERT_TRUE(Menu("C_EDITCHART"));
    glx_EventProcessPending();
    DsWindow* dw = ds_DialogWindow();
    ASSERT_NE(dw, nullptr);
    EXPECT_NE(table->content, nullptr);
    EXPECT_EQ(dw->sheet, table->content) << "the table's cells open";
    GlxConfirm* ds = ds_DialogConfirm();
    if (ds && glx_WindowIsOpen(&ds->dialog.window)) glx_ConfirmPress(ds, GLX_CONFIRM_CANCEL);
    glx_EventProcessPending();
}

}  // namespace
