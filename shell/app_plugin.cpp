// app_plugin.cpp - the browser plug-in's entry points, the application
// thread, the jobs and the plug-in window's procedure.
//
// Ownership and threads:
// - PluginInstance records belong to libnpkavale.so; this file keeps a
//   list of the live ones (under the state lock) so that a request or a
//   message naming a record that has gone is dropped, never followed.
// - A document word (PlgDocWord) is made by plg_PostOpenJob and freed on
//   the application thread only: by the close job, or by the open job when
//   the close came first.
// - The host's windows are used on the host's thread, except `post`, which
//   the application thread calls with the state lock held; a window leaves
//   the state (PluginDelete, a withdrawn window) under the same lock.
// - Requests to the host's thread (PlgRequest) are freed by whichever side
//   lets go of them last: the waiter after a reply or after withdrawing a
//   request still queued, the host's thread after a request whose waiter
//   gave up.
#include "shell/app_plugin.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>
#include <mutex>
#include <vector>

#include "core/loop.h"
#include "document/ft_open.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dev_input.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_host.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/winmain.h"
#include "show/show_state.h"

namespace {

struct PlgRequest {
    unsigned msg;
    uintptr_t wparam;
    PlgWindow* window;
    int state;          // 0 queued, 1 running, 2 answered
    int abandoned;      // the waiter gave up while it ran
    char* url;          // owned (PLG_WM_USER_URL)
};

struct PluginState {
    std::mutex lock;                    // everything below up to `requests`
    std::condition_variable answered;
    std::vector<PluginInstance*> live;  // records seen and not yet deleted
    struct Hook {
        PluginInstance* record;
        PlgWindow* window;
        PlgWindowProc saved;
    };
    std::vector<Hook> hooks;            // windows whose procedure is PluginProc
    PluginInstance* current;            // the record whose window the show uses
    PlgWindow* window;                  // that record's window as this library knows it
    void* instance;                     // the host's instance given to PluginNew
    std::deque<PlgRequest*> requests;   // waiting for the host's thread
    std::vector<uint32_t> bitmap;       // the window's pixels, rows top down
    int bitmap_w, bitmap_h;
    int window_w, window_h;             // the current window's client size

    std::atomic<int> busy{0}, link{0}, detached{0};
    std::atomic<int> ended{0};          // the application thread has left
    std::atomic<long> wait_ms{10000};
    void** module_handle;

    // Application thread only.
    DrawDevice* device;
    GlxImage* bitmap_image;             // the canvas image the bitmap is taken from
    std::atomic<void*> palette{nullptr};
    // A document opened before its instance had a window: shown when the
    // window comes.
    PlgDocWord* pending_word;
    Presentation* pending;

    // Created once per process.
    GlxHostEvent* ready;
    GlxHostEvent* stream_done;
    GlxHostEvent* closed;
    GlxThread* app_thread;
    std::atomic<int> open_jobs{0};
};

PluginState& S() {
    static PluginState* s = new PluginState();   // lives to the end of the process
    return *s;
}

void arm_exit_stop();

const char kMutexName[] = "Kavalerion_Netscape_Plugin_Handles_Mutex";
const char kStartupName[] = "Kavalerion_Netscape_Plugin_Startup_Event";
bool g_started = false;   // under the named mutex

bool is_live(PluginInstance* r) {
    PluginState& s = S();
    return r && std::find(s.live.begin(), s.live.end(), r) != s.live.end();
}

void note_live(PluginInstance* r) {
    std::lock_guard<std::mutex> g(S().lock);
    if (r && !is_live(r)) S().live.push_back(r);
}

// ---- requests to the host's thread ------------------------------------------------

void free_request(PlgRequest* q) {
    std::free(q->url);
    delete q;
}

intptr_t run_request(PlgRequest* q);

// Runs the queued requests (host's thread).
void drain_requests() {
    PluginState& s = S();
    for (;;) {
        PlgRequest* q;
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (s.requests.empty()) return;
            q = s.requests.front();
            s.requests.pop_front();
            q->state = 1;
        }
        run_request(q);
        std::lock_guard<std::mutex> g(s.lock);
        if (q->abandoned) {
            free_request(q);
        } else {
            q->state = 2;
            s.answered.notify_all();
        }
    }
}

