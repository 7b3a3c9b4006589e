// res_btree.cpp - the B-tree resource back end: the file table, records,
// interned tags, resource numbers and the shape of the tree (dictionaries
// and arrays).  Typed values and the operation table are in
// res_btree_values.cpp.
//
// User area of the page file (the file's first 24 bytes):
//   0 "VSX\n", 4 9 (8 accepted), 5 0, 8 format version 2 (<= 2 read),
//   9 0x20, the rest zero.
// Resource record word 0: bits 0-3 storage type, 4-7 form (1 short,
// 0 long), 8-31 count or inline value (short form); word 1: parent number.
//   dictionary: short 8 bytes, long 16 (word 3 count)
//   scalar:     short 8 bytes (value < 2^24), long 16 (word 3 value)
//   string, opaque: short 8-byte header, long 12-byte header, payload
//   array:      short 12 bytes (word 2 width << 4 | element type),
//               long 20 (word 3 count, word 4 element type, width 32),
//               then the elements packed big-endian, element 0 of a
//               word in its top bits.
// Invariants: a record read from the file is checked before its fields are
// used; a child's record names its container in word 1; a dictionary's
// count equals its number of entries.
#include "resource/res_btree_int.h"
#include <algorithm>
#include "kit/glx_filecommit.h"
#include <cstring>
#include <string>

namespace rbt {

static constexpr int TABLE_SIZE = 127;
// Entries 1..126 used, each made when a file first takes its slot: a
// start-up opens a few files, and the rest of the table stays nulls.
static std::unique_ptr<BtreeResFile>* g_table = nullptr;

static const uint8_t USER_AREA[VBTREE_USER_SIZE] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20};

static void make_table() {
    if (!g_table) g_table = new std::unique_ptr<BtreeResFile>[TABLE_SIZE];
}

BtreeResFile* file_of(ResourceId id) {
    if (!g_table || (id >> 31)) return nullptr;
    uint32_t slot = (id >> 24) & 0x7F;
    if (slot == 0 || slot >= TABLE_SIZE) return nullptr;
    BtreeResFile* f = g_table[slot].get();
    return f && f->state == 1 ? f : nullptr;
}

BtreeResFile* open_file_of(ResourceId id) {
    BtreeResFile* f = file_of(id);
    if (!f) glx_Raise(&glx_ExArg, "Unknown type");
    return f;
}

void require_writable(BtreeResFile* f) {
    if (!vbtree_is_writable(f->tree)) glx_Raise(&glx_ExArg, "Resource file is not writable");
}

static bool is_root(ResourceId id) { return num(id) == 0; }
static ResourceId make_id(const BtreeResFile* f, uint32_t n) { return f->root | (n & MAX_NUMBER); }

// ===========================================================================
// Keys and records
// ===========================================================================
static void key_res(uint8_t k[4], uint32_t n) { kv_store_be32(k, n & MAX_NUMBER); }
static void key_entry(uint8_t k[8], uint32_t n, uint32_t tn) { kv_store_be32(k, n & MAX_NUMBER); kv_store_be32(k + 4, tn); }
static void key_tag(uint8_t k[5], uint32_t tn) { k[0] = 1; kv_store_be32(k + 1, tn); }

bool read_rec(BtreeResFile* f, uint32_t n, Rec* out) {
    uint8_t k[4];
    key_res(k, n);
    if (!f->rec_cache) f->rec_cache = std::make_unique<BtreeResFile::RecSlot[]>(BtreeResFile::REC_SLOTS);
    BtreeResFile::RecSlot& slot = f->rec_cache[(n & MAX_NUMBER) % BtreeResFile::REC_SLOTS];
    if (slot.generation == f->generation && slot.n == (n & MAX_NUMBER)) {
        out->b = slot.b;
        return true;
    }
    const uint8_t* d;
    size_t dl;
    if (!vbtree_get(f->tree, k, 4, &d, &dl)) return false;
    if (dl < 8) VBTREE_CORRUPT("resource record too short");
    out->b.assign(d, d + dl);
    slot.n = n & MAX_NUMBER;
    slot.b = out->b;
    slot.generation = f->generation;
    return true;
}

// Removes an entry of the page file; every removal goes through here.
static int del_raw(BtreeResFile* f, const uint8_t* key, size_t kl) {
    f->dict_cache_valid = false;
    f->array_cache_number = 0;
    f->generation++;
    return vbtree_delete(f->tree, key, kl);
}

// Raises "Cannot write resource file", with the cause when it is known.
[[noreturn]] static void raise_write_failed(const Vbtree* t) {
    const char* why = vbtree_write_error(t);
    if (why && *why) glx_Raise(&glx_ExBTreeManager, "Cannot write resource file: %s", why);
    glx_Raise(&glx_ExBTreeManager, "Cannot write resource file");
}

static void put_raw(BtreeResFile* f, const uint8_t* key, size_t kl, const void* data, size_t dl) {
    require_writable(f);
    f->dict_cache_valid = false;
    f->array_cache_number = 0;
    f->generation++;
    if (vbtree_put(f->tree, key, kl, data, dl) != 0) raise_write_failed(f->tree);
}

void put_rec(BtreeResFile* f, uint32_t n, const std::vector<uint8_t>& bytes) {
    uint8_t k[4];
    key_res(k, n);
    put_raw(f, k, 4, bytes.data(), bytes.size());
}

static void free_number(BtreeResFile* f, uint32_t n) {
    f->freed.push(n);
    if (n < f->low_free) f->low_free = n;
}

void delete_rec(BtreeResFile* f, uint32_t n) {
    require_writable(f);
    uint8_t k[4];
    key_res(k, n);
    if (!del_raw(f, k, 4)) glx_Raise(&glx_ExArg, "Cannot delete key");
    free_number(f, n);
}

static bool rec_exists(BtreeResFile* f, uint32_t n) {
    uint8_t k[4];
    key_res(k, n);
    return vbtree_get(f->tree, k, 4, nullptr, nullptr) != 0;
}

uint32_t new_number(BtreeResFile* f) {
    while (!f->freed.empty()) {
        uint32_t n = f->freed.top();
        f->freed.pop();
        if (n >= 1 && n <= MAX_NUMBER && !rec_exists(f, n)) return n;
    }
    for (uint32_t n = std::max<uint32_t>(f->low_free, 1); n < f->low_free + 64 && n <= MAX_NUMBER; n++) {
        // No record has a number at or past next_res (every number handed
        // out is below it), so only lower numbers need the look-up.
        if (n >= f->next_res || !rec_exists(f, n)) {
            f->low_free = n + 1;
            if (n >= f->next_res) f->next_res = n + 1;
            return n;
        }
    }
    if (f->next_res > MAX_NUMBER) glx_Raise(&glx_ExLimit, "No more resource numbers");
    uint32_t n = f->next_res++;
    f->low_free += 64;
    return n;
}

std::vector<uint8_t> dict_record(uint32_t type, uint32_t parent, uint32_t count) {
    std::vector<uint8_t> b;
    if (count <= MAX_NUMBER) {
        b.resize(8);
        kv_store_be32(b.data(), count << 8 | 0x10 | type);
    } else {
        b.resize(16);
        kv_store_be32(b.data(), type);
        kv_store_be32(b.data() + 12, count);
    }
    kv_store_be32(b.data() + 4, parent & MAX_NUMBER);
    return b;
}

