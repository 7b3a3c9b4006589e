// ht_http.cpp - the HTTP loader.
#include "web/ht_http.h"
#include "core/shown.h"
#include "web/ht_ftp.h"
#include "web/ht_news.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_format.h"
#include "web/ht_mime.h"
#include "web/ht_parse.h"
#include "web/ht_socket.h"
#include "web/ht_stream.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_gopher.h"
#include "web/wwwlib/ht_guess.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

const char* const HTTPAgentName = "www_test";
const char* const HTTPAgentVersion = "1.0";
const int HTTPMaxRedirections = 10;
const int HTTPMaxHeader = 64 * 1024;

static const int kMaxReferer = 244;
static const int kMaxAuthTries = 3;
static int g_auth_depth = 0;   // retries with a password under way in this load

static void (*g_password_prompt)(const char*, char**, char**) = web_prompt_user_password;

static int (*g_confirm)(const char*) = web_prompt_confirm;

void HTTP_setPasswordPrompt(void (*prompt)(const char*, char**, char**), int (*confirm)(const char*)) {
    g_password_prompt = prompt ? prompt : web_prompt_user_password;
    g_confirm = confirm ? confirm : web_prompt_confirm;
}

HTProtocol HTTP_protocol = {"http", HTLoadHTTP, nullptr};

static void register_http() {
    HTRegisterProtocol(&HTTP_protocol);
    HTRegisterProtocol(&HTGopher_protocol);
    HTRegisterProtocol(&HTFTP_protocol);
    HTRegisterProtocol(&HTNews_protocol);
}

void HTNet_registerLoaders() {
    static bool done = false;
    if (done) return;
    done = true;
    HTAccessAddInitHook(register_http);
}

// The address of an error entry: decoded, without credentials.
static void add_url_error(HTRequest* req, HTErrorElement el, const char* url, const char* where) {
    char* copy = strdup(url ? url : "");
    HTUnEscape(copy);
    char* shown = HTHideCredentials(copy);
    HTErrorAdd(req, el == HTERR_PARTIAL || el == HTERR_NO_RESPONSE || el == HTERR_MOVED || el == HTERR_FOUND ||
                            el == HTERR_NOT_MODIFIED ? ERR_INFO : ERR_FATAL,
               0, el, shown, (unsigned)std::strlen(shown), where);
    std::free(shown);
    std::free(copy);
}

static void add_line_error(HTRequest* req, const char* line, const char* where) {
    std::string l = line ? line : "";
    if (l.size() > 50) l.resize(50);
    HTErrorAdd(req, ERR_FATAL, 0, HTERR_BAD_REPLY, l.empty() ? nullptr : l.c_str(), (unsigned)l.size(), where);
}

struct HTTPConnection {
    HTNetInfo net;
};

static int HTTPCleanup(HTTPConnection* c) {
    if (!c) return -1;
    int r = 0;
    if (c->net.socket >= 0) r = close(c->net.socket);
    HTInputSocket_free(c->net.input);
    std::free(c);
    return r;
}

