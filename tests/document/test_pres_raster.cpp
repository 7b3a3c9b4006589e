// Presentation files read with the raster library registered as the
// program registers it (pictures in image objects, scene thumbnails):
// a chunk mutation sweep and a sweep of one-byte changes over a
// presentation whose drawings hold groups, chart objects, a bullet
// chart's object, pictures and texts shown by text objects.  Every
// variant either fails cleanly or reads a presentation that saves and
// reads again; the sanitizers see every slip of the clean-up.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <unistd.h>
#include "pres_drawings.h"
#include "document/pres_file.h"
#include "drawing/ob_display.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "core/qxdr_kit.h"
#include "document/pres_model.h"

namespace {
using namespace presdraw;

void Init() {
    static bool done = false;
    if (!done) {
        // As at start-up: the raster library first, then the drawing model.
        raster_Init();
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

pmap* Picture(int w, int h, int depth, uint32_t seed) {
    pmap* p = pmap_create(w, h, depth, nullptr);
    if (!p) return nullptr;
    for (int y = 0; y < h; y++)
        for (int k = 0; k < p->stride; k++) p->pixels[int64_t(y) * p->stride + k] = uint8_t(seed * 31 + y * 7 + k);
    return p;
}

DrawObject* Image(pmap* picture, float x, float y, ObjectManager* m) {
    float origin[2] = {x, y};
    return ob_image_New(picture, origin, Box(x, y, x + 40, y + 30), 0, nullptr, m);
}

// The presentation of the drawing tests, with pictures: two on the first
// scene's drawing (one inside a group), one on the master, and the
// thumbnails of every scene drawn.
Built BuildWithPictures(bool shared_manager) {
    Built b = BuildWithDrawings(shared_manager);
    Presentation* p = b.p;
    Scene* master = p->style->sheet->scene_master;
    Scene* s1 = pres_SceneByNumber(p, 1);
    Add(s1->drawing, Image(Picture(12, 9, 8, 1), 10, 20, b.obm));
    Ll2List* members = ll2_create();
    ll2_append(members, Image(Picture(7, 5, 24, 2), 0, 0, b.obm));
    ll2_append(members, ob_rf_New(1, 1, 8, 8, 2, nullptr, b.obm));
    DrawObject* g = ob_group_New(members, nullptr, b.obm);
    for (Ll2Node* n = members->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
    Add(s1->drawing, g);
    Add(master->drawing, Image(Picture(5, 4, 1, 3), 2, 2, b.obm));
    for (Ll2Node* n = p->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
    return b;
}

std::vector<unsigned char> GoodFile(bool shared_manager) {
    Built b = BuildWithPictures(shared_manager);
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    return good;
}

struct RasterSweep : ::testing::TestWithParam<bool> {
    void SetUp() override { Init(); }
};

TEST_P(RasterSweep, ReadsWritesAndReadsAgain) {
    std::vector<unsigned char> good = GoodFile(GetParam());
    Presentation* q = Read(good);
    ASSERT_NE(q, nullptr) << pres_LastError();
    std::vector<unsigned char> again = Write(q);
    pres_Destroy(q);
    // Saved again at the size it was read: thumbnails keep their 256
    // colours (read at full depth, they would triple the file; the
    // colours of a picture's thumbnail may come back in another order).
    EXPECT_LT(again.size(), good.size() + good.size() / 20) << "a reopened presentation saves a bigger file";
    Presentation* r = Read(again);
    ASSERT_NE(r, nullptr) << pres_LastError();
    EXPECT_EQ(Write(r), again);
    pres_Destroy(r);
}

// Every chunk dropped, duplicated and moved: to the start and the end of
// the list, next to itself and four chunks either side (a scene's four
// chunks), which puts it before and after each neighbouring record.  The
// drawing tests sweep every place on a presentation without pictures.
TEST_P(RasterSweep, ChunkMutationSweep) {
    std::vector<unsigned char> good = GoodFile(GetParam());
    auto chunks = Chunks(good);
    ASSERT_GT(chunks.size(), 20u);
    ASSERT_EQ(Join(good, chunks), good);
    int read = 0;
    const size_t n = chunks.size();
    for (size_t i = 0; i < n; i++) {
        auto dropped = chunks;
        dropped.erase(dropped.begin() + long(i));
        read += ReadVariant(Join(good, dropped));
        ASSERT_FALSE(HasFailure()) << "drop " << i;
        const size_t places[] = {0, n, i, i + 1, i >= 4 ? i - 4 : 0, std::min(i + 4, n)};
        for (size_t j : places) {
            auto dup = chunks;
            dup.insert(dup.begin() + long(j), chunks[i]);
            read += ReadVariant(Join(good, dup));
            ASSERT_FALSE(HasFailure()) << "dup " << i << " at " << j;
            if (j < n && j != i) {
                auto moved = dropped;
                moved.insert(moved.begin() + long(j), chunks[i]);
                read += ReadVariant(Join(good, moved));
                ASSERT_FALSE(HasFailure()) << "move " << i << " to " << j;
            }
        }
    }
    EXPECT_GT(read, 0);
}

INSTANTIATE_TEST_SUITE_P(Managers, RasterSweep, ::testing::Bool());

}  // namespace
namespace {
// The top-level picture objects of a drawing.
std::vector<DrawObject*> Pictures(Vrect* v) {
    std::vector<DrawObject*> out;
    for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next)
        if (n->data && static_cast<DrawObject*>(n->data)->kind == OB_KIND_IMAGE) out.push_back(static_cast<DrawObject*>(n->data));
    return out;
}

std::vector<uint32_t> Pixels(const GlxImage* im) {
    std::vector<uint32_t> px;
    for (int y = 0; y < im->height; y++)
        for (int x = 0; x < im->width; x++) px.push_back(glx_ImageGetPixel(im, x, y));
    return px;
}
}  // namespace

// Drawing thumbnails keeps no display image of a picture shown only for
// them (a presentation of many pictures would hold a 32-bit copy of every
// one); a picture already on show keeps its display; the thumbnails drawn
// again are the same.
TEST(RasterThumbnails, KeepNoDisplayImagesOfPicturesShownOnlyForThem) {
    Init();
    Built b = BuildWithPictures(false);
    Scene* s1 = pres_SceneByNumber(b.p, 1);
    std::vector<DrawObject*> pictures = Pictures(s1->drawing);
    std::vector<DrawObject*> master = Pictures(b.p->style->sheet->scene_master->drawing);
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(master.empty());
    for (DrawObject* o : pictures) EXPECT_EQ(ob_ShapeInfo(o), nullptr);
    for (DrawObject* o : master) EXPECT_EQ(ob_ShapeInfo(o), nullptr);
    ASSERT_NE(s1->thumbnail, nullptr);
    std::vector<uint32_t> first = Pixels(s1->thumbnail);
    // On show in an editor: the display stays after the thumbnail.
    ASSERT_EQ(ob_UpdateDisplay(pictures[0]), 0);
    ShapeInfo* shown = ob_ShapeInfo(pictures[0]);
    ASSERT_NE(shown, nullptr);
    pres_SceneThumbnailUpdate(s1);
    EXPECT_EQ(ob_ShapeInfo(pictures[0]), shown);
    EXPECT_EQ(Pixels(s1->thumbnail), first);
    DestroyBuilt(b);
}

namespace {
// A scene without a thumbnail gets a 256-colour one of the page's shape;
// after the page turned from landscape to portrait the next update makes
// the image again, of the new shape, at the display's depth.
TEST(RasterThumbnails, ANewPageShapeRemakesTheImageAtTheDisplaysDepth) {
    Init();
    Built b = BuildWithPictures(false);
    Presentation* before = pres_Current();
    pres_SetCurrent(b.p);
    Scene* s1 = pres_SceneByNumber(b.p, 1);
    ASSERT_NE(s1->thumbnail, nullptr);
    EXPECT_EQ(s1->thumbnail->depth, 8);
    PageLayout* page = b.p->style->sheet->page;
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->width, page->height);
    std::swap(page->width, page->height);
    int w = 0, h = 0;
    pres_ThumbnailSize(page, &w, &h);
    pres_SceneThumbnailUpdate(s1);
    ASSERT_NE(s1->thumbnail, nullptr);
    EXPECT_EQ(s1->thumbnail->width, w);
    EXPECT_EQ(s1->thumbnail->height, h);
    EXPECT_EQ(h, 150);
    GlxImage* display = glx_ImageCreate(2, 2, 0);
    EXPECT_EQ(s1->thumbnail->depth, display->depth);
    EXPECT_NE(s1->thumbnail->depth, 8);
    glx_ImageDestroy(display);
    pres_SetCurrent(before);
    DestroyBuilt(b);
}

// The thumbnail chunks of a file in order, as bytes.
std::vector<std::vector<unsigned char>> ThumbChunks(const std::vector<unsigned char>& f) {
    std::vector<std::vector<unsigned char>> out;
    for (auto& c : Chunks(f)) {
        const uint32_t id = Be32(c, 0);
        if (id == riff_Id("tbnd") || id == riff_Id("mtnd") || id == riff_Id("ttnd")) out.push_back(c);
    }
    return out;
}

// Every scene of a presentation, its masters first.
std::vector<Scene*> AllScenes(Presentation* p) {
    std::vector<Scene*> out{p->style->sheet->scene_master};
    for (Ll2Node* n = p->scenes->head; n; n = n->next) out.push_back(static_cast<Scene*>(n->data));
    return out;
}

std::vector<uint32_t> Rgb(const GlxImage* im) {
    std::vector<uint32_t> px;
    for (int y = 0; y < im->height; y++)
        for (int x = 0; x < im->width; x++) px.push_back(glx_ImagePixelRGB(im, x, y) & 0xFFFFFF);
    return px;
}

int g_compress = 0;
int CompressOn() { return g_compress; }

struct StoredThumbnails : ::testing::TestWithParam<int> {
    void SetUp() override {
        Init();
        g_compress = GetParam();
        qxdr_set_compress_hook(CompressOn);
    }
    void TearDown() override { qxdr_set_compress_hook(nullptr); }
};
}  // namespace

// A file's thumbnails are read as their stored bytes and decoded when
// first asked for: saved before and after that, the thumbnail chunks are
// the bytes read, and the pixels are the ones drawn before the save.
TEST_P(StoredThumbnails, KeepTheirBytesAndPixelsThroughReopeningAndSaving) {
    Built b = BuildWithPictures(false);
    std::vector<std::vector<uint32_t>> drawn;
    for (Scene* s : AllScenes(b.p)) drawn.push_back(s->thumbnail ? Rgb(s->thumbnail) : std::vector<uint32_t>{});
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    const auto stored = ThumbChunks(good);
    ASSERT_GE(stored.size(), 2u);

    Presentation* q = Read(good);
    ASSERT_NE(q, nullptr) << pres_LastError();
    std::vector<Scene*> scenes = AllScenes(q);
    ASSERT_EQ(scenes.size(), drawn.size());
    int with = 0;
    for (size_t i = 0; i < scenes.size(); i++)
        if (!drawn[i].empty()) {
            with++;
            EXPECT_NE(scenes[i]->thumbnail_stored, nullptr) << "a thumbnail decoded as the file was read";
        }
    ASSERT_GE(with, 2);
    EXPECT_EQ(ThumbChunks(Write(q)), stored) << "saved undecoded";
    for (size_t i = 0; i < scenes.size(); i++) {
        if (drawn[i].empty()) continue;
        SCOPED_TRACE(i);
        GlxImage* t = pres_SceneThumbnail(scenes[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(scenes[i]->thumbnail_stored, nullptr);
        EXPECT_FALSE(scenes[i]->layer_flags & SCENE_THUMB_STALE);
        EXPECT_EQ(Rgb(t), drawn[i]);
        EXPECT_EQ(pres_SceneThumbnail(scenes[i]), t) << "asked again";
    }
    const std::vector<unsigned char> decoded = Write(q);
    EXPECT_EQ(ThumbChunks(decoded), stored) << "saved decoded";
    pres_Destroy(q);
    // Reopened from the save: the same again.
    Presentation* r = Read(decoded);
    ASSERT_NE(r, nullptr) << pres_LastError();
    EXPECT_EQ(ThumbChunks(Write(r)), stored);
    pres_Destroy(r);
}

// A stored thumbnail whose compressed data is damaged: the file opens;
// when the thumbnail is first asked for it is a white page marked to be
// drawn anew, and drawing it gives the scene's own pixels.  Saved before
// that, the damaged bytes go back as they were read and read again.
TEST_P(StoredThumbnails, DamagedOneIsDrawnAnewWhenFirstWanted) {
    if (!GetParam()) GTEST_SKIP() << "uncompressed rows cannot be damaged short of their size";
    Built b = BuildWithPictures(false);
    Scene* s1 = pres_SceneByNumber(b.p, 1);
    const std::vector<uint32_t> drawn = Rgb(s1->thumbnail);
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    auto chunks = Chunks(good);
    size_t first = 0;
    while (first < chunks.size() && Be32(chunks[first], 0) != riff_Id("tbnd")) first++;
    ASSERT_LT(first, chunks.size());
    // Codes of all ones through the second half of the compressed rows.
    auto& c = chunks[first];
    ASSERT_GT(c.size(), 200u);
    std::fill(c.begin() + long(c.size() / 2), c.end() - 8, 0xFF);
    const std::vector<unsigned char> damaged = Join(good, chunks);

    Presentation* q = Read(damaged);
    ASSERT_NE(q, nullptr) << pres_LastError();
    std::vector<unsigned char> saved = Write(q);
    EXPECT_EQ(ThumbChunks(saved), ThumbChunks(damaged)) << "the damaged thumbnail saved as read";
    Scene* t1 = pres_SceneByNumber(q, 1);
    GlxImage* t = pres_SceneThumbnail(t1);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t1->layer_flags & SCENE_THUMB_STALE) << "a damaged thumbnail left as it decoded";
    const std::vector<uint32_t> white(size_t(t->width) * size_t(t->height), 0xFFFFFF);
    EXPECT_EQ(Rgb(t), white);
    // Drawn anew: the scene's pixels, as before the save.
    pres_SceneThumbnailRender(q, t1);
    EXPECT_FALSE(t1->layer_flags & SCENE_THUMB_STALE);
    EXPECT_EQ(Rgb(pres_SceneThumbnail(t1)), drawn);
    pres_Destroy(q);
    // What was saved with the damaged bytes opens and saves again.
    EXPECT_EQ(ReadVariant(saved), 1);
}

INSTANTIATE_TEST_SUITE_P(Compress, StoredThumbnails, ::testing::Values(0, 1));

// A style file's preview hands out its masters' stored thumbnails decoded:
// the pixels drawn before the style was saved.
TEST(StoredThumbnailPreview, StyleFilePreviewShowsTheMastersThumbnails) {
    Init();
    Built b = BuildWithPictures(false);
    Scene* master = b.p->style->sheet->scene_master;
    pres_SceneThumbnailUpdate(master);
    ASSERT_NE(master->thumbnail, nullptr);
    const std::vector<uint32_t> drawn = Rgb(master->thumbnail);
    char path[] = "/tmp/kv-style-preview-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    GlxChar* kp = glx_StringFromNative(path);
    FILE* f = pres_StyleFileCreate(kp, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_StyleFileWrite(f, b.p->style), 0);
    pres_StyleFileClose(f);
    DestroyBuilt(b);
    GlxChar* name = nullptr;
    GlxImage* shown = nullptr;
    ASSERT_EQ(pres_StyleFilePreview(kp, &name, &shown, nullptr), 0) << pres_LastError();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Rgb(shown), drawn);
    glx_ImageDestroy(shown);
    glx_StringFree(name);
    glx_StringFree(kp);
    unlink(path);
}

// A page as long and narrow as Page Setup allows (a million points by
// one): every thumbnail keeps at least one pixel on its short side, is
// drawn, written and read back at that size.
TEST(RasterThumbnails, AnExtremePageStillGivesAPicture) {
    Init();
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "tall" : "wide");
        Built b = BuildWithPictures(false);
        Presentation* p = b.p;
        PageLayout page = tall ? PageLayout{1, 1e6f, 0, 0, 0, 0} : PageLayout{1e6f, 1, 0, 0, 0, 0};
        p->page = page;
        *p->style->sheet->page = page;
        pres_SetCurrent(p);
        int w = 0, h = 0;
        pres_ThumbnailSize(&page, &w, &h);
        EXPECT_EQ(tall ? h : w, 150);
        EXPECT_GE(tall ? w : h, 1);
        for (Ll2Node* n = p->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
        std::vector<unsigned char> bytes = Write(p);
        pres_SetCurrent(nullptr);
        DestroyBuilt(b);
        Presentation* q = Read(bytes);
        ASSERT_NE(q, nullptr) << pres_LastError();
        GlxImage* t = pres_SceneThumbnail(pres_FirstScene(q));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, w);
        EXPECT_EQ(t->height, h);
        pres_SetCurrent(nullptr);
        pres_Destroy(q);
    }
}

