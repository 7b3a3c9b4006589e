// ve_select.h - the selection of a drawing's current edit layer, its
// handles drawn in exclusive-or, finding objects and handles under the
// pointer, and edits of the drawing's object list (insert, remove, stacking
// order).  Without an edit state every operation does nothing.
#pragma once
#include "editor/ve_records.h"

int ve_SelectObject(Vrect* drawing, DrawObject* object, int force, int draw);
int ve_DeselectObject(Vrect* drawing, DrawObject* object, int draw);
// An object of the drawing is being destroyed: no selection of its edit
// layers (nor the copy kept of one) holds it any more.
void ve_ObjectGone(Vrect* drawing, DrawObject* object);
int ve_ToggleObject(Vrect* drawing, DrawObject* object);
int ve_ToggleObjectDrawn(Vrect* drawing, DrawObject* object);
int ve_SelectList(Vrect* drawing, Ll2List* list, int force, int draw);
int ve_SelectListQuiet(Vrect* drawing, Ll2List* list, int force);
int ve_SelectInRect(Vrect* drawing, const float rect[4], int mode);
int sel_list_update(Vrect* drawing, int draw);
DrawObject* ve_SelectionFirst(Vrect* drawing);
Ll2List* ve_Selection(Vrect* drawing);           // the current layer's list, or null
int ve_SelectionCount(Vrect* drawing);
int ve_IsSelected(Vrect* drawing, const DrawObject* object);
int ve_SelectionHandlesRebuild(Vrect* drawing);
int ve_DrawObjectHandles(Vrect* drawing, DrawObject* object);
int ve_DrawSelectionHandles(Vrect* drawing, const float* rect);
int ve_DrawSelectionHandlesHere(Vrect* drawing);
int ve_DrawSelectionOutlines(Vrect* drawing);

DrawObject* ve_ObjectAt(Vrect* drawing, const float point[2], float tolerance);
ObHandle* ve_HandleAt(Vrect* drawing, const float point[2], DrawObject** owner);

int ve_InsertObjectAfter(Vrect* drawing, DrawObject* reference, DrawObject* object);
int ve_InsertObjectBefore(Vrect* drawing, DrawObject* reference, DrawObject* object);
int ve_RemoveObject(Vrect* drawing, DrawObject* object, int notify);
int ve_BringToFront(Vrect* drawing, DrawObject* object);
int ve_SendToBack(Vrect* drawing, DrawObject* object);
int ve_MoveForwardOne(Vrect* drawing, DrawObject* object);
int ve_MoveBackwardOne(Vrect* drawing, DrawObject* object);
DrawObject* ve_PreviousObject(DrawObject* object);
DrawObject* ve_NextObject(DrawObject* object);
DrawObject* ve_FindObject(Vrect* drawing, int (*predicate)(DrawObject* object, void* data), void* data);
int ve_HasObject(Vrect* drawing, const DrawObject* object);
// The outermost group holding the object (the object itself at top level).
DrawObject* ve_OutermostAncestor(DrawObject* object);
