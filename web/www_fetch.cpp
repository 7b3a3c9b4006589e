// www_fetch.cpp - start-up, the fetch modes, the directory probe and
// shut-down of the web layer.
#include "web/www_fetch.h"
#include "web/ht_http.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_file.h"
#include "web/ht_format.h"
#include "web/ht_fwriter.h"
#include "web/ht_rules.h"
#include "web/ht_tcp.h"
#include "web/www_setup.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"
#include "kit/glx_host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// The web layer's process-wide state: one fetch at a time (see the header).
WwwFetchState fetch_state = {};

// ---- the limits of one transfer ------------------------------------------------------------
// Process-wide settings, like the time-outs.
int64_t www_max_transfer = int64_t(4096) << 20;
int     www_min_rate = 64;
int     www_min_rate_after = 30;

// A whole number from the settings file; `fallback` when absent or not a
// plain non-negative number.
static int64_t setting_number(const char* name, int64_t fallback) {
    std::string text;
    // More than 12 characters counts as no number. The largest result is therefore 999999999999,
    // so the sum below cannot overflow, and even shifted left by 20 bits (about 1.05e18) it still
    // fits an int64_t.
    if (!glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", name, &text) || text.empty() ||
        text.size() > 12)
        return fallback;
    int64_t n = 0;
    for (char c : text) {
        // One odd character rejects the whole text: "12MB", "-5" and "1.5" all give the fallback,
        // not a part of the number.
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
    }
    return n;
}

void www_read_transfer_settings() {
    int64_t mb = setting_number("KV_WEB_MAX_TRANSFER_MB", 4096);
    // Zero is no usable size, so it means the default here, while a zero KV_WEB_MIN_RATE is kept
    // and turns the rate floor off. The shift turns MiB into bytes.
    www_max_transfer = (mb > 0 ? mb : 4096) << 20;
    // The upper bounds here and below are applied in 64 bits, before the cast, so a huge setting
    // cannot wrap to a negative int.
    www_min_rate = (int)std::min<int64_t>(setting_number("KV_WEB_MIN_RATE", 64), 1 << 30);
    www_min_rate_after = (int)std::max<int64_t>(1, std::min<int64_t>(setting_number("KV_WEB_MIN_RATE_AFTER", 30), 86400));
    // How long a connection, a look-up or a server's answer is waited for.
    HTTimeout = (int)std::max<int64_t>(1, std::min<int64_t>(setting_number("KV_WEB_TIMEOUT", 30), 3600));
}

// A steady clock, so setting the system time neither ends a transfer nor prolongs it.
// www_meter_read takes a stored time of 0 to mean "not started".
static double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Two separate counts: `received` grows over the whole fetch, whatever the connection, while
// `rate_bytes` covers only the current rate window. Speed is judged only when a read is reported,
// so a socket that delivers nothing is not caught here; waiting for it is bounded by HTTimeout.
int www_meter_read(int socket, int64_t n) {
    if (!fetch_state.running || n < 0) return 0;
    double now = now_seconds();
    // Another connection, or reads after a pause no network wait explains
    // (a question to the user, another loader): a rate window of its own.
    bool paused = fetch_state.rate_last > 0 && now - fetch_state.rate_last > HTTimeout + 1;
    // Set only after `paused` has been worked out from the previous value; the other way round the
    // gap would come out as zero.
    fetch_state.rate_last = now;
    // The test for a zero start is needed besides the socket comparison: a reset leaves
    // rate_socket at 0, which is itself a valid descriptor number.
    if (socket != fetch_state.rate_socket || fetch_state.rate_started == 0 || paused) {
        fetch_state.rate_socket = socket;
        fetch_state.rate_started = now;
        fetch_state.rate_bytes = 0;
    }
    fetch_state.received += n;
    fetch_state.rate_bytes += n;
    // Exactly the limit still passes. Once over it, every further read of this fetch fails too,
    // since `received` is not set back before the next fetch or probe.
    if (fetch_state.received > www_max_transfer) {
        fetch_state.limit_hit = WWW_LIMIT_SIZE;
        errno = EFBIG;
        return -1;
    }
    double secs = now - fetch_state.rate_started;
    // With the defaults nothing is judged before second 30; at that point the window must hold at
    // least 64 * 30 = 1920 bytes, at second 60 at least 3840. A fast start thus makes up for a
    // slow stretch later.
    if (www_min_rate > 0 && secs >= www_min_rate_after && (double)fetch_state.rate_bytes < www_min_rate * secs) {
        fetch_state.limit_hit = WWW_LIMIT_RATE;
        errno = ETIMEDOUT;
        return -1;
    }
    return 0;
}

