// The number fields of dialogs and the paragraph page: units, the
// precision thresholds, bad input restored with a notice, and a pending
// apply that never reaches a text whose view has gone.
#include <gtest/gtest.h>
#include <utility>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"
#include "resource/res.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_window.h"
#include "kit/glx_resource_provider.h"
#include "text/txt_internal.h"
#include "core/evt.h"

namespace {
std::string Native(const GlxChar* s) {
    char* n = glx_StringToNative(s);
    std::string r = n ? n : "";
    glx_MemFree(n);
    return r;
}

int g_unit = PG_UNIT_INCHES;
std::vector<std::string> g_notices;

struct Page {
    TextRecord* t;
    TextView* v;
    Page() {
        g_notices.clear();
        ParaPageHooks hooks{[] { return g_unit; }, [](const char* tag) { g_notices.push_back(tag); }, nullptr};
        txt_ParaPageSetHooks(&hooks);
        txt_ParaPageInit();
        t = txt_New();
        txt_InsertString(t, 0, u"paragraph", 1, 2);
        v = txt_ViewNew(t, 0, 0, 300, 100);
        txt_ViewSetCaret(v, 2, 0);   // activation loads the caret paragraph
    }
    ~Page() {
        txt_ViewFree(v);
        txt_Free(t);
        txt_ParaPageExit();
        txt_ParaPageSetHooks(nullptr);
    }
    void Set(int field, const char* text) {
        GlxChar* s = glx_StringFromNative(text);
        txt_ParaPageSetField(field, s);
        glx_StringFree(s);
    }
    ParaAttrs* Para() { return txt_ParaAttrsAt(t, 0, nullptr); }
};
}  // namespace

TEST(TextPages, NumberFields) {
    struct Case { const char16_t* text; double value; bool raises; } cases[] = {
        {u"", 0, false}, {u"  \t", 0, false}, {u"12", 12, false}, {u" 12 ", 12, false},
        {u"-3", -3, false}, {u"12x", 0, true}, {u"abc", 0, true},
    };
    for (const auto& c : cases) {
        long v = -1;
        bool ok = glx_Guard([&] { v = bu_ParseIntText(c.text); });
        EXPECT_EQ(!ok, c.raises);
        if (ok) {
            EXPECT_EQ(v, long(c.value));
        }
    }
    double f = -1;
    EXPECT_TRUE(glx_Guard([&] { f = bu_ParseFloatText(u" 0.25 "); }));
    EXPECT_DOUBLE_EQ(f, 0.25);
    EXPECT_FALSE(glx_Guard([&] { f = bu_ParseFloatText(u"0.25 pt"); }));
}

TEST(TextPages, ParagraphPageAppliesInTheUsersUnit) {
    g_unit = PG_UNIT_INCHES;
    Page p;
    // Left indent 10 points shows as 0.14 inch; the first-line field shows
    // the absolute position (left + first-line).
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LEFT)), "0.14");
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LINE)), "0.14");
    p.Set(PG_INDENT_LEFT, "0.5");
    p.Set(PG_INDENT_LINE, "0.25");
    EXPECT_TRUE(txt_ParaApplyIsPending());
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->left_indent, 36);
    EXPECT_FLOAT_EQ(p.Para()->first_indent, -18);
    // Below the precision of the field nothing is applied; spacing counts
    // from 0.0025.
    p.Set(PG_INDENT_LEFT, "0.501");   // 0.07 point
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->left_indent, 36);
    p.Set(PG_SPACE_ABOVE, "0.01");
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->space_above, 0.01f);
    // A field that is no number shows its notice and gets its value back.
    p.Set(PG_SPACE_BELOW, "lots");
    txt_ParaApplyPending();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "PARA1001");
    EXPECT_EQ(Native(txt_ParaPageField(PG_SPACE_BELOW)), "0");
}

