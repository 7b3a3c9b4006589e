// The datasheet window and its import dialog on the screen, driven as a
// user would: keys into the edit field, presses on the grid and the entry
// list, buttons and menu entries, against a presentation whose current
// chart the window follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_importdlg.h"
#include "chart/datasheet/ds_sheet.h"
#include "document/doc_test_util.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_window.h"
#include "kit/glx_listscroll.h"
#include "kit/glx_mem.h"
#include "resource/res.h"

namespace {

void start_ui() {
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
}

std::string native(const GlxChar* s) {
    char* n = s ? glx_StringToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

std::string text_of(GlxDialogItem* item) {
    GlxChar* t = glx_TextItemGetText(item);
    std::string s = native(t);
    glx_StringFree(t);
    return s;
}

GlxDialogItem* item(GlxConfirm* c, const char* tag) {
    GlxDialogItem* i = c ? glx_DialogFindItemNamed(&c->dialog, tag) : nullptr;
    EXPECT_NE(i, nullptr) << tag;
    return i;
}

void key(GlxConfirm* c, GlxDialogItem* target, int code) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    e.item = target;
    glx_EventDeliverInput(&c->dialog.window, &e);
}

// A press (and its release) at a point of a list, in the list's own
// coordinates (y up), delivered to its window as the screen would.
void press_list(GlxConfirm* c, GlxDialogItem* list, int x, int row) {
    GlxRect wr;
    glx_ItemGetWindowRect(list, &wr);
    int rh = glx_ListViewRowHeight(list);
    int from_top = (row - glx_ListViewTopRow(list)) * rh + rh / 2;
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = wr.x + x;
        e.y = wr.y + wr.h - from_top;
        e.click_count = 1;
        glx_EventDeliverInput(&c->dialog.window, &e);
    }
}

// The row of a list whose text is this, or -1.
int row_of(GlxDialogItem* list, const std::string& text) {
    for (int r = 0; r < glx_ListCount(list); ++r) {
        GlxChar* t = glx_ListGetString(list, r);
        std::string s = native(t);
        glx_StringFree(t);
        if (s == text) return r;
    }
    return -1;
}

bool is_open(GlxConfirm* c) { return c && glx_WindowIsOpen(&c->dialog.window); }
bool notice_open(GlxNotice* n) { return n && glx_WindowIsOpen(&n->dialog.window); }
std::string notice_text(GlxNotice* n) { return n ? native(n->text) : ""; }

// A presentation whose second scene holds a column chart with the sample
// data, a pie chart without a datasheet and a table chart.
struct Pres {
    Presentation* p = BuildPresentation();
    Scene* scene = pres_SceneByNumber(p, 2);
    SceneChart* bullets = static_cast<SceneChart*>(scene->charts->head->data);
    SceneChart* column = pres_ChartNew(1, 0);
    SceneChart* pie = pres_ChartNew(6, 0);
    SceneChart* table = pres_ChartNew(CHART_TABLE, 0);
    Pres() {
        Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
        ds_FillSampleData(d, DS_KIND_SERIES);
        column->content = d;
        Datasheet* t = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
        ds_FillSampleData(t, DS_KIND_TABLE);
        table->content = t;
        for (SceneChart* c : {column, pie, table}) AddChartToSlide(p, c, scene, pres_SceneLastChart(scene), 0);
        pres_SetCurrent(p);
    }
    ~Pres() { pres_Destroy(p); }
    Datasheet* sheet(SceneChart* c) { return static_cast<Datasheet*>(c->content); }
};

struct Applied {
    static SceneChart* graph;
    static SceneChart* table;
    static int rebuild(SceneChart* c) { graph = c; return 0; }
    static int copy(SceneChart* c) { table = c; return 0; }
};
SceneChart* Applied::graph;
SceneChart* Applied::table;

class DatasheetWindowOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        start_ui();
        ds_RegisterEvents();
    }
    void TearDown() override {
        prn_ImportDestroy();
        ds_DialogDestroy();
        ds_UnregisterEvents();
        ds_SetApplyHooks(nullptr);
        prn_SetDocumentDirHook(nullptr);
        pres_SetChartHooks(nullptr);
    }
};

