// chunk_store_int.h - what the files of the chunk resource store share:
// the packed-number readers and writers, the element vector layout, and
// the rows, classes and values of chunk_store_values.cpp (namespace crs).
// Not for use outside chunk_store*.cpp.
#pragma once
#include "resource/chunk_store.h"
#include "core/bytes.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace crs {

constexpr uint32_t PERMANENT = 0x7FFFFFFF;
constexpr int MAX_DEPTH = 256;

[[noreturn]] inline void raise_arg(const char* msg) { glx_Raise(&glx_ExArg, "%s", msg); }

// ---- byte readers and writers of packed numbers ------------------------------------
struct Reader {
    const uint8_t* p;
    size_t len;
    size_t pos = 0;
    // Reads the number at pos and steps past it. A width of 0 from chunk_read_packed means the
    // remaining bytes do not hold a whole number, and that is raised here, so callers need no end
    // test of their own.
    int32_t num(uint8_t* flags = nullptr) {
        int32_t v;
        int w = chunk_read_packed(p + pos, len - pos, &v);
        if (!w) CHUNK_CORRUPT("table ends early");
        // The high four bits of the first byte are the caller's flags; they have to be taken
        // before pos moves on.
        if (flags) *flags = p[pos] >> 4;
        pos += (size_t)w;
        return v;
    }
    uint8_t byte() {
        if (pos >= len) CHUNK_CORRUPT("table ends early");
        return p[pos++];
    }
    size_t left() const { return len - pos; }
};

// Appends v in its packed width. The flags are set in the high four bits of the first byte before
// the number is packed in, so 5 gives 0x50 there and Reader::num hands back 5. A flags value above
// 15 would lose its upper bits.
inline void put_num(std::vector<uint8_t>* o, int32_t v, uint8_t flags = 0) {
    int w = chunk_packed_width(v);
    size_t at = o->size();
    o->resize(at + (size_t)w, 0);
    (*o)[at] = (uint8_t)(flags << 4);
    chunk_write_packed(o->data() + at, v, w);
}

// Copies the payload while the chunk is pinned, so the result stays usable after the chunk is
// changed or freed.
inline std::vector<uint8_t> read_chunk(ChunkFile* cf, uint32_t addr) {
    uint32_t n = chunk_payload_size(cf, addr);
    uint8_t* p = chunk_pin(cf, addr);
    std::vector<uint8_t> b(p, p + n);
    chunk_unpin(cf, addr);
    return b;
}

// Reuses the chunk only when its payload size is exactly that of the new bytes; otherwise it is
// freed and another one allocated. The address returned may thus differ from the one passed in,
// and the caller must keep it. An addr of 0 means there is no chunk yet.
inline uint32_t write_chunk(ChunkFile* cf, uint32_t addr, const std::vector<uint8_t>& bytes) {
    if (addr && chunk_payload_size(cf, addr) != bytes.size()) {
        chunk_free(cf, addr);
        addr = 0;
    }
    if (!addr) addr = chunk_alloc(cf, (uint32_t)bytes.size());
    uint8_t* p = chunk_pin(cf, addr);
    if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
    chunk_unpin_dirty(cf, addr);
    return addr;
}

// Gives the smallest width code that holds v, where code c means 1 << c bits per element. Elements
// below 16 bits are unsigned, so 200 gets code 3 but -1 needs code 4; 16-bit ones are signed, so
// 40000 needs code 5. A vector needs the largest code among its values.
inline int code_for(int32_t v) {
    if (v == 0 || v == 1) return 0;
    if (v == 2 || v == 3) return 1;
    if (v >= 4 && v <= 15) return 2;
    if (v >= 16 && v <= 255) return 3;
    if ((v >= 256 && v <= 32767) || (v >= -32768 && v <= -1)) return 4;
    return 5;
}

// Orders tags by the bytes of their names and not by pointer, so the order is the same in every
// run.
inline bool tag_less(GlxTag a, GlxTag b) { return strcmp(glx_TagName(a), glx_TagName(b)) < 0; }

