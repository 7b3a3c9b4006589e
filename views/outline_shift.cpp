// outline_shift.cpp - expanding and collapsing scenes, the expand mode of
// bullets, and the four shifts (move up, move down, promote, demote) on
// the outline selection or on the current bullet, chart or scene.
//
// Every structural change goes through the model's undoable insertions
// and removals; a level change pushes a record of its own (undo and redo
// shift the bullet back and forth without recording).  After a level
// change the chart's labels are laid out again, so numbered levels
// renumber at once.
#include "views/outline.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_debug.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {

Ll2List* bullets_of(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
}

std::vector<Bullet*> bullet_copy(SceneChart* c) {
    std::vector<Bullet*> out;
    for (Ll2Node* n = bullets_of(c) ? bullets_of(c)->head : nullptr; n; n = n->next)
        out.push_back(static_cast<Bullet*>(n->data));
    return out;
}

std::vector<SceneChart*> chart_copy(Scene* s) {
    std::vector<SceneChart*> out;
    for (Ll2Node* n = s && s->charts ? s->charts->head : nullptr; n; n = n->next)
        out.push_back(static_cast<SceneChart*>(n->data));
    return out;
}

template <class T>
T* neighbour(Ll2List* list, T* item, int step) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
        if (n->data == item) {
            Ll2Node* m = step < 0 ? n->prev : n->next;
            return m ? static_cast<T*>(m->data) : nullptr;
        }
    return nullptr;
}

void close_group(Presentation* p) {
    if (p && p->journal) undo_close_group(p->journal, nullptr);
}

struct LevelRecord {
    Presentation* pres;
    Bullet* bullet;
    int32_t direction;
};

void change_level(Presentation* p, Bullet* b, int direction) {
    int32_t lv = ol_LevelIndex(b->level);
    if (direction == OL_PROMOTE && lv > 0) lv--;
    else if (direction == OL_DEMOTE && lv < OL_MAX_LEVEL) lv++;
    b->level = lv;
    (void)p;
}

int undo_level(void* data) {
    auto* r = static_cast<LevelRecord*>(data);
    if (pres_BulletIsHeld(r->bullet, r->pres))
        ol_ShiftBullet(r->pres, r->bullet, r->direction == OL_PROMOTE ? OL_DEMOTE : OL_PROMOTE, 0);
    return 1;
}
int redo_level(void* data) {
    auto* r = static_cast<LevelRecord*>(data);
    if (pres_BulletIsHeld(r->bullet, r->pres)) ol_ShiftBullet(r->pres, r->bullet, r->direction, 0);
    return 1;
}
int free_level(void* data) {
    glx_MemFree(data);
    return 0;
}

void record_level(Presentation* p, Bullet* b, int direction) {
    if (!p || !p->journal || p->journal->busy) return;
    auto* r = static_cast<LevelRecord*>(glx_MemTryAllocZeroed(sizeof(LevelRecord)));
    if (!r) return;
    *r = {p, b, direction};
    undo_push(p->journal, undo_level, redo_level, free_level, r);
}

// The title-swap record: the scene's title and the bullet's text exchange
// characters now, and again on undo and on redo.
void swap_titles(Presentation* p, Scene* s, Bullet* b) {
    auto* e = static_cast<ModelUndoEntry*>(glx_MemTryAllocZeroed(sizeof(ModelUndoEntry)));
    if (!e) return;
    e->kind = 3;
    e->pres = p;
    e->scene = s;
    e->bullet = b;
    // What the two texts hold before: only the characters change places
    // (each text keeps its look), and undo gives each text back exactly.
    if (p->journal && !p->journal->busy)
        for (TextRecord* t : {s->title, b->text})
            if (t) {
                t->modified = 1;
                txt_UndoSnapshot(t, p->journal, 0);
            }
    pres_SwapTitleAndBulletText(e);
    if (p->journal && !p->journal->busy) undo_push(p->journal, pres_SwapTitleAndBulletText, pres_SwapTitleAndBulletText,
                                                   pres_UndoEntryFree, e);
    else glx_MemFree(e);
    // What the two texts hold right after the swap, so that undo gives
    // each its own back: a bullet's label and indents laid out afterwards
    // and the colours a title gets when its scene is inserted are changed
    // without undo, and would otherwise travel back with the swap.
    if (p->journal && !p->journal->busy)
        for (TextRecord* t : {s->title, b->text})
            if (t) {
                t->modified = 1;
                txt_UndoSnapshot(t, p->journal, 0);
            }
}

