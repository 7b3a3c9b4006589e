// The chart dialogs driven as a user drives them: texts typed into their
// fields, toggles clicked, groups and menus chosen, Apply and OK pressed,
// each against a table of valid and invalid entries.  A refused entry must
// keep the dialog open and leave the graph exactly as it was; an accepted
// one must reach the graph that the dialog was opened on and ask for the
// rebuild of the right mode.  A graph freed while a dialog is bound to it
// must leave the dialog harmless (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "chart/dialogs/cd_dialogs.h"
#include "chart/graph/cg_records.h"
#include "core/qxdr.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_font.h"
#include "kit/glx_mem.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "resource/res.h"

namespace {

// Every fixture's SetUp calls this, so the static flag keeps the kit and its resources started
// once per process; later calls return at the second line.
void start_ui() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    // KV_BUILD_DIR_TEXT must expand to a string literal, because it is joined with "/locale/C" by
    // literal concatenation.
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
}

// What the dialogs asked of the engine.
struct Calls {
    // rebuilds and rebuilt grow together in stub_rebuild, so entry i of one belongs to entry i of
    // the other.
    std::vector<int> rebuilds;        // modes
    std::vector<ChartGraph*> rebuilt; // graphs
    std::vector<std::string> notices;
    // Only stub_notice_with adds here. A plain notice leaves this list shorter than notices.
    std::vector<std::string> limits;   // what followed a notice
    int legends = 0;
    int links = 0;
    // While this is false, as it is after each SetUp, the engine reports no current chart and the
    // tests rely on the graph a dialog was bound to.
    bool tells_current = false;        // a presentation tells the current chart:
    ChartGraph* current = nullptr;     // its graph
};
// The engine's entries are plain function pointers without a user argument, so the stubs can only
// report through a global. Many tests clear it again right after Open, so that what opening the
// dialog caused is not counted.
Calls g_calls;

// Lays nothing out, so after an apply the graph holds exactly what the dialog wrote.
int stub_rebuild(SceneChart*, ChartGraph* g, int mode) {
    g_calls.rebuilds.push_back(mode);
    g_calls.rebuilt.push_back(g);
    return 0;
}
int stub_legend(ChartGraph*, int, int) {
    g_calls.legends++;
    return 0;
}
// Unlike the other stubs it changes the graph, so that the tests can see which slice was linked.
// It writes through pies and pies->link without a check; pie_graph makes both.
int stub_link(ChartGraph* g, int slice) {
    g_calls.links++;
    g->pies->linkOn = 1;
    g->pies->link->slice = (uint16_t)slice;
    return 1;
}
void stub_notice(const char* tag) { g_calls.notices.push_back(tag); }
void stub_notice_with(const char* tag, const char* after) {
    g_calls.notices.push_back(tag);
    // Constructing a std::string from a null pointer is undefined, so a missing second text is
    // recorded as an empty one.
    g_calls.limits.push_back(after ? after : "");
}

int stub_current(SceneChart** chart, ChartGraph** graph) {
    *chart = nullptr;
    *graph = g_calls.current;
    // Both outputs are written even when the answer is 0.
    return g_calls.tells_current ? 1 : 0;
}

// The null entries matter: the dialogs have to work with no apply_begin or apply_end, and without
// axis_free a second axis that goes out of use stays in the graph, which
// SeriesMarkerSizeAndSecondAxis checks. Designated initializers must stay in the order in which
// CdEngine declares its fields.
const CdEngine kEngine = {
    .rebuild = stub_rebuild,
    .legend_entries = stub_legend,
    .pie_link_set = stub_link,
    .axis_free = nullptr,
    .notice = stub_notice,
    .apply_begin = nullptr,
    .apply_end = nullptr,
    .notice_with = stub_notice_with,
    .current = stub_current,
};

// Records come from the kit's allocator rather than from new, because free_graph hands them to the
// records' own free pass and never deletes them.
template <class T>
T* make(int n = 1) {
    auto* p = static_cast<T*>(glx_MemTryAllocZeroed(sizeof(T) * (size_t)n));
    // The elements are constructed one by one in place, so that default member values declared by
    // T are set on top of the zeroed memory.
    for (int i = 0; i < n; i++) new (&p[i]) T();
    return p;
}

// A column chart: categories and two bar series on Y1, Y1 from 0 to 10.
ChartGraph* axis_graph() {
    auto* g = make<ChartGraph>();
    auto* l = g->axes = make<AxisLayout>();
    l->xAxis = make<ChartAxis>();
    zchAxisInit(l->xAxis, ZCH_AXIS_X);
    l->y1Axis = make<ChartAxis>();
    zchAxisInit(l->y1Axis, ZCH_AXIS_Y1);
    // Tables below lean on this range of 0 to 10: a goal value of 11 is refused as above the
    // maximum, and a refused axis scale must still find 10 here.
    l->y1Axis->max = 10;
    l->y1Axis->step = 2;
    // The count includes the category entry at index 0, so the value series are 1 and 2, the loops
    // over them start at 1, and the series dialog lists two rows.
    g->seriesCount = 3;
    g->series = make<ChartSeries>(3);
    zchSeriesInit(&g->series[0], 0x101, 0);
    for (int i = 1; i < 3; i++) {
        zchSeriesInit(&g->series[i], 0x101, 1);
        g->series[i].axisIndex = 1;
        // The axis is held twice, as an index and as a pointer. The two must agree, and the series
        // test checks that a move to another axis changes both.
        g->series[i].axis = l->y1Axis;
        g->series[i].name = glx_StringFromNative(i == 1 ? "North" : "South");
    }
    g->legend = make<LegendLayout>();
    return g;
}

