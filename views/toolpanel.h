// toolpanel.h - the draw-tool panel "DRAW_TOOLS_DIALOG" of "dorozede.vr":
// the menu palette "TOOLS" whose cells choose the editor's tools (several
// with a pull-right sub-palette of variants), the commands on the
// editor's selection (group, lock, flip, stacking), and the library of
// fifteen shapes for the shape tool, made once from the EPS programs of
// "EPS_SHAPES" (elements 1 to 15; element 0 is the interpreter's prologue).
//
// The panel is made once per process and kept until shut-down.  Its tools
// act on the drawing of the scene being edited of the panel's
// presentation, which follows the current presentation (15/60) and is
// none once that presentation has been destroyed (the current one then).
#pragma once
#include <string>

#include "kit/glx_dialog.h"

struct PathRecord;
struct Presentation;

enum { TOOL_SHAPE_COUNT = 15 };

void tool_PanelClassInit();
// 0, or -1 when "dorozede.vr" or its dialog cannot be had.
int  tool_PanelCreate();
void tool_PanelShutdown();
// Command DRAW_TOOLS: makes the panel when needed and opens it in front
// (inside the container window when one is given).
void tool_CmdDoroZedes(GlxWindow* container);
// Selects the "TOOLS" cell of a tag as a valid choice and runs its command.
void tool_SelectCell(const char* tag);
GlxDialog* tool_Panel();
const char* tool_LastValidCell();
Presentation* tool_PanelPresentation();

// The shape library: shape k (1 to 15), or null when its program made no
// object.  tool_LoadShapes builds it again (0, or -1 when the temporary
// program file cannot be made: the library stays empty).
const PathRecord* tool_ShapePath(int k);
int tool_LoadShapes();
// The EPS program of shape k as the resource holds it ("" when missing).
std::string tool_ShapeProgram(int k);
// The temporary file the programs run from: made exclusively (never an
// existing name, never through a link), mode 0600, with a name no other
// user can guess, in the temporary directory.  The open descriptor, its
// path in `path`; -1 on failure.
int tool_ShapeTempFile(std::string* path);
