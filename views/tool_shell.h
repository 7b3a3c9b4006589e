// tool_shell.h - what the tool dialogs of the views borrow from the shell,
// and the small helpers they share: loading a dialog from its resource
// file, the texts of items, notices by tag and debug lines.
//
// The shell sits above the views, so it hands its services down through
// one table (tool_SetShellHooks) when it binds the dialogs' commands.
// Every slot is optional; the fallback of an empty slot is written beside
// it, so the dialogs also run (and are tested) without the shell.
#pragma once
#include <string>
#include "kit/glx_string.h"

struct GlxDialog;
struct GlxDialogItem;
struct GlxNotice;
struct GlxInputEvent;
struct Presentation;

typedef int (*ToolNoticeAnswer)(GlxNotice* notice, GlxInputEvent* event);

struct ToolShellHooks {
    // A notice by tag (its text in "notices.vr") with an argument after the
    // text (null: none); `answered` (may be null) runs when it is taken
    // down.  Empty: a kit notice of the dialogs' own with the same text.
    void (*notice)(const char* tag, const GlxChar* arg, ToolNoticeAnswer answered);
    // The same, waited for: the answer (1 OK/yes, 2 no, 3 cancel).  Empty:
    // the notice is shown as above and 1 is answered.
    int (*notice_wait)(const char* tag, const GlxChar* arg);
    // The busy cursor on (1) and off (0).  Empty: nothing.
    void (*busy)(int on);
    // The "units" preference: 0 inches, 1 centimetres, 2 points.  Empty: 2.
    int (*units)();
    // The abbreviation of a unit (0, 1, 2).  Empty: "in", "cm", "pt".
    const GlxChar* (*unit_name)(int unit);
    // The preferences' document folder (new string).  Empty: the file
    // dialogs' document folder (ft_DocumentDir).
    GlxChar* (*document_dir)();
    // Redraws the drawing areas of a presentation's outliner, editor and
    // master windows that exist.  Empty: nothing.
    void (*redraw_views)(Presentation* pres);
    // The installation's style folder (the "KV_STYLE_DIR" setting, taken
    // from the program's folder when relative), a new string; null when
    // the settings name none.  Empty: none.
    GlxChar* (*style_dir)();
    // Opens a help topic in the viewer, named by its tag of the Help menu
    // ("HLP_9").  Empty: nothing.
    void (*help)(const char* topic);
};
void tool_SetShellHooks(const ToolShellHooks* hooks);   // copied; null: all empty
const ToolShellHooks* tool_ShellHooks();

// ---- helpers of the dialogs --------------------------------------------------
// Loads the object of a tag from a resource file of the locale folder; null
// when the file or the tag is missing (nothing raised).
struct GlxObject* tool_LoadObject(const char* file, const char* tag);
// The text of a tag of a resource file as a new string (null: missing).
GlxChar* tool_ResourceText(const char* file, const char* tag);
// Shows a notice by tag through the shell's slot or the fallback.
void tool_Notice(const char* tag, const GlxChar* arg = nullptr, ToolNoticeAnswer answered = nullptr);
int  tool_NoticeWait(const char* tag, const GlxChar* arg = nullptr);
// The kit notice of the fallback (tests; null before the first one).
GlxNotice* tool_FallbackNotice();
// A line on the debug stream.
void tool_Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Item texts in UTF-8, quietly (nothing for a null item).
std::string tool_ItemText(const GlxDialogItem* item);
void tool_SetItemText(GlxDialogItem* item, const std::string& text);
void tool_SetItemString(GlxDialogItem* item, const GlxChar* text);   // null: empty
// The characters of a kit string as UTF-16 (null: empty).
std::u16string tool_U16(const GlxChar* s);
// The raise of an exception-raising kit call turned into false.
GlxDialogItem* tool_Find(GlxDialog* dialog, const char* tag);
