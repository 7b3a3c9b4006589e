// outline_input.cpp - keys and pointer input of the outliner's area.
//
// A press in a line's text goes to that line's text view (the line's
// subject becomes current); a press on an icon (scene number box, chart
// icon, bullet icon) selects; Shift toggles; a double click opens the
// item; dragging in the left column draws a selection band, and dragging a
// selected icon moves the selection to the place a drop marker shows.
// Keys go to the active line first: Tab and Shift+Tab demote and promote,
// Return moves on or makes the next scene or bullet, Up and Down cross
// into the neighbouring line; the others edit the text.
#include "views/outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_debug.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"

namespace {

// Every node of st->lines carries an OutlineLine in its data pointer. The cast is unchecked, so
// call this only on nodes of that list, not on nodes of the selection, chart or bullet lists used
// further down.
OutlineLine* line_of(Ll2Node* n) { return static_cast<OutlineLine*>(n->data); }

// State of one mouse press, kept from button down to button up. press_active means a drag draws a
// band or moves items; without it, drags go to the active text view. moved is set by the first
// such drag and decides whether the release ends a drag or counts as a click. items is set when
// the press hit an icon that was already selected. x0, y0 hold the press point and x1, y1 the
// latest clamped point.
struct DragState {
    int press_active = 0, moved = 0, items = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GlxDialogItem* area = nullptr;
} g_drag;

// Ends the current undo step without naming it. A missing presentation or journal is accepted, so
// the editing rules below can call it unconditionally.
void close_group(Presentation* p) {
    if (p && p->journal) undo_close_group(p->journal, nullptr);
}

// A chart's content is a bullet list only when its kind is CHART_BULLETS. For other kinds and for
// a null chart the result is null, which callers have to test before they read head.
Ll2List* bullets_of(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
}

// Line kinds other than OL_SCENE and OL_CHART all map to SEL_BULLET, subtitles and footers
// included, so the subject of the line passed in must really be a bullet in that case.
int sel_kind_of(const OutlineLine* l) { return l->kind == OL_SCENE ? SEL_SCENE : l->kind == OL_CHART ? SEL_CHART : SEL_BULLET; }

// The caret goes to length - 1, not to length: a text of length 6 gets caret 5, and lengths 0 and
// 1 both give 0. A null line, or one without a view or text, is ignored, so the result of
// ol_FindLine can be passed straight in.
void caret_at_end(OutlineLine* l) {
    if (l && l->view && l->view->text) txt_ViewSetCaret(l->view, std::max(0, l->view->text->length - 1), 0);
}

void go_to(Presentation* p, OutlineLine* l) {
    ol_MakeLineCurrent(p, l);
    caret_at_end(l);
}

// Linear search by pointer, needed because a line is handed around without its list node. Null
// when the line is not in the list, and callers then treat it as having no neighbours.
Ll2Node* node_of(OutlinerState* st, OutlineLine* l) {
    for (Ll2Node* n = st->lines->head; n; n = n->next)
        if (line_of(n) == l) return n;
    return nullptr;
}

// The search starts at n itself, so callers pass the node after the current line. Hidden lines and
// lines without a text view are passed over, and a null start gives null.
OutlineLine* first_shown_view_from(Ll2Node* n) {
    for (; n; n = n->next)
        if (line_of(n)->shown && line_of(n)->view) return line_of(n);
    return nullptr;
}

// Rule NA: a new bullet at the head of a chart.
void new_bullet_at_head(Presentation* p, SceneChart* K) {
    pres_SetCurrentChart(p, K);
    Ll2List* l = bullets_of(K);
    // The new bullet takes the level of the bullet that is first so far, or 0 in an empty chart.
    // This is read before the insertion, since afterwards the head would be the new bullet itself.
    int32_t level = l && l->head ? static_cast<Bullet*>(l->head->data)->level : 0;
    Bullet* b = pres_BulletNew(ol_LevelIndex(level));
    if (!b) return;
    // The insertion counts only if it returns 0 and the presentation then really holds the bullet.
    // Otherwise the bullet still belongs to this function and is destroyed here.
    if (pres_InsertBullet(p, b, K, nullptr, 1) != 0 || !pres_BulletIsHeld(b, p)) {
        pres_BulletDestroy(b);
        return;
    }
    pres_SetCurrentBullet(p, b);
    // The chart's lines are updated before the new bullet's line is looked up, because the caret
    // can only be placed in a line that ol_FindLine already knows.
    ol_UpdateChartBullets(K);
    close_group(p);
    caret_at_end(ol_FindLine(p, b));
}

// Rule NC: a new bullet chart with one bullet for the scene.
void new_chart(Presentation* p, Scene* s) {
    SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
    if (!c) return;
    // Success is a positive result here, unlike pres_InsertBullet and pres_InsertScene, which
    // return 0 on success. On failure the chart was not taken over and is destroyed.
    if (AddChartToSlide(p, c, s, pres_SceneLastChart(s), 1) <= 0) {
        pres_ChartDestroy(c);
        return;
    }
    pres_SetCurrentChart(p, c);
    if (Ll2List* l = bullets_of(c); l && l->head) {
        pres_SetCurrentBullet(p, static_cast<Bullet*>(l->head->data));
        ol_UpdateChartBullets(c);
        caret_at_end(ol_FindLine(p, l->head->data));
    }
    close_group(p);
}

// Rule NS: a new scene after the current one.
void new_scene(Presentation* p) {
    Scene* cur = pres_CurrentScene(p);
    Scene* s = pres_SceneNew(p, 0);
    if (!s) return;
    // Scene numbers serve as insert positions: with scene 3 current the new one goes in at 4, and
    // with no current scene among 5 it goes in at 6, the end.
    int32_t pos = cur ? cur->number + 1 : pres_SceneCount(p) + 1;
    if (pres_InsertScene(s, p, pos, 1) != 0) {
        pres_SceneDestroy(s);
        return;
    }
    pres_SetCurrentScene(p, s);
    // The new scene becomes current without a chart or bullet, so that later commands do not act
    // on those of the scene left behind.
    pres_SetCurrentChart(p, nullptr);
    pres_SetCurrentBullet(p, nullptr);
    close_group(p);
    caret_at_end(ol_FindLine(p, s));
}

// Rule NB: a new bullet after the current one.
void new_bullet_after(Presentation* p) {
    SceneChart* c = pres_CurrentChart(p);
    Bullet* cur = pres_CurrentBullet(p);
    // The place and the level both come from the current chart and bullet, so the caller has to
    // make the right line current first. Without either of them nothing is inserted.
    if (!c || !cur) return;
    Bullet* b = pres_BulletNew(ol_LevelIndex(cur->level));
    if (!b) return;
    if (pres_InsertBullet(p, b, c, cur, 1) != 0 || !pres_BulletIsHeld(b, p)) {
        pres_BulletDestroy(b);
        return;
    }
    pres_SetCurrentBullet(p, b);
    ol_UpdateChartBullets(c);
    close_group(p);
    caret_at_end(ol_FindLine(p, b));
}

// Return walks through the fields of an item and creates something new only at its end. Unfolded,
// a scene goes to its subtitle and then its footer, and a chart does the same. The next line must
// have the same subject, otherwise the key does nothing. Folded, a scene or chart line looks
// directly for the next shown line. A bullet gets a new bullet after it.
void key_return(Presentation* p, OutlinerState* st, OutlineLine* L) {
    Ll2Node* ln = node_of(st, L);
    Ll2Node* nn = ln ? ln->next : nullptr;
    OutlineLine* N = nn ? line_of(nn) : nullptr;
    bool folded = st->sf_folded != 0;
    // Moves on from the end of a scene's or chart's own lines. With scene_rule (after a chart), a
    // next line is simply entered and a missing one means a new scene. Without it (after a scene's
    // footer), a following bullet gets a new bullet placed ahead of it in its chart, and a missing
    // line means a new bullet chart in this scene.
    auto from_next = [&](bool scene_rule) {
        OutlineLine* t = first_shown_view_from(nn);
        if (!t) {
            if (scene_rule) new_scene(p);
            else new_chart(p, ol_LineScene(p, L));
        } else if (t->kind == OL_BULLET && !scene_rule) {
            new_bullet_at_head(p, pres_ChartOfBullet(p, static_cast<Bullet*>(t->subject)));
        } else {
            go_to(p, t);
        }
    };
    switch (L->kind) {
    case OL_SCENE:
        if (!folded) {
            if (N && N->kind == OL_SUBTITLE && N->subject == L->subject) go_to(p, N);
        } else {
            // The scene's subtitle line is still in the list while folded and has to be stepped
            // over, or it could be taken for the next line. What follows decides: a bullet gets a
            // new one at the head of its chart, another line is entered, and with none left the
            // scene gets a bullet chart.
            Ll2Node* start = nn;
            while (start && line_of(start)->kind == OL_SUBTITLE) start = start->next;
            OutlineLine* t = first_shown_view_from(start);
            if (t && t->kind == OL_BULLET) new_bullet_at_head(p, pres_ChartOfBullet(p, static_cast<Bullet*>(t->subject)));
            else if (t) go_to(p, t);
            else new_chart(p, static_cast<Scene*>(L->subject));
        }
        break;
    case OL_SUBTITLE:
        if (!folded && N && N->kind == OL_FOOTER && N->subject == L->subject) go_to(p, N);
        break;
    case OL_FOOTER: from_next(false); break;
    case OL_CHART:
        if (!folded) {
            if (N && N->kind == OL_CHART_SUBTITLE && N->subject == L->subject) go_to(p, N);
        } else {
            from_next(true);
        }
        break;
    case OL_CHART_SUBTITLE:
        if (!folded && N && N->kind == OL_CHART_FOOTER && N->subject == L->subject) go_to(p, N);
        break;
    case OL_CHART_FOOTER: from_next(true); break;
    case OL_BULLET:
        // new_bullet_after reads the current chart and bullet, so this line's bullet must become
        // current before the call.
        ol_MakeLineCurrent(p, L);
        new_bullet_after(p);
        break;
    default: break;
    }
}

void key_tab(Presentation* p, OutlineLine* L, bool shift) {
    if (L->kind == OL_BULLET) {
        // The batch encloses the whole change, and the undo step is closed inside it. Both
        // ol_Batch calls must stay paired on every path, which is why the scene branch below makes
        // its early return before opening one.
        ol_Batch(p, 1);
        auto* b = static_cast<Bullet*>(L->subject);
        if (pres_CurrentBullet(p) != b) ol_MakeLineCurrent(p, L);
        ol_ShiftBullet(p, b, shift ? OL_PROMOTE : OL_DEMOTE, 1);
        close_group(p);
        ol_Batch(p, 0);
    } else if (L->kind == OL_SCENE) {
        auto* s = static_cast<Scene*>(L->subject);
        // Asked before anything changes: a scene that holds drawings or
        // texts of its own is demoted only when the user agrees.
        const bool demote = !shift && ol_DemoteConfirmed(p, s);
        // The scene is tested again after the question has been answered, before its pointer is
        // used further. With Shift, or when the user declines, demote is false and the scene
        // merely becomes current.
        if (!pres_SceneIsHeld(s, p)) return;
        ol_Batch(p, 1);
        if (pres_CurrentScene(p) != s) pres_SetCurrentScene(p, s);
        // The chart the title went into: its first bullet becomes current.
        if (demote)
            if (SceneChart* T = ol_ShiftScene(p, s, OL_DEMOTE))
                if (Ll2List* l = bullets_of(T); l && l->head) pres_SetCurrentBullet(p, static_cast<Bullet*>(l->head->data));
        ol_Batch(p, 0);
    } else {
        glx_DebugStdio(glx_DebugStderr(), "vkeyTAB not yet handled here\n");
    }
}

// Up and Down: the text view's own move, else the neighbouring line.
void key_vertical(Presentation* p, OutlinerState* st, OutlineLine* L, const GlxInputEvent* e, bool up) {
    TextView* v = L->view;
    int32_t before = v->caret;
    txt_ViewInput(v, e);
    TextView* at = v;
    if (v->caret == before) {
        // The point of the old caret is what carries the horizontal position across: the new line
        // is asked which text position lies nearest that point. A negative answer is clamped to 0.
        float x = 0, y = 0;
        txt_ViewCharPoint(v, before, &x, &y, 0);
        Ll2Node* n = node_of(st, L);
        OutlineLine* to = nullptr;
        for (Ll2Node* m = n ? (up ? n->prev : n->next) : nullptr; m && !to; m = up ? m->prev : m->next)
            if (line_of(m)->shown && line_of(m)->view) to = line_of(m);
        if (!to) return;
        int32_t pos = txt_ViewPosAtPoint(to->view, x, y, 0, 1, up ? 0 : 1);
        ol_MakeLineCurrent(p, to);
        txt_ViewSetCaret(to->view, std::max(0, pos), 0);
        at = to->view;
    }
    // Keep the caret visible, whether it moved within its line's text or
    // to another line.  The area's y grows upwards and the scroll value
    // with it: a caret above the top scrolls up, one below the bottom down.
    float cx = 0, cy = 0;
    txt_ViewCharPoint(at, std::max(0, at->caret), &cx, &cy, 0);
    // A margin of 16 above and 4 below the caret point is kept in view. For an area with y 100 and
    // h 200, top is 299 and bottom 101. Moving up to cy 290 gives 306, so the scroll value grows
    // by 7. Moving down to cy 103 gives 99, so it shrinks by 2.
    int top = st->area_rect.y + st->area_rect.h - 1, bottom = st->area_rect.y + 1;
    if (up && cy + 16 > top) ol_ScrollTo(p, st->scroll_pos + int(std::ceil(cy + 16 - top)));
    if (!up && cy - 4 < bottom) ol_ScrollTo(p, st->scroll_pos - int(std::ceil(bottom - (cy - 4))));
}

void scroll_keys(Presentation* p, OutlinerState* st, const GlxInputEvent* e) {
    // scroll_max shows the top of the outline and 0 its end. A page step is three quarters of P,
    // but near either end it jumps right there. With h 218, P is 200; with a maximum of 1000, Page
    // Up from 500 gives 650, and from 650 gives 1000 because 850 exceeds 800. Page Down from 150
    // gives 0. The max keeps P positive in a very low area.
    int32_t V = st->scroll_pos, P = std::max(1, st->area_rect.h - 18), mx = st->scroll_max;
    bool ctrl = (e->modifiers & GLX_MOD_CONTROL) != 0;
    switch (e->key) {
    case GLX_KEY_HOME: if (ctrl) ol_ScrollTo(p, mx); break;
    case GLX_KEY_END: if (ctrl) ol_ScrollTo(p, 0); break;
    case GLX_KEY_PAGE_UP: ol_ScrollTo(p, V + P > mx - P ? mx : V + int32_t(0.75 * P)); break;
    case GLX_KEY_PAGE_DOWN: ol_ScrollTo(p, V - P < 0 ? 0 : V - int32_t(0.75 * P)); break;
    default: break;
    }
}

// The first shown line in list order whose icon contains the point, or null. Button up uses this
// to decide what was clicked, so it is the release point that counts there, not the press point.
OutlineLine* icon_at(OutlinerState* st, int x, int y) {
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (l->shown && l->has_icon && glx_RectContains(&l->icon, x, y)) return l;
    }
    return nullptr;
}

