// app_webopen.cpp - the web layer's services for the document layer's open
// road and open dialog: what a URL is (type, size, address), a remote
// document fetched into a private temporary copy, and a remote directory's
// entries.  The document layer cannot reach the web layer itself; the
// shell registers these with it at start-up.
//
// Each transfer shows itself in the current presentation's status line,
// enables the Stop button and asks it (flushing events) while the web
// layer waits; the prompts of the web layer are silent while a URL is
// only asked about.
#include "shell/app_webopen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/dbg.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_signal.h"
#include "shell/app_busy.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "web/ht_fwriter.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"
#include "web/ht_access.h"
#include "web/ht_parse.h"
#include "web/ht_tcp.h"

namespace {

std::string native(const GlxChar* s) {
    if (!s) return {};
    try {
        return glx_StringToStd(s);
    } catch (...) {
        return {};
    }
}

GlxChar* kit_text(const char* s) { return s ? glx_StringTryFromNative(s) : nullptr; }

// The status line of the presentation that is current when a transfer
// starts (none at start-up before the first window: then nothing shows).
struct Transfer {
    Presentation* pres = nullptr;
    std::string url;
    int64_t last_bytes = 0;
    int last_percent = -1;
    int busy_levels = 0;     // busy-cursor levels taken off during the transfer
};
Transfer g_transfer;

// The text of `key` with up to three arguments in the status line.
void status_args(const char* key, const std::string* args, int count) {
    if (!g_transfer.pres) return;
    const GlxChar* tmpl = app_StringRef(key);
    GlxChar* a[3] = {nullptr, nullptr, nullptr};
    std::string plain = key;
    for (int i = 0; i < count && i < 3; i++) {
        a[i] = kit_text(args[i].c_str());
        plain += " " + args[i];
    }
    const GlxChar* shown[3] = {a[0], a[1], a[2]};
    GlxChar* text = tmpl ? pres_FillTemplate(tmpl, shown, count) : kit_text(plain.c_str());
    if (text) app_StatusText(g_transfer.pres, text);
    glx_StringFree(text);
    for (GlxChar* s : a) glx_StringFree(s);
}

void status_key(const char* key, const std::string& arg) { status_args(key, &arg, 1); }

int cancel_poll(int) { return app_StopRequested(); }

int on_progress(int64_t total, int64_t so_far) {
    Transfer& t = g_transfer;
    int percent = total > 0 ? int(double(so_far) * 100.0 / total) : 0;
    if (so_far - t.last_bytes >= 65536 || (total > 0 && percent != t.last_percent)) {
        t.last_bytes = so_far;
        t.last_percent = percent;
        // The form of a file's load: position, size and percentage when
        // the size is known, else the position alone.
        if (total > 0) {
            const std::string args[3] = {std::to_string(so_far), std::to_string(total),
                                         std::to_string(percent > 100 ? 100 : percent)};
            status_args("OPEN_LOADED_PERCENT_FORMAT", args, 3);
        } else {
            status_key("OPEN_LOADED_FORMAT", std::to_string(so_far));
        }
        if (t.pres) app_StatusProgress(t.pres, total > 0 ? percent : 0);
    }
    return app_StopRequested();
}

// Takes every busy level off (the user must be able to press Stop) and
// shows the transfer starting.
void transfer_begin(const GlxChar* url, const char* key) {
    g_transfer = Transfer{};
    // A request to end (SIGTERM) that comes while the web layer waits on
    // the network is taken at its next look at events, where it can
    // delete the partial file.
    glx_SignalDeferRequests(1);
    g_transfer.pres = pres_Current();
    g_transfer.url = native(url);
    while (app_IsBusy()) {
        app_BusyEnd();
        g_transfer.busy_levels++;
    }
    if (g_transfer.pres) {
        app_TransferBegin(g_transfer.pres);
        status_key(key, g_transfer.url);
        app_StatusProgress(g_transfer.pres, 0);
    }
    util_flush_events();
}

// The presentation may have been closed by a command run while events
// were flushed.
bool still_open(Presentation* p) {
    Ll2List* open = p ? pres_OpenList() : nullptr;
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
        if (n->data == p) return true;
    return false;
}

void transfer_end(int stopped) {
    Presentation* p = g_transfer.pres;
    if (!still_open(p)) p = nullptr;
    if (p) {
        app_StatusProgress(p, 0);
        if (stopped) status_key("OPEN_STOP_NONLOCAL_FILE", "");
        app_TransferEnd(p);
    }
    util_flush_events();
    if (p && still_open(p)) app_StatusRevert(p, stopped ? 4 : 0);
    for (int i = 0; i < g_transfer.busy_levels; i++) app_BusyBegin();
    g_transfer = Transfer{};
    glx_SignalDeferRequests(0);
}

void free_record(WwwFetch* rec) {
    std::free(rec->url);
    std::free(rec->local_file);
    std::free(rec->address);
    *rec = WwwFetch{};
}

// The web layer's errors of the last fetch, for the trace.
void trace_errors(const char* what, const std::string& url) {
    char* e = www_request ? HTErrorText(www_request) : nullptr;
    dbg_print("web: %s %s failed%s%s\n", what, url.c_str(), e && *e ? ": " : "", e ? e : "");
    std::free(e);
}

int count_entry(const char*, const char*, int) { return 0; }

void note_result(const std::string& url, bool failed);

int web_url_info(const GlxChar* url, GlxChar** type, long* size, GlxChar** address) {
    if (!url || !www_started()) return 0;
    std::string u = native(url);
    if (u.empty()) return 0;
    transfer_begin(url, "OPEN_GETTING_INFO");
    int was_silent = HTAlertIsSilent();
    HTAlertSetSilent(1);
    WwwFetch rec{};
    rec.url = strdup(u.c_str());
    rec.on_poll = cancel_poll;
    int ok = rec.url ? www_fetch(5, &rec) : 0;
    int stopped = app_StopRequested();
    long length = rec.content_length;
    std::string content_type = rec.content_type ? rec.content_type : "";
    std::string found = rec.address ? rec.address : u;
    free_record(&rec);
    // An HTML page of unknown size may be a directory listing: it is read
    // once more as one; when that works it counts as a listing (size -2).
    if (ok && !stopped && length < 0 && content_type == "text/html") {
        WwwFetch page{};
        page.url = strdup(u.c_str());
        page.on_poll = cancel_poll;
        page.on_entry = count_entry;
        int listed = page.url ? www_fetch(4, &page) : 0;
        stopped = app_StopRequested();
        if (listed && !stopped) length = -2;
        free_record(&page);
    }
    HTAlertSetSilent(was_silent);
    if (!ok && !stopped) trace_errors("asking about", u);
    if (!stopped) note_result(u, !ok);
    transfer_end(stopped);
    if (!ok || stopped) return 0;
    GlxChar* t = kit_text(content_type.c_str());
    GlxChar* a = kit_text(found.c_str());
    if (!t || !a) {
        glx_StringFree(t);
        glx_StringFree(a);
        return 0;
    }
    *type = t;
    *size = length;
    *address = a;
    return 1;
}

int web_fetch(const GlxChar* url, GlxChar** local_path) {
    *local_path = nullptr;
    if (!url || !www_started()) return -1;
    std::string u = native(url);
    if (u.empty()) return -1;
    transfer_begin(url, "SS_URL_TRANSFERRING_FORMAT");
    WwwFetch rec{};
    rec.url = strdup(u.c_str());
    rec.on_poll = cancel_poll;
    rec.on_progress = on_progress;
    // No local name is given: the web layer makes a new private temporary
    // file (created exclusively, mode 0600) and deletes it when the
    // transfer fails.  Its own error alert stays quiet: the open road
    // says what failed, once (see web_tell_failure).
    int was_silent = HTAlertIsSilent();
    HTAlertSetSilent(1);
    int ok = rec.url ? www_fetch(1, &rec) : 0;
    HTAlertSetSilent(was_silent);
    int stopped = app_StopRequested();
    std::string local = rec.local_file ? rec.local_file : "";
    if (!ok && !stopped) trace_errors("fetching", u);
    if (!stopped) note_result(u, !ok);
    free_record(&rec);
    int result = 0;
    if (!ok || stopped || local.empty()) {
        if (!local.empty()) ::unlink(local.c_str());    // never a partial copy
        result = stopped ? 1 : -1;
    } else {
        std::u16string name = glx_StringFromFileName(local);
        *local_path = glx_StringTryCreate(name.data(), name.size());
        if (!*local_path) {
            ::unlink(local.c_str());
            result = -1;
        }
    }
    transfer_end(stopped);
    return result;
}

struct ListContext {
    FtListEntry entry;
    void* context;
};
ListContext* g_list = nullptr;

int list_entry(const char* name, const char*, int kind) {
    if (!g_list || !name) return 0;
    GlxChar* n = kit_text(name);
    if (n) g_list->entry(g_list->context, n, kind == 1 ? 1 : 0);
    glx_StringFree(n);
    return 0;
}

int web_list(const GlxChar* url, FtListEntry entry, void* context, GlxChar** address) {
    *address = nullptr;
    if (!url || !entry || !www_started() || g_list) return 0;
    std::string u = native(url);
    if (u.empty()) return 0;
    transfer_begin(url, "OPEN_GETTING_INFO");
    ListContext lc{entry, context};
    g_list = &lc;
    WwwFetch rec{};
    rec.url = strdup(u.c_str());
    rec.on_poll = cancel_poll;
    rec.on_entry = list_entry;
    int ok = rec.url ? www_fetch(4, &rec) : 0;
    g_list = nullptr;
    int stopped = app_StopRequested();
    if (ok && !stopped && rec.address) *address = kit_text(rec.address);
    if (!ok && !stopped) trace_errors("listing", u);
    free_record(&rec);
    transfer_end(stopped);
    return ok && !stopped ? 1 : 0;
}

// The web layer's words for the last fetch's failure when they tell the
// user more than the open road's notice: a redirection loop, or a transfer
// limit with the setting that changes it.  Empty for other failures.
std::string failure_text(const std::string& url) {
    HTList* cur = www_request ? www_request->error_stack : nullptr;
    int element = -1;
    while (void* o = HTList_nextObject(&cur)) {
        int e = static_cast<HTErrorInfo*>(o)->element;
        if (e == HTERR_MAX_REDIRECT || e == HTERR_TOO_LARGE || e == HTERR_TOO_SLOW || e == HTERR_TIME_OUT) element = e;
    }
    if (element < 0) return {};
    char* hidden = HTHideCredentials(url.c_str());
    std::string shown = hidden ? hidden : "";
    std::free(hidden);
    std::string text;
    if (element == HTERR_MAX_REDIRECT) {
        text = std::string(HTErrorMessages[element].message) + ": \"" + shown +
               "\" could not be opened.\n\nThe server sends the request on from one address to another without end.";
    } else if (element == HTERR_TIME_OUT) {
        // The server took the connection and then said nothing.
        char* h = HTParse(shown.c_str(), "", URL_PART_HOST);
        std::string host = h ? h : "";
        std::free(h);
        if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
        text = "The server \"" + host + "\" did not answer: \"" + shown + "\" could not be opened.\n\nIt was waited for " +
               std::to_string(HTTimeout) +
               " seconds.  To wait longer, raise the setting KV_WEB_TIMEOUT (seconds) in the settings file, "
               "kavalerion.conf.";
    } else if (element == HTERR_TOO_LARGE) {
        text = "The transfer of \"" + shown + "\" was ended: it passed the limit of " +
               std::to_string((long long)(www_max_transfer >> 20)) +
               " MB a transfer may bring.\n\nTo allow larger transfers, raise the setting KV_WEB_MAX_TRANSFER_MB "
               "(megabytes) in the settings file, kavalerion.conf.";
    } else {
        text = "The transfer of \"" + shown + "\" was ended: it brought less than " + std::to_string(www_min_rate) +
               " bytes per second over " + std::to_string(www_min_rate_after) +
               " seconds.\n\nTo allow slower transfers, lower the setting KV_WEB_MIN_RATE (bytes per second; 0 "
               "turns the limit off) in the settings file, kavalerion.conf.";
    }
    return text;
}

// The last failure that has words of its own, kept with its address until
// the user is told (the open road and the open dialog ask about other
// addresses, the folder say, before they tell).
struct Failure {
    std::string url;
    std::string text;
};
Failure g_failure;

void note_result(const std::string& url, bool failed) {
    if (failed) g_failure = Failure{url, failure_text(url)};
    else if (g_failure.url == url) g_failure = Failure{};
}

int web_tell_failure(const GlxChar* url) {
    if (g_failure.text.empty() || g_failure.url != native(url)) return 0;
    std::string text = g_failure.text;
    g_failure = Failure{};
    int was_silent = HTAlertIsSilent();
    HTAlertSetSilent(0);
    web_prompt_alert(text.c_str());
    HTAlertSetSilent(was_silent);
    return 1;
}

// The copy goes to the program as a local file (a file: link), so the
// program gets the bytes already here; the web layer deletes it when that
// program has ended, or now when none was started.
int web_hand_on(const GlxChar* copy, int mode) {
    std::string name;
    try {
        name = glx_StringToFileName(copy);
    } catch (...) {
        return 0;
    }
    GlxChar* url = ft_FileUrl(copy);
    pid_t before = www_last_launched_pid();
    const PresShellHooks* h = pres_ShellHooks();
    // While the user is asked and the program starts, the copy is among
    // the files a program ended meanwhile (as at logout) deletes; it leaves
    // them once it is among those deleted when their program has ended.
    www_writing_begin(name.c_str());
    int r = url && h->follow_link ? h->follow_link(url, mode) : 0;
    pid_t started = www_last_launched_pid();
    glx_StringFree(url);
    www_keep_until_ended(name.c_str(), started != before ? started : 0);
    www_writing_end(name.c_str());
    www_forget_temp_file();
    return r;
}

}  // namespace

void app_WebOpenInit() {
    static const FtWebHooks web = {.url_info = web_url_info, .fetch = web_fetch, .hand_on = web_hand_on,
                                      .tell_failure = web_tell_failure};
    static const FtListHooks list = {.list = web_list};
    ft_SetWebHooks(&web);
    ft_SetListHooks(&list);
    ft_SetStopReset([] { app_StopReset(nullptr); });
}
