// Windows, views and presentations that go while something still uses
// them, in the real program (a child process started as `kavaleer`
// starts, on the off-screen screen), driven through the kit's simulated
// input and the menus as a user drives it:
// - a path being drawn with the pen tool, its view switched away while
//   the pen waits for its next point: the pen stops, the next click lands
//   in the new view, and the program goes on;
// - the draw-tool panel, its presentation closed (the last one): a click
//   on its tools finds no presentation instead of the closed one.
// - a text begun in one presentation's window while another one is the
//   current presentation (its colour names its own presentation's
//   palette), the other presentation closed: the text keeps its colour.
// - a text made and typed in one presentation's window while another one
//   is current, its presentation closed, then Undo in the other: the edits
//   went to their own presentation's journal and went with it.
// - a table added in the master view, then another style applied (the old
//   masters go), then Undo and quitting: nothing the journal names is freed
//   under it.
// - on the navy style, a table's cells and the texts of a Select All, Copy
//   and Paste show the style's colours (they were black); a window tiled
//   while another presentation is current keeps its own style's colours.
// Each step waits for the state it needs; a child that dies (a sanitizer
// report) or hangs (the alarm) fails the case.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "common/kv_wait.h"
#include "core/loop.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_nudge.h"
#include "editor/ve_select.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/toolpanel.h"
#include "views/tool_style.h"
#include "chart/table/tbl_table.h"
#include "drawing/ob_object.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "core/ll2.h"

namespace {

// Runs the program with a script armed after start-up; the child's exit
// status (-1000 - signal when a signal ended it).
int RunProgram(void (*arm)()) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        unsetenv("ZEB_NO_MDI_LAF");
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

// Quitting questions answered "no" (nothing saved), every other "yes".
int AnswerNoToSaving(const char* tag, const GlxChar*, int, int) {
    return tag && (!std::strcmp(tag, "EXIT1000") || !std::strcmp(tag, "CLOSE1002")) ? 2 : 1;
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

void Menu(GlxDialog* w, const char* command) {
    if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(81);
}

void Click(GlxWindow* w, int x, int y, int clicks = 1) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = x;
    e.y = y;
    e.click_count = clicks;
    glx_WindowSimulateInput(w, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(w, &e);
}

// A click in the middle of the current window's drawing area, offset a
// little each time so that no two make a double click unless asked.
void ClickInDrawingArea(int offset, int clicks = 1) {
    GlxDialog* w = CurrentWindow();
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(82);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    Click(&w->window, r.x + r.w / 3 + offset, r.y + r.h / 3 + offset, clicks);
}

// A cell of the view buttons C_SC2 (1 the editor, 3 the master view).
void ClickView(int column) {
    GlxDialog* w = CurrentWindow();
    GlxDialogItem* pal = w ? glx_DialogFindItemNamed(w, "C_SC2") : nullptr;
    if (!pal) _exit(83);
    GlxRect r;
    glx_ItemGetWindowRect(pal, &r);
    Click(&w->window, r.x + column * 26 + 13, r.y + r.h / 2);
}

// The cell of a tool in the draw-tool panel's "TOOLS" palette, clicked.
void ClickTool(const char* tag) {
    GlxDialog* panel = tool_Panel();
    GlxDialogItem* pal = panel ? glx_DialogFindItemNamed(panel, "TOOLS") : nullptr;
    if (!pal) _exit(84);
    const int rows = glx_PaletteRows(pal), cols = glx_PaletteColumns(pal);
    GlxRect r;
    glx_ItemGetWindowRect(pal, &r);
    for (int row = 0; row < rows; row++)
        for (int col = 0; col < cols; col++)
            if (glx_PaletteItemGetTag(pal, row, col) == glx_InternTag(tag)) {
                Click(&panel->window, r.x + col * r.w / cols + r.w / cols / 2,
                      r.y + r.h - row * r.h / rows - r.h / rows / 2);
                return;
            }
    _exit(85);
}

// A key typed into the drawing area of a window, as the keyboard gives it.
void TypeInto(GlxDialog* w, const char* text) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(89);
    glx_ItemSetFocus(area);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    for (const char* c = text; *c; c++) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = (unsigned char)*c;
        e.x = r.x + r.w / 3;
        e.y = r.y + r.h / 3;
        glx_WindowSimulateInput(&w->window, &e);
        e.type = GLX_INPUT_KEY_UP;
        glx_WindowSimulateInput(&w->window, &e);
    }
}

