// The drawing device: the order of its calls into the drawing port (seen
// through the recording port), the graphics state, transform refusals, the
// three kinds drawing the same pixels, damage, input through the kit's
// simulated host input, cursors from "cursors.vr", gradients, hatches and
// pattern images.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/ll2.h"
#include "core/qxdr_container.h"
#include "core/rlist.h"
#include "core/loop.h"
#include "drawing/dev_device.h"
#include "drawing/dev_input.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "geo_test.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_window.h"
#include "resource/res.h"

// Exercises the drawing layer from both ends: what it sends down to a port and what it hands up
// from window input. Output is judged either as exact text taken from a recording port or as
// pixels read back from images, and input by the events that reach a handler or a waiting call.
// Most calls act on the current device, so a test makes its device current before drawing and
// clears or destroys it afterwards. Two fixtures carry the shared setup, one a recorded device and
// the other an open dialog with a device on one of its items. Timer callbacks and handlers cannot
// capture a test's locals, so they work through statics and globals that have to be reset between
// steps.
void res_InstallKitProvider();
// Must be given a directory before anything looks up kit resources; the input fixture calls it
// right after installing the provider.
void res_SetKitResourceDir(const char* dir);

namespace {

// Copies the lines into strings of its own, so the result stays usable after the recorder is
// cleared.
std::vector<std::string> lines_of(GlxPort* rec) {
    std::vector<std::string> v;
    for (size_t i = 0; i < glx_RecorderCount(rec); i++) v.push_back(glx_RecorderLine(rec, i));
    return v;
}

// Ends every line with a newline, so an empty record gives an empty string and each expected text
// in the tables has to end with a newline too.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

// Gives a closed triangle with corners (1,2), (5,2) and (5,6). Each call builds a new record that
// the caller must release with path_Free.
PathRecord* square() { return path_of("M 1 2 L 5 2 L 5 6 Z"); }

// A no-target device drawing into a recording port (which passes every
// call on to a raster port on an image, so that state reads are real).
class RecordedDevice : public ::testing::Test {
protected:
    // The recorder has to be the current port before the device is made current, because the
    // device draws into whatever port is current. The clear at the end drops anything recorded
    // while setting up, so a test starts with an empty record.
    void SetUp() override {
        glx_UiStart();
        image = glx_ImageCreate(64, 48, 24);
        inner = glx_PortOnImage(image);
        rec = glx_PortCreateRecorder(inner, 0, 0);
        glx_PortSetCurrent(rec);
        dev = dev_NewNoTarget(64, 48);
        ASSERT_EQ(dev_SetCurrent(dev), 0);
        glx_RecorderClear(rec);
    }
    // Printing is switched off first because it is a mode outside the device and would otherwise
    // carry over into the next test. The current port is reset before the recorder is destroyed,
    // so no current port is left pointing at freed memory.
    void TearDown() override {
        dev_SetPrinting(0);
        dev_Destroy(dev);
        glx_PortSetCurrent(nullptr);
        glx_PortDestroy(rec);
        glx_ImageDestroy(image);
    }
    GlxImage* image = nullptr;
    GlxPort* inner = nullptr;
    GlxPort* rec = nullptr;
    DrawDevice* dev = nullptr;
};

}  // namespace

// Runs each action and compares the whole record as text. An extra, missing or reordered port call
// therefore fails the case, even when the pixels would come out the same.
TEST_F(RecordedDevice, OperationsReachThePortInOrder) {
    // The five calls that replay the path from square() into the port. How often this text appears
    // in an expected record tells how often the path was really rebuilt.
    const std::string build = "new_path\nmove_to 1 2\nline_to 5 2\nline_to 5 6\nclose_path\n";
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string want;
    } cases[] = {
        {"fill even-odd", [] { PathRecord* p = square(); dev_FillPath(p, 1, nullptr); path_Free(p); },
         build + "fill_path 4096\n"},
        {"fill with a new saved path",
         [] {
             PathRecord* p = square();
             // An empty slot makes the first fill build the path, save it and draw from the saved
             // copy. The second fill finds the slot filled and only draws, hence one build and two
             // fills in the expected text.
             GlxSavedPath* slot = nullptr;
             dev_FillPath(p, 0, &slot);
             dev_FillPath(p, 0, &slot);   // drawn from the slot, not rebuilt
             dev_ReleaseSavedPath(&slot);
             path_Free(p);
         },
         build + "save_path 1\nfill_saved_path 0\nfill_saved_path 0\nfree_path\n"},
        {"stroke in exclusive-or mode: twice, rebuilt between",
         [] {
             PathRecord* p = square();
             // Function 12 arrives at the port as function 6. In that mode the stroke is made once
             // in ffffff and once in 000000, and without a saved path each of the two needs its
             // own build.
             psdv_SetFunction(12, nullptr);
             dev_StrokePath(p, nullptr);
             path_Free(p);
         },
         "set_function 6\n" + build + "set_color ffffff\nstroke_path\nset_color 000000\n" + build +
             "stroke_path\n"},
        {"stroke a saved path in exclusive-or mode",
         [] {
             PathRecord* p = square();
             GlxSavedPath* slot = nullptr;
             dev_StrokePath(p, &slot);
             // The mode changes between two strokes that share one slot. The saved path stays
             // valid, so only the colour and stroke calls are doubled and no second build appears.
             glx_StateSetFunction(GLX_FN_XOR);
             dev_StrokePath(p, &slot);
             dev_ReleaseSavedPath(&slot);
             path_Free(p);
         },
         build + "save_path 1\nstroke_saved_path\nset_function 6\nset_color ffffff\nstroke_saved_path\n"
                 "set_color 000000\nstroke_saved_path\nfree_path\n"},
        {"a saved path is made again once the view's matrix changed",
         [] {
             PathRecord* p = square();
             GlxSavedPath* slot = nullptr;
             dev_FillPath(p, 0, &slot);
             // Moves the matrix after the path was saved. The next fill frees the old copy, builds
             // and saves a new one, and the third fill reuses it. The record thus holds two
             // free_path lines, one from this renewal and one from the release at the end.
             dev_Translate(10, 0);
             dev_FillPath(p, 0, &slot);
             dev_FillPath(p, 0, &slot);
             dev_ReleaseSavedPath(&slot);
             path_Free(p);
         },
         build + "save_path 1\nfill_saved_path 0\nconcat 1 0 0 1 10 0\nfree_path\n" + build +
             "save_path 1\nfill_saved_path 0\nfill_saved_path 0\nfree_path\n"},
        {"printing ignores the saved path",
         [] {
             PathRecord* p = square();
             GlxSavedPath* slot = nullptr;
             dev_FillPath(p, 0, &slot);
             // Remembers the pointer to show that a fill while printing neither replaces nor frees
             // the saved path. That fill builds the path and fills it directly, and the only
             // free_path comes from the release after printing is off.
             GlxSavedPath* kept = slot;
             dev_SetPrinting(1);
             dev_FillPath(p, 0, &slot);
             EXPECT_EQ(slot, kept);
             dev_SetPrinting(0);
             dev_ReleaseSavedPath(&slot);
             path_Free(p);
         },
         build + "save_path 1\nfill_saved_path 0\n" + build + "fill_path 0\nfree_path\n"},
        {"clip rectangles widened by one, cut at 0; wholly outside: nothing",
         [] {
             RectList* l = rlist_create();
             // The numbers are two corners, not a corner and a size. Widened by one they become
             // -6,-6 to 11,11, and cutting at 0 leaves 0,0 with width and height 11.
             rlist_add(l, -5, -5, 10, 10);
             dev_ClipRects(l);
             rlist_destroy(l);
             l = rlist_create();
             // Widened, this one spans -51 to -19 and still lies wholly left of 0, so the expected
             // text has a line for the first list only.
             rlist_add(l, -50, 0, -20, 10);
             dev_ClipRects(l);
             rlist_destroy(l);
         },
         "clip_rects_f 0,0,11,11\n"},
        {"reset clip", [] { dev_ResetClip(); }, "reset_clip\nclip_rects 0,0,64,48\n"},
        {"raster-operation words", [] { psdv_SetFunction(24, nullptr); psdv_SetFunction(13, nullptr); },
         "set_function 3\nset_function 6\n"},
        {"grid dots with no spacing draw nothing", [] { dev_GridDots(0, 0, 0, 5); }, ""},
        {"stroke rectangle in exclusive-or mode",
         [] {
             // A rectangle goes out as one call that carries its own coordinates, so the second
             // pass in this mode repeats that call and needs no path build.
             glx_StateSetFunction(GLX_FN_XOR);
             dev_StrokeRect(2, 3, 10, 8);
         },
         "set_function 6\nset_color ffffff\nrect_alt 2 3 10 8\nset_color 000000\nrect_alt 2 3 10 8\n"},
        {"a trap list in one fill",
         [] {
             PathRecord* p = path_of("M 0 0 L 20 0 L 10 20 Z M 30 0 L 40 0 L 40 10 L 30 10 Z");
             TrapList* t = traplist_FromPath(p, 1, 0);
             // Counts only the spans with a positive width, as empty ones are not passed on. The
             // number is computed from the list and then expected in the recorded fill_spans line,
             // so the test does not depend on how the list is cut into traps.
             int spans = 0;
             for (const Trap* tr = t->head; tr; tr = tr->next)
                 for (uint32_t i = 0; i < tr->count; i++) spans += tr->spans[i].w > 0;
             EXPECT_GT(spans, 2);
             // The case checks its own record, so it is emptied first; exactly one line must
             // follow for the whole list.
             glx_RecorderClear(glx_PortCurrent());
             dev_FillTraps(t, 0, 0);
             EXPECT_EQ(glx_RecorderCount(glx_PortCurrent()), 1u);
             EXPECT_EQ(std::string(glx_RecorderLine(glx_PortCurrent(), 0)), "fill_spans " + std::to_string(spans));
             // Emptied again because the outer loop still compares the record with this case's
             // empty expected text.
             glx_RecorderClear(glx_PortCurrent());
             traplist_Free(t);
             path_Free(p);
         },
         ""},
    };
    for (const Case& c : cases) {
        glx_RecorderClear(rec);
        // Some cases leave the exclusive-or mode and another colour behind, which would change
        // what the next case records. Only these two settings are put back: the translation made
        // by the matrix case stays in force for the cases after it, so a new case that depends on
        // the matrix must set its own.
        glx_StateSetFunction(GLX_FN_COPY);
        glx_StateSetColor(glx_ColorBlack());
        // Drops the lines written by the two resets above, leaving only what the action itself
        // sends.
        glx_RecorderClear(rec);
        c.act();
        EXPECT_EQ(joined(lines_of(rec)), c.want) << c.name;
    }
}

