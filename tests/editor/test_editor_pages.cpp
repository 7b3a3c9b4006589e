// The attributes notebook and the drawing dialogs: page turning and titles,
// each page reading the selection into its fields and applying them in one
// undo step, the dialogs' fields against tables of entries with their
// notices, palette files (round trip, damaged files, a mutation sweep of
// the reader), and pages whose presentation closes while they wait.
#include "editor_fixture.h"

#include "kit/glx_window_owner.h"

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
#include "kit/glx_color.h"
#include "kit/glx_colorchooser.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "drawing/dr_path.h"
#include "editor/qve_view.h"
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
    // The program's main window (here the editor's) leads the notebook
    // it opens.
    static GlxWindow* main_window = nullptr;
    main_window = &dialog->window;
    AttribHooks hooks{};
    hooks.notice = RecordNotice;
    hooks.main_window = [] { return main_window; };
    attr_SetHooks(&hooks);
    if (glx_WindowIsOpen(&d->window)) glx_DialogClose(d);
    attr_RunCommandNamed("ATTRIB_PALETTE");
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(glx_WindowLeader(&d->window), &dialog->window);
    EXPECT_TRUE(glx_WindowGetFlags(&d->window) & GLX_WINDOW_STAY_ON_TOP);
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
    attr_RunCommandNamed("LINE_TOOLS");
    GlxDialogItem* untitled = Find("LS_THICKNESS_CONT");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(attr_NotebookTitleOf(untitled), nullptr);
    attr_NotebookPageShown(untitled);
    GlxChar* t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - ");
    glx_StringFree(t);
    // The page in front took the empty title; it gets its own back.
    GlxChar* own = glx_StringFromNative("Line style");
    attr_NotebookSetTitle(own);
    glx_StringFree(own);
    glx_DialogClose(attr_NotebookDialog());
}

// A section brought to the front on a page that is not shown (the fill
// page follows a selection) leaves the title of the page in front.
TEST_F(Pages, ASectionOfAHiddenPageLeavesTheTitleAlone) {
    attr_RunCommandNamed("LINE_TOOLS");
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    AttrItem set[2] = {};
    set[0].id = AT_FILL_COLOR;
    set[0].v.p = &red;
    ob_SetAttrsV(rect, set);
    attr_NotebookShowPageNamed("FILL_IMAGE_CONTAINER");   // the pattern section is behind it
    Load();                                               // a solid fill shows the pattern section
    GlxDialogItem* fill = attr_SectionNotebook(Find("FILL_CONTAINER"));
    EXPECT_EQ(attr_CurrentSection(fill), Find("FILL_PATTERN_CONTAINER"));
    GlxChar* t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Line style");
    glx_StringFree(t);
    attr_RunCommandNamed("C_MB_DRW_FILL");
    t = attr_NotebookDialogTitle();
    EXPECT_EQ(Str(t), "Attributes - Fill");
    glx_StringFree(t);
    glx_DialogClose(attr_NotebookDialog());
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

// A group takes the widest line of its members when it is first shown, so
// the line page of a selected group shows the line its members draw.
TEST_F(Pages, ASelectedGroupShowsTheWidestLineOfItsMembers) {
    Cell("LS_THICKNESS_PAL", 4, "LS_SOLIDLINE");   // 6 points
    ASSERT_FLOAT_EQ(R(rect)->line_width, 6);
    DrawObject* thin = Rect(300, 100, 350, 150);
    ASSERT_LT(R(thin)->line_width, 6);
    ve_SelectObject(v, thin, 1, 0);
    ASSERT_EQ(ve_SelectionCount(v), 2);
    Load();
    ASSERT_NE(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 4);   // two objects: the drawing's line
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* g = ve_SelectionFirst(v);
    ASSERT_EQ(g->kind, OB_KIND_GROUP);
    // The page reads the new selection at once, before the view is drawn
    // again.
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 4);
    vr_repaint_views(v);
    glx_EventProcessPending();
    EXPECT_FLOAT_EQ(R(rect)->line_width, 6);
    EXPECT_LT(R(thin)->line_width, 6);
    // Ungrouped and grouped again through undo and redo, it shows the same.
    ASSERT_EQ(undo_undo(journal), 0);
    ASSERT_EQ(undo_redo(journal), 0);
    vr_repaint_views(v);
    glx_EventProcessPending();
    Load();
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 4);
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
        // Any positive width is taken; a number too long to hold is no number.
        {"1000001", "", true, "1000001", 1000001},
        {"999999999999999999", "", true, "999999999999999999", 999999999999999999},
        {"99999999999999999999", "LINES1001", false, "5", 5},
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

