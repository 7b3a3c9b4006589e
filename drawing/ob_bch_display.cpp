// ob_bch_display.cpp - bullet charts: one text view per bullet, stacked
// from the frame's top (the right edge when vertical), kept in step with
// the chart's bullets; and the frame geometry kept while views change.
#include <cmath>
#include <cstring>

#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

// ---- bullet charts ----------------------------------------------------------------------

int ob_bch_SyncViews(DrawObject* o) {
    BchDisplay* x = bch_ext(o);
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!x || !d) return -1;
    float b[4];
    if (bch_frame_bounds(o, x, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    float W = b[2] - b[0], H = b[3] - b[1];
    Ll2List* bullets = d->chart && d->chart->kind == 0 ? static_cast<Ll2List*>(d->chart->content) : nullptr;
    bool vertical = false;
    // The first bullet's text sets the direction for the whole chart; with no bullets, or no text
    // in the first, the chart counts as horizontal.
    if (bullets && bullets->head && bullets->head->data) {
        auto* first = static_cast<Bullet*>(bullets->head->data);
        vertical = first->text && first->text->vertical;
    }
    Ll2Node* cursor = x->views->head;
    // Read before the loops below can free the first view, so that views made later are attached
    // to the same window item.
    void* window_item = cursor ? static_cast<TextView*>(cursor->data)->window_item : nullptr;
    // Merges bullets and views in order. With views A B C and bullets A C, A is kept, B is freed
    // and C is kept. With bullets A X B C, X has no view, so B and C are freed and X, B and C are
    // made anew.
    for (Ll2Node* n = bullets ? bullets->head : nullptr; n; n = n->next) {
        auto* bl = static_cast<Bullet*>(n->data);
        if (!bl || !bl->text) continue;
        // A view is reusable only for the same text object in the same direction, so turning the
        // chart rebuilds its views.
        auto matches = [&](Ll2Node* v) {
            auto* tv = static_cast<TextView*>(v->data);
            return tv->text == bl->text && (tv->horizontal != 0) == !vertical;
        };
        Ll2Node* found = nullptr;
        for (Ll2Node* v = cursor; v; v = v->next)
            if (matches(v)) {
                found = v;
                break;
            }
        if (found) {
            while (cursor != found) {
                Ll2Node* next = cursor->next;
                ll2_remove(x->views, cursor, ob_FreeTextView, nullptr);
                cursor = next;
            }
            auto* tv = static_cast<TextView*>(found->data);
            // Only the size across the stack is fixed by the frame: the width for horizontal text,
            // the height for vertical. The tolerance avoids a relayout for rounding differences.
            if (!vertical && std::fabs(tv->frame_w - W) > 0.001f) txt_ViewMove(tv, 0, 0, W, 0, 0, 0, 1);
            if (vertical && std::fabs(tv->frame_h - H) > 0.001f) txt_ViewMove(tv, 0, 0, 0, H, 0, 0, 1);
            cursor = found->next;
            continue;
        }
        // New views can only be appended, so whatever is left from the cursor on must go first to
        // keep list order equal to bullet order. The cursor ends null, and each later bullet then
        // gets a new view too.
        while (cursor) {
            Ll2Node* next = cursor->next;
            ll2_remove(x->views, cursor, ob_FreeTextView, nullptr);
            cursor = next;
        }
        TextView* tv = txt_ViewNew(bl->text, 0, 0, vertical ? 0 : W, vertical ? H : 0);
        if (!tv) return -1;
        // Points into the display extension, so the views must be destroyed before the extension
        // is freed.
        tv->transform = &x->view_matrix;
        tv->flags |= TV_GROW | TV_SHRINK;
        if (d->bch_mode & 0x4) tv->flags |= TV_OBJECT_FLAG;
        if (x->flags & 0x1) {
            tv->flags |= TV_MARKS | TV_TRANSFORM | TV_BACKGROUND;
            tv->background = x->background;
        } else {
            tv->flags |= TV_OBJECT;
        }
        if (x->flags & 0x4) {
            tv->flags |= TV_CLIP;
            std::memcpy(tv->clip, x->clip, sizeof tv->clip);
        }
        tv->window_item = window_item;
        tv->repaint_area = window_item ? ob_RepaintViewArea : nullptr;
        tv->input = ob_bch_ViewKeyHook;
        txt_ViewRelayout(tv, 0);
        ll2_append(x->views, tv);
    }
    while (cursor) {
        Ll2Node* next = cursor->next;
        ll2_remove(x->views, cursor, ob_FreeTextView, nullptr);
        cursor = next;
    }
    // Stack from the top (the right edge when vertical).
    float remaining = vertical ? W : H;
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* tv = static_cast<TextView*>(n->data);
        // Tested before this view's size is taken off, so a view that starts inside the frame is
        // shown even if it runs over the end. With H 100 and heights 30, 50, 40 and 10, frame_y
        // becomes 70, 20, -20 and -30, and only the fourth is hidden.
        if (remaining < 0) tv->flags |= TV_HIDDEN;
        else tv->flags &= ~TV_HIDDEN;
        remaining -= vertical ? tv->frame_w : tv->frame_h;
        tv->flags |= TV_GROW;
        if (vertical) tv->frame_x = remaining;
        else tv->frame_y = remaining;
    }
    return 0;
}