void put_caret_in_title(Presentation* p, Scene* s) {
    if (OutlineLine* l = ol_FindLine(p, s); l && l->view && l->view->window_item) txt_ViewSetCaret(l->view, 0, 0);
}

// Removes a bullet chart's bullets (with undo), moves the chart and puts
// the bullets back in order, so the outline's lines follow the events.
void move_chart_to(Presentation* p, SceneChart* c, Scene* from, Scene* to, SceneChart* after) {
    std::vector<Bullet*> bullets = bullet_copy(c);
    for (Bullet* b : bullets) RemoveBullet(p, b, c, 1);
    RemoveChart(p, c, from, 1);
    AddChartToSlide(p, c, to, after, 1);
    Bullet* prev = nullptr;
    for (Bullet* b : bullets) {
        pres_InsertBullet(p, b, c, prev, 1);
        prev = b;
    }
}

Scene* promote_level0(Presentation* p, Bullet* b, SceneChart* K, Scene* S) {
    Scene* N = pres_SceneNew(p, 0);
    if (!N) return nullptr;
    swap_titles(p, N, b);
    std::vector<Bullet*> bullets = bullet_copy(K);
    size_t at = 0;
    while (at < bullets.size() && bullets[at] != b) at++;
    bool only = bullets.size() == 1, first = at == 0, last = at + 1 == bullets.size();
    int32_t pos = S->number + 1;
    if (only) {
        RemoveBullet(p, b, K, 1);
        RemoveChart(p, K, S, 1);
        pres_InsertScene(N, p, pos, 1);
    } else if (first) {
        RemoveBullet(p, b, K, 1);
        RemoveChart(p, K, S, 1);
        pres_InsertScene(N, p, pos, 1);
        pres_SetCurrentScene(p, N);
        AddChartToSlide(p, K, N, pres_SceneLastChart(N), 1);
    } else if (!last) {
        pres_InsertScene(N, p, pos, 1);
        SceneChart* K2 = pres_ChartNew(CHART_BULLETS, 0);
        if (K2) {
            OutlinerCopyGlyphArray(K, K2);
            pres_SetCurrentScene(p, N);
            AddChartToSlide(p, K2, N, pres_SceneLastChart(N), 1);
            Bullet* prev = nullptr;
            for (size_t i = at + 1; i < bullets.size(); i++) {
                RemoveBullet(p, bullets[i], K, 1);
                pres_InsertBullet(p, bullets[i], K2, prev, 1);
                prev = bullets[i];
            }
            ol_UpdateChartBullets(K2);
        }
        RemoveBullet(p, b, K, 1);
    } else {
        RemoveBullet(p, b, K, 1);
        pres_InsertScene(N, p, pos, 1);
    }
    if (!pres_SceneIsHeld(N, p)) {
        // The insertion failed: nothing refers to the new scene.
        pres_SceneDestroy(N);
        return nullptr;
    }
    pres_SetCurrentScene(p, N);
    pres_SetCurrentChart(p, nullptr);
    pres_SetCurrentBullet(p, nullptr);
    ol_UpdateChartBullets(K);
    put_caret_in_title(p, N);
    return N;
}

// A text record of the scene's own places: its title, subtitle or footer,
// or a text of one of its charts.
bool scene_text(Scene* s, const TextRecord* t) {
    if (!t) return false;
    if (t == s->title || t == s->subtitle || t == s->footer) return true;
    for (SceneChart* c : chart_copy(s))
        if (t == c->title || t == c->subtitle || t == c->footer) return true;
    return false;
}