// Queues a request for the current record's window and waits for the
// answer.  0 answered, -1 nothing sent or no answer in time.
int send_request(unsigned msg, char* url) {
    PluginState& s = S();
    std::unique_lock<std::mutex> g(s.lock);
    PluginInstance* r = s.current;
    PlgWindow* w = s.window;
    if (!r || !is_live(r) || !w || !w->post) {
        std::free(url);
        return -1;
    }
    auto* q = new (std::nothrow) PlgRequest{msg, reinterpret_cast<uintptr_t>(r), w, 0, 0, url};
    if (!q) {
        std::free(url);
        return -1;
    }
    s.requests.push_back(q);
    if (w->post(w, PLG_WM_NULL, 0, 0) != 0) {
        s.requests.pop_back();
        free_request(q);
        return -1;
    }
    auto limit = std::chrono::milliseconds(s.wait_ms.load());
    bool got = s.answered.wait_for(g, limit, [q] { return q->state == 2; });
    if (got) {
        free_request(q);
        return 0;
    }
    if (q->state == 0) {
        s.requests.erase(std::find(s.requests.begin(), s.requests.end(), q));
        free_request(q);
    } else {
        q->abandoned = 1;
    }
    return -1;
}

// Drops the queued requests that name a record (it is being deleted).
void drop_requests_of(PluginInstance* r) {
    PluginState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    for (PlgRequest* q : s.requests)
        if (q->wparam == reinterpret_cast<uintptr_t>(r) || q->window == r->window) {
            // Answered without running: the waiter frees it.
            q->state = 2;
        }
    s.requests.erase(std::remove_if(s.requests.begin(), s.requests.end(), [](PlgRequest* q) { return q->state == 2; }),
                     s.requests.end());
    s.answered.notify_all();
}

// Waits for a host event in short steps, running the requests that come
// meanwhile, so that the application thread waiting for one of them never
// holds up this wait.  False on time-out.
bool wait_serving(GlxHostEvent* e, long ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        drain_requests();
        if (glx_HostEventWait(e, 20)) return true;
        if (S().ended.load()) return glx_HostEventWait(e, 0);
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

// ---- jobs (application thread) ---------------------------------------------------

struct OpenJob {
    char* file;          // owned, or null
    PlgDocWord* word;    // null without a file
};

void post_event(GlxEventHandler h, void* data) {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, h);
    glx_EventSetPriority(e, 0);
    glx_EventSetData(e, data);
    glx_EventPostAsync(e);
}

// A job that comes while a nested loop runs waits: it is posted again a
// little later, so that documents never change under a modal loop.
struct Repost {
    GlxEventHandler handler;
    void* data;
};
void repost_later(GlxEventHandler h, void* data) {
    GlxTimer* t = glx_TimerCreate();
    auto* r = new Repost{h, data};
    glx_TimerInit(t, 0, 50 * 1000 * 1000, false,
                  [](GlxTimer* timer, void* d) {
                      auto* rp = static_cast<Repost*>(d);
                      post_event(rp->handler, rp->data);
                      delete rp;
                      glx_TimerDestroy(timer);
                  },
                  r);
    glx_TimerStart(t);
}

void close_shown(PlgDocWord* w) {
    ShowState* s = show_State();
    if (w->show_number != 0 && s->presentation && w->show_number == s->generation) {
        // The browser closes it: no request back to the browser.
        s->pluginDeletePending = 1;
        show_Stop(s);
    }
}