// The error of a fetch that a limit ended (once, whichever loader read).
static void add_limit_error() {
    char text[96];
    if (fetch_state.limit_hit == WWW_LIMIT_SIZE) {
        std::snprintf(text, sizeof text, "more than %lld bytes", (long long)www_max_transfer);
        HTErrorAdd(www_request, ERR_FATAL, 0, HTERR_TOO_LARGE, text, (unsigned)std::strlen(text), "www_fetch");
    } else if (fetch_state.limit_hit == WWW_LIMIT_RATE) {
        std::snprintf(text, sizeof text, "under %d bytes per second", www_min_rate);
        HTErrorAdd(www_request, ERR_FATAL, 0, HTERR_TOO_SLOW, text, (unsigned)std::strlen(text), "www_fetch");
    }
}
HTList*    www_view_list = nullptr;
HTList*    www_edit_list = nullptr;
HTList*    www_print_list = nullptr;
HTList*    www_save_list = nullptr;
// Being non-null is also the mark that web access is started: www_init makes it, www_shutdown
// deletes it, and fetches and probes are refused without it.
HTRequest* www_request = nullptr;
char*      www_temp_dir = nullptr;
char*      www_cache_root = nullptr;
// The request's own (empty) conversion list, put back before it is deleted.
static HTList* g_request_list = nullptr;

int www_started() { return www_request ? 1 : 0; }
int www_fetch_running() { return fetch_state.running ? 1 : 0; }

// Trims blanks, tabs and line ends in the caller's own buffer: the tail is overwritten with zeros
// and the result points past the leading ones. Free the original pointer, not the result.
char* HTStrip(char* s) {
    if (!s) return nullptr;
    char* end = s + std::strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) *--end = 0;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') s++;
    return s;
}

// Each name is a temporary copy, valid only during the call to `reader`, and cut to 255
// characters. A run of separators counts as one, but an empty list or a final ";" still yields an
// empty name: "a;; b;" gives "a", "b" and "".
void www_walk_list(const char* list, void (*reader)(const char* name)) {
    if (!list) return;
    const char* rest = list;
    for (;;) {
        const char* semi = std::strchr(rest, ';');
        std::string piece = semi ? std::string(rest, (size_t)(semi - rest)) : std::string(rest);
        if (piece.size() > 255) piece.resize(255);
        reader(piece.c_str());
        if (!semi) break;
        rest = semi;
        while (*rest == ';' || *rest == ' ' || *rest == '\t') rest++;
    }
}

static void read_mailcap(const char* name) { www_read_mailcap_file(name); }
static void read_types(const char* name) { www_read_type_file(name); }
// The walker can pass an empty name, for which there is no rule file to open.
static void read_rules(const char* name) { if (*name) HTRules(name); }

void www_load_mailcaps(const char* list) { www_walk_list(list, read_mailcap); }
void www_load_type_files(const char* list) { www_walk_list(list, read_types); }
void www_load_rule_files(const char* list) { www_walk_list(list, read_rules); }

static bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static void add_to(std::string* list, const std::string& path) {
    if (!list->empty()) *list += ';';
    *list += path;
}

void www_capability_lists(char** mailcaps, char** type_files) {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    std::string mc, types;
    // The user's files first: their entries win over the system's.
    if (!h.empty()) add_to(&mc, h + "/.mailcap");
    // Unlike the files under HOME, which are listed untested, the system's are listed only if they
    // exist. With neither, the list is an empty string, not null.
    if (exists("/etc/mailcap")) add_to(&mc, "/etc/mailcap");
    if (!h.empty()) add_to(&types, h + "/.mime.types");
    if (exists("/etc/mime.types")) add_to(&types, "/etc/mime.types");
    *mailcaps = strdup(mc.c_str());
    *type_files = strdup(types.c_str());
}

void www_find_capability_files() {
    char* mc = nullptr;
    char* types = nullptr;
    www_capability_lists(&mc, &types);
    www_init(mc, types, nullptr);
    // Both can go now: www_init walks the mailcap list before it returns and keeps its own copy of
    // the type list for the later reading.
    std::free(mc);
    std::free(types);
}

