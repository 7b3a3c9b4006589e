// pmap_sun.cpp - Sun raster files: the header with its colour map, the
// standard (1), byte-encoded (2), LZW (10000) and planar (10001) data, the
// reader, the writer and the two probes of file-type detection.
//
// Invariants: every header field is checked before use (magic, sizes,
// depth 1/4/8/24/32, or 16 for the row types, map type and length, data
// type); a picture whose data cannot fill it (the declared length, or the
// bytes the file still holds, is too short for its rows even at the
// coder's best ratio) is refused before its storage is allocated, and a
// size whose pixel storage does not fit is refused by pmap_create; the
// reader never reads past the header's data length (plain rows: past
// their own length with the filling), and leaves the stream right after
// the image data so a record that follows can be read.  The
// stream stays the caller's: it is neither rewound nor closed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/stat.h>
#include "core/qxdr.h"
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

namespace {
constexpr uint32_t kMagic = 0x59a66a95;
constexpr int64_t kMaxMapBytes = 3 * 65536;

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8) | p[3]; }
void put32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }

int64_t row_bytes(int depth, int width) { return ((int64_t(depth) * width + 15) / 8) & ~int64_t(1); }
int64_t type1_length(int depth, int width, int height) {
    return ((int64_t(depth) * width + 15) / 16) * 2 * height;
}
// 16-bit rows have no planar form.
bool depth_ok(int64_t d, int64_t type) {
    return d == 1 || d == 4 || d == 8 || d == 24 || d == 32 || (d == 16 && type != 10001);
}


// The most bytes of rows that `length` bytes of data of the type can
// give: a byte-encoded run of three bytes gives at most 256; each LZW code
// (9 bits or more) gives at most one byte more than the one before it,
// and no string is longer than the 4096 entries of the table.
int64_t most_row_bytes(int type, int64_t length) {
    switch (type) {
    case 2: return (length + 2) / 3 * 256;
    case 10000: {
        int64_t n = length * 8 / 9;
        return n <= 4096 ? n * (n + 1) / 2 : n * 4096;
    }
    default: return length;
    }
}

// Reads at most `remaining` bytes of image data, in pieces.
struct DataReader {
    DataReader(FILE* file, int64_t length) : f(file), remaining(length) {}
    FILE* f;
    int64_t remaining;
    uint8_t buf[4096];
    size_t pos = 0, len = 0;
    bool error = false;
    int get(uint8_t* b) {
        if (pos == len) {
            if (remaining <= 0) return 1;
            size_t n = size_t(std::min<int64_t>(remaining, sizeof buf));
            if (!qxdr_read_bytes(f, buf, n)) { error = true; remaining = 0; return 1; }
            remaining -= int64_t(n);
            pos = 0;
            len = n;
        }
        *b = buf[pos++];
        return 0;
    }
    // The rest of the buffer, or the next one: 0 with a block, 1 at the end.
    int block(const uint8_t** data, size_t* size) {
        if (pos == len) {
            uint8_t b;
            if (get(&b)) return 1;
            pos--;
        }
        *data = buf + pos;
        *size = len - pos;
        pos = len;
        return 0;
    }
    // Skips what is left of the data so the stream ends after it.
    bool skip_rest() {
        while (remaining > 0) {
            size_t n = size_t(std::min<int64_t>(remaining, sizeof buf));
            if (!qxdr_read_bytes(f, buf, n)) return false;
            remaining -= int64_t(n);
        }
        return true;
    }
};

struct RowFill {
    pmap* p;
    int64_t rb;
    int row = 0;
    int64_t col = 0;
    // A block of bytes into the rows; 1 (nothing more taken) when they
    // would run past the last row.
    static int put(const uint8_t* data, size_t size, void* u) {
        auto* r = static_cast<RowFill*>(u);
        while (size > 0) {
            if (r->row >= r->p->height) return 1;
            size_t k = size_t(std::min<int64_t>(int64_t(size), r->rb - r->col));
            memcpy(pmap_RowPtr(r->p, r->row) + r->col, data, k);
            data += k;
            size -= k;
            r->col += int64_t(k);
            if (r->col == r->rb) { r->col = 0; r->row++; }
        }
        return 0;
    }
};
}  // namespace

