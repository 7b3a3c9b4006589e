// qve_view.cpp - drawing views of a scene: scene and master drawings with
// their placeholder texts and background rectangles, the DrawView of a
// drawing area and its matrices, zoom, fit, scroll, page geometry,
// drawing a scene into a view, grid and guide settings, action labels.
//
// The view settings of each presentation live in a PresentationViews
// record the editor keeps in a process-wide list (one per open
// presentation, dropped with qve_ViewsForget or when the presentation is
// destroyed).  A scene's existing background rectangle (and the link it
// carries) is never replaced by the placeholder step.
#include "editor/qve_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/rlist.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_debug.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"
#include "text/txt_layout.h"

namespace {

// Process-wide: the open presentations' view settings.
Ll2List* g_views = nullptr;
EventHandler g_destroy_handler[1] = {{0, 100, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr}};
const char* g_last_label = nullptr;
void (*g_label_sink)(Presentation*, int, const char*) = nullptr;

int on_destroying(EventRecord* e) {
    qve_ViewsForget(static_cast<Presentation*>(e->subject));
    return 1;
}

// A drawing goes (its scene freed, by whatever road: a redo entry dropped,
// a style's master replaced, a presentation closed): a view whose input
// went to it passes input to none until a scene is attached to it again.
// Its paint shows the scene of its kind, which it looks up as it draws.
void drawing_going(Vrect* v) {
    for (Ll2Node* n = g_views ? g_views->head : nullptr; n; n = n->next) {
        auto* pv = static_cast<PresentationViews*>(n->data);
        for (ViewSettings* vs : {&pv->editor, &pv->master})
            if (vs->view.device && vs->view.device->handler_data == v) vs->view.device->handler_data = nullptr;
    }
}

const PageLayout* page_of(Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

void identity(float m[6]) {
    m[0] = m[3] = 1;
    m[1] = m[2] = m[4] = m[5] = 0;
}

PathRecord* rect_path(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(5);
    if (!p) return nullptr;
    if (path_AddElement(p, 1, x0, y0) || path_AddElement(p, 2, x1, y0) || path_AddElement(p, 2, x1, y1) ||
        path_AddElement(p, 2, x0, y1) || path_AddElement(p, 4, x0, y0)) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

void broadcast(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// A view drawn again whole: its paint draws only what is damaged, so the
// whole area is damaged first.  Every change of what the view shows
// everywhere at once (its zoom, fit or scroll, the page size, the grid
// dots, the guides) goes through here.  Drawn outside the window's
// paint, it goes to the screen at once.
void redraw_whole(DrawDevice* d) {
    if (!d) return;
    if (d->ops && d->ops->add_damage_rect) {
        FloatRect all{};
        all.x0 = 0;
        all.y0 = 0;
        all.x1 = float(d->width);
        all.y1 = float(d->height);
        d->ops->add_damage_rect(d, &all);
    }
    dev_Redraw(d);
    if (dev_Kind(d) == DEV_KIND_WINDOW) glx_DrawFlush();
}

// The drawing flags of the guide settings (bit 0 show, 1 snap, 2 lock).
uint32_t guide_bits(int flags) {
    uint32_t b = 0;
    if (flags & 1) b |= VE_GUIDES_SHOWN;
    if (flags & 2) b |= VE_SNAP_GUIDES;
    if (flags & 4) b |= VE_GUIDES_LOCKED;
    return b;
}

Scene* scene_of_kind(Presentation* p, PresentationViews* pv) {
    if (!p) return nullptr;
    if (pv && pv->master_mode && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return p->current_scene;
}

}  // namespace

// ---- view settings -------------------------------------------------------------------------

PresentationViews* qve_ViewsOf(Presentation* pres) {
    if (!pres) return nullptr;
    for (Ll2Node* n = g_views ? g_views->head : nullptr; n; n = n->next)
        if (static_cast<PresentationViews*>(n->data)->pres == pres) return static_cast<PresentationViews*>(n->data);
    if (!g_views) {
        g_views = ll2_create();
        if (!g_views) return nullptr;
        evt_register(g_destroy_handler, 1, on_destroying);
        ve_SetDrawingGoingHook(drawing_going);
    }
    auto* pv = static_cast<PresentationViews*>(glx_MemTryAllocZeroed(sizeof(PresentationViews)));
    if (!pv) return nullptr;
    pv->pres = pres;
    for (ViewSettings* vs : {&pv->editor, &pv->master}) {
        vs->visible_grid = vs->snap_grid = 9;
        identity(vs->view.base);
        qve_ViewRecompute(&vs->view);
    }
    if (!ll2_append(g_views, pv)) {
        glx_MemFree(pv);
        return nullptr;
    }
    return pv;
}

ViewSettings* qve_ViewSettingsOf(Presentation* pres, int kind) {
    PresentationViews* pv = qve_ViewsOf(pres);
    if (!pv) return nullptr;
    return kind == QVE_VIEW_MASTER ? &pv->master : &pv->editor;
}

void qve_ViewsForget(Presentation* pres) {
    for (Ll2Node* n = g_views ? g_views->head : nullptr; n; n = n->next) {
        auto* pv = static_cast<PresentationViews*>(n->data);
        if (pv->pres != pres) continue;
        for (ViewSettings* vs : {&pv->editor, &pv->master}) dev_Destroy(vs->view.device);
        ll2_remove(g_views, n, nullptr, nullptr);
        glx_MemFree(pv);
        return;
    }
}

// ---- scene drawings -------------------------------------------------------------------------

int qve_SetDrawingPageClip(Vrect* v, float w, float h) {
    if (!v) return -1;
    PathRecord* clip = rect_path(0, 0, w, h);
    if (!clip) return -1;
    int rc = vr_SetClipPath(v, clip);
    path_Free(clip);
    vr_SetPageSize(v, w, h);
    return rc;
}

DrawObject* qve_NewPlaceholderText(Vrect* v, TextRecord* text, const float origin[2], float w, float h) {
    if (!v || !text) return nullptr;
    PathRecord* frame = rect_path(origin[0], origin[1], origin[0] + w, origin[1] + h);
    if (!frame) return nullptr;
    DrawObject* o = ob_doc_New(text, origin, frame, v->attrs, v->obm);
    if (!o) {
        path_Free(frame);
        return nullptr;
    }
    if (auto* d = static_cast<DocKindData*>(o->kind_data)) {
        // The scene owns the text: the object only shows it.
        d->doc_flags |= 0x20 | 0x4 | 0x10;
        d->placeholder_word = 1;
    }
    if (ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), 0) != 0) {
        ob_Destroy(o);
        return nullptr;
    }
    return o;
}

int qve_NewPlaceholderTexts(Presentation* p, Scene* s, float pw, float ph) {
    if (!s || !s->drawing) return -1;
    TextRecord* texts[3] = {s->title, s->subtitle, s->footer};
    float origin[3][2], size[3][2];
    origin[0][0] = (pw - 400) / 2;
    origin[0][1] = 48.5f;
    size[0][0] = 400;
    size[0][1] = 47;
    size[1][0] = 400;
    size[1][1] = 32;
    size[2][0] = 400;
    size[2][1] = 20;
    bool styled[3] = {false, false, false};
    for (int i = 0; i < 3; i++) {
        auto* part = p && p->style ? static_cast<float*>(pres_StylePart(p->style, 8 + i)) : nullptr;
        if (!part) continue;
        origin[i][0] = part[0];
        origin[i][1] = part[1];
        size[i][0] = part[2] - part[0];
        size[i][1] = part[3] - part[1];
        styled[i] = true;
        glx_MemFree(part);
    }
    if (!styled[1]) {
        origin[1][0] = origin[0][0];
        origin[1][1] = origin[0][1] + 65;
    }
    if (!styled[2]) {
        origin[2][0] = origin[0][0];
        origin[2][1] = ph - 46;
    }
    Ll2List* list = ll2_create();
    if (!list) return -1;
    int rc = 0;
    for (int i = 0; i < 3; i++) {
        if (!texts[i]) continue;
        DrawObject* o = qve_NewPlaceholderText(s->drawing, texts[i], origin[i], size[i][0], size[i][1]);
        if (!o) {
            rc = -1;
            continue;
        }
        uint32_t lock = 1;
        ob_SetAttrs(o, int(AT_LOCK_ON), lock, 0);
        ll2_append(list, o);
    }
    vr_AddObjects(s->drawing, list, 0);
    ll2_destroy(list, nullptr, nullptr);
    // A background rectangle the scene already has stays, with its link.
    return rc;
}

DrawObject* qve_NewBackgroundRect(float x0, float y0, float x1, float y1) {
    PathRecord* r = rect_path(x0, y0, x1, y1);
    if (!r) return nullptr;
    DrawObject* o = ob_path_New(r, nullptr, nullptr);
    if (!o) {
        path_Free(r);
        return nullptr;
    }
    uint32_t locks = 0x0ff8fc1b;
    if (ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), int(AT_AREA), 1,
                    int(AT_LOCK_WORD), &locks, 0) != 0) {
        ob_Destroy(o);
        return nullptr;
    }
    return o;
}

