// Picture files: Sun raster round trips at every depth and type, checked
// against ImageMagick's own reading; GIF files written by ImageMagick read
// by the own reader (interlaced too); the LZW coder; mutation sweeps of
// both readers; EPSF output checked by Ghostscript; the picture-library
// bridge and the kit image conversion.
#include <magick/MagickCore.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "raster/raster.h"
#include "raster_test.h"
#include "lzw_model.inc"

namespace {
// ImageMagick's reading of bytes in a named format, as 0xRRGGBB pixels.
std::vector<uint32_t> magick_pixels(const std::vector<uint8_t>& bytes, const char* fmt, int* w, int* h) {
    std::vector<uint32_t> out;
    FILE* f = TempWith(bytes);
    _Image* im = picture_read_stream(f, nullptr);
    fclose(f);
    if (!im) return out;
    *w = int(im->columns);
    *h = int(im->rows);
    std::vector<uint8_t> rgb(size_t(*w) * size_t(*h) * 3);
    ExceptionInfo* exc = AcquireExceptionInfo();
    ExportImagePixels(im, 0, 0, im->columns, im->rows, "RGB", CharPixel, rgb.data(), exc);
    DestroyExceptionInfo(exc);
    picture_destroy(im);
    for (size_t i = 0; i < rgb.size(); i += 3) out.push_back((uint32_t(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
    (void)fmt;
    return out;
}

uint32_t rgb_of(const pmap* p, int x, int y) {
    int r, g, b;
    pmap_PixelRGB(p, x, y, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

PmapColorMap* random_map(int n, std::mt19937& rng) {
    PmapColorMap* m = pmap_ColorMapNew(1, n);
    for (int i = 0; i < n; i++) { m->red[i] = uint8_t(rng()); m->green[i] = uint8_t(rng()); m->blue[i] = uint8_t(rng()); }
    return m;
}

// A picture of every depth with runs (so byte encoding has work to do).
PmapPtr sample(int depth, int w, int h, std::mt19937& rng) {
    PmapColorMap* m = depth == 8 ? random_map(256, rng) : nullptr;
    PmapPtr p(pmap_create(w, h, depth, depth == 1 ? pmap_MonoMap : m));
    pmap_ColorMapFree(m);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v = (x / 3 + y) % 5 == 0 ? 0x80808080u : rng();
            if (depth == 24 || depth == 32) v &= depth == 24 ? 0xFFFFFF : 0xFFFFFFFF;
            pmap_SetPixel(p.get(), x, y, v);
        }
    return p;
}
}  // namespace

TEST(SunRaster, RoundTripsAtEveryDepthAndTypeAgreeWithImageMagick) {
    std::mt19937 rng(21);
    for (int depth : {1, 4, 8, 24, 32})
        for (int type : {1, 2, 10000, 10001})
            for (int w : {1, 3, 16, 37}) {
                PmapPtr p = sample(depth, w, 5, rng);
                FILE* f = tmpfile();
                ASSERT_EQ(pmap_write_sun(f, p.get(), type), 0);
                fputs("after", f);   // a record that follows the image
                rewind(f);
                PmapPtr back(pmap_read_sun(f));
                ASSERT_TRUE(back) << depth << " " << type << " " << w;
                char tail[6] = {};
                ASSERT_EQ(fread(tail, 1, 5, f), 5u);
                EXPECT_STREQ(tail, "after") << "the reader stops right after the data";
                EXPECT_EQ(pmap_Equal(p.get(), back.get()), 1) << depth << " " << type << " " << w;
                std::vector<uint8_t> bytes = FileBytes(f);
                fclose(f);
                bytes.resize(bytes.size() - 5);
                // ImageMagick reads the standard and byte-encoded types (not
                // 4 bits; byte-encoded only with whole-byte pixels in rows of
                // an even byte count: it sizes the decoded data without the
                // row filling and refuses packed bits whose coding grew).
                // ImageMagick takes the colour bytes of standard data as
                // blue, green, red and of byte-encoded data as red, green,
                // blue; the system's are red, green, blue at 24 bits and
                // blue, green, red at 32 bits for every type.
                bool even_rows = depth >= 8 && (int64_t(w) * depth / 8) % 2 == 0;
                if ((type == 1 || (type == 2 && even_rows)) && depth != 4) {
                    int mw = 0, mh = 0;
                    std::vector<uint32_t> px = magick_pixels(bytes, "SUN", &mw, &mh);
                    ASSERT_EQ(mw, w) << depth << " " << type;
                    ASSERT_EQ(mh, 5);
                    for (int y = 0; y < 5; y++)
                        for (int x = 0; x < w; x++) {
                            uint32_t want = rgb_of(p.get(), x, y);
                            bool swap = (depth == 24 && type == 1) || (depth == 32 && type == 2);
                            if (swap) want = ((want & 0xFF) << 16) | (want & 0xFF00) | (want >> 16);
                            ASSERT_EQ(px[size_t(y * w + x)], want) << depth << " " << type << " at " << x << "," << y;
                        }
                }
            }
}

// Pictures read from a regular file stay in a mapping of it; their colour
// maps (their own, the standard palette, grey) come with them, the stream
// goes on right after each, and the pixels decode as the plain reader's.
TEST(SunRaster, HeldPicturesFromAFileKeepTheirMaps) {
    std::mt19937 rng(5);
    struct Case {
        int depth;
        int type;
        const PmapColorMap* map;  // null: a map of its own
    };
    const Case cases[] = {{8, 1, nullptr},  {8, 2, nullptr},      {8, 10000, nullptr},
                          {4, 1, nullptr},  {8, 1, pmap_GreyMap}, {8, 10001, pmap_DefaultPalette},
                          {24, 1, nullptr}};
    for (const Case& c : cases) {
        PmapColorMap* own = c.map || c.depth > 8 ? nullptr : random_map(1 << c.depth, rng);
        const PmapColorMap* map = c.map ? c.map : own;
        PmapPtr p(pmap_create(23, 7, c.depth, map));
        pmap_ColorMapFree(own);
        ASSERT_TRUE(p);
        map = p->cmap;
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 23; x++) pmap_SetPixel(p.get(), x, y, rng());
        FILE* f = tmpfile();
        for (int k = 0; k < 2; k++) ASSERT_EQ(pmap_write_sun(f, p.get(), c.type), 0);
        fputs("after", f);
        rewind(f);
        for (int k = 0; k < 2; k++) {
            PmapPtr held(pmap_read_sun_held(f));
            ASSERT_TRUE(held) << c.depth << " " << c.type;
            EXPECT_EQ(pmap_Held(held.get()), 1) << c.depth << " " << c.type;
            if (c.map) {
                EXPECT_EQ(held->cmap, c.map) << "a standard map is shared";
            }
            if (map) {
                ASSERT_TRUE(held->cmap);
                EXPECT_EQ(pmap_ColorMapEqual(held->cmap, map), 1) << c.depth << " " << c.type;
            } else {
                EXPECT_FALSE(held->cmap);
            }
            EXPECT_EQ(pmap_Equal(p.get(), held.get()), 1) << c.depth << " " << c.type << " picture " << k;
        }
        char tail[6] = {};
        ASSERT_EQ(fread(tail, 1, 5, f), 5u);
        EXPECT_STREQ(tail, "after") << "each read stops right after its picture";
        fclose(f);
    }
}

TEST(SunRaster, ByteEncodingAndHeaders) {
    struct Case { std::vector<uint8_t> in, out; } cases[] = {
        {{7, 7}, {7, 7}}, {{128}, {128, 0}}, {{128, 128}, {128, 1, 128}},
        {std::vector<uint8_t>(300, 5), {128, 255, 5, 128, 43, 5}},
    };
    for (const Case& c : cases) {
        // One row of 8-bit pixels of even length, so no filling byte.
        std::vector<uint8_t> in = c.in;
        std::vector<uint8_t> out = c.out;
        if (in.size() % 2) { in.push_back(9); out.push_back(9); }
        PmapPtr p(pmap_create(int(in.size()), 1, 8, pmap_GreyMap));
        memcpy(p->pixels, in.data(), in.size());
        FILE* f = tmpfile();
        ASSERT_EQ(pmap_write_sun(f, p.get(), 2), 0);
        std::vector<uint8_t> bytes = FileBytes(f);
        fclose(f);
        std::vector<uint8_t> data(bytes.begin() + 32 + 768, bytes.end());
        EXPECT_EQ(data, out);
        // The grey map is recognised and shared again.
        FILE* g = TempWith(bytes);
        PmapPtr back(pmap_read_sun(g));
        fclose(g);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->cmap, pmap_GreyMap);
    }
    // The probes leave the stream where it was; a zero length is no header.
    std::mt19937 rng(1);
    PmapPtr p = sample(8, 4, 2, rng);
    FILE* f = tmpfile();
    pmap_write_sun(f, p.get(), 1);
    rewind(f);
    const char* text = nullptr;
    EXPECT_EQ(pmap_SunInfo(f, &text), 1);
    EXPECT_STREQ(text, "Sun Raster : width  4, height 2 pixels 8, depth 8");
    EXPECT_EQ(ftell(f), 0);
    EXPECT_EQ(pmap_IsSunRaster(f), 1);
    std::vector<uint8_t> bytes = FileBytes(f);
    fclose(f);
    struct Bad { int at; uint32_t value; } bad[] = {
        {16, 0}, {4, 0}, {12, 16}, {12, 3}, {20, 3}, {24, 2}, {28, 2}, {28, 3 * 70000}, {4, 0x80000000u},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> v = bytes;
        v[size_t(b.at)] = uint8_t(b.value >> 24); v[size_t(b.at + 1)] = uint8_t(b.value >> 16);
        v[size_t(b.at + 2)] = uint8_t(b.value >> 8); v[size_t(b.at + 3)] = uint8_t(b.value);
        FILE* g = TempWith(v);
        EXPECT_EQ(pmap_read_sun(g), nullptr) << "field at " << b.at;
        if (b.at == 16) {
            rewind(g);
            EXPECT_EQ(pmap_SunInfo(g, &text), 0);
            EXPECT_EQ(ftell(g), 0);
        }
        fclose(g);
    }
    // A picture too big to hold is refused before any pixel is read.
    std::vector<uint8_t> huge = bytes;
    huge[4] = 0x7F; huge[8] = 0x7F;
    FILE* g = TempWith(huge);
    EXPECT_EQ(pmap_read_sun(g), nullptr);
    fclose(g);
}

TEST(SunRaster, MutationSweepNeverCrashes) {
    std::mt19937 rng(5);
    for (int depth : {1, 8, 24, 32})
        for (int type : {1, 2, 10000, 10001}) {
            PmapPtr p = sample(depth, 13, 6, rng);
            FILE* f = tmpfile();
            ASSERT_EQ(pmap_write_sun(f, p.get(), type), 0);
            std::vector<uint8_t> bytes = FileBytes(f);
            fclose(f);
            for (size_t len = 0; len < bytes.size(); len += 1 + len / 16) {
                FILE* g = TempWith(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(len)));
                pmap* r = pmap_read_sun(g);
                // A truncated file is refused (its data length is not there).
                EXPECT_EQ(r, nullptr) << depth << " " << type << " " << len;
                pmap_Free(r);
                fclose(g);
            }
            for (int k = 0; k < 60; k++) {
                std::vector<uint8_t> v = bytes;
                int what = k % 3;
                size_t at = rng() % v.size();
                if (what == 0) v[at] ^= uint8_t(1u << (rng() % 8));
                else if (what == 1) v.insert(v.begin() + long(at), v.begin() + long(at), v.begin() + long(std::min(v.size(), at + 7)));
                else v.erase(v.begin() + long(at), v.begin() + long(std::min(v.size(), at + 5)));
                FILE* g = TempWith(v);
                pmap_Free(pmap_read_sun(g));
                fclose(g);
            }
        }
}

TEST(Lzw, RoundTripsAndCodeLayout) {
    struct Buf {
        std::vector<uint8_t> in, out;
        size_t pos = 0;
        static int src(uint8_t* b, void* u) {
            auto* s = static_cast<Buf*>(u);
            if (s->pos >= s->in.size()) return 1;
            *b = s->in[s->pos++];
            return 0;
        }
        static int sink(uint8_t b, void* u) { static_cast<Buf*>(u)->out.push_back(b); return 0; }
    };
    std::mt19937 rng(3);
    for (int bits : {2, 4, 8})
        for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(20000)}) {
            Buf enc;
            for (size_t i = 0; i < n; i++) enc.in.push_back(uint8_t((i % 97 < 50 ? i / 7 : rng()) & ((1 << bits) - 1)));
            ASSERT_EQ(lzw_encode(bits, 12, Buf::src, Buf::sink, nullptr, &enc), 0);
            Buf dec;
            dec.in = enc.out;
            ASSERT_EQ(lzw_decode(bits, 12, Buf::src, Buf::sink, nullptr, &dec), 0);
            // An empty input is coded as clear, 0, end: one zero byte back.
            EXPECT_EQ(dec.out, n ? enc.in : std::vector<uint8_t>{0}) << bits << " " << n;
        }
    // A 1 x 1 image: clear 256, the byte, end 257 in 9 bits, 4 bytes.
    Buf one;
    one.in = {0x41};
    lzw_encode(8, 12, Buf::src, Buf::sink, nullptr, &one);
    EXPECT_EQ(one.out, (std::vector<uint8_t>{0x00, 0x83, 0x04, 0x04}));
    // A sink that refuses the first byte stops decoding with -1.
    Buf refuse;
    refuse.in = one.out;
    EXPECT_EQ(lzw_decode(8, 12, Buf::src, [](uint8_t, void*) { return 1; }, nullptr, &refuse), -1);
    // Damaged code streams end without running past the tables.
    for (int k = 0; k < 200; k++) {
        Buf junk;
        for (int i = 0; i < 300; i++) junk.in.push_back(uint8_t(rng()));
        int r = lzw_decode(int(1 + rng() % 8), 12, Buf::src, Buf::sink, nullptr, &junk);
        EXPECT_TRUE(r == 0 || r == -2);
    }
}