bool pmap_SunHeaderFields(const uint8_t h[32], int64_t left, PmapSunHeader* out) {
    uint32_t v[8];
    for (int i = 0; i < 8; i++) v[i] = be32(h + 4 * i);
    if (v[0] != kMagic || v[1] == 0 || v[2] == 0 || v[3] == 0 || v[4] == 0) return false;
    if (v[1] > INT32_MAX || v[2] > INT32_MAX || v[4] > INT32_MAX || !depth_ok(v[3], v[5])) return false;
    if (v[5] != 1 && v[5] != 2 && v[5] != 10000 && v[5] != 10001) return false;
    if (v[6] != 0 && v[6] != 1) return false;
    if (v[6] == 1 && v[7] != 0 && (v[7] < 3 || v[7] > kMaxMapBytes)) return false;
    // Data that cannot fill the rows: refused before anything is allocated.
    int64_t need = type1_length(int(v[3]), int(v[1]), int(v[2]));
    // Plain rows are read whole, with their filling to an even length,
    // also when the declared length counts the rows without it (as
    // ImageMagick writes it for odd row lengths).  The planes of 24 and 32
    // bits hold exactly their pixels' bytes, which may be fewer than the
    // length declared by the row formula.
    bool plain = v[5] == 1 || (v[5] == 10001 && v[3] <= 8);
    int64_t data = v[5] == 10001 && v[3] > 8 ? int64_t(v[1]) * v[2] * (v[3] / 8)
                 : plain                     ? std::max<int64_t>(v[4], need)
                                             : int64_t(v[4]);
    if (left >= 0 && data > left - (v[6] == 1 ? int64_t(v[7]) : 0)) return false;
    if (!plain && most_row_bytes(int(v[5]), int64_t(v[4])) < need) return false;
    out->width = int32_t(v[1]);
    out->height = int32_t(v[2]);
    out->depth = int(v[3]);
    out->length = int32_t(v[4]);
    out->type = int(v[5]);
    out->map_bytes = v[6] == 1 ? int64_t(v[7]) : 0;
    out->data_bytes = data;
    return true;
}

pmap* pmap_read_sun_header(FILE* f, int* type, int32_t* length) {
    uint8_t h[32];
    if (!f || !qxdr_read_bytes(f, h, 32)) return nullptr;
    PmapSunHeader sh;
    if (!pmap_SunHeaderFields(h, pmap_StreamLeft(f), &sh)) return nullptr;
    uint32_t v[8];
    for (int i = 0; i < 8; i++) v[i] = be32(h + 4 * i);
    PmapColorMap* map = nullptr;
    if (v[6] == 1) {
        if (v[7] != 0) {
            int n = int(v[7] / 3);
            map = pmap_ColorMapNew(1, n);
            if (!map) return nullptr;
            // A length that is not a multiple of 3: the extra bytes follow
            // the three arrays and are skipped.
            uint8_t extra[2];
            if (!qxdr_read_bytes(f, map->red, size_t(n)) || !qxdr_read_bytes(f, map->green, size_t(n)) ||
                !qxdr_read_bytes(f, map->blue, size_t(n)) ||
                (v[7] % 3 && !qxdr_read_bytes(f, extra, v[7] % 3))) {
                pmap_ColorMapFree(map);
                return nullptr;
            }
            if (pmap_ColorMapEqual(map, pmap_DefaultPalette)) { pmap_ColorMapFree(map); map = pmap_DefaultPalette; }
            else if (pmap_ColorMapEqual(map, pmap_GreyMap)) { pmap_ColorMapFree(map); map = pmap_GreyMap; }
        }
    }
    pmap* p = pmap_create(int(v[1]), int(v[2]), int(v[3]), map);
    pmap_ColorMapFree(map);
    if (!p) return nullptr;
    if (type) *type = int(v[5]);
    if (length) *length = int32_t(v[4]);
    return p;
}

