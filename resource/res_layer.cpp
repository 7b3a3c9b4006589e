// res_layer.cpp - the resource layer: the two operation tables, choosing
// the back end of a file, the back-end setting word, the open hook, the
// layer's start and shut-down, and resource objects.
#include "resource/res.h"
#include <cstring>
#include "core/exit.h"

namespace rbt {
// Chooses which of the two back ends handles a file and keeps the state shared by the layer: the
// setting word, the open hook and the started flag. Existing files are chosen by their signature
// bytes, new files by the low bit of the setting, and open ids by their top bit. res_init sets up
// the layer once and registers res_shutdown for exit. Resource objects at the end refer either to
// an id or to an array and index, and reach their data through the same tables.
void bt_close_all();
bool bt_was_unclean(ResourceId root);
void bt_number_tags(ResourceId id, const GlxTag* tags, size_t count);
}
void res_chunk_start();
void res_chunk_close_all();
bool res_chunk_was_unclean(ResourceId root);

// The order is a contract: index 0 is the B-tree and 1 the chunk back end, matching the numbers
// from res_default_backend and res_backend_of_file.
const ResourceOps* const res_tables[2] = {&res_btree_ops, &res_chunk_ops};

// The null tag has no name to check and passes. A byte with the high bit set raises: 0xC3 & 0x80
// is 0x80, while 'A' (0x41) gives 0.
void res_check_tag_name(GlxTag tag) {
    if (!tag) return;
    for (const char* p = glx_TagName(tag); *p; p++)
        if (*p & 0x80) glx_Raise(&glx_ExArg, "Tag names are limited to ASCII characters");
}

