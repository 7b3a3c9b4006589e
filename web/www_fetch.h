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

struct WwwFetch {
    char*       url;
    const char* content_type;
    int         content_length;
    char*       local_file;
    char*       address;
    int       (*reader)(WwwSource* source, const char* content_type);
    int       (*on_progress)(int total, int so_far);
    int       (*on_entry)(const char* name, const char* full_address, int kind);
    int       (*on_poll)(int socket);
};

struct WwwFetchState {
    int     content_length;
    HTAtom* content_type;
    int     body_count;
    int   (*on_progress)(int total, int so_far);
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
};
extern WwwFetchState fetch_state;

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

char* HTStrip(char* s);
void  www_load_mailcaps(const char* list);
void  www_load_type_files(const char* list);
void  www_load_rule_files(const char* list);
// Calls `reader` with each name of a ";"-separated list (the walkers).
void  www_walk_list(const char* list, void (*reader)(const char* name));

// The two search lists of the capability files, as www_find_capability_files
// builds them (heap strings; offered for tests).
void  www_capability_lists(char** mailcaps, char** type_files);
