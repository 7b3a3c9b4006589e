// pmap_lzw.cpp - the variable-width LZW coder (GIF style, codes packed
// least significant bit first) behind compressed Sun raster data and GIF
// images.  All state lives in the call; bytes come and go by callbacks.
//
// Invariants: every table index is below its table's size; a string longer
// than the output stack (a damaged or looping code stream) ends decoding
// with -2 instead of running past the stack.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kit/glx_debug.h"
#include "raster/pmap.h"

namespace {
int default_source(uint8_t* b, void*) {
    int c = getc(glx_DebugStdin());
    if (c == EOF) return 1;
    *b = uint8_t(c);
    return 0;
}
int default_sink(uint8_t b, void*) { return putc(b, glx_DebugStdout()) == EOF ? 1 : 0; }
int default_finish(void*) { return 0; }

void clamp_params(int& data_bits, int& max_width) {
    if (max_width > 24) max_width = 24;
    if (max_width < 3) max_width = 3;
    if (max_width >= data_bits) data_bits = data_bits < 2 ? 2 : data_bits;
    else data_bits = max_width;
    if (data_bits > 8) data_bits = 8;
    if (data_bits + 1 > max_width) max_width = data_bits + 1;
}
}  // namespace

namespace {
// The decoder over a byte source (next(&b): true with a byte) and a byte
// sink (put(b): false to stop); *ended is set when the code stream ended
// (an end code or no more bytes) rather than the sink or the tables.
template <class Next, class Put>
int decode_core(int data_bits, int max_width, Next&& src, Put&& sink, bool* ended) {
    clamp_params(data_bits, max_width);
    const uint32_t size = 1u << max_width;
    const int clear = 1 << data_bits, end = clear + 1, first = clear + 2;
    auto* prefix = static_cast<int32_t*>(calloc(size, sizeof(int32_t)));
    auto* suffix = static_cast<uint8_t*>(calloc(size, 1));
    auto* stack = static_cast<uint8_t*>(malloc(size));
    if (!prefix || !suffix || !stack) {
        free(prefix); free(suffix); free(stack);
        return -2;
    }
    for (int i = 0; i < clear; i++) suffix[i] = uint8_t(i);
    uint32_t bitbuf = 0;
    int bits = 0;
    int width = data_bits + 1, next = first;
    int64_t limit = int64_t(1) << width;
    auto read_code = [&](int& code) -> bool {
        if (next >= limit) {
            if (width + 1 > max_width) width = max_width;
            else { width++; limit = int64_t(1) << width; }
        }
        while (bits < width) {
            uint8_t b;
            if (!src(&b)) return false;
            bitbuf |= uint32_t(b) << bits;
            bits += 8;
        }
        code = int(bitbuf & ((1u << width) - 1));
        bitbuf >>= width;
        bits -= width;
        return true;
    };
    // Sends the string of `code` (plus `extra` when non-negative); returns
    // its first byte, or -1 on sink refusal, -2 on overflow.
    auto emit = [&](int code, int extra, int* first_byte) -> int {
        uint32_t sp = 0;
        int c = code;
        while (c >= clear) {
            if (sp >= size || c >= int(size)) return -2;
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        if (sp >= size) return -2;
        stack[sp++] = uint8_t(c);
        *first_byte = c;
        while (sp > 0)
            if (!sink(stack[--sp])) return -1;
        if (extra >= 0 && !sink(uint8_t(extra))) return -1;
        return 0;
    };
    int result = 0, prev = -1, code = 0;
    bool normal = true;
    for (;;) {
        if (prev < 0) {
            do {
                if (!read_code(code)) goto done;
            } while (code == clear);
            if (code == end) goto done;
            if (code >= clear) code &= clear - 1;   // a first code must be a root
            if (!sink(uint8_t(code))) { result = -1; normal = false; goto done; }
            prev = code;
            continue;
        }
        if (!read_code(code) || code == end) break;
        if (code == clear) {
            width = data_bits + 1;
            limit = int64_t(1) << width;
            next = first;
            memset(prefix, 0, size * sizeof(int32_t));
            prev = -1;
            continue;
        }
        int fb = 0, st;
        if (code < next) {
            st = emit(code, -1, &fb);
        } else {
            st = emit(prev, -2, &fb);
            if (st == 0 && !sink(uint8_t(fb))) st = -1;
        }
        if (st) { result = st; normal = false; break; }
        if (next < limit && next < int(size)) {
            prefix[next] = prev;
            suffix[next] = uint8_t(fb);
        }
        if (next < INT32_MAX) next++;
        prev = code;
    }
done:
    *ended = normal;
    free(prefix);
    free(suffix);
    free(stack);
    return result;
}
}  // namespace

int lzw_decode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user) {
    if (!src) src = default_source;
    if (!sink) sink = default_sink;
    if (!fin) fin = default_finish;
    bool ended = false;
    int result = decode_core(
        data_bits, max_width, [&](uint8_t* b) { return src(b, user) == 0; },
        [&](uint8_t b) { return sink(b, user) == 0; }, &ended);
    if (ended) fin(user);
    return result;
}