// What demoting a scene deletes with it: its title goes on as a bullet and
// its bullets and charts go to the scene before, but the other objects of
// its drawing (shapes, lines, pictures, texts of their own) and the words
// of its subtitle and footer go with the scene.
bool demote_deletes_work(Presentation* p, Scene* s) {
    if (!s || s->number <= 1 || !pres_PrevScene(p, s)) return false;
    for (TextRecord* t : {s->subtitle, s->footer})
        if (t && t->length > 1) return true;
    for (Ll2Node* n = s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || o == s->scene_object || o->kind == OB_KIND_BCHART || o->kind == OB_KIND_CHART) continue;
        if (o->kind == OB_KIND_TEXT && o->kind_data && scene_text(s, static_cast<DocKindData*>(o->kind_data)->text))
            continue;
        return true;
    }
    return false;
}

// Asks before scenes are demoted that hold more than their title, bullets
// and charts; true when the demote may go on (nothing would be deleted, or
// the user said yes).
bool demote_confirmed(Presentation* p, const std::vector<Scene*>& scenes) {
    for (Scene* s : scenes)
        if (demote_deletes_work(p, s)) return pres_Notice("OUTLINE1000", nullptr, 1) == 1;
    return true;
}

}  // namespace

bool ol_DemoteConfirmed(Presentation* p, Scene* s) { return demote_confirmed(p, {s}); }

// ---- expand and collapse ------------------------------------------------------------------------
void ol_SetSceneExpanded(Presentation* p, Scene* s, int f) {
    OutlinerState* st = ol_FindState(p);
    if (!s || !st) return;
    s->expanded = f;
    for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c; c = c->next) {
        auto* chart = static_cast<SceneChart*>(c->data);
        chart->expanded = f;
        for (Ll2Node* b = bullets_of(chart) ? bullets_of(chart)->head : nullptr; b; b = b->next)
            static_cast<Bullet*>(b->data)->visible = f;
    }
    // Shown flags follow at the next layout; lay out now when drawing.
    if (!ol_InBatch() && ol_Area(p)) ol_Refresh(p);
}

void ol_SetExpandMode(Presentation* p, int m) {
    OutlinerState* st = ol_State(p);
    if (!st) return;
    st->expand_mode = m;
    if (!p->scenes || !p->scenes->head || !ol_Area(p)) return;
    for (Ll2Node* n = p->scenes->head; n; n = n->next)
        for (Ll2Node* c = static_cast<Scene*>(n->data)->charts ? static_cast<Scene*>(n->data)->charts->head : nullptr; c;
             c = c->next)
            for (Ll2Node* b = bullets_of(static_cast<SceneChart*>(c->data)) ? bullets_of(static_cast<SceneChart*>(c->data))->head
                                                                            : nullptr;
                 b; b = b->next) {
                auto* bu = static_cast<Bullet*>(b->data);
                bu->visible = m == 2 || (m == 1 && ol_LevelIndex(bu->level) == 0);
            }
    ol_ClearSelection(p);
    ol_Refresh(p);
}

void ol_CmdExpandAll(Presentation* p) {
    OutlinerState* st = ol_State(p);
    if (!st) return;
    st->new_scenes_expanded = 1;
    p->expand_all = 1;   // the model gives scenes it inserts from now on this flag
    if (!ol_Area(p)) return;
    ol_Batch(p, 1);
    for (Ll2Node* n = p->scenes->head; n; n = n->next) ol_SetSceneExpanded(p, static_cast<Scene*>(n->data), 1);
    ol_Batch(p, 0);
}

void ol_CmdCollapseAll(Presentation* p) {
    OutlinerState* st = ol_State(p);
    if (!st) return;
    st->new_scenes_expanded = 0;
    p->expand_all = 0;
    if (!ol_Area(p)) return;
    ol_Batch(p, 1);
    if (st->sf_folded == 0) st->sf_folded = 1;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) ol_SetSceneExpanded(p, static_cast<Scene*>(n->data), 0);
    ol_Batch(p, 0);
}

