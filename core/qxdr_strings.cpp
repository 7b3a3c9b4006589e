// qxdr_strings.cpp - strings, shared or plain, and the packed text they
// travel in.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_internal.h"
#include "core/qxdr_inline.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// ---- packed text --------------------------------------------------------------------------
enum { CHUNK_TEXT = 4096, CHUNK_BUFFER = 8192 };

static int write_text(QxdrStream* s, const char* text, uint32_t len, int packed) {
    if (len == 0) return 0;
    if (!packed) return put(s, text, len);
    unsigned char buf[CHUNK_BUFFER];
    for (uint32_t off = 0; off < len; off += CHUNK_TEXT) {
        uint32_t n = len - off < (uint32_t)CHUNK_TEXT ? len - off : (uint32_t)CHUNK_TEXT;
#ifdef __GLIBC__
        // Packed straight into the stdio buffer, behind its nibble count,
        // when the buffer has room for the longest packing of the chunk.
        FILE* f = s->file;
        if (f->_IO_write_end - f->_IO_write_ptr >= (ptrdiff_t)(4 + (size_t)n * 3 / 2 + 1)) {
            unsigned char* d = (unsigned char*)f->_IO_write_ptr;
            uint32_t nib = util_pack_nibbles(text + off, n, d + 4);
            kv_store_be32(d, nib);
            f->_IO_write_ptr += 4 + (nib + 1) / 2;
            s->count += 4 + (nib + 1) / 2;
            continue;
        }
#endif
        uint32_t nib = util_pack_nibbles(text + off, n, buf);
        int r = qxdr_u_int(s, &nib);
        if (r) return r;
        if ((r = put(s, buf, (nib + 1) / 2))) return r;
    }
    return 0;
}

// Reads len characters into dest (which holds len + 1 bytes).
static int read_text(QxdrStream* s, char* dest, uint32_t len, int packed) {
    if (len > 0 && !packed) {
#ifdef __GLIBC__
        // Texts too short to be packed, straight from the stdio buffer
        // without a call.
        FILE* f = s->file;
        if (len < 64 && f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)len) {
            copy_short((unsigned char*)dest, f->_IO_read_ptr, len);
            f->_IO_read_ptr += len;
            s->count += len;
        } else
#endif
        if (get(s, dest, len)) return QXDR_ERR_IO;
    } else {
        unsigned char buf[CHUNK_BUFFER];
        uint32_t done = 0;
        while (done < len) {
            uint32_t nib = 0;
            if (qxdr_u_int(s, &nib)) return QXDR_ERR_IO;
            if (nib == 0 || nib > CHUNK_BUFFER * 2) return QXDR_ERR_IO;
            const unsigned char* from = buf;
            size_t bytes = (nib + 1) / 2;
#ifdef __GLIBC__
            // A chunk wholly in the stdio buffer is unpacked where it lies.
            FILE* f = s->file;
            if (f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)bytes) {
                from = (const unsigned char*)f->_IO_read_ptr;
                f->_IO_read_ptr += bytes;
                s->count += (uint32_t)bytes;
            } else
#endif
            if (get(s, buf, bytes)) {
                return QXDR_ERR_IO;
            }
            long got = util_unpack_nibbles(from, nib, dest + done, len - done);
            if (got <= 0) return QXDR_ERR_IO;
            done += (uint32_t)got;
        }
    }
    dest[len] = 0;
    return 0;
}

