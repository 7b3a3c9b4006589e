// Helpers of the geometry and device tests: coverage masks from trap
// lists and from Qt's own painter (the reference), and their comparison.
#pragma once
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/geo.h"

// One byte a pixel, row 0 first; 1 covered.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Mask(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0) {}
    uint8_t at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[size_t(y) * w + x]; }
    long count() const {
        long n = 0;
        for (uint8_t v : px) n += v;
        return n;
    }
};

inline Mask mask_of_traps(const TrapList* l, int w, int h) {
    Mask m(w, h);
    for (const Trap* t = l ? l->head : nullptr; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) {
            const TrapSpan& s = t->spans[i];
            int y0 = std::max(s.y, 0), y1 = std::min(t->spans[i + 1].y, h);
            int x0 = std::max(s.x, 0), x1 = std::min(s.x + s.w, w);
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) m.px[size_t(y) * w + x] = 1;
        }
    return m;
}

// Qt's own non-antialiased coverage of a path (row = y, no flip).
inline Mask mask_of_qt(const QPainterPath& path, int w, int h, const QPen* pen = nullptr) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (pen) {
            p.setPen(*pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        } else {
            p.fillPath(path, Qt::black);
        }
    }
    Mask m(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) m.px[size_t(y) * w + x] = qRed(img.pixel(x, y)) < 128;
    return m;
}

// Pixels where the masks differ although neither mask has an edge within
// one pixel of them: the differences that are not half-pixel placement.
inline long interior_differences(const Mask& a, const Mask& b) {
    long bad = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            if (a.at(x, y) == b.at(x, y)) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; dy++)
                for (int dx = -1; dx <= 1 && !edge; dx++)
                    if (b.at(x + dx, y + dy) != b.at(x, y) || a.at(x + dx, y + dy) != a.at(x, y)) edge = true;
            if (!edge) bad++;
        }
    return bad;
}

inline QPainterPath qpath_of(const PathRecord* p) {
    QPainterPath q;
    for (uint32_t i = 0; p && i < p->length; i++) {
        const PathElement& e = p->elements[i];
        switch (e.type) {
        case PATH_MOVETO: q.moveTo(e.x, e.y); break;
        case PATH_LINETO: q.lineTo(e.x, e.y); break;
        case PATH_CURVETO: q.cubicTo(e.x1, e.y1, e.x2, e.y2, e.x, e.y); break;
        case PATH_CLOSEPATH: q.closeSubpath(); break;
        }
    }
    return q;
}

// A path from a compact text: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z".
inline PathRecord* path_of(const char* text) {
    PathRecord* p = path_New(8);
    const char* s = text;
    while (*s) {
        char op = *s++;
        double v[6];
        int n = op == 'C' ? 6 : (op == 'M' || op == 'L') ? 2 : 0;
        for (int i = 0; i < n; i++) v[i] = std::strtod(s, const_cast<char**>(&s));
        if (op == 'M') path_AddElement(p, PATH_MOVETO, v[0], v[1]);
        else if (op == 'L') path_AddElement(p, PATH_LINETO, v[0], v[1]);
        else if (op == 'C') path_AddElement(p, PATH_CURVETO, v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (op == 'Z') path_AddElement(p, PATH_CLOSEPATH);
    }
    return p;
}
