// ps_object.cpp - interpreter memory, streams, objects and their type
// table, reference counting, hashing, ordering and printing; interned names
// and dictionaries (list mode, then hashed chains, more as they fill).
//
// Every allocation carries a size header so the run's budget is exact.
// Reference counts are 32-bit and saturate: a body whose count reached the
// top stays alive for good instead of being freed while still in use.
#include "psinterp/ps_core.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>

// ---- memory ----------------------------------------------------------------------
namespace {
// Sum of the sizes asked for through ps_Alloc and ps_Realloc, headers left out. Base-table names
// come straight from malloc and are not in it.
size_t g_used = 0;
// A size_t needs less than this. The padding keeps the pointer handed out 16-byte aligned like the
// malloc block under it, and ps_HashObject counts on that when it drops the low bits of a name's
// address.
constexpr size_t kHeader = 16;
constexpr size_t kReserve = 8u << 20;   // above the budget: structural growth of one step
// The process whose fatal field over_budget and ps_InternName set when a limit is passed. While it
// is null, the soft memory limit and the name limit have nobody to stop, and just the hard limit
// in over_budget acts.
PsProcess* g_running = nullptr;
}  // namespace

// Limits in force now. psi_ImportFile saves them, raises them for the size of one file and puts
// them back after the run.
PsLimits ps_limits = {};
// Set by limits_init alone, not by a direct ps_LimitsDefault call. The first budget check
// therefore writes the defaults once more, so a caller that raises ps_limits must do so after
// something has been allocated.
static bool g_limits_set = false;

void ps_LimitsDefault(PsLimits* l) {
    l->operand_depth = 100000;
    l->exec_depth = 20000;
    l->dict_depth = 1000;
    l->memory = 64u << 20;
    l->operations = 50000000;
    l->millis = 20000;
    l->name_bytes = 4u << 20;
    l->dict_entries = 65535;
    l->path_elements = 500000;
    l->shapes = 100000;
    l->captured_elements = 4000000;
}

// Example: a file of 40 MB on a machine with 16 GB gets 419430400 operations, 60000 ms, 20971520
// path elements and 160 MB of memory. An eighth of it would be 5242880 shapes, but the cap of 2 GB
// / 1024 holds that at 2097152.
void ps_LimitsForFile(PsLimits* l, uint64_t file_bytes, uint64_t machine_bytes) {
    // What a file of this size may need, with room to spare: plotting
    // tools' files take about one operation a byte and 25 to 50 bytes a
    // shape (a gnuplot pm3d quadrilateral); never less than the base limits.
    auto grow = [](auto* limit, uint64_t want, uint64_t cap) {
        using T = std::remove_reference_t<decltype(*limit)>;
        // The wish is clipped first and compared afterwards, so a small cap can hold a limit where
        // it is but cannot lower it.
        want = std::min(want, cap);
        if (want > uint64_t(*limit)) *limit = T(want);
    };
    // Zero is what ps_MachineMemory returns when the system does not tell. Taking 1 GB then caps
    // the run's memory at 128 MB and the shapes at 131072.
    if (machine_bytes == 0) machine_bytes = uint64_t(1) << 30;
    const uint64_t mb = uint64_t(1) << 20;
    grow(&l->operations, file_bytes * 10, uint64_t(1) << 36);
    // The division comes first, so whole megabytes count: a file under 1 MB adds nothing, and 100
    // MB reaches the cap of 120000.
    grow(&l->millis, 20000 + file_bytes / mb * 1000, 120000);
    // The captured objects (about 1 KB a shape with its attributes, 32
    // bytes a path element) and the run's own memory take at most an
    // eighth of the machine's memory each.
    grow(&l->shapes, file_bytes / 8, machine_bytes / 8 / 1024);
    grow(&l->captured_elements, file_bytes / 2, machine_bytes / 8 / 32);
    grow(&l->memory, file_bytes * 4, machine_bytes / 8);
}

// Returns 0 when either figure is unavailable, since sysconf then gives -1. The factors are
// widened before the product so that it cannot overflow a 32-bit long.
uint64_t ps_MachineMemory() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

static void limits_init() {
    if (!g_limits_set) {
        ps_LimitsDefault(&ps_limits);
        g_limits_set = true;
    }
}

void ps_NoteRunning(PsProcess* p) { g_running = p; }
PsProcess* ps_RunningProcess() { return g_running; }

// Works in two stages. With the default budget of 64 MB, use of 65 MB marks the running process
// fatal but lets the allocation through, so the current step can finish on sound data; use above
// 72 MB throws. A fatal error already noted is kept, so the first cause is the one reported.
static void over_budget() {
    limits_init();
    if (g_used > ps_limits.memory + kReserve) throw PsOutOfMemory{};
    if (g_used > ps_limits.memory && g_running && !g_running->fatal) g_running->fatal = PSERR_VMERROR;
}

// Puts n at the start of the raw block and returns the address kHeader bytes further on. The
// result is never null, as failure throws PsOutOfMemory, and its bytes are not cleared. Release it
// with ps_Free, not std::free, because the pointer is not the one malloc gave.
void* ps_Alloc(size_t n) {
    void* raw = std::malloc(n + kHeader);
    if (!raw) throw PsOutOfMemory{};
    *static_cast<size_t*>(raw) = n;
    // Counted before the check, so that the block just made is part of what over_budget judges.
    g_used += n;
    over_budget();
    return static_cast<char*>(raw) + kHeader;
}

void* ps_Calloc(size_t n) {
    void* p = ps_Alloc(n);
    std::memset(p, 0, n);
    return p;
}

// A null p makes a new block. Bytes gained by growing are not cleared, and the block may move, so
// pointers into the old one are void afterwards.
void* ps_Realloc(void* p, size_t n) {
    if (!p) return ps_Alloc(n);
    char* raw = static_cast<char*>(p) - kHeader;
    size_t old = *reinterpret_cast<size_t*>(raw);
    void* nr = std::realloc(raw, n + kHeader);
    if (!nr) throw PsOutOfMemory{};
    *static_cast<size_t*>(nr) = n;
    // The old size is taken off before the new one is added. It is part of g_used, so the unsigned
    // difference cannot wrap.
    g_used = g_used - old + n;
    over_budget();
    return static_cast<char*>(nr) + kHeader;
}

// Reads the size back from the header to lower g_used, so it accepts just what ps_Alloc, ps_Calloc
// or ps_Realloc returned. Null is ignored, which lets cleanup code pass fields that were never
// filled.
void ps_Free(void* p) {
    if (!p) return;
    char* raw = static_cast<char*>(p) - kHeader;
    g_used -= *reinterpret_cast<size_t*>(raw);
    std::free(raw);
}

char* ps_Strdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(ps_Alloc(n));
    std::memcpy(d, s, n);
    return d;
}

size_t ps_MemUsed() { return g_used; }

// ---- streams -------------------------------------------------------------------------
int (*ps_ReadAbortHook)(PsStream* s) = nullptr;

