// qxdr.cpp - serialiser streams, big-endian primitives, the id machinery,
// shared records, arrays and strings, packed text, unions and the
// record-type gate.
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
// Only qxdr_read_bytes and qxdr_write_bytes touch the file.  A decoder
// never trusts a count: it is checked against its maximum, against what
// remains of the file and against QXDR_MAX_ALLOC before anything is
// allocated.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/core_mem.h"
#include "core/dbg.h"
#include "core/hash.h"
#include "core/qxdr_internal.h"

static const char kSrc[] = "qxdr";

// ---- process-wide state ------------------------------------------------------
static QxdrAbortHook g_abort_hook = nullptr;
static int g_abort_enabled = 0;
static int g_write_errno = 0;

void qxdr_set_abort_hook(QxdrAbortHook hook) { g_abort_hook = hook; }
QxdrAbortHook qxdr_get_abort_hook() { return g_abort_hook; }
void qxdr_enable_abort_hook(int flag) { g_abort_enabled = flag ? 1 : 0; }

int qxdr_poll_abort(FILE* file) {
    if (g_abort_enabled && g_abort_hook && g_abort_hook(file) == 0) return 0;
    return 1;
}

const char* qxdr_errno_text() {
    switch (g_write_errno) {
    case 4: return "interrupted system call";
    case 11: return "Resource temporily unavailable";
    case 12: return "Not enough swap";
    case 27: return "File too large";
    case 28: return "No space left on device";
    default: return nullptr;
    }
}

int qxdr_last_write_errno() { return g_write_errno; }

int qxdr_report(int status, const char* source, int line) {
    dbg_trace("qxdr error (status = %d) in %s at line %d\n", status, source, line);
    return status;
}

#define FAIL(st) qxdr_report((st), kSrc, __LINE__)

// ---- file access ---------------------------------------------------------------
int qxdr_read_bytes(FILE* file, void* buffer, size_t n) {
    char* p = (char*)buffer;
    while (n > 0) {
        size_t got = fread(p, 1, n, file);
        if (got == 0) return 0;
        p += got;
        n -= got;
        if (!qxdr_poll_abort(file)) return 0;
    }
    return 1;
}

int qxdr_write_bytes(FILE* file, const void* buffer, size_t n) {
    g_write_errno = 0;
    int before = errno;
    errno = 0;
    size_t put = n ? fwrite(buffer, 1, n, file) : 0;
    if (put != n) {
        if (errno != 0 && errno != before) g_write_errno = errno;
        else if (errno != 0) g_write_errno = errno;
        return 0;
    }
    errno = before;
    return qxdr_poll_abort(file);
}

// ---- streams ---------------------------------------------------------------------
QxdrStream* qxdr_create(int32_t direction, FILE* file) {
    QxdrStream* s = (QxdrStream*)core_zalloc(sizeof(QxdrStream));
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
    hash_destroy(s->ids, nullptr, nullptr);
    hash_destroy(s->objects, nullptr, nullptr);
    // Entries replaced in the object table are still on the chain.
    IdEntry* e = s->entries;
    while (e) {
        IdEntry* next = e->chain;
        core_free(e);
        e = next;
    }
    core_free(s);
    return 0;
}

long qxdr_getpos(QxdrStream* s) { return ftell(s->file); }

int qxdr_setpos(QxdrStream* s, long position) {
    return fseek(s->file, position, SEEK_SET) == 0 ? 0 : -1;
}

int qxdr_can_hold(QxdrStream* s, uint64_t n) {
    if (s->dir != QXDR_DECODE || s->limit < 0 || !s->file) return 1;
    long here = ftell(s->file);
    if (here < 0) return 1;
    if (here > s->limit) return n == 0;
    return (uint64_t)(s->limit - here) >= n;
}

// ---- primitives --------------------------------------------------------------------
static int get(QxdrStream* s, void* buf, size_t n) {
    if (!qxdr_read_bytes(s->file, buf, n)) return QXDR_ERR_IO;
    s->count += (uint32_t)n;
    return 0;
}

