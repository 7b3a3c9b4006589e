// riff.cpp - the RIFF-shaped container of presentation and style files.
//
// Layout: every chunk is a 4-byte id (first character in the top byte), a
// 4-byte big-endian size counting the bytes after the size field, and the
// data, without padding.  "RIFF" and "LIST" chunks begin with a 4-byte
// form or list type ("ZEBF"; "hdrl", "pres", "styl") and hold nested
// chunks.  Writers put a place holder where a size goes and patch it when
// the chunk ends.
//
// A writer may put a write buffer between its stream and its file
// (riff_BufferOpen): the stream then writes into memory, a chunk's size is
// patched in memory where its bytes still are, and the bytes go to the
// file in big blocks when the writer drains the buffer, at points it
// chooses (between scenes).  Sizes of chunks whose start was already
// drained (the outer "RIFF" and "LIST") are patched by a seek on the file
// after a drain.  The file gets exactly the bytes a seek-back writer gives.
// A record bigger than a block passes its full blocks on from within the
// stream's flush (riff_BufferWrite), so a block never grows to hold it.
// A block handed over between scenes (riff_BufferHandOver) may go to the
// file on a writer thread while the stream fills the next one, so that
// the system's copy of the bytes runs beside the encoding; the thread is
// started only once a file has passed three blocks, when the program may
// run on more than one processor.  Everything else that touches the file
// (a drain, a patch on the file, the close) first waits for the thread,
// and a block the file refused fails the next hand-over or drain with
// the errno the file gave.  A closed buffer keeps its blocks for the next
// write.
//
// Reading runs as a loop over the chunk headers (the same order, modes and
// results as a chain of handlers).  A chunk whose id the read table lacks
// is stepped over by its size rather than ending the read there: ending
// it would drop every known chunk after it (the scenes that follow), and
// the next save would lose them for good; a file written by a later
// version with extra chunks still opens whole.  Record chunks are bounded: a chunk that claims more
// bytes than the file holds (QXDR_ERR_IO), or a record that reads past the
// end of its chunk (QXDR_ERR_TYPE), is damage, reported through kv_damage
// at the line of the check; a record that reads less leaves the reader at
// the chunk's end.
#include "document/pres_file.h"
#include "document/riff_internal.h"
#include <sched.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include "core/dbg.h"
#include "kit/glx.h"

#define FAIL(st) KV_DAMAGE_IN("qxdr", "riff", (st))
#define TRY(expr)                          \
    do {                                   \
        int riff_st_ = (expr);             \
        if (riff_st_ != 0) return FAIL(riff_st_); \
    } while (0)

namespace {
RiffRecordHandler g_handler = nullptr;

bool riff_IsRecordId(uint32_t id) {
    static const char ids[][5] = {"zebh", "prsh", "prsd", "sldh", "sldd", "tbnh", "tbnd", "stld", "stlh",
                                  "msdd", "msdh", "mtnh", "mtnd", "tsdd", "tsdh", "ttnh", "ttnd"};
    for (const auto& s : ids)
        if (riff_Id(s) == id) return true;
    return false;
}

void riff_Trace(const char* what, uint32_t id) {
    dbg_trace("%c%c%c%c %s", char(id >> 24), char(id >> 16), char(id >> 8), char(id), what);
}
}  // namespace

void riff_SetRecordHandler(RiffRecordHandler h) { g_handler = h; }

// ---- write buffer ----------------------------------------------------------------------
struct RiffWriter;

// The bytes of `mem` not yet written to `file`: data[0 .. len) are the
// file's bytes from position `base` on.  One buffer is open at a time.
struct RiffWriteBuffer {
    FILE*  file;       // the real file (borrowed)
    FILE*  mem;        // the stream's file: writes land in data (owned)
    char*  data;       // kit memory (owned)
    size_t len;
    size_t cap;
    long   base;       // position in `file` of data[0]
    RiffWriter* writer;   // the writer thread, or null (owned)
    int    inline_blocks; // blocks handed over before the thread was started
    bool   closing;       // set by riff_BufferClose: what stdio still holds is dropped
};

