// program_fixture.h - the program's main window on the off-screen screen
// with a presentation made as the user makes one (File > New), shown in
// the editor or master view, and input made as a user makes it: presses,
// drags, releases and keys through the kit's simulated input at page
// points of the drawing area.
#pragma once
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "kit/glx_window.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "outline_fixture.h"

namespace progtest {

inline std::string Text(const TextRecord* t) {
    std::string out;
    for (int32_t i = 0; t && i + 1 < t->length; i++) {
        GlxChar c = txt_GetChars(const_cast<TextRecord*>(t), i, 1)[0];
        out.push_back(c == u'\n' ? '\n' : char(c));
    }
    return out;
}

// The program's start-up and shut-down are the views tests' own.
class ProgramTest : public viewstest::ViewsTest {
protected:
    GlxDialog* w_ = nullptr;
    GlxDialogItem* area_ = nullptr;

    // A new presentation shown in a view kind (2 editor, 4 master).
    void New(int kind) {
        p_ = new_document_window();
        ASSERT_NE(p_, nullptr);
        if (!pres_IsOpen(p_)) pres_OpenListAdd(p_);
        undo_clear(p_->journal);
        ShowKind(kind);
    }
    void ShowKind(int kind) {
        app_SetCurrentViewKind(kind);
        app_DocWindow(p_, nullptr, kind);
        app_ViewShow(p_, kind);
        glx_EventProcessPending();
        w_ = app_DocDialog(app_ViewWindow(p_, kind));
        ASSERT_NE(w_, nullptr);
        area_ = glx_DialogFindItemNamed(w_, "E_DR");
        ASSERT_NE(area_, nullptr);
        glx_ItemInvalidate(area_);
        glx_EventProcessPending();
    }
    DrawView* View(int qve_kind = QVE_VIEW_EDITOR) {
        ViewSettings* vs = qve_ViewSettingsOf(p_, qve_kind);
        return vs ? &vs->view : nullptr;
    }
    // A page point in the area's own coordinates (y up).
    void AreaPoint(float px, float py, int* x, int* y, int qve_kind = QVE_VIEW_EDITOR) {
        const float* m = View(qve_kind)->matrix;
        *x = int(std::lround(m[0] * px + m[2] * py + m[4]));
        *y = int(std::lround(m[1] * px + m[3] * py + m[5]));
    }
    // An event at a page point of the drawing area (keys: at the area).
    GlxInputEvent Ev(int type, float px, float py, int mods = 0, int clicks = 1, int key = 0, int button = 0,
                     int qve_kind = QVE_VIEW_EDITOR) {
        int x = 0, y = 0;
        if (type != GLX_INPUT_KEY_DOWN && type != GLX_INPUT_KEY_UP) AreaPoint(px, py, &x, &y, qve_kind);
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        GlxInputEvent e{};
        e.type = type;
        e.x = wr.x + x;
        e.y = wr.y + y;
        e.modifiers = mods;
        e.click_count = clicks;
        e.key = key;
        e.button = button;
        e.window = &w_->window;
        return e;
    }
    // An event at a point of the drawing area in its own coordinates.
    GlxInputEvent EvAt(int type, int x, int y, int mods = 0, int clicks = 1) {
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        GlxInputEvent e{};
        e.type = type;
        e.x = wr.x + x;
        e.y = wr.y + y;
        e.modifiers = mods;
        e.click_count = clicks;
        e.window = &w_->window;
        return e;
    }
    // Each event of a script fires from a one-shot timer of its own that
    // the previous event started, so that the editor's own waits for the
    // next event (a press that may become a drag) receive them in turn,
    // as from a user.
    struct Step {
        ProgramTest* self;
        GlxInputEvent e;
        GlxTimer* timer;
    };
    std::vector<Step> steps_;
    int done_ = 0;
    // Called with k before event k of a script is made (a test reads the
    // screen there, while the editor waits for that event).
    std::function<void(size_t)> before_event_;
    static void Fire(GlxTimer*, void* data) {
        auto* st = static_cast<Step*>(data);
        ProgramTest* self = st->self;
        size_t k = size_t(st - self->steps_.data());
        if (self->before_event_) self->before_event_(k);
        if (k + 1 < self->steps_.size()) glx_TimerStart(self->steps_[k + 1].timer);
        GlxInputEvent e = st->e;
        if (e.type == GLX_INPUT_KEY_DOWN || e.type == GLX_INPUT_KEY_UP) {
            e.item = self->area_;
            glx_EventDeliverInput(&self->w_->window, &e);
        } else {
            glx_WindowSimulateInput(&self->w_->window, &e);
        }
        self->done_++;
    }
    void Play(const std::vector<GlxInputEvent>& script) {
        done_ = 0;
        steps_.clear();
        steps_.reserve(script.size());
        for (const GlxInputEvent& e : script) steps_.push_back(Step{this, e, glx_TimerCreate()});
        for (Step& st : steps_) glx_TimerInit(st.timer, 0, 2 * 1000000L, false, Fire, &st);
        if (!steps_.empty()) glx_TimerStart(steps_[0].timer);
        kvt::WaitUntil("the script's events delivered", [&] {
            glx_EventProcessPending();
            return done_ >= int(script.size());
        }, kvt::kWaitLimitMs, 200);
        glx_EventProcessPending();
        for (Step& st : steps_) glx_TimerDestroy(st.timer);
        steps_.clear();
        ASSERT_EQ(done_, int(script.size()));
    }
    void Click(float px, float py, int mods = 0, int clicks = 1, int button = 0, int qve_kind = QVE_VIEW_EDITOR) {
        Play({Ev(GLX_INPUT_BUTTON_DOWN, px, py, mods, clicks, 0, button, qve_kind),
              Ev(GLX_INPUT_BUTTON_UP, px, py, mods, clicks, 0, button, qve_kind)});
    }
    void DoubleClick(float px, float py) {
        Play({Ev(GLX_INPUT_BUTTON_DOWN, px, py, 0, 1), Ev(GLX_INPUT_BUTTON_UP, px, py, 0, 1),
              Ev(GLX_INPUT_BUTTON_DOWN, px, py, 0, 2), Ev(GLX_INPUT_BUTTON_UP, px, py, 0, 2)});
    }
    void Drag(float x0, float y0, float x1, float y1, int mods = 0) {
        Play({Ev(GLX_INPUT_BUTTON_DOWN, x0, y0, mods), Ev(GLX_INPUT_DRAG, (x0 + x1) / 2, (y0 + y1) / 2, mods),
              Ev(GLX_INPUT_DRAG, x1, y1, mods), Ev(GLX_INPUT_BUTTON_UP, x1, y1, mods)});
    }
    void Key(int key, int mods = 0) {
        Play({Ev(GLX_INPUT_KEY_DOWN, 0, 0, mods, 1, key), Ev(GLX_INPUT_KEY_UP, 0, 0, mods, 1, key)});
    }
    // Keys with Shift held, as a user holds it.
    void ShiftKeys(int key, int times) {
        std::vector<GlxInputEvent> script{Ev(GLX_INPUT_KEY_DOWN, 0, 0, 0, 1, GLX_KEY_SHIFT_L)};
        for (int i = 0; i < times; i++) {
            script.push_back(Ev(GLX_INPUT_KEY_DOWN, 0, 0, GLX_MOD_SHIFT, 1, key));
            script.push_back(Ev(GLX_INPUT_KEY_UP, 0, 0, GLX_MOD_SHIFT, 1, key));
        }
        script.push_back(Ev(GLX_INPUT_KEY_UP, 0, 0, GLX_MOD_SHIFT, 1, GLX_KEY_SHIFT_L));
        Play(script);
    }
    // The area point (item coordinates) of a character of the edited view,
    // a fraction of the way across it, half a line above its baseline.
    void CharPoint(TextView* v, int32_t pos, int* x, int* y, float across = 0.5f) {
        float ax = 0, ay = 0, bx = 0, by = 0;
        ASSERT_NE(txt_ViewCharPoint(v, pos, &ax, &ay, 0), nullptr);
        ASSERT_NE(txt_ViewCharPoint(v, pos, &bx, &by, 1), nullptr);
        float vx = ax + (bx - ax) * across, vy = ay + 8;
        const GlxMatrix* m = v->transform;
        ASSERT_NE(m, nullptr);
        *x = int(std::lround(m->a * vx + m->c * vy + m->tx));
        *y = int(std::lround(m->b * vx + m->d * vy + m->ty));
    }
    // Characters first to last of the edited (horizontal) view selected as
    // a user selects them: a press at the first one's leading edge and a
    // drag into the last.
    void SelectChars(TextView* v, int32_t first, int32_t last) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        CharPoint(v, first, &x0, &y0, 0.2f);
        CharPoint(v, last, &x1, &y1);
        Play({EvAt(GLX_INPUT_BUTTON_DOWN, x0, y0), EvAt(GLX_INPUT_DRAG, (x0 + x1) / 2, y0),
              EvAt(GLX_INPUT_DRAG, x1, y1), EvAt(GLX_INPUT_BUTTON_UP, x1, y1)});
    }
    // A command of the window's menus, as a user picks it.
    void Command(const char* tag) {
        command_dispatch(&w_->window.object, glx_InternTag(tag), nullptr, nullptr);
        glx_EventProcessPending();
    }
    void Type(const std::string& s) {
        std::vector<GlxInputEvent> script;
        for (char c : s) {
            int key = c == '\n' ? int(GLX_KEY_RETURN) : int((unsigned char)c);
            script.push_back(Ev(GLX_INPUT_KEY_DOWN, 0, 0, 0, 1, key));
            script.push_back(Ev(GLX_INPUT_KEY_UP, 0, 0, 0, 1, key));
        }
        Play(script);
    }
    // Pixels of the drawing area that differ between the window as it is
    // and a fresh draw of the whole area.
    int Stale(GlxImage** keep_now = nullptr) {
        glx_EventProcessPending();
        GlxImage* now = glx_WindowSnapshot(&w_->window);
        glx_ItemInvalidate(area_);
        glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&w_->window);
        GlxRect r;
        glx_ItemGetWindowRect(area_, &r);
        int diff = 0;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                if (glx_ImagePixelRGB(now, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        if (const char* dir = std::getenv("KV_STALE_DIR"); dir && diff) {
            static int n = 0;
            n++;
            glx_ImageSaveFile(now, (std::string(dir) + "/now" + std::to_string(n) + ".png").c_str());
            glx_ImageSaveFile(fresh, (std::string(dir) + "/fresh" + std::to_string(n) + ".png").c_str());
        }
        if (keep_now) *keep_now = now;
        else glx_ImageDestroy(now);
        glx_ImageDestroy(fresh);
        return diff;
    }
};

}  // namespace progtest