// The coder's parameters are clamped, and the decoder takes the stream
// forms other writers make: no end code, a clear code in the middle, and
// a code naming the string being made.
TEST(Lzw, ParameterClampsAndStreamForms) {
    struct Buf {
        std::vector<uint8_t> in, out;
        size_t pos = 0;
        static int src(uint8_t* b, void* u) {
            auto* s = static_cast<Buf*>(u);
            if (s->pos >= s->in.size()) return 1;
            *b = s->in[s->pos++];
            return 0;
        }
        static int sink(uint8_t b, void* u) { static_cast<Buf*>(u)->out.push_back(b); return 0; }
    };
    auto encode = [](int bits, int width, const std::vector<uint8_t>& in) {
        Buf b;
        b.in = in;
        EXPECT_EQ(lzw_encode(bits, width, Buf::src, Buf::sink, nullptr, &b), 0);
        return b.out;
    };
    std::vector<uint8_t> two(3000), eight(3000);
    std::mt19937 rng(5);
    for (size_t i = 0; i < two.size(); i++) { two[i] = uint8_t(rng() & 1); eight[i] = uint8_t(i % 300 < 150 ? i / 3 : rng()); }
    // Data bits of 1 are raised to 2, and 12 lowered to 8.
    EXPECT_EQ(encode(1, 12, two), encode(2, 12, two));
    EXPECT_EQ(encode(12, 12, eight), encode(8, 12, eight));
    // Codes of 9 bits, packed least significant bit first.
    auto pack = [](const std::vector<int>& codes) {
        std::vector<uint8_t> out;
        uint32_t acc = 0;
        int n = 0;
        for (int c : codes) {
            acc |= uint32_t(c) << n;
            n += 9;
            while (n >= 8) { out.push_back(uint8_t(acc)); acc >>= 8; n -= 8; }
        }
        if (n) out.push_back(uint8_t(acc));
        return out;
    };
    struct Case { std::vector<int> codes; std::string want; } cases[] = {
        // A B, "AB" (258), then 260: the string being made, "ABA"; no end code.
        {{256, 'A', 'B', 258, 260}, "ABABABA"},
        // A clear code in the middle starts the table again.
        {{256, 'A', 'B', 256, 'C', 'D', 258, 257}, "ABCDCD"},
        // Leading clear codes are skipped; the end code ends the data.
        {{256, 256, 'x', 257, 'y'}, "x"},
        {{256, 257}, ""},
    };
    for (const Case& c : cases) {
        Buf b;
        b.in = pack(c.codes);
        EXPECT_EQ(lzw_decode(8, 12, Buf::src, Buf::sink, nullptr, &b), 0);
        EXPECT_EQ(std::string(b.out.begin(), b.out.end()), c.want);
    }
}