void ol_CmdExpandScene(Presentation* p, int flag) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !ol_Area(p)) return;
    ol_Batch(p, 1);
    if (!st->selection->head) {
        ol_SetSceneExpanded(p, pres_CurrentScene(p), flag);
    } else {
        for (Ll2Node* n = st->selection->head; n; n = n->next) {
            auto* e = static_cast<SelEntry*>(n->data);
            Scene* s = e->kind == SEL_SCENE   ? static_cast<Scene*>(e->item)
                       : e->kind == SEL_CHART ? pres_SceneOfChart(p, static_cast<SceneChart*>(e->item))
                                              : pres_SceneOfBullet(p, static_cast<Bullet*>(e->item));
            ol_SetSceneExpanded(p, s, flag);
        }
    }
    ol_Batch(p, 0);
}

// ---- shifts ----------------------------------------------------------------------------------------
Scene* ol_ShiftBullet(Presentation* p, Bullet* b, int d, int record) {
    if (!p || !b) return nullptr;
    SceneChart* K = pres_ChartOfBullet(p, b);
    Scene* S = K ? pres_SceneOfChart(p, K) : nullptr;
    if (!K || !S) return nullptr;
    Ll2List* list = bullets_of(K);
    if (d == OL_MOVE_UP) {
        Bullet* prev = neighbour(list, b, -1);
        if (!prev) return nullptr;
        Bullet* before = neighbour(list, prev, -1);
        RemoveBullet(p, b, K, 1);
        pres_InsertBullet(p, b, K, before, 1);
        ol_UpdateChartBullets(K);
        return nullptr;
    }
    if (d == OL_MOVE_DOWN) {
        Bullet* next = neighbour(list, b, 1);
        if (!next) return nullptr;
        RemoveBullet(p, b, K, 1);
        pres_InsertBullet(p, b, K, next, 1);
        ol_UpdateChartBullets(K);
        return nullptr;
    }
    int32_t lv = ol_LevelIndex(b->level);
    if (d == OL_PROMOTE && lv == 0) return promote_level0(p, b, K, S);
    if (d == OL_DEMOTE && lv >= OL_MAX_LEVEL) return nullptr;
    if (d != OL_PROMOTE && d != OL_DEMOTE) return nullptr;
    if (record) record_level(p, b, d);
    change_level(p, b, d);
    // The labels of the whole chart: numbered levels renumber.
    ol_UpdateChartBullets(K);
    if (OutlineLine* l = ol_FindLine(p, b); l && l->view) txt_ViewRelayout(l->view, 0);
    // The scene's views of the chart show the new indents at once.
    if (K->object) ob_bch_LevelsChanged(K->object);
    close_group(p);
    ol_Refresh(p);
    return nullptr;
}

Scene* ol_ShiftChartBullets(Presentation* p, SceneChart* K, Ll2List* L, int d, int record) {
    if (!p || !K) return nullptr;
    Scene* last = nullptr;
    SceneChart* lastK = K;
    for (Bullet* b : bullet_copy(K)) {
        SceneChart* k = pres_ChartOfBullet(p, b);
        if (!k) continue;
        lastK = k;
        int32_t lv = ol_LevelIndex(b->level);
        if (d == OL_DEMOTE && lv >= OL_MAX_LEVEL) continue;
        if (d == OL_PROMOTE && lv == 0) {
            if (Scene* N = promote_level0(p, b, k, pres_SceneOfChart(p, k))) {
                last = N;
                if (L) clip_SelAddScene(N, p, L);
            }
            continue;
        }
        if (d == OL_PROMOTE || d == OL_DEMOTE) {
            if (record) record_level(p, b, d);
            change_level(p, b, d);
        }
    }
    for (SceneChart* k : {lastK, K})
        if (pres_ChartIsHeld(k, p)) {
            ol_UpdateChartBullets(k);
            if (k->object) ob_bch_LevelsChanged(k->object);
        }
    close_group(p);
    ol_Refresh(p);
    return last;
}