// The column runs from 2 to 106 units right of the area's left edge, both included: with A.x 10
// that is 12 to 116. Drags are clamped to these same limits, so the two places must be changed
// together.
bool in_left_column(const OutlinerState* st, int x, int y) {
    const GlxRect& A = st->area_rect;
    return x >= A.x + 2 && x <= A.x + 106 && y >= A.y && y <= A.y + A.h;
}

// True only if the item has an entry of its own in the selection. click_icon asks this separately
// from clip_SelContains, because only an entry of its own can be taken out again by a Shift click.
bool entry_own(OutlinerState* st, void* item) {
    for (Ll2Node* n = st->selection->head; n; n = n->next)
        if (static_cast<SelEntry*>(n->data)->item == item) return true;
    return false;
}

// Runs on the release of a click that did not drag. A plain click replaces the selection with this
// one item. A Shift click removes the item if it has its own entry, and otherwise adds it only
// when the selection is empty or starts with the same kind, so a Shift click on a chart changes
// nothing while scenes are selected.
void click_icon(Presentation* p, OutlinerState* st, OutlineLine* l, const GlxInputEvent* e) {
    int kind = sel_kind_of(l);
    bool extend = (e->modifiers & GLX_MOD_SHIFT) != 0;
    if (extend) {
        if (entry_own(st, l->subject)) {
            for (Ll2Node* n = st->selection->head; n; n = n->next)
                if (static_cast<SelEntry*>(n->data)->item == l->subject) {
                    // The entry is freed before its node goes, as the node is the only way to
                    // reach it. The loop must stop right after the removal because n is no longer
                    // valid for reading next.
                    clip_SelEntryFree(static_cast<SelEntry*>(n->data));
                    ll2_remove(st->selection, n, nullptr, nullptr);
                    break;
                }
        } else if (!clip_SelContains(kind, l->subject, p, st->selection) &&
                   (!st->selection->head || clip_SelFirstKind(st->selection) == kind)) {
            if (kind == SEL_SCENE) clip_SelAddScene(static_cast<Scene*>(l->subject), p, st->selection);
            else if (kind == SEL_CHART) clip_SelAddChart(static_cast<SceneChart*>(l->subject), p, st->selection);
            else clip_SelAddBullet(static_cast<Bullet*>(l->subject), p, st->selection);
        }
    } else {
        ol_MakeLineCurrent(p, l);
        ol_ClearSelection(p);
        if (kind == SEL_SCENE) clip_SelAddScene(static_cast<Scene*>(l->subject), p, st->selection);
        else if (kind == SEL_CHART) clip_SelAddChart(static_cast<SceneChart*>(l->subject), p, st->selection);
        else clip_SelAddBullet(static_cast<Bullet*>(l->subject), p, st->selection);
    }
    // For charts and scenes the announcement carries the item only if it is selected after the
    // click, and null if a Shift click took it out. For bullets it carries the bullet either way.
    if (kind == SEL_CHART) pres_Announce(83, entry_own(st, l->subject) ? l->subject : nullptr, p);
    else if (kind == SEL_BULLET) pres_Announce(84, l->subject, p);
    else pres_Announce(82, entry_own(st, l->subject) ? l->subject : nullptr, p);
    ol_CurrentFromSelection(p);
    if (st->area) glx_ItemInvalidate(st->area);
}

