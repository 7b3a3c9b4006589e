// What the seeded walk found, as a user meets it in the real program (a
// child process started as `kavaleer` starts, driven through its menus).
//
// File > Save As runs its dialog modally: while it waits, the other
// windows (the presentation's, the frame) take no input, and the run
// ends, giving the program back, however its dialog was closed: by its
// close box, or from elsewhere.  A run left waiting on a closed dialog
// held the program for ever.
//
// A click in the outliner's area after its window was resized, before the
// area's next draw, meets the lines laid out for the new size.  Making the
// clicked line current repaints the area at once; that draw found the size
// changed and built the lines anew, freeing the line the click was still
// handling.
//
// A show started after a change of the page (File > Page Setup in the
// sorter, the editor not drawn since) draws the scene on pictures of its
// own: the scene's editing (its selection, the device the editor's tools
// and the selection's handles draw on) stays the editor's.  The show's
// draw took the editing over onto the show's picture, which the show freed
// when it ended; Redo of a bullet chart in the sorter then drew the
// selection's handles on the freed device, as the pointer tool did in the
// editor.
//
// A press on the editor's drawing area waits for the pointer's next move.
// A command run meanwhile (File > Save As, its dialog modal) runs a loop
// of its own; input that reaches the area during it is the press's, and
// must end neither that loop nor leave the press waiting: the press's
// wait ended the innermost loop (the dialog's) and, its one stop spent,
// went on waiting for ever once the dialog had gone.
//
// Draw > Blend's steps, undone and redone, come back behind the blend's
// front object: their creation was recorded before that object was
// brought to the front, so the redo put them in front of it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chart/dialogs/cd_frame.h"
#include "chart/graph/cg_graph.h"
#include "common/kv_wait.h"
#include "document/ft_filedlg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_records.h"
#include "editor/ve_pages.h"
#include "editor/ve_text.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_ui_internal.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "show/prn_pagesetup.h"
#include "show/show_state.h"
#include "text/txt_layout.h"
#include "views/outline.h"
#include "views/tool_style.h"
#include "views/view_host.h"

namespace {

int RunProgram(void (*arm)()) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

bool SaveAsOpen() {
    GlxDialog* d = ft_SaveAsDialog();
    return d && glx_WindowIsOpen(&d->window);
}

struct CloseCase {
    const char* how;
    void (*close)(GlxDialog* d);
};
const CloseCase kCloses[] = {
    {"its close box", [](GlxDialog* d) { glx_WindowRequestClose(&d->window); }},
    {"closed from elsewhere", [](GlxDialog* d) { glx_DialogClose(d); }},
};
const CloseCase* g_case = nullptr;
int g_runs_returned = 0;
int g_depth_before = 0;

TEST(WalkFinds, SaveAsWaitsModallyAndEndsWhenItsDialogCloses) {
    for (const CloseCase& k : kCloses) {
        g_case = &k;
        SCOPED_TRACE(k.how);
        int rc = RunProgram([] {
            kvt::Steps({{"the presentation window is open", WindowOpen,
                         [] {
                             Presentation* p = pres_Current();
                             if (!p) _exit(60);
                             p->modified = p->changed = 1;
                             g_depth_before = glx_EventLoopDepth();
                             // The dialog's run: the next steps run inside it.
                             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(CurrentWindow()),
                                                     glx_InternTag("C_MB_FIL_SVAS")))
                                 _exit(61);
                             g_runs_returned++;
                         }},
                        {"the save-as dialog is open", SaveAsOpen,
                         [] {
                             // Modal: the presentation's window and the
                             // frame are covered.
                             if (glx_WindowActiveModal() != &ft_SaveAsDialog()->window) _exit(62);
                             if (!glx_WindowIsBlocked(&CurrentWindow()->window)) _exit(63);
                             if (!glx_WindowIsBlocked(app_MdiFrame())) _exit(64);
                             g_case->close(ft_SaveAsDialog());
                         }},
                        {"File > Save As has returned", [] { return g_runs_returned == 1; },
                         [] {
                             if (glx_EventLoopDepth() != g_depth_before) _exit(65);
                             if (SaveAsOpen() || glx_WindowActiveModal()) _exit(66);
                             // The windows take input again: a second Save As
                             // runs the dialog anew.
                             if (glx_WindowIsBlocked(&CurrentWindow()->window)) _exit(67);
                             _exit(0);
                         }}});
        });
        EXPECT_EQ(rc, 0) << "case " << k.how;
    }
}

void Click(GlxWindow* w, int x, int y) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = x;
    e.y = y;
    e.click_count = 1;
    glx_WindowSimulateInput(w, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(w, &e);
}

GlxDialog* OutlinerWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), VIEW_KIND_OUTLINER);
    return w && glx_WindowIsOpen(&app_DocDialog(w)->window) ? app_DocDialog(w) : nullptr;
}

// The outliner's lines are laid out for its area as it is now.
bool OutlinerLaidOutForItsArea() {
    GlxDialog* w = OutlinerWindow();
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "O_DR") : nullptr;
    OutlinerState* st = ol_FindState(pres_Current());
    return area && st && st->active && st->area == area && st->lines->head && area->rect.w == st->area_rect.w &&
           area->rect.h == st->area_rect.h;
}

int SceneLines() {
    OutlinerState* st = ol_FindState(pres_Current());
    int n = 0;
    for (Ll2Node* l = st ? st->lines->head : nullptr; l; l = l->next) n += static_cast<OutlineLine*>(l->data)->kind == OL_SCENE;
    return n;
}