static int send_all(int s, const char* data, size_t n) {
    size_t sent = 0;
    while (sent < n) {
        int w = HTWaitSocket(s, POLLOUT, HTTimeout);
        if (w <= 0) return w == 0 ? -1 : w;
        ssize_t k = send(s, data + sent, n - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        sent += (size_t)k;
    }
    return (int)sent;
}

// The request target of an address: its path (the whole address through a
// proxy) with blanks encoded.  False when the address holds a control
// character: a CR or LF would end the request line and start a header
// line of the address's making, so such an address is never sent.
static bool request_target(const char* url, std::string* out) {
    char* path = HTParse(url, "", URL_PART_PATH | URL_PART_PUNCTUATION);
    const char* p = path ? path : "/";
    if (HTUsingProxy && *p) p++;
    std::string raw = p;
    std::free(path);
    out->clear();
    for (char ch : raw) {
        unsigned char u = (unsigned char)ch;
        if (u < 0x20 || u == 0x7f) return false;
        if (ch == ' ') *out += "%20";
        else *out += ch;
    }
    return true;
}

// The whole address as given, checked the same way (the host part goes
// into the Host line).
static bool has_control_characters(const char* url) {
    for (const char* q = url ? url : ""; *q; q++)
        if ((unsigned char)*q < 0x20 || (unsigned char)*q == 0x7f) return true;
    return false;
}

int HTTPSendRequest(HTRequest* req, HTTPConnection* c, const char* url) {
    std::string text = req->method == 0 ? "GET " : std::string(HTMethod_name(req->method)) + " ";
    std::string spath;
    if (!request_target(url, &spath)) {
        add_url_error(req, HTERR_BAD_REQUEST, nullptr, "HTTPSendRequest");
        return -1;
    }
    if (fetch_state.probe) {
        bool probe = !spath.empty() && spath.back() == '/';
        if (spath.size() >= 10 && strcasecomp(spath.c_str() + spath.size() - 10, "index.html") == 0) probe = true;
        if (probe) req->context = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(req->context) | 8);
    }
    text += spath + " HTTP/1.0\r\n";
    // The server's name as the URL gives it (without user name and
    // password), for servers that hold several sites at one address.
    if (char* host = HTParse(url, "", URL_PART_HOST)) {
        const char* h = std::strrchr(host, '@');
        h = h ? h + 1 : host;
        if (*h && !std::strpbrk(h, "\r\n")) text += std::string("Host: ") + h + "\r\n";
        std::free(host);
    }
    text += "Accept: */*\r\n";
    if (req->parent_anchor) {
        char* me = HTAnchor_address(&req->anchor->base);
        char* parent = HTAnchor_address(&req->parent_anchor->base);
        char* rel = parent && me ? HTParse(parent, me, URL_PART_SCHEME | URL_PART_HOST | URL_PART_PATH |
                                                       URL_PART_PUNCTUATION) : nullptr;
        if (rel && *rel) {
            // Sent without user name, password and fragment, and only
            // when it fits the line.
            char* shown = HTParse(parent, "", URL_PART_SCHEME | URL_PART_HOST | URL_PART_PATH | URL_PART_PUNCTUATION);
            char* clean = HTHideCredentials(shown);
            if (clean && std::strlen(clean) <= (size_t)kMaxReferer && !std::strchr(clean, '\n') &&
                !std::strchr(clean, '\r'))
                text += std::string("Referer: ") + clean + "\r\n";
            std::free(clean);
            std::free(shown);
        }
        std::free(rel);
        std::free(parent);
        std::free(me);
    }
    char agent[128];
    std::snprintf(agent, sizeof agent, "User-Agent: %s/%s  libwww/%s%c%c", HTTPAgentName, HTTPAgentVersion,
                  "unknown", 13, 10);
    text += agent;
    if (req->authorization) text += std::string("Authorization: ") + req->authorization + "\r\n";
    text += "\r\n";
    if (WWW_TraceFlag) {
        // The trace never shows the credentials.
        std::string shown = text;
        size_t a = shown.find("Authorization: ");
        if (a != std::string::npos) {
            size_t end = shown.find("\r\n", a);
            shown.replace(a, end - a, "Authorization: (hidden)");
        }
        HTTrace("HTTP Tx..... %s", shown.c_str());
    }
    int r = send_all(c->net.socket, text.data(), text.size());
    // The request may hold a password: it does not stay in memory.
    std::fill(text.begin(), text.end(), '\0');
    if (r < 0) {
        if (r != HT_INTERRUPTED) {
            HTErrorSys(req, HTERR_SYSTEM, ERR_FATAL, 0, "NETWRITE");
            add_url_error(req, HTERR_INTERNAL, url, "HTTPSendRequest");
        }
        return r;
    }
    return r;
}

// The header lines of a reply, up to the empty line: 1, 0 when the
// connection ended or failed first, -1 when the header is too long,
// HT_INTERRUPTED on a stop.
static int read_header(HTInputSocket* in, std::vector<std::string>* lines) {
    size_t total = 0;
    for (;;) {
        char* line = HTInputSocket_getLine(in);
        if (!line) return 0;
        std::string l = line;
        std::free(line);
        if (l.empty()) return 1;
        total += l.size() + 2;
        if (total > (size_t)HTTPMaxHeader) return -1;
        if ((l[0] == ' ' || l[0] == '\t') && !lines->empty()) lines->back() += l;
        else lines->push_back(l);
    }
}

