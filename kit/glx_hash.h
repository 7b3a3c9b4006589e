// glx_hash.h - the kit's hash tables keyed by tag or by pointer.
//
// Keys are compared by identity (a tag is a pointer); an optional hash
// function replaces the default pointer hash (the page cache hashes page
// numbers cast to keys).  Iteration order is unspecified; storing or
// removing while iterating invalidates the iterator.
#pragma once
#include <cstddef>

struct GlxHash;
typedef size_t (*GlxHashFunc)(const void* key);

struct GlxHashIter {
    GlxHash* table;
    size_t   position;     // internal
    const void* key;       // out: the entry's key
    void*    value;        // out: the entry's value
};

GlxHash* glx_HashCreate(GlxHashFunc hash /* null: pointer identity */);
void     glx_HashDestroy(GlxHash* table);
void     glx_HashStore(GlxHash* table, const void* key, void* value); // replaces
void*    glx_HashFind(const GlxHash* table, const void* key);         // null if absent
bool     glx_HashContains(const GlxHash* table, const void* key);
bool     glx_HashRemove(GlxHash* table, const void* key);
size_t   glx_HashCount(const GlxHash* table);
void     glx_HashIterStart(GlxHash* table, GlxHashIter* it);
bool     glx_HashIterNext(GlxHashIter* it);    // false at the end