int pmap_SunReadData(FILE* f, pmap* p, int type, int32_t length) {
    if (!f || !p) return -1;
    int64_t rb = row_bytes(p->depth, p->width);
    switch (type) {
    case 1: {
        // The rows whole (a short read fails), whatever length is declared;
        // a longer length's remaining bytes are skipped.
        for (int y = 0; y < p->height; y++)
            if (!qxdr_read_bytes(f, pmap_RowPtr(p, y) + int64_t(p->xoff) * p->depth / 8, size_t(rb))) return -1;
        DataReader rest(f, std::max<int64_t>(int64_t(length) - rb * p->height, 0));
        return rest.skip_rest() ? 0 : -1;
    }
    case 2: {
        DataReader in(f, length);
        uint8_t value = 0;
        int pending = 0;
        for (int y = 0; y < p->height; y++) {
            uint8_t* row = pmap_RowPtr(p, y);
            for (int64_t k = 0; k < rb; k++) {
                if (pending > 0) { row[k] = value; pending--; continue; }
                uint8_t b;
                if (in.get(&b)) return -1;
                if (b == 128) {
                    uint8_t n;
                    if (in.get(&n)) return -1;
                    if (n == 0) { row[k] = 128; continue; }
                    if (in.get(&value)) return -1;
                    row[k] = value;
                    pending = n;
                } else {
                    row[k] = b;
                }
            }
        }
        return in.skip_rest() ? 0 : -1;
    }
    case 10000: {
        DataReader in(f, length);
        RowFill fill{p, rb};
        // The sink needs the row state and the source the reader: one user
        // word carries both.  Bytes go both ways in blocks.
        struct Both { DataReader* in; RowFill* fill; } both{&in, &fill};
        int r = lzw_decode_blocks(
            8, 12,
            [](const uint8_t** data, size_t* size, void* u) { return static_cast<Both*>(u)->in->block(data, size); },
            [](const uint8_t* data, size_t size, void* u) { return RowFill::put(data, size, static_cast<Both*>(u)->fill); },
            &both);
        if (r != 0 || in.error) return -1;
        return in.skip_rest() ? 0 : -1;
    }
    case 10001: {
        if (p->depth <= 8) return pmap_SunReadData(f, p, 1, length);
        if (p->depth != 24 && p->depth != 32) return -1;
        if (int64_t(length) < type1_length(p->depth, p->width, p->height)) return -1;
        int bpp = p->depth / 8;
        int64_t rows_per = std::max<int64_t>(1, 16384 / p->width);
        std::vector<uint8_t> buf(size_t(rows_per * p->width));
        for (int plane = 0; plane < bpp; plane++)
            for (int y = 0; y < p->height; y += int(rows_per)) {
                int64_t n = std::min<int64_t>(rows_per, p->height - y);
                if (!qxdr_read_bytes(f, buf.data(), size_t(n * p->width))) return -1;
                for (int64_t r = 0; r < n; r++) {
                    uint8_t* row = pmap_RowPtr(p, int(y + r)) + int64_t(p->xoff) * bpp;
                    const uint8_t* src = buf.data() + r * p->width;
                    for (int x = 0; x < p->width; x++) row[int64_t(x) * bpp + plane] = src[x];
                }
            }
        return 0;
    }
    default: return -1;
    }
}

pmap* pmap_read_sun(FILE* f) {
    int type = 0;
    int32_t length = 0;
    pmap* p = pmap_read_sun_header(f, &type, &length);
    if (!p) return nullptr;
    if (pmap_SunReadData(f, p, type, length) != 0) {
        pmap_Free(p);
        return nullptr;
    }
    // 1 bit: a map only tells which value is black (the darker colour); the
    // pmap follows the library's rule (set is black) with the mono map.
    if (p->depth == 1 && p->cmap && p->cmap != pmap_MonoMap) {
        const PmapColorMap* m = p->cmap;
        if (m->count >= 2) {
            uint8_t set[2];
            pmap_OneBitFromColours(pmap_Grey(m->red[0], m->green[0], m->blue[0]),
                                   pmap_Grey(m->red[1], m->green[1], m->blue[1]), set);
            if (set[0] && !set[1]) p->ops->rop_copy(p, 0, 0, p->width, p->height, pmap_Op(5), nullptr, 0, 0);
        }
        pmap_ColorMapFree(p->cmap);
        p->cmap = pmap_MonoMap;
    }
    return p;
}

