// ob_text_display.h - the display extensions of text objects and bullet
// charts, and the helpers their display, in-place editing, key and reflow
// files share (drawing-object modules only).
//
// Invariants: an extension lives from the first display to undisplay; its
// views point their transform at the extension's view matrix, which the
// drawing step refreshes before it draws them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/rlist.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "kit/glx.h"
#include "kit/glx_rect.h"
#include "text/txt_layout.h"

// ---- texts ----
struct DocDisplay {
    uint32_t flags;             // 0x1 editing in place, 0x2 geometry saved
    TextView* view;             // owned
    GlxMatrix view_matrix;
    float edit_matrix[6];       // the object's matrix when editing began
    float geometry_matrix[6];   // the object's matrix when its geometry was saved
    PathRecord* geometry_frame; // the frame moved by the transform under way (flag 0x2), owned
};

// Luminance of 8-bit components.
inline float luminance(const ColorValue* c) {
    uint8_t r = 0, g = 0, b = 0;
    if (c) clr_ToRGB(c, &r, &g, &b);
    return 0.298f * r + 0.584f * g + 0.114f * b;
}

inline DocDisplay* doc_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<DocDisplay*>(si->extension) : nullptr;
}

// ---- bullet charts ----
struct BchDisplay {
    uint32_t flags;             // 0x1 editing in place, 0x2 geometry saved
    Ll2List* views;             // of TextView*, one per bullet, owned
    GlxMatrix view_matrix;
    float geometry_matrix[6];
    PathRecord* geometry_frame;
    ColorValue background;      // while editing
    // A hollow fill (line) is drawn in the background (text) colour while
    // the chart is edited; the object's own paints are left as they are.
    int32_t temp_fill, temp_line;
    ColorValue line_color;
    float edit_matrix[6];
    int16_t clip[4];            // the window item's rectangle while attached (flag 0x4)
};

inline BchDisplay* bch_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<BchDisplay*>(si->extension) : nullptr;
}

// A bullet chart's frame rectangle: the saved geometry's while it is kept
// (flag 0x2), else the object's own bounds; -1 without either.
inline int bch_frame_bounds(DrawObject* o, const BchDisplay* x, float b[4]) {
    if (x->flags & 0x2 && x->geometry_frame) {
        path_BBox(x->geometry_frame, b);
        return 0;
    }
    return ob_ModelBounds(o, b) != 0 ? -1 : 0;
}

// Frees a view held in an extension's list (an ll2 free callback).
int ob_FreeTextView(void* v, void*);

// Draws a text object's view (one) or a bullet chart's views under the
// object's device path as clip, its matrix, the frame's origin and the
// turn from y-down to the views' y-up at height h; the device matrix,
// relative to the device's window item, lands in vm, where the views read
// it (only a device on the views' own window item writes it).
int ob_DrawTextViews(DrawObject* o, const float* matrix, const float origin[2], float h, GlxMatrix* vm,
                     Ll2List* views, TextView* one);

// 1 while printing (ob_SetTextDrawFlag).
int ob_TextDrawFlag();

// The registry of objects whose display holds text views, which
// ob_RepaintTextView searches.
void ob_TextShownAdd(DrawObject* o, bool bullets);
void ob_TextShownRemove(DrawObject* o);

// The object's display record with its extension of `size` zeroed bytes,
// made on first use; null (with the kind's complaint when the record
// itself cannot be had) when either is missing.
ShapeInfo* ob_DisplayWithExtension(DrawObject* o, size_t size, const char* complaint);

// The device's window item (null without one), which the views draw on,
// and the item's area in its own coordinates, which clips them.
void* ob_OwnerWindow(DrawDevice* dev, int16_t clip[4]);
// The repaint hook of views drawn on a drawing device's window item: an
// area of the view is mapped to the item through the view's transform and
// the device draws it again at once (its damage, then its draw handler),
// so what lies under the view (the scene, a coloured background) comes
// back where a caret or a highlight was.
void ob_RepaintViewArea(struct TextView* v, float x, float y, float w, float h);
// Attaches a view to a window item (null: none), its clip the item's area.
void ob_AttachViewToItem(struct TextView* v, void* item, const int16_t clip[4]);
// A window point (an event's) inside the view's frame, through the
// inverse of the view's transform.
int ob_TextViewContains(struct TextView* v, float x, float y);
