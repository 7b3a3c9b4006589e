// test_walk.cpp - a seeded random walk of the real program.  Each seed
// starts the program as `kavaleer` starts it, in a child process on the
// off-screen screen, and a walker drives it as a user does: the enabled
// entries of the windows' menu bars clicked in their menus, presses,
// drags, releases and keys through the kit's simulated input on the
// drawing areas, tool strips, palettes, buttons, lists and text fields of
// every open window (the four views, the slide show and its panel, the
// dialogs), the file dialogs answered with names in the walk's folder and
// the messages with one of their buttons; now and then it takes one of
// the roads users take (more presentations, Close then Undo in another,
// Revert, the style, the speller, Find and Replace, printing, help, File
// > Exit).  After every step at the top level the open presentations are
// written and read back, and the copy must hold the same scenes, charts,
// objects and links; after Save, Open or Revert from the menu the
// presentation must be what its file holds.  At the end the walker
// leaves by File > Exit.
//
// The test command walks a short list of seeds; KV_WALK_SEEDS (a comma
// list) and KV_WALK_STEPS walk others and longer.  A failure names its
// seed and prints the steps the walker took.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/kv_wait.h"
#include "core/ll2.h"
#include "core/qxdr.h"
#include "core/status.h"
#include "core/undo.h"
#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_ui_internal.h"
#include "shell/app_import.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "show/show_state.h"
#include "text/txt_record.h"
#include "chart/datasheet/datasheet.h"
#include "chart/graph/cg_graph.h"
#include "chart/table/tbl_table.h"

