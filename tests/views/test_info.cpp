// The information dialogs: the dialog chosen by the subject the events
// announce, the figures of the selected objects in the units of the
// preferences, the scene's and the presentation's texts applied by a table
// of entries, and the command tolerating no presentation at all.
#include "dialogs_fixture.h"

#include "core/ll2.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "shell/app_pref.h"
#include "views/tool_info.h"

namespace {
using namespace dlgtest;

// Broadcasts one event to the registered handlers. The record starts zeroed, so whatever these
// four arguments do not set reaches the handlers as zero. Tests call it before the info command,
// because the command picks its dialog from what was last announced; a change made directly to a
// scene or a selection is followed by a call here.
void Announce(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// Gives each test its own presentation of three scenes. A test that changes the current
// presentation sets p current again before it ends, as TearDown only drops p.
class Info : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
        p = Make(3);
    }
    // The preferences in force are shared by all tests in the process, so the units go back even
    // when an assertion ended the test early.
    void TearDown() override {
        pref_InForce()->units = saved_units;
        Drop(p);
    }
    // Reads a named text item of one kind of dialog. The toolkit's string is copied and freed
    // here, so callers own nothing but the std::string.
    static std::string Field(int kind, const char* tag) {
        GlxChar* s = glx_TextItemGetText(glx_DialogFindItemNamed(&tool_InfoDialog(kind)->dialog, tag));
        std::string out = Str(s);
        glx_StringFree(s);
        return out;
    }
    static GlxDialogItem* Item(int kind, const char* tag) {
        return glx_DialogFindItemNamed(&tool_InfoDialog(kind)->dialog, tag);
    }
    static int Toggle(int kind, const char* tag) { return glx_ToggleGetValue(Item(kind, tag)); }
    // Types into one item, then clicks Apply in the same dialog. Apply stores the dialog's other
    // texts too, so a test may fill further items first.
    static void TypeAndApply(int kind, const char* tag, const char* text) {
        glx_TextItemSetTextNative(Item(kind, tag), text);
        glx_ItemClick(glx_DialogFindItemNamed(&tool_InfoDialog(kind)->dialog, "APPLY"));
    }
    Presentation* p = nullptr;
    // Read while the fixture is constructed, before a test body can change the units.
    int saved_units = pref_InForce()->units;
};

TEST_F(Info, TheSelectedObjectsAreDescribedInTheUnitsOfThePreferences) {
    Scene* s = pres_FirstScene(p);
    if (!s->drawing) s->drawing = vr_New(nullptr);
    Vrect* v = s->drawing;
    // The two boxes span x 72 to 252 and y 36 to 180, so the selection's bounds are 72, 36, 180 by
    // 144 points. At 72 points to the inch the width is 2.50 in, or 6.35 cm.
    DrawObject* a = ob_rf_New(72, 36, 72, 144, 0, nullptr, v->obm);
    DrawObject* b = ob_rf_New(216, 72, 36, 36, 0, nullptr, v->obm);
    for (DrawObject* o : {a, b}) {
        // The list only carries the object into the call and is destroyed at once; the object
        // stays in use in the drawing.
        Ll2List* l = ll2_create();
        ll2_append(l, o);
        vr_AddObjects(v, l, 1);
        ll2_destroy(l, nullptr, nullptr);
    }
    // Both objects get the same link, so the link toggle staying off for two objects comes from
    // their number, not from a missing link.
    LinkRecord* link = link_New(LINK_NEXT);
    ob_SetHostData(a, link);
    ob_SetHostData(b, link);
    // The edit state has to be attached before editing begins; the end of the test undoes the two
    // in reverse order.
    ASSERT_EQ(ve_AttachEditState(v, nullptr), 0);
    ASSERT_EQ(ve_BeginEditing(v, nullptr), 0);
    ve_SelectObject(v, a, 1, 0);
    ve_SelectObject(v, b, 1, 0);
    // The selection is announced with the drawing as context and no subject. Once is enough for
    // all three units, since only the preference changes between passes.
    Announce(17, 0, nullptr, v);
    struct Case {
        int units;
        const char *x, *y, *w, *h, *unit;
    } cases[] = {
        {2, "72.00", "36.00", "180.00", "144.00", "pt"},
        {0, "1.00", "0.50", "2.50", "2.00", "in"},
        {1, "2.54", "1.27", "6.35", "5.08", "cm"},
    };
    // Nothing closes the dialog between passes, so the second and third also check that the
    // command refills an open dialog in the new units.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        pref_InForce()->units = c.units;
        Issue("C_MB_VIE_INFO");
        ASSERT_NE(tool_InfoDialog(INFO_OBJECTS), nullptr);
        EXPECT_TRUE(glx_WindowIsOpen(&tool_InfoDialog(INFO_OBJECTS)->dialog.window));
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_ITEMS"), "2");
        EXPECT_FALSE(glx_ItemIsEnabled(Item(INFO_OBJECTS, "INFO_OBJ_ATTRIBS")));
        EXPECT_EQ(Toggle(INFO_OBJECTS, "INFO_OBJ_ISLINKED"), 0);   // two objects: no single link
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_X"), c.x);
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_Y"), c.y);
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_W"), c.w);
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_H"), c.h);
        EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_W_UNITS"), c.unit);
    }
    // One object: its link shows and the attributes can be asked for.
    ve_DeselectObject(v, b, 0);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    Announce(17, 0, nullptr, v);
    Issue("C_MB_VIE_INFO");
    EXPECT_EQ(Field(INFO_OBJECTS, "INFO_OBJ_ITEMS"), "1");
    EXPECT_TRUE(glx_ItemIsEnabled(Item(INFO_OBJECTS, "INFO_OBJ_ATTRIBS")));
    EXPECT_EQ(Toggle(INFO_OBJECTS, "INFO_OBJ_ISLINKED"), 1);
    // An emptied selection: the presentation's dialog.
    ve_DeselectObject(v, a, 0);
    // The same event as before, now with nothing selected: the choice depends on the selection
    // count as well as on the event.
    Announce(17, 0, nullptr, v);
    EXPECT_EQ(tool_CmdInfo(), INFO_PRESENTATION);
    ve_EndEditing(v);
    ve_DetachEditState(v);
}

