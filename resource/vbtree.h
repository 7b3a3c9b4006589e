// vbtree.h - the B-tree page file under the B-tree resource back end.
//
// A page file keeps an ordered set of (key, data) byte-string entries in
// fixed-size pages organised as a B+-tree.  A tree lives on disk (read and
// written through the page cache of vbtree_cache.cpp), in memory (pages in
// a table, never written anywhere) or in the program (compiled constant
// pages, read only).  The file format is described in vbtree_int.h.
//
// Every value read from a file is checked before use: a damaged page,
// index, entry, chain or page number raises the kit exception
// "B-Tree Manager" ("Corrupt page file ..."), never a crash or a loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "kit/glx.h"

// Open modes (the kit's access modes as the page file sees them).
enum {
    VBTREE_READ = 1,          // read only
    VBTREE_READWRITE = 2,     // read and write
    // Or-ed into a read-only mode: open a file whose header says it was
    // not properly closed instead of raising (see vbtree_open).
    VBTREE_TOLERATE_UNCLEAN = 0x1000,
};

// Tree flags (the header word at 32 keeps them without 0x04 and 0x40).
enum {
    VBTREE_HEADER_CURRENT = 0x01,
    VBTREE_SCANNABLE = 0x02,      // _vbtreeSCANNABLE
    VBTREE_WRITABLE = 0x04,       // _vbtreeWRITABLE
    VBTREE_INTERNAL = 0x08,       // _vbtreeINTERNAL: compiled tree
    VBTREE_UNSIGNED = 0x10,       // _vbtreeUNSIGNED
    VBTREE_FILE_ICKY = 0x20,      // _vbtreeFILE_ICKY: "not properly closed"
    VBTREE_ICKY_STORED = 0x40,    // _vbtreeICKY_STORED
};
// Feature bits (header word at 40).
enum { VBTREE_SHORT_HEADER = 0x01, VBTREE_SHORT_INDEX = 0x02, VBTREE_SUBPAGE_ALLOC = 0x04 };
// Page flags.
enum { VBP_LEAF = 0x01, VBP_CONTINUATION = 0x02, VBP_DIRTY = 0x04, VBP_INTERNAL = 0x08 };
// Cursor operations of vbtree_seq.
enum { VBTREE_SEEK = 1, VBTREE_FIRST = 2, VBTREE_LAST = 3, VBTREE_NEXT = 4, VBTREE_PREV = 5 };

constexpr uint32_t VBTREE_HEADER_SIZE = 44;
constexpr uint32_t VBTREE_USER_SIZE = 24;
constexpr uint32_t VBTREE_PAGE_HEADER = 24;
constexpr uint32_t VBTREE_DEFAULT_PGSZ = 4096;
constexpr uint32_t VBTREE_MAX_PGSZ = 1u << 20;   // sanity bound on files we read
constexpr uint32_t VBTREE_BYTE_ORDER = 4321;

struct Vbtree;
struct VbtreeCache;

// ---- page file (vbtree.cpp; its pages, search and edits in vbtree_page.cpp,
// vbtree_search.cpp and vbtree_edit.cpp) ------------------------------------
Vbtree* vbtree_open(const GlxPath* path, int mode, uint8_t user[VBTREE_USER_SIZE]);
Vbtree* vbtree_create(const GlxPath* path, int creation_mode, uint32_t pgsz,
                      const uint8_t user[VBTREE_USER_SIZE]);
int  vbtree_get(Vbtree* t, const void* key, size_t klen, const uint8_t** data, size_t* dlen);
int  vbtree_put(Vbtree* t, const void* key, size_t klen, const void* data, size_t dlen);
int  vbtree_delete(Vbtree* t, const void* key, size_t klen);
int  vbtree_seq(Vbtree* t, const uint8_t** key, size_t* klen, const uint8_t** data,
                size_t* dlen, int op);
// Calls fn(ctx, key, klen, data, dlen) for each entry from the first key
// not less than `from` on, in key order, until fn answers false or the
// entries end.  Unlike vbtree_seq it leaves the cursor, and the tree's
// scannable mark (which is stored with the header), as they were.  fn
// must not change the tree.
void vbtree_walk(Vbtree* t, const void* from, size_t flen,
                 bool (*fn)(void* ctx, const uint8_t* key, size_t klen, const uint8_t* data, size_t dlen),
                 void* ctx);
void vbtree_sync(Vbtree* t);
int  vbtree_close(Vbtree* t);
int  vbtree_is_writable(const Vbtree* t);
GlxFileStream* vbtree_stream(const Vbtree* t);

