// ht_parse.cpp - address scanning, joining, simplifying and escaping.
//
// The scanner works on a private copy of an address and cuts it in place;
// HTParse joins the selected parts of a name with those of a related
// (base) address.  Decoding never reads past the end of a text and never
// produces a NUL byte.
#include "web/ht_parse.h"

#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// Goes through strdup, so that the result can be released with free() by callers in C style.
// Copying stops at the first NUL byte of the text.
static char* dup_or_die(const std::string& s, const char* op) {
    char* r = strdup(s.c_str());
    if (!r) HT_outOfMemory("MyHTParse.c", op);
    return r;
}

// ---- local domain --------------------------------------------------------------------
// Process-wide: the domain of this machine, found once by the TCP layer.
static char* g_local_domain = nullptr;

// An empty domain is stored as null, so the one null test in HTCanon covers both cases and no host
// name is completed with a bare dot.
void HTSetLocalDomain(const char* domain) { HTSACopy(&g_local_domain, domain && *domain ? domain : nullptr); }
const char* HTLocalDomain() { return g_local_domain; }

// ---- scanning -----------------------------------------------------------------------
void HTScanAddress(char* address, HTAddressParts* parts) {
    *parts = HTAddressParts{};
    // Start of the text that is not yet assigned to a part. Each step cuts a piece off by writing
    // a NUL over its separator, so the parts point into the caller's buffer and live as long as it
    // does.
    char* mark = address;
    // 1. The scheme: text before a ":" met before any "/" (or "#" that
    //    ends the address).  "URL:" is skipped.
    for (char* p = address; *p; p++) {
        if (*p == ':') {
            *p = 0;
            parts->scheme = mark;
            mark = p + 1;
            if (strcasecomp(parts->scheme, "URL") == 0) {
                parts->scheme = nullptr;
                continue;
            }
            break;
        }
        // A slash before any colon means that there is no scheme: in "a/b:c" the colon belongs to
        // the path. The next test does the same for a colon inside a fragment, as in "#a:b".
        if (*p == '/') break;
        if (*p == '#' && !std::strchr(p + 1, '/')) break;
    }
    // 2. The fragment: the leftmost "#" with no "/" after it.
    for (char* p = mark + std::strlen(mark); p > mark;) {
        --p;
        // A "#" with a slash somewhere behind it is taken as part of the path, so "a#b/c" has no
        // fragment.
        if (*p == '#' && !std::strchr(p + 1, '/')) {
            *p = 0;
            parts->fragment = p + 1;
        }
    }
    // 3. Host, absolute or relative path.
    char* p = mark;
    // The parts leave out their leading slashes. "//h" leaves absolute null while "//h/" makes it
    // an empty string; HTParse tests the pointers, so the two are different cases there.
    if (p[0] == '/' && p[1] == '/') {
        *p = 0;
        parts->host = p + 2;
        char* slash = std::strchr(parts->host, '/');
        if (slash) {
            *slash = 0;
            parts->absolute = slash + 1;
        }
    } else if (p[0] == '/') {
        parts->absolute = p + 1;
    } else if (*p) {
        parts->relative = p;
    }
}

