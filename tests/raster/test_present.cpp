// Pictures inside presentation files: scenes whose drawings hold image
// objects of every depth, and the scenes' thumbnails, round-trip through
// the file with the raster library's hooks registered as at start-up.
#include <cstdio>
#include "core/dbg.h"
#include "core/qxdr_kit.h"
#include "document/ft_open.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "raster/raster.h"
#include "raster_test.h"

int dr_Init();

namespace {
struct Started {
    Started() {
        dbg_trace_off();
        dr_Init();
        raster_Init();
    }
};

int g_compress = 0;

PmapPtr picture(int depth, std::mt19937& rng) {
    // 8 bits: a map of its own (not a standard one).
    PmapColorMap* own = pmap_ColorMapNew(1, 256);
    for (int i = 0; i < 256; i++) { own->red[i] = uint8_t(rng()); own->green[i] = uint8_t(i); own->blue[i] = uint8_t(rng()); }
    const PmapColorMap* map = depth == 8 ? own : (depth == 1 ? pmap_MonoMap : nullptr);
    PmapPtr p = RandomPmap(23 + depth, 11, depth, rng, map);
    pmap_ColorMapFree(own);
    p->resolution = 144;
    return p;
}

std::vector<pmap*> pictures_of(Scene* sc) {
    std::vector<pmap*> out;
    if (!sc->drawing) return out;
    for (Ll2Node* n = sc->drawing->objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->kind_data) out.push_back(static_cast<ImageKindData*>(o->kind_data)->picture);
    }
    return out;
}
}  // namespace

TEST(RasterInPresentations, PicturesAndThumbnailsRoundTrip) {
    static Started started;
    std::mt19937 rng(17);
    for (int compress : {0, 1}) {
        Presentation* p = pres_New();
        ASSERT_TRUE(p);
        std::vector<PmapPtr> originals;
        for (int i = 0; i < 3; i++) {
            Scene* sc = pres_SceneNew(p, 0);
            pres_InsertScene(sc, p, i + 1, 0);
            sc->drawing = vr_New(nullptr);
            Ll2List* objs = ll2_create();
            for (int depth : {1, 4, 8, 24, 32}) {
                if ((depth + i) % 2 && depth != 24) continue;
                PmapPtr pic = picture(depth, rng);
                float origin[2] = {float(10 * depth), float(5 * i)};
                DrawObject* o = ob_image_New(pmap_Duplicate(pic.get()), origin, nullptr, 0, nullptr, nullptr);
                ASSERT_TRUE(o);
                ll2_append(objs, o);
                originals.push_back(std::move(pic));
            }
            vr_AddObjects(sc->drawing, objs, 0);
            ll2_destroy(objs, nullptr, nullptr);
            pres_SceneThumbnailUpdate(sc);
            ASSERT_TRUE(sc->thumbnail);
        }
        // Thumbnails follow the "compress" preference (raster type 10000).
        g_compress = compress;
        qxdr_set_compress_hook([] { return g_compress; });
        FILE* f = tmpfile();
        ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
        rewind(f);
        Presentation* q = pres_ReadFile(f, nullptr);
        fclose(f);
        ASSERT_TRUE(q) << pres_LastError();
        size_t k = 0;
        Ll2Node* a = p->scenes->head;
        for (Ll2Node* n = q->scenes->head; n; n = n->next, a = a->next) {
            auto* sc = static_cast<Scene*>(n->data);
            auto* orig = static_cast<Scene*>(a->data);
            for (pmap* pic : pictures_of(sc)) {
                ASSERT_LT(k, originals.size());
                EXPECT_EQ(pmap_Equal(pic, originals[k].get()), 1) << "picture " << k;
                EXPECT_EQ(pic->depth, originals[k]->depth);
                k++;
            }
            // The thumbnail came back from the file at its size, the page's
            // paper inside its frame.
            ASSERT_TRUE(sc->thumbnail);
            EXPECT_EQ(sc->thumbnail->width, orig->thumbnail->width);
            EXPECT_EQ(sc->thumbnail->height, orig->thumbnail->height);
            EXPECT_EQ(glx_ImagePixelRGB(sc->thumbnail, sc->thumbnail->width / 2, sc->thumbnail->height / 2), 0xFFFFFFu);
            uint32_t frame = glx_ImagePixelRGB(sc->thumbnail, 0, 0);
            EXPECT_EQ(frame & 0xFF, (frame >> 16) & 0xFF);   // a grey line
            EXPECT_LT(frame & 0xFF, 0xA0u);
        }
        EXPECT_EQ(k, originals.size());
        qxdr_set_compress_hook(nullptr);
        pres_Destroy(q);
        pres_Destroy(p);
    }
}