static int put(QxdrStream* s, const void* buf, size_t n) {
    if (!qxdr_write_bytes(s->file, buf, n)) return QXDR_ERR_IO;
    s->count += (uint32_t)n;
    return 0;
}

static int code32(QxdrStream* s, uint32_t* v) {
    unsigned char b[4];
    switch (s->dir) {
    case QXDR_DECODE:
        if (get(s, b, 4)) return QXDR_ERR_IO;
        *v = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
        return 0;
    case QXDR_ENCODE:
        b[0] = (unsigned char)(*v >> 24);
        b[1] = (unsigned char)(*v >> 16);
        b[2] = (unsigned char)(*v >> 8);
        b[3] = (unsigned char)*v;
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
        *v = (uint16_t)(b[0] << 8 | b[1]);
        return 0;
    case QXDR_ENCODE:
        b[0] = (unsigned char)(*v >> 8);
        b[1] = (unsigned char)*v;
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

int qxdr_int(QxdrStream* s, int32_t* v) { return code32(s, reinterpret_cast<uint32_t*>(v)); }
int qxdr_u_int(QxdrStream* s, uint32_t* v) { return code32(s, v); }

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

int qxdr_bool(QxdrStream* s, int32_t* v) {
    uint8_t b = (*v != 0) ? 1 : 0;
    int r = code8(s, &b);
    if (r == 0 && s->dir == QXDR_DECODE) *v = b ? 1 : 0;
    return r;
}

int qxdr_float(QxdrStream* s, float* v) {
    uint32_t bits;
    memcpy(&bits, v, 4);
    int r = code32(s, &bits);
    if (r == 0 && s->dir == QXDR_DECODE) memcpy(v, &bits, 4);
    return r;
}

int qxdr_type_code(QxdrStream* s, int32_t code) {
    if (s->dir == QXDR_FREE) return 0;
    int32_t v = code;
    int r = qxdr_int(s, &v);
    if (r) return qxdr_report(r, "qrn_text_qxdr", __LINE__);
    if (s->dir == QXDR_DECODE && v != code) {
        dbg_trace("qxdr type-missmatch expected (%d) got (%d)\n", code, v);
        return QXDR_ERR_TYPE;
    }
    return 0;
}

// ---- id machinery --------------------------------------------------------------------
static uint32_t obj_hash(const void* item, uint32_t n, void*) {
    uintptr_t p = (uintptr_t)((const IdEntry*)item)->object;
    return (uint32_t)((p >> 4) % n);
}
static int obj_equal(const void* a, const void* b, void*) {
    return ((const IdEntry*)a)->object == ((const IdEntry*)b)->object;
}
static uint32_t id_hash(const void* item, uint32_t n, void*) {
    return ((const IdEntry*)item)->id % n;
}
static int id_equal(const void* a, const void* b, void*) {
    return ((const IdEntry*)a)->id == ((const IdEntry*)b)->id;
}

static int make_tables(QxdrStream* s) {
    if (!s->objects) {
        s->objects = hash_create(3000, obj_hash, obj_equal);
        if (!s->objects) return -1;
    }
    if (s->dir == QXDR_DECODE && !s->ids) {
        s->ids = hash_create(3000, id_hash, id_equal);
        if (!s->ids) return -1;
    }
    return 0;
}

static IdEntry* entry_of(QxdrStream* s, const void* obj) {
    if (!s->objects) return nullptr;
    IdEntry probe{};
    probe.object = const_cast<void*>(obj);
    return (IdEntry*)hash_find(s->objects, &probe, nullptr);
}

static IdEntry* new_entry(QxdrStream* s, void* obj, uint32_t id, uint32_t count,
                          const void* kind, size_t size) {
    IdEntry* e = (IdEntry*)core_zalloc(sizeof(IdEntry));
    if (!e) return nullptr;
    e->object = obj;
    e->id = id;
    e->count = count;
    e->kind = kind;
    e->size = size;
    e->chain = s->entries;
    s->entries = e;
    return e;
}

int qxdr_register_kind(QxdrStream* s, void* obj, uint32_t count, const void* kind, size_t size) {
    if (make_tables(s) != 0) return QXDR_ERR_NOMEM;
    IdEntry* e = new_entry(s, obj, s->next_id, count, kind, size);
    if (!e) return QXDR_ERR_NOMEM;
    // An entry for the same address (a freed object whose memory came back)
    // is replaced; the old one stays on the chain and in the id table.
    if (hash_insert(s->objects, e, nullptr, nullptr) != 0) return QXDR_ERR_NOMEM;
    if (s->dir == QXDR_DECODE) {
        if (hash_add(s->ids, e, nullptr) != 0) {
            hash_remove(s->objects, e, nullptr, nullptr);
            return QXDR_ERR_NOMEM;
        }
    }
    s->next_id++;
    return 0;
}

int qxdr_register_object(QxdrStream* s, void* obj, uint32_t count) {
    return qxdr_register_kind(s, obj, count, nullptr, 0);
}

int qxdr_lookup_kind(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count,
                     const void* kind, size_t size) {
    if (s->dir == QXDR_DECODE) {
        if (*id == 0) {
            *obj = nullptr;
            if (count) *count = 0;
            return 0;
        }
        if (!s->ids) return -1;
        IdEntry probe{};
        probe.id = *id;
        IdEntry* e = (IdEntry*)hash_find(s->ids, &probe, nullptr);
        if (!e || e->freed) return -1;
        if (kind && (e->kind != kind || e->size != size)) return -1;
        *obj = e->object;
        if (count) *count = e->count;
        return 0;
    }
    if (!*obj) {
        *id = 0;
        if (count) *count = 0;
        return 0;
    }
    IdEntry* e = entry_of(s, *obj);
    if (!e || e->freed) return -1;
    *id = e->id;
    if (count) *count = e->count;
    return 0;
}

int qxdr_lookup_id(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count) {
    return qxdr_lookup_kind(s, obj, id, count, nullptr, 0);
}

int qxdr_mark_freed(QxdrStream* s, void* obj) {
    if (!obj) return 0;
    IdEntry* e = entry_of(s, obj);
    if (e) {
        e->freed = 1;
        return 0;
    }
    // Unknown: enter it as freed (object table only, id 0).
    if (!s->objects && !(s->objects = hash_create(3000, obj_hash, obj_equal))) return QXDR_ERR_NOMEM;
    e = new_entry(s, obj, 0, 0, nullptr, 0);
    if (!e) return QXDR_ERR_NOMEM;
    e->freed = 1;
    if (hash_insert(s->objects, e, nullptr, nullptr) != 0) return QXDR_ERR_NOMEM;
    return 0;
}

int qxdr_is_freed(QxdrStream* s, void* obj) {
    IdEntry* e = entry_of(s, obj);
    return e && e->freed ? 1 : 0;
}

void qxdr_set_building(QxdrStream* s, void* obj, int building) {
    IdEntry* e = obj ? entry_of(s, obj) : nullptr;
    if (e) e->building = building;
}

int qxdr_skip_free(QxdrStream* s, void* obj) {
    if (!obj) return 1;
    IdEntry* e = entry_of(s, obj);
    if (!e) return 0;
    if (e->freed || e->building) return 1;
    // A clean-up leaves records made before the failed part began.
    return s->free_floor && e->id && e->id < s->free_floor ? 1 : 0;
}

// ---- shared records -------------------------------------------------------------------
int qxdr_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        if (qxdr_lookup_kind(s, &p, &id, nullptr, nullptr, 0) == 0) {
            seen = 1;
            if ((r = qxdr_bool(s, &seen)) || (r = qxdr_u_int(s, &id))) return r;
            return 0;
        }
        seen = 0;
        if ((r = qxdr_bool(s, &seen))) return r;
        // Registered before the coder runs, so that a record that refers
        // back to itself is written as a back-reference.
        if ((r = qxdr_register_kind(s, p, 0, (const void*)coder, size))) return FAIL(r);
        return coder(s, p);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, (const void*)coder, size) != 0)
                return FAIL(QXDR_ERR_RECORD_ID);
            *pp = obj;
            return 0;
        }
        const uint32_t first_id = s->next_id;
        void* p = core_zalloc(size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (qxdr_register_kind(s, p, 0, (const void*)coder, size) != 0) {
            core_free(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        *pp = p;
        qxdr_set_building(s, p, 1);
        r = coder(s, p);
        qxdr_set_building(s, p, 0);
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_reference(s, pp, size, coder);
            *pp = nullptr;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if (qxdr_skip_free(s, p)) return 0;
        if ((r = qxdr_mark_freed(s, p))) return r;
        if ((r = coder(s, p))) return r;
        core_free(p);
        *pp = nullptr;
        return 0;
    }
    }
}