// A pie chart of two pies of three slices.
ChartGraph* pie_graph() {
    auto* g = make<ChartGraph>();
    auto* p = g->pies = make<PieLayout>();
    // The link record exists although linkOn is still 0, because stub_link writes the slice into
    // it without allocating.
    p->link = make<PieLink>();
    p->pieCount = 2;
    p->pieList = make<ChartPie>(2);
    for (int k = 0; k < 2; k++) {
        p->pieList[k].sliceCount = 3;
        p->pieList[k].slices = make<PieSlice>(3);
        // Six bytes are three int16_t, one for each of the pie's three slices; the order array
        // below is sized the same way. A change of sliceCount must change both.
        p->pieList[k].valueIndex = static_cast<int16_t*>(glx_MemTryAllocZeroed(6));
        p->pieList[k].order = static_cast<int16_t*>(glx_MemTryAllocZeroed(6));
    }
    g->seriesCount = 4;
    g->series = make<ChartSeries>(4);
    // The last argument runs 0, 1, 0, 1, the same values that axis_graph gives its category entry
    // (0) and its value series (1).
    for (int i = 0; i < 4; i++) zchSeriesInit(&g->series[i], 0x501, i % 2);
    return g;
}

// Frees a graph with everything it holds (the records' free pass).
void free_graph(ChartGraph* g) {
    // A stream in free mode makes the record routine walk the graph and release what it reaches
    // instead of reading or writing it. Only the local copy of the pointer is passed, so the
    // caller's pointer dangles afterwards and must not be used.
    QxdrStream* s = qxdr_create(QXDR_FREE, nullptr);
    EXPECT_EQ(zchQxdrGraphRef(s, &g), 0);
    qxdr_destroy(s);
}

class ChartDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        start_ui();
        // Only the record of calls starts afresh. Dialogs are not closed or cleared here, so a
        // test that depends on a toggle's state has to set that state itself.
        g_calls = Calls{};
    }
    // Uses EXPECT because the fatal ASSERT macros need a function that returns void. After a
    // failure it can therefore return null, and a test that wants to stop there has to assert on
    // the result itself.
    ChartDialog* Open(CdKind kind, ChartGraph* g) {
        EXPECT_EQ(cd_Open(kind, nullptr, g, &kEngine), 1);
        ChartDialog* d = cd_Find(kind);
        EXPECT_NE(d, nullptr);
        return d;
    }
    // The fatal checks in these helpers leave only the helper; the test that called it goes on
    // with its next line.
    static void Type(ChartDialog* d, const char* tag, const char* text) {
        GlxDialogItem* i = cd_Item(d, tag);
        ASSERT_NE(i, nullptr) << tag;
        // The field is emptied first, since typed text would otherwise join what the dialog filled
        // in from the graph. Typing "" thus leaves an empty field.
        glx_TextItemSetTextNative(i, "");
        glx_TextItemType(i, text);
    }
    static void Click(ChartDialog* d, const char* tag) {
        GlxDialogItem* i = cd_Item(d, tag);
        ASSERT_NE(i, nullptr) << tag;
        glx_ItemClick(i);
        // Events that the click queued are handled before the helper returns, so the next line of
        // a test sees their effect.
        glx_EventProcessPending();
    }
    static void Choose(ChartDialog* d, const char* group, const char* radio) {
        GlxDialogItem* i = cd_Item(d, group);
        ASSERT_NE(i, nullptr) << group;
        ASSERT_TRUE(glx_PaletteSelectItem(i, glx_InternTag(radio))) << radio;
        // The callback is called by hand after the selection, so that the dialog reacts as it
        // would to a user's choice, for example by showing another axis. An item without a
        // callback is merely set.
        if (i->notify) i->notify(i, nullptr);
    }
    // The entry is the number of the menu's row, not the value written to the graph: in the
    // options dialog entry 1 of the bar menu ends as series code 0x102.
    static void Menu(ChartDialog* d, const char* menu, long entry) {
        GlxDialogItem* i = cd_Item(d, menu);
        ASSERT_NE(i, nullptr) << menu;
        glx_ItemSetValue(i, entry);
        if (i->notify) i->notify(i, nullptr);
    }
    // Also asked after OK has closed the dialog, which relies on the ChartDialog outliving its
    // window's closing.
    static bool IsOpen(ChartDialog* d) { return glx_WindowIsOpen(&d->confirm->dialog.window); }
};

}  // namespace

