// ve_commands.h - the editor's commands on the selection of the drawing
// being edited: stacking order, group and ungroup, lock and unlock, flips,
// rotate and shear by numbers, align, cut, copy, paste, clear, select all,
// editing objects as paths, text to path, attributes of the selection and
// of new objects, the link record and the text of the selection.
//
// Every command first ends a nested edit (ve_LayerExit); most record an
// undo entry (ve_RecordEdit).  A drawing without edit state or with an
// empty selection makes a command do nothing unless said.
#pragma once
#include "editor/ve_records.h"

struct TextRecord;
struct AttrSet;
struct RenderAttrs;

// Reference point `code` (4*h + v) of a rectangle (x0, y0, x1, y1).
void ve_RectRefPoint(const float rect[4], int code, float point[2]);

int ve_BringToFrontSelection(Vrect* drawing);
int ve_SendToBackSelection(Vrect* drawing);
int ve_BringForwardSelection(Vrect* drawing);
int ve_SendBackwardSelection(Vrect* drawing);
int ve_GroupSelection(Vrect* drawing);
DrawObject* ve_MakeGroup(Vrect* drawing, Ll2List* members);
int ve_UngroupSelection(Vrect* drawing);
int ve_LockSelection(Vrect* drawing);
int ve_UnlockSelection(Vrect* drawing);
int ve_FlipHorizontal(Vrect* drawing);
int ve_FlipVertical(Vrect* drawing);
int ve_RotateSelectionAbout(Vrect* drawing, float angle, int point);
int ve_RotateShearSelection(Vrect* drawing, int vertical, float shear_angle, float rotation);
// 0 done, 1 nothing done (a target that is not built), -1 failure.
int ve_AlignSelection(Vrect* drawing, int target, int code);
int ve_AlignSelectionTo(Vrect* drawing, int code, float x, float y);
int ve_BlendSelectionSteps(Vrect* drawing, int steps);
int ve_CmdCut(Vrect* drawing);
int ve_CmdCopy(Vrect* drawing);
int ve_CmdPaste(Vrect* drawing);
int ve_CmdClear(Vrect* drawing);
int ve_SelectAll(Vrect* drawing, int draw);
int ve_EditObjects(Vrect* drawing);
int ve_TextToPath(Vrect* drawing);
int ve_SelectTool(Vrect* drawing, int tool, int argument);
int ve_EditTextTool(Vrect* drawing);

int ve_SetSelectionAttribute(Vrect* drawing, int id, intptr_t value);
int ve_SetSelectionAttributes(Vrect* drawing, int redraw, const AttrItem* list);
int ve_GetSelectionAttributes(Vrect* drawing, const AttrItem* list);
int ve_SetToolAttributes(uint32_t mask, const RenderAttrs* attrs);
AttrSet* ve_NewObjectAttributes(Vrect* drawing);

int ve_SetSelectionLink(Vrect* drawing, LinkRecord* link);
LinkRecord* ve_SelectedObjectLink(Vrect* drawing);

TextRecord* ve_ObjectText(DrawObject* object);
TextRecord* ve_SelectionFirstText(Vrect* drawing);
TextRecord* ve_SelectedText(Vrect* drawing);

// Services of later parts of the editor that the commands call; a tool
// module registers them.  Every slot is optional: without it the command
// that needs it reports failure (-1) and changes nothing.
struct EditorCommandHooks {
    // Copy of the selection to the transfer file: 0 or -1.
    int (*copy_selection)(Vrect* drawing);
    // Paste from the transfer file (the pasted objects become the selection).
    int (*paste)(Vrect* drawing);
    // Numeric transform of the selection about a reference of its bounds.
    int (*transform_selection)(Vrect* drawing, int type, const TransformParams* params, const RefSpec* ref,
                               int edit_code);
    // Blend of the selection in n steps.
    int (*blend)(Vrect* drawing, int steps);
    // Attribute list on the selection with undo (local attributes).
    int (*set_local_attributes)(Vrect* drawing, int redraw, const AttrItem* list);
};
void ve_SetCommandHooks(const EditorCommandHooks* hooks);   // null: all empty
const EditorCommandHooks* ve_CommandHooks();
