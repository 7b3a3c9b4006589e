// The outliner as a user meets it: a scene title typed into its line is
// the model's title; Tab and Shift+Tab demote and promote; scenes dragged
// by their number boxes reorder; cut, copy and paste of bullets and
// scenes; each undone.  Tables of bullet numbering and of outline shifts;
// levels out of range never index past a table; a long random run of
// outline operations undone and redone to the very bytes of the file.
#include "outline_fixture.h"
#include "shell/app_filedlg.h"
#include "shell/app_mainwin.h"

#include <cmath>
#include <random>

#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_select.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_image.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "views/tool_background.h"
#include "views/view_host.h"

namespace {

using namespace viewstest;

std::string Label(TextRecord* t) {
    ParaAttrs* pa = txt_ParaAttrsAt(t, 0, nullptr);
    std::string out;
    for (int32_t i = 0; pa && i < pa->label_length; i++) out.push_back(char(pa->label[i]));
    return out;
}

std::string Str(char16_t* s) {
    std::string out;
    for (char16_t* c = s; c && *c; c++) out.push_back(char(*c));
    glx_StringFree(s);
    return out;
}

TEST(OutlineBullets, NumberLabelsFollowFormAndSeparator) {
    struct Case {
        int number, form, separator, start;
        const char* label;
    } cases[] = {
        {0, 0, 0, 1, "1"},      {4, 0, 1, 1, "5."},     {2, 0, 2, 1, "3:"},     {0, 0, 3, 1, "1)"},
        {3, 2, 4, 1, "(iv)"},   {8, 1, 5, 1, "IX}"},    {1, 3, 6, 1, "{B}"},    {26, 4, 7, 1, "aa]"},
        {0, 0, 8, 7, "[7]"},    {9, 0, 9, 1, "10--"},   {0, 0, 10, 1, "1 "},    {11, 1, 0, 1, "XII"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ol_NumberLabel(c.number, c.form, c.separator, c.start)), c.label)
            << c.number << "/" << c.form << "/" << c.separator;
}

class Outliner : public ViewsTest {
protected:
    GlxDialog* w_ = nullptr;
    GlxDialogItem* a_ = nullptr;
    void Open() {
        w_ = Show(p_, VIEW_KIND_OUTLINER);
        a_ = Area(w_, "O_DR");
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(ol_Area(p_), nullptr);
    }
    OutlineLine* Line(void* item) {
        OutlineLine* l = ol_FindLine(p_, item);
        EXPECT_NE(l, nullptr);
        return l;
    }
    void ClickText(void* item) {
        OutlineLine* l = Line(item);
        ASSERT_TRUE(l && l->view);
        Click(a_, int(l->view->frame_x + l->view->frame_w - 4), int(l->view->frame_y + l->view->frame_h / 2));
    }
    // Characters first to last of a line's text selected as a user selects
    // them: a press at the first one's leading edge and a drag into the last.
    void SelectChars(void* item, int32_t first, int32_t last) {
        OutlineLine* l = Line(item);
        ASSERT_TRUE(l && l->view);
        // Laid out for the text as it stands: tests set texts silently, as
        // loading does, and a silent change leaves the layout as it was.
        ASSERT_EQ(txt_ViewLayout(l->view, 0), 0);
        auto at = [&](int32_t pos, float across, int* x, int* y) {
            float ax = 0, ay = 0, bx = 0, by = 0;
            // The character spans from its own leading edge to the next one's.
            ASSERT_NE(txt_ViewCharPoint(l->view, pos, &ax, &ay, 0), nullptr);
            ASSERT_NE(txt_ViewCharPoint(l->view, pos + 1, &bx, &by, 0), nullptr);
            *x = int(std::lround(ax + (bx - ax) * across));
            *y = int(std::lround(ay + 6));   // above the baseline (y up)
        };
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        at(first, 0.2f, &x0, &y0);
        at(last, 0.5f, &x1, &y1);
        DragTo(a_, x0, y0, x1, y1);
        ASSERT_EQ(std::min(l->view->text->sel_anchor, l->view->text->sel_end), first);
        ASSERT_EQ(std::max(l->view->text->sel_anchor, l->view->text->sel_end), last);
    }
    void ClickIcon(void* item, int mods = 0) {
        OutlineLine* l = Line(item);
        ASSERT_TRUE(l && l->has_icon);
        Click(a_, l->icon.x + l->icon.w / 2, l->icon.y + l->icon.h / 2, mods);
    }
    // Tab pressed over the area, as the user presses it: the area takes
    // it, not the host's focus chain.
    void Tab(int mods) {
        Key(a_, GLX_KEY_TAB, mods);
        glx_EventProcessPending();
    }
    // A numbered level-1 style in the presentation's table: decimal, period.
    void NumberLevel(int level) {
        if (!p_->glyphs)
            p_->glyphs = static_cast<BulletGlyph**>(glx_MemAllocZeroed(GLYPH_LEVELS * sizeof(BulletGlyph*)));
        auto* g = static_cast<BulletGlyph*>(glx_MemAllocZeroed(sizeof(BulletGlyph)));
        g->kind = 1;
        g->number_format = 0;
        g->separator = 1;
        g->start = 1;
        g->indent = 20;
        pres_GlyphFree(p_->glyphs[level]);
        p_->glyphs[level] = g;
    }
};

TEST_F(Outliner, NumberedLevelsRestartAfterAShallowerBulletAndRenumberAfterAShift) {
    Make(1);
    pres_SetCurrent(p_);
    NumberLevel(1);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 1, 1, 0, 1}, "b");
    ol_UpdateChartBullets(c);
    std::vector<Bullet*> b = BulletList(c);
    EXPECT_EQ(Label(b[1]->text), "1.");
    EXPECT_EQ(Label(b[2]->text), "2.");
    EXPECT_EQ(Label(b[4]->text), "1.");
    // One bullet alone numbers as the chart's only bullet of its level.
    ol_UpdateBullet(c, b[2]);
    EXPECT_EQ(Label(b[2]->text), "1.");
    // Demoting the fourth bullet (level 0) to level 1 renumbers the run.
    Open();
    ol_ShiftBullet(p_, b[3], OL_DEMOTE, 1);
    EXPECT_EQ(b[3]->level, 1);
    EXPECT_EQ(Label(b[1]->text), "1.");
    EXPECT_EQ(Label(b[2]->text), "2.");
    EXPECT_EQ(Label(b[3]->text), "3.");
    EXPECT_EQ(Label(b[4]->text), "4.");
    Undo(p_);
    EXPECT_EQ(b[3]->level, 0);
    EXPECT_EQ(Label(b[4]->text), "1.");
}

// A numbered bullet leaving its chart renumbers the bullets after it, by
// whichever road it leaves: deleted, or taken out again by Redo of the
// deletion and by Undo of a paste.
TEST_F(Outliner, TheBulletsAfterARemovedNumberedBulletAreNumberedAgain) {
    Make(1);
    pres_SetCurrent(p_);
    NumberLevel(1);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {1, 1, 1, 1}, "b");
    ol_UpdateChartBullets(c);
    Open();
    std::vector<Bullet*> b = BulletList(c);
    ClickIcon(b[1]);
    ol_DeleteSelection(p_, 0);
    EXPECT_EQ(Label(b[2]->text), "2.");
    EXPECT_EQ(Label(b[3]->text), "3.");
    Undo(p_);
    EXPECT_EQ(Label(b[1]->text), "2.");
    EXPECT_EQ(Label(b[3]->text), "4.");
    Redo(p_);
    EXPECT_EQ(Label(b[2]->text), "2.") << "a redone deletion leaves the numbers as they were";
    EXPECT_EQ(Label(b[3]->text), "3.");
    // A bullet pasted after the first, then taken out by Undo.
    ClickIcon(b[0]);
    ol_CopySelection(p_);
    pres_SetCurrentBullet(p_, b[0]);
    ASSERT_EQ(ol_Paste(p_), 0);
    EXPECT_EQ(Label(b[2]->text), "3.");
    Undo(p_);
    EXPECT_EQ(Label(b[2]->text), "2.") << "an undone paste leaves the numbers as they were";
    EXPECT_EQ(Label(b[3]->text), "3.");
}

// A changed bullet style of the presentation (22/71, as the bullet page
// announces it) relabels the bullets of every bullet chart at once, in
// every scene, with the outliner open.
TEST_F(Outliner, ABulletStyleChangeRelabelsEveryBulletChart) {
    Make(2);
    pres_SetCurrent(p_);
    SceneChart* first = AddBullets(p_, pres_FirstScene(p_), {0, 1, 1}, "b");
    SceneChart* second = AddBullets(p_, pres_SceneByNumber(p_, 2), {1, 0, 1}, "c");
    ol_UpdateChartBullets(first);
    ol_UpdateChartBullets(second);
    Open();
    std::vector<Bullet*> a = BulletList(first), b = BulletList(second);
    const std::string before = Label(a[1]->text);
    NumberLevel(1);
    EXPECT_EQ(Label(a[1]->text), before) << "nothing relabels before the announcement";
    Broadcast(22, 71);
    EXPECT_EQ(Label(a[1]->text), "1.");
    EXPECT_EQ(Label(a[2]->text), "2.");
    EXPECT_EQ(Label(b[0]->text), "1.");
    EXPECT_EQ(Label(b[2]->text), "1.") << "restarted after the level-0 bullet";
    EXPECT_NE(Label(b[1]->text), "1.") << "level 0 keeps its glyph";
    // Another category-22 code relabels nothing.
    NumberLevel(0);
    Broadcast(22, 70);
    EXPECT_NE(Label(b[1]->text), "1.");
}