TEST_F(RecordedDevice, DamageTilesAndBeginCounts) {
    // Rectangles are given by their corners and come out as position and size, widened by one on
    // each side: 10..20 becomes 9 with size 12, and 30..40 by 5..8 becomes 29,4 with size 12 by 5.
    FloatRect a{10, 10, 20, 20}, b{30, 5, 40, 8};
    dev->ops->add_damage_rect(dev, &a);
    dev->ops->add_damage_rect(dev, &b);
    int flushed = -1;
    glx_RecorderClear(rec);
    EXPECT_EQ(dev_FlushDamage(&flushed), 0);
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(joined(lines_of(rec)), "clip_rects_f 9,9,12,12 29,4,12,5\n");
    glx_RecorderClear(rec);
    // The first flush emptied the damage list, so a second one reports 0 and must not touch the
    // clip at all.
    dev_FlushDamage(&flushed);
    EXPECT_EQ(flushed, 0);
    EXPECT_EQ(glx_RecorderCount(rec), 0u);
    // A tile phase of -1 on a 16-pixel image starts 15 pixels left.
    GlxImage* tile = glx_ImageCreate(16, 16, 24);
    dev_TileImage(100, 0, 20, 16, -1, 0, tile);
    ASSERT_GE(glx_RecorderCount(rec), 1u);
    std::string first_move;
    // Searching backwards from position 0 is a test for the prefix alone. The loop ends at the
    // first match, which shows where the leftmost tile starts: 100 - 15 = 85.
    for (size_t i = 0; i < glx_RecorderCount(rec) && first_move.empty(); i++)
        if (std::string(glx_RecorderLine(rec, i)).rfind("move_to", 0) == 0) first_move = glx_RecorderLine(rec, i);
    EXPECT_EQ(first_move, "move_to_int 85 0");
    glx_ImageDestroy(tile);
    // Drawing slots are bracketed; transform slots are not.
    int before = dev->priv->begin_count;
    PathRecord* p = square();
    dev_FillPath(p, 0, nullptr);
    dev_StrokePath(p, nullptr);
    path_Free(p);
    dev_Translate(1, 1);
    dev_Scale(2, 2);
    // The two added are the fill and the stroke; the translate and scale calls after them must
    // leave the counter alone.
    EXPECT_EQ(dev->priv->begin_count, before + 2);
}

// The row count is the byte limit divided by the bytes of one row: 60000 / (100 * 3) = 200. A row
// of 75000 bytes would give 0 and is raised to 1, a huge limit is cut to 32767, and a width or
// pixel size of 0 gives 0.
TEST(Device, RasterBandsHaveAtLeastOneRow) {
    struct Case {
        int width, bpp;
        long max;
        int rows;
    } cases[] = {{100, 3, 60000, 200}, {20000, 3, 60000, 1}, {25000, 3, 60000, 1}, {1, 3, 60000, 20000},
                 {0, 3, 60000, 0}, {10, 0, 60000, 0}, {1, 1, 1L << 40, 32767}};
    for (const Case& c : cases) EXPECT_EQ(psdv_BandRows(c.width, c.bpp, c.max), c.rows) << c.width;
}

// Each forwarding call has to answer -1 when no device is current, and the output variables are
// never read. Resetting the clip is the exception and answers 0.
TEST(Device, NothingIsForwardedWithoutACurrentDevice) {
    dev_SetCurrent(nullptr);
    PathRecord* p = square();
    float m[6];
    double x, y;
    int flag;
    EXPECT_EQ(dev_FillPath(p, 0, nullptr), -1);
    EXPECT_EQ(dev_StrokePath(p, nullptr), -1);
    EXPECT_EQ(dev_ClipPath(p), -1);
    EXPECT_EQ(dev_SetMatrix(nullptr), -1);
    EXPECT_EQ(dev_GetMatrix(m), -1);
    EXPECT_EQ(dev_PointToDevice(1, 1, &x, &y), -1);
    EXPECT_EQ(dev_FlushDamage(&flag), -1);
    EXPECT_EQ(dev_FillRect(0, 0, 1, 1), -1);
    EXPECT_EQ(dev_FillTraps(nullptr, 0, 0), -1);
    EXPECT_EQ(dev_ResetClip(), 0);
    path_Free(p);
}

