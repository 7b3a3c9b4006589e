// res_chunk.cpp - the chunk back end: the second operation table (ids with
// bit 31 set), its file table, and every slot over the chunk store.
//
// Ids: 0x80000000 | slot << 24 | row; the root (row 1) is the file's
// handle.  Each value operation makes a handle for its target, calls the
// store and lets the handle go.  A file opened read only (mode bit 0), or
// opened from memory, refuses every change with "Resource file is read
// only".
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "kit/glx_filecommit.h"
#include "resource/chunk_store.h"
#include "resource/res.h"

namespace rbt {
void copy_scrap(const ResObject* scrap, ResourceId id, GlxTag tag, bool element, uint32_t index);
}

namespace {

constexpr int MAX_FILES = 127;
std::vector<ChunkResFile*> g_files;
bool g_started = false;

uint32_t slot_of(ResourceId id) { return (id >> 24) & 0x7F; }
uint32_t row_of(ResourceId id) { return id & 0xFFFFFF; }
ResourceId make_id(const ChunkResFile* s, uint32_t row) { return 0x80000000u | (uint32_t)s->slot << 24 | row; }

ChunkResFile* store(ResourceId id) {
    uint32_t slot = slot_of(id);
    if (!(id >> 31) || slot >= g_files.size() || !g_files[slot]) glx_Raise(&glx_ExState, "Improper resource ID.");
    return g_files[slot];
}

CrHandle handle(ChunkResFile* s, ResourceId id, GlxTag tag) {
    return tag ? cres_dict_element(s, row_of(id), tag) : cres_index(s, row_of(id));
}

void writable(ChunkResFile* s) { cres_check_writable(s); }

ResourceId register_store(ChunkResFile* s) {
    g_started = true;
    size_t slot = 0;
    while (slot < g_files.size() && g_files[slot]) slot++;
    if (slot >= MAX_FILES) {
        cres_store_close(s);
        glx_Raise(&glx_ExLimit, "Too many resource files open.");
    }
    if (slot == g_files.size()) g_files.push_back(nullptr);
    g_files[slot] = s;
    s->slot = (uint8_t)slot;
    ResourceId root = make_id(s, 1);
    res_call_open_hook(root, 0);
    return root;
}

// Opens the chunk file and the store over a source; the source is
// destroyed when either fails.
// A file that carries the open mark and cannot be read was damaged by an
// interrupted write: it is reported as such, with what is wrong with it.
ChunkResFile* open_over(ChunkData* src, bool tolerate) {
    bool marked = false;
    glx_Guard([&] {
        uint8_t* b = src->ops->read_range(src, 0, 1);
        marked = (b[0] & 0x30) == 0x30;
        src->ops->release_range(src, b, 0, 1);
    });
    auto damaged = [&](const GlxException& e) {
        if (marked && tolerate && !glx_ExceptionIsA(e, &glx_ExFileNotClosed))
            glx_Raise(&glx_ExFileNotClosed, "Chunk file was not properly closed and is damaged: %s", e.message().c_str());
    };
    chunk_file_tolerate_unclean(tolerate);
    ChunkFile* cf;
    try {
        cf = chunk_file_open(src);
    } catch (const GlxException& e) {
        chunk_file_tolerate_unclean(false);
        chunk_data_destroy(src);
        damaged(e);
        throw;
    } catch (...) {
        chunk_file_tolerate_unclean(false);
        chunk_data_destroy(src);
        throw;
    }
    chunk_file_tolerate_unclean(false);
    try {
        return cres_store_open(cf);
    } catch (const GlxException& e) {
        chunk_file_abandon(cf);
        damaged(e);
        throw;
    } catch (...) {
        chunk_file_abandon(cf);
        throw;
    }
}

// ---- files ----------------------------------------------------------------------
ResourceId c_open_file(const GlxPath* path, int mode) {
    bool ro = mode & 1;
    GlxFileStream* st = glx_FileStreamOpen(path, ro ? GLX_FILE_READ : GLX_FILE_READWRITE);
    ChunkData* src;
    try {
        src = chunk_data_file(st, ro);
    } catch (...) {
        glx_FileStreamClose(st);
        throw;
    }
    ChunkResFile* s = open_over(src, ro);
    s->read_only = ro;
    if (chunk_file_was_unclean(s->cf))
        glx_DebugStdio(nullptr, "%s: Chunk file was not properly closed; opened read only\n",
                       glx_PathToStd(path).c_str());
    return register_store(s);
}

struct DumpRecord {
    unsigned char* data;
    unsigned long size;
};

ResourceId c_open_memory(const void* image) {
    auto* rec = (const DumpRecord*)image;
    if (!rec || !rec->data) glx_Raise(&glx_ExNull, "Resource file cannot be opened");
    ChunkResFile* s = open_over(chunk_data_memory(rec->data, rec->size, false), true);
    s->read_only = true;
    return register_store(s);
}

// Whole-file writes (a new file over an old one, save as) build the new
// file beside the old one and rename it over the old one only when it is
// complete and closed; then the file is opened as an existing file.
void commit_whole_file(const GlxPath* path, const std::function<void(const GlxPath*)>& write) {
    GlxPath* tmp = glx_FileCreateBeside(path);
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        write(tmp);
        glx_FileCommit(tmp, path);
    }, &caught);
    if (!ok) glx_FileDiscard(tmp);
    glx_PathDestroy(tmp);
    if (!ok) throw caught;
}