GlxDialog* EditorOf(Presentation* p) {
    DocWindow* w = p ? app_ViewWindow(p, VIEW_KIND_EDITOR) : nullptr;
    return w ? app_DocDialog(w) : nullptr;
}

// The button pressed or released at a third of the window's drawing area
// (a press that starts a tool runs the tool's loop until the release).
void Press(GlxDialog* w, int type) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(90);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.type = type;
    e.x = r.x + r.w / 3;
    e.y = r.y + r.h / 3;
    e.click_count = 1;
    glx_WindowSimulateInput(&w->window, &e);
}

Presentation* g_first = nullptr;
Presentation* g_second = nullptr;
GlxWindow* g_raised = nullptr;

// Whether `p` is current after its window `w` was raised.  Another
// window's activation may still be on its way through the event loop when
// the raise is made, and take the keys back after it: the window is raised
// again, as a user would click it again.
bool CurrentOnceRaised(Presentation* p, GlxWindow* w) {
    if (pres_Current() == p) return true;
    if (w && glx_WindowIsOpen(w)) glx_WindowRaise(w);
    return false;
}
Palette* g_second_palette = nullptr;
ColorValue* g_foreign = nullptr;

// The character colour of a text object of the presentation's current
// scene that names a palette, or null.
ColorValue* ForeignColour(Presentation* p, const Palette* pal) {
    Scene* sc = p ? p->current_scene : nullptr;
    for (Ll2Node* n = sc && sc->drawing && sc->drawing->objects ? sc->drawing->objects->head : nullptr; n;
         n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || o->kind != OB_KIND_TEXT || !o->kind_data) continue;
        TextRecord* t = static_cast<DocKindData*>(o->kind_data)->text;
        for (TextRun* r = t ? t->run_head : nullptr; r; r = r->next) {
            if (r->kind != TXT_RUN_CHAR || !r->attrs) continue;
            ColorValue* c = &static_cast<CharAttrs*>(r->attrs)->color;
            if (c->kind == CLR_INDEX && c->c.palette == pal) return c;
        }
    }
    return nullptr;
}

bool PanelOpen() { return tool_Panel() && glx_WindowIsOpen(&tool_Panel()->window); }

int EditorTool() {
    EditState* st = ve_State(qve_CurrentDrawing());
    return st ? st->tool : -1;
}

}  // namespace

// The pen waits for the path's next point in a loop of its own; the user
// clicks the Master view button meanwhile (the editor's view, its device
// and its editing state go): the pen stops there, and the next path is
// drawn in the master view, ended by a double click.
TEST(CloseRoads, PenPathEndsWhenItsViewIsSwitchedAway) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the editor's window is open", [] { return WindowOpen() && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
             [] { Menu(CurrentWindow(), "DRAW_TOOLS"); }},
            {"the draw-tool panel is open", PanelOpen, [] { ClickTool("BEZIL"); }},
            {"the pen is the editor's tool", [] { return EditorTool() == TOOL_PEN; },
             [] { ClickInDrawingArea(0); }},
            {"the pen waits for the path's next point", [] { return util_loop_depth() > 1; },
             [] { ClickView(3); }},
            {"the master view", [] { return app_CurrentViewKind() == VIEW_KIND_MASTER && WindowOpen(); }, nullptr},
            {"the pen has stopped", [] { return util_loop_depth() == 1; }, [] { ClickInDrawingArea(7); }},
            {"a path begun in the master view", [] { return util_loop_depth() > 1; },
             [] { ClickInDrawingArea(30, 2); }},
            {"the master view's path ended", [] { return util_loop_depth() == 1; }, [] { ClickView(1); }},
            {"the editor again", [] { return app_CurrentViewKind() == VIEW_KIND_EDITOR && WindowOpen(); },
             [] { Menu(CurrentWindow(), "C_MB_FIL_EXIT"); }},
        });
    });
    EXPECT_EQ(st, 0);
}