// Typed key by key, as a user types: a sign on its way to a number is no
// notice yet; "-2" gives the negative notice once, the old width back.
TEST_F(Pages, LineOtherWidthTypedKeyByKey) {
    struct Case {
        const char* keys;
        const char* notice;     // "" none
        const char* field_after;
        long other_after;
    };
    const Case cases[] = {{"-2", "LINES1000", "5", 5}, {"-", "", "-", 5}, {"+8", "", "+8", 8}, {"+", "", "+", 5}, {"+x", "LINES1001", "5", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Type("LS_THICKNESS_OTHER", "5");
        attr_LineTimerFire();
        ASSERT_EQ(attr_LineOtherWidth(), 5);
        g_notices.clear();
        GlxDialogItem* f = Find("LS_THICKNESS_OTHER");
        glx_TextItemSetTextNative(f, "");
        for (const char* k = c.keys; *k; k++) glx_TextItemType(f, std::string(1, *k).c_str());
        if (*c.notice) {
            ASSERT_EQ(g_notices.size(), 1u);
            EXPECT_EQ(g_notices[0], c.notice);
        } else {
            EXPECT_TRUE(g_notices.empty()) << (g_notices.empty() ? "" : g_notices[0]);
        }
        EXPECT_EQ(Text("LS_THICKNESS_OTHER"), c.field_after);
        EXPECT_EQ(attr_LineOtherWidth(), c.other_after);
    }
}

// A width the cells do not hold shows in the Other field truncated to
// whole points, a negative one too; one beyond what the field's integer
// holds (read from a file) as that integer's limit.
TEST_F(Pages, LinePageShowsAnOtherWidthInWholePoints) {
    const struct {
        double width;
        const char* shown;
    } cases[] = {{3.7, "3"}, {1e6 + 0.5, "1000000"}, {2e6, "2000000"}, {-3.5, "-3"}, {1e30, "9200000000000000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        AttrItem set[2] = {};
        set[0].id = AT_LINE_WIDTH;
        set[0].v.d = c.width;
        ob_SetAttrsV(rect, set);
        Load();
        EXPECT_EQ(attr_PaletteSelectedIndex(Find("LS_THICKNESS_PAL")), 6);
        EXPECT_EQ(Text("LS_THICKNESS_OTHER"), c.shown);
    }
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
    static bool got_none = false, open_at_pick = false;
    ColorSwatch* line = attr_AsSwatch(Find("LS_ATTR_COLOR"));
    ColorValue black{};
    clr_SetRGB(&black, 0, 0, 0);
    attr_SwatchSetColor(line, &black);
    attr_ChooserRequestSwatch(line);
    attr_ChooserRequest([](const ColorValue* c, GlxInputEvent*) {
        callback_picks++;
        got_none = c == nullptr;
        open_at_pick = glx_WindowIsOpen(&attr_ChooserDialog()->window);
    });
    GlxDialog* ch = attr_ChooserDialog();
    ASSERT_NE(ch, nullptr);
    GlxDialogItem* none = glx_DialogFindItemNamed(ch, "COLOR_PAL_NONE");
    attr_PaletteSelectIndex(none, 0);
    glx_IssueCommand(&none->object, glx_InternTag("COLOR_PAL_NONE"), nullptr);
    EXPECT_EQ(callback_picks, 1);
    EXPECT_TRUE(got_none);
    // The pick is delivered first, then the chooser closes.
    EXPECT_TRUE(open_at_pick);
    EXPECT_FALSE(glx_WindowIsOpen(&ch->window));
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

// The chooser's no-colour cell shows the ground of the colour page's style
// palette, so that it looks empty on any ground; cells with a colour show it.
TEST_F(Pages, TheNoColourCellShowsTheStylePalettesGround) {
    // The cells are painted when the chooser is built (by a test before
    // this one when they share a process).
    if (attr_ChooserDialog()) GTEST_SKIP() << "the chooser is built already";
    GlxDialogItem* style = attr_ColorPageStylePalette();
    ASSERT_NE(style, nullptr);
    GlxColor* ground = glx_ColorCreate();
    glx_ColorSetRGB(ground, 0xC0C0, 0xD0D0, 0xE0E0);
    glx_ItemSetColor(style, GLX_ITEM_COLOR_BACKGROUND, ground);
    glx_ColorFree(ground);
    attr_ChooserRequestSwatch(attr_AsSwatch(Find("LS_ATTR_COLOR")));
    GlxDialog* ch = attr_ChooserDialog();
    ASSERT_NE(ch, nullptr);
    GlxImage* none = glx_PaletteItemGetImage(glx_DialogFindItemNamed(ch, "COLOR_PAL_NONE"), 0, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(glx_ImageGetPixel(none, 1, 1) & 0xFFFFFFu, 0xC0D0E0u);
    GlxImage* red = glx_PaletteItemGetImage(glx_DialogFindItemNamed(ch, "COLOR_PAL_QUICK"), 0, 2);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(glx_ImageGetPixel(red, 1, 1) & 0xFFFFFFu, 0xFF0000u);
    glx_DialogClose(ch);
}

// ---- colour page and palette files -------------------------------------------------------------

Palette* PaletteOf(Presentation* p) { return p->style->sheet->palette; }

TEST_F(Pages, PaletteFilesRoundTripAndDamagedOnesChangeNothing) {
    Broadcast(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, pres);
    ASSERT_EQ(attr_ColorPageShown(), pres);
    Palette* pal = PaletteOf(pres);
    for (int i = 0; i < PALETTE_FURTHER; i++) pres_ColorSetRGB(&pal->further[i], i * 7, 255 - i, i * 3);
    std::string path = ::testing::TempDir() + "attr_palette.pal";
    GlxChar* name = glx_StringFromNative("Autumn");
    ASSERT_EQ(attr_PaletteSave(path.c_str(), name), 0);
    glx_StringFree(name);
    Palette saved = *pal;
    for (int i = 0; i < PALETTE_FURTHER; i++) pres_ColorSetRGB(&pal->further[i], 1, 2, 3);
    EventCounter replaced(PRES_EVT_CATEGORY);
    ASSERT_EQ(attr_PaletteLoad(path.c_str()), 0);
    EXPECT_GE(replaced.count, 1);
    for (int i = 0; i < PALETTE_FURTHER; i++) EXPECT_TRUE(pres_ColorEqual(&pal->further[i], &saved.further[i])) << i;
    for (int i = 0; i < PALETTE_SCHEME; i++) EXPECT_TRUE(pres_ColorEqual(&pal->scheme[i], &saved.scheme[i])) << i;
    EXPECT_EQ(Str(pal->name), "Autumn");

    // Damaged files: every truncation is refused; every mutation either
    // reads (a colour byte changed) or is refused with the palette as it was.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back((unsigned char)c);
    std::fclose(f);
    ASSERT_GT(bytes.size(), 8u);
    std::string bad = ::testing::TempDir() + "attr_palette_bad.pal";
    auto write = [&](const std::vector<unsigned char>& b) {
        FILE* o = std::fopen(bad.c_str(), "wb");
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), o);
        std::fclose(o);
    };
    auto same_as_saved = [&] {
        for (int i = 0; i < PALETTE_FURTHER; i++)
            if (!pres_ColorEqual(&pal->further[i], &saved.further[i])) return false;
        return true;
    };
    // Through the page: a sample of cuts, each refused with the palette kept.
    for (size_t n = 0; n < bytes.size(); n += 1 + bytes.size() / 24) {
        write(std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(n)));
        EXPECT_EQ(attr_PaletteLoad(bad.c_str()), -1) << "cut at " << n;
        EXPECT_TRUE(same_as_saved()) << "cut at " << n;
    }
    // The reader itself: every cut is refused; every byte set to 0, 0xFF,
    // 0x80 or with one bit flipped reads or is refused, never more.
    auto read = [](std::vector<unsigned char> b) -> Palette* {
        FILE* m = b.empty() ? std::tmpfile() : fmemopen(b.data(), b.size(), "rb");
        Palette* r = pres_PaletteFileRead(m);
        std::fclose(m);
        return r;
    };
    auto drop = [](Palette* r) {
        if (!r) return;
        glx_StringFree(r->name);
        glx_MemFree(r);
    };
    for (size_t n = 0; n < bytes.size(); n++) {
        Palette* r = read(std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(n)));
        EXPECT_EQ(r, nullptr) << "cut at " << n;
        drop(r);
    }
    srand(37);
    int refused = 0;
    for (size_t i = 0; i < bytes.size(); i++)
        for (unsigned char v : {(unsigned char)0x00, (unsigned char)0xFF, (unsigned char)0x80,
                                (unsigned char)(bytes[i] ^ (1u << (rand() % 8)))}) {
            std::vector<unsigned char> m = bytes;
            m[i] = v;
            Palette* r = read(m);
            if (!r) refused++;
            drop(r);
        }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(attr_PaletteLoad((::testing::TempDir() + "no_such_palette.pal").c_str()), -1);
    std::remove(bad.c_str());
    std::remove(path.c_str());
}