ResourceId c_create_file(const GlxPath* path, int) {
    commit_whole_file(path, [](const GlxPath* tmp) {
        GlxFileStream* st = glx_FileStreamOpen(tmp, GLX_FILE_CREATE_RW);
        ChunkFile* cf = chunk_file_create(chunk_data_file(st, false));
        ChunkResFile* s;
        try {
            s = cres_store_create(cf);
        } catch (...) {
            chunk_file_abandon(cf);
            throw;
        }
        cres_store_close(s);
    });
    return c_open_file(path, 0);
}

ResourceId c_create_memory() {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    return register_store(cres_store_create(cf));
}

ResourceId c_load_into_memory(const GlxPath* path) {
    GlxFileStream* st = glx_FileStreamOpen(path, GLX_FILE_READ);
    uint8_t* block = nullptr;
    uint64_t size = 0;
    bool ok = glx_Guard([&] {
        glx_FileStreamSeek(st, 0, GLX_SEEK_END);
        int64_t n = glx_FileStreamTell(st);
        if (n < 0 || n > (1ll << 30)) glx_Raise(&glx_ExLimit, "Resource file too large");
        size = (uint64_t)n;
        block = (uint8_t*)glx_MemAllocZeroed(size ? size : 1);
        glx_FileStreamSeek(st, 0, GLX_SEEK_SET);
        for (uint64_t done = 0; done < size;) {
            size_t got = glx_FileStreamRead(st, block + done, (size_t)std::min<uint64_t>(4096, size - done));
            if (!got) glx_Raise(&glx_ExAccess, "Resource file could not be read");
            done += got;
        }
    });
    glx_Guard([&] { glx_FileStreamClose(st); });
    if (!ok) {
        glx_MemFree(block);
        glx_Raise(&glx_ExNull, "Resource file cannot be read");
    }
    ChunkResFile* s = open_over(chunk_data_memory(block, size, true), false);
    return register_store(s);
}

ResourceId c_save_as(ResourceId id, const GlxPath* path, int) {
    ChunkResFile* s = store(id);
    cres_store_write(s);
    commit_whole_file(path, [s](const GlxPath* tmp) {
        GlxFileStream* st = glx_FileStreamOpen(tmp, GLX_FILE_CREATE_RW);
        ChunkData* target = chunk_data_file(st, false);
        ChunkFile* cf2;
        try {
            cf2 = chunk_file_copy_to(s->cf, target);
        } catch (...) {
            chunk_data_destroy(target);
            throw;
        }
        chunk_file_close(cf2);
    });
    return c_open_file(path, 0);
}

void c_copy_file(ResourceId src, ResourceId dst) { res_copy_resource(src, nullptr, dst, nullptr); }

void c_close_file(ResourceId id) {
    ChunkResFile* s = store(id);
    res_call_open_hook(make_id(s, 1), 1);
    g_files[s->slot] = nullptr;
    cres_store_close(s);
}

void c_flush_file(ResourceId id) {
    ChunkResFile* s = store(id);
    if (s->read_only) return;
    cres_store_write(s);
    chunk_file_flush(s->cf);
}

void c_dump_as_c(ResourceId id, GlxFileStream* out, const GlxChar* name) {
    ChunkResFile* s = store(id);
    res_check_c_name(name);
    cres_store_write(s);
    std::string n = glx_StringToStd(name);
    std::vector<uint8_t> img = chunk_file_image(s->cf);
    std::string o = "/* THIS IS A GENERATED FILE. */\n/* DO NOT EDIT. */\n\nunsigned char " + n + "Data[] = {";
    for (size_t i = 0; i < img.size(); i++) {
        if (i == 10 || (i > 10 && (i - 10) % 11 == 0)) o += "\n";
        o += std::to_string((int)img[i]) + ", ";
    }
    o += " 0 };\n\n";
    o += "struct { unsigned char *data; unsigned long size; } " + n + " = { " + n + "Data, sizeof(" + n + "Data) };\n\n";
    glx_FileStreamWrite(out, o.data(), o.size());
}