TEST(TextPages, CentimetresShowTwoFractionDigits) {
    g_unit = PG_UNIT_CM;
    Page p;
    ParaAttrs a{};
    txt_ParaAttrsCopy(p.Para(), &a);
    a.left_indent = 72;
    a.first_indent = 0;
    txt_ParaPageLoad(&a);
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LEFT)), "2.54");
    txt_ParaAttrsRelease(&a);
}

TEST(TextPages, PendingApplyNeverReachesAClosedText) {
    g_unit = PG_UNIT_POINTS;
    Page p;
    p.Set(PG_INDENT_RIGHT, "50");
    // The view goes (its presentation closes) before the apply runs.
    TextRecord* other = txt_New();
    TextView* gone = p.v;
    txt_ViewFree(gone);
    p.v = txt_ViewNew(other, 0, 0, 10, 10);
    txt_ParaPageExit();   // shut-down with the edit still pending
    EXPECT_FLOAT_EQ(p.Para()->right_indent, 10);
    EXPECT_FLOAT_EQ(txt_ParaAttrsAt(other, 0, nullptr)->right_indent, 10);
    txt_ViewFree(p.v);
    p.v = txt_ViewNew(p.t, 0, 0, 10, 10);
    txt_Free(other);
}

// ---- the text attribute page ------------------------------------------------------------------
namespace {
struct Bus {
    std::vector<std::pair<int, int>> events;   // category, code
    std::vector<intptr_t> words;
    EventHandler h[3]{};
    Bus() {
        const int32_t cats[3] = {2, 4, 7};
        for (int i = 0; i < 3; i++) {
            h[i].category = cats[i];
            h[i].context = this;
        }
        evt_register(h, 3, [](EventRecord* e) {
            auto* b = static_cast<Bus*>(e->matched->context);
            b->events.push_back({e->category, e->code});
            b->words.push_back(reinterpret_cast<intptr_t>(e->context));
            return 1;
        });
    }
    ~Bus() { evt_unregister(h, 3); }
};

void SetAttr(int field, const char* text) {
    GlxChar* s = glx_StringFromNative(text);
    txt_AttrPageSetField(field, s);
    glx_StringFree(s);
}
}  // namespace

TEST(TextAttrPage, TypedFieldsCommitAndBadValuesAreRestored) {
    g_notices.clear();
    txt_AttrPageInit([](const char* tag) { g_notices.push_back(tag); });
    // The first refresh set every item.
    EXPECT_EQ(Native(txt_AttrPageField(TA_FIELD_SIZE)), "18");
    EXPECT_EQ(Native(txt_AttrPageField(TA_FIELD_ASCENT)), "0.0");
    EXPECT_EQ(txt_AttrPageState(TA_NORMAL), 1);
    {
        Bus bus;
        SetAttr(TA_FIELD_SIZE, "24");
        txt_AttrCommitNow();
        ASSERT_EQ(bus.events.size(), 1u);
        EXPECT_EQ(bus.events[0], std::make_pair(4, 8));
        EXPECT_EQ(bus.words[0], 24);
        // The report of the new size updates the page; typing it again
        // announces nothing.
        EXPECT_EQ(Native(txt_AttrPageField(TA_FIELD_SIZE)), "24");
        SetAttr(TA_FIELD_SIZE, "24");
        txt_AttrCommitNow();
        EXPECT_EQ(bus.events.size(), 1u);
    }
    struct Bad { const char* text; const char* tag; } bad[] = {{"big", "TEXTATT1001"}, {"0", "TEXTATT1000"}};
    for (const auto& b : bad) {
        g_notices.clear();
        Bus bus;
        SetAttr(TA_FIELD_SIZE, b.text);
        txt_AttrCommitNow();
        EXPECT_TRUE(bus.events.empty()) << b.text;
        ASSERT_EQ(g_notices.size(), 1u);
        EXPECT_EQ(g_notices[0], b.tag);
        EXPECT_EQ(Native(txt_AttrPageField(TA_FIELD_SIZE)), "24");
    }
    // A command commits the typing first: the size, then the style.
    {
        Bus bus;
        SetAttr(TA_FIELD_SIZE, "30");
        txt_AttrCommand(TA_BOLD, 1, nullptr);
        ASSERT_EQ(bus.events.size(), 2u);
        EXPECT_EQ(bus.events.front(), std::make_pair(4, 8));
        EXPECT_EQ(bus.events.back(), std::make_pair(4, 7));
        EXPECT_EQ(bus.words.back(), 5);
        EXPECT_EQ(txt_AttrPageState(TA_BOLD), 1);
        EXPECT_EQ(txt_AttrPageState(TA_NORMAL), 0);
    }
    // Superscript after subscript leaves only superscript on.
    txt_AttrCommand(TA_SUBSCRIPT, 1, nullptr);
    txt_AttrCommand(TA_SUPERSCRIPT, 1, nullptr);
    EXPECT_EQ(txt_AttrPageState(TA_SUPERSCRIPT), 1);
    EXPECT_EQ(txt_AttrPageState(TA_SUBSCRIPT), 0);
    // A rise is shown with one decimal.
    float rise = 0.25f;
    txt_Broadcast(7, 15, nullptr, &rise);
    EXPECT_EQ(Native(txt_AttrPageField(TA_FIELD_ASCENT)), "0.2");
    // Shut down with a size typed and not yet applied (the program quits
    // within the second): nothing is applied or announced, no notice comes
    // (the windows that would hear of it may be gone).
    txt_AttrPageShutdown();
    for (const char* typed : {"30", "0"}) {
        txt_AttrPageInit([](const char* tag) { g_notices.push_back(tag); });
        g_notices.clear();
        Bus bus;
        SetAttr(TA_FIELD_SIZE, typed);
        txt_AttrPageShutdown();
        EXPECT_TRUE(bus.events.empty()) << typed;
        EXPECT_TRUE(g_notices.empty()) << typed;
    }
}

