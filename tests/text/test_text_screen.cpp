// What a text view leaves on the screen: after every change its window
// item shows exactly what a fresh drawing of the view shows, whether the
// change was laid out incrementally (changed lines drawn again, lines
// below moved, the band the text left erased) or in full.  Uses the
// fixed-metric faces of test_text_layout.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_object.h"
#include "kit/glx_ui.h"
#include "kit/glx_window.h"
#include "text/txt_layout.h"

namespace {
TextView* g_view = nullptr;
GlxRect g_beside{};   // a black bar drawn beside the view (none when empty)

// The drawing area's own paint: its background, then the view.
void paint_area(GlxDialogItem* item) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    glx_StateSave();
    glx_StateSetColor(glx_ItemGetColor(item, GLX_ITEM_COLOR_BACKGROUND));
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateTranslate(r.x, r.y);
    if (g_beside.w > 0) {
        glx_StateSetColor(glx_ColorBlack());
        glx_DrawFillRect(g_beside.x, g_beside.y, g_beside.w, g_beside.h);
    }
    if (g_view) txt_ViewDraw(g_view, nullptr);
    glx_StateRestore();
}

struct Window {
    GlxDialog* dialog = nullptr;
    GlxDialogItem* area = nullptr;
    Window(int w, int h) {
        glx_UiStart();
        static GlxClass* cls = [] {
            GlxClass* c = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
            glx_ClassSet<GLX_M_DRAW, paint_area>(c);
            return c;
        }();
        GlxRect r = glx_RectMake(40, 40, w + 20, h + 20);
        dialog = glx_DialogCreate(&r, "text");
        GlxRect ar = glx_RectMake(10, 10, w, h);
        area = glx_ItemCreate(cls, glx_InternTag("TEXT_AREA"), &ar);
        glx_DialogAddItem(dialog, area);
        glx_DialogOpen(dialog);
        glx_EventProcessPending();
    }
    ~Window() { glx_ObjectDestroy(&dialog->window.object); }

    // The item's pixels as they are now.
    std::vector<uint32_t> Pixels() {
        GlxImage* img = glx_ItemBackingImage(area);
        GlxRect r;
        glx_ItemGetWindowRect(area, &r);
        std::vector<uint32_t> px;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) px.push_back(glx_ImagePixelRGB(img, x, y) & 0xFFFFFF);
        return px;
    }
    // The item's pixels after painting it afresh.
    std::vector<uint32_t> Fresh() {
        GlxPort* saved = glx_PortCurrent();
        glx_ObjectMethod<GLX_M_OPEN_PORT>(&area->object)(area);
        paint_area(area);
        glx_DrawFlush();
        glx_PortSetCurrent(saved);
        return Pixels();
    }
};

long Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    long n = 0;
    for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
    return n;
}

long Dark(const std::vector<uint32_t>& a) {
    long n = 0;
    for (uint32_t p : a) n += (p & 0xFF) < 0x80;
    return n;
}
}  // namespace

TEST(TextScreen, AfterEveryEditTheItemShowsAFreshDrawing) {
    struct Config { uint32_t seed; uint32_t flags; float h; } configs[] = {
        {31, 0, 230}, {32, TV_BACKGROUND, 230}, {33, TV_GROW | TV_SHRINK, 30}};
    for (const Config& cfg : configs) {
        Window w(260, 240);
        TextRecord* t = txt_New();
        txt_InsertString(t, 0, u"The quick brown fox jumps over the lazy dog.\nSecond paragraph.", 1, 2);
        txt_InsertRun(t, 44, TXT_RUN_PARA, 2);
        g_view = txt_ViewNew(t, 5, 240 - 5 - cfg.h, 240, cfg.h);
        g_view->flags |= cfg.flags;
        pres_ColorSetRGB(&g_view->background, 255, 255, 200);
        g_view->window_item = w.area;
        txt_ViewLayout(g_view, 0);
        w.Fresh();
        ASSERT_GT(Dark(w.Pixels()), 100);
        std::mt19937 rng(cfg.seed);
        const char16_t alphabet[] = u"abcdefgh   .,\nWM";
        for (int step = 0; step < 60; step++) {
            int32_t len = t->length;
            int32_t pos = int32_t(rng() % uint32_t(len));
            int op = int(rng() % 6);
            if (len > 200) op = 4;
            if (op < 3) {
                int32_t n = 1 + int32_t(rng() % 4);
                std::u16string s;
                for (int i = 0; i < n; i++) s += alphabet[rng() % (sizeof alphabet / 2 - 1)];
                txt_Insert(t, pos, reinterpret_cast<const GlxChar*>(s.data()), n, 1, 0);
            } else if (op == 3) {
                txt_SetSize(t, 12 + uint32_t(rng() % 3) * 6, pos, std::min(4, len - 1 - pos), 0);
            } else {
                int32_t n = 1 + int32_t(rng() % 8);
                if (pos + n >= len) n = len - 1 - pos;
                if (n > 0) txt_Delete(t, pos, n, 0);
            }
            std::vector<uint32_t> shown = w.Pixels();
            ASSERT_EQ(Differ(shown, w.Fresh()), 0) << "seed " << cfg.seed << " step " << step;
        }
        EXPECT_GT(g_view->incremental_count, 30);
        txt_ViewFree(g_view);
        g_view = nullptr;
        txt_Free(t);
    }
}

