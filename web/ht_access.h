// ht_access.h - the request record of every load, the table of access
// protocols and the load path: rules, proxies and gateways, the choice of
// a protocol by the address's scheme, the cache shortcut, the access log
// and the verdict of a load.
//
// Protocols plug in through HTRegisterProtocol; HTAccessInit registers the
// file scheme here, the network loaders (http, ftp, news, gopher) register
// themselves through HTAccessAddInitHook.  Some schemes are never opened:
// telnet, tn3270, rlogin and script addresses end the load with an error,
// however they are reached (a link, a rule, a redirection).
#pragma once

struct HTList;
struct HTAtom;
struct HTStream;
struct HTParentAnchor;
struct HTChildAnchor;
struct HTAnchor;
struct HTCacheEntry;

enum HTMethod {
    METHOD_INVALID = 0, METHOD_GET, METHOD_HEAD, METHOD_POST, METHOD_PUT, METHOD_DELETE,
    METHOD_CHECKOUT, METHOD_CHECKIN, METHOD_SHOWMETHOD, METHOD_LINK, METHOD_UNLINK,
};

// Load status values shared by every loader.
enum {
    HT_LOADED = 29999,
    HT_NO_DATA = -9999,
    HT_INTERRUPTED = -29998,
    HT_NO_ACCESS = -10,
    HT_FORBIDDEN = -11,
    HT_ERROR = -1,
};

struct HTRequest {
    int             method;
    HTList*         conversions;
    void          (*on_cached)(HTRequest*, const char* file);
    void*           context;
    HTStream*       output_stream;
    HTAtom*         output_format;
    HTParentAnchor* parent_anchor;
    HTParentAnchor* anchor;
    HTChildAnchor*  child_anchor;
    HTCacheEntry*   using_cache;
    bool            error_block;
    HTList*         error_stack;
    void*           net_info;
    int             redirections;
    HTAtom*         content_language;
    HTAtom*         content_encoding;
    int             content_length;
    void*           body_source;
    char*           authorization;
    int             scheme;
    HTList*         valid_schemes;
    void*           scheme_specifics;
    char*           prot_template;
    void*           setup;
    void*           realm;
    char*           dialog_msg;
    int           (*retry_callback)(HTRequest*);
};

struct HTProtocol {
    const char* name;
    int       (*load)(HTRequest* request);
    HTStream* (*save_stream)(HTRequest* request);
};

// Module settings (process-wide; nothing in the program sets the first four).
extern bool  HTForceReload;
extern char* HTClientHost;
extern void* HTLogFile;            // FILE*
extern char* HTPhysicalOverride;
extern bool  HTUsingProxy;

HTRequest*  HTRequest_new();                    // null when memory runs out
void        HTRequest_clear(HTRequest* request);
void        HTRequest_delete(HTRequest* request);
const char* HTMethod_name(int method);
int         HTMethod_enum(const char* name);
int         HTMethod_inList(int method, HTList* list);

int  HTRegisterProtocol(HTProtocol* protocol);   // 1; a second one of a name replaces it
void HTAccessInit();
// Registrations run by HTAccessInit after the built-in ones (the network
// loaders add theirs here).
void HTAccessAddInitHook(void (*hook)());
HTProtocol* HTProtocol_find(const char* scheme);
// 1 for a scheme this system refuses to open (letter case ignored).
int  HTAccess_isRefusedScheme(const char* scheme);
// 1 when the host of the address is exempt from proxies (no_proxy).
int  HTAccess_exempt(const char* address);

int HTFindPhysical(HTRequest* request);
int HTLoad(HTRequest* request, int keep_error_stack);
HTStream* HTSaveStream(HTRequest* request);
int HTAccess(HTRequest* request, int keep_error_stack);
int HTLoadAnchor(HTAnchor* anchor, HTRequest* request);
int HTLoadAnchorRecursive(HTAnchor* anchor, HTRequest* request);
int HTLoadAbsolute(const char* address, HTRequest* request);
int HTLoadToStream(const char* address, int filter, HTRequest* request);
int HTLoadRelative(const char* relative_name, HTParentAnchor* here, HTRequest* request);
int HTSearch(const char* keywords, HTParentAnchor* here, HTRequest* request);
int HTSearchAbsolute(const char* keywords, const char* index_address, HTRequest* request);
HTParentAnchor* HTHomeAnchor();
