// show_window.cpp - the show window and its three views, starting, raising
// and stopping a show, resizing, and the model event that ends a show.
//
// The window view draws on the show window's drawing area "A_DR" (or, for
// off-screen runs, on a device the caller made); viewA and viewB draw on
// off-screen images of the window view's size: viewA holds the picture of
// the scene on screen, viewB that of the scene to come.  Matrices: the page
// less its margins is fitted into the image, y flipped.
#include <algorithm>
#include <cmath>

#include "core/evt.h"
#include "document/pres_hooks.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_font.h"
#include "kit/glx_image.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "show/show_state.h"

namespace {
const ShowAppHooks* hooks() { return show_AppHooks(); }

const PageLayout* page_of(Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

void page_size(Presentation* p, float* pw, float* ph, float* mx, float* my) {
    const PageLayout* pg = page_of(p);
    *pw = pg ? pg->width - pg->left - pg->right : 774;
    *ph = pg ? pg->height - pg->top - pg->bottom : 594;
    if (!(*pw > 0)) *pw = 1;
    if (!(*ph > 0)) *ph = 1;
    *mx = pg ? pg->left : 0;
    *my = pg ? pg->bottom : 0;
}

void set_matrices(DrawView* v, Presentation* p);

// A view on a device with the show's matrices.
DrawView* view_on(DrawDevice* d, Presentation* p) {
    float pw, ph, mx, my;
    page_size(p, &pw, &ph, &mx, &my);
    DrawView* v = qve_NewDrawViewOnDevice(d, pw, ph, 1, 0, 0);
    if (!v) return nullptr;
    set_matrices(v, p);
    return v;
}

// The page less its margins fitted into the view's device, y flipped.
void set_matrices(DrawView* v, Presentation* p) {
    float pw, ph, mx, my;
    page_size(p, &pw, &ph, &mx, &my);
    DrawDevice* d = v->device;
    float w = float(d->width), h = float(d->height);
    float s = std::fmin(w / pw, h / ph);
    v->base[0] = s;
    v->base[1] = v->base[2] = 0;
    v->base[3] = -s;
    v->base[4] = 0;
    v->base[5] = h;
    v->margin_x = -mx;
    v->margin_y = -my;
    qve_ViewRecompute(v);
}

void free_view(DrawView*& v) {
    if (v) qve_DrawViewFree(v);
    v = nullptr;
}

int untitled(Presentation* p) {
    if (!p->path) return 1;
    const GlxChar* s = p->path;
    size_t n = glx_StringLength(s), start = n;
    while (start > 0 && s[start - 1] != u'/' && s[start - 1] != u'\\') start--;
    return n - start >= 8 && glx_StringCompareN(s + start, u"UnTitled", 8) == 0;
}

void install_window_handlers(ShowState* s, DrawView* v) {
    DrawDevice* d = v->device;
    dev_SetEventHandler(d, show_WindowEvent);
    dev_SetDrawHandler(d, show_WindowDraw);
    dev_SetResizeHandler(d, show_WindowResized);
    dev_SetEventMask(d, 0xffffffffu, 0);
    d->handler_data = s;
    dev_SetClientData(d, s);
}

DrawView* new_offscreen(ShowState* s) {
    int w = s->windowView && s->windowView->device ? s->windowView->device->width : 1;
    int h = s->windowView && s->windowView->device ? s->windowView->device->height : 1;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    GlxImage* img = nullptr;
    glx_Guard([&] { img = glx_ImageCreate(w, h, 24); });
    if (!img) return nullptr;
    DrawView* v = show_NewCanvas(img, s->presentation);
    if (!v) glx_ImageDestroy(img);
    return v;
}

int close_hook(GlxWindow*, void* data) {
    show_WindowClosed(static_cast<ShowState*>(data));
    return 1;
}

// The show window, loaded once from "slidshow.vr"; null without one.
GlxDialog* show_window(ShowState* s) {
    if (s->window) return s->window;
    GlxResId root = glx_ResOpenFile("slidshow.vr");
    if (!root) return nullptr;
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("SLIDE_SHOW")); });
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_DialogClass)) {
        if (o) glx_ObjectDestroy(o);
        return nullptr;
    }
    s->window = reinterpret_cast<GlxDialog*>(o);
    s->area = glx_DialogFindItemNamed(s->window, "A_DR");
    glx_WindowSetCloseHook(&s->window->window, close_hook, s);
    return s->window;
}

