// The network loaders against real servers on the loopback interface,
// started by the tests: Python's http.server, a scripted HTTP server for
// the edge cases (relative and hostile redirections, a cut body, Basic
// authorisation, an endless header, a server that never answers) and a
// scripted gopher server.  Also the host cache, the line readers and the
// balanced tree by small tables.
#include <gtest/gtest.h>

#include "web/ht_anchor.h"
#include "web/ht_http.h"
#include "web/ht_socket.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/wwwlib/ht_btree.h"
#include "web/wwwlib/ht_error.h"
#include "web_fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
using namespace webt;

std::string Dir() {
    const char* t = std::getenv("TMPDIR");
    return t ? t : "/tmp";
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A server program started for one test: its port is the first line it
// prints; it is killed at the end.
struct Server {
    pid_t pid = -1;
    int port = 0;
    explicit Server(std::vector<std::string> args, bool port_in_banner = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        // The request log goes nowhere (a closed pipe would end the server).
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1) {
            if (c == '\n') {
                if (!port_in_banner) break;
                size_t at = line.find(" port ");
                if (at != std::string::npos) {
                    line = line.substr(at + 6);
                    break;
                }
                line.clear();
                continue;
            }
            line += c;
        }
        port = std::atoi(line.c_str());
        close(fds[0]);
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Debian's interpreter when present (a user's shims may start slowly).
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::string Script(const char* name) { return std::string(KV_WEB_SERVERS) + "/" + name; }

struct Started {
    Started() {
        if (!www_started()) {
            setenv("TMP", Dir().c_str(), 1);
            www_init(nullptr, nullptr, nullptr);
        }
        HTNet_registerLoaders();
        HTAccessInit();   // the loaders join a table made before them
        HTAlertSetSilent(1);
        HTTimeout = 2;
    }
    ~Started() {
        HTAlertSetSilent(0);
        HTTimeout = 30;
    }
};

// One mode-1 fetch into a fresh local file: the result, the file's text
// (or "(none)" when no file is left) and the error texts.
struct Got {
    int result;
    std::string body;
    std::string errors;
    std::string type;
};
Got Fetch(const std::string& url) {
    std::string dest = Dir() + "/kv-net-fetched";
    std::remove(dest.c_str());
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    rec.local_file = strdup(dest.c_str());
    Got g;
    g.result = www_fetch(1, &rec);
    struct stat st;
    g.body = stat(dest.c_str(), &st) == 0 ? Slurp(dest) : "(none)";
    char* e = HTErrorText(www_request);
    g.errors = e ? e : "";
    std::free(e);
    g.type = rec.content_type ? rec.content_type : "";
    std::free(rec.local_file);
    std::free(rec.address);
    std::remove(dest.c_str());
    return g;
}

TEST(Http, DocumentsFromPythonsServer) {
    Started s;
    std::string root = Dir() + "/kv-net-root";
    mkdir(root.c_str(), 0700);
    std::string deck(70000, 'x');
    for (size_t i = 0; i < deck.size(); i++) deck[i] = (char)(i * 7 % 256);   // CR and LF bytes among them
    std::ofstream(root + "/deck.zeb", std::ios::binary) << deck;
    std::ofstream(root + "/note.txt", std::ios::binary) << "a\r\nb\r\n";
    Server srv({Python(), "-u", "-m", "http.server", "--bind", "127.0.0.1", "-d", root, "0"}, true);
    ASSERT_GT(srv.port, 0);
    Got g = Fetch(srv.Url("http", "/deck.zeb"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_TRUE(g.body == deck);   // binary: every byte, CR bytes included
    g = Fetch(srv.Url("http", "/note.txt"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "a\r\nb\r\n");
    EXPECT_EQ(g.type, "text/plain");
    g = Fetch(srv.Url("http", "/missing.zeb"));
    EXPECT_EQ(g.result, 0);
    EXPECT_NE(g.errors.find("Not found"), std::string::npos) << g.errors;
    EXPECT_EQ(g.body, "(none)");
}

TEST(Http, RequestLinesRedirectionsAndCuts) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    Got g = Fetch(srv.Url("http", "/echo"));
    ASSERT_EQ(g.result, 1) << g.errors;
    // The Host line names the server as the URL does (virtual hosts).
    EXPECT_EQ(g.body, "GET /echo HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(srv.port) +
                          "\r\nAccept: */*\r\nUser-Agent: www_test/1.0  libwww/unknown\r\n\r\n");

    struct Case {
        const char* path;
        int result;
        const char* body;      // the saved file, "(none)" when none is left
        const char* error;     // a text among the errors, or ""
    } cases[] = {
        {"/hello", 1, "hello", ""},
        {"/dir/rel", 1, "hello", "Found"},                          // relative Location
        {"/loop", 0, "(none)", "Too many redirections"},
        {"/to-file", 0, "(none)", "file:///etc/passwd"},             // never followed to file:
        {"/to-telnet", 0, "(none)", "telnet://"},
        {"/cut", 0, "(none)", "body cut after 10 of 1000 bytes"},   // nothing truncated kept
        {"/endless", 0, "(none)", "header too long"},
        {"/odd-status", 0, "(none)", "Bad or incomplete reply (HTTP/1.0 299 Odd)"},
        {"/nothing", 0, "(none)", "Not found"},
    };
    for (const Case& c : cases) {
        g = Fetch(srv.Url("http", c.path));
        EXPECT_EQ(g.result, c.result) << c.path << ": " << g.errors;
        EXPECT_EQ(g.body, c.body) << c.path;
        EXPECT_NE(g.errors.find(c.error), std::string::npos) << c.path << ": " << g.errors;
    }
    g = Fetch(srv.Url("http", "/binary"));
    std::string expect;
    for (int i = 0; i < 256; i++) expect += (char)i;
    expect += "\r\n\r\r\n\n";
    EXPECT_TRUE(g.body == expect);
}

TEST(Http, SilentServerAndDeadPortEndWithinTheTimeOut) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    auto t0 = std::chrono::steady_clock::now();
    Got g = Fetch("http://user:hunter2@127.0.0.1:" + std::to_string(srv.port) + "/silent");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(g.result, 0);
    EXPECT_LT(secs, 6.0);
    EXPECT_NE(g.errors.find("Connection timed out"), std::string::npos) << g.errors;
    EXPECT_EQ(g.errors.find("hunter2"), std::string::npos) << g.errors;   // no password shown
    // Nothing listens on a closed port: a clear error at once.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t len = sizeof sin;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sin), &len);
    close(probe);
    g = Fetch("http://u:pw9@127.0.0.1:" + std::to_string(ntohs(sin.sin_port)) + "/x");
    EXPECT_EQ(g.result, 0);
    EXPECT_NE(g.errors.find("Internal error"), std::string::npos) << g.errors;
    EXPECT_EQ(g.errors.find("pw9"), std::string::npos) << g.errors;
}

// The Stop button: the poll function answers "stop" while the server is
// silent; the load ends at once as interrupted.
int g_polls = 0;
int StopSoon(int) { return ++g_polls > 3; }

TEST(Http, StopInterruptsAWait) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    std::string dest = Dir() + "/kv-net-stopped";
    WwwFetch rec = {};
    std::string u = srv.Url("http", "/silent");
    rec.url = u.data();
    rec.local_file = strdup(dest.c_str());
    rec.on_poll = StopSoon;
    g_polls = 0;
    HTTimeout = 30;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(www_fetch(1, &rec), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
    struct stat st;
    EXPECT_NE(stat(dest.c_str(), &st), 0);
    std::free(rec.local_file);
    std::free(rec.address);
}

// Basic authorisation: the password prompt is answered by the test.
int g_prompts = 0;
const char* g_user = "alice";
const char* g_pass = "s3cret";
void Answer(const char* message, char** user, char** password) {
    g_prompts++;
    EXPECT_NE(std::string(message).find("decks"), std::string::npos);
    *user = g_user ? strdup(g_user) : nullptr;
    *password = strdup(g_pass);
}

int g_retries = 0;
int RetryYes(const char* q) {
    g_retries++;
    EXPECT_STREQ(q, "Authorization failed.  Retry?");
    return 1;
}

TEST(Http, BasicAuthorisation) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    HTTP_setPasswordPrompt(Answer, RetryYes);
    g_prompts = 0;
    Got g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "secret");
    EXPECT_EQ(g_prompts, 1);
    // A cancelled prompt is a failed load; so is a wrong password, asked
    // again a bounded number of times.
    g_user = nullptr;
    g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("Unauthorized access"), std::string::npos) << g.errors;
    g_user = "alice";
    g_pass = "wrong";
    g_prompts = 0;
    g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g_prompts, 3);
    EXPECT_EQ(g_retries, 2);
    EXPECT_EQ(g.errors.find("wrong"), std::string::npos);
    g_pass = "s3cret";
    // The library's trace shows the request, never the credentials in it.
    g_user = "alice";
    WWW_TraceFlag = 1;
    testing::internal::CaptureStderr();
    g = Fetch(srv.Url("http", "/auth"));
    WWW_TraceFlag = 0;
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_NE(trace.find("HTTP Tx"), std::string::npos);
    EXPECT_NE(trace.find("Authorization: (hidden)"), std::string::npos);
    EXPECT_EQ(trace.find("YWxpY2U6czNjcmV0"), std::string::npos);   // alice:s3cret
    HTTP_setPasswordPrompt(nullptr, nullptr);
}

