// Lock and unlock of the selection, editing objects as paths, text to path,
// and the link record and the text of the selection; each checked against
// the drawing's file form (and its pixels where a shape must stay).
#include "editor_fixture.h"

#include "core/array.h"
#include "document/pres_drawings.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "editor/ve_editfn.h"

namespace {
using namespace edtest;

class SelectionCmds : public EditorTest {
public:
    void SelectOnly(std::initializer_list<DrawObject*> list) {
        sel_list_update(v, 0);
        for (DrawObject* o : list) ve_SelectObject(v, o, 0, 0);
    }
    // The file form with nothing selected (the selection is put back).
    std::vector<unsigned char> Form() {
        Ll2List* keep = ve_Selection(v) ? ll2_copy(ve_Selection(v), nullptr, nullptr, nullptr) : nullptr;
        sel_list_update(v, 0);
        std::vector<unsigned char> f = FileForm(v);
        if (keep) {
            ve_SelectListQuiet(v, keep, 1);
            ll2_destroy(keep, nullptr, nullptr);
        }
        return f;
    }
    // The drawing's objects drawn one by one, page points as pixels.
    GlxImage* Pixels() {
        GlxImage* img = glx_ImageCreate(300, 200, 24);
        DrawDevice* d = dev_NewOnImage(img, 300, 200, 24);
        dev_SetCurrent(d);
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, 300, 200);
        Settle(v->objects);
        for (Ll2Node* n = v->objects->head; n; n = n->next) ob_Draw(static_cast<DrawObject*>(n->data), 0);
        dev_SetCurrent(nullptr);
        GlxImage* out = glx_ImageCopy(img);
        dev_Destroy(d);
        return out;
    }
    DrawObject* Text(const char* words, float x, float y) {
        float origin[2] = {x, y};
        DrawObject* o = ob_doc_New(presdraw::TextOfStr(words), origin, presdraw::Box(x, y, x + 200, y + 40),
                                   v->attrs, v->obm);
        ve_InsertObjectBefore(v, nullptr, o);
        return o;
    }
};

// The kind's lock operation reaches every selected object and the members
// of a selected group, and nothing else; unlock gives the file form back.
TEST_F(SelectionCmds, LockAndUnlockTouchTheSelectionOnly) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    DrawObject* c = Rect(40, 0, 50, 10);
    DrawObject* d = Rect(60, 0, 70, 10);
    SelectOnly({b, c});
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* g = ve_SelectionFirst(v);
    ASSERT_EQ(g->kind, OB_KIND_GROUP);
    sel_list_update(v, 0);
    std::vector<unsigned char> start = Form();
    int records = journal->total;
    uint32_t d_flags = d->flags;
    auto lock_word = [](DrawObject* o) {
        uint32_t w = 0;
        ob_GetAttr(o, int(AT_LOCK_WORD), &w, 0);
        return w;
    };
    uint32_t words[4];
    {
        int i = 0;
        for (DrawObject* o : {a, g, b, c}) words[i++] = lock_word(o);
    }
    SelectOnly({a, g});
    ASSERT_EQ(ve_LockSelection(v), 0);
    {
        int i = 0;
        for (DrawObject* o : {a, g, b, c}) {
            EXPECT_TRUE(o->flags & OB_LOCKED);
            EXPECT_TRUE(ob_IsLocked(o, LK_DELETE));
            // The kind's lock is the object's flag; its lock word stays.
            EXPECT_EQ(lock_word(o), words[i++]);
        }
    }
    EXPECT_FALSE(ob_IsLocked(d, LK_DELETE));
    EXPECT_EQ(d->flags, d_flags);
    EXPECT_NE(Form(), start);   // the lock is kept in the file form
    // The selection stays as it was; no undo entry.
    EXPECT_EQ(ve_SelectionCount(v), 2);
    EXPECT_EQ(journal->total, records);
    ASSERT_EQ(ve_UnlockSelection(v), 0);
    for (DrawObject* o : {a, g, b, c}) EXPECT_FALSE(o->flags & OB_LOCKED);
    EXPECT_FORM_EQ(Form(), start);
    // Locking a selection twice and unlocking once unlocks.
    ASSERT_EQ(ve_LockSelection(v), 0);
    ASSERT_EQ(ve_LockSelection(v), 0);
    ASSERT_EQ(ve_UnlockSelection(v), 0);
    EXPECT_FORM_EQ(Form(), start);
    // Handles are drawn in exclusive-or: off and on again leaves the cursor
    // stack and the handle state as they were.
    EXPECT_EQ(dev_CursorDepth(Dev()), 0);
    // No drawing, or one that is not being edited: refused.
    EXPECT_EQ(ve_LockSelection(nullptr), -1);
    EXPECT_EQ(ve_UnlockSelection(nullptr), -1);
    Vrect* other = vr_New(nullptr);
    EXPECT_EQ(ve_LockSelection(other), -1);
    EXPECT_EQ(ve_UnlockSelection(other), -1);
    vr_Destroy(other);
}