// The window view at a target size (the page's aspect kept).  Full screen
// (the presentation's set-up): the window, without a frame, covers the
// screen and the picture stands in its middle; otherwise the window is
// placed on the screen (show_PlaceWindow).
DrawView* window_view(ShowState* s, Presentation* p, int w, int h, int atStart) {
    if (!s->area) return nullptr;
    float pw, ph, mx, my;
    page_size(p, &pw, &ph, &mx, &my);
    GlxWindow* win = &s->window->window;
    unsigned flags = glx_WindowGetFlags(win);
    GlxRect ar;
    if (show_FullScreen(p)) {
        int sw = 0, sh = 0;
        glx_ScreenSize(&sw, &sh);
        if (sw < 1) sw = w;
        if (sh < 1) sh = h;
        if (!(flags & GLX_WINDOW_FULL_SCREEN)) glx_WindowSetFlags(win, flags | GLX_WINDOW_FULL_SCREEN);
        GlxRect screen = glx_RectMake(0, 0, sw, sh);
        glx_WindowSetRect(win, &screen);
        w = sw;
        h = sh;
        show_FitToPage(pw, ph, &w, &h);
        if (w > sw) w = sw;
        if (h > sh) h = sh;
        ar = glx_RectMake((sw - w) / 2, (sh - h) / 2, w, h);
    } else {
        if (flags & GLX_WINDOW_FULL_SCREEN) glx_WindowSetFlags(win, flags & ~unsigned(GLX_WINDOW_FULL_SCREEN));
        show_PlaceWindow(win, pw, ph, &w, &h, atStart);
        ar = glx_RectMake(0, 0, w, h);
    }
    glx_ItemSetRect(s->area, &ar);
    DrawDevice* d = dev_NewOnWindowItem(s->area, w, h, 0);
    if (!d) return nullptr;
    DrawView* v = view_on(d, p);
    if (!v) dev_Destroy(d);
    return v;
}

int start_common(ShowState* s, Presentation* p, Scene* scene, DrawView* wv, int quiet) {
    s->windowView = wv;
    install_window_handlers(s, wv);
    s->cyclesLeft = show_Cycles(p);
    s->presentation = p;
    s->current = nullptr;
    s->flags = SHOW_STARTING;
    if (!scene) scene = show_StartScene(p) > 0 ? pres_SceneByNumber(p, show_StartScene(p)) : nullptr;
    if (!scene) scene = pres_FirstScene(p);
    s->current = scene;
    int mode = show_FullScreen(p) ? 1 : 2;
    if (!quiet && (mode != s->tables.mode || s->tables.width != wv->device->width ||
                   s->tables.height != wv->device->height)) {
        s->mode = mode;
        show_BuildEffectTables(s);
    }
    s->mode = mode;
    s->viewA = new_offscreen(s);
    if (!s->viewA) return -1;
    dev_SetDrawHandler(s->viewA->device, show_ViewADraw);
    s->viewA->device->handler_data = s;
    show_BindView(s, s->viewA, scene);
    if (!quiet && scene) show_DrawSceneInto(s, scene, s->viewA, QVE_DRAW_ALL | QVE_DRAW_PLAIN);
    s->viewB = new_offscreen(s);
    if (!s->viewB) return -1;
    s->viewB->device->handler_data = s;
    show_SetOther(s, scene);
    show_SetAutomatic(s, show_Automatic(p));
    return 0;
}
}  // namespace

void show_PlaceWindow(GlxWindow* win, float pw, float ph, int* w, int* h, int atStart) {
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    show_FitToPage(pw, ph, w, h);
    // The frame the window manager puts around the window must fit too.
    int maxW = sw - SHOW_FRAME_WIDTH, maxH = sh - SHOW_FRAME_HEIGHT;
    if (maxW > 0 && *w > maxW) *w = maxW;
    if (maxH > 0 && *h > maxH) *h = maxH;
    // The page's aspect again, inside what the screen allows.
    int fw = *w, fh = *h;
    show_FitToPage(pw, ph, &fw, &fh);
    if (fw > *w || fh > *h) {
        // Fitting by one side overshot the other: fit by that one.
        if (fw > *w) {
            fw = *w;
            fh = std::max(1, int(std::floor(*w * ph / pw)));
        } else {
            fh = *h;
            fw = std::max(1, int(std::floor(*h * pw / ph)));
        }
    }
    *w = fw;
    *h = fh;
    if (!win) return;
    GlxRect r;
    glx_WindowGetRect(win, &r);
    if (atStart) {
        GlxRect sized = glx_RectMake(r.x, r.y, *w, *h);
        glx_WindowSetRect(win, &sized);
        glx_WindowCenter(win);
    } else {
        // The top edge stays (rectangles grow upwards from the bottom).
        GlxRect sized = glx_RectMake(r.x, r.y + r.h - *h, *w, *h);
        glx_WindowSetRect(win, &sized);
    }
    // Wholly on the screen.
    glx_WindowGetRect(win, &r);
    glx_WindowPlace(win, &r, GLX_PLACE_START, GLX_PLACE_START);
}

