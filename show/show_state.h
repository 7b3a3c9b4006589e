// show_state.h - the slide show: its one state record, the show window and
// the three drawing views through which scenes reach the screen, scene
// changes with their erase and draw effects and timing, show input and
// link actions, launched programs and their environment, the set-up and
// effects dialogs, and the viewer's control panel with its go-to dialog.
//
// One show runs at a time: show_State() is the process's record.  All of
// it runs on the kit's thread.  Steps follow each other through one-shot
// timers (25 ms) that the record's clock arms: the kit's timers in the
// program, a fake clock in tests (ShowClock); every timer ends in
// show_TimerFired.  What the show asks of the application shell (status
// lines, notices, opening documents, closing presentations) goes through
// ShowAppHooks, which the shell registers at start-up; unset slots do
// nothing and answer 0.
//
// Ownership: the record owns the three views (and their devices and
// images) from a start to the stop, the timers, the effect tables and the
// confirmed-program list; the presentation is borrowed.
#pragma once
#include <cstdint>

#include "core/evt.h"
#include "document/pres_model.h"
#include "kit/glx_rect.h"
#include "kit/glx_string.h"

struct DrawView;
struct DrawDevice;
struct DeviceEvent;
struct GlxImage;
struct GlxDialog;
struct GlxDialogItem;
struct GlxTimer;
struct GlxNotice;
struct LinkRecord;
struct Presentation;
struct Scene;

// ---- effects ----------------------------------------------------------------------
enum SlideEffect : int32_t {
    EFFECT_DEFAULT = 0, EFFECT_FADE = 1, EFFECT_FADE_DOWN = 2, EFFECT_OVERLAY = 3,
    EFFECT_WIPE_UP = 4, EFFECT_WIPE_DOWN = 5, EFFECT_WIPE_LEFT = 6, EFFECT_WIPE_RIGHT = 7,
};
enum { SHOW_STEPS = 60, SHOW_GRID = 60, SHOW_EFFECT_TABLES = 6, SHOW_FADE_CELLS = SHOW_GRID * SHOW_GRID };
// Tries of the random cell pick before the pick takes the next free cell
// of its row in order (the pick always ends).
enum { SHOW_FADE_TRIES = 16 };

struct ShowEffectStep {
    GlxRect* rects;             // into the table's storage
    int32_t count;
};
struct ShowEffectTable {
    ShowEffectStep steps[SHOW_STEPS];
    GlxRect* storage;           // owned; every step's rectangles
    int32_t capacity;
};
// The six step tables (effects 1, 2, 4, 5, 6, 7), built for one device size.
struct ShowEffectTables {
    int32_t width, height;      // the device size they were built for (0: never built)
    int32_t mode;               // geometry mode they were built for (1 full screen, 2 window, 3 resized)
    uint32_t seed;              // the fade's pseudo-random generator
    uint32_t (*random)(uint32_t* seed);   // its next number (null: show_Random)
    ShowEffectTable table[SHOW_EFFECT_TABLES];
};
// The table of an effect code, or null (codes 0, 3 and unknown: one step).
const ShowEffectTable* show_EffectTable(const ShowEffectTables* t, int32_t effect);
// Builds the tables for a device of w x h pixels; 0 or -1 (no memory: the
// tables are left empty and every effect shows in one step).
int show_BuildTables(ShowEffectTables* t, int w, int h, int mode);
void show_FreeTables(ShowEffectTables* t);
// The fade's pseudo-random generator (a 32-bit LCG, high bits).
uint32_t show_Random(uint32_t* seed);

// One transition's effect record, cleared when a transition begins.
struct ShowEffectState {
    const ShowEffectTable* erase;
    const ShowEffectTable* draw;
    GlxImage* picture;          // the new scene's picture (viewA's image), borrowed
    int32_t busy;               // 1 while the new scene is being drawn
    int32_t steps;              // steps left of the phase
    int32_t generation;
    int32_t running;            // the effect timer is armed for this record
};
// Paints one step on the current device: erase fills the rectangles white,
// draw copies them from the picture (all of it without a step).
void show_PaintErase(const ShowEffectStep* step);
void show_PaintDraw(const ShowEffectStep* step, const GlxImage* picture);