GlxFileStream* c_file_stream(ResourceId id) {
    ChunkData* d = chunk_file_source(store(id)->cf);
    return d->stream;
}

void c_no_op() {}

// ---- structure --------------------------------------------------------------------
void ensure_child(ChunkResFile* s, ResourceId id, GlxTag tag, int type) {
    CrHandle h = cres_index(s, row_of(id));
    if (tag) {
        cres_entype(s, h, RES_DICTIONARY);
        cres_dict_ensure_child(s, h, tag, type);
    } else {
        cres_entype(s, h, type);
    }
}

ResourceId c_child_id(ResourceId id, GlxTag tag) {
    if (!tag) return id;
    ChunkResFile* s = store(id);
    return make_id(s, cres_row(s, cres_dict_element(s, row_of(id), tag)));
}

ResourceId c_add_child(ResourceId id, GlxTag tag) {
    if (!tag) return id;
    ChunkResFile* s = store(id);
    writable(s);
    ensure_child(s, id, tag, RES_UNTYPED);
    return c_child_id(id, tag);
}

ResourceId c_add_typed_child(ResourceId id, GlxTag tag, int type) {
    ChunkResFile* s = store(id);
    writable(s);
    if (type < 0 || type > RES_OPAQUE) glx_Raise(&glx_ExArg, "Unknown resource type");
    CrHandle h = cres_index(s, row_of(id));
    if (!tag) {
        cres_retype(s, h, RES_UNTYPED);
        cres_retype(s, h, type);
        return id;
    }
    cres_entype(s, h, RES_DICTIONARY);
    cres_dict_add_child(s, h, tag, type);
    return c_child_id(id, tag);
}

ResourceId array_common(ResourceId id, GlxTag tag, int etype, uint32_t length, bool reset) {
    ChunkResFile* s = store(id);
    writable(s);
    if (etype < 0 || etype > RES_OPAQUE) glx_Raise(&glx_ExArg, "Unknown resource type");
    CrHandle h = cres_index(s, row_of(id));
    bool made = true;
    CrHandle arr = h;
    if (tag) {
        cres_entype(s, h, RES_DICTIONARY);
        if (reset) cres_dict_add_child(s, h, tag, RES_ARRAY);
        else made = cres_dict_ensure_child(s, h, tag, RES_ARRAY);
        arr = cres_index(s, cres_row(s, cres_dict_element(s, row_of(id), tag)));
    } else {
        cres_retype(s, h, RES_UNTYPED);
        if (reset) cres_retype(s, h, RES_ARRAY); else cres_entype(s, h, RES_ARRAY);
    }
    if (reset) {
        cres_array_set_element_type(s, arr, etype);
        cres_array_set_length(s, arr, length);
    } else {
        bool typed = cres_array_entype(s, arr, etype);
        if (typed || made) cres_array_set_length(s, arr, length);
    }
    return make_id(s, arr.row);
}

ResourceId c_add_array(ResourceId id, GlxTag tag, int etype, uint32_t length) {
    return array_common(id, tag, etype, length, false);
}
ResourceId c_add_typed_array(ResourceId id, GlxTag tag, int etype, uint32_t length) {
    return array_common(id, tag, etype, length, true);
}

ResourceId c_insert_element(ResourceId id, uint32_t index, int type) {
    ChunkResFile* s = store(id);
    writable(s);
    cres_array_entype(s, cres_index(s, row_of(id)), type);
    CrHandle e = cres_array_element(s, row_of(id), index);
    cres_delete(s, e);
    return make_id(s, cres_row(s, cres_array_element(s, row_of(id), index)));
}

void c_remove_child(ResourceId id, GlxTag tag) {
    ChunkResFile* s = store(id);
    writable(s);
    cres_delete(s, handle(s, id, tag));
}

void c_remove_element(ResourceId id, uint32_t index) {
    ChunkResFile* s = store(id);
    writable(s);
    cres_array_remove(s, cres_index(s, row_of(id)), index);
}

