// chunk_store.cpp - the chunk resource store (see chunk_store.h): index
// set rows, element vectors, the tag and class tables, their byte layouts,
// handles, dictionaries, arrays and typed values.
//
// Layouts (packed numbers unless said otherwise):
//   root record: version 1, flags 0, tag-table, class-table, index-set address
//   index set:   version 1, flags 0, row count, columns 3, then each row
//                (a free row is the single number 0x80000000)
//   tag table:   version, flags, count, next number, longest, then per tag
//                in name order: number, length (flags: shared prefix), rest
//   class table: version, flags, next id, count, then per class in use:
//                id, tag count, reference count, (tag number, type byte)...
//   element vector: format byte (width code, used bits), packed elements
//   string chunk: character set byte (2 = UTF-16 big-endian), characters
// Everything read from a file is checked against what remains before use;
// damaged tables raise "Arg" ("Chunk file is damaged ...").
#include "resource/chunk_store.h"
#include "core/bytes.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t PERMANENT = 0x7FFFFFFF;
constexpr int MAX_DEPTH = 256;

[[noreturn]] void raise_arg(const char* msg) { glx_Raise(&glx_ExArg, "%s", msg); }

// ---- byte readers and writers of packed numbers ------------------------------------
struct Reader {
    const uint8_t* p;
    size_t len;
    size_t pos = 0;
    int32_t num(uint8_t* flags = nullptr) {
        int32_t v;
        int w = chunk_read_packed(p + pos, len - pos, &v);
        if (!w) CHUNK_CORRUPT("table ends early");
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

void put_num(std::vector<uint8_t>* o, int32_t v, uint8_t flags = 0) {
    int w = chunk_packed_width(v);
    size_t at = o->size();
    o->resize(at + (size_t)w, 0);
    (*o)[at] = (uint8_t)(flags << 4);
    chunk_write_packed(o->data() + at, v, w);
}

std::vector<uint8_t> read_chunk(ChunkFile* cf, uint32_t addr) {
    uint32_t n = chunk_payload_size(cf, addr);
    uint8_t* p = chunk_pin(cf, addr);
    std::vector<uint8_t> b(p, p + n);
    chunk_unpin(cf, addr);
    return b;
}

uint32_t write_chunk(ChunkFile* cf, uint32_t addr, const std::vector<uint8_t>& bytes) {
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

int code_for(int32_t v) {
    if (v == 0 || v == 1) return 0;
    if (v == 2 || v == 3) return 1;
    if (v >= 4 && v <= 15) return 2;
    if (v >= 16 && v <= 255) return 3;
    if ((v >= 256 && v <= 32767) || (v >= -32768 && v <= -1)) return 4;
    return 5;
}

bool tag_less(GlxTag a, GlxTag b) { return strcmp(glx_TagName(a), glx_TagName(b)) < 0; }

// Element vectors: payload size, format byte and one element (into zeros).
uint32_t vec_payload(size_t n, int c) {
    uint64_t bits = (uint64_t)n << c;
    return (uint32_t)(bits % 8 == 0 ? 1 + bits / 8 : 2 + bits / 8);
}
void vec_head(uint8_t* b, size_t n, int c) {
    uint64_t bits = (uint64_t)n << c;
    b[0] = (uint8_t)(c | (bits % 8) << 3);
}
void put_element(uint8_t* p, size_t i, int c, int32_t v) {
    uint32_t x = (uint32_t)v;
    switch (c) {
    case 0: p[i / 8] |= (uint8_t)((x & 1) << (i % 8)); break;
    case 1: p[i / 4] |= (uint8_t)((x & 3) << (2 * (i % 4))); break;
    case 2: p[i / 2] |= (uint8_t)((x & 15) << (4 * (i % 2))); break;
    case 3: p[i] = (uint8_t)x; break;
    case 4: kv_store_be16(p + 2 * i, (uint16_t)x); break;
    case 5: kv_store_be32(p + 4 * i, x); break;
    default: {
        uint8_t fill = v < 0 ? 0xFF : 0;
        for (int k = 0; k < 4; k++) p[8 * i + k] = fill;
        kv_store_be32(p + 8 * i + 4, x);
    }
    }
}
void check_vec_length(size_t n, int c) {
    if (((uint64_t)n << c) > (uint64_t)1 << 31) glx_Raise(&glx_ExLimit, "Element vector too long");
}

}  // namespace

// ===========================================================================
// Element vectors
// ===========================================================================
std::vector<int32_t> cres_vec_read(ChunkFile* cf, uint32_t addr, int* code) {
    if (code) *code = 0;
    if (!addr) return {};
    std::vector<uint8_t> b = read_chunk(cf, addr);
    if (b.empty()) CHUNK_CORRUPT("empty element vector");
    int c = b[0] & 7, used = (b[0] >> 3) & 7;
    if (c > 6 || (used && b.size() < 2)) CHUNK_CORRUPT("bad element vector");
    uint64_t bits = used ? (uint64_t)(b.size() - 2) * 8 + used : (uint64_t)(b.size() - 1) * 8;
    uint64_t n = bits >> c;
    std::vector<int32_t> v(n);
    const uint8_t* p = b.data() + 1;
    for (uint64_t i = 0; i < n; i++) {
        switch (c) {
        case 0: v[i] = (p[i / 8] >> (i % 8)) & 1; break;
        case 1: v[i] = (p[i / 4] >> (2 * (i % 4))) & 3; break;
        case 2: v[i] = (p[i / 2] >> (4 * (i % 2))) & 15; break;
        case 3: v[i] = p[i]; break;
        case 4: v[i] = (int16_t)kv_load_be16(p + 2 * i); break;
        case 5: v[i] = (int32_t)kv_load_be32(p + 4 * i); break;
        default: v[i] = (int32_t)kv_load_be32(p + 8 * i + 4);
        }
    }
    if (code) *code = c;
    return v;
}

uint32_t cres_vec_write(ChunkFile* cf, uint32_t addr, const std::vector<int32_t>& values, int min_code) {
    if (values.empty()) {
        chunk_free(cf, addr);
        return 0;
    }
    int c = min_code;
    for (int32_t v : values) c = std::max(c, code_for(v));
    check_vec_length(values.size(), c);
    std::vector<uint8_t> b(vec_payload(values.size(), c), 0);
    vec_head(b.data(), values.size(), c);
    for (size_t i = 0; i < values.size(); i++) put_element(b.data() + 1, i, c, values[i]);
    return write_chunk(cf, addr, b);
}

// ===========================================================================
// Rows
// ===========================================================================
namespace {

bool row_valid(const ChunkResFile* s, uint32_t r) {
    return r >= 1 && r <= s->rows.size() && s->rows[r - 1][0] != CR_FREE_ROW;
}
std::array<int32_t, 3>& row(ChunkResFile* s, uint32_t r) {
    if (!row_valid(s, r)) glx_Raise(&glx_ExState, "Improper resource ID.");
    return s->rows[r - 1];
}
int row_type(ChunkResFile* s, uint32_t r) { return row(s, r)[0] & 0xFF; }

uint32_t alloc_row(ChunkResFile* s) {
    size_t i = (size_t)std::max(s->lowest_free, 0);
    while (i < s->rows.size() && s->rows[i][0] != CR_FREE_ROW) i++;
    if (i >= s->rows.size()) {
        size_t old = s->rows.size();
        if (old >= 0xFFFFFF) glx_Raise(&glx_ExLimit, "Too many resources");
        s->rows.resize(std::max<size_t>(256, old * 2), {CR_FREE_ROW, 0, 0});
        i = old;
    }
    s->rows[i] = {0, 0, 0};
    s->lowest_free = (int32_t)i + 1;
    s->highest_used = std::max(s->highest_used, (int32_t)i);
    s->ndx_changed = true;
    return (uint32_t)i + 1;
}

void free_row(ChunkResFile* s, uint32_t r) {
    s->rows[r - 1][0] = CR_FREE_ROW;
    if ((int32_t)r - 1 < s->lowest_free) s->lowest_free = (int32_t)r - 1;
    if ((int32_t)r - 1 == s->highest_used) s->highest_used--;
    s->ndx_changed = true;
}

// ---- tags and classes ------------------------------------------------------------
CrClass* cls(ChunkResFile* s, uint32_t id) {
    if (id == s->cls_memo_id) return s->cls_memo;
    auto it = s->classes.find(id);
    if (it == s->classes.end()) CHUNK_CORRUPT("unknown class");
    s->cls_memo_id = id;
    s->cls_memo = it->second;
    return it->second;
}

// Drops class id from the table and deletes it.
void class_erase(ChunkResFile* s, uint32_t id) {
    auto it = s->classes.find(id);
    if (it == s->classes.end()) return;
    if (s->cls_memo_id == id) {
        s->cls_memo_id = UINT32_MAX;
        s->cls_memo = nullptr;
    }
    delete it->second;
    s->classes.erase(it);
}

void class_ref(ChunkResFile* s, uint32_t id) {
    CrClass* c = cls(s, id);
    if (c->ref == PERMANENT) return;
    if (c->ref == 0) s->cls_count++;
    c->ref++;
    s->cls_changed = true;
}

uint64_t pair_hash(GlxTag tag, int type) {
    uint64_t x = (uint64_t)(uintptr_t)tag * 0x9E3779B97F4A7C15ull + (uint64_t)type + 1;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
}

// The class whose pairs equal `pairs` (by hash, then by the pairs), or
// UINT32_MAX.
uint32_t class_find(ChunkResFile* s, uint64_t hash, const ChunkSeq<CrPair>& pairs) {
    auto [a, z] = s->by_hash.equal_range(hash);
    for (auto it = a; it != z; ++it) {
        auto c = s->classes.find(it->second);
        if (c != s->classes.end() && c->second->pairs == pairs) return it->second;
    }
    return UINT32_MAX;
}

// The lookup entry of c's pairs (whichever class it names), or end().
std::unordered_multimap<uint64_t, uint32_t>::iterator class_entry(ChunkResFile* s, CrClass* c) {
    auto [a, z] = s->by_hash.equal_range(c->hash);
    for (auto it = a; it != z; ++it) {
        auto o = s->classes.find(it->second);
        if (it->second == c->id || (o != s->classes.end() && o->second->pairs == c->pairs)) return it;
    }
    return s->by_hash.end();
}

// Drops the lookup entry of c's pairs (whichever class it names).
void class_unregister(ChunkResFile* s, CrClass* c) {
    auto it = class_entry(s, c);
    if (it != s->by_hash.end()) s->by_hash.erase(it);
}

// Makes c the class found for its pairs (a later class with the same pairs
// replaces an earlier one).
void class_register(ChunkResFile* s, CrClass* c) {
    class_unregister(s, c);
    s->by_hash.emplace(c->hash, c->id);
}

void class_release(ChunkResFile* s, uint32_t id) {
    CrClass* c = cls(s, id);
    if (c->ref == PERMANENT) return;
    if (c->ref > 0) c->ref--;
    s->cls_changed = true;
    if (c->ref == 0) {
        s->cls_count--;
        if (c->pairs.size() > 20) {
            class_unregister(s, c);
            class_erase(s, id);
        }
    }
}

uint32_t class_new(ChunkResFile* s, ChunkSeq<CrPair>&& pairs, uint64_t hash) {
    auto* c = new CrClass{};
    c->id = s->cls_next++;
    c->pairs = std::move(pairs);
    c->hash = hash;
    s->classes[c->id] = c;
    class_register(s, c);
    s->cls_changed = true;
    return c->id;
}

// The class of k's pairs changed by `edit` (whose hash is `hash`),
// referenced, with k released.  When k is about to disappear (this was its
// only user and it is not kept for reuse) and no class has the new pairs,
// its pairs are taken over instead of copied.
template <class Edit>
uint32_t class_derive(ChunkResFile* s, uint32_t k, uint64_t hash, Edit edit) {
    CrClass* old = cls(s, k);
    uint32_t id;
    if (s->by_hash.count(hash) || old->ref != 1 || k == 0 || old->pairs.size() <= 20) {
        ChunkSeq<CrPair> pairs = old->pairs;
        edit(pairs);
        id = class_find(s, hash, pairs);
        if (id == UINT32_MAX) id = class_new(s, std::move(pairs), hash);
        class_ref(s, id);
        class_release(s, k);
        return id;
    }
    // The class record itself moves to the new id: its pairs are edited in
    // place and it keeps its one reference.  No class has the new pairs'
    // hash, so the lookup entry is added without a search; the table
    // entries move with the record (their nodes are reused).
    using HashNode = std::unordered_multimap<uint64_t, uint32_t>::node_type;
    auto entry = class_entry(s, old);
    HashNode moved = entry != s->by_hash.end() ? s->by_hash.extract(entry) : HashNode();
    edit(old->pairs);
    auto node = s->classes.extract(k);
    if (s->cls_memo_id == k) s->cls_memo_id = UINT32_MAX;
    id = s->cls_next++;
    old->id = id;
    old->hash = hash;
    node.key() = id;
    s->classes.insert(std::move(node));
    if (moved) {
        moved.key() = hash;
        moved.mapped() = id;
        s->by_hash.insert(std::move(moved));
    } else {
        s->by_hash.emplace(hash, id);
    }
    s->cls_changed = true;
    return id;
}

size_t pair_pos(const ChunkSeq<CrPair>& pairs, GlxTag tag) {
    // Keys added in ascending order go after the last one: one comparison.
    if (!pairs.empty() && strcmp(glx_TagName(pairs.blocks.back().back().first), glx_TagName(tag)) < 0) return pairs.size();
    return pairs.lower_bound(glx_TagName(tag), [](const CrPair& p, const char* n) { return strcmp(glx_TagName(p.first), n) < 0; });
}

int pos_in_class(ChunkResFile* s, uint32_t k, GlxTag tag);

uint32_t class_add_pair(ChunkResFile* s, uint32_t k, GlxTag tag, int type) {
    res_check_tag_name(tag);
    if (pos_in_class(s, k, tag) >= 0) raise_arg("Duplicate tag in dictionary");
    size_t at = s->memo_lb;   // where the tag goes (left by pos_in_class)
    uint64_t hash = cls(s, k)->hash + pair_hash(tag, type);
    uint32_t id = class_derive(s, k, hash, [&](ChunkSeq<CrPair>& pairs) { pairs.insert(at, {tag, (uint8_t)type}); });
    s->memo_class = id;
    s->memo_tag = tag;
    s->memo_pos = (int)at;
    s->memo_lb = at;
    return id;
}

uint32_t class_remove_pair(ChunkResFile* s, uint32_t k, GlxTag tag) {
    int i = pos_in_class(s, k, tag);
    CrClass* c = cls(s, k);
    if (i < 0) {   // nothing to remove: the class of the same pairs
        uint32_t id = c->pairs.empty() ? 0 : class_find(s, c->hash, c->pairs);
        if (id == UINT32_MAX) id = class_new(s, ChunkSeq<CrPair>(c->pairs), c->hash);
        class_ref(s, id);
        class_release(s, k);
        return id;
    }
    uint64_t hash = c->hash - pair_hash(tag, c->pairs[(size_t)i].second);
    return class_derive(s, k, hash, [&](ChunkSeq<CrPair>& pairs) { pairs.erase((size_t)i); });
}

// A class's pairs are kept in tag-name order: binary search.
// A class's pairs never change under its id, so the last answer is kept.
int pos_in_class(ChunkResFile* s, uint32_t k, GlxTag tag) {
    const auto& pairs = cls(s, k)->pairs;
    if (s->memo_tag == tag && s->memo_class == k && tag) return s->memo_pos;
    // Keys taken in order: the pair after the last one found.
    if (s->memo_class == k && tag && s->memo_pos >= 0 && (size_t)s->memo_pos + 1 < pairs.size() &&
        pairs[(size_t)s->memo_pos + 1].first == tag) {
        s->memo_tag = tag;
        s->memo_lb = (size_t)++s->memo_pos;
        return s->memo_pos;
    }
    size_t i = pair_pos(pairs, tag);
    int pos = i < pairs.size() && pairs[i].first == tag ? (int)i : -1;
    s->memo_class = k;
    s->memo_tag = tag;
    s->memo_pos = pos;
    s->memo_lb = i;
    return pos;
}

void make_class_table(ChunkResFile* s) {
    auto* c0 = new CrClass{};
    c0->ref = PERMANENT;
    s->classes[0] = c0;
    class_register(s, c0);
}

// ---- values -----------------------------------------------------------------------
int32_t default_value(ChunkResFile* s, int type, uint32_t parent) {
    switch (type) {
    case RES_TAG: return (int32_t)cres_tag_number(s, glx_InternTag("<none>"));
    case RES_CHARACTER: return 'A';
    case CR_ROWREF: {
        uint32_t r = alloc_row(s);
        s->rows[r - 1] = {0, (int32_t)parent, 0};
        return (int32_t)r;
    }
    default: return 0;
    }
}

void free_row_value(ChunkResFile* s, uint32_t r, int depth);
void dict_vec_drop(ChunkResFile* s, uint32_t r);

void free_value(ChunkResFile* s, int type, int32_t v, int depth) {
    if (depth > MAX_DEPTH) CHUNK_CORRUPT("resource tree too deep");
    switch (type) {
    case RES_DICTIONARY:
    case RES_ARRAY:
    case RES_STRING:
    case RES_OPAQUE:
        if (v) chunk_free(s->cf, (uint32_t)v);   // inline containers are empty
        break;
    case CR_ROWREF:
        if (row_valid(s, (uint32_t)v)) {
            free_row_value(s, (uint32_t)v, depth + 1);
            free_row(s, (uint32_t)v);
        }
        break;
    default: break;
    }
}

void free_row_value(ChunkResFile* s, uint32_t r, int depth) {
    if (depth > MAX_DEPTH) CHUNK_CORRUPT("resource tree too deep");
    auto& rw = row(s, r);
    int type = rw[0] & 0xFF;
    int32_t v = rw[2];
    if (type == RES_DICTIONARY) {
        dict_vec_drop(s, r);
        uint32_t k = (uint32_t)rw[0] >> 8;
        std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)v, nullptr);
        std::vector<CrPair> pairs = cls(s, k)->pairs.to_vector();
        for (size_t i = 0; i < pairs.size() && i < vec.size(); i++) free_value(s, pairs[i].second, vec[i], depth + 1);
        chunk_free(s->cf, (uint32_t)v);
        class_release(s, k);
    } else if (type == RES_ARRAY) {
        int et = ((uint32_t)rw[0] >> 8) & 0xFF;
        std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)v, nullptr);
        for (int32_t e : vec) free_value(s, et, e, depth + 1);
        chunk_free(s->cf, (uint32_t)v);
    } else {
        free_value(s, type, v, depth + 1);
    }
    auto& rw2 = row(s, r);
    rw2[0] = rw2[0] & 0xFF;
    if ((rw2[0] & 0xFF) == RES_DICTIONARY || (rw2[0] & 0xFF) == RES_ARRAY) rw2[0] = rw2[0] & 0xFF;
    rw2[2] = 0;
    s->ndx_changed = true;
}

