// ft_path.cpp - file and URL helpers (see ft_path.h).
//
// URLs are told from local paths by "://"; a local file is kept in URL
// form as "file:///" followed by its path.  Relative URLs are resolved
// against a base here (scheme and host kept, "." and ".." folded); the web
// layer adds its own URL services when it comes.
//
// Memory: every kit string is made through the kit's non-raising forms, so
// a helper that returns a string returns null when memory runs out (after
// freeing what it made), and ft_TryGetFileAndPath and
// ft_SetPresentationPath answer QXDR_ERR_NOMEM.  The standard strings used
// for the work are caught at each function's boundary (std::bad_alloc
// becomes the same failure).  The kit's path calls, which raise and have no
// non-raising form, run inside guards: glx_Guard in ft_FsPath (a failure
// is "no path", which its callers treat as "cannot reach the file") and
// pres_TryStep in ft_TempDir.
#include "document/ft_path.h"
#include "document/ft_open.h"
#include "document/ft_strings.h"
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/status.h"
#include "document/pres_model.h"
#include "document/pres_try.h"
#include "kit/glx.h"

namespace {
std::u16string U(const GlxChar* s) { return s ? std::u16string(s) : std::u16string(); }

// Runs a helper that makes a kit string; a standard string that cannot grow
// (std::bad_alloc) gives null, as a failed kit copy does.
template <class Fn>
GlxChar* NoRaise(Fn&& fn) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
std::u16string N(const char* s) { return glx_StringFromStd(s); }

// Whether a kit string begins with an ASCII prefix; compared in place.
bool StartsWith(const GlxChar* s, const char* prefix) {
    for (; *prefix; prefix++, s++)
        if (*s != GlxChar(static_cast<unsigned char>(*prefix))) return false;
    return true;
}

// Folds "." and ".." elements of a "/"-separated path (keeps a leading "/").
std::u16string FoldDots(const std::u16string& path) {
    bool absolute = !path.empty() && path[0] == u'/';
    bool trailing = !path.empty() && path.back() == u'/';
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(u'/', i);
        if (j == std::u16string::npos) j = path.size();
        std::u16string e = path.substr(i, j - i);
        if (e == u"..") {
            if (!parts.empty() && parts.back() != u"..") parts.pop_back();
            else if (!absolute) parts.push_back(e);
        } else if (!e.empty() && e != u".") {
            parts.push_back(e);
        }
        i = j + 1;
    }
    std::u16string out = absolute ? u"/" : u"";
    for (size_t k = 0; k < parts.size(); k++) {
        if (k) out += u'/';
        out += parts[k];
    }
    if (trailing && !parts.empty()) out += u'/';
    if (out.empty()) out = absolute ? u"/" : u".";
    return out;
}

// Position of the "/" that begins the path of a URL (after scheme://host).
size_t UrlPathStart(const std::u16string& url) {
    size_t sep = url.find(u"://");
    if (sep == std::u16string::npos) return std::u16string::npos;
    return url.find(u'/', sep + 3);
}
}  // namespace

// The tests of a name look at it in place and allocate nothing.
int ft_IsUrl(const GlxChar* name) { return name && glx_StringFind(name, u"://") >= 0; }
int ft_IsFileUrl(const GlxChar* name) { return name && StartsWith(name, "file://"); }
int ft_IsHttpUrl(const GlxChar* name) { return name && StartsWith(name, "http://"); }
int ft_IsRemoteUrl(const GlxChar* name) { return ft_IsUrl(name) && !ft_IsFileUrl(name); }

const GlxChar* ft_MailtoAddress(const GlxChar* name) {
    return name && StartsWith(name, "mailto:") ? name + 7 : nullptr;
}

GlxChar* ft_CopyString(const GlxChar* s) { return glx_StringTryDup(s); }

