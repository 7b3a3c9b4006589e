// What the outliner shows while a user types: after each key the area's
// pixels equal a fresh draw of the same outline.  Scenes as the program
// makes them (empty titles showing their placeholder texts), typed into
// through the kit's simulated input, undone and redone; the sorter fills
// its area wherever the window places it.
#include "outline_fixture.h"

#include "kit/glx_image.h"
#include "kit/glx_window.h"
#include "text/txt_layout.h"

namespace {

using namespace viewstest;

class OutlinerScreen : public ViewsTest {
protected:
    GlxDialog* w_ = nullptr;
    GlxDialogItem* a_ = nullptr;

    // Pixels of the area that differ between what is on the window now and
    // a fresh draw of the whole window.
    int Stale() {
        glx_EventProcessPending();
        GlxImage* now = glx_WindowSnapshot(&w_->window);
        glx_ItemInvalidate(a_);
        glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&w_->window);
        GlxRect r;
        glx_ItemGetWindowRect(a_, &r);
        int diff = 0;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                if (glx_ImagePixelRGB(now, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        glx_ImageDestroy(now);
        glx_ImageDestroy(fresh);
        return diff;
    }
    void Open() {
        w_ = Show(p_, VIEW_KIND_OUTLINER);
        a_ = Area(w_, "O_DR");
        ASSERT_NE(a_, nullptr);
    }
    void ClickText(void* item) {
        OutlineLine* l = ol_FindLine(p_, item);
        ASSERT_TRUE(l && l->view);
        Click(a_, int(l->view->frame_x + l->view->frame_w / 2), int(l->view->frame_y + l->view->frame_h / 2));
    }
};

TEST_F(OutlinerScreen, TypingIntoEmptyTitlesLeavesNothingStaleOnScreen) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    if (!pres_IsOpen(p)) pres_OpenListAdd(p);
    p_ = p;
    Scene* two = pres_SceneNew(p, 0);
    pres_InsertScene(two, p, 2, 0);
    undo_clear(p->journal);
    Open();
    EXPECT_EQ(Stale(), 0) << "first draw";

    // The program leaves the window's picture as the current port (a
    // drawing device opened it); the lines still draw at their places.
    auto open = glx_ObjectMethod<GLX_M_OPEN_PORT>(&a_->object);
    ASSERT_TRUE(open);
    open(a_);
    Scene* one = pres_FirstScene(p);
    ClickText(one);
    ASSERT_NE(txt_ActiveView(), nullptr);
    EXPECT_EQ(txt_ActiveView()->text, one->title);
    EXPECT_EQ(Stale(), 0) << "after the click";
    std::string typed = "Quarter results";
    for (size_t i = 0; i < typed.size(); i++) {
        Key(a_, typed[i]);
        EXPECT_EQ(Stale(), 0) << "after " << typed.substr(0, i + 1);
    }
    EXPECT_EQ(Text(one->title), typed);
    Key(a_, GLX_KEY_RETURN);
    EXPECT_EQ(Stale(), 0) << "after Return";
    for (char ch : std::string("Revenue")) Key(a_, ch);
    EXPECT_EQ(Stale(), 0) << "after the second line";
    EXPECT_EQ(Text(one->title), typed);
    Undo(p);
    EXPECT_EQ(Stale(), 0) << "after undo";
    Redo(p);
    EXPECT_EQ(Stale(), 0) << "after redo";
}

// Lines stand flush left whatever their texts' justification on the page
// (titles are centred there): the caret of an empty title line, the first
// character typed into it, Backspace back to its placeholder and undo all
// leave the area as a fresh draw paints it, with the caret shown.
TEST_F(OutlinerScreen, TypingIntoAnEmptyCentredTitleLineLeavesNothingStale) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    if (!pres_IsOpen(p)) pres_OpenListAdd(p);
    p_ = p;
    Scene* one = pres_FirstScene(p);
    SetText(one->title, "Overview");
    Scene* two = pres_SceneNew(p, 0);
    pres_InsertScene(two, p, 2, 0);
    for (Scene* s : {one, two}) {
        txt_SetJustification(s->title, 2, 0, s->title->length, 2);
        txt_SetJustification(s->subtitle, 2, 0, s->subtitle->length, 2);
    }
    undo_clear(p->journal);
    Open();
    EXPECT_EQ(Stale(), 0) << "first draw";
    for (TextRecord* t : {two->title, two->subtitle}) {
        SCOPED_TRACE(t == two->title ? "title" : "subtitle");
        OutlineLine* l = nullptr;
        for (Ll2Node* n = ol_FindState(p)->lines->head; n; n = n->next)
            if (auto* x = static_cast<OutlineLine*>(n->data); x->view && x->view->text == t) l = x;
        ASSERT_TRUE(l);
        Click(a_, int(l->view->frame_x + l->view->frame_w - 4), int(l->view->frame_y + l->view->frame_h / 2));
        ASSERT_EQ(txt_ActiveView(), l->view);
        ASSERT_TRUE(l->view->flags & TV_CARET_DRAWN);
        EXPECT_EQ(Stale(), 0) << "the caret in the empty line";
        for (char ch : std::string("Qa")) {
            Key(a_, ch);
            EXPECT_EQ(Stale(), 0) << "after " << ch;
        }
        Key(a_, GLX_KEY_BACKSPACE);
        Key(a_, GLX_KEY_BACKSPACE);
        EXPECT_EQ(Text(t), "");
        EXPECT_EQ(Stale(), 0) << "back to the placeholder";
        Key(a_, 'Z');
        EXPECT_EQ(Stale(), 0) << "typed again";
        Undo(p);
        EXPECT_EQ(Stale(), 0) << "after undo";
    }
}

