// spell_file.cpp - POSIX files with advisory locks, bounded paths, work-file
// names and the character-set tables of the spelling engine.
#include "spell/spell_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as an occupied name.
bool path_exists(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0;
}

// The test seed (process-wide, test use only).
uint32_t g_test_seed = 0;
int g_use_test_seed = 0;

// The test seed wins when its flag is set, which makes the sequence of temporary names repeatable.
uint32_t draw_seed() {
    if (g_use_test_seed) return g_test_seed;
    uint32_t s = 0;
    if (::getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
        // Without kernel randomness, the clock is mixed with the process id shifted into the upper
        // half, so that processes starting in the same second tend to get different seeds.
        s = static_cast<uint32_t>(::time(nullptr)) ^ static_cast<uint32_t>(::getpid() << 16);
    }
    return s;
}

// One step of the Park-Miller minimal standard generator, state kept masked.
int32_t draw(uint32_t* seed) {
    int32_t s = static_cast<int32_t>(*seed ^ 123459876u) & 0x7FFFFFFF;
    // Schrage's method computes 16807 * s mod 2147483647 without leaving 32 bits: 127773 and 2836
    // are the quotient and remainder of the modulus divided by 16807. The difference can fall
    // below zero, and adding the modulus once brings it back into range. For s = 1 the result is
    // 16807.
    int32_t r = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (r < 0) r += 2147483647;
    *seed = static_cast<uint32_t>(r) ^ 123459876u;
    return r;
}

}  // namespace

// Concatenates without adding a separator, so dir must already end in one. A null part counts as
// empty. The extra 1 in the limit is the terminator, and a path that is too long leaves out as an
// empty string and returns 8.
int spell_join_path(const char* dir, const char* name, char* out) {
    size_t a = dir ? std::strlen(dir) : 0, b = name ? std::strlen(name) : 0;
    if (a + b + 1 > static_cast<size_t>(SPELL_PATH_MAX)) {
        if (out) out[0] = '\0';
        return 8;
    }
    if (a) std::memcpy(out, dir, a);
    if (b) std::memcpy(out + a, name, b);
    out[a + b] = '\0';
    return 0;
}

// Returns 0 on success, 4 when the file is there but cannot be had, and 8 for other failures. The
// handle stays SPELL_NO_FILE unless the call succeeds.
int spell_file_open(const char* dir, const char* name, int* handle, int mode) {
    char path[SPELL_PATH_MAX];
    *handle = SPELL_NO_FILE;
    if (spell_join_path(dir, name, path) != 0 || !path[0]) return 8;
    int fd = -1;
    switch (mode) {
        case SPELL_OPEN_READ: fd = ::open(path, O_RDONLY | O_CLOEXEC); break;
        case SPELL_OPEN_RW: fd = ::open(path, O_RDWR | O_CLOEXEC); break;
        case SPELL_OPEN_RW_EXCL:
        case SPELL_OPEN_READ_DENYW: {
            fd = ::open(path, (mode == SPELL_OPEN_RW_EXCL ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            // In the locking modes a file that exists but cannot be opened is reported as 4, like
            // one that is locked; an absent one gives 8.
            if (fd < 0) return path_exists(path) ? 4 : 8;
            // The lock is advisory: it holds off only openers that also call flock, which the
            // plain read and read-write modes do not. LOCK_NB makes a conflict return at once
            // instead of waiting.
            int how = (mode == SPELL_OPEN_RW_EXCL ? LOCK_EX : LOCK_SH) | LOCK_NB;
            if (::flock(fd, how) != 0) {
                ::close(fd);
                return errno == EWOULDBLOCK ? 4 : 8;
            }
            break;
        }
        case SPELL_OPEN_APPEND:
            fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && ::lseek(fd, 0, SEEK_END) < 0) {
                ::close(fd);
                return 8;
            }
            break;
        // There is no O_TRUNC here, so writing starts at offset 0 over the old content and any
        // longer tail remains. The default mode below does empty the file.
        case SPELL_OPEN_WRITE: fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); break;
        default: fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); break;
    }
    if (fd < 0) return 8;
    *handle = fd;
    return 0;
}

int spell_file_create_new(const char* dir, const char* name, int* handle, int* exists) {
    char path[SPELL_PATH_MAX];
    *handle = SPELL_NO_FILE;
    if (exists) *exists = 0;
    if (spell_join_path(dir, name, path) != 0 || !path[0]) return 8;
    // O_EXCL makes the existence test and the creation one atomic step, so of two callers racing
    // for a name only one succeeds.
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && exists) *exists = 1;
        return 8;
    }
    *handle = fd;
    return 0;
}

int spell_file_create_beside(const char* dir, const char* name, char* path, int* handle) {
    *handle = SPELL_NO_FILE;
    char base[SPELL_PATH_MAX];
    // The 8 covers the seven characters of ".XXXXXX" and the terminator. The path buffer must hold
    // SPELL_PATH_MAX bytes; on success it carries the name actually created.
    if (spell_join_path(dir, name, base) != 0 || !base[0] || std::strlen(base) + 8 > static_cast<size_t>(SPELL_PATH_MAX)) {
        path[0] = '\0';
        return 8;
    }
    // mkstemp: a new file (O_EXCL, owner-only) under a name nobody can
    // foresee, so no file or link placed there beforehand is written through.
    const size_t n = std::strlen(base);
    std::memcpy(path, base, n);
    std::memcpy(path + n, ".XXXXXX", 8);
    int fd = ::mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        path[0] = '\0';
        return 8;
    }
    *handle = fd;
    return 0;
}