// Rectangles and circles become paths of the same shape (the same pixels),
// also after a move (their transformed outline), paths stay, other objects leave the selection; editing starts on the
// paths.  The conversion records no undo entry.
TEST_F(SelectionCmds, EditAsPathsKeepsTheShapes) {
    DrawObject* rr = ob_rf_New(20, 30, 80, 40, 6, v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, rr);
    DrawObject* circle = ob_circ_New(150, 60, 25, 1, 0.5f, 2.5f, 1, v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, circle);
    DrawObject* path = Rect(200, 100, 260, 160);
    DrawObject* text = Text("words", 10, 120);
    ColorValue c{};
    clr_SetRGB(&c, 10, 120, 240);
    for (DrawObject* o : {rr, circle}) ob_SetAttrs(o, int(AT_FILL_COLOR), &c, int(AT_FILL_KIND), int(PAINT_SOLID), 0);
    GlxImage* start_pixels = Pixels();
    std::vector<unsigned char> start = Form();
    // A move of the rounded rectangle first (one undo record).
    SelectOnly({rr});
    ASSERT_EQ(ve_AlignSelectionTo(v, 5, 40, 50), 0);
    GlxImage* moved_pixels = Pixels();
    EXPECT_GT(Differ(moved_pixels, start_pixels), 0);

    SelectOnly({rr, circle, path, text});
    EditState* st = ve_State(v);
    int layers = st->layers->count;
    ASSERT_EQ(ve_EditObjects(v), 0);
    EXPECT_EQ(rr->kind, OB_KIND_PATH);
    EXPECT_EQ(circle->kind, OB_KIND_PATH);
    EXPECT_EQ(path->kind, OB_KIND_PATH);
    EXPECT_EQ(text->kind, OB_KIND_TEXT);
    EXPECT_EQ(v->objects->count, 4);
    // The same shapes in the same places.
    GlxImage* after = Pixels();
    EXPECT_EQ(Differ(after, moved_pixels), 0);
    // Editing of the paths started: the text left the selection.
    EXPECT_FALSE(text->flags & OB_SELECTED);
    EXPECT_GE(st->layers->count, layers);
    ve_ExitLayers(v);
    // The conversion itself is not an edit: the path keeps its outline in
    // page points, so undoing the earlier move swaps identity matrices and
    // the path stays where it is (and touches nothing freed).
    undo_undo(journal);
    GlxImage* undone = Pixels();
    EXPECT_EQ(Differ(undone, after), 0);
    EXPECT_NE(Form(), start);
    // Nothing selected: nothing happens.
    sel_list_update(v, 0);
    std::vector<unsigned char> f = Form();
    EXPECT_EQ(ve_EditObjects(v), 0);
    EXPECT_FORM_EQ(Form(), f);
    for (GlxImage* i : {start_pixels, moved_pixels, after, undone}) glx_ImageDestroy(i);
}

