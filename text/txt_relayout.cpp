// txt_relayout.cpp - laying out again after a change of a view's text,
// re-measuring only the paragraphs the change touches.
//
// The units (measured boxes) that a change did not affect are moved from
// the old lines into the new ones and keep their identity, so an
// unchanged line is recognised by holding the very same unit records;
// the lines below the change are moved by adding to their coordinates
// and positions.  The result is always exactly the full layout of the
// changed text; a change this path cannot handle (vertical writing, other
// than top alignment, no layout yet, a range beyond the text) takes the
// full layout.
//
// Out of memory the incremental path first puts the unit lists back as
// they were and frees the units it made, then takes the full layout; when
// that fails too the view is left without a layout (drawing and hit
// testing lay it out again on their next call).
#include "text/txt_layout.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"

#include <algorithm>

namespace {
TextBox* box(Ll2Node* n) { return static_cast<TextBox*>(n->data); }

void full_layout(TextView* v, int redraw) {
    v->last_relayout_full = 1;
    if (txt_ViewRelayout(v, 1) != 0) return;
    if (redraw && v->window_item) txt_ViewDraw(v, nullptr);
}

// Shifts the positions of a box and, for a group, of all its children.
void shift_box(TextBox* b, int32_t delta) {
    b->first += delta;
    b->last += delta;
    if (txt_BoxKind(b) == BOX_GROUP)
        for (Ll2Node* n = b->children->head; n; n = n->next) shift_box(box(n), delta);
}

void free_old_line(TextBox* line) {
    for (Ll2Node* n = line->children->head; n; n = n->next)
        if (box(n)->flags & BOX_DISCARD) {
            box(n)->keep = 0;
            box(n)->keep_byte = 0;
            txt_BoxFree(box(n));
        }
    // The line record itself goes back through the ordinary free with no
    // children left.
    ll2_clear(line->children, nullptr, nullptr);
    txt_BoxFree(line);
}
}  // namespace

void txt_BoxShiftPositions(Ll2Node* first, int32_t delta) {
    for (Ll2Node* n = first; n; n = n->next) shift_box(box(n), delta);
}

int txt_BoxMarkDiscard(TextBox* b) {
    b->flags |= BOX_DISCARD;
    return 0;
}

// Every unit of the lines from the one beginning at `first` to the last
// one beginning at or before `last`, in a new list; the lines keep their
// own child lists.  Null when memory runs out.
Ll2List* txt_RelayoutCutUnits(TextView* v, int32_t first, int32_t last, Ll2Node** first_line,
                              Ll2Node** last_line) {
    *first_line = *last_line = nullptr;
    Ll2List* units = ll2_create();
    if (!units) return nullptr;
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        TextBox* line = box(n);
        if (line->first > last) break;
        if (!*first_line) {
            if (line->first != first) continue;
            *first_line = n;
        }
        *last_line = n;
        for (Ll2Node* u = line->children->head; u; u = u->next) {
            TextBox* unit = box(u);
            unit->x = 0;
            if (txt_BoxKind(unit) == BOX_BLANK) unit->width = unit->advance;
            if (unit->flags & BOX_VERTICAL) unit->descent = unit->descent;
            if (!ll2_append(units, unit)) {
                ll2_destroy(units, nullptr, nullptr);
                return nullptr;
            }
        }
    }
    return units;
}

// The units moved back from a line to the head of the list they came from;
// the line record goes.
static void txt_RelayoutUnbuild(TextBox* line, Ll2List* units) {
    ll2_splice(units, nullptr, line->children, nullptr, nullptr);
    txt_BoxFree(line);
}

// Lines of the units (which move into them).  Null when memory runs out,
// with every unit back in `units` in its order.
Ll2List* txt_RelayoutLines(TextView* v, float dx, float top, Ll2List* units) {
    Ll2List* lines = ll2_create();
    if (!lines) return nullptr;
    txt_ReadCacheBegin(v->text);
    int32_t first_line = 1;
    bool failed = false;
    while (units->count > 0) {
        TextBox* line = txt_BuildLine(v, &first_line, units, v->frame_w - 2 * v->inset);
        if (!line) {
            failed = true;
            break;
        }
        if (!ll2_append(lines, line)) {
            txt_RelayoutUnbuild(line, units);
            failed = true;
            break;
        }
        top -= line->ascent;
        line->x += dx;
        line->y += top;
        top -= line->descent;
    }
    txt_ReadCacheEnd();
    if (failed) {
        while (lines->tail) {
            txt_RelayoutUnbuild(box(lines->tail), units);
            ll2_remove(lines, lines->tail, nullptr, nullptr);
        }
        ll2_destroy(lines, nullptr, nullptr);
        return nullptr;
    }
    return lines;
}