namespace {
// The inputs of the pinned code streams: noise, a photograph's rows, runs,
// and a mixture, masked to the data bits.
std::vector<uint8_t> lzw_input(int kind, size_t n, int bits) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(20261215u + unsigned(kind));
    for (size_t i = 0; i < n; i++) {
        switch (kind) {
        case 0: v[i] = uint8_t(rng()); break;
        case 1: v[i] = uint8_t((i % 3000) / 12 + (rng() % 4)); break;
        case 2: v[i] = uint8_t((i / 37) % 5); break;
        default: v[i] = uint8_t(i % 97 < 50 ? i / 7 : rng()); break;
        }
        v[i] &= uint8_t((1 << bits) - 1);
    }
    return v;
}
uint64_t fnv1a(const std::vector<uint8_t>& v) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : v) h = (h ^ b) * 1099511628211ull;
    return h;
}
}  // namespace

// The coder's output is part of the file format: these streams were
// written by the first coder, and every later one writes them byte for
// byte, through the byte callbacks and through blocks of any size.
TEST(Lzw, CodeStreamsStayByteForByte) {
    struct Case {
        int bits, width, kind;
        size_t n, size;
        uint64_t sum;
    };
    const Case cases[] = {
        {8, 12, 0, 300000, 410819, 0x3833e41302db2f5bull}, {8, 12, 1, 400000, 329738, 0xa07912d8d88b7cd3ull},
        {4, 12, 2, 50000, 1868, 0xe26bee263e710f01ull},    {2, 9, 3, 20000, 4872, 0x971341a392307d3dull},
        {8, 16, 3, 200000, 175069, 0x8109825fb4bc21d1ull}, {8, 12, 1, 0, 4, 0x28b85fa081c5b860ull},
        {6, 10, 1, 70000, 47675, 0xeddeb67e68c354b9ull},
    };
    struct Buf {
        std::vector<uint8_t> in, out;
        size_t pos = 0, block = 1;
        std::mt19937 rng{7};
        static int src(uint8_t* b, void* u) {
            auto* s = static_cast<Buf*>(u);
            if (s->pos >= s->in.size()) return 1;
            *b = s->in[s->pos++];
            return 0;
        }
        static int sink(uint8_t b, void* u) { static_cast<Buf*>(u)->out.push_back(b); return 0; }
        // Blocks of random sizes (some empty) up to `block`.
        static int block_src(const uint8_t** data, size_t* size, void* u) {
            auto* s = static_cast<Buf*>(u);
            if (s->pos >= s->in.size()) return 1;
            size_t k = std::min(s->in.size() - s->pos, s->rng() % (s->block + 1));
            *data = s->in.data() + s->pos;
            *size = k;
            s->pos += k;
            return 0;
        }
        static int block_sink(const uint8_t* d, size_t n, void* u) {
            static_cast<Buf*>(u)->out.insert(static_cast<Buf*>(u)->out.end(), d, d + n);
            return 0;
        }
    };
    for (const Case& c : cases) {
        Buf one;
        one.in = lzw_input(c.kind, c.n, c.bits);
        ASSERT_EQ(lzw_encode(c.bits, c.width, Buf::src, Buf::sink, nullptr, &one), 0);
        EXPECT_EQ(one.out.size(), c.size) << c.kind << " " << c.n;
        EXPECT_EQ(fnv1a(one.out), c.sum) << c.kind << " " << c.n;
        for (size_t block : {size_t(1), size_t(700), size_t(100000)}) {
            Buf blocks;
            blocks.in = one.in;
            blocks.block = block;
            ASSERT_EQ(lzw_encode_blocks(c.bits, c.width, Buf::block_src, Buf::block_sink, &blocks), 0);
            EXPECT_EQ(blocks.out, one.out) << c.kind << " " << c.n << " blocks of " << block;
        }
        Buf back;
        back.in = one.out;
        ASSERT_EQ(lzw_decode(c.bits, c.width, Buf::src, Buf::sink, nullptr, &back), 0);
        EXPECT_EQ(back.out, c.n ? one.in : std::vector<uint8_t>{0});
        for (size_t block : {size_t(1), size_t(3000)}) {
            Buf blocks;
            blocks.in = one.out;
            blocks.block = block;
            ASSERT_EQ(lzw_decode_blocks(c.bits, c.width, Buf::block_src, Buf::block_sink, &blocks), 0);
            EXPECT_EQ(blocks.out, back.out) << c.kind << " " << c.n << " decoded in blocks of " << block;
        }
    }
    // Damaged streams decode alike both ways, to the same bytes.
    std::mt19937 rng(11);
    for (int k = 0; k < 100; k++) {
        Buf junk, junk_blocks;
        for (int i = 0; i < 400; i++) junk.in.push_back(uint8_t(rng()));
        junk_blocks.in = junk.in;
        junk_blocks.block = 50;
        int bits = int(1 + rng() % 8);
        int r = lzw_decode(bits, 12, Buf::src, Buf::sink, nullptr, &junk);
        EXPECT_EQ(lzw_decode_blocks(bits, 12, Buf::block_src, Buf::block_sink, &junk_blocks), r);
        EXPECT_EQ(junk_blocks.out, junk.out);
    }
    // A block sink that refuses stops the coder with -1.
    Buf refused;
    refused.in = lzw_input(0, 50000, 8);
    refused.block = 5000;
    EXPECT_EQ(lzw_encode_blocks(8, 12, Buf::block_src, [](const uint8_t*, size_t, void*) { return 1; }, &refused), -1);
    Buf stream;
    stream.in = lzw_input(1, 1000, 8);
    ASSERT_EQ(lzw_encode(8, 12, Buf::src, Buf::sink, nullptr, &stream), 0);
    Buf refused_back;
    refused_back.in = stream.out;
    refused_back.block = 10;
    EXPECT_EQ(lzw_decode_blocks(8, 12, Buf::block_src, [](const uint8_t*, size_t, void*) { return 1; }, &refused_back), -1);
}