// ---- typed getters (on a handle) -----------------------------------------------------
GlxTag h_tag(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_TAG);
    return cres_tag_of(s, (uint32_t)cres_value(s, h));
}
int32_t h_scalar(ChunkResFile* s, const CrHandle& h, int type) {
    cres_check_type(s, h, type);
    return cres_value(s, h);
}
double h_float(ChunkResFile* s, const CrHandle& h) {
    uint32_t bits = (uint32_t)h_scalar(s, h, RES_FLOAT);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
GlxScribe* h_string(ChunkResFile* s, const CrHandle& h) {
    std::u16string str = cres_get_string(s, h);
    GlxChar* k = glx_StringCreate(str.data(), str.size());
    GlxScribe* sc = glx_ScribeString(k);
    glx_StringFree(k);
    return sc;
}
size_t h_string_buffer(ChunkResFile* s, const CrHandle& h, size_t start, GlxChar* buffer, size_t capacity) {
    std::u16string str = cres_get_string(s, h);
    if (!buffer || capacity == 0) return 0;
    if (start > str.size()) glx_Raise(&glx_ExRange, "String contents out of range.");
    size_t n = std::min(capacity - 1, str.size() - start);
    memcpy(buffer, str.data() + start, n * sizeof(GlxChar));
    return n;
}
void* h_opaque(ChunkResFile* s, const CrHandle& h, size_t* length) {
    std::vector<uint8_t> b = cres_get_opaque(s, h);
    if (length) *length = b.size();
    if (b.empty()) return nullptr;
    void* out = glx_MemAlloc(b.size());
    memcpy(out, b.data(), b.size());
    return out;
}

// ---- typed setters (on a handle) -----------------------------------------------------
void h_set(ChunkResFile* s, const CrHandle& h, int type, int32_t v) {
    cres_check_type(s, h, type);
    writable(s);
    cres_set_value(s, h, v);
}
int32_t float_bits(double d) {
    float f = (float)d;
    int32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Child families.
GlxTag g_tag(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_tag(s, handle(s, id, tag)); }
int32_t g_integer(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_scalar(s, handle(s, id, tag), RES_INTEGER); }
ResFixed g_fixed(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_scalar(s, handle(s, id, tag), RES_FIXED); }
double g_float(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_float(s, handle(s, id, tag)); }
GlxScribe* g_string(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_string(s, handle(s, id, tag)); }
size_t g_string_buffer(ResourceId id, GlxTag tag, size_t start, GlxChar* b, size_t cap) {
    ChunkResFile* s = store(id);
    return h_string_buffer(s, handle(s, id, tag), start, b, cap);
}
int32_t g_boolean(ResourceId id, GlxTag tag) { ChunkResFile* s = store(id); return h_scalar(s, handle(s, id, tag), RES_BOOLEAN); }
void* g_opaque(ResourceId id, GlxTag tag, size_t* n) { ChunkResFile* s = store(id); return h_opaque(s, handle(s, id, tag), n); }
GlxChar g_character(ResourceId id, GlxTag tag) {
    ChunkResFile* s = store(id);
    return (GlxChar)h_scalar(s, handle(s, id, tag), RES_CHARACTER);
}
[[noreturn]] intptr_t* g_array(ResourceId, GlxTag, size_t*) {
    glx_Raise(&glx_ExUnimplemented, "vresourceGetArray() is deprecated. Manipulate array elements individually.");
}
ResObject* new_object(ResourceId id) {
    auto* o = (ResObject*)glx_MemAllocZeroed(sizeof(ResObject));
    o->kind = RES_OBJECT_VRES;
    o->id = id;
    return o;
}
ResObject* g_object(ResourceId id, GlxTag tag) { return new_object(c_child_id(id, tag)); }

// Queries: false when the key does not exist.  A key with a tag is looked
// up in a dictionary: an untyped parent becomes one first, a parent of
// another type raises ("Only untyped resources can be entyped.").  An
// existing key is read with its getter, which raises when it holds
// another type.
bool key_exists(ResourceId id, GlxTag tag) {
    if (!tag) return true;
    ChunkResFile* s = store(id);
    CrHandle h = cres_index(s, row_of(id));
    cres_entype(s, h, RES_DICTIONARY);
    return cres_dict_has(s, h, tag);
}
bool q_child_id(ResourceId id, GlxTag tag, ResourceId* out) {
    if (!key_exists(id, tag)) return false;
    ResourceId c = c_child_id(id, tag);
    if (out) *out = c;
    return true;
}
template <class T, T (*G)(ResourceId, GlxTag)>
bool q(ResourceId id, GlxTag tag, T* out) {
    if (!key_exists(id, tag)) return false;
    T v = G(id, tag);
    if (out) *out = v;
    return true;
}
bool q_string_copy(ResourceId id, GlxTag tag, GlxChar** out) {
    if (!key_exists(id, tag)) return false;
    GlxChar* sc = glx_ScribeToString(g_string(id, tag));
    if (out) *out = sc; else glx_StringFree(sc);
    return true;
}
bool q_string(ResourceId id, GlxTag tag, GlxScribe** out) {
    if (!key_exists(id, tag)) return false;
    GlxScribe* sc = g_string(id, tag);
    if (out) *out = sc; else glx_ScribeFree(sc);
    return true;
}
bool q_string_buffer(ResourceId id, GlxTag tag, size_t start, GlxChar* b, size_t cap, size_t* count) {
    if (!key_exists(id, tag)) return false;
    size_t n = g_string_buffer(id, tag, start, b, cap);
    if (count) *count = n;
    return true;
}
bool q_opaque(ResourceId id, GlxTag tag, void** block, size_t* length) {
    if (!key_exists(id, tag)) return false;
    size_t n = 0;
    void* b = g_opaque(id, tag, &n);
    if (block) *block = b; else glx_MemFree(b);
    if (length) *length = n;
    return true;
}
bool q_array(ResourceId id, GlxTag tag, intptr_t**, size_t*) {
    if (!key_exists(id, tag)) return false;
    g_array(id, tag, nullptr);
    return false;
}
bool q_object(ResourceId id, GlxTag tag, ResObject** out) {
    if (!key_exists(id, tag)) return false;
    ResObject* o = g_object(id, tag);
    if (out) *out = o; else res_object_destroy(o);
    return true;
}

// Element families.
CrHandle elem(ChunkResFile* s, ResourceId id, uint32_t i) { return cres_array_element(s, row_of(id), i); }
ResourceId ge_id(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return make_id(s, cres_row(s, elem(s, id, i))); }
GlxTag ge_tag(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_tag(s, elem(s, id, i)); }
int32_t ge_integer(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_scalar(s, elem(s, id, i), RES_INTEGER); }
ResFixed ge_fixed(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_scalar(s, elem(s, id, i), RES_FIXED); }
double ge_float(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_float(s, elem(s, id, i)); }
GlxScribe* ge_string(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_string(s, elem(s, id, i)); }
size_t ge_string_buffer(ResourceId id, uint32_t i, size_t start, GlxChar* b, size_t cap) {
    ChunkResFile* s = store(id);
    return h_string_buffer(s, elem(s, id, i), start, b, cap);
}
int32_t ge_boolean(ResourceId id, uint32_t i) { ChunkResFile* s = store(id); return h_scalar(s, elem(s, id, i), RES_BOOLEAN); }
void* ge_opaque(ResourceId id, uint32_t i, size_t* n) { ChunkResFile* s = store(id); return h_opaque(s, elem(s, id, i), n); }
GlxChar ge_character(ResourceId id, uint32_t i) {
    ChunkResFile* s = store(id);
    return (GlxChar)h_scalar(s, elem(s, id, i), RES_CHARACTER);
}
ResObject* ge_object(ResourceId id, uint32_t i) { return new_object(ge_id(id, i)); }

// Child setters: make sure of the child with the value's type, then set.
template <int TYPE>
CrHandle set_target(ResourceId id, GlxTag tag, ChunkResFile** so) {
    ChunkResFile* s = store(id);
    writable(s);
    ensure_child(s, id, tag, TYPE);
    *so = s;
    return handle(s, id, tag);
}
void s_tag(ResourceId id, GlxTag tag, GlxTag v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_TAG>(id, tag, &s);
    h_set(s, h, RES_TAG, (int32_t)cres_tag_number(s, v));
}
void s_integer(ResourceId id, GlxTag tag, int32_t v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_INTEGER>(id, tag, &s);
    h_set(s, h, RES_INTEGER, v);
}
void s_fixed(ResourceId id, GlxTag tag, ResFixed v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_FIXED>(id, tag, &s);
    h_set(s, h, RES_FIXED, v);
}
void s_float(ResourceId id, GlxTag tag, double v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_FLOAT>(id, tag, &s);
    h_set(s, h, RES_FLOAT, float_bits(v));
}
void s_wide_string(ResourceId id, GlxTag tag, const GlxChar* c, size_t n) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_STRING>(id, tag, &s);
    cres_set_string(s, h, c, n);
}
void s_string(ResourceId id, GlxTag tag, const GlxScribe* v) {
    s_wide_string(id, tag, v ? glx_ScribeChars(v) : nullptr, v ? glx_ScribeLength(v) : 0);
}
// Any non-zero argument stores true, as in the B-tree back end.
void s_boolean(ResourceId id, GlxTag tag, int32_t v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_BOOLEAN>(id, tag, &s);
    h_set(s, h, RES_BOOLEAN, v != 0 ? 1 : 0);
}
void s_opaque(ResourceId id, GlxTag tag, const void* b, size_t n) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_OPAQUE>(id, tag, &s);
    cres_set_opaque(s, h, b, n);
}
void s_character(ResourceId id, GlxTag tag, GlxChar v) {
    ChunkResFile* s;
    CrHandle h = set_target<RES_CHARACTER>(id, tag, &s);
    h_set(s, h, RES_CHARACTER, v & 0xFFFF);
}
void s_scrap(ResourceId id, GlxTag tag, const ResObject* scrap) {
    ChunkResFile* s = store(id);
    writable(s);
    ensure_child(s, id, tag, RES_UNTYPED);
    rbt::copy_scrap(scrap, id, tag, false, 0);
}

