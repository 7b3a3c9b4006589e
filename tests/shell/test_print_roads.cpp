// Page Setup, Export as PostScript and Export as HTML as a user works
// them in the real program (a child process started as `kavaleer` starts):
// the menu entries, typed fields, Return, the toggles, the buttons and the
// file dialog that Browse... opens.  The PostScript file the dialog wrote
// is rendered by Ghostscript afterwards.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"
#include "show/print_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_prefdlg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "show/html_settings.h"
#include "show/prn_pagesetup.h"
#include "show/prn_print.h"
#include "text/txt_record.h"

namespace {
using namespace showtest;

// Forks a child that starts the program, lets arm() set up its waiting steps and then enters the
// main loop. The child has copies of the globals as they stood at the fork, and its own changes
// don't reach the parent, so results come back as an exit status, stderr text and files. Returns
// the exit status, or -1000 minus the signal number: a child ended by signal 11 gives -1011.
int RunProgram(void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        // A step whose condition does not come true would leave the loop running for good. The
        // alarm then ends the child, and the caller sees a signal result instead of hanging in
        // waitpid.
        alarm(kvt::ScaledSeconds(180));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        // Reaching this line means that the loop simply returned. The tests expect 0, so a good
        // run has to end through File > Exit and not here.
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

// Looked up again on each call, and null while the current presentation has no window. The start
// conditions rely on that null, because they are asked before the window is up.
GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

void ClickInMenu(const char* command) {
    GlxDialog* w = CurrentWindow();
    if (!w) _exit(81);
    if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(82);
    // Handles what the click queued, so that a dialog the command opens can be looked up on the
    // caller's next line.
    glx_EventProcessPending();
}

// Clicks an item in its middle (toggles on their box, near the left edge).
void ClickItem(GlxDialog* d, const char* tag, bool box = false) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    // An inactive item ends the run here with its tag on stderr. Clicking it anyway would show up
    // only later, as a puzzling failure in another step.
    if (!it || !glx_DialogItemIsActive(it)) {
        std::fprintf(stderr, "%s is missing or inactive\n", tag);
        _exit(60);
    }
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    GlxInputEvent e{};
    // For an item at x 100 and 200 wide, the click lands at 200, or at 108 with box set.
    e.x = box ? r.x + 8 : r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.type = GLX_INPUT_BUTTON_DOWN;
    glx_WindowSimulateInput(&d->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&d->window, &e);
    glx_EventProcessPending();
}

// Gives the item the focus and sends it one key press and release. Pending events are not
// processed here; TypeInto does that once after its last key, and the ClickItem calls do it too.
void KeyTo(GlxDialog* d, const char* tag, int key, int mods = 0) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    if (!it) _exit(61);
    glx_ItemSetFocus(it);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    GlxInputEvent e{};
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.key = key;
    e.modifiers = mods;
    e.type = GLX_INPUT_KEY_DOWN;
    glx_WindowSimulateInput(&d->window, &e);
    e.type = GLX_INPUT_KEY_UP;
    glx_WindowSimulateInput(&d->window, &e);
}

// Selects the field's text, types over it and presses Return.
void TypeInto(GlxDialog* d, const char* tag, const char* text) {
    // Control-A selects the old text, so the first character typed replaces it instead of being
    // added to it.
    KeyTo(d, tag, 'a', GLX_MOD_CONTROL);
    // Each byte goes out as a key code of its own, so the text has to be plain ASCII, as the
    // numbers and words used here are.
    for (const char* c = text; *c; c++) KeyTo(d, tag, *c);
    KeyTo(d, tag, GLX_KEY_RETURN);
    glx_EventProcessPending();
}

// Gives the selected entry's text, or an empty string if the item is missing or the list has no
// string to give, so a comparison with the wanted text fails instead of crashing.
std::string ChoiceText(GlxDialog* d, const char* tag) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    GlxChar* s = it ? glx_ListGetString(it, glx_ListGetSelection(it)) : nullptr;
    std::string t = s ? glx_StringToStd(s) : "";
    glx_StringFree(s);
    return t;
}

