// ve_dlg_grid.cpp - the grids and guides dialog "GRIDSGUIDES": the snap
// and visible grid spacings (inches) and the grid and guide switches of
// the current presentation's view.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/exit.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "editor/ve_pages.h"
#include "kit/glx_dialog.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window_owner.h"
#include "text/txt_pages.h"

namespace {

struct GridsDialog {
    GlxConfirm* dialog = nullptr;
    GlxDialogItem* snap_field = nullptr;
    GlxDialogItem* visible_field = nullptr;
    float snap = 0, visible = 0;
    int grid_flags = 0;
    int guide_flags = 0;
};
GridsDialog g_gg;

void reopen() { attr_RunCommandNamed("GRIDS_GUIDES"); }

int apply_hook(GlxDialog*, GlxDialogItem*, void*) {
    attr_GridsApply();
    return 1;
}

void build() {
    if (g_gg.dialog) return;
    GlxResId root = glx_ResOpenFile("grguides.vr");
    if (!root) return;
    GlxObject* o = glx_ObjectLoadNamed(root, "GRIDSGUIDES");
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        glx_ResCloseFile(root);
        return;
    }
    g_gg.dialog = reinterpret_cast<GlxConfirm*>(o);
    glx_ConfirmSetButtonFlag(g_gg.dialog, 0x800, false);
    glx_ConfirmShowApply(g_gg.dialog);
    glx_ConfirmSetApply(g_gg.dialog, apply_hook);
    g_gg.snap_field = glx_DialogFindItemNamed(&g_gg.dialog->dialog, "SNAP_TO_GRID_SPACING");
    g_gg.visible_field = glx_DialogFindItemNamed(&g_gg.dialog->dialog, "VISIBLE_GRID_SPACING");
    try {
        g_gg.snap = float(bu_ParseFloatField(g_gg.snap_field));
        g_gg.visible = float(bu_ParseFloatField(g_gg.visible_field));
    } catch (...) {
    }
    glx_ResCloseFile(root);
    g_gg.dialog->dialog.window.object.tag = glx_InternTag("GRIDSGUIDES");
}

// "Toggle" of the command: the toggle item's state.
bool toggle_on(GlxDialogItem* item) { return item && glx_ToggleGetValue(item); }

void command(GlxTag cmd, GlxDialogItem* item, void*) {
    std::string t = glx_TagName(cmd) ? glx_TagName(cmd) : "";
    if (t == "GRIDS_GUIDES") {
        build();
        // Above the attributes notebook too, which stays on top while shown.
        if (g_gg.dialog) glx_WindowOpenAboveTopmost(&g_gg.dialog->dialog.window);
    } else if (t == "SHOW_GRID") g_gg.grid_flags |= 0x1;
    else if (t == "HIDE_GRID") g_gg.grid_flags &= ~0x1;
    else if (t == "SNAP_TO_GRID") g_gg.grid_flags = toggle_on(item) ? g_gg.grid_flags | 0x2 : g_gg.grid_flags & ~0x2;
    else if (t == "SHOW_GUIDE") g_gg.guide_flags |= 0x1;
    else if (t == "HIDE_GUIDE") g_gg.guide_flags &= ~0x1;
    else if (t == "SNAP_TO_GUIDE") g_gg.guide_flags = toggle_on(item) ? g_gg.guide_flags | 0x2 : g_gg.guide_flags & ~0x2;
    else if (t == "LOCK_GUIDE") g_gg.guide_flags = toggle_on(item) ? g_gg.guide_flags | 0x4 : g_gg.guide_flags & ~0x4;
    else if (t == "GRIDSGUIDES_APPLY") attr_GridsApply();
    else if (t == "GRIDSGUIDES_HELP") std::fputs("help not yet implemented for grids/guides\n", stderr);
}

// A spacing in points, or false (not a number, or not finite once held as
// the view keeps it: a spacing past the largest float would be kept as
// infinite, and a drawing with an infinite grid cannot be read back).  A
// spacing of 0 or less goes on as it is: the grid then shows no dots and
// snaps nothing.
bool read_spacing(GlxDialogItem* field, float* out) {
    double v = 0;
    try {
        v = bu_ParseFloatField(field);
    } catch (...) {
        return false;
    }
    const float pt = float(v * 72.0);
    if (!std::isfinite(pt)) return false;
    *out = pt;
    return true;
}

void shutdown(void*) {
    if (g_gg.dialog) glx_ObjectDestroy(&g_gg.dialog->dialog.window.object);
    g_gg = GridsDialog{};
}

}  // namespace

void attr_GridsDialogInit() {
    for (const char* t : {"GRIDS_GUIDES", "SHOW_GRID", "HIDE_GRID", "SNAP_TO_GRID", "SHOW_GUIDE", "HIDE_GUIDE",
                          "SNAP_TO_GUIDE", "LOCK_GUIDE", "GRIDSGUIDES_APPLY", "GRIDSGUIDES_HELP"})
        attr_RegisterCommand(t, command);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

void attr_GridsApply() {
    Presentation* p = pres_Current();
    if (!p || !g_gg.dialog) return;
    // A spacing that is no number (or too large to hold) is refused with
    // the notice.
    float snap = 0, visible = 0;
    if (!read_spacing(g_gg.snap_field, &snap) || !read_spacing(g_gg.visible_field, &visible)) {
        attr_Notice("GRIDS1000", 0, reopen);
        return;
    }
    g_gg.snap = snap;
    g_gg.visible = visible;
    qve_SetGridOptions(p, snap, visible, g_gg.grid_flags);
    qve_SetGuideOptions(p, g_gg.guide_flags);
}

GlxConfirm* attr_GridsDialog() { return g_gg.dialog; }
int attr_GridFlags() { return g_gg.grid_flags; }
int attr_GuideFlags() { return g_gg.guide_flags; }
void attr_GridSpacings(float* snap, float* visible) {
    *snap = g_gg.snap;
    *visible = g_gg.visible;
}
