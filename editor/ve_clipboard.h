// ve_clipboard.h - copy and paste of drawing objects through the transfer
// file of the clipboard bridge (wclip.h): copy writes the selected objects
// as a drawing file and publishes it; paste reads it back, inserts and
// selects the objects and moves them by a growing offset.  A picture or a
// text another program put on the clipboard is pasted as an object too.
#pragma once
#include <cstdio>

#include "editor/ve_records.h"

// The paste offset: (8, 8) after every copy; each paste adds 8 to both.
struct PasteOffset {
    float dx, dy;
};
const PasteOffset* ve_PasteOffset();

int ve_CopyCommand(Vrect* drawing);
int ve_PasteCommand(Vrect* drawing);
int ve_CopySelection(Vrect* drawing);
int ve_PasteObjects(Vrect* drawing);
int ve_StoreObjects(FILE* stream, Vrect* drawing, Ll2List* objects);
int ve_LoadStream(FILE* stream, Vrect* drawing, Ll2List** out);
// Pastes the objects of a stream, moved by (dx, dy); they become the
// selection.  0, the loader's status, or -1 when it made no list.
int ve_PasteFromStream(FILE* stream, Vrect* drawing, float dx, float dy);
