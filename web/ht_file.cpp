// ht_file.cpp - the suffix table, local names and the file loader.
#include "web/ht_file.h"
#include "web/ht_tcp.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_fwriter.h"
#include "web/ht_input.h"
#include "web/ht_parse.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// The suffix list and the two static records: process-wide, never freed.
// The index finds a suffix's record without walking the list (the system's
// type file alone sets some two thousand at start-up).
static HTList* g_suffixes = nullptr;
// The keys are views of each record's own `suffix` copy, so a record that is in the index must
// keep that string unchanged and alive. Lookup here is case-sensitive: ".ps" and ".PS" are two
// records.
static std::unordered_map<std::string_view, HTSuffix*>* g_suffix_index = nullptr;
// The fallbacks for names that no suffix describes: "*" for a name without a dot, "*.*" for one
// with a dot. HTSetSuffix fills them in place and keeps them out of g_suffixes, so a walk of the
// list does not meet them.
static HTSuffix g_no_suffix = {const_cast<char*>("*"), nullptr, nullptr, nullptr, 1.0f};
static HTSuffix g_unknown_suffix = {const_cast<char*>("*.*"), nullptr, nullptr, nullptr, 1.0f};

// Ties the "file" scheme to its two handlers: HTLoadFile for reading and HTFileSaveStream for
// writing.
HTProtocol HTFile_protocol = {"file", HTLoadFile, HTFileSaveStream};

// Folds ASCII letters alone, whatever the locale. Atoms are compared by pointer elsewhere, so
// "Binary" and "binary" have to end up as one atom.
static HTAtom* lower_atom(const char* s) {
    std::string t = s;
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return HTAtom_for(t.c_str());
}

static void (*g_later)() = nullptr;

void HTSuffixesLater(void (*load)()) { g_later = load; }

// The suffixes set for later, set now (once: the load's own settings do
// not run it again).
static void run_later() {
    if (void (*load)() = g_later) {
        // Cleared before the call: the load reaches HTSetSuffix, which comes back here, and a
        // pointer still set would recurse without end.
        g_later = nullptr;
        load();
    }
}

// Finds the suffix's record or creates it, then changes just the fields that were given. A null
// type, encoding or language leaves the earlier value, but quality is overwritten each time: ".ps"
// at 0.8 followed by HTSetSuffixLanguage(".ps", "en", 1.0) keeps its type and now has quality 1.0.
// The record returned stays in the table and is not the caller's to free.
HTSuffix* HTSetSuffix(const char* suffix, const char* type, const char* encoding, const char* language,
                      double quality) {
    // A pending load goes first, so that the setting made by this call lands on top of whatever
    // the load registers for the same suffix.
    run_later();
    HTSuffix* s = nullptr;
    if (std::strcmp(suffix, "*") == 0) s = &g_no_suffix;
    else if (std::strcmp(suffix, "*.*") == 0) s = &g_unknown_suffix;
    else {
        // Creating the list also tells ensure_defaults that the table is in use. Settings for "*"
        // and "*.*" do not reach this line and leave the list null.
        if (!g_suffixes) g_suffixes = HTList_new();
        if (!g_suffix_index) g_suffix_index = new std::unordered_map<std::string_view, HTSuffix*>;
        auto found = g_suffix_index->find(suffix);
        if (found != g_suffix_index->end()) s = found->second;
        if (!s) {
            s = static_cast<HTSuffix*>(std::calloc(1, sizeof(HTSuffix)));
            if (!s) HT_outOfMemory("MyHTFile.c", "HTSetSuffix");
            HTSACopy(&s->suffix, suffix);
            // New records go to the front, so a walk meets the latest registration first.
            // HTFileSuffix and HTContentDescription both take the first match and so depend on
            // this order.
            HTList_addObject(g_suffixes, s);
            // The key is taken from the record's copy, not from the `suffix` argument, whose
            // storage may end after the call.
            g_suffix_index->emplace(s->suffix, s);
        }
    }
    if (type) s->type = HTAtom_for(type);
    if (language) s->language = HTAtom_for(language);
    if (encoding) s->encoding = lower_atom(encoding);
    s->quality = (float)quality;
    return s;
}

