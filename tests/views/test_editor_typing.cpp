// Typing into a scene's placeholder texts in the editor view of the
// program's main window, as a user does: a double click into the title's
// placeholder, keys, pointer and shift-arrow selections, deletion, undo
// and redo, a click outside to end the editing.  After each step the area
// shows what a fresh draw of it shows (caret, selection, the text's
// growth), and the typed text comes back from the saved file.
#include "program_fixture.h"
#include "views/outline.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/graph/cg_graph.h"
#include "chart/table/tbl_table.h"
#include "drawing/dev_device.h"
#include "kit/glx_image.h"
#include "show/show_state.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "shell/app_pref.h"
#include "shell/app_textpages.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"
#include "drawing/dr_color.h"
#include "views/sorter.h"
#include "views/tool_background.h"

namespace {

using namespace progtest;

class EditorTyping : public ProgramTest {
protected:
    Scene* S() { return p_->current_scene; }
    DrawObject* TitleObject() {
        return S() && S()->drawing ? pres_FindTextObject(S()->drawing, S()->title) : nullptr;
    }
    void Centre(DrawObject* o, float* x, float* y) {
        float b[4];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        *x = (b[0] + b[2]) / 2;
        *y = (b[1] + b[3]) / 2;
    }
    int32_t SelLo() { return std::min(S()->title->sel_anchor, S()->title->sel_end); }
    int32_t SelHi() { return std::max(S()->title->sel_anchor, S()->title->sel_end); }
};

TEST_F(EditorTyping, TypingIntoTheTitlePlaceholderAsAUserDoes) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    EXPECT_EQ(Stale(), 0) << "first draw";
    DoubleClick(x, y);
    Vrect* d = S()->drawing;
    ASSERT_EQ(ve_EditedTextObject(d), title);
    TextView* v = ob_doc_View(title);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(txt_ActiveView(), v);
    EXPECT_EQ(Stale(), 0) << "editing began";
    const std::string typed = "Hello World";
    for (size_t i = 0; i < typed.size(); i++) {
        Type(typed.substr(i, 1));
        EXPECT_EQ(Stale(), 0) << "after " << typed.substr(0, i + 1);
    }
    EXPECT_EQ(Text(S()->title), typed);
    EXPECT_EQ(v->caret, 11);

    // Shift with a caret key moves the caret and selects nothing.
    ShiftKeys(GLX_KEY_LEFT, 1);
    EXPECT_EQ(v->caret, 10);
    EXPECT_EQ(S()->title->sel_anchor, -1) << "Shift+Left selected";
    EXPECT_EQ(Stale(), 0) << "caret moved with Shift held";
    // A drag across "World" selects it; typing replaces it.
    SelectChars(v, 6, 10);
    EXPECT_EQ(SelLo(), 6);
    EXPECT_EQ(SelHi(), 10);
    EXPECT_EQ(Stale(), 0) << "pointer selection of the last word";
    Type("There");
    EXPECT_EQ(Text(S()->title), "Hello There");
    EXPECT_EQ(Stale(), 0) << "typed over the selection";

    // A drag across "Hello" selects it; Backspace deletes it.
    int x0, y0, x1, y1;
    CharPoint(v, 0, &x0, &y0);
    CharPoint(v, 4, &x1, &y1);
    Play({EvAt(GLX_INPUT_BUTTON_DOWN, x0, y0), EvAt(GLX_INPUT_DRAG, (x0 + x1) / 2, y0), EvAt(GLX_INPUT_DRAG, x1, y1),
          EvAt(GLX_INPUT_BUTTON_UP, x1, y1)});
    ASSERT_EQ(ve_EditedTextObject(d), title);
    EXPECT_EQ(SelLo(), 0);
    EXPECT_EQ(SelHi(), 4);
    EXPECT_EQ(Stale(), 0) << "pointer selection";
    Key(GLX_KEY_BACKSPACE);
    EXPECT_EQ(Text(S()->title), " There");
    EXPECT_EQ(Stale(), 0) << "deleted";

    // Undo back to the empty placeholder, each step shown as drawn afresh;
    // redo brings the typing back.
    std::vector<std::string> seen{Text(S()->title)};
    for (int i = 0; i < 20 && !Text(S()->title).empty(); i++) {
        Command("UNDO");
        seen.push_back(Text(S()->title));
        EXPECT_EQ(Stale(), 0) << "after undo " << i + 1 << ": \"" << seen.back() << "\"";
    }
    ASSERT_EQ(Text(S()->title), "");
    for (size_t i = seen.size() - 1; i-- > 0;) {
        Command("REDO");
        EXPECT_EQ(Text(S()->title), seen[i]);
        EXPECT_EQ(Stale(), 0) << "after redo to \"" << seen[i] << "\"";
    }
    EXPECT_EQ(Text(S()->title), " There");

    // A click on the page outside every object ends the editing.
    Click(x, 300);
    EXPECT_EQ(ve_EditedTextObject(d), nullptr);
    EXPECT_EQ(ob_doc_IsEditing(title), 0);
    EXPECT_EQ(Stale(), 0) << "editing ended";

    // Saved and read back, the title is what was typed.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(pres_FirstScene(back)->title), " There");
    pres_Destroy(back);
}

// View > Outliner, from the editor: the outline shows with the caret at
// the start of its first line, so that what the user types next goes into
// the first scene's title (typed keys reach whatever has the keyboard).
// A title typed in the editor and the editing ended, then the window
// turned to another view and back (its drawing area made anew each time):
// Edit > Undo takes the typing back and Redo puts it back (the title's
// view still drew into the first drawing area, which was gone).
TEST_F(EditorTyping, UndoAfterTheWindowChangedViewsTakesBackItsTyping) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    Type("Hello");
    ASSERT_EQ(Text(S()->title), "Hello");
    Click(5, 5);   // a corner of the page: the editing ends
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    GlxDialogItem* first_area = area_;
    for (const char* view : {"VIEW_OUTLINER", "VIEW_SORTER", "VIEW_EDITOR"}) {
        GlxDialog* w = app_DocDialog(app_ViewWindow(p_, app_CurrentViewKind()));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(view))) << view;
        glx_EventProcessPending();
    }
    GlxDialog* w = app_DocDialog(app_ViewWindow(p_, VIEW_KIND_EDITOR));
    ASSERT_NE(w, nullptr);
    (void)first_area;
    for (int i = 0; i < 20 && !Text(p_->current_scene->title).empty(); i++) {
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("UNDO")));
        glx_EventProcessPending();
    }
    EXPECT_EQ(Text(p_->current_scene->title), "");
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("REDO")));
    glx_EventProcessPending();
    EXPECT_FALSE(Text(p_->current_scene->title).empty());
}

// A press on an empty corner of the page ends the typing and leaves the
// title selected.  Bold and Italic from the Text menu on the selected
// title: each is undone by its own Undo and comes back by Redo.
TEST_F(EditorTyping, TextMenuStylesOnASelectedTitleAreUndoneOneByOne) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Hello");
    Click(5, 5);   // a corner of the page: the editing ends
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    EXPECT_TRUE(ve_IsSelected(S()->drawing, title)) << "the title whose editing ended stays selected";
    Click(x, y);   // the title selected as an object
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    auto style = [&] { return txt_CharAttrsAt(S()->title, 2, nullptr)->font.style; };
    auto menu = [&](const char* tag) {
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    ASSERT_EQ(style(), 0u);
    menu("C_MB_TXT_STYL_BOLD");
    ASSERT_EQ(style(), uint32_t(FONT_STYLE_BOLD));
    menu("C_MB_TXT_STYL_ITALC");
    ASSERT_EQ(style(), uint32_t(FONT_STYLE_BOLD | FONT_STYLE_ITALIC));
    menu("UNDO");
    EXPECT_EQ(style(), uint32_t(FONT_STYLE_BOLD)) << "the first Undo takes the italic back";
    menu("UNDO");
    EXPECT_EQ(style(), 0u) << "the second Undo takes the bold back";
    EXPECT_EQ(Text(S()->title), "Hello");
    menu("REDO");
    EXPECT_EQ(style(), uint32_t(FONT_STYLE_BOLD));
    menu("REDO");
    EXPECT_EQ(style(), uint32_t(FONT_STYLE_BOLD | FONT_STYLE_ITALIC));
}

// Bold on a selected title whose last word is italic makes every
// character bold and keeps the italic word italic; Bold again takes only
// the bold away.
TEST_F(EditorTyping, BoldOnASelectedTitleKeepsEachRunsItalic) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Making a presentation");
    Click(5, 5);   // a corner of the page: the editing ends
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    txt_SetStyle(S()->title, FONT_STYLE_ITALIC, 9, 12, 0);
    Click(x, y);   // the title selected as an object
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    auto style = [&](int32_t pos) { return txt_CharAttrsAt(S()->title, pos, nullptr)->font.style; };
    auto menu = [&](const char* tag) {
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    ASSERT_EQ(style(0), 0u);
    ASSERT_EQ(style(12), uint32_t(FONT_STYLE_ITALIC));
    menu("C_MB_TXT_STYL_BOLD");
    EXPECT_EQ(style(0), uint32_t(FONT_STYLE_BOLD));
    EXPECT_EQ(style(12), uint32_t(FONT_STYLE_BOLD | FONT_STYLE_ITALIC)) << "the italic word stays italic";
    menu("C_MB_TXT_STYL_BOLD");
    EXPECT_EQ(style(0), 0u);
    EXPECT_EQ(style(12), uint32_t(FONT_STYLE_ITALIC)) << "bold off leaves the italic";
}

TEST_F(EditorTyping, TheOutlinerOpensWithTheCaretInTheFirstTitle) {
    New(VIEW_KIND_EDITOR);
    Command("C_ADDSLIDE");
    ASSERT_EQ(pres_SceneCount(p_), 2);
    ASSERT_EQ(S()->number, 2);
    GlxMenu* bar = glx_DialogGetMenuBar(w_);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("VIEW_OUTLINER")));
    glx_EventProcessPending();
    GlxDialog* w = app_DocDialog(app_ViewWindow(p_, VIEW_KIND_OUTLINER));
    ASSERT_NE(w, nullptr);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "O_DR");
    ASSERT_NE(area, nullptr);
    kvt::WaitUntil("the outline drawn", [&] {
        glx_EventProcessPending();
        return ol_FindLine(p_, pres_FirstScene(p_)) != nullptr;
    });
    for (char c : std::string("Plan"))
        glx_SimulateTypedKey(c, 0);
    glx_EventProcessPending();
    EXPECT_EQ(Text(pres_FirstScene(p_)->title), "Plan");
    EXPECT_EQ(Text(pres_LastScene(p_)->title), "");
}

// Keys with Ctrl held that no command takes (Ctrl+A, Ctrl+B, ...) and
// Escape type nothing into the title being typed: their control
// characters stood in the text unseen, as a box in the title.
TEST_F(EditorTyping, ControlKeysTypeNothingIntoTheText) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    Type("Hi");
    for (int key : {0x01, 0x02, 0x12})
        Key(key, GLX_MOD_CONTROL);
    Key(0x1B);
    Key(0x7F);
    Type("!");
    EXPECT_EQ(Text(S()->title), "Hi!");
}

