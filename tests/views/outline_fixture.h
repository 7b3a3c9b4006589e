// outline_fixture.h - the program's main window on the off-screen screen,
// a presentation built from a table of scenes, charts and bullets, its
// sorter or outliner shown, and input made as a user makes it (presses,
// drags, releases and keys through the kit's simulated input).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "text/txt_record.h"
#include "views/outline.h"
#include "views/sorter.h"

namespace viewstest {

// A record's length counts one closing character beyond the text, so the loop stops at length - 1:
// a record of length 4 gives three characters, and one of length 1, or a null record, gives "".
// Each character is cut down to a char, so comparisons work for ASCII text only.
inline std::string Text(TextRecord* t) {
    std::string out;
    for (int32_t i = 0; t && i + 1 < t->length; i++) out.push_back(char(txt_GetChars(t, i, 1)[0]));
    return out;
}

inline void SetText(TextRecord* t, const std::string& s) {
    // The closing character must stay, so everything before it is deleted; a length of 1 means
    // there is nothing to take out.
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u(s.begin(), s.end());
    txt_Insert(t, 0, u.data(), int32_t(u.size()), 0, 2);
}

// The cast is unchecked: the caller must know that the chart's kind is CHART_BULLETS.
inline Ll2List* Bullets(SceneChart* c) { return static_cast<Ll2List*>(c->content); }

inline std::vector<Bullet*> BulletList(SceneChart* c) {
    std::vector<Bullet*> out;
    // The kind is tested before the content is read as a list, so a null chart or one of another
    // kind gives an empty vector.
    for (Ll2Node* n = c && c->kind == CHART_BULLETS ? Bullets(c)->head : nullptr; n; n = n->next)
        out.push_back(static_cast<Bullet*>(n->data));
    return out;
}

// The outline of a presentation as text: one line per scene ("S:title"),
// chart ("C<kind>") and bullet ("  <level>:text").
inline std::string Outline(Presentation* p) {
    // A scene titled "1" holding a chart with a level 2 bullet "a1" gives "S:1", then "C" and the
    // kind's number, then "  2:a1", each ended by a newline.
    std::string out;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        out += "S:" + Text(s->title) + "\n";
        for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next) {
            auto* ch = static_cast<SceneChart*>(c->data);
            out += "C" + std::to_string(ch->kind) + "\n";
            for (Bullet* b : BulletList(ch)) out += "  " + std::to_string(b->level) + ":" + Text(b->text) + "\n";
        }
    }
    return out;
}

inline std::string Titles(Presentation* p) {
    std::string out;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        // The comma depends on the text so far, not on the position: titles "" and "2" give "2",
        // while "1" and "" give "1,".
        if (!out.empty()) out += ",";
        out += Text(static_cast<Scene*>(n->data)->title);
    }
    return out;
}