int open_job(GlxEvent* e) {
    auto* job = static_cast<OpenJob*>(glx_EventGetData(e));
    if (util_loop_depth() >= 2) {
        repost_later(open_job, job);
        return 1;
    }
    app_BusyBegin();
    // Input from the window is dropped while the document opens: the show
    // it would reach is being built.
    dev_SuspendEvents();
    if (job->file) {
        GlxChar* path = glx_StringTryFromNative(job->file);
        if (path) {
            int before = show_State()->generation;
            ft_OpenDocument(path, 0, 1);
            int after = show_State()->generation;
            if (job->word && (after != before || (pres_Current() && show_State()->presentation == pres_Current()))) {
                // Shown now, or already shown (the same document twice).
                job->word->show_number = after;
            } else if (job->word && pres_Current()) {
                S().pending_word = job->word;
                S().pending = pres_Current();
            }
        }
        glx_StringFree(path);
    } else {
        plg_CursorReset();
        app_ShellNotice("PLUG1000", nullptr, 1);
    }
    PlgDocWord* w = job->word;
    std::free(job->file);
    delete job;
    dev_ResumeEvents();
    app_BusyEnd();
    if (w) {
        w->opened = 1;
        if (w->close_requested) {
            close_shown(w);
            delete w;
        }
    }
    S().open_jobs.fetch_sub(1);
    arm_exit_stop();
    plg_SignalStreamDone();
    return 1;
}

int close_job(GlxEvent* e) {
    auto* w = static_cast<PlgDocWord*>(glx_EventGetData(e));
    if (util_loop_depth() >= 2) {
        repost_later(close_job, w);
        return 1;
    }
    if (w) {
        if (!w->opened) {
            w->close_requested = 1;   // the open job closes and frees it
        } else if (w == S().pending_word) {
            // Never shown: the presentation goes without a show to stop.
            Presentation* p = S().pending;
            S().pending_word = nullptr;
            S().pending = nullptr;
            if (p && pres_IsOpen(p) && show_State()->presentation != p && show_AppHooks()->close_presentation)
                show_AppHooks()->close_presentation(p);
            delete w;
        } else {
            close_shown(w);
            delete w;
        }
    }
    plg_SignalClosed();
    return 1;
}

// The current instance has a window now: a document that waited for one
// is shown.
int window_job(GlxEvent*) {
    PluginState& s = S();
    if (util_loop_depth() >= 2) {
        repost_later(window_job, nullptr);
        return 1;
    }
    if (s.pending_word && s.pending && pres_IsOpen(s.pending) && plg_ShowStart(s.pending, nullptr) &&
        show_State()->presentation == s.pending) {
        s.pending_word->show_number = show_State()->generation;
        s.pending_word = nullptr;
        s.pending = nullptr;
    }
    return 1;
}

int quit_job(GlxEvent*) {
    if (util_loop_depth() >= 2) {
        repost_later(quit_job, nullptr);
        return 1;
    }
    app_CloseAllAsk();
    glx_EventLoopStop();
    return 1;
}

// ---- the application thread --------------------------------------------------------

int started_job(GlxEvent*) {
    arm_exit_stop();
    glx_HostEventSet(S().ready);
    return 1;
}

void app_thread_main(void* arg) {
    PluginState& s = S();
    GlxHostEvent* startup = static_cast<GlxHostEvent*>(arg);
    glx_HostEventSet(startup);
    static char name[] = "kavaleer";
    static char* argv[] = {name, nullptr};
    bool kit = false;
    try {
        glx_Startup(1, argv);
        glx_UiStart();
        kit = glx_UiIsStarted();
    } catch (...) {
        kit = false;
    }
    if (kit) {
        arm_exit_stop();
        // Ready once start-up is over and the loop runs (the first job).
        post_event(started_job, nullptr);
        WinMain(1, argv);
        glx_UiThreadEnd();
    }
    s.ended.store(1);
    // Nothing will answer any more: every wait ends now.
    glx_HostEventSet(s.ready);
    glx_HostEventSet(s.stream_done);
    glx_HostEventSet(s.closed);
}