// Thumbnails take the shape of their own presentation's page, whichever
// presentation is current: a portrait presentation's scene inserted, or
// its stale thumbnail made again (as its sorter does when it repaints),
// while a landscape one is current.
TEST(RasterThumbnails, TakeTheirOwnPresentationsPageWhicheverIsCurrent) {
    Init();
    Presentation* wide = pres_New();
    Presentation* tall = pres_New();
    ASSERT_TRUE(wide && tall);
    const PageLayout portrait{612, 792, 9, 9, 9, 9};
    tall->page = portrait;
    *tall->style->sheet->page = portrait;
    pres_OpenListAdd(wide);
    pres_OpenListAdd(tall);
    pres_SetCurrent(wide);
    auto size = [](Scene* s) {
        int w = 0, h = 0;
        GlxImage* t = pres_SceneThumbnail(s);
        if (t) pres_ImageHooks()->image_size(t, &w, &h);
        return std::to_string(w) + "x" + std::to_string(h);
    };
    Scene* s = pres_SceneNew(tall, 0);
    ASSERT_EQ(pres_InsertScene(s, tall, 1, 0), 0);
    EXPECT_EQ(size(s), "115x150") << "inserted";
    pres_SceneThumbnailRender(tall, s);
    s->layer_flags |= SCENE_THUMB_STALE;
    pres_SceneThumbnailMarkStale(s);
    EXPECT_EQ(size(s), "115x150") << "made again";
    pres_SetCurrent(nullptr);
    pres_OpenListRemove(tall);
    pres_OpenListRemove(wide);
    pres_Destroy(tall);
    pres_Destroy(wide);
}
