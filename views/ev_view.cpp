// ev_view.cpp - the editor view: set-up, activation, the scroll bars and
// the editor's event handler for model changes and text views.
//
// The scroll bars count page points: a bar's value is the page coordinate
// of the visible area's left (or top) edge, its range runs from 18 points
// before the page to the last value that still shows 18 points past it,
// and its thumb is as long as the visible part.  A page that fits in the
// area gives a bar whose thumb fills it.
#include "views/ev_view.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_text.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_undo.h"
#include "kit/glx_mem.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/ruler.h"
#include "views/view_host.h"

namespace {

constexpr float kMargin = 18.0f;

// Process-wide: the editor's handlers are registered once for the whole
// program; the chart engine's slots are one table.
struct EditorModule {
    int inited;
    int switching;              // 1 while the editor leaves the previous scene
    EventHandler leave_other[1];
    EventHandler handler[12];
    EventHandler scroll[1];
    ViewChartOps charts;
};
EditorModule g_editor{};

void broadcast(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// The bars and the view of a window by its kind.
bool bars_of(Presentation* p, GlxDialog* w, GlxDialogItem** vbar, GlxDialogItem** hbar, ViewSettings** vs) {
    int kind = view_KindOf(p, w);
    if (kind == VIEW_EDITOR) {
        *vbar = view_Item(w, "E_VS");
        *hbar = view_Item(w, "E_HS");
        *vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    } else if (kind == VIEW_MASTER) {
        *vbar = view_Item(w, "H_VS");
        *hbar = view_Item(w, "H_HS");
        *vs = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    } else {
        return false;
    }
    return *vs != nullptr;
}

const PageLayout* page_of(const Presentation* p) {
    if (!p) return nullptr;
    if (p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return &p->page;
}

void set_bar(GlxDialogItem* bar, float page, float visible, float origin) {
    if (!bar) return;
    if (page >= visible) {
        long last = std::lround(std::fmax(page + kMargin - visible, -kMargin));
        glx_ItemSetRange(bar, long(-kMargin), std::max<long>(last, long(-kMargin)));
        glx_ScrollBarSetSteps(bar, 16, std::lround(std::fmax(visible, 1.0f)));
        glx_ItemSetValue(bar, std::lround(std::fmax(origin, -kMargin)));
    } else {
        glx_ItemSetRange(bar, 0, 0);
        glx_ScrollBarSetSteps(bar, 16, std::lround(std::fmax(page, 1.0f)));
        glx_ItemSetValue(bar, 0);
    }
}

int on_scroll_event(EventRecord* e) {
    if (e->code == 73 || e->code == 74) return 1;
    auto* p = static_cast<Presentation*>(e->context);
    auto* w = static_cast<GlxDialog*>(e->subject);
    if (!p) return 1;
    if (w) {
        view_UpdateWindowScrollBars(p, w);
    } else {
        // The drawing views announce without a window: both views follow.
        view_UpdateWindowScrollBars(p, view_WindowOfKind(p, VIEW_EDITOR));
        view_UpdateWindowScrollBars(p, view_WindowOfKind(p, VIEW_MASTER));
    }
    return 1;
}

void scrolled(GlxDialogItem* bar, bool horizontal) {
    GlxDialog* w = bar ? bar->dialog : nullptr;
    Presentation* p = view_WindowPresentation(w);
    int kind = view_KindOf(p, w);
    if (kind != VIEW_EDITOR && kind != VIEW_MASTER) return;
    int qk = kind == VIEW_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR;
    float scale = 0, mx = 0, my = 0;
    if (qve_GetViewScale(qk, p, &scale, &mx, &my) != 0) return;
    const float pos = float(glx_ItemGetValue(bar));
    // The visible left (top) edge is the page point -margin.
    if (horizontal) qve_ScrollView(qk, p, -pos, my);
    else qve_ScrollView(qk, p, mx, -pos);
}

void scrolled_h(GlxDialogItem* bar, GlxInputEvent*) { scrolled(bar, true); }
void scrolled_v(GlxDialogItem* bar, GlxInputEvent*) { scrolled(bar, false); }

void set_goto(Presentation* p, GlxDialog* w) {
    GlxDialogItem* go = view_Item(w, "E_GOTO");
    if (!go) return;
    Scene* cur = p ? p->current_scene : nullptr;
    Scene* last = pres_LastScene(p);
    char text[48];
    std::snprintf(text, sizeof text, "%d / %d", cur ? int(cur->number) : 0, last ? int(last->number) : 0);
    glx_TextItemSetTextNative(go, text);
}

// ---- text attributes -------------------------------------------------------------------

void repaint(Vrect* d, DrawObject* o) {
    if (!d) return;
    if (o) ve_RepaintObject(d, o);
    vr_repaint_views(d);
}

bool editing_active(Presentation* p) {
    PresentationViews* pv = qve_ViewsOf(p);
    return pv && (pv->editor_active || pv->master_mode);
}

// Applies the request to every text of an object; 1 when one changed.
int apply_to_object(Presentation* p, DrawObject* o, int category, int code, void* value) {
    if (!o || (o->flags & OB_LOCKED)) return 0;
    int changed = 0;
    auto apply = [&](TextRecord* t) {
        if (!t) return;
        txt_UndoSnapshot(t, p ? p->journal : nullptr, 0);
        if (view_ApplyTextRequest(t, category, code, value)) {
            t->modified = 1;
            if (editing_active(p)) changed = 1;
        }
    };
    switch (o->kind) {
    case OB_KIND_TEXT:
        apply(o->kind_data ? static_cast<DocKindData*>(o->kind_data)->text : nullptr);
        break;
    case OB_KIND_GROUP:
    case OB_KIND_CHART: {
        Ll2List* m = o->kind_data ? static_cast<GroupKindData*>(o->kind_data)->member_list : nullptr;
        for (Ll2Node* n = m ? m->head : nullptr; n; n = n->next)
            changed |= apply_to_object(p, static_cast<DrawObject*>(n->data), category, code, value);
        break;
    }
    case OB_KIND_BCHART: {
        SceneChart* c = o->kind_data ? static_cast<BchKindData*>(o->kind_data)->chart : nullptr;
        auto* bullets = c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
        for (Ll2Node* n = bullets ? bullets->head : nullptr; n; n = n->next) apply(static_cast<Bullet*>(n->data)->text);
        break;
    }
    default:
        break;
    }
    return changed;
}

int text_attributes(Presentation* p, EventRecord* e) {
    Scene* s = view_EditedScene(p);
    Vrect* d = s ? s->drawing : nullptr;
    EditState* st = d ? ve_State(d) : nullptr;
    if (!d) return 1;
    // A nested layer (a text edited in place) leaves the request to the
    // text view.
    if (st && st->layers && st->layers->count > 1) return 1;
    EditLayer* base = st ? st->layer : nullptr;
    if (!base || !base->selection || !base->selection->count) {
        view_ApplyTextDefault(p, e->category, e->code, e->context);
        return 1;
    }
    ve_DrawSelectionHandles(d, nullptr);
    int changed = 0;
    for (Ll2Node* n = base->selection->head; n; n = n->next)
        changed |= apply_to_object(p, static_cast<DrawObject*>(n->data), e->category, e->code, e->context);
    if (changed) {
        ve_SelectionHandlesRebuild(d);
        if (base->handles) ve_InvalidateRegion(d, base->handles);
        vr_repaint_views(d);
        if (p->journal) undo_close_group(p->journal, "text attr");
        return 0;
    }
    ve_DrawSelectionHandlesHere(d);
    return 1;
}

// ---- frames that follow their texts -------------------------------------------------------
//
// A text edited in place that grows past its frame asks for a taller
// frame (12/any, before the view takes it); the object's frame follows,
// and the change is recorded with the typing it came from, so undo gives
// the frame back with the text.  Nothing is drawn while the view asks (it
// is in the middle of its layout): the object's old and new areas are
// damaged and its area drawn again from the event loop.

struct FrameRecord {
    Vrect* drawing;           // borrowed: the record lives no longer than its scene's journal
    DrawObject* object;       // borrowed, as the editor's other records hold objects
    PathRecord* frame[2];     // before and after (owned)
};

void repaint_later(Vrect* d, DrawObject* o) {
    if (ve_RepaintObject(d, o) == 0) ve_RepaintViewsLater(d);
}

int set_text_frame(FrameRecord* r, int which) {
    PathRecord* copy = path_Copy(r->frame[which]);
    if (!copy) return -1;
    repaint_later(r->drawing, r->object);
    int rc = ob_doc_SetFrame(r->object, nullptr, copy, 1);
    repaint_later(r->drawing, r->object);
    return rc;
}
int frame_undo(void* data) { return set_text_frame(static_cast<FrameRecord*>(data), 0); }
int frame_redo(void* data) { return set_text_frame(static_cast<FrameRecord*>(data), 1); }
int frame_free(void* data) {
    auto* r = static_cast<FrameRecord*>(data);
    path_Free(r->frame[0]);
    path_Free(r->frame[1]);
    glx_MemFree(r);
    return 0;
}

// Sets an object's frame to r, recorded open with the typing as a frame
// change is.
void record_frame(Vrect* d, DrawObject* o, const float* r) {
    auto* k = static_cast<DocKindData*>(o->kind_data);
    auto* rec = static_cast<FrameRecord*>(glx_MemTryAllocZeroed(sizeof(FrameRecord)));
    PathRecord* after = path_NewRect(r);
    if (rec) {
        rec->drawing = d;
        rec->object = o;
        rec->frame[0] = path_Copy(k->frame);
        rec->frame[1] = path_Copy(after);
    }
    repaint_later(d, o);
    if (!after || ob_doc_SetFrame(o, nullptr, after, 1) != 0) {
        if (rec) frame_free(rec);
        return;
    }
    repaint_later(d, o);
    UndoJournal* j = ve_UndoJournalOf(d);
    if (!rec || !rec->frame[0] || !rec->frame[1] || !j) {
        if (rec) frame_free(rec);
        return;
    }
    undo_push(j, frame_undo, frame_redo, frame_free, rec);
}

// An object the typing pushed down, its move recorded open with the
// typing as a frame change is.
struct ShiftRecord {
    Vrect* drawing;
    DrawObject* object;       // borrowed, as the editor's other records hold objects
    float dy;
};

int shift_object(Vrect* d, DrawObject* o, float dy) {
    repaint_later(d, o);
    ob_SaveMatrix(o, 1);
    int rc = ob_MoveBy(o, 0, dy, 1);
    ob_DropPath(o);
    repaint_later(d, o);
    return rc;
}
int shift_undo(void* data) {
    auto* r = static_cast<ShiftRecord*>(data);
    return shift_object(r->drawing, r->object, -r->dy);
}
int shift_redo(void* data) {
    auto* r = static_cast<ShiftRecord*>(data);
    return shift_object(r->drawing, r->object, r->dy);
}
int shift_free(void* data) {
    glx_MemFree(data);
    return 0;
}

// The objects below a subtitle that the subtitle, moved down by dy from
// where it stood (sb), now covers go down by as much: a chart or picture
// placed under it does not end up behind it.  What stands beside it, or
// lower than its new bottom, stays.
void push_down_below(Scene* s, Vrect* d, DrawObject* sub, const float* sb, float dy) {
    if (!d || !d->objects) return;
    std::vector<DrawObject*> covered;
    for (Ll2Node* n = d->objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || o == sub || (o->kind == OB_KIND_TEXT && static_cast<DocKindData*>(o->kind_data)->text == s->title))
            continue;
        float ob[4];
        if (ob_Bounds(o, ob) != 0) continue;
        const bool below = ob[1] >= sb[3] - 0.5f;
        const bool beside = ob[2] <= sb[0] || ob[0] >= sb[2];
        if (below && !beside && ob[1] < sb[3] + dy) covered.push_back(o);
    }
    UndoJournal* j = ve_UndoJournalOf(d);
    for (DrawObject* o : covered) {
        float was[4], now[4];
        if (ob_Bounds(o, was) != 0 || shift_object(d, o, dy) != 0 || ob_Bounds(o, now) != 0) continue;
        // An object locked in place does not move: nothing to record.
        if (std::fabs(now[1] - was[1]) < 0.001f) continue;
        auto* rec = static_cast<ShiftRecord*>(glx_MemTryAllocZeroed(sizeof(ShiftRecord)));
        if (!rec || !j) {
            glx_MemFree(rec);
            continue;
        }
        rec->drawing = d;
        rec->object = o;
        rec->dy = now[1] - was[1];
        undo_push(j, shift_undo, shift_redo, shift_free, rec);
    }
}

// A scene's title that grows down over the frame of its subtitle, which
// stood below it, moves the subtitle down by as much as it grew: the two
// texts never stand on each other.  The move is recorded with the growth.
void make_room_below_title(Scene* s, Vrect* d, DrawObject* title, const float* before, const float* after) {
    auto* k = static_cast<DocKindData*>(title->kind_data);
    if (!s || k->text != s->title || !s->subtitle || after[3] <= before[3] + 0.001f) return;
    DrawObject* sub = pres_FindTextObject(d, s->subtitle);
    auto* sk = sub && sub->kind == OB_KIND_TEXT ? static_cast<DocKindData*>(sub->kind_data) : nullptr;
    float sb[4];
    if (!sk || !sk->frame || path_BBox(sk->frame, sb) != 0) return;
    const bool below = sb[1] >= before[3] - 0.5f;
    const bool covered = sb[1] < after[3] && sb[0] < after[2] && sb[2] > after[0];
    if (!below || !covered) return;
    const float dy = after[3] - before[3];
    const float r[4] = {sb[0], sb[1] + dy, sb[2], sb[3] + dy};
    record_frame(d, sub, r);
    push_down_below(s, d, sub, sb, dy);
}

void text_frame_request(Scene* s, Vrect* d, DrawObject* o, const float* want) {
    auto* k = static_cast<DocKindData*>(o->kind_data);
    float cur[4];
    if (!k || !k->frame || path_BBox(k->frame, cur) != 0) return;
    if (k->doc_flags & 0x8) repaint_later(d, o);
    float r[4] = {k->origin[0], k->origin[1], k->origin[0] + want[0], k->origin[1] + want[1]};
    auto near = [](float a, float b) { return std::fabs(a - b) <= 0.001f; };
    if (near(r[0], cur[0]) && near(r[1], cur[1]) && near(r[2], cur[2]) && near(r[3], cur[3])) return;
    auto* rec = static_cast<FrameRecord*>(glx_MemTryAllocZeroed(sizeof(FrameRecord)));
    PathRecord* after = path_NewRect(r);
    if (rec) {
        rec->drawing = d;
        rec->object = o;
        rec->frame[0] = path_Copy(k->frame);
        rec->frame[1] = path_Copy(after);
    }
    repaint_later(d, o);
    if (!after || ob_doc_SetFrame(o, nullptr, after, 0) != 0) {
        if (rec) frame_free(rec);
        return;
    }
    repaint_later(d, o);
    // Recorded open: it joins the group of the typing that made the text
    // grow.  Out of memory the frame still follows, without undo.
    UndoJournal* j = ve_UndoJournalOf(d);
    if (!rec || !rec->frame[0] || !rec->frame[1] || !j) {
        if (rec) frame_free(rec);
    } else {
        undo_push(j, frame_undo, frame_redo, frame_free, rec);
    }
    make_room_below_title(s, d, o, cur, r);
}

void frame_request(Presentation* p, EventRecord* e) {
    auto* view = static_cast<TextView*>(e->subject);
    auto* want = static_cast<float*>(e->context);   // width, height, x, y
    Scene* s = view_EditedScene(p);
    if (!view || !want || !s || !s->drawing) return;
    Vrect* d = s->drawing;
    DrawObject* o = ve_FindObject(d, view_ShowsText, view->text);
    if (!o) return;
    if (o->kind == OB_KIND_TEXT) {
        if (ob_doc_EditView(o) == view) text_frame_request(s, d, o, want);
    } else if (o->kind == OB_KIND_BCHART && ob_bch_IsEditing(o) == 1) {
        // The chart restacks its views and grows to the one that asks; the
        // view's new place goes back to it through the request.
        ob_bch_Reflow(o, view, want);
        repaint_later(d, o);
    }
}

// A bullet chart being edited whose bullets no longer fit (a bullet was
// added) grows its frame to them, as it does when it begins its edit, so
// the bullet being typed is never one hidden below the frame.
void grow_edited_chart(DrawObject* o) {
    Ll2List* views = ob_bch_Views(o);
    auto* first = views && views->head ? static_cast<TextView*>(views->head->data) : nullptr;
    if (!first) return;
    float f[4] = {first->frame_w, first->frame_h, first->frame_x, first->frame_y};
    if (ob_bch_Reflow(o, first, f) != 0) return;
    first->frame_x = f[2];
    first->frame_y = f[3];
    // Stacked again in the grown frame: every view shown.
    ob_bch_RelayoutViews(o, nullptr);
}

// ---- the event handler -----------------------------------------------------------------

void caret_in_text(Presentation* p, void* text) {
    GlxDialog* ew = view_WindowOfKind(p, VIEW_EDITOR);
    Scene* s = view_EditedScene(p);
    if (!ew || !s || !s->drawing || !editing_active(p)) return;
    Vrect* d = s->drawing;
    // The text being edited already (a table's cell lies inside its chart,
    // not among the drawing's own objects): the editing goes on.
    if (DrawObject* edited = ve_EditedTextObject(d); edited && view_ShowsText(edited, text)) return;
    DrawObject* o = ve_FindObject(d, view_ShowsText, text);
    if (o) {
        int editing = o->kind == OB_KIND_TEXT ? ob_doc_IsEditing(o) : ob_bch_IsEditing(o);
        if (editing) return;
        ve_ExitLayers(d);
        sel_list_update(d, 1);
        ve_SelectObject(d, o, 1, 1);
        DocKindData* dk = o->kind == OB_KIND_TEXT ? static_cast<DocKindData*>(o->kind_data) : nullptr;
        if (dk) dk->doc_flags |= 0x100;
        ve_EditSelection(d);
        if (dk) dk->doc_flags &= ~0x100u;
    } else {
        ve_ExitLayers(d);
        sel_list_update(d, 1);
    }
}

int chart_added(SceneChart* chart, Scene* scene) {
    if (!chart || !scene || !scene->drawing) return 1;
    DrawObject* o = nullptr;
    if (chart->kind == CHART_BULLETS) {
        o = ve_FindObject(scene->drawing, view_IsBulletChartOf, chart);
        // A chart that comes back (Redo of its removal) brings the object
        // it had, kept out of the drawing meanwhile with its neighbour
        // remembered (qve_RemoveBulletChart): that one goes back in.
        const bool kept = chart->object && !chart->object->list_node && chart->object->owner;
        // A chart that went with its object (cleared in the editor) comes
        // back by an undo or redo whose edit record holds that object and
        // puts it back in its own place: no second object is made for it.
        UndoJournal* j = ve_UndoJournalOf(scene->drawing);
        if (!o && chart->object && !chart->object->list_node && j && j->busy && ve_JournalKeepsObject(j, chart->object))
            return 1;
        if (!o && !kept && !qve_NewBulletChart(chart, scene)) return 1;
        qve_InsertBulletChart(chart, scene);
        o = ve_FindObject(scene->drawing, view_IsBulletChartOf, chart);
    } else if (g_editor.charts.place_on_scene) {
        g_editor.charts.place_on_scene(chart, scene);
    }
    if (o) {
        // The selection's handles are drawn in exclusive-or by every
        // repaint of the whole area: they go off first (the insertion may
        // have ended a text edit, whose repaint drew them), so that the
        // repaint draws them once again.
        ve_DrawSelectionHandles(scene->drawing, nullptr);
        ve_BringToFront(scene->drawing, o);
        repaint(scene->drawing, o);
    }
    return 1;
}

int editor_events(EventRecord* e) {
    Presentation* p = pres_Current();
    switch (e->category) {
    case PRES_EVT_CATEGORY:
        switch (e->code) {
        case 45:
            // A new scene gets its drawing and placeholder texts, laid out
            // on the page of the presentation it was made for, whichever
            // view shows it.  A scene made for none (a master of a style sheet still being
            // made for a new presentation) is no scene of the current
            // presentation: it gets its drawing where it is first shown.
            if (auto* s = static_cast<Scene*>(e->subject); s && !s->drawing) {
                Presentation* owner = pres_FindByScene(s);
                if (!owner) owner = static_cast<Presentation*>(e->context);
                if (owner) qve_EnsureSceneDrawing(owner, s);
            }
            break;
        case 51: {
            auto* scene = static_cast<Scene*>(e->subject);
            auto** rec = static_cast<void**>(e->context);
            chart_added(rec ? static_cast<SceneChart*>(rec[1]) : nullptr, scene);
            break;
        }
        case 52: {
            auto* chart = static_cast<SceneChart*>(e->context);
            auto* pres = static_cast<Presentation*>(e->subject);
            Scene* s = chart ? pres_SceneOfChart(pres ? pres : p, chart) : nullptr;
            if (!s) break;
            if (chart->kind == CHART_BULLETS) qve_RemoveBulletChart(chart, s);
            else if (g_editor.charts.remove_from_scene) g_editor.charts.remove_from_scene(chart, s);
            break;
        }
        case 56:
        case 57: {
            Scene* s = view_EditedScene(p);
            if (!s || !s->drawing) break;
            SceneChart* chart = e->code == 56 ? static_cast<SceneChart*>(e->subject) : p ? p->current_chart : nullptr;
            if (!chart) break;
            if (DrawObject* o = ve_FindObject(s->drawing, view_IsBulletChartOf, chart)) {
                ob_bch_RelayoutViews(o, nullptr);
                if (ob_bch_IsEditing(o) == 1) grow_edited_chart(o);
                repaint(s->drawing, o);
            }
            break;
        }
        case 61:
            // The editor window follows the scene whether or not its view
            // is the one shown.
            if (GlxDialog* w = view_WindowOfKind(p, VIEW_EDITOR); w && !g_editor.switching) {
                Scene* now = p->current_scene;
                if (auto* prev = static_cast<Scene*>(e->subject)) {
                    // Leaving the old scene ends an edit under way there,
                    // and the end of a bullet chart's edit selects the chart,
                    // which makes it and its scene current again: that
                    // change is not followed, and the new scene is made
                    // current once more when it happened.
                    g_editor.switching = 1;
                    qve_ClearSceneSelection(prev);
                    g_editor.switching = 0;
                    if (p->current_scene != now && now) {
                        pres_SetCurrentScene(p, now);
                        break;
                    }
                }
                view_EditorActivate(p, w);
            }
            break;
        default:
            break;
        }
        return 1;
    case 0:
        if (e->code == 3 && p) caret_in_text(p, e->subject);
        return 1;
    case 12:
        if (p) frame_request(p, e);
        return 1;
    case 2:
    case 4:
    case 7:
    case 8:
        return p ? text_attributes(p, e) : 1;
    default:
        return 1;
    }
}

int leave_other_editing(EventRecord* e) {
    auto* current = static_cast<Presentation*>(e->context);
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (p == current) continue;
        if (Scene* s = view_EditedScene(p)) qve_LeaveSceneEditing(s);
    }
    return 1;
}

EventHandler entry(int category, int code, int priority) {
    return EventHandler{0, uint16_t(priority), category, code, nullptr, nullptr};
}

}  // namespace