// ---- shared arrays and vectors ------------------------------------------------------------
static int code_elements(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    char* p = (char*)array;
    for (uint32_t i = 0; i < count; ++i) {
        int r = coder(s, p + (size_t)i * elem_size);
        if (r) return r;
    }
    return 0;
}

int qxdr_shared_array(QxdrStream* s, void** pp, uint32_t* count, uint32_t max_count,
                      size_t elem_size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id, n;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        uint32_t known = 0;
        if (qxdr_lookup_kind(s, &p, &id, &known, nullptr, 0) == 0) {
            if (known != *count) return FAIL(QXDR_ERR_ARRAY);
            seen = 1;
            if ((r = qxdr_bool(s, &seen)) || (r = qxdr_u_int(s, &id))) return r;
            return 0;
        }
        seen = 0;
        n = *count;
        if ((r = qxdr_bool(s, &seen))) return r;
        if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
        if ((r = qxdr_u_int(s, &n))) return r;
        if ((r = qxdr_register_kind(s, p, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY)))
            return FAIL(r);
        return code_elements(s, p, n, elem_size, coder);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, &n, (const void*)coder, elem_size | QXDR_FORM_ARRAY) != 0)
                return FAIL(QXDR_ERR_ARRAY);
            if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
            *pp = obj;
            *count = n;
            return 0;
        }
        if ((r = qxdr_u_int(s, &n))) return r;
        if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
        if ((uint64_t)n * elem_size > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
        const uint32_t first_id = s->next_id;
        void* p = core_zalloc((size_t)n * elem_size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (qxdr_register_kind(s, p, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY) != 0) {
            core_free(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        *pp = p;
        *count = n;
        qxdr_set_building(s, p, 1);
        r = code_elements(s, p, n, elem_size, coder);
        qxdr_set_building(s, p, 0);
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_shared_array(s, pp, count, max_count, elem_size, coder);
            *pp = nullptr;
            *count = 0;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if (qxdr_skip_free(s, p)) return 0;
        if ((r = qxdr_mark_freed(s, p))) return r;
        if ((r = code_elements(s, p, *count, elem_size, coder))) return r;
        core_free(p);
        *pp = nullptr;
        *count = 0;
        return 0;
    }
    }
}

int qxdr_vector(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    uint32_t n = count;
    int r = qxdr_u_int(s, &n);
    if (r) return r;
    if (s->dir == QXDR_DECODE && n != count) return FAIL(QXDR_ERR_ARRAY);
    const uint32_t first_id = s->next_id;
    r = code_elements(s, array, count, elem_size, coder);
    if (r && s->dir == QXDR_DECODE) {
        QxdrCleanupFloor floor(s, first_id);
        s->dir = QXDR_FREE;
        code_elements(s, array, count, elem_size, coder);
        s->dir = QXDR_DECODE;
    }
    return r;
}

// ---- packed text --------------------------------------------------------------------------
static const char kNibbleChars[] = " etnroaisdlhcfp";   // nibble v (1-15) is kNibbleChars[v - 1]
enum { CHUNK_TEXT = 4096, CHUNK_BUFFER = 8192 };

uint32_t util_pack_nibbles(const char* text, size_t len, unsigned char* buffer) {
    uint32_t n = 0;
    auto put_nibble = [&](unsigned v) {
        if (n & 1) buffer[n >> 1] |= (unsigned char)v;
        else buffer[n >> 1] = (unsigned char)(v << 4);
        n++;
    };
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = (unsigned char)text[i];
        const char* hit = c ? strchr(kNibbleChars, c) : nullptr;
        if (hit) {
            put_nibble((unsigned)(hit - kNibbleChars) + 1);
        } else {
            put_nibble(0);
            put_nibble(c >> 4);
            put_nibble(c & 15);
        }
    }
    return n;
}