HTSuffix* HTSetSuffixType(const char* suffix, const char* type, const char* encoding, double quality) {
    return HTSetSuffix(suffix, type, encoding, nullptr, quality);
}
// The short forms pass null for what they do not set, which HTSetSuffix reads as "leave it alone".
HTSuffix* HTSetSuffixEncoding(const char* suffix, const char* encoding, double quality) {
    return HTSetSuffix(suffix, nullptr, encoding, nullptr, quality);
}
HTSuffix* HTSetSuffixLanguage(const char* suffix, const char* language, double quality) {
    return HTSetSuffix(suffix, nullptr, nullptr, language, quality);
}

// ORDER SUFFIXES: the default table, in the order of registration.
struct DefaultSuffix {
    const char* suffix;
    const char* type;
    const char* encoding;
    double      quality;
};
// Order matters where several suffixes share a type, because the last one registered is the one
// HTFileSuffix gives back. Upper-case variants have rows of their own since the index tells case
// apart. The two closing rows fill the static fallback records instead of the list.
static const DefaultSuffix kDefaults[] = {
    {".mime", "www/mime", "8bit", 1.0},
    {".bin", "application/octet-stream", "binary", 1.0},
    {".oda", "application/oda", "binary", 1.0},
    {".pdf", "application/pdf", "binary", 1.0},
    {".ai", "application/postscript", "8bit", 0.5},
    {".PS", "application/postscript", "8bit", 0.8},
    {".eps", "application/postscript", "8bit", 0.8},
    {".ps", "application/postscript", "8bit", 0.8},
    {".rtf", "application/x-rtf", "7bit", 1.0},
    {".Z", "application/x-compressed", "binary", 1.0},
    {".csh", "application/x-csh", "7bit", 0.5},
    {".dvi", "application/x-dvi", "binary", 1.0},
    {".hdf", "application/x-hdf", "binary", 1.0},
    {".latex", "application/x-latex", "8bit", 1.0},
    {".nc", "application/x-netcdf", "binary", 1.0},
    {".cdf", "application/x-netcdf", "binary", 1.0},
    {".sh", "application/x-sh", "7bit", 0.5},
    {".tcl", "application/x-tcl", "7bit", 0.5},
    {".tex", "application/x-tex", "8bit", 1.0},
    {".texi", "application/x-texinfo", "7bit", 1.0},
    {".texinfo", "application/x-texinfo", "7bit", 1.0},
    {".t", "application/x-troff", "7bit", 0.5},
    {".roff", "application/x-troff", "7bit", 0.5},
    {".tr", "application/x-troff", "7bit", 0.5},
    {".man", "application/x-troff-man", "7bit", 0.5},
    {".me", "application/x-troff-me", "7bit", 0.5},
    {".ms", "application/x-troff-ms", "7bit", 0.5},
    {".src", "application/x-wais-source", "7bit", 1.0},
    {".zip", "application/zip", "binary", 1.0},
    {".bcpio", "application/x-bcpio", "binary", 1.0},
    {".cpio", "application/x-cpio", "binary", 1.0},
    {".gtar", "application/x-gtar", "binary", 1.0},
    {".shar", "application/x-shar", "8bit", 1.0},
    {".sv4cpio", "application/x-sv4cpio", "binary", 1.0},
    {".sv4crc", "application/x-sv4crc", "binary", 1.0},
    {".tar", "application/x-tar", "binary", 1.0},
    {".ustar", "application/x-ustar", "binary", 1.0},
    {".zeb", "application/x-zeb-kavalerion", "binary", 1.0},
    {".snd", "audio/basic", "binary", 1.0},
    {".au", "audio/basic", "binary", 1.0},
    {".aiff", "audio/x-aiff", "binary", 1.0},
    {".aifc", "audio/x-aiff", "binary", 1.0},
    {".aif", "audio/x-aiff", "binary", 1.0},
    {".wav", "audio/x-wav", "binary", 1.0},
    {".gif", "image/gif", "binary", 1.0},
    {".GIF", "image/gif", "binary", 1.0},
    {".ief", "image/ief", "binary", 1.0},
    {".jpg", "image/jpeg", "binary", 1.0},
    {".JPG", "image/jpeg", "binary", 1.0},
    {".JPE", "image/jpeg", "binary", 1.0},
    {".jpe", "image/jpeg", "binary", 1.0},
    {".JPEG", "image/jpeg", "binary", 1.0},
    {".jpeg", "image/jpeg", "binary", 1.0},
    {".tif", "image/tiff", "binary", 1.0},
    {".tiff", "image/tiff", "binary", 1.0},
    {".ras", "image/cmu-raster", "binary", 1.0},
    {".pnm", "image/x-portable-anymap", "binary", 1.0},
    {".pbm", "image/x-portable-bitmap", "binary", 1.0},
    {".pgm", "image/x-portable-graymap", "binary", 1.0},
    {".ppm", "image/x-portable-pixmap", "binary", 1.0},
    {".rs", "image/x-sun-raster", "binary", 1.0},
    {".rgb", "image/x-rgb", "binary", 1.0},
    {".xbm", "image/x-xbitmap", "binary", 1.0},
    {".xpm", "image/x-xpixmap", "binary", 1.0},
    {".xwd", "image/x-xwindowdump", "binary", 1.0},
    {".html", "text/html", "8bit", 1.0},
    {".c", "text/plain", "7bit", 0.5},
    {".h", "text/plain", "7bit", 0.5},
    {".C", "text/plain", "7bit", 0.5},
    {".cc", "text/plain", "7bit", 0.5},
    {".hh", "text/plain", "7bit", 0.5},
    {".m", "text/plain", "7bit", 0.5},
    {".f90", "text/plain", "7bit", 0.5},
    {".txt", "text/plain", "7bit", 0.5},
    {".rtx", "text/richtext", "7bit", 1.0},
    {".tsv", "text/tab-separated-values", "7bit", 1.0},
    {".etx", "text/x-setext", "7bit", 0.9},
    {".MPG", "video/mpeg", "binary", 1.0},
    {".mpg", "video/mpeg", "binary", 1.0},
    {".MPE", "video/mpeg", "binary", 1.0},
    {".mpe", "video/mpeg", "binary", 1.0},
    {".MPEG", "video/mpeg", "binary", 1.0},
    {".mpeg", "video/mpeg", "binary", 1.0},
    {".qt", "video/quicktime", "binary", 1.0},
    {".mov", "video/quicktime", "binary", 1.0},
    {".avi", "video/x-msvideo", "binary", 1.0},
    {".avx", "video/x-zeb-reelwright", "binary", 1.0},
    {".movie", "video/x-sgi-movie", "binary", 1.0},
    {"*.*", "www/unknown", "binary", 0.1},
    {"*", "text/plain", "7bit", 0.5},
};
// Adding or dropping a row stops the build until the number is changed with it.
static_assert(sizeof kDefaults / sizeof kDefaults[0] == 90, "90 registrations");

