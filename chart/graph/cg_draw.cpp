// cg_draw.cpp - the chart's drawing primitives: mapping, clipping, shading,
// paints and the path objects of bars, lines, areas, axes, grids, pie
// slices and hi-lo marks.
#include "chart/graph/cg_draw.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chart/graph/cg_series.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"

// ============================================================ trace

static char g_lastTrace[160];

// The text goes into one static buffer of 160 bytes, so longer messages are cut and each call
// replaces the one before. Setting KV_CHART_TRACE to any value, even an empty one, also echoes the
// message to stderr.
void zchTrace(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(g_lastTrace, sizeof g_lastTrace, format, ap);
    va_end(ap);
    if (std::getenv("KV_CHART_TRACE")) std::fputs(g_lastTrace, stderr);
}

// Returns the trace buffer itself, not a copy: the text changes with the next zchTrace, and is
// empty before the first.
const char* zchLastTrace() { return g_lastTrace; }

// ============================================================ the drawing

Vrect* zchGraphDrawing(const ChartGraph* graph)
{
    // The graph's own target wins over the current scene's drawing. The result may be null when
    // there is no presentation or scene, so callers test it before reaching into it.
    if (graph && graph->target) return graph->target;
    Presentation* p = pres_Current();
    if (!p) return nullptr;
    Scene* s = pres_CurrentScene(p);
    return s ? s->drawing : nullptr;
}

// ============================================================ mapping

static const ChartAxis* yAxisOf(const ChartGraph* g, int flags)
{
    if (!g->axes) return nullptr;
    // A graph that asks for the second value axis but has none falls back to the first. The result
    // can still be null, and the mapping functions then leave values unscaled.
    return (flags & ZCH_TF_Y2) && g->axes->y2Axis ? g->axes->y2Axis : g->axes->y1Axis;
}

// The steps run in a fixed order: logarithm, scale, swap, translate. Data y grows upwards and page
// y downwards, hence the subtraction. With origin (100, 400), x scale 2 and y scale 0.5, the point
// (10, 100) becomes (20, 50) and lands at (120, 350); with the swap it lands at (150, 380).
// Without flags or axes the point is passed through unchanged.
void zchMapPoint(const ChartGraph* graph, const double in[2], double out[2], int flags)
{
    double x = in[0], y = in[1];
    const AxisLayout* a = graph ? graph->axes : nullptr;
    if (flags && a) {
        // Zero and negative values have no logarithm and are put at 0, the same place as the value
        // 1.
        if ((flags & ZCH_TF_LOG) && y != 0) y = y > 0 ? std::log10(y) : 0;
        if (flags & ZCH_TF_SCALE) {
            const ChartAxis* ya = yAxisOf(graph, flags);
            if (a->xAxis) x *= a->xAxis->scale;
            if (ya) y *= ya->scale;
        }
        // Swapping comes after scaling, so each value has already been multiplied by the scale of
        // its own axis.
        if (flags & ZCH_TF_SWAP) {
            double t = x;
            x = y;
            y = t;
        }
        if (flags & ZCH_TF_TRANSLATE) {
            x = a->originX + x;
            y = a->originY - y;
        }
    }
    out[0] = x;
    out[1] = y;
}

// Maps like zchMapPoint, but the input corner is the lower one in data terms and the output corner
// is the upper left one on the page. With origin (100, 400) and scales of 1, {10, 0, 20, 50}
// becomes {110, 350, 20, 50}.
void zchMapRect(const ChartGraph* graph, const double in[4], double out[4], int flags)
{
    double x = in[0], y = in[1], w = in[2], h = in[3];
    const AxisLayout* a = graph ? graph->axes : nullptr;
    if (flags && a) {
        if (flags & ZCH_TF_LOG) {
            // The top of the bar in logarithms, then its height from there.
            double top = y + h;
            if (y > 0) y = std::log10(y);
            else if (y < 0) y = 0;
            // A height cannot be put into logarithms by itself, so it is the difference of the two
            // mapped ends: y 10 and height 90 give 1 and log10(100) - 1 = 1. A height of 0 stays
            // 0.
            if (h != 0) h = (top > 0 ? std::log10(top) : 0) - y;
        }
        if (flags & ZCH_TF_SCALE) {
            const ChartAxis* ya = yAxisOf(graph, flags);
            if (a->xAxis) {
                x *= a->xAxis->scale;
                w *= a->xAxis->scale;
            }
            if (ya) {
                y *= ya->scale;
                h *= ya->scale;
            }
        }
        if (flags & ZCH_TF_SWAP) {
            double t = x;
            x = y;
            y = t;
            t = w;
            w = h;
            h = t;
        }
        if (flags & ZCH_TF_TRANSLATE) {
            x = a->originX + x;
            // The height is taken off as well, because the page rectangle is held by its top edge.
            y = a->originY - (y + h);
        }
    }
    out[0] = x;
    out[1] = y;
    out[2] = w;
    out[3] = h;
}

// Scales a distance only: no logarithm and no origin. alongX is the direction on the page, so with
// the swap a horizontal distance belongs to the value axis. With a y scale of 0.5, a length of 100
// along x under ZCH_TF_SWAP gives 50.
double zchMapLength(const ChartGraph* graph, double length, int alongX, int flags)
{
    const AxisLayout* a = graph ? graph->axes : nullptr;
    if (!(flags & ZCH_TF_SCALE) || !a) return length;
    bool swap = (flags & ZCH_TF_SWAP) != 0;
    bool useY = (!alongX && !swap) || (alongX && swap);
    if (useY) {
        const ChartAxis* ya = yAxisOf(graph, flags);
        return ya ? length * ya->scale : length;
    }
    return a->xAxis ? length * a->xAxis->scale : length;
}

// ============================================================ clipping

void zchLineRectCross(const double p1[2], const double p2[2], const double r[4], double* yLeft,
                      double* yRight, double* xTop, double* xBottom)
{
    // The division below needs a slope, so a vertical line is answered here. Its yLeft and yRight
    // are placeholders, as are xTop and xBottom of a horizontal line; the caller must leave them
    // out.
    if (p1[0] == p2[0]) {
        *yLeft = *yRight = 0;
        *xTop = *xBottom = p1[0];
        return;
    }
    // The line is written as y = m * x + b and solved at the four edges. It is treated as endless,
    // so a crossing may lie outside both the segment and the rectangle.
    double m = (p2[1] - p1[1]) / (p2[0] - p1[0]);
    double b = p1[1] - m * p1[0];
    *yLeft = m * r[0] + b;
    *yRight = m * (r[0] + r[2]) + b;
    if (m != 0) {
        *xTop = (r[1] - b) / m;
        *xBottom = (r[1] + r[3] - b) / m;
    } else {
        *xTop = *xBottom = 0;
    }
}

static bool inside(const double r[4], double x, double y)
{
    // Points on the border count as inside here, unlike in strictlyInside.
    return x >= r[0] && x <= r[0] + r[2] && y >= r[1] && y <= r[1] + r[3];
}

static bool strictlyInside(const double r[4], const double p[2])
{
    // The border is excluded, so a point on an edge is handled through the crossings rather than
    // kept as an inner end.
    return p[0] > r[0] && p[0] < r[0] + r[2] && p[1] > r[1] && p[1] < r[1] + r[3];
}

