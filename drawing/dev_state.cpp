// dev_state.cpp - the current device and the functions that forward to
// its slots, the graphics state read from and written to the drawing port
// (from a GState record or from render attributes), the handler setters,
// cached kit objects of drawn objects and the pattern image of PATTERN
// fills.
//
// The current device is one process-wide pointer, set only by
// dev_SetCurrent, used on the kit's thread.  Every forwarding function
// returns -1 without a current device.
#include <cmath>
#include <vector>

#include "core/array.h"
#include "drawing/dev_internal.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_spans.h"

namespace {
DrawDevice* g_current = nullptr;
}

// The pointer is stored before activate runs, so the device is already current during its own
// activation and stays current when activation fails or the slot is missing. Passing null clears
// it and counts as success.
int dev_SetCurrent(DrawDevice* d) {
    g_current = d;
    if (!d) return 0;
    return d->ops && d->ops->activate ? d->ops->activate(d) : -1;
}
DrawDevice* dev_Current() { return g_current; }

int dev_ResetClip() {
    // Unlike the forwarders, this works with no device by resetting the port's clip directly. With
    // a device the slot is called without a null test, so reset_clip must be filled in.
    if (!g_current) {
        glx_StateResetClip();
        return 0;
    }
    return g_current->ops->reset_clip(g_current);
}
int dev_GSave() {
    // Save and restore go straight to the port, whether or not a device is current.
    glx_StateSave();
    return 0;
}
int dev_GRestore() {
    glx_StateRestore();
    return 0;
}

