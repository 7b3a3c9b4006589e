// cg_text.cpp - chart texts and markers as text objects of the drawing.
#include "chart/graph/cg_text.h"

#include <cmath>

#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_label.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_string.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_record.h"

// Builds chart texts and series markers as text objects in the graph's drawing. The graph-level
// builders map an anchor to page points, add placement or 3-D offsets, and pass on the drawing
// they get from the graph. Texts and numbers then meet in zchNewTextObject, which settles font,
// height and alignment, while markers prepare their own glyph record. Both routes end in
// textObject, which takes over the text record, frames it and applies the turn. Titles, labels and
// markers afterwards get their slot's saved attributes, the chart lock and an observer, in that
// order.
void zchPlacementOffset(int placement, double* dx, double* dy)
{
    static const double offsets[8][2] = {{0, 0},   {0, -5},  {0, 10}, {-15, 0},
                                         {15, 0},  {0, 35},  {-35, 0}, {35, 0}};
    // An index outside the table falls back to entry 0, which moves nothing.
    if (placement < 0 || placement > 7) placement = 0;
    *dx = offsets[placement][0];
    *dy = offsets[placement][1];
}

// Horizontal 1 centres the frame on x and 2 ends it there; any other value starts it at x. With x
// 100 and w 40, x0 is 80, 60 or 100, and the justification 2, 1 or 0, so the words sit in the
// frame on the side the anchor is on.
void zchAlignFrame(double x, double y, double w, double h, int horizontal, int vertical,
                   double* x0, double* y0, int* justify)
{
    *x0 = x;
    *y0 = y;
    *justify = 0;
    switch (horizontal) {
    case 1: *x0 = x - w / 2, *justify = 2; break;
    case 2: *x0 = x - w, *justify = 1; break;
    default: break;
    }
    // With y 50 and h 20, vertical 0 gives y0 30, 1 gives 40, and any other value leaves 50.
    switch (vertical) {
    case 0: *y0 = y - h; break;
    case 1: *y0 = y - h / 2; break;
    default: break;
    }
}

static PathRecord* framePath(double x0, double y0, double w, double h)
{
    PathRecord* p = path_New(5);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, x0, y0);
    path_AddElement(p, PATH_LINETO, x0 + w, y0);
    path_AddElement(p, PATH_LINETO, x0 + w, y0 + h);
    path_AddElement(p, PATH_LINETO, x0, y0 + h);
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

// A text object over text (taken over; freed when no object is made).
static DrawObject* textObject(ChartSlot* slot, TextRecord* t, double x0, double y0, double w,
                              double h, double ax, double ay, double cosA, double sinA, Vrect* v)
{
    PathRecord* frame = framePath(x0, y0, w, h);
    if (!frame) {
        txt_Free(t);
        return nullptr;
    }
    vr_SetCurrent(v);
    const float origin[2] = {float(x0), float(y0)};
    DrawObject* o = ob_doc_New(t, origin, frame, v->attrs, v->obm);
    // Until the object exists, both the frame and the text are still this function's to free.
    if (!o) {
        path_Free(frame);
        txt_Free(t);
        return nullptr;
    }
    if (!(cosA == 1 || sinA == 0)) {
        o->matrix[0] = float(cosA);
        o->matrix[1] = float(sinA);
        o->matrix[2] = float(-sinA);
        o->matrix[3] = float(cosA);
        // The translation keeps the anchor fixed under the turn. For anchor (10, 20) with cosine 0
        // and sine 1 it is (30, 10), and the point maps to (-20 + 30, 10 + 10), which is (10, 20)
        // again.
        o->matrix[4] = float(ax - ax * cosA + ay * sinA);
        o->matrix[5] = float(ay - ax * sinA - ay * cosA);
    }
    o->owner = slot;
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_HOLLOW), int(AT_LINE_KIND), int(PAINT_HOLLOW), 0);
    return o;
}

