// chunk_file.cpp - the chunk file: pages, chunks, page groups, free runs,
// the page table, the header and the block cache; and its data sources.
//
// Header chunk (address 0, 22 bytes, in use):
//   0 0x11 (0x31 while the open mark is set), 1 0x15, 2 D0 0B ED 00,
//   6 version 0, 7 highest page, 12 root address, 17 page-table address
//   (packed numbers with four value bytes).
// A chunk starts with a packed number (total length - 1); flag 0x10 of its
// first byte means in use.  Chunks lie back to back; a page whose first
// chunk starts at offset 0 begins a page group, read and written as one
// block.  The page table (a chunk anywhere) holds the first-chunk entry of
// every page (0-1023 offset, 1024 none, 1025 free run) and then the space
// entry (0 none, 1 full, k largest free chunk k - 1, run length + 1).
//
// Invariants: the space tree's inner nodes hold the larger of their two
// children; a block covers exactly one page group; the open mark is on the
// store before any other change reaches it.
#include "resource/chunk_file.h"
#include "core/status.h"
#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>

void chunk_corrupt(const char* file, int line, const char* what) {
    kv_damage("chunk", QXDR_ERR_IO, file, line);
    glx_Raise(&glx_ExArg, "Chunk file is damaged (%s, %s:%d)", what, kv_source_name(file), line);
}

static bool g_tolerate_unclean = false;
void chunk_file_tolerate_unclean(bool on) { g_tolerate_unclean = on; }