TEST(WalkFinds, AClickInAnOutlinerResizedSinceItsLastDrawMeetsItsNewLines) {
    int rc = RunProgram([] {
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_OUTLINER"), nullptr); }},
                    {"the outliner is open and drawn", OutlinerLaidOutForItsArea,
                     [] {
                         // A second scene, made current.
                         glx_IssueCommand(&OutlinerWindow()->window.object, glx_InternTag("C_ADDSLIDE"), nullptr);
                         if (pres_SceneCount(pres_Current()) != 2) _exit(60);
                     }},
                    {"the outliner shows both scenes", [] { return OutlinerLaidOutForItsArea() && SceneLines() == 2; },
                     [] {
                         GlxDialog* w = OutlinerWindow();
                         GlxDialogItem* area = glx_DialogFindItemNamed(w, "O_DR");
                         OutlinerState* st = ol_FindState(pres_Current());
                         // The first scene's line, where the lines were drawn.
                         auto* first = static_cast<OutlineLine*>(st->lines->head->data);
                         if (first->kind != OL_SCENE || !first->view) _exit(61);
                         if (pres_CurrentScene(pres_Current()) == first->subject) _exit(62);
                         const int x = int(first->view->frame_x + first->view->frame_w / 2);
                         const int y = int(first->view->frame_y + first->view->frame_h / 2);
                         // The window made narrower: the area takes its new
                         // size now, its draw comes later.
                         GlxRect r;
                         glx_WindowGetRect(&w->window, &r);
                         r.w = int16_t(r.w - 60);
                         glx_WindowSetRect(&w->window, &r);
                         if (area->rect.w == st->area_rect.w) _exit(63);
                         GlxRect wr;
                         glx_ItemGetWindowRect(area, &wr);
                         Click(&w->window, wr.x + x, wr.y + y);
                         // The click made the first scene current, on the
                         // lines of the new size.
                         if (!OutlinerLaidOutForItsArea()) _exit(64);
                         if (pres_CurrentScene(pres_Current()) != static_cast<Scene*>(pres_Current()->scenes->head->data))
                             _exit(65);
                     }},
                    {"the outliner is drawn at its new size", OutlinerLaidOutForItsArea, [] { _exit(0); }}});
    });
    EXPECT_EQ(rc, 0);
}

GlxDialogItem* EditorArea() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window) ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
}

// Pointer input at a corner of the editor's area, outside the page.
void AreaInput(int type) {
    GlxDialogItem* area = EditorArea();
    if (!area) _exit(70);
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    GlxInputEvent e{};
    e.type = type;
    e.x = wr.x + 3 + (type == GLX_INPUT_BUTTON_DOWN ? 0 : 12);
    e.y = wr.y + 3 + (type == GLX_INPUT_BUTTON_DOWN ? 0 : 12);
    e.click_count = 1;
    glx_WindowSimulateInput(&CurrentWindow()->window, &e);
}

TEST(WalkFinds, APressOnTheEditorEndsAfterAModalDialogTookItsInput) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] {
                         g_depth_before = glx_EventLoopDepth();
                         // The press waits for the pointer inside: the next
                         // steps run in its wait.
                         AreaInput(GLX_INPUT_BUTTON_DOWN);
                         g_runs_returned++;
                     }},
                    {"the press waits for the pointer", [] { return glx_EventLoopDepth() == g_depth_before + 1; },
                     [] {
                         if (!glx_MenuClickEntry(glx_DialogGetMenuBar(CurrentWindow()), glx_InternTag("C_MB_FIL_SVAS")))
                             _exit(61);
                     }},
                    {"the save-as dialog is open", SaveAsOpen,
                     [] {
                         // The pointer moves on the area while the dialog
                         // is up; the dialog stays until it is closed.
                         AreaInput(GLX_INPUT_DRAG);
                         if (!SaveAsOpen()) _exit(62);
                         glx_DialogClose(ft_SaveAsDialog());
                     }},
                    // Whether the press is still held here depends on when
                    // the window system told the area it lost the input to
                    // the dialog (that ends the press as the pointer leaving
                    // does): either way it ends, and the loops unwind.
                    {"the dialog has gone", [] { return !SaveAsOpen(); },
                     [] {
                         if (g_runs_returned == 0) AreaInput(GLX_INPUT_BUTTON_UP);
                     }},
                    {"the press has ended", [] { return g_runs_returned == 1 && glx_EventLoopDepth() == g_depth_before; },
                     [] { _exit(0); }}});
    });
    EXPECT_EQ(rc, 0);
}

bool MenuClick(const char* command) {
    return glx_MenuClickEntry(glx_DialogGetMenuBar(CurrentWindow()), glx_InternTag(command));
}

// The device the editor's tools draw on for the scene it shows.
DrawDevice* EditingDevice() {
    Scene* s = pres_CurrentScene(pres_Current());
    EditState* st = s && s->drawing ? ve_State(s->drawing) : nullptr;
    return st ? st->view.device : nullptr;
}

DrawDevice* EditorDevice() {
    ViewSettings* vs = qve_ViewSettingsOf(pres_Current(), QVE_VIEW_EDITOR);
    return vs ? vs->view.device : nullptr;
}

bool ShowAtRest() {
    ShowState* s = show_State();
    return s->presentation && s->windowOpen && s->current && s->window &&
           !(s->flags & (SHOW_STARTING | SHOW_PREPARING)) && !s->effect.running;
}

void ShowDelete() {
    ShowState* s = show_State();
    GlxInputEvent e{};
    e.key = GLX_KEY_DELETE;
    e.item = s->area;
    e.window = &s->window->window;
    for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
        e.type = type;
        glx_EventDeliverInput(&s->window->window, &e);
    }
}