// Characters whose values the kit's codes of keys without a character
// also use (full-width forms, half-width katakana) are typed as the
// keyboard gives them, and so are the keypad's digits and signs.
TEST_F(EditorTyping, WideAndHalfWidthFormsFromTheKeyboardAreTyped) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    // U+1F600 does not fit a 16-bit character: it types nothing (half of
    // it would stand in the text as a broken character).
    for (int c : {int('H'), 0x1F600, 0xFF01, 0xFF71, 0xFA47, int(GLX_KEY_KP_0) + 5, int(GLX_KEY_KP_ADD)})
        glx_SimulateTypedKey(c, 0);
    glx_EventProcessPending();
    TextRecord* t = S()->title;
    ASSERT_EQ(t->length, 7);
    EXPECT_EQ(std::u16string(txt_GetChars(t, 0, 6), 6), u"H\uFF01\uFF71\uFA475+");
}

// Text > Attributes... on the title being typed: ticking Underline
// underlines the selected word and unticking takes it off again; with a
// caret and nothing selected, a shadow chosen before typing is kept for
// the typed characters and Plain takes it away from the next ones.
TEST_F(EditorTyping, AttributesPageTurnsUnderlineOffAndACaretKeepsTheShadow) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    Type("Hello World");
    ASSERT_NE(ob_doc_View(title), nullptr);
    SelectChars(ob_doc_View(title), 6, 10);
    ASSERT_EQ(SelLo(), 6);

    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
    glx_EventProcessPending();
    GlxDialog* at = app_TextPageDialog(APP_PAGE_ATTR);
    ASSERT_NE(at, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&at->window));
    auto tick = [&](const char* tag) {
        GlxDialogItem* it = glx_DialogFindItemNamed(at, tag);
        ASSERT_NE(it, nullptr) << tag;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + 8;    // on the box, not past the label
            e.y = r.y + r.h / 2;
            glx_WindowSimulateInput(&at->window, &e);
        }
        glx_EventProcessPending();
    };
    auto underlined = [&](int32_t pos) { return (txt_CharAttrsAt(S()->title, pos, nullptr)->flags & TXT_UNDERLINE) != 0; };
    tick("TEXT_DIA_UNDERLINE");
    EXPECT_TRUE(underlined(6));
    EXPECT_FALSE(underlined(0)) << "only the selection";
    tick("TEXT_DIA_UNDERLINE");
    EXPECT_FALSE(underlined(6)) << "unticked: off again";
    EXPECT_FALSE(glx_ToggleGetValue(glx_DialogFindItemNamed(at, "TEXT_DIA_UNDERLINE")));

    // A caret at the end: the shadow is kept for what is typed next, and
    // Plain drops it for the characters after.
    Key(GLX_KEY_END);
    ColorValue grey{};
    clr_SetRGB(&grey, 128, 128, 128);
    txt_AttrCommand(TA_SHADOW_COLOR, 1, &grey);
    Type("!");
    EXPECT_NE(txt_CharAttrsAt(S()->title, 11, nullptr)->shadow, nullptr) << "shadow kept for typing";
    tick("TEXT_DIA_NORMAL");
    Type("?");
    EXPECT_EQ(txt_CharAttrsAt(S()->title, 12, nullptr)->shadow, nullptr) << "plain takes the shadow away";
    EXPECT_EQ(Text(S()->title), "Hello World!?");
}

// Typing saved, then undone: the presentation is modified again (closing
// or quitting asks before the undone state is lost), and redo back to what
// was saved still counts as a change to save.
TEST_F(EditorTyping, UndoAfterASaveLeavesSomethingToSave) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Kept");
    Click(x, 300);
    ASSERT_EQ(Text(S()->title), "Kept");
    char dir[] = "/tmp/kv-undo-save-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/talk.zeb";
    GlxChar* k = glx_StringFromNative(path.c_str());
    ASSERT_EQ(ft_SetPresentationPath(p_, k), 0);
    glx_StringFree(k);
    ASSERT_EQ(ft_SavePresentation(p_), 1);
    EXPECT_EQ(p_->modified, 0);
    Command("UNDO");
    EXPECT_NE(Text(S()->title), "Kept");
    EXPECT_EQ(p_->modified, 1) << "undo after a save";
    ASSERT_EQ(ft_SavePresentation(p_), 1);
    EXPECT_EQ(p_->modified, 0);
    Command("REDO");
    EXPECT_EQ(Text(S()->title), "Kept");
    EXPECT_EQ(p_->modified, 1) << "redo after a save";
    std::remove(path.c_str());
    ::rmdir(dir);
}

// On a scene with a coloured background, the caret's band, a changing
// selection and typed text in each placeholder leave what a fresh draw
// shows: the scene under the text, not the area's own colour.
TEST_F(EditorTyping, CaretAndSelectionLeaveNothingBehindOnAColouredScene) {
    New(VIEW_KIND_EDITOR);
    ColorValue navy{};
    pres_ColorSetRGB(&navy, 20, 30, 120);
    ASSERT_EQ(tool_SetBackgroundFill(p_, BG_FILL_COLOR, &navy), 0);
    glx_ItemInvalidate(area_);
    glx_EventProcessPending();
    EXPECT_EQ(Stale(), 0) << "first draw";
    struct Case {
        const char* what;
        TextRecord* text;
    } cases[] = {{"title", S()->title}, {"subtitle", S()->subtitle}, {"footer", S()->footer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawObject* o = pres_FindTextObject(S()->drawing, c.text);
        ASSERT_NE(o, nullptr);
        float x, y;
        Centre(o, &x, &y);
        DoubleClick(x, y);
        ASSERT_EQ(ve_EditedTextObject(S()->drawing), o);
        EXPECT_EQ(Stale(), 0) << "editing began";
        Type("Ab");
        EXPECT_EQ(Stale(), 0) << "typed";
        Key(GLX_KEY_LEFT);
        EXPECT_EQ(Stale(), 0) << "caret moved";
        Key(GLX_KEY_HOME);
        EXPECT_EQ(Stale(), 0) << "caret at the start";
        TextView* v = ob_doc_View(o);
        ASSERT_NE(v, nullptr);
        // One drag: into the second character, then back into the first.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, xm = 0, ym = 0;
        CharPoint(v, 0, &x0, &y0, 0.2f);
        CharPoint(v, 0, &xm, &ym);
        CharPoint(v, 1, &x1, &y1);
        int selected = -1;
        int32_t hi = -1;
        before_event_ = [&](size_t k) {
            if (k != 2) return;
            hi = std::max(c.text->sel_anchor, c.text->sel_end);
            selected = Stale();
        };
        Play({EvAt(GLX_INPUT_BUTTON_DOWN, x0, y0), EvAt(GLX_INPUT_DRAG, x1, y1), EvAt(GLX_INPUT_DRAG, xm, ym),
              EvAt(GLX_INPUT_BUTTON_UP, xm, ym)});
        before_event_ = nullptr;
        EXPECT_EQ(hi, 1);
        EXPECT_EQ(selected, 0) << "selected";
        EXPECT_EQ(std::min(c.text->sel_anchor, c.text->sel_end), 0);
        EXPECT_EQ(std::max(c.text->sel_anchor, c.text->sel_end), 0);
        EXPECT_EQ(Stale(), 0) << "selection shrunk";
        Key(GLX_KEY_DELETE);
        EXPECT_EQ(Text(c.text), "b");
        EXPECT_EQ(Stale(), 0) << "deleted";
        Key(GLX_KEY_END);
        Type("\ncd");
        EXPECT_EQ(Text(c.text), "b\ncd");
        EXPECT_EQ(Stale(), 0) << "a second line";
        Click(x, 400);   // the page below every text
        EXPECT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
        EXPECT_EQ(Stale(), 0) << "editing ended";
    }
}

// A text that grows past its frame while typed into grows the object
// (its frame asked for by the text view); a title that grows over its
// subtitle moves the subtitle down by as much; undo gives back the text
// and the frames, redo all again, and the saved file keeps them.
TEST_F(EditorTyping, AGrowingTextGrowsItsFrameAndUndoShrinksIt) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float before[4];
    ASSERT_EQ(ob_ModelBounds(title, before), 0);
    DrawObject* subtitle = pres_FindTextObject(S()->drawing, S()->subtitle);
    ASSERT_NE(subtitle, nullptr);
    float sub_before[4];
    ASSERT_EQ(ob_ModelBounds(subtitle, sub_before), 0);
    ASSERT_GE(sub_before[1], before[3]) << "the subtitle stands below the title";
    const float gap = sub_before[1] - before[3];
    auto subtitle_clear_below = [&](const float* t) {
        float sb[4];
        return ob_ModelBounds(subtitle, sb) == 0 && std::fabs(sb[1] - (t[3] + gap)) < 0.01f &&
               std::fabs((sb[3] - sb[1]) - (sub_before[3] - sub_before[1])) < 0.01f;
    };
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    Type("One");
    float b[4];
    ASSERT_EQ(ob_ModelBounds(title, b), 0);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(b[k], before[k]) << "one line fits";
    Key(GLX_KEY_RETURN);
    Type("Two");
    EXPECT_EQ(Text(S()->title), "One\nTwo");
    float grown[4];
    ASSERT_EQ(ob_ModelBounds(title, grown), 0);
    EXPECT_FLOAT_EQ(grown[0], before[0]);
    EXPECT_FLOAT_EQ(grown[1], before[1]) << "the top stays";
    EXPECT_FLOAT_EQ(grown[2], before[2]);
    EXPECT_GT(grown[3], before[3] + 20) << "taller by a line";
    EXPECT_GT(grown[3], sub_before[1]) << "the grown title reaches where the subtitle stood";
    EXPECT_TRUE(subtitle_clear_below(grown)) << "the subtitle moved down, its gap kept";
    TextView* v = ob_doc_View(title);
    EXPECT_NEAR(v->frame_h, grown[3] - grown[1], 0.01) << "the view's frame is the object's";
    EXPECT_EQ(Stale(), 0) << "grown";

    // Undo until the second line is gone: the frame is the old one again.
    for (int i = 0; i < 10 && Text(S()->title).find('\n') != std::string::npos; i++) Command("UNDO");
    ASSERT_EQ(Text(S()->title).find('\n'), std::string::npos);
    ASSERT_EQ(ob_ModelBounds(title, b), 0);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], before[k], 0.01) << "undone " << k;
    EXPECT_TRUE(subtitle_clear_below(before)) << "the subtitle back where it stood";
    EXPECT_EQ(Stale(), 0) << "undone";
    for (int i = 0; i < 10 && Text(S()->title) != "One\nTwo"; i++) Command("REDO");
    ASSERT_EQ(Text(S()->title), "One\nTwo");
    ASSERT_EQ(ob_ModelBounds(title, b), 0);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], grown[k], 0.01) << "redone " << k;
    EXPECT_TRUE(subtitle_clear_below(grown)) << "the subtitle moved down again";
    EXPECT_EQ(Stale(), 0) << "redone";

    Click(x, 400);
    EXPECT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    EXPECT_EQ(Stale(), 0) << "editing ended";
    ASSERT_EQ(ob_ModelBounds(title, b), 0);
    EXPECT_NEAR(b[3], grown[3], 0.01);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Scene* s = pres_FirstScene(back);
    EXPECT_EQ(Text(s->title), "One\nTwo");
    DrawObject* o = s->drawing ? pres_FindTextObject(s->drawing, s->title) : nullptr;
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    EXPECT_NEAR(b[3], grown[3], 0.01);
    DrawObject* so = s->drawing ? pres_FindTextObject(s->drawing, s->subtitle) : nullptr;
    ASSERT_NE(so, nullptr);
    ASSERT_EQ(ob_ModelBounds(so, b), 0);
    EXPECT_NEAR(b[1], grown[3] + gap, 0.01) << "the saved subtitle stands below the saved title";
    pres_Destroy(back);
}

