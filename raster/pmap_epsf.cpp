// pmap_epsf.cpp - PostScript image data of a pmap (hexadecimal or raw) and
// the small EPSF document that wraps a whole pmap, with colorimage where
// the interpreter has it and a grey image procedure where it does not.
//
// Invariants: every print is checked and the first failure ends the output
// with -1; 1-bit rows are written inverted (PostScript's image takes 1 as
// white, a set pmap bit is black).
#include <cstdio>
#include <cstring>
#include <vector>
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

namespace {
// Bytes go out through a line buffer: hexadecimal lines of at most 80
// characters are written whole, raw bytes in blocks.
struct Printer {
    FILE* f;
    bool raw;
    int col = 0;
    bool ok = true;
    char buf[256] = {};
    int used = 0;
    void flush() {
        if (ok && used > 0 && std::fwrite(buf, 1, size_t(used), f) != size_t(used)) ok = false;
        used = 0;
    }
    // One item of `n` bytes (n at most 3); breaks the line in hexadecimal
    // form once it has grown beyond 77 characters.
    void item(const uint8_t* b, int n) {
        static const char kDigits[] = "0123456789abcdef";
        if (!ok) return;
        if (used + 2 * n + 1 > int(sizeof buf)) flush();
        for (int i = 0; i < n; i++) {
            if (raw) {
                buf[used++] = char(b[i]);
            } else {
                buf[used++] = kDigits[b[i] >> 4];
                buf[used++] = kDigits[b[i] & 15];
            }
        }
        if (!raw) {
            col += 2 * n;
            if (col > 77) newline();
        }
    }
    void newline() {
        if (!ok) return;
        buf[used++] = '\n';
        flush();
        col = 0;
    }
};
// The pixels of a picture for one output.  A picture held as read is
// decoded into the library's scratch rows for this output only and stays
// held: a job printing many pictures would otherwise keep every one of
// them decoded for good.  Null when the picture has no pixels to give
// (its stored data is damaged, as pmap_Ready then records).
struct Pixels {
    const pmap* p = nullptr;
    pmap* copy = nullptr;
    explicit Pixels(const pmap* from) {
        if (!from) return;
        if (pmap_Held(from)) copy = pmap_HeldScratchCopy(from);
        if (copy) p = copy;
        else if (pmap_Ready(from) == 0) p = from;
    }
    ~Pixels() { pmap_Free(copy); }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
};

int dump_pixels(FILE* f, const pmap* p, int raw, int first, int last);
}  // namespace

int pmap_DumpPixels(FILE* f, const pmap* from, int raw, int first, int last) {
    // A picture whose stored data is damaged has no pixels to give.
    if (!f || !from) return -1;
    Pixels px(from);
    return px.p ? dump_pixels(f, px.p, raw, first, last) : -1;
}