void show_FitToPage(float pw, float ph, int* w, int* h) {
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
    if (float(*h) / ph < float(*w) / pw) *w = int(std::ceil(*h * pw / ph));
    else *h = int(std::ceil(*w * ph / pw));
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
}

DrawView* show_NewCanvas(GlxImage* image, Presentation* p) {
    if (!image) return nullptr;
    DrawDevice* d = dev_NewOnImage(image, image->width, image->height, int16_t(image->depth));
    if (!d) return nullptr;
    DrawView* v = view_on(d, p);
    if (!v) {
        // The device owns the image: hand it back first.
        dev_Destroy(d);
        return nullptr;
    }
    return v;
}

int show_CountOtherViews(Presentation* p) {
    if (!p) return 0;
    int n = 0;
    for (ViewPair& v : p->views)
        if (v.kind != 0 && v.kind != 7 && v.kind != 8) n++;
    return n;
}

Presentation* show_ShownPresentation() { return show_State()->presentation; }
Scene* show_CurrentSlide(Presentation* p) {
    ShowState* s = show_State();
    return p && s->presentation == p ? s->current : nullptr;
}
int show_IsShowActive(Presentation* p) {
    ShowState* s = show_State();
    return p && s->presentation == p && (s->pluginMode || s->windowOpen);
}
GlxDialog* show_ShowWindow(Presentation* p) {
    ShowState* s = show_State();
    return p && s->presentation == p ? s->window : nullptr;
}

void show_Teardown(ShowState* s) {
    if (!s->presentation) return;
    for (int t = 0; t < SHOW_TIMERS; t++) s->clock->stop(s, t);
    s->effect = ShowEffectState{};
    show_UnbindViews(s);
    free_view(s->viewA);
    free_view(s->viewB);
    free_view(s->windowView);
    free_view(s->pluginView);
    if (s->pluginDetached && hooks()->plugin_detached) hooks()->plugin_detached(0);
    s->pluginDetached = 0;
    s->presentation = nullptr;
    s->current = s->other = s->target = s->successor = nullptr;
    s->removalCheck = 0;
    s->pressed = nullptr;
    // Answers to launch questions last as long as the show.
    show_ForgetLaunches(s);
    s->autoRunning = 0;
    s->flags = 0;
}

// The model events a show follows, registered at the first start: the
// shown presentation destroyed, a scene of it removed or destroyed.
static void follow_model_events() {
    static EventHandler events[3] = {{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr},
                                     {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_REMOVED, nullptr, nullptr},
                                     {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_DESTROYING, nullptr, nullptr}};
    static bool registered = false;
    if (registered) return;
    registered = true;
    evt_register(events, 3, [](EventRecord* e) { return show_PresentationEvent(e->code, e->subject, e->context); });
}