// A server leads only to http and ftp: gopher and news send lines of the
// address's choosing to a port of its choosing, and a server is not the
// user (file: and mailto: stay out for the same reason).
static bool loadable_scheme(const char* address) {
    char* scheme = HTParse(address, "", URL_PART_SCHEME);
    bool ok = scheme && (strcasecomp(scheme, "http") == 0 || strcasecomp(scheme, "ftp") == 0);
    std::free(scheme);
    return ok;
}

// Scheme, host and port of an address, in one spelling: lower case,
// without user name and password, with the scheme's default port.
static std::string origin_of(const char* address) {
    char* scheme = HTParse(address, "", URL_PART_SCHEME);
    char* host = HTParse(address, "", URL_PART_HOST);
    std::string sc = scheme ? scheme : "";
    std::string h = host ? host : "";
    std::free(scheme);
    std::free(host);
    size_t at = h.rfind('@');
    if (at != std::string::npos) h.erase(0, at + 1);
    for (char& ch : sc) ch = (char)std::tolower((unsigned char)ch);
    for (char& ch : h) ch = (char)std::tolower((unsigned char)ch);
    std::string port;
    size_t colon = h.rfind(':');
    if (colon != std::string::npos && h.find(']', colon) == std::string::npos) {
        port = h.substr(colon + 1);
        h.resize(colon);
    }
    if (port.empty()) port = sc == "http" ? "80" : sc == "ftp" ? "21" : sc == "gopher" ? "70" : sc == "news" ? "119" : "";
    while (port.size() > 1 && port[0] == '0') port.erase(0, 1);
    return sc + "://" + h + ":" + port;
}

static bool same_origin(const char* a, const char* b) { return origin_of(a) == origin_of(b); }

static void forget_authorization(HTRequest* req) {
    if (!req->authorization) return;
    std::memset(req->authorization, 0, std::strlen(req->authorization));
    std::free(req->authorization);
    req->authorization = nullptr;
}

static int redirect(HTRequest* req, const std::vector<std::string>& lines, int code, const char* url) {
    HTTrace("Redirection. Looking for URL's\n");
    std::string location;
    for (const std::string& l : lines) {
        size_t i = l.find_first_not_of(' ');
        if (i == std::string::npos) continue;
        const char* s = l.c_str() + i;
        size_t skip = strncasecomp(s, "location:", 9) == 0 ? 9 : strncasecomp(s, "uri:", 4) == 0 ? 4 : 0;
        if (!skip) continue;
        s += skip;
        while (*s == ' ' || *s == '\t') s++;
        location.assign(s, std::strcspn(s, " \t"));
        break;
    }
    if (location.empty()) {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_BAD_REPLY, nullptr, 0, "HTTPRedirect");
        return HT_ERROR;
    }
    // A relative address is taken relative to the address asked for.
    char* full = HTParse(location.c_str(), url, URL_PART_ALL);
    add_url_error(req, code == 301 ? HTERR_MOVED : HTERR_FOUND, full, "HTTPRedirect");
    int status = HT_ERROR;
    if (!loadable_scheme(full)) {
        char* shown = HTHideCredentials(full);
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_REFUSED_SCHEME, shown, (unsigned)std::strlen(shown), "HTTPRedirect");
        std::free(shown);
    } else if (++req->redirections >= HTTPMaxRedirections) {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_MAX_REDIRECT, nullptr, 0, "HTTLoadHTTP");
    } else {
        // A password given for one server is never sent to another: a
        // change of scheme, host or port drops it (a server there that
        // asks for one gets its own question).
        if (req->authorization && !same_origin(url, full)) forget_authorization(req);
        HTAnchor* a = HTAnchor_findAddress(full);
        status = HTLoadAnchorRecursive(a, req) ? HT_LOADED : HT_ERROR;
    }
    std::free(full);
    return status;
}

