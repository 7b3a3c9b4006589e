// ve_text.h - text and bullet-chart objects in the editor: the text tool,
// text records made from strings, and keeping text frames intact while
// the selection is scaled in the objects' own space.
#pragma once
#include "editor/ve_records.h"

struct TextRecord;

DrawObject* ve_CreateTextObject(Vrect* drawing, DeviceEvent* press);
// A new text record holding the string, a paragraph run at every newline,
// and the "TEXT_FOR_VR_EDIT" placeholder in grey; null when memory runs out.
TextRecord* ve_TextFromString(const GlxChar* string);
void ve_KeepTextFrames(Ll2List* objects, int save);
void ve_RefitTextFrame(DrawObject* object);