// A title that grows and moves its subtitle down pushes down what the
// moved subtitle would cover below it (a chart or shape placed just under
// it), by as much; what stands beside the subtitle stays.  Undo and Redo
// take the pushed objects with the typing.
TEST_F(EditorTyping, AMovedSubtitlePushesDownWhatItWouldCover) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    DrawObject* subtitle = pres_FindTextObject(S()->drawing, S()->subtitle);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    float sb[4];
    ASSERT_EQ(ob_ModelBounds(subtitle, sb), 0);
    auto add_box = [&](float x, float y, float w, float h) {
        DrawObject* o = ob_rf_New(x, y, w, int(h), 0, nullptr, S()->drawing->obm);
        Ll2List* l = ll2_create();
        ll2_append(l, o);
        vr_AddObjects(S()->drawing, l, 1);
        ll2_destroy(l, nullptr, nullptr);
        return o;
    };
    // Just under the subtitle, across its width; and one beside the title
    // and subtitle's column, lower down.
    DrawObject* under = add_box(sb[0] + 10, sb[3] + 2, (sb[2] - sb[0]) / 2, 80);
    DrawObject* aside = add_box(sb[2] + 5, sb[3] + 2, 20, 20);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(aside, nullptr);
    float under_before[4], aside_before[4];
    ASSERT_EQ(ob_Bounds(under, under_before), 0);
    ASSERT_EQ(ob_Bounds(aside, aside_before), 0);

    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    Type("One");
    Key(GLX_KEY_RETURN);
    Type("Two");
    float moved[4];
    ASSERT_EQ(ob_ModelBounds(subtitle, moved), 0);
    const float dy = moved[1] - sb[1];
    ASSERT_GT(dy, 10) << "the subtitle moved down";
    float b[4];
    ASSERT_EQ(ob_Bounds(under, b), 0);
    EXPECT_NEAR(b[1], under_before[1] + dy, 0.01) << "the box under the subtitle went down by as much";
    EXPECT_GE(b[1], moved[3] - 0.01) << "the moved subtitle does not cover it";
    ASSERT_EQ(ob_Bounds(aside, b), 0);
    EXPECT_NEAR(b[1], aside_before[1], 0.01) << "the box beside stays";

    for (int i = 0; i < 10 && Text(S()->title).find('\n') != std::string::npos; i++) Command("UNDO");
    ASSERT_EQ(Text(S()->title).find('\n'), std::string::npos);
    ASSERT_EQ(ob_Bounds(under, b), 0);
    EXPECT_NEAR(b[1], under_before[1], 0.01) << "undone";
    for (int i = 0; i < 10 && Text(S()->title) != "One\nTwo"; i++) Command("REDO");
    ASSERT_EQ(Text(S()->title), "One\nTwo");
    ASSERT_EQ(ob_Bounds(under, b), 0);
    EXPECT_NEAR(b[1], under_before[1] + dy, 0.01) << "redone";
    EXPECT_EQ(Stale(), 0);
}

// A bullet chart added to the scene (the "Bullets" button): a double
// click into its placeholder puts the caret there, typing fills the
// bullet and Return makes the next one; each step shows what a fresh
// draw shows, and the bullets come back from the saved file.
TEST_F(EditorTyping, TypingBulletsIntoANewBulletChart) {
    New(VIEW_KIND_EDITOR);
    // The title first, as a user does; its editing goes on while the
    // chart is added and ends with the double click into the chart.
    float tx, ty;
    Centre(TitleObject(), &tx, &ty);
    DoubleClick(tx, ty);
    Type("Results");
    Command("ADD_BULLET");
    Scene* s = S();
    ASSERT_NE(s->charts, nullptr);
    ASSERT_EQ(s->charts->count, 1);
    auto* c = static_cast<SceneChart*>(s->charts->head->data);
    DrawObject* o = c->object;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Stale(), 0) << "the chart added";
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    ASSERT_EQ(ve_EditedTextObject(s->drawing), o);
    ASSERT_NE(txt_ActiveView(), nullptr) << "the caret is in the bullet";
    EXPECT_EQ(Stale(), 0) << "editing began";
    Type("Revenue up");
    EXPECT_EQ(Stale(), 0) << "typed";
    Key(GLX_KEY_RETURN);
    EXPECT_EQ(Stale(), 0) << "a second bullet";
    Type("Costs down");
    EXPECT_EQ(Stale(), 0) << "typed into the second";
    // Return makes a third bullet; Backspace in it, empty, removes it (its
    // view goes while its caret is shown).
    Key(GLX_KEY_RETURN);
    EXPECT_EQ(static_cast<Ll2List*>(c->content)->count, 3);
    Key(GLX_KEY_BACKSPACE);
    EXPECT_EQ(static_cast<Ll2List*>(c->content)->count, 2);
    EXPECT_EQ(Stale(), 0) << "the empty bullet removed";
    auto bullets = [&] {
        std::vector<std::string> out;
        for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next)
            out.push_back(Text(static_cast<Bullet*>(n->data)->text));
        return out;
    };
    EXPECT_EQ(bullets(), (std::vector<std::string>{"Revenue up", "Costs down"}));
    Click(b[0] + 10, 560);   // below the chart
    EXPECT_EQ(ve_EditedTextObject(s->drawing), nullptr);
    EXPECT_EQ(Stale(), 0) << "editing ended";

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Scene* sb = pres_FirstScene(back);
    ASSERT_TRUE(sb->charts && sb->charts->count == 1);
    auto* cb = static_cast<SceneChart*>(sb->charts->head->data);
    std::vector<std::string> read;
    for (Ll2Node* n = static_cast<Ll2List*>(cb->content)->head; n; n = n->next)
        read.push_back(Text(static_cast<Bullet*>(n->data)->text));
    EXPECT_EQ(read, (std::vector<std::string>{"Revenue up", "Costs down"}));
    pres_Destroy(back);
}

// Editing a turned title straightens it: the area shows what a fresh draw
// shows, nothing of the turned text left beside the upright one.
TEST_F(EditorTyping, EditingATurnedTitleLeavesNothingOfItsTurnedText) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("A turned title");
    Click(x, 560);   // below: the editing ends
    Vrect* d = S()->drawing;
    ASSERT_EQ(ve_EditedTextObject(d), nullptr);
    sel_list_update(d, 0);
    ve_SelectObject(d, title, 1, 0);
    ASSERT_EQ(ve_RotateSelectionAbout(d, 30, 10), 0);
    sel_list_update(d, 0);
    Stale();   // the area drawn afresh with the turned title
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(d), title);
    EXPECT_EQ(Stale(), 0) << "editing began: the turned text is gone";
}

// A bullet chart written while its bullets are being typed (a save or an
// autosave in the middle of the editing) is written with its own fill and
// line, not with the contrasting ones it wears while it is edited; the
// editing goes on in those.
TEST_F(EditorTyping, ABulletChartWrittenWhileTypedKeepsItsOwnFillAndLine) {
    New(VIEW_KIND_EDITOR);
    Command("ADD_BULLET");
    auto* c = static_cast<SceneChart*>(S()->charts->head->data);
    DrawObject* o = c->object;
    ASSERT_NE(o, nullptr);
    int32_t fill = 0, line = 0;
    ASSERT_EQ(ob_GetAttr(o, AT_FILL_KIND, &fill, AT_LINE_KIND, &line, AT_END), 0);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    ASSERT_EQ(ob_bch_IsEditing(o), 1);
    Type("One");
    int32_t edit_fill = 0, edit_line = 0;
    ob_GetAttr(o, AT_FILL_KIND, &edit_fill, AT_LINE_KIND, &edit_line, AT_END);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    // Still being edited; the write changed nothing of the object.
    EXPECT_EQ(ob_bch_IsEditing(o), 1);
    int32_t now_fill = 0, now_line = 0;
    ob_GetAttr(o, AT_FILL_KIND, &now_fill, AT_LINE_KIND, &now_line, AT_END);
    EXPECT_EQ(now_fill, edit_fill);
    EXPECT_EQ(now_line, edit_line);
    Click(5, 5);
    EXPECT_EQ(ob_bch_IsEditing(o), 0);
    // Read back, the chart has its own paints.
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Scene* s = pres_FirstScene(back);
    ASSERT_TRUE(s && s->charts && s->charts->head);
    DrawObject* read = static_cast<SceneChart*>(s->charts->head->data)->object;
    ASSERT_NE(read, nullptr);
    int32_t read_fill = 0, read_line = 0;
    ASSERT_EQ(ob_GetAttr(read, AT_FILL_KIND, &read_fill, AT_LINE_KIND, &read_line, AT_END), 0);
    EXPECT_EQ(read_fill, fill);
    EXPECT_EQ(read_line, line);
    pres_Destroy(back);
}

// A size and a colour applied on the bullets page (Text > Bullets...) reach
// the scene's bullet chart at once: the editor shows the chart as a chart
// whose views are built afresh (as after reopening the file) shows it.
TEST_F(EditorTyping, BulletStyleFromTheBulletsPageRedrawsTheChart) {
    New(VIEW_KIND_EDITOR);
    Command("ADD_BULLET");
    Scene* s = S();
    ASSERT_TRUE(s->charts && s->charts->count == 1);
    auto* c = static_cast<SceneChart*>(s->charts->head->data);
    DrawObject* o = c->object;
    ASSERT_NE(o, nullptr);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    Type("Revenue up");
    Key(GLX_KEY_RETURN);
    Type("Costs down");
    Click(b[0] + 10, 560);   // below the chart: editing ends
    ASSERT_EQ(ve_EditedTextObject(s->drawing), nullptr);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("BULLET_OPTIONS")));
    glx_EventProcessPending();
    GlxDialog* bu = app_TextPageDialog(APP_PAGE_BULLETS);
    ASSERT_NE(bu, nullptr);
    auto click = [&](const char* tag, int dx = 8) {
        GlxDialogItem* it = glx_DialogFindItemNamed(bu, tag);
        ASSERT_NE(it, nullptr) << tag;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + dx;
            e.y = r.y + r.h / 2;
            glx_WindowSimulateInput(&bu->window, &e);
        }
        glx_EventProcessPending();
    };
    // The size typed into its field, then Apply; then the red colour cell.
    click("BU_PTSIZE");
    GlxDialogItem* size = glx_DialogFindItemNamed(bu, "BU_PTSIZE");
    GlxRect r;
    glx_ItemGetWindowRect(size, &r);
    std::vector<int> keys{GLX_KEY_END};
    for (int i = 0; i < 6; i++) keys.push_back(GLX_KEY_BACKSPACE);
    keys.push_back('4');
    keys.push_back('0');
    for (int k : keys) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        e.key = k;
        glx_WindowSimulateInput(&bu->window, &e);
    }
    glx_EventProcessPending();
    click("BU_APPLY");
    click("BU_COLORS", 2 * 20 + 10);
    glx_EventProcessPending();
    // What the editor shows now, against the chart with its views made anew.
    GlxImage* shown = glx_WindowSnapshot(&w_->window);
    ob_Undisplay(o);
    glx_ItemInvalidate(area_);
    glx_EventProcessPending();
    GlxImage* fresh = glx_WindowSnapshot(&w_->window);
    glx_ItemGetWindowRect(area_, &r);
    int diff = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++)
            if (glx_ImagePixelRGB(shown, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
    EXPECT_EQ(diff, 0) << "the chart shows its old bullets until its views are made again";
    glx_ImageDestroy(shown);
    glx_ImageDestroy(fresh);
}

namespace {
// The bounding box (x0, y0, x1, y1, in the image) of the largest group of
// dark pixels, touching by their sides, inside a rectangle of an image.
std::array<int, 4> LargestDarkBlot(GlxImage* img, int rx0, int ry0, int rx1, int ry1) {
    const int W = rx1 - rx0, H = ry1 - ry0;
    std::vector<int> seen(size_t(W * H), 0);
    auto dark = [&](int x, int y) {
        uint32_t px = glx_ImagePixelRGB(img, rx0 + x, ry0 + y);
        return ((px >> 16) & 0xFF) < 96 && ((px >> 8) & 0xFF) < 96 && (px & 0xFF) < 96;
    };
    std::array<int, 4> best{0, 0, -1, -1};
    size_t most = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (seen[size_t(y * W + x)] || !dark(x, y)) continue;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[size_t(y * W + x)] = 1;
            std::array<int, 4> box{x, y, x, y};
            size_t count = 0;
            while (!todo.empty()) {
                auto [cx, cy] = todo.back();
                todo.pop_back();
                count++;
                box = {std::min(box[0], cx), std::min(box[1], cy), std::max(box[2], cx), std::max(box[3], cy)};
                const int nx[4] = {cx - 1, cx + 1, cx, cx}, ny[4] = {cy, cy, cy - 1, cy + 1};
                for (int k = 0; k < 4; k++)
                    if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < W && ny[k] < H && !seen[size_t(ny[k] * W + nx[k])] &&
                        dark(nx[k], ny[k])) {
                        seen[size_t(ny[k] * W + nx[k])] = 1;
                        todo.push_back({nx[k], ny[k]});
                    }
            }
            if (count > most) {
                most = count;
                best = box;
            }
        }
    return best;
}
}  // namespace