namespace {

// ---- the walker's state -----------------------------------------------------------------

struct Pending {
    GlxWindow* window;
    GlxInputEvent event;
    GlxDialogItem* focus;   // keys: the item that has the focus first
};

struct Walker {
    uint64_t rng = 0;
    long step = 0, limit = 0;
    int log_fd = -1;
    std::string dir;
    GlxTimer* timer = nullptr;
    std::deque<Pending> pending;
    int nesting = 0;          // ticks running inside ticks (nested loops)
    long finishing = 0;       // ticks since the walk asked to leave
    long checks = 0;
    bool unchecked = false;   // a step ran since the last check
    bool settling = false;    // the program's queued events run before a step
    bool checking = false;    // the check's save and read-back run (they poll Stop, which flushes events)
    std::map<std::string, std::string> fixtures;   // the files made for importing, as written
    GlxWindow* awaited = nullptr;   // what waited for an answer when the settling or the check began
    long waited = 0;          // ticks spent waiting on a nested loop of the program's own
    bool file_road = false;   // Save, Save As, Open or Revert ran from the menu since the last check
    bool saved = false;       // of those, a Save or Save As
    // The presentation that last wrote each file, as the file roads saw it
    // (null: one closed since).
    std::map<std::string, Presentation*> writer;
    // Presentations something was imported into: File > Import is no
    // edit of the journal, so an undo and redo across it may bring an
    // object back on another side of what was imported.
    std::set<Presentation*> imported;
    bool left = false;        // the walk took File > Exit before its end
};
Walker g;

uint64_t Next() {
    // splitmix64: the same numbers on every host and library.
    uint64_t z = (g.rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int Pick(int n) { return n > 0 ? int(Next() % uint64_t(n)) : 0; }
bool Chance(int percent) { return Pick(100) < percent; }

void Log(const char* fmt, ...) {
    char line[1024];
    int at = std::snprintf(line, sizeof line, "%ld.%d ", g.step, glx_EventLoopDepth());
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line + at, sizeof line - size_t(at) - 1, fmt, ap);
    va_end(ap);
    size_t len = std::min(sizeof line - 2, size_t(at) + size_t(std::max(n, 0)));
    line[len++] = '\n';
    // Straight to the file: what was written stays when the process dies.
    if (g.log_fd >= 0 && write(g.log_fd, line, len) < 0) {}
}

[[noreturn]] void Fail(const char* fmt, const std::string& what) {
    Log(fmt, what.c_str());
    std::fprintf(stderr, "walk failed at step %ld: ", g.step);
    std::fprintf(stderr, fmt, what.c_str());
    std::fprintf(stderr, "\n");
    _exit(70);
}

std::string Native(const GlxChar* s) { return s ? glx_StringToStd(s) : std::string(); }

std::string TagOf(const GlxObject* o) {
    GlxTag t = glx_ObjectGetTag(o);
    const char* n = t ? glx_TagName(t) : nullptr;
    return n ? n : "?";
}

// ---- windows ---------------------------------------------------------------------------------

std::vector<GlxWindow*> OpenWindows() {
    std::vector<GlxWindow*> out(size_t(glx_WindowOpenList(nullptr, 0)));
    out.resize(size_t(glx_WindowOpenList(out.data(), int(out.size()))));
    return out;
}

bool StillOpen(GlxWindow* w) {
    for (GlxWindow* o : OpenWindows())
        if (o == w) return true;
    return false;
}

bool IsDialog(GlxWindow* w) { return glx_ObjectIsA(&w->object, glx_DialogClass); }
GlxDialog* AsDialog(GlxWindow* w) { return reinterpret_cast<GlxDialog*>(w); }

// The document windows of the open presentations.
bool IsDocWindow(GlxWindow* w) {
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
        for (int kind = VIEW_KIND_OUTLINER; kind <= VIEW_KIND_MASTER; kind++) {
            DocWindow* d = app_ViewWindow(static_cast<Presentation*>(n->data), kind);
            if (d && &app_DocDialog(d)->window == w) return true;
        }
    return false;
}

bool IsShowWindow(GlxWindow* w) {
    Presentation* p = show_ShownPresentation();
    GlxDialog* s = p ? show_ShowWindow(p) : nullptr;
    return s && &s->window == w;
}

std::string Describe(GlxWindow* w) {
    if (IsDocWindow(w)) return "document window \"" + Native(glx_WindowGetTitle(w)) + "\"";
    if (IsShowWindow(w)) return "show window";
    if (w == app_MdiFrame()) return "frame";
    return TagOf(&w->object) + " \"" + Native(glx_WindowGetTitle(w)) + "\"";
}

// The active items of a dialog, containers and notebook pages opened up.
void Items(const GlxObjectList* list, std::vector<GlxDialogItem*>* out) {
    for (size_t i = 0; list && i < list->count; i++) {
        auto* it = reinterpret_cast<GlxDialogItem*>(list->items[i]);
        if (!glx_DialogItemIsActive(it)) continue;
        if (glx_ObjectIsA(&it->object, glx_ContainerClass) || glx_ObjectIsA(&it->object, glx_NotebookPageClass)) {
            Items(&it->children, out);
            continue;
        }
        if (glx_ObjectIsA(&it->object, glx_NotebookClass)) {
            out->push_back(it);
            Items(&it->children, out);
            continue;
        }
        if (glx_ObjectIsA(&it->object, glx_LabelClass)) continue;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        if (r.w > 0 && r.h > 0) out->push_back(it);
    }
}

// Commands the walk never gives at random: leaving the program (a road of
// its own takes File > Exit now and then, and the walk's end does).
// Printing reaches the walk's own lp, which takes the job and prints
// nothing; the help opens the documents of the walk's own installation.
bool Excluded(const std::string& c) { return c == "C_MB_FIL_EXIT"; }

// Save, Save As, Open and Revert as the menu runs them: the next check
// compares the presentation with its file.
bool IsFileCommand(const std::string& c) {
    return c == "C_MB_FIL_SAVE" || c == "C_MB_FIL_SVAS" || c == "C_MB_FIL_OPEN" || c == "C_MB_FIL_RVRT";
}
bool IsSaveCommand(const std::string& c) { return c == "C_MB_FIL_SAVE" || c == "C_MB_FIL_SVAS"; }

GlxWindow* AnswerAwaited();

// ---- input as a user makes it -----------------------------------------------------------

GlxInputEvent At(int type, int x, int y, int mods = 0, int clicks = 1) {
    GlxInputEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.modifiers = mods;
    e.click_count = clicks;
    return e;
}

void Queue(GlxWindow* w, const GlxInputEvent& e, GlxDialogItem* focus = nullptr) {
    g.pending.push_back(Pending{w, e, focus});
}

void QueueClick(GlxWindow* w, int x, int y, int mods = 0, int clicks = 1) {
    Queue(w, At(GLX_INPUT_BUTTON_DOWN, x, y, mods, clicks));
    Queue(w, At(GLX_INPUT_BUTTON_UP, x, y, mods, clicks));
}

void QueueKey(GlxWindow* w, GlxDialogItem* item, int key, int mods = 0) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    GlxInputEvent e = At(GLX_INPUT_KEY_DOWN, r.x + r.w / 2, r.y + r.h / 2, mods);
    e.key = key;
    Queue(w, e, item);
    e.type = GLX_INPUT_KEY_UP;
    Queue(w, e, item);
}

void QueueText(GlxWindow* w, GlxDialogItem* item, const std::string& s) {
    for (char c : s) QueueKey(w, item, c == '\n' ? int(GLX_KEY_RETURN) : int((unsigned char)c));
}

// The next queued event, each from a tick of its own (an item waiting
// for the next event of a press or a drag gets them in turn).
// False when every queued event waits for its window (a modal message
// covers it: the hand stays on the mouse until the message is answered).
bool DeliverPending() {
    for (auto it = g.pending.begin(); it != g.pending.end();) {
        if (!StillOpen(it->window)) {
            // The window went: the rest of its gesture goes with it.
            GlxWindow* gone = it->window;
            for (auto k = g.pending.begin(); k != g.pending.end();) k = k->window == gone ? g.pending.erase(k) : k + 1;
            it = g.pending.begin();
            continue;
        }
        if (glx_WindowIsBlocked(it->window)) {
            ++it;
            continue;
        }
        Pending p = *it;
        g.pending.erase(it);
        if (p.focus) glx_ItemSetFocus(p.focus);
        glx_WindowSimulateInput(p.window, &p.event);
        return true;
    }
    return false;
}

// Words, and values past the ordinary: negative, zero, huge and long
// numbers, a long name, addresses.
const char* const kWords[] = {"Walk", "Sales 2024", "a", "Hello world", "x = 3", "Q&A", "é", "Scene", "12.5", "",
                              "-1", "0", "-0.25", "99999999999999999999", "1e308", "http://127.0.0.1:1/walk.zeb",
                              "file:///nonexistent/walk.zeb",
                              "A very long name that goes on and on past every field's width and then some more, "
                              "over and over, A very long name that goes on and on past every field's width and "
                              "then some more, over and over, A very long name that goes on and on past every "
                              "field's width and then some more, over and over"};
// A word to type: one of the fixed words, or a value made for the step
// (a number of any size and sign, a name of any length, an address).
std::string Word() {
    if (Chance(65)) return kWords[Pick(int(std::size(kWords)))];
    char buf[64];
    switch (Pick(6)) {
    case 0:
        std::snprintf(buf, sizeof buf, "%lld", (long long)(Next() >> Pick(64)) * (Chance(50) ? -1 : 1));
        return buf;
    case 1:
        std::snprintf(buf, sizeof buf, "%.*g", 1 + Pick(17), std::ldexp(double(Next() >> 11), Pick(200) - 100) *
                                                                (Chance(30) ? -1.0 : 1.0));
        return buf;
    case 2:
        return std::to_string(Pick(3) - 1);
    case 3: {
        // A name of letters, digits, spaces and signs, now and then hundreds long.
        static const char kSigns[] = "abcXYZ019 _-.,;:/\\'\"%&<>()[]{}#@!?*+=~|\t";
        std::string w(size_t(Chance(85) ? 1 + Pick(24) : 100 + Pick(300)), ' ');
        for (char& c : w) c = kSigns[Pick(int(sizeof kSigns) - 1)];
        return w;
    }
    case 4: {
        static const char* const kSchemes[] = {"http://127.0.0.1:1/", "https://localhost:1/", "file:///tmp/",
                                               "mailto:", "ftp://127.0.0.1:1/", "", "#", "../"};
        return std::string(kSchemes[Pick(int(std::size(kSchemes)))]) + "walk" + std::to_string(Pick(1000)) +
               (Chance(50) ? ".zeb" : ".html?q=1&r=%20");
    }
    default:
        return std::to_string(Pick(100)) + (Chance(50) ? "%" : Chance(50) ? " pt" : " cm");
    }
}

const int kKeys[] = {GLX_KEY_BACKSPACE, GLX_KEY_DELETE, GLX_KEY_RETURN, GLX_KEY_TAB,  GLX_KEY_ESCAPE,
                     GLX_KEY_LEFT,      GLX_KEY_RIGHT,  GLX_KEY_UP,     GLX_KEY_DOWN, GLX_KEY_HOME,
                     GLX_KEY_END,       GLX_KEY_PAGE_UP, GLX_KEY_PAGE_DOWN, ' ', 'a', 'Z', '1', '.'};
const char kCtrlKeys[] = {'z', 'y', 'x', 'c', 'v', 'a', 'n', 's', 'w', 'k', 't'};

// ---- actions ----------------------------------------------------------------------------

// A random enabled entry of the window's menu bar, clicked in its menu
// (the font list, the help documents and the window list count as one
// entry each).
bool MenuAction(GlxWindow* w) {
    GlxMenu* bar = IsDialog(w) ? glx_DialogGetMenuBar(AsDialog(w)) : nullptr;
    if (!bar) return false;
    std::vector<GlxTag> tags(size_t(glx_MenuCommands(bar, nullptr, 0)));
    glx_MenuCommands(bar, tags.data(), int(tags.size()));
    std::vector<GlxTag> usable, fonts, help;
    for (GlxTag t : tags) {
        std::string name = glx_TagName(t);
        if (Excluded(name) || !glx_MenuEntryIsEnabled(bar, t)) continue;
        if (name.rfind("C_MB_TXT_FONT:", 0) == 0) fonts.push_back(t);
        else if (name.rfind("HLP_", 0) == 0) help.push_back(t);
        else usable.push_back(t);
    }
    if (!fonts.empty()) usable.push_back(fonts[size_t(Pick(int(fonts.size())))]);
    if (!help.empty()) usable.push_back(help[size_t(Pick(int(help.size())))]);
    if (usable.empty()) return false;
    GlxTag t = usable[size_t(Pick(int(usable.size())))];
    Log("menu %s in %s", glx_TagName(t), Describe(w).c_str());
    if (IsFileCommand(glx_TagName(t))) g.file_road = true;
    if (IsSaveCommand(glx_TagName(t))) g.saved = true;
    glx_MenuClickEntry(bar, t);
    return true;
}

// Something done to one item, as the mouse and the keyboard do it.
void ItemAction(GlxWindow* w, GlxDialogItem* it) {
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    const std::string tag = TagOf(&it->object);
    if (it->command && Excluded(glx_TagName(it->command) ? glx_TagName(it->command) : "")) return;
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    if (glx_ObjectIsA(&it->object, glx_TextItemClass) || glx_ObjectIsA(&it->object, glx_ComboClass)) {
        const std::string word = Word();
        bool whole = Chance(50), enter = Chance(40);
        Log("type \"%s\"%s%s into %s of %s", word.c_str(), whole ? " over all" : "", enter ? " and Return" : "", tag.c_str(),
            Describe(w).c_str());
        if (whole) QueueKey(w, it, 'a', GLX_MOD_CONTROL);
        QueueText(w, it, word);
        if (enter) QueueKey(w, it, GLX_KEY_RETURN);
        return;
    }
    if (glx_ObjectIsA(&it->object, glx_ChoiceClass)) {
        int key = Chance(50) ? int(GLX_KEY_DOWN) : Chance(50) ? int(GLX_KEY_UP) : int(GLX_KEY_HOME);
        Log("key %d on the choice %s of %s", key, tag.c_str(), Describe(w).c_str());
        QueueKey(w, it, key);
        return;
    }
    if (glx_ObjectIsA(&it->object, glx_PaletteClass)) {
        int rows = std::max<int>(1, glx_PaletteRows(it)), cols = std::max<int>(1, glx_PaletteColumns(it));
        int row = Pick(rows), col = Pick(cols);
        int x = r.x + col * r.w / cols + r.w / cols / 2, y = r.y + r.h - row * r.h / rows - r.h / rows / 2;
        Log("click cell %d,%d of the palette %s of %s", row, col, tag.c_str(), Describe(w).c_str());
        QueueClick(w, x, y);
        return;
    }
    if (glx_ObjectIsA(&it->object, glx_DialogItemClass)) {
        // A drawing area: presses, drags and keys.
        int x0 = r.x + Pick(std::max<int>(1, r.w)), y0 = r.y + Pick(std::max<int>(1, r.h));
        int x1 = r.x + Pick(std::max<int>(1, r.w)), y1 = r.y + Pick(std::max<int>(1, r.h));
        int what = Pick(15);
        if (what < 3) {
            int mods = Chance(20) ? int(GLX_MOD_SHIFT) : 0;
            Log("click at %d,%d%s in %s of %s", x0 - r.x, y0 - r.y, mods ? " with Shift" : "", tag.c_str(),
                Describe(w).c_str());
            QueueClick(w, x0, y0, mods);
        } else if (what < 4) {
            Log("double click at %d,%d in %s of %s", x0 - r.x, y0 - r.y, tag.c_str(), Describe(w).c_str());
            QueueClick(w, x0, y0, 0, 1);
            QueueClick(w, x0, y0, 0, 2);
        } else if (what < 6) {
            Log("drag %d,%d to %d,%d in %s of %s", x0 - r.x, y0 - r.y, x1 - r.x, y1 - r.y, tag.c_str(),
                Describe(w).c_str());
            Queue(w, At(GLX_INPUT_BUTTON_DOWN, x0, y0));
            Queue(w, At(GLX_INPUT_DRAG, (x0 + x1) / 2, (y0 + y1) / 2));
            Queue(w, At(GLX_INPUT_DRAG, x1, y1));
            Queue(w, At(GLX_INPUT_BUTTON_UP, x1, y1));
        } else if (what < 8) {
            const std::string word = Word();
            Log("type \"%s\" in %s of %s", word.c_str(), tag.c_str(), Describe(w).c_str());
            QueueText(w, it, word);
        } else if (what < 9) {
            int key = kKeys[Pick(int(std::size(kKeys)))];
            Log("key %d in %s of %s", key, tag.c_str(), Describe(w).c_str());
            QueueKey(w, it, key);
        } else if (what == 10) {
            // The right button: a press and a release.
            Log("right click at %d,%d in %s of %s", x0 - r.x, y0 - r.y, tag.c_str(), Describe(w).c_str());
            GlxInputEvent e = At(GLX_INPUT_BUTTON_DOWN, x0, y0);
            e.button = 2;
            Queue(w, e);
            e.type = GLX_INPUT_BUTTON_UP;
            Queue(w, e);
        } else if (what == 11) {
            GlxInputEvent e = At(GLX_INPUT_WHEEL, x0, y0, Chance(20) ? int(GLX_MOD_CONTROL) : 0);
            e.detail = Chance(50) ? 1 + Pick(3) : -1 - Pick(3);
            e.click_count = 0;
            Log("wheel %d%s at %d,%d in %s of %s", e.detail, e.modifiers ? " with Ctrl" : "", x0 - r.x, y0 - r.y,
                tag.c_str(), Describe(w).c_str());
            Queue(w, e);
        } else if (what == 13) {
            // The middle button, or the pointer passing over without a button.
            if (Chance(50)) {
                Log("middle click at %d,%d in %s of %s", x0 - r.x, y0 - r.y, tag.c_str(), Describe(w).c_str());
                GlxInputEvent e = At(GLX_INPUT_BUTTON_DOWN, x0, y0);
                e.button = 1;
                Queue(w, e);
                e.type = GLX_INPUT_BUTTON_UP;
                Queue(w, e);
            } else {
                Log("pointer over %d,%d to %d,%d in %s of %s", x0 - r.x, y0 - r.y, x1 - r.x, y1 - r.y, tag.c_str(),
                    Describe(w).c_str());
                Queue(w, At(GLX_INPUT_MOTION, x0, y0, 0, 0));
                Queue(w, At(GLX_INPUT_MOTION, (x0 + x1) / 2, (y0 + y1) / 2, 0, 0));
                Queue(w, At(GLX_INPUT_MOTION, x1, y1, 0, 0));
            }
        } else if (what == 14) {
            // A click with Ctrl or Alt held, or three in a row.
            int mods = Chance(50) ? int(GLX_MOD_CONTROL) : Chance(50) ? int(GLX_MOD_ALT) : 0;
            Log("%s at %d,%d in %s of %s", mods == GLX_MOD_CONTROL ? "Ctrl click" : mods ? "Alt click" : "triple click",
                x0 - r.x, y0 - r.y, tag.c_str(), Describe(w).c_str());
            QueueClick(w, x0, y0, mods);
            if (!mods) {
                QueueClick(w, x0, y0, 0, 2);
                QueueClick(w, x0, y0, 0, 3);
            }
        } else if (what == 12) {
            int key = GLX_KEY_F1 + Pick(GLX_KEY_F12 - GLX_KEY_F1 + 1);
            Log("key F%d in %s of %s", key - GLX_KEY_F1 + 1, tag.c_str(), Describe(w).c_str());
            QueueKey(w, it, key);
        } else {
            char key = kCtrlKeys[Pick(int(std::size(kCtrlKeys)))];
            if (key == 'w' && Chance(70)) key = 'z';    // fewer closes than edits
            Log("key Ctrl+%c in %s of %s", key, tag.c_str(), Describe(w).c_str());
            QueueKey(w, it, key, GLX_MOD_CONTROL);
        }
        return;
    }
    if (glx_ObjectIsA(&it->object, glx_ListViewClass)) {
        int y = r.y + Pick(std::max<int>(1, r.h));
        bool twice = Chance(25);
        Log("%s at %d in the list %s of %s", twice ? "double click" : "click", r.y + r.h - y, tag.c_str(),
            Describe(w).c_str());
        QueueClick(w, cx, y);
        if (twice) QueueClick(w, cx, y, 0, 2);
        return;
    }
    if (glx_ObjectIsA(&it->object, glx_NotebookClass)) {
        // The tabs run along the top edge.
        int x = r.x + Pick(std::max<int>(1, r.w / 2));
        Log("click the tabs of %s of %s at %d", tag.c_str(), Describe(w).c_str(), x - r.x);
        QueueClick(w, x, r.y + r.h - 8);
        return;
    }
    // Buttons, toggles, sliders, scroll bars: a click.
    int x = glx_ObjectIsA(&it->object, glx_SliderClass) || glx_ObjectIsA(&it->object, glx_ScrollBarClass)
                ? r.x + Pick(std::max<int>(1, r.w))
                : cx;
    Log("click %s of %s", tag.c_str(), Describe(w).c_str());
    QueueClick(w, x, cy);
}

// The file dialogs take names in the walk's folder: presentations saved
// by the walk, and the files made for importing.
const char* const kFiles[] = {"walk-a.zeb", "walk-b.zeb", "walk-a.zeb", "notes.txt", "photo.ppm", "shapes.eps",
                              "missing.zeb"};
// What the walk saves goes to presentations' names only: the files made
// for importing stay as they were written (the check looks).
const char* const kSaveFiles[] = {"walk-a.zeb", "walk-b.zeb", "walk-a.zeb", "walk-c.zeb", "missing.zeb"};
// Files the walk prints or publishes to.
const char* const kWriteFiles[] = {"walk-print.ps", "walk-page.html"};

bool FileDialogAction(GlxWindow* w) {
    GlxDialog* d = AsDialog(w);
    if (d != ft_OpenDialog() && d != ft_SaveAsDialog()) return false;
    GlxDialogItem* name = glx_DialogFindItemNamed(d, "DIR_FILE_FILTER");
    GlxDialogItem* go = glx_DialogFindItemNamed(d, "FILE_ACTION");
    if (Chance(15) || !name || !go) {
        Log("close box of the file dialog %s", Describe(w).c_str());
        glx_WindowRequestClose(w);
        return true;
    }
    // The open dialog also names a file to write (Print's file, the
    // published page): it gets a name of its own, not a file made for
    // importing, which a Yes to replacing it would write over.
    const GlxChar* by = d == ft_OpenDialog() ? ft_OpenDialogRequester() : nullptr;
    const std::string requester = by ? Native(by) : std::string();
    const bool writes = requester == "PRT_FILESELECT" || requester == "EXP_HTML_FILESELECT";
    if (requester == "C_MB_FIL_IMPT" || requester == "C_SC_IMPT") {
        if (Presentation* p = pres_Current()) g.imported.insert(p);
    }
    const char* file = d == ft_SaveAsDialog() ? kSaveFiles[Pick(int(std::size(kSaveFiles)))]
                       : writes               ? kWriteFiles[Pick(int(std::size(kWriteFiles)))]
                                              : kFiles[Pick(int(std::size(kFiles)))];
    Log("file dialog %s: %s/%s", Describe(w).c_str(), g.dir.c_str(), file);
    glx_TextItemSetTextNative(name, g.dir.c_str());
    glx_ItemClick(go);
    if (!StillOpen(w)) return true;
    glx_TextItemSetTextNative(name, file);
    glx_ItemClick(go);
    return true;
}

// A message box: one of its buttons, or its close box.
bool NoticeAction(GlxWindow* w) {
    if (!glx_ObjectIsA(&w->object, glx_NoticeClass)) return false;
    auto* n = reinterpret_cast<GlxNotice*>(w);
    int answer = n->answering ? 1 + Pick(n->cancel ? 3 : 2) : 1;
    if (Chance(10)) answer = 0;
    Log("message \"%s\" answered %d", Native(n->text).substr(0, 80).c_str(), answer);
    glx_NoticePress(n, answer);
    return true;
}

// A dialog: its items, or one of the ways it is left.
void DialogAction(GlxWindow* w, bool leave) {
    if (NoticeAction(w) || FileDialogAction(w)) return;
    if (leave) {
        int how = Pick(4);
        if (how == 0 || !glx_ObjectIsA(&w->object, glx_ConfirmClass)) {
            Log("close box of %s", Describe(w).c_str());
            glx_WindowRequestClose(w);
        } else {
            unsigned button = how == 1 ? GLX_CONFIRM_OK : how == 2 ? GLX_CONFIRM_CANCEL : GLX_CONFIRM_APPLY;
            auto* c = reinterpret_cast<GlxConfirm*>(w);
            if (!(c->buttons & button)) button = GLX_CONFIRM_CANCEL;
            Log("button %u of %s", button, Describe(w).c_str());
            glx_ConfirmPress(c, button);
        }
        return;
    }
    std::vector<GlxDialogItem*> items;
    if (IsDialog(w)) Items(&AsDialog(w)->items, &items);
    if (items.empty() || Chance(10)) {
        if (MenuAction(w)) return;
    }
    if (items.empty()) {
        Log("close box of %s", Describe(w).c_str());
        glx_WindowRequestClose(w);
        return;
    }
    ItemAction(w, items[size_t(Pick(int(items.size())))]);
}

// The slide show: its keys and clicks (links among them).
void ShowAction(GlxWindow* w) {
    std::vector<GlxDialogItem*> items;
    Items(&AsDialog(w)->items, &items);
    GlxDialogItem* area = nullptr;
    for (GlxDialogItem* it : items)
        if (glx_ObjectIsA(&it->object, glx_DialogItemClass)) area = it;
    if (!area) {
        Log("close box of the show window");
        glx_WindowRequestClose(w);
        return;
    }
    static const int kShowKeys[] = {GLX_KEY_PAGE_DOWN, GLX_KEY_PAGE_UP, ' ', GLX_KEY_HOME, GLX_KEY_END,
                                    GLX_KEY_BACKSPACE, GLX_KEY_RETURN, GLX_KEY_RIGHT, GLX_KEY_LEFT, GLX_KEY_DELETE,
                                    '2', 'b', 'w'};
    if (Chance(45)) {
        GlxRect r;
        glx_ItemGetWindowRect(area, &r);
        int x = r.x + Pick(std::max<int>(1, r.w)), y = r.y + Pick(std::max<int>(1, r.h));
        Log("click at %d,%d in the show", x - r.x, y - r.y);
        QueueClick(w, x, y);
        return;
    }
    int key = kShowKeys[Pick(int(std::size(kShowKeys)))];
    if (key == GLX_KEY_DELETE && Chance(60)) key = GLX_KEY_PAGE_DOWN;
    Log("key %d in the show", key);
    QueueKey(w, area, key);
}

// The road to a link: Edit > Select All, Drawing > Link..., an action
// chosen in the link dialog's list with the arrow keys, Apply.
bool LinkRoad(GlxWindow* w) {
    GlxMenu* bar = glx_DialogGetMenuBar(AsDialog(w));
    GlxTag all = glx_InternTag("C_MB_EDT_SALL"), link = glx_InternTag("EDIT_LINK");
    if (!bar || !glx_MenuEntryIsEnabled(bar, all)) return false;
    Log("menu C_MB_EDT_SALL, then EDIT_LINK in %s", Describe(w).c_str());
    glx_MenuClickEntry(bar, all);
    if (!StillOpen(w) || !glx_MenuEntryIsEnabled(bar, link)) return true;
    glx_MenuClickEntry(bar, link);
    for (GlxWindow* d : OpenWindows()) {
        if (TagOf(&d->object) != "HB_PAGE") continue;
        GlxDialogItem* action = glx_DialogFindItemNamed(AsDialog(d), "HB_ACTION");
        GlxDialogItem* apply = glx_DialogFindItemNamed(AsDialog(d), "HB_CONFIRM_APPLY");
        if (!action || !apply || !glx_DialogItemIsActive(action)) return true;
        int downs = 1 + Pick(8);
        Log("link dialog: %d times Down on HB_ACTION, then Apply", downs);
        QueueKey(d, action, GLX_KEY_HOME);
        for (int i = 0; i < downs; i++) QueueKey(d, action, GLX_KEY_DOWN);
        GlxRect r;
        glx_ItemGetWindowRect(apply, &r);
        QueueClick(d, r.x + r.w / 2, r.y + r.h / 2);
    }
    return true;
}

// The presentation a document window shows, or null.
Presentation* PresOf(GlxWindow* w) {
    for (Ll2Node* n = pres_OpenList() ? pres_OpenList()->head : nullptr; n; n = n->next)
        for (int kind = VIEW_KIND_OUTLINER; kind <= VIEW_KIND_MASTER; kind++) {
            auto* p = static_cast<Presentation*>(n->data);
            DocWindow* d = app_ViewWindow(p, kind);
            if (d && &app_DocDialog(d)->window == w) return p;
        }
    return nullptr;
}

int OpenCount() {
    int n = 0;
    for (Ll2Node* k = pres_OpenList() ? pres_OpenList()->head : nullptr; k; k = k->next) n++;
    return n;
}

// The document windows of the presentations other than the one w shows.
std::vector<GlxWindow*> OthersThan(GlxWindow* w) {
    std::vector<GlxWindow*> out;
    Presentation* mine = PresOf(w);
    for (GlxWindow* o : OpenWindows())
        if (IsDocWindow(o) && PresOf(o) != mine) out.push_back(o);
    return out;
}

// The drawing area of a window with the largest surface: a view itself.
GlxDialogItem* LargestArea(GlxWindow* w) {
    std::vector<GlxDialogItem*> items;
    if (IsDialog(w)) Items(&AsDialog(w)->items, &items);
    GlxDialogItem* best = nullptr;
    long best_area = 0;
    for (GlxDialogItem* it : items) {
        if (!glx_ObjectIsA(&it->object, glx_DialogItemClass)) continue;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        if (long(r.w) * r.h > best_area) best = it, best_area = long(r.w) * r.h;
    }
    return best;
}

// An entry of the window's menu bar, when there and enabled.
bool ClickMenu(GlxWindow* w, const std::string& command) {
    GlxMenu* bar = w && IsDialog(w) ? glx_DialogGetMenuBar(AsDialog(w)) : nullptr;
    GlxTag t = glx_InternTag(command.c_str());
    if (!bar || !glx_MenuEntryIsEnabled(bar, t)) return false;
    Log("menu %s in %s", command.c_str(), Describe(w).c_str());
    if (IsFileCommand(command)) g.file_road = true;
    if (IsSaveCommand(command)) g.saved = true;
    if (command == "C_MB_FIL_EXIT") g.left = true;
    glx_MenuClickEntry(bar, t);
    return true;
}

// Find and Replace with its fields filled: a word the presentations often
// hold, a replacement, one of the dialog's buttons.
bool FindRoad(GlxWindow* w) {
    if (!ClickMenu(w, "C_MB_EDT_FIND")) return false;
    for (GlxWindow* d : OpenWindows()) {
        GlxDialogItem* find = IsDialog(d) ? glx_DialogFindItemNamed(AsDialog(d), "FR_FINDTEXT") : nullptr;
        GlxDialogItem* with = IsDialog(d) ? glx_DialogFindItemNamed(AsDialog(d), "FR_REPLACETEXT") : nullptr;
        if (!find || !with || !glx_DialogItemIsActive(find)) continue;
        static const char* const kFinds[] = {"Walk", "a", "e", "Scene", "Click", "Title", "1"};
        static const char* const kButtons[] = {"FR_FIND", "FR_REPLACE", "FR_REPLACE_AND_FIND", "FR_REPLACEALL"};
        const char* what = kFinds[Pick(int(std::size(kFinds)))];
        const std::string by = Word();
        GlxDialogItem* go = glx_DialogFindItemNamed(AsDialog(d), kButtons[Pick(int(std::size(kButtons)))]);
        Log("find and replace: \"%s\" by \"%s\", then %s", what, by.c_str(), go ? TagOf(&go->object).c_str() : "-");
        QueueKey(d, find, 'a', GLX_MOD_CONTROL);
        QueueText(d, find, what);
        if (glx_DialogItemIsActive(with)) {
            QueueKey(d, with, 'a', GLX_MOD_CONTROL);
            QueueText(d, with, by);
        }
        if (go && glx_DialogItemIsActive(go)) {
            GlxRect r;
            glx_ItemGetWindowRect(go, &r);
            QueueClick(d, r.x + r.w / 2, r.y + r.h / 2);
        }
        break;
    }
    return true;
}

// Closing a presentation (File > Close), then Undo, now and then Redo, in
// another one still open.
bool CloseThenUndoRoad(GlxWindow* w) {
    if (OthersThan(w).empty() || !ClickMenu(w, "C_MB_FIL_CLOSE")) return false;
    if (glx_EventLoopDepth() > 1 || AnswerAwaited()) return true;
    std::vector<GlxWindow*> others = OthersThan(w);
    if (others.empty()) return true;
    GlxWindow* o = others[size_t(Pick(int(others.size())))];
    if (ClickMenu(o, "UNDO") && Chance(40) && StillOpen(o) && !AnswerAwaited()) ClickMenu(o, "REDO");
    return true;
}

// An edit in another presentation's window, brought to the front first.
bool OtherEditRoad(GlxWindow* w) {
    std::vector<GlxWindow*> others = OthersThan(w);
    if (others.empty()) return false;
    GlxWindow* o = others[size_t(Pick(int(others.size())))];
    Log("raise %s to edit there", Describe(o).c_str());
    glx_WindowRaise(o);
    GlxDialogItem* view = LargestArea(o);
    if (view && Chance(60)) ItemAction(o, view);
    else MenuAction(o);
    return true;
}

// The roads users take, each with its weight: more presentations open
// with edits in each, one closed then Undo in another, Revert, Save, the
// style, the page, the master view, the speller, find and replace, a
// chart's data, printing, help, and now and then File > Exit.
bool UserRoad(GlxWindow* w) {
    struct Road {
        int weight;
        bool (*run)(GlxWindow*);
    };
    static const Road kRoads[] = {
        {3, [](GlxWindow* w) { return OpenCount() < 3 && ClickMenu(w, Chance(50) ? "C_MB_FIL_NEW" : "C_MB_FIL_OPEN"); }},
        {4, OtherEditRoad},
        {3, CloseThenUndoRoad},
        {2, [](GlxWindow* w) { return ClickMenu(w, "C_MB_FIL_RVRT"); }},
        {2, [](GlxWindow* w) { return ClickMenu(w, Chance(50) ? "C_MB_FIL_SAVE" : "C_MB_FIL_SVAS"); }},
        {2, [](GlxWindow* w) { return ClickMenu(w, Chance(70) ? "C_MB_PRE_STYL" : "C_MB_REAPPLY"); }},
        {1, [](GlxWindow* w) { return ClickMenu(w, Chance(70) ? "C_MB_FIL_PGST" : "C_MB_SET_TEMPLATE"); }},
        {2, [](GlxWindow* w) { return ClickMenu(w, "VIEW_MASTER"); }},
        {2, [](GlxWindow* w) { return ClickMenu(w, "C_SPELLCHECK"); }},
        {2, FindRoad},
        {2, [](GlxWindow* w) { return ClickMenu(w, "C_EDITCHART") || ClickMenu(w, "C_MB_CHR_ADDC"); }},
        {1, [](GlxWindow* w) { return ClickMenu(w, "C_MB_FIL_PRNT"); }},
        {1, [](GlxWindow* w) { return ClickMenu(w, "HLP_" + std::to_string(1 + Pick(9))); }},
        {1, [](GlxWindow* w) { return Chance(20) && ClickMenu(w, "C_MB_FIL_EXIT"); }},
    };
    int total = 0;
    for (const Road& r : kRoads) total += r.weight;
    int at = Pick(total);
    for (const Road& r : kRoads) {
        if (at < r.weight) return r.run(w);
        at -= r.weight;
    }
    return false;
}

// A document window: its menus (most often), its drawing area, its other
// items (tool strip, palettes, view buttons, rulers, scroll bars).
void DocumentAction(GlxWindow* w) {
    int what = Pick(100);
    if (what < 2 && LinkRoad(w)) return;
    if (what < 10 && UserRoad(w)) return;
    if (what < 40 && MenuAction(w)) return;
    if (what < 42) {
        // The window brought to the front, or given another size, as with
        // the window manager.
        if (Chance(50)) {
            Log("raise %s", Describe(w).c_str());
            glx_WindowRaise(w);
        } else {
            GlxRect r = w->rect;
            r.w = 200 + Pick(900);
            r.h = 150 + Pick(700);
            Log("resize %s to %dx%d", Describe(w).c_str(), r.w, r.h);
            glx_WindowSetRect(w, &r);
        }
        return;
    }
    std::vector<GlxDialogItem*> items;
    Items(&AsDialog(w)->items, &items);
    if (items.empty()) {
        MenuAction(w);
        return;
    }
    if (what < 75) {
        // The largest drawing area: the view itself.
        if (GlxDialogItem* best = LargestArea(w)) {
            ItemAction(w, best);
            return;
        }
    }
    ItemAction(w, items[size_t(Pick(int(items.size())))]);
}

// ---- the check after a step --------------------------------------------------------------

std::string TextOf(TextRecord* t) {
    std::string out;
    for (int32_t i = 0; t && i + 1 < t->length; i++) {
        GlxChar c = txt_GetChars(t, i, 1)[0];
        out += c < 128 ? std::string(1, char(c)) : "#";
    }
    return out;
}

void Kinds(Ll2List* l, std::string* out) {
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        *out += std::to_string(o->kind);
        if (Ll2List* m = ob_Members(o)) {
            *out += "(";
            Kinds(m, out);
            *out += ")";
        }
        *out += " ";
    }
}