bool ft_Utf8ToUtf16(const std::string& in, std::u16string* out) {
    std::u16string r;
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t u;
        size_t n;
        if (c < 0x80) u = c, n = 1;
        else if (c >= 0xC2 && c <= 0xDF) u = c & 0x1Fu, n = 2;
        else if (c >= 0xE0 && c <= 0xEF) u = c & 0x0Fu, n = 3;
        else if (c >= 0xF0 && c <= 0xF4) u = c & 0x07u, n = 4;
        else return false;
        if (i + n > in.size()) return false;
        for (size_t k = 1; k < n; k++) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            u = u << 6 | (d & 0x3Fu);
        }
        // no overlong forms, no surrogates, nothing past U+10FFFF
        if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u < 0xE000))
            return false;
        if (u >= 0x10000) {
            r += char16_t(0xD800 + ((u - 0x10000) >> 10));
            r += char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            r += char16_t(u);
        }
        i += n;
    }
    *out = std::move(r);
    return true;
}

static GlxChar* LocalPathWork(const GlxChar* name) {
    if (!ft_IsFileUrl(name)) return glx_StringTryDup(name);
    std::u16string s = U(name).substr(7);          // after "file://"
    // "file://host/path": only an empty host or "localhost" names a local file.
    if (!s.empty() && s[0] != u'/') {
        size_t slash = s.find(u'/');
        std::u16string host = s.substr(0, slash);
        if (host != u"localhost" || slash == std::u16string::npos) return glx_StringTryDup(name);
        s = s.substr(slash);
    }
    // Percent escapes: the bytes of a run of them are UTF-8, as a file
    // address encodes a name (a run that is not valid UTF-8 keeps one
    // character per byte).  "%00" stays as it is: no name holds a zero.
    auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    auto escaped = [&](size_t i) {
        return s[i] == u'%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0 &&
               (s[i + 1] != u'0' || s[i + 2] != u'0');
    };
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        if (!escaped(i)) {
            out += s[i++];
            continue;
        }
        std::string bytes;
        while (i < s.size() && escaped(i)) {
            bytes += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 3;
        }
        std::u16string decoded;
        if (ft_Utf8ToUtf16(bytes, &decoded)) out += decoded;
        else
            for (unsigned char b : bytes) out += char16_t(b);
    }
    // "/C|/dir" written the URL way: a drive letter.
    if (out.size() >= 3 && out[0] == u'/' && glx_CharIsAlpha(out[1]) && out[2] == u'|') {
        out = out.substr(1);
        out[1] = u':';
    }
    return ft_KitCopy(out);
}

GlxChar* ft_LocalPath(const GlxChar* name) {
    return NoRaise([&] { return LocalPathWork(name); });
}

GlxChar* ft_FileUrl(const GlxChar* path) {
    if (!path) return nullptr;
    if (ft_IsUrl(path)) return glx_StringTryDup(path);
    return NoRaise([&] {
        std::u16string p = U(path);
        while (!p.empty() && p[0] == u'/') p.erase(0, 1);
        return ft_KitCopy(N("file:///") + p);
    });
}

GlxPath* ft_FsPath(const GlxChar* name) {
    if (!name || ft_IsRemoteUrl(name)) return nullptr;
    GlxChar* local = ft_LocalPath(name);
    if (!local) return nullptr;
    GlxPath* p = nullptr;
    glx_Guard([&] { p = glx_PathFromString(local); });
    glx_StringFree(local);
    return p;
}

int ft_HasWildcard(const GlxChar* path) {
    int found = 0;
    ft_TryHasWildcard(path, &found);
    return found;
}