// The same in vertical writing (always laid out in full), with the caret
// set and a selection shown between the edits: the item shows what a
// fresh drawing shows, the highlight and the caret included.
TEST(TextScreen, AfterEveryEditAVerticalTextShowsAFreshDrawing) {
    Window w(260, 240);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"The quick \u4E00\u4E8C fox.\nSecond.", 1, 2);
    txt_InsertRun(t, 20, TXT_RUN_PARA, 2);
    t->vertical = 1;
    g_view = txt_ViewNew(t, 5, 5, 240, 230);
    g_view->window_item = w.area;
    txt_ViewLayout(g_view, 0);
    w.Fresh();
    ASSERT_GT(Dark(w.Pixels()), 100);
    std::mt19937 rng(41);
    const char16_t alphabet[] = u"abc  .,\nW\u4E09";
    for (int step = 0; step < 40; step++) {
        int32_t len = t->length;
        int32_t pos = int32_t(rng() % uint32_t(len));
        int op = int(rng() % 6);
        if (len > 120) op = 4;
        if (op < 3) {
            int32_t n = 1 + int32_t(rng() % 3);
            std::u16string s;
            for (int i = 0; i < n; i++) s += alphabet[rng() % (sizeof alphabet / 2 - 1)];
            txt_Insert(t, pos, reinterpret_cast<const GlxChar*>(s.data()), n, 1, 0);
        } else if (op == 3) {
            txt_SetSize(t, 12 + uint32_t(rng() % 3) * 6, pos, std::min(4, len - 1 - pos), 0);
        } else {
            int32_t n = 1 + int32_t(rng() % 6);
            if (pos + n >= len) n = len - 1 - pos;
            if (n > 0) txt_Delete(t, pos, n, 0);
        }
        len = t->length;
        if (step % 3 == 0) {
            txt_ClearSelection(t);
            txt_ViewSetCaret(g_view, int32_t(rng() % uint32_t(len)), 0);
        } else if (step % 3 == 1 && len > 2) {
            int32_t a = int32_t(rng() % uint32_t(len - 1)), b = int32_t(rng() % uint32_t(len - 1));
            txt_SetSelection(t, a, b);
        }
        glx_EventProcessPending();
        std::vector<uint32_t> shown = w.Pixels();
        ASSERT_EQ(Differ(shown, w.Fresh()), 0) << "step " << step;
    }
    txt_ViewDeactivate(g_view);
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

TEST(TextScreen, ALineBreakMovesTheLinesBelow) {
    Window w(260, 240);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"one two three four\nfive six\nseven eight", 1, 2);
    txt_InsertRun(t, 18, TXT_RUN_PARA, 2);
    txt_InsertRun(t, 27, TXT_RUN_PARA, 2);
    g_view = txt_ViewNew(t, 0, 0, 240, 230);
    g_view->window_item = w.area;
    txt_ViewLayout(g_view, 0);
    w.Fresh();
    txt_Insert(t, 4, u"\n", 1, 1, 0);   // typed through the view's event handler
    EXPECT_FALSE(g_view->last_relayout_full);
    std::vector<uint32_t> shown = w.Pixels();
    EXPECT_EQ(Differ(shown, w.Fresh()), 0);
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

// The caret stands at the frame's left edge, its band reaching past the
// frame: taking the caret away paints only inside the frame, and what is
// drawn beside the view stays.
TEST(TextScreen, TakingTheCaretAwayLeavesWhatStandsBesideTheView) {
    for (int32_t at : {0, 1}) {
        Window w(260, 120);
        TextRecord* t = txt_New();
        txt_InsertString(t, 0, u"ab", 1, 2);
        txt_SetSize(t, 36, 0, t->length, 2);
        txt_SetParaIndents(t, 0, 0, 0, 0, 0, 0, 0, t->length, 2);   // flush with the frame's left
        g_view = txt_ViewNew(t, 20, 20, 200, 60);
        g_view->window_item = w.area;
        g_beside = glx_RectMake(8, 10, 11, 80);
        txt_ViewLayout(g_view, 0);
        const std::vector<uint32_t> before = w.Fresh();
        txt_ViewSetCaret(g_view, at, 0);
        ASSERT_TRUE(g_view->flags & TV_CARET_DRAWN);
        EXPECT_GT(Differ(w.Pixels(), before), 0) << "the caret shows";
        txt_ViewDeactivate(g_view);
        EXPECT_EQ(Differ(w.Pixels(), before), 0) << "caret at " << at;
        g_beside = GlxRect{};
        txt_ViewFree(g_view);
        g_view = nullptr;
        txt_Free(t);
    }
}