// Tab and Shift+Tab move the line being typed in to its new level: its
// caret goes with it.  What is on the window equals the area drawn afresh
// with the caret shown anew at the caret's place in the line.
TEST_F(OutlinerScreen, ACaretFollowsItsLineWhenTabShiftsIt) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    if (!pres_IsOpen(p)) pres_OpenListAdd(p);
    p_ = p;
    undo_clear(p->journal);
    Open();
    Scene* one = pres_FirstScene(p);
    ClickText(one);
    for (char ch : std::string("Plan")) Key(a_, ch);
    for (int i = 0; i < 3; i++) Key(a_, GLX_KEY_RETURN);   // subtitle, footer, a first bullet
    for (char ch : std::string("Zeta")) Key(a_, ch);
    TextView* v = txt_ActiveView();
    ASSERT_NE(v, nullptr);
    Bullet* b = pres_CurrentBullet(p);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Text(b->text), "Zeta");
    // Pixels of the area that differ from a fresh draw whose caret is
    // placed anew from the line's layout.
    auto caret_stale = [&] {
        glx_EventProcessPending();
        GlxImage* now = glx_WindowSnapshot(&w_->window);
        TextView* active = txt_ActiveView();
        txt_CaretShow(active, 1);
        glx_ItemInvalidate(a_);
        glx_EventProcessPending();
        txt_CaretShow(active, 0);
        glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&w_->window);
        GlxRect r;
        glx_ItemGetWindowRect(a_, &r);
        int diff = 0;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                if (glx_ImagePixelRGB(now, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        glx_ImageDestroy(now);
        glx_ImageDestroy(fresh);
        return diff;
    };
    EXPECT_EQ(caret_stale(), 0) << "typed";
    const int level = b->level;
    Key(a_, GLX_KEY_TAB);
    ASSERT_EQ(txt_ActiveView(), v);
    EXPECT_EQ(b->level, level + 1);
    EXPECT_EQ(caret_stale(), 0) << "after Tab";
    Key(a_, GLX_KEY_TAB, GLX_MOD_SHIFT);
    EXPECT_EQ(b->level, level);
    EXPECT_EQ(caret_stale(), 0) << "after Shift+Tab";
    Key(a_, GLX_KEY_RETURN);
    Key(a_, 'Q');
    Key(a_, GLX_KEY_TAB);
    EXPECT_EQ(caret_stale(), 0) << "a new bullet shifted";
    Key(a_, 'r');
    EXPECT_EQ(Text(pres_CurrentBullet(p)->text), "Qr");
    EXPECT_EQ(caret_stale(), 0) << "typed after the shift";
}

