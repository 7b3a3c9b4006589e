// ve_blend.cpp - blend of two objects (ve_blend.h).
#include "editor/ve_blend.h"

#include <cmath>
#include <vector>

#include "core/array.h"
#include "core/ll2.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_undo.h"

namespace {

const RenderAttrs* render_of(DrawObject* o) {
    return o && o->attrs ? o->attrs->render_attrs : nullptr;
}

std::vector<float> dash_values(const DashRecord& d) {
    std::vector<float> out;
    if (!d.vector) return out;
    for (uint32_t i = 0; i < array_count(d.vector); i++) out.push_back(*static_cast<float*>(array_at(d.vector, i)));
    return out;
}

struct Channel {
    float value, step;
};

}  // namespace

int ve_Blend(Vrect* drawing, int steps) {
    Ll2List* sel = ve_Selection(drawing);
    if (!sel || sel->count != 2) {
        qve_ShowActionLabel("QVE_BLEND");
        return -1;
    }
    if (steps < 1) return 0;
    auto* A = static_cast<DrawObject*>(sel->head->data);
    auto* B = static_cast<DrawObject*>(sel->head->next->data);
    PathRecord* pa = ob_DevicePath(A);
    PathRecord* pb = ob_DevicePath(B);
    if (!pa || !pb) return 0;
    Ll2List* paths = path_BlendMulti(pa, pb, int16_t(steps > 32767 ? 32767 : steps));
    if (!paths || paths->count == 0) {
        if (paths) ll2_destroy(paths, nullptr, nullptr);
        return 0;
    }
    const RenderAttrs* ra = render_of(A);
    const RenderAttrs* rb = render_of(B);
    if (!ra || !rb) {
        for (Ll2Node* n = paths->head; n; n = n->next) path_Free(static_cast<PathRecord*>(n->data));
        ll2_destroy(paths, nullptr, nullptr);
        return -1;
    }
    int n = steps;
    auto free_paths = [&] {
        for (Ll2Node* q = paths->head; q; q = q->next) path_Free(static_cast<PathRecord*>(q->data));
        ll2_destroy(paths, nullptr, nullptr);
    };
    // The dash pattern steps only when the two vectors differ (one
    // missing, other lengths, an element different); the offset then
    // steps too when the offsets differ.  The working vector has the
    // longer one's length; places beyond the shorter one start at A's
    // element (stepping by it) or at 0 (stepping by B's).
    std::vector<float> da = dash_values(ra->dash), db = dash_values(rb->dash);
    const bool dash_differs = !rdr_DashVectorEqual(ra->dash.vector, rb->dash.vector);
    const uint32_t dash_len = uint32_t(std::max(da.size(), db.size()));
    GrowArray* dash = nullptr;        // the working dash vector
    GrowArray* dash_step = nullptr;   // its step per element
    float dash_offset = ra->dash.offset, d_offset = 0;
    if (dash_differs) {
        dash = array_create(0, sizeof(float));
        dash_step = dash ? array_create(0, sizeof(float)) : nullptr;
        const char* fault = nullptr;
        if (!dash || !dash_step) fault = "Couldn't allocate line dash";
        else if (array_set_length(dash, dash_len) != 0) fault = "Couldn't resize line dash dda";
        else if (array_set_length(dash_step, dash_len) != 0) fault = "Couldn't resize dash diff dda";
        if (fault) {
            array_destroy(dash);
            array_destroy(dash_step);
            free_paths();
            return vt_Trace("ve_blend", __LINE__, fault);
        }
        for (uint32_t i = 0; i < dash_len; i++) {
            float start, step;
            if (i < da.size() && i < db.size()) start = da[i], step = (db[i] - da[i]) / n;
            else if (i < da.size()) start = step = da[i];
            else start = 0, step = db[i];
            *static_cast<float*>(array_at(dash, i)) = start;
            *static_cast<float*>(array_at(dash_step, i)) = step;
        }
        if (ra->dash.offset != rb->dash.offset) d_offset = (rb->dash.offset - ra->dash.offset) / n;
    }
    RenderAttrs* work = rdr_New();
    if (!work || rdr_Copy(work, ra) != 0) {
        if (work) rdr_Free(work);
        array_destroy(dash);
        array_destroy(dash_step);
        free_paths();
        return vt_Trace("ve_blend", __LINE__, "Couldn't allocate line dash");
    }
    // Drop the selection's handles; the steps are selected as they come.
    sel_list_update(drawing, 0);

    float d_width = ra->line_width != rb->line_width ? (rb->line_width - ra->line_width) / n : 0;
    float d_flat = ra->flatness != rb->flatness ? (rb->flatness - ra->flatness) / n : 0;
    float d_miter = ra->miter_limit != rb->miter_limit ? (rb->miter_limit - ra->miter_limit) / n : 0;
    // Colours as float channels from A's toward B's.
    auto channels = [&](const Paint& a, const Paint& b, Channel out[3], bool* both_solid) {
        *both_solid = a.kind == PAINT_SOLID && b.kind == PAINT_SOLID;
        if (!*both_solid) return;
        uint8_t ac[3] = {0, 0, 0}, bc[3] = {0, 0, 0};
        clr_ToRGB(&a.u.color, &ac[0], &ac[1], &ac[2]);
        clr_ToRGB(&b.u.color, &bc[0], &bc[1], &bc[2]);
        for (int i = 0; i < 3; i++) out[i] = {float(ac[i]), (float(bc[i]) - float(ac[i])) / n};
    };
    Channel line[3], fill[3];
    bool line_solid, fill_solid;
    channels(ra->line_paint, rb->line_paint, line, &line_solid);
    channels(ra->fill_paint, rb->fill_paint, fill, &fill_solid);
    if (!line_solid) {
        rdr_PaintCopy(&work->line_paint, &ra->line_paint);
        work->line_paint.kind = PAINT_SOLID;
        clr_SetRGB(&work->line_paint.u.color, 0, 0, 0);
    }
    if (!fill_solid) work->fill_paint.kind = PAINT_HOLLOW;

    Ll2List* made = ll2_create();
    int k = 0;
    for (Ll2Node* q = paths->head; q; q = q->next, k++) {
        auto* path = static_cast<PathRecord*>(q->data);
        q->data = nullptr;
        // The working attributes of this step.
        if (line_solid) clr_SetRGB(&work->line_paint.u.color, unsigned(line[0].value), unsigned(line[1].value),
                                   unsigned(line[2].value));
        if (fill_solid) clr_SetRGB(&work->fill_paint.u.color, unsigned(fill[0].value), unsigned(fill[1].value),
                                   unsigned(fill[2].value));
        if (dash_differs) {
            DashRecord d{dash_offset, dash_len ? dash : nullptr};
            rdr_DashCopy(&work->dash, &d);
        }
        DrawObject* o = ob_path_New(path, ve_NewObjectAttributes(drawing), drawing->obm);
        if (!o) {
            path_Free(path);
            vt_Trace("ve_blend", __LINE__, "Couldn't create object");
            break;
        }
        ve_InsertFront(drawing, o);
        AttrItem set[2] = {};
        set[0].id = AT_RENDER;
        set[0].v.p = work;
        ob_SetAttrsV(o, set);
        ve_SelectObject(drawing, o, 1, 0);
        if (made) ll2_append(made, o);
        // One step further.
        if (dash_differs) {
            for (uint32_t i = 0; i < dash_len; i++)
                *static_cast<float*>(array_at(dash, i)) += *static_cast<float*>(array_at(dash_step, i));
            dash_offset += d_offset;
        }
        for (int i = 0; i < 3; i++) fill[i].value += fill[i].step, line[i].value += line[i].step;
        work->line_width += d_width;
        work->flatness += d_flat;
        work->miter_limit += d_miter;
        if (k == n / 2) {
            work->line_cap = rb->line_cap;
            work->line_join = rb->line_join;
            work->fill_rule = rb->fill_rule;
        }
    }
    for (Ll2Node* q = paths->head; q; q = q->next)
        if (q->data) path_Free(static_cast<PathRecord*>(q->data));
    ll2_destroy(paths, nullptr, nullptr);
    rdr_Free(work);
    array_destroy(dash);
    array_destroy(dash_step);

    // The steps are one creation; then the group of A, the steps and B
    // (its own undo record) with B in front.  B goes to the front before
    // the creation is recorded: the record keeps the object behind each
    // step, and its redo puts the steps back there, so it must see the
    // order the blend leaves (B in front of the steps, not behind them).
    ve_DeselectObject(drawing, A, 0);
    ve_DeselectObject(drawing, B, 0);
    ve_BringToFront(drawing, B);
    ve_RecordEdit(drawing, EC_CREATE, 1);
    ve_SelectObject(drawing, A, 1, 0);
    ve_SelectObject(drawing, B, 1, 0);
    ve_SelectionHandlesRebuild(drawing);
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    vr_repaint_views(drawing);
    if (made) ll2_destroy(made, nullptr, nullptr);
    return ve_GroupSelection(drawing);
}