int qve_EnsureSceneBackground(Presentation* p, Scene* s) {
    if (!s) return -1;
    if (s->scene_object) return 0;
    const PageLayout* pg = page_of(p);
    if (!pg) return -1;
    s->scene_object = qve_NewBackgroundRect(pg->left, pg->top, pg->width - pg->right, pg->height - pg->bottom);
    return s->scene_object ? 0 : -1;
}

int qve_EnsureSceneDrawing(Presentation* p, Scene* s) {
    if (!s) return -1;
    if (s->drawing) return 0;
    const PageLayout* pg = page_of(p);
    Vrect* v = vr_New(nullptr);
    if (!v) {
        glx_DebugStdio(glx_DebugStderr(), "Could not create vr\n");
        return -1;
    }
    s->drawing = v;
    float w = pg ? pg->width : 792, h = pg ? pg->height : 612;
    qve_SetDrawingPageClip(v, w, h);
    int rc = qve_NewPlaceholderTexts(p, s, w, h);
    // The bullet charts the scene already holds (put in while it had no
    // drawing, in the outliner) get their objects in front, in chart order.
    for (Ll2Node* n = s->charts ? s->charts->head : nullptr; n; n = n->next) {
        auto* chart = static_cast<SceneChart*>(n->data);
        if (chart->kind != CHART_BULLETS || (chart->object && chart->object->list_node)) continue;
        if (!chart->object && !qve_NewBulletChart(chart, s)) {
            rc = -1;
            continue;
        }
        chart->object->owner = nullptr;   // no neighbour in this new drawing
        if (ve_InsertObjectBefore(s->drawing, nullptr, chart->object) != 0) rc = -1;
    }
    return rc;
}

