// ft_path.h - file and URL helpers: tells URLs from local paths, converts
// between local paths and "file:///" URLs, splits and joins, makes paths
// canonical and relative, classifies what a path names and wraps the
// kit's file-system calls so that a failure is a result, not an exception.
//
// All texts are kit strings; helpers returning a string return a new one
// that the caller frees, or null when memory runs out (they raise
// nothing).  Environment variables are expanded only in paths
// the user typed (ft_ExpandVariables is called by the open road for typed
// paths alone), never in names taken from documents or URLs.
#pragma once
#include <cstdio>
#include <string>
#include "kit/glx_string.h"

struct GlxPath;
struct GlxFileAttributes;
struct Presentation;

enum FtClass { FT_MISSING = 0, FT_NO_ATTRS = 2, FT_DIR_LINK = 3, FT_DIR = 4, FT_FILE = 6,
               FT_HTML = 8, FT_SPECIAL = 9 };

int ft_IsUrl(const GlxChar* name);
int ft_IsFileUrl(const GlxChar* name);
int ft_IsHttpUrl(const GlxChar* name);
int ft_IsRemoteUrl(const GlxChar* name);
const GlxChar* ft_MailtoAddress(const GlxChar* name);
// 1 when the file name of a path holds an unescaped "*", "?", "[" or "]".
// ft_TryHasWildcard answers 0 with *found set, or QXDR_ERR_NOMEM;
// ft_HasWildcard answers 0 for no memory too.
int ft_HasWildcard(const GlxChar* path);
int ft_TryHasWildcard(const GlxChar* path, int* found);
int ft_IsAbsolutePath(const GlxChar* path);
int ft_Exists(const GlxChar* path);
int ft_ExistsIn(const GlxChar* name, const GlxChar* dir);

GlxChar* ft_LocalPath(const GlxChar* name);
// UTF-8 bytes as UTF-16; false (and *out untouched) when they are not
// valid UTF-8 (overlong forms and surrogates included).
bool ft_Utf8ToUtf16(const std::string& in, std::u16string* out);
GlxChar* ft_FileUrl(const GlxChar* path);
GlxPath* ft_FsPath(const GlxChar* name);
GlxChar* ft_CopyString(const GlxChar* s);

// Splits a path or URL into its file name, "#" fragment and directory
// (each output optional, new strings): 1 when split, 0 when the text has
// no directory part (a remote URL without "/", an empty local path), or
// QXDR_ERR_NOMEM with every output null.  ft_GetFileAndPath answers 0 for
// no memory too, for callers to whom a missing part is only "none".
int      ft_TryGetFileAndPath(const GlxChar* path, GlxChar** name, GlxChar** fragment, GlxChar** dir);
int      ft_GetFileAndPath(const GlxChar* path, GlxChar** name, GlxChar** fragment, GlxChar** dir);
GlxChar* ft_JoinPath(const GlxChar* dir, const GlxChar* name);
GlxChar* ft_NormalizePath(const GlxChar* path);
GlxChar* ft_ExpandVariables(const GlxChar* text);
// Where ft_ExpandVariables takes a variable's value: the program registers
// the show's variable table (the exported KV_ variables over the process
// environment); a value is a new C text freed with free(), "" or null when
// unset.  Without a source (null) the process environment is read.
void     ft_SetVariableSource(char* (*value)(const char* name));
GlxChar* ft_RelativePath(const GlxChar* path, const GlxChar* base, int most_levels);
GlxChar* ft_ReplaceExtension(const GlxChar* path, const GlxChar* extension);
std::string ft_EscapeQuery(const std::string& text);
std::string ft_UnescapeWildcards(const std::string& text);

// What a path names (an FtClass).  ft_TryClassify answers 0 with *cls
// set, or QXDR_ERR_NOMEM (*cls FT_MISSING); ft_Classify answers
// FT_MISSING for no memory too.
int  ft_Classify(const GlxChar* path);
int  ft_TryClassify(const GlxChar* path, int* cls);
int  ft_CheckAccess(const GlxChar* path, int mode);
long ft_FileSize(FILE* stream);

int ft_RemoveFile(const GlxChar* path);
int ft_RenameFile(const GlxChar* from, const GlxChar* to);
int ft_MakeDirectory(const GlxChar* path, unsigned mode);
GlxChar* ft_TempDir();
// Creates a new file in dir whose name is the template with its run of
// "X" replaced by fresh digits (up to 100 tries, never an existing name),
// mode 0600; returns the stream (and the name when asked), or null.
FILE* ft_CreateUniqueFile(const GlxChar* dir, const GlxChar* name_template, GlxChar** name);
int ft_CloseFile(FILE* stream);
void ft_Init();          // the module's constants (start-up)
unsigned ft_FileMode();
unsigned ft_GetFileMode(unsigned* out);

// Sets the presentation's path (kept as a "file:///" URL); 0, or
// QXDR_ERR_NOMEM with the path as it was.
int ft_SetPresentationPath(Presentation* p, const GlxChar* path);
