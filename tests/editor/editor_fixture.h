// editor_fixture.h - a drawing being edited on a window's drawing area
// (off-screen platform), driven through the kit's simulated input: the
// page is 600 x 400 points shown at scale 1, so page (x, y) is item pixel
// (x, 400 - y).  Gestures are scripts of kit events posted to the loop, so
// that the editor's own waits (dev_NextEvent) receive them in turn.
#pragma once
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <cstdio>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "core/rlist.h"
#include "core/undo.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tools.h"
#include "editor/ve_undo.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_window.h"
#include "raster/raster.h"
#include "resource/res.h"

namespace edtest {

inline void StartOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    raster_Init();
    ASSERT_EQ(qve_system_init(), 0);
}

// Brings every object's cached geometry up to date, so that the cache's
// dirty bit (which the writer stores with the object's flags) is in one
// state whatever the history.
inline void Settle(Ll2List* list) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        Settle(ob_Members(o));
        ob_UpdatePath(o);
    }
}

// The bytes of a drawing's objects in file form (an object-list drawing
// file).
inline std::vector<unsigned char> FileForm(Vrect* v) {
    Settle(v->objects);
    FILE* f = std::tmpfile();
    EXPECT_EQ(ob_list_file_write(f, v->objects, nullptr), 0);
    std::vector<unsigned char> out;
    std::fflush(f);
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((unsigned char)c);
    std::fclose(f);
    return out;
}

// Pixels that differ between two images of one size.
inline int Differ(const GlxImage* a, const GlxImage* b) {
    int n = 0;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++)
            if (glx_ImagePixelRGB(a, x, y) != glx_ImagePixelRGB(b, x, y)) n++;
    return n;
}

// Where two file forms first differ (for failure messages).
inline std::string FirstDiff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    char buf[200];
    std::snprintf(buf, sizeof buf, "sizes %zu/%zu, first difference at %zu", a.size(), b.size(), i);
    std::string out = buf;
    for (size_t k = i > 8 ? i - 8 : 0; k < i + 24 && k < a.size(); k++) {
        std::snprintf(buf, sizeof buf, " %02x/%02x", a[k], k < b.size() ? b[k] : 0);
        out += buf;
    }
    return out;
}

#define EXPECT_FORM_EQ(a, b)                                  \
    do {                                                      \
        std::vector<unsigned char> form_a_ = (a), form_b_ = (b); \
        EXPECT_EQ(form_a_, form_b_) << FirstDiff(form_a_, form_b_); \
    } while (0)

inline int g_repaints = 0;

// The test view's draw handler: repaints the damage with the drawing.
inline int Paint(DrawDevice* d, void* data, int) {
    g_repaints++;
    auto* v = static_cast<Vrect*>(data);
    EditState* st = ve_State(v);
    if (!st) return 0;
    dev_SetCurrent(d);
    dev_GSave();
    int flushed = 0;
    dev_FlushDamage(&flushed);
    if (flushed) {
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, d->width, d->height);
        dev_ConcatMatrix(st->view.matrix);
        ve_DisplayDrawing(v, 0);
    }
    dev_GRestore();
    return 0;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        GlxRect r = glx_RectMake(40, 40, 600, 400);
        dialog = glx_DialogCreate(&r, "editor");
        GlxRect ar = glx_RectMake(0, 0, 600, 400);
        item = glx_ItemCreate(cls, glx_InternTag("E_DR"), &ar);
        glx_DialogAddItem(dialog, item);
        glx_DialogOpen(dialog);
        glx_EventProcessPending();
        DrawDevice* dev = dev_NewOnWindowItem(item, 600, 400, 0);
        ASSERT_NE(dev, nullptr);
        view = qve_NewDrawViewOnDevice(dev, 600, 400, 1, 0, 0);
        ASSERT_NE(view, nullptr);
        v = vr_New(nullptr);
        ASSERT_NE(v, nullptr);
        dev->handler_data = v;
        dev_SetEventHandler(dev, ve_DispatchEvent);
        dev_SetDrawHandler(dev, Paint);
        dev_SetEventMask(dev, 0xffffffffu, 0);
        ASSERT_EQ(ve_AttachDrawingView(v, view, 0), 0);
        journal = undo_create(100000);
        ve_SetUndoJournal(journal);
    }
    void TearDown() override {
        undo_destroy(journal);
        ve_SetUndoJournal(nullptr);
        ve_DetachDrawingView(v, 0);
        vr_Destroy(v);
        qve_DrawViewFree(view);
        glx_ObjectDestroy(&dialog->window.object);
    }

