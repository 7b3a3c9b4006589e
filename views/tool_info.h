// tool_info.h - the information dialogs of "info.vr": facts about the
// selected objects (or a chart picked in the outliner), about a scene, or
// about the presentation, chosen by what the user last pointed at.  The
// scene dialog sets the scene's label; the presentation dialog its
// description and its base text.
#pragma once

struct GlxConfirm;
struct Presentation;

enum ToolInfoKind { INFO_OBJECTS = 0, INFO_SCENE = 1, INFO_PRESENTATION = 2 };

// Registers the handlers that follow the subject (selection changed;
// current presentation, scene, scene announced, chart picked) and the
// shut-down callback that unregisters them.  Once per process.
void tool_InfoInit();
// "C_MB_VIE_INFO": fills and shows the dialog of the subject.  Nothing
// without a current presentation.  Returns the kind shown, or -1.
int tool_CmdInfo();
// The Apply buttons ("INFO_OBJ_CONFIRM_APPLY", "INFO_SLIDE_CONFIRM_APPLY",
// "INFO_PRES_CONFIRM_APPLY"): 1 when something changed.
int tool_InfoApply(int kind);
// A dialog (null until first shown); tests.
GlxConfirm* tool_InfoDialog(int kind);
