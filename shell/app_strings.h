// app_strings.h - the shell's texts (the string dictionary of "ui.vr"),
// view kinds, the presentations' document windows and their titles.
//
// A presentation shows in document windows cloned from the template
// C_DIALOG of "ui.vr"; its view table (four {kind, window} pairs) says
// which window shows which view.  View kinds: 1 outliner, 2 editor,
// 3 sorter, 4 master; 7 and 8 are the viewer's windows (no slot).
#pragma once
#include "kit/glx_ui.h"
#include "shell/app_config.h"
#include "shell/app_cmd.h"

struct Presentation;
struct DocWindow;

enum ViewKind {
    VIEW_NONE = 0, VIEW_KIND_OUTLINER = 1, VIEW_KIND_EDITOR = 2, VIEW_KIND_SORTER = 3, VIEW_KIND_MASTER = 4,
    VIEW_KIND_CONTROL_PANEL = 7, VIEW_KIND_VIEWER = 8,
};
enum { APP_VIEW_SLOTS = 4 };
extern const char* const app_DefaultStyleFile;     // "kavaleer.sty"
extern const char* const app_UntitledBase;         // "UnTitled"

// ---- string dictionary -----------------------------------------------------------
void string_dictionary_init(ResourceId ui);         // texts read when first asked for
void string_dictionary_read_rest();                  // the rest, before "ui.vr" closes
void string_dictionary_close();                      // "ui.vr" closes: only what was read
void string_dictionary_free();
GlxChar* app_String(const char* tag);               // new copy; "" for an unknown tag
const GlxChar* app_StringRef(const char* tag);      // stored text, null when unknown
const GlxChar* app_GhostSlideTitle();
const GlxChar* app_GhostSlideSubtitle();
const GlxChar* app_GhostSlideFooter();
const GlxChar* app_GhostMasterTitle();
const GlxChar* app_GhostMasterSubtitle();
const GlxChar* app_GhostMasterFooter();
const GlxChar* app_GhostChartTitle();
const GlxChar* app_GhostChartSubtitle();
const GlxChar* app_GhostChartFooter();
const GlxChar* app_GhostBullet();

// ---- names and titles ------------------------------------------------------------
GlxChar* app_NewUntitledName();
int      app_IsUntitled(Presentation* pres);
// The file-name part of a presentation's path (new string; "" without one).
GlxChar* app_PresentationFileName(Presentation* pres);
GlxChar* app_WindowTitle(Presentation* pres, int kind);
void     app_UpdateWindowTitles(Presentation* pres);
struct EventRecord;
int      app_TitleEventHandler(EventRecord* event);

// ---- windows ---------------------------------------------------------------------
GlxDialog*    app_DocDialog(DocWindow* window);     // the window as a kit dialog
Presentation* app_WindowPresentation(GlxDialog* window);
DocWindow*    app_ViewWindow(Presentation* pres, int kind);
int           app_ViewKindOf(Presentation* pres, GlxDialog* window);
int           app_DocWindow(Presentation* pres, GlxDialog* window, int kind);   // DocWindow (slot index)
void          app_ViewShow(Presentation* pres, int kind);
void          app_ViewLeave(Presentation* pres, int kind, int close);
void          app_ViewLayout(GlxDialog* window, int kind, Presentation* pres);
void          app_FocusView(GlxDialog* window);
// Before a window is destroyed: its Window-menu entry goes and the view
// menu its bar does not show is destroyed.
void          app_WindowMenusRelease(GlxDialog* window);
void          switch_view(CommandContext* context);
int           app_CascadeCount();     // the cascade step of the window placed last, plus 1
// Cascades the open presentation windows from the parent's top-left
// corner, each reaching to its right and bottom edges (the active one on top).
void          app_CascadeWindows();
// The index of an entry of the text menu C_MB_TXT in the window's menu
// bar, -1 when there is none.
int           app_TextMenuEntry(GlxDialog* window, const char* tag);
// The palette class EVENT_PALETTE: a press on it first gives the focus to
// the view's drawing area.
const GlxClass* app_EventPaletteClass();
