// tbl_cmd.cpp - the table's start-up registrations, the new-table dialog
// ("ntableui.vr", NEWTABLE_CONFIRM), adding a table to a scene, and the
// table page of the attributes notebook (TABLE_CONTAINER) with its values
// and their apply as one undo group "Text Chart".
//
// The dialog and the page state are one record each per process (the
// program's one dialog and one notebook page).
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/datasheet/ds_dialog.h"
#include "chart/table/tbl_table.h"
#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_notebook.h"
#include "editor/ve_select.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "kit/glx_window_owner.h"
#include "views/ev_view.h"

namespace {

// ---- start-up ------------------------------------------------------------------------------

int (*g_next_after_load)(SceneChart*, DrawObject*, int) = nullptr;
ViewChartOps g_next_view{};

int after_load(SceneChart* c, DrawObject* o, int mode) {
    if (c && c->kind == CHART_TABLE) {
        // A chart object still being read is not yet in its drawing's
        // list: the flag read with the record tells then.
        TableChart* t = tbl_Of(c);
        tbl_RegisterObservers(c, (o && o->list_node) || (t && (t->flags & TBL_PLACED)) ? 1 : 0);
        return 0;
    }
    return g_next_after_load ? g_next_after_load(c, o, mode) : 0;
}

int place(SceneChart* c, Scene* s) {
    if (c && c->kind == CHART_TABLE) {
        if (c->loaded && c->object) tbl_RegisterObservers(c, c->object->list_node ? 1 : 0);
        return tbl_PlaceInScene(c, s);
    }
    return g_next_view.place_on_scene ? g_next_view.place_on_scene(c, s) : -1;
}

int remove(SceneChart* c, Scene* s) {
    if (c && c->kind == CHART_TABLE) return tbl_RemoveFromScene(c, s);
    return g_next_view.remove_from_scene ? g_next_view.remove_from_scene(c, s) : -1;
}

int table_ref(QxdrStream* s, TableChart** t) { return qxdr_table(s, t); }

// ---- the new-table dialog --------------------------------------------------------------------

struct NewTableDialog {
    GlxObject* dialog;        // NEWTABLE_CONFIRM, made on first use
    GlxDialogItem* rows_item;
    GlxDialogItem* cols_item;
    int rows, cols;           // 0 before the first ADD_TABLE
};
NewTableDialog g_dialog{};

void show_value(GlxDialogItem* item, int n) {
    if (!item) return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", unsigned(n));
    glx_TextItemSetTextNative(item, text);
}

void notice(const char* tag) {
    const PresShellHooks* h = pres_ShellHooks();
    if (h && h->notice) h->notice(tag, nullptr, 0);
}

// ---- the table page ------------------------------------------------------------------------

TablePageState g_page{};

// The page follows the current chart when it is a table (15/60, 15/62,
// and 15/83 after a drop on a document view), and the drawing editor's
// changes (17): the chart whose object starts the selection.  Any other
// chart, or none, leaves the page without a table and disabled.
EventHandler g_follow[4] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_PRES,
     .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_CHART,
     .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = 83, .subject = nullptr,
     .context = nullptr},
    {.registered = 0, .priority = 0, .category = 17, .code = 0, .subject = nullptr, .context = nullptr},
};

// The chart whose object is the first of a drawing's selection; null with
// nothing selected or another object first.
SceneChart* selected_chart(Vrect* drawing) {
    if (!drawing || ve_SelectionCount(drawing) < 1) return nullptr;
    DrawObject* first = ve_SelectionFirst(drawing);
    if (!first || first->kind != OB_KIND_CHART || !first->kind_data) return nullptr;
    return static_cast<ChartKindData*>(first->kind_data)->chart;
}

int follow(EventRecord* e) {
    if (!e) return 1;
    if (e->category == 17) {
        tbl_PageShow(selected_chart(e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing()));
        return 1;
    }
    Presentation* p = pres_Current();
    if (e->code == PRES_EVT_CURRENT_CHART && e->context) p = static_cast<Presentation*>(e->context);
    if (e->code == 83 && e->subject)
        if (Presentation* q = pres_FindByChart(static_cast<SceneChart*>(e->subject))) p = q;
    tbl_PageShow(p ? pres_CurrentChart(p) : nullptr);
    return 1;
}

