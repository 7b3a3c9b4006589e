// Number formats (writing and reading) and date serial numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "sheet_fixture.h"

namespace {

std::string fmt(double x, const char* format) { return ds_FormatNumberText(x, format); }

// Takes month and day as a calendar writes them, from 1, and passes them on counted from 0:
// serial(1996, 7, 4) asks for month 6 and day 3.
double serial(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return ds_DateToSerial(y, m - 1, d - 1, h, mi, s);
}

TEST(DateSerials, CalendarArithmetic) {
    // Day 0 is 1 January 1904. The 66 years up to 1970 hold 66 * 365 = 24090 days plus 17 leap
    // days, which makes 24107.
    EXPECT_EQ(ds_DateToSerial(1970, 0, 0, 0, 0, 0), 24107);
    EXPECT_EQ(ds_DateToSerial(1904, 0, 0, 0, 0, 0), 0);
    // Month index 12 is past December, 11, and falls back to January of the same year, with no
    // carry into 1997.
    EXPECT_EQ(ds_DateToSerial(1996, 12, 0, 0, 0, 0), serial(1996, 1, 1));
    // A day index of 30 does carry: February 1996 has 29 days, so it lands on 2 March. Index 32,
    // below, counts as the first of the month instead.
    EXPECT_EQ(ds_DateToSerial(1996, 1, 30, 0, 0, 0), serial(1996, 3, 2));
    EXPECT_EQ(ds_DateToSerial(1996, 0, 32, 0, 0, 0), serial(1996, 1, 1));
    // The odd time adds 3660 seconds, one hour and one minute, where plain addition of 25 hours,
    // 61 minutes and -5 seconds would give 93655.
    EXPECT_DOUBLE_EQ(ds_DateToSerial(1996, 0, 0, 25, 61, -5), serial(1996, 1, 1) + 3660 / 86400.0);
    EXPECT_EQ(serial(1900, 3, 1), serial(1900, 2, 28) + 1);
    EXPECT_EQ(ds_DaysInYear(1900), 365);
    EXPECT_EQ(ds_DaysInYear(2000), 366);
    EXPECT_EQ(ds_DaysInYears(1996, 2000), 1461);
    EXPECT_EQ(ds_DaysInYears(2000, 1996), 0);
    int y, m, d, wd, h, mi, s;
    // Month and day come back counted from 0 and the weekday from Sunday as 0, so Thursday 4 July
    // reads as 6, 3 and 4.
    ds_SerialToDate(serial(1996, 7, 4, 12), &y, &m, &d, &wd, &h, &mi, &s);
    EXPECT_EQ(y, 1996);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(wd, 4);
    EXPECT_EQ(h, 12);
    ds_SerialToDate(-1, &y, &m, &d, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(y, 1903);
    EXPECT_EQ(m, 11);
    EXPECT_EQ(d, 30);
    // A stored serial is a float: 12:30:05 on 1996-07-04 reads back 12:28:07.
    float stored = (float)serial(1996, 7, 4, 12, 30, 5);
    // Between 32768 and 65536 a float moves in steps of 1/256 day, 337.5 seconds, so the time is
    // rounded to 133/256 of a day.
    ds_SerialToDate(stored, nullptr, nullptr, nullptr, nullptr, &h, &mi, &s);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 28);
    EXPECT_EQ(s, 7);
}

TEST(NumberFormats, Writing) {
    const char* f5 = ds_BuiltinFormats[5];
    const char* f22 = ds_BuiltinFormats[22];
    double noon = serial(1996, 7, 4, 12);
    // mm stands for minutes after an hour code, as in hh:mm:ss, but H is a literal, so H:mm writes
    // the month, 07. The currency format ends a positive number with a space where a negative one
    // has its closing parenthesis.
    const struct { double x; const char* format; const char* want; } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"}, {-1234, f5, "($1,234)"}, {1234, f5, "$1,234 "},
        {0.256, "0.00%", "25.60%"}, {3, "0%", "300%"}, {1500, "0.00E+00", "1.50E+03"}, {-5, "0", "-5"},
        {0, "0;(0);\"zero\"", "zero"}, {-3, "0;(0)", "(3)"}, {1234567, "#,##0", "1,234,567"},
        {123, "#,##0", "123"}, {0.5, "General", "0.5"}, {-0.5, "General", "-0.5"}, {1e10, "General", "1e+10"},
        {noon, f22, "7/4/96 12:00 PM"}, {noon, ds_BuiltinFormats[15], "4-Jul-1996"},
        {noon, ds_BuiltinFormats[18], "12:00"}, {noon, "ddd", "Thu"}, {noon, "mmmm", "July"},
        {noon, "dddd, mmmm d, yyyy", "Thursday, July 4, 1996"},
        {serial(1996, 7, 4), "h\\:mm\\ AM/PM", "12:00 AM"}, {serial(1996, 7, 4, 15, 5), "h:mm a/p", "3:05 p"},
        {serial(1996, 7, 4, 15, 5, 9), "hh:mm:ss", "15:05:09"}, {noon, "mm/dd/yy", "07/04/96"},
        // The codes are lower-case letters: upper-case ones stand as they are.
        {noon, "DD/MM/YYYY", "DD/MM/YYYY"}, {noon, "Dd-Mmm", "D4-M07"}, {noon, "H:mm", "H:07"},
    };
    for (auto& c : cases) EXPECT_EQ(fmt(c.x, c.format), c.want) << c.format;
    char small[4];
    EXPECT_EQ(ds_FormatValue(123456, small, small + sizeof small, "0"), -1);
}

