// Bounds of the raster library against hostile input: pictures whose data
// cannot fill them, files far larger than their pictures, lines and copies
// at the ends of the int range, and transforms to outputs no one can hold.
// Each crafted input is the minimal one that showed the fault.
#include <sys/resource.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include "raster/raster.h"
#include "raster_test.h"

namespace {
void put_be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// A Sun raster header without a colour map, then the data bytes.
std::vector<uint8_t> sun_file(uint32_t w, uint32_t h, uint32_t depth, uint32_t type,
                              const std::vector<uint8_t>& data, uint32_t length = 0) {
    std::vector<uint8_t> v;
    for (uint32_t x : {0x59a66a95u, w, h, depth, length ? length : uint32_t(data.size()), type, 0u, 0u})
        put_be32(v, x);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

long peak_rss_kb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

uint32_t rgb_of(const pmap* p, int x, int y) {
    int r, g, b;
    pmap_PixelRGB(p, x, y, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
}  // namespace

// A 39-byte file declaring a 1-bit picture of 3.9 million x 154 pixels
// from a few LZW bytes, and its relatives: refused before anything is
// made, where a picture the data can fill still reads.
TEST(SunRasterBounds, PicturesTheirDataCannotFillAreRefused) {
    struct Case { const char* what; std::vector<uint8_t> file; bool reads; } cases[] = {
        {"lzw 3.9M x 154 from 7 bytes", sun_file(3900000, 154, 1, 10000, std::vector<uint8_t>(7, 0)), false},
        {"lzw 2e9 x 4 from 7 bytes", sun_file(2000000000, 4, 1, 10000, std::vector<uint8_t>(7, 0)), false},
        {"byte-encoded 1000 x 1000 from 3 bytes", sun_file(1000, 1000, 8, 2, {128, 255, 7}), false},
        {"rows declared longer than the file", sun_file(64, 64, 8, 1, std::vector<uint8_t>(16, 1), 64 * 64), false},
        {"rows shorter than the picture", sun_file(64, 64, 8, 1, std::vector<uint8_t>(64 * 63, 1)), false},
        {"planes shorter than the picture", sun_file(5, 5, 24, 10001, std::vector<uint8_t>(60, 1)), false},
        // One run of 256 bytes fills a 16 x 16 8-bit picture.
        {"byte-encoded run that fills", sun_file(16, 16, 8, 2, {128, 255, 7}), true},
        {"rows that fill", sun_file(4, 2, 8, 1, std::vector<uint8_t>(8, 3)), true},
        // Rows of odd length declared without their filling (ImageMagick's
        // length): read whole when the file holds the filling.
        {"8-bit rows of 13 declared as 13 bytes", sun_file(13, 2, 8, 1, std::vector<uint8_t>(28, 5), 26), true},
        {"24-bit rows of 13 declared as 39 bytes", sun_file(13, 3, 24, 1, std::vector<uint8_t>(120, 5), 117), true},
        {"1-bit rows of 17 declared as 3 bytes", sun_file(17, 4, 1, 1, std::vector<uint8_t>(16, 5), 12), true},
        {"planar 8-bit rows of 13 declared as 13 bytes", sun_file(13, 2, 8, 10001, std::vector<uint8_t>(28, 5), 26), true},
        {"rows declared without their filling, the file without it", sun_file(13, 2, 8, 1, std::vector<uint8_t>(26, 5)), false},
    };
    for (const Case& c : cases) {
        FILE* f = TempWith(c.file);
        PmapPtr p(pmap_read_sun(f));
        fclose(f);
        EXPECT_EQ(bool(p), c.reads) << c.what;
    }
}

// Rows read whole past a length that leaves out their filling: the pixels
// are the rows', and the stream is left after the filling for what follows.
TEST(SunRasterBounds, RowsDeclaredWithoutTheirFillingReadWhole) {
    std::vector<uint8_t> data;
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 13; x++) data.push_back(uint8_t(10 * y + x));
        data.push_back(0);   // the filling to an even length
    }
    std::vector<uint8_t> file = sun_file(13, 3, 8, 1, data, 39);
    file.push_back(0xAB);
    FILE* f = TempWith(file);
    PmapPtr p(pmap_read_sun(f));
    ASSERT_TRUE(p);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 13; x++) ASSERT_EQ(pmap_GetPixel(p.get(), x, y), uint32_t(10 * y + x)) << x << "," << y;
    EXPECT_EQ(fgetc(f), 0xAB);
    fclose(f);
}