namespace {
int build_master(Scene* m, float left, float right, float top, float bottom, float w, float h, bool always,
                 bool ghosts) {
    if (!m) return -1;
    m->slide_time = 5000;
    m->draw_effect = m->erase_effect = 0;
    if (!m->drawing || always) {
        if (!m->drawing) {
            m->drawing = vr_New(nullptr);
            if (!m->drawing) {
                glx_DebugStdio(glx_DebugStderr(), "Could not create vr\n");
                return -1;
            }
            qve_SetDrawingPageClip(m->drawing, w, h);
            qve_NewPlaceholderTexts(nullptr, m, w, h);
            // The scene master's placeholders can be neither deleted,
            // edited as objects nor copied; the title master's only not
            // deleted, as a scene's.
            if (ghosts)
                for (TextRecord* t : {m->title, m->subtitle, m->footer})
                    if (DrawObject* o = t ? pres_FindTextObject(m->drawing, t) : nullptr)
                        ob_SetAttrs(o, int(AT_LOCK_ON), uint32_t(LK_DELETE | LK_EDIT | LK_0x100), 0);
        }
        // The master keeps a background rectangle it already has.
        if (!m->scene_object) m->scene_object = qve_NewBackgroundRect(left, top, w - right, h - bottom);
    }
    if (ghosts) qve_ShowGhostTexts(m, 0);
    return 0;
}
}  // namespace

int qve_BuildMasterDrawing(Scene* m, float left, float right, float top, float bottom, float w, float h) {
    return build_master(m, left, right, top, bottom, w, h, false, true);
}

int qve_BuildTitleMasterDrawing(Scene* m, float left, float right, float top, float bottom, float w, float h) {
    return build_master(m, left, right, top, bottom, w, h, true, false);
}

int qve_BuildMasterForPage(Scene* m, int title, const PageLayout* pg) {
    if (!m || !pg) return -1;
    return title ? qve_BuildTitleMasterDrawing(m, pg->left, pg->right, pg->top, pg->bottom, pg->width, pg->height)
                 : qve_BuildMasterDrawing(m, pg->left, pg->right, pg->top, pg->bottom, pg->width, pg->height);
}

namespace {
int ghosts(Scene* s, int repaint, bool hide) {
    if (!s || !s->drawing) return 0;
    int changed = 0;
    for (TextRecord* t : {s->title, s->subtitle, s->footer}) {
        if (!t || t->length > 1) continue;
        DrawObject* o = pres_FindTextObject(s->drawing, t);
        if (!o) continue;
        if (hide) {
            ob_SetAttrs(o, int(AT_LOCK_ON), uint32_t(LK_SELECTION), 0);
            o->flags |= OB_HIDDEN;
        } else {
            ob_SetAttrs(o, int(AT_LOCK_OFF), uint32_t(LK_SELECTION), 0);
            o->flags &= ~OB_HIDDEN;
        }
        ve_RepaintObject(s->drawing, o);
        changed = 1;
    }
    if (changed && repaint) vr_repaint_views(s->drawing);
    return changed;
}
}  // namespace

int qve_ShowGhostTexts(Scene* s, int repaint) { return ghosts(s, repaint, true); }
int qve_HideGhostTexts(Scene* s, int repaint) { return ghosts(s, repaint, false); }

int qve_DetachPresentationDrawings(Presentation* p) {
    if (!p) return -1;
    auto detach = [](Scene* s) {
        if (!s) return;
        if (s->drawing) vr_Detach(s->drawing);
        if (s->master_drawing) vr_Detach(s->master_drawing);
    };
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) detach(static_cast<Scene*>(n->data));
    if (p->style && p->style->sheet) {
        detach(p->style->sheet->scene_master);
        detach(p->style->sheet->title_master);
    }
    return 0;
}

Vrect* qve_CurrentDrawing() {
    Presentation* p = pres_Current();
    Scene* s = scene_of_kind(p, p ? qve_ViewsOf(p) : nullptr);
    return s ? s->drawing : nullptr;
}

int qve_ClearSceneSelection(Scene* s) { return s && s->drawing ? ve_DetachDrawingView(s->drawing, 0) : 0; }

int qve_LeaveSceneEditing(Scene* s) {
    if (!s || !s->drawing) return 0;
    ve_ExitLayers(s->drawing);
    return sel_list_update(s->drawing, 1);
}

void qve_SetActionLabelSink(void (*sink)(Presentation*, int, const char*)) { g_label_sink = sink; }
const char* qve_LastActionLabel() { return g_last_label; }

void qve_ShowActionLabel(const char* tag) {
    g_last_label = tag;
    Presentation* p = pres_Current();
    PresentationViews* pv = p ? qve_ViewsOf(p) : nullptr;
    if (g_label_sink) {
        g_label_sink(p, pv && pv->master_mode ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR, tag);
        return;
    }
    // Without a view window's display the label's text goes to the status
    // line (the texts live in the string dictionary).
    const PresShellHooks* sh = pres_ShellHooks();
    if (!sh || !sh->status_text || !tag) return;
    if (GlxChar* text = pres_String(tag)) {
        sh->status_text(text);
        glx_StringFree(text);
    }
}

// ---- bullet-chart objects --------------------------------------------------------------------

DrawObject* qve_NewBulletChart(SceneChart* chart, Scene* s) {
    if (!chart || !s || !s->drawing) return nullptr;
    PathRecord* frame = rect_path(108, 144, 684, 504);
    if (!frame) return nullptr;
    const float origin[2] = {108, 144};
    DrawObject* o = ob_bch_New(chart, origin, frame, s->drawing->attrs, s->drawing->obm);
    if (!o) {
        path_Free(frame);
        return nullptr;
    }
    ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
    chart->object = o;
    return o;
}

int qve_InsertBulletChart(SceneChart* chart, Scene* s) {
    if (!chart || !chart->object || !s || !s->drawing) return -1;
    DrawObject* o = chart->object;
    if (o->list_node) return 0;
    ve_ExitLayers(s->drawing);
    // The remembered neighbour counts only where it still stands in this
    // drawing: a chart that left one scene's drawing and enters another
    // (moved in the outliner, or put back there by undo) must not be
    // linked into the list of the drawing it left.
    DrawObject* nb = static_cast<DrawObject*>(chart->object->owner);
    bool here = false;
    for (Ll2Node* n = nb && nb != o && nb->list_node && s->drawing->objects ? s->drawing->objects->head : nullptr; n && !here;
         n = n->next)
        here = n == nb->list_node;
    if (here) return ve_InsertObjectAfter(s->drawing, nb, o);
    return ve_InsertObjectAfter(s->drawing, nullptr, o);
}

