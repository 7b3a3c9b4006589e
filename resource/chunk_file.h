// chunk_file.h - the chunk file under the chunk resource back end, and its
// data sources.
//
// A chunk file turns a byte store (a file, a block of memory, or nothing)
// into a heap of variable-size records (chunks) addressed by byte offset.
// The store is divided into 1024-byte pages; a header at address 0 and a
// page table record where chunks start and how much room each page has.
// Every number of the format is a packed number: a count byte (low four
// bits: value bytes 0-4, high four bits: flags) and the value big-endian.
//
// Everything read from a store is checked: a damaged header, page table or
// chunk raises the kit exception "Arg" ("Chunk file is damaged ...").
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "kit/glx.h"
#include "kit/glx_object.h"

constexpr uint32_t CHUNK_PAGE = 1024;

// ---- data sources ------------------------------------------------------------
// Three kit classes, registered by name: "vchunkData" (no backing store;
// under the kit's base class), and under it "vchunkFileData" (a file
// stream, owned) and "vchunkMemoryData" (a block of memory).  Each class
// keeps its operations in the method slots after the kit's own (init and
// destroy are the kit's slots), in this order; a source's `ops` is its
// class's table of the same functions.
struct ChunkData;
// ORDER: the operations of a data source (CHUNK_M_SYNC ...).
struct ChunkDataOps {
    void (*sync)(ChunkData* d);
    void (*fail)(ChunkData* d);
    uint8_t* (*new_range)(ChunkData* d, uint32_t offset, uint32_t length);
    uint8_t* (*read_range)(ChunkData* d, uint32_t offset, uint32_t length);
    void (*release_range)(ChunkData* d, uint8_t* buffer, uint32_t offset, uint32_t length);
    bool (*write_range)(ChunkData* d, uint8_t* buffer, uint32_t offset, uint32_t length,
                        uint32_t dirty_start, uint32_t dirty_length);
    bool (*writable)(ChunkData* d);
};
static_assert(sizeof(ChunkDataOps) == 7 * sizeof(void*), "ChunkDataOps has 7 slots");
enum ChunkDataSlot {
    CHUNK_M_SYNC = int(GLX_M_FIRST_FREE), CHUNK_M_FAIL, CHUNK_M_NEW_RANGE, CHUNK_M_READ_RANGE,
    CHUNK_M_RELEASE_RANGE, CHUNK_M_WRITE_RANGE, CHUNK_M_WRITABLE,
};
static_assert(int(CHUNK_M_WRITABLE) < int(GLX_M_COUNT), "the operations fit the method slots");

struct ChunkData {
    GlxObject object;        // of one of the three classes
    const ChunkDataOps* ops;
    GlxFileStream* stream;   // file source (owned)
    bool read_only;
    uint8_t* block;          // memory source
    uint64_t size;
    bool owned;
    uint64_t file_size;      // file source: bytes in the file (reads past it give zeros)
    char error[200];         // file source: why the last write failed
    // A large released buffer kept for the next new range of about its
    // size (a growing element vector moves to a new page group each time
    // it grows; reusing the buffer spares the system fresh pages).
    uint8_t* spare;
    uint32_t spare_length;
    // File source: a copy of the file's bytes for the pages read so far (up
    // to a limit), so that a page group dropped from the chunk file's block
    // cache is read again without the file.  Writes go to the file at once
    // and into the copy after, so it always holds what the file holds.
    struct ChunkMirror* mirror;
};

// The classes (made on first use).
const GlxClass* chunk_data_class();
const GlxClass* chunk_file_data_class();
const GlxClass* chunk_memory_data_class();
ChunkData* chunk_data_none();
ChunkData* chunk_data_file(GlxFileStream* stream, bool read_only);
ChunkData* chunk_data_memory(uint8_t* block, uint64_t size, bool owned);
void chunk_data_destroy(ChunkData* d);