// ===========================================================================
// Data sources
// ===========================================================================
namespace {

uint8_t* none_new(ChunkData*, uint32_t, uint32_t length) { return (uint8_t*)glx_MemAllocZeroed(length ? length : 1); }
// A new range is always cleared by the chunk file where it matters.
uint8_t* raw_new(ChunkData* d, uint32_t, uint32_t length) {
    if (d->spare && d->spare_length >= length && d->spare_length / 2 <= length) {
        uint8_t* b = d->spare;
        d->spare = nullptr;
        return b;
    }
    return (uint8_t*)glx_MemAlloc(length ? length : 1);
}
void none_release(ChunkData* d, uint8_t* b, uint32_t, uint32_t length) {
    if (length >= (64u << 10) && !d->spare) {
        d->spare = b;
        d->spare_length = length;
        return;
    }
    glx_MemFree(b);
}
void free_spare(ChunkData* d) {
    glx_MemFree(d->spare);
    d->spare = nullptr;
}
bool none_write(ChunkData*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool none_writable(ChunkData*) { return false; }
void none_nothing(ChunkData*) {}
void none_destroy(GlxObject* o) { free_spare(reinterpret_cast<ChunkData*>(o)); }

}  // namespace

// The pages of a file source's mirror: bytes, and which pages hold the
// file's bytes.  Pages at or past kMirrorPages are always read from the file.
struct ChunkMirror {
    static constexpr uint32_t kMirrorPages = (64u << 20) / CHUNK_PAGE;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> known;
    bool has(uint32_t offset, uint32_t length) const {
        if (!length) return false;
        uint32_t a = offset / CHUNK_PAGE, z = (uint32_t)(((uint64_t)offset + length - 1) / CHUNK_PAGE);
        if (z >= known.size()) return false;
        for (uint32_t p = a; p <= z; p++)
            if (!known[p]) return false;
        return true;
    }
    // The file now holds `buf` at [offset, offset + length): known pages
    // take the bytes.  Pages are learnt when read, not when written: a
    // group written and never read again costs no copy.
    void put(const uint8_t* buf, uint64_t offset, uint64_t length) {
        for (uint64_t at = offset; at < offset + length;) {
            uint64_t p = at / CHUNK_PAGE;
            uint64_t end = std::min((p + 1) * CHUNK_PAGE, offset + length);
            if (p >= known.size()) return;
            if (known[p]) memcpy(bytes.data() + at, buf + (at - offset), (size_t)(end - at));
            at = end;
        }
    }
    // Bytes just read from the file at [offset, offset + length): known
    // pages are the copy's (the same bytes), so they replace what was
    // read; pages read whole become known.
    void learn(uint8_t* buf, uint64_t offset, uint64_t length) {
        for (uint64_t at = offset; at < offset + length;) {
            uint64_t p = at / CHUNK_PAGE, page_end = (p + 1) * CHUNK_PAGE;
            uint64_t end = std::min(page_end, offset + length);
            if (p >= kMirrorPages) return;
            if (p < known.size() && known[p]) {
                memcpy(buf + (at - offset), bytes.data() + at, (size_t)(end - at));
            } else if (at == p * CHUNK_PAGE && end == page_end) {
                if (known.size() <= p) {
                    known.resize((size_t)p + 1, 0);
                    bytes.resize(((size_t)p + 1) * CHUNK_PAGE);
                }
                memcpy(bytes.data() + at, buf + (at - offset), CHUNK_PAGE);
                known[p] = 1;
            }
            at = end;
        }
    }
    // The file's bytes at [offset, offset + length) are no longer certain.
    void forget(uint64_t offset, uint64_t length) {
        for (uint64_t p = offset / CHUNK_PAGE; p * CHUNK_PAGE < offset + length && p < known.size(); p++) known[p] = 0;
    }

};

namespace {

void file_sync(ChunkData* d) { glx_FileStreamFlush(d->stream); }
void file_fail(ChunkData* d) {
    if (d->read_only) return;
    if (d->error[0]) glx_Raise(&glx_ExNoSpace, "Chunk file could not be written: %s", d->error);
    glx_Raise(&glx_ExNoSpace, "Chunk file could not be written");
}
// Bytes past the end of the file read as zeros: pages that were never
// written hold nothing but zeros, and a file may end inside a page group
// whose tail was never written.  Whether the contents make sense is for
// the header, the page table and the chunk headers to say.
uint8_t* file_read(ChunkData* d, uint32_t offset, uint32_t length) {
    if (d->mirror->has(offset, length)) {
        uint8_t* m = (uint8_t*)glx_MemAlloc(length);
        memcpy(m, d->mirror->bytes.data() + offset, length);
        return m;
    }
    uint8_t* b = (uint8_t*)glx_MemAllocZeroed(length ? length : 1);
    uint64_t avail = d->file_size > offset ? std::min<uint64_t>(length, d->file_size - offset) : 0;
    size_t got = 0;
    GlxException caught(&glx_ExException, "");
    bool ok = !avail || glx_Guard([&] {
        glx_FileStreamSeek(d->stream, offset, GLX_SEEK_SET);
        got = glx_FileStreamRead(d->stream, b, (size_t)avail);
    }, &caught);
    if (!ok) {
        glx_MemFree(b);
        throw caught;
    }
    (void)got;   // a shorter read than the recorded size leaves zeros as well
    d->mirror->learn(b, offset, length);
    return b;
}
// A group that reaches past the end of the file is written whole, so that
// the file always ends on a page boundary after it.
bool file_write(ChunkData* d, uint8_t* buffer, uint32_t offset, uint32_t length, uint32_t ds, uint32_t dl) {
    if (d->read_only) return false;
    if ((uint64_t)offset + length > d->file_size) { ds = 0; dl = length; }
    // The bytes go to the file now: the result says whether they got there.
    try {
        glx_FileStreamSeek(d->stream, (int64_t)offset + ds, GLX_SEEK_SET);
        glx_FileStreamWrite(d->stream, buffer + ds, dl);
    } catch (const GlxException& e) {
        d->mirror->forget((uint64_t)offset + ds, dl);   // a failed write may have written a part
        if (!glx_ExceptionIsA(e, &glx_ExNoSpace)) throw;
        snprintf(d->error, sizeof d->error, "%s", e.message().c_str());
        return false;
    }
    d->mirror->put(buffer + ds, (uint64_t)offset + ds, dl);
    d->file_size = std::max<uint64_t>(d->file_size, (uint64_t)offset + ds + dl);
    return true;
}
bool file_writable(ChunkData* d) { return !d->read_only; }
void file_destroy(GlxObject* o) {
    auto* d = reinterpret_cast<ChunkData*>(o);
    glx_Guard([&] { glx_FileStreamClose(d->stream); });
    delete d->mirror;
    glx_ClassMethod<GLX_M_DESTROY>(glx_ClassParent(o->cls))(o);
}

bool mem_inside(ChunkData* d, uint32_t offset, uint32_t length) { return (uint64_t)offset + length < d->size; }
uint8_t* mem_new(ChunkData* d, uint32_t offset, uint32_t length) {
    if (mem_inside(d, offset, length)) return d->block + offset;
    return (uint8_t*)glx_MemAllocZeroed(length ? length : 1);
}
uint8_t* mem_read(ChunkData* d, uint32_t offset, uint32_t length) {
    if (mem_inside(d, offset, length)) return d->block + offset;
    // As with files: bytes past the end of the block read as zeros.
    uint8_t* b = (uint8_t*)glx_MemAllocZeroed(length ? length : 1);
    if (offset < d->size) memcpy(b, d->block + offset, (size_t)std::min<uint64_t>(length, d->size - offset));
    return b;
}
void mem_release(ChunkData* d, uint8_t* b, uint32_t offset, uint32_t length) {
    if (!mem_inside(d, offset, length)) glx_MemFree(b);
}
bool mem_write(ChunkData* d, uint8_t*, uint32_t offset, uint32_t length, uint32_t, uint32_t) {
    return mem_inside(d, offset, length);
}
void mem_destroy(GlxObject* o) {
    auto* d = reinterpret_cast<ChunkData*>(o);
    if (d->owned) glx_MemFree(d->block);
    glx_ClassMethod<GLX_M_DESTROY>(glx_ClassParent(o->cls))(o);
}

// ORDER: sync, fail, new range, read range, release range, write range,
// writable.
const ChunkDataOps kNoneOps = {
    .sync = none_nothing, .fail = none_nothing, .new_range = raw_new, .read_range = none_new,
    .release_range = none_release, .write_range = none_write, .writable = none_writable,
};
const ChunkDataOps kFileOps = {
    .sync = file_sync, .fail = file_fail, .new_range = raw_new, .read_range = file_read,
    .release_range = none_release, .write_range = file_write, .writable = file_writable,
};
const ChunkDataOps kMemoryOps = {
    .sync = none_nothing, .fail = none_nothing, .new_range = mem_new, .read_range = mem_read,
    .release_range = mem_release, .write_range = mem_write, .writable = none_writable,
};

// A class of data sources: its name, parent, instance size, destroy and
// operation slots.
GlxClass* make_class(const GlxClass* parent, const char* name, void (*destroy)(GlxObject*),
                     const ChunkDataOps& ops) {
    GlxClass* c = glx_ClassCreateSubclass(parent, sizeof(GlxClass));
    glx_ClassSetName(c, name);
    glx_ClassSetObjectSize(c, sizeof(ChunkData));
    glx_ClassSet<GLX_M_DESTROY>(c, destroy);
    const GlxMethod slots[] = {
        reinterpret_cast<GlxMethod>(ops.sync),         reinterpret_cast<GlxMethod>(ops.fail),
        reinterpret_cast<GlxMethod>(ops.new_range),    reinterpret_cast<GlxMethod>(ops.read_range),
        reinterpret_cast<GlxMethod>(ops.release_range), reinterpret_cast<GlxMethod>(ops.write_range),
        reinterpret_cast<GlxMethod>(ops.writable),
    };
    for (int i = 0; i < int(sizeof slots / sizeof slots[0]); i++) glx_ClassSetMethod(c, CHUNK_M_SYNC + i, slots[i]);
    return c;
}

ChunkData* make_source(const GlxClass* cls, const ChunkDataOps* ops) {
    auto* d = reinterpret_cast<ChunkData*>(glx_ObjectCreate(cls));
    d->ops = ops;
    return d;
}

}  // namespace

const GlxClass* chunk_data_class() {
    static const GlxClass* c = make_class(glx_ObjectClass, "vchunkData", none_destroy, kNoneOps);
    return c;
}
const GlxClass* chunk_file_data_class() {
    static const GlxClass* c = make_class(chunk_data_class(), "vchunkFileData", file_destroy, kFileOps);
    return c;
}
const GlxClass* chunk_memory_data_class() {
    static const GlxClass* c = make_class(chunk_data_class(), "vchunkMemoryData", mem_destroy, kMemoryOps);
    return c;
}

ChunkData* chunk_data_none() { return make_source(chunk_data_class(), &kNoneOps); }

ChunkData* chunk_data_file(GlxFileStream* stream, bool read_only) {
    ChunkData* d = make_source(chunk_file_data_class(), &kFileOps);
    d->stream = stream;
    d->read_only = read_only;
    // Page groups are read and written whole or in one dirty range at a
    // time: the stream needs no buffer of its own (a buffered stream also
    // reads a block ahead at every seek, even one that precedes a write).
    setvbuf(glx_FileStreamStdio(stream), nullptr, _IONBF, 0);
    glx_FileStreamSeek(stream, 0, GLX_SEEK_END);
    int64_t size = glx_FileStreamTell(stream);
    d->file_size = size > 0 ? (uint64_t)size : 0;
    d->mirror = new ChunkMirror{};
    return d;
}

ChunkData* chunk_data_memory(uint8_t* block, uint64_t size, bool owned) {
    ChunkData* d = make_source(chunk_memory_data_class(), &kMemoryOps);
    d->block = block;
    d->size = size;
    d->owned = owned;
    return d;
}

void chunk_data_destroy(ChunkData* d) {
    if (d) glx_ObjectDestroy(&d->object);
}

// ===========================================================================
// Packed numbers
// ===========================================================================
int chunk_packed_width(int32_t v) {
    if (v == 0) return 1;
    if (v >= -128 && v <= 127) return 2;
    if (v >= -32768 && v <= 32767) return 3;
    if (v >= -8388608 && v <= 8388607) return 4;
    return 5;
}

int chunk_read_packed(const uint8_t* p, size_t avail, int32_t* v) {
    if (avail == 0) return 0;
    int n = p[0] & 0x0F;
    if (n > 4 || (size_t)n + 1 > avail) return 0;
    uint32_t x = 0;
    for (int i = 0; i < n; i++) x = x << 8 | p[1 + i];
    if (n > 0 && n < 4 && (p[1] & 0x80)) x |= ~0u << (8 * n);   // sign
    *v = (int32_t)x;
    return n + 1;
}

void chunk_write_packed(uint8_t* p, int32_t v, int width) {
    int n = width - 1;
    p[0] = (uint8_t)((p[0] & 0xF0) | n);
    uint32_t x = (uint32_t)v;
    for (int i = n - 1; i >= 0; i--) {
        p[1 + i] = (uint8_t)x;
        x >>= 8;
    }
}

// ===========================================================================
// The file
// ===========================================================================
namespace {
enum { CF_MARKED = 0x4, CF_TABLES = 0x8 };
enum : uint16_t { FC_NONE = 1024, FC_RUN = 1025 };
constexpr uint16_t PINNED_FOREVER = 0xFFFF;
constexpr int RING = 16;
}  // namespace

struct ChunkBlock {
    uint32_t dstart = 0, dend = 0;
    uint16_t pins = 0;
    uint16_t npages = 0;
    uint32_t first = 0;
    uint8_t referenced = 0;
    uint8_t in_ring = 0;
    uint8_t* data = nullptr;
    uint32_t size() const { return (uint32_t)npages * CHUNK_PAGE; }
};

struct ChunkFile {
    ChunkData* src = nullptr;
    uint32_t pt_addr = 0;
    uint32_t root_addr = 0;
    uint16_t flags = 0;
    uint32_t highest = 0;
    uint32_t capacity = 32;
    // The blocks in memory: at the first page of their group (null on every
    // other page, so that making or dropping a group of m pages costs no
    // pass over m entries), and by first page in order, to find the block
    // that covers any page.
    std::vector<ChunkBlock*> blocks;
    std::map<uint32_t, ChunkBlock*> held;
    std::vector<uint16_t> fc;
    std::vector<uint32_t> space;
    // Which pages have a first-chunk entry other than "none": leaves at
    // capacity + page, inner nodes the "or" of their two children, like the
    // space tree.  With the space tree it finds the pages a group's inner
    // pages must clear without passing over every page of the group.
    std::vector<uint8_t> fc_marks;
    uint32_t ring[RING] = {};
    int ring_cur = 0;
    bool unclean = false;
    bool write_failed = false;
    std::map<uint32_t, uint32_t> owed;   // address -> owner's key
    ChunkFiller filler = nullptr;
    void* filler_ctx = nullptr;
    // While an owed chunk is allocated: the bytes of a new group left
    // uncleared (its payload, which the filler writes whole).
    uint32_t keep_lo = 0, keep_hi = 0;
};

namespace {

// ---- the page tables ----------------------------------------------------------
void set_space(ChunkFile* f, uint32_t p, uint32_t v) {
    uint32_t k = f->capacity + p;
    if (f->space[k] == v) return;
    f->space[k] = v;
    f->flags |= CF_TABLES;
    for (k /= 2; k >= 1; k /= 2) {
        uint32_t m = std::max(f->space[2 * k], f->space[2 * k + 1]);
        if (f->space[k] == m) break;
        f->space[k] = m;
    }
}
uint32_t space_of(const ChunkFile* f, uint32_t p) { return f->space[f->capacity + p]; }

void mark_fc(ChunkFile* f, uint32_t p) {
    uint32_t k = f->capacity + p;
    uint8_t v = f->fc[p] != FC_NONE;
    if (f->fc_marks[k] == v) return;
    f->fc_marks[k] = v;
    for (k /= 2; k >= 1; k /= 2) {
        uint8_t m = f->fc_marks[2 * k] | f->fc_marks[2 * k + 1];
        if (f->fc_marks[k] == m) break;
        f->fc_marks[k] = m;
    }
}

void set_fc(ChunkFile* f, uint32_t p, uint16_t v) {
    if (f->fc[p] != v) {
        f->fc[p] = v;
        f->flags |= CF_TABLES;
        mark_fc(f, p);
    }
}

// In a tree whose inner nodes are non-zero exactly when a leaf below is
// (leaves at cap + page): the lowest page >= a with a non-zero leaf, or
// the highest page <= a; UINT32_MAX when there is none.
template <class T>
uint32_t next_marked(const std::vector<T>& t, uint32_t cap, uint32_t a) {
    if (a >= cap) return UINT32_MAX;
    uint32_t k = cap + a;
    if (t[k]) return a;
    for (; k > 1; k /= 2) {
        if ((k & 1) == 0 && t[k + 1]) {
            k++;
            while (k < cap) k = t[2 * k] ? 2 * k : 2 * k + 1;
            return k - cap;
        }
    }
    return UINT32_MAX;
}
template <class T>
uint32_t prev_marked(const std::vector<T>& t, uint32_t cap, uint32_t a) {
    if (a >= cap) return UINT32_MAX;
    uint32_t k = cap + a;
    if (t[k]) return a;
    for (; k > 1; k /= 2) {
        if ((k & 1) && t[k - 1]) {
            k--;
            while (k < cap) k = t[2 * k + 1] ? 2 * k + 1 : 2 * k;
            return k - cap;
        }
    }
    return UINT32_MAX;
}

// Pages [a, z) become pages inside a group: no first chunk, no space.
// Only the pages that hold either are visited.
void clear_pages(ChunkFile* f, uint32_t a, uint32_t z) {
    if (a >= z) return;
    for (uint32_t p = next_marked(f->fc_marks, f->capacity, a); p < z; p = next_marked(f->fc_marks, f->capacity, p + 1))
        set_fc(f, p, FC_NONE);
    for (uint32_t p = next_marked(f->space, f->capacity, a); p < z; p = next_marked(f->space, f->capacity, p + 1))
        set_space(f, p, 0);
}

void rebuild_inner(ChunkFile* f) {
    for (uint32_t k = f->capacity - 1; k >= 1; k--) f->space[k] = std::max(f->space[2 * k], f->space[2 * k + 1]);
    f->fc_marks.assign(2 * f->capacity, 0);
    for (uint32_t p = 0; p < f->capacity; p++) f->fc_marks[f->capacity + p] = f->fc[p] != FC_NONE;
    for (uint32_t k = f->capacity - 1; k >= 1; k--) f->fc_marks[k] = f->fc_marks[2 * k] | f->fc_marks[2 * k + 1];
}

void grow_capacity(ChunkFile* f, uint32_t page) {
    if (page < f->capacity) return;
    uint32_t cap = f->capacity;
    while (cap <= page) {
        if (cap >= (1u << 24)) glx_Raise(&glx_ExLimit, "Chunk file too large");
        cap *= 2;
    }
    std::vector<uint32_t> sp(2 * cap, 0);
    for (uint32_t p = 0; p < f->capacity; p++) sp[cap + p] = f->space[f->capacity + p];
    f->fc.resize(cap, FC_NONE);
    f->blocks.resize(cap, nullptr);
    f->space = std::move(sp);
    f->capacity = cap;
    rebuild_inner(f);
}

void init_tables(ChunkFile* f, uint32_t highest) {
    uint32_t cap = 32;
    while (cap <= highest) cap *= 2;
    f->capacity = cap;
    f->highest = highest;
    f->fc.assign(cap, FC_NONE);
    f->space.assign(2 * cap, 0);
    f->fc_marks.assign(2 * cap, 0);
    f->blocks.assign(cap, nullptr);
}

// Lowest page whose space entry is at least `need`; UINT32_MAX when none.
uint32_t lowest_page_with(const ChunkFile* f, uint32_t need) {
    if (f->space[1] < need) return UINT32_MAX;
    uint32_t k = 1;
    while (k < f->capacity) k = f->space[2 * k] >= need ? 2 * k : 2 * k + 1;
    return k - f->capacity;
}

// ---- blocks --------------------------------------------------------------------
// The block in memory that covers page p; null when none.
ChunkBlock* block_at(const ChunkFile* f, uint32_t p) {
    if (p < f->capacity && f->blocks[p]) return f->blocks[p];
    auto it = f->held.upper_bound(p);
    if (it == f->held.begin()) return nullptr;
    ChunkBlock* b = std::prev(it)->second;
    return p < b->first + b->npages ? b : nullptr;
}

void hold_block(ChunkFile* f, ChunkBlock* b) {
    f->blocks[b->first] = b;
    f->held[b->first] = b;
}

void group_of(const ChunkFile* f, uint32_t p, uint32_t* first, uint32_t* n) {
    uint32_t q = p;
    while (q > 0 && f->fc[q] != 0 && f->fc[q] != FC_RUN) q--;
    uint32_t e = p;
    while (e + 1 <= f->highest && f->fc[e + 1] != 0 && f->fc[e + 1] != FC_RUN) e++;
    if (e - q + 1 > 0xFFFE) CHUNK_CORRUPT("page group too long");
    *first = q;
    *n = e - q + 1;
}

struct Hdr;
Hdr read_hdr(const ChunkBlock* b, uint32_t off);

// Writes the owed payload at `it` into its block (which is in memory: an
// owed chunk's group is changed and not yet written).
void fill_owed(ChunkFile* f, std::map<uint32_t, uint32_t>::iterator it);

// Writes every owed payload inside block b.
void settle_block(ChunkFile* f, ChunkBlock* b) {
    if (f->owed.empty()) return;
    uint32_t lo = b->first * CHUNK_PAGE, hi = lo + b->size();
    for (auto it = f->owed.lower_bound(lo); it != f->owed.end() && it->first < hi;) {
        auto next = std::next(it);
        fill_owed(f, it);
        it = next;
    }
}

void drop_block(ChunkFile* f, ChunkBlock* b) {
    settle_block(f, b);
    f->src->ops->release_range(f->src, b->data, b->first * CHUNK_PAGE, b->size());
    if (b->first < f->capacity && f->blocks[b->first] == b) f->blocks[b->first] = nullptr;
    auto held = f->held.find(b->first);
    if (held != f->held.end() && held->second == b) f->held.erase(held);
    for (uint32_t& r : f->ring)
        if (r == b->first + 1) r = 0;
    delete b;
}

bool write_back(ChunkFile* f, ChunkBlock* b) {
    settle_block(f, b);
    if (b->dstart >= b->dend) return true;
    uint32_t ds = b->dstart, de = b->dend;
    // The last group is written whole, so that the store always holds whole
    // pages and nothing is ever read past its end.
    if (b->first + b->npages - 1 >= f->highest) { ds = 0; de = b->size(); }
    bool ok = f->src->ops->write_range(f->src, b->data, b->first * CHUNK_PAGE, b->size(), ds, de - ds);
    if (ok) b->dstart = b->dend = 0;
    return ok;
}

ChunkBlock* pin_page(ChunkFile* f, uint32_t p) {
    if (p > f->highest) CHUNK_CORRUPT("page beyond the file");
    ChunkBlock* b = block_at(f, p);
    if (!b) {
        uint32_t first, n;
        group_of(f, p, &first, &n);
        b = new ChunkBlock{};
        b->first = first;
        b->npages = (uint16_t)n;
        try {
            b->data = f->src->ops->read_range(f->src, first * CHUNK_PAGE, n * CHUNK_PAGE);
        } catch (...) {
            delete b;
            throw;
        }
        hold_block(f, b);
    }
    b->referenced = 1;
    if (b->pins != PINNED_FOREVER) b->pins++;
    return b;
}

void release_block(ChunkFile* f, ChunkBlock* b) {
    if (b->pins == 0) glx_Raise(&glx_ExArg, "Chunk block released more often than pinned");
    if (b->pins != PINNED_FOREVER) b->pins--;
    if (b->pins != 0 || b->in_ring) return;
    ChunkBlock* displaced = nullptr;
    for (int steps = 0; steps < 3 * RING; steps++) {
        f->ring_cur = (f->ring_cur + 1) % RING;
        uint32_t e = f->ring[f->ring_cur];
        if (e == 0) break;
        ChunkBlock* o = e - 1 < f->capacity ? f->blocks[e - 1] : nullptr;
        if (!o) break;
        if (o->pins) { o->in_ring = 0; break; }
        if (!o->referenced) { displaced = o; o->in_ring = 0; break; }
        o->referenced = 0;
    }
    f->ring[f->ring_cur] = b->first + 1;
    b->in_ring = 1;
    if (displaced && displaced->pins == 0 && write_back(f, displaced)) drop_block(f, displaced);
}

void set_open_mark(ChunkFile* f);

void mark_dirty(ChunkFile* f, ChunkBlock* b, uint32_t off, uint32_t len) {
    if (!(f->flags & CF_MARKED)) set_open_mark(f);
    if (b->dstart >= b->dend) { b->dstart = off; b->dend = off + len; }
    else { b->dstart = std::min(b->dstart, off); b->dend = std::max(b->dend, off + len); }
}

void set_open_mark(ChunkFile* f) {
    f->flags |= CF_MARKED;
    if (!f->src->ops->writable(f->src)) return;
    ChunkBlock* b0 = pin_page(f, 0);
    b0->data[0] |= 0x20;
    if (b0->dstart >= b0->dend) { b0->dstart = 0; b0->dend = 1; } else b0->dstart = 0;
    write_back(f, b0);
    f->src->ops->sync(f->src);
    release_block(f, b0);
}

// ---- chunk headers ---------------------------------------------------------------
struct Hdr {
    uint32_t off;      // in the block
    int width;
    uint32_t total;
    bool in_use;
};

Hdr read_hdr(const ChunkBlock* b, uint32_t off) {
    if (off >= b->size()) CHUNK_CORRUPT("chunk outside its group");
    int32_t v;
    int w = chunk_read_packed(b->data + off, b->size() - off, &v);
    if (!w || v < 0 || (uint64_t)v + 1 < (uint64_t)w || (uint64_t)off + v + 1 > b->size())
        CHUNK_CORRUPT("bad chunk header");
    return Hdr{off, w, (uint32_t)v + 1, (b->data[off] & 0x10) != 0};
}

void write_hdr(ChunkFile* f, ChunkBlock* b, uint32_t off, uint32_t total, int width, bool in_use) {
    b->data[off] = (uint8_t)(in_use ? 0x10 : 0x00);
    chunk_write_packed(b->data + off, (int32_t)(total - 1), width);
    mark_dirty(f, b, off, (uint32_t)width);
}

void fill_owed(ChunkFile* f, std::map<uint32_t, uint32_t>::iterator it) {
    uint32_t address = it->first, key = it->second;
    f->owed.erase(it);
    ChunkBlock* b = block_at(f, address / CHUNK_PAGE);
    if (!b || !f->filler) CHUNK_CORRUPT("owed chunk not in memory");
    Hdr h = read_hdr(b, address - b->first * CHUNK_PAGE);
    f->filler(f->filler_ctx, key, b->data + h.off + h.width, h.total - (uint32_t)h.width);
}

// Whether freeing the chunk at block offset `off` gives back its whole
// group: it is the group's only chunk in use and nothing else holds it.
bool free_releases_group(const ChunkBlock* b, uint32_t off) {
    if (b->first == 0 || b->pins != 1) return false;
    for (uint32_t cur = 0; cur < b->size();) {
        Hdr h = read_hdr(b, cur);
        if (cur != off && h.in_use) return false;
        cur += h.total;
    }
    return true;
}

uint32_t page_end_in_block(const ChunkBlock* b, uint32_t p) { return (p - b->first + 1) * CHUNK_PAGE; }

void recompute_space(ChunkFile* f, uint32_t p) {
    if (p > f->highest) { set_space(f, p, 0); return; }
    if (f->fc[p] == FC_RUN) return;
    if (f->fc[p] >= FC_NONE) { set_space(f, p, 0); return; }
    ChunkBlock* b = pin_page(f, p);
    uint32_t off = (p - b->first) * CHUNK_PAGE + f->fc[p];
    uint32_t best = 1;
    uint32_t end = page_end_in_block(b, p);
    int guard = 0;
    while (off < end && off < b->size()) {
        Hdr h = read_hdr(b, off);
        if (!h.in_use) best = std::max(best, h.total + 1);
        off += h.total;
        if (++guard > (int)CHUNK_PAGE + 1) break;
    }
    release_block(f, b);
    set_space(f, p, best);
}

// Splits the chunk at block offset `off` at total length t.
void split(ChunkFile* f, ChunkBlock* b, uint32_t off, uint32_t t) {
    Hdr h = read_hdr(b, off);
    if (t >= h.total) return;
    uint32_t rest = h.total - t;
    int w1 = h.in_use ? h.width : chunk_packed_width((int32_t)(t - 1));
    if ((uint32_t)w1 > t) w1 = h.width;
    write_hdr(f, b, off, t, w1, h.in_use);
    write_hdr(f, b, off + t, rest, chunk_packed_width((int32_t)(rest - 1)), false);
    uint32_t pa = b->first + off / CHUNK_PAGE, pr = b->first + (off + t) / CHUNK_PAGE;
    if (pr != pa) set_fc(f, pr, (uint16_t)((off + t) % CHUNK_PAGE));
    recompute_space(f, pa);
    if (pr != pa) recompute_space(f, pr);
}

// Joins the chunk at block offset `off` with the chunk after it; false when
// they cannot be joined.
bool join_next(ChunkFile* f, ChunkBlock* b, uint32_t off) {
    Hdr h = read_hdr(b, off);
    uint32_t noff = off + h.total;
    if (noff >= b->size()) return false;
    Hdr n = read_hdr(b, noff);
    if (n.in_use != h.in_use) return false;
    uint32_t total = h.total + n.total;
    int w = h.in_use ? h.width : chunk_packed_width((int32_t)(total - 1));
    if (h.in_use && chunk_packed_width((int32_t)(total - 1)) > h.width) return false;
    write_hdr(f, b, off, total, w, h.in_use);
    uint32_t pa = b->first + off / CHUNK_PAGE, pn = b->first + noff / CHUNK_PAGE;
    if (pn != pa) {
        uint32_t after = off + total;
        uint32_t pafter = b->first + after / CHUNK_PAGE;
        set_fc(f, pn, (after < b->size() && pafter == pn) ? (uint16_t)(after % CHUNK_PAGE) : (uint16_t)FC_NONE);
        recompute_space(f, pn);
    }
    recompute_space(f, pa);
    return true;
}

// Block offset of the chunk before `off` in its block; UINT32_MAX at the start.
uint32_t prev_chunk(const ChunkBlock* b, uint32_t off) {
    uint32_t cur = 0, prev = UINT32_MAX;
    while (cur < off) {
        Hdr h = read_hdr(b, cur);
        prev = cur;
        cur += h.total;
    }
    if (cur != off) CHUNK_CORRUPT("chunk boundaries do not meet");
    return prev;
}

void make_group(ChunkFile* f, uint32_t p, uint32_t m) {
    bool fresh = p > f->highest;   // pages past the end are clear
    if (fresh) {
        grow_capacity(f, f->highest + m);
        p = f->highest + 1;
        f->highest += m;
    } else {
        if (f->fc[p] != FC_RUN) CHUNK_CORRUPT("allocation outside a free run");
        uint64_t run = space_of(f, p) - 1;
        if (run < (uint64_t)m * CHUNK_PAGE) CHUNK_CORRUPT("free run too short");
        if (run > (uint64_t)m * CHUNK_PAGE) {
            set_fc(f, p + m, FC_RUN);
            set_space(f, p + m, (uint32_t)(run - (uint64_t)m * CHUNK_PAGE + 1));
        }
    }
    if (!fresh) clear_pages(f, p + 1, p + m);
#ifndef NDEBUG
    for (uint32_t i = 1; fresh && i < m; i++) assert(f->fc[p + i] == FC_NONE && space_of(f, p + i) == 0);
#endif
    set_fc(f, p, 0);
    set_space(f, p, m * CHUNK_PAGE + 1);
    if (ChunkBlock* old = block_at(f, p)) drop_block(f, old);
    auto* b = new ChunkBlock{};
    b->first = p;
    b->npages = (uint16_t)m;
    b->data = f->src->ops->new_range(f->src, p * CHUNK_PAGE, m * CHUNK_PAGE);
    if (f->keep_hi > f->keep_lo && f->keep_hi <= b->size()) {
        memset(b->data, 0, f->keep_lo);
        memset(b->data + f->keep_hi, 0, b->size() - f->keep_hi);
    } else {
        memset(b->data, 0, b->size());
    }
    hold_block(f, b);
    b->pins = 1;
    write_hdr(f, b, 0, m * CHUNK_PAGE, chunk_packed_width((int32_t)(m * CHUNK_PAGE - 1)), false);
    release_block(f, b);
    f->flags |= CF_TABLES;
}

uint32_t header_width_for(uint32_t length) {
    int w = chunk_packed_width((int32_t)length);
    if (chunk_packed_width((int32_t)(length + (uint32_t)w)) > w) w++;
    return (uint32_t)w;
}

// A free run that ends right before page q: its first page, or UINT32_MAX.
uint32_t run_before(const ChunkFile* f, uint32_t q) {
    if (q == 0) return UINT32_MAX;
    uint32_t r = prev_marked(f->space, f->capacity, q - 1);   // the last page before q with space
    if (r == UINT32_MAX || f->fc[r] != FC_RUN) return UINT32_MAX;
    uint64_t pages = (space_of(f, r) - 1) / CHUNK_PAGE;
    return r + pages == q ? r : UINT32_MAX;
}

void release_group(ChunkFile* f, ChunkBlock* b) {
    uint32_t first = b->first, n = b->npages;
    drop_block(f, b);
    set_fc(f, first, FC_RUN);
    clear_pages(f, first + 1, first + n);
    // Merge with the run after it, or give the pages back at the end.
    uint32_t q = first + n;
    if (q > f->highest) {
        set_space(f, first, 0);
        set_fc(f, first, FC_NONE);
        f->highest = first - 1;
    } else if (f->fc[q] == FC_RUN) {
        set_space(f, first, space_of(f, first) + space_of(f, q) - 1);
        set_space(f, q, 0);
        set_fc(f, q, FC_NONE);
    }
    uint32_t r = run_before(f, first);
    if (r != UINT32_MAX) {
        if (first > f->highest) {
            set_space(f, r, 0);
            set_fc(f, r, FC_NONE);
            f->highest = r - 1;
        } else {
            set_space(f, r, space_of(f, r) + space_of(f, first) - 1);
            set_space(f, first, 0);
            set_fc(f, first, FC_NONE);
        }
    }
    f->flags |= CF_TABLES;
    if (f->pt_addr) {
        uint32_t old = f->pt_addr;
        f->pt_addr = 0;
        chunk_free(f, old);
    }
}

ChunkBlock* block_of(ChunkFile* f, uint32_t address, uint32_t* off) {
    ChunkBlock* b = pin_page(f, address / CHUNK_PAGE);
    *off = address - b->first * CHUNK_PAGE;
    return b;
}

void write_tables(ChunkFile* f);

}  // namespace

// ===========================================================================
// Chunks
// ===========================================================================
uint32_t chunk_alloc(ChunkFile* f, uint32_t length) {
    if (length > (256u << 20)) glx_Raise(&glx_ExLimit, "Chunk too large");
    uint32_t w = header_width_for(length);
    uint32_t t = length + w;
    uint32_t p = lowest_page_with(f, t + 1);
    uint32_t m = (t + CHUNK_PAGE - 1) / CHUNK_PAGE;
    if (p == UINT32_MAX || p > f->highest) {
        make_group(f, f->highest + 1, m);
        p = f->highest - m + 1;
    } else if (f->fc[p] == FC_RUN) {
        make_group(f, p, m);
    }
    ChunkBlock* b = pin_page(f, p);
    uint32_t off = (p - b->first) * CHUNK_PAGE + f->fc[p];
    uint32_t end = page_end_in_block(b, p);
    Hdr found{};
    bool ok = false;
    while (off < end && off < b->size()) {
        Hdr h = read_hdr(b, off);
        if (!h.in_use && h.total >= t) { found = h; ok = true; break; }
        off += h.total;
    }
    if (!ok) { release_block(f, b); CHUNK_CORRUPT("page table promises room that is not there"); }
    uint32_t in_page = off % CHUNK_PAGE;
    if (in_page != 0) {
        uint32_t g = CHUNK_PAGE - in_page;
        if (g < t && found.total > g && t < found.total - g) {
            split(f, b, off, g);
            off += g;
            found = read_hdr(b, off);
        }
    }
    split(f, b, off, t);
    Hdr h = read_hdr(b, off);
    b->data[off] |= 0x10;
    mark_dirty(f, b, off, (uint32_t)h.width);
    recompute_space(f, b->first + off / CHUNK_PAGE);
    uint32_t address = b->first * CHUNK_PAGE + off;
    release_block(f, b);
    return address;
}

// A chunk whose payload is owed at once: a new group made for it leaves
// the payload's bytes as they come (the chunk lands at the group's start).
uint32_t chunk_alloc_owed(ChunkFile* f, uint32_t length) {
    uint32_t w = header_width_for(length);
    f->keep_lo = w;
    f->keep_hi = w + length;
    uint32_t a;
    try {
        a = chunk_alloc(f, length);
    } catch (...) {
        f->keep_lo = f->keep_hi = 0;
        throw;
    }
    f->keep_lo = f->keep_hi = 0;
    return a;
}

// An owed chunk that is alone at the start of the file's last page group
// grows (or changes size) in place of chunk_free + chunk_alloc_owed, when
// those would give the group back and make a new one at the same page:
// nothing before the group is a free run joining it, and no page before it
// has room for the new size.  The page table, the block's bytes and dirty
// range, the block cache's ring and the spare buffer end as the two calls
// leave them; the work that only cancels out (clearing and joining the
// chunks of a group given back, moving the page-table entries down and up
// again, dropping and making the block record) is skipped.
uint32_t chunk_regrow_owed(ChunkFile* f, uint32_t address, uint32_t length) {
    if (f->src->ops == &kMemoryOps || f->pt_addr || !(f->flags & CF_MARKED) || address % CHUNK_PAGE ||
        length > (256u << 20))
        return 0;
    uint32_t p = address / CHUNK_PAGE;
    if (p == 0 || p >= f->capacity) return 0;
    ChunkBlock* b = f->blocks[p];
    if (!b || b->first != p || b->pins || !b->in_ring || p + b->npages - 1 != f->highest) return 0;
    auto owed = f->owed.find(address);
    if (owed == f->owed.end()) return 0;
    Hdr h0 = read_hdr(b, 0);
    if (!h0.in_use) return 0;
    if (h0.total < b->size()) {
        Hdr h1 = read_hdr(b, h0.total);
        if (h1.in_use || h0.total + h1.total != b->size()) return 0;
    }
    if (run_before(f, p) != UINT32_MAX) return 0;
    uint32_t w = header_width_for(length), t = length + w;
    if (lowest_page_with(f, t + 1) < p) return 0;
    uint32_t m = (t + CHUNK_PAGE - 1) / CHUNK_PAGE;
    if (m > 0xFFFE) return 0;

    // What chunk_free leaves: the payload's bytes go with the group, the
    // group's pages are cleared and the block and its ring entry dropped.
    f->owed.erase(owed);
    // The group's pages after the first: only the page where the free tail
    // starts has entries, unless the page table says otherwise (then every
    // page is cleared as chunk_free does).  Pages past the group are clear.
    uint32_t tail_page = p + h0.total / CHUNK_PAGE;
    if (h0.total < b->size() && tail_page > p) {
        set_fc(f, tail_page, FC_NONE);
        set_space(f, tail_page, 0);
    }
    clear_pages(f, p + 1, p + b->npages);
    for (uint32_t& r : f->ring)
        if (r == p + 1) r = 0;
    f->src->ops->release_range(f->src, b->data, p * CHUNK_PAGE, b->size());
    b->data = nullptr;
    // What chunk_alloc_owed does with a new group at page p: the block
    // record is the same one (same first page) with its state reset.
    grow_capacity(f, p + m - 1);
    f->highest = p + m - 1;
    f->flags |= CF_TABLES;
    b->npages = (uint16_t)m;
    b->dstart = b->dend = 0;
    b->referenced = 0;
    b->in_ring = 0;
    b->pins = 1;
    b->data = f->src->ops->new_range(f->src, p * CHUNK_PAGE, m * CHUNK_PAGE);
    memset(b->data, 0, w);
    memset(b->data + t, 0, b->size() - t);
    int whole_width = chunk_packed_width((int32_t)(m * CHUNK_PAGE - 1));
    write_hdr(f, b, 0, m * CHUNK_PAGE, whole_width, false);
    release_block(f, b);
    b->referenced = 1;   // pinned again, as chunk_alloc does
    b->pins++;
    // The group's free chunk split at t (as split() does for a free chunk)
    // and the first part taken; the page entries are those that
    // recompute_space finds: a chunk in use fills the first page unless the
    // free rest starts there, and the rest's page holds the rest.
    uint32_t size = m * CHUNK_PAGE, rest = size - t;
    int w1 = whole_width;
    if (rest) {
        w1 = chunk_packed_width((int32_t)(t - 1));
        if ((uint32_t)w1 > t) w1 = whole_width;
        write_hdr(f, b, 0, t, w1, false);
        write_hdr(f, b, t, rest, chunk_packed_width((int32_t)(rest - 1)), false);
        if (t / CHUNK_PAGE) {
            set_fc(f, p + t / CHUNK_PAGE, (uint16_t)(t % CHUNK_PAGE));
            set_space(f, p + t / CHUNK_PAGE, rest + 1);
        }
    }
    set_space(f, p, rest && t < CHUNK_PAGE ? rest + 1 : 1);
    b->data[0] |= 0x10;
    mark_dirty(f, b, 0, (uint32_t)w1);
    release_block(f, b);
    return address;
}

void chunk_free(ChunkFile* f, uint32_t address) {
    if (address == 0) return;
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    if (!h.in_use) { release_block(f, b); CHUNK_CORRUPT("chunk freed twice"); }
    if (!f->owed.empty()) {
        // An owed payload is written unless its bytes go with the group.
        auto it = f->owed.find(address);
        if (it != f->owed.end()) {
            if (f->src->ops == &kMemoryOps || !free_releases_group(b, off)) fill_owed(f, it);
            else f->owed.erase(it);
        }
    }
    write_hdr(f, b, off, h.total, chunk_packed_width((int32_t)(h.total - 1)), false);
    recompute_space(f, b->first + off / CHUNK_PAGE);
    join_next(f, b, off);
    uint32_t prev = prev_chunk(b, off);
    if (prev != UINT32_MAX && !read_hdr(b, prev).in_use) join_next(f, b, prev);
    bool whole = space_of(f, b->first) == (uint32_t)b->npages * CHUNK_PAGE + 1 && b->first != 0;
    if (whole && b->pins == 1) {
        b->pins = 0;
        release_group(f, b);
        return;
    }
    release_block(f, b);
}

uint32_t chunk_payload_size(ChunkFile* f, uint32_t address) {
    if (address == 0) return 0;
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    release_block(f, b);
    return h.total - (uint32_t)h.width;
}

uint32_t chunk_realloc(ChunkFile* f, uint32_t address, uint32_t length) {
    if (address == 0) return chunk_alloc(f, length);
    chunk_settle(f, address);
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    uint32_t t = length + (uint32_t)h.width;
    uint32_t p = address / CHUNK_PAGE;
    uint32_t lowest = lowest_page_with(f, length + header_width_for(length) + 1);
    if (chunk_packed_width((int32_t)(t - 1)) <= h.width && (lowest == UINT32_MAX || lowest >= p)) {
        if (t == h.total) { release_block(f, b); return address; }
        if (t < h.total) {
            split(f, b, off, t);
            join_next(f, b, off + t);
            release_block(f, b);
            return address;
        }
        uint32_t noff = off + h.total;
        if (noff < b->size()) {
            Hdr n = read_hdr(b, noff);
            if (!n.in_use && h.total + n.total >= t) {
                b->data[noff] |= 0x10;
                mark_dirty(f, b, noff, 1);
                if (join_next(f, b, off)) {
                    split(f, b, off, t);
                    release_block(f, b);
                    return address;
                }
                b->data[noff] &= ~0x10;
            }
        }
    }
    uint32_t old_payload = h.total - (uint32_t)h.width;
    std::vector<uint8_t> keep(b->data + off + h.width, b->data + off + h.width + std::min(old_payload, length));
    release_block(f, b);
    uint32_t na = chunk_alloc(f, length);
    uint8_t* dst = chunk_pin(f, na);
    if (!keep.empty()) memcpy(dst, keep.data(), keep.size());
    chunk_unpin_dirty(f, na);
    chunk_free(f, address);
    return na;
}

uint8_t* chunk_pin(ChunkFile* f, uint32_t address) {
    chunk_settle(f, address);
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    return b->data + off + h.width;
}

void chunk_unpin(ChunkFile* f, uint32_t address) {
    ChunkBlock* b = block_at(f, address / CHUNK_PAGE);
    if (!b) glx_Raise(&glx_ExArg, "Chunk block released more often than pinned");
    release_block(f, b);
}

void chunk_touch(ChunkFile* f, uint32_t address) {
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    mark_dirty(f, b, off, h.total);
    release_block(f, b);
}

void chunk_unpin_dirty(ChunkFile* f, uint32_t address) {
    chunk_touch(f, address);
    chunk_unpin(f, address);
}

void chunk_set_filler(ChunkFile* f, ChunkFiller fn, void* ctx) {
    f->filler = fn;
    f->filler_ctx = ctx;
}

void chunk_defer(ChunkFile* f, uint32_t address, uint32_t key) {
    uint32_t off;
    ChunkBlock* b = block_of(f, address, &off);
    Hdr h = read_hdr(b, off);
    mark_dirty(f, b, off, h.total);
    auto it = f->owed.insert_or_assign(address, key).first;
    if (f->src->ops == &kMemoryOps) fill_owed(f, it);   // the block is the caller's memory
    release_block(f, b);
}

void chunk_visit(ChunkFile* f, uint32_t address) {
    ChunkBlock* b = pin_page(f, address / CHUNK_PAGE);
    release_block(f, b);
}

void chunk_settle(ChunkFile* f, uint32_t address) {
    if (f->owed.empty()) return;
    auto it = f->owed.find(address);
    if (it != f->owed.end()) fill_owed(f, it);
}

void chunk_settle_all(ChunkFile* f) {
    while (!f->owed.empty()) fill_owed(f, f->owed.begin());
}

// ===========================================================================
// Open, create, flush, copy, close
// ===========================================================================
namespace {

void write_tables(ChunkFile* f) {
    for (int guard = 0; guard < 64; guard++) {
        uint32_t need = 0;
        for (uint32_t p = 0; p <= f->highest; p++)
            need += (uint32_t)chunk_packed_width(f->fc[p]) + (uint32_t)chunk_packed_width((int32_t)space_of(f, p));
        if (f->pt_addr && chunk_payload_size(f, f->pt_addr) >= need) break;
        uint32_t old = f->pt_addr;
        f->pt_addr = 0;
        if (old) chunk_free(f, old);
        f->pt_addr = chunk_alloc(f, need);
    }
    uint8_t* q = chunk_pin(f, f->pt_addr);
    uint32_t len = chunk_payload_size(f, f->pt_addr);
    uint32_t pos = 0;
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t p = 0; p <= f->highest; p++) {
            int32_t v = pass == 0 ? f->fc[p] : (int32_t)space_of(f, p);
            int w = chunk_packed_width(v);
            if (pos + (uint32_t)w > len) CHUNK_CORRUPT("page table does not fit");
            q[pos] = 0;
            chunk_write_packed(q + pos, v, w);
            pos += (uint32_t)w;
        }
    chunk_unpin_dirty(f, f->pt_addr);
    ChunkBlock* b0 = pin_page(f, 0);
    static const uint8_t magic[4] = {0xD0, 0x0B, 0xED, 0x00};
    memcpy(b0->data + 2, magic, 4);
    b0->data[6] = 0;
    b0->data[7] = b0->data[12] = b0->data[17] = 0;
    chunk_write_packed(b0->data + 7, (int32_t)f->highest, 5);
    chunk_write_packed(b0->data + 12, (int32_t)f->root_addr, 5);
    chunk_write_packed(b0->data + 17, (int32_t)f->pt_addr, 5);
    mark_dirty(f, b0, 0, 22);
    release_block(f, b0);
    f->flags &= ~CF_TABLES;
}

void drop_all(ChunkFile* f) {
    while (!f->held.empty()) drop_block(f, f->held.begin()->second);
}

}  // namespace

