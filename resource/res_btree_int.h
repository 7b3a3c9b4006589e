// res_btree_int.h - shared internals of the B-tree resource back end
// (res_btree.cpp: files, records, tags, numbers, structure;
// res_btree_values.cpp: typed values and resource objects).
//
// Records (all numbers big-endian, see res_btree.cpp for the layout):
//   parameter record  key 00                      data next tag, next number
//   resource record   key 00 n(24)                data header + payload
//   dictionary entry  key 00 n(24) tag(32)        data child number (32)
//   interned tag      key 01 tag(32)              data name, 0
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>
#include "resource/res.h"
#include "resource/res_flat_map.h"
#include "resource/vbtree.h"
#include "core/bytes.h"

namespace rbt {

// Storage types beyond the ResourceType codes.
enum { ST_MACSTRING = 11, ST_WIDESTRING = 12, ST_MACCHAR = 13, ST_WIDECHAR = 14 };
constexpr uint32_t MAX_NUMBER = 0xFFFFFF;
constexpr int MAX_TREE_DEPTH = 256;

// A decoded array record.
struct Arr {
    bool long_form = false;
    uint32_t parent = 0;
    uint32_t etype = 0;       // storage element type
    uint32_t width = 1;       // bits
    std::vector<uint32_t> e;  // element values
    size_t record_size = 0;
};

struct BtreeResFile {
    uint32_t reserved0 = 0;
    ResourceId root = 0;
    Vbtree* tree = nullptr;
    uint32_t reserved1 = 0;
    // Tags are read when first used, not on open: numbers to interned tags
    // as they are met, and (once a name is looked up) every tag name of the
    // file to its number, without interning.
    ResNumTable<GlxTag> num_to_tag;
    ResTagIndex tag_to_num;   // over num_to_tag
    // The tag last found to have no number in this file (null: none); any
    // tag entered or forgotten clears it.
    GlxTag missing_tag = nullptr;
    // The file's tag names not yet met as tags, by name: the names in one
    // block of text, and (unless the names rise with their numbers) an
    // open-addressing table of their numbers (no allocation per name).  A
    // name taken from the index (its tag entered above) stays in the
    // text and the table, marked taken.
    struct NameIndex {
        std::vector<char> text;          // names, each ended by 0
        std::vector<uint32_t> at;        // by number: the name's offset in text
        std::vector<uint8_t> taken;      // by number: not (or no longer) in the index
        std::vector<uint32_t> slots;     // numbers (0: empty), by the name's hash; none when rising
        bool rising = false;             // names rise with their numbers (so all differ)
        size_t left = 0;                 // numbers in the index not yet taken
        uint32_t guess = 0;              // the number after the one taken last
        const char* name(uint32_t n) const { return text.data() + at[n]; }
    } names;
    bool names_loaded = false;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> freed;
    uint32_t next_tag = 1;
    uint32_t next_res = 1;
    uint32_t low_free = 1;
    uint8_t state = 0;   // 0 free, 1 open
    bool unclean = false;
    // The entries of the dictionary enumerated last (a one-entry cache, so
    // that walking a dictionary by index does not enumerate it each time);
    // every write to the file empties it.
    bool dict_cache_valid = false;
    // The array record read last, decoded (the array cache).
    uint32_t array_cache_number = 0;   // 0: empty
    Arr array_cache;
    uint32_t dict_cache_number = 0;
    std::vector<std::pair<uint32_t, uint32_t>> dict_cache;
    // The dictionary record's own count of the cached entries, once a
    // caller has read and checked the record (UINT32_MAX: not yet).
    uint32_t dict_cache_count = UINT32_MAX;
    // Resource records read lately, by number (direct-mapped): a loader
    // reads a record's type, then its value or entries, one call each.  A
    // slot holds only while its generation is the file's, which every
    // write to the file moves on.
    struct RecSlot {
        uint32_t n = 0;
        uint64_t generation = 0;   // 0: empty
        std::vector<uint8_t> b;
    };
    static constexpr size_t REC_SLOTS = 64;
    std::unique_ptr<RecSlot[]> rec_cache;   // made at the file's first read
    uint64_t generation = 1;
};

inline uint32_t num(ResourceId id) { return id & MAX_NUMBER; }

// A resource record read into memory.
struct Rec {
    std::vector<uint8_t> b;
    uint32_t w(size_t i) const { return kv_load_be32(b.data() + 4 * i); }
    uint32_t type() const { return w(0) & 0xF; }
    uint32_t form() const { return (w(0) >> 4) & 0xF; }
    bool is_short() const { return form() == 1; }
    uint32_t parent() const { return w(1) & MAX_NUMBER; }
    size_t size() const { return b.size(); }
};

// ---- res_btree.cpp ----------------------------------------------------------
BtreeResFile* file_of(ResourceId id);             // null when not open
BtreeResFile* open_file_of(ResourceId id);        // raises "Arg" "Unknown type"
void require_writable(BtreeResFile* f);
bool read_rec(BtreeResFile* f, uint32_t n, Rec* out);
void put_rec(BtreeResFile* f, uint32_t n, const std::vector<uint8_t>& bytes);
void delete_rec(BtreeResFile* f, uint32_t n);     // Algorithms 9
uint32_t new_number(BtreeResFile* f);
// `created` (when given) says whether the number was made by this call.
uint32_t tag_number(BtreeResFile* f, GlxTag tag, bool create, bool* created = nullptr);
GlxTag tag_of_number(BtreeResFile* f, uint32_t n);
bool child_lookup(BtreeResFile* f, ResourceId id, GlxTag tag, ResourceId* out);
// `known`: the dictionary's record as the caller read it, when nothing changed it since.
void add_dict_entry(BtreeResFile* f, ResourceId dict, GlxTag tag, ResourceId child, const Rec* known = nullptr);
void clear_contents(BtreeResFile* f, uint32_t n, int depth);
bool decode_array(const Rec& r, Arr* a);
std::vector<uint8_t> encode_array(const Arr& a, size_t min_size = 0);
bool read_array(BtreeResFile* f, uint32_t n, Arr* a);
// The array record n decoded, from the array cache (read into it when it
// holds another); null when n is not an array.  Valid until the next read
// of another array or write to the file.
const Arr* cached_array(BtreeResFile* f, uint32_t n);
void store_element(BtreeResFile* f, ResourceId arr, uint32_t index, uint32_t kind, uint32_t value,
                   bool insert);
std::vector<uint8_t> scalar_record(uint32_t type, uint32_t parent, uint32_t value);
std::vector<uint8_t> dict_record(uint32_t type, uint32_t parent, uint32_t count);
std::vector<uint8_t> wide_string_record(uint32_t parent, const GlxChar* chars, size_t count);
std::vector<uint8_t> opaque_record(uint32_t parent, const void* bytes, size_t length);
uint32_t storage_to_type(uint32_t st);
bool is_scalar_storage(uint32_t st);
void dict_entries(BtreeResFile* f, uint32_t n, std::vector<std::pair<uint32_t, uint32_t>>* out);

// ---- slot functions of res_btree.cpp (the table is in res_btree_values.cpp) --
ResourceId bt_open_file(const GlxPath* path, int mode);
ResourceId bt_open_memory(const void* image);
ResourceId bt_create_file(const GlxPath* path, int mode);
ResourceId bt_create_memory();
ResourceId bt_load_into_memory(const GlxPath* path);
ResourceId bt_save_as(ResourceId id, const GlxPath* path, int mode);
void bt_copy_file(ResourceId source, ResourceId destination);
void bt_close_file(ResourceId id);
void bt_flush_file(ResourceId id);
void bt_dump_as_c(ResourceId id, GlxFileStream* out, const GlxChar* name);
GlxFileStream* bt_file_stream(ResourceId id);
void bt_no_op();
ResourceId bt_add_child(ResourceId id, GlxTag tag);
ResourceId bt_add_typed_child(ResourceId id, GlxTag tag, int type);
ResourceId bt_add_array(ResourceId id, GlxTag tag, int etype, uint32_t length);
ResourceId bt_add_typed_array(ResourceId id, GlxTag tag, int etype, uint32_t length);
ResourceId bt_insert_element(ResourceId id, uint32_t index, int type);
void bt_remove_child(ResourceId id, GlxTag tag);
void bt_remove_element(ResourceId id, uint32_t index);
ResourceId bt_child_id(ResourceId id, GlxTag tag);
bool bt_query_child_id(ResourceId id, GlxTag tag, ResourceId* out);
ResourceId bt_element_id(ResourceId id, uint32_t index);
ResourceId bt_append_element(ResourceId id, uint32_t index, int type);
void bt_find(ResourceId id, ResourceId* parent, GlxTag* tag);
void bt_locate(ResourceId id, ResourceId* dict, GlxTag* tag, uint32_t* index);
uint32_t bt_child_count(ResourceId id);
ResourceId bt_dict_child_at(ResourceId id, uint32_t index, GlxTag* tag);
GlxTag bt_dict_tag_at(ResourceId id, uint32_t index);
void bt_rename_child(ResourceId id, GlxTag old_tag, GlxTag new_tag);
ResourceId bt_parent_id(ResourceId id);
ResourceId bt_root_id(ResourceId id);
int bt_get_type(ResourceId id, GlxTag tag);
int bt_element_type(ResourceId id);
void bt_set_array_length(ResourceId id, uint32_t length);
uint32_t bt_number_of(ResourceId id);
ResourceId bt_id_of_number(ResourceId root, uint32_t number);
void bt_close_all();
bool bt_was_unclean(ResourceId root);

}  // namespace rbt
