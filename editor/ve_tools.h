// ve_tools.h - the editor's start-up, its create table (creation tool ->
// function drawing a new object), tool selection with the tool cursors,
// and the pointer tool of the base edit layer.
#pragma once
#include "editor/ve_records.h"

struct PsJob;

// A create function: the drawing and the button-press event; the new
// object (already in the drawing), or null.
typedef DrawObject* (*CreateFunction)(Vrect* drawing, DeviceEvent* press);

int ve_Init();
// The patch cache of pattern tiles (256 entries), made by ve_Init when
// there is none: 0, or -1 after the trace line "patch cache not working".
int ve_InitPatchCache();
int ve_RegisterCreateTool(int32_t tool, CreateFunction fn);
CreateFunction ve_FindCreateTool(int32_t tool);
int ve_RegisterPathTools();
int ve_RegisterTextTool();
int ve_RegisterEllipseTools();
int ve_RegisterRectangleTools();
int ve_RegisterEditFunctions();
int ve_SetTool(Vrect* drawing, int32_t tool, int32_t value);
int ve_MarkDrawing(Vrect* drawing);
int ve_WriteObjectsPs(PsJob* job, Vrect* drawing);
// The cursor name of a tool ("crosshair", "rotate", "shear", "reticle"),
// or null for the pointer.
const char* ve_ToolCursor(int32_t tool);

// The creators and editors of later tool modules, which register them
// before qve_system_init runs (every slot optional: an empty slot registers
// nothing for its tools or kind).
struct EditorToolHooks {
    CreateFunction path_tools;      // tools 10, 7, 13, 14, 19, 9, 11, 12, 8, 6, 20
    CreateFunction text_tool;       // tool 15
    CreateFunction ellipse_tools;   // tools 1..5
    CreateFunction rect_tools;      // tools 23, 22
    int (*edit_text)(Vrect* drawing, Ll2List* objects);       // kind 6
    int (*edit_bullets)(Vrect* drawing, Ll2List* objects);    // kind 200
    int (*edit_path)(Vrect* drawing, Ll2List* objects);       // kind 1
    int (*edit_shape)(Vrect* drawing, Ll2List* objects);      // kinds 3 and 2
    // Interactive gestures of the pointer tool: a handle drag, a move of
    // the selection by the grabbed object, a transform by a handle tool,
    // the nudge edit of the arrow keys, a guide drag.  Empty: a plain
    // move (ve_DragMove) stands in for the move; the others do nothing.
    int (*handle_drag)(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press);
    int (*drag_point)(Vrect* drawing, DrawObject* object, const float point[2], DeviceEvent* press);
    int (*tool_transform)(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press);
    int (*start_nudge)(Vrect* drawing, Ll2List* objects);
    int (*drag_guide)(Vrect* drawing, DeviceEvent* press);   // 1 when a guide moved
    // Rubber band from the press: the dragged page rectangle; 0 or -1.
    int (*rubber_band)(Vrect* drawing, DeviceEvent* press, float rect[4]);
};
void ve_SetToolHooks(const EditorToolHooks* hooks);   // null: all empty
const EditorToolHooks* ve_ToolHooks();

// ---- pointer tool -----------------------------------------------------------------
// The event procedure of the base layer.
int ve_PointerTool(EditLayer* layer, DeviceEvent* event, DrawDevice* device);
// The plain move of the pointer tool: the selection follows the pointer
// from the press until the release, one undo record (775) for the move.
int ve_DragMove(Vrect* drawing, DrawObject* object, const float point[2], DeviceEvent* press);
// The plain rubber band: the page rectangle from the press to the release.
int ve_DragRubberBand(Vrect* drawing, DeviceEvent* press, float rect[4]);
