// test_axis.cpp - axis scales: the automatic scale against a table of data
// ranges, logarithmic and manual scales, value 0 on the plot, tick values,
// refusals that leave the axis as it was, and random data with a fixed seed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "chart/graph/cg_axis.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Collects the data values of the ticks. An axis filled in by hand works as well as one from
// zchAxisScale, and a count of 0 gives an empty list. On a log axis the values are powers of ten,
// not exponents.
std::vector<double> ticksOf(const ChartAxis& axis)
{
    std::vector<double> out;
    int n = zchAxisTickCount(&axis);
    for (int i = 0; i < n; i++) out.push_back(zchAxisTickValue(&axis, i));
    return out;
}

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper, so the calling test goes on. The tolerance is absolute near 0 and relative for large
// values: for a wanted 120 it is about 1.2e-7.
void expectNear(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << i;
}

// ------------------------------------------------------ the automatic scale

struct NiceCase {
    // The two data extremes, the expected status and the expected scale. In a refused case the
    // scale and ticks are just fillers and are not compared.
    double low, high;
    int status;
    double min, max, step;
    std::vector<double> ticks;
};

TEST(NiceScale, TableOfDataRanges)
{
    // The scale takes in 0 and its top lies above the data. For -3 .. 7 the step is 2, so the ends
    // are the multiples -4 and 8. A top that already falls on a multiple gets one more step, which
    // is why 0 .. 100 by 20 ends at 120.
    const NiceCase cases[] = {
        {0, 8.7, 0, 0, 10, 2, {0, 2, 4, 6, 8, 10}},
        {-3, 7, 0, -4, 8, 2, {-4, -2, 0, 2, 4, 6, 8}},
        {0, 100, 0, 0, 120, 20, {0, 20, 40, 60, 80, 100, 120}},
        {2, 3, 0, 0, 4, 1, {0, 1, 2, 3, 4}},
        // Equal values: the top becomes twice the value, or 1 for 0.
        {5, 5, 0, 0, 12, 2, {0, 2, 4, 6, 8, 10, 12}},
        {0, 0, 0, 0, 1.2, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2}},
        // Every value the same negative number, or the ends reversed.
        {-5, -5, ZCH_ERR_NO_RANGE, 0, 0, 0, {}},
        {8.7, 0, ZCH_ERR_NO_RANGE, 0, 0, 0, {}},
        // NaN and infinite data are refused instead of looping.
        {kNaN, 1, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {0, kNaN, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {kNaN, kNaN, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {-kInf, 1, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {0, kInf, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        // Extremes: twice the value overflows, the range overflows, the range
        // is below the smallest normal double.
        {1e308, 1e308, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {-1e308, 1e308, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {0, 5e-324, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
        {-DBL_MAX, 0, ZCH_ERR_BAD_DATA, 0, 0, 0, {}},
    };
    for (const NiceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
        // None of the expected scales contains -99, so finding it after a refusal proves that the
        // function wrote nothing to its outputs.
        double min = -99, max = -99, step = -99;
        int status = zchNiceScale(c.low, c.high, &min, &max, &step);
        ASSERT_EQ(status, c.status);
        if (status != 0) {
            EXPECT_EQ(min, -99);  // outputs untouched
            EXPECT_EQ(max, -99);
            EXPECT_EQ(step, -99);
            continue;
        }
        EXPECT_NEAR(min, c.min, 1e-12);
        EXPECT_NEAR(max, c.max, 1e-12);
        EXPECT_NEAR(step, c.step, 1e-12);
        // The axis is put together from the three results without zchAxisScale, so the tick
        // functions are checked on the bare scale. zchAxisInit has to come first, since it would
        // otherwise reset the values.
        ChartAxis axis;
        zchAxisInit(&axis, ZCH_AXIS_Y1);
        axis.min = min;
        axis.max = max;
        axis.step = step;
        expectNear(ticksOf(axis), c.ticks);
    }
}

TEST(NiceScale, VeryLargeAndVerySmallFiniteDataScale)
{
    // The pair of FLT_MAX ends spans more than a float can hold but fits a double. The last pair
    // differs by only a few rounding units, yet its range is still about 1e-10 because the scale
    // starts at 0.
    const double ranges[][2] = {
        {0, 1e300}, {-1e300, 0}, {0, 1e-300}, {-3e-200, 7e-200},
        {0, FLT_MAX}, {-FLT_MAX, FLT_MAX}, {1e-10, 1e-10 * (1 + 1e-15)},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r[0] << " .. " << r[1]);
        double min, max, step;
        ASSERT_EQ(zchNiceScale(r[0], r[1], &min, &max, &step), 0);
        EXPECT_LE(min, std::min(r[0], 0.0));
        EXPECT_GE(max, std::max(r[1], 0.0));
        EXPECT_GT(step, 0);
        // Two finite ends can still have a difference that overflows, and the span of an axis is
        // that difference.
        EXPECT_TRUE(std::isfinite(max - min));
    }
}

// Random data with a fixed seed: every call ends, and a scale that is made
// holds the data and 0 in a bounded number of finite steps.
TEST(NiceScale, RandomDataAlwaysEndsAndCoversTheData)
{
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // The exponents reach past both ends of the doubles: 1e-320 is subnormal, and a mantissa near
    // 10 times 1e308 is infinite. Infinite draws are skipped below, since the case table covers
    // them.
    std::uniform_int_distribution<int> exponent(-320, 308);
    // Shapes 0 to 3 each take about a tenth of the draws for a special relation between the two
    // values; the other six tenths are two unrelated magnitudes.
    std::uniform_int_distribution<int> shape(0, 9);
    int made = 0;
    for (int i = 0; i < 20000; i++) {
        double a = mantissa(rng) * std::pow(10.0, exponent(rng));
        double b;
        switch (shape(rng)) {
        case 0: b = a; break;                               // equal values
        case 1: b = a * (1 + 1e-12); break;                 // a hair apart
        case 2: b = -a; break;                              // around 0
        case 3: b = mantissa(rng); break;                   // ordinary
        default: b = mantissa(rng) * std::pow(10.0, exponent(rng)); break;
        }
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        double low = std::min(a, b), high = std::max(a, b);
        double min = 0, max = 0, step = 0;
        int status = zchNiceScale(low, high, &min, &max, &step);
        SCOPED_TRACE(testing::Message() << low << " .. " << high);
        // The ends were sorted above, so reversed ends cannot be the cause here. What remains is
        // one negative value twice: doubling it moves the top further down, below the bottom.
        if (status == ZCH_ERR_NO_RANGE) {
            EXPECT_TRUE(low == high && low < 0);
            continue;
        }
        if (status == ZCH_ERR_BAD_DATA) {
            // Only a range whose steps would overflow or that lies below
            // the normal doubles.
            double top = high == low ? (low == 0 ? 1 : 2 * low) : high;
            // Rebuilds the range from the rules of the table: equal values double the top, 0 gives
            // 1, and 0 is always included. Twice 1e308 makes it infinite, a permitted refusal,
            // while 0 .. 0 has range 1 and must not be refused.
            double range = std::max(top, 0.0) - std::min(low, 0.0);
            EXPECT_TRUE(!std::isfinite(range) || range > DBL_MAX / 100 ||
                        range < 1e-300);
            continue;
        }
        ASSERT_EQ(status, 0);
        made++;
        EXPECT_LE(min, std::min(low, 0.0));
        EXPECT_GE(max, std::max(high, 0.0));
        EXPECT_LE(min, 0);
        EXPECT_GE(max, 0);
        ASSERT_GT(step, 0);
        ASSERT_TRUE(std::isfinite(min) && std::isfinite(max));
        ChartAxis axis;
        zchAxisInit(&axis, ZCH_AXIS_Y1);
        axis.min = min;
        axis.max = max;
        axis.step = step;
        int ticks = zchAxisTickCount(&axis);
        EXPECT_GE(ticks, 2);
        // Both ends carry a tick, so there is one tick more than there are intervals.
        EXPECT_LE(ticks, ZCH_NICE_MAX_INTERVALS + 1);
        // The last tick must land on the top, which means the range is a whole number of steps.
        // The tolerance follows the range because the magnitudes differ by hundreds of decades.
        EXPECT_NEAR(zchAxisTickValue(&axis, ticks - 1), max,
                    1e-9 * (max - min));
    }
    // Guards against a test that passes because nearly everything was refused or skipped. Equal
    // negative values alone account for about 1000 of the 20000 draws.
    EXPECT_GT(made, 15000);
}

// ------------------------------------------------------------- log scales

struct LogCase {
    // The low and high are data values, but min and max are exponents of ten: 1 .. 950 gives 0 ..
    // 3, that is 1 to 1000.
    double low, high;
    int status;
    double min, max;
};

TEST(LogScale, TableOfDataRanges)
{
    // The ends are whole decades around the data. A top that is itself a power of ten gets a
    // further decade, as with the step of a linear scale: 1000 is 10 to the 3, so the axis ends at
    // 4.
    const LogCase cases[] = {
        {1, 950, 0, 0, 3},
        {5, 1000, 0, 0, 4},
        {1, 1, 0, 0, 1},
        {0.001, 50, 0, -3, 2},     // data below 1 lowers the start
        {0.002, 0.005, 0, -3, -2},
        {1e-300, 1e300, 0, -300, 301},
        {0, 10, ZCH_ERR_LOG_DOMAIN, 0, 0},
        {-1, 10, ZCH_ERR_LOG_DOMAIN, 0, 0},
        {-10, -1, ZCH_ERR_LOG_DOMAIN, 0, 0},
        {kNaN, 10, ZCH_ERR_BAD_DATA, 0, 0},
        {1, kInf, ZCH_ERR_BAD_DATA, 0, 0},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
        double min = -99, max = -99, step = -99;
        ASSERT_EQ(zchLogScale(c.low, c.high, &min, &max, &step), c.status);
        if (c.status != 0) {
            EXPECT_EQ(min, -99);
            continue;
        }
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(step, 1);
    }
    // The 7 must survive both refusals before a valid value replaces it.
    double out = 7;
    EXPECT_EQ(zchLogValue(0, &out), ZCH_ERR_LOG_DOMAIN);
    EXPECT_EQ(zchLogValue(-0.5, &out), ZCH_ERR_LOG_DOMAIN);
    EXPECT_EQ(out, 7);
    ASSERT_EQ(zchLogValue(100, &out), 0);
    EXPECT_DOUBLE_EQ(out, 2);
}

// --------------------------------------------------------------- one axis

struct AxisFixture : testing::Test {
    // The layout points at the axes of the same fixture object. Each test gets a new fixture, so
    // scaling in one test leaves nothing behind for another.
    AxisLayout layout;
    ChartAxis x, y1, y2;
    // Left 10, top 20, width 200, height 120, with y growing downwards: the bottom is at 140. The
    // expected pixel positions in the tests below follow from these numbers.
    ChartRect plot{10, 20, 200, 120};
    AxisCategories categories{5, 0};

    void SetUp() override
    {
        zchAxisInit(&x, ZCH_AXIS_X);
        zchAxisInit(&y1, ZCH_AXIS_Y1);
        zchAxisInit(&y2, ZCH_AXIS_Y2);
        layout.xAxis = &x;
        layout.y1Axis = &y1;
        layout.y2Axis = &y2;
    }
};

TEST_F(AxisFixture, CategoryAxisSpansTheCategories)
{
    // Five categories each take a slot of the width, so the axis runs from 0 to 5 at 40 pixels a
    // category.
    ASSERT_EQ(zchAxisScale(&layout, &x, &plot, &categories), 0);
    EXPECT_EQ(x.min, 0);
    EXPECT_EQ(x.max, 5);
    EXPECT_EQ(x.span, 5);
    EXPECT_DOUBLE_EQ(x.scale, 200.0 / 5);
    EXPECT_EQ(layout.originX, 10);
    EXPECT_EQ(x.minorStep, 0);  // no minor ticks on the x axis

    // With lines only, the axis starts on the first point and ends on the last, 1 to 5, so four
    // intervals share the width instead of five.
    categories.allLines = 1;
    ASSERT_EQ(zchAxisScale(&layout, &x, &plot, &categories), 0);
    EXPECT_EQ(x.min, 1);
    EXPECT_EQ(x.span, 4);

    // A single line category keeps a finite scale.
    categories.count = 1;
    // One point would leave a span of 1 - 1 = 0 and divide the width by it; the span has to be 1
    // instead.
    ASSERT_EQ(zchAxisScale(&layout, &x, &plot, &categories), 0);
    EXPECT_EQ(x.span, 1);
    EXPECT_TRUE(std::isfinite(x.scale));

    // Centred, horizontal: value 0 in the middle of the plot's height.
    layout.vertical = 0;
    // Four categories now run along the height of 120, 30 pixels each. Half of them lie on either
    // side of the middle, hence the origin of -2.
    layout.centredX = 1;
    categories = {4, 0};
    ASSERT_EQ(zchAxisScale(&layout, &x, &plot, &categories), 0);
    EXPECT_EQ(layout.originY, 20 + 60);
    EXPECT_EQ(x.originY, -2);
    EXPECT_DOUBLE_EQ(x.scale, 120.0 / 4);
}

TEST_F(AxisFixture, NegativeBarsPutValueZeroAboveThePlotBottom)
{
    // The range -4 .. 8 is 12 units over 120 pixels, 10 a unit. Value 0 is 4 units above the
    // bottom, so it stands at 140 - 40 = 100.
    layout.y1Min = -3;
    layout.y1Max = 7;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_EQ(y1.min, -4);
    EXPECT_EQ(y1.max, 8);
    EXPECT_DOUBLE_EQ(y1.scale, 10);
    EXPECT_DOUBLE_EQ(layout.originY, 20 + 120 - 40);
    EXPECT_EQ(y1.originY, -4);
    EXPECT_EQ(y1.majorStep, 2);
    EXPECT_DOUBLE_EQ(y1.minorStep, 2.0 / 5);

    // Horizontal: value 0 right of the plot's left edge.
    layout.vertical = 0;
    // The same values now run along the width: 200 / 12 is about 16.7 pixels a unit, which puts
    // value 0 some 66.7 pixels right of the left edge.
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_DOUBLE_EQ(y1.scale, 200.0 / 12);
    EXPECT_DOUBLE_EQ(layout.originX, 10 + 4 * 200.0 / 12);
}

TEST_F(AxisFixture, LogAxisScalesInPowersOfTen)
{
    y1.linear = 0;
    layout.y1Min = 1;
    layout.y1Max = 950;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_EQ(y1.min, 0);
    EXPECT_EQ(y1.max, 3);
    EXPECT_EQ(y1.minorCount, 10);
    expectNear(ticksOf(y1), {1, 10, 100, 1000});
    // Positions are in axis units and values in data units: the tick at position 2 stands for 100.
    std::vector<double> positions;
    for (int i = 0; i < zchAxisTickCount(&y1); i++)
        positions.push_back(zchAxisTickPosition(&y1, i));
    expectNear(positions, {0, 1, 2, 3});
}

TEST_F(AxisFixture, LogAxisOfNegativeDataIsMadeLinear)
{
    // Data wholly below 0 has no logarithm at all, so the axis falls back to linear and its flag
    // changes with it. Data that reaches 0 or crosses it is refused instead, as the next test
    // shows.
    y1.linear = 0;
    layout.y1Min = -8;
    layout.y1Max = -2;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_EQ(y1.linear, 1u);
    EXPECT_EQ(y1.min, -8);
    EXPECT_EQ(y1.max, 2);
}

TEST_F(AxisFixture, RefusedScalesLeaveAxisAndLayoutAlone)
{
    layout.y1Min = 0;
    layout.y1Max = 10;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    const ChartAxis before = y1;
    const AxisLayout layoutBefore = layout;
    // Compares whole structures byte for byte, so the test's own changes to the flag and the
    // extremes must be put back before each call.
    auto unchanged = [&] {
        EXPECT_EQ(std::memcmp(&y1, &before, sizeof y1), 0);
        EXPECT_EQ(std::memcmp(&layout, &layoutBefore, sizeof layout), 0);
    };

    // A log axis meets a value at 0, then one below 0.
    y1.linear = 0;
    EXPECT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), ZCH_ERR_LOG_DOMAIN);
    y1.linear = 1;
    unchanged();
    layout.y1Min = -1;
    y1.linear = 0;
    EXPECT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), ZCH_ERR_LOG_DOMAIN);
    y1.linear = 1;
    layout.y1Min = 0;
    unchanged();

    // NaN and infinite extremes.
    layout.y1Max = kNaN;
    EXPECT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), ZCH_ERR_BAD_DATA);
    layout.y1Max = kInf;
    EXPECT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), ZCH_ERR_BAD_DATA);
    layout.y1Max = 10;
    unchanged();
}

