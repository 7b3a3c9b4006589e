// ht_lib.cpp - lists, atoms, string copies, the field reader and chunks.
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

// Gives the web layer linked lists, interned names, heap strings, an in-place field splitter and
// growable byte buffers. Lists start at a header node that holds no object, so inserting and
// removing need no special case for the first element. Chunk writes go through one growth step
// before they touch the buffer. When a malloc-family call fails, the process ends here with status
// 1, so callers get no failure result to test. The atom table and the trace flag are the state
// shared across calls, and no lock guards them.
void HT_outOfMemory(const char* module, const char* operation) {
    std::fprintf(stderr, "%s %s: out of memory.\nProgram aborted.\n", module, operation);
    std::exit(1);
}

// ---- lists ------------------------------------------------------------------------
static HTList* node(void* object) {
    HTList* n = static_cast<HTList*>(std::malloc(sizeof(HTList)));
    if (!n) HT_outOfMemory("HTList", "HTList_new");
    n->object = object;
    n->next = nullptr;
    return n;
}

HTList* HTList_new() { return node(nullptr); }

void HTList_delete(HTList* list) {
    while (list) {
        HTList* next = list->next;
        std::free(list);
        list = next;
    }
}

void HTList_addObject(HTList* list, void* object) {
    if (!list) return;
    HTList* n = node(object);
    n->next = list->next;
    list->next = n;
}

void HTList_appendObject(HTList* list, void* object) {
    if (!list) return;
    while (list->next) list = list->next;
    list->next = node(object);
}

int HTList_removeObject(HTList* list, void* object) {
    if (!list) return 0;
    for (HTList* prev = list; prev->next; prev = prev->next) {
        if (prev->next->object == object) {
            HTList* gone = prev->next;
            prev->next = gone->next;
            std::free(gone);
            return 1;
        }
    }
    return 0;
}

// Stops at the node before the last. With a single element that is the header itself, so the list
// ends up empty but still usable.
void* HTList_removeLastObject(HTList* list) {
    if (!list || !list->next) return nullptr;
    HTList* prev = list;
    while (prev->next->next) prev = prev->next;
    void* obj = prev->next->object;
    std::free(prev->next);
    prev->next = nullptr;
    return obj;
}

void* HTList_removeFirstObject(HTList* list) {
    if (!list || !list->next) return nullptr;
    HTList* gone = list->next;
    void* obj = gone->object;
    list->next = gone->next;
    std::free(gone);
    return obj;
}

int HTList_count(const HTList* list) {
    int n = 0;
    if (list)
        for (const HTList* c = list->next; c; c = c->next) n++;
    return n;
}

int HTList_isEmpty(const HTList* list) { return !list || !list->next; }

void* HTList_firstObject(const HTList* list) {
    return list && list->next ? list->next->object : nullptr;
}

// Counts down from the first real node, so index 0 is the front. Null can mean out of range or a
// stored null object.
void* HTList_objectAt(const HTList* list, int index) {
    if (!list || index < 0) return nullptr;
    for (const HTList* c = list->next; c; c = c->next)
        if (index-- == 0) return c->object;
    return nullptr;
}

int HTList_indexOf(const HTList* list, const void* object) {
    if (!list) return -1;
    int i = 0;
    for (const HTList* c = list->next; c; c = c->next, i++)
        if (c->object == object) return i;
    return -1;
}

// The cursor rests on the node whose object was just returned, so freeing that node breaks the
// walk. At the end it stays on the last node, and a stored null object looks the same as the end.
void* HTList_nextObject(HTList** cursor) {
    if (!cursor || !*cursor || !(*cursor)->next) return nullptr;
    *cursor = (*cursor)->next;
    return (*cursor)->object;
}

// ---- atoms ------------------------------------------------------------------------
// The table of interned names; process-wide by nature (atoms live until
// the process ends).
static std::unordered_map<std::string, HTAtom*>& atom_table() {
    // Allocated once and not deleted, so no destructor runs at exit and atoms stay valid during
    // static teardown.
    static auto* t = new std::unordered_map<std::string, HTAtom*>();
    return *t;
}

HTAtom* HTAtom_for(const char* name) {
    if (!name) return nullptr;
    auto& t = atom_table();
    auto it = t.find(name);
    if (it != t.end()) return it->second;
    HTAtom* a = static_cast<HTAtom*>(std::malloc(sizeof(HTAtom)));
    char* copy = strdup(name);
    if (!a || !copy) HT_outOfMemory("HTAtom", "HTAtom_for");
    a->name = copy;
    // The map keys on its own string copy and holds a pointer, so a rehash does not move the atom
    // and comparing by address keeps working.
    t.emplace(name, a);
    return a;
}

const char* HTAtom_name(const HTAtom* atom) { return atom ? atom->name : ""; }

// ---- strings ----------------------------------------------------------------------
char* HTSACopy(char** dest, const char* src) {
    if (!dest) return nullptr;
    std::free(*dest);
    *dest = nullptr;
    if (src) {
        *dest = strdup(src);
        if (!*dest) HT_outOfMemory("HTString", "HTSACopy");
    }
    return *dest;
}