namespace {
std::vector<uint8_t> magick_gif(const pmap* p, bool interlaced) {
    _Image* im = own_image_to_picture(p);
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exc = AcquireExceptionInfo();
    snprintf(info->filename, sizeof info->filename, "GIF:");
    snprintf(info->magick, sizeof info->magick, "GIF");
    snprintf(im->magick, sizeof im->magick, "GIF");
    if (interlaced) { info->interlace = LineInterlace; im->interlace = LineInterlace; }
    size_t len = 0;
    void* blob = ImageToBlob(info, im, &len, exc);
    std::vector<uint8_t> out(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + len);
    RelinquishMagickMemory(blob);
    DestroyExceptionInfo(exc);
    DestroyImageInfo(info);
    picture_destroy(im);
    return out;
}
}  // namespace

TEST(Gif, ImagesWrittenByImageMagickReadBack) {
    std::mt19937 rng(12);
    for (int colours : {2, 16, 256})
        for (bool interlaced : {false, true})
            for (int h : {1, 10, 23}) {
                PmapColorMap* m = random_map(colours, rng);
                if (colours == 2) { m->red[0] = m->green[0] = m->blue[0] = 0; m->red[1] = m->green[1] = m->blue[1] = 255; }
                PmapPtr p(pmap_create(29, h, 8, m));
                pmap_ColorMapFree(m);
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < 29; x++) pmap_RowPtr(p.get(), y)[x] = uint8_t(rng() % unsigned(colours));
                std::vector<uint8_t> bytes = magick_gif(p.get(), interlaced);
                ASSERT_GT(bytes.size(), 13u);
                FILE* f = TempWith(bytes);
                const char* text = nullptr;
                EXPECT_EQ(pmap_gif_info(f, &text), 1);
                EXPECT_EQ(pmap_IsGif(f), 1);
                PmapPtr back(pmap_read_gif(f));
                fclose(f);
                ASSERT_TRUE(back) << colours << " " << interlaced << " " << h;
                EXPECT_EQ(back->depth, colours == 2 ? 1 : 8);
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < 29; x++)
                        ASSERT_EQ(rgb_of(back.get(), x, y), rgb_of(p.get(), x, y))
                            << colours << " " << interlaced << " at " << x << "," << y;
            }
}

TEST(Gif, PicturesOfEveryDepthExportedAsGifReadBack) {
    // The export road (pmap to the library, written as GIF) and the own
    // reader agree on every pixel of every depth (at most 256 colours).
    std::mt19937 rng(14);
    for (int depth : {1, 4, 8, 24, 32}) {
        PmapPtr p = sample(depth, 19, 7, rng);
        if (depth >= 24)
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 19; x++) pmap_SetPixel(p.get(), x, y, (rng() % 40) * 0x030507u);
        char fmt[] = "gif";
        FILE* f = tmpfile();
        ASSERT_EQ(picture_write_stream(f, p.get(), fmt), 1);
        rewind(f);
        PmapPtr back(pmap_read_gif(f));
        fclose(f);
        ASSERT_TRUE(back) << depth;
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 19; x++) ASSERT_EQ(rgb_of(back.get(), x, y), rgb_of(p.get(), x, y)) << depth;
    }
}

TEST(Gif, OneBitPolarityFollowsTheColoursNotTheIndices) {
    // A two-colour GIF whose table is white then black: index 1 is black.
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                           255, 255, 255, 0, 0, 0,               // table: white, black
                           ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,       // image 2 x 1
                           2, 2, 0x0C, 0x0A, 0, ';'};           // codes: clear, 1, 0, end
    FILE* f = TempWith(std::vector<uint8_t>(gif, gif + sizeof gif));
    PmapPtr p(pmap_read_gif(f));
    fclose(f);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->depth, 1);
    EXPECT_EQ(rgb_of(p.get(), 0, 0), 0u);          // black
    EXPECT_EQ(rgb_of(p.get(), 1, 0), 0xFFFFFFu);   // white
}

TEST(Gif, MutationSweepNeverCrashes) {
    std::mt19937 rng(9);
    PmapColorMap* m = random_map(16, rng);
    PmapPtr p(pmap_create(31, 17, 8, m));
    pmap_ColorMapFree(m);
    for (int i = 0; i < 31 * 17; i++) pmap_RowPtr(p.get(), i / 31)[i % 31] = uint8_t(rng() % 16);
    std::vector<uint8_t> bytes = magick_gif(p.get(), true);
    for (size_t len = 0; len < bytes.size(); len += 3) {
        FILE* g = TempWith(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(len)));
        pmap_Free(pmap_read_gif(g));
        fclose(g);
    }
    for (int k = 0; k < 300; k++) {
        std::vector<uint8_t> v = bytes;
        size_t at = rng() % v.size();
        if (k % 2) v[at] = uint8_t(rng());
        else v.erase(v.begin() + long(at), v.begin() + long(std::min(v.size(), at + 1 + rng() % 9)));
        FILE* g = TempWith(v);
        pmap* r = pmap_read_gif(g);
        if (r) { EXPECT_GT(r->width, 0); EXPECT_GT(r->height, 0); }
        pmap_Free(r);
        fclose(g);
    }
}