// A notebook built later starts on the current table, or disabled.
void page_built() {
    Presentation* p = pres_Current();
    SceneChart* c = p ? pres_CurrentChart(p) : nullptr;
    Vrect* v = qve_CurrentDrawing();
    if (v && ve_SelectionCount(v) > 0) c = selected_chart(v);
    tbl_PageShow(c);
}

}  // namespace

void tbl_Init() {
    PresChartHooks hooks = *pres_ChartHooks();
    hooks.table_qxdr_ref = table_ref;
    hooks.table_new = tbl_NewFor;
    hooks.table_destroy = tbl_Destroy;
    pres_SetChartHooks(&hooks);
    DrawingHostOps ops = *dr_HostOps();
    if (ops.chart_after_load != after_load) {
        g_next_after_load = ops.chart_after_load;
        ops.chart_after_load = after_load;
    }
    ops.cell_input = tbl_KeyFilter;
    dr_SetHostOps(&ops);
    if (!g_follow[0].registered) evt_register(g_follow, 4, follow);
    attr_OnBuilt(page_built);
    // The data sheet's Apply fills a table chart from its sheet.
    DsApplyHooks apply = *ds_GetApplyHooks();
    apply.copy_to_table = tbl_FillFromDatasheet;
    ds_SetApplyHooks(&apply);
    const ViewChartOps* cur = view_ChartOps();
    if (!cur || cur->place_on_scene != place) {
        g_next_view = cur ? *cur : ViewChartOps{};
        const ViewChartOps mine = {.place_on_scene = place, .remove_from_scene = remove};
        view_SetChartOps(&mine);
    }
}

// ---- dialog values -----------------------------------------------------------------------------

int newtable_Rows() { return g_dialog.rows; }
int newtable_Cols() { return g_dialog.cols; }

void newtable_SetRows(int n) {
    if (n == g_dialog.rows) return;
    g_dialog.rows = n;
    show_value(g_dialog.rows_item, n);
}
void newtable_SetCols(int n) {
    if (n == g_dialog.cols) return;
    g_dialog.cols = n;
    show_value(g_dialog.cols_item, n);
}
void newtable_RowsUp() { newtable_SetRows(g_dialog.rows + 1 > TBL_MAX_ROWS ? TBL_MAX_ROWS : g_dialog.rows + 1); }
void newtable_RowsDown() { newtable_SetRows(g_dialog.rows - 1 < 1 ? 1 : g_dialog.rows - 1); }
void newtable_ColsUp() { newtable_SetCols(g_dialog.cols + 1 > TBL_MAX_COLS ? TBL_MAX_COLS : g_dialog.cols + 1); }
void newtable_ColsDown() { newtable_SetCols(g_dialog.cols - 1 < 1 ? 1 : g_dialog.cols - 1); }

// A count typed into the dialog: surrounding blanks allowed, then an
// optional sign and digits, nothing else.
int newtable_Commit(int is_rows, const char* text) {
    int current = is_rows ? g_dialog.rows : g_dialog.cols;
    GlxDialogItem* item = is_rows ? g_dialog.rows_item : g_dialog.cols_item;
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t') p++;
    const char* start = p;
    if (*p == '-' || *p == '+') p++;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    const char* end = p;
    while (*p == ' ' || *p == '\t') p++;
    if (end == start && !*p) return 3;   // empty: nothing changes
    if (end == digits || *p) {
        notice("TBL1001");
        show_value(item, current);
        return 2;
    }
    long n = std::strtol(start, nullptr, 10);
    if (end - digits > 6 || n < 0 || n > (is_rows ? TBL_MAX_ROWS : TBL_MAX_COLS)) {
        notice("TBL1000");
        show_value(item, current);
        return 1;
    }
    if (n == 0) return 3;
    if (is_rows) newtable_SetRows(int(n));
    else newtable_SetCols(int(n));
    return 0;
}