int lzw_decode_blocks(int data_bits, int max_width, LzwBlockSource src, LzwBlockSink sink, void* user) {
    if (!src || !sink) return -1;
    const uint8_t* at = nullptr;
    const uint8_t* stop = nullptr;
    bool done = false, refused = false, ended = false;
    uint8_t out[8192];
    size_t n = 0;
    int result = decode_core(
        data_bits, max_width,
        [&](uint8_t* b) {
            while (at == stop) {
                if (done) return false;
                size_t size = 0;
                if (src(&at, &size, user) != 0 || !at) {
                    done = true;
                    at = stop = nullptr;
                    return false;
                }
                stop = at + size;
            }
            *b = *at++;
            return true;
        },
        [&](uint8_t b) {
            out[n++] = b;
            if (n == sizeof out) {
                if (sink(out, n, user) != 0) refused = true;
                n = 0;
            }
            return !refused;
        },
        &ended);
    if (refused) return -1;
    if (n && sink(out, n, user) != 0) return -1;
    return result;
}

namespace {
// The string table of the encoder: (prefix code, byte) -> code, in an
// open-addressed table of twice the codes' number (a power of two, probed
// in steps of one).  Entries of an earlier generation are empty, so that
// starting again after a clear code costs nothing.
struct LzwTable {
    struct Slot {
        uint32_t key;      // prefix << 8 | byte
        int32_t code;
        uint32_t gen;
    };
    Slot* slots = nullptr;
    uint32_t mask = 0;
    int shift = 0;
    uint32_t gen = 0;
    bool init(int max_width) {
        int bits = max_width + 1;
        slots = static_cast<Slot*>(calloc(size_t(1) << bits, sizeof(Slot)));
        mask = (1u << bits) - 1;
        shift = 32 - bits;
        return slots != nullptr;
    }
    ~LzwTable() { free(slots); }
    void clear() {
        if (++gen == 0) {   // generations wrapped: empty every slot once
            memset(slots, 0, (size_t(mask) + 1) * sizeof(Slot));
            gen = 1;
        }
    }
    uint32_t home(uint32_t key) const { return (key * 0x9E3779B1u) >> shift; }
    int32_t find(uint32_t key) const {
        for (uint32_t h = home(key);; h = (h + 1) & mask) {
            const Slot& e = slots[h];
            if (e.gen != gen) return -1;
            if (e.key == key) return e.code;
        }
    }
    void insert(uint32_t key, int32_t code) {
        uint32_t h = home(key);
        while (slots[h].gen == gen) h = (h + 1) & mask;
        slots[h] = Slot{key, code, gen};
    }
};

// The encoder over a byte source (next(&b): true with a byte) and a byte
// sink (emit(b): false to stop).  Codes, widths and clear codes are those
// of the GIF scheme: a code grows a bit when the next one would not fit,
// and at the widest the table starts again after a clear code.
template <class Next, class Emit>
int encode_core(int data_bits, int max_width, Next&& next, Emit&& emit) {
    clamp_params(data_bits, max_width);
    LzwTable table;
    if (!table.init(max_width)) return -2;
    const int clear = 1 << data_bits, end = clear + 1, first = clear + 2;
    int width = 0, next_code = 0;
    int64_t limit = 0;
    auto reset = [&]() {
        table.clear();
        width = data_bits + 1;
        limit = int64_t(1) << width;
        next_code = first;
    };
    uint64_t bitbuf = 0;
    int bits = 0;
    bool failed = false;
    auto put = [&](int code) {
        bitbuf |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            if (!failed && !emit(uint8_t(bitbuf & 255))) failed = true;
            bitbuf >>= 8;
            bits -= 8;
        }
    };
    reset();
    put(clear);
    int32_t cur = -1;   // current string's code; -1 while empty
    uint8_t b;
    const int mask = clear - 1;
    while (!failed && next(&b)) {
        int c = b & mask;
        if (cur < 0) {   // the single bytes are the first codes
            cur = c;
            continue;
        }
        const uint32_t key = uint32_t(cur) << 8 | uint32_t(c);
        int32_t f = table.find(key);
        if (f >= 0) {
            cur = f;
            continue;
        }
        put(cur);
        if (next_code < limit - 1 || (next_code == limit - 1 && width < max_width)) {
            table.insert(key, next_code++);
        } else {
            width++;
            limit <<= 1;
            if (width <= max_width) {
                table.insert(key, next_code++);
            } else {
                width = max_width;
                put(clear);
                reset();
            }
        }
        cur = c;
    }
    if (!failed) {
        put(cur < 0 ? 0 : cur);
        put(end);
        if (bits > 0 && !failed && !emit(uint8_t(bitbuf & 255))) failed = true;
    }
    return failed ? -1 : 0;
}
}  // namespace