// Dictionary row parts.
uint32_t dict_class(ChunkResFile* s, uint32_t r) { return (uint32_t)row(s, r)[0] >> 8; }
void set_dict(ChunkResFile* s, uint32_t r, uint32_t k, uint32_t vec) {
    auto& rw = row(s, r);
    rw[0] = (int32_t)(k << 8 | RES_DICTIONARY);
    rw[2] = (int32_t)vec;
    s->ndx_changed = true;
}
int array_etype(ChunkResFile* s, uint32_t r) { return ((uint32_t)row(s, r)[0] >> 8) & 0xFF; }
void set_array(ChunkResFile* s, uint32_t r, int et, uint32_t vec) {
    auto& rw = row(s, r);
    rw[0] = (int32_t)((uint32_t)et << 8 | RES_ARRAY);
    rw[2] = (int32_t)vec;
    s->ndx_changed = true;
}

// The element slot of a handle: its type and value (element handles).
struct Slot {
    int type;
    int32_t value;
};
Slot slot_of(ChunkResFile* s, const CrHandle& h);

// ---- dictionaries being edited ------------------------------------------------------
// A dictionary that gains keys keeps its values in memory (CrDictVec) and
// leaves its element vector's payload owed: each new key costs a search
// and an insertion instead of decoding and encoding the whole vector.  The
// chunk allocations are those the whole rewrite makes, in the same order
// and sizes, and the payload is written before its bytes are seen, so the
// file is the same byte for byte.  Every other change of the vector drops
// the values first (dict_vec_drop) and works on the chunk.
CrDictVec* dict_vec_find(ChunkResFile* s, uint32_t r) {
    if (s->dvec.empty()) return nullptr;
    if (r == s->dvec_memo_row && s->dvec_memo) return s->dvec_memo;
    auto it = s->dvec.find(r);
    if (it == s->dvec.end()) return nullptr;
    s->dvec_memo_row = r;
    s->dvec_memo = it->second;
    return it->second;
}

