// ft_dirlist.cpp - directory listings and the wildcard filter of the file
// dialogs.  The filter is module state (the patterns in force while one
// listing is made); it is cleared after every listing.
#include "document/ft_dirlist.h"
#include "document/ft_strings.h"
#include <algorithm>
#include <cstdlib>
#include "core/qregexp.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_try.h"
#include "document/pres_hooks.h"
#include "kit/glx.h"

namespace {
// Builds sorted directory listings, local or remote, with file names narrowed by wildcard
// patterns. ft_ListDirectory normalizes the path, loads the patterns into shared state, has
// ListLocal or ListRemote fill separate vectors of directories and files, then sorts each and
// joins them, directories first. Because the pattern state is shared, one listing must end before
// the next begins, and patterns added by hand are dropped when a listing starts. Remote listings
// also need a lister installed through ft_SetListHooks. Rows carry a short marker, or a whole
// address that is classified only when a caller asks.
std::vector<qregexp*> g_patterns;
FtListHooks g_list_hooks{};

// The listing being built, for the remote entry callback.
struct RemoteContext {
    std::vector<FtListRow>* dirs;
    std::vector<FtListRow>* files;
    std::u16string url;
    bool filtered;
    // Counts entries that passed the name checks, including those refused later, so the bound
    // limits work done as well as rows kept.
    long seen;
    bool no_memory = false;   // an entry could not be copied: the listing fails
};

// Folds A to Z only; other letters keep their case, so matching ignores case for ASCII alone.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string LowerText(const std::u16string& s) {
    std::u16string r = s;
    for (auto& c : r) c = Lower(c);
    return r;
}

// 1 when a local entry may be read, 0 when not, -1 when memory ran out to
// find out.  The kit's paths raise when memory runs out: that one class is
// told apart, any other failure is "not readable".
int Readable(const GlxChar* path) {
    GlxChar* local = ft_LocalPath(path);
    if (!local) return -1;
    GlxPath* p = nullptr;
    bool short_of_memory = false;
    glx_Guard([&] {
        // A step that fails for want of memory sets the flag; any other failure is caught by the
        // outer guard and leaves p null, which ends as 0.
        if (!pres_TryStep([&] { p = glx_PathFromString(local); })) short_of_memory = true;
    });
    glx_StringFree(local);
    bool ok = false;
    if (p) {
        glx_Guard([&] {
            if (!pres_TryStep([&] { ok = glx_FileAccess(p, GLX_ACCESS_READ); })) short_of_memory = true;
        });
        glx_PathDestroy(p);
    }
    return short_of_memory ? -1 : ok ? 1 : 0;
}