// Element setters: entype the element, then set.
CrHandle elem_target(ResourceId id, uint32_t i, int type, ChunkResFile** so) {
    ChunkResFile* s = store(id);
    writable(s);
    CrHandle e = elem(s, id, i);
    cres_entype(s, e, type);
    *so = s;
    return e;
}
void se_tag(ResourceId id, uint32_t i, GlxTag v) {
    ChunkResFile* s;
    CrHandle e = elem_target(id, i, RES_TAG, &s);
    h_set(s, e, RES_TAG, (int32_t)cres_tag_number(s, v));
}
void se_integer(ResourceId id, uint32_t i, int32_t v) { ChunkResFile* s; CrHandle e = elem_target(id, i, RES_INTEGER, &s); h_set(s, e, RES_INTEGER, v); }
void se_fixed(ResourceId id, uint32_t i, ResFixed v) { ChunkResFile* s; CrHandle e = elem_target(id, i, RES_FIXED, &s); h_set(s, e, RES_FIXED, v); }
void se_float(ResourceId id, uint32_t i, double v) { ChunkResFile* s; CrHandle e = elem_target(id, i, RES_FLOAT, &s); h_set(s, e, RES_FLOAT, float_bits(v)); }
void se_wide_string(ResourceId id, uint32_t i, const GlxChar* c, size_t n) {
    ChunkResFile* s;
    CrHandle e = elem_target(id, i, RES_STRING, &s);
    cres_set_string(s, e, c, n);
}
void se_string(ResourceId id, uint32_t i, const GlxScribe* v) {
    se_wide_string(id, i, v ? glx_ScribeChars(v) : nullptr, v ? glx_ScribeLength(v) : 0);
}
void se_boolean(ResourceId id, uint32_t i, int32_t v) { ChunkResFile* s; CrHandle e = elem_target(id, i, RES_BOOLEAN, &s); h_set(s, e, RES_BOOLEAN, v != 0 ? 1 : 0); }
void se_opaque(ResourceId id, uint32_t i, const void* b, size_t n) {
    ChunkResFile* s;
    CrHandle e = elem_target(id, i, RES_OPAQUE, &s);
    cres_set_opaque(s, e, b, n);
}
void se_character(ResourceId id, uint32_t i, GlxChar v) { ChunkResFile* s; CrHandle e = elem_target(id, i, RES_CHARACTER, &s); h_set(s, e, RES_CHARACTER, v); }
void se_scrap(ResourceId id, uint32_t i, const ResObject* scrap) { rbt::copy_scrap(scrap, id, nullptr, true, i); }