int qve_RemoveBulletChart(SceneChart* chart, Scene* s) {
    if (!chart || !chart->object || !s || !s->drawing) return -1;
    DrawObject* o = chart->object;
    if (!o->list_node) return 0;
    DrawObject* behind = ve_PreviousObject(o);
    o->owner = behind ? behind : o;   // the remembered neighbour
    ve_ExitLayers(s->drawing);
    ve_RepaintObject(s->drawing, o);
    ve_RemoveObject(s->drawing, o, 1);
    vr_repaint_views(s->drawing);
    return 0;
}

// ---- views -------------------------------------------------------------------------------------

int qve_ViewRecompute(DrawView* view) {
    if (!view) return -1;
    std::memcpy(view->matrix, view->base, sizeof view->matrix);
    float sx = view->base[0], sy = -view->base[3];
    view->matrix[4] = sx * view->margin_x;
    view->matrix[5] = view->base[5] - sy * view->margin_y;
    if (util_affine_invert(view->inverse, view->matrix) != 0) {
        identity(view->inverse);
        return -1;
    }
    return 0;
}

namespace {
DrawView* new_view(DrawDevice* d, float pw, float ph, int uniform, float mx, float my) {
    auto* view = static_cast<DrawView*>(glx_MemTryAllocZeroed(sizeof(DrawView)));
    if (!view) return nullptr;
    view->device = d;
    float sx = float(d->width) / (pw + 2 * mx), sy = float(d->height) / (ph + 2 * my);
    if (uniform) sx = sy = std::fmin(sx, sy);
    view->base[0] = sx;
    view->base[3] = -sy;
    view->base[5] = float(d->height);
    view->margin_x = mx;
    view->margin_y = my;
    qve_ViewRecompute(view);
    return view;
}

void centre(DrawView* view, float pw, float ph, float iw, float ih) {
    float vw = std::fabs(iw / view->base[0]), vh = std::fabs(ih / view->base[3]);
    if (pw < vw) view->margin_x = (vw - pw) / 2;
    else if (view->margin_x > 0) view->margin_x = 18;
    if (ph < vh) view->margin_y = (vh - ph) / 2;
    else if (view->margin_y > 0) view->margin_y = 18;
}

// The scale that shows the whole page with 18 points around it, the
// page centred.
void fit_base(DrawView* view, float pw, float ph, float iw, float ih) {
    float sc = std::fmin(iw / (pw + 36), ih / (ph + 36));
    float base[6] = {sc, 0, 0, -sc, 0, ih};
    std::memcpy(view->base, base, sizeof base);
    centre(view, pw, ph, iw, ih);
}
}  // namespace

DrawView* qve_NewDrawViewOnDevice(DrawDevice* d, float pw, float ph, int uniform, float mx, float my) {
    if (!d || !(pw > 0) || !(ph > 0)) return nullptr;
    DrawView* view = new_view(d, pw, ph, uniform, mx, my);
    if (!view) return nullptr;
    centre(view, pw, ph, float(d->width), float(d->height));
    qve_ViewRecompute(view);
    return view;
}

DrawView* qve_NewDrawView(GlxDialogItem* item, int uniform, float mx, float my) {
    if (!item) return nullptr;
    int w = item->rect.w, h = item->rect.h;
    DrawDevice* d = dev_NewOnWindowItem(item, w, h, 0);
    if (!d) {
        glx_DebugStdio(glx_DebugStderr(), "problem creating device\n");
        return nullptr;
    }
    const PageLayout* pg = page_of(pres_Current());
    float pw = pg ? pg->width : 792, ph = pg ? pg->height : 612;
    // The scale leaves the margins around the page; the margins start at
    // 0 and centring puts the page in the middle of what the area shows.
    DrawView* view = new_view(d, pw, ph, uniform, mx, my);
    if (!view) {
        dev_Destroy(d);
        return nullptr;
    }
    view->margin_x = view->margin_y = 0;
    centre(view, pw, ph, float(w), float(h));
    qve_ViewRecompute(view);
    dev_SetClientCallback(d, qve_DrawViewFocus);
    return view;
}

void qve_DrawViewFocus(DrawDevice* d, int state) {
    auto* item = static_cast<GlxDialogItem*>(dev_WindowItem(d));
    // The text being edited in this window shows its caret again (a
    // repaint on the way in may have covered it).
    if (state == 1 && item) {
        TextView* v = txt_ActiveView();
        auto* vi = v ? static_cast<GlxDialogItem*>(v->window_item) : nullptr;
        if (vi && vi->dialog == item->dialog && (v->flags & TV_CARET_DRAWN)) txt_ViewSetCaret(v, v->caret, 0);
    }
    broadcast(32, 0, item, reinterpret_cast<void*>(intptr_t(state)));
}

void qve_DrawViewFree(DrawView* view) {
    if (!view) return;
    dev_Destroy(view->device);
    glx_MemFree(view);
}

int qve_ViewDestroyDevice(Scene*, DrawView* view) {
    if (!view) return -1;
    dev_Destroy(view->device);
    view->device = nullptr;
    return 0;
}

int qve_CentrePageInView(DrawView* view, Presentation* p, GlxDialogItem* item) {
    if (!view || !item) return -1;
    const PageLayout* pg = page_of(p);
    if (!pg) return -1;
    centre(view, pg->width, pg->height, float(item->rect.w), float(item->rect.h));
    return qve_ViewRecompute(view);
}