void stop_app_thread();

// The stop at the end of the process must run before the exit-time
// destruction of what the application thread made: it is registered again
// after the kit's start and after each document opened (later
// registrations run first).  Bounded: a process opens many documents.
void arm_exit_stop() {
    static std::atomic<int> armed{0};
    if (armed.fetch_add(1) < 256) std::atexit(stop_app_thread);
}

// At the end of the process (the host's thread ends): the quit job, and
// the application thread gets a bounded time to leave.
void stop_app_thread() {
    PluginState& s = S();
    if (!s.app_thread) return;
    if (!s.ended.load()) plg_PostQuitJob();
    // Joined, or abandoned after the time limit (detached).
    glx_ThreadJoin(s.app_thread, s.wait_ms.load());
    glx_ThreadDestroy(s.app_thread);
    s.app_thread = nullptr;
}

// ---- input from the host's thread ----------------------------------------------------

struct InputJob {
    GlxInputEvent event;
    int resize_w, resize_h;   // a size change when resize_w > 0
};

int input_job(GlxEvent* e) {
    auto* job = static_cast<InputJob*>(glx_EventGetData(e));
    DrawDevice* d = S().device;
    if (d) {
        if (job->resize_w > 0) {
            // A modal box runs its own loop over the show: the views it may
            // be drawing over stay until it has closed, and the canvas then
            // takes the window's size at that time.
            if (util_loop_depth() >= 2) {
                repost_later(input_job, job);
                return 1;
            }
            // The canvas follows the window: a new one of the new size, and
            // the show rebuilds its views on it.
            plg_ShowResize();
        } else {
            // Window coordinates (y down) to the device's (y up); an event
            // that cannot be translated is dropped.
            DeviceEvent de{};
            GlxInputEvent at = job->event;
            at.y = d->height - 1 - at.y;
            // Off the canvas (a window larger than the page) the pointer is
            // over no link.
            if (at.type == GLX_INPUT_MOTION && (at.x < 0 || at.y < 0 || at.x >= d->width || at.y >= d->height))
                plg_LinkCursor(0);
            if (psdv_translate_event(d, &de, &at) == 0 && de.type != 0 && psdv_PushedInput(d, &de) == 0) {
                // A modal loop runs: the event waits until it has ended.
                repost_later(input_job, job);
                return 1;
            }
        }
    }
    delete job;
    return 1;
}

void post_input(int type, int button, uintptr_t wparam, intptr_t lparam) {
    if (S().ended.load()) return;
    auto* job = new (std::nothrow) InputJob{};
    if (!job) return;
    job->event.type = type;
    job->event.button = button;
    job->event.click_count = 1;
    if (type == GLX_INPUT_KEY_DOWN || type == GLX_INPUT_KEY_UP) {
        job->event.key = int(wparam);
    } else {
        job->event.x = int(lparam & 0xffff);
        job->event.y = int((lparam >> 16) & 0xffff);
        job->event.modifiers = ((wparam & PLG_MK_SHIFT) ? GLX_MOD_SHIFT : 0) | ((wparam & PLG_MK_CONTROL) ? GLX_MOD_CONTROL : 0);
    }
    post_event(input_job, job);
}

void post_resize(int w, int h) {
    if (S().ended.load() || w <= 0 || h <= 0) return;
    auto* job = new (std::nothrow) InputJob{};
    if (!job) return;
    job->resize_w = w;
    job->resize_h = h;
    post_event(input_job, job);
}

// The window a record hooked, under the lock; null when none.
PluginState::Hook* hook_of_record(PluginInstance* r) {
    for (PluginState::Hook& h : S().hooks)
        if (h.record == r) return &h;
    return nullptr;
}