int txt_RelayoutLineDiffers(const TextBox* a, const TextBox* b) {
    auto off = [](float x, float y) { return x - y > 0.001f || y - x > 0.001f; };
    if (off(a->width, b->width) || off(a->ascent, b->ascent) || off(a->descent, b->descent) ||
        off(a->x, b->x) || off(a->y, b->y))
        return 1;
    if (a->children->count != b->children->count) return 1;
    for (Ll2Node *p = a->children->head, *q = b->children->head; p && q; p = p->next, q = q->next)
        if (p->data != q->data) return 1;
    return 0;
}

namespace {
float bottom(const TextBox* l) { return l->y - l->descent; }
float top_of(const TextBox* l) { return l->y + l->ascent; }

void shift_lines(Ll2Node* first, float dx, float dy) {
    for (Ll2Node* n = first; n; n = n->next) {
        box(n)->x += dx;
        box(n)->y += dy;
    }
}

// `old` is an empty list made beforehand: merging allocates nothing.
void merge(TextView* v, Ll2List* fresh, Ll2List* old, Ll2Node* before, Ll2Node* after, int redraw) {
    TextBox* root = v->layout;
    float inner = v->frame_h - 2 * v->inset;
    bool grow = v->flags & TV_GROW, shrink = v->flags & TV_SHRINK;
    v->flags &= ~uint32_t(TV_OVERFLOW);
    if (fresh->count > 0) {
        float new_bottom = bottom(box(fresh->tail));
        if (!after) {
            if ((grow && new_bottom < -0.001f) || (shrink && new_bottom > 0.001f)) {
                txt_ViewMove(v, v->frame_x, v->frame_y + new_bottom, v->frame_w, v->frame_h - new_bottom, 1, 0, 0);
                shift_lines(fresh->head, 0, -new_bottom);
            } else if (new_bottom < -0.001f) {
                v->flags |= TV_OVERFLOW;
            }
        } else {
            float next_top = top_of(box(after));
            float old_bottom = bottom(box(root->children->tail));
            float move = new_bottom - next_top;
            float shift = move + old_bottom;
            if ((shrink && shift > 0.001f) || (grow && shift < -0.001f)) {
                shift_lines(after, 0, move);
                txt_ViewMove(v, v->frame_x, v->frame_y + shift, v->frame_w, v->frame_h - shift, 1, 0, 0);
                shift_lines(fresh->head, 0, -shift);
            } else {
                if (shift < -0.001f) v->flags |= TV_OVERFLOW;
                if (move > 0.001f || move < -0.001f) shift_lines(after, 0, move);
            }
        }
    }
    (void)inner;
    // Replace the old lines by the new.
    Ll2Node* old_first = before ? before->next : root->children->head;
    Ll2Node* old_last = after ? after->prev : root->children->tail;
    if (old_first && old_first != after) ll2_splice(old, nullptr, root->children, old_first, old_last);
    Ll2Node* fresh_first_pred = before;
    ll2_splice(root->children, before, fresh, nullptr, nullptr);
    // Draw the lines that changed.
    if (redraw && v->window_item) {
        Ll2Node* o = old->head;
        for (Ll2Node* n = fresh_first_pred ? fresh_first_pred->next : root->children->head; n && n != after;
             n = n->next, o = o ? o->next : nullptr) {
            if (top_of(box(n)) < 0.001f) break;
            if (!o || txt_RelayoutLineDiffers(box(o), box(n)))
                txt_BoxDraw(box(n), root->x + v->frame_x, root->y + v->frame_y, nullptr, !(v->flags & TV_PRINTING));
        }
    }
    for (Ll2Node* n = old->head; n; n = n->next) free_old_line(box(n));
    ll2_clear(old, nullptr, nullptr);
    root->width = 0;
    for (Ll2Node* n = root->children->head; n; n = n->next)
        root->width = std::max(root->width, box(n)->x + box(n)->width);
}
}  // namespace

