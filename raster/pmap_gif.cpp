// pmap_gif.cpp - the raster library's own GIF reader (GIF87a and GIF89a):
// screen descriptor, colour tables, extensions skipped, LZW image data,
// de-interlacing, plus the probes of file-type detection.
//
// Invariants: every field read is checked (sizes, table bits, LZW code
// size 1..8); an image larger than its data could fill is refused before
// its pixels are allocated, and the frame before it is freed before it is
// made; interlaced rows are decoded straight into their places; colour
// indices beyond the image's table become 0; pixels past the last row are
// refused; a damaged stream ends the reading with the image read last (or
// null).  A black-and-white image becomes 1-bit by
// the library's rule (the black colour's pixels are the set bits, whatever
// its index); every other image stays 8-bit with its colours.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "raster/pmap.h"

namespace {
struct Reader {
    FILE* f;
    pmap* image = nullptr;
    PmapColorMap* global = nullptr;
    int global_bits = 0;
};

int rd(FILE* f) { return getc(f); }
bool rd16(FILE* f, int* v) {
    int a = getc(f), b = getc(f);
    if (a == EOF || b == EOF) return false;
    *v = a | (b << 8);
    return true;
}

PmapColorMap* read_table(FILE* f, int n) {
    PmapColorMap* m = pmap_ColorMapNew(1, n);
    if (!m) return nullptr;
    for (int i = 0; i < n; i++) {
        int r = rd(f), g = rd(f), b = rd(f);
        if (b == EOF || g == EOF || r == EOF) {
            pmap_ColorMapFree(m);
            return nullptr;
        }
        m->red[i] = uint8_t(r);
        m->green[i] = uint8_t(g);
        m->blue[i] = uint8_t(b);
    }
    return m;
}

bool skip_blocks(FILE* f) {
    for (;;) {
        int n = rd(f);
        if (n == EOF) return false;
        if (n == 0) return true;
        for (int i = 0; i < n; i++)
            if (rd(f) == EOF) return false;
    }
}

// The image data: the sub-blocks' bytes, read whole before the picture is
// made so that its size can be held against what the data can give.
bool read_data(FILE* f, std::vector<uint8_t>* data) {
    uint8_t buf[255];
    for (;;) {
        int n = rd(f);
        if (n == EOF) return !data->empty();
        if (n == 0) return true;
        size_t got = fread(buf, 1, size_t(n), f);
        data->insert(data->end(), buf, buf + got);
        if (got < size_t(n)) return !data->empty();
    }
}

// The most pixels `bytes` bytes of LZW codes can give: codes are at least
// data bits + 1 wide, and each gives at most one pixel more than the one
// before it, up to the 4096 entries of the table.
int64_t most_pixels(size_t bytes, int code_size) {
    int64_t n = int64_t(bytes) * 8 / (std::max(code_size, 2) + 1);
    return n <= 4096 ? n * (n + 1) / 2 : n * 4096;
}

struct Decode {
    const std::vector<uint8_t>* data;
    size_t at = 0;
    pmap* p;
    int depth;
    int count;             // entries of the table (indices at or above become 0)
    uint8_t set[2];        // 1-bit: whether index 0 / 1 is a set (black) bit
    bool interlaced;
    int col = 0, row = 0;  // row: the picture row being filled
    int pass = 0;          // interlaced: passes of rows 0+8k, 4+8k, 2+4k, 1+2k
    static int source(uint8_t* b, void* u) {
        auto* d = static_cast<Decode*>(u);
        if (d->at >= d->data->size()) return 1;
        *b = (*d->data)[d->at++];
        return 0;
    }
    // The row after the current one, in the order the data gives them.
    void next_row() {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (!interlaced) { row++; return; }
        row += step[pass];
        while (row >= p->height && pass < 3) row = start[++pass];
        if (row >= p->height) row = p->height;   // every row given: the picture is full
    }
    static int sink(uint8_t b, void* u) {
        auto* d = static_cast<Decode*>(u);
        if (d->row >= d->p->height) return 1;
        int v = b < d->count ? b : 0;
        if (d->depth == 1) pmap_SetPixel(d->p, d->col, d->row, d->set[v & 1]);
        else pmap_RowPtr(d->p, d->row)[d->col] = uint8_t(v);
        if (++d->col == d->p->width) { d->col = 0; d->next_row(); }
        return 0;
    }
};

bool is_level(const PmapColorMap* m, int i, int v) { return m->red[i] == v && m->green[i] == v && m->blue[i] == v; }
// A two-colour table of black and white (either order).
bool black_and_white(const PmapColorMap* m) {
    return m->count == 2 && ((is_level(m, 0, 0) && is_level(m, 1, 255)) || (is_level(m, 0, 255) && is_level(m, 1, 0)));
}

int read_image(Reader* r) {
    FILE* f = r->f;
    int left, top, w, h;
    if (!rd16(f, &left) || !rd16(f, &top) || !rd16(f, &w) || !rd16(f, &h)) return -1;
    int packed = rd(f);
    if (packed == EOF || w == 0 || h == 0) return -1;
    PmapColorMap* local = nullptr;
    int bits = r->global_bits;
    const PmapColorMap* table = r->global;
    if (packed & 0x80) {
        bits = (packed & 7) + 1;
        if (!(local = read_table(f, 1 << bits))) return -1;
        table = local;
    }
    int code_size = rd(f);
    if (code_size < 1 || code_size > 8) {
        pmap_ColorMapFree(local);
        return -1;
    }
    bool interlaced = (packed & 0x40) != 0;
    int depth = 8;
    uint8_t set[2] = {0, 0};
    const PmapColorMap* map = table;
    if (table && black_and_white(table)) {
        depth = 1;
        pmap_OneBitFromColours(table->red[0], table->red[1], set);
        map = pmap_MonoMap;
    }
    int count = table ? table->count : 256;
    // A picture its data cannot fill is refused before it is made, and the
    // frame before it is let go first, so that only one is ever held.
    std::vector<uint8_t> data;
    bool whole = read_data(f, &data);
    if (!whole || int64_t(w) * h > most_pixels(data.size(), code_size)) {
        pmap_ColorMapFree(local);
        return -1;
    }
    pmap_Free(r->image);
    r->image = nullptr;
    pmap* p = pmap_create(w, h, depth, map);
    pmap_ColorMapFree(local);
    if (!p) return -1;
    Decode dec{&data, 0, p, depth, count, {set[0], set[1]}, interlaced};
    if (lzw_decode(code_size, 12, Decode::source, Decode::sink, nullptr, &dec) == -2) {
        pmap_Free(p);
        return -1;
    }
    r->image = p;
    return 0;
}

char g_gif_text[128];
}  // namespace