// Values are set through a mask and read back from the port, so the checks see what the port holds
// and not a copy kept in the device. Only the fields named in the mask count; the others in the
// structure are ignored.
TEST(Device, GraphicsStateThroughThePort) {
    glx_UiStart();
    DrawDevice* d = dev_NewOnImage(glx_ImageCreate(40, 40, 24), 40, 40, 24);
    ASSERT_EQ(dev_SetCurrent(d), 0);
    // Dash lengths are given in units of the line width: 3,1 with offset 1 at width 2 reads back
    // as 6,2 with offset 2.
    float d31[2] = {3, 1};
    struct Case {
        float width;
        uint32_t mask;
        int count;
        std::vector<float> want;
        float want_offset;
    } cases[] = {
        {2, GS_LINE_WIDTH | GS_DASH, 2, {6, 2}, 2},   // width and dash at once: scaled by the new width
        {7, GS_DASH, 2, {6, 2}, 2},                   // dash alone: by the width in the port (2)
        {1, GS_LINE_WIDTH | GS_DASH, 2, {3, 1}, 1},
    };
    // The cases depend on their order. The second one leaves the width out of its mask, so its 7
    // is ignored and the width 2 set by the first case still scales the dash.
    for (const Case& c : cases) {
        GState g{};
        g.line_width = c.width;
        g.dash_array = d31;
        g.dash_count = c.count;
        g.dash_offset = 1;
        ASSERT_EQ(dev_SetGState(c.mask, &g), 0);
        GState r{};
        dev_GetGState(GS_DASH, &r);
        ASSERT_EQ(r.dash_count, 2);
        EXPECT_FLOAT_EQ(r.dash_array[0], c.want[0]);
        EXPECT_FLOAT_EQ(r.dash_array[1], c.want[1]);
        EXPECT_FLOAT_EQ(r.dash_offset, c.want_offset);
    }
    // A pattern this long is accepted but not scaled by the width of 2: its first entry reads back
    // as 2, which is neither the 3 of the last pattern nor the 4 that scaling would give.
    std::vector<float> long_dash(33, 2.0f);
    GState g{};
    g.line_width = 2;
    g.dash_array = long_dash.data();
    g.dash_count = 33;
    dev_SetGState(GS_LINE_WIDTH | GS_DASH, &g);
    GState r{};
    dev_GetGState(GS_DASH, &r);
    EXPECT_FLOAT_EQ(r.dash_array[0], 2);
    // Patterns that cannot be walked are set as a solid line.
    float zeros[2] = {0, 0};
    g.dash_array = zeros;
    g.dash_count = 2;
    dev_SetGState(GS_DASH, &g);
    dev_GetGState(GS_DASH, &r);
    EXPECT_EQ(r.dash_count, 0);
    g.cap = 2;
    g.join = 1;
    g.flatness = 0.5f;
    // Red, green and blue sit at indexes 1 to 3, so the array is not to be filled from index 0.
    g.color[1] = 200, g.color[2] = 100, g.color[3] = 7;
    g.raster_op = 12;
    dev_SetGState(GS_CAP | GS_JOIN | GS_FLATNESS | GS_COLOR | GS_RASTER_OP, &g);
    GState back{};
    dev_GetGState(0xff, &back);
    EXPECT_EQ(back.cap, 2);
    EXPECT_EQ(back.join, 1);
    EXPECT_FLOAT_EQ(back.flatness, 0.5f);
    EXPECT_EQ(back.color[1], 200);
    EXPECT_EQ(back.color[3], 7);
    EXPECT_EQ(back.raster_op, 12);
    // Fill colours: a hatch's background, a gradient black.
    RenderAttrs* a = rdr_New();
    ColorValue fg, bg;
    clr_SetRGB(&fg, 255, 0, 0);
    clr_SetRGB(&bg, 0, 0, 255);
    float ang[2] = {0, 0}, sp[2] = {5, 0};
    // The paint is a kind plus a union, so what it holds must be released before either is
    // overwritten; otherwise the old contents could no longer be reached. The same step comes
    // before the switch to a gradient below.
    rdr_PaintFree(&a->fill_paint);
    a->fill_paint.kind = PAINT_HATCH;
    a->fill_paint.u.hatch = rdr_HatchNew(ang, sp, &fg, &bg);
    dev_ApplyFillColor(a);
    dev_GetGState(GS_COLOR, &back);
    EXPECT_EQ(back.color[3], 255);
    EXPECT_EQ(back.color[1], 0);
    rdr_PaintFree(&a->fill_paint);
    a->fill_paint.kind = PAINT_GRAD;
    a->fill_paint.u.grad = rdr_GradientNew(0, 4, 0, &fg, &bg);
    dev_ApplyFillColor(a);
    dev_GetGState(GS_COLOR, &back);
    EXPECT_EQ(back.color[1] + back.color[2] + back.color[3], 0);
    rdr_Free(a);
    dev_Destroy(d);
    // Destroying the current device also leaves no device current, so later calls cannot reach
    // freed memory through it.
    EXPECT_EQ(dev_Current(), nullptr);
}