// The window follows the current chart: a data chart's datasheet is bound
// (made when the chart has none), a bullet chart leaves it where it was.
TEST_F(DatasheetWindowOnScreen, FollowsTheCurrentChart) {
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    ASSERT_NE(ds_DialogWindow(), nullptr);
    EXPECT_EQ(ds_DialogWindow()->sheet, pr.sheet(pr.column));
    EXPECT_FALSE(is_open(ds_DialogConfirm()));   // bound, not shown
    pres_SetCurrentChart(pr.p, pr.pie);
    ASSERT_NE(pr.pie->content, nullptr);
    EXPECT_EQ(ds_DialogWindow()->sheet, pr.sheet(pr.pie));
    EXPECT_EQ(pr.sheet(pr.pie)->kind, (uint32_t)DS_KIND_PIE);
    EXPECT_EQ(pr.sheet(pr.pie)->view_columns, 9);
    EXPECT_TRUE(ds_SheetIsEmpty(pr.sheet(pr.pie)->store));   // no sample data
    pres_SetCurrentChart(pr.p, pr.bullets);
    EXPECT_EQ(ds_DialogWindow()->sheet, pr.sheet(pr.pie));
    pres_SetCurrentChart(pr.p, pr.table);   // a table chart is no data chart
    EXPECT_EQ(ds_DialogWindow()->sheet, pr.sheet(pr.pie));
}

// Apply hands the sheet to the chart engine or the table chart; with a
// bullet chart current it only writes its debug line.  Close hides the
// window; Import opens the import dialog.
TEST_F(DatasheetWindowOnScreen, ApplyCloseAndImport) {
    Pres pr;
    DsApplyHooks hooks{Applied::rebuild, Applied::copy};
    ds_SetApplyHooks(&hooks);
    Applied::graph = Applied::table = nullptr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr) << "datsheet.vr was not compiled";
    EXPECT_TRUE(is_open(c));
    glx_ItemClick(item(c, "APPLY"));
    EXPECT_EQ(Applied::graph, pr.column);
    pres_SetCurrentChart(pr.p, pr.table);
    glx_ItemClick(item(c, "APPLY"));
    EXPECT_EQ(Applied::table, pr.table);
    pres_SetCurrentChart(pr.p, pr.bullets);
    Applied::graph = nullptr;
    testing::internal::CaptureStdout();
    glx_ItemClick(item(c, "APPLY"));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Fix Me! - bring down datasheet if chart deselected"), std::string::npos);
    EXPECT_EQ(Applied::graph, nullptr);
    // Without a chart engine, Apply on a data chart fails and says so.
    ds_SetApplyHooks(nullptr);
    pres_SetCurrentChart(pr.p, pr.column);
    EXPECT_EQ(ds_ApplySheet(), QXDR_ERR_NO_HOOK);

    GlxMenu* bar = glx_DialogGetMenuBar(&c->dialog);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(glx_MenuChoose(bar, glx_InternTag("DS_FILE_CLOS")));
    EXPECT_FALSE(is_open(c));
    ASSERT_TRUE(glx_MenuChoose(bar, glx_InternTag("DS_FILE_IMP")));
    EXPECT_TRUE(is_open(prn_ImportDialog()));
}

