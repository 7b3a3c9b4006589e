// outline_events.cpp - the outline selection (whole scenes, charts or
// bullets) and the outliner's model-event handlers: lines follow
// insertions and removals, current-item marks follow the model, drawing
// waits for the end of a batch, and the interface events switch drawing
// on and off.
#include "views/outline.h"

#include <cstdio>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_debug.h"
#include "text/txt_layout.h"
#include "views/ev_view.h"

void ol_StateFree(Presentation* p);
void ol_StatesFreeAll();

namespace {

// Starts off and is switched by interface events 66 and 67 or by ol_SetDrawingEnabled. While it is
// off, an insertion drops the outline lines instead of extending them.
int g_drawing_enabled = 0;
// Set from the first batch begin to the last matching end; handlers that would repaint test it and
// leave the drawing to on_batch.
int g_in_batch = 0;
// Counts nested batches, so an inner end does not resume drawing while an outer batch is still
// running.
int g_batch_depth = 0;
// Makes ol_EventsInit and ol_ShutdownNow take effect once per pairing, however often they are
// called.
int g_events_registered = 0;

OutlineLine* line_of(Ll2Node* n) { return static_cast<OutlineLine*>(n->data); }

// Empties the list but keeps the list itself. The entry is freed before its node is removed, since
// the node holds the only pointer used to reach it.
void free_selection(Ll2List* l) {
    while (l && l->head) {
        clip_SelEntryFree(static_cast<SelEntry*>(l->head->data));
        ll2_remove(l, l->head, nullptr, nullptr);
    }
}

void mark_modified(Presentation* p) {
    p->modified = 1;
    p->changed = 1;
}

// Frees every line whose subject matches.
template <class Match>
void free_lines_where(OutlinerState* st, Match match) {
    for (Ll2Node* n = st->lines->head; n;) {
        // The successor is read first because the current node may be removed below.
        Ll2Node* next = n->next;
        OutlineLine* l = line_of(n);
        if (match(l)) {
            // The active text view must be let go before its line is freed, or it would go on
            // pointing at a dead view.
            if (l->view && txt_ActiveView() == l->view) txt_ViewDeactivate(l->view);
            ll2_remove(st->lines, n, nullptr, nullptr);
            ol_LineFree(l);
        }
        n = next;
    }
}

// Compares addresses only and never looks into the bullet, so a pointer that is in no chart simply
// gives false.
bool chart_holds(SceneChart* c, Bullet* b) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return false;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next)
        if (n->data == b) return true;
    return false;
}

bool scene_holds_chart(Scene* s, SceneChart* c) {
    for (Ll2Node* n = s && s->charts ? s->charts->head : nullptr; n; n = n->next)
        if (n->data == c) return true;
    return false;
}

// Removes selection entries that name the item or anything inside it, so
// the selection never holds what the model let go of.
void drop_from_selection(OutlinerState* st, int kind, void* item) {
    for (Ll2Node* n = st->selection->head; n;) {
        Ll2Node* next = n->next;
        auto* e = static_cast<SelEntry*>(n->data);
        // Identity is tested by address first; the container tests below run only when that fails.
        // They read the charts and bullets still attached to the item, so this must run before a
        // removed scene or chart is emptied.
        bool gone = e->item == item;
        if (!gone && kind == SEL_SCENE) {
            auto* s = static_cast<Scene*>(item);
            if (e->kind == SEL_CHART) gone = scene_holds_chart(s, static_cast<SceneChart*>(e->item));
            if (e->kind == SEL_BULLET)
                for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c && !gone; c = c->next)
                    gone = chart_holds(static_cast<SceneChart*>(c->data), static_cast<Bullet*>(e->item));
        }
        if (!gone && kind == SEL_CHART && e->kind == SEL_BULLET)
            gone = chart_holds(static_cast<SceneChart*>(item), static_cast<Bullet*>(e->item));
        if (gone) {
            clip_SelEntryFree(e);
            ll2_remove(st->selection, n, nullptr, nullptr);
        }
        n = next;
    }
}

// Only a view that has a window item can take the caret; a null view is ignored too.
void put_caret(TextView* v) {
    if (v && v->window_item) txt_ViewSetCaret(v, 0, 0);
}

