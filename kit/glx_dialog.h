// glx_dialog.h - dialogs, confirmations, notices, dialog items and menus.
//
// A dialog is a window with a list of items; items are found by tag
// (glx_DialogFindItem, searching containers and notebook pages).  Dialogs
// are usually loaded from a resource (glx_ObjectLoad); docs/kit.md gives
// the keys.  Every item has an owner (its dialog, container or notebook
// page), a rectangle in its owner's y-up coordinates, an enabled and a
// shown state (active = both, and the owner active), and a notify hook
// that runs when the user changes the item (a click, a new text, a
// choice).  Commands: an item that issues a command (buttons, palettes,
// menu entries) calls glx_IssueCommand with its command tag, which goes
// to the item's dialog: its class's GLX_M_ISSUE_COMMAND slot, then the
// dialog's command hook, then the kit's global command hook.
//
// Items map onto the host's widgets; the plain dialog item is the drawing
// area of glx_window.h.
#pragma once
#include "kit/glx_window.h"
#include "kit/glx_color.h"

struct GlxDialogItem;
struct GlxDialog;
struct GlxMenu;
struct GlxFont;

typedef void (*GlxItemNotify)(GlxDialogItem* item, GlxInputEvent* event);
typedef int  (*GlxCommandHook)(GlxObject* target, GlxTag command, void* data, void* hook_data);

struct GlxDialogItem {
    GlxObject object;
    GlxRect rect;                // in the owner, y up
    GlxObject* owner;            // dialog, container or notebook page
    GlxDialog* dialog;           // the dialog it belongs to
    unsigned flags;              // GLX_ITEM_* bits
    GlxTag command;              // issued by buttons, palettes; default: the item's tag
    GlxChar* title;              // owned; label text
    long value;                  // toggles, sliders, scroll bars, choices, notebooks
    long minimum, maximum;       // sliders and scroll bars
    GlxItemNotify notify;
    void* device;                // a drawing device attached (GLX_M_SET_DEVICE)
    GlxCursor* cursor;           // null: the window's
    GlxObjectList children;      // containers and notebooks (pages); pages hold items
    const GlxColor* colors[8];   // colour attributes (GLX_ITEM_COLOR_*); null: the kit's default
};
// Colour attributes of an item; shared colours.
enum GlxItemColor {
    GLX_ITEM_COLOR_FOREGROUND = 0, GLX_ITEM_COLOR_BACKGROUND = 2,
    GLX_ITEM_COLOR_LIGHT = 4,    // the lit edge of a border
    GLX_ITEM_COLOR_SHADOW = 6,   // the shaded edge of a border
};
enum GlxItemFlags {
    GLX_ITEM_DISABLED = 0x1, GLX_ITEM_HIDDEN = 0x2, GLX_ITEM_BORDER = 0x4,
    GLX_ITEM_DEFAULT = 0x8,   // the dialog's default button
    // A drawing area whose Tab and Shift+Tab are keys of its own (its key
    // method gets them); the focus does not move on with them.
    GLX_ITEM_TAKES_TAB = 0x10,
};

struct GlxDialog {
    GlxWindow window;
    GlxObjectList items;
    GlxCommandHook command_hook;
    void* command_hook_data;
    void* driver;                // the kit's peer
};

// Confirmation buttons and their flags.
enum GlxConfirmButton {
    GLX_CONFIRM_OK = 0x1, GLX_CONFIRM_CANCEL = 0x2, GLX_CONFIRM_APPLY = 0x4,
    GLX_CONFIRM_RESET = 0x8, GLX_CONFIRM_DEFAULTS = 0x10, GLX_CONFIRM_HELP = 0x20,
    GLX_CONFIRM_STANDARD = 0x100,   // the standard button row is shown
};
// Apply hook: its result 1 means success (then, for OK, the dialog closes).
typedef int (*GlxConfirmHook)(GlxDialog* dialog, GlxDialogItem* item, void* data);
struct GlxConfirm {
    GlxDialog dialog;
    unsigned buttons;            // GlxConfirmButton bits shown
    GlxConfirmHook apply, cancel, reset, defaults;
    void* hook_data;
};

