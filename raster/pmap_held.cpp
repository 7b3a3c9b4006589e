// pmap_held.cpp - pictures held as the Sun raster bytes they were read
// from, decoded when their pixels are first wanted.
//
// A held pmap is a `Held` record (the pmap first, so the pmap's address is
// the record's) with its own operation table: the table's destroy frees
// the bytes, and the table tells a held pmap from any other.  Its pixels
// are null until pmap_Ready decodes them; pmap_RowPtr calls pmap_Ready, so
// every kernel of the library decodes a held picture before its first row.
//
// Invariants: `bytes` is the whole record as read (header, map, data) and
// passed the reader's checks of sizes; while `bytes` is there and the
// pixels are null the picture is undecoded; after a good decoding the
// bytes are gone; after a failed one the pixels are blank, `error` says
// why, and the bytes stay (they are what gets written out again).
//
// Mapped pictures: a picture read from a regular file is not copied into
// memory of its own; its `bytes` point into a read-only private mapping of
// the whole file (a `Source`, shared by every picture read from that file
// and counted by them), so opening a presentation of large pictures reads
// only their headers, and a picture's bytes are paged in when it is
// decoded or written out.  The mapping holds the file that was opened even
// when a save renames a new file over its name (saving writes a temporary
// file and renames it).  A file changed in place by another program
// (written into or cut short) is noticed by its size and modification time
// before any mapped byte is read: its pictures are then damaged ("the
// file ... changed on disk") rather than read from bytes that are no
// longer theirs, or from beyond the file's new end.
//
// Decoding ahead: a run of thumbnails hands the held pictures it will draw
// to a small pool of threads (pmap_DecodeAheadStart), which decode them in
// that order into buffers of their own while the caller draws, a few
// pictures a worker ahead of it at most; the buffers go round in the run
// (taken rows are kept for the next picture of that size, and the drawing
// thread's scratch rows are exchanged for decoded ones, not copied), so
// that a run touches fresh pages for its first pictures only.  A picture
// in a run has a job, the picture's own record of that decoding: queued,
// decoding, ready (its buffer waits to be taken) or over.  Only the
// caller's thread takes a job's buffer or claims a queued job for itself,
// and it does so before anything reads or frees the picture's pixels or
// bytes, waiting while a worker is on that picture; a worker touches
// nothing but its job and the picture's bytes, which nothing frees while
// it decodes.  Workers take the LZW coder of the file's own writer only
// (lzw_decode_memory: no state outside its arguments); anything else, and
// a picture whose data fails, is decoded by the caller as it would be
// without the pool, with the same pixels and the same error.  Decoded
// pixels waiting to be taken never pass the run's budget.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <pthread.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/qxdr.h"
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

struct AheadJob;