// A link as the user set it: its action, the scene it goes to (by its
// place, as a scene's number is the presentation's own), its address,
// description and picture, the program it runs.
std::string LinkOf(Presentation* p, const LinkRecord* k) {
    std::string d = " link " + std::to_string(k->kind);
    if (k->kind == LINK_GOTO) {
        int at = 0, place = 0;
        for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) {
            at++;
            if (static_cast<Scene*>(n->data)->id == k->scene_id) place = at;
        }
        d += " to scene " + std::to_string(place);
    }
    d += " \"" + Native(k->url) + "\" \"" + Native(k->description) + "\"" + (k->image ? " picture" : "") + " \"" +
         Native(k->program) + "\" \"" + Native(k->arguments) + "\" \"" + Native(k->directory) + "\"";
    return d;
}

// The objects of a drawing: kind and bounds to the point (the geometry a
// user made), links, members of groups within.
void Objects(Presentation* p, Ll2List* l, std::string* out) {
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        *out += std::to_string(o->kind);
        float b[4];
        if (ob_Bounds(o, b) == 0) {
            char box[96];
            std::snprintf(box, sizeof box, "[%ld %ld %ld %ld]", std::lround(b[0]), std::lround(b[1]),
                          std::lround(b[2]), std::lround(b[3]));
            *out += box;
        }
        if (const LinkRecord* k = ob_HostData(o)) *out += LinkOf(p, k);
        if (Ll2List* m = ob_Members(o)) {
            *out += "(";
            Objects(p, m, out);
            *out += ")";
        }
        *out += " ";
    }
}

