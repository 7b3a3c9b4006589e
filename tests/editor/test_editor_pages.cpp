// The attributes notebook and the drawing dialogs: page turning and titles,
// each page reading the selection into its fields and applying them in one
// undo step, the dialogs' fields against tables of entries with their
// notices, palette files (round trip, damaged files, a mutation sweep of
// the reader), and pages whose presentation closes while they wait.
#include "editor_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/evt.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "editor/ve_color.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "kit/glx_string.h"
#include "raster/pmap.h"

namespace {
using namespace edtest;

std::vector<std::string> g_notices;
void RecordNotice(const char* tag, int, void (*)()) { g_notices.push_back(tag); }

// Counts the events of one category while it lives.
struct EventCounter {
    EventHandler h[1] = {};
    int count = 0;
    void* last = nullptr;
    int last_code = 0;
    static EventCounter* self;
    explicit EventCounter(int category) {
        self = this;
        h[0].category = category;
        h[0].priority = 1000;
        evt_register(h, 1, [](EventRecord* e) {
            self->count++;
            self->last = e->context;
            self->last_code = e->code;
            return 1;
        });
    }
    ~EventCounter() { evt_unregister(h, 1); }
};
EventCounter* EventCounter::self = nullptr;

std::string Str(const GlxChar* s) { return s ? glx_StringToStd(s) : std::string("(null)"); }

void Broadcast(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// The notebook over a drawing being edited, in a current presentation.
class Pages : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        static AttribHooks hooks{};
        hooks.notice = RecordNotice;
        attr_SetHooks(&hooks);
        pres = pres_New();
        ASSERT_NE(pres, nullptr);
        Scene* s = pres_SceneNew(pres, 0);
        pres_InsertScene(s, pres, 1, 0);
        pres->current_scene = s;
        pres_SetCurrent(pres);
        ASSERT_EQ(attr_NotebookBuild(), 0);
        g_notices.clear();
        rect = Rect(100, 100, 200, 200);
        ve_SelectObject(v, rect, 1, 0);
        Load();
    }
    void TearDown() override {
        attr_ForgetDrawing(v);
        pres_SetCurrent(nullptr);
        pres_Destroy(pres);
        EditorTest::TearDown();
    }
    void Load() { Broadcast(17, 0, nullptr, v); }
    GlxDialogItem* Find(const char* tag) { return attr_Find(tag); }
    const RenderAttrs* R(DrawObject* o) { return o->attrs->render_attrs; }
    // Selects a palette cell by index and runs the cell's command (as a
    // click does: select, then the command).
    void Cell(const char* palette, int index, const char* command = nullptr) {
        GlxDialogItem* p = Find(palette);
        ASSERT_NE(p, nullptr) << palette;
        attr_PaletteSelectIndex(p, index);
        if (p->notify) p->notify(p, nullptr);
        if (command) attr_RunCommandNamed(command);
    }
    void Type(const char* tag, const char* text) {
        GlxDialogItem* f = Find(tag);
        ASSERT_NE(f, nullptr) << tag;
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, text);
    }
    std::string Text(const char* tag) {
        GlxChar* t = glx_TextItemGetText(Find(tag));
        std::string s = Str(t);
        glx_StringFree(t);
        return s;
    }
    Presentation* pres = nullptr;
    DrawObject* rect = nullptr;
};

// ---- the notebook ------------------------------------------------------------------------------------

TEST_F(Pages, NotebookIsBuiltOnceAndTheCommandOnlyRaisesItAgain) {
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(attr_NotebookBuild(), 0);
    EXPECT_EQ(attr_NotebookDialog(), d);
    attr_RunCommandNamed("ATTRIB_PALETTE");
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    attr_RunCommandNamed("ATTRIB_PALETTE");
    EXPECT_EQ(attr_NotebookDialog(), d);
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    glx_DialogClose(d);
}

TEST_F(Pages, TitlesFollowThePageAndTheSectionShownLast) {
    EventCounter shown(36);
    attr_RunCommandNamed("C_MB_TXT_PARA");
    GlxDialogItem* text = Find("TEXT_CONTAINER");
    GlxDialogItem* nb = attr_NotebookItem();
    EXPECT_EQ(glx_NotebookPageAt(nb, glx_NotebookCurrentPage(nb)), text);
    GlxChar* t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Paragraph");
    glx_StringFree(t);
    EXPECT_GE(shown.count, 1);   // a section's title is stored afresh

    attr_RunCommandNamed("LINE_TOOLS");
    t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Line style");
    glx_StringFree(t);
    int before = shown.count;
    attr_NotebookShowPage(text);   // the page keeps the title of its section
    t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Paragraph");
    glx_StringFree(t);
    EXPECT_EQ(shown.count, before);   // showing a page sends no page-shown event
    attr_NotebookShowPageNamed("TEXT_BU_CONTAINER");
    EXPECT_EQ(shown.count, before + 1);
    t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Bullets");
    glx_StringFree(t);
}