ResourceId c_append_element(ResourceId id, uint32_t index, int type) {
    ChunkResFile* s = store(id);
    writable(s);
    CrHandle a = cres_index(s, row_of(id));
    cres_array_entype(s, a, type);
    cres_array_insert(s, a, index);
    return make_id(s, cres_row(s, elem(s, id, index)));
}
void insert_at(ResourceId id, uint32_t index, int type) {
    ChunkResFile* s = store(id);
    writable(s);
    CrHandle a = cres_index(s, row_of(id));
    cres_array_entype(s, a, type);
    cres_array_insert(s, a, index);
}
void ap_tag(ResourceId id, uint32_t i, GlxTag v) { insert_at(id, i, RES_TAG); se_tag(id, i, v); }
void ap_integer(ResourceId id, uint32_t i, int32_t v) { insert_at(id, i, RES_INTEGER); se_integer(id, i, v); }
void ap_fixed(ResourceId id, uint32_t i, ResFixed v) { insert_at(id, i, RES_FIXED); se_fixed(id, i, v); }
void ap_float(ResourceId id, uint32_t i, double v) { insert_at(id, i, RES_FLOAT); se_float(id, i, v); }
void ap_boolean(ResourceId id, uint32_t i, int32_t v) { insert_at(id, i, RES_BOOLEAN); se_boolean(id, i, v); }
void ap_character(ResourceId id, uint32_t i, GlxChar v) { insert_at(id, i, RES_CHARACTER); se_character(id, i, v); }

