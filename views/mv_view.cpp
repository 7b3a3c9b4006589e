// mv_view.cpp - the master view and its delayed refresh of the scenes.
//
// Every scene shows the master's drawing behind its own, so a repaint of
// the master (and a palette change) must reach the views of every scene:
// one second after the last request, the background object of every scene
// is repainted in all the views of the scene's drawing.  At most one
// refresh is pending in the process; a request for another presentation
// runs the pending one at once.  A presentation closed while its refresh
// waits is forgotten, never touched.
#include "views/mv_view.h"

#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_guides.h"
#include "kit/glx_mem.h"
#include "kit/glx_ui.h"
#include "views/ev_view.h"
#include "views/ruler.h"
#include "views/view_host.h"

namespace {

// Process-wide: one delayed refresh for the whole program (the timer's
// record), and the master view's handlers.
struct MasterModule {
    int inited;
    GlxTimer* timer;
    int pending;
    Presentation* pres;
    int refreshes;
    EventHandler handler[4];
};
MasterModule g_master{};

void broadcast(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

void refresh(Presentation* p) {
    if (!p || !pres_IsOpen(p)) return;
    g_master.refreshes++;
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) {
        if (!s->drawing) continue;
        if (!s->scene_object && qve_EnsureSceneBackground(p, s) == 0 && s->scene_object)
            ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
        if (s->scene_object) ve_RepaintObject(s->drawing, s->scene_object);
        vr_repaint_views(s->drawing);
    }
}

void refresh_tick(GlxTimer*, void*) {
    Presentation* p = g_master.pres;
    g_master.pending = 0;
    g_master.pres = nullptr;
    refresh(p);
    ob_SetDrawMode(0, nullptr);
}

void invalidate_master_area(Presentation* p) {
    if (GlxDialogItem* area = view_Item(view_WindowOfKind(p, VIEW_MASTER), "E_DR")) glx_ItemInvalidate(area);
}

int master_events(EventRecord* e) {
    if (e->category == 31 && e->code == 81) {
        auto* p = static_cast<Presentation*>(e->context);
        if (!p) return 1;
        for (const ViewPair& v : p->views)
            if (v.window && v.kind == VIEW_MASTER) view_MasterActivate(p, reinterpret_cast<GlxDialog*>(v.window));
        view_MasterScheduleRefresh(p);
        StyleSheet* sh = p->style ? p->style->sheet : nullptr;
        broadcast(PRES_EVT_CATEGORY, PRES_EVT_PALETTE, sh ? sh->palette : nullptr, p);
        return 1;
    }
    if (e->category == PRES_EVT_CATEGORY && e->code == PRES_EVT_PALETTE) {
        auto* p = static_cast<Presentation*>(e->context);
        ob_SetDrawMode(1, nullptr);
        if (p) view_MasterScheduleRefresh(p);
        invalidate_master_area(p);
        return 1;
    }
    if (e->category == PRES_EVT_CATEGORY && e->code == 96) {
        auto* p = static_cast<Presentation*>(e->context);
        auto* colour = static_cast<ColorValue*>(e->subject);
        if (colour && colour->kind == CLR_INDEX) {
            ob_SetDrawMode(1, colour);
            if (p) view_MasterScheduleRefresh(p);
        }
        invalidate_master_area(p);
        return 1;
    }
    if (e->category == PRES_EVT_CATEGORY && e->code == PRES_EVT_DESTROYING) {
        // A closed presentation's refresh never runs.
        if (g_master.pending && g_master.pres == e->subject) {
            if (g_master.timer) glx_TimerStop(g_master.timer);
            g_master.pending = 0;
            g_master.pres = nullptr;
        }
    }
    return 1;
}

}  // namespace

int view_MasterInit(GlxDialog* main_window) {
    view_ScrollBarsInit(view_Item(main_window, "H_VS"), view_Item(main_window, "H_HS"));
    if (g_master.inited) return 0;
    g_master.inited = 1;
    g_master.handler[0] = EventHandler{0, 0, 31, 81, nullptr, nullptr};
    g_master.handler[1] = EventHandler{0, 0, PRES_EVT_CATEGORY, PRES_EVT_PALETTE, nullptr, nullptr};
    g_master.handler[2] = EventHandler{0, 0, PRES_EVT_CATEGORY, 96, nullptr, nullptr};
    g_master.handler[3] = EventHandler{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr};
    evt_register(g_master.handler, 4, master_events);
    return 0;
}

void view_MasterShutdown() {
    if (!g_master.inited) return;
    evt_unregister(g_master.handler, 4);
    glx_TimerDestroy(g_master.timer);
    g_master = MasterModule{};
}