namespace {
// A file mapped for its pictures: what it was when mapped, and the count
// of held pictures whose bytes lie in it.
struct Source {
    int refs;
    int fd;
    const uint8_t* base;
    size_t length;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
};

// The source last mapped, for the next picture of the same file; counts
// change under the lock (pictures are made and freed on the caller's
// thread, but nothing else needs to assume so).
std::mutex g_source_lock;
Source* g_last_source = nullptr;

bool same_file(const Source* s, const struct stat& st) {
    return s->dev == st.st_dev && s->ino == st.st_ino && s->size == st.st_size &&
           s->mtime.tv_sec == st.st_mtim.tv_sec && s->mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// The source of the regular file behind `f` holding [at, at + n), counted
// once more for the caller; null when the stream is not such a file or it
// cannot be mapped (the bytes are then read into memory).
Source* source_acquire(FILE* f, int64_t at, int64_t n) {
    int fd = fileno(f);
    struct stat st;
    if (fd < 0 || at < 0 || n <= 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || at + n > st.st_size)
        return nullptr;
    std::lock_guard<std::mutex> g(g_source_lock);
    if (g_last_source && same_file(g_last_source, st)) {
        g_last_source->refs++;
        return g_last_source;
    }
    auto* s = static_cast<Source*>(calloc(1, sizeof(Source)));
    if (!s) return nullptr;
    s->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* m = s->fd >= 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, s->fd, 0) : MAP_FAILED;
    if (m == MAP_FAILED) {
        if (s->fd >= 0) close(s->fd);
        free(s);
        return nullptr;
    }
    s->refs = 1;
    s->base = static_cast<const uint8_t*>(m);
    s->length = size_t(st.st_size);
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->size = st.st_size;
    s->mtime = st.st_mtim;
    g_last_source = s;
    return s;
}

void source_retain(Source* s) {
    std::lock_guard<std::mutex> g(g_source_lock);
    s->refs++;
}

void source_release(Source* s) {
    if (!s) return;
    {
        std::lock_guard<std::mutex> g(g_source_lock);
        if (--s->refs > 0) return;
        if (g_last_source == s) g_last_source = nullptr;
    }
    munmap(const_cast<uint8_t*>(s->base), s->length);
    close(s->fd);
    free(s);
}

// True while the mapped file is as it was mapped, so its bytes may be read.
bool source_intact(const Source* s) {
    struct stat st;
    return fstat(s->fd, &st) == 0 && same_file(s, st);
}

struct Held {
    pmap base;
    const uint8_t* bytes;   // header, map and data as read; null once decoded
    Source* source;         // the mapping `bytes` lies in, or null: `bytes` are the record's own
    size_t size;
    PmapSunHeader head;
    int damaged;
    char error[160];
    AheadJob* job;      // while a decoding ahead has it (the caller's thread only)
};

int held_destroy(pmap* p);

const PmapOps* held_ops() {
    static const PmapOps ops = [] {
        PmapOps o = pmap_Ops;
        o.destroy = held_destroy;
        return o;
    }();
    return &ops;
}

Held* held_of(const pmap* p) {
    return p && p->ops == held_ops() ? reinterpret_cast<Held*>(const_cast<pmap*>(p)) : nullptr;
}

void settle_job(Held* h);

// The picture's bytes let go: freed, or its count of the mapping given back.
void drop_bytes(Held* h) {
    if (h->source) source_release(h->source);
    else free(const_cast<uint8_t*>(h->bytes));
    h->bytes = nullptr;
    h->source = nullptr;
    h->size = 0;
}

// True when the picture's bytes may be read: its own, or a mapping of a
// file still as it was; otherwise the reason goes to `why`.
bool bytes_readable(const Held* h, char* why, size_t why_size) {
    if (!h->source || source_intact(h->source)) return true;
    if (why)
        snprintf(why, why_size, "damaged picture (%d x %d): the file it was read from changed on disk", h->base.width,
                 h->base.height);
    return false;
}

int held_destroy(pmap* p) {
    if (Held* h = held_of(p)) {
        settle_job(h);
        drop_bytes(h);
    }
    return pmap_Destroy(p);
}

int64_t row_bytes(int depth, int width) { return ((int64_t(depth) * width + 15) / 8) & ~int64_t(1); }

// A held record over `bytes` (taken: freed, or `source`'s count), or null.
Held* make_held(const uint8_t* bytes, Source* source, size_t size, const PmapSunHeader& sh, const PmapColorMap* map) {
    int32_t stride = pmap_RowStride(sh.width, sh.depth, 4);
    if (stride < 0 || int64_t(stride) * sh.height > kPmapMaxBytes) return nullptr;
    auto* h = static_cast<Held*>(calloc(1, sizeof(Held)));
    if (!h) return nullptr;
    if (pmap_Init(&h->base, sh.width, sh.height, sh.depth, nullptr, stride, 0, 0, map, held_ops()) != 0) {
        free(h);
        return nullptr;
    }
    h->base.flags |= PMAP_F_ALLOCATED | PMAP_F_STORAGE;
    h->base.owns_pixels = 1;
    h->bytes = bytes;
    h->source = source;
    h->size = size;
    h->head = sh;
    return h;
}

// Bytes of the data through the general decoder, into rows of `stride`.
int decode_general(const Held* h, uint8_t* px, int32_t stride) {
    FILE* f = fmemopen(const_cast<uint8_t*>(h->bytes) + 32 + h->head.map_bytes, size_t(h->head.data_bytes), "rb");
    if (!f) return -1;
    pmap* view = pmap_WrapBorrowed(h->base.width, h->base.height, h->base.depth, px, stride, nullptr);
    int rc = view ? pmap_SunReadData(f, view, h->head.type, h->head.length) : -1;
    pmap_Free(view);
    fclose(f);
    return rc;
}

// The pixels of a held picture into `px` (rows of `stride`, with 8 bytes
// to spare after the last row; rows the data does not reach are zero);
// 0 or -1, with the reason.
int decode_into(const Held* h, uint8_t* px, int32_t stride, char* why, size_t why_size) {
    const PmapSunHeader& sh = h->head;
    if (!bytes_readable(h, why, why_size)) {
        memset(px, 0, size_t(int64_t(stride) * sh.height));
        return -1;
    }
    if (sh.type == 10000) {
        const int64_t rb = row_bytes(sh.depth, sh.width);
        const size_t cap = size_t(rb * sh.height);
        uint8_t* out = px;
        std::vector<uint8_t> scratch;
        if (rb != stride) {
            scratch.resize(cap + 8);
            out = scratch.data();
        }
        size_t produced = 0;
        int rc = lzw_decode_memory(h->bytes + 32 + sh.map_bytes, size_t(sh.data_bytes), out, cap, &produced);
        if (rc == 1) {
            // A stream of another writer's making: the general decoder.
            memset(px, 0, size_t(int64_t(stride) * sh.height));
            if (decode_general(h, px, stride) == 0) return 0;
            rc = -1;
        }
        if (rc == 0) {
            memset(out + produced, 0, cap - produced);
            if (out != px)
                for (int y = 0; y < sh.height; y++) memcpy(px + int64_t(y) * stride, out + int64_t(y) * rb, size_t(rb));
            return 0;
        }
        snprintf(why, why_size, "damaged picture (%d x %d): its compressed data makes more than its rows hold",
                 sh.width, sh.height);
        return -1;
    }
    memset(px, 0, size_t(int64_t(stride) * sh.height));
    if (decode_general(h, px, stride) == 0) return 0;
    snprintf(why, why_size, "damaged picture (%d x %d): its data cannot be read (Sun raster type %d)", sh.width,
             sh.height, sh.type);
    return -1;
}

size_t pixel_bytes(const Held* h) { return size_t(int64_t(h->base.stride) * h->base.height) + 8; }

// Workers' rows are pages of their own, zeroed as pmap_Ready's, and given
// back to the system when the run ends (or when more are taken than may
// be out at once): they never stay behind in the workers' allocator
// arenas.  They are made present when mapped (the decoder writes every
// one of them): one call, where a fault a page as the decoder first
// reached each cost more than decoding the page.
uint8_t* map_rows(size_t bytes) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
}
void unmap_rows(uint8_t* p, size_t bytes) {
    if (p) munmap(p, bytes);
}