// ---- navigation and sizes -------------------------------------------------------------
void c_find(ResourceId id, ResourceId* parent, GlxTag* tag) {
    ChunkResFile* s = store(id);
    uint32_t p = cres_parent(s, cres_index(s, row_of(id)));
    if (!p) glx_Raise(&glx_ExArg, "Cannot vresourceFind on root resource.");
    GlxTag t = cres_dict_tag_of_row(s, p, row_of(id));
    if (parent) *parent = make_id(s, p);
    if (tag) *tag = t;
}
void c_locate(ResourceId id, ResourceId* dict, GlxTag* tag, uint32_t* index) {
    ChunkResFile* s = store(id);
    uint32_t a = cres_parent(s, cres_index(s, row_of(id)));
    if (!a) glx_Raise(&glx_ExArg, "Cannot vresourceFind on root resource.");
    c_find(make_id(s, a), dict, tag);
    uint32_t i = cres_array_index_of_row(s, a, row_of(id));
    if (index) *index = i;
}
uint32_t c_child_count(ResourceId id) {
    ChunkResFile* s = store(id);
    CrHandle h = cres_index(s, row_of(id));
    if (cres_type(s, h) == RES_DICTIONARY) return cres_dict_count(s, h);
    return cres_array_length(s, h);
}
GlxTag c_dict_tag_at(ResourceId id, uint32_t index) {
    ChunkResFile* s = store(id);
    return cres_dict_tag_at(s, cres_index(s, row_of(id)), index);
}
ResourceId c_dict_child_at(ResourceId id, uint32_t index, GlxTag* tag) {
    GlxTag t = c_dict_tag_at(id, index);
    if (tag) *tag = t;
    return c_child_id(id, t);
}
void c_rename_child(ResourceId id, GlxTag old_tag, GlxTag new_tag) {
    ChunkResFile* s = store(id);
    writable(s);
    cres_dict_rename(s, cres_index(s, row_of(id)), old_tag, new_tag);
}
ResourceId c_parent_id(ResourceId id) {
    ChunkResFile* s = store(id);
    uint32_t p = cres_parent(s, cres_index(s, row_of(id)));
    return p ? make_id(s, p) : 0;
}
ResourceId c_root_id(ResourceId id) { return (id & 0xFF000000u) | 0x80000001u; }
size_t c_data_size(ResourceId id) {
    ChunkResFile* s = store(id);
    CrHandle h = cres_index(s, row_of(id));
    int t = cres_type(s, h);
    if (t == RES_OPAQUE) return cres_opaque_size(s, h);
    if (t == RES_STRING) return 2 * cres_get_string(s, h).size();
    glx_Raise(&glx_ExArg, "%s", "");
}
size_t c_string_length(ResourceId id) {
    ChunkResFile* s = store(id);
    return cres_get_string(s, cres_index(s, row_of(id))).size();
}
int c_get_type(ResourceId id, GlxTag tag) {
    ChunkResFile* s = store(id);
    return cres_type(s, handle(s, id, tag));
}
int c_element_type(ResourceId id) {
    ChunkResFile* s = store(id);
    return cres_array_element_type(s, cres_index(s, row_of(id)));
}
void c_set_array_length(ResourceId id, uint32_t n) {
    ChunkResFile* s = store(id);
    writable(s);
    cres_array_set_length(s, cres_index(s, row_of(id)), n);
}
uint32_t c_number_of(ResourceId id) { return row_of(id); }
ResourceId c_id_of_number(ResourceId root, uint32_t n) { return 0x80000000u | (root & 0x7F000000u) | (n & 0xFFFFFF); }
ResourceId c_id_of_object(const ResObject* o) { return o ? o->id : 0; }
ResourceId c_element_array_id(const ResObject* o) { return o ? o->array : 0; }
uint32_t c_element_index(const ResObject* o) { return o ? o->index : 0; }

}  // namespace