// Serves opening as well as the three insertions. Order matters here: labels are brought up to
// date first, then an absent or inactive outliner ends the work, and only then are selection and
// lines touched.
int on_new(EventRecord* e) {
    Presentation* p = nullptr;
    // An opened presentation is the subject itself; the insertion events carry the presentation in
    // the first slot of their context array.
    if (e->code == PRES_EVT_OPENED) p = static_cast<Presentation*>(e->subject);
    else if (e->context) p = *static_cast<Presentation**>(e->context);
    if (e->code == PRES_EVT_BULLET_INSERTED) {
        // The chart takes its labels, numbers and indents at once, whether
        // an outliner shows it or not: a bullet made in the editor stands
        // where its level's bullets stand, and the numbers after it follow.
        ol_UpdateChartBullets(static_cast<SceneChart*>(e->subject));
    }
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->active) return 1;
    if (!g_drawing_enabled) {
        // Lines that miss an item are not kept: the next draw builds them anew.
        ol_FreeLines(p);
        // With the state inactive, later insertions return early instead of adding to a line list
        // that has just been dropped.
        st->active = 0;
        return 1;
    }
    ol_ClearSelection(p);
    TextView* caret = nullptr;
    void** ctx = static_cast<void**>(e->context);
    switch (e->code) {
    case PRES_EVT_OPENED:
        // Opening builds the whole list from the model and then applies the stored expand mode to
        // it.
        ol_FreeLines(p);
        ol_BuildLines(p);
        ol_SetExpandMode(p, st->expand_mode);
        break;
    case PRES_EVT_SCENE_INSERTED:
        // A new scene is the event's subject, whereas for charts and bullets the subject is the
        // container and the charts or bullets themselves come in slots 1 and 2.
        caret = ol_AddSceneLines(p, static_cast<Scene*>(ctx[1]), static_cast<Scene*>(e->subject));
        break;
    case PRES_EVT_CHART_ADDED:
        caret = ol_AddChartLines(p, static_cast<Scene*>(e->subject), static_cast<SceneChart*>(ctx[1]),
                                 static_cast<SceneChart*>(ctx[2]));
        break;
    case PRES_EVT_BULLET_INSERTED:
        caret = ol_AddBulletLine(p, static_cast<SceneChart*>(e->subject), static_cast<Bullet*>(ctx[1]),
                                 static_cast<Bullet*>(ctx[2]));
        break;
    default: break;
    }
    mark_modified(p);
    // Inside a batch neither the refresh nor the caret happens here; on_batch refreshes once at
    // the end. Outside one, the caret is set only after the lines have been laid out afresh.
    if (!g_in_batch) {
        ol_Refresh(p);
        put_caret(caret);
    }
    return 1;
}

int on_remove(EventRecord* e) {
    // Lines of a removed item go even while nothing draws: no line outlives
    // the text it shows.
    auto* p = static_cast<Presentation*>(e->subject);
    OutlinerState* st = ol_FindState(p);
    if (!st) return 1;
    // The selection never keeps a removed item, whether the view shows or not.
    if (e->code == PRES_EVT_SCENE_REMOVED) drop_from_selection(st, SEL_SCENE, e->context);
    else if (e->code == PRES_EVT_CHART_REMOVED) drop_from_selection(st, SEL_CHART, e->context);
    else drop_from_selection(st, SEL_BULLET, e->context);
    if (!st->active) return 1;
    switch (e->code) {
    case PRES_EVT_SCENE_REMOVED: {
        auto* s = static_cast<Scene*>(e->context);
        // A scene owns lines of three sorts: its own, those of its charts and those of the bullets
        // in these charts. The last two are recognised by searching the removed scene, which must
        // still hold its charts at this point.
        free_lines_where(st, [&](OutlineLine* l) {
            if (l->subject == s) return true;
            // The range test relies on the chart line kinds standing together in the enumeration,
            // from OL_CHART to OL_CHART_FOOTER.
            if (l->kind >= OL_CHART && l->kind <= OL_CHART_FOOTER)
                return scene_holds_chart(s, static_cast<SceneChart*>(l->subject));
            if (l->kind == OL_BULLET)
                for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next)
                    if (chart_holds(static_cast<SceneChart*>(c->data), static_cast<Bullet*>(l->subject))) return true;
            return false;
        });
        break;
    }
    case PRES_EVT_CHART_REMOVED: {
        auto* c = static_cast<SceneChart*>(e->context);
        free_lines_where(st, [&](OutlineLine* l) {
            // A chart line is decided by its subject alone; only a bullet line needs the search
            // through the chart.
            if (l->kind >= OL_CHART && l->kind <= OL_CHART_FOOTER) return l->subject == c;
            return l->kind == OL_BULLET && chart_holds(c, static_cast<Bullet*>(l->subject));
        });
        break;
    }
    case PRES_EVT_BULLET_REMOVED:
        free_lines_where(st, [&](OutlineLine* l) { return l->kind == OL_BULLET && l->subject == e->context; });
        break;
    default: break;
    }
    mark_modified(p);
    ol_Refresh(p);
    return 1;
}

