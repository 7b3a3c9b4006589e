// Image objects with pictures: the frame follows the picture's size and
// resolution, copies get their own picture, and the image record (with
// its twice-coded word) round-trips.  Pictures here are a small stand-in
// raster served through the raster hooks, as the raster library will.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/qxdr_container.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "dr_test.h"

namespace {

struct FakePicture {
    int32_t w, h, depth;
    float dpi;
    std::vector<uint8_t> px;
};

// The two casts undo each other, so as_fake may only be given a pointer that came from make or
// dup. It also drops const, because the hooks receive const pictures.
pmap* as_pmap(FakePicture* p) { return reinterpret_cast<pmap*>(p); }
FakePicture* as_fake(const pmap* p) { return reinterpret_cast<FakePicture*>(const_cast<pmap*>(p)); }

// Balance of pictures: make and dup add one, destroy takes one away. A leaked picture leaves it
// above 0 when TearDown checks it.
int live = 0;

FakePicture* make(int w, int h, float dpi) {
    live++;
    auto* p = new FakePicture{w, h, 8, dpi, std::vector<uint8_t>(size_t(w) * size_t(h))};
    // The value wraps at 256 (pixel 37 gives 259, stored as 3) and repeats only after 256 pixels,
    // so shifted or cut pixel data shows up in equal.
    for (size_t i = 0; i < p->px.size(); i++) p->px[i] = uint8_t(i * 7);
    return p;
}

pmap* dup(const pmap* p) {
    live++;
    return as_pmap(new FakePicture(*as_fake(p)));
}

void destroy(pmap* p) {
    live--;
    delete as_fake(p);
}

// Resolution takes no part: two pictures that differ only in dpi count as equal.
int equal(const pmap* a, const pmap* b) {
    auto *x = as_fake(a), *y = as_fake(b);
    return x->w == y->w && x->h == y->h && x->depth == y->depth && x->px == y->px;
}

int info(const pmap* p, int* w, int* h, int* depth, float* dpi) {
    *w = as_fake(p)->w;
    *h = as_fake(p)->h;
    *depth = as_fake(p)->depth;
    *dpi = as_fake(p)->dpi;
    return 0;
}

// Writes three 32-bit ints, the float dpi, then the bare pixels, the order read_pic expects. A 16
// x 8 picture takes 12 + 4 + 128 = 144 bytes.
int write_pic(pmap* p, FILE* f, int) {
    FakePicture* q = as_fake(p);
    int32_t head[3] = {q->w, q->h, q->depth};
    if (std::fwrite(head, sizeof head, 1, f) != 1 || std::fwrite(&q->dpi, sizeof q->dpi, 1, f) != 1)
        return -1;
    return std::fwrite(q->px.data(), 1, q->px.size(), f) == q->px.size() ? 0 : -1;
}

pmap* read_pic(FILE* f) {
    int32_t head[3];
    float dpi;
    if (std::fread(head, sizeof head, 1, f) != 1 || std::fread(&dpi, sizeof dpi, 1, f) != 1) return nullptr;
    // Checked before make, so a bad header neither allocates pixels nor touches the live count.
    // The stored depth is read but not used; make sets 8 again.
    if (head[0] < 0 || head[1] < 0 || head[0] > 4096 || head[1] > 4096) return nullptr;
    FakePicture* p = make(head[0], head[1], dpi);
    if (std::fread(p->px.data(), 1, p->px.size(), f) != p->px.size()) {
        // Goes through destroy, not a plain delete, so that the count make raised comes down
        // again.
        destroy(as_pmap(p));
        return nullptr;
    }
    return as_pmap(p);
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dr_TestInit();
        // Copied by value before the hooks change, so TearDown can put the whole table back. The
        // test's table starts from the same copy and replaces only the four picture operations.
        saved_ = *dr_HostOps();
        DrawingHostOps ops = saved_;
        ops.pmap_duplicate = dup;
        ops.pmap_destroy = destroy;
        ops.pmap_equal = equal;
        ops.pmap_info = info;
        dr_SetHostOps(&ops);
        // Static, because the table is handed over by address and must outlive SetUp.
        static const QxdrRasterHooks raster = {
            .write = write_pic,
            .read = read_pic,
            .destroy = destroy,
            .from_kit_image = nullptr,
            .to_kit_image = nullptr,
        };
        qxdr_set_raster_hooks(&raster);
        live = 0;
    }
    void TearDown() override {
        dr_SetHostOps(&saved_);
        qxdr_set_raster_hooks(nullptr);
        EXPECT_EQ(live, 0);   // every picture destroyed once
    }
    DrawingHostOps saved_;
};

