// outline_edit.cpp - the edit commands of the outliner on whole scenes,
// charts and bullets: copy writes the outline selection to the clipboard
// transfer file as a selection list, cut copies and deletes, clear
// deletes, paste inserts a transferred selection list at the current
// position.  Each change is one batch and one undo group.
#include "views/outline.h"

#include <vector>

#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "text/txt_layout.h"

namespace {

// Ends the undo group, so that the steps journalled by a command are undone together. A
// presentation without a journal is accepted.
void close_group(Presentation* p) {
    if (p && p->journal) undo_close_group(p->journal, nullptr);
}

// Gives null for a chart of another kind, whose content must not be read as a bullet list.
Ll2List* bullets_of(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
}

// ll2_destroy is given no callback here, so the entries are released by hand before the nodes that
// point to them go.
void free_list(Ll2List* l) {
    if (!l) return;
    for (Ll2Node* n = l->head; n; n = n->next) clip_SelEntryFree(static_cast<SelEntry*>(n->data));
    ll2_destroy(l, nullptr, nullptr);
}

}  // namespace

// With nothing selected the clipboard file keeps its former content.
void ol_CopySelection(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (st && st->selection->head) clip_WriteClipboard(st->selection, CLIP_SELECTION);
}

void ol_DeleteSelection(Presentation* p, int cut) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    // Selected text in the active outline line goes before selected items: only that text is
    // cleared. An anchor of -1 means no text selection, and an anchor equal to the end is a bare
    // caret, so both fall through to the items.
    if (TextView* v = txt_ActiveView(); v && ol_FindLineByView(p, v) && v->text && v->text->sel_anchor != -1 &&
                                        v->text->sel_anchor != v->text->sel_end) {
        txt_ClearSelection(v->text);
        return;
    }
    if (!st->selection->head) return;
    // The copy is written first, while the selected items are still in the model.
    if (cut) clip_WriteClipboard(st->selection, CLIP_SELECTION);
    // The entries are copied by value because ol_ClearSelection frees the originals, and the
    // removal events also edit the live selection while this loop runs.
    std::vector<SelEntry> work;
    for (Ll2Node* n = st->selection->head; n; n = n->next) work.push_back(*static_cast<SelEntry*>(n->data));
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
            // The chart must be found before RemoveBullet, since a removed bullet no longer
            // belongs to any chart. A bullet without a chart is skipped.
            SceneChart* c = pres_ChartOfBullet(p, b);
            if (!c) continue;
            RemoveBullet(p, b, c, 1);
            // A chart that lost its last bullet is removed too; otherwise its remaining bullets
            // are numbered and indented again.
            if (Ll2List* l = bullets_of(c); l && !l->head) RemoveChart(p, c, pres_SceneOfChart(p, c), 1);
            else ol_UpdateChartBullets(c);
        }
    }
    // The group is closed before the batch ends, so the redraw at the batch's end comes after the
    // whole change.
    close_group(p);
    ol_Batch(p, 0);
}

// Returns the read error as it came, the kind of a single item that was not pasted, or 0 once a
// selection list has been handled, even an empty one.
int ol_Paste(Presentation* p) {
    void* item = nullptr;
    int32_t kind = -1;
    int st = clip_ReadClipboard(&item, &kind, p);
    if (st != 0) return st;
    if (kind != CLIP_SELECTION) {
        // A single scene, chart or bullet is the editor's; the outliner
        // pastes nothing and lets the item go.
        if (kind == CLIP_SCENE) pres_SceneDestroy(static_cast<Scene*>(item));
        else if (kind == CLIP_CHART) pres_ChartDestroy(static_cast<SceneChart*>(item));
        else if (kind == CLIP_BULLET) pres_BulletDestroy(static_cast<Bullet*>(item));
        return kind;
    }
    auto* list = static_cast<Ll2List*>(item);
    if (list && list->head) {
        ol_Batch(p, 1);
        ol_PasteList(p, list);
        ol_Batch(p, 0);
    }
    free_list(list);
    return 0;
}