// Sends no key if the wanted entry is already selected. Otherwise it goes Home and then Down,
// reading the selection after each key, so it reaches at most the eleventh entry. An entry not
// found ends the run with 62.
void ChooseByKeys(GlxDialog* d, const char* tag, const char* text) {
    if (ChoiceText(d, tag) != text) KeyTo(d, tag, GLX_KEY_HOME);
    for (int i = 0; i < 10 && ChoiceText(d, tag) != text; i++) KeyTo(d, tag, GLX_KEY_DOWN);
    if (ChoiceText(d, tag) != text) _exit(62);
}

// Gives an empty string for a missing item as well as for an empty field; the comparisons in the
// tests all expect some text, so both cases fail there.
std::string TextOf(GlxDialog* d, const char* tag) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    GlxChar* t = it ? glx_TextItemGetText(it) : nullptr;
    std::string s = t ? glx_StringToStd(t) : "";
    glx_StringFree(t);
    return s;
}

// The titles of every item tagged UNIT_ABBREV.
void UnitLabels(const GlxObjectList* items, std::vector<std::string>* out) {
    for (size_t i = 0; i < items->count; i++) {
        auto* it = reinterpret_cast<GlxDialogItem*>(items->items[i]);
        if (it->object.tag == glx_InternTag("UNIT_ABBREV")) out->push_back(it->title ? glx_StringToStd(it->title) : "");
        UnitLabels(&it->children, out);
    }
}

// Globals, because RunProgram takes a plain function pointer and the lambdas passed to it can't
// capture. The paths are set before the fork so that the child has them; g_notices is filled in
// the child.
std::string g_dir, g_ps, g_notices;

// A home folder of the test's own while it runs: the program reads no
// preference file of the user's.
struct PrivateHome {
    std::string old;
    bool had;
    // Has to be constructed before RunProgram, since the child takes its environment from the
    // parent at the fork. It remembers whether HOME was set at all, so that the destructor can
    // tell an unset variable from an empty one.
    explicit PrivateHome(const std::string& dir) : had(std::getenv("HOME") != nullptr) {
        if (had) old = std::getenv("HOME");
        setenv("HOME", dir.c_str(), 1);
    }
    ~PrivateHome() {
        if (had) setenv("HOME", old.c_str(), 1);
        else unsetenv("HOME");
    }
};

// Collects the tags in order, each followed by a space. The steps search this text with find, so
// they clear it first when a notice has to be a new one.
int Observe(const char* tag, const GlxChar*, int, int) {
    g_notices += std::string(tag) + " ";
    return 1;
}

}  // namespace