// The values of dictionary r, read from its vector the first time; null
// when the vector does not hold `npairs` values (damage, left to the slow
// road).
CrDictVec* dict_vec(ChunkResFile* s, uint32_t r, size_t npairs) {
    if (CrDictVec* v = dict_vec_find(s, r)) return v;
    int code;
    std::vector<int32_t> vals = cres_vec_read(s->cf, (uint32_t)row(s, r)[2], &code);
    if (vals.size() != npairs) return nullptr;
    auto* v = new CrDictVec{ChunkSeq<int32_t>(vals), code};
    s->dvec[r] = v;
    return v;
}

// The values of dictionary r read from its vector for a change by position
// in its class k: a vector that does not hold one value per key of the
// class is damage, found before any position is used.
std::vector<int32_t> dict_values(ChunkResFile* s, uint32_t r, size_t npairs, int* code) {
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, r)[2], code);
    if (vec.size() != npairs) CHUNK_CORRUPT("dictionary values do not match its keys");
    return vec;
}
std::vector<int32_t> dict_values(ChunkResFile* s, uint32_t r, uint32_t k, int* code) {
    return dict_values(s, r, cls(s, k)->pairs.size(), code);
}

void dict_vec_drop(ChunkResFile* s, uint32_t r) {
    if (s->dvec.empty()) return;
    auto it = s->dvec.find(r);
    if (it == s->dvec.end()) return;
    if (row_valid(s, r) && s->rows[r - 1][2]) chunk_settle(s->cf, (uint32_t)s->rows[r - 1][2]);
    if (s->dvec_memo_row == r) s->dvec_memo = nullptr;
    delete it->second;
    s->dvec.erase(it);
}

// The chunk file's filler: the element vector of dictionary `key`.
void dict_vec_fill(void* ctx, uint32_t key, uint8_t* payload, uint32_t length) {
    auto* s = (ChunkResFile*)ctx;
    CrDictVec* v = dict_vec_find(s, key);
    if (!v || vec_payload(v->vals.size(), v->code) != length) CHUNK_CORRUPT("owed element vector lost");
    if (v->code < 3 || v->code > 5) memset(payload, 0, length);   // whole bytes: every one is written below
    vec_head(payload, v->vals.size(), v->code);
    size_t i = 0;
    uint8_t* p = payload + 1;
    for (const auto& blk : v->vals.blocks) {
        // One loop per width, the width chosen once per block.
        const int32_t* x = blk.data();
        size_t n = blk.size();
        switch (v->code) {
        case 3:
            for (size_t k = 0; k < n; k++) p[i + k] = (uint8_t)x[k];
            break;
        case 4:
            for (size_t k = 0; k < n; k++) {
                uint16_t be = (uint16_t)x[k];
                if constexpr (std::endian::native == std::endian::little) be = __builtin_bswap16(be);
                memcpy(p + 2 * (i + k), &be, 2);
            }
            break;
        case 5:
            for (size_t k = 0; k < n; k++) {
                uint32_t be = (uint32_t)x[k];
                if constexpr (std::endian::native == std::endian::little) be = __builtin_bswap32(be);
                memcpy(p + 4 * (i + k), &be, 4);
            }
            break;
        default:
            for (size_t k = 0; k < n; k++) put_element(p, i + k, v->code, x[k]);
        }
        i += n;
    }
}

