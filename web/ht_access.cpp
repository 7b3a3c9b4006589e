// ht_access.cpp - requests, the protocol table and the load path.
#include "web/ht_access.h"

#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_file.h"
#include "web/ht_format.h"
#include "web/ht_input.h"
#include "web/ht_parse.h"
#include "web/ht_rules.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

bool  HTForceReload = false;
char* HTClientHost = nullptr;
void* HTLogFile = nullptr;
// While this is set, HTFindPhysical takes it as the physical address of whatever it is asked for,
// and HTTranslate is not called.
char* HTPhysicalOverride = nullptr;
// Belongs to the latest lookup only: HTFindPhysical sets it to false before it searches for a
// proxy, so the next lookup that gets that far overwrites it.
bool  HTUsingProxy = false;

// ---- requests -----------------------------------------------------------------------
HTRequest* HTRequest_new() {
    // The zeroed memory is relied on: method 0 becomes GET in HTLoad, and the null strings and
    // empty error stack can be cleared or freed at once.
    HTRequest* r = static_cast<HTRequest*>(std::calloc(1, sizeof(HTRequest)));
    if (!r) HT_outOfMemory("MyHTAccess", "HTRequest_new()");
    r->conversions = HTList_new();
    r->output_format = HTAtom_for("www/present");
    return r;
}

static void release_auth(HTRequest* r) {
    std::free(r->authorization);
    std::free(r->prot_template);
    std::free(r->dialog_msg);
    r->authorization = r->prot_template = r->dialog_msg = nullptr;
}

void HTRequest_clear(HTRequest* r) {
    if (!r) {
        HTTrace("Clear....... request: Bad argument!\n");
        return;
    }
    // The conversions list is the one thing that outlives a clear. It is held aside while the
    // whole structure is zeroed, and the error stack and strings are released first because
    // zeroing would lose their pointers. The anchor and method are gone afterwards and must be set
    // again.
    HTList* conv = r->conversions;
    HTErrorClear(&r->error_stack);
    release_auth(r);
    *r = HTRequest{};
    r->conversions = conv;
    r->output_format = HTAtom_for("www/present");
}

// The conversions and their list belong to the request and go with it; the anchor does not and is
// left alone.
void HTRequest_delete(HTRequest* r) {
    if (!r) return;
    HTPresentation_deleteAll(r->conversions);
    HTErrorClear(&r->error_stack);
    release_auth(r);
    std::free(r);
}

// ORDER METHODS
static const char* const kMethods[] = {"INVALID-METHOD", "GET", "HEAD", "POST", "PUT", "DELETE",
                                       "CHECKOUT", "CHECKIN", "SHOWMETHOD", "LINK", "UNLINK"};

const char* HTMethod_name(int m) { return (m >= 1 && m <= 10) ? kMethods[m] : kMethods[0]; }

// Letter case counts here, unlike in HTMethod_inList: "GET" gives 1 and "get" gives 0. The number
// is the index in kMethods, so that table's order must match the METHOD_ constants.
int HTMethod_enum(const char* name) {
    if (!name) return 0;
    for (int i = 1; i <= 10; i++)
        if (std::strcmp(name, kMethods[i]) == 0) return i;
    return 0;
}

int HTMethod_inList(int method, HTList* list) {
    const char* name = HTMethod_name(method);
    HTList* cur = list;
    while (void* o = HTList_nextObject(&cur))
        if (strcasecomp(static_cast<const char*>(o), name) == 0) return 1;
    return 0;
}

// ---- protocols --------------------------------------------------------------------------
// The registered protocols and the hooks that add more: process-wide.
static HTList* g_protocols = nullptr;
// A function-local static is built at its first use, so a hook added while another file's statics
// are being initialised still finds a working vector.
static std::vector<void (*)()>& init_hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