// A page or section without a title entry gets an empty title, not a null.
TEST_F(Pages, AnItemWithoutTitleEntryGetsAnEmptyTitle) {
    GlxDialogItem* untitled = Find("LS_THICKNESS_CONT");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(attr_NotebookTitleOf(untitled), nullptr);
    attr_NotebookPageShown(untitled);
    GlxChar* t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - ");
    glx_StringFree(t);
}

// ---- line style page ---------------------------------------------------------------------------------

TEST_F(Pages, LinePageWritesEveryLineAttributeInOneUndoStep) {
    float w0 = R(rect)->line_width;
    Cell("LS_THICKNESS_PAL", 3);
    Cell("LE_JOIN_PAL", 2);
    Cell("LE_ENDING_PAL", 3);
    glx_ToggleSetValue(Find("LE_LASTENDING"), 1);
    EXPECT_FLOAT_EQ(R(rect)->line_width, w0);   // choosing cells alone writes nothing
    Cell("LS_STYLE_PAL", 2, "LS_DASHLINE");
    const RenderAttrs* r = R(rect);
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 3);
    EXPECT_EQ(attr_LineTarget()->drawing, v);
    EXPECT_FLOAT_EQ(r->line_width, 4);
    EXPECT_EQ(r->line_join, 2);
    EXPECT_EQ(r->arrow_flags & 0xff, 0x2 | 0x44);
    ASSERT_NE(r->arrow_path, nullptr);
    EXPECT_TRUE(path_Equal(r->arrow_path, attr_LineEndShape(3)));
    ASSERT_NE(r->dash.vector, nullptr);
    EXPECT_EQ(array_count(r->dash.vector), 2u);
    // One undo brings the whole set back, one redo the new one.
    ASSERT_EQ(undo_undo(journal), 0);
    EXPECT_FLOAT_EQ(R(rect)->line_width, w0);
    EXPECT_EQ(R(rect)->line_join, 0);
    EXPECT_EQ(R(rect)->arrow_flags & 0xff, 0);
    EXPECT_EQ(R(rect)->dash.vector ? array_count(R(rect)->dash.vector) : 0u, 0u);
    ASSERT_EQ(undo_redo(journal), 0);
    EXPECT_FLOAT_EQ(R(rect)->line_width, 4);
    EXPECT_EQ(R(rect)->line_join, 2);
}

TEST_F(Pages, LineEndsOffWriteNoShapeWhateverMarkerIsSelected) {
    glx_ToggleSetValue(Find("LE_FIRSTENDING"), 0);
    glx_ToggleSetValue(Find("LE_LASTENDING"), 0);
    Cell("LE_ENDING_PAL", 0, "LE_HOLLOWARROW");
    EXPECT_EQ(R(rect)->arrow_flags & 0xff, 0);
    EXPECT_EQ(R(rect)->arrow_path, nullptr);
}

TEST_F(Pages, LineOtherWidthFieldTable) {
    struct Case {
        const char* typed;
        const char* notice;     // "" none
        bool pending;
        const char* field_after;
        long other_after;
    };
    const Case cases[] = {
        {"3", "", true, "3", 3},           {"0", "", false, "0", 5},          {"-2", "LINES1000", false, "5", 5},
        {"abc", "LINES1001", false, "5", 5}, {"4x", "LINES1001", false, "5", 5}, {"5", "", false, "5", 5},
        {" 12", "", true, " 12", 12},
    };
    for (const Case& c : cases) {
        Type("LS_THICKNESS_OTHER", "5");
        attr_LineTimerFire();
        ASSERT_EQ(attr_LineOtherWidth(), 5);
        g_notices.clear();
        Type("LS_THICKNESS_OTHER", c.typed);
        EXPECT_EQ(attr_LineTimerPending() != 0, c.pending) << c.typed;
        if (*c.notice) {
            ASSERT_EQ(g_notices.size(), 1u) << c.typed;
            EXPECT_EQ(g_notices[0], c.notice);
        } else {
            EXPECT_TRUE(g_notices.empty()) << c.typed;
        }
        EXPECT_EQ(Text("LS_THICKNESS_OTHER"), c.field_after) << c.typed;
        EXPECT_EQ(attr_LineOtherWidth(), c.other_after) << c.typed;
    }
    // The typed width goes to the target when the timer fires, through "LS_OTHER".
    attr_LineTimerFire();
    EXPECT_FLOAT_EQ(R(rect)->line_width, 12);
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 6);
    // A dash chosen while a width waits writes the width at once.
    Type("LS_THICKNESS_OTHER", "7");
    Cell("LS_STYLE_PAL", 2, "LS_DASHLINE");
    EXPECT_FLOAT_EQ(R(rect)->line_width, 7);
    EXPECT_EQ(attr_LineTimerPending(), 0);
}

