// ve_guides.cpp - guides and grid snap of a drawing (ve_guides.h).
#include "editor/ve_guides.h"

#include <cmath>
#include <cstdlib>

#include "core/rlist.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_geom.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "kit/glx_draw.h"
#include "kit/glx_mem.h"

namespace {

const float kGuideReach = 2880;   // a guide runs across the page this far each way

void guide_band(int vertical, float at, float rect[4]) {
    if (vertical) {
        rect[0] = at - 0.5f, rect[2] = at + 0.5f;
        rect[1] = -kGuideReach, rect[3] = kGuideReach;
    } else {
        rect[1] = at - 0.5f, rect[3] = at + 0.5f;
        rect[0] = -kGuideReach, rect[2] = kGuideReach;
    }
}

void redraw_after(Vrect* drawing) {
    ve_DrawSelectionHandlesHere(drawing);
    vr_repaint_views(drawing);
}

int add_guide(Vrect* drawing, int vertical, float at) {
    VeGuides* g = ve_GuidesOf(drawing, 1);
    if (!g || !std::isfinite(at) || ve_GuideInsert(g, vertical, at) < 0) return -1;
    float band[4];
    guide_band(vertical, at, band);
    ve_InvalidateRect(drawing, band);
    redraw_after(drawing);
    return 0;
}

int remove_guide(Vrect* drawing, int vertical, int index, int redraw) {
    VeGuides* g = ve_GuidesOf(drawing, 0);
    if (!g) return 0;
    int count = vertical ? g->x_count : g->y_count;
    if (index < 0 || index >= count) return 0;
    float band[4];
    guide_band(vertical, (vertical ? g->x : g->y)[index], band);
    ve_InvalidateRect(drawing, band);
    ve_GuideRemoveAt(g, vertical, index);
    if (redraw) redraw_after(drawing);
    return 0;
}

}  // namespace

VeGuides* ve_GuidesOf(Vrect* drawing, int make) {
    if (!drawing) return nullptr;
    if (!ve_Views(drawing, make)) return nullptr;
    if (!drawing->views->guides && make) drawing->views->guides = ve_GuidesNew();
    return drawing->views->guides;
}

int ve_SetGuideFlags(Vrect* drawing, int snap, int show, int lock) {
    if (!drawing) return -1;
    auto set = [&](uint32_t bit, int on) {
        if (on) drawing->flags |= bit;
        else drawing->flags &= ~bit;
    };
    set(VE_SNAP_GUIDES, snap);
    set(VE_GUIDES_SHOWN, show);
    set(VE_GUIDES_LOCKED, lock);
    return 0;
}

int ve_SetGridSnap(Vrect* drawing, int snap, float x_spacing, float y_spacing) {
    if (!drawing) return -1;
    // Spacings are stored as given (a spacing of 0 or less has no grid
    // points: snapping and the dots pass it by), but for one that is not
    // finite, which the drawing's file could not hold.
    if (!std::isfinite(x_spacing) || !std::isfinite(y_spacing)) return -1;
    if (vr_OwnProps(drawing) != 0 || !drawing->props) return -1;
    drawing->props->grid[0] = x_spacing;
    drawing->props->grid[1] = y_spacing;
    if (snap) drawing->flags |= VE_SNAP_GRID;
    else drawing->flags &= ~VE_SNAP_GRID;
    return 0;
}

int ve_AddVerticalGuide(Vrect* drawing, float x) { return add_guide(drawing, 1, x); }
int ve_AddHorizontalGuide(Vrect* drawing, float y) { return add_guide(drawing, 0, y); }
int ve_RemoveVerticalGuide(Vrect* drawing, int index, int redraw) { return remove_guide(drawing, 1, index, redraw); }
int ve_RemoveHorizontalGuide(Vrect* drawing, int index, int redraw) {
    return remove_guide(drawing, 0, index, redraw);
}

int ve_RemoveVerticalGuideNear(Vrect* drawing, float x) {
    int i = ve_GuideNear(ve_GuidesOf(drawing, 0), 1, x, vt_SnapDistance(drawing));
    return i < 0 ? 0 : remove_guide(drawing, 1, i, 1);
}

int ve_RemoveHorizontalGuideNear(Vrect* drawing, float y) {
    int i = ve_GuideNear(ve_GuidesOf(drawing, 0), 0, y, vt_SnapDistance(drawing));
    return i < 0 ? 0 : remove_guide(drawing, 0, i, 1);
}

int ve_DamageGuides(Vrect* drawing) {
    VeGuides* g = ve_GuidesOf(drawing, 0);
    if (!g) return 0;
    RectList* region = rlist_create();
    if (!region) return -1;
    float band[4];
    for (int i = 0; i < g->x_count; i++) {
        guide_band(1, g->x[i], band);
        rlist_add(region, band[0], band[1], band[2], band[3]);
    }
    for (int i = 0; i < g->y_count; i++) {
        guide_band(0, g->y[i], band);
        rlist_add(region, band[0], band[1], band[2], band[3]);
    }
    ve_InvalidateRegion(drawing, region);
    redraw_after(drawing);
    rlist_destroy(region);
    return 0;
}

int ve_ToggleGuides(Vrect* drawing) {
    if (!drawing) return -1;
    drawing->flags ^= VE_GUIDES_SHOWN;
    return ve_DamageGuides(drawing);
}

