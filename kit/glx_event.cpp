// glx_event.cpp - the kit's event loop over Qt: nested loops, client
// events posted from any thread, timers, input filters, the idle hook and
// the host clipboard.
//
// Invariants: g_loops holds the running loops, innermost last; client
// events run on the thread that started the user interface, in the order
// they were posted; a posted event is destroyed after its handler ran.
#include "kit/glx_event.h"
#include "kit/glx_host.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_debug.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QPixmapCache>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

// ---- the application ----------------------------------------------------------

namespace {

const QEvent::Type kClientEventType = static_cast<QEvent::Type>(QEvent::User + 517);

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override;
};

std::atomic<Dispatcher*> g_dispatcher{nullptr};
std::vector<QEventLoop*> g_loops;
std::mutex g_queue_mutex;
std::deque<GlxEvent*> g_queue;          // posted, not yet run
GlxIdleHook g_idle_hook = nullptr;
void* g_idle_data = nullptr;
int g_double_click_ms = 400;
QElapsedTimer g_clock;

struct Filter {
    GlxInputFilter fn;
    void* data;
};
std::vector<Filter> g_filters;
// Filter counts at each suspension: the filters below the newest one sleep.
std::vector<size_t> g_filter_floors;

}  // namespace

struct GlxEvent {
    GlxEventHandler handler;
    void* data;
    int priority;
};

static int g_display_token;
volatile sig_atomic_t glx__loop_depth = 0;

// The dispatcher is made on the kit's thread and published under the
// queue's lock, so that posts from other threads either queue before it
// exists (and are woken here) or wake it themselves.
static void publish_dispatcher() {
    auto* d = new Dispatcher();
    g_clock.start();
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    g_dispatcher = d;
    for (size_t i = 0; i < g_queue.size(); ++i)
        QCoreApplication::postEvent(g_dispatcher, new QEvent(kClientEventType));
}

// Qt keeps idle worker threads for image work in its global pool.  A
// child made by fork() has none of them but a pool that believes it has,
// and its first image conversion waits for them forever: the idle workers
// end before every fork.  (The program forks nothing from a pool task.)
// They end at exit too, before the exit handlers registered earlier run:
// an idle worker otherwise ends on its own time-out at any moment of the
// process's end, under the leak checker's scan of the threads.
//
// Qt's workers are detached threads that go on after the pool saw them
// end (their thread-local destructors, the allocator's per-thread cache
// given back under the allocator's lock): a fork in that moment leaves
// the child a lock nobody holds any more, and an exit lets them run under
// the leak checker.  So the end waits (a second at most) until the system
// no longer lists them.
static int pool_threads_listed() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char path[300], name[32] = {};
            std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
            if (FILE* f = std::fopen(path, "r")) {
                if (std::fgets(name, sizeof name, f) && std::strncmp(name, "Thread (pooled)", 15) == 0) n++;
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return n;
}
static void end_idle_workers() {
    if (!QCoreApplication::instance()) return;
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 1000 && pool_threads_listed() > 0; i++) usleep(1000);
}

void glx_UiStart() {
    if (g_dispatcher) return;
    static bool worker_guards = [] {
        // The pool's record is made first, so that it ends after the exit
        // handler (exit handlers and static records end in reverse order).
        QThreadPool::globalInstance();
        return pthread_atfork(end_idle_workers, nullptr, nullptr) == 0 && std::atexit(end_idle_workers) == 0;
    }();
    (void)worker_guards;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kavalerion";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        g_double_click_ms = QApplication::doubleClickInterval();
    }
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
        if (g_idle_hook) g_idle_hook(g_idle_data);
    });
    publish_dispatcher();
}

bool glx_UiIsStarted() { return g_dispatcher != nullptr; }

void glx_UiThreadEnd() {
    // The picture cache is one object for the process, owned by the thread
    // that first drew through it (the styles cache their pieces there), with
    // a timer that thread started; emptied here, the timer stops on its own
    // thread instead of being stopped by the process's exit elsewhere.
    if (QCoreApplication::instance()) QPixmapCache::clear();
}
void* glx_Display() {
    glx_UiStart();
    return &g_display_token;
}

uint32_t glx__NowMs() { return g_clock.isValid() ? (uint32_t)g_clock.elapsed() : 0; }

// ---- loops -------------------------------------------------------------------------