int spell_file_close(int handle) {
    if (handle < 0) return 8;
    return ::close(handle) == 0 ? 0 : 8;
}

int spell_file_seek(int handle, long offset, int origin) {
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return 8;
    }
    return ::lseek(handle, offset, whence) < 0 ? 8 : 0;
}

int spell_file_tell(int handle, long* position) {
    off_t p = ::lseek(handle, 0, SEEK_CUR);
    if (p < 0) return 8;
    *position = static_cast<long>(p);
    return 0;
}

// Repeats short reads until count bytes have arrived or the file ends. End of file is not an
// error: the call returns 0 with got below count, so callers must check got. After a failure got
// still tells how much was stored.
int spell_file_read(int handle, size_t count, void* buffer, size_t* got) {
    size_t total = 0;
    char* p = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t n = ::read(handle, p + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got) *got = total;
            return 8;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (got) *got = total;
    return 0;
}

int spell_file_write(int handle, size_t count, const void* buffer, size_t* written) {
    size_t total = 0;
    const char* p = static_cast<const char*>(buffer);
    while (total < count) {
        ssize_t n = ::write(handle, p + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress ends the loop rather than spinning. Unlike reading, any
        // shortfall is returned as 8.
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    if (written) *written = total;
    return total == count ? 0 : 8;
}

int spell_file_delete(const char* dir, const char* name) {
    char path[SPELL_PATH_MAX];
    if (spell_join_path(dir, name, path) != 0) return 8;
    return ::unlink(path) == 0 ? 0 : 8;
}

void spell_temp_name_seed_for_tests(uint32_t seed, int use) {
    g_test_seed = seed;
    g_use_test_seed = use;
}

// The name is both input and output: a proposed name that is still free is kept, otherwise a
// six-digit one replaces it, so the buffer needs at least 7 bytes. No file is created or reserved.
int spell_temp_name(const char* dir, char* name) {
    char path[SPELL_PATH_MAX];
    if (name[0] && spell_join_path(dir, name, path) == 0 && !path_exists(path)) return 0;
    // draw keeps its state masked, so the raw seed is masked once here and unmasked on the first
    // step. A test seed of 1 draws 16807 and gives "016807" as the first candidate.
    uint32_t seed = draw_seed() ^ 123459876u;
    // Draws can repeat, so the limit bounds the number of attempts and does not promise that every
    // possible name is tried.
    for (int i = 0; i < 32767; ++i) {
        int n = draw(&seed) % 32767;
        char candidate[16];
        std::snprintf(candidate, sizeof candidate, "%06d", n);
        if (spell_join_path(dir, candidate, path) != 0) return 8;
        if (!path_exists(path)) {
            std::memcpy(name, candidate, std::strlen(candidate) + 1);
            return 0;
        }
    }
    return 8;
}

// ---- character sets ------------------------------------------------------------

namespace {
// Process-wide, filled once: the one table serves both directions.
unsigned char g_table[128];
bool g_table_ready = false;

// Starts from the identity for bytes 0x80 to 0xFF, then exchanges five pairs. No byte occurs in
// two pairs, so applying the table twice restores the input: 0x8C becomes 0xD7, and 0xD7 becomes
// 0x8C again.
void fill_tables() {
    for (int i = 0; i < 128; ++i) g_table[i] = static_cast<unsigned char>(0x80 + i);
    static const unsigned char kSwaps[5][2] = {
        {0x8C, 0xD7}, {0x9C, 0xF7}, {0x9F, 0xDD}, {0xA4, 0xA8}, {0xFD, 0xFF}};
    for (const auto& s : kSwaps) {
        g_table[s[0] - 0x80] = s[1];
        g_table[s[1] - 0x80] = s[0];
    }
    g_table_ready = true;
}
}  // namespace

// The direction is only range-checked, since the table is its own inverse. Null means either a bad
// argument or a language that has no table. The result points to static storage and must not be
// freed.
const unsigned char* spell_convert_table(int direction, int language) {
    if (language < 0 || language > 19 || direction < 0 || direction > 1) return nullptr;
    switch (language) {
        case 1: case 2: case 4: case 15: case 18: return nullptr;
        default: break;
    }
    if (!g_table_ready) fill_tables();
    return g_table;
}

// The dst buffer needs length + 1 bytes and may be src itself, as each byte is read before its
// place is written. When there is no table, dst is left untouched.
int spell_convert_text(const char* src, size_t length, char* dst, int direction, int language) {
    const unsigned char* t = spell_convert_table(direction, language);
    if (!t) return 8;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        dst[i] = static_cast<char>(c < 0x80 ? c : t[c - 0x80]);
    }
    dst[length] = '\0';
    return 0;
}

// Tells only equal (0) from different (8); it gives no ordering.
int spell_string_compare(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 8; }

int spell_string_copy(char* dst, const char* src) {
    // memmove permits overlapping buffers, and the added 1 carries the terminator along.
    std::memmove(dst, src, std::strlen(src) + 1);
    return 0;
}