// A 401: the Basic realm of the reply, or "" when it offers no scheme
// this loader knows.
static std::string basic_realm(HTRequest* req, const std::vector<std::string>& lines) {
    std::string realm;
    bool basic = false;
    HTTrace("Server 401 reply header lines:\n");
    for (const std::string& l : lines) {
        if (l.find(':') == std::string::npos) {
            HTTrace("Invalid header line `%s' ignored\n", l.c_str());
            continue;
        }
        std::vector<char> buf(l.begin(), l.end());
        buf.push_back(0);
        char* cur = buf.data();
        char* name = HTNextField(&cur);
        if (!name) continue;
        if (strcasecomp(name, "WWW-Authenticate:") == 0) {
            char* scheme = HTNextField(&cur);
            if (!scheme || strcasecomp(scheme, "Basic") != 0) {
                HTTrace("Unknown scheme `%s' %s\n", scheme ? scheme : "", "in WWW-Authenticate: field");
                continue;
            }
            basic = true;
            const char* r = cur ? std::strstr(cur, "realm=") : nullptr;
            if (r) {
                r += 6;
                if (*r == '"') {
                    r++;
                    realm.assign(r, std::strcspn(r, "\""));
                } else {
                    realm.assign(r, std::strcspn(r, " ,"));
                }
            }
            if (realm.empty()) realm = "(none)";
        } else if (strcasecomp(name, "WWW-Protection-Template:") == 0) {
            char* tmpl = HTNextField(&cur);
            HTSACopy(&req->prot_template, tmpl);
            HTTrace("Protection template set to `%s'\n", req->prot_template ? req->prot_template : "");
        }
    }
    return basic ? realm : std::string();
}

// The server a password would go to, as the question names it: its host
// name (without any user name or password in the address) and its port
// when that is not the scheme's default.
static std::string shown_server(const char* url) {
    char* scheme = HTParse(url, "", URL_PART_SCHEME);
    char* host = HTParse(url, "", URL_PART_HOST);
    char* bare = HTHideCredentials(host);
    std::string h = bare ? bare : "";
    std::free(bare);
    std::free(host);
    size_t at = h.rfind('@');
    if (at != std::string::npos) h.erase(0, at + 1);
    size_t colon = h.rfind(':');
    if (colon != std::string::npos && h.find(']', colon) == std::string::npos) {
        std::string port = h.substr(colon + 1);
        bool https = scheme && strcasecomp(scheme, "https") == 0;
        if (port.empty() || port == (https ? "443" : "80")) h.erase(colon);
    }
    std::free(scheme);
    return h.empty() ? "(unknown)" : h;
}

// The realm as the server gave it, made harmless to show: a realm longer
// than 80 bytes is cut (at a whole character) with "...", and every
// character that would hide or reorder the prompt's text shows as its
// escape (core/shown.h).
static std::string shown_realm(const std::string& realm) {
    std::string r = realm;
    bool cut = r.size() > 80;
    if (cut) {
        size_t at = 80;
        while (at > 0 && (static_cast<unsigned char>(r[at]) & 0xC0) == 0x80) at--;   // whole characters
        r.erase(at);
    }
    return util_ShownUtf8(r) + (cut ? "..." : "");
}

// The passwords given for this run of the program: one for each server
// (scheme, host and port) and realm, as the answer to that server's
// question.  A server that asks again in the same realm (the second fetch
// of one open) gets the same answer without a new question; a password it
// refuses is asked again with the user name offered.  Never sent to a
// server before it asks.  Process-wide, as the shared request is; wiped by
// www_shutdown.
struct KnownCredentials {
    std::string origin, realm, user, auth;
};
static std::vector<KnownCredentials> g_known;

static void wipe(std::string* s) {
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
}

void HTTP_forgetCredentials() {
    for (KnownCredentials& k : g_known) {
        wipe(&k.user);
        wipe(&k.auth);
    }
    g_known.clear();
}

static KnownCredentials* known_for(const std::string& origin, const std::string& realm) {
    for (KnownCredentials& k : g_known)
        if (k.origin == origin && k.realm == realm) return &k;
    return nullptr;
}

