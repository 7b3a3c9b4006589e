// A driver that implements only the required slots of the drawing port:
// the kit draws the composite slots (rectangle lists, rectangle paths,
// lines, relative moves and lines, integer clips) over its primitives.
// Differential: the same scene drawn through such a driver (forwarding to
// a raster port) and directly into a raster port gives the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_ui_internal.h"

namespace {

// Both tables reach the wrapped port through data, which the tests supply as the third argument of
// glx_PortCreate. The cast is unchecked, so these forwarders fit only ports whose data is a
// GlxPort.
GlxPort* inner_of(GlxPort* p) { return static_cast<GlxPort*>(p->data); }

// Forwarders of the required slots only.
const GlxDrawOps kPrimitiveDraw = {
    .new_path = [](GlxPort* p) { inner_of(p)->draw->new_path(inner_of(p)); },
    .move_to = [](GlxPort* p, double x, double y) { inner_of(p)->draw->move_to(inner_of(p), x, y); },
    .line_to = [](GlxPort* p, double x, double y) { inner_of(p)->draw->line_to(inner_of(p), x, y); },
    .curve_to = [](GlxPort* p, double a, double b, double c, double d, double e, double f) {
        // The wrapped port is needed twice: to find the table, and as the port argument. Passing p
        // instead would hand the raster driver a port whose data is not its own.
        inner_of(p)->draw->curve_to(inner_of(p), a, b, c, d, e, f);
    },
    .close_path = [](GlxPort* p) { inner_of(p)->draw->close_path(inner_of(p)); },
    .move_to_int = [](GlxPort* p, int x, int y) { inner_of(p)->draw->move_to_int(inner_of(p), x, y); },
    .current_point = [](GlxPort* p, int* x, int* y) { inner_of(p)->draw->current_point(inner_of(p), x, y); },
    .stroke_path = [](GlxPort* p) { inner_of(p)->draw->stroke_path(inner_of(p)); },
    .fill_path = [](GlxPort* p, int rule) { inner_of(p)->draw->fill_path(inner_of(p), rule); },
    .clip_path = [](GlxPort* p, int rule) { inner_of(p)->draw->clip_path(inner_of(p), rule); },
    .clip_rects = nullptr,
    .clip_rects_f = [](GlxPort* p, const GlxRectF* r, int n) { inner_of(p)->draw->clip_rects_f(inner_of(p), r, n); },
    .fill_rect = [](GlxPort* p, int x, int y, int w, int h) { inner_of(p)->draw->fill_rect(inner_of(p), x, y, w, h); },
    .rect_alt = [](GlxPort* p, int x, int y, int w, int h) { inner_of(p)->draw->rect_alt(inner_of(p), x, y, w, h); },
    .image_matrix = nullptr,
    .stencil_matrix = nullptr,
    .rel_move_int = nullptr,
    .image_at = nullptr,
    .stencil_at = nullptr,
    .point_to_device = [](GlxPort* p, double x, double y, double* a, double* b) {
        // Conversions are answered by the wrapped port because the matrix is kept there:
        // set_matrix, concat, translate, scale and rotate are all forwarded to it.
        inner_of(p)->draw->point_to_device(inner_of(p), x, y, a, b);
    },
    .point_from_device = [](GlxPort* p, double x, double y, double* a, double* b) {
        inner_of(p)->draw->point_from_device(inner_of(p), x, y, a, b);
    },
    .vector_to_device = [](GlxPort* p, double x, double y, double* a, double* b) {
        inner_of(p)->draw->vector_to_device(inner_of(p), x, y, a, b);
    },
    .flush = [](GlxPort* p) { inner_of(p)->draw->flush(inner_of(p)); },
    .vector_from_device = [](GlxPort* p, double x, double y, double* a, double* b) {
        inner_of(p)->draw->vector_from_device(inner_of(p), x, y, a, b);
    },
    .stroke_rects = nullptr,
    .fill_rects = nullptr,
    .draw_line = nullptr,
    .arc = nullptr,
    .rel_line_to = nullptr,
    .rect_path = nullptr,
    .erase = nullptr,
    .reserved_31 = nullptr,
    .reserved_32 = nullptr,
    .show_text = nullptr,
    .show_text_advances = nullptr,
    .show_text_pieces = nullptr,
};

// The wrapped port holds the graphics state, so save and restore must be forwarded along with
// whatever they bracket. The scene may change only what has a slot here: clip, matrix, colour and
// line width. Dashes, caps and joins are null, as are the getters other than get_matrix.
// Designated initializers must follow the order in which the struct declares its members, so a new
// slot has to be added at its own place.
const GlxStateOps kPrimitiveState = {
    .reset_clip = [](GlxPort* p) { inner_of(p)->state->reset_clip(inner_of(p)); },
    .set_matrix = [](GlxPort* p, const GlxMatrix* m) { inner_of(p)->state->set_matrix(inner_of(p), m); },
    .concat = [](GlxPort* p, const GlxMatrix* m) { inner_of(p)->state->concat(inner_of(p), m); },
    .translate = [](GlxPort* p, double x, double y) { inner_of(p)->state->translate(inner_of(p), x, y); },
    .scale = [](GlxPort* p, double x, double y) { inner_of(p)->state->scale(inner_of(p), x, y); },
    .restore = [](GlxPort* p) { inner_of(p)->state->restore(inner_of(p)); },
    .get_matrix = [](GlxPort* p, GlxMatrix* m) { inner_of(p)->state->get_matrix(inner_of(p), m); },
    .save = [](GlxPort* p) { inner_of(p)->state->save(inner_of(p)); },
    .set_color = [](GlxPort* p, const GlxColor* c) { inner_of(p)->state->set_color(inner_of(p), c); },
    .rotate = [](GlxPort* p, double d) { inner_of(p)->state->rotate(inner_of(p), d); },
    .set_line_width = [](GlxPort* p, double w) { inner_of(p)->state->set_line_width(inner_of(p), w); },
    .set_dash = nullptr,
    .set_flatness = nullptr,
    .set_miter_limit = nullptr,
    .set_cap = nullptr,
    .set_join = nullptr,
    .set_function = nullptr,
    .set_font = nullptr,
    .save_path = nullptr,
    .fill_saved_path = nullptr,
    .stroke_saved_path = nullptr,
    .free_path = nullptr,
    .clip_rects = nullptr,
    .get_dash = nullptr,
    .get_line_width = nullptr,
    .get_flatness = nullptr,
    .get_miter_limit = nullptr,
    .get_cap = nullptr,
    .get_join = nullptr,
    .get_color = nullptr,
    .get_function = nullptr,
    .get_font = nullptr,
};

// Takes channels of 0 to 255 and widens them to 16 bits by 257, which maps the ends exactly: 255 *
// 257 = 65535, and 128 * 257 = 32896 (0x8080). The created colour is freed here; callers get the
// shared one and do not free it.
const GlxColor* rgb(unsigned r, unsigned g, unsigned b) {
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, r * 257, g * 257, b * 257);
    const GlxColor* s = glx_ColorShared(c);
    glx_ColorFree(c);
    return s;
}

