// ft_filedlg.h - the open and save-as dialogs.
//
// Both are built from the resource FILE_CONFIRM of "open.vr" (one instance
// each) and hold a directory browser per dialog mode (an OpenMode value),
// so every mode keeps its own directory between uses.  The open dialog is
// modeless: the file chosen is opened (or, for the HTML-target mode,
// announced on the event bus, category 26) and the dialog closes, or opens
// again when the open failed.  The save-as dialog is modal: the caller
// waits in a nested event loop until a save succeeded (1) or the dialog
// was cancelled or closed (0).
//
// What the dialogs need of the shell (the preferences, window titles, the
// tool strip) comes through FtDialogHooks, registered once at start-up.
#pragma once
#include "kit/glx_string.h"

struct GlxDialog;
struct DirList;

struct FtDialogHooks {
    // The document directory of the preferences (new string or null).
    GlxChar* (*document_dir)();
    // Renews every window title of a presentation.
    void (*retitle)(struct Presentation* pres);
    // Writes the tool strip to a path: 1 written, 0 not (a refused
    // replacement too: nothing was saved).
    int  (*tool_strip_save)(const GlxChar* path);
    // Replaces the tool strip with a file's: 1 loaded, 0 not.
    int  (*tool_strip_load)(const GlxChar* path);
};
static_assert(sizeof(FtDialogHooks) == 4 * sizeof(void*), "FtDialogHooks slots");
void ft_SetDialogHooks(const FtDialogHooks* hooks);
// Loads a tool-strip file through the registered hook; 0 without one.
int ft_LoadToolStrip(const GlxChar* path);
// The document directory of the preferences, or the working directory
// when none is set (new string; null only when memory runs out).
GlxChar* ft_DocumentDir();

// ---- open dialog -------------------------------------------------------------
// Shows the dialog for a command tag (C_MB_FIL_OPEN, LOAD_COLOR, ...) and
// an optional start path; 0 when the command has no open mode.
int  ft_OpenDialogForCommand(const char* command, const GlxChar* path);
void ft_OpenDialogDefault();                 // the viewer's Open
void ft_OpenDialogShow(const GlxChar* path);
// The open dialog after a failed open of a path (documents; into the
// viewer when the failed open was).
void ft_OpenDialogOnFailure(const GlxChar* path, int into_viewer);
void ft_OpenDialogReload();                  // Apply: the typed name or pattern
void ft_OpenHelp();
int  ft_CurrentOpenMode();
const GlxChar* ft_OpenDialogRequester();    // the tag of the command that showed it last
// The mode a command selects, or -1.
int  ft_OpenModeForCommand(const char* command);
GlxDialog* ft_OpenDialog();                  // null before the first show
DirList*   ft_OpenDialogBrowser(int mode);   // null before that mode's first show
void ft_OpenDialogCancel();

// ---- save-as dialog -----------------------------------------------------------
// Modes: 0 presentation, 3 palette, 5 tool strip.
int  ft_SaveAsDialogRun(int mode);
GlxDialog* ft_SaveAsDialog();                // built on first use
void ft_SaveAsDialogShow(const GlxChar* name);
void ft_SaveAsDialogReload();                // Apply: the typed name
void ft_SaveAsHelp();
void ft_SaveAsDialogCancel();                // closes and ends the run with 0
DirList* ft_SaveAsDialogBrowser(int mode);
int  ft_SaveAsDocument(const GlxChar* description, const GlxChar* path);
int  ft_SavePalette(const GlxChar* description, const GlxChar* path);
// The backup extension read from "open.vr" (".bak" before the dialog exists).
const GlxChar* ft_SaveAsBackupExtension();

// Destroys both dialogs and their browsers (registered on the shut-down
// list when a dialog is first built).
void ft_FileDialogsShutdown();
