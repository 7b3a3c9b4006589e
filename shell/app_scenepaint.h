// app_scenepaint.h - the drawing area of the editor and master views
// shows its scene: the page, the master drawing and the scene's drawing,
// drawn through a window device on the area, fitted to the area or at the
// window's zoom; the scene buttons and the zoom commands of those views.
//
// Lives in the import host's library (it needs the drawing model); a
// program without it keeps the kit's plain white drawing area.
#pragma once

struct GlxClass;
struct GlxDialog;
struct Presentation;

// Gives the editor's drawing-area class its draw and destroy methods,
// binds the scene-step and zoom commands and registers the model events
// that repaint the area.  Called by the main-window build after it made
// the class; the registration of events happens once per process.
void app_ScenePaintInit(GlxClass* area_class);
// Repaints the drawing areas of the presentation's editor and master
// windows and puts the scene indicator in step.
void app_ScenePaintRefresh(Presentation* pres);
// The zoom of a window's drawing area: 0 while the page is fitted to it.
float app_ScenePaintZoom(GlxDialog* window);
// Puts the window's scroll bars, zoom box and Magnification entries in
// step with what its drawing area shows (after the window's view changed).
void app_ScenePaintControls(GlxDialog* window);
// The page-to-device matrix the window's drawing area draws with (six
// floats); -1 when the window has no area or no presentation.
int app_ScenePaintMatrix(GlxDialog* window, float m[6]);
