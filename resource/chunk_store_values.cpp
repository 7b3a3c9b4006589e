// chunk_store_values.cpp - the chunk resource store's rows and values: the
// element vectors, the index set's rows, the classes (the key sets that
// dictionaries share), dictionary values kept in memory, promoting inline
// elements to rows, element slots and types.  The layouts are described in
// chunk_store.cpp.
#include "resource/chunk_store_int.h"

using namespace crs;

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
namespace crs {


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
void set_dict(ChunkResFile* s, uint32_t r, uint32_t k, uint32_t vec) {
    auto& rw = row(s, r);
    rw[0] = (int32_t)(k << 8 | RES_DICTIONARY);
    rw[2] = (int32_t)vec;
    s->ndx_changed = true;
}
void set_array(ChunkResFile* s, uint32_t r, int et, uint32_t vec) {
    auto& rw = row(s, r);
    rw[0] = (int32_t)((uint32_t)et << 8 | RES_ARRAY);
    rw[2] = (int32_t)vec;
    s->ndx_changed = true;
}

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

}  // namespace crs
