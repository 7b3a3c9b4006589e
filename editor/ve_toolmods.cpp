// ve_toolmods.cpp - the tool modules' hooks (ve_toolmods.h).
#include "editor/ve_toolmods.h"

#include "drawing/vr_vrect.h"
#include "editor/ve_attr.h"
#include "editor/ve_blend.h"
#include "editor/ve_clipboard.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_geom.h"
#include "editor/ve_guides.h"
#include "editor/ve_nudge.h"
#include "editor/ve_pointedit.h"
#include "editor/ve_text.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_tools.h"
#include "editor/ve_xform.h"

namespace {

// Adapts the command hook's argument order to ve_TransformSelection and works out the transform
// class on the way, from the type and the drawing's own transform_class. vt_Props falls back to
// the defaults, so a drawing without properties still gets a class.
int transform_selection(Vrect* drawing, int type, const TransformParams* params, const RefSpec* ref, int code) {
    int cls = ve_XformClass(type, vt_Props(drawing)->transform_class);
    return ve_TransformSelection(drawing, code, type, params, cls, ref);
}

}  // namespace

// Overwrites just these four slots and leaves the rest of the table as it was; a null table is
// ignored.
void ve_InstallTransferOps(VrectOps* ops) {
    if (!ops) return;
    ops->load_stream = ve_LoadStream;
    ops->store_objects = ve_StoreObjects;
    ops->copy_selection = ve_CopySelection;
    ops->paste_clipboard = ve_PasteObjects;
}

// Has to run before the ve_Register... functions: they read the hooks when called, and an empty
// slot registers nothing yet still returns 0.
void ve_InstallToolModules() {
    EditorToolHooks tools{};
    tools.path_tools = ve_CreatePath;
    tools.text_tool = ve_CreateTextObject;
    tools.ellipse_tools = ve_CreateEllipse;
    tools.rect_tools = ve_CreateRoundRect;
    tools.edit_text = ve_EditText;
    tools.edit_bullets = ve_EditBulletChart;
    tools.edit_path = ve_EditPath;
    // Registered for two kinds, circles and round rectangles.
    tools.edit_shape = ve_EditAsPath;
    tools.handle_drag = ve_HandleDrag;
    tools.drag_point = ve_DragPoint;
    tools.tool_transform = ve_ToolTransform;
    tools.start_nudge = ve_StartNudge;
    tools.drag_guide = ve_DragGuide;
    tools.rubber_band = ve_RubberBandRect;
    // Copies the whole struct over the earlier hooks, so the local may go out of scope and a slot
    // left unset here becomes null.
    ve_SetToolHooks(&tools);

    EditorCommandHooks commands{};
    commands.copy_selection = ve_CopySelection;
    commands.paste = ve_PasteObjects;
    commands.transform_selection = transform_selection;
    commands.blend = ve_Blend;
    commands.set_local_attributes = ve_SetLocalAttributes;
    ve_SetCommandHooks(&commands);
}
