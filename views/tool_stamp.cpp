// tool_stamp.cpp - the stamp dialog and its date and time formats.
#include "views/tool_stamp.h"

#include <cstdio>

#include "core/exit.h"
#include "document/pres_model.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_window_owner.h"
#include "views/tool_shell.h"

namespace {
// One static instance of this state serves the whole process. The item pointers are looked up
// once, when the dialog is built, and stay null where the resource has no such item. The clock is
// independent of the dialog, so it can be set before the first show and building leaves it alone.
struct StampDialog {
    GlxDialog* dialog;
    GlxDialogItem *cancel, *time_formats, *date_formats, *type, *preview;
    time_t (*clock)();
};
// One stamp dialog in the process.
StampDialog g_stamp{};

// Month names in the C locale (the run-time library's).
std::string month(const struct tm& t, bool full) {
    char buf[32];
    std::strftime(buf, sizeof buf, full ? "%B" : "%b", &t);
    return buf;
}

// For example, 1999 gives 99, 2000 gives 0 and 2024 gives 24.
int short_year(int year) { return year < 2000 ? year - 1900 : year - 2000; }

// Closes the window but keeps the pointer, so the next show reuses the same dialog with its items.
void hide(GlxDialogItem*, GlxInputEvent*) {
    if (g_stamp.dialog) glx_DialogClose(g_stamp.dialog);
}

// Returns 1 for the two commands that recompose the preview and 0 for every other command.
int command_hook(GlxObject*, GlxTag command, void*, void*) {
    if (command == glx_InternTag("STAMP_INSERT") || command == glx_InternTag("STAMP_TYPE")) {
        tool_CmdStampPreview();
        return 1;
    }
    return 0;
}

void shut_down(void*) {}
}  // namespace

std::string tool_StampDate(const struct tm& t, int format) {
    // struct tm counts months from 0 and years from 1900, hence the offsets. For 5 March 2024,
    // format 3 gives "5/3/24 " and format 4 "24/3/5 ".
    int d = t.tm_mday, m = t.tm_mon + 1, Y = t.tm_year + 1900, y = short_year(Y);
    char buf[96];
    switch (format) {
    case 0: std::snprintf(buf, sizeof buf, "%s %d, %d ", month(t, true).c_str(), d, Y); break;
    case 1: std::snprintf(buf, sizeof buf, "%d %s %d ", d, month(t, true).c_str(), y); break;
    case 2: std::snprintf(buf, sizeof buf, "%d %s %d ", d, month(t, false).c_str(), y); break;
    case 3: std::snprintf(buf, sizeof buf, "%d/%d/%d ", d, m, y); break;
    case 4: std::snprintf(buf, sizeof buf, "%d/%d/%d ", y, m, d); break;
    // tm_yday starts at 0, so 5 March 2024 has 64 and prints as "65 ".
    case 5: std::snprintf(buf, sizeof buf, "%d ", t.tm_yday + 1); break;
    default: return "";
    }
    return buf;
}

std::string tool_StampTime(const struct tm& t, const struct tm& utc, int format) {
    char buf[64];
    switch (format) {
    // strftime pads to two digits: five past nine is "09:05 " here but "9:5 " in format 1.
    case 0: std::strftime(buf, sizeof buf, "%H:%M ", &t); break;
    case 1: std::snprintf(buf, sizeof buf, "%d:%d ", t.tm_hour, t.tm_min); break;
    case 2: std::snprintf(buf, sizeof buf, "%d%dZ ", utc.tm_hour, utc.tm_min); break;
    case 3: std::strftime(buf, sizeof buf, "%H:%M:%S ", &t); break;
    default: return "";
    }
    return buf;
}

void tool_StampSetClock(time_t (*clock)()) { g_stamp.clock = clock; }

void tool_StampDialogShow() {
    StampDialog* s = &g_stamp;
    if (!s->dialog) {
        GlxObject* o = tool_LoadObject("stamp.vr", "STAMP_DIALOG");
        if (!o) return;
        // The cast below relies on this check. On either early return the dialog pointer stays
        // null, so a later call tries the load again.
        if (!glx_ObjectIsA(o, glx_DialogClass)) {
            glx_ObjectDestroy(o);
            return;
        }
        s->dialog = reinterpret_cast<GlxDialog*>(o);
        s->cancel = tool_Find(s->dialog, "STAMP_CANCEL");
        s->time_formats = tool_Find(s->dialog, "STAMP_TIME_FORMATS");
        s->date_formats = tool_Find(s->dialog, "STAMP_DATE_FORMATS");
        s->type = tool_Find(s->dialog, "STAMP_TYPE");
        s->preview = tool_Find(s->dialog, "STAMP_PREVIEW");
        if (s->cancel) glx_ItemSetNotify(s->cancel, hide);
        // Preselects a type inside the range tool_CmdStampPreview accepts, so a first preview need
        // not end in the notice.
        if (s->type) glx_ItemSetValue(s->type, STAMP_MODIFICATION_DATE);
        glx_DialogSetCommandHook(s->dialog, command_hook, nullptr);
        exit_register(shut_down, nullptr);
    }
    glx_WindowOpenAboveTopmost(&s->dialog->window);
}

void tool_CmdStampPreview() {
    StampDialog* s = &g_stamp;
    if (!s->dialog) return;
    // Without a type item the value is STAMP_NONE, which the range check below turns into the
    // notice.
    long type = s->type ? glx_ItemGetValue(s->type) : long(STAMP_NONE);
    if (type < STAMP_CURRENT_DATE || type > STAMP_CURRENT_SLIDE) {
        tool_Notice("STAMP1000");
        return;
    }
    // The clock is read once, so local and universal time describe the same instant.
    time_t now = s->clock ? s->clock() : std::time(nullptr);
    struct tm local {}, utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    std::string text;
    switch (type) {
    case STAMP_CURRENT_DATE:
    case STAMP_MODIFICATION_DATE:
        // A missing format list passes -1, which matches no format and yields empty text.
        text = tool_StampDate(local, s->date_formats ? int(glx_ItemGetValue(s->date_formats)) : -1);
        break;
    case STAMP_CURRENT_TIME:
    case STAMP_MODIFICATION_TIME:
        text = tool_StampTime(local, utc, s->time_formats ? int(glx_ItemGetValue(s->time_formats)) : -1);
        break;
    // After the range check only STAMP_CURRENT_SLIDE gets here. With no current scene the text is
    // "0", and unlike dates and times it has no trailing blank.
    default: {
        Scene* cur = pres_CurrentScene(pres_Current());
        text = std::to_string(unsigned(cur ? cur->number : 0));
        break;
    }
    }
    tool_SetItemText(s->preview, text);
}

GlxDialog* tool_StampDialog() { return g_stamp.dialog; }
