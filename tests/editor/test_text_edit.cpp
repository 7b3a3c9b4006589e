// test_text_edit.cpp - text objects and bullet charts edited in place,
// driven through the kit's simulated input: the text tool, typing into a
// new and an existing text and into a bullet chart, the caret placed by
// clicks, selections by pointer and keys, leaving the editing, moving it
// between objects, undo and redo of everything typed, and the file form
// of what was typed after saving and reading it again.
#include "editor_fixture.h"

#include <string>

#include "document/pres_model.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/ob_text_display.h"
#include "editor/ve_editfn.h"
#include "editor/ve_text.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

using namespace edtest;

namespace {

std::u16string Chars(TextRecord* t) {
    return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length));
}
TextRecord* TextOf(DrawObject* o) { return static_cast<DocKindData*>(o->kind_data)->text; }
std::u16string U(const char* s) { return glx_StringFromStd(s); }

// The text engine records its snapshots on the journal the editor uses,
// as it does in the program (both are the current presentation's).
UndoJournal* EditorJournal(const TextRecord*) { return ve_UndoJournal(); }

class TextEditTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        txt_SetJournalSource(EditorJournal);
    }
    void TearDown() override {
        ve_ExitLayers(v);
        EditorTest::TearDown();
    }

public:
    void Type(const char* s) {
        std::vector<GlxInputEvent> script;
        for (const char* c = s; *c; c++) {
            int key = *c == '\n' ? int(GLX_KEY_RETURN) : int((unsigned char)*c);
            script.push_back(Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, key));
            script.push_back(Ev(GLX_INPUT_KEY_UP, 10, 10, 0, key));
        }
        Play(script);
    }
    void Press(float x, float y, int button, int clicks = 1) {
        GlxInputEvent d = Ev(GLX_INPUT_BUTTON_DOWN, x, y), u = Ev(GLX_INPUT_BUTTON_UP, x, y);
        d.button = u.button = button;
        d.click_count = u.click_count = clicks;
        Play({d, u});
    }
    void DoubleClick(float x, float y) {
        GlxInputEvent d1 = Ev(GLX_INPUT_BUTTON_DOWN, x, y), u1 = Ev(GLX_INPUT_BUTTON_UP, x, y);
        GlxInputEvent d2 = d1, u2 = u1;
        d1.click_count = u1.click_count = 1;
        d2.click_count = u2.click_count = 2;
        Play({d1, u1, d2, u2});
    }
    // A text object with `text` in the frame (x0, y0)-(x1, y1), in front.
    DrawObject* Text(const char* text, float x0, float y0, float x1, float y1) {
        std::u16string u = U(text);
        TextRecord* t = ve_TextFromString(u.c_str());
        float r[4] = {x0, y0, x1, y1};
        float origin[2] = {x0, y0};
        DrawObject* o = ob_doc_New(t, origin, path_NewRect(r), v->attrs, v->obm);
        ob_SetAttrs(o, int(AT_LINE_KIND), -1, int(AT_FILL_KIND), -1, 0);
        ve_InsertObjectBefore(v, nullptr, o);
        vr_repaint_views(v);
        glx_EventProcessPending();
        return o;
    }
    // The page x on line y where the view's hit test first reaches `pos`.
    static float XAt(TextView* view, int32_t pos, float y) {
        bool on_line = false;   // left of the line the hit test gives the end
        for (float x = 101; x < 600; x += 0.25f) {
            GlxInputEvent probe = Ev(GLX_INPUT_BUTTON_DOWN, x, y);
            int32_t at = txt_ViewHitTest(view, float(probe.x), float(probe.y), 1, 1);
            if (at <= pos) on_line = true;
            if (on_line && at >= pos) return x;
        }
        return 0;
    }
    int LayerKind() {
        EditLayer* l = ve_CurrentLayer(v);
        return l ? l->kind : -1;
    }
    // Undoes everything, checking each form, then redoes everything.
    void UndoRedoAll(const std::vector<std::vector<unsigned char>>& forms) {
        for (size_t i = forms.size() - 1; i-- > 0;) {
            ASSERT_EQ(undo_undo(journal), 0);
            EXPECT_FORM_EQ(FileForm(v), forms[i]);
        }
        for (size_t i = 1; i < forms.size(); i++) {
            ASSERT_EQ(undo_redo(journal), 0);
            EXPECT_FORM_EQ(FileForm(v), forms[i]);
        }
    }
};