TEST(WalkFinds, AShowAfterPageSetupInTheSorterLeavesTheEditorItsOwnDevice) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open and drawn",
                     [] {
                         return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR &&
                                EditingDevice() != nullptr && EditingDevice() == EditorDevice();
                     },
                     [] {
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr);
                         if (!MenuClick("C_MB_EDT_SALL")) _exit(60);
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_SORTER"), nullptr);
                     }},
                    {"the sorter is open", [] { return app_CurrentViewKind() == VIEW_KIND_SORTER && WindowOpen(); },
                     [] {
                         // A new page size: the scenes' views change.
                         if (!MenuClick("C_MB_FIL_PGST")) _exit(61);
                         GlxConfirm* ps = prn_PageSetupDialog();
                         if (!ps || !glx_WindowIsOpen(&ps->dialog.window)) _exit(62);
                         GlxDialogItem* top = glx_DialogFindItemNamed(&ps->dialog, "PS_TOP");
                         if (!top) _exit(63);
                         glx_TextItemSetTextNative(top, "0.75");
                         glx_ConfirmPress(ps, GLX_CONFIRM_OK);
                         if (!MenuClick("RUN_SLIDESHOW")) _exit(64);
                     }},
                    {"the show is on", ShowAtRest,
                     [] {
                         if (EditingDevice() && EditingDevice() != EditorDevice()) _exit(65);
                         ShowDelete();
                     }},
                    {"the show has ended",
                     [] { return !show_State()->presentation && WindowOpen() && glx_EventLoopDepth() == 1; },
                     [] {
                         // The bullet chart taken out and put back, its
                         // object selected.
                         if (!MenuClick("UNDO") || !MenuClick("REDO")) _exit(66);
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_EDITOR"), nullptr);
                     }},
                    {"the editor is back", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] {
                         if (EditingDevice() != EditorDevice()) _exit(67);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

// The folder the palette test saves in, made in the child.
std::string g_dir;

GlxNotice* OpenNotice() {
    std::vector<GlxWindow*> all(size_t(glx_WindowOpenList(nullptr, 0)));
    all.resize(size_t(glx_WindowOpenList(all.data(), int(all.size()))));
    for (GlxWindow* w : all)
        if (glx_ObjectIsA(&w->object, glx_NoticeClass)) return reinterpret_cast<GlxNotice*>(w);
    return nullptr;
}

// The save dialog's answer as a user types it: the folder, then the name.
void AnswerSaveDialog(const char* name) {
    GlxDialog* d = ft_SaveAsDialog();
    GlxDialogItem* field = glx_DialogFindItemNamed(d, "DIR_FILE_FILTER");
    GlxDialogItem* go = glx_DialogFindItemNamed(d, "FILE_ACTION");
    if (!field || !go) _exit(80);
    glx_TextItemSetTextNative(field, g_dir.c_str());
    glx_ItemClick(go);
    glx_TextItemSetTextNative(field, name);
    glx_ItemClick(go);
}

// The presentation as written now: 0, or the status of the failed write.
int WritesAside(Presentation* p) {
    FILE* f = std::tmpfile();
    if (!f) _exit(81);
    int st = pres_WriteFile(f, p, nullptr);
    std::fclose(f);
    return st;
}

std::string OwnFile() { return g_dir + "/own.zeb"; }

bool FileHoldsAPresentation() {
    FILE* f = std::fopen(OwnFile().c_str(), "rb");
    if (!f) return false;
    Presentation* q = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    if (q) pres_Destroy(q);
    return q != nullptr;
}

// File > Save Palette over the open presentation's own file, answering Yes
// to replace it: the file holds the palette, the presentation still writes
// (asked as the walk's check asks) and counts as changed (its file no
// longer holds it: closing it asks to save it, and the walk's check of a
// file road does not take the palette for the presentation's file), and
// File > Save puts the presentation back into its file.
TEST(WalkFinds, SavePaletteOverThePresentationsOwnFileLeavesItSaving) {
    int rc = RunProgram([] {
        const char* base = std::getenv("TMPDIR");
        std::string where = std::string(base && *base ? base : "/tmp") + "/kvpalXXXXXX";
        if (!::mkdtemp(where.data())) _exit(82);
        g_dir = where;
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] {
                         pres_Current()->modified = pres_Current()->changed = 1;
                         if (!MenuClick("C_MB_FIL_SVAS")) _exit(61);
                     }},
                    {"the save-as dialog is open", SaveAsOpen, [] { AnswerSaveDialog("own.zeb"); }},
                    {"the presentation is saved in its own file",
                     [] { return !SaveAsOpen() && pres_Current()->path && !pres_Current()->modified; },
                     [] {
                         if (!FileHoldsAPresentation()) _exit(62);
                         if (!MenuClick("SAVE_COLOR")) _exit(63);
                     }},
                    {"the palette's save dialog is open", SaveAsOpen, [] { AnswerSaveDialog("own.zeb"); }},
                    {"the question to replace the file is up", [] { return OpenNotice() != nullptr; },
                     [] { glx_NoticePress(OpenNotice(), GLX_NOTICE_YES); }},
                    {"the palette is saved", [] { return !SaveAsOpen() && !OpenNotice() && glx_EventLoopDepth() == 1; },
                     [] {
                         if (FileHoldsAPresentation()) _exit(64);   // the palette took the file
                         if (!pres_Current()->modified) _exit(70);
                         if (int st = WritesAside(pres_Current()); st != 0) {
                             std::fprintf(stderr, "the presentation does not write: %s (%d)\n",
                                          pres_LastError() ? pres_LastError() : "", st);
                             _exit(65);
                         }
                         pres_Current()->modified = pres_Current()->changed = 1;
                         if (!MenuClick("C_MB_FIL_SAVE")) _exit(66);
                     }},
                    {"File > Save has run", [] { return !OpenNotice() && glx_EventLoopDepth() == 1; },
                     [] {
                         if (GlxNotice* n = OpenNotice()) {
                             std::fprintf(stderr, "File > Save said: %s\n", glx_StringToStd(n->text).c_str());
                             _exit(67);
                         }
                         if (pres_Current()->modified) _exit(68);
                         if (!FileHoldsAPresentation()) _exit(69);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

Presentation* g_first = nullptr;
Presentation* g_second = nullptr;

// File > Save As of a second presentation over the first one's file,
// answering Yes to replace it: the first, still open, counts as changed
// (its file holds the second now), so closing it asks to save it.
TEST(WalkFinds, SavingAnotherPresentationOverAnOpenOnesFileLeavesItChanged) {
    int rc = RunProgram([] {
        const char* base = std::getenv("TMPDIR");
        std::string where = std::string(base && *base ? base : "/tmp") + "/kvpalXXXXXX";
        if (!::mkdtemp(where.data())) _exit(82);
        g_dir = where;
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] {
                         g_first = pres_Current();
                         g_first->modified = g_first->changed = 1;
                         if (!MenuClick("C_MB_FIL_SVAS")) _exit(61);
                     }},
                    {"the save-as dialog is open", SaveAsOpen, [] { AnswerSaveDialog("own.zeb"); }},
                    {"the first presentation is saved in its own file",
                     [] { return !SaveAsOpen() && g_first->path && !g_first->modified && glx_EventLoopDepth() == 1; },
                     [] {
                         if (!FileHoldsAPresentation()) _exit(62);
                         if (!MenuClick("C_MB_FIL_NEW")) _exit(63);
                     }},
                    {"a second presentation is current", [] { return pres_Current() != g_first && WindowOpen(); },
                     [] {
                         g_second = pres_Current();
                         g_second->modified = g_second->changed = 1;
                         if (!MenuClick("C_MB_FIL_SVAS")) _exit(64);
                     }},
                    {"the second's save dialog is open", SaveAsOpen, [] { AnswerSaveDialog("own.zeb"); }},
                    {"the question to replace the file is up", [] { return OpenNotice() != nullptr; },
                     [] { glx_NoticePress(OpenNotice(), GLX_NOTICE_YES); }},
                    {"the second presentation is saved",
                     [] { return !SaveAsOpen() && !OpenNotice() && glx_EventLoopDepth() == 1 && !g_second->modified; },
                     [] {
                         if (!g_first->modified) _exit(65);
                         if (g_second->modified) _exit(66);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

int ChartsOf(Scene* s, int kind) {
    int n = 0;
    for (Ll2Node* c = s && s->charts ? s->charts->head : nullptr; c; c = c->next)
        n += static_cast<SceneChart*>(c->data)->kind == kind;
    return n;
}

GlxDialog* MasterWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), VIEW_KIND_MASTER);
    return w && glx_WindowIsOpen(&app_DocDialog(w)->window) ? app_DocDialog(w) : nullptr;
}

// The master the master view edits: the scene whose drawing holds the
// pasted objects.
Scene* MasterOfPaste() {
    Presentation* p = pres_Current();
    StyleSheet* sheet = p && p->style ? p->style->sheet : nullptr;
    for (Scene* m : {sheet ? sheet->scene_master : nullptr, sheet ? sheet->title_master : nullptr})
        if (m && m->drawing && ve_SelectionCount(m->drawing) > 0) return m;
    return nullptr;
}

// A bullet chart cut from a scene, the cut undone, then pasted in the
// master view: the pasted object holds its chart alone (a master lists no
// bullet charts), and the scene that is current does not take it.  It
// went into the current scene's charts while its object stood in the
// master's drawing, and the presentation, read back and closed, freed the
// chart with the scene and then met it again with the master.
TEST(WalkFinds, ABulletChartPastedInTheMasterViewHoldsItsOwnChart) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr); }},
                    {"the scene has its bullet chart",
                     [] { return ChartsOf(pres_CurrentScene(pres_Current()), CHART_BULLETS) == 1; },
                     [] {
                         if (!MenuClick("C_MB_EDT_SALL") || !MenuClick("CUT") || !MenuClick("UNDO")) _exit(60);
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_MASTER"), nullptr);
                     }},
                    {"the master view is open",
                     [] { return MasterWindow() != nullptr && app_CurrentViewKind() == VIEW_KIND_MASTER; },
                     [] {
                         if (!MenuClick("PASTE")) _exit(61);
                     }},
                    {"the paste has run", [] { return glx_EventLoopDepth() == 1 && MasterOfPaste() != nullptr; },
                     [] {
                         Scene* scene = pres_CurrentScene(pres_Current());
                         if (ChartsOf(scene, CHART_BULLETS) != 1) _exit(62);
                         if (ChartsOf(MasterOfPaste(), CHART_BULLETS) != 0) _exit(63);
                         // Written, read back and let go as the walk's check does.
                         FILE* f = std::tmpfile();
                         if (!f || pres_WriteFile(f, pres_Current(), nullptr) != 0) _exit(64);
                         std::rewind(f);
                         Presentation* q = pres_ReadFileAside(f, nullptr);
                         std::fclose(f);
                         if (!q) _exit(65);
                         pres_Destroy(q);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

int BulletObjectsOf(Scene* s) {
    int n = 0;
    for (Ll2Node* o = s && s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; o; o = o->next)
        n += static_cast<DrawObject*>(o->data)->kind == OB_KIND_BCHART;
    return n;
}

int ObjectsOf(Scene* s) { return s && s->drawing && s->drawing->objects ? int(s->drawing->objects->count) : -1; }

Scene* g_scene = nullptr;
int g_cleared = 0;

// A bullet chart cleared in the editor, then Undo and Redo taken in the
// master view (the journal is the presentation's): the clear is done again
// whole, the chart and its object both gone from the scene.  The redo
// went through the editor's selection, which a scene no view shows does
// not have, so the object stayed in the scene's drawing while its chart
// left the scene.
TEST(WalkFinds, AClearRedoneInTheMasterViewTakesTheObjectFromItsScene) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr); }},
                    {"the scene has its bullet chart",
                     [] { return ChartsOf(pres_CurrentScene(pres_Current()), CHART_BULLETS) == 1; },
                     [] {
                         g_scene = pres_CurrentScene(pres_Current());
                         if (BulletObjectsOf(g_scene) != 1) _exit(60);
                         if (!MenuClick("C_MB_EDT_SALL") || !MenuClick("C_MB_EDT_CLER")) _exit(61);
                         if (ChartsOf(g_scene, CHART_BULLETS) != 0 || BulletObjectsOf(g_scene) != 0) _exit(62);
                         g_cleared = ObjectsOf(g_scene);
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_MASTER"), nullptr);
                     }},
                    {"the master view is open",
                     [] { return MasterWindow() != nullptr && app_CurrentViewKind() == VIEW_KIND_MASTER; },
                     [] {
                         if (!MenuClick("UNDO")) _exit(63);
                         glx_EventProcessPending();
                         if (ChartsOf(g_scene, CHART_BULLETS) != 1 || BulletObjectsOf(g_scene) != 1) _exit(64);
                         if (!MenuClick("REDO")) _exit(65);
                         glx_EventProcessPending();
                         if (ChartsOf(g_scene, CHART_BULLETS) != 0) _exit(66);
                         if (BulletObjectsOf(g_scene) != 0) _exit(67);
                         if (ObjectsOf(g_scene) != g_cleared) _exit(68);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}


DrawObject* g_chart_object = nullptr;

// Pointer input on the editor's area at a point of the page.
void PageInput(int type, float px, float py) {
    GlxDialog* w = CurrentWindow();
    GlxDialogItem* area = EditorArea();
    float m[6], inverse[6];
    if (!w || !area || view_AreaMatrix(w, m, inverse) != 0) _exit(90);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.type = type;
    e.x = r.x + int(m[0] * px + m[2] * py + m[4]);
    e.y = r.y + int(m[1] * px + m[3] * py + m[5]);
    e.click_count = 1;
    glx_WindowSimulateInput(&w->window, &e);
}

float g_at[2];

bool ChartObjectQuiet() { return g_chart_object && (g_chart_object->flags & OB_NO_NOTIFY); }

// A bullet chart dragged in the editor while a command changes the
// selection (Add Text, from the object palette, during the drag's wait):
// the drag ends with the chart's object taking notice of changes again,
// and the presentation closes whole.  The drag kept quiet only what was
// selected at its end; the chart's object, quiet for good, did not tell
// its drawing it went, and the scene's close met it freed.
TEST(WalkFinds, ADragWhoseSelectionChangedLeavesNoObjectQuiet) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr); }},
                    {"the scene has its bullet chart",
                     [] { return ChartsOf(pres_CurrentScene(pres_Current()), CHART_BULLETS) == 1; },
                     [] {
                         Scene* s = pres_CurrentScene(pres_Current());
                         for (Ll2Node* n = s->charts->head; n; n = n->next)
                             if (static_cast<SceneChart*>(n->data)->kind == CHART_BULLETS)
                                 g_chart_object = static_cast<SceneChart*>(n->data)->object;
                         float b[4];
                         if (!g_chart_object || ob_Bounds(g_chart_object, b) != 0) _exit(60);
                         g_at[0] = (b[0] + b[2]) / 2;
                         g_at[1] = (b[1] + b[3]) / 2;
                         g_depth_before = glx_EventLoopDepth();
                         // The press waits for the pointer: the next steps
                         // run in its wait.
                         PageInput(GLX_INPUT_BUTTON_DOWN, g_at[0], g_at[1]);
                         g_runs_returned++;
                     }},
                    {"the press waits for the pointer", [] { return glx_EventLoopDepth() == g_depth_before + 1; },
                     [] { PageInput(GLX_INPUT_DRAG, g_at[0] + 20, g_at[1] + 20); }},
                    {"the chart is being dragged", ChartObjectQuiet,
                     [] {
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_TEXT"), nullptr);
                         if (ve_IsSelected(pres_CurrentScene(pres_Current())->drawing, g_chart_object)) _exit(61);
                         PageInput(GLX_INPUT_BUTTON_UP, g_at[0] + 20, g_at[1] + 20);
                     }},
                    {"the drag has ended", [] { return g_runs_returned == 1 && glx_EventLoopDepth() == g_depth_before; },
                     [] {
                         if (ChartObjectQuiet()) _exit(62);
                         pres_Current()->modified = pres_Current()->changed = 1;
                         if (!MenuClick("C_MB_FIL_CLOSE")) _exit(63);
                     }},
                    {"the question to save is up", [] { return OpenNotice() != nullptr; },
                     [] { glx_NoticePress(OpenNotice(), GLX_NOTICE_NO); }},
                    {"the presentation has closed", [] { return !OpenNotice() && pres_OpenList()->count == 0; },
                     [] { _exit(0); }}});
    });
    EXPECT_EQ(rc, 0);
}