// The child works the dialogs and writes the PostScript file; the parent then renders it and
// counts pixels by colour. Each check in the child has an exit code of its own, so the value of rc
// tells which step failed.
TEST(PrintRoads, PageSetupInCentimetresTextInBlackAndBrowse) {
    std::string version;
    if (kvt::RunCommand("gs --version", &version) != 0) GTEST_SKIP() << "Ghostscript is not installed";
    char tmpl[] = "/tmp/kvprintroadXXXXXX";
    g_dir = mkdtemp(tmpl);
    g_ps = g_dir + "/black.ps";
    setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
    PrivateHome home(g_dir);
    int rc = RunProgram([] {
        msg_SetObserver(Observe);
        kvt::When("the presentation window is open", [] { return CurrentWindow() && glx_WindowIsOpen(&CurrentWindow()->window); }, [] {
            // Preferences: centimetres.
            ClickInMenu("C_MB_FIL_PREF");
            GlxDialog* prefs = pref_Dialog();
            if (!prefs) _exit(63);
            ChooseByKeys(prefs, "P_UNITS", "Centimeters");
            ClickItem(prefs, "OK");

            // Page Setup shows the landscape Letter page in centimetres.
            Presentation* p = pres_Current();
            PageLayout* page = PageOf(p);
            ClickInMenu("C_MB_FIL_PGST");
            GlxConfirm* ps = prn_PageSetupDialog();
            if (!ps || !glx_WindowIsOpen(&ps->dialog.window)) _exit(64);
            GlxDialog* d = &ps->dialog;
            std::vector<std::string> units;
            UnitLabels(&d->items, &units);
            // Without this the loop below would pass on an empty list, and a dialog with no unit
            // labels at all would look right.
            if (units.size() < 2) _exit(65);
            for (const std::string& u : units)
                if (u != "cm") {
                    std::fprintf(stderr, "a unit label says \"%s\"\n", u.c_str());
                    _exit(66);
                }
            // Letter is 11 by 8.5 inches: 11 x 2.54 = 27.94 and 8.5 x 2.54 = 21.59.
            if (TextOf(d, "PS_WIDTH") != "27.94" || TextOf(d, "PS_HEIGHT") != "21.59") {
                std::fprintf(stderr, "width %s height %s\n", TextOf(d, "PS_WIDTH").c_str(), TextOf(d, "PS_HEIGHT").c_str());
                _exit(67);
            }
            // A margin that is no number: its notice at Return, and OK
            // keeps the dialog and changes nothing.
            float top = page->top;
            TypeInto(d, "PS_TOP", "abc");
            if (g_notices.find("LAYOUT1004") == std::string::npos) _exit(68);
            // The notice from Return is dropped here, so the check after OK can be met only by a
            // second notice that OK itself raised.
            g_notices.clear();
            ClickItem(d, "OK");
            if (!glx_WindowIsOpen(&d->window) || page->top != top) _exit(69);
            if (g_notices.find("LAYOUT1004") == std::string::npos) _exit(70);
            // Margins that reach past the page: refused at Return.
            g_notices.clear();
            // 15 + 10 = 25 cm is more than the page's height of 21.59 cm, though either margin
            // alone would fit.
            TypeInto(d, "PS_TOP", "15");
            TypeInto(d, "PS_BOTTOM", "10");
            if (g_notices.find("LAYOUT1002") == std::string::npos) _exit(71);
            // Good values in centimetres, and all text in black.
            TypeInto(d, "PS_TOP", "1");
            TypeInto(d, "PS_BOTTOM", "0.5");
            ClickItem(d, "PRT_TEXTBLACK", true);
            ClickItem(d, "OK");
            if (glx_WindowIsOpen(&d->window)) _exit(72);
            // The page keeps points while the fields show centimetres: 1 cm is 72 / 2.54 = 28.3465
            // points, and 0.5 cm is 14.1732.
            if (std::fabs(page->top - 28.3465f) > 0.01f || std::fabs(page->bottom - 14.1732f) > 0.01f) _exit(73);
            if (!p->print || p->print->text_black != 1) _exit(74);

            // The scene: a blue rectangle and a red text.
            Scene* scene = pres_CurrentScene(p);
            if (!scene || !scene->drawing) _exit(75);
            // The pixel counts at the end depend on the page holding nothing but the two objects
            // added here.
            ClearDrawing(scene);
            AddRect(scene, 40, 300, 300, 560, Rgb(0, 0, 255));
            TextRecord* t = txt_New();
            std::u16string u = U("MMMM");
            txt_InsertString(t, 0, u.c_str(), 0, 2);
            // Size and colour are set over 0 to t->length, so they have to follow the insertion;
            // before it the range would be empty.
            txt_SetSize(t, 72, 0, t->length, 0);
            // Red, so that text which escaped the black setting shows up in the parent's reddish
            // count.
            ColorValue red = Rgb(255, 0, 0);
            txt_SetColor(t, &red, 0, t->length, 0);
            float corner[2] = {400, 300};
            DrawObject* text = ob_doc_New(t, corner, Box(400, 300, 760, 500), scene->drawing->attrs, scene->drawing->obm);
            if (!text) _exit(76);
            // No outline and no fill, so the text's box adds no pixels of its own to the counts.
            // The attribute and value pairs end with 0.
            ob_SetAttrs(text, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
            ve_InsertObjectBefore(scene->drawing, nullptr, text);

            // Export as PostScript, the file chosen by Browse...
            ClickInMenu("C_MB_FIL_EXPT_PS");
            GlxConfirm* o = prn_OptionsDialog(1);
            if (!o || !glx_WindowIsOpen(&o->dialog.window)) _exit(77);
            ClickItem(&o->dialog, "PRT_FILESELECT");
            GlxDialog* files = ft_OpenDialog();
            if (!files || !glx_WindowIsOpen(&files->window)) _exit(78);
            glx_TextItemSetTextNative(glx_DialogFindItemNamed(files, "DIR_FILE_FILTER"), g_ps.c_str());
            ClickItem(files, "FILE_ACTION");
            // The path has to come back from the file dialog into the field unchanged, because the
            // parent later opens exactly g_ps.
            if (TextOf(&o->dialog, "PRT_FILENAME") != g_ps) {
                std::fprintf(stderr, "the file field says \"%s\"\n", TextOf(&o->dialog, "PRT_FILENAME").c_str());
                _exit(79);
            }
            ClickItem(&o->dialog, "OK");

            // Export as HTML: Browse... fills the folder field.
            ClickInMenu("C_MB_FIL_EXPT_HTML");
            GlxConfirm* h = html_PublishDialog();
            if (!h || !glx_WindowIsOpen(&h->dialog.window)) _exit(80);
            ClickItem(&h->dialog, "EXP_HTML_FILESELECT");
            files = ft_OpenDialog();
            if (!files || !glx_WindowIsOpen(&files->window)) _exit(83);
            std::string site = g_dir + "/site";
            glx_TextItemSetTextNative(glx_DialogFindItemNamed(files, "DIR_FILE_FILTER"), site.c_str());
            ClickItem(files, "FILE_ACTION");
            if (TextOf(&h->dialog, "EXP_HTML_FILENAME") != site) {
                std::fprintf(stderr, "the folder field says \"%s\"\n", TextOf(&h->dialog, "EXP_HTML_FILENAME").c_str());
                _exit(84);
            }
            // Only the way from Browse... to the folder field is tested here, so the dialog is
            // cancelled and no site is published.
            ClickItem(&h->dialog, "CANCEL");

            // Clears the mark left by the edits above, so that Exit finds no unsaved work to ask
            // about.
            p->modified = 0;
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    unsetenv("XDG_CONFIG_HOME");
    // Stops here if the child failed, since the PostScript file may then be missing or incomplete.
    ASSERT_EQ(rc, 0);
    std::string log;
    std::vector<Picture> pages = GsRender(g_ps, 72, &log);
    ASSERT_EQ(pages.size(), 1u) << log;
    const Picture& pic = pages[0];
    // The paper is Letter portrait with the landscape page turned onto it;
    // every pixel is either white, the rectangle's blue, or text grey.
    int blue = 0, dark = 0, reddish = 0;
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++) {
            // The colour is packed as 0xRRGGBB. 0x0000FF counts as blue, 0xFF0000 as reddish and
            // 0x000000 as dark. White and the paler mixed pixels at edges, such as 0x969696, fall
            // into no count.
            unsigned c = pic.at(x, y);
            int r = int(c >> 16), g = int((c >> 8) & 255), b = int(c & 255);
            if (b > 200 && r < 60 && g < 60) blue++;
            else if (r > g + 60 && r > b + 60) reddish++;
            else if (r < 100 && g < 100 && b < 100 && std::abs(r - g) < 8 && std::abs(g - b) < 8) dark++;
        }
    // The square is 260 units a side, or 67,600 pixels at one pixel per unit, so the limit leaves
    // ample room for scaling.
    EXPECT_GT(blue, 20000) << "the rectangle keeps its colour";
    EXPECT_GT(dark, 1000) << "the text is printed in black";
    EXPECT_EQ(reddish, 0) << "no text pixel keeps its red";
    std::string rm = "rm -rf '" + g_dir + "'";
    (void)std::system(rm.c_str());
}

// A4 chosen in Page Setup while the unit is inches (its fields show two
// decimals), then the unit changed to centimetres: Page Setup still names
// the paper "A4" and shows its size in centimetres, the page exactly A4.
TEST(PrintRoads, ANamedPaperStaysNamedWhenTheUnitChanges) {
    char tmpl[] = "/tmp/kvpaperXXXXXX";
    g_dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
    PrivateHome home(g_dir);
    int rc = RunProgram([] {
        msg_SetObserver(Observe);
        kvt::When("the presentation window is open", [] { return CurrentWindow() && glx_WindowIsOpen(&CurrentWindow()->window); }, [] {
            ClickInMenu("C_MB_FIL_PREF");
            GlxDialog* prefs = pref_Dialog();
            if (!prefs) _exit(63);
            ChooseByKeys(prefs, "P_UNITS", "Inches");
            ClickItem(prefs, "OK");
            ClickInMenu("C_MB_FIL_PGST");
            GlxConfirm* ps = prn_PageSetupDialog();
            if (!ps || !glx_WindowIsOpen(&ps->dialog.window)) _exit(64);
            GlxDialog* d = &ps->dialog;
            ChooseByKeys(d, "PS_SIZE", "A4");
            ClickItem(d, "OK");
            if (glx_WindowIsOpen(&d->window)) _exit(65);
            Presentation* p = pres_Current();
            PageLayout* page = PageOf(p);
            // Compares the shorter and the longer side, so the check holds for portrait and
            // landscape alike.
            float lo = std::fmin(page->width, page->height), hi = std::fmax(page->width, page->height);
            // A4 is 210 by 297 mm: 210 x 72 / 25.4 = 595.2756 and 297 x 72 / 25.4 = 841.8898. A
            // width taken from the rounded field, 8.27 inches, would give 595.44 and fail the
            // tolerance of 0.001.
            if (std::fabs(lo - 595.2756f) > 0.001f || std::fabs(hi - 841.8898f) > 0.001f) {
                std::fprintf(stderr, "the page is %g x %g\n", page->width, page->height);
                _exit(66);
            }
            // Centimetres, with Page Setup open and closed.
            for (int open = 1; open >= 0; open--) {
                if (open) ClickInMenu("C_MB_FIL_PGST");
                ClickInMenu("C_MB_FIL_PREF");
                ChooseByKeys(prefs, "P_UNITS", open ? "Centimeters" : "Inches");
                ClickItem(prefs, "OK");
                if (!open) {
                    ClickInMenu("C_MB_FIL_PREF");
                    ChooseByKeys(prefs, "P_UNITS", "Centimeters");
                    ClickItem(prefs, "OK");
                    ClickInMenu("C_MB_FIL_PGST");
                }
                // Both rounds use the dialog pointers fetched at the start, so this counts on Page
                // Setup being the same object each time it opens.
                if (!glx_WindowIsOpen(&d->window)) _exit(67);
                std::string w = TextOf(d, "PS_WIDTH"), h = TextOf(d, "PS_HEIGHT");
                // Exact comparison works because atof of "29.7" gives the same double as the
                // literal 29.7.
                if (ChoiceText(d, "PS_SIZE") != "A4" || std::fmin(std::atof(w.c_str()), std::atof(h.c_str())) != 21.0 ||
                    std::fmax(std::atof(w.c_str()), std::atof(h.c_str())) != 29.7) {
                    std::fprintf(stderr, "the paper shows \"%s\" %s x %s\n", ChoiceText(d, "PS_SIZE").c_str(), w.c_str(),
                                 h.c_str());
                    _exit(68);
                }
                // OK takes over the dialog's values once more, and the page must still be exact A4
                // afterwards, not a size rounded on the way through the fields.
                ClickItem(d, "OK");
                lo = std::fmin(page->width, page->height), hi = std::fmax(page->width, page->height);
                if (std::fabs(lo - 595.2756f) > 0.001f || std::fabs(hi - 841.8898f) > 0.001f) _exit(69);
            }
            p->modified = 0;
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(rc, 0);
    std::string rm = "rm -rf '" + g_dir + "'";
    (void)std::system(rm.c_str());
}

// File > Print... and File > Export as PostScript... open together: each
// dialog makes its own output whichever opened last (OK in Print hands the
// job to lp and writes no file; OK in Export writes the file), and the
// file field starts in the preferences' document folder, not in the
// folder the program was started from.
TEST(PrintRoads, PrintAndExportOpenTogetherEachMakeTheirOwnOutput) {
    char tmpl[] = "/tmp/kvprintbothXXXXXX";
    g_dir = mkdtemp(tmpl);
    ::mkdir((g_dir + "/docs").c_str(), 0700);
    std::string lp = g_dir + "/lp";
    if (FILE* f = std::fopen(lp.c_str(), "w")) {
        std::fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\nhead -c 10 \"$last\" >> '%s/lp.log'\necho >> '%s/lp.log'\n",
                     g_dir.c_str(), g_dir.c_str());
        std::fclose(f);
    }
    ::chmod(lp.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
    PrivateHome home(g_dir);
    int rc = RunProgram([] {
        msg_SetObserver(Observe);
        prn_SetLpProgram((g_dir + "/lp").c_str());
        kvt::When("the presentation window is open", [] { return CurrentWindow() && glx_WindowIsOpen(&CurrentWindow()->window); }, [] {
            ClickInMenu("C_MB_FIL_PREF");
            GlxDialog* prefs = pref_Dialog();
            if (!prefs) _exit(63);
            // Typed without Return, unlike TypeInto, so OK itself has to take the text over from
            // the field.
            KeyTo(prefs, "P_FILE_PATH", 'a', GLX_MOD_CONTROL);
            std::string docs = g_dir + "/docs";
            for (const char* c = docs.c_str(); *c; c++) KeyTo(prefs, "P_FILE_PATH", *c);
            ClickItem(prefs, "OK");
            if (glx_WindowIsOpen(&prefs->window)) {
                std::fprintf(stderr, "the preferences stay open: %s\n", g_notices.c_str());
                _exit(64);
            }
            // Export is opened last but Print is confirmed first, so a kind of output shared
            // between the two dialogs would send Print's job the wrong way.
            ClickInMenu("C_MB_FIL_PRNT");
            ClickInMenu("C_MB_FIL_EXPT_PS");
            GlxConfirm* print = prn_OptionsDialog(0);
            GlxConfirm* expo = prn_OptionsDialog(1);
            if (!print || !expo || !glx_WindowIsOpen(&print->dialog.window) || !glx_WindowIsOpen(&expo->dialog.window))
                _exit(65);
            std::string want = g_dir + "/docs/presentation.ps";
            if (TextOf(&expo->dialog, "PRT_FILENAME") != want) {
                std::fprintf(stderr, "the file field says \"%s\"\n", TextOf(&expo->dialog, "PRT_FILENAME").c_str());
                _exit(66);
            }
            if (!glx_ToggleGetValue(glx_DialogFindItemNamed(&print->dialog, "PRT_TOPRINTER"))) _exit(67);
            Presentation* p = pres_Current();
            p->modified = 0;
            ClickItem(&print->dialog, "OK");
            // The job may reach lp after the click has returned, so the next steps wait for its
            // log while the main loop goes on running.
            kvt::When("the job reached lp", [] { return access((g_dir + "/lp.log").c_str(), F_OK) == 0; }, [] {
                // Has to be checked before OK in Export is clicked below, since that click creates
                // this very file.
                if (access((g_dir + "/docs/presentation.ps").c_str(), F_OK) == 0) {
                    std::fprintf(stderr, "Print wrote the export's file\n");
                    _exit(68);
                }
                // Fetched again because this lambda has no captures and can't see the outer
                // variable.
                GlxConfirm* expo = prn_OptionsDialog(1);
                if (!glx_WindowIsOpen(&expo->dialog.window)) _exit(69);
                ClickItem(&expo->dialog, "OK");
                kvt::When("the export wrote its file",
                          [] { return access((g_dir + "/docs/presentation.ps").c_str(), F_OK) == 0; }, [] {
                              pres_Current()->modified = 0;
                              ClickInMenu("C_MB_FIL_EXIT");
                          });
            });
        });
    });
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(rc, 0) << g_notices;
    std::ifstream log(g_dir + "/lp.log");
    std::string first, second;
    std::getline(log, first);
    // "%!PS-Adobe" is exactly the 10 bytes that the script copies from the start of the job.
    EXPECT_EQ(first, "%!PS-Adobe") << "lp got the job";
    EXPECT_FALSE(std::getline(log, second)) << "one job only";
    std::string rm = "rm -rf '" + g_dir + "'";
    (void)std::system(rm.c_str());
}

// Export as HTML into a folder that holds an earlier publication of the
// same presentation: "Replace them?" is a question the user can answer
// No to, and No leaves the earlier pages as they were.
namespace {
std::string g_replace_asked;
}  // namespace

TEST(PrintRoads, ReplacingAnEarlierPublicationCanBeDeclined) {
    char tmpl[] = "/tmp/kvreplacesiteXXXXXX";
    g_dir = mkdtemp(tmpl);
    std::string site = g_dir + "/site";
    ::mkdir(site.c_str(), 0700);
    // The name matches the first page of a presentation called talk.zeb, the path set below, so
    // publishing into this folder meets an existing page. The word in it tells the old page from a
    // new one.
    if (FILE* f = std::fopen((site + "/talk-1.html").c_str(), "w")) {
        std::fputs("earlier", f);
        std::fclose(f);
    }
    setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
    PrivateHome home(g_dir);
    g_replace_asked.clear();
    int rc = RunProgram([] {
        // Answers No to every message, but records just HTML1002, noting whether it came as a
        // question (kind 1) or as a plain notice.
        msg_SetObserver([](const char* tag, const GlxChar*, int kind, int) -> int {
            if (std::string(tag) == "HTML1002") g_replace_asked += kind == 1 ? "question " : "notice ";
            return 2;   // No
        });
        kvt::When("the presentation window is open", [] { return CurrentWindow() && glx_WindowIsOpen(&CurrentWindow()->window); }, [] {
            Presentation* p = pres_Current();
            // The publication takes its page names from the presentation's path, so the path is
            // set here without saving a file.
            GlxChar* path = glx_StringFromNative((g_dir + "/talk.zeb").c_str());
            ft_SetPresentationPath(p, path);
            glx_StringFree(path);
            ClickInMenu("C_MB_FIL_EXPT_HTML");
            GlxConfirm* h = html_PublishDialog();
            if (!h || !glx_WindowIsOpen(&h->dialog.window)) _exit(63);
            glx_TextItemSetTextNative(glx_DialogFindItemNamed(&h->dialog, "EXP_HTML_FILENAME"), (g_dir + "/site").c_str());
            ClickItem(&h->dialog, "OK");
            glx_EventProcessPending();
            p->modified = 0;
            msg_SetObserver(nullptr);
            // Equality, not a search: a notice, a repeated question or no message at all fails as
            // well.
            if (g_replace_asked != "question ") {
                std::fprintf(stderr, "HTML1002 came as: \"%s\"\n", g_replace_asked.c_str());
                _exit(64);
            }
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(rc, 0);
    // Read in the parent after the child has ended, so a late write by the program would be seen
    // too.
    std::ifstream page(site + "/talk-1.html");
    std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "earlier") << "No keeps the earlier pages";
    std::string rm = "rm -rf '" + g_dir + "'";
    (void)std::system(rm.c_str());
}