// The height must be final before the frame is aligned, and the frame aligned before the text is
// justified. Non-finite points are refused up front, since a mapped value may have no place on the
// page.
DrawObject* zchNewTextObject(ChartSlot* slot, const GlxChar* text, double x, double y, double w,
                             double h, TextRecord* fontText, int horizontal, int vertical,
                             double cosA, double sinA, Vrect* drawing)
{
    if (!drawing || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
    TextRecord* t = txt_New();
    if (!t) return nullptr;
    FontDesc font{};
    bool haveFont = false;
    if (fontText) {
        // Only the first character's font is used, as a copy without the source's kept name and
        // flags; the rest of fontText has no effect.
        CharAttrs* ca = txt_CharAttrsAt(fontText, 0, nullptr);
        if (ca) {
            font = ca->font;
            font.kept_name = nullptr;
            font.flags = 0;
            haveFont = true;
        }
    }
    if (!haveFont) {
        const CharAttrs* ca = txt_BuiltinCharAttrs();
        if (ca) {
            font = ca->font;
            font.kept_name = nullptr;
            font.flags = 0;
        }
    }
    // The size must be set before the default height is derived from it: size 12 gives 13.2.
    if (font.size == 0) font.size = 12;
    if (h == 0) h = 1.1 * font.size;
    // An empty text skips the insertion and still yields an object.
    size_t n = glx_StringLength(text);
    if (n && txt_InsertString(t, 0, text, 0, 2) < 0) {
        txt_Free(t);
        return nullptr;
    }
    ParaAttrs* pa = txt_ParaAttrsAt(t, 0, nullptr);
    // The frame clips what the text draws: it holds a whole line (the
    // line's spacing above the font's ascent, and its descent) within the
    // text view's inset of a point above and below, so that descenders and
    // underscores are not cut off.
    const FontDriverOps* driver = font_DriverOf(&font);
    // A missing ascent or descent function counts as 0. With spacing 0, ascent 9 and descent 3 the
    // line needs 14, so a height of 13.2 grows to 14.
    double line = (pa ? pa->line_spacing : 0) + (driver->ascent ? driver->ascent(&font) : 0) +
                  (driver->descent ? driver->descent(&font) : 0) + 2;
    // (Rounded up to whole points: the view clips to its frame rounded.)
    if (std::isfinite(line) && line > h) h = std::ceil(line);
    double x0, y0;
    int justify;
    // This uses the grown height, so a frame that ends at or is centred on y stays so.
    zchAlignFrame(x, y, w, h, horizontal, vertical, &x0, &y0, &justify);
    if (pa) {
        pa->first_indent = pa->left_indent = pa->right_indent = 0;
        pa->space_above = pa->space_below = 0;
        pa->justification = justify;
    }
    // The whole text takes the font, its paragraph's end included: the
    // end's font counts in the line's height, and a larger one would put
    // the words below the frame, which cuts them off.
    txt_SetFont(t, &font, 0, t->length, 2);
    if (n) {
        ColorValue black;
        clr_SetRGB(&black, 0, 0, 0);
        txt_SetColor(t, &black, 0, int32_t(n), 2);
    }
    // The turn is about the anchor (x, y), not the frame's corner.
    return textObject(slot, t, x0, y0, w, h, x, y, cosA, sinA, drawing);
}

// The shift of titles and labels in a 3-D chart: behind the depth.
static void shift3D(const ChartGraph* g, double* x, double* y)
{
    // Works in page points, so it must follow the mapping. Angle 30 and depth 20 move x by about
    // -27.3 and y by +10.
    if (g->style3d != 1) return;
    double a = g->angle / 180.0 * M_PI;
    *x = *x - std::cos(a) * g->depth - 10;
    *y = *y + std::sin(a) * g->depth;
}

static void lockChart(DrawObject* o)
{
    if (o) ob_SetAttrs(o, int(AT_LOCK_ON), int(LK_CHART), 0);
}

static void titleObserver(DrawObject* subject, void* data, uint32_t flags, const void* args)
{
    if (!subject) return;
    // The user's paint stays with the title, as with every chart item.
    if (flags & NT_ATTRIB) zchItemNotify(subject, data, flags, args);
    // Selecting a title applies AT_LOCK_OFF to the same bits that deselecting gives to AT_LOCK_ON;
    // missing args count as deselected.
    if (flags & NT_SELECT) {
        int selected = args ? *static_cast<const int*>(args) : 0;
        ob_SetAttrs(subject, selected ? int(AT_LOCK_OFF) : int(AT_LOCK_ON), int(0xfc00), 0);
    }
}

DrawObject* zchDrawAxisTitle(ChartGraph* graph, ChartSlot* slot, const GlxChar* text,
                             const double anchor[2], double sinA, double cosA, int horizontal,
                             int vertical, int flags)
{
    double p[2];
    zchMapPoint(graph, anchor, p, flags);
    shift3D(graph, &p[0], &p[1]);
    // The sine comes before the cosine in this function's parameters, but zchNewTextObject takes
    // the cosine first.
    DrawObject* o = zchNewTextObject(slot, text, p[0], p[1], 100, 0, graph->footnoteText, horizontal,
                                     vertical, cosA, sinA, zchGraphDrawing(graph));
    zchApplySavedAttrs(o, slot);
    lockChart(o);
    // Attached last, so the saved attributes and the lock set above are not reported to it.
    if (o) ob_AddObserver(o, slot, titleObserver);
    return o;
}

static DrawObject* dataLabel(ChartGraph* graph, ChartSlot* slot, const GlxChar* text, int placement,
                             const double anchor[2], double sinA, double cosA, int horizontal,
                             int vertical, int flags, bool behindDepth)
{
    double p[2], dx, dy;
    zchMapPoint(graph, anchor, p, flags);
    // Placement offsets are page points, added after mapping so that the chart's scale does not
    // stretch them.
    zchPlacementOffset(placement, &dx, &dy);
    p[0] += dx;
    p[1] += dy;
    if (behindDepth) shift3D(graph, &p[0], &p[1]);
    DrawObject* o = zchNewTextObject(slot, text, p[0], p[1], 100, 0, graph->footnoteText, horizontal,
                                     vertical, cosA, sinA, zchGraphDrawing(graph));
    zchApplySavedAttrs(o, slot);
    lockChart(o);
    if (o && slot) ob_AddObserver(o, slot, zchItemNotify);
    return o;
}

DrawObject* zchDrawDataLabel(ChartGraph* graph, ChartSlot* slot, const GlxChar* text, int placement,
                             const double anchor[2], double sinA, double cosA, int horizontal,
                             int vertical, int flags)
{
    return dataLabel(graph, slot, text, placement, anchor, sinA, cosA, horizontal, vertical, flags, true);
}

DrawObject* zchDrawLegendName(ChartGraph* graph, ChartSlot* slot, const GlxChar* text, const double anchor[2])
{
    // Placement 3 shifts the name by -15 in x: a mapped x of 200 becomes 185.
    return dataLabel(graph, slot, text, 3, anchor, 0, 1, 0, 1, 0, false);
}

DrawObject* zchDrawTextAt(ChartGraph* graph, int flags, ChartSlot* slot, const GlxChar* text,
                          const double anchor[2], double span, double h, TextRecord* fontText,
                          int horizontal, int vertical, double cosA, double sinA)
{
    double p[2], a[2], b[2];
    zchMapPoint(graph, anchor, p, flags);
    // The width is the mapped distance between values 0 and span, so the axis origin cancels out.
    // If 0 maps to 72 and span to 172, the width is 100; the absolute value keeps it positive on a
    // reversed axis.
    double a0[2] = {0, anchor[1]}, b0[2] = {span, anchor[1]};
    zchMapPoint(graph, a0, a, flags);
    zchMapPoint(graph, b0, b, flags);
    return zchNewTextObject(slot, text, p[0], p[1], std::fabs(b[0] - a[0]), h, fontText, horizontal,
                            vertical, cosA, sinA, zchGraphDrawing(graph));
}

DrawObject* zchNewNumberText(double value, const ChartNumFormat* format, ChartSlot* slot, double x, double y,
                             double w, double h, TextRecord* fontText, int horizontal, int vertical, double cosA,
                             double sinA, Vrect* drawing)
{
    GlxChar* text = zchNumberText(value, format);
    if (!text) return nullptr;
    DrawObject* o = zchNewTextObject(slot, text, x, y, w, h, fontText, horizontal, vertical, cosA, sinA, drawing);
    // The formatted string is freed here whether or not an object was made.
    glx_StringFree(text);
    return o;
}

DrawObject* zchDrawNumberAt(ChartGraph* graph, int flags, double value, const ChartNumFormat* format,
                            ChartSlot* slot, const double anchor[2], double span, double h, TextRecord* fontText,
                            int horizontal, int vertical, double cosA, double sinA)
{
    GlxChar* text = zchNumberText(value, format);
    if (!text) return nullptr;
    DrawObject* o = zchDrawTextAt(graph, flags, slot, text, anchor, span, h, fontText, horizontal, vertical, cosA,
                                  sinA);
    glx_StringFree(text);
    return o;
}

FontFace* zchMarkerFace()
{
    static const GlxChar name[] = u"Zapf Dingbats";
    FontFace* f = font_FindFace(name);
    return f ? f : font_DefaultFace();
}

// Bypasses zchNewTextObject, so it makes its own checks for a drawing and a finite point, and
// frees the text itself until textObject takes it over.
DrawObject* zchDrawMarker(ChartGraph* graph, ChartSlot* slot, uint16_t character, int size,
                          const double anchor[2], int flags)
{
    Vrect* v = zchGraphDrawing(graph);
    if (!v) return nullptr;
    TextRecord* t = txt_New();
    if (!t) return nullptr;
    // Only the low byte selects the glyph. A zero byte, as from 0x0100, would end the string at
    // once, so 0x6C stands in and the one-character ranges below stay valid.
    GlxChar s[2] = {GlxChar(character & 0xFF), 0};
    if (s[0] == 0) s[0] = 0x6C;
    if (txt_InsertString(t, 0, s, 0, 2) < 0) {
        txt_Free(t);
        return nullptr;
    }
    ColorValue grey;
    clr_SetRGB(&grey, 128, 128, 128);
    txt_SetColor(t, &grey, 0, 1, 2);
    FontFace* face = zchMarkerFace();
    if (face) txt_SetFace(t, face, 0, 1, 2);
    // The floor also catches zero and negative sizes before the unsigned cast.
    if (size < 3) size = 3;
    txt_SetSize(t, uint32_t(size), 0, 1, 2);
    double p[2];
    zchMapPoint(graph, anchor, p, flags);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) {
        txt_Free(t);
        return nullptr;
    }
    // The glyph stands centred over the point in its frame.
    if (ParaAttrs* pa = txt_ParaAttrsAt(t, 0, nullptr)) pa->justification = 2;
    // For a point at (100, 100) the frame spans x 72 to 128 and y 93 to 121: centred across, but a
    // quarter of the height from y0. Cosine 1 and sine 0 leave it unturned.
    DrawObject* o = textObject(slot, t, p[0] - 28, p[1] - 7, 56, 28, p[0], p[1], 1, 0, v);
    zchApplySavedAttrs(o, slot);
    lockChart(o);
    if (o && slot) ob_AddObserver(o, slot, zchItemNotify);
    return o;
}