ChunkFile* chunk_file_open(ChunkData* src) {
    auto* f = new ChunkFile{};
    f->src = src;
    auto fail = [&](const GlxExceptionClass* cls, const char* msg) {
        delete f;
        glx_Raise(cls, "%s", msg);
    };
    uint8_t h[22];
    {
        uint8_t* r = nullptr;
        bool ok = glx_Guard([&] { r = src->ops->read_range(src, 0, 22); });
        if (!ok) fail(&glx_ExArg, "File is not a chunk file.");
        memcpy(h, r, 22);
        src->ops->release_range(src, r, 0, 22);
    }
    static const uint8_t magic[4] = {0xD0, 0x0B, 0xED, 0x00};
    if (!(h[0] & 0x10) || (h[0] & 0x0F) != 1 || h[1] != 0x15 || memcmp(h + 2, magic, 4) != 0)
        fail(&glx_ExArg, "File is not a chunk file.");
    if (h[0] & 0x20) {
        if (!g_tolerate_unclean || src->ops->writable(src))
            fail(&glx_ExFileNotClosed, "Chunk file was not properly closed.");
        f->unclean = true;
    }
    if (h[6] != 0) fail(&glx_ExArg, "Version of chunk file is too new");
    int32_t highest = 0, root = 0, pt = 0;
    int w1 = chunk_read_packed(h + 7, 15, &highest);
    int w2 = w1 ? chunk_read_packed(h + 7 + w1, 15 - w1, &root) : 0;
    int w3 = w2 ? chunk_read_packed(h + 7 + w1 + w2, 15 - w1 - w2, &pt) : 0;
    // The file may end before its last page (pages never written read as
    // zeros), but the page table itself must be there: that also bounds
    // the number of pages by the size of the file.
    uint64_t limit = src->ops == &kFileOps ? src->file_size : src->size;
    if (!w3 || highest < 0 || root < 0 || pt <= 0 ||
        (uint64_t)pt >= ((uint64_t)highest + 1) * CHUNK_PAGE || highest >= (1 << 22))
        fail(&glx_ExArg, "Chunk file is damaged (bad header numbers)");
    try {
        uint64_t file_end = ((uint64_t)highest + 1) * CHUNK_PAGE;
        uint32_t hl = (uint32_t)std::min<uint64_t>(9, file_end - (uint64_t)pt);
        uint8_t* r = src->ops->read_range(src, (uint32_t)pt, hl);
        int32_t v = 0;
        int w = chunk_read_packed(r, hl, &v);
        bool in_use = hl && (r[0] & 0x10);
        src->ops->release_range(src, r, (uint32_t)pt, hl);
        if (!w || !in_use || v < w - 1 || (uint64_t)pt + (uint64_t)v + 1 > file_end) CHUNK_CORRUPT("bad page table");
        if ((uint64_t)pt + (uint64_t)v + 1 > limit) CHUNK_CORRUPT("page table past the end of the file");
        uint32_t len = (uint32_t)v + 1 - (uint32_t)w;
        uint32_t need = 2 * ((uint32_t)highest + 1);
        if (len < need) CHUNK_CORRUPT("page table too short");
        init_tables(f, (uint32_t)highest);
        f->root_addr = (uint32_t)root;
        f->pt_addr = (uint32_t)pt;
        std::vector<uint8_t> payload(len);
        if (len) {
            uint8_t* q = src->ops->read_range(src, (uint32_t)pt + (uint32_t)w, len);
            memcpy(payload.data(), q, len);
            src->ops->release_range(src, q, (uint32_t)pt + (uint32_t)w, len);
        }
        size_t pos = 0;
        for (uint32_t i = 0; i < need; i++) {
            int32_t e;
            int ew = chunk_read_packed(payload.data() + pos, len - pos, &e);
            if (!ew) CHUNK_CORRUPT("page table too short");
            pos += (size_t)ew;
            uint32_t p = i % ((uint32_t)highest + 1);
            if (i <= (uint32_t)highest) {
                if (e < 0 || e > FC_RUN) CHUNK_CORRUPT("bad first-chunk entry");
                f->fc[p] = (uint16_t)e;
            } else {
                if (e < 0) CHUNK_CORRUPT("bad space entry");
                f->space[f->capacity + p] = (uint32_t)e;
            }
        }
        if (f->fc[0] != 0) CHUNK_CORRUPT("page 0 does not begin a group");
        rebuild_inner(f);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

ChunkFile* chunk_file_create(ChunkData* src) {
    auto* f = new ChunkFile{};
    f->src = src;
    init_tables(f, 0);
    f->flags = CF_MARKED | CF_TABLES;
    f->fc[0] = 0;
    mark_fc(f, 0);
    auto* b = new ChunkBlock{};
    b->first = 0;
    b->npages = 1;
    b->data = src->ops->new_range(src, 0, CHUNK_PAGE);
    memset(b->data, 0, CHUNK_PAGE);
    f->held[0] = b;
    f->blocks[0] = b;
    b->data[0] = 0x31;
    b->data[1] = 0x15;
    b->data[22] = 0;
    chunk_write_packed(b->data + 22, 1001, 3);
    set_space(f, 0, 1003);
    b->dstart = 0;
    b->dend = 25;
    return f;
}

// Every changed group reaches the store while the open mark is still on
// it; only then is the mark cleared, by a write of its own.  A crash at any
// moment leaves either the mark or a complete file.
void chunk_file_flush(ChunkFile* f) {
    if (f->flags & CF_TABLES || !f->pt_addr) write_tables(f);
    bool failed = false;
    for (uint32_t p = 0; p <= f->highest && p < f->capacity; p++) {
        ChunkBlock* b = f->blocks[p];
        if (b && b->first == p && !write_back(f, b)) failed = true;
    }
    f->src->ops->sync(f->src);
    if (failed && f->src->ops->writable(f->src)) f->src->ops->fail(f->src);
    if (f->flags & CF_MARKED) {
        ChunkBlock* b0 = pin_page(f, 0);
        b0->data[0] &= ~0x20;
        if (b0->dstart >= b0->dend) { b0->dstart = 0; b0->dend = 1; } else b0->dstart = 0;
        bool ok = write_back(f, b0);
        release_block(f, b0);
        if (ok) f->src->ops->sync(f->src);
        f->flags &= ~CF_MARKED;
        if (!ok && f->src->ops->writable(f->src)) {
            set_open_mark(f);
            f->src->ops->fail(f->src);
        }
    }
}

void chunk_file_trim(ChunkFile* f) {
    for (uint32_t p = 0; p < f->capacity; p++) {
        ChunkBlock* b = f->blocks[p];
        if (b && b->first == p && b->pins == 0 && write_back(f, b)) drop_block(f, b);
    }
}

std::vector<uint8_t> chunk_file_image(ChunkFile* f) {
    write_tables(f);
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p <= f->highest;) {
        uint32_t first, n;
        group_of(f, p, &first, &n);
        if (f->fc[p] == FC_RUN) {
            out.resize(out.size() + (size_t)n * CHUNK_PAGE, 0);
        } else {
            ChunkBlock* b = pin_page(f, p);
            settle_block(f, b);
            out.insert(out.end(), b->data, b->data + b->size());
            release_block(f, b);
        }
        p = first + n;
    }
    return out;
}

ChunkFile* chunk_file_copy_to(ChunkFile* f, ChunkData* target) {
    std::vector<uint8_t> img = chunk_file_image(f);
    img[0] &= ~0x20;
    for (uint32_t p = 0; p <= f->highest;) {
        uint32_t first, n;
        group_of(f, p, &first, &n);
        uint32_t off = first * CHUNK_PAGE, len = n * CHUNK_PAGE;
        uint8_t* buf = target->ops->new_range(target, off, len);
        memcpy(buf, img.data() + off, len);
        bool ok = target->ops->write_range(target, buf, off, len, 0, len);
        target->ops->release_range(target, buf, off, len);
        if (!ok) glx_Raise(&glx_ExArg, "%s", "");
        p = first + n;
    }
    target->ops->sync(target);
    return chunk_file_open(target);
}

void chunk_file_close(ChunkFile* f) {
    if (!f) return;
    GlxException caught(&glx_ExException, "");
    bool ok = true;
    if (f->src->ops->writable(f->src)) ok = glx_Guard([&] { chunk_file_flush(f); }, &caught);
    drop_all(f);
    chunk_data_destroy(f->src);
    delete f;
    if (!ok) throw caught;
}

void chunk_file_abandon(ChunkFile* f) {
    if (!f) return;
    f->owed.clear();
    drop_all(f);
    chunk_data_destroy(f->src);
    delete f;
}

void chunk_file_set_root(ChunkFile* f, uint32_t address) {
    if (f->root_addr != address) {
        f->root_addr = address;
        f->flags |= CF_TABLES;
    }
}
uint32_t chunk_file_root(const ChunkFile* f) { return f->root_addr; }
ChunkData* chunk_file_source(const ChunkFile* f) { return f->src; }
uint32_t chunk_file_highest_page(const ChunkFile* f) { return f->highest; }
bool chunk_file_was_unclean(const ChunkFile* f) { return f->unclean; }