// The draw-tool panel stays open after the last presentation has closed;
// a click on one of its tools then acts on no presentation.
TEST(CloseRoads, ToolPanelForgetsItsClosedPresentation) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the editor's window is open", WindowOpen, [] { Menu(CurrentWindow(), "DRAW_TOOLS"); }},
            {"the draw-tool panel is open", PanelOpen,
             [] {
                 if (tool_PanelPresentation() != pres_Current()) _exit(86);
                 Menu(CurrentWindow(), "C_MB_FIL_CLOSE");
             }},
            {"no presentation is open", [] { return !pres_Current() && (!pres_OpenList() || !pres_OpenList()->count); },
             [] {
                 if (!PanelOpen()) _exit(87);
                 ClickTool("RECTANGLES");
                 ClickTool("POINTER");
                 if (tool_PanelPresentation()) _exit(88);
                 Menu(reinterpret_cast<GlxDialog*>(app_MdiFrame()), "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

// The first presentation's text tool chosen; a second presentation made
// (the current one now); a text begun in the first one's window: its
// colour names the first one's palette, not the current one's; the second
// one closed: the text keeps its colour, and the first one's window
// repaints.
TEST(CloseRoads, TextOfAClosedPresentationsPaletteStillDraws) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the first presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "DRAW_TOOLS");
             }},
            {"the draw-tool panel is open", PanelOpen, [] { ClickTool("TEXT_TOOL"); }},
            {"the text tool is the first presentation's tool", [] { return EditorTool() == TOOL_TEXT; },
             [] { Menu(CurrentWindow(), "C_MB_FIL_NEW"); }},
            {"the second presentation's window is open",
             [] { return pres_Current() && pres_Current() != g_first && WindowOpen(); },
             [] {
                 g_second = pres_Current();
                 Press(EditorOf(g_first), GLX_INPUT_BUTTON_DOWN);
             }},
            {"the text tool follows the press", [] { return util_loop_depth() > 1; },
             [] { Press(EditorOf(g_first), GLX_INPUT_BUTTON_UP); }},
            {"the text tool has made its text", [] { return util_loop_depth() == 1 && txt_ActiveView(); },
             [] { TypeInto(EditorOf(g_first), "Walk"); }},
            {"the text is typed", [] { return util_loop_depth() == 1; },
             [] {
                 // The text made takes its own presentation's colours,
                 // not the current one's.
                 g_second_palette = g_second->style->sheet->palette;
                 if (ForeignColour(g_first, g_second_palette)) _exit(93);
                 g_foreign = ForeignColour(g_first, g_first->style->sheet->palette);
                 if (!g_foreign) _exit(98);
                 Menu(EditorOf(g_second), "C_MB_FIL_CLOSE");
             }},
            {"the second presentation has closed", [] { return !pres_IsOpen(g_second) && pres_IsOpen(g_first); },
             [] {
                 // The colour keeps what it showed, as a colour of its own.
                 if (g_foreign->kind == CLR_INDEX && g_foreign->c.palette == g_second_palette) _exit(94);
                 GlxDialog* w = EditorOf(g_first);
                 if (!w) _exit(91);
                 glx_ItemInvalidate(glx_DialogFindItemNamed(w, "E_DR"));
                 GlxImage* shot = glx_WindowSnapshot(&w->window);
                 if (!shot) _exit(92);
                 glx_ObjectDestroy(&shot->object);
                 Menu(w, "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

namespace {
int32_t g_second_entries = -1;

bool MasterHoldsATable() {
    Presentation* p = pres_Current();
    Scene* m = p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    for (Ll2Node* n = m && m->charts ? m->charts->head : nullptr; n; n = n->next)
        if (static_cast<SceneChart*>(n->data)->kind == CHART_TABLE) return true;
    return false;
}

bool StyleDialogOpen() {
    GlxConfirm* d = tool_StyleDialog(STYLE_DIALOG_APPLY);
    return d && glx_WindowIsOpen(&d->dialog.window);
}
}  // namespace

// A text made and typed in the first presentation's window while a second
// one is current: its creation and its typing are the first
// presentation's edits, in its own journal.  The first one closed, Undo
// in the second has nothing of it to replay.
TEST(CloseRoads, EditsOfAClosedPresentationAreNotUndoneInAnother) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the first presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "DRAW_TOOLS");
             }},
            {"the draw-tool panel is open", PanelOpen, [] { ClickTool("TEXT_TOOL"); }},
            {"the text tool is the first presentation's tool", [] { return EditorTool() == TOOL_TEXT; },
             [] { Menu(CurrentWindow(), "C_MB_FIL_NEW"); }},
            {"the second presentation's window is open",
             [] { return pres_Current() && pres_Current() != g_first && WindowOpen(); },
             [] {
                 g_second = pres_Current();
                 g_second_entries = g_second->journal->total;
                 Press(EditorOf(g_first), GLX_INPUT_BUTTON_DOWN);
             }},
            {"the text tool follows the press", [] { return util_loop_depth() > 1; },
             [] { Press(EditorOf(g_first), GLX_INPUT_BUTTON_UP); }},
            {"the text tool has made its text", [] { return util_loop_depth() == 1 && txt_ActiveView(); },
             [] { TypeInto(EditorOf(g_first), "Walk"); }},
            {"the text is typed", [] { return util_loop_depth() == 1; },
             [] {
                 // The creation and the typing are the first one's.
                 if (g_second->journal->total != g_second_entries) _exit(95);
                 if (g_first->journal->total == 0) _exit(96);
                 Menu(EditorOf(g_first), "C_MB_FIL_CLOSE");
             }},
            {"the first presentation has closed", [] { return !pres_IsOpen(g_first) && pres_IsOpen(g_second); },
             [] {
                 GlxDialog* w = EditorOf(g_second);
                 if (!w) _exit(97);
                 Menu(w, "UNDO");
                 Menu(w, "UNDO");
                 Menu(w, "REDO");
                 Menu(w, "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

// A table added to the scene master in the master view; Presentation >
// Style... applies another style, whose masters take the old ones' place
// (the old ones are freed); Undo, Redo and quitting without saving then
// meet nothing freed.
TEST(CloseRoads, UndoAfterAStyleReplacedTheMasterWithItsTable) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the presentation's window is open", WindowOpen, [] { Menu(CurrentWindow(), "VIEW_MASTER"); }},
            {"the master view", [] { return app_CurrentViewKind() == VIEW_KIND_MASTER && WindowOpen(); },
             [] {
                 glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_TABLE"), nullptr);
                 auto* confirm = reinterpret_cast<GlxConfirm*>(newtable_Build());
                 if (!confirm || !glx_WindowIsOpen(&confirm->dialog.window)) _exit(95);
                 glx_ConfirmPress(confirm, GLX_CONFIRM_OK);
             }},
            {"the scene master holds the table", MasterHoldsATable,
             [] { Menu(CurrentWindow(), "C_MB_PRE_STYL"); }},
            {"the style dialog is open", StyleDialogOpen,
             [] {
                 Style* before = pres_Current()->style;
                 GlxChar* path = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
                 int applied = tool_StyleConfirm(STYLE_DIALOG_APPLY, path);
                 glx_StringFree(path);
                 if (applied != 1 || pres_Current()->style == before) _exit(96);
             }},
            {"the style is applied", [] { return !StyleDialogOpen() && WindowOpen(); },
             [] {
                 Menu(CurrentWindow(), "UNDO");
                 Menu(CurrentWindow(), "UNDO");
                 Menu(CurrentWindow(), "REDO");
                 Menu(CurrentWindow(), "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

namespace {
Palette* PaletteOf(Presentation* p) { return p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr; }

// The RGB the text's first characters show, as the text engine draws,
// prints and publishes them; -1 when their colour resolves to nothing.
long ShownColour(TextRecord* t) {
    const CharAttrs* a = t ? txt_CharAttrsAt(t, 0, nullptr) : nullptr;
    int r = 0, g = 0, b = 0;
    if (!a || pres_ColorToRGB(&a->color, &r, &g, &b) != 0) return -1;
    return (long(r) << 16) | (g << 8) | b;
}

long PaletteColour(Presentation* p, int index) {
    ColorValue c{};
    pres_ColorSetIndex(&c, PaletteOf(p), index);
    int r = 0, g = 0, b = 0;
    if (pres_ColorToRGB(&c, &r, &g, &b) != 0) return -2;
    return (long(r) << 16) | (g << 8) | b;
}

// Every index colour of the texts of the objects of the current scene's
// drawing names the presentation's palette.
bool DrawingTextsNameOwnPalette(Presentation* p, int* texts) {
    Scene* sc = p ? p->current_scene : nullptr;
    *texts = 0;
    for (Ll2Node* n = sc && sc->drawing && sc->drawing->objects ? sc->drawing->objects->head : nullptr; n;
         n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || o->kind != OB_KIND_TEXT || !o->kind_data) continue;
        TextRecord* t = static_cast<DocKindData*>(o->kind_data)->text;
        ++*texts;
        for (TextRun* r = t ? t->run_head : nullptr; r; r = r->next)
            if (r->kind == TXT_RUN_CHAR && r->attrs) {
                const ColorValue& c = static_cast<CharAttrs*>(r->attrs)->color;
                if (c.kind == CLR_INDEX && c.c.palette != PaletteOf(p)) return false;
            }
    }
    return true;
}

int g_texts_before = 0;

bool ApplyNavy() {
    Style* before = pres_Current()->style;
    GlxChar* path = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
    int applied = tool_StyleConfirm(STYLE_DIALOG_APPLY, path);
    glx_StringFree(path);
    return applied == 1 && pres_Current()->style != before;
}

SceneChart* CurrentTable() {
    Presentation* p = pres_Current();
    Scene* sc = p ? p->current_scene : nullptr;
    for (Ll2Node* n = sc && sc->charts ? sc->charts->head : nullptr; n; n = n->next)
        if (static_cast<SceneChart*>(n->data)->kind == CHART_TABLE) return static_cast<SceneChart*>(n->data);
    return nullptr;
}
}  // namespace

// On the navy style: a table's cells and grid lines show the style's text
// colour (the lines stayed black; the cells were black: their colour named
// no palette, which the text engine drew, printed and published black);
// Select All, Copy and Paste of the scene's title and subtitle give texts
// in the presentation's own colours.
TEST(CloseRoads, CellsAndPastedTextsTakeTheirPresentationsColours) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the presentation's window is open", WindowOpen, [] { Menu(CurrentWindow(), "C_MB_PRE_STYL"); }},
            {"the style dialog is open", StyleDialogOpen, [] { if (!ApplyNavy()) _exit(95); }},
            // Navy's text colour is light: the style has reached the
            // presentation, not only closed its dialog.
            {"the style is applied",
             [] { return !StyleDialogOpen() && WindowOpen() && PaletteColour(pres_Current(), 3) > 0; },
             [] {
                 glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_TABLE"), nullptr);
                 auto* confirm = reinterpret_cast<GlxConfirm*>(newtable_Build());
                 if (!confirm || !glx_WindowIsOpen(&confirm->dialog.window)) _exit(96);
                 glx_ConfirmPress(confirm, GLX_CONFIRM_OK);
             }},
            {"the scene holds a table", [] { return CurrentTable() && tbl_Of(CurrentTable()); },
             [] {
                 TableChart* t = tbl_Of(CurrentTable());
                 const long text = PaletteColour(pres_Current(), 3);
                 if (text < 0 || text == 0) _exit(97);   // navy's text colour is light
                 for (int i = 0; i < t->rows * t->cols; i++)
                     if (ShownColour(t->cellTexts[i]) != text) _exit(98);
                 // Its grid lines too (they were black on the navy page).
                 std::vector<DrawObject*> lines;
                 for (int i = 0; t->rowLines && i + 1 < t->rows; i++) lines.push_back(t->rowLines[i]);
                 for (int j = 0; t->colLines && j + 1 < t->cols; j++) lines.push_back(t->colLines[j]);
                 for (DrawObject* line : lines) {
                     ColorValue c{};
                     int r = 0, g = 0, b = 0;
                     if (!line || ob_GetAttr(line, AT_LINE_COLOR, &c, AT_END) != 0 ||
                         pres_ColorToRGB(&c, &r, &g, &b) != 0 || ((long(r) << 16) | (g << 8) | b) != text)
                         _exit(102);
                 }
                 if (lines.empty()) _exit(103);
                 int texts = 0;
                 if (!DrawingTextsNameOwnPalette(pres_Current(), &texts)) _exit(99);
                 g_texts_before = texts;
                 Menu(CurrentWindow(), "C_MB_EDT_SALL");
                 Menu(CurrentWindow(), "COPY");
                 Menu(CurrentWindow(), "PASTE");
             }},
            {"the paste is made", [] {
                 int texts = 0;
                 DrawingTextsNameOwnPalette(pres_Current(), &texts);
                 return util_loop_depth() == 1 && texts > g_texts_before;
             },
             [] {
                 int texts = 0;
                 if (!DrawingTextsNameOwnPalette(pres_Current(), &texts)) _exit(100);
                 Scene* sc = pres_Current()->current_scene;
                 for (Ll2Node* n = sc->drawing->objects->head; n; n = n->next) {
                     auto* o = static_cast<DrawObject*>(n->data);
                     if (o && o->kind == OB_KIND_TEXT && o->kind_data &&
                         ShownColour(static_cast<DocKindData*>(o->kind_data)->text) < 0)
                         _exit(101);
                 }
                 Menu(CurrentWindow(), "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

namespace {
// The pixels the first presentation's drawing area shows, drawn afresh.
std::vector<uint32_t> g_drawn_when_current;
std::vector<uint32_t> DrawingAreaPixels(GlxDialog* w) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(90);
    glx_ItemInvalidate(area);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    if (!shot) _exit(91);
    std::vector<uint32_t> px;
    for (int y = r.y; y < r.y + r.h && y < shot->height; y++)
        for (int x = r.x; x < r.x + r.w && x < shot->width; x++) px.push_back(glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF);
    glx_ObjectDestroy(&shot->object);
    return px;
}
}  // namespace

// A table's cell typed on the navy style, then a second presentation made
// (the default style) and Window > Tile: the first presentation's window
// draws the same pixels whether it or the second one is current (the
// cell's colour names no palette, and was drawn from the current
// presentation's: black on navy).
TEST(CloseRoads, AWindowRepaintedWhileAnotherIsCurrentKeepsItsOwnColours) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "C_MB_PRE_STYL");
             }},
            {"the style dialog is open", StyleDialogOpen, [] { if (!ApplyNavy()) _exit(95); }},
            {"the style is applied",
             [] { return !StyleDialogOpen() && WindowOpen() && PaletteColour(pres_Current(), 3) > 0; },
             [] {
                 glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_TABLE"), nullptr);
                 auto* confirm = reinterpret_cast<GlxConfirm*>(newtable_Build());
                 if (!confirm || !glx_WindowIsOpen(&confirm->dialog.window)) _exit(96);
                 glx_ConfirmPress(confirm, GLX_CONFIRM_OK);
             }},
            {"the scene holds a table", [] { return CurrentTable() && tbl_Of(CurrentTable()); },
             [] {
                 Scene* sc = g_first->current_scene;
                 if (tbl_EditCell(CurrentTable(), sc ? sc->drawing : nullptr, 0, 0) != 0) _exit(94);
                 TypeInto(EditorOf(g_first), "WWWW");
             }},
            {"the cell is typed", [] { return util_loop_depth() == 1; },
             [] { Menu(CurrentWindow(), "C_MB_FIL_NEW"); }},
            {"the second presentation's window is open",
             [] { return pres_Current() && pres_Current() != g_first && WindowOpen(); },
             [] {
                 g_second = pres_Current();
                 if (PaletteColour(g_first, 3) == PaletteColour(g_second, 3)) _exit(97);
                 Menu(CurrentWindow(), "Tile");
             }},
            {"the windows are tiled", [] { return util_loop_depth() == 1; },
             [] {
                 g_raised = &EditorOf(g_first)->window;
                 glx_WindowRaise(g_raised);
             }},
            {"the first presentation is current", [] { return CurrentOnceRaised(g_first, g_raised); },
             [] {
                 g_drawn_when_current = DrawingAreaPixels(EditorOf(g_first));
                 g_raised = &EditorOf(g_second)->window;
                 glx_WindowRaise(g_raised);
             }},
            {"the second presentation is current", [] { return CurrentOnceRaised(g_second, g_raised); },
             [] {
                 if (DrawingAreaPixels(EditorOf(g_first)) != g_drawn_when_current) _exit(98);
                 Menu(CurrentWindow(), "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

namespace {
// The release of a drag begun by Press, at half the drawing area, after
// one move on the way.
void DragOnAndRelease(GlxDialog* w) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(90);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.x = r.x + r.w * 5 / 12;
    e.y = r.y + r.h * 5 / 12;
    e.type = GLX_INPUT_DRAG;
    glx_WindowSimulateInput(&w->window, &e);
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    glx_WindowSimulateInput(&w->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w->window, &e);
}

void KeyInto(GlxDialog* w, int key) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
    if (!area) _exit(89);
    glx_ItemSetFocus(area);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = key;
    e.x = r.x + r.w / 3;
    e.y = r.y + r.h / 3;
    glx_WindowSimulateInput(&w->window, &e);
    e.type = GLX_INPUT_KEY_UP;
    glx_WindowSimulateInput(&w->window, &e);
}

int SecondsLayerKind() {
    Scene* s = g_second ? g_second->current_scene : nullptr;
    EditLayer* layer = s && s->drawing ? ve_CurrentLayer(s->drawing) : nullptr;
    return layer ? layer->kind : -1;
}
}  // namespace

// A rectangle drawn in the second presentation is nudged with an arrow
// key (the nudge waits for more arrows or Return); the user clicks in the
// first presentation's window, which becomes active and current: the
// second one's editing ends there, and the nudge's record goes with it
// (the leak check at the end finds nothing left).
TEST(CloseRoads, ANudgeLeftOpenEndsWhenAnotherPresentationBecomesCurrent) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the first presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "C_MB_FIL_NEW");
             }},
            {"the second presentation's window is open",
             [] { return pres_Current() && pres_Current() != g_first && WindowOpen(); },
             [] {
                 g_second = pres_Current();
                 Menu(CurrentWindow(), "DRAW_TOOLS");
             }},
            {"the draw-tool panel is open", PanelOpen, [] { ClickTool("RECTANGLES"); }},
            {"the rectangle tool is the second presentation's tool", [] { return EditorTool() == TOOL_RECTANGLE; },
             [] { Press(EditorOf(g_second), GLX_INPUT_BUTTON_DOWN); }},
            {"the rectangle tool follows the press", [] { return util_loop_depth() > 1; },
             [] { DragOnAndRelease(EditorOf(g_second)); }},
            {"the rectangle is drawn and selected",
             [] {
                 Scene* s = g_second->current_scene;
                 Ll2List* sel = s && s->drawing ? ve_Selection(s->drawing) : nullptr;
                 return util_loop_depth() == 1 && sel && sel->count == 1;
             },
             [] { KeyInto(EditorOf(g_second), GLX_KEY_LEFT); }},
            {"the nudge waits for more arrows", [] { return SecondsLayerKind() == VE_LAYER_NUDGE; },
             [] {
                 GlxDialog* w = EditorOf(g_first);
                 if (!w) _exit(97);
                 Press(w, GLX_INPUT_BUTTON_DOWN);
             }},
            {"the first one's pointer follows the press", [] { return util_loop_depth() > 1; },
             [] { Press(EditorOf(g_first), GLX_INPUT_BUTTON_UP); }},
            {"the click has ended", [] { return util_loop_depth() == 1; },
             [] {
                 g_raised = &EditorOf(g_first)->window;
                 glx_WindowRaise(g_raised);
             }},
            {"the first presentation is current", [] { return CurrentOnceRaised(g_first, g_raised); },
             [] {
                 if (SecondsLayerKind() == VE_LAYER_NUDGE) _exit(99);
                 Menu(CurrentWindow(), "C_MB_FIL_EXIT");
             }},
        });
    });
    EXPECT_EQ(st, 0);
}