static int retry_with_auth(HTRequest* req, const std::vector<std::string>& lines, const char* url) {
    std::string realm = basic_realm(req, lines);
    bool failed_before = req->authorization != nullptr;
    req->scheme = realm.empty() ? 0 : 2;
    if (realm.empty()) {
        add_url_error(req, HTERR_UNAUTHORIZED, url, "HTLoadHTTP");
        return HT_ERROR;
    }
    const std::string origin = origin_of(url);
    KnownCredentials* known = known_for(origin, realm);
    // The answer given before, unless this server just refused it.
    if (known && !failed_before && g_auth_depth < kMaxAuthTries) {
        std::free(req->authorization);
        req->authorization = strdup(known->auth.c_str());
        if (req->authorization) {
            req->retry_callback = HTLoadHTTP;
            g_auth_depth++;
            int status = HTLoadHTTP(req);
            g_auth_depth--;
            if (status != HT_LOADED && !HTErrorHas(req, HTERR_UNAUTHORIZED))
                add_url_error(req, HTERR_UNAUTHORIZED, url, "HTLoadHTTP");
            return status;
        }
    }
    if (g_auth_depth >= kMaxAuthTries || (failed_before && !g_confirm("Authorization failed.  Retry?"))) {
        add_url_error(req, HTERR_UNAUTHORIZED, url, "HTLoadHTTP");
        return HT_ERROR;
    }
    std::string msg = "Document is protected. The server " + shown_server(url) +
                      " asks for a username and password for \"" + shown_realm(realm) + "\".";
    // The question offers the user name given to this server before.
    char* user = known ? strdup(known->user.c_str()) : nullptr;
    char* password = nullptr;
    g_password_prompt(msg.c_str(), &user, &password);
    int status = HT_ERROR;
    if (user && *user) {
        char* auth = HTBasic_compose(user, password ? password : "");
        if (auth) {
            std::free(req->authorization);
            req->authorization = auth;
            req->retry_callback = HTLoadHTTP;
            // Kept for the server's next question in this realm.
            KnownCredentials* k = known_for(origin, realm);
            if (!k) {
                g_known.push_back(KnownCredentials{origin, realm, std::string(), std::string()});
                k = &g_known.back();
            }
            wipe(&k->auth);
            k->user = user;
            k->auth = auth;
            g_auth_depth++;
            status = HTLoadHTTP(req);
            g_auth_depth--;
        }
    }
    if (password) {
        std::memset(password, 0, std::strlen(password));
        std::free(password);
    }
    std::free(user);
    if (status != HT_LOADED && !HTErrorHas(req, HTERR_UNAUTHORIZED)) add_url_error(req, HTERR_UNAUTHORIZED, url, "HTLoadHTTP");
    return status;
}

static std::string header_text(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    t += "\r\n";
    return t;
}

// A body sent in chunks (some servers do so even to HTTP/1.0 requests):
// the chunks' data goes on to the sink; sizes, extensions and trailers do
// not.  The body is complete only when the last (empty) chunk and the
// trailer's end have come; anything malformed stops the decoding.
struct Dechunk {
    const HTStreamClass* isa;
    HTStream* sink;
    enum { SIZE, EXTENSION, SIZE_LF, DATA, DATA_CR, DATA_LF, TRAILER, TRAILER_LINE, DONE, BAD } state;
    unsigned long long left;
    int digits;
    bool line_empty;
};

static void dechunk_byte(Dechunk* d, char c) {
    switch (d->state) {
    case Dechunk::SIZE: {
        int v = HTHexValue(c);
        if (v >= 0 && d->digits < 15) {
            d->left = d->left * 16 + (unsigned)v;
            d->digits++;
        } else if (d->digits > 0 && (c == ';' || c == ' ' || c == '\t')) {
            d->state = Dechunk::EXTENSION;
        } else if (d->digits > 0 && c == '\r') {
            d->state = Dechunk::SIZE_LF;
        } else if (d->digits > 0 && c == '\n') {
            d->state = d->left ? Dechunk::DATA : Dechunk::TRAILER;
            d->line_empty = true;
        } else {
            d->state = Dechunk::BAD;
        }
        break;
    }
    case Dechunk::EXTENSION:
        if (c == '\r') d->state = Dechunk::SIZE_LF;
        else if (c == '\n') d->state = d->left ? Dechunk::DATA : Dechunk::TRAILER;
        d->line_empty = true;
        break;
    case Dechunk::SIZE_LF:
        if (c != '\n') d->state = Dechunk::BAD;
        else d->state = d->left ? Dechunk::DATA : Dechunk::TRAILER;
        d->line_empty = true;
        break;
    case Dechunk::DATA:
        break;   // handled in blocks
    case Dechunk::DATA_CR:
        if (c == '\r') d->state = Dechunk::DATA_LF;
        else if (c == '\n') d->state = Dechunk::SIZE, d->left = 0, d->digits = 0;
        else d->state = Dechunk::BAD;
        break;
    case Dechunk::DATA_LF:
        if (c == '\n') d->state = Dechunk::SIZE, d->left = 0, d->digits = 0;
        else d->state = Dechunk::BAD;
        break;
    case Dechunk::TRAILER:
    case Dechunk::TRAILER_LINE:
        if (c == '\n') {
            if (d->line_empty) d->state = Dechunk::DONE;
            d->line_empty = true;
        } else if (c != '\r') {
            d->line_empty = false;
        }
        break;
    case Dechunk::DONE:
    case Dechunk::BAD:
        break;
    }
}