// The LZW data of the file's own writer into a buffer of the picture's
// rows (8 bytes to spare, zero), as decode_into makes them: `reuse`, rows
// of an earlier picture of the same size, or a new one; null when the
// data is another writer's, damaged, or memory ran out (the caller then
// decodes it itself).  Reads nothing but the picture's bytes and fields,
// writes nothing but the buffer.
uint8_t* decode_lzw_alone(const Held* h, uint8_t* reuse) {
    const PmapSunHeader& sh = h->head;
    const int64_t rb = row_bytes(sh.depth, sh.width);
    const int32_t stride = h->base.stride;
    const size_t cap = size_t(rb * sh.height);
    if (!bytes_readable(h, nullptr, 0)) {
        unmap_rows(reuse, pixel_bytes(h));
        return nullptr;
    }
    // Rows given back by an earlier job of the run: where the decoder
    // writes them whole (rows without padding) only the bytes it leaves
    // are zeroed, below; otherwise they are zeroed as new ones.
    uint8_t* px = reuse;
    if (px && rb != stride) memset(px, 0, pixel_bytes(h));
    else if (!px) px = map_rows(pixel_bytes(h));
    if (!px) return nullptr;
    uint8_t* out = px;
    uint8_t* rows = nullptr;
    if (rb != stride) {
        rows = static_cast<uint8_t*>(malloc(cap + 8));
        if (!rows) {
            unmap_rows(px, pixel_bytes(h));
            return nullptr;
        }
        out = rows;
    }
    size_t produced = 0;
    int rc = lzw_decode_memory(h->bytes + 32 + sh.map_bytes, size_t(sh.data_bytes), out, cap, &produced);
    if (rc == 0) {
        memset(out + produced, 0, cap - produced);
        if (rows)
            for (int y = 0; y < sh.height; y++) memcpy(px + int64_t(y) * stride, rows + int64_t(y) * rb, size_t(rb));
        // The decoder's eight-byte stores may pass the last row.
        memset(px + pixel_bytes(h) - 8, 0, 8);
    }
    free(rows);
    if (rc != 0) {
        unmap_rows(px, pixel_bytes(h));
        return nullptr;
    }
    return px;
}
}  // namespace

enum : int { JOB_QUEUED, JOB_DECODING, JOB_READY, JOB_OVER };

// One picture of a decoding ahead.  `state` and `px` change under the
// run's lock; `held` is cleared by the caller's thread when the picture
// is destroyed (only while no worker is on it).
struct AheadJob {
    Held* held;
    size_t bytes;
    int state;
    uint8_t* px;            // JOB_READY: the decoded rows, for the caller to take
    PmapDecodeAhead* run;
};

// One rendered page of a run of thumbnails to reduce to 256 colours:
// `state` and `result` change under the run's lock; the page is read by
// the worker on it and by nothing else until the caller takes the record.
struct PmapReduction {
    const pmap* page;
    pmap* result;        // JOB_READY: the 8-bit pmap, for the caller to take
    size_t bytes;        // charged to the run's budget until taken
    int state;
    PmapDecodeAhead* run;
};

