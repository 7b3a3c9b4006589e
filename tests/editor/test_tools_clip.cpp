// The clipboard bridge: bitmaps other programs put on the clipboard are
// decoded with every size checked against the data; the transfer file is
// private; a private format is honoured only for a file of ours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/wclip.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_event.h"
#include "raster/pmap.h"

namespace {

struct Dib {
    std::vector<uint8_t> bytes;
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void put16(size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
};

// A bitmap header for width x height at `bits`, `colors` table entries and
// the given pixel rows (each padded to 4 bytes).
Dib MakeDib(int width, int height, int bits, int colors, const std::vector<std::vector<uint8_t>>& rows,
            uint32_t compression = 0, uint32_t used = 0) {
    Dib d;
    size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    d.bytes.assign(40 + 4 * size_t(colors) + stride * rows.size(), 0);
    d.put32(0, 40);
    d.put32(4, uint32_t(width));
    d.put32(8, uint32_t(height));
    d.put16(12, 1);
    d.put16(14, uint16_t(bits));
    d.put32(16, compression);
    d.put32(32, used);
    for (size_t r = 0; r < rows.size(); r++)
        std::memcpy(&d.bytes[40 + 4 * size_t(colors) + r * stride], rows[r].data(), rows[r].size());
    return d;
}

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
Pixel At(const pmap* p, int x, int y) {
    const uint8_t* q = p->pixels + (y + p->yoff) * p->stride + (x + p->xoff) * 3;
    return {q[0], q[1], q[2]};
}

TEST(ClipboardPictures, BottomUpAndTopDownGiveTheSameImage) {
    // Two rows: top red and green, bottom blue and white (BGR bytes).
    std::vector<uint8_t> top = {0, 0, 255, 0, 255, 0}, bottom = {255, 0, 0, 255, 255, 255};
    Dib up = MakeDib(2, 2, 24, 0, {bottom, top});
    Dib down = MakeDib(2, -2, 24, 0, {top, bottom});
    pmap* a = wclip_DibToPmap(up.bytes.data(), up.bytes.size());
    pmap* b = wclip_DibToPmap(down.bytes.data(), down.bytes.size());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->depth, 24);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) EXPECT_TRUE(At(a, x, y) == At(b, x, y));
    EXPECT_TRUE(At(a, 0, 0) == (Pixel{255, 0, 0}));
    EXPECT_TRUE(At(a, 1, 0) == (Pixel{0, 255, 0}));
    EXPECT_TRUE(At(a, 0, 1) == (Pixel{0, 0, 255}));
    pmap_Free(a);
    pmap_Free(b);
}

TEST(ClipboardPictures, IndexedAndPackedDepths) {
    // 1 bit, 0x80: colour 1 then seven of colour 0 (fixed black and white).
    Dib mono = MakeDib(8, 1, 1, 2, {{0x80}});
    pmap* m = wclip_DibToPmap(mono.bytes.data(), mono.bytes.size());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(At(m, 0, 0) == (Pixel{255, 255, 255}));
    for (int x = 1; x < 8; x++) EXPECT_TRUE(At(m, x, 0) == (Pixel{0, 0, 0}));
    pmap_Free(m);
    // 4 bits, 0x12: colours 1 and 2 of the table (blue, green, red, 0).
    Dib four = MakeDib(2, 1, 4, 16, {{0x12}});
    four.bytes[40 + 4 * 1 + 2] = 200;   // colour 1 red
    four.bytes[40 + 4 * 2 + 0] = 100;   // colour 2 blue
    pmap* f = wclip_DibToPmap(four.bytes.data(), four.bytes.size());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(At(f, 0, 0) == (Pixel{200, 0, 0}));
    EXPECT_TRUE(At(f, 1, 0) == (Pixel{0, 0, 100}));
    pmap_Free(f);
    // 16 bits 5-5-5: 0x7FFF is (248, 248, 248).
    Dib sixteen = MakeDib(1, 1, 16, 0, {{0xFF, 0x7F}});
    pmap* s = wclip_DibToPmap(sixteen.bytes.data(), sixteen.bytes.size());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(At(s, 0, 0) == (Pixel{248, 248, 248}));
    pmap_Free(s);
    // 32 bits: red in bits 16-23.
    Dib word = MakeDib(1, 1, 32, 0, {{0x30, 0x20, 0x10, 0}});
    pmap* w = wclip_DibToPmap(word.bytes.data(), word.bytes.size());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(At(w, 0, 0) == (Pixel{0x10, 0x20, 0x30}));
    pmap_Free(w);
}