TEST(ChartDialogNumbers, ReadersAcceptNumbersAndRefuseEverythingElse) {
    struct Case {
        const char* text;
        int integer_status;
        long integer;
        int number_status;
        double number;
    } cases[] = {
        {"", CD_READ_OK, 0, CD_READ_OK, 0},
        {"20", CD_READ_OK, 20, CD_READ_OK, 20},
        {"007", CD_READ_OK, 7, CD_READ_OK, 7},
        {"2.9", CD_READ_BAD_TEXT, 0, CD_READ_OK, 2.9},
        {"-2.9", CD_READ_BAD_TEXT, 0, CD_READ_OK, -2.9},
        {".5", CD_READ_BAD_TEXT, 0, CD_READ_OK, 0.5},
        {"-1", CD_READ_BAD_TEXT, 0, CD_READ_OK, -1},
        {"1e3", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {"1-2", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {"1.2.3", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {"-", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {".", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {" 5", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
        {"12345678901234567890", CD_READ_OUT_OF_RANGE, 0, CD_READ_OK, 12345678901234567890.0},
        {"nan", CD_READ_BAD_TEXT, 0, CD_READ_BAD_TEXT, 0},
    };
    for (const Case& c : cases) {
        // Both results start at -7, a value no row expects, so a reader that reports success
        // without storing a number is caught. After a refusal the stored value is not checked.
        long i = -7;
        double n = -7;
        // The whole-number reader takes digits only: a sign or a point is bad text, even in "-1".
        // Twenty digits are well formed but exceed the largest 64-bit long, 9223372036854775807,
        // so that row gives out of range, while the same text is a valid double.
        EXPECT_EQ(cd_ParseInteger(c.text, &i), c.integer_status) << c.text;
        if (c.integer_status == CD_READ_OK) {
            EXPECT_EQ(i, c.integer) << c.text;
        }
        // Words and exponents that strtod would accept, such as "nan" and "1e3", must be refused
        // here, and so must the leading blank in " 5".
        EXPECT_EQ(cd_ParseNumber(c.text, &n), c.number_status) << c.text;
        if (c.number_status == CD_READ_OK) {
            EXPECT_DOUBLE_EQ(n, c.number) << c.text;
        }
    }
}

TEST_F(ChartDialogs, PlotFrameGoalValuesAgainstATable) {
    struct Case {
        const char* upper;
        const char* lower;
        bool accepted;
        double want_upper, want_lower;
    } cases[] = {
        {"8", "2", true, 8, 2},
        {"2.9", "-0", true, 2.9, 0},        // the fraction is kept
        {"10", "10", true, 10, 10},
        // Refused: what came before the refused value stays (the upper
        // value when the lower one is refused).
        {"11", "2", false, 0, 0},           // above the Y1 maximum
        {"-1", "0", false, 0, 0},           // below the Y1 minimum
        {"5", "6", false, 5, 0},            // lower above upper
        {"1e3", "0", false, 0, 0},
        {"1-2", "0", false, 0, 0},
        {"8", "abc", false, 8, 0},
        {"8", "1.2.3", false, 8, 0},
    };
    for (const Case& c : cases) {
        ChartGraph* g = axis_graph();
        ChartDialog* d = Open(CD_PLOT_FRAME, g);
        ASSERT_NE(d, nullptr);
        // Drops whatever opening the dialog recorded, so that the exact comparisons of rebuilds
        // and notices below see this case alone.
        g_calls = Calls{};
        Choose(d, "CHT_PL_PL", "CHT_PL_X");
        // The toggle is forced off and then clicked, so it ends on whatever state the previous
        // case left, and the reaction to a real click still runs.
        cd_SetToggle(d, "CHT_PL_GOAL_ON", 0);
        Click(d, "CHT_PL_GOAL_ON");
        ASSERT_TRUE(cd_GetToggle(d, "CHT_PL_GOAL_ON"));
        Type(d, "CHT_PL_GOAL_MAX", c.upper);
        Type(d, "CHT_PL_GOAL_MIN", c.lower);
        // Goes through the OK button itself rather than cd_Press, because the closing of the
        // dialog is part of what is checked.
        Click(d, "OK");
        if (c.accepted) {
            EXPECT_FALSE(IsOpen(d)) << c.upper;
            EXPECT_EQ(g->plotFrame, 2) << c.upper;
            ASSERT_NE(g->axes->goal, nullptr);
            EXPECT_EQ(g->axes->goalOn, 1u);
            EXPECT_DOUBLE_EQ(g->axes->goal->upper, c.want_upper);
            EXPECT_DOUBLE_EQ(g->axes->goal->lower, c.want_lower);
            // The braces make a list of one element with the value 2, so this demands exactly one
            // rebuild, of mode 2.
            EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
            EXPECT_TRUE(g_calls.notices.empty());
        } else {
            // The notice shown and OK closes the dialog; the frame and the
            // band written before the refused value stay, not yet laid out.
            EXPECT_FALSE(IsOpen(d)) << c.upper << " " << c.lower;
            EXPECT_EQ(g_calls.notices, std::vector<std::string>{"LAYOUT1000"});
            EXPECT_EQ(g->plotFrame, 2);
            EXPECT_EQ(g->axes->goalOn, 1u);
            ASSERT_NE(g->axes->goal, nullptr);
            // The values are written in order, upper before lower. With "5" and "6" the upper 5 is
            // already in the graph when 6 is refused for lying above it, so 5 and 0 remain; with
            // "11" the upper value itself is refused and both stay 0.
            EXPECT_DOUBLE_EQ(g->axes->goal->upper, c.want_upper) << c.upper;
            EXPECT_DOUBLE_EQ(g->axes->goal->lower, 0);
            EXPECT_TRUE(g_calls.rebuilds.empty());
        }
        glx_DialogClose(&d->confirm->dialog);
        // The dialogs must let go of the graph before it is freed. In the other order a dialog
        // would still hold a pointer to released memory, and it is used again in the next case.
        cd_GraphGone(g);
        free_graph(g);
    }
}

TEST_F(ChartDialogs, PlotFrameApplyWithoutChangesDoesNotRebuild) {
    ChartGraph* g = axis_graph();
    ChartDialog* d = Open(CD_PLOT_FRAME, g);
    // The result 1 means that nothing was refused, not that something was written: an apply
    // without changes gives 1 as well.
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_TRUE(g_calls.rebuilds.empty());
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, AxisScaleEntriesAgainstATable) {
    struct Case {
        const char *max, *min, *step, *minor;
        bool accepted;
    } cases[] = {
        {"100", "0", "10", "4", true},
        {"100", "200", "10", "4", false},   // minimum above maximum
        {"100", "0", "0", "4", true},       // step 0 is accepted
        {"100", "0", "101", "4", false},    // step beyond the range
        {"100", "0", "10", "21", false},
        {"100", "0", "10", "20", true},
        {"100", "0", "10", "-1", false},
        {"1000000", "0", "10", "4", false},
        {"12.5", "-7.25", "0.5", "2", true},
        {"12..5", "0", "1", "2", false},
    };
    for (const Case& c : cases) {
        ChartGraph* g = axis_graph();
        ChartDialog* d = Open(CD_AXIS_SCALE, g);
        g_calls = Calls{};
        // The manual method is chosen first, as the four entries belong to it; an accepted apply
        // then shows as manual being 1.
        Choose(d, "CHT_AS_METHOD", "CHT_AS_MANUAL");
        Type(d, "CHT_AS_MAXVALUE", c.max);
        Type(d, "CHT_AS_MINVALUE", c.min);
        Type(d, "CHT_AS_INC", c.step);
        Type(d, "CHT_AS_MINOR", c.minor);
        // Apply is pressed through cd_Press, whose result tells acceptance (1) from refusal (0).
        int r = cd_Press(d, GLX_CONFIRM_APPLY);
        ChartAxis* y = g->axes->y1Axis;
        if (c.accepted) {
            EXPECT_EQ(r, 1) << c.max << c.min << c.step << c.minor;
            EXPECT_EQ(y->manual, 1u);
            // The expected numbers are read from the same texts by the C library, so a row needs
            // no second copy of its values.
            EXPECT_DOUBLE_EQ(y->max, std::strtod(c.max, nullptr));
            EXPECT_DOUBLE_EQ(y->min, std::strtod(c.min, nullptr));
            EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
        } else {
            EXPECT_EQ(r, 0) << c.max << c.min << c.step << c.minor;
            EXPECT_EQ(g_calls.notices.size(), 1u);
            // A refusal here is all or nothing, unlike in the plot frame dialog. In the row 100,
            // 0, 10, 21 only the last entry is bad, yet the maximum of 100 must not arrive: the
            // axis keeps 10, its automatic scale and its 5 minor steps.
            EXPECT_EQ(y->manual, 0u);
            EXPECT_EQ(y->max, 10);
            EXPECT_EQ(y->minorCount, 5);
            EXPECT_TRUE(g_calls.rebuilds.empty());
        }
        cd_GraphGone(g);
        free_graph(g);
    }
}

// Every chart dialog shows all it says: each label, toggle and button
// holds its whole text, each choice button of a palette names its choice
// in full, and nothing stands over the dialog's OK, Apply and Cancel
// buttons or outside the dialog.
TEST_F(ChartDialogs, EveryDialogShowsItsTextsWholeAndLeavesTheButtonsFree) {
    const GlxFont* font = glx_FontDefault();
    // The font gives widths in 16.16 fixed point; the shift keeps the whole pixels and drops the
    // fraction. A missing title counts as width 0.
    auto width = [&](const GlxChar* t) { return t ? int(glx_FontStringWidth(font, t, 0) >> 16) : 0; };
    // The comparisons are strict, so rectangles that only touch do not overlap: one from x 0 with
    // width 10 and one starting at x 10 fail the test 10 < 10.
    auto overlap = [](const GlxRect& a, const GlxRect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (int kind = 0; kind < CD_KIND_COUNT; kind++) {
        SCOPED_TRACE(kind);
        // The pie dialogs need a graph with pies and the others one with axes, so each kind gets
        // the graph that fits it.
        const bool pie = kind == CD_PIE_SLICES || kind == CD_PIE_LINK || kind == CD_PIE_STYLE;
        ChartGraph* g = pie ? pie_graph() : axis_graph();
        ChartDialog* d = Open(CdKind(kind), g);
        ASSERT_NE(d, nullptr);
        GlxDialog* dialog = &d->confirm->dialog;
        // Only the width and height are used below, because the items' rectangles are relative to
        // the window and not to the screen.
        const GlxRect frame = dialog->window.rect;
        std::vector<GlxRect> buttons;
        for (const char* tag : {"OK", "APPLY", "CANCEL", "RESET", "DEFAULTS", "HELP"}) {
            GlxDialogItem* b = glx_DialogFindItemNamed(dialog, tag);
            // A dialog need not have all six buttons, and a hidden one takes no room, so both are
            // passed over.
            if (!b || !glx_ItemIsShown(b)) continue;
            GlxRect r;
            glx_ItemGetWindowRect(b, &r);
            buttons.push_back(r);
        }
        // Without this check a dialog whose buttons were not found would pass the overlap test
        // with nothing compared.
        ASSERT_FALSE(buttons.empty());
        for (size_t i = 0; i < dialog->items.count; i++) {
            auto* item = reinterpret_cast<GlxDialogItem*>(dialog->items.items[i]);
            const char* tag = glx_TagName(item->object.tag);
            const std::string name = tag ? tag : "?";
            bool is_button = false;
            // name is a std::string, so this compares the characters; comparing the bare tag
            // pointers would not.
            for (const char* b : {"OK", "APPLY", "CANCEL", "RESET", "DEFAULTS", "HELP"}) is_button |= name == b;
            if (is_button || !glx_ItemIsShown(item)) continue;
            GlxRect r;
            glx_ItemGetWindowRect(item, &r);
            for (const GlxRect& b : buttons) EXPECT_FALSE(overlap(r, b)) << name << " covers a button";
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= frame.w && r.y + r.h <= frame.h) << name << " outside the dialog";
            const GlxObject* o = &item->object;
            if (glx_ObjectIsA(o, glx_LabelClass) || glx_ObjectIsA(o, glx_ButtonClass)) {
                EXPECT_LE(width(item->title), r.w) << name << " cut";
            } else if (glx_ObjectIsA(o, glx_ToggleClass)) {
                // A toggle needs 20 pixels more than its title, where a label or button needs the
                // title's width alone.
                EXPECT_LE(width(item->title) + 20, r.w) << name << " cut";
            } else if (glx_ObjectIsA(o, glx_PaletteClass)) {
                const int rows = glx_PaletteRows(item), columns = glx_PaletteColumns(item);
                // Guards the division by columns in the cell check below.
                ASSERT_GT(columns, 0) << name;
                for (int row = 0; row < rows; row++)
                    for (int col = 0; col < columns; col++) {
                        GlxChar* t = glx_PaletteItemGetTitle(item, row, col);
                        const bool pictured = glx_PaletteItemGetImage(item, row, col) != nullptr;
                        // A cell may show a picture instead of words; only a cell with neither is
                        // a fault.
                        EXPECT_TRUE(pictured || (t && t[0])) << name << " cell " << row << "," << col << " has no text";
                        // The columns share the width equally, rounded down, and 4 pixels of each
                        // are kept free: a palette 200 wide with 3 columns leaves 66 - 4 = 62 for
                        // a text.
                        EXPECT_LE(width(t), r.w / columns - 4) << name << " cell " << row << "," << col << " cut";
                        // The title is handed over as a string of the caller's own, so each cell's
                        // is released before the next one is asked for.
                        glx_StringFree(t);
                    }
            }
        }
        glx_DialogClose(dialog);
        cd_GraphGone(g);
        free_graph(g);
    }
}

// A refused number says what the field takes: its own limits, 0 included
// where 0 is allowed, never "greater than zero" for a field that takes 0.
TEST_F(ChartDialogs, RefusedNumbersTellTheFieldsLimits) {
    struct Case {
        const char *step, *minor;
        const char* said;
    } cases[] = {
        {"101", "4", " Type a number from 0 to 100."},
        {"-1", "4", " Type a number from 0 to 100."},
        {"10", "21", " Type a whole number from 0 to 20."},
        {"10", "x", " Type a whole number from 0 to 20."},
    };
    // The fixed range of 0 to 100 is what makes the step's upper limit 100 in the expected texts.
    // The limit of 20 for the minor steps does not come from the range.
    for (const Case& c : cases) {
        ChartGraph* g = axis_graph();
        ChartDialog* d = Open(CD_AXIS_SCALE, g);
        g_calls = Calls{};
        Choose(d, "CHT_AS_METHOD", "CHT_AS_MANUAL");
        Type(d, "CHT_AS_MAXVALUE", "100");
        Type(d, "CHT_AS_MINVALUE", "0");
        Type(d, "CHT_AS_INC", c.step);
        Type(d, "CHT_AS_MINOR", c.minor);
        EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 0) << c.step << " " << c.minor;
        EXPECT_EQ(g_calls.notices, std::vector<std::string>{"LAYOUT1000"});
        // Exactly one limit text per refusal. It starts with a blank because it is shown right
        // after the notice's own text.
        EXPECT_EQ(g_calls.limits, std::vector<std::string>{c.said}) << c.step << " " << c.minor;
        cd_GraphGone(g);
        free_graph(g);
    }
    // The notice's own text promises nothing about the sign of the number.
    GlxResId root = glx_ResOpenFile("notices.vr");
    // A missing notices.vr has to stop the test here, since the lookup below needs the open file.
    ASSERT_TRUE(root);
    GlxChar* text = glx_ResString(root, "LAYOUT1000");
    // The string stays valid after the file is closed and has to be released separately at the
    // end.
    glx_ResCloseFile(root);
    ASSERT_NE(text, nullptr);
    char* native = glx_StringToNative(text);
    EXPECT_EQ(std::string(native).find("greater than zero"), std::string::npos) << native;
    glx_MemFree(native);
    glx_StringFree(text);
}

TEST_F(ChartDialogs, AxisChooserOffersTheSecondAxisOnlyWhenThereIsOne) {
    ChartGraph* g = axis_graph();
    ChartDialog* d = Open(CD_AXIS_TICKS, g);
    GlxDialogItem* which = cd_Item(d, "CHT_AT_WHICH");
    ASSERT_NE(which, nullptr);
    // Row 0, column 2 of the chooser is the second axis, which axis_graph does not make.
    EXPECT_FALSE(glx_PaletteItemIsEnabled(which, 0, 2));
    // Ticks of Y1 changed, then the x axis shown: one apply writes Y1.
    Choose(d, "CHT_AT_WHICH", "CHT_AT_YAXIS");
    Choose(d, "CHT_AT_MAJORPOS", "CHT_AT_MAJORBOTH");
    Choose(d, "CHT_AT_WHICH", "CHT_AT_XAXIS");
    // The edit to Y1 must survive the switch of the chooser to the x axis: the dialog keeps the
    // changes of an axis it no longer shows and writes them with this one press, for one rebuild
    // of mode 1.
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(g->axes->y1Axis->majorPos, 2u);
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{1});
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, AxisLabelsTitleIsCutAndRewrittenAtEveryApply) {
    ChartGraph* g = axis_graph();
    ChartDialog* d = Open(CD_AXIS_LABELS, g);
    Choose(d, "CHT_AL_WHICH", "CHT_AL_YAXIS");
    // Longer than a title may be: of the 300 characters 255 must arrive.
    std::string title(300, 'a');
    Type(d, "CHT_AL_TITLE", title.c_str());
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    ASSERT_NE(g->axes->y1Axis->title.text, nullptr);
    EXPECT_EQ(glx_StringLength(g->axes->y1Axis->title.text), 255u);
    // Nothing was changed since the first apply, yet the title is written and a rebuild of mode 1
    // asked for again. The plot frame dialog, by contrast, stays quiet in that case.
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(g_calls.rebuilds, (std::vector<int>{1, 1}));
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, OptionsAgainstATable) {
    struct Case {
        const char *width, *overlap;
        long bar_entry;
        bool accepted;
        uint16_t code;
    } cases[] = {
        {"80", "20", 4, true, 0x106},   // paired writes the stacked code
        {"0", "20", 0, false, 0x101},
        {"101", "20", 0, false, 0x101},
        {"50", "0", 1, true, 0x102},
        {"50", "-3", 1, false, 0x101},
        {"5.5", "0", 1, false, 0x101},
        {"", "0", 1, false, 0x101},     // empty reads as 0: below the width's bounds
    };
    for (const Case& c : cases) {
        ChartGraph* g = axis_graph();
        ChartDialog* d = Open(CD_OPTIONS, g);
        g_calls = Calls{};
        Type(d, "CHT_OPT_BAR_WIDTH", c.width);
        Type(d, "CHT_OPT_BAR_OVERLAP", c.overlap);
        // Set in the refused rows too, to show that a bad number also holds back the menu's
        // choice: with "50", "-3" and entry 1 the code stays 0x101 instead of becoming 0x102, and
        // the good width 50 is not written either.
        Menu(d, "CHT_OPT_BAR", c.bar_entry);
        int r = cd_Press(d, GLX_CONFIRM_APPLY);
        EXPECT_EQ(r, c.accepted ? 1 : 0) << c.width << "/" << c.overlap;
        EXPECT_EQ(g->series[1].code, c.code) << c.width;
        EXPECT_EQ(g->series[0].code, c.code) << c.width;   // the category entry follows too
        if (!c.accepted) {
            // 80 is the width the graph started with, so no refused width has reached it.
            EXPECT_EQ(g->axes->barWidth, 80);
            EXPECT_TRUE(g_calls.rebuilds.empty());
        } else {
            // Width, overlap and bar kind affect the layout and ask for mode 2, unlike the depth
            // below.
            EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
        }
        cd_GraphGone(g);
        free_graph(g);
    }
    // Depth alone: the look changes, mode 1.
    ChartGraph* g = axis_graph();
    // A new graph, so that the depth is the only difference between the dialog and the chart. Any
    // other change could raise the mode.
    ChartDialog* d = Open(CD_OPTIONS, g);
    g_calls = Calls{};
    Menu(d, "CHT_STYLE_DEPTH", 2);
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    // The menu's entry 2 stands for a depth of 30.
    EXPECT_EQ(g->depth, 30);
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{1});
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, SeriesMarkerSizeAndSecondAxis) {
    ChartGraph* g = axis_graph();
    ChartDialog* d = Open(CD_SERIES, g);
    // The category entry is not listed, so row 0 of the list is series[1], the one the checks
    // below look at.
    ASSERT_EQ(glx_ListCount(cd_Item(d, "SR_LIST")), 2);
    // A line with a size that is no number: refused, nothing written.
    Menu(d, "SR_SHOWAS", 1);
    Type(d, "SR_MARKER_PTSIZE", "12x");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 0);
    EXPECT_EQ(g_calls.notices, std::vector<std::string>{"LAYOUT1000"});
    // The menu already says line, but the bad size holds back the whole apply and the column code
    // stays.
    EXPECT_EQ(g->series[1].code, 0x101);
    // A good size, and the series moved to the second axis: it is made.
    Type(d, "SR_MARKER_PTSIZE", "12");
    Choose(d, "SR_USE_AXIS", "SR_USE_AXIS_Y2");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    // The choice of a line was made before the refused apply and not repeated, so the dialog must
    // have kept it through the refusal.
    EXPECT_EQ(g->series[1].code, 0x201);
    EXPECT_EQ(g->series[1].markerSize, 12);
    EXPECT_EQ(g->series[1].axisIndex, 2u);
    EXPECT_EQ(g->axes->y2On, 1u);
    ASSERT_NE(g->axes->y2Axis, nullptr);
    EXPECT_EQ(g->series[1].axis, g->axes->y2Axis);
    // The refused press asked for nothing; the one rebuild comes from the second press.
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
    // Back to Y1: y2 goes off, and the series holds Y1 again.
    ChartAxis* y2 = g->axes->y2Axis;
    // Opened again on the same graph, which now has a second axis. The pointer d is still used
    // afterwards, so opening again must reuse the same dialog.
    cd_Open(CD_SERIES, nullptr, g, &kEngine);
    Choose(d, "SR_USE_AXIS", "SR_USE_AXIS_Y1");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(g->axes->y2On, 0u);
    EXPECT_EQ(g->series[1].axis, g->axes->y1Axis);
    // No engine to free it: the axis stays, unused; free it here.
    EXPECT_EQ(g->axes->y2Axis, y2);
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, DataLabelsSwitchEverySeries) {
    ChartGraph* g = axis_graph();
    ChartDialog* d = Open(CD_DATA_LABELS, g);
    Choose(d, "CHT_DL_MISS", "CHT_DL_IGNORE");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    // Choosing to ignore missing values clears the flag, and this is written even though no
    // rebuild follows.
    EXPECT_EQ(g->axes->missingAsNA, 0u);
    EXPECT_TRUE(g_calls.rebuilds.empty());   // missing values alone: no rebuild
    // Set off before the click, so that the click surely turns hiding on.
    cd_SetToggle(d, "CHT_DL_HIDE", 0);
    Click(d, "CHT_DL_HIDE");
    Choose(d, "CHT_DL_ORI", "CHT_DL_ROTATE");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    // The switch is written for the axes as a whole and, in the loop, for each value series; the
    // turned orientation becomes an angle of 90.
    EXPECT_EQ(g->axes->labelsOn, 0u);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(g->series[i].labelsOn, 0u);
        EXPECT_EQ(g->series[i].labelAngle, 90);
    }
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, LegendOnBuildsEntriesAndNoPlaceMeansTopRight) {
    ChartGraph* g = axis_graph();
    // Must come before Open, because the dialog fills its toggle from the graph, and the click
    // below is meant to turn the legend on.
    g->legendOn = 0;
    ChartDialog* d = Open(CD_LEGEND, g);
    EXPECT_FALSE(glx_ItemIsEnabled(cd_Item(d, "CHT_LG_LOCATION")));
    Click(d, "CHT_LG_SHOW");
    EXPECT_TRUE(glx_ItemIsEnabled(cd_Item(d, "CHT_LG_LOCATION")));
    // A null choice leaves no place selected, so that the apply has to fall back on its own.
    cd_GroupSelect(d, "CHT_LG_LOCATION", nullptr);
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    // Turning the legend on has the engine build its entries, once.
    EXPECT_EQ(g_calls.legends, 1);
    EXPECT_EQ(g->legendOn, 1u);
    EXPECT_EQ(g->legendPosition, 3u);
    EXPECT_EQ(g->legend->horizontal, 0);
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, PieStyleAndLinkAgainstATable) {
    struct Case {
        const char* type;
        const char* angle;
        bool accepted;
        double want;
    } cases[] = {
        {"PIE_TYPE_WHOLE", "90", true, 90},
        {"PIE_TYPE_WHOLE", "360", true, 360},
        {"PIE_TYPE_WHOLE", "361", false, 0},
        {"PIE_TYPE_WHOLE", "45.5", false, 0},
        {"PIE_TYPE_WHOLE", "-5", false, 0},
        {"PIE_TYPE_TOPHALF", "999", true, 0},   // a half pie reads no angle
    };
    for (const Case& c : cases) {
        ChartGraph* g = pie_graph();
        ChartDialog* d = Open(CD_PIE_STYLE, g);
        // No link dialog has been bound to this graph yet, so the cases show the style's apply
        // alone.
        g_calls = Calls{};
        Choose(d, "PIE_TYPE", c.type);
        Type(d, "PIE_START_ANGLE", c.angle);
        int r = cd_Press(d, GLX_CONFIRM_APPLY);
        EXPECT_EQ(r, c.accepted ? 1 : 0) << c.angle;
        // The half pie is accepted with "999" in the field and ends at 0, so the text is neither
        // checked nor written.
        EXPECT_DOUBLE_EQ(g->pies->startAngle, c.want) << c.angle;
        // The angle is kept in the layout and in each pie. The second pie is checked to show that
        // the value is copied beyond the first.
        EXPECT_DOUBLE_EQ(g->pies->pieList[1].startAngle, c.want) << c.angle;
        if (!c.accepted) {
            EXPECT_EQ(g->pies->pieType, 0u);
        }
        cd_GraphGone(g);
        free_graph(g);
    }
    // The link: no slice chosen does nothing; a hidden slice is refused.
    ChartGraph* g = pie_graph();
    ChartDialog* link = Open(CD_PIE_LINK, g);
    cd_SetToggle(link, "PIELINK_1TO2", 0);
    Click(link, "PIELINK_1TO2");
    glx_ListSetSelection(cd_Item(link, "PIELINK_LIST"), -1);
    g_calls = Calls{};
    EXPECT_EQ(cd_Press(link, GLX_CONFIRM_APPLY), 1);
    ChartDialog* style = Open(CD_PIE_STYLE, g);
    // The style dialog is pressed as well because its apply also writes what the link dialog
    // holds. With no slice selected, neither press may set a link.
    EXPECT_EQ(cd_Press(style, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(g_calls.links, 0);
    EXPECT_EQ(g->pies->linkOn, 0u);
    EXPECT_TRUE(g_calls.rebuilds.empty());
    // Slice 1 is hidden after the dialog was opened, so the apply must look at the slice as it is
    // now.
    g->pies->pieList[0].slices[1].hidden = 1;
    glx_ListSetSelection(cd_Item(link, "PIELINK_LIST"), 1);
    EXPECT_EQ(cd_Press(link, GLX_CONFIRM_APPLY), 0);
    EXPECT_EQ(g_calls.notices, std::vector<std::string>{"LAYOUT1000"});
    glx_ListSetSelection(cd_Item(link, "PIELINK_LIST"), 2);
    EXPECT_EQ(cd_Press(link, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(cd_Press(style, GLX_CONFIRM_APPLY), 1);
    // One link and one rebuild for two presses: the new link is written once and not repeated by
    // the other dialog.
    EXPECT_EQ(g_calls.links, 1);
    EXPECT_EQ(g->pies->link->slice, 2);
    EXPECT_EQ(g_calls.rebuilds, std::vector<int>{2});
    // The style's apply writes the link first: a start angle it then
    // refuses leaves the new link written, with nothing rebuilt.
    g_calls = Calls{};
    glx_ListSetSelection(cd_Item(link, "PIELINK_LIST"), 0);
    Type(style, "PIE_START_ANGLE", "361");
    EXPECT_EQ(cd_Press(style, GLX_CONFIRM_APPLY), 0);
    EXPECT_EQ(g_calls.notices, std::vector<std::string>{"LAYOUT1000"});
    EXPECT_EQ(g_calls.links, 1);
    // The link moved from slice 2 to slice 0 although the press as a whole was refused.
    EXPECT_EQ(g->pies->link->slice, 0);
    EXPECT_TRUE(g_calls.rebuilds.empty());
    // The style's apply reads the link dialog, so a toggle left on could reach into a later use of
    // the two.
    cd_SetToggle(link, "PIELINK_1TO2", 0);
    cd_GraphGone(g);
    free_graph(g);
}

TEST_F(ChartDialogs, PieSliceDistanceAgainstATable) {
    struct Case {
        const char* dist;
        bool accepted;
    } cases[] = {{"1", true}, {"100", true}, {"0", false}, {"101", false}, {"2.5", false}, {"x", false}};
    for (const Case& c : cases) {
        ChartGraph* g = pie_graph();
        ChartDialog* d = Open(CD_PIE_SLICES, g);
        g_calls = Calls{};
        Click(d, "SL_EXPLODE_SLICE");
        // The click flips the toggle, so it must have been off; had an earlier case left it on,
        // the click would turn it off. The reset at the end of the loop sees to that.
        ASSERT_TRUE(cd_GetToggle(d, "SL_EXPLODE_SLICE"));
        Type(d, "SL_EXPLODE_DIST", c.dist);
        int r = cd_Press(d, GLX_CONFIRM_APPLY);
        EXPECT_EQ(r, c.accepted ? 1 : 0) << c.dist;
        // No slice is picked, so the first slice of the first pie is the one changed. After a
        // refusal it stays in place even though the toggle is on.
        EXPECT_EQ(g->pies->pieList[0].slices[0].exploded, c.accepted ? 1u : 0u) << c.dist;
        if (c.accepted) {
            EXPECT_EQ(g->pies->pieList[0].slices[0].explodeDist, std::atoi(c.dist));
        }
        cd_SetToggle(d, "SL_EXPLODE_SLICE", 0);
        cd_GraphGone(g);
        free_graph(g);
    }
}

TEST_F(ChartDialogs, GalleryGivesTheChosenKind) {
    // The gallery is opened with no chart, graph or engine, as it only collects a choice that the
    // caller then fetches.
    ASSERT_EQ(cd_Open(CD_GALLERY, nullptr, nullptr, nullptr), 1);
    ChartDialog* d = cd_Find(CD_GALLERY);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(cd_GroupSelected(d, "CHT_GG_ADD_CHANGE_CHART"), "CHT_GG_ADDCHART");
    int kind = -1, sample = -1;
    // -1 says that no choice has been made.
    EXPECT_EQ(cd_GalleryChoice(&kind, &sample), -1);
    Choose(d, "CHT_GG_CHART_TYPE", "ADD_PIE");
    Click(d, "CHT_GG_SAMPLE_DATA");
    // Fetching gives the kind and the sample flag and clears the choice, so a caller gets each
    // choice once.
    EXPECT_EQ(cd_GalleryChoice(&kind, &sample), 0);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(sample, 1);
    EXPECT_EQ(cd_GalleryChoice(&kind, &sample), -1);   // the choice was cleared
    // Command names lead to the dialog that serves them. An unknown name gives -1, which is no
    // valid CdKind.
    EXPECT_EQ(cd_KindOfCommand("ADD_PIE"), CD_GALLERY);
    EXPECT_EQ(cd_KindOfCommand("AXIS_SCALING"), CD_AXIS_SCALE);
    EXPECT_EQ(cd_KindOfCommand("NOTHING"), -1);
}

// Every dialog is bound to a graph, the graph goes away, and then every
// button is pressed: nothing may touch the freed graph.
TEST_F(ChartDialogs, DestroyedChartLeavesEveryDialogHarmless) {
    for (int k = 0; k < CD_KIND_COUNT; k++) {
        // The gallery is bound to no graph, so it has nothing to lose.
        if (k == CD_GALLERY) continue;
        bool pie = k == CD_PIE_SLICES || k == CD_PIE_LINK || k == CD_PIE_STYLE;
        ChartGraph* g = pie ? pie_graph() : axis_graph();
        ChartDialog* d = Open(CdKind(k), g);
        ASSERT_NE(d, nullptr) << k;
        cd_GraphGone(g);
        free_graph(g);
        // With its graph gone a dialog has nothing to write, and the press counts as accepted, not
        // as refused.
        EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1) << k;
        EXPECT_EQ(cd_Press(d, GLX_CONFIRM_OK), 1) << k;
        // Clears what the dialogs follow before the next kind is opened.
        cd_Follow(nullptr, nullptr, nullptr);
    }
    // Looked at once after the loop: with the graphs gone no dialog may have asked for a rebuild.
    EXPECT_TRUE(g_calls.rebuilds.empty());
}

TEST_F(ChartDialogs, ApplyWritesTheChartTheDialogWasOpenedOn) {
    ChartGraph* a = axis_graph();
    ChartGraph* b = axis_graph();
    ChartDialog* d = Open(CD_DATA_LABELS, a);
    // Another chart is opened in another dialog meanwhile.
    Open(CD_LEGEND, b);
    Choose(d, "CHT_DL_LOCATION", "CHT_DL_CENTER");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(a->series[1].labelPlace, 2u);
    EXPECT_EQ(b->series[1].labelPlace, 0u);
    // One rebuild, and it names the first chart, even though the second was opened later.
    EXPECT_EQ(g_calls.rebuilt, std::vector<ChartGraph*>{a});
    // A followed selection rebinds the dialogs that follow it.
    cd_Follow(nullptr, b, &kEngine);
    // Chosen again, since following the second chart filled the dialog from it and its series
    // still have place 0.
    Choose(d, "CHT_DL_LOCATION", "CHT_DL_CENTER");
    EXPECT_EQ(cd_Press(d, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(b->series[1].labelPlace, 2u);
    cd_GraphGone(a);
    cd_GraphGone(b);
    free_graph(a);
    free_graph(b);
}

namespace {

// The plot-frame, data-label, options and legend dialogs write the chart
// that is current when the user applies, not the one they were filled
// from; with no chart of their family current they write nothing.  The
// series dialog keeps the chart it was filled from (its working copies are
// that chart's series).
TEST_F(ChartDialogs, ApplyWritesTheChartCurrentAtTheApply) {
    ChartGraph* a = axis_graph();
    ChartGraph* b = axis_graph();
    ChartGraph* pie = pie_graph();
    g_calls.tells_current = true;
    // Current before the dialogs are opened, so all four are filled from the first chart.
    g_calls.current = a;
    ChartDialog* frame = Open(CD_PLOT_FRAME, a);
    ChartDialog* legend = Open(CD_LEGEND, a);
    ChartDialog* labels = Open(CD_DATA_LABELS, a);
    ChartDialog* options = Open(CD_OPTIONS, a);
    g_calls.current = b;   // another chart made current, the dialogs not refilled
    Choose(frame, "CHT_PL_PL", "CHT_PL_X");
    EXPECT_EQ(cd_Press(frame, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(b->plotFrame, 2);
    // 4 is the frame the chart started with; the dialog was filled from this chart but must not
    // write it.
    EXPECT_EQ(a->plotFrame, 4);
    Choose(legend, "CHT_LG_LOCATION", "CHT_LG_VERT_OUT");
    EXPECT_EQ(cd_Press(legend, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(b->legendPosition, 4u);
    EXPECT_EQ(a->legendPosition, 2u);
    Choose(labels, "CHT_DL_LOCATION", "CHT_DL_CENTER");
    EXPECT_EQ(cd_Press(labels, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(b->series[1].labelPlace, 2u);
    EXPECT_EQ(a->series[1].labelPlace, 0u);
    Type(options, "CHT_OPT_BAR_WIDTH", "60");
    EXPECT_EQ(cd_Press(options, GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(b->axes->barWidth, 60);
    EXPECT_EQ(a->axes->barWidth, 80);
    ASSERT_FALSE(g_calls.rebuilt.empty());
    // Each rebuild must name the chart that was written, not the one the dialogs were opened on.
    for (ChartGraph* g : g_calls.rebuilt) EXPECT_EQ(g, b);
    // The count is kept because the presses below must add nothing to it.
    const size_t rebuilds = g_calls.rebuilt.size();
    // A pie chart current: the axis dialogs write nothing; no chart
    // current: none writes.
    for (ChartGraph* now : {pie, static_cast<ChartGraph*>(nullptr)}) {
        g_calls.current = now;
        // A choice that differs from what was applied before, so that the dialog does have a
        // change to write and leaves it unwritten only for want of a fitting chart.
        Choose(frame, "CHT_PL_PL", "CHT_PL_Y");
        EXPECT_EQ(cd_Press(frame, GLX_CONFIRM_APPLY), 1);
        Choose(labels, "CHT_DL_LOCATION", "CHT_DL_ABOVE");
        EXPECT_EQ(cd_Press(labels, GLX_CONFIRM_APPLY), 1);
    }
    // The second chart is no longer current and must keep what the earlier presses wrote, although
    // the dialogs last wrote to it.
    EXPECT_EQ(b->plotFrame, 2);
    EXPECT_EQ(b->series[1].labelPlace, 2u);
    EXPECT_EQ(g_calls.rebuilt.size(), rebuilds);
    // Each graph is released from the dialogs before it is freed, the pie chart included, since it
    // was current for a while.
    for (ChartGraph* g : {a, b, pie}) {
        cd_GraphGone(g);
        free_graph(g);
    }
}

}  // namespace