// A 1-bit picture whose map makes index 0 black is turned to the library's
// rule by inverting its bits; the inversion is a fill of whole words and
// matches a pixel-by-pixel model at every alignment and code.
TEST(SunRasterBounds, OneBitFillsAgreeWithThePixelModel) {
    std::mt19937 rng(48);
    for (int k = 0; k < 400; k++) {
        int w = 1 + int(rng() % 90), h = 1 + int(rng() % 4);
        PmapPtr p = RandomPmap(w, h, 1, rng);
        int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        int cw = 1 + int(rng() % unsigned(w - x)), ch = 1 + int(rng() % unsigned(h - y));
        int code = int(rng() % 16);
        uint32_t colour = rng() & 1;
        std::vector<uint32_t> want;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                uint32_t d = ModelGet(p.get(), i, j), r = d;
                if (i >= x && i < x + cw && j >= y && j < y + ch) {
                    pmap_rop_apply(&r, colour, code, d);
                    r &= 1;
                }
                want.push_back(r);
            }
        ASSERT_EQ(p->ops->rop_copy(p.get(), x, y, cw, ch, pmap_Op(code, colour), nullptr, 0, 0), 0);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
                ASSERT_EQ(ModelGet(p.get(), i, j), want[size_t(j * w + i)]) << k << " code " << code << " at " << i;
    }
    // A map with black first: the bits come out inverted, quickly, for a
    // picture of 8 million pixels.
    const int W = 8000, H = 1000;
    std::vector<uint8_t> file;
    for (uint32_t v : {0x59a66a95u, uint32_t(W), uint32_t(H), 1u, uint32_t(W / 8 * H), 1u, 1u, 6u}) put_be32(file, v);
    file.insert(file.end(), {0, 255, 0, 255, 0, 255});   // red, green, blue arrays: 0 black, 1 white
    std::vector<uint8_t> rows(size_t(W / 8 * H));
    for (size_t i = 0; i < rows.size(); i++) rows[i] = uint8_t(i * 37);
    file.insert(file.end(), rows.begin(), rows.end());
    FILE* f = TempWith(file);
    PmapPtr p(pmap_read_sun(f));
    fclose(f);
    ASSERT_TRUE(p);
    for (int y = 0; y < H; y += 97)
        for (int b = 0; b < W / 8; b += 13) ASSERT_EQ(pmap_RowPtr(p.get(), y)[b], uint8_t(~rows[size_t(y * W / 8 + b)]));
}

// Sun raster files of 16 bits a pixel read as 16-bit pmaps for the row
// types, write back to the same bytes, and are refused as planes and by
// the conversions.
TEST(SunRasterBounds, SixteenBitPicturesReadAndWriteBack) {
    std::vector<uint8_t> rows = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0xFF, 0xFE, 0x80, 0x00, 0x7F, 0xFF};
    std::vector<uint8_t> file = sun_file(3, 2, 16, 1, rows);
    FILE* f = TempWith(file);
    PmapPtr p(pmap_read_sun(f));
    fclose(f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->depth, 16);
    EXPECT_EQ(pmap_GetPixel(p.get(), 0, 0), 0x1234u);
    EXPECT_EQ(pmap_GetPixel(p.get(), 2, 0), 0x0001u);
    EXPECT_EQ(pmap_GetPixel(p.get(), 2, 1), 0x7FFFu);
    for (int type : {1, 2, 10000}) {
        FILE* g = tmpfile();
        ASSERT_EQ(pmap_write_sun(g, p.get(), type), 0) << type;
        std::vector<uint8_t> bytes = FileBytes(g);
        fclose(g);
        if (type == 1) {
            EXPECT_EQ(bytes, file);
        }
        FILE* h = TempWith(bytes);
        PmapPtr back(pmap_read_sun(h));
        fclose(h);
        ASSERT_TRUE(back) << type;
        // The same pixels (pmap_Equal calls no two 16-bit pictures equal:
        // no operation knows that depth).
        ASSERT_EQ(back->depth, 16) << type;
        ASSERT_EQ(back->width, p->width) << type;
        ASSERT_EQ(back->height, p->height) << type;
        for (int y = 0; y < p->height; y++)
            for (int x = 0; x < p->width; x++)
                EXPECT_EQ(pmap_GetPixel(back.get(), x, y), pmap_GetPixel(p.get(), x, y)) << type << " " << x << "," << y;
        EXPECT_EQ(pmap_Equal(back.get(), p.get()), 0) << type;
    }
    FILE* g = tmpfile();
    EXPECT_EQ(pmap_write_sun(g, p.get(), 10001), -1);
    fclose(g);
    FILE* planes = TempWith(sun_file(3, 2, 16, 10001, rows));
    EXPECT_EQ(pmap_read_sun(planes), nullptr);
    fclose(planes);
    EXPECT_EQ(pmap_convert_depth(p.get(), 24, 0), nullptr);
    EXPECT_EQ(pmap_transform(p.get(), 2, 0, 0, 2, 0), nullptr);
}