long util_unpack_nibbles(const unsigned char* buffer, uint32_t nibbles, char* dest, size_t cap) {
    size_t out = 0;
    auto nib = [&](uint32_t i) { return (buffer[i >> 1] >> ((i & 1) ? 0 : 4)) & 15; };
    for (uint32_t i = 0; i < nibbles;) {
        unsigned v = nib(i++);
        char c;
        if (v) {
            c = kNibbleChars[v - 1];
        } else {
            if (i + 2 > nibbles) break;          // a literal cut short is dropped
            c = (char)(nib(i) << 4 | nib(i + 1));
            i += 2;
        }
        if (out >= cap) return -1;
        dest[out++] = c;
    }
    if (out < cap) dest[out] = 0;
    return (long)out;
}

static int write_text(QxdrStream* s, const char* text, uint32_t len, int packed) {
    if (len == 0) return 0;
    if (!packed) return put(s, text, len);
    unsigned char buf[CHUNK_BUFFER];
    for (uint32_t off = 0; off < len; off += CHUNK_TEXT) {
        uint32_t n = len - off < (uint32_t)CHUNK_TEXT ? len - off : (uint32_t)CHUNK_TEXT;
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
        if (get(s, dest, len)) return QXDR_ERR_IO;
    } else {
        unsigned char buf[CHUNK_BUFFER];
        uint32_t done = 0;
        while (done < len) {
            uint32_t nib;
            if (qxdr_u_int(s, &nib)) return QXDR_ERR_IO;
            if (nib == 0 || nib > CHUNK_BUFFER * 2) return QXDR_ERR_IO;
            if (get(s, buf, (nib + 1) / 2)) return QXDR_ERR_IO;
            long got = util_unpack_nibbles(buf, nib, dest + done, len - done);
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
    if ((r = qxdr_bool(s, packed)) || (r = qxdr_u_int(s, len))) return r;
    if (bound && *len > bound - 1) return FAIL(QXDR_ERR_BOUND);
    if (s->dir == QXDR_DECODE) {
        if ((uint64_t)*len + 1 > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        // Raw text takes a byte a character, packed text at least a nibble.
        if (!qxdr_can_hold(s, *packed ? (*len + 1) / 2 : *len)) return FAIL(QXDR_ERR_IO);
    }
    return 0;
}

static const char kStringKind = 0;   // its address tags shared strings

static int shared_string(QxdrStream* s, char** sp, uint32_t bound) {
    int32_t seen, packed;
    uint32_t id, len;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *sp;
        if (qxdr_lookup_kind(s, &p, &id, nullptr, nullptr, 0) == 0) {
            seen = 1;
            if ((r = qxdr_bool(s, &seen)) || (r = qxdr_u_int(s, &id))) return r;
            return 0;
        }
        seen = 0;
        len = (uint32_t)strlen(*sp);
        packed = len >= 33;
        if ((r = qxdr_bool(s, &seen))) return r;
        if ((r = code_header(s, &packed, &len, bound))) return r;
        if ((r = qxdr_register_kind(s, *sp, 0, &kStringKind, 1))) return FAIL(r);
        return write_text(s, *sp, len, packed);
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
        char* p = (char*)core_alloc((size_t)len + 1);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (qxdr_register_kind(s, p, 0, &kStringKind, 1) != 0) {
            core_free(p);
            *sp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        *sp = p;
        if ((r = read_text(s, p, len, packed))) {
            qxdr_mark_freed(s, p);
            core_free(p);
            *sp = nullptr;
            return FAIL(r);
        }
        return 0;
    }
    default: {
        char* p = *sp;
        if (qxdr_skip_free(s, p)) return 0;
        if ((r = qxdr_mark_freed(s, p))) return r;
        core_free(p);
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
        packed = len >= 33;
        if ((r = code_header(s, &packed, &len, bound))) return r;
        return write_text(s, buffer, len, packed);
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