// Notices: a message with OK, or Yes / No (and Cancel) when answering.
enum GlxNoticeAnswer { GLX_NOTICE_OK = 1, GLX_NOTICE_YES = 1, GLX_NOTICE_NO = 2, GLX_NOTICE_CANCEL = 3 };
typedef int (*GlxNoticeHook)(struct GlxNotice* notice, GlxInputEvent* event);
struct GlxNotice {
    GlxDialog dialog;
    GlxChar* text;               // owned
    int answering;               // Yes/No instead of OK
    int cancel;                  // a Cancel button too
    GlxChar* yes_label;          // owned, null: "Yes"
    GlxChar* no_label;           // owned, null: "No"
    GlxNoticeHook ok_hook, yes_hook, no_hook, cancel_hook, close_hook;
};

GlxClass* glx_DialogClassGet();
#define glx_DialogClass (glx_DialogClassGet())
GlxClass* glx_ConfirmClassGet();
#define glx_ConfirmClass (glx_ConfirmClassGet())
GlxClass* glx_NoticeClassGet();
#define glx_NoticeClass (glx_NoticeClassGet())
GlxClass* glx_DialogItemClassGet();    // drawing area
#define glx_DialogItemClass (glx_DialogItemClassGet())
GlxClass* glx_LabelClassGet();
#define glx_LabelClass (glx_LabelClassGet())
GlxClass* glx_ButtonClassGet();
#define glx_ButtonClass (glx_ButtonClassGet())
GlxClass* glx_TextItemClassGet();
#define glx_TextItemClass (glx_TextItemClassGet())
GlxClass* glx_ToggleClassGet();
#define glx_ToggleClass (glx_ToggleClassGet())
GlxClass* glx_PaletteClassGet();
#define glx_PaletteClass (glx_PaletteClassGet())
GlxClass* glx_ChoiceClassGet();        // option menu (pop-up list)
#define glx_ChoiceClass (glx_ChoiceClassGet())
GlxClass* glx_ComboClassGet();         // editable combo list
#define glx_ComboClass (glx_ComboClassGet())
GlxClass* glx_ListViewClassGet();
#define glx_ListViewClass (glx_ListViewClassGet())
GlxClass* glx_SliderClassGet();
#define glx_SliderClass (glx_SliderClassGet())
GlxClass* glx_ScrollBarClassGet();
#define glx_ScrollBarClass (glx_ScrollBarClassGet())
GlxClass* glx_ContainerClassGet();
#define glx_ContainerClass (glx_ContainerClassGet())
GlxClass* glx_NotebookClassGet();
#define glx_NotebookClass (glx_NotebookClassGet())
GlxClass* glx_NotebookPageClassGet();
#define glx_NotebookPageClass (glx_NotebookPageClassGet())
GlxClass* glx_MenuClassGet();
#define glx_MenuClass (glx_MenuClassGet())
GlxClass* glx_MenuBarClassGet();
#define glx_MenuBarClass (glx_MenuBarClassGet())

// ---- dialogs -------------------------------------------------------------------
GlxDialog* glx_DialogCreate(const GlxRect* rect, const char* title);
void glx_DialogOpen(GlxDialog* d);          // an open dialog is raised instead
void glx_DialogClose(GlxDialog* d);
void glx_DialogAddItem(GlxDialog* d, GlxDialogItem* item);   // the dialog owns it
GlxDialogItem* glx_DialogFindItem(const GlxDialog* d, GlxTag tag);
GlxDialogItem* glx_DialogFindItemNamed(const GlxDialog* d, const char* tag);
void glx_DialogSetCommandHook(GlxDialog* d, GlxCommandHook hook, void* data);
GlxMenu* glx_DialogGetMenuBar(const GlxDialog* d);
void glx_DialogSetMenuBar(GlxDialog* d, GlxMenu* bar);