// A refused call has to do two things: answer -1 and leave the matrix exactly as it was. A matrix
// that cannot be inverted would make the way back from device to user coordinates impossible.
TEST(Device, TransformEntriesRefuseSingularAndNonFiniteMatrices) {
    glx_UiStart();
    DrawDevice* d = dev_NewOnImage(glx_ImageCreate(40, 40, 24), 40, 40, 24);
    ASSERT_EQ(dev_SetCurrent(d), 0);
    // Deliberately not the identity, so a refusal that quietly reset the matrix would be noticed.
    float start[6] = {2, 0, 0, 2, 3, 4};
    ASSERT_EQ(dev_SetMatrix(start), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The first has determinant 1 * 4 - 2 * 2 = 0 although none of its four scale entries is zero,
    // so a check for zero entries alone would let it through.
    float singular[6] = {1, 2, 2, 4, 0, 0}, zero[6] = {0, 0, 0, 0, 0, 0}, nanm[6] = {1, 0, 0, 1, nan, 0},
          infm[6] = {inf, 0, 0, 1, 0, 0};
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"set singular", [&] { return dev_SetMatrix(singular); }},
        {"set zero", [&] { return dev_SetMatrix(zero); }},
        {"set NaN", [&] { return dev_SetMatrix(nanm); }},
        {"concat infinite", [&] { return dev_ConcatMatrix(infm); }},
        {"concat singular", [&] { return dev_ConcatMatrix(singular); }},
        {"scale by 0", [] { return dev_Scale(0, 1); }},
        {"scale by NaN", [] { return dev_Scale(std::nan(""), 1); }},
        {"translate by infinity", [] { return dev_Translate(std::numeric_limits<double>::infinity(), 0); }},
        {"rotate by NaN", [] { return dev_Rotate(std::nan("")); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.name;
        float m[6];
        dev_GetMatrix(m);
        // Compared for exact equality, since a refused call must not even recompute the values.
        for (int i = 0; i < 6; i++) EXPECT_EQ(m[i], start[i]) << c.name;
    }
    EXPECT_EQ(dev_Rotate(90), 0);
    // With a device current a null matrix is accepted, unlike the same call without a device,
    // which answers -1.
    EXPECT_EQ(dev_SetMatrix(nullptr), 0);
    // A kind 2 device of a 100 x 50 image sized 200 x 100 clips to the image.
    DrawDevice* big = dev_NewOnImage(glx_ImageCreate(100, 50, 24), 200, 100, 24);
    ASSERT_EQ(dev_SetCurrent(big), 0);
    GlxRect clip[4];
    // The clip must be a single rectangle; the array has room for more so that a wrong count would
    // show.
    ASSERT_EQ(glx_StateClipRects(clip, 4), 1);
    EXPECT_EQ(clip[0].w, 100);
    EXPECT_EQ(clip[0].h, 50);
    dev_Destroy(big);
    dev_Destroy(d);
}

namespace {

int g_child_destroyed = 0;
// Put into a copied table of operations in place of the standard destroy. It counts the call and
// then does the real work, so the child is still released.
int counting_destroy(DrawDevice* d) {
    g_child_destroyed++;
    return dev_Destroy(d);
}

// The test scene: fills with both rules, curves, thick and thin strokes
// with caps, joins and dashes, a trap list and a shape far beyond the
// 16-bit range.
void draw_scene(int w, int h) {
    glx_StateSetColor(glx_ColorWhite());
    dev_FillRect(0, 0, w, h);
    GState g{};
    // Changes only the colour bytes of the shared state and passes only the colour in the mask, so
    // width and dash settings already made stay in force.
    auto color = [&](int r, int gr, int b) {
        g.color[1] = uint8_t(r), g.color[2] = uint8_t(gr), g.color[3] = uint8_t(b);
        dev_SetGState(GS_COLOR, &g);
    };
    PathRecord* star = path_of("M 40 4 L 62 70 L 6 28 L 74 28 L 18 70 Z");
    color(200, 30, 30);
    dev_FillPath(star, 1, nullptr);
    color(30, 30, 200);
    PathRecord* blob = path_of("M 150 60 C 150 90 100 100 90 70 C 80 40 120 20 150 60 Z");
    dev_FillPath(blob, 0, nullptr);
    color(0, 120, 0);
    float dash[2] = {6, 3};
    g.line_width = 5;
    g.dash_array = dash;
    g.dash_count = 2;
    g.cap = 1;
    g.join = 0;
    dev_SetGState(GS_LINE_WIDTH | GS_DASH | GS_CAP | GS_JOIN, &g);
    PathRecord* zig = path_of("M 10 100 L 60 80 L 90 110 L 150 90");
    dev_StrokePath(zig, nullptr);
    // Width 0 asks for the thin stroke and a dash count of 0 for a solid line. Both are sent
    // together, otherwise the thick dashed settings would carry over to the outline below.
    g.line_width = 0;
    g.dash_count = 0;
    dev_SetGState(GS_LINE_WIDTH | GS_DASH, &g);
    color(0, 0, 0);
    dev_StrokePath(blob, nullptr);
    PathRecord* tri = path_of("M 100 5 L 150 5 L 125 40 Z");
    TrapList* t = traplist_FromPath(tri, 1, 0);
    color(120, 0, 120);
    dev_FillTraps(t, 0, 0);
    // Near the image its left edge runs almost at 45 degrees down from (155,115), so it crosses
    // row 0 at about x = 40 and row 10 at about x = 50. It therefore covers pixel (80,0) but
    // leaves the star's pixel (40,10) visible.
    PathRecord* huge = path_of("M -1e7 -1e7 L 1e7 -1e7 L 155 115 Z");
    color(250, 200, 0);
    dev_FillPath(huge, 0, nullptr);
    // The other paints: a gradient image clipped to a shape, hatch lines
    // and a tiled pattern stencil.
    ColorValue c0, c1;
    clr_SetRGB(&c0, 10, 60, 200);
    clr_SetRGB(&c1, 240, 240, 40);
    GradientFill* grad = rdr_GradientNew(1, 5, 0.6f, &c0, &c1);
    GlxImage* gimg = rdr_GradientImage(grad, 50, 30);
    PathRecord* oval = path_NewArc(130, 100, 14, 0, 6.2831853f, 1);
    dev_GSave();
    dev_ClipPath(oval);
    // Puts the 50 by 30 image at (105,85), so its centre falls on (130,100), which is also the
    // centre of the oval it is clipped to.
    float at[6] = {1, 0, 0, 1, 105, 85};
    dev_DrawImage(at, gimg);
    dev_GRestore();
    float ang[2] = {0.5f, -0.5f}, sp[2] = {6, 9};
    HatchFill* hatch = rdr_HatchNew(ang, sp, &c0, &c1);
    PathRecord* lines = rdr_HatchPath(hatch, 1, 40, 30);
    // The hatch lines are made for a 40 by 30 box at the origin and have to be moved by the
    // frame's corner to fill it.
    path_Translate(lines, 5, 5);
    float box[4] = {5, 5, 45, 35};
    PathRecord* frame = path_NewRect(box);
    dev_GSave();
    dev_ClipPath(frame);
    color(0, 90, 90);
    g.line_width = 0;
    dev_SetGState(GS_LINE_WIDTH, &g);
    dev_StrokePath(lines, nullptr);
    dev_GRestore();
    GlxImage* tile = glx_ImageCreateColors(8, 8, 2);
    for (int i = 0; i < 8; i++) glx_ImageSetPixel(tile, i, i, 1);
    dev_GSave();
    dev_ClipPath(tri);
    color(90, 0, 0);
    dev_TileStencil(100, 5, 50, 36, 3, 2, tile);
    dev_GRestore();
    glx_ImageDestroy(tile);
    glx_ImageDestroy(gimg);
    rdr_GradientFree(grad);
    rdr_HatchFree(hatch);
    traplist_Free(t);
    // Each record is used up to its last drawing call above, and the oval, triangle and frame also
    // serve as clip shapes, so they are all freed together at the end.
    for (PathRecord* p : {star, blob, zig, tri, huge, oval, lines, frame}) path_Free(p);
}

struct ItemScene {
    // Redraws only when the flag is set. The redraw comes from the window and not from the test,
    // so the device is made current here first, and pending damage is flushed before the drawing.
    static int draw(DrawDevice* d, void*, int flag) {
        if (!flag) return 0;
        int flushed = 0;
        dev_SetCurrent(d);
        dev_FlushDamage(&flushed);
        draw_scene(d->width, d->height);
        return 0;
    }
};

// Compares a w by h part of the first image, starting at (ax, ay), with the second image from its
// origin, and returns how many pixels differ. Comparing colours and not raw pixel values allows
// for images that store them differently.
long differing(const GlxImage* a, int ax, int ay, const GlxImage* b, int w, int h) {
    long n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (glx_ImagePixelRGB(a, ax + x, ay + y) != glx_ImagePixelRGB(b, x, y)) n++;
    return n;
}

}  // namespace

TEST(Device, WindowImageAndNoTargetDrawTheSamePixels) {
    glx_UiStart();
    const int W = 160, H = 120;
    DrawDevice* onimage = dev_NewOnImage(glx_ImageCreate(W, H, 24), W, H, 24);
    ASSERT_EQ(dev_SetCurrent(onimage), 0);
    draw_scene(W, H);
    // Device and port are both let go before the pixels are read and before the next kind is set
    // up, so that no drawing can land in the wrong target.
    dev_SetCurrent(nullptr);
    glx_PortSetCurrent(nullptr);
    // The image is only borrowed from the device. It is the reference for both later comparisons,
    // so the device must live until those are done.
    const GlxImage* a = dev_Image(onimage);
    // The far shape covers the bottom row, the star its middle.
    EXPECT_EQ(glx_ImagePixelRGB(a, 80, 0), 0xfac800u);
    EXPECT_EQ(glx_ImagePixelRGB(a, 40, 10), 0xc81e1eu);
    EXPECT_EQ(glx_ImagePixelRGB(a, 40, 40), 0xffffffu);   // the even-odd hole
    if (const char* out = std::getenv("KV_DEVICE_SCENE_PNG")) glx_ImageWritePNG(a, out);   // to look at it
    // This gradient puts its first colour in the middle: 10, 60, 200 is 0a3cc8 in hexadecimal.
    uint32_t centre = glx_ImagePixelRGB(a, 130, 100);        // the gradient's middle band
    EXPECT_EQ(centre, 0x0a3cc8u);

    GlxImage* target = glx_ImageCreate(W, H, 24);
    // The no-target device has no image of its own, so one has to be made the drawing target
    // before the device is created.
    glx_CallImageDriver(target);
    DrawDevice* none = dev_NewNoTarget(W, H);
    ASSERT_EQ(dev_SetCurrent(none), 0);
    draw_scene(W, H);
    dev_SetCurrent(nullptr);
    glx_PortSetCurrent(nullptr);
    EXPECT_EQ(differing(a, 0, 0, target, W, H), 0);

    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    GlxRect r = glx_RectMake(40, 40, 220, 160);
    GlxDialog* dialog = glx_DialogCreate(&r, "device");
    // The item's position inside the dialog, which is why the snapshot is compared from (20,10)
    // onwards.
    GlxRect ar = glx_RectMake(20, 10, W, H);
    GlxDialogItem* item = glx_ItemCreate(cls, glx_InternTag("AREA"), &ar);
    glx_DialogAddItem(dialog, item);
    DrawDevice* win = dev_NewOnWindowItem(item, W, H, 0);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(dev_Kind(win), DEV_KIND_WINDOW);
    EXPECT_EQ(dev_WindowItem(win), item);
    EXPECT_TRUE(win->flags & DEV_FLAG_SCREEN);
    dev_SetDrawHandler(win, ItemScene::draw);
    // Taking the snapshot is what runs the draw handler; the test does not draw the scene for this
    // device itself.
    GlxImage* shot = glx_WindowSnapshot(&dialog->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(differing(shot, 20, 10, a, W, H), 0);
    glx_ImageDestroy(shot);

    // Children are destroyed through their own tables with their parent.
    static DeviceOps counting = *dev_StandardOps();
    counting.destroy = counting_destroy;
    for (int i = 0; i < 2; i++) {
        DrawDevice* c = dev_NewNoTarget(4, 4);
        c->ops = &counting;
        ASSERT_EQ(dev_AddChild(onimage, c), 0);
    }
    g_child_destroyed = 0;
    dev_Destroy(onimage);
    EXPECT_EQ(g_child_destroyed, 2);
    dev_Destroy(none);
    dev_Destroy(win);
    // The device has to detach itself from the item, which lives on until the dialog is destroyed.
    // Hence the device goes first and the dialog after it.
    EXPECT_EQ(item->device, nullptr);
    glx_ObjectDestroy(&dialog->window.object);
    glx_ImageDestroy(target);
}

namespace {

std::vector<DeviceEvent> g_events;
// Stores a copy of the event, since the pointer is only known to be good during the call. The list
// is shared by all input tests and is cleared in their setup.
int collect(void*, DeviceEvent* e, DrawDevice*) {
    g_events.push_back(*e);
    return 1;
}
int g_resized = 0;
void on_resize(DrawDevice*, void*) { g_resized++; }

class DeviceInput : public ::testing::Test {
protected:
    // The dialog is opened and its pending events are handled before the device is attached, and
    // the list is cleared last, so events caused by opening do not count. The item sits at (20,10)
    // in the dialog, so dialog point (25,15) is device point (5,5).
    void SetUp() override {
        glx_UiStart();
        res_InstallKitProvider();
        res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        GlxRect r = glx_RectMake(60, 60, 200, 120);
        dialog = glx_DialogCreate(&r, "input");
        GlxRect ar = glx_RectMake(20, 10, 100, 60);
        item = glx_ItemCreate(cls, glx_InternTag("AREA"), &ar);
        glx_DialogAddItem(dialog, item);
        glx_DialogOpen(dialog);
        glx_EventProcessPending();
        dev = dev_NewOnWindowItem(item, 100, 60, 0);
        dev_SetEventHandler(dev, collect);
        dev_SetEventMask(dev, 0xffffffffu, 0);
        g_events.clear();
    }
    // The device goes before the dialog that owns its item.
    void TearDown() override {
        dev_Destroy(dev);
        glx_ObjectDestroy(&dialog->window.object);
    }

public:
    // Takes coordinates in the dialog, not in the item; the device subtracts the item's position.
    // It is public because timer callbacks without captures call it through a static pointer to
    // the fixture.
    int send(int type, int x, int y, int mods = 0, int key = 0) {
        GlxInputEvent e{};
        e.type = type;
        e.x = x;
        e.y = y;
        e.modifiers = mods;
        e.key = key;
        return glx_WindowSimulateInput(&dialog->window, &e);
    }
    // Hands the event straight to the kit's delivery, so it names the item itself and always uses
    // the point (25,15), which lies inside it.
    int key(int type, int code) {
        GlxInputEvent e{};
        e.type = type;
        e.x = 25;
        e.y = 15;
        e.key = code;
        e.item = item;
        return glx_EventDeliverInput(&dialog->window, &e);
    }

protected:
    GlxClass* cls = nullptr;
    GlxDialog* dialog = nullptr;
    GlxDialogItem* item = nullptr;
    DrawDevice* dev = nullptr;
};

}  // namespace

TEST_F(DeviceInput, PressDragReleaseAndKeys) {
    send(GLX_INPUT_BUTTON_DOWN, 25, 15);
    send(GLX_INPUT_DRAG, 40, 30);
    send(GLX_INPUT_BUTTON_UP, 40, 30);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].type, DEV_EV_BUTTON_DOWN);
    EXPECT_EQ(g_events[0].x, 5);
    EXPECT_EQ(g_events[0].y, 5);
    EXPECT_EQ(g_events[0].detail, 1 | (1 << 24));
    EXPECT_EQ(g_events[1].type, DEV_EV_DRAG);
    EXPECT_EQ(g_events[1].x, 20);
    EXPECT_EQ(g_events[2].type, DEV_EV_BUTTON_UP);
    // A modifier key changes the state and delivers nothing; the next
    // pointer event carries it only while the kit still reports shift.
    // (Keys go through the kit's delivery with a known pointer position:
    // the host's key events carry the real pointer's.)
    g_events.clear();
    key(GLX_INPUT_KEY_DOWN, GLX_KEY_SHIFT_L);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(dev->priv->modifiers, DEV_MOD_SHIFT_L);
    // The kit's flag says only that shift is down; which of the two keys it is comes from the key
    // press remembered before. The second motion reports no shift, and that must also clear the
    // remembered key.
    send(GLX_INPUT_MOTION, 30, 20, GLX_MOD_SHIFT);
    send(GLX_INPUT_MOTION, 31, 20, 0);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].type, DEV_EV_MOTION);
    EXPECT_EQ(g_events[0].modifiers, DEV_MOD_SHIFT_L);
    EXPECT_EQ(g_events[1].modifiers, 0);
    g_events.clear();
    key(GLX_INPUT_KEY_DOWN, GLX_KEY_F1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].type, DEV_EV_KEY_DOWN);
    EXPECT_EQ(g_events[0].detail, GLX_KEY_F1);
    // The mask: button down and up only.
    dev_SetEventMask(dev, 0, 0xffffffffu);
    // The second argument adds bits and the third removes them, and the previous mask is returned.
    // The line above removed every bit, so 0 is expected here.
    EXPECT_EQ(dev_SetEventMask(dev, 0x40004, 0), 0u);
    g_events.clear();
    send(GLX_INPUT_BUTTON_DOWN, 25, 15);
    send(GLX_INPUT_MOTION, 26, 15);
    send(GLX_INPUT_BUTTON_UP, 26, 15);
    ASSERT_EQ(g_events.size(), 2u) << g_events[2].type;
    EXPECT_EQ(g_events[1].type, DEV_EV_BUTTON_UP);
}