static int dechunk_block(HTStream* s, const char* data, int n) {
    auto* d = reinterpret_cast<Dechunk*>(s);
    int i = 0;
    while (i < n && d->state != Dechunk::BAD && d->state != Dechunk::DONE) {
        if (d->state == Dechunk::DATA) {
            unsigned long long take = std::min<unsigned long long>(d->left, (unsigned long long)(n - i));
            HTStream_write(d->sink, data + i, (int)take);
            i += (int)take;
            d->left -= take;
            if (!d->left) d->state = Dechunk::DATA_CR;
            continue;
        }
        dechunk_byte(d, data[i++]);
    }
    return 0;
}
static int dechunk_putc(HTStream* s, char c) { return dechunk_block(s, &c, 1); }
static int dechunk_puts(HTStream* s, const char* t) { return dechunk_block(s, t, (int)std::strlen(t)); }
static int dechunk_free(HTStream* s) {
    auto* d = reinterpret_cast<Dechunk*>(s);
    HTStream_free(d->sink);
    delete d;
    return 0;
}
static int dechunk_abort(HTStream* s, void* e) {
    auto* d = reinterpret_cast<Dechunk*>(s);
    HTStream_abort(d->sink, e);
    delete d;
    return 0;
}
static const HTStreamClass kDechunk = {
    .name = "Dechunk", ._free = dechunk_free, .abort = dechunk_abort,
    .put_character = dechunk_putc, .put_string = dechunk_puts, .put_block = dechunk_block,
};

static bool is_chunked(const std::string& head) {
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? head.size() : end + 2;
        if (line.size() > 18 && strncasecomp(line.c_str(), "transfer-encoding:", 18) == 0) {
            std::string v = line.substr(18);
            for (char& ch : v) ch = (char)std::tolower((unsigned char)ch);
            if (v.find("chunked") != std::string::npos) return true;
        }
    }
    return false;
}

