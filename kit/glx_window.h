// glx_window.h - the kit's windows, drawing items and cursors.
//
// A window is a kit object shown on the screen.  Windows hold items
// (glx_dialog.h); the plain dialog item (glx_DialogItemClass) is a drawing
// area: it has a backing image at the screen depth, its class's draw
// method (GLX_M_DRAW) paints into that image through the drawing port
// (opened by GLX_M_OPEN_PORT, clipped to the exposed rectangles), and the
// image is then shown.  The window's backing image is made when first
// needed outside a paint event; until then exposures paint straight onto
// the screen's copy of the window through the same port calls.  Input reaches the item's input slots
// (GLX_M_BUTTON_DOWN ... GLX_M_ENTER_LEAVE) after the input filters;
// size changes call GLX_M_RESIZE, focus GLX_M_FOCUS_IN/OUT.
//
// Window and item rectangles are in the kit's y-up coordinates: a
// window's rectangle is on the screen (origin bottom-left of the screen),
// an item's inside its window.
#pragma once
#include "kit/glx_object.h"
#include "kit/glx_event.h"
#include "kit/glx_rect.h"
#include "kit/glx_string.h"

struct GlxImage;
struct GlxCursor;

enum GlxWindowFlags {
    GLX_WINDOW_NO_CLOSE = 0x1,       // no close box
    GLX_WINDOW_NO_RESIZE = 0x2,
    GLX_WINDOW_MODAL = 0x4,          // blocks input to other windows while open
    GLX_WINDOW_TOOL = 0x8,           // tool (palette) window
    GLX_WINDOW_POPUP = 0x10,         // borderless pop-up (tool tips): no caption or frame, takes no focus
    GLX_WINDOW_FULL_SCREEN = 0x20,   // no caption or frame: with the screen's rectangle it covers the screen
    GLX_WINDOW_STAY_ON_TOP = 0x800,  // above other windows of the program
};

enum { GLX_WINDOW_MAX_SIZE = 4096 };   // pixels a side; larger rectangles are cut

struct GlxWindow {
    GlxObject object;
    GlxRect rect;                    // on the screen, y up
    unsigned flags;                  // GlxWindowFlags
    GlxChar* title;                  // owned
    GlxWindow* parent;               // a window inside a multi-document container, or null
    int is_open;
    // Called when the close box is used; return 1 to let the window close.
    int (*close_hook)(GlxWindow* window, void* data);
    void* close_hook_data;
};

GlxClass* glx_WindowClassGet();
#define glx_WindowClass (glx_WindowClassGet())

GlxWindow* glx_WindowCreate(const GlxRect* rect, const char* title);
void glx_WindowOpen(GlxWindow* w);       // show
void glx_WindowClose(GlxWindow* w);      // hide (the object stays)
// The close box: the host's close request, which runs the close hook (it may
// destroy the window).  Returns 1 when the window closed, 0 when it stayed.
int glx_WindowRequestClose(GlxWindow* w);
bool glx_WindowIsOpen(const GlxWindow* w);
// True once the host has put the opened window on the screen: it is
// exposed and its content was painted since it was last opened.
bool glx_WindowIsShown(const GlxWindow* w);
// Bring the window to the front and make it active; a minimised window is
// shown again first.
void glx_WindowRaise(GlxWindow* w);
// Bring an open window to the front and leave the keys where they are (a
// tool window that follows what the user does in another window).
void glx_WindowBringForward(GlxWindow* w);
// True while the window (its frame, for one inside a container) is the
// window that takes the keys.
bool glx_WindowIsActive(const GlxWindow* w);
void glx_WindowSetTitle(GlxWindow* w, const GlxChar* title);
void glx_WindowSetTitleNative(GlxWindow* w, const char* title);
const GlxChar* glx_WindowGetTitle(const GlxWindow* w);
void glx_WindowSetFlags(GlxWindow* w, unsigned flags);
unsigned glx_WindowGetFlags(const GlxWindow* w);
void glx_WindowSetRect(GlxWindow* w, const GlxRect* rect);
void glx_WindowGetRect(const GlxWindow* w, GlxRect* rect);
// Place the window in the middle of the screen.
void glx_WindowCenter(GlxWindow* w);
// Place the window against a rectangle on the screen (null: the screen
// itself), one code for each axis: GLX_PLACE_START aligns the starting
// edges (left, top), GLX_PLACE_CENTER centres, GLX_PLACE_END aligns the
// far edges, GLX_PLACE_AFTER puts the window just outside the far edge
// (right of, below).  The window is then moved into the screen.
enum GlxPlace { GLX_PLACE_START = 3, GLX_PLACE_CENTER = 6, GLX_PLACE_END = 9, GLX_PLACE_AFTER = 11 };
void glx_WindowPlace(GlxWindow* w, const GlxRect* anchor, int hcode, int vcode);
// A rectangle given in the window's coordinates (y up), on the screen (y
// up from the screen's bottom edge), for a window inside a container too.
void glx_WindowRectToScreen(const GlxWindow* w, const GlxRect* in, GlxRect* out);
// The pointer position in window coordinates (y up).
void glx_WindowGetPointer(const GlxWindow* w, int* x, int* y);
void glx_WindowSetCloseHook(GlxWindow* w, int (*hook)(GlxWindow*, void*), void* data);
// Wait for the next input event of the window in a nested loop: 0 and the
// event, or -1 when the wait ended without one (timeout_ms >= 0 elapsed,
// or the loop was stopped from elsewhere).  Events still reach the item
// they are for only when the waiter does not take them: this call takes
// the event.
int  glx_WindowNextInput(GlxWindow* w, GlxInputEvent* out, long timeout_ms);
// Send the host's own input event for a kit event (types 1, 2, 4, 14, 8,
// 9, 15 with its notches in `detail`; x and y in window coordinates) to the widget under the point, as if
// the user had made it: it goes through the same translation, filters and
// window-class slots as real input (tests).  A press with a `time` was
// made then (milliseconds, the host's clock of input; 0: now).  1 when a
// widget took it.
int  glx_WindowSimulateInput(GlxWindow* w, const GlxInputEvent* event);
// Send a key (a kit key code and GLX_MOD_* modifiers) as the keyboard
// gives it: to the widget with the focus in the active window (the window
// itself when none has it), offered first to the menus' key shortcuts as
// the host offers a typed key, then pressed and released there when no
// shortcut took it (tests).  A value above 0xFFFF is a key that types that
// character beyond 16 bits, as an input method gives one, with no key code
// of its own.  1 when a shortcut or a widget took it, 0 when
// nothing has the keyboard or nothing took it.
int  glx_SimulateTypedKey(int key, int modifiers);
// Render the window with all its items into a new image (tests, snapshots).
GlxImage* glx_WindowSnapshot(GlxWindow* w);
// What the screen shows of the window's content now, as the host last
// painted it (no item is drawn for it, drawing not yet flushed to the
// screen is not in it): the same size and coordinates as the snapshot.
// Null when the host cannot say (tests).
GlxImage* glx_WindowScreenImage(GlxWindow* w);