// A 38-byte GIF of two interlaced 65,535 x 16,383 images without data:
// refused before a picture is made (the reader used to hold 2 GB).
TEST(GifBounds, ImagesTheirDataCannotFillAreRefused) {
    const uint8_t bomb[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0,
                            ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F, 0x40, 2, 0,
                            ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F, 0x40, 2, 0, ';'};
    ASSERT_EQ(sizeof bomb, 38u);
    long before = peak_rss_kb();
    FILE* f = TempWith(std::vector<uint8_t>(bomb, bomb + sizeof bomb));
    PmapPtr p(pmap_read_gif(f));
    fclose(f);
    EXPECT_EQ(p, nullptr);
    EXPECT_LT(peak_rss_kb() - before, 64 * 1024);
    // A small image followed by a bomb: the reading ends with the image
    // before it.
    const uint8_t two[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                           ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x0C, 0x0A, 0,
                           ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F, 0x40, 2, 0, ';'};
    f = TempWith(std::vector<uint8_t>(two, two + sizeof two));
    p.reset(pmap_read_gif(f));
    fclose(f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 2);
}

// Interlaced images are decoded straight into their rows: the order of
// every height up to 40 is the four passes of the format.
TEST(GifBounds, InterlacedRowsLandInPlace) {
    for (int h = 1; h <= 40; h++) {
        // One pixel a row, 8-bit indices 0..h-1 in the order of the data.
        std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, uint8_t(h), 0, 0xF7, 0, 0};
        for (int i = 0; i < 256; i++) gif.insert(gif.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
        gif.insert(gif.end(), {',', 0, 0, 0, 0, 1, 0, uint8_t(h), 0, 0x40, 8});
        // Codes of 9 bits: clear, each index, end; a clear every 200
        // codes keeps the width at 9.
        std::vector<int> codes = {256};
        for (int i = 0; i < h; i++) codes.push_back(i);
        codes.push_back(257);
        std::vector<uint8_t> packed;
        uint32_t acc = 0;
        int bits = 0;
        for (int c : codes) {
            acc |= uint32_t(c) << bits;
            bits += 9;
            while (bits >= 8) { packed.push_back(uint8_t(acc)); acc >>= 8; bits -= 8; }
        }
        if (bits) packed.push_back(uint8_t(acc));
        gif.push_back(uint8_t(packed.size()));
        gif.insert(gif.end(), packed.begin(), packed.end());
        gif.insert(gif.end(), {0, ';'});
        FILE* f = TempWith(gif);
        PmapPtr p(pmap_read_gif(f));
        fclose(f);
        ASSERT_TRUE(p) << h;
        std::vector<int> order;
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < h; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2) order.push_back(y);
        for (int i = 0; i < h; i++) ASSERT_EQ(pmap_RowPtr(p.get(), order[size_t(i)])[0], i) << "height " << h;
    }
}

