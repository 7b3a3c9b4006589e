// Pictures inside presentation files: scenes whose drawings hold image
// objects of every depth, and the scenes' thumbnails, round-trip through
// the file with the raster library's hooks registered as at start-up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include "core/dbg.h"
#include "core/qxdr_kit.h"
#include "document/ft_open.h"
#include "document/ft_filedlg.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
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
            // paper inside its frame (decoded when first asked for).
            GlxImage* t = pres_SceneThumbnail(sc);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->width, orig->thumbnail->width);
            EXPECT_EQ(t->height, orig->thumbnail->height);
            EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 2, t->height / 2), 0xFFFFFFu);
            uint32_t frame = glx_ImagePixelRGB(t, 0, 0);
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
// too), else "image/" and the sniffed format; a PNG, and a text that
// starts with a blank line or "P1 ", is no picture.
TEST(RasterInPresentations, PictureFilesAreDescribedByTheRasterProbes) {
    static Started started;
    std::vector<uint8_t> sun16 = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 12,
                                  0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    sun16.resize(sun16.size() + 12, 7);
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 1, 200, 0, 0xF7, 0, 0};
    gif.resize(gif.size() + 768 + 1, 0);
    gif.back() = ';';
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    std::vector<uint8_t> jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    std::string blank_line = "\n\nMinutes of the meeting\n", p1 = "P1 report: all figures final\n";
    struct Case { std::vector<uint8_t> bytes; const char* want; } cases[] = {
        {sun16, "Sun Raster : width  3, height 2 pixels 12, depth 16"},
        {gif, "GIF89a : width  320, height 200, depth 8"},
        {jfif, "image/JPEG"},
        {png, nullptr},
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

namespace {
// A presentation of `scenes` scenes, each with a picture of every depth
// the files hold (1, 4, 8 with a map of its own, 24, 32) of a size of the
// scene's own; its file's bytes, and copies of the pictures.
std::vector<uint8_t> picture_file(int scenes, std::mt19937& rng, std::vector<PmapPtr>* originals) {
    Presentation* p = pres_New();
    for (int i = 0; i < scenes; i++) {
        Scene* sc = pres_SceneNew(p, 0);
        pres_InsertScene(sc, p, i + 1, 0);
        sc->drawing = vr_New(nullptr);
        Ll2List* objs = ll2_create();
        for (int depth : {1, 4, 8, 24, 32}) {
            PmapPtr pic = picture(depth, rng);
            if (depth == 24) {
                // A larger photograph-like picture, its size telling the scene.
                pic.reset(pmap_create(61 + i, 47, 24, nullptr));
                for (int y = 0; y < 47; y++)
                    for (int x = 0; x < 61 + i; x++)
                        pmap_SetPixel(pic.get(), x, y, uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | (rng() % 3));
            }
            float origin[2] = {float(10 * depth), float(5 * i)};
            ll2_append(objs, ob_image_New(pmap_Duplicate(pic.get()), origin, nullptr, 0, nullptr, nullptr));
            originals->push_back(std::move(pic));
        }
        vr_AddObjects(sc->drawing, objs, 0);
        ll2_destroy(objs, nullptr, nullptr);
    }
    FILE* f = tmpfile();
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::vector<uint8_t> bytes = FileBytes(f);
    fclose(f);
    pres_Destroy(p);
    return bytes;
}

Presentation* read_bytes(const std::vector<uint8_t>& bytes) {
    FILE* f = TempWith(bytes);
    Presentation* q = pres_ReadFile(f, nullptr);
    fclose(f);
    return q;
}

std::vector<uint8_t> write_bytes(Presentation* q) {
    FILE* f = tmpfile();
    EXPECT_EQ(pres_WriteFile(f, q, nullptr), 0) << pres_LastError();
    std::vector<uint8_t> bytes = FileBytes(f);
    fclose(f);
    return bytes;
}

std::vector<DrawObject*> images_of(Presentation* q) {
    std::vector<DrawObject*> out;
    for (Ll2Node* n = q->scenes->head; n; n = n->next) {
        auto* sc = static_cast<Scene*>(n->data);
        for (Ll2Node* m = sc->drawing ? sc->drawing->objects->head : nullptr; m; m = m->next)
            out.push_back(static_cast<DrawObject*>(m->data));
    }
    return out;
}

pmap* picture_of(DrawObject* o) { return static_cast<ImageKindData*>(o->kind_data)->picture; }
}  // namespace

// Pictures are read as their file bytes and decoded when first wanted: a
// presentation saved untouched is the file it came from, byte for byte;
// its thumbnails decode the pictures for the time of their reduction only;
// a picture that is edited is decoded, coded again, and reads back edited
// beside the untouched others.
TEST(RasterInPresentations, PicturesReadAsStoredAndDecodedWhenWanted) {
    static Started started;
    std::mt19937 rng(29);
    std::vector<PmapPtr> originals;
    std::vector<uint8_t> file = picture_file(3, rng, &originals);
    Presentation* q = read_bytes(file);
    ASSERT_TRUE(q) << pres_LastError();
    std::vector<DrawObject*> objects = images_of(q);
    ASSERT_EQ(objects.size(), originals.size());
    for (DrawObject* o : objects) EXPECT_EQ(pmap_Held(picture_of(o)), 1);
    // Saved untouched, the pictures go out as they came in; the file is
    // the one written when every picture is decoded and coded again.
    std::vector<uint8_t> untouched = write_bytes(q);
    Presentation* decoded = read_bytes(file);
    ASSERT_TRUE(decoded);
    for (DrawObject* o : images_of(decoded)) EXPECT_EQ(pmap_Ready(picture_of(o)), 0);
    for (DrawObject* o : images_of(decoded)) EXPECT_EQ(pmap_Held(picture_of(o)), 0);
    EXPECT_TRUE(write_bytes(decoded) == untouched);
    pres_Destroy(decoded);
    // (A read thumbnail is saved again at 24 bits, so the file differs from
    // the first one there only.)
    for (size_t at = 0; at + 4 < file.size(); at++) {
        if (file[at] != 0x59 || file[at + 1] != 0xa6 || file[at + 2] != 0x6a || file[at + 3] != 0x95) continue;
        if (file[at + 15] == 8 && file[at + 7] == 150) continue;   // a thumbnail
        std::vector<uint8_t> record(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + 80)));
        EXPECT_NE(std::search(untouched.begin(), untouched.end(), record.begin(), record.end()), untouched.end()) << at;
    }

    // Every thumbnail drawn anew: the pictures stay held, the file the same.
    pres_SetCurrent(q);
    for (Ll2Node* n = q->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
    pres_SetCurrent(nullptr);
    for (DrawObject* o : objects) EXPECT_EQ(pmap_Held(picture_of(o)), 1);

    // Printed: the job takes each picture's pixels and the pictures stay
    // held (a print of a file of many pictures kept every one decoded for
    // good); the job is the one written from decoded pictures.
    auto job_of = [](Presentation* pres) {
        std::string out;
        PsJob job;
        ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
            static_cast<std::string*>(d)->append(b, n);
            return n;
        }, &out);
        for (DrawObject* o : images_of(pres)) EXPECT_EQ(ob_WritePs(&job, o), 0);
        return out;
    };
    const std::string printed = job_of(q);
    for (DrawObject* o : objects) EXPECT_EQ(pmap_Held(picture_of(o)), 1);
    Presentation* ready = read_bytes(file);
    ASSERT_TRUE(ready);
    for (DrawObject* o : images_of(ready)) ASSERT_EQ(pmap_Ready(picture_of(o)), 0);
    EXPECT_TRUE(job_of(ready) == printed);
    EXPECT_NE(printed.find("colorimage"), std::string::npos);
    pres_Destroy(ready);
    for (size_t k = 0; k < objects.size(); k++) EXPECT_EQ(pmap_Equal(picture_of(objects[k]), originals[k].get()), 1) << k;

    // One picture edited (a 24-bit one, decoded by the edit).
    std::vector<uint8_t> untouched_again = write_bytes(q);
    const size_t edited = 8;
    ASSERT_EQ(picture_of(objects[edited])->depth, 24);
    pmap_SetPixel(picture_of(objects[edited]), 3, 2, 0x123456);
    pmap_SetPixel(originals[edited].get(), 3, 2, 0x123456);
    EXPECT_EQ(pmap_Held(picture_of(objects[edited])), 0);
    std::vector<uint8_t> after_edit = write_bytes(q);
    EXPECT_FALSE(after_edit == untouched_again);
    pres_Destroy(q);

    Presentation* r = read_bytes(after_edit);
    ASSERT_TRUE(r) << pres_LastError();
    std::vector<DrawObject*> again = images_of(r);
    ASSERT_EQ(again.size(), originals.size());
    // A copy of a held picture is held too, and equal.
    pmap* copy = pmap_Duplicate(picture_of(again[3]));
    EXPECT_EQ(pmap_Held(copy), 1);
    EXPECT_EQ(pmap_Equal(copy, originals[3].get()), 1);
    pmap_Free(copy);
    for (size_t k = 0; k < again.size(); k++) EXPECT_EQ(pmap_Equal(picture_of(again[k]), originals[k].get()), 1) << k;
    pres_Destroy(r);
}

