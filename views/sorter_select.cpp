// sorter_select.cpp - the sorter's selection of whole scenes, its edit
// commands (select all, cut, copy, paste, clear) and moving the selected
// scenes by dragging their thumbnails to a gap.
//
// The insertion target is the scene after which pasted or moved scenes
// go; it is set by a press in a gap or by dragging, and a paste puts the
// clipboard's scenes right there (at the end when the user set none).
// Every change to the scene list is one batch and one undo group; the
// selection never keeps a scene that a delete, cut or undo removed.
#include "views/sorter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"

namespace {

// Turns mouse events and edit commands into changes of the selection list, the insertion target
// and the presentation's scenes. A gesture is kept in g_drag from press to release: the press
// decides what was grabbed, drag events update either the marker and target or a range of selected
// scenes, and the release moves, selects or opens. Moving and deleting work from a vector copy of
// the selection, because removing a scene can change the selection list itself. Both then run
// between a begin and an end batch event and close the undo group before the batch ends.
SorterEntry* entry_of(Ll2Node* n) { return static_cast<SorterEntry*>(n->data); }

// One gesture's state, shared by all sorter areas. A press resets it and so does the release, so
// nothing carries over to the next gesture. x and y keep the press point, which stays the fixed
// end of a range selection.
struct DragState {
    int tracking = 0, dragging = 0, on_marker = 0, on_selected = 0;
    int x = 0, y = 0;
} g_drag;

// Code 77 opens a batch and 78 ends it. Callers must send both, so no return may be added between
// the two calls.
void batch(Presentation* p, int begin) {
    EventRecord e{};
    e.category = 28;
    e.code = begin ? 77 : 78;
    e.subject = p;
    evt_broadcast(&e);
}

void close_group(Presentation* p) {
    if (p && p->journal) undo_close_group(p->journal, nullptr);
}

Presentation* area_presentation(GlxDialogItem* area) {
    return area && area->dialog ? static_cast<Presentation*>(glx_ObjectGetData(&area->dialog->window.object))
                                : nullptr;
}

// Copies the scene pointers in selection order, which is the order of selecting and not
// necessarily the scene order. The copy stays usable while the list changes, but it does not own
// the scenes.
std::vector<Scene*> selected_scenes(SorterState* st) {
    std::vector<Scene*> out;
    for (Ll2Node* n = st->selection->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        if (e->kind == SEL_SCENE) out.push_back(static_cast<Scene*>(e->item));
    }
    return out;
}

// Frees the entry before its node is unlinked, and reads the head afresh on each turn because the
// old head is gone by then. The scenes themselves are not removed from the presentation.
void clear_selection(SorterState* st) {
    while (st->selection->head) {
        clip_SelEntryFree(static_cast<SelEntry*>(st->selection->head->data));
        ll2_remove(st->selection, st->selection->head, nullptr, nullptr);
    }
}

// Drops the first entry that refers to the scene and returns at once, since the loop could not
// step on from a removed node. A scene that is not selected leaves the list as it is.
void remove_from_selection(SorterState* st, Scene* s) {
    for (Ll2Node* n = st->selection->head; n; n = n->next)
        if (static_cast<SelEntry*>(n->data)->item == s) {
            clip_SelEntryFree(static_cast<SelEntry*>(n->data));
            ll2_remove(st->selection, n, nullptr, nullptr);
            return;
        }
}

// The entry's rectangle includes the label strip under the thumbnail, so a press on the number or
// title counts as a press on the scene.
SorterEntry* entry_at(SorterState* st, int x, int y) {
    for (Ll2Node* n = st->entries->head; n; n = n->next)
        if (glx_RectContains(&entry_of(n)->rect, x, y)) return entry_of(n);
    return nullptr;
}

void invalidate(SorterState* st) {
    if (st->area) glx_ItemInvalidate(st->area);
}

}  // namespace

// n counts from 0 in selection order. The result is null for a negative n, one past the end, or a
// presentation without sorter state.
Scene* srt_SelectedScene(Presentation* p, int n) {
    SorterState* st = srt_FindState(p);
    if (!st || n < 0) return nullptr;
    Ll2Node* node = st->selection->head;
    while (node && n-- > 0) node = node->next;
    return node ? static_cast<Scene*>(static_cast<SelEntry*>(node->data)->item) : nullptr;
}