void qve_ViewSettingsTakeView(Presentation* p, ViewSettings* vs, DrawView* nv, GlxDialogItem* item) {
    if (!vs || !nv) return;
    if (vs->view.device) dev_Destroy(vs->view.device);
    const DrawView was = vs->view;
    vs->view = *nv;
    vs->item = item;
    glx_MemFree(nv);
    const PageLayout* pg = page_of(p);
    DrawView* view = &vs->view;
    if (!(was.base[0] > 0) || !(was.base[3] < 0) || !pg || !view->device) return;   // never shown: fitted
    if (!vs->zoom_fixed) return;   // set to Fit: fitted to the new area
    // Shown before: its zoom, and its scroll as it was where the page
    // overflows the area (the page point at the area's top-left corner
    // stays); an axis on which the page fits is centred.
    view->base[0] = was.base[0];
    view->base[3] = was.base[3];
    view->base[5] = float(view->device->height);
    auto axis = [](float page, float visible, float margin) {
        return page < visible ? (visible - page) / 2 : margin;
    };
    view->margin_x = axis(pg->width, float(view->device->width) / view->base[0], was.margin_x);
    view->margin_y = axis(pg->height, float(view->device->height) / -view->base[3], was.margin_y);
    qve_ViewRecompute(view);
}

int qve_AttachEditorView(Presentation* p, GlxDialogItem* item) {
    Scene* s = p ? p->current_scene : nullptr;
    if (!s) {
        // No scene left (the last one removed or its making undone): the
        // view shows an empty area and passes no input to the drawing it
        // showed, which no longer belongs to the presentation.
        ViewSettings* vs = p ? qve_ViewSettingsOf(p, QVE_VIEW_EDITOR) : nullptr;
        if (vs && vs->view.device && dev_WindowItem(vs->view.device) == item) vs->view.device->handler_data = nullptr;
        return 0;
    }
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    if (!vs) return -1;
    if (!vs->view.device || dev_WindowItem(vs->view.device) != item) {
        DrawView* nv = qve_NewDrawView(item, 1, 18, 18);
        if (!nv) return -1;
        dev_SetDrawHandler(nv->device, qve_DrawViewPaint);
        dev_SetResizeHandler(nv->device, qve_DrawViewResized);
        dev_SetEventHandler(nv->device, ve_DispatchEvent);
        dev_SetEventMask(nv->device, 0xffffffffu, 0);
        qve_ViewSettingsTakeView(p, vs, nv, item);
    }
    if (PresentationViews* pv = qve_ViewsOf(p)) pv->editor_active = 1;
    s->layer_flags = (s->layer_flags & 0x10) | 3;
    if (qve_EnsureSceneDrawing(p, s) != 0) return -1;
    vs->view.device->handler_data = s->drawing;
    if (ve_AttachDrawingView(s->drawing, &vs->view, 0) != 0) return -1;
    s->drawing->flags = (s->drawing->flags & ~uint32_t(VE_SNAP_GUIDES | VE_GUIDES_SHOWN | VE_GUIDES_LOCKED | VE_SNAP_GRID)) |
                        guide_bits(vs->guide_flags) | ((vs->grid_flags & 2) ? uint32_t(VE_SNAP_GRID) : 0u);
    if ((vs->grid_flags & 2) && vr_OwnProps(s->drawing) == 0 && s->drawing->props)
        s->drawing->props->grid[0] = s->drawing->props->grid[1] = vs->snap_grid;
    broadcast(17, 0, nullptr, s->drawing);
    return 0;
}

namespace {
ViewSettings* usable(int kind, Presentation* p, Scene** scene) {
    if (kind != QVE_VIEW_EDITOR && kind != QVE_VIEW_MASTER) return nullptr;
    PresentationViews* pv = qve_ViewsOf(p);
    Scene* s = scene_of_kind(p, pv);
    ViewSettings* vs = qve_ViewSettingsOf(p, kind);
    if (!s || !vs || !vs->view.device) return nullptr;
    if (scene) *scene = s;
    return vs;
}
}  // namespace

int qve_FitViewToWindow(int kind, Presentation* p) {
    Scene* s = nullptr;
    ViewSettings* vs = usable(kind, p, &s);
    const PageLayout* pg = page_of(p);
    if (!vs || !pg) return -1;
    DrawView* view = &vs->view;
    vs->zoom_fixed = 0;
    fit_base(view, pg->width, pg->height, float(view->device->width), float(view->device->height));
    qve_ViewRecompute(view);
    s->layer_flags |= QVE_LAYER_VIEW_CHANGED;
    broadcast(25, 72, nullptr, p);
    redraw_whole(view->device);
    return 0;
}

int qve_SetViewZoom(int kind, Presentation* p, float zoom, const float* c) {
    Scene* s = nullptr;
    ViewSettings* vs = usable(kind, p, &s);
    const PageLayout* pg = page_of(p);
    if (!vs || !pg || !(zoom >= 0.2f && zoom <= 20.0f)) return -1;
    DrawView* view = &vs->view;
    float iw = float(view->device->width), ih = float(view->device->height);
    float centre_pt[2];
    if (c) {
        centre_pt[0] = c[0];
        centre_pt[1] = c[1];
    } else {
        float mx = iw / 2, my = ih / 2;
        centre_pt[0] = view->inverse[0] * mx + view->inverse[2] * my + view->inverse[4];
        centre_pt[1] = view->inverse[1] * mx + view->inverse[3] * my + view->inverse[5];
    }
    float base[6] = {zoom, 0, 0, -zoom, 0, ih};
    std::memcpy(view->base, base, sizeof base);
    vs->zoom_fixed = 1;
    view->margin_x = (iw / 2) / zoom - centre_pt[0];
    view->margin_y = (ih / 2) / zoom - centre_pt[1];
    centre(view, pg->width, pg->height, iw, ih);
    qve_ViewRecompute(view);
    s->layer_flags |= QVE_LAYER_VIEW_CHANGED;
    broadcast(25, 72, nullptr, p);
    redraw_whole(view->device);
    return 0;
}