// Returns 0 when nothing is kept, 1 when the whole segment is inside, 2 when only p1 is strictly
// inside, 3 when only p2 is, and 4 when the kept part runs between two crossings. The kept part
// runs from q1 to q2 in the direction from p1 to p2, which zchClipPolyline needs to join its
// pieces.
int zchClipSegment(const double r[4], const double p1[2], const double p2[2], double q1[2],
                   double q2[2])
{
    double x0 = std::fmin(p1[0], p2[0]), x1 = std::fmax(p1[0], p2[0]);
    double y0 = std::fmin(p1[1], p2[1]), y1 = std::fmax(p1[1], p2[1]);
    double rx1 = r[0] + r[2], ry1 = r[1] + r[3];
    // The ends are copied unchanged in this case, so neighbouring segments still share
    // bit-identical points.
    if (x0 >= r[0] && x1 <= rx1 && y0 >= r[1] && y1 <= ry1) {
        q1[0] = p1[0], q1[1] = p1[1], q2[0] = p2[0], q2[1] = p2[1];
        return 1;
    }
    // A quick rejection: the bounding box of the segment lies wholly to one side of the rectangle.
    if (x1 < r[0] || x0 > rx1 || y1 < r[1] || y0 > ry1) return 0;
    // A vertical segment crosses the top and bottom edges at its own x.
    double yl, yr, xt, xb;
    zchLineRectCross(p1, p2, r, &yl, &yr, &xt, &xb);
    double c[2][2];
    int n = 0;
    // These two flags keep the placeholder zeros of zchLineRectCross from being taken for real
    // crossings.
    bool vertical = p1[0] == p2[0];
    bool horizontal = p1[1] == p2[1];
    if (!vertical && yl >= r[1] && yl <= ry1 && n < 2) c[n][0] = r[0], c[n][1] = yl, n++;
    if (!vertical && yr >= r[1] && yr <= ry1 && n < 2) c[n][0] = rx1, c[n][1] = yr, n++;
    if (!horizontal && xt >= r[0] && xt <= rx1 && n < 2) c[n][0] = xt, c[n][1] = r[1], n++;
    if (!horizontal && xb >= r[0] && xb <= rx1 && n < 2) c[n][0] = xb, c[n][1] = ry1, n++;
    if (n == 0) return 0;
    // Both entries must hold a point from here on, so a single crossing is used twice.
    if (n == 1) c[1][0] = c[0][0], c[1][1] = c[0][1];
    // Crossings belong to the endless line; this keeps those that lie on the segment. The small
    // tolerance absorbs the rounding of the slope arithmetic, which could otherwise push a
    // crossing at an end just outside.
    auto inBox = [&](const double* q) {
        return q[0] >= x0 - 1e-9 && q[0] <= x1 + 1e-9 && q[1] >= y0 - 1e-9 && q[1] <= y1 + 1e-9;
    };
    if (strictlyInside(r, p1)) {
        q1[0] = p1[0], q1[1] = p1[1];
        // From an inner point the endless line leaves the rectangle both ways, and only the
        // crossing towards p2 is on the segment. For the rectangle {0, 0, 10, 10}, p1 (5, 5) and
        // p2 (15, 5), the crossings are (0, 5) and (10, 5); the first fails the box test, so q2 is
        // (10, 5).
        const double* e = inBox(c[0]) ? c[0] : c[1];
        q2[0] = e[0], q2[1] = e[1];
        return 2;
    }
    if (strictlyInside(r, p2)) {
        q2[0] = p2[0], q2[1] = p2[1];
        const double* e = inBox(c[0]) ? c[0] : c[1];
        q1[0] = e[0], q1[1] = e[1];
        return 3;
    }
    // With no end strictly inside, both crossings must be on the segment. One that only touches an
    // edge from outside, such as (10, 5) to (15, 5) against {0, 0, 10, 10}, gives nothing.
    if (!inBox(c[0]) || !inBox(c[1])) return 0;
    auto d = [](const double* q, const double* p, int i) { return std::fabs(q[i] - p[i]); };
    // The crossings were collected by edge, not by direction, so their distances from both ends
    // decide which comes first. For (-5, 5) to (15, 5) against {0, 0, 10, 10}, c[1] at x 10 is
    // further from p1 than c[0] at x 0, and the result runs from 0 to 10.
    bool c1Further = d(c[1], p1, 0) >= d(c[0], p1, 0) && d(c[1], p1, 1) >= d(c[0], p1, 1);
    bool c0NearerP2 = d(c[0], p2, 0) <= d(c[1], p2, 0) && d(c[0], p2, 1) <= d(c[1], p2, 1);
    if (c1Further) {
        if (c0NearerP2 && !(c[0][0] == c[1][0] && c[0][1] == c[1][1])) return 0;
        q1[0] = c[0][0], q1[1] = c[0][1], q2[0] = c[1][0], q2[1] = c[1][1];
        return 4;
    }
    if (c0NearerP2) {
        q1[0] = c[1][0], q1[1] = c[1][1], q2[0] = c[0][0], q2[1] = c[0][1];
        return 4;
    }
    return 0;
}

// Returns the number of points written. Each segment adds at most two, so out needs room for 2 * n
// points and starts, if given, for 2 * n bytes. A 1 in starts marks the first point of a new
// piece, a 0 a point joined to the one before it.
int zchClipPolyline(const double r[4], const double* pts, int n, int closed, double* out,
                    uint8_t* starts)
{
    if (n <= 0) return 0;
    if (n == 1) {
        // A single point has no segment to clip, so it is kept or dropped whole; a point on the
        // border is kept.
        if (!inside(r, pts[0], pts[1])) return 0;
        out[0] = pts[0], out[1] = pts[1];
        if (starts) starts[0] = 1;
        return 1;
    }
    // Each visible piece of the line is written as it is met; a piece that
    // does not continue from the last point written starts where it enters,
    // so the output keeps the order of the line.  An open line's last point
    // is not joined back to its first.
    int count = 0;
    // A closed line has one segment more, from the last point back to the first; i % n below turns
    // index n into 0 for it.
    int segments = closed ? n : n - 1;
    for (int i = 1; i <= segments; i++) {
        const double* a = pts + 2 * (i - 1);
        const double* b = pts + 2 * (i % n);
        double q1[2], q2[2];
        int res = zchClipSegment(r, a, b, q1, q2);
        if (res == 0) continue;
        // An exact comparison is enough for a shared point strictly inside the rectangle:
        // zchClipSegment copies it unchanged as the end of one segment and as the start of the
        // next.
        bool joins = count > 0 && out[2 * count - 2] == q1[0] && out[2 * count - 1] == q1[1];
        if (!joins) {
            out[2 * count] = q1[0], out[2 * count + 1] = q1[1];
            if (starts) starts[count] = 1;
            count++;
        }
        out[2 * count] = q2[0], out[2 * count + 1] = q2[1];
        if (starts) starts[count] = 0;
        count++;
        if (count >= 2 * n - 1) break;
    }
    return count;
}

// The overlap of {0, 0, 10, 10} and {5, 5, 10, 10} is {5, 5, 5, 5}. Rectangles that do not meet
// give a negative width or height rather than an empty result.
void zchRectIntersect(const double a[4], const double b[4], double out[4])
{
    double x = std::fmax(a[0], b[0]), y = std::fmax(a[1], b[1]);
    double r = std::fmin(a[0] + a[2], b[0] + b[2]);
    double btm = std::fmin(a[1] + a[3], b[1] + b[3]);
    out[0] = x;
    out[1] = y;
    out[2] = r - x;
    out[3] = btm - y;
}

// ============================================================ colours

void zchShadeColour(const ColorValue* colour, double factor, ColorValue* out)
{
    // The colour is read completely before out is written, so both may be the same object. Results
    // are held to 0..255 and the fraction is dropped: 255 at a factor of 0.3 is 76.5 and becomes
    // 76, and 200 at 1.5 becomes 255.
    uint8_t r = 0, g = 0, b = 0;
    clr_ToRGB(colour, &r, &g, &b);
    auto f = [factor](uint8_t v) {
        double x = v * factor;
        if (x < 0) x = 0;
        if (x > 255) x = 255;
        return unsigned(x);
    };
    clr_SetRGB(out, f(r), f(g), f(b));
}

// Turns a series number or paint kind into a palette position. The sign is ignored: 1 gives 24,
// and both 10 and -10 give 33. Position PALETTE_COLOURS goes back to 24, so charts with many
// series reuse colours.
int zchPaletteIndex(int kind)
{
    if (kind < 0) kind = -kind;
    int index = kind + 23;
    if (index < 0) index = 0;
    // Past the palette's end the kinds walk the further colours again.
    if (index >= PALETTE_COLOURS) index = 24 + (index - 24) % (PALETTE_COLOURS - 24);
    return index;
}

void zchPaletteColour(int index, ColorValue* out)
{
    Palette* p = clr_CurrentPalette();
    // Without a current palette the built-in one is used. A position that has no entry comes out
    // black, since the components start at 0.
    if (!p) p = txt_BuiltinPalette();
    const ColorValue* c = clr_PaletteEntry(p, unsigned(index));
    uint8_t r = 0, g = 0, b = 0;
    if (c) clr_ToRGB(c, &r, &g, &b);
    // The colour is stored as plain components, so out does not depend on the palette entry it was
    // read from.
    clr_SetRGB(out, r, g, b);
}

// ============================================================ attributes

static void setSolidFill(RenderAttrs* r, const ColorValue* c)
{
    // The old paint is freed while its kind still tells what the union holds; overwriting kind or
    // colour first would lose that. The same order is kept in the other three setters.
    rdr_PaintFree(&r->fill_paint);
    r->fill_paint.kind = PAINT_SOLID;
    r->fill_paint.u.color = *c;
}

