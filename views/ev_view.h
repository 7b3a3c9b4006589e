// ev_view.h - the editor view (view kind 2): the drawing of the scene
// being edited in the window's "E_DR" through the presentation's editor
// drawing view, its scroll bars "E_VS" and "E_HS", the scene indicator
// "E_GOTO", and the editor's event handler through which model changes,
// text views and text-attribute requests reach the drawings it shows.
//
// Pointer and key input of "E_DR" go to the drawing editor (the device's
// event handler); nothing here sees them.  The master view (mv_view.h)
// shares the scroll-bar code for "H_VS" and "H_HS".
#pragma once
#include "kit/glx_dialog.h"

struct Presentation;
struct DrawObject;
struct TextRecord;
struct TextView;
struct SceneChart;

// Once per process: the rulers, the handlers and the editor's scroll bars
// of the main window (the template every window is cloned from).
int  view_EditorInit(GlxDialog* main_window);
// The handlers alone, at start-up before any window (view_EditorInit
// calls it too); once per process.
int  view_EditorEventsInit();
void view_EditorShutdown();
void view_ScrollBarsInit(GlxDialogItem* vertical, GlxDialogItem* horizontal);
// 0, or -1 without "E_DR" or when the attach fails.
int  view_EditorActivate(Presentation* pres, GlxDialog* window);
int  view_EditorDeactivate(Presentation* pres, GlxDialog* window);
// Puts a window's scroll bars in step with its view (kinds 2 and 4).
void view_UpdateWindowScrollBars(Presentation* pres, GlxDialog* window);
void view_RepaintTextObject(TextView* view);
int  view_ShowsText(DrawObject* object, void* text);
int  view_IsBulletChartOf(DrawObject* object, void* chart);

// Charts other than bullet charts are placed on and taken off a scene by
// the chart engine; until it registers these, such charts are not shown
// in the editor (each slot: 0 done, -1 not available).  The table charts
// and the chart graphs register separately: each takes its own kinds and
// hands the others to the slots it found (view_ChartOps).
struct ViewChartOps {
    int (*place_on_scene)(SceneChart* chart, struct Scene* scene);
    int (*remove_from_scene)(SceneChart* chart, struct Scene* scene);
};
void view_SetChartOps(const ViewChartOps* ops);   // copied; null: none
const ViewChartOps* view_ChartOps();              // the slots in place (never null)

// The text-attribute request of an event (categories 2, 4, 7, 8) applied
// to the style sheet's default attributes (the "nothing selected" case).
// 1 when the code is one the editor knows.
int view_ApplyTextDefault(Presentation* pres, int category, int code, void* value);
// The same request applied to one text over its whole length.
int view_ApplyTextRequest(TextRecord* text, int category, int code, void* value);