int ve_DrawGuides(Vrect* drawing) {
    VeGuides* g = ve_GuidesOf(drawing, 0);
    if (!g || g->x_count + g->y_count == 0) return 0;
    PathRecord* path = path_New(unsigned(2 * (g->x_count + g->y_count)));
    if (!path) return -1;
    for (int i = 0; i < g->x_count; i++) {
        path_AddElement(path, PATH_MOVETO, double(g->x[i]), double(-kGuideReach));
        path_AddElement(path, PATH_LINETO, double(g->x[i]), double(kGuideReach));
    }
    for (int i = 0; i < g->y_count; i++) {
        path_AddElement(path, PATH_MOVETO, double(-kGuideReach), double(g->y[i]));
        path_AddElement(path, PATH_LINETO, double(kGuideReach), double(g->y[i]));
    }
    // Drawn in the page space the drawing is being drawn in (the view's
    // matrix is already on the device).
    dev_GSave();
    GState gs{};
    gs.line_width = 0;
    gs.color[1] = 0, gs.color[2] = 0, gs.color[3] = 100;
    dev_SetGState(GS_LINE_WIDTH | GS_COLOR, &gs);
    dev_StrokePath(path, nullptr);
    dev_GRestore();
    path_Free(path);
    return 0;
}

int ve_SnapPointToGuides(Vrect* drawing, float point[2]) {
    VeGuides* g = ve_GuidesOf(drawing, 0);
    if (g) ve_GuideSnapPoint(g, vt_SnapDistance(drawing), point);
    return 0;
}

int ve_SnapRectToGuides(Vrect* drawing, const float rect[4], float* dx, float* dy) {
    *dx = *dy = 0;
    VeGuides* g = ve_GuidesOf(drawing, 0);
    return g ? ve_GuideSnapRect(g, vt_SnapDistance(drawing), rect, dx, dy) : 0;
}

int ve_DragGuide(Vrect* drawing, DeviceEvent* press) {
    VeGuides* g = ve_GuidesOf(drawing, 0);
    if (!g || !(drawing->flags & VE_GUIDES_SHOWN)) return 0;
    DrawDevice* device = vt_Device(drawing);
    if (!device) return 0;
    float at[2];
    if (ve_DevicePointToPage(drawing, press, 0, at) != 0) return -1;
    DeviceEvent ev{};
    if (vt_NextEvent(device, &ev, 0) != 0) return -1;
    if (ev.type != DEV_EV_DRAG) return 0;   // a click
    float distance = vt_SnapDistance(drawing);
    int vertical = 1;
    int index = ve_GuideNear(g, 1, at[0], distance);
    if (index < 0) {
        vertical = 0;
        index = ve_GuideNear(g, 0, at[1], distance);
    }
    if (index < 0) return 0;
    remove_guide(drawing, vertical, index, 1);

    // The line at the pointer: black in exclusive-or, which the device
    // draws as an inversion of what lies below, so that it shows on any
    // background and drawing it again takes it away.  (White would be
    // inverted twice: nothing on the screen.)  Each drawing opens the
    // area's port afresh, in device pixels: while the drag waited for the
    // pointer, other drawing (the repaint of the guide's old place, the
    // rulers' pointer marks) took the port over.  Drawn outside the
    // window's paint, it goes to the screen at once.
    auto line = [&](int x, int y) {
        if (dev_SetCurrent(device) != 0) return;
        dev_GSave();
        GState gs{};
        gs.line_width = 0;
        gs.raster_op = 12;
        dev_SetGState(GS_LINE_WIDTH | GS_COLOR | GS_RASTER_OP, &gs);
        if (PathRecord* p = path_New(2)) {
            if (vertical) {
                path_AddElement(p, PATH_MOVETO, x + 0.5, 0.0);
                path_AddElement(p, PATH_LINETO, x + 0.5, double(device->height));
            } else {
                path_AddElement(p, PATH_MOVETO, 0.0, y + 0.5);
                path_AddElement(p, PATH_LINETO, double(device->width), y + 0.5);
            }
            dev_StrokePath(p, nullptr);
            path_Free(p);
        }
        dev_GRestore();
        if (dev_Kind(device) == DEV_KIND_WINDOW) glx_DrawFlush();
    };
    int lx = ev.x, ly = ev.y;
    line(lx, ly);
    int consumed = 0;
    DeviceEvent last = ev;
    for (;;) {
        line(lx, ly);   // removed
        if (ev.type == DEV_EV_OUTSIDE ||
            (vertical ? (ev.x < 0 || ev.x > device->width) : (ev.y < 0 || ev.y > device->height)))
            break;   // dragged out of the view: the guide stays removed
        if (ev.type >= 16) {
            consumed = 1;
            last = ev;
            break;
        }
        if (ev.type != DEV_EV_DRAG && ev.type != DEV_EV_MOTION) break;
        lx = ev.x, ly = ev.y;
        line(lx, ly);
        if (vt_NextEvent(device, &ev, 0) != 0) {
            line(lx, ly);
            break;
        }
    }
    if (consumed) {
        float to[2];
        ve_DevicePointToPage(drawing, &last, 0, to);
        add_guide(drawing, vertical, vertical ? to[0] : to[1]);
    }
    return consumed;
}