TEST_F(Outliner, LevelsOutOfRangeNeverIndexPastATable) {
    Make(1);
    pres_SetCurrent(p_);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 1}, "b");
    std::vector<Bullet*> b = BulletList(c);
    // As a damaged file or another road might leave them.
    b[0]->level = 40;
    b[1]->level = -7;
    float indent = -1;
    const FontDesc* font = nullptr;
    EXPECT_EQ(ol_BulletForLevel(c, p_, b[0]->level, 0, nullptr, &font, nullptr, &indent, nullptr, nullptr), 0);
    EXPECT_NE(font, nullptr);
    ol_UpdateChartBullets(c);
    Open();
    ol_Layout(p_);
    EXPECT_EQ(Line(b[0])->icon.x, 89);
    ol_ShiftBullet(p_, b[0], OL_DEMOTE, 1);   // clamped to 11: nothing further
    EXPECT_EQ(b[0]->level, 40);
    ol_ShiftBullet(p_, b[1], OL_PROMOTE, 1);  // clamped to 0: becomes a scene
    EXPECT_EQ(pres_SceneCount(p_), 2);
}

TEST_F(Outliner, ATitleTypedIntoItsLineIsTheScenesTitleAndTheSorterShowsIt) {
    Make(3);
    Open();
    Scene* two = pres_SceneByNumber(p_, 2);
    ClickText(two);
    ASSERT_NE(txt_ActiveView(), nullptr);
    EXPECT_EQ(txt_ActiveView()->text, two->title);
    for (char ch : std::string("ab")) Key(a_, ch);
    EXPECT_EQ(Text(two->title), "2ab");
    EXPECT_TRUE(p_->modified);
    // The sorter's label is a view of the same text.
    GlxDialog* sw = Show(p_, VIEW_KIND_SORTER);
    ASSERT_NE(sw, nullptr);
    SorterEntry* e = srt_FindEntry(p_, two);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->title_label->text, two->title);
}

// The font sizes of the glyph runs a view's layout holds (placeholder
// runs marked with a leading '~').
void GlyphSizes(const TextBox* b, std::vector<std::string>* out) {
    if (!b) return;
    if (txt_BoxKind(b) == BOX_GLYPHS && b->count > 0)
        out->push_back(std::string((b->flags & BOX_PLACEHOLDER) ? "~" : "") + std::to_string(b->font.size));
    for (Ll2Node* n = b->children ? b->children->head : nullptr; n; n = n->next) GlyphSizes(txt_NodeBox(n), out);
}

// The characters of a view's laid-out glyph runs.
void LaidOut(const TextBox* b, std::string* out) {
    if (!b) return;
    if (txt_BoxKind(b) == BOX_GLYPHS && !(b->flags & BOX_PLACEHOLDER))
        for (int32_t i = 0; i < b->count; i++) out->push_back(char(b->chars[i]));
    for (Ll2Node* n = b->children ? b->children->head : nullptr; n; n = n->next) LaidOut(txt_NodeBox(n), out);
}

std::string LaidOut(TextView* v) {
    std::string out;
    LaidOut(v ? v->layout : nullptr, &out);
    return out;
}

std::vector<std::string> GlyphSizes(TextView* v) {
    std::vector<std::string> out;
    GlyphSizes(v ? v->layout : nullptr, &out);
    return out;
}

// Every line shows its text in its line's font: the placeholder of an
// empty subtitle and what is typed in its place are of one size, the
// title (36 points on its page) and a bullet too.
TEST_F(Outliner, PlaceholderAndTypedTextOfALineShareTheLinesFont) {
    Make(2);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0}, "b");
    Open();
    Scene* one = pres_FirstScene(p_);
    const std::string head = std::to_string(ol_HeadFont()->size), text = std::to_string(ol_TextFont()->size),
                      bullet = std::to_string(ol_BulletFont()->size);
    EXPECT_EQ(GlyphSizes(Line(one)->view), std::vector<std::string>({head}));
    std::vector<std::string> b = GlyphSizes(Line(BulletList(c)[0])->view);   // its label and its text
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b, std::vector<std::string>(b.size(), bullet));
    OutlineLine* sub = nullptr;
    for (Ll2Node* n = ol_FindState(p_)->lines->head; n; n = n->next)
        if (static_cast<OutlineLine*>(n->data)->kind == OL_SUBTITLE && n->data && static_cast<OutlineLine*>(n->data)->subject == one)
            sub = static_cast<OutlineLine*>(n->data);
    ASSERT_TRUE(sub && sub->view);
    EXPECT_EQ(GlyphSizes(sub->view), std::vector<std::string>({"~" + text}));
    const float empty_h = sub->view->frame_h;
    Click(a_, int(sub->view->frame_x + sub->view->frame_w / 2), int(sub->view->frame_y + sub->view->frame_h / 2));
    ASSERT_EQ(txt_ActiveView(), sub->view);
    for (char ch : std::string("Ab")) Key(a_, ch);
    ASSERT_EQ(Text(one->subtitle), "Ab");
    EXPECT_EQ(GlyphSizes(sub->view), std::vector<std::string>({text}));
    EXPECT_EQ(sub->view->frame_h, empty_h) << "the line keeps its height when the placeholder gives way";
}

OutlineLine* LineOfKind(Presentation* p, void* subject, int32_t kind) {
    for (Ll2Node* n = ol_FindState(p)->lines->head; n; n = n->next)
        if (auto* l = static_cast<OutlineLine*>(n->data); l->subject == subject && l->kind == kind) return l;
    return nullptr;
}

// Every line stands flush left in its line's font, style and all (scene
// lines bold, the others as the preference font), whatever justification
// and style its text has on the page (a title is centred there); the
// caret in a line is as tall as the line's font, empty or not.
TEST_F(Outliner, LinesStandFlushLeftInTheirFontsAndTheCaretFollowsTheFont) {
    Make(2);
    Scene* one = pres_FirstScene(p_);
    Scene* two = static_cast<Scene*>(p_->scenes->head->next->data);
    SetText(one->subtitle, "Second quarter");
    txt_SetJustification(one->title, 2, 0, one->title->length, 2);
    txt_SetJustification(one->subtitle, 2, 0, one->subtitle->length, 2);
    txt_SetJustification(two->title, 2, 0, two->title->length, 2);
    txt_SetStyle(one->subtitle, FONT_STYLE_ITALIC, 0, one->subtitle->length, 2);
    SetText(two->title, "");
    undo_clear(p_->journal);
    Open();
    ASSERT_EQ(ol_HeadFont()->style & FONT_STYLE_BOLD, uint32_t(FONT_STYLE_BOLD));
    struct Case {
        void* subject;
        int32_t kind;
        bool empty;
    } cases[] = {{one, OL_SCENE, false}, {one, OL_SUBTITLE, false}, {two, OL_SCENE, true}, {two, OL_SUBTITLE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.empty ? " empty" : ""));
        OutlineLine* l = LineOfKind(p_, c.subject, c.kind);
        ASSERT_TRUE(l && l->view && l->view->layout);
        const FontDesc* font = ol_LineFont(c.kind);
        TextBox* first = txt_NodeBox(l->view->layout->children->head);
        EXPECT_EQ(first->x, 0.0f) << "flush left";
        int runs = 0;
        for (Ll2Node* n = first->children ? first->children->head : nullptr; n; n = n->next) {
            TextBox* b = txt_NodeBox(n);
            if (txt_BoxKind(b) != BOX_GLYPHS) continue;
            runs++;
            EXPECT_EQ(b->font.style, font->style);
            EXPECT_EQ(b->font.size, font->size);
        }
        EXPECT_GT(runs, 0);
        Click(a_, int(l->view->frame_x + l->view->frame_w - 4), int(l->view->frame_y + l->view->frame_h / 2));
        ASSERT_EQ(txt_ActiveView(), l->view);
        float x = 0, y = 0, asc = 0, desc = 0;
        ASSERT_TRUE(txt_ViewCaretGeometry(l->view, &x, &y, &asc, &desc));
        FontDesc f = *font;
        EXPECT_NEAR(asc, font_DriverOf(&f)->ascent(&f), 0.01f);
        EXPECT_LE(asc + desc, l->view->frame_h) << "the caret fits its line";
        if (c.empty) {
            EXPECT_NEAR(x, l->view->frame_x + l->view->inset, 0.01f) << "the caret of an empty line stands at its left";
        }
    }
}