std::vector<uint8_t> scalar_record(uint32_t type, uint32_t parent, uint32_t value) {
    return dict_record(type, parent, value);   // same two forms
}

std::vector<uint8_t> wide_string_record(uint32_t parent, const GlxChar* chars, size_t count) {
    std::vector<uint8_t> b(8 + 2 * count + 2, 0);
    kv_store_be32(b.data(), 0x10 | ST_WIDESTRING);
    kv_store_be32(b.data() + 4, parent & MAX_NUMBER);
    for (size_t i = 0; i < count; i++) {          // 16-bit units, little-endian
        b[8 + 2 * i] = (uint8_t)(chars[i] & 0xFF);
        b[9 + 2 * i] = (uint8_t)(chars[i] >> 8);
    }
    return b;
}

std::vector<uint8_t> opaque_record(uint32_t parent, const void* bytes, size_t length) {
    std::vector<uint8_t> b(8 + length + 4, 0);
    kv_store_be32(b.data(), 0x10 | RES_OPAQUE);
    kv_store_be32(b.data() + 4, parent & MAX_NUMBER);
    if (length) memcpy(b.data() + 8, bytes, length);
    return b;
}

uint32_t storage_to_type(uint32_t st) {
    if (st == ST_MACSTRING || st == ST_WIDESTRING) return RES_STRING;
    if (st == ST_MACCHAR || st == ST_WIDECHAR) return RES_CHARACTER;
    return st;
}

bool is_scalar_storage(uint32_t st) {
    return st == RES_TAG || st == RES_INTEGER || st == RES_FIXED || st == RES_FLOAT || st == RES_CHARACTER ||
           st == RES_BOOLEAN || st == ST_MACCHAR || st == ST_WIDECHAR;
}

static bool is_dict_storage(uint32_t st) { return st == RES_UNTYPED || st == RES_DICTIONARY; }

static uint32_t dict_count(const Rec& r) {
    if (r.form() == 1) return r.w(0) >> 8;
    if (r.form() == 0) {
        if (r.size() < 16) VBTREE_CORRUPT("dictionary record too short");
        return r.w(3);
    }
    glx_Raise(&glx_ExArg, "Unknown dictionary type");
}

// ===========================================================================
// Tags
// ===========================================================================
static void enter_tag(BtreeResFile* f, uint32_t n, GlxTag tag) {
    f->missing_tag = nullptr;
    f->num_to_tag.set(n, tag);
    f->tag_to_num.set(tag, n, f->num_to_tag);
}

// The name of tag record n (high bits dropped, as they were always read).
static bool read_tag_name(BtreeResFile* f, uint32_t n, std::string* name) {
    uint8_t k[5];
    key_tag(k, n);
    const uint8_t* d;
    size_t dl;
    if (!vbtree_get(f->tree, k, 5, &d, &dl)) return false;
    name->clear();
    for (size_t i = 0; i < dl && d[i]; i++) *name += (char)(d[i] & 0x7F);
    return true;
}

static uint64_t name_hash(const char* s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *s; s++) h = (h ^ (uint8_t)*s) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

// The slot of name s in the index: its number's slot, or the empty slot
// where it would go.
static size_t name_slot(const BtreeResFile::NameIndex& x, const char* s) {
    size_t mask = x.slots.size() - 1;
    for (size_t i = name_hash(s) & mask;; i = (i + 1) & mask)
        if (!x.slots[i] || strcmp(x.name(x.slots[i]), s) == 0) return i;
}

// Enters the names not taken in the table; of two of one name the later
// stays (the earlier is taken).
static void index_names(BtreeResFile::NameIndex& x) {
    size_t want = 64;
    while (want < 2 * x.left) want *= 2;
    x.slots.assign(want, 0);
    for (uint32_t n = 1; n < x.taken.size(); n++) {
        if (x.taken[n]) continue;
        size_t i = name_slot(x, x.name(n));
        if (x.slots[i]) {
            x.taken[x.slots[i]] = 1;   // an earlier record of the name
            x.left--;
        }
        x.slots[i] = n;
    }
}

// Reads the names of tags 1 .. next_tag-1 in one walk over
// the tag records (they are adjacent in the file) and indexes those not yet
// met as tags.  Of two records of one name (files written before names
// outside ASCII were refused) the later one holds.
static void load_names(BtreeResFile* f) {
    if (f->names_loaded) return;
    BtreeResFile::NameIndex& x = f->names;
    x = BtreeResFile::NameIndex{};
    struct Scan {
        BtreeResFile* f;
        std::vector<std::pair<uint32_t, uint32_t>> found;   // number, offset in text
    } scan{f, {}};
    const uint8_t start[1] = {1};
    vbtree_walk(f->tree, start, 1, [](void* ctx, const uint8_t* key, size_t kl, const uint8_t* d, size_t dl) {
        Scan& sc = *(Scan*)ctx;
        if (kl < 1 || key[0] != 1) return false;
        uint32_t n = kl == 5 ? kv_load_be32(key + 1) : 0;
        if (n >= 1 && n < sc.f->next_tag) {
            std::vector<char>& text = sc.f->names.text;
            sc.found.push_back({n, (uint32_t)text.size()});
            for (size_t i = 0; i < dl && d[i]; i++) text.push_back((char)(d[i] & 0x7F));
            text.push_back(0);
        }
        return true;
    }, &scan);
    const auto& found = scan.found;
    // Every number below next_tag has its record (keys are unique, so a
    // count short of it means one is missing).
    if (found.size() != (size_t)f->next_tag - 1) glx_Raise(&glx_ExNull, "Bad tag initialization");
    x.at.assign(f->next_tag, 0);
    x.taken.assign(f->next_tag, 1);
    for (const auto& e : found) x.at[e.first] = e.second;
    // Names rising with their numbers (tags made in name order) are all
    // different and found by a binary search: no table is made.
    x.rising = true;
    for (uint32_t n = 2; n < f->next_tag && x.rising; n++) x.rising = strcmp(x.name(n - 1), x.name(n)) < 0;
    x.guess = 1;
    for (uint32_t n = 1; n < f->next_tag; n++) {
        const GlxTag* met = f->num_to_tag.find(n);
        if (met && f->tag_to_num.count(*met, f->num_to_tag)) continue;
        x.taken[n] = 0;
        x.left++;
    }
    if (!x.rising) index_names(x);
    f->num_to_tag.reserve(f->next_tag);
    f->tag_to_num.reserve(f->tag_to_num.size() + x.left, f->num_to_tag);
    f->names_loaded = true;
}

// The number of the name of tag in the index (taken from it), or 0.  Tags
// asked for in the order of their numbers (a file read in the order it
// was written) are found by comparing the name after the one taken last;
// others by a binary search of names rising with their numbers, or the
// table.
static uint32_t take_name(BtreeResFile* f, GlxTag tag) {
    BtreeResFile::NameIndex& x = f->names;
    if (!x.left) return 0;
    const char* s = glx_TagName(tag);
    uint32_t n = x.guess;
    if (!(n < x.taken.size() && !x.taken[n] && strcmp(x.name(n), s) == 0)) {
        if (x.rising) {
            uint32_t lo = 1, hi = (uint32_t)x.at.size();   // the name is at or past lo, before hi
            while (lo < hi) {
                uint32_t mid = lo + (hi - lo) / 2;
                if (strcmp(x.name(mid), s) < 0) lo = mid + 1; else hi = mid;
            }
            n = lo < x.at.size() && strcmp(x.name(lo), s) == 0 ? lo : 0;
        } else {
            n = x.slots[name_slot(x, s)];
        }
        if (!n || x.taken[n]) return 0;
    }
    x.taken[n] = 1;
    x.left--;
    x.guess = n + 1;
    return n;
}

