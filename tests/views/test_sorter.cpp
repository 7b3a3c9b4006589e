// The sorter: its layout table, selection by clicks, scenes reordered by
// dragging their thumbnails (and the move undone and redone), cut, copy
// and paste at the insertion target the user set, and the selection after
// a delete.
#include "outline_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "core/exit.h"

#include "drawing/dr_color.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "document/ft_open.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "drawing/dr_path.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "text/txt_layout.h"
#include "shell/app_print.h"
#include "show/prn_pagesetup.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace viewstest;

struct LayoutCase {
    int area_w, thumb_w, columns, gap_full, gap_last_of_one;
};

TEST(SorterLayout, ColumnsAndGapsFollowTheTable) {
    int w = 0, h = 0;
    srt_ThumbnailSize(792, 612, &w, &h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 115);   // truncated from 115.9
    srt_ThumbnailSize(612, 792, &w, &h);
    EXPECT_EQ(w, 115);
    EXPECT_EQ(h, 150);
    const LayoutCase cases[] = {
        {800, 150, 3, 37, 275},
        {1000, 150, 4, 30, 375},
        {450, 150, 2, 0, 100},
        // Narrower than one thumbnail (and its margins): one column, never none.
        {199, 150, 1, 0, 0},
        {100, 150, 1, 0, 0},
        {0, 150, 1, 0, 0},
        {-40, 150, 1, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.area_w);
        EXPECT_EQ(srt_Columns(c.area_w, c.thumb_w), c.columns);
        EXPECT_EQ(srt_RowGap(c.area_w, c.thumb_w, c.columns), c.gap_full);
        EXPECT_EQ(srt_RowGap(c.area_w, c.thumb_w, 1), c.gap_last_of_one);
    }
    // Every scene of a narrow area stands in the first column, one row each.
    SorterLayout L{150, 115, srt_Columns(100, 150), 195};
    for (int n = 1; n <= 5; n++) {
        GlxRect r = srt_ThumbRect(L, 100, 600, 0, n, 5);
        EXPECT_EQ(r.x, 50);
        EXPECT_EQ(r.y, 600 - 10 - (n - 1) * 195 - 115);
    }
    // An 800-wide area: x of the columns with the extra gap of a full row;
    // a last row of one thumbnail stands in the first column, a single
    // row of one is spread across the area.
    SorterLayout W{150, 115, 3, 195};
    EXPECT_EQ(srt_ThumbRect(W, 800, 600, 0, 1, 4).x, 50 + 37);
    EXPECT_EQ(srt_ThumbRect(W, 800, 600, 0, 2, 4).x, 50 + 37 + 200 + 37);
    EXPECT_EQ(srt_ThumbRect(W, 800, 600, 0, 4, 4).x, 50 + 37);
    EXPECT_EQ(srt_ThumbRect(W, 800, 600, 0, 1, 1).x, 50 + 275);
}

class Sorter : public ViewsTest {
protected:
    GlxDialog* w_ = nullptr;
    GlxDialogItem* a_ = nullptr;
    void Open(int n) {
        Make(n);
        w_ = Show(p_, VIEW_KIND_SORTER);
        a_ = Area(w_, "S_DR");
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(srt_SorterArea(p_), nullptr);
    }
    GlxRect Thumb(int n) {
        SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, n));
        EXPECT_NE(e, nullptr);
        return e ? e->rect : GlxRect{};
    }
    static int Mid(const GlxRect& r, bool x) { return x ? r.x + r.w / 2 : r.y + r.h / 2; }
    void ClickScene(int n, int mods = 0) { Click(a_, Mid(Thumb(n), true), Mid(Thumb(n), false), mods); }
    std::vector<int> Selected() {
        std::vector<int> out;
        for (int i = 0; Scene* s = srt_SelectedScene(p_, i); i++) out.push_back(s->number);
        return out;
    }
};

TEST_F(Sorter, ClicksSelectAndShiftTogglesAndThumbnailsArePainted) {
    Open(6);
    for (Ll2Node* n = p_->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        ASSERT_NE(s->thumbnail, nullptr);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE) << "scene " << s->number << " painted at the first draw";
    }
    ClickScene(2);
    EXPECT_EQ(Selected(), std::vector<int>({2}));
    EXPECT_EQ(pres_CurrentScene(p_)->number, 2);
    ClickScene(4, GLX_MOD_SHIFT);
    EXPECT_EQ(Selected(), std::vector<int>({2, 4}));
    ClickScene(2, GLX_MOD_SHIFT);
    EXPECT_EQ(Selected(), std::vector<int>({4}));
    ClickScene(4);
    EXPECT_EQ(Selected(), std::vector<int>({4}));
}

// The last row's thumbnails stand under those of the rows above, at the
// window's first width and at a width of five columns (7 scenes: scene 6
// under scene 1, scene 7 under scene 2); a click on each selects it.
TEST_F(Sorter, TheLastRowStandsInTheColumnsOfTheRowsAbove) {
    Open(7);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            GlxRect r;
            glx_WindowGetRect(&w_->window, &r);
            r.w = int16_t(r.w + (50 + 5 * 200 + 20 - a_->rect.w));
            glx_WindowSetRect(&w_->window, &r);
            for (int i = 0; i < 3; i++) glx_EventProcessPending();
        }
        const int cols = srt_Columns(a_->rect.w, Thumb(1).w);
        SCOPED_TRACE(testing::Message() << cols << " columns");
        ASSERT_GE(cols, 2);
        ASSERT_LT(cols, 7);
        if (pass == 1) {
            EXPECT_EQ(cols, 5);
        }
        for (int n = cols + 1; n <= 7; n++) {
            EXPECT_EQ(Thumb(n).x, Thumb(n - cols).x) << "scene " << n;
            EXPECT_LT(Thumb(n).y, Thumb(n - cols).y) << "scene " << n << " a row lower";
        }
        for (int n : {6, 7}) {
            ClickScene(n);
            EXPECT_EQ(Selected(), std::vector<int>({n}));
        }
    }
}