// Pictures read from a file stay in a read-only mapping of it.  A save
// over that same file (a new file renamed over its name) keeps every
// picture whole, save after save.  A file changed in place by another
// program (cut short, or written into) is noticed before any of its bytes
// is read: its pictures tell why they cannot be shown (nothing is read
// from beyond the file's new end), and a save fails rather than writing
// what the file holds now.
TEST(RasterInPresentations, PicturesMappedFromTheirFileOutliveSavesOverIt) {
    static Started started;
    std::mt19937 rng(41);
    std::vector<PmapPtr> originals;
    const std::vector<uint8_t> file = picture_file(3, rng, &originals);
    char dir[] = "/tmp/kvmapXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/pictures.zeb";
    auto put = [&] {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
    };
    auto open = [&] {
        FILE* f = fopen(path.c_str(), "rb");
        Presentation* q = f ? pres_ReadFile(f, nullptr) : nullptr;
        if (f) fclose(f);
        return q;
    };
    put();
    Presentation* q = open();
    ASSERT_TRUE(q) << pres_LastError();
    for (DrawObject* o : images_of(q)) EXPECT_EQ(pmap_Held(picture_of(o)), 1);
    const std::vector<uint8_t> expected = write_bytes(q);
    GlxChar* name = glx_StringFromNative(path.c_str());
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(ft_SaveToPath(q, name), 1) << round;
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        EXPECT_TRUE(FileBytes(f) == expected) << round;
        fclose(f);
    }
    glx_StringFree(name);
    pres_Destroy(q);
    Presentation* r = open();
    ASSERT_TRUE(r) << pres_LastError();
    std::vector<DrawObject*> again = images_of(r);
    ASSERT_EQ(again.size(), originals.size());
    for (size_t k = 0; k < again.size(); k++) EXPECT_EQ(pmap_Equal(picture_of(again[k]), originals[k].get()), 1) << k;
    pres_Destroy(r);

    for (const char* change : {"cut short", "written into"}) {
        put();
        Presentation* c = open();
        ASSERT_TRUE(c) << pres_LastError();
        // A file's times move in ticks of the system clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (strcmp(change, "cut short") == 0) {
            ASSERT_EQ(truncate(path.c_str(), off_t(file.size() / 3)), 0);
        } else {
            FILE* f = fopen(path.c_str(), "r+b");
            ASSERT_TRUE(f);
            fseek(f, long(file.size() / 2), SEEK_SET);
            const std::vector<uint8_t> junk(file.size() / 3, 0x5a);
            fwrite(junk.data(), 1, junk.size(), f);
            fclose(f);
        }
        std::vector<DrawObject*> objects = images_of(c);
        ASSERT_EQ(objects.size(), originals.size());
        for (DrawObject* o : objects) {
            EXPECT_EQ(pmap_Ready(picture_of(o)), -1) << change;
            const char* why = ob_image_PictureError(o);
            EXPECT_TRUE(why && strstr(why, "changed on disk")) << change << ": " << (why ? why : "none");
        }
        FILE* out = tmpfile();
        EXPECT_NE(pres_WriteFile(out, c, nullptr), 0) << change;
        fclose(out);
        // The save that fails says why.
        EXPECT_TRUE(pres_LastError() && strstr(pres_LastError(), "changed on disk"))
            << change << ": \"" << (pres_LastError() ? pres_LastError() : "") << "\"";
        pres_Destroy(c);
    }
    // File > Save Palette over the presentation's own file (the user agreed
    // to replace it): the file holds the palette, and the presentation,
    // whose pictures were still in a mapping of that file, keeps them and
    // saves them whole again.
    {
        put();
        Presentation* c = open();
        ASSERT_TRUE(c) << pres_LastError();
        pres_SetCurrent(c);
        GlxChar* own = glx_StringFromNative(path.c_str());
        ASSERT_EQ(ft_SavePalette(nullptr, own), 1);
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        Palette* pal = pres_PaletteFileRead(f);
        fclose(f);
        EXPECT_NE(pal, nullptr) << "the file holds the palette";
        if (pal) {
            glx_StringFree(pal->name);
            glx_MemFree(pal);
        }
        ASSERT_EQ(ft_SaveToPath(c, own), 1) << pres_LastError();
        glx_StringFree(own);
        pres_SetCurrent(nullptr);
        pres_Destroy(c);
        Presentation* back = open();
        ASSERT_TRUE(back) << pres_LastError();
        std::vector<DrawObject*> pictures = images_of(back);
        ASSERT_EQ(pictures.size(), originals.size());
        for (size_t k = 0; k < pictures.size(); k++)
            EXPECT_EQ(pmap_Equal(picture_of(pictures[k]), originals[k].get()), 1) << k;
        pres_Destroy(back);
    }
    unlink(path.c_str());
    rmdir(dir);
}