void srt_SelectAll(Presentation* p) {
    SorterState* st = srt_State(p);
    if (!st) return;
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next)
        clip_SelAddScene(static_cast<Scene*>(n->data), p, st->selection);
    srt_Redraw(p, 1);
}

void srt_DeselectAll(Presentation* p) {
    if (SorterState* st = srt_FindState(p)) {
        clear_selection(st);
        invalidate(st);
    }
}

// The selected scene with the highest number becomes the current one, whatever the order of
// selecting. The announcement goes out even when no scene is selected, then with a null scene, so
// listeners must accept null.
void srt_MakeSelectionCurrent(Presentation* p) {
    SorterState* st = srt_FindState(p);
    if (!st) return;
    Scene* best = nullptr;
    for (Scene* s : selected_scenes(st))
        if (!best || s->number > best->number) best = s;
    if (best) pres_SetCurrentScene(p, best);
    pres_Announce(82, best, p);
}

// Sets target_set even for a null target, which keeps a chosen front position apart from no choice
// at all.
void srt_SetInsertionTarget(Presentation* p, Scene* target) {
    if (SorterState* st = srt_State(p)) {
        st->target = target;
        st->target_set = 1;
    }
}

// An empty selection leaves the clipboard's content untouched.
void srt_CopySelection(Presentation* p) {
    SorterState* st = srt_FindState(p);
    if (st && st->selection->head) clip_WriteClipboard(st->selection, CLIP_SELECTION);
}

void srt_DeleteSelection(Presentation* p, int copy_first) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->selection->head) return;
    // The copy has to come before the removals, which take the scenes out of the selection that is
    // being written.
    if (copy_first) clip_WriteClipboard(st->selection, CLIP_SELECTION);
    std::vector<Scene*> work = selected_scenes(st);
    batch(p, 1);
    for (Scene* s : work) RemoveSlide(s, p, 1);
    close_group(p);
    batch(p, 0);
    // Removed scenes live on only in the undo journal: none stays selected
    // (the removal events took them out; this catches any scene that was
    // not in the presentation at all).
    for (Scene* s : work)
        if (!pres_SceneIsHeld(s, p)) remove_from_selection(st, s);
    invalidate(st);
}

int srt_Paste(Presentation* p) {
    SorterState* st = srt_State(p);
    void* item = nullptr;
    int32_t kind = -1;
    int rc = clip_ReadClipboard(&item, &kind, p);
    // Leaves before the insertion flag is set, so a failed read needs no clean-up of the flag.
    if (rc != 0) return rc;
    int refused = 0;
    pres_SetInsertionFlag(1);
    if (kind == CLIP_SCENE) {
        // One scene goes after the target the user set, at the end without one.
        auto* s = static_cast<Scene*>(item);
        // Positions count from 1: a target numbered 3 gives position 4, and with no target a
        // presentation of five scenes gives 6. The held check keeps a target that has left the
        // presentation from supplying a stale number.
        int32_t pos = st && st->target && pres_SceneIsHeld(st->target, p) ? st->target->number + 1
                                                                          : pres_SceneCount(p) + 1;
        // A scene the model does not accept still belongs to this function, so it is destroyed
        // here.
        if (pres_InsertScene(s, p, pos, 1) != 0) pres_SceneDestroy(s);
    } else if (kind == CLIP_SELECTION) {
        auto* list = static_cast<Ll2List*>(item);
        bool scenes_only = true;
        for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
            if (static_cast<SelEntry*>(n->data)->kind != SEL_SCENE) scenes_only = false;
        // One entry that is not a scene refuses the whole list, so a mixed selection is never
        // pasted in part.
        if (!scenes_only) {
            refused = -1;
            // Not pasted here: the decoded items go with the list.
            for (Ll2Node* n = list->head; n; n = n->next) {
                auto* e = static_cast<SelEntry*>(n->data);
                if (e->kind == SEL_SCENE) pres_SceneDestroy(static_cast<Scene*>(e->item));
                else if (e->kind == SEL_CHART) pres_ChartDestroy(static_cast<SceneChart*>(e->item));
                else pres_BulletDestroy(static_cast<Bullet*>(e->item));
            }
        } else if (list && list->head) {
            // A list of scenes follows the current scene, each pasted scene
            // becoming the current one and the anchor of the next.
            batch(p, 1);
            for (Ll2Node* n = list->head; n; n = n->next) {
                auto* s = static_cast<Scene*>(static_cast<SelEntry*>(n->data)->item);
                Scene* anchor = pres_CurrentScene(p);
                int32_t pos = anchor && pres_SceneIsHeld(anchor, p) ? anchor->number + 1 : pres_SceneCount(p) + 1;
                // A refused scene is destroyed and skipped. The current scene stays as it was, so
                // the next one is tried at the same place.
                if (pres_InsertScene(s, p, pos, 1) != 0) {
                    pres_SceneDestroy(s);
                    continue;
                }
                // Making the pasted scene current keeps the list's order: with scene 2 current,
                // two pasted scenes land at 3 and 4.
                pres_SetCurrentScene(p, s);
            }
            batch(p, 0);
        }
        // Only the entries and the list are released here. The scenes were either inserted or
        // destroyed above.
        for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) clip_SelEntryFree(static_cast<SelEntry*>(n->data));
        if (list) ll2_destroy(list, nullptr, nullptr);
    } else {
        if (kind == CLIP_CHART) pres_ChartDestroy(static_cast<SceneChart*>(item));
        else if (kind == CLIP_BULLET) pres_BulletDestroy(static_cast<Bullet*>(item));
        // The caller gets the clipboard kind itself as the result, which tells what was refused.
        refused = kind;
    }
    int closed = p && p->journal ? undo_close_group(p->journal, nullptr) : 0;
    pres_SetInsertionFlag(0);
    // What could not be pasted says so; otherwise closing the undo group
    // tells how the paste went.
    return refused ? refused : closed;
}

