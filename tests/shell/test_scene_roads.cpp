// New presentations and new scenes as a user makes them in the real
// program, in a child process started as `kavaleer` starts: File > New and
// Presentation > New Scene clicked in their menus, and a style of those
// that come with the program applied with Presentation > Style....  Each step waits for
// the state it needs; a hang ends the child by alarm and fails the case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/txt_record.h"
#include "views/tool_find.h"
#include "views/tool_style.h"
#include "common/kv_wait.h"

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

void ClickInMenu(const char* command) {
    GlxDialog* w = CurrentWindow();
    if (!w) _exit(81);
    if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(82);
}

// The placeholder texts of a scene's title, subtitle and footer, each
// followed by a bar ("?" for a text without one).
std::string Placeholders(const Scene* s) {
    std::string out;
    for (TextRecord* t : {s->title, s->subtitle, s->footer}) {
        const ParaAttrs* a = t ? txt_ParaAttrsAt(t, 0, nullptr) : nullptr;
        out += a && a->ghost ? glx_StringToStd(a->ghost).substr(0, size_t(a->ghost_length)) : std::string("?");
        out += "|";
    }
    return out;
}

// The same texts of the program's string dictionary.
std::string DictionaryPlaceholders() {
    std::string out;
    for (const char* key : {"GHOST_SLIDE_TITLE", "GHOST_SLIDE_SUBTITLE", "GHOST_SLIDE_FOOTER"}) {
        const GlxChar* t = app_StringRef(key);
        out += t ? glx_StringToStd(t) : std::string("?");
        out += "|";
    }
    return out;
}

// Exits with `code` when a scene's placeholders are not the dictionary's.
void ExpectDictionaryTexts(const char* which, const Scene* s, int code) {
    const std::string want = DictionaryPlaceholders(), got = s ? Placeholders(s) : "no scene";
    if (got == want && want.find('?') == std::string::npos) return;
    std::fprintf(stderr, "%s: %s, the dictionary has %s\n", which, got.c_str(), want.c_str());
    _exit(code);
}

}  // namespace