class ViewsTest : public ::testing::Test {
protected:
    std::string home_;
    Presentation* p_ = nullptr;
    void SetUp() override {
        // mkdtemp writes the made name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/kvviewsXXXXXX";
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
        Broadcast(16, 66);
    }
    void TearDown() override {
        app_ToolrailClear(0);
        // The loop takes the head again each time and so relies on app_DestroyPresentation
        // removing it from this list. It runs while the window and the message system are still
        // up.
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
    static void Broadcast(int category, int code, void* subject = nullptr) {
        EventRecord e{};
        e.category = category;
        e.code = code;
        e.subject = subject;
        evt_broadcast(&e);
    }
    // A presentation whose scenes are titled "1" .. "n".
    Presentation* Make(int n) {
        Presentation* p = new_document_window();
        EXPECT_NE(p, nullptr);
        // Listed once only; TearDown finds the presentations to destroy through this list.
        if (!pres_IsOpen(p)) pres_OpenListAdd(p);
        SetText(pres_FirstScene(p)->title, "1");
        // The new presentation already has its first scene, so Make(3) inserts scenes at 2 and 3,
        // and an n below 2 still leaves one scene.
        for (int i = 2; i <= n; i++) {
            Scene* s = pres_SceneNew(p, 0);
            SetText(s->title, std::to_string(i));
            pres_InsertScene(s, p, i, 0);
        }
        // Building the scenes must not count as undo steps: a test's first undo then meets the
        // test's own change.
        undo_clear(p->journal);
        p_ = p;
        return p;
    }
    // A bullet chart with bullets at the given levels, titled "<prefix><i>".
    SceneChart* AddBullets(Presentation* p, Scene* s, std::vector<int> levels, const std::string& prefix) {
        SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0);
        // Each bullet goes in after the one before it, so the chart keeps the order of levels: {1,
        // 2} with prefix "a" gives "a1" at level 1 and "a2" at level 2.
        Bullet* after = nullptr;
        int i = 1;
        for (int lv : levels) {
            Bullet* b = pres_BulletNew(lv);
            SetText(b->text, prefix + std::to_string(i++));
            pres_InsertBullet(p, b, c, after, 0);
            after = b;
        }
        return c;
    }
    GlxDialog* Show(Presentation* p, int kind) {
        app_SetCurrentViewKind(kind);
        app_DocWindow(p, nullptr, kind);
        app_ViewShow(p, kind);
        glx_EventProcessPending();
        GlxDialog* w = app_DocDialog(app_ViewWindow(p, kind));
        // Any kind but the sorter is looked up as the outliner's area.
        GlxDialogItem* a = glx_DialogFindItemNamed(w, kind == VIEW_KIND_SORTER ? "S_DR" : "O_DR");
        EXPECT_NE(a, nullptr);
        // A full redraw is forced and processed here, so the area has been drawn before a test
        // sends input or reads the screen.
        glx_ItemInvalidate(a);
        glx_EventProcessPending();
        return w;
    }
    static GlxDialogItem* Area(GlxDialog* w, const char* tag) { return glx_DialogFindItemNamed(w, tag); }
    // Input at a point of an area (its own coordinates).
    static void Input(GlxDialogItem* a, int type, int x, int y, int mods = 0, int clicks = 1, int key = 0) {
        GlxRect wr;
        // The simulated input takes window coordinates, so the area's origin is added: point (5,
        // 5) of an area at (40, 60) is sent as (45, 65).
        glx_ItemGetWindowRect(a, &wr);
        GlxInputEvent e{};
        e.type = type;
        e.x = wr.x + x;
        e.y = wr.y + y;
        e.modifiers = mods;
        e.click_count = clicks;
        e.key = key;
        e.window = &a->dialog->window;
        glx_WindowSimulateInput(&a->dialog->window, &e);
        glx_EventProcessPending();
    }
    // One press and release, both carrying the given count; clicks = 2 does not send the first
    // click of a double click.
    static void Click(GlxDialogItem* a, int x, int y, int mods = 0, int clicks = 1) {
        Input(a, GLX_INPUT_BUTTON_DOWN, x, y, mods, clicks);
        Input(a, GLX_INPUT_BUTTON_UP, x, y, mods, clicks);
    }
    static void DragTo(GlxDialogItem* a, int x0, int y0, int x1, int y1) {
        Input(a, GLX_INPUT_BUTTON_DOWN, x0, y0);
        int steps = 4;
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 30 the drags go to 15, 20, 25 and 30, and the release follows there.
        for (int i = 1; i <= steps; i++)
            Input(a, GLX_INPUT_DRAG, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Input(a, GLX_INPUT_BUTTON_UP, x1, y1);
    }
    static void Key(GlxDialogItem* a, int key, int mods = 0) {
        Input(a, GLX_INPUT_KEY_DOWN, 5, 5, mods, 1, key);
        Input(a, GLX_INPUT_KEY_UP, 5, 5, mods, 1, key);
    }
    static void Undo(Presentation* p) {
        // The journal is called directly, not through the command table, so the events around it
        // are sent by hand: 77 before the change and 78 after it. The result of undo_undo is
        // dropped, so a test has to check the document itself.
        Broadcast(28, 77, p);
        undo_undo(p->journal);
        Broadcast(28, 78, p);
    }
    static void Redo(Presentation* p) {
        // Redo is announced with the same two codes in the same order as undo.
        Broadcast(28, 77, p);
        undo_redo(p->journal);
        Broadcast(28, 78, p);
    }
};

}  // namespace viewstest