// The first entry's kind decides what is pasted, and entries of another kind are passed over. An
// inserted item belongs to the model from then on; one whose insertion fails is destroyed here.
void ol_PasteList(Presentation* p, Ll2List* L) {
    if (!p || !L || !L->head) return;
    int32_t kind = clip_SelFirstKind(L);
    Scene* S = pres_CurrentScene(p);
    if (kind == SEL_SCENE) {
        int32_t pos = S ? S->number + 1 : 1;
        for (Ll2Node* n = L->head; n; n = n->next) {
            auto* e = static_cast<SelEntry*>(n->data);
            if (e->kind != SEL_SCENE) continue;
            auto* s = static_cast<Scene*>(e->item);
            // The position moves on only after a success, so a failed scene leaves no gap: with
            // scene 4 current, the pasted scenes become 5, 6 and so on.
            if (pres_InsertScene(s, p, pos, 1) == 0) pos++;
            else pres_SceneDestroy(s);
        }
        close_group(p);
        return;
    }
    // Charts and bullets need a scene to go into: the current one, else the first, else a new one
    // that is inserted at position 1 and made current.
    if (!S) S = pres_FirstScene(p);
    if (!S) {
        S = pres_SceneNew(p, 0);
        if (!S) return;
        if (pres_InsertScene(S, p, 1, 1) != 0) {
            pres_SceneDestroy(S);
            return;
        }
        pres_SetCurrentScene(p, S);
    }
    if (kind == SEL_CHART) {
        ol_SetSceneExpanded(p, S, 1);
        SceneChart* after = pres_CurrentChart(p);
        if (after && pres_SceneOfChart(p, after) != S) after = nullptr;
        for (Ll2Node* n = L->head; n; n = n->next) {
            auto* e = static_cast<SelEntry*>(n->data);
            if (e->kind != SEL_CHART) continue;
            auto* c = static_cast<SceneChart*>(e->item);
            // AddChartToSlide reports success with a value above 0, unlike the pres_Insert calls,
            // which return 0. Each added chart becomes the anchor for the next, which keeps the
            // copied order.
            if (AddChartToSlide(p, c, S, after, 1) > 0) after = c;
            else pres_ChartDestroy(c);
        }
        close_group(p);
        return;
    }
    // The target is the current chart if it lies in this scene, else the scene's first chart if
    // that holds bullets, else a new bullet chart.
    SceneChart* K = pres_CurrentChart(p);
    if (K && pres_SceneOfChart(p, K) != S) K = nullptr;
    if (!K) {
        SceneChart* first = pres_SceneFirstChart(S);
        if (first && first->kind == CHART_BULLETS) {
            K = first;
        } else {
            K = pres_ChartNew(CHART_BULLETS, 0);
            if (!K) return;
            if (AddChartToSlide(p, K, S, nullptr, 1) <= 0) {
                pres_ChartDestroy(K);
                return;
            }
        }
    }
    Bullet* after = pres_CurrentBullet(p);
    // A current bullet in some other chart cannot serve as the insertion point.
    if (after && pres_ChartOfBullet(p, after) != K) after = nullptr;
    // A current chart of another kind cannot take bullets, so a new bullet chart is placed with
    // that chart as its anchor.
    if (!after && K->kind != CHART_BULLETS) {
        SceneChart* K2 = pres_ChartNew(CHART_BULLETS, 0);
        if (!K2) return;
        if (AddChartToSlide(p, K2, S, K, 1) <= 0) {
            pres_ChartDestroy(K2);
            return;
        }
        K = K2;
    }
    ol_SetSceneExpanded(p, S, 1);
    for (Ll2Node* n = L->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        if (e->kind != SEL_BULLET) continue;
        auto* b = static_cast<Bullet*>(e->item);
        if (pres_InsertBullet(p, b, K, after, 1) == 0) after = b;
        else pres_BulletDestroy(b);
    }
    ol_UpdateChartBullets(K);
    close_group(p);
}