// A cell's text stands in the middle of its cell, across and up and down:
// the ink of a short number and of a wider text is as far from the cell's
// left edge as from its right one, and as far from its top as from its
// bottom (within the rounding of a glyph's pixels).
TEST_F(DatasheetWindowOnScreen, CellTextIsCentred) {
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr);
    GlxDialogItem* edit = item(c, "DS_EDIT");
    GlxDialogItem* list = item(c, "DS_LISTVIEW");
    // A wider text typed into C4 as a user types it.
    press_list(c, list, 3 * 100 + 50, 4);
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "Wide WW");
    key(c, edit, GLX_KEY_RETURN);
    press_list(c, list, 5 * 100 + 50, 9);   // the cursor away from the cells looked at
    GlxImage* shot = glx_WindowSnapshot(&c->dialog.window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(list, &wr);
    const int rh = glx_ListViewRowHeight(list), top = glx_ListViewTopRow(list);
    struct Look {
        int row, column;
    };
    for (Look at : {Look{3, 2}, Look{4, 3}}) {
        // The cell in the list's coordinates (y up): columns 100 wide after
        // the row headers, rows down from the list's top.
        const int x0 = at.column * 100, x1 = x0 + 100;
        const int y1 = wr.h - (at.row - top) * rh, y0 = y1 - rh;
        int left = x1, right = x0 - 1, low = y1, high = y0 - 1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF;
                int lum = ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
                if (lum >= 3 * 100) continue;
                left = std::min(left, x), right = std::max(right, x);
                low = std::min(low, y), high = std::max(high, y);
            }
        ASSERT_LE(left, right) << "no text in row " << at.row << " column " << at.column;
        EXPECT_NEAR(left - x0, x1 - 1 - right, 2) << "row " << at.row << " column " << at.column;
        EXPECT_NEAR(low - y0, y1 - 1 - high, 4) << "row " << at.row << " column " << at.column;
    }
    glx_ImageDestroy(shot);
}

// Keys and presses: a number typed and Return stores it; a press on the
// grid picks the cell under the pointer; rows past the sheet refuse the
// entry and the window says so; a text longer than any buffer is kept.
TEST_F(DatasheetWindowOnScreen, TypingAndPointing) {
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr);
    GlxDialogItem* edit = item(c, "DS_EDIT");
    GlxDialogItem* list = item(c, "DS_LISTVIEW");
    GlxDialogItem* status = item(c, "DS_STATUS");

    // A press on list row 3, third cell (column 2: the row headers come first).
    press_list(c, list, 2 * 100 + 5, 3);
    EXPECT_EQ(d->current.column, 2);
    EXPECT_EQ(d->current.row, 3);
    EXPECT_EQ(native(status->title), "Pos: B3     ");
    EXPECT_EQ(text_of(edit), "5");   // the sample's B3
    // The first pixels of a cell belong to it, not to its left neighbour.
    press_list(c, list, 100, 2);
    EXPECT_EQ(d->current.column, 1);

    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, "42");
    key(c, edit, GLX_KEY_RETURN);
    EXPECT_EQ(ds_CellGet(d->store, 1, 2)->content->number, 42.0f);
    EXPECT_EQ(d->current.row, 3);

    // Long texts are stored whole.
    std::string long_text(300, 'w');
    long_text += "!";
    glx_TextItemSetTextNative(edit, "");
    glx_TextItemType(edit, long_text.c_str());
    key(c, edit, GLX_KEY_RETURN);
    ASSERT_NE(ds_CellGet(d->store, 1, 3), nullptr);
    EXPECT_EQ(std::string(ds_CellGet(d->store, 1, 3)->content->text), long_text);

    // Up from row 1 wraps to the last view row, 1026, past the sheet.
    ds_MoveCursor(ds_DialogWindow(), 1, 1, 1);
    ds_ShowPosition();
    key(c, edit, GLX_KEY_UP);
    ASSERT_EQ(d->current.row, 1026);
    // The grid scrolled to show the cursor's row.
    EXPECT_LE(glx_ListViewTopRow(list), 1026);
    EXPECT_GT(glx_ListViewTopRow(list) + glx_ListViewVisibleRows(list), 1026);
    uint32_t cells = ds_SheetCellCount(d->store);
    glx_TextItemType(edit, "7");
    key(c, edit, GLX_KEY_RETURN);
    EXPECT_EQ(ds_SheetCellCount(d->store), cells);
    EXPECT_EQ(ds_CellGet(d->store, 1, 1024), nullptr);
    ASSERT_TRUE(notice_open(ds_DialogNotice()));
    EXPECT_NE(notice_text(ds_DialogNotice()).find("row 1024"), std::string::npos);
    glx_NoticePress(ds_DialogNotice(), GLX_NOTICE_OK);
    // Return wrapped to row 1; a press still lands on the cell under the
    // pointer.
    ASSERT_EQ(d->current.row, 1);
    EXPECT_EQ(glx_ListViewTopRow(list), 1);
    press_list(c, list, 3 * 100 + 50, 4);
    EXPECT_EQ(d->current.column, 3);
    EXPECT_EQ(d->current.row, 4);
    // Columns past the list's width come into sight as the cursor goes
    // right; a press then lands on the column shown there.
    for (int i = 0; i < 20; ++i) key(c, edit, GLX_KEY_RIGHT);
    ASSERT_EQ(d->current.column, 23);
    GlxRect r;
    glx_ItemGetRect(list, &r);
    int last_slot = r.w / 100 - 1;   // the slot of the last whole cell
    press_list(c, list, last_slot * 100 + 50, 4);
    EXPECT_EQ(d->current.column, 23);
    press_list(c, list, 150, 4);
    EXPECT_EQ(d->current.column, 23 - last_slot + 1);
    // A column header selects the whole column and leaves the view.
    int top = glx_ListViewTopRow(list);
    press_list(c, list, 0, 0 + top);   // the row header of the top row: the whole row
    EXPECT_EQ(native(status->title), "Pos: Row " + std::to_string(top));
    EXPECT_EQ(glx_ListViewTopRow(list), top);
}

