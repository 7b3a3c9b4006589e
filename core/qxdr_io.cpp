// qxdr_io.cpp - the serialiser's byte functions under stdio, with the
// stop hook they poll and the error number of the last failed write.
#include "core/qxdr.h"
#include <cerrno>
#include <cstdio>
#include "core/dbg.h"

// ---- process-wide state ------------------------------------------------------
static QxdrAbortHook g_abort_hook = nullptr;
static int g_abort_enabled = 0;
static int g_write_errno = 0;

void qxdr_set_abort_hook(QxdrAbortHook hook) { g_abort_hook = hook; }
QxdrAbortHook qxdr_get_abort_hook() { return g_abort_hook; }
void qxdr_enable_abort_hook(int flag) { g_abort_enabled = flag ? 1 : 0; }

int qxdr_poll_abort(FILE* file) {
    if (g_abort_enabled && g_abort_hook && g_abort_hook(file) == 0) return 0;
    return 1;
}

const char* qxdr_errno_text() {
    switch (g_write_errno) {
    case 4: return "interrupted system call";
    case 11: return "Resource temporily unavailable";
    case 12: return "Not enough swap";
    case 27: return "File too large";
    case 28: return "No space left on device";
    default: return nullptr;
    }
}

int qxdr_last_write_errno() { return g_write_errno; }

int qxdr_report(int status, const char* source, int line) { return kv_damage("qxdr", status, source, line); }

// ---- file access ---------------------------------------------------------------
// The primitives move bytes through the stream's stdio buffer without taking
// its lock for every value: a stream belongs to one thread for its whole pass.
int qxdr_read_bytes(FILE* file, void* buffer, size_t n) {
    char* p = (char*)buffer;
    while (n > 0) {
        size_t got = fread_unlocked(p, 1, n, file);
        if (got == 0) return 0;
        p += got;
        n -= got;
        if (!qxdr_poll_abort(file)) return 0;
    }
    return 1;
}

int qxdr_write_bytes(FILE* file, const void* buffer, size_t n) {
    g_write_errno = 0;
    int before = errno;
    errno = 0;
    size_t put = n ? fwrite_unlocked(buffer, 1, n, file) : 0;
    if (put != n) {
        if (errno != 0) g_write_errno = errno;
        return 0;
    }
    errno = before;
    return qxdr_poll_abort(file);
}
