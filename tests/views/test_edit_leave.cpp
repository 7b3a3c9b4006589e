// An edit under way in one presentation's editor (a bullet chart's text, a
// title being typed) when another presentation becomes current while no
// drawing is the current one (another presentation's editor was left
// first): the edit's layer goes without its exit procedure, and the edit's
// own record goes with it (the sanitizer build reports it lost otherwise).
#include "program_fixture.h"

#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "shell/app_pref.h"
#include "views/view_host.h"

namespace {

using namespace progtest;

class LeavingAnEdit : public ProgramTest {};

TEST_F(LeavingAnEdit, AnotherPresentationMadeCurrentDropsTheEditsRecord) {
    struct Case {
        const char* what;
        bool bullets;   // a bullet chart, else the scene's title
    } const cases[] = {{"bullet chart", true}, {"title", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        New(VIEW_KIND_EDITOR);
        Presentation* first = p_;
        GlxDialog* first_window = w_;
        New(VIEW_KIND_EDITOR);
        Presentation* second = p_;
        GlxDialog* second_window = w_;
        Scene* s = first->current_scene;
        ASSERT_NE(s, nullptr);

        // The first presentation's window again, and an edit begun there.
        p_ = first;
        w_ = first_window;
        area_ = glx_DialogFindItemNamed(w_, "E_DR");
        pres_SetCurrent(first);
        glx_EventProcessPending();
        DrawObject* o = nullptr;
        if (k.bullets) {
            Command("ADD_BULLET");
            ASSERT_NE(s->charts, nullptr);
            ASSERT_NE(s->charts->head, nullptr);
            o = static_cast<SceneChart*>(s->charts->head->data)->object;
        } else {
            o = pres_FindTextObject(s->drawing, s->title);
        }
        ASSERT_NE(o, nullptr);
        float b[4];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        DoubleClick(b[0] + 30, (b[1] + b[3]) / 2);
        Type("Revenue");
        auto editing = [&] { return k.bullets ? ob_bch_IsEditing(o) : ob_doc_IsEditing(o); };
        ASSERT_EQ(editing(), 1);
        ASSERT_EQ(ve_EditedTextObject(s->drawing), o);

        // View > Sorter picked in the second presentation's window: its
        // editor is left, and no drawing is current any more.  The edit in
        // the first one goes on.
        p_ = second;
        w_ = second_window;
        area_ = glx_DialogFindItemNamed(w_, "E_DR");
        Command("VIEW_SORTER");
        ASSERT_EQ(editing(), 1);

        // File > New there: the new presentation becomes current, and the
        // edit in the first one ends.
        Command("C_MB_FIL_NEW");
        ASSERT_NE(pres_Current(), first);
        ASSERT_NE(pres_Current(), second);
        EXPECT_EQ(ve_EditedTextObject(s->drawing), nullptr) << "the edit's layer is gone";
    }
}

// The same road, then the first presentation's window turned to the
// outliner (its drawing area goes) and Edit > Undo and Redo picked there:
// the typing goes and comes back.  The edited object's text views stayed
// with the area they were edited in, and the undo drew through the freed
// area.
TEST_F(LeavingAnEdit, UndoAfterTheDroppedEditsAreaWent) {
    struct Case {
        const char* what;
        bool bullets;
    } const cases[] = {{"bullet chart", true}, {"title", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        New(VIEW_KIND_EDITOR);
        Presentation* first = p_;
        GlxDialog* first_window = w_;
        New(VIEW_KIND_EDITOR);
        GlxDialog* second_window = w_;
        Scene* s = first->current_scene;
        ASSERT_NE(s, nullptr);

        p_ = first;
        w_ = first_window;
        area_ = glx_DialogFindItemNamed(w_, "E_DR");
        pres_SetCurrent(first);
        glx_EventProcessPending();
        DrawObject* o = nullptr;
        if (k.bullets) {
            Command("ADD_BULLET");
            ASSERT_NE(s->charts, nullptr);
            ASSERT_NE(s->charts->head, nullptr);
            o = static_cast<SceneChart*>(s->charts->head->data)->object;
        } else {
            o = pres_FindTextObject(s->drawing, s->title);
        }
        ASSERT_NE(o, nullptr);
        float b[4];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        DoubleClick(b[0] + 30, (b[1] + b[3]) / 2);
        Type("Revenue");
        ASSERT_EQ(ve_EditedTextObject(s->drawing), o);

        w_ = second_window;
        area_ = glx_DialogFindItemNamed(w_, "E_DR");
        Command("VIEW_SORTER");
        Command("C_MB_FIL_NEW");
        ASSERT_EQ(ve_EditedTextObject(s->drawing), nullptr);

        // View > Outliner in the first presentation's window opens the
        // outliner in a window of its own; the editor's window is closed.
        const int morph = pref_InForce()->morph;
        pref_InForce()->morph = 0;
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(first_window), glx_InternTag("VIEW_OUTLINER")));
        glx_EventProcessPending();
        pref_InForce()->morph = morph;
        DocWindow* outliner = app_ViewWindow(first, VIEW_KIND_OUTLINER);
        ASSERT_NE(outliner, nullptr);
        GlxDialog* w = app_DocDialog(outliner);
        ASSERT_NE(w, first_window);
        glx_WindowRequestClose(&first_window->window);
        glx_EventProcessPending();
        ASSERT_EQ(app_ViewWindow(first, VIEW_KIND_EDITOR), nullptr) << "the editor's window is closed";
        // The typing goes by undo (the title's text empty again; the
        // chart's bullet three steps back), and comes back by redo.
        auto typed_gone = [&](int undone) { return k.bullets ? undone == 3 : Text(s->title).empty(); };
        int undone = 0;
        for (; undone < 20 && !typed_gone(undone); undone++) {
            ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("UNDO")));
            glx_EventProcessPending();
        }
        EXPECT_TRUE(typed_gone(undone));
        for (int i = 0; i < undone; i++) {
            ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("REDO")));
            glx_EventProcessPending();
        }
        if (!k.bullets) {
            EXPECT_EQ(Text(s->title), "Revenue");
        }
    }
}

}  // namespace