TEST(ClipboardPictures, RefusedBitmapsAndSizesTheDataDoesNotHold) {
    Dib rle = MakeDib(1, 1, 8, 256, {{0}}, 1);
    EXPECT_EQ(wclip_DibToPmap(rle.bytes.data(), rle.bytes.size()), nullptr);
    Dib fields = MakeDib(1, 1, 16, 0, {{0, 0}}, 3);
    EXPECT_EQ(wclip_DibToPmap(fields.bytes.data(), fields.bytes.size()), nullptr);
    Dib odd = MakeDib(1, 1, 24, 0, {{0, 0, 0}});
    odd.put16(14, 7);
    EXPECT_EQ(wclip_DibToPmap(odd.bytes.data(), odd.bytes.size()), nullptr);
    Dib planar = MakeDib(1, 1, 24, 0, {{0, 0, 0}});
    planar.put16(12, 2);
    EXPECT_EQ(wclip_DibToPmap(planar.bytes.data(), planar.bytes.size()), nullptr);
    // A header that claims more rows or a wider picture than the block holds.
    Dib tall = MakeDib(4, 4, 24, 0, {{0}, {0}, {0}, {0}});
    tall.put32(8, 5);
    EXPECT_EQ(wclip_DibToPmap(tall.bytes.data(), tall.bytes.size()), nullptr);
    tall.put32(8, 0x7fffffff);
    EXPECT_EQ(wclip_DibToPmap(tall.bytes.data(), tall.bytes.size()), nullptr);
    tall.put32(8, 4);
    tall.put32(4, 0x40000000);
    EXPECT_EQ(wclip_DibToPmap(tall.bytes.data(), tall.bytes.size()), nullptr);
    // A colour table past the end, a header larger than the block.
    Dib table = MakeDib(1, 1, 8, 0, {{0}});
    EXPECT_EQ(wclip_DibToPmap(table.bytes.data(), table.bytes.size()), nullptr);
    Dib big = MakeDib(1, 1, 24, 0, {{0, 0, 0}});
    big.put32(0, 4096);
    EXPECT_EQ(wclip_DibToPmap(big.bytes.data(), big.bytes.size()), nullptr);
    EXPECT_EQ(wclip_DibToPmap(big.bytes.data(), 39), nullptr);
    // Every truncation of a good bitmap is refused, never read past.
    Dib good = MakeDib(3, 2, 8, 256, {{1, 2, 3}, {4, 5, 6}});
    for (size_t n = 0; n < good.bytes.size(); n++) EXPECT_EQ(wclip_DibToPmap(good.bytes.data(), n), nullptr) << n;
    pmap* ok = wclip_DibToPmap(good.bytes.data(), good.bytes.size());
    EXPECT_NE(ok, nullptr);
    pmap_Free(ok);
}

TEST(ClipboardBridge, NoPrivateDataBeforeThisProcessMadeItsTransferFile) {
    glx_UiStart();
    // Another instance's transfer name on the clipboard.
    std::string name = "/tmp/elsewhere/clipboard-1-abcdef.qve";
    glx_ClipboardSetPrivate(WCLIP_PRIVATE_FORMAT, name.c_str(), name.size() + 1);
    EXPECT_EQ(wclip_ReadBegin(), nullptr);
}