// The item is made current before the command is issued, since the command itself is given only a
// null argument and no item. Without a dialog there is no target: the item still becomes current
// but nothing opens.
void double_click(Presentation* p, OutlinerState* st, OutlineLine* l) {
    GlxObject* target = st->area && st->area->dialog ? &st->area->dialog->window.object : nullptr;
    if (l->kind == OL_SCENE) {
        pres_SetCurrentScene(p, static_cast<Scene*>(l->subject));
        if (target) glx_IssueCommand(target, glx_InternTag("VIEW_EDITOR"), nullptr);
    } else if (l->kind == OL_CHART) {
        auto* c = static_cast<SceneChart*>(l->subject);
        ol_MakeLineCurrent(p, l);
        if (target) glx_IssueCommand(target, glx_InternTag(c->kind == CHART_BULLETS ? "C_MB_TXT_BLLT" : "C_EDITCHART"), nullptr);
    } else {
        ol_MakeLineCurrent(p, l);
        if (target) glx_IssueCommand(target, glx_InternTag("C_MB_TXT_BLLT"), nullptr);
    }
}

// Since y grows upwards, a larger y is nearer the top. The half is an integer division and the
// middle itself counts as below: for y 100 and h 21 the middle is 110, so 111 is above and 110 is
// not.
bool y_above_middle(int y, const GlxRect& b) { return y > b.y + b.h / 2; }

