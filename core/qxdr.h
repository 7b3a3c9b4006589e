// qxdr.h - the portable big-endian record serialiser: streams, primitives,
// shared records, arrays, strings, unions and the record-type gate.
//
// One coder per record type serves three directions: decode (read),
// encode (write) and free (release what a failed or finished decode
// built).  Every shared thing (record, array, string, list, table, pixel
// map, dictionary, growable array) is registered in the stream's id
// tables when first met; ids count from 1 in order of first appearance and
// are never written for new objects, so both directions agree.  A later
// meeting writes the seen flag and the id.
//
// Decoding treats the file as untrusted: counts and lengths are checked
// against sane bounds and against what remains of the file before
// anything is allocated; a failing decode frees what it built and leaves
// its pointer null.  Coders return 0 or one of the QXDR_ERR_ codes and
// report failures with qxdr_report (traced only while tracing is on).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "core/bytes.h"
#include "core/status.h"

struct HashTable;
struct Palette;
struct IdEntry;
struct QxdrIdTable;

enum QxdrDirection { QXDR_DECODE = 0, QXDR_FREE = 1, QXDR_ENCODE = 2 };

// Status codes of every coder: the named codes of core/status.h.
typedef KvStatus QxdrStatus;

// Record type codes (the first word of every typed record).
enum QxdrTypeCode {
    QXDR_TC_FPOINT = 0, QXDR_TC_WIDE_STRING = 2, QXDR_TC_COLOR_SPEC = 5,
    QXDR_TC_FONTDESC = 7, QXDR_TC_CHARATTR = 8, QXDR_TC_PARAATTR = 10,
    QXDR_TC_ATTR_RUN = 12, QXDR_TC_TEXT = 13, QXDR_TC_BULLET = 14,
    QXDR_TC_BULLET_GLYPH = 16, QXDR_TC_CHART = 20, QXDR_TC_SCENE = 22,
    QXDR_TC_PRESENTATION = 24, QXDR_TC_PATH = 25, QXDR_TC_DATASHEET = 26,
    QXDR_TC_KIT_STRING = 27, QXDR_TC_FRECT = 29, QXDR_TC_SELECTION = 30,
    QXDR_TC_TEXT_CLIP = 32, QXDR_TC_TABLE = 33, QXDR_TC_STYLE_ENTRY = 37,
    QXDR_TC_STYLESHEET = 39, QXDR_TC_STYLE = 40,
};

// The version word: major << 24 | minor << 16 | daily build.
enum : uint32_t {
    QXDR_VERSION_CURRENT = 0x01000010u,   // 1.0.16, written by this system
    QXDR_VERSION_1_0_11  = 0x0100000Bu,   // texts before it hold 8-bit characters
    QXDR_VERSION_0_9_70  = 0x00090046u,
    QXDR_VERSION_0_9_72  = 0x00090048u,
};

struct QxdrStream {
    int32_t    dir;          // QXDR_DECODE, QXDR_FREE or QXDR_ENCODE
    FILE*      file;         // opened and closed by the caller
    uint32_t   count;        // bytes moved by the primitives
    QxdrIdTable* idt;        // the stream's entries by id and by address (owned)
    uint32_t   next_id;      // 1 at creation
    uint32_t   version;      // record version word, 0 at creation
    Palette*   palette;      // palette for index colours on decode, or null
    int64_t    limit;        // decode: file size at creation (-1 unknown); bounds counts
    // While the clean-up of a failed decode runs: the first id that the
    // failed part made.  Records with lower ids were finished before it
    // began and belong to others, so the clean-up leaves them alone even
    // where the failed part refers back to them.  0 outside a clean-up.
    uint32_t   free_floor;
    // What the reader of a file keeps for the one read on this stream (its
    // place in the file's chunks, its notes on the records read), made by
    // that reader on its first look; reader_free frees it with the stream.
    // A read started while another is under way (a handler run by an event
    // flush inside the first) has a stream, and so a state, of its own.
    void*      reader;
    void     (*reader_free)(void* reader);
};

struct IdEntry {
    void*    object;
    // What kind of thing was registered (the record or element coder, or a
    // container tag) and its record or element size: a decoded back-reference
    // must name a thing of the kind its reader expects, so that a damaged
    // file cannot make one record type read as another.
    const void* kind;
    size_t   size;
    uint32_t id;
    uint32_t count;          // element count of a registered array
    uint8_t  freed;          // 0 or 1; freed entries are invisible to lookups
    // 1 while the thing's own decode runs: a clean-up pass started below it
    // (a failing descendant that refers back to it) leaves it alone; its
    // own decode frees it when it fails.
    uint8_t  building;
    uint8_t  shadowed;       // 1: a newer entry has the same address (internal)
    // 1 while a container that this stream decoded holds the thing as its
    // own (qxdr_claim_owner): a second owner is refused before it can
    // change what the first one holds.
    uint8_t  owned;
};

// A coder: the stream and the address of the value it codes.
typedef int (*QxdrCoder)(QxdrStream* s, void* value);