// A double click on a thumbnail opens that scene in the editor of the
// same window, with the scene counter on it.
TEST_F(Sorter, ADoubleClickOpensTheSceneInTheEditor) {
    Open(4);
    ClickScene(3, 0);
    Click(a_, Mid(Thumb(3), true), Mid(Thumb(3), false), 0, 2);
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p_)->number, 3);
    ASSERT_EQ(app_DocDialog(app_ViewWindow(p_, VIEW_KIND_EDITOR)), w_) << "the sorter's window shows the editor";
    GlxDialogItem* counter = glx_DialogFindItemNamed(w_, "E_GOTO");
    ASSERT_NE(counter, nullptr);
    GlxChar* t = glx_TextItemGetText(counter);
    EXPECT_EQ(glx_StringToStd(t), "3 / 4");
    glx_StringFree(t);
}

// The sorter's pixels in a window that showed the editor first: its area
// is the sorter's background from its top edge down (nothing of the
// editor's page is left above the thumbnails), and each thumbnail's frame
// and labels stand where its entry is laid out inside the area.
TEST_F(Sorter, TheAreaShowsOnlyTheSorterWithItsThumbnailsAndLabelsInPlace) {
    Make(2);
    SetText(pres_SceneByNumber(p_, 1)->title, "WWWW");
    GlxDialog* w = Show(p_, VIEW_KIND_EDITOR);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p_, w, VIEW_KIND_SORTER);
    app_ViewShow(p_, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    a_ = Area(w, "S_DR");
    ASSERT_NE(a_, nullptr);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    auto px = [&](int x, int y) { return glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF; };
    // The left margin (thumbnails start 50 in) is background.
    const uint32_t bg = px(20, wr.h / 2);
    EXPECT_NE(bg, 0xFFFFFFu) << "the sorter's background is not white";
    // The top rows, above the first thumbnail's frame (the first row 10
    // below the top): background across the area, inside its border.
    int off = 0;
    for (int y = wr.h - 7; y <= wr.h - 3; y++)
        for (int x = 3; x < wr.w - 3; x++) off += px(x, y) != bg;
    EXPECT_EQ(off, 0) << "pixels of something else than the sorter above the thumbnails";
    // The thumbnail of scene 1: its page (white) inside, its frame around.
    SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, 1));
    ASSERT_NE(e, nullptr);
    const GlxRect t = e->rect;
    const int ty = t.y + 30;   // the thumbnail stands above its labels
    EXPECT_EQ(px(t.x + t.w / 2, ty + 20), 0xFFFFFFu);
    EXPECT_NE(px(t.x - 1, ty + 20), bg) << "the thumbnail's frame";
    // Each thumbnail's picture fills its frame: its page (white) along
    // every edge just inside the frame, and nothing of it outside (the
    // band between the frame and the labels, and left of the frame, is
    // background).
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        SorterEntry* en = srt_FindEntry(p_, pres_SceneByNumber(p_, n));
        ASSERT_NE(en, nullptr);
        const GlxRect r = en->rect;
        const int y0 = r.y + 30, h = r.h - 30;
        int inside = 0, page = 0, outside = 0;
        for (int x = r.x + 2; x < r.x + r.w - 2; x++)
            for (int y : {y0 + 2, y0 + h - 3}) inside++, page += px(x, y) == 0xFFFFFFu;
        for (int y = y0 + 2; y < y0 + h - 2; y++)
            for (int x : {r.x + 2, r.x + r.w - 3}) inside++, page += px(x, y) == 0xFFFFFFu;
        EXPECT_GT(page, inside * 9 / 10) << "the picture's page along the inside of its frame";
        for (int x = r.x - 3; x < r.x + r.w + 3; x++) outside += px(x, y0 - 5) != bg;
        for (int y = y0; y < y0 + h; y++) outside += px(r.x - 5, y) != bg;
        EXPECT_EQ(outside, 0) << "pixels of the picture outside its frame";
        // The picture shows the scene: its title's ink in the top third
        // (scene 2 was never shown in the editor).
        int ink = 0;
        for (int y = y0 + h * 2 / 3; y < y0 + h - 3; y++)
            for (int x = r.x + 3; x < r.x + r.w - 3; x++) ink += px(x, y) != 0xFFFFFFu;
        EXPECT_GT(ink, 3) << "the scene's title in its picture";
    }
    // Its labels: ink inside the title label's frame, none of the label
    // cut off at the frame's right end.
    ASSERT_NE(e->title_label, nullptr);
    TextView* v = e->title_label;
    int ink = 0;
    for (int y = int(v->frame_y); y < int(v->frame_y + v->frame_h); y++)
        for (int x = int(v->frame_x); x < int(v->frame_x + v->frame_w); x++) ink += px(x, y) != bg;
    EXPECT_GT(ink, 20) << "the title label is drawn in its frame";
    glx_ObjectDestroy(&shot->object);
}

// A title longer than its label's place stays on one line: the label shows
// it across the whole of its place (not its first word alone, which a
// broken line would leave) and nothing beyond it.
TEST_F(Sorter, ALongTitleFillsItsLabelOnOneLineClippedToItsPlace) {
    Make(2);
    SetText(pres_SceneByNumber(p_, 1)->title, "Quarterly sales review of the northern region");
    GlxDialog* w = Show(p_, VIEW_KIND_EDITOR);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p_, w, VIEW_KIND_SORTER);
    app_ViewShow(p_, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    a_ = Area(w, "S_DR");
    ASSERT_NE(a_, nullptr);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    auto px = [&](int x, int y) { return glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF; };
    const uint32_t bg = px(20, wr.h / 2);
    SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, 1));
    ASSERT_NE(e, nullptr);
    // The label's place: right of the number, 2/3 of the thumbnail wide,
    // in the 30 pixels under the thumbnail.
    const int x0 = e->rect.x + e->rect.w / 3, x1 = x0 + e->rect.w * 2 / 3;
    const int y0 = e->rect.y, y1 = e->rect.y + 30;
    auto ink = [&](int from, int to) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = from; x < to; x++) n += px(x, y) != bg;
        return n;
    };
    EXPECT_GT(ink(x1 - 8, x1), 3) << "the title reaches the end of its place";
    // Laid out on one line: its last word stands on the first one's line.
    ASSERT_NE(e->title_label, nullptr);
    const int32_t last = e->title_label->text->length - 2;
    float ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_NE(txt_ViewCharPoint(e->title_label, 0, &ax, &ay, 0), nullptr);
    ASSERT_NE(txt_ViewCharPoint(e->title_label, last, &bx, &by, 0), nullptr);
    EXPECT_EQ(ay, by) << "one line";
    EXPECT_GT(bx, float(x1)) << "the title runs on past its place (where it is clipped)";
    EXPECT_EQ(ink(x1 + 2, x1 + 12), 0) << "and stops there";
    glx_ObjectDestroy(&shot->object);
}

