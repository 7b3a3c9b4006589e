// chunk_store.h - the chunk resource store: rows of an index set, element
// vectors, the tag table and the class table kept in the chunks of a chunk
// file, and the handles through which the chunk back end reads and changes
// resources.
//
// Every resource with an identity is a row (type word, parent, value);
// scalar children of dictionaries and arrays stay inline in their
// container's element vector until something asks for their identity
// (then they are promoted to rows and their element type becomes 11).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "resource/chunk_file.h"
#include "resource/chunk_seq.h"
#include "resource/res_flat_map.h"
#include "resource/res.h"

constexpr int CR_ROWREF = 11;              // element type: a row number
constexpr int32_t CR_FREE_ROW = INT32_MIN; // 0x80000000 in a free row's first column

// A (tag, type) pair of a class.  `num` remembers the tag's number in
// the file once it is known (tag numbers never change), so that writing
// the class table looks no tag up twice; it takes no part in comparisons.
struct CrPair {
    GlxTag first = nullptr;
    uint8_t second = 0;
    uint32_t num = 0;
    bool operator==(const CrPair& o) const { return first == o.first && second == o.second; }
};

// A class: the (tag, type) pairs a dictionary holds, shared by every
// dictionary with the same pairs.  `hash` is the sum of the pairs' hashes
// (so an added or removed pair changes it in one step); classes are found
// by their pairs through it.
struct CrClass {
    uint32_t id = 0;
    ChunkSeq<CrPair> pairs;                          // sorted by tag name
    uint32_t ref = 0;                                // 0x7FFFFFFF: permanent
    uint64_t hash = 0;
};

// The values of a dictionary being edited, in the order of its class's
// pairs, with the width code of its element vector.  While a dictionary
// has one, its element vector's payload may be owed (see chunk_defer).
struct CrDictVec {
    ChunkSeq<int32_t> vals;
    int code = 0;
};

struct ChunkResFile {
    uint32_t version = 1;
    uint32_t flags = 0;
    ChunkFile* cf = nullptr;
    // tag table
    ResTagIndex tag_num;   // over num_tag
    ResNumTable<GlxTag> num_tag;
    uint32_t tag_next = 1;
    uint32_t tag_longest = 0;
    bool tags_changed = false;
    // class table
    std::unordered_map<uint32_t, CrClass*> classes;
    std::unordered_multimap<uint64_t, uint32_t> by_hash;   // one entry per distinct pair list
    uint32_t cls_next = 1;
    uint32_t cls_count = 0;
    bool cls_changed = false;
    // index set (3 columns)
    std::vector<std::array<int32_t, 3>> rows;
    int32_t lowest_free = 0;
    int32_t highest_used = -1;
    bool ndx_changed = false;
    // the last answer of a search for a tag in a class
    uint32_t memo_class = 0;
    GlxTag memo_tag = nullptr;
    int memo_pos = -1;
    size_t memo_lb = 0;
    // dictionaries being edited, by row
    std::unordered_map<uint32_t, CrDictVec*> dvec;
    // the last class and edited dictionary found (one operation asks for
    // the same ones several times); cleared when they go
    uint32_t cls_memo_id = UINT32_MAX;
    CrClass* cls_memo = nullptr;
    uint32_t dvec_memo_row = 0;
    CrDictVec* dvec_memo = nullptr;
    // where the tables live
    uint32_t tag_addr = 0, cls_addr = 0, ndx_addr = 0;
    uint8_t slot = 0;
    bool read_only = false;
};

// Handles: a row, a dictionary row and a tag, or an array row and an index.
enum { CRH_INDEX, CRH_DICT, CRH_ARRAY };
struct CrHandle {
    int kind;
    uint32_t row;
    GlxTag tag;
    uint32_t index;
};

// ---- store ----------------------------------------------------------------------
ChunkResFile* cres_store_create(ChunkFile* cf);
ChunkResFile* cres_store_open(ChunkFile* cf);      // the chunk file stays with the caller on failure
void cres_store_write(ChunkResFile* s);
void cres_store_close(ChunkResFile* s);
void cres_store_free(ChunkResFile* s);              // frees the tables (not the chunk file)