// Measures the distance from the pointer to two candidate points per thumbnail, 25 pixels outside
// its left and right edges at mid-height, and takes the nearest. A left point means "after the
// previous scene", a right point "after this one". On return *px and *py hold the marker's centre.
// Null means the front, or that there are no entries, in which case the coordinates stay
// unchanged.
Scene* srt_InsertionPoint(Presentation* p, int* px, int* py) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->entries->head) return nullptr;
    double best = 1e9;
    Scene* target = nullptr;
    int mx = *px, my = *py;
    Ll2Node* prev = nullptr;
    for (Ll2Node* n = st->entries->head; n; prev = n, n = n->next) {
        SorterEntry* e = entry_of(n);
        int cy = e->rect.y + e->rect.h / 2;
        int lx = e->rect.x - 25, rx = e->rect.x + e->rect.w + 25;
        double dl = std::hypot(double(lx - *px), double(cy - *py));
        if (dl < best) {
            best = dl;
            // Left of the first thumbnail there is no previous scene, so the target is null and
            // stands for the front.
            target = prev ? entry_of(prev)->scene : nullptr;
            mx = lx;
            my = cy;
        }
        double dr = std::hypot(double(rx - *px), double(cy - *py));
        if (dr < best) {
            best = dr;
            target = e->scene;
            mx = rx;
            my = cy;
        }
    }
    // Between two neighbours of one row the marker sits in the middle of the gap.
    if (target) {
        SorterEntry* left = srt_FindEntry(p, target);
        SorterEntry* right = nullptr;
        for (Ll2Node* n = st->entries->head; n; n = n->next)
            if (entry_of(n) == left && n->next) right = entry_of(n->next);
        // With the left thumbnail at x 50, 150 wide, and the right one at 250, the gap is 50 and
        // the marker goes to 225. When the neighbours are in different rows, the marker stays at
        // the edge that was nearest the pointer.
        if (left && right && left->rect.y == right->rect.y)
            mx = right->rect.x - (right->rect.x - left->rect.x - left->rect.w) / 2;
    }
    *px = mx;
    *py = my;
    return target;
}