// A title a little wider than its place ("Quarterly revenue" beside a
// 150-pixel thumbnail) shows whole, in a smaller font, on one line within
// its place; the number keeps its font.
TEST_F(Sorter, AShortTitleShowsWholeWithinItsPlace) {
    Make(2);
    SetText(pres_SceneByNumber(p_, 1)->title, "Quarterly revenue");
    GlxDialog* w = Show(p_, VIEW_KIND_EDITOR);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p_, w, VIEW_KIND_SORTER);
    app_ViewShow(p_, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, 1));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->title_label, nullptr);
    const float x0 = float(e->rect.x + e->rect.w / 3), x1 = x0 + float(e->rect.w * 2 / 3);
    TextView* v = e->title_label;
    float ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_NE(txt_ViewCharPoint(v, 0, &ax, &ay, 0), nullptr);
    ASSERT_NE(txt_ViewCharPoint(v, v->text->length - 2, &bx, &by, 1), nullptr);
    EXPECT_EQ(ay, by) << "one line";
    EXPECT_GE(ax, x0 - 1);
    EXPECT_LE(bx, x1) << "the title ends within its place";
    ASSERT_NE(v->font_override, nullptr);
    EXPECT_GE(v->font_override->size, 7u);
    EXPECT_EQ(e->number_label->font_override, ol_BaseFont()) << "the number keeps the labels' font";
}

// The area's paint lays the sorter out afresh when the area's size
// changed; that paint may run inside a label's own draw (an undo of a
// title draws the title's label, and opening the label's port paints the
// window first), which goes on drawing the label after it.  The labels of
// the scenes that stay are the same afterwards.
TEST_F(Sorter, ALayoutAfreshKeepsTheLabelsOfTheScenesThatStay) {
    Open(2);
    SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, 1));
    ASSERT_NE(e, nullptr);
    TextView* title = e->title_label;
    TextView* number = e->number_label;
    ASSERT_NE(title, nullptr);
    GlxRect r;
    glx_WindowGetRect(&w_->window, &r);
    r.w = int16_t(r.w - 40);
    glx_WindowSetRect(&w_->window, &r);
    srt_ViewActivate(a_);   // as the area's paint does for its new size
    EXPECT_EQ(srt_FindEntry(p_, pres_SceneByNumber(p_, 1)), e);
    EXPECT_EQ(e->title_label, title);
    EXPECT_EQ(e->number_label, number);
    EXPECT_EQ(title->window_item, a_);
    txt_ViewDraw(title, nullptr);   // the label's draw goes on
    glx_EventProcessPending();
    EXPECT_EQ(srt_FindEntry(p_, pres_SceneByNumber(p_, 2))->scene, pres_SceneByNumber(p_, 2));
}

// A thumbnail shows the scene as the show draws it: over the scene
// master's background colour, the master's own objects, and not the
// master's placeholder texts (its footer here).
TEST_F(Sorter, ThumbnailsShowTheMastersBackgroundAndObjects) {
    Make(2);
    Scene* master = p_->style->sheet->scene_master;
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(p_, master), 0);
    ASSERT_EQ(qve_EnsureSceneBackground(p_, master), 0);
    ColorValue blue{}, red{};
    clr_SetRGB(&blue, 0, 0, 255);
    clr_SetRGB(&red, 255, 0, 0);
    AttrItem fill[2] = {};
    fill[0].id = AT_FILL_COLOR;
    fill[0].v.p = &blue;
    fill[1].id = AT_END;
    ASSERT_EQ(ob_SetAttrsV(master->scene_object, fill), 0);
    // A red rectangle on the master, page (100, 350) to (300, 550).
    DrawObject* o = ob_rf_New(100, 350, 200, 200, 0, nullptr, master->drawing->obm);
    ASSERT_NE(o, nullptr);
    fill[0].v.p = &red;
    ASSERT_EQ(ob_SetAttrsV(o, fill), 0);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(master->drawing, l, 0);
    ll2_destroy(l, nullptr, nullptr);
    SetText(master->footer, "WWWWWWWWWWWW");
    w_ = Show(p_, VIEW_KIND_SORTER);
    a_ = Area(w_, "S_DR");
    ASSERT_NE(a_, nullptr);
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        Scene* s = pres_SceneByNumber(p_, n);
        ASSERT_NE(s->thumbnail, nullptr);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE);
        GlxImage* t = s->thumbnail;
        const float k = float(t->width) / p_->page.width;
        // Rows count from the bottom; page y grows downwards.
        auto at = [&](float x, float y) {
            uint32_t c = glx_ImagePixelRGB(t, int(x * k), int(t->height - y * k)) & 0xFFFFFF;
            return std::vector<int>{int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF)};
        };
        auto near = [](std::vector<int> c, int r, int g, int b) {
            return std::abs(c[0] - r) < 40 && std::abs(c[1] - g) < 40 && std::abs(c[2] - b) < 40;
        };
        EXPECT_TRUE(near(at(200, 450), 255, 0, 0)) << "the master's rectangle";
        EXPECT_TRUE(near(at(650, 200), 0, 0, 255)) << "the master's background";
        EXPECT_TRUE(near(at(150, 450), 255, 0, 0));
        // The master's footer placeholder: background only along its
        // line (the scene's own empty footer shows no ink either).
        int ink = 0;
        for (float x = p_->page.width / 2 - 150; x < p_->page.width / 2 + 150; x += 2)
            for (float y = p_->page.height - 44; y < p_->page.height - 28; y += 2)
                ink += !near(at(x, y), 0, 0, 255);
        EXPECT_EQ(ink, 0) << "the master's footer text in the thumbnail";
    }
}