public:
    // A filled rectangle at the front of the drawing.
    DrawObject* Rect(float x0, float y0, float x1, float y1) {
        float r[4] = {x0, y0, x1, y1};
        DrawObject* o = ob_path_New(path_NewRect(r), v->attrs, v->obm);
        ColorValue c{};
        clr_SetRGB(&c, 200, 40, 40);
        ob_SetAttrs(o, int(AT_FILL_COLOR), &c, 0);
        ve_InsertObjectBefore(v, nullptr, o);
        return o;
    }

    static GlxInputEvent Ev(int type, float px, float py, int mods = 0, int key = 0) {
        GlxInputEvent e{};
        e.type = type;
        e.x = int(px);
        e.y = 400 - int(py);
        e.modifiers = mods;
        e.key = key;
        return e;
    }

    // Each event of a script fires from a one-shot timer of its own that
    // the previous event started, so that a wait of the editor receives
    // one event at a time, as from a user.
    struct Step {
        EditorTest* self;
        GlxInputEvent e;
        GlxTimer* timer;
    };
    std::vector<Step> steps;
    // A step of a script that delivers nothing: `look` runs in its place,
    // inside the wait of the tool that took the events before it.
    static constexpr int kLook = -1;
    std::function<void()> look;
    static GlxInputEvent Look() {
        GlxInputEvent e{};
        e.type = kLook;
        return e;
    }
    static void Fire(GlxTimer*, void* data) {
        auto* st = static_cast<Step*>(data);
        EditorTest* self = st->self;
        size_t k = size_t(st - self->steps.data());
        if (k + 1 < self->steps.size()) glx_TimerStart(self->steps[k + 1].timer);
        GlxInputEvent e = st->e;
        self->fired++;
        // The memory fault a test set for its first event: armed as the
        // event goes out, so that the allocations it counts are the
        // handling's own.
        if (k == 0 && self->fail_at_first > 0) glx_MemFailAfter(self->fail_at_first);
        if (e.type == kLook) {
            // No input: the test looks at the area while the editor waits.
            if (self->look) self->look();
        } else if (e.type == GLX_INPUT_KEY_DOWN || e.type == GLX_INPUT_KEY_UP) {
            // Keys go through the kit's delivery with a known position.
            e.item = self->item;
            glx_EventDeliverInput(&self->dialog->window, &e);
        } else {
            glx_WindowSimulateInput(&self->dialog->window, &e);
        }
        self->done++;
    }
    // Plays a script of kit events through the loop.
    void Play(const std::vector<GlxInputEvent>& script) {
        fired = done = 0;
        steps.clear();
        steps.reserve(script.size());
        for (const GlxInputEvent& e : script) {
            GlxTimer* t = glx_TimerCreate();
            steps.push_back(Step{this, e, t});
        }
        for (Step& st : steps) glx_TimerInit(st.timer, 0, 3 * 1000000L, false, Fire, &st);
        if (!steps.empty()) glx_TimerStart(steps[0].timer);
        kvt::WaitUntil("the script's events delivered", [&] {
            glx_EventProcessPending();
            return done >= int(script.size());
        }, kvt::kWaitLimitMs, 500);
        for (Step& st : steps) glx_TimerDestroy(st.timer);
        steps.clear();
        ASSERT_EQ(done, int(script.size()));
    }
    void Click(float x, float y, int mods = 0) {
        Play({Ev(GLX_INPUT_BUTTON_DOWN, x, y, mods), Ev(GLX_INPUT_BUTTON_UP, x, y, mods)});
    }
    void Drag(float x0, float y0, float x1, float y1, int mods = 0) {
        Play({Ev(GLX_INPUT_BUTTON_DOWN, x0, y0, mods), Ev(GLX_INPUT_DRAG, (x0 + x1) / 2, (y0 + y1) / 2, mods),
              Ev(GLX_INPUT_DRAG, x1, y1, mods), Ev(GLX_INPUT_BUTTON_UP, x1, y1, mods)});
    }
    void Key(int code) { Play({Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, code), Ev(GLX_INPUT_KEY_UP, 10, 10, 0, code)}); }
    void ShiftDown() { Play({Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, GLX_KEY_SHIFT_L)}); }
    void ShiftUp() { Play({Ev(GLX_INPUT_KEY_UP, 10, 10, 0, GLX_KEY_SHIFT_L)}); }
    DrawDevice* Dev() { return view->device; }
    int Index(DrawObject* o) {
        int i = 0;
        for (Ll2Node* n = v->objects->head; n; n = n->next, i++)
            if (n->data == o) return i;
        return -1;
    }

    GlxClass* cls = nullptr;
    GlxDialog* dialog = nullptr;
    GlxDialogItem* item = nullptr;
    DrawView* view = nullptr;
    Vrect* v = nullptr;
    UndoJournal* journal = nullptr;
    int fired = 0;
    int done = 0;
    long fail_at_first = 0;   // > 0: the n-th allocation from the first event on fails
};

}  // namespace edtest