TEST_F(Pages, StylePickShowsItsNameAndACustomPickTheBaseLabel) {
    attr_RunCommandNamed("EDIT_COLOR");
    attr_NotebookShowPageNamed("TD_FILL_CPAL");
    GlxDialogItem* section = Find("TD_FILL_CPAL");
    GlxDialogItem* style = attr_FindIn(section, "TD_PAL_STYLE");
    GlxDialogItem* custom = attr_FindIn(section, "TD_PAL_CUSTOM");
    ASSERT_NE(style, nullptr);
    attr_PaletteSelectIndex(style, 3);
    attr_RunCommand(glx_InternTag("TD_PAL_STYLE"), style, nullptr);
    GlxChar* label = attr_ColorPageLabel();
    EXPECT_EQ(Str(label), "Style colours - [Text]");
    glx_StringFree(label);
    ASSERT_EQ(R(rect)->fill_paint.kind, PAINT_SOLID);
    EXPECT_EQ(R(rect)->fill_paint.u.color.kind, CLR_INDEX);   // follows the palette
    attr_PaletteSelectIndex(custom, 5);
    attr_RunCommand(glx_InternTag("TD_PAL_CUSTOM"), custom, nullptr);
    label = attr_ColorPageLabel();
    EXPECT_EQ(Str(label), "Style colours");
    glx_StringFree(label);
    EXPECT_EQ(attr_PaletteSelectedIndex(style), -1);
    EXPECT_TRUE(pres_ColorEqual(&R(rect)->fill_paint.u.color, &PaletteOf(pres)->further[5]));
    // The mixer without a picked cell, and with the basic colours.
    g_notices.clear();
    GlxDialogItem* quick = attr_FindIn(section, "TD_PAL_QUICK");
    attr_PaletteSelectIndex(quick, 2);
    attr_RunCommand(glx_InternTag("TD_PAL_QUICK"), quick, nullptr);
    attr_RunCommandNamed("TD_MIX_BUTTON");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "COLOR1002");
    glx_DialogClose(attr_NotebookDialog());
}

// The mixer on a picked style colour: the warning first, then the kit's
// colour chooser, starting from the cell's colour; any colour mixed there
// becomes that entry of the presentation's palette; the object filled
// with the entry follows, and so do the palette chooser's style cells.
// A custom colour mixed changes the palette's custom entry.
TEST_F(Pages, MixingAStyleColourChangesThePaletteEntryAndWhatUsesIt) {
    attr_RunCommandNamed("EDIT_COLOR");
    attr_NotebookShowPageNamed("TD_FILL_CPAL");
    GlxDialogItem* style = attr_FindIn(Find("TD_FILL_CPAL"), "TD_PAL_STYLE");
    ASSERT_NE(style, nullptr);
    attr_PaletteSelectIndex(style, 4);
    attr_RunCommand(glx_InternTag("TD_PAL_STYLE"), style, nullptr);
    ASSERT_EQ(R(rect)->fill_paint.u.color.kind, CLR_INDEX);
    uint8_t r = 0, g = 0, b = 0;
    ColorValue entry{};
    clr_SetIndex(&entry, PaletteOf(pres), 4);
    ASSERT_EQ(clr_ToRGB(&entry, &r, &g, &b), 0);
    const uint32_t before = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    g_notices.clear();
    attr_RunCommandNamed("TD_MIX_BUTTON");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "COLOR1000");
    GlxColorChooser* mixer = attr_ColorMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(glx_ColorChooserIsOpen(mixer));
    GlxColor* shown = glx_ColorCreate();
    glx_ColorChooserGetColor(mixer, shown);
    EXPECT_EQ(glx_ColorToRGB24(shown), before) << "the mixer starts from the cell's colour";
    // A colour none of the palettes holds.
    GlxColor* mixed = glx_ColorCreate();
    glx_ColorSetRGB(mixed, 0x1234, 0x9A9A, 0x5656);
    glx_ColorChooserSimulateTake(mixer, mixed);
    EXPECT_FALSE(glx_ColorChooserIsOpen(mixer));
    const uint32_t want = glx_ColorToRGB24(mixed);
    ASSERT_EQ(clr_ToRGB(&R(rect)->fill_paint.u.color, &r, &g, &b), 0);
    EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, want);
    EXPECT_EQ(R(rect)->fill_paint.u.color.kind, CLR_INDEX);
    ASSERT_EQ(clr_ToRGB(&entry, &r, &g, &b), 0);
    EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, want);
    attr_ChooserRequest(nullptr);   // the palette chooser, built and showing the palette
    GlxDialog* ch = attr_ChooserDialog();
    ASSERT_NE(ch, nullptr);
    GlxDialogItem* chooser_style = glx_DialogFindItemNamed(ch, "COLOR_PAL_STYLE");
    const ColorValue* cell = attr_PaletteCellColor(chooser_style, 4);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(clr_ToRGB(cell, &r, &g, &b), 0);
    EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, want);
    glx_DialogClose(ch);
    // A custom colour: no warning; the palette's custom entry changes.
    Load();   // the mix's palette event took the page to the presentation's own scene
    GlxDialogItem* custom = attr_FindIn(Find("TD_FILL_CPAL"), "TD_PAL_CUSTOM");
    attr_PaletteSelectIndex(custom, 6);
    attr_RunCommand(glx_InternTag("TD_PAL_CUSTOM"), custom, nullptr);
    EXPECT_TRUE(pres_ColorEqual(&R(rect)->fill_paint.u.color, &PaletteOf(pres)->further[6]));
    g_notices.clear();
    attr_RunCommandNamed("TD_MIX_BUTTON");
    EXPECT_TRUE(g_notices.empty());
    ASSERT_TRUE(glx_ColorChooserIsOpen(mixer));
    glx_ColorSetRGB(mixed, 0xABAB, 0x0101, 0xCDCD);
    glx_ColorChooserSimulateTake(mixer, mixed);
    ASSERT_EQ(clr_ToRGB(&PaletteOf(pres)->further[6], &r, &g, &b), 0);
    EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, glx_ColorToRGB24(mixed));
    ASSERT_EQ(clr_ToRGB(&R(rect)->fill_paint.u.color, &r, &g, &b), 0);
    EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, glx_ColorToRGB24(mixed));
    glx_ColorFree(mixed);
    glx_ColorFree(shown);
    glx_DialogClose(attr_NotebookDialog());
}