TEST_F(DeviceInput, EdgesWaitsAndPolls) {
    // The right edge is inside, one beyond is outside.
    DeviceEvent out{};
    // Translated directly, without the dialog in between, so the coordinates are already relative
    // to the item: 100 is exactly its width.
    GlxInputEvent k{};
    k.type = GLX_INPUT_BUTTON_DOWN;
    k.x = 100;
    k.y = 10;
    psdv_translate_event(dev, &out, &k);
    EXPECT_EQ(out.type, DEV_EV_BUTTON_DOWN);
    k.x = 101;
    psdv_translate_event(dev, &out, &k);
    EXPECT_EQ(out.type, DEV_EV_OUTSIDE);
    // An inactive device answers "outside" at once.
    EXPECT_EQ(dev_NextEvent(dev, &out, 0), 0);
    EXPECT_EQ(out.type, DEV_EV_OUTSIDE);
    // A waiting tool gets the next input event.
    ASSERT_EQ(dev_SetCurrent(dev), 0);
    // The timer takes a plain function, which cannot capture the test object, so the callback
    // reaches it through this static pointer. It is set anew on each run.
    static DeviceInput* self;
    self = this;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false, [](GlxTimer*, void*) { self->send(GLX_INPUT_BUTTON_DOWN, 30, 20); },
                  nullptr);
    glx_TimerStart(t);
    g_events.clear();
    ASSERT_EQ(dev_NextEvent(dev, &out, 0), 0);
    EXPECT_EQ(out.type, DEV_EV_BUTTON_DOWN);
    EXPECT_EQ(out.x, 10);
    EXPECT_TRUE(g_events.empty());   // taken by the wait, not dispatched
    glx_TimerDestroy(t);
    // Without input, a polling wait answers with the pointer after 0.2 s.
    ASSERT_EQ(dev_NextEvent(dev, &out, 1), 0);
    // Either answer is right, because the real pointer may be inside the item or anywhere else on
    // the screen.
    EXPECT_TRUE(out.type == DEV_EV_MOTION || out.type == DEV_EV_OUTSIDE);
    dev_SetCurrent(nullptr);
    // Resizing to the same size does not tell the owner.
    dev_SetResizeHandler(dev, on_resize);
    g_resized = 0;
    // The rectangle is the one the item already has, so the size stays 100 by 60 and the handler
    // must stay silent.
    glx_ItemSetRect(item, &item->rect);
    EXPECT_EQ(g_resized, 0);
    GlxRect bigger = glx_RectMake(20, 10, 120, 70);
    glx_ItemSetRect(item, &bigger);
    EXPECT_EQ(g_resized, 1);
    EXPECT_EQ(dev->width, 120);
    // Moving the item without changing its size does not either.
    GlxRect moved = glx_RectMake(30, 25, 120, 70);
    glx_ItemSetRect(item, &moved);
    EXPECT_EQ(g_resized, 1);
    EXPECT_EQ(dev->height, 70);
}