// ---- writing ------------------------------------------------------------------------------------------
namespace {
struct Out {
    explicit Out(FILE* file) : f(file) {}
    FILE* f;              // null: count only
    int64_t count = 0;
    bool failed = false;
    uint8_t buf[1024];
    size_t n = 0;
    void flush() {
        if (f && n && !failed && !qxdr_write_bytes(f, buf, n)) failed = true;
        n = 0;
    }
    void put(uint8_t b) {
        count++;
        if (!f) return;
        buf[n++] = b;
        if (n > 1020) flush();
    }
    void put(const uint8_t* b, size_t size) {
        flush();
        count += int64_t(size);
        if (f && size && !failed && !qxdr_write_bytes(f, b, size)) failed = true;
    }
};

// The type-1 bytes of row y (pixel bytes, zero filling up to the row
// bytes); a window whose rows start inside a byte is packed pixel by pixel.
const uint8_t* row_of(const pmap* p, int y, std::vector<uint8_t>& buf) {
    int64_t rb = row_bytes(p->depth, p->width), pix = (int64_t(p->depth) * p->width + 7) / 8;
    buf.assign(size_t(rb), 0);
    if ((int64_t(p->xoff) * p->depth) % 8 == 0) {
        memcpy(buf.data(), pmap_RowPtr(p, y) + int64_t(p->xoff) * p->depth / 8, size_t(pix));
    } else {
        pmap* packed = pmap_create(p->width, 1, p->depth, nullptr);
        if (packed) {
            for (int x = 0; x < p->width; x++) pmap_SetPixel(packed, x, 0, pmap_GetPixel(p, x, y));
            memcpy(buf.data(), packed->pixels, size_t(pix));
            pmap_Free(packed);
        }
    }
    // Bits past the last pixel of a row are written as zeros.
    int tail = int((int64_t(p->depth) * p->width) % 8);
    if (tail) buf[size_t(pix - 1)] &= uint8_t(0xFF << (8 - tail));
    return buf.data();
}

// Walks the bytes of the type-1 rows.
template <class Fn>
void each_row_byte(const pmap* p, Fn&& fn) {
    int64_t rb = row_bytes(p->depth, p->width);
    std::vector<uint8_t> buf;
    for (int y = 0; y < p->height; y++) {
        const uint8_t* row = row_of(p, y, buf);
        for (int64_t k = 0; k < rb; k++) fn(row[k]);
    }
}

int64_t write_rle(FILE* f, const pmap* p) {
    Out o(f);
    int value = -1;
    int run = 0;
    auto flush_run = [&]() {
        if (run == 0) return;
        if (run == 1) {
            if (value == 128) { o.put(128); o.put(0); } else o.put(uint8_t(value));
        } else if (run == 2 && value != 128) {
            o.put(uint8_t(value)); o.put(uint8_t(value));
        } else {
            o.put(128); o.put(uint8_t(run - 1)); o.put(uint8_t(value));
        }
        run = 0;
    };
    each_row_byte(p, [&](uint8_t b) {
        if (run > 0 && b == value) {
            if (++run == 256) { o.put(128); o.put(255); o.put(uint8_t(value)); run = 0; }
            return;
        }
        flush_run();
        value = b;
        run = 1;
    });
    flush_run();
    o.flush();
    return o.failed ? 0 : o.count;
}

int64_t write_lzw(FILE* f, const pmap* p) {
    // The rows go to the coder a row at a time, its bytes come back in
    // blocks.
    struct Both {
        const pmap* p;
        int y;
        std::vector<uint8_t> buf;
        Out* o;
    };
    Out o(f);
    Both both{p, 0, {}, &o};
    int r = lzw_encode_blocks(
        8, 12,
        [](const uint8_t** data, size_t* size, void* u) {
            auto* b = static_cast<Both*>(u);
            if (b->y >= b->p->height) return 1;
            *data = row_of(b->p, b->y++, b->buf);
            *size = b->buf.size();
            return 0;
        },
        [](const uint8_t* data, size_t size, void* u) {
            Out* out = static_cast<Both*>(u)->o;
            out->put(data, size);
            return out->failed ? 1 : 0;
        },
        &both);
    o.flush();
    return (r != 0 || o.failed) ? 0 : o.count;
}

int64_t write_type1(FILE* f, const pmap* p) {
    Out o(f);
    each_row_byte(p, [&](uint8_t b) { o.put(b); });
    o.flush();
    return o.failed ? 0 : o.count;
}

int64_t write_planes(FILE* f, const pmap* p) {
    if (p->depth <= 8) return write_type1(f, p);
    if (p->depth != 24 && p->depth != 32) return 0;
    int bpp = p->depth / 8;
    int64_t rows_per = std::max<int64_t>(1, 16384 / p->width);
    std::vector<uint8_t> buf(size_t(rows_per * p->width));
    for (int plane = 0; plane < bpp; plane++)
        for (int y = 0; y < p->height; y += int(rows_per)) {
            int64_t n = std::min<int64_t>(rows_per, p->height - y);
            for (int64_t r = 0; r < n; r++) {
                const uint8_t* row = pmap_RowPtr(p, int(y + r)) + int64_t(p->xoff) * bpp;
                for (int x = 0; x < p->width; x++) buf[size_t(r * p->width + x)] = row[int64_t(x) * bpp + plane];
            }
            if (!qxdr_write_bytes(f, buf.data(), size_t(n * p->width))) return 0;
        }
    return type1_length(p->depth, p->width, p->height);
}
}  // namespace