// The program's commands reach the sorter as a user gives them: the
// scroll bar moves the rows, Select All and Cut take whole scenes (with
// undo), Paste puts them back.
TEST_F(Sorter, TheScrollBarAndTheEditCommandsOfTheProgramReachTheSorter) {
    Open(30);
    SorterState* st = srt_FindState(p_);
    ASSERT_GT(st->scroll_max, 0);
    ASSERT_EQ(st->scroll_pos, st->scroll_max);
    GlxDialogItem* bar = Area(w_, "S_VS");
    ASSERT_NE(bar, nullptr);
    // The kit's bar: 0 with its thumb at the top.
    EXPECT_EQ(glx_ItemGetValue(bar), 0);
    const int16_t top = Thumb(1).y;
    glx_ItemSetValue(bar, st->scroll_max);
    command_dispatch(&bar->object, glx_InternTag("S_VS"), nullptr, nullptr);
    glx_EventProcessPending();
    EXPECT_EQ(st->scroll_pos, 0);
    EXPECT_EQ(Thumb(1).y, top + st->scroll_max) << "the rows moved up by the whole range";
    glx_ItemSetValue(bar, 0);
    command_dispatch(&bar->object, glx_InternTag("S_VS"), nullptr, nullptr);
    glx_EventProcessPending();
    EXPECT_EQ(Thumb(1).y, top) << "back at the top";
    // The user dragging the thumb: the kit tells the bar's notify.
    ASSERT_NE(bar->notify, nullptr);
    glx_ItemSetValue(bar, st->scroll_max / 2);
    GlxInputEvent moved{};
    moved.type = GLX_INPUT_DRAG;
    moved.item = bar;
    bar->notify(bar, &moved);
    EXPECT_EQ(st->scroll_pos, st->scroll_max - st->scroll_max / 2);
    glx_ItemSetValue(bar, 0);
    bar->notify(bar, &moved);
    EXPECT_EQ(st->scroll_pos, st->scroll_max);
    // Edit commands issued to the sorter's window.
    ClickScene(2);
    command_dispatch(&w_->window.object, glx_InternTag("CUT"), nullptr, nullptr);
    EXPECT_EQ(pres_SceneCount(p_), 29);
    EXPECT_EQ(Titles(p_).substr(0, 6), "1,3,4,");
    ClickScene(1);
    command_dispatch(&w_->window.object, glx_InternTag("PASTE"), nullptr, nullptr);
    EXPECT_EQ(Titles(p_).substr(0, 8), "1,2,3,4,") << "what was cut follows the current scene";
    EXPECT_EQ(pres_SceneCount(p_), 30);
    ASSERT_NE(pres_CurrentScene(p_), nullptr);
    EXPECT_EQ(pres_CurrentScene(p_)->number, 2) << "the pasted scene is the current one";
    command_dispatch(&w_->window.object, glx_InternTag("C_MB_EDT_SALL"), nullptr, nullptr);
    EXPECT_EQ(Selected().size(), 30u);
}

TEST_F(Sorter, DraggingSelectedScenesToAGapMovesThemAndUndoPutsThemBack) {
    Open(6);
    ClickScene(2);
    ClickScene(3, GLX_MOD_SHIFT);
    ASSERT_EQ(Selected(), std::vector<int>({2, 3}));
    // From the thumbnail of scene 2 to the gap right of scene 5.
    GlxRect five = Thumb(5);
    DragTo(a_, Mid(Thumb(2), true), Mid(Thumb(2), false), five.x + five.w + 20, Mid(five, false));
    EXPECT_EQ(Titles(p_), "1,4,5,2,3,6");
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5,6");
    Redo(p_);
    EXPECT_EQ(Titles(p_), "1,4,5,2,3,6");
}