// ---- timers -------------------------------------------------------------------------
enum ShowTimer { SHOW_T_CHANGE = 0, SHOW_T_AFTER = 1, SHOW_T_EFFECT = 2, SHOW_T_COUNTDOWN = 3, SHOW_TIMERS = 4 };
enum { SHOW_TICK_MS = 25, SHOW_COUNT_TICK_MS = 500 };
struct ShowState;
// How the record's timers run.  arm starts a one-shot timer (replacing an
// armed one), stop stops it, nested says whether a nested event loop (a
// modal notice) runs, during which the steps wait.
struct ShowClock {
    void (*arm)(ShowState* s, int timer, int milliseconds);
    void (*stop)(ShowState* s, int timer);
    int (*nested)(ShowState* s);
};
// The kit's timers (the default).
const ShowClock* show_KitClock();

// ---- what the show asks of the shell -----------------------------------------------
struct ShowAppHooks {
    void (*viewer_status_text)(Presentation* p, const GlxChar* text);
    void (*viewer_status_progress)(Presentation* p, int percent);
    void (*viewer_status_revert)(Presentation* p, int delay);
    void (*status_text)(Presentation* p, const GlxChar* text);
    void (*status_progress)(Presentation* p, int percent);
    void (*status_revert)(Presentation* p, int delay);
    void (*flush)();
    // The text of a tag of the string dictionary (new string; null: none).
    GlxChar* (*string)(const char* tag);
    // A waited notice of a tag, optionally followed by an argument text.
    void (*notice)(const char* tag, const GlxChar* argument);
    // A waited question: 1 yes, 2 no, 3 cancel.
    int (*ask)(const char* tag, const GlxChar* argument);
    // Opens a path or URL as a document (link flag set): 1 opened.
    int (*open_document)(const GlxChar* url);
    // Closes a presentation's windows and destroys it.
    void (*close_presentation)(Presentation* p);
    // When no presentation is left: quit or open an untitled one.
    void (*after_close)();
    // Asks whether to save a modified presentation; 0 when the user cancels.
    int (*save_ask)(Presentation* p);
    int (*save)(Presentation* p);
    // Puts a description of a link in the viewer's status line; 1 when it did.
    int (*link_status)(Presentation* p, const LinkRecord* link);
    void (*show_editor)(Presentation* p, Scene* scene);
    void (*open_dialog)();
    void (*print)(Presentation* p);
    void (*transfer_begin)(Presentation* p);
    void (*transfer_end)(Presentation* p);
    int (*stop_requested)(Presentation* p);
    void (*busy_begin)();
    void (*busy_end)();
    int (*busy_depth)();        // wait-cursor levels now on
    // An installation setting into a buffer; its length, 0 when none.
    int (*config_value)(const char* name, char* buffer, int size);
    int (*view_only)();
    // The preferences' document directory (new string, or null).
    GlxChar* (*document_dir)();
    // The panel and show window became the presentation's viewer windows
    // (window kinds 7 and 8), or stopped being (null).
    void (*viewer_windows)(Presentation* p, GlxDialog* panel, GlxDialog* window);
    // The title text of a window kind (7 panel, 8 show window): new string.
    GlxChar* (*window_title)(Presentation* p, int kind);
    // Asks to quit (a raise while a stop is in progress).
    void (*quit_confirm)();
    // Plug-in mode: the browser follows a link address (0 sent, -1
    // refused or not sent); the show closed from inside asks the browser
    // to delete the plug-in instance.
    int (*browser_url)(const GlxChar* url);
    void (*browser_delete)();
    // Whether the program runs as the browser plug-in (before any show has
    // started there): nothing is handed to other programs then.
    int (*plugin_mode)();
    // Plug-in mode: the plug-in window paints itself again (detach, attach).
    void (*plugin_invalidate)();
    // Plug-in mode: the viewer moved into its own window (1) or back into
    // the page (0); the plug-in's detached mark follows.
    void (*plugin_detached)(int detached);
    // Plug-in mode, the show in the page: the pointer is over a link (1)
    // or not (0); the browser's window takes the link cursor from it.
    void (*plugin_link_cursor)(int over_link);
};
void show_SetAppHooks(const ShowAppHooks* hooks);
const ShowAppHooks* show_AppHooks();