// A bullet of 40 points on a line of 18-point text (the size set on the
// bullets page, Text > Bullets...) is drawn whole in the editor, in
// horizontal and in vertical writing (Escape V while typing): its round
// mark, the largest dark blot of the chart, is as tall as it is wide, not
// cut flat by the frame.
TEST_F(EditorTyping, ALargeBulletOnSmallTextIsDrawnWhole) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        New(VIEW_KIND_EDITOR);
        Command("ADD_BULLET");
        Scene* s = S();
        ASSERT_TRUE(s->charts && s->charts->count == 1);
        auto* c = static_cast<SceneChart*>(s->charts->head->data);
        DrawObject* o = c->object;
        ASSERT_NE(o, nullptr);
        float b[4];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        DoubleClick(b[0] + 60, b[1] + 10);
        Type("Word");
        if (vertical) {
            Key(GLX_KEY_ESCAPE);
            Key('V', GLX_MOD_SHIFT);
        }
        Click(b[0] + 10, 560);   // below the chart: editing ends
        ASSERT_EQ(ve_EditedTextObject(s->drawing), nullptr);
        auto* bl = static_cast<Bullet*>(static_cast<Ll2List*>(c->content)->head->data);
        ASSERT_EQ(txt_CharAttrsAt(bl->text, 0, nullptr)->font.size, 18u);
        ASSERT_EQ(bl->text->vertical != 0, vertical);
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("BULLET_OPTIONS")));
        glx_EventProcessPending();
        GlxDialog* bu = app_TextPageDialog(APP_PAGE_BULLETS);
        ASSERT_NE(bu, nullptr);
        auto press = [&](GlxDialogItem* it, int type, int key = 0) {
            GlxRect r;
            glx_ItemGetWindowRect(it, &r);
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + 8;
            e.y = r.y + r.h / 2;
            e.key = key;
            glx_WindowSimulateInput(&bu->window, &e);
        };
        GlxDialogItem* size = glx_DialogFindItemNamed(bu, "BU_PTSIZE");
        ASSERT_NE(size, nullptr);
        press(size, GLX_INPUT_BUTTON_DOWN);
        press(size, GLX_INPUT_BUTTON_UP);
        for (int k : {int(GLX_KEY_END), int(GLX_KEY_BACKSPACE), int(GLX_KEY_BACKSPACE), int(GLX_KEY_BACKSPACE),
                      int(GLX_KEY_BACKSPACE), int('4'), int('0')})
            press(size, GLX_INPUT_KEY_DOWN, k);
        GlxDialogItem* apply = glx_DialogFindItemNamed(bu, "BU_APPLY");
        ASSERT_NE(apply, nullptr);
        press(apply, GLX_INPUT_BUTTON_DOWN);
        press(apply, GLX_INPUT_BUTTON_UP);
        glx_EventProcessPending();
        // The first Apply reaches the chart's bullet.
        ASSERT_EQ(txt_ParaAttrsAt(bl->text, 0, nullptr)->label_font.size, 40u);
        EXPECT_EQ(Stale(), 0);
        // The chart with a margin round it.
        ASSERT_EQ(ob_ModelBounds(o, b), 0);
        int xa, ya, xb, yb;
        AreaPoint(b[0] - 30, b[1] - 30, &xa, &ya);
        AreaPoint(b[2] + 30, b[3] + 30, &xb, &yb);
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        GlxImage* shot = glx_WindowSnapshot(&w_->window);
        ASSERT_NE(shot, nullptr);
        if (const char* dir = std::getenv("KV_STALE_DIR"))
            glx_ImageSaveFile(shot, (std::string(dir) + (vertical ? "/vbullet.png" : "/hbullet.png")).c_str());
        auto blot = LargestDarkBlot(shot, wr.x + std::max(0, std::min(xa, xb)), wr.y + std::max(0, std::min(ya, yb)),
                                    wr.x + std::min(int(wr.w), std::max(xa, xb)), wr.y + std::min(int(wr.h), std::max(ya, yb)));
        glx_ImageDestroy(shot);
        const int wide = blot[2] - blot[0] + 1, tall = blot[3] - blot[1] + 1;
        EXPECT_GE(wide, 15) << "a 40-point mark";
        EXPECT_NEAR(tall, wide, 2) << "the round mark is " << wide << " wide and " << tall << " tall: cut flat";
        // Undo gives the small bullet back, redo the large one, each
        // drawn as a fresh draw of the area draws it.
        Command("UNDO");
        EXPECT_EQ(txt_ParaAttrsAt(bl->text, 0, nullptr)->label_font.size, 12u);
        EXPECT_EQ(Stale(), 0) << "after undo";
        Command("REDO");
        EXPECT_EQ(txt_ParaAttrsAt(bl->text, 0, nullptr)->label_font.size, 40u);
        EXPECT_EQ(Stale(), 0) << "after redo";
        pres_ClearModified(p_);
    }
}

// Text > Paragraph... while a title is being edited: a left indent typed
// into its field (no Apply pressed) reaches the title's paragraph once
// the typing pauses, in the unit the page shows; the area shows it.
TEST_F(EditorTyping, AnIndentTypedOnTheParagraphPageAppliesWhenTheTypingPauses) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Indented");
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_PARA")));
    glx_EventProcessPending();
    GlxDialog* pg = app_TextPageDialog(APP_PAGE_PARA);
    ASSERT_NE(pg, nullptr);
    GlxDialogItem* left = glx_DialogFindItemNamed(pg, "PG_INDENT_LEFT");
    ASSERT_NE(left, nullptr);
    GlxRect r;
    glx_ItemGetWindowRect(left, &r);
    auto send = [&](int type, int key) {
        GlxInputEvent e{};
        e.type = type;
        e.x = r.x + 8;
        e.y = r.y + r.h / 2;
        e.key = key;
        glx_WindowSimulateInput(&pg->window, &e);
    };
    send(GLX_INPUT_BUTTON_DOWN, 0);
    send(GLX_INPUT_BUTTON_UP, 0);
    send(GLX_INPUT_KEY_DOWN, GLX_KEY_END);
    for (int i = 0; i < 8; i++) send(GLX_INPUT_KEY_DOWN, GLX_KEY_BACKSPACE);
    for (char c : std::string("0.5")) send(GLX_INPUT_KEY_DOWN, c);
    glx_EventProcessPending();
    // 0.5 in the page's unit, in points.
    const int unit = pref_Units();
    const float want = unit == 0 ? 36.0f : unit == 1 ? 0.5f * 72 / 2.54f : 0.5f;
    EXPECT_TRUE(kvt::RunLoopUntil("the typed indent applied", [&] {
        return std::fabs(txt_ParaAttrsAt(S()->title, 0, nullptr)->left_indent - want) < 0.01f;
    })) << "left indent " << txt_ParaAttrsAt(S()->title, 0, nullptr)->left_indent << ", unit " << unit;
    EXPECT_EQ(Stale(), 0);
}

// Text > Attributes... opened for the first time while a title is being
// edited starts on the title's size: a size typed into its field that
// happens to equal the page's own starting size still reaches the title's
// next typed character once applied.
TEST_F(EditorTyping, ASizeTypedOnTheFirstOpenedAttributePageAppliesToTheEditedTitle) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Sized");
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    FontDesc fresh{};
    font_DescInit(font_DefaultFace(), &fresh);   // what a page starts on
    const uint32_t want = fresh.size;
    font_DescFree(&fresh);
    ASSERT_NE(txt_CharAttrsAt(S()->title, 0, nullptr)->font.size, want);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
    glx_EventProcessPending();
    GlxDialog* pg = app_TextPageDialog(APP_PAGE_ATTR);
    ASSERT_NE(pg, nullptr);
    GlxDialogItem* size = glx_DialogFindItemNamed(pg, "TEXT_DIA_SIZE");
    ASSERT_NE(size, nullptr);
    // The page shows the edited title's size, not its own starting one.
    GlxChar* shown = glx_TextItemGetText(size);
    EXPECT_EQ(shown ? glx_StringToStd(shown) : "", std::to_string(txt_CharAttrsAt(S()->title, 0, nullptr)->font.size));
    glx_StringFree(shown);
    GlxRect r;
    glx_ItemGetWindowRect(size, &r);
    auto send = [&](int type, int key) {
        GlxInputEvent e{};
        e.type = type;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        e.key = key;
        glx_WindowSimulateInput(&pg->window, &e);
    };
    send(GLX_INPUT_BUTTON_DOWN, 0);
    send(GLX_INPUT_BUTTON_UP, 0);
    send(GLX_INPUT_KEY_DOWN, GLX_KEY_END);
    for (int i = 0; i < 8; i++) send(GLX_INPUT_KEY_DOWN, GLX_KEY_BACKSPACE);
    for (char c : std::to_string(want)) send(GLX_INPUT_KEY_DOWN, c);
    glx_EventProcessPending();
    GlxDialogItem* apply = glx_DialogFindItemNamed(pg, "TEXT_DIA_APPLY");
    ASSERT_NE(apply, nullptr);
    glx_ItemGetWindowRect(apply, &r);
    send(GLX_INPUT_BUTTON_DOWN, 0);
    send(GLX_INPUT_BUTTON_UP, 0);
    glx_EventProcessPending();
    // Without a selection the size is the next typed character's.
    Type("X");
    TextView* v = txt_ActiveView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->text, S()->title);
    EXPECT_EQ(txt_CharAttrsAt(S()->title, v->caret - 1, nullptr)->font.size, want);
    EXPECT_EQ(Stale(), 0);
}