int DatasheetCell(Cell* cell, void* data) {
    const char* t = ds_CellDisplayText(cell, 1, 0);
    *static_cast<std::string*>(data) += std::string(" ") + (t ? t : "");
    return 0;
}

// A chart as the user made it: its texts, the bullets' levels and texts,
// a table's cells, a graph's datasheet.
std::string ChartOf(SceneChart* c) {
    std::string d = " chart " + std::to_string(c->kind) + " \"" + TextOf(c->title) + "\"/\"" + TextOf(c->subtitle) +
                    "\"/\"" + TextOf(c->footer) + "\"";
    if (c->kind == CHART_BULLETS) {
        for (Ll2Node* n = c->content ? static_cast<Ll2List*>(c->content)->head : nullptr; n; n = n->next) {
            auto* b = static_cast<Bullet*>(n->data);
            // Shown or folded away in the outliner is the view's, not kept.
            d += " bullet " + std::to_string(b->level) + " \"" + TextOf(b->text) + "\"";
        }
    } else if (c->kind == CHART_TABLE) {
        if (auto* t = static_cast<TableChart*>(c->body)) {
            d += " table " + std::to_string(t->rows) + "x" + std::to_string(t->cols);
            for (int i = 0; t->cellTexts && i < int(t->rows) * int(t->cols); i++)
                d += " \"" + TextOf(t->cellTexts[i]) + "\"";
        }
    } else if (auto* ds = c->kind >= 1 && c->kind <= 8 ? static_cast<Datasheet*>(c->content) : nullptr; ds && ds->store) {
        d += " datasheet";
        ds_ForEachCell(ds->store, 1, DatasheetCell, &d);
    }
    return d;
}