struct PmapDecodeAhead {
    std::vector<AheadJob> jobs;
    std::list<PmapReduction> reductions;   // handed out, not yet taken (they do not move)
    std::deque<PmapReduction*> queued;     // reductions no worker took yet, oldest first
    bool stay = false;                     // workers wait for reductions until the end
    int workers = 0;                       // threads of the crew called for this run
    int active = 0;                        // calls not yet over (queued in the crew, or working)
    std::condition_variable over;          // for the end: `active` went to 0
    std::vector<std::pair<uint8_t*, size_t>> spare;   // decoded rows taken, for the next job
    size_t drawn = 0;                  // jobs before this one the caller has settled or passed
    size_t lead = 0;                   // jobs started at most so far past `drawn`: 2 a worker
    std::mutex lock;
    std::condition_variable changed;   // for the workers: work queued, the budget, or the end
    std::condition_variable done;      // for the caller: a job's state
    size_t next = 0;                   // the first job no worker took yet
    size_t waiting = 0;                // bytes decoded or being decoded, not taken
    size_t budget = 0;
    bool ending = false;
};

namespace {
void ahead_worker(PmapDecodeAhead* a) {
    std::unique_lock<std::mutex> g(a->lock);
    for (;;) {
        if (a->ending) return;
        // A thumbnail's reduction first: the caller waits for it soonest.
        if (!a->queued.empty()) {
            PmapReduction* r = a->queued.front();
            a->queued.pop_front();
            r->state = JOB_DECODING;
            g.unlock();
            pmap* result = pmap_ReduceMedianCutAlone(r->page);
            g.lock();
            r->result = result;
            r->state = result ? JOB_READY : JOB_OVER;
            a->done.notify_all();
            continue;
        }
        // The next job still queued, once the budget has room for it (a
        // job alone larger than the budget is left to the caller).
        while (a->next < a->jobs.size() && a->jobs[a->next].state != JOB_QUEUED) a->next++;
        if (a->next >= a->jobs.size()) {
            if (!a->stay) return;
            a->changed.wait(g);
            continue;
        }
        AheadJob& j = a->jobs[a->next];
        if (j.bytes > a->budget) {
            a->next++;
            continue;
        }
        // Decoding far ahead of the drawing gains nothing and would take
        // fresh rows (each page of them a fault) for every picture ahead:
        // a few per worker past the last picture the drawing settled, and
        // their rows go round.  (A picture the drawing never asks for
        // holds back no later one.)
        if (a->waiting + j.bytes > a->budget || a->next >= a->drawn + a->lead) {
            a->changed.wait(g);
            continue;
        }
        a->next++;
        j.state = JOB_DECODING;
        a->waiting += j.bytes;
        const Held* h = j.held;
        uint8_t* reuse = nullptr;
        for (size_t k = 0; k < a->spare.size(); k++)
            if (a->spare[k].second == j.bytes) {
                reuse = a->spare[k].first;
                a->spare.erase(a->spare.begin() + long(k));
                break;
            }
        g.unlock();
        uint8_t* px = decode_lzw_alone(h, reuse);
        g.lock();
        if (px) {
            j.px = px;
            j.state = JOB_READY;
        } else {
            j.state = JOB_OVER;
            a->waiting -= j.bytes;
            a->changed.notify_all();   // budget back
        }
        a->done.notify_all();
    }
}

// The picture's job settled by the caller's thread before it reads or
// frees the picture: a queued job is taken back, a decoding one waited
// for; decoded rows are copied into `into` (the picture's rows of its
// stride, as decode_into fills them), or, where `swap` holds rows of the
// caller's made by map_rows of the job's size, exchanged with those (no
// copy; the caller's old rows go round in the run): true then; false when
// there are none (the caller decodes as without the pool).  The picture
// leaves its run.
bool take_job(Held* h, uint8_t* into, uint8_t** swap = nullptr) {
    AheadJob* j = h->job;
    if (!j) return false;
    PmapDecodeAhead* a = j->run;
    uint8_t* px = nullptr;
    {
        std::unique_lock<std::mutex> g(a->lock);
        a->done.wait(g, [&] { return j->state != JOB_DECODING; });
        if (j->state == JOB_READY) {
            px = j->px;
            j->px = nullptr;
            a->waiting -= j->bytes;
        }
        a->drawn = std::max(a->drawn, size_t(j - a->jobs.data()) + 1);
        j->state = JOB_OVER;
        j->held = nullptr;
    }
    a->changed.notify_all();
    h->job = nullptr;
    if (!px) return false;
    bool delivered = true;
    if (swap && *swap) std::swap(*swap, px);   // the caller's old rows are kept or let go below
    else if (into) memcpy(into, px, j->bytes - 8);
    else delivered = false;
    // Kept for the run's next picture of that size (as many as may be out
    // at once): no unmapping, and no fresh pages, from picture to picture.
    bool kept = false;
    {
        std::lock_guard<std::mutex> g(a->lock);
        if (a->spare.size() < a->lead + 1) {
            try {
                a->spare.emplace_back(px, j->bytes);
                kept = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (!kept) unmap_rows(px, j->bytes);
    return delivered;
}

void settle_job(Held* h) { take_job(h, nullptr); }
}  // namespace


// ---- the crew ------------------------------------------------------------------------------------
// Threads kept from run to run (started when a run first wants more than
// are there, never ended): a run calls as many as it wants, each call
// works the run until it ends, then the thread waits for the next call.
// Started and joined for every run they cost more than a small run's work
// (and every thread's end unmapped its stack).  The crew is never
// destroyed: a process may exit while its threads wait.  A child made by
// fork has none of its parent's threads, so it starts a crew of its own.
namespace {
struct Crew {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<PmapDecodeAhead*> calls;
    int threads = 0;
    int busy = 0;
};

Crew* g_crew = nullptr;
std::once_flag g_crew_once;

Crew* crew() {
    std::call_once(g_crew_once, [] {
        g_crew = new Crew;
        pthread_atfork(nullptr, nullptr, [] { g_crew = new Crew; });
    });
    return g_crew;
}

void crew_member(Crew* c) {
    for (;;) {
        PmapDecodeAhead* a;
        {
            std::unique_lock<std::mutex> g(c->lock);
            c->wake.wait(g, [&] { return !c->calls.empty(); });
            a = c->calls.front();
            c->calls.pop_front();
            c->busy++;
        }
        ahead_worker(a);
        {
            std::lock_guard<std::mutex> g(a->lock);
            if (--a->active == 0) a->over.notify_all();
        }
        std::lock_guard<std::mutex> g(c->lock);
        c->busy--;
    }
}

// `n` workers called for the run; false when not one could be had (no
// thread or no memory).  The run's `workers` says how many were.
bool crew_call(PmapDecodeAhead* a, int n) {
    Crew* c = crew();
    std::lock_guard<std::mutex> g(c->lock);
    for (int i = 0; i < n; i++) {
        try {
            if (c->busy + int(c->calls.size()) + 1 > c->threads) {
                std::thread(crew_member, c).detach();
                c->threads++;
            }
            c->calls.push_back(a);
        } catch (...) {
            break;
        }
        a->workers++;
        {
            std::lock_guard<std::mutex> h(a->lock);
            a->active++;
        }
    }
    c->wake.notify_all();
    return a->workers > 0;
}

// The run's calls that no thread took yet are taken back, and the end
// waits for those that did.
void crew_dismiss(PmapDecodeAhead* a) {
    Crew* c = crew();
    int taken_back = 0;
    {
        std::lock_guard<std::mutex> g(c->lock);
        for (auto it = c->calls.begin(); it != c->calls.end();) {
            if (*it == a) {
                it = c->calls.erase(it);
                taken_back++;
            } else {
                ++it;
            }
        }
    }
    std::unique_lock<std::mutex> g(a->lock);
    a->active -= taken_back;
    a->over.wait(g, [&] { return a->active == 0; });
}
}  // namespace

namespace {
PmapDecodeAhead* start_run(const pmap* const* pictures, int count, int workers, size_t budget, bool stay) {
    if ((!stay && (!pictures || count <= 0)) || workers <= 0) return nullptr;
    if (!pictures) count = 0;
    PmapDecodeAhead* a = nullptr;
    try {
        a = new PmapDecodeAhead;
        a->budget = budget;
        a->stay = stay;
        a->jobs.reserve(size_t(count));
        for (int i = 0; i < count; i++) {
            Held* h = held_of(pictures[i]);
            // Undecoded pictures of the own writer's LZW, each once.
            if (!h || !pmap_Held(&h->base) || h->damaged || h->job || h->head.type != 10000) continue;
            a->jobs.push_back(AheadJob{h, pixel_bytes(h), JOB_QUEUED, nullptr, a});
            h->job = &a->jobs.back();   // reserved: the jobs do not move
        }
        if (a->jobs.empty() && !stay) {
            delete a;
            return nullptr;
        }
        const int n = stay ? workers : std::min<int>(workers, int(a->jobs.size()));
        a->lead = size_t(2 * n);
        if (!crew_call(a, n)) throw std::bad_alloc();
    } catch (...) {
        // No threads or no memory: whatever started is ended, and the
        // pictures are decoded as they are drawn.
        if (a) pmap_DecodeAheadEnd(a);
        return nullptr;
    }
    return a;
}
}  // namespace

PmapDecodeAhead* pmap_DecodeAheadStart(const pmap* const* pictures, int count, int workers, size_t budget) {
    return start_run(pictures, count, workers, budget, false);
}

PmapDecodeAhead* pmap_ThumbnailRunStart(const pmap* const* pictures, int count, int workers, size_t budget) {
    return start_run(pictures, count, workers, budget, true);
}

PmapReduction* pmap_ReduceAheadStart(PmapDecodeAhead* a, const pmap* page) {
    if (!a || !a->stay || a->workers == 0 || !page || !page->pixels || (page->depth != 24 && page->depth != 32))
        return nullptr;
    // The page, the 8-bit result and the search's cells.
    const size_t bytes = size_t(int64_t(page->stride) * page->height) +
                         size_t(int64_t(page->width + 3) * page->height) + (size_t(80) << 10);
    PmapReduction* r = nullptr;
    {
        std::lock_guard<std::mutex> g(a->lock);
        if (a->ending || a->waiting + bytes > a->budget) return nullptr;
        try {
            a->reductions.push_back(PmapReduction{page, nullptr, bytes, JOB_QUEUED, a});
            r = &a->reductions.back();
            try {
                a->queued.push_back(r);
            } catch (...) {
                a->reductions.pop_back();
                throw;
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        a->waiting += bytes;
    }
    a->changed.notify_one();
    return r;
}

pmap* pmap_ReduceAheadTake(PmapReduction* r) {
    if (!r) return nullptr;
    PmapDecodeAhead* a = r->run;
    pmap* result = nullptr;
    {
        std::unique_lock<std::mutex> g(a->lock);
        if (r->state == JOB_QUEUED) {
            // No worker on it yet: taken back, for the caller to reduce.
            a->queued.erase(std::find(a->queued.begin(), a->queued.end(), r));
        } else {
            a->done.wait(g, [&] { return r->state != JOB_DECODING; });
            result = r->result;
        }
        a->waiting -= r->bytes;
        for (auto it = a->reductions.begin(); it != a->reductions.end(); ++it)
            if (&*it == r) {
                a->reductions.erase(it);
                break;
            }
    }
    a->changed.notify_all();
    return result;
}

int pmap_DecodeAheadWorkers(const PmapDecodeAhead* a) { return a ? a->workers : 0; }

void pmap_DecodeAheadEnd(PmapDecodeAhead* a) {
    if (!a) return;
    {
        std::lock_guard<std::mutex> g(a->lock);
        a->ending = true;
    }
    a->changed.notify_all();
    crew_dismiss(a);
    for (auto& r : a->spare) unmap_rows(r.first, r.second);
    // Reductions never taken are dropped.
    for (PmapReduction& r : a->reductions) pmap_Free(r.result);
    // Rows decoded and never taken are dropped; the pictures stay held.
    for (AheadJob& j : a->jobs) {
        unmap_rows(j.px, j.bytes);
        if (j.held) j.held->job = nullptr;
    }
    delete a;
}

int pmap_DecodeAheadSuggestedWorkers() {
    // The processors this process may run on (its affinity, not the
    // machine's count), less the drawing thread's own.
    unsigned cpus = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cpus = unsigned(CPU_COUNT(&set));
    return int(std::clamp(cpus > 1 ? cpus - 1 : 1u, 1u, 3u));
}

pmap* pmap_read_sun_held(FILE* f) {
    uint8_t head[32];
    if (!f || !qxdr_read_bytes(f, head, 32)) return nullptr;
    PmapSunHeader sh;
    const int64_t left = pmap_StreamLeft(f);
    if (!pmap_SunHeaderFields(head, left, &sh)) return nullptr;
    const int64_t total = 32 + sh.map_bytes + sh.data_bytes;
    const uint8_t* bytes = nullptr;
    Source* source = nullptr;
    // A regular file's picture stays where it is, in a mapping of the
    // file (a depth-1 picture with a map is settled as it is read, below).
    const long at = left >= 0 && !(sh.depth == 1 && sh.map_bytes > 0) ? ftell(f) : -1;
    // The colour map of a mapped picture is read through the stream, which
    // holds it already: the first touch of a page of the mapping costs a
    // page fault (the kernel maps the pages around it too), and a thumbnail's
    // map is all that opening a file needs of it.
    std::vector<uint8_t> streamed_map;
    if (at >= 32 && (source = source_acquire(f, int64_t(at) - 32, total)) != nullptr) {
        bool read = true;
        if (sh.map_bytes >= 3) {
            try {
                streamed_map.resize(size_t(sh.map_bytes));
            } catch (const std::bad_alloc&) {
                read = false;
            }
            read = read && qxdr_read_bytes(f, streamed_map.data(), streamed_map.size());
        }
        if (!read || fseek(f, long(at - 32 + total), SEEK_SET) != 0) {
            source_release(source);
            return nullptr;
        }
        bytes = source->base + (at - 32);
    } else if (left >= 0) {
        auto* own = static_cast<uint8_t*>(malloc(size_t(total)));
        if (!own) return nullptr;
        memcpy(own, head, 32);
        if (!qxdr_read_bytes(f, own + 32, size_t(total - 32))) {
            free(own);
            return nullptr;
        }
        bytes = own;
    } else {
        // Where the stream's size is unknown the bytes come in pieces, so a
        // header's length allocates no more than the stream holds.
        std::vector<uint8_t> grow(head, head + 32);
        for (int64_t done = 32; done < total;) {
            size_t n = size_t(std::min<int64_t>(total - done, int64_t(1) << 20));
            grow.resize(size_t(done) + n);
            if (!qxdr_read_bytes(f, grow.data() + done, n)) return nullptr;
            done += int64_t(n);
        }
        auto* own = static_cast<uint8_t*>(malloc(size_t(total)));
        if (!own) return nullptr;
        memcpy(own, grow.data(), size_t(total));
        bytes = own;
    }
    auto let_go = [&] {
        if (source) source_release(source);
        else free(const_cast<uint8_t*>(bytes));
    };
    // A depth-1 picture with a map has its polarity settled as it is read.
    if (sh.depth == 1 && sh.map_bytes > 0) {
        FILE* m = fmemopen(const_cast<uint8_t*>(bytes), size_t(total), "rb");
        pmap* p = m ? pmap_read_sun(m) : nullptr;
        if (m) fclose(m);
        let_go();
        return p;
    }
    PmapColorMap* map = nullptr;
    if (sh.map_bytes >= 3) {
        int n = int(sh.map_bytes / 3);
        map = pmap_ColorMapNew(1, n);
        if (!map) {
            let_go();
            return nullptr;
        }
        const uint8_t* from = streamed_map.empty() ? bytes + 32 : streamed_map.data();
        memcpy(map->red, from, size_t(n));
        memcpy(map->green, from + n, size_t(n));
        memcpy(map->blue, from + 2 * n, size_t(n));
    }
    if (map && pmap_ColorMapEqual(map, pmap_DefaultPalette)) {
        pmap_ColorMapFree(map);
        map = pmap_DefaultPalette;
    } else if (map && pmap_ColorMapEqual(map, pmap_GreyMap)) {
        pmap_ColorMapFree(map);
        map = pmap_GreyMap;
    }
    // The picture takes the map as it is (a standard map is shared).
    Held* h = make_held(bytes, source, size_t(total), sh, nullptr);
    if (!h) {
        pmap_ColorMapFree(map);
        let_go();
        return nullptr;
    }
    h->base.cmap = map;
    return &h->base;
}

int pmap_Ready(const pmap* p) {
    Held* h = held_of(p);
    if (!h) return 0;
    if (h->damaged) return -1;
    if (h->base.pixels) return 0;
    const size_t bytes = size_t(int64_t(h->base.stride) * h->base.height);
    auto* px = static_cast<uint8_t*>(calloc(bytes + 8, 1));
    if (!px) {
        settle_job(h);
        snprintf(h->error, sizeof h->error, "no memory to decode a picture of %d x %d", h->base.width,
                 h->base.height);
        return -1;
    }
    if (!take_job(h, px) && decode_into(h, px, h->base.stride, h->error, sizeof h->error) != 0) {
        // Blank pixels, so that nothing reads past them; the bytes stay.
        memset(px, 0, bytes);
        h->base.pixels = px;
        h->damaged = 1;
        return -1;
    }
    h->base.pixels = px;
    drop_bytes(h);
    return 0;
}

int pmap_Held(const pmap* p) {
    Held* h = held_of(p);
    return h && h->bytes && !h->base.pixels ? 1 : 0;
}

const char* pmap_DecodeError(const pmap* p) {
    Held* h = held_of(p);
    return h && h->error[0] ? h->error : nullptr;
}

pmap* pmap_DecodedCopy(const pmap* p) {
    if (!p) return nullptr;
    Held* h = held_of(p);
    if (!h || !pmap_Held(p)) return pmap_Ready(p) == 0 ? pmap_Duplicate(p) : nullptr;
    const int32_t stride = h->base.stride;
    const size_t bytes = size_t(int64_t(stride) * h->base.height);
    auto* px = static_cast<uint8_t*>(malloc(bytes + 8));
    if (!px) return nullptr;
    memset(px, 0, bytes + 8);
    char why[160];
    if (!take_job(h, px) && decode_into(h, px, stride, why, sizeof why) != 0) {
        free(px);
        // The failure is the picture's: kept as it would be on decoding.
        snprintf(h->error, sizeof h->error, "%s", why);
        return nullptr;
    }
    pmap* c = pmap_Wrap(h->base.width, h->base.height, h->base.depth, px, stride, h->base.cmap);
    if (!c) {
        free(px);
        return nullptr;
    }
    c->resolution = p->resolution;
    c->resolution2 = p->resolution2;
    return c;
}

pmap* pmap_HeldScratchCopy(const pmap* p) {
    Held* h = held_of(p);
    if (!h || !pmap_Held(p)) return nullptr;
    // One buffer, kept from call to call: a presentation's thumbnails
    // decode their pictures one after another into the same pages, and
    // rows decoded ahead of the same size are taken in exchange for it.
    struct Scratch {
        uint8_t* rows = nullptr;
        size_t bytes = 0;
        ~Scratch() { unmap_rows(rows, bytes); }
    };
    static thread_local Scratch scratch;
    const int32_t stride = h->base.stride;
    const size_t bytes = pixel_bytes(h);
    if (scratch.bytes < bytes) {
        uint8_t* rows = map_rows(bytes);
        if (!rows) {
            settle_job(h);
            return nullptr;
        }
        unmap_rows(scratch.rows, scratch.bytes);
        scratch.rows = rows;
        scratch.bytes = bytes;
    }
    uint8_t** swap = scratch.bytes == bytes ? &scratch.rows : nullptr;
    char why[160];
    if (!take_job(h, scratch.rows, swap) && decode_into(h, scratch.rows, stride, why, sizeof why) != 0) {
        snprintf(h->error, sizeof h->error, "%s", why);
        return nullptr;
    }
    pmap* c = pmap_WrapBorrowed(h->base.width, h->base.height, h->base.depth, scratch.rows, stride, h->base.cmap);
    if (c) {
        c->resolution = p->resolution;
        c->resolution2 = p->resolution2;
    }
    return c;
}

int pmap_WriteHeld(FILE* f, const pmap* p, int type) {
    Held* h = held_of(p);
    if (!h || !h->bytes || (!h->damaged && (h->base.pixels || h->head.type != type))) return 0;
    if (!bytes_readable(h, h->error, sizeof h->error)) {
        // The bytes are no longer in the file they were mapped from: the
        // write fails rather than sending out what is there now, and the
        // picture says why (as its decoding would).
        errno = ESTALE;
        return -1;
    }
    return qxdr_write_bytes(f, h->bytes, h->size) && fflush(f) == 0 ? 1 : -1;
}

pmap* pmap_DuplicateHeld(const pmap* p) {
    Held* h = held_of(p);
    if (!h || !h->bytes) return nullptr;
    // A mapped picture's copy shares the mapping.
    uint8_t* own = nullptr;
    if (h->source) {
        source_retain(h->source);
    } else {
        own = static_cast<uint8_t*>(malloc(h->size));
        if (!own) return nullptr;
        memcpy(own, h->bytes, h->size);
    }
    Held* c = make_held(own ? own : h->bytes, h->source, h->size, h->head, h->base.cmap);
    if (!c) {
        if (own) free(own);
        else source_release(h->source);
        return nullptr;
    }
    c->base.resolution = p->resolution;
    c->base.resolution2 = p->resolution2;
    if (h->damaged) {
        // A damaged picture's copy is damaged too, its bytes kept alike.
        c->base.pixels = static_cast<uint8_t*>(calloc(size_t(int64_t(c->base.stride) * c->base.height) + 8, 1));
        if (!c->base.pixels) {
            pmap_Free(&c->base);
            return nullptr;
        }
        c->damaged = 1;
        memcpy(c->error, h->error, sizeof c->error);
    }
    return &c->base;
}

int pmap_HeldEqual(const pmap* a, const pmap* b) {
    if (!pmap_Held(a) || !pmap_Held(b)) return 0;
    const Held* x = held_of(a);
    const Held* y = held_of(b);
    if (x->size != y->size) return 0;
    if (x->bytes == y->bytes) return 1;
    if (!bytes_readable(x, nullptr, 0) || !bytes_readable(y, nullptr, 0)) return 0;
    return memcmp(x->bytes, y->bytes, x->size) == 0 ? 1 : 0;
}