// A random scene of composite calls over whole-pixel coordinates (the
// relative fallbacks start from the rounded current point).
void scene(uint32_t seed) {
    // The generator is local and seeded afresh, so two calls with one seed issue the same drawing
    // calls. Nothing here may depend on the current port, or the two pictures would stop being
    // comparable.
    std::mt19937 rng(seed);
    // Both bounds are inclusive. Several draws in one argument list have no fixed order, so
    // another compiler may give another scene for the same seed; the comparison holds because both
    // runs use this same function.
    auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 60; ++step) {
        glx_StateSetColor(rgb(n(0, 255), n(0, 255), n(0, 255)));
        glx_StateSetLineWidth(n(0, 3));
        GlxRect rs[3];
        // Origins may be negative and sizes zero, so empty rectangles and ones cut by the
        // picture's edge occur. They are drawn at each step, even when the chosen case does not
        // use them.
        for (GlxRect& r : rs) r = glx_RectMake(n(-5, 90), n(-5, 70), n(0, 30), n(0, 30));
        // Nine equally likely choices, 8 falling to the default. A new case needs a wider range
        // here, or it is never reached.
        switch (n(0, 8)) {
        case 0: glx_DrawFillRects(rs, 3); break;
        case 1: glx_DrawStrokeRects(rs, 3); break;
        case 2: glx_DrawLine(n(0, 100), n(0, 80), n(0, 100), n(0, 80)); break;
        case 3:
            glx_DrawNewPath();
            // Two rectangles in one path often overlap, and only the overlap tells the rules
            // apart: even-odd leaves it empty, winding fills it.
            glx_DrawRectPath(n(0, 90), n(0, 70), n(1, 40), n(1, 40));
            glx_DrawRectPath(n(0, 90), n(0, 70), n(1, 40), n(1, 40));
            glx_DrawFillPath(n(0, 1) ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING);
            break;
        case 4:
            glx_DrawNewPath();
            glx_DrawMoveTo(n(0, 100), n(0, 80));
            glx_DrawRelLineTo(n(-20, 20), n(-20, 20));
            // The relative move starts a second open piece from the end of the first line, so the
            // last line depends on the current point surviving both relative calls.
            glx_DrawRelMoveInt(n(-20, 20), n(-20, 20));
            glx_DrawRelLineTo(n(-20, 20), n(-20, 20));
            glx_DrawStrokePath();
            break;
        case 5:
            glx_StateSave();
            glx_DrawClipRects(rs, 2);
            // The fill spans the whole 120 by 80 picture, so the pixels painted are the clip's own
            // shape. The save and restore around it keep the clip from narrowing later steps.
            glx_DrawFillRect(0, 0, 120, 80);
            glx_StateRestore();
            break;
        case 6:
            glx_StateSave();
            glx_DrawClipRect(n(0, 60), n(0, 40), n(1, 60), n(1, 40));
            glx_DrawFillRects(rs, 3);
            glx_StateRestore();
            break;
        case 7:
            glx_StateSave();
            // The scale doubles the pen as well as the rectangle, and can push it out of the
            // picture: a right edge at 50 + 20 = 70 lands at 140, past 120.
            glx_StateScale(2, 2);
            glx_DrawNewPath();
            glx_DrawRectPath(n(0, 50), n(0, 40), n(1, 20), n(1, 20));
            glx_DrawStrokePath();
            glx_StateRestore();
            break;
        default:
            glx_StateSave();
            glx_StateTranslate(n(0, 10), n(0, 10));
            glx_DrawLine(0, 0, n(0, 60), n(0, 60));
            glx_StateRestore();
            break;
        }
    }
    // Flushed while the scene's port is still current, before the caller switches ports and reads
    // pixels. Through the primitive driver this reaches the wrapped port's flush.
    glx_DrawFlush();
}

}  // namespace

