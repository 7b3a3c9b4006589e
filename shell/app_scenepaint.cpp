// app_scenepaint.cpp - the editor and master views' drawing area "E_DR"
// shows the scene being edited.
//
// The area gets a window device the first time it draws; the device's
// draw handler paints the whole area: white, the page's frame and shadow
// where the page does not cover the area, then, through the page-to-device
// matrix, the master drawing (when it is not the scene's own) and the
// scene's drawing.  Page coordinates are points with the origin at the
// page's top-left corner and y growing downwards; the device's y grows
// upwards, so the matrix is (s, 0, 0, -s, s * margin_x, height - s *
// margin_y).  The scale s fits the page with 18 points around it, or is
// the window's zoom (1 is one pixel a point) once a zoom command chose
// one; the page is centred on each axis where it is smaller than the area,
// else the area shows the part the scroll bars choose, from 18 points
// before the page's edge to 18 points past its far edge.  The bars (E_HS
// and E_VS in the editor, H_HS and H_VS in the master view) count page
// points: their value is the page x (y) at the area's left (top) edge.
// The wheel over the area scrolls it (Shift: across; Control: zooms by
// 1.25 a notch); the zoom box C_MAGNIFY and the View menu's
// Magnification entries show the zoom in force and set it.
//
// Invariants: a device made here belongs to its area and is destroyed
// with it (the area class's destroy method), before the item goes; the
// view table holds only areas that exist.  The area is repainted when the
// current scene changes (15/61), a scene is refreshed (15/82), another
// presentation becomes current (15/60) and after an undo or redo (28/78).
#include "shell/app_scenepaint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <map>

#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_strings.h"