void glx_EventLoopRun() {
    glx_UiStart();
    QEventLoop loop;
    g_loops.push_back(&loop);
    glx__loop_depth = (sig_atomic_t)g_loops.size();
    loop.exec();
    g_loops.pop_back();
    glx__loop_depth = (sig_atomic_t)g_loops.size();
    // Widgets of windows destroyed during the run go now that no event of
    // theirs is being handled.
    if (g_loops.empty()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void glx_EventLoopStop() {
    if (!g_loops.empty()) g_loops.back()->exit(0);
}

int glx_EventLoopDepth() { return (int)g_loops.size(); }

void glx_EventProcessPending() {
    glx_UiStart();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (g_loops.empty()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void glx_EventSetIdleHook(GlxIdleHook hook, void* data) {
    g_idle_hook = hook;
    g_idle_data = data;
}

// ---- client events -------------------------------------------------------------------

bool Dispatcher::event(QEvent* e) {
    if (e->type() != kClientEventType) return QObject::event(e);
    GlxEvent* ev = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        if (g_queue.empty()) return true;
        ev = g_queue.front();
        g_queue.pop_front();
    }
    // A handler's kit exception must not unwind through Qt; report it.
    try {
        if (ev->handler) ev->handler(ev);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: client event handler raised \"%s\": %s\n",
                x.cls() ? x.cls()->name : "", x.what());
    }
    glx_MemFree(ev);
    return true;
}

GlxEvent* glx_EventCreate() {
    return static_cast<GlxEvent*>(glx_MemAllocZeroed(sizeof(GlxEvent)));
}
void glx_EventSetHandler(GlxEvent* e, GlxEventHandler handler) { if (e) e->handler = handler; }
void glx_EventSetPriority(GlxEvent* e, int priority) { if (e) e->priority = priority; }
void glx_EventSetData(GlxEvent* e, void* data) { if (e) e->data = data; }
void* glx_EventGetData(const GlxEvent* e) { return e ? e->data : nullptr; }
int glx_EventGetPriority(const GlxEvent* e) { return e ? e->priority : 0; }
void glx_EventDestroy(GlxEvent* e) { glx_MemFree(e); }

static void post_event(GlxEvent* e) {
    if (!e) return;
    Dispatcher* target;
    {
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        g_queue.push_back(e);
        target = g_dispatcher;
    }
    // postEvent is thread-safe and wakes the loop's thread.
    if (target) QCoreApplication::postEvent(target, new QEvent(kClientEventType));
}

void glx_EventPost(GlxEvent* e) {
    glx_UiStart();
    post_event(e);
}

void glx_EventPostAsync(GlxEvent* e) { post_event(e); }

void glx_EventWakeUp() {
    if (Dispatcher* target = g_dispatcher.load()) {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(target->thread());
        if (d) d->wakeUp();
    }
}

// ---- timers ------------------------------------------------------------------------------

struct GlxTimer {
    QTimer* timer;
    GlxTimerFunc callback;
    void* data;
};

GlxTimer* glx_TimerCreate() {
    glx_UiStart();
    GlxTimer* t = static_cast<GlxTimer*>(glx_MemAllocZeroed(sizeof(GlxTimer)));
    t->timer = new QTimer();
    t->timer->setTimerType(Qt::PreciseTimer);
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, [t] {
        try {
            if (t->callback) t->callback(t, t->data);
        } catch (const GlxException& x) {
            glx_DebugStdio(glx_DebugStderr(), "kit: timer callback raised: %s\n", x.what());
        }
    });
    return t;
}

void glx_TimerInit(GlxTimer* t, long seconds, long nanoseconds, bool recurrent,
                   GlxTimerFunc callback, void* data) {
    if (!t) return;
    if (seconds < 0) seconds = 0;
    if (nanoseconds < 0) nanoseconds = 0;
    long long ms = (long long)seconds * 1000 + (nanoseconds + 999999) / 1000000;
    if (ms > 0x7fffffff) ms = 0x7fffffff;
    t->timer->setInterval((int)ms);
    t->timer->setSingleShot(!recurrent);
    t->callback = callback;
    t->data = data;
}

void glx_TimerStart(GlxTimer* t) { if (t) t->timer->start(); }
void glx_TimerStop(GlxTimer* t) { if (t) t->timer->stop(); }
bool glx_TimerIsRunning(const GlxTimer* t) { return t && t->timer->isActive(); }

void glx_TimerDestroy(GlxTimer* t) {
    if (!t) return;
    t->timer->stop();
    delete t->timer;
    glx_MemFree(t);
}

// ---- input filters and settings ---------------------------------------------------------

void glx_EventPushInputFilter(GlxInputFilter filter, void* data) {
    g_filters.push_back(Filter{filter, data});
}
void glx_EventPopInputFilter() {
    if (!g_filters.empty()) g_filters.pop_back();
    // A filter pushed before a suspension and popped during it (a transfer
    // that ends while a question waits) lowers the floors with it.
    for (size_t& floor : g_filter_floors) floor = std::min(floor, g_filters.size());
    glx__HeldKeysSchedule();
}

void glx_EventSuspendInputFilters() { g_filter_floors.push_back(g_filters.size()); }

void glx_EventResumeInputFilters() {
    if (!g_filter_floors.empty()) g_filter_floors.pop_back();
    // Keys held before the suspension go on, in order.
    glx__HeldKeysSchedule();
}

size_t glx__InputFilterSuspensions() { return g_filter_floors.size(); }

int glx__RunInputFilters(const GlxInputEvent* event) {
    // Newest first, down to the newest suspension's floor; a filter may
    // push or pop while it runs, so index.
    const size_t floor = g_filter_floors.empty() ? 0 : g_filter_floors.back();
    for (size_t i = g_filters.size(); i-- > floor;) {
        if (i >= g_filters.size()) continue;
        Filter f = g_filters[i];
        if (!f.fn) continue;
        if (int r = f.fn(event, f.data)) return r;
    }
    return 0;
}

int glx_EventDoubleClickInterval() { return g_double_click_ms; }
void glx_EventSetDoubleClickInterval(int ms) {
    g_double_click_ms = ms < 0 ? 0 : ms;
    if (QCoreApplication::instance()) QApplication::setDoubleClickInterval(g_double_click_ms);
}

// ---- clipboard ------------------------------------------------------------------------------

std::string glx_ClipboardMimeOf(const char* format) {
    return std::string("application/x-kv-") + (format ? format : "");
}

void glx_ClipboardSetText(const GlxChar* text) {
    glx_UiStart();
    QGuiApplication::clipboard()->setText(
        QString::fromUtf16(text ? text : u"", text ? (qsizetype)glx_StringLength(text) : 0));
}

GlxChar* glx_ClipboardGetText() {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m || !m->hasText()) return nullptr;
    QString s = m->text();
    return glx_StringCreate(reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size());
}

