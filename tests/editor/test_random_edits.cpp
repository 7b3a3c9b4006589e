// test_random_edits.cpp - a long random sequence of editor operations
// (fixed seed) through the tools, gestures and commands a user reaches:
// create rectangles and texts, select, move by dragging, scale, rotate,
// group, ungroup, type into texts, delete, copy and paste.  The drawing's
// file form is kept after every step; undoing everything passes through
// each of them in turn back to the start, and redoing everything passes
// through them again to the end.
#include "editor_fixture.h"

#include <cmath>
#include <random>

#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_geom.h"
#include "editor/ve_text.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_xform.h"
#include "text/txt_record.h"

using namespace edtest;

namespace {

UndoJournal* EditorJournal(const TextRecord*) { return ve_UndoJournal(); }

class RandomEdits : public EditorTest {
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
    // The file form with nothing selected (the selection is not an edit,
    // but the form keeps it).
    std::vector<unsigned char> Form() {
        ve_ExitLayers(v);
        sel_list_update(v, 0);
        return FileForm(v);
    }
    std::vector<DrawObject*> TopLevel() {
        std::vector<DrawObject*> out;
        for (Ll2Node* n = v->objects->head; n; n = n->next) out.push_back(static_cast<DrawObject*>(n->data));
        return out;
    }
    void SelectRandom(std::mt19937& rng, int most) {
        sel_list_update(v, 0);
        std::vector<DrawObject*> all = TopLevel();
        if (all.empty()) return;
        int k = 1 + int(rng() % unsigned(most));
        for (int i = 0; i < k; i++) ve_SelectObject(v, all[rng() % all.size()], 0, 0);
        ve_SelectionHandlesRebuild(v);
    }
    void TypeKeys(const std::string& s) {
        std::vector<GlxInputEvent> script;
        for (char c : s) {
            script.push_back(Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, (unsigned char)c));
            script.push_back(Ev(GLX_INPUT_KEY_UP, 10, 10, 0, (unsigned char)c));
        }
        // The right button ends the text's editing.
        GlxInputEvent down = Ev(GLX_INPUT_BUTTON_DOWN, 10, 10), up = Ev(GLX_INPUT_BUTTON_UP, 10, 10);
        down.button = up.button = 2;
        script.push_back(down);
        script.push_back(up);
        Play(script);
    }
    std::string Word(std::mt19937& rng) {
        std::string w;
        int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; i++) w.push_back(char('a' + rng() % 26));
        return w;
    }
};