// A result of 0 means the tables are accepted. Each refused table is a copy of an accepted one
// with a single slot changed, so the refusal can only come from that slot.
TEST(DrawPortFallbacks, KitTablesAreCompleteAndIncompleteOnesAreRefused) {
    glx_UiStart();
    GlxImage* img = glx_ImageCreate(8, 8, 24);
    GlxPort* raster = glx_PortOnImage(img);
    GlxPort* rec = glx_PortCreateRecorder(raster, 0, 0);
    EXPECT_EQ(glx_PortCheckTables(raster->draw, raster->state), 0);
    EXPECT_EQ(glx_PortCheckTables(rec->draw, rec->state), 0);
    EXPECT_EQ(glx_PortCheckTables(&kPrimitiveDraw, &kPrimitiveState), 0);
    GlxDrawOps no_fill = kPrimitiveDraw;
    no_fill.fill_path = nullptr;
    GlxStateOps no_save = kPrimitiveState;
    no_save.save = nullptr;
    GlxDrawOps reserved = kPrimitiveDraw;
    // A reserved slot has to stay null: even a harmless function in it makes the table
    // unacceptable.
    reserved.reserved_31 = [](GlxPort*) {};
    EXPECT_EQ(glx_PortCreate(&no_fill, &kPrimitiveState, raster, 8, 8), nullptr);
    EXPECT_EQ(glx_PortCreate(&kPrimitiveDraw, &no_save, raster, 8, 8), nullptr);
    EXPECT_EQ(glx_PortCreate(&reserved, &kPrimitiveState, raster, 8, 8), nullptr);
    EXPECT_EQ(glx_PortCreate(nullptr, &kPrimitiveState, raster, 8, 8), nullptr);
    // The recorder was made from the image's port, so it goes before the image.
    glx_PortDestroy(rec);
    glx_ImageDestroy(img);
}

