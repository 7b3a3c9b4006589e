// spell_file.h - the spelling engine's file, path, name and character-set layer.
//
// Files report 0 for success and 8 for failure (4: the file exists but
// another user holds it).  A file is a POSIX descriptor; the sharing modes
// are advisory locks (flock) taken at open: mode 18 holds the file
// exclusively, mode 32 keeps others from writing (a shared lock), and
// either open answers 4 when another open file description holds a lock
// that conflicts.  Paths are directory + name, the directory ending with
// its separator, at most SPELL_PATH_MAX - 1 bytes; longer joins fail.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SPELL_PATH_MAX = 260;
constexpr int SPELL_NO_FILE = -1;

// Open modes.
enum {
    SPELL_OPEN_READ = 0,          // read only
    SPELL_OPEN_RW = 2,            // read and write
    SPELL_OPEN_APPEND = 6,        // write only at the end; created when absent
    SPELL_OPEN_WRITE = 7,         // write only at the start; created when absent
    SPELL_OPEN_RW_EXCL = 18,      // read and write, held exclusively
    SPELL_OPEN_READ_DENYW = 32,   // read only, others may not write
    SPELL_OPEN_CREATE = 5,        // created anew (emptied when it exists)
};

int spell_file_open(const char* dir, const char* name, int* handle, int mode);
// Creates a new file that must not exist yet (O_EXCL, owner-only): 0, or
// 8 (and *exists = 1 when the name was taken).
int spell_file_create_new(const char* dir, const char* name, int* handle, int* exists);
// Creates the file that a save writes before it is moved over dir + name:
// a new owner-only file beside it under an unpredictable name (path gets
// its full path, SPELL_PATH_MAX bytes).  0, or 8.
int spell_file_create_beside(const char* dir, const char* name, char* path, int* handle);
int spell_file_close(int handle);
int spell_file_seek(int handle, long offset, int origin);
int spell_file_tell(int handle, long* position);
int spell_file_read(int handle, size_t count, void* buffer, size_t* got);
int spell_file_write(int handle, size_t count, const void* buffer, size_t* written);
int spell_file_delete(const char* dir, const char* name);
// out (SPELL_PATH_MAX bytes) = dir + name; 8 when it does not fit.
int spell_join_path(const char* dir, const char* name, char* out);
// A free work-file name in dir: keeps a non-empty *name that is free, else
// draws six-digit names from an unpredictable seed.  0, or 8 (name kept).
int spell_temp_name(const char* dir, char* name /* 16 bytes */);
// Tests: draws from this seed instead of the system's random source.
void spell_temp_name_seed_for_tests(uint32_t seed, int use);

// Character-set conversion: direction 0 engine -> program, 1 program -> engine.
int spell_convert_text(const char* src, size_t length, char* dst, int direction, int language);
const unsigned char* spell_convert_table(int direction, int language);
int spell_string_compare(const char* a, const char* b);
int spell_string_copy(char* dst, const char* src);