// Issue a command to a target (a dialog or an item: an item's command goes
// to its dialog).  1 when something handled it.
int  glx_IssueCommand(GlxObject* target, GlxTag command, void* data);
void glx_SetGlobalCommandHook(GlxCommandHook hook, void* data);

// ---- confirmations ---------------------------------------------------------------
GlxConfirm* glx_ConfirmCreate(const GlxRect* rect, const char* title);
void glx_ConfirmSetApply(GlxConfirm* c, GlxConfirmHook hook);
void glx_ConfirmSetCancel(GlxConfirm* c, GlxConfirmHook hook);
void glx_ConfirmSetReset(GlxConfirm* c, GlxConfirmHook hook);
void glx_ConfirmSetDefaults(GlxConfirm* c, GlxConfirmHook hook);
void glx_ConfirmSetHookData(GlxConfirm* c, void* data);
void glx_ConfirmShowApply(GlxConfirm* c);
void glx_ConfirmSetButtonFlag(GlxConfirm* c, unsigned flag, bool on);
// Press a button as the user would (GLX_CONFIRM_OK ... HELP).  The result
// of the action (1 success).
int  glx_ConfirmPress(GlxConfirm* c, unsigned button);

// ---- notices ---------------------------------------------------------------------
GlxNotice* glx_NoticeCreate();
void glx_NoticeSetText(GlxNotice* n, const GlxChar* text);
void glx_NoticeSetTitle(GlxNotice* n, const GlxChar* title);
void glx_NoticeSetAnswering(GlxNotice* n, bool answering, bool cancel);
void glx_NoticeSetLabels(GlxNotice* n, const GlxChar* yes, const GlxChar* no);
void glx_NoticeSetHooks(GlxNotice* n, GlxNoticeHook ok, GlxNoticeHook yes, GlxNoticeHook no,
                        GlxNoticeHook cancel);
void glx_NoticeSetCloseHook(GlxNotice* n, GlxNoticeHook close);
void glx_NoticeOpen(GlxNotice* n);
// Press a button (GLX_NOTICE_OK/YES, NO, CANCEL; 0 the close box) as the
// user would: the notice is taken down, then the hook runs.
void glx_NoticePress(GlxNotice* n, int answer);

// ---- items -------------------------------------------------------------------------
// Process-wide: told of each item as it is destroyed, before its memory
// goes (the higher layers that keep an item's address drop it there).
// Returns the hook it replaces.
using GlxItemGoingHook = void (*)(GlxDialogItem* item);
GlxItemGoingHook glx_SetItemGoingHook(GlxItemGoingHook hook);
GlxDialogItem* glx_ItemCreate(const GlxClass* cls, GlxTag tag, const GlxRect* rect);
void glx_ItemEnable(GlxDialogItem* item);
void glx_ItemDisable(GlxDialogItem* item);
bool glx_ItemIsEnabled(const GlxDialogItem* item);
void glx_ItemShow(GlxDialogItem* item);
void glx_ItemHide(GlxDialogItem* item);
bool glx_ItemIsShown(const GlxDialogItem* item);
// True when the item is wide enough for its title as the host draws it (a
// label's text, a toggle's box and text): nothing of it is cut off.
bool glx_ItemTitleFits(const GlxDialogItem* item);
bool glx_DialogItemIsActive(const GlxDialogItem* item);
GlxObject* glx_DialogItemGetOwner(const GlxDialogItem* item);
void glx_ItemSetNotify(GlxDialogItem* item, GlxItemNotify notify);
void glx_ItemSetTitle(GlxDialogItem* item, const GlxChar* title);
void glx_ItemSetTitleNative(GlxDialogItem* item, const char* title);
// A label wraps its title from then on: at blanks, and anywhere in a run of
// more than 20 characters without one, so no part of it is cut off.
void glx_LabelSetWrapping(GlxDialogItem* label);
void glx_ItemSetRect(GlxDialogItem* item, const GlxRect* rect);   // calls GLX_M_RESIZE
// Attachments: the edges of an item that keep their distance from the same
// edges of its owner when the owner (a dialog's window, a container)
// changes size.  Both edges of an axis: the item stretches; the far edge
// only (right; top, as y grows upwards): it moves; otherwise it stays.
// Default left and top; resources give them as "Attach" (the bits below).
enum GlxAttach { GLX_ATTACH_LEFT = 1, GLX_ATTACH_RIGHT = 2, GLX_ATTACH_BOTTOM = 4, GLX_ATTACH_TOP = 8 };
void glx_ItemSetAttach(GlxDialogItem* item, unsigned edges);
unsigned glx_ItemGetAttach(const GlxDialogItem* item);
void glx_ItemGetRect(const GlxDialogItem* item, GlxRect* rect);
// The item's rectangle in its window's coordinates (owners' offsets added).
void glx_ItemGetWindowRect(const GlxDialogItem* item, GlxRect* rect);
// Colour attributes 0 to 7: defaults black, -, white, -, white, -, grey
// (dark), -; odd ones default to black.
const GlxColor* glx_ItemGetColor(const GlxDialogItem* item, int attr);
void glx_ItemSetColor(GlxDialogItem* item, int attr, const GlxColor* color);  // kept shared
// Stroke a rectangle with a one-pixel border: light on the top and left,
// shadow on the bottom and right, the inside filled with `fill` (null: not
// filled).  For raised and pushed-in looks swap the two.
void glx_ItemDrawBorder(const GlxRect* rect, const GlxColor* light, const GlxColor* shadow,
                        const GlxColor* fill);