pmap* pmap_read_gif(FILE* f) {
    if (!f) return nullptr;
    uint8_t sig[6], sd[7];
    if (fread(sig, 1, 6, f) != 6 || memcmp(sig, "GIF8", 4) != 0) return nullptr;
    if (fread(sd, 1, 7, f) != 7) return nullptr;
    Reader r{f};
    r.global_bits = (sd[4] & 7) + 1;
    if ((sd[4] & 0x80) && !(r.global = read_table(f, 1 << r.global_bits))) return nullptr;
    for (;;) {
        int c = rd(f);
        if (c == EOF || c == ';') break;
        if (c == '!') {
            if (rd(f) == EOF || !skip_blocks(f)) break;
        } else if (c == ',') {
            if (read_image(&r) != 0) break;
        }
    }
    pmap_ColorMapFree(r.global);
    return r.image;
}

int pmap_gif_info(FILE* f, const char** text) {
    uint8_t h[13];
    if (!f || !pmap_PeekBytes(f, h, 13) || memcmp(h, "GIF8", 4) != 0) return 0;
    char sig[7];
    memcpy(sig, h, 6);
    sig[6] = 0;
    for (char& c : sig) if (c && (c < 32 || c > 126)) c = '?';
    snprintf(g_gif_text, sizeof g_gif_text, "%s : width  %d, height %d, depth %d", sig, h[6] | (h[7] << 8),
             h[8] | (h[9] << 8), (h[10] & 7) + 1);
    if (text) *text = g_gif_text;
    return 1;
}

int pmap_IsGif(FILE* f) {
    uint8_t h[6];
    return f && pmap_PeekBytes(f, h, 6) && memcmp(h, "GIF8", 4) == 0 ? 1 : 0;
}

int pmap_MaybeGif(FILE* f) {
    if (!f) return 0;
    int c = getc(f);
    if (c == EOF) return 0;
    ungetc(c, f);
    return c == 'G' ? 1 : 0;
}