static void setSolidLine(RenderAttrs* r, const ColorValue* c)
{
    rdr_PaintFree(&r->line_paint);
    r->line_paint.kind = PAINT_SOLID;
    r->line_paint.u.color = *c;
}

static void setHollowFill(RenderAttrs* r)
{
    rdr_PaintFree(&r->fill_paint);
    r->fill_paint.kind = PAINT_HOLLOW;
}

static void setHollowLine(RenderAttrs* r)
{
    rdr_PaintFree(&r->line_paint);
    r->line_paint.kind = PAINT_HOLLOW;
}

static AttrSet* baseAttrs(Vrect* v)
{
    // This is the drawing's own set, not a copy. It must not be changed or freed through this
    // pointer; freshAttrs makes a copy for that.
    return v ? v->attrs : nullptr;
}

// A fresh attribute set for one object: a copy of src (or of the drawing's
// default), which the caller changes before the object takes it.
static AttrSet* freshAttrs(Vrect* v, const AttrSet* src)
{
    if (!src) src = baseAttrs(v);
    // With neither a source nor a drawing default, a new set is made from nothing. The result can
    // be null, which callers check before they paint it.
    AttrSet* s = src ? ob_AttrSetNewCopy(src, nullptr) : ob_AttrSetNew(nullptr);
    return s;
}

// Gives the caller a separate copy of the background object's attributes, or null when the graph
// has no background object yet.
AttrSet* zchFrameAttrsCopy(ChartGraph* graph)
{
    if (!graph || !graph->frameSlot.object || !graph->frameSlot.object->attrs) return nullptr;
    return ob_AttrSetNewCopy(graph->frameSlot.object->attrs, nullptr);
}

// Number 0 only drops the series' own set. Other numbers give it a set with the palette fill for
// that number and a black outline, so series 3 takes palette position 26.
void zchSeriesDefaultAttrs(ChartGraph* graph, ChartSeries* series, int number)
{
    if (!series) return;
    if (number == 0) {
        if (series->attrs) ob_AttrSetFree(series->attrs);
        series->attrs = nullptr;
        return;
    }
    // Without a background object to copy (a graph read from a file, a
    // graph being set up) the drawing's default set stands in.
    AttrSet* s = zchFrameAttrsCopy(graph);
    if (!s) s = freshAttrs(zchGraphDrawing(graph), nullptr);
    // The new set is complete before the old one is freed, so a failure here leaves the series
    // with the attributes it had.
    if (!s) return;
    ColorValue fill, black;
    zchPaletteColour(zchPaletteIndex(number), &fill);
    clr_SetRGB(&black, 0, 0, 0);
    setSolidFill(s->render_attrs, &fill);
    setSolidLine(s->render_attrs, &black);
    if (series->attrs) ob_AttrSetFree(series->attrs);
    series->attrs = s;
}

// Forgets the object pointer without destroying the object, so zchRemoveSlotObject has to come
// first if the object should go too. Attribute sets are freed only when nothing else holds a
// reference to them.
void zchSlotClear(ChartSlot* slot)
{
    if (!slot) return;
    if (slot->attrs && ob_AttrSetRefCount(slot->attrs) == 0) ob_AttrSetFree(slot->attrs);
    if (slot->attrs2 && ob_AttrSetRefCount(slot->attrs2) == 0) ob_AttrSetFree(slot->attrs2);
    *slot = ChartSlot{};
}

void zchRemoveSlotObject(ChartGraph* graph, ChartSlot* slot)
{
    if (!slot || !slot->object) return;
    DrawObject* o = slot->object;
    // The slot is emptied before the observers are told, so code called back during the removal
    // does not find an object that is on its way out.
    slot->object = nullptr;
    Vrect* v = zchGraphDrawing(graph);
    if (v && v->objects && o->list_node) {
        ll2_remove(v->objects, o->list_node, nullptr, nullptr);
        o->list_node = nullptr;
        // The drawing stops observing before the removal is announced, so the notice goes to the
        // observers that remain.
        ob_RemoveObserver(o, v);
        ob_Notify(o, NT_REMOVED);
    }
    // The slot itself is observer data (see newPathObject), so the link is cut before the object
    // can outlive it or report its own destruction.
    ob_ClearObservers(o);
    // A member of a group is only detached from its slot here and is left to its parent;
    // destroying it would leave the group with a dangling member.
    if (!o->parent) ob_Destroy(o);
}

// ============================================================ objects

// The operations of faced pieces: the path kind's, with the face painter as
// their shadow pass.  Made once from the registered path operations.
static const ClassOps* facedOps()
{
    // One table serves every faced object, so it must not be changed for a single one. If the path
    // operations are not registered yet, the result is null and the next call tries again; callers
    // then keep the plain path operations.
    static ClassOps ops;
    static bool made = false;
    if (!made) {
        const ClassOps* path = ob_ClassOps(OB_KIND_PATH);
        if (!path) return nullptr;
        ops = *path;
        ops.draw_shadow = zchPaintFaces;
        made = true;
    }
    return &ops;
}

// Observer of the chart's objects; data is the slot given in newPathObject. When an object's
// attributes change, the slot keeps a copy, and zchApplySavedAttrs puts it on the object that
// replaces this one at the next drawing. Without that copy the change would be lost on a redraw.
void zchItemNotify(DrawObject* subject, void* data, uint32_t flags, const void*)
{
    if (!(flags & NT_ATTRIB) || !subject || !subject->attrs) return;
    auto* slot = static_cast<ChartSlot*>(data);
    AttrSet* copy = ob_AttrSetNewCopy(subject->attrs, nullptr);
    // If copying fails, the attributes saved earlier stay in the slot.
    if (!copy) return;
    if (slot->attrs && ob_AttrSetRefCount(slot->attrs) == 0) ob_AttrSetFree(slot->attrs);
    slot->attrs = copy;
    // The shaded faces follow the new fill colour.
    RenderAttrs* r = subject->attrs->render_attrs;
    // Only a solid fill has one colour to derive the shades from; with other paints the faces keep
    // the colours they have.
    if (r && r->faces && r->fill_paint.kind == PAINT_SOLID) {
        // The factors follow the order of faces->paths. A component of 200 becomes 100 on the face
        // at index 1, which takes the factor 0.5.
        static const double factors[4] = {0.95, 0.5, 0.95, 0.95};
        for (int i = 0; i < 4; i++)
            if (r->faces->paths[i])
                zchShadeColour(&r->fill_paint.u.color, factors[i], &r->faces->colors[i]);
    }
}

// Makes a path object over path in the graph's drawing with the given set
// (null: the drawing's default); the slot becomes the object's owner and its
// observer data.  The path is the object's from then on, or freed.
static DrawObject* newPathObject(ChartGraph* graph, ChartSlot* slot, PathRecord* path,
                                 AttrSet* attrs, bool faced)
{
    // A null path is allowed, so callers can pass on the result of a path builder unchecked. The
    // set is then disposed of here, as it would otherwise have no owner.
    if (!path) {
        if (attrs && ob_AttrSetRefCount(attrs) == 0) ob_AttrSetFree(attrs);
        return nullptr;
    }
    Vrect* v = zchGraphDrawing(graph);
    vr_SetCurrent(v);
    // The drawing's default set is only borrowed, which is why the failure branch below frees
    // attrs and not set.
    AttrSet* set = attrs ? attrs : baseAttrs(v);
    DrawObject* o = ob_path_New(path, set, v ? v->obm : nullptr);
    if (!o) {
        path_Free(path);
        if (attrs && ob_AttrSetRefCount(attrs) == 0) ob_AttrSetFree(attrs);
        return nullptr;
    }
    if (faced && facedOps()) o->ops = facedOps();
    o->owner = slot;
    // From here on attribute changes reach the slot. The slot must stay at its address for as long
    // as the object keeps this observer.
    if (slot) ob_AddObserver(o, slot, zchItemNotify);
    return o;
}