TEST_F(Pages, LinePageShowsAWidthOfThreePointSevenAsOtherThree) {
    AttrItem set[2] = {};
    set[0].id = AT_LINE_WIDTH;
    set[0].v.d = 3.7;
    ob_SetAttrsV(rect, set);
    Load();
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 6);
    EXPECT_EQ(Text("LS_THICKNESS_OTHER"), "3");
}

TEST_F(Pages, AHollowLineShowsNoColourAndStaysHollow) {
    AttrItem set[2] = {};
    set[0].id = AT_LINE_KIND;
    set[0].v.i = -1;
    ob_SetAttrsV(rect, set);
    Load();
    EXPECT_EQ(attr_SwatchColor(attr_AsSwatch(Find("LS_ATTR_COLOR"))), nullptr);
    attr_RunCommandNamed("LS_SOLIDLINE");
    EXPECT_EQ(R(rect)->line_paint.kind, PAINT_HOLLOW);
}

// ---- colour swatch and chooser ----------------------------------------------------------------------

TEST_F(Pages, SwatchRedrawsOnlyOnAChange) {
    ColorSwatch* s = attr_AsSwatch(Find("LS_ATTR_COLOR"));
    ASSERT_NE(s, nullptr);
    attr_RunCommandNamed("LINE_TOOLS");
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    attr_SwatchSetColor(s, &red);
    int n = attr_SwatchRedraws(s);
    attr_SwatchSetColor(s, &red);
    EXPECT_EQ(attr_SwatchRedraws(s), n);
    attr_SwatchSetColor(s, nullptr);
    EXPECT_EQ(attr_SwatchRedraws(s), n + 1);
    glx_DialogClose(attr_NotebookDialog());
}

TEST_F(Pages, ChooserPickGoesToTheLastRequestOnly) {
    static int callback_picks = 0;
    static bool got_none = false;
    ColorSwatch* line = attr_AsSwatch(Find("LS_ATTR_COLOR"));
    ColorValue black{};
    clr_SetRGB(&black, 0, 0, 0);
    attr_SwatchSetColor(line, &black);
    attr_ChooserRequestSwatch(line);
    attr_ChooserRequest([](const ColorValue* c, GlxInputEvent*) {
        callback_picks++;
        got_none = c == nullptr;
    });
    GlxDialog* ch = attr_ChooserDialog();
    ASSERT_NE(ch, nullptr);
    GlxDialogItem* none = glx_DialogFindItemNamed(ch, "COLOR_PAL_NONE");
    attr_PaletteSelectIndex(none, 0);
    glx_IssueCommand(&none->object, glx_InternTag("COLOR_PAL_NONE"), nullptr);
    EXPECT_EQ(callback_picks, 1);
    EXPECT_TRUE(got_none);
    EXPECT_NE(attr_SwatchColor(line), nullptr);   // the swatch's request was replaced
    // The no-colour cell for the line swatch makes the line hollow.
    attr_ChooserRequestSwatch(line);
    attr_PaletteSelectIndex(none, 0);
    glx_IssueCommand(&none->object, glx_InternTag("COLOR_PAL_NONE"), nullptr);
    EXPECT_EQ(attr_SwatchColor(line), nullptr);
    EXPECT_EQ(R(rect)->line_paint.kind, PAINT_HOLLOW);
    // The basic colours: green is cell 3.
    attr_ChooserRequestSwatch(line);
    GlxDialogItem* quick = glx_DialogFindItemNamed(ch, "COLOR_PAL_QUICK");
    attr_PaletteSelectIndex(quick, 3);
    glx_IssueCommand(&quick->object, glx_InternTag("COLOR_PAL_QUICK"), nullptr);
    uint8_t r, g, b;
    ASSERT_EQ(R(rect)->line_paint.kind, PAINT_SOLID);
    clr_ToRGB(&R(rect)->line_paint.u.color, &r, &g, &b);
    EXPECT_EQ(int(r) * 65536 + int(g) * 256 + b, 0x00FF00);
}

}  // namespace