uint32_t tag_number(BtreeResFile* f, GlxTag tag, bool create, bool* created) {
    if (created) *created = false;
    if (!tag) return 0;
    if (tag != f->missing_tag) {
        if (const uint32_t* known = f->tag_to_num.find(tag, f->num_to_tag)) return *known;
    }
    if (tag != f->missing_tag && f->next_tag > 1) {
        load_names(f);
        // The index keeps only names not yet met as tags: a file that is
        // being filled with new tags finds it empty at once.
        if (uint32_t n = take_name(f, tag)) {
            enter_tag(f, n, tag);
            return n;
        }
    }
    f->missing_tag = tag;
    if (!create) return 0;
    require_writable(f);
    res_check_tag_name(tag);
    uint32_t n = f->next_tag;
    if (n == 0xFFFFFFFF) glx_Raise(&glx_ExLimit, "No more tag numbers");
    const char* name = glx_TagName(tag);
    std::string rec;
    rec += name;
    rec += '\0';
    uint8_t k[5];
    key_tag(k, n);
    put_raw(f, k, 5, rec.data(), rec.size());
    f->next_tag = n + 1;
    enter_tag(f, n, tag);
    if (created) *created = true;
    return n;
}

GlxTag tag_of_number(BtreeResFile* f, uint32_t n) {
    if (n == 0) return nullptr;
    if (const GlxTag* known = f->num_to_tag.find(n)) return *known;
    std::string name;
    if (n >= f->next_tag || !read_tag_name(f, n, &name)) glx_Raise(&glx_ExArg, "Illegal interned tag number");
    // Only numbers to tags here: the number of a name comes from the name
    // index, where of two records of one name (files written before names
    // outside ASCII were refused) the later one holds.
    GlxTag tag = glx_InternTag(name.c_str());
    f->num_to_tag.set(n, tag);
    return tag;
}

// Forgets what was read of the tags (on open, and after a whole copy).
static void load_tags(BtreeResFile* f) {
    f->missing_tag = nullptr;
    f->num_to_tag.clear();
    f->tag_to_num.clear();
    f->names = BtreeResFile::NameIndex{};
    f->names_loaded = false;
}

// ===========================================================================
// Dictionaries
// ===========================================================================
bool child_lookup(BtreeResFile* f, ResourceId id, GlxTag tag, ResourceId* out) {
    if (!tag) { *out = id; return true; }
    uint32_t tn = tag_number(f, tag, false);
    if (!tn) return false;
    uint8_t k[8];
    key_entry(k, num(id), tn);
    const uint8_t* d;
    size_t dl;
    if (!vbtree_get(f->tree, k, 8, &d, &dl)) return false;
    if (dl != 4 || kv_load_be32(d) > MAX_NUMBER || kv_load_be32(d) == 0) VBTREE_CORRUPT("bad dictionary entry");
    *out = make_id(f, kv_load_be32(d));
    return true;
}

// The entries (tag number, child number) of dictionary n, in tag-number order.
void dict_entries(BtreeResFile* f, uint32_t n, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    if (f->dict_cache_valid && f->dict_cache_number == n) {
        *out = f->dict_cache;
        return;
    }
    out->clear();
    uint8_t k[4];
    key_res(k, n);
    const uint8_t* key = k;
    size_t kl = 4;
    const uint8_t* d;
    size_t dl;
    if (!vbtree_seq(f->tree, &key, &kl, &d, &dl, VBTREE_SEEK)) return;
    uint32_t last_tag = 0;
    for (;;) {
        if (kl == 8 && memcmp(key, k, 4) == 0) {
            if (dl != 4 || kv_load_be32(d) > MAX_NUMBER || kv_load_be32(d) == 0) VBTREE_CORRUPT("bad dictionary entry");
            // Keys come in ascending order; anything else is a damaged
            // leaf chain (and would loop).
            if (!out->empty() && kv_load_be32(key + 4) <= last_tag) VBTREE_CORRUPT("entries out of order");
            last_tag = kv_load_be32(key + 4);
            out->push_back({last_tag, kv_load_be32(d)});
        } else if (!(kl == 4 && memcmp(key, k, 4) == 0)) {
            break;
        }
        if (!vbtree_seq(f->tree, &key, &kl, &d, &dl, VBTREE_NEXT)) break;
    }
    f->dict_cache = *out;
    f->dict_cache_number = n;
    f->dict_cache_count = UINT32_MAX;
    f->dict_cache_valid = true;
}

static void remove_child_rec(BtreeResFile* f, ResourceId dict, uint32_t tn, int depth);

// Removes everything below resource n (children of a dictionary, element
// records of an array); the record itself stays.
void clear_contents(BtreeResFile* f, uint32_t n, int depth) {
    if (depth > MAX_TREE_DEPTH) glx_Raise(&glx_ExModule, "Resource tree too deep");
    Rec r;
    if (!read_rec(f, n, &r)) return;
    if (is_dict_storage(r.type())) {
        std::vector<std::pair<uint32_t, uint32_t>> es;
        dict_entries(f, n, &es);
        for (auto& e : es) remove_child_rec(f, make_id(f, n), e.first, depth + 1);
    } else if (r.type() == RES_ARRAY) {
        Arr a;
        if (!decode_array(r, &a)) return;
        for (uint32_t v : a.e) {
            if (!v) continue;
            if (a.etype == RES_DICTIONARY) {
                if (v == n) VBTREE_CORRUPT("array holds itself");
                clear_contents(f, v, depth + 1);
                if (rec_exists(f, v)) delete_rec(f, v);
            } else if (a.etype == RES_STRING || a.etype == RES_OPAQUE || a.etype == ST_MACSTRING ||
                       a.etype == ST_WIDESTRING) {
                if (rec_exists(f, v)) delete_rec(f, v);
            }
        }
    }
}

static void remove_child_rec(BtreeResFile* f, ResourceId dict, uint32_t tn, int depth) {
    if (depth > MAX_TREE_DEPTH) glx_Raise(&glx_ExModule, "Resource tree too deep");
    require_writable(f);
    Rec d;
    if (!read_rec(f, num(dict), &d) || !is_dict_storage(d.type())) return;
    uint8_t k[8];
    key_entry(k, num(dict), tn);
    const uint8_t* data;
    size_t dl;
    if (!vbtree_get(f->tree, k, 8, &data, &dl)) return;
    if (dl != 4 || kv_load_be32(data) > MAX_NUMBER || kv_load_be32(data) == 0) VBTREE_CORRUPT("bad dictionary entry");
    uint32_t child = kv_load_be32(data);
    if (child == num(dict)) VBTREE_CORRUPT("dictionary holds itself");
    if (!rec_exists(f, child)) glx_Raise(&glx_ExModule, "Missing tag");
    clear_contents(f, child, depth + 1);
    uint8_t rk[4];
    key_res(rk, child);
    if (!del_raw(f, rk, 4)) glx_Raise(&glx_ExModule, "Cannot delete key");
    if (!del_raw(f, k, 8)) glx_Raise(&glx_ExModule, "Cannot delete key");
    free_number(f, child);
    if (!read_rec(f, num(dict), &d)) return;
    uint32_t c = dict_count(d);
    put_rec(f, num(dict), dict_record(d.type(), d.parent(), c ? c - 1 : 0));
}