// ---- the bullets page and the glyph chooser ----------------------------------------------------
namespace {
struct Styles {
    BulletStyleView level[2][12]{};
    bool own[2][12]{};
    int stores = 0, announced = 0, last_changed = 0;
};
Styles* g_styles = nullptr;

BulletPageHooks StyleHooks() {
    return BulletPageHooks{
        [](int mode, int level, BulletStyleView* out) {
            *out = g_styles->level[mode][level];
            out->source = g_styles->own[mode][level] ? (mode ? 2 : 1) : 0;
            return 0;
        },
        [](int mode, int level, const BulletStyleView* s, int changed, int announce) {
            g_styles->level[mode][level] = *s;
            g_styles->own[mode][level] = true;
            g_styles->stores++;
            g_styles->announced += announce;
            g_styles->last_changed = changed;
        },
        [](const char* tag) { g_notices.push_back(tag); },
        nullptr,
        nullptr,
    };
}

void SetBu(int field, const char* text) {
    GlxChar* s = glx_StringFromNative(text);
    bu_PageSetField(field, s);
    glx_StringFree(s);
}

struct BulletsFixture {
    Styles styles;
    BulletsFixture() {
        g_styles = &styles;
        g_notices.clear();
        for (auto& mode : styles.level)
            for (auto& l : mode) {
                l.kind = 1;
                l.face = font_DefaultFace();
                l.size = 18;
                l.glyph = 'l';
                l.start = 1;
            }
        BulletPageHooks hooks = StyleHooks();
        bu_PageInit(&hooks);
    }
    ~BulletsFixture() {
        bu_PageShutdown();
        g_styles = nullptr;
    }
};
}  // namespace