// Puts the saved procedure back, but only into the window the record still
// has: a window the host withdrew is not touched (it may be gone).
void unhook(PluginInstance* r) {
    std::lock_guard<std::mutex> g(S().lock);
    if (PluginState::Hook* h = hook_of_record(r)) {
        if (r->window == h->window && h->window->proc == PluginProc) {
            h->window->proc = h->saved;
            h->window->user_data = nullptr;
        }
        S().hooks.erase(S().hooks.begin() + (h - S().hooks.data()));
    }
    r->saved_proc = nullptr;
}

void delete_record(PluginInstance* r, bool from_request) {
    PluginState& s = S();
    bool live;
    {
        std::lock_guard<std::mutex> g(s.lock);
        live = is_live(r);
        if (live) {
            s.live.erase(std::find(s.live.begin(), s.live.end(), r));
            if (s.current == r) {
                s.current = nullptr;
                s.window = nullptr;
            }
        }
    }
    if (!live) {
        // Never seen here (no window, no stream), or deleted already.
        unhook(r);
        return;
    }
    drop_requests_of(r);
    auto* word = static_cast<PlgDocWord*>(r->document);
    if (word) {
        glx_HostEventReset(s.closed);
        if (!from_request && s.open_jobs.load() > 0) wait_serving(s.stream_done, s.wait_ms.load());
        plg_PostCloseJob(word);
        // A delete asked for by the application thread: it waits for this
        // answer, so the close job runs only afterwards.
        if (!from_request) wait_serving(s.closed, s.wait_ms.load());
    }
    unhook(r);
    r->document = nullptr;
    s.busy.store(0);
}

}  // namespace

// ---- flags -------------------------------------------------------------------------------

int  plg_IsDetached() { return S().detached.load(); }
void plg_SetDetached() {
    S().detached.store(1);
    // The viewer's own window was just opened, and with it records the
    // toolkit keeps for the whole process (its picture cache and timer,
    // owned by this thread): the stop at the end of the process is armed
    // again so that it runs before they are destroyed.
    arm_exit_stop();
}
void plg_ClearDetached() { S().detached.store(0); }
void plg_SetDevice(DrawDevice* d) { S().device = d; }
DrawDevice* plg_Device() { return S().device; }
void plg_SetPalette(void* palette) { S().palette.store(palette); }
void* plg_Palette() { return S().palette.load(); }
void* plg_Instance() { return S().instance; }
void plg_SetBitmap(GlxImage* image) { S().bitmap_image = image; }
GlxImage* plg_Bitmap() { return S().bitmap_image; }
PlgWindow* plg_Window() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().window;
}
std::mutex& plg_StateLock() { return S().lock; }
PlgWindow* plg_WindowLocked() { return S().window; }
std::vector<uint32_t>& plg_BitmapPixels(int** width, int** height) {
    *width = &S().bitmap_w;
    *height = &S().bitmap_h;
    return S().bitmap;
}
void plg_WindowSize(int* w, int* h) {
    std::lock_guard<std::mutex> g(S().lock);
    *w = S().window_w;
    *h = S().window_h;
}
int plg_AppEnded() { return S().ended.load(); }
void plg_SetWaitLimit(long ms) { S().wait_ms.store(ms > 0 ? ms : 1); }
long plg_WaitLimit() { return S().wait_ms.load(); }

static void post_set_cursor() {
    std::lock_guard<std::mutex> g(S().lock);
    PlgWindow* w = S().window;
    if (w && w->post) w->post(w, PLG_WM_SETCURSOR, 0, 0);
}
void plg_BusyCursorOn() {
    S().busy.store(1);
    post_set_cursor();
}
void plg_LinkCursorOn() { S().link.store(1); }
void plg_LinkCursor(int over_link) {
    if (over_link && !S().link.load()) plg_LinkCursorOn();
    else if (!over_link && S().link.exchange(0)) post_set_cursor();
}
void plg_CursorReset() {
    S().busy.store(0);
    S().link.store(0);
    post_set_cursor();
}