void add_dict_entry(BtreeResFile* f, ResourceId dict, GlxTag tag, ResourceId child, const Rec* known) {
    if ((dict & 0xFF000000) != (child & 0xFF000000)) glx_Raise(&glx_ExArg, "Resource root mismatch");
    bool fresh = false;
    uint32_t tn = tag_number(f, tag, true, &fresh);
    uint8_t k[8];
    key_entry(k, num(dict), tn);
    // A tag number made just now is in no entry yet (numbers at or past
    // next_tag are unused), so only an older one needs the look-up.
    if (!fresh && vbtree_get(f->tree, k, 8, nullptr, nullptr)) {
        remove_child_rec(f, dict, tn, 0);
        known = nullptr;
    }
    Rec read;
    if (!known && !read_rec(f, num(dict), &read)) glx_Raise(&glx_ExModule, "Non-existent resource");
    const Rec& d = known ? *known : read;   // the caller's copy is unchanged since it was read
    if (!is_dict_storage(d.type())) glx_Raise(&glx_ExArg, "Not a dictionary");
    uint32_t c = d.type() == RES_UNTYPED ? 0 : dict_count(d);
    put_rec(f, num(dict), dict_record(RES_DICTIONARY, d.parent(), c + 1));
    uint8_t cd[4];
    kv_store_be32(cd, num(child));
    put_raw(f, k, 8, cd, 4);
}

// The tag under which resource n is held by its parent dictionary p;
// 0 when none.
static uint32_t own_tag(BtreeResFile* f, uint32_t p, uint32_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> es;
    dict_entries(f, p, &es);
    for (auto& e : es)
        if (e.second == n) return e.first;
    return 0;
}

// ===========================================================================
// Arrays
// ===========================================================================
static uint32_t width_for(uint32_t v) {
    if (v < 2) return 1;
    if (v < 4) return 2;
    if (v < 16) return 4;
    if (v < 256) return 8;
    if (v < 65536) return 16;
    return 32;
}

bool decode_array(const Rec& r, Arr* a) {
    if (r.type() != RES_ARRAY || r.size() < 12) return false;
    size_t hdr;
    uint32_t count;
    if (r.form() == 1) {
        count = r.w(0) >> 8;
        a->width = (r.w(2) >> 4) & 0xFF;
        a->etype = r.w(2) & 0xF;
        a->long_form = false;
        hdr = 12;
    } else if (r.form() == 0) {
        if (r.size() < 20) return false;
        count = r.w(3);
        a->etype = r.w(4) & 0xF;
        a->width = 32;
        a->long_form = true;
        hdr = 20;
    } else {
        return false;
    }
    uint32_t w = a->width;
    if (w != 1 && w != 2 && w != 4 && w != 8 && w != 16 && w != 32) VBTREE_CORRUPT("bad array width");
    size_t payload = r.size() - hdr;
    uint64_t need = ((uint64_t)count * w + 7) / 8;
    // The last word may be stored partly; nothing more may be missing.
    if (need > payload + 3) glx_Raise(&glx_ExArg, "Malformed array");
    a->parent = r.parent();
    a->record_size = r.size();
    a->e.assign(count, 0);
    uint32_t per = 32 / w;
    uint32_t mask = w == 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
    const uint8_t* p = r.b.data() + hdr;
    for (uint32_t i = 0; i < count; i++) {
        size_t wi = i / per;
        uint8_t word[4] = {0, 0, 0, 0};
        for (int b = 0; b < 4; b++)
            if (wi * 4 + b < payload) word[b] = p[wi * 4 + b];
        uint32_t v = kv_load_be32(word);
        uint32_t shift = 32 - w * (i % per + 1);
        a->e[i] = (v >> shift) & mask;
    }
    return true;
}

std::vector<uint8_t> encode_array(const Arr& a, size_t min_size) {
    uint32_t count = (uint32_t)a.e.size();
    size_t hdr = a.long_form ? 20 : 12;
    uint32_t w = a.long_form ? 32 : a.width;
    size_t bytes = ((uint64_t)count * w + 7) / 8;
    size_t words = (bytes + 3) / 4;
    std::vector<uint8_t> b(hdr + words * 4, 0);
    if (a.long_form) {
        kv_store_be32(b.data(), RES_ARRAY);
        kv_store_be32(b.data() + 12, count);
        kv_store_be32(b.data() + 16, a.etype);
    } else {
        kv_store_be32(b.data(), count << 8 | 0x10 | RES_ARRAY);
        kv_store_be32(b.data() + 8, w << 4 | a.etype);
    }
    kv_store_be32(b.data() + 4, a.parent);
    uint32_t per = 32 / w;
    uint32_t mask = w == 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* wp = b.data() + hdr + (i / per) * 4;
        uint32_t v = kv_load_be32(wp);
        uint32_t shift = 32 - w * (i % per + 1);
        v |= (a.e[i] & mask) << shift;
        kv_store_be32(wp, v);
    }
    b.resize(hdr + bytes);
    if (b.size() < min_size) b.resize(min_size, 0);
    return b;
}

const Arr* cached_array(BtreeResFile* f, uint32_t n) {
    if (!n) return nullptr;
    if (f->array_cache_number != n) {
        // Emptied first: a damaged record raises half-way through.
        f->array_cache_number = 0;
        Rec r;
        if (!read_rec(f, n, &r) || !decode_array(r, &f->array_cache)) return nullptr;
        f->array_cache_number = n;
    }
    return &f->array_cache;
}

bool read_array(BtreeResFile* f, uint32_t n, Arr* a) {
    const Arr* c = cached_array(f, n);
    if (!c) return false;
    *a = *c;
    return true;
}

static bool is_record_kind(uint32_t k) {
    return k == RES_DICTIONARY || k == RES_ARRAY || k == RES_STRING || k == RES_OPAQUE || k == ST_MACSTRING ||
           k == ST_WIDESTRING;
}

