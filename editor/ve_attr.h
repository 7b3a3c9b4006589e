// ve_attr.h - local attributes of the selection: an attribute list
// applied to every selected object as one undoable step, or, with nothing
// selected, to the drawing's own attribute set (which new objects take).
#pragma once
#include "editor/ve_records.h"

int ve_SetLocalAttributes(Vrect* drawing, int repaint, const AttrItem* list);
// Records an attribute change of the selection as one undo group: an
// opening entry, one record a listed attribute, a closing entry.  The
// group is closed even when a record fails (then -1).
int ve_RecordAttrChange(Vrect* drawing, const AttrItem* list);
