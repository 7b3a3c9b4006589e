// txt_clip_file.cpp - the clipboard's transfer file: a clip written and
// read as a text record through the serialiser.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "core/private_dir.h"
#include "core/qxdr.h"
#include "kit/glx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- the transfer file ---------------------------------------------------------------------
// "TXCL" (first letter in the high byte), the version 1 (any version is
// read), then the clip as record 32.
namespace {
const int32_t kClipMagic = int32_t(('T' << 24) | ('X' << 16) | ('C' << 8) | 'L');
std::string g_clip_path;     // a path set by the caller, or ""
std::string g_private_path;  // the path in the private folder, made anew at each ask

int clip_code(QxdrStream* s, const TextClip* clip, TextClip** out) {
    int32_t magic = kClipMagic, version = 1;
    s->version = QXDR_VERSION_CURRENT;
    int st = qxdr_int(s, &magic);
    if (st == 0 && magic != kClipMagic) st = QXDR_ERR_TYPE;
    if (st == 0) st = qxdr_int(s, &version);
    if (st != 0) return st;
    if (s->dir == QXDR_ENCODE) return qxdr_text_clip(s, const_cast<TextClip*>(clip));
    auto* c = static_cast<TextClip*>(glx_MemTryAllocZeroed(sizeof(TextClip)));
    if (!c) return QXDR_ERR_NOMEM;
    st = qxdr_text_clip(s, c);
    if (st != 0) {
        glx_MemFree(c);
        return st;
    }
    *out = c;
    return 0;
}
}  // namespace

// The transfer file lives in the user's private folder, the one the scene
// clipboard uses (core/private_dir.h): a shared folder such as /tmp would
// let another user plant a link where Copy writes, or a file that Copy
// fills and they read.
void txt_SetClipFilePath(const char* path) { g_clip_path = path ? path : ""; }
const char* txt_ClipFilePath() {
    if (!g_clip_path.empty()) return g_clip_path.c_str();
    // The folder is checked at every ask: one that stopped being ours is
    // replaced, never written through.
    const char* dir = util_PrivateFolder();
    if (!dir) return nullptr;
    // Kept as it was while it stays the same: callers may hold the path.
    std::string path = std::string(dir) + "/text-clip-" + std::to_string(getpid()) + ".qvt";
    if (path != g_private_path) g_private_path = path;
    return g_private_path.c_str();
}

FILE* txt_CreateClipFile(const char* path) {
    if (!path) return nullptr;
    // A new file only: an old one of ours goes first (unlink removes a
    // link, never what it points at), and whatever stands at the name
    // then (a link or a file someone planted) makes the creation fail.
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(path);
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w+b");
    if (!f) close(fd);
    return f;
}

int txt_WriteClipStream(const TextClip* clip, FILE* f) {
    if (!f) return -1;
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    if (!s) return -1;
    int st = clip_code(s, clip, nullptr);
    qxdr_destroy(s);
    if (std::fflush(f) != 0 && st == 0) st = -1;
    return st;
}

int txt_WriteClipFile(const TextClip* clip, const char* path) {
    FILE* f = txt_CreateClipFile(path);
    if (!f) return -1;
    int st = txt_WriteClipStream(clip, f);
    if (std::fclose(f) != 0 && st == 0) st = -1;
    return st;
}

// Reads a clip from an open stream (closed here); null and a status when
// the stream is missing or its bytes do not make a clip.
static TextClip* read_clip(FILE* f, int* status) {
    if (!f) {
        if (status) *status = -1;
        return nullptr;
    }
    TextClip* clip = nullptr;
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    int st = s ? clip_code(s, nullptr, &clip) : -1;
    if (s) qxdr_destroy(s);
    std::fclose(f);
    if (st != 0 && clip) {
        txt_ClipFree(clip);
        clip = nullptr;
    }
    if (status) *status = st != 0 ? st : (clip ? 0 : -1);
    return clip;
}

TextClip* txt_ReadClipFile(const char* path, int* status) {
    int fd = path ? open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !f) close(fd);
    return read_clip(f, status);
}

TextClip* txt_ReadClipBytes(const unsigned char* bytes, size_t size, int* status) {
    return read_clip(fmemopen(const_cast<unsigned char*>(bytes), size, "rb"), status);
}
