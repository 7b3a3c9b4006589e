// qxdr.cpp - serialiser streams, big-endian primitives, unions and the
// record-type gate; the id machinery is in qxdr_ids.cpp, shared records,
// arrays and vectors in qxdr_shared.cpp, strings and packed text in
// qxdr_strings.cpp, the inline roads they share in qxdr_inline.h.
//
// Wire forms (all integers big-endian, nothing aligned or padded):
//   int, u_int, enum 4 bytes; short, u_short 2; char, u_char 1; bool 1
//   (non-zero reads as 1); float the IEEE single's 4 bytes.
//   shared record:  bool seen; seen: u_int id (0 = null); new: the fields.
//   shared array:   bool seen; seen: id; new: u_int count, the elements.
//   vector:         u_int count, the elements.
//   string:         [bool seen, id,] bool packed, u_int length, the text.
//   packed text:    chunks of <= 4096 characters: u_int nibble count N,
//                   (N + 1) / 2 bytes of nibbles, high nibble first.
//
// Only qxdr_read_bytes and qxdr_write_bytes call stdio; the fast roads (the
// inline primitives of qxdr.h, get, put, string heads and packed text) move
// bytes straight into or out of the stdio buffer, as getc and putc do.  A decoder
// never trusts a count: it is checked against its maximum, against what
// remains of the file and against QXDR_MAX_ALLOC before anything is
// allocated.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_internal.h"
#include "core/qxdr_inline.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// ---- streams ---------------------------------------------------------------------
QxdrStream* qxdr_create(int32_t direction, FILE* file) {
    QxdrStream* s = (QxdrStream*)glx_MemTryAllocZeroed(sizeof(QxdrStream));
    if (!s) return nullptr;
    s->dir = direction;
    s->file = file;
    s->next_id = 1;
    s->limit = -1;
    if (direction == QXDR_DECODE && file) {
        long here = ftell(file);
        if (here >= 0 && fseek(file, 0, SEEK_END) == 0) {
            long end = ftell(file);
            if (end >= 0) s->limit = end;
            fseek(file, here, SEEK_SET);
        }
    }
    return s;
}

int qxdr_destroy(QxdrStream* s) {
    if (!s) return 0;
    if (s->file) fflush(s->file);
    qxdr_ids_destroy(s->idt, s->dir != QXDR_ENCODE);
    if (s->reader && s->reader_free) s->reader_free(s->reader);
    glx_MemFree(s);
    return 0;
}

long qxdr_getpos(QxdrStream* s) { return ftell(s->file); }

int qxdr_setpos(QxdrStream* s, long position) {
    return fseek(s->file, position, SEEK_SET) == 0 ? 0 : -1;
}

int qxdr_can_hold(QxdrStream* s, uint64_t n) {
    if (s->dir != QXDR_DECODE || s->limit < 0 || !s->file) return 1;
#ifdef __GLIBC__
    // Bytes already in the read buffer are in the file: no need to ask
    // stdio for the position (which costs a system call).
    if ((uint64_t)(s->file->_IO_read_end - s->file->_IO_read_ptr) >= n) return 1;
#endif
    long here = ftell(s->file);
    if (here < 0) return 1;
    if (here > s->limit) return n == 0;
    return (uint64_t)(s->limit - here) >= n;
}

// ---- primitives --------------------------------------------------------------------
// A value that fits in what the stdio buffer holds (reading) or has room for
// (writing) is copied straight from or into it, as getc and putc do; the
// stream's position stays right for ftell and fseek.  Everything else, and
// the polling of the stop hook, goes through the byte functions above,
// which stdio calls once a buffer is used up.
int qxdr_put_encoded(QxdrStream* s, const void* buffer, size_t n) { return put(s, buffer, n); }

int qxdr_peek(QxdrStream* s, void* buf, size_t n) {
    FILE* f = s->file;
#ifdef __GLIBC__
    if (f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)n) {
        memcpy(buf, f->_IO_read_ptr, n);
        return 0;
    }
#endif
    long pos = ftell(f);
    if (pos < 0) return QXDR_ERR_IO;
    size_t got = fread_unlocked(buf, 1, n, f);
    if (fseek(f, pos, SEEK_SET) != 0) return QXDR_ERR_IO;
    return got == n ? 0 : QXDR_ERR_IO;
}

static int code32(QxdrStream* s, uint32_t* v) {
    unsigned char b[4];
    switch (s->dir) {
    case QXDR_DECODE:
        if (get(s, b, 4)) return QXDR_ERR_IO;
        *v = kv_load_be32(b);
        return 0;
    case QXDR_ENCODE:
        kv_store_be32(b, *v);
        return put(s, b, 4);
    default:
        return 0;
    }
}

static int code16(QxdrStream* s, uint16_t* v) {
    unsigned char b[2];
    switch (s->dir) {
    case QXDR_DECODE:
        if (get(s, b, 2)) return QXDR_ERR_IO;
        *v = kv_load_be16(b);
        return 0;
    case QXDR_ENCODE:
        kv_store_be16(b, *v);
        return put(s, b, 2);
    default:
        return 0;
    }
}

static int code8(QxdrStream* s, uint8_t* v) {
    switch (s->dir) {
    case QXDR_DECODE: return get(s, v, 1);
    case QXDR_ENCODE: return put(s, v, 1);
    default: return 0;
    }
}

// The out-of-line roads of the inline primitives in qxdr.h.
int qxdr_code32_slow(QxdrStream* s, uint32_t* v) { return code32(s, v); }
int qxdr_bool_slow(QxdrStream* s, int32_t* v) {
    uint8_t b = (*v != 0) ? 1 : 0;
    int r = code8(s, &b);
    if (r == 0 && s->dir == QXDR_DECODE) *v = b ? 1 : 0;
    return r;
}

int qxdr_enum(QxdrStream* s, int32_t* v) {
    uint32_t t = (uint32_t)*v;
    int r = code32(s, &t);
    if (r == 0 && s->dir == QXDR_DECODE) *v = (int32_t)t;
    return r;
}

int qxdr_short(QxdrStream* s, int16_t* v) { return code16(s, reinterpret_cast<uint16_t*>(v)); }
int qxdr_u_short(QxdrStream* s, uint16_t* v) { return code16(s, v); }
int qxdr_char(QxdrStream* s, char* v) { return code8(s, reinterpret_cast<uint8_t*>(v)); }
int qxdr_u_char(QxdrStream* s, uint8_t* v) { return code8(s, v); }

int qxdr_type_code(QxdrStream* s, int32_t code) {
    if (s->dir == QXDR_FREE) return 0;
    int32_t v = code;
    int r = qxdr_int(s, &v);
    if (r) return FAIL(r);
    if (s->dir == QXDR_DECODE && v != code) {
        dbg_trace("qxdr type-missmatch expected (%d) got (%d)\n", code, v);
        return QXDR_ERR_TYPE;
    }
    return 0;
}
// ---- unions ---------------------------------------------------------------------------------
int qxdr_union(QxdrStream* s, uint32_t* tag, void* body, int rows, const QxdrUnionArm* table,
               QxdrCoder default_coder) {
    int r = qxdr_u_int(s, tag);
    if (r) return r;
    for (int i = 0; i < rows; ++i)
        if (table[i].tag == *tag) return table[i].coder(s, body);
    if (default_coder) return default_coder(s, body);
    return FAIL(QXDR_ERR_NO_CODER);
}
