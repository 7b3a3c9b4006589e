// view_host.cpp - the views' shared look-ups and the program's services
// handed in through ViewHostOps.
#include "views/view_host.h"

#include "core/rlist.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "text/font_desc.h"

namespace {
// Process-wide: one program fills the table once at start-up.
ViewHostOps g_ops{};
}  // namespace

void view_SetHostOps(const ViewHostOps* ops) { g_ops = ops ? *ops : ViewHostOps{}; }

int view_UnitsPref() {
    // A host's value outside 0 to 2 counts as absent: a hook that answers 3 or -1 gives 2, so
    // callers can switch on the three values without a default case.
    int u = g_ops.units ? g_ops.units() : 2;
    return u >= 0 && u <= 2 ? u : 2;
}

void view_FontPref(FontDesc* out) {
    const FontDesc* f = g_ops.font ? g_ops.font() : nullptr;
    // Face and size fall back separately: a host font with no face and size 24 gives the default
    // face at 24, and one with a face and size 0 gives that face at 18. The style is set last, and
    // only when the host gave a font.
    font_DescInit(f && f->face ? f->face : font_DefaultFace(), out);
    font_DescSetSize(out, f && f->size > 0 ? f->size : 18);
    if (f) font_DescSetStyle(out, f->style);
}

int view_LockPref() { return g_ops.lock ? g_ops.lock() : 0; }

GlxImage* view_ChartKindImage(int kind) { return g_ops.chart_kind_image ? g_ops.chart_kind_image(kind) : nullptr; }
GlxImage* view_BulletIcon() { return g_ops.bullet_icon ? g_ops.bullet_icon() : nullptr; }

void view_ClearItemSelection(GlxDialog* window, const char* tag) {
    if (g_ops.clear_item_selection) {
        g_ops.clear_item_selection(window, tag);
        return;
    }
    if (GlxDialogItem* it = view_Item(window, tag)) glx_PaletteClearSelection(it);
}

Presentation* view_WindowPresentation(GlxDialog* window) {
    return window ? static_cast<Presentation*>(glx_ObjectGetData(&window->window.object)) : nullptr;
}

int view_KindOf(Presentation* pres, GlxDialog* window) {
    if (!pres || !window) return -1;
    for (const ViewPair& v : pres->views)
        if (v.window && reinterpret_cast<GlxDialog*>(v.window) == window) return v.kind;
    return -1;
}

GlxDialog* view_WindowOfKind(Presentation* pres, int kind) {
    if (!pres) return nullptr;
    for (const ViewPair& v : pres->views)
        if (v.window && v.kind == kind) return reinterpret_cast<GlxDialog*>(v.window);
    return nullptr;
}

Scene* view_SceneMaster(Presentation* pres) {
    return pres && pres->style && pres->style->sheet ? pres->style->sheet->scene_master : nullptr;
}

// In master mode the scene master is the answer even when it is null. There is no fall-back to the
// current scene, so callers must take null as nothing to edit.
Scene* view_EditedScene(Presentation* pres) {
    if (!pres) return nullptr;
    PresentationViews* pv = qve_ViewsOf(pres);
    if (pv && pv->master_mode) return view_SceneMaster(pres);
    return pres->current_scene;
}

GlxDialogItem* view_Item(GlxDialog* window, const char* tag) {
    return window ? glx_DialogFindItemNamed(window, tag) : nullptr;
}

// The early -1 leaves m and inverse untouched, but m is already filled when the inversion fails,
// so test the result before using either. A window of another kind gets the editor's settings
// looked up, yet the kind test still turns it down.
int view_AreaMatrix(GlxDialog* w, float m[6], float inverse[6]) {
    float own[6];
    Presentation* p = view_WindowPresentation(w);
    int kind = view_KindOf(p, w);
    ViewSettings* vs = p ? qve_ViewSettingsOf(p, kind == VIEW_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR) : nullptr;
    if (!vs || !vs->view.device || (kind != VIEW_EDITOR && kind != VIEW_MASTER)) return -1;
    for (int i = 0; i < 6; i++) own[i] = vs->view.matrix[i];
    for (int i = 0; i < 6; i++) m[i] = own[i];
    return util_affine_invert(inverse, own) == 0 ? 0 : -1;
}
