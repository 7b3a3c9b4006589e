// ob_bch_reflow.cpp - restacking a bullet chart's views while one of them
// changes size, growing the frame by what the stack overflows.
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "text/txt_layout.h"

// ---- reflow while a bullet view changes size -------------------------------------------------

// Restacks the views after one of them takes a new frame (width, height,
// x, y, as a view's frame): the others move, the changed view's new
// position goes into new_frame, and a stack taller than the frame (wider
// when vertical) grows the frame by the overflow from its origin corner:
// the bottom edge moves down (the right edge right when vertical).
int ob_bch_Reflow(DrawObject* o, TextView* view, float new_frame[4]) {
    ShapeInfo* si = ob_ShapeInfo(o);
    BchDisplay* x = si ? bch_ext(o) : nullptr;
    auto* d = o ? static_cast<BchKindData*>(o->kind_data) : nullptr;
    if (!x || !d || !new_frame) return -1;
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    bool vertical = view ? view->horizontal == 0 : false;
    auto size_of = [&](TextView* v) {
        if (v == view) return vertical ? new_frame[0] : new_frame[1];
        return vertical ? v->frame_w : v->frame_h;
    };
    auto stack = [&](float extent) {
        float remaining = extent;
        for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
            auto* v = static_cast<TextView*>(n->data);
            remaining -= size_of(v);
            float& pos = v == view ? (vertical ? new_frame[2] : new_frame[3]) : (vertical ? v->frame_x : v->frame_y);
            pos = remaining;
        }
        return remaining;
    };
    float remaining = stack(vertical ? b[2] - b[0] : b[3] - b[1]);
    if (remaining >= 0) return 0;
    // The frame grows by the overflow away from its origin (the page's y
    // grows downward: the bottom edge moves down, the top stays).
    float over = -remaining;
    float r[4] = {b[0], b[1], b[2], b[3]};
    if (vertical) r[2] += over;
    else r[3] += over;
    PathRecord* grown = path_NewRect(r);
    if (!grown) return -1;
    stack(vertical ? r[2] - r[0] : r[3] - r[1]);
    path_Free(d->frame);
    d->frame = grown;
    path_BBox(grown, d->bounds);
    d->origin[0] = d->bounds[0];
    d->origin[1] = d->bounds[1];
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ob_Notify(o, NT_RESHAPE);
    return 0;
}