// A picture whose data is found damaged only when it is decoded (its
// header says fewer rows than its data fills): the presentation opens, the
// picture tells why it cannot be shown, the other pictures are whole, and
// a save keeps the damaged picture's bytes as they were.
TEST(RasterInPresentations, DamagedPictureDataFoundWhenDrawnLosesNothingElse) {
    static Started started;
    std::mt19937 rng(31);
    std::vector<PmapPtr> originals;
    std::vector<uint8_t> file = picture_file(2, rng, &originals);
    // The 24-bit picture of the second scene: 62 x 47, said to be 62 x 20.
    const uint8_t head[] = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 62, 0, 0, 0, 47, 0, 0, 0, 24};
    auto at = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
    ASSERT_NE(at, file.end());
    at[11] = 20;
    const std::vector<uint8_t> damaged(at, at + 200);

    Presentation* q = read_bytes(file);
    ASSERT_TRUE(q) << pres_LastError();
    std::vector<DrawObject*> objects = images_of(q);
    ASSERT_EQ(objects.size(), originals.size());
    const size_t bad = 5 + 3;
    pres_SetCurrent(q);
    for (Ll2Node* n = q->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
    pres_SetCurrent(nullptr);
    EXPECT_EQ(pmap_Ready(picture_of(objects[bad])), -1);
    const char* why = ob_image_PictureError(objects[bad]);
    ASSERT_TRUE(why);
    EXPECT_TRUE(strstr(why, "damaged picture (62 x 20)")) << why;
    for (size_t k = 0; k < objects.size(); k++) {
        if (k == bad) continue;
        EXPECT_FALSE(ob_image_PictureError(objects[k])) << k;
        EXPECT_EQ(pmap_Equal(picture_of(objects[k]), originals[k].get()), 1) << k;
    }
    // Its PostScript is refused rather than written blank.
    FILE* eps = tmpfile();
    EXPECT_EQ(pmap_WriteEpsfHex(eps, picture_of(objects[bad])), -1);
    EXPECT_EQ(pmap_WriteEpsfHex(eps, picture_of(objects[bad - 1])), 0);
    fclose(eps);
    // Its copy is damaged alike; the save writes its bytes unchanged.
    pmap* copy = pmap_Duplicate(picture_of(objects[bad]));
    ASSERT_TRUE(copy);
    EXPECT_EQ(pmap_Ready(copy), -1);
    pmap_Free(copy);
    std::vector<uint8_t> saved = write_bytes(q);
    pres_Destroy(q);
    EXPECT_NE(std::search(saved.begin(), saved.end(), damaged.begin(), damaged.end()), saved.end());
    Presentation* r = read_bytes(saved);
    ASSERT_TRUE(r) << pres_LastError();
    std::vector<DrawObject*> again = images_of(r);
    ASSERT_EQ(again.size(), originals.size());
    EXPECT_EQ(pmap_Ready(picture_of(again[bad])), -1);
    for (size_t k = 0; k < again.size(); k++) {
        if (k == bad) continue;
        EXPECT_EQ(pmap_Equal(picture_of(again[k]), originals[k].get()), 1) << k;
    }
    pres_Destroy(r);
}