// An empty name fails because ok starts as n > 0. Digits are accepted after the first character,
// so "a2" passes and "2a" raises.
void res_check_c_name(const GlxChar* name) {
    size_t n = glx_StringLength(name);
    bool ok = n > 0;
    for (size_t i = 0; ok && i < n; i++) {
        GlxChar c = name[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        ok = alpha || (i > 0 && c >= '0' && c <= '9');
    }
    if (!ok) glx_Raise(&glx_ExArg, "The name of a C-source dump must be a C identifier");
}

static uint32_t g_setting = 0;
static ResOpenHook g_hook = nullptr;
static bool g_started = false;

// Stores the whole word and returns the previous one, so a caller can put it back. The low bit
// alone picks the back end: 3 gives 1, and 2 gives 0.
uint32_t res_set_default_backend(uint32_t setting) {
    uint32_t old = g_setting;
    g_setting = setting;
    return old;
}
uint32_t res_backend_setting() { return g_setting; }
int res_default_backend() { return (int)(g_setting & 1); }

// Expects the stream at its start. Answers 1 for the B-tree signature at offset 0, 2 for the chunk
// signature at offset 2, and 0 for neither; these are not table indexes. A short read counts as no
// match. The position is left moved, so a caller that goes on reading must seek.
int res_sniff_stream(GlxFileStream* stream) {
    uint8_t b[4];
    if (glx_FileStreamRead(stream, b, 4) == 4 && memcmp(b, "VSX\n", 4) == 0) return 1;
    glx_FileStreamSeek(stream, 2, GLX_SEEK_SET);
    static const uint8_t chunk_magic[4] = {0xD0, 0x0B, 0xED, 0x00};
    if (glx_FileStreamRead(stream, b, 4) == 4 && memcmp(b, chunk_magic, 4) == 0) return 2;
    return 0;
}

int res_sniff_file(const GlxPath* path) {
    int kind = 0;
    // A file that cannot be opened or read leaves kind at 0, the same answer as an unknown format.
    // The inner catch closes the stream before the guard takes the raise.
    glx_Guard([&] {
        GlxFileStream* s = glx_FileStreamOpen(path, GLX_FILE_READ);
        try {
            kind = res_sniff_stream(s);
        } catch (...) {
            glx_FileStreamClose(s);
            throw;
        }
        glx_FileStreamClose(s);
    });
    return kind;
}

// Turns the sniffed kind into a table index, 2 to 1 and 1 to 0. An unknown or unreadable file goes
// to the default back end, whose own open then deals with it.
int res_backend_of_file(const GlxPath* path) {
    int k = res_sniff_file(path);
    if (k == 2) return 1;
    if (k == 1) return 0;
    return res_default_backend();
}

// Answers 0 on a match and 1 otherwise, the reverse of res_is_chunk_magic.
int res_is_btree_magic(const void* bytes) { return memcmp(bytes, "VSX\n", 4) == 0 ? 0 : 1; }

// Takes a pointer to the data pointer and compares bytes 2 to 5, so at least 6 bytes must be
// readable.
int res_is_chunk_magic(const void* const* bytes) {
    static const uint8_t chunk_magic[4] = {0xD0, 0x0B, 0xED, 0x00};
    return memcmp((const uint8_t*)*bytes + 2, chunk_magic, 4) == 0 ? 1 : 0;
}

// Returns the new hook when one is given and the old one when null clears it. To keep the old hook
// while setting another, call res_get_open_hook first.
ResOpenHook res_set_open_hook(ResOpenHook hook) {
    ResOpenHook old = g_hook;
    g_hook = hook;
    return hook ? hook : old;
}
ResOpenHook res_get_open_hook() { return g_hook; }
void res_call_open_hook(ResourceId root, int closing) {
    if (g_hook) g_hook(root, closing);
}

void res_remove_child_if_present(ResourceId id, GlxTag tag) {
    const ResourceOps* ops = res_ops(id);
    ResourceId c;
    // Asks first, so that a missing child is simply left alone; the id in c is not used further.
    if (ops->query_child_id(id, tag, &c)) ops->remove_child(id, tag);
}

void res_init() {
    if (g_started) return;
    // Set before the work, so a call made during start-up returns at once; a raise further down is
    // not retried by a later call.
    g_started = true;
    // The setting in force at the first call decides which back end makes this memory file;
    // changing it later does not repeat the step.
    const ResourceOps* ops = res_tables[res_default_backend()];
    ResourceId r = ops->create_memory();
    ops->close_file_alias(r);
    res_chunk_start();
    res_InstallKitProvider();
    exit_register([](void*) { res_shutdown(); }, nullptr);
}

// Closes both back ends whatever the setting, since files of either kind can be open together.
void res_shutdown() {
    rbt::bt_close_all();
    res_chunk_close_all();
}

ResourceId res_open(const GlxPath* path, int mode) {
    return res_tables[res_backend_of_file(path)]->open_file(path, mode);
}
ResourceId res_create(const GlxPath* path, int mode) {
    return res_tables[res_default_backend()]->create_file(path, mode);
}
// The path made here stays owned here, so it is destroyed on both the normal and the raising way
// out.
ResourceId res_open_native(const char* path, int mode) {
    GlxPath* p = glx_PathFromNative(path);
    ResourceId r = 0;
    try {
        r = res_open(p, mode);
    } catch (...) {
        glx_PathDestroy(p);
        throw;
    }
    glx_PathDestroy(p);
    return r;
}
ResourceId res_create_native(const char* path, int mode) {
    GlxPath* p = glx_PathFromNative(path);
    ResourceId r = 0;
    try {
        r = res_create(p, mode);
    } catch (...) {
        glx_PathDestroy(p);
        throw;
    }
    glx_PathDestroy(p);
    return r;
}

bool res_file_was_unclean(ResourceId root) {
    return (root >> 31) ? res_chunk_was_unclean(root) : rbt::bt_was_unclean(root);
}

void res_number_tags(ResourceId id, const GlxTag* tags, size_t count) {
    // A chunk file keeps each dictionary's children in the order they were
    // added, whatever the tags' numbers.
    if (!(id >> 31)) rbt::bt_number_tags(id, tags, count);
}

// ---- resource objects ----------------------------------------------------------
void res_object_destroy(ResObject* object) { glx_MemFree(object); }

bool res_is_vres_object(const ResObject* object) { return object && object->kind == RES_OBJECT_VRES; }

// Answers -1 when there is no typed view. An element has one just for the six simple types listed,
// so a string or dictionary element gives -1; an object on an id reports whatever type it has
// unless untyped.
int res_object_view(const ResObject* o) {
    if (!o) return -1;
    if (o->kind == RES_OBJECT_ELEMENT) {
        int et = res_ops(o->array)->element_type(o->array);
        switch (et) {
        case RES_TAG: case RES_INTEGER: case RES_FIXED: case RES_FLOAT: case RES_CHARACTER: case RES_BOOLEAN:
            return et;
        default: return -1;
        }
    }
    int t = res_ops(o->id)->get_type(o->id, nullptr);
    return t == RES_UNTYPED ? -1 : t;
}

bool res_object_convert(ResObject* o, int type) {
    // The range test relies on the type constants running without a break from RES_DICTIONARY to
    // RES_OPAQUE.
    if (!o || type < RES_DICTIONARY || type > RES_OPAQUE) return false;
    if (o->kind == RES_OBJECT_ELEMENT) {
        // Only an element without a typed view (an untyped array's) takes
        // a type.
        if (res_object_view(o) != -1) return false;
        res_ops(o->array)->insert_element(o->array, o->index, type);
        return true;
    }
    const ResourceOps* ops = res_ops(o->id);
    // A resource that already has a type is refused, so converting does not replace its contents.
    if (ops->get_type(o->id, nullptr) != RES_UNTYPED) return false;
    // An array needs an element type and a length that the caller has not given, so it starts
    // untyped and with 0 elements.
    if (type == RES_ARRAY) ops->add_typed_array(o->id, nullptr, RES_UNTYPED, 0);
    else ops->add_typed_child(o->id, nullptr, type);
    return true;
}