TEST_F(TextEditTest, TheTextToolMakesAFrameAndTypingFillsIt) {
    struct Case {
        bool drag;
        float frame[4];
    } cases[] = {{false, {100, 100, 200, 125}}, {true, {50, 60, 250, 160}}};
    for (const Case& c : cases) {
        ASSERT_EQ(ve_SetTool(v, TOOL_TEXT, 0), 0);
        if (c.drag) Drag(c.frame[0], c.frame[1], c.frame[2], c.frame[3]);
        else Click(c.frame[0], c.frame[1]);
        ASSERT_EQ(v->objects->count, c.drag ? 2 : 1);
        auto* o = static_cast<DrawObject*>(v->objects->tail->data);
        ASSERT_EQ(o->kind, OB_KIND_TEXT);
        float b[4];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], c.frame[k], 1.01) << k;
        int32_t line = 0, fill = 0;
        ob_GetAttr(o, AT_LINE_KIND, &line, AT_FILL_KIND, &fill, AT_END);
        EXPECT_EQ(line, -1);
        EXPECT_EQ(fill, -1);
        auto* d = static_cast<DocKindData*>(o->kind_data);
        EXPECT_EQ(d->doc_flags & 0x54u, 0x54u);
        // Editing began at once: the layer, the mark, the caret.
        EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
        EXPECT_EQ(ve_EditedTextObject(v), o);
        EXPECT_TRUE(o->flags & VE_OB_EDITING);
        EXPECT_EQ(ob_doc_IsEditing(o), 1);
        EXPECT_EQ(txt_ActiveView(), ob_doc_View(o));
        Type("Hi there");
        EXPECT_EQ(Chars(TextOf(o)), u"Hi there\n");
        // Escape is the text editor's command prefix, twice as once: the
        // editing goes on.  The right button leaves it, the object selected.
        Key(GLX_KEY_ESCAPE);
        EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
        Key(GLX_KEY_ESCAPE);
        EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
        EXPECT_EQ(ve_EditedTextObject(v), o);
        Press(c.frame[0] + 10, c.frame[1] + 10, 2);
        EXPECT_EQ(LayerKind(), 0);
        EXPECT_FALSE(o->flags & VE_OB_EDITING);
        EXPECT_EQ(ob_doc_IsEditing(o), 0);
        EXPECT_EQ(ve_SelectionFirst(v), o);
        EXPECT_EQ(Chars(TextOf(o)), u"Hi there\n");
    }
}

TEST_F(TextEditTest, UndoTakesBackTypingThenTheObjectAndRedoReplaysBoth) {
    std::vector<std::vector<unsigned char>> forms{FileForm(v)};
    ASSERT_EQ(ve_SetTool(v, TOOL_TEXT, 0), 0);
    Click(120, 200);
    DrawObject* o = ve_EditedTextObject(v);
    ASSERT_NE(o, nullptr);
    Type("abc");
    Press(500, 20, 0);   // a click on empty space ends the editing
    EXPECT_EQ(LayerKind(), 0);
    ASSERT_EQ(Chars(TextOf(o)), u"abc\n");
    std::vector<unsigned char> typed = FileForm(v);
    ASSERT_EQ(undo_undo(journal), 0);
    EXPECT_EQ(Chars(TextOf(o)), u"\n");
    ASSERT_EQ(undo_undo(journal), 0);
    EXPECT_EQ(v->objects->count, 0);
    EXPECT_FORM_EQ(FileForm(v), forms[0]);
    ASSERT_EQ(undo_redo(journal), 0);
    ASSERT_EQ(undo_redo(journal), 0);
    EXPECT_EQ(Chars(TextOf(o)), u"abc\n");
    EXPECT_FORM_EQ(FileForm(v), typed);
}