struct QxdrUnionArm {
    uint32_t  tag;
    QxdrCoder coder;
};

// ---- streams --------------------------------------------------------------
QxdrStream* qxdr_create(int32_t direction, FILE* file);    // null when no memory
int      qxdr_destroy(QxdrStream* s);                       // flushes; frees the tables; 0
long     qxdr_getpos(QxdrStream* s);
int      qxdr_setpos(QxdrStream* s, long position);         // 0 or -1
// Copies the next n bytes of a decode stream without moving past them; while
// the stdio buffer holds them, without a seek (which would drop the buffer).
int      qxdr_peek(QxdrStream* s, void* buf, size_t n);     // 0 or QXDR_ERR_IO

// ---- primitives -------------------------------------------------------------
// qxdr_int, qxdr_u_int, qxdr_float and qxdr_bool are inline (below): a
// value that fits in what the stdio buffer holds (decode) or has room for
// (encode) moves straight from or into it with one bounds check, as getc
// and putc do; everything else takes the out-of-line road.
int qxdr_enum(QxdrStream* s, int32_t* v);       // any enum held in 32 bits (cast its address)
int qxdr_short(QxdrStream* s, int16_t* v);
int qxdr_u_short(QxdrStream* s, uint16_t* v);
int qxdr_char(QxdrStream* s, char* v);
int qxdr_u_char(QxdrStream* s, uint8_t* v);
int qxdr_code32_slow(QxdrStream* s, uint32_t* v);
int qxdr_bool_slow(QxdrStream* s, int32_t* v);

inline int qxdr_code32(QxdrStream* s, uint32_t* v) {
#ifdef __GLIBC__
    FILE* f = s->file;
    if (s->dir == QXDR_ENCODE) {
        if (f->_IO_write_end - f->_IO_write_ptr >= 4) {
            kv_store_be32(f->_IO_write_ptr, *v);
            f->_IO_write_ptr += 4;
            s->count += 4;
            return 0;
        }
    } else if (s->dir == QXDR_DECODE) {
        if (f->_IO_read_end - f->_IO_read_ptr >= 4) {
            *v = kv_load_be32(f->_IO_read_ptr);
            f->_IO_read_ptr += 4;
            s->count += 4;
            return 0;
        }
    } else {
        return 0;
    }
#endif
    return qxdr_code32_slow(s, v);
}

inline int qxdr_int(QxdrStream* s, int32_t* v) { return qxdr_code32(s, reinterpret_cast<uint32_t*>(v)); }
inline int qxdr_u_int(QxdrStream* s, uint32_t* v) { return qxdr_code32(s, v); }

inline int qxdr_float(QxdrStream* s, float* v) {
    uint32_t bits;
    std::memcpy(&bits, v, 4);
    int r = qxdr_code32(s, &bits);
    if (r == 0 && s->dir == QXDR_DECODE) std::memcpy(v, &bits, 4);
    return r;
}

// bool: one byte on the wire; a non-zero byte reads as 1.
inline int qxdr_bool(QxdrStream* s, int32_t* v) {
#ifdef __GLIBC__
    FILE* f = s->file;
    if (s->dir == QXDR_ENCODE) {
        if (f->_IO_write_ptr < f->_IO_write_end) {
            *f->_IO_write_ptr++ = *v != 0 ? 1 : 0;
            s->count += 1;
            return 0;
        }
    } else if (s->dir == QXDR_DECODE) {
        if (f->_IO_read_ptr < f->_IO_read_end) {
            *v = *f->_IO_read_ptr++ ? 1 : 0;
            s->count += 1;
            return 0;
        }
    } else {
        return 0;
    }
#endif
    return qxdr_bool_slow(s, v);
}

// ---- shared records, arrays, strings, unions ---------------------------------
int qxdr_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder);
int qxdr_shared_array(QxdrStream* s, void** pp, uint32_t* count, uint32_t max_count,
                      size_t elem_size, QxdrCoder coder);
int qxdr_vector(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder);
int qxdr_wrapstring(QxdrStream* s, char** sp);
int qxdr_shared_string(QxdrStream* s, char** sp, uint32_t bound);
int qxdr_plain_string(QxdrStream* s, char* buffer, uint32_t bound);
int qxdr_union(QxdrStream* s, uint32_t* tag, void* body, int rows,
               const QxdrUnionArm* table, QxdrCoder default_coder);

// The record-type gate: free does nothing; encode writes the code; decode
// reads a code and gives QXDR_ERR_TYPE (traced) when it differs.
int qxdr_type_code(QxdrStream* s, int32_t code);

// ---- support ------------------------------------------------------------------
// The only routines that call stdio (the fast roads copy straight into or
// out of its buffer); both poll the abort hook.
int  qxdr_read_bytes(FILE* file, void* buffer, size_t n);          // 1 all arrived
int  qxdr_write_bytes(FILE* file, const void* buffer, size_t n);   // 1 go on, 0 stop/failed
// Bytes already in wire form (a coder that gathers its words itself) go
// out through the stream, counted: 0 or QXDR_ERR_IO.
int  qxdr_put_encoded(QxdrStream* s, const void* buffer, size_t n);
typedef int (*QxdrAbortHook)(FILE* file);                           // non-zero: go on
void qxdr_set_abort_hook(QxdrAbortHook hook);
QxdrAbortHook qxdr_get_abort_hook();
void qxdr_enable_abort_hook(int flag);
int  qxdr_poll_abort(FILE* file);                                   // 0: stop
const char* qxdr_errno_text();                                      // last write error, or null
int  qxdr_last_write_errno();