// Mutated presentations of pictures: whatever opens also draws its
// thumbnails and every picture's display, and saves, without a fault.
TEST(RasterInPresentations, MutatedPictureDataDrawsAndSavesWithoutFault) {
    static Started started;
    std::mt19937 rng(37);
    std::vector<PmapPtr> originals;
    std::vector<uint8_t> file = picture_file(1, rng, &originals);
    int opened = 0;
    for (int k = 0; k < 120; k++) {
        std::vector<uint8_t> v = file;
        for (int j = 0; j < 1 + k % 3; j++) v[rng() % v.size()] ^= uint8_t(1 + rng() % 255);
        Presentation* q = read_bytes(v);
        if (!q) continue;
        opened++;
        pres_SetCurrent(q);
        for (Ll2Node* n = q->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
        pres_SetCurrent(nullptr);
        for (DrawObject* o : images_of(q)) pmap_Ready(picture_of(o));
        std::vector<uint8_t> saved = write_bytes(q);
        pres_Destroy(q);
        Presentation* r = read_bytes(saved);
        EXPECT_TRUE(r) << k << " " << pres_LastError();
        if (r) pres_Destroy(r);
    }
    EXPECT_GT(opened, 30);
}

// ---- thumbnails with their pictures decoded ahead ------------------------------------------
namespace {
std::vector<Scene*> scenes_of(Presentation* q) {
    std::vector<Scene*> out;
    for (Ll2Node* n = q->scenes->head; n; n = n->next) out.push_back(static_cast<Scene*>(n->data));
    return out;
}

std::vector<uint32_t> thumbnail_pixels(Presentation* q) {
    std::vector<uint32_t> px;
    for (Scene* sc : scenes_of(q))
        for (int y = 0; y < sc->thumbnail->height; y++)
            for (int x = 0; x < sc->thumbnail->width; x++) px.push_back(glx_ImageGetPixel(sc->thumbnail, x, y));
    return px;
}

// Every scene's thumbnail drawn as one run on `workers` threads; the
// workers that ran.
int render_all(Presentation* q, int workers) {
    std::vector<Scene*> scenes = scenes_of(q);
    pres_SetCurrent(q);
    for (Scene* sc : scenes) {
        pres_SceneThumbnailMarkStale(sc);
        sc->layer_flags |= SCENE_LAYER_MASTER;
    }
    int used = raster_RenderThumbnails(q, scenes.data(), int(scenes.size()), workers);
    for (Scene* sc : scenes) sc->layer_flags &= ~uint32_t(SCENE_THUMB_STALE);
    pres_SetCurrent(nullptr);
    return used;
}

// The picture_file presentation with, on each scene, a small 24-bit
// picture stretched over the page as well (its thumbnail enlarges it: the
// picture is decoded for good, not for the reduction only).
std::vector<uint8_t> file_with_stretched(int scenes, std::mt19937& rng, std::vector<PmapPtr>* originals) {
    std::vector<PmapPtr> first;
    std::vector<uint8_t> file = picture_file(scenes, rng, &first);
    Presentation* q = read_bytes(file);
    EXPECT_TRUE(q);
    if (!q) return {};
    const size_t each = first.size() / size_t(scenes);   // in the order of images_of
    size_t at = 0;
    for (Scene* sc : scenes_of(q)) {
        for (size_t k = 0; k < each; k++) originals->push_back(std::move(first[at++]));
        PmapPtr pic = RandomPmap(20, 15, 24, rng);
        float origin[2] = {0, 0};
        float box[4] = {0, 0, 700, 500};
        Ll2List* objs = ll2_create();
        ll2_append(objs, ob_image_New(pmap_Duplicate(pic.get()), origin, path_NewRect(box), 0, nullptr, nullptr));
        vr_AddObjects(sc->drawing, objs, 0);
        ll2_destroy(objs, nullptr, nullptr);
        originals->push_back(std::move(pic));
    }
    std::vector<uint8_t> out = write_bytes(q);
    pres_Destroy(q);
    return out;
}
}  // namespace

// Differential: the thumbnails of a presentation of many pictures drawn
// with their pictures decoded ahead on a pool of threads are the bytes
// drawn one picture at a time on the caller's thread; the pictures end in
// the same state (reduced ones still held, stretched ones decoded) and
// equal to the originals.
TEST(RasterThumbnailRuns, DecodedAheadOnThreadsTheSameBytesAsAlone) {
    static Started started;
    std::mt19937 rng(41);
    std::vector<PmapPtr> originals;
    std::vector<uint8_t> file = file_with_stretched(12, rng, &originals);
    ASSERT_FALSE(file.empty());
    Presentation* alone = read_bytes(file);
    ASSERT_TRUE(alone) << pres_LastError();
    EXPECT_EQ(render_all(alone, 0), 0);
    const std::vector<uint32_t> expected = thumbnail_pixels(alone);
    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        Presentation* q = read_bytes(file);
        ASSERT_TRUE(q) << pres_LastError();
        EXPECT_EQ(render_all(q, workers), workers);
        EXPECT_TRUE(thumbnail_pixels(q) == expected) << "thumbnails differ from those drawn without the pool";
        std::vector<DrawObject*> a = images_of(alone), b = images_of(q);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(b.size(), originals.size());
        for (size_t k = 0; k < b.size(); k++) {
            EXPECT_EQ(pmap_Held(picture_of(b[k])), pmap_Held(picture_of(a[k]))) << k;
            EXPECT_EQ(pmap_Equal(picture_of(b[k]), originals[k].get()), 1) << k;
        }
        // Drawn again, every picture decoded by now: the same bytes.
        render_all(q, workers);
        EXPECT_TRUE(thumbnail_pixels(q) == expected);
        pres_Destroy(q);
    }
    pres_Destroy(alone);
}