int view_MasterAttach(Presentation* p, GlxDialogItem* area) {
    if (!p || !area) return -1;
    Scene* master = view_SceneMaster(p);
    if (!p->style || !master) return 0;
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    if (!vs) return -1;
    if (!vs->view.device || dev_WindowItem(vs->view.device) != area) {
        DrawView* nv = qve_NewDrawView(area, 1, 18, 18);
        if (!nv) return -1;
        dev_SetDrawHandler(nv->device, view_MasterPaint);
        dev_SetResizeHandler(nv->device, view_MasterResized);
        dev_SetEventHandler(nv->device, ve_DispatchEvent);
        dev_SetEventMask(nv->device, 0xffffffffu, 0);
        qve_ViewSettingsTakeView(p, vs, nv, area);
    }
    master->layer_flags = 3;
    // A master read without a drawing gets one for the page when its view
    // first shows it, as a new style's master does: what is imported,
    // pasted or drawn onto it then shows at once.
    if (!master->drawing) {
        // The master keeps its own slide time and effects.
        const PageLayout* pg = p->style->sheet && p->style->sheet->page ? p->style->sheet->page : &p->page;
        const uint32_t slide_time = master->slide_time;
        const uint32_t draw_effect = master->draw_effect, erase_effect = master->erase_effect;
        const int built = qve_BuildMasterForPage(master, 0, pg);
        master->slide_time = slide_time;
        master->draw_effect = draw_effect;
        master->erase_effect = erase_effect;
        if (built != 0 || !master->drawing) return -1;
    }
    vs->view.device->handler_data = master->drawing;
    if (ve_AttachDrawingView(master->drawing, &vs->view, 0) != 0) return -1;
    ve_SetGuideFlags(master->drawing, (vs->guide_flags & 2) ? 1 : 0, (vs->guide_flags & 1) ? 1 : 0,
                     (vs->guide_flags & 4) ? 1 : 0);
    ve_SetGridSnap(master->drawing, (vs->grid_flags & 2) ? 1 : 0, vs->snap_grid, vs->snap_grid);
    return 0;
}

int view_MasterActivate(Presentation* p, GlxDialog* w) {
    GlxDialogItem* area = view_Item(w, "E_DR");
    if (!area) return -1;
    area->flags |= GLX_ITEM_TAKES_TAB;   // a tab in the text being edited
    if (PresentationViews* pv = qve_ViewsOf(p)) pv->master_mode = 1;
    // The master is the target of imports, pastes and added charts while
    // its view is shown, also when the view takes over the window that
    // showed another one (the window is not activated again).
    if (p) p->view_words[0] = 1;
    view_ShowRulers(w);
    if (view_MasterAttach(p, area) != 0) return -1;
    glx_ItemInvalidate(area);
    broadcast(25, 0, w, p);
    return 0;
}

int view_MasterDeactivate(Presentation* p, GlxDialog* w) {
    if (!view_Item(w, "E_DR")) return -1;
    view_RulersForget(w);
    Scene* master = view_SceneMaster(p);
    if (master) qve_ClearSceneSelection(master);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    if (vs && vs->view.device) qve_ViewDestroyDevice(master, &vs->view);
    if (PresentationViews* pv = qve_ViewsOf(p)) pv->master_mode = 0;
    // The window shows another view now: imports, pastes and added charts
    // go to the current scene again.
    if (p && p->view_words[0] == 1) p->view_words[0] = 0;
    return 0;
}

int view_MasterPaint(DrawDevice* d, void*, int flag) {
    GlxDialogItem* item = dev_WindowItem(d);
    Presentation* p = view_WindowPresentation(item ? item->dialog : nullptr);
    Scene* master = view_SceneMaster(p);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    if (!p || !master || !vs || vs->view.device != d) return -1;
    if (flag == 0) view_MasterScheduleRefresh(p);
    int flags = flag == 0 ? 0x51 : 0x53;
    if (vs->grid_flags & 1) flags |= QVE_DRAW_GRID;
    return qve_DrawScene(master, p->style, flags, &vs->view, vs->visible_grid);
}

void view_MasterResized(DrawDevice* d, void*) {
    GlxDialogItem* item = dev_WindowItem(d);
    GlxDialog* w = item ? item->dialog : nullptr;
    Presentation* p = view_WindowPresentation(w);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    if (!item || !w || !p || !vs || vs->view.device != d) return;
    vs->view.base[5] = float(d->height);
    qve_CentrePageInView(&vs->view, p, item);
    if (Scene* master = view_SceneMaster(p)) master->layer_flags |= 0x4;
    broadcast(25, 72, w, p);
}

void view_MasterScheduleRefresh(Presentation* p) {
    if (!g_master.timer) {
        g_master.timer = glx_TimerCreate();
        if (!g_master.timer) return;
        glx_TimerInit(g_master.timer, 1, 0, false, refresh_tick, nullptr);
    }
    if (g_master.pending) {
        glx_TimerStop(g_master.timer);
        if (g_master.pres != p) refresh(g_master.pres);
    }
    g_master.pres = p;
    g_master.pending = 1;
    glx_TimerStart(g_master.timer);
}

Presentation* view_MasterPendingRefresh() { return g_master.pending ? g_master.pres : nullptr; }
int view_MasterRefreshCount() { return g_master.refreshes; }
void view_MasterRefreshNow() {
    if (!g_master.pending) return;
    if (g_master.timer) glx_TimerStop(g_master.timer);
    refresh_tick(g_master.timer, nullptr);
}
