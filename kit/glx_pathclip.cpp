// glx_pathclip.cpp - the common area of two paths (see glx_pathclip.h),
// through Qt's path intersection.
#include "kit/glx_pathclip.h"

#include <QPainterPath>

#include <cmath>
#include <cstdlib>

namespace {
// Finds the area two paths share by turning each element array into a QPainterPath, intersecting
// them and writing the result back as a new array. glx_PathIntersect checks its arguments, clears
// the outputs, then runs to_qt on both inputs, which refuses unknown ops and non-finite numbers.
// The array is handed over only once complete, so after the argument check a failure leaves null
// and count 0.
bool to_qt(const GlxPathEl* els, size_t n, int even_odd, QPainterPath* out) {
    out->setFillRule(even_odd ? Qt::OddEvenFill : Qt::WindingFill);
    for (size_t i = 0; i < n; ++i) {
        const GlxPathEl& e = els[i];
        // All six numbers are tested whatever the op, so the unused points of a line or close must
        // be finite too.
        for (double v : e.pt)
            if (!std::isfinite(v)) return false;
        switch (e.op) {
        case GLX_PATHEL_MOVE: out->moveTo(e.pt[4], e.pt[5]); break;
        case GLX_PATHEL_LINE: out->lineTo(e.pt[4], e.pt[5]); break;
        case GLX_PATHEL_CURVE: out->cubicTo(e.pt[0], e.pt[1], e.pt[2], e.pt[3], e.pt[4], e.pt[5]); break;
        case GLX_PATHEL_CLOSE: out->closeSubpath(); break;
        default: return false;
        }
    }
    return true;
}
}  // namespace

int glx_PathIntersect(const GlxPathEl* a, size_t a_count, int a_even_odd, const GlxPathEl* b, size_t b_count,
                      int b_even_odd, GlxPathEl** out, size_t* out_count, int* out_even_odd) {
    if (!out || !out_count || !out_even_odd || (a_count && !a) || (b_count && !b)) return -1;
    *out = nullptr;
    *out_count = 0;
    *out_even_odd = 0;
    QPainterPath pa, pb;
    if (!to_qt(a, a_count, a_even_odd, &pa) || !to_qt(b, b_count, b_even_odd, &pb)) return -1;
    // Simplified: the intersection may repeat a piece (which cancels under
    // its even-odd rule); the simplified path has none.
    const QPainterPath r = pa.intersected(pb).simplified();
    *out_even_odd = r.fillRule() == Qt::OddEvenFill ? 1 : 0;
    const int n = r.elementCount();
    // Nothing in common is a success: 0 with the null array set above.
    if (n == 0) return 0;
    // Room for a close after every subpath.
    auto* els = static_cast<GlxPathEl*>(std::calloc(size_t(n) * 2 + 1, sizeof(GlxPathEl)));
    if (!els) return -1;
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = r.elementAt(i);
        // A move first closes the subpath before it. In the worst case, n moves, that writes 2n
        // elements, which the array holds.
        if (e.type == QPainterPath::MoveToElement) {
            if (k) els[k++].op = GLX_PATHEL_CLOSE;
            els[k].op = GLX_PATHEL_MOVE;
            els[k].pt[4] = e.x;
            els[k++].pt[5] = e.y;
        } else if (e.type == QPainterPath::LineToElement) {
            els[k].op = GLX_PATHEL_LINE;
            els[k].pt[4] = e.x;
            els[k++].pt[5] = e.y;
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
            // Qt stores a curve as three elements: first control point, second control point, end.
            // All three become one element here, so i skips two.
            const QPainterPath::Element c2 = r.elementAt(i + 1), end = r.elementAt(i + 2);
            els[k].op = GLX_PATHEL_CURVE;
            els[k].pt[0] = e.x;
            els[k].pt[1] = e.y;
            els[k].pt[2] = c2.x;
            els[k].pt[3] = c2.y;
            els[k].pt[4] = end.x;
            els[k++].pt[5] = end.y;
            i += 2;
        }
    }
    // No move follows the last subpath, so its close is added here.
    if (k) els[k++].op = GLX_PATHEL_CLOSE;
    *out = els;
    *out_count = k;
    return 0;
}