// ---- the state record -------------------------------------------------------------
enum : uint32_t { SHOW_STARTING = 1, SHOW_OTHER_READY = 2, SHOW_PREPARING = 4 };

struct ShowPanel;

// An off-screen view and the scene whose drawings (its own and its master)
// list it.  A view is attached to one scene at a time, only through
// show_BindView, so the stop and the rebuilds detach every view from every
// drawing it was put in; a scene that leaves the presentation lets the
// views go first (show_SceneGone).
struct ShowBinding {
    DrawView* view;
    Scene* scene;
};

struct ShowState {
    int32_t generation;
    uint32_t flags;
    int32_t cyclesLeft;
    int32_t direction;          // 1 backwards, 0 forwards
    Presentation* presentation;
    DrawView* windowView;
    Scene* current;
    Scene* other;
    DrawView* viewA;
    DrawView* viewB;
    ShowPanel* panel;
    // The record's own parts besides the fields above.
    Scene* target;              // the scene a requested change goes to
    const ShowClock* clock;
    GlxTimer* timers[SHOW_TIMERS];
    ShowEffectState effect;
    ShowEffectTables tables;
    int32_t mode;               // geometry mode of the window (1 full screen, 2 window, 3 resized)
    // Automatic play.
    int32_t autoRunning;
    int32_t autoTotal, autoElapsed, autoTick;
    // Input.
    LinkRecord* pressed;        // link record under the last button-1 press (borrowed)
    float pressedDamage[4];
    GlxChar* inArgText;         // handed to the next action (owned; null = empty)
    int32_t actionRunning;      // a show action runs: the environment describes the show
    int32_t actionByClick;      // ... and came from the user's click (SHOW_BY_CLICK), not the show
    // Launch confirmations: the launch plans (their question texts) the user
    // allowed for a presentation; forgotten when the show ends or the
    // presentation is destroyed.
    GlxChar** confirmed;
    int32_t confirmedCount;
    Presentation* confirmedFor;
    // The window.
    GlxDialog* window;          // SLIDE_SHOW, loaded once
    GlxDialogItem* area;        // its "A_DR"
    int32_t windowOpen;         // the window is open and not iconified (kept by the window's hooks)
    int32_t firstShow;
    Presentation* stopping;     // the presentation being stopped
    int32_t stopInProgress;
    int32_t pluginMode;         // the browser plug-in runs the show in its window
    int32_t pluginDetached;
    int32_t pluginDeletePending;
    int32_t cursorPushed;       // the link cursor is on the window device's stack
    DrawView* pluginView;       // plug-in mode, detached: the plug-in window's view, back at the attach
    ShowBinding bound[2];       // viewA's and viewB's scenes (the slots follow the views, not the names)
    Scene* successor;           // what replaces the current scene if its removal stands
    int32_t removalCheck;       // the check after a removal is posted (its generation)
};

// The process's record (a static: lives to the end of the process).
ShowState* show_State();
// Puts the record back to its state at start-up, freeing what it owns
// (tests and shut-down).
void show_ResetState(ShowState* s);
void show_SetClock(ShowState* s, const ShowClock* clock);
// Every timer of the record ends here.
void show_TimerFired(ShowState* s, int timer);