// Both names are copied first because scanning writes into them, and the parts point into these
// copies until the end. Each piece comes from the given name if it has one, else from the base,
// and base parts that no longer apply are set to null on the way down.
char* HTParse(const char* aName, const char* relatedName, int flags) {
    if (!aName) aName = "";
    if (!relatedName) relatedName = "";
    std::string name_copy = aName, rel_copy = relatedName;
    HTAddressParts given, related;
    HTScanAddress(name_copy.data(), &given);
    HTScanAddress(rel_copy.data(), &related);
    std::string result;

    const char* scheme = given.scheme ? given.scheme : related.scheme;
    if ((flags & URL_PART_SCHEME) && scheme) {
        result += scheme;
        if (flags & URL_PART_PUNCTUATION) result += ':';
    }
    // With another scheme nothing of the base can be reused. This has to come before the host is
    // chosen, or the base's host would be joined to a foreign scheme.
    if (given.scheme && related.scheme && std::strcmp(given.scheme, related.scheme) != 0) {
        related.host = related.absolute = related.relative = related.fragment = nullptr;
    }
    if ((flags & URL_PART_HOST) && (given.host || related.host)) {
        if (flags & URL_PART_PUNCTUATION) result += "//";
        result += given.host ? given.host : related.host;
    }
    if (given.host && related.host && std::strcmp(given.host, related.host) != 0) {
        related.absolute = related.relative = related.fragment = nullptr;
    }
    if (flags & URL_PART_PATH) {
        if (given.absolute) {
            if (flags & URL_PART_PUNCTUATION) result += '/';
            result += given.absolute;
        } else if (related.absolute) {
            result += '/';
            result += related.absolute;
            if (given.relative) {
                // Cut after the last "/" before the query (or the end).
                size_t start = result.size() - std::strlen(related.absolute) - 1;
                size_t q = result.find('?', start);
                size_t upto = q == std::string::npos ? result.size() : q;
                size_t slash = result.rfind('/', upto == 0 ? 0 : upto - 1);
                if (slash != std::string::npos && slash >= start) result.resize(slash + 1);
                result += given.relative;
                // HTSimplify may free the block it gets and return another one, so it is given a
                // heap copy and its return value is the pointer to use and free.
                char* tmp = dup_or_die(result, "HTParse");
                tmp = HTSimplify(tmp);
                result = tmp;
                std::free(tmp);
            }
        } else if (given.relative) {
            result += '/';
            result += given.relative;
        } else if (related.relative) {
            result += '/';
            result += related.relative;
        } else {
            // Neither name has a path, so the root is named.
            result += '/';
        }
    }
    if ((flags & URL_PART_FRAGMENT) && (given.fragment || related.fragment)) {
        if (flags & URL_PART_PUNCTUATION) result += '#';
        result += given.fragment ? given.fragment : related.fragment;
    }
    return dup_or_die(result, "HTParse");
}