// The sorter's background fills its whole area: no strip of another view
// above the thumbnails, wherever the window places the area.
TEST_F(OutlinerScreen, TheSorterPaintsItsWholeArea) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    if (!pres_IsOpen(p)) pres_OpenListAdd(p);
    p_ = p;
    w_ = Show(p, VIEW_KIND_SORTER);
    a_ = Area(w_, "S_DR");
    ASSERT_NE(a_, nullptr);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    GlxRect r;
    glx_ItemGetWindowRect(a_, &r);
    uint32_t bg = glx_ImagePixelRGB(shot, r.x + 2, r.y + 2);
    for (int x = r.x + 1; x < r.x + r.w - 1; x += 7) {
        EXPECT_EQ(glx_ImagePixelRGB(shot, x, r.y + r.h - 2), bg) << "top row, x " << x;
        EXPECT_EQ(glx_ImagePixelRGB(shot, x, r.y + 1), bg) << "bottom row, x " << x;
    }
    glx_ImageDestroy(shot);
    EXPECT_EQ(Stale(), 0);
}

}  // namespace

namespace {
using namespace viewstest;

// Up and Down carry the caret from line to line through an outline longer
// than the area: the outliner scrolls so that the caret's line stays in
// sight, going down to the last scene and back up to the first.
TEST_F(OutlinerScreen, UpAndDownScrollToKeepTheCaretsLineInSight) {
    Make(40);
    Open();
    GlxRect ar;
    glx_ItemGetWindowRect(a_, &ar);
    auto in_sight = [&](TextView* v) {
        const float mid = v->frame_y + v->frame_h / 2;
        return mid >= 0 && mid <= float(ar.h);
    };
    ClickText(pres_FirstScene(p_));
    ASSERT_NE(txt_ActiveView(), nullptr);
    Scene* last = pres_FirstScene(p_);
    while (pres_NextScene(p_, last)) last = pres_NextScene(p_, last);
    ASSERT_FALSE(in_sight(ol_FindLine(p_, last)->view)) << "the outline is longer than the area";
    int moves = 0;
    while (txt_ActiveView() != ol_FindLine(p_, last)->view && moves < 200) {
        Key(a_, GLX_KEY_DOWN);
        moves++;
        ASSERT_TRUE(in_sight(txt_ActiveView())) << "after Down " << moves;
    }
    ASSERT_EQ(pres_CurrentScene(p_), last);
    while (txt_ActiveView() != ol_FindLine(p_, pres_FirstScene(p_))->view && moves < 400) {
        Key(a_, GLX_KEY_UP);
        moves++;
        ASSERT_TRUE(in_sight(txt_ActiveView())) << "after Up " << moves;
    }
    EXPECT_EQ(pres_CurrentScene(p_), pres_FirstScene(p_));
    // Typing lands in the line in sight.
    Key(a_, 'Z');
    EXPECT_NE(Text(pres_FirstScene(p_)->title).find('Z'), std::string::npos);
}

}  // namespace

namespace {
using namespace viewstest;

// The line after a scene's title starts 8 pixels below the title's text,
// whatever the scene's icon beside it; a title of two lines pushes it
// down by its second line.
TEST_F(OutlinerScreen, TheLineAfterASceneStartsBelowTheTitlesText) {
    Make(2);
    SetText(pres_NextScene(p_, pres_FirstScene(p_))->title, "Second\nline");
    Open();
    int checked = 0;
    OutlinerState* st = ol_FindState(p_);
    ASSERT_NE(st, nullptr);
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        auto* l = static_cast<OutlineLine*>(n->data);
        if (l->kind != OL_SCENE || !l->shown) continue;
        ASSERT_NE(l->view, nullptr);
        OutlineLine* next = nullptr;
        for (Ll2Node* m = n->next; m && !next; m = m->next)
            if (static_cast<OutlineLine*>(m->data)->shown) next = static_cast<OutlineLine*>(m->data);
        ASSERT_TRUE(next && next->view);
        EXPECT_NEAR(next->view->frame_y + next->view->frame_h, l->view->frame_y - 8, 1) << "line " << checked;
        checked++;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(Stale(), 0);
}

}  // namespace