// The writer thread of a buffer: it writes one handed-over block at a time
// to the file.  `block` is the block it writes or last wrote (the buffer's
// spare, kit memory, owned); `failed` keeps the errno of the first block
// the file refused (later blocks are dropped).
struct RiffWriter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;    // a block was handed over, or quit
    std::condition_variable idle;    // the block was written
    char*  block = nullptr;
    size_t cap = 0;
    size_t len = 0;                  // bytes to write; 0 when idle
    bool   quit = false;
    int    failed = 0;
};

namespace {
RiffWriteBuffer* g_buffer = nullptr;

// The blocks of a closed buffer are kept for the next write (at most two,
// of at most kKeepBlock bytes each: a buffer and its writer thread's): a
// big write would otherwise take fresh pages for its blocks every time and
// fault each of them in again, which costs more than the bytes' copy.
struct RiffKeptBlock {
    char*  data;
    size_t cap;
};
RiffKeptBlock g_kept[2] = {};
constexpr size_t kBlockBytes = (size_t(5) << 20) / 4;
constexpr size_t kKeepBlock = size_t(4) << 20;
// The held bytes from which a block that would overflow is passed to the
// file from within the stream's own flush (riff_BufferWrite).
constexpr size_t kPassBytes = size_t(1) << 20;

void riff_TakeKeptBlock(char** data, size_t* cap) {
    for (RiffKeptBlock& k : g_kept)
        if (k.data) {
            *data = k.data;
            *cap = k.cap;
            k = RiffKeptBlock{};
            return;
        }
}

void riff_KeepBlock(char* data, size_t cap) {
    if (data && cap <= kKeepBlock)
        for (RiffKeptBlock& k : g_kept)
            if (!k.data) {
                k = RiffKeptBlock{data, cap};
                return;
            }
    glx_MemFree(data);
}

RiffWriteBuffer* riff_BufferOf(QxdrStream* s) {
    return g_buffer && s && s->file == g_buffer->mem ? g_buffer : nullptr;
}

int riff_BufferPass(RiffWriteBuffer* b);

ssize_t riff_BufferWrite(void* c, const char* buf, size_t n) {
    auto* b = static_cast<RiffWriteBuffer*>(c);
    // Bytes stdio flushes at the close were never handed over: dropped,
    // and nothing goes to the file for them.
    if (b->closing) return ssize_t(n);
    if (n > b->cap - b->len && b->len >= kPassBytes) {
        // A record bigger than a block (a style's master drawing holds
        // every drawing of the file's drawing manager) would grow the
        // block to the file's size, in pages faulted in afresh by every
        // write: the full block goes to the file now, as between scenes.
        if (riff_BufferPass(b) != 0) {
            if (errno == 0) errno = EIO;
            return 0;   // stdio: the write failed
        }
    }
    if (n > b->cap - b->len) {
        // A new block has room for what the writer hands over at once
        // (1 MiB, pres_file.cpp) and more for the scene that crosses it,
        // so that it seldom grows.  Blocks are large allocations (whole
        // large pages where the host has them): a block is filled at
        // once, and a fault every 4 KB costs more than the copy.  A grown
        // block takes its held bytes along.
        size_t cap = b->cap ? b->cap : kBlockBytes;
        while (cap - b->len < n) cap *= 2;
        size_t granted = 0;
        auto* d = static_cast<char*>(glx_MemTryAllocLarge(cap, &granted, 0));
        if (!d) {
            errno = ENOMEM;
            return 0;   // stdio: the write failed
        }
        if (b->len) std::memcpy(d, b->data, b->len);
        glx_MemFree(b->data);
        b->data = d;
        b->cap = granted;
    }
    std::memcpy(b->data + b->len, buf, n);
    b->len += n;
    return ssize_t(n);
}

// Only the current end can be sought (what ftell asks for); the writer
// never moves back in a buffered stream.
int riff_BufferSeek(void* c, off64_t* offset, int whence) {
    auto* b = static_cast<RiffWriteBuffer*>(c);
    off64_t end = off64_t(b->base) + off64_t(b->len);
    off64_t to = whence == SEEK_SET ? *offset : end + *offset;
    if (to != end) {
        errno = EINVAL;
        return -1;
    }
    *offset = end;
    return 0;
}

int riff_BufferCookieClose(void*) { return 0; }

void riff_WriterRun(RiffWriteBuffer* b, RiffWriter* w) {
    std::unique_lock<std::mutex> g(w->lock);
    for (;;) {
        w->wake.wait(g, [w] { return w->quit || w->len > 0; });
        if (w->len == 0) return;
        size_t n = w->len;
        int failed = w->failed;
        g.unlock();
        // The file is the thread's alone until the block is written: the
        // stream's thread waits (riff_WriterWait) before it touches it.
        errno = 0;
        if (!failed && std::fwrite(w->block, 1, n, b->file) != n) failed = errno ? errno : EIO;
        g.lock();
        w->failed = failed;
        w->len = 0;
        w->idle.notify_one();
    }
}

// Waits until the writer thread (if any) has written what it was handed;
// 0, or the errno of the first block the file refused.
int riff_WriterWait(RiffWriteBuffer* b) {
    RiffWriter* w = b->writer;
    if (!w) return 0;
    std::unique_lock<std::mutex> g(w->lock);
    w->idle.wait(g, [w] { return w->len == 0; });
    return w->failed;
}

// Fails a write with the errno the writer thread met, as a failed fwrite
// on the stream's own thread would.
int riff_WriterFailed(int e) {
    errno = e;
    return FAIL(QXDR_ERR_IO);
}

void riff_WriterStop(RiffWriteBuffer* b) {
    RiffWriter* w = b->writer;
    if (!w) return;
    {
        std::lock_guard<std::mutex> g(w->lock);
        w->quit = true;
        w->wake.notify_one();
    }
    w->thread.join();
    riff_KeepBlock(w->block, w->cap);
    delete w;
    b->writer = nullptr;
}

int g_handover_road = RIFF_HANDOVER_AUTO;

// The writer thread pays only where it can run beside the stream.
bool riff_WriterPays() {
    if (g_handover_road != RIFF_HANDOVER_AUTO) return g_handover_road == RIFF_HANDOVER_THREAD;
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// Starts the writer thread; false when it cannot be started (the blocks
// are then written by the stream's thread).
bool riff_WriterStart(RiffWriteBuffer* b) {
    auto* w = new (std::nothrow) RiffWriter;
    if (!w) return false;
    riff_TakeKeptBlock(&w->block, &w->cap);
    try {
        w->thread = std::thread(riff_WriterRun, b, w);
    } catch (...) {
        riff_KeepBlock(w->block, w->cap);
        delete w;
        return false;
    }
    b->writer = w;
    return true;
}
}  // namespace

RiffWriteBuffer* riff_BufferOpen(FILE* file) {
    if (g_buffer || !file) return nullptr;
    long base = std::ftell(file);
    if (base < 0) return nullptr;      // not seekable: the stream writes to the file itself
    auto* b = static_cast<RiffWriteBuffer*>(glx_MemTryAllocZeroed(sizeof(RiffWriteBuffer)));
    if (!b) return nullptr;
    b->file = file;
    b->base = base;
    riff_TakeKeptBlock(&b->data, &b->cap);
    cookie_io_functions_t io{nullptr, riff_BufferWrite, riff_BufferSeek, riff_BufferCookieClose};
    b->mem = ::fopencookie(b, "w", io);
    if (!b->mem || std::setvbuf(b->mem, nullptr, _IOFBF, 64 * 1024) != 0) {
        if (b->mem) std::fclose(b->mem);
        riff_KeepBlock(b->data, b->cap);
        glx_MemFree(b);
        return nullptr;
    }
    g_buffer = b;
    return b;
}

FILE* riff_BufferStream(RiffWriteBuffer* b) { return b->mem; }

size_t riff_BufferHeld(RiffWriteBuffer* b) { return b->len; }

// Waits until the writer thread (if any) is done, then writes what the
// buffer holds to the file in line.
static int riff_WriteHeld(RiffWriteBuffer* b) {
    if (int e = riff_WriterWait(b)) return riff_WriterFailed(e);
    if (b->len == 0) return 0;
    if (std::fwrite(b->data, 1, b->len, b->file) != b->len) return FAIL(QXDR_ERR_IO);
    b->base += long(b->len);
    b->len = 0;
    return 0;
}

int riff_BufferDrain(RiffWriteBuffer* b) {
    if (std::fflush(b->mem) != 0) return FAIL(QXDR_ERR_IO);
    return riff_WriteHeld(b);
}

int riff_SetHandOverRoad(int road) {
    int before = g_handover_road;
    g_handover_road = road;
    return before;
}

// Blocks the automatic road writes in line before it starts the thread:
// starting a thread and moving blocks between processors cost more than
// they save on files of a few blocks (measured: a 500-scene file of two
// blocks wrote slower with the thread).
constexpr int kInlineBlocksFirst = 3;

namespace {
// riff_BufferHandOver for bytes already out of the stream's stdio buffer:
// also called from within its flush (riff_BufferWrite), so it never
// flushes the stream itself.
int riff_BufferPass(RiffWriteBuffer* b) {
    if (!b->writer) {
        bool early = g_handover_road == RIFF_HANDOVER_AUTO && b->inline_blocks < kInlineBlocksFirst;
        if (early || !riff_WriterPays() || !riff_WriterStart(b)) {
            b->inline_blocks++;
            return riff_WriteHeld(b);
        }
    }
    if (b->len == 0) return 0;
    RiffWriter* w = b->writer;
    std::unique_lock<std::mutex> g(w->lock);
    w->idle.wait(g, [w] { return w->len == 0; });
    if (w->failed) return riff_WriterFailed(w->failed);
    // The full block goes to the thread; the stream goes on in the block
    // the thread wrote last (or a new one, when it has none yet).
    char* next = w->block;
    size_t next_cap = w->cap;
    w->block = b->data;
    w->cap = b->cap;
    w->len = b->len;
    b->data = next;
    b->cap = next_cap;
    b->base += long(b->len);
    b->len = 0;
    w->wake.notify_one();
    return 0;
}
}  // namespace

int riff_BufferHandOver(RiffWriteBuffer* b) {
    if (std::fflush(b->mem) != 0) return FAIL(QXDR_ERR_IO);
    return riff_BufferPass(b);
}

void riff_BufferClose(RiffWriteBuffer* b) {
    if (!b) return;
    b->closing = true;
    std::fclose(b->mem);      // drops what stdio still holds (riff_BufferWrite)
    riff_WriterStop(b);       // what it was handed is written first
    riff_KeepBlock(b->data, b->cap);
    if (g_buffer == b) g_buffer = nullptr;
    glx_MemFree(b);
}

// Stores a chunk's size at `place` in a buffered stream.
static int riff_BufferPatch(RiffWriteBuffer* b, QxdrStream* s, long place) {
    long e = qxdr_getpos(s);
    if (e < 0 || place < 0 || place > e - 4) return FAIL(QXDR_ERR_IO);
    int32_t size = int32_t(e - place - 4);
    const unsigned char word[4] = {uint8_t(uint32_t(size) >> 24), uint8_t(uint32_t(size) >> 16),
                                   uint8_t(uint32_t(size) >> 8), uint8_t(uint32_t(size))};
    if (place + 4 > b->base + long(b->len) && std::fflush(b->mem) != 0) return FAIL(QXDR_ERR_IO);
    if (place >= b->base) {
        std::memcpy(b->data + (place - b->base), word, 4);
    } else {
        // The chunk began in bytes already on the file: everything goes
        // there first, then the size is written over its place holder.
        TRY(riff_BufferDrain(b));
        if (std::fseek(b->file, place, SEEK_SET) != 0 || std::fwrite(word, 1, 4, b->file) != 4 ||
            std::fseek(b->file, b->base, SEEK_SET) != 0)
            return FAIL(QXDR_ERR_IO);
    }
    dbg_trace("a size of %d stored at %ld\n", size, place);
    return 0;
}

// ---- writing ---------------------------------------------------------------------------
long riff_BeginChunk(QxdrStream* s, uint32_t id) {
    int32_t v = int32_t(id);
    if (int st = qxdr_int(s, &v)) return FAIL(st);
    long p = qxdr_getpos(s);
    int32_t zero = 0;
    if (int st = qxdr_int(s, &zero)) return FAIL(st);
    riff_Trace("inserted in file \n", id);
    dbg_trace("%c%c%c%c Size place holder inserted in file at %ld \n", char(id >> 24), char(id >> 16),
              char(id >> 8), char(id), p);
    return p;
}

int riff_EndChunk(QxdrStream* s, long place) {
    if (RiffWriteBuffer* b = riff_BufferOf(s)) return riff_BufferPatch(b, s, place);
    long e = qxdr_getpos(s);
    if (e < 0 || place < 0) return FAIL(QXDR_ERR_IO);
    if (qxdr_setpos(s, place) != 0) return FAIL(QXDR_ERR_IO);
    int32_t size = int32_t(e - place - 4);
    uint32_t count = s->count;
    int st = qxdr_int(s, &size);
    s->count = count;                 // a patch is not new data
    if (st) return FAIL(st);
    if (qxdr_setpos(s, e) != 0) return FAIL(QXDR_ERR_IO);
    dbg_trace("a size of %d stored at %ld\n", size, place);
    return 0;
}

long riff_BeginList(QxdrStream* s, uint32_t type) {
    long p = riff_BeginChunk(s, riff_Id("LIST"));
    if (p < 0) return p;
    int32_t t = int32_t(type);
    if (int st = qxdr_int(s, &t)) return FAIL(st);
    riff_Trace("inserted in file \n", type);
    return p;
}

long riff_WriteHeader(QxdrStream* s) {
    long riff = riff_BeginChunk(s, riff_Id("RIFF"));
    if (riff < 0) return riff;
    int32_t form = int32_t(riff_Id("ZEBF"));
    TRY(qxdr_int(s, &form));
    dbg_trace("ZEBF inserted in file \n");
    long hdrl = riff_BeginList(s, riff_Id("hdrl"));
    if (hdrl < 0) return hdrl;
    long zebh = riff_BeginChunk(s, riff_Id("zebh"));
    if (zebh < 0) return zebh;
    int32_t version = int32_t(PRES_FILE_VERSION), reserved = 0;
    TRY(qxdr_int(s, &version));
    TRY(qxdr_int(s, &reserved));
    TRY(riff_EndChunk(s, zebh));
    TRY(riff_EndChunk(s, hdrl));
    return riff;
}

long riff_BeginPresList(QxdrStream* s) { return riff_BeginList(s, riff_Id("pres")); }

// ---- reading ---------------------------------------------------------------------------------
static int riff_ReadHeader(QxdrStream* s, uint32_t* id, uint32_t* size) {
    int32_t i = 0, n = 0;
    TRY(qxdr_int(s, &i));
    TRY(qxdr_int(s, &n));
    *id = uint32_t(i);
    *size = uint32_t(n);
    return 0;
}

// The form and list handlers' own data: the form type, which must be
// "ZEBF" (QXDR_ERR_TYPE otherwise), or the list type (any).
static int riff_ReadForm(QxdrStream* s) {
    int32_t form = 0;
    TRY(qxdr_int(s, &form));
    if (uint32_t(form) != riff_Id("ZEBF")) return FAIL(QXDR_ERR_TYPE);
    dbg_trace("ZEBF read\n");
    return 0;
}
static int riff_ReadListType(QxdrStream* s) {
    int32_t type = 0;
    TRY(qxdr_int(s, &type));
    dbg_trace("listtype = %c%c%c%c\n", char(type >> 24), char(type >> 16), char(type >> 8), char(type));
    return 0;
}

// One record chunk through the handler, kept inside the chunk's bounds.
static int riff_Record(QxdrStream* s, uint32_t id, uint32_t size, int mode) {
    long start = qxdr_getpos(s);
    long end = start + long(size);
    if (s->limit >= 0 && end > s->limit) {
        pres_SetLastError("damaged file: a chunk runs past the end of the file");
        return FAIL(QXDR_ERR_IO);
    }
    riff_Trace("read \n", id);
    if (id == riff_Id("zebh")) {
        int32_t version = 0, reserved = 0;
        TRY(qxdr_int(s, &version));
        TRY(qxdr_int(s, &reserved));
        dbg_trace("version of Major = %d, Minor = %d, Daily = %d for zebh\n", (version >> 24) & 0xFF,
                  (version >> 16) & 0xFF, version & 0xFFFF);
    } else if (g_handler) {
        TRY(g_handler(s, id, size, mode));
    }
    long after = qxdr_getpos(s);
    if (after > end) {
        pres_SetLastError("damaged file: a record runs past the end of its chunk");
        return FAIL(QXDR_ERR_TYPE);
    }
    if (after < end && qxdr_setpos(s, end) != 0) return FAIL(QXDR_ERR_IO);
    return 0;
}

int riff_ReadChunk(QxdrStream* s, uint32_t) {
    // Where the file's outer chunk ends is the read's own: a read started
    // by a handler inside this one ends its own file.
    PresStreamRead* read = pres_StreamRead(s);
    if (!read) return FAIL(QXDR_ERR_NOMEM);
    long& read_limit = read->read_limit;
    for (;;) {
        long pos = qxdr_getpos(s);
        if (pos < 0) return FAIL(QXDR_ERR_IO);
        if (read_limit < pos) return 0;
        uint32_t id = 0, size = 0;
        dbg_trace("pointer = %ld,file_size = %ld\n", pos, long(s->limit));
        TRY(riff_ReadHeader(s, &id, &size));
        dbg_trace("%c%c%c%c size is %u at %ld\n", char(id >> 24), char(id >> 16), char(id >> 8), char(id), size,
                  pos);
        if (id == riff_Id("RIFF") || id == riff_Id("RIFX")) {
            read_limit = long(size) + 4;
            TRY(riff_ReadForm(s));
        } else if (id == riff_Id("LIST")) {
            TRY(riff_ReadListType(s));
        } else if (riff_IsRecordId(id)) {
            TRY(riff_Record(s, id, size, 0));
        } else {
            // Unknown chunk: stepped over (see the top of the file).
            long end = qxdr_getpos(s) + long(size);
            if (s->limit >= 0 && end > s->limit) return FAIL(QXDR_ERR_IO);
            if (qxdr_setpos(s, end) != 0) return FAIL(QXDR_ERR_IO);
        }
    }
}

int RiffSkip(QxdrStream* s, uint32_t wanted) {
    for (;;) {
        dbg_trace("RiffSkip: pointer = %ld,file_size = %ld\n", qxdr_getpos(s), long(s->limit));
        uint32_t id = 0, size = 0;
        TRY(riff_ReadHeader(s, &id, &size));
        dbg_trace("riff_id = %c%c%c%c, length = %u\n", char(id >> 24), char(id >> 16), char(id >> 8),
                  char(id), size);
        const bool form = id == riff_Id("RIFF") || id == riff_Id("RIFX");
        const bool list = id == riff_Id("LIST");
        if (id == wanted) {
            // The wanted chunk is read by its handler and the skip ends.
            if (form) return riff_ReadForm(s);
            if (list) return riff_ReadListType(s);
            if (!riff_IsRecordId(id)) return 0;
            return riff_Record(s, id, size, 2);
        }
        if (form) {
            TRY(riff_ReadForm(s));
        } else if (list) {
            TRY(riff_ReadListType(s));
        } else {
            // A record chunk, or one the tables lack: jumped over by its
            // size (stopping at an unknown one would report the wanted
            // chunk after it as read, with nothing read).
            long end = qxdr_getpos(s) + long(size);
            if (s->limit >= 0 && end > s->limit) return FAIL(QXDR_ERR_IO);
            if (qxdr_setpos(s, end) != 0) return FAIL(QXDR_ERR_IO);
        }
    }
}

const char* riff_ProbeStream(QxdrStream* s) {
    static char text[16];
    text[0] = 0;
    if (!s || s->dir != QXDR_DECODE) return text;
    long pos = qxdr_getpos(s);
    int32_t id = 0, size = 0, form = 0;
    if (qxdr_int(s, &id) == 0 && qxdr_int(s, &size) == 0 && qxdr_int(s, &form) == 0 &&
        (uint32_t(id) == riff_Id("RIFF") || uint32_t(id) == riff_Id("RIFX"))) {
        if (uint32_t(id) == riff_Id("RIFX") && uint32_t(form) == riff_Id("AVI ")) form = int32_t(riff_Id("AVX "));
        id = int32_t(riff_Id("RIFF"));
        std::snprintf(text, sizeof text, "%c%c%c%c %c%c%c%c", char(id >> 24), char(id >> 16),
                      char(id >> 8), char(id), char(form >> 24), char(form >> 16), char(form >> 8),
                      char(form));
    }
    qxdr_setpos(s, pos);
    return text;
}

const char* riff_ProbeType(FILE* file) {
    static char text[16];
    text[0] = 0;
    QxdrStream* s = qxdr_create(QXDR_DECODE, file);
    if (!s) return nullptr;   // no memory: the file could not be looked at
    std::snprintf(text, sizeof text, "%s", riff_ProbeStream(s));
    qxdr_destroy(s);
    return text;
}
