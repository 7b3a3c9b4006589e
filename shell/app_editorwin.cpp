// app_editorwin.cpp - the controls of the editor's and master's windows
// around their drawing views (views/ev_view, views/mv_view): the scene
// buttons E_NX and E_PV, the scene counter E_GOTO, the zoom box C_MAGNIFY
// and the View menu's Magnification entries, the wheel over the drawing
// area, and the repaints that the drawing's own views do not see.
//
// The drawing area "E_DR" is the views' own: while a window shows the
// editor or the master view its area carries that view's drawing view
// (device, matrices, zoom), which paints the page, the master drawing and
// the scene's drawing and takes the pointer and the keys.  Everything
// here works on that drawing view through the editor's view calls (zoom,
// scroll), so the scroll bars and the rulers follow on their own (25/72,
// 25/73, 25/74).
//
// Repaints: a scene refreshed by the shell (15/82), an undo or redo
// (28/78) and another presentation becoming current (15/60) invalidate
// the areas of the presentation's editor and master windows.
#include "shell/app_viewbars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/ev_view.h"

namespace {

constexpr float kWheelStep = 48.0f;   // pixels a wheel notch scrolls
constexpr float kZoomStep = 1.25f;    // the zoom factor of a Control+wheel notch
constexpr float kMargin = 18.0f;      // points shown before and past the page

// ORDER: the entries of the zoom box C_MAGNIFY.
const char* const kBoxTags[APP_ZOOM_STEPS] = {"C_MB_VIE_MAGN_50",  "C_MB_VIE_MAGN_75",  "C_MB_VIE_MAGN_100",
                                              "C_MB_VIE_MAGN_150", "C_MB_VIE_MAGN_200", "MB_FIT_TO_WINDOW"};

// Process-wide: the handlers, registered once.
// A window whose drawing an Undo or Redo changed: the view it showed
// (its device and drawing) when the command began, and whether the
// command's repaint of the drawing's damage has drawn it since.
struct BatchView {
    GlxDialog* window;
    DrawDevice* device;
    void* drawing;
    bool drawn;
};

struct EditorWindows {
    int inited;
    EventHandler repaint[3];
    EventHandler zoomed[1];
    std::vector<BatchView> batch;   // the editor and master windows of the command's presentation
};
EditorWindows g_win{};

bool drawing_kind(int kind) { return kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER; }
int qve_kind(int kind) { return kind == VIEW_KIND_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR; }

const PageLayout* page_of(const Presentation* p) {
    if (!p) return nullptr;
    if (p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return &p->page;
}

void set_scene_indicator(Presentation* pres, GlxDialog* window) {
    GlxDialogItem* go = window ? glx_DialogFindItemNamed(window, "E_GOTO") : nullptr;
    if (!go) return;
    Scene* cur = pres_CurrentScene(pres);
    Scene* last = pres_LastScene(pres);
    char text[48];
    std::snprintf(text, sizeof text, "%d / %d", cur ? int(cur->number) : 0, last ? int(last->number) : 0);
    cmd_Suspend();
    glx_TextItemSetTextNative(go, text);
    cmd_Resume();
}

// The areas of the presentation's editor and master windows draw again,
// but for windows the ending Undo or Redo has drawn already.
void repaint_areas(Presentation* pres, bool batch_end) {
    if (!pres) return;
    for (ViewPair& v : pres->views) {
        if (!v.window || !drawing_kind(v.kind)) continue;
        GlxDialog* w = app_DocDialog(v.window);
        bool drawn = false;
        for (const BatchView& b : g_win.batch)
            if (batch_end && b.window == w && b.drawn) drawn = true;
        if (drawn) continue;
        if (GlxDialogItem* item = glx_DialogFindItemNamed(w, "E_DR")) glx_ItemInvalidate(item);
    }
}

int on_repaint(EventRecord* e) {
    Presentation* pres = nullptr;
    if (e->category == PRES_EVT_CATEGORY && e->code == 82) pres = static_cast<Presentation*>(e->context);
    if (!pres) pres = pres_Current();
    const bool batch_end = e->category == 28 && e->code == 78;
    repaint_areas(pres, batch_end);
    if (batch_end) g_win.batch.clear();
    return 1;
}

// The device of the drawing view that paints the window's drawing area.
DrawDevice* area_device(Presentation* pres, int kind, GlxDialog* w) {
    ViewSettings* vs = qve_ViewSettingsOf(pres, qve_kind(kind));
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    DrawDevice* d = vs ? vs->view.device : nullptr;
    return d && area && dev_WindowItem(d) == area ? d : nullptr;
}

// 25/72: a view was zoomed or resized; the window's zoom controls follow.
// The drawing views announce without a window: both views' windows then.
int on_zoomed(EventRecord* e) {
    auto* pres = static_cast<Presentation*>(e->context);
    auto* w = static_cast<GlxDialog*>(e->subject);
    if (!pres) return 1;
    if (w) {
        app_ZoomMenuUpdate(pres, w);
        return 1;
    }
    for (int kind : {VIEW_KIND_EDITOR, VIEW_KIND_MASTER})
        if (DocWindow* dw = app_ViewWindow(pres, kind)) app_ZoomMenuUpdate(pres, app_DocDialog(dw));
    return 1;
}

void cmd_step(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    if (!p) return;
    Scene* cur = pres_CurrentScene(p);
    bool next = c->command == glx_InternTag("E_NX");
    Scene* to = cur ? (next ? pres_NextScene(p, cur) : pres_PrevScene(p, cur)) : pres_FirstScene(p);
    if (to && to != cur) pres_SetCurrentScene(p, to);
}

// The scene counter: a number typed into it (Return) goes to that scene;
// anything else puts the counter back.
void cmd_goto(CommandContext* c) {
    GlxDialog* w = c->window;
    Presentation* p = app_WindowPresentation(w);
    GlxDialogItem* go = w ? glx_DialogFindItemNamed(w, "E_GOTO") : nullptr;
    if (!p || !go) return;
    GlxChar* typed = glx_TextItemGetText(go);
    std::string text = typed ? glx_StringToStd(typed) : "";
    glx_StringFree(typed);
    long n = std::strtol(text.c_str(), nullptr, 10);
    Scene* to = nullptr;
    for (Scene* s = pres_FirstScene(p); s && n > 0; s = pres_NextScene(p, s))
        if (s->number == n) to = s;
    if (to && to != pres_CurrentScene(p)) pres_SetCurrentScene(p, to);
    else set_scene_indicator(p, w);
}

// The zoom box: its entries are the steps in order, then Fit; it runs the
// command of the chosen entry.
void cmd_zoom_box(CommandContext* c) {
    long i = c->item ? glx_ItemGetValue(c->item) : -1;
    if (i < 0 || i >= APP_ZOOM_STEPS) return;
    CommandContext step = *c;
    step.command = glx_InternTag(kBoxTags[i]);
    app_CmdZoom(&step);
    if (c->window) app_ZoomMenuUpdate(app_WindowPresentation(c->window), c->window);
}

// One axis of a scroll: the page point at the area's near edge, kept from
// the margin before the page to the margin past it.
float clamp_origin(float page, float visible, float want) {
    if (page < visible) return want;   // the view centres a page that fits
    return std::fmin(std::fmax(want, -kMargin), page + kMargin - visible);
}

// The wheel over an editor's or master's drawing area scrolls it down and
// up, across with Shift, and zooms with Control.
int wheel_filter(const GlxInputEvent* e, void*) {
    if (e->type != GLX_INPUT_WHEEL || !e->item || e->item->object.tag != glx_InternTag("E_DR")) return 0;
    GlxDialog* w = e->item->dialog;
    Presentation* p = app_WindowPresentation(w);
    int kind = app_ViewKindOf(p, w);
    if (!drawing_kind(kind)) return 0;
    const int qk = qve_kind(kind);
    ViewSettings* vs = qve_ViewSettingsOf(p, qk);
    const PageLayout* pg = page_of(p);
    if (!vs || !vs->view.device || !pg) return 0;
    DrawView* v = &vs->view;
    if (e->modifiers & GLX_MOD_CONTROL) {
        float z = std::fabs(qve_GetViewZoom(qk, p)) * std::pow(kZoomStep, float(e->detail));
        qve_SetViewZoom(qk, p, app_ZoomClamp(z), nullptr);
        return 1;
    }
    float scale = 0, mx = 0, my = 0;
    if (qve_GetViewScale(qk, p, &scale, &mx, &my) != 0 || !(scale > 0)) return 1;
    const float step = -kWheelStep * float(e->detail) / scale;   // pixels on the screen, whatever the zoom
    const float vw = float(v->device->width) / scale, vh = float(v->device->height) / scale;
    // The page point at the visible left (top) edge is -margin.
    if (e->modifiers & GLX_MOD_SHIFT) mx = -clamp_origin(pg->width, vw, -mx + step);
    else my = -clamp_origin(pg->height, vh, -my + step);
    qve_ScrollView(qk, p, mx, my);   // draws the area again
    view_UpdateWindowScrollBars(p, w);   // the view's scroll announces nothing to the bars
    return 1;
}

EventHandler entry(int category, int code) { return EventHandler{0, 0, category, code, nullptr, nullptr}; }

}  // namespace

void app_DrawingBatchBegin(Presentation* pres) {
    g_win.batch.clear();
    ve_RepaintBatchBegin();
    if (!pres) return;
    for (ViewPair& v : pres->views) {
        if (!v.window || !drawing_kind(v.kind)) continue;
        GlxDialog* w = app_DocDialog(v.window);
        if (DrawDevice* d = area_device(pres, v.kind, w)) g_win.batch.push_back({w, d, d->handler_data, false});
    }
}

void app_DrawingBatchEnd(Presentation* pres) {
    // A window still showing the drawing it showed, whose damage the
    // batch's end repaints, needs nothing more: the 28/78 that follows
    // leaves its area alone.  Any other (a scene changed under it, a
    // change that repainted nothing) draws its whole area again.
    for (BatchView& b : g_win.batch) {
        bool same = false;
        for (ViewPair& v : pres->views)
            if (v.window && drawing_kind(v.kind) && app_DocDialog(v.window) == b.window &&
                area_device(pres, v.kind, b.window) == b.device)
                same = true;
        b.drawn = same && b.device->handler_data == b.drawing &&
                  ve_RepaintPending(static_cast<Vrect*>(b.drawing));
    }
    ve_RepaintBatchEnd();
}

void app_EditorWindowsInit() {
    static const AppUndoRepaintOps kUndoRepaint = {app_DrawingBatchBegin, app_DrawingBatchEnd};
    app_SetUndoRepaintOps(&kUndoRepaint);
    cmd_SetHandler("E_NX", cmd_step);
    cmd_SetHandler("E_PV", cmd_step);
    cmd_SetHandler("E_GOTO", cmd_goto);
    for (const char* t : kBoxTags) cmd_SetHandler(t, app_CmdZoom);
    cmd_RegisterExtra("C_MAGNIFY", cmd_zoom_box);   // the zoom box has no row of the command table
    if (g_win.inited) return;
    g_win.inited = 1;
    g_win.repaint[0] = entry(PRES_EVT_CATEGORY, 82);
    g_win.repaint[1] = entry(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES);
    g_win.repaint[2] = entry(28, 78);
    evt_register(g_win.repaint, 3, on_repaint);
    g_win.zoomed[0] = entry(25, 72);
    evt_register(g_win.zoomed, 1, on_zoomed);
    // The kit's filters are a stack that lives as long as the process:
    // the wheel's is pushed once.
    static bool filtering = false;
    if (!filtering) {
        filtering = true;
        glx_EventPushInputFilter(wheel_filter, nullptr);
    }
}

void app_EditorWindowsShutdown() {
    app_SetUndoRepaintOps(nullptr);
    if (!g_win.inited) return;
    evt_unregister(g_win.repaint, 3);
    evt_unregister(g_win.zoomed, 1);
    g_win = EditorWindows{};
}