TEST_F(RandomEdits, UndoAllAndRedoAllPassThroughEveryStep) {
    std::mt19937 rng(1512);
    struct Step {
        int32_t cursor;                    // the journal's undo side after the step
        std::vector<unsigned char> form;
        int op;
    };
    std::vector<Step> steps{{journal->cursor, Form(), -1}};
    const int kSteps = 150;
    for (int i = 0; i < kSteps; i++) {
        int op = int(rng() % 10);
        float x = 20 + float(rng() % 480), y = 30 + float(rng() % 300);
        switch (op) {
        case 0:   // a rectangle with the rectangle tool
            ASSERT_EQ(ve_SetTool(v, TOOL_RECTANGLE, 0), 0);
            Drag(x, y, x + 20 + float(rng() % 60), y + 15 + float(rng() % 40));
            ve_SetTool(v, 0, 0);
            break;
        case 1:   // a text with the text tool, typed at once
            ASSERT_EQ(ve_SetTool(v, TOOL_TEXT, 0), 0);
            Click(x, y);
            TypeKeys(Word(rng));
            ve_SetTool(v, 0, 0);
            break;
        case 2: {   // move an object by dragging it
            sel_list_update(v, 0);
            std::vector<DrawObject*> all = TopLevel();
            if (all.empty()) break;
            DrawObject* o = all[rng() % all.size()];
            float b[4];
            if (ob_VisibleBounds(o, b) != 0) break;
            float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
            if (cx < 5 || cx > 595 || cy < 5 || cy > 395) break;
            float dx = float(int(rng() % 41) - 20), dy = float(int(rng() % 41) - 20);
            if (cx + dx < 2 || cx + dx > 598 || cy + dy < 2 || cy + dy > 398) break;
            Drag(cx, cy, cx + dx, cy + dy);
            break;
        }
        case 3: {   // scale the selection about its centre, or one object by a handle
            if (rng() % 2) {
                sel_list_update(v, 0);
                std::vector<DrawObject*> all = TopLevel();
                if (all.empty()) break;
                DrawObject* o = all[rng() % all.size()];
                ve_SelectObject(v, o, 0, 1);
                ve_SelectionHandlesRebuild(v);
                float b[4];
                if (ob_Bounds(o, b) != 0) break;
                float hx = b[2], hy = b[3];
                float at[2] = {hx, hy};
                DrawObject* owner = nullptr;
                if (hx < 3 || hx > 590 || hy < 3 || hy > 390 || !ve_HandleAt(v, at, &owner)) break;
                Drag(hx, hy, std::fmin(595, hx + float(rng() % 30)), std::fmin(395, hy + float(rng() % 30)));
                break;
            }
            SelectRandom(rng, 3);
            TransformParams p{};
            p.sx = 0.5f + float(rng() % 100) / 100;
            p.sy = 0.5f + float(rng() % 100) / 100;
            p.yfactor = 1;
            p.cos = 1;
            RefSpec centre{REF_CENTRE, 0, 0};
            ve_TransformSelection(v, EC_SCALE, XF_SCALE, &p, ve_XformClass(XF_SCALE, vt_Props(v)->transform_class),
                                  &centre);
            break;
        }
        case 4:   // rotate the selection
            SelectRandom(rng, 3);
            ve_RotateSelectionAbout(v, float(int(rng() % 180) - 90), HN_CENTRE);
            break;
        case 5:   // group
            SelectRandom(rng, 4);
            if (ve_SelectionCount(v) >= 2) ve_GroupSelection(v);
            break;
        case 6: {   // ungroup a group
            sel_list_update(v, 0);
            for (DrawObject* o : TopLevel())
                if (o->kind == OB_KIND_GROUP) {
                    ve_SelectObject(v, o, 0, 0);
                    break;
                }
            if (ve_SelectionCount(v)) ve_UngroupSelection(v);
            break;
        }
        case 7: {   // type into an existing text: a double click on it
            sel_list_update(v, 0);
            DrawObject* t = nullptr;
            for (DrawObject* o : TopLevel())
                if (o->kind == OB_KIND_TEXT) t = o;
            if (!t) break;
            float b[4];
            if (ob_VisibleBounds(t, b) != 0) break;
            float px = b[0] + 4, py = (b[1] + b[3]) / 2;
            if (px < 2 || px > 598 || py < 2 || py > 398) break;
            GlxInputEvent d1 = Ev(GLX_INPUT_BUTTON_DOWN, px, py), u1 = Ev(GLX_INPUT_BUTTON_UP, px, py);
            GlxInputEvent d2 = d1, u2 = u1;
            d1.click_count = u1.click_count = 1;
            d2.click_count = u2.click_count = 2;
            Play({d1, u1, d2, u2});
            TypeKeys(Word(rng));
            break;
        }
        case 8:   // delete
            SelectRandom(rng, 2);
            ve_CmdClear(v);
            break;
        case 9:   // copy and paste
            SelectRandom(rng, 3);
            if (ve_SelectionCount(v) && ve_CmdCopy(v) == 0) ve_CmdPaste(v);
            break;
        }
        ve_ExitLayers(v);
        Step now{journal->cursor, Form(), op};
        if (now.cursor == steps.back().cursor) {
            // Nothing recorded: nothing may have changed either.
            EXPECT_FORM_EQ(now.form, steps.back().form);
            if (now.form != steps.back().form) FAIL() << "step " << i << " op " << op << " changed without a record";
            continue;
        }
        steps.push_back(std::move(now));
    }
    ASSERT_GT(steps.size(), size_t(kSteps / 2));
    // Undo everything: each step's form in turn, then the start.
    for (size_t k = steps.size() - 1; k-- > 0;) {
        while (journal->cursor > steps[k].cursor) ASSERT_EQ(undo_undo(journal), 0);
        ASSERT_EQ(journal->cursor, steps[k].cursor);
        std::vector<unsigned char> form = Form();
        EXPECT_FORM_EQ(form, steps[k].form);
        if (form != steps[k].form) FAIL() << "undo to step " << k << " (after op " << steps[k + 1].op << ")";
    }
    // Redo everything.
    for (size_t k = 1; k < steps.size(); k++) {
        while (journal->cursor < steps[k].cursor) ASSERT_EQ(undo_redo(journal), 0);
        std::vector<unsigned char> form = Form();
        EXPECT_FORM_EQ(form, steps[k].form);
        if (form != steps[k].form) FAIL() << "redo to step " << k << " (op " << steps[k].op << ")";
    }
}

}  // namespace