static int begin_show(ShowState* s, Presentation* p, Scene* scene, DrawView* given) {
    follow_model_events();
    int quiet = !p->modified && untitled(p) && show_CountOtherViews(p) == 0;
    GlxDialog* w = given ? nullptr : show_window(s);
    if (!given && !w) return -1;
    if (s->presentation) {
        Presentation* old = s->presentation;
        show_SetAutomatic(s, 0);
        show_CursorOff(s);
        show_Teardown(s);
        if (old != p && show_CountOtherViews(old) == 0 && hooks()->close_presentation) hooks()->close_presentation(old);
    }
    static int32_t counter = 0;
    s->generation = ++counter;
    // A show window the user maximised gets its own size back first: the
    // new show sizes and centres it for its page.
    if (w && glx_WindowIsMaximized(&w->window)) {
        glx_WindowUnmaximize(&w->window);
        if (hooks()->flush) hooks()->flush();
        else glx_EventProcessPending();
    }
    DrawView* wv = given;
    if (!wv) {
        float pw, ph, mx, my;
        page_size(p, &pw, &ph, &mx, &my);
        wv = window_view(s, p, int(pw), int(ph), 1);
        if (!wv) return -1;
    }
    if (start_common(s, p, scene, wv, quiet) != 0) {
        show_Teardown(s);
        return -1;
    }
    // The panel is made with the first show and serves every later one,
    // also while it is closed: the status line and the link under the
    // pointer are written into it whether the user sees it or not.  A
    // blank presentation the viewer opened in the browser's page asks for
    // no panel.
    show_Panel(s);
    show_TitlePanel(s);
    const bool panelShut = show_HideControl(p) || (quiet && s->pluginMode);
    if (w) {
        if (hooks()->window_title) {
            GlxChar* t = hooks()->window_title(p, 8);
            if (t) glx_WindowSetTitle(&w->window, t);
            glx_StringFree(t);
        }
        if (GlxDialogItem* mb = glx_DialogFindItemNamed(w, "C_MB")) {
            glx_ItemHide(mb);
            glx_ItemDisable(mb);
        }
        // Above the windows that stay on top while they are shown (the
        // attributes notebook), as every window the menus open.
        if (!quiet) glx_WindowOpenAboveTopmost(&w->window);
    }
    s->windowOpen = given ? 1 : (w && glx_WindowIsOpen(&w->window));
    if (panelShut) {
        show_HidePanel(s);
    } else {
        show_ClearPanelStatus(s);
        show_ShowPanel(s);
    }
    // The show takes the keys at once (Page Down, Escape): the panel, which
    // stays above it, is reached with the mouse.
    if (w && !quiet && glx_WindowIsOpen(&w->window)) glx_WindowRaise(&w->window);
    if (hooks()->viewer_windows) hooks()->viewer_windows(p, s->panel ? s->panel->window : nullptr, w);
    if (s->firstShow || quiet || given) {
        s->flags &= ~SHOW_STARTING;
        if (s->current) show_GoTo(s, s->other, 0);
    }
    s->firstShow = 0;
    return 0;
}

int show_Start(Presentation* p, Scene* scene) {
    if (!p) return -1;
    return begin_show(show_State(), p, scene, nullptr);
}

int show_StartOnView(Presentation* p, Scene* scene, DrawView* wv) {
    if (!p || !wv || !wv->device) return -1;
    return begin_show(show_State(), p, scene, wv);
}

void show_Raise(Presentation* p, Scene* scene) {
    ShowState* s = show_State();
    if (s->stopInProgress && hooks()->quit_confirm) hooks()->quit_confirm();
    if (!p) return;
    if (p != s->presentation) {
        show_Start(p, scene);
        return;
    }
    if (s->window) {
        // The plug-in's detached window keeps the stay-on-top it was given.
        if (s->pluginMode) {
            glx_DialogOpen(s->window);
            glx_WindowRaise(&s->window->window);
        } else {
            glx_WindowOpenAboveTopmost(&s->window->window);
        }
        s->windowOpen = 1;
    }
    if (s->panel && s->panel->window && glx_WindowIsOpen(&s->panel->window->window))
        glx_WindowRaise(&s->panel->window->window);
    if (scene) show_GoToScene(s, scene);
}

void show_Stop(ShowState* s) {
    s->stopInProgress = 1;
    show_StopNow(s);
    s->stopInProgress = 0;
}

void show_StopNow(ShowState* s) {
    // Closed from inside in plug-in mode: the browser is asked to delete
    // the instance, whose close comes back here with the flag set.
    if (s->pluginMode && !s->pluginDeletePending) {
        s->pluginDeletePending = 1;
        if (hooks()->browser_delete) hooks()->browser_delete();
        return;
    }
    s->pluginDeletePending = 0;
    Presentation* p = s->presentation;
    if (!p || s->stopping == p) return;
    if (show_CountOtherViews(p) == 0 && p->modified) {
        if (hooks()->save_ask && !hooks()->save_ask(p)) return;
        pres_ClearModified(p);
    }
    s->stopping = p;
    show_SetAutomatic(s, 0);
    show_CursorOff(s);
    show_Teardown(s);
    if (s->panel && s->panel->gotoDialog) glx_DialogClose(s->panel->gotoDialog);
    s->windowOpen = 0;
    if (s->window) glx_DialogClose(s->window);
    show_HidePanel(s);
    if (hooks()->viewer_windows) hooks()->viewer_windows(p, nullptr, nullptr);
    if (show_CountOtherViews(p) == 0 && hooks()->close_presentation) hooks()->close_presentation(p);
    s->stopping = nullptr;
}