// A scene, chart or bullet is being freed, whichever road frees it (a
// style's end frees its masters' charts, a journal's end the items it
// kept): no outliner's line or selection names it or anything in it.
int on_item_destroying(EventRecord* e) {
    // The event names just the item and not its presentation, so the outliners of all open
    // presentations are searched.
    void* item = e->subject;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n && item; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        OutlinerState* st = ol_FindState(p);
        if (!st) continue;
        const int kind = e->code == PRES_EVT_SCENE_DESTROYING ? SEL_SCENE
                         : e->code == PRES_EVT_CHART_DESTROYING ? SEL_CHART
                                                                : SEL_BULLET;
        // The selection is cleaned before the test for lines, because a state without a line list
        // can still have entries.
        drop_from_selection(st, kind, item);
        // The count is kept to learn whether any line went; an outliner that lost none is not
        // marked for layout or repainted.
        const int32_t before = st->lines ? st->lines->count : 0;
        if (!st->lines) continue;
        // The search reads the contents of the scene or chart being freed, so the event has to
        // arrive while the item still holds its charts and bullets.
        free_lines_where(st, [&](OutlineLine* l) {
            if (l->subject == item) return true;
            const bool chart_line = l->kind >= OL_CHART && l->kind <= OL_CHART_FOOTER;
            if (kind == SEL_SCENE) {
                auto* s = static_cast<Scene*>(item);
                if (chart_line) return scene_holds_chart(s, static_cast<SceneChart*>(l->subject));
                if (l->kind == OL_BULLET)
                    for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next)
                        if (chart_holds(static_cast<SceneChart*>(c->data), static_cast<Bullet*>(l->subject)))
                            return true;
            }
            if (kind == SEL_CHART && l->kind == OL_BULLET)
                return chart_holds(static_cast<SceneChart*>(item), static_cast<Bullet*>(l->subject));
            return false;
        });
        // Drawn again later, when the model is whole again.
        if (st->lines->count != before) {
            st->layout_dirty = 1;
            if (GlxDialogItem* area = st->active ? ol_Area(p) : nullptr) glx_ItemInvalidate(area);
        }
    }
    return 1;
}

// A changed current item moves no line, so a repaint is enough. The presentation comes in the
// context here, not in the subject as it does for removals.
int on_select(EventRecord* e) {
    if (!g_drawing_enabled || g_in_batch) return 1;
    auto* p = static_cast<Presentation*>(e->context);
    if (GlxDialogItem* area = ol_Area(p)) glx_ItemInvalidate(area);
    return 1;
}

// Codes 66 and 67 only flip the drawing switch and 75 checks the active outliner. Codes 68 and 76
// are listed so that they pass without the debug message.
int on_ui(EventRecord* e) {
    switch (e->code) {
    case 66: g_drawing_enabled = 1; break;
    case 67: g_drawing_enabled = 0; break;
    case 75: ol_CheckActive(); break;
    case 68: case 76: break;
    default: glx_DebugStdio(glx_DebugStderr(), "UIUpEventHandler: unhandled event action(%d)\n", int(e->code)); break;
    }
    return 1;
}

