// glx_flatten.cpp - curves flattened as the drawing port's pen flattens
// them when it measures dashes (see glx_spans.h).
#include "kit/glx_spans.h"

#include <QPainterPath>
#include <QPolygonF>

int glx_DrawFlattenCurve(const double curve[8], double* out, int capacity) {
    if (!curve || !out || capacity < 0) return -1;
    QPainterPath p;
    p.moveTo(curve[0], curve[1]);
    p.cubicTo(curve[2], curve[3], curve[4], curve[5], curve[6], curve[7]);
    const QList<QPolygonF> polys = p.toSubpathPolygons();
    if (polys.isEmpty()) return 0;
    const QPolygonF& poly = polys.front();
    int n = 0;
    for (qsizetype i = 1; i < poly.size(); ++i) {
        if (n >= capacity) return -1;
        out[2 * n] = poly[i].x();
        out[2 * n + 1] = poly[i].y();
        n++;
    }
    return n;
}
