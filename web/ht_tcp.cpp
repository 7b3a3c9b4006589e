// ht_tcp.cpp - connects, host cache, accept and the local host's name.
#include "web/ht_tcp.h"

#include "web/ht_access.h"
#include "web/ht_parse.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// Resolves host names and dotted addresses, connects to them or accepts a connection within a time
// limit, and remembers resolved hosts with a weight for each address. HTDoConnect drives the main
// path: it cuts the host out of the URL, HTParseInet splits off a port, and HTGetHostByName
// answers from the cache or through a helper thread. The time or failure of a connect to a host
// with several addresses goes back into the weights, and the lowest weight picks the next address.
// The cache and the names are file-wide state without a lock; the helper thread works only on its
// own Lookup record.
int HTTimeout = 30;
const int HTCacheLimit = 512;

static HTList* g_cache = nullptr;
// Counts hosts ever added and does not go down on a removal, so it is not the cache's present
// size.
static int g_added = 0;
static char* g_host_name = nullptr;
static char* g_mail_address = nullptr;
// Null means that system_resolve does the look-ups.
static int (*g_resolver)(const char*, in_addr*, int) = nullptr;

// The share of the old weight that a new measurement leaves in place; the measurement itself
// counts for the rest, about 0.28.
static const float kSmooth = 0.71653134f;
// Addresses not used in a connect lose a tenth of their weight each time, so one that failed
// slowly becomes eligible again.
static const float kDecay = 0.9f;

const char* HTErrnoString() { return std::strerror(errno); }

int HTInetStatus(const char* where) {
    // Copied first, because the trace call may change errno before the value is returned.
    int e = errno;
    HTTrace("TCP errno... %d after call to %s() failed.\n............ %s\n", e, where, std::strerror(e));
    return -e;
}

const char* HTInetString(const sockaddr_in* sin) {
    static char buf[16];
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buf;
}

void HTTCPSetResolver(int (*resolve)(const char*, in_addr*, int)) { g_resolver = resolve; }

static int system_resolve(const char* host, in_addr* out, int max) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return -1;
    int n = 0;
    for (addrinfo* a = res; a && n < max; a = a->ai_next) {
        in_addr addr = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        bool dup = false;
        // The count becomes the host's number of homes, which sets how many connects are tried, so
        // a repeated address must not be counted twice.
        for (int i = 0; i < n; i++) dup = dup || out[i].s_addr == addr.s_addr;
        if (!dup) out[n++] = addr;
    }
    freeaddrinfo(res);
    return n > 0 ? n : -1;
}

// A name look-up runs in a helper thread so that the wait for it can end:
// the caller waits on a pipe in tenths of a second, asking the fetch's poll
// function (Stop) each time, and gives up after HTTimeout seconds.  A
// look-up given up on finishes on its own; whichever side lets go last
// frees the record.
struct Lookup {
    // One reference belongs to the waiting caller and one to the helper thread.
    std::atomic<int> refs{2};
    // Set after count and addrs are filled; the caller may read those two only once it sees this
    // as true.
    std::atomic<bool> done{false};
    int (*resolve)(const char*, in_addr*, int) = nullptr;
    // A copy, because a look-up that was given up on can outlive the caller's string.
    std::string host;
    in_addr addrs[16]{};
    int count = -1;
    // The thread writes to the second descriptor and the caller waits on the first.
    int pipe_fds[2] = {-1, -1};
};

