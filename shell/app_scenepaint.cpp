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
// else its top-left corner sits 18 points in.
//
// Invariants: a device made here belongs to its area and is destroyed
// with it (the area class's destroy method), before the item goes; the
// zoom table holds only areas that exist.  The area is repainted when the
// current scene changes (15/61), a scene is refreshed (15/82), another
// presentation becomes current (15/60) and after an undo or redo (28/78).
#include "shell/app_scenepaint.h"

#include <cmath>
#include <cstdio>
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

GlxClass* s_class = nullptr;
std::map<const GlxDialogItem*, float> s_zoom;   // areas with a chosen zoom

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

// The matrix from page points to the area's device pixels.
void view_matrix(const Presentation* pres, const GlxDialogItem* item, float m[6]) {
    float pw, ph;
    page_size(pres, &pw, &ph);
    float w = float(item->rect.w), h = float(item->rect.h);
    float s;
    auto z = s_zoom.find(item);
    if (z != s_zoom.end()) {
        s = z->second;
    } else {
        s = std::fmin(w / (pw + 2 * kMargin), h / (ph + 2 * kMargin));
        if (!(s > 0)) s = 1;
    }
    float vw = w / s, vh = h / s;
    float mx = pw < vw ? (vw - pw) / 2 : kMargin;
    float my = ph < vh ? (vh - ph) / 2 : kMargin;
    m[0] = s;
    m[1] = 0;
    m[2] = 0;
    m[3] = -s;
    m[4] = s * mx;
    m[5] = h - s * my;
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

void resized(DrawDevice* d, void*) {
    if (GlxDialogItem* item = dev_WindowItem(d)) glx_ItemInvalidate(item);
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
    paint(d, nullptr, 1);
}

void area_destroy(GlxObject* obj) {
    auto* item = reinterpret_cast<GlxDialogItem*>(obj);
    s_zoom.erase(item);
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

void cmd_zoom(CommandContext* c) {
    GlxDialog* w = c->window;
    Presentation* p = app_WindowPresentation(w);
    int kind = app_ViewKindOf(p, w);
    if (kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER) return;
    GlxDialogItem* item = area_of(w);
    if (!item) return;
    static const struct { const char* tag; float zoom; } kSteps[] = {
        {"C_MB_VIE_MAGN_50", 0.5f}, {"C_MB_VIE_MAGN_75", 0.75f}, {"C_MB_VIE_MAGN_100", 1.0f},
        {"C_MB_VIE_MAGN_150", 1.5f}, {"C_MB_VIE_MAGN_200", 2.0f},
    };
    s_zoom.erase(item);                                 // fit, unless a step matches
    for (const auto& s : kSteps)
        if (c->command == glx_InternTag(s.tag)) s_zoom[item] = std::fmin(kMaxZoom, std::fmax(kMinZoom, s.zoom));
    glx_ItemInvalidate(item);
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
    for (const char* t : {"C_MB_VIE_MAGN_50", "C_MB_VIE_MAGN_75", "C_MB_VIE_MAGN_100", "C_MB_VIE_MAGN_150",
                          "C_MB_VIE_MAGN_200", "MB_FIT_TO_WINDOW"})
        cmd_SetHandler(t, cmd_zoom);
    static bool registered = false;
    if (!registered) {
        registered = true;
        evt_register(s_handlers, 4, on_model_event);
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
    auto z = s_zoom.find(area_of(window));
    return z == s_zoom.end() ? 0.0f : z->second;
}

int app_ScenePaintMatrix(GlxDialog* window, float m[6]) {
    GlxDialogItem* item = area_of(window);
    Presentation* pres = app_WindowPresentation(window);
    if (!item || !pres) return -1;
    view_matrix(pres, item, m);
    return 0;
}