char* HTSACat(char** dest, const char* src) {
    if (!dest || !src) return dest ? *dest : nullptr;
    if (!*dest) return HTSACopy(dest, src);
    size_t a = std::strlen(*dest), b = std::strlen(src);
    char* grown = static_cast<char*>(std::realloc(*dest, a + b + 1));
    if (!grown) HT_outOfMemory("HTString", "HTSACat");
    // Copies b + 1 bytes to bring the terminator along: "ab" plus "cde" needs 2 + 3 + 1 = 6 bytes.
    std::memcpy(grown + a, src, b + 1);
    *dest = grown;
    return grown;
}

// Folds ASCII letters only, whatever the locale: 'A' (65) becomes 97, and bytes above 127 pass
// unchanged.
static int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int strcasecomp(const char* a, const char* b) {
    for (;; a++, b++) {
        int d = fold((unsigned char)*a) - fold((unsigned char)*b);
        // With d zero both bytes match, so a NUL in a means b has ended too. "abc" against "AB"
        // gives 99 - 0, a positive result.
        if (d || !*a) return d;
    }
}

int strncasecomp(const char* a, const char* b, size_t n) {
    for (; n; n--, a++, b++) {
        int d = fold((unsigned char)*a) - fold((unsigned char)*b);
        if (d || !*a) return d;
    }
    return 0;
}

// Returned fields point into the caller's line, so it must be writable and outlive them. For "GET
// /x" the first call returns "GET" and leaves *pstr at "/x". An empty quoted field gives an empty
// string, while null means nothing but blanks was left.
char* HTNextField(char** pstr) {
    if (!pstr || !*pstr) return nullptr;
    unsigned char* p = reinterpret_cast<unsigned char*>(*pstr);
    while (*p && *p <= 32) p++;
    if (!*p) {
        *pstr = reinterpret_cast<char*>(p);
        return nullptr;
    }
    char* start;
    if (*p == '"') {
        // A quoted field: backslash keeps the next byte; the quotes go.
        p++;
        start = reinterpret_cast<char*>(p);
        // Unescaping shrinks the text, so out never passes p and can write over the same bytes.
        // The input "a\"b" becomes a"b.
        unsigned char* out = p;
        while (*p && *p != '"') {
            // The p[1] test keeps a backslash at the very end as an ordinary byte, so p cannot
            // step over the terminator.
            if (*p == '\\' && p[1]) p++;
            *out++ = *p++;
        }
        // Must come before the NUL is written: without escapes out sits on the closing quote, and
        // p has to be past it first. An unclosed quote simply runs to the end of the line.
        if (*p == '"') p++;
        *out = 0;
    } else {
        start = reinterpret_cast<char*>(p);
        while (*p > 32) p++;
        // At the end of the line p stays on the NUL, so the next call returns null.
        if (*p) *p++ = 0;
    }
    *pstr = reinterpret_cast<char*>(p);
    return start;
}

// ---- chunks -------------------------------------------------------------------------
HTChunk* HTChunk_new(int growby) {
    // Zeroed memory gives an empty chunk with null data, which the first realloc treats as a plain
    // allocation.
    HTChunk* ch = static_cast<HTChunk*>(std::calloc(1, sizeof(HTChunk)));
    if (!ch) HT_outOfMemory("HTChunk", "HTChunk_new");
    ch->growby = growby > 0 ? growby : 128;
    return ch;
}

void HTChunk_delete(HTChunk* ch) {
    if (!ch) return;
    std::free(ch->data);
    std::free(ch);
}

void HTChunk_clear(HTChunk* ch) {
    if (!ch) return;
    std::free(ch->data);
    ch->data = nullptr;
    ch->size = ch->allocated = 0;
}

// Grows in whole steps of growby. With 128 allocated, 100 used and 200 more wanted, 300 are
// needed, so want goes 128, 256, 384. Growth may move the buffer, so pointers into data don't
// survive a put.
static void ensure(HTChunk* ch, int more) {
    if (ch->size + more <= ch->allocated) return;
    int want = ch->allocated;
    while (want < ch->size + more) want += ch->growby;
    char* d = static_cast<char*>(std::realloc(ch->data, (size_t)want));
    if (!d) HT_outOfMemory("HTChunk", "HTChunk_ensure");
    ch->data = d;
    ch->allocated = want;
}

void HTChunk_putc(HTChunk* ch, char c) {
    ensure(ch, 1);
    ch->data[ch->size++] = c;
}

void HTChunk_puts(HTChunk* ch, const char* s) { HTChunk_putb(ch, s, (int)std::strlen(s)); }

void HTChunk_putb(HTChunk* ch, const char* block, int len) {
    if (len <= 0) return;
    ensure(ch, len);
    std::memcpy(ch->data + ch->size, block, (size_t)len);
    ch->size += len;
}

// size stays as it is, so the next put overwrites the NUL and the text carries on. An empty chunk
// gets a buffer here, making data a valid empty string.
void HTChunk_terminate(HTChunk* ch) {
    ensure(ch, 1);
    ch->data[ch->size] = 0;
}

// ---- trace ------------------------------------------------------------------------------
#include <cstdarg>

int WWW_TraceFlag = 0;

void HTTrace(const char* fmt, ...) {
    if (!WWW_TraceFlag) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}