// No row carries a language, so null is passed and a language set earlier for a suffix survives.
// Type, encoding and quality are replaced by the table's values.
void www_default_suffixes() {
    for (const DefaultSuffix& d : kDefaults) HTSetSuffix(d.suffix, d.type, d.encoding, nullptr, d.quality);
}

// Called before the table is read. The defaults are installed here just when no list exists; once
// an ordinary suffix has been registered by anyone, this adds none of them.
static void ensure_defaults() {
    if (!g_suffixes) www_default_suffixes();
    run_later();
}

// Cuts a name before each '.', ',' or '_' and keeps the separator with the part it opens:
// "report.tar_en" gives "report", ".tar", "_en" and returns 3. A slash does not split, so
// "/a.d/x.gz" gives "/a", ".d/x", ".gz". `cells` needs HT_MAX_NAME_PARTS + 1 slots; after 15 parts
// the rest of the name is dropped. A null or empty name gives 0.
int HTSplitFileName(const char* name, char** cells) {
    int n = 0;
    const char* p = name ? name : "";
    while (*p && n < HT_MAX_NAME_PARTS) {
        const char* q = p + 1;
        // A name that opens with a separator gets an empty base, so ".profile" becomes "" and
        // ".profile". Cell 0 is thus the base in every case, and suffixes start at cell 1.
        if (n == 0 && std::strchr(".,_", *p)) q = p;   // the base may be empty
        while (*q && !std::strchr(".,_", *q)) q++;
        if (n == 0 && q == p && !*q) break;
        std::string part(p, (size_t)(q - p));
        // Old contents are freed, so each cell must hold null or a heap string on entry; an
        // uninitialised array would crash here.
        std::free(cells[n]);
        cells[n] = strdup(part.c_str());
        n++;
        p = q;
        if (n == 1 && part.empty() && !*p) break;
    }
    // Null marks the end of the parts. With the full 15 parts this is index 15, the extra slot the
    // caller has to provide. Cells after it are not touched.
    std::free(cells[n]);
    cells[n] = nullptr;
    return n;
}

