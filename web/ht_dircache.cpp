// ht_dircache.cpp - the directory-list stream and the document cache.
#include "web/ht_dircache.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_file.h"
#include "web/ht_fwriter.h"
#include "web/ht_parse.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Scans HTML for links to report as directory entries, and keeps loaded documents as files on
// disk. The DirList stream runs each character through a state machine and passes accepted values
// to fetch_state.on_entry; in probe mode it looks only for the title of an index page. For the
// cache, CacheWriter opens a file and builds its entry, www_cache_finished enters it in www_cache
// and in its anchor's cacheItems, and www_cache_remove takes it out of both and deletes the file.
HTList* www_cache = nullptr;
// Trimming runs before an entry is added: at 100 entries one goes, 99 remain and the new one makes
// 100 again. Each trim drops a single entry, so a lowered limit does not shrink the list at once.
int www_cache_limit = 100;

// ---- DirList ------------------------------------------------------------------------------
int HTDirList_entry_ok(const char* value, const char* full, const char* base) {
    if (!value || !full || !base) return 0;
    // One control character, such as a tab or newline, rejects the whole value; bytes from 0x80 up
    // pass.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return 0;
    char* own = HTParse(base, "", URL_PART_SCHEME);
    char* theirs = HTParse(full, "", URL_PART_SCHEME);
    // The link must share the base's scheme, letter case aside: with an http base an HTTP link
    // passes and an ftp link does not. A base without a scheme accepts nothing.
    int ok = own && theirs && *own && strcasecomp(own, theirs) == 0;
    std::free(own);
    std::free(theirs);
    return ok;
}

