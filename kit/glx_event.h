// glx_event.h - the kit's event loop, client events, timers and input
// events.
//
// One thread runs the kit: the thread that first starts the user
// interface (glx_UiStart, or any call that needs it).  The loop can nest:
// glx_EventLoopRun runs until glx_EventLoopStop asks the innermost running
// loop to end; a stop request made while no loop runs does nothing.
// Client events (GlxEvent) are queued in order and run by the loop;
// glx_EventPostAsync may be called from any thread and wakes the loop (the
// events wait when the user interface has not started yet).  Everything
// else here, timers included, belongs to the kit's thread; timers fire as
// the loop runs.
//
// Input events (GlxInputEvent) carry the kit's numbers: types 1 button
// pressed, 2 button released, 4 pointer moved with a button held, 8 key
// pressed, 9 key released, 14 pointer moved without a button, 10 pointer
// entered, 11 pointer left; modifier word 4 shift, 2 control, 1 alt; the
// key codes of GlxKey.  Positions are item coordinates, y growing upwards.
#pragma once
#include <cstdint>
#include "kit/glx_object.h"

// ---- the user interface ---------------------------------------------------
// Start the user-interface side of the kit (creates the application
// object on first call; later calls do nothing).  Every call below that
// needs it starts it itself.
void glx_UiStart();
bool glx_UiIsStarted();
// The kit's preferences: named settings a program gives the kit (a null
// value removes one); the value set, or null.
void glx_UiSetPreference(const char* name, const char* value);
const char* glx_UiPreference(const char* name);
// The kit's display record: an opaque token that exists while the kit
// runs (a handler may "touch" it to make sure the display is open).
void* glx_Display();

// ---- loops -------------------------------------------------------------------
void glx_EventLoopRun();       // returns after glx_EventLoopStop
void glx_EventLoopStop();      // ask the innermost running loop to end
int  glx_EventLoopDepth();     // loops now running, 0 outside any
// Handle the events queued so far (including timers that are due) and
// return; does not block.
void glx_EventProcessPending();

// The idle hook runs once each time the loop has handled everything that
// was queued and is about to wait.
typedef void (*GlxIdleHook)(void* data);
void glx_EventSetIdleHook(GlxIdleHook hook, void* data);

// ---- client events -------------------------------------------------------------
struct GlxEvent;
// Handler: its result 1 means handled; the event is destroyed afterwards.
typedef int (*GlxEventHandler)(GlxEvent* event);
GlxEvent* glx_EventCreate();
void  glx_EventSetHandler(GlxEvent* e, GlxEventHandler handler);
void  glx_EventSetPriority(GlxEvent* e, int priority);   // kept; delivery stays in order
void  glx_EventSetData(GlxEvent* e, void* data);
void* glx_EventGetData(const GlxEvent* e);
int   glx_EventGetPriority(const GlxEvent* e);
void  glx_EventDestroy(GlxEvent* e);                      // an event never posted
// Post from the loop's thread; the event runs behind everything queued.
void  glx_EventPost(GlxEvent* e);
// Post from any thread and wake the loop.
void  glx_EventPostAsync(GlxEvent* e);
// The loop wake-up hook (for callers that post by other means).
void  glx_EventWakeUp();

// ---- timers ----------------------------------------------------------------------
struct GlxTimer;
typedef void (*GlxTimerFunc)(GlxTimer* timer, void* data);
GlxTimer* glx_TimerCreate();
// Period = seconds + nanoseconds; recurrent timers fire until stopped.
void glx_TimerInit(GlxTimer* t, long seconds, long nanoseconds, bool recurrent,
                   GlxTimerFunc callback, void* data);
void glx_TimerStart(GlxTimer* t);    // (re)starts the period
void glx_TimerStop(GlxTimer* t);
bool glx_TimerIsRunning(const GlxTimer* t);
void glx_TimerDestroy(GlxTimer* t);  // null is fine; stops first