// Where selected scenes land, by the gap they are dropped on: the order in
// which they were selected is the order they arrive in; a gap right after
// one of them anchors on the nearest earlier scene that is not moved; the
// gap left of scene 1 puts them at the front; a drop beside the last scene
// at the end.  Each move undoes and redoes whole.
TEST_F(Sorter, SelectedScenesLandAfterTheGapTheyAreDroppedOn) {
    struct Case {
        std::vector<int> select;
        int beside;   // the scene whose gap is the drop point
        bool right;   // the gap right of it (else left)
        const char* order;
    };
    const Case cases[] = {
        {{3, 2}, 5, true, "1,4,5,3,2,6"},
        {{2, 3}, 3, true, "1,2,3,4,5,6"},
        {{2, 4}, 4, true, "1,3,2,4,5,6"},
        {{2, 3}, 1, false, "2,3,1,4,5,6"},
        {{1, 6}, 6, true, "2,3,4,5,1,6"},
        {{1}, 6, true, "2,3,4,5,6,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Open(6);
        ClickScene(c.select[0]);
        for (size_t i = 1; i < c.select.size(); i++) ClickScene(c.select[i], GLX_MOD_SHIFT);
        ASSERT_EQ(Selected(), c.select);
        const GlxRect from = Thumb(c.select[0]);
        const GlxRect at = Thumb(c.beside);
        DragTo(a_, Mid(from, true), Mid(from, false), c.right ? at.x + at.w + 20 : at.x - 20, Mid(at, false));
        EXPECT_EQ(Titles(p_), c.order);
        if (std::string(c.order) == "1,2,3,4,5,6") continue;
        Undo(p_);
        EXPECT_EQ(Titles(p_), "1,2,3,4,5,6");
        Redo(p_);
        EXPECT_EQ(Titles(p_), c.order);
        Undo(p_);
        EXPECT_EQ(Titles(p_), "1,2,3,4,5,6");
    }
}

// A single scene on the clipboard goes after the insertion target the user
// set (at the end without one) and leaves the current scene alone; the
// sorter's own copy (a list of scenes) follows the current scene, each
// pasted scene becoming the current one.  Neither leaves the keep-settings
// flag of the scene list set.
TEST_F(Sorter, ACopyPastesAtTheInsertionTargetTheUserSet) {
    Open(5);
    ASSERT_EQ(clip_WriteClipboard(pres_SceneByNumber(p_, 1), CLIP_SCENE), 0);
    // A press in the gap between scenes 3 and 4 sets the target.
    ClickScene(5);
    GlxRect three = Thumb(3);
    Click(a_, three.x + three.w + 20, Mid(three, false));
    SorterState* st = srt_FindState(p_);
    ASSERT_TRUE(st->target_set);
    ASSERT_EQ(st->target, pres_SceneByNumber(p_, 3));
    EXPECT_FALSE(st->marker_shown) << "a press in a gap draws no marker";
    pres_SetInsertionFlag(1);
    EXPECT_EQ(srt_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,2,3,1,4,5");
    EXPECT_EQ(pres_InsertionFlag(), 0);
    EXPECT_EQ(pres_CurrentScene(p_)->number, 6) << "scene 5 stays the current one";
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5");
    // Without a target the scene is appended: after a click on a scene,
    // and after a press left of the first scene.
    ClickScene(2);
    EXPECT_EQ(srt_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5,1");
    Undo(p_);
    ASSERT_EQ(Titles(p_), "1,2,3,4,5");
    GlxRect one = Thumb(1);
    Click(a_, one.x - 20, Mid(one, false));
    ASSERT_TRUE(st->target_set);
    ASSERT_EQ(st->target, nullptr);
    EXPECT_EQ(srt_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5,1");
    Undo(p_);
    ASSERT_EQ(Titles(p_), "1,2,3,4,5");
    // The sorter's own copy of scenes 1 and 4 goes after the current scene
    // (3), whatever gap was pressed, in the order they were selected.
    ClickScene(4);
    ClickScene(1, GLX_MOD_SHIFT);
    srt_CopySelection(p_);
    ClickScene(3);
    GlxRect four = Thumb(4);
    Click(a_, four.x + four.w + 20, Mid(four, false));
    ASSERT_EQ(st->target, pres_SceneByNumber(p_, 4));
    pres_SetInsertionFlag(1);
    EXPECT_EQ(srt_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,2,3,4,1,4,5");
    EXPECT_EQ(pres_InsertionFlag(), 0);
    EXPECT_EQ(pres_CurrentScene(p_)->number, 5) << "the last pasted scene is the current one";
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5");
}

TEST_F(Sorter, AfterACutOrDeleteNoRemovedSceneStaysSelected) {
    Open(5);
    ClickScene(2);
    ClickScene(4, GLX_MOD_SHIFT);
    srt_DeleteSelection(p_, 1);
    EXPECT_EQ(Titles(p_), "1,3,5");
    EXPECT_EQ(srt_SelectedScene(p_, 0), nullptr);
    // What was cut pastes back; undoing the paste and the cut restores.
    ClickScene(1);
    EXPECT_EQ(srt_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,2,4,3,5");
    Undo(p_);
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5");
    // A selected scene removed by another road (undo of its insertion)
    // leaves the selection too.
    srt_SelectAll(p_);
    Scene* extra = pres_SceneNew(p_, 0);
    SetText(extra->title, "x");
    pres_InsertScene(extra, p_, 6, 1);
    undo_close_group(p_->journal, nullptr);
    clip_SelAddScene(extra, p_, srt_FindState(p_)->selection);
    Undo(p_);
    for (int i = 0; Scene* s = srt_SelectedScene(p_, i); i++) EXPECT_TRUE(pres_SceneIsHeld(s, p_));
}

TEST_F(Sorter, ADragInAGapSelectsNothingAndARangeDragSelectsARun) {
    Open(6);
    GlxRect one = Thumb(1);
    DragTo(a_, one.x - 30, Mid(one, false), one.x - 20, Mid(one, false) - 5);
    EXPECT_TRUE(Selected().empty());
    DragTo(a_, Mid(Thumb(2), true), Mid(Thumb(2), false), Mid(Thumb(4), true) + 10, Mid(Thumb(4), false));
    EXPECT_EQ(Selected(), std::vector<int>({2, 3, 4}));
    EXPECT_EQ(pres_CurrentScene(p_)->number, 4);
}

// The sorter's page of the help (Help > The four views) says how scenes
// are moved, and the sorter does what it says: a drag begun on a scene not
// selected selects the scenes it passes over and moves none; a scene
// clicked first, then pressed and dragged, goes where it is dropped.
TEST_F(Sorter, ItsHelpPageSaysHowAUserMovesAScene) {
    FILE* f = std::fopen(KV_BUILD_DIR_TEXT "/help/views.zeb", "rb");
    ASSERT_NE(f, nullptr) << "the help documents come with the build";
    Presentation* help = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    ASSERT_NE(help, nullptr);
    std::vector<std::string> points;
    for (Ll2Node* n = help->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        if (Text(s->title) != "The sorter") continue;
        for (Ll2Node* c = s->charts->head; c; c = c->next)
            for (Bullet* b : BulletList(static_cast<SceneChart*>(c->data))) points.push_back(Text(b->text));
    }
    pres_Destroy(help);
    auto says = [&](const std::string& start) {
        for (const std::string& p : points)
            if (p.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(says("Click a scene to select it")) << "the help has the user click the scene first";
    EXPECT_TRUE(says("Press on a selected scene and drag"));
    EXPECT_TRUE(says("A drag from a scene not selected selects a run of scenes"));
    EXPECT_FALSE(says("Press on a scene, hold, and drag it")) << "that road moves nothing";
    Open(5);
    GlxRect four = Thumb(4);
    DragTo(a_, Mid(Thumb(1), true), Mid(Thumb(1), false), four.x + four.w + 20, Mid(four, false));
    EXPECT_EQ(Titles(p_), "1,2,3,4,5") << "a drag from a scene not selected moves nothing";
    EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3, 4}));
    // (Away from where the drag began: a click there so soon after would
    // be its double click.)
    GlxRect one = Thumb(1);
    Click(a_, one.x + one.w / 4, one.y + one.h / 4);
    ASSERT_EQ(Selected(), std::vector<int>({1}));
    DragTo(a_, Mid(Thumb(1), true), Mid(Thumb(1), false), four.x + four.w + 20, Mid(four, false));
    EXPECT_EQ(Titles(p_), "2,3,4,1,5") << "the scene clicked first goes where it is dropped";
}

// A presentation with a picture on each scene, saved and opened again:
// the sorter shows the thumbnails the file stores, current when it was
// written, without drawing any scene again (so without decoding a
// picture), and they are the pixels a fresh drawing of each scene makes.
// A scene edited after the opening is drawn again.
// Scenes drawn into their thumbnails, one at a time or in runs, counted
// while the counting hooks are in.
int g_renders = 0;
PresImageHooks g_hooks_before{};
void counting_render(Presentation* p, Scene* s) {
    g_renders++;
    g_hooks_before.thumbnail_render(p, s);
}
void counting_renders(Presentation* p, Scene* const* scenes, int count) {
    g_renders += count;
    g_hooks_before.thumbnails_render(p, scenes, count);
}
void CountRenders(bool on) {
    if (on) {
        g_hooks_before = *pres_ImageHooks();
        PresImageHooks h = g_hooks_before;
        h.thumbnail_render = counting_render;
        if (h.thumbnails_render) h.thumbnails_render = counting_renders;
        pres_SetImageHooks(&h);
        g_renders = 0;
    } else {
        pres_SetImageHooks(&g_hooks_before);
    }
}

// Each scene's thumbnail has a view of the sorter's on its drawings: a
// change of a drawing that no window shows (an undo replayed while the
// sorter is up repaints only the drawing's views) marks that thumbnail
// stale, and the sorter's next paint draws that scene again, and no other.
TEST_F(Sorter, ARepaintOfASceneDrawingNoWindowShowsRedrawsItsThumbnail) {
    Open(3);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    Scene* s = pres_SceneByNumber(p_, 2);
    ASSERT_NE(s->drawing, nullptr);
    ASSERT_NE(s->sorter_view, nullptr);
    EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE);
    EXPECT_EQ(ve_ViewCount(s->drawing), 1) << "only the sorter's view shows the drawing";
    CountRenders(true);
    DrawObject* o = ob_rf_New(100, 100, 300, 300, 0, nullptr, s->drawing->obm);
    ASSERT_NE(o, nullptr);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 0);
    ll2_destroy(l, nullptr, nullptr);
    vr_repaint_views(s->drawing);
    EXPECT_TRUE(s->layer_flags & SCENE_THUMB_STALE);
    glx_EventProcessPending();
    EXPECT_EQ(g_renders, 1) << "the changed scene is drawn again, and only it";
    CountRenders(false);
    EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE);
    // The scene's view goes with the scene.
    RemoveSlide(s, p_, 0);
    EXPECT_EQ(s->sorter_view, nullptr);
    pres_SceneDestroy(s);
}

TEST_F(Sorter, AnOpenedFileShowsItsStoredThumbnailsWithoutDrawingScenesAgain) {
    Make(4);
    for (int n = 1; n <= 4; n++) {
        Scene* s = pres_SceneByNumber(p_, n);
        ASSERT_EQ(qve_EnsureSceneDrawing(p_, s), 0);
        pmap* pic = pmap_create(64, 48, 24, nullptr);
        ASSERT_NE(pic, nullptr);
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                uint8_t* px = pmap_RowPtr(pic, y) + 3 * x;
                px[0] = uint8_t(x * 4 + n * 40);
                px[1] = uint8_t(y * 5);
                px[2] = uint8_t((x ^ y) * 3 + n);
            }
        float origin[2] = {100, 100};
        float box[4] = {100, 100, 500, 400};
        DrawObject* o = ob_image_New(pic, origin, path_NewRect(box), 0, nullptr, s->drawing->obm);
        ASSERT_NE(o, nullptr);
        Ll2List* l = ll2_create();
        ll2_append(l, o);
        vr_AddObjects(s->drawing, l, 0);
        ll2_destroy(l, nullptr, nullptr);
        pres_SceneThumbnailMarkStale(s);
    }
    const std::string path = home_ + "/pictures.kv";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::fclose(f);
    app_DestroyPresentation(p_);
    p_ = nullptr;

    CountRenders(true);
    // Opened as the user opens it.
    GlxChar* name = glx_StringFromNative(path.c_str());
    ASSERT_EQ(ft_OpenDocument(name, 0, 0), 1);
    glx_StringFree(name);
    glx_EventProcessPending();
    p_ = pres_Current();
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(p_->scenes->count, 4u);
    // The opening decodes no thumbnail: each stays as the file holds it
    // until the sorter shows it.
    for (int n = 1; n <= 4; n++)
        EXPECT_NE(pres_SceneByNumber(p_, n)->thumbnail_stored, nullptr) << "scene " << n << " decoded at the opening";
    w_ = Show(p_, VIEW_KIND_SORTER);
    a_ = Area(w_, "S_DR");
    ASSERT_NE(a_, nullptr);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    EXPECT_EQ(g_renders, 0) << "scenes drawn again for thumbnails the file holds";
    for (int n = 1; n <= 4; n++)
        EXPECT_EQ(pres_SceneByNumber(p_, n)->thumbnail_stored, nullptr) << "scene " << n << " shown undecoded";
    CountRenders(false);
    // Every picture is still the bytes the file holds, not decoded.
    for (int n = 1; n <= 4; n++) {
        Scene* s = pres_SceneByNumber(p_, n);
        int pictures = 0;
        for (Ll2Node* m = s->drawing ? s->drawing->objects->head : nullptr; m; m = m->next) {
            auto* o = static_cast<DrawObject*>(m->data);
            if (o->kind != OB_KIND_IMAGE) continue;
            pictures++;
            EXPECT_EQ(pmap_Held(static_cast<ImageKindData*>(o->kind_data)->picture), 1) << "scene " << n;
        }
        EXPECT_EQ(pictures, 1) << "scene " << n;
    }
    for (int n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        Scene* s = pres_SceneByNumber(p_, n);
        ASSERT_NE(s->thumbnail, nullptr);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE);
        GlxImage* stored = s->thumbnail;
        s->thumbnail = glx_ImageCreateColors(stored->width, stored->height, 256);
        pres_SceneThumbnailRender(p_, s);
        int differ = 0;
        for (int y = 0; y < stored->height; y++)
            for (int x = 0; x < stored->width; x++)
                differ += glx_ImagePixelRGB(stored, x, y) != glx_ImagePixelRGB(s->thumbnail, x, y);
        EXPECT_EQ(differ, 0) << "pixels of the stored thumbnail not as a fresh drawing makes them";
        glx_ImageDestroy(s->thumbnail);
        s->thumbnail = stored;
    }
    // A scene edited after the opening (its objects deleted): its
    // thumbnail, and only its, is drawn again, and shows the edit.
    Scene* edited = pres_SceneByNumber(p_, 3);
    auto pixels = [](const GlxImage* t) {
        std::vector<uint32_t> v;
        for (int y = 0; y < t->height; y++)
            for (int x = 0; x < t->width; x++) v.push_back(glx_ImagePixelRGB(t, x, y));
        return v;
    };
    const std::vector<uint32_t> before = pixels(edited->thumbnail);
    CountRenders(true);
    ASSERT_EQ(vr_DestroyObjects(edited->drawing), 0);
    app_SceneRefresh(p_, edited);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    CountRenders(false);
    EXPECT_EQ(g_renders, 1);
    EXPECT_FALSE(edited->layer_flags & SCENE_THUMB_STALE);
    EXPECT_TRUE(pixels(edited->thumbnail) != before) << "the thumbnail of the edited scene is the one from the file";
}