static void lookup_release(Lookup* l) {
    // fetch_sub returns the value before the subtraction, so 1 marks the last holder; the other
    // side returns without touching the record again.
    if (l->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Both ends stay open until the last holder lets go, so a late write by the thread cannot hit
    // a closed or reused descriptor.
    close(l->pipe_fds[0]);
    close(l->pipe_fds[1]);
    delete l;
}

static void lookup_run(Lookup* l) {
    l->count = l->resolve(l->host.c_str(), l->addrs, 16);
    // Must come before the write: the byte wakes the caller, which then tests this flag.
    l->done.store(true, std::memory_order_release);
    char c = 1;
    ssize_t n = write(l->pipe_fds[1], &c, 1);
    (void)n;
    lookup_release(l);
}

// Fills up to max addresses: their count, -1 when the name is unknown,
// HT_LOOKUP_TIMEOUT, or HT_INTERRUPTED after a Stop.
static int interruptible_resolve(int (*resolve)(const char*, in_addr*, int), const char* host, in_addr* out,
                                 int max) {
    Lookup* l = new (std::nothrow) Lookup;
    if (!l) return -1;
    l->resolve = resolve;
    l->host = host;
    if (pipe2(l->pipe_fds, O_CLOEXEC) != 0) {
        // Deleted directly, since lookup_release would close descriptors that were never opened.
        delete l;
        return resolve(host, out, max);      // no pipe: the look-up as it is
    }
    try {
        std::thread(lookup_run, l).detach();
    } catch (...) {
        // The thread never started, so its reference is taken back and the release below closes
        // the pipe and frees the record.
        l->refs.store(1);
        lookup_release(l);
        return resolve(host, out, max);      // no thread: the look-up as it is
    }
    int w = HTWaitSocket(l->pipe_fds[0], POLLIN, HTTimeout);
    int result;
    // The flag decides, not the wait's result, so an answer that arrives just as the wait ends is
    // still used.
    if (l->done.load(std::memory_order_acquire)) {
        result = l->count;
        // A failed look-up has count -1, so nothing is copied and the -1 is returned.
        for (int i = 0; i < result && i < max && i < 16; i++) out[i] = l->addrs[i];
        if (result > max) result = max;
    } else {
        // Anything but a stop counts as a time-out here, including a failed poll.
        result = w == HT_INTERRUPTED ? int(HT_INTERRUPTED) : int(HT_LOOKUP_TIMEOUT);
        HTTrace("HostByName.. %s looking up `%s'\n", result == HT_INTERRUPTED ? "Interrupted" : "Timed out", host);
    }
    // The record may be gone after this, so the result and the addresses are copied out before it.
    lookup_release(l);
    return result;
}

HTHostElement* HTTCPCacheFind(const char* host) {
    if (!g_cache || !host) return nullptr;
    std::string h = host;
    size_t colon = h.find(':');
    // A port is not part of the key: "host:8080" finds the entry for "host".
    if (colon != std::string::npos) h.resize(colon);
    // Entries are compared by atom pointer, which relies on equal names giving the same atom.
    HTAtom* atom = HTAtom_for(h.c_str());
    // HTList_nextObject moves the pointer it is given, so the walk uses a copy and leaves g_cache
    // at the head.
    HTList* cur = g_cache;
    while (void* o = HTList_nextObject(&cur))
        if (static_cast<HTHostElement*>(o)->host == atom) return static_cast<HTHostElement*>(o);
    return nullptr;
}

int HTTCPCacheCount() { return HTList_count(g_cache); }

// Does not look for an existing entry of the same host; HTGetHostByName calls it only after a
// failed find. The list keeps the returned record, which is valid until it is removed.
HTHostElement* HTTCPCacheAddElement(HTAtom* host, const in_addr* addrs, int count) {
    if (!host || !addrs || count <= 0) {
        HTTrace("HostCache... Bad argument to add to cache\n");
        return nullptr;
    }
    HTHostElement* e = static_cast<HTHostElement*>(std::calloc(1, sizeof(HTHostElement)));
    if (!e) HT_outOfMemory("MyHTTCP", "HTTCPCacheAddElement");
    // The extra slot stays zero and ends the list with a null pointer.
    e->addrlist = static_cast<char**>(std::calloc((size_t)count + 1, sizeof(char*)));
    // All addresses share one block and addrlist points into it: with 4-byte addresses the third
    // begins at offset 8. Only the block's start may be freed.
    char* block = static_cast<char*>(std::calloc((size_t)count + 1, sizeof(in_addr)));
    // Weights start at zero, so an untried address is preferred to one with a positive weight.
    e->weights = static_cast<float*>(std::calloc((size_t)count, sizeof(float)));
    if (!e->addrlist || !block || !e->weights) HT_outOfMemory("MyHTTCP", "HTTCPCacheAddElement");
    for (int i = 0; i < count; i++) {
        e->addrlist[i] = block + i * sizeof(in_addr);
        std::memcpy(e->addrlist[i], &addrs[i], sizeof(in_addr));
    }
    e->host = host;
    e->homes = count;
    e->addr_length = (int)sizeof(in_addr);
    if (!g_cache) g_cache = HTList_new();
    HTList_addObject(g_cache, e);
    g_added++;
    if (count == 1) HTTrace("HostCache... Adding single-homed host `%s'\n", HTAtom_name(host));
    else HTTrace("HostCache... Adding host `%s' with %d homes\n", HTAtom_name(host), count);
    return e;
}

// Frees the record with all its arrays, so pointers from HTTCPCacheFind or HTTCPCacheAddElement to
// this entry are dead afterwards.
void HTTCPCacheRemoveElement(HTHostElement* e) {
    if (!g_cache) {
        HTTrace("HostCache... Remove not done, no cache\n");
        return;
    }
    if (!e) return;
    HTTrace("HostCache... Remove `%s' from cache\n", HTAtom_name(e->host));
    HTList_removeObject(g_cache, e);
    // The first address pointer is the start of the shared block, so this releases all the
    // addresses and must precede the release of addrlist.
    std::free(e->addrlist ? e->addrlist[0] : nullptr);
    std::free(e->addrlist);
    std::free(e->weights);
    std::free(e);
}

void HTTCPCacheRemoveHost(const char* host) {
    if (!g_cache) {
        std::fprintf(stderr, "HostCache... Remove host not done, no cache\n");
        return;
    }
    // An unknown host gives a null entry, which the removal ignores.
    HTTCPCacheRemoveElement(HTTCPCacheFind(host));
}

void HTTCPCacheGarbage() {
    if (!g_cache) {
        HTTrace("HostCache... Garbage collection not done, no cache\n");
        return;
    }
    // The fewest hits; among equals the last in list order (the oldest).
    HTHostElement* pick = nullptr;
    // Entries with more than 30000 hits are not candidates; when no entry qualifies, nothing is
    // removed.
    unsigned least = 30000;
    HTList* cur = g_cache;
    while (void* o = HTList_nextObject(&cur)) {
        HTHostElement* e = static_cast<HTHostElement*>(o);
        if (e->hits <= least) {
            least = e->hits;
            pick = e;
        }
    }
    if (pick) HTTCPCacheRemoveElement(pick);
}

// Judges the address that the entry's home index names, so it must run after the connect and
// before the next look-up can move that index. A lower weight is better.
void HTTCPAddrWeights(const char* host, long delta) {
    if (!g_cache) {
        std::fprintf(stderr, "HostCache... Weights not calculated, no cache\n");
        return;
    }
    HTHostElement* e = HTTCPCacheFind(host);
    if (!e) {
        HTTrace("HostCache... Weights not calculated, host not found in cache: `%s'\n", host);
        return;
    }
    for (int i = 0; i < e->homes; i++) {
        if (i == e->home) {
            // From weight 0, a failure counted as 600 gives about 170.1; a later success after 1
            // second brings that down to about 122.2.
            e->weights[i] = (1 - kSmooth) * (float)delta + kSmooth * e->weights[i];
            HTTrace("AddrWeights. Home %d has weight %4.2f\n", i, (double)e->weights[i]);
        } else {
            e->weights[i] = e->weights[i] * kDecay;
        }
    }
}

// Writes only the address into sin and returns the number of homes, or a negative value or
// stop/time-out status. Failed look-ups are not cached, so the next call asks the resolver again.
int HTGetHostByName(const char* host, sockaddr_in* sin, int keep_home) {
    HTAtom* atom = HTAtom_for(host);
    if (!g_cache) g_cache = HTList_new();
    HTHostElement* e = HTTCPCacheFind(host);
    if (e) {
        HTTrace("HostByName.. Host `%s' found in cache.\n", host);
        // With keep_home set, the address chosen last time is used again.
        if (e->homes > 1 && !keep_home) {
            // Starts above the weights in use, and the strict comparison keeps the first of
            // equals: weights 170.1, 0, 0 choose home 1.
            float min = 1e30f;
            for (int i = 0; i < e->homes; i++)
                if (e->weights[i] < min) {
                    min = e->weights[i];
                    e->home = i;
                }
        }
        // Only finds in the cache count; a new entry starts at 0 hits and so is an early candidate
        // for removal.
        e->hits++;
    } else {
        in_addr addrs[16];
        int n = interruptible_resolve(g_resolver ? g_resolver : system_resolve, host, addrs, 16);
        if (n == HT_INTERRUPTED || n == HT_LOOKUP_TIMEOUT) return n;
        if (n <= 0) {
            HTTrace("HostByName.. Can't find internet node name `%s'.\n", host);
            return -1;
        }
        // Once the limit's worth of hosts has ever been added, every new
        // host takes the place of the least used one.
        if (g_added >= HTCacheLimit) HTTCPCacheGarbage();
        e = HTTCPCacheAddElement(atom, addrs, n);
        if (!e) return -1;
    }
    // A new entry has home 0 from calloc, so its first address is used first.
    std::memcpy(&sin->sin_addr, e->addrlist[e->home], (size_t)e->addr_length);
    return e->homes;
}

// Returns 0 for a numeric address and the number of homes for a name. The port in sin is
// overwritten only when the text carries one, so the caller sets its default beforehand.
int HTParseInet(sockaddr_in* sin, const char* str, int keep_home) {
    if (!str) return -1;
    std::string host = str;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        const char* port = host.c_str() + colon + 1;
        if (!std::isdigit((unsigned char)*port)) {
            HTTrace("ParseInet... No port indicated\n");
            return -1;
        }
        char* end = nullptr;
        long p = std::strtol(port, &end, 10);
        // Trailing text such as "80x" leaves end before the terminator, and a number too large for
        // strtol comes back as LONG_MAX, so both are refused.
        if (*end || p <= 0 || p > 65535) return -1;   // a port is a number below 65536
        sin->sin_port = htons((unsigned short)p);
        host.resize(colon);
    }
    int result = 0;
    if (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos) {
        if (inet_pton(AF_INET, host.c_str(), &sin->sin_addr) != 1) return -1;
    } else {
        if (host.empty()) return -1;
        int n = HTGetHostByName(host.c_str(), sin, keep_home);
        // Tested ahead of the general failure so that HTDoConnect can tell a stop and a time-out
        // from an unknown name.
        if (n == HT_INTERRUPTED || n == HT_LOOKUP_TIMEOUT) return n;
        if (n < 0) return -1;
        result = n;
    }
    HTTrace("ParseInet... Parsed address as port %d on %s\n", (int)ntohs(sin->sin_port), HTInetString(sin));
    return result;
}