// ---- lifecycle (show_window.cpp) ------------------------------------------------------
DrawView* show_NewCanvas(GlxImage* image, Presentation* p);
// Starts a show of a presentation at a scene (null: the start scene, else
// the first).  Without the show window (no user interface) the window view
// is the one show_StartOnView was given.  0, or -1 when nothing was shown.
int show_Start(Presentation* p, Scene* scene);
// A start on a window view the caller made (off-screen tests and
// benchmarks); the record owns the view from now on.
int show_StartOnView(Presentation* p, Scene* scene, DrawView* windowView);
void show_Raise(Presentation* p, Scene* scene);
void show_Stop(ShowState* s);
void show_StopNow(ShowState* s);
// Frees the views and timers of the running show and forgets it.
void show_Teardown(ShowState* s);
Presentation* show_ShownPresentation();
Scene* show_CurrentSlide(Presentation* p);
int show_IsShowActive(Presentation* p);
int show_CountOtherViews(Presentation* p);
GlxDialog* show_ShowWindow(Presentation* p);
// The window view's device handlers.
int show_WindowDraw(DrawDevice* d, void* data, int flag);
int show_ViewADraw(DrawDevice* d, void* data, int flag);
void show_WindowResized(DrawDevice* d, void* data);
// Rebuilds the three views for a window view of w x h (resize); -1 when
// the window view cannot be made.
int show_RebuildViews(ShowState* s, DrawView* newWindowView);
// The running show takes its presentation's full-screen setting (the
// set-up stored while it runs): full screen and not yet so, the show
// window covers the screen without a frame (mode 1); otherwise it is
// restored to a window fitted to the page and centred (mode 2).  The
// effect tables follow a changed mode.  A show on a view the caller gave
// or in the plug-in's page keeps its view.  0, or -1 when the new window
// view cannot be made.
int show_ApplyScreenMode(ShowState* s);
// Draws a scene into a view with the show's drawing flags; 0 or -1.
int show_DrawSceneInto(ShowState* s, Scene* scene, DrawView* view, int flags);
// The window view's target size for a page at a box: the page's aspect.
void show_FitToPage(float pw, float ph, int* w, int* h);
// The room the window manager's frame takes around a window (borders and
// caption), kept free when a show window is fitted to the screen.
enum { SHOW_FRAME_WIDTH = 12, SHOW_FRAME_HEIGHT = 40 };
// Sizes and places the show window for a window view of *w x *h pixels
// (given the page's pw x ph points): fitted to the page, then cut so that
// the framed window fits the screen (the aspect kept); at a start it is
// centred on the screen, otherwise its top edge stays; then it is moved
// wholly onto the screen.  *w and *h become the view's size.
struct GlxWindow;
void show_PlaceWindow(GlxWindow* win, float pw, float ph, int* w, int* h, int atStart);
// Plug-in mode (F4): the show leaves the browser's page for the show
// window, and comes back.  0, or -1 when not possible now.
int show_Detach(ShowState* s);
int show_Attach(ShowState* s);
// The model event of a destroyed presentation ends its show.
int show_PresentationEvent(int code, void* subject, void* context);
// Closing the show window / the control panel.
void show_WindowClosed(ShowState* s);
void show_PanelClosed(ShowState* s);