// Once the chart's bullets are laid out, a bullet line's label tab is the
// label measured in its own face at the size of the line's font, plus 5:
// the label the line lays out fits it.
TEST_F(Outliner, ABulletLinesLabelTabIsTheLabelAtTheLinesFontSize) {
    Make(1);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 1, 2}, "b");
    Open();
    ASSERT_EQ(pres_Current(), p_);
    ol_UpdateChartBullets(c);   // as the model asks after a change to the chart's bullets
    std::vector<Bullet*> bs = BulletList(c);
    int differ = 0;
    for (Bullet* b : bs) {
        SCOPED_TRACE("level " + std::to_string(b->level));
        OutlineLine* l = Line(b);
        ASSERT_TRUE(l && l->view && l->view->para_override);
        char16_t* label = nullptr;
        const FontDesc* font = nullptr;
        ASSERT_EQ(ol_BulletForLevel(c, p_, b->level, 0, &label, &font, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_TRUE(label && font);
        FontDesc at = *font;
        at.kept_name = nullptr;
        at.size = ol_BulletFont()->size;
        if (!at.face) at.face = font_DefaultFace();
        const float w = font_TextWidth(&at, label, int32_t(glx_StringLength(label)));
        glx_StringFree(label);
        EXPECT_EQ(l->view->para_override->bullet_tab, float(int32_t(w + 5.0f)));
        differ += font->size != ol_BulletFont()->size;
    }
    EXPECT_GT(differ, 0) << "some label's own size differs from the line's";
}

// Ink of a scene's picture (its thumbnail drawn afresh) in the band where
// titles stand: the top fifth of the page.
int TitleInk(Presentation* p, Scene* s) {
    pres_SceneThumbnailMarkStale(s);
    pres_SceneThumbnailRender(p, s);
    if (!s->thumbnail) return -1;
    int ink = 0;
    const int h = s->thumbnail->height;
    for (int y = h - h / 5; y < h; y++)
        for (int x = 0; x < s->thumbnail->width; x++) ink += (glx_ImagePixelRGB(s->thumbnail, x, y) & 0xFFFFFF) != 0xFFFFFF;
    return ink;
}

// A new preference font (23/any) reaches the outline's lines and the
// sorter's labels.
TEST_F(Outliner, ANewPreferenceFontReachesTheLinesAndTheSorterLabels) {
    Make(2);
    GlxDialog* sw = Show(p_, VIEW_KIND_SORTER);
    ASSERT_NE(sw, nullptr);
    Open();
    Scene* one = pres_FirstScene(p_);
    const std::vector<std::string> before({std::to_string(ol_HeadFont()->size)});
    ASSERT_EQ(GlyphSizes(Line(one)->view), before);
    SorterEntry* e = srt_FindEntry(p_, one);
    ASSERT_TRUE(e && e->title_label);
    ASSERT_EQ(GlyphSizes(e->title_label), before);
    ViewHostOps ops{};
    ops.font = []() -> const FontDesc* {
        static FontDesc f{};
        font_DescInit(font_DefaultFace(), &f);
        font_DescSetSize(&f, 30);
        return &f;
    };
    view_SetHostOps(&ops);
    Broadcast(23, 0);
    glx_EventProcessPending();
    EXPECT_EQ(GlyphSizes(Line(one)->view), std::vector<std::string>({"30"}));
    ASSERT_EQ(srt_FindEntry(p_, one), e) << "the sorter is still shown";
    EXPECT_EQ(GlyphSizes(e->title_label), std::vector<std::string>({"30"}));
    view_SetHostOps(nullptr);
}

// A scene of an older file has a title text but no object in its drawing
// that shows it: a title typed into its outline line gets the object the
// title master's placeholder gives a new scene, so the editor shows it;
// one undo takes text and object back, redo brings both.
TEST_F(Outliner, ATitleTypedForASceneWithoutATitleObjectGetsOneThatShowsIt) {
    Make(2);
    Scene* two = pres_SceneByNumber(p_, 2);
    SetText(two->title, "");
    ASSERT_EQ(qve_EnsureSceneDrawing(p_, two), 0);
    DrawObject* old = pres_FindTextObject(two->drawing, two->title);
    ASSERT_NE(old, nullptr);
    ve_RemoveObject(two->drawing, old, 1);
    ob_Destroy(old);
    ASSERT_EQ(pres_FindTextObject(two->drawing, two->title), nullptr);
    const int blank = TitleInk(p_, two);
    Open();
    ClickText(two);
    ASSERT_NE(txt_ActiveView(), nullptr);
    ASSERT_EQ(txt_ActiveView()->text, two->title);
    for (char ch : std::string("WWWW")) Key(a_, ch);
    EXPECT_EQ(Text(two->title), "WWWW");
    DrawObject* o = pres_FindTextObject(two->drawing, two->title);
    ASSERT_NE(o, nullptr) << "the scene has an object showing its title";
    // Where a new scene's title stands.
    Scene* one = pres_FirstScene(p_);
    ASSERT_EQ(qve_EnsureSceneDrawing(p_, one), 0);
    DrawObject* m = pres_FindTextObject(one->drawing, one->title);
    ASSERT_NE(m, nullptr);
    float got[4], want[4];
    ASSERT_EQ(pres_DrawingHooks()->object_bounds(o, got), 0);
    ASSERT_EQ(pres_DrawingHooks()->object_bounds(m, want), 0);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 0.5) << i;
    EXPECT_GT(TitleInk(p_, two), blank + 20) << "the scene's drawing shows the title";
    // Only one object, however much is typed.
    Key(a_, 'x');
    int shown = 0;
    for (Ll2Node* n = two->drawing->objects->head; n; n = n->next) shown += n->data == o;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(pres_FindTextObject(two->drawing, two->title), o);
    // Undo: the text as before the first key and no title object.
    if (TextView* v = txt_ActiveView()) txt_ViewDeactivate(v);
    while (p_->journal->cursor > 0 && pres_FindTextObject(two->drawing, two->title)) Undo(p_);
    EXPECT_EQ(pres_FindTextObject(two->drawing, two->title), nullptr);
    EXPECT_EQ(Text(two->title), "");
    Redo(p_);
    EXPECT_EQ(pres_FindTextObject(two->drawing, two->title), o);
    EXPECT_EQ(Text(two->title).substr(0, 4), "WWWW");
}

// The program's commands reach the outliner: its scroll bar, the Outline
// menu's Move Down and Demote, and Cut and Paste of the Edit menu; after
// an edit that shortens the outline the lines stand where the scroll bar
// says (a click on a scene's box reaches that box).
TEST_F(Outliner, TheScrollBarAndTheMenuCommandsOfTheProgramReachTheOutliner) {
    Make(40);
    Open();
    OutlinerState* st = ol_FindState(p_);
    ASSERT_GT(st->scroll_max, 0);
    GlxDialogItem* bar = Area(w_, "O_VS");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(glx_ItemGetValue(bar), 0) << "the kit's bar: 0 with its thumb at the top";
    glx_ItemSetValue(bar, st->scroll_max);
    command_dispatch(&bar->object, glx_InternTag("O_VS"), nullptr, nullptr);
    EXPECT_EQ(st->scroll_pos, 0);
    glx_ItemSetValue(bar, 0);
    command_dispatch(&bar->object, glx_InternTag("O_VS"), nullptr, nullptr);
    EXPECT_EQ(st->scroll_pos, st->scroll_max);
    // The user dragging the thumb: the kit tells the bar's notify.
    ASSERT_NE(bar->notify, nullptr);
    glx_ItemSetValue(bar, st->scroll_max);
    GlxInputEvent moved{};
    moved.type = GLX_INPUT_DRAG;
    moved.item = bar;
    bar->notify(bar, &moved);
    EXPECT_EQ(st->scroll_pos, 0);
    glx_ItemSetValue(bar, 0);
    bar->notify(bar, &moved);
    EXPECT_EQ(st->scroll_pos, st->scroll_max);
    auto menu = [&](const char* tag) {
        command_dispatch(&w_->window.object, glx_InternTag(tag), nullptr, nullptr);
        glx_EventProcessPending();
    };
    ClickIcon(pres_SceneByNumber(p_, 2));
    menu("MOVE_DOWN");
    EXPECT_EQ(Titles(p_).substr(0, 8), "1,3,2,4,");
    ClickIcon(pres_SceneByNumber(p_, 3));
    menu("DEMOTE");
    EXPECT_EQ(Outline(p_).substr(0, 17), "S:1\nS:3\nC0\n  0:2\n");
    Undo(p_);
    EXPECT_EQ(Titles(p_).substr(0, 8), "1,3,2,4,");
    ClickIcon(pres_SceneByNumber(p_, 4));
    menu("CUT");
    // With the top in view, the first scene's number box is in the area
    // (the lines moved with the shorter outline's range).
    ASSERT_EQ(st->scroll_pos, st->scroll_max);
    EXPECT_LE(Line(pres_FirstScene(p_))->icon.y + Line(pres_FirstScene(p_))->icon.h, a_->rect.h);
    EXPECT_EQ(pres_SceneCount(p_), 39);
    ClickIcon(pres_SceneByNumber(p_, 1));
    menu("PASTE");
    EXPECT_EQ(Titles(p_).substr(0, 10), "1,4,3,2,5,");
}

TEST_F(Outliner, TabDemotesAndShiftTabPromotesAndUndoTakesEachBack) {
    Make(3);
    AddBullets(p_, pres_FirstScene(p_), {0, 0}, "a");
    Open();
    std::string before = Outline(p_);
    // Tab on scene 2's title: the title becomes a bullet of scene 1.
    ClickText(pres_SceneByNumber(p_, 2));
    Tab(0);
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:a1\n  0:a2\n  0:2\nS:3\n");
    // The first bullet of the chart the title went into is current.
    ASSERT_EQ(BulletList(pres_SceneFirstChart(pres_FirstScene(p_))).size(), 3u);
    EXPECT_EQ(pres_CurrentBullet(p_), BulletList(pres_SceneFirstChart(pres_FirstScene(p_)))[0]);
    // Tab on that bullet demotes it; Shift+Tab promotes it back.
    Bullet* moved = BulletList(pres_SceneFirstChart(pres_FirstScene(p_)))[2];
    ClickText(moved);
    Tab(0);
    EXPECT_EQ(moved->level, 1);
    Tab(GLX_MOD_SHIFT);
    EXPECT_EQ(moved->level, 0);
    // Shift+Tab at level 0 makes it a scene again, right after scene 1.
    Tab(GLX_MOD_SHIFT);
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:a1\n  0:a2\nS:2\nS:3\n");
    // Undo all (clicks into texts record text snapshots of their own).
    while (p_->journal->cursor > 0) Undo(p_);
    EXPECT_EQ(Outline(p_), before);
}

// A change recorded after an undone shift drops the shift from the redo
// side; the change itself is kept, and undo and redo take it back and
// replay it (the dropped shift's record must not make the new record look
// refused, which freed what the journal held).
TEST_F(Outliner, ABackgroundChangeAfterAnUndoneShiftIsKept) {
    Make(1);
    pres_SetCurrent(p_);
    AddBullets(p_, pres_FirstScene(p_), {0, 0}, "a");
    Open();
    Bullet* second = BulletList(pres_SceneFirstChart(pres_FirstScene(p_)))[1];
    ClickText(second);
    Tab(0);
    ASSERT_EQ(second->level, 1);
    Undo(p_);
    ASSERT_EQ(second->level, 0);
    ASSERT_LT(p_->journal->cursor, p_->journal->total);   // the shift waits on the redo side
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    const int groups = p_->journal->closed;
    ASSERT_EQ(tool_SetBackgroundFill(p_, BG_FILL_COLOR, &red), 0);
    Scene* s = pres_FirstScene(p_);
    ASSERT_NE(s->scene_object, nullptr);
    EXPECT_EQ(p_->journal->closed, groups + 1);
    EXPECT_EQ(p_->journal->cursor, p_->journal->total);
    Undo(p_);
    Paint shown{};
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &shown;
    list[1].id = AT_END;
    ob_GetAttrV(s->scene_object, list);
    EXPECT_EQ(shown.kind, PAINT_HOLLOW);
    ASSERT_EQ(undo_redo(p_->journal), 0);
    ob_GetAttrV(s->scene_object, list);
    EXPECT_EQ(shown.kind, PAINT_SOLID);
    EXPECT_EQ(second->level, 0);   // the dropped shift is not replayed
}