void res_chunk_start() { g_started = true; }

void res_chunk_close_all() {
    for (size_t i = 0; i < g_files.size(); i++)
        if (g_files[i]) {
            ResourceId r = 0x80000001u | (uint32_t)i << 24;
            glx_Guard([&] { c_close_file(r); });
        }
    g_files.clear();
}

bool res_chunk_was_unclean(ResourceId root) {
    uint32_t slot = (root >> 24) & 0x7F;
    return slot < g_files.size() && g_files[slot] && chunk_file_was_unclean(g_files[slot]->cf);
}

// ORDER: slots 0 to 100.
const ResourceOps res_chunk_ops = {
    .open_file = c_open_file,
    .open_memory = c_open_memory,
    .create_file = c_create_file,
    .create_memory = c_create_memory,
    .load_into_memory = c_load_into_memory,
    .save_as = c_save_as,
    .copy_file = c_copy_file,
    .close_file = c_close_file,
    .close_file_alias = c_close_file,
    .flush_file = c_flush_file,
    .dump_as_c = c_dump_as_c,
    .file_stream = c_file_stream,
    .no_op = c_no_op,
    .add_child = c_add_child,
    .add_typed_child = c_add_typed_child,
    .add_array = c_add_array,
    .add_typed_array = c_add_typed_array,
    .insert_element = c_insert_element,
    .remove_child = c_remove_child,
    .remove_element = c_remove_element,
    .child_id = c_child_id,
    .get_tag = g_tag,
    .get_integer = g_integer,
    .get_fixed = g_fixed,
    .get_float = g_float,
    .get_string = g_string,
    .get_string_buffer = g_string_buffer,
    .get_boolean = g_boolean,
    .get_opaque = g_opaque,
    .get_character = g_character,
    .get_array = g_array,
    .get_object = g_object,
    .query_child_id = q_child_id,
    .query_tag = q<GlxTag, g_tag>,
    .query_integer = q<int32_t, g_integer>,
    .query_fixed = q<ResFixed, g_fixed>,
    .query_float = q<double, g_float>,
    .query_string_copy = q_string_copy,
    .query_string = q_string,
    .query_string_buffer = q_string_buffer,
    .query_boolean = q<int32_t, g_boolean>,
    .query_opaque = q_opaque,
    .query_character = q<GlxChar, g_character>,
    .query_array = q_array,
    .query_object = q_object,
    .element_id = ge_id,
    .get_element_tag = ge_tag,
    .get_element_integer = ge_integer,
    .get_element_fixed = ge_fixed,
    .get_element_float = ge_float,
    .get_element_string = ge_string,
    .get_element_string_buffer = ge_string_buffer,
    .get_element_boolean = ge_boolean,
    .get_element_opaque = ge_opaque,
    .get_element_character = ge_character,
    .get_element_object = ge_object,
    .set_tag = s_tag,
    .set_integer = s_integer,
    .set_fixed = s_fixed,
    .set_float = s_float,
    .set_string = s_string,
    .set_wide_string = s_wide_string,
    .set_boolean = s_boolean,
    .set_opaque = s_opaque,
    .set_character = s_character,
    .set_scrap = s_scrap,
    .set_element_tag = se_tag,
    .set_element_integer = se_integer,
    .set_element_fixed = se_fixed,
    .set_element_float = se_float,
    .set_element_string = se_string,
    .set_element_wide_string = se_wide_string,
    .set_element_boolean = se_boolean,
    .set_element_opaque = se_opaque,
    .set_element_character = se_character,
    .set_element_scrap = se_scrap,
    .append_element = c_append_element,
    .append_tag = ap_tag,
    .append_integer = ap_integer,
    .append_fixed = ap_fixed,
    .append_float = ap_float,
    .append_boolean = ap_boolean,
    .append_character = ap_character,
    .find = c_find,
    .locate = c_locate,
    .child_count = c_child_count,
    .dict_child_at = c_dict_child_at,
    .dict_tag_at = c_dict_tag_at,
    .rename_child = c_rename_child,
    .parent_id = c_parent_id,
    .root_id = c_root_id,
    .data_size = c_data_size,
    .string_length = c_string_length,
    .get_type = c_get_type,
    .element_type = c_element_type,
    .set_array_length = c_set_array_length,
    .number_of = c_number_of,
    .id_of_number = c_id_of_number,
    .id_of_object = c_id_of_object,
    .element_array_id = c_element_array_id,
    .element_index = c_element_index,
};
