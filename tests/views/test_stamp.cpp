// The stamp dialog: dates and times in each format by a table of cases, and
// the dialog driven as a user drives it (a type chosen, Insert clicked).
#include "dialogs_fixture.h"

#include <ctime>

#include "views/tool_stamp.h"

namespace {
using namespace dlgtest;

// Builds a full calendar time from its parts. The trip through timegm and gmtime_r fills in the
// fields not set here, such as tm_yday: 5 March 1996 gets 64, counted from 0, which date format 5
// shows as 65 (31 + 29 + 5, a leap year). Seconds are fixed at 30, and time format 3 expects them.
struct tm Day(int year, int month1, int mday, int hour, int min) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month1 - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = 30;
    t.tm_isdst = 0;
    time_t at = timegm(&t);
    struct tm out {};
    gmtime_r(&at, &out);
    return out;
}

TEST(Stamp, DatesAndTimesByFormat) {
    struct tm march = Day(1996, 3, 5, 14, 5);
    struct tm later = Day(2005, 12, 31, 9, 0);
    struct Case {
        const struct tm* when;
        int date_format;
        const char* want;
    } dates[] = {
        {&march, 0, "March 5, 1996 "}, {&march, 1, "5 March 96 "}, {&march, 2, "5 Mar 96 "},
        {&march, 3, "5/3/96 "},        {&march, 4, "96/3/5 "},     {&march, 5, "65 "},
        {&later, 1, "31 December 5 "}, {&later, 4, "5/12/31 "},    {&later, 5, "365 "},
        {&march, 6, ""},               {&march, -1, ""},
    };
    // The wanted text ends in a space, and years are not padded: 2005 gives "5", not "05". A
    // format outside 0 to 5 gives an empty string.
    for (const Case& c : dates) EXPECT_EQ(tool_StampDate(*c.when, c.date_format), c.want) << c.date_format;
    // Differs from the local time so that format 2 proves which one it reads: "135Z " is 13 and 5
    // from here, where the local time would give "145Z ".
    struct tm utc = Day(1996, 3, 5, 13, 5);   // an hour behind
    struct TimeCase {
        int format;
        const char* want;
    } times[] = {{0, "14:05 "}, {1, "14:5 "}, {2, "135Z "}, {3, "14:05:30 "}, {4, ""}};
    for (const TimeCase& c : times) EXPECT_EQ(tool_StampTime(march, utc, c.format), c.want) << c.format;
}

// 14:05:30 UTC as a time_t, whatever the local zone is.
time_t FixedClock() {
    struct tm t = Day(1996, 3, 5, 14, 5);
    return timegm(&t);
}

TEST(Stamp, TheDialogPreviewsTheChosenStamp) {
    StartOnce();
    Notices().clear();
    // With local time equal to UTC, the fixed clock reads 14:05 on any machine, and the Z format
    // shows 14 too.
    setenv("TZ", "UTC", 1);
    tzset();
    Presentation* p = Make(4);
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 3));
    tool_StampSetClock(FixedClock);
    tool_StampDialogShow();
    GlxDialog* d = tool_StampDialog();
    ASSERT_NE(d, nullptr);
    auto item = [&](const char* tag) { return glx_DialogFindItemNamed(d, tag); };
    EXPECT_EQ(glx_ItemGetValue(item("STAMP_TYPE")), STAMP_MODIFICATION_DATE);
    struct Case {
        int type, date_format, time_format;
        const char* preview;
        const char* notice;
    } cases[] = {
        {STAMP_MODIFICATION_DATE, 0, 0, "March 5, 1996 ", ""},
        {STAMP_CURRENT_DATE, 3, 0, "5/3/96 ", ""},
        {STAMP_CURRENT_TIME, 0, 1, "14:5 ", ""},
        {STAMP_MODIFICATION_TIME, 0, 2, "145Z ", ""},
        {STAMP_CURRENT_SLIDE, 0, 0, "3", ""},
        {-1, 0, 0, "3", "STAMP1000"},    // nothing chosen: the preview stays
    };
    // The rows share one dialog and depend on their order: the last expects the "3" left by the
    // scene number row before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Notices().clear();
        // The emptied list is not filled again, so this row has to come last.
        if (c.type < 0) glx_ListSetStrings(item("STAMP_TYPE"), nullptr, 0);   // a choice with nothing chosen
        glx_ItemSetValue(item("STAMP_TYPE"), c.type);
        glx_ItemSetValue(item("STAMP_DATE_FORMATS"), c.date_format);
        glx_ItemSetValue(item("STAMP_TIME_FORMATS"), c.time_format);
        glx_ItemClick(item("STAMP_INSERT"));
        GlxChar* s = glx_TextItemGetText(item("STAMP_PREVIEW"));
        EXPECT_EQ(Str(s), c.preview);
        glx_StringFree(s);
        if (*c.notice) EXPECT_EQ(Notices(), std::vector<std::string>{c.notice});
        else EXPECT_TRUE(Notices().empty());
    }
    glx_ItemClick(item("STAMP_CANCEL"));
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    // The clock is set for the whole process, so it must not outlast this test.
    tool_StampSetClock(nullptr);
    Drop(p);
}
}  // namespace