void ol_MoveChart(Presentation* p, SceneChart* K, int down) {
    Scene* S = pres_SceneOfChart(p, K);
    if (!S) return;
    if (down) {
        if (SceneChart* next = neighbour(S->charts, K, 1)) {
            move_chart_to(p, K, S, S, next);
        } else if (Scene* N = pres_NextScene(p, S)) {
            move_chart_to(p, K, S, N, nullptr);
        }
    } else {
        if (SceneChart* prev = neighbour(S->charts, K, -1)) {
            move_chart_to(p, K, S, S, neighbour(S->charts, prev, -1));
        } else if (Scene* P = pres_PrevScene(p, S)) {
            move_chart_to(p, K, S, P, pres_SceneLastChart(P));
        }
    }
    close_group(p);
}

SceneChart* ol_ShiftScene(Presentation* p, Scene* S, int d) {
    if (!p || !S || !pres_SceneIsHeld(S, p) || !ol_Area(p)) return nullptr;
    int32_t count = pres_SceneCount(p);
    if (d == OL_MOVE_UP || d == OL_MOVE_DOWN) {
        int32_t to = d == OL_MOVE_UP ? S->number - 1 : S->number + 1;
        if (to < 1 || to > count) return nullptr;
        int keep = pres_InsertionFlag();
        pres_SetInsertionFlag(1);
        RemoveSlide(S, p, 1);
        pres_InsertScene(S, p, to, 1);
        pres_SetInsertionFlag(keep);
        pres_SetCurrentScene(p, S);
        // The caller closes the group: moving a selection of scenes is one
        // step to undo.
        return nullptr;
    }
    if (d != OL_DEMOTE || S->number <= 1) return nullptr;
    Scene* P = pres_PrevScene(p, S);
    if (!P) return nullptr;
    SceneChart* T = pres_SceneLastChart(P);
    if (T && T->kind != CHART_BULLETS) T = nullptr;
    Bullet* B = pres_BulletNew(0);
    if (!B) return nullptr;
    swap_titles(p, S, B);
    if (T) {
        pres_InsertBullet(p, B, T, pres_ChartLastBullet(T), 1);
    } else {
        T = pres_ChartNew(CHART_BULLETS, 0);
        if (!T) {
            pres_BulletDestroy(B);
            return nullptr;
        }
        if (AddChartToSlide(p, T, P, pres_SceneLastChart(P), 1) <= 0) {
            pres_ChartDestroy(T);
            pres_BulletDestroy(B);
            return nullptr;
        }
        pres_InsertBullet(p, B, T, nullptr, 1);
    }
    if (!pres_BulletIsHeld(B, p)) {
        pres_BulletDestroy(B);
        return nullptr;
    }
    std::vector<SceneChart*> charts = chart_copy(S);
    size_t from = 0;
    if (!charts.empty() && charts[0]->kind == CHART_BULLETS) {
        Bullet* prev = pres_ChartLastBullet(T);
        for (Bullet* b : bullet_copy(charts[0])) {
            RemoveBullet(p, b, charts[0], 1);
            pres_InsertBullet(p, b, T, prev, 1);
            prev = b;
        }
        RemoveChart(p, charts[0], S, 1);
        from = 1;
    }
    for (size_t i = from; i < charts.size(); i++) move_chart_to(p, charts[i], S, P, pres_SceneLastChart(P));
    RemoveSlide(S, p, 1);
    ol_UpdateChartBullets(T);
    ol_Refresh(p);
    close_group(p);
    return T;
}