float qve_GetViewZoom(int kind, Presentation* p) {
    if (kind != QVE_VIEW_EDITOR && kind != QVE_VIEW_MASTER) return 0;
    ViewSettings* vs = qve_ViewSettingsOf(p, kind);
    return vs && vs->view.device ? vs->view.base[0] : 0;
}

int qve_GetViewScale(int kind, Presentation* p, float* scale, float* mx, float* my) {
    if ((kind != QVE_VIEW_EDITOR && kind != QVE_VIEW_MASTER) || !p) return -1;
    ViewSettings* vs = qve_ViewSettingsOf(p, kind);
    if (!vs) return -1;
    if (scale) *scale = vs->view.base[0];
    if (mx) *mx = vs->view.margin_x;
    if (my) *my = vs->view.margin_y;
    return 0;
}

int qve_ScrollView(int kind, Presentation* p, float mx, float my) {
    Scene* s = nullptr;
    ViewSettings* vs = usable(kind, p, &s);
    if (!vs) return -1;
    DrawView* view = &vs->view;
    float ddx = mx - view->margin_x, ddy = my - view->margin_y;
    float dx = ddx * view->matrix[0] + ddy * view->matrix[2];
    float dy = ddx * view->matrix[1] + ddy * view->matrix[3];
    if (dx == 0 && dy == 0) return 0;
    view->margin_x = mx;
    view->margin_y = my;
    qve_ViewRecompute(view);
    s->layer_flags |= QVE_LAYER_SCROLLED;
    broadcast(25, dx == 0 ? 74 : dy == 0 ? 73 : 0, nullptr, p);
    redraw_whole(view->device);
    return 0;
}

int qve_SetPageGeometry(Presentation* p, float w, float h, float top, float bottom, float left, float right) {
    if (!p || !(w > 0) || !(h > 0) || !(top >= 0) || !(bottom >= 0) || !(left >= 0) || !(right >= 0)) return -1;
    PageLayout* pg = const_cast<PageLayout*>(page_of(p));
    if (!pg) return -1;
    if (pg->width == w && pg->height == h && pg->top == top && pg->bottom == bottom && pg->left == left &&
        pg->right == right)
        return 0;
    float old[4] = {pg->left, pg->top, pg->width - pg->right, pg->height - pg->bottom};
    pg->width = w;
    pg->height = h;
    pg->top = top;
    pg->bottom = bottom;
    pg->left = left;
    pg->right = right;
    // The presentation's own copy of the page (written with it, read by
    // those that size things for a new scene or window) follows.
    if (pg != &p->page) p->page = *pg;
    float nw[4] = {left, top, w - right, h - bottom};
    float ow = old[2] - old[0], oh = old[3] - old[1];
    float sx = ow != 0 ? (nw[2] - nw[0]) / ow : 1, sy = oh != 0 ? (nw[3] - nw[1]) / oh : 1;
    float ocx = (old[0] + old[2]) / 2, ocy = (old[1] + old[3]) / 2, ncx = (nw[0] + nw[2]) / 2,
          ncy = (nw[1] + nw[3]) / 2;
    auto mapping = [&](float ax, float ay, float M[6]) {
        M[0] = ax;
        M[1] = 0;
        M[2] = 0;
        M[3] = ay;
        M[4] = ncx - ax * ocx;
        M[5] = ncy - ay * ocy;
    };
    float bg[6], dr[6];
    mapping(sx, sy, bg);
    float u = std::fmin(sx, sy);
    mapping(u, u, dr);
    auto rescale = [&](Scene* s) {
        if (!s) return;
        if (s->scene_object) ob_BeginTransform(s->scene_object, XF_COMPOSITE, bg);
        for (Vrect* v : {s->drawing, s->master_drawing}) {
            if (!v) continue;
            if (v->clip) {
                PathRecord* c = path_Transform(v->clip, dr);
                if (c) {
                    vr_SetClipPath(v, c);
                    path_Free(c);
                }
            }
            for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next)
                ob_BeginTransform(static_cast<DrawObject*>(n->data), XF_COMPOSITE, dr);
        }
    };
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) rescale(static_cast<Scene*>(n->data));
    if (p->style && p->style->sheet) {
        rescale(p->style->sheet->scene_master);
        rescale(p->style->sheet->title_master);
    }
    GlxDialog* editor_window = nullptr;
    for (int kind : {QVE_VIEW_MASTER, QVE_VIEW_EDITOR}) {
        ViewSettings* vs = qve_ViewSettingsOf(p, kind);
        if (!vs || !vs->view.device) continue;
        const float iw = float(vs->view.device->width), ih = float(vs->view.device->height);
        // A view set to Fit shows the whole new page.
        if (!vs->zoom_fixed) fit_base(&vs->view, w, h, iw, ih);
        else centre(&vs->view, w, h, iw, ih);
        qve_ViewRecompute(&vs->view);
        redraw_whole(vs->view.device);
        if (kind == QVE_VIEW_EDITOR && vs->item && vs->item->dialog && glx_WindowIsOpen(&vs->item->dialog->window))
            editor_window = vs->item->dialog;
    }
    if (p->current_scene) p->current_scene->layer_flags |= QVE_LAYER_VIEW_CHANGED;
    broadcast(25, 80, editor_window, p);
    return 0;
}