// Many scenes of different colours, each with a picture of its own hue
// stretched over the page and a small one beside it: their thumbnails
// (8-bit, every one reduced to colours of its own on the run's workers
// while the next scene draws) are the bytes drawn one after another on
// the caller's thread, with 1, 3 and 8 workers, before and after the
// pictures are decoded; a scene listed twice ends as drawn last.
TEST(RasterThumbnailRuns, ReducedOnThreadsManyColoursTheSameBytesAsAlone) {
    static Started started;
    std::mt19937 rng(47);
    const int count = 40;
    std::vector<uint8_t> file;
    {
        Presentation* p = pres_New();
        for (int i = 0; i < count; i++) {
            Scene* sc = pres_SceneNew(p, 0);
            pres_InsertScene(sc, p, i + 1, 0);
            sc->drawing = vr_New(nullptr);
            // The scene's hue, from a wheel of `count` steps.
            const int hr = (i * 97) % 256, hg = (i * 53 + 80) % 256, hb = (255 - i * 6) % 256;
            PmapPtr pic(pmap_create(36 + i % 7, 27, 24, nullptr));
            for (int y = 0; y < pic->height; y++)
                for (int x = 0; x < pic->width; x++)
                    pmap_SetPixel(pic.get(), x, y,
                                  uint32_t(std::clamp(hr + 3 * x - 40, 0, 255)) << 16 |
                                      uint32_t(std::clamp(hg + 4 * y - 50, 0, 255)) << 8 |
                                      uint32_t(std::clamp(hb + int(rng() % 9) - 4, 0, 255)));
            Ll2List* objs = ll2_create();
            float origin[2] = {0, 0};
            float box[4] = {0, 0, 700, 500};
            ll2_append(objs, ob_image_New(pmap_Duplicate(pic.get()), origin, path_NewRect(box), 0, nullptr, nullptr));
            PmapPtr small(picture(8, rng));
            float at[2] = {float(20 + 10 * (i % 5)), float(30 + 7 * (i % 4))};
            ll2_append(objs, ob_image_New(pmap_Duplicate(small.get()), at, nullptr, 0, nullptr, nullptr));
            vr_AddObjects(sc->drawing, objs, 0);
            ll2_destroy(objs, nullptr, nullptr);
        }
        file = write_bytes(p);
        pres_Destroy(p);
    }
    Presentation* alone = read_bytes(file);
    ASSERT_TRUE(alone) << pres_LastError();
    EXPECT_EQ(render_all(alone, 0), 0);
    const std::vector<uint32_t> expected = thumbnail_pixels(alone);
    // Every thumbnail 8-bit (the road of the reduction), and of colours of
    // its own: a mix-up of two scenes' reductions shows.
    std::set<std::vector<uint32_t>> palettes;
    for (Scene* sc : scenes_of(alone)) {
        ASSERT_EQ(sc->thumbnail->depth, 8);
        std::vector<uint32_t> pal;
        for (int i = 0; i < sc->thumbnail->colors; i++) {
            unsigned r = 0, g = 0, b = 0;
            glx_ImageGetColorRGB(sc->thumbnail, i, &r, &g, &b);
            pal.push_back(r << 16 ^ g << 8 ^ b);
        }
        palettes.insert(pal);
    }
    EXPECT_EQ(int(palettes.size()), count);
    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        Presentation* q = read_bytes(file);
        ASSERT_TRUE(q) << pres_LastError();
        EXPECT_EQ(render_all(q, workers), workers);
        EXPECT_TRUE(thumbnail_pixels(q) == expected) << "thumbnails differ from those drawn without the pool";
        render_all(q, workers);
        EXPECT_TRUE(thumbnail_pixels(q) == expected) << "drawn again, the pictures decoded";
        // The run over every scene, then the first ten again: the same.
        std::vector<Scene*> scenes = scenes_of(q);
        for (int k = 0; k < 10; k++) scenes.push_back(scenes[size_t(k)]);
        pres_SetCurrent(q);
        raster_RenderThumbnails(q, scenes.data(), int(scenes.size()), workers);
        pres_SetCurrent(nullptr);
        EXPECT_TRUE(thumbnail_pixels(q) == expected) << "scenes listed twice";
        pres_Destroy(q);
    }
    pres_Destroy(alone);
}

