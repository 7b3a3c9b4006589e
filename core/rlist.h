// rlist.h - lists of float rectangles with their bounds, and 2x3 affine
// matrix helpers.
//
// A matrix is six floats a, b, c, d, tx, ty mapping (x, y) to
// (a x + c y + tx, b x + d y + ty).  Rectangles are x0, y0, x1, y1 with
// x0 <= x1 and y0 <= y1 by convention (nothing here reorders them).
#pragma once
#include "core/ll2.h"

struct FloatRect {
    float x0, y0, x1, y1;
};

struct RectList {
    FloatRect bounds;
    Ll2List*  rects;        // of FloatRect*, owned
};

RectList* rlist_create();
void      rlist_destroy(RectList* list);                       // null is fine
int       rlist_add(RectList* list, float x0, float y0, float x1, float y1);
int       rlist_add_rect(RectList* list, const FloatRect* rect);
int       rlist_add_list(RectList* dst, const RectList* src);
RectList* rlist_copy(const RectList* list);
void      rlist_update_bounds(RectList* list);
RectList* rlist_transform(const RectList* list, const float* matrix);
void      rlist_transform_rect(FloatRect* rect, const float* matrix);

struct AffineFactor {
    float sx, sy;           // lengths of the two axes
    float axes_cos, axes_sin; // angle between the axes (dot, cross of the unit axes)
    float rot_cos, rot_sin; // rotation of the x axis
    float tx, ty;
};

int  util_affine_invert(float* dst, const float* src);          // -1: singular
void util_affine_factor(AffineFactor* out, const float* matrix);