void www_add_presenter(const char* verb, const char* type, const char* command, double quality, double secs,
                       double secs_per_byte) {
    // "*" stands for edit, view and print together. The save list gets no presenter from here, and
    // an unknown verb is ignored without a word.
    if (!verb) return;
    bool all = std::strcmp(verb, "*") == 0;
    if (all || !std::strcmp(verb, "edit")) HTSetPresentation(www_edit_list, type, command, quality, secs, secs_per_byte);
    if (all || !std::strcmp(verb, "view")) HTSetPresentation(www_view_list, type, command, quality, secs, secs_per_byte);
    if (all || !std::strcmp(verb, "print")) HTSetPresentation(www_print_list, type, command, quality, secs, secs_per_byte);
}

static void set_temp_dir() {
    static const char* const kVars[] = {"TEMP", "temp", "TMP", "tmp", "TEMPDIR", "tempdir", "TMPDIR", "XDG_RUNTIME_DIR"};
    std::string dir = "/tmp/";
    // The first variable that is set and not empty wins, in the order above: with TEMP="" and
    // TMP="/var/tmp" the result is "/var/tmp/".
    for (const char* v : kVars) {
        const char* value = std::getenv(v);
        if (value && *value) {
            dir = value;
            break;
        }
    }
    // `dir` cannot be empty, because empty variables are passed over, so back() has a character to
    // read.
    if (dir.back() != '/') dir += '/';
    HTSACopy(&www_temp_dir, dir.c_str());
    HTSACopy(&www_cache_root, dir.c_str());
}

int www_init(const char* mailcaps, const char* type_files, const char* rule_files) {
    HTNet_registerLoaders();
    www_read_transfer_settings();
    set_temp_dir();
    if (!www_request) {
        www_request = HTRequest_new();
        if (www_request) g_request_list = www_request->conversions;
    }
    www_load_rule_files(rule_files);
    // The four lists are made together, so one pointer answers for all. They outlive www_shutdown,
    // and a second www_init fills the same lists again.
    if (!www_view_list) {
        www_view_list = HTList_new();
        www_edit_list = HTList_new();
        www_print_list = HTList_new();
        www_save_list = HTList_new();
    }
    www_default_presenters();
    www_load_mailcaps(mailcaps);
    www_default_conversions(www_view_list);
    www_default_conversions(www_edit_list);
    www_default_conversions(www_print_list);
    www_default_conversions(www_save_list);
    www_default_suffixes();
    // The type files (some two thousand suffixes) are read when the
    // suffix table is first wanted, in the same order with the other
    // settings: before any later change of the table.
    static std::string later;
    // Static because the function handed over below captures nothing and may run after www_init
    // has returned and the caller has freed `type_files`. A second www_init replaces the text.
    later = type_files ? type_files : "";
    if (type_files) HTSuffixesLater([] {
        // Walks a copy, so a new value given to `later` during the reading cannot pull the text
        // away.
        std::string list = later;
        www_load_type_files(list.c_str());
    });
    else HTSuffixesLater(nullptr);
    return 1;
}

// Clears flags, callbacks and the transfer meter left by the previous fetch, so a new field of
// WwwFetchState starts at zero without a line here. A fetch that learns no length reports -1.
static void reset_state(WwwFetch* record) {
    bool running = fetch_state.running;
    fetch_state = WwwFetchState{};
    fetch_state.running = running;
    fetch_state.content_length = -1;
    fetch_state.content_type = HTAtom_for("www/unknown");
    fetch_state.on_poll = record->on_poll;
}