GlxCursor* glx_ItemGetCursor(const GlxDialogItem* item);
void glx_ItemSetCursor(GlxDialogItem* item, GlxCursor* cursor);   // through GLX_M_SET_CURSOR
void glx_ItemInvalidate(GlxDialogItem* item);   // repaint (drawing areas: the draw method)
void glx_ItemSetFocus(GlxDialogItem* item);
// Press a button (or toggle a toggle) as the user would: notify, command.
void glx_ItemClick(GlxDialogItem* item);
// The drawing area's backing image (the kit's; null for other items).
GlxImage* glx_ItemBackingImage(GlxDialogItem* item);

// Text items.
void     glx_TextItemSetText(GlxDialogItem* item, const GlxChar* text);
void     glx_TextItemSetTextNative(GlxDialogItem* item, const char* text);
GlxChar* glx_TextItemGetText(const GlxDialogItem* item);   // new string
// The text as an integer; raises "Syntax"/"Extra text after integer" when
// it is not one.
long     glx_TextItemGetInteger(const GlxDialogItem* item);
void     glx_TextItemSetSelectionMode(GlxDialogItem* item, int mode);  // 1: select all on focus
void     glx_TextItemSelectAll(GlxDialogItem* item);   // typing then replaces the whole text
// Selects `length` characters from `from` (clamped to the text) and
// scrolls the field so that the selection is in view; a negative `from`
// or a length of 0 or less clears the selection.
void     glx_TextItemSetSelection(GlxDialogItem* item, int from, int length);
// The selection: its first character and length (-1 and 0 when none).
void     glx_TextItemGetSelection(const GlxDialogItem* item, int* from, int* length);
// The text's characters [from, from + length) lie inside the field's
// visible width (1) or not (0).
int      glx_TextItemShowsRange(const GlxDialogItem* item, int from, int length);
// Hide what is typed (password fields): 1 shows bullets, 0 the text.
void     glx_TextItemSetSecret(GlxDialogItem* item, int secret);
int      glx_TextItemIsSecret(const GlxDialogItem* item);
// Type text as the user would (appends, then notifies).
void     glx_TextItemType(GlxDialogItem* item, const char* utf8);
// With `on`, the keys pressed in the text item go to the input filters
// first (as the keys of drawing areas and lists do): a key a filter takes
// goes no further, so a filter may take Tab, Return or the arrows for
// itself; the others reach the field as usual.
void     glx_TextItemSetKeysToFilters(GlxDialogItem* item, int on);