// Moves the selected items in five steps: settle a target that is not being dragged, copy the
// selection, remove the items, make the place just before the target current, and paste there. The
// target comes from st->drop_kind and st->drop_item, left by the last drag event. A null scene
// target means the end of the presentation.
void drop(Presentation* p, OutlinerState* st) {
    int32_t tk = st->drop_kind;
    void* ti = st->drop_item;
    int32_t kind = clip_SelFirstKind(st->selection);
    // A target that is itself dragged moves on to the next one that is not.
    if (ti && tk == SEL_SCENE && kind == SEL_SCENE) {
        // With scenes 2 and 3 of 4 selected and dropped on 2, the target becomes 4. If every later
        // scene is selected too, it becomes null, which stands for the end.
        auto* s = static_cast<Scene*>(ti);
        while (s && clip_SelContains(SEL_SCENE, s, p, st->selection)) s = pres_NextScene(p, s);
        ti = s;
    } else if (ti && tk == SEL_CHART && clip_SelContains(SEL_CHART, ti, p, st->selection)) {
        auto* c = static_cast<SceneChart*>(ti);
        Scene* s = pres_SceneOfChart(p, c);
        SceneChart* next = c;
        // Looks for the next chart in the same scene that is not selected. When there is none, the
        // target turns into the next scene, and the place just before that is the end of this one.
        while (next && clip_SelContains(SEL_CHART, next, p, st->selection)) {
            SceneChart* n2 = nullptr;
            for (Ll2Node* m = s->charts->head; m; m = m->next)
                if (m->data == next) n2 = m->next ? static_cast<SceneChart*>(m->next->data) : nullptr;
            next = n2;
        }
        if (next) ti = next;
        else {
            tk = SEL_SCENE;
            ti = pres_NextScene(p, s);
        }
    } else if (ti && tk == SEL_BULLET && clip_SelContains(SEL_BULLET, ti, p, st->selection)) {
        auto* b = static_cast<Bullet*>(ti);
        SceneChart* c = pres_ChartOfBullet(p, b);
        Bullet* next = b;
        // The same walk for bullets, with two fallbacks: past the chart's last bullet the target
        // is the next chart in the scene, and after the last chart it is the next scene.
        while (next && clip_SelContains(SEL_BULLET, next, p, st->selection)) {
            Bullet* n2 = nullptr;
            for (Ll2Node* m = bullets_of(c)->head; m; m = m->next)
                if (m->data == next) n2 = m->next ? static_cast<Bullet*>(m->next->data) : nullptr;
            next = n2;
        }
        if (next) ti = next;
        else {
            Scene* s = pres_SceneOfChart(p, c);
            SceneChart* nc = nullptr;
            for (Ll2Node* m = s->charts->head; m; m = m->next)
                if (m->data == c) nc = m->next ? static_cast<SceneChart*>(m->next->data) : nullptr;
            if (nc) {
                tk = SEL_CHART;
                ti = nc;
            } else {
                tk = SEL_SCENE;
                ti = pres_NextScene(p, s);
            }
        }
    }
    // Where the target sits, found before anything is removed.
    Scene* tscene = nullptr;
    SceneChart* tchart_before = nullptr;
    SceneChart* tchart = nullptr;
    Bullet* tbullet_before = nullptr;
    if (tk == SEL_CHART && ti) {
        tchart = static_cast<SceneChart*>(ti);
        tscene = pres_SceneOfChart(p, tchart);
    } else if (tk == SEL_BULLET && ti) {
        tchart = pres_ChartOfBullet(p, static_cast<Bullet*>(ti));
        tscene = pres_SceneOfChart(p, tchart);
    }
    // The selection is copied twice because it is cleared before the work is done: the vector
    // drives the removal, and L is what ol_PasteList gets. Both hold copies of the entries, not
    // pointers to those in st->selection.
    Ll2List* L = ll2_create();
    if (!L) return;
    std::vector<SelEntry> work;
    for (Ll2Node* n = st->selection->head; n; n = n->next) work.push_back(*static_cast<SelEntry*>(n->data));
    // An entry that could not be appended has no owner, so it is freed at once.
    for (const SelEntry& e : work)
        if (SelEntry* c = clip_SelEntryNew(e.kind, e.item); c && !ll2_append(L, c)) clip_SelEntryFree(c);
    ol_Batch(p, 1);
    ol_ClearSelection(p);
    for (const SelEntry& e : work) {
        if (e.kind == SEL_SCENE) {
            RemoveSlide(static_cast<Scene*>(e.item), p, 1);
        } else if (e.kind == SEL_CHART) {
            auto* c = static_cast<SceneChart*>(e.item);
            RemoveChart(p, c, pres_SceneOfChart(p, c), 1);
        } else {
            auto* b = static_cast<Bullet*>(e.item);
            SceneChart* c = pres_ChartOfBullet(p, b);
            if (!c) continue;
            RemoveBullet(p, b, c, 1);
            // A chart that loses its last bullet is removed as well, except the target chart. That
            // one has to survive because the paste position is worked out from it below.
            if (bullets_of(c) && !bullets_of(c)->head && c != tchart) RemoveChart(p, c, pres_SceneOfChart(p, c), 1);
        }
    }
    // The current position after which the pasted items go.
    auto chart_before = [&](Scene* s, SceneChart* c) {
        // The chart before c, or null when c is the first. It runs after the removal, so the
        // answer is a chart that is still in the scene. If c is not found, the loop runs out and
        // the last chart is returned.
        SceneChart* prev = nullptr;
        for (Ll2Node* m = s && s->charts ? s->charts->head : nullptr; m; m = m->next) {
            if (m->data == c) return prev;
            prev = static_cast<SceneChart*>(m->data);
        }
        return prev;
    };
    Scene* cur = nullptr;
    SceneChart* cur_chart = nullptr;
    Bullet* cur_bullet = nullptr;
    // A scene target means inserting before that scene, which is expressed as after the previous
    // one. Charts and bullets therefore go to the end of the previous scene: after its last chart
    // and, for bullets, after the last bullet of that chart.
    if (tk == SEL_SCENE) {
        auto* s = static_cast<Scene*>(ti);
        cur = s ? pres_PrevScene(p, s) : pres_LastScene(p);
        if (kind != SEL_SCENE && cur) {
            cur_chart = pres_SceneLastChart(cur);
            if (kind == SEL_BULLET && cur_chart) cur_bullet = pres_ChartLastBullet(cur_chart);
        }
    } else if (tk == SEL_CHART) {
        cur = tscene;
        if (kind != SEL_SCENE) cur_chart = chart_before(tscene, tchart);
        tchart_before = cur_chart;
    } else if (tk == SEL_BULLET) {
        // Dragged charts go after the chart that holds the target bullet. Dragged bullets go after
        // the bullet ahead of the target, and cur_bullet stays null when the target is the first
        // in its chart.
        cur = tscene;
        if (kind != SEL_SCENE) {
            cur_chart = tchart;
            if (kind == SEL_BULLET) {
                Bullet* prev = nullptr;
                for (Ll2Node* m = bullets_of(tchart) ? bullets_of(tchart)->head : nullptr; m; m = m->next) {
                    if (m->data == ti) break;
                    prev = static_cast<Bullet*>(m->data);
                }
                tbullet_before = prev;
                cur_bullet = prev;
            }
        }
    }
    (void)tchart_before;
    (void)tbullet_before;
    if (kind == SEL_SCENE && !cur) {
        // Before the first scene: the paste inserts at the start.
        p->current_scene = nullptr;
        p->current_chart = nullptr;
        p->current_bullet = nullptr;
    } else {
        pres_SetCurrentScene(p, cur);
        pres_SetCurrentChart(p, cur_chart);
        pres_SetCurrentBullet(p, cur_bullet);
    }
    ol_PasteList(p, L);
    // The presentation should not be left without a current scene, for example after a paste at
    // the start, so the first scene steps in.
    if (!pres_CurrentScene(p)) pres_SetCurrentScene(p, pres_FirstScene(p));
    ol_Batch(p, 0);
    // The dropped items are selected again.
    for (Ll2Node* n = L->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        if (e->kind == SEL_SCENE) clip_SelAddScene(static_cast<Scene*>(e->item), p, st->selection);
        else if (e->kind == SEL_CHART) clip_SelAddChart(static_cast<SceneChart*>(e->item), p, st->selection);
        else clip_SelAddBullet(static_cast<Bullet*>(e->item), p, st->selection);
        // The items are added to the selection through new entries, so the ones in L are done
        // with. They are freed here, which leaves only the list itself to destroy.
        clip_SelEntryFree(e);
    }
    ll2_destroy(L, nullptr, nullptr);
}

}  // namespace