namespace {

void commit_item(GlxDialogItem* item, int is_rows) {
    if (!item) return;
    GlxChar* u = glx_TextItemGetText(item);
    std::string text = glx_StringToStd(u);
    glx_StringFree(u);
    newtable_Commit(is_rows, text.c_str());
}

void rows_notify(GlxDialogItem* item, GlxInputEvent* e) {
    if (e && e->type == GLX_INPUT_KEY_DOWN && e->key == GLX_KEY_RETURN) commit_item(item, 1);
}
void cols_notify(GlxDialogItem* item, GlxInputEvent* e) {
    if (e && e->type == GLX_INPUT_KEY_DOWN && e->key == GLX_KEY_RETURN) commit_item(item, 0);
}

template <void (*step)()>
void arrow_notify(GlxDialogItem*, GlxInputEvent* e) {
    if (e && e->type == GLX_INPUT_BUTTON_DOWN) return;
    step();
}

// Apply and OK: the table is added, or a refused count keeps the dialog.
int applied(GlxDialog*, GlxDialogItem*, void*) { return tbl_CmdNewTableApply(nullptr) ? 1 : 0; }

}  // namespace

GlxObject* newtable_Build() {
    if (g_dialog.dialog) return g_dialog.dialog;
    GlxObject* o = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("ntableui.vr");
        if (!root) return;
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("NEWTABLE_CONFIRM")); });
        glx_ResCloseFile(root);
    });
    if (!o) return nullptr;
    g_dialog.dialog = o;
    auto* d = reinterpret_cast<GlxDialog*>(o);
    g_dialog.rows_item = glx_DialogFindItemNamed(d, "TBL_ROWS");
    g_dialog.cols_item = glx_DialogFindItemNamed(d, "TBL_COLS");
    if (g_dialog.rows_item) glx_ItemSetNotify(g_dialog.rows_item, rows_notify);
    if (g_dialog.cols_item) glx_ItemSetNotify(g_dialog.cols_item, cols_notify);
    glx_ConfirmShowApply(reinterpret_cast<GlxConfirm*>(o));
    glx_ConfirmSetApply(reinterpret_cast<GlxConfirm*>(o), applied);
    if (GlxDialogItem* i = glx_DialogFindItemNamed(d, "TBL_ROWS_PAL_UP")) glx_ItemSetNotify(i, arrow_notify<newtable_RowsUp>);
    if (GlxDialogItem* i = glx_DialogFindItemNamed(d, "TBL_ROWS_PAL_DOWN")) glx_ItemSetNotify(i, arrow_notify<newtable_RowsDown>);
    if (GlxDialogItem* i = glx_DialogFindItemNamed(d, "TBL_COLS_PAL_UP")) glx_ItemSetNotify(i, arrow_notify<newtable_ColsUp>);
    if (GlxDialogItem* i = glx_DialogFindItemNamed(d, "TBL_COLS_PAL_DOWN")) glx_ItemSetNotify(i, arrow_notify<newtable_ColsDown>);
    return o;
}

GlxDialogItem* newtable_Item(int is_rows) { return is_rows ? g_dialog.rows_item : g_dialog.cols_item; }

int tbl_CmdAddTable() {
    GlxObject* o = newtable_Build();
    g_dialog.rows = g_dialog.cols = 0;   // shown again below
    newtable_SetRows(2);
    newtable_SetCols(2);
    if (!o) return -1;
    glx_WindowOpenAboveTopmost(&reinterpret_cast<GlxDialog*>(o)->window);
    return 0;
}

SceneChart* tbl_AddTable(Presentation* p, int rows, int cols) {
    if (!p) return nullptr;
    Scene* master = p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    Scene* s = p->view_words[0] == 1 ? master : p->current_scene;
    if (!s) return nullptr;
    SceneChart* c = pres_ChartNew(CHART_TABLE, 1);
    if (!c) return nullptr;
    if (!tbl_Of(c)) {   // no table library registered
        pres_ChartDestroy(c);
        return nullptr;
    }
    SceneChart* after = p->current_chart ? p->current_chart : pres_SceneLastChart(s);
    if (AddChartToSlide(p, c, s, after, 1) != 1) {
        pres_ChartDestroy(c);
        return nullptr;
    }
    // Without document views the chart is placed here.
    if (!c->object && s->drawing) tbl_PlaceInScene(c, s);
    if (s == p->current_scene) pres_SetCurrentChart(p, c);
    if (p->journal) undo_close_group(p->journal, nullptr);
    Presentation* before = pres_Current();
    if (before != p) pres_SetCurrent(p);
    tbl_SetDimensions(c, rows, cols);
    if (before != p) pres_SetCurrent(before);
    return c;
}