// Begin is 77 and end is 78. The sequence 77, 77, 78, 78 takes the depth through 1, 2, 1, 0, and
// the refresh comes only with the last event.
int on_batch(EventRecord* e) {
    if (e->code == 77) {
        g_in_batch = 1;
        g_batch_depth++;
    } else if (e->code == 78) {
        // An end without a begin would make the depth negative; it is set back to 0 so that the
        // next begin counts from 1 again.
        if (--g_batch_depth <= 0) {
            g_batch_depth = 0;
            g_in_batch = 0;
            if (g_drawing_enabled) {
                auto* p = static_cast<Presentation*>(e->subject);
                // An end without a subject redraws every outliner.
                Ll2List* open = pres_OpenList();
                if (p) ol_Refresh(p);
                else
                    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
                        ol_Refresh(static_cast<Presentation*>(n->data));
            }
        }
    } else {
        glx_DebugStdio(glx_DebugStderr(), "S_BatchHandler: unhandled event action(%d)\n", int(e->code));
    }
    return 1;
}

// The event brings only a text view, so it is looked up among the lines of the current
// presentation; a view that belongs to no line there changes nothing in the outline.
int on_text_change(EventRecord* e) {
    if (!g_drawing_enabled || g_in_batch) return 1;
    Presentation* p = pres_Current();
    if (p && ol_FindLineByView(p, static_cast<TextView*>(e->subject)))
        if (GlxDialogItem* area = ol_Area(p)) {
            // A line's height may have changed: the lines below it move.
            ol_FindState(p)->layout_dirty = 1;
            glx_ItemInvalidate(area);
        }
    return 1;
}

// The outliner state goes when its presentation does, so no state stays behind under a dead
// presentation.
int on_destroying(EventRecord* e) {
    ol_StateFree(static_cast<Presentation*>(e->subject));
    return 1;
}

// One handler serves the whole table, and the counts given to evt_register and evt_unregister must
// equal the table's length. An added entry needs both calls changed.
EventHandler g_new[4] = {
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_OPENED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_INSERTED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CHART_ADDED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_BULLET_INSERTED, nullptr, nullptr},
};
EventHandler g_remove[3] = {
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_REMOVED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CHART_REMOVED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_BULLET_REMOVED, nullptr, nullptr},
};
EventHandler g_select[3] = {
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CURRENT_SCENE, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CURRENT_CHART, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CURRENT_BULLET, nullptr, nullptr},
};
// A code of 0 takes in any event of the category, which is why on_ui and on_batch sort the codes
// themselves and report those they do not know.
EventHandler g_ui[1] = {{0, 0, 16, 0, nullptr, nullptr}};
EventHandler g_batch[1] = {{0, 0, 28, 0, nullptr, nullptr}};
EventHandler g_text[1] = {{0, 0, 12, 0, nullptr, nullptr}};
EventHandler g_destroying[1] = {{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr}};
EventHandler g_item_destroying[3] = {
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_DESTROYING, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_CHART_DESTROYING, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_BULLET_DESTROYING, nullptr, nullptr},
};
// The preferences changed (23/any): the outline font may have.
EventHandler g_prefs[1] = {{0, 0, 23, 0, nullptr, nullptr}};
int on_prefs(EventRecord*) {
    ol_RefreshFonts();
    return 1;
}

// A bullet chart's object after its labels changed: its views laid out
// again and restacked, and the drawing repainted where it was and where
// it is now.
void redisplay_chart(Scene* s, SceneChart* chart) {
    if (!s->drawing) return;
    // The chart's own object is used when it is set; otherwise the scene's drawing is searched for
    // the object that shows this chart. A chart without an object has nothing to repaint.
    DrawObject* o = chart->object ? chart->object : ve_FindObject(s->drawing, view_IsBulletChartOf, chart);
    if (!o) return;
    ve_RepaintObject(s->drawing, o);
    // The text views are laid out before the object restacks them, since the stacking depends on
    // their new heights.
    if (Ll2List* views = ob_bch_Views(o))
        for (Ll2Node* n = views->head; n; n = n->next) txt_ViewRelayout(static_cast<TextView*>(n->data), 0);
    ob_bch_RelayoutViews(o, nullptr);
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ve_RepaintObject(s->drawing, o);
    vr_repaint_views(s->drawing);
}