int ft_TryHasWildcard(const GlxChar* path, int* found) {
    *found = 0;
    // In a web address "?" begins the query and "[ ]" hold an IPv6 host:
    // only the last element of the path before the query counts, so that
    // "http://h/talk.zeb?a=1" names one document and "http://h/d/*.zeb"
    // filters the listing of that directory.
    if (path && (StartsWith(path, "http://") || StartsWith(path, "https://"))) {
        // Looked at in place: the path runs from the first "/" after the
        // host to the query or fragment; a final "/" is not an element.
        size_t i = 0;
        while (path[i] != u':') i++;
        i += 3;
        while (path[i] && path[i] != u'/') i++;
        if (!path[i]) return 0;   // the host alone
        size_t end = i;
        while (path[end] && path[end] != u'?' && path[end] != u'#') end++;
        if (end - i > 1 && path[end - 1] == u'/') end--;
        size_t first = end;
        while (first > i && path[first - 1] != u'/') first--;
        for (size_t k = first; k < end; k++)
            if ((path[k] == u'*' || path[k] == u'[' || path[k] == u']') && (k == first || path[k - 1] != u'\\'))
                *found = 1;
        return 0;
    }
    GlxChar* name = nullptr;
    int split = ft_TryGetFileAndPath(path, &name, nullptr, nullptr);
    if (split == QXDR_ERR_NOMEM) return QXDR_ERR_NOMEM;
    if (split != 1 || !name) {
        glx_StringFree(name);
        return 0;
    }
    // Looked at in place: nothing here allocates.
    const GlxChar* n = name;
    for (size_t i = 0; n[i]; i++)
        if ((n[i] == u'*' || n[i] == u'?' || n[i] == u'[' || n[i] == u']') && (i == 0 || n[i - 1] != u'\\'))
            *found = 1;
    glx_StringFree(name);
    return 0;
}

int ft_IsAbsolutePath(const GlxChar* path) {
    if (!path || ft_IsUrl(path)) return 0;
    return path[0] == u'/' || (glx_CharIsAlpha(path[0]) && path[1] == u':') ? 1 : 0;
}

int ft_Exists(const GlxChar* path) {
    if (!path) return 0;
    // A remote URL exists when the web layer answers for it (none: no).
    if (ft_IsRemoteUrl(path)) return ft_UrlInfo(path, nullptr, nullptr, nullptr) == 1 ? 1 : 0;
    GlxPath* p = ft_FsPath(path);
    if (!p) return 0;
    bool ok = glx_FileAccess(p, GLX_ACCESS_EXISTS);
    glx_PathDestroy(p);
    return ok ? 1 : 0;
}

int ft_ExistsIn(const GlxChar* name, const GlxChar* dir) {
    GlxChar* j = ft_JoinPath(dir, name);
    int r = j ? ft_Exists(j) : 0;
    glx_StringFree(j);
    return r;
}

namespace {
// The split of ft_TryGetFileAndPath; 1 or 0 as there, or QXDR_ERR_NOMEM
// with the outputs it made still set (the caller frees them).
int SplitPath(const GlxChar* path, GlxChar** name, GlxChar** fragment, GlxChar** dir) {
    bool short_of_memory = false;
    auto put = [&](GlxChar** out, const std::u16string& s) {
        if (!out) return;
        *out = ft_KitCopy(s);
        if (!*out) short_of_memory = true;
    };
    auto done = [&](int split) { return short_of_memory ? QXDR_ERR_NOMEM : split; };
    std::u16string p = U(path);
    if (p.empty()) {
        put(name, u"");
        put(fragment, u"");
        put(dir, u"");
        return done(1);
    }
    if (ft_IsRemoteUrl(path)) {
        size_t hash = p.rfind(u'#');
        std::u16string frag = hash == std::u16string::npos ? u"" : p.substr(hash + 1);
        std::u16string body = hash == std::u16string::npos ? p : p.substr(0, hash);
        size_t slash = body.rfind(u'/');
        if (slash == std::u16string::npos) {
            put(name, p);
            put(fragment, frag);
            return done(0);
        }
        if (slash + 1 == body.size() && slash > 0) {
            size_t prev = body.rfind(u'/', slash - 1);
            if (prev != std::u16string::npos) slash = prev;
        }
        size_t sep = p.find(u"://");
        if (slash <= sep + 2) {
            put(name, body);
            put(fragment, frag);
            put(dir, u"");
            return done(1);
        }
        put(dir, body.substr(0, slash + 1));
        put(name, body.substr(slash + 1));
        put(fragment, frag);
        return done(1);
    }
    bool url = ft_IsFileUrl(path);
    size_t hash = p.rfind(u'#');
    std::u16string frag = hash == std::u16string::npos ? u"" : p.substr(hash + 1);
    std::u16string body = hash == std::u16string::npos ? p : p.substr(0, hash);
    GlxChar* kb = ft_KitCopy(body);
    if (!kb) return QXDR_ERR_NOMEM;
    GlxChar* local = ft_LocalPath(kb);
    glx_StringFree(kb);
    if (!local) return QXDR_ERR_NOMEM;
    std::u16string l = U(local);
    glx_StringFree(local);
    if (l.empty()) return 0;
    while (l.size() > 1 && l.back() == u'/') l.pop_back();
    size_t slash = l.rfind(u'/');
    if (slash == std::u16string::npos) {
        put(name, l);
        put(dir, u"");
    } else {
        std::u16string d = slash == 0 ? u"/" : l.substr(0, slash);
        put(name, l.substr(slash + 1));
        if (dir) {
            GlxChar* kd = ft_KitCopy(d);
            *dir = !kd ? nullptr : url ? ft_FileUrl(kd) : glx_StringTryDup(kd);
            glx_StringFree(kd);
            if (!*dir) short_of_memory = true;
        }
    }
    put(fragment, frag);
    return done(1);
}
}  // namespace