// The stream keeps its own copy, so the caller may drop data at once.
PsStream* ps_StreamMemory(const void* data, size_t len) {
    PsStream* s = static_cast<PsStream*>(ps_Calloc(sizeof(PsStream)));
    // An empty stream still gets one byte: the readers take a non-null mem as the sign of a memory
    // stream, and without it they would go on to look for a file.
    s->mem = static_cast<unsigned char*>(ps_Alloc(len ? len : 1));
    if (len) std::memcpy(s->mem, data, len);
    s->len = len;
    s->readable = true;
    return s;
}

// A writable stream with a null fp is a sink, whose writes ps_StreamWrite reports as done. With
// own set, ps_StreamClose closes fp too; otherwise fp stays the caller's.
PsStream* ps_StreamFile(FILE* fp, bool readable, bool writable, bool own) {
    PsStream* s = static_cast<PsStream*>(ps_Calloc(sizeof(PsStream)));
    s->fp = fp;
    s->readable = readable;
    s->writable = writable;
    s->own_fp = own;
    return s;
}

void ps_StreamClose(PsStream* s) {
    if (!s) return;
    if (s->fp && s->own_fp) std::fclose(s->fp);
    ps_Free(s->mem);
    ps_Free(s);
}

// Returns -1 for every reason to stop: end of data, an unreadable or null stream, a used-up
// remaining count on a limited stream, or the abort hook returning 0.
int ps_ReadChar(PsStream* s) {
    if (!s || !s->readable) return -1;
    if (s->mem) return s->pos < s->len ? s->mem[s->pos++] : -1;
    if (!s->fp) return -1;
    if (s->limited && s->remaining == 0) return -1;
    int c = getc_unlocked(s->fp);   // one thread reads a stream
    if (c != EOF && s->limited) s->remaining--;
    // The hook is asked after the character was taken from the file. On a 0 that character is
    // dropped and the caller sees the end of data. Memory streams return earlier and do not ask
    // it.
    if (c != EOF && ps_ReadAbortHook && ps_ReadAbortHook(s) == 0) return -1;
    return c;
}

// Undoes the last ps_ReadChar. On a memory stream it steps back and does not store c, so c must be
// the character just read. Passing on a -1 from the end of data changes nothing.
void ps_UnreadChar(PsStream* s, int c) {
    if (!s || c < 0) return;
    if (s->mem) {
        if (s->pos > 0) s->pos--;
    } else if (s->fp) {
        std::ungetc(c, s->fp);
        // Gives back the unit ps_ReadChar took; without it a limited stream would end one
        // character early for each one put back.
        if (s->limited) s->remaining++;
    }
}

// Counts in items, as fread does. With 10 bytes left in memory and items of 4 bytes, at most 2
// items are copied and the last 2 bytes stay unread.
size_t ps_ReadBlock(void* buf, size_t size, size_t count, PsStream* s) {
    if (!s || !s->readable || size == 0) return 0;
    if (s->mem) {
        size_t avail = (s->len - s->pos) / size;
        size_t n = count < avail ? count : avail;
        std::memcpy(buf, s->mem + s->pos, n * size);
        s->pos += n * size;
        return n;
    }
    if (!s->fp) return 0;
    // Clipped to whole items within the limit, so fread cannot run past the end of the section: 10
    // bytes remaining at size 4 allow 2.
    if (s->limited && count > s->remaining / size) count = s->remaining / size;
    size_t n = std::fread(buf, size, count, s->fp);
    if (s->limited) s->remaining -= n * size;
    // The hook is asked just after a full read. When it answers 0 the caller is told that nothing
    // was read, although buf has been written and the file has moved on.
    if (n == count && ps_ReadAbortHook && ps_ReadAbortHook(s) == 0) return 0;
    return n;
}

size_t ps_StreamWrite(PsStream* s, const void* data, size_t len) {
    if (!s || !s->writable) return 0;
    if (!s->fp) return len;   // a sink takes everything
    return std::fwrite(data, 1, len, s->fp);
}