// Stores the values of dictionary r (already changed in v, `grown` when by
// one new element) into a vector of `need` bytes at the address a whole
// rewrite would give.  `old` is the vector's address, still holding the
// values before the change.
template <class Change>
void dict_vec_store(ChunkResFile* s, uint32_t r, CrDictVec* v, int code, size_t n, Change change) {
    check_vec_length(n, code);
    uint32_t addr = (uint32_t)row(s, r)[2];
    uint32_t need = vec_payload(n, code);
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
    change();
    v->code = code;
    if (!addr) addr = chunk_alloc_owed(s->cf, need);
    row(s, r)[2] = (int32_t)addr;
    s->ndx_changed = true;
    chunk_defer(s->cf, addr, r);
}

// The row of a handle's target when it has one (promoting elements).
uint32_t promote(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return h.row;
    if (h.kind == CRH_DICT) {
        if (dict_vec_find(s, h.row)) {
            Slot sl = slot_of(s, h);
            if (sl.type == CR_ROWREF) return (uint32_t)sl.value;
            dict_vec_drop(s, h.row);
        }
        uint32_t k = dict_class(s, h.row);
        int i = pos_in_class(s, k, h.tag);
        if (i < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        int t = cls(s, k)->pairs[(size_t)i].second;
        int code;
        std::vector<int32_t> vec = dict_values(s, h.row, k, &code);
        if (t == CR_ROWREF) return (uint32_t)vec[(size_t)i];
        uint32_t r = alloc_row(s);
        s->rows[r - 1] = {t, (int32_t)h.row, vec[(size_t)i]};
        vec[(size_t)i] = (int32_t)r;
        uint32_t k2 = class_remove_pair(s, k, h.tag);
        k2 = class_add_pair(s, k2, h.tag, CR_ROWREF);
        uint32_t addr = cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code);
        set_dict(s, h.row, k2, addr);
        return r;
    }
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (h.index >= vec.size()) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    if (et == CR_ROWREF) return (uint32_t)vec[h.index];
    for (auto& v : vec) {
        uint32_t r = alloc_row(s);
        s->rows[r - 1] = {et, (int32_t)h.row, v};
        v = (int32_t)r;
    }
    uint32_t addr = cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code);
    set_array(s, h.row, CR_ROWREF, addr);
    return (uint32_t)vec[h.index];
}

// One element of the vector at addr: false when the vector is shorter.
// Decodes only that element.
bool vec_read_one(ChunkFile* cf, uint32_t addr, size_t i, int32_t* out) {
    if (!addr) return false;
    uint32_t len = chunk_payload_size(cf, addr);
    const uint8_t* b = chunk_pin(cf, addr);
    bool ok = true;
    int c = len ? b[0] & 7 : 7, used = len ? (b[0] >> 3) & 7 : 0;
    if (c > 6 || (used && len < 2)) ok = false;
    uint64_t bits = !ok ? 0 : used ? (uint64_t)(len - 2) * 8 + used : (uint64_t)(len - 1) * 8;
    bool inside = ok && i < (bits >> c);
    if (inside) {
        const uint8_t* p = b + 1;
        switch (c) {
        case 0: *out = (p[i / 8] >> (i % 8)) & 1; break;
        case 1: *out = (p[i / 4] >> (2 * (i % 4))) & 3; break;
        case 2: *out = (p[i / 2] >> (4 * (i % 2))) & 15; break;
        case 3: *out = p[i]; break;
        case 4: *out = (int16_t)kv_load_be16(p + 2 * i); break;
        case 5: *out = (int32_t)kv_load_be32(p + 4 * i); break;
        default: *out = (int32_t)kv_load_be32(p + 8 * i + 4);
        }
    }
    chunk_unpin(cf, addr);
    if (!ok) CHUNK_CORRUPT("bad element vector");
    return inside;
}

// Stores one element in place when its width code can hold the value (the
// bytes are those a whole rewrite would give); false otherwise.
bool vec_write_one(ChunkFile* cf, uint32_t addr, size_t i, int32_t v) {
    if (!addr) return false;
    uint32_t len = chunk_payload_size(cf, addr);
    uint8_t* b = chunk_pin(cf, addr);
    int c = len ? b[0] & 7 : 7, used = len ? (b[0] >> 3) & 7 : 0;
    uint64_t bits = c > 6 || (used && len < 2) ? 0 : used ? (uint64_t)(len - 2) * 8 + used : (uint64_t)(len - 1) * 8;
    if (c > 6 || i >= (bits >> c) || code_for(v) > c) {
        chunk_unpin(cf, addr);
        return false;
    }
    uint8_t* p = b + 1;
    uint32_t x = (uint32_t)v;
    switch (c) {
    case 0: p[i / 8] = (uint8_t)((p[i / 8] & ~(1u << (i % 8))) | (x & 1) << (i % 8)); break;
    case 1: p[i / 4] = (uint8_t)((p[i / 4] & ~(3u << (2 * (i % 4)))) | (x & 3) << (2 * (i % 4))); break;
    case 2: p[i / 2] = (uint8_t)((p[i / 2] & ~(15u << (4 * (i % 2)))) | (x & 15) << (4 * (i % 2))); break;
    case 3: p[i] = (uint8_t)x; break;
    case 4: kv_store_be16(p + 2 * i, (uint16_t)x); break;
    case 5: kv_store_be32(p + 4 * i, x); break;
    default:
        for (int k = 0; k < 4; k++) p[8 * i + k] = v < 0 ? 0xFF : 0;
        kv_store_be32(p + 8 * i + 4, x);
    }
    chunk_unpin_dirty(cf, addr);
    return true;
}

Slot slot_of(ChunkResFile* s, const CrHandle& h) {
    int32_t v = 0;
    if (h.kind == CRH_DICT) {
        uint32_t k = dict_class(s, h.row);
        int i = pos_in_class(s, k, h.tag);
        if (i < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        if (CrDictVec* dv = dict_vec_find(s, h.row)) {
            if ((size_t)i >= dv->vals.size()) CHUNK_CORRUPT("dictionary vector too short");
            chunk_visit(s->cf, (uint32_t)row(s, h.row)[2]);
            return {cls(s, k)->pairs[(size_t)i].second, dv->vals[(size_t)i]};
        }
        if (!vec_read_one(s->cf, (uint32_t)row(s, h.row)[2], (size_t)i, &v)) CHUNK_CORRUPT("dictionary vector too short");
        return {cls(s, k)->pairs[(size_t)i].second, v};
    }
    if (!vec_read_one(s->cf, (uint32_t)row(s, h.row)[2], h.index, &v)) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    return {array_etype(s, h.row), v};
}

void store_slot(ChunkResFile* s, const CrHandle& h, int32_t v) {
    CrDictVec* dv = h.kind == CRH_DICT ? dict_vec_find(s, h.row) : nullptr;
    if (dv) {
        int p = pos_in_class(s, dict_class(s, h.row), h.tag);
        if (p < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        uint32_t addr = (uint32_t)row(s, h.row)[2];
        if ((size_t)p >= dv->vals.size() || !addr) CHUNK_CORRUPT("element vector too short");
        if (code_for(v) <= dv->code) {   // in place
            dv->vals.at((size_t)p) = v;
            chunk_defer(s->cf, addr, h.row);
            return;
        }
        chunk_visit(s->cf, addr);
        dict_vec_store(s, h.row, dv, std::max(dv->code, code_for(v)), dv->vals.size(), [&] { dv->vals.at((size_t)p) = v; });
        return;
    }
    if (h.kind == CRH_DICT) {
        int p = pos_in_class(s, dict_class(s, h.row), h.tag);
        if (p >= 0 && vec_write_one(s->cf, (uint32_t)row(s, h.row)[2], (size_t)p, v)) return;
    } else if (vec_write_one(s->cf, (uint32_t)row(s, h.row)[2], h.index, v)) {
        return;
    }
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    size_t i;
    if (h.kind == CRH_DICT) {
        int p = pos_in_class(s, dict_class(s, h.row), h.tag);
        if (p < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        i = (size_t)p;
    } else {
        i = h.index;
    }
    if (i >= vec.size()) CHUNK_CORRUPT("element vector too short");
    vec[i] = v;
    row(s, h.row)[2] = (int32_t)cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code);
    s->ndx_changed = true;
}

// A handle on the row an element refers to, or the handle itself.
CrHandle resolve(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return h;
    Slot sl = slot_of(s, h);
    if (sl.type == CR_ROWREF) return cres_index(s, (uint32_t)sl.value);
    return h;
}

CrHandle container_handle(ChunkResFile* s, const CrHandle& h, int type) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != type)
        glx_Raise(&glx_ExArg, type == RES_DICTIONARY ? "Resource is not of type vresDICTIONARY"
                                                     : "Resource is not of type vresARRAY");
    return cres_index(s, promote(s, r));
}