// Finds the item before which a drop at height y would insert. Scenes are tried in order, and the
// first whose box has its lower edge below y decides. The kind stays 0 when the item is a scene; a
// null item with kind 0 means after the last scene. Both results are set before any early return,
// so callers can read them in every case.
void ol_DropTarget(Presentation* p, int y, int32_t* kind, void** item) {
    *kind = 0;
    *item = nullptr;
    OutlinerState* st = ol_FindState(p);
    if (!st || !p->scenes || !p->scenes->head) return;
    int32_t k = clip_SelFirstKind(st->selection);
    // With nothing selected the kind is set to 0 explicitly, so that the search stops at scenes
    // and does not descend into charts.
    if (!st->selection->head) k = 0;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        GlxRect B{};
        if (ol_SceneBox(p, s, &B) != 0) continue;
        if (y <= B.y) continue;
        SceneChart* first = pres_SceneFirstChart(s);
        GlxRect fb{};
        bool first_box = first && ol_ChartBox(p, first, &fb) == 0 && ol_FindLine(p, first) && ol_FindLine(p, first)->shown;
        // Whole scenes, and scenes without a visible first chart, are split at the middle: the
        // upper half means before this scene, the lower half before the next one.
        if (!first || k == 0 || !first_box) {
            if (y_above_middle(y, B)) *item = s;
            else *item = n->next ? n->next->data : nullptr;
            return;
        }
        if (y > fb.y + fb.h) {
            *item = s;
            return;
        }
        GlxRect last{};
        for (Ll2Node* c = s->charts->head; c; c = c->next) {
            auto* K = static_cast<SceneChart*>(c->data);
            GlxRect kb{};
            // Charts that lie entirely above the pointer are passed over, as are those that give
            // no box.
            if (ol_ChartBox(p, K, &kb) != 0 || kb.y >= y) continue;
            if (K->kind == CHART_BULLETS && k != 3) {
                for (Ll2Node* b = bullets_of(K) ? bullets_of(K)->head : nullptr; b; b = b->next) {
                    GlxRect bb{};
                    if (ol_BulletBox(p, static_cast<Bullet*>(b->data), &bb) != 0) continue;
                    last = bb;
                    // The first bullet whose middle lies below the pointer is the target. For a
                    // box with y 100 and h 20, a pointer at 111 drops before that bullet, while
                    // 110 moves on to the next.
                    if (bb.y + bb.h / 2 < y) {
                        *kind = SEL_BULLET;
                        *item = b->data;
                        return;
                    }
                }
            } else {
                last = kb;
                if (kb.y + kb.h / 2 < y) {
                    *kind = SEL_CHART;
                    *item = K;
                    return;
                }
            }
            if (y_above_middle(y, last)) return;
        }
        // Below every chart of this scene: before the next scene.
        *item = n->next ? n->next->data : nullptr;
        return;
    }
}