// Expands to the whole return statement, so it must be the last thing in a function. An empty slot
// gives -1, like a missing device, but ops itself is not tested. The ## drops the comma when a
// slot takes no further arguments, as with discard_damage.
#define FORWARD(slot, ...) \
    return g_current && g_current->ops->slot ? g_current->ops->slot(g_current, ##__VA_ARGS__) : -1

// One slot serves both fill rules; the last argument is 1 for even-odd and 0 otherwise.
int dev_ClipPath(const PathRecord* path) { FORWARD(clip_path, path, 0); }
int dev_ClipPathEvenOdd(const PathRecord* path) { FORWARD(clip_path, path, 1); }
int dev_ClipRects(const RectList* rects) { FORWARD(clip_rects, rects); }
int dev_FlushDamage(int* flushed) { FORWARD(flush_damage, flushed); }
int dev_DiscardDamage() { FORWARD(discard_damage); }
int dev_StrokePath(const PathRecord* path, GlxSavedPath** slot) { FORWARD(stroke_path, path, slot); }
int dev_FillPath(const PathRecord* path, int even_odd, GlxSavedPath** slot) { FORWARD(fill_path, path, even_odd, slot); }
int dev_DrawImage(const float* m, const GlxImage* image) { FORWARD(draw_image, m, image); }
int dev_DrawStencil(const float* m, const GlxImage* image) { FORWARD(draw_stencil, m, image); }
int dev_TileImage(float x, float y, float w, float h, float px, float py, const GlxImage* image) {
    // The rectangle and phase are packed into locals that end with this call, so a slot must not
    // keep pointers to them.
    float r[4] = {x, y, w, h}, ph[2] = {px, py};
    FORWARD(tile_image, r, ph, image);
}
int dev_TileStencil(float x, float y, float w, float h, float px, float py, const GlxImage* image) {
    float r[4] = {x, y, w, h}, ph[2] = {px, py};
    FORWARD(tile_stencil, r, ph, image);
}
int dev_PmapToImage(pmap* raster, GlxImage** out, int16_t depth, uint8_t options, int dither) {
    FORWARD(pmap_to_image, raster, out, depth, options, dither);
}
int dev_SetMatrix(const float* m) { FORWARD(set_matrix, m); }
int dev_ConcatMatrix(const float* m) { FORWARD(concat_matrix, m); }
int dev_GetMatrix(float* out) { FORWARD(get_matrix, out); }
int dev_Translate(double dx, double dy) { FORWARD(translate, dx, dy); }
int dev_Scale(double sx, double sy) { FORWARD(scale, sx, sy); }
int dev_Rotate(double degrees) { FORWARD(rotate, degrees); }
int dev_PointToDevice(double x, double y, double* ox, double* oy) { FORWARD(point_to_device, x, y, ox, oy); }
int dev_PointFromDevice(double x, double y, double* ox, double* oy) { FORWARD(point_from_device, x, y, ox, oy); }
int dev_VectorToDevice(double x, double y, double* ox, double* oy) { FORWARD(vector_to_device, x, y, ox, oy); }
int dev_VectorFromDevice(double x, double y, double* ox, double* oy) { FORWARD(vector_from_device, x, y, ox, oy); }
int dev_GridDots(float x0, float y0, float dx, float dy) { FORWARD(grid_dots, x0, y0, dx, dy); }
int dev_FillRect(int x, int y, int w, int h) { FORWARD(fill_rect, x, y, w, h); }
int dev_StrokeRect(int x, int y, int w, int h) { FORWARD(stroke_rect, x, y, w, h); }

int dev_FillTraps(const TrapList* traps, int dx, int dy) {
    if (!g_current) return -1;
    if (!traps) return 0;
    std::vector<GlxSpanRect> rects;
    // A span's height is the next entry's y minus its own, so each trap must hold one entry beyond
    // count to close its last span. With count 2 and y values 10, 14 and 20, the heights are 4 and
    // 6.
    for (const Trap* t = traps->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) {
            const TrapSpan& s = t->spans[i];
            // An entry without width paints nothing, but its y still ends the span above it.
            if (s.w > 0) rects.push_back({s.x + dx, s.y + dy, s.w, t->spans[i + 1].y - s.y});
        }
    if (rects.empty()) return 0;
    // The fill bypasses the device's own painting slots, so it is bracketed by begin_end, 1 before
    // and 0 after. Both calls are needed, and neither is made when there is nothing to paint.
    g_current->ops->begin_end(g_current, 1);
    glx_DrawFillSpans(rects.data(), int(rects.size()));
    g_current->ops->begin_end(g_current, 0);
    return 0;
}

// ---- cached kit objects ------------------------------------------------------------------

int dev_ReleaseSavedPath(GlxSavedPath** slot) {
    // Clearing the slot after the free makes a second release do nothing.
    if (slot && *slot) {
        glx_StateFreePath(*slot);
        *slot = nullptr;
    }
    return 0;
}

int dev_DestroyImage(GlxImage** slot) {
    if (slot && *slot) {
        glx_ObjectDestroy(&(*slot)->object);
        *slot = nullptr;
    }
    return 0;
}

int dev_RasterImage(pmap* raster, GlxImage** out, int16_t depth, int dither) {
    // A depth given, the image does not depend on any device.
    if (!out || depth == 0) return -1;
    *out = nullptr;
    return psdv_PmapToImage(nullptr, raster, out, depth, 0, dither);
}

int dev_PatternImage(pmap* raster, GlxImage** out, int width, int height) {
    // On success the caller owns the image in out; on failure out is left null.
    if (!out) return -1;
    *out = nullptr;
    GlxImage* tile = nullptr;
    if (psdv_PmapToImage(nullptr, raster, &tile, 1, 0, 0) != 0 || !tile) return -1;
    int W = tile->width, H = tile->height;
    // The range is checked before the sizes are rounded up and multiplied. The tile has not been
    // handed out yet, so it is destroyed here.
    if (width < 0 || height < 0 || width > 32767 || height > 32767) {
        glx_ObjectDestroy(&tile->object);
        return -1;
    }
    // Adding 0.99 before truncating counts a partly used tile as a whole one. For a tile 8 wide, a
    // width of 20 gives 3.49, so 3 tiles or 24 pixels, while 16 gives 2.99 and stays at 16. A
    // width of 0 gives no tiles and is raised to one below.
    int w2 = int(std::trunc(double(width) / W + 0.99)) * W;
    int h2 = int(std::trunc(double(height) / H + 0.99)) * H;
    if (w2 < W) w2 = W;
    if (h2 < H) h2 = H;
    // One tile is enough, so it goes to the caller itself and must not be destroyed here.
    if (w2 == W && h2 == H) {
        *out = tile;
        return 0;
    }
    GlxImage* big = psdv_NewImage(w2, h2, 2);
    if (!big) {
        glx_ObjectDestroy(&tile->object);
        return -1;
    }
    // The larger image takes over the tile's two colour entries before any pixels are copied.
    for (int i = 0; i < 2; i++) {
        unsigned r, g, b;
        if (glx_ImageGetColorRGB(tile, i, &r, &g, &b)) glx_ImageSetColorRGB(big, i, r, g, b);
    }
    glx_ImageSetFlag(big, 0, 1);
    for (int y = 0; y < h2; y += H)
        for (int x = 0; x < w2; x += W) {
            // w2 and h2 are whole multiples of the tile, so each copy takes the full W by H.
            GlxRect src = glx_RectMake(0, 0, std::min(W, w2 - x), std::min(H, h2 - y));
            glx_ImageCopyRect(tile, &src, big, x, y);
        }
    glx_ObjectDestroy(&tile->object);
    *out = big;
    return 0;
}

// ---- handlers --------------------------------------------------------------------------------

DevDrawHandler dev_SetDrawHandler(DrawDevice* d, DevDrawHandler h) {
    // The setters return the previous value so that a caller can put it back. Null can mean either
    // no device or nothing set before.
    if (!d) return nullptr;
    DevDrawHandler old = d->draw_handler;
    d->draw_handler = h;
    return old;
}
DevResizeHandler dev_SetResizeHandler(DrawDevice* d, DevResizeHandler h) {
    if (!d) return nullptr;
    DevResizeHandler old = d->resize_handler;
    d->resize_handler = h;
    return old;
}
DevClientCallback dev_SetClientCallback(DrawDevice* d, DevClientCallback callback) {
    if (!d) return nullptr;
    DevClientCallback old = d->client_callback;
    d->client_callback = callback;
    return old;
}

void* dev_SetClientData(DrawDevice* d, void* data) {
    if (!d) return nullptr;
    void* old = d->client_data;
    d->client_data = data;
    return old;
}
// The handler receives handler_data, which is a different field from the client_data set above.
// Without a device or a handler the result is 0, not an error.
int dev_Redraw(DrawDevice* d) { return d && d->draw_handler ? d->draw_handler(d, d->handler_data, 0) : 0; }

// ---- graphics state ---------------------------------------------------------------------------

int dev_SetGState(uint32_t mask, const GState* g) {
    // Only fields named in mask are read from g. Width comes before dash because the dash step
    // reads the width back from the port.
    if (!g) return -1;
    if (mask & GS_LINE_WIDTH) glx_StateSetLineWidth(std::isfinite(g->line_width) ? g->line_width : 0.0);
    if (mask & GS_DASH) {
        // When mask lacks GS_LINE_WIDTH, this is the width the port already had.
        double w = glx_StateGetLineWidth();
        int n = g->dash_count;
        // The count and the array pointer are tested first, so geo_DashValid is not reached with a
        // negative count or with entries but no array.
        bool usable = n >= 0 && (n == 0 || g->dash_array) && n <= GEO_DASH_MAX &&
                      geo_DashValid(g->dash_array, n, g->dash_offset);
        if (!usable) {
            glx_StateSetDash(0, nullptr, 0);   // a pattern that cannot be walked: a solid line
        } else if (n <= 32 && w > 1.0) {
            // Dash lengths count in line widths once the line is wider than 1: lengths 3 and 2
            // with offset 1 at width 4 become 12 and 8 with offset 4. Thinner lines, and patterns
            // too long for this buffer, pass unscaled.
            float scaled[32];
            for (int i = 0; i < n; i++) scaled[i] = float(g->dash_array[i] * w);
            glx_StateSetDash(n, scaled, float(g->dash_offset * w));
        } else {
            glx_StateSetDash(n, g->dash_array, g->dash_offset);
        }
    }
    if (mask & GS_FLATNESS) glx_StateSetFlatness(g->flatness);
    if (mask & GS_MITER) glx_StateSetMiterLimit(g->miter_limit);
    // Indexed by the record's cap and join codes. dev_GetGState maps them back, so both must
    // change together.
    static const int caps[3] = {GLX_CAP_BUTT, GLX_CAP_ROUND, GLX_CAP_SQUARE};
    static const int joins[3] = {GLX_JOIN_MITER, GLX_JOIN_ROUND, GLX_JOIN_BEVEL};
    // Values outside 0-2 have no kit code and leave the port as it is.
    if ((mask & GS_CAP) && g->cap >= 0 && g->cap <= 2) glx_StateSetCap(caps[g->cap]);
    if ((mask & GS_JOIN) && g->join >= 0 && g->join <= 2) glx_StateSetJoin(joins[g->join]);
    if (mask & GS_COLOR) {
        // The kit's shared colours of the RGB values set last on this thread,
        // some hundreds kept by their value (shared colours live as long as the
        // program): objects' drawing sets the same few colours over and over
        // (a fill's, then the black of its line), and looking a shared
        // colour up takes a lock.
        struct Kept {
            uint32_t rgb;
            const GlxColor* shared;
        };
        thread_local Kept kept[1024] = {};
        // Components sit in color[1] to color[3]; color[0] is not used here.
        const uint32_t rgb = uint32_t(g->color[1]) << 16 | uint32_t(g->color[2]) << 8 | g->color[3];
        // Each colour has exactly one possible slot, and a colliding colour simply replaces the
        // one there. White, 0xFFFFFF, folds to slot 15 and black to slot 0.
        Kept& k = kept[(rgb ^ (rgb >> 10) ^ (rgb >> 20)) & 1023];
        // The null test matters for black: an unused slot also has rgb 0 and would otherwise pass
        // as a match.
        if (!k.shared || k.rgb != rgb) {
            GlxColor* c = nullptr;
            // Fields handled above have already reached the port when this fails; colour and
            // raster operation have not.
            if (!glx_Guard([&] { c = glx_ColorCreate(); }) || !c) return -1;
            glx_ColorSetRGB(c, clr_To16(g->color[1]), clr_To16(g->color[2]), clr_To16(g->color[3]));
            glx_ColorAsRGB(c, 0);
            glx_ColorSetSpace(c, GLX_COLORSPACE_RGB);
            k.shared = glx_ColorShared(c);
            k.rgb = rgb;
            // Only the temporary is freed; the slot keeps the shared colour.
            glx_ColorFree(c);
        }
        glx_StateSetColor(k.shared);
    }
    if (mask & GS_RASTER_OP) psdv_SetFunction(g->raster_op, nullptr);
    return 0;
}

int dev_GetGState(uint32_t mask, GState* g) {
    if (!g) return -1;
    if (mask & GS_LINE_WIDTH) g->line_width = float(glx_StateGetLineWidth());
    // The array pointer comes from the port and is not a copy. The lengths are as the port holds
    // them, after any scaling by dev_SetGState.
    if (mask & GS_DASH) g->dash_count = glx_StateGetDash(&g->dash_array, &g->dash_offset);
    // The port reports flatness in 65536ths, so 65536 reads as 1.0.
    if (mask & GS_FLATNESS) g->flatness = float(glx_StateGetFlatness() / 65536.0);
    if (mask & GS_MITER) g->miter_limit = float(glx_StateGetMiterLimit());
    if (mask & GS_CAP) {
        int c = glx_StateGetCap();
        // A cap code outside these three leaves g->cap as the caller had it; joins work the same
        // way.
        if (c == GLX_CAP_BUTT) g->cap = 0;
        else if (c == GLX_CAP_ROUND) g->cap = 1;
        else if (c == GLX_CAP_SQUARE) g->cap = 2;
    }
    if (mask & GS_JOIN) {
        int j = glx_StateGetJoin();
        if (j == GLX_JOIN_MITER) g->join = 0;
        else if (j == GLX_JOIN_ROUND) g->join = 1;
        else if (j == GLX_JOIN_BEVEL) g->join = 2;
    }
    if (mask & GS_COLOR) {
        // The conversion to RGB is done on a copy, so the port's current colour is not changed.
        GlxColor* c = glx_ColorCopy(glx_StateGetColor());
        glx_ColorConvert(c, GLX_COLORSPACE_RGB);
        g->color[1] = uint8_t(clr_From16(glx_ColorGetRed(c)));
        g->color[2] = uint8_t(clr_From16(glx_ColorGetGreen(c)));
        g->color[3] = uint8_t(clr_From16(glx_ColorGetBlue(c)));
        glx_ColorFree(c);
    }
    if (mask & GS_RASTER_OP) g->raster_op = psdv_FunctionToWord(glx_StateGetFunction());
    return 0;
}

int dev_GStateFromAttrs(GState* g, const RenderAttrs* a) {
    if (!g || !a) return -1;
    g->line_width = a->line_width;
    uint32_t n = array_count(a->dash.vector);
    if (n) {
        // The dash array is borrowed from the attributes, so g is usable only while that vector
        // stays alive and unchanged.
        g->dash_array = static_cast<const float*>(array_at(a->dash.vector, 0));
        g->dash_count = int32_t(n);
        g->dash_offset = a->dash.offset;
    } else {
        g->dash_array = nullptr;
        g->dash_count = 0;
        g->dash_offset = 0;
    }
    g->flatness = a->flatness;
    g->miter_limit = a->miter_limit;
    g->cap = a->line_cap;
    g->join = a->line_join;
    // A line paint that is not solid comes out black.
    uint8_t r = 0, gr = 0, b = 0;
    if (a->line_paint.kind == PAINT_SOLID) clr_ToRGB(&a->line_paint.u.color, &r, &gr, &b);
    g->color[1] = r;
    g->color[2] = gr;
    g->color[3] = b;
    return 0;
}

int dev_ApplyLineAttrs(const RenderAttrs* a) {
    GState g{};
    if (dev_GStateFromAttrs(&g, a) != 0) return -1;
    // The conversion never fills raster_op, so the mask used here must not ask for it.
    return dev_SetGState(GS_ALL_BUT_OP, &g);
}

int dev_ApplyFillColor(const RenderAttrs* a) {
    if (!a) return -1;
    const ColorValue* c = nullptr;
    switch (a->fill_paint.kind) {
    case PAINT_SOLID: c = &a->fill_paint.u.color; break;
    // Hatches and patterns contribute their background colour. A missing hatch or pattern record,
    // or any other paint kind, leaves c null and the zeroed record sets black.
    case PAINT_HATCH: c = a->fill_paint.u.hatch ? &a->fill_paint.u.hatch->bg : nullptr; break;
    case PAINT_PATTERN: c = a->fill_paint.u.pattern ? &a->fill_paint.u.pattern->bg : nullptr; break;
    default: break;
    }
    GState g{};
    if (c) clr_ToRGB(c, &g.color[1], &g.color[2], &g.color[3]);
    return dev_SetGState(GS_COLOR, &g);
}