void store_element(BtreeResFile* f, ResourceId arr, uint32_t index, uint32_t kind, uint32_t value, bool insert) {
    require_writable(f);
    Rec r;
    if (!read_rec(f, num(arr), &r)) glx_Raise(&glx_ExArg, "Missing array");
    Arr a;
    if (!decode_array(r, &a) || a.etype != kind) glx_Raise(&glx_ExArg, "Malformed array");
    if (insert ? index > a.e.size() : index >= a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    if (insert && a.e.size() >= MAX_NUMBER) glx_Raise(&glx_ExLimit, "Array too long");
    uint32_t stored = value;
    if (is_record_kind(kind)) {
        if ((value & 0xFF000000) != (arr & 0xFF000000)) glx_Raise(&glx_ExArg, "Resource root mismatch");
        stored = num(value);
    }
    if (!a.long_form) a.width = std::max(a.width, width_for(stored));
    uint32_t old = 0;
    if (insert) a.e.insert(a.e.begin() + index, stored);
    else { old = a.e[index]; a.e[index] = stored; }
    put_rec(f, num(arr), encode_array(a));
    if (!insert && old && old != stored &&
        (kind == RES_STRING || kind == RES_OPAQUE || kind == ST_MACSTRING || kind == ST_WIDESTRING) &&
        rec_exists(f, old))
        delete_rec(f, old);
}

// ===========================================================================
// The file table and file slots
// ===========================================================================
static int take_entry() {
    make_table();
    for (int i = 1; i < TABLE_SIZE; i++)
        if (!g_table[i] || g_table[i]->state == 0) return i;
    return -1;
}

static bool take_entry_free() { return take_entry() >= 0; }

enum Register { EXISTING, NEW_FILE, AS_IS };

// Registers an open page file; -1 when the table is full.  A failure while
// reading the file's records frees the entry and passes the exception on
// (the caller closes the page file).
static int register_tree(Vbtree* t, Register how) {
    int slot = take_entry();
    if (slot < 0) return -1;
    if (!g_table[slot]) g_table[slot] = std::make_unique<BtreeResFile>();
    BtreeResFile* f = g_table[slot].get();
    *f = BtreeResFile{};
    f->root = (ResourceId)slot << 24;
    f->tree = t;
    f->state = 1;
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        if (how == EXISTING) {
            const uint8_t zero = 0;
            const uint8_t* d;
            size_t dl;
            if (!vbtree_get(t, &zero, 1, &d, &dl) || dl != 8) glx_Raise(&glx_ExNull, "Missing parameter record");
            f->next_tag = kv_load_be32(d);
            f->next_res = kv_load_be32(d + 4);
            if (f->next_tag == 0 || f->next_res == 0 || f->next_res > MAX_NUMBER + 1)
                glx_Raise(&glx_ExNull, "Missing parameter record");
            load_tags(f);
        } else if (how == NEW_FILE) {
            uint8_t p[8];
            kv_store_be32(p, 1);
            kv_store_be32(p + 4, 1);
            const uint8_t zero = 0;
            put_raw(f, &zero, 1, p, 8);
            put_rec(f, 0, dict_record(RES_DICTIONARY, 0, 0));
        }
    }, &caught);
    if (!ok) {
        *f = BtreeResFile{};
        throw caught;
    }
    return slot;
}

static void put_params(BtreeResFile* f) {
    uint8_t p[8];
    kv_store_be32(p, f->next_tag);
    kv_store_be32(p + 4, f->next_res);
    const uint8_t zero = 0;
    put_raw(f, &zero, 1, p, 8);
}

static void check_user_area(Vbtree* t, const uint8_t* u) {
    if (memcmp(u, "VSX\n", 4) != 0 || (u[4] != 9 && u[4] != 8) || u[5] != 0) {
        vbtree_close(t);
        glx_Raise(&glx_ExArg, "File is not a resource file");
    }
    if (u[8] > 2) {
        vbtree_close(t);
        glx_Raise(&glx_ExArg, "Unknown resource file version");
    }
}

// Registers t as an existing file, closing it when that fails.
static ResourceId finish_open(Vbtree* t, Register how, const GlxPath* created = nullptr) {
    int slot;
    try {
        slot = register_tree(t, how);
    } catch (...) {
        vbtree_close(t);
        throw;
    }
    if (slot < 0) {
        vbtree_close(t);
        if (created) glx_Guard([&] { glx_FileRemove(created); });
        glx_Raise(&glx_ExLimit, "Maximum resource files open");
    }
    BtreeResFile* f = g_table[slot].get();
    f->unclean = vbtree_was_unclean(t);
    res_call_open_hook(f->root, 0);
    return f->root;
}

ResourceId bt_open_file(const GlxPath* path, int mode) {
    make_table();
    bool writable = (mode & 0xF) == RES_MODE_READWRITE;
    uint8_t user[VBTREE_USER_SIZE];
    // A file left marked open by a crash opens read only (and says so on
    // the debug stream); opening it for writing raises "File not properly
    // closed".  Saving it under a name writes a clean file.
    Vbtree* t = vbtree_open(path, writable ? VBTREE_READWRITE : (VBTREE_READ | VBTREE_TOLERATE_UNCLEAN), user);
    if (!t) glx_Raise(&glx_ExNull, "Resource file cannot be opened");
    if (vbtree_was_unclean(t))
        glx_DebugStdio(nullptr, "%s: File was not properly closed; opened read only\n",
                       glx_PathToStd(path).c_str());
    check_user_area(t, user);
    if (!vbtree_was_unclean(t)) return finish_open(t, EXISTING);
    // A file that carries the open mark and cannot be read was damaged by
    // an interrupted write: it is reported as such, with what is wrong.
    try {
        return finish_open(t, EXISTING);
    } catch (const GlxException& e) {
        glx_Raise(&glx_ExFileNotClosed, "File was not properly closed and is damaged: %s", e.message().c_str());
    }
}

ResourceId bt_open_memory(const void* image) {
    make_table();
    Vbtree* t = vbtree_open_compiled((const unsigned char* const*)image);
    if (!t) glx_Raise(&glx_ExNull, "Resource file cannot be opened");
    return finish_open(t, EXISTING);
}

// Writes the parameter record (and, for a new file, the empty root) into
// a page file that is not registered, and closes it.
static void finish_whole_file(Vbtree* t, uint32_t next_tag, uint32_t next_res, bool new_root) {
    uint8_t p[8];
    kv_store_be32(p, next_tag);
    kv_store_be32(p + 4, next_res);
    const uint8_t zero = 0;
    bool ok = vbtree_put(t, &zero, 1, p, 8) == 0;
    if (ok && new_root) {
        uint8_t k[4] = {0, 0, 0, 0};
        std::vector<uint8_t> r = dict_record(RES_DICTIONARY, 0, 0);
        ok = vbtree_put(t, k, 4, r.data(), r.size()) == 0;
    }
    std::string why = vbtree_write_error(t);
    if (vbtree_close(t) < 0 || !ok) {
        if (why.empty()) glx_Raise(&glx_ExBTreeManager, "Cannot write resource file");
        glx_Raise(&glx_ExBTreeManager, "Cannot write resource file: %s", why.c_str());
    }
}

// Whole-file writes (a new file over an old one, save as) build the new
// file beside the old one and rename it over the old one only when it is
// complete and closed; then the file is opened as an existing file.
// Makes the file beside `path` with `make` (which returns the written
// tree, or null), finishes it, puts it in place and opens it; on any
// failure the half-made file goes and the failure is raised again.
template <class Make>
static ResourceId write_beside_and_open(const GlxPath* path, Make&& make) {
    GlxPath* tmp = glx_FileCreateBeside(path);
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        if (!make(tmp)) glx_Raise(&glx_ExNull, "Resource file cannot be created");
        glx_FileCommit(tmp, path);
    }, &caught);
    if (!ok) glx_FileDiscard(tmp);
    glx_PathDestroy(tmp);
    if (!ok) throw caught;
    return bt_open_file(path, RES_MODE_READWRITE);
}