// Lines with end points at the ends of the int range draw exactly the
// pixels of the digital line inside the picture, and nothing outside it
// (the error terms used to be cut to 32 bits).
TEST(LineBounds, ExtremeEndPointsDrawTheLineRule) {
    struct Case { int64_t x1, y1, x2, y2; } cases[] = {
        {INT_MIN, 0, INT_MAX, 1}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, 5, INT_MIN, 9},
        {3, INT_MIN, 9, INT_MAX}, {-1000000000, 7, 1000000000, 8}, {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
        {-5, -3, 40, 30}, {2, 30, 29, -4}, {INT_MIN + 1, 4, 12, 5},
    };
    for (const Case& c : cases)
        for (int depth : {1, 8, 24}) {
            PmapPtr p(pmap_create(23, 17, depth, nullptr));
            uint32_t colour = depth == 1 ? 1 : depth == 8 ? 0x5A : 0x123456;
            ASSERT_EQ(p->ops->line(p.get(), int(c.x1), int(c.y1), int(c.x2), int(c.y2), 0, pmap_Op(12, colour)), 0);
            __int128 dx = c.x2 - c.x1, dy = c.y2 - c.y1;
            bool xmajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
            for (int y = 0; y < 17; y++)
                for (int x = 0; x < 23; x++) {
                    // On the line: the minor coordinate is the exact one
                    // rounded to nearest, halves to the larger.
                    __int128 ma = xmajor ? x - c.x1 : y - c.y1, mi = xmajor ? y - c.y1 : x - c.x1;
                    __int128 dma = xmajor ? dx : dy, dmi = xmajor ? dy : dx;
                    if (dma < 0) { dma = -dma; ma = -ma; }   // k steps along the line
                    bool in_range = ma >= 0 && ma <= dma;
                    __int128 t = 2 * dma * mi - 2 * ma * dmi;
                    bool on = in_range && (dma == 0 ? mi == 0 : (t > -dma && t <= dma));
                    ASSERT_EQ(pmap_GetPixel(p.get(), x, y), on ? colour : 0u)
                        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " depth " << depth << " at " << x << "," << y;
                }
        }
}

// Copies, tiles, stipples and conversions whose rectangle starts at INT_MIN
// clip without overflow and take the source pixels the clip moves them to.
TEST(LineBounds, RectanglesAtIntMinClip) {
    std::mt19937 rng(30);
    PmapPtr src = RandomPmap(7, 5, 8, rng);
    PmapPtr mask = RandomPmap(9, 6, 1, rng);
    struct Case { int x, y, w, h; } cases[] = {
        {INT_MIN, 0, 10, 3}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN + 5, 1, INT_MAX, 3}, {2, INT_MIN + 3, 4, INT_MAX},
    };
    for (const Case& c : cases) {
        PmapPtr d(pmap_create(11, 8, 8, nullptr));
        ASSERT_EQ(d->ops->rop_copy(d.get(), c.x, c.y, c.w, c.h, PMAP_OP_COPY, src.get(), 0, 0), 0);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 11; x++) {
                int64_t ex = int64_t(c.x) + c.w, ey = int64_t(c.y) + c.h;
                bool inside = x >= c.x && x < ex && y >= c.y && y < ey;
                // Inside, the source pixel at the distance from the corner,
                // clipped to the source's extent (which is wrapped first).
                int64_t sx = x - int64_t(c.x), sy = y - int64_t(c.y);
                int64_t cx = std::max<int64_t>(c.x, 0), cy = std::max<int64_t>(c.y, 0);
                int64_t wsx = ((cx - c.x) % 7), wsy = ((cy - c.y) % 5);
                bool from_src = inside && sx - (cx - c.x) + wsx < 7 && sy - (cy - c.y) + wsy < 5;
                uint32_t want = from_src ? ModelGet(src.get(), int(wsx + x - cx), int(wsy + y - cy)) : 0;
                ASSERT_EQ(ModelGet(d.get(), x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
            }
        EXPECT_EQ(d->ops->tile(d.get(), c.x, c.y, c.w, c.h, PMAP_OP_COPY, src.get(), 0, 0), 0);
        EXPECT_EQ(d->ops->stipple(d.get(), c.x, c.y, c.w, c.h, pmap_Op(12, 3), mask.get(), 0, 0, nullptr, 0, 0), 0);
        EXPECT_EQ(d->ops->stipple(d.get(), c.x, c.y, c.w, c.h, PMAP_OP_COPY, mask.get(), INT_MAX, 0, src.get(), 0, 0), 0);
        EXPECT_EQ(d->ops->convert_copy(d.get(), c.x, c.y, c.w, c.h, 0, src.get(), 0, 0), 0);
        EXPECT_EQ(pmap_copy_blit(d.get(), c.x, c.y, c.w, c.h, PMAP_OP_COPY, src.get(), 0, 0), 0);
    }
}