int qve_DrawGridDots(DrawView* view, float xs, float ys) {
    if (!view || !view->device) return -1;
    const float* m = view->matrix;
    float stepx = std::fabs(m[0] * xs + m[2] * ys), stepy = std::fabs(m[1] * xs + m[3] * ys);
    if (!(stepx >= 2) || !(stepy >= 2)) return 0;
    float x0 = std::fmod(m[4], stepx), y0 = std::fmod(m[5], stepy);
    if (x0 < 0) x0 += stepx;
    if (y0 < 0) y0 += stepy;
    return dev_GridDots(x0, y0, stepx, stepy);
}

namespace {

// A page rectangle in device pixels: (x0, y0) the smaller corner.
void page_rect_on_device(const DrawView* view, float x0, float y0, float x1, float y1, float r[4]) {
    const float* m = view->matrix;
    float ax = m[0] * x0 + m[2] * y0 + m[4], ay = m[1] * x0 + m[3] * y0 + m[5];
    float bx = m[0] * x1 + m[2] * y1 + m[4], by = m[1] * x1 + m[3] * y1 + m[5];
    r[0] = std::fmin(ax, bx);
    r[1] = std::fmin(ay, by);
    r[2] = std::fmax(ax, bx);
    r[3] = std::fmax(ay, by);
}

void stroke_device_rect(const float r[4]) {
    PathRecord* path = path_NewRect(r);
    if (!path) return;
    dev_StrokePath(path, nullptr);
    path_Free(path);
}

// The page's outline and its shadow, when the page leaves part of the
// item showing: black, the corners on whole pixels plus a half, the shadow
// 4 pixels wide along the bottom (4 to the right) and the right side (4
// down), where the item has room.  Device y grows upwards.
void draw_page_frame(const DrawView* view, const PageLayout* page) {
    DrawDevice* d = view->device;
    float r[4];
    page_rect_on_device(view, 0, 0, page->width, page->height, r);
    if (r[0] <= 0 && r[1] <= 0 && r[2] >= float(d->width) && r[3] >= float(d->height)) return;
    dev_GSave();
    GState g{};
    g.line_width = 0;
    dev_SetGState(GS_COLOR | GS_LINE_WIDTH, &g);
    const float outline[4] = {std::round(r[0]) + 0.5f, std::round(r[1]) + 0.5f, std::round(r[2]) + 0.5f,
                              std::round(r[3]) + 0.5f};
    stroke_device_rect(outline);
    int x0 = int(std::round(r[0])), y0 = int(std::round(r[1]));
    int x1 = int(std::round(r[2])), y1 = int(std::round(r[3]));
    if (y0 > 0) dev_FillRect(x0 + 4, std::max(0, y0 - 4), x1 - x0, std::min(4, y0));        // bottom
    if (x1 < d->width) dev_FillRect(x1 + 1, y0 - 4, std::min(4, d->width - x1 - 1), y1 - y0);  // right
    dev_GRestore();
}

// The text area (the page less its margins) outlined in red, line width 0,
// in exclusive-or.
void draw_margin_frame(const DrawView* view, const PageLayout* page) {
    float r[4];
    page_rect_on_device(view, page->left, page->top, page->width - page->right, page->height - page->bottom, r);
    dev_GSave();
    GState g{};
    g.line_width = 0;
    g.color[1] = 255;
    g.raster_op = 12;
    dev_SetGState(GS_COLOR | GS_LINE_WIDTH | GS_RASTER_OP, &g);
    const float outline[4] = {std::round(r[0]) + 0.5f, std::round(r[1]) + 0.5f, std::round(r[2]) + 0.5f,
                              std::round(r[3]) + 0.5f};
    stroke_device_rect(outline);
    dev_GRestore();
}

}  // namespace

int qve_DrawScene(Scene* s, Style* style, int flags, DrawView* view, float grid) {
    if (!s) return -1;
    // The scene's editing follows the editor's view when that view has
    // changed.  A plain drawing (the show's, on pictures of its own that
    // it frees when it ends) leaves the editing, and the change still to
    // be taken up, to the editor.
    if (!(flags & QVE_DRAW_PLAIN) && (s->layer_flags & (QVE_LAYER_VIEW_CHANGED | QVE_LAYER_SCROLLED))) {
        bool ok = true;
        for (Vrect* v : {s->drawing, s->master_drawing})
            if (v && view && v == s->drawing) {
                if (ve_PrepareEditing(v, view) != 0) ok = false;
                v->flags |= VE_MARKED;
            }
        if (ok) s->layer_flags &= ~(QVE_LAYER_VIEW_CHANGED | QVE_LAYER_SCROLLED);
    }
    if (!view || !view->device) return -1;
    DrawDevice* d = view->device;
    // Nothing damaged and not asked to draw all (the area gaining or
    // losing the focus): nothing to draw, and the device is left as it is
    // (activating an area's device opens its port, which gives a window
    // that only paints when exposed a backing image).
    if (!(flags & QVE_DRAW_ALL) && !dev_HasDamage(d)) return 0;
    dev_SetCurrent(d);
    // The scene's colours are its own presentation's, whichever is current.
    PresDrawingPaletteScope palette(style && style->sheet ? style->sheet->palette : nullptr);
    dev_GSave();
    if (flags & QVE_DRAW_ALL) {
        dev_DiscardDamage();
    } else {
        int flushed = 0;
        dev_FlushDamage(&flushed);
        if (!flushed) {
            dev_GRestore();
            return 0;
        }
    }
    GState g{};
    g.color[1] = g.color[2] = g.color[3] = 255;
    dev_SetGState(GS_COLOR, &g);
    dev_FillRect(0, 0, d->width, d->height);
    const PageLayout* page = style && style->sheet ? style->sheet->page : nullptr;
    if ((flags & QVE_DRAW_FRAME) && page) draw_page_frame(view, page);
    dev_GSave();
    dev_ConcatMatrix(view->matrix);
    Scene* master = style && style->sheet ? style->sheet->scene_master : nullptr;
    if (master && master->scene_object && master != s) ob_Draw(master->scene_object, 0);
    if (s->scene_object) ob_Draw(s->scene_object, 0);
    if (s->layer_flags & SCENE_LAYER_MASTER) {
        Vrect* md = s->master_drawing ? s->master_drawing : master ? master->drawing : nullptr;
        if (md && md != s->drawing) ve_DisplayDrawing(md, (flags & QVE_DRAW_HIDDEN) | 0x20);
    }
    if ((s->layer_flags & SCENE_LAYER_OWN) && s->drawing)
        ve_DisplayDrawing(s->drawing, flags & (QVE_DRAW_HIDDEN | QVE_DRAW_PLAIN));
    dev_GRestore();
    if ((flags & QVE_DRAW_FRAME) && page) draw_margin_frame(view, page);
    if ((flags & QVE_DRAW_GRID) && grid > 0) qve_DrawGridDots(view, grid, grid);
    if ((flags & QVE_DRAW_HANDLES) && s->drawing) {
        if (!(flags & QVE_DRAW_KEEP_CLIP)) dev_ResetClip();
        ve_DrawSelectionHandlesHere(s->drawing);
    }
    dev_GRestore();
    return 0;
}