TEST(Gopher, MenuTextAndBinaryFromAScriptedServer) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_gopher.py")});
    ASSERT_GT(srv.port, 0);
    Got g = Fetch(srv.Url("gopher", "/"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_NE(g.body.find("Welcome &lt;home&gt;"), std::string::npos) << g.body;
    std::string port = std::to_string(srv.port);
    EXPECT_NE(g.body.find("HREF=\"gopher://127.0.0.1:" + port + "/0about.txt\""), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("HREF=\"gopher://127.0.0.1:" + port + "/1sub%20dir\">Sub &amp; more</A>"),
              std::string::npos) << g.body;
    EXPECT_EQ(g.body.find("gopher://127.0.0.1:23"), std::string::npos);   // a terminal session: no link
    g = Fetch(srv.Url("gopher", "/0about.txt"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "line one\nline two\n");
    g = Fetch(srv.Url("gopher", "/9decks/one.zeb"));
    std::string expect;
    for (int i = 0; i < 256; i++) expect += (char)i;
    expect += "\r\n\r";
    EXPECT_TRUE(g.body == expect);
    g = Fetch(srv.Url("gopher", "/1cut"));   // a menu without its final "."
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
}

// ---- the host cache, by table ------------------------------------------------------------------
int ThreeHomes(const char* host, in_addr* out, int max) {
    if (std::strcmp(host, "multi.test") != 0 || max < 3) return -1;
    for (int i = 0; i < 3; i++) out[i].s_addr = htonl(0x7f000001u + (unsigned)i);
    return 3;
}
int AnyHost(const char*, in_addr* out, int) {
    out[0].s_addr = htonl(0x0a000001);
    return 1;
}

TEST(HostCache, WeightsLookupsAndTheLimit) {
    HTTCPSetResolver(ThreeHomes);
    sockaddr_in sin{};
    EXPECT_EQ(HTParseInet(&sin, "multi.test:8080", 0), 3);
    EXPECT_EQ(ntohs(sin.sin_port), 8080);
    EXPECT_STREQ(HTInetString(&sin), "127.0.0.1");
    HTHostElement* e = HTTCPCacheFind("multi.test");
    ASSERT_NE(e, nullptr);
    e->weights[0] = 1.0f;
    HTTCPAddrWeights("multi.test:8080", 600);
    EXPECT_FLOAT_EQ(e->weights[0], (1 - 0.71653134f) * 600 + 0.71653134f * 1.0f);
    EXPECT_FLOAT_EQ(e->weights[1], 0.0f);
    EXPECT_EQ(HTParseInet(&sin, "multi.test", 0), 3);   // the lightest address now
    EXPECT_STREQ(HTInetString(&sin), "127.0.0.2");
    EXPECT_EQ(e->hits, 1u);
    e->home = 0;
    EXPECT_EQ(HTParseInet(&sin, "multi.test", 1), 3);   // keep_home: the same address
    EXPECT_STREQ(HTInetString(&sin), "127.0.0.1");
    struct { const char* text; int result; } parse[] = {
        {"10.1.2.3", 0}, {"10.1.2.3:99", 0}, {"multi.test:", -1}, {"multi.test:http", -1},
        {"nowhere.test", -1}, {"10.1.2.3:99999", -1},
    };
    for (auto& p : parse) EXPECT_EQ(HTParseInet(&sin, p.text, 0), p.result) << p.text;
    EXPECT_EQ(HTTCPCacheFind("10.1.2.3"), nullptr);   // numeric hosts are never cached
    HTTCPSetResolver(AnyHost);
    for (int i = 0; i < 600; i++) {
        std::string h = "h" + std::to_string(i) + ".test";
        ASSERT_EQ(HTParseInet(&sin, h.c_str(), 0), 1);
    }
    EXPECT_LE(HTTCPCacheCount(), HTCacheLimit);
    EXPECT_NE(HTTCPCacheFind("multi.test"), nullptr);   // the most used stays
    HTTCPCacheRemoveHost("multi.test:80");
    EXPECT_EQ(HTTCPCacheFind("multi.test"), nullptr);
    HTTCPSetResolver(nullptr);
    struct { const char* text; unsigned max; int status; unsigned value; } dec[] = {
        {"123x", 1000, 0, 123}, {"x", 10, -3, 0}, {"70000", 65535, -4, 0},
    };
    for (auto& d : dec) {
        const char* cur = d.text;
        int st = 1;
        EXPECT_EQ(HTParseDecimal(&st, &cur, d.max), d.value) << d.text;
        EXPECT_EQ(st, d.status) << d.text;
    }
}

// ---- line readers over a socket pair, by table ----------------------------------------------
TEST(SocketInput, LinesStatusLinesAndCopies) {
    struct Case {
        std::string data;
        bool unfold;
        std::vector<std::string> lines;   // "(null)" for a null line
    } cases[] = {
        {"A: 1\r\n  2\r\nB: 3\r\n\r\n", true, {"A: 1  2", "B: 3", ""}},
        {"A: 1\r\n  2\r\n", false, {"A: 1", "  2", "(null)"}},
        {std::string("ab\0c\n", 5), false, {"(null)"}},
        {"lone\rcr\n", false, {"lone\rcr", "(null)"}},
        {"no end", false, {"no end", "(null)"}},
    };
    for (const Case& c : cases) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ASSERT_EQ(write(sv[1], c.data.data(), c.data.size()), (ssize_t)c.data.size());
        close(sv[1]);
        HTInputSocket* in = HTInputSocket_new(sv[0]);
        for (const std::string& want : c.lines) {
            char* l = c.unfold ? HTInputSocket_getUnfoldedLine(in) : HTInputSocket_getLine(in);
            EXPECT_EQ(l ? std::string(l) : "(null)", want) << c.data;
            std::free(l);
        }
        HTInputSocket_free(in);
        close(sv[0]);
    }
    // A text copy drops only the CR of CR LF; a dot-terminated copy ends
    // after the "." line and keeps it; one cut before it fails.
    struct Copy {
        std::string data;
        bool dot;
        std::string out;
        int status_sign;
    } copies[] = {
        {"a\r\nb\rc\r\n", false, "a\nb\rc\n", 1},
        {"a\n\nb\n.\nc\n", true, "a\n\nb\n.\n", 1},
        {".\nx\n.\n", true, ".\nx\n.\n", 1},
        {"a\nb\n", true, "a\nb\n", -1},
    };
    for (const Copy& c : copies) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ASSERT_EQ(write(sv[1], c.data.data(), c.data.size()), (ssize_t)c.data.size());
        close(sv[1]);
        HTInputSocket* in = HTInputSocket_new(sv[0]);
        std::string out;
        int ends = 0;
        HTStream* cap = NewCapture(&out, &ends);
        int r = c.dot ? HTCopyDotTerminated(in, cap) : HTCopyNoCR(in, cap);
        HTStream_free(cap);
        EXPECT_EQ(out, c.out) << c.data;
        EXPECT_EQ(r > 0 ? 1 : -1, c.status_sign) << c.data;
        HTInputSocket_free(in);
        close(sv[0]);
    }
}