// ---- packed numbers ----------------------------------------------------------
int  chunk_packed_width(int32_t v);
// Reads a packed number from at most `avail` bytes; the width, or 0 when
// it does not fit.
int  chunk_read_packed(const uint8_t* p, size_t avail, int32_t* v);
// Writes a value with a given width (1-5), keeping the flag bits.
void chunk_write_packed(uint8_t* p, int32_t v, int width);

// ---- the chunk file ------------------------------------------------------------
struct ChunkFile;

ChunkFile* chunk_file_open(ChunkData* source);        // raises; the source stays with the caller on failure
ChunkFile* chunk_file_create(ChunkData* source);
void     chunk_file_close(ChunkFile* f);              // flushes when writable, destroys the source
void     chunk_file_abandon(ChunkFile* f);            // drops everything unwritten, destroys the source
void     chunk_file_flush(ChunkFile* f);
void     chunk_file_trim(ChunkFile* f);
ChunkFile* chunk_file_copy_to(ChunkFile* f, ChunkData* target);
void     chunk_file_set_root(ChunkFile* f, uint32_t address);
uint32_t chunk_file_root(const ChunkFile* f);
ChunkData* chunk_file_source(const ChunkFile* f);
uint32_t chunk_file_highest_page(const ChunkFile* f);
bool     chunk_file_was_unclean(const ChunkFile* f);
// Every byte of the file's page groups in page order (after writing the
// tables), as the C dump and the copy see them.
std::vector<uint8_t> chunk_file_image(ChunkFile* f);

uint32_t chunk_alloc(ChunkFile* f, uint32_t length);
void     chunk_free(ChunkFile* f, uint32_t address);
uint32_t chunk_realloc(ChunkFile* f, uint32_t address, uint32_t length);
uint32_t chunk_payload_size(ChunkFile* f, uint32_t address);
uint8_t* chunk_pin(ChunkFile* f, uint32_t address);
void     chunk_unpin(ChunkFile* f, uint32_t address);
void     chunk_touch(ChunkFile* f, uint32_t address);
void     chunk_unpin_dirty(ChunkFile* f, uint32_t address);

// ---- owed payloads ------------------------------------------------------------
// A chunk's owner may leave its payload unwritten ("owed") and have the
// filler write it later: before any byte of its page group goes to the
// store, is copied or is dropped, before the chunk is pinned, resized or
// freed (when its bytes outlive it), and on chunk_settle.  The file's bytes
// are then exactly those of writing the payload at once.  `key` is the
// owner's own name for the chunk.
using ChunkFiller = void (*)(void* ctx, uint32_t key, uint8_t* payload, uint32_t length);
void chunk_set_filler(ChunkFile* f, ChunkFiller fn, void* ctx);
// Marks the whole chunk changed, as a write of its payload would, and its
// payload owed (written at once on a memory store).
void chunk_defer(ChunkFile* f, uint32_t address, uint32_t key);
// Allocates a chunk whose payload the caller owes at once (chunk_defer).
uint32_t chunk_alloc_owed(ChunkFile* f, uint32_t length);
// Frees an owed chunk and allocates an owed chunk of `length` as
// chunk_free + chunk_alloc_owed would, with the same result, when the
// chunk is alone at the start of the last page group and the new one
// takes its place (the address, returned); 0, with nothing changed, when
// that is not the case.
uint32_t chunk_regrow_owed(ChunkFile* f, uint32_t address, uint32_t length);
// Pins and releases the chunk's group, as a read of it would, without
// writing an owed payload.
void chunk_visit(ChunkFile* f, uint32_t address);
void chunk_settle(ChunkFile* f, uint32_t address);
void chunk_settle_all(ChunkFile* f);

// Open a file that carries the open mark (read only) instead of raising.
void chunk_file_tolerate_unclean(bool on);

// One funnel for damaged files: reports the damage through kv_damage at the
// file and line of the check, then raises "Arg" naming that place.
[[noreturn]] void chunk_corrupt(const char* file, int line, const char* what);
#define CHUNK_CORRUPT(what) chunk_corrupt(__FILE__, __LINE__, (what))