// "\?" of the last element becomes "?", and a final "/" goes.
static std::string unescape_wildcards(const std::string& text) {
    std::string s = text;
    size_t last = s.rfind('/');
    size_t from = last == std::string::npos ? 0 : last;
    for (size_t i = from; i + 1 < s.size(); i++)
        if (s[i] == '\\' && s[i + 1] == '?') s.erase(i, 1);
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

int www_fetch(int mode, WwwFetch* record) {
    if (!record || !www_request) return 0;
    if (fetch_state.running) return 0;   // a fetch from inside a running one
    // This must stay below the two refusals: the request and fetch_state are shared, and clearing
    // them during a running fetch would wipe that fetch's state.
    HTRequest_clear(www_request);
    www_request->output_format = HTAtom_for("www/present");
    www_request->context = record;
    reset_state(record);
    switch (mode) {
    case 1:
        www_request->conversions = www_save_list;
        fetch_state.save_to_file = true;
        // A copy of its own, since the end of the fetch frees the record's string and puts this
        // one in its place.
        fetch_state.local_file = record->local_file ? strdup(record->local_file) : nullptr;
        break;
    case 2:
    case 3:
        www_request->conversions = www_view_list;
        fetch_state.stop = fetch_state.handoff = true;
        fetch_state.parse_header = mode == 2;
        break;
    case 4:
        www_request->conversions = www_view_list;
        fetch_state.list_only = true;
        fetch_state.on_entry = record->on_entry;
        break;
    case 5:
        www_request->conversions = www_save_list;
        fetch_state.stop = fetch_state.handoff = fetch_state.parse_header = fetch_state.info_only = true;
        break;
    case 6: www_request->conversions = www_view_list; break;
    case 7: www_request->conversions = www_edit_list; break;
    case 8: www_request->conversions = www_print_list; break;
    default: break;
    }
    if (mode >= 1 && mode <= 8) fetch_state.on_progress = record->on_progress;

    std::string address;
    const char* url = record->url ? record->url : "";
    // "news:" addresses have no "//" but are no file names either.
    if (std::strstr(url, "://") || strncasecomp(url, "news:", 5) == 0) address = url;
    else address = std::string("file:///") + url;
    if (address.size() >= 10 && strncasecomp(address.c_str(), "file:///", 8) == 0 &&
        std::isalpha((unsigned char)address[8]) && address[9] == '|')
        address[9] = ':';
    std::string stripped = HTStrip(address.data());
    std::string unescaped = unescape_wildcards(stripped);

    // While this is set, reads are metered and other fetches refused. Nothing between here and the
    // reset may return, or every later fetch would be refused.
    fetch_state.running = true;
    int result = HTLoadAnchor(HTAnchor_findAddress(unescaped.c_str()), www_request);
    fetch_state.running = false;
    if (fetch_state.limit_hit) {
        // Whatever the loader made of the failed read, the fetch failed.
        add_limit_error();
        result = 0;
        if (fetch_state.local_file) std::remove(fetch_state.local_file);   // never a partial copy
    }
    // The caller's callbacks belong to this fetch only: a later wait on a
    // socket (a name lookup, another client) must not call them.
    fetch_state.on_poll = nullptr;
    fetch_state.on_progress = nullptr;
    fetch_state.on_entry = nullptr;

    // The record is filled in after a failure too, so the return value alone tells whether the
    // document was delivered.
    record->content_length = fetch_state.content_length;
    record->content_type = HTAtom_name(fetch_state.content_type);
    // The old address is freed, so the caller must pass a heap string or null here, and a record
    // used twice does not leak.
    std::free(record->address);
    record->address = HTAnchor_address(www_request->child_anchor ? &www_request->child_anchor->base
                                                                 : www_request->anchor ? &www_request->anchor->base : nullptr);
    if (fetch_state.local_file) {
        // The record takes over the state's string, and its old one, heap or null, is freed. The
        // comparison keeps a pointer that both share from being freed and then handed back.
        if (record->local_file != fetch_state.local_file) std::free(record->local_file);
        record->local_file = fetch_state.local_file;
        fetch_state.local_file = nullptr;
    }
    return result;
}

int www_probe_directory(char* url, void* marker) {
    if (!url || !www_request || fetch_state.running) return 0;
    fetch_state.handoff = fetch_state.stop = fetch_state.list_only = false;
    fetch_state.on_progress = nullptr;
    fetch_state.on_entry = nullptr;
    fetch_state.probe = true;
    // A probe is a transfer of its own for the limits.
    fetch_state.received = fetch_state.rate_bytes = 0;
    fetch_state.rate_socket = 0;
    // A zero start makes the first metered read open a new rate window, even on a socket numbered
    // like the last one.
    fetch_state.rate_started = fetch_state.rate_last = 0;
    fetch_state.limit_hit = WWW_LIMIT_NONE;
    HTRequest_clear(www_request);
    www_request->output_format = HTAtom_for("www/present");
    www_request->conversions = www_view_list;
    www_request->context = marker;
    std::string unescaped = unescape_wildcards(HTStrip(url));
    fetch_state.running = true;
    HTLoadAnchor(HTAnchor_findAddress(unescaped.c_str()), www_request);
    fetch_state.running = false;
    fetch_state.probe = false;
    return www_request->context == nullptr ? 1 : 0;
}

int www_shutdown() {
    if (www_request) {
        // The lists are the fetch glue's, not the request's own.
        www_request->conversions = g_request_list;
        HTRequest_delete(www_request);
        www_request = nullptr;
    }
    www_cache_clear_all();
    HTTP_forgetCredentials();
    www_forget_temp_file();
    return 1;
}
