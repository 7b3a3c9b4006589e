// ht_dircache.h - two small consumers of fetched data: the "DirList"
// stream, which reports the targets of a page's links and images to the
// fetch's entry callback (and tells a server's directory index in a
// probe), and the document cache, which keeps copies of fetched documents
// in temporary files, at most 100, all deleted at shut-down.
//
// A listing offers only links of the page's own scheme (see
// HTDirList_entry_ok).  Attribute values are bounded (255 bytes are kept; the rest of a longer
// value is dropped).  A copy enters the cache only when it is complete: a
// body shorter than its announced length, or an aborted one, is deleted.
#pragma once
#include "web/ht_stream.h"

#include <cstdint>
#include <ctime>

struct HTList;
struct HTParentAnchor;

struct HTCacheEntry {
    HTParentAnchor* anchor;
    HTAtom*         format;
    char*           filename;
    time_t          load_time;
    time_t          load_delay;
    int64_t         announced;    // the length announced for the body, -1 when none
};

extern HTList* www_cache;
extern int www_cache_limit;

HTStream* HTDirList_new(HTRequest* request);
// 1 when a link of a folder listing may be offered as an entry: its
// address (`full`, the link `value` read against the page's address
// `base`) has the page's own scheme, and the link holds no control
// character.  Links to other schemes (file:, javascript:, data:, ...)
// are never entries of a remote folder.
int HTDirList_entry_ok(const char* value, const char* full, const char* base);
HTStream* CacheWriter(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                      HTStream* output_stream);
void www_cache_remove(HTList* list, HTCacheEntry* entry);
void www_cache_clear(HTList* list);
void www_cache_clear_all();
void www_cache_trim(HTList* list);
// The cache writer's end: a complete copy of `size` bytes joins the cache,
// a short one is deleted.
void www_cache_finished(HTCacheEntry* entry, long size);
void www_cache_abandoned(HTCacheEntry* entry);