// The list keeps the pointer, not a copy, so the protocol must stay alive as long as it is
// registered. Registering a name again replaces the earlier entry, which lets a later caller
// override a loader and makes repeated initialisation harmless to the list.
int HTRegisterProtocol(HTProtocol* protocol) {
    if (!protocol || !protocol->name) return 0;
    if (!g_protocols) g_protocols = HTList_new();
    HTList* cur = g_protocols;
    while (void* o = HTList_nextObject(&cur)) {
        HTProtocol* p = static_cast<HTProtocol*>(o);
        if (std::strcmp(p->name, protocol->name) == 0) {
            HTList_removeObject(g_protocols, p);
            break;
        }
    }
    HTList_addObject(g_protocols, protocol);
    return 1;
}

// The terminal-session schemes: a link would start a program, so their
// loads end with an error however they are reached (link, rule, proxy).
// Script schemes need no entry: no protocol is registered for them, so a
// load of one finds no access.
static const char* const kRefused[] = {"telnet", "tn3270", "rlogin"};

// HTFindPhysical asks this list, not the table of loaders below. A scheme to be refused belongs in
// both: with only a loader entry, it could still be handed to a proxy or gateway before its loader
// is looked up.
int HTAccess_isRefusedScheme(const char* scheme) {
    if (!scheme) return 0;
    for (const char* r : kRefused)
        if (strcasecomp(scheme, r) == 0) return 1;
    return 0;
}

// The loader of the refused schemes: an error, never a program start.
static int refuse_load(HTRequest* request) {
    char* addr = HTAnchor_address(&request->anchor->base);
    char* shown = HTHideCredentials(addr);
    HTErrorAdd(request, ERR_FATAL, 0, HTERR_REFUSED_SCHEME, shown, 0, "HTLoad");
    std::free(shown);
    std::free(addr);
    return HT_ERROR;
}

static HTProtocol g_refused[] = {
    {"telnet", refuse_load, nullptr},
    {"tn3270", refuse_load, nullptr},
    {"rlogin", refuse_load, nullptr},
};

// The hook is stored even when it also runs at once, so a later HTAccessInit runs it again. Hooks
// must bear being called more than once, as plain HTRegisterProtocol calls do.
void HTAccessAddInitHook(void (*hook)()) {
    init_hooks().push_back(hook);
    if (g_protocols) hook();   // already made: register at once
}

void HTAccessInit() {
    // The list must exist before the hooks run: a hook that calls HTProtocol_find would otherwise
    // start this initialisation again. Hooks come last, so a protocol they register under a
    // built-in name takes its place.
    if (!g_protocols) g_protocols = HTList_new();
    HTRegisterProtocol(&HTFile_protocol);
    for (HTProtocol& p : g_refused) HTRegisterProtocol(&p);
    for (auto hook : init_hooks()) hook();
}

HTProtocol* HTProtocol_find(const char* scheme) {
    if (!g_protocols) HTAccessInit();
    HTList* cur = g_protocols;
    while (void* o = HTList_nextObject(&cur)) {
        HTProtocol* p = static_cast<HTProtocol*>(o);
        // Schemes are the same in either letter case ("HTTP:" is "http:").
        if (scheme && strcasecomp(p->name, scheme) == 0) return p;
    }
    return nullptr;
}

// ---- proxies and gateways ------------------------------------------------------------------
int HTAccess_exempt(const char* address) {
    const char* list = std::getenv("no_proxy");
    if (!list || !address) return 0;
    char* hostpart = HTParse(address, "", URL_PART_HOST);
    std::string host = hostpart;
    std::free(hostpart);
    // A user name and password are cut off first, since the colon between them would otherwise be
    // taken for the start of the port.
    size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    if (host.empty()) return 0;
    int port = 0;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    } else {
        char* scheme = HTParse(address, "", URL_PART_SCHEME);
        if (!std::strcmp(scheme, "http")) port = 80;
        else if (!std::strcmp(scheme, "gopher")) port = 70;
        else if (!std::strcmp(scheme, "ftp")) port = 21;
        std::free(scheme);
    }
    // An unknown scheme, or a port that does not read as a number, is compared as port 80.
    if (port == 0) port = 80;
    const char* p = list;
    while (*p) {
        while (*p && ((unsigned char)*p <= 32 || *p == ',')) p++;
        const char* start = p;
        while (*p && (unsigned char)*p > 32 && *p != ',') p++;
        std::string entry(start, (size_t)(p - start));
        // An empty entry comes up only when separators end the list; p is then at the terminator,
        // so continue also ends the loop.
        if (entry.empty()) continue;
        int eport = 0;
        size_t ec = entry.rfind(':');
        if (ec != std::string::npos) {
            eport = std::atoi(entry.c_str() + ec + 1);
            entry.resize(ec);
        }
        // The length test must come before the compare: with an entry longer than the host, the
        // unsigned subtraction would wrap. An entry such as ":8080" has no host left and matches
        // nothing, and eport 0 stands for any port.
        if (!entry.empty() && entry.size() <= host.size() &&
            host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            (eport == 0 || eport == port))
            return 1;
    }
    return 0;
}