// A new scene's placeholders are selected and nudged with an arrow key
// (the nudge waits for more arrows); Edit > Undo takes the new scene away,
// which ends the nudge while the journal replays the removal: the nudge's
// move is not recorded into the replay, and nothing touches a record the
// busy journal refused.
TEST(CloseRoads, ANudgeLeftOpenOnASceneThatUndoTakesAwayEndsCleanly) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "C_ADDSLIDE");
             }},
            {"the new scene", [] { return pres_SceneCount(g_first) == 2 && g_first->current_scene; },
             [] { Menu(CurrentWindow(), "C_MB_EDT_SALL"); }},
            {"its placeholders selected",
             [] {
                 Scene* s = g_first->current_scene;
                 Ll2List* sel = s && s->drawing ? ve_Selection(s->drawing) : nullptr;
                 return sel && sel->count > 0;
             },
             [] {
                 g_second = g_first;
                 KeyInto(EditorOf(g_first), GLX_KEY_LEFT);
             }},
            {"the nudge waits for more arrows", [] { return SecondsLayerKind() == VE_LAYER_NUDGE; },
             [] { Menu(CurrentWindow(), "UNDO"); }},
            {"the scene taken away", [] { return pres_SceneCount(g_first) == 1; },
             [] { Menu(CurrentWindow(), "C_MB_FIL_EXIT"); }},
        });
    });
    EXPECT_EQ(st, 0);
}