// Text > Attributes... while a title is being edited: a size, then a
// face, typed into the page's fields (lists of sizes and faces that take
// typing) applies by itself once typing stops, without Apply: the title's
// next typed character has it.
TEST_F(EditorTyping, ASizeOrFaceTypedOnTheAttributePageAppliesWithoutApply) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    Type("Sized");
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
    glx_EventProcessPending();
    GlxDialog* pg = app_TextPageDialog(APP_PAGE_ATTR);
    ASSERT_NE(pg, nullptr);
    auto type_into = [&](const char* tag, const std::string& text) {
        GlxDialogItem* field = glx_DialogFindItemNamed(pg, tag);
        ASSERT_NE(field, nullptr);
        GlxRect r;
        glx_ItemGetWindowRect(field, &r);
        auto send = [&](int type, int key) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            e.key = key;
            glx_WindowSimulateInput(&pg->window, &e);
        };
        send(GLX_INPUT_BUTTON_DOWN, 0);
        send(GLX_INPUT_BUTTON_UP, 0);
        send(GLX_INPUT_KEY_DOWN, GLX_KEY_END);
        for (int i = 0; i < 40; i++) send(GLX_INPUT_KEY_DOWN, GLX_KEY_BACKSPACE);
        for (char c : text) send(GLX_INPUT_KEY_DOWN, c);
        glx_EventProcessPending();
    };
    auto next_char = [&]() -> const CharAttrs* {
        TextView* v = txt_ActiveView();
        if (!v || v->text != S()->title) return nullptr;
        return txt_CharAttrsAt(S()->title, v->caret - 1, nullptr);
    };
    // The size.
    const uint32_t size = txt_CharAttrsAt(S()->title, 0, nullptr)->font.size + 7;
    type_into("TEXT_DIA_SIZE", std::to_string(size));
    EXPECT_TRUE(kvt::RunLoopUntil("the typed size applied", [] { return !txt_AttrCommitPending(); }));
    Type("X");
    ASSERT_NE(next_char(), nullptr);
    EXPECT_EQ(next_char()->font.size, size);
    // The face: one the title does not have.
    int32_t n = 0;
    FontFace* faces = font_FaceList(&n);
    const FontFace* have = next_char()->font.face;
    std::string other;
    for (int32_t i = 0; faces && i < n && other.empty(); i++)
        if (faces[i].name && (!have || !have->name || glx_StringCompare(faces[i].name, have->name) != 0)) other = glx_StringToStd(faces[i].name);
    ASSERT_FALSE(other.empty());
    type_into("TEXT_DIA_FONT", other);
    EXPECT_TRUE(kvt::RunLoopUntil("the typed face applied", [] { return !txt_AttrCommitPending(); }));
    Type("Y");
    ASSERT_NE(next_char(), nullptr);
    ASSERT_NE(next_char()->font.face, nullptr);
    EXPECT_EQ(glx_StringToStd(next_char()->font.face->name), other);
    EXPECT_EQ(Stale(), 0);
}

// Tab and Shift+Tab while typing bullets in the editor: "One", Return,
// Tab, "Two", Return, "Three", Shift+Tab, then Tab on the existing "One".
// Each key moves the bullet being typed, at once: the area shows what a
// fresh draw shows and the bullet's first character stands further right
// the deeper its level; the outliner shows the same levels in the same
// order of indents; undo takes the last Tab back in the editor too; the
// saved file keeps the levels and the indents the editor shows.
// The largest size typed into Text > Attributes over a selected title,
// in either writing direction: the title takes it, the area shows what a
// fresh draw shows (while edited and after), and undo and redo give each
// size back.
TEST_F(EditorTyping, TheLargestSizeInEitherDirectionDrawsAndUndoes) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        New(VIEW_KIND_EDITOR);
        DrawObject* title = TitleObject();
        ASSERT_NE(title, nullptr);
        float x, y;
        Centre(title, &x, &y);
        DoubleClick(x, y);
        Type("Big");
        if (vertical) {
            Key(GLX_KEY_ESCAPE);
            Key('V', GLX_MOD_SHIFT);
        }
        ASSERT_EQ(S()->title->vertical != 0, vertical);
        const uint32_t before = txt_CharAttrsAt(S()->title, 0, nullptr)->font.size;
        // A triple click selects the title's paragraph.
        Play({Ev(GLX_INPUT_BUTTON_DOWN, x, y, 0, 1), Ev(GLX_INPUT_BUTTON_UP, x, y, 0, 1),
              Ev(GLX_INPUT_BUTTON_DOWN, x, y, 0, 2), Ev(GLX_INPUT_BUTTON_UP, x, y, 0, 2),
              Ev(GLX_INPUT_BUTTON_DOWN, x, y, 0, 3), Ev(GLX_INPUT_BUTTON_UP, x, y, 0, 3)});
        ASSERT_NE(S()->title->sel_anchor, -1) << "the title selected";
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
        glx_EventProcessPending();
        GlxDialog* pg = app_TextPageDialog(APP_PAGE_ATTR);
        ASSERT_NE(pg, nullptr);
        GlxDialogItem* field = glx_DialogFindItemNamed(pg, "TEXT_DIA_SIZE");
        ASSERT_NE(field, nullptr);
        GlxRect r;
        glx_ItemGetWindowRect(field, &r);
        auto send = [&](int type, int key) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            e.key = key;
            glx_WindowSimulateInput(&pg->window, &e);
        };
        send(GLX_INPUT_BUTTON_DOWN, 0);
        send(GLX_INPUT_BUTTON_UP, 0);
        send(GLX_INPUT_KEY_DOWN, GLX_KEY_END);
        for (int i = 0; i < 10; i++) send(GLX_INPUT_KEY_DOWN, GLX_KEY_BACKSPACE);
        for (char c : std::string("792")) send(GLX_INPUT_KEY_DOWN, c);
        glx_EventProcessPending();
        EXPECT_TRUE(kvt::RunLoopUntil("the typed size applied", [] { return !txt_AttrCommitPending(); }));
        for (int32_t i = 0; i < 3; i++) EXPECT_EQ(txt_CharAttrsAt(S()->title, i, nullptr)->font.size, 792u) << i;
        EXPECT_EQ(Stale(), 0);
        Click(5, 5);   // editing ends
        EXPECT_EQ(Stale(), 0) << "after editing ended";
        auto size0 = [&] { return txt_CharAttrsAt(S()->title, 0, nullptr)->font.size; };
        for (int i = 0; i < 10 && size0() == 792u; i++) Command("UNDO");
        EXPECT_EQ(Text(S()->title), "Big");
        EXPECT_EQ(size0(), before);
        EXPECT_EQ(Stale(), 0) << "after undo";
        for (int i = 0; i < 10 && size0() != 792u; i++) Command("REDO");
        EXPECT_EQ(size0(), 792u);
        EXPECT_EQ(Stale(), 0) << "after redo";
        pres_ClearModified(p_);
    }
}

// An empty title turned to vertical writing and back while it is edited,
// and a word typed and taken back: each state is drawn as a fresh draw
// draws it, the placeholder included.
TEST_F(EditorTyping, AnEmptyTitleInEitherDirectionDrawsAndUndoes) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = TitleObject();
    ASSERT_NE(title, nullptr);
    float x, y;
    Centre(title, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
    ASSERT_EQ(Text(S()->title), "");
    for (int turn = 0; turn < 2; turn++) {
        SCOPED_TRACE(turn);
        Key(GLX_KEY_ESCAPE);
        Key('V', GLX_MOD_SHIFT);
        ASSERT_EQ(S()->title->vertical, turn == 0 ? 1 : 0);
        EXPECT_EQ(Stale(), 0) << "turned";
        Type("Up");
        EXPECT_EQ(Text(S()->title), "Up");
        for (int i = 0; i < 10 && !Text(S()->title).empty(); i++) Command("UNDO");
        EXPECT_EQ(Text(S()->title), "");
        EXPECT_EQ(Stale(), 0) << "undone";
        for (int i = 0; i < 10 && Text(S()->title).empty(); i++) Command("REDO");
        EXPECT_EQ(Text(S()->title), "Up");
        EXPECT_EQ(Stale(), 0) << "redone";
        for (int i = 0; i < 10 && !Text(S()->title).empty(); i++) Command("UNDO");
        // Undo took the caret away: the user clicks into the title again.
        DoubleClick(x, y);
        ASSERT_EQ(ve_EditedTextObject(S()->drawing), title);
        ASSERT_NE(txt_ActiveView(), nullptr);
    }
    Click(5, 5);
    EXPECT_EQ(Stale(), 0) << "editing ended";
    pres_ClearModified(p_);
}

TEST_F(EditorTyping, TabAndShiftTabMoveTheBulletBeingTyped) {
    New(VIEW_KIND_EDITOR);
    Command("ADD_BULLET");
    auto* c = static_cast<SceneChart*>(S()->charts->head->data);
    DrawObject* o = c->object;
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    ASSERT_NE(txt_ActiveView(), nullptr);
    auto bullets = [&] {
        std::vector<Bullet*> out;
        for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next)
            out.push_back(static_cast<Bullet*>(n->data));
        return out;
    };
    auto levels = [&] {
        std::vector<int> out;
        for (Bullet* bl : bullets()) out.push_back(int(bl->level));
        return out;
    };
    // The area x of the first character of each bullet as the editor
    // lays it out now.
    auto editor_x = [&] {
        std::vector<int> out;
        Ll2List* views = ob_bch_Views(o);
        for (Ll2Node* n = views ? views->head : nullptr; n; n = n->next) {
            auto* v = static_cast<TextView*>(n->data);
            float ax = 0, ay = 0;
            EXPECT_NE(txt_ViewCharPoint(v, 0, &ax, &ay, 0), nullptr);
            const GlxMatrix* m = v->transform;
            out.push_back(int(std::lround(m ? m->a * ax + m->c * ay + m->tx : ax)));
        }
        return out;
    };
    Type("One\n");
    Key(GLX_KEY_TAB);
    EXPECT_EQ(levels(), (std::vector<int>{0, 1})) << "Tab moves the new, empty bullet";
    EXPECT_EQ(Stale(), 0) << "after Tab";
    Type("Two");
    std::vector<int> x = editor_x();
    ASSERT_EQ(x.size(), 2u);
    EXPECT_GT(x[1], x[0] + 5) << "Two is shown indented while it is typed";
    EXPECT_EQ(Stale(), 0) << "typed at the second level";
    Type("\nThree");
    EXPECT_EQ(levels(), (std::vector<int>{0, 1, 1}));
    ShiftKeys(GLX_KEY_TAB, 1);
    EXPECT_EQ(levels(), (std::vector<int>{0, 1, 0})) << "Shift+Tab moves Three, not a next bullet";
    EXPECT_EQ(Stale(), 0) << "after Shift+Tab";
    x = editor_x();
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[2], x[0]);
    EXPECT_GT(x[1], x[0] + 5);
    ShiftKeys(GLX_KEY_TAB, 1);
    EXPECT_EQ(levels(), (std::vector<int>{0, 1, 0})) << "the first level is the last going out";
    EXPECT_EQ(pres_SceneCount(p_), 1);

    // Tab on the existing first bullet, the caret put into it by a click.
    Ll2List* views = ob_bch_Views(o);
    ASSERT_NE(views, nullptr);
    int cx = 0, cy = 0;
    CharPoint(static_cast<TextView*>(views->head->data), 1, &cx, &cy);
    Play({EvAt(GLX_INPUT_BUTTON_DOWN, cx, cy), EvAt(GLX_INPUT_BUTTON_UP, cx, cy)});
    Key(GLX_KEY_TAB);
    EXPECT_EQ(levels(), (std::vector<int>{1, 1, 0})) << "Tab on an existing bullet";
    EXPECT_EQ(Stale(), 0) << "the existing bullet moved at once";
    x = editor_x();
    EXPECT_EQ(x[0], x[1]);
    EXPECT_GT(x[0], x[2] + 5);
    Command("UNDO");
    EXPECT_EQ(levels(), (std::vector<int>{0, 1, 0})) << "undo";
    EXPECT_EQ(Stale(), 0) << "undone at once";
    x = editor_x();
    EXPECT_EQ(x[0], x[2]);
    Command("REDO");
    EXPECT_EQ(levels(), (std::vector<int>{1, 1, 0})) << "redo";
    Click(b[0] + 10, 560);
    EXPECT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    EXPECT_EQ(Stale(), 0) << "editing ended";
    x = editor_x();
    EXPECT_EQ(x[0], x[1]);
    EXPECT_GT(x[0], x[2] + 5);

    // The outliner: the same levels, each line indented as its level.
    std::vector<Bullet*> bl = bullets();
    ShowKind(VIEW_KIND_OUTLINER);
    std::vector<float> ox;
    for (Bullet* one : bl) {
        OutlineLine* line = ol_FindLine(p_, one);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(line->view, nullptr);
        float ax = 0, ay = 0;
        ASSERT_NE(txt_ViewCharPoint(line->view, 0, &ax, &ay, 0), nullptr);
        const GlxMatrix* m = line->view->transform;
        ox.push_back(m ? m->a * ax + m->c * ay + m->tx : ax);
    }
    EXPECT_FLOAT_EQ(ox[0], ox[1]);
    EXPECT_GT(ox[0], ox[2] + 5);

    // Saved and read back: the levels and the indents the editor showed.
    std::vector<float> indents;
    for (Bullet* one : bl) indents.push_back(txt_ParaAttrsAt(one->text, 0, nullptr)->left_indent);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    auto* cb = static_cast<SceneChart*>(pres_FirstScene(back)->charts->head->data);
    std::vector<int> read;
    std::vector<float> read_indents;
    for (Ll2Node* n = static_cast<Ll2List*>(cb->content)->head; n; n = n->next) {
        read.push_back(int(static_cast<Bullet*>(n->data)->level));
        read_indents.push_back(txt_ParaAttrsAt(static_cast<Bullet*>(n->data)->text, 0, nullptr)->left_indent);
    }
    EXPECT_EQ(read, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(read_indents, indents);
    pres_Destroy(back);
}