// ---- jobs ------------------------------------------------------------------------------------

PlgDocWord* plg_PostOpenJob(const char* file_name) {
    auto* job = new (std::nothrow) OpenJob{nullptr, nullptr};
    if (!job) return nullptr;
    if (file_name) {
        job->file = strdup(file_name);
        job->word = new (std::nothrow) PlgDocWord{};
        if (!job->file || !job->word) {
            std::free(job->file);
            delete job->word;
            delete job;
            return nullptr;
        }
    }
    S().open_jobs.fetch_add(1);
    PlgDocWord* w = job->word;
    post_event(open_job, job);
    return w;
}

void plg_PostCloseJob(PlgDocWord* word) { post_event(close_job, word); }
void plg_PostQuitJob() { post_event(quit_job, nullptr); }
void plg_SignalClosed() { glx_HostEventSet(S().closed); }
void plg_SignalStreamDone() { glx_HostEventSet(S().stream_done); }

// The address with every no-break space (U+00A0, also as the single byte
// 0xA0) and byte-order mark (U+FEFF) taken out: characters some browsers
// skip, in front of a scheme or inside it.  True when there was any.
static bool without_invisible_blanks(const char* url, std::string* out) {
    bool any = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p;) {
        if (p[0] == 0xC2 && p[1] == 0xA0) {
            p += 2;
            any = true;
        } else if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            any = true;
        } else if (p[0] == 0xA0) {
            p += 1;
            any = true;
        } else {
            out->push_back(static_cast<char>(*p++));
        }
    }
    return any;
}