// A table added to the scene master in the master view, Undo and Redo:
// the table is the current chart; another style applied frees the old
// masters with the table.
// File > New, then back to the first presentation's window: the table
// page, which shows the current chart of the presentation that becomes
// current, meets no freed chart.
TEST(CloseRoads, AStyleThatFreesTheCurrentMasterTableLeavesNoCurrentChart) {
    int st = RunProgram([] {
        msg_SetObserver(AnswerNoToSaving);
        kvt::Steps({
            {"the presentation's window is open", WindowOpen,
             [] {
                 g_first = pres_Current();
                 Menu(CurrentWindow(), "VIEW_MASTER");
             }},
            {"the master view", [] { return app_CurrentViewKind() == VIEW_KIND_MASTER && WindowOpen(); },
             [] {
                 glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_TABLE"), nullptr);
                 auto* confirm = reinterpret_cast<GlxConfirm*>(newtable_Build());
                 if (!confirm || !glx_WindowIsOpen(&confirm->dialog.window)) _exit(95);
                 glx_ConfirmPress(confirm, GLX_CONFIRM_OK);
             }},
            {"the scene master holds the table", MasterHoldsATable,
             [] {
                 // Undo and Redo: the table comes back as the current chart.
                 Menu(CurrentWindow(), "UNDO");
                 Menu(CurrentWindow(), "REDO");
             }},
            {"the scene master holds the table, the current chart", [] {
                 return MasterHoldsATable() && g_first->current_chart &&
                        g_first->current_chart->kind == CHART_TABLE;
             },
             [] { Menu(CurrentWindow(), "C_MB_PRE_STYL"); }},
            {"the style dialog is open", StyleDialogOpen, [] { if (!ApplyNavy()) _exit(96); }},
            {"the style is applied", [] { return !StyleDialogOpen() && WindowOpen(); },
             [] {
                 // The current chart, if any, is still one of the presentation's.
                 if (g_first->current_chart && pres_FindByChart(g_first->current_chart) != g_first) _exit(97);
                 Menu(CurrentWindow(), "C_MB_FIL_NEW");
             }},
            // The new window's activation comes through the event loop: it
            // has been heard before the first window is raised over it.
            {"the second presentation's window is open and active",
             [] {
                 return pres_Current() && pres_Current() != g_first && WindowOpen() &&
                        glx_MdiActive(app_MdiFrame()) == &CurrentWindow()->window;
             },
             [] {
                 DocWindow* w = nullptr;
                 for (ViewPair& v : g_first->views)
                     if (v.kind && v.window) w = v.window;
                 if (!w) _exit(98);
                 g_raised = &app_DocDialog(w)->window;
                 glx_WindowRaise(g_raised);
             }},
            {"the first presentation is current again", [] { return CurrentOnceRaised(g_first, g_raised); },
             [] { Menu(CurrentWindow(), "C_MB_FIL_EXIT"); }},
        });
    });
    EXPECT_EQ(st, 0);
}