TEST_F(TextEditTest, ClicksPlaceTheCaretAndPointerAndKeysSelect) {
    DrawObject* o = Text("hello world", 100, 100, 400, 140);
    DoubleClick(110, 106);
    ASSERT_EQ(LayerKind(), OB_KIND_TEXT);
    TextView* view = ob_doc_View(o);
    ASSERT_NE(view, nullptr);
    // A click at the far end of the line puts the caret after "world".

    Press(390, 106, 0);
    EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
    EXPECT_EQ(view->caret, 11);
    Type("!");
    EXPECT_EQ(Chars(TextOf(o)), u"hello world!\n");
    // A press with shift held extends a selection to the press; typing
    // replaces the selection.
    TextRecord* t = TextOf(o);
    float y = 106;
    auto replaced = [&](const std::u16string& by) {
        std::u16string before = Chars(t);
        int32_t lo = std::min(t->sel_anchor, t->sel_end), hi = std::max(t->sel_anchor, t->sel_end);
        // The selection's ends are both inside it.
        return before.substr(0, size_t(lo)) + by + before.substr(size_t(hi) + 1);
    };
    float x10 = XAt(view, 10, y);
    ASSERT_GT(x10, 101);
    GlxInputEvent sd = Ev(GLX_INPUT_BUTTON_DOWN, x10, y, GLX_MOD_SHIFT), su = Ev(GLX_INPUT_BUTTON_UP, x10, y, GLX_MOD_SHIFT);
    sd.click_count = su.click_count = 1;
    ShiftDown();
    Play({sd, su});
    ShiftUp();
    EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
    ASSERT_NE(t->sel_anchor, -1);
    EXPECT_LT(std::min(t->sel_anchor, t->sel_end), 11);
    EXPECT_LT(std::min(t->sel_anchor, t->sel_end), std::max(t->sel_anchor, t->sel_end));
    std::u16string expect = replaced(u"D");
    Type("D");
    EXPECT_EQ(Chars(t), expect);
    // A drag from the start across the first word selects it; typing
    // replaces it.
    float start_x = XAt(view, 0, y), end_x = XAt(view, 6, y);
    ASSERT_GT(end_x, start_x);
    GlxInputEvent down = Ev(GLX_INPUT_BUTTON_DOWN, start_x, y), drag = Ev(GLX_INPUT_DRAG, (start_x + end_x) / 2, y);
    GlxInputEvent drag2 = Ev(GLX_INPUT_DRAG, end_x, y), up = Ev(GLX_INPUT_BUTTON_UP, end_x, y);
    down.click_count = up.click_count = 1;
    Play({down, drag, drag2, up});
    EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
    EXPECT_EQ(std::min(t->sel_anchor, t->sel_end), 0);
    EXPECT_GE(std::max(t->sel_anchor, t->sel_end), 5);
    expect = replaced(u"HELLO");
    Type("HELLO");
    EXPECT_EQ(Chars(t), expect);
    EXPECT_EQ(Chars(t).substr(0, 5), u"HELLO");
    // The right button ends the editing wherever it is pressed.
    Press(200, 106, 2);
    EXPECT_EQ(LayerKind(), 0);
    EXPECT_EQ(ob_doc_IsEditing(o), 0);
}

TEST_F(TextEditTest, ClicksMoveTheEditingBetweenTextsAndOutOfIt) {
    DrawObject* a = Text("first", 50, 50, 250, 80);
    DrawObject* b = Text("second", 50, 200, 250, 230);
    DrawObject* r = Rect(400, 50, 500, 150);
    DoubleClick(60, 60);
    ASSERT_EQ(ve_EditedTextObject(v), a);
    int layers = ve_State(v)->layers->count;
    Press(240, 210, 0);   // into the other text: the same layer edits it
    EXPECT_EQ(ve_State(v)->layers->count, layers);
    EXPECT_EQ(ve_EditedTextObject(v), b);
    EXPECT_FALSE(a->flags & VE_OB_EDITING);
    EXPECT_EQ(ob_doc_IsEditing(a), 0);
    EXPECT_TRUE(b->flags & VE_OB_EDITING);
    EXPECT_EQ(txt_ActiveView(), ob_doc_View(b));
    EXPECT_EQ(ob_doc_View(b)->caret, 6);   // the click's place: after "second"
    Type("!");
    EXPECT_EQ(Chars(TextOf(b)), u"second!\n");
    EXPECT_EQ(Chars(TextOf(a)), u"first\n");
    // A click on another kind of object ends the editing and selects it.
    Press(450, 100, 0);
    EXPECT_EQ(LayerKind(), 0);
    EXPECT_EQ(ob_doc_IsEditing(b), 0);
    EXPECT_EQ(ve_SelectionFirst(v), r);
    EXPECT_EQ(ve_SelectionCount(v), 1);
}