// Several events the kit hands over before a wait's loop stops are all
// kept, in order: the next waits take them without waiting, and those no
// wait took go to the handler, before the next event, once nobody waits.
TEST_F(DeviceInput, EventsArrivingTogetherDuringAWaitAreQueued) {
    ASSERT_EQ(dev_SetCurrent(dev), 0);
    static DeviceInput* self;
    self = this;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      // All five are sent from a single callback, so they arrive before the loop
                      // started by the first wait gets a chance to stop. The press ends that wait
                      // and the other four have to be queued.
                      self->send(GLX_INPUT_BUTTON_DOWN, 30, 20);
                      self->send(GLX_INPUT_DRAG, 35, 22);
                      self->key(GLX_INPUT_KEY_DOWN, GLX_KEY_SHIFT_L);   // empty event: kept in its place
                      self->send(GLX_INPUT_DRAG, 40, 24, GLX_MOD_SHIFT);
                      self->send(GLX_INPUT_BUTTON_UP, 45, 26, GLX_MOD_SHIFT);
                  },
                  nullptr);
    glx_TimerStart(t);
    // Polling waits: a lost event shows as the pointer's motion after
    // 0.2 s instead of a hang.
    struct Want { int type, x, y; } want[] = {
        {DEV_EV_BUTTON_DOWN, 10, 10}, {DEV_EV_DRAG, 15, 12}, {DEV_EV_NONE, 0, 0}};
    // The first pass runs the loop until the timer fires; the next two are answered from the
    // queue. Dialog point (35,22) becomes (15,12), and the third answer is the empty event left by
    // the shift key, whose position means nothing.
    for (const Want& w : want) {
        DeviceEvent out{};
        ASSERT_EQ(dev_NextEvent(dev, &out, 1), 0);
        EXPECT_EQ(out.type, w.type);
        if (w.type != DEV_EV_NONE) {
            EXPECT_EQ(out.x, w.x);
            EXPECT_EQ(out.y, w.y);
        }
    }
    // The drag and the release are still queued at this point, but the handler has not been told
    // about them yet.
    EXPECT_TRUE(g_events.empty());
    glx_TimerDestroy(t);
    // The last two were left by the waits: they reach the handler ahead
    // of the next event, with the shift state they arrived with.
    send(GLX_INPUT_MOTION, 50, 30);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].type, DEV_EV_DRAG);
    EXPECT_EQ(g_events[0].x, 20);
    EXPECT_EQ(g_events[0].modifiers, DEV_MOD_SHIFT_L);
    EXPECT_EQ(g_events[1].type, DEV_EV_BUTTON_UP);
    EXPECT_EQ(g_events[1].x, 25);
    EXPECT_EQ(g_events[2].type, DEV_EV_MOTION);
    EXPECT_EQ(g_events[2].x, 30);
    dev_SetCurrent(nullptr);
}

// Input pushed from outside the kit (the plug-in's window) takes the kit's
// road: dispatched when nothing runs, taken by a waiting tool, held back
// (0: post it again) while a modal loop runs, dropped while suspended.
TEST_F(DeviceInput, PushedInputIsCapturedHeldBackOrSuspended) {
    // Pushed events already carry device coordinates, so the 12 arrives as 12 and the item's
    // position is not subtracted.
    DeviceEvent press{};
    press.type = DEV_EV_BUTTON_DOWN;
    press.x = 12;
    press.y = 7;
    EXPECT_EQ(psdv_PushedInput(dev, &press), 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].x, 12);
    g_events.clear();
    dev_SuspendEvents();
    EXPECT_EQ(dev_EventsSuspended(), 1);
    // Answers 1 although the event is dropped: it counts as dealt with, so the sender must not
    // post it again.
    EXPECT_EQ(psdv_PushedInput(dev, &press), 1);
    EXPECT_TRUE(g_events.empty());
    dev_ResumeEvents();
    EXPECT_EQ(dev_EventsSuspended(), 0);

    // A waiting tool gets it, and the handler does not.
    ASSERT_EQ(dev_SetCurrent(dev), 0);
    // Both are static so that the callbacks below, which cannot capture, can find the device and
    // report the answer they got.
    static DrawDevice* to;
    static int taken;
    to = dev;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      DeviceEvent e{};
                      e.type = DEV_EV_KEY_DOWN;
                      e.detail = 64702;
                      taken = psdv_PushedInput(to, &e);
                  },
                  nullptr);
    glx_TimerStart(t);
    DeviceEvent out{};
    ASSERT_EQ(dev_NextEvent(dev, &out, 0), 0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(out.type, DEV_EV_KEY_DOWN);
    EXPECT_EQ(out.detail, 64702);
    EXPECT_TRUE(g_events.empty());
    glx_TimerDestroy(t);
    dev_SetCurrent(nullptr);

    // Inside a modal loop (a second loop running) it is held back.
    static GlxTimer* inner;
    // Starts at a value the call does not return in this test, so the 0 checked below has to come
    // from the callback.
    taken = -1;
    inner = glx_TimerCreate();
    glx_TimerInit(inner, 0, 10 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      DeviceEvent e{};
                      e.type = DEV_EV_BUTTON_UP;
                      taken = psdv_PushedInput(to, &e);
                      // Ends the inner loop, which lets the outer callback go on and stop its own
                      // loop. Without this the test would never return.
                      glx_EventLoopStop();
                  },
                  nullptr);
    GlxTimer* outer = glx_TimerCreate();
    glx_TimerInit(outer, 0, 10 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      // Started only here, so the inner timer fires while the second loop is
                      // running and the push really happens inside it.
                      glx_TimerStart(inner);
                      util_run_loop();   // the modal loop
                      glx_EventLoopStop();
                  },
                  nullptr);
    glx_TimerStart(outer);
    util_run_loop();
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(g_events.empty());
    glx_TimerDestroy(outer);
    glx_TimerDestroy(inner);
}

// Events queued for a device that goes away are dropped with it.
TEST_F(DeviceInput, QueuedEventsOfADestroyedDeviceAreDropped) {
    ASSERT_EQ(dev_SetCurrent(dev), 0);
    static DeviceInput* self;
    self = this;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      self->send(GLX_INPUT_BUTTON_DOWN, 30, 20);
                      self->send(GLX_INPUT_BUTTON_UP, 30, 20);
                  },
                  nullptr);
    glx_TimerStart(t);
    DeviceEvent out{};
    // Takes the press and leaves the release in the queue, which is the event that must vanish
    // together with the device.
    ASSERT_EQ(dev_NextEvent(dev, &out, 1), 0);
    EXPECT_EQ(out.type, DEV_EV_BUTTON_DOWN);
    glx_TimerDestroy(t);
    dev_SetCurrent(nullptr);
    dev_Destroy(dev);
    // A second device on the same item. The handler and the mask belong to the device, so both are
    // set again, and the fixture's teardown destroys this one.
    dev = dev_NewOnWindowItem(item, 100, 60, 0);
    dev_SetEventHandler(dev, collect);
    dev_SetEventMask(dev, 0xffffffffu, 0);
    send(GLX_INPUT_BUTTON_DOWN, 31, 21);
    ASSERT_EQ(g_events.size(), 1u);   // the old device's release is gone
    EXPECT_EQ(g_events[0].type, DEV_EV_BUTTON_DOWN);
    EXPECT_EQ(g_events[0].x, 11);
}

