// www_fetch.h - the seam between the program and the web layer: start-up
// with the capability files, one fetch at a time in one of eight modes,
// the directory probe and shut-down.
//
// The loaders, converters and writers read the fetch state (one record,
// process-wide: only one fetch runs at a time) instead of receiving the
// mode.  A fetch started while another runs (from a progress or poll
// callback, or a handler of a nested event loop) is refused.
#pragma once

struct HTAtom;
struct HTList;
struct HTRequest;
struct WwwSource;

#include <cstdint>

// Byte counts and lengths are 64-bit: a document may be larger than 2 GiB.
struct WwwFetch {
    char*       url;
    const char* content_type;
    int64_t     content_length;
    char*       local_file;
    char*       address;
    int       (*reader)(WwwSource* source, const char* content_type);
    int       (*on_progress)(int64_t total, int64_t so_far);
    int       (*on_entry)(const char* name, const char* full_address, int kind);
    int       (*on_poll)(int socket);
};

struct WwwFetchState {
    int64_t content_length;
    HTAtom* content_type;
    int64_t body_count;
    int   (*on_progress)(int64_t total, int64_t so_far);
    int   (*on_entry)(const char* name, const char* full_address, int kind);
    int   (*on_poll)(int socket);
    bool    save_to_file;
    char*   local_file;
    bool    handoff;
    bool    stop;
    bool    parse_header;
    bool    list_only;
    bool    info_only;
    bool    probe;
    bool    running;        // a fetch or probe is under way
    // The transfer meter (HTSocketRead): bytes received by this fetch, and
    // the rate window of the connection read last.
    int64_t received;
    int     rate_socket;
    double  rate_started;   // seconds (monotonic clock)
    double  rate_last;      // the last read counted
    int64_t rate_bytes;
    int     limit_hit;      // WWW_LIMIT_SIZE or WWW_LIMIT_RATE once a limit ended a read
};
extern WwwFetchState fetch_state;

// The limits of one transfer (process-wide settings; www_init reads them
// from the settings file): at most `www_max_transfer` bytes received per
// fetch (KV_WEB_MAX_TRANSFER_MB, default 4096), and, once a connection has
// run `www_min_rate_after` seconds (KV_WEB_MIN_RATE_AFTER, default 30), at
// least `www_min_rate` bytes per second on average over its whole life
// (KV_WEB_MIN_RATE, default 64; 0 turns the floor off).  A read past a
// limit fails (errno EFBIG or ETIMEDOUT) and the fetch's error says which.
// `www_read_transfer_settings` also takes HTTimeout from KV_WEB_TIMEOUT
// (seconds, default 30, 1 to 3600).
enum { WWW_LIMIT_NONE = 0, WWW_LIMIT_SIZE = 1, WWW_LIMIT_RATE = 2 };
extern int64_t www_max_transfer;
extern int     www_min_rate;
extern int     www_min_rate_after;
void www_read_transfer_settings();
// Counts `n` bytes just read from `socket` against the limits: 0, or -1
// (errno set, fetch_state.limit_hit set) when a limit is passed.  Only
// while a fetch runs.
int  www_meter_read(int socket, int64_t n);

// The four conversion lists and the shared request.
extern HTList*    www_view_list;
extern HTList*    www_edit_list;
extern HTList*    www_print_list;
extern HTList*    www_save_list;
extern HTRequest* www_request;
extern char*      www_temp_dir;      // ends with "/"
extern char*      www_cache_root;

void www_find_capability_files();
int  www_init(const char* mailcaps, const char* type_files, const char* rule_files);
void www_add_presenter(const char* verb, const char* type, const char* command, double quality,
                       double secs, double secs_per_byte);
// 1 when the document was delivered, 0 otherwise (and 0 at once when
// another fetch is running).
int  www_fetch(int mode, WwwFetch* record);
int  www_probe_directory(char* url, void* marker);
int  www_shutdown();
// 1 while web access is started.
int  www_started();
// 1 while a fetch (or a directory probe) is under way.
int  www_fetch_running();

char* HTStrip(char* s);
void  www_load_mailcaps(const char* list);
void  www_load_type_files(const char* list);
void  www_load_rule_files(const char* list);
// Calls `reader` with each name of a ";"-separated list (the walkers).
void  www_walk_list(const char* list, void (*reader)(const char* name));

// The two search lists of the capability files, as www_find_capability_files
// builds them (heap strings; offered for tests).
void  www_capability_lists(char** mailcaps, char** type_files);