// A scene as the comparisons see it: its texts, effects and timing, its
// charts, and the objects of its drawing.
struct SceneSeen {
    std::string text;
    std::string drawing;   // "objects ..."; empty without a drawing
    bool bare = false;     // the drawing holds the scene's own placeholders and nothing else
};

// Whether a drawing holds nothing but the placeholders of the scene's own
// title, subtitle and footer: what a view makes for a scene it shows that
// had no drawing yet (the editor, the sorter's thumbnail, the show).
bool OnlyPlaceholders(Scene* s) {
    int placeholders = 0, objects = 0;
    for (Ll2Node* n = s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next) objects++;
    for (TextRecord* t : {s->title, s->subtitle, s->footer})
        if (t && pres_FindTextObject(s->drawing, t)) placeholders++;
    return objects == placeholders;
}

// The scenes as the file keeps them.
std::vector<SceneSeen> Scenes(Presentation* p, bool any_order = false) {
    std::vector<SceneSeen> out;
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        SceneSeen seen;
        seen.text = "title \"" + TextOf(s->title) + "\" subtitle \"" + TextOf(s->subtitle) + "\" footer \"" +
                    TextOf(s->footer) + "\" effects " + std::to_string(s->draw_effect) + "/" +
                    std::to_string(s->erase_effect) + " time " + std::to_string(s->slide_time) + " action " +
                    std::to_string(s->object_action);
        for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next)
            seen.text += ChartOf(static_cast<SceneChart*>(c->data));
        if (s->drawing) {
            seen.drawing = "objects ";
            // The file keeps no place for a chart's graph: read back, the
            // graphs stand in front in the order of the scene's charts.
            // They are compared so, after the other objects.
            Ll2List* plain = ll2_create();
            Ll2List* graphs = ll2_create();
            std::vector<DrawObject*> graph_objects;
            for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next) {
                auto* chart = static_cast<SceneChart*>(c->data);
                if (!chart || !chart->body || !((chart->kind >= 1 && chart->kind <= 8) || chart->kind == CHART_GRAPH_ONLY))
                    continue;
                auto* g = static_cast<ChartGraph*>(chart->body);
                if (DrawObject* o = g->group ? g->group : g->frameSlot.object) graph_objects.push_back(o);
            }
            for (Ll2Node* o = s->drawing->objects ? s->drawing->objects->head : nullptr; o; o = o->next)
                if (std::find(graph_objects.begin(), graph_objects.end(), o->data) == graph_objects.end())
                    ll2_append(plain, o->data);
            for (DrawObject* o : graph_objects)
                for (Ll2Node* n = s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next)
                    if (n->data == o) ll2_append(graphs, o);
            if (any_order) {
                // Each object alone, in an order of their own.
                std::vector<std::string> each;
                for (Ll2Node* o = plain->head; o; o = o->next) {
                    Ll2List* one = ll2_create();
                    ll2_append(one, o->data);
                    each.emplace_back();
                    Objects(p, one, &each.back());
                    ll2_destroy(one, nullptr, nullptr);
                }
                std::sort(each.begin(), each.end());
                for (const std::string& e : each) seen.drawing += e;
            } else {
                Objects(p, plain, &seen.drawing);
            }
            Objects(p, graphs, &seen.drawing);
            ll2_destroy(plain, nullptr, nullptr);
            ll2_destroy(graphs, nullptr, nullptr);
            seen.bare = OnlyPlaceholders(s);
        }
        out.push_back(seen);
    }
    return out;
}