// Element vectors: payload size, format byte and one element (into zeros).
inline uint32_t vec_payload(size_t n, int c) {
    uint64_t bits = (uint64_t)n << c;
    // One format byte, then the bits rounded up to whole bytes: 5 elements of code 1 are 10 bits,
    // so 3 bytes in all; 8 of code 0 need 2, and an empty vector needs 1.
    return (uint32_t)(bits % 8 == 0 ? 1 + bits / 8 : 2 + bits / 8);
}
inline void vec_head(uint8_t* b, size_t n, int c) {
    uint64_t bits = (uint64_t)n << c;
    // The low three bits hold the code, the next three the bits used in a last partial byte. For 5
    // elements of code 1 this is 1 | 2 << 3 = 0x11, and with the payload size it gives back the
    // count: (8 + 2) / 2 = 5.
    b[0] = (uint8_t)(c | (bits % 8) << 3);
}
// p points past the format byte. Codes 0 to 2 are OR-ed in from the low bits up, which is why the
// bytes must start as zeros: code 2, i = 3, v = 9 sets p[1] |= 0x90.
inline void put_element(uint8_t* p, size_t i, int c, int32_t v) {
    uint32_t x = (uint32_t)v;
    switch (c) {
    case 0: p[i / 8] |= (uint8_t)((x & 1) << (i % 8)); break;
    case 1: p[i / 4] |= (uint8_t)((x & 3) << (2 * (i % 4))); break;
    case 2: p[i / 2] |= (uint8_t)((x & 15) << (4 * (i % 2))); break;
    case 3: p[i] = (uint8_t)x; break;
    case 4: kv_store_be16(p + 2 * i, (uint16_t)x); break;
    case 5: kv_store_be32(p + 4 * i, x); break;
    default: {
        // Eight-byte elements are big-endian too, so the upper four bytes repeat the sign of v.
        uint8_t fill = v < 0 ? 0xFF : 0;
        for (int k = 0; k < 4; k++) p[8 * i + k] = fill;
        kv_store_be32(p + 8 * i + 4, x);
    }
    }
}
inline void check_vec_length(size_t n, int c) {
    // The limit is 2^31 bits, inclusive: 67108864 elements at code 5. It also keeps the result of
    // vec_payload within 32 bits.
    if (((uint64_t)n << c) > (uint64_t)1 << 31) glx_Raise(&glx_ExLimit, "Element vector too long");
}


// ---- chunk_store_values.cpp: rows, classes, values ---------------------------
// The element slot of a handle: its type and value (element handles).
struct Slot {
    int type;
    int32_t value;
};