// The default WAIS gateway (no public gateway is assumed to exist).
static const char* const kWaisGateway = "http://www.wais.example/";

static char* scheme_of(const char* address, const char* deflt) {
    return HTParse(address, deflt, URL_PART_SCHEME);
}

// Works out what to load and with which loader. On 0 the anchor holds both its physical address
// and its protocol; HT_FORBIDDEN means that translation gave no address, HT_NO_ACCESS that no
// registered protocol has the final scheme.
int HTFindPhysical(HTRequest* req) {
    HTParentAnchor* a = req->anchor;
    // addr is a copy because HTAnchor_setPhysical below replaces the string it came from. An
    // anchor that already has a physical address starts from that one, so a second lookup may
    // begin with an address that already carries the proxy's.
    char* addr = a->physical ? strdup(a->physical) : HTAnchor_address(&a->base);
    if (HTPhysicalOverride) {
        HTAnchor_setPhysical(a, HTPhysicalOverride);
        std::free(addr);
        addr = strdup(HTPhysicalOverride);
    } else {
        char* translated = HTTranslate(addr);
        if (!translated) {
            std::free(addr);
            return HT_FORBIDDEN;
        }
        HTAnchor_setPhysical(a, translated);
        std::free(translated);
    }
    // The scheme comes from the translated address, so a rule that moves an address to another
    // scheme also decides which environment variables and which loader apply.
    char* access = scheme_of(a->physical, "file:");
    // A refused scheme is never sent on through a proxy or a gateway.
    if (HTAccess_isRefusedScheme(access)) {
        std::free(access);
        std::free(addr);
        // Static because the anchor keeps the pointer after this call. The result is 0, not an
        // error, so that HTLoad goes on to call refuse_load, which records the message.
        static HTProtocol refused = {"refused", refuse_load, nullptr};
        HTAnchor_setProtocol(a, &refused);
        return 0;
    }
    HTUsingProxy = false;
    if (!HTAccess_exempt(addr)) {
        // The scheme is put in as it is spelled: "http" looks up WWW_http_GATEWAY and http_proxy.
        // A variable that is set but empty counts as unset.
        std::string gname = std::string("WWW_") + access + "_GATEWAY";
        std::string pname = std::string(access) + "_proxy";
        const char* gateway = std::getenv(gname.c_str());
        const char* proxy = std::getenv(pname.c_str());
        if (gateway && !*gateway) gateway = nullptr;
        if (proxy && !*proxy) proxy = nullptr;
        if (WWW_TraceFlag) {
            // Without the user name and password a proxy's address may hold.
            char* g = gateway ? HTHideCredentials(gateway) : nullptr;
            char* p = proxy ? HTHideCredentials(proxy) : nullptr;
            if (g) HTTrace("Gateway found: %s\n", g);
            if (p) HTTrace("Proxy server found: %s\n", p);
            std::free(g);
            std::free(p);
        }
        // The built-in gateway only fills a gap: a gateway from the environment replaces it, and a
        // wais_proxy wins because the proxy is tested first.
        if (!gateway && std::strcmp(access, "wais") == 0) gateway = kWaisGateway;
        if (proxy) {
            const size_t plen = std::strlen(proxy);
            const bool proxied = std::strncmp(addr, proxy, plen) == 0;
            std::string phys = proxied ? std::string(addr) : std::string(proxy) + addr;
            HTAnchor_setPhysical(a, phys.c_str());
            // An address on the proxy server itself that carries no other
            // address ("http://proxy:8080/page") is asked for as it is: the
            // proxy's request form is only for an address after the proxy's
            // (the request line drops the path's first "/", so that page
            // would be asked for as "GET page", which no server serves).
            HTUsingProxy = !proxied || std::strstr(addr + plen, "://") != nullptr;
            std::free(access);
            // Read again because the loader must now speak the proxy's protocol: the ftp address
            // of the example above is fetched by the http loader.
            access = scheme_of(a->physical, "http:");
        } else if (gateway) {
            char* rest = HTParse(addr, "", URL_PART_HOST | URL_PART_PATH | URL_PART_PUNCTUATION);
            char* phys = HTParse(rest + 1, gateway, URL_PART_ALL);
            HTAnchor_setPhysical(a, phys);
            std::free(phys);
            std::free(rest);
            std::free(access);
            access = scheme_of(a->physical, "http:");
        }
    }
    std::free(addr);
    HTProtocol* p = HTProtocol_find(access);
    std::free(access);
    if (!p) return HT_NO_ACCESS;
    HTAnchor_setProtocol(a, p);
    return 0;
}