// Id machinery.  Encode and free map *obj to *id; decode maps *id to *obj.
// Null maps to 0 and 0 to null.  -1 when unknown (or freed).
int qxdr_lookup_id(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count);
int qxdr_register_object(QxdrStream* s, void* obj, uint32_t count);   // 0 or -2
// Marks an object freed; an object the tables do not know is entered as
// freed, so that a second reference to it is not freed again.  0 or -2.
int qxdr_mark_freed(QxdrStream* s, void* obj);
int qxdr_is_freed(QxdrStream* s, void* obj);                           // 1 or 0
// Marks an object as being decoded (1) or done (0); a free pass skips an
// object being decoded.  qxdr_skip_free: null, freed or being decoded, or
// (in the clean-up of a failed decode) made before the failed part began.
void qxdr_set_building(QxdrStream* s, void* obj, int building);
int  qxdr_skip_free(QxdrStream* s, void* obj);
// Owners.  A decoder whose container takes a registered thing as its own
// (one owner at most: an object listed in a drawing or a group) claims it:
// 0 when it had no owner, QXDR_ERR_RECORD_ID when another container
// already holds it or the stream does not know it (id: the thing's id when
// the caller knows it, else 0).  The clean-up of a failed container gives
// up the claims on things that outlive it.
int  qxdr_claim_owner(QxdrStream* s, void* obj, uint32_t id);
void qxdr_release_owner(QxdrStream* s, void* obj);
// The same with a kind (see IdEntry): a decode lookup of an id whose entry
// has another kind or size fails like an unknown id.
// Calls fn on every entry of the stream, newest first, until it answers
// non-zero (which is returned); 0 when every entry was visited.
int qxdr_walk_entries(QxdrStream* s, int (*fn)(IdEntry* e, void* user), void* user);
int qxdr_register_kind(QxdrStream* s, void* obj, uint32_t count, const void* kind, size_t size);
int qxdr_lookup_kind(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count,
                     const void* kind, size_t size);

// Encode: fetches ahead what a coming lookup of p (a reference the caller
// will code soon) reads, so that the cache misses of several lookups
// overlap instead of following one another.  Stage 0 fetches p's filter
// byte and home slot; stage 1, once those have arrived (a few items
// later), the entry of a slot whose tag matches p's.  Changes nothing
// (any direction but encode, or any p, is allowed and does nothing or
// only fetches).
void qxdr_fetch_ahead(QxdrStream* s, const void* p, int stage);

// Would n more bytes fit in what remains of a decoded file?  1 yes, 0 no.
// Decoders use it to refuse counts that the file cannot hold (every
// element of a counted array or list takes at least one byte).
int qxdr_can_hold(QxdrStream* s, uint64_t n);
// The largest single allocation a decoder makes for an array or string.
enum : uint64_t { QXDR_MAX_ALLOC = 256u * 1024 * 1024 };

// Packed text: one chunk of at most 4096 bytes into nibbles (see qxdr.cpp).
// Returns the nibble count; buffer needs 3 x len / 2 + 1 bytes.
uint32_t util_pack_nibbles(const char* text, size_t len, unsigned char* buffer);
// Unpacks `nibbles` nibbles into dest (at most cap bytes, followed by a NUL
// when there is room for one); returns the characters written, or -1 when
// they do not fit.
long util_unpack_nibbles(const unsigned char* buffer, uint32_t nibbles, char* dest, size_t cap);

// ---- reporting ------------------------------------------------------------------
// The serialiser's damage report: kv_damage("qxdr", ...) (see status.h).
int qxdr_report(int status, const char* source, int line);
// Returns from the enclosing coder when expr fails, reporting it at the
// real file and line of the check (the source argument is kept for the
// callers' sake and no longer printed).
#define QXDR_TRY(source, expr)                                                \
    do {                                                                      \
        (void)(source);                                                       \
        int qxdr_st_ = (expr);                                                \
        if (qxdr_st_ != 0) {                                                  \
            qxdr_report(qxdr_st_, __FILE__, __LINE__);                        \
            return qxdr_st_;                                                  \
        }                                                                     \
    } while (0)
// The same, reported under the name the file's coders go by ("riff",
// "outliner_qxdr") in place of the file's own.
#define QXDR_TRY_IN(source, expr)                                             \
    do {                                                                      \
        int qxdr_st_ = (expr);                                                \
        if (qxdr_st_ != 0) {                                                  \
            qxdr_report(qxdr_st_, (source), __LINE__);                        \
            return qxdr_st_;                                                  \
        }                                                                     \
    } while (0)
