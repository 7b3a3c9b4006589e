// ve_edit.h - the edit state of a drawing being edited, its stack of edit
// layers, the views of a drawing, event dispatch to the current layer,
// and repaint through damaged rectangles with optional batches.
//
// The Vrect operations the editor fills (attach and detach an edit state,
// begin and end editing, add objects) are installed by ve_Init.
#pragma once
#include "editor/ve_records.h"

struct FloatRect;
struct VrectOps;

EditState* ve_State(const Vrect* drawing);       // null without one
EditLayer* ve_CurrentLayer(const Vrect* drawing); // null without one

int ve_AttachEditState(Vrect* drawing, const DrawView* view);
int ve_DetachEditState(Vrect* drawing);
int ve_BeginEditing(Vrect* drawing, const DrawView* view);
int ve_EndEditing(Vrect* drawing);
int ve_AddObjects(Vrect* drawing, Ll2List* objects, int claim);
// The drawing's object list was made after editing began (the drawing had
// no objects then): the edit layers, which show and pick from that list,
// take it.
void ve_ObjectListMade(Vrect* drawing);
int ve_PrepareEditing(Vrect* drawing, const DrawView* view);
int ve_AttachDrawingView(Vrect* drawing, DrawView* view, int repaint);
int ve_DetachDrawingView(Vrect* drawing, int repaint);
int ve_PushLayer(Vrect* drawing);
int ve_PopLayer(Vrect* drawing, int resume);
int ve_LayerExit(Vrect* drawing);
int ve_ExitLayers(Vrect* drawing);
int ve_PopLayerAndRepaint(Vrect* drawing);
// The editing device's event handler (handler data: the drawing).
int ve_DispatchEvent(void* drawing, DeviceEvent* event, DrawDevice* device);
int ve_DevicePointToPage(Vrect* drawing, const DeviceEvent* event, int snap, float point[2]);
int ve_VisibleRect(Vrect* drawing, float rect[4]);
int ve_BeginViewDrawing(Vrect* drawing);
int ve_EndViewDrawing(Vrect* drawing);
int ve_DisplayDrawing(Vrect* drawing, int flags);
int ve_RepaintObject(Vrect* drawing, DrawObject* object);
int ve_InvalidateRect(Vrect* drawing, const float rect[4]);
int ve_InvalidateRegion(Vrect* drawing, const RectList* region);
// Repaints of drawings' views made while a batch is open wait for its
// outermost end, which repaints each such drawing's views once.
void ve_RepaintBatchBegin();
void ve_RepaintBatchEnd();
// 1 when an open batch holds a repaint of the drawing's views.
int ve_RepaintPending(const Vrect* drawing);
int vr_repaint_views(Vrect* drawing);
// The window items of the drawing's views are invalidated: their damage
// is drawn by the next paint from the event loop, for a change made where
// nothing may be drawn at once (a text view in the middle of its layout).
int ve_RepaintViewsLater(Vrect* drawing);
// The drawing's record of views and guides, made when missing and make is
// set (null without one).
struct VrectViews* ve_Views(Vrect* drawing, int make);
// A view is listed by the drawings it is attached to until it is detached
// or its device goes (dev_Destroy takes it out of every drawing's set).
int ve_AttachView(Vrect* drawing, DrawView* view);
int ve_DetachView(Vrect* drawing, DrawView* view);
int ve_ViewCount(const Vrect* drawing);
// Drops a drawing that is being destroyed from the pending repaints.
void ve_RepaintForget(Vrect* drawing);
// A drawing is being destroyed (its edit state and views still there): the
// hook hears of it first, so that whatever passes input to it (a view's
// device) lets go of it, whichever road frees it.  Process-wide, one hook;
// the old one is returned.
typedef void (*VeDrawingGoingHook)(Vrect* drawing);
VeDrawingGoingHook ve_SetDrawingGoingHook(VeDrawingGoingHook hook);
// Grid snapping of a page point (VE_SNAP_GRID): to the drawing's snap
// spacing; a spacing of 0 or less snaps nothing.
int ve_SnapToGrid(Vrect* drawing, float point[2]);

// The editor's Vrect operation table (the model's with the editor's slots).
const VrectOps* ve_VrectOps();