// The outliner's chart (15/83) retargets the page also when it comes from
// the presentation already shown.
TEST_F(Pages, AFillColourGoesToTheChartTheOutlinerGave) {
    Broadcast(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, pres);
    float r[4] = {0, 0, 50, 50};
    DrawObject* obj = ob_path_New(path_NewRect(r), v->attrs, v->obm);
    SceneChart chart{};
    chart.object = obj;
    Broadcast(PRES_EVT_CATEGORY, 83, &chart, pres);
    attr_RunCommandNamed("EDIT_COLOR");
    attr_NotebookShowPageNamed("TD_FILL_CPAL");
    GlxDialogItem* quick = attr_FindIn(Find("TD_FILL_CPAL"), "TD_PAL_QUICK");
    attr_PaletteSelectIndex(quick, 4);   // blue
    attr_RunCommand(glx_InternTag("TD_PAL_QUICK"), quick, nullptr);
    uint8_t cr = 0, cg = 0, cb = 0;
    ASSERT_EQ(obj->attrs->render_attrs->fill_paint.kind, PAINT_SOLID);
    clr_ToRGB(&obj->attrs->render_attrs->fill_paint.u.color, &cr, &cg, &cb);
    EXPECT_EQ(cb, 255);
    EXPECT_EQ(cr, 0);
    const ColorValue* tab = attr_ColorPageTab("TD_FILL_CPAL");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(clr_Equal(tab, &obj->attrs->render_attrs->fill_paint.u.color));
    Load();   // the pages leave the chart
    ob_Destroy(obj);
    glx_DialogClose(attr_NotebookDialog());
}

// ---- fill pattern section --------------------------------------------------------------------------

TEST_F(Pages, PatternCellsWriteTheirListsAndKeepTheirOwnColours) {
    EventCounter fill(35);
    Cell("FP_PATTERNS", 1);
    EXPECT_EQ(R(rect)->fill_paint.kind, PAINT_HOLLOW);
    EXPECT_EQ(rect->attrs->set_flags & 0x1, 1);
    EXPECT_EQ(fill.last_code, 90);
    EXPECT_EQ(fill.last, reinterpret_cast<void*>(1));
    // A pattern in red on white: the cell's own record keeps its colours.
    ColorSwatch* fg = attr_AsSwatch(Find("FP_FOREGROUND"));
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    attr_SwatchSetColor(fg, &red);
    attr_SwatchNotify(fg, nullptr);
    ColorValue cell_fg = attr_PatternCell(9)->fg;
    Cell("FP_PATTERNS", 9);
    ASSERT_EQ(R(rect)->fill_paint.kind, PAINT_PATTERN);
    EXPECT_TRUE(clr_Equal(&R(rect)->fill_paint.u.pattern->fg, &red));
    EXPECT_EQ(fill.last_code, 93);
    EXPECT_TRUE(clr_Equal(&attr_PatternCell(9)->fg, &cell_fg));
    // Reading it back selects the same cell.
    Cell("FP_PATTERNS", 0);
    ASSERT_EQ(undo_undo(journal), 0);
    Load();
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("FP_PATTERNS")), 9);
    // A solid red fill shows red and selects cell 2.
    ColorValue green{};
    clr_SetRGB(&green, 0, 200, 0);
    AttrItem set[2] = {};
    set[0].id = AT_FILL_COLOR;
    set[0].v.p = &green;
    ob_SetAttrsV(rect, set);
    Load();
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("FP_PATTERNS")), 2);
    EXPECT_TRUE(clr_Equal(attr_PatternForeground(), &green));
    // No colour for a pattern colour is refused.
    attr_SwatchSetColor(fg, nullptr);
    attr_SwatchNotify(fg, nullptr);
    EXPECT_TRUE(clr_Equal(attr_SwatchColor(fg), &green));
}

// Locked chart objects are left alone by the pattern, image and gradient
// sections alike, without a fill event.
// A locked chart object keeps its pattern and image fills; a gradient
// still goes to it.
TEST_F(Pages, LockedChartObjectsKeepTheirFillButTakeAGradient) {
    float r[4] = {0, 0, 50, 50};
    DrawObject* obj = ob_path_New(path_NewRect(r), v->attrs, v->obm);
    obj->flags |= OB_LOCKED;
    SceneChart chart{};
    chart.object = obj;
    Broadcast(PRES_EVT_CATEGORY, 83, &chart, pres);
    EventCounter fill(35);
    ::Paint before{};
    rdr_PaintCopy(&before, &obj->attrs->render_attrs->fill_paint);
    Cell("FP_PATTERNS", 5);
    pmap* img = pmap_create(4, 4, 8, nullptr);
    ASSERT_NE(img, nullptr);
    attr_ImageSet(img);
    pmap_Free(img);
    attr_ImageApply();
    EXPECT_TRUE(rdr_PaintEqual(&before, &obj->attrs->render_attrs->fill_paint));
    EXPECT_EQ(fill.count, 0);
    rdr_PaintFree(&before);
    // A gradient goes to it even so, with its fill event.
    Cell("FG_GRADIENTS", 3);
    EXPECT_EQ(obj->attrs->render_attrs->fill_paint.kind, PAINT_GRAD);
    EXPECT_EQ(fill.count, 1);
    EXPECT_EQ(fill.last_code, 95);
    Load();
    ob_Destroy(obj);
}

// ---- shadow page ---------------------------------------------------------------------------------------

TEST_F(Pages, ShadowOffsetsWaitAndGoToTheDrawingTheyCameFrom) {
    attr_NotebookShowPageNamed("SD_OBJECT_CONTAINER");
    ASSERT_EQ(attr_ShadowMode(), 1);
    GlxDialogItem* sec = Find("SD_OBJECT_CONTAINER");
    glx_PaletteSelectCell(attr_FindIn(sec, "SD_HORIZ_PAL"), 0, 0);   // negative
    GlxDialogItem* h = attr_FindIn(sec, "SD_HORZOFFSET");
    glx_TextItemSetTextNative(h, "");
    glx_TextItemType(h, "5");
    int on = 0;
    EXPECT_EQ(int32_t(attr_ShadowRecord(1, &on)->dx), -5);
    EXPECT_EQ(attr_ShadowPending(), 1);
    EXPECT_EQ(R(rect)->shadow_on, 0);
    for (int i = 0; i < 3; i++) attr_RunCommandNamed("SD_MOV_RIGHT_PAL");
    EXPECT_EQ(int32_t(attr_ShadowRecord(1, &on)->dx), -2);
    EXPECT_EQ(attr_ShadowPending(), 1);
    // Another drawing becomes current: the waiting shadow still goes to this one.
    Vrect* other = vr_New(nullptr);
    Broadcast(17, 0, nullptr, other);
    EXPECT_EQ(attr_ShadowPending(), 0);
    EXPECT_EQ(R(rect)->shadow_on, 0);   // the record is off: set a colour first
    Load();
    ColorValue grey{};
    clr_SetRGB(&grey, 90, 90, 90);
    ColorSwatch* sw = attr_AsSwatch(attr_FindIn(sec, "SD_COLOR"));
    attr_SwatchSetColor(sw, &grey);
    attr_RunCommand(glx_InternTag("SD_COLOR"), &sw->item, nullptr);   // a colour is written at once
    ASSERT_EQ(R(rect)->shadow_on, 1);
    attr_RunCommandNamed("SD_MOV_DOWN_PAL");
    Broadcast(17, 0, nullptr, other);
    EXPECT_EQ(int32_t(R(rect)->shadow.dy), int32_t(attr_ShadowRecord(1, &on)->dy));
    Load();
    attr_SwatchSetColor(sw, nullptr);
    attr_RunCommand(glx_InternTag("SD_COLOR"), &sw->item, nullptr);
    EXPECT_EQ(R(rect)->shadow_on, 0);
    attr_ForgetDrawing(other);
    vr_Destroy(other);
    // Not a number: the notice of the field, the record kept.
    g_notices.clear();
    glx_TextItemSetTextNative(h, "");
    glx_TextItemType(h, "x");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "SHADOW1002");
    glx_TextItemType(attr_FindIn(sec, "SD_VERTOFFSET"), "?");
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[1], "SHADOW1000");
}