// The user's saved attributes of the slot replace the object's own.
void zchApplySavedAttrs(DrawObject* o, ChartSlot* slot)
{
    // An object whose slot has no saved attributes keeps the ones it was made with; so does one
    // whose copy cannot be made.
    if (!o || !slot || !slot->attrs) return;
    AttrSet* s = ob_AttrSetNewCopy(slot->attrs, nullptr);
    if (!s) return;
    // Faces in the saved copy were built for the earlier object's geometry and would be painted in
    // the wrong place. They are dropped here, so a caller that wants faces has to hang new ones
    // after this call, as zchDrawBar3D and zchDrawPieSlice3D do.
    if (s->render_attrs && s->render_attrs->faces) {
        for (PathRecord*& p : s->render_attrs->faces->paths) {
            path_Free(p);
            p = nullptr;
        }
        glx_MemFree(s->render_attrs->faces);
        s->render_attrs->faces = nullptr;
        s->render_attrs->faces_on = 0;
    }
    if (o->attrs) ob_AttrSetRelease(o->attrs, o);
    // The object is registered as holder of the new set only after its old one was released, so
    // the reference counts tested elsewhere stay right.
    o->attrs = ob_AttrSetAcquire(s, o);
}

static PathRecord* rectPath(double x, double y, double w, double h, bool broken, bool vertical)
{
    // The outline starts at the upper left corner and goes down first. A broken bar gets three
    // extra points that notch its far end: the right edge of a horizontal bar, the top of a
    // vertical one. For a vertical bar at (0, 0), 100 wide and 40 high, they are (80, 2), (40, 0)
    // and (20, 2).
    PathRecord* p = path_New(10);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, x, y);
    path_AddElement(p, PATH_LINETO, x, y + h);
    path_AddElement(p, PATH_LINETO, x + w, y + h);
    if (broken && !vertical) {
        path_AddElement(p, PATH_LINETO, x + 0.95 * w, y + 0.8 * h);
        path_AddElement(p, PATH_LINETO, x + w, y + 0.4 * h);
        path_AddElement(p, PATH_LINETO, x + 0.95 * w, y + 0.2 * h);
    }
    path_AddElement(p, PATH_LINETO, x + w, y);
    if (broken && vertical) {
        path_AddElement(p, PATH_LINETO, x + 0.8 * w, y + h / 20);
        path_AddElement(p, PATH_LINETO, x + 0.4 * w, y);
        path_AddElement(p, PATH_LINETO, x + 0.2 * w, y + h / 20);
    }
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

// The paint of a colour kind, into a fresh set.
static AttrSet* paintFor(ChartGraph* graph, int kind)
{
    Vrect* v = zchGraphDrawing(graph);
    // Numbers from 1 up to the series count mean a series and take precedence over the paint kinds
    // below. The object gets a copy, so changing its colours does not touch the series.
    if (kind >= 1 && kind < graph->seriesCount && graph->series) {
        ChartSeries* s = &graph->series[kind];
        // Series attributes are made on first use, so a series that was never set up still gets
        // its palette colour.
        if (!s->attrs) zchSeriesDefaultAttrs(graph, s, kind);
        if (s->attrs) return ob_AttrSetNewCopy(s->attrs, nullptr);
    }
    AttrSet* set = freshAttrs(v, nullptr);
    if (!set) return nullptr;
    RenderAttrs* r = set->render_attrs;
    ColorValue c, black;
    clr_SetRGB(&black, 0, 0, 0);
    if (kind == ZCH_PAINT_NONE) {
        setHollowFill(r);
        setHollowLine(r);
    } else if (kind == ZCH_PAINT_PLOT) {
        // Only a fully framed plot area is filled (palette colour 33); any
        // other frame leaves the drawing's own fill and draws no outline.
        if (graph->plotFrame != 4) {
            setHollowLine(r);
        } else {
            zchPaletteColour(zchPaletteIndex(kind), &c);
            setSolidFill(r, &c);
            setSolidLine(r, &black);
        }
    } else if (kind == ZCH_PAINT_BACKGROUND) {
        // The background of the whole chart: white with a black frame
        // until the user paints it.
        clr_SetRGB(&c, 255, 255, 255);
        setSolidFill(r, &c);
        setSolidLine(r, &black);
    } else {
        // The goal band and series numbers beyond the table.
        zchPaletteColour(zchPaletteIndex(kind), &c);
        setSolidFill(r, &c);
        setSolidLine(r, &black);
    }
    return set;
}

// Maps the rectangle, cuts it to the plot if a scale set by hand lets it stick out, and makes the
// object. Returns null if the mapped numbers are not usable.
DrawObject* zchRectObject(ChartGraph* graph, ChartSlot* slot, const double rect[4],
                          int colourKind, int flags)
{
    double r[4];
    zchMapRect(graph, rect, r, flags);
    bool broken = false;
    bool vertical = !graph->axes || graph->axes->vertical;
    // Rectangles given in page units (flags 0) are not cut.
    if (flags && graph->axes && graph->axes->y1Axis && graph->axes->y1Axis->manual) {
        const ChartRect& pr = graph->plotRect;
        // Only the far end is tested: the top for vertical bars, where a smaller y is higher, and
        // the right edge for horizontal ones. With the plot from y 50 to 250, a bar at y 20 of
        // height 180 becomes y 50 and height 150, with a broken top.
        bool crosses = vertical ? r[1] < pr.y : r[0] + r[2] > pr.x + pr.w;
        if (crosses) {
            double plot[4] = {pr.x, pr.y, pr.w, pr.h};
            double c[4];
            zchRectIntersect(r, plot, c);
            std::memcpy(r, c, sizeof r);
            broken = true;
        }
    }
    // Infinite or undefined coordinates make no object. The test comes before paintFor, so there
    // is no attribute set to give back.
    if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2]) ||
        !std::isfinite(r[3]))
        return nullptr;
    AttrSet* set = paintFor(graph, colourKind);
    DrawObject* o = newPathObject(graph, slot, rectPath(r[0], r[1], r[2], r[3], broken, vertical),
                                  set, false);
    // The user's attributes are applied last so that they win over the colours chosen by kind.
    zchApplySavedAttrs(o, slot);
    return o;
}

// Draws all lines of one grid as a single path. origin, length and step are in the units that
// flags describe, while dx and dy are page distances for the depth lines of a 3D chart.
DrawObject* zchDrawGridLines(ChartGraph* graph, ChartSlot* slot, int style, const double origin[2],
                             double length, double step, int count, int alongY, int dx, int dy,
                             int flags)
{
    double o[2];
    zchMapPoint(graph, origin, o, flags);
    // The lines stand across the direction in which they are spaced, so step and length are scaled
    // along opposite axes.
    double st = zchMapLength(graph, step, alongY ? 0 : 1, flags);
    double len = zchMapLength(graph, length, alongY ? 1 : 0, flags);
    if (count < 0) count = 0;
    if (count > ZCH_MAX_TICKS) count = ZCH_MAX_TICKS;
    // Each line takes up to three elements: a move, the line and the depth line.
    PathRecord* p = path_New(unsigned(3 * count + 2));
    if (!p) return nullptr;
    double x = o[0], y = o[1];
    bool threeD = graph->style3d == 1;
    for (int i = 0; i < count; i++) {
        if (!alongY) {
            // The step is added before drawing, so no line falls on the axis itself: from x 100
            // with a step of 50, three lines stand at 150, 200 and 250.
            x += st;
            path_AddElement(p, PATH_MOVETO, x, y - len);
            path_AddElement(p, PATH_LINETO, x, y);
        } else {
            y -= st;
            path_AddElement(p, PATH_MOVETO, x + len, y);
            path_AddElement(p, PATH_LINETO, x, y);
        }
        // The path is at the axis end of the line at this point, so the depth line continues from
        // there towards the front, to the left and down.
        if (threeD) path_AddElement(p, PATH_LINETO, x - dx, y + dy);
    }
    AttrSet* set = freshAttrs(zchGraphDrawing(graph), nullptr);
    if (set) {
        RenderAttrs* r = set->render_attrs;
        setHollowFill(r);
        ColorValue c;
        clr_SetRGB(&c, 0, 0, 0);
        setSolidLine(r, &c);
        static const float dashDot[] = {10, 4, 2, 4}, dash[] = {2, 2}, dot[] = {5, 2};
        // Style 1 and styles not listed here clear the pattern inherited from the drawing's
        // default and give an unbroken line.
        switch (style) {
        case 0: rdr_SetDash(&r->dash, dashDot, 4, 0); break;
        case 1: rdr_SetDash(&r->dash, nullptr, 0, 0); break;
        case 2: rdr_SetDash(&r->dash, dash, 2, 0); break;
        case 3: rdr_SetDash(&r->dash, dot, 2, 0); break;
        default: rdr_SetDash(&r->dash, nullptr, 0, 0); break;
        }
    }
    return newPathObject(graph, slot, p, set, false);
}

