// glx_rect.h - the kit's rectangles and matrices.
//
// Kit coordinates grow upwards: (0, 0) is the bottom-left corner of a
// window, an item or an image, and a rectangle's (x, y) is its
// bottom-left corner.  Integer rectangles have 16-bit fields, as stored
// in resource files (an INTEGER array of four elements).
#pragma once
#include <cstdint>

struct GlxRect {
    int16_t x, y, w, h;
};
struct GlxRectF {
    float x, y, w, h;
};
// A 2x3 affine matrix: (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct GlxMatrix {
    float a, b, c, d, tx, ty;
};

inline GlxRect glx_RectMake(int x, int y, int w, int h) {
    return GlxRect{(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
}
inline bool glx_RectIsEmpty(const GlxRect* r) { return r->w <= 0 || r->h <= 0; }
inline bool glx_RectContains(const GlxRect* r, int x, int y) {
    return x >= r->x && y >= r->y && x < r->x + r->w && y < r->y + r->h;
}
// Move a rectangle by (dx, dy) in place.
inline void glx_RectOffset(GlxRect* r, int dx, int dy) {
    r->x = (int16_t)(r->x + dx);
    r->y = (int16_t)(r->y + dy);
}
// The bounds of a list of rectangles (empty rectangles ignored); an empty
// rectangle at (0, 0) for none.
void glx_RectBoundsOf(const GlxRect* rects, int count, GlxRect* out);
// Intersection and union bounds; the intersection of disjoint rectangles
// is empty.
void glx_RectIntersect(const GlxRect* a, const GlxRect* b, GlxRect* out);
void glx_RectUnion(const GlxRect* a, const GlxRect* b, GlxRect* out);

inline GlxMatrix glx_MatrixIdentity() { return GlxMatrix{1, 0, 0, 1, 0, 0}; }
// m = first then second (apply `first`, then `second`).
GlxMatrix glx_MatrixMultiply(const GlxMatrix* first, const GlxMatrix* second);
bool glx_MatrixInvert(const GlxMatrix* m, GlxMatrix* out);  // false when singular