namespace {
// The text is 20 characters long, which TITLE_LEN has to match, and it is compared with letter
// case.
const char kIndexTitle[] = "HEAD><TITLE>Index of";
enum { TITLE_LEN = 20, VALUE_MAX = 256 };

// The title matcher shared by every DirList stream (reset when one starts).
int  g_title_pos = 0;
bool g_is_index = false;

// The states are: 0 start, 1 waiting for a tag, 2 its first letter, 3 after A, 4 and 5 the rest of
// IMG, 6 looking for the attribute, 7 matching its name, 8 collecting the value, 9 probing for the
// title, 10 done. isa comes first so that the struct can pass as an HTStream.
struct DirList {
    const HTStreamClass* isa;
    int         cursor;
    char*       value;
    HTRequest*  request;
    int         state;
    const char* pattern;
};

void report(DirList* me) {
    if (std::strcmp(me->value, "/") != 0 && fetch_state.on_entry) {
        char* base = HTAnchor_address(&me->request->anchor->base);
        char* full = HTParse(me->value, base ? base : "", URL_PART_ALL);
        // Both strings are freed right after the call, so on_entry may use them only while it
        // runs.
        if (HTDirList_entry_ok(me->value, full, base)) fetch_state.on_entry(me->value, full, -1);
        else HTTrace("DirList..... Link refused as an entry\n");
        std::free(full);
        std::free(base);
    }
    std::free(me->value);
    me->value = nullptr;
    me->state = 1;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

int dl_putc(HTStream* s, char c) {
    DirList* me = reinterpret_cast<DirList*>(s);
    if (g_title_pos >= 0 && g_title_pos < TITLE_LEN) {
        if (c == kIndexTitle[g_title_pos]) {
            // The flag goes up at the 19th matching character and makes state 2 pass over images.
            // A 20th match moves the position to 20, which switches the matcher off.
            if (++g_title_pos == TITLE_LEN - 1) g_is_index = true;
        } else {
            g_title_pos = 0;
        }
    }
    for (;;) {
        switch (me->state) {
        case 0:
            // The globals still hold what the previous stream left, so the first character clears
            // them. The continue then runs that same character through state 1.
            g_is_index = false;
            g_title_pos = 0;
            me->state = 1;
            continue;
        case 1:
            if (fetch_state.probe) {
                // A probe collects no links: the scan moves to state 9, and this character is the
                // first one compared there.
                me->pattern = kIndexTitle;
                me->cursor = 0;
                me->state = 9;
                continue;
            }
            if (c == '<') me->state = 2;
            return 0;
        case 2:
            if (c == 'A' || c == 'a') me->state = 3;
            else if ((c == 'I' || c == 'i') && !g_is_index) me->state = 4;
            else me->state = 1;
            return 0;
        case 3:
            // Requiring a space drops other tags that begin with A, such as ADDRESS.
            if (c == ' ') {
                me->state = 6;
                me->pattern = "HREF";
            } else {
                me->state = 1;
            }
            return 0;
        case 4:
            me->state = (c == 'M' || c == 'm') ? 5 : 1;
            return 0;
        case 5:
            if (c == 'G' || c == 'g') {
                me->state = 6;
                me->pattern = "SRC";
            } else {
                me->state = 1;
            }
            return 0;
        case 6:
            if (upper(c) == me->pattern[0]) {
                me->state = 7;
                me->cursor = 1;
            }
            return 0;
        // A space matches no branch and leaves the state alone, so "HREF =" is read like "HREF=".
        case 7:
            if (c == '=' && !me->pattern[me->cursor]) {
                me->state = 8;
                // The buffer is zeroed and at most 255 of its 256 bytes are filled, so the value
                // is terminated at any length.
                me->value = static_cast<char*>(std::calloc(VALUE_MAX, 1));
                if (!me->value) HT_outOfMemory("MyHTFWriter.c", "DirList");
                me->cursor = 0;
            } else if (c == '=') {
                me->state = 8;
                me->value = static_cast<char*>(std::calloc(VALUE_MAX, 1));
                if (!me->value) HT_outOfMemory("MyHTFWriter.c", "DirList");
                me->cursor = 0;
            } else if (me->pattern[me->cursor] && upper(c) == me->pattern[me->cursor]) {
                me->cursor++;
            } else if (c != ' ') {
                me->state = 6;
                me->cursor = 0;
            }
            return 0;
        case 8:
            // Spaces and quotes ahead of the value are skipped, and afterwards they end it: for
            // "a.txt" in quotes, the first quote is passed over, five characters are stored and
            // the second quote calls report.
            if (me->cursor == 0) {
                if (c == ' ' || c == '"' || c == '<') return 0;
            } else if (c == ' ' || c == '"' || c == '>') {
                report(me);
                return 0;
            }
            // Values are bounded: the rest of a long one is dropped.
            if (me->cursor < VALUE_MAX - 1) me->value[me->cursor++] = c;
            return 0;
        case 9:
            if (me->pattern[me->cursor] && c == me->pattern[me->cursor]) {
                me->cursor++;
            } else if (me->cursor == TITLE_LEN) {
                // Clearing the context is how the probe signals a match. It happens on the
                // character after the title, when the cursor already stands at 20.
                me->request->context = nullptr;
                me->state = 10;
            } else {
                me->cursor = 0;
            }
            return 0;
        default:
            return 0;
        }
    }
}
int dl_puts(HTStream* s, const char* t) {
    for (; *t; t++) dl_putc(s, *t);
    return 0;
}
// All scan state lives outside the call, so a tag or value may be split between blocks.
int dl_block(HTStream* s, const char* d, int n) {
    for (int i = 0; i < n; i++) dl_putc(s, d[i]);
    return 0;
}
int dl_free(HTStream* s) {
    DirList* me = reinterpret_cast<DirList*>(s);
    // A value still being collected when the stream ends is dropped without a report.
    std::free(me->value);
    std::free(me);
    return 0;
}
int dl_abort(HTStream* s, void*) { return dl_free(s); }

const HTStreamClass kDirList = {
    .name = "DirList", ._free = dl_free, .abort = dl_abort,
    .put_character = dl_putc, .put_string = dl_puts, .put_block = dl_block,
};
}  // namespace

HTStream* HTDirList_new(HTRequest* request) {
    DirList* me = static_cast<DirList*>(std::calloc(1, sizeof(DirList)));
    if (!me) HT_outOfMemory("MyHTFWriter.c", "DirList");
    me->isa = &kDirList;
    // The request is not freed with the stream and must outlive its scanning, since report reads
    // the anchor from it.
    me->request = request;
    return reinterpret_cast<HTStream*>(me);
}

// ---- the cache -----------------------------------------------------------------------------
static void free_entry(HTCacheEntry* e) {
    // The file on disk goes with the entry. The lists are not touched, so a listed entry has to go
    // through www_cache_remove.
    if (e->filename) std::remove(e->filename);
    std::free(e->filename);
    std::free(e);
}

void www_cache_remove(HTList* list, HTCacheEntry* e) {
    if (!e) return;
    // Every list that may hold the entry must let go of it before it is freed; list may itself be
    // one of the other two.
    HTList_removeObject(list, e);
    HTList_removeObject(www_cache, e);
    if (e->anchor) HTList_removeObject(e->anchor->cacheItems, e);
    free_entry(e);
}

// Starts again from the head each time, since each removal changes the list; the loop ends because
// www_cache_remove takes the entry out of this same list.
void www_cache_clear(HTList* list) {
    while (HTCacheEntry* e = static_cast<HTCacheEntry*>(HTList_firstObject(list))) www_cache_remove(list, e);
}

void www_cache_clear_all() { www_cache_clear(www_cache); }

void www_cache_trim(HTList* list) {
    if (HTList_count(list) < www_cache_limit) return;
    HTCacheEntry* victim = nullptr;
    time_t d = 0;
    HTList* cur = list;
    while (void* o = HTList_nextObject(&cur)) {
        HTCacheEntry* e = static_cast<HTCacheEntry*>(o);
        if (d == 0 || e->load_delay < d) {
            victim = e;
            d = e->load_delay;
        }
    }
    www_cache_remove(list, victim);
}

void www_cache_finished(HTCacheEntry* e, long size) {
    e->load_delay = std::time(nullptr) - e->load_time;
    // A negative announced length means there is nothing to compare with. On a mismatch the entry
    // and its file are gone, so the caller must not use e again.
    if (e->announced >= 0 && size != e->announced) {
        free_entry(e);   // a truncated body is never kept
        return;
    }
    if (!www_cache) www_cache = HTList_new();
    // The new entry is not listed yet, so the trim cannot choose it.
    www_cache_trim(www_cache);
    if (!e->anchor->cacheItems) e->anchor->cacheItems = HTList_new();
    HTList_addObject(e->anchor->cacheItems, e);
    HTList_addObject(www_cache, e);
}

// Only for an entry that was never listed, since no list is updated here.
void www_cache_abandoned(HTCacheEntry* e) { free_entry(e); }

HTStream* CacheWriter(HTRequest* request, void*, HTAtom* input_format, HTAtom*, HTStream*) {
    if (!www_cache) www_cache = HTList_new();
    www_cache_trim(www_cache);
    char* name = nullptr;
    FILE* fp = www_temp_create(www_cache_root ? www_cache_root : www_temp_dir, HTFileSuffix(input_format), &name);
    if (!fp) {
        web_prompt_alert("Can't open local file to write into for callback.");
        return nullptr;
    }
    HTCacheEntry* e = static_cast<HTCacheEntry*>(std::calloc(1, sizeof(HTCacheEntry)));
    if (!e) HT_outOfMemory("MyHTFWriter.c", "cache");
    // The delay worked out in www_cache_finished counts from this moment, in whole seconds.
    e->load_time = std::time(nullptr);
    // The entry gets its own copy because name itself goes to the writer below.
    e->filename = strdup(name);
    e->anchor = request->anchor;
    e->format = input_format;
    // Read once here, so the size check at the end uses the length known when the writer was made.
    e->announced = fetch_state.content_length;
    HTFWriter* w = reinterpret_cast<HTFWriter*>(HTFWriter_new(fp, 0));
    w->cache_entry = e;
    w->request = request;
    w->callback = request->on_cached;
    w->filename = name;
    www_writing_begin(name);
    return reinterpret_cast<HTStream*>(w);
}