// A scene as compared with its counterpart: a scene without a drawing
// stands for one with no objects, or for the counterpart's drawing when
// that holds only the scene's placeholders (a view made it since); a
// drawing with objects of the user's must be on both sides.
std::string Compared(const SceneSeen& s, const SceneSeen& other) {
    if (!s.drawing.empty()) return s.text + " " + s.drawing;
    if (other.bare) return s.text + " " + other.drawing;
    return s.text + " objects ";
}

// Where two models of a presentation differ, in words; empty when alike.
std::string Differ(const std::vector<SceneSeen>& a, const std::vector<SceneSeen>& b, const char* as,
                   const char* bs) {
    if (a.size() != b.size())
        return std::to_string(a.size()) + " scenes " + as + ", " + std::to_string(b.size()) + " " + bs;
    for (size_t i = 0; i < a.size(); i++) {
        const std::string x = Compared(a[i], b[i]), y = Compared(b[i], a[i]);
        if (x != y)
            return "scene " + std::to_string(i + 1) + " " + as + "\n  " + x + "\n" + bs + "\n  " + y;
    }
    return {};
}

void WriteFile(const std::string& path, const std::string& bytes);

// The presentation's name as its windows' titles show it.
std::string TitleOf(Presentation* p) {
    GlxChar* t = app_PresentationFileName(p);
    std::string out = Native(t);
    glx_StringFree(t);
    return out;
}

// A chart object shows a chart of its own scene, or one it alone holds
// (pasted bullets and tables): never a chart another scene lists, which
// that scene frees with itself.
void CheckChartsOwnedIn(Presentation* p, Scene* s, const std::vector<Scene*>& all, Ll2List* list, int depth) {
    if (!list || depth > 64) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        SceneChart* c = nullptr;
        if (o->kind == OB_KIND_BCHART && o->kind_data) c = static_cast<BchKindData*>(o->kind_data)->chart;
        if (o->kind == OB_KIND_CHART && o->kind_data) c = static_cast<ChartKindData*>(o->kind_data)->chart;
        if (c)
            for (Scene* other : all)
                for (Ll2Node* m = other != s && other->charts ? other->charts->head : nullptr; m; m = m->next)
                    if (m->data == c) {
                        auto index = [&](Scene* x) { return std::to_string(std::find(all.begin(), all.end(), x) - all.begin()); };
                        Fail("a chart object of one scene shows the chart another scene holds (%s)",
                             "chart kind " + std::to_string(c->kind) + " shown in scene " + index(s) + " listed by scene " +
                                 index(other) + " of " + std::to_string(all.size()) + " (the last two the masters), its object " +
                                 (c->object == o ? "this one" : c->object ? "another" : "none") + ", " + Native(p->path));
                    }
        CheckChartsOwnedIn(p, s, all, ob_Members(o), depth + 1);
    }
}

void CheckChartsOwned(Presentation* p) {
    std::vector<Scene*> all;
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) all.push_back(static_cast<Scene*>(n->data));
    if (p->style && p->style->sheet) {
        if (p->style->sheet->scene_master) all.push_back(p->style->sheet->scene_master);
        if (p->style->sheet->title_master) all.push_back(p->style->sheet->title_master);
    }
    for (Scene* s : all)
        if (s->drawing) CheckChartsOwnedIn(p, s, all, s->drawing->objects, 0);
}

void CheckSavedAlike(Presentation* p) {
    FILE* f = std::tmpfile();
    if (!f) return;
    // The model as it is written: the read polls Stop, which runs the
    // program's queued events, and those may change or close it meanwhile.
    const std::vector<SceneSeen> a = Scenes(p);
    const std::string title = TitleOf(p);
    if (int st = pres_WriteFile(f, p, nullptr); st != 0) {
        std::fclose(f);
        // What the message lacks: the status, and whether a stop hook of a
        // load or a save was left behind (it is asked once a scene).
        Fail("the presentation does not write: %s", std::string(pres_LastError() ? pres_LastError() : "") + " (" +
                                                        kv_status_name(st) +
                                                        (qxdr_get_abort_hook() ? ", a stop hook left set)" : ")"));
    }
    std::rewind(f);
    // Read aside: the program's current presentation stays as it is.
    Presentation* q = pres_ReadFileAside(f, nullptr);
    if (!q) {
        // KV_WALK_KEEP names a folder that keeps the file that did not read.
        if (const char* keep = std::getenv("KV_WALK_KEEP")) {
            std::rewind(f);
            std::string bytes;
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
            WriteFile(std::string(keep) + "/unreadable-" + std::to_string(g.step) + ".zeb", bytes);
        }
        Fail("what was written does not read: %s", pres_LastError() ? pres_LastError() : "");
    }
    std::fclose(f);
    const std::string diff = Differ(a, Scenes(q), "written as", "read as");
    pres_Destroy(q);
    if (!diff.empty()) Fail("save and reopen differ: %s", "\"" + title + "\" " + diff);
}

// After Save, Save As, Open or Revert from the menu, once nothing waits
// for an answer: the current presentation, when it has a file of its own
// and is unchanged since, is what that file holds.
void CheckFileRoad() {
    if (!g.file_road || AnswerAwaited() || glx_EventLoopDepth() > 1) return;
    g.file_road = false;
    const bool saved = g.saved;
    g.saved = false;
    Presentation* p = pres_Current();
    // A presentation without scenes is not written (Save As has nothing to
    // save, Save nothing changed): its file holds what another road put
    // there last.
    if (!p || !p->path || p->modified || !p->scenes || p->scenes->count == 0) return;
    GlxChar* local = ft_LocalPath(p->path);
    const std::string path = Native(local);
    glx_StringFree(local);
    // Saved now: the file is this presentation's.  Written last by another
    // presentation, closed since, it holds that one's work (the user
    // answered Yes to replace it), not this one's.
    if (saved) g.writer[path] = p;
    if (auto w = g.writer.find(path); w != g.writer.end() && !w->second) return;
    // Nor is the file its own alone when another open presentation was
    // saved as the same file (the user answered Yes to replace it).
    for (Ll2Node* n = pres_OpenList() ? pres_OpenList()->head : nullptr; n; n = n->next) {
        auto* other = static_cast<Presentation*>(n->data);
        if (other == p || !other->path) continue;
        GlxChar* theirs = ft_LocalPath(other->path);
        const bool same = Native(theirs) == path;
        glx_StringFree(theirs);
        if (same) return;
    }
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return;
    Presentation* q = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    if (!q) Fail("the file the menu wrote or read does not read: %s", path);
    Log("check: \"%s\" against its file", TitleOf(p).c_str());
    const std::string diff = Differ(Scenes(p), Scenes(q), "as open", "in the file");
    pres_Destroy(q);
    if (!diff.empty()) Fail("%s", "\"" + TitleOf(p) + "\" is not what its file " + path + " holds: " + diff);
}

