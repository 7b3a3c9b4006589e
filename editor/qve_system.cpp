// qve_system.cpp - the drawing system's one-time start-up: the Vrect
// class, the editor's own start-up, every drawing-object kind, the
// creation tools, the per-kind edit functions and the link-record hooks of
// the object serialiser.
#include "document/pres_hooks.h"
#include "document/pres_page.h"
#include "document/pres_textpages.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/qve_link.h"
#include "editor/ve_toolmods.h"
#include "editor/ve_tools.h"
#include "editor/ve_undo.h"
#include "editor/ve_commands.h"
#include "editor/ve_select.h"

namespace {
// Process-wide: the start-up runs once (also after a failed first run).
bool g_started = false;

// What the text pages take from the editor: the drawing shown, its
// selection and the scene edited (the scene master in master mode).
DrawObject* first_selected(Vrect* drawing) {
    Ll2List* sel = ve_Selection(drawing);
    return sel && sel->head ? static_cast<DrawObject*>(sel->head->data) : nullptr;
}
Scene* edited_scene(Presentation* p) {
    if (!p) return nullptr;
    PresentationViews* pv = qve_ViewsOf(p);
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    if (pv && pv->master_mode && ss && ss->scene_master) return ss->scene_master;
    return p->current_scene;
}
const TextPageSelectionHooks kTextPageHooks = {
    .current_drawing = qve_CurrentDrawing,
    .selected_text = ve_SelectedText,
    .first_selected = first_selected,
    .object_text = ve_ObjectText,
    .edited_scene = edited_scene,
};
}  // namespace

int qve_system_init() {
    if (g_started) return 0;
    g_started = true;
    // Objects hold their link records by count (set before any object is
    // made or read).
    static const ObHostDataOps host = {.retain = link_Retain, .release = link_Release};
    ob_SetHostDataOps(&host);
    // The Vrect operations: the editor's table, for every drawing made or
    // read from now on.
    if (ve_Init() != 0) return -1;
    // The tools, gestures and commands of the tool modules.
    ve_InstallToolModules();
    // Every object kind, in the kind list's order, and the drawing hooks of
    // the presentation files.
    if (dr_Init() != 0) return -1;
    // New style sheets get their masters' drawings from the editor.
    PresDrawingHooks hooks = *pres_DrawingHooks();
    hooks.build_master_drawing = qve_BuildMasterForPage;
    // A style applied with another page rescales the presentation as Page
    // Setup does.
    hooks.set_page_geometry = [](Presentation* p, const PageLayout* pg) {
        return pg ? qve_SetPageGeometry(p, pg->width, pg->height, pg->top, pg->bottom, pg->left, pg->right) : -1;
    };
    // A chart deleted with its object waits for the record keeping the object.
    hooks.object_kept_by_journal = ve_JournalKeepsObject;
    pres_SetDrawingHooks(&hooks);
    if (ve_RegisterPathTools() != 0 || ve_RegisterTextTool() != 0 || ve_RegisterEllipseTools() != 0 ||
        ve_RegisterRectangleTools() != 0)
        return -1;
    ve_RegisterEditFunctions();
    // The text pages follow the editor's selection and master mode.
    (void)pres_TextPagesSetSelectionHooks(&kTextPageHooks);
    // Object records code their link record last.
    ob_SetHostDataCoder(link_ref_qxdr);
    return 0;
}