// ---- scene changes (show_change.cpp) ----------------------------------------------------
void show_GoTo(ShowState* s, Scene* scene, int direction);
void show_First(ShowState* s);
void show_Previous(ShowState* s);
void show_Next(ShowState* s);
void show_Last(ShowState* s);
void show_Back(ShowState* s);
void show_GoToScene(ShowState* s, Scene* scene);
void show_GoToNumber(ShowState* s, int number);
void show_ChangeTo(ShowState* s);
int show_BeginTransition(ShowState* s);
void show_EffectTick(ShowState* s);
void show_AfterChange(ShowState* s);
void show_SetAutomatic(ShowState* s, int on);
void show_AutoStart(ShowState* s, int32_t slideTime);
void show_AutoTick(ShowState* s);
void show_AutoStop(ShowState* s);
int show_BuildEffectTables(ShowState* s);
// The first tick of a countdown of a slide time (ms).
int32_t show_FirstTick(int32_t slideTime);
// Makes a scene the other scene (viewB on its drawings).
void show_SetOther(ShowState* s, Scene* scene);
// Attaches an off-screen view to a scene's drawings, detaching it first from
// the scene it was attached to; a null scene only detaches.
void show_BindView(ShowState* s, DrawView* view, Scene* scene);
// Detaches both off-screen views from every drawing (before they are freed).
void show_UnbindViews(ShowState* s);
// A scene of the shown presentation was taken out of its list (deleted,
// cut, or moved: a move puts it back at once).  When the show uses it, a
// check runs from the loop once the command is done: a scene still out of
// the list is then gone for the show (show_SceneGone).
void show_SceneRemoved(ShowState* s, Presentation* p, Scene* scene);
// A scene is gone for the show (out of the list, or being destroyed): the
// views let go of its drawings; when it was on screen the scene that took
// its place (the one after it, else the one before) is shown at once, and
// the show ends when no scene is left; the scene to come and a requested
// change forget it.
void show_SceneGone(ShowState* s, Presentation* p, Scene* scene);
// The scene's action (the link record of its scene object), or null.
LinkRecord* show_SceneAction(Scene* scene);

// ---- input and actions (show_input.cpp) -----------------------------------------------
enum : int32_t {
    SHOW_KEY_F3 = 0xFCC0, SHOW_KEY_F4 = 0xFCC1, SHOW_KEY_DELETE = 0xFCFF, SHOW_KEY_HOME = 0xFC50,
    SHOW_KEY_END = 0xFC57, SHOW_KEY_PAGE_DOWN = 0xFA42, SHOW_KEY_PAGE_UP = 0xFA41, SHOW_KEY_TAB = 0xFC09,
    SHOW_KEY_BACKSPACE = 0xFC08, SHOW_KEY_ESCAPE = 0xFC1B,
};
int show_WindowEvent(void* data, DeviceEvent* event, DrawDevice* device);
// The linked object's record under a window point, or null.
LinkRecord* show_HitTest(ShowState* s, int x, int y, float damage[4]);
// Where an action comes from: a click of the user, or the show itself
// (scene arrival and leaving, typed text).
enum { SHOW_BY_CLICK = 1, SHOW_BY_SHOW = 0 };
Scene* show_DoAction(ShowState* s, LinkRecord* link, Scene* deflt, int byClick);
void show_FollowLink(const GlxChar* text);
int show_MailTo(Presentation* p, const GlxChar* address);
int show_FetchUrl(const GlxChar* url, int mode);
int show_FetchUrlMode6(const GlxChar* url);
int show_FetchUrlMode7(const GlxChar* url);
// Addresses whose scheme runs script (javascript:, vbscript: ...): refused.
int show_IsScriptUrl(const GlxChar* url);
void show_CursorOff(ShowState* s);
// The transfer display around web fetches.
struct WwwFetch;
void show_UrlTransferBegin(WwwFetch* request, const GlxChar* url);
int show_UrlTransferEnd();
// The progress rule: whether to update the display now.
struct ShowTransfer {
    int64_t lastBytes;
    int32_t lastPercent;
    long lastTime;
};
int show_TransferShouldUpdate(ShowTransfer* t, int64_t total, int64_t bytes, long now);