void txt_ViewTextChanged(TextView* v, const TextChange* c, int redraw) {
    TextRecord* t = v->text;
    v->last_relayout_full = 0;
    if (!v->horizontal || v->valign != 0 || !v->layout || !c || c->kind == 0 ||
        (c->kind == 1 && c->from >= t->length)) {
        full_layout(v, redraw);
        return;
    }
    TextBox* root = v->layout;
    float inner = v->frame_h - 2 * v->inset;
    if (c->kind == 3) {
        Ll2Node *fl, *ll;
        Ll2List* units = txt_RelayoutCutUnits(v, 0, t->length - 1, &fl, &ll);
        Ll2List* lines = units ? txt_RelayoutLines(v, 0, inner, units) : nullptr;
        ll2_destroy(units, nullptr, nullptr);
        if (!lines) {   // out of memory: the units still belong to the old lines
            full_layout(v, redraw);
            return;
        }
        for (Ll2Node* n = root->children->head; n; n = n->next) free_old_line(box(n));
        ll2_destroy(root->children, nullptr, nullptr);
        root->children = lines;
        root->width = 0;
        root->ascent = inner;
        float H = 0;
        for (Ll2Node* n = lines->head; n; n = n->next) {
            root->width = std::max(root->width, box(n)->x + box(n)->width);
            H += box(n)->ascent + box(n)->descent;
        }
        if (((v->flags & TV_GROW) && root->ascent < H) || ((v->flags & TV_SHRINK) && H < root->ascent))
            txt_ViewMove(v, v->frame_x, root->ascent + v->frame_y - H, v->frame_w, 2 * v->inset + H, 1, 0, 1);
        return;
    }
    if (c->kind != 1 && c->kind != 2) return;
    int32_t start = 0, end = 0;
    if (c->kind == 1) {
        start = txt_ParagraphStart(t, c->from);
        end = txt_ParagraphEnd(t, std::min(c->from + c->length, t->length - 1));
    } else {
        if (c->from < 0 || c->from + c->length + c->delta > t->length || c->from + c->length + c->delta < 0) {
            full_layout(v, redraw);
            return;
        }
        int32_t mapped = std::min(c->from + c->length + c->delta, t->length - 1);
        end = txt_ParagraphEnd(t, mapped) - c->delta;
        start = txt_ParagraphStart(t, std::min(c->from, t->length - 1));
    }
    Ll2Node *first_line = nullptr, *last_line = nullptr;
    Ll2List* units = txt_RelayoutCutUnits(v, start, end, &first_line, &last_line);
    if (!units || !first_line) {
        ll2_destroy(units, nullptr, nullptr);
        full_layout(v, redraw);
        return;
    }
    Ll2Node* before = first_line->prev;
    Ll2Node* after = last_line->next;
    Ll2List* old = ll2_create();
    if (!old) {
        ll2_destroy(units, nullptr, nullptr);
        full_layout(v, redraw);
        return;
    }
    // The units made for the change: after a failure they are the
    // fresh_count units following fresh_pred in `units`.
    Ll2Node* fresh_pred = nullptr;
    int32_t fresh_count = 0;
    if (c->kind == 2) {
        Ll2Node* first_changed = nullptr;
        Ll2Node* last_changed = nullptr;
        int32_t cut_from = start, cut_to = end;
        int32_t change_end = c->from + c->length;
        for (Ll2Node* n = units->head; n; n = n->next) {
            TextBox* u = box(n);
            if (!first_changed && u->first <= c->from && c->from <= u->last) {
                first_changed = n;
                cut_from = u->first;
            }
            if (first_changed && u->last == change_end) {
                last_changed = n;
                cut_to = u->last + 1;
                break;
            }
            if (first_changed && u->last > change_end) {
                last_changed = n;
                cut_to = u->last + 1;
                break;
            }
        }
        if (!first_changed) cut_from = start;
        if (!last_changed) cut_to = end + 1;
        Ll2List* fresh_units = nullptr;
        if (cut_to + c->delta - cut_from >= 0 && cut_to + c->delta <= t->length)
            fresh_units = txt_WordBoxes(v, cut_from, cut_to + c->delta - cut_from);
        if (!fresh_units) {
            ll2_destroy(old, nullptr, nullptr);
            ll2_destroy(units, nullptr, nullptr);
            full_layout(v, redraw);
            return;
        }
        Ll2Node* after_changed = last_changed ? last_changed->next : nullptr;
        txt_BoxShiftPositions(after_changed, c->delta);
        txt_BoxShiftPositions(after, c->delta);
        root->last += c->delta;
        Ll2Node* from_node = first_changed ? first_changed : units->head;
        Ll2Node* to_node = last_changed ? last_changed : units->tail;
        Ll2Node* pred = from_node ? from_node->prev : units->tail;
        if (from_node) {
            for (Ll2Node* n = from_node;; n = n->next) {
                txt_BoxMarkDiscard(box(n));
                if (n == to_node) break;
            }
            ll2_remove_range(units, from_node, to_node, nullptr, nullptr);
        }
        fresh_pred = pred;
        fresh_count = fresh_units->count;
        ll2_splice(units, pred, fresh_units, nullptr, nullptr);
        ll2_destroy(fresh_units, nullptr, nullptr);
    }
    float top = before ? bottom(box(before)) : inner;
    Ll2List* lines = txt_RelayoutLines(v, 0, top, units);
    if (!lines) {
        // Out of memory: the fresh units go; the rest belong to the old
        // lines, which the full layout frees.
        Ll2Node* n = fresh_pred ? fresh_pred->next : units->head;
        for (int32_t i = 0; i < fresh_count && n; i++, n = n->next) txt_BoxFree(box(n));
        ll2_destroy(old, nullptr, nullptr);
        ll2_destroy(units, nullptr, nullptr);
        full_layout(v, redraw);
        return;
    }
    ll2_destroy(units, nullptr, nullptr);
    merge(v, lines, old, before, after, redraw);
    ll2_destroy(old, nullptr, nullptr);
    ll2_destroy(lines, nullptr, nullptr);
    root->last = t->length - 1;
    if (v->caret > t->length - 1) v->caret = t->length - 1;
}