// Keys and presses as the host delivers them, through the widgets: each
// key goes to the widget under the given item (where the focus would be).
void host_key(GlxConfirm* c, GlxDialogItem* target, int code, int modifiers = 0) {
    GlxRect r;
    glx_ItemGetWindowRect(target, &r);
    for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.key = code;
        e.modifiers = modifiers;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        glx_WindowSimulateInput(&c->dialog.window, &e);
    }
}
void host_type(GlxConfirm* c, GlxDialogItem* target, const char* text) {
    for (const char* t = text; *t; ++t) host_key(c, target, (unsigned char)*t);
}
void host_press(GlxConfirm* c, GlxDialogItem* list, int x, int row) {
    GlxRect wr;
    glx_ItemGetWindowRect(list, &wr);
    int rh = glx_ListViewRowHeight(list);
    int from_top = (row - glx_ListViewTopRow(list)) * rh + rh / 2;
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = wr.x + x;
        e.y = wr.y + wr.h - from_top;
        e.click_count = 1;
        glx_WindowSimulateInput(&c->dialog.window, &e);
    }
}

// The keyboard road through the real widgets: a character typed on the
// grid starts an entry for the current cell, Return stores it and moves
// down, Tab moves right (Shift+Tab left) in the grid and in the field;
// an entry typed into the edit field is stored on Return and on Tab.
TEST_F(DatasheetWindowOnScreen, KeysThroughTheWidgets) {
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr);
    GlxDialogItem* edit = item(c, "DS_EDIT");
    GlxDialogItem* list = item(c, "DS_LISTVIEW");
    glx_EventProcessPending();

    // B2 (list slot 2, list row 2), then "9.5" and Return.
    host_press(c, list, 2 * 100 + 5, 2);
    ASSERT_EQ(d->current.column, 2);
    ASSERT_EQ(d->current.row, 2);
    host_type(c, list, "9");
    EXPECT_EQ(text_of(edit), "9");
    host_type(c, edit, ".5");
    host_key(c, edit, GLX_KEY_RETURN);
    ASSERT_NE(ds_CellGet(d->store, 2, 2), nullptr);
    EXPECT_EQ(ds_CellGet(d->store, 2, 2)->content->number, 9.5f);
    EXPECT_EQ(d->current.row, 3);
    EXPECT_EQ(text_of(edit), "5");   // B3 of the sample, ready to be typed over
    host_type(c, edit, "8");
    host_key(c, edit, GLX_KEY_RETURN);
    EXPECT_EQ(ds_CellGet(d->store, 2, 3)->content->number, 8.0f);   // B3
    host_key(c, edit, GLX_KEY_UP);
    EXPECT_EQ(d->current.row, 3);

    // Tab in the field moves right without storing; typing and Tab stores.
    host_key(c, edit, GLX_KEY_TAB);
    EXPECT_EQ(d->current.column, 3);
    EXPECT_EQ(ds_CellGet(d->store, 3, 3)->content->number, 6.0f);
    glx_TextItemSetTextNative(edit, "");
    host_type(c, edit, "abc");
    host_key(c, edit, GLX_KEY_TAB);
    EXPECT_EQ(d->current.column, 4);
    ASSERT_NE(ds_CellGet(d->store, 3, 3)->content->text, nullptr);
    EXPECT_EQ(std::string(ds_CellGet(d->store, 3, 3)->content->text), "abc");
    host_key(c, edit, GLX_KEY_TAB, GLX_MOD_SHIFT);
    EXPECT_EQ(d->current.column, 3);

    // On the grid: Tab, Return and the arrows move; nothing is stored.
    uint32_t cells = ds_SheetCellCount(d->store);
    host_press(c, list, 3 * 100 + 5, 4);
    ASSERT_EQ(d->current.column, 3);
    host_key(c, list, GLX_KEY_TAB);
    EXPECT_EQ(d->current.column, 4);
    host_key(c, list, GLX_KEY_RETURN);
    EXPECT_EQ(d->current.row, 5);
    host_key(c, list, GLX_KEY_UP);
    host_key(c, list, GLX_KEY_LEFT);
    EXPECT_EQ(d->current.column, 3);
    EXPECT_EQ(d->current.row, 4);
    EXPECT_EQ(ds_SheetCellCount(d->store), cells);
    // An empty cell typed from the grid.
    host_press(c, list, 5 * 100 + 5, 7);
    host_type(c, list, "4");
    host_type(c, edit, "2");
    host_key(c, edit, GLX_KEY_RETURN);
    ASSERT_NE(ds_CellGet(d->store, 5, 7), nullptr);
    EXPECT_EQ(ds_CellGet(d->store, 5, 7)->content->number, 42.0f);
    EXPECT_TRUE(is_open(c)) << "Return stays in the datasheet";
}