TEST_F(TextEditTest, AnEditedTextSavesAndReadsBackAsTyped) {
    DrawObject* o = Text("Line one", 100, 100, 400, 160);
    DoubleClick(110, 112);
    Press(390, 112, 0);
    Type("\nLine two");
    Press(550, 350, 0);
    ASSERT_EQ(LayerKind(), 0);
    EXPECT_EQ(Chars(TextOf(o)), u"Line one\nLine two\n");
    // Saved and read back: the typed text and frame; saving what was read
    // and reading it again gives the same bytes.
    std::vector<unsigned char> saved = FileForm(v);
    auto reopen = [](Ll2List* objects) {
        FILE* f = std::tmpfile();
        EXPECT_EQ(ob_list_file_write(f, objects, nullptr), 0);
        std::rewind(f);
        Ll2List* back = ob_list_file_read(f, nullptr);
        std::fclose(f);
        Vrect* other = vr_New(nullptr);
        for (Ll2Node* n = back ? back->head : nullptr; n; n = n->next) ll2_append(other->objects, n->data);
        if (back) ll2_destroy(back, nullptr, nullptr);
        return other;
    };
    Vrect* once = reopen(v->objects);
    ASSERT_EQ(once->objects->count, 1);
    auto* read = static_cast<DrawObject*>(once->objects->head->data);
    EXPECT_EQ(Chars(TextOf(read)), u"Line one\nLine two\n");
    float a[4], b[4];
    ASSERT_EQ(ob_ModelBounds(o, a), 0);
    ASSERT_EQ(ob_ModelBounds(read, b), 0);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(a[k], b[k]);
    std::vector<unsigned char> first = FileForm(once);
    EXPECT_EQ(first.size(), saved.size());
    Vrect* twice = reopen(once->objects);
    EXPECT_FORM_EQ(FileForm(twice), first);
    vr_Destroy(once);
    vr_Destroy(twice);
}

// A bullet chart of the current presentation, in the drawing.
struct Bullets {
    Presentation* p = pres_New();
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 0);
    DrawObject* o = nullptr;
    Bullets(Vrect* v, std::initializer_list<const char*> texts) {
        Scene* s = pres_SceneNew(nullptr, 0);
        pres_InsertScene(s, p, 1, 0);
        AddChartToSlide(p, chart, s, nullptr, 0);
        Bullet* after = nullptr;
        for (const char* t : texts) {
            Bullet* b = pres_BulletNew(0);
            std::u16string u = glx_StringFromStd(t);
            txt_InsertString(b->text, 0, u.c_str(), 0, 2);
            pres_InsertBullet(p, b, chart, after, 0);
            after = b;
        }
        float origin[2] = {300, 150};
        float r[4] = {300, 150, 560, 300};
        o = ob_bch_New(chart, origin, path_NewRect(r), v->attrs, v->obm);
        ob_ChartRetain(chart);
        chart->object = o;
        ve_InsertObjectBefore(v, nullptr, o);
        pres_OpenListAdd(p);
        pres_SetCurrent(p);
        pres_SetCurrentScene(p, s);
        pres_SetCurrentChart(p, chart);
    }
    ~Bullets() {
        pres_OpenListRemove(p);
        if (pres_Current() == p) pres_SetCurrent(nullptr);
        pres_Destroy(p);
    }
    Bullet* bullet(int i) const {
        Ll2Node* n = static_cast<Ll2List*>(chart->content)->head;
        while (i-- > 0) n = n->next;
        return static_cast<Bullet*>(n->data);
    }
};