ResourceId bt_create_file(const GlxPath* path, int mode) {
    make_table();
    // A full table is found before anything is written: no new file is
    // left behind and a file already at the path stays as it was.
    if (!take_entry_free()) glx_Raise(&glx_ExLimit, "Maximum resource files open");
    return write_beside_and_open(path, [&](GlxPath* tmp) {
        Vbtree* t = vbtree_create(tmp, mode, VBTREE_DEFAULT_PGSZ, USER_AREA);
        if (t) finish_whole_file(t, 1, 1, true);
        return t != nullptr;
    });
}

ResourceId bt_create_memory() {
    make_table();
    uint8_t user[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(nullptr, VBTREE_READWRITE, user);
    if (!t) glx_Raise(&glx_ExNull, "Resource file cannot be created");
    vbtree_set_user_area(t, USER_AREA);
    return finish_open(t, NEW_FILE);
}

ResourceId bt_load_into_memory(const GlxPath* path) {
    make_table();
    uint8_t user[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_load_into_memory(path, user);
    if (!t) glx_Raise(&glx_ExNull, "Resource file cannot be created");
    return finish_open(t, EXISTING);
}

static void require_root(ResourceId id) {
    if (!is_root(id)) glx_Raise(&glx_ExArg, "Not the root of a resource file");
}

ResourceId bt_save_as(ResourceId id, const GlxPath* path, int mode) {
    require_root(id);
    BtreeResFile* src = open_file_of(id);
    if (!take_entry_free()) glx_Raise(&glx_ExLimit, "Maximum resource files open");
    return write_beside_and_open(path, [&](GlxPath* tmp) {
        Vbtree* t = vbtree_save_as(src->tree, tmp, mode, USER_AREA);
        // The copy's counters are the source's, on disk too.
        if (t) finish_whole_file(t, src->next_tag, src->next_res, false);
        return t != nullptr;
    });
}

void bt_copy_file(ResourceId source, ResourceId destination) {
    if (!is_root(source) || !is_root(destination)) glx_Raise(&glx_ExArg, "Can only copy from root");
    BtreeResFile* s = file_of(source);
    BtreeResFile* d = file_of(destination);
    if (!s || !d) glx_Raise(&glx_ExArg, "Can only copy B-tree files");
    require_writable(d);
    // Only a file that holds nothing but its parameter record and an empty
    // root (no tag was ever interned in it) can receive a copy; anything
    // else is refused before a change.
    Rec droot;
    if (d->next_tag != 1 || !read_rec(d, 0, &droot) || !is_dict_storage(droot.type()) || dict_count(droot) != 0)
        glx_Raise(&glx_ExArg, "Can only copy into an empty resource file");
    const uint8_t zero = 0;
    uint8_t rk[4] = {0, 0, 0, 0};
    bool a = del_raw(d, &zero, 1);
    bool b = del_raw(d, rk, 4);
    try {
        if (!a || !b) glx_Raise(&glx_ExArg, "Cannot remove parms or root");
        vbtree_copy_compact(s->tree, d->tree);
    } catch (...) {
        // Put the destination's own records back, so that it stays readable.
        glx_Guard([&] {
            put_params(d);
            put_rec(d, 0, dict_record(RES_DICTIONARY, 0, 0));
        });
        throw;
    }
    d->next_tag = s->next_tag;
    d->next_res = s->next_res;
    d->low_free = s->low_free;
    while (!d->freed.empty()) d->freed.pop();
    load_tags(d);
    put_params(d);
}

void bt_close_file(ResourceId id) {
    require_root(id);
    res_call_open_hook(id, 1);
    BtreeResFile* f = file_of(id);
    if (!f) return;
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        if (vbtree_is_writable(f->tree)) put_params(f);
    }, &caught);
    std::string why = vbtree_write_error(f->tree);
    int rc = vbtree_close(f->tree);
    *f = BtreeResFile{};
    if (!ok) throw caught;
    if (rc < 0 && why.empty()) glx_Raise(&glx_ExBTreeManager, "Cannot write resource file");
    if (rc < 0) glx_Raise(&glx_ExBTreeManager, "Cannot write resource file: %s", why.c_str());
}

void bt_flush_file(ResourceId id) {
    require_root(id);
    BtreeResFile* f = file_of(id);
    if (!f) return;
    require_writable(f);
    put_params(f);
    vbtree_sync(f->tree);
}

void bt_dump_as_c(ResourceId id, GlxFileStream* out, const GlxChar* name) {
    require_root(id);
    res_check_c_name(name);
    BtreeResFile* f = file_of(id);
    if (!f) glx_Raise(&glx_ExArg, "Unknown type");
    if (vbtree_is_writable(f->tree)) bt_flush_file(id);
    vbtree_dump_as_c(f->tree, out, name);
}

GlxFileStream* bt_file_stream(ResourceId id) {
    BtreeResFile* f = file_of(id);
    return f ? vbtree_stream(f->tree) : nullptr;
}

void bt_no_op() {}

void bt_close_all() {
    if (!g_table) return;
    for (int i = 1; i < TABLE_SIZE; i++)
        if (g_table[i] && g_table[i]->state == 1) glx_Guard([&] { bt_close_file(g_table[i]->root); });
    delete[] g_table;
    g_table = nullptr;
}

bool bt_was_unclean(ResourceId root) {
    BtreeResFile* f = file_of(root);
    return f && f->unclean;
}

void bt_number_tags(ResourceId id, const GlxTag* tags, size_t count) {
    BtreeResFile* f = open_file_of(id);
    for (size_t i = 0; i < count; i++) tag_number(f, tags[i], true);
}

// ===========================================================================
// Structure slots
// ===========================================================================
ResourceId bt_child_id(ResourceId id, GlxTag tag) {
    BtreeResFile* f = file_of(id);
    ResourceId c;
    if (!f || !child_lookup(f, id, tag, &c)) glx_Raise(&glx_ExArg, "Non-existent resource");
    return c;
}

bool bt_query_child_id(ResourceId id, GlxTag tag, ResourceId* out) {
    BtreeResFile* f = file_of(id);
    ResourceId c;
    if (!f || !child_lookup(f, id, tag, &c)) return false;
    if (out) *out = c;
    return true;
}

// Overwrites resource n with a fresh record of a type (its contents are
// removed first); n keeps its number, parent and place.
static void retype_in_place(BtreeResFile* f, uint32_t n, uint32_t parent, int type) {
    clear_contents(f, n, 0);
    std::vector<uint8_t> rec;
    switch (type) {
    case RES_UNTYPED:
    case RES_DICTIONARY: rec = dict_record(type, parent, 0); break;
    case RES_TAG: rec = scalar_record(RES_TAG, parent, tag_number(f, glx_InternTag("<none>"), true)); break;
    case RES_INTEGER:
    case RES_FIXED:
    case RES_FLOAT:
    case RES_BOOLEAN: rec = scalar_record(type, parent, 0); break;
    case RES_CHARACTER: rec = scalar_record(ST_WIDECHAR, parent, 0); break;
    case RES_STRING: rec = wide_string_record(parent, nullptr, 0); break;
    case RES_OPAQUE: rec = opaque_record(parent, nullptr, 0); break;
    default: glx_Raise(&glx_ExArg, "Unknown resource type");
    }
    put_rec(f, n, rec);
}