// Introspection used by the resource layer, the tools and the tests.
uint32_t vbtree_page_size(const Vbtree* t);
uint32_t vbtree_page_count(const Vbtree* t);      // npg
VbtreeCache* vbtree_page_cache(const Vbtree* t); // a disk tree's page cache, else null
uint32_t vbtree_current_page(const Vbtree* t);    // number of curpg, 0 when none
uint32_t vbtree_flags(const Vbtree* t);
uint32_t vbtree_features(const Vbtree* t);
bool     vbtree_is_swapped(const Vbtree* t);      // file order differs from the host's
bool     vbtree_is_memory(const Vbtree* t);
const uint8_t* vbtree_user_area(const Vbtree* t);
void     vbtree_set_user_area(Vbtree* t, const uint8_t user[VBTREE_USER_SIZE]);
// True when the file was opened although its header said "not properly
// closed" (VBTREE_TOLERATE_UNCLEAN).
bool     vbtree_was_unclean(const Vbtree* t);
// Why the last page write failed ("" when none did or nothing is known).
const char* vbtree_write_error(const Vbtree* t);

// ---- whole trees (vbtree_copy.cpp; the compaction copy in vbtree_compact.cpp) --
Vbtree* vbtree_open_compiled(const unsigned char* const* pages);
Vbtree* vbtree_load_into_memory(const GlxPath* path, uint8_t user[VBTREE_USER_SIZE]);
Vbtree* vbtree_save_as(Vbtree* src, const GlxPath* path, int creation_mode,
                       const uint8_t user[VBTREE_USER_SIZE]);
void    vbtree_copy_compact(Vbtree* src, Vbtree* dst);
void    vbtree_dump_as_c(Vbtree* t, GlxFileStream* out, const GlxChar* name);
// Diagnostic listing to a stdio stream (null: the kit's debug error stream).
void    vbtree_dump(Vbtree* t, FILE* out);

// ---- page access for whole-tree operations (vbtree_page.cpp) --------------
// Make page n current and hand out its buffer (host order); null on failure.
uint8_t* vbtree_page(Vbtree* t, uint32_t n);
// A new page numbered npg + 1 (flags given), counted in npg; not current.
uint8_t* vbtree_new_page(Vbtree* t, uint32_t flags, uint32_t* out_pgno);
// Write a page buffer (marks it written; `release` lets the cache reuse it).
int      vbtree_write_page(Vbtree* t, uint8_t* page, uint32_t pgno, bool release);

// ---- page cache (vbtree_cache.cpp) -----------------------------------------
typedef void (*VbtreeConvert)(uint8_t* page, uint32_t pgsz, int byte_order);
VbtreeCache* vbtree_cache_create(GlxFileStream* stream, uint32_t capacity, uint32_t pgsz,
                                 int byte_order, VbtreeConvert after_read,
                                 VbtreeConvert before_write);
// Page n pinned (read when not held; count_read 0 past the end of the
// file).  A read the device fails, or a changed buffer that cannot be
// written to make room, raises "B-Tree Manager".
uint8_t* vbtree_cache_get(VbtreeCache* c, uint32_t n, uint32_t* count_read);
uint8_t* vbtree_cache_new(VbtreeCache* c, uint32_t n, uint32_t* count_read);
int  vbtree_cache_mark_dirty(VbtreeCache* c, uint32_t n);
int  vbtree_cache_unpin(VbtreeCache* c, uint32_t n);
int  vbtree_cache_flush(VbtreeCache* c);
void vbtree_cache_destroy(VbtreeCache* c);
uint32_t vbtree_cache_capacity(const VbtreeCache* c);
const char* vbtree_cache_error(const VbtreeCache* c);   // why the last write failed, "" if none
void vbtree_cache_reserve(VbtreeCache* c, uint32_t capacity);   // grows the capacity, never shrinks it
// Whether page n, held in the cache, was checked since it was read.
bool vbtree_cache_checked(const VbtreeCache* c, uint32_t n);
void vbtree_cache_set_checked(VbtreeCache* c, uint32_t n);
uint32_t vbtree_cache_buffers(const VbtreeCache* c);
bool     vbtree_cache_holds(const VbtreeCache* c, uint32_t n);

// ---- byte helpers (host order words inside pages) -------------------------
inline uint32_t vb_get32(const uint8_t* p) { uint32_t v; __builtin_memcpy(&v, p, 4); return v; }
inline void vb_put32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline uint16_t vb_get16(const uint8_t* p) { uint16_t v; __builtin_memcpy(&v, p, 2); return v; }
inline void vb_put16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }
inline uint32_t vb_swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t vb_swap16(uint16_t v) { return __builtin_bswap16(v); }

// One funnel for damaged files: reports the damage through kv_damage at the
// file and line of the check, then raises "B-Tree Manager" naming that place.
[[noreturn]] void vbtree_corrupt(const char* file, int line, const char* what);
#define VBTREE_CORRUPT(what) vbtree_corrupt(__FILE__, __LINE__, (what))