// Thumbnails read from a file follow a change of the scene master: after
// an object is put on the master (as an import into the master view puts
// it and tells the scene changed), every scene's thumbnail is drawn again
// and shows it; saved, the file holds the new pictures.
TEST_F(Sorter, ThumbnailsReadFromAFileFollowTheMaster) {
    Make(2);
    for (int n = 1; n <= 2; n++) ASSERT_EQ(qve_EnsureSceneDrawing(p_, pres_SceneByNumber(p_, n)), 0);
    const std::string path = home_ + "/master.kv";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::fclose(f);
    app_DestroyPresentation(p_);
    p_ = nullptr;
    GlxChar* name = glx_StringFromNative(path.c_str());
    ASSERT_EQ(ft_OpenDocument(name, 0, 0), 1);
    glx_StringFree(name);
    glx_EventProcessPending();
    p_ = pres_Current();
    ASSERT_NE(p_, nullptr);
    w_ = Show(p_, VIEW_KIND_SORTER);
    a_ = Area(w_, "S_DR");
    ASSERT_NE(a_, nullptr);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    auto red_at_centre = [&](Scene* s) {
        GlxImage* t = s->thumbnail;
        if (!t) return false;
        const float k = float(t->width) / p_->page.width;
        // Rows count from the bottom; page y grows downwards.
        return glx_ImagePixelRGB(t, int(400 * k), t->height - 1 - int(300 * k)) == 0xFF0000u;
    };
    for (int n = 1; n <= 2; n++) EXPECT_FALSE(red_at_centre(pres_SceneByNumber(p_, n)));
    Scene* master = p_->style->sheet->scene_master;
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(p_, master), 0);
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    AttrItem fill[2] = {};
    fill[0].id = AT_FILL_COLOR;
    fill[0].v.p = &red;
    fill[1].id = AT_END;
    DrawObject* o = ob_rf_New(300, 200, 200, 200, 0, nullptr, master->drawing->obm);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(ob_SetAttrsV(o, fill), 0);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(master->drawing, l, 0);
    ll2_destroy(l, nullptr, nullptr);
    app_SceneRefresh(p_, master);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        Scene* s = pres_SceneByNumber(p_, n);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE);
        EXPECT_TRUE(red_at_centre(s)) << "the thumbnail does not show the master's new object";
    }
}