// A title typed into its placeholder takes the colour of the master's
// title (a colour of the presentation's palette) and keeps it after the
// file is saved and read again: the colours read name the palette of the
// presentation read.
TEST_F(EditorTyping, ATypedTitleKeepsItsPaletteColourThroughTheFile) {
    New(VIEW_KIND_EDITOR);
    float x, y;
    Centre(TitleObject(), &x, &y);
    DoubleClick(x, y);
    Type("Hello");
    Click(x, 400);
    const CharAttrs* a = txt_CharAttrsAt(S()->title, 0, nullptr);
    ASSERT_EQ(a->color.kind, CLR_INDEX);
    int r0 = 0, g0 = 0, b0 = 0;
    pres_ColorToRGB(&a->color, &r0, &g0, &b0);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    const CharAttrs* b = txt_CharAttrsAt(pres_FirstScene(back)->title, 0, nullptr);
    ASSERT_EQ(b->color.kind, CLR_INDEX);
    EXPECT_EQ(b->color.index, a->color.index);
    EXPECT_EQ(b->color.c.palette, back->style->sheet->palette);
    int r = 0, g = 0, bb = 0;
    pres_ColorToRGB(&b->color, &r, &g, &bb);
    EXPECT_EQ(r, r0);
    EXPECT_EQ(g, g0);
    EXPECT_EQ(bb, b0);
    pres_Destroy(back);
}

// Bullets typed past the bottom of their chart's frame grow the chart's
// frame (the bullet's view asks for its new frame and the chart restacks
// its views around it); what the area shows is a fresh drawing.
TEST_F(EditorTyping, BulletsPastTheFrameGrowTheChart) {
    New(VIEW_KIND_EDITOR);
    Command("ADD_BULLET");
    auto* c = static_cast<SceneChart*>(S()->charts->head->data);
    DrawObject* o = c->object;
    float before[4];
    ASSERT_EQ(ob_ModelBounds(o, before), 0);
    DoubleClick(before[0] + 60, before[1] + 10);
    ASSERT_NE(txt_ActiveView(), nullptr);
    std::string lines;
    for (int i = 0; i < 24; i++) lines += "Point " + std::to_string(i) + (i < 23 ? "\n" : "");
    Type(lines);
    EXPECT_EQ(static_cast<Ll2List*>(c->content)->count, 24);
    float after[4];
    ASSERT_EQ(ob_ModelBounds(o, after), 0);
    EXPECT_FLOAT_EQ(after[1], before[1]) << "the top stays";
    EXPECT_GT(after[3], before[3]) << "the frame grew to the bullets";
    EXPECT_EQ(Stale(), 0) << "grown";
    Click(805, 300);   // right of the page, in the area
    EXPECT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
    EXPECT_EQ(Stale(), 0) << "editing ended";
}

// Bullets made with Return in the editor, with no outliner ever opened,
// are laid out as the outliner lays them out: each new bullet takes its
// level's label and indents at once, so the bullets of one level start at
// the same place; the same typing after the outliner was opened, the chart
// then laid out again by Tab and Shift+Tab, gives the same labels, indents
// and places: nothing jumps.
TEST_F(EditorTyping, BulletsMadeWithReturnAreLaidOutWithoutTheOutliner) {
    struct Look {
        std::string label;
        float left, first;
        int x;
        bool operator==(const Look& o) const {
            return label == o.label && left == o.left && first == o.first && x == o.x;
        }
    };
    auto typed = [&](bool outliner_first) {
        std::vector<Look> out;
        New(VIEW_KIND_EDITOR);
        if (outliner_first) {
            ShowKind(VIEW_KIND_OUTLINER);
            ShowKind(VIEW_KIND_EDITOR);
        } else {
            EXPECT_EQ(ol_FindState(p_), nullptr) << "no outliner was ever opened";
        }
        Command("ADD_BULLET");
        auto* c = static_cast<SceneChart*>(S()->charts->head->data);
        DrawObject* o = c->object;
        float b[4];
        EXPECT_EQ(ob_ModelBounds(o, b), 0);
        DoubleClick(b[0] + 60, b[1] + 10);
        EXPECT_NE(txt_ActiveView(), nullptr);
        Type("One\nTwo\nThree");
        EXPECT_EQ(Stale(), 0) << "typed";
        if (outliner_first) {
            // Tab and Shift+Tab lay the chart out again: it stays as it is.
            Key(GLX_KEY_TAB);
            ShiftKeys(GLX_KEY_TAB, 1);
        }
        Ll2List* views = ob_bch_Views(o);
        Ll2Node* vn = views ? views->head : nullptr;
        for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next, vn = vn ? vn->next : nullptr) {
            auto* bl = static_cast<Bullet*>(n->data);
            const ParaAttrs* pa = txt_ParaAttrsAt(bl->text, 0, nullptr);
            Look l{};
            if (pa && pa->label)
                for (int32_t i = 0; i < pa->label_length; i++) l.label.push_back(char(pa->label[i]));
            l.left = pa ? pa->left_indent : -1;
            l.first = pa ? pa->first_indent : -1;
            if (vn) {
                auto* v = static_cast<TextView*>(vn->data);
                float ax = 0, ay = 0;
                EXPECT_NE(txt_ViewCharPoint(v, 0, &ax, &ay, 0), nullptr);
                const GlxMatrix* m = v->transform;
                l.x = int(std::lround(m ? m->a * ax + m->c * ay + m->tx : ax));
            }
            out.push_back(l);
        }
        Click(b[0] + 10, 560);
        EXPECT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
        EXPECT_EQ(Stale(), 0) << "editing ended";
        return out;
    };
    std::vector<Look> alone = typed(false);
    ASSERT_EQ(alone.size(), 3u);
    for (size_t i = 1; i < alone.size(); i++) {
        EXPECT_EQ(alone[i].label, alone[0].label) << "bullet " << i;
        EXPECT_EQ(alone[i].left, alone[0].left) << "bullet " << i;
        EXPECT_EQ(alone[i].first, alone[0].first) << "bullet " << i;
        EXPECT_EQ(alone[i].x, alone[0].x) << "bullet " << i << " starts where the first does";
    }
    std::vector<Look> with = typed(true);
    ASSERT_EQ(with.size(), 3u);
    for (size_t i = 0; i < with.size(); i++) EXPECT_TRUE(with[i] == alone[i]) << "bullet " << i;
}

// A numbered level renumbers at once when Return makes a bullet in the
// editor, also one made between two others, with no outliner open.
TEST_F(EditorTyping, ReturnRenumbersANumberedLevel) {
    New(VIEW_KIND_EDITOR);
    Command("ADD_BULLET");
    auto* c = static_cast<SceneChart*>(S()->charts->head->data);
    // Level 0 of the presentation numbered: decimal, a period.
    ASSERT_EQ(c->body, nullptr) << "the chart has no table of its own";
    if (!p_->glyphs)
        p_->glyphs = static_cast<BulletGlyph**>(glx_MemAllocZeroed(GLYPH_LEVELS * sizeof(BulletGlyph*)));
    BulletGlyph** table = p_->glyphs;
    auto* g = static_cast<BulletGlyph*>(glx_MemAllocZeroed(sizeof(BulletGlyph)));
    g->kind = 1;
    g->number_format = 0;
    g->separator = 1;
    g->start = 1;
    g->indent = 20;
    pres_GlyphFree(table[0]);
    table[0] = g;
    DrawObject* o = c->object;
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    ASSERT_NE(txt_ActiveView(), nullptr);
    EXPECT_EQ(ol_FindState(p_), nullptr);
    Type("One\nThree");
    // Return at the end of "One": a bullet between the two.
    Ll2List* views = ob_bch_Views(o);
    ASSERT_TRUE(views && views->head);
    int cx = 0, cy = 0;
    CharPoint(static_cast<TextView*>(views->head->data), 2, &cx, &cy);
    Play({EvAt(GLX_INPUT_BUTTON_DOWN, cx, cy), EvAt(GLX_INPUT_BUTTON_UP, cx, cy)});
    Key(GLX_KEY_END);
    Type("\nTwo");
    std::vector<std::string> texts, labels;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next) {
        auto* bl = static_cast<Bullet*>(n->data);
        texts.push_back(Text(bl->text));
        const ParaAttrs* pa = txt_ParaAttrsAt(bl->text, 0, nullptr);
        std::string l;
        for (int32_t i = 0; pa && pa->label && i < pa->label_length; i++) l.push_back(char(pa->label[i]));
        labels.push_back(l);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"1.", "2.", "3."}));
    EXPECT_EQ(Stale(), 0) << "renumbered on the screen";
}