// Returns 1 when the descriptor has an event, 0 after the time-out, -1 on a poll error, or
// HT_INTERRUPTED. A wait of 30 seconds is 300 slices of 100 ms; zero or negative seconds give a
// single slice.
int HTWaitSocket(int s, short events, int seconds) {
    long slices = (long)seconds * 10;
    for (long i = 0; i < slices || seconds <= 0; i++) {
        // Asked before each slice, so a stop wins even when the descriptor is already ready.
        if (fetch_state.on_poll && fetch_state.on_poll(s)) return HT_INTERRUPTED;
        pollfd p{s, events, 0};
        int r = poll(&p, 1, 100);
        // Error and hang-up events also count as ready, so the caller must find out the outcome
        // itself.
        if (r > 0) return 1;
        // A signal only ends the current slice, which still counts towards the time-out.
        if (r < 0 && errno != EINTR) return -1;
        if (seconds <= 0) break;
    }
    return 0;
}

// The host part of an address, without a user name and password.
static std::string host_of(const char* url) {
    char* h = HTParse(url, "", URL_PART_HOST);
    std::string host = h ? h : "";
    std::free(h);
    // The last @ is taken, so a password containing one is dropped whole: "user:a@b@host:80" gives
    // "host:80". The port stays for HTParseInet.
    size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    return host;
}

