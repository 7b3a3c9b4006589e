// Comparing imports with Ghostscript's pictures: captured shapes drawn
// through the kit's raster port (y up, as the PostScript page), and
// Ghostscript's png16m render and bounding box of the same program.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ll2.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"

inline std::string ps_RunCommand(const std::string& cmd) {
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// Ghostscript's bounding box of a file's marks (text and images included
// as the file has them): x0 y0 x1 y1; false when it marks nothing.
inline bool ps_GsBoundingBox(const std::string& file, double box[4]) {
    std::string out = ps_RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + file + "' 2>&1");
    size_t at = out.find("%%HiResBoundingBox:");
    if (at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2],
                       &box[3]) == 4 &&
           box[2] > box[0];
}

// Ghostscript's picture of a file at 72 dpi on a page of w x h points.
inline bool ps_GsRender(const std::string& file, const std::string& png, int w, int h) {
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g" + std::to_string(w) + "x" +
                      std::to_string(h) + " -sOutputFile='" + png + "' '" + file + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Draws captured shapes (captured under the identity base: page
// coordinates, moved by dx, dy) into a w x h image, white first.  The
// caller destroys it.
inline GlxImage* ps_RenderShapes(Ll2List* shapes, int w, int h, double dx = 0, double dy = 0) {
    glx_UiStart();
    GlxImage* img = glx_ImageCreate(w, h, 24);
    if (!img) return nullptr;
    glx_CallImageDriver(img);
    glx_DrawErase(glx_ColorWhite());
    glx_StateTranslate(dx, dy);
    GlxColor* c = glx_ColorCreate();
    for (Ll2Node* n = shapes ? shapes->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        const PathRecord* pr = static_cast<PathKindData*>(o->kind_data)->path;
        const RenderAttrs* ra = o->attrs->render_attrs;
        glx_DrawNewPath();
        for (uint32_t i = 0; i < pr->length; ++i) {
            const PathElement& e = pr->elements[i];
            if (e.type == PATH_MOVETO) glx_DrawMoveTo(e.x, e.y);
            else if (e.type == PATH_LINETO) glx_DrawLineTo(e.x, e.y);
            else if (e.type == PATH_CURVETO) glx_DrawCurveTo(e.x1, e.y1, e.x2, e.y2, e.x, e.y);
            else glx_DrawClosePath();
        }
        bool stroke = ra->line_paint.kind == PAINT_SOLID;
        uint8_t r = 0, g = 0, b = 0;
        clr_ToRGB(stroke ? &ra->line_paint.u.color : &ra->fill_paint.u.color, &r, &g, &b);
        glx_ColorSetRGB(c, r * 257u, g * 257u, b * 257u);
        glx_StateSetColor(c);
        if (stroke) {
            const int caps[3] = {GLX_CAP_BUTT, GLX_CAP_ROUND, GLX_CAP_SQUARE};
            const int joins[3] = {GLX_JOIN_MITER, GLX_JOIN_ROUND, GLX_JOIN_BEVEL};
            glx_StateSetLineWidth(ra->line_width);
            glx_StateSetCap(caps[ra->line_cap % 3]);
            glx_StateSetJoin(joins[ra->line_join % 3]);
            glx_StateSetMiterLimit(ra->miter_limit);
            glx_DrawStrokePath();
        } else {
            glx_DrawFillPath(ra->fill_rule ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING);
        }
    }
    glx_ColorFree(c);
    glx_DrawFlush();
    glx_PortSetCurrent(nullptr);
    return img;
}

// The page bounds of captured shapes (identity base), strokes by their
// outlines (caps and joins included), curves by their extent: x0 y0 x1 y1; false when there are
// none.
inline void ps_GrowByShape(const DrawObject* o, double box[4]);
inline bool ps_ShapesBox(Ll2List* shapes, double box[4]) {
    box[0] = box[1] = HUGE_VAL;
    box[2] = box[3] = -HUGE_VAL;
    for (Ll2Node* n = shapes ? shapes->head : nullptr; n; n = n->next)
        ps_GrowByShape(static_cast<const DrawObject*>(n->data), box);
    return box[2] >= box[0];
}

// Grows box by the page bounds of one captured shape, as ps_ShapesBox.
inline void ps_GrowByShape(const DrawObject* o, double box[4]) {
    {
        const PathRecord* pr = static_cast<PathKindData*>(o->kind_data)->path;
        const RenderAttrs* ra = o->attrs->render_attrs;
        // The centre line widened by half the width, and the outline where
        // the stroker makes one (miter joins reach further).
        bool stroke = ra->line_paint.kind == PAINT_SOLID;
        double pad = stroke ? ra->line_width / 2 : 0;
        PathRecord* outline =
            stroke ? path_StrokeOutline(pr, 0.1f, ra->line_width, ra->line_cap, ra->line_join, ra->miter_limit)
                   : nullptr;
        for (const PathRecord* r : {pr, static_cast<const PathRecord*>(outline)}) {
            if (!r) continue;
            double d = r == pr ? pad : 0;
            auto add = [&](double x, double y, double dx, double dy) {
                box[0] = std::fmin(box[0], x - dx);
                box[1] = std::fmin(box[1], y - dy);
                box[2] = std::fmax(box[2], x + dx);
                box[3] = std::fmax(box[3], y + dy);
            };
            for (uint32_t i = 0; i < r->length; ++i) {
                const PathElement& e = r->elements[i];
                if (e.type == PATH_CLOSEPATH) continue;
                // The end of an open line with butt caps reaches half the
                // width across the line only, not along it.
                const bool first = e.type == PATH_MOVETO, last = i + 1 == r->length || r->elements[i + 1].type == PATH_MOVETO;
                const PathElement* nb = first && !last ? &r->elements[i + 1] : !first && i > 0 ? &r->elements[i - 1] : nullptr;
                bool closed = false;
                uint32_t j = i;
                while (j > 0 && r->elements[j].type != PATH_MOVETO) j--;
                for (uint32_t k = j + 1; k < r->length && r->elements[k].type != PATH_MOVETO; ++k)
                    if (r->elements[k].type == PATH_CLOSEPATH) closed = true;
                const bool open_end = (first || last) && !closed;
                if (d > 0 && ra->line_cap == 0 && open_end && nb && (first != last) && e.type != PATH_CLOSEPATH &&
                    (nb->x != e.x || nb->y != e.y)) {
                    double tx = e.x - nb->x, ty = e.y - nb->y, len = std::hypot(tx, ty);
                    add(e.x, e.y, std::fabs(ty / len) * d, std::fabs(tx / len) * d);
                    continue;
                }
                add(e.x, e.y, d, d);
                // A curve reaches where it turns, which may lie beyond its
                // ends (short of its control points).
                if (e.type == PATH_CURVETO && i > 0 && r->elements[i - 1].type != PATH_CLOSEPATH) {
                    const PathElement& s0 = r->elements[i - 1];
                    for (int k = 1; k < 64; ++k) {
                        double t = k / 64.0, u = 1 - t;
                        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, w = t * t * t;
                        add(a * s0.x + b * e.x1 + c * e.x2 + w * e.x, a * s0.y + b * e.y1 + c * e.y2 + w * e.y, d, d);
                    }
                }
            }
        }
        if (outline) path_Free(outline);
    }
}

// Pixels of one picture whose colour (within `tolerance` a channel) is
// nowhere in the 3 x 3 neighbourhood of the same place in the other,
// counted both ways: the two painters decide edge pixels differently
// (Ghostscript inks every pixel a shape touches, the kit's painter those
// whose centres it covers), so a shape off by a pixel costs nothing and
// a missing or spilled one counts in full.  -1 when the sizes differ.
inline long ps_CompareNear(const GlxImage* a, const GlxImage* b, int tolerance) {
    if (!a || !b || a->width != b->width || a->height != b->height) return -1;
    auto near = [&](uint32_t c, const GlxImage* other, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int ox = x + dx, oy = y + dy;
                if (ox < 0 || oy < 0 || ox >= other->width || oy >= other->height) continue;
                uint32_t o = glx_ImagePixelRGB(other, ox, oy);
                bool same = true;
                for (int s = 0; s < 24; s += 8)
                    if (std::abs(int((c >> s) & 0xFF) - int((o >> s) & 0xFF)) > tolerance) same = false;
                if (same) return true;
            }
        return false;
    };
    long differ = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (!near(glx_ImagePixelRGB(a, x, y), b, x, y) || !near(glx_ImagePixelRGB(b, x, y), a, x, y)) ++differ;
    return differ;
}

// Pixels of a picture that are not white.
inline long ps_InkedPixels(const GlxImage* a) {
    long n = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) n += glx_ImagePixelRGB(a, x, y) != 0xFFFFFFu;
    return n;
}