// The look of a text is its own place's: a scene title demoted with Tab
// looks like the bullets beside it (their mark, indents, colour and size),
// and a bullet promoted with Shift+Tab looks like a scene title (no mark,
// the title's indents, colour and size); only the characters move.
// Undo gives each text its own look back.
TEST_F(Outliner, ShiftedTextsTakeTheLookOfTheirNewPlace) {
    Make(3);
    AddBullets(p_, pres_FirstScene(p_), {0, 0}, "a");
    Open();
    struct Look {
        std::string label;
        float left = 0, first = 0;
        uint32_t size = 0;
        int32_t color_kind = 0;
        int color = 0;
        bool operator==(const Look& o) const {
            return label == o.label && left == o.left && first == o.first && size == o.size &&
                   color_kind == o.color_kind && color == o.color;
        }
    };
    auto look = [](TextRecord* t) {
        Look l;
        l.label = Label(t);
        ParaAttrs* pa = txt_ParaAttrsAt(t, 0, nullptr);
        l.left = pa ? pa->left_indent : -1;
        l.first = pa ? pa->first_indent : -1;
        CharAttrs* ca = txt_CharAttrsAt(t, 0, nullptr);
        l.size = ca->font.size;
        l.color_kind = ca->color.kind;
        l.color = ca->color.kind == CLR_INDEX ? ca->color.index
                                              : ca->color.c.bytes[1] << 16 | ca->color.c.bytes[2] << 8 | ca->color.c.bytes[3];
        return l;
    };
    // A title as a new scene has it.
    Scene* fresh = pres_SceneNew(p_, 0);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(pres_InsertScene(fresh, p_, 4, 0), 0);
    const Look title = look(fresh->title);
    RemoveSlide(fresh, p_, 0);
    pres_SceneDestroy(fresh);
    SceneChart* chart = pres_SceneFirstChart(pres_FirstScene(p_));
    const Look bullet = look(BulletList(chart)[0]->text);
    ASSERT_FALSE(title == bullet) << "a title and a bullet look different in this style";
    // Tab on scene 2's title: a bullet of scene 1 that looks like a1 and a2.
    ClickText(pres_SceneByNumber(p_, 2));
    Tab(0);
    ASSERT_EQ(Outline(p_), "S:1\nC0\n  0:a1\n  0:a2\n  0:2\nS:3\n");
    Bullet* moved = BulletList(chart)[2];
    EXPECT_EQ(Text(moved->text), "2");
    EXPECT_TRUE(look(moved->text) == bullet) << "the demoted title looks like a bullet";
    // Shift+Tab: a scene again, whose title looks like scene 3's.
    ClickText(moved);
    Tab(GLX_MOD_SHIFT);
    ASSERT_EQ(Outline(p_), "S:1\nC0\n  0:a1\n  0:a2\nS:2\nS:3\n");
    Scene* two = pres_SceneByNumber(p_, 2);
    EXPECT_EQ(Text(two->title), "2");
    EXPECT_TRUE(look(two->title) == title) << "the promoted bullet looks like a title";
    // A bullet of the chart promoted: the same.
    ClickText(BulletList(chart)[1]);
    Tab(GLX_MOD_SHIFT);
    Scene* made = pres_SceneByNumber(p_, 2);
    EXPECT_EQ(Text(made->title), "a2");
    EXPECT_TRUE(look(made->title) == title) << "a promoted bullet of the chart";
    // Undo: each text its own look again.
    Undo(p_);
    ASSERT_EQ(BulletList(chart).size(), 2u);
    EXPECT_TRUE(look(BulletList(chart)[1]->text) == bullet) << "undone";
}

struct ShiftCase {
    const char* name;
    std::vector<int> levels;
    int target;        // bullet index, or -1 - scene number for a scene
    int direction;
    const char* after;
    bool outliner = true;   // the presentation has an outliner area
};

TEST_F(Outliner, ShiftsFollowTheTable) {
    const ShiftCase cases[] = {
        {"promote the middle bullet", {0, 0, 0, 0, 0}, 2, OL_PROMOTE,
         "S:1\nC0\n  0:b1\n  0:b2\nS:b3\nC0\n  0:b4\n  0:b5\nS:2\n"},
        {"promote the only bullet", {0}, 0, OL_PROMOTE, "S:1\nS:b1\nS:2\n"},
        {"promote the last bullet", {0, 1}, 1, OL_PROMOTE, "S:1\nC0\n  0:b1\n  0:b2\nS:2\n"},
        {"demote at level 11", {11}, 0, OL_DEMOTE, "S:1\nC0\n  11:b1\nS:2\n"},
        {"move a bullet up", {0, 1, 2}, 2, OL_MOVE_UP, "S:1\nC0\n  0:b1\n  2:b3\n  1:b2\nS:2\n"},
        {"move the first bullet up", {0, 1}, 0, OL_MOVE_UP, "S:1\nC0\n  0:b1\n  1:b2\nS:2\n"},
        {"move a bullet down", {0, 1}, 0, OL_MOVE_DOWN, "S:1\nC0\n  1:b2\n  0:b1\nS:2\n"},
        {"demote scene 2", {0}, -2, OL_DEMOTE, "S:1\nC0\n  0:b1\n  0:2\n"},
        {"move scene 2 up", {0}, -2, OL_MOVE_UP, "S:2\nS:1\nC0\n  0:b1\n"},
        {"demote scene 1", {0}, -1, OL_DEMOTE, "S:1\nC0\n  0:b1\nS:2\n"},
        {"demote scene 2 without an outliner", {0}, -2, OL_DEMOTE, "S:1\nC0\n  0:b1\nS:2\n", false},
        {"move scene 2 up without an outliner", {0}, -2, OL_MOVE_UP, "S:1\nC0\n  0:b1\nS:2\n", false},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(2);
        pres_SetCurrent(p_);
        SceneChart* chart = AddBullets(p_, pres_FirstScene(p_), c.levels, "b");
        if (c.outliner) Open();
        std::string before = Outline(p_);
        ol_Batch(p_, 1);
        if (c.target >= 0) ol_ShiftBullet(p_, BulletList(chart)[size_t(c.target)], c.direction, 1);
        else ol_ShiftScene(p_, pres_SceneByNumber(p_, -c.target), c.direction);
        undo_close_group(p_->journal, nullptr);
        ol_Batch(p_, 0);
        EXPECT_EQ(Outline(p_), c.after);
        while (p_->journal->cursor > 0) Undo(p_);
        EXPECT_EQ(Outline(p_), before);
        app_DestroyPresentation(p_);
    }
}

// Move Up and Move Down of several selected scenes is one step: one Undo
// puts every scene back.
TEST_F(Outliner, MovingSelectedScenesIsOneUndoStep) {
    for (int d : {OL_MOVE_UP, OL_MOVE_DOWN}) {
        SCOPED_TRACE(d == OL_MOVE_UP ? "up" : "down");
        Make(4);
        pres_SetCurrent(p_);
        Open();
        const std::string before = Outline(p_);
        ClickIcon(pres_SceneByNumber(p_, 2));
        ClickIcon(pres_SceneByNumber(p_, 3), GLX_MOD_SHIFT);
        ASSERT_EQ(ol_FindState(p_)->selection->count, 2);
        ol_Batch(p_, 1);
        ol_ShiftSelection(p_, d);
        ol_Batch(p_, 0);
        ASSERT_NE(Outline(p_), before);
        Undo(p_);
        EXPECT_EQ(Outline(p_), before);
        app_DestroyPresentation(p_);
    }
}

// While selected scenes are dragged, the drop marker (a line in the
// selection colour in the left column) shows where they will go.
TEST_F(Outliner, TheDropMarkerShowsWhileScenesAreDragged) {
    Make(4);
    Open();
    ClickIcon(pres_SceneByNumber(p_, 2));
    OutlineLine* from = Line(pres_SceneByNumber(p_, 2));
    GlxRect four{};
    ASSERT_EQ(ol_SceneBox(p_, pres_SceneByNumber(p_, 4), &four), 0);
    Input(a_, GLX_INPUT_BUTTON_DOWN, from->icon.x + 4, from->icon.y + 4);
    Input(a_, GLX_INPUT_DRAG, from->icon.x + 4, four.y + 3);
    glx_EventProcessPending();
    OutlinerState* st = ol_FindState(p_);
    ASSERT_TRUE(st->marker_shown);
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    const int y = st->marker_rect.y + 5;
    int marked = 0;
    for (int x = 18; x < 18 + 46; x++)
        for (int dy = -1; dy <= 1; dy++)
            marked += (glx_ImagePixelRGB(shot, wr.x + x, wr.y + y + dy) & 0xFFFFFF) == 0x7F7FFFu;
    glx_ObjectDestroy(&shot->object);
    EXPECT_GT(marked, 40) << "the marker line is drawn";
    Input(a_, GLX_INPUT_BUTTON_UP, from->icon.x + 4, four.y + 3);
    EXPECT_EQ(Titles(p_), "1,3,4,2");
    EXPECT_FALSE(st->marker_shown);
}

