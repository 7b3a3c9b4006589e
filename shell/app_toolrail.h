// app_toolrail.h - the tool strip: a user-editable list of links (URL,
// image, description) that every document window shows as the vertical
// bar TOOLRAIL.  It is kept in a resource file of its own (either back
// end) whose root holds the array "Toolrail" of dictionaries, each with
// "URL" (tag), "Image" (an image resource) and "Description" (string).
//
// Without a path the tool strip is read from the user's own file
// ($HOME/kavaleer.pwr, where it is saved) and, only when the user has
// none, from the installed default ("toolrail.vr" of the resource folder).
// A URL is in the tool strip at most once.  Saving over an existing file
// replaces the strip it holds.
#pragma once
#include "kit/glx_string.h"

struct GlxImage;
struct GlxDialogItem;
struct GlxDialog;
struct CommandContext;

// One entry: a URL link (kind 11) with its image (owned) and description.
struct ToolrailEntry {
    int kind;                  // 11
    GlxChar* url;              // owned
    GlxChar* description;      // owned
    GlxImage* image;           // owned
};

int  app_ToolrailLoad(const GlxChar* path);     // 1 loaded, 0 not (the strip is then empty)
// 1 written; 0 not written (no strip, a refused replacement, a failure).
int  app_ToolrailSave(const GlxChar* path);
void app_ToolrailAdd(const GlxChar* url, const GlxImage* image, const GlxChar* description);
void app_ToolrailRemove(const GlxChar* url);
int  app_ToolrailFind(const ToolrailEntry* entry);   // row or -1
ToolrailEntry* app_ToolrailLookup(const GlxChar* url);
ToolrailEntry* app_ToolrailAt(int row);
int  app_ToolrailCount();
// Moves the entry of a row to another row (the bar's drag).
void app_ToolrailMove(int from, int to);
void app_ToolrailClear(int rows);
void app_ToolrailFree();          // at the main window's shut-down: nothing loaded
int  app_ToolrailModified();
// The user's own file ($HOME/kavaleer.pwr); new string.
GlxChar* app_ToolrailUserFile();

// The bar of a window: its rows, row height, cell painter and press/drag
// handling.  Dragging an entry moves it to the row under the pointer; a
// click (press and release on one entry, nothing dragged) shows it in the
// link editor (app_ToolrailPick); a double click follows its link: a local
// presentation opens (a directory or anything else that does not open
// shows the open dialog there), a remote link gives the notice for remote
// documents.
void app_ToolrailInstall(GlxDialogItem* bar);
// 1 once the tool strip was loaded (or changed) in this process.
int  app_ToolrailLoaded();
// A document window's bar TOOLRAIL: the strip is loaded when it has not
// been, then shown in the bar (nothing when the window has no bar).
void app_ToolrailAttach(GlxDialog* window);
// Shows the strip again in the bar of every window of every open
// presentation (after every change of the strip).
void app_ToolrailRefreshBars();
// Follows the link of a row (what a double click on it does); 1 when it
// opened.
int  app_ToolrailFollow(int row);
// What a click on an entry does in the link tools: the entry shown in the
// link editor (null: the editor emptied), and the add-media command.  Set
// by the tool dialogs' glue; unset slots do nothing.
struct ToolrailEditorHooks {
    void (*show)(const ToolrailEntry* entry);
    void (*add_media)();
};
void app_ToolrailSetEditorHooks(const ToolrailEditorHooks* hooks);
// Called after an entry is added or removed (the windows' link status
// shows the strip's row of its link); null: nothing.
void app_ToolrailSetChangedHook(void (*changed)());
// A click on a row (-1: on no entry): the entry shown in the link editor,
// and for an address with a wildcard ("*" or "?") in its file name the
// add-media command as well.
void app_ToolrailPick(int row);
// 1 when the file name of an address holds "*" or "?".
int  app_ToolrailHasWildcard(const GlxChar* url);
// TOOLRAIL_UP and TOOLRAIL_DOWN: the bar of the command's window scrolls
// one row up or down.
void app_CmdToolrailUp(CommandContext* c);
void app_CmdToolrailDown(CommandContext* c);
// The scale and row height of an image of iw x ih in a cell w wide: the
// smaller of w / iw and 3w / ih, and the larger of ih x scale and w / 2.
// 0 when the image is empty.
int  app_ToolrailCellGeometry(int iw, int ih, int w, double* scale, int* row_height);