// Reads the suffixes from the last one back to cell 1. The first value found for type, language or
// encoding stays, so the rightmost suffix has priority, and the qualities are multiplied. With the
// default table "doc.txt.Z" gets type application/x-compressed, encoding binary and quality 1.0 *
// 0.5 = 0.5. Returns null when there is no suffix or the last one is unknown; otherwise the caller
// frees the result.
HTFileDescription* HTContentDescription(char** parts, int count) {
    ensure_defaults();
    if (count <= 1) return nullptr;
    HTFileDescription* d = static_cast<HTFileDescription*>(std::calloc(1, sizeof(HTFileDescription)));
    if (!d) HT_outOfMemory("MyHTFile.c", "HTContentDescription");
    d->quality = 1.0f;
    bool last_matched = false;
    for (int i = count - 1; i >= 1; i--) {
        HTSuffix* found = nullptr;
        HTList* cur = g_suffixes;
        while (void* o = HTList_nextObject(&cur))
            if (strcasecomp(static_cast<HTSuffix*>(o)->suffix, parts[i]) == 0) {
                found = static_cast<HTSuffix*>(o);
                break;
            }
        // An unknown part ends the search because it is taken to belong to the name: in
        // "v1.2.html" the ".html" counts and ".2" stops the walk.
        if (!found) break;
        if (i == count - 1) last_matched = true;
        if (!d->type) d->type = found->type;
        if (!d->language) d->language = found->language;
        if (!d->encoding) d->encoding = found->encoding;
        // A quality of zero is left out of the product, so one such suffix does not wipe out what
        // the others say.
        if (found->quality > 1e-7f) d->quality *= found->quality;
    }
    if (last_matched) return d;
    std::free(d);
    return nullptr;
}

// Describes a name by its suffixes, or by one of the fallback records when they tell nothing. With
// the defaults "README" becomes text/plain and "notes.xyz" www/unknown, the type for which
// HTStreamStack can set up a guessing stream. Either out pointer may be null; for a null filename
// neither is written. The language may come back null, while the type and encoding have final
// defaults.
HTAtom* HTFileFormat(const char* filename, HTAtom** encoding, HTAtom** language) {
    if (!filename) return HTAtom_for("application/octet-stream");
    ensure_defaults();
    // Must start as all nulls, since HTSplitFileName frees what it finds in the cells and the loop
    // below frees all sixteen.
    char* parts[HT_MAX_NAME_PARTS + 1] = {};
    int n = HTSplitFileName(filename, parts);
    HTFileDescription* d = HTContentDescription(parts, n);
    for (char*& p : parts) std::free(p);
    HTAtom* type;
    HTAtom* enc;
    HTAtom* lang;
    if (d) {
        type = d->type;
        enc = d->encoding;
        lang = d->language;
        std::free(d);
    } else {
        // The dot may stand anywhere in the string, folders included. "*.*" is used just when it
        // has been given a type; otherwise "*" answers for dotted names too.
        HTSuffix* s = (std::strchr(filename, '.') && g_unknown_suffix.type) ? &g_unknown_suffix : &g_no_suffix;
        type = s->type;
        enc = s->encoding;
        lang = s->language;
    }
    if (encoding) *encoding = enc ? enc : HTAtom_for("binary");
    if (language) *language = lang;
    return type ? type : HTAtom_for("application/octet-stream");
}

// Gives the most recently registered suffix of a type, compared by atom pointer: with the defaults
// alone image/jpeg yields ".jpeg", the last of its six rows. The string belongs to the table and
// must not be freed; an unlisted type yields "".
const char* HTFileSuffix(HTAtom* type) {
    ensure_defaults();
    HTList* cur = g_suffixes;
    while (void* o = HTList_nextObject(&cur))
        if (static_cast<HTSuffix*>(o)->type == type) return static_cast<HTSuffix*>(o)->suffix;
    return "";
}

// This machine: "", "localhost", its short name or its full name.
static bool is_this_host(const char* host) {
    if (!host || !*host || strcasecomp(host, "localhost") == 0) return true;
    // Zero-filled and passed one byte short, so the name is terminated even when gethostname has
    // to cut it.
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) == 0 && buf[0] && strcasecomp(host, buf) == 0) return true;
    const char* full = HTHostName();
    return full && strcasecomp(host, full) == 0;
}