int qve_SetPointerPosition(Presentation* p, int x, int y, int kind) {
    ViewSettings* vs = qve_ViewSettingsOf(p, kind);
    if (!vs) return -1;
    const float* m = vs->view.inverse;
    vs->pointer[0] = m[0] * float(x) + m[2] * float(y) + m[4];
    vs->pointer[1] = m[1] * float(x) + m[3] * float(y) + m[5];
    return 0;
}

int qve_SetGridOptions(Presentation* p, float snap, float visible, int flags) {
    PresentationViews* pv = qve_ViewsOf(p);
    if (!pv) return -1;
    ViewSettings* vs = pv->master_mode ? &pv->master : &pv->editor;
    if (vs->snap_grid == snap && vs->visible_grid == visible && vs->grid_flags == flags) return 0;
    vs->snap_grid = snap;
    vs->visible_grid = visible;
    vs->grid_flags = flags;
    if (vs->view.device) redraw_whole(vs->view.device);
    Vrect* v = qve_CurrentDrawing();
    if (v) {
        if (flags & 2) v->flags |= VE_SNAP_GRID;
        else v->flags &= ~VE_SNAP_GRID;
        if (vr_OwnProps(v) == 0 && v->props) v->props->grid[0] = v->props->grid[1] = snap;
    }
    return 0;
}

int qve_SetGuideOptions(Presentation* p, int flags) {
    PresentationViews* pv = qve_ViewsOf(p);
    if (!pv) return -1;
    ViewSettings* vs = pv->master_mode ? &pv->master : &pv->editor;
    if (vs->guide_flags == flags) return 0;
    vs->guide_flags = flags;
    if (Vrect* v = qve_CurrentDrawing()) {
        v->flags &= ~(VE_SNAP_GUIDES | VE_GUIDES_SHOWN | VE_GUIDES_LOCKED);
        v->flags |= guide_bits(flags);
    }
    if (vs->view.device) redraw_whole(vs->view.device);
    return 0;
}

namespace {
// The views of the presentation whose editor or master drawing view is on
// a device: each window paints its own presentation, current or not.
PresentationViews* views_of_device(const DrawDevice* d) {
    for (Ll2Node* n = g_views && d ? g_views->head : nullptr; n; n = n->next) {
        auto* pv = static_cast<PresentationViews*>(n->data);
        if (pv->editor.view.device == d || pv->master.view.device == d) return pv;
    }
    return nullptr;
}
}  // namespace

int qve_DrawViewPaint(DrawDevice* d, void*, int flag) {
    PresentationViews* pv = views_of_device(d);
    if (!pv) return 0;
    Presentation* p = pv->pres;
    ViewSettings* vs = pv->master_mode ? &pv->master : &pv->editor;
    Scene* s = scene_of_kind(p, pv);
    if (vs->view.device != d) return 0;
    if (!s) {
        // A presentation without scenes: the area is drawn empty.
        if (!dev_HasDamage(d)) return 0;
        dev_SetCurrent(d);
        dev_GSave();
        dev_DiscardDamage();
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, d->width, d->height);
        dev_GRestore();
        return 0;
    }
    int flags = flag ? 0x13 : 0x11;
    if (vs->grid_flags & 1) flags |= QVE_DRAW_GRID;
    return qve_DrawScene(s, p->style, flags, &vs->view, vs->visible_grid);
}

void qve_DrawViewResized(DrawDevice* d, void*) {
    PresentationViews* pv = views_of_device(d);
    Presentation* p = pv ? pv->pres : nullptr;
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    if (!vs || vs->view.device != d) return;
    vs->view.base[5] = float(d->height);
    const PageLayout* pg = page_of(p);
    // A view set to Fit is fitted to the window's new size (Window > Tile,
    // a resize by the user); a chosen zoom stays.
    if (pg && !vs->zoom_fixed) fit_base(&vs->view, pg->width, pg->height, float(d->width), float(d->height));
    else if (pg) centre(&vs->view, pg->width, pg->height, float(d->width), float(d->height));
    qve_ViewRecompute(&vs->view);
    if (p->current_scene) p->current_scene->layer_flags |= QVE_LAYER_VIEW_CHANGED;
    broadcast(25, 72, nullptr, p);
}
