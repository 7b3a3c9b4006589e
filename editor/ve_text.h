// ve_text.h - text and bullet-chart objects in the editor: the text tool,
// text records made from strings, and keeping text frames intact while
// the selection is scaled in the objects' own space.
#pragma once
#include "editor/ve_records.h"

struct TextRecord;

// The object flag of the object being edited in place.
enum : uint32_t { VE_OB_EDITING = 0x1000 };

DrawObject* ve_CreateTextObject(Vrect* drawing, DeviceEvent* press);
// A new text record holding the string, a paragraph run at every newline,
// and the "TEXT_FOR_VR_EDIT" placeholder in grey; null when memory runs out.
TextRecord* ve_TextFromString(const GlxChar* string);
// Saves (save 1) or restores the frames of the texts and bullet charts of
// the objects, members of groups included: restoring moves what the scale
// gained into the frame, so the words keep their size.  The texts of a
// data chart's picture are left to the transform.
void ve_KeepTextFrames(Ll2List* objects, int save);
void ve_RefitTextFrame(DrawObject* object);

// Editing in place: the edit functions of kinds 6 and 200 (they edit the
// first object of the list in the current layer, which becomes a layer of
// that kind) and their exits, which act on the current drawing.  -1 when
// the editing could not start (the layer is left again).
int ve_EditText(Vrect* drawing, Ll2List* objects);
int ve_EditBulletChart(Vrect* drawing, Ll2List* objects);
int ve_EndTextEdit();
int ve_EndBulletEdit();
// The object edited in the drawing's current layer, or null.
DrawObject* ve_EditedTextObject(Vrect* drawing);
// A press that opened the edit of a bullet chart, given as a single click
// to the chart's views so that the caret lands in the bullet under it;
// nothing for other kinds, or outside every bullet.
void ve_TextEditPress(Vrect* drawing, const DeviceEvent* press);
