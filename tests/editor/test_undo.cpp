// Undo records of drawing edits against the drawing's own file form: a
// long random sequence of edits (fixed seed) undone to the start gives the
// starting drawing byte for byte, redone gives the end state byte for
// byte; records dropped from the journal destroy exactly the objects they
// alone hold (the sanitizers see every object freed once).
#include "editor_fixture.h"

#include <random>

namespace {
using namespace edtest;

class UndoRecords : public EditorTest {
public:
    std::vector<unsigned char> Form() {
        sel_list_update(v, 0);
        return FileForm(v);
    }
    std::vector<DrawObject*> TopLevel() {
        std::vector<DrawObject*> out;
        for (Ll2Node* n = v->objects->head; n; n = n->next) out.push_back(static_cast<DrawObject*>(n->data));
        return out;
    }
    void SelectSome(std::mt19937& rng, int at_least) {
        sel_list_update(v, 0);
        std::vector<DrawObject*> all = TopLevel();
        for (DrawObject* o : all)
            if (rng() % 3 == 0) ve_SelectObject(v, o, 1, 0);
        for (DrawObject* o : all) {
            if (ve_SelectionCount(v) >= at_least) break;
            ve_SelectObject(v, o, 1, 0);
        }
    }
};

TEST_F(UndoRecords, RandomEditsUndoToTheStartAndRedoToTheEnd) {
    std::mt19937 rng(20261215);
    for (int i = 0; i < 6; i++) Rect(float(20 * i), float(10 * i), float(20 * i + 60), float(10 * i + 40));
    const std::vector<unsigned char> start = Form();
    int steps = 0;
    for (int round = 0; round < 300; round++) {
        int before = journal->closed;
        int op = int(rng() % 9);
        if (v->objects->count < 3) op = 0;
        switch (op) {
        case 0: {   // create
            float x = float(rng() % 500), y = float(rng() % 300);
            sel_list_update(v, 0);
            DrawObject* o = Rect(x, y, x + 30, y + 20);
            ve_SelectObject(v, o, 1, 0);
            ve_RecordEdit(v, EC_CREATE, 1);
            break;
        }
        case 1:   // clear
            SelectSome(rng, 1);
            ve_CmdClear(v);
            break;
        case 2: {   // move
            SelectSome(rng, 1);
            for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
                auto* o = static_cast<DrawObject*>(n->data);
                ob_SaveMatrix(o, 1);
                ob_MoveBy(o, float(int(rng() % 41) - 20), float(int(rng() % 41) - 20), 1);
            }
            ve_RecordEdit(v, EC_MOVE, 1);
            break;
        }
        case 3: {   // stacking
            SelectSome(rng, 1);
            int (*cmds[4])(Vrect*) = {ve_BringToFrontSelection, ve_SendToBackSelection, ve_BringForwardSelection,
                                      ve_SendBackwardSelection};
            cmds[rng() % 4](v);
            break;
        }
        case 4:   // group
            SelectSome(rng, 2);
            ve_GroupSelection(v);
            break;
        case 5: {   // ungroup one group, when there is one
            sel_list_update(v, 0);
            for (DrawObject* o : TopLevel())
                if (o->kind == OB_KIND_GROUP) {
                    ve_SelectObject(v, o, 1, 0);
                    break;
                }
            if (ve_SelectionCount(v)) ve_UngroupSelection(v);
            break;
        }
        case 6: {   // fill colour
            SelectSome(rng, 1);
            ColorValue c{};
            clr_SetRGB(&c, rng() % 256, rng() % 256, rng() % 256);
            AttrItem list[2]{};
            list[0].id = AT_FILL_COLOR;
            list[0].v.p = &c;
            ve_SetSelectionAttributes(v, 1, list);
            break;
        }
        case 7:
            SelectSome(rng, 1);
            if (rng() % 2) ve_FlipHorizontal(v);
            else ve_RotateSelectionAbout(v, float(rng() % 360), 10);
            break;
        case 8:   // an undo in the middle, then go on (the redo tail is dropped)
            if (journal->cursor > 0 && rng() % 2) {
                undo_undo(journal);
                steps--;
            }
            break;
        }
        if (journal->closed > before) steps += journal->closed - before;
    }
    ASSERT_GT(steps, 100);
    const std::vector<unsigned char> end = Form();
    int undone = 0;
    while (journal->cursor > 0) {
        ASSERT_EQ(undo_undo(journal), 0);
        undone++;
    }
    EXPECT_FORM_EQ(Form(), start);
    int redone = 0;
    while (journal->cursor < journal->total) {
        ASSERT_EQ(undo_redo(journal), 0);
        redone++;
    }
    EXPECT_EQ(redone, undone);
    EXPECT_FORM_EQ(Form(), end);
    // Half way back, then the journal is dropped: the undone records free
    // what they alone hold, the rest stays in the drawing.
    for (int i = 0; i < undone / 2; i++) undo_undo(journal);
    undo_clear(journal);
    EXPECT_GT(v->objects->count, 0);
}