// A tick count of -1 marks a case whose step is left to the automatic scale; 0 goes with a refusal
// and is not compared.
struct ManualCase {
    double min, max, step;
    int status;
    int ticks;
};

TEST_F(AxisFixture, ManualScalesAreKeptOrRefused)
{
    layout.y1Min = 0;
    layout.y1Max = 10;
    // The count is range / step + 1, with 1000 ticks as the limit. In doubles 1.2 / 0.2 comes out
    // just under 6, so a count that merely cut off the fraction would lose the seventh tick.
    const ManualCase cases[] = {
        {0, 50, 10, 0, 6},
        {-1, 1, 0.5, 0, 5},
        {0, 1.2, 0.2, 0, 7},
        {0, 999, 1, 0, 1000},
        {0, 1000, 1, ZCH_ERR_BAD_MANUAL, 0},  // one tick too many
        {0, 10, 1e-9, ZCH_ERR_BAD_MANUAL, 0},
        {5, 5, 1, ZCH_ERR_BAD_MANUAL, 0},
        {10, 0, 1, ZCH_ERR_BAD_MANUAL, 0},
        // Step 0: the step the automatic scale chooses for the range.
        {0, 10, 0, 0, -1},
        {-3, 7, 0, 0, -1},
        {0, 10, -2, ZCH_ERR_BAD_MANUAL, 0},
        {kNaN, 10, 1, ZCH_ERR_BAD_MANUAL, 0},
        {0, kInf, 1, ZCH_ERR_BAD_MANUAL, 0},
        {0, 10, kNaN, ZCH_ERR_BAD_MANUAL, 0},
        {-DBL_MAX, DBL_MAX, 1e307, ZCH_ERR_BAD_MANUAL, 0},
    };
    for (const ManualCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << " .. " << c.max << " by " << c.step);
        // A fresh axis for each case sets the span back to 0; otherwise the span of an earlier
        // accepted case would break the check for an untouched axis.
        zchAxisInit(&y1, ZCH_AXIS_Y1);
        y1.manual = 1;
        y1.min = c.min;
        y1.max = c.max;
        y1.step = c.step;
        for (ChartAxis* axis : {&y1, &y2}) {
            if (axis == &y2) {
                zchAxisInit(&y2, ZCH_AXIS_Y2);
                y2.manual = 1;
                y2.min = c.min;
                y2.max = c.max;
                y2.step = c.step;
            }
            ASSERT_EQ(zchAxisScale(&layout, axis, &plot, nullptr), c.status);
            if (c.status) {
                EXPECT_EQ(axis->span, 0);  // untouched
                continue;
            }
            EXPECT_DOUBLE_EQ(axis->span, c.max - c.min);
            // Only the step is borrowed from the automatic scale. For 0 .. 10 that scale would run
            // to 12 in steps of 2, but the axis must still end at 10.
            if (c.ticks < 0) {
                double lo = 0, hi = 0, step = 0;
                ASSERT_EQ(zchNiceScale(c.min, c.max, &lo, &hi, &step), 0);
                EXPECT_DOUBLE_EQ(axis->step, step);
                EXPECT_GE(zchAxisTickCount(axis), 3);
                EXPECT_DOUBLE_EQ(axis->min, c.min);   // the range stays the user's
                EXPECT_DOUBLE_EQ(axis->max, c.max);
                continue;
            }
            EXPECT_EQ(zchAxisTickCount(axis), c.ticks);
        }
    }
}