// Builds an axis line with its ticks in page units. across means a horizontal axis running right;
// otherwise it runs up from the origin. Positions are 0 for ticks towards larger coordinates, 1
// for smaller, 2 for centred; other values draw none.
PathRecord* zchTickPath(const double origin[2], double length, double majorStep, double minorStep,
                        int majorPos, int minorPos, int linear, int across)
{
    // The small addition saves the last tick from rounding: 0.3 / 0.1 comes out just under 3 and
    // would be cut to 2. A step of 0 or less gives no ticks.
    int nMajor = majorStep > 0 ? int(length / majorStep + 1e-9) : 0;
    // One is taken off because the last minor step falls on the next major tick: a major step of
    // 10 and a minor one of 2 give 4 minor ticks.
    int nMinor = minorStep > 0 ? int(majorStep / minorStep + 1e-9) - 1 : 0;
    if (nMajor < 0) nMajor = 0;
    if (nMinor < 0) nMinor = 0;
    if (nMajor > ZCH_MAX_TICKS) nMajor = ZCH_MAX_TICKS;
    if (nMinor > 100) nMinor = 100;
    PathRecord* p = path_New(unsigned(2 * (nMinor * nMajor + nMajor) + 4));
    if (!p) return nullptr;
    double x = origin[0], y = origin[1];
    // The coordinate that is the same for the whole axis; ticks extend from it at right angles.
    double c0 = across ? y : x;
    // For an axis at 100 and a tick of 6, the ends are 100 and 106 for position 0, 94 and 100 for
    // 1, and 97 and 103 for 2.
    auto span = [](int pos, double big, double* a, double* b, double c) {
        switch (pos) {
        case 0: *a = c, *b = c + big; return true;
        case 1: *a = c - big, *b = c; return true;
        case 2: *a = c - big / 2, *b = c + big / 2; return true;
        default: return false;
        }
    };
    path_AddElement(p, PATH_MOVETO, x, y);
    if (across) path_AddElement(p, PATH_LINETO, x + length, y);
    else path_AddElement(p, PATH_LINETO, x, y - length);
    auto tick = [&](double at, double big, int pos) {
        double a, b;
        if (!span(pos, big, &a, &b, c0)) return;
        if (across) {
            path_AddElement(p, PATH_MOVETO, at, a);
            path_AddElement(p, PATH_LINETO, at, b);
        } else {
            path_AddElement(p, PATH_MOVETO, a, at);
            path_AddElement(p, PATH_LINETO, b, at);
        }
    };
    double base = across ? x : y;
    // Page y grows downwards, so an upright axis climbs by subtracting.
    double dir = across ? 1 : -1;
    // Counting starts at 1, so the origin gets no major tick; minor ticks are placed from the
    // major position before.
    for (int i = 1; i <= nMajor; i++) {
        double prev = base + dir * (i - 1) * majorStep;
        double at = base + dir * i * majorStep;
        tick(at, 6, majorPos);
        for (int k = 0; k < nMinor; k++) {
            double off;
            // On a logarithmic axis the minor ticks stand at the logarithms of the values between
            // two powers of ten. With four of them the integer expression yields 2, 4, 6 and 8;
            // for a major step of 50 that puts them about 15.1, 30.1, 38.9 and 45.2 past the
            // previous major tick.
            if (linear) off = (k + 1) * minorStep;
            else off = std::log10(double(((5 * k + 5) * 2) / (nMinor + 1))) * majorStep;
            tick(prev + dir * off, 2, minorPos);
        }
    }
    return p;
}

static AttrSet* axisAttrs(ChartGraph* graph, bool chartLock)
{
    AttrSet* set = freshAttrs(zchGraphDrawing(graph), nullptr);
    if (!set) return nullptr;
    ColorValue c, black;
    // This is a palette position used directly, without zchPaletteIndex, which would turn 10 into
    // 33.
    zchPaletteColour(10, &c);
    clr_SetRGB(&black, 0, 0, 0);
    setSolidFill(set->render_attrs, &c);
    setSolidLine(set->render_attrs, &black);
    // Locks are added to those copied from the drawing's default. The flat axis also takes
    // LK_CHART, the 3D axis does not.
    set->locks |= 0xfc00u | (chartLock ? uint32_t(LK_CHART) : 0u);
    return set;
}

DrawObject* zchDrawAxisLine(ChartGraph* graph, ChartSlot* slot, const double origin[2],
                            double length, double majorStep, double minorStep, int majorPos,
                            int minorPos, int linear, int across, int flags)
{
    double o[2];
    zchMapPoint(graph, origin, o, flags);
    int alongX = across ? 1 : 0;
    // zchTickPath takes its direction from across alone and draws no ticks for negative steps, so
    // signs from the steps or the scales are removed first.
    double len = std::fabs(zchMapLength(graph, length, alongX, flags));
    double ma = std::fabs(zchMapLength(graph, majorStep, alongX, flags));
    double mi = std::fabs(zchMapLength(graph, minorStep, alongX, flags));
    PathRecord* p = zchTickPath(o, len, ma, mi, majorPos, minorPos, linear, across);
    return newPathObject(graph, slot, p, axisAttrs(graph, true), false);
}

DrawObject* zchDrawAxisLine3D(ChartGraph* graph, ChartSlot* slot, const double origin[2],
                              double length, double majorStep, double minorStep, int majorPos,
                              int minorPos, int linear, int across, int dx, int dy, int flags)
{
    double o[2];
    zchMapPoint(graph, origin, o, flags);
    // The axis line moves to the front edge of the depth; the back edge stays at the mapped
    // origin.
    o[0] -= dx;
    o[1] += dy;
    int alongX = across ? 1 : 0;
    double len = std::fabs(zchMapLength(graph, length, alongX, flags));
    double ma = std::fabs(zchMapLength(graph, majorStep, alongX, flags));
    double mi = std::fabs(zchMapLength(graph, minorStep, alongX, flags));
    PathRecord* p = zchTickPath(o, len, ma, mi, majorPos, minorPos, linear, across);
    if (!p) return nullptr;
    double x = o[0], y = o[1];
    // With the axis line, these points outline the wall or floor between front and back. For an
    // upright axis from origin (100, 400), with dx and dy 10 and length 200, they are (90, 410),
    // (100, 400), (100, 200) and (90, 210).
    path_AddElement(p, PATH_MOVETO, x, y);
    if (!across) {
        path_AddElement(p, PATH_LINETO, x + dx, y - dy);
        path_AddElement(p, PATH_LINETO, x + dx, y - dy - len);
        path_AddElement(p, PATH_LINETO, x, y - len);
    } else {
        path_AddElement(p, PATH_LINETO, x + dx, y - dy);
        path_AddElement(p, PATH_LINETO, x + dx + len, y - dy);
        path_AddElement(p, PATH_LINETO, x + len, y);
    }
    return newPathObject(graph, slot, p, axisAttrs(graph, false), false);
}

static AttrSet* seriesAttrs(ChartGraph* graph, int number)
{
    // Series without attributes get their defaults first, and the caller receives a copy it may
    // change. Other numbers are coloured by kind in paintFor.
    if (number >= 1 && graph->series && number < graph->seriesCount) {
        ChartSeries* s = &graph->series[number];
        if (!s->attrs) zchSeriesDefaultAttrs(graph, s, number);
        if (s->attrs) return ob_AttrSetNewCopy(s->attrs, nullptr);
    }
    return paintFor(graph, number);
}

