// ht_lib.h - the small support library under the web-access layer: lists,
// atoms, chunks, string copies, the field reader and the out-of-memory
// exit.  Written for what the web layer calls and no more.
//
// Lists keep a header node; HTList_addObject puts an object at the front
// (newest first), HTList_appendObject at the end, and HTList_nextObject
// walks from the front.  Atoms are interned strings that live for the
// process and compare by address; HTAtom_for is exact (case-sensitive).
#pragma once
#include <cstddef>

// ---- out of memory ----------------------------------------------------------
// Writes "%s %s: out of memory.\nProgram aborted.\n" and ends the process
// with status 1 (the library's convention for the few places that cannot
// go on; the load path itself reports lack of memory as a load error).
[[noreturn]] void HT_outOfMemory(const char* module, const char* operation);

// ---- lists --------------------------------------------------------------------
struct HTList {
    void*   object;   // null in the header node
    HTList* next;
};
HTList* HTList_new();
void    HTList_delete(HTList* list);              // nodes only, not the objects
void    HTList_addObject(HTList* list, void* object);      // at the front
void    HTList_appendObject(HTList* list, void* object);   // at the end
int     HTList_removeObject(HTList* list, void* object);   // 1 when found
void*   HTList_removeLastObject(HTList* list);    // the one at the end, or null
void*   HTList_removeFirstObject(HTList* list);
int     HTList_count(const HTList* list);
int     HTList_isEmpty(const HTList* list);       // 1 for null too
void*   HTList_firstObject(const HTList* list);
void*   HTList_objectAt(const HTList* list, int index);
int     HTList_indexOf(const HTList* list, const void* object);   // -1 when absent
// Walks: HTList* cur = list; while ((obj = HTList_nextObject(&cur))) ...
void*   HTList_nextObject(HTList** cursor);

// ---- atoms ----------------------------------------------------------------------
struct HTAtom {
    char* name;
};
HTAtom*     HTAtom_for(const char* name);   // null for null
const char* HTAtom_name(const HTAtom* atom);   // "" for null

// ---- string copies ------------------------------------------------------------------
// Replace *dest by a heap copy of src (null gives null); free the old one.
char* HTSACopy(char** dest, const char* src);
// Append src to the heap string *dest (made when null).
char* HTSACat(char** dest, const char* src);
int   strcasecomp(const char* a, const char* b);
int   strncasecomp(const char* a, const char* b, size_t n);
// The next field of a line, or null: a run of bytes above 32, or a text in
// double quotes (a backslash keeps the next byte).  Cuts the line in place
// and moves *pstr past the field.
char* HTNextField(char** pstr);

// ---- chunks -------------------------------------------------------------------------
// A growable byte buffer; `data` is null until something is put.
struct HTChunk {
    int   size;        // bytes used
    int   growby;
    int   allocated;
    char* data;
};
HTChunk* HTChunk_new(int growby);
void     HTChunk_delete(HTChunk* ch);
void     HTChunk_clear(HTChunk* ch);
void     HTChunk_putc(HTChunk* ch, char c);
void     HTChunk_puts(HTChunk* ch, const char* s);
void     HTChunk_putb(HTChunk* ch, const char* block, int len);
void     HTChunk_terminate(HTChunk* ch);          // appends a NUL (not counted later)

// ---- trace ------------------------------------------------------------------------------
// The library's trace word; nothing in the program sets it.  HTTrace
// writes to the standard error stream while it is nonzero.
extern int WWW_TraceFlag;
void HTTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
