// ft_dirbrowse.h - the directory browser that the file dialogs build into
// their own dialogs: a list of the current directory's entries (with
// icons), a file-name field that also takes wildcard patterns, a pop-up of
// file-type filters, a pop-up of places and ancestors of the current
// directory, and buttons to go down, up and to make a new directory.  The
// host dialog hears of the user's choices through a table of callbacks.
//
// Items of the host dialog, by tag: DIR_CONTENTS (list view), DIR_FILE_FILTER
// (text item) and DIR_GO (pop-up) must exist; DIR_TYPE_FILTER (pop-up),
// DIR_GO_DOWN, DIR_GO_UP and DIR_NEW_DIR (buttons) are used when present.
// Several browsers may share one dialog's items (one per dialog mode); the
// one shown last (ft_DirListActivate) owns them.
//
// The "places" of the pop-up are the root, the home directory and the
// home's "Desktop" and "Documents" when they exist; going up stops at the
// root.  A single click on a row is told from a double click by a kit
// timer of the double-click interval (one pending click for the process).
#pragma once
#include <string>
#include <vector>
#include "kit/glx_string.h"

struct GlxDialog;
struct GlxDialogItem;
struct GlxTimer;
struct FtListing;
struct DirList;

// Host callbacks; every slot may be null.  Names are entry names; paths
// are the entry joined to the current directory.
struct DirListHooks {
    void (*after_move)(DirList* dl);
    void (*dir_selected)(DirList* dl, const GlxChar* name, int readable);
    int  (*dir_enter_check)(DirList* dl, const GlxChar* name, int readable);   // non-zero enters
    void (*file_selected)(DirList* dl, const GlxChar* path, int readable);
    void (*file_chosen)(DirList* dl, const GlxChar* path, int readable);
    int  (*row_skip)(DirList* dl, const GlxChar* name, int readable);          // non-zero skips
    int  (*name_check)(DirList* dl, const GlxChar* path, int found);           // the flag to use
};
static_assert(sizeof(DirListHooks) == 7 * sizeof(void*), "DirListHooks slots");

struct DirFilter {
    std::u16string name;
    std::vector<std::u16string> patterns;
};

struct DirList {
    GlxDialog* dialog;                 // the host dialog (borrowed)
    GlxDialogItem* contents;           // DIR_CONTENTS
    GlxDialogItem* file_filter;        // DIR_FILE_FILTER
    GlxDialogItem* type_filter;        // DIR_TYPE_FILTER or null
    GlxDialogItem* go;                 // DIR_GO
    GlxDialogItem* go_down;            // DIR_GO_DOWN or null
    GlxDialogItem* go_up;              // DIR_GO_UP or null
    GlxDialogItem* new_dir;            // DIR_NEW_DIR or null
    std::u16string path;               // current directory (local path or URL); empty before the first listing
    FtListing* listing;                // owned
    const DirListHooks* hooks;         // borrowed, static
    void* host_data;
    int html_target;                   // typed names are handed on even when they name a directory
    // DIR_GO: rows of places before the ancestors, ancestor rows, places after.
    int drives_before, ancestors, drives_after;
    std::vector<std::u16string> go_targets;
    std::vector<DirFilter> filters;
    std::u16string custom;             // custom pattern (has_custom)
    int has_custom;
    int filter_index;                  // -1 while a custom pattern is in force
    std::u16string file_name;          // the file-name text, without white space around it
    GlxTimer* click_timer;             // runs while a press waits for a second one (made on the first press)
    int in_go, in_type;                // the two pop-ups are being filled (their notices are ignored)
};

// Filter lists as resources: an array of strings, name and patterns
// (separated by ";") in turn.  Empty without a resource.
std::vector<DirFilter> ft_DirFiltersLoad(unsigned resource, const char* tag);

// Makes a browser in the dialog starting at start (a local start path is
// taken relative to doc_dir); null when the dialog lacks a required item
// or the browser's resources cannot be read.  Without filters the single
// filter "All Files" ("*.*;*").
DirList* ft_DirListCreate(GlxDialog* dialog, const GlxChar* start, const GlxChar* doc_dir,
                          const DirListHooks* hooks, void* host_data, const std::vector<DirFilter>* filters);
void ft_DirListDestroy(DirList* dl);
// Gives the dialog's items to this browser (filters, list, places).
void ft_DirListActivate(DirList* dl);
const GlxChar* ft_DirListPath(const DirList* dl);
int  ft_DirListSetPath(DirList* dl, const GlxChar* path);
void ft_DirListSetFilter(DirList* dl, const GlxChar* text);
int  ft_DirListReload(DirList* dl);
int  ft_DirListRefresh(DirList* dl);
void ft_DirListNoOp(DirList* dl);

// The DIR_FILE_FILTER text of a dialog (new string; strip: the white space
// around it removed); null without the item or when memory runs out.
GlxChar* ft_DirListFilterText(GlxDialog* dialog, int strip);
// The selected row's name when it is a file (new string), else null (also
// when memory runs out).
GlxChar* ft_DirListSelectedFile(DirList* dl);
// Selects the next (+1) or previous (-1) file row; the row, or -1.
int ft_DirListSelectFile(DirList* dl, int direction);

// Input as the user gives it: a click on a row (the press), a choice in a
// pop-up.  The kit delivers these through the items' notify hooks; tests
// and hosts use them to act as the user would.
void ft_DirListChooseGo(DirList* dl, int row);
void ft_DirListChooseType(DirList* dl, int row);
// The new-directory dialog of the process (null before the first browser).
struct GlxConfirm* ft_DirListNewDirDialog();
// Frees the browser's resources and the new-directory dialog (shut-down,
// after every browser was destroyed).
void ft_DirListShutdown();