namespace {
// Rows of 24- and 32-bit pixels in hexadecimal, a row at a time from its
// bytes: the same lines as the Printer's (13 pixels, 78 characters, a
// line; each row ending its line), without a call a pixel.
int dump_rgb_hex(FILE* f, const pmap* p, int first, int last) {
    static const char kDigits[] = "0123456789abcdef";
    const int bpp = p->depth == 24 ? 3 : 4;
    std::vector<char> buf(size_t(p->width) * 6 + size_t(p->width) / 13 + 2);
    for (int y = first - 1; y < last; y++) {
        const uint8_t* q = pmap_RowPtr(p, y) + int64_t(p->xoff) * bpp;
        char* o = buf.data();
        int col = 0;
        for (int x = 0; x < p->width; x++, q += bpp) {
            // 24 bits: red, green, blue; 32 bits: a word whose low bytes,
            // from the lowest, are red, green and blue.
            const uint8_t t[3] = {bpp == 3 ? q[0] : q[3], bpp == 3 ? q[1] : q[2], bpp == 3 ? q[2] : q[1]};
            for (uint8_t c : t) {
                *o++ = kDigits[c >> 4];
                *o++ = kDigits[c & 15];
            }
            col += 6;
            if (col > 77) {
                *o++ = '\n';
                col = 0;
            }
        }
        if (col > 0) *o++ = '\n';
        const size_t n = size_t(o - buf.data());
        if (std::fwrite(buf.data(), 1, n, f) != n) return -1;
    }
    return 0;
}

int dump_pixels(FILE* f, const pmap* p, int raw, int first, int last) {
    if (first == 0) { first = 1; last = p->height; }
    if (last < first) return -1;
    if (first < 1) first = 1;
    if (last > p->height) last = p->height;
    if (!raw && (p->depth == 24 || p->depth == 32)) return dump_rgb_hex(f, p, first, last);
    Printer out{f, raw != 0};
    for (int y = first - 1; y < last && out.ok; y++) {
        if (p->depth == 1) {
            int n = (p->width + 7) / 8;
            for (int k = 0; k < n; k++) {
                uint8_t b = 0;
                for (int bit = 0; bit < 8; bit++) {
                    int x = k * 8 + bit;
                    int v = x < p->width ? int(pmap_GetPixel(p, x, y)) : 0;
                    if (!pmap_OneBitIsBlack(v)) b |= uint8_t(0x80 >> bit);
                }
                out.item(&b, 1);
            }
        } else {
            for (int x = 0; x < p->width; x++) {
                int r, g, b;
                pmap_PixelRGB(p, x, y, &r, &g, &b);
                uint8_t t[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
                out.item(t, 3);
            }
        }
        if (!raw && out.col > 0) out.newline();
    }
    out.flush();
    if (raw && out.ok && fprintf(f, "\n") < 0) return -1;
    return out.ok ? 0 : -1;
}
}  // namespace

int pmap_DumpRowsHex(FILE* f, const pmap* p, int first, int last) {
    if (last < first) return -1;
    return pmap_DumpPixels(f, p, 0, first < 1 ? 1 : first, last);
}
int pmap_DumpHex(FILE* f, const pmap* p) { return pmap_DumpPixels(f, p, 0, 0, 0); }
int pmap_DumpRaw(FILE* f, const pmap* p) { return pmap_DumpPixels(f, p, 1, 0, 0); }

int pmap_write_epsf(FILE* f, const pmap* from, int raw) {
    if (!f || !from) return -1;
    Pixels px(from);
    const pmap* p = px.p;
    if (!p) return -1;
    double res = p->resolution > 0 ? p->resolution : 72.0;
    double bw = p->width * 72.0 / res, bh = p->height * 72.0 / res;
    const char* rd = raw ? "readstring" : "readhexstring";
#define KV_P(...) do { if (fprintf(f, __VA_ARGS__) < 0) return -1; } while (0)
    KV_P("%%!PS-Adobe-2.0 EPSF-1.2\n");
    KV_P("%%%%Creator:Tarvo Pmap EPSF\n");
    KV_P("%%%%BoundingBox:0 0 %g %g\n", bw, bh);
    KV_P("%%%%EndComments\n");
    KV_P("save\n");
    KV_P("%g %g scale\n", bw, bh);
    KV_P("%d dict begin\n", p->depth == 1 ? 1 : 3);
    if (p->depth == 1) {
        KV_P("/bs %d string def\n", (p->width + 7) / 8);
        KV_P("%d %d %d [%d 0 0 %d 0 %d]\n", p->width, p->height, 1, p->width, -p->height, p->height);
        KV_P("{currentfile bs %s pop} image\n", rd);
    } else {
        KV_P("/bs %d string def /ts %d string def\n", 3 * p->width, p->width);
        KV_P("%d %d %d [%d 0 0 %d 0 %d]\n", p->width, p->height, 8, p->width, -p->height, p->height);
        KV_P("/colorimage where\n");
        KV_P(" {pop {currentfile bs %s pop} bind", rd);
        KV_P(" false 3 colorimage}\n");
        KV_P(" {{currentfile bs %s pop pop\n", rd);
        KV_P("  0 1 %d {ts exch dup 3 mul dup 1 add dup 1 add\n", p->width - 1);
        KV_P("  bs exch get exch bs exch get 6 mul add");
        KV_P(" exch bs exch get 3 mul add 10 idiv\n");
        KV_P(" put} bind for ts} bind image} ifelse\n");
    }
    if (dump_pixels(f, p, raw, 0, 0) != 0) return -1;
    KV_P("end restore\n");
    KV_P("%%%%End of Pmap EPSF\n");
#undef KV_P
    return 0;
}

int pmap_WriteEpsfHex(FILE* f, const pmap* p) { return pmap_write_epsf(f, p, 0); }
int pmap_WriteEpsfRaw(FILE* f, const pmap* p) { return pmap_write_epsf(f, p, 1); }