// A presentation closed while pages wait to write into it: the timers
// that fire afterwards write nothing (run under the sanitizers).
TEST_F(Pages, ClosingAPresentationClearsThePagesThatWaitOnIt) {
    Presentation* p2 = pres_New();
    Scene* s = pres_SceneNew(p2, 0);
    pres_InsertScene(s, p2, 1, 0);
    ASSERT_EQ(qve_EnsureSceneDrawing(p2, s), 0);
    ASSERT_NE(s->drawing, nullptr);
    Vrect* d = s->drawing;
    ve_AttachEditState(d, nullptr);
    float r[4] = {10, 10, 60, 60};
    DrawObject* o = ob_path_New(path_NewRect(r), d->attrs, d->obm);
    ve_InsertObjectBefore(d, nullptr, o);
    ve_SelectObject(d, o, 1, 0);
    Broadcast(17, 0, nullptr, d);
    EXPECT_EQ(attr_LineTarget()->drawing, d);
    EXPECT_EQ(attr_ShadowDrawing(), d);
    Type("LS_THICKNESS_OTHER", "9");
    ASSERT_EQ(attr_LineTimerPending(), 1);
    attr_RunCommandNamed("SD_MOV_LEFT_PAL");
    ASSERT_EQ(attr_ShadowPending(), 1);
    Broadcast(PRES_EVT_CATEGORY, 83, nullptr, p2);
    pres_Destroy(p2);
    EXPECT_EQ(attr_LineTarget()->drawing, nullptr);
    EXPECT_EQ(attr_ShadowDrawing(), nullptr);
    EXPECT_EQ(attr_PatternTarget()->drawing, nullptr);
    EXPECT_EQ(attr_GradientTarget()->drawing, nullptr);
    attr_LineTimerFire();
    attr_ShadowApply();
    EXPECT_EQ(attr_LineTimerPending(), 0);
    EXPECT_EQ(attr_ShadowPending(), 0);
    Load();
}

// Colours that name a palette entry of a presentation keep their value
// when the presentation closes: the pages compare and draw them later.
TEST_F(Pages, PaletteColoursOutliveTheirPresentation) {
    Presentation* p2 = pres_New();
    Scene* s2 = pres_SceneNew(p2, 0);
    pres_InsertScene(s2, p2, 1, 0);
    pres_SetCurrent(p2);
    Broadcast(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, p2);
    Load();
    ColorValue entry{};
    clr_SetIndex(&entry, p2->style->sheet->palette, 3);
    uint8_t r0, g0, b0;
    clr_ToRGB(&entry, &r0, &g0, &b0);
    Broadcast(35, 91, nullptr, &entry);          // the fill sections take it as their colour
    attr_SwatchSetColor(attr_AsSwatch(Find("LS_ATTR_COLOR")), &entry);
    pres_SetCurrent(pres);
    pres_Destroy(p2);
    uint8_t r, g, b;
    ASSERT_EQ(clr_ToRGB(attr_PatternForeground(), &r, &g, &b), 0);
    EXPECT_EQ(int(r) << 16 | int(g) << 8 | b, int(r0) << 16 | int(g0) << 8 | b0);
    const ColorValue* line = attr_SwatchColor(attr_AsSwatch(Find("LS_ATTR_COLOR")));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, CLR_RGB);
    ColorValue other{};
    clr_SetRGB(&other, 1, 2, 3);
    Broadcast(35, 91, nullptr, &other);
    EXPECT_TRUE(clr_Equal(attr_PatternForeground(), &other));
}

// ---- rotate, shear, align and blend dialogs -------------------------------------------------------

TEST_F(Pages, TransformDialogsCheckTheirFields) {
    attr_RunCommandNamed("C_MB_DRW_ROTA");
    attr_RunCommandNamed("C_MB_DRW_SHER");
    attr_RunCommandNamed("C_MB_DRW_ALGN");
    attr_RunCommandNamed("C_MB_DRW_BLND");
    ASSERT_NE(attr_RotateDialog(), nullptr);
    ASSERT_NE(attr_ShearDialog(), nullptr);
    ASSERT_NE(attr_AlignDialog(), nullptr);
    ASSERT_NE(attr_BlendDialog(), nullptr);
    auto field = [](GlxConfirm* c, const char* tag) { return glx_DialogFindItemNamed(&c->dialog, tag); };
    auto type = [](GlxDialogItem* f, const char* text) {
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, text);
    };
    struct Case {
        const char* angle;
        int along;           // shear axis row
        const char* turn;
        const char* notice;  // "" none
        int result;
    };
    const Case shear[] = {
        {"30", 0, "0", "", 1}, {"abc", 0, "0", "SHEAR1000", 0}, {"30", 2, "x", "SHEAR1001", 0},
        {"30", 2, "15", "", 1}, {"", 1, "0", "", 1}, {"1e", 0, "0", "SHEAR1000", 0},
        // Read as numbers by the library, but no angles.
        {"nan", 0, "0", "SHEAR1000", 0}, {"-inf", 1, "0", "SHEAR1000", 0}, {"30", 2, "1e999", "SHEAR1001", 0},
    };
    for (const Case& c : shear) {
        g_notices.clear();
        type(field(attr_ShearDialog(), "SH_ANGLE"), c.angle);
        type(field(attr_ShearDialog(), "SH_ROTANGLE"), c.turn);
        glx_ListSetSelection(field(attr_ShearDialog(), "SH_ALONG"), c.along);
        EXPECT_EQ(attr_ShearApply(), c.result) << c.angle;
        EXPECT_EQ(g_notices.empty() ? std::string() : g_notices[0], c.notice) << c.angle;
    }
    for (const char* bad : {"abc", "9 0", "--1", "nan", "inf", "1e999"}) {
        g_notices.clear();
        type(field(attr_RotateDialog(), "RO_ANGLE"), bad);
        attr_RunCommandNamed("RO_CONFIRM_APPLY");
        ASSERT_EQ(g_notices.size(), 1u) << bad;
        EXPECT_EQ(g_notices[0], "ROTATE1000");
    }
    // Align: bottoms, centres, to the page.
    glx_ListSetSelection(field(attr_AlignDialog(), "A_VERT"), 2);
    glx_ListSetSelection(field(attr_AlignDialog(), "A_HORZ"), 1);
    glx_ListSetSelection(field(attr_AlignDialog(), "A_SEL"), 1);
    int target = -1;
    EXPECT_EQ(attr_AlignCode(&target), 11);
    EXPECT_EQ(target, 1);
    // Blend steps.
    struct Steps {
        const char* typed;
        const char* notice;
        int steps;
        const char* field;
    };
    const Steps steps[] = {
        {"7", "", 7, "7"}, {"0", "", 7, "0"}, {"-3", "BLEND1000", 7, "7"}, {"x", "BLEND1001", 7, "7"}, {"12", "", 12, "12"},
    };
    GlxDialogItem* bl = field(attr_BlendDialog(), "BL_NUMSTEPS");
    for (const Steps& c : steps) {
        g_notices.clear();
        type(bl, c.typed);
        EXPECT_EQ(attr_BlendSteps(), c.steps) << c.typed;
        EXPECT_EQ(g_notices.empty() ? std::string() : g_notices[0], c.notice) << c.typed;
        GlxChar* t = glx_TextItemGetText(bl);
        EXPECT_EQ(Str(t), c.field) << c.typed;
        glx_StringFree(t);
    }
    // A step field that cannot be read still gives a step count.
    GlxRect rr = glx_RectMake(0, 0, 10, 10);
    GlxDialogItem* loose = glx_ItemCreate(glx_TextItemClass, glx_InternTag("LOOSE"), &rr);
    for (const char* t : {"abc", "", "-4"}) {
        glx_TextItemSetTextNative(loose, t);
        EXPECT_EQ(attr_BlendStepsFromField(loose), 10) << t;
    }
    glx_TextItemSetTextNative(loose, "25");
    EXPECT_EQ(attr_BlendStepsFromField(loose), 25);
    glx_ObjectDestroy(&loose->object);
    // The shear, align and blend dialogs show Help; a click on it gives
    // the dialog's help line.
    const struct {
        GlxConfirm* dialog;
        const char* line;
    } help[] = {
        {attr_ShearDialog(), "help not yet implemented for shear\n"},
        {attr_AlignDialog(), "Align help not yet impletemented\n"},
        {attr_BlendDialog(), "help for blend not yet implemented\n"},
    };
    for (const auto& h : help) {
        GlxDialogItem* button = field(h.dialog, "HELP");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(glx_ItemIsShown(button)) << h.line;
        testing::internal::CaptureStderr();
        glx_ItemClick(button);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(h.line), std::string::npos) << printed;
    }
    for (GlxConfirm* c : {attr_RotateDialog(), attr_ShearDialog(), attr_AlignDialog(), attr_BlendDialog()})
        glx_DialogClose(&c->dialog);
}