// A drag in the left column from below the last scene up to the second
// shows the band in the drag colour while the pointer moves, and leaves
// nothing of it when the button comes up; the scenes whose number boxes
// lie inside it are selected.
TEST_F(Outliner, TheSelectionBandShowsWhileItIsDragged) {
    Make(4);
    Open();
    OutlineLine* two = Line(pres_SceneByNumber(p_, 2));
    GlxRect four{};
    ASSERT_EQ(ol_SceneBox(p_, pres_SceneByNumber(p_, 4), &four), 0);
    const int x0 = 10, y0 = four.y - 6, x1 = 100, y1 = two->icon.y + two->icon.h + 2;
    auto band_pixels = [&] {
        GlxImage* shot = glx_WindowSnapshot(&w_->window);
        if (!shot) return -1;
        GlxRect wr;
        glx_ItemGetWindowRect(a_, &wr);
        int n = 0;
        // The band's left and right edges, between its corners.
        for (int y = y0 + 4; y < y1 - 4; y++)
            for (int x : {x0, x1})
                for (int dx = -1; dx <= 1; dx++)
                    n += (glx_ImagePixelRGB(shot, wr.x + x + dx, wr.y + y) & 0xFFFFFF) == 0x4C4C4Cu;
        glx_ObjectDestroy(&shot->object);
        return n;
    };
    ASSERT_EQ(band_pixels(), 0);
    Input(a_, GLX_INPUT_BUTTON_DOWN, x0, y0);
    Input(a_, GLX_INPUT_DRAG, (x0 + x1) / 2, (y0 + y1) / 2);
    Input(a_, GLX_INPUT_DRAG, x1, y1);
    glx_EventProcessPending();
    EXPECT_GE(band_pixels(), 2 * (y1 - y0 - 8)) << "both edges of the band are drawn";
    Input(a_, GLX_INPUT_BUTTON_UP, x1, y1);
    glx_EventProcessPending();
    EXPECT_EQ(band_pixels(), 0) << "the band is gone";
    OutlinerState* st = ol_FindState(p_);
    EXPECT_EQ(st->selection->count, 3);
}

// The icons of chart and bullet lines show the program's pictures: the
// chart kind's picture (the one of the chart menus) one pixel inside the
// chart icon's frame, the bullet icon two pixels inside the bullet's.
TEST_F(Outliner, ChartAndBulletIconsShowTheProgramsPictures) {
    Make(1);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 0}, "b");
    ol_UpdateChartBullets(c);
    Open();
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(shot, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a_, &wr);
    auto same_share = [&](const GlxImage* picture, int x0, int y0) {
        int same = 0;
        for (int y = 0; y < picture->height; y++)
            for (int x = 0; x < picture->width; x++)
                same += (glx_ImagePixelRGB(shot, wr.x + x0 + x, wr.y + y0 + y) & 0xFFFFFF) ==
                        (glx_ImagePixelRGB(picture, x, y) & 0xFFFFFF);
        return double(same) / (picture->width * picture->height);
    };
    OutlineLine* chart = Line(c);
    ASSERT_TRUE(chart && chart->has_icon);
    GlxImage* chart_picture = app_ChartKindImage(c->kind);
    ASSERT_NE(chart_picture, nullptr);
    EXPECT_GT(same_share(chart_picture, chart->icon.x + 1, chart->icon.y + 1), 0.9);
    OutlineLine* bullet = Line(Bullets(c)->head->data);
    ASSERT_TRUE(bullet && bullet->has_icon);
    GlxImage* bullet_picture = app_BulletIcon();
    ASSERT_NE(bullet_picture, nullptr);
    // (The icon's frame is drawn over the picture's last rows.)
    EXPECT_GT(same_share(bullet_picture, bullet->icon.x + 2, bullet->icon.y + 2), 0.6);
    glx_ObjectDestroy(&shot->object);
}

TEST_F(Outliner, DraggingSceneNumberBoxesReordersScenes) {
    Make(6);
    Open();
    ClickIcon(pres_SceneByNumber(p_, 2));
    ClickIcon(pres_SceneByNumber(p_, 3), GLX_MOD_SHIFT);
    OutlineLine* from = Line(pres_SceneByNumber(p_, 2));
    GlxRect five{};
    ASSERT_EQ(ol_SceneBox(p_, pres_SceneByNumber(p_, 5), &five), 0);
    // Released in the lower half of scene 5's box: after scene 5.
    DragTo(a_, from->icon.x + 4, from->icon.y + 4, five.x + 10, five.y + 3);
    EXPECT_EQ(Titles(p_), "1,4,5,2,3,6");
    // Every number box shows its scene's new number.
    auto numbers = [&] {
        glx_ItemInvalidate(a_);
        glx_EventProcessPending();
        std::string out;
        for (int n = 1; n <= 6; n++) out += LaidOut(Line(pres_SceneByNumber(p_, n))->number_view) + " ";
        return out;
    };
    EXPECT_EQ(numbers(), "1 2 3 4 5 6 ");
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4,5,6");
    EXPECT_EQ(numbers(), "1 2 3 4 5 6 ");
}

// Clicks on the icons: a plain click selects the item alone and makes it
// current; Shift adds an item of the selection's own kind, takes away an
// item whose own entry is selected, and leaves alone an item of another
// kind or one that a selected scene already holds; a double click on a
// scene's number box opens the scene in the editor.
TEST_F(Outliner, IconClicksSelectByTheRulesOfTheirKind) {
    Make(3);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 0}, "b");
    Open();
    Scene* one = pres_SceneByNumber(p_, 1);
    Scene* two = pres_SceneByNumber(p_, 2);
    Scene* three = pres_SceneByNumber(p_, 3);
    std::vector<Bullet*> b = BulletList(c);
    auto selection = [&] {
        std::vector<void*> out;
        for (Ll2Node* n = ol_FindState(p_)->selection->head; n; n = n->next)
            out.push_back(static_cast<SelEntry*>(n->data)->item);
        return out;
    };
    using V = std::vector<void*>;
    struct Step {
        void* item;
        int mods;
        V want;
    };
    const Step steps[] = {
        {c, 0, V{c}},                       // a plain click: the chart alone
        {two, GLX_MOD_SHIFT, V{c}},         // another kind is not added
        {b[0], 0, V{b[0]}},                 // a plain click: the bullet alone
        {b[1], GLX_MOD_SHIFT, V{b[0], b[1]}},
        {b[0], GLX_MOD_SHIFT, V{b[1]}},     // its own entry goes
        {one, 0, V{one}},
        {c, GLX_MOD_SHIFT, V{one}},         // held by the selected scene: nothing
        {b[1], GLX_MOD_SHIFT, V{one}},
        {three, GLX_MOD_SHIFT, V{one, three}},
        {one, GLX_MOD_SHIFT, V{three}},
    };
    int i = 0;
    for (const Step& st : steps) {
        ClickIcon(st.item, st.mods);
        EXPECT_EQ(selection(), st.want) << "step " << i;
        i++;
    }
    EXPECT_EQ(pres_CurrentScene(p_), three);
    ClickIcon(b[1]);
    EXPECT_EQ(pres_CurrentBullet(p_), b[1]);
    EXPECT_EQ(pres_CurrentChart(p_), c);
    EXPECT_EQ(pres_CurrentScene(p_), one);
    // Two clicks in one place, as the user double-clicks.
    OutlineLine* l = Line(two);
    ClickIcon(two);
    Click(a_, l->icon.x + l->icon.w / 2, l->icon.y + l->icon.h / 2, 0, 2);
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p_), two);
    EXPECT_EQ(app_DocDialog(app_ViewWindow(p_, VIEW_KIND_EDITOR)), w_) << "the outliner's window shows the editor";
}

TEST_F(Outliner, CutCopyAndPasteOfBulletsAndScenes) {
    Make(3);
    SceneChart* c = AddBullets(p_, pres_FirstScene(p_), {0, 0, 0, 0}, "b");
    Open();
    std::vector<Bullet*> b = BulletList(c);
    ClickIcon(b[0]);
    ClickIcon(b[1], GLX_MOD_SHIFT);
    ClickIcon(b[2], GLX_MOD_SHIFT);
    ol_DeleteSelection(p_, 1);
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:b4\nS:2\nS:3\n");
    // Pasted after the current bullet.
    pres_SetCurrentBullet(p_, b[3]);
    EXPECT_EQ(ol_Paste(p_), 0);
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:b4\n  0:b1\n  0:b2\n  0:b3\nS:2\nS:3\n");
    Undo(p_);
    Undo(p_);
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:b1\n  0:b2\n  0:b3\n  0:b4\nS:2\nS:3\n");
    // Scenes: copy scene 3, paste after the current scene 1.
    ClickIcon(pres_SceneByNumber(p_, 3));
    ol_CopySelection(p_);
    pres_SetCurrentScene(p_, pres_FirstScene(p_));
    EXPECT_EQ(ol_Paste(p_), 0);
    EXPECT_EQ(Titles(p_), "1,3,2,3");
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3");
    // Cutting every bullet of the chart takes the chart too.
    for (Bullet* x : BulletList(c)) ClickIcon(x, x == b[0] ? 0 : GLX_MOD_SHIFT);
    ol_DeleteSelection(p_, 0);
    EXPECT_EQ(Outline(p_), "S:1\nS:2\nS:3\n");
}

// Whether a drawing's object list holds the object, walked from its head,
// and whether the walk agrees with the list's count and tail.
bool Holds(Vrect* d, DrawObject* o) {
    for (Ll2Node* n = d && d->objects ? d->objects->head : nullptr; n; n = n->next)
        if (n->data == o) return true;
    return false;
}
bool Sound(Vrect* d) {
    if (!d || !d->objects) return true;
    int32_t count = 0;
    Ll2Node* last = nullptr;
    for (Ll2Node* n = d->objects->head; n; n = n->next) {
        count++;
        last = n;
    }
    return count == d->objects->count && last == d->objects->tail;
}