// Now and then Undo then Redo from the current window's menu, as a user
// steps back and forth: the model is the one before.
void CheckUndoRedo() {
    Presentation* p = pres_Current();
    DocWindow* dw = p ? app_ViewWindow(p, app_CurrentViewKind()) : nullptr;
    GlxDialog* w = dw ? app_DocDialog(dw) : nullptr;
    GlxMenu* bar = w ? glx_DialogGetMenuBar(w) : nullptr;
    const GlxTag undo = glx_InternTag("UNDO"), redo = glx_InternTag("REDO");
    // Only with something to take back: Undo with nothing to undo leaves
    // the redo side as it was.
    if (!bar || !glx_MenuEntryIsEnabled(bar, undo) || !p->journal || p->journal->cursor == 0 || !Chance(10)) return;
    // After an import the objects are compared in no order: the import
    // is no step of the journal.
    const bool any_order = g.imported.count(p) != 0;
    const std::vector<SceneSeen> before = Scenes(p, any_order);
    Log("check: Undo then Redo in %s", Describe(&w->window).c_str());
    glx_MenuClickEntry(bar, undo);
    glx_EventProcessPending();
    // Whatever the Undo opened or closed (a question, the window) ends the
    // comparison: the user goes on from there.
    if (!pres_IsOpen(p) || pres_Current() != p || AnswerAwaited() || glx_EventLoopDepth() > 1) return;
    if (!glx_MenuEntryIsEnabled(bar, redo)) Fail("%s", "Undo left nothing to redo");
    glx_MenuClickEntry(bar, redo);
    glx_EventProcessPending();
    if (!pres_IsOpen(p) || AnswerAwaited() || glx_EventLoopDepth() > 1) return;
    const std::string diff = Differ(before, Scenes(p, any_order), "before", "after");
    if (!diff.empty()) Fail("%s", "Undo then Redo changed \"" + TitleOf(p) + "\": " + diff);
}