TEST_F(ImageTest, FrameFollowsSizeAndResolution) {
    struct Case {
        int w, h;
        float dpi;
        float fw, fh;
    };
    // The frame is pixels * 72 / dpi: 144 x 72 at 144 dpi gives 72 x 36. A dpi of 0 counts as one
    // unit per pixel, so 30 x 20 stays 30 x 20.
    const Case cases[] = {{144, 72, 144, 72, 36}, {30, 20, 0, 30, 20}, {10, 10, 72, 10, 10}};
    for (const Case& c : cases) {
        float origin[2] = {5, 6};
        // The image takes over the picture, so the test never destroys it itself. The null frame
        // asks for the default one, placed at origin.
        DrawObject* o = ob_image_New(as_pmap(make(c.w, c.h, c.dpi)), origin, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(o, nullptr);
        float box[4];
        ob_ModelBounds(o, box);
        EXPECT_EQ(box[0], 5);
        EXPECT_EQ(box[1], 6);
        EXPECT_FLOAT_EQ(box[2] - box[0], c.fw);
        EXPECT_FLOAT_EQ(box[3] - box[1], c.fh);
        // A copy has its own, equal picture.
        DrawObject* copy = ob_CopyDeep(o, nullptr, nullptr);
        auto* a = static_cast<ImageKindData*>(o->kind_data);
        auto* b = static_cast<ImageKindData*>(copy->kind_data);
        EXPECT_NE(a->picture, b->picture);
        EXPECT_EQ(equal(a->picture, b->picture), 1);
        ob_Destroy(o);
        ob_Destroy(copy);
    }
}

TEST_F(ImageTest, ImageRecordRoundTrips) {
    Vrect* v = vr_New(nullptr);
    float origin[2] = {0, 0};
    DrawObject* o = ob_image_New(as_pmap(make(16, 8, 144)), origin, nullptr, 1, nullptr, nullptr);
    auto* d = static_cast<ImageKindData*>(o->kind_data);
    d->word1 = 11;
    // Differs from word1, so swapped words would fail the checks below.
    d->word2 = 0x3f800000;   // coded again as the float 1.0
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 0);
    // Frees only the list; the object now belongs to the drawing, and d stays valid until
    // vr_Destroy(v).
    ll2_destroy(l, nullptr, nullptr);
    FILE* f = std::tmpfile();
    ASSERT_EQ(vr_file_write(f, v, nullptr), 0);
    // A stream that was written needs repositioning before it is read, and the record starts at
    // the beginning.
    std::rewind(f);
    Vrect* back = vr_file_read(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    auto* bo = static_cast<DrawObject*>(back->objects->head->data);
    auto* bd = static_cast<ImageKindData*>(bo->kind_data);
    EXPECT_EQ(bd->word1, 11);
    EXPECT_EQ(bd->word2, 0x3f800000);
    EXPECT_EQ(bd->bitmap, 1);
    EXPECT_TRUE(path_Equal(bd->frame, d->frame));
    EXPECT_EQ(equal(bd->picture, d->picture), 1);
    vr_Destroy(back);
    vr_Destroy(v);
}

// A picture fill copies its mode and its own equal picture, and starts its
// offsets at 0 (display sets them again): the copy equals a source whose
// offsets are 0, and not one whose offsets were set.
TEST_F(ImageTest, PictureFillCopiesKeepModeAndPictureAndStartAtNoOffset) {
    Paint src{};
    src.kind = PAINT_IMAGE;
    src.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
    src.u.image->mode = 1;
    src.u.image->raster = as_pmap(make(6, 4, 72));
    struct Case {
        float ox, oy;
        int equal;
    } cases[] = {{0, 0, 1}, {3, 0, 0}, {0, -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy);
        src.u.image->offset_x = c.ox;
        src.u.image->offset_y = c.oy;
        Paint copy{};
        // The target begins as a paint without a picture, so there is nothing in it to release
        // before the copy.
        copy.kind = PAINT_HOLLOW;
        ASSERT_EQ(rdr_PaintCopy(&copy, &src), 0);
        ASSERT_EQ(copy.kind, PAINT_IMAGE);
        EXPECT_EQ(copy.u.image->mode, 1);
        EXPECT_EQ(copy.u.image->offset_x, 0);
        EXPECT_EQ(copy.u.image->offset_y, 0);
        EXPECT_NE(copy.u.image->raster, src.u.image->raster);
        EXPECT_EQ(equal(copy.u.image->raster, src.u.image->raster), 1);
        // Compares against the offsets set on the source in this pass: with 3,0 the copy still
        // holds 0,0, so the answer is 0 although mode and picture match.
        EXPECT_EQ(rdr_PaintEqual(&copy, &src), c.equal);
        // Frees the copy's picture and leaves the paint hollow. The source's picture survives all
        // three passes and goes with the last call.
        rdr_PaintFree(&copy);
        EXPECT_EQ(copy.kind, PAINT_HOLLOW);
    }
    rdr_PaintFree(&src);
}

}  // namespace