int ft_TryGetFileAndPath(const GlxChar* path, GlxChar** name, GlxChar** fragment, GlxChar** dir) {
    if (name) *name = nullptr;
    if (fragment) *fragment = nullptr;
    if (dir) *dir = nullptr;
    int r;
    try {
        r = SplitPath(path, name, fragment, dir);
    } catch (const std::bad_alloc&) {
        r = QXDR_ERR_NOMEM;
    }
    if (r == QXDR_ERR_NOMEM) {
        for (GlxChar** out : {name, fragment, dir})
            if (out) {
                glx_StringFree(*out);
                *out = nullptr;
            }
    }
    return r;
}

int ft_GetFileAndPath(const GlxChar* path, GlxChar** name, GlxChar** fragment, GlxChar** dir) {
    int r = ft_TryGetFileAndPath(path, name, fragment, dir);
    return r == QXDR_ERR_NOMEM ? 0 : r;
}

static GlxChar* NormalizePathWork(const GlxChar* path) {
    if (!path) return nullptr;
    std::u16string p = U(path);
    if (ft_IsRemoteUrl(path)) {
        size_t first = p.find(u"/..");
        if (first == std::u16string::npos) return ft_KitCopy(p);
        size_t n = 0;
        for (size_t i = first; (i = p.find(u"/..", i)) != std::u16string::npos; i += 3) n++;
        size_t host_end = UrlPathStart(p);
        size_t cut = first;
        for (size_t k = 0; k < n && cut > 0; k++) {
            size_t prev = p.rfind(u'/', cut - 1);
            if (prev == std::u16string::npos) break;
            cut = prev;
        }
        if (host_end == std::u16string::npos) return ft_KitCopy(p);
        if (cut < host_end) cut = host_end;
        return ft_KitCopy(p.substr(0, cut + 1));
    }
    bool url = ft_IsFileUrl(path);
    GlxChar* local = ft_LocalPath(path);
    if (!local) return nullptr;
    std::u16string folded = FoldDots(U(local));
    glx_StringFree(local);
    GlxChar* k = ft_KitCopy(folded);
    if (!url || !k) return k;
    GlxChar* u = ft_FileUrl(k);
    glx_StringFree(k);
    return u;
}

GlxChar* ft_NormalizePath(const GlxChar* path) {
    return NoRaise([&] { return NormalizePathWork(path); });
}

