// mki.h - multi-key index: values addressed by a fixed-length vector of
// 1 to 32 signed keys.
//
// Exact lookups go through one hash table on the whole key vector; ordered
// walks through one sorted list per key (list i sorted by key i, then by
// the other keys in index order).  The index never interprets or frees the
// values it holds.  Key vectors are passed as arrays of nkeys keys.
#pragma once
#include <cstdint>
#include "core/hash.h"
#include "core/ll2.h"

enum {
    MKI_OK = 0,
    MKI_NOMEM = -1,
    MKI_NOT_FOUND = -2,
    MKI_VETOED = -3,
    MKI_MAX_KEYS = 32,
};

struct MkiEntry {
    void*     value;
    int32_t*  keys;     // nkeys keys (in the entry's own block)
    Ll2Node** nodes;    // the entry's node in each list (in the entry's own block)
};

struct MultiKeyIndex {
    uint8_t   nkeys;
    uint32_t  count;
    HashTable* table;   // of MkiEntry
    Ll2List*  lists;    // nkeys lists of MkiEntry (owned array)
    uint32_t  current;  // the list being sorted during an insertion; else the owner's word
};

// Called with (value, keys, index); a non-zero result stops or vetoes.
typedef int (*MkiValueFn)(void* value, const int32_t* keys, MultiKeyIndex* index);
// Called for an entry whose key changed: (value, new keys, old keys, index).
typedef int (*MkiMoveFn)(void* value, const int32_t* new_keys, const int32_t* old_keys,
                         MultiKeyIndex* index);

MultiKeyIndex* mki_Create(int nkeys);                       // null: nkeys outside 1..32 or no memory
int  mki_Destroy(MultiKeyIndex* index, MkiValueFn callback);   // null accepted
int  mki_Insert(MultiKeyIndex* index, const int32_t* keys, void* value, MkiValueFn replace);
int  mki_Find(const MultiKeyIndex* index, const int32_t* keys, void** value);
int  mki_Remove(MultiKeyIndex* index, const int32_t* keys, MkiValueFn callback);
// Walks of list i; keys is read (Next/Prev) and written (all four).
int  mki_FirstWithKey(const MultiKeyIndex* index, int i, int32_t v, int32_t* keys, void** value);
int  mki_LastWithKey(const MultiKeyIndex* index, int i, int32_t v, int32_t* keys, void** value);
int  mki_NextWithKey(const MultiKeyIndex* index, int i, int32_t v, int32_t* keys, void** value);
int  mki_PrevWithKey(const MultiKeyIndex* index, int i, int32_t v, int32_t* keys, void** value);
int  mki_FirstKey(const MultiKeyIndex* index, int i, int32_t* key);   // -3 when empty
int  mki_LastKey(const MultiKeyIndex* index, int i, int32_t* key);
// Opens a gap: key i of every entry whose key i is at least a grows by
// b - a + 1.  All or nothing: on a failure or a veto nothing has moved.
int  mki_ShiftKeys(MultiKeyIndex* index, int i, int32_t a, int32_t b, MkiMoveFn callback);
// Deletes the entries whose key i lies in a..b and lowers the keys above b
// by b - a + 1.  The veto is asked for every entry to delete before
// anything changes; all or nothing.
int  mki_DeleteKeyRange(MultiKeyIndex* index, int i, int32_t a, int32_t b,
                        MkiMoveFn callback, MkiValueFn veto);
int  mki_KeyCount(const MultiKeyIndex* index);
void mki_SetUserWord(MultiKeyIndex* index, uint32_t word);
uint32_t mki_UserWord(const MultiKeyIndex* index);
// The entry of list i's head (or null); walk with node->next.
Ll2Node* mki_ListHead(const MultiKeyIndex* index, int i);
