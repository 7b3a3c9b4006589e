// glx_resource_provider.h - how the kit reads resource trees.
//
// The kit builds dialogs, menus, images and cursors from resource files
// (".vr"), but it must not depend on the resource layer, which sits above
// it.  The resource layer therefore hands the kit a table of named slots
// (GlxResourceProvider) at start-up with glx_SetResourceProvider; the
// kit's loaders (glx_ObjectLoad, glx_ImageLoad, glx_CursorLoad) read
// every value through this table and nothing else.
//
// Ids are the resource layer's 32-bit resource ids; 0 means "no
// resource".  The table's readers never raise: a missing child or a value
// of another type answers 0 / false / null, so that a damaged file makes
// a loader fail cleanly.  Value types use the resource layer's codes
// (GlxResType below, same numbers).
//
// Required slots (asserted at registration): open_file, close_file,
// child_id, get_type, child_count, dict_child_at, get_integer, get_tag,
// get_string, get_element_integer.  Every other slot is optional; the kit
// says at each one what it does without it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx_tag.h"
#include "kit/glx_string.h"

typedef uint32_t GlxResId;

// ORDER: the resource layer's type codes.
enum GlxResType {
    GLX_RES_UNTYPED = 0,
    GLX_RES_DICTIONARY = 1,
    GLX_RES_ARRAY = 2,
    GLX_RES_TAG = 3,
    GLX_RES_INTEGER = 4,
    GLX_RES_FIXED = 5,
    GLX_RES_FLOAT = 6,
    GLX_RES_STRING = 7,
    GLX_RES_CHARACTER = 8,
    GLX_RES_BOOLEAN = 9,
    GLX_RES_OPAQUE = 10,
};

struct GlxResourceProvider {
    int version;                 // 1
    const char* name;            // for diagnostics ("resource layer", "memory")

    // ---- files ----------------------------------------------------------
    // Open a resource file by name ("ui.vr") read-only, searching the
    // provider's own search path; the root id, or 0 when not found.
    GlxResId (*open_file)(const char* file_name);
    // Close a file opened by open_file (root id).
    void (*close_file)(GlxResId root);

    // ---- structure ------------------------------------------------------
    // The child of a dictionary under a tag; 0 when missing.  A null tag
    // gives the id itself.
    GlxResId (*child_id)(GlxResId dict, GlxTag tag);
    // The GlxResType of a resource.
    int (*get_type)(GlxResId id);
    // Optional: the element type of an array (without it: GLX_RES_INTEGER).
    int (*element_type)(GlxResId array);
    // Number of children of a dictionary, or of elements of an array.
    long (*child_count)(GlxResId id);
    // The child at a position of a dictionary's order, and its tag; 0 when
    // the index is out of range.
    GlxResId (*dict_child_at)(GlxResId dict, long index, GlxTag* out_tag);
    // Optional: the id of a dictionary, string or opaque element of an
    // array; 0 when out of range (without it arrays of dictionaries do
    // not load).
    GlxResId (*element_id)(GlxResId array, long index);
    // Optional: the dictionary that holds a resource and the tag under
    // which it is held; 0 for a root (without it "_TIPS" siblings are not
    // found).
    GlxResId (*find_parent)(GlxResId id, GlxTag* out_tag);

    // ---- values (of the resource itself) --------------------------------
    // Each answers false when the resource is missing or of another type.
    bool (*get_integer)(GlxResId id, long* out);
    bool (*get_tag)(GlxResId id, GlxTag* out);
    // A new kit string (caller frees with glx_StringFree); null when the
    // resource is not a string.
    GlxChar* (*get_string)(GlxResId id);
    // Optional: without it booleans are read as integers (non-zero true).
    bool (*get_boolean)(GlxResId id, bool* out);
    // Optional: a FLOAT as double; without it floats are not read.
    bool (*get_float)(GlxResId id, double* out);
    // Optional: the bytes of an OPAQUE value.  With a null buffer only the
    // size is reported; otherwise at most `capacity` bytes are copied.
    // Answers false when the resource is not opaque.  Without it, images
    // do not load.
    bool (*get_opaque)(GlxResId id, void* buffer, size_t capacity, size_t* out_size);

    // ---- array elements -------------------------------------------------
    bool (*get_element_integer)(GlxResId array, long index, long* out);
    // Optional: without them tag and string arrays read as missing.
    bool (*get_element_tag)(GlxResId array, long index, GlxTag* out);
    GlxChar* (*get_element_string)(GlxResId array, long index);
};
static_assert(sizeof(GlxResourceProvider) == sizeof(void*) * 20,
              "GlxResourceProvider: version, name and 18 slots");

// Install the provider the kit reads resources through (null removes it).
// The table must live until it is replaced.  Returns the previous one.
// Registration checks the required slots and raises "Arg" when one is
// missing or the version is not 1.
const GlxResourceProvider* glx_SetResourceProvider(const GlxResourceProvider* provider);
const GlxResourceProvider* glx_GetResourceProvider();

// ---- readers the kit's loaders use (through the installed provider) ------
// Each takes a dictionary id and a child name; a missing provider, child
// or value of another type gives the default / false / null.
GlxResId glx_ResChild(GlxResId dict, const char* name);
long     glx_ResInteger(GlxResId dict, const char* name, long fallback);
bool     glx_ResBoolean(GlxResId dict, const char* name, bool fallback);
GlxTag   glx_ResTag(GlxResId dict, const char* name);
GlxChar* glx_ResString(GlxResId dict, const char* name);       // new string or null
// Four INTEGER elements x, y, width, height, each within 16 bits.
bool     glx_ResRect(GlxResId dict, const char* name, struct GlxRect* out);

// While a GlxResMemo stands, the readers above answer the children of its
// dictionary from one pass over them (dict_child_at) instead of one
// child_id each: a loader asks a dozen optional keys of a dictionary that
// holds three or four.  Memos nest (a dialog's load, each item's, each
// menu entry's); a dictionary of more than GLX_RES_MEMO_MAX children, or
// one whose pass finds a missing child, a missing tag or a tag twice, is
// read as before.  Only for dictionaries nothing writes while the memo
// stands (the loaders').
enum { GLX_RES_MEMO_MAX = 24 };
struct GlxResMemo {
    explicit GlxResMemo(GlxResId dict);
    ~GlxResMemo();
    GlxResMemo(const GlxResMemo&) = delete;
    GlxResMemo& operator=(const GlxResMemo&) = delete;
    GlxResId dict = 0;
    int count = -1;                        // -1: not memoised
    GlxTag tags[GLX_RES_MEMO_MAX] = {};
    GlxResId ids[GLX_RES_MEMO_MAX] = {};
    GlxResMemo* outer = nullptr;
};

// Open a resource file through the provider; 0 when none is installed or
// the file is missing.
GlxResId glx_ResOpenFile(const char* file_name);
void     glx_ResCloseFile(GlxResId root);