TEST_F(UndoRecords, InvalidCodesAndEmptySelectionsRecordNothing) {
    DrawObject* a = Rect(0, 0, 10, 10);
    for (int code : {0, 255, 1024, 1792, 1795, 1536, 1536 + 34, 2048})
        EXPECT_EQ(ve_EditCodeValid(code), 0) << code;
    for (int code : {256, 260, 512, 514, 768, 775, 1280, 1537, 1569, 1793, 1794})
        EXPECT_EQ(ve_EditCodeValid(code), 1) << code;
    ve_SelectObject(v, a, 0, 0);
    EXPECT_EQ(ve_RecordEdit(v, 1795, 1), -1);
    EXPECT_EQ(journal->total, 0);
    sel_list_update(v, 0);
    EXPECT_EQ(ve_RecordEdit(v, EC_CREATE, 1), 0);
    EXPECT_EQ(journal->total, 0);
    // A locked object is left out of a destroy record.
    DrawObject* b = Rect(20, 0, 30, 10);
    uint32_t lock = LK_DELETE;
    ob_SetAttrs(b, int(AT_LOCK_ON), lock, 0);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    ASSERT_EQ(ve_CmdClear(v), 0);
    EXPECT_FALSE(ve_HasObject(v, a));
    EXPECT_TRUE(ve_HasObject(v, b));
    undo_undo(journal);
    EXPECT_EQ(Index(a), 0);
    EXPECT_EQ(Index(b), 1);
}

// An object that a create or destroy record takes out comes back where it
// stood when it went, whatever came into the drawing behind it since the
// record was made (an object put in by a change that is no drawing edit,
// as a bullet chart's object put back at its place): Undo then Redo of a
// creation, Redo then Undo of a clear, give the drawing they found.
TEST_F(UndoRecords, AnObjectTakenOutComesBackWhereItStoodWhenItWent) {
    struct Case {
        const char* edit;
        bool clear;
    };
    for (const Case& c : {Case{"create", false}, Case{"clear", true}}) {
        SCOPED_TRACE(c.edit);
        undo_clear(journal);
        while (v->objects->head) {
            auto* o = static_cast<DrawObject*>(v->objects->head->data);
            ve_RemoveObject(v, o, 1);
            ob_Destroy(o);
        }
        DrawObject* a = Rect(0, 0, 10, 10);
        DrawObject* b = Rect(20, 0, 30, 10);
        sel_list_update(v, 0);
        DrawObject* made = Rect(40, 0, 50, 10);
        ve_SelectObject(v, made, 1, 0);
        if (c.clear) {
            ASSERT_EQ(ve_CmdClear(v), 0);
            undo_undo(journal);   // back in front of b
        } else {
            ASSERT_EQ(ve_RecordEdit(v, EC_CREATE, 1), 0);
        }
        ASSERT_EQ(Index(made), 2);
        // Put in just behind the edited object, with no record.
        DrawObject* x = Rect(60, 0, 70, 10);
        ve_RemoveObject(v, x, 0);
        ve_InsertObjectAfter(v, b, x);
        const std::vector<DrawObject*> found = TopLevel();
        ASSERT_EQ(found, (std::vector<DrawObject*>{a, b, x, made}));
        if (c.clear) {
            undo_redo(journal);
            EXPECT_FALSE(ve_HasObject(v, made));
            undo_undo(journal);
        } else {
            undo_undo(journal);
            EXPECT_FALSE(ve_HasObject(v, made));
            undo_redo(journal);
        }
        EXPECT_EQ(TopLevel(), found);
    }
}

}  // namespace