// A file opened while the sorter is the view kind of new windows: the
// window's first paint shows every thumbnail with its frame and labels,
// also when the scenes (never shown in an editor) are drawn for their
// thumbnails during that paint.  Nothing else invalidates the area.
TEST_F(Sorter, AFileOpenedIntoTheSorterShowsItsScenesAtTheFirstPaint) {
    Make(3);
    SetText(pres_SceneByNumber(p_, 2)->title, "WWWW");
    const std::string path = home_ + "/three.zeb";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::fclose(f);
    app_DestroyPresentation(p_);
    p_ = nullptr;

    // The open road shows what it read through the shell, as the program
    // has it.
    const PresShellHooks* before = pres_ShellHooks();
    PresShellHooks hooks = before ? *before : PresShellHooks{};
    hooks.show_presentation = app_ShowPresentation;
    pres_SetShellHooks(&hooks);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    GlxChar* name = glx_StringFromNative(path.c_str());
    const int opened = ft_OpenDocument(name, 0, 0);
    glx_StringFree(name);
    glx_EventProcessPending();
    pres_SetShellHooks(before);
    ASSERT_EQ(opened, 1);
    p_ = pres_Current();
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(p_->scenes->count, 3u);
    DocWindow* d = app_ViewWindow(p_, VIEW_KIND_SORTER);
    ASSERT_NE(d, nullptr);
    GlxDialog* w = app_DocDialog(d);
    a_ = Area(w, "S_DR");
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(srt_SorterArea(p_), nullptr) << "the first paint activated the sorter";
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    auto px = [&](int x, int y) { return glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF; };
    const uint32_t bg = px(20, wr.h / 2);
    for (int n = 1; n <= 3; n++) {
        SCOPED_TRACE(n);
        Scene* s = pres_SceneByNumber(p_, n);
        SorterEntry* e = srt_FindEntry(p_, s);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE) << "drawn for the first paint";
        const GlxRect r = e->rect;
        const int ty = srt_ShowLabels() ? r.y + 30 : r.y, th = srt_ShowLabels() ? r.h - 30 : r.h;
        EXPECT_EQ(px(r.x + r.w / 2, ty + th / 3), 0xFFFFFFu) << "the thumbnail's page";
        EXPECT_NE(px(r.x - 1, ty + th / 2), bg) << "the thumbnail's frame";
        if (srt_ShowLabels()) {
            int ink = 0;
            for (int y = r.y; y < r.y + 30; y++)
                for (int x = r.x; x < r.x + r.w / 3; x++) ink += px(x, y) != bg;
            EXPECT_GT(ink, 3) << "the scene's number under its thumbnail";
        }
    }
    glx_ImageDestroy(shot);
}

}  // namespace