// ---- environment and launched programs (show_env.cpp, show_launch.cpp) ----------------
void show_ExportEnvironment();
// Sets one variable of the table children inherit (never the process's own
// environment); 0, or -1 when memory runs out.
int show_SetEnv(const char* name, const char* value);
void show_UnsetEnv(const char* name);
// The variable's value (table first, then the process), a new text; "" when unset.
char* show_EnvValue(const char* name);
// A name taken from a document (a link's address) with the show's own
// variables expanded: $NAME, ${NAME} and %NAME% whose NAME the table
// holds give its value, "$$" and "%%" give "$" and "%"; any other name
// stands as written, so that a document never reads the process's own
// environment into an address.  A new string, or null without memory.
GlxChar* show_ExpandShowVariables(const GlxChar* text);
// The environment a child gets: the process's own with the table's
// variables over it; a null-ended array (free with show_FreeEnvp).
char** show_ChildEnvp();
void show_FreeEnvp(char** envp);
// Exports the input, document and scene variables.
void show_ExportInput(const GlxChar* inArg);
void show_ExportDocument(Presentation* p, Scene* scene);
int show_LinkUsesInArg(const LinkRecord* link);
int show_RunProgram(const GlxChar* program, const GlxChar* arguments, const GlxChar* directory);
// The run with where it came from (a click, or the show): a launch asks the
// user the first time the presentation asks for a program, and every time
// when it did not come from a click.
int show_RunProgramFrom(const GlxChar* program, const GlxChar* arguments, const GlxChar* directory, int byClick);
// The pid of the last program started (0 before any).
int show_LastPid();

// ---- the launch question -------------------------------------------------------------
// Every road that starts a program a presentation names (a run-program
// link in the show, a Test button of the link editor) goes through
// show_RunProgramFrom, which resolves a plan, asks with show_LaunchAsk and
// starts exactly the plan.  A plan is what will run, resolved before the
// question: the program's absolute path (a name without "/" found on the
// children's search path, a "file:" address made a path), the arguments
// after expansion of variables, split into words, and the absolute
// directory the child enters (this program's own when the link gives none).
struct ShowLaunchPlan {
    char* program;              // absolute path (heap)
    char** argv;                // program, then its arguments; null-ended (heap)
    char* directory;            // absolute (heap)
};
// Resolves a program text (without its own parameters: show_SplitProgram),
// the arguments text and the directory (already checked; empty: this
// program's own) into a plan: 0, or the tag of the notice that refuses it:
// SHOW_LAUNCH_RELATIVE (a relative path with "/"), SHOW_LAUNCH_REMOTE (an
// address of another host), SHOW_LAUNCH_MISSING (not found or not
// runnable), MEM1000.  Nothing to free after a refusal.
const char* show_LaunchResolve(const char* program, const char* arguments, const char* directory,
                               ShowLaunchPlan* plan);
void show_LaunchPlanFree(ShowLaunchPlan* plan);
// The text the question shows after SHOW_LAUNCH_CONFIRM: the program's
// path, "Arguments:" with each argument (quoted when it holds blanks), and
// "Folder:" with the directory, on three lines (new string, free()).
// Control characters show as "\t", "\n", "\r" or "\xHH" and invisible
// format characters as "\u{XXXX}".  A question longer than 2000 bytes is
// not asked: show_LaunchAsk refuses with SHOW_LAUNCH_TOO_LONG.
char* show_LaunchQuestion(const ShowLaunchPlan* plan);
// Asks the user about a plan for a presentation: 1 allowed, 0 not.  A "yes"
// to a click (SHOW_BY_CLICK) is remembered for that presentation and the
// same plan (program, arguments and directory); the show's own requests
// (SHOW_BY_SHOW) ask every time.  Never allowed in the browser plug-in.
int show_LaunchAsk(ShowState* s, Presentation* p, const ShowLaunchPlan* plan, int byClick);
// Forgets every remembered answer (the show ended, the presentation went).
void show_ForgetLaunches(ShowState* s);
// The assignment forms: the text after removing "\b" pairs and expanding "\n".
void show_ApplyEscapes(char* text);
// Splits a program text into its program and its own parameters (null when none).
void show_SplitProgram(const char* text, char** program, char** parameters);
// Resets the environment table and the export flag (tests).
void show_EnvReset();

