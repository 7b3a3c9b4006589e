// ve_editfn.h - the per-kind edit table and editing of the selection: a
// nested edit layer pushed for the selected objects and handed to their
// kind's edit function.
#pragma once
#include "editor/ve_records.h"

// An edit function: the drawing and the objects to edit; its result is
// not used.
typedef int (*EditFunction)(Vrect* drawing, Ll2List* objects);

int ve_RegisterEditFunction(int32_t kind, EditFunction fn);
EditFunction ve_EditFunctionOf(int32_t kind);
int ve_EditSelection(Vrect* drawing);
int ve_EditSelectionWith(Vrect* drawing, EditFunction fn);
int ve_LayerSetUp(Vrect* drawing);