// ---- a title for a scene without a title object ---------------------------------------------
// A scene read from an older file may have a title text but no object in
// its drawing that shows it; the editor then shows nothing of a title
// typed in the outliner.  The first key that types into such a title
// gives the scene its title object, made from the title master's title
// placeholder as a new scene gets it, in one undo step with the text.
namespace {

// Undo record for one added title object. While out is 0 the drawing owns the object; while out is
// 1 this record does, and title_object_free relies on that to destroy it only once.
struct TitleObjectUndo {
    Vrect* drawing;
    DrawObject* object;
    DrawObject* behind;   // the object just behind it when it was taken out
    int out;              // 1 while the object is out of the drawing
};

void repaint_drawing(Vrect* d, DrawObject* o) {
    if (o) ve_RepaintObject(d, o);
    vr_repaint_views(d);
}

int title_object_undo(void* data) {
    auto* u = static_cast<TitleObjectUndo*>(data);
    // Nothing is done if the object is already out or has left the drawing by other means; the
    // record then does not claim ownership of it.
    if (u->out || !u->object->list_node) return 0;
    // The neighbour is noted at the time of the undo and not when the object was made, since the
    // stacking order may have changed in between. It has to be read before the removal.
    u->behind = ve_PreviousObject(u->object);
    repaint_drawing(u->drawing, u->object);
    ve_RemoveObject(u->drawing, u->object, 1);
    u->out = 1;
    vr_repaint_views(u->drawing);
    return 0;
}

int title_object_redo(void* data) {
    auto* u = static_cast<TitleObjectUndo*>(data);
    if (!u->out) return 0;
    // The remembered neighbour may itself have been taken out since then. The object then goes in
    // with the same call that add_title_object uses. If the insertion fails, out stays 1 and the
    // object still belongs to this record.
    if (u->behind && !u->behind->list_node) u->behind = nullptr;
    if ((u->behind ? ve_InsertObjectAfter(u->drawing, u->behind, u->object)
                   : ve_InsertObjectBefore(u->drawing, nullptr, u->object)) != 0)
        return -1;
    u->out = 0;
    repaint_drawing(u->drawing, u->object);
    return 0;
}

int title_object_free(void* data) {
    auto* u = static_cast<TitleObjectUndo*>(data);
    if (u->out) ob_Destroy(u->object);
    glx_MemFree(u);
    return 0;
}

// The scene of a title line whose drawing has no object for its title.
Scene* scene_without_title_object(OutlineLine* L) {
    if (L->kind != OL_SCENE) return nullptr;
    auto* s = static_cast<Scene*>(L->subject);
    if (!s || !s->title || !s->drawing) return nullptr;
    return pres_FindTextObject(s->drawing, s->title) ? nullptr : s;
}

bool types_text(const GlxInputEvent* e) {
    // Keys held with Ctrl or Alt are commands, not text. Of the rest, codes from 0x20 up to 0xDFFF
    // except 0x7F count, and those from 0x10000 on; 0xE000 to 0xFFFF do not. A plain A, 0x41,
    // passes, while a Backspace code of 8 would not.
    if (e->modifiers & (GLX_MOD_CONTROL | GLX_MOD_ALT)) return false;
    return (e->key >= 0x20 && e->key < 0xE000 && e->key != 0x7F) || e->key >= 0x10000;
}

// Puts the title placeholder object into the scene's drawing (at the
// front) and records its undo; the object or null.
DrawObject* add_title_object(Presentation* p, Scene* s) {
    float pw = 792, ph = 612;
    vr_PageSize(s->drawing, &pw, &ph);
    // Fallback place if the style gives none: 400 by 47, centred across the page. On the default
    // width of 792 the left edge is at 196.
    float origin[2] = {(pw - 400) / 2, 48.5f};
    float w = 400, h = 47;
    // The style part holds two corners, not a corner and a size: 100, 40, 700, 100 gives an origin
    // of 100, 40 and a size of 600 by 60. The array belongs to this function and is freed after
    // reading.
    if (auto* part = p && p->style ? static_cast<float*>(pres_StylePart(p->style, 8)) : nullptr) {
        origin[0] = part[0];
        origin[1] = part[1];
        w = part[2] - part[0];
        h = part[3] - part[1];
        glx_MemFree(part);
    }
    DrawObject* o = qve_NewPlaceholderText(s->drawing, s->title, origin, w, h);
    if (!o) return nullptr;
    uint32_t lock = 1;
    ob_SetAttrs(o, int(AT_LOCK_ON), lock, 0);
    auto* u = static_cast<TitleObjectUndo*>(glx_MemTryAllocZeroed(sizeof(TitleObjectUndo)));
    // The undo record is allocated before the object enters the drawing, so a failed allocation
    // leaves the drawing untouched. In both failure cases the object was not taken over and is
    // destroyed here.
    if (!u || ve_InsertObjectBefore(s->drawing, nullptr, o) != 0) {
        glx_MemFree(u);
        ob_Destroy(o);
        return nullptr;
    }
    *u = TitleObjectUndo{s->drawing, o, nullptr, 0};
    if (!p->journal || undo_push(p->journal, title_object_undo, title_object_redo, title_object_free, u) != 0) {
        // Kept without an undo entry: the title stays shown.
        if (!p->journal || p->journal->busy == 0) glx_MemFree(u);
    }
    repaint_drawing(s->drawing, o);
    return o;
}

}  // namespace