// The blend step field and the shadow offset fields typed key by key, as
// a user types: a sign on its way to a number brings no notice and leaves
// the field as typed; a minus then a digit gives the negative notice once
// (blend) or the offset typed (shadow).
TEST_F(Pages, NumberFieldsTypedKeyByKey) {
    attr_RunCommandNamed("C_MB_DRW_BLND");
    ASSERT_NE(attr_BlendDialog(), nullptr);
    GlxDialogItem* steps = glx_DialogFindItemNamed(&attr_BlendDialog()->dialog, "BL_NUMSTEPS");
    attr_NotebookShowPageNamed("SD_OBJECT_CONTAINER");
    GlxDialogItem* sec = Find("SD_OBJECT_CONTAINER");
    glx_PaletteSelectCell(attr_FindIn(sec, "SD_HORIZ_PAL"), 0, 1);   // positive
    GlxDialogItem* horz = attr_FindIn(sec, "SD_HORZOFFSET");
    auto value = [&](GlxDialogItem* f) {
        int on = 0;
        return f == steps ? long(attr_BlendSteps()) : long(int32_t(attr_ShadowRecord(1, &on)->dx));
    };
    struct Case {
        GlxDialogItem* field;
        const char* start;   // typed whole first
        const char* keys;
        const char* notice;  // "" none
        const char* field_after;
        long value_after;
    };
    const Case cases[] = {
        {steps, "6", "-", "", "-", 6},           {steps, "6", "+", "", "+", 6},
        {steps, "6", "+9", "", "+9", 9},          {steps, "6", "-3", "BLEND1000", "6", 6},
        {steps, "6", "-x", "BLEND1001", "6", 6}, {horz, "4", "-", "", "-", 4},
        {horz, "4", "+7", "", "+7", 7},           {horz, "4", "+x", "SHADOW1002", "+x", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        glx_TextItemSetTextNative(c.field, "");
        glx_TextItemType(c.field, c.start);
        ASSERT_EQ(value(c.field), std::atol(c.start));
        g_notices.clear();
        glx_TextItemSetTextNative(c.field, "");
        for (const char* k = c.keys; *k; k++) glx_TextItemType(c.field, std::string(1, *k).c_str());
        if (*c.notice) {
            ASSERT_EQ(g_notices.size(), 1u);
            EXPECT_EQ(g_notices[0], c.notice);
        } else {
            EXPECT_TRUE(g_notices.empty()) << (g_notices.empty() ? "" : g_notices[0]);
        }
        GlxChar* t = glx_TextItemGetText(c.field);
        EXPECT_EQ(Str(t), c.field_after);
        glx_StringFree(t);
        EXPECT_EQ(value(c.field), c.value_after);
    }
    glx_DialogClose(&attr_BlendDialog()->dialog);
}

// ---- grids and guides --------------------------------------------------------------------------------

// A spacing of 0 or less goes on to the view as it is (no dots, no
// snapping); one that is no number, or too large to hold in points, is
// refused with the notice.
TEST_F(Pages, GridsDialogTakesInchesAndPassesSpacingsOfZeroOrLessOn) {
    attr_RunCommandNamed("GRIDS_GUIDES");
    GlxConfirm* d = attr_GridsDialog();
    ASSERT_NE(d, nullptr);
    GlxDialogItem* snap = glx_DialogFindItemNamed(&d->dialog, "SNAP_TO_GRID_SPACING");
    GlxDialogItem* vis = glx_DialogFindItemNamed(&d->dialog, "VISIBLE_GRID_SPACING");
    struct Case {
        const char* snap;
        const char* visible;
        const char* notice;
        float snap_pt, visible_pt;
    };
    const Case cases[] = {
        {"0.25", "1", "", 18, 72}, {"0", "1", "", 0, 72},  {"0.5", "-1", "", 36, -72},
        {"x", "1", "GRIDS1000", 36, -72}, {"0.5", "2", "", 36, 144},
        // Past what the view holds: infinite once in points; a tiny one is 0.
        {"1.34e+40", "2", "GRIDS1000", 36, 144}, {"0.5", "1e-50", "", 36, 0},
    };
    attr_RunCommandNamed("SHOW_GRID");
    for (const Case& c : cases) {
        g_notices.clear();
        glx_TextItemSetTextNative(snap, c.snap);
        glx_TextItemSetTextNative(vis, c.visible);
        attr_RunCommandNamed("GRIDSGUIDES_APPLY");
        EXPECT_EQ(g_notices.empty() ? std::string() : g_notices[0], c.notice) << c.snap << " " << c.visible;
        ViewSettings* vs = qve_ViewSettingsOf(pres, QVE_VIEW_EDITOR);
        ASSERT_NE(vs, nullptr);
        EXPECT_FLOAT_EQ(vs->snap_grid, c.snap_pt);
        EXPECT_FLOAT_EQ(vs->visible_grid, c.visible_pt);
        EXPECT_EQ(vs->grid_flags & 1, 1);
    }
    // The toggles: snapping to guides off clears bit 1 and keeps the others.
    attr_RunCommandNamed("SHOW_GUIDE");
    GlxDialogItem* lock = glx_DialogFindItemNamed(&d->dialog, "LOCK_GUIDE");
    glx_ToggleSetValue(lock, 1);
    attr_RunCommand(glx_InternTag("LOCK_GUIDE"), lock, nullptr);
    GlxDialogItem* snapg = glx_DialogFindItemNamed(&d->dialog, "SNAP_TO_GUIDE");
    glx_ToggleSetValue(snapg, 1);
    attr_RunCommand(glx_InternTag("SNAP_TO_GUIDE"), snapg, nullptr);
    EXPECT_EQ(attr_GuideFlags(), 0x7);
    glx_ToggleSetValue(snapg, 0);
    attr_RunCommand(glx_InternTag("SNAP_TO_GUIDE"), snapg, nullptr);
    EXPECT_EQ(attr_GuideFlags(), 0x5);
    glx_DialogClose(&d->dialog);
}

// ---- fill image section ------------------------------------------------------------------------------------

TEST_F(Pages, ImageDetailsCountColoursWithoutOverflow) {
    struct Case {
        int w, h, depth;
        const char* text;
    };
    const Case cases[] = {
        {200, 100, 8, "200 x 100 pixels, 256 colours"},
        {200, 100, 1, "200 x 100 pixels, 2 colours"},
        {200, 100, 24, "200 x 100 pixels, 16777216 colours (true colour)"},
        {64, 32, 32, "64 x 32 pixels, 4294967296 colours (true colour)"},
    };
    for (const Case& c : cases) {
        GlxChar* t = attr_ImageDetails(c.w, c.h, c.depth);
        EXPECT_EQ(Str(t), c.text);
        glx_StringFree(t);
    }
}

TEST_F(Pages, ImageFillTakesPlacementAndQualityFromTheChoices) {
    // A 32-bit picture is shown (converted) and its details counted right.
    pmap* deep = pmap_create(7, 5, 32, nullptr);
    ASSERT_NE(deep, nullptr);
    attr_ImageSet(deep);
    pmap_Free(deep);
    GlxDialogItem* sample = Find("FI_SAMPLE");
    GlxImage* shown = glx_PaletteItemGetImage(sample, 0, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 7);
    EXPECT_EQ(Str(Find("FI_DETAILS")->title), "7 x 5 pixels, 4294967296 colours (true colour)");
    // A picture larger than the sample's cell is shown scaled into it.
    pmap* big = pmap_create(720, 340, 24, nullptr);
    ASSERT_NE(big, nullptr);
    attr_ImageSet(big);
    pmap_Free(big);
    shown = glx_PaletteItemGetImage(sample, 0, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->width, sample->rect.w);
    EXPECT_LE(shown->height, sample->rect.h);
    EXPECT_GT(shown->width, 100);
    EXPECT_EQ(attr_ImageCurrent()->width, 720);   // the fill keeps the whole picture
    pmap* again = pmap_create(7, 5, 32, nullptr);
    attr_ImageSet(again);
    pmap_Free(again);
    glx_ListSetSelection(Find("FI_FILL_OPTIONS"), 3);   // tile horizontally
    glx_ListSetSelection(Find("FI_RENDER_OPTIONS"), 2);  // best
    attr_ImageApply();
    ASSERT_EQ(R(rect)->fill_paint.kind, PAINT_IMAGE);
    EXPECT_EQ(R(rect)->fill_paint.u.image->mode, 3);
    EXPECT_EQ(rect->attrs->conversion_quality, 6u);
    EXPECT_EQ(rect->attrs->scale_quality, 0x226u);
    ASSERT_EQ(undo_undo(journal), 0);
    EXPECT_NE(R(rect)->fill_paint.kind, PAINT_IMAGE);
}

// A picture at its actual size (the placement the section starts with)
// stands in the middle of the selected object on the screen, not at its
// corner: a cyan picture of 20 by 10 pixels in a square of 100.
// A listener for opened pictures made before the notebook, so that it hears
// a broadcast after the fill page's image section does.
class PagesAfterAPictureListener : public Pages {
protected:
    void SetUp() override {
        heard.clear();
        listener[0] = EventHandler{};
        listener[0].category = 18;
        evt_register(listener, 1, [](EventRecord* e) {
            heard.push_back(static_cast<GlxTag>(e->subject));
            return 1;
        });
        Pages::SetUp();
    }
    void TearDown() override {
        Pages::TearDown();
        evt_unregister(listener, 1);
    }
    static void Open(const char* command) {
        pmap* p = pmap_create(9, 4, 24, nullptr);
        ASSERT_NE(p, nullptr);
        Broadcast(18, 0, const_cast<GlxTagRec*>(glx_InternTag(command)), p);
        pmap_Free(p);
    }
    EventHandler listener[1] = {};
    static inline std::vector<GlxTag> heard;
};

// The picture opened for the image section's file button is the section's
// alone: it becomes the section's picture and goes no further; a picture
// opened for another command passes by.
TEST_F(PagesAfterAPictureListener, APictureForTheFileButtonGoesToTheImageSectionOnly) {
    Open("FI_FIND_FILE");
    ASSERT_NE(attr_ImageCurrent(), nullptr);
    EXPECT_EQ(attr_ImageCurrent()->width, 9);
    EXPECT_TRUE(heard.empty());
    Open("ANOTHER_COMMAND");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], glx_InternTag("ANOTHER_COMMAND"));
}