int lzw_encode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user) {
    if (!src) src = default_source;
    if (!sink) sink = default_sink;
    if (!fin) fin = default_finish;
    int result = encode_core(
        data_bits, max_width, [&](uint8_t* b) { return src(b, user) == 0; },
        [&](uint8_t b) { return sink(b, user) == 0; });
    if (result == 0 && fin(user) != 0) result = -1;
    return result;
}

int lzw_encode_blocks(int data_bits, int max_width, LzwBlockSource src, LzwBlockSink sink, void* user) {
    if (!src || !sink) return -1;
    const uint8_t* at = nullptr;
    const uint8_t* stop = nullptr;
    bool ended = false;
    uint8_t out[8192];
    size_t n = 0;
    bool sink_failed = false;
    int result = encode_core(
        data_bits, max_width,
        [&](uint8_t* b) {
            while (at == stop) {
                if (ended) return false;
                size_t size = 0;
                if (src(&at, &size, user) != 0 || !at) {
                    ended = true;
                    at = stop = nullptr;
                    return false;
                }
                stop = at + size;
            }
            *b = *at++;
            return true;
        },
        [&](uint8_t b) {
            out[n++] = b;
            if (n == sizeof out) {
                if (sink(out, n, user) != 0) sink_failed = true;
                n = 0;
            }
            return !sink_failed;
        });
    if (result == -2) return -2;
    if (result == 0 && n && sink(out, n, user) != 0) result = -1;
    return sink_failed ? -1 : result;
}