// The bullet styles of the current presentation changed (22/71, from the
// bullet page): every bullet chart takes its labels and indents again and
// is drawn again, so the outline and the scenes show the new glyphs,
// numbers, colours, sizes and indents.
EventHandler g_bullet_style[1] = {{0, 0, 22, 71, nullptr, nullptr}};
// Works on the current presentation, because the event is not read for one. Scenes without charts
// and charts of other kinds are passed over.
int on_bullet_style(EventRecord*) {
    Presentation* p = pres_Current();
    if (!p || !p->scenes) return 1;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        for (Ll2Node* c = s && s->charts ? s->charts->head : nullptr; c; c = c->next)
            if (auto* chart = static_cast<SceneChart*>(c->data); chart && chart->kind == CHART_BULLETS) {
                // Labels and indents must be set before the redisplay, which lays out and paints
                // what it finds in the texts.
                ol_UpdateChartBulletsNotify(chart);
                redisplay_chart(s, chart);
            }
    }
    // Closed after the loop, so that whatever the restyled charts put in the journal forms one
    // undo step instead of one for each chart.
    if (p->journal) undo_close_group(p->journal, nullptr);
    if (GlxDialogItem* area = ol_Area(p); area && !g_in_batch) glx_ItemInvalidate(area);
    return 1;
}

// Tab and Shift+Tab in a bullet view of the editor: the same shift as the
// outliner's, with its undo entry, labels, indents and refreshed lines.
// Shift+Tab on the first level stays there (in the outliner it would make
// the bullet a scene).
int editor_level(Presentation* p, Bullet* b, int direction) {
    // The limits are tested on the clamped level: a stored level of 15 counts as 11 and cannot be
    // demoted further. The answer is 1 even when nothing shifts.
    int32_t lv = ol_LevelIndex(b->level);
    if ((direction < 0 && lv == 0) || (direction > 0 && lv >= OL_MAX_LEVEL)) return 1;
    ol_ShiftBullet(p, b, direction > 0 ? OL_DEMOTE : OL_PROMOTE, 1);
    return 1;
}

}  // namespace

int  ol_InBatch() { return g_in_batch; }
int  ol_DrawingEnabled() { return g_drawing_enabled; }
// Only sets the switch: nothing is drawn or rebuilt until a later event or refresh.
void ol_SetDrawingEnabled(int on) { g_drawing_enabled = on; }

// Goes through the event system instead of touching the counter, so on_batch does the counting
// together with begins and ends broadcast from elsewhere. Each begin needs its end, or the
// outliner stays undrawn; a null presentation on the closing end refreshes every open one.
void ol_Batch(Presentation* p, int begin) {
    EventRecord e{};
    e.category = 28;
    e.code = begin ? 77 : 78;
    e.subject = p;
    evt_broadcast(&e);
}

// A repeated call returns at once, so no handler is registered twice and receives an event two
// times.
void ol_EventsInit() {
    if (g_events_registered) return;
    g_events_registered = 1;
    evt_register(g_new, 4, on_new);
    evt_register(g_remove, 3, on_remove);
    evt_register(g_select, 3, on_select);
    evt_register(g_ui, 1, on_ui);
    evt_register(g_batch, 1, on_batch);
    evt_register(g_text, 1, on_text_change);
    evt_register(g_destroying, 1, on_destroying);
    evt_register(g_item_destroying, 3, on_item_destroying);
    evt_register(g_prefs, 1, on_prefs);
    evt_register(g_bullet_style, 1, on_bullet_style);
    ob_bch_SetLevelHook(editor_level);
    // A bullet that leaves its chart renumbers the rest (event 57 names
    // only the bullet, by then in no chart).
    static const PresOutlineHooks outline{ol_UpdateChartBullets};
    // The hook table is static because its address is handed over here and must remain valid after
    // this function returns; ol_ShutdownNow takes it back with null.
    pres_SetOutlineHooks(&outline);
    // Shutdown also runs at program exit. If it was already called by hand, the registration flag
    // turns this second call into a no-op.
    exit_register(static_cast<ExitCallback>([](void*) { ol_ShutdownNow(); }), nullptr);
}

// Same work as ol_ShutdownNow, for callers that need this signature; both arguments are ignored.
void ol_Shutdown(void*, int) {
    ol_ShutdownNow();
}

void ol_ShutdownNow() {
    if (!g_events_registered) return;
    g_events_registered = 0;
    // Hooks and handlers are withdrawn before the states are freed, so that no event reaches a
    // handler whose state is already gone.
    pres_SetOutlineHooks(nullptr);
    evt_unregister(g_new, 4);
    evt_unregister(g_remove, 3);
    evt_unregister(g_select, 3);
    evt_unregister(g_ui, 1);
    evt_unregister(g_batch, 1);
    evt_unregister(g_text, 1);
    evt_unregister(g_destroying, 1);
    evt_unregister(g_item_destroying, 3);
    evt_unregister(g_prefs, 1);
    evt_unregister(g_bullet_style, 1);
    ol_StatesFreeAll();
}