// Tab, Return, Up and Down are consumed here even when they change nothing. Other keys, events
// that are not key presses, and views that belong to no outline line go to the text view, whose
// result is returned.
int ol_LineKeyHandler(Presentation* p, TextView* view, const GlxInputEvent* e) {
    OutlinerState* st = ol_FindState(p);
    OutlineLine* L = ol_FindLineByView(p, view);
    if (!st || !L) return txt_ViewInput(view, e);
    if (e->type != GLX_INPUT_KEY_DOWN) return txt_ViewInput(view, e);
    switch (e->key) {
    case GLX_KEY_TAB: key_tab(p, L, (e->modifiers & GLX_MOD_SHIFT) != 0); return 1;
    case GLX_KEY_RETURN: key_return(p, st, L); return 1;
    case GLX_KEY_UP: key_vertical(p, st, L, e, true); return 1;
    case GLX_KEY_DOWN: key_vertical(p, st, L, e, false); return 1;
    default: {
        // This has to be asked before the key reaches the text view, because the snapshot must
        // hold the text without it. The object is added only if the length really changed, and
        // closing the group afterwards joins both into the step named Text.
        Scene* untitled = types_text(e) ? scene_without_title_object(L) : nullptr;
        if (untitled && p->journal) {
            // The text as it was, so that one undo takes text and object back.
            untitled->title->modified = 1;
            txt_UndoSnapshot(untitled->title, p->journal, 0);
        }
        int32_t before = view->text->length;
        int rc = txt_ViewInput(view, e);
        if (untitled && view->text->length != before) add_title_object(p, untitled);
        if (untitled && p->journal) undo_close_group(p->journal, u"Text");
        p->modified = 1;
        p->changed = 1;
        return rc;
    }
    }
}