void show_WindowClosed(ShowState* s) {
    s->windowOpen = 0;
    // The plug-in's detached show goes back into the page: the show and
    // the plug-in instance stay.
    if (s->pluginMode && s->pluginDetached && s->presentation) {
        show_Attach(s);
        return;
    }
    if (s->presentation) show_Stop(s);
    if (!s->presentation && hooks()->after_close) hooks()->after_close();
}

void show_PanelClosed(ShowState* s) {
    if (s->presentation && !show_IsShowActive(s->presentation) && show_CountOtherViews(s->presentation) == 0)
        show_Stop(s);
    if (!s->presentation && hooks()->after_close) hooks()->after_close();
}

int show_PresentationEvent(int code, void* subject, void* context) {
    ShowState* s = show_State();
    if (code == PRES_EVT_SCENE_REMOVED) {
        show_SceneRemoved(s, static_cast<Presentation*>(subject), static_cast<Scene*>(context));
        return 1;
    }
    if (code == PRES_EVT_SCENE_DESTROYING) {
        // Announced with the scene as subject: a scene the show still uses
        // belongs to the shown presentation.
        auto* scene = static_cast<Scene*>(subject);
        if (scene && s->presentation &&
            (scene == s->current || scene == s->other || scene == s->target || scene == s->bound[0].scene ||
             scene == s->bound[1].scene))
            show_SceneGone(s, s->presentation, scene);
        return 1;
    }
    if (code == PRES_EVT_DESTROYING && subject && subject == s->presentation) {
        // Destroyed: nothing to save or close any more.
        show_SetAutomatic(s, 0);
        show_Teardown(s);
        s->windowOpen = 0;
        if (s->window) glx_DialogClose(s->window);
        show_HidePanel(s);
    }
    return 1;
}

// ---- device handlers ---------------------------------------------------------------------------

int show_WindowDraw(DrawDevice* d, void* data, int) {
    ShowState* s = static_cast<ShowState*>(data);
    if (!s || !s->presentation) return 0;
    if (s->flags & SHOW_PREPARING) return 0;
    if (s->current && s->current->slide_time == 0) return 0;
    if (s->flags & SHOW_STARTING) {
        show_GoTo(s, s->other, 0);
        return 0;
    }
    DrawDevice* prev = dev_Current();
    if (s->current && s->viewA) {
        dev_SetCurrent(d);
        show_PaintDraw(nullptr, dev_Image(s->viewA->device));
    } else if (s->current) {
        show_DrawSceneInto(s, s->current, s->windowView, QVE_DRAW_ALL | QVE_DRAW_PLAIN);
    }
    dev_SetCurrent(prev);
    return 0;
}

int show_ViewADraw(DrawDevice* d, void* data, int) {
    ShowState* s = static_cast<ShowState*>(data);
    if (!s || !s->windowView || !s->current || !s->viewA || d != s->viewA->device) return 0;
    if (show_DrawSceneInto(s, s->current, s->viewA, QVE_DRAW_PLAIN) != 0) return -1;
    DrawDevice* prev = dev_Current();
    dev_SetCurrent(s->windowView->device);
    show_PaintDraw(nullptr, dev_Image(s->viewA->device));
    dev_SetCurrent(prev);
    return 0;
}

static int rebuild_views(ShowState* s, DrawView* wv, int mode);

int show_ApplyScreenMode(ShowState* s) {
    Presentation* p = s->presentation;
    if (!p) return 0;
    int mode = show_FullScreen(p) ? 1 : 2;
    if (mode == s->mode) return 0;
    // Only the show's own window changes its geometry.
    int own = s->window && s->area && s->windowView && !s->pluginMode &&
              dev_WindowItem(s->windowView->device) == s->area;
    if (own) {
        float pw, ph, mx, my;
        page_size(p, &pw, &ph, &mx, &my);
        DrawView* wv = window_view(s, p, int(pw), int(ph), 1);
        if (!wv) return -1;
        if (rebuild_views(s, wv, mode) != 0) return -1;
        show_WindowDraw(wv->device, s, 1);
        return 0;
    }
    s->mode = mode;
    show_BuildEffectTables(s);
    return 0;
}