// ---- selection ------------------------------------------------------------------------------------
void ol_ClearSelection(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    free_selection(st->selection);
    // During a batch the entries are freed all the same; only the repaint is left to the batch's
    // end.
    if (st->area && !g_in_batch) glx_ItemInvalidate(st->area);
}

// Selects whole scenes only, in line order. Charts and bullets get no entries of their own, since
// they lie inside the selected scenes.
void ol_SelectAll(GlxDialogItem* area) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    ol_ClearSelection(p);
    for (Ll2Node* n = st->lines->head; n; n = n->next)
        if (line_of(n)->kind == OL_SCENE) clip_SelAddScene(static_cast<Scene*>(line_of(n)->subject), p, st->selection);
    glx_ItemInvalidate(area);
}

// Collects whatever the band covers into a scratch list, then keeps the highest kind found, so the
// new selection holds scenes, charts of one scene or bullets of one chart, but no mixture.
void ol_BandSelect(Presentation* p, const GlxRect* band, int downward) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->lines->head) return;
    Ll2List* scratch = ll2_create();
    Ll2List* fresh = ll2_create();
    // Both lists are needed before anything changes; if either cannot be made, the old selection
    // stays as it was.
    if (!scratch || !fresh) {
        if (scratch) ll2_destroy(scratch, nullptr, nullptr);
        if (fresh) ll2_destroy(fresh, nullptr, nullptr);
        return;
    }
    // Holds the kind to keep: 6 for bullets, 3 once a chart is met, 0 once a scene is met. It only
    // goes down.
    int k = 6;
    SceneChart* anchor_chart = nullptr;
    Bullet* anchor_bullet = nullptr;
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (!l->shown || !l->has_icon) continue;
        const GlxRect& r = l->icon;
        // An icon counts only when it lies wholly inside. Horizontally, a band from 10 with width
        // 20 takes an icon at 12 that is 16 wide, ending at 28, but not one 20 wide, ending at 32.
        if (r.x < band->x || r.y < band->y || r.x + r.w > band->x + band->w || r.y + r.h > band->y + band->h) continue;
        if (l->kind == OL_SCENE) {
            clip_SelAddScene(static_cast<Scene*>(l->subject), p, scratch);
            k = 0;
        } else if (l->kind == OL_CHART) {
            clip_SelAddChart(static_cast<SceneChart*>(l->subject), p, scratch);
            // The test for 6 keeps a chart that comes after a scene from raising the kind from 0
            // back to 3.
            if (k == 6) k = 3;
            // With downward set the first chart met stays the anchor; otherwise each later one
            // replaces it and the last remains. Bullets follow the same rule below.
            if (!downward || !anchor_chart) anchor_chart = static_cast<SceneChart*>(l->subject);
        } else {
            clip_SelAddBullet(static_cast<Bullet*>(l->subject), p, scratch);
            if (!downward || !anchor_bullet) anchor_bullet = static_cast<Bullet*>(l->subject);
        }
    }
    // The anchor fixes the one scene or chart whose members may stay; charts and bullets elsewhere
    // in the band are dropped.
    Scene* anchor_scene = anchor_chart ? pres_SceneOfChart(p, anchor_chart) : nullptr;
    SceneChart* bullet_chart = anchor_bullet ? pres_ChartOfBullet(p, anchor_bullet) : nullptr;
    for (Ll2Node* n = scratch->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        bool keep = (k == 0 && e->kind == SEL_SCENE) ||
                    (k == 3 && e->kind == SEL_CHART && pres_SceneOfChart(p, static_cast<SceneChart*>(e->item)) == anchor_scene) ||
                    (k == 6 && e->kind == SEL_BULLET && pres_ChartOfBullet(p, static_cast<Bullet*>(e->item)) == bullet_chart);
        if (keep) {
            // The entry passes from the scratch list to the new one. If it is not kept or cannot
            // be appended it is freed, so every entry has exactly one owner when the scratch list
            // is destroyed.
            if (!ll2_append(fresh, e)) clip_SelEntryFree(e);
        } else {
            clip_SelEntryFree(e);
        }
    }
    ll2_destroy(scratch, nullptr, nullptr);
    free_selection(st->selection);
    ll2_destroy(st->selection, nullptr, nullptr);
    // The list object itself is replaced, so a pointer to the old selection must not be held
    // across this call.
    st->selection = fresh;
    if (st->area) glx_ItemInvalidate(st->area);
}