// A bullet chart moved up out of its scene (Outline > Move Up on the
// chart) takes its object from that scene's drawing into the drawing of
// the scene before; Undo and Redo carry it back and forth, and neither
// drawing's list ever takes a node of the other's.
TEST_F(Outliner, AChartMovedToTheSceneBeforeTakesItsObjectIntoThatDrawing) {
    Make(2);
    Open();
    Scene* one = pres_SceneByNumber(p_, 1);
    Scene* two = pres_SceneByNumber(p_, 2);
    ASSERT_TRUE(one->drawing && two->drawing) << "new scenes have their drawings from the title master";
    SceneChart* c = AddBullets(p_, two, {0, 1}, "b");
    ASSERT_NE(c->object, nullptr);
    ASSERT_TRUE(Holds(two->drawing, c->object));
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_NE(bar, nullptr);
    ol_ClearSelection(p_);
    // The chart current, the caret in no line (as after a click on the
    // chart's icon).
    if (TextView* v = txt_ActiveView()) txt_ViewDeactivate(v);
    pres_SetCurrentScene(p_, two);
    pres_SetCurrentChart(p_, c);
    pres_SetCurrentBullet(p_, nullptr);
    struct Step {
        const char* command;
        Scene* holder;
        Scene* other;
    } steps[] = {{"MOVE_UP", one, two}, {"UNDO", two, one}, {"REDO", one, two}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.command);
        ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(st.command)));
        glx_EventProcessPending();
        EXPECT_EQ(pres_SceneOfChart(p_, c), st.holder);
        EXPECT_TRUE(Holds(st.holder->drawing, c->object));
        EXPECT_FALSE(Holds(st.other->drawing, c->object));
        EXPECT_TRUE(Sound(one->drawing));
        EXPECT_TRUE(Sound(two->drawing));
    }
}

// A scene without a drawing (as one read from a file that holds none, or
// made from a style whose title master has none) that gets a bullet chart
// in the outliner shows the chart when the editor first shows the scene:
// the drawing made then holds the chart's object.
TEST_F(Outliner, ASceneGivenItsDrawingLaterShowsTheChartsTheOutlinerGaveIt) {
    Make(2);
    Scene* two = pres_SceneByNumber(p_, 2);
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (two->scene_object) dh->scene_object_destroy(two->scene_object, two->drawing);
    two->scene_object = nullptr;
    if (two->drawing) dh->vrect_destroy(two->drawing);
    two->drawing = nullptr;
    Open();
    SceneChart* c = AddBullets(p_, two, {0, 1}, "b");
    ASSERT_EQ(two->drawing, nullptr);
    pres_SetCurrentScene(p_, two);
    Show(p_, VIEW_KIND_EDITOR);
    ASSERT_NE(two->drawing, nullptr) << "the editor makes the scene's drawing";
    ASSERT_NE(c->object, nullptr);
    EXPECT_TRUE(Holds(two->drawing, c->object));
    EXPECT_TRUE(Sound(two->drawing));
    // Its placeholders are there as well, and the chart stands in front.
    EXPECT_NE(pres_FindTextObject(two->drawing, two->title), nullptr);
    EXPECT_EQ(two->drawing->objects->tail->data, c->object);
}

// The bytes of the presentation's file, its bullet labels laid out as the
// outliner shows them.
std::string Bytes(Presentation* p) {
    for (Ll2Node* n = p->scenes->head; n; n = n->next)
        for (Ll2Node* c = static_cast<Scene*>(n->data)->charts->head; c; c = c->next)
            ol_UpdateChartBullets(static_cast<SceneChart*>(c->data));
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = ::open_memstream(&buf, &size);
    int rc = pres_WriteFile(f, p, nullptr);
    std::fclose(f);
    std::string out = rc == 0 ? std::string(buf, size) : "write failed " + std::to_string(rc);
    std::free(buf);
    return out;
}

// The questions the program asked (their tags) and the answers given.
std::vector<std::string> g_asked;
std::vector<int> g_answers;
int Answer(const char* tag, const GlxChar*, int, int) {
    g_asked.push_back(tag ? tag : "");
    if (g_answers.empty()) return 2;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

// What the user made: the outline, and every scene's drawing, object by
// object in stacking order, with its kind and bounds.
std::string Model(Presentation* p) {
    std::string out = Outline(p);
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        out += "drawing of " + Text(s->title) + ":";
        for (Ll2Node* o = s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; o; o = o->next) {
            auto* ob = static_cast<DrawObject*>(o->data);
            float b[4] = {};
            ob_Bounds(ob, b);
            out += " " + std::to_string(ob->kind) + "(" + std::to_string(int(b[0])) + "," + std::to_string(int(b[1])) +
                   "," + std::to_string(int(b[2])) + "," + std::to_string(int(b[3])) + ")";
        }
        out += "\n";
    }
    return out;
}

// A rectangle drawn on the scene, an object of its own drawing.
DrawObject* Rectangle(Scene* s) {
    const float r[4] = {100, 200, 300, 300};
    DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    Ll2List* one = ll2_create();
    ll2_append(one, o);
    vr_AddObjects(s->drawing, one, 0);
    ll2_destroy(one, nullptr, nullptr);
    return o;
}

// Demoting a scene keeps its title (a bullet of the scene before), its
// bullets and its charts, but not its drawing: before a scene that holds
// drawings of its own is demoted, by Tab in its title or Outline > Demote
// (the caret in its title, or the scene selected), the user is asked.  No
// leaves everything as it was; Yes demotes, and Undo and Redo give back
// every scene with its drawing.  A scene with nothing of its own is
// demoted without a question.
TEST_F(Outliner, DemotingASceneThatHoldsDrawingsAsksFirst) {
    Make(4);
    pres_SetCurrent(p_);
    AddBullets(p_, pres_FirstScene(p_), {0}, "a");
    Scene* two = pres_SceneByNumber(p_, 2);
    ASSERT_NE(two->drawing, nullptr);
    DrawObject* rect = Rectangle(two);
    AddBullets(p_, two, {0, 1}, "b");
    Open();
    undo_clear(p_->journal);
    const std::string before = Model(p_);
    const std::string outline = Outline(p_);
    // The document layer's questions go to the shell, as in the program.
    const PresShellHooks* program = pres_ShellHooks();
    PresShellHooks hooks = program ? *program : PresShellHooks{};
    hooks.notice = app_DocumentNotice;
    pres_SetShellHooks(&hooks);
    MsgObserver kept = msg_SetObserver(Answer);
    g_asked.clear();
    g_answers = {2};
    ClickText(two);
    Tab(0);
    EXPECT_EQ(g_asked, std::vector<std::string>{"OUTLINE1000"}) << "Tab asks first";
    EXPECT_EQ(Outline(p_), outline) << "No demotes nothing";
    EXPECT_TRUE(pres_SceneIsHeld(two, p_) && Holds(two->drawing, rect));
    // Outline > Demote with the caret in the title asks the same; Yes.
    g_asked.clear();
    g_answers = {1};
    command_dispatch(&w_->window.object, glx_InternTag("DEMOTE"), nullptr, nullptr);
    glx_EventProcessPending();
    EXPECT_EQ(g_asked, std::vector<std::string>{"OUTLINE1000"});
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:a1\n  0:2\n  0:b1\n  1:b2\nS:3\nS:4\n");
    const std::string after = Model(p_);
    Undo(p_);
    EXPECT_EQ(Model(p_), before) << "Undo gives the scene back with its drawing";
    EXPECT_TRUE(Holds(two->drawing, rect));
    Redo(p_);
    EXPECT_EQ(Model(p_), after);
    Undo(p_);
    EXPECT_EQ(Model(p_), before);
    // The scene selected by its number box is asked about the same; No.
    g_asked.clear();
    g_answers = {2};
    ClickIcon(two);
    command_dispatch(&w_->window.object, glx_InternTag("DEMOTE"), nullptr, nullptr);
    glx_EventProcessPending();
    EXPECT_EQ(g_asked, std::vector<std::string>{"OUTLINE1000"});
    EXPECT_EQ(Model(p_), before);
    // Scene 3 holds nothing of its own: Tab demotes it at once.
    g_asked.clear();
    ClickText(pres_SceneByNumber(p_, 3));
    Tab(0);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(Titles(p_), "1,2,4");
    msg_SetObserver(kept);
    pres_SetShellHooks(program);
}

// A command chosen while the caret is in a line acts on that line: not on
// another current scene, nor on a scene selected by its number box before
// the caret went into another title; Outline > Move Down and Move Up with
// only the caret in a title move that scene, the caret staying in it.
TEST_F(Outliner, OutlineCommandsActOnTheLineWithTheCaret) {
    Make(4);
    // Scene 3 current (the editor showed it), then the outliner opens with
    // the caret in the first line: Move Down moves the scene typed into.
    pres_SetCurrentScene(p_, pres_SceneByNumber(p_, 3));
    Open();
    auto menu = [&](const char* tag) {
        command_dispatch(&w_->window.object, glx_InternTag(tag), nullptr, nullptr);
        glx_EventProcessPending();
    };
    ASSERT_EQ(txt_ActiveView(), ol_FindLine(p_, pres_FirstScene(p_))->view);
    menu("MOVE_DOWN");
    EXPECT_EQ(Titles(p_), "2,1,3,4");
    Undo(p_);
    ASSERT_EQ(Titles(p_), "1,2,3,4");
    Scene* two = pres_SceneByNumber(p_, 2);
    Scene* three = pres_SceneByNumber(p_, 3);
    ClickIcon(three);
    ClickText(two);
    menu("DEMOTE");
    EXPECT_EQ(Outline(p_), "S:1\nC0\n  0:2\nS:3\nS:4\n") << "the caret's scene is demoted, not the one selected";
    Undo(p_);
    ASSERT_EQ(Titles(p_), "1,2,3,4");
    ClickText(two);
    ASSERT_TRUE(ol_FindLine(p_, two) && ol_FindLine(p_, two)->view);
    const int32_t caret = ol_FindLine(p_, two)->view->caret;
    ASSERT_GT(caret, 0) << "the click puts the caret after the title's character";
    menu("MOVE_DOWN");
    EXPECT_EQ(Titles(p_), "1,3,2,4");
    OutlineLine* line = ol_FindLine(p_, two);
    ASSERT_TRUE(line && line->view);
    EXPECT_EQ(txt_ActiveView(), line->view) << "the caret stays in the moved title";
    EXPECT_EQ(line->view->caret, caret) << "where it was";
    menu("MOVE_DOWN");
    EXPECT_EQ(Titles(p_), "1,3,4,2");
    menu("MOVE_UP");
    EXPECT_EQ(Titles(p_), "1,3,2,4");
    Undo(p_);
    EXPECT_EQ(Titles(p_), "1,3,4,2");
    while (p_->journal->cursor > 0) Undo(p_);
    EXPECT_EQ(Titles(p_), "1,2,3,4");
}