static GlxChar* JoinPathWork(const GlxChar* dir, const GlxChar* name) {
    if (!name) name = u"";
    if (ft_IsUrl(name) || ft_IsAbsolutePath(name)) return ft_NormalizePath(name);
    std::u16string n = U(name);
    if (!dir || !dir[0]) return ft_NormalizePath(name);
    if (ft_IsRemoteUrl(dir)) {
        std::u16string base = U(dir);
        while (!n.empty() && (n[0] == u' ' || n[0] == u'\t')) n.erase(0, 1);
        while (!n.empty() && (n.back() == u' ' || n.back() == u'\t')) n.pop_back();
        if (base.back() != u'/') base += u'/';
        size_t ps = UrlPathStart(base);
        std::u16string joined;
        if (!n.empty() && n[0] == u'/') joined = base.substr(0, ps) + n;
        else joined = base + n;
        size_t start = UrlPathStart(joined);
        if (start != std::u16string::npos) {
            size_t q = joined.find_first_of(u"?#", start);
            std::u16string tail = q == std::u16string::npos ? u"" : joined.substr(q);
            std::u16string pathpart = joined.substr(start, q == std::u16string::npos ? std::u16string::npos : q - start);
            joined = joined.substr(0, start) + FoldDots(pathpart) + tail;
        }
        return ft_KitCopy(joined);
    }
    bool blank = true;
    for (char16_t c : n)
        if (c != u' ' && c != u'\t') blank = false;
    if (blank) return glx_StringTryDup(dir);
    bool url = ft_IsFileUrl(dir);
    GlxChar* ldir = ft_LocalPath(dir);
    if (!ldir) return nullptr;
    std::u16string d = U(ldir);
    glx_StringFree(ldir);
    std::u16string joined = d.empty() || d.back() == u'/' ? d + n : d + u"/" + n;
    GlxChar* k = ft_KitCopy(FoldDots(joined));
    if (!url || !k) return k;
    GlxChar* u = ft_FileUrl(k);
    glx_StringFree(k);
    return u;
}

GlxChar* ft_JoinPath(const GlxChar* dir, const GlxChar* name) {
    return NoRaise([&] { return JoinPathWork(dir, name); });
}

static char* (*g_variable_source)(const char* name) = nullptr;

void ft_SetVariableSource(char* (*value)(const char* name)) { g_variable_source = value; }

static GlxChar* ExpandVariablesWork(const GlxChar* text) {
    std::u16string t = U(text), out;
    auto isname = [](char16_t c) { return glx_CharIsAlpha(c) || glx_CharIsDigit(c) || c == u'_'; };
    auto value = [](const std::u16string& name) {
        std::string n(name.begin(), name.end());
        if (!g_variable_source) {
            const char* v = std::getenv(n.c_str());
            return v ? glx_StringFromStd(v) : std::u16string();
        }
        std::unique_ptr<char, void (*)(void*)> v(g_variable_source(n.c_str()), std::free);
        return v ? glx_StringFromStd(v.get()) : std::u16string();
    };
    for (size_t i = 0; i < t.size();) {
        char16_t c = t[i];
        if (c == u'%') {
            if (i + 1 < t.size() && t[i + 1] == u'%') {
                out += u'%';
                i += 2;
                continue;
            }
            size_t j = i + 1;
            while (j < t.size() && isname(t[j])) j++;
            if (j > i + 1 && j < t.size() && t[j] == u'%') {
                out += value(t.substr(i + 1, j - i - 1));
                i = j + 1;
            } else {
                out += u'%';
                i++;
            }
        } else if (c == u'$') {
            if (i + 1 < t.size() && t[i + 1] == u'$') {
                out += u'$';
                i += 2;
            } else if (i + 1 < t.size() && t[i + 1] == u'{') {
                size_t j = i + 2;
                while (j < t.size() && isname(t[j])) j++;
                if (j < t.size() && t[j] == u'}') {
                    out += value(t.substr(i + 2, j - i - 2));
                    i = j + 1;
                } else {
                    out += u"${";
                    i += 2;
                }
            } else {
                size_t j = i + 1;
                while (j < t.size() && isname(t[j])) j++;
                out += value(t.substr(i + 1, j - i - 1));
                i = j;
            }
        } else {
            out += c;
            i++;
        }
    }
    return ft_KitCopy(out);
}

GlxChar* ft_ExpandVariables(const GlxChar* text) {
    return NoRaise([&] { return ExpandVariablesWork(text); });
}