TEST_F(Pages, AnActualSizePictureFillStandsInTheMiddleOfItsObject) {
    pmap* pic = pmap_create(20, 10, 24, nullptr);
    ASSERT_NE(pic, nullptr);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) pmap_SetPixel(pic, x, y, 0x00FFFF);
    attr_ImageSet(pic);
    pmap_Free(pic);
    glx_ListSetSelection(Find("FI_FILL_OPTIONS"), 4);   // actual size
    attr_ImageApply();
    ASSERT_EQ(R(rect)->fill_paint.kind, PAINT_IMAGE);
    EXPECT_EQ(R(rect)->fill_paint.u.image->mode, 4);
    vr_repaint_views(v);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&dialog->window);
    ASSERT_NE(shot, nullptr);
    // The square runs from 100 to 200 both ways (the probes stand alike
    // whichever way the view turns the page); the snapshot's rows count
    // from its bottom.
    auto at = [&](int x, int y) { return glx_ImagePixelRGB(shot, x, shot->height - 1 - y) & 0xFFFFFFu; };
    struct Probe {
        int x, y;
        bool cyan;
        const char* what;
    } probes[] = {
        {150, 150, true, "the middle"},
        {142, 147, true, "near the picture's own corner"},
        {158, 153, true, "near the picture's far corner"},
        {105, 105, false, "a corner of the square"},
        {105, 195, false, "the other corner on the left"},
        {135, 150, false, "left of the picture"},
        {150, 140, false, "below the picture"},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y) == 0x00FFFFu, p.cyan) << p.what << std::hex << " " << at(p.x, p.y);
    glx_ImageDestroy(shot);
}

