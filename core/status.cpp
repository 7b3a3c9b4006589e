// status.cpp - names and messages of the status codes, and the damage
// report every reader goes through (see status.h).
#include "core/status.h"
#include <cstdio>
#include <cstring>
#include "core/dbg.h"

namespace {
// Turns the status list into a table and looks a code up there by a search from the first row, for
// its name or its message. The damage reports shorten the source path, send one trace line and
// hand the status back unchanged. A code added to the list appears here without further work.
struct StatusRow {
    int         value;
    const char* name;
    const char* text;
};
#define KV_STATUS_ROW_(name, value, message) {(value), #name, (message)},
constexpr StatusRow kRows[] = {KV_STATUS_LIST(KV_STATUS_ROW_)};
#undef KV_STATUS_ROW_

const StatusRow* find_row(int status) {
    for (const StatusRow& r : kRows)
        if (r.value == status) return &r;
    return nullptr;
}

// "a/b/c/core/qxdr.cpp" -> "core/qxdr.cpp"; a name without '/' unchanged.
const char* short_path(const char* file) {
    if (!file) return "?";
    const char* last = std::strrchr(file, '/');
    if (!last) return file;
    // Stops just after the slash before the last one, or at the start: "core/qxdr.cpp" has no
    // earlier slash and stays whole.
    const char* p = last;
    while (p > file && p[-1] != '/') --p;
    return p;
}
}  // namespace

const char* kv_status_name(int status) {
    if (const StatusRow* r = find_row(status)) return r->name;
    static char buf[32];
    // The next unknown status overwrites this text, so one trace cannot print two such names.
    std::snprintf(buf, sizeof buf, "status %d", status);
    return buf;
}

const char* kv_status_text(int status) {
    const StatusRow* r = find_row(status);
    return r ? r->text : "unknown status";
}

const char* kv_source_name(const char* file) { return short_path(file); }

int kv_damage(const char* reader, int status, const char* file, int line) {
    dbg_trace("%s error (status = %d) in %s at line %d\n", reader ? reader : "read", status, short_path(file), line);
    return status;
}

int kv_af_damage(int status, const char* source, int line) {
    dbg_trace("af error in %s at line %d\n", short_path(source), line);
    return status;
}