static int deliver_body(HTRequest* req, HTTPConnection* c, HTAtom* format, bool has_status,
                        const std::string& head, const char* url) {
    HTInputSocket* in = c->net.input;
    if (fetch_state.handoff) {
        if (fetch_state.parse_header) {
            HTStream* s = HTStreamStack(format, req, 0);
            if (!s) return HT_ERROR;
            HTMIME_handoff_done = false;
            for (size_t i = 0; i < head.size() && !HTMIME_handoff_done; i++) HTStream_write(s, &head[i], 1);
            HTStream_free(s);
            if (!HTMIME_handoff_done) return HT_ERROR;
            HTHandOffSocket(c->net.socket, in, fetch_state.content_type, req);
        } else {
            HTHandOffSocket(c->net.socket, in, format, req);
        }
        return HT_LOADED;
    }
    HTStream* stream;
    if (format == HTAtom_for("www/mime") && req->output_format == HTAtom_for("*/*"))
        stream = HTMIMEConvert(req, nullptr, format, req->output_format, req->output_stream);
    else
        stream = HTStreamStack(format, req, 0);
    if (!stream) return HT_ERROR;
    if (format == HTAtom_for("text/html")) stream = NetToText(stream);
    fetch_state.body_count = 0;
    HTStream_write(stream, head.data(), (int)head.size());
    if (fetch_state.stop) {
        HTStream_free(stream);
        return HT_LOADED;
    }
    if (HTErrorHas(req, HTERR_BAD_LENGTH)) {
        // An invalid or ambiguous length: the body cannot be told from
        // what follows it, so there is no document.
        HTStream_abort(stream, nullptr);
        return HT_ERROR;
    }
    bool chunked = has_status && is_chunked(head);
    if (chunked) fetch_state.content_length = -1;   // the chunks say where the body ends
    // A document saved to a file is written once, into that file: it gets
    // no second copy in the cache.
    bool cache_copy = www_cache_root && has_status && !fetch_state.save_to_file;
    if (cache_copy) {
        HTStream* cache = CacheWriter(req, nullptr, format, req->output_format, req->output_stream);
        if (!cache) {
            HTStream_free(stream);
            return HT_ERROR;
        }
        HTStream_write(cache, head.data(), (int)head.size());
        stream = HTTee(stream, cache);
    }
    Dechunk* chunks = nullptr;
    if (chunked) {
        chunks = new Dechunk{&kDechunk, stream, Dechunk::SIZE, 0, 0, true};
        stream = reinterpret_cast<HTStream*>(chunks);
    }
    // A body of announced length ends there: nothing after it is read.
    int64_t announced = has_status && !chunks ? fetch_state.content_length : -1;
    int64_t body = HTCopy(c->net.socket, in, stream, announced);
    bool cut = body >= 0 && announced >= 0 && body < announced;
    bool bad_chunks = body >= 0 && chunks && chunks->state != Dechunk::DONE;
    if (body < 0 || cut || bad_chunks) {
        int err = errno;
        HTStream_abort(stream, nullptr);
        if (body == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (fetch_state.limit_hit) return HT_ERROR;   // the fetch says which limit
        if (bad_chunks) {
            const char* msg = "body cut or malformed in its chunks";
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_BAD_REPLY, msg, (unsigned)std::strlen(msg), "HTTPDeliverBody");
        } else if (cut) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "body cut after %lld of %lld bytes", (long long)body, (long long)announced);
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_BAD_REPLY, msg, (unsigned)std::strlen(msg), "HTTPDeliverBody");
        } else if (err == ETIMEDOUT) {
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTTPDeliverBody");
        } else {
            add_url_error(req, HTERR_INTERNAL, url, "HTTPDeliverBody");
        }
        return HT_ERROR;
    }
    HTStream_free(stream);
    return HT_LOADED;
}