// The check is the save and the reopen the user asks for next: nothing
// else is done while it runs (the reopen polls the Stop button, which
// lets the program's timers run, but the user waits for it).
void Check() {
    g.checking = true;
    // A presentation closed by an event that ran during an earlier one's
    // read is not checked.
    std::vector<Presentation*> open;
    for (Ll2Node* n = pres_OpenList() ? pres_OpenList()->head : nullptr; n; n = n->next)
        open.push_back(static_cast<Presentation*>(n->data));
    // Presentations closed since the last check are forgotten (another may
    // be made at the same address): the files they wrote stay theirs.
    for (auto& [path, who] : g.writer)
        if (who && !pres_IsOpen(who)) who = nullptr;
    for (auto it = g.imported.begin(); it != g.imported.end();)
        it = pres_IsOpen(*it) ? std::next(it) : g.imported.erase(it);
    for (Presentation* p : open)
        if (pres_IsOpen(p)) CheckChartsOwned(p);
    for (Presentation* p : open)
        if (pres_IsOpen(p)) CheckSavedAlike(p);
    for (const auto& [name, bytes] : g.fixtures) {
        std::ifstream in(g.dir + "/" + name, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (now != bytes) Fail("the file %s made for importing was written over", name);
    }
    CheckFileRoad();
    CheckUndoRedo();
    // KV_WALK_TRACE_MODEL logs every open presentation's model after each
    // check, to find the step that first made a model go wrong.
    if (std::getenv("KV_WALK_TRACE_MODEL"))
        for (Presentation* p : open)
            if (pres_IsOpen(p))
                for (const SceneSeen& seen : Scenes(p)) {
                    // Whole, past the log line's length.
                    const std::string line = std::to_string(g.step) + " model \"" + TitleOf(p) + "\": " + seen.text + " " +
                                             seen.drawing + "\n";
                    if (g.log_fd >= 0 && write(g.log_fd, line.data(), line.size()) < 0) {}
                }
    g.checks++;
    g.checking = false;
    // The program came back to its top level and its work checks: the
    // walk makes progress (steps inside a nested loop that never ends do
    // not count).
    alarm(kvt::ScaledSeconds(120));
}

// Whether a press made now would be held back: the program flushes its
// events with the user's presses and keys swallowed (a read or a transfer
// polling its Stop button), so nothing a user does gets through until
// the flush ends.
bool InputHeldBack() {
    GlxInputEvent e = At(GLX_INPUT_BUTTON_DOWN, 0, 0);
    return glx__RunInputFilters(&e) != 0;
}

// ---- the walk ---------------------------------------------------------------------------

// Whether the program waits for an answer: a modal dialog, or a message
// that runs its own loop until it is answered (the web layer's questions
// are not modal windows, but nothing goes on until the user answers).
GlxWindow* AnswerAwaited() {
    if (GlxWindow* modal = glx_WindowActiveModal()) return modal;
    for (GlxWindow* w : OpenWindows())
        if (glx_ObjectIsA(&w->object, glx_NoticeClass)) return w;
    return nullptr;
}

void Step() {
    std::vector<GlxWindow*> windows = OpenWindows();
    if (GlxWindow* modal = AnswerAwaited()) {
        DialogAction(modal, Chance(30));
        return;
    }
    std::vector<GlxWindow*> docs, dialogs, show;
    GlxWindow* frame = app_MdiFrame();
    for (GlxWindow* w : windows) {
        if (w == frame) continue;
        if (IsDocWindow(w)) docs.push_back(w);
        else if (IsShowWindow(w)) show.push_back(w);
        else if (IsDialog(w)) dialogs.push_back(w);
    }
    // Inside a nested loop (a dialog waiting for its answer) only the
    // dialogs are answered.
    const int depth = glx_EventLoopDepth();
    if (!dialogs.empty() && (depth > 1 || Chance(35))) {
        GlxWindow* w = dialogs[size_t(Pick(int(dialogs.size())))];
        DialogAction(w, Chance(depth > 1 ? 40 : 25));
        return;
    }
    if (depth > 1 && !dialogs.empty()) return;
    if (!show.empty() && Chance(45)) {
        ShowAction(show.front());
        return;
    }
    if (docs.empty()) {
        // Nothing open: the frame's menus (New, Open).
        if (frame && MenuAction(frame)) return;
        for (GlxWindow* w : windows)
            if (MenuAction(w)) return;
        return;
    }
    DocumentAction(docs[size_t(Pick(int(docs.size())))]);
}

// The walk's end: the dialogs answered, then File > Exit with every
// question answered "no" (nothing saved).
void Finish() {
    g.finishing++;
    if (g.finishing > 3000) Fail("%s", "the program did not end after File > Exit");
    for (GlxWindow* w : OpenWindows()) {
        if (glx_ObjectIsA(&w->object, glx_NoticeClass)) {
            auto* n = reinterpret_cast<GlxNotice*>(w);
            Log("leaving: message \"%s\" answered no", Native(n->text).substr(0, 80).c_str());
            glx_NoticePress(n, n->answering ? GLX_NOTICE_NO : GLX_NOTICE_OK);
            return;
        }
    }
    if (glx_WindowActiveModal() || glx_EventLoopDepth() > 1) {
        for (GlxWindow* w : OpenWindows())
            if (!IsDocWindow(w) && w != app_MdiFrame() && !IsShowWindow(w)) {
                Log("leaving: close box of %s", Describe(w).c_str());
                glx_WindowRequestClose(w);
                return;
            }
        // A loop of the program's own that waits for input (a path being
        // drawn wants its next click): Escape, then a double click, in
        // each document window's view, as a user ends the path.
        if (g.finishing % 50 != 2 || !g.pending.empty()) return;
        for (GlxWindow* w : OpenWindows()) {
            if (!IsDocWindow(w)) continue;
            std::vector<GlxDialogItem*> items;
            Items(&AsDialog(w)->items, &items);
            GlxDialogItem* view = nullptr;
            long area = 0;
            for (GlxDialogItem* it : items) {
                if (!glx_ObjectIsA(&it->object, glx_DialogItemClass)) continue;
                GlxRect r;
                glx_ItemGetWindowRect(it, &r);
                if (long(r.w) * r.h > area) view = it, area = long(r.w) * r.h;
            }
            if (!view) continue;
            GlxRect r;
            glx_ItemGetWindowRect(view, &r);
            Log("leaving: Escape and a double click in %s", Describe(w).c_str());
            QueueKey(w, view, GLX_KEY_ESCAPE);
            QueueClick(w, r.x + r.w / 2, r.y + r.h / 2);
            QueueClick(w, r.x + r.w / 2, r.y + r.h / 2, 0, 2);
        }
        return;
    }
    if (g.finishing % 50 != 1) return;
    GlxWindow* w = app_MdiFrame();
    for (GlxWindow* o : OpenWindows())
        if (IsDocWindow(o)) w = o;
    GlxMenu* bar = w && IsDialog(w) ? glx_DialogGetMenuBar(AsDialog(w)) : nullptr;
    Log("leaving: File > Exit in %s", w ? Describe(w).c_str() : "no window");
    if (!bar || !glx_MenuClickEntry(bar, glx_InternTag("C_MB_FIL_EXIT"))) Fail("%s", "no File > Exit to click");
}

// The dialogs open now (neither document windows, nor the show, nor the
// frame): inside a nested loop the walk answers only these.
std::vector<GlxWindow*> Dialogs() {
    std::vector<GlxWindow*> out;
    for (GlxWindow* w : OpenWindows())
        if (w != app_MdiFrame() && IsDialog(w) && !IsDocWindow(w) && !IsShowWindow(w)) out.push_back(w);
    return out;
}

void Tick(GlxTimer*, void*) {
    // The next tick first: a step that opens a nested loop goes on inside it.
    glx_TimerStart(g.timer);
    // While the program's queued events run before a step, and while the
    // check runs, the walk does nothing, but a message that comes up
    // meanwhile and waits for its answer (a timer's) gets one.  A dialog
    // that waited already when they began (the modal Save As the step
    // goes to) is the step's own: a tick inside the settling that went on
    // to it would settle again inside itself, tick within tick.
    if (g.nesting > 12) return;
    if (g.settling || g.checking) {
        GlxWindow* awaited = AnswerAwaited();
        if (!awaited || awaited == g.awaited) return;
    }
    g.nesting++;
    if (!g.pending.empty() && DeliverPending()) {
    } else if (glx_EventLoopDepth() > 1 && !glx_WindowActiveModal() && InputHeldBack()) {
        // A flush of the program's own with the user's input held back:
        // the user's next step waits for its end.
    } else if (glx_EventLoopDepth() > 1 && !glx_WindowActiveModal() && Dialogs().empty() && ++g.waited < 400) {
        // A nested loop of the program's own (events flushed, a drag
        // followed): the user's next step waits for its end, unless the
        // loop goes on waiting (a path being drawn wants the next click).
    } else {
        g.waited = 0;
        // What the last step posted runs first, so that each step meets
        // the program settled (the same seed walks the same road).
        const bool outer_settling = g.settling;
        GlxWindow* const outer_awaited = g.awaited;
        g.awaited = AnswerAwaited();
        g.settling = true;
        for (int i = 0; i < 4; i++) glx_EventProcessPending();
        g.settling = outer_settling;

        // The check of the last step, at the top level, as a save the user
        // asked for next would meet the program.
        if (g.unchecked && glx_EventLoopDepth() <= 1 && g.pending.empty()) {
            g.unchecked = false;
            Check();
        }
        g.awaited = outer_awaited;
        if (g.step >= g.limit) {
            Finish();
        } else {
            g.step++;
            g.unchecked = true;
            Step();
        }
    }
    g.nesting--;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two minutes without progress (the program back at its top level and the
// check run), however many steps went into a nested loop meanwhile: where
// the program waits is printed.  KV_TEST_TIME_SCALE stretches the two
// minutes on a loaded machine.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));
void OnHang(int) {
    static const char kSay[] = "the walk made no progress for two minutes (the program never came back to its top level); it waits here:\n";
    if (write(2, kSay, sizeof kSay - 1) < 0) {}
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
    _exit(75);
}

// The child: the program and the walk.
[[noreturn]] void WalkChild(uint64_t seed, long steps, const std::string& dir) {
    signal(SIGALRM, OnHang);
    alarm(kvt::ScaledSeconds(120));
    g.rng = seed;
    g.limit = steps;
    g.dir = dir;
    g.log_fd = ::open((dir + "/steps.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("ZEB_NO_MDI_LAF");
    if (chdir(dir.c_str()) != 0) _exit(71);
    // An installation of its own: the walk may save over the help
    // documents it opens, or a style in the styles folder.
    const char* build = std::getenv("KV_BUILD_DIR");
    if (!build) _exit(72);
    const std::string install = dir + "/install";
    ::mkdir(install.c_str(), 0700);
    const std::string copy = "cp -R '" + std::string(build) + "/help' '" + build + "/styles' '" + build + "/locale' '" +
                             install + "/'";
    if (std::system(copy.c_str()) != 0) _exit(73);
    WriteFile(dir + "/kavalerion.conf", "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n"
                                        "[Software\\Zentrope\\Kavalerion\\2.0]\nKV_APP_DIR=" + install +
                                        "\nKV_LOCALE_DIR=" + install + "/locale\nKV_STYLE_DIR=" + install + "/styles\n");
    setenv("KV_SETTINGS_FILE", (dir + "/kavalerion.conf").c_str(), 1);
    // No program the show's launch links name is ever found; the printer
    // is an lp of the walk's own, which takes the job and prints nothing.
    ::mkdir((dir + "/bin").c_str(), 0700);
    WriteFile(dir + "/bin/lp", "#!/bin/sh\nexit 0\n");
    ::chmod((dir + "/bin/lp").c_str(), 0700);
    setenv("PATH", (dir + "/bin").c_str(), 1);
    g.fixtures["notes.txt"] = "First line\nSecond line\n\tindented\n";
    g.fixtures["photo.ppm"] = "P6\n4 3\n255\n" + std::string(4 * 3 * 3, '\x50');
    g.fixtures["shapes.eps"] =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\nnewpath 10 10 moveto 90 10 lineto 50 90 "
        "lineto closepath 0.2 0.4 0.8 setrgbcolor fill\n0 0 1 setrgbcolor 20 20 30 30 rectfill\nshowpage\n";
    for (const auto& [name, bytes] : g.fixtures) WriteFile(dir + "/" + name, bytes);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    g.timer = glx_TimerCreate();
    glx_TimerInit(g.timer, 0, 1000000L, false, Tick, nullptr);
    glx_TimerStart(g.timer);
    app_RunLoop();
    // File > Exit taken mid-walk ends it early, every presentation closed.
    if (g.step < g.limit && !(g.left && OpenCount() == 0)) Fail("%s", "the program left its loop before the walk's end");
    Log("end: %ld steps%s, %ld checks", g.step, g.step < g.limit ? " (left by File > Exit)" : "", g.checks);
    app_Shutdown(&opts);
    _exit(0);
}

struct Outcome {
    int status = -1;
    std::string steps, output;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The child's output without the off-screen screen's notes on what it
// cannot do (raise a window, grab the keyboard).
std::string Output(const std::string& path) {
    std::stringstream in(Slurp(path));
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("This plugin does not support") == std::string::npos) out += line + "\n";
    return out;
}

Outcome RunSeed(uint64_t seed, long steps) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvwalkXXXXXX";
    Outcome out;
    if (!::mkdtemp(tmpl.data())) return out;
    const std::string dir = tmpl;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open((dir + "/output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            ::close(fd);
        }
        WalkChild(seed, steps, dir);
    }
    waitpid(pid, &out.status, 0);
    out.steps = Slurp(dir + "/steps.log");
    out.output = Output(dir + "/output.log");
    (void)std::system(("rm -rf '" + dir + "'").c_str());
    return out;
}

// The seeds KV_WALK_SEEDS asks for (a comma list).
std::vector<uint64_t> Seeds() {
    std::vector<uint64_t> seeds;
    std::stringstream in(std::getenv("KV_WALK_SEEDS") ? std::getenv("KV_WALK_SEEDS") : "");
    std::string one;
    while (std::getline(in, one, ','))
        if (!one.empty()) seeds.push_back(std::strtoull(one.c_str(), nullptr, 0));
    return seeds;
}

// KV_WALK_STEPS, or 400.
long Steps() {
    const char* s = std::getenv("KV_WALK_STEPS");
    return s && *s ? std::strtol(s, nullptr, 10) : 400;
}

// Walks a seed; a failure names it and prints the steps taken.  The
// number of steps walked clean.
long WalkSeed(uint64_t seed, long steps) {
    Outcome o = RunSeed(seed, steps);
    bool clean = WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0;
    std::string how = WIFSIGNALED(o.status) ? "signal " + std::to_string(WTERMSIG(o.status))
                                            : "exit " + std::to_string(WEXITSTATUS(o.status));
    EXPECT_TRUE(clean) << "seed " << seed << " ended with " << how << "; replay with KV_WALK_SEEDS=" << seed
                       << " KV_WALK_STEPS=" << steps << "\nsteps (step.loop-depth action):\n"
                       << o.steps << "\nthe program's output:\n"
                       << o.output;
    if (std::getenv("KV_WALK_PRINT")) std::printf("seed %llu:\n%s", (unsigned long long)seed, o.steps.c_str());
    // A walk that left by File > Exit walked fewer steps than it was given.
    long walked = steps;
    if (size_t at = o.steps.rfind(" end: "); at != std::string::npos) walked = std::atol(o.steps.c_str() + at + 6);
    return clean ? walked : 0;
}

// The seeds of the test command, each a test of its own, and their
// length: a few hundred steps each, so that one runs in well under a
// minute on a machine loaded twice over under the sanitizers.
const uint64_t kFixedSeeds[] = {7, 10, 12};
constexpr long kFixedSteps = 100;

}  // namespace

class ShellWalkSeed : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ShellWalkSeed, RunsClean) {
    if (std::getenv("KV_WALK_SEEDS")) GTEST_SKIP() << "KV_WALK_SEEDS names the seeds to walk";
    long clean = WalkSeed(GetParam(), kFixedSteps);
    std::printf("%ld steps walked clean\n", clean);
}

INSTANTIATE_TEST_SUITE_P(Fixed, ShellWalkSeed, ::testing::ValuesIn(kFixedSeeds),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

// The walk asked for: the seeds KV_WALK_SEEDS names, KV_WALK_STEPS steps
// each (400 without it).
TEST(ShellWalk, SeededWalksRunClean) {
    if (!std::getenv("KV_WALK_SEEDS")) GTEST_SKIP() << "KV_WALK_SEEDS walks the seeds it names";
    long total = 0;
    for (uint64_t seed : Seeds()) total += WalkSeed(seed, Steps());
    std::printf("%ld steps walked clean\n", total);
}