// The top-level objects of a drawing, back to front.
std::vector<DrawObject*> Stacking(Vrect* v) {
    std::vector<DrawObject*> out;
    for (Ll2Node* o = v && v->objects ? v->objects->head : nullptr; o; o = o->next)
        out.push_back(static_cast<DrawObject*>(o->data));
    return out;
}

Vrect* g_drawing = nullptr;
DrawObject* g_front = nullptr;
std::vector<DrawObject*> g_grouping_undone;

bool BlendDialogOpen() {
    GlxConfirm* c = attr_BlendDialog();
    return c && glx_WindowIsOpen(&c->dialog.window);
}

// Draw > Blend of two objects, the second the front one: Undo takes back
// the group, Undo again the steps, and Redo brings the steps back where
// they stood, behind the second object.  The steps' record was made
// before the blend brought the second object to the front, so its redo
// put them in front of it.
TEST(WalkFinds, ABlendsStepsRedoneStandBehindItsFrontObject) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] {
                         g_drawing = pres_CurrentScene(pres_Current())->drawing;
                         float ra[4] = {100, 100, 140, 140}, rb[4] = {300, 200, 340, 240};
                         DrawObject* a = ob_path_New(path_NewRect(ra), g_drawing->attrs, g_drawing->obm);
                         g_front = ob_path_New(path_NewRect(rb), g_drawing->attrs, g_drawing->obm);
                         if (!a || !g_front) _exit(60);
                         ve_InsertObjectBefore(g_drawing, nullptr, a);
                         ve_InsertObjectBefore(g_drawing, nullptr, g_front);
                         // The two picked, the first first.
                         sel_list_update(g_drawing, 0);
                         while (ve_SelectionCount(g_drawing) > 0) ve_DeselectObject(g_drawing, ve_SelectionFirst(g_drawing), 0);
                         ve_SelectObject(g_drawing, a, 0, 0);
                         ve_SelectObject(g_drawing, g_front, 0, 0);
                         if (!MenuClick("C_MB_DRW_BLND")) _exit(61);
                     }},
                    {"the blend dialog is open", BlendDialogOpen,
                     [] {
                         GlxDialog* d = &attr_BlendDialog()->dialog;
                         GlxDialogItem* steps = glx_DialogFindItemNamed(d, "BL_NUMSTEPS");
                         GlxDialogItem* ok = glx_DialogFindItemNamed(d, "OK");
                         if (!steps || !ok) _exit(62);
                         glx_TextItemSetTextNative(steps, "");
                         glx_TextItemType(steps, "3");
                         glx_ItemClick(ok);
                     }},
                    {"the blend is made", [] { return !BlendDialogOpen() && g_front->parent != nullptr; },
                     [] {
                         if (!MenuClick("UNDO")) _exit(63);
                         glx_EventProcessPending();
                         if (g_front->parent) _exit(64);
                         g_grouping_undone = Stacking(g_drawing);
                         // The front object in front of the steps.
                         if (g_grouping_undone.back() != g_front) _exit(65);
                         if (!MenuClick("UNDO")) _exit(66);
                         glx_EventProcessPending();
                         if (Stacking(g_drawing).size() != g_grouping_undone.size() - 3) _exit(67);
                         if (!MenuClick("REDO")) _exit(68);
                         glx_EventProcessPending();
                         if (Stacking(g_drawing) != g_grouping_undone) _exit(69);
                         if (!MenuClick("REDO")) _exit(70);
                         glx_EventProcessPending();
                         if (!g_front->parent) _exit(71);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

bool ShearDialogOpen() {
    GlxConfirm* c = attr_ShearDialog();
    return c && glx_WindowIsOpen(&c->dialog.window);
}
bool RotateDialogOpen() {
    GlxConfirm* c = attr_RotateDialog();
    return c && glx_WindowIsOpen(&c->dialog.window);
}
DrawObject* g_turned[2] = {};
bool Finite(const DrawObject* o) {
    for (float m : o->matrix)
        if (!std::isfinite(m)) return false;
    return true;
}

// Drawing > Shear with a turn of 1e308 degrees (a number, if no float
// holds it), then Drawing > Rotate by as much: a text and a rectangle
// turn by what is left after whole turns and keep finite matrices, and
// the presentation reads back from its file.  The turn became an
// infinite float and the objects' matrices not-a-number, which the file
// then refused.
TEST(WalkFinds, AFarTurnLeavesObjectsTheFileCanHold) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] {
                         g_drawing = pres_CurrentScene(pres_Current())->drawing;
                         float ra[4] = {100, 100, 140, 140}, rb[4] = {300, 200, 420, 240}, origin[2] = {300, 200};
                         g_turned[0] = ob_path_New(path_NewRect(ra), g_drawing->attrs, g_drawing->obm);
                         std::u16string u = u"Turned";
                         g_turned[1] = ob_doc_New(ve_TextFromString(u.c_str()), origin, path_NewRect(rb), g_drawing->attrs,
                                                  g_drawing->obm);
                         if (!g_turned[0] || !g_turned[1]) _exit(60);
                         sel_list_update(g_drawing, 0);
                         while (ve_SelectionCount(g_drawing) > 0) ve_DeselectObject(g_drawing, ve_SelectionFirst(g_drawing), 0);
                         for (DrawObject* o : g_turned) {
                             ve_InsertObjectBefore(g_drawing, nullptr, o);
                             ve_SelectObject(g_drawing, o, 0, 0);
                         }
                         if (!MenuClick("C_MB_DRW_SHER")) _exit(61);
                     }},
                    {"the shear dialog is open", ShearDialogOpen,
                     [] {
                         GlxDialog* d = &attr_ShearDialog()->dialog;
                         GlxDialogItem* angle = glx_DialogFindItemNamed(d, "SH_ANGLE");
                         GlxDialogItem* turn = glx_DialogFindItemNamed(d, "SH_ROTANGLE");
                         GlxDialogItem* along = glx_DialogFindItemNamed(d, "SH_ALONG");
                         GlxDialogItem* ok = glx_DialogFindItemNamed(d, "OK");
                         if (!angle || !turn || !along || !ok) _exit(62);
                         glx_TextItemSetTextNative(angle, "10");
                         glx_ListSetSelection(along, 2);
                         glx_TextItemSetTextNative(turn, "");
                         glx_TextItemType(turn, "1e308");
                         glx_ItemClick(ok);
                     }},
                    {"the shear is done", [] { return !ShearDialogOpen() && glx_EventLoopDepth() == 1; },
                     [] {
                         for (DrawObject* o : g_turned)
                             if (!Finite(o)) _exit(63);
                         if (!MenuClick("C_MB_DRW_ROTA")) _exit(64);
                     }},
                    {"the rotate dialog is open", RotateDialogOpen,
                     [] {
                         GlxDialog* d = &attr_RotateDialog()->dialog;
                         GlxDialogItem* angle = glx_DialogFindItemNamed(d, "RO_ANGLE");
                         GlxDialogItem* ok = glx_DialogFindItemNamed(d, "OK");
                         if (!angle || !ok) _exit(65);
                         glx_TextItemSetTextNative(angle, "");
                         glx_TextItemType(angle, "-1e300");
                         glx_ItemClick(ok);
                     }},
                    {"the rotation is done", [] { return !RotateDialogOpen() && glx_EventLoopDepth() == 1; },
                     [] {
                         for (DrawObject* o : g_turned)
                             if (!Finite(o)) _exit(66);
                         // Turned at all: the rectangle's matrix is no longer upright.
                         if (g_turned[0]->matrix[1] == 0 && g_turned[0]->matrix[2] == 0) _exit(67);
                         FILE* f = std::tmpfile();
                         if (!f) _exit(68);
                         uint32_t bytes = 0;
                         if (pres_WriteFile(f, pres_Current(), &bytes) < 0 || std::fseek(f, 0, SEEK_SET) != 0) _exit(69);
                         Presentation* back = pres_ReadFileAside(f, nullptr);
                         std::fclose(f);
                         if (!back) _exit(70);
                         pres_Destroy(back);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

// ---- charts and masters on the roads of saves and styles ----

// The drawing the current window edits: the master's in the master view.
Vrect* EditedDrawing() {
    Presentation* p = pres_Current();
    Scene* s = app_CurrentViewKind() == VIEW_KIND_MASTER && p->style && p->style->sheet ? p->style->sheet->scene_master
                                                                                        : pres_CurrentScene(p);
    return s ? s->drawing : nullptr;
}

// The graph chart of the edited scene (the newest), and what stands for it
// in the drawing: its chart object, or its background alone.
SceneChart* EditedGraphChart() {
    Presentation* p = pres_Current();
    Scene* s = app_CurrentViewKind() == VIEW_KIND_MASTER && p->style && p->style->sheet ? p->style->sheet->scene_master
                                                                                        : pres_CurrentScene(p);
    SceneChart* found = nullptr;
    for (Ll2Node* n = s && s->charts ? s->charts->head : nullptr; n; n = n->next)
        if (auto* c = static_cast<SceneChart*>(n->data); c->kind != CHART_BULLETS && c->kind != CHART_TABLE) found = c;
    return found;
}

DrawObject* GraphPicture(SceneChart* c) {
    auto* g = c ? static_cast<ChartGraph*>(c->body) : nullptr;
    if (!g) return nullptr;
    return g->group ? g->group : g->frameSlot.object;
}

// How many times a drawing holds an object, in its list and its groups.
int Held(Ll2List* list, DrawObject* o) {
    int n = 0;
    for (Ll2Node* at = list ? list->head : nullptr; at; at = at->next) {
        auto* x = static_cast<DrawObject*>(at->data);
        n += x == o;
        if (x->kind == OB_KIND_GROUP) n += Held(ob_Members(x), o);
    }
    return n;
}

bool GalleryOpen() {
    ChartDialog* d = cd_Find(CD_GALLERY);
    return d && d->confirm && glx_WindowIsOpen(&d->confirm->dialog.window);
}

std::string GroupedFile() { return g_dir + "/grouped.zeb"; }

bool GroupedFileReads() {
    FILE* f = std::fopen(GroupedFile().c_str(), "rb");
    if (!f) return false;
    Presentation* q = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    if (q) pres_Destroy(q);
    return q != nullptr;
}

struct GroupedCase {
    const char* where;
    const char* view;   // the command that shows the view, or null for the editor
    int kind;
};
const GroupedCase kGroupedCases[] = {
    {"the editor", nullptr, VIEW_KIND_EDITOR},
    {"the master view", "VIEW_MASTER", VIEW_KIND_MASTER},
};
const GroupedCase* g_grouped = nullptr;
SceneChart* g_grouped_chart = nullptr;

// Chart > Add Chart (Column, OK; in the master view a chart placeholder),
// a rectangle drawn, Edit > Select All, Drawing > Group, File > Save As,
// Edit > Select All, File > Save: the file reads, and the chart stands
// once in its drawing, in its group.  The save took the charts off their
// drawings and put them back, a grouped one a second time beside its
// group: the second save wrote it twice and the file did not read.
TEST(WalkFinds, AGroupedChartSavedTwiceReadsBack) {
    for (const GroupedCase& k : kGroupedCases) {
        g_grouped = &k;
        SCOPED_TRACE(k.where);
        int rc = RunProgram([] {
            const char* base = std::getenv("TMPDIR");
            std::string where = std::string(base && *base ? base : "/tmp") + "/kvgrpXXXXXX";
            if (!::mkdtemp(where.data())) _exit(82);
            g_dir = where;
            kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                         [] {
                             if (g_grouped->view)
                                 glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag(g_grouped->view), nullptr);
                         }},
                        {"the view is shown", [] { return app_CurrentViewKind() == g_grouped->kind && WindowOpen(); },
                         [] {
                             if (!MenuClick("C_MB_CHR_ADDC")) _exit(60);
                             if (g_grouped->kind == VIEW_KIND_EDITOR) {
                                 if (!GalleryOpen()) _exit(61);
                                 ChartDialog* gallery = cd_Find(CD_GALLERY);
                                 if (!glx_PaletteSelectItem(glx_DialogFindItemNamed(&gallery->confirm->dialog, "CHT_GG_CHART_TYPE"),
                                                            glx_InternTag("ADD_COLUMN")))
                                     _exit(62);
                                 cd_Press(gallery, GLX_CONFIRM_OK);
                             }
                         }},
                        {"the chart stands in the drawing", [] { return GraphPicture(EditedGraphChart()) != nullptr; },
                         [] {
                             g_grouped_chart = EditedGraphChart();
                             Vrect* v = EditedDrawing();
                             float r[4] = {60, 60, 120, 100};
                             DrawObject* rect = ob_path_New(path_NewRect(r), v->attrs, v->obm);
                             if (!rect || ve_InsertObjectBefore(v, nullptr, rect) != 0) _exit(63);
                             if (!MenuClick("C_MB_EDT_SALL") || !MenuClick("C_MB_DRW_GRUP")) _exit(64);
                             if (!GraphPicture(g_grouped_chart)->parent) _exit(65);
                             if (!MenuClick("C_MB_FIL_SVAS")) _exit(66);
                         }},
                        {"the save-as dialog is open", SaveAsOpen, [] { AnswerSaveDialog("grouped.zeb"); }},
                        {"the presentation is saved",
                         [] { return !SaveAsOpen() && pres_Current()->path && !pres_Current()->modified && glx_EventLoopDepth() == 1; },
                         [] {
                             if (Held(EditedDrawing()->objects, GraphPicture(g_grouped_chart)) != 1) _exit(67);
                             if (!MenuClick("C_MB_EDT_SALL")) _exit(68);
                             pres_Current()->modified = pres_Current()->changed = 1;
                             if (!MenuClick("C_MB_FIL_SAVE")) _exit(69);
                         }},
                        {"the presentation is saved again",
                         [] { return !pres_Current()->modified && !OpenNotice() && glx_EventLoopDepth() == 1; },
                         [] {
                             if (Held(EditedDrawing()->objects, GraphPicture(g_grouped_chart)) != 1) _exit(70);
                             if (!GraphPicture(g_grouped_chart)->parent) _exit(71);
                             if (!GroupedFileReads()) _exit(72);
                             _exit(0);
                         }}});
        });
        EXPECT_EQ(rc, 0) << k.where;
    }
}