TEST(NumberFormats, Reading) {
    Sheet s;
    int year = ds_CurrentYear();
    // Parts missing from a text are filled in: 3/4 takes the current year, and a time alone takes
    // 1 January of it. Commas need not stand at the thousands, so 1,2 reads as 12.
    const struct { const char* text; double want; const char* format; } cases[] = {
        {"1,234", 1234, "#,##0"}, {"1,2", 12, "#,##0"}, {"$5", 5, ds_BuiltinFormats[5]},
        {"($5)", -5, ds_BuiltinFormats[5]}, {"50%", 0.5, "0%"}, {"1.5E3", 1500, "General"},
        {"42", 42, "General"}, {"-7.25", -7.25, "General"}, {" 12 ", 12, "General"},
        {"3/4", serial(year, 3, 4), ds_BuiltinFormats[10]},
        {"12:00 AM", serial(year, 1, 1), ds_BuiltinFormats[19]},
        {"12:00 PM", serial(year, 1, 1, 12), ds_BuiltinFormats[19]},
        {"4-Jul-96", serial(1996, 7, 4), ds_BuiltinFormats[14]},
        {"1/2", serial(year, 1, 2), ds_BuiltinFormats[10]},
        {"7/4/1996", serial(1996, 7, 4), ds_BuiltinFormats[12]},
        {"4/Jul/96", serial(1996, 7, 4), ds_BuiltinFormats[14]},
    };
    for (auto& c : cases) {
        float got = -1;
        const char* which = nullptr;
        ASSERT_EQ(ds_TextToNumber(c.text, s.store, &got, &which), 0) << c.text;
        EXPECT_FLOAT_EQ(got, (float)c.want) << c.text;
        EXPECT_STREQ(which, c.format) << c.text;
    }
    // Upper-case letters of a user format are literals when reading too.
    {
        Sheet u;
        ds_FormatAdd(u.store, "\"on \"D d");
        float got = -1;
        ASSERT_EQ(ds_TextToDateTime("on D 4", u.store, &got, nullptr), 0);
        EXPECT_FLOAT_EQ(got, (float)serial(year, 1, 4));
        // The D of the format has to be met by the letter D, so a 3 in its place fails.
        EXPECT_EQ(ds_TextToDateTime("on 3 4", u.store, &got, nullptr), -1);
    }
    const char* refused[] = {"(5)", "abc", "", "1,,2", "5 5"};
    for (const char* t : refused) {
        // 99 is a marker: a refused text must leave the output as it was.
        float got = 99;
        EXPECT_EQ(ds_TextToNumber(t, s.store, &got, nullptr), -1) << t;
        EXPECT_EQ(got, 99) << t;
    }
    float got;
    EXPECT_EQ(ds_TextToDateTime("42", s.store, &got, nullptr), -1);
    EXPECT_EQ(ds_TextToNumber(nullptr, s.store, &got, nullptr), -1);
    // A user format is tried after the built-in ones.
    ds_FormatAdd(s.store, "0\\ \"kg\"");
    EXPECT_EQ(ds_TextToNumber("12 kg", s.store, &got, nullptr), 0);
    EXPECT_EQ(got, 12);
}

// What the formats write, they read back (the numbers at float precision
// and the dates to the minute).
TEST(NumberFormats, WrittenTextsReadBack) {
    Sheet s;
    const double values[] = {0.5, 12, 1234.5, 98765, 0.07};
    const char* formats[] = {"0.00", "#,##0.00", "0.00%", "0.00E+00"};
    for (const char* f : formats) {
        for (double v : values) {
            std::string text = fmt(v, f);
            float got;
            ASSERT_EQ(ds_TextToNumber(text.c_str(), s.store, &got, nullptr), 0) << text;
            // 1234.5 in 0.00E+00 is written 1.23E+03 and reads back as 1230. The relative part of
            // the tolerance, 12.345, covers that loss, and 0.005 covers rounding at two decimals.
            EXPECT_NEAR(got, v, std::fabs(v) * 0.01 + 0.005) << f << " " << text;
        }
    }
    double when = serial(2001, 11, 23, 17, 45);
    for (int i = 10; i < 23; ++i) {
        std::string text = fmt(when, ds_BuiltinFormats[i]);
        float got;
        EXPECT_EQ(ds_TextToDateTime(text.c_str(), s.store, &got, nullptr), 0) << ds_BuiltinFormats[i] << " " << text;
    }
}

}  // namespace