// ---- set-up and effects dialogs (show_setup.cpp) ---------------------------------------
struct ShowSetupValues {
    int32_t fromBeginning, automatic, continuous, fullScreen, hideControl;
};
// The values and field texts the set-up dialog shows for a presentation.
void show_SetupLoad(Presentation* p, ShowSetupValues* v, int* slideNum, int* cycleNum);
// Stores the set-up; 0, or the tag of the failed check's notice (the values
// stored before the failure stay).  Marks the presentation modified when
// a stored value changed.
const char* show_SetupStore(Presentation* p, const ShowSetupValues* v, const GlxChar* slideText,
                            const GlxChar* cycleText);
struct ShowEffectEntry {
    int32_t draw, erase, slideTime;
};
struct ShowEffectsList {
    ShowEffectEntry* entries;
    int32_t count, capacity;
    int32_t selected;
};
int show_EffectsFill(ShowEffectsList* l, Presentation* p);
void show_EffectsRemoved(ShowEffectsList* l, int removed, int left);
// Reads a slide-time text: 0 stored, else the notice tag (null: ignored).
int show_ParseSlideTime(const GlxChar* text, int32_t* out, const char** notice);
int show_EffectsApply(const ShowEffectsList* l, Presentation* p);
void show_EffectsFree(ShowEffectsList* l);
// The dialogs (opened by commands).
void show_OpenSetup(Presentation* p);
void show_OpenEffects(Presentation* p);
int show_SetupCommand(const char* tag);
int show_EffectsCommand(const char* tag);
// The dialogs once built, else null (tests).
GlxDialog* show_SetupDialog();
GlxDialog* show_EffectsDialog();

// ---- viewer control panel and go-to dialog (show_panel.cpp) -----------------------------
struct ShowPanel {
    GlxDialog* window;          // VIEWER_DIALOG
    ShowState* state;
    GlxDialog* gotoDialog;      // VIEWER_GOTO_CONFIRM
    int32_t labelPending;       // a scene was removed: renew the label at the next scene change
    EventHandler gotoEvents[3]; // scene inserted, removed, current scene changed
    GlxImage* stopImage;
    GlxImage* goImage;
    GlxChar* stopString;
    GlxChar* goString;
    int32_t automaticButton;    // 0 hidden, 1 Stop shown (pauses), 2 Go shown (plays)
};
ShowPanel* show_Panel(ShowState* s);
GlxDialog* show_ViewerPanel(Presentation* p);
GlxImage* show_StopImage();
void show_ShowPanel(ShowState* s);
void show_TitlePanel(ShowState* s);
// Clears the panel's status line: a link field the last show left open
// is put away.
void show_ClearPanelStatus(ShowState* s);
void show_HidePanel(ShowState* s);
void show_UpdateGoToLabel(ShowState* s);
// The label text "n / m" of the current scene.
void show_GoToLabel(ShowState* s, char* out, int size);
// The go-to dialog's confirm with the field's text; 1 done, 0 not a number.
int show_GoToConfirm(ShowState* s, const GlxChar* fieldText, int sliderValue);
int show_PanelCommand(ShowState* s, const char* tag);
void show_SetStopGo(ShowState* s, int button);

// ---- a presentation's show words, by their meaning ----------------------------------------
inline int32_t& show_HideControl(Presentation* p) { return p->show_flag; }
inline int32_t& show_FullScreen(Presentation* p) { return p->show_full_window; }
inline int32_t& show_Automatic(Presentation* p) { return p->show_advance; }
inline int32_t& show_Continuous(Presentation* p) { return p->show_loop; }
inline int32_t show_StartScene(Presentation* p) { return int32_t(p->show_start); }
inline int32_t show_Cycles(Presentation* p) { return int32_t(p->show_value); }