// The band a text shows while it is edited in place: a text object
// without a fill is laid on white when its text is dark and on black when
// it is light (luminance 0.298 R + 0.584 G + 0.114 B above 128), so that
// the text stays readable whatever lies under it; the band goes when the
// editing ends.  Typed text takes the colour the master gives each text
// (entries 0, 1 and 2 of the presentation's palette: blue, light grey and
// black in the default style), not the colour of the placeholder it
// replaces.  Compared: the pixels of the area beside the text, inside the
// frame, while editing and afterwards, and the glyphs' own colour.
TEST_F(EditorTyping, AnEditedTextLiesOnABandThatContrastsWithItsColour) {
    New(VIEW_KIND_EDITOR);
    struct Case {
        const char* what;
        TextRecord* text;
        int index;
    } cases[] = {{"title", S()->title, 0}, {"subtitle", S()->subtitle, 1}, {"footer", S()->footer, 2}};
    Palette* pal = p_->style->sheet->palette;
    auto rgb = [](int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };
    bool saw_black_band = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawObject* o = pres_FindTextObject(S()->drawing, c.text);
        ASSERT_NE(o, nullptr);
        float x, y;
        Centre(o, &x, &y);
        DoubleClick(x, y);
        ASSERT_EQ(ve_EditedTextObject(S()->drawing), o);
        Type("Qq");

        // The typed characters carry the master's palette colour.
        const CharAttrs* a = txt_CharAttrsAt(c.text, 0, nullptr);
        ASSERT_EQ(a->color.kind, CLR_INDEX);
        EXPECT_EQ(a->color.index, c.index);
        EXPECT_EQ(a->color.c.palette, pal);
        int r = 0, g = 0, b = 0;
        pres_ColorToRGB(&a->color, &r, &g, &b);
        int pr = 0, pg = 0, pb = 0;
        pres_ColorToRGB(&pal->scheme[c.index], &pr, &pg, &pb);
        EXPECT_EQ(rgb(r, g, b), rgb(pr, pg, pb));
        const uint32_t ink = rgb(r, g, b);
        const bool light = 0.298 * r + 0.584 * g + 0.114 * b > 128;
        const uint32_t band = light ? 0x000000u : 0xffffffu;
        saw_black_band = saw_black_band || light;

        // The frame in window pixels, from the edited view's own transform.
        TextView* v = ob_doc_View(o);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->transform, nullptr);
        const GlxMatrix* m = v->transform;
        float lo_x = 1e9f, lo_y = 1e9f, hi_x = -1e9f, hi_y = -1e9f;
        for (int k = 0; k < 4; k++) {
            float vx = v->frame_x + (k & 1 ? v->frame_w : 0), vy = v->frame_y + (k & 2 ? v->frame_h : 0);
            float ax = m->a * vx + m->c * vy + m->tx, ay = m->b * vx + m->d * vy + m->ty;
            lo_x = std::min(lo_x, ax), hi_x = std::max(hi_x, ax);
            lo_y = std::min(lo_y, ay), hi_y = std::max(hi_y, ay);
        }
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        const int x0 = wr.x + int(std::ceil(lo_x)), x1 = wr.x + int(std::floor(hi_x));
        const int y0 = wr.y + int(std::ceil(lo_y)), y1 = wr.y + int(std::floor(hi_y));
        ASSERT_GT(x1 - x0, 60);
        ASSERT_GT(y1 - y0, 8);
        // Beside the short centred text, away from the frame's edges (and
        // from the selection handles afterwards), and the middle of the
        // frame where the text lies.
        auto strip = [&](GlxImage* im, uint32_t want) {
            int off = 0;
            for (int py = y0 + 3; py <= y1 - 3; py++)
                for (int px = x0 + 12; px <= x0 + 40; px++) off += glx_ImagePixelRGB(im, px, py) != want;
            return off;
        };
        // Pixels of the text's glyphs: blends of the ink over the ground
        // they lie on (the band, or the page), at least a third of the way
        // to the ink in every channel alike, inside the frame and away
        // from its edges, where handles would lie.
        auto inked = [&](GlxImage* im, uint32_t ground) {
            int n = 0;
            for (int py = y0 + 3; py <= y1 - 3; py++)
                for (int px = x0 + 6; px <= x1 - 6; px++) {
                    const uint32_t c = glx_ImagePixelRGB(im, px, py);
                    float lo = 2, hi = -1;
                    bool off = false;
                    for (int k = 0; k < 24; k += 8) {
                        const int want = int((ink >> k) & 0xff), under = int((ground >> k) & 0xff);
                        const int got = int((c >> k) & 0xff);
                        if (std::abs(want - under) < 40) {
                            off = off || std::abs(got - under) > 12;
                            continue;
                        }
                        const float w = float(got - under) / float(want - under);
                        lo = std::min(lo, w), hi = std::max(hi, w);
                    }
                    n += !off && hi >= 0 && lo >= 0.33f && hi - lo <= 0.2f;
                }
            return n;
        };

        glx_EventProcessPending();
        GlxImage* during = glx_WindowSnapshot(&w_->window);
        ASSERT_NE(during, nullptr);
        EXPECT_EQ(strip(during, band), 0) << "the band while editing is " << (light ? "black" : "white");
        EXPECT_GT(inked(during, band), 10) << "the text is drawn in its own colour on the band";
        glx_ImageDestroy(during);

        Click(x, 400);   // the page below every text
        ASSERT_EQ(ve_EditedTextObject(S()->drawing), nullptr);
        EXPECT_TRUE(ve_IsSelected(S()->drawing, o)) << "the text whose editing ended stays selected";
        glx_EventProcessPending();
        GlxImage* after = glx_WindowSnapshot(&w_->window);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(strip(after, 0xffffffu), 0) << "the page shows again where the band was";
        EXPECT_GT(inked(after, 0xffffffu), 10) << "the text keeps its colour";
        glx_ImageDestroy(after);
        EXPECT_EQ(rgb(r, g, b), ink);
        a = txt_CharAttrsAt(c.text, 0, nullptr);
        EXPECT_EQ(a->color.index, c.index) << "ending the editing keeps the colour";
    }
    EXPECT_TRUE(saw_black_band) << "the default style's subtitle is light";
}

// A scene titled, given a column chart from the gallery (sample data, the
// datasheet's OK) and saved: the thumbnail the file keeps and the sorter
// then shows holds the chart.
TEST_F(EditorTyping, AChartScenesThumbnailShowsTheChart) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    float x, y;
    Centre(TitleObject(), &x, &y);
    DoubleClick(x, y);
    Type("Sales");
    Click(x, 500);
    Command("C_MB_CHR_ADDC");
    ChartDialog* gallery = cd_Find(CD_GALLERY);
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 1);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    ASSERT_NE(pres_SceneLastChart(S()), nullptr);
    // The datasheet the gallery opened: OK.
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    glx_ConfirmPress(ds, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    // Saved (the stale thumbnails are drawn for the file), then the sorter.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::fclose(f);
    ShowKind(VIEW_KIND_SORTER);
    for (int i = 0; i < 5; i++) glx_EventProcessPending();
    GlxImage* im = S()->thumbnail;
    ASSERT_NE(im, nullptr);
    int coloured = 0;
    for (int py = 0; py < im->height; py++)
        for (int px = 0; px < im->width; px++) {
            const uint32_t c = glx_ImagePixelRGB(im, px, py) & 0xffffff;
            const int r = int(c >> 16), g = int((c >> 8) & 0xff), b = int(c & 0xff);
            coloured += std::abs(r - g) > 60 || std::abs(g - b) > 60;
        }
    EXPECT_GT(coloured, im->width * im->height / 20) << "the chart's bars and plot area";
}

// Where a chart added from the gallery lands: on a scene whose master
// holds no chart placeholders, 600 x 450 points centred on the page; once the
// scene master holds placeholders (added in the master view), the n-th
// chart of a scene takes the box of the n-th placeholder.
TEST_F(EditorTyping, ChartsFromTheGalleryTakeTheBodyOrTheMastersPlaceholders) {
    ds_RegisterHooks();   // the datasheets go with their charts, as in the program
    New(VIEW_KIND_EDITOR);
    auto add_column = [&]() -> SceneChart* {
        Command("C_MB_CHR_ADDC");
        ChartDialog* gallery = cd_Find(CD_GALLERY);
        if (!gallery) return nullptr;
        GlxDialogItem* kinds = glx_DialogFindItemNamed(&gallery->confirm->dialog, "CHT_GG_CHART_TYPE");
        if (!kinds || !glx_PaletteSelectItem(kinds, glx_InternTag("ADD_COLUMN"))) return nullptr;
        cd_Press(gallery, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        return pres_SceneLastChart(S());
    };
    auto frame = [](SceneChart* c, float box[4]) {
        auto* g = c ? static_cast<ChartGraph*>(c->body) : nullptr;
        return g && g->frameSlot.object && ob_Bounds(g->frameSlot.object, box) == 0;
    };
    const float W = p_->page.width, H = p_->page.height;
    ASSERT_GT(W, 600);
    ASSERT_GT(H, 450);
    SceneChart* first = add_column();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->kind, 1);
    float box[4];
    ASSERT_TRUE(frame(first, box));
    EXPECT_NEAR(box[2] - box[0], 600, 3);
    EXPECT_NEAR(box[3] - box[1], 450, 3);
    EXPECT_NEAR((box[0] + box[2]) / 2, W / 2, 0.5) << "centred across the page";
    EXPECT_NEAR((box[1] + box[3]) / 2, H / 2, 1.5) << "and down it";

    // Two placeholders in the master view; the scene's second chart takes
    // the second one's box.
    const int32_t scene_objects = S()->drawing->objects ? S()->drawing->objects->count : 0;
    ShowKind(VIEW_KIND_MASTER);
    Command("ADD_CHART");
    Command("ADD_CHART");
    Scene* sm = p_->style->sheet->scene_master;
    ASSERT_TRUE(sm->charts && sm->charts->count == 2);
    float want[4];
    auto* placeholder = static_cast<SceneChart*>(sm->charts->tail->data);
    ASSERT_TRUE(frame(placeholder, want));
    const float quadrant[4] = {W / 2, H / 8, W / 2 + W / 4, H / 8 + H / 4};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(want[k], quadrant[k], 1.5) << "the second quadrant " << k;
    DrawObject* po = static_cast<ChartGraph*>(placeholder->body)->frameSlot.object;
    bool on_master = false;
    for (Ll2Node* n = sm->drawing && sm->drawing->objects ? sm->drawing->objects->head : nullptr; n; n = n->next)
        on_master |= n->data == po;
    EXPECT_TRUE(on_master) << "the placeholder stands on the master's drawing";
    EXPECT_TRUE(po->flags & OB_HIDDEN) << "and is hidden there";
    EXPECT_EQ(S()->drawing->objects ? S()->drawing->objects->count : 0, scene_objects)
        << "the scene gained nothing from the master's placeholders";
    ShowKind(VIEW_KIND_EDITOR);
    SceneChart* second = add_column();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ASSERT_TRUE(frame(second, box));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(box[k], want[k], 0.5) << "placeholder " << k;
    EXPECT_EQ(Stale(), 0) << "the charts shown";

    // Saved and read again, the master keeps its placeholders.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p_, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Scene* bm = back->style->sheet->scene_master;
    ASSERT_TRUE(bm->charts && bm->charts->count == 2);
    EXPECT_TRUE(frame(static_cast<SceneChart*>(bm->charts->tail->data), box));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(box[k], want[k], 0.5) << "read back " << k;
    EXPECT_EQ(pres_FirstScene(back)->charts->count, 2);
    pres_Destroy(back);
}

}  // namespace