// Makes the model's current scene, chart and bullet follow the selection. An empty selection
// leaves the current scene alone but clears the current chart and bullet.
void ol_CurrentFromSelection(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    Scene* best = nullptr;
    for (Ll2Node* n = st->selection->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        Scene* s = e->kind == SEL_SCENE   ? static_cast<Scene*>(e->item)
                   : e->kind == SEL_CHART ? pres_SceneOfChart(p, static_cast<SceneChart*>(e->item))
                                          : pres_SceneOfBullet(p, static_cast<Bullet*>(e->item));
        // The scene with the highest number wins: entries in scenes 2, 5 and 3 make scene 5
        // current.
        if (s && (!best || s->number > best->number)) best = s;
    }
    SceneChart* chart = nullptr;
    Bullet* bullet = nullptr;
    int32_t kind = clip_SelFirstKind(st->selection);
    // Goes through the lines instead of the selection and does not stop at a match, so the
    // selected item lowest in the outline becomes current, whatever the order of selection.
    if (st->selection->head && kind != SEL_SCENE)
        for (Ll2Node* n = st->lines->head; n; n = n->next) {
            OutlineLine* l = line_of(n);
            if (kind == SEL_CHART && l->kind == OL_CHART && clip_SelContains(SEL_CHART, l->subject, p, st->selection))
                chart = static_cast<SceneChart*>(l->subject);
            if (kind == SEL_BULLET && l->kind == OL_BULLET && clip_SelContains(SEL_BULLET, l->subject, p, st->selection))
                bullet = static_cast<Bullet*>(l->subject);
        }
    // The chart is taken from the bullet, so the two current marks always agree.
    if (bullet) chart = pres_ChartOfBullet(p, bullet);
    // Marks are set from the outside in, scene before chart before bullet, and only where they
    // differ, which avoids needless changes to the current item.
    if (best && best != pres_CurrentScene(p)) pres_SetCurrentScene(p, best);
    if (pres_CurrentChart(p) != chart) pres_SetCurrentChart(p, chart);
    if (pres_CurrentBullet(p) != bullet) pres_SetCurrentBullet(p, bullet);
}

// A line makes its own subject current together with the items around it, and clears the marks
// below its level. A null line changes nothing.
void ol_MakeLineCurrent(Presentation* p, OutlineLine* l) {
    if (!l) return;
    switch (l->kind) {
    case OL_SCENE: case OL_SUBTITLE: case OL_FOOTER:
        // These three line kinds have the scene itself as subject, so no lookup is needed.
        if (pres_CurrentScene(p) != l->subject) pres_SetCurrentScene(p, static_cast<Scene*>(l->subject));
        if (pres_CurrentChart(p)) pres_SetCurrentChart(p, nullptr);
        if (pres_CurrentBullet(p)) pres_SetCurrentBullet(p, nullptr);
        break;
    case OL_BULLET: {
        auto* b = static_cast<Bullet*>(l->subject);
        if (Scene* s = pres_SceneOfBullet(p, b); s && s != pres_CurrentScene(p)) pres_SetCurrentScene(p, s);
        // The chart is set even when the scene was already right, because the bullet may lie in
        // another chart of the same scene.
        SceneChart* c = pres_ChartOfBullet(p, b);
        if (c != pres_CurrentChart(p)) pres_SetCurrentChart(p, c);
        if (pres_CurrentBullet(p) != b) pres_SetCurrentBullet(p, b);
        break;
    }
    // The remaining kinds are the lines of a chart, with the chart as subject, so a click on any
    // of them selects the chart and no bullet.
    default: {
        auto* c = static_cast<SceneChart*>(l->subject);
        if (Scene* s = pres_SceneOfChart(p, c); s && s != pres_CurrentScene(p)) pres_SetCurrentScene(p, s);
        if (pres_CurrentChart(p) != c) pres_SetCurrentChart(p, c);
        if (pres_CurrentBullet(p)) pres_SetCurrentBullet(p, nullptr);
        break;
    }
    }
}