int show_RebuildViews(ShowState* s, DrawView* wv) { return rebuild_views(s, wv, 3); }

static int rebuild_views(ShowState* s, DrawView* wv, int mode) {
    if (!wv) return -1;
    show_UnbindViews(s);
    // An effect under way draws from the off-screen picture that goes now:
    // it ends at its next tick, and the new views show the scene whole.
    s->effect.picture = nullptr;
    free_view(s->viewA);
    free_view(s->viewB);
    if (wv != s->windowView) free_view(s->windowView);
    s->windowView = wv;
    install_window_handlers(s, wv);
    s->mode = mode;
    show_BuildEffectTables(s);
    s->viewA = new_offscreen(s);
    s->viewB = new_offscreen(s);
    if (!s->viewA || !s->viewB) return -1;
    dev_SetDrawHandler(s->viewA->device, show_ViewADraw);
    s->viewA->device->handler_data = s;
    s->viewB->device->handler_data = s;
    show_BindView(s, s->viewA, s->current);
    show_BindView(s, s->viewB, s->other);
    if (s->current) show_DrawSceneInto(s, s->current, s->viewA, QVE_DRAW_ALL | QVE_DRAW_PLAIN);
    s->flags &= ~SHOW_OTHER_READY;
    if (s->other) show_DrawSceneInto(s, s->other, s->viewB, QVE_DRAW_ALL | QVE_DRAW_PLAIN);
    return 0;
}

void show_WindowResized(DrawDevice* d, void* data) {
    // The device follows its drawing area's size itself: the window view
    // keeps it, with new matrices, and the off-screen views are made anew.
    ShowState* s = static_cast<ShowState*>(data);
    if (!s || !s->presentation || !s->windowView || d != s->windowView->device) return;
    set_matrices(s->windowView, s->presentation);
    show_RebuildViews(s, s->windowView);
}

// ---- plug-in mode: the show between the browser's page and a window ------------------------

int show_Detach(ShowState* s) {
    Presentation* p = s->presentation;
    if (!s->pluginMode || s->pluginDetached || !p || !s->windowView) return -1;
    GlxDialog* w = show_window(s);
    if (!w) return -1;
    float pw, ph, mx, my;
    page_size(p, &pw, &ph, &mx, &my);
    DrawView* wv = window_view(s, p, int(pw), int(ph), 1);
    if (!wv) return -1;
    // The plug-in's view waits for the attach; the window's takes over.
    s->pluginView = s->windowView;
    s->windowView = nullptr;
    s->pluginDetached = 1;
    if (show_RebuildViews(s, wv) != 0) return -1;
    if (GlxDialogItem* mb = glx_DialogFindItemNamed(w, "C_MB")) {
        glx_ItemHide(mb);
        glx_ItemDisable(mb);
    }
    glx_WindowSetFlags(&w->window, glx_WindowGetFlags(&w->window) | GLX_WINDOW_STAY_ON_TOP);
    glx_DialogOpen(w);
    glx_WindowRaise(&w->window);
    s->windowOpen = 1;
    // The plug-in's mark, once the window is open.
    if (hooks()->plugin_detached) hooks()->plugin_detached(1);
    if (hooks()->plugin_invalidate) hooks()->plugin_invalidate();
    return 0;
}

int show_Attach(ShowState* s) {
    if (!s->pluginMode || !s->pluginDetached || !s->presentation || !s->pluginView) return -1;
    s->pluginDetached = 0;
    if (hooks()->plugin_detached) hooks()->plugin_detached(0);
    s->windowOpen = 0;
    if (s->window && glx_WindowIsOpen(&s->window->window)) glx_DialogClose(s->window);
    DrawView* pv = s->pluginView;
    s->pluginView = nullptr;
    // The window's view goes; the plug-in's comes back.
    if (show_RebuildViews(s, pv) != 0) return -1;
    show_WindowDraw(pv->device, s, 1);
    if (hooks()->plugin_invalidate) hooks()->plugin_invalidate();
    return 0;
}