// Selects the run of scenes between the one under (ax, ay) and the pointer. It starts from an
// empty selection on each call, so a range shrinks again when the pointer moves back.
void srt_DragSelect(Presentation* p, int ax, int ay, int px, int py) {
    SorterState* st = srt_FindState(p);
    if (!st) return;
    clear_selection(st);
    SorterEntry* anchor = entry_at(st, ax, ay);
    if (!anchor) {
        invalidate(st);
        return;
    }
    int A = anchor->scene->number;
    // y runs upward, so a pointer below the anchor's row is a smaller y and means forward. Within
    // the row, widened by 25 pixels each way, forward means to the right of the press point.
    bool forward = py < anchor->rect.y - 25 || (py <= anchor->rect.y + anchor->rect.h + 25 && py >= anchor->rect.y - 25 && px > ax);
    SorterLayout L = srt_LayoutFor(p, st->area ? st->area->rect.w : 800);
    int count = int(st->entries->count);
    // Used when the pointer lies in no cell: the range then runs to the last scene going forward,
    // or to the first going back.
    int result = forward ? count : 1;
    for (Ll2Node* n = st->entries->head; n; n = n->next) {
        SorterEntry* e = entry_of(n);
        // Column and row count from 0: with four columns, scene 6 is in column 1 of row 1.
        int k = (e->scene->number - 1) % L.columns, r = (e->scene->number - 1) / L.columns;
        int m = srt_RowSpread(r, count, L.columns);
        // The last row may be short: six scenes in four columns end at column 1 there, and at
        // column 3 in the row above.
        const int last_k = r == (count - 1) / L.columns ? (count - 1) % L.columns : L.columns - 1;
        int gap = srt_RowGap(st->area ? st->area->rect.w : 800, L.thumb_w, m);
        // The cell widens the thumbnail by half the space on each side, so that a pointer in a gap
        // still meets a scene.
        GlxRect cell = glx_RectMake(e->rect.x - (gap + 50) / 2, e->rect.y - 25, e->rect.w + gap + 50, e->rect.h + 50);
        if (k == 0) {
            // The width must grow by x before x becomes 0, or the cell would lose its right edge.
            // The row's first and last cells reach the area's borders.
            cell.w = int16_t(cell.w + cell.x);
            cell.x = 0;
        }
        if (k == last_k && st->area) cell.w = int16_t(st->area->rect.w - cell.x);
        if (glx_RectContains(&cell, px, py)) {
            int n2 = e->scene->number;
            // A scene joins the range only once the pointer has passed its near edge. Going
            // forward, a pointer left of thumbnail 5 ends the range at 4; going back, one right of
            // it ends at 6.
            int v = forward ? (e->rect.x < px ? n2 : n2 - 1) : (px < e->rect.x + e->rect.w ? n2 : n2 + 1);
            result = v > 0 ? v : (forward ? count : 1);
        }
    }
    int lo = std::min(A, result), hi = std::max(A, result);
    // Walks the entries in scene order, so the selection is in that order even after a backward
    // drag.
    for (Ll2Node* n = st->entries->head; n; n = n->next)
        if (entry_of(n)->scene->number >= lo && entry_of(n)->scene->number <= hi)
            clip_SelAddScene(entry_of(n)->scene, p, st->selection);
    invalidate(st);
}

// Moves the scenes in selection order, each one following the one before. With scenes A to E, B
// then D selected and D as anchor, the anchor falls back to C and the result is A C B D E.
void srt_MoveSelection(Presentation* p, Scene* anchor) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->selection->head) return;
    // An anchor that is itself moved gives way to the nearest earlier
    // scene that is not.
    while (anchor && clip_SelContains(SEL_SCENE, anchor, p, st->selection)) anchor = pres_PrevScene(p, anchor);
    std::vector<Scene*> work = selected_scenes(st);
    batch(p, 1);
    pres_SetInsertionFlag(1);
    for (Scene* s : work) {
        RemoveSlide(s, p, 1);
        // The anchor's number is read after the removal, because taking out an earlier scene
        // shifts it. Without an anchor, the first scene goes to position 1.
        int32_t pos = anchor ? anchor->number + 1 : 1;
        pres_InsertScene(s, p, pos, 1);
        anchor = s;
    }
    pres_SetInsertionFlag(0);
    close_group(p);
    batch(p, 0);
    // The moved scenes stay selected.
    for (Scene* s : work)
        if (pres_SceneIsHeld(s, p)) clip_SelAddScene(s, p, st->selection);
    srt_MakeSelectionCurrent(p);
}