// Sets the type of a handle's target: the old value is freed and the new
// type's default stored.
void set_type(ChunkResFile* s, const CrHandle& h0, int type) {
    CrHandle h = resolve(s, h0);
    if (h.kind == CRH_INDEX) {
        free_row_value(s, h.row, 0);
        auto& rw = row(s, h.row);
        rw[0] = type;
        rw[2] = default_value(s, type, h.row);
        s->ndx_changed = true;
        return;
    }
    if (h.kind == CRH_DICT) {
        dict_vec_drop(s, h.row);
        uint32_t k = dict_class(s, h.row);
        Slot sl = slot_of(s, h);
        if (sl.type == type) return;
        free_value(s, sl.type, sl.value, 0);
        int32_t def = default_value(s, type, h.row);
        int code;
        std::vector<int32_t> vec = dict_values(s, h.row, k, &code);
        uint32_t k2 = class_remove_pair(s, k, h.tag);
        k2 = class_add_pair(s, k2, h.tag, type);
        int i = pos_in_class(s, k2, h.tag);
        vec[(size_t)i] = def;
        set_dict(s, h.row, k2, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
        return;
    }
    cres_array_set_element_type(s, cres_index(s, h.row), type);
}

}  // namespace

// ===========================================================================
// Handles
// ===========================================================================
CrHandle cres_index(ChunkResFile* s, uint32_t r) {
    if (!row_valid(s, r)) glx_Raise(&glx_ExState, "Improper resource ID.");
    return CrHandle{CRH_INDEX, r, nullptr, 0};
}

CrHandle cres_dict_element(ChunkResFile* s, uint32_t r, GlxTag tag) {
    if (!row_valid(s, r) || row_type(s, r) != RES_DICTIONARY) raise_arg("Not a dictionary resource.");
    if (!tag || pos_in_class(s, dict_class(s, r), tag) < 0)
        glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
    return CrHandle{CRH_DICT, r, tag, 0};
}

CrHandle cres_array_element(ChunkResFile* s, uint32_t r, uint32_t index) {
    if (!row_valid(s, r) || row_type(s, r) != RES_ARRAY) raise_arg("Not an array resource.");
    if (index >= cres_vec_read(s->cf, (uint32_t)row(s, r)[2], nullptr).size())
        glx_Raise(&glx_ExRange, "Array index out of bounds.");
    return CrHandle{CRH_ARRAY, r, nullptr, index};
}

int cres_type(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return row_type(s, h.row);
    Slot sl = slot_of(s, h);
    if (sl.type == CR_ROWREF) return row_type(s, (uint32_t)sl.value);
    return sl.type;
}

int32_t cres_value(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return row(s, h.row)[2];
    Slot sl = slot_of(s, h);
    if (sl.type == CR_ROWREF) return row(s, (uint32_t)sl.value)[2];
    return sl.value;
}

void cres_set_value(ChunkResFile* s, const CrHandle& h, int32_t v) {
    if (h.kind == CRH_INDEX) { row(s, h.row)[2] = v; s->ndx_changed = true; return; }
    Slot sl = slot_of(s, h);
    if (sl.type == CR_ROWREF) { row(s, (uint32_t)sl.value)[2] = v; s->ndx_changed = true; return; }
    store_slot(s, h, v);
}

bool cres_entype(ChunkResFile* s, const CrHandle& h, int type) {
    int t = cres_type(s, h);
    if (type == RES_UNTYPED || type == t) return false;
    if (t != RES_UNTYPED) raise_arg("Only untyped resources can be entyped.");
    set_type(s, h, type);
    return true;
}

void cres_retype(ChunkResFile* s, const CrHandle& h, int type) {
    if (cres_type(s, h) != type || type == RES_DICTIONARY || type == RES_ARRAY) set_type(s, h, type);
}

uint32_t cres_row(ChunkResFile* s, const CrHandle& h) { return promote(s, h); }

uint32_t cres_parent(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return (uint32_t)row(s, h.row)[1];
    return h.row;
}

void cres_delete(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_DICT) {
        dict_vec_drop(s, h.row);
        uint32_t k = dict_class(s, h.row);
        Slot sl = slot_of(s, h);
        free_value(s, sl.type, sl.value, 0);
        int i = pos_in_class(s, k, h.tag);
        if (i < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        int code;
        std::vector<int32_t> vec = dict_values(s, h.row, k, &code);
        vec.erase(vec.begin() + i);
        uint32_t k2 = class_remove_pair(s, k, h.tag);
        set_dict(s, h.row, k2, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
        return;
    }
    if (h.kind == CRH_ARRAY) {
        int et = array_etype(s, h.row);
        Slot sl = slot_of(s, h);
        int32_t def;
        if (et == CR_ROWREF) {
            std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], nullptr);
            if (vec.empty()) CHUNK_CORRUPT("element vector too short");
            int t0 = row_type(s, (uint32_t)vec[0]);
            uint32_t r = alloc_row(s);
            s->rows[r - 1] = {t0, (int32_t)h.row, 0};
            s->rows[r - 1][2] = default_value(s, t0, r);
            def = (int32_t)r;
        } else {
            def = default_value(s, et, h.row);
        }
        store_slot(s, h, def);
        free_value(s, sl.type, sl.value, 0);
        return;
    }
    uint32_t parent = (uint32_t)row(s, h.row)[1];
    if (parent == 0) raise_arg("Cannot delete root resource.");
    int pt = row_type(s, parent);
    if (pt == RES_DICTIONARY) {
        cres_delete(s, CrHandle{CRH_DICT, parent, cres_dict_tag_of_row(s, parent, h.row), 0});
    } else if (pt == RES_ARRAY) {
        cres_delete(s, CrHandle{CRH_ARRAY, parent, nullptr, cres_array_index_of_row(s, parent, h.row)});
    } else {
        glx_Raise(&glx_ExState, "Parent is not a container type.");
    }
}

// ===========================================================================
// Dictionaries
// ===========================================================================
void cres_dict_add_child(ChunkResFile* s, const CrHandle& h0, GlxTag tag, int type) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    uint32_t r = h.row;
    uint32_t k = dict_class(s, r);
    int i = pos_in_class(s, k, tag);
    int code;
    if (i < 0) {
        size_t before = cls(s, k)->pairs.size();
        uint32_t k2 = class_add_pair(s, k, tag, type);
        int j = pos_in_class(s, k2, tag);
        if (CrDictVec* dv = dict_vec(s, r, cls(s, k2)->pairs.size() - 1)) {
            if (row(s, r)[2]) chunk_visit(s->cf, (uint32_t)row(s, r)[2]);
            int32_t def = default_value(s, type, r);
            dict_vec_store(s, r, dv, std::max(dv->code, code_for(def)), dv->vals.size() + 1,
                           [&] { dv->vals.insert((size_t)j, def); });
            row(s, r)[0] = (int32_t)(k2 << 8 | RES_DICTIONARY);
            return;
        }
        std::vector<int32_t> vec = dict_values(s, r, before, &code);
        int32_t def = default_value(s, type, r);
        vec.insert(vec.begin() + j, def);
        set_dict(s, r, k2, cres_vec_write(s->cf, (uint32_t)row(s, r)[2], vec, code));
        return;
    }
    CrHandle e{CRH_DICT, r, tag, 0};
    Slot sl = slot_of(s, e);
    free_value(s, sl.type, sl.value, 0);
    if (sl.type != type) {
        uint32_t k2 = class_remove_pair(s, k, tag);
        k2 = class_add_pair(s, k2, tag, type);
        set_dict(s, r, k2, (uint32_t)row(s, r)[2]);
    }
    store_slot(s, e, default_value(s, type, r));
}