bool StyleDialogOpen() {
    GlxConfirm* d = tool_StyleDialog(STYLE_DIALOG_APPLY);
    return d && glx_WindowIsOpen(&d->dialog.window);
}

// Presentation > Style... with another style, as its dialog's OK applies it.
void ApplyAnotherStyle() {
    Style* before = pres_Current()->style;
    GlxChar* path = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
    int applied = tool_StyleConfirm(STYLE_DIALOG_APPLY, path);
    glx_StringFree(path);
    if (applied != 1 || pres_Current()->style == before) _exit(95);
}

Scene* SceneMaster() {
    Presentation* p = pres_Current();
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

// A bullet chart and a chart placeholder added in the master view, Edit >
// Select All, then another style: the old master goes with its charts and
// their objects, and nothing reads an object freed before them.  The
// selection kept the bullet chart's object, freed with its chart, and the
// placeholder leaving the selection read it.
TEST(WalkFinds, AnotherStyleFreesASelectedMasterChart) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_MASTER"), nullptr); }},
                    {"the master view is open",
                     [] { return MasterWindow() != nullptr && app_CurrentViewKind() == VIEW_KIND_MASTER; },
                     [] {
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr);
                         if (!MenuClick("C_MB_CHR_ADDC")) _exit(60);
                         if (ChartsOf(SceneMaster(), CHART_BULLETS) != 1 || ChartsOf(SceneMaster(), CHART_GRAPH_ONLY) != 1)
                             _exit(61);
                         if (!MenuClick("C_MB_EDT_SALL")) _exit(62);
                         if (ve_SelectionCount(SceneMaster()->drawing) < 1) _exit(63);
                         if (!MenuClick("C_MB_PRE_STYL")) _exit(64);
                     }},
                    {"the style dialog is open", StyleDialogOpen, ApplyAnotherStyle},
                    {"the style is applied", [] { return !StyleDialogOpen() && WindowOpen() && glx_EventLoopDepth() == 1; },
                     [] { _exit(0); }}});
    });
    EXPECT_EQ(rc, 0);
}