// Page Setup turning the landscape page to portrait, chosen from the
// sorter window's File menu: every thumbnail is made again at the portrait
// size, the frames are laid out for it, and each drawn thumbnail fills its
// frame exactly (none of the old landscape pictures left, shifted or
// overflowing).
TEST_F(Sorter, PageSetupToPortraitRemakesTheThumbnails) {
    app_PrintInit();
    Open(3);
    glx_EventProcessPending();
    for (Ll2Node* n = p_->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        ASSERT_NE(s->thumbnail, nullptr);
        EXPECT_EQ(s->thumbnail->width, 150);
        EXPECT_EQ(s->thumbnail->height, 115);
    }
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(glx_MenuChoose(bar, glx_InternTag("C_MB_FIL_PGST")));
    glx_EventProcessPending();
    GlxConfirm* ps = prn_PageSetupDialog();
    ASSERT_NE(ps, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&ps->dialog.window));
    GlxDialogItem* portrait = glx_DialogFindItemNamed(&ps->dialog, "PS_PORTRAIT");
    ASSERT_NE(portrait, nullptr);
    glx_ItemClick(portrait);
    ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
    glx_EventProcessPending();
    const PageLayout* page = p_->style->sheet->page;
    EXPECT_LT(page->width, page->height);
    // The sorter draws again.
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(shot, nullptr);
    glx_ImageDestroy(shot);
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        Scene* s = pres_SceneByNumber(p_, k);
        ASSERT_NE(s->thumbnail, nullptr);
        EXPECT_EQ(s->thumbnail->width, 115);
        EXPECT_EQ(s->thumbnail->height, 150);
        EXPECT_FALSE(s->layer_flags & SCENE_THUMB_STALE) << "drawn again at the new size";
        GlxRect r = Thumb(k);
        EXPECT_EQ(r.w, 115);
        EXPECT_EQ(r.h, 150 + (srt_ShowLabels() ? 30 : 0)) << "the frame and its labels";
    }
    // The scene inside the thumbnail is drawn at the thumbnail's size: a
    // red rectangle over the lower right quarter of the portrait page is
    // compared, pixel by pixel, with where the page's scale puts it.
    Scene* first = pres_SceneByNumber(p_, 1);
    ASSERT_NE(first->drawing, nullptr);
    const float W = page->width, H = page->height;
    const float x0 = W / 2, y0 = H / 2, x1 = W - page->right, y1 = H - page->bottom;
    DrawObject* o = ob_rf_New(x0, y0, x1 - x0, int(y1 - y0), 0, nullptr, first->drawing->obm);
    ASSERT_NE(o, nullptr);
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    AttrItem fill[3] = {};
    fill[0].id = AT_FILL_COLOR;
    fill[0].v.p = &red;
    fill[1].id = AT_FILL_KIND;
    fill[1].v.i = PAINT_SOLID;
    fill[2].id = AT_END;
    ASSERT_EQ(ob_SetAttrsV(o, fill), 0);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(first->drawing, l, 0);
    ll2_destroy(l, nullptr, nullptr);
    pres_SceneThumbnailMarkStale(first);
    glx_ItemInvalidate(a_);
    glx_EventProcessPending();
    shot = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(shot, nullptr);
    glx_ImageDestroy(shot);
    EXPECT_FALSE(first->layer_flags & SCENE_THUMB_STALE);
    GlxImage* t = first->thumbnail;
    const float k = std::fmin(t->width / W, t->height / H);
    int wrong = 0, inside = 0;
    for (int row = 0; row < t->height; row++)
        for (int x = 0; x < t->width; x++) {
            // The pixel's centre on the page (page y grows downwards, the
            // image's rows count from the bottom).
            const float px = (x + 0.5f) / k, py = (row + 0.5f) / k;
            const float edge = 1.5f / k;
            const bool in = px > x0 + edge && px < x1 - edge && py > y0 + edge && py < y1 - edge;
            const bool out = px < x0 - edge || px > x1 + edge || py < y0 - edge || py > y1 + edge;
            if (!in && !out) continue;
            const uint32_t c = glx_ImagePixelRGB(t, x, t->height - 1 - row) & 0xFFFFFF;
            const bool is_red = (c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
            inside += in;
            wrong += in != is_red;
        }
    EXPECT_GT(inside, 1000) << "a quarter of the thumbnail";
    EXPECT_EQ(wrong, 0) << "pixels of the thumbnail that differ from the scene at its size";
    glx_DialogClose(&ps->dialog);
}

// File > New chosen in a window that shows the sorter: the new
// presentation's window shows the sorter too, with its first scene's
// thumbnail and label in place.
TEST_F(Sorter, ANewPresentationMadeFromTheSorterShowsItsFirstScene) {
    Open(2);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_FIL_NEW")));
    glx_EventProcessPending();
    Presentation* q = pres_Current();
    ASSERT_NE(q, p_);
    ASSERT_EQ(pres_SceneCount(q), 1);
    DocWindow* dw = app_ViewWindow(q, VIEW_KIND_SORTER);
    ASSERT_NE(dw, nullptr) << "the new window shows the sorter";
    GlxDialog* w = app_DocDialog(dw);
    GlxDialogItem* a = Area(w, "S_DR");
    ASSERT_NE(a, nullptr);
    glx_EventProcessPending();
    ASSERT_EQ(srt_SorterArea(q), a);
    SorterEntry* e = srt_FindEntry(q, pres_FirstScene(q));
    ASSERT_NE(e, nullptr) << "the first scene has its place in the sorter";
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a, &wr);
    auto px = [&](int x, int y) { return glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF; };
    const GlxRect t = e->rect;
    EXPECT_EQ(px(t.x + t.w / 2, t.y + 30 + 20), 0xFFFFFFu) << "the scene's page";
    EXPECT_NE(px(t.x - 1, t.y + 30 + 20), px(20, wr.h / 2)) << "the thumbnail's frame";
    glx_ObjectDestroy(&shot->object);
}

// Presentation > New Scene chosen in the sorter's window: the sorter shows
// the scenes it had and the new one.
TEST_F(Sorter, NewSceneFromTheMenuShowsEveryThumbnail) {
    Open(2);
    glx_EventProcessPending();
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_ADDSLIDE")));
    glx_EventProcessPending();
    ASSERT_EQ(pres_SceneCount(p_), 3);
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    auto px = [&](int x, int y) { return glx_ImagePixelRGB(shot, wr.x + x, wr.y + y) & 0xFFFFFF; };
    const uint32_t bg = px(20, wr.h / 2);
    for (int n = 1; n <= 3; n++) {
        SCOPED_TRACE(n);
        SorterEntry* e = srt_FindEntry(p_, pres_SceneByNumber(p_, n));
        ASSERT_NE(e, nullptr);
        const GlxRect t = e->rect;
        EXPECT_EQ(px(t.x + t.w / 2, t.y + 30 + 20), 0xFFFFFFu) << "the scene's page";
        EXPECT_NE(px(t.x - 1, t.y + 30 + 20), bg) << "the thumbnail's frame";
    }
    glx_ObjectDestroy(&shot->object);
}

// The program's shut-down runs the sorter's before it destroys the
// presentations still open: the sorter's records of them go with the
// sorter (one was left behind, held by nothing, every time a walk of the
// program ended that way).  The shut-down ends the process as it ends
// the program; the sanitizer build's leak check at its end fails it when
// a record is left.
TEST_F(Sorter, ShutDownBeforeThePresentationsFreesItsRecords) {
    pid_t pid = fork();
    if (pid == 0) {
        Presentation* p = Make(3);
        Show(p, VIEW_KIND_SORTER);
        if (!srt_FindState(p)) _exit(2);
        exit_run(0);
        _exit(3);   // not reached: the shut-down ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no record while shown; otherwise the leak check's status";
}