// Toggles, sliders, scroll bars, choices, notebooks: the value.
void glx_ToggleSetValue(GlxDialogItem* item, int on);
int  glx_ToggleGetValue(const GlxDialogItem* item);
void glx_ItemSetValue(GlxDialogItem* item, long value);
long glx_ItemGetValue(const GlxDialogItem* item);
void glx_ItemSetRange(GlxDialogItem* item, long minimum, long maximum);
// Scroll bars: the step of an arrow and of a click beside the thumb (the
// thumb's length stands for the page step).
void glx_ScrollBarSetSteps(GlxDialogItem* item, long line, long page);

// Lists: choices, combos and list views hold rows of text.
void glx_ListSetStrings(GlxDialogItem* item, const GlxChar* const* strings, int count);
void glx_ListAppendNative(GlxDialogItem* item, const char* text);
int  glx_ListCount(const GlxDialogItem* item);
GlxChar* glx_ListGetString(const GlxDialogItem* item, int row);   // new string, null out of range
int  glx_ListGetSelection(const GlxDialogItem* item);             // row or -1
void glx_ListSetSelection(GlxDialogItem* item, int row);
// List views: selection mode (0 none, 1 single, 2 multiple) and a cell
// painter that draws each row (port open on the list's image, clip = cell).
typedef void (*GlxCellPainter)(GlxDialogItem* list, int row, int column, const GlxRect* cell,
                               void* data);
void glx_ListViewSetSelectionMode(GlxDialogItem* item, int mode);
void glx_ListViewSetCellPainter(GlxDialogItem* item, GlxCellPainter painter, void* data);
// The row and column under a point of the item (y up); false outside.
bool glx_ListViewPointToCell(const GlxDialogItem* item, int x, int y, int* row, int* column);

// Palettes: a grid of cells with images and tags; a release on a cell
// selects it and issues the palette's command with the cell's tag as data.
void glx_PaletteSetGrid(GlxDialogItem* item, int rows, int columns, int cell_w, int cell_h);
int  glx_PaletteRows(const GlxDialogItem* item);
int  glx_PaletteColumns(const GlxDialogItem* item);
void glx_PaletteItemSetImage(GlxDialogItem* item, int row, int column, GlxImage* image); // keeps it
GlxImage* glx_PaletteItemGetImage(const GlxDialogItem* item, int row, int column);
void glx_PaletteItemSetTag(GlxDialogItem* item, int row, int column, GlxTag tag);
GlxTag glx_PaletteItemGetTag(const GlxDialogItem* item, int row, int column);
// A cell's name, drawn at its foot below its picture (in its middle when
// it has no picture); null or "" takes it away.  The text is copied.
void glx_PaletteItemSetTitle(GlxDialogItem* item, int row, int column, const GlxChar* title);
GlxChar* glx_PaletteItemGetTitle(const GlxDialogItem* item, int row, int column);   // new string
// A disabled cell is drawn greyed and ignores clicks.  A click on an
// enabled cell issues the cell's tag as a command; when nothing takes it,
// the palette's command with the cell's tag as data.
void glx_PaletteItemEnable(GlxDialogItem* item, int row, int column, bool enabled);
bool glx_PaletteItemIsEnabled(const GlxDialogItem* item, int row, int column);
// Select the cell of a tag (false when none has it), or by position.
bool glx_PaletteSelectItem(GlxDialogItem* item, GlxTag tag);
void glx_PaletteSelectCell(GlxDialogItem* item, int row, int column);
// No cell selected (momentary palettes let go of the pressed cell).
void glx_PaletteClearSelection(GlxDialogItem* item);
bool glx_PaletteGetSelection(const GlxDialogItem* item, int* row, int* column);

// Notebooks: pages are notebook-page items holding items of their own.
typedef void (*GlxPageShownHook)(GlxDialogItem* notebook, GlxDialogItem* page, void* data);
GlxDialogItem* glx_NotebookAddPage(GlxDialogItem* notebook, GlxTag tag, const char* title);
int  glx_NotebookPageCount(const GlxDialogItem* notebook);
GlxDialogItem* glx_NotebookPageAt(const GlxDialogItem* notebook, int index);
void glx_NotebookShowPage(GlxDialogItem* notebook, int index);
int  glx_NotebookCurrentPage(const GlxDialogItem* notebook);
void glx_NotebookSetPageShownHook(GlxDialogItem* notebook, GlxPageShownHook hook, void* data);
// Containers and pages: add an item (owned).
void glx_ContainerAddItem(GlxDialogItem* container, GlxDialogItem* item);