void view_SetChartOps(const ViewChartOps* ops) { g_editor.charts = ops ? *ops : ViewChartOps{}; }
const ViewChartOps* view_ChartOps() { return &g_editor.charts; }

void view_ScrollBarsInit(GlxDialogItem* vertical, GlxDialogItem* horizontal) {
    if (vertical) {
        glx_ItemSetNotify(vertical, scrolled_v);
        glx_ScrollBarSetSteps(vertical, 16, 16);
    }
    if (horizontal) {
        glx_ItemSetNotify(horizontal, scrolled_h);
        glx_ScrollBarSetSteps(horizontal, 16, 16);
    }
}

int view_EditorInit(GlxDialog* main_window) {
    view_RulersInit(main_window);
    view_ScrollBarsInit(view_Item(main_window, "E_VS"), view_Item(main_window, "E_HS"));
    return view_EditorEventsInit();
}

// The editor follows the model from the start, before any window shows a
// scene: a chart put into a scene whose drawing exists gets its object in
// that drawing whether or not a document window is open yet, so that the
// drawings of a presentation built early (a document read or made before
// its first window) hold what their scenes hold, and undo and redo give
// them back as they were.
int view_EditorEventsInit() {
    if (g_editor.inited) return 0;
    g_editor.inited = 1;
    g_editor.leave_other[0] = entry(PRES_EVT_CATEGORY, 60, 0);
    evt_register(g_editor.leave_other, 1, leave_other_editing);
    const int codes[8][2] = {{PRES_EVT_CATEGORY, 61}, {PRES_EVT_CATEGORY, 45}, {PRES_EVT_CATEGORY, 51},
                             {PRES_EVT_CATEGORY, 52}, {PRES_EVT_CATEGORY, 56}, {PRES_EVT_CATEGORY, 57},
                             {0, 3},                  {12, 0}};
    for (int i = 0; i < 8; i++) g_editor.handler[i] = entry(codes[i][0], codes[i][1], 0);
    g_editor.handler[8] = entry(2, 0, 10);
    g_editor.handler[9] = entry(4, 0, 10);
    g_editor.handler[10] = entry(7, 0, 10);
    g_editor.handler[11] = entry(8, 0, 10);
    evt_register(g_editor.handler, 12, editor_events);
    g_editor.scroll[0] = entry(25, 0, 0);
    evt_register(g_editor.scroll, 1, on_scroll_event);
    return 0;
}