// A decoded path is refused when it holds a ".." step or an undecoded "%00".
static bool path_refused(const std::string& path) {
    if (path.find("%00") != std::string::npos) return true;
    size_t i = 0;
    // The `<=` lets the piece after the last slash be looked at as well, so "/a/.." is caught.
    // Each round moves past a slash or past the end, which ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        // A whole step has to match: "/a/../b" is refused, whereas "/a/..b" and "/a/.../b" are
        // ordinary names and pass.
        if (path.compare(i, j - i, "..") == 0 && j - i == 2) return true;
        i = j + 1;
    }
    return false;
}

char* HTLocalName(const char* url) {
    char* scheme = HTParse(url, "", URL_PART_SCHEME);
    char* host = HTParse(url, "", URL_PART_HOST);
    char* path = HTParse(url, "", URL_PART_PATH | URL_PART_PUNCTUATION);
    // Decoding comes before path_refused, so that a step written as "%2e%2e" is seen as "..".
    HTUnEscape(path);
    std::string result;
    bool ok = true;
    // User information before "@" does not name a host.
    const char* h = std::strrchr(host, '@') ? std::strrchr(host, '@') + 1 : host;
    if (*scheme && std::strcmp(scheme, "file") != 0) {
        const char* home = std::getenv("HOME");
        result = std::string(home ? home : "/tmp") + "/WWW/" + scheme + "/" + h + "/" + (path[0] == '/' ? path + 1 : path);
        ok = !path_refused(path);
    } else if (!is_this_host(h)) {
        ok = false;
    } else {
        result = path;
        // A drive letter keeps its Windows form: "/C:/x" names "C:/x".
        if (result.size() >= 3 && result[0] == '/' && std::isalpha((unsigned char)result[1]) && result[2] == ':')
            result.erase(0, 1);
        ok = !path_refused(result);
    }
    std::free(scheme);
    std::free(host);
    std::free(path);
    if (!ok) return nullptr;
    return strdup(result.c_str());
}

// Returns 0 for an address without a scheme, even though HTLocalName treats such an address as a
// local file. A null address counts as empty.
int HTIsFileScheme(const char* url) {
    char* scheme = HTParse(url ? url : "", "", URL_PART_SCHEME);
    int r = std::strcmp(scheme, "file") == 0;
    std::free(scheme);
    return r;
}

// Says on the request's error stack why an address names no local file:
// another host, or a path that is refused.
static void add_no_local_name(HTRequest* request, const char* phys, const char* where) {
    char* host = HTParse(phys, "", URL_PART_HOST);
    // The user name and password are hidden first and the text decoded afterwards, in a heap copy,
    // so the request's own address is unchanged.
    char* shown = HTHideCredentials(phys);
    HTUnEscape(shown);
    const char* h = std::strrchr(host, '@') ? std::strrchr(host, '@') + 1 : host;
    HTErrorAdd(request, ERR_FATAL, 0, *h && !is_this_host(h) ? HTERR_OTHER_HOST : HTERR_FORBIDDEN, shown, 0, where);
    std::free(shown);
    std::free(host);
}