namespace {
std::vector<std::u16string> Elements(const std::u16string& s) {
    std::vector<std::u16string> v;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(u'/', i);
        if (j == std::u16string::npos) j = s.size();
        if (j > i) v.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

// The path's elements after those it shares with the base folder's, led by
// a ".." for each of the base's own; "." for the folder itself.  False when
// more ".." would be needed than allowed.
bool RelativeElements(const std::u16string& path, const std::u16string& base, int most_levels,
                      std::u16string* out) {
    auto a = Elements(path), b = Elements(base);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) common++;
    if (common == a.size() && common == b.size()) {
        *out = u".";
        return true;
    }
    size_t k = b.size() - common;
    if (most_levels < 0 || k > size_t(most_levels)) return false;
    std::u16string r;
    for (size_t i = 0; i < k; i++) r += u"../";
    for (size_t i = common; i < a.size(); i++) {
        r += a[i];
        if (i + 1 < a.size()) r += u'/';
    }
    if (!r.empty() && r.back() == u'/') r.pop_back();
    // A folder's own address keeps its closing "/".
    if (!path.empty() && path.back() == u'/' && common < a.size()) r += u'/';
    *out = r;
    return true;
}
}  // namespace

static GlxChar* RelativePathWork(const GlxChar* path, const GlxChar* base, int most_levels) {
    GlxChar* np = ft_NormalizePath(path);
    GlxChar* nb = ft_NormalizePath(base);
    // A copy that failed is a failure, never a reason to answer the path
    // itself as if it could not be made relative.
    if ((path && !np) || (base && !nb)) {
        glx_StringFree(np);
        glx_StringFree(nb);
        return nullptr;
    }
    PresHeldString held_np(np), held_nb(nb);
    std::u16string rel;
    bool relative = false;
    if (np && nb && ft_IsAbsolutePath(np) && ft_IsAbsolutePath(nb)) {
        relative = RelativeElements(U(np), U(nb), most_levels, &rel);
        if (!relative) return glx_StringTryDup(np);
    } else if (np && nb && ft_IsFileUrl(np) && ft_IsFileUrl(nb)) {
        // Two local files in URL form (a presentation's own path is kept
        // so): compared as the local names they stand for.
        GlxChar* lp = ft_LocalPath(np);
        GlxChar* lb = ft_LocalPath(nb);
        PresHeldString held_lp(lp), held_lb(lb);
        if (!lp || !lb) return nullptr;
        if (ft_IsAbsolutePath(lp) && ft_IsAbsolutePath(lb))
            relative = RelativeElements(U(lp), U(lb), most_levels, &rel);
    } else if (np && nb && ft_IsRemoteUrl(np) && ft_IsRemoteUrl(nb)) {
        // Two web addresses: relative only on the same scheme and host;
        // the base names a folder, whatever query or fragment it carries.
        std::u16string a = U(np), b = U(nb);
        size_t as = UrlPathStart(a), bs = UrlPathStart(b);
        std::u16string ahost = a.substr(0, as), bhost = b.substr(0, bs);
        for (auto* h : {&ahost, &bhost})
            for (size_t i = 0, sep = h->find(u"://"); i < h->size(); i++)
                if (i < sep || i > sep + 2) (*h)[i] = char16_t(glx_CharToLower((*h)[i]));
        if (ahost == bhost) {
            std::u16string apath = as == std::u16string::npos ? u"" : a.substr(as);
            std::u16string bpath = bs == std::u16string::npos ? u"" : b.substr(bs);
            size_t q = bpath.find_first_of(u"?#");
            if (q != std::u16string::npos) bpath.erase(q);
            relative = RelativeElements(apath, bpath, most_levels, &rel);
        }
    }
    if (relative) return ft_KitCopy(rel);
    return glx_StringTryDup(path);
}

GlxChar* ft_RelativePath(const GlxChar* path, const GlxChar* base, int most_levels) {
    return NoRaise([&] { return RelativePathWork(path, base, most_levels); });
}

static GlxChar* ReplaceExtensionWork(const GlxChar* path, const GlxChar* extension) {
    std::u16string e = U(extension);
    size_t dot = e.find(u'.');
    if (dot != std::u16string::npos) e = e.substr(dot + 1);
    GlxChar *name = nullptr, *dir = nullptr;
    if (ft_TryGetFileAndPath(path, &name, nullptr, &dir) == QXDR_ERR_NOMEM) return nullptr;
    PresHeldString held_name(name), held_dir(dir);
    std::u16string stem = U(name);
    size_t last = stem.rfind(u'.');
    if (last != std::u16string::npos) stem = stem.substr(0, last);
    PresHeldString file(ft_KitCopy(stem + u"." + e));
    return file ? ft_JoinPath(dir, file.get()) : nullptr;
}