int g_master_bullets = -1, g_scene_bullets = -1;

TEST(WalkFinds, AChartAddedInTheOutlinerAfterTheMasterViewIsTheScenes) {
    int rc = RunProgram([] {
        kvt::Steps({{"the editor is open", [] { return EditorArea() != nullptr && app_CurrentViewKind() == VIEW_KIND_EDITOR; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_MASTER"), nullptr); }},
                    {"the master view is open",
                     [] { return MasterWindow() != nullptr && app_CurrentViewKind() == VIEW_KIND_MASTER; },
                     [] { glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("VIEW_OUTLINER"), nullptr); }},
                    {"the outliner is open and drawn", OutlinerLaidOutForItsArea,
                     [] {
                         glx_IssueCommand(&OutlinerWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr);
                         g_master_bullets = ChartsOf(SceneMaster(), CHART_BULLETS);
                         g_scene_bullets = ChartsOf(pres_CurrentScene(pres_Current()), CHART_BULLETS);
                         if (!glx_MenuClickEntry(glx_DialogGetMenuBar(OutlinerWindow()), glx_InternTag("C_MB_PRE_STYL")))
                             _exit(62);
                     }},
                    {"the style dialog is open", StyleDialogOpen, ApplyAnotherStyle},
                    {"the style is applied and the outliner drawn",
                     [] { return !StyleDialogOpen() && glx_EventLoopDepth() == 1 && OutlinerLaidOutForItsArea(); },
                     [] {
                         GlxDialogItem* area = glx_DialogFindItemNamed(OutlinerWindow(), "O_DR");
                         glx_ItemInvalidate(area);
                         glx_EventProcessPending();
                         if (g_master_bullets != 0) _exit(60);
                         if (g_scene_bullets != 1) _exit(61);
                         _exit(0);
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