// ---- handles ----------------------------------------------------------------------
CrHandle cres_index(ChunkResFile* s, uint32_t row);                     // "Improper resource ID."
CrHandle cres_dict_element(ChunkResFile* s, uint32_t row, GlxTag tag);  // "Not a dictionary resource." / "Tag not found"
CrHandle cres_array_element(ChunkResFile* s, uint32_t row, uint32_t index);
int     cres_type(ChunkResFile* s, const CrHandle& h);                  // visible type
int32_t cres_value(ChunkResFile* s, const CrHandle& h);
void    cres_set_value(ChunkResFile* s, const CrHandle& h, int32_t v);
bool    cres_entype(ChunkResFile* s, const CrHandle& h, int type);
void    cres_retype(ChunkResFile* s, const CrHandle& h, int type);
uint32_t cres_row(ChunkResFile* s, const CrHandle& h);                  // promotes when needed
uint32_t cres_parent(ChunkResFile* s, const CrHandle& h);
void    cres_delete(ChunkResFile* s, const CrHandle& h);

// ---- dictionaries (on a handle whose visible type is 1) ------------------------------
void cres_dict_add_child(ChunkResFile* s, const CrHandle& h, GlxTag tag, int type);
bool cres_dict_ensure_child(ChunkResFile* s, const CrHandle& h, GlxTag tag, int type);
void cres_dict_rename(ChunkResFile* s, const CrHandle& h, GlxTag old_tag, GlxTag new_tag);
void cres_dict_clear(ChunkResFile* s, const CrHandle& h);   // frees every element; the empty class
bool cres_dict_has(ChunkResFile* s, const CrHandle& h, GlxTag tag);
uint32_t cres_dict_count(ChunkResFile* s, const CrHandle& h);
GlxTag cres_dict_tag_at(ChunkResFile* s, const CrHandle& h, uint32_t index);
GlxTag cres_dict_tag_of_row(ChunkResFile* s, uint32_t dict_row, uint32_t row);

// ---- arrays ----------------------------------------------------------------------------
uint32_t cres_array_length(ChunkResFile* s, const CrHandle& h);
void cres_array_set_length(ChunkResFile* s, const CrHandle& h, uint32_t n);
int  cres_array_element_type(ChunkResFile* s, const CrHandle& h);
void cres_array_set_element_type(ChunkResFile* s, const CrHandle& h, int type);
bool cres_array_entype(ChunkResFile* s, const CrHandle& h, int type);
void cres_array_insert(ChunkResFile* s, const CrHandle& h, uint32_t index);
void cres_array_remove(ChunkResFile* s, const CrHandle& h, uint32_t index);
uint32_t cres_array_index_of_row(ChunkResFile* s, uint32_t array_row, uint32_t row);

// ---- typed accessors ----------------------------------------------------------------------
void cres_check_type(ChunkResFile* s, const CrHandle& h, int type);   // "Resource is not of type vres..."
void cres_check_writable(ChunkResFile* s);                           // "Resource file is read only"
GlxTag cres_tag_of(ChunkResFile* s, uint32_t number);
uint32_t cres_tag_number(ChunkResFile* s, GlxTag tag);
std::u16string cres_get_string(ChunkResFile* s, const CrHandle& h);
void cres_set_string(ChunkResFile* s, const CrHandle& h, const GlxChar* chars, size_t n);
std::vector<uint8_t> cres_get_opaque(ChunkResFile* s, const CrHandle& h);
void cres_set_opaque(ChunkResFile* s, const CrHandle& h, const void* bytes, size_t n);
uint32_t cres_opaque_size(ChunkResFile* s, const CrHandle& h);

// ---- element vectors ------------------------------------------------------------------------
std::vector<int32_t> cres_vec_read(ChunkFile* cf, uint32_t addr, int* code);
uint32_t cres_vec_write(ChunkFile* cf, uint32_t addr, const std::vector<int32_t>& values, int min_code);