int HTLoadHTTP(HTRequest* req) {
    if (!req || !req->anchor) return HT_ERROR;
    std::string url = HTAnchor_physical(req->anchor) ? HTAnchor_physical(req->anchor) : "";
    if (has_control_characters(url.c_str())) {
        // Refused before any connection is made.
        const char* why = "control character in the address";
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_BAD_REQUEST, why, (unsigned)std::strlen(why), "HTLoadHTTP");
        return HT_ERROR;
    }
    HTTPConnection* c = static_cast<HTTPConnection*>(std::calloc(1, sizeof(HTTPConnection)));
    if (!c) HT_outOfMemory("MyHTTP", "HTLoadHTTP");
    c->net.socket = -1;
    c->net.request = req;
    req->net_info = c;
    if (WWW_TraceFlag) {
        char* shown = HTHideCredentials(url.c_str());
        HTTrace("HTTP........ Looking for `%s'\n", shown);
        std::free(shown);
    }
    int status = HTDoConnect(&c->net, url.c_str(), 80, nullptr, 0);
    if (status < 0) {
        if (status != HT_INTERRUPTED) add_url_error(req, HTERR_INTERNAL, url.c_str(), "HTLoadHTTP");
        HTTPCleanup(c);
        req->net_info = nullptr;
        return status;
    }
    c->net.input = HTInputSocket_new(c->net.socket);
    int sent = HTTPSendRequest(req, c, url.c_str());
    if (sent < 0) {
        HTTPCleanup(c);
        req->net_info = nullptr;
        return sent;
    }
    HTInputSocket* in = c->net.input;
    int first = HTInputSocket_refill(in);
    if (first <= 0) {
        int err = errno;
        if (first == HT_INTERRUPTED) status = HT_INTERRUPTED;
        else {
            if (first < 0 && err == ETIMEDOUT) HTErrorAdd(req, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTLoadHTTP");
            else add_line_error(req, nullptr, "HTLoadHTTP");
            status = HT_ERROR;
        }
        HTTPCleanup(c);
        req->net_info = nullptr;
        return status;
    }
    char* status_line = nullptr;
    int judged = HTInputSocket_judgeStatusLine(in, &status_line);
    if (judged < 0) {
        // A stop, a read that failed, or a status line that never ends.
        if (judged == HT_INTERRUPTED) status = HT_INTERRUPTED;
        else if (fetch_state.limit_hit) status = HT_ERROR;
        else {
            int err = errno;
            if (err == ETIMEDOUT) HTErrorAdd(req, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTLoadHTTP");
            else add_line_error(req, "status line too long or cut", "HTLoadHTTP");
            status = HT_ERROR;
        }
    } else if (!status_line) {
        HTTrace("HTTP........ This seems like a HTTP 0.9 server\n");
        HTAtom* format = HTAtom_for(HTInputSocket_seemsBinary(in) ? "www/unknown" : "text/html");
        status = deliver_body(req, c, format, false, std::string(), url.c_str());
    } else {
        HTTrace("HTTP Rx..... `%.70s'\n", status_line);
        char version[21];
        int code = 0;
        if (std::sscanf(status_line, "%20s%d", version, &code) < 2) {
            add_line_error(req, status_line, "HTLoadHTTP");
            status = HT_ERROR;
        } else {
            std::vector<std::string> lines;
            int h = read_header(in, &lines);
            if (h <= 0) {
                if (h == HT_INTERRUPTED) status = HT_INTERRUPTED;
                else {
                    add_line_error(req, h < 0 ? "header too long" : status_line, "HTLoadHTTP");
                    status = HT_ERROR;
                }
            } else {
                HTAtom* mime = HTAtom_for("www/mime");
                switch (code) {
                case 203: add_url_error(req, HTERR_PARTIAL, nullptr, "HTLoadHTTP"); [[fallthrough]];
                case 200: status = deliver_body(req, c, mime, true, header_text(lines), url.c_str()); break;
                case 204: HTErrorAdd(req, ERR_INFO, 0, HTERR_NO_RESPONSE, nullptr, 0, "HTLoadHTTP"); status = HT_NO_DATA; break;
                case 301:
                case 302:
                    close(c->net.socket);
                    c->net.socket = -1;
                    status = redirect(req, lines, code, url.c_str());
                    break;
                case 303:
                    web_prompt_alert("This client doesn't support automatic redirection of type `Method'");
                    status = HT_ERROR;
                    break;
                case 304: add_url_error(req, HTERR_NOT_MODIFIED, url.c_str(), "HTLoadHTTP"); status = HT_LOADED; break;
                case 400: add_url_error(req, HTERR_BAD_REQUEST, url.c_str(), "HTLoadHTTP"); status = HT_ERROR; break;
                case 401:
                    HTTrace("HTTP........ Closing socket %d to retry with Access Autorization\n", c->net.socket);
                    close(c->net.socket);
                    c->net.socket = -1;
                    status = retry_with_auth(req, lines, url.c_str());
                    break;
                case 402: add_url_error(req, HTERR_PAYMENT_REQUIRED, url.c_str(), "HTLoadHTTP"); status = HT_ERROR; break;
                case 403: add_url_error(req, HTERR_FORBIDDEN, url.c_str(), "HTLoadHTTP"); status = HT_ERROR; break;
                case 404: add_url_error(req, HTERR_NOT_FOUND, url.c_str(), "HTLoadHTTP"); status = HT_ERROR; break;
                default:
                    if (code / 100 == 4) add_url_error(req, HTERR_BAD_REPLY, url.c_str(), "HTLoadHTTP");
                    else if (code / 100 == 5) add_url_error(req, HTERR_INTERNAL, url.c_str(), "HTLoadHTTP");
                    else add_line_error(req, status_line, "HTLoadHTTP");
                    status = HT_ERROR;
                }
            }
        }
        std::free(status_line);
    }
    if (req->net_info == c) req->net_info = nullptr;
    HTTPCleanup(c);
    return status;
}