// ---- canonical host --------------------------------------------------------------------
// The scheme whose "://" ends just before `host` ("" when none).
static std::string scheme_before(const char* start, const char* host) {
    // Fewer than three characters before the host leave no room for "://", and the scheme counts
    // as unknown.
    const char* sep = host - 3;
    if (sep < start || std::strncmp(sep, "://", 3) != 0) return "";
    const char* b = sep;
    while (b > start && (std::isalnum((unsigned char)b[-1]) || b[-1] == '+' || b[-1] == '-' || b[-1] == '.')) b--;
    std::string s(b, (size_t)(sep - b));
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// The default port of a scheme, as text; null when it has none to drop.
static const char* default_port(const std::string& scheme) {
    // HTCanon compares exactly two characters of the port, so an entry with a port of another
    // length would need a change there too.
    if (scheme == "http") return "80";
    if (scheme == "ftp") return "21";
    if (scheme == "gopher") return "70";
    return nullptr;
}

// host must point into the heap string *cell. The return value points at the path (or the end) of
// the string that *cell holds afterwards. Pointers taken before the call may be stale, because the
// string can be shifted in place or replaced by a new block.
char* HTCanon(char** cell, char* host) {
    char* address = *cell;
    std::string scheme = scheme_before(address, host);
    char* end = std::strchr(host, '/');
    if (!end) end = host + std::strlen(host);
    // User information before "@" is left as it is.
    for (char* p = host; p < end; p++)
        if (*p == '@') host = p + 1;
    // Searched after the user information has been passed, so the colon in "user:pw@h" is not
    // mistaken for a port.
    char* port = std::strchr(host, ':');
    if (port && port > end) port = nullptr;   // a ":" of the path is no port
    for (char* p = host; p < end; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p + 32);

    char* name_end = port ? port : end;
    bool dotted = std::memchr(host, '.', (size_t)(end - host)) != nullptr ||
                  strncasecomp(host, "localhost", 9) == 0 || *host == '/';
    const char* dport = default_port(scheme);
    // The default port must fill the whole port text: for http ":80" goes, but ":8080" stays
    // because its third character is not yet the end.
    bool drop_port = port && dport && std::strncmp(port + 1, dport, 2) == 0 && port + 3 == end;

    if (dotted || !HTLocalDomain() || name_end == host) {
        // In place: a trailing dot and a default port go.
        size_t path_off = (size_t)(end - address);
        if (name_end > host && name_end[-1] == '.') {
            std::memmove(name_end - 1, name_end, std::strlen(name_end) + 1);
            name_end--;
            end--;
            path_off--;
            if (port) port--;
        }
        if (drop_port) {
            std::memmove(port, end, std::strlen(end) + 1);
            path_off -= (size_t)(end - port);
        }
        return address + path_off;
    }
    std::string fresh(address, (size_t)(name_end - address));
    fresh += '.';
    fresh += HTLocalDomain();
    if (port && !drop_port) fresh.append(port, (size_t)(end - port));
    size_t path_off = fresh.size();
    fresh += end;
    char* made = dup_or_die(fresh, "HTCanon");
    // Freed last, because end and port still pointed into the old block while the new text was put
    // together.
    std::free(address);
    *cell = made;
    return made + path_off;
}

// ---- simplifying -------------------------------------------------------------------------
static bool dot_step(const char* p) { return p[0] == '.' && (p[1] == '/' || !p[1]); }
// A step must be a whole segment: names such as "..." or "..a" are ordinary segments.
static bool dotdot_step(const char* p) { return p[0] == '.' && p[1] == '.' && (p[2] == '/' || !p[2]); }

// The argument must be a heap string, and the caller must go on with the returned pointer, since
// HTCanon may exchange the block. Steps are then removed in place, which works because the path
// can only get shorter.
char* HTSimplify(char* address) {
    if (!address) return nullptr;
    char* path;
    char* last = nullptr;
    // The last "://" is taken, so when one address carries another in its path, the host and path
    // of the inner one are treated.
    for (char* p = std::strstr(address, "://"); p; p = std::strstr(p + 1, "://")) last = p;
    if (last) {
        path = HTCanon(&address, last + 3);
    } else if (char* p = std::strstr(address, ":/")) {
        path = p + 1;
    } else {
        path = address;
    }
    // Stepping over the first of two leading slashes protects the pair: the loop below joins runs
    // of slashes only from this point on.
    if (path[0] == '/' && path[1] == '/') {
        path++;
    } else if (std::strncmp(path, "news:", 5) == 0) {
        for (char* p = path + 5; *p && *p != '@' && *p != '/'; p++)
            if (*p >= 'A' && *p <= 'Z') *p = (char)(*p + 32);
        return address;
    }
    // Count the segments that are neither "." nor "..".
    int segments = 0;
    for (char* p = path; *p; p++) {
        if (p != path && *p != '/') continue;
        char* seg = (*p == '/') ? p + 1 : p;
        // The count tells the loop below whether there is still a real segment that a ".." could
        // remove.
        if (*seg && *seg != '/' && !dot_step(seg) && !dotdot_step(seg)) segments++;
    }
    char* p = path;
    while (*p) {
        if (*p != '/') {
            p++;
            continue;
        }
        if (p != path && dot_step(p + 1)) {
            // "/." goes; at the end the "/" stays ("a/." names "a/").
            if (p[2]) std::memmove(p, p + 2, std::strlen(p + 2) + 1);
            else p[1] = 0;
            // p stays where it is, because the text moved up to it may begin with another step, as
            // in "a/././b".
            continue;
        }
        // In "/a/b/../c" q goes back to the slash before "b" and the tail "/c" is moved there,
        // giving "/a/c".
        if (segments >= 1 && p != path && dotdot_step(p + 1)) {
            char* q = p;
            while (q > path && q[-1] != '/') q--;
            if (q > path) q--;   // onto the previous "/"
            // The segment before is itself a step that could not be removed, so this ".." has
            // nothing to cancel and stays: "/../../a" comes out unchanged.
            if (std::strncmp(q, "/../", 4) == 0 || std::strncmp(q, "/./", 3) == 0 ||
                std::strncmp(q, "./", 2) == 0 || std::strncmp(q, "../", 3) == 0) {
                p += 2;
                continue;
            }
            char* after = p + 3;   // just past ".."
            if (*q == '/') {
                if (*after) std::memmove(q, after, std::strlen(after) + 1);
                else q[1] = 0;   // "b/.." at the end names the folder: "/" stays
            } else {
                // A relative path must not turn into an absolute one, so the slash behind ".."
                // goes as well: "b/../c" becomes "c", not "/c".
                if (*after == '/') after++;
                std::memmove(q, after, std::strlen(after) + 1);
            }
            segments--;
            // Goes back one character, so that the slash at the joint is examined again together
            // with what now follows it.
            p = q > path ? q - 1 : path;
            continue;
        }
        while (p[1] == '/') std::memmove(p + 1, p + 2, std::strlen(p + 2) + 1);
        p++;
    }
    return address;
}

// ---- relative addresses ----------------------------------------------------------------
char* HTRelative(const char* aName, const char* relatedName) {
    const char* p = aName;
    const char* q = relatedName;
    const char* after_access = nullptr;
    const char* last_slash = nullptr;
    int slashes = 0;
    // Walks the common beginning of both addresses; the last colon, the last slash and the number
    // of slashes in it decide how short the result can be.
    for (; *p && *p == *q; p++, q++) {
        if (*p == ':') after_access = p + 1;
        if (*p == '/') {
            last_slash = p;
            slashes++;
        }
    }
    // Not even the scheme is shared, so the full address is needed.
    if (!after_access) return dup_or_die(aName, "HTRelative");
    if (slashes >= 3) {
        int levels = 0;
        for (const char* r = relatedName + (last_slash - aName) + 1; *r && *r != '#'; r++)
            if (*r == '/') levels++;
        std::string out;
        for (int i = 0; i < levels; i++) out += "../";
        out += last_slash + 1;
        return dup_or_die(out, "HTRelative");
    }
    return dup_or_die(after_access, "HTRelative");
}

// ---- escaping ---------------------------------------------------------------------------
static unsigned char char_class(unsigned char c) {
    // The result is a set of the URL_ mask bits under which the character may stay. Class 0 is
    // escaped under every mask; that includes "%", so escaping a text twice turns "%20" into
    // "%2520".
    if (c < 32 || c >= 128) return 0;
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '@' || c == '_') return 1 | 2 | 4;
    if (c == '+') return 2 | 4;
    if (c == '/') return 4;
    return 0;
}

