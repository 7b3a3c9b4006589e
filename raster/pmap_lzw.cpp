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
#include "core/hash.h"
#include "kit/glx_debug.h"
#include "core/util_str.h"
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

int lzw_decode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user) {
    if (!src) src = default_source;
    if (!sink) sink = default_sink;
    if (!fin) fin = default_finish;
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
            if (src(&b, user) != 0) return false;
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
            if (sink(stack[--sp], user) != 0) return -1;
        if (extra >= 0 && sink(uint8_t(extra), user) != 0) return -1;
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
            if (sink(uint8_t(code), user) != 0) { result = -1; normal = false; goto done; }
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
            if (st == 0 && sink(uint8_t(fb), user) != 0) st = -1;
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
    if (normal) fin(user);
    free(prefix);
    free(suffix);
    free(stack);
    return result;
}

int lzw_encode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user) {
    if (!src) src = default_source;
    if (!sink) sink = default_sink;
    if (!fin) fin = default_finish;
    clamp_params(data_bits, max_width);
    const uint32_t tsize = (1u << max_width) + 1;
    const uint32_t hsize = util_next_prime(1u << (max_width + 1));
    struct Entry { int32_t prefix; int32_t suffix; int32_t code; };
    auto* table = static_cast<Entry*>(malloc(sizeof(Entry) * tsize));
    auto* hash = static_cast<int32_t*>(malloc(sizeof(int32_t) * hsize));
    if (!table || !hash) {
        free(table); free(hash);
        return -2;
    }
    const int clear = 1 << data_bits, end = clear + 1, first = clear + 2;
    int width = 0, next = 0;
    int64_t limit = 0;
    uint32_t nentries = 0;
    auto key_hash = [&](int32_t p, int32_t s) {
        int32_t k[2] = {p, s};
        return hash_bytes(k, sizeof k, hsize);
    };
    auto find = [&](int32_t p, int32_t s) -> int32_t {
        uint32_t h = key_hash(p, s);
        for (;;) {
            int32_t e = hash[h];
            if (e < 0) return -1;
            if (table[e].prefix == p && table[e].suffix == s) return table[e].code;
            h = (h + 3) % hsize;
        }
    };
    auto insert = [&](int32_t p, int32_t s, int32_t code) {
        if (nentries >= tsize) return;
        uint32_t h = key_hash(p, s);
        while (hash[h] >= 0) h = (h + 3) % hsize;
        table[nentries] = Entry{p, s, code};
        hash[h] = int32_t(nentries++);
    };
    auto reset = [&]() {
        for (uint32_t i = 0; i < hsize; i++) hash[i] = -1;
        nentries = 0;
        for (int c = 0; c < first; c++) insert(-1, c, c);
        width = data_bits + 1;
        limit = int64_t(1) << width;
        next = first;
    };
    uint64_t bitbuf = 0;
    int bits = 0;
    bool failed = false;
    auto put = [&](int code) {
        bitbuf |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            if (!failed && sink(uint8_t(bitbuf & 255), user) != 0) failed = true;
            bitbuf >>= 8;
            bits -= 8;
        }
    };
    reset();
    put(clear);
    int32_t cur = -1;   // current string's code; -1 while empty
    uint8_t b;
    const int mask = clear - 1;
    while (!failed && src(&b, user) == 0) {
        int c = b & mask;
        int32_t f = find(cur, c);
        if (f >= 0) { cur = f; continue; }
        put(cur);
        if (next < limit - 1 || (next == limit - 1 && width < max_width)) {
            insert(cur, c, next++);
        } else {
            width++;
            limit <<= 1;
            if (width <= max_width) {
                insert(cur, c, next++);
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
        if (bits > 0 && !failed && sink(uint8_t(bitbuf & 255), user) != 0) failed = true;
    }
    int result = failed ? -1 : 0;
    if (!failed && fin(user) != 0) result = -1;
    free(table);
    free(hash);
    return result;
}