// A folder opens for reading here but is no document: it is refused as a
// file that cannot be opened (and a save never moves it aside).
static bool is_folder(const char* name) {
    struct stat st;
    // stat follows links, so a link to a folder counts as one. A failed stat gives false, and the
    // fopen that follows in the callers then reports the real reason.
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// The host an address names, without a user name and password.
static std::string host_named(const char* url) {
    char* host = HTParse(url ? url : "", "", URL_PART_HOST);
    std::string h = host ? host : "";
    std::free(host);
    size_t at = h.rfind('@');
    if (at != std::string::npos) h.erase(0, at + 1);
    return h;
}

// A file on another host is fetched from that host by FTP: the request
// notes it, its address becomes the ftp: one and it is loaded again.
static int load_by_ftp(HTRequest* request, const char* phys) {
    // No fopen has been tried on this path, so errno is set by hand to give HTErrorSys its reason.
    errno = ENOENT;
    HTErrorSys(request, HTERR_SYSTEM, ERR_NON_FATAL, 0, "fopen");
    std::string url = phys;
    char* shown = HTHideCredentials(url.c_str());
    HTUnEscape(shown);
    HTErrorAdd(request, ERR_INFO, 0, HTERR_FILE_TO_FTP, shown, (unsigned)std::strlen(shown), "HTLoadFile");
    std::free(shown);
    std::string ftp = "ftp:" + (strncasecomp(url.c_str(), "file:", 5) == 0 ? url.substr(5) : url);
    HTAnchor_setPhysical(request->anchor, ftp.c_str());
    // The FTP load starts with an empty error stack (the socket reader takes
    // no document while the stack holds errors); the two records are kept
    // aside and put back in front of the FTP load's own when it delivers
    // nothing, so the user is told the local file was missing and FTP tried.
    HTList* tried = request->error_stack;
    request->error_stack = nullptr;
    int status = HTLoad(request, 0);
    // HT_NO_DATA counts as an answer even though it is not a data status. The two records kept
    // aside are then dropped, and the request keeps whatever the FTP load left on its stack.
    if (status >= 0 || status == HT_NO_DATA) {
        HTErrorClear(&tried);
        return status;
    }
    if (!tried) tried = HTList_new();
    HTList* cur = request->error_stack;
    while (void* o = HTList_nextObject(&cur)) HTList_appendObject(tried, o);
    // Just the list goes; its records have moved to `tried`, which becomes the request's stack and
    // owns them from here on.
    HTList_delete(request->error_stack);
    request->error_stack = tried;
    return status;
}

// Finds the local name, derives the type from its suffixes, opens the file and hands it to the
// parser, whose status is the result. The encoding and language go straight into the request, and
// the type is also published in fetch_state before the file is opened.
int HTLoadFile(HTRequest* request) {
    if (!request || !request->anchor) return -12;
    const char* phys = HTAnchor_physical(request->anchor);
    char* local = HTLocalName(phys);
    if (!local) {
        // No local name: a file on another host (tried by FTP), or a path
        // that is refused.
        if (!is_this_host(host_named(phys).c_str())) return load_by_ftp(request, phys);
        add_no_local_name(request, phys, "HTLoadFile");
        return HT_ERROR;
    }
    HTAtom* type = HTFileFormat(local, &request->content_encoding, &request->content_language);
    fetch_state.content_type = type;
    FILE* fp = nullptr;
    // errno is set here because no open is attempted for a folder, and the error branch below
    // reads it just as it would after a failed fopen.
    if (is_folder(local)) errno = EISDIR;
    else fp = std::fopen(local, "rb");
    std::free(local);
    if (!fp) {
        HTErrorSys(request, HTERR_SYSTEM, ERR_FATAL, 0, "fopen");
        return HT_ERROR;
    }
    int status = HTParseFile(type, fp, request);
    std::fclose(fp);
    return status;
}

// Opens the address's local file for writing and returns a stream into it, after moving a readable
// older file aside. Each failure leaves a record on the request and returns null.
HTStream* HTFileSaveStream(HTRequest* request) {
    const char* phys = HTAnchor_physical(request->anchor);
    char* local = HTLocalName(phys);
    if (!local) {
        add_no_local_name(request, phys, "HTFileSaveStream");
        return nullptr;
    }
    if (is_folder(local)) {
        std::free(local);
        errno = EISDIR;
        HTErrorSys(request, HTERR_SYSTEM, ERR_FATAL, 0, "fopen");
        return nullptr;
    }
    if (FILE* f = std::fopen(local, "rb")) {
        std::fclose(f);
        std::string backup = local;
        size_t slash = backup.rfind('/');
        // The backup keeps the folder and gets a comma before the name: "/home/u/a.html" is moved
        // to "/home/u/,a.html".
        backup.insert(slash == std::string::npos ? 0 : slash + 1, ",");
        // The previous backup is given up, so one generation is kept. The result is ignored
        // because often there is none to remove; the rename below decides whether to go on.
        std::remove(backup.c_str());
        // The old file is written over only once it is kept aside: when it
        // cannot be, a write that fails part way would leave neither.
        if (std::rename(local, backup.c_str()) != 0) {
            std::free(local);
            HTErrorSys(request, HTERR_SYSTEM, ERR_FATAL, 0, "rename");
            return nullptr;
        }
    }
    FILE* fp = std::fopen(local, "wb");
    std::free(local);
    if (!fp) {
        HTErrorSys(request, HTERR_SYSTEM, ERR_FATAL, 0, "fopen");
        return nullptr;
    }
    // The open file passes to the writer stream; nothing here closes it after a successful return.
    return HTFWriter_new(fp, 0);
}