// Formats into 512 bytes, so at most 511 characters of one call reach the stream. vsnprintf
// returns the length the full text would have had, say 600, and so the length is clipped before
// writing. Text of unknown length goes through ps_PrintStringChars instead.
void ps_StreamPrintf(PsStream* s, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    ps_StreamWrite(s, buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

void ps_StreamFlush(PsStream* s) {
    if (s && s->fp && s->writable) std::fflush(s->fp);
}

// ---- type table -------------------------------------------------------------------------
namespace {
// One row per object type, indexed by the type number. A type with no function for a slot has null
// there. type_dict is the dictionary ps_DictLookup falls back on when an object of that type lacks
// a key.
struct PsTypeEntry {
    void (*print)(PsStream*, const PsObject*, int);
    void (*free)(PsObject*);
    int (*compare)(const PsObject*, const PsObject*);
    PsHandler exec;
    uint32_t (*hash)(const PsObject*);
    PsObject* type_dict;
    const char* name;
};
PsTypeEntry g_types[64];
// Fallback entries shared by all PS_PROC objects. It is made once and kept when ps_InitTypes runs
// again.
PsObject g_proc_entries = {};
// Indexed by type number, so the order must follow that of the PS_ type constants.
const char* const kTypeNames[PS_NTYPES] = {
    "invalidtype", "nulltype", "marktype", "integertype", "realtype", "nametype",
    "operatortype", "booleantype", "magictype", "stringtype", "arraytype", "dicttype",
    "proctype", "filetype", "eoftype", "obptrtype"};
}  // namespace
static void print_dict(PsStream* s, const PsObject* o, int depth);

const char* ps_TypeName(int type) { return type >= 0 && type < PS_NTYPES ? kTypeNames[type] : "invalidtype"; }
PsObject* ps_TypeDict(int type) { return type >= 0 && type < 64 ? g_types[type].type_dict : nullptr; }

// Must run before the last reference to any composite object is dropped, because drain_dying calls
// the free slot without a null test. Creating objects does not need the table, which is why
// psi_Start can make the system dictionary first. The result shares the body of g_proc_entries and
// carries no reference of its own.
PsObject ps_InitTypes() {
    std::memset(g_types, 0, sizeof g_types);
    for (int t = 0; t < PS_NTYPES; ++t) {
        g_types[t].print = ps_PrintObject;
        g_types[t].compare = ps_CompareObjects;
        g_types[t].hash = ps_HashObject;
        g_types[t].name = kTypeNames[t];
    }
    g_types[PS_STRING].free = ps_FreeBody;
    g_types[PS_STRING].exec = ps_op_string_exec;
    g_types[PS_ARRAY].free = ps_FreeBody;
    g_types[PS_ARRAY].exec = ps_op_array_exec;
    g_types[PS_DICT].free = ps_FreeBody;
    g_types[PS_DICT].print = print_dict;
    g_types[PS_PROC].free = ps_ProcessFree;
    g_types[PS_FILE].free = ps_FreeBody;
    g_types[PS_FILE].exec = ps_op_file_exec;
    // A second start finds the dictionary still there. Making a new one would lose the old body
    // and what was defined in it.
    if (ps_Type(g_proc_entries) != PS_DICT) ps_ObjectInit(&g_proc_entries, PS_DICT);
    g_types[PS_PROC].type_dict = &g_proc_entries;
    return g_proc_entries;
}

PsHandler ps_TypeExec(int type) { return type >= 0 && type < 64 ? g_types[type].exec : nullptr; }

// ---- names -----------------------------------------------------------------------------------
// Two tables of interned names.  The base table holds the names made
// outside any run (operator names, the prologue's); it lives as long as
// the program.  Each run has its own table in its record (the arena),
// whose texts count against the run's memory budget and are freed with
// the run, so nothing one file names outlives it or slows later imports.
// Both are open-addressed tables hashed with FNV-1a that double when
// half full.
namespace {
// A null text marks an empty slot. The hash is kept so that growing the table need not read the
// texts again.
struct NameSlot {
    uint32_t hash;
    char* text;
};
// cap is 0 or a power of two (256, then doubled), so masking with cap - 1 picks a slot. bytes
// counts the texts with their end zeros, not the slots.
struct NameTable {
    NameSlot* slots;
    uint32_t cap, count;
    size_t bytes;
};
NameTable g_base_names = {};

uint32_t name_hash(const char* text, size_t* len) {
    uint32_t h = 2166136261u;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    for (; *c; ++c) h = (h ^ *c) * 16777619u;
    *len = size_t(c - reinterpret_cast<const unsigned char*>(text));
    return h;
}

// Probes from the hash's own slot until the text or an empty slot turns up. The loop ends because
// name_add keeps at least half the slots empty. Comparing hashes first spares most calls of
// strcmp.
const char* name_find(const NameTable& t, const char* text, uint32_t h) {
    if (!t.cap) return nullptr;
    for (uint32_t i = h & (t.cap - 1);; i = (i + 1) & (t.cap - 1)) {
        const NameSlot& s = t.slots[i];
        if (!s.text) return nullptr;
        if (s.hash == h && std::strcmp(s.text, text) == 0) return s.text;
    }
}

// Expects a free slot to exist and the text to be absent; it checks neither.
void name_place(NameSlot* slots, uint32_t cap, uint32_t h, char* text) {
    uint32_t i = h & (cap - 1);
    while (slots[i].text) i = (i + 1) & (cap - 1);
    slots[i].hash = h;
    slots[i].text = text;
}

// Adds a text known to be absent; `counted`: through the run's budget.
char* name_add(NameTable& t, const char* text, size_t n, uint32_t h, bool counted) {
    // Run names go through ps_Alloc and carry a size header, base names come from malloc and have
    // none. The two kinds must be freed by their own functions.
    auto alloc = [&](size_t size) -> void* {
        if (counted) return ps_Alloc(size);
        void* m = std::malloc(size);
        if (!m) throw PsOutOfMemory{};
        return m;
    };
    // Tested before the name goes in: 256 slots take 128 names, and the 129th gives 258 > 256 and
    // doubles the table. A table with no slots takes this path on its first name.
    if (2 * (t.count + 1) > t.cap) {
        uint32_t cap = t.cap ? 2 * t.cap : 256;
        auto* slots = static_cast<NameSlot*>(alloc(sizeof(NameSlot) * cap));
        std::memset(slots, 0, sizeof(NameSlot) * cap);
        // The slots move but the texts do not, so name pointers already held by objects stay valid
        // and keep their hash.
        for (uint32_t i = 0; i < t.cap; ++i)
            if (t.slots[i].text) name_place(slots, cap, t.slots[i].hash, t.slots[i].text);
        if (counted) ps_Free(t.slots);
        else std::free(t.slots);
        t.slots = slots;
        t.cap = cap;
    }
    char* copy = static_cast<char*>(alloc(n + 1));
    std::memcpy(copy, text, n + 1);
    name_place(t.slots, t.cap, h, copy);
    t.count++;
    t.bytes += n + 1;
    return copy;
}

// Fits just the run's table, since ps_Free reads a header that the base table's blocks do not
// have. Afterwards the table is empty and can be used again.
void name_table_free(NameTable& t) {
    for (uint32_t i = 0; i < t.cap; ++i) ps_Free(t.slots[i].text);
    ps_Free(t.slots);
    t = NameTable{};
}
}  // namespace

// ---- the run arena ---------------------------------------------------------------------------
// The record of the run in progress: every body made during it, the
// blocks its frames own outside bodies, and its own names.
namespace {
// bodies is a doubly linked list through the bodies' arena links. aux maps each extra block to its
// kind: 1 is a PsDictSnapshot, whose pairs are a second block to free; other kinds are freed as
// they are.
struct PsRunRecord {
    bool on;
    PsBody* bodies;
    std::unordered_map<void*, int> aux;
    NameTable names;
};
PsRunRecord g_run = {};
// Bodies whose count reached zero, waiting to be freed (see ps_ObjectUnref).
PsBody* g_dying = nullptr;
// True while drain_dying is at work. A release made meanwhile just queues its body, and the loop
// already running picks it up.
bool g_draining = false;

// The type is set even outside a run, because drain_dying knows a body by nothing else. Bodies
// made outside a run are not linked, so ps_ArenaSweep leaves the system dictionary and the
// prologue's objects alone.
void arena_link(PsBody* b, int type) {
    b->type = uint8_t(type);
    if (!g_run.on) return;
    b->arena_next = g_run.bodies;
    if (g_run.bodies) g_run.bodies->arena_prev = b;
    g_run.bodies = b;
    b->arena_prev = nullptr;
}

// Harmless on a body that is not linked: both links are null and it is not the head, so nothing
// changes. ps_FreeBody relies on this, as ps_ObjectUnref has usually unlinked the body before.
void arena_unlink(PsBody* b) {
    if (b->arena_prev) b->arena_prev->arena_next = b->arena_next;
    else if (g_run.bodies == b) g_run.bodies = b->arena_next;
    if (b->arena_next) b->arena_next->arena_prev = b->arena_prev;
    b->arena_prev = b->arena_next = nullptr;
}

// Frees the entries without releasing keys and values. During a sweep their bodies are on the list
// themselves and may already be gone, so touching a count here could write to freed memory.
// free_chain is the counterpart for normal use.
void free_entries_raw(PsDictEntry* e) {
    while (e) {
        PsDictEntry* next = e->next;
        ps_Free(e);
        e = next;
    }
}

void free_table_raw(PsDictTable* t) {
    if (!t) return;
    if (t->mode == 1) {
        for (uint32_t i = 0; i < t->nchains; ++i) free_entries_raw(t->chains[i]);
        ps_Free(t->chains);
    } else {
        free_entries_raw(t->list);
    }
    ps_Free(t);
}
}  // namespace

// Comes before anything the run creates, even its copy of the system dictionary: bodies and new
// names made from here on belong to the run and go in ps_ArenaSweep.
void ps_ArenaBegin() {
    g_run.on = true;
}

void ps_ArenaUnlink(PsBody* b) { arena_unlink(b); }

void ps_ArenaAuxAdd(void* block, int kind) {
    if (g_run.on && block) g_run.aux[block] = kind;
}

// Call this before freeing a recorded block by hand, or the sweep would free it a second time.
void ps_ArenaAuxRemove(void* block) {
    if (block) g_run.aux.erase(block);
}

// Ends the run and frees all that was made in it, whatever the counts say; even a body with a
// saturated count goes, as it is still linked. No object of the run may be used afterwards, so
// run_guarded first drops the graphics state's objects and the dictionary copy.
void ps_ArenaSweep() {
    g_run.on = false;
    // Bodies still waiting to be freed (memory ran out while a release
    // was freeing) are garbage like the rest.
    while (g_dying) {
        // The waiting list uses arena_next alone. Each body is put back at the head of the arena
        // list with both links set, so that the loop below frees it too.
        PsBody* b = g_dying;
        g_dying = b->arena_next;
        b->arena_prev = nullptr;
        b->arena_next = g_run.bodies;
        if (g_run.bodies) g_run.bodies->arena_prev = b;
        g_run.bodies = b;
    }
    g_draining = false;
    // Every body left is garbage: free each one's own storage only.
    while (g_run.bodies) {
        PsBody* b = g_run.bodies;
        g_run.bodies = b->arena_next;
        switch (b->type) {
        case PS_STRING:
            ps_Free(static_cast<PsStringBody*>(b)->data);
            break;
        case PS_ARRAY:
            ps_Free(static_cast<PsArrayBody*>(b)->elems);
            break;
        case PS_DICT:
            free_table_raw(static_cast<PsDictBody*>(b)->table);
            break;
        case PS_PROC: {
            auto* d = static_cast<PsDictBody*>(b);
            free_table_raw(d->table);
            // The process's stacks are freed as plain blocks. What they refer to is on the list in
            // its own right, so nothing is released through them.
            if (PsProcess* p = d->proc) {
                ps_ScannerFreeRaw(&p->scanner);
                ps_Free(p->es);
                ps_Free(p->os);
                ps_Free(p->ds);
                ps_Free(p);
            }
            break;
        }
        case PS_FILE: {
            auto* f = static_cast<PsFileBody*>(b);
            ps_StreamClose(f->stream);
            ps_Free(f->name);
            ps_Free(f->mode);
            break;
        }
        default:
            break;
        }
        ps_Free(b);
    }
    for (auto& [block, kind] : g_run.aux) {
        if (kind == 1) ps_Free(static_cast<PsDictSnapshot*>(block)->pairs);
        ps_Free(block);
    }
    g_run.aux.clear();
    // No object of the run is left to name anything.
    name_table_free(g_run.names);
}

// One text has one pointer for as long as its table lives, which is what lets names be compared by
// address. The base table is searched first and does not grow during a run, so a text cannot end
// up in both tables. Outside a run a new name goes to the base table.
const char* ps_InternName(const char* text) {
    size_t n = 0;
    uint32_t h = name_hash(text, &n);
    if (const char* t = name_find(g_base_names, text, h)) return t;
    if (!g_run.on) return name_add(g_base_names, text, n, h, false);
    if (const char* t = name_find(g_run.names, text, h)) return t;
    limits_init();
    // Both tables count towards the limit. Passing it marks the process fatal, yet the name is
    // still added, so the caller gets a usable pointer and the run ends later.
    if (ps_NameBytes() + n + 1 > ps_limits.name_bytes && g_running && !g_running->fatal)
        g_running->fatal = PSERR_VMERROR;
    return name_add(g_run.names, text, n, h, true);
}

size_t ps_NameBytes() { return g_base_names.bytes + g_run.names.bytes; }

// ---- objects -------------------------------------------------------------------------------
void ps_ObjectInit(PsObject* o, int type) {
    // Keeps the other flag bits of o->type, so the object must be initialised beforehand. A body
    // it already had is not released.
    o->type = (o->type & ~uint32_t(PS_TYPE_MASK | PS_EXEC)) | uint32_t(type);
    o->b.ptr = nullptr;
    switch (type) {
    case PS_STRING: {
        auto* b = static_cast<PsStringBody*>(ps_Calloc(sizeof(PsStringBody)));
        b->refs = 1;
        o->b.body = b;
        break;
    }
    case PS_ARRAY: {
        auto* b = static_cast<PsArrayBody*>(ps_Calloc(sizeof(PsArrayBody)));
        b->refs = 1;
        o->b.body = b;
        break;
    }
    case PS_DICT:
    case PS_PROC: {
        auto* b = static_cast<PsDictBody*>(ps_Calloc(sizeof(PsDictBody)));
        b->refs = 1;
        b->table = ps_TableNew();
        o->b.body = b;
        break;
    }
    case PS_FILE: {
        auto* b = static_cast<PsFileBody*>(ps_Calloc(sizeof(PsFileBody)));
        b->refs = 1;
        o->b.body = b;
        break;
    }
    default:
        // Simple types have no body, so there is nothing to count or link.
        return;
    }
    arena_link(o->b.body, type);
}

PsObject* ps_ObjectNew(int type) {
    PsObject* o = static_cast<PsObject*>(ps_Calloc(sizeof(PsObject)));
    ps_ObjectInit(o, type);
    return o;
}

// The count stops at UINT32_MAX rather than wrapping to 0, and ps_ObjectUnref leaves such a body
// alone. Types without a body pass through unchanged.
void ps_ObjectRef(const PsObject* o) {
    if (ps_IsComposite(ps_Type(*o)) && o->b.body && o->b.body->refs != UINT32_MAX) o->b.body->refs++;
}

// Bodies whose count reached zero wait in a list (linked through their
// arena links, which are free once they leave the arena) and are freed
// one at a time by the outermost release: freeing an array of arrays of
// arrays never recurses, however deep the nesting.
namespace {
void drain_dying() {
    g_draining = true;
    // Resets the flag even when a free function throws. If it stayed true, later releases would
    // queue bodies that no loop ever frees.
    struct Reset {
        ~Reset() { g_draining = false; }
    } reset;
    while (g_dying) {
        PsBody* b = g_dying;
        // The body leaves the queue before it is freed, because freeing it may push more bodies on
        // the front. Its link is then cleared so that the unlink in ps_FreeBody does not touch the
        // neighbour in the queue.
        g_dying = b->arena_next;
        b->arena_next = nullptr;
        PsObject o = {};
        o.type = b->type;
        o.b.body = b;
        g_types[b->type].free(&o);
    }
}
}  // namespace

// For an array inside an array, the outer release queues the outer body and starts the drain;
// ps_FreeBody then releases the inner one, which is just queued, and the same loop frees it next.
// The object's pointer is cleared only when this was the last reference.
void ps_ObjectUnref(PsObject* o) {
    int t = ps_Type(*o);
    if (!ps_IsComposite(t) || !o->b.body) return;
    PsBody* b = o->b.body;
    if (b->refs == UINT32_MAX) return;   // saturated: kept for good
    if (--b->refs != 0) return;
    // Has to come first: the next line reuses arena_next for the waiting list, and the neighbours
    // in the arena would otherwise keep pointing at this body.
    arena_unlink(b);
    b->arena_next = g_dying;
    g_dying = b;
    o->b.ptr = nullptr;
    if (!g_draining) drain_dying();
}

// Frees a body whose count is zero, called through the type table. PS_PROC has its own function
// there, ps_ProcessFree.
void ps_FreeBody(PsObject* o) {
    arena_unlink(o->b.body);
    switch (ps_Type(*o)) {
    case PS_STRING: {
        auto* b = static_cast<PsStringBody*>(o->b.body);
        ps_Free(b->data);
        ps_Free(b);
        break;
    }
    case PS_ARRAY: {
        auto* b = static_cast<PsArrayBody*>(o->b.body);
        // Runs over the whole body, not the part this object shows, since every element holds a
        // reference.
        for (uint32_t i = 0; i < b->count; ++i) ps_ObjectUnref(&b->elems[i]);
        ps_Free(b->elems);
        ps_Free(b);
        break;
    }
    case PS_DICT: {
        ps_DictFreeTable(o);
        ps_Free(o->b.body);
        break;
    }
    case PS_FILE: {
        auto* b = static_cast<PsFileBody*>(o->b.body);
        ps_StreamClose(b->stream);
        ps_Free(b->mode);
        ps_Free(b->name);
        ps_Free(b);
        break;
    }
    default:
        break;
    }
    o->b.ptr = nullptr;
}

PsObject ps_MakeInt(int32_t v) { PsObject o = {}; o.type = PS_INTEGER; o.v.i = v; return o; }
PsObject ps_MakeReal(float v) { PsObject o = {}; o.type = PS_REAL; o.v.f = v; return o; }
PsObject ps_MakeBool(bool v) { PsObject o = {}; o.type = PS_BOOLEAN; o.v.i = v ? 1 : 0; return o; }
PsObject ps_MakeNull() { PsObject o = {}; o.type = PS_NULL; return o; }

// The text belongs to the name table, not to the object. A name first seen during a run is
// therefore gone after the sweep, while reference counting does nothing for names.
PsObject ps_MakeName(const char* text, bool exec) {
    PsObject o = {};
    o.type = PS_NAME | (exec ? PS_EXEC : 0);
    o.v.name = ps_InternName(text);
    return o;
}

// Copies the bytes; a null data gives len zero bytes. At least one byte is allocated, so even an
// empty string has a non-null data pointer.
PsObject ps_MakeString(const void* data, size_t len) {
    PsObject o = {};
    ps_ObjectInit(&o, PS_STRING);
    auto* b = static_cast<PsStringBody*>(o.b.body);
    b->data = static_cast<unsigned char*>(ps_Calloc(len ? len : 1));
    if (data && len) std::memcpy(b->data, data, len);
    b->size = uint32_t(len);
    ps_SetWin(o, 0, uint32_t(len));
    return o;
}

PsObject ps_MakeArray(uint32_t n) {
    PsObject o = {};
    ps_ObjectInit(&o, PS_ARRAY);
    auto* b = static_cast<PsArrayBody*>(o.b.body);
    if (n) {
        b->elems = static_cast<PsObject*>(ps_Calloc(sizeof(PsObject) * n));
        // Cleared memory would leave type 0, which is the invalid type and not null. With n = 0
        // there is no block at all and ps_ArrayData returns null.
        for (uint32_t i = 0; i < n; ++i) b->elems[i].type = PS_NULL;
    }
    b->count = n;
    ps_SetWin(o, 0, n);
    return o;
}

PsObject ps_MakeDict() {
    PsObject o = {};
    ps_ObjectInit(&o, PS_DICT);
    return o;
}

// Adds the object's own offset, since several objects may show different parts of one body. The
// matching length is ps_Len of the object, not the size of the body.
unsigned char* ps_StringData(const PsObject* o) {
    auto* b = static_cast<PsStringBody*>(o->b.body);
    return b && b->data ? b->data + ps_Off(*o) : nullptr;
}

PsObject* ps_ArrayData(const PsObject* o) {
    auto* b = static_cast<PsArrayBody*>(o->b.body);
    return b && b->elems ? b->elems + ps_Off(*o) : nullptr;
}

// Must agree with ps_CompareObjects: keys that compare equal have to land in the same chain.
// Composite objects hash by the address of their body, so two strings with equal text are
// different keys.
uint32_t ps_HashObject(const PsObject* o) {
    switch (ps_Type(*o)) {
    case PS_INTEGER: case PS_REAL: case PS_OPERATOR:
        return o->v.win;
    case PS_OBPTR:
        return uint32_t(reinterpret_cast<uintptr_t>(o->v.ptr));
    case PS_NAME: {
        // Name texts are 16-byte aligned: the low four bits say nothing,
        // and higher bits are folded in for tables of many chains.
        uintptr_t a = reinterpret_cast<uintptr_t>(o->v.name);
        // Example: a text at 0x1230 gives 0x123 ^ 0 = 0x123, which in a table of 64 chains is
        // chain 35. Interned texts do not move, so the value holds for the life of the name.
        return uint32_t(a >> 4) ^ uint32_t(a >> 14);
    }
    case PS_BOOLEAN:
        return 1;
    case PS_MAGIC: case PS_STRING: case PS_ARRAY: case PS_DICT: case PS_PROC: case PS_FILE:
        return uint32_t(reinterpret_cast<uintptr_t>(o->b.ptr) >> 4);
    default:
        return 0;
    }
}

static int cmp3(uintptr_t a, uintptr_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

int ps_CompareObjects(const PsObject* a, const PsObject* b) {
    int ta = ps_Type(*a), tb = ps_Type(*b);
    // Types are ranked before values and numbers are not converted, so the integer 1 and the real
    // 1.0 are two different dictionary keys.
    if (ta != tb) return ta < tb ? -1 : 1;
    switch (ta) {
    case PS_INTEGER:
        return a->v.i == b->v.i ? 0 : (a->v.i < b->v.i ? -1 : 1);
    case PS_OPERATOR:
        return cmp3(reinterpret_cast<uintptr_t>(a->v.op), reinterpret_cast<uintptr_t>(b->v.op));
    case PS_REAL:
        return a->v.f == b->v.f ? 0 : (a->v.f > b->v.f ? 1 : -1);
    case PS_NAME:
        // Equal texts share a pointer, so the texts are read just to order two different names.
        return a->v.name == b->v.name ? 0 : std::strcmp(a->v.name, b->v.name);
    case PS_BOOLEAN:
        return a->v.i == b->v.i ? 0 : cmp3(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
    case PS_STRING: case PS_ARRAY: case PS_DICT: case PS_PROC: case PS_FILE:
        return cmp3(reinterpret_cast<uintptr_t>(a->b.ptr), reinterpret_cast<uintptr_t>(b->b.ptr));
    case PS_OBPTR:
        return cmp3(reinterpret_cast<uintptr_t>(a->v.ptr), reinterpret_cast<uintptr_t>(b->v.ptr));
    default:
        return 0;
    }
}

// ---- printing ---------------------------------------------------------------------------
// Printing charges every object and every 32 characters it writes as
// work (ps_ChargeWork) and stops when the run must end: a shared array
// printed deep, or a large operand stack, cannot keep one operator busy.
void ps_PrintStringChars(PsStream* s, const PsObject* o) {
    const unsigned char* d = ps_StringData(o);
    uint32_t n = ps_Len(*o);
    // Paid before any output. A string under 32 characters costs nothing here, and if the charge
    // is refused not a single character is written.
    if (!ps_ChargeWork(n / 32)) return;
    for (uint32_t i = 0; i < n && d; ++i) {
        unsigned c = d[i];
        char buf[8];
        size_t len = 0;
        switch (c) {
        case '\b': len = 2; std::memcpy(buf, "\\b", 2); break;
        case '\t': len = 2; std::memcpy(buf, "\\t", 2); break;
        case '\n': len = 2; std::memcpy(buf, "\\n", 2); break;
        case '\f': len = 2; std::memcpy(buf, "\\f", 2); break;
        case '\r': len = 2; std::memcpy(buf, "\\r", 2); break;
        default:
            if (c >= 0x20 && c <= 0x7E) { buf[0] = char(c); len = 1; }
            else len = size_t(std::snprintf(buf, sizeof buf, "\\%03u", c));
        }
        ps_StreamWrite(s, buf, len);
    }
}

// depth is the number of array levels still written out. At depth 2 the array [1 [2 3]] prints as
// [1 array[2]], because the inner one is reached at depth 1. The clamp to 100 bounds the
// recursion, so an array that contains itself ends too.
void ps_PrintObject(PsStream* s, const PsObject* o, int depth) {
    if (!ps_ChargeWork(1)) return;
    if (depth > 100) depth = 100;
    switch (ps_Type(*o)) {
    case PS_INVALID: ps_StreamPrintf(s, "--invalid--"); break;
    case PS_NULL: ps_StreamPrintf(s, "null"); break;
    case PS_MARK: ps_StreamPrintf(s, "marker"); break;
    case PS_INTEGER: ps_StreamPrintf(s, "%d", o->v.i); break;
    case PS_REAL: ps_StreamPrintf(s, "%f", double(o->v.f)); break;
    case PS_NAME: ps_StreamPrintf(s, ps_IsExec(*o) ? "%s" : "/%s", o->v.name); break;
    case PS_OPERATOR: ps_StreamPrintf(s, "'%s'", o->b.opname); break;
    case PS_BOOLEAN: ps_StreamPrintf(s, o->v.i ? "true" : "false"); break;
    case PS_MAGIC: ps_StreamPrintf(s, "--magic type--"); break;
    case PS_DICT: print_dict(s, o, depth); break;
    case PS_STRING:
        ps_StreamPrintf(s, "(");
        ps_PrintStringChars(s, o);
        ps_StreamPrintf(s, ")");
        break;
    case PS_ARRAY: {
        bool x = ps_IsExec(*o);
        if (depth <= 1) {
            ps_StreamPrintf(s, x ? "array{%u}" : "array[%u]", ps_Len(*o));
            break;
        }
        ps_StreamPrintf(s, x ? "{" : "[");
        const PsObject* e = ps_ArrayData(o);
        // Checked for each element, because a nested print may have used up the run. The closing
        // bracket is still written.
        for (uint32_t i = 0; i < ps_Len(*o) && !(g_running && g_running->fatal); ++i) {
            if (i) ps_StreamPrintf(s, " ");
            g_types[ps_Type(e[i])].print(s, &e[i], depth - 1);
        }
        ps_StreamPrintf(s, x ? "}" : "]");
        break;
    }
    case PS_PROC: {
        auto* b = static_cast<PsDictBody*>(o->b.body);
        ps_StreamPrintf(s, "proc(0x%lx, ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b->proc)));
        if (b->proc && ps_Type(b->proc->name) == PS_STRING) {
            ps_StreamPrintf(s, "'");
            ps_PrintStringChars(s, &b->proc->name);
            ps_StreamPrintf(s, "', ");
        }
        ps_StreamPrintf(s, "the_only_proc");
        if (ps_DictLookup(o, &ps_name_ParentDictArray)) {
            ps_StreamPrintf(s, ", ");
            print_dict(s, o, depth);
        }
        ps_StreamPrintf(s, ")");
        break;
    }
    case PS_FILE: {
        auto* b = static_cast<PsFileBody*>(o->b.body);
        if (depth <= 1) ps_StreamPrintf(s, "file()");
        else ps_StreamPrintf(s, "file('%s', '%s')", b->name ? b->name : "", b->mode ? b->mode : "");
        break;
    }
    case PS_OBPTR:
        ps_StreamPrintf(s, "obptr(0x%lx)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o->v.ptr)));
        break;
    default:
        ps_StreamPrintf(s, "-- ???? --");
    }
}

// Prints a summary, not the entries. A dictionary whose ParentDictArray is itself a dictionary
// counts as an instance and takes its ClassName from there. One without a ClassName shows the
// address of its table and its number of entries.
static void print_dict(PsStream* s, const PsObject* o, int /*depth*/) {
    if (!ps_ChargeWork(1)) return;
    const PsObject* cls = o;
    bool instance = false;
    const PsObject* parent = ps_DictLookup(o, &ps_name_ParentDictArray);
    if (parent && ps_IsDictLike(*parent)) {
        cls = parent;
        instance = true;
    }
    const PsObject* cname = ps_DictLookup(cls, &ps_name_ClassName);
    auto* b = static_cast<PsDictBody*>(o->b.body);
    if (!cname) {
        ps_StreamPrintf(s, "dict[0x%lx/%d]", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b->table)),
                        b->count);
        return;
    }
    if (instance) ps_StreamPrintf(s, "instance(");
    ps_StreamPrintf(s, "class(");
    PsObject tmp = *cname;
    // Marked executable on a copy, so that the name prints without its slash and the stored value
    // stays as it is.
    tmp.type |= PS_EXEC;
    int t = ps_Type(tmp);
    if (t == PS_DICT || t == PS_PROC) ps_StreamPrintf(s, "dict");   // no endless descent
    else g_types[t].print(s, &tmp, 1);
    ps_StreamPrintf(s, ")");
    if (instance) ps_StreamPrintf(s, ")");
}

// ---- dictionaries ----------------------------------------------------------------------------
PsDictTable* ps_TableNew() { return static_cast<PsDictTable*>(ps_Calloc(sizeof(PsDictTable))); }

// Returns the address of the head pointer, so callers can insert or unlink at the front. nchains
// is 64 times a power of four, so the mask picks a chain. A table in list mode has a single chain.
static PsDictEntry** chain_of(PsDictTable* t, const PsObject* key) {
    if (t->mode == 1) return &t->chains[ps_HashObject(key) & (t->nchains - 1)];
    return &t->list;
}

// Names are interned, so a name key matches by its pointer alone: the
// common lookup (an executable name in the dictionary stack) never
// compares the texts of the other names sharing its chain.
static PsDictEntry* find_entry(PsDictTable* t, const PsObject* key) {
    PsDictEntry* e = *chain_of(t, key);
    if (ps_Type(*key) == PS_NAME) {
        for (; e; e = e->next)
            if (ps_Type(e->key) == PS_NAME && e->key.v.name == key->v.name) return e;
        return nullptr;
    }
    for (; e; e = e->next)
        if (ps_CompareObjects(&e->key, key) == 0) return e;
    return nullptr;
}

// The result points into the entry and carries no reference. It survives growth of the table,
// which relinks entries without moving them, but not the removal of its key, and a new definition
// changes the value under it.
PsObject* ps_TableLookup(PsDictTable* t, const PsObject* key) {
    if (!t) return nullptr;
    PsDictEntry* e = find_entry(t, key);
    return e ? &e->value : nullptr;
}

// Takes over the caller's references to key and value. When the key exists, its entry keeps the
// key it has, so the one passed in is released along with the old value. Returns 1 just for a new
// entry, which is how ps_DictDefine keeps its count.
int ps_TableStore(PsDictTable* t, PsObject* key, PsObject* value) {
    PsDictEntry* e = find_entry(t, key);
    if (e) {
        ps_ObjectUnref(&e->value);
        ps_ObjectUnref(key);
        e->value = *value;
        return 0;
    }
    e = static_cast<PsDictEntry*>(ps_Alloc(sizeof(PsDictEntry)));
    PsDictEntry** head = chain_of(t, key);
    e->key = *key;
    e->value = *value;
    e->prev = nullptr;
    e->next = *head;
    if (*head) (*head)->prev = e;
    *head = e;
    return 1;
}

// Drops the references the entry held and returns 1, or 0 when the key is absent.
int ps_TableRemove(PsDictTable* t, const PsObject* key) {
    PsDictEntry* e = find_entry(t, key);
    if (!e) return 0;
    PsDictEntry** head = chain_of(t, key);
    if (e->prev) e->prev->next = e->next;
    else *head = e->next;
    if (e->next) e->next->prev = e->prev;
    ps_ObjectUnref(&e->key);
    ps_ObjectUnref(&e->value);
    ps_Free(e);
    return 1;
}

// Links a list of entries into the table's chains.
static void link_all(PsDictTable* t, PsDictEntry* e) {
    while (e) {
        // Read before the entry is relinked, as its next field is about to point into another
        // chain.
        PsDictEntry* next = e->next;
        PsDictEntry** head = &t->chains[ps_HashObject(&e->key) & (t->nchains - 1)];
        e->prev = nullptr;
        e->next = *head;
        if (*head) (*head)->prev = e;
        *head = e;
        e = next;
    }
}

void ps_TableRehash(PsDictTable* t) {
    if (t->mode != 0) return;
    // Allocated before the table is touched: if this throws, the table is still a complete list.
    t->chains = static_cast<PsDictEntry**>(ps_Calloc(sizeof(PsDictEntry*) * 64));
    t->nchains = 64;
    PsDictEntry* e = t->list;
    t->list = nullptr;
    t->mode = 1;
    link_all(t, e);
}

// Four times the chains, so that lookups in a large dictionary (the
// system dictionary, a prologue's) walk a few entries, not dozens.
static void grow_chains(PsDictTable* t) {
    const uint32_t old_n = t->nchains;
    // As in ps_TableRehash, the allocation comes first, so that a failure leaves the old chains in
    // place.
    auto* chains = static_cast<PsDictEntry**>(ps_Calloc(sizeof(PsDictEntry*) * old_n * 4));
    PsDictEntry** old = t->chains;
    t->chains = chains;
    t->nchains = old_n * 4;
    for (uint32_t i = 0; i < old_n; ++i) link_all(t, old[i]);
    ps_Free(old);
}

bool ps_IsDictLike(const PsObject& o) { return ps_Type(o) == PS_DICT || ps_Type(o) == PS_PROC; }

static PsDictBody* dict_body(const PsObject* d) { return static_cast<PsDictBody*>(d->b.body); }

// Takes over both references, so a caller that wants to keep key or value must take its own
// beforehand. dict has to be a dictionary or process with its table in place; this is not checked.
void ps_DictDefine(PsObject* dict, PsObject* key, PsObject* value) {
    PsDictBody* b = dict_body(dict);
    if (ps_TableStore(b->table, key, value)) b->count++;
    // The 20th entry turns the list into 64 chains. From then on the chains quadruple when they
    // hold more than 4 entries on average: the 257th entry gives 256 chains, the 1025th gives
    // 1024, and growth stops at 65536.
    if (b->count >= 20 && b->table->mode == 0) ps_TableRehash(b->table);
    else if (b->table->mode == 1 && uint32_t(b->count) > 4 * b->table->nchains && b->table->nchains < (1u << 16))
        grow_chains(b->table);
}

void ps_DictUndef(PsObject* dict, const PsObject* key) {
    PsDictBody* b = dict_body(dict);
    if (ps_TableRemove(b->table, key)) b->count--;
}

// The object's own entries win over those of its type. ps_InitTypes gives a type dictionary to
// PS_PROC alone, so a plain dictionary has no second place to look. The pointer returned is
// borrowed.
PsObject* ps_DictLookup(const PsObject* dict, const PsObject* key) {
    if (!ps_IsDictLike(*dict)) return nullptr;
    PsObject* v = ps_TableLookup(dict_body(dict)->table, key);
    if (v) return v;
    PsObject* td = ps_TypeDict(ps_Type(*dict));
    return td ? ps_TableLookup(dict_body(td)->table, key) : nullptr;
}

// Searches from the top of the dictionary stack down, so a later dictionary hides an earlier one.
// holder receives a plain copy without a reference, good while that dictionary stays on the stack.
PsObject* ps_LookupName(PsProcess* p, const PsObject* key, PsObject* holder) {
    for (uint32_t i = p->dtop; i-- > 0;) {
        PsObject* v = ps_DictLookup(&p->ds[i], key);
        if (v) {
            if (holder) *holder = p->ds[i];
            return v;
        }
    }
    return nullptr;
}

// Returns the stack slot itself, so the pointer holds just until the dictionary stack changes or
// is moved.
PsObject* ps_WhereDict(PsProcess* p, const PsObject* key) {
    for (uint32_t i = p->dtop; i-- > 0;)
        if (ps_DictLookup(&p->ds[i], key)) return &p->ds[i];
    return nullptr;
}

static void free_chain(PsDictEntry* e) {
    while (e) {
        PsDictEntry* next = e->next;
        ps_ObjectUnref(&e->key);
        ps_ObjectUnref(&e->value);
        ps_Free(e);
        e = next;
    }
}

void ps_DictFreeTable(PsObject* dict) {
    PsDictBody* b = dict_body(dict);
    PsDictTable* t = b->table;
    if (!t) return;
    // Detached first, so that nothing reached during the releases can look into a half-freed
    // table; a second call finds null and returns.
    b->table = nullptr;
    if (t->mode == 1) {
        for (uint32_t i = 0; i < t->nchains; ++i) free_chain(t->chains[i]);
        ps_Free(t->chains);
    } else {
        free_chain(t->list);
    }
    ps_Free(t);
}

// Calls fn on every entry of the table, chain by chain (the order a
// snapshot lists them in); false from fn stops the walk.  False when
// stopped.
static bool table_each(PsDictTable* t, bool (*fn)(void* ctx, PsObject* key, PsObject* value), void* ctx) {
    if (!t) return true;
    auto chain = [&](PsDictEntry* e) {
        for (; e; e = e->next)
            if (!fn(ctx, &e->key, &e->value)) return false;
        return true;
    };
    if (t->mode != 1) return chain(t->list);
    for (uint32_t i = 0; i < t->nchains; ++i)
        if (!chain(t->chains[i])) return false;
    return true;
}

// Walks the live table, so fn must not define or remove keys in this dictionary: growth would
// relink the entries under the walk. Use ps_DictSnapshot where that can happen. Entries of the
// type dictionary are not visited.
void ps_DictEach(const PsObject* dict, bool (*fn)(void* ctx, PsObject* key, PsObject* value), void* ctx) {
    table_each(dict_body(dict)->table, fn, ctx);
}

static uint32_t table_size(PsDictTable* t) {
    uint32_t n = 0;
    table_each(t, [](void* ctx, PsObject*, PsObject*) { return ++*static_cast<uint32_t*>(ctx), true; }, &n);
    return n;
}

// Appends the table's entries, each with a reference, to pairs sized for
// them; one unit of work is charged every 16 entries.  False when the
// run must end (the snapshot is then cut short).
static bool snapshot_table(PsDictTable* t, PsDictSnapshot* s) {
    return table_each(
        t,
        [](void* ctx, PsObject* key, PsObject* value) {
            auto* s = static_cast<PsDictSnapshot*>(ctx);
            s->pairs[2 * s->count] = *key;
            s->pairs[2 * s->count + 1] = *value;
            // The references keep key and value alive even if the dictionary drops or replaces the
            // entry while the snapshot is in use.
            ps_ObjectRef(key);
            ps_ObjectRef(value);
            s->count++;
            // The pair is stored and counted before the charge at the 16th, 32nd and so on, so a
            // snapshot cut short still has a count that matches its pairs.
            return (s->count & 15) != 0 || ps_ChargeWork(1);
        },
        s);
}

PsDictSnapshot* ps_DictSnapshot(const PsObject* dict, bool also_type) {
    auto* s = static_cast<PsDictSnapshot*>(ps_Calloc(sizeof(PsDictSnapshot)));
    // Recorded before the pairs are allocated, so that the sweep finds the block if memory runs
    // out further down.
    ps_ArenaAuxAdd(s, 1);
    PsObject* td = also_type ? ps_TypeDict(ps_Type(*dict)) : nullptr;
    // Sized once: the pairs of both tables in one block.
    uint64_t n = uint64_t(table_size(dict_body(dict)->table)) + (td ? table_size(dict_body(td)->table) : 0);
    if (n) s->pairs = static_cast<PsObject*>(ps_Alloc(sizeof(PsObject) * 2 * n));
    // The type's entries follow the object's own, and a key defined in both is listed twice. If
    // the first walk is cut short, the second is skipped.
    if (snapshot_table(dict_body(dict)->table, s) && td) snapshot_table(dict_body(td)->table, s);
    return s;
}

// Releases the two objects of each pair, then both blocks. The record in the arena goes first so
// that the sweep does not free them again.
void ps_DictSnapshotFree(PsDictSnapshot* s) {
    if (!s) return;
    ps_ArenaAuxRemove(s);
    for (uint32_t i = 0; i < 2 * s->count; ++i) ps_ObjectUnref(&s->pairs[i]);
    ps_Free(s->pairs);
    ps_Free(s);
}

namespace {
// The names operators were registered under, for the report of an error.
std::unordered_map<PsHandler, const char*>& operator_names() {
    static std::unordered_map<PsHandler, const char*> names;
    return names;
}
}  // namespace

const char* ps_OperatorName(PsHandler fn) {
    auto it = operator_names().find(fn);
    return it == operator_names().end() ? nullptr : it->second;
}

// Call this outside a run: the name then lands in the base table, and both the map and the
// operator value keep a pointer to its text. A handler registered under two names is reported
// under the later one, while each value prints its own.
void ps_RegisterOperator(PsObject* dict, const char* name, PsHandler fn) {
    PsObject key = ps_MakeName(name, false);
    operator_names()[fn] = key.v.name;
    PsObject val = {};
    val.type = uint32_t(PS_OPERATOR) | uint32_t(PS_EXEC);
    val.b.opname = key.v.name;
    val.v.op = fn;
    ps_DictDefine(dict, &key, &val);
}

// The value is worked out by fn at each read through ps_ReadValue; index tells fn which of its
// values is meant.
void ps_DefineMagic(PsObject* dict, const char* name, PsMagicFn fn, int index) {
    PsObject key = ps_MakeName(name, false);
    PsObject val = {};
    val.type = PS_MAGIC;
    val.b.magic = fn;
    val.v.i = index;
    ps_DictDefine(dict, &key, &val);
}

// Hands out a value the caller must release. For a magic entry the result comes from its function,
// called with 2 * index + 1, so index 3 is passed as 7, and that function's return code is passed
// on. Other values are copied with a new reference and 0.
int ps_ReadValue(PsProcess* p, const PsObject* value, PsObject* holder, PsObject* out) {
    if (ps_Type(*value) == PS_MAGIC) {
        *out = ps_MakeNull();
        return value->b.magic(p, 2 * value->v.i + 1, holder, out);
    }
    *out = *value;
    ps_ObjectRef(out);
    return 0;
}

// ---- quoting ------------------------------------------------------------------------------------
size_t ps_QuotedLength(const char* text) {
    // Starts with the two parentheses. The text a(b needs 2 + 1 + 2 + 1 = 6 characters; the end
    // zero is not counted, so the buffer must be one larger. The cases here must match those in
    // ps_QuoteString, or the literal is cut.
    size_t n = 2;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c == '(' || *c == ')' || *c == '\\') n += 2;
        else if (*c < 0x20 || *c > 0x7E) n += 4;
        else n += 1;
    }
    return n;
}

void ps_QuoteString(const char* text, char* out, size_t out_size) {
    size_t k = 0;
    auto put = [&](char c) {
        // Keeps one place free for the end zero. In a buffer that is too small the surplus is
        // dropped, the closing parenthesis included.
        if (k + 1 < out_size) out[k++] = c;
    };
    put('(');
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c == '(' || *c == ')' || *c == '\\') {
            put('\\');
            put(char(*c));
        } else if (*c < 0x20 || *c > 0x7E) {
            char esc[8];
            // Three octal digits every time, so a digit that follows in the text cannot be read as
            // part of the escape: byte 0xE9 becomes \351.
            std::snprintf(esc, sizeof esc, "\\%03o", unsigned(*c));
            for (int i = 0; esc[i]; ++i) put(esc[i]);
        } else {
            put(char(*c));
        }
    }
    put(')');
    if (out_size) out[k] = 0;
}
