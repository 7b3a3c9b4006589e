// glx_path.h - path objects, file access, file streams and directories.
//
// A path is a list of elements plus an absolute flag; the host separator
// "/" is the only one ("\\" is an ordinary character of a name).  Native
// names keep their bytes: what is not UTF-8 travels through the elements
// as the escapes of glx_StringFromFileName and reaches the file system
// unchanged.  Failing file operations raise kit exceptions of
// the "File System" tree: "Access" (missing file, no permission), "Name"
// (bad name), "Directory Name" (not a directory), "No Space" (disk full).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "kit/glx_string.h"

struct GlxPath;

GlxPath* glx_PathCreate();                            // empty relative path
GlxPath* glx_PathFromString(const GlxChar* text);     // "/" separated
GlxPath* glx_PathFromNative(const char* native);
GlxChar* glx_PathToString(const GlxPath* path);        // new kit string
std::string glx_PathToStd(const GlxPath* path);       // native text
GlxPath* glx_PathCopy(const GlxPath* path);
void     glx_PathDestroy(GlxPath* path);              // null is fine
// Make a path of elements: dir joined with name (either may be null).
GlxPath* glx_PathMakeFrom(const GlxPath* dir, const GlxChar* name);

size_t   glx_PathElementCount(const GlxPath* path);   // a root counts as one
const GlxChar* glx_PathElement(const GlxPath* path, size_t index); // 0 = first after root
bool     glx_PathIsAbsolute(const GlxPath* path);
const GlxChar* glx_PathVolume(const GlxPath* path);   // "" on this host
const GlxChar* glx_PathLastElement(const GlxPath* path); // null for an empty path
void     glx_PathAppend(GlxPath* path, const GlxChar* element);
// Join: an absolute tail replaces the head.  In place on head.
void     glx_PathJoin(GlxPath* head, const GlxPath* tail);
void     glx_PathRemoveLast(GlxPath* path);           // no-op on root or empty
GlxPath* glx_PathParentElement(const GlxPath* path);  // new path, null at the root
// Expand "$VAR", "${VAR}", "%VAR%" and a leading "~" in every element.
// An unset variable expands to nothing.  In place.
void     glx_PathExpand(GlxPath* path);
// Make absolute against the current directory and remove "." and "..".
void     glx_PathResolve(GlxPath* path);
GlxChar  glx_PathSeparator();                         // '/'

// ---- access and attributes ----------------------------------------------
enum GlxFileAccessMode {
    GLX_ACCESS_EXISTS = 0, GLX_ACCESS_READ = 4, GLX_ACCESS_WRITE = 2, GLX_ACCESS_EXECUTE = 1,
};
bool glx_FileAccess(const GlxPath* path, int mode);   // never raises

struct GlxFileAttributes {
    bool     exists;
    bool     is_directory;
    bool     is_regular;
    uint64_t size;
    int64_t  mtime;          // seconds since the epoch
    unsigned permissions;    // POSIX mode bits
    bool     is_link;        // the name itself is a symbolic link (the rest describes its target)
};
// Fills attrs; raises "Access" when the file does not exist.
void glx_FileGetAttributes(const GlxPath* path, GlxFileAttributes* attrs);
// The target a symbolic link names, as the link holds it (a relative
// target is relative to the folder that holds the link); raises "Access"
// when the path is not a link.
GlxPath* glx_PathReadLink(const GlxPath* path);
void glx_FileSetPermissions(const GlxPath* path, unsigned mode);
void glx_FileRemove(const GlxPath* path);                    // raises for a folder
void glx_FileRename(const GlxPath* from, const GlxPath* to);  // atomic on one file system
// A new folder with the permission bits `mode` (less the process's mask);
// raises when the name exists already, whatever it names.
void glx_DirectoryCreate(const GlxPath* path, unsigned mode = 0777);

// ---- streams -------------------------------------------------------------
enum GlxFileMode {
    GLX_FILE_READ = 1,          // existing file, read only
    GLX_FILE_WRITE = 2,         // create or truncate, write only
    GLX_FILE_READWRITE = 3,     // existing file, read and write
    GLX_FILE_APPEND = 4,        // create, write at the end
    GLX_FILE_CREATE_RW = 5,     // create or truncate, read and write
};
enum GlxSeekWhence { GLX_SEEK_SET = 0, GLX_SEEK_CUR = 1, GLX_SEEK_END = 2 };

struct GlxFileStream;
GlxFileStream* glx_FileStreamOpen(const GlxPath* path, int mode);   // raises
GlxFileStream* glx_FileStreamQueryOpen(const GlxPath* path, int mode); // null on failure
// A new file, read and write, made with the permission bits given (less
// the process's mask); null when the name exists or cannot be made.
GlxFileStream* glx_FileStreamQueryCreate(const GlxPath* path, unsigned permissions);
size_t  glx_FileStreamRead(GlxFileStream* s, void* buffer, size_t bytes);   // short at end
void    glx_FileStreamWrite(GlxFileStream* s, const void* buffer, size_t bytes); // raises
void    glx_FileStreamWriteScribe(GlxFileStream* s, GlxScribe* scribe);  // UTF-8, consumes
// A line without its end ("\n" or "\r\n"); null at the end of the file.
char*   glx_FileStreamReadLine(GlxFileStream* s);
void    glx_FileStreamSeek(GlxFileStream* s, int64_t offset, int whence);
int64_t glx_FileStreamTell(GlxFileStream* s);
void    glx_FileStreamFlush(GlxFileStream* s);     // raises on a failed write
void    glx_FileStreamClose(GlxFileStream* s);     // raises when the final flush fails
FILE*   glx_FileStreamStdio(GlxFileStream* s);     // the underlying stdio stream

// ---- directories ---------------------------------------------------------
struct GlxDir;
GlxDir*        glx_DirOpen(const GlxPath* path);   // raises "Access"/"Directory Name"
const GlxChar* glx_DirNext(GlxDir* dir);           // next name (no "." or ".."), null at end
void           glx_DirClose(GlxDir* dir);

// ---- well-known directories (new paths, the caller destroys them) --------
GlxPath* glx_HomeDirectory();
GlxPath* glx_ProgramDirectory();     // folder of the running executable
GlxPath* glx_CurrentDirectory();
GlxPath* glx_StartupDirectory();     // current directory when glx_Startup ran
GlxPath* glx_TempDirectory();        // $TMPDIR or /tmp
GlxPath* glx_ConfigDirectory();      // $XDG_CONFIG_HOME/kavalerion or ~/.config/kavalerion