// The pixels that differ between two pictures of the item, as a box
// (x0, y0, x1, y1; x0 > x1 when none).
struct Changed {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Changed ChangedBox(const Window& w, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    GlxRect r;
    glx_ItemGetWindowRect(w.area, &r);
    Changed c;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++)
            if (a[size_t(y) * size_t(r.w) + size_t(x)] != b[size_t(y) * size_t(r.w) + size_t(x)]) {
                c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
                c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
            }
    return c;
}

// In vertical writing the caret at a character set sideways runs along
// the column for that character's length (9 units for a letter of the
// test faces) and has no foot; in horizontal writing it stands as tall as
// the line with its foot.
TEST(TextScreen, TheCaretTakesTheShapeOfTheWritingDirection) {
    for (int vertical : {0, 1}) {
        Window w(260, 240);
        TextRecord* t = txt_New();
        txt_InsertString(t, 0, u"abcdef", 1, 2);
        t->vertical = vertical;
        g_view = txt_ViewNew(t, 20, 20, 200, 200);
        g_view->window_item = w.area;
        txt_ViewLayout(g_view, 0);
        const std::vector<uint32_t> before = w.Fresh();
        txt_ViewSetCaret(g_view, 2, 0);
        ASSERT_TRUE(g_view->flags & TV_CARET_DRAWN);
        Changed c = ChangedBox(w, before, w.Pixels());
        ASSERT_LE(c.x0, c.x1) << "no caret drawn";
        int across = c.x1 - c.x0 + 1, along = c.y1 - c.y0 + 1;
        if (vertical) {
            EXPECT_LE(across, 2) << "a sideways caret has no foot";
            EXPECT_NEAR(along, 10, 1) << "the letter's length down the column";
        } else {
            EXPECT_GE(across, 3) << "the foot";
            EXPECT_GE(along, 15) << "as tall as the line";
        }
        txt_ViewDeactivate(g_view);
        EXPECT_EQ(Differ(w.Pixels(), before), 0) << "the caret taken away whole (vertical " << vertical << ")";
        txt_ViewFree(g_view);
        g_view = nullptr;
        txt_Free(t);
    }
}

// When the text moves under a caret that stays at its position (the
// characters before it grow, a bullet label goes), the caret is drawn
// where its character now stands, as a caret set there afresh is.
TEST(TextScreen, TheCaretFollowsTheTextThatMovesUnderIt) {
    Window w(260, 120);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"abcdef", 1, 2);
    g_view = txt_ViewNew(t, 20, 20, 220, 80);
    g_view->window_item = w.area;
    txt_ViewLayout(g_view, 0);
    w.Fresh();
    txt_ViewSetCaret(g_view, 3, 0);
    ASSERT_TRUE(g_view->flags & TV_CARET_DRAWN);
    // The first two letters grow: the caret's character moves right.
    txt_SetSize(t, 30, 0, 2, 0);
    glx_EventProcessPending();
    const std::vector<uint32_t> followed = w.Pixels();
    // The caret taken away and set again at the same position.
    txt_ViewDeactivate(g_view);
    txt_ViewSetCaret(g_view, 3, 0);
    EXPECT_EQ(Differ(followed, w.Pixels()), 0) << "the caret stayed where its character was";
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

TEST(TextScreen, AFrameTallerThanSixteenBitsStillDraws) {
    // The frame reaches far below the item; its top line is in view.
    Window w(260, 100);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"Tall frame", 1, 2);
    g_view = txt_ViewNew(t, 0, 100 - 40000, 240, 40000);
    txt_ViewLayout(g_view, 0);
    std::vector<uint32_t> px = w.Fresh();
    EXPECT_GT(Dark(px), 50);
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