void view_EditorShutdown() {
    if (!g_editor.inited) return;
    evt_unregister(g_editor.leave_other, 1);
    evt_unregister(g_editor.handler, 12);
    evt_unregister(g_editor.scroll, 1);
    view_RulersShutdown();
    g_editor = EditorModule{};
}

int view_EditorActivate(Presentation* p, GlxDialog* w) {
    GlxDialogItem* area = view_Item(w, "E_DR");
    if (!area || !p) return -1;
    area->flags |= GLX_ITEM_TAKES_TAB;   // a tab in the text being edited
    if (PresentationViews* pv = qve_ViewsOf(p)) pv->master_mode = 0;
    p->view_words[0] = 0;   // the current scene is the target again
    set_goto(p, w);
    view_ShowRulers(w);
    if (qve_AttachEditorView(p, area) != 0) return -1;
    glx_ItemInvalidate(area);
    broadcast(25, 0, w, p);
    return 0;
}

int view_EditorDeactivate(Presentation* p, GlxDialog* w) {
    if (!view_Item(w, "E_DR")) return -1;
    view_RulersForget(w);
    PresentationViews* pv = qve_ViewsOf(p);
    if (pv) pv->editor_active = 0;
    if (Scene* s = view_EditedScene(p)) qve_ClearSceneSelection(s);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    if (vs && vs->view.device) qve_ViewDestroyDevice(p->current_scene, &vs->view);
    return 0;
}