char* HTEscape(const char* text, unsigned char mask) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned bytes, since a negative char would give an index outside the hex table. A
    // null text counts as empty.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; p++) {
        if (char_class(*p) & mask) {
            out += (char)*p;
        } else {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        }
    }
    return dup_or_die(out, "HTEscape");
}

// Valid for hexadecimal digits only; HTUnEscape checks with is_hex before it calls this.
int HTHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 87;   // 'a'..'f' give 10..15
}

static bool is_hex(char c) { return std::isxdigit((unsigned char)c) != 0; }

// For null the result is a static empty string, which must not be freed. Otherwise text is
// rewritten in one pass, the output never overtaking the input, so "%2541" becomes "%41" and is
// not decoded again.
char* HTUnEscape(char* text) {
    static char empty[1] = {0};
    if (!text) return empty;
    char* out = text;
    for (char* p = text; *p;) {
        if (*p == '%' && is_hex(p[1]) && is_hex(p[2])) {
            int v = HTHexValue(p[1]) * 16 + HTHexValue(p[2]);
            // A decoded zero would end the string early, so the "%" is copied as plain text
            // instead.
            if (v != 0) {
                *out++ = (char)v;
                p += 3;
                continue;
            }
        }
        *out++ = *p++;
    }
    *out = 0;
    return text;
}

int HTTruncateIllegal(char* address) {
    if (!address) return 0;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(address); *p; p++) {
        // Tab, space and printable ASCII pass. The unsigned view makes bytes from 128 up fail the
        // upper bound.
        if (*p != '\t' && (*p < 32 || *p > 126)) {
            *p = 0;
            return 1;
        }
    }
    return 0;
}

char* HTHideCredentials(const char* address) {
    if (!address) return nullptr;
    std::string s = address;
    size_t from = 0;
    // Every "//authority" of the text (a proxied address holds two).
    while ((from = s.find("//", from)) != std::string::npos) {
        size_t host = from + 2;
        size_t end = s.find_first_of("/?#", host);
        if (end == std::string::npos) end = s.size();
        // Takes the last "@" before the path, so a password that holds an "@" itself is removed
        // whole. The bounds keep an "@" outside this host part from counting.
        size_t at = s.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= host && at < end) s.erase(host, at + 1 - host);
        // The erased text began at host, so this position is still right and the search goes on
        // behind the current "//".
        from = host;
    }
    return dup_or_die(s, "HTHideCredentials");
}