TEST_F(TextEditTest, TypingIntoABulletChartRedisplaysItAndUndoes) {
    DrawObject* t = Text("a text", 50, 50, 250, 80);
    {
        Bullets bc(v, {"alpha", "beta"});
        // The presentation's start-up points the text engine at its own
        // journal: back to the editor's.
        txt_SetJournalSource(EditorJournal);
        vr_repaint_views(v);
        glx_EventProcessPending();
        std::vector<std::vector<unsigned char>> forms{FileForm(v)};
        ve_SelectObject(v, bc.o, 1, 0);
        ASSERT_EQ(ve_EditSelection(v), 0);
        ASSERT_EQ(LayerKind(), OB_KIND_BCHART);
        EXPECT_TRUE(bc.o->flags & VE_OB_EDITING);
        glx_EventProcessPending();
        // Find the first bullet's line and click at its end.
        Ll2List* views = ob_bch_Views(bc.o);
        ASSERT_NE(views, nullptr);
        auto* first = static_cast<TextView*>(views->head->data);
        float at[2] = {0, 0};
        for (float y = 300; y >= 150 && at[0] == 0; y -= 1)
            for (float x = 550; x > 300; x -= 2) {
                GlxInputEvent probe = Ev(GLX_INPUT_BUTTON_DOWN, x, y);
                if (ob_TextViewContains(first, float(probe.x), float(probe.y))) {
                    at[0] = x;
                    at[1] = y;
                    break;
                }
            }
        ASSERT_NE(at[0], 0);
        Press(at[0], at[1], 0);
        EXPECT_EQ(LayerKind(), OB_KIND_BCHART);
        EXPECT_EQ(txt_ActiveView(), first);
        Type("X");
        EXPECT_EQ(Chars(bc.bullet(0)->text), u"alphaX\n");
        EXPECT_EQ(Chars(bc.bullet(1)->text), u"beta\n");
        int repaints = g_repaints;
        // A click on the text object moves the editing to it, as a text.
        Press(240, 70, 0);
        EXPECT_EQ(LayerKind(), OB_KIND_TEXT);
        EXPECT_EQ(ve_EditedTextObject(v), t);
        EXPECT_FALSE(bc.o->flags & VE_OB_EDITING);
        EXPECT_EQ(ob_bch_IsEditing(bc.o), 0);
        // The chart was shown again with its new text when its editing ended.
        EXPECT_GT(g_repaints, repaints);
        Type("?");
        EXPECT_EQ(Chars(TextOf(t)), u"a text?\n");
        Press(240, 70, 2);
        EXPECT_EQ(LayerKind(), 0);
        // Undo takes back both texts, redo replays them (the selection,
        // which the file form keeps, as it was).
        sel_list_update(v, 0);
        while (journal->cursor > 0) ASSERT_EQ(undo_undo(journal), 0);
        EXPECT_EQ(Chars(bc.bullet(0)->text), u"alpha\n");
        EXPECT_EQ(Chars(TextOf(t)), u"a text\n");
        EXPECT_FORM_EQ(FileForm(v), forms[0]);
        while (journal->cursor < journal->total) ASSERT_EQ(undo_redo(journal), 0);
        EXPECT_EQ(Chars(bc.bullet(0)->text), u"alphaX\n");
        EXPECT_EQ(Chars(TextOf(t)), u"a text?\n");
        undo_clear(journal);
        ve_RemoveObject(v, bc.o, 0);
        bc.chart->object = nullptr;
        ob_Destroy(bc.o);
    }
}

}  // namespace



namespace {

// Scaling a text-bearing object by a handle: undo gives the drawing back
// byte for byte, redo gives the scaled one.
TEST_F(TextEditTest, ScalingByAHandleUndoesExactly) {
    Bullets bc(v, {"alpha", "beta"});
    txt_SetJournalSource(EditorJournal);
    DrawObject* t = Text("some text", 50, 50, 250, 90);
    vr_repaint_views(v);
    glx_EventProcessPending();
    struct Case {
        DrawObject* o;
        float corner[2], to[2];
    } cases[] = {{bc.o, {560, 300}, {590, 360}}, {t, {250, 90}, {290, 120}}};
    for (const Case& c : cases) {
        sel_list_update(v, 0);
        std::vector<unsigned char> before = FileForm(v);
        ve_SelectObject(v, c.o, 1, 1);
        ve_SelectionHandlesRebuild(v);
        int32_t cursor = journal->cursor;
        Drag(c.corner[0], c.corner[1], c.to[0], c.to[1]);
        ASSERT_GT(journal->cursor, cursor) << c.o->kind;
        float b[4];
        ASSERT_EQ(ob_ModelBounds(c.o, b), 0);
        if (c.o->kind == OB_KIND_TEXT) {
            // The frame took the scale; the text keeps its size.
            EXPECT_TRUE(ob_MatrixIsIdentity(c.o->matrix));
            EXPECT_NEAR(b[2], c.to[0], 1.01);
            EXPECT_NEAR(b[3], c.to[1], 1.01);
            EXPECT_NEAR(b[0], 50, 0.01);
            auto* d = static_cast<DocKindData*>(c.o->kind_data);
            EXPECT_FLOAT_EQ(d->origin[0], b[0]);
            EXPECT_FLOAT_EQ(d->origin[1], b[1]);
        }
        sel_list_update(v, 0);
        std::vector<unsigned char> after = FileForm(v);
        EXPECT_NE(before, after) << c.o->kind;
        while (journal->cursor > cursor) ASSERT_EQ(undo_undo(journal), 0);
        sel_list_update(v, 0);
        EXPECT_FORM_EQ(FileForm(v), before);
        while (journal->cursor < journal->total) ASSERT_EQ(undo_redo(journal), 0);
        sel_list_update(v, 0);
        EXPECT_FORM_EQ(FileForm(v), after);
    }
    undo_clear(journal);
    ve_RemoveObject(v, bc.o, 0);
    bc.chart->object = nullptr;
    ob_Destroy(bc.o);
}

}  // namespace