TEST_F(Outliner, ARandomRunOfOperationsUndoesAndRedoesToTheSameOutline) {
    Make(4);
    pres_SetCurrent(p_);
    for (int i = 1; i <= 3; i++) AddBullets(p_, pres_SceneByNumber(p_, i), {0, 1, 0, 2}, "s" + std::to_string(i) + "b");
    // Titles and bullets of several character runs (a bold word, a bigger
    // one), which a demote and a promote carry along and undo gives back.
    int k = 0;
    auto runs = [&](TextRecord* t, const std::string& text) {
        SetText(t, text);
        txt_SetStyle(t, 1, 0, 2, 2);
        txt_SetSize(t, uint32_t(20 + k++), 3, 2, 2);
    };
    for (int i = 1; i <= 4; i++) runs(pres_SceneByNumber(p_, i)->title, "title " + std::to_string(i));
    for (int i = 1; i <= 3; i++)
        for (Ll2Node* c = pres_SceneByNumber(p_, i)->charts->head; c; c = c->next)
            for (Bullet* b : BulletList(static_cast<SceneChart*>(c->data))) runs(b->text, "bullet " + std::to_string(k));
    Open();
    p_->journal->limit = 1000;
    const std::string first_bytes = Bytes(p_);
    ASSERT_EQ(first_bytes.rfind("RIFF", 0), 0u);
    std::string first_outline = Outline(p_);
    std::mt19937 rng(20261215);
    int groups = 0;
    for (int step = 0; step < 60; step++) {
        std::vector<Bullet*> bullets;
        for (Ll2Node* n = p_->scenes->head; n; n = n->next)
            for (Ll2Node* c = static_cast<Scene*>(n->data)->charts->head; c; c = c->next)
                for (Bullet* b : BulletList(static_cast<SceneChart*>(c->data))) bullets.push_back(b);
        int scenes = pres_SceneCount(p_);
        int before = p_->journal->cursor;
        ol_Batch(p_, 1);
        switch (rng() % 5) {
        case 0: case 1:
            if (!bullets.empty())
                ol_ShiftBullet(p_, bullets[rng() % bullets.size()], int(rng() % 4), 1);
            break;
        case 2: ol_ShiftScene(p_, pres_SceneByNumber(p_, 1 + int(rng() % scenes)), int(rng() % 2) ? OL_DEMOTE : OL_MOVE_DOWN); break;
        case 3:
            if (!bullets.empty()) {
                ol_ClearSelection(p_);
                clip_SelAddBullet(bullets[rng() % bullets.size()], p_, ol_FindState(p_)->selection);
                ol_DeleteSelection(p_, 1);
            }
            break;
        case 4:
            if (scenes > 1) {
                ol_ClearSelection(p_);
                clip_SelAddScene(pres_SceneByNumber(p_, 1 + int(rng() % scenes)), p_, ol_FindState(p_)->selection);
                ol_ShiftSelection(p_, int(rng() % 2) ? OL_MOVE_UP : OL_MOVE_DOWN);
            }
            break;
        }
        undo_close_group(p_->journal, nullptr);
        ol_Batch(p_, 0);
        if (p_->journal->cursor != before) groups++;
    }
    ASSERT_GT(groups, 10);
    std::string last_outline = Outline(p_);
    const std::string last_bytes = Bytes(p_);
    while (p_->journal->cursor > 0) Undo(p_);
    EXPECT_EQ(Outline(p_), first_outline);
    // The very bytes of the file: nothing the operations changed outside
    // the journal (bullet labels laid out in a text that was a title, the
    // colours a scene put back gets) is left behind.
    EXPECT_TRUE(Bytes(p_) == first_bytes) << "the file after undoing everything differs from the first";
    while (p_->journal->cursor < p_->journal->total) Redo(p_);
    EXPECT_EQ(Outline(p_), last_outline);
    EXPECT_TRUE(Bytes(p_) == last_bytes) << "the file after redoing everything differs from the last";
    // Reopened, the file reads back to the same outline, and from then on
    // a save and a reopen give the same bytes again.  (The first reopen
    // may write a colour of a master text in its palette form: colours
    // read from a file name the palette of the presentation read.)
    auto reopen = [](const std::string& bytes) -> Presentation* {
        FILE* in = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        if (!in) return nullptr;
        Presentation* p = pres_ReadFile(in, nullptr);
        std::fclose(in);
        return p;
    };
    Presentation* back = reopen(last_bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Outline(back), last_outline);
    const std::string once = Bytes(back);
    EXPECT_EQ(once.size(), last_bytes.size());
    pres_Destroy(back);
    back = reopen(once);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Outline(back), last_outline);
    EXPECT_TRUE(Bytes(back) == once) << "a reopened file writes other bytes";
    pres_Destroy(back);
}

}  // namespace

namespace {

using namespace viewstest;

// The Edit menu's commands go to the line being typed in: part of it
// copied and pasted elsewhere in the line (the scenes stay as they were),
// the paste undone, and a cut that takes characters, not lines.
TEST_F(Outliner, EditMenuCommandsGoToTheLineBeingTyped) {
    Make(3);
    Open();
    Scene* one = pres_FirstScene(p_);
    ClickText(one);
    ASSERT_NE(txt_ActiveView(), nullptr);
    for (char ch : std::string("abc")) Key(a_, ch);
    ASSERT_EQ(Text(one->title), "1abc");
    SelectChars(one, 2, 3);
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_NE(bar, nullptr);
    auto edit = [&](const char* tag) {
        EXPECT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    edit("COPY");
    EXPECT_EQ(Titles(p_), "1abc,2,3");
    Key(a_, GLX_KEY_HOME);
    edit("PASTE");
    EXPECT_EQ(Titles(p_), "bc1abc,2,3") << "the copy pasted into the line, no scene pasted";
    ASSERT_NE(txt_ActiveView(), nullptr);
    EXPECT_EQ(txt_ActiveView()->text, one->title);
    edit("UNDO");
    EXPECT_EQ(Titles(p_), "1abc,2,3");
    // A cut of the last character: the line loses it, the scenes stay.
    ClickText(one);
    SelectChars(one, 3, 3);
    edit("CUT");
    EXPECT_EQ(Titles(p_), "1ab,2,3");
    edit("PASTE");
    EXPECT_EQ(Titles(p_), "1abc,2,3");
    // With no line being typed in, Copy and Paste take whole scenes.
    if (TextView* v = txt_ActiveView()) txt_ViewDeactivate(v);
    ClickIcon(pres_SceneByNumber(p_, 2));
    edit("COPY");
    edit("PASTE");
    EXPECT_EQ(pres_SceneCount(p_), 4);
}

// Cut and Copy from the Edit menu put the text's own clip on the clipboard
// beside the plain text, so Paste brings back its colour and size, not
// only its characters.
TEST_F(Outliner, CutAndCopyKeepColourAndSizeThroughPaste) {
    Make(2);
    Open();
    Scene* one = pres_FirstScene(p_);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_NE(bar, nullptr);
    auto edit = [&](const char* tag) {
        EXPECT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    auto red_36 = [&](int32_t pos) {
        const CharAttrs* a = txt_CharAttrsAt(one->title, pos, nullptr);
        return a && pres_ColorEqual(&a->color, &red) && a->font.size == 36;
    };
    for (const char* road : {"CUT", "COPY"}) {
        SCOPED_TRACE(road);
        SetText(one->title, "1abc");   // "ab" red at 36 points
        ASSERT_EQ(txt_SetColor(one->title, &red, 1, 2, 2), 0);
        ASSERT_EQ(txt_SetSize(one->title, 36, 1, 2, 2), 0);
        ClickText(one);
        ASSERT_NE(txt_ActiveView(), nullptr);
        SelectChars(one, 1, 2);
        edit(road);
        EXPECT_TRUE(glx_ClipboardHasPrivate("ZEB_Kavalerion_Text")) << "the clip left the clipboard";
        EXPECT_TRUE(glx_ClipboardHasText());
        Key(a_, GLX_KEY_END);
        edit("PASTE");
        std::string want = std::string(road) == "CUT" ? "1cab" : "1abcab";
        ASSERT_EQ(Text(one->title), want);
        int32_t at = int32_t(want.size()) - 2;
        EXPECT_TRUE(red_36(at)) << "the pasted text lost its colour or size";
        EXPECT_TRUE(red_36(at + 1));
        EXPECT_FALSE(red_36(0));
    }
}

// Text pasted into a presentation takes its palette colours from that
// presentation's palette: with another presentation current (another
// palette), the pasted word still shows the colour of the word it was
// copied from.
TEST_F(Outliner, PastedPaletteColoursKeepThePalettePastedInto) {
    Presentation* p = Make(2);
    Open();
    Scene* one = pres_FirstScene(p);
    Palette* pal = pres_PaletteOf(p);
    ASSERT_NE(pal, nullptr);
    pres_ColorSetRGB(&pal->further[5], 200, 10, 10);
    ColorValue entry{};
    pres_ColorSetIndex(&entry, pal, PALETTE_SCHEME + 5);
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_NE(bar, nullptr);
    SetText(one->title, "1abc");
    ASSERT_EQ(txt_SetColor(one->title, &entry, 1, 2, 2), 0);
    ClickText(one);
    ASSERT_NE(txt_ActiveView(), nullptr);
    SelectChars(one, 1, 2);
    EXPECT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("COPY")));
    glx_EventProcessPending();
    Key(a_, GLX_KEY_END);
    EXPECT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("PASTE")));
    glx_EventProcessPending();
    ASSERT_EQ(Text(one->title), "1abcab");
    ColorValue pasted = txt_CharAttrsAt(one->title, 4, nullptr)->color;
    ASSERT_EQ(pasted.kind, CLR_INDEX);
    EXPECT_EQ(pasted.c.palette, pal) << "the pasted colour names no palette";
    // Another presentation with another colour at that entry becomes current.
    Presentation* q = Make(1);
    Palette* other = pres_PaletteOf(q);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, pal);
    pres_ColorSetRGB(&other->further[5], 10, 10, 200);
    pres_SetCurrent(q);
    int r0 = -1, g0 = -1, b0 = -1, r1 = -1, g1 = -1, b1 = -1;
    ColorValue copied = txt_CharAttrsAt(one->title, 1, nullptr)->color;
    ASSERT_EQ(pres_ColorToRGB(&copied, &r0, &g0, &b0), 0);
    ASSERT_EQ(pres_ColorToRGB(&pasted, &r1, &g1, &b1), 0);
    EXPECT_EQ(std::vector<int>({r0, g0, b0}), std::vector<int>({200, 10, 10}));
    EXPECT_EQ(std::vector<int>({r1, g1, b1}), std::vector<int>({200, 10, 10}));
}