TEST_F(DeviceInput, CursorsFromTheResourceFile) {
    // Names the drawing code may ask for; each must be found in the resource file.
    const char* names[] = {"link_cursor", "hglass", "hand", "handpoint", "crosshair", "arrow_head", "rotate",
                           "shear", "reticle", "align", "magnifier", "text", "scale_ul", "scale_ur", "scale_ll",
                           "scale_lr", "scale_ml", "scale_mr", "scale_um", "scale_lm"};
    for (const char* n : names) EXPECT_NE(psdv_find_cursor(n), nullptr) << n;
    // An entry naming another entry gives that entry's cursor.
    EXPECT_EQ(psdv_find_cursor("link_cursor"), psdv_find_cursor("handpoint"));
    EXPECT_EQ(psdv_find_cursor("scale_lr"), psdv_find_cursor("scale_ul"));
    EXPECT_EQ(psdv_find_cursor("no such cursor"), nullptr);
    EXPECT_EQ(dev_SetCursor(dev, "rotate"), 0);
    EXPECT_EQ(glx_ItemGetCursor(item), psdv_find_cursor("rotate"));
    // An unknown name is refused and the cursor set before stays on the item.
    EXPECT_EQ(dev_SetCursor(dev, "nothing"), -1);
    EXPECT_EQ(glx_ItemGetCursor(item), psdv_find_cursor("rotate"));
    // Pushes and pops stay balanced; popping an empty stack is refused.
    EXPECT_EQ(dev_PushCursor(dev, "shear"), 0);
    EXPECT_EQ(dev_PushCursor(dev, "hand"), 0);
    EXPECT_EQ(dev_PopCursor(dev), 0);
    EXPECT_EQ(dev_CursorDepth(dev), 1);
    EXPECT_EQ(glx_ItemGetCursor(item), psdv_find_cursor("shear"));
    EXPECT_EQ(dev_PopCursor(dev), 0);
    EXPECT_EQ(glx_ItemGetCursor(item), psdv_find_cursor("rotate"));
    EXPECT_EQ(dev_PopCursor(dev), -1);
    EXPECT_EQ(dev_CursorDepth(dev), 0);
    // Even a refused push adds to the stack, so a caller has to pop after every push, whatever the
    // push returned.
    EXPECT_EQ(dev_PushCursor(dev, "nothing"), -1);
    EXPECT_EQ(dev_CursorDepth(dev), 1);   // the saved cursor stays for the pop
    EXPECT_EQ(dev_PopCursor(dev), 0);
    // Other kinds have no cursor.
    DrawDevice* none = dev_NewNoTarget(4, 4);
    EXPECT_EQ(dev_PushCursor(none, "hand"), 0);
    EXPECT_EQ(dev_PopCursor(none), 0);
    dev_Destroy(none);
}

// Checks the colour ramp on its own first, then the painted image for fixed directions and finally
// for arbitrary ones. The ends are black and white, so one colour byte is enough to judge a pixel.
TEST(Gradient, RampsAndBands) {
    glx_UiStart();
    ColorValue black, white;
    clr_SetRGB(&black, 0, 0, 0);
    clr_SetRGB(&white, 255, 255, 255);
    struct Case {
        uint8_t kind, steps;
        std::vector<int> reds;
    } cases[] = {
        {0, 4, {0, 85, 170, 255}}, {0, 3, {0, 127, 254}}, {0, 0, {0, 255}}, {0, 1, {0, 255}},
        {1, 2, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        GradientFill* g = rdr_GradientNew(c.kind, 2, 0, &black, &white);
        // Written after creation so that the step counts 0 and 1 reach the ramp code as they are.
        g->steps = c.steps;
        // Large enough for the longest ramp: a mirrored one has 2 * steps - 1 entries, and 255
        // steps give 509.
        uint32_t ramp[509];
        int n = rdr_GradientRamp(g, ramp);
        ASSERT_EQ(n, int(c.reds.size()));
        for (int i = 0; i < n; i++) EXPECT_EQ(int((ramp[i] >> 8) & 255), c.reds[size_t(i)]);
        rdr_GradientFree(g);
    }
    // Angle 0: vertical bands from left to right; pi/2 and -3pi/2: the same
    // horizontal bands starting at the bottom row.
    GradientFill* g = rdr_GradientNew(0, 4, 0, &black, &white);
    // Four bands over 40 columns are 10 wide, so column 15 lies in the second band with value 85,
    // or 0x55.
    GlxImage* v = rdr_GradientImage(g, 40, 20);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(v, 0, 10), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(v, 15, 10), 0x555555u);
    EXPECT_EQ(glx_ImagePixelRGB(v, 39, 10), 0xffffffu);
    EXPECT_EQ(glx_ImagePixelRGB(v, 15, 0), glx_ImagePixelRGB(v, 15, 19));
    glx_ImageDestroy(v);
    const float pi = 3.14159265f;
    GlxImage* h1 = nullptr;
    // The two angles are a full turn apart and must give identical pixels. The first image is kept
    // for the comparison and freed after the loop.
    for (float a : {pi / 2, -3 * pi / 2}) {
        g->angle = a;
        GlxImage* h = rdr_GradientImage(g, 20, 40);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(glx_ImagePixelRGB(h, 10, 0), 0u);
        EXPECT_EQ(glx_ImagePixelRGB(h, 10, 39), 0xffffffu);
        if (!h1) h1 = h;
        else {
            EXPECT_EQ(differing(h1, 0, 0, h, 20, 40), 0);
            glx_ImageDestroy(h);
        }
    }
    glx_ImageDestroy(h1);
    // Any angle: the colour never falls along the sweep direction, and the
    // whole image is painted (no pixel left unpainted between bands).
    for (float a : {0.3f, 1.0f, 2.2f, 3.5f, 5.0f, -0.7f}) {
        g->angle = a;
        GlxImage* im = rdr_GradientImage(g, 50, 30);
        ASSERT_NE(im, nullptr);
        double ux = std::cos(a), uy = std::sin(a);   // kit rows grow upwards
        for (int y = 0; y < 30; y += 3)
            for (int x = 0; x < 50; x += 3) {
                // Looks four pixels ahead along the sweep. There the colour may be equal or
                // lighter but not darker, with one level of tolerance, and points that fall
                // outside the image are skipped.
                double fx = x + 4 * ux, fy = y + 4 * uy;
                if (fx < 0 || fy < 0 || fx > 49 || fy > 29) continue;
                int here = glx_ImagePixelRGB(im, x, y) & 255;
                int ahead = glx_ImagePixelRGB(im, int(std::lround(fx)), int(std::lround(fy))) & 255;
                EXPECT_LE(here, ahead + 1) << "angle " << a << " at " << x << "," << y;
                uint32_t px = glx_ImagePixelRGB(im, x, y);
                EXPECT_TRUE(px == 0 || px == 0x555555 || px == 0xaaaaaa || px == 0xffffff) << px;
            }
        glx_ImageDestroy(im);
    }
    // Sizes and angles that cannot be painted are refused.
    EXPECT_EQ(rdr_GradientImage(g, 0, 10), nullptr);
    EXPECT_EQ(rdr_GradientImage(g, 100000, 10), nullptr);
    // Set only after the two size checks, so those are refused for their size while the angle is
    // still a valid one.
    g->angle = std::nanf("");
    EXPECT_EQ(rdr_GradientImage(g, 10, 10), nullptr);
    EXPECT_EQ(rdr_GradientImage(nullptr, 10, 10), nullptr);
    rdr_GradientFree(g);
}