static void close_socket(HTNetInfo* net) {
    if (net->socket >= 0 && close(net->socket) < 0) HTErrorSys(net->request, HTERR_SYSTEM, ERR_FATAL, 0, "close");
    // Cleared even when close fails, so the same number is not closed again.
    net->socket = -1;
}

// One non-blocking connect with the time-out: 0, -1, or HT_INTERRUPTED.
static int timed_connect(HTNetInfo* net, const sockaddr_in* sin) {
    int s = net->socket;
    // Kept so that a connected socket returns to its earlier mode; the failure exits skip that
    // because HTDoConnect closes the socket.
    int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int r = connect(s, reinterpret_cast<const sockaddr*>(sin), sizeof *sin);
    if (r < 0 && errno == EINPROGRESS) {
        int w = HTWaitSocket(s, POLLOUT, HTTimeout);
        if (w == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (w == 0) {
            // A wait that runs out sets no errno, and HTDoConnect reads errno to classify the
            // failure.
            errno = ETIMEDOUT;
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // A refused connect also makes the socket ready, so the real outcome is fetched from
        // SO_ERROR.
        if (w < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return -1;
        if (err) {
            errno = err;
            return -1;
        }
        r = 0;
    }
    fcntl(s, F_SETFL, flags);
    return r < 0 ? -1 : 0;
}

// On 0 the connected socket is in net->socket; on any other result that field is -1. The optional
// peer receives the address in host byte order, the form HTDoAccept compares with.
int HTDoConnect(HTNetInfo* net, const char* url, unsigned short default_port, unsigned* peer, int keep_home) {
    std::string host = host_of(url);
    if (host.empty()) {
        HTErrorAdd(net->request, ERR_FATAL, 0, HTERR_NO_REMOTE_HOST, nullptr, 0, "HTDoConnect");
        return -1;
    }
    HTTrace("HTDoConnect. Looking up `%s'\n", host.c_str());
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(default_port);
    int status = -1;
    for (;;) {
        // Repeated for each attempt: the host is then in the cache, and without keep_home the
        // updated weights select the address to try.
        int homes = HTParseInet(&sin, host.c_str(), keep_home);
        if (homes == HT_INTERRUPTED) {
            status = HT_INTERRUPTED;
            break;
        }
        if (homes == HT_LOOKUP_TIMEOUT) {
            // The given-up look-up leaves no such code in errno, so it is set before the report.
            errno = ETIMEDOUT;
            HTErrorSys(net->request, HTERR_SYSTEM, ERR_FATAL, 0, "getaddrinfo");
            HTErrorAdd(net->request, ERR_FATAL, 0, HTERR_UNAVAILABLE, host.c_str(), (unsigned)host.size(),
                       "HTDoConnect");
            break;
        }
        if (homes < 0) {
            HTTrace("HTDoConnect. Can't locate remote host `%s'\n", host.c_str());
            HTErrorAdd(net->request, ERR_FATAL, 0, HTERR_UNAVAILABLE, host.c_str(), (unsigned)host.size(),
                       "HTDoConnect");
            break;
        }
        net->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (net->socket < 0) {
            HTErrorSys(net->request, HTERR_SYSTEM, ERR_FATAL, 0, "socket");
            break;
        }
        if (peer) *peer = ntohl(sin.sin_addr.s_addr);
        HTTrace("HTDoConnect. Created socket number %d\n", net->socket);
        time_t start = std::time(nullptr);
        int r = timed_connect(net, &sin);
        if (r == HT_INTERRUPTED) {
            close_socket(net);
            status = HT_INTERRUPTED;
            break;
        }
        long secs = (long)(std::time(nullptr) - start);
        if (r == 0) {
            if (homes > 1) HTTCPAddrWeights(host.c_str(), secs);
            status = 0;
            break;
        }
        // Saved at once, because the error report and the close below may change errno.
        int err = errno;
        if (homes > 1) {
            HTErrorSys(net->request, HTERR_SYSTEM, ERR_NON_FATAL, 0, "connect");
            // The penalty is added to the seconds spent. Unreachable or refusing hosts cost 600,
            // other errors 1200, so from weight 0 they reach about 170 and 340.
            secs += (err == ECONNREFUSED || err == ETIMEDOUT || err == ENETUNREACH || err == EHOSTUNREACH ||
                     err == EHOSTDOWN) ? 600 : 1200;
            close_socket(net);
            HTTCPAddrWeights(host.c_str(), secs);
            // With 3 homes the counter passes this test at 0 and 1 and stops at 2, which makes
            // three attempts in all.
            if (net->address_count++ < homes - 1) continue;
            HTTrace("HTDoConnect. None of the %d addresses on multi-homed host is accessible\n", homes);
            break;
        }
        errno = err;
        HTErrorSys(net->request, HTERR_SYSTEM, ERR_FATAL, 0, "connect");
        // A connection the host never took: it did not answer in time.
        if (err == ETIMEDOUT) HTErrorAdd(net->request, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTDoConnect");
        // A single-homed or numeric host leaves the cache (a numeric one
        // was never in it; without a cache the removal says so).
        HTTCPCacheRemoveHost(host.c_str());
        close_socket(net);
        break;
    }
    // Reset on every exit from the loop, so the next connect gets its full number of attempts.
    net->address_count = 0;
    if (status != 0) net->socket = -1;
    return status;
}

// Expects a listening socket in net->socket and leaves it open; the accepted socket is returned
// and belongs to the caller.
int HTDoAccept(HTNetInfo* net, unsigned expected_peer) {
    if (net->socket < 0) {
        HTTrace("HTDoAccept.. Bad socket number\n");
        return -1;
    }
    // Waits (up to the time-out, Stop interrupts) instead of thirty tries
    // in a row; a connection from any host but the expected one is closed.
    time_t deadline = std::time(nullptr) + HTTimeout;
    while (std::time(nullptr) <= deadline) {
        // Waits one second at a time so that the deadline is checked again between waits.
        int w = HTWaitSocket(net->socket, POLLIN, 1);
        if (w == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (w < 0) break;
        if (w == 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int s = accept(net->socket, reinterpret_cast<sockaddr*>(&from), &len);
        if (s < 0) {
            HTErrorSys(net->request, HTERR_SYSTEM, ERR_WARN, 1, "accept");
            continue;
        }
        // An expected_peer of 0 admits any host. Both sides are in host byte order.
        if (expected_peer && ntohl(from.sin_addr.s_addr) != expected_peer) {
            close(s);
            continue;
        }
        HTTrace("HTDoAccept.. Accepted new socket %d\n", s);
        return s;
    }
    HTTrace("HTDoAccept.. Timed out, no connection!\n");
    HTErrorAdd(net->request, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTDoAccept");
    return -1;
}

static void normalise_name(char* name) {
    for (char* p = name; *p; p++) *p = (char)std::tolower((unsigned char)*p);
    size_t n = std::strlen(name);
    if (n && name[n - 1] == '.') name[n - 1] = 0;
}

const char* HTHostName() {
    // The stored name is returned without asking the system again; the string stays owned here,
    // and HTSetHostName replaces it.
    if (g_host_name) return *g_host_name ? g_host_name : nullptr;
    char name[65] = {0};
    // The length is one less than the zeroed buffer, so the name stays terminated even when it is
    // cut.
    if (gethostname(name, 64) != 0) {
        HTTrace("HostName.... Can't get host name\n");
        return nullptr;
    }
    HTTrace("HostName.... Local host name is  `%s'\n", name);
    HTSACopy(&g_host_name, name);
    // A name without a dot is completed from the first "domain" line that has a value: "box" and
    // "example.org" make "box.example.org".
    if (!std::strchr(name, '.')) {
        if (FILE* fp = std::fopen("/etc/resolv.conf", "r")) {
            char line[80];
            while (std::fgets(line, sizeof line, fp)) {
                if (strncasecomp(line, "domain", 6) != 0) continue;
                char* p = line + 6;
                while (*p == ' ' || *p == '\t') p++;
                // The value ends at the first blank or line end, so trailing text is left out.
                size_t len = std::strcspn(p, " \t\r\n");
                if (!len) continue;
                std::string full = std::string(name) + "." + std::string(p, len);
                HTSACopy(&g_host_name, full.c_str());
                break;
            }
            std::fclose(fp);
        }
    }
    if (!std::strchr(g_host_name, '.')) {
        std::fprintf(stderr, " HostName .... Can't get\n");
        return nullptr;
    }
    normalise_name(g_host_name);
    HTTrace("HostName.... Full host name is `%s'\n", g_host_name);
    return g_host_name;
}

// Returns a heap copy that the caller frees: "box.example.org" gives "example.org", and a name
// without a dot is returned whole.
char* HTGetDomainName() {
    const char* h = HTHostName();
    if (!h) return nullptr;
    const char* dot = std::strchr(h, '.');
    return strdup(dot ? dot + 1 : h);
}

void HTSetHostName(const char* name) {
    if (!name || !*name) {
        HTTrace("SetHostName. Bad argument ignored\n");
        return;
    }
    // Once set, HTHostName returns this name and does not ask the system.
    HTSACopy(&g_host_name, name);
    normalise_name(g_host_name);
}

void HTSetMailAddress(const char* address) {
    if (!address || !*address) {
        HTTrace("SetMailAddress. Bad argument ignored\n");
        return;
    }
    HTSACopy(&g_mail_address, address);
}

const char* HTGetMailAddress() { return nullptr; }

// Returns a heap string for the caller to free. NI_NAMEREQD makes an address without a name fail
// instead of coming back as digits.
char* HTGetPeerName(int s) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    char host[NI_MAXHOST];
    if (getpeername(s, reinterpret_cast<sockaddr*>(&sin), &len) < 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&sin), len, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        HTTrace("TCP......... Can't find internet node name for peer!!\n");
        return nullptr;
    }
    HTTrace("TCP......... Peer name is `%s'\n", host);
    return strdup(host);
}

// Status is 0 on success, -3 when no digit comes first and -4 when the value exceeds maximum.
// Without a digit the cursor stays put; on excess it stands after the digit that went over, so
// "999999" with maximum 255 stops after the third 9.
unsigned HTParseDecimal(int* status, const char** cursor, unsigned maximum) {
    const char* p = *cursor;
    if (!std::isdigit((unsigned char)*p)) {
        *status = -3;
        return 0;
    }
    // The value is checked after each digit, so it is at most maximum before the next
    // multiplication and cannot overflow 64 bits.
    unsigned long long v = 0;
    while (std::isdigit((unsigned char)*p)) {
        v = v * 10 + (unsigned)(*p++ - '0');
        if (v > maximum) {
            *status = -4;
            *cursor = p;
            return 0;
        }
    }
    *cursor = p;
    *status = 0;
    return (unsigned)v;
}