// Creates the view list on the first display. On later ones, while geometry is saved (flag 0x2),
// it first rebuilds the transformed frame, then syncs the views.
int ob_bch_Display(DrawObject* o, void*) {
    ShapeInfo* si = ob_DisplayWithExtension(o, sizeof(BchDisplay), "Problems setting up bc for display");
    if (!si) return -1;
    auto* x = static_cast<BchDisplay*>(si->extension);
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    if (!x->views) {
        x->views = ll2_create();
        if (!x->views) return -1;
    } else if (x->flags & 0x2) {
        float inv[6], M[6];
        if (util_affine_invert(inv, x->geometry_matrix) != 0) return -1;
        // M holds just the change since ob_bch_SaveGeometry: identity if the matrix is unchanged,
        // the whole of o->matrix if identity was saved.
        ob_MatrixAfter(M, inv, o->matrix);
        PathRecord* moved = path_Transform(ob_ModelPath(o), M);
        if (!moved) return -1;
        // The old frame is released only once its replacement exists, so a failed transform leaves
        // the extension as it was.
        path_Free(x->geometry_frame);
        x->geometry_frame = moved;
        float fb[4];
        if (path_BBox(moved, fb) == 0) {
            auto* d = static_cast<BchKindData*>(o->kind_data);
            // The text origin follows the lower corner of the moved frame.
            d->origin[0] = fb[0];
            d->origin[1] = fb[1];
        }
    }
    ob_bch_SyncViews(o);
    si->flags |= SI_TEXT;
    ob_TextShownAdd(o, true);
    return ob_DefaultDisplay(o);
}