// NEWTABLE_CONFIRM_APPLY: the typed counts are taken first; a refused one
// keeps the dialog open and adds nothing.
SceneChart* tbl_CmdNewTableApply(Presentation* p) {
    if (g_dialog.rows_item) {
        GlxChar* u = glx_TextItemGetText(g_dialog.rows_item);
        std::string text = glx_StringToStd(u);
        glx_StringFree(u);
        int st = newtable_Commit(1, text.c_str());
        if (st == 1 || st == 2) return nullptr;
    }
    if (g_dialog.cols_item) {
        GlxChar* u = glx_TextItemGetText(g_dialog.cols_item);
        std::string text = glx_StringToStd(u);
        glx_StringFree(u);
        int st = newtable_Commit(0, text.c_str());
        if (st == 1 || st == 2) return nullptr;
    }
    int rows = g_dialog.rows > 0 ? g_dialog.rows : 2, cols = g_dialog.cols > 0 ? g_dialog.cols : 2;
    return tbl_AddTable(p ? p : pres_Current(), rows, cols);
}

// ---- the table page ------------------------------------------------------------------------

TablePageState* tbl_Page() { return &g_page; }

// The page's toggles and choices, in the order of their flags, and the
// choices' positions of the table's values (justification 0 left, 1 right,
// 2 centre, 3 full; alignment 0 top, 1 bottom, 2 centre).
const char* const kPageToggles[9] = {"TABLE_CHART_TITLE",   "TABLE_CHART_SUBTITLE", "TABLE_CHART_FOOTNOTE",
                                     "TABLE_CHART_BORDER",  "TABLE_CHART_ROWLINES", "TABLE_CHART_COLLINES",
                                     "TABLE_CHART_ROWFULL", "TABLE_CHART_COLFULL",  "TABLE_CHART_SHRINK"};
const uint32_t kPageToggleFlags[9] = {TBL_TITLE,     TBL_SUBTITLE,  TBL_FOOTNOTE,       TBL_BORDER,        TBL_ROW_LINES,
                                      TBL_COL_LINES, TBL_ROW_LINES_FULL, TBL_COL_LINES_FULL, TBL_SHRINK};

// The page's controls show the page's values (nothing before the notebook
// is built; its first showing reads them then).
void tbl_PageSync() {
    if (!attr_NotebookBuilt()) return;
    for (int k = 0; k < 9; k++)
        if (GlxDialogItem* i = attr_Find(kPageToggles[k]))
            glx_ToggleSetValue(i, (g_page.page_flags & kPageToggleFlags[k]) ? 1 : 0);
    static const int kJustPos[4] = {0, 2, 1, 3}, kAlignPos[3] = {0, 2, 1};
    if (GlxDialogItem* i = attr_Find("TABLE_CHART_JUST"); i && g_page.page_just >= 0 && g_page.page_just < 4)
        glx_ItemSetValue(i, kJustPos[g_page.page_just]);
    if (GlxDialogItem* i = attr_Find("TABLE_CHART_ALIGN"); i && g_page.page_align >= 0 && g_page.page_align < 3)
        glx_ItemSetValue(i, kAlignPos[g_page.page_align]);
}

void tbl_PageShow(SceneChart* c) {
    TableChart* t = c && c->kind == CHART_TABLE ? tbl_Of(c) : nullptr;
    GlxDialogItem* page = attr_NotebookBuilt() ? attr_Find("TABLE_CONTAINER") : nullptr;
    if (!t) {
        g_page.table = nullptr;
        if (page) glx_ItemDisable(page);
        return;
    }
    g_page.table = c;
    g_page.shown_flags = g_page.page_flags = t->flags;
    g_page.shown_just = g_page.page_just = t->justification;
    g_page.shown_align = g_page.page_align = t->valign;
    tbl_PageSync();
    if (page) glx_ItemEnable(page);
}