ResourceId bt_add_typed_child(ResourceId id, GlxTag tag, int type) {
    BtreeResFile* f = open_file_of(id);
    if (!tag && is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    if (type < 0 || type == RES_ARRAY || type > RES_OPAQUE) glx_Raise(&glx_ExArg, "Unknown resource type");
    require_writable(f);
    if (!tag) {
        Rec r;
        if (!read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
        retype_in_place(f, num(id), r.parent(), type);
        return id;
    }
    ResourceId c;
    if (child_lookup(f, id, tag, &c)) bt_remove_child(id, tag);
    // Make sure the container exists and can hold children before the
    // record is written.
    Rec d;
    if (!read_rec(f, num(id), &d)) glx_Raise(&glx_ExModule, "Non-existent resource");
    if (!is_dict_storage(d.type())) glx_Raise(&glx_ExArg, "Not a dictionary");
    uint32_t n = new_number(f);
    retype_in_place(f, n, num(id), type);
    add_dict_entry(f, id, tag, make_id(f, n));
    return make_id(f, n);
}

ResourceId bt_add_child(ResourceId id, GlxTag tag) {
    BtreeResFile* f = open_file_of(id);
    ResourceId c;
    if (child_lookup(f, id, tag, &c)) return c;
    return bt_add_typed_child(id, tag, RES_UNTYPED);
}

static uint32_t array_etype_storage(int etype) {
    if (etype == RES_STRING) return ST_WIDESTRING;
    if (etype == RES_CHARACTER) return ST_WIDECHAR;
    return (uint32_t)etype;
}

ResourceId bt_add_typed_array(ResourceId id, GlxTag tag, int etype, uint32_t length) {
    BtreeResFile* f = open_file_of(id);
    if (!tag && is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    if (etype < 0 || etype > ST_WIDECHAR) glx_Raise(&glx_ExArg, "Unknown resource type");
    if (length > MAX_NUMBER) glx_Raise(&glx_ExArg, "Illegal array size");
    require_writable(f);
    Arr a;
    a.etype = array_etype_storage(etype);
    a.width = 1;
    a.e.assign(length, 0);
    if (!tag) {
        Rec r;
        if (!read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
        clear_contents(f, num(id), 0);
        a.parent = r.parent();
        put_rec(f, num(id), encode_array(a));
        return id;
    }
    ResourceId c;
    if (child_lookup(f, id, tag, &c)) bt_remove_child(id, tag);
    Rec d;
    if (!read_rec(f, num(id), &d)) glx_Raise(&glx_ExModule, "Non-existent resource");
    if (!is_dict_storage(d.type())) glx_Raise(&glx_ExArg, "Not a dictionary");
    uint32_t n = new_number(f);
    a.parent = num(id);
    put_rec(f, n, encode_array(a));
    add_dict_entry(f, id, tag, make_id(f, n));
    return make_id(f, n);
}

ResourceId bt_add_array(ResourceId id, GlxTag tag, int etype, uint32_t length) {
    BtreeResFile* f = open_file_of(id);
    ResourceId c;
    if (tag && child_lookup(f, id, tag, &c)) return c;
    return bt_add_typed_array(id, tag, etype, length);
}

void bt_remove_child(ResourceId id, GlxTag tag) {
    BtreeResFile* f = open_file_of(id);
    require_writable(f);
    if (!tag) {
        if (is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
        Rec r;
        if (!read_rec(f, num(id), &r)) return;
        uint32_t tn = own_tag(f, r.parent(), num(id));
        if (tn) remove_child_rec(f, make_id(f, r.parent()), tn, 0);
        return;
    }
    uint32_t tn = tag_number(f, tag, false);
    if (!tn) return;
    remove_child_rec(f, id, tn, 0);
}

void bt_remove_element(ResourceId id, uint32_t index) {
    BtreeResFile* f = open_file_of(id);
    if (is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    require_writable(f);
    Rec r;
    if (!read_rec(f, num(id), &r)) return;
    Arr a;
    if (!decode_array(r, &a)) return;
    if (index >= a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    uint32_t v = a.e[index];
    if (v && a.etype == RES_DICTIONARY) {
        if (v == num(id)) VBTREE_CORRUPT("array holds itself");
        clear_contents(f, v, 0);
        if (rec_exists(f, v)) delete_rec(f, v);
    } else if (v && (a.etype == RES_STRING || a.etype == RES_OPAQUE || a.etype == ST_MACSTRING ||
                     a.etype == ST_WIDESTRING)) {
        if (rec_exists(f, v)) delete_rec(f, v);
    }
    a.e.erase(a.e.begin() + index);
    put_rec(f, num(id), encode_array(a, a.record_size));
}

// A fresh record for an element of the given type; 0 for scalar types.
static std::vector<uint8_t> element_record(int type, uint32_t parent) {
    if (type == RES_UNTYPED || type == RES_DICTIONARY) return dict_record(RES_DICTIONARY, parent, 0);
    if (type == RES_STRING) return wide_string_record(parent, nullptr, 0);
    if (type == RES_OPAQUE) return opaque_record(parent, nullptr, 0);
    return {};
}

static uint32_t element_kind(int type) {
    if (type == RES_UNTYPED) return RES_DICTIONARY;
    if (type == RES_STRING) return ST_WIDESTRING;
    return (uint32_t)type;
}

ResourceId bt_insert_element(ResourceId id, uint32_t index, int type) {
    BtreeResFile* f = open_file_of(id);
    if (type == RES_ARRAY || type > RES_OPAQUE || type < 0) glx_Raise(&glx_ExArg, "Unknown resource type");
    std::vector<uint8_t> rec = element_record(type, num(id));
    if (rec.empty()) return 0;
    require_writable(f);
    Arr a;
    if (!read_array(f, num(id), &a)) glx_Raise(&glx_ExArg, "Missing array");
    if (a.etype != element_kind(type)) glx_Raise(&glx_ExArg, "Malformed array");
    if (index >= a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    uint32_t old = a.e[index];
    if (type == RES_UNTYPED || type == RES_DICTIONARY) {
        uint32_t n = new_number(f);
        put_rec(f, n, rec);
        if (old) {
            bt_remove_element(id, index);
            store_element(f, id, index, element_kind(type), make_id(f, n), true);
        } else {
            store_element(f, id, index, element_kind(type), make_id(f, n), false);
        }
        return make_id(f, n);
    }
    if (old && rec_exists(f, old)) {
        put_rec(f, old, rec);
        return make_id(f, old);
    }
    uint32_t n = new_number(f);
    put_rec(f, n, rec);
    store_element(f, id, index, element_kind(type), make_id(f, n), false);
    return make_id(f, n);
}

ResourceId bt_append_element(ResourceId id, uint32_t index, int type) {
    BtreeResFile* f = open_file_of(id);
    if (type == RES_ARRAY || type > RES_OPAQUE || type < 0) glx_Raise(&glx_ExArg, "Unknown resource type");
    std::vector<uint8_t> rec = element_record(type, num(id));
    if (rec.empty()) return 0;
    require_writable(f);
    Arr a;
    if (!read_array(f, num(id), &a)) glx_Raise(&glx_ExArg, "Missing array");
    if (a.etype != element_kind(type)) glx_Raise(&glx_ExArg, "Malformed array");
    if (index > a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    uint32_t n = new_number(f);
    put_rec(f, n, rec);
    store_element(f, id, index, element_kind(type), make_id(f, n), true);
    return make_id(f, n);
}

ResourceId bt_element_id(ResourceId id, uint32_t index) {
    BtreeResFile* f = file_of(id);
    Arr a;
    if (!f || !read_array(f, num(id), &a)) glx_Raise(&glx_ExArg, "Not an array");
    if (a.etype > RES_OPAQUE && a.etype != ST_MACSTRING && a.etype != ST_WIDESTRING && a.etype != ST_MACCHAR &&
        a.etype != ST_WIDECHAR)
        glx_Raise(&glx_ExArg, "Unknown resource type");
    if (index >= a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    uint32_t v = a.e[index];
    // An empty element of a record kind has no record and no id (0 is no
    // resource); its number would otherwise be the root's.
    if (is_record_kind(a.etype) && v == 0) return 0;
    return make_id(f, v);
}

void bt_find(ResourceId id, ResourceId* parent, GlxTag* tag) {
    BtreeResFile* f = open_file_of(id);
    if (is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    Rec r;
    if (!read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
    uint32_t tn = own_tag(f, r.parent(), num(id));
    if (!tn) glx_Raise(&glx_ExArg, "%s", "");
    if (parent) *parent = make_id(f, r.parent());
    if (tag) *tag = tag_of_number(f, tn);
}

void bt_locate(ResourceId id, ResourceId* dict, GlxTag* tag, uint32_t* index) {
    BtreeResFile* f = open_file_of(id);
    if (is_root(id)) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    Rec r;
    if (!read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
    ResourceId arr = make_id(f, r.parent());
    Rec ar;
    if (!read_rec(f, r.parent(), &ar)) glx_Raise(&glx_ExArg, "Missing parent");
    uint32_t tn = is_root(arr) ? 0 : own_tag(f, ar.parent(), r.parent());
    if (!tn) glx_Raise(&glx_ExArg, "Missing parent");
    Arr a;
    if (!decode_array(ar, &a)) glx_Raise(&glx_ExArg, "Missing child");
    auto it = std::find(a.e.begin(), a.e.end(), num(id));
    if (it == a.e.end()) glx_Raise(&glx_ExArg, "Missing child");
    if (dict) *dict = make_id(f, ar.parent());
    if (tag) *tag = tag_of_number(f, tn);
    if (index) *index = (uint32_t)(it - a.e.begin());
}

uint32_t bt_child_count(ResourceId id) {
    BtreeResFile* f = file_of(id);
    Rec r;
    if (!f || !read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Neither array nor dictionary");
    if (is_dict_storage(r.type())) return dict_count(r);
    Arr a;
    if (decode_array(r, &a)) return (uint32_t)a.e.size();
    glx_Raise(&glx_ExArg, "Neither array nor dictionary");
}

ResourceId bt_dict_child_at(ResourceId id, uint32_t index, GlxTag* tag) {
    BtreeResFile* f = file_of(id);
    if (!f) glx_Raise(&glx_ExArg, "Non-existent resource");
    // Walking a dictionary by index reads and checks its record once: the
    // entries cache keeps the record's count beside the entries.
    if (!f->dict_cache_valid || f->dict_cache_number != num(id) || f->dict_cache_count == UINT32_MAX) {
        Rec r;
        if (!read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
        if (!is_dict_storage(r.type())) glx_Raise(&glx_ExArg, "Not a dictionary");
        uint32_t count = dict_count(r);
        if (index >= count) glx_Raise(&glx_ExRange, "Illegal array index");
        std::vector<std::pair<uint32_t, uint32_t>> es;
        dict_entries(f, num(id), &es);
        f->dict_cache_count = count;
    }
    if (index >= f->dict_cache_count) glx_Raise(&glx_ExRange, "Illegal array index");
    if (index >= f->dict_cache.size()) VBTREE_CORRUPT("dictionary count does not match its entries");
    std::pair<uint32_t, uint32_t> e = f->dict_cache[index];
    if (tag) *tag = tag_of_number(f, e.first);
    return make_id(f, e.second);
}

GlxTag bt_dict_tag_at(ResourceId id, uint32_t index) {
    GlxTag t = nullptr;
    bt_dict_child_at(id, index, &t);
    return t;
}

void bt_rename_child(ResourceId id, GlxTag old_tag, GlxTag new_tag) {
    if (old_tag == new_tag) return;
    BtreeResFile* f = open_file_of(id);
    uint32_t on = tag_number(f, old_tag, false);
    uint8_t ok[8];
    key_entry(ok, num(id), on);
    const uint8_t* d;
    size_t dl;
    if (!on || !vbtree_get(f->tree, ok, 8, &d, &dl) || dl != 4) glx_Raise(&glx_ExArg, "Old tag does not exist");
    uint8_t child[4];
    memcpy(child, d, 4);
    uint32_t nn = tag_number(f, new_tag, false);
    uint8_t nk[8];
    if (nn) {
        key_entry(nk, num(id), nn);
        if (vbtree_get(f->tree, nk, 8, nullptr, nullptr)) glx_Raise(&glx_ExRange, "New tag already exists");
    }
    require_writable(f);
    nn = tag_number(f, new_tag, true);
    key_entry(nk, num(id), nn);
    put_raw(f, nk, 8, child, 4);
    if (!del_raw(f, ok, 8)) glx_Raise(&glx_ExArg, "Cannot delete key");
}

ResourceId bt_parent_id(ResourceId id) {
    if (is_root(id)) return 0;
    BtreeResFile* f = file_of(id);
    Rec r;
    if (!f || !read_rec(f, num(id), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
    return make_id(f, r.parent());
}

ResourceId bt_root_id(ResourceId id) { return id & 0xFF000000; }

int bt_get_type(ResourceId id, GlxTag tag) {
    BtreeResFile* f = file_of(id);
    ResourceId c;
    if (!f || !child_lookup(f, id, tag, &c)) glx_Raise(&glx_ExArg, "Non-existent resource");
    if (is_root(c)) return RES_DICTIONARY;
    Rec r;
    if (!read_rec(f, num(c), &r)) glx_Raise(&glx_ExArg, "Non-existent resource");
    return (int)storage_to_type(r.type());
}

int bt_element_type(ResourceId id) {
    BtreeResFile* f = file_of(id);
    const Arr* a = f ? cached_array(f, num(id)) : nullptr;
    if (!a) glx_Raise(&glx_ExArg, "Not an array");
    return (int)storage_to_type(a->etype);
}

void bt_set_array_length(ResourceId id, uint32_t length) {
    BtreeResFile* f = open_file_of(id);
    Arr a;
    if (length == 0 || !read_array(f, num(id), &a)) glx_Raise(&glx_ExArg, "Illegal array size");
    if (length > MAX_NUMBER) glx_Raise(&glx_ExArg, "Illegal array size");
    if (length == a.e.size()) return;
    require_writable(f);
    if (length < a.e.size()) {
        for (size_t n = a.e.size(); n > length; n--) bt_remove_element(id, (uint32_t)(n - 1));
        return;
    }
    a.e.resize(length, 0);
    put_rec(f, num(id), encode_array(a));
}

uint32_t bt_number_of(ResourceId id) { return num(id); }

ResourceId bt_id_of_number(ResourceId root, uint32_t number) {
    BtreeResFile* f = file_of(root);
    if (!f || number > MAX_NUMBER || !rec_exists(f, number)) return 0;
    return make_id(f, number);
}

}  // namespace rbt