// Lines start half a spacing in, at 5, and a line that would fall on the far edge is left out:
// height 35 gives 5, 15 and 25.
TEST(Hatch, LinesAndRefusals) {
    ColorValue c;
    clr_SetRGB(&c, 0, 0, 0);
    const float pi = 3.14159265f;
    struct Case {
        float angle, spacing;
        std::vector<std::array<float, 4>> want;
    } cases[] = {
        {0, 10, {{0, 5, 100, 5}, {0, 15, 100, 15}, {0, 25, 100, 25}}},
        {pi / 2, 10, {{5, 0, 5, 35}, {15, 0, 15, 35}, {95, 0, 95, 35}}},
    };
    for (const Case& k : cases) {
        float ang[2] = {k.angle, 0}, sp[2] = {k.spacing, 0};
        HatchFill* h = rdr_HatchNew(ang, sp, &c, &c);
        PathRecord* p = rdr_HatchPath(h, 1, 100, 35);
        ASSERT_NE(p, nullptr);
        // Each line takes two elements, its start and its end. Three lines across a height of 35
        // make 6, and ten lines across a width of 100 make 20.
        EXPECT_EQ(p->length, k.angle == 0 ? 6u : 20u);
        for (size_t i = 0; i < k.want.size(); i++) {
            // For upright lines the third expected entry is the last line, at x = 95, which begins
            // at element 18; the other entries follow one another from the start.
            size_t e = k.angle == 0 ? 2 * i : (i == 2 ? 18 : 2 * i);
            EXPECT_NEAR(p->elements[e].x, k.want[i][0], 1e-3);
            EXPECT_NEAR(p->elements[e].y, k.want[i][1], 1e-3);
            EXPECT_NEAR(p->elements[e + 1].x, k.want[i][2], 1e-3);
            EXPECT_NEAR(p->elements[e + 1].y, k.want[i][3], 1e-3);
        }
        path_Free(p);
        rdr_HatchFree(h);
    }
    // Both families with a negative angle: the first family starts on the
    // bottom edge and runs upwards.
    PathRecord* p = nullptr;
    ASSERT_EQ(rdr_HatchLines(&p, -pi / 4, 10, 100, 50), 0);
    EXPECT_FLOAT_EQ(p->elements[0].y, 50);
    EXPECT_FLOAT_EQ(p->elements[1].y, 0);
    path_Free(p);
    // A spacing of 0 switches a family of lines off. With both off there is no path at all, and
    // the answer is null and not an empty record.
    float none[2] = {0, 0}, ang[2] = {0, 0};
    HatchFill* h = rdr_HatchNew(ang, none, &c, &c);
    EXPECT_EQ(rdr_HatchPath(h, 1, 100, 100), nullptr);
    const float nan = std::nanf("");
    // The last value is positive but would ask for about 1e11 lines across 100 units, so a limit
    // on the number of lines is needed besides the check of the sign.
    for (float bad : {-5.0f, nan, 1e-9f}) {
        h->spacing[0] = bad;
        EXPECT_EQ(rdr_HatchPath(h, 1, 100, 100), nullptr) << bad;
    }
    rdr_HatchFree(h);
    EXPECT_EQ(rdr_HatchLines(nullptr, 0, 10, 10, 10), -1);
    // Grid dots with negative or absurd spacing are refused too.
    glx_UiStart();
    DrawDevice* d = dev_NewOnImage(glx_ImageCreate(50, 50, 24), 50, 50, 24);
    dev_SetCurrent(d);
    EXPECT_EQ(dev_GridDots(0, 0, -5, 5), -1);
    // A spacing this small would mean some 50 million columns of dots over 50 pixels, so it is
    // refused before any drawing.
    EXPECT_EQ(dev_GridDots(0, 0, 1e-6f, 1e-6f), -1);
    EXPECT_EQ(dev_GridDots(0, 0, 10, 10), 0);
    dev_Destroy(d);
}

namespace {

// A stand-in raster: a kit image inside, served through the raster hooks.
struct FakeRaster {
    GlxImage* image;
};
int g_rasters = 0;
// Copies the image, so the caller keeps its own and may destroy it at once. The counter goes up
// here and down in destroy_raster, which lets the test check for leaks.
pmap* wrap(GlxImage* im) {
    g_rasters++;
    return reinterpret_cast<pmap*>(new FakeRaster{glx_ImageCopy(im)});
}
void destroy_raster(pmap* p) {
    auto* r = reinterpret_cast<FakeRaster*>(p);
    g_rasters--;
    glx_ImageDestroy(r->image);
    delete r;
}
// The destination must already have the same size, otherwise it is refused untouched. Colours are
// copied as well as pixel values, since the values are only indexes into the colour table.
int to_kit(pmap* p, GlxImage* dst) {
    GlxImage* src = reinterpret_cast<FakeRaster*>(p)->image;
    if (dst->width != src->width || dst->height != src->height) return -1;
    for (int i = 0; i < src->colors; i++) {
        unsigned r, g, b;
        if (glx_ImageGetColorRGB(src, i, &r, &g, &b)) glx_ImageSetColorRGB(dst, i, r, g, b);
    }
    for (int y = 0; y < src->height; y++)
        for (int x = 0; x < src->width; x++) glx_ImageSetPixel(dst, x, y, glx_ImageGetPixel(src, x, y));
    return 0;
}
// Needed because the size cannot be read from the disguised raster in the usual way; it is taken
// from the image inside.
int raster_info(const pmap* p, int* w, int* h, int* depth, float* dpi) {
    GlxImage* im = reinterpret_cast<const FakeRaster*>(p)->image;
    *w = im->width, *h = im->height, *depth = im->depth, *dpi = 0;
    return 0;
}

}  // namespace

TEST(Device, PatternImagesAndRasters) {
    glx_UiStart();
    // Static, as the library is given only a pointer to it and uses it until the hooks are taken
    // out again.
    static const QxdrRasterHooks hooks = {
        .write = nullptr,
        .read = nullptr,
        .destroy = destroy_raster,
        .from_kit_image = wrap,
        .to_kit_image = to_kit,
    };
    qxdr_set_raster_hooks(&hooks);
    // Changes one entry in a copy of the host's table. The saved copy is put back at the end,
    // because the table is shared with the other tests in the program.
    DrawingHostOps saved = *dr_HostOps(), ops = saved;
    ops.pmap_info = raster_info;
    dr_SetHostOps(&ops);
    GlxImage* tile = glx_ImageCreateColors(8, 8, 2);
    glx_ImageSetColorRGB(tile, 0, 65535, 65535, 65535);
    glx_ImageSetColorRGB(tile, 1, 0, 0, 0);
    // Opposite corners are marked, so pixel (0,0) of each copy is set and its right-hand neighbour
    // is not.
    glx_ImageSetPixel(tile, 0, 0, 1);
    glx_ImageSetPixel(tile, 7, 7, 1);
    pmap* raster = wrap(tile);
    glx_ImageDestroy(tile);
    // The wanted size is rounded up to whole tiles of 8: 10 becomes 16, 17 becomes 24, and 1 and 3
    // become 8.
    struct Case {
        int w, h, want_w, want_h;
    } cases[] = {{10, 16, 16, 16}, {8, 8, 8, 8}, {1, 1, 8, 8}, {17, 3, 24, 8}};
    for (const Case& c : cases) {
        GlxImage* im = nullptr;
        ASSERT_EQ(dev_PatternImage(raster, &im, c.w, c.h), 0);
        EXPECT_EQ(im->width, c.want_w);
        EXPECT_EQ(im->height, c.want_h);
        EXPECT_EQ(im->depth, 1);
        // Visits the corner of every 8 by 8 copy. The set pixel followed by a clear one shows that
        // the pattern is repeated and not stretched to the size.
        for (int y = 0; y < c.want_h; y += 8)
            for (int x = 0; x < c.want_w; x += 8) {
                EXPECT_EQ(glx_ImageGetPixel(im, x, y), 1u);
                EXPECT_EQ(glx_ImageGetPixel(im, x + 1, y), 0u);
            }
        // Takes the address of the pointer so that it can be set to null, which keeps the freed
        // image from being used again.
        dev_DestroyImage(&im);
        EXPECT_EQ(im, nullptr);
    }
    // A gradient as a raster of the raster library.
    ColorValue a, b;
    clr_SetRGB(&a, 0, 0, 0);
    clr_SetRGB(&b, 255, 255, 255);
    GradientFill* g = rdr_GradientNew(0, 4, 0, &a, &b);
    // The result is made through the from_kit_image hook, so it is a FakeRaster and has to be
    // released by destroy_raster.
    pmap* gr = rdr_GradientRaster(g, 16, 8);
    ASSERT_NE(gr, nullptr);
    destroy_raster(gr);
    rdr_GradientFree(g);
    destroy_raster(raster);
    qxdr_set_raster_hooks(nullptr);
    dr_SetHostOps(&saved);
    // Every raster made through the hook has been destroyed, including any the library created for
    // itself on the way.
    EXPECT_EQ(g_rasters, 0);
}