// A damaged LZW stream among the pictures of a run (on 1, 3 and 8 workers,
// which reduce the thumbnails too): the thumbnails are the bytes drawn
// without the pool, the damaged picture tells why
// it cannot be shown (the same text as without the pool), every other
// picture is whole, and a save keeps the damaged bytes as they were.
// Runs are also ended with pictures still queued, being decoded, decoded
// and never taken, and destroyed while queued (the sanitizers see every
// slip), with a budget that holds one picture at a time.
TEST(RasterThumbnailRuns, ADamagedStreamEndsCleanlyWithItsErrorAndNothingLost) {
    static Started started;
    std::mt19937 rng(43);
    std::vector<PmapPtr> originals;
    std::vector<uint8_t> file = picture_file(6, rng, &originals);
    // The 24-bit picture of the second scene: 62 x 47, said to be 62 x 20.
    const uint8_t head[] = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 62, 0, 0, 0, 47, 0, 0, 0, 24};
    auto at = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
    ASSERT_NE(at, file.end());
    at[11] = 20;
    const std::vector<uint8_t> damaged(at, at + 200);
    const size_t bad = 5 + 3;

    Presentation* alone = read_bytes(file);
    ASSERT_TRUE(alone) << pres_LastError();
    render_all(alone, 0);
    const std::vector<uint32_t> expected = thumbnail_pixels(alone);
    const char* why_alone = ob_image_PictureError(images_of(alone)[bad]);
    ASSERT_TRUE(why_alone);

    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        Presentation* q = read_bytes(file);
        ASSERT_TRUE(q) << pres_LastError();
        EXPECT_EQ(render_all(q, workers), std::min(workers, 6)) << "a worker a thumbnail at most";
        EXPECT_TRUE(thumbnail_pixels(q) == expected);
        std::vector<DrawObject*> objects = images_of(q);
        ASSERT_EQ(objects.size(), originals.size());
        EXPECT_EQ(pmap_Ready(picture_of(objects[bad])), -1);
        const char* why = ob_image_PictureError(objects[bad]);
        ASSERT_TRUE(why);
        EXPECT_STREQ(why, why_alone);
        EXPECT_TRUE(strstr(why, "damaged picture (62 x 20)")) << why;
        for (size_t k = 0; k < objects.size(); k++) {
            if (k == bad) continue;
            EXPECT_FALSE(ob_image_PictureError(objects[k])) << k;
            EXPECT_EQ(pmap_Equal(picture_of(objects[k]), originals[k].get()), 1) << k;
        }
        // Drawn again with the damaged picture decoded (and failed) by now.
        render_all(q, workers);
        EXPECT_TRUE(thumbnail_pixels(q) == expected);
        std::vector<uint8_t> saved = write_bytes(q);
        pres_Destroy(q);
        EXPECT_NE(std::search(saved.begin(), saved.end(), damaged.begin(), damaged.end()), saved.end());
    }

    // Runs ended early, over held copies of every picture of the file.
    std::vector<pmap*> held;
    for (DrawObject* o : images_of(alone)) {
        pmap* c = pmap_Held(picture_of(o)) ? pmap_DuplicateHeld(picture_of(o)) : nullptr;
        if (c) held.push_back(c);
    }
    ASSERT_GT(held.size(), 10u);
    std::vector<int> ready;   // what decoding each gives without the pool
    for (pmap* h : held) {
        pmap* c = pmap_DuplicateHeld(h);
        ready.push_back(pmap_Ready(c));
        pmap_Free(c);
    }
    EXPECT_NE(std::find(ready.begin(), ready.end(), -1), ready.end()) << "the damaged picture among them";
    const size_t one = size_t(held[0]->stride) * size_t(held[0]->height) + 64;
    for (int variant = 0; variant < 4; variant++) {
        SCOPED_TRACE(variant);
        std::vector<pmap*> pics;
        for (pmap* h : held) pics.push_back(pmap_DuplicateHeld(h));
        PmapDecodeAhead* run = pmap_DecodeAheadStart(const_cast<const pmap* const*>(pics.data()), int(pics.size()), 4,
                                                     variant == 3 ? size_t(1) << 30 : one);
        ASSERT_TRUE(run);
        if (variant >= 1) {
            // One destroyed while the run may hold it, then the first half
            // taken in order.
            pmap_Free(pics[1]);
            pics[1] = nullptr;
            for (size_t k = 0; k < pics.size() / 2; k++) {
                if (!pics[k]) continue;
                pmap* d = pmap_DecodedCopy(pics[k]);
                pmap* want = pmap_DecodedCopy(held[k]);
                EXPECT_EQ(d != nullptr, want != nullptr) << k;
                if (d && want) {
                    EXPECT_EQ(pmap_Equal(d, want), 1) << k;
                }
                pmap_Free(d);
                pmap_Free(want);
            }
        }
        if (variant == 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pmap_DecodeAheadEnd(run);
        // Every picture left is still held, its bytes the file's.
        for (size_t k = 0; k < pics.size(); k++)
            if (pics[k]) {
                EXPECT_EQ(pmap_Held(pics[k]), 1) << k;
                EXPECT_EQ(pmap_HeldEqual(pics[k], held[k]), 1) << k;
                EXPECT_EQ(pmap_Ready(pics[k]), ready[k]) << k;
                pmap_Free(pics[k]);
            }
    }
    for (pmap* h : held) pmap_Free(h);
    pres_Destroy(alone);
}
