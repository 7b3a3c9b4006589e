// glx_signal.cpp - fatal signals: a request to end or a signal another
// process sent is recorded by a minimal handler and handed to the program
// from its event loop; a fault of the program itself is handed to the
// program from the handler, on a stack of its own, so that it can still
// tell the user and offer to save; the start that ends with status 2 when
// the display cannot be opened.
//
// Invariants: for recorded signals the handler only reads and writes
// sig_atomic_t variables and calls write() and _exit(); their program
// handler runs from a socket notifier on the loop's thread.  A fault runs
// the program handler inside the signal handler only on the loop's thread
// while a loop runs, with room left on the signal stack; anywhere else it
// ends the process at once.
#include "kit/glx_signal.h"
#include "kit/glx_event.h"
#include "kit/glx_ui_internal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kMaxSignal = 65;
// The signal stack: the program's handler of a fault runs on it (message
// boxes, nested loops, the save-as dialog, the writer), so it is as large
// as a thread's stack; each fault inside that handler enters it again
// further down, until less than kMinRoom is left.
constexpr size_t kSignalStack = size_t(32) << 20;
constexpr size_t kMinRoom = size_t(1) << 20;

struct Watched {
    const char* text = nullptr;
    int status = 255;
    bool request = false;      // a request to end, never a fault of ours
};
// Process-wide, as signal dispositions are.
Watched g_watched[kMaxSignal];
volatile sig_atomic_t g_pending = 0;
// Requests to end are handed to the loop also while no loop runs, when the
// program has said it runs one soon (see glx_SignalDeferRequests).
volatile sig_atomic_t g_defer = 0;
int g_pipe[2] = {-1, -1};
GlxSignalHandler g_handler = nullptr;
QSocketNotifier* g_notifier = nullptr;
pid_t g_loop_thread = 0;           // the kit's thread (the loop's)
char* g_stack = nullptr;           // the signal stack
size_t g_stack_size = 0;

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

// Whether the program's handler may run here for a fault: on the loop's
// thread while a loop runs (the program's windows exist and can take a
// nested loop), with room on the signal stack for it.
bool can_hand_over(const void* here) {
    if (!g_handler || glx__loop_depth <= 0) return false;
    if (pid_t(syscall(SYS_gettid)) != g_loop_thread) return false;
    auto at = reinterpret_cast<uintptr_t>(here), base = reinterpret_cast<uintptr_t>(g_stack);
    if (g_stack && at >= base && at < base + g_stack_size && at - base < kMinRoom) return false;
    return true;
}

void on_signal(int sig, siginfo_t* info, void*) {
    const bool request = sig > 0 && sig < kMaxSignal && g_watched[sig].request;
    // Sent by another process (kill): nothing of ours is broken at this
    // point, so the loop can take it; so is a request to end.  The loop
    // takes it also while none runs when the program has said it looks at
    // events again soon (glx_SignalDeferRequests).
    const bool sent =
        request || (info && (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != getpid());
    if (sent) {
        if (g_pending) end_now(sig);             // a second one while the first is handled
        g_pending = sig;
        const bool loop_soon = glx__loop_depth > 0 || (request && g_defer > 0);
        if (loop_soon && g_pipe[1] >= 0 && g_handler) {
            char c = static_cast<char>(sig);
            ssize_t n = write(g_pipe[1], &c, 1);
            (void)n;
            return;
        }
        end_now(sig);
    }
    // Our own fault or abort: the instruction cannot be run again, so the
    // handler never returns.  The text goes to the standard error first
    // (it stays when nothing more can be done); the program's handler
    // then runs here and ends the process.  A fault inside it enters again
    // (the handler is not blocked while it runs) until the stack is used up.
    say(g_watched[sig > 0 && sig < kMaxSignal ? sig : 0].text);
    int here = 0;
    if (can_hand_over(&here)) g_handler(sig);
    _exit(g_watched[sig > 0 && sig < kMaxSignal ? sig : 0].status);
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
// display could not be opened.  The platform's reason goes out as it came,
// then the program's own line "Cannot start <program>.", and the process
// ends with status 2 (the platform would abort after this message).
const char* g_program = "kavaleer";
bool g_starting = false;
void start_messages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtFatalMsg || !g_starting) {
        QByteArray m = msg.toLocal8Bit();
        say(m.constData());
        say("\n");
        return;
    }
    QByteArray m = msg.toLocal8Bit();
    say(m.constData());
    say("\n");
    say("Cannot start ");
    say(g_program);
    say(".\n");
    _exit(2);
}

}  // namespace

static int watch(int sig, const char* text, int status, bool request) {
    if (sig <= 0 || sig >= kMaxSignal) return -1;
    ensure_notifier();
    g_watched[sig].text = text;
    g_watched[sig].status = status;
    g_watched[sig].request = request;
    if (!g_loop_thread) g_loop_thread = pid_t(syscall(SYS_gettid));
    // The handler may run because the stack overflowed, and a fault's
    // handler runs the program's: it runs on a large stack of its own.
    if (!g_stack) {
        void* m = mmap(nullptr, kSignalStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m != MAP_FAILED) {
            g_stack = static_cast<char*>(m);
            g_stack_size = kSignalStack;
            stack_t ss{};
            ss.ss_sp = g_stack;
            ss.ss_size = g_stack_size;
            sigaltstack(&ss, nullptr);
        }
    }
    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sigemptyset(&sa.sa_mask);
    // Not blocked while it runs: a fault inside the program's handler
    // enters it again instead of killing the process unseen.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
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
