// ve_dlg_xform.cpp - the rotate, shear, align and blend dialogs: numbers
// for the editor's transforms of the current drawing's selection.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/exit.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_pages.h"
#include "kit/glx_dialog.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window_owner.h"
#include "text/txt_pages.h"

namespace {

struct Dialogs {
    GlxConfirm* rotate = nullptr;
    GlxConfirm* shear = nullptr;
    GlxConfirm* align = nullptr;
    GlxConfirm* blend = nullptr;
    int steps = 0;               // the blend step count (0: not set)
    int writing = 0;
};
Dialogs g_dl;

const int kPivot[5] = {5, 13, 10, 7, 15};
constexpr int kDefaultSteps = 10;

// The Help button of the shear, align and blend dialogs: the shear
// dialog's own help, the help command of the other two.
int xform_help(GlxDialog* d, GlxDialogItem*) {
    if (g_dl.shear && d == &g_dl.shear->dialog) {
        std::fputs("help not yet implemented for shear\n", stderr);
        return 1;
    }
    if (g_dl.align && d == &g_dl.align->dialog) return attr_RunCommandNamed("A_CONFIRM_HELP");
    if (g_dl.blend && d == &g_dl.blend->dialog) return attr_RunCommandNamed("BLEND_CONFIRM_HELP");
    return 1;
}

// The class of the dialogs whose resources name "XFORM_CONFIRM": a
// confirmation whose Help does the dialog's help.
void register_class() {
    static GlxClass* cls = nullptr;
    if (cls) return;
    cls = glx_ClassCreateSubclass(glx_ConfirmClass, glx_ConfirmClass->class_size);
    glx_ClassSetName(cls, "XFORM_CONFIRM");
    glx_ClassSet<GLX_M_CONFIRM_HELP, xform_help>(cls);
}

// help: the dialog shows its Help button.
GlxConfirm* load(const char* file, const char* tag, bool switch_off, bool help = false) {
    register_class();
    GlxResId root = glx_ResOpenFile(file);
    if (!root) return nullptr;
    GlxObject* o = glx_ObjectLoadNamed(root, tag);
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        return nullptr;
    }
    auto* c = reinterpret_cast<GlxConfirm*>(o);
    (void)switch_off;   // the platform's dialog setting has no counterpart here
    glx_ConfirmSetButtonFlag(c, 0x800, false);
    glx_ConfirmShowApply(c);
    if (help) glx_ConfirmSetButtonFlag(c, GLX_CONFIRM_HELP, true);
    c->dialog.window.object.tag = glx_InternTag(tag);
    return c;
}

GlxDialogItem* item(GlxConfirm* c, const char* tag) { return c ? glx_DialogFindItemNamed(&c->dialog, tag) : nullptr; }

void reopen_rotate() { attr_RunCommandNamed("C_MB_DRW_ROTA"); }
void reopen_shear() { attr_RunCommandNamed("C_MB_DRW_SHER"); }

int rotate_apply_hook(GlxDialog*, GlxDialogItem*, void*) {
    attr_RotateApply();
    return 1;
}
int shear_apply_hook(GlxDialog*, GlxDialogItem*, void*) { return attr_ShearApply(); }
int align_apply_hook(GlxDialog*, GlxDialogItem*, void*) {
    attr_AlignApply();
    return 1;
}
int blend_apply_hook(GlxDialog*, GlxDialogItem*, void*) {
    attr_BlendApply();
    return 1;
}