// Entry point for the area's input. A press only prepares: it notes what was hit, and the
// selection of an icon is changed on release. That way a press on one of several selected icons
// can start a drag of them all. Returns 0 for an inactive outliner or an unknown event, otherwise
// 1 or the result of the line's key handler.
int ol_AreaInput(GlxDialogItem* area, GlxInputEvent* e) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_FindState(p);
    if (!p || !st || !st->active) return 0;
    // An area resized since its last draw is laid out anew first, as that
    // draw would: the input then meets the lines of the area it arrives
    // in, and no draw it causes (making a line current repaints the area
    // at once) frees the lines under it.
    if (st->area == area && (area->rect.w != st->area_rect.w || area->rect.h != st->area_rect.h))
        ol_ViewResized(area);
    pres_SetCurrent(p);
    switch (e->type) {
    case GLX_INPUT_KEY_DOWN: {
        TextView* v = txt_ActiveView();
        bool ours = v && ol_FindLineByView(p, v);
        bool ctrl = (e->modifiers & GLX_MOD_CONTROL) != 0;
        // The page keys scroll even while a line is being edited. Home and End do so only with
        // Ctrl or when no line has the active view; otherwise they stay with the text as caret
        // keys.
        if (e->key == GLX_KEY_PAGE_UP || e->key == GLX_KEY_PAGE_DOWN ||
            ((e->key == GLX_KEY_HOME || e->key == GLX_KEY_END) && (ctrl || !ours))) {
            scroll_keys(p, st, e);
            return 1;
        }
        if (ours) return ol_LineKeyHandler(p, v, e);
        // Reached only when no line's text is active: Tab then shifts the whole selection, inside
        // one batch. Other keys are consumed without effect.
        if (e->key == GLX_KEY_TAB && st->selection->head) {
            ol_Batch(p, 1);
            ol_ShiftSelection(p, (e->modifiers & GLX_MOD_SHIFT) ? OL_PROMOTE : OL_DEMOTE);
            ol_Batch(p, 0);
        }
        return 1;
    }
    case GLX_INPUT_BUTTON_DOWN: {
        if (!st->lines->head) return 1;
        g_drag = DragState{};
        g_drag.area = area;
        st->marker_dragging = 0;
        st->band_shown = 0;
        bool hit = false;
        for (Ll2Node* n = st->lines->head; n; n = n->next) {
            OutlineLine* l = line_of(n);
            if (!l->shown) continue;
            // The icon is tested before the text of the same line. The active text view is
            // deactivated, so that a following Tab acts on the selection and not on that text.
            if (l->has_icon && glx_RectContains(&l->icon, e->x, e->y)) {
                if (TextView* v = txt_ActiveView()) txt_ViewDeactivate(v);
                hit = true;
                // Only a press on an already selected icon starts a move. On an unselected one
                // items stays 0, so dragging from there draws a band.
                if (clip_SelContains(sel_kind_of(l), l->subject, p, st->selection)) g_drag.items = 1;
                break;
            }
            if (l->view && txt_ViewContains(l->view, float(e->x), float(e->y))) {
                // The caret goes into the line: the commands act on its
                // item from now on, not on the items selected before.
                ol_ClearSelection(p);
                ol_MakeLineCurrent(p, l);
                txt_ViewInput(l->view, e);
                // Returning here leaves press_active at 0, which is what sends the following drag
                // events to the text view for selecting text.
                return 1;
            }
        }
        if (!hit) ol_ClearSelection(p);
        g_drag.press_active = 1;
        g_drag.x0 = g_drag.x1 = e->x;
        g_drag.y0 = g_drag.y1 = e->y;
        // Outside the left column the press is dropped again, so no band can start there. The
        // release is then handled as a click.
        if (!in_left_column(st, e->x, e->y)) {
            int items = g_drag.items;
            g_drag = DragState{};
            g_drag.items = items;
        }
        return 1;
    }
    case GLX_INPUT_DRAG: {
        if (!g_drag.press_active) {
            if (TextView* v = txt_ActiveView(); v && ol_FindLineByView(p, v)) txt_ViewInput(v, e);
            return 1;
        }
        const GlxRect& A = st->area_rect;
        // The pointer may leave the column or the area during a drag; clamping keeps the band and
        // the drop target inside. With A.x 10, an x of 300 becomes 116.
        int x = std::clamp(e->x, A.x + 2, A.x + 106), y = std::clamp(e->y, int(A.y), A.y + A.h);
        if (g_drag.items) {
            ol_DropTarget(p, y, &st->drop_kind, &st->drop_item);
            int h;
            OutlineLine* tl = st->drop_item ? ol_FindLine(p, st->drop_item) : nullptr;
            // h is the height at which the marker is centred: 4 above the top of the target's
            // icon, or 4 below the last scene when there is no target line. An icon with y 200 and
            // h 16 gives 220, so the marker covers 215 to 225.
            if (tl) h = tl->icon.y + tl->icon.h + 4;
            else {
                Scene* last = pres_LastScene(p);
                GlxRect b{};
                h = last && ol_SceneBox(p, last, &b) == 0 ? b.y - 4 : A.y + 4;
            }
            st->marker_rect = glx_RectMake(A.x + 8, h - 5, 10, 10);
            st->marker_shown = 1;
            st->marker_dragging = 1;
        } else {
            // The corners are sorted so that the band works in all directions: a press at 50, 300
            // dragged to 30, 260 gives x 30, y 260, width 20 and height 40. The direction would be
            // lost in that, so ol_BandSelect is told separately whether the drag went down.
            GlxRect band = glx_RectMake(std::min(g_drag.x0, x), std::min(g_drag.y0, y), std::abs(x - g_drag.x0),
                                        std::abs(y - g_drag.y0));
            ol_BandSelect(p, &band, y < g_drag.y0);
            st->band_rect = band;
            st->band_shown = 1;
        }
        g_drag.moved = 1;
        g_drag.x1 = x;
        g_drag.y1 = y;
        glx_ItemInvalidate(area);
        return 1;
    }
    case GLX_INPUT_BUTTON_UP: {
        // The marker and band are taken down before the drop, and the drag state is reset only
        // after it, since items decides between moving the selection and taking the current item
        // from the band.
        if (g_drag.moved) {
            st->marker_shown = 0;
            st->marker_dragging = 0;
            st->band_shown = 0;
            if (g_drag.items) drop(p, st);
            else ol_CurrentFromSelection(p);
            g_drag = DragState{};
            glx_ItemInvalidate(area);
            return 1;
        }
        OutlineLine* l = icon_at(st, e->x, e->y);
        if (e->click_count >= 2 && l) {
            double_click(p, st, l);
            g_drag = DragState{};
            return 1;
        }
        // A second click away from any icon falls through this branch, so it leaves the selection
        // alone and still reaches the text view below.
        if (e->click_count <= 1) {
            if (l) click_icon(p, st, l, e);
            else pres_Announce(82, nullptr, p);
        }
        g_drag = DragState{};
        // The active line's view gets the release as well, matching the press and drag events that
        // were passed to it.
        if (TextView* v = txt_ActiveView(); v && ol_FindLineByView(p, v)) txt_ViewInput(v, e);
        return 1;
    }
    default: return 0;
    }
}