TEST_F(Info, SceneLabelsAreAppliedByTable) {
    Scene* s = pres_SceneByNumber(p, 2);
    struct Case {
        const char* before;   // null: no label
        const char* typed;
        const char* after;    // null: no label
        int modified;
    } cases[] = {
        {"intro", "intro", "intro", 0},     // unchanged: nothing marked
        {"intro", "opening", "opening", 1},
        {"intro", "", nullptr, 1},          // cleared: no label
        {nullptr, "", nullptr, 0},
        {nullptr, "end", "end", 1},
    };
    // A null label shows as an empty text, so typing nothing over it changes nothing, while
    // clearing "intro" stores null and marks the presentation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        glx_StringFree(s->label);
        s->label = c.before ? Kit(c.before) : nullptr;
        // Zeroed after the label is set directly, so the counts checked below come from Apply
        // alone.
        p->modified = p->changed = 0;
        Announce(PRES_EVT_CATEGORY, 82, s, p);
        ASSERT_EQ(tool_CmdInfo(), INFO_SCENE);
        EXPECT_EQ(Field(INFO_SCENE, "INFO_SLIDE_NUM"), "2");
        EXPECT_EQ(Field(INFO_SCENE, "INFO_SLIDE_TITLE"), c.before ? c.before : "");
        TypeAndApply(INFO_SCENE, "INFO_SLIDE_TITLE", c.typed);
        if (c.after) EXPECT_EQ(Str(s->label), c.after);
        else EXPECT_EQ(s->label, nullptr);
        EXPECT_EQ(p->modified, c.modified);
        EXPECT_EQ(p->changed, c.modified);
    }
}