bool cres_dict_ensure_child(ChunkResFile* s, const CrHandle& h0, GlxTag tag, int type) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    int i = pos_in_class(s, dict_class(s, h.row), tag);
    if (i >= 0) {
        Slot sl = slot_of(s, CrHandle{CRH_DICT, h.row, tag, 0});
        if (type == RES_UNTYPED || sl.type == type ||
            (sl.type == CR_ROWREF && row_type(s, (uint32_t)sl.value) == type))
            return false;
    }
    cres_dict_add_child(s, h, tag, type);
    return true;
}

void cres_dict_rename(ChunkResFile* s, const CrHandle& h0, GlxTag old_tag, GlxTag new_tag) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    uint32_t r = h.row;
    uint32_t k = dict_class(s, r);
    int i = pos_in_class(s, k, old_tag);
    if (i < 0) raise_arg("Attempt to rename non-existent tag");
    if (old_tag == new_tag) return;
    if (pos_in_class(s, k, new_tag) >= 0) raise_arg("Duplicate tag in dictionary");
    dict_vec_drop(s, r);
    int code;
    std::vector<int32_t> vec = dict_values(s, r, k, &code);
    int type = cls(s, k)->pairs[(size_t)i].second;
    int32_t v = vec[(size_t)i];
    vec.erase(vec.begin() + i);
    uint32_t k2 = class_remove_pair(s, k, old_tag);
    k2 = class_add_pair(s, k2, new_tag, type);
    vec.insert(vec.begin() + pos_in_class(s, k2, new_tag), v);
    set_dict(s, r, k2, cres_vec_write(s->cf, (uint32_t)row(s, r)[2], vec, code));
}

bool cres_dict_has(ChunkResFile* s, const CrHandle& h, GlxTag tag) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    if (r.kind != CRH_INDEX) return false;   // an inline dictionary is empty
    return pos_in_class(s, dict_class(s, r.row), tag) >= 0;
}

uint32_t cres_dict_count(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    if (r.kind != CRH_INDEX) return 0;
    return (uint32_t)cls(s, dict_class(s, r.row))->pairs.size();
}

GlxTag cres_dict_tag_at(ChunkResFile* s, const CrHandle& h, uint32_t index) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    if (r.kind != CRH_INDEX || index >= cls(s, dict_class(s, r.row))->pairs.size())
        glx_Raise(&glx_ExRange, "Dictionary index out of range");
    return cls(s, dict_class(s, r.row))->pairs[index].first;
}

GlxTag cres_dict_tag_of_row(ChunkResFile* s, uint32_t d, uint32_t r) {
    uint32_t k = dict_class(s, d);
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, d)[2], nullptr);
    size_t i = 0;
    for (const auto& blk : cls(s, k)->pairs.blocks)
        for (const CrPair& p : blk) {
            if (i >= vec.size()) break;
            if (p.second == CR_ROWREF && (uint32_t)vec[i] == r) return p.first;
            i++;
        }
    raise_arg("Resource not found in dictionary.");
}

// ===========================================================================
// Arrays
// ===========================================================================
uint32_t cres_array_length(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_ARRAY) raise_arg("Resource is not of type vresARRAY");
    if (r.kind != CRH_INDEX) return 0;
    return (uint32_t)cres_vec_read(s->cf, (uint32_t)row(s, r.row)[2], nullptr).size();
}

int cres_array_element_type(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_ARRAY) raise_arg("Resource is not of type vresARRAY");
    if (r.kind != CRH_INDEX) return RES_UNTYPED;
    int et = array_etype(s, r.row);
    if (et != CR_ROWREF) return et;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, r.row)[2], nullptr);
    return vec.empty() ? RES_UNTYPED : row_type(s, (uint32_t)vec[0]);
}

void cres_array_set_element_type(ChunkResFile* s, const CrHandle& h0, int type) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    if (et == type) return;
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    for (int32_t v : vec) free_value(s, et, v, 0);
    chunk_free(s->cf, (uint32_t)row(s, h.row)[2]);
    row(s, h.row)[2] = 0;
    for (auto& v : vec) v = default_value(s, type, h.row);
    set_array(s, h.row, type, cres_vec_write(s->cf, 0, vec, 0));
}

bool cres_array_entype(ChunkResFile* s, const CrHandle& h0, int type) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = cres_array_element_type(s, h);
    if (type == RES_UNTYPED || type == et) return false;
    if (et != RES_UNTYPED) raise_arg("Only untyped array resources can be entyped.");
    cres_array_set_element_type(s, h, type);
    return true;
}

void cres_array_set_length(ChunkResFile* s, const CrHandle& h0, uint32_t n) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    if (n > 0xFFFFFF) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (n == vec.size()) return;
    int row0_type = et == CR_ROWREF && !vec.empty() ? row_type(s, (uint32_t)vec[0]) : RES_UNTYPED;
    while (vec.size() > n) {
        free_value(s, et, vec.back(), 0);
        vec.pop_back();
    }
    while (vec.size() < n) {
        if (et == CR_ROWREF) {
            uint32_t r = alloc_row(s);
            s->rows[r - 1] = {row0_type, (int32_t)h.row, 0};
            s->rows[r - 1][2] = default_value(s, row0_type, r);
            vec.push_back((int32_t)r);
        } else {
            vec.push_back(default_value(s, et, h.row));
        }
    }
    if (n == 0 && et == CR_ROWREF) et = row0_type;
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

void cres_array_insert(ChunkResFile* s, const CrHandle& h0, uint32_t index) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (index > vec.size()) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    int32_t def;
    if (et == CR_ROWREF) {
        int t0 = vec.empty() ? RES_UNTYPED : row_type(s, (uint32_t)vec[0]);
        uint32_t r = alloc_row(s);
        s->rows[r - 1] = {t0, (int32_t)h.row, 0};
        s->rows[r - 1][2] = default_value(s, t0, r);
        def = (int32_t)r;
    } else {
        def = default_value(s, et, h.row);
    }
    vec.insert(vec.begin() + index, def);
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

void cres_array_remove(ChunkResFile* s, const CrHandle& h0, uint32_t index) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (index >= vec.size()) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    free_value(s, et, vec[index], 0);
    vec.erase(vec.begin() + index);
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

uint32_t cres_array_index_of_row(ChunkResFile* s, uint32_t a, uint32_t r) {
    if (array_etype(s, a) == CR_ROWREF) {
        std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, a)[2], nullptr);
        for (size_t i = 0; i < vec.size(); i++)
            if ((uint32_t)vec[i] == r) return (uint32_t)i;
    }
    raise_arg("Resource not found in array.");
}

// ===========================================================================
// Typed values
// ===========================================================================
void cres_check_type(ChunkResFile* s, const CrHandle& h, int type) {
    static const char* const names[] = {"vresUNTYPED", "vresDICTIONARY", "vresARRAY", "vresTAG",
                                        "vresINTEGER", "vresFIXED", "vresFLOAT", "vresSTRING",
                                        "vresCHARACTER", "vresBOOLEAN", "vresOPAQUE"};
    if (cres_type(s, h) != type) glx_Raise(&glx_ExArg, "Resource is not of type %s", names[type]);
}

void cres_check_writable(ChunkResFile* s) {
    if (s->read_only) raise_arg("Resource file is read only");
}

uint32_t cres_tag_number(ChunkResFile* s, GlxTag tag) {
    if (const uint32_t* known = s->tag_num.find(tag)) return *known;
    res_check_tag_name(tag);
    uint32_t n = s->tag_next++;
    s->tag_num.set(tag, n);
    s->num_tag.set(n, tag);
    s->tag_longest = std::max<uint32_t>(s->tag_longest, (uint32_t)strlen(glx_TagName(tag)));
    s->tags_changed = true;
    return n;
}

GlxTag cres_tag_of(ChunkResFile* s, uint32_t n) {
    const GlxTag* t = s->num_tag.find(n);
    return t ? *t : nullptr;
}