// Text to path: the text's glyph outlines become one path object in the
// text's place, selected; undo gives the text back byte for byte, redo the
// path.  Two selected objects or a locked text: nothing happens.
TEST_F(SelectionCmds, TextToPathUndoesToTheTextByteForByte) {
    DrawObject* back = Rect(0, 0, 30, 30);
    DrawObject* text = Text("Outline", 20, 40);
    DrawObject* front = Rect(100, 100, 130, 130);
    // A dashed, thick text line that is locked against changes: the
    // outline takes neither the dash nor the width.
    GrowArray* pattern = array_create(2, sizeof(float));
    for (float f : {3.f, 2.f}) array_append(pattern, &f);
    DashRecord dash{0, pattern};
    ob_SetAttrs(text, int(AT_LINE_WIDTH), 4.0, int(AT_DASH), static_cast<const void*>(&dash), 0);
    array_destroy(pattern);
    ob_SetAttrs(text, int(AT_LOCK_ON), uint32_t(LK_LINEWIDTH | LK_LINEDASH | LK_FILLRULE), 0);
    std::vector<unsigned char> start = Form();
    // Refusals first.
    SelectOnly({text, front});
    int records = journal->total;
    EXPECT_EQ(ve_TextToPath(v), 0);
    EXPECT_EQ(journal->total, records);
    SelectOnly({text});
    text->flags |= OB_LOCKED;
    EXPECT_EQ(ve_TextToPath(v), 0);
    EXPECT_EQ(journal->total, records);
    text->flags &= ~OB_LOCKED;
    SelectOnly({back});
    EXPECT_EQ(ve_TextToPath(v), 0);   // not a text
    EXPECT_FORM_EQ(Form(), start);

    SelectOnly({text});
    ASSERT_EQ(ve_TextToPath(v), 0);
    if (text->list_node) GTEST_SKIP() << "no glyph outlines for the text's font here";
    ASSERT_EQ(v->objects->count, 3);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    DrawObject* p = ve_SelectionFirst(v);
    EXPECT_EQ(p->kind, OB_KIND_PATH);
    EXPECT_EQ(Index(p), 1);   // in the text's place
    EXPECT_EQ(Index(back), 0);
    EXPECT_EQ(Index(front), 2);
    float width = -1;
    uint32_t locks = 1;
    int32_t line = -1, fill = -1;
    ob_GetAttr(p, int(AT_LINE_WIDTH), &width, int(AT_LOCK_WORD), &locks, int(AT_LINE_KIND), &line,
               int(AT_FILL_KIND), &fill, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(locks, 0u);
    const DashRecord* outline_dash = nullptr;
    ob_GetAttr(p, int(AT_DASH), &outline_dash, 0);
    ASSERT_NE(outline_dash, nullptr);
    EXPECT_EQ(outline_dash->vector, nullptr);
    EXPECT_FALSE(line == PAINT_HOLLOW && fill == PAINT_HOLLOW);
    EXPECT_FALSE(p->flags & OB_LOCKED);
    float box[4];
    ASSERT_EQ(ob_Bounds(p, box), 0);
    EXPECT_GE(box[0], 19);
    EXPECT_LT(box[2], 221);
    std::vector<unsigned char> end = Form();
    // One undo step gives the text back, byte for byte.
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    undo_redo(journal);
    EXPECT_FORM_EQ(Form(), end);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
}

// The link record of the selection is shared by the selected objects;
// clearing it gives the file form back.  One selected object shows its
// record, others none.
TEST_F(SelectionCmds, LinkOfTheSelection) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    DrawObject* c = Rect(40, 0, 50, 10);
    std::vector<unsigned char> start = Form();
    SelectOnly({a, c});
    LinkRecord* link = link_New(LINK_TARGET);
    link_SetString(&link->url, u"file:///talk.zeb#2");
    ASSERT_EQ(ve_SetSelectionLink(v, link), 0);
    EXPECT_EQ(ob_HostData(a), link);
    EXPECT_EQ(ob_HostData(c), link);
    EXPECT_EQ(ob_HostData(b), nullptr);
    EXPECT_EQ(link->holders, 2);
    EXPECT_EQ(ve_SelectedObjectLink(v), nullptr);
    SelectOnly({c});
    EXPECT_EQ(ve_SelectedObjectLink(v), link);
    SelectOnly({b});
    EXPECT_EQ(ve_SelectedObjectLink(v), nullptr);
    SelectOnly({});
    EXPECT_EQ(ve_SelectedObjectLink(v), nullptr);
    // The record is written once and named by both objects.
    EXPECT_NE(Form(), start);
    SelectOnly({a, c});
    ASSERT_EQ(ve_SetSelectionLink(v, nullptr), 0);   // the last hold frees it
    EXPECT_FORM_EQ(Form(), start);
    EXPECT_EQ(ve_SetSelectionLink(nullptr, nullptr), -1);
}

// The text of an object and of the selection: a text's own record, a
// bullet chart's first entry, the first text among a group's members (at
// any depth, in member order), none for other kinds.
TEST_F(SelectionCmds, TextOfTheSelection) {
    DrawObject* r = Rect(0, 0, 10, 10);
    DrawObject* t1 = Text("first", 10, 10);
    DrawObject* t2 = Text("second", 10, 60);
    DrawObject* r2 = Rect(50, 50, 60, 60);
    SelectOnly({r2, t2});
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* inner = ve_SelectionFirst(v);
    SelectOnly({r, inner});
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* outer = ve_SelectionFirst(v);
    auto text_of = [](DrawObject* o) { return static_cast<DocKindData*>(o->kind_data)->text; };
    EXPECT_EQ(ve_ObjectText(t1), text_of(t1));
    EXPECT_EQ(ve_ObjectText(r), nullptr);
    EXPECT_EQ(ve_ObjectText(inner), text_of(t2));
    EXPECT_EQ(ve_ObjectText(outer), text_of(t2));
    EXPECT_EQ(ve_ObjectText(nullptr), nullptr);
    // The selection's first text, in selection order.
    SelectOnly({outer, t1});
    EXPECT_EQ(ve_SelectionFirstText(v), text_of(t2));
    SelectOnly({t1, outer});
    EXPECT_EQ(ve_SelectedText(v), text_of(t1));
    SelectOnly({});
    EXPECT_EQ(ve_SelectedText(v), nullptr);
    EXPECT_EQ(ve_SelectedText(nullptr), nullptr);
    // A bullet chart: the text of its first entry.
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    ASSERT_NE(chart, nullptr);
    float origin[2] = {100, 100};
    DrawObject* bc = ob_bch_New(chart, origin, presdraw::Box(100, 100, 200, 150), v->attrs, v->obm);
    ASSERT_NE(bc, nullptr);
    auto* first = static_cast<Bullet*>(static_cast<Ll2List*>(chart->content)->head->data);
    EXPECT_EQ(ve_ObjectText(bc), first->text);
    ob_Destroy(bc);   // takes its chart with it
}

}  // namespace