void tbl_PageApply() {
    TableChart* t = tbl_Of(g_page.table);
    if (!t) return;
    Presentation* p = pres_FindByChart(g_page.table);
    if (!p) p = pres_Current();
    UndoJournal* j = p ? p->journal : nullptr;
    bool changed = false;
    if ((g_page.page_flags & TBL_TITLES) != (t->flags & TBL_TITLES)) {
        tbl_SetTitles(g_page.table, g_page.page_flags & TBL_TITLES, j);
        changed = true;
    }
    if ((g_page.page_flags & TBL_OPTION_BITS) != (t->flags & TBL_OPTION_BITS) || g_page.page_just != t->justification ||
        g_page.page_align != t->valign) {
        tbl_SetOptions(g_page.table, g_page.page_flags & TBL_OPTION_BITS, g_page.page_just, g_page.page_align, j);
        changed = true;
    }
    if (changed && j) undo_close_group(j, "Text Chart");
    g_page.shown_flags = g_page.page_flags;
}

// A command of the page: the tag, and the pressed item's position in its
// palette (-1 when the command carries none).
void tbl_PageCommand(const char* tag, int item) {
    if (!tag) return;
    static const uint32_t kTitles[3] = {TBL_TITLE, TBL_SUBTITLE, TBL_FOOTNOTE};
    static const uint32_t kGrids[5] = {TBL_BORDER, TBL_ROW_LINES, TBL_COL_LINES, TBL_ROW_LINES_FULL, TBL_COL_LINES_FULL};
    static const struct {
        const char* tag;
        int just, align;
    } kJust[] = {{"TABLE_CHART_LEFT_JUST", 0, -1},    {"TABLE_CHART_CENTER_JUST", 2, -1},
                 {"TABLE_CHART_RIGHT_JUST", 1, -1},   {"TABLE_CHART_FULL_JUST", 3, -1},
                 {"TABLE_CHART_TOP_ALIGN", -1, 0},    {"TABLE_CHART_CENTER_ALIGN", -1, 2},
                 {"TABLE_CHART_BOTTOM_ALIGN", -1, 1}};
    // The page's own toggles and choices, by their tags.
    static const char* const kToggles[8] = {"TABLE_CHART_TITLE",   "TABLE_CHART_SUBTITLE", "TABLE_CHART_FOOTNOTE",
                                            "TABLE_CHART_BORDER",  "TABLE_CHART_ROWLINES", "TABLE_CHART_COLLINES",
                                            "TABLE_CHART_ROWFULL", "TABLE_CHART_COLFULL"};
    // A toggle of the page sets its flag to the toggle's state (the state
    // it shows after the user's click); without one it turns the flag over.
    for (int k = 0; k < 8; k++)
        if (!std::strcmp(tag, kToggles[k])) {
            if (item < 0) {
                tbl_PageCommand(k < 3 ? "TABLE_CHART_TITLES" : "TABLE_CHART_GRIDS", k < 3 ? k : k - 3);
                return;
            }
            const uint32_t bit = kPageToggleFlags[k];
            g_page.page_flags = item > 0 ? g_page.page_flags | bit : g_page.page_flags & ~bit;
            tbl_PageApply();
            return;
        }
    if (!std::strcmp(tag, "TABLE_CHART_JUST") || !std::strcmp(tag, "TABLE_CHART_ALIGN")) {
        // Item positions: left, centre, right, full; top, centre, bottom.
        static const int kJustOf[4] = {0, 2, 1, 3}, kAlignOf[3] = {0, 2, 1};
        bool just = tag[12] == 'J';
        if (item < 0 || item >= (just ? 4 : 3)) return;
        if (just) g_page.page_just = kJustOf[item];
        else g_page.page_align = kAlignOf[item];
        tbl_PageApply();
        return;
    }
    if (!std::strcmp(tag, "TABLE_CHART_TITLES") || !std::strcmp(tag, "TABLE_CHART_GRIDS")) {
        if (item < 0) return;
        bool titles = tag[12] == 'T';
        const uint32_t* bits = titles ? kTitles : kGrids;
        int n = titles ? 3 : 5;
        if (item < n) g_page.page_flags ^= bits[item];
    } else if (!std::strcmp(tag, "TABLE_CHART_SHRINK")) {
        g_page.page_flags = item > 0 ? g_page.page_flags | TBL_SHRINK : g_page.page_flags & ~TBL_SHRINK;
    } else {
        bool known = false;
        for (const auto& j : kJust)
            if (!std::strcmp(tag, j.tag)) {
                if (j.just >= 0) g_page.page_just = j.just;
                if (j.align >= 0) g_page.page_align = j.align;
                known = true;
            }
        if (!known) return;
    }
    tbl_PageApply();
}
