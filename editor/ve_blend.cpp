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
    RenderAttrs* work = rdr_New();
    if (!work || rdr_Copy(work, ra) != 0) {
        if (work) rdr_Free(work);
        for (Ll2Node* q = paths->head; q; q = q->next) path_Free(static_cast<PathRecord*>(q->data));
        ll2_destroy(paths, nullptr, nullptr);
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
    // Dashes: the longer vector's length; missing places start at A's or 0.
    std::vector<float> da = dash_values(ra->dash), db = dash_values(rb->dash);
    bool dash_differs = !rdr_DashEqual(&ra->dash, &rb->dash);
    std::vector<Channel> dash;
    float dash_offset = ra->dash.offset, d_offset = 0;
    if (dash_differs) {
        size_t len = std::max(da.size(), db.size());
        for (size_t i = 0; i < len; i++) {
            if (i < da.size() && i < db.size()) dash.push_back({da[i], (db[i] - da[i]) / n});
            else if (i < da.size()) dash.push_back({da[i], da[i]});
            else dash.push_back({0, db[i]});
        }
        if (ra->dash.offset != rb->dash.offset) d_offset = (rb->dash.offset - ra->dash.offset) / n;
    }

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
            GrowArray* vec = dash.empty() ? nullptr : array_create(uint32_t(dash.size()), sizeof(float));
            if (!dash.empty() && !vec) {
                path_Free(path);
                vt_Trace("ve_blend", __LINE__, "Couldn't resize line dash dda");
                break;
            }
            for (const Channel& c : dash) array_append(vec, &c.value);
            DashRecord d{dash_offset, vec};
            rdr_DashCopy(&work->dash, &d);
            array_destroy(vec);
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
        for (Channel& c : dash) c.value += c.step;
        dash_offset += d_offset;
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