TEST(TextBulletsPage, FieldsAreCheckedAndStylesStored) {
    BulletsFixture f;
    unsigned bg[3];
    bu_PreviewBackground(bg);
    EXPECT_EQ(bg[0], 65535u);   // light red: the default style
    // The first apply stores and announces, as every later one does.
    SetBu(BU_FIELD_SPACING, "4");
    bu_Apply();
    EXPECT_EQ(f.styles.stores, 1);
    EXPECT_EQ(f.styles.announced, 1);
    EXPECT_EQ(f.styles.level[0][0].spacing, 4);
    bu_PreviewBackground(bg);
    EXPECT_EQ(bg[1], 65535u);   // light green: the presentation's own
    SetBu(BU_FIELD_SPACING, "6");
    bu_Apply();
    EXPECT_EQ(f.styles.announced, 2);
    // Out of range and not-a-number values show notices and are restored.
    struct Bad { int field; const char* text; const char* tag; const char* shown; } bad[] = {
        {BU_FIELD_LEVEL, "13", "TEXTATT1000", "1"},   {BU_FIELD_LEVEL, "x", "TEXTATT1001", "1"},
        {BU_FIELD_SPACING, "-2", "TEXTATT1000", "6"}, {BU_FIELD_SPACING, "wide", "BULLETS1002", "6"},
        {BU_FIELD_SIZE, "0", "TEXTATT1000", "18"},    {BU_FIELD_INDENT, "deep", "BULLETS1004", "0"},
        // An indent past any page: no whole number of points holds it.
        {BU_FIELD_INDENT, "2.6e29", "TEXTATT1000", "0"}, {BU_FIELD_INDENT, "-40000", "TEXTATT1000", "0"},
    };
    for (const auto& b : bad) {
        g_notices.clear();
        int stores = f.styles.stores;
        SetBu(b.field, b.text);
        bu_Apply();
        ASSERT_EQ(g_notices.size(), 1u) << b.text;
        EXPECT_EQ(g_notices[0], b.tag);
        EXPECT_EQ(Native(bu_PageField(b.field)), b.shown) << b.text;
        EXPECT_EQ(f.styles.stores, stores);
    }
    // A level in range becomes the page level.
    SetBu(BU_FIELD_LEVEL, "3");
    bu_Apply();
    EXPECT_EQ(bu_PageLevel(), 2);
}

TEST(TextBulletsPage, NumberingStartAndSizeSteps) {
    BulletsFixture f;
    struct Case { int format; const char* typed; int stored; const char* notice; } cases[] = {
        {1, "0", 1, nullptr},            // roman: 0 becomes 1
        {3, "0", 0, nullptr},            // letters keep 0
        {0, "-1", 0, "BULLETS1001"},     // restored to the previous value
        {0, "n", 0, "BULLETS1000"},
    };
    bu_PageSetKind(2);
    for (const auto& c : cases) {
        g_notices.clear();
        SetBu(BU_FIELD_START, c.typed);
        bu_PageSetFormat(c.format, 1);
        EXPECT_EQ(f.styles.level[0][0].kind, 2);
        EXPECT_EQ(f.styles.level[0][0].start, c.stored) << c.format << " " << c.typed;
        if (c.notice) {
            ASSERT_FALSE(g_notices.empty());
            EXPECT_EQ(g_notices[0], c.notice);
        }
    }
    // The size palette steps through the face's size list.
    struct Step { const char* from; int up; const char* to; } steps[] = {
        {"18", 1, "24"}, {"18", 0, "14"}, {"72", 1, "72"}, {"8", 0, "8"}, {"20", 1, "24"},
    };
    for (const auto& s : steps) {
        SetBu(BU_FIELD_SIZE, s.from);
        bu_PageStep(BU_FIELD_SIZE, s.up);
        EXPECT_EQ(Native(bu_PageField(BU_FIELD_SIZE)), s.to) << s.from;
    }
}

TEST(TextGlyphChooser, CellsHoldTheirCharactersAndAreHitByPoint) {
    BulletsFixture f;
    gl_BuildChooser();
    gl_PlaceCells(0, 0, 320, 320);   // cells of 20 by 20
    EXPECT_EQ(gl_Cell(0)->text->length, 1);   // cell 0 is empty
    EXPECT_EQ(*txt_GetChars(gl_Cell(65)->text, 0, 1), u'A');
    // Cell 17: column 1, row 1 from the top.
    EXPECT_EQ(gl_CellAt(4 + 20 + 5, 320 - 20 + 4 - 20 + 5), 17);
    EXPECT_EQ(gl_CellAt(4 + 20 + 19, 320 - 20 + 4 - 20 + 5), -1);   // between cells
    // Picking a cell stores its character as the level's glyph.
    bu_ChooseGlyph(110);
    bu_Apply();
    EXPECT_EQ(f.styles.level[0][0].glyph, u'n');
    EXPECT_EQ(bu_HighlightedGlyph(), 110);
}