TEST_F(AxisFixture, SecondAxisStandsAtTheEndOfTheCategories)
{
    // The order matters: the second axis takes its place from the scaled x axis, whose end is 5,
    // and must then keep the pixel origin that the first value axis has set.
    ASSERT_EQ(zchAxisScale(&layout, &x, &plot, &categories), 0);
    layout.y1Min = 0;
    layout.y1Max = 8.7;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    double originY = layout.originY;
    layout.y2Min = 0;
    layout.y2Max = 100;
    y2.linear = 0;  // no logarithmic form: scaled linearly
    ASSERT_EQ(zchAxisScale(&layout, &y2, &plot, nullptr), 0);
    EXPECT_EQ(y2.originX, 5);
    EXPECT_EQ(y2.max, 120);
    EXPECT_EQ(y2.linear, 1u);
    EXPECT_DOUBLE_EQ(y2.scale, 1.0);
    EXPECT_EQ(layout.originY, originY);

    // Without an x axis there is no end of the categories to stand at, so the call reports a
    // missing part.
    layout.xAxis = nullptr;
    EXPECT_EQ(zchAxisScale(&layout, &y2, &plot, nullptr), ZCH_ERR_MISSING);
}

TEST_F(AxisFixture, TickSwitchesAndNoMinorDivisions)
{
    layout.y1Min = 0;
    layout.y1Max = 8.7;
    y1.majorTicks = 0;
    // Zero divisions must give a minor step of 0, not a division by zero. With 4 divisions the
    // step of 2 splits into 0.5.
    y1.minorCount = 0;  // the dialog allows 0 divisions
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_EQ(y1.majorStep, 0);
    EXPECT_EQ(y1.minorStep, 0);
    y1.majorTicks = 1;
    y1.minorCount = 4;
    ASSERT_EQ(zchAxisScale(&layout, &y1, &plot, nullptr), 0);
    EXPECT_EQ(y1.majorStep, 2);
    EXPECT_DOUBLE_EQ(y1.minorStep, 0.5);
}

}  // namespace