// ---- input events ------------------------------------------------------------------
enum GlxInputType {
    GLX_INPUT_BUTTON_DOWN = 1,
    GLX_INPUT_BUTTON_UP = 2,
    GLX_INPUT_DRAG = 4,
    GLX_INPUT_KEY_DOWN = 8,
    GLX_INPUT_KEY_UP = 9,
    GLX_INPUT_ENTER = 10,
    GLX_INPUT_LEAVE = 11,
    GLX_INPUT_MOTION = 14,
    GLX_INPUT_WHEEL = 15,        // the wheel over a drawing area: detail = notches, > 0 away from the user
    GLX_INPUT_RESIZE = 20,       // window configuration (GLX_M_WINDOW_EVENT)
    GLX_INPUT_CLOSE = 21,        // the window's close box
    GLX_INPUT_ACTIVATE = 22,     // the window became the active window (GLX_M_WINDOW_EVENT)
    GLX_INPUT_DEACTIVATE = 23,   // the window stopped being the active one: another window (a
                                 // modal dialog, another program) took the keyboard (GLX_M_WINDOW_EVENT)
    GLX_INPUT_COVERED = 24,      // another window of the program (not a pop-up) opened, over this
                                 // one (GLX_M_WINDOW_EVENT)
};
enum GlxModifier { GLX_MOD_ALT = 1, GLX_MOD_CONTROL = 2, GLX_MOD_SHIFT = 4 };

// Key codes: printable keys give their character; the others the
// codes below (X keysym numbers less 0x300, page keys excepted).
enum GlxKey {
    GLX_KEY_BACKSPACE = 64520, GLX_KEY_TAB = 64521, GLX_KEY_RETURN = 64525,
    GLX_KEY_ESCAPE = 64539, GLX_KEY_PAGE_UP = 64065, GLX_KEY_PAGE_DOWN = 64066,
    GLX_KEY_HOME = 64592, GLX_KEY_LEFT = 64593, GLX_KEY_UP = 64594, GLX_KEY_RIGHT = 64595,
    GLX_KEY_DOWN = 64596, GLX_KEY_END = 64599, GLX_KEY_INSERT = 64611,
    GLX_KEY_NUM_LOCK = 64639, GLX_KEY_KP_ENTER = 64653, GLX_KEY_KP_MULTIPLY = 64682,
    GLX_KEY_KP_ADD = 64683, GLX_KEY_KP_SUBTRACT = 64685, GLX_KEY_KP_DIVIDE = 64687,
    GLX_KEY_KP_0 = 64688, GLX_KEY_F1 = 64702, GLX_KEY_F12 = 64713,
    GLX_KEY_SHIFT_L = 64737, GLX_KEY_SHIFT_R = 64738, GLX_KEY_CONTROL_L = 64739,
    GLX_KEY_CONTROL_R = 64740, GLX_KEY_CAPS_LOCK = 64741, GLX_KEY_SHIFT_LOCK = 64742,
    GLX_KEY_ALT_L = 64745, GLX_KEY_ALT_R = 64746, GLX_KEY_DELETE = 64767,
};

struct GlxWindow;
struct GlxDialogItem;
struct GlxInputEvent {
    int type;                    // GlxInputType
    int modifiers;               // GlxModifier bits
    int x, y;                    // item (or window) coordinates, y up
    int button;                  // 0 left, 1 middle, 2 right
    int click_count;             // 1, 2 for a double click
    int key;                     // key code
    uint32_t time;               // milliseconds, wrapping
    GlxWindow* window;           // the window it happened in
    GlxDialogItem* item;         // the item that receives it, or null
    int detail;                  // configuration events: bit 0 moved, bit 1 resized
    int ch;                      // key events: the key's character (UTF-16 unit), 0 for keys
                                 // without one; any value, also those the key codes above use
};

// Input filters see every input event before its item; a filter that
// returns 1 swallows the event.  Filters form a stack: the newest runs
// first.
typedef int (*GlxInputFilter)(const GlxInputEvent* event, void* data);
void glx_EventPushInputFilter(GlxInputFilter filter, void* data);
void glx_EventPopInputFilter();
// A window that waits for the user's answer in a nested loop (a question,
// a file dialog) takes input whatever the code around it filters: the
// filters pushed before the suspension sleep until it is resumed; those
// pushed during it run as usual.  Suspensions nest.
void glx_EventSuspendInputFilters();
void glx_EventResumeInputFilters();

// Double-click interval in milliseconds (presses closer in time and
// place count up the click count).
int  glx_EventDoubleClickInterval();
void glx_EventSetDoubleClickInterval(int milliseconds);

// Deliver a synthetic input event to a window as if it came from the
// screen (tests and plug-in bridges): filters, then the item under the
// point (or the focused item for keys).  Returns 1 when handled.
int  glx_EventDeliverInput(GlxWindow* window, GlxInputEvent* event);