namespace {

using namespace progtest;

int AnswerNo(const char*, const GlxChar*, int, int) { return 2; }

class TableTyping : public ProgramTest {
protected:
    Scene* S() { return p_->current_scene; }
    // Table from the tool strip's button, OK in its dialog.
    TableChart* AddTable() {
        Command("ADD_TABLE");
        auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
        if (!dialog) return nullptr;
        glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        glx_ItemInvalidate(area_);   // drawn, the table takes its place on the scene
        glx_EventProcessPending();
        SceneChart* c = pres_SceneLastChart(S());
        return c && c->kind == CHART_TABLE ? tbl_Of(c) : nullptr;
    }
    void CellCentre(TableChart* t, int k, float* x, float* y) {
        float b[4];
        DrawObject* o = t->cellObjects[k];
        ASSERT_EQ(ob_ModelBounds(o, b), 0);   // the model frame, through the object's matrix
        const float* m = o->matrix;
        const float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
        *x = m[0] * cx + m[2] * cy + m[4];
        *y = m[1] * cx + m[3] * cy + m[5];
    }
};

// A cell being typed into when its presentation closes (File > Close, No
// to saving): the window, the table and the cell's editing go without
// touching what was freed before (the sanitizer watches).
TEST_F(TableTyping, ClosingThePresentationWhileACellIsTyped) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    float x, y;
    CellCentre(t, 0, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[0]);
    Type("North");
    EXPECT_EQ(Text(t->cellTexts[0]), "North");
    ASSERT_NE(txt_ActiveView(), nullptr) << "the cell's text is the active text";
    MsgObserver old = msg_SetObserver(AnswerNo);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_FIL_CLOSE")));
    for (int i = 0; i < 5; i++) glx_EventProcessPending();
    msg_SetObserver(old);
    EXPECT_FALSE(pres_IsOpen(p_));
    p_ = nullptr;
    EXPECT_EQ(txt_ActiveView(), nullptr);
}

// A table made from the tool strip, typed into (a cell, Tab, the next),
// saved, closed (File > Close) and opened again: the scene
// holds the table with what was typed.
TEST_F(TableTyping, TypedTableIsKeptBySaveCloseAndReopen) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    float x, y;
    CellCentre(t, 0, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[0]);
    Type("North");
    Key(GLX_KEY_TAB);
    Type("South");
    ASSERT_EQ(Text(t->cellTexts[0]), "North");
    ASSERT_EQ(Text(t->cellTexts[1]), "South");
    char dir[] = "/tmp/kv-table-save-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/table.zeb";
    GlxChar* k = glx_StringFromNative(path.c_str());
    ASSERT_EQ(ft_SetPresentationPath(p_, k), 0);
    ASSERT_EQ(ft_SavePresentation(p_), 1);   // File > Save, the name known
    EXPECT_EQ(p_->modified, 0) << "saved";
    MsgObserver old = msg_SetObserver(AnswerNo);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_FIL_CLOSE")));
    for (int i = 0; i < 5; i++) glx_EventProcessPending();
    msg_SetObserver(old);
    ASSERT_FALSE(pres_IsOpen(p_));
    p_ = nullptr;
    ASSERT_EQ(ft_OpenDocument(k, 0, 0), 1);
    glx_StringFree(k);
    for (int i = 0; i < 5; i++) glx_EventProcessPending();
    p_ = pres_Current();
    ASSERT_NE(p_, nullptr);
    Scene* s = pres_FirstScene(p_);
    ASSERT_NE(s, nullptr);
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_TRUE(c && c->kind == CHART_TABLE) << "the table is on its scene";
    TableChart* back = tbl_Of(c);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rows, 2);
    EXPECT_EQ(Text(back->cellTexts[0]), "North");
    EXPECT_EQ(Text(back->cellTexts[1]), "South");
    ASSERT_NE(s->drawing, nullptr);
    EXPECT_TRUE(c->object && c->object->list_node) << "its object stands in the scene's drawing";
    std::remove(path.c_str());
    ::rmdir(dir);
}

// Typing into a table's cell and going to the sorter (View > Sorter): the
// scene's thumbnail shows the typed text, as it shows every other edit.
TEST_F(TableTyping, TheSortersThumbnailShowsTheTypedCell) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    auto to = [&](int kind, const char* command) {
        ASSERT_TRUE(glx_IssueCommand(&w_->window.object, glx_InternTag(command), nullptr) != 0);
        for (int i = 0; i < 3; i++) glx_EventProcessPending();
        w_ = app_DocDialog(app_ViewWindow(p_, kind));
        ASSERT_NE(w_, nullptr);
        if (kind == VIEW_KIND_EDITOR) area_ = glx_DialogFindItemNamed(w_, "E_DR");
        if (GlxDialogItem* a = kind == VIEW_KIND_SORTER ? srt_SorterArea(p_) : nullptr) glx_ItemInvalidate(a);
        for (int i = 0; i < 3; i++) glx_EventProcessPending();
    };
    to(VIEW_KIND_SORTER, "VIEW_SORTER");
    ASSERT_NE(S()->thumbnail, nullptr);
    GlxImage* before = glx_ImageCopy(S()->thumbnail);
    to(VIEW_KIND_EDITOR, "VIEW_EDITOR");
    ASSERT_NE(area_, nullptr);
    float x, y;
    CellCentre(t, 0, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[0]);
    Type("WWWWWWWW");
    to(VIEW_KIND_SORTER, "VIEW_SORTER");
    const GlxImage* after = S()->thumbnail;
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->width, before->width);
    int changed = 0;
    for (int py = 0; py < after->height; py++)
        for (int px = 0; px < after->width; px++)
            changed += (glx_ImagePixelRGB(after, px, py) & 0xffffff) != (glx_ImagePixelRGB(before, px, py) & 0xffffff);
    glx_ImageDestroy(before);
    EXPECT_GT(changed, 10) << "the thumbnail still shows the cell as it was";
}

// A table just added, its cells empty: the sorter's thumbnail shows the
// scene as the show draws it, without the "CELL" prompts of the editor.
TEST_F(TableTyping, TheSortersThumbnailLeavesOutThePromptsOfEmptyCells) {
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(glx_IssueCommand(&w_->window.object, glx_InternTag("VIEW_SORTER"), nullptr) != 0);
    for (int i = 0; i < 3; i++) glx_EventProcessPending();
    const GlxImage* thumb = S()->thumbnail;
    ASSERT_NE(thumb, nullptr);
    const float page_w = p_->page.width > 0 ? p_->page.width : 792.0f;
    const float k = float(thumb->width) / page_w;
    int cells = 0, prompt = 0;
    for (int c = 0; c < 4; c++) {
        if (!t->cellObjects[c]) continue;
        cells++;
        float x, y;
        CellCentre(t, c, &x, &y);
        // The prompt stands at the cell's middle; the ruled lines are well
        // away from it at this size.
        const int cx = int(std::lround(x * k)), cy = int(std::lround(thumb->height - y * k));
        for (int py = cy - 3; py <= cy + 3; py++)
            for (int px = cx - 6; px <= cx + 6; px++) {
                if (px < 0 || py < 0 || px >= thumb->width || py >= thumb->height) continue;
                const uint32_t v = glx_ImagePixelRGB(thumb, px, py) & 0xffffff;
                prompt += v != 0xffffffu;
            }
    }
    EXPECT_EQ(cells, 4);
    EXPECT_EQ(prompt, 0) << "ink of the cells' prompts in the thumbnail";
}

// Chart > Edit Data opens the table's datasheet window; a double click on
// a cell of the table in the main window then edits that cell, and the
// keys typed go into it (the caret entering the cell's text does not end
// the editing it belongs to).
TEST_F(TableTyping, KeysReachACellWhileTheDatasheetIsOpen) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_EDITCHART")));
    glx_EventProcessPending();
    GlxConfirm* ds = ds_DialogConfirm();
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&ds->dialog.window));
    float x, y;
    CellCentre(t, 3, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[3]);
    Type("42");
    EXPECT_EQ(Text(t->cellTexts[3]), "42");
    EXPECT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[3]);
    EXPECT_EQ(Stale(), 0) << "the typed cell as a fresh draw shows it";
}

// A word typed into a cell after a double click and a number typed into
// the next cell after Tab are drawn in the table's cell style alike: the
// same size in both, as the cell's own text gives it.
TEST_F(TableTyping, TextTypedAfterADoubleClickOrATabHasTheCellsSize) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    const uint32_t cell_size = txt_CharAttrsAt(t->cellTexts[1], 0, nullptr)->font.size;
    float x, y;
    CellCentre(t, 0, &x, &y);
    DoubleClick(x, y);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[0]);
    Type("North");
    Key(GLX_KEY_TAB);
    ASSERT_EQ(ve_EditedTextObject(S()->drawing), t->cellObjects[1]);
    Type("42");
    ASSERT_EQ(Text(t->cellTexts[0]), "North");
    ASSERT_EQ(Text(t->cellTexts[1]), "42");
    for (int k : {0, 1})
        for (int pos : {0, 1})
            EXPECT_EQ(txt_CharAttrsAt(t->cellTexts[k], pos, nullptr)->font.size, cell_size)
                << "cell " << k << " at " << pos;
}

// The show on a scene with a table of which one cell holds text: the
// empty cells' grey "CELL" prompts are the editor's, not the audience's;
// the show draws none of them (nor the scene's empty subtitle's), as the
// printout does, and draws the typed cell.  The show runs on a view of
// its own over a picture (as the plug-in's show does; the show window is
// made once a process and outlives this test's program), through the same
// drawing of its scenes as the window.
TEST_F(TableTyping, TheShowLeavesOutTheEmptyCellsPrompts) {
    ds_RegisterHooks();
    New(VIEW_KIND_EDITOR);
    TableChart* t = AddTable();
    ASSERT_NE(t, nullptr);
    GlxChar* north = glx_StringFromNative("North");
    txt_InsertString(t->cellTexts[0], 0, north, 1, 0);
    glx_StringFree(north);
    auto prompts = [](GlxImage* im, int* ink) {
        int grey = 0;
        *ink = 0;
        for (int y = 0; y < im->height; y++)
            for (int x = 0; x < im->width; x++) {
                const uint32_t c = glx_ImagePixelRGB(im, x, y) & 0xffffff;
                grey += c == 0xb3b3b3u;
                *ink += c == 0u;
            }
        return grey;
    };
    // The editor shows the prompts.
    glx_EventProcessPending();
    GlxImage* editor = glx_WindowSnapshot(&w_->window);
    ASSERT_NE(editor, nullptr);
    int ink = 0;
    EXPECT_GT(prompts(editor, &ink), 50) << "the editor's prompts";
    glx_ImageDestroy(editor);
    GlxImage* canvas = glx_ImageCreate(792, 612, 24);
    ASSERT_NE(canvas, nullptr);
    DrawView* view = show_NewCanvas(canvas, p_);
    ASSERT_NE(view, nullptr);
    ShowState* s = show_State();
    ASSERT_EQ(show_StartOnView(p_, S(), view), 0);
    kvt::WaitUntil("the show's view", [s] {
        glx_EventProcessPending();
        return s->viewA != nullptr;
    });
    for (int i = 0; i < 20; i++) {   // and what it leaves for the loop
        glx_EventProcessPending();
        usleep(10000);
    }
    ASSERT_NE(s->viewA, nullptr);
    GlxImage* shown = dev_Image(s->viewA->device);
    ASSERT_NE(shown, nullptr);
    // (A few pixels of the lines' smoothing may take the grey.)
    EXPECT_LT(prompts(shown, &ink), 20) << "no prompt in the show";
    EXPECT_GT(ink, 50) << "the table's lines and its typed cell";
    show_Teardown(s);   // the canvas goes with the show's view of it
    show_ResetState(s);
}

}  // namespace