int plg_UrlAllowed(const char* url) {
    if (!url || !url[0]) return 0;
    // Trimmed of the blanks a browser may skip, the address must pass the
    // same test: " javascript:" behind a no-break space is refused.
    std::string trimmed;
    if (without_invisible_blanks(url, &trimmed) && (trimmed.empty() || !plg_UrlAllowed(trimmed.c_str()))) return 0;
    // A scheme is letters, digits, "+", "-" and "." before the first ":",
    // starting with a letter; anything else before a ":" is a relative path.
    size_t i = 0;
    while (url[i] && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.')) i++;
    // Control characters and blanks in front of a scheme are what browsers
    // skip: such an address is refused outright.
    if (static_cast<unsigned char>(url[0]) <= ' ') return 0;
    for (const char* p = url; *p; p++)
        if (static_cast<unsigned char>(*p) < ' ' || *p == 0x7f) return 0;
    if (url[i] != ':' || i == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return 1;
    static const char* const kAllowed[] = {"http", "https", "ftp"};
    for (const char* a : kAllowed)
        if (std::strlen(a) == i && strncasecmp(url, a, i) == 0) return 1;
    return 0;
}

int plg_RequestDelete() {
    std::unique_lock<std::mutex> g(S().lock);
    if (!S().current) return -1;
    g.unlock();
    return send_request(PLG_WM_USER, nullptr);
}

int plg_GetUrl(const char* url) {
    if (!url || !plg_UrlAllowed(url)) return -1;
    char* copy = strdup(url);
    if (!copy) return -1;
    return send_request(PLG_WM_USER_URL, copy);
}

// ---- entry points -------------------------------------------------------------------------

extern "C" int16_t PluginStart(void** module_handle) {
    PluginState& s = S();
    plg_SetPluginMode(1);
    s.busy.store(1);
    s.detached.store(0);
    s.module_handle = module_handle;
    if (!s.ready) {
        s.ready = glx_HostEventCreate(nullptr, true, false);
        s.stream_done = glx_HostEventCreate(nullptr, true, false);
        s.closed = glx_HostEventCreate(nullptr, true, false);
    }
    GlxHostMutex* m = glx_HostMutexCreate(kMutexName);
    glx_HostMutexLock(m, -1);
    bool start = !g_started;
    g_started = true;
    glx_HostMutexUnlock(m);
    glx_HostMutexRelease(m);
    if (!start) return 0;
    // The device is the application thread's; it forgets it itself.
    GlxHostEvent* startup = glx_HostEventCreate(kStartupName, false, false);
    s.app_thread = glx_ThreadCreate(app_thread_main, startup);
    if (s.app_thread) glx_HostEventWait(startup, -1);
    else s.ended.store(1);
    glx_HostEventRelease(startup);
    // The start-up of the application thread is over before the host goes
    // on: the process may end right after, and nothing of the start-up may
    // still run then.
    glx_HostEventWait(s.ready, s.wait_ms.load());
    return 0;
}

extern "C" void PluginStop() {
    plg_SetPluginMode(0);
    S().busy.store(0);
    S().detached.store(1);
}

extern "C" void* PluginNew(void* host_instance) {
    PluginState& s = S();
    if (s.ended.load() || !s.app_thread) return nullptr;
    s.busy.store(1);
    s.instance = host_instance;
    return s.app_thread;
}

extern "C" void PluginDelete(PluginInstance* record) {
    if (!record) return;
    drain_requests();
    delete_record(record, false);
    if (S().instance && !S().current) S().instance = nullptr;
}

extern "C" void PluginSetWindow(PluginInstance* record) {
    if (!record) return;
    PlgWindow* w = record->window;
    if (!w) {
        // The host withdrew the window: it is forgotten (and not touched:
        // it may be gone); the next one is hooked as a first window.
        std::lock_guard<std::mutex> g(S().lock);
        if (PluginState::Hook* h = hook_of_record(record)) S().hooks.erase(S().hooks.begin() + (h - S().hooks.data()));
        record->saved_proc = nullptr;
        if (S().current == record) S().window = nullptr;
        return;
    }
    if (w->size < sizeof(PlgWindow)) return;
    note_live(record);
    int cw = 0, ch = 0;
    if (w->client_size) w->client_size(w, &cw, &ch);
    {
        std::lock_guard<std::mutex> g(S().lock);
        if (!S().current || !S().window) S().current = record;
        if (S().current == record) {
            if (!S().window && !S().ended.load()) post_event(window_job, nullptr);
            S().window = w;
            S().window_w = cw;
            S().window_h = ch;
        }
        // The first window, or a new one after the host withdrew the last.
        PluginState::Hook* h = hook_of_record(record);
        if (!h || h->window != w) {
            if (h) S().hooks.erase(S().hooks.begin() + (h - S().hooks.data()));
            S().busy.store(1);
            record->saved_proc = w->proc == PluginProc ? nullptr : w->proc;
            S().hooks.push_back(PluginState::Hook{record, w, record->saved_proc});
            w->user_data = record;
            w->proc = PluginProc;
        }
    }
    if (w->set_focus) w->set_focus(w);
    drain_requests();
}

extern "C" void* PluginStreamAsFile(PluginInstance* record, const char* file_name) {
    PluginState& s = S();
    if (!record || s.ended.load()) return nullptr;
    note_live(record);
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.current = record;
        PluginState::Hook* h = hook_of_record(record);
        s.window = h ? h->window : nullptr;
        if (s.window && s.window->client_size) s.window->client_size(s.window, &s.window_w, &s.window_h);
    }
    glx_HostEventReset(s.stream_done);
    wait_serving(s.ready, s.wait_ms.load());
    if (record->document) {
        // A second stream for the instance: the first document goes.
        plg_PostCloseJob(static_cast<PlgDocWord*>(record->document));
        record->document = nullptr;
    }
    record->document = plg_PostOpenJob(file_name);
    return record->document;
}

extern "C" intptr_t PluginProc(PlgWindow* w, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    PluginState& s = S();
    if (!w) return 0;
    drain_requests();
    // The procedure to pass the message on to: the one saved when this
    // window was hooked (the window's user data is not trusted: a record
    // may have gone while the host kept the window).
    PlgWindowProc saved = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        for (const PluginState::Hook& h : s.hooks)
            if (h.window == w) saved = h.saved;
    }
    switch (msg) {
    case PLG_WM_PAINT: {
        const auto* dmg = reinterpret_cast<const PlgRect*>(lparam);
        PlgRect all{0, 0, 1 << 15, 1 << 15};
        const PlgRect* r = dmg ? dmg : &all;
        plg_BlitBitmap(w, r, r);
        break;
    }
    case PLG_WM_SIZE: {
        int nw = int(lparam & 0xffff), nh = int((lparam >> 16) & 0xffff);
        bool current;
        {
            std::lock_guard<std::mutex> g(s.lock);
            current = s.window == w;
            if (current) {
                s.window_w = nw;
                s.window_h = nh;
            }
        }
        if (current) post_resize(nw, nh);
        break;
    }
    case PLG_WM_QUERYNEWPALETTE:
        // True colour only on this host: there is no palette to realise.
        if (s.palette.load()) return 1;
        break;
    case PLG_WM_PALETTECHANGED:
        break;
    case PLG_WM_USER: {
        auto* r = reinterpret_cast<PluginInstance*>(wparam);
        bool live;
        {
            std::lock_guard<std::mutex> g(s.lock);
            live = is_live(r);
        }
        if (live) delete_record(r, true);
        return 1;
    }
    case PLG_WM_USER_URL:
        // Only from a request (run_request); a posted one is ignored.
        return 1;
    case PLG_WM_SETCURSOR:
        if (s.busy.load()) {
            if (w->set_cursor) w->set_cursor(w, PLG_CURSOR_WAIT);
            return 1;
        }
        if (s.link.load()) {
            if (w->set_cursor) w->set_cursor(w, PLG_CURSOR_UPARROW);
            return 1;
        }
        break;
    case PLG_WM_LBUTTONDOWN:
        if (w->set_focus) w->set_focus(w);
        post_input(GLX_INPUT_BUTTON_DOWN, 0, wparam, lparam);
        break;
    case PLG_WM_LBUTTONUP: post_input(GLX_INPUT_BUTTON_UP, 0, wparam, lparam); break;
    case PLG_WM_RBUTTONDOWN: post_input(GLX_INPUT_BUTTON_DOWN, 2, wparam, lparam); break;
    case PLG_WM_RBUTTONUP: post_input(GLX_INPUT_BUTTON_UP, 2, wparam, lparam); break;
    case PLG_WM_MOUSEMOVE: post_input(GLX_INPUT_MOTION, 0, wparam, lparam); break;
    case PLG_WM_KEYDOWN: post_input(GLX_INPUT_KEY_DOWN, 0, wparam, lparam); break;
    case PLG_WM_KEYUP: post_input(GLX_INPUT_KEY_UP, 0, wparam, lparam); break;
    default: break;
    }
    if (saved && saved != PluginProc) return saved(w, msg, wparam, lparam);
    return 0;
}

namespace {
intptr_t run_request(PlgRequest* q) {
    if (q->msg == PLG_WM_USER) return PluginProc(q->window, PLG_WM_USER, q->wparam, 0);
    if (q->msg == PLG_WM_USER_URL) {
        // The plug-in library, found by its name, follows the link in the
        // host.
        GlxModule* m = glx_ModuleFindLoaded("libnpkavale.so");
        auto f = m ? reinterpret_cast<PlgGetUrlFunc>(glx_ModuleSymbol(m, "NPN_GetURL")) : nullptr;
        void* instance = S().instance;
        if (f && instance && q->url) f(instance, q->url, "_self");
        if (m) glx_ModuleRelease(m);
        std::free(q->url);
        q->url = nullptr;
        return 1;
    }
    return 0;
}
}  // namespace
