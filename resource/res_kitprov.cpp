// res_kitprov.cpp - the table through which the kit reads resource trees
// (kit/glx_resource_provider.h), implemented over the operation tables.
// The kit sits below the resource layer, so the layer hands it this table
// at start-up.  Every reader answers 0 / false / null instead of raising:
// a damaged file makes a kit loader fail cleanly.
#include <cstring>
#include <string>
#include <vector>
#include "kit/glx_resource_provider.h"
#include "resource/res.h"

namespace {

// Serves the kit's read requests by forwarding them to the operation table that the id selects.
// The calls into a table run inside glx_Guard, whose false result becomes the reader's empty
// answer. Ids and indexes are checked before the guard, and a null tag asks about the id itself.
// p_open_file gives the root id from which a caller walks down, and p_close_file ends that use.
// The finished table is handed over by res_InstallKitProvider.
std::string g_dir;   // searched first by open_file

// Tests for read access, so a file that is there but unreadable counts as absent and the search
// goes on.
bool exists(const std::string& p) {
    GlxPath* path = glx_PathFromNative(p.c_str());
    bool ok = glx_FileAccess(path, GLX_ACCESS_READ);
    glx_PathDestroy(path);
    return ok;
}

// The places a resource file is looked for, in order: the directory set
// with res_SetKitResourceDir, the installation's locale folder for the
// user's language and for "C", and the name itself.
GlxResId p_open_file(const char* name) {
    if (!name || !*name) return 0;
    std::string n = name;
    // Refuses two dots anywhere in the name, so "a..b" fails as well as "../a".
    if (n.find("..") != std::string::npos) return 0;   // names, not paths out of the folders
    std::vector<std::string> candidates;
    // An absolute name is the sole candidate. For a relative "x" with directory /d, locale folder
    // /l and language "fr", the order is /d/x, /l/fr/x, /l/C/x, x.
    if (n[0] == '/') candidates.push_back(n);
    else {
        if (!g_dir.empty()) candidates.push_back(g_dir + "/" + n);
        std::string locale;
        if (glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_LOCALE_DIR", &locale) && !locale.empty()) {
            std::string lang = glx_UserLanguage();
            // Language "C" is left out here because the next line adds the same path anyway.
            if (lang != "C") candidates.push_back(locale + "/" + lang + "/" + n);
            candidates.push_back(locale + "/C/" + n);
        }
        candidates.push_back(n);
    }
    for (const std::string& c : candidates) {
        if (!exists(c)) continue;
        ResourceId r = 0;
        // A candidate that exists but raises on opening does not end the search; the next one is
        // tried.
        if (glx_Guard([&] { r = res_open_native(c.c_str(), RES_MODE_READ); })) return r;
    }
    return 0;
}

void p_close_file(GlxResId root) {
    if (root) glx_Guard([&] { res_ops(root)->close_file(root); });
}

// Answers 0 alike for a null dictionary, a missing tag and a raise; c is reset when the query says
// no, so a value left in it by the failed query cannot get out.
GlxResId p_child_id(GlxResId dict, GlxTag tag) {
    ResourceId c = 0;
    if (!dict) return 0;
    if (!glx_Guard([&] { if (!res_ops(dict)->query_child_id(dict, tag, &c)) c = 0; })) return 0;
    return c;
}

// A null id and a raise both read as untyped, so a caller cannot tell them from a resource that
// really has no type.
int p_get_type(GlxResId id) {
    int t = GLX_RES_UNTYPED;
    if (!id || !glx_Guard([&] { t = res_ops(id)->get_type(id, nullptr); })) return GLX_RES_UNTYPED;
    return t;
}

int p_element_type(GlxResId id) {
    int t = GLX_RES_UNTYPED;
    if (!id || !glx_Guard([&] { t = res_ops(id)->element_type(id); })) return GLX_RES_UNTYPED;
    return t;
}

long p_child_count(GlxResId id) {
    long n = 0;
    if (!id || !glx_Guard([&] { n = (long)res_ops(id)->child_count(id); })) return 0;
    return n;
}

GlxResId p_dict_child_at(GlxResId dict, long index, GlxTag* out_tag) {
    ResourceId c = 0;
    // Negative indexes must be stopped before the cast, which would turn -1 into 4294967295.
    if (!dict || index < 0) return 0;
    if (!glx_Guard([&] { c = res_ops(dict)->dict_child_at(dict, (uint32_t)index, out_tag); })) return 0;
    return c;
}

GlxResId p_element_id(GlxResId array, long index) {
    ResourceId c = 0;
    if (!array || index < 0) return 0;
    if (!glx_Guard([&] {
            const ResourceOps* ops = res_ops(array);
            int et = ops->element_type(array);
            // Other element types answer 0 without asking for an id; c keeps its starting value.
            if (et != RES_DICTIONARY && et != RES_STRING && et != RES_OPAQUE) return;
            c = ops->element_id(array, (uint32_t)index);
        }))
        return 0;
    // Keeps an id with a record number in its low 24 bits or with the top bit set: 0x01000000
    // becomes 0, while 0x80000000 is passed on.
    return (c & 0xFFFFFF) || (c >> 31) ? c : 0;   // an empty B-tree element has no record
}

GlxResId p_find_parent(GlxResId id, GlxTag* out_tag) {
    ResourceId p = 0;
    if (!id || !glx_Guard([&] { res_ops(id)->find(id, &p, out_tag); })) return 0;
    return p;
}

// Two failures are told apart inside and merged outside: a raise makes the guard false, a missing
// or unfit value leaves ok false. The result is written on success alone, and a null out just
// tests whether the value can be read.
bool p_get_integer(GlxResId id, long* out) {
    int32_t v = 0;
    bool ok = false;
    if (!id || !glx_Guard([&] { ok = res_ops(id)->query_integer(id, nullptr, &v); }) || !ok) return false;
    if (out) *out = v;
    return true;
}

bool p_get_tag(GlxResId id, GlxTag* out) {
    bool ok = false;
    GlxTag t = nullptr;
    if (!id || !glx_Guard([&] { ok = res_ops(id)->query_tag(id, nullptr, &t); }) || !ok) return false;
    if (out) *out = t;
    return true;
}

GlxChar* p_get_string(GlxResId id) {
    GlxChar* s = nullptr;
    // A query that answers false may not leave a pointer behind, so s is set back to null.
    if (!id || !glx_Guard([&] { if (!res_ops(id)->query_string_copy(id, nullptr, &s)) s = nullptr; })) return nullptr;
    return s;
}

bool p_get_boolean(GlxResId id, bool* out) {
    int32_t v = 0;
    bool ok = false;
    if (!id || !glx_Guard([&] { ok = res_ops(id)->query_boolean(id, nullptr, &v); }) || !ok) return false;
    if (out) *out = v != 0;
    return true;
}

bool p_get_float(GlxResId id, double* out) {
    double v = 0;
    bool ok = false;
    if (!id || !glx_Guard([&] { ok = res_ops(id)->query_float(id, nullptr, &v); }) || !ok) return false;
    if (out) *out = v;
    return true;
}

// Copies at most capacity bytes but reports the full length: 100 bytes read into a 16-byte buffer
// copy 16 and give 100, still with true. A null buffer therefore asks for the size. The block from
// the query is freed here.
bool p_get_opaque(GlxResId id, void* buffer, size_t capacity, size_t* out_size) {
    void* block = nullptr;
    size_t len = 0;
    bool ok = false;
    if (!id || !glx_Guard([&] { ok = res_ops(id)->query_opaque(id, nullptr, &block, &len); }) || !ok) return false;
    if (buffer && capacity) memcpy(buffer, block, len < capacity ? len : capacity);
    glx_MemFree(block);
    if (out_size) *out_size = len;
    return true;
}

bool p_get_element_integer(GlxResId array, long index, long* out) {
    int32_t v = 0;
    if (!array || index < 0 ||
        !glx_Guard([&] {
            // Raised inside the guard on purpose of the flow: the guard turns it into the false
            // answer, and the element is never read as the wrong type.
            if (res_ops(array)->element_type(array) != RES_INTEGER) glx_Raise(&glx_ExArg, "not integers");
            v = res_ops(array)->get_element_integer(array, (uint32_t)index);
        }))
        return false;
    if (out) *out = v;
    return true;
}

// Success means the read did not raise; a null tag can still come back with true.
bool p_get_element_tag(GlxResId array, long index, GlxTag* out) {
    GlxTag t = nullptr;
    if (!array || index < 0 || !glx_Guard([&] { t = res_ops(array)->get_element_tag(array, (uint32_t)index); }))
        return false;
    if (out) *out = t;
    return true;
}

GlxChar* p_get_element_string(GlxResId array, long index) {
    GlxChar* s = nullptr;
    if (!array || index < 0) return nullptr;
    // Both the fetch and the conversion run under the guard, so a raise from either gives null.
    if (!glx_Guard([&] { s = glx_ScribeToString(res_ops(array)->get_element_string(array, (uint32_t)index)); }))
        return nullptr;
    return s;
}

// The kit is given the address of this table, so it must have static lifetime. Designated
// initializers have to follow the member order of GlxResourceProvider.
const GlxResourceProvider g_provider = {
    .version = 1,
    .name = "resource layer",
    .open_file = p_open_file,
    .close_file = p_close_file,
    .child_id = p_child_id,
    .get_type = p_get_type,
    .element_type = p_element_type,
    .child_count = p_child_count,
    .dict_child_at = p_dict_child_at,
    .element_id = p_element_id,
    .find_parent = p_find_parent,
    .get_integer = p_get_integer,
    .get_tag = p_get_tag,
    .get_string = p_get_string,
    .get_boolean = p_get_boolean,
    .get_float = p_get_float,
    .get_opaque = p_get_opaque,
    .get_element_integer = p_get_element_integer,
    .get_element_tag = p_get_element_tag,
    .get_element_string = p_get_element_string,
};

}  // namespace

void res_InstallKitProvider() { glx_SetResourceProvider(&g_provider); }
// Copies the text, so the caller's buffer may go away afterwards. Null clears the directory, and
// p_open_file then skips that candidate.
void res_SetKitResourceDir(const char* dir) { g_dir = dir ? dir : ""; }