// Draws a series as an open line, a closed outline or, when both dx and dy are set, a ribbon with
// depth. The points are mapped first and clipped afterwards, so the clipping works in page units
// like the plot rectangle.
DrawObject* zchDrawPolyline(ChartGraph* graph, ChartSlot* slot, const double* points, int n,
                            int number, int closed, int dx, int dy, int depthSlot, int flags)
{
    if (n <= 0 || !points) return nullptr;
    double* mapped = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * 4 * (size_t)n));
    if (!mapped) return nullptr;
    for (int i = 0; i < n; i++) zchMapPoint(graph, points + 2 * i, mapped + 2 * i, flags);
    int count = n;
    double* use = mapped;
    double* clipped = nullptr;
    uint8_t* starts = nullptr;
    // Values on a scale set by hand may pass the plot: they are clipped to
    // it (lines drawn in page units, legend swatches and pie links, are not).
    if ((flags & ZCH_TF_TRANSLATE) && graph->axes && graph->axes->y1Axis && graph->axes->y1Axis->manual) {
        // Both buffers have room for 2 * n points, the most zchClipPolyline writes.
        clipped = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * 4 * (size_t)n));
        starts = static_cast<uint8_t*>(glx_MemTryAllocZeroed(2 * (size_t)n));
        if (!clipped || !starts) {
            glx_MemFree(mapped);
            glx_MemFree(clipped);
            glx_MemFree(starts);
            return nullptr;
        }
        const ChartRect& pr = graph->plotRect;
        double rect[4] = {pr.x, pr.y, pr.w, pr.h};
        count = zchClipPolyline(rect, mapped, n, closed, clipped, starts);
        use = clipped;
    }
    PathRecord* p = path_New(unsigned(count > 0 ? (dx && dy ? 5 * count : count + 1) : 1));
    bool ribbon = dx != 0 && dy != 0;
    if (p && count > 0) {
        if (ribbon) {
            for (int i = 0; i < count; i++) {
                // Rows are one depth plus a gap of 4 apart: with dx 10, row 2 is moved 28 to the
                // left.
                use[2 * i] -= (dx + 4) * depthSlot;
                use[2 * i + 1] += (dy + 4) * depthSlot;
            }
            // The ribbon is made of one closed four-sided piece for each segment, from the line at
            // the back to its copy moved by (-dx, +dy).
            for (int i = 1; i < count; i++) {
                const double* a = use + 2 * (i - 1);
                const double* b = use + 2 * i;
                path_AddElement(p, PATH_MOVETO, b[0], b[1]);
                path_AddElement(p, PATH_LINETO, a[0], a[1]);
                path_AddElement(p, PATH_LINETO, a[0] - dx, a[1] + dy);
                path_AddElement(p, PATH_LINETO, b[0] - dx, b[1] + dy);
                path_AddElement(p, PATH_CLOSEPATH);
            }
        } else {
            // A clipped line that leaves the plot and comes back is drawn
            // in pieces.
            path_AddElement(p, PATH_MOVETO, use[0], use[1]);
            // Only open lines are broken into pieces. A closed outline goes on with line segments,
            // so that it stays one area to fill.
            for (int i = 1; i < count; i++)
                path_AddElement(p, starts && starts[i] && !closed ? PATH_MOVETO : PATH_LINETO, use[2 * i],
                                use[2 * i + 1]);
            if (closed) path_AddElement(p, PATH_CLOSEPATH);
        }
    }
    // use points into one of these buffers, so they are released only after the path has been
    // built.
    glx_MemFree(mapped);
    glx_MemFree(clipped);
    glx_MemFree(starts);
    // Nothing of the line is visible. The null path makes newPathObject dispose of the set and
    // return null.
    if (p && count == 0) {
        path_Free(p);
        p = nullptr;
    }
    AttrSet* set = nullptr;
    if (closed || ribbon) {
        set = seriesAttrs(graph, number);
        if (set) set->locks |= LK_CHART;
    } else if (number == 0) {
        // Number 0 has no series of its own and is drawn as a dashed black line of width 3.
        set = freshAttrs(zchGraphDrawing(graph), nullptr);
        if (set) {
            static const float d[] = {5, 2};
            rdr_SetDash(&set->render_attrs->dash, d, 2, 0);
            set->render_attrs->line_width = 3;
            setHollowFill(set->render_attrs);
            ColorValue black;
            clr_SetRGB(&black, 0, 0, 0);
            setSolidLine(set->render_attrs, &black);
        }
    } else {
        set = seriesAttrs(graph, number);
        if (set) {
            RenderAttrs* r = set->render_attrs;
            // An open line shows the fill colour of its series, since the default outline is black
            // for all of them. The colour is copied out before setHollowFill frees the paint it is
            // in; a fill that is not solid gives black.
            ColorValue c = r->fill_paint.kind == PAINT_SOLID ? r->fill_paint.u.color : ColorValue{};
            if (r->fill_paint.kind != PAINT_SOLID) clr_SetRGB(&c, 0, 0, 0);
            setHollowFill(r);
            setSolidLine(r, &c);
            r->line_width = 4;
            set->locks |= LK_CHART;
        }
    }
    return newPathObject(graph, slot, p, set, false);
}

// Hangs a faces record on an object's own attribute set.
static void hangFaces(DrawObject* o, SideFaces* f)
{
    // Takes over f in every case: if the object has nowhere to keep it, the record and its paths
    // are freed here, so callers must not touch f afterwards.
    if (!o || !o->attrs || !o->attrs->render_attrs) {
        for (PathRecord* p : f->paths) path_Free(p);
        glx_MemFree(f);
        return;
    }
    RenderAttrs* r = o->attrs->render_attrs;
    // An earlier record belongs to the attributes and is freed before its pointer is replaced.
    if (r->faces) {
        for (PathRecord* p : r->faces->paths) path_Free(p);
        glx_MemFree(r->faces);
    }
    r->faces = f;
    r->faces_on = 1;
}

static PathRecord* quad(const double a[2], const double b[2], const double c[2], const double d[2],
                        PathRecord* into = nullptr)
{
    // With into given, the face is added to that path, which lets several faces share one path and
    // one colour. A null result leaves that face empty, and painting skips it.
    PathRecord* p = into ? into : path_New(5);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, a[0], a[1]);
    path_AddElement(p, PATH_LINETO, b[0], b[1]);
    path_AddElement(p, PATH_LINETO, c[0], c[1]);
    path_AddElement(p, PATH_LINETO, d[0], d[1]);
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

// The last two points must be the corners on the base line: the next to last below the end of the
// curve, the last below its start. With n 5, points 0 to 2 are the curve, two top faces join them,
// and the side face hangs between points 2 and 3.
DrawObject* zchDrawArea3D(ChartGraph* graph, ChartSlot* slot, const double* points, int n,
                          int number, int dx, int dy, int depthSlot, int flags)
{
    if (n < 3 || !points) return nullptr;
    double* m = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * 2 * (size_t)n));
    if (!m) return nullptr;
    for (int i = 0; i < n; i++) {
        zchMapPoint(graph, points + 2 * i, m + 2 * i, flags);
        // The front moves one row further than depthSlot says, because the faces reach back from
        // it by dx and dy.
        m[2 * i] -= (dx + 4) * (depthSlot + 1);
        m[2 * i + 1] += (dy + 4) * (depthSlot + 1);
    }
    // The points are already in page units, so flags are 0; passing them on would map the points
    // twice.
    DrawObject* o = zchDrawPolyline(graph, slot, m, n, number, 1, 0, 0, 0, 0);
    if (o && facedOps()) o->ops = facedOps();
    auto* f = static_cast<SideFaces*>(glx_MemTryAllocZeroed(sizeof(SideFaces)));
    if (o && f) {
        ColorValue base;
        zchPaletteColour(zchPaletteIndex(number), &base);
        PathRecord* top = path_New(unsigned(5 * n));
        // Stops before the base line corners, so only the curve gets top faces. All of them go
        // into one path because they share a colour entry.
        for (int i = 1; top && i <= n - 3; i++) {
            const double* a = m + 2 * (i - 1);
            const double* b = m + 2 * i;
            const double* hi = a[1] < b[1] ? a : b;
            const double* lo = hi == a ? b : a;
            double lo2[2] = {lo[0] + dx, lo[1] - dy}, hi2[2] = {hi[0] + dx, hi[1] - dy};
            quad(hi, lo, lo2, hi2, top);
        }
        f->paths[0] = top;
        zchShadeColour(&base, 0.95, &f->colors[0]);
        // The right end: the base line corner and the last point of the curve, each joined to its
        // copy at the back.
        const double* a = m + 2 * (n - 2);
        const double* b = m + 2 * (n - 3);
        double a2[2] = {a[0] + dx, a[1] - dy}, b2[2] = {b[0] + dx, b[1] - dy};
        f->paths[1] = quad(a, a2, b2, b);
        zchShadeColour(&base, 0.3, &f->colors[1]);
        hangFaces(o, f);
    } else {
        // The object was not made, so the face record has no owner and is released here.
        glx_MemFree(f);
    }
    glx_MemFree(m);
    return o;
}

DrawObject* zchDrawBarShadow(ChartGraph* graph, ChartSlot* slot, const double rect[4],
                             int colourKind, int dx, int dy, int flags)
{
    DrawObject* o = zchRectObject(graph, slot, rect, colourKind, flags);
    if (!o || !o->attrs) return o;
    // The object's set is its own (a fresh copy), so it is changed in place.
    RenderAttrs* r = o->attrs->render_attrs;
    r->shadow_on = 1;
    r->shadow.dx = uint32_t(dx);
    // The offset field is unsigned, so a negative number is stored by its bit pattern: dy 5 goes
    // in as 4294967291. The sign is turned because dy counts upwards while page y counts down.
    r->shadow.dy = uint32_t(-dy);
    clr_SetRGB(&r->shadow.color, 0, 0, 0);
    return o;
}