TEST(Epsf, LayoutAndGhostscriptRendering) {
    std::mt19937 rng(4);
    PmapPtr p = sample(24, 10, 2, rng);
    FILE* f = tmpfile();
    ASSERT_EQ(pmap_WriteEpsfHex(f, p.get()), 0);
    std::vector<uint8_t> b = FileBytes(f);
    fclose(f);
    std::string text(b.begin(), b.end());
    EXPECT_EQ(text.rfind("%!PS-Adobe-2.0 EPSF-1.2\n%%Creator:Tarvo Pmap EPSF\n%%BoundingBox:0 0 10 2\n", 0), 0u);
    EXPECT_NE(text.find("10 2 scale\n3 dict begin\n/bs 30 string def /ts 10 string def\n"), std::string::npos);
    EXPECT_NE(text.find("end restore\n%%End of Pmap EPSF\n"), std::string::npos);
    // A 30-pixel row breaks after the 13th pixel.
    PmapPtr wide = sample(24, 30, 1, rng);
    f = tmpfile();
    pmap_DumpHex(f, wide.get());
    b = FileBytes(f);
    fclose(f);
    EXPECT_EQ(std::string(b.begin(), b.end()).find('\n'), 78u);
    // Every pixel's red, green and blue in two digits each, thirteen
    // pixels a line, each row ending its line, at 24 and 32 bits.
    for (int depth : {24, 32})
        for (int width : {1, 13, 14, 30}) {
            PmapPtr pic = sample(depth, width, 3, rng);
            std::string want;
            for (int y = 0; y < 3; y++) {
                for (int x = 0; x < width; x++) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%06x", unsigned(rgb_of(pic.get(), x, y)));
                    want += hex;
                    if (x % 13 == 12) want += '\n';
                }
                if (width % 13) want += '\n';
            }
            f = tmpfile();
            ASSERT_EQ(pmap_DumpHex(f, pic.get()), 0);
            b = FileBytes(f);
            fclose(f);
            EXPECT_EQ(std::string(b.begin(), b.end()), want) << depth << " bits, " << width << " wide";
        }
    PmapPtr mono(pmap_create(9, 4, 1, nullptr));
    f = tmpfile();
    pmap_WriteEpsfHex(f, mono.get());
    b = FileBytes(f);
    fclose(f);
    text.assign(b.begin(), b.end());
    EXPECT_NE(text.find("9 4 1 [9 0 0 -4 0 4]\n"), std::string::npos);
    EXPECT_NE(text.find("ffff\n"), std::string::npos);   // a white row
    PmapPtr hi(pmap_create(100, 50, 8, nullptr));
    hi->resolution = 144;
    f = tmpfile();
    pmap_WriteEpsfRaw(f, hi.get());
    b = FileBytes(f);
    fclose(f);
    EXPECT_NE(std::string(b.begin(), b.end()).find("%%BoundingBox:0 0 50 25\n"), std::string::npos);
    EXPECT_EQ(pmap_DumpRowsHex(stdout, hi.get(), 3, 2), -1);

    // Ghostscript draws the EPSF as the picture, with colorimage at every
    // depth and with image for 1-bit pictures, from hexadecimal and from raw
    // data, at odd sizes (one pixel, widths not a multiple of 8, rows
    // longer than a line of hexadecimal digits).
    if (system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    struct Shot { int depth, w, h, raw; } shots[] = {
        {1, 12, 7, 0}, {8, 12, 7, 0}, {24, 12, 7, 0}, {4, 13, 5, 0}, {32, 30, 3, 0}, {1, 9, 4, 1},
        {1, 1, 1, 0},  {4, 1, 1, 1},  {8, 31, 2, 1},  {24, 1, 3, 1}, {32, 7, 1, 1},  {1, 17, 2, 0},
    };
    for (const Shot& shot : shots) {
        int depth = shot.depth;
        PmapPtr pic = sample(depth, shot.w, shot.h, rng);
        char eps[] = "/tmp/kv_epsfXXXXXX";
        int fd = mkstemp(eps);
        FILE* e = fdopen(fd, "w");
        ASSERT_EQ(shot.raw ? pmap_WriteEpsfRaw(e, pic.get()) : pmap_WriteEpsfHex(e, pic.get()), 0);
        fclose(e);
        std::string ppm = std::string(eps) + ".ppm";
        std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r72 -sDEVICE=ppmraw -sOutputFile=" + ppm + " " + eps;
        ASSERT_EQ(system(cmd.c_str()), 0);
        FILE* r = fopen(ppm.c_str(), "rb");
        ASSERT_TRUE(r);
        // The PPM header: P6, width, height, maximum, with # comments.
        int nums[3] = {0, 0, 0}, got = 0;
        ASSERT_EQ(fgetc(r), 'P');
        ASSERT_EQ(fgetc(r), '6');
        while (got < 3) {
            int c = fgetc(r);
            ASSERT_NE(c, EOF);
            if (c == '#') { while (c != '\n' && c != EOF) c = fgetc(r); continue; }
            if (c >= '0' && c <= '9') {
                ungetc(c, r);
                ASSERT_EQ(fscanf(r, "%d", &nums[got++]), 1);
            }
        }
        fgetc(r);
        int W = nums[0], H = nums[1];
        ASSERT_EQ(W, shot.w);
        ASSERT_EQ(H, shot.h);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int c[3] = {fgetc(r), fgetc(r), fgetc(r)};
                uint32_t got = (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
                ASSERT_EQ(got, rgb_of(pic.get(), x, y))
                    << "depth " << depth << " raw " << shot.raw << " " << shot.w << "x" << shot.h << " at " << x << "," << y;
            }
        fclose(r);
        remove(eps);
        remove(ppm.c_str());
    }
}

TEST(PictureBridge, SniffingHintsAndColourCounts) {
    struct Case { std::vector<uint8_t> head; const char* name; } cases[] = {
        {{'B', 'M', 0}, "BMP"}, {{'G', 'I', 'F', '8', '9'}, "GIF"}, {{0x01, 0xDA}, "SGI"},
        {{0xFF, 0xD8, 0xFF, 0xE0}, "JPEG"}, {{0xFF, 0xD8, 0xFF, 0xE1}, ""}, {{0xFF, 0xD8, 0x00}, ""},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ""}, {{0x89, 'P', 'N', 'G'}, ""}, {{0x0A, 5}, "PCX"},
        {{0x59, 0xA6, 0x6A, 0x95}, "SUN"}, {{'P', '6'}, "PNM"}, {{'M', 'M', 0, '*'}, "TIFF"},
        {{'I', 'I', '*', 0}, "TIFF"}, {{'x', 'y'}, ""},
    };
    for (const Case& c : cases) {
        FILE* f = TempWith(c.head);
        char name[16];
        picture_sniff_format(f, name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(ftell(f), 0);
        fclose(f);
    }
    EXPECT_STREQ(picture_format_by_extension("a.pct"), "PICT");
    EXPECT_STREQ(picture_format_by_extension("b.G3"), "FAX");
    EXPECT_EQ(picture_format_by_extension("noext"), nullptr);
    // Through the library and back: 200 colours give 8 bits, 300 give 24,
    // two greys 1 bit, red and blue 8 bits.
    std::mt19937 rng(2);
    // Kinds: 0 many colours, 1 black and white, 2 red and blue, 3 two greys;
    // a run longer than one repeats each colour over neighbouring pixels.
    struct Count { int colours, kind, depth, run; } counts[] = {{200, 0, 8, 1}, {300, 0, 24, 1}, {2, 1, 1, 1}, {2, 2, 8, 1},
                                                                {2, 3, 8, 1},   {60, 0, 8, 7},    {2, 1, 1, 13}, {200, 0, 8, 2}};
    for (const Count& c : counts) {
        PmapPtr p(pmap_create(20, 20, 24, nullptr));
        for (int i = 0; i < 400; i++) {
            int k = (i / c.run) % c.colours;
            uint8_t* q = pmap_RowPtr(p.get(), i / 20) + 3 * (i % 20);
            if (c.kind == 1) q[0] = q[1] = q[2] = uint8_t(k ? 0 : 255);
            else if (c.kind == 3) q[0] = q[1] = q[2] = uint8_t(k ? 30 : 220);
            else if (c.kind == 2) { q[0] = k ? 0 : 255; q[1] = 0; q[2] = k ? 255 : 0; }
            else { q[0] = uint8_t(k); q[1] = uint8_t(k * 7); q[2] = uint8_t(k / 2); }
        }
        char fmt[] = "ppm";
        FILE* f = tmpfile();
        ASSERT_EQ(picture_write_stream(f, p.get(), fmt), 1);
        EXPECT_STREQ(fmt, "PPM");
        rewind(f);
        _Image* im = picture_read_stream(f, "PICT");
        fclose(f);
        ASSERT_TRUE(im);
        PmapPtr back(picture_to_own_image(im));
        picture_destroy(im);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->depth, c.depth) << c.colours;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) ASSERT_EQ(rgb_of(back.get(), x, y), rgb_of(p.get(), x, y)) << c.colours;
    }
    char png[] = "PNG";
    FILE* f = tmpfile();
    PmapPtr small(pmap_create(2, 2, 24, nullptr));
    EXPECT_EQ(picture_write_stream(f, small.get(), png), 0);
    char gif[] = "gif";
    EXPECT_EQ(picture_write_stream(f, small.get(), gif), 1);
    fclose(f);
}