// The window's busy state: the wait cursor over the window (its input is
// unchanged).  A window that closes drops it.
void glx_WindowSetBusy(GlxWindow* w, bool busy);
bool glx_WindowIsBusy(const GlxWindow* w);
// Maximise the window (a window inside a multi-document container fills
// the container); whether it is maximised now.
void glx_WindowMaximize(GlxWindow* w);
bool glx_WindowIsMaximized(const GlxWindow* w);
// Give a maximised window its own size again (nothing for another one).
void glx_WindowUnmaximize(GlxWindow* w);

// True while a modal window other than this one (or one of its own
// windows) is open: the window is covered and takes no input.
bool glx_WindowIsBlocked(const GlxWindow* w);
// The program's open windows (pop-ups left out), in the order they were
// made: how many there are, of which at most `capacity` are written to
// `out` (tests that walk the program's windows).
int glx_WindowOpenList(GlxWindow** out, int capacity);
// The modal window that takes the input now, or null.
GlxWindow* glx_WindowActiveModal();

// A floating tool window (a palette) passes the key shortcuts it does not
// use itself to the window whose menus hold them: the owner function
// answers that window (the document the tool serves, or the main window)
// at the time of the key, or null for none.  A key that an item of the
// tool window takes (a text field's Ctrl+Z) stays with it.  Null owner:
// the window keeps all its keys (the default).
typedef GlxWindow* (*GlxKeyOwnerFunc)(GlxWindow* tool, void* data);
void glx_WindowSetKeyOwner(GlxWindow* w, GlxKeyOwnerFunc owner, void* data);

// ---- multi-document container -------------------------------------------------------
GlxWindow* glx_MdiCreate(const GlxRect* rect, const char* title);
// Make a window (a dialog loaded from resources) a container: the
// container fills the window's rectangle at every size.
void glx_MdiAttach(GlxWindow* window);
void glx_MdiAddWindow(GlxWindow* container, GlxWindow* child);
void glx_MdiTile(GlxWindow* container);
void glx_MdiCascade(GlxWindow* container);
int  glx_MdiCount(GlxWindow* container);
// The container's active window, or null.
GlxWindow* glx_MdiActive(GlxWindow* container);
// True while the window takes the keyboard: it is the host's active
// window, or the active child of the container that is.
bool glx_WindowHasKeyboard(const GlxWindow* w);

// ---- the icon of every window of the program (null: none) ----
void glx_WindowSetDefaultIcon(const GlxImage* image);
bool glx_WindowHasDefaultIcon();

// ---- cursors ----------------------------------------------------------------------------
enum GlxCursorShape {
    GLX_CURSOR_ARROW = 0, GLX_CURSOR_CROSS, GLX_CURSOR_WAIT, GLX_CURSOR_IBEAM,
    GLX_CURSOR_HAND, GLX_CURSOR_SIZE_ALL, GLX_CURSOR_CUSTOM,
};
GlxCursor* glx_CursorCreate(int shape);
// A cursor from a resource dictionary: "Shape" (TAG, a standard shape's
// name) or "Image" (an image resource, see docs/kit.md) with "HotX",
// "HotY"; null when malformed.
GlxCursor* glx_CursorLoad(GlxResId resource);
void glx_CursorDestroy(GlxCursor* c);
int  glx_CursorShape(const GlxCursor* c);
// The busy cursor on every window of the program (nested: each on needs
// an off).
void glx_CursorBusyOn();
void glx_CursorBusyOff();
bool glx_CursorIsBusy();

// ---- the input method -----------------------------------------------------------------
// One shared object through which text views take composed input (the
// host's input method) while they have the caret.
struct GlxInput {
    GlxObject object;
    GlxDialogItem* item;             // the item that has the caret, or null
    int open;
    int focused;
};
GlxClass* glx_InputClassGet();
#define glx_InputClass (glx_InputClassGet())
void glx_InputOpen(GlxInput* input);
void glx_InputClose(GlxInput* input);
void glx_InputSetWindow(GlxInput* input, GlxDialogItem* item);
void glx_InputFocusIn(GlxInput* input);
void glx_InputFocusOut(GlxInput* input);