// ---- menus -------------------------------------------------------------------------------
// A menu holds entries (title, command tag, toggle state); choosing an
// entry issues its command to the menu's dialog (or the global hook).
GlxMenu* glx_MenuCreate(const char* title);
void glx_MenuDestroy(GlxMenu* menu);
int  glx_MenuAddEntry(GlxMenu* menu, const char* title, GlxTag command, bool toggle);
int  glx_MenuAddSubmenu(GlxMenu* menu, GlxMenu* submenu);   // a menu bar's menus
int  glx_MenuCount(const GlxMenu* menu);
int  glx_MenuFindEntry(const GlxMenu* menu, GlxTag command);  // index or -1, nested
// The commands of the menu's entries, nested menus included, each once, in
// the order glx_MenuFindEntry searches them: how many there are, of which
// at most `capacity` are written to `out`.
int  glx_MenuCommands(const GlxMenu* menu, GlxTag* out, int capacity);
void glx_MenuSetEntryToggle(GlxMenu* menu, GlxTag command, bool on);
bool glx_MenuGetEntryToggle(const GlxMenu* menu, GlxTag command);
// The font an entry's title is drawn in (null: the menu's own font); a
// clone of the menu keeps it.
void glx_MenuSetEntryFont(GlxMenu* menu, GlxTag command, const GlxFont* font);
const GlxFont* glx_MenuGetEntryFont(const GlxMenu* menu, GlxTag command);
void glx_MenuEnableEntry(GlxMenu* menu, GlxTag command, bool enabled);
// Whether the entry with the command (nested menus searched) can be chosen;
// false when no entry has it.
bool glx_MenuEntryIsEnabled(const GlxMenu* menu, GlxTag command);
// Choose an entry as the user would; false when no entry has the command.
bool glx_MenuChoose(GlxMenu* menu, GlxTag command);
// Click the entry in its popped-up host menu, as a user's mouse does (the
// command runs inside the menu's release event); false as above.
bool glx_MenuClickEntry(GlxMenu* menu, GlxTag command);
// Menus change while shown (a menu bar follows its window's view; the
// Window menu lists the windows); a shown menu bar follows at once.
// Indexes count a menu's entries and submenus (not separators); -1 or an
// index past the end appends.  The inserted index, or -1.
int  glx_MenuInsertEntry(GlxMenu* menu, int index, const char* title, GlxTag command, bool toggle);
// The menu takes the submenu (-1 when it holds it already).
int  glx_MenuInsertSubmenu(GlxMenu* menu, int index, GlxMenu* submenu);
// A submenu shown in several menus (the frame's Window menu in every
// window's menu bar): not owned, and its commands go to the global hook.
// Destroying it takes it out of every menu that shows it.
int  glx_MenuInsertShared(GlxMenu* menu, int index, GlxMenu* submenu);
// Removes (and destroys) the first entry of the menu itself with the command.
bool glx_MenuRemoveEntry(GlxMenu* menu, GlxTag command);
// Takes a submenu out; the caller owns it again (a shared one stays its owner's).
bool glx_MenuRemoveSubmenu(GlxMenu* menu, GlxMenu* submenu);
int  glx_MenuIndexOf(const GlxMenu* menu, const GlxMenu* submenu);   // -1: not in it
// The nested submenu with the object tag (shared ones not searched), or null.
GlxMenu* glx_MenuFindSubmenu(const GlxMenu* menu, GlxTag tag);
void glx_MenuSetEntryTitle(GlxMenu* menu, GlxTag command, const GlxChar* title);
GlxChar* glx_MenuGetEntryTitle(const GlxMenu* menu, GlxTag command);   // new string; "" for no entry