std::u16string cres_get_string(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_STRING);
    uint32_t addr = (uint32_t)cres_value(s, h);
    if (!addr) return {};
    std::vector<uint8_t> b = read_chunk(s->cf, addr);
    if (b.empty()) return {};
    std::u16string out;
    switch (b[0]) {
    case 0: for (size_t i = 1; i < b.size(); i++) out.push_back(b[i]); break;
    case 2: for (size_t i = 1; i + 1 < b.size(); i += 2) out.push_back((char16_t)kv_load_be16(&b[i])); break;
    case 3: for (size_t i = 1; i < b.size(); i++) out.push_back(glx_CharFromNative(b[i])); break;
    case 1: {
        GlxChar* k = glx_StringFromCharset((const char*)b.data() + 1, b.size() - 1, GLX_CHARSET_MACROMAN);
        out.assign(k, glx_StringLength(k));
        glx_StringFree(k);
        break;
    }
    default: glx_Raise(&glx_ExUnimplemented, "Unknown character set.");
    }
    return out;
}

void cres_set_string(ChunkResFile* s, const CrHandle& h, const GlxChar* chars, size_t n) {
    cres_check_type(s, h, RES_STRING);
    cres_check_writable(s);
    uint32_t addr = (uint32_t)cres_value(s, h);
    if (n == 0) {
        chunk_free(s->cf, addr);
        cres_set_value(s, h, 0);
        return;
    }
    if (n > (64u << 20)) glx_Raise(&glx_ExLimit, "String too long");
    addr = chunk_realloc(s->cf, addr, (uint32_t)(2 * n + 1));
    uint8_t* p = chunk_pin(s->cf, addr);
    p[0] = 2;
    for (size_t i = 0; i < n; i++) kv_store_be16(p + 1 + 2 * i, (uint16_t)chars[i]);
    chunk_unpin_dirty(s->cf, addr);
    cres_set_value(s, h, (int32_t)addr);
}

std::vector<uint8_t> cres_get_opaque(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_OPAQUE);
    uint32_t addr = (uint32_t)cres_value(s, h);
    return addr ? read_chunk(s->cf, addr) : std::vector<uint8_t>{};
}

uint32_t cres_opaque_size(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_OPAQUE);
    return chunk_payload_size(s->cf, (uint32_t)cres_value(s, h));
}

void cres_set_opaque(ChunkResFile* s, const CrHandle& h, const void* bytes, size_t n) {
    cres_check_type(s, h, RES_OPAQUE);
    cres_check_writable(s);
    uint32_t addr = (uint32_t)cres_value(s, h);
    if (n == 0) {
        chunk_free(s->cf, addr);
        cres_set_value(s, h, 0);
        return;
    }
    if (n > (256u << 20)) glx_Raise(&glx_ExLimit, "Opaque value too large");
    addr = chunk_realloc(s->cf, addr, (uint32_t)n);
    uint8_t* p = chunk_pin(s->cf, addr);
    memcpy(p, bytes, n);
    chunk_unpin_dirty(s->cf, addr);
    cres_set_value(s, h, (int32_t)addr);
}

// ===========================================================================
// The store: tables in chunks
// ===========================================================================
namespace {

std::vector<uint8_t> class_table_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, (int32_t)s->cls_next);
    put_num(&o, (int32_t)s->cls_count);
    std::vector<uint32_t> ids;
    for (auto& kv : s->classes)
        if (kv.first != 0 && kv.second->ref != 0) ids.push_back(kv.first);
    std::sort(ids.begin(), ids.end());
    size_t unnumbered = 0;   // pairs whose tags may still need a number
    for (uint32_t id : ids)
        for (const auto& blk : s->classes[id]->pairs.blocks)
            for (const CrPair& p : blk) unnumbered += !p.num;
    s->tag_num.reserve(s->tag_num.size() + unnumbered);
    s->num_tag.reserve(s->num_tag.size() + unnumbered);
    for (uint32_t id : ids) {
        CrClass* c = s->classes[id];
        put_num(&o, (int32_t)c->id);
        put_num(&o, (int32_t)c->pairs.size());
        put_num(&o, (int32_t)c->ref);
        o.reserve(o.size() + 6 * c->pairs.size());
        for (auto& blk : c->pairs.blocks)
            for (CrPair& p : blk) {
                if (!p.num) p.num = cres_tag_number(s, p.first);
                put_num(&o, (int32_t)p.num);
                o.push_back(p.second);
            }
    }
    return o;
}

std::vector<uint8_t> tag_table_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, (int32_t)s->tag_num.size());
    put_num(&o, (int32_t)s->tag_next);
    put_num(&o, (int32_t)s->tag_longest);
    // In name order (byte order, as strcmp and std::string compare); the
    // first eight bytes of each name, as a big-endian number, settle most
    // comparisons without following the name.
    struct Named {
        uint64_t head;
        const char* name;
        uint32_t number;
    };
    std::vector<Named> tags;
    tags.reserve(s->tag_num.size());
    s->tag_num.for_each([&](GlxTag t, uint32_t n) {
        const char* name = glx_TagName(t);
        uint64_t head = 0;
        for (int i = 0, done = 0; i < 8; i++) {
            uint8_t ch = done ? 0 : (uint8_t)name[i];
            if (!ch) done = 1;
            head = head << 8 | ch;
        }
        tags.push_back({head, name, n});
    });
    auto less = [](const Named& a, const Named& b) {
        if (a.head != b.head) return a.head < b.head;
        int c = strcmp(a.name, b.name);
        return c != 0 ? c < 0 : a.number < b.number;
    };
    // A large table is put in order of the heads by a radix sort (one
    // counting pass, then one pass per byte that varies), and only runs of
    // equal heads are compared further: the order is the comparison's own.
    if (tags.size() < 1024) {
        std::sort(tags.begin(), tags.end(), less);
    } else {
        std::vector<Named> tmp(tags.size());
        std::vector<std::array<uint32_t, 256>> counts(8);
        for (auto& c : counts) c.fill(0);
        for (const Named& t : tags)
            for (int d = 0; d < 8; d++) counts[(size_t)d][(t.head >> (8 * d)) & 0xFF]++;
        for (int d = 0; d < 8; d++) {
            auto& c = counts[(size_t)d];
            if (std::find(c.begin(), c.end(), (uint32_t)tags.size()) != c.end()) continue;   // one value: no move
            uint32_t at = 0;
            for (auto& k : c) {
                uint32_t n = k;
                k = at;
                at += n;
            }
            for (const Named& t : tags) tmp[c[(t.head >> (8 * d)) & 0xFF]++] = t;
            tags.swap(tmp);
        }
        for (size_t a = 0; a < tags.size();) {
            size_t z = a + 1;
            while (z < tags.size() && tags[z].head == tags[a].head) z++;
            if (z - a > 1) std::sort(tags.begin() + (long)a, tags.begin() + (long)z, less);
            a = z;
        }
    }
    // Each name is stored after the bytes it shares with the one before
    // (at most 15), with bytes outside ASCII as spaces.
    o.reserve(o.size() + 12 * tags.size());
    char prev[15];
    size_t prev_len = 0;
    auto mapped = [](char ch) { return (ch & 0x80) ? ' ' : ch; };
    for (auto& t : tags) {
        size_t len = strlen(t.name);
        size_t shared = 0;
        while (shared < 15 && shared < len && shared < prev_len && mapped(t.name[shared]) == prev[shared]) shared++;
        put_num(&o, (int32_t)t.number);
        put_num(&o, (int32_t)len, (uint8_t)shared);
        for (size_t i = shared; i < len; i++) o.push_back((uint8_t)mapped(t.name[i]));
        prev_len = std::min<size_t>(len, 15);
        for (size_t i = 0; i < prev_len; i++) prev[i] = mapped(t.name[i]);
    }
    return o;
}

std::vector<uint8_t> index_set_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, s->highest_used + 1);
    put_num(&o, 3);
    for (int32_t i = 0; i <= s->highest_used; i++) {
        const auto& r = s->rows[(size_t)i];
        if (r[0] == CR_FREE_ROW) { put_num(&o, CR_FREE_ROW); continue; }
        for (int c = 0; c < 3; c++) put_num(&o, r[(size_t)c]);
    }
    return o;
}