// packed flag and length; checks the bound.
static int code_header(QxdrStream* s, int32_t* packed, uint32_t* len, uint32_t bound) {
    int r;
#ifdef __GLIBC__
    // Decoding, both read in one piece while the stdio buffer holds them.
    FILE* f = s->file;
    if (s->dir == QXDR_DECODE && f->_IO_read_end - f->_IO_read_ptr >= 5) {
        const unsigned char* b = (const unsigned char*)f->_IO_read_ptr;
        *packed = b[0] ? 1 : 0;
        *len = kv_load_be32(b + 1);
        f->_IO_read_ptr += 5;
        s->count += 5;
    } else
#endif
    if ((r = qxdr_bool(s, packed)) || (r = qxdr_u_int(s, len))) return r;
    if (bound && *len > bound - 1) return FAIL(QXDR_ERR_BOUND);
    if (s->dir == QXDR_DECODE) {
        if ((uint64_t)*len + 1 > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        // Raw text takes a byte a character, packed text at least a nibble.
        uint64_t need = *packed ? (*len + 1) / 2 : *len;
#ifdef __GLIBC__
        if ((uint64_t)(f->_IO_read_end - f->_IO_read_ptr) >= need) return 0;
#endif
        if (!qxdr_can_hold(s, need)) return FAIL(QXDR_ERR_IO);
    }
    return 0;
}

// Texts of this length and more are packed.
enum : uint32_t { kPackFrom = 33 };

// Writes a new string's head in one piece: the seen flag (0) where
// `shared`, the packed flag and the length, and a text that is not packed
// right after them.  A length past the bound fails after the head is out.
static int put_string_head(QxdrStream* s, int shared, const char* text, uint32_t len, uint32_t bound) {
    unsigned char b[6 + kPackFrom];
    const bool fits = !bound || len <= bound - 1;
#ifdef __GLIBC__
    // Straight into the stdio buffer when it has room for the longest head
    // (built there, not in b: a wide load of narrow stores would stall).
    FILE* f = s->file;
    if (fits && f->_IO_write_end - f->_IO_write_ptr >= (ptrdiff_t)sizeof b) {
        unsigned char* d = (unsigned char*)f->_IO_write_ptr;
        size_t n = 0;
        if (shared) d[n++] = 0;
        d[n++] = len >= kPackFrom ? 1 : 0;
        uint32_t be = __builtin_bswap32(len);
        memcpy(d + n, &be, 4);
        n += 4;
        if (len < kPackFrom) {
            copy_short(d + n, text, len);
            n += len;
        }
        f->_IO_write_ptr += n;
        s->count += (uint32_t)n;
        return 0;
    }
#endif
    size_t n = 0;
    if (shared) b[n++] = 0;
    b[n++] = len >= kPackFrom ? 1 : 0;
    kv_store_be32(b + n, len);
    n += 4;
    if (!fits) {
        int r = put(s, b, n);
        return r ? r : FAIL(QXDR_ERR_BOUND);
    }
    if (len < kPackFrom) {
        memcpy(b + n, text, len);
        n += len;
    }
    return put(s, b, n);
}

static const char kStringKind = 0;   // its address tags shared strings

static int shared_string(QxdrStream* s, char** sp, uint32_t bound) {
    int32_t seen, packed;
    uint32_t id, len;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        if (known_id(s, *sp, &id)) return put_seen(s, id);
        len = (uint32_t)strlen(*sp);
        if ((r = put_string_head(s, 1, *sp, len, bound))) return r;
        if (!new_entry(s, *sp, s->next_id, 0, &kStringKind, 1)) return FAIL(QXDR_ERR_NOMEM);
        s->next_id++;
        return len >= kPackFrom ? write_text(s, *sp, len, 1) : 0;
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, &kStringKind, 1) != 0)
                return FAIL(QXDR_ERR_STRING_ID);
            if (obj && bound && strlen((const char*)obj) > bound - 1) return FAIL(QXDR_ERR_BOUND);
            *sp = (char*)obj;
            return 0;
        }
        if ((r = code_header(s, &packed, &len, bound))) return r;
        char* p = (char*)glx_MemTryAlloc((size_t)len + 1);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (!new_entry(s, p, s->next_id, 0, &kStringKind, 1, true)) {
            glx_MemFree(p);
            *sp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *sp = p;
        if ((r = read_text(s, p, len, packed))) {
            qxdr_mark_freed(s, p);
            glx_MemFree(p);
            *sp = nullptr;
            return FAIL(r);
        }
        return 0;
    }
    default: {
        char* p = *sp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        glx_MemFree(p);
        *sp = nullptr;
        return 0;
    }
    }
}

int qxdr_wrapstring(QxdrStream* s, char** sp) { return shared_string(s, sp, 0); }
int qxdr_shared_string(QxdrStream* s, char** sp, uint32_t bound) { return shared_string(s, sp, bound); }

int qxdr_plain_string(QxdrStream* s, char* buffer, uint32_t bound) {
    int32_t packed;
    uint32_t len;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE:
        len = (uint32_t)strlen(buffer);
        if ((r = put_string_head(s, 0, buffer, len, bound))) return r;
        return len >= kPackFrom ? write_text(s, buffer, len, 1) : 0;
    case QXDR_DECODE:
        // Without a bound the buffer's size is unknown: refuse rather than
        // write past it.
        if (bound == 0) return FAIL(QXDR_ERR_BOUND);
        if ((r = code_header(s, &packed, &len, bound))) return r;
        if ((r = read_text(s, buffer, len, packed))) {
            buffer[0] = 0;
            return FAIL(r);
        }
        return 0;
    default:
        return 0;
    }
}