DrawObject* zchDrawBar3D(ChartGraph* graph, ChartSlot* slot, const double rect[4], int colourKind,
                         int dx, int dy, int depthSlot, int flags)
{
    double r[4];
    zchMapRect(graph, rect, r, flags);
    // Puts the front of the bar in its row: with dx and dy 10, row 0 moves it 14 to the left and
    // 14 down.
    r[0] -= (dx + 4) * (depthSlot + 1);
    r[1] += (dy + 4) * (depthSlot + 1);
    // The rectangle is in page units now, so it is passed with flags 0; that also means
    // zchRectObject does not cut it to the plot.
    DrawObject* o = zchRectObject(graph, slot, r, colourKind, 0);
    if (!o) return nullptr;
    if (facedOps()) o->ops = facedOps();
    auto* f = static_cast<SideFaces*>(glx_MemTryAllocZeroed(sizeof(SideFaces)));
    // Without memory for the faces the bar is still returned, showing its front only.
    if (!f) return o;
    double x = r[0], y = r[1], w = r[2], h = r[3];
    double a[2] = {x, y}, b[2] = {x + dx, y - dy}, c[2] = {x + w + dx, y - dy}, d[2] = {x + w, y};
    // The top face joins the front's upper edge to its copy moved by (dx, -dy); the next face does
    // the same for the right edge.
    f->paths[0] = quad(a, b, c, d);
    double e[2] = {x + w, y + h}, g[2] = {x + w + dx, y + h - dy};
    f->paths[1] = quad(e, g, c, d);
    ColorValue base;
    RenderAttrs* ra = o->attrs ? o->attrs->render_attrs : nullptr;
    // zchRectObject has already applied the user's attributes, so a bar that was repainted gets
    // faces in its new colour. Fills that are not solid fall back to the palette.
    if (ra && ra->fill_paint.kind == PAINT_SOLID) base = ra->fill_paint.u.color;
    else zchPaletteColour(zchPaletteIndex(colourKind), &base);
    zchShadeColour(&base, 0.95, &f->colors[0]);
    zchShadeColour(&base, 0.3, &f->colors[1]);
    hangFaces(o, f);
    return o;
}

// ---- pies -------------------------------------------------------------------