// Returns 0 for events other than press, release and drag, leaving them to others, and 1 for those
// three even when the sorter is inactive.
int srt_Mouse(GlxDialogItem* area, GlxInputEvent* e) {
    Presentation* p = area_presentation(area);
    SorterState* st = srt_FindState(p);
    if (e->type != GLX_INPUT_BUTTON_DOWN && e->type != GLX_INPUT_BUTTON_UP && e->type != GLX_INPUT_DRAG) return 0;
    if (!st || !st->active) return 1;
    bool shift = (e->modifiers & GLX_MOD_SHIFT) != 0;
    if (e->type == GLX_INPUT_BUTTON_DOWN) {
        g_drag = DragState{};
        st->target = nullptr;
        st->target_set = 0;
        // Shift and button 1 do not start tracking, so their drags are ignored and the selection
        // is toggled on release.
        if (!st->entries->head || shift || e->button == 1) return 1;
        g_drag.x = e->x;
        g_drag.y = e->y;
        if (st->marker_shown && glx_RectContains(&st->marker_rect, e->x, e->y)) {
            g_drag.on_marker = g_drag.tracking = 1;
            return 1;
        }
        if (SorterEntry* en = entry_at(st, e->x, e->y)) {
            g_drag.tracking = 1;
            // Only button 0 on a selected scene starts a move. A tracked press on other thumbnails
            // selects a range when dragged.
            if (e->button == 0 && clip_SelContains(SEL_SCENE, en->scene, p, st->selection)) g_drag.on_selected = 1;
            return 1;
        }
        // A press in a gap only sets the insertion target: the marker shows
        // while selected thumbnails or the marker itself are dragged.
        clear_selection(st);
        int x = e->x, y = e->y;
        st->target = srt_InsertionPoint(p, &x, &y);
        st->target_set = 1;
        invalidate(st);
        return 1;
    }
    if (e->type == GLX_INPUT_DRAG) {
        if (!g_drag.tracking) return 1;
        // A single drag event is enough to keep the release from being treated as a click.
        g_drag.dragging = 1;
        if (g_drag.on_selected || g_drag.on_marker) {
            int x = e->x, y = e->y;
            st->target = srt_InsertionPoint(p, &x, &y);
            st->target_set = 1;
            st->marker_x = x;
            st->marker_y = y;
            // A 25-pixel square centred on the marker: at x 225 it covers 213 to 237. A later
            // press inside it grabs the marker.
            st->marker_rect = glx_RectMake(x - 12, y - 12, 25, 25);
            st->marker_shown = 1;
            invalidate(st);
        } else {
            srt_DragSelect(p, g_drag.x, g_drag.y, e->x, e->y);
        }
        return 1;
    }
    // Release.
    if (g_drag.dragging && !g_drag.on_selected && !g_drag.on_marker) {
        srt_MakeSelectionCurrent(p);
    } else if (g_drag.dragging && g_drag.on_selected) {
        st->marker_shown = 0;
        srt_MoveSelection(p, st->target);
    } else if (!g_drag.dragging) {
        // The scene under the pointer at release is the one that counts, not the one that was
        // pressed.
        SorterEntry* en = entry_at(st, e->x, e->y);
        if (en && e->click_count >= 2) {
            pres_SetCurrentScene(p, en->scene);
            if (area->dialog) glx_IssueCommand(&area->dialog->window.object, glx_InternTag("VIEW_EDITOR"), nullptr);
        } else if (en) {
            if (shift || e->button == 1) {
                if (clip_SelContains(SEL_SCENE, en->scene, p, st->selection)) remove_from_selection(st, en->scene);
                else clip_SelAddScene(en->scene, p, st->selection);
            } else {
                clear_selection(st);
                clip_SelAddScene(en->scene, p, st->selection);
            }
            srt_MakeSelectionCurrent(p);
            invalidate(st);
        } else if (!g_drag.tracking) {
            // Reached after a press in a gap, for example: announces a null scene, as no thumbnail
            // was chosen.
            pres_Announce(82, nullptr, p);
        }
    }
    g_drag = DragState{};
    return 1;
}
