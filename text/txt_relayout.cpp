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
constexpr auto& box = txt_NodeBox;

void full_layout(TextView* v, int redraw) {
    v->last_relayout_full = 1;
    float x = v->frame_x, y = v->frame_y, w = v->frame_w, h = v->frame_h;
    // The caret of a text that got shorter (an undo, a replaced text)
    // stays on it, active or not.
    if (v->caret > v->text->length - 1) v->caret = std::max(0, v->text->length - 1);
    if (txt_ViewRelayout(v, 1) != 0) return;
    if (redraw && v->window_item && !(v->flags & TV_HIDDEN)) {
        // The frame before and after: a frame that shrank leaves its old
        // area erased.
        float x0 = std::min(x, v->frame_x), y0 = std::min(y, v->frame_y) - 1;
        float x1 = std::max(x + w, v->frame_x + v->frame_w) + 1, y1 = std::max(y + h, v->frame_y + v->frame_h);
        txt_ViewRepaintArea(v, x0, y0, x1 - x0, y1 - y0);
    }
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
    txt_ReadCacheBegin(v);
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
    txt_ReadCacheEnd(v);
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

// A band of the view (bottom and top in the root's coordinates) that must
// be drawn again.
struct Damage {
    bool any = false;
    float lo = 0, hi = 0, margin = 0;
    void add(float b, float t) {
        if (!any || b < lo) lo = b;
        if (!any || t > hi) hi = t;
        any = true;
    }
    void add_line(const TextBox* l) {
        add(bottom(l), top_of(l));
        margin = std::max(margin, (l->ascent + l->descent) / 2);
    }
};

struct Frame { float x, y, w, h; };
Frame frame_of(const TextView* v) { return Frame{v->frame_x, v->frame_y, v->frame_w, v->frame_h}; }
bool same_frame(const Frame& a, const Frame& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Erases and draws again the union of the view's frame before and after
// a change that moved it.
void repaint_frames(TextView* v, const Frame& old) {
    float x0 = std::min(old.x, v->frame_x), y0 = std::min(old.y, v->frame_y) - 1;
    float x1 = std::max(old.x + old.w, v->frame_x + v->frame_w) + 1;
    float y1 = std::max(old.y + old.h, v->frame_y + v->frame_h);
    txt_ViewRepaintArea(v, x0, y0, x1 - x0, y1 - y0);
}

// `old` is an empty list made beforehand: merging allocates nothing.  The
// old lines between `before` and `after` are replaced by the new ones,
// every line is placed again from the top of the frame (the lines below
// move), and with redraw the band of the lines that changed, the lines
// that moved and the band the text left are erased and drawn again.
void merge(TextView* v, Ll2List* fresh, Ll2List* old, Ll2Node* before, Ll2Node* after, int redraw) {
    TextBox* root = v->layout;
    Frame was = frame_of(v);
    float after_y = after ? box(after)->y : 0;
    float old_bottom = root->children->tail ? bottom(box(root->children->tail)) : root->ascent;
    Ll2Node* old_first = before ? before->next : root->children->head;
    Ll2Node* old_last = after ? after->prev : root->children->tail;
    if (old_first && old_first != after) ll2_splice(old, nullptr, root->children, old_first, old_last);
    ll2_splice(root->children, before, fresh, nullptr, nullptr);
    txt_PlaceLines(v, 1);
    if (redraw && v->window_item && !(v->flags & TV_HIDDEN)) {
        if (!same_frame(was, frame_of(v))) {
            repaint_frames(v, was);
        } else {
            Damage d;
            Ll2Node* o = old->head;
            for (Ll2Node* n = before ? before->next : root->children->head; n != after || o;
                 n = n != after ? n->next : n, o = o ? o->next : nullptr) {
                TextBox* nl = n != after ? box(n) : nullptr;
                TextBox* ol = o ? box(o) : nullptr;
                if (nl && ol && !txt_RelayoutLineDiffers(ol, nl)) continue;
                if (nl) d.add_line(nl);
                if (ol) d.add_line(ol);
            }
            if (after && box(after)->y != after_y) {
                // The lines below moved: everything from the higher of their
                // old and new tops down to the frame's bottom.
                d.add_line(box(after));
                d.add(-v->frame_h, std::max(top_of(box(after)), after_y + box(after)->ascent));
            }
            float new_bottom = root->children->tail ? bottom(box(root->children->tail)) : root->ascent;
            if (new_bottom != old_bottom) d.add(std::min(new_bottom, old_bottom), std::max(new_bottom, old_bottom));
            if (d.any) {
                float oy = v->frame_y + root->y;
                float lo = std::max(oy + d.lo - d.margin, v->frame_y - 1);
                float hi = std::min(oy + d.hi + d.margin, v->frame_y + v->frame_h);
                if (hi > lo) txt_ViewRepaintArea(v, v->frame_x, lo, v->frame_w + 1, hi - lo);
            }
        }
    }
    for (Ll2Node* n = old->head; n; n = n->next) {
        // The caret was drawn in a line that is replaced.
        free_old_line(box(n));
    }
    ll2_clear(old, nullptr, nullptr);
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
        Frame was = frame_of(v);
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
        txt_PlaceLines(v, 1);
        if (redraw && v->window_item && !(v->flags & TV_HIDDEN)) repaint_frames(v, was);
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
    Ll2List* fresh_units = c->kind == 2 ? ll2_create() : nullptr;
    if (!old || (c->kind == 2 && !fresh_units)) {
        ll2_destroy(old, nullptr, nullptr);
        ll2_destroy(fresh_units, nullptr, nullptr);
        ll2_destroy(units, nullptr, nullptr);
        full_layout(v, redraw);
        return;
    }
    // The units made for the change: after a failure they are the
    // fresh_count units following fresh_pred in `units`.
    Ll2Node* fresh_pred = nullptr;
    int32_t fresh_count = 0;
    if (c->kind == 2) {
        // Old positions from the end of the change on move by delta.
        const int32_t change_end = c->from + c->length;
        auto moved = [&](int32_t q) { return q >= change_end ? q + c->delta : q; };
        Ll2Node* first_changed = nullptr;
        for (Ll2Node* n = units->head; n && !first_changed; n = n->next)
            if (box(n)->first <= c->from && c->from <= box(n)->last) first_changed = n;
        // Units are read from the changed unit on until the reading passes
        // the end of the change and stands where an old unit begins; every
        // old unit the new ones overlap goes (a bullet and the placeholder
        // of an empty paragraph share their position, and a word may now
        // take in what followed it).  When the change made or removed a
        // paragraph end, the units of the whole range are made again: a
        // paragraph's attributes decide its bullet, its placeholder and
        // where its punctuation breaks.
        Ll2Node* stop = nullptr;   // the first old unit kept after the changed ones
        bool whole = !first_changed;
        bool ok = true;
        for (int pass = 0; pass < 2; pass++) {
            Ll2Node* o = whole ? units->head : first_changed;
            int32_t pos = box(o)->first;
            int32_t need = whole ? end + c->delta + 1 : change_end + c->delta + 1;
            int32_t done = 0, old_ends = 0, new_ends = 0;
            txt_ReadCacheBegin(v);
            while (pos < t->length) {
                int32_t prev = pos;
                int st = 0;
                TextBox* u = txt_NextWordBox(v, &pos, &done, &st);
                if (!u) {
                    ok = st == 0;
                    break;
                }
                if (!ll2_append(fresh_units, u)) {
                    txt_BoxFree(u);
                    ok = false;
                    break;
                }
                if (u->flags & BOX_PARA_END) new_ends++;
                for (; o && (box(o)->first < change_end || moved(box(o)->first) < pos); o = o->next)
                    if (box(o)->flags & BOX_PARA_END) old_ends++;
                if (pos > prev && pos >= need && (o ? moved(box(o)->first) == pos : pos > end + c->delta)) break;
            }
            txt_ReadCacheEnd(v);
            stop = o;
            if (ok && (whole || old_ends == new_ends)) break;
            ll2_clear(fresh_units, txt_BoxFreeItem, nullptr);
            if (!ok) break;
            whole = true;
        }
        if (!ok) {
            ll2_destroy(fresh_units, txt_BoxFreeItem, nullptr);
            ll2_destroy(old, nullptr, nullptr);
            ll2_destroy(units, nullptr, nullptr);
            full_layout(v, redraw);
            return;
        }
        Ll2Node* from_node = whole ? units->head : first_changed;
        txt_BoxShiftPositions(stop, c->delta);
        txt_BoxShiftPositions(after, c->delta);
        root->last += c->delta;
        Ll2Node* pred = from_node->prev;
        for (Ll2Node* n = from_node; n != stop;) {
            Ll2Node* next = n->next;
            txt_BoxMarkDiscard(box(n));
            ll2_remove(units, n, nullptr, nullptr);
            n = next;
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