int ob_bch_Undisplay(DrawObject* o) {
    ob_TextShownRemove(o);
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    if (auto* x = static_cast<BchDisplay*>(si->extension)) {
        // The views go before the extension because their transform pointers refer to its
        // view_matrix.
        if (x->views) ll2_destroy(x->views, ob_FreeTextView, nullptr);
        path_Free(x->geometry_frame);
        glx_MemFree(x);
        // Cleared so that the default undisplay below does not meet a freed pointer.
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

namespace {

// While the chart is edited, a hollow fill and a hollow line are drawn in
// the contrasting colours the editing chose: the paints are swapped for
// solid ones for the draw and put back (as the shadow does).
struct EditPaints {
    // Null means nothing was swapped, and the destructor then leaves the attributes alone.
    RenderAttrs* a = nullptr;
    Paint fill{}, line{};
    EditPaints(DrawObject* o, BchDisplay* x) {
        if (!x || !(x->flags & 0x1) || !(x->temp_fill || x->temp_line)) return;
        if (ob_GetAttr(o, AT_RENDER, &a, AT_END) != 0 || !a) {
            a = nullptr;
            return;
        }
        // Both paints are saved before either is changed, since the destructor puts both back
        // whichever was swapped.
        fill = a->fill_paint;
        line = a->line_paint;
        if (x->temp_fill && a->fill_paint.kind == PAINT_HOLLOW) {
            a->fill_paint = Paint{};
            a->fill_paint.kind = PAINT_SOLID;
            a->fill_paint.u.color = x->background;
        }
        if (x->temp_line && a->line_paint.kind == PAINT_HOLLOW) {
            a->line_paint = Paint{};
            a->line_paint.kind = PAINT_SOLID;
            a->line_paint.u.color = x->line_color;
        }
    }
    ~EditPaints() {
        if (!a) return;
        a->fill_paint = fill;
        a->line_paint = line;
    }
};

}  // namespace

int ob_bch_DrawStroke(DrawObject* o) {
    // Lives until the default draw has returned, so the stroke sees the swapped paints and the
    // object gets its own back afterwards.
    EditPaints wear(o, bch_ext(o));
    return ob_DefaultDrawStroke(o);
}

int ob_bch_DrawFill(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    {
        // This scope ends before the text is drawn, so the swapped paints apply to the fill and
        // stroke alone.
        EditPaints wear(o, bch_ext(o));
        if (ob_DefaultDrawFill(o) < 0 || ob_DefaultDrawStroke(o) != 0) return -1;
    }
    BchDisplay* x = bch_ext(o);
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!x || !x->views || !x->views->count || !d) return 0;
    // While geometry is saved, text is drawn with the saved matrix; the change since then is
    // already in the frame and origin, and using o->matrix would apply it twice.
    const float* m = (x->flags & 0x2) ? x->geometry_matrix : o->matrix;
    float b[4];
    if (bch_frame_bounds(o, x, b) != 0) return -1;
    return ob_DrawTextViews(o, m, d->origin, b[3] - b[1], &x->view_matrix, x->views, nullptr);
}

int ob_bch_RelayoutViews(DrawObject* o, void*) {
    if (o && bch_ext(o)) ob_bch_SyncViews(o);
    return 0;
}

Ll2List* ob_bch_Views(DrawObject* o) {
    BchDisplay* x = o ? bch_ext(o) : nullptr;
    return x ? x->views : nullptr;
}

int ob_bch_ShowText(DrawObject* o, int show) {
    if (!ob_ShapeInfo(o)) return -1;
    BchDisplay* x = bch_ext(o);
    // Lasts only until the next ob_bch_SyncViews, which sets TV_HIDDEN again for each view from
    // the space left.
    for (Ll2Node* n = x && x->views ? x->views->head : nullptr; n; n = n->next) {
        auto* tv = static_cast<TextView*>(n->data);
        if (show) tv->flags &= ~TV_HIDDEN;
        else tv->flags |= TV_HIDDEN;
    }
    return 0;
}

// ---- bullet-chart geometry ------------------------------------------------------------------

int ob_bch_SaveGeometry(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    BchDisplay* x = bch_ext(o);
    if (!si || !x) return -1;
    // From here until ob_bch_RestoreGeometry, ob_bch_Display puts matrix changes into
    // geometry_frame, measured against the matrix copied below.
    x->flags |= 0x2;
    std::memcpy(x->geometry_matrix, o->matrix, sizeof x->geometry_matrix);
    si->flags |= SI_REBUILD_ALL;
    return 0;
}

int ob_bch_RestoreGeometry(DrawObject* o) {
    // Makes the reshaped frame permanent. Needs an earlier ob_bch_SaveGeometry, since the saved
    // matrix is copied back whether or not a frame was built.
    BchDisplay* x = bch_ext(o);
    if (!x) return -1;
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (d && d->frame && x->geometry_frame) {
        path_Free(d->frame);
        d->frame = x->geometry_frame;
        // Ownership has passed to the kind data; without this, ob_bch_Undisplay would free the
        // same path again.
        x->geometry_frame = nullptr;
        path_BBox(d->frame, d->bounds);
    }
    // The frame now carries the change, so the matrix goes back. With identity saved and a scale
    // of 2, a frame 100 wide becomes 200 wide under an identity matrix and looks the same size.
    std::memcpy(o->matrix, x->geometry_matrix, sizeof x->geometry_matrix);
    x->flags &= ~0x2u;
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

int ob_bch_BakeTransform(DrawObject* o) {
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!d) return 0;
    if (bch_ext(o)) {
        float keep[6];
        std::memcpy(keep, o->matrix, sizeof keep);
        // ob_bch_SaveGeometry records whatever o->matrix holds, so identity is put there for it to
        // save. The real matrix then returns before the update, which makes the whole transform
        // count as the change to bake in.
        ob_MatrixIdentity(o->matrix);
        ob_bch_SaveGeometry(o);
        std::memcpy(o->matrix, keep, sizeof keep);
        ob_UpdateDisplay(o);
        return ob_bch_RestoreGeometry(o) == 0 ? 0 : -1;
    }
    // With no display extension there are no views to keep in step, so the path is transformed
    // directly.
    PathRecord* moved = path_Transform(ob_ModelPath(o), o->matrix);
    if (!moved) return -1;
    float b[4];
    path_BBox(moved, b);
    d->origin[0] = b[0];
    d->origin[1] = b[1];
    // The moved path is either adopted as the new frame or freed, so it has one owner on both
    // branches.
    if (d->frame) {
        path_Free(d->frame);
        d->frame = moved;
        std::memcpy(d->bounds, b, sizeof b);
    } else {
        path_Free(moved);
    }
    // Reset only after the transform has been used above; the early return on failure leaves the
    // matrix untouched.
    ob_MatrixIdentity(o->matrix);
    o->flags |= OB_DIRTY;
    return 0;
}