// An angle typed into a field; false when it is no number.  "nan", "inf"
// and numbers too large for a double read as numbers, but would turn the
// selection into shapes with no place on the page: they are no angles.
bool read_angle(GlxDialogItem* field, double* out) {
    double v = 0;
    try {
        v = bu_ParseFloatField(field);
    } catch (...) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A turn as what is left of it after whole turns: a number of degrees no
// float holds (1e308) would turn into an infinite one, and the objects'
// matrices into numbers their file refuses.
double turn_of(double degrees) { return std::fmod(degrees, 360.0); }

void write_steps() {
    GlxDialogItem* f = item(g_dl.blend, "BL_NUMSTEPS");
    if (!f) return;
    g_dl.writing++;
    char b[32];
    std::snprintf(b, sizeof b, "%d", g_dl.steps);
    glx_TextItemSetTextNative(f, b);
    g_dl.writing--;
}

void steps_notify(GlxDialogItem* it, GlxInputEvent*) {
    if (g_dl.writing || bu_FieldIsLoneSign(it)) return;   // a sign waits for its digits
    long v = 0;
    try {
        v = bu_ParseIntField(it);
    } catch (...) {
        attr_Notice("BLEND1001", 0);
        write_steps();
        return;
    }
    if (v < 0) {
        attr_Notice("BLEND1000", 0);
        write_steps();
    } else if (v > 0) {
        g_dl.steps = v > 10000 ? 10000 : int(v);
    }
}

// Above the attributes notebook too, which stays on top while it is shown.
void open(GlxConfirm* c) {
    if (!c) return;
    glx_WindowOpenAboveTopmost(&c->dialog.window);
}

void cmd_rotate(GlxTag, GlxDialogItem*, void*) {
    if (!g_dl.rotate) {
        g_dl.rotate = load("rotate.vr", "RO_CONFIRM", false);
        if (g_dl.rotate) glx_ConfirmSetApply(g_dl.rotate, rotate_apply_hook);
    }
    open(g_dl.rotate);
}
void cmd_shear(GlxTag, GlxDialogItem*, void*) {
    if (!g_dl.shear) {
        g_dl.shear = load("shear.vr", "SH_CONFIRM", true, true);
        if (g_dl.shear) glx_ConfirmSetApply(g_dl.shear, shear_apply_hook);
    }
    open(g_dl.shear);
}
void cmd_align(GlxTag, GlxDialogItem*, void*) {
    if (!g_dl.align) {
        g_dl.align = load("align.vr", "A_CONFIRM", true, true);
        if (g_dl.align) {
            glx_ConfirmSetApply(g_dl.align, align_apply_hook);
            for (const char* t : {"A_SEL", "A_HORZ", "A_VERT"})
                if (GlxDialogItem* it = item(g_dl.align, t)) glx_ListSetSelection(it, 0);
        }
    }
    open(g_dl.align);
}
void cmd_blend(GlxTag, GlxDialogItem*, void*) {
    if (!g_dl.blend) {
        g_dl.blend = load("blend.vr", "BLEND_CONFIRM", true, true);
        if (g_dl.blend) {
            glx_ConfirmSetApply(g_dl.blend, blend_apply_hook);
            GlxDialogItem* f = item(g_dl.blend, "BL_NUMSTEPS");
            g_dl.steps = attr_BlendStepsFromField(f);
            if (f) glx_ItemSetNotify(f, steps_notify);
        }
    }
    open(g_dl.blend);
}
void cmd_run(GlxTag command, GlxDialogItem*, void*) {
    std::string t = glx_TagName(command) ? glx_TagName(command) : "";
    if (t == "RO_CONFIRM_APPLY") attr_RotateApply();
    else if (t == "A_CONFIRM_APPLY") attr_AlignApply();
    else if (t == "BLEND_CONFIRM_APPLY") attr_BlendApply();
    else if (t == "A_CONFIRM_HELP") std::fputs("Align help not yet impletemented\n", stderr);
    else if (t == "BLEND_CONFIRM_HELP") std::fputs("help for blend not yet implemented\n", stderr);
}

void shutdown(void*) {
    for (GlxConfirm** c : {&g_dl.rotate, &g_dl.shear, &g_dl.align, &g_dl.blend}) {
        if (*c) glx_ObjectDestroy(&(*c)->dialog.window.object);
        *c = nullptr;
    }
}

}  // namespace