// The first scene of a presentation (the one the program opens at start-up
// and one made by File > New) shows the placeholder texts of the string
// dictionary, as a scene added by Presentation > New Scene does.
TEST(SceneRoads, FirstAndNewScenesShowTheDictionarysPlaceholders) {
    int rc = RunProgram([] {
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] {
                         ExpectDictionaryTexts("the start-up presentation's first scene",
                                               pres_SceneByNumber(pres_Current(), 1), 60);
                         ClickInMenu("C_MB_FIL_NEW");
                     }},
                    {"the second presentation's window", [] { return pres_OpenList()->count == 2 && WindowOpen(); },
                     [] { ClickInMenu("C_ADDSLIDE"); }},
                    {"the new scene", [] { return pres_SceneCount(pres_Current()) == 2; },
                     [] {
                         ExpectDictionaryTexts("File > New's first scene", pres_SceneByNumber(pres_Current(), 1), 61);
                         ExpectDictionaryTexts("the scene New Scene added", pres_SceneByNumber(pres_Current(), 2), 62);
                         msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
bool StyleDialogOpen() {
    GlxConfirm* d = tool_StyleDialog(STYLE_DIALOG_APPLY);
    return d && glx_WindowIsOpen(&d->dialog.window);
}
}  // namespace

// A style that comes with the program was written without the program's
// string dictionary: after it is applied with Presentation > Style..., a
// scene added with New Scene (a copy of the style's title master) shows
// the dictionary's placeholder texts as the first scene does, the style's
// scene master shows the dictionary's master texts, and so does
// the first scene of a presentation that takes the style at File > New
// (the personal style in the home folder).
TEST(SceneRoads, ScenesMadeFromAShippedStyleShowTheDictionarysPlaceholders) {
    char home[] = "/tmp/kvscenesXXXXXX";
    ASSERT_TRUE(::mkdtemp(home));
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home, 1);
    int rc = RunProgram([] {
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
        kvt::Steps({{"the presentation window is open", WindowOpen, [] { ClickInMenu("C_MB_PRE_STYL"); }},
                    {"the style dialog is open", StyleDialogOpen,
                     [] {
                         Style* before = pres_Current()->style;
                         GlxChar* path = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/forest.zst");
                         int applied = tool_StyleConfirm(STYLE_DIALOG_APPLY, path);
                         glx_StringFree(path);
                         if (applied != 1 || pres_Current()->style == before) _exit(70);
                     }},
                    {"the style is applied", [] { return !StyleDialogOpen() && WindowOpen(); },
                     [] {
                         // The style's scene master, which the master view shows.
                         Scene* m = pres_Current()->style->sheet->scene_master;
                         std::string want;
                         for (const char* key : {"GHOST_MASTER_SLIDE_TITLE", "GHOST_MASTER_SLIDE_SUBTITLE",
                                                 "GHOST_MASTER_SLIDE_FOOTER"})
                             want += glx_StringToStd(app_StringRef(key)) + "|";
                         if (Placeholders(m) != want) {
                             std::fprintf(stderr, "the style's scene master: %s, the dictionary has %s\n",
                                          Placeholders(m).c_str(), want.c_str());
                             _exit(76);
                         }
                         ClickInMenu("C_ADDSLIDE");
                     }},
                    {"the new scene", [] { return pres_SceneCount(pres_Current()) == 2; },
                     [] {
                         ExpectDictionaryTexts("the first scene", pres_SceneByNumber(pres_Current(), 1), 71);
                         ExpectDictionaryTexts("the scene New Scene added", pres_SceneByNumber(pres_Current(), 2), 72);
                         // The style as the user's personal style.
                         const std::string to = std::string(std::getenv("HOME")) + "/kavaleer.sty";
                         const std::string cp = "cp '" KV_BUILD_DIR_TEXT "/styles/forest.zst' '" + to + "'";
                         if (std::system(cp.c_str()) != 0) _exit(73);
                         ClickInMenu("C_MB_FIL_NEW");
                     }},
                    {"the second presentation's window", [] { return pres_OpenList()->count == 2 && WindowOpen(); },
                     [] {
                         Presentation* p = pres_Current();
                         if (!p->style || !p->style->name || glx_StringToStd(p->style->name).empty()) _exit(74);
                         ExpectDictionaryTexts("File > New's first scene", pres_SceneByNumber(p, 1), 75);
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
    setenv("HOME", old_home.c_str(), 1);
    (void)std::system((std::string("rm -rf '") + home + "'").c_str());
}

namespace {
int g_first_id = 0, g_added_id = 0;
int NumberOf(int id) {
    Presentation* p = pres_Current();
    for (int k = 1; k <= pres_SceneCount(p); k++)
        if (pres_SceneByNumber(p, k)->id == id) return k;
    return 0;
}
int CurrentId() {
    Scene* s = pres_CurrentScene(pres_Current());
    return s ? s->id : 0;
}
}  // namespace

// Presentation > New Scene and Delete Scene with Edit > Undo and Redo:
// the added scene goes after the current one and becomes current; deleting
// the current scene makes the one before it current; deleting the only
// scene leaves none current; Undo puts each back in its place, current,
// and Redo takes it away again.
TEST(SceneRoads, NewAndDeleteSceneUndoAndRedo) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
        auto count = [](int n) { return [n] { return WindowOpen() && pres_SceneCount(pres_Current()) == n; }; };
        kvt::Steps({{"the presentation window is open", count(1),
                     [] {
                         g_first_id = CurrentId();
                         ClickInMenu("C_ADDSLIDE");
                     }},
                    {"two scenes", count(2),
                     [] {
                         g_added_id = CurrentId();
                         if (g_added_id == g_first_id || NumberOf(g_added_id) != 2) _exit(90);
                         ClickInMenu("C_DELETESLIDE");
                     }},
                    {"the added scene deleted", count(1),
                     [] {
                         if (CurrentId() != g_first_id) _exit(91);
                         ClickInMenu("UNDO");
                     }},
                    {"the deleted scene back", count(2),
                     [] {
                         if (NumberOf(g_added_id) != 2 || CurrentId() != g_added_id) _exit(92);
                         ClickInMenu("REDO");
                     }},
                    {"deleted again", count(1),
                     [] {
                         if (NumberOf(g_added_id) != 0 || CurrentId() != g_first_id) _exit(93);
                         ClickInMenu("C_DELETESLIDE");
                     }},
                    {"no scene left", count(0),
                     [] {
                         if (pres_CurrentScene(pres_Current()) != nullptr) _exit(94);
                         ClickInMenu("UNDO");
                     }},
                    {"the only scene back", count(1),
                     [] {
                         if (CurrentId() != g_first_id) _exit(95);
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
// Whether a scene's drawing shows its own title, subtitle and footer in
// text objects, over a background rectangle of its own.
bool ShowsItsOwnPlaceholders(Scene* s) {
    if (!s || !s->drawing || !s->scene_object) return false;
    for (TextRecord* t : {s->title, s->subtitle, s->footer})
        if (!t || !pres_FindTextObject(s->drawing, t)) return false;
    return true;
}

StyleSheet* SheetOf(Presentation* p) { return p && p->style ? p->style->sheet : nullptr; }
}  // namespace

// The default style's title master has its drawing, laid out for the page:
// the title, subtitle and footer placeholders in text objects and a
// background.  A scene added with New Scene is a copy of it whose text
// objects show the scene's own texts (typing a title there leaves the
// master's alone); the placeholder layout reads the title master's places;
// the master's drawing is saved and read back with the presentation.
TEST(SceneRoads, TitleMasterHasItsDrawingAndNewScenesCopyIt) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
        kvt::Steps({{"the presentation window is open", WindowOpen, [] { ClickInMenu("C_MB_FIL_NEW"); }},
                    {"the second presentation's window", [] { return pres_OpenList()->count == 2 && WindowOpen(); },
                     [] {
                         Scene* m = SheetOf(pres_Current())->title_master;
                         if (!ShowsItsOwnPlaceholders(m)) _exit(80);
                         auto* title = static_cast<float*>(pres_StylePart(pres_Current()->style, 8));
                         if (!title) _exit(81);
                         DocKindData* k = static_cast<DocKindData*>(pres_FindTextObject(m->drawing, m->title)->kind_data);
                         if (title[0] != k->bounds[0] || title[1] != k->bounds[1]) _exit(82);
                         glx_MemFree(title);
                         ClickInMenu("C_ADDSLIDE");
                     }},
                    {"the new scene", [] { return pres_SceneCount(pres_Current()) == 2; },
                     [] {
                         Presentation* p = pres_Current();
                         Scene* m = SheetOf(p)->title_master;
                         Scene* s = pres_SceneByNumber(p, 2);
                         if (!ShowsItsOwnPlaceholders(s)) _exit(83);
                         if (s->drawing == m->drawing || s->scene_object == m->scene_object) _exit(84);
                         if (pres_FindTextObject(s->drawing, m->title)) _exit(85);
                         // Saved and read back aside.
                         FILE* f = std::tmpfile();
                         if (!f || pres_WriteFile(f, p, nullptr) != 0) _exit(86);
                         std::rewind(f);
                         Presentation* q = pres_ReadFileAside(f, nullptr);
                         std::fclose(f);
                         if (!q) _exit(87);
                         const bool kept = ShowsItsOwnPlaceholders(SheetOf(q)->title_master) &&
                                           ShowsItsOwnPlaceholders(pres_SceneByNumber(q, 2));
                         pres_Destroy(q);
                         if (!kept) _exit(88);
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
// The bullet chart objects of a drawing (at its top level).
std::vector<DrawObject*> BulletObjects(const Scene* s) {
    std::vector<DrawObject*> out;
    for (Ll2Node* n = s && s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next)
        if (auto* o = static_cast<DrawObject*>(n->data); o && o->kind == OB_KIND_BCHART) out.push_back(o);
    return out;
}
SceneChart* ChartOf(DrawObject* o) { return o ? static_cast<BchKindData*>(o->kind_data)->chart : nullptr; }
int ChartCount(const Scene* s) { return s && s->charts ? int(s->charts->count) : 0; }
Scene* SceneMaster() {
    Presentation* p = pres_Current();
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}
}  // namespace

// A bullet chart copied from a scene and pasted into the master view stays
// the master's drawing object, holding a chart of its own: the current
// scene does not take its chart (the master's object would then show a
// chart the scene frees with itself).  Pasted in the editor, the chart
// joins the scene and the pasted object is the one that shows it.
TEST(SceneRoads, ABulletChartPastedIntoTheMasterOrASceneHoldsItsOwnChart) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
        static Scene* scene = nullptr;
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] {
                         scene = pres_CurrentScene(pres_Current());
                         glx_IssueCommand(&CurrentWindow()->window.object, glx_InternTag("ADD_BULLET"), nullptr);
                     }},
                    {"the scene's bullet chart", [] { return BulletObjects(scene).size() == 1; },
                     [] {
                         if (ChartCount(scene) != 1) _exit(60);
                         ClickInMenu("C_MB_EDT_SALL");
                         ClickInMenu("COPY");
                         ClickInMenu("VIEW_MASTER");
                     }},
                    {"the master view", [] { return app_CurrentViewKind() == VIEW_KIND_MASTER && WindowOpen(); },
                     [] { ClickInMenu("PASTE"); }},
                    {"the master's pasted bullet chart", [] { return BulletObjects(SceneMaster()).size() == 1; },
                     [] {
                         SceneChart* pasted = ChartOf(BulletObjects(SceneMaster())[0]);
                         if (!pasted || pasted == ChartOf(BulletObjects(scene)[0])) _exit(61);
                         if (ChartCount(scene) != 1) _exit(62);   // the scene took the master's chart
                         if (pres_SceneOfChart(pres_Current(), pasted)) _exit(63);
                         if (BulletObjects(scene).size() != 1) _exit(64);
                         ClickInMenu("VIEW_EDITOR");
                     }},
                    {"the editor again", [] { return app_CurrentViewKind() == VIEW_KIND_EDITOR && WindowOpen(); },
                     [] { ClickInMenu("PASTE"); }},
                    {"the scene's second chart", [] { return ChartCount(scene) == 2; },
                     [] {
                         // One object for each chart: the pasted one shows the new chart.
                         std::vector<DrawObject*> objects = BulletObjects(scene);
                         if (objects.size() != 2) _exit(65);
                         if (ChartOf(objects[0]) == ChartOf(objects[1])) _exit(66);
                         for (DrawObject* o : objects)
                             if (pres_SceneOfChart(pres_Current(), ChartOf(o)) != scene || ChartOf(o)->object != o)
                                 _exit(67);
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
// The text objects of a scene's drawing, in stacking order.
std::vector<DrawObject*> TextObjects(const Scene* s) {
    std::vector<DrawObject*> out;
    for (Ll2Node* n = s && s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next)
        if (auto* o = static_cast<DrawObject*>(n->data); o && o->kind == OB_KIND_TEXT && o->kind_data) out.push_back(o);
    return out;
}
std::string Chars(const TextRecord* t) {
    std::string out;
    if (!t) return out;
    const GlxChar* c = txt_GetChars(const_cast<TextRecord*>(t), 0, t->length);
    for (int32_t i = 0; c && i < t->length; i++) out.push_back(c[i] < 128 ? char(c[i]) : '?');
    return out;
}
void PutText(TextRecord* t, const char* s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 1, 2);
    glx_StringFree(k);
}
// The pasted copies: the text objects that do not show the scene's own texts.
std::vector<std::string> PastedTexts(const Scene* s) {
    std::vector<std::string> out;
    for (DrawObject* o : TextObjects(s)) {
        TextRecord* t = static_cast<DocKindData*>(o->kind_data)->text;
        if (t != s->title && t != s->subtitle && t != s->footer) out.push_back(Chars(t));
    }
    return out;
}
bool FindOpen() {
    GlxDialog* d = tool_FindDialog();
    return d && glx_WindowIsOpen(&d->window);
}
GlxDialogItem* FindItem(const char* tag) { return glx_DialogFindItemNamed(tool_FindDialog(), tag); }
std::string FindField(const char* tag) {
    GlxChar* s = glx_TextItemGetText(FindItem(tag));
    std::string out = s ? glx_StringToStd(s) : std::string();
    glx_StringFree(s);
    return out;
}
void FindType(const char* tag, const char* text) {
    glx_TextItemSetTextNative(FindItem(tag), "");
    glx_TextItemType(FindItem(tag), text);
}
void FindClick(const char* tag) {
    glx_ItemClick(FindItem(tag));
    glx_EventProcessPending();
}
}  // namespace

// The scene's title, subtitle and footer copied with Edit > Copy and pasted with
// Edit > Paste are texts of the user's: Find meets them after the scene's
// own title and subtitle, Replace All changes them with those, and one
// Undo takes every replacement back.
TEST(SceneRoads, FindAndReplaceAllReachTextsPastedFromTheScenesTitles) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
        static Scene* scene = nullptr;
        kvt::Steps({{"the presentation window is open", WindowOpen,
                     [] {
                         scene = pres_CurrentScene(pres_Current());
                         if (!scene || TextObjects(scene).size() < 2) _exit(60);
                         PutText(scene->title, "gnu title");
                         PutText(scene->subtitle, "gnu subtitle");
                         ClickInMenu("C_MB_EDT_SALL");
                         ClickInMenu("COPY");
                         ClickInMenu("PASTE");
                     }},
                    {"the pasted copies", [] { return PastedTexts(scene).size() == 3; },
                     [] { ClickInMenu("C_MB_EDT_FIND"); }},
                    {"the find dialog", FindOpen,
                     [] {
                         FindType("FR_FINDTEXT", "gnu");
                         FindType("FR_REPLACETEXT", "yak");
                         std::vector<std::string> found;
                         for (int i = 0; i < 8; i++) {
                             FindClick("FR_FIND");
                             std::string c = FindField("FR_CONTEXT");
                             if (c == "The text was not found.") break;
                             found.push_back(c);
                         }
                         std::vector<std::string> want = {"gnu title", "gnu subtitle", "gnu title", "gnu subtitle"};
                         if (found != want) {
                             for (const std::string& f : found) std::fprintf(stderr, "found: %s\n", f.c_str());
                             _exit(61);
                         }
                         FindClick("FR_REPLACEALL");
                         if (Chars(scene->title) != "yak title\n") _exit(62);
                         std::vector<std::string> replaced = {"yak title\n", "yak subtitle\n", "\n"};
                         if (PastedTexts(scene) != replaced) _exit(63);
                         ClickInMenu("UNDO");
                         std::vector<std::string> before = {"gnu title\n", "gnu subtitle\n", "\n"};
                         if (PastedTexts(scene) != before) _exit(64);
                         if (Chars(scene->title) != "gnu title\n") _exit(65);
                         ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    });
    EXPECT_EQ(rc, 0);
}