TEST(TextGlyphChooser, DialogFromGlyphsResourcePicksTheClickedCell) {
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    BulletsFixture f;
    GlxDialog* d = gl_OpenChooser();
    ASSERT_NE(d, nullptr) << "glyphs.vr was not compiled";
    GlxDialogItem* chars = glx_DialogFindItemNamed(d, "GL_CHARS");
    ASSERT_NE(chars, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    glx_EventProcessPending();
    // The cell of "A" (65: column 1, row 4) under a click in window
    // coordinates.
    int W = chars->rect.w / 16, H = chars->rect.h / 16;
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = chars->rect.x + 4 + 1 * W + W / 2;
    e.y = chars->rect.y + chars->rect.h - H + 4 - 4 * H + H / 2;
    ASSERT_EQ(glx_WindowSimulateInput(&d->window, &e), 1);
    EXPECT_EQ(bu_ChosenGlyph(), 65);
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    bu_Apply();
    EXPECT_EQ(f.styles.level[0][0].glyph, u'A');
    gl_DestroyChooser();
}

// The grid frames the highlighted glyph's cell in black and no other
// cell; the chooser closes when the attributes notebook turns its page
// (event 36 on the bus) and stays closed on other events.
TEST(TextGlyphChooser, FramesTheCellsAndClosesWhenTheNotebookTurns) {
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    BulletsFixture f;
    GlxDialog* d = gl_OpenChooser();
    ASSERT_NE(d, nullptr) << "glyphs.vr was not compiled";
    GlxDialogItem* chars = glx_DialogFindItemNamed(d, "GL_CHARS");
    ASSERT_NE(chars, nullptr);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    long grey = 0;
    for (int y = 0; y < shot->height; y++)
        for (int x = 0; x < shot->width; x++) {
            uint32_t c = glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF;
            int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            if (std::abs(r - 0xCC) <= 3 && std::abs(g - 0xCC) <= 3 && std::abs(b - 0xCC) <= 3) grey++;
        }
    // The midpoints of a cell's four frame sides are black for the
    // highlighted cell alone.
    int W = chars->rect.w / 16, H = chars->rect.h / 16;
    const int lit = bu_HighlightedGlyph();
    for (int i = 0; i < 256; i++) {
        int x0 = chars->rect.x + 3 + (i % 16) * W, y0 = chars->rect.y + chars->rect.h - H + 3 - (i / 16) * H;
        int black = 0;
        const std::pair<int, int> sides[] = {{x0, y0 + H / 2}, {x0 + W, y0 + H / 2}, {x0 + W / 2, y0}, {x0 + W / 2, y0 + H}};
        for (auto [x, y] : sides)
            if ((glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF) == 0) black++;
        // (A neighbour shares one side's midpoint with the lit frame.)
        if (i == lit) EXPECT_EQ(black, 4) << "cell " << i;
        else EXPECT_LE(black, 1) << "cell " << i;
    }
    glx_ImageDestroy(shot);
    // No grey frames round the other cells.
    EXPECT_LT(grey, 16L * std::min(W, H));

    EventRecord other{};
    other.category = 35;
    evt_broadcast(&other);
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    EventRecord turned{};
    turned.category = 36;
    evt_broadcast(&turned);
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    // Closed already: nothing more happens.
    evt_broadcast(&turned);
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    int nodes = evt_node_count();
    gl_DestroyChooser();
    EXPECT_LT(evt_node_count(), nodes);   // the chooser stops listening
}

TEST(TextBulletsPage, NumberLabelsAndThePreviewOfANumberedStyle) {
    struct Case { int format, separator; long n; const char* label; } cases[] = {
        {0, 0, 7, "7"},        {0, 1, 12, "12."},     {1, 4, 4, "(IV)"},     {2, 3, 1994, "mcmxciv)"},
        {1, 2, 0, "0:"},       {3, 6, 1, "{A}"},      {4, 8, 27, "[aa]"},    {3, 9, 52, "AZ--"},
        {4, 10, 703, "aaa "},  {3, 1, 0, "."},        {0, 5, 3, "3}"},       {0, 7, 3, "3]"},
        {0, 99, 3, "3 "},      // an unknown separator is the last one
    };
    for (const auto& c : cases) EXPECT_EQ(bu_NumberLabel(c.format, c.separator, c.n), c.label) << c.n;
    BulletsFixture f;
    SetBu(BU_FIELD_START, "3");
    bu_PageSetFormat(1, 4);
    bu_PageSetKind(2);
    EXPECT_EQ(bu_PageFormat(), 1);
    EXPECT_EQ(bu_PageSeparator(), 4);
    TextRecord* preview = bu_PreviewView()->text;
    EXPECT_EQ(std::u16string(txt_GetChars(preview, 0, preview->length), size_t(preview->length)), u"(III)\n");
    // The label is three quarters of the preview's height (60 units), a
    // quarter of that size taken off above it.
    EXPECT_EQ(bu_PreviewView()->frame_h, 60);
    EXPECT_EQ(txt_CharAttrsAt(preview, 0, nullptr)->font.size, 45u);
    EXPECT_EQ(txt_ParaAttrsAt(preview, 0, nullptr)->space_above, -11.0f);
}

// A field typed while memory runs out keeps the text it showed and starts
// no apply; with memory the same text goes in.
TEST(TextPages, FieldThatCannotBeCopiedKeepsItsText) {
    struct PageField {
        const char* name;
        std::function<void()> open, close;
        std::function<int(const GlxChar*)> set;
        std::function<const GlxChar*()> get;
        std::function<int()> pending;
    };
    std::unique_ptr<Page> para;
    std::unique_ptr<BulletsFixture> bullets;
    const PageField fields[] = {
        {"paragraph", [&] { para = std::make_unique<Page>(); }, [&] { para.reset(); },
         [](const GlxChar* t) { return txt_ParaPageSetField(PG_INDENT_LEFT, t); },
         [] { return txt_ParaPageField(PG_INDENT_LEFT); }, [] { return txt_ParaApplyIsPending(); }},
        {"attributes", [] { txt_AttrPageInit([](const char* tag) { g_notices.push_back(tag); }); },
         [] { txt_AttrPageShutdown(); },
         [](const GlxChar* t) { return txt_AttrPageSetField(TA_FIELD_SIZE, t); },
         [] { return txt_AttrPageField(TA_FIELD_SIZE); }, [] { return 0; }},
        {"bullets", [&] { bullets = std::make_unique<BulletsFixture>(); }, [&] { bullets.reset(); },
         [](const GlxChar* t) { return bu_PageSetField(BU_FIELD_SPACING, t); },
         [] { return bu_PageField(BU_FIELD_SPACING); }, [] { return 0; }},
    };
    for (const PageField& f : fields) {
        SCOPED_TRACE(f.name);
        f.open();
        std::string before = Native(f.get());
        int pending = f.pending();
        glx_MemFailAfter(1);
        int st = f.set(u"37");
        bool failed_inside = glx_MemFailPending() == 0;
        glx_MemFailAfter(0);
        EXPECT_TRUE(failed_inside);
        EXPECT_EQ(st, QXDR_ERR_NOMEM);
        EXPECT_EQ(Native(f.get()), before);
        EXPECT_EQ(f.pending(), pending);
        EXPECT_EQ(f.set(u"37"), 0);
        EXPECT_EQ(Native(f.get()), "37");
        f.close();
    }
}