// ---- gradient section -----------------------------------------------------------------------------------

TEST_F(Pages, GradientStepsTableAndPreviewColours) {
    struct Case {
        const char* typed;
        const char* notice;
        int written;          // -1 nothing written
        const char* field;
    };
    const Case cases[] = {
        {"1", "", 2, "2"}, {"256", "GRADIENT1000", -1, "100"}, {"0", "GRADIENT1000", -1, "100"},
        {"abc", "GRADIENT1001", -1, "100"}, {"50", "", 50, "50"}, {"255", "", 255, "255"},
    };
    GlxDialogItem* steps = Find("FG_N_STEPS");
    for (const Case& c : cases) {
        ColorValue red{};
        clr_SetRGB(&red, 255, 0, 0);
        AttrItem set[2] = {};
        set[0].id = AT_FILL_COLOR;
        set[0].v.p = &red;
        ob_SetAttrsV(rect, set);
        g_notices.clear();
        glx_TextItemSetTextNative(steps, c.typed);
        Cell("FG_GRADIENTS", 10);
        EXPECT_EQ(g_notices.empty() ? std::string() : g_notices[0], c.notice) << c.typed;
        EXPECT_EQ(Text("FG_N_STEPS"), c.field) << c.typed;
        if (c.written < 0) {
            EXPECT_EQ(R(rect)->fill_paint.kind, PAINT_SOLID) << c.typed;
        } else {
            ASSERT_EQ(R(rect)->fill_paint.kind, PAINT_GRAD) << c.typed;
            EXPECT_EQ(R(rect)->fill_paint.u.grad->steps, c.written);
            EXPECT_EQ(R(rect)->fill_paint.u.grad->kind, 0);
            EXPECT_FLOAT_EQ(R(rect)->fill_paint.u.grad->angle, float(M_PI) / 2);
        }
    }
    // A centre gradient at a quarter turn with the section's colours selects cell 2.
    GradientFill* g = rdr_GradientNew(1, 50, float(M_PI) / 2, &attr_GradientCell(0)->start, &attr_GradientCell(0)->end);
    AttrItem set[2] = {};
    set[0].id = AT_GRAD_FILL;
    set[0].v.p = g;
    ob_SetAttrsV(rect, set);
    rdr_GradientFree(g);
    Load();
    EXPECT_EQ(attr_PaletteSelectedIndex(Find("FG_GRADIENTS")), 2);
    struct Preview {
        uint8_t s[3], e[3];
        uint8_t out[3][3];
    };
    const Preview previews[] = {
        {{0, 0, 0}, {0, 0, 255}, {{0, 0, 0}, {0, 0, 127}, {0, 0, 254}}},
        {{200, 0, 0}, {0, 0, 0}, {{200, 0, 0}, {100, 0, 0}, {0, 0, 0}}},
        {{10, 20, 30}, {11, 23, 25}, {{10, 20, 30}, {10, 21, 28}, {10, 22, 26}}},
    };
    for (const Preview& p : previews) {
        ColorValue s{}, e{};
        clr_SetRGB(&s, p.s[0], p.s[1], p.s[2]);
        clr_SetRGB(&e, p.e[0], p.e[1], p.e[2]);
        uint8_t out[3][3];
        attr_GradientPreviewColors(&s, &e, out);
        for (int k = 0; k < 3; k++)
            for (int ch = 0; ch < 3; ch++) EXPECT_EQ(out[k][ch], p.out[k][ch]) << k << " " << ch;
    }
}

// Undoing a change of fill draws the fill that comes back: the object is
// drawn as it was before the change, pixel for pixel, outline and all.
TEST_F(Pages, UndoOfAFillChangeDrawsTheFillItPutsBack) {
    struct Case {
        const char* palette;
        int first, second;
    };
    const Case cases[] = {{"FG_GRADIENTS", 10, 2}, {"FP_PATTERNS", 9, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        Cell(c.palette, c.first);
        ASSERT_NE(R(rect)->fill_paint.kind, PAINT_SOLID);
        vr_repaint_views(v);
        glx_EventProcessPending();
        GlxImage* first = glx_WindowSnapshot(&dialog->window);
        Cell(c.palette, c.second);
        vr_repaint_views(v);
        glx_EventProcessPending();
        GlxImage* second = glx_WindowSnapshot(&dialog->window);
        EXPECT_GT(Differ(first, second), 100) << "the two fills look alike";
        ASSERT_EQ(undo_undo(journal), 0);
        vr_repaint_views(v);
        glx_EventProcessPending();
        GlxImage* undone = glx_WindowSnapshot(&dialog->window);
        EXPECT_EQ(Differ(first, undone), 0) << "the fill put back by undo is not drawn as it was";
        glx_ImageDestroy(first);
        glx_ImageDestroy(second);
        glx_ImageDestroy(undone);
    }
}

// ---- end to end, through the kit's simulated input -------------------------------------------------

TEST_F(Pages, ClickingTheDottedCellDotsTheSelectedLine) {
    attr_RunCommandNamed("LINE_TOOLS");
    GlxDialog* d = attr_NotebookDialog();
    glx_EventProcessPending();
    GlxDialogItem* dashes = Find("LS_STYLE_PAL");
    GlxRect r;
    glx_ItemGetWindowRect(dashes, &r);
    GlxRect wr;
    glx_WindowGetRect(&d->window, &wr);
    GlxInputEvent e{};
    e.x = r.x + 48 + 24;                 // cell 1: dots
    e.y = r.y + r.h / 2;
    e.type = GLX_INPUT_BUTTON_DOWN;
    glx_WindowSimulateInput(&d->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&d->window, &e);
    glx_EventProcessPending();
    EXPECT_EQ(attr_PaletteSelectedIndex(dashes), 1);
    ASSERT_NE(R(rect)->dash.vector, nullptr);
    ASSERT_EQ(array_count(R(rect)->dash.vector), 2u);
    EXPECT_FLOAT_EQ(*static_cast<float*>(array_at(R(rect)->dash.vector, 0)), 2);
    glx_DialogClose(d);
}

}  // namespace