// The error record of an address a rule failed: the address, decoded and
// without a password.
static void add_forbidden(HTRequest* req) {
    char* addr = HTAnchor_address(&req->anchor->base);
    if (addr) {
        // Decoding works in place and comes before the hiding, so the credentials are looked for
        // in the very text that will be shown.
        HTUnEscape(addr);
        char* shown = HTHideCredentials(addr);
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_FORBIDDEN, shown, (unsigned)std::strlen(shown), "HTLoad");
        std::free(shown);
    } else {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_FORBIDDEN, nullptr, 0, "HTLoad");
    }
    std::free(addr);
}

// Returns the loader's own status, or a negative one when no loader was reached. Nested loads pass
// keep_error_stack so that the messages of the load around them survive.
int HTLoad(HTRequest* req, int keep_error_stack) {
    if (!req || !req->anchor) return HT_ERROR;
    if (req->method == 0) req->method = METHOD_GET;
    if (!keep_error_stack) {
        HTErrorClear(&req->error_stack);
        req->error_block = false;
    }
    int status = HTFindPhysical(req);
    if (status == HT_FORBIDDEN) {
        add_forbidden(req);
        return HT_ERROR;
    }
    // No loader for the scheme: HT_NO_ACCESS as it is (never tried again
    // under another scheme, so a secure address is not fetched in the
    // clear); the roads that offer addresses say what they do not open.
    if (status < 0) return status;
    const char* phys = HTAnchor_physical(req->anchor);
    if (!phys || !*phys) return HT_ERROR;
    return req->anchor->protocol->load(req);
}

HTStream* HTSaveStream(HTRequest* req) {
    if (!req || !req->anchor) return nullptr;
    // Set before the lookup and left so afterwards: a request used here must get its method back
    // before it loads anything. Null also comes back for protocols without a save_stream, the
    // refused ones among them, and then no error is recorded.
    req->method = METHOD_PUT;
    int status = HTFindPhysical(req);
    if (status == HT_FORBIDDEN) {
        add_forbidden(req);
        return nullptr;
    }
    if (status < 0) return nullptr;
    HTProtocol* p = req->anchor->protocol;
    return p && p->save_stream ? p->save_stream(req) : nullptr;
}