// After any move the field holds the new cell's value, all of it selected,
// so typing replaces it: 1, Return, Up, "15", Return stores 15, not 115;
// the same after the other arrows, from the field and from the grid.
TEST_F(DatasheetWindowOnScreen, TypingAfterAMoveReplacesTheValue) {
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr);
    GlxDialogItem* edit = item(c, "DS_EDIT");
    GlxDialogItem* list = item(c, "DS_LISTVIEW");
    glx_EventProcessPending();
    host_press(c, list, 2 * 100 + 5, 2);
    host_type(c, list, "1");
    host_key(c, edit, GLX_KEY_RETURN);
    ASSERT_EQ(ds_CellGet(d->store, 2, 2)->content->number, 1.0f);
    const struct { int there, back; } moves[] = {
        {GLX_KEY_DOWN, GLX_KEY_UP}, {GLX_KEY_RIGHT, GLX_KEY_LEFT}, {GLX_KEY_LEFT, GLX_KEY_RIGHT}, {GLX_KEY_UP, GLX_KEY_DOWN},
    };
    float want = 15;
    for (const auto& m : moves) {
        // Return went down to B3; come back to B2 by an arrow from the
        // field, then away and back again by the arrows of the case (the
        // field must not take the arrow itself, which would drop the
        // selection and put the caret at one end of the value).
        if (d->current.row != 2 || d->current.column != 2) host_key(c, edit, GLX_KEY_UP);
        host_key(c, edit, m.there);
        host_key(c, edit, m.back);
        ASSERT_EQ(d->current.column, 2);
        ASSERT_EQ(d->current.row, 2);
        std::string typed = std::to_string((int)want);
        host_type(c, edit, typed.c_str());
        EXPECT_EQ(text_of(edit), typed);
        host_key(c, edit, GLX_KEY_RETURN);
        EXPECT_EQ(ds_CellGet(d->store, 2, 2)->content->number, want) << "after the key " << m.there;
        want += 10;
    }
    // From the grid: an arrow there, then typing starts a new entry.
    host_key(c, list, GLX_KEY_UP);
    host_type(c, list, "7");
    host_key(c, edit, GLX_KEY_RETURN);
    EXPECT_EQ(ds_CellGet(d->store, 2, 2)->content->number, 7.0f);
}

// ---- the import dialog -------------------------------------------------------------

std::string g_folder;
GlxChar* folder_hook() { return glx_StringFromNative(g_folder.c_str()); }

void write(const std::string& path, const std::string& body) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
}