void view_UpdateWindowScrollBars(Presentation* p, GlxDialog* w) {
    GlxDialogItem *vbar = nullptr, *hbar = nullptr;
    ViewSettings* vs = nullptr;
    if (!p || !w || !bars_of(p, w, &vbar, &hbar, &vs)) return;
    DrawView* v = &vs->view;
    const PageLayout* pg = page_of(p);
    if (!v->device || !pg) return;
    const float* i = v->inverse;
    const float dw = float(v->device->width), dh = float(v->device->height);
    const float vw = std::fabs(i[0] * dw + i[2] * 0), vh = std::fabs(i[1] * 0 + i[3] * dh);
    // The visible area's top-left corner in page points.
    const float left = i[0] * 0 + i[2] * dh + i[4];
    const float top = i[1] * 0 + i[3] * dh + i[5];
    set_bar(hbar, pg->width, vw, left);
    set_bar(vbar, pg->height, vh, top);
}

void view_RepaintTextObject(TextView* view) {
    Presentation* p = pres_Current();
    if (!view || !p || !pres_SceneCount(p)) return;
    Scene* s = view_EditedScene(p);
    if (!s || !s->drawing) return;
    if (DrawObject* o = ve_FindObject(s->drawing, view_ShowsText, view->text)) repaint(s->drawing, o);
}

int view_ShowsText(DrawObject* o, void* text) {
    if (!o || !o->kind_data || !text) return 0;
    if (o->kind == OB_KIND_TEXT) return static_cast<DocKindData*>(o->kind_data)->text == text;
    if (o->kind == OB_KIND_BCHART) {
        SceneChart* c = static_cast<BchKindData*>(o->kind_data)->chart;
        auto* bullets = c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
        for (Ll2Node* n = bullets ? bullets->head : nullptr; n; n = n->next)
            if (static_cast<Bullet*>(n->data)->text == text) return 1;
    }
    return 0;
}

int view_IsBulletChartOf(DrawObject* o, void* chart) {
    return o && o->kind == OB_KIND_BCHART && o->kind_data && static_cast<BchKindData*>(o->kind_data)->chart == chart;
}
