// glx_signal.cpp - fatal signals recorded by a minimal handler and handed
// to the program from its event loop; the start that ends with status 2
// when the display cannot be opened.
//
// Invariants: the signal handler only reads and writes sig_atomic_t
// variables, calls write(), _exit() and nothing else; the program's
// handler runs from a socket notifier on the loop's thread, never inside
// the signal handler.
#include "kit/glx_signal.h"
#include "kit/glx_event.h"
#include "kit/glx_ui_internal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxSignal = 65;

struct Watched {
    const char* text = nullptr;
    int status = 255;
    bool request = false;      // a request to end, never a fault of ours
};
Watched g_watched[kMaxSignal];
volatile sig_atomic_t g_pending = 0;
// Requests to end are handed to the loop also while no loop runs, when the
// program has said it runs one soon (see glx_SignalDeferRequests).
volatile sig_atomic_t g_defer = 0;
int g_pipe[2] = {-1, -1};
GlxSignalHandler g_handler = nullptr;
QSocketNotifier* g_notifier = nullptr;

void say(const char* text) {
    if (!text) return;
    ssize_t n = write(2, text, std::strlen(text));
    (void)n;
}

[[noreturn]] void end_now(int sig) {
    const Watched& w = g_watched[sig > 0 && sig < kMaxSignal ? sig : 0];
    say(w.text);
    _exit(w.status);
}

void on_signal(int sig, siginfo_t* info, void*) {
    if (g_pending) end_now(sig);                 // a second fault: no more tries
    g_pending = sig;
    // Sent by another process (kill): nothing of ours is broken at this
    // point, so the loop can take it.  Our own fault or abort: it cannot.
    bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != getpid();
    if (sig > 0 && sig < kMaxSignal && g_watched[sig].request) sent = true;
    bool request = sig > 0 && sig < kMaxSignal && g_watched[sig].request;
    bool loop_soon = glx__loop_depth > 0 || (request && g_defer > 0);
    if (sent && loop_soon && g_pipe[1] >= 0 && g_handler) {
        char c = static_cast<char>(sig);
        ssize_t n = write(g_pipe[1], &c, 1);
        (void)n;
        return;
    }
    end_now(sig);
}

void ensure_notifier() {
    if (g_notifier) return;
    glx_UiStart();
    if (pipe(g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    for (int fd : g_pipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
        char c = 0;
        ssize_t n = read(g_pipe[0], &c, 1);
        (void)n;
        g_notifier->setEnabled(false);
        if (g_handler) g_handler(g_pending);
    });
}

// The fatal message of the platform while the user interface starts: the
// display could not be opened.
const char* g_program = "kavaleer";
bool g_starting = false;
void start_messages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtFatalMsg || !g_starting) {
        QByteArray m = msg.toLocal8Bit();
        say(m.constData());
        say("\n");
        return;
    }
    say("Cannot start ");
    say(g_program);
    say(": the display could not be opened (");
    QByteArray m = msg.toLocal8Bit();
    say(m.constData());
    say(")\n");
    _exit(2);
}

}  // namespace

static int watch(int sig, const char* text, int status, bool request) {
    if (sig <= 0 || sig >= kMaxSignal) return -1;
    ensure_notifier();
    g_watched[sig].text = text;
    g_watched[sig].status = status;
    g_watched[sig].request = request;
    // The handler may run because the stack overflowed: it runs on a stack
    // of its own.
    static char* alt_stack = nullptr;
    if (!alt_stack) {
        size_t size = 1 << 16;
        alt_stack = new char[size];
        stack_t ss{};
        ss.ss_sp = alt_stack;
        ss.ss_size = size;
        sigaltstack(&ss, nullptr);
    }
    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    return sigaction(sig, &sa, nullptr) == 0 ? 0 : -1;
}

int glx_SignalWatch(int sig, const char* text, int status) { return watch(sig, text, status, false); }
int glx_SignalWatchRequest(int sig, int status) { return watch(sig, nullptr, status, true); }

void glx_SignalSetHandler(GlxSignalHandler handler) { g_handler = handler; }
void glx_SignalDeferRequests(int on) {
    if (on) g_defer = g_defer + 1;
    else if (g_defer > 0) g_defer = g_defer - 1;
}
int glx_SignalPending() { return g_pending; }

void glx_UiStartOrExit(const char* program) {
    if (glx_UiIsStarted()) return;
    g_program = program && program[0] ? program : "kavaleer";
    g_starting = true;
    QtMessageHandler old = qInstallMessageHandler(start_messages);
    glx_UiStart();
    qInstallMessageHandler(old);
    g_starting = false;
}