struct Folder {
    std::string root;
    Folder() {
        const char* tmp = getenv("TMPDIR");
        char tmpl[512];
        snprintf(tmpl, sizeof tmpl, "%s/dsimportXXXXXX", tmp ? tmp : "/tmp");
        root = mkdtemp(tmpl);
        mkdir((root + "/sub").c_str(), 0700);
        write(root + "/sales.csv", "Region,Units\nNorth,\"1,200\"\nSouth,SECRET-CONTENT-7\n");
        write(root + "/.hidden", "x");
        std::string tall;
        for (int i = 0; i < 1025; ++i) tall += "1\n";
        write(root + "/tall.txt", tall);
        write(root + "/sub/inner.csv", "in,side\n");
    }
    ~Folder() {
        for (const char* f : {"/sales.csv", "/.hidden", "/tall.txt", "/sub/inner.csv"}) unlink((root + f).c_str());
        rmdir((root + "/sub").c_str());
        rmdir(root.c_str());
    }
};

TEST_F(DatasheetWindowOnScreen, ImportDialogRoads) {
    Folder dir;
    g_folder = dir.root;
    prn_SetDocumentDirHook(folder_hook);
    Pres pr;
    pres_SetCurrentChart(pr.p, pr.column);
    Datasheet* d = pr.sheet(pr.column);
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 0, 1), 0);
    ASSERT_NE(ds_DialogConfirm(), nullptr);
    ASSERT_TRUE(glx_MenuChoose(glx_DialogGetMenuBar(&ds_DialogConfirm()->dialog), glx_InternTag("DS_FILE_IMP")));
    GlxConfirm* imp = prn_ImportDialog();
    ASSERT_NE(imp, nullptr) << "importdt.vr was not compiled";
    ASSERT_TRUE(is_open(imp));
    GlxDialogItem* list = item(imp, "IMP_PATHBUILDER");
    GlxDialogItem* file = item(imp, "IMP_FILE");
    EXPECT_EQ(text_of(item(imp, "IMP_PATH")), dir.root);
    EXPECT_EQ(glx_ListCount(list), 3);   // no entry beginning with "."
    int sub = row_of(list, "> sub"), sales = row_of(list, "   sales.csv");
    ASSERT_GE(sub, 0);
    ASSERT_GE(sales, 0);
    EXPECT_GE(row_of(list, "   tall.txt"), 0);

    // A file picked: its name in IMP_FILE; Open Folder cannot go into it.
    press_list(imp, list, 20, sales);
    EXPECT_EQ(text_of(file), "sales.csv");
    testing::internal::CaptureStdout();
    glx_ItemClick(item(imp, "IMP_DOWN"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR::S_prnImpGoDown...cannot go down any farther"),
              std::string::npos);
    EXPECT_EQ(std::string(prn_CurrentDirectory()), dir.root);

    // A double click on a folder goes into it; Up comes back.
    press_list(imp, list, 20, sub);
    press_list(imp, list, 20, sub);
    EXPECT_EQ(std::string(prn_CurrentDirectory()), dir.root + "/sub");
    EXPECT_EQ(row_of(list, "   inner.csv"), 0);
    glx_ItemClick(item(imp, "IMP_UP"));
    EXPECT_EQ(std::string(prn_CurrentDirectory()), dir.root);

    // The text options: comma-separated.
    glx_ItemClick(item(imp, "IMP_OPTIONS"));
    GlxConfirm* opt = prn_OptionsDialog();
    ASSERT_NE(opt, nullptr) << "toptions.vr was not compiled";
    EXPECT_TRUE(is_open(opt));
    PrnImportOptions o;
    int link = -1;
    prn_OptionsGet(&o, &link);
    EXPECT_EQ(o.field_kind, (uint32_t)PRN_DELIM_TAB);
    EXPECT_STREQ(o.record, "\n");
    EXPECT_STREQ(o.quote, "\"");
    EXPECT_EQ(link, 0);
    glx_ListSetSelection(item(opt, "PRNOPT_FIELD_DELIM"), PRN_DELIM_COMMA);
    glx_ItemClick(item(opt, "APPLY"));
    EXPECT_FALSE(is_open(opt));

    // Opening: the cells land in the datasheet; nothing of the file goes
    // to any output; the dialog closes and the window shows the new cells.
    press_list(imp, list, 20, row_of(list, "   sales.csv"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    glx_ItemClick(item(imp, "APPLY"));
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("SECRET-CONTENT"), std::string::npos) << out;
    EXPECT_FALSE(is_open(imp));
    EXPECT_STREQ(ds_CellText(d, 2, 2), "1200");
    EXPECT_STREQ(ds_CellText(d, 3, 2), "SECRET-CONTENT-7");
    EXPECT_EQ(ds_CellText(d, 5, 2), nullptr);   // the sample's cells are gone
    EXPECT_EQ(text_of(item(ds_DialogConfirm(), "DS_EDIT")), "Region");

    // A file that cannot be read, and one too long for a datasheet: the
    // notice says so and the datasheet stays as it was.
    CellStore* before = d->store;
    auto reopen = [&] {
        ASSERT_TRUE(glx_MenuChoose(glx_DialogGetMenuBar(&ds_DialogConfirm()->dialog), glx_InternTag("DS_FILE_IMP")));
        ASSERT_TRUE(is_open(imp));
    };
    reopen();
    glx_TextItemSetTextNative(file, "missing.csv");
    glx_ItemClick(item(imp, "APPLY"));
    ASSERT_TRUE(notice_open(prn_ImportNotice()));
    EXPECT_NE(notice_text(prn_ImportNotice()).find("could not be read"), std::string::npos);
    EXPECT_NE(notice_text(prn_ImportNotice()).find(dir.root + "/missing.csv"), std::string::npos);
    glx_NoticePress(prn_ImportNotice(), GLX_NOTICE_OK);
    reopen();
    glx_TextItemSetTextNative(file, "tall.txt");
    glx_ItemClick(item(imp, "APPLY"));
    EXPECT_NE(notice_text(prn_ImportNotice()).find("more than 1024 lines"), std::string::npos);
    glx_NoticePress(prn_ImportNotice(), GLX_NOTICE_OK);
    EXPECT_EQ(d->store, before);
    EXPECT_STREQ(ds_CellText(d, 2, 2), "1200");

    // A full path opens that file in its own folder, whatever the current
    // folder; a relative one is taken from the current folder.
    reopen();
    glx_ItemClick(item(imp, "IMP_HOME"));
    EXPECT_NE(std::string(prn_CurrentDirectory()), dir.root);
    glx_TextItemSetTextNative(file, (dir.root + "/sub/../sub/inner.csv").c_str());
    glx_ItemClick(item(imp, "APPLY"));
    EXPECT_STREQ(ds_CellText(d, 1, 2), "side");
    reopen();
    glx_TextItemSetTextNative(file, "");
    testing::internal::CaptureStdout();
    glx_ItemClick(item(imp, "APPLY"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR::S_prnImpDoOpen...file/dir cannot open file"),
              std::string::npos);
    glx_NoticePress(prn_ImportNotice(), GLX_NOTICE_OK);

    // Up at the root goes no farther.
    reopen();
    for (int i = 0; i < 64 && std::string(prn_CurrentDirectory()) != "/"; ++i) glx_ItemClick(item(imp, "IMP_UP"));
    ASSERT_EQ(std::string(prn_CurrentDirectory()), "/");
    testing::internal::CaptureStdout();
    glx_ItemClick(item(imp, "IMP_UP"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR::S_prnImpUpHandler...unable to go up any farther"),
              std::string::npos);
    EXPECT_EQ(std::string(prn_CurrentDirectory()), "/");

    // Without a data chart current nothing is read.
    pres_SetCurrentChart(pr.p, pr.bullets);
    EXPECT_EQ(prnRead("sales.csv", dir.root.c_str()), -1);
    EXPECT_NE(notice_text(prn_ImportNotice()).find("Select a chart"), std::string::npos);
    glx_NoticePress(prn_ImportNotice(), GLX_NOTICE_OK);
    EXPECT_STREQ(ds_CellText(d, 1, 2), "side");
    testing::internal::CaptureStdout();
    EXPECT_EQ(prn_ImportDialogCommand("IMPORT_DATA_HELP"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("IMPORT DATA help not implemented yet!!!"),
              std::string::npos);
}

}  // namespace