// The scheme of an address in lower case ("" when it has none).
std::u16string Scheme(const std::u16string& address) {
    size_t colon = address.find(u':');
    if (colon == std::u16string::npos || colon == 0) return u"";
    std::u16string s;
    for (size_t i = 0; i < colon; i++) {
        char16_t ch = Lower(address[i]);
        bool letter = ch >= u'a' && ch <= u'z';
        if (!letter && (i == 0 || !((ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.'))) return u"";
        s += ch;
    }
    return s;
}

// Order is by UTF-16 code unit, so "Z" comes before "a". The stable sort makes the first row found
// win among equal names.
void SortUnique(std::vector<FtListRow>* rows) {
    std::stable_sort(rows->begin(), rows->end(),
                     [](const FtListRow& a, const FtListRow& b) { return a.name < b.name; });
    rows->erase(std::unique(rows->begin(), rows->end(),
                            [](const FtListRow& a, const FtListRow& b) { return a.name == b.name; }),
                rows->end());
}

// A pattern that failed to compile still counts as null in the vector, so a filter of only such
// patterns hides all files instead of showing them.
bool Filtered() { return !g_patterns.empty(); }

int ListLocal(const GlxChar* dir_text, std::vector<FtListRow>* dirs, std::vector<FtListRow>* files,
              std::u16string* address) {
    GlxPath* path = ft_FsPath(dir_text);
    if (!path) return 0;
    GlxDir* dir = nullptr;
    GlxException ex(&glx_ExException, "");
    if (!glx_Guard([&] { dir = glx_DirOpen(path); }, &ex)) {
        glx_PathDestroy(path);
        // Not a directory, or one that may not be listed: the user hears why.
        pres_Notice(glx_ExceptionIsA(ex, &glx_ExDirectoryName) ? "DT1001" : "DT1002", dir_text, 0);
        return 0;
    }
    glx_PathDestroy(path);
    GlxChar* local = ft_LocalPath(dir_text);
    bool no_memory = !local;                     // a missing name fails the listing, never drops a row
    *address = local ? std::u16string(local) : std::u16string();
    glx_StringFree(local);
    bool ok = !no_memory && glx_Guard([&] {
        // Every entry of a local folder is listed: the bound of remote
        // listings is for what a server sends, not for the user's folders.
        while (const GlxChar* entry = glx_DirNext(dir)) {
            GlxChar* full = ft_JoinPath(dir_text, entry);
            if (!full) {
                no_memory = true;
                break;
            }
            int cls = FT_MISSING;
            int readable = 0;
            // Readability is asked only of entries that exist and have attributes. Its -1 is
            // caught here, so no row ever stores a negative flag.
            if (ft_TryClassify(full, &cls) != 0 ||
                (cls != FT_MISSING && cls != FT_NO_ATTRS && (readable = Readable(full)) < 0)) {
                glx_StringFree(full);
                no_memory = true;
                break;
            }
            if (cls == FT_DIR || cls == FT_DIR_LINK) {
                dirs->push_back({cls == FT_DIR ? u"D" : u"E", entry, readable});
            } else if (cls == FT_NO_ATTRS || cls == 5 || cls == FT_FILE || cls == FT_HTML) {
                // Only files pass through the patterns; directories are listed regardless, so the
                // user can still move through them.
                if (!Filtered() || ft_PatternMatch(entry)) {
                    const char16_t* m = cls == FT_NO_ATTRS ? u"X" : cls == 5 ? u"G" : cls == FT_FILE ? u"F" : u"U";
                    files->push_back({m, entry, cls == FT_NO_ATTRS ? 0 : readable});
                }
            }
            glx_StringFree(full);
        }
    });
    // Closing runs after a raise or an early break too, and has its own guard so that a failure
    // here cannot escape.
    glx_Guard([&] { glx_DirClose(dir); });
    if (no_memory) pres_Notice("MEM1000", nullptr, 1);
    return ok && !no_memory ? 1 : 0;
}

// Called by the installed lister once per entry. Returning only drops the entry; it cannot stop
// the lister, so a memory shortage is left in the context for ListRemote to find.
void RemoteEntry(void* context, const GlxChar* name, int is_dir) {
    auto* c = static_cast<RemoteContext*>(context);
    if (!name) return;
    std::u16string n = name;
    // ListRemote has already added "." and "..".
    if (n == u"." || n == u".." || n.empty()) return;
    // A server decides what it sends: the listing stays bounded.
    if (n.size() > FT_LIST_MAX_NAME) return;
    if (++c->seen > FT_LIST_MAX_ENTRIES) return;
    GlxChar* base = ft_KitCopy(c->url);
    if (!base) {
        c->no_memory = true;
        return;
    }
    GlxChar* url = ft_JoinPath(base, name);
    glx_StringFree(base);
    if (!url) {
        c->no_memory = true;
        return;
    }
    std::u16string u(url);
    glx_StringFree(url);
    // An entry stays on the listing's own scheme: a server's name or link
    // never turns into a local file, a script or another protocol.
    std::u16string own = Scheme(c->url), named = Scheme(n);
    // Both the joined address and the name itself are tested. In an "ftp" listing "readme" has no
    // scheme and passes, while "file:x" is dropped, as is a plain name like "a:b", whose "a" reads
    // as a scheme.
    if (Scheme(u) != own || (!named.empty() && named != own)) return;
    for (char16_t ch : n)
        if (ch < 0x20 || ch == 0x7f) return;
    bool http = u.rfind(u"http://", 0) == 0;
    // Over http a trailing slash marks a directory even when the lister did not say so.
    if (is_dir || (http && !u.empty() && u.back() == u'/')) {
        c->dirs->push_back({u"D", n, 1});
        return;
    }
    if (c->filtered && !ft_PatternMatch(name)) return;
    std::string escaped = ft_EscapeQuery(glx_StringToStd(name));
    // The pattern saw the raw name, but the row stores the escaped one. An http file keeps its
    // full address as marker, for ft_ListRowKindResolve to classify later.
    c->files->push_back({http ? u : std::u16string(u"F"), glx_StringFromStd(escaped), 1});
}

int ListRemote(const GlxChar* url, std::vector<FtListRow>* dirs, std::vector<FtListRow>* files,
               std::u16string* address) {
    dirs->push_back({u"D", u".", 1});
    dirs->push_back({u"D", u"..", 1});
    std::u16string target = url;
    GlxChar* answered = nullptr;
    // The address that answered replaces the one asked for, so entries are joined to it and held
    // to its scheme.
    if (ft_UrlInfo(url, nullptr, nullptr, &answered) == 1 && answered) target = answered;
    glx_StringFree(answered);
    if (!g_list_hooks.list) {
        pres_Notice("AF1001", url, 1);
        return 0;
    }
    RemoteContext ctx{dirs, files, target, Filtered(), 0};
    GlxChar* kt = ft_KitCopy(target);
    GlxChar* addr = nullptr;
    bool copied = kt != nullptr;
    int r = copied ? g_list_hooks.list(kt, RemoteEntry, &ctx, &addr) : 0;
    glx_StringFree(kt);
    // A lost entry fails the listing even when the lister reports success.
    if (!copied || ctx.no_memory) {
        glx_StringFree(addr);
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    *address = addr ? std::u16string(addr) : target;
    glx_StringFree(addr);
    return r ? 1 : 0;
}
}  // namespace

// The table is copied, so the caller's need not outlive the call; null removes the lister.
void ft_SetListHooks(const FtListHooks* hooks) { g_list_hooks = hooks ? *hooks : FtListHooks{}; }

// Turns a wildcard into an anchored expression that must match the whole name: "*.C?" becomes
// "^.*\.c.$". "*.*" therefore demands a dot, and ";" is an ordinary character here.
std::string ft_PatternExpression(const std::u16string& w) {
    std::u16string e = u"^";
    for (size_t i = 0; i < w.size(); i++) {
        char16_t c = w[i];
        // A backslash before * or ? makes it literal, and ++i consumes both characters; any other
        // backslash is itself escaped below.
        if (c == u'\\' && i + 1 < w.size() && (w[i + 1] == u'*' || w[i + 1] == u'?')) {
            e += u'\\';
            e += w[++i];
        } else if (c == u'*') {
            e += u".*";
        } else if (c == u'?') {
            e += u'.';
        } else if (std::u16string(u".^$[]()|+{}\\").find(c) != std::u16string::npos) {
            e += u'\\';
            e += c;
        } else {
            // Lower case is needed because ft_PatternMatch lowers the name before matching.
            e += Lower(c);
        }
    }
    e += u'$';
    return glx_StringToStd(e.c_str());
}

// A pattern the matcher cannot compile (it has said why) stays in the
// filter as one that matches no name.
int ft_PatternAdd(const GlxChar* wildcard) {
    if (!wildcard) return -1;
    std::string expr = ft_PatternExpression(wildcard);
    qregexp* re = qregcomp(expr.c_str());
    g_patterns.push_back(re);
    return re ? 0 : -1;
}

// One matching pattern is enough. With no patterns the answer is 0, so callers must test for a
// filter first.
int ft_PatternMatch(const GlxChar* name) {
    if (!name) return 0;
    std::string lowered = glx_StringToStd(LowerText(name).c_str());
    for (qregexp* re : g_patterns)
        if (re && qregexec(re, lowered.c_str())) return 1;
    return 0;
}

void ft_PatternsClear() {
    for (qregexp* re : g_patterns) std::free(re);
    g_patterns.clear();
}

// The caller owns the listing and the address copy. On failure the result is null, the counts are
// 0 and the address is null.
FtListing* ft_ListDirectory(const GlxChar* path, const std::vector<std::u16string>* patterns, int* dirs_out,
                            int* files_out, GlxChar** address_out, const GlxChar* pattern_text) {
    if (dirs_out) *dirs_out = 0;
    if (files_out) *files_out = 0;
    if (address_out) *address_out = nullptr;
    if (!path) return nullptr;
    GlxChar* canonical = ft_NormalizePath(path);
    if (!canonical) {
        pres_Notice("MEM1000", nullptr, 1);
        return nullptr;
    }
    ft_PatternsClear();
    // The list wins over pattern_text, which is used as one pattern, unsplit.
    if (patterns && !patterns->empty()) {
        for (const auto& pat : *patterns) ft_PatternAdd(pat.c_str());
    } else if (pattern_text) {
        bool visible = false;
        // Text of only blanks or control characters means no filter; otherwise it is used whole,
        // so " *.c" demands a leading space.
        for (const GlxChar* c = pattern_text; *c; c++)
            if (*c > u' ') visible = true;
        if (visible) ft_PatternAdd(pattern_text);
    }
    std::vector<FtListRow> dirs, files;
    std::u16string address;
    int ok = 0;
    if (ft_IsRemoteUrl(canonical)) {
        ok = ListRemote(canonical, &dirs, &files, &address);
    } else {
        GlxPath* fs = ft_FsPath(canonical);
        if (fs) ok = ListLocal(canonical, &dirs, &files, &address);
        glx_PathDestroy(fs);
    }
    // Cleared before ok is tested, so a failed listing leaves no filter behind either.
    ft_PatternsClear();
    glx_StringFree(canonical);
    if (!ok) return nullptr;
    SortUnique(&dirs);
    SortUnique(&files);
    auto* l = new FtListing();
    // Counts are taken before dirs is moved from. With 3 directories and 2 files, rows 0 to 2 are
    // directories and rows 3 and 4 files.
    l->dirs = int(dirs.size());
    l->files = int(files.size());
    l->rows = std::move(dirs);
    l->rows.insert(l->rows.end(), files.begin(), files.end());
    l->address = address;
    if (dirs_out) *dirs_out = l->dirs;
    if (files_out) *files_out = l->files;
    if (address_out && !(*address_out = ft_KitCopy(address))) {
        delete l;
        if (dirs_out) *dirs_out = 0;
        if (files_out) *files_out = 0;
        pres_Notice("MEM1000", nullptr, 1);
        return nullptr;
    }
    return l;
}

void ft_ListFree(FtListing* listing) { delete listing; }

static int MarkerClass(const std::u16string& m) {
    if (m == u"D") return FT_DIR;
    if (m == u"E") return FT_DIR_LINK;
    if (m == u"U") return FT_HTML;
    return 0;
}

// Never changes the row: an http file not yet resolved gives 0, like a plain file.
int ft_ListRowKind(const FtListing* l, int row) {
    if (!l || row < 0 || row >= int(l->rows.size())) return 0;
    return MarkerClass(l->rows[size_t(row)].marker);
}

int ft_ListRowKindResolve(FtListing* l, int row) {
    if (!l || row < 0 || row >= int(l->rows.size())) return 0;
    FtListRow& r = l->rows[size_t(row)];
    if (r.marker.size() > 1) {
        int cls = ft_CheckAccess(r.marker.c_str(), 0);
        // The answer replaces the address, so the check runs once per row; any other result,
        // failure included, settles as "F".
        r.marker = cls == FT_DIR ? u"D" : cls == FT_DIR_LINK ? u"E" : cls == FT_HTML ? u"U" : u"F";
    }
    return MarkerClass(r.marker);
}

// Local rows hold the result of an access test; remote rows hold 1 without one.
int ft_ListRowReadable(const FtListing* l, int row) {
    if (!l || row < 0 || row >= int(l->rows.size())) return 0;
    return l->rows[size_t(row)].readable;
}
