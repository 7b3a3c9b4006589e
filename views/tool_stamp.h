// tool_stamp.h - the stamp dialog "STAMP_DIALOG" ("stamp.vr"): composes
// today's date, the time of day or the current scene's number in one of
// several formats and shows it in its preview field.  No menu entry opens
// it; tool_StampDialogShow does.
#pragma once
#include <ctime>
#include <string>

struct GlxDialog;

// The kinds of stamp, in the order of the "STAMP_TYPE" entries.
enum ToolStampType {
    STAMP_NONE = -1, STAMP_CURRENT_DATE = 0, STAMP_MODIFICATION_DATE = 1, STAMP_MODIFICATION_TIME = 2,
    STAMP_CURRENT_TIME = 3, STAMP_CURRENT_SLIDE = 4,
};

// A date in one of the six date formats (an index outside them: empty),
// always ending with one blank.  Numbers have no leading zeros; the year of
// the century is the year less 1900 (to 1999) or less 2000.
std::string tool_StampDate(const struct tm& local, int format);
// A time in one of the four time formats (outside them: empty).  Format 2
// is universal time, hours and minutes together, then "Z ".
std::string tool_StampTime(const struct tm& local, const struct tm& utc, int format);

// Builds the dialog on first use, shows it, brings it to the front.
void tool_StampDialogShow();
// "STAMP_INSERT", "STAMP_TYPE": composes the stamp for the chosen type and
// puts it into "STAMP_PREVIEW"; no type chosen: notice "STAMP1000".
void tool_CmdStampPreview();
GlxDialog* tool_StampDialog();   // null before it is built; tests
// The clock the dialog reads (tests); null: the system's.
void tool_StampSetClock(time_t (*clock)());