// Returns 1 when a document was delivered and 0 otherwise. It tries the document in memory, then
// the cached copies, then the source; HTForceReload skips the first two. The request and its
// anchor must not be null, as neither is tested here.
int HTAccess(HTRequest* req, int keep_error_stack) {
    char* full = HTAnchor_address(&req->anchor->base);
    // Traces, the log and the internal error use this form, so that a password in the address does
    // not end up in them.
    char* shown = HTHideCredentials(full);
    HTTrace("HTAccess.... Loading document %s\n", shown);
    req->using_cache = nullptr;
    if (!req->output_format) req->output_format = HTAtom_for("www/present");
    int result = 0;
    if (HTForceReload) {
        // A reload asks the source again: the copies kept so far are stale.
        www_cache_clear(req->anchor->cacheItems);
    }
    if (!HTForceReload && req->anchor->document) {
        HTTrace("HTAccess: Document already in memory.\n");
        result = 1;
        goto done;
    }
    if (!HTForceReload && !HTList_isEmpty(req->anchor->cacheItems)) {
        HTList* cur = req->anchor->cacheItems;
        while (void* o = HTList_nextObject(&cur)) {
            HTCacheEntry* e = static_cast<HTCacheEntry*>(o);
            // Set before the stream is built, so that HTStreamStack already sees a request served
            // from a copy. It stays set after a hit and is cleared only when no copy could be
            // used.
            req->using_cache = e;
            HTStream* s = HTStreamStack(e->format, req, 0);
            // No stream can be made from this copy's format for the wanted output; another copy
            // may still do.
            if (!s) continue;
            FILE* fp = std::fopen(e->filename, "rb");
            HTTrace("Cache: HIT file %s for %s\n", e->filename, shown);
            if (!fp) {
                std::fprintf(stderr, "***** Can't read cache file %s !\n", e->filename);
                // The stream exists before the file is opened, so each way out of this loop body
                // must end it once: aborted on failure, freed when the copy is complete.
                HTStream_abort(s, nullptr);
                continue;
            }
            const int copied = HTFileCopy(fp, s);
            std::fclose(fp);
            if (copied == HT_INTERRUPTED) {
                HTStream_abort(s, nullptr);
                goto done;   // the user stopped it: nothing delivered
            }
            if (copied < 0) {
                // An unreadable copy is no document: the source is asked.
                std::fprintf(stderr, "***** Can't read cache file %s !\n", e->filename);
                HTStream_abort(s, nullptr);
                continue;
            }
            HTStream_free(s);
            result = 1;
            goto done;
        }
        req->using_cache = nullptr;
    }
    {
        // The block around this part is needed: the jumps to done may not pass the initialisation
        // of status in the same scope.
        int status = HTLoad(req, keep_error_stack);
        // Only loads that reach the source are logged, not hits in memory or in the cache. ctime_r
        // ends its text with a newline, and the 24-character limit cuts it off so that each entry
        // stays on one line. "GET" here means not failed, whatever the request's method was.
        if (HTLogFile) {
            std::time_t now = std::time(nullptr);
            char when[32] = {0};
            ctime_r(&now, when);
            std::fprintf(static_cast<FILE*>(HTLogFile), "%24.24s %s %s %s\n", when,
                         HTClientHost ? HTClientHost : "local", status < 0 ? "FAIL" : "GET", shown);
            std::fflush(static_cast<FILE*>(HTLogFile));
            HTTrace("Log: %24.24s %s %s %s\n", when, HTClientHost ? HTClientHost : "local", status < 0 ? "FAIL" : "GET",
                    shown);
        }
        if (status > 0 && status != HT_LOADED) {
            // A loader answered with a status this path does not know: the
            // load ends with an error and the program goes on.
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_INTERNAL, shown, 0, "HTAccess");
        }
        // Called after the internal error may have been added, so that one is reported too. It
        // runs on success as well.
        HTErrorMsg(req);
        if (status == HT_LOADED) {
            HTTrace("HTAccess.... `%s' has been accessed.\n", shown);
            result = 1;
        } else if (status == HT_NO_DATA) {
            HTTrace("HTAccess.... `%s' has been accessed, No data left.\n", shown);
        } else if (status < 0) {
            HTTrace("HTAccess: Can't access `%s'\n", shown);
        }
    }
done:
    std::free(shown);
    std::free(full);
    return result;
}

// The guard is needed because HTAccess reads the request and its anchor untested. It also turns an
// address for which no anchor was found into a plain 0.
static int load_anchor(HTAnchor* anchor, HTRequest* req, int keep) {
    if (!anchor || !req) return 0;
    HTRequest_setAnchor(anchor, req);
    return HTAccess(req, keep);
}

int HTLoadAnchor(HTAnchor* anchor, HTRequest* req) { return load_anchor(anchor, req, 0); }
int HTLoadAnchorRecursive(HTAnchor* anchor, HTRequest* req) { return load_anchor(anchor, req, 1); }