GlxChar* glx_SelectionGetText() {
    glx_UiStart();
    QClipboard* c = QGuiApplication::clipboard();
    if (!c->supportsSelection()) return nullptr;
    const QMimeData* m = c->mimeData(QClipboard::Selection);
    if (!m || !m->hasText()) return nullptr;
    QString s = m->text();
    return glx_StringCreate(reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size());
}

void glx_SelectionSetText(const GlxChar* text) {
    glx_UiStart();
    QClipboard* c = QGuiApplication::clipboard();
    if (!c->supportsSelection()) return;
    c->setText(QString::fromUtf16(text ? text : u"", text ? (qsizetype)glx_StringLength(text) : 0),
               QClipboard::Selection);
}

bool glx_SelectionSupported() {
    glx_UiStart();
    return QGuiApplication::clipboard()->supportsSelection();
}

bool glx_ClipboardHasText() {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasText();
}

void glx_ClipboardSetPrivate(const char* format, const void* data, size_t size) {
    glx_UiStart();
    auto* m = new QMimeData();
    m->setData(QString::fromStdString(glx_ClipboardMimeOf(format)),
               QByteArray(static_cast<const char*>(data), (qsizetype)size));
    QGuiApplication::clipboard()->setMimeData(m);
}

bool glx_ClipboardHasPrivate(const char* format) {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasFormat(QString::fromStdString(glx_ClipboardMimeOf(format)));
}

bool glx_ClipboardGetPrivate(const char* format, std::string* out) {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    QString mime = QString::fromStdString(glx_ClipboardMimeOf(format));
    if (!m || !m->hasFormat(mime)) return false;
    QByteArray b = m->data(mime);
    if (out) out->assign(b.constData(), (size_t)b.size());
    return true;
}

void glx_ClipboardClear() {
    glx_UiStart();
    QGuiApplication::clipboard()->clear();
}

void glx_ClipboardSetFormats(const std::vector<GlxClipFormat>& formats) {
    glx_UiStart();
    auto* m = new QMimeData();
    for (const GlxClipFormat& f : formats) {
        if (f.mime == "text/plain")
            m->setText(QString::fromUtf8(f.data.data(), (qsizetype)f.data.size()));
        else
            m->setData(QString::fromStdString(f.mime), QByteArray(f.data.data(), (qsizetype)f.data.size()));
    }
    QGuiApplication::clipboard()->setMimeData(m);
}

bool glx_ClipboardGetMime(const char* mime, std::string* out) {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    QString type = QString::fromUtf8(mime ? mime : "");
    if (!m || !m->hasFormat(type)) return false;
    QByteArray b = m->data(type);
    if (out) out->assign(b.constData(), (size_t)b.size());
    return true;
}

bool glx_ClipboardGetImageBmp(std::string* out) {
    glx_UiStart();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return false;
    if (m->hasFormat(QStringLiteral("image/bmp"))) {
        QByteArray b = m->data(QStringLiteral("image/bmp"));
        if (out) out->assign(b.constData(), (size_t)b.size());
        return true;
    }
    if (!m->hasImage()) return false;
    QImage image = qvariant_cast<QImage>(m->imageData());
    if (image.isNull()) return false;
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) return false;
    if (out) out->assign(b.constData(), (size_t)b.size());
    return true;
}