TEST(TextScreen, TheViewsClipRectangleLimitsItsDrawing) {
    Window w(260, 100);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"MMMMMMMMMMMMMMMM", 1, 2);
    g_view = txt_ViewNew(t, 0, 0, 240, 100);
    txt_ViewLayout(g_view, 0);
    long all = Dark(w.Fresh());
    ASSERT_GT(all, 100);
    g_view->flags |= TV_CLIP;
    g_view->clip[0] = 0;
    g_view->clip[1] = 0;
    g_view->clip[2] = 60;
    g_view->clip[3] = 100;
    long clipped = Dark(w.Fresh());
    EXPECT_GT(clipped, 0);
    EXPECT_LT(clipped, all / 2);
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

namespace {
void Press(TextView* v, int key) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = key;
    txt_ViewInput(v, &e);
}

// Paints the item white, as if something else had drawn over it.
void Blank(Window* w) {
    GlxPort* saved = glx_PortCurrent();
    glx_ObjectMethod<GLX_M_OPEN_PORT>(&w->area->object)(w->area);
    GlxRect r;
    glx_ItemGetWindowRect(w->area, &r);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_DrawFlush();
    glx_PortSetCurrent(saved);
}

int g_turned = 0;
int turn_chart(TextView*) {
    g_turned++;
    return 1;
}
int g_repaints = 0;
void repaint_object(TextView*) { g_repaints++; }
}  // namespace

TEST(TextScreen, TheAsianAndVerticalCommandsDrawTheViewAgain) {
    Window w(260, 200);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"abc, def. \u4E00\u4E8C", 1, 2);
    g_view = txt_ViewNew(t, 0, 0, 240, 190);
    g_view->window_item = w.area;
    txt_ViewLayout(g_view, 0);
    txt_ViewSetCaret(g_view, 0, 0);
    txt_ViewDeactivate(g_view);   // no caret in the pictures
    for (int key : {int('k'), int('V'), int('V')}) {
        Blank(&w);
        Press(g_view, GLX_KEY_ESCAPE);
        Press(g_view, key);
        std::vector<uint32_t> shown = w.Pixels();
        EXPECT_GT(Dark(shown), 50) << char(key);
        EXPECT_EQ(Differ(shown, w.Fresh()), 0) << char(key);
    }
    EXPECT_EQ(txt_ParaAttrsAt(t, 0, nullptr)->asian_breaking, 3);
    EXPECT_EQ(g_view->horizontal, 1);
    // The current bullet's chart turns its bullets itself.
    txt_SetVerticalToggle(turn_chart);
    Press(g_view, GLX_KEY_ESCAPE);
    Press(g_view, 'V');
    EXPECT_EQ(g_turned, 1);
    EXPECT_EQ(g_view->horizontal, 1);
    EXPECT_EQ(t->vertical, 0);
    txt_SetVerticalToggle(nullptr);
    txt_ViewFree(g_view);
    g_view = nullptr;
    txt_Free(t);
}

TEST(TextScreen, TextObjectViewsHaveTheirObjectRepainted) {
    txt_SetObjectRepaint(repaint_object);
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"object text", 1, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 240, 100);
    v->flags |= TV_OBJECT;
    txt_ViewLayout(v, 0);
    txt_Insert(t, 0, u"x", 1, 1, 0);
    EXPECT_EQ(g_repaints, 1);
    EXPECT_EQ(v->layout->last, t->length - 1);   // laid out, not drawn by itself
    txt_SetSelection(t, 0, 3);
    EXPECT_EQ(g_repaints, 2);
    EXPECT_EQ(v->sel_anchor, -1);                 // the object draws the selection
    txt_ClearSelection(t);
    EXPECT_EQ(g_repaints, 3);
    // Other views draw themselves.
    v->flags &= ~uint32_t(TV_OBJECT);
    txt_Insert(t, 0, u"y", 1, 1, 0);
    EXPECT_EQ(g_repaints, 3);
    txt_SetObjectRepaint(nullptr);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextPostScript, TheGreySwitchPrintsTextBlackAndShadowsGrey) {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"Shade", 1, 2);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 0, 5, 2);
    ShadowRecord sh{2, 2, red};
    txt_SetShadow(t, &sh, 0, 5, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 240, 100);
    for (int32_t gray : {0, 1}) {
        std::string out;
        PsSink sink{[](void* d, const char* b, size_t n) { static_cast<std::string*>(d)->append(b, n); }, &out, &gray, nullptr, nullptr};
        txt_ViewPostScript(&sink, v);
        if (gray) {
            EXPECT_EQ(out.find("setrgbcolor"), std::string::npos) << out;
            EXPECT_NE(out.find("0.5 setgray"), std::string::npos) << out;
            EXPECT_NE(out.find("0 setgray"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find("1 0 0 setrgbcolor"), std::string::npos) << out;
        }
    }
    txt_ViewFree(v);
    txt_Free(t);
}