int HTLoadAbsolute(const char* address, HTRequest* req) {
    return HTLoadAnchor(HTAnchor_findAddress(address), req);
}

// The number is ignored: this loads exactly as HTLoadAbsolute does, and the request itself decides
// where the output goes.
int HTLoadToStream(const char* address, int, HTRequest* req) { return HTLoadAbsolute(address, req); }

int HTLoadRelative(const char* relative_name, HTParentAnchor* here, HTRequest* req) {
    if (!relative_name || !here) return 0;
    // HTStrip trims in place and returns a pointer into the copy, so copy is what must be freed,
    // and only after the parse has read it.
    char* copy = strdup(relative_name);
    char* stripped = HTStrip(copy);
    char* full = HTParse(stripped, here->address,
                         URL_PART_SCHEME | URL_PART_HOST | URL_PART_PATH | URL_PART_PUNCTUATION);
    int r = HTLoadAbsolute(full, req);
    std::free(full);
    std::free(copy);
    return r;
}

int HTSearch(const char* keywords, HTParentAnchor* here, HTRequest* req) {
    if (!keywords || !here) return 0;
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned bytes matter three times below: a character above 127 must not pass for a blank,
    // isalnum accepts no negative value, and the shift must give an index from 0 to 15.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(keywords);
    const unsigned char* e = b + std::strlen(keywords);
    while (b < e && *b <= 32) b++;
    while (e > b && e[-1] <= 32) e--;
    std::string q;
    for (const unsigned char* p = b; p < e; p++) {
        // Each inner blank gives its own plus sign, and a real plus is escaped so that the two
        // stay apart: " C++ faq " becomes "C%2B%2B+faq".
        if (*p <= 32) q += '+';
        else if (std::isalnum(*p) || std::strchr("@*-._", *p)) q += (char)*p;
        else {
            q += '%';
            q += hex[*p >> 4];
            q += hex[*p & 15];
        }
    }
    std::string addr = here->address ? here->address : "";
    size_t qm = addr.find('?');
    if (qm != std::string::npos) addr.resize(qm);
    addr += '?';
    addr += q;
    return HTLoadRelative(addr.c_str(), here, req);
}

int HTSearchAbsolute(const char* keywords, const char* index_address, HTRequest* req) {
    HTParentAnchor* a = HTAnchor_parent(HTAnchor_findAddress(index_address));
    return HTSearch(keywords, a, req);
}

// The built-in home pages (no public pages are assumed).
static const char* const kRemoteHome = "http://www.kavalerion.example/remote.html";
static const char* const kDefaultHome = "http://www.kavalerion.example/";

// WWW_HOME comes first. Without it, a program serving a client host takes the first line of the
// remote file, or the built-in remote page when that gives nothing; otherwise the default page is
// used.
HTParentAnchor* HTHomeAnchor() {
    std::string home;
    const char* env = std::getenv("WWW_HOME");
    bool custom = false;
    if (env && *env) {
        home = env;
        custom = true;
    } else if (HTClientHost) {
        if (FILE* f = std::fopen("/etc/www-remote.url", "r")) {
            char line[1024];
            if (std::fgets(line, sizeof line, f)) {
                // fgets keeps the line's newline, which HTStrip takes off; home holds its own
                // copy, so the buffer may go.
                home = HTStrip(line);
                custom = true;
            }
            std::fclose(f);
        }
        if (home.empty()) home = kRemoteHome;
    }
    if (home.empty()) home = kDefaultHome;
    // With "file:" as the base, a WWW_HOME that is a bare path is taken as a local file, while a
    // full address keeps its own scheme.
    char* full = HTParse(home.c_str(), "file:", URL_PART_SCHEME | URL_PART_HOST | URL_PART_PATH | URL_PART_PUNCTUATION);
    if (custom) HTTrace("HTAccess: Using custom home page %s i.e. address %s\n", home.c_str(), full);
    HTParentAnchor* a = HTAnchor_parent(HTAnchor_findAddress(full));
    std::free(full);
    return a;
}