TEST_F(Info, ThePresentationsTextsAreAppliedByTable) {
    glx_StringFree(p->path);
    p->path = Kit("/talks/year/review.zeb");
    Announce(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, p);
    struct Case {
        const char* desc_before;   // null: none
        const char* typed_desc;
        const char* typed_base;
        // Unlike a scene's label, a cleared description becomes an empty string, not null; one
        // that was null and is left empty stays null.
        const char* desc_after;    // null: none
        const char* base_after;
        int modified;
    } cases[] = {
        {nullptr, "", "", nullptr, nullptr, 0},
        {nullptr, "Numbers", "", "Numbers", nullptr, 1},
        {"Numbers", "Numbers", "http://example.org/talks", "Numbers", "http://example.org/talks", 1},
        {"Numbers", "", "http://example.org/talks", "", "http://example.org/talks", 1},   // stored empty
    };
    // The base text is not reset between passes. The third case stores it and the fourth types the
    // same one, so there only the cleared description accounts for the mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_desc);
        glx_StringFree(p->description);
        p->description = c.desc_before ? Kit(c.desc_before) : nullptr;
        p->modified = p->changed = 0;
        ASSERT_EQ(tool_CmdInfo(), INFO_PRESENTATION);
        EXPECT_EQ(Field(INFO_PRESENTATION, "INFO_PRES_NAME"), "review.zeb");
        EXPECT_EQ(Field(INFO_PRESENTATION, "INFO_PRES_SCENES"), "3");
        // Only typed here; the Apply click in the next call stores it together with the
        // description.
        glx_TextItemSetTextNative(Item(INFO_PRESENTATION, "INFO_PRES_BASE"), c.typed_base);
        TypeAndApply(INFO_PRESENTATION, "INFO_PRES_DESC", c.typed_desc);
        if (c.desc_after) EXPECT_EQ(Str(p->description), c.desc_after);
        else EXPECT_EQ(p->description, nullptr);
        if (c.base_after) EXPECT_EQ(Str(p->base_text), c.base_after);
        else EXPECT_EQ(p->base_text, nullptr);
        EXPECT_EQ(p->modified, c.modified);
    }
    EXPECT_EQ(Field(INFO_PRESENTATION, "INFO_PRES_PATH"), "/talks/year");
}

// An open dialog is not refilled when the user picks another scene or
// makes another presentation current: its Apply stores what it shows into
// the scene or presentation it shows, and the one picked since keeps its
// own texts.
TEST_F(Info, ApplyStoresIntoTheSubjectTheDialogShows) {
    Scene* two = pres_SceneByNumber(p, 2);
    Scene* three = pres_SceneByNumber(p, 3);
    glx_StringFree(two->label);
    two->label = Kit("intro");
    glx_StringFree(three->label);
    three->label = Kit("end");
    Announce(PRES_EVT_CATEGORY, 82, two, p);
    ASSERT_EQ(tool_CmdInfo(), INFO_SCENE);
    // The info command must not be issued after this, as it would refill the dialog with scene 3.
    Announce(PRES_EVT_CATEGORY, 82, three, p);   // scene 3 picked; the dialog still shows scene 2
    TypeAndApply(INFO_SCENE, "INFO_SLIDE_TITLE", "opening");
    EXPECT_EQ(Str(two->label), "opening");
    EXPECT_EQ(Str(three->label), "end");

    glx_StringFree(p->description);
    p->description = Kit("Numbers");
    Announce(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, p);
    ASSERT_EQ(tool_CmdInfo(), INFO_PRESENTATION);
    EXPECT_EQ(Field(INFO_PRESENTATION, "INFO_PRES_DESC"), "Numbers");
    Presentation* other = Make(2);
    pres_SetCurrent(other);
    Announce(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, other);
    other->modified = other->changed = 0;
    // Kept for comparison, so the checks do not depend on the texts a new presentation starts
    // with. The base is included because Apply writes both.
    const std::string desc = Str(other->description), base = Str(other->base_text);
    TypeAndApply(INFO_PRESENTATION, "INFO_PRES_DESC", "Figures");
    EXPECT_EQ(Str(p->description), "Figures");
    EXPECT_EQ(Str(other->description), desc);
    EXPECT_EQ(Str(other->base_text), base);
    EXPECT_EQ(other->modified, 0);
    Drop(other);
    pres_SetCurrent(p);
}

TEST_F(Info, WithoutAPresentationTheCommandDoesNothing) {
    pres_SetCurrent(nullptr);
    // An earlier test may have left this dialog made, or even open, so the test compares its state
    // before and after instead of expecting none.
    GlxConfirm* before = tool_InfoDialog(INFO_PRESENTATION);
    bool open = before && glx_WindowIsOpen(&before->dialog.window);
    EXPECT_EQ(tool_CmdInfo(), -1);
    Issue("C_MB_VIE_INFO");
    GlxConfirm* after = tool_InfoDialog(INFO_PRESENTATION);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after && glx_WindowIsOpen(&after->dialog.window), open);
    pres_SetCurrent(p);
}
}  // namespace