// The decoder of compressed Sun raster data (8 data bits, codes up to 12
// bits) from memory into memory.  A code's string is kept as where it was
// first written in the output and its length, so a code costs a copy of
// its string instead of a walk down the prefix chain a byte at a time.
// It gives the bytes of the general decoder for every stream whose codes
// never name a string not yet made (what every coder writes); on the first
// code that does, it answers 1 and the caller decodes with lzw_decode_blocks,
// whose handling of such streams stays the one rule.
//
// Every code takes one road: a root's string is its byte in a table of
// the 256 bytes, a made string lies in the output, and both are copied
// eight bytes at a time (most strings are that short); the clear and end
// codes have strings of no length, which sends them, the code one past
// the last string made and any other code to the rare road.  The input is
// read eight bytes at a time into the bit buffer, which is topped up
// before every code.
namespace {
struct RootBytes {
    uint8_t b[256 + 8];
    RootBytes() {
        for (int i = 0; i < 256; i++) b[i] = uint8_t(i);
        memset(b + 256, 0, 8);
    }
};
const RootBytes kRootBytes;
}  // namespace

int lzw_decode_memory(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* produced) {
    constexpr int kClear = 256, kEnd = 257, kFirst = 258, kMaxWidth = 12, kSize = 1 << kMaxWidth;
    struct Entry { const uint8_t* from; size_t len; };
    Entry table[kSize];
    for (int i = 0; i < 256; i++) table[i] = Entry{kRootBytes.b + i, 1};
    table[kClear] = table[kEnd] = Entry{kRootBytes.b, 0};
    const uint8_t* const in_end = in + n;
    uint64_t bitbuf = 0;
    int bits = 0, width = 9, next = kFirst;
    int limit = 1 << width;
    size_t pos = 0;
    int prev = -1;
    size_t prev_at = 0, prev_len = 0;
    *produced = 0;
    // Copies len bytes that end at or before dst, eight at a time through
    // a register (the buffer has eight spare bytes after cap, the table of
    // roots eight after its last).
    auto copy = [](uint8_t* dst, const uint8_t* src, size_t len) {
        uint64_t v;
        memcpy(&v, src, 8);
        memcpy(dst, &v, 8);
        for (size_t k = 8; k < len; k += 8) {
            memcpy(&v, src + k, 8);
            memcpy(dst + k, &v, 8);
        }
    };
    for (;;) {
        // The next code, widening first as the general decoder does.
        if (next >= limit && width < kMaxWidth) limit = 1 << ++width;
        if (in_end - in >= 8) {
            uint64_t v;
            memcpy(&v, in, 8);
            bitbuf |= v << bits;
            in += (63 - bits) >> 3;
            bits |= 56;
        } else if (bits < width) {
            while (bits <= 56 && in < in_end) {
                bitbuf |= uint64_t(*in++) << bits;
                bits += 8;
            }
            if (bits < width) break;   // the bytes ran out: the stream ended
        }
        const int code = int(bitbuf & ((1u << width) - 1));
        bitbuf >>= width;
        bits -= width;
        size_t len;
        if (code < next && table[code].len > 0) {   // entries from `next` on are not read
            const Entry e = table[code];
            len = e.len;
            if (len > cap - pos) return -1;
            copy(out + pos, e.from, len);
        } else if (code == kClear) {
            width = 9;
            limit = 1 << width;
            next = kFirst;
            prev = -1;
            continue;
        } else if (code == kEnd) {
            break;
        } else if (code == next && prev >= 0) {
            // The string of the previous code and its own first byte.
            len = prev_len + 1;
            if (len > cap - pos) return -1;
            copy(out + pos, out + prev_at, prev_len);
            out[pos + prev_len] = out[prev_at];
        } else {
            return 1;   // a first code that is not a root, or a string not made yet
        }
        if (prev >= 0) {
            if (next < kSize) table[next] = Entry{out + prev_at, prev_len + 1};
            next++;
        }
        prev = code;
        prev_at = pos;
        prev_len = len;
        pos += len;
        if (pos > UINT32_MAX - kSize) return 1;
    }
    *produced = pos;
    return 0;
}