TEST(DrawPortFallbacks, PrimitiveDriverDrawsLikeTheRasterDriver) {
    glx_UiStart();
    for (uint32_t seed : {1u, 7u, 2024u}) {
        GlxImage* direct = glx_ImageCreate(120, 80, 24);
        GlxImage* through = glx_ImageCreate(120, 80, 24);
        glx_ImageFill(direct, 0xffffff);
        glx_ImageFill(through, 0xffffff);

        glx_PortSetCurrent(glx_PortOnImage(direct));
        scene(seed);
        // The wrapper has the same 120 by 80 size as the image whose port it forwards to, so both
        // scenes draw in the same space.
        GlxPort* prim = glx_PortCreate(&kPrimitiveDraw, &kPrimitiveState, glx_PortOnImage(through), 120, 80);
        ASSERT_NE(prim, nullptr);
        glx_PortSetCurrent(prim);
        scene(seed);
        glx_PortSetCurrent(nullptr);

        long differ = 0, painted = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                differ += glx_ImageGetPixel(direct, x, y) != glx_ImageGetPixel(through, x, y);
                // Counted so that two blank pictures cannot pass as equal: more than 1000 of the
                // 9600 pixels must have left the white ground.
                painted += glx_ImagePixelRGB(direct, x, y) != 0xffffff;
            }
        EXPECT_EQ(differ, 0) << "seed " << seed;
        EXPECT_GT(painted, 1000) << "seed " << seed;
        // No longer current since the reset above, the wrapper is destroyed before the image whose
        // port its data points to.
        glx_PortDestroy(prim);
        glx_ImageDestroy(direct);
        glx_ImageDestroy(through);
    }
}

// A picture drawn through a clip of many whole-pixel rectangles (a show
// effect's cells: overlapping, reaching past the picture and the port, some
// empty) is each rectangle's part of the picture copied, the same pixels as
// the clip's path filled with the picture (the general road).
TEST(DrawPortClips, PictureThroughRectangleCellsAsThroughTheirPath) {
    glx_UiStart();
    for (uint32_t seed : {3u, 11u, 400u}) {
        std::mt19937 rng(seed);
        GlxImage* picture = glx_ImageCreate(150, 90, 24);
        std::vector<uint32_t> row(150);
        for (int y = 0; y < 90; ++y) {
            // Red and green rise with x and y and stay within a byte (149 * 1.7 gives 253, 89 *
            // 2.8 gives 249), while blue is noise. A picture copied even one pixel out of place
            // therefore shows up as differences.
            for (int x = 0; x < 150; ++x) row[size_t(x)] = uint32_t(x * 1.7) << 16 | uint32_t(y * 2.8) << 8 | (rng() & 0xff);
            glx_ImageSetRow(picture, y, row.data(), 150);
        }
        // Corners run from -20 to 199 across and -20 to 129 down, sizes from 0 to 39 by 0 to 29.
        // The generator's values are unsigned, so they are cast to int before 20 is subtracted;
        // otherwise they would wrap.
        std::vector<GlxRect> cells;
        for (int i = 0; i < 60; ++i)
            cells.push_back(glx_RectMake(int(rng() % 220) - 20, int(rng() % 150) - 20, int(rng() % 40), int(rng() % 30)));
        GlxImage* out[2];
        for (int road = 0; road < 2; ++road) {
            out[road] = glx_ImageCreate(200, 130, 24);
            glx_ImageFill(out[road], 0xffffff);
            // Road 0 takes the rectangle copies, road 1 the clip's path. The switch is set before
            // the clip is made and put back after the state is restored; leaving the loop between
            // the two would carry the setting into later tests.
            bool was = glx__ClipsAsPaths(road == 1);
            glx_PortSetCurrent(glx_PortOnImage(out[road]));
            glx_StateSave();
            glx_DrawClipRects(cells.data(), int(cells.size()));
            // The image call takes no position, so the picture goes at the current point. Seed 400
            // gives (10, 9), and the 150 by 90 picture then ends at (160, 99), inside the 200 by
            // 130 port.
            glx_DrawMoveToInt(int(seed % 30), int(seed % 17));
            glx_DrawImageAt(picture);
            glx_StateRestore();
            glx_PortSetCurrent(nullptr);
            glx__ClipsAsPaths(was);
        }
        long differ = 0, painted = 0;
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 200; ++x) {
                differ += glx_ImageGetPixel(out[0], x, y) != glx_ImageGetPixel(out[1], x, y);
                // Red never exceeds 253 in the picture, so none of its pixels is white and each
                // one copied is counted.
                painted += glx_ImagePixelRGB(out[0], x, y) != 0xffffff;
            }
        EXPECT_EQ(differ, 0) << "seed " << seed;
        EXPECT_GT(painted, 2000) << "seed " << seed;
        for (GlxImage* im : out) glx_ImageDestroy(im);
        glx_ImageDestroy(picture);
    }
}