GlxChar* ft_ReplaceExtension(const GlxChar* path, const GlxChar* extension) {
    return NoRaise([&] { return ReplaceExtensionWork(path, extension); });
}

std::string ft_EscapeQuery(const std::string& text) {
    size_t last = text.rfind('/');
    size_t start = last == std::string::npos ? 0 : last + 1;
    std::string out = text.substr(0, start);
    for (size_t i = start; i < text.size(); i++) {
        if (text[i] == '?' && (i == 0 || text[i - 1] != '\\')) out += '\\';
        out += text[i];
    }
    return out;
}

std::string ft_UnescapeWildcards(const std::string& text) {
    std::string t = text;
    bool trailing = !t.empty() && t.back() == '/';
    if (trailing) t.pop_back();
    size_t last = t.rfind('/');
    size_t start = last == std::string::npos ? 0 : last + 1;
    std::string out = t.substr(0, start);
    for (size_t i = start; i < t.size(); i++) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '?') continue;
        out += t[i];
    }
    return out;
}

// The class of a path; *short_of_memory set when its local name could
// not be made (the class is then FT_MISSING).
static int ClassifyWork(const GlxChar* path, bool* short_of_memory) {
    if (!path) return FT_MISSING;
    if (ft_IsRemoteUrl(path)) return FT_MISSING;    // answered by the web layer
    GlxChar* local = ft_LocalPath(path);
    if (!local) {
        *short_of_memory = true;
        return FT_MISSING;
    }
    std::string n = glx_StringToFileName(local);
    glx_StringFree(local);
    struct stat lst{}, st{};
    if (::lstat(n.c_str(), &lst) != 0) return FT_MISSING;
    if (::stat(n.c_str(), &st) != 0) return FT_NO_ATTRS;
    if (S_ISDIR(st.st_mode)) return S_ISLNK(lst.st_mode) ? FT_DIR_LINK : FT_DIR;
    if (!S_ISREG(st.st_mode)) return FT_SPECIAL;
    std::string lower = n;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto ends = [&](const char* sfx) {
        std::string x(sfx);
        return lower.size() >= x.size() && lower.compare(lower.size() - x.size(), x.size(), x) == 0;
    };
    if (ends(".html") || ends(".htm")) return FT_HTML;
    return FT_FILE;
}

int ft_TryClassify(const GlxChar* path, int* cls) {
    *cls = FT_MISSING;
    bool short_of_memory = false;
    try {
        *cls = ClassifyWork(path, &short_of_memory);
    } catch (const std::bad_alloc&) {
        short_of_memory = true;
    }
    if (!short_of_memory) return 0;
    *cls = FT_MISSING;
    return QXDR_ERR_NOMEM;
}

int ft_Classify(const GlxChar* path) {
    int cls = FT_MISSING;
    ft_TryClassify(path, &cls);
    return cls;
}

static int CheckAccessWork(const GlxChar* path, int mode) {
    int c = ft_Classify(path);
    if (c != FT_DIR_LINK && c != FT_DIR && c != FT_HTML) return 0;
    if (mode == 0 || ft_IsRemoteUrl(path)) return c;
    GlxChar* local = ft_LocalPath(path);
    if (!local) return 0;
    std::string n = glx_StringToFileName(local);
    glx_StringFree(local);
    return ::access(n.c_str(), mode) == 0 ? c : 0;
}