// Pmaps of 1, 4 and 8 bits go to the library as palette pictures: one
// entry per value in use, in order of first use, so an 8-bit picture
// written as BMP stays 8 bits a pixel.  Written to a named file, the
// library takes any format it writes (by the name given or the file's
// extension); a format it cannot write fails and leaves the file as it was.
TEST(PictureBridge, PalettePicturesAndWritesToFiles) {
    std::mt19937 rng(21);
    PmapColorMap* m = random_map(40, rng);
    PmapPtr p(pmap_create(23, 9, 8, m));
    pmap_ColorMapFree(m);
    // Values 39, 38, ... 20 in use (20 of the map's 40), from the top left.
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 23; x++) pmap_RowPtr(p.get(), y)[x] = uint8_t(39 - (y * 23 + x) % 20);
    _Image* im = own_image_to_picture(p.get());
    ASSERT_TRUE(im);
    EXPECT_EQ(im->storage_class, PseudoClass);
    ASSERT_EQ(im->colors, 20u);
    for (int k = 0; k < 20; k++) {
        EXPECT_EQ(ScaleQuantumToChar(im->colormap[k].red), p->cmap->red[39 - k]) << k;
        EXPECT_EQ(ScaleQuantumToChar(im->colormap[k].blue), p->cmap->blue[39 - k]) << k;
    }
    picture_destroy(im);
    for (int depth : {1, 4}) {
        PmapPtr q = sample(depth, 11, 5, rng);
        _Image* qi = own_image_to_picture(q.get());
        ASSERT_TRUE(qi) << depth;
        EXPECT_EQ(qi->storage_class, PseudoClass) << depth;
        EXPECT_LE(qi->colors, depth == 1 ? 2u : 16u) << depth;
        PmapPtr back(picture_to_own_image(qi));
        picture_destroy(qi);
        ASSERT_TRUE(back);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 11; x++) ASSERT_EQ(rgb_of(back.get(), x, y), rgb_of(q.get(), x, y)) << depth;
    }
    auto bytes_of = [](const std::string& path) {
        std::vector<uint8_t> b;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return b;
        int c;
        while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
        fclose(f);
        return b;
    };
    char dir[] = "/tmp/kvpicwriteXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string bmp = std::string(dir) + "/eight.bmp";
    ASSERT_EQ(picture_write_file(bmp.c_str(), p.get(), "bmp"), 1);
    std::vector<uint8_t> b = bytes_of(bmp);
    ASSERT_GT(b.size(), 30u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[28] | (b[29] << 8), 8) << "bits a pixel";
    // PNG, which no stream writer of this system names, by the name given
    // and by the file's extension.
    const std::string png = std::string(dir) + "/named.out", ext = std::string(dir) + "/by.png";
    ASSERT_EQ(picture_write_file(png.c_str(), p.get(), "png"), 1);
    ASSERT_EQ(picture_write_file(ext.c_str(), p.get(), nullptr), 1);
    for (const std::string& path : {png, ext}) {
        b = bytes_of(path);
        ASSERT_GT(b.size(), 8u) << path;
        EXPECT_EQ(memcmp(b.data(), "\x89PNG", 4), 0) << path;
    }
    // A failed write keeps what the file held.
    const std::string kept = std::string(dir) + "/kept";
    FILE* f = fopen(kept.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("precious", f);
    fclose(f);
    EXPECT_EQ(picture_write_file(kept.c_str(), p.get(), "NOSUCHFORMAT"), 0);
    PmapPtr empty(pmap_create(1, 1, 8, nullptr));
    empty->width = 0;
    EXPECT_EQ(picture_write_file(kept.c_str(), empty.get(), "bmp"), 0);
    empty->width = 1;
    b = bytes_of(kept);
    EXPECT_EQ(std::string(b.begin(), b.end()), "precious");
    const std::string none = std::string(dir) + "/none";
    EXPECT_EQ(picture_write_file(none.c_str(), p.get(), "NOSUCHFORMAT"), 0);
    EXPECT_NE(access(none.c_str(), F_OK), 0) << "no empty file is left";
    system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// True-colour pmaps without memory for their pixels make no picture and
// say so.
TEST(PictureBridge, TrueColourPicturesWithoutMemory) {
    for (int depth : {24, 32}) {
        PmapPtr p(pmap_create(5, 3, depth, nullptr));
        testing::internal::CaptureStderr();
        glx_MemFailAfter(1);
        _Image* im = own_image_to_picture(p.get());
        glx_MemFailAfter(0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(im, nullptr) << depth;
        if (im) picture_destroy(im);
        EXPECT_NE(said.find("Memory Allocation Error"), std::string::npos) << depth << ": " << said;
    }
}

TEST(KitImages, ConversionBothWays) {
    PmapPtr p(pmap_create(3, 2, 24, nullptr));
    uint8_t* q = p->pixels;
    q[0] = 1; q[1] = 2; q[2] = 3;
    GlxImage* k = pmap_ToKitImage(p.get());
    ASSERT_TRUE(k);
    EXPECT_EQ(glx_ImageGetPixel(k, 0, 1), 0x010203u);   // top row is the kit's top row
    EXPECT_EQ(glx_ImageGetPixel(k, 0, 0), 0u);
    PmapPtr back(pmap_FromKitImage(k));
    EXPECT_EQ(pmap_Equal(back.get(), p.get()), 1);
    PmapPtr b32(pmap_FromKitImageDepth(k, 32));
    EXPECT_EQ(b32->depth, 24);
    EXPECT_EQ(pmap_FromKitImageDepth(k, 16), nullptr);
    glx_ImageDestroy(k);
    // 1 bit: black stays black both ways, whatever the kit's two colours.
    PmapPtr one(pmap_create(5, 1, 1, nullptr));
    pmap_SetPixel(one.get(), 1, 0, 1);
    k = pmap_ToKitImage(one.get());
    EXPECT_EQ(glx_ImagePixelRGB(k, 1, 0), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(k, 0, 0), 0xFFFFFFu);
    PmapPtr b1(pmap_FromKitImage(k));
    EXPECT_EQ(pmap_Equal(b1.get(), one.get()), 1);
    glx_ImageSetColorRGB(k, 0, 0, 0, 0);            // swap the kit's colours:
    glx_ImageSetColorRGB(k, 1, 65535, 65535, 65535);  // now pixel 0 is black
    PmapPtr inv(pmap_FromKitImage(k));
    EXPECT_EQ(pmap_GetPixel(inv.get(), 0, 0), 1u);
    EXPECT_EQ(pmap_GetPixel(inv.get(), 1, 0), 0u);
    glx_ImageDestroy(k);
    // 4 bits become an 8-bit kit image of the 3-bit colours, and back.
    PmapPtr four(pmap_create(2, 1, 4, nullptr));
    four->pixels[0] = 0x41;
    k = pmap_ToKitImage(four.get());
    EXPECT_EQ(glx_ImagePixelRGB(k, 0, 0), 0xFF0000u);
    EXPECT_EQ(glx_ImagePixelRGB(k, 1, 0), 0x0000FFu);
    PmapPtr f4(pmap_FromKitImageDepth(k, 4));
    EXPECT_EQ(pmap_Equal(f4.get(), four.get()), 1);
    // Into an existing kit image: its size and pixels are replaced.
    GlxImage* dst = glx_ImageCreate(1, 1, 24);
    ASSERT_EQ(pmap_IntoKitImage(p.get(), dst), 0);
    EXPECT_EQ(dst->width, 3);
    EXPECT_EQ(glx_ImageGetPixel(dst, 0, 1), 0x010203u);
    glx_ImageDestroy(dst);
    // A kit image of the same size is written in place at its own depth.
    PmapPtr two(pmap_create(3, 2, 24, nullptr));
    pmap_SetPixel(two.get(), 2, 0, 0xFFFF00);
    for (int colours : {256, 2}) {
        GlxImage* same = glx_ImageCreateColors(3, 2, colours);
        void* storage = same->object.priv;
        ASSERT_EQ(pmap_IntoKitImage(two.get(), same), 0);
        EXPECT_EQ(same->object.priv, storage);
        EXPECT_EQ(glx_ImagePixelRGB(same, 0, 1), 0u);
        EXPECT_EQ(glx_ImagePixelRGB(same, 2, 1), colours == 256 ? 0xFFFF00u : 0xFFFFFFu) << colours;
        glx_ImageDestroy(same);
    }
    glx_ImageDestroy(k);
}

// Pictures users have today import: a PNG and an Exif-style JPEG made by
// ImageMagick's own command come in with their size and colour.
TEST(PictureBridge, JfifFilesImportPngAndExifFilesDoNot) {
    if (system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick command";
    const std::string dir = testing::TempDir();
    const std::string jpg = dir + "/red.jpg", png = dir + "/red.png", exif = dir + "/exif.jpg";
    ASSERT_EQ(system(("convert -size 7x5 xc:'#ff0000' -quality 100 '" + jpg + "'").c_str()), 0);
    ASSERT_EQ(system(("convert -size 7x5 xc:'#ff0000' '" + png + "'").c_str()), 0);
    PmapPtr p(raster_ImportFile(jpg.c_str()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 7);
    EXPECT_EQ(p->height, 5);
    uint32_t rgb = rgb_of(p.get(), 3, 2);
    EXPECT_GT(int(rgb >> 16), 0xF0);
    EXPECT_LT(int((rgb >> 8) & 0xFF), 0x10);
    // The same JPEG whose first segment is an Exif one (E1): no picture.
    FILE* in = fopen(jpg.c_str(), "rb");
    ASSERT_TRUE(in);
    std::vector<uint8_t> bytes;
    for (int ch; (ch = fgetc(in)) != EOF;) bytes.push_back(uint8_t(ch));
    fclose(in);
    ASSERT_GT(bytes.size(), 4u);
    ASSERT_EQ(bytes[3], 0xE0);
    bytes[3] = 0xE1;
    FILE* out = fopen(exif.c_str(), "wb");
    ASSERT_TRUE(out);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    for (const std::string& path : {png, exif}) {
        const char* why = nullptr;
        EXPECT_EQ(PmapPtr(raster_ImportFileReason(path.c_str(), 0, &why)), nullptr) << path;
        EXPECT_NE(why, nullptr) << path;
    }
    for (const std::string& path : {jpg, png, exif}) remove(path.c_str());
}

// Pictures of every sniffed format, written by ImageMagick and placed 37
// bytes into a stream: read from the stream's position whatever hint the
// caller gives (a PCX file with the hint "PICT" too), with the pixels
// ImageMagick wrote, and the stream left open for the caller.
TEST(PictureBridge, ReadsAtTheStreamsPositionWhateverTheHint) {
    if (system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick command";
    const std::string dir = testing::TempDir();
    const int w = 13, h = 6;
    std::string rgb;
    std::mt19937 rng(9);
    std::vector<uint32_t> px;
    for (int i = 0; i < w * h; i++) {
        uint32_t v = (rng() % 8 == 0) ? 0xFFFFFFu : ((rng() % 6) * 51u) << 16 | ((i % 5) * 63u) << 8 | 0x40u;
        px.push_back(v);
        rgb += char(v >> 16);
        rgb += char(v >> 8);
        rgb += char(v);
    }
    std::string raw = dir + "/bridge.rgb";
    FILE* r = fopen(raw.c_str(), "wb");
    ASSERT_TRUE(r);
    fwrite(rgb.data(), 1, rgb.size(), r);
    fclose(r);
    struct Case { const char* ext; const char* format; } cases[] = {
        {"pcx", "PCX"}, {"bmp", "BMP"}, {"tif", "TIFF"}, {"sgi", "SGI"}, {"ppm", "PNM"}, {"gif", "GIF"},
        {"ras", "SUN"}, {"miff", "MIFF"},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/bridge." + c.ext;
        std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:'" + raw + "' '" + path + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << c.ext;
        FILE* in = fopen(path.c_str(), "rb");
        ASSERT_TRUE(in);
        std::vector<uint8_t> bytes(37, 0x0A);   // a leading byte that would name PCX
        int ch;
        while ((ch = fgetc(in)) != EOF) bytes.push_back(uint8_t(ch));
        fclose(in);
        FILE* f = TempWith(bytes);
        ASSERT_EQ(fseek(f, 37, SEEK_SET), 0);
        char name[16];
        picture_sniff_format(f, name);
        EXPECT_STREQ(name, c.format) << c.ext;
        EXPECT_EQ(ftell(f), 37L) << c.ext;
        if (!strcmp(c.format, "SUN")) {
            // Named only: ImageMagick writes Sun files of its own RGB type,
            // which it misreads at odd widths (its rows are filled to an
            // even length, its declared length is not).
            fclose(f);
            remove(path.c_str());
            continue;
        }
        for (const char* hint : {static_cast<const char*>(nullptr), "PICT", "FAX"}) {
            ASSERT_EQ(fseek(f, 37, SEEK_SET), 0);
            _Image* im = picture_read_stream(f, hint);
            ASSERT_TRUE(im) << c.ext << " " << (hint ? hint : "no hint");
            PmapPtr p(picture_to_own_image(im));
            picture_destroy(im);
            ASSERT_TRUE(p) << c.ext;
            ASSERT_EQ(p->width, w);
            ASSERT_EQ(p->height, h);
            EXPECT_EQ(p->depth, 8) << c.ext;   // fewer than 256 colours
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) ASSERT_EQ(rgb_of(p.get(), x, y), px[size_t(y * w + x)]) << c.ext << " " << x << "," << y;
            // The stream is still the caller's, open where it can be moved.
            EXPECT_EQ(fseek(f, 0, SEEK_SET), 0) << c.ext;
            EXPECT_EQ(fgetc(f), 0x0A) << c.ext;
        }
        // The same in one call.
        ASSERT_EQ(fseek(f, 37, SEEK_SET), 0);
        PmapPtr one(picture_read(f, "PICT"));
        ASSERT_TRUE(one) << c.ext;
        EXPECT_EQ(rgb_of(one.get(), w - 1, h - 1), px.back()) << c.ext;
        fclose(f);
        remove(path.c_str());
    }
    EXPECT_EQ(picture_read(nullptr, nullptr), nullptr);
    remove(raw.c_str());
}

// The memory decoder of Sun raster data against the general one: streams
// of the coder over photographs, noise and runs, then the same streams cut
// short, bitten and spliced; every stream either gives the general
// decoder's bytes and status (within the same room), or is handed back to
// it (1), which only happens for a code naming a string not yet made.
TEST(Lzw, MemoryDecoderGivesTheGeneralDecodersBytes) {
    struct Blocks {
        const std::vector<uint8_t>* in;
        bool given = false;
        std::vector<uint8_t> out;
        size_t cap;
        static int src(const uint8_t** data, size_t* size, void* u) {
            auto* b = static_cast<Blocks*>(u);
            if (b->given || b->in->empty()) return 1;
            b->given = true;
            *data = b->in->data();
            *size = b->in->size();
            return 0;
        }
        static int sink(const uint8_t* data, size_t size, void* u) {
            auto* b = static_cast<Blocks*>(u);
            if (b->out.size() + size > b->cap) return 1;
            b->out.insert(b->out.end(), data, data + size);
            return 0;
        }
    };
    auto encode = [](const std::vector<uint8_t>& v) {
        struct E { const std::vector<uint8_t>* in; size_t pos; std::vector<uint8_t> out; } e{&v, 0, {}};
        lzw_encode(8, 12,
                   [](uint8_t* b, void* u) {
                       auto* s = static_cast<E*>(u);
                       if (s->pos >= s->in->size()) return 1;
                       *b = (*s->in)[s->pos++];
                       return 0;
                   },
                   [](uint8_t b, void* u) { static_cast<E*>(u)->out.push_back(b); return 0; }, nullptr, &e);
        return e.out;
    };
    std::mt19937 rng(41);
    int fast = 0, handed = 0;
    for (int kind = 0; kind < 4; kind++)
        for (size_t n : {size_t(1), size_t(700), size_t(60000)}) {
            std::vector<uint8_t> plain = lzw_input(kind, n, 8);
            std::vector<uint8_t> code = encode(plain);
            for (int variant = 0; variant < 12; variant++) {
                std::vector<uint8_t> s = code;
                if (variant == 1) s.resize(s.size() / 2);
                if (variant >= 2 && !s.empty()) {
                    for (int k = 0; k < variant; k++) s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
                }
                if (variant == 11) s.insert(s.begin() + long(s.size() / 3), code.begin(), code.end());
                for (size_t cap : {n, n / 2 + 1, 2 * n + 64}) {
                    Blocks general{&s, false, {}, cap};
                    int want = lzw_decode_blocks(8, 12, Blocks::src, Blocks::sink, &general);
                    std::vector<uint8_t> out(cap + 8, 0xEE);
                    size_t produced = 0;
                    int got = lzw_decode_memory(s.data(), s.size(), out.data(), cap, &produced);
                    if (got == 1) {
                        handed++;
                        EXPECT_NE(variant, 0) << "a stream of the coder was handed back";
                        continue;
                    }
                    fast++;
                    ASSERT_EQ(got, want == 0 ? 0 : -1) << kind << " " << n << " " << variant << " " << cap;
                    if (got == 0) {
                        ASSERT_EQ(produced, general.out.size());
                        EXPECT_TRUE(std::equal(general.out.begin(), general.out.end(), out.begin()));
                    }
                    if (variant == 0 && cap >= n) {
                        EXPECT_TRUE(got == 0 && produced == n && std::equal(plain.begin(), plain.end(), out.begin()));
                    }
                }
            }
        }
    EXPECT_GT(fast, 100);
    EXPECT_GT(handed, 0);
}

// Differential: the memory decoder gives the answers, counts and bytes of
// its earlier form (kept as a model) on the coder's streams of every kind
// of input, and on the same streams damaged (bits flipped, cut short,
// spliced, bytes of noise), on streams of random codes of every width
// (clear and end codes, codes one past the last string, codes naming no
// string) and into outputs too small, of one byte and of none.
TEST(Lzw, MemoryDecoderIsTheModels) {
    auto encode = [](const std::vector<uint8_t>& v) {
        struct E { const std::vector<uint8_t>* in; size_t pos; std::vector<uint8_t> out; } e{&v, 0, {}};
        lzw_encode(8, 12,
                   [](uint8_t* b, void* u) {
                       auto* s = static_cast<E*>(u);
                       if (s->pos >= s->in->size()) return 1;
                       *b = (*s->in)[s->pos++];
                       return 0;
                   },
                   [](uint8_t b, void* u) { static_cast<E*>(u)->out.push_back(b); return 0; }, nullptr, &e);
        return e.out;
    };
    // Codes drawn at the widths a decoder reads them (9 to 12 bits, as
    // strings are made), mostly below the next string, sometimes clear,
    // end, the next string or beyond it.
    auto random_codes = [](std::mt19937& rng, int count) {
        std::vector<uint8_t> s;
        uint64_t buf = 0;
        int bits = 0, width = 9, next = 258;
        for (int i = 0; i < count; i++) {
            if (next >= (1 << width) && width < 12) width++;
            int code;
            switch (rng() % 16) {
            case 0: code = 256; break;
            case 1: code = i > count - 3 ? 257 : int(rng() % 256); break;
            case 2: code = next; break;
            case 3: code = int(rng() % (1u << width)); break;
            default: code = int(rng() % unsigned(std::min(next, 1 << width))); break;
            }
            if (code == 256) { width = 9; next = 258; }
            else if (next < 4096) next++;
            buf |= uint64_t(code) << bits;
            for (bits += width; bits >= 8; bits -= 8, buf >>= 8) s.push_back(uint8_t(buf));
        }
        if (bits > 0) s.push_back(uint8_t(buf));
        return s;
    };
    std::mt19937 rng(62);
    std::vector<std::vector<uint8_t>> streams;
    for (int kind = 0; kind < 4; kind++)
        for (size_t n : {size_t(1), size_t(9), size_t(700), size_t(60000), size_t(300000)}) {
            const std::vector<uint8_t> code = encode(lzw_input(kind, n, 8));
            streams.push_back(code);
            for (int damage = 0; damage < 6; damage++) {
                std::vector<uint8_t> s = code;
                if (s.empty()) break;
                switch (damage) {
                case 0: s.resize(rng() % s.size()); break;
                case 1: case 2:
                    for (int k = 0, flips = 1 + int(rng() % 40); k < flips; k++)
                        s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
                    break;
                case 3: s.insert(s.begin() + long(rng() % s.size()), code.begin(), code.end()); break;
                case 4: for (size_t k = rng() % s.size(); k < s.size(); k++) s[k] = uint8_t(rng()); break;
                default: s.erase(s.begin() + long(rng() % s.size())); break;
                }
                streams.push_back(s);
            }
        }
    for (int i = 0; i < 200; i++) streams.push_back(random_codes(rng, 1 + int(rng() % 4000)));
    for (int i = 0; i < 40; i++) {
        std::vector<uint8_t> noise(rng() % 3000);
        for (uint8_t& b : noise) b = uint8_t(rng());
        streams.push_back(noise);
    }
    int answers[3] = {0, 0, 0};   // 0, -1 and 1 seen
    std::vector<uint8_t> all(size_t(1) << 22);
    for (size_t k = 0; k < streams.size(); k++) {
        const std::vector<uint8_t>& s = streams[k];
        // What the model writes unbounded tells the sizes worth trying.
        size_t whole = 0;
        lzw_model::decode_memory(s.data(), s.size(), all.data(), all.size() - 8, &whole);
        for (size_t cap : {size_t(0), size_t(1), whole / 2, whole > 0 ? whole - 1 : 0, whole, whole + 100}) {
            std::vector<uint8_t> want(cap + 8, 0xEE), got(cap + 8, 0xEE);
            size_t want_n = 7, got_n = 9;
            const int want_rc = lzw_model::decode_memory(s.data(), s.size(), want.data(), cap, &want_n);
            const int got_rc = lzw_decode_memory(s.data(), s.size(), got.data(), cap, &got_n);
            ASSERT_EQ(got_rc, want_rc) << "stream " << k << ", room for " << cap;
            ASSERT_EQ(got_n, want_n) << "stream " << k << ", room for " << cap;
            ASSERT_TRUE(std::equal(want.begin(), want.begin() + long(want_n), got.begin()))
                << "stream " << k << ", room for " << cap;
            answers[want_rc == 0 ? 0 : want_rc == -1 ? 1 : 2]++;
        }
    }
    EXPECT_GT(answers[0], 100);
    EXPECT_GT(answers[1], 100);
    EXPECT_GT(answers[2], 100);
}