namespace {

constexpr float kMargin = 18.0f;        // points around a fitted or scrolled page
constexpr float kMinZoom = 0.2f, kMaxZoom = 20.0f;
constexpr float kWheelStep = 48.0f;     // pixels a wheel notch scrolls
constexpr float kZoomStep = 1.25f;      // the zoom factor of a Control+wheel notch

// ORDER: the entries of the zoom box C_MAGNIFY (the last one fits).
const struct ZoomStep {
    const char* tag;
    float zoom;
} kSteps[] = {
    {"C_MB_VIE_MAGN_50", 0.5f}, {"C_MB_VIE_MAGN_75", 0.75f}, {"C_MB_VIE_MAGN_100", 1.0f},
    {"C_MB_VIE_MAGN_150", 1.5f}, {"C_MB_VIE_MAGN_200", 2.0f}, {"MB_FIT_TO_WINDOW", 0.0f},
};

// What an area shows: its zoom and, on an axis where the page does not
// fit, the page point at its top-left corner.
struct AreaView {
    float zoom = 0;                 // 0: the page is fitted to the area
    float left = -kMargin, top = -kMargin;
};

GlxClass* s_class = nullptr;
std::map<const GlxDialogItem*, AreaView> s_views;   // areas zoomed or scrolled

Scene* style_master(const Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

const PageLayout* page_of(const Presentation* p) {
    if (!p) return nullptr;
    if (p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return &p->page;
}

void page_size(const Presentation* p, float* w, float* h) {
    const PageLayout* page = page_of(p);
    *w = page && page->width > 0 ? page->width : 792.0f;
    *h = page && page->height > 0 ? page->height : 612.0f;
}

GlxDialogItem* area_of(GlxDialog* window) { return window ? glx_DialogFindItemNamed(window, "E_DR") : nullptr; }

AreaView view_of(const GlxDialogItem* item) {
    auto v = s_views.find(item);
    return v == s_views.end() ? AreaView{} : v->second;
}

// The scale of an area: its zoom, or the page fitted with its margins.
float scale_of(const Presentation* pres, const GlxDialogItem* item) {
    float z = view_of(item).zoom;
    if (z > 0) return z;
    float pw, ph;
    page_size(pres, &pw, &ph);
    float s = std::fmin(float(item->rect.w) / (pw + 2 * kMargin), float(item->rect.h) / (ph + 2 * kMargin));
    return s > 0 ? s : 1;
}

// One axis: the page point at the area's near edge.  A page shorter than
// the visible length is centred; a longer one shows from `want`, kept
// between the margin before the page and the margin past it.
float axis_origin(float page, float visible, float want) {
    if (page < visible) return -(visible - page) / 2;
    return std::fmin(std::fmax(want, -kMargin), page + kMargin - visible);
}

// The area's geometry: scale, visible size and page origin, in points.
struct AreaGeometry {
    float s, pw, ph, vw, vh, ox, oy;
};
AreaGeometry geometry_of(const Presentation* pres, const GlxDialogItem* item) {
    AreaGeometry g{};
    page_size(pres, &g.pw, &g.ph);
    g.s = scale_of(pres, item);
    g.vw = float(item->rect.w) / g.s;
    g.vh = float(item->rect.h) / g.s;
    AreaView v = view_of(item);
    g.ox = axis_origin(g.pw, g.vw, v.left);
    g.oy = axis_origin(g.ph, g.vh, v.top);
    return g;
}

// The matrix from page points to the area's device pixels.
void view_matrix(const Presentation* pres, const GlxDialogItem* item, float m[6]) {
    AreaGeometry g = geometry_of(pres, item);
    float h = float(item->rect.h);
    m[0] = g.s;
    m[1] = 0;
    m[2] = 0;
    m[3] = -g.s;
    m[4] = -g.s * g.ox;
    m[5] = h + g.s * g.oy;
}

void set_color(uint8_t r, uint8_t g, uint8_t b) {
    GState gs{};
    gs.color[1] = r;
    gs.color[2] = g;
    gs.color[3] = b;
    gs.line_width = 0;
    dev_SetGState(GS_COLOR | GS_LINE_WIDTH, &gs);
}

// The scene the window's area shows: the scene master in the master view,
// else the presentation's current scene.
Scene* shown_scene(Presentation* pres, GlxDialog* window) {
    if (app_ViewKindOf(pres, window) == VIEW_KIND_MASTER) return style_master(pres);
    return pres_CurrentScene(pres);
}

void update_controls(GlxDialog* window);

int paint(DrawDevice* d, void*, int) {
    GlxDialogItem* item = dev_WindowItem(d);
    GlxDialog* window = item ? item->dialog : nullptr;
    Presentation* pres = app_WindowPresentation(window);
    DrawDevice* before = dev_Current();
    if (dev_SetCurrent(d) != 0) return -1;
    dev_DiscardDamage();
    dev_GSave();
    set_color(255, 255, 255);
    dev_FillRect(0, 0, d->width, d->height);
    int rc = 0;
    if (pres) {
        // The bars follow the view the window shows now (the editor's and
        // the master's share the area).
        update_controls(window);
        float m[6];
        view_matrix(pres, item, m);
        float pw, ph;
        page_size(pres, &pw, &ph);
        // The page's frame and shadow, in whole device pixels.
        int x = int(std::floor(m[4] + 0.5f)), top = int(std::floor(m[5] + 0.5f));
        int pxw = int(std::floor(pw * m[0] + 0.5f)), pxh = int(std::floor(ph * m[0] + 0.5f));
        int y = top - pxh;
        if (x > 0 || y > 0 || x + pxw < d->width || top < d->height) {
            set_color(0, 0, 0);
            dev_StrokeRect(x, y, pxw, pxh);
            dev_FillRect(x + 4, y - 4, pxw, 4);
            dev_FillRect(x + pxw, y - 4, 4, pxh);
        }
        Scene* scene = shown_scene(pres, window);
        if (scene) {
            dev_GSave();
            if (dev_ConcatMatrix(m) != 0) rc = -1;
            Vrect* master = scene->master_drawing;
            if (!master && scene != style_master(pres))
                if (Scene* sm = style_master(pres)) master = sm->drawing;
            if (rc == 0 && master && master != scene->drawing && ob_DrawDrawing(master) != 0) rc = -1;
            if (rc == 0 && scene->drawing && ob_DrawDrawing(scene->drawing) != 0) rc = -1;
            dev_GRestore();
        }
    }
    dev_GRestore();
    dev_SetCurrent(before);
    return rc;
}

// The scroll bars of a window's view: the editor's or the master's.
void bars_of(GlxDialog* window, GlxDialogItem** across, GlxDialogItem** down) {
    *across = *down = nullptr;
    Presentation* pres = app_WindowPresentation(window);
    int kind = app_ViewKindOf(pres, window);
    if (kind == VIEW_KIND_EDITOR) {
        *across = glx_DialogFindItemNamed(window, "E_HS");
        *down = glx_DialogFindItemNamed(window, "E_VS");
    } else if (kind == VIEW_KIND_MASTER) {
        *across = glx_DialogFindItemNamed(window, "H_HS");
        *down = glx_DialogFindItemNamed(window, "H_VS");
    }
}

// One bar: from the margin before the page to the last origin that still
// shows the margin past it, the thumb as long as the visible part; a page
// that fits gives a bar whose thumb fills it.
void set_bar(GlxDialogItem* bar, float page, float visible, float origin) {
    if (!bar) return;
    cmd_Suspend();
    if (page < visible) {
        glx_ItemSetRange(bar, 0, 0);
        glx_ItemSetValue(bar, 0);
        glx_ScrollBarSetSteps(bar, 16, 1);
    } else {
        long last = std::lround(std::fmax(page + kMargin - visible, -kMargin));
        glx_ItemSetRange(bar, long(-kMargin), last);
        glx_ScrollBarSetSteps(bar, 16, std::lround(std::fmax(visible, 1.0f)));
        glx_ItemSetValue(bar, std::lround(origin));
    }
    cmd_Resume();
}

// The scroll bars, the zoom box and the Magnification entries of the
// window follow what its area shows.
void update_controls(GlxDialog* window) {
    GlxDialogItem* item = area_of(window);
    Presentation* pres = app_WindowPresentation(window);
    if (!item || !pres) return;
    int kind = app_ViewKindOf(pres, window);
    if (kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER) return;
    AreaGeometry g = geometry_of(pres, item);
    GlxDialogItem *across, *down;
    bars_of(window, &across, &down);
    set_bar(across, g.pw, g.vw, g.ox);
    set_bar(down, g.ph, g.vh, g.oy);
    // Only the five steps have entries of their own; any other zoom is
    // shown as fitted.
    float z = view_of(item).zoom;
    int shown = int(std::size(kSteps)) - 1;
    for (int i = 0; i + 1 < int(std::size(kSteps)); i++)
        if (z == kSteps[i].zoom) shown = i;
    if (GlxMenu* bar = glx_DialogGetMenuBar(window))
        for (int i = 0; i < int(std::size(kSteps)); i++)
            glx_MenuSetEntryToggle(bar, glx_InternTag(kSteps[i].tag), i == shown);
    if (GlxDialogItem* box = glx_DialogFindItemNamed(window, "C_MAGNIFY")) {
        cmd_Suspend();
        if (glx_ListCount(box) > shown) glx_ItemSetValue(box, shown);
        cmd_Resume();
    }
}

// Sets an area's zoom (0 fits), keeping the page point at its centre
// where it was.
void set_zoom(GlxDialogItem* item, float zoom) {
    Presentation* pres = app_WindowPresentation(item->dialog);
    if (!pres) return;
    AreaGeometry g = geometry_of(pres, item);
    float cx = g.ox + g.vw / 2, cy = g.oy + g.vh / 2;
    AreaView v = view_of(item);
    v.zoom = zoom > 0 ? std::fmin(kMaxZoom, std::fmax(kMinZoom, zoom)) : 0;
    s_views[item] = v;
    AreaGeometry n = geometry_of(pres, item);
    v.left = axis_origin(n.pw, n.vw, cx - n.vw / 2);
    v.top = axis_origin(n.ph, n.vh, cy - n.vh / 2);
    s_views[item] = v;
    update_controls(item->dialog);
    glx_ItemInvalidate(item);
}

// Moves what an area shows to a page origin on either axis.
void scroll_to(GlxDialogItem* item, const float* left, const float* top) {
    Presentation* pres = app_WindowPresentation(item->dialog);
    if (!pres) return;
    AreaGeometry g = geometry_of(pres, item);
    AreaView v = view_of(item);
    v.left = axis_origin(g.pw, g.vw, left ? *left : g.ox);
    v.top = axis_origin(g.ph, g.vh, top ? *top : g.oy);
    s_views[item] = v;
    glx_ItemInvalidate(item);
}

// A scroll bar moved by the user: the area follows it.
void bar_moved(GlxDialogItem* bar, GlxInputEvent*) {
    GlxDialog* window = bar ? bar->dialog : nullptr;
    GlxDialogItem* item = area_of(window);
    if (!item) return;
    GlxDialogItem *across, *down;
    bars_of(window, &across, &down);
    float at = float(glx_ItemGetValue(bar));
    if (bar == across) scroll_to(item, &at, nullptr);
    else if (bar == down) scroll_to(item, nullptr, &at);
}

// The wheel over an editor's or master's drawing area scrolls it down and
// up, across with Shift, and zooms with Control.
int wheel_filter(const GlxInputEvent* e, void*) {
    if (e->type != GLX_INPUT_WHEEL || !e->item || e->item->object.tag != glx_InternTag("E_DR")) return 0;
    GlxDialogItem* item = e->item;
    Presentation* pres = app_WindowPresentation(item->dialog);
    int kind = app_ViewKindOf(pres, item->dialog);
    if (kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER) return 0;
    if (e->modifiers & GLX_MOD_CONTROL) {
        float z = scale_of(pres, item) * std::pow(kZoomStep, float(e->detail));
        set_zoom(item, std::fmin(kMaxZoom, std::fmax(kMinZoom, z)));
        return 1;
    }
    AreaGeometry g = geometry_of(pres, item);
    float step = -kWheelStep * float(e->detail) / g.s;   // pixels on the screen, whatever the zoom
    if (e->modifiers & GLX_MOD_SHIFT) {
        float left = g.ox + step;
        scroll_to(item, &left, nullptr);
    } else {
        float top = g.oy + step;
        scroll_to(item, nullptr, &top);
    }
    update_controls(item->dialog);
    return 1;
}

void resized(DrawDevice* d, void*) {
    if (GlxDialogItem* item = dev_WindowItem(d)) {
        update_controls(item->dialog);
        glx_ItemInvalidate(item);
    }
}

void set_scene_indicator(Presentation* pres, GlxDialog* window);

// First draw of an area: its device, whose draw handler paints from now on;
// the editor's scene indicator is put in step once here.
void area_draw(GlxDialogItem* item) {
    if (item->device) return;
    DrawDevice* d = dev_NewOnWindowItem(item, item->rect.w, item->rect.h, 0);
    if (!d) {
        std::fprintf(stderr, "problem creating device\n");
        return;
    }
    dev_SetDrawHandler(d, paint);
    dev_SetResizeHandler(d, resized);
    Presentation* pres = app_WindowPresentation(item->dialog);
    if (app_ViewKindOf(pres, item->dialog) == VIEW_KIND_EDITOR) set_scene_indicator(pres, item->dialog);
    for (const char* name : {"E_HS", "E_VS", "H_HS", "H_VS"})
        if (GlxDialogItem* bar = glx_DialogFindItemNamed(item->dialog, name)) glx_ItemSetNotify(bar, bar_moved);
    update_controls(item->dialog);
    paint(d, nullptr, 1);
}

void area_destroy(GlxObject* obj) {
    auto* item = reinterpret_cast<GlxDialogItem*>(obj);
    s_views.erase(item);
    if (auto* d = static_cast<DrawDevice*>(item->device); d && dev_WindowItem(d) == item) dev_Destroy(d);
    // The destroy method of the nearest class above that is not this one.
    GlxMethod inherited = nullptr;
    for (const GlxClass* c = obj->cls; c && !inherited; c = glx_ClassParent(c)) {
        GlxMethod m = glx_ClassGetMethod(c, GLX_M_DESTROY);
        if (m != reinterpret_cast<GlxMethod>(area_destroy)) inherited = m;
    }
    if (inherited) reinterpret_cast<void (*)(GlxObject*)>(inherited)(obj);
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

int on_model_event(EventRecord* e) {
    Presentation* pres = nullptr;
    if (e->category == PRES_EVT_CATEGORY && (e->code == PRES_EVT_CURRENT_SCENE || e->code == 82))
        pres = static_cast<Presentation*>(e->context);
    if (!pres) pres = pres_Current();
    app_ScenePaintRefresh(pres);
    return 1;
}

EventHandler s_handlers[4] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_SCENE, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = 82, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_PRES, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = 28, .code = 78, .subject = nullptr, .context = nullptr},
};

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

void cmd_zoom(CommandContext* c) {
    GlxDialog* w = c->window;
    Presentation* p = app_WindowPresentation(w);
    int kind = app_ViewKindOf(p, w);
    GlxDialogItem* item = area_of(w);
    if ((kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER) || !item) {
        if (w) update_controls(w);
        return;
    }
    int chosen = -1;
    if (c->command == glx_InternTag("C_MAGNIFY")) {
        // The zoom box: its entries are the steps in order, then Fit.
        long i = c->item ? glx_ItemGetValue(c->item) : -1;
        if (i >= 0 && i < long(std::size(kSteps))) chosen = int(i);
    } else {
        for (int i = 0; i < int(std::size(kSteps)); i++)
            if (c->command == glx_InternTag(kSteps[i].tag)) chosen = i;
    }
    if (chosen < 0) return;
    set_zoom(item, kSteps[chosen].zoom);
}

}  // namespace

void app_ScenePaintInit(GlxClass* area_class) {
    s_class = area_class;
    if (area_class) {
        glx_ClassSetMethod(area_class, GLX_M_DRAW, reinterpret_cast<GlxMethod>(area_draw));
        glx_ClassSetMethod(area_class, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(area_destroy));
    }
    cmd_SetHandler("E_NX", cmd_step);
    cmd_SetHandler("E_PV", cmd_step);
    cmd_SetHandler("E_GOTO", cmd_goto);
    for (const ZoomStep& z : kSteps) cmd_SetHandler(z.tag, cmd_zoom);
    cmd_RegisterExtra("C_MAGNIFY", cmd_zoom);   // the zoom box has no row of the command table
    static bool registered = false;
    if (!registered) {
        registered = true;
        evt_register(s_handlers, 4, on_model_event);
        glx_EventPushInputFilter(wheel_filter, nullptr);
    }
}

void app_ScenePaintRefresh(Presentation* pres) {
    if (!pres) return;
    for (ViewPair& v : pres->views) {
        if (!v.window || (v.kind != VIEW_KIND_EDITOR && v.kind != VIEW_KIND_MASTER)) continue;
        GlxDialog* w = app_DocDialog(v.window);
        if (v.kind == VIEW_KIND_EDITOR) set_scene_indicator(pres, w);
        if (GlxDialogItem* item = area_of(w)) glx_ItemInvalidate(item);
    }
}

float app_ScenePaintZoom(GlxDialog* window) {
    GlxDialogItem* item = area_of(window);
    return item ? view_of(item).zoom : 0.0f;
}

void app_ScenePaintControls(GlxDialog* window) { update_controls(window); }

int app_ScenePaintMatrix(GlxDialog* window, float m[6]) {
    GlxDialogItem* item = area_of(window);
    Presentation* pres = app_WindowPresentation(window);
    if (!item || !pres) return -1;
    view_matrix(pres, item, m);
    return 0;
}