// An inserted scene's thumbnail is made stale, not drawn (a new
// presentation's first scene is inserted at start-up); the write draws it,
// so the file holds the same bytes as when the insertion drew it.
TEST(RasterInPresentations, StaleThumbnailIsDrawnByTheWrite) {
    static Started started;
    auto written = [](bool draw_at_insertion) {
        Presentation* p = pres_New();
        EXPECT_TRUE(p);
        Scene* sc = pres_SceneNew(p, 0);
        EXPECT_EQ(pres_InsertScene(sc, p, 1, 0), 0);
        EXPECT_TRUE(sc->thumbnail);
        EXPECT_TRUE(sc->layer_flags & SCENE_THUMB_STALE);
        if (draw_at_insertion) pres_SceneThumbnailUpdate(sc);
        FILE* f = tmpfile();
        EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
        EXPECT_FALSE(sc->layer_flags & SCENE_THUMB_STALE);
        std::vector<uint8_t> bytes = FileBytes(f);
        fclose(f);
        pres_Destroy(p);
        return bytes;
    };
    std::vector<uint8_t> drawn = written(true), stale = written(false);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(drawn == stale);
}

TEST(RasterInPresentations, DamagedPicturesGiveAnErrorNeverACrash) {
    static Started started;
    std::mt19937 rng(23);
    Presentation* p = pres_New();
    Scene* sc = pres_SceneNew(p, 0);
    pres_InsertScene(sc, p, 1, 0);
    sc->drawing = vr_New(nullptr);
    Ll2List* objs = ll2_create();
    for (int depth : {1, 8, 24}) {
        float origin[2] = {0, 0};
        ll2_append(objs, ob_image_New(picture(depth, rng).release(), origin, nullptr, 0, nullptr, nullptr));
    }
    vr_AddObjects(sc->drawing, objs, 0);
    ll2_destroy(objs, nullptr, nullptr);
    pres_SceneThumbnailUpdate(sc);
    FILE* f = tmpfile();
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::vector<uint8_t> bytes = FileBytes(f);
    fclose(f);
    pres_Destroy(p);
    auto read = [](const std::vector<uint8_t>& v) {
        FILE* g = TempWith(v);
        Presentation* q = pres_ReadFile(g, nullptr);
        fclose(g);
        if (q) {
            pres_SetCurrent(nullptr);
            pres_Destroy(q);
        }
        return q != nullptr;
    };
    EXPECT_TRUE(read(bytes));
    for (size_t len = 0; len < bytes.size(); len += 97) EXPECT_FALSE(read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(len)))) << len;
    for (int k = 0; k < 150; k++) {
        std::vector<uint8_t> v = bytes;
        v[rng() % v.size()] ^= uint8_t(1 + rng() % 255);
        read(v);
    }
}

// The open dialog's description of picture files comes from the raster
// probes: the GIF and Sun raster readers' texts (a 16-bit Sun raster file
// too), else "image/" and the sniffed format; a text that starts with a
// blank line or "P1 " is no picture and stays text.
TEST(RasterInPresentations, PictureFilesAreDescribedByTheRasterProbes) {
    static Started started;
    std::vector<uint8_t> sun16 = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 12,
                                  0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    sun16.resize(sun16.size() + 12, 7);
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 1, 200, 0, 0xF7, 0, 0};
    gif.resize(gif.size() + 768 + 1, 0);
    gif.back() = ';';
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    std::string blank_line = "\n\nMinutes of the meeting\n", p1 = "P1 report: all figures final\n";
    struct Case { std::vector<uint8_t> bytes; const char* want; } cases[] = {
        {sun16, "Sun Raster : width  3, height 2 pixels 12, depth 16"},
        {gif, "GIF89a : width  320, height 200, depth 8"},
        {png, "image/PNG"},
        {std::vector<uint8_t>(blank_line.begin(), blank_line.end()), nullptr},
        {std::vector<uint8_t>(p1.begin(), p1.end()), nullptr},
    };
    for (const Case& c : cases) {
        FILE* f = TempWith(c.bytes);
        GlxChar* d = nullptr;
        int st = ft_ImageType(f, &d);
        EXPECT_EQ(ftell(f), 0);
        if (c.want) {
            ASSERT_EQ(st, 0) << c.want;
            char* native = glx_StringToNative(d);
            EXPECT_STREQ(native, c.want);
            glx_MemFree(native);
            glx_StringFree(d);
            GlxChar *desc = nullptr, *title = nullptr;
            ASSERT_EQ(ft_DescribeFile(f, nullptr, &desc, &title), 1);
            native = glx_StringToNative(desc);
            EXPECT_STREQ(native, c.want);
            glx_MemFree(native);
            glx_StringFree(desc);
            glx_StringFree(title);
        } else {
            EXPECT_EQ(st, -1);
        }
        fclose(f);
    }
}