// ---- the balanced tree -----------------------------------------------------------------------------
int CompareText(const void* a, const void* b) { return std::strcmp((const char*)a, (const char*)b); }

TEST(BalancedTree, WalksInOrderKeepingEqualsInArrivalOrder) {
    struct Case {
        std::vector<const char*> in;
        std::string order;
    } cases[] = {
        {{}, ""},
        {{"b", "a", "c"}, "a b c "},
        {{"x", "a", "x", "a"}, "a a x x "},
    };
    for (const Case& c : cases) {
        HTBTree* t = HTBTree_new(CompareText);
        std::vector<char*> owned;
        for (const char* s : c.in) {
            owned.push_back(strdup(s));
            HTBTree_add(t, owned.back());
        }
        std::string order;
        std::vector<void*> seen;
        for (HTBTElement* e = HTBTree_next(t, nullptr); e; e = HTBTree_next(t, e)) {
            order += (const char*)HTBTree_object(e);
            order += " ";
            seen.push_back(HTBTree_object(e));
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(HTBTree_count(t), (int)c.in.size());
        // Equal objects come in the order they were added.
        for (size_t i = 1; i < seen.size(); i++)
            if (std::strcmp((char*)seen[i - 1], (char*)seen[i]) == 0) {
                auto a = std::find(owned.begin(), owned.end(), seen[i - 1]);
                auto b = std::find(owned.begin(), owned.end(), seen[i]);
                EXPECT_LT(a, b);
            }
        HTBTree_freeAll(t);
    }
}

}  // namespace
