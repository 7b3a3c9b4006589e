// ft_dirlist.h - directory listings for the file dialogs: the entries of a
// local directory or of a remote directory URL, sorted into directories
// and files, the files filtered by wildcard patterns, each row with a kind
// marker and a readable flag.
//
// Markers: "D" directory, "E" directory reached through a link, "U" HTML
// document, "F" file, "X" file whose attributes cannot be read, "G" other
// file; a URL marker is a remote entry not classified yet (classified by
// ft_ListRowKindResolve).  Directory rows come first, each group sorted by
// name with duplicates removed.  Directories are never filtered.
//
// Wildcards ("*", "?"; a backslash before either makes it literal) are
// turned into anchored expressions in which every other character stands
// for itself, so any typed name is a valid filter and matches itself.
// Matching ignores letter case.
//
// A local listing holds every entry of the folder.  Remote listings come
// from the web layer through FtListHooks; they are bounded
// (FT_LIST_MAX_ENTRIES rows, names of FT_LIST_MAX_NAME characters)
// whatever the server sends, and hold only entries of the listing's own
// scheme without control characters (a name or link that resolves to a
// local file, a script or another protocol is left out).  Without the web layer a remote listing fails
// with the remote-document notice.
#pragma once
#include <string>
#include <vector>
#include "kit/glx_string.h"

enum { FT_LIST_MAX_ENTRIES = 10000, FT_LIST_MAX_NAME = 1024 };

struct FtListRow {
    std::u16string marker;     // "D", "E", "U", "F", "X", "G" or a URL
    std::u16string name;
    int readable;              // 1 "Y", 0 "N"
};

// A listing: directory rows, then file rows.  Owned by the caller
// (ft_ListFree).
struct FtListing {
    std::vector<FtListRow> rows;
    int dirs = 0;
    int files = 0;
    std::u16string address;    // the directory listed (canonical)
};

// Lists a directory (local path, file URL or remote URL).  patterns: the
// filter's wildcard patterns (null or empty: pattern_text, when it has a
// visible character, else no filter).  Null when the directory cannot be
// listed (a notice has been shown).  A pattern the matcher cannot compile
// filters out every file.
FtListing* ft_ListDirectory(const GlxChar* path, const std::vector<std::u16string>* patterns,
                            int* dirs, int* files, GlxChar** address, const GlxChar* pattern_text);
void ft_ListFree(FtListing* listing);

// Row classes (FtClass numbers): 4 "D", 3 "E", 8 "U", 0 anything else.
int ft_ListRowKind(const FtListing* listing, int row);
// The same, but a URL row is classified first (its marker rewritten).
int ft_ListRowKindResolve(FtListing* listing, int row);
int ft_ListRowReadable(const FtListing* listing, int row);

// The filter in force while a listing is made.  ft_PatternAdd returns 0,
// or -1 when the expression cannot be made (it stays in the filter and
// matches no name).
int  ft_PatternAdd(const GlxChar* wildcard);
int  ft_PatternMatch(const GlxChar* name);
void ft_PatternsClear();
// The anchored expression a wildcard becomes (tests and the fuzz target).
std::string ft_PatternExpression(const std::u16string& wildcard);

// Remote listing service of the web layer: calls entry once per entry of
// the directory URL (name, 1 for a directory); 1 when the listing was
// fetched, 0 on failure or Stop; *address the address answered (or null).
typedef void (*FtListEntry)(void* context, const GlxChar* name, int is_dir);
struct FtListHooks {
    int (*list)(const GlxChar* url, FtListEntry entry, void* context, GlxChar** address);
};
static_assert(sizeof(FtListHooks) == sizeof(void*), "FtListHooks slots");
void ft_SetListHooks(const FtListHooks* hooks);