int ft_CheckAccess(const GlxChar* path, int mode) {
    try {
        return CheckAccessWork(path, mode);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

long ft_FileSize(FILE* stream) {
    if (!stream) return 0;
    struct stat st{};
    if (::fstat(fileno(stream), &st) != 0) return -1;
    return long(st.st_size);
}

int ft_RemoveFile(const GlxChar* path) {
    GlxPath* p = ft_FsPath(path);
    if (!p) return 0;
    bool ok = glx_Guard([&] { glx_FileRemove(p); });
    glx_PathDestroy(p);
    return ok ? 1 : 0;
}

int ft_RenameFile(const GlxChar* from, const GlxChar* to) {
    if (ft_IsUrl(from) || ft_IsUrl(to)) return 0;
    GlxPath* a = ft_FsPath(from);
    GlxPath* b = ft_FsPath(to);
    bool ok = a && b && glx_Guard([&] { glx_FileRename(a, b); });
    glx_PathDestroy(a);
    glx_PathDestroy(b);
    return ok ? 1 : 0;
}

int ft_MakeDirectory(const GlxChar* path, unsigned mode) {
    GlxPath* p = ft_FsPath(path);
    if (!p) return 0;
    // Made with its mode at once; a name that exists is refused, so that
    // nothing it names (a file, a link's target) has its mode changed.
    bool ok = glx_Guard([&] { glx_DirectoryCreate(p, mode); });
    glx_PathDestroy(p);
    return ok ? 1 : 0;
}

GlxChar* ft_TempDir() {
    // The kit's path calls raise when memory runs out: guarded, that is null.
    GlxChar* s = nullptr;
    bool made = pres_TryStep([&] {
        PresHeldPath p(glx_TempDirectory());
        s = p ? glx_PathToString(p.get()) : glx_StringTryFromNative("/tmp");
    });
    return made ? s : nullptr;
}

static FILE* CreateUniqueFileWork(const GlxChar* dir, const GlxChar* name_template, GlxChar** name) {
    if (name) *name = nullptr;
    std::u16string tmpl = U(name_template);
    size_t last = tmpl.rfind(u'X');
    if (last == std::u16string::npos) return nullptr;
    size_t first = last;
    while (first > 0 && tmpl[first - 1] == u'X') first--;
    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned long fresh = (unsigned long)(::getpid()) * 7919u + (++counter) * 104729u +
                              (unsigned long)std::rand();
        std::u16string n = tmpl;
        for (size_t i = last + 1; i-- > first;) {
            n[i] = char16_t(u'0' + fresh % 10);
            fresh /= 10;
        }
        GlxChar* kn = ft_KitCopy(n);
        GlxChar* full = kn ? ft_JoinPath(dir, kn) : nullptr;
        glx_StringFree(kn);
        GlxChar* local = full ? ft_LocalPath(full) : nullptr;
        if (!local) {
            glx_StringFree(full);
            errno = ENOMEM;
            return nullptr;
        }
        std::string path = glx_StringToFileName(local);
        glx_StringFree(local);
        // O_EXCL: an existing name (or a link planted there) is never opened.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            glx_StringFree(full);
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* f = ::fdopen(fd, "w+b");
        if (!f) {
            ::close(fd);
            glx_StringFree(full);
            return nullptr;
        }
        if (name) *name = full;
        else glx_StringFree(full);
        return f;
    }
    return nullptr;
}

FILE* ft_CreateUniqueFile(const GlxChar* dir, const GlxChar* name_template, GlxChar** name) {
    try {
        return CreateUniqueFileWork(dir, name_template, name);
    } catch (const std::bad_alloc&) {
        if (name) {
            glx_StringFree(*name);
            *name = nullptr;
        }
        errno = ENOMEM;
        return nullptr;
    }
}

int ft_CloseFile(FILE* stream) {
    if (!stream) return -1;
    std::fclose(stream);
    return 0;
}

// The module's constants (the scheme separator, the mail, http and file
// prefixes, the wildcard set, the directory-list markers, the path
// elements and the mode of new files) are constants of the program here,
// made before anything runs and kept for the life of the process, so the
// start-up step that makes them has nothing left to do.
void ft_Init() {}

unsigned ft_FileMode() { return 0600u; }

unsigned ft_GetFileMode(unsigned* out) {
    if (out) *out = 0600u;
    return 0600u;
}

int ft_SetPresentationPath(Presentation* p, const GlxChar* path) {
    GlxChar* url = ft_FileUrl(path);
    if (path && !url) return QXDR_ERR_NOMEM;     // the path stays as it was
    glx_StringFree(p->path);
    p->path = url;
    return 0;
}