// A 1 x 1 picture scaled by 1e9 used to take 16 GB of line buffers: a
// transform whose output passes the limits is refused at once, and one
// just inside them is made.
TEST(TransformBounds, OutputBeyondTheLimitsIsRefused) {
    PmapPtr dot(pmap_create(1, 1, 1, nullptr));
    pmap_SetPixel(dot.get(), 0, 0, 1);
    struct Case { float a, b, c, d; bool made; } cases[] = {
        {1e9f, 0, 0, 1, false}, {1, 0, 0, 1e9f, false}, {40000, 0, 0, 1, false}, {20000, 0, 0, 20000, false},
        {32767, 0, 0, 1, true}, {1, 0, 0, 32767, true}, {1000, 0, 0, 1000, true},
    };
    for (const Case& c : cases) {
        PmapPtr t(pmap_transform(dot.get(), c.a, c.b, c.c, c.d, 0));
        ASSERT_EQ(bool(t), c.made) << c.a << " " << c.d;
        if (t) {
            EXPECT_EQ(pmap_GetPixel(t.get(), t->width - 1, t->height - 1), 1u);
        }
    }
}

// A file of 3 GB starting "BM": a picture is read only as far as its
// header's size can need, and a file that declares nothing readable is
// refused unread with the reason.
TEST(PictureBounds, HugeFilesAreReadOnlyAsFarAsThePicture) {
    if (system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick command";
    const std::string dir = testing::TempDir();
    std::string good = dir + "/huge_good.bmp", bad = dir + "/huge_bad.bmp";
    ASSERT_EQ(system(("convert -size 3x2 xc:'#00ff00' BMP3:'" + good + "'").c_str()), 0);
    const off_t kHuge = off_t(3) << 30;
    ASSERT_EQ(truncate(good.c_str(), kHuge), 0);   // sparse: no disk is used
    FILE* f = fopen(bad.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("BM", f);
    fclose(f);
    ASSERT_EQ(truncate(bad.c_str(), kHuge), 0);
    long before = peak_rss_kb();
    const char* why = nullptr;
    PmapPtr p(raster_ImportFileReason(good.c_str(), 0, &why));
    ASSERT_TRUE(p);
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(p->width, 3);
    EXPECT_EQ(rgb_of(p.get(), 1, 1), 0x00FF00u);
    p.reset(raster_ImportFileReason(bad.c_str(), 0, &why));
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(why);
    EXPECT_NE(strstr(why, "too large"), nullptr) << why;
    EXPECT_LT(peak_rss_kb() - before, 200 * 1024);
    remove(good.c_str());
    remove(bad.c_str());
}

// Transparent pixels (a GIF with a transparent entry, an RGBA TIFF with
// every level of alpha, a grey MIFF with alpha) import laid over white, as
// ImageMagick flattens them onto a white background.
TEST(PictureBounds, TransparentPixelsAreLaidOverWhite) {
    if (system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick command";
    const std::string dir = testing::TempDir();
    struct Case { const char* file; const char* make; } cases[] = {
        {"pal_trns.gif", "convert -size 6x5 xc:none -fill '#2040c0' -draw 'rectangle 1 1 3 3' GIF:"},
        {"rgba.tif", "convert -size 16x16 gradient:'rgba(255,0,0,0)-rgba(0,0,255,1)' -depth 8 TIFF:"},
        {"grey_alpha.miff", "convert -size 9x4 gradient:'graya(20%,0.1)-graya(90%,0.9)' -depth 8 MIFF:"},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.file, ref = path + ".rgb";
        ASSERT_EQ(system((std::string(c.make) + "'" + path + "'").c_str()), 0) << c.file;
        ASSERT_EQ(system(("convert '" + path + "' -background white -flatten -depth 8 rgb:'" + ref + "'").c_str()), 0);
        PmapPtr p(raster_ImportFile(path.c_str()));
        ASSERT_TRUE(p) << c.file;
        FILE* r = fopen(ref.c_str(), "rb");
        ASSERT_TRUE(r);
        int black = 0;
        for (int y = 0; y < p->height; y++)
            for (int x = 0; x < p->width; x++) {
                int want[3], got[3];
                for (int& v : want) v = fgetc(r);
                pmap_PixelRGB(p.get(), x, y, &got[0], &got[1], &got[2]);
                for (int k = 0; k < 3; k++) ASSERT_LE(std::abs(got[k] - want[k]), 1) << c.file << " at " << x << "," << y;
                black += got[0] + got[1] + got[2] == 0;
            }
        EXPECT_EQ(black, 0) << c.file;
        fclose(r);
        remove(path.c_str());
        remove(ref.c_str());
    }
}

// A 172-byte PNG of 4 x 3 pixels (found by the picture target) whose
// chunk after the colour primaries declares 1.36 GB: the host's PNG
// library allocated and cleared that much before noticing the file had
// ended.  PNG is no format of the picture bridge: this file, and a whole
// PNG, are refused unread (nothing of the declared length is allocated).
TEST(PictureBounds, PngFilesAreRefusedUnread) {
    static const uint8_t kFound[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae,
    0xc6, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61,
    0x05, 0x00, 0x00, 0x00, 0x20, 0x63, 0x48, 0x52, 0x4d, 0x00, 0x00, 0x7a, 0x26, 0x00, 0x00, 0x80,
    0x84, 0x00, 0x00, 0xfa, 0x00, 0x00, 0x00, 0x80, 0xe8, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0xea,
    0x60, 0x00, 0x00, 0x3a, 0x98, 0x00, 0x00, 0x17, 0x70, 0x9c, 0xba, 0x51, 0x49, 0x6d, 0x61, 0x67,
    0x65, 0x4d, 0x61, 0x67, 0x69, 0x63, 0x6b, 0x20, 0x20, 0x3c, 0x00, 0x00, 0x00, 0x06, 0x62, 0x4b,
    0x47, 0x44, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0xa0, 0xbd, 0x50, 0x31, 0xa7, 0x93, 0x00, 0x00,
    0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x60, 0x40, 0x03, 0x8c, 0x0c, 0x0c, 0xff,
    0xeb, 0xd1, 0x05, 0xfe, 0x23, 0x0b, 0x00, 0x00, 0x49, 0x0e, 0x03, 0x7f, 0xf1, 0xba, 0xb1, 0xb2,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    const std::string dir = testing::TempDir();
    auto import_bytes = [&](const std::vector<uint8_t>& bytes, const char** why) {
        std::string path = dir + "/chunk.png";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        PmapPtr p(raster_ImportFileReason(path.c_str(), 0, why));
        remove(path.c_str());
        return p;
    };
    long before = peak_rss_kb();
    const char* why = nullptr;
    PmapPtr p = import_bytes(std::vector<uint8_t>(kFound, kFound + sizeof kFound), &why);
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(why);
    EXPECT_NE(strstr(why, "damaged"), nullptr) << why;
    EXPECT_LT(peak_rss_kb() - before, 64 * 1024);

    if (system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick command";
    std::string good = dir + "/chunk_good.png";
    ASSERT_EQ(system(("convert -size 5x4 xc:'#3366cc' -set comment 'kept after the pixels' PNG24:'" + good + "'").c_str()), 0);
    FILE* f = fopen(good.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> bytes;
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(f);
    remove(good.c_str());
    p = import_bytes(bytes, &why);
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(why);
    EXPECT_NE(strstr(why, "cannot be read"), nullptr) << why;
}