inline bool row_valid(const ChunkResFile* s, uint32_t r) {
    // Row numbers start at 1 and row r lives in rows[r - 1], which leaves 0 free to mean no row,
    // as in the root's parent column.
    return r >= 1 && r <= s->rows.size() && s->rows[r - 1][0] != CR_FREE_ROW;
}
// The reference points into s->rows, so it must not be kept across a call that may grow that
// vector.
inline std::array<int32_t, 3>& row(ChunkResFile* s, uint32_t r) {
    if (!row_valid(s, r)) glx_Raise(&glx_ExState, "Improper resource ID.");
    return s->rows[r - 1];
}
inline int row_type(ChunkResFile* s, uint32_t r) { return row(s, r)[0] & 0xFF; }
uint32_t alloc_row(ChunkResFile* s);
void free_row(ChunkResFile* s, uint32_t r);
inline CrClass* cls(ChunkResFile* s, uint32_t id) {
    // UINT32_MAX marks an empty memo; a class number taken from a row word has at most 24 bits and
    // cannot match it. Whoever deletes a class must clear the memo, or a deleted object would be
    // returned here.
    if (id == s->cls_memo_id) return s->cls_memo;
    auto it = s->classes.find(id);
    if (it == s->classes.end()) CHUNK_CORRUPT("unknown class");
    s->cls_memo_id = id;
    s->cls_memo = it->second;
    return it->second;
}
void class_erase(ChunkResFile* s, uint32_t id);
void class_ref(ChunkResFile* s, uint32_t id);
uint64_t pair_hash(GlxTag tag, int type);
uint32_t class_find(ChunkResFile* s, uint64_t hash, const ChunkSeq<CrPair>& pairs);
std::unordered_multimap<uint64_t, uint32_t>::iterator class_entry(ChunkResFile* s, CrClass* c);
void class_unregister(ChunkResFile* s, CrClass* c);
void class_register(ChunkResFile* s, CrClass* c);
void class_release(ChunkResFile* s, uint32_t id);
uint32_t class_new(ChunkResFile* s, ChunkSeq<CrPair>&& pairs, uint64_t hash);
size_t pair_pos(const ChunkSeq<CrPair>& pairs, GlxTag tag);
uint32_t class_add_pair(ChunkResFile* s, uint32_t k, GlxTag tag, int type);
uint32_t class_remove_pair(ChunkResFile* s, uint32_t k, GlxTag tag);
int pos_in_class(ChunkResFile* s, uint32_t k, GlxTag tag);
void make_class_table(ChunkResFile* s);
int32_t default_value(ChunkResFile* s, int type, uint32_t parent);
void free_value(ChunkResFile* s, int type, int32_t v, int depth);
void free_row_value(ChunkResFile* s, uint32_t r, int depth);
// The class number is the upper 24 bits of the type word, so 0x0501 names class 5. The cast comes
// before the shift to keep a large number from being sign-extended.
inline uint32_t dict_class(ChunkResFile* s, uint32_t r) { return (uint32_t)row(s, r)[0] >> 8; }
void set_dict(ChunkResFile* s, uint32_t r, uint32_t k, uint32_t vec);
inline int array_etype(ChunkResFile* s, uint32_t r) { return ((uint32_t)row(s, r)[0] >> 8) & 0xFF; }
void set_array(ChunkResFile* s, uint32_t r, int et, uint32_t vec);
CrDictVec* dict_vec_find(ChunkResFile* s, uint32_t r);
CrDictVec* dict_vec(ChunkResFile* s, uint32_t r, size_t npairs);
std::vector<int32_t> dict_values(ChunkResFile* s, uint32_t r, size_t npairs, int* code);
std::vector<int32_t> dict_values(ChunkResFile* s, uint32_t r, uint32_t k, int* code);
void dict_vec_drop(ChunkResFile* s, uint32_t r);
void dict_vec_fill(void* ctx, uint32_t key, uint8_t* payload, uint32_t length);
uint32_t promote(ChunkResFile* s, const CrHandle& h);
bool vec_read_one(ChunkFile* cf, uint32_t addr, size_t i, int32_t* out);
bool vec_write_one(ChunkFile* cf, uint32_t addr, size_t i, int32_t v);
Slot slot_of(ChunkResFile* s, const CrHandle& h);
void store_slot(ChunkResFile* s, const CrHandle& h, int32_t v);
CrHandle resolve(ChunkResFile* s, const CrHandle& h);
CrHandle container_handle(ChunkResFile* s, const CrHandle& h, int type);
void set_type(ChunkResFile* s, const CrHandle& h0, int type);

// Stores the values of dictionary r (already changed in v, `grown` when by
// one new element) into a vector of `need` bytes at the address a whole
// rewrite would give.  `old` is the vector's address, still holding the
// values before the change.
template <class Change>
void dict_vec_store(ChunkResFile* s, uint32_t r, CrDictVec* v, int code, size_t n, Change change) {
    // Checked before anything is touched: when this raises, the values, the row and the old vector
    // are as they were.
    check_vec_length(n, code);
    uint32_t addr = (uint32_t)row(s, r)[2];
    uint32_t need = vec_payload(n, code);
    // A change can leave the size alone: going from 5 to 6 elements of code 0 still takes 2 bytes,
    // and then the address is kept.
    if (addr && chunk_payload_size(s->cf, addr) != need) {
        uint32_t again = chunk_regrow_owed(s->cf, addr, need);
        if (again) {
            change();
            v->code = code;
            row(s, r)[2] = (int32_t)again;
            s->ndx_changed = true;
            chunk_defer(s->cf, again, r);
            return;
        }
        chunk_free(s->cf, addr);   // writes the old values first when its bytes stay
        addr = 0;
    }
    // The change has to wait until the old chunk is dealt with, since freeing it may still write
    // out the old values from v with the old code.
    change();
    v->code = code;
    if (!addr) addr = chunk_alloc_owed(s->cf, need);
    row(s, r)[2] = (int32_t)addr;
    s->ndx_changed = true;
    // The payload is not written here; the chunk is marked as owed under key r, and dict_vec_fill
    // supplies the bytes later.
    chunk_defer(s->cf, addr, r);
}

}  // namespace crs