int pmap_write_sun(FILE* f, const pmap* p, int type) {
    if (!f || !p) return -1;
    // A picture still held as it was read goes out as it came in.
    if (int held = pmap_WriteHeld(f, p, type)) return held > 0 ? 0 : -1;
    if (type != 1 && type != 2 && type != 10000 && type != 10001) return -1;
    if (!depth_ok(p->depth, type) || p->width <= 0 || p->height <= 0) return -1;
    int64_t length;
    if (type == 1 || type == 10001) length = type1_length(p->depth, p->width, p->height);
    else length = type == 2 ? write_rle(nullptr, p) : write_lzw(nullptr, p);
    if (length <= 0 || length > INT32_MAX) return -1;
    if (p->cmap && p->cmap->kind != 1) return -1;
    // 1-bit pixels are written without a map: 1 is black for every reader.
    const PmapColorMap* map = p->depth == 1 ? nullptr : p->cmap;
    uint8_t h[32];
    put32(h, kMagic);
    put32(h + 4, uint32_t(p->width));
    put32(h + 8, uint32_t(p->height));
    put32(h + 12, uint32_t(p->depth));
    put32(h + 16, uint32_t(length));
    put32(h + 20, uint32_t(type));
    put32(h + 24, map ? 1 : 0);
    put32(h + 28, map ? uint32_t(3 * map->count) : 0);
    if (fwrite(h, 1, 32, f) != 32) return -1;
    if (map) {
        size_t n = size_t(map->count);
        if (fwrite(map->red, 1, n, f) != n || fwrite(map->green, 1, n, f) != n ||
            fwrite(map->blue, 1, n, f) != n)
            return -1;
    }
    int64_t written;
    switch (type) {
    case 1: written = write_type1(f, p); break;
    case 2: written = write_rle(f, p); break;
    case 10000: written = write_lzw(f, p); break;
    default: written = write_planes(f, p); break;
    }
    if (fflush(f) != 0) return -1;
    return written > 0 ? 0 : -1;
}

int pmap_write_sun_file(const char* name, const pmap* p) {
    FILE* f = name ? fopen(name, "wb") : nullptr;
    if (!f) return -1;
    int r = pmap_write_sun(f, p, 1);
    if (fclose(f) != 0) r = -1;
    return r;
}

// ---- probes -------------------------------------------------------------------------------------------
bool pmap_PeekBytes(FILE* f, uint8_t* buf, size_t n) {
    long pos = ftell(f);
    if (pos < 0) return false;
    size_t got = fread(buf, 1, n, f);
    clearerr(f);
    fseek(f, pos, SEEK_SET);
    return got == n;
}

namespace {
char g_sun_text[160];
}  // namespace

int pmap_SunInfo(FILE* f, const char** text) {
    uint8_t h[32];
    if (!f || !pmap_PeekBytes(f, h, 32)) return 0;
    if (be32(h) != kMagic || !be32(h + 4) || !be32(h + 8) || !be32(h + 12) || !be32(h + 16)) return 0;
    snprintf(g_sun_text, sizeof g_sun_text, "%s : width  %d, height %d pixels %d, depth %d", "Sun Raster",
             int(be32(h + 4)), int(be32(h + 8)), int(be32(h + 16)), int(be32(h + 12)));
    if (text) *text = g_sun_text;
    return 1;
}

int pmap_IsSunRaster(FILE* f) {
    uint8_t h[32];
    return f && pmap_PeekBytes(f, h, 32) && be32(h) == kMagic ? 1 : 0;
}

// Bytes left in the stream after its position; -1 when that cannot be
// known (not a regular file).
int64_t pmap_StreamLeft(FILE* f) {
    struct stat st;
    int fd = fileno(f);
    long pos = ftell(f);
    if (fd < 0 || pos < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::max<int64_t>(0, int64_t(st.st_size) - pos);
}
