// tool_hyperlink.h - the hyperlink and button page "HB_CONTAINER": gives
// the current target (the single selected object of a drawing, a chart
// picked in the outliner, or a whole scene through its background object)
// its action: a scene to go to and the other show actions, a hyperlink (a
// URL, a document, a scene name or a "mailto:" address with a description
// and a picture), or a program to launch.
//
// The page always shows the link record of its target; what the user
// types or chooses is written back as a new record one second after the
// last keystroke, or at once for a choice.  A record the target had is
// let go of (freed with its last holder); a record built with no target to
// take it is freed at once; every record given to a target marks the
// target's presentation modified, so closing it asks to save.
//
// The page is the Link page of the attributes notebook (editor/), which
// cannot reach the views: as the notebook builds itself, the shell calls
// tool_LinkPageInit with the notebook's dialog and lends the page the
// notebook's operations (ToolLinkHooks).  A program without the notebook
// keeps the page in a window of its own ("HB_PAGE" of "hblink.vr"), whose
// "HB_CONTAINER" is a kit notebook of the three parts.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"

struct GlxDialog;
struct GlxDialogItem;
struct GlxImage;
struct LinkRecord;
struct Presentation;

// What the page borrows from the notebook, the shell and the show.  Every
// slot is optional; the fallback is written beside it.
struct ToolLinkHooks {
    // Brings a part of "HB_CONTAINER" to the front (attr_NotebookShowPage).
    // Empty: the kit notebook's page of that part.
    void (*show_part)(GlxDialogItem* container, GlxDialogItem* part);
    // The notebook's page-shown callback, which retitles the notebook
    // (attr_NotebookPageShown).  Empty: nothing.
    void (*page_shown)(GlxDialogItem* page);
    // Opens the notebook with "HB_CONTAINER" in front (attr_CmdAttribPalette).
    // Empty: the page's own window is shown.
    void (*open_page)();
    // Starts a program now (show_RunProgram): 0 or -1.  Empty: nothing.
    int (*run_program)(const GlxChar* program, const GlxChar* arguments, const GlxChar* directory);
    // Mails to an address (show_MailTo).  Empty: nothing.
    void (*mail_to)(Presentation* pres, const GlxChar* address);
    // The tool strip (app_ToolrailAdd, app_ToolrailRemove).  Empty: nothing.
    void (*toolrail_add)(const GlxChar* url, const GlxImage* image, const GlxChar* description);
    void (*toolrail_remove)(const GlxChar* url);
    // Opens a document (ft_OpenDocument).  Empty: ft_OpenDocument.
    int (*open_document)(const GlxChar* path, int dialog_on_failure, int into_viewer);
};
void tool_SetLinkHooks(const ToolLinkHooks* hooks);   // copied; null: all empty

// Sets the page up in `host` (a dialog holding "HB_CONTAINER" and the
// items of the three parts), or, for null, in its own window.  Called once
// by the notebook as it builds itself (or by the page's first command).
// 0, or -1 when the page's items cannot be found.
int tool_LinkPageInit(GlxDialog* host);
// What a part's shown callback does when the user brings the part to the
// front in a host notebook: the part's kind becomes current and applies.
void tool_LinkPartShown(GlxDialogItem* part);
// The record of the current target (owned by its object), or null.
LinkRecord* tool_CurrentLink();
// Shows a target record (kind 11) as the tool strip picks it: its fields
// loaded, the hyperlink part in front; null empties the fields.
void tool_LinkShowHyperlink(const LinkRecord* record);

// The page's work (the commands call these; tests drive them).
void tool_LinkSetKind(int32_t kind);
void tool_LinkApply();        // the timer's callback: builds and gives the record when pending
void tool_LinkApplyNow();
void tool_LinkApplyLater();
void tool_LinkRefresh();      // loads the current target's record
// Commands of the page by tag ("HB_NONE" ... "HB_IMAGE", "EDIT_LINK",
// "C_LINK_PALETTE", "ADD_CONTROL", "ADD_APPLICATION", "ADD_MEDIA"); 1
// when the tag is one of them.
int tool_LinkCommand(const char* tag);

// State for tests: the page's dialog (its own window, or the host), the
// current kind, the pending flag, the use-picture flag and the picture held.
GlxDialog* tool_LinkPageDialog();
int32_t tool_LinkKind();
int tool_LinkPending();
int tool_LinkUsePicture();
GlxImage* tool_LinkPicture();
int tool_LinkDisabled();