static PathRecord* slicePath(const double c[2], double start, double end, double radius)
{
    // Slice angles are measured with y upwards, page angles with y downwards, so both are negated
    // and change places to stay in rising order: a slice from 0 to pi/2 becomes an arc from -pi/2
    // to 0. The line to the centre and the closing line are the two cuts.
    PathRecord* p = path_NewArc(float(c[0]), float(c[1]), float(radius), float(-end), float(-start), 1);
    if (!p) return nullptr;
    if (path_AddElement(p, PATH_LINETO, c[0], c[1]) != 0 || path_AddElement(p, PATH_CLOSEPATH) != 0) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

DrawObject* zchDrawPieSlice(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                            const double centre[2], double start, double end, double radius,
                            double tilt)
{
    // Written as a negated test so that a radius that is not a number is refused as well.
    if (!(radius > 0) || !std::isfinite(start) || !std::isfinite(end)) return nullptr;
    AttrSet* set = freshAttrs(zchGraphDrawing(graph), nullptr);
    if (set) {
        ColorValue c, black;
        zchPaletteColour(zchPaletteIndex(colourNumber), &c);
        clr_SetRGB(&black, 0, 0, 0);
        setSolidFill(set->render_attrs, &c);
        setSolidLine(set->render_attrs, &black);
    }
    DrawObject* o = newPathObject(graph, slot, slicePath(centre, start, end, radius), set, false);
    if (!o) return nullptr;
    zchApplySavedAttrs(o, slot);
    if (tilt != 1) {
        // Flattens the slice vertically around its centre: y becomes tilt * y + centre * (1 -
        // tilt). With the centre at 200 and a tilt of 0.5, y 200 stays and y 100 moves to 150.
        o->matrix[0] = 1, o->matrix[1] = 0, o->matrix[2] = 0, o->matrix[3] = float(tilt);
        o->matrix[4] = 0, o->matrix[5] = float(centre[1] * (1 - tilt));
    }
    return o;
}

DrawObject* zchDrawPieSliceShadow(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                                  const double centre[2], double start, double end, double radius,
                                  double tilt, int distance)
{
    DrawObject* o = zchDrawPieSlice(graph, slot, colourNumber, centre, start, end, radius, tilt);
    if (!o || !o->attrs) return o;
    RenderAttrs* r = o->attrs->render_attrs;
    r->shadow_on = 1;
    r->shadow.dx = uint32_t(distance);
    r->shadow.dy = uint32_t(distance);
    clr_SetRGB(&r->shadow.color, 0, 0, 0);
    return o;
}

static int quadrant(double a)
{
    // Angles are first brought into one turn, so -pi/4 counts as 7 * pi/4 and gives 4. A boundary
    // belongs to the quadrant that begins there: pi/2 gives 2.
    a = std::fmod(a, 2 * M_PI);
    if (a < 0) a += 2 * M_PI;
    if (a < M_PI / 2) return 1;
    if (a < M_PI) return 2;
    if (a < 3 * M_PI / 2) return 3;
    return 4;
}

// The tens digit is the quadrant of the start and the units digit that of the end: pi/4 to 5 *
// pi/4 gives 13.
int zchPieQuadrantCode(double start, double end) { return 10 * quadrant(start) + quadrant(end); }

static PathRecord* sideFace(const double c[2], const double e[2], double depth)
{
    // e is relative to the centre. The face is the cut from the centre to the rim, continued
    // downwards by depth.
    double a[2] = {c[0], c[1]}, b[2] = {c[0] + e[0], c[1] + e[1]};
    double d[2] = {b[0], b[1] + depth}, f[2] = {c[0], c[1] + depth};
    return quad(a, b, d, f);
}

static PathRecord* rimFace(const double c[2], double depth, double from, double to, double r)
{
    // The band runs along the upper arc and returns along the same arc lowered by depth, which is
    // why the second arc has its ends exchanged.
    PathRecord* p = path_NewArc(float(c[0]), float(c[1]), float(r), float(-to), float(-from), 1);
    if (!p) return nullptr;
    if (path_AppendArc(p, float(c[0]), float(c[1] + depth), float(r), float(-from), float(-to), 0, 0) < 0 ||
        path_AddElement(p, PATH_CLOSEPATH) != 0) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

// Draws the top of the slice through zchDrawPieSlice, then works out which cut edges and which
// parts of the rim can be seen and hangs them on as faces. If there is no memory for the faces,
// the top alone is returned.
DrawObject* zchDrawPieSlice3D(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                              const double centre[2], double start, double end, double radius,
                              double tilt, int depth)
{
    DrawObject* o = zchDrawPieSlice(graph, slot, colourNumber, centre, start, end, radius, tilt);
    if (!o) return nullptr;
    if (facedOps()) o->ops = facedOps();
    auto* f = static_cast<SideFaces*>(glx_MemTryAllocZeroed(sizeof(SideFaces)));
    if (!f) return o;
    ColorValue base;
    zchPaletteColour(zchPaletteIndex(colourNumber), &base);
    double S[2] = {radius * std::cos(start), -radius * std::sin(start)};
    double E[2] = {radius * std::cos(end), -radius * std::sin(end)};
    // A pie started at a large angle gives angles past a full turn: the
    // faces are those of the same slice within the first turn.  A slice
    // of the whole turn shows no side and the whole front rim.
    const bool whole = end - start >= 2 * M_PI - 1e-9;
    start = std::fmod(start, 2 * M_PI);
    if (start < 0) start += 2 * M_PI;
    end = std::fmod(end, 2 * M_PI);
    if (end < 0) end += 2 * M_PI;
    // The slice passes through angle 0, for example from 350 to 20 degrees. When both ends are in
    // the same quadrant, this tells a slice that goes nearly all the way round from a narrow one.
    bool wraps = end < start;
    int code = whole ? 0 : zchPieQuadrantCode(start, end);
    struct Side {
        int which;      // 0 none, 1 start edge, 2 end edge
        double shade;
    };
    Side s0{0, 0}, s1{0, 0};
    double rim0[2] = {0, 0}, rim1[2] = {0, 0};
    bool hasRim0 = false, hasRim1 = false;
    // Stores one visible piece of the rim; a slice can show two. An end of 0 stands for the end of
    // the turn, the right-hand end of the front half.
    auto rim = [&](double a, double b, int slotNo) {
        if (slotNo == 0) rim0[0] = a, rim0[1] = b, hasRim0 = true;
        else rim1[0] = a, rim1[1] = b, hasRim1 = true;
    };
    // The start cut shows when the start is in quadrant 1 or 4, the end cut when the end is in 2
    // or 3. The rim shows only between pi and the full turn. From 45 to 225 degrees the code is
    // 13: both cuts show, and the rim from 180 to 225. Code 43 covers both ends of the front rim
    // but not its middle, so it needs two pieces.
    switch (code) {
    case 11: s0 = {1, 0.95}; if (wraps) rim(M_PI, 0, 0); break;
    case 12: s0 = {1, 0.85}; s1 = {2, 0.95}; break;
    case 13: s0 = {1, 0.75}; s1 = {2, 0.85}; rim(M_PI, end, 0); break;
    case 14: s0 = {1, 0.95}; rim(M_PI, end, 0); break;
    case 21: rim(M_PI, 0, 0); break;
    case 22: s0 = {2, 0.95}; if (wraps) rim(M_PI, 0, 0); break;
    case 23: s0 = {2, 0.85}; rim(M_PI, end, 0); break;
    case 24: rim(M_PI, end, 0); break;
    case 31: rim(start, 0, 0); break;
    case 32: s0 = {2, 0.95}; rim(start, 0, 0); break;
    case 33: s0 = {2, 0.85}; if (wraps) { rim(start, 0, 0); rim(M_PI, end, 1); } else rim(start, end, 0); break;
    case 34: rim(start, end, 0); break;
    case 41: s0 = {1, 0.85}; rim(start, 0, 0); break;
    case 42: s0 = {1, 0.85}; s1 = {2, 0.95}; rim(start, 0, 0); break;
    case 43: s0 = {1, 0.85}; s1 = {2, 0.75}; rim(start, 0, 0); rim(M_PI, end, 1); break;
    case 44: s0 = {1, 0.85}; if (wraps) { rim(start, 0, 0); rim(M_PI, end, 1); } else rim(start, end, 0); break;
    case 0: rim(M_PI, 2 * M_PI, 0); break;
    default: break;
    }
    Side sides[2] = {s0, s1};
    for (int i = 0; i < 2; i++)
        if (sides[i].which) {
            // Cuts must stay at index 0 and 1 and rims at 2 and 3, because zchPaintFaces paints
            // them in two phases by index. Faces are built untilted; the object's matrix flattens
            // them with the top when painting, so a depth of 20 at a tilt of 0.5 appears as 10.
            f->paths[i] = sideFace(centre, sides[i].which == 1 ? S : E, depth);
            zchShadeColour(&base, sides[i].shade, &f->colors[i]);
        }
    if (hasRim0) {
        f->paths[2] = rimFace(centre, depth, rim0[0], rim0[1], radius);
        zchShadeColour(&base, 0.95, &f->colors[2]);
    }
    if (hasRim1) {
        f->paths[3] = rimFace(centre, depth, rim1[0], rim1[1], radius);
        zchShadeColour(&base, 0.95, &f->colors[3]);
    }
    hangFaces(o, f);
    return o;
}

// entry holds x, y, width and height of the high-low span, then the opening and closing values.
// The mark is a bar at each end of the span, a line down the middle and short ticks for the two
// values.
DrawObject* zchDrawHiLo(ChartGraph* graph, ChartSlot* slot, const double entry[6], int colourNumber,
                        int flags)
{
    double r[4];
    zchMapRect(graph, entry, r, flags);
    double open = zchMapLength(graph, entry[4], 0, flags);
    double close = zchMapLength(graph, entry[5], 0, flags);
    double originY = graph->axes ? graph->axes->originY : 0;
    double x = r[0], y = r[1], w = r[2], h = r[3];
    PathRecord* p = path_New(12);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, x, y);
    path_AddElement(p, PATH_LINETO, x + w, y);
    path_AddElement(p, PATH_MOVETO, x, y + h);
    path_AddElement(p, PATH_LINETO, x + w, y + h);
    path_AddElement(p, PATH_MOVETO, x + w / 2, y);
    path_AddElement(p, PATH_LINETO, x + w / 2, y + h);
    // The opening tick goes to the left of the middle line and the closing tick to the right: at x
    // 100 and width 40 they cover 110 to 120 and 120 to 130.
    double yo = originY - open;
    path_AddElement(p, PATH_MOVETO, x + w / 4, yo);
    path_AddElement(p, PATH_LINETO, x + w / 2, yo);
    // A closing value of 0 means there is none, so its tick is left out.
    if (entry[5] != 0) {
        double yc = originY - close;
        path_AddElement(p, PATH_MOVETO, x + w / 2, yc);
        path_AddElement(p, PATH_LINETO, x + 3 * w / 4, yc);
    }
    AttrSet* set = freshAttrs(zchGraphDrawing(graph), nullptr);
    if (set) {
        ColorValue c;
        zchPaletteColour(zchPaletteIndex(colourNumber), &c);
        // The mark consists of lines only, so the series colour goes into the outline and the fill
        // is emptied.
        setHollowFill(set->render_attrs);
        setSolidLine(set->render_attrs, &c);
        set->render_attrs->line_width = 6;
        set->locks |= LK_CHART;
    }
    return newPathObject(graph, slot, p, set, false);
}

// ---- faces --------------------------------------------------------------------

int zchPaintFaces(DrawObject* o)
{
    // Runs as the shadow pass of faced objects (see facedOps) and returns 0 on success, -1 on
    // failure. Each call paints half of the faces, so a complete picture takes two calls.
    RenderAttrs* r = nullptr;
    if (!o || ob_GetAttr(o, AT_RENDER, &r, AT_END) != 0 || !r) return -1;
    // Faced operations can be on an object that has no faces, for instance when memory ran out; it
    // then gets the ordinary shadow.
    if (!r->faces) return ob_DefaultDrawShadow(o);
    // An object with neither fill nor outline is invisible, so its faces are left out too.
    if (r->fill_paint.kind == PAINT_HOLLOW && r->line_paint.kind == PAINT_HOLLOW) return 0;
    if (dev_GSave() != 0) return -1;
    int rc = 0;
    // One phase a call: the side faces (0 and 1), then at the next call the
    // rims (2 and 3).  The chart's group paints the side faces of all its
    // pieces before any rim, so a later piece's side face never covers an
    // earlier piece's rim.
    const int first = r->faces->toggle ? 2 : 0;
    for (int i = first; i < first + 2 && rc == 0; i++) {
        PathRecord* face = r->faces->paths[i];
        if (!face) continue;
        // Faces are kept in the object's own coordinates, so a transformed copy is painted and the
        // stored path stays as it was.
        PathRecord* t = path_Transform(face, o->matrix);
        if (!t) {
            rc = -1;
            break;
        }
        GState g{};
        uint8_t red = 0, green = 0, blue = 0;
        clr_ToRGB(&r->faces->colors[i], &red, &green, &blue);
        g.color[1] = red;
        g.color[2] = green;
        g.color[3] = blue;
        if (dev_SetGState(GS_COLOR, &g) != 0 || dev_FillPath(t, r->fill_rule, nullptr) != 0) rc = -1;
        path_Free(t);
    }
    // The phase changes even after an error, so one failed face does not leave this object out of
    // step with the other pieces of its group.
    r->faces->toggle ^= 1;
    dev_GRestore();
    return rc;
}

// ---- groups ---------------------------------------------------------------------

DrawObject* zchGraphGroup(ChartGraph* graph, Ll2List* list, int mode)
{
    // Puts the objects of the list under one parent. Mode 300 makes a chart object that reports
    // its changes to the graph through zchGraphNotify; other modes make a plain group.
    if (!list) return nullptr;
    Vrect* v = zchGraphDrawing(graph);
    vr_SetCurrent(v);
    AttrSet* set = baseAttrs(v);
    ObjectManager* m = v ? v->obm : nullptr;
    DrawObject* g = mode == 300 ? ob_chart_New(list, set, m, graph->chart) : ob_group_New(list, set, m);
    if (!g) return nullptr;
    if (mode == 300) ob_AddObserver(g, graph, zchGraphNotify);
    // The members learn their parent here; zchRemoveSlotObject relies on it to leave grouped
    // objects undestroyed.
    for (Ll2Node* n = list->head; n; n = n->next)
        if (n->data) static_cast<DrawObject*>(n->data)->parent = g;
    return g;
}