void attr_RotateApply() {
    double angle = 0;
    if (!read_angle(item(g_dl.rotate, "RO_ANGLE"), &angle)) {
        attr_Notice("ROTATE1000", 0, reopen_rotate);
        return;
    }
    GlxDialogItem* around = item(g_dl.rotate, "RO_AROUND");
    int i = around ? glx_ListGetSelection(around) : 0;
    if (i < 0 || i > 4) i = 0;
    if (Vrect* v = qve_CurrentDrawing()) ve_RotateSelectionAbout(v, float(-turn_of(angle)), kPivot[i]);
}

int attr_ShearApply() {
    double shear = 0, rotation = 0;
    if (!read_angle(item(g_dl.shear, "SH_ANGLE"), &shear)) {
        attr_Notice("SHEAR1000", 0, reopen_shear);
        return 0;
    }
    GlxDialogItem* along = item(g_dl.shear, "SH_ALONG");
    int a = along ? glx_ListGetSelection(along) : 0;
    int vertical = a == 1;
    if (a == 2) {
        if (!read_angle(item(g_dl.shear, "SH_ROTANGLE"), &rotation)) {
            attr_Notice("SHEAR1001", 0, reopen_shear);
            return 0;
        }
    }
    if (Vrect* v = qve_CurrentDrawing()) ve_RotateShearSelection(v, vertical, float(-shear), float(-turn_of(rotation)));
    return 1;
}

int attr_BlendStepsFromField(GlxDialogItem* f) {
    // A field that cannot be read still leaves a step count set.
    int steps = kDefaultSteps;
    try {
        long v = f ? bu_ParseIntField(f) : 0;
        if (v > 0) steps = v > 10000 ? 10000 : int(v);
    } catch (...) {
    }
    return steps;
}

int attr_AlignCode(int* target) {
    GlxDialogItem* vert = item(g_dl.align, "A_VERT");
    GlxDialogItem* horz = item(g_dl.align, "A_HORZ");
    GlxDialogItem* sel = item(g_dl.align, "A_SEL");
    int v = vert ? glx_ListGetSelection(vert) : -1;
    int h = horz ? glx_ListGetSelection(horz) : -1;
    *target = sel && glx_ListGetSelection(sel) == 1 ? 1 : 0;
    return (v >= 0 && v <= 2 ? v + 1 : 0) + (h >= 0 && h <= 2 ? 4 * (h + 1) : 0);
}

void attr_AlignApply() {
    int target = 0;
    int code = attr_AlignCode(&target);
    if (Vrect* d = qve_CurrentDrawing()) ve_AlignSelection(d, target, code);
}

void attr_BlendApply() {
    if (Vrect* v = qve_CurrentDrawing())
        if (g_dl.steps > 0) ve_BlendSelectionSteps(v, g_dl.steps);
}

int attr_BlendSteps() { return g_dl.steps; }
GlxConfirm* attr_RotateDialog() { return g_dl.rotate; }
GlxConfirm* attr_ShearDialog() { return g_dl.shear; }
GlxConfirm* attr_AlignDialog() { return g_dl.align; }
GlxConfirm* attr_BlendDialog() { return g_dl.blend; }

void attr_DialogsInit() {
    static bool done = false;
    if (done) return;
    done = true;
    attr_RegisterCommand("C_MB_DRW_ROTA", cmd_rotate);
    attr_RegisterCommand("C_MB_DRW_SHER", cmd_shear);
    attr_RegisterCommand("C_MB_DRW_ALGN", cmd_align);
    attr_RegisterCommand("C_MB_DRW_BLND", cmd_blend);
    for (const char* t : {"RO_CONFIRM_APPLY", "A_CONFIRM_APPLY", "A_CONFIRM_HELP", "BLEND_CONFIRM_APPLY", "BLEND_CONFIRM_HELP"})
        attr_RegisterCommand(t, cmd_run);
    attr_GridsDialogInit();
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}