void read_tag_table(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t count = r.num(), next = r.num(), longest = r.num();
    if (count < 0 || (size_t)count > r.left() || next < 1 || longest < 0 || longest > 65535)
        CHUNK_CORRUPT("bad tag table");
    s->tag_next = (uint32_t)next;
    s->tag_longest = (uint32_t)longest;
    std::string prev;
    for (int32_t i = 0; i < count; i++) {
        int32_t n = r.num();
        uint8_t shared;
        int32_t len = r.num(&shared);
        if (n < 1 || n >= next || len < 0 || len > longest || shared > len || shared > prev.size() ||
            (size_t)(len - shared) > r.left())
            CHUNK_CORRUPT("bad tag entry");
        std::string raw = prev.substr(0, shared);
        bool ascii = true;   // (1-127: the name's bytes are its UTF-8 as they are)
        for (int32_t k = shared; k < len; k++) raw += (char)r.byte();
        for (unsigned char ch : raw) ascii = ascii && ch && ch < 0x80;
        GlxTag t;
        if (ascii) {
            t = glx_InternTag(raw.c_str());
        } else {
            std::u16string wide;
            for (unsigned char ch : raw) wide.push_back(glx_CharFromNative(ch));
            GlxChar* ks = glx_StringCreate(wide.data(), wide.size());
            std::string name = glx_StringToStd(ks);
            glx_StringFree(ks);
            t = glx_InternTag(name.c_str());
        }
        s->tag_num.set(t, (uint32_t)n);
        s->num_tag.set((uint32_t)n, t);
        prev = raw;
    }
}

void read_class_table(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t next = r.num(), count = r.num();
    if (next < 1 || count < 0 || (size_t)count > r.left()) CHUNK_CORRUPT("bad class table");
    s->cls_next = (uint32_t)next;
    for (int32_t i = 0; i < count; i++) {
        int32_t id = r.num(), n = r.num(), ref = r.num();
        if (id < 1 || id >= next || n < 1 || (size_t)n > r.left() || ref < 0 || s->classes.count((uint32_t)id))
            CHUNK_CORRUPT("bad class");
        auto* c = new CrClass{};
        c->id = (uint32_t)id;
        c->ref = (uint32_t)ref;
        s->classes[c->id] = c;
        std::vector<CrPair> pairs;
        for (int32_t k = 0; k < n; k++) {
            uint32_t num = (uint32_t)r.num();
            GlxTag t = cres_tag_of(s, num);
            uint8_t type = r.byte();
            if (!t || type > CR_ROWREF) CHUNK_CORRUPT("bad class pair");
            const uint32_t* known = s->tag_num.find(t);   // a name listed twice keeps its last number
            pairs.push_back({t, type, known && *known == num ? num : 0});
            c->hash += pair_hash(t, type);
        }
        auto by_name = [](const CrPair& a, const CrPair& b2) { return tag_less(a.first, b2.first); };
        if (!std::is_sorted(pairs.begin(), pairs.end(), by_name))   // written in name order: no sort
            std::sort(pairs.begin(), pairs.end(), by_name);
        for (size_t k = 1; k < pairs.size(); k++)
            if (pairs[k].first == pairs[k - 1].first) CHUNK_CORRUPT("duplicate tag in a class");
        c->pairs = ChunkSeq<CrPair>(pairs);
        class_register(s, c);
        if (c->ref) s->cls_count++;
    }
}

void read_index_set(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t count = r.num(), cols = r.num();
    if (count < 0 || cols != 3 || (size_t)count > r.left()) CHUNK_CORRUPT("bad index set");
    s->rows.assign((size_t)count, {CR_FREE_ROW, 0, 0});
    for (int32_t i = 0; i < count; i++) {
        int32_t c0 = r.num();
        if (c0 == CR_FREE_ROW) continue;
        s->rows[(size_t)i] = {c0, r.num(), r.num()};
        s->highest_used = i;
    }
    // Check every row before anything uses it.
    for (int32_t i = 0; i <= s->highest_used; i++) {
        auto& rw = s->rows[(size_t)i];
        if (rw[0] == CR_FREE_ROW) continue;
        int t = rw[0] & 0xFF;
        if (t > RES_OPAQUE) CHUNK_CORRUPT("bad row type");
        if (t == RES_DICTIONARY && !s->classes.count((uint32_t)rw[0] >> 8)) CHUNK_CORRUPT("row names an unknown class");
        if (t == RES_ARRAY && (((uint32_t)rw[0] >> 8) & 0xFF) > CR_ROWREF) CHUNK_CORRUPT("bad array element type");
        if (rw[1] < 0 || rw[1] > count) CHUNK_CORRUPT("bad parent row");
    }
    if (!row_valid(s, 1) || (s->rows[0][0] & 0xFF) != RES_DICTIONARY) CHUNK_CORRUPT("no root dictionary");
    s->lowest_free = 0;
}

}  // namespace

ChunkResFile* cres_store_create(ChunkFile* cf) {
    auto* s = new ChunkResFile{};
    s->cf = cf;
    make_class_table(s);
    s->tags_changed = s->cls_changed = true;
    uint32_t r = alloc_row(s);
    if (r != 1) raise_arg("Root resource is not row 1");
    s->rows[0] = {RES_DICTIONARY, 0, 0};
    chunk_set_filler(cf, dict_vec_fill, s);
    return s;
}

ChunkResFile* cres_store_open(ChunkFile* cf) {
    auto* s = new ChunkResFile{};
    s->cf = cf;
    make_class_table(s);
    try {
        uint32_t root = chunk_file_root(cf);
        if (!root) CHUNK_CORRUPT("no root record");
        std::vector<uint8_t> rr = read_chunk(cf, root);
        Reader r{rr.data(), rr.size()};
        r.num();
        r.num();
        int32_t ta = r.num(), ca = r.num(), na = r.num();
        if (ta <= 0 || ca <= 0 || na <= 0) CHUNK_CORRUPT("bad root record");
        s->tag_addr = (uint32_t)ta;
        s->cls_addr = (uint32_t)ca;
        s->ndx_addr = (uint32_t)na;
        read_tag_table(s, read_chunk(cf, s->tag_addr));
        read_class_table(s, read_chunk(cf, s->cls_addr));
        read_index_set(s, read_chunk(cf, s->ndx_addr));
        chunk_file_trim(cf);
    } catch (...) {
        cres_store_free(s);
        throw;
    }
    chunk_set_filler(cf, dict_vec_fill, s);
    return s;
}

void cres_store_write(ChunkResFile* s) {
    bool any = false;
    if (s->cls_changed) {
        s->cls_addr = write_chunk(s->cf, s->cls_addr, class_table_bytes(s));
        s->cls_changed = false;
        any = true;
    }
    if (s->tags_changed) {
        s->tag_addr = write_chunk(s->cf, s->tag_addr, tag_table_bytes(s));
        s->tags_changed = false;
        any = true;
    }
    if (s->ndx_changed || !s->ndx_addr) {
        s->ndx_addr = write_chunk(s->cf, s->ndx_addr, index_set_bytes(s));
        s->ndx_changed = false;
        any = true;
    }
    if (any || !chunk_file_root(s->cf)) {
        std::vector<uint8_t> rr;
        put_num(&rr, 1);
        put_num(&rr, 0);
        put_num(&rr, (int32_t)s->tag_addr);
        put_num(&rr, (int32_t)s->cls_addr);
        put_num(&rr, (int32_t)s->ndx_addr);
        chunk_file_set_root(s->cf, write_chunk(s->cf, chunk_file_root(s->cf), rr));
    }
}

void cres_store_free(ChunkResFile* s) {
    if (!s->dvec.empty()) {
        chunk_settle_all(s->cf);
        for (auto& kv : s->dvec) delete kv.second;
    }
    chunk_set_filler(s->cf, nullptr, nullptr);
    for (auto& kv : s->classes) delete kv.second;
    delete s;
}

void cres_store_close(ChunkResFile* s) {
    GlxException caught(&glx_ExException, "");
    bool ok = true;
    if (chunk_file_source(s->cf)->ops->writable(chunk_file_source(s->cf)) && !s->read_only)
        ok = glx_Guard([&] { cres_store_write(s); }, &caught);
    ChunkFile* cf = s->cf;
    cres_store_free(s);
    chunk_file_close(cf);
    if (!ok) throw caught;
}
