// Every command a user can reach: the program is started as `kavaleer`
// starts (in a child process, on the off-screen screen), and in each view
// every entry of the window's menus and every cell of its tool-strip
// palettes, as the loaded user-interface resources give them, is checked
// to be enabled and to have a handler in the command table.  The cells of
// the draw-tool panel are checked to be taken by the panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "common/kv_wait.h"

#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_windows.h"
#include "shell/app_strings.h"
#include "views/toolpanel.h"

namespace {

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

std::FILE* g_out = nullptr;
int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

// The palettes a window shows, inside shown containers.
void Palettes(const GlxObjectList& list, std::vector<GlxDialogItem*>* out) {
    for (size_t i = 0; i < list.count; i++) {
        GlxObject* o = list.items[i];
        if (!glx_ObjectIsA(o, glx_DialogItemClass)) continue;
        auto* it = reinterpret_cast<GlxDialogItem*>(o);
        if (!glx_ItemIsShown(it)) continue;
        if (glx_ObjectIsA(o, glx_PaletteClass)) out->push_back(it);
        Palettes(it->children, out);
    }
}

void Walk(const char* view) {
    GlxDialog* w = CurrentWindow();
    if (!w) {
        std::fprintf(g_out, "%s\t-\t-\tno window\n", view);
        return;
    }
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    std::vector<GlxTag> tags(size_t(glx_MenuCommands(bar, nullptr, 0)));
    glx_MenuCommands(bar, tags.data(), int(tags.size()));
    for (GlxTag t : tags) {
        const char* name = glx_TagName(t);
        // Font and size entries are made from the host's fonts and the
        // face's sizes and go to the text menus' own hook.
        if (!std::strncmp(name, "C_MB_TXT_FONT:", 14) || !std::strncmp(name, "C_MB_TXT_SIZE:", 14)) continue;
        std::fprintf(g_out, "%s\tmenu\t%s\t%s%s\n", view, name, glx_MenuEntryIsEnabled(bar, t) ? "enabled" : "disabled",
                     cmd_Available(t) ? "" : " unhandled");
    }
    std::vector<GlxDialogItem*> pals;
    Palettes(w->items, &pals);
    for (GlxDialogItem* pal : pals) {
        for (int r = 0; r < glx_PaletteRows(pal); r++)
            for (int c = 0; c < glx_PaletteColumns(pal); c++) {
                GlxTag t = glx_PaletteItemGetTag(pal, r, c);
                if (!t) continue;
                std::fprintf(g_out, "%s\t%s\t%s\t%s%s\n", view, glx_TagName(pal->object.tag), glx_TagName(t),
                             glx_PaletteItemIsEnabled(pal, r, c) ? "enabled" : "disabled",
                             cmd_Available(t) ? "" : " unhandled");
            }
    }
}

void Switch(const char* command) {
    GlxDialog* w = CurrentWindow();
    if (w) glx_IssueCommand(&w->window.object, glx_InternTag(command), nullptr);
    glx_EventProcessPending();
}

}  // namespace

TEST(MenuWalk, ChildWalk) {
    const char* out = std::getenv("KV_REACH_OUT");
    if (!out) GTEST_SKIP() << "run by EveryMenuAndToolStripEntryIsHandled";
    alarm(kvt::ScaledSeconds(240));
    g_out = std::fopen(out, "w");
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::When("the presentation window is open", WindowOpen, [] {
        const struct {
            const char* command;
            const char* view;
        } views[] = {{"VIEW_OUTLINER", "outliner"}, {"VIEW_EDITOR", "editor"}, {"VIEW_SORTER", "sorter"},
                     {"VIEW_MASTER", "master"}};
        for (auto v : views) {
            Switch(v.command);
            Walk(v.view);
        }
        // The draw-tool panel, opened from the editor's Drawing menu: every
        // cell of its palettes is taken by the panel.
        Switch("VIEW_EDITOR");
        GlxDialog* w = CurrentWindow();
        if (w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("DRAW_TOOLS"))) {
            glx_EventProcessPending();
            GlxDialog* panel = tool_Panel();
            std::vector<GlxDialogItem*> pals;
            if (panel) Palettes(panel->items, &pals);
            for (const char* sub : {"ZOOM_UNZOOM", "LINES", "POLYLINES", "RECTANGLES", "ELLIPSIS", "POLYGONS", "SHAPES"})
                if (GlxDialogItem* it = panel ? glx_DialogFindItemNamed(panel, sub) : nullptr) pals.push_back(it);
            for (GlxDialogItem* pal : pals)
                for (int r = 0; r < glx_PaletteRows(pal); r++)
                    for (int c = 0; c < glx_PaletteColumns(pal); c++) {
                        GlxTag t = glx_PaletteItemGetTag(pal, r, c);
                        if (!t || !panel->command_hook) continue;
                        // The main palette sends "TOOLS" for each cell;
                        // the others their cells' tags.
                        GlxTag sent = pal->object.tag == glx_InternTag("TOOLS") ? glx_InternTag("TOOLS") : t;
                        const bool taken = pal->object.tag == glx_InternTag("TOOLS") ||
                                           panel->command_hook(&pal->object, sent, nullptr, panel->command_hook_data);
                        std::fprintf(g_out, "panel\t%s\t%s\tenabled%s\n", glx_TagName(pal->object.tag), glx_TagName(t),
                                     taken ? "" : " unhandled");
                    }
        } else {
            std::fprintf(g_out, "editor\tmenu\tDRAW_TOOLS\tcannot be clicked\n");
        }
        std::fclose(g_out);
        _exit(0);
    });
    app_RunLoop();
    _exit(3);
}

TEST(MenuWalk, EveryMenuAndToolStripEntryIsHandled) {
    char tmpl[] = "/tmp/kvreachXXXXXX";
    std::string home = mkdtemp(tmpl);
    std::string out = home + "/walk.txt";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("KV_REACH_OUT", out.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        execl(self, self, "--gtest_filter=MenuWalk.ChildWalk", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    std::ifstream in(out);
    std::string line;
    std::set<std::string> seen;   // "view tag"
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string view, where, tag, state;
        std::getline(f, view, '\t');
        std::getline(f, where, '\t');
        std::getline(f, tag, '\t');
        std::getline(f, state);
        rows++;
        seen.insert(view + " " + tag);
        EXPECT_EQ(state, "enabled") << view << " " << where << " " << tag;
    }
    (void)std::system(("rm -rf '" + home + "'").c_str());
    EXPECT_GT(rows, 200);
    // The entries this program puts where a user finds them.
    const struct {
        const char* view;
        const char* tag;
        bool there;
    } placed[] = {
        {"editor", "DRAW_TOOLS", true},     {"master", "DRAW_TOOLS", true},    {"outliner", "DRAW_TOOLS", false},
        {"sorter", "DRAW_TOOLS", false},    {"editor", "GRIDS_GUIDES", true},  {"editor", "C_MB_DRW_EDTO", true},
        {"editor", "C_MB_REAPPLY", true},   {"sorter", "C_MB_SET_TEMPLATE", true}, {"outliner", "C_MB_PRE_EDIT", true},
        {"editor", "LOAD_COLOR", true},     {"editor", "SAVE_COLOR", true},    {"panel", "POINTER", true},
        {"panel", "SHEAR", true},           {"panel", "LINESTYLE21", true},    {"panel", "SHAPE15", true},
        {"panel", "GROUP", true},           {"panel", "SMOOTH_POLYGON", true},
    };
    for (auto p : placed) EXPECT_EQ(seen.count(std::string(p.view) + " " + p.tag) == 1, p.there) << p.view << " " << p.tag;
}