class OutlinerKeys : public ViewsTest {
protected:
    GlxDialogItem* Open() {
        GlxDialog* w = Show(p_, VIEW_KIND_OUTLINER);
        return glx_DialogFindItemNamed(w, "O_DR");
    }
};

TEST_F(OutlinerKeys, ReturnInTheLastBulletMakesTheNextBulletOfItsLevel) {
    Make(2);
    SceneChart* c = AddBullets(p_, pres_SceneByNumber(p_, 2), {0, 2}, "b");
    GlxDialogItem* a = Open();
    ASSERT_NE(a, nullptr);
    Bullet* last = BulletList(c)[1];
    OutlineLine* l = ol_FindLine(p_, last);
    ASSERT_TRUE(l && l->view);
    Click(a, int(l->view->frame_x + l->view->frame_w - 4), int(l->view->frame_y + l->view->frame_h / 2));
    Key(a, GLX_KEY_RETURN);
    std::vector<Bullet*> b = BulletList(c);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2]->level, 2);
    EXPECT_EQ(pres_CurrentBullet(p_), b[2]);
    ASSERT_NE(txt_ActiveView(), nullptr);
    EXPECT_EQ(txt_ActiveView()->text, b[2]->text);
    // Typing goes into the new bullet.
    Key(a, 'z');
    EXPECT_EQ(Text(b[2]->text), "z");
    while (p_->journal->cursor > 0) Undo(p_);
    EXPECT_EQ(BulletList(c).size(), 2u);
}

TEST_F(OutlinerKeys, ABandOverSceneIconsSelectsThoseScenesAndPageKeysScroll) {
    Make(40);
    GlxDialogItem* a = Open();
    ASSERT_NE(a, nullptr);
    OutlinerState* st = ol_FindState(p_);
    ASSERT_GT(st->scroll_max, 0);
    EXPECT_EQ(st->scroll_pos, st->scroll_max);   // the top shows
    OutlineLine* two = ol_FindLine(p_, pres_SceneByNumber(p_, 2));
    OutlineLine* four = ol_FindLine(p_, pres_SceneByNumber(p_, 4));
    DragTo(a, 10, two->icon.y + two->icon.h + 2, 100, four->icon.y - 2);
    ASSERT_EQ(st->selection->count, 3);
    EXPECT_EQ(pres_CurrentScene(p_), pres_SceneByNumber(p_, 4));
    int32_t top = st->scroll_pos;
    Key(a, GLX_KEY_PAGE_DOWN);
    EXPECT_LT(st->scroll_pos, top);
    Key(a, GLX_KEY_END, GLX_MOD_CONTROL);
    EXPECT_EQ(st->scroll_pos, 0);
    Key(a, GLX_KEY_HOME, GLX_MOD_CONTROL);
    EXPECT_EQ(st->scroll_pos, st->scroll_max);
}

}  // namespace

namespace {

using namespace viewstest;

class OutlinerExpand : public ViewsTest {};

// Lines shown, top to bottom, as kinds ("S" scene, "s" subtitle, "f"
// footer, "C" chart, "b" bullet).
std::string Shown(Presentation* p) {
    std::string out;
    OutlinerState* st = ol_FindState(p);
    for (Ll2Node* n = st ? st->lines->head : nullptr; n; n = n->next) {
        auto* l = static_cast<OutlineLine*>(n->data);
        if (l->shown) out += "SsfCccb"[l->kind];
    }
    return out;
}

TEST_F(OutlinerExpand, CollapseFoldsSubtitlesAndExpandSceneShowsEveryLevel) {
    Make(2);
    Scene* one = pres_FirstScene(p_);
    if (!one->subtitle) GTEST_SKIP() << "the title master has no subtitle";
    SceneChart* c = AddBullets(p_, one, {0, 3}, "b");
    GlxDialog* w = Show(p_, VIEW_KIND_OUTLINER);
    ASSERT_NE(w, nullptr);
    std::string all = Shown(p_);
    EXPECT_NE(all.find("Cbb"), std::string::npos) << all;
    ol_CmdCollapseAll(p_);
    EXPECT_EQ(ol_ShowSAndF(p_), 1);
    ol_Layout(p_);
    EXPECT_EQ(Shown(p_), "SS");
    // EXPAND does not unfold the subtitles.
    ol_CmdExpandAll(p_);
    ol_Layout(p_);
    EXPECT_EQ(ol_ShowSAndF(p_), 1);
    EXPECT_NE(Shown(p_).find("SCbb"), std::string::npos) << Shown(p_);
    // Level 0 only, then the scene of a selected bullet expanded again.
    ol_SetExpandMode(p_, 1);
    ol_Layout(p_);
    EXPECT_NE(Shown(p_).find("SCbS"), std::string::npos) << Shown(p_);
    clip_SelAddBullet(BulletList(c)[0], p_, ol_FindState(p_)->selection);
    ol_CmdExpandScene(p_, 1);
    ol_Layout(p_);
    EXPECT_NE(Shown(p_).find("SCbbS"), std::string::npos) << Shown(p_);
}

// The outline commands from the program's own menu and tool bar: the
// entry and the cell of SHOW_S_AND_F tell what the command does next and
// follow COLLAPSE too; the scene entries of the menu expand and collapse
// the current scene.
TEST_F(OutlinerExpand, FoldControlsFollowTheOutlineAndSceneEntriesReachTheView) {
    Make(2);
    Scene* one = pres_FirstScene(p_);
    if (!one->subtitle) GTEST_SKIP() << "the title master has no subtitle";
    AddBullets(p_, one, {0, 1}, "b");
    GlxDialog* w = Show(p_, VIEW_KIND_OUTLINER);
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    GlxDialogItem* cell = glx_DialogFindItemNamed(w, "P_SHOW_S_AND_F");
    ASSERT_NE(cell, nullptr);
    auto title = [&] {
        GlxMenu* outline = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_OUTLINE"));
        EXPECT_NE(outline, nullptr);
        GlxChar* t = outline ? glx_MenuGetEntryTitle(outline, glx_InternTag("SHOW_S_AND_F")) : nullptr;
        std::string out = t ? glx_StringToStd(t) : "";
        glx_StringFree(t);
        return out;
    };
    // The cell's picture is one of the two pictures, compared pixel by pixel.
    auto picture_is = [&](const char* tag) {
        GlxImage* shown = glx_PaletteItemGetImage(cell, 0, 0);
        GlxImage* want = app_NamedImage(tag);
        if (!shown || !want || shown->width != want->width || shown->height != want->height) return false;
        for (int y = 0; y < want->height; y++)
            for (int x = 0; x < want->width; x++)
                if (glx_ImageGetPixel(shown, x, y) != glx_ImageGetPixel(want, x, y)) return false;
        return true;
    };
    const std::string show = glx_StringToStd(app_StringRef("C_SHOW_S_F"));
    const std::string hide = glx_StringToStd(app_StringRef("C_HIDE_S_F"));
    ASSERT_NE(show, hide);
    ASSERT_EQ(ol_ShowSAndF(p_), 0);
    EXPECT_EQ(title(), hide);
    EXPECT_TRUE(picture_is("SHOW_S_AND_F_ON_IMAGE"));
    const std::string all = Shown(p_);
    // Folding from the menu, unfolding from the tool bar's cell.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("SHOW_S_AND_F")));
    EXPECT_EQ(ol_ShowSAndF(p_), 1);
    EXPECT_EQ(title(), show);
    EXPECT_TRUE(picture_is("SHOW_S_AND_F_OFF_IMAGE"));
    EXPECT_EQ(Shown(p_).find('s'), std::string::npos) << Shown(p_);
    glx_IssueCommand(&cell->object, glx_InternTag("SHOW_S_AND_F"), nullptr);
    EXPECT_EQ(ol_ShowSAndF(p_), 0);
    EXPECT_EQ(title(), hide);
    EXPECT_TRUE(picture_is("SHOW_S_AND_F_ON_IMAGE"));
    EXPECT_EQ(Shown(p_), all);
    // COLLAPSE folds them too, and the controls say so.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("COLLAPSE")));
    EXPECT_EQ(ol_ShowSAndF(p_), 1);
    EXPECT_EQ(title(), show);
    EXPECT_TRUE(picture_is("SHOW_S_AND_F_OFF_IMAGE"));
    EXPECT_EQ(Shown(p_), "SS");
    // The scene entries act on the current scene.
    pres_SetCurrentScene(p_, one);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("EXPAND_SLIDE")));
    ol_Layout(p_);
    EXPECT_EQ(Shown(p_), "SCbbS");
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("COLLAPSE_SLIDE")));
    ol_Layout(p_);
    EXPECT_EQ(Shown(p_), "SS");
    // After COLLAPSE a new scene comes in collapsed, after EXPAND expanded.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("COLLAPSE")));
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_ADDSLIDE")));
    EXPECT_EQ(pres_CurrentScene(p_)->expanded, 0);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("EXPAND")));
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_ADDSLIDE")));
    EXPECT_EQ(pres_CurrentScene(p_)->expanded, 1);
    EXPECT_EQ(pres_SceneCount(p_), 4);
}

}  // namespace