void ol_ShiftSelection(Presentation* p, int d) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    // A command chosen while the caret is in a line acts on that line's
    // scene, chart or bullet (the one keys typed now go to), not on items
    // selected before the caret went there, nor on another current item
    // (the caret stands in the first line when the outliner opens).
    if (OutlineLine* at = ol_FindLineByView(p, txt_ActiveView())) {
        if (st->selection->head) ol_ClearSelection(p);
        ol_MakeLineCurrent(p, at);
    }
    if (!st->selection->head) {
        if (Bullet* b = pres_CurrentBullet(p)) {
            ol_ShiftBullet(p, b, d, 1);
        } else if (SceneChart* c = pres_CurrentChart(p)) {
            if (d == OL_MOVE_UP || d == OL_MOVE_DOWN) ol_MoveChart(p, c, d == OL_MOVE_DOWN);
            else if (c->kind == CHART_BULLETS)
                for (Bullet* b : bullet_copy(c)) ol_ShiftBullet(p, b, d, 1);
        } else if (Scene* s = pres_CurrentScene(p)) {
            if (d == OL_MOVE_UP || d == OL_MOVE_DOWN) {
                // The scene whose title holds the caret moves, and the caret
                // stays where it was in its title.
                OutlineLine* l = ol_FindLine(p, s);
                const int32_t caret = l && l->view && txt_ActiveView() == l->view ? l->view->caret : 0;
                ol_ShiftScene(p, s, d);
                if ((l = ol_FindLine(p, s)) && l->view && l->view->window_item)
                    txt_ViewSetCaret(l->view, std::min(caret, std::max(0, l->view->text ? l->view->text->length - 1 : 0)), 0);
            } else if (d != OL_DEMOTE) {
                glx_DebugStdio(glx_DebugStderr(), "Impossible Slide shift\n");
                return;
            } else if (demote_confirmed(p, {s})) {
                if (SceneChart* T = ol_ShiftScene(p, s, OL_DEMOTE))
                    if (Ll2List* l = bullets_of(T); l && l->head)
                        pres_SetCurrentBullet(p, static_cast<Bullet*>(l->head->data));
            }
        }
        close_group(p);
        return;
    }
    // The working list: the selection's entries, kept in selection order.
    std::vector<SelEntry> work;
    for (Ll2Node* n = st->selection->head; n; n = n->next) work.push_back(*static_cast<SelEntry*>(n->data));
    ol_ClearSelection(p);
    auto restore = [&](const std::vector<SelEntry>& entries) {
        for (const SelEntry& e : entries) {
            if (e.kind == SEL_SCENE && pres_SceneIsHeld(static_cast<Scene*>(e.item), p))
                clip_SelAddScene(static_cast<Scene*>(e.item), p, st->selection);
            else if (e.kind == SEL_CHART && pres_ChartIsHeld(static_cast<SceneChart*>(e.item), p))
                clip_SelAddChart(static_cast<SceneChart*>(e.item), p, st->selection);
            else if (e.kind == SEL_BULLET && pres_BulletIsHeld(static_cast<Bullet*>(e.item), p))
                clip_SelAddBullet(static_cast<Bullet*>(e.item), p, st->selection);
        }
    };
    if (d == OL_MOVE_UP || d == OL_MOVE_DOWN) {
        auto step = [&](const SelEntry& e) {
            if (e.kind == SEL_SCENE) ol_ShiftScene(p, static_cast<Scene*>(e.item), d);
            else if (e.kind == SEL_CHART) ol_MoveChart(p, static_cast<SceneChart*>(e.item), d == OL_MOVE_DOWN);
            else ol_ShiftBullet(p, static_cast<Bullet*>(e.item), d, 1);
        };
        if (d == OL_MOVE_UP) {
            // Scenes from the top, so a run of selected scenes moves together.
            std::vector<SelEntry> sorted = work;
            if (!sorted.empty() && sorted[0].kind == SEL_SCENE)
                std::sort(sorted.begin(), sorted.end(), [](const SelEntry& a, const SelEntry& b) {
                    return static_cast<Scene*>(a.item)->number < static_cast<Scene*>(b.item)->number;
                });
            for (const SelEntry& e : sorted) step(e);
        } else {
            std::vector<SelEntry> sorted = work;
            if (!sorted.empty() && sorted[0].kind == SEL_SCENE)
                std::sort(sorted.begin(), sorted.end(), [](const SelEntry& a, const SelEntry& b) {
                    return static_cast<Scene*>(a.item)->number > static_cast<Scene*>(b.item)->number;
                });
            else
                std::reverse(sorted.begin(), sorted.end());
            for (const SelEntry& e : sorted) step(e);
        }
        restore(work);
    } else if (d == OL_PROMOTE) {
        Ll2List* R = ll2_create();
        for (const SelEntry& e : work) {
            if (e.kind == SEL_SCENE) {
                auto* s = static_cast<Scene*>(e.item);
                if (R) clip_SelAddScene(s, p, R);
                SceneChart* first = nullptr;
                for (Ll2Node* c = s->charts ? s->charts->head : nullptr; c && !first; c = c->next)
                    if (static_cast<SceneChart*>(c->data)->kind == CHART_BULLETS) first = static_cast<SceneChart*>(c->data);
                for (Bullet* b : bullet_copy(first))
                    if (Scene* N = ol_ShiftBullet(p, b, OL_PROMOTE, 1); N && R) clip_SelAddScene(N, p, R);
            } else if (e.kind == SEL_CHART) {
                auto* c = static_cast<SceneChart*>(e.item);
                if (c->kind == CHART_BULLETS) ol_ShiftChartBullets(p, c, R, OL_PROMOTE, 1);
            } else {
                if (Scene* N = ol_ShiftBullet(p, static_cast<Bullet*>(e.item), OL_PROMOTE, 1); N && R)
                    clip_SelAddScene(N, p, R);
            }
        }
        if (R && R->head) {
            for (Ll2Node* n = R->head; n; n = n->next)
                clip_SelAddScene(static_cast<Scene*>(static_cast<SelEntry*>(n->data)->item), p, st->selection);
        } else {
            restore(work);
        }
        if (R) {
            for (Ll2Node* n = R->head; n; n = n->next) clip_SelEntryFree(static_cast<SelEntry*>(n->data));
            ll2_destroy(R, nullptr, nullptr);
        }
    } else if (d == OL_DEMOTE) {
        std::vector<Scene*> scenes;
        for (const SelEntry& e : work)
            if (e.kind == SEL_SCENE) scenes.push_back(static_cast<Scene*>(e.item));
        if (!demote_confirmed(p, scenes)) {
            restore(work);
            close_group(p);
            if (st->area && !ol_InBatch()) glx_ItemInvalidate(st->area);
            return;
        }
        SceneChart* G = nullptr;
        // Scenes from the bottom up, so each one lands in a scene that is still there.
        std::vector<SelEntry> sorted = work;
        if (!sorted.empty() && sorted[0].kind == SEL_SCENE)
            std::sort(sorted.begin(), sorted.end(), [](const SelEntry& a, const SelEntry& b) {
                return static_cast<Scene*>(a.item)->number > static_cast<Scene*>(b.item)->number;
            });
        for (const SelEntry& e : sorted) {
            if (e.kind == SEL_SCENE) {
                SceneChart* T = ol_ShiftScene(p, static_cast<Scene*>(e.item), OL_DEMOTE);
                if (p->journal) undo_reopen_group(p->journal, nullptr);
                if (T) G = T;
            } else if (e.kind == SEL_CHART) {
                auto* c = static_cast<SceneChart*>(e.item);
                if (c->kind == CHART_BULLETS) ol_ShiftChartBullets(p, c, nullptr, OL_DEMOTE, 1);
            } else {
                ol_ShiftBullet(p, static_cast<Bullet*>(e.item), OL_DEMOTE, 1);
            }
        }
        if (G && pres_ChartIsHeld(G, p)) {
            Scene* gs = pres_SceneOfChart(p, G);
            bool after = false;
            for (Ll2Node* c = gs && gs->charts ? gs->charts->head : nullptr; c; c = c->next) {
                if (c->data == G) after = true;
                if (after) clip_SelAddChart(static_cast<SceneChart*>(c->data), p, st->selection);
            }
        } else {
            restore(work);
        }
    }
    close_group(p);
    if (st->area && !ol_InBatch()) glx_ItemInvalidate(st->area);
}