TEST(ClipboardBridge, TransferFileIsPrivateAndNamedUnpredictably) {
    glx_UiStart();
    const char* name = wclip_TransferFileName();
    ASSERT_NE(name, nullptr);
    const char* dir = wclip_PrivateDirectory();
    ASSERT_NE(dir, nullptr);
    struct stat st;
    ASSERT_EQ(lstat(dir, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(lstat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string n(name);
    EXPECT_EQ(n.compare(0, std::strlen(dir), dir), 0);
    EXPECT_EQ(n.find("clipboard-" + std::to_string(getpid()) + "-"), std::strlen(dir) + 1);
    EXPECT_NE(n.find("XXXXXX"), 0u);
    EXPECT_EQ(n.find("XXXXXX"), std::string::npos);
    // Written and published: read back through the private format.
    FILE* f = wclip_WriteBegin();
    ASSERT_NE(f, nullptr);
    std::fputs("payload", f);
    ASSERT_EQ(wclip_PutTransferFileName(), 0);
    GlxChar hello[] = u"hello";
    wclip_PutKitString(hello, 0);
    ASSERT_EQ(wclip_End(f), 0);
    ASSERT_EQ(lstat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE* r = wclip_ReadBegin();
    ASSERT_NE(r, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, 7, r), 7u);
    EXPECT_STREQ(buf, "payload");
    wclip_End(r);
    // Plain text for other programs went with it.
    GlxChar* text = glx_ClipboardGetText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"hello");
    glx_StringFree(text);
}

TEST(ClipboardBridge, PrivateFormatNamingAnotherFileIsRefused) {
    glx_UiStart();
    ASSERT_NE(wclip_TransferFileName(), nullptr);
    std::string dir = wclip_PrivateDirectory();
    // A file outside our directory, a climb out of it, a link inside it,
    // and a file of another name.
    char outside[] = "/tmp/kv-foreign-XXXXXX";
    int fd = mkstemp(outside);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string link = dir + "/clipboard-link-000000.qve";
    unlink(link.c_str());
    ASSERT_EQ(symlink(outside, link.c_str()), 0);
    std::string other = dir + "/other.qve";
    FILE* o = std::fopen(other.c_str(), "w");
    ASSERT_NE(o, nullptr);
    std::fclose(o);
    for (const std::string& path : {std::string(outside), dir + "/../" + std::string(outside + 5), link, other,
                                    dir + "/clipboard-/../x.qve"}) {
        glx_ClipboardSetPrivate(WCLIP_PRIVATE_FORMAT, path.c_str(), path.size() + 1);
        FILE* f = wclip_ReadBegin();
        EXPECT_EQ(f, nullptr) << path;
        if (f) wclip_End(f);
    }
    unlink(link.c_str());
    unlink(other.c_str());
    unlink(outside);
}

TEST(ClipboardBridge, TextAndPicturesOfOtherPrograms) {
    glx_UiStart();
    // Text: an empty string puts nothing unless forced.
    glx_ClipboardClear();
    FILE* f = wclip_WriteBegin();
    ASSERT_NE(f, nullptr);
    GlxChar empty[] = u"";
    wclip_PutKitString(empty, 0);
    wclip_End(f);
    EXPECT_FALSE(glx_ClipboardHasText());
    glx_ClipboardSetText(u"from elsewhere");
    GlxChar* got = nullptr;
    ASSERT_EQ(wclip_GetKitString([](void* d, GlxChar* s) { *static_cast<GlxChar**>(d) = s; }, &got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(got)), u"from elsewhere");
    glx_StringFree(got);
    // A picture: written as a BMP by the bridge, read back decoded.
    pmap* p = pmap_create(3, 2, 24, nullptr);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            uint8_t* q = p->pixels + (y + p->yoff) * p->stride + (x + p->xoff) * 3;
            q[0] = uint8_t(x * 80), q[1] = uint8_t(y * 100), q[2] = 7;
        }
    f = wclip_WriteBegin();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(wclip_PutImage(p), 0);
    wclip_End(f);
    pmap* back = nullptr;
    ASSERT_EQ(wclip_GetImage([](void* d, pmap* im) { *static_cast<pmap**>(d) = im; }, &back), 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_TRUE(At(back, x, y) == At(p, x, y)) << x << "," << y;
    pmap_Free(back);
    // A damaged picture reaches the callback as null.
    glx_ClipboardSetFormats({GlxClipFormat{"image/bmp", std::string("BM") + std::string(60, '\xff')}});
    back = reinterpret_cast<pmap*>(1);
    ASSERT_EQ(wclip_GetImage([](void* d, pmap* im) { *static_cast<pmap**>(d) = im; }, &back), 0);
    EXPECT_EQ(back, nullptr);
    pmap_Free(p);
    glx_ClipboardClear();
    EXPECT_EQ(wclip_GetImage(nullptr, nullptr), -1);
}

}  // namespace
