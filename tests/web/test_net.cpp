// The network loaders against real servers on the loopback interface,
// started by the tests: Python's http.server, a scripted HTTP server for
// the edge cases (relative and hostile redirections, a cut body, Basic
// authorisation, an endless header, a server that never answers) and a
// scripted gopher server.  Also the host cache, the line readers and the
// balanced tree by small tables.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include "web/ht_anchor.h"
#include "web/ht_ftp.h"
#include "web/ht_ftpdir.h"
#include "web/ht_news.h"
#include "web/ht_rules.h"
#include "web/ht_http.h"
#include "web/ht_socket.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "resource/res.h"
#include "web/wwwlib/ht_btree.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_gopher.h"
#include "web/ht_fwriter.h"
#include "web_fixture.h"
#include "net_fixture.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
using namespace webt;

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
    EXPECT_NE(g.errors.find("No Match Found for"), std::string::npos) << g.errors;
    EXPECT_EQ(g.body, "(none)");
}

TEST(Http, RequestLinesRedirectionsAndCuts) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    Got g = Fetch(srv.Url("http", "/echo"));
    ASSERT_EQ(g.result, 1) << g.errors;
    // The Host line names the server as the URL does (virtual hosts); the
    // User-Agent is the library's fixed agent text.
    EXPECT_EQ(g.body, "GET /echo HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(srv.port) +
                          "\r\nAccept: */*\r\nUser-Agent: www_test/1.0  libwww/unknown\r\n\r\n");
    // A question about a document (mode 5) is asked with the fetch's own
    // method, GET; its answer is the header's type and length.
    {
        Fetch(srv.Url("http", "/seen"));   // clears the server's log
        WwwFetch rec = {};
        std::string u = srv.Url("http", "/hello");
        rec.url = u.data();
        EXPECT_EQ(www_fetch(5, &rec), 1);
        EXPECT_STREQ(rec.content_type ? rec.content_type : "", "text/plain");
        EXPECT_EQ(rec.content_length, (int64_t)5);
        std::free(rec.address);
        const std::string seen = Fetch(srv.Url("http", "/seen")).body;
        EXPECT_EQ(seen.rfind("GET /hello HTTP/1.0\r\n", 0), 0u) << seen;
        EXPECT_EQ(seen.find("HEAD "), std::string::npos) << seen;
    }

    struct Case {
        const char* path;
        int result;
        const char* body;      // the saved file, "(none)" when none is left
        const char* error;     // a text among the errors, or ""
    } cases[] = {
        {"/hello", 1, "hello", ""},
        {"/dir/rel", 1, "hello", "Found"},                          // relative Location
        {"/upper", 1, "hello", "Found"},                            // "HTTP://": schemes in any case
        {"/loop", 0, "(none)", "Too many redirections"},
        {"/to-file", 0, "(none)", "file:///etc/passwd"},             // never followed to file:
        {"/to-telnet", 0, "(none)", "telnet://"},
        {"/cut", 0, "(none)", "body cut after 10 of 1000 bytes"},   // nothing truncated kept
        {"/endless", 0, "(none)", "header too long"},
        {"/odd-status", 0, "(none)", "Bad, Incomplete, or Unknown  Response (HTTP/1.0 299 Odd)"},
        {"/nothing", 0, "(none)", "No Match Found for ("},
        {"/chunked", 1, "hello, world\r\n0123\r\n45", ""},                  // chunks joined, CR bytes kept
        {"/chunked-cut", 0, "(none)", "body cut or malformed in its chunks"},
        {"/chunked-bad", 0, "(none)", "body cut or malformed in its chunks"},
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
    EXPECT_NE(g.errors.find("Server timed out"), std::string::npos) << g.errors;
    EXPECT_EQ(g.errors.find("hunter2"), std::string::npos) << g.errors;   // no password shown
    // An address without a host: nothing to connect to.
    g = Fetch("http:///deck.zeb");
    EXPECT_EQ(g.result, 0);
    EXPECT_NE(g.errors.find("No host name found"), std::string::npos) << g.errors;
    // Nothing listens on a closed port: a clear error at once.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t len = sizeof sin;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sin), &len);
    close(probe);
    ASSERT_EQ(HTTCPCacheCount(), 0);   // no host looked up by name yet: no cache
    testing::internal::CaptureStderr();
    g = Fetch("http://u:pw9@127.0.0.1:" + std::to_string(ntohs(sin.sin_port)) + "/x");
    const std::string no_cache = testing::internal::GetCapturedStderr();
    // The failed numeric host is taken out of the cache, which here does not exist.
    EXPECT_NE(no_cache.find("HostCache... Remove host not done, no cache\n"), std::string::npos) << no_cache;
    EXPECT_EQ(g.result, 0);
    EXPECT_NE(g.errors.find("Can't Access Document"), std::string::npos) << g.errors;
    EXPECT_NE(g.errors.find("System call `connect' failed: Connection refused"), std::string::npos) << g.errors;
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
std::vector<std::string> g_offered;   // the user name each question offered
void Answer(const char* message, char** user, char** password) {
    g_prompts++;
    EXPECT_NE(std::string(message).find("decks"), std::string::npos);
    g_offered.push_back(*user ? *user : "");
    std::free(*user);
    *user = g_user ? strdup(g_user) : nullptr;
    *password = strdup(g_pass);
}

int g_retries = 0;
int RetryAnswer = 1;
int RetryYes(const char* q) {
    g_retries++;
    EXPECT_STREQ(q, "Authorization failed.  Retry?");
    return RetryAnswer;
}

TEST(Http, BasicAuthorisation) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    HTTP_setPasswordPrompt(Answer, RetryYes);
    g_prompts = 0;
    HTTP_forgetCredentials();
    Got g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "secret");
    EXPECT_EQ(g_prompts, 1);
    // The server asks again in the same realm (the second fetch of one
    // open): the answer given stands, no second question.
    g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "secret");
    EXPECT_EQ(g_prompts, 1);
    // A cancelled prompt is a failed load; so is a wrong password, asked
    // again a bounded number of times.
    HTTP_forgetCredentials();
    g_user = nullptr;
    g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("Unauthorized Access Denied"), std::string::npos) << g.errors;
    g_user = "alice";
    g_pass = "wrong";
    g_prompts = 0;
    g_offered.clear();
    g = Fetch(srv.Url("http", "/auth"));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g_prompts, 3);
    EXPECT_EQ(g_retries, 2);
    EXPECT_EQ(g.errors.find("wrong"), std::string::npos);
    // Asked again, the question offers the user name given before.
    EXPECT_EQ(g_offered, (std::vector<std::string>{"", "alice", "alice"}));
    HTTP_forgetCredentials();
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
    // The load's own trace lines: the address, the status line, the 401's
    // header and the retry.
    for (const char* line : {"HTTP........ Looking for `http://127.0.0.1:", "HTDoConnect. Created socket number ",
                             "HTTP Rx..... `HTTP/1.0 401 Unauthorized'\n",
                             "Server 401 reply header lines:\n", " to retry with Access Autorization\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    WWW_TraceFlag = 1;
    testing::internal::CaptureStderr();
    g = Fetch(srv.Url("http", "/auth-odd"));
    Fetch(srv.Url("http", "/dir/rel"));
    WWW_TraceFlag = 0;
    trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.result, 0);
    for (const char* line : {"Unknown scheme `Cookie' in WWW-Authenticate: field\n",
                             "Protection template set to `/decks/*'\n", "Invalid header line `No colon here' ignored\n",
                             "Redirection. Looking for URL's\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    HTTP_setPasswordPrompt(nullptr, nullptr);
}

// What reached a scripted server since the last look: its raw request
// headers, one after another.
std::string Seen(const Server& srv) { return Fetch(srv.Url("http", "/seen")).body; }

// The Authorization lines among the requests a server saw for `path`.
int AuthorisedRequests(const std::string& seen, const std::string& path) {
    int n = 0;
    size_t at = 0;
    while ((at = seen.find("GET " + path + " ", at)) != std::string::npos) {
        size_t end = seen.find("\r\n\r\n", at);
        if (seen.substr(at, end - at).find("\r\nAuthorization: ") != std::string::npos) n++;
        at = end;
    }
    return n;
}

// After a 401 and the password prompt, a redirection to another port or
// another host name must not carry the password there: the line is
// dropped, and a server there that asks gets a new question naming it.
// A redirection on the same server keeps it.
TEST(Http, CredentialsStayWithTheirServerAcrossRedirections) {
    Started s;
    Server other({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(other.port, 0);
    Server srv({Python(), "-u", Script("scripted_http.py"), std::to_string(other.port)});
    ASSERT_GT(srv.port, 0);
    HTTP_setPasswordPrompt(Answer, RetryYes);
    g_user = "alice";
    g_pass = "s3cret";

    // To another port: the page there loads, without the password.
    HTTP_forgetCredentials();
    g_prompts = 0;
    Got g = Fetch(srv.Url("http", "/auth-then-away"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "landed");
    EXPECT_EQ(g_prompts, 1);
    std::string there = Seen(other);
    EXPECT_NE(there.find("GET /landing "), std::string::npos) << there;
    EXPECT_EQ(there.find("Authorization"), std::string::npos) << there;
    EXPECT_EQ(AuthorisedRequests(Seen(srv), "/auth-then-away"), 1);

    // The same server under another name: asked again before it is sent.
    HTTP_forgetCredentials();
    g_prompts = 0;
    g = Fetch(srv.Url("http", "/auth-then-other-name"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "secret");
    EXPECT_EQ(g_prompts, 2);
    std::string seen = Seen(srv);
    // The first request to the other name went without the password.
    size_t first = seen.find("GET /auth HTTP/1.0\r\nHost: localhost:");
    ASSERT_NE(first, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(first, seen.find("\r\n\r\n", first) - first).find("Authorization"), std::string::npos);

    // The same server, the same name: the password goes on, no question.
    HTTP_forgetCredentials();
    g_prompts = 0;
    g = Fetch(srv.Url("http", "/auth-then-near"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "secret");
    EXPECT_EQ(g_prompts, 1);
    EXPECT_EQ(AuthorisedRequests(Seen(srv), "/auth"), 1);
    HTTP_setPasswordPrompt(nullptr, nullptr);
}

// A server reached through a redirection asks for the password: both
// questions of the real prompt dialogs name that server (host and port)
// and its realm, with control characters made visible; the realm cannot
// pass for the address.
GlxTimer* g_prompt_timer = nullptr;
std::vector<std::string> g_questions;
void AnswerPrompt(GlxTimer*, void*) {
    GlxDialog* d = web_prompt_open_dialog();
    if (!d) return;
    GlxDialogItem* msg = glx_DialogFindItemNamed(d, "HT_PROMPT_MSG");
    g_questions.push_back(msg && msg->title ? glx_StringToStd(msg->title) : "");
    GlxDialogItem* text = glx_DialogFindItemNamed(d, "HT_PROMPT_TEXT");
    glx_TextItemType(text, g_questions.size() == 1 ? "alice" : "s3cret");
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK);
}

TEST(Http, PasswordQuestionNamesTheServerThatAsks) {
    Started s;
    Server other({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(other.port, 0);
    Server srv({Python(), "-u", Script("scripted_http.py"), std::to_string(other.port)});
    ASSERT_GT(srv.port, 0);
    res_InstallKitProvider();
    HTTP_setPasswordPrompt(nullptr, RetryYes);   // the real dialogs
    g_questions.clear();
    g_prompt_timer = glx_TimerCreate();
    glx_TimerInit(g_prompt_timer, 0, 20 * 1000 * 1000, true, AnswerPrompt, nullptr);
    glx_TimerStart(g_prompt_timer);
    g_retries = 0;
    RetryAnswer = 0;
    testing::internal::CaptureStderr();
    Got g = Fetch(srv.Url("http", "/away-to-ask"));
    testing::internal::GetCapturedStderr();
    glx_TimerDestroy(g_prompt_timer);
    RetryAnswer = 1;
    HTTP_setPasswordPrompt(nullptr, nullptr);
    EXPECT_EQ(g.result, 0);
    ASSERT_EQ(g_questions.size(), 2u);
    std::string server = "127.0.0.1:" + std::to_string(other.port);
    for (const std::string& q : g_questions) {
        EXPECT_NE(q.find("The server " + server + " asks"), std::string::npos) << q;
        EXPECT_NE(q.find("\"decks at trusted.example <b>bold</b>\\x01\\u{2028}Username: x\\u{202E}yes\""),
                  std::string::npos)
            << q;
        // No line of the prompt but its own, and nothing written backwards.
        EXPECT_EQ(q.find("\xE2\x80\xA8"), std::string::npos) << q;
        EXPECT_EQ(q.find("\xE2\x80\xAE"), std::string::npos) << q;
        EXPECT_EQ(q.find(std::to_string(srv.port)), std::string::npos) << q;
    }
    EXPECT_NE(g_questions[0].find("Username: "), std::string::npos);
    EXPECT_NE(g_questions[1].find("Password: "), std::string::npos);
    // The password went to the server that was named.
    EXPECT_NE(Seen(other).find("Authorization: Basic YWxpY2U6czNjcmV0"), std::string::npos);
}

// An address with control characters never reaches a server as extra
// header lines, and blanks never split the request line: blanks are sent
// encoded, CR, LF and the other control characters refuse the address
// before anything is sent.
TEST(Http, AddressesNeverInjectRequestLines) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    struct Case {
        const char* path;
        int result;
        const char* request_line;   // what the server must see, or "" for nothing
    } cases[] = {
        {"/hello\r\nX-Injected: crlf", 0, ""},
        {"/hello\nX-Injected: lf", 0, ""},
        {"/hello\rX-Injected: cr", 0, ""},
        {"/hello\tX-Injected: tab", 0, ""},
        {"/two words", 0, "GET /two%20words HTTP/1.0\r\n"},
        {"/x HTTP/1.1", 0, "GET /x%20HTTP/1.1 HTTP/1.0\r\n"},
        {"/hello", 1, "GET /hello HTTP/1.0\r\n"},
    };
    for (const Case& c : cases) {
        Got g = Fetch(srv.Url("http", c.path));
        EXPECT_EQ(g.result, c.result) << c.path << ": " << g.errors;
        std::string seen = Seen(srv);
        EXPECT_EQ(seen.find("X-Injected"), std::string::npos) << c.path << ": " << seen;
        if (*c.request_line) {
            EXPECT_EQ(seen.rfind(c.request_line, 0), 0u) << c.path << ": " << seen;
        } else {
            EXPECT_EQ(seen, "") << c.path;
            EXPECT_NE(g.errors.find("Invalid Request"), std::string::npos) << c.path << ": " << g.errors;
        }
    }
}

// A secure address is not loaded: the error says so, and nothing is asked
// of a plain-http server on its port instead.
// What reached the scripted server since the last look: its request lines.
std::string SeenLines(const Server& srv) {
    Got g = Fetch(srv.Url("http", "/seen"));
    std::string lines;
    std::istringstream in(g.body);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("GET ", 0) == 0) lines += l.substr(0, l.size() - (l.back() == '\r')) + "|";
    return lines;
}

// The load path through real loads: a proxy from the environment (and the
// hosts no_proxy exempts), a fail rule, the access log and a search.
TEST(Access, ProxiesRulesTheLogAndSearchesOnRealLoads) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    const std::string port = std::to_string(srv.port);
    const std::string proxy = "http://127.0.0.1:" + port + "/";
    SeenLines(srv);

    // The proxy gets the whole address; an exempt host is asked itself.
    setenv("http_proxy", proxy.c_str(), 1);
    struct Case {
        const char* no_proxy;   // null: unset
        std::string url;
        std::string line;       // the request line the server got
    } cases[] = {
        {nullptr, "http://a.example/hello", "GET http://a.example/hello HTTP/1.0|"},
        {"a.example:8080", "http://a.example/hello", "GET http://a.example/hello HTTP/1.0|"},
        // A page of the proxy server itself is asked for by its path.
        {nullptr, srv.Url("http", "/hello"), "GET /hello HTTP/1.0|"},
    };
    for (const Case& c : cases) {
        if (c.no_proxy) setenv("no_proxy", c.no_proxy, 1);
        else unsetenv("no_proxy");
        Got g = Fetch(c.url);
        EXPECT_EQ(g.result, 1) << c.url << ": " << g.errors;
        EXPECT_EQ(g.body, "hello");
        EXPECT_EQ(SeenLines(srv), c.line) << c.url;
    }
    const std::string exempt = "b.example, 127.0.0.1:" + port;
    setenv("no_proxy", exempt.c_str(), 1);
    Got g = Fetch(srv.Url("http", "/hello"));
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(SeenLines(srv), "GET /hello HTTP/1.0|");
    unsetenv("no_proxy");
    unsetenv("http_proxy");

    // A fail rule: nothing is asked, the address (without its password)
    // is named as forbidden.
    HTSetConfiguration("fail */secret/x%20y");
    g = Fetch("http://bob:pw7@127.0.0.1:" + port + "/secret/x%20y");
    HTClearRules();
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("Access forbidden (http://"), std::string::npos) << g.errors;
    EXPECT_NE(g.errors.find("127.0.0.1:" + port + "/secret/x y)"), std::string::npos) << g.errors;
    EXPECT_EQ(g.errors.find("pw7"), std::string::npos) << g.errors;
    EXPECT_EQ(SeenLines(srv), "");

    // The access log: one line a load, its time, "local", GET or FAIL and
    // the address without a password.
    std::string log = Dir() + "/kv-access-log-" + std::to_string(getpid());
    FILE* lf = std::fopen(log.c_str(), "w");
    ASSERT_NE(lf, nullptr);
    HTLogFile = lf;
    Fetch("http://bob:pw7@127.0.0.1:" + port + "/hello");
    Fetch(srv.Url("http", "/nothing"));
    HTLogFile = nullptr;
    std::fclose(lf);
    std::vector<std::string> lines;
    {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::remove(log.c_str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(24), " local GET http://127.0.0.1:" + port + "/hello") << lines[0];
    EXPECT_EQ(lines[1].substr(24), " local FAIL http://127.0.0.1:" + port + "/nothing") << lines[1];
    EXPECT_EQ(lines[0].size() > 24 && lines[0][3] == ' ' && lines[0][7] == ' ', true) << lines[0];
    SeenLines(srv);

    // A search: blanks at the ends dropped, the inner one "+", "&" escaped,
    // the old query replaced.
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
    HTParentAnchor* here = HTAnchor_parent(HTAnchor_findAddress(srv.Url("http", "/find?old").c_str()));
    HTSearch("  a b&c  ", here, f.req);
    EXPECT_EQ(SeenLines(srv), "GET /find?a+b%26c HTTP/1.0|");
}

// A scheme no loader serves (https: among them) is no access: nothing is
// asked of the server in the clear, and the load leaves no error record.
TEST(Http, SecureAndUnknownSchemesAreNotLoaded) {
    Started s;
    Server srv({Python(), "-u", Script("scripted_http.py")});
    ASSERT_GT(srv.port, 0);
    for (const char* scheme : {"https", "HTTPS", "nosuch"}) {
        Got g = Fetch(srv.Url(scheme, "/hello"));
        EXPECT_EQ(g.result, 0) << scheme;
        EXPECT_EQ(g.body, "(none)");
        EXPECT_EQ(g.errors, "") << scheme;
        EXPECT_EQ(Seen(srv), "") << scheme;
    }
}

// The port question, answered by the test; the questions asked.
std::vector<std::string> g_port_questions;
int g_port_answer = 1;
int PortAnswer(const char* question) {
    g_port_questions.push_back(question);
    return g_port_answer;
}
struct PortQuestion {
    PortQuestion(int answer) {
        g_port_questions.clear();
        g_port_answer = answer;
        HTGopher_forgetPorts();
        HTGopher_setPortConfirm(PortAnswer);
    }
    ~PortQuestion() {
        HTGopher_setPortConfirm(nullptr);
        HTGopher_forgetPorts();
    }
};

TEST(Gopher, MenuTextAndBinaryFromAScriptedServer) {
    Started s;
    PortQuestion yes(1);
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
    // The server's port is not gopher's own: asked once, at the first load.
    EXPECT_EQ(g_port_questions.size(), 1u);
}

// A gopher address to another port than 70 (a line-protocol service that
// trusts loopback, which takes the selector for a command): the question
// names the request, the host and the port; "no" sends nothing, not even a
// connection; where nobody may be asked nothing is asked or sent; "yes"
// sends the line, and that host and port are not asked about again.  A
// server's redirection never leads to gopher: nothing asked, nothing sent.
TEST(Gopher, AnotherPortIsAskedForAndARedirectionNeverLeadsThere) {
    Started s;
    std::string log = Dir() + "/kv-line-log";
    std::remove(log.c_str());
    Server line({Python(), "-u", Script("hostile.py"), "line", log});
    ASSERT_GT(line.port, 0);
    Server web({Python(), "-u", Script("hostile.py"), "http"});
    ASSERT_GT(web.port, 0);
    std::string port = std::to_string(line.port);
    std::string url = line.Url("gopher", "/0SET%20pwned%20by-a-slide");
    {
        PortQuestion no(0);
        Got g = Fetch(url);
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(g.body, "(none)");
        EXPECT_NE(g.errors.find("Not sent: a gopher request to a port other than 70 was not allowed"),
                  std::string::npos) << g.errors;
        ASSERT_EQ(g_port_questions.size(), 1u);
        EXPECT_EQ(g_port_questions[0], "Send the gopher request \"SET pwned by-a-slide\" to port " + port +
                                           " of \"127.0.0.1\"?\n\nThat is not the gopher port (70): another kind of "
                                           "service there may take the request as a command.");
        // Names that would hide or reorder the question show as escapes.
        g_port_questions.clear();
        Fetch(line.Url("gopher", "/0a%E2%80%AEb%0Bc"));
        ASSERT_EQ(g_port_questions.size(), 1u);
        EXPECT_NE(g_port_questions[0].find("\"a\\u{202E}b\\x0Bc\""), std::string::npos) << g_port_questions[0];
        // Nobody to ask (the browser plug-in): refused without a question.
        g_port_questions.clear();
        www_set_handoff_refused(1);
        g = Fetch(url);
        www_set_handoff_refused(0);
        EXPECT_EQ(g.result, 0);
        EXPECT_TRUE(g_port_questions.empty());
        // A redirection to gopher: refused, nothing asked.
        g = Fetch(web.Url("http", "/to-gopher/127.0.0.1:" + port + "/0FLUSHALL"));
        EXPECT_EQ(g.result, 0);
        EXPECT_NE(g.errors.find("This kind of address is not opened (gopher://127.0.0.1:" + port + "/0FLUSHALL)"),
                  std::string::npos) << g.errors;
        EXPECT_TRUE(g_port_questions.empty());
        EXPECT_EQ(Slurp(log), "") << "nothing reaches the service without the user's yes";
    }
    {
        PortQuestion yes(1);
        Got g = Fetch(url);
        EXPECT_EQ(g.result, 1) << g.errors;
        EXPECT_EQ(g.body, "+OK\n");
        g = Fetch(url);
        EXPECT_EQ(g_port_questions.size(), 1u) << "asked once for a host and port";
        // The redirection stays refused after a yes.
        g = Fetch(web.Url("http", "/to-gopher/127.0.0.1:" + port + "/0FLUSHALL"));
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(Slurp(log), "connected\nSET pwned by-a-slide\nconnected\nSET pwned by-a-slide\n");
    }
    std::remove(log.c_str());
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
    WWW_TraceFlag = 1;
    testing::internal::CaptureStderr();
    HTTCPAddrWeights("multi.test:8080", 600);
    WWW_TraceFlag = 0;
    const std::string weights_trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(weights_trace.find("AddrWeights. Home 0 has weight 170.80\n"), std::string::npos) << weights_trace;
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
    // Past the limit's worth of additions a new host replaces the least
    // used one, also when a removal has left room.
    const int held = HTTCPCacheCount();
    ASSERT_EQ(HTParseInet(&sin, "late.test", 0), 1);
    EXPECT_EQ(HTTCPCacheCount(), held);
    EXPECT_NE(HTTCPCacheFind("late.test"), nullptr);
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

// ---- a name look-up that never answers ----------------------------------------------------------
// The resolver hangs (as one does whose name server never replies) until
// the test lets it go; the fetch gives up on it after the time-out, or at
// once on Stop, and no file is left.
int g_hang_pipe[2] = {-1, -1};
std::atomic<int> g_hanging{0};   // look-ups inside the resolver
int HangingResolver(const char*, in_addr*, int) {
    g_hanging++;
    pollfd p{g_hang_pipe[0], POLLIN, 0};
    poll(&p, 1, 20000);        // let go by the test (at most 20 s)
    g_hanging--;
    return -1;
}

TEST(HostLookup, ASilentResolverEndsInTheTimeOutOrAtStop) {
    Started s;
    ASSERT_EQ(pipe(g_hang_pipe), 0);
    HTTCPSetResolver(HangingResolver);
    struct Case {
        const char* url;
        int (*poll)(int);
        int timeout;
        double at_most;
        const char* error;
    } cases[] = {
        {"http://never.answers.test/deck.zeb", nullptr, 2, 4.0, "Can't locate remote host (never.answers.test)"},
        {"ftp://never.answers.test/deck.zeb", nullptr, 1, 3.0, "System call `getaddrinfo' failed: Connection timed out"},
        {"http://never.answers.test:8080/deck.zeb", StopSoon, 30, 2.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string dest = Dir() + "/kv-net-lookup";
        std::remove(dest.c_str());
        WwwFetch rec = {};
        std::string u = c.url;
        rec.url = u.data();
        rec.local_file = strdup(dest.c_str());
        rec.on_poll = c.poll;
        g_polls = 0;
        HTTimeout = c.timeout;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(www_fetch(1, &rec), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), c.at_most);
        char* e = HTErrorText(www_request);
        std::string errors = e ? e : "";
        std::free(e);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        struct stat st;
        EXPECT_NE(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(HTTCPCacheFind("never.answers.test"), nullptr);   // nothing cached
        std::free(rec.local_file);
        std::free(rec.address);
    }
    HTTimeout = 2;
    HTTCPSetResolver(nullptr);
    close(g_hang_pipe[1]);     // the abandoned look-ups end now
    EXPECT_TRUE(kvt::WaitUntil("the abandoned look-ups to end", [] { return g_hanging == 0; }));
    close(g_hang_pipe[0]);
    // The stop callback was the last fetch's: a wait on a socket after it
    // returned no longer asks it (it would stop every later read).
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    g_polls = 0;
    EXPECT_EQ(HTWaitSocket(pair[0], POLLIN, 1), 1);
    EXPECT_EQ(g_polls, 0);
    close(pair[0]);
    close(pair[1]);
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


// ---- FTP --------------------------------------------------------------------------------------
// A tree for the real server: anonymous users are in ROOT/pub, alice in ROOT.
struct FtpTree {
    std::string root;
    std::string deck;
    FtpTree() {
        root = Dir() + "/kv-ftp-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/pub/talks/old");
        std::filesystem::create_directories(root + "/private");
        for (int i = 0; i < 256; i++) deck += (char)i;
        deck += "\r\n\r\r\n\n";   // CR bytes of a binary file must survive
        std::ofstream(root + "/pub/deck.zeb", std::ios::binary) << deck;
        std::ofstream(root + "/pub/talks/b.zeb", std::ios::binary) << deck;
        std::ofstream(root + "/pub/talks/a b.zeb", std::ios::binary) << "spaced";
        std::ofstream(root + "/private/secret.txt") << "for alice only";
        std::ofstream(root + "/pub/looks-like.txt", std::ios::binary) << deck;
    }
    ~FtpTree() { std::filesystem::remove_all(root); }
};

std::vector<std::string> List(const std::string& url) {
    static std::vector<std::string> seen;
    seen.clear();
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    rec.on_entry = [](const char* name, const char* full, int kind) {
        seen.push_back(std::string(name) + (kind ? "/" : "") + " " + full);
        return 0;
    };
    int r = www_fetch(4, &rec);
    std::free(rec.address);
    std::vector<std::string> out = seen;
    std::sort(out.begin(), out.end());
    if (r != 1) out.insert(out.begin(), "(failed)");
    return out;
}

const char* g_ftp_password = nullptr;
std::string g_ftp_asked;
char* FtpPassword(const char* message) {
    g_ftp_asked = message;
    return g_ftp_password ? strdup(g_ftp_password) : nullptr;
}

TEST(Ftp, FilesAndListingsFromARealServerPassiveAndActive) {
    Started s;
    HTFTP_forget_user();
    FtpTree tree;
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        std::vector<std::string> args = {Python(), "-u", Script("ftp_server.py"), tree.root};
        if (!passive) args.push_back("--no-pasv");
        Server srv(args);
        ASSERT_GT(srv.port, 0);
        Got g = Fetch(srv.Url("ftp", "/deck.zeb"));
        ASSERT_EQ(g.result, 1) << g.errors;
        EXPECT_TRUE(g.body == tree.deck) << g.body.size();
        // A file whose name says text still comes byte for byte.
        g = Fetch(srv.Url("ftp", "/looks-like.txt"));
        EXPECT_EQ(g.result, 1) << g.errors;
        EXPECT_TRUE(g.body == tree.deck) << g.body.size();
        g = Fetch(srv.Url("ftp", "/talks/a%20b.zeb"));
        EXPECT_EQ(g.result, 1) << g.errors;
        EXPECT_EQ(g.body, "spaced");
        // A file: address on another host is fetched from it by FTP.
        g = Fetch(srv.Url("file", "/talks/a%20b.zeb"));
        EXPECT_EQ(g.result, 1) << g.errors;
        EXPECT_EQ(g.body, "spaced");
        // The server lists without a "total" line: the first entry stays.
        std::string base = srv.Url("ftp", "/talks/");
        EXPECT_EQ(List(base), (std::vector<std::string>{"a b.zeb " + base + "a b.zeb", "b.zeb " + base + "b.zeb",
                                                        "old/ " + base + "old"}));
        // The server's top folder, its address naming the port.
        std::string top = srv.Url("ftp", "/");
        std::vector<std::string> entries = List(top);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "talks/ " + top + "talks"), entries.end())
            << (entries.empty() ? "" : entries[0]);
        // A missing file: the server's reply, and nothing saved.
        g = Fetch(srv.Url("ftp", "/none.zeb"));
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(g.body, "(none)");
        EXPECT_NE(g.errors.find("FTP-server replies"), std::string::npos) << g.errors;
        EXPECT_NE(g.errors.find("No such file or directory"), std::string::npos) << g.errors;
    }
}

TEST(Ftp, LoginsComeFromTheUrlAndOnlyAcceptedOnesAreRemembered) {
    Started s;
    HTFTP_forget_user();
    // The question for another user name and password is not answered.
    HTFTP_setPrompts(FtpPassword, nullptr, [](const char*, char**, char**) {});
    FtpTree tree;
    Server srv({Python(), "-u", Script("ftp_server.py"), tree.root});
    ASSERT_GT(srv.port, 0);
    std::string at = "127.0.0.1:" + std::to_string(srv.port);
    // A wrong password fails and is not shown; it is not remembered.
    Got g = Fetch("ftp://alice:wrong@" + at + "/private/secret.txt");
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.errors.find("wrong"), std::string::npos) << g.errors;
    g = Fetch("ftp://" + at + "/private/secret.txt");   // anonymous: no such file in pub
    EXPECT_EQ(g.result, 0);
    // A user without a password is asked for it.
    g_ftp_password = "s3cret";
    g = Fetch("ftp://alice@" + at + "/private/secret.txt");
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_EQ(g.body, "for alice only");
    EXPECT_EQ(g_ftp_asked, "Enter password for user: alice@127.0.0.1: ");
    // The accepted login serves the next load from the same host.
    g_ftp_asked.clear();
    g = Fetch("ftp://" + at + "/private/secret.txt");
    EXPECT_EQ(g.result, 1) << g.errors;
    EXPECT_TRUE(g_ftp_asked.empty());
    // No answer to the prompt: a failed load.
    HTFTP_forget_user();
    g_ftp_password = nullptr;
    g = Fetch("ftp://alice@" + at + "/private/secret.txt");
    EXPECT_EQ(g.result, 0);
    // A refused login asks once for user name and password; a second
    // refusal ends the load.
    static int asked;
    static std::string asked_text;
    static const char* answer;
    HTFTP_setPrompts(FtpPassword, nullptr, [](const char* message, char** user, char** password) {
        asked++;
        asked_text = message;
        *user = strdup("alice");
        *password = strdup(answer);
    });
    for (const char* a : {"s3cret", "wrong-again"}) {
        SCOPED_TRACE(a);
        asked = 0;
        answer = a;
        HTFTP_forget_user();
        g = Fetch("ftp://alice:wrong@" + at + "/private/secret.txt");
        EXPECT_EQ(g.result, std::string(a) == "s3cret" ? 1 : 0) << g.errors;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(asked_text, "Enter username and password for: 127.0.0.1");
        EXPECT_EQ(g.errors.find("wrong"), std::string::npos) << g.errors;
    }
    HTFTP_setPrompts(nullptr, nullptr, nullptr);
    HTFTP_forget_user();
}

// The information fetch asks LIST for the name and reads the length from
// the listing; the directory probe tells a folder (its name refused by
// RETR, or ending in "/") from a file.
TEST(Ftp, InformationAndTheDirectoryProbeFromARealServer) {
    Started s;
    HTFTP_forget_user();
    FtpTree tree;
    Server srv({Python(), "-u", Script("ftp_server.py"), tree.root});
    ASSERT_GT(srv.port, 0);
    WwwFetch rec = {};
    std::string u = srv.Url("ftp", "/deck.zeb");
    rec.url = u.data();
    EXPECT_EQ(www_fetch(5, &rec), 1);
    EXPECT_EQ(rec.content_length, (int64_t)tree.deck.size());
    std::free(rec.address);
    struct Case {
        const char* path;
        int folder;
    } cases[] = {{"/talks/", 1}, {"/talks", 1}, {"/deck.zeb", 0}, {"/talks/a%20b.zeb", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string url = srv.Url("ftp", c.path);
        EXPECT_EQ(www_probe_directory(url.data(), reinterpret_cast<void*>(1)), c.folder);
    }
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

// The Stop button during an FTP transfer: ABOR, the server's two replies
// read, nothing tried again, nothing kept, and the fetch failed.
TEST(Ftp, StopDuringATransferAbortsItOnce) {
    Started s;
    HTFTP_forget_user();
    std::string log = Dir() + "/kv-ftp-log-" + std::to_string(getpid());
    std::remove(log.c_str());
    Server srv({Python(), "-u", Script("scripted_ftp.py"), "trickle", log});
    ASSERT_GT(srv.port, 0);
    std::string dest = Dir() + "/kv-net-stopped";
    std::remove(dest.c_str());
    WwwFetch rec = {};
    std::string u = srv.Url("ftp", "/long.zeb");
    rec.url = u.data();
    rec.local_file = strdup(dest.c_str());
    rec.on_progress = [](int64_t, int64_t so_far) { return so_far >= 3 ? 1 : 0; };
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(www_fetch(1, &rec), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    struct stat st;
    EXPECT_NE(stat(dest.c_str(), &st), 0);
    std::free(rec.local_file);
    std::free(rec.address);
    std::string all;
    for (const std::string& l : Lines(log)) all += l + "|";
    std::remove(log.c_str());
    EXPECT_NE(all.find("RETR long.zeb|ABOR|QUIT|"), std::string::npos) << all;
    EXPECT_EQ(all.find("RETR long.zeb|ABOR|TYPE"), std::string::npos) << all;
}


TEST(Ftp, CommandsCarryNoInjectedLinesAndAnonymousPasswords) {
    Started s;
    HTFTP_forget_user();
    std::string log = Dir() + "/kv-ftp-log-" + std::to_string(getpid());
    std::remove(log.c_str());
    Server srv({Python(), "-u", Script("scripted_ftp.py"), "log", log});
    ASSERT_GT(srv.port, 0);
    std::string at = "127.0.0.1:" + std::to_string(srv.port);
    const char* user = std::getenv("USER");
    std::string saved_user = user ? user : "";
    setenv("USER", "tester", 1);
    Fetch("ftp://" + at + "/a%0D%0ADELE%20b.zeb");
    // A user name with a line end never reaches the server.
    Got g = Fetch("ftp://bob%0D%0ADELE%20x:pw@" + at + "/c.zeb");
    EXPECT_EQ(g.result, 0);
    unsetenv("USER");
    HTFTP_forget_user();   // the first anonymous login is remembered for the host
    Fetch("ftp://" + at + "/d.zeb;type=a");
    // A port with a letter after its digits is port 21, not this server's.
    Fetch("ftp://" + at + "x/e.zeb");
    if (user) setenv("USER", saved_user.c_str(), 1);
    std::vector<std::string> got = Lines(log);
    std::string all;
    for (const std::string& l : got) all += l + "|";
    EXPECT_EQ(all.find("DELE"), std::string::npos) << all;
    EXPECT_EQ(all.find("bob"), std::string::npos) << all;
    EXPECT_NE(all.find("USER anonymous|PASS tester@|TYPE I|PASV|RETR a|"), std::string::npos) << all;
    EXPECT_NE(all.find("PASS Kqzutav@|TYPE A |PASV|RETR d.zeb|"), std::string::npos) << all;   // ;type=a asks for ASCII
    EXPECT_EQ(all.find("e.zeb"), std::string::npos) << all;
    std::remove(log.c_str());
}

TEST(Ftp, HostileServersEndInAClearErrorOrTalkOnlyToThemselves) {
    Started s;
    HTFTP_forget_user();
    {
        // PASV names another host: the data connection still goes to the
        // server we logged in to.
        Server srv({Python(), "-u", Script("scripted_ftp.py"), "other-host"});
        ASSERT_GT(srv.port, 0);
        Got g = Fetch(srv.Url("ftp", "/file.zeb"));
        EXPECT_EQ(g.result, 1) << g.errors;
        EXPECT_EQ(g.body, "payload from the scripted server");
    }
    {
        // After 150 nothing comes: a failed load within the time-out.
        Server srv({Python(), "-u", Script("scripted_ftp.py"), "silent"});
        ASSERT_GT(srv.port, 0);
        HTFTPTimeOut = 100;
        auto t0 = std::chrono::steady_clock::now();
        Got g = Fetch(srv.Url("ftp", "/file.zeb"));
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        HTFTPTimeOut = 1000;
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(g.body, "(none)");
        EXPECT_NE(g.errors.find("FTP-server doesn't reply"), std::string::npos) << g.errors;
        EXPECT_LT(secs, 8.0);
    }
    // A dead port: refused at once.
    Got g = Fetch("ftp://127.0.0.1:1/x.zeb");
    EXPECT_EQ(g.result, 0);
}

// One load against the scripted server in each mode: the commands it
// received (joined with "|"), the result, the saved bytes or the entries
// listed, and the error text.
std::string g_ftp_account_asked;
char* FtpAccount(const char* message, const char*) {
    g_ftp_account_asked = message;
    return strdup("acct7");
}

TEST(Ftp, RepliesDriveTheLoginTheDataConnectionAndTheRetrieval) {
    Started s;
    HTFTPTimeOut = 300;
    const std::string payload = "payload from the scripted server";
    struct Case {
        const char* mode;
        const char* path;
        bool list;             // a listing (entries) rather than a file
        int result;
        const char* commands;  // what the server got, after the login
        const char* body;      // the file, or the entries joined with "|"
        const char* error;     // part of the error text, "" for none
    };
    const Case cases[] = {
        // The transfer type from the URL.
        {"log", "/pub/d.zeb;type=an", false, 1, "TYPE A N|PASV|RETR pub/d.zeb|QUIT|", nullptr, ""},
        {"log", "/d.zeb;type=i", false, 1, "TYPE I|PASV|RETR d.zeb|QUIT|", nullptr, ""},
        {"log", "/d.zeb;type=L8", false, 1, "TYPE L 8|PASV|RETR d.zeb|QUIT|", nullptr, ""},
        // An odd name goes out decoded, on one line.
        {"log", "/a%20b%25c%3Bd.zeb", false, 1, "TYPE I|PASV|RETR a b%c;d.zeb|QUIT|", nullptr, ""},
        // PASV refused with 530: no PORT, the server's words.
        {"pasv-530", "/d.zeb", false, 0, "TYPE I|PASV|", "(none)", "FTP-server replies (Not logged in.)"},
        // PASV names a dead port: PORT instead, and no connection error.
        {"pasv-dead", "/d.zeb", false, 1, "TYPE I|PASV|PORT 127,0,0,1,", nullptr, ""},
        // 425 after 150: PORT on the fly and RETR again.
        {"425-once", "/d.zeb", false, 1, "TYPE I|PASV|RETR d.zeb|PORT 127,0,0,1,", nullptr, ""},
        // A name the server will not send: CWD to its folder and RETR the
        // name; refused again, it is listed as a folder.
        {"dir", "/pub/dir", true, 1, "TYPE I|PASV|RETR pub/dir|CWD pub|RETR dir|TYPE I|PASV|SYST|CWD dir|LIST|", "old/|talk.zeb",
         ""},
        {"dir", "/pub/", true, 1, "PASV|SYST|", "old/|talk.zeb", ""},
        {"dir", "/", true, 1, "PASV|SYST|", "old/|talk.zeb", ""},
        // An account asked for after the password.
        {"account", "/d.zeb", false, 1, "ACCT acct7|TYPE I|PASV|RETR d.zeb|QUIT|", nullptr, ""},
        // The data connection cut after 10 bytes: nothing kept, the
        // server's words; cut once, the second attempt brings it whole.
        {"cut", "/d.zeb", false, 0, "TYPE I|PASV|RETR d.zeb|", "(none)",
         "FTP-server replies (Connection closed; transfer aborted.)"},
        {"cut-once", "/d.zeb", false, 1, "TYPE I|PASV|RETR d.zeb|", nullptr, ""},
    };
    HTFTP_setPrompts(nullptr, FtpAccount, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.path);
        HTFTP_forget_user();
        std::string log = Dir() + "/kv-ftp-log-" + std::to_string(getpid());
        std::remove(log.c_str());
        Server srv({Python(), "-u", Script("scripted_ftp.py"), c.mode, log});
        ASSERT_GT(srv.port, 0);
        std::string url = srv.Url("ftp", c.path);
        std::string body, errors;
        int result;
        if (c.list) {
            std::vector<std::string> entries = List(url);
            result = entries.empty() || entries[0] != "(failed)" ? 1 : 0;
            for (const std::string& e : entries) body += (body.empty() ? "" : "|") + e.substr(0, e.find(' '));
        } else {
            Got g = Fetch(url);
            result = g.result;
            body = g.body;
            errors = g.errors;
        }
        std::string all;
        for (const std::string& l : Lines(log)) all += l + "|";
        std::remove(log.c_str());
        EXPECT_EQ(result, c.result) << errors;
        EXPECT_NE(all.find(c.commands), std::string::npos) << all;
        EXPECT_EQ(body, c.body ? c.body : payload);
        if (*c.error) {
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
        const std::string mode = c.mode, path = c.path;
        if (mode == "pasv-530") {
            EXPECT_EQ(all.find("PORT"), std::string::npos) << all;
        }
        if (path == "/pub/") {
            EXPECT_NE(all.find("|CWD pub|LIST|"), std::string::npos) << all;
        }
        if (path == "/") {
            EXPECT_EQ(all.find("CWD"), std::string::npos) << all;
        }
        if (mode == "account") {
            EXPECT_EQ(g_ftp_account_asked, "Enter account for user: 127.0.0.1@anonymous");
        }
    }
    HTFTP_setPrompts(nullptr, nullptr, nullptr);
    HTFTP_forget_user();
    HTFTPTimeOut = 1000;
}

TEST(FtpListing, LinesByServerType) {
    struct Case {
        int type;
        const char* line;
        int accepted;
        const char* name;
        int mode;
        unsigned long size;
        const char* group;
        int year;   // of the time, or 0 when not checked
    } cases[] = {
        {FTP_UNIX, "drwxr-xr-x 2 owner grp 512 Jan 12 10:20 pub", 1, "pub", 0x4000, 512, "grp", 0},
        {FTP_UNIX, "-rw-r--r-- 1 owner 1234 Feb  3  1994 a b.txt", 1, "a b.txt", 0x8000, 1234, "", 1994},
        {FTP_UNIX, "-rw-r--r-- 1 owner 100 2048 Mar  4  2001 numeric", 1, "numeric", 0x8000, 2048, "100", 2001},
        {FTP_UNIX, "lrwxrwxrwx 1 root root 7 Jun  1  2020 bin -> usr/bin", 1, "bin", 0x8000, 7, "root", 2020},
        {FTP_UNIX, "-rw-r--r-- 1 owner grp 12 Xyz  1  2020 bad-month", 0, nullptr, 0, 0, nullptr, 0},
        {FTP_UNIX, "-rw-r--r-- 1 owner", 0, nullptr, 0, 0, nullptr, 0},
        {FTP_VMS, "README.TXT;3  12/20  12-JAN-1995 10:20", 1, "readme.txt", 0x8000, 6144, nullptr, 1995},
        {FTP_VMS, "FILE.TAR_Z;1  4/4  12-JAN-1995 10:20", 1, "file.tar_Z", 0x8000, 2048, nullptr, 0},
        {FTP_VMS, "SUB.DIR;1  1/3  12-JAN-1995 10:20", 1, "sub", 0x4000, 512, nullptr, 0},
        {FTP_VMS, "NOVERSION.TXT 1/1", 0, nullptr, 0, 0, nullptr, 0},
        {FTP_NCSA, "pub/", 1, "pub", 0x4000, 0, nullptr, 0},
        {FTP_TCPC, "file.zeb", 1, "file.zeb", 0x8000, 0, nullptr, 0},
        {FTP_GENERIC, "whatever name", 1, "whatever name", 0x8000, 0, nullptr, 0},
    };
    HTFTPControl con{};
    HTFTPData data{};
    data.ctrl = &con;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        con.server_type = c.type;
        con.unsure_type = 0;
        HTFTPEntry e{};
        std::vector<char> buf(c.line, c.line + std::strlen(c.line) + 1);
        int ok = HTFTP_parse_line(&data, buf.data(), 0, &e);
        EXPECT_EQ(ok, c.accepted);
        if (ok) {
            EXPECT_STREQ(e.name, c.name);
            EXPECT_EQ(e.mode, c.mode);
            EXPECT_EQ(e.size, c.size);
            if (c.group) {
                EXPECT_STREQ(e.group, c.group);
            }
            if (c.year) {
                tm t{};
                localtime_r(&e.mtime, &t);
                EXPECT_EQ(t.tm_year + 1900, c.year);
            }
        }
        HTFTPEntry_clear(&e);
    }
    // First lines: a "total" line is skipped, a first entry is kept; a
    // Unix-by-guess server that says "not available" is generic after all.
    con.server_type = FTP_UNIX;
    con.unsure_type = 1;
    HTFTPEntry e{};
    char total[] = "total 12";
    EXPECT_EQ(HTFTP_parse_line(&data, total, 1, &e), 0);
    EXPECT_EQ(con.server_type, FTP_UNIX);
    char first[] = "-rw-r--r-- 1 owner grp 5 Jan  2  2003 first.zeb";
    EXPECT_EQ(HTFTP_parse_line(&data, first, 1, &e), 1);
    EXPECT_STREQ(e.name, "first.zeb");
    HTFTPEntry_clear(&e);
    con.unsure_type = 1;
    char na[] = "LIST not available here";
    EXPECT_EQ(HTFTP_parse_line(&data, na, 1, &e), 0);
    EXPECT_EQ(con.server_type, FTP_GENERIC);
}

TEST(FtpListing, DatesMonthsAndReplyTexts) {
    EXPECT_EQ(HTStrpMonth("JAN"), 0);
    EXPECT_EQ(HTStrpMonth("DEC"), 11);
    EXPECT_EQ(HTStrpMonth("Dec"), -1);
    char old[] = "feb  3  1994";
    tm t{};
    time_t when = HTStrpTime(old);
    localtime_r(&when, &t);
    EXPECT_EQ(t.tm_year + 1900, 1994);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 3);
    // A time of day in the future belongs to last year.
    time_t now = std::time(nullptr);
    tm later{};
    gmtime_r(&now, &later);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int next = (later.tm_mon + 1) % 12;
    char future[16];
    std::snprintf(future, sizeof future, "%s 28 23:59", months[next]);
    when = HTStrpTime(future);
    localtime_r(&when, &t);
    EXPECT_EQ(t.tm_year, next == 0 ? later.tm_year : later.tm_year - 1);
    char vms[] = "12-JAN-1995 10:20";
    when = HTStrpVMSTime(vms);
    localtime_r(&when, &t);
    EXPECT_EQ(t.tm_year + 1900, 1995);
    EXPECT_EQ(t.tm_hour, 10);
    char bad[] = "12-XXX-1995 10:20";
    EXPECT_EQ(HTStrpVMSTime(bad), 0);

    char* w = HTFTP_welcome_text("230-Welcome\n230-to the archive\n230 Logged in");
    EXPECT_STREQ(w, "Welcome\nto the archive\n");
    std::free(w);
    w = HTFTP_welcome_text("230 Logged in");
    EXPECT_STREQ(w, "");
    std::free(w);
    char* e = HTFTP_error_text("550-No such file\n550 or directory");
    EXPECT_STREQ(e, "No such file or directory");
    std::free(e);
    e = HTFTP_error_text("garbage");
    EXPECT_STREQ(e, "");
    std::free(e);
}

TEST(DirectoryIcons, EmptyRegistryAndTheStandardSet) {
    HTIcons_reset();
    EXPECT_EQ(HTIcon_for(0x8000, HTAtom_for("image/gif"), nullptr), nullptr);
    EXPECT_EQ(HTIcon_for(0x4000, nullptr, nullptr), nullptr);
    EXPECT_EQ(HTIcon_for(0x1000, nullptr, nullptr), nullptr);
    EXPECT_EQ(HTHref_for("a.gif"), nullptr);
    HTIcons_standard(nullptr);
    HTIconNode* i = HTIcon_for(0x8000, HTAtom_for("image/gif"), nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_STREQ(i->icon_src, "/internal-icon/image.xbm");
    EXPECT_STREQ(i->icon_alt, "IMG");
    i = HTIcon_for(0x8000, nullptr, HTAtom_for("x-gzip"));
    ASSERT_NE(i, nullptr);
    EXPECT_STREQ(i->icon_alt, "GZP");
    i = HTIcon_for(0x8000, HTAtom_for("application/pdf"), nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_STREQ(i->icon_src, "/internal-icon/unknown.xbm");
    EXPECT_STREQ(HTIcon_for(0x4000, nullptr, nullptr)->icon_src, "/internal-icon/directory.xbm");
    EXPECT_STREQ(HTIcon_alt_string(nullptr, 0), "     ");
    EXPECT_STREQ(HTIcon_alt_string("DIR", 1), "[DIR]");
    HTIcons_reset();
    HTIcons_standard("http://icons.example/set");
    EXPECT_STREQ(HTIcon_for(0x4000, nullptr, nullptr)->icon_src, "http://icons.example/set/directory.xbm");
    HTIcons_reset();
    HTIcons_standard("");
    EXPECT_STREQ(HTIcon_for(0x4000, nullptr, nullptr)->icon_src, "directory.xbm");
    HTAddHref("http://help.example/gif", ".gif");
    EXPECT_STREQ(HTHref_for("pic.gif")->href_url, "http://help.example/gif");
    EXPECT_EQ(HTHref_for("noext"), nullptr);
    HTIcons_reset();
}


// ---- news ---------------------------------------------------------------------------------
TEST(News, GroupsRangesArticlesAndErrorsAsPagesThatReachTheReader) {
    Started s;
    std::string log = Dir() + "/kv-nntp-log-" + std::to_string(getpid());
    std::remove(log.c_str());
    Server srv({Python(), "-u", Script("scripted_nntp.py"), log});
    ASSERT_GT(srv.port, 0);
    setenv("NNTPSERVER", ("127.0.0.1:" + std::to_string(srv.port)).c_str(), 1);
    news_reset();

    // The group list, with the server's texts escaped.
    Got g = Fetch("news:*");
    ASSERT_EQ(g.result, 1) << g.errors;
    EXPECT_NE(g.body.find("<H1>Newsgroups</H1>"), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("<A HREF=\"news:alt.test\">alt.test</A><DD>A group for tests &lt;i&gt;"),
              std::string::npos) << g.body;
    // A range of 51 shows the last twenty, with a link to earlier ones.
    g = Fetch("news:alt.test/100-150");
    ASSERT_EQ(g.result, 1) << g.errors;
    EXPECT_NE(g.body.find("Newsgroup alt.test,  Articles 131-150"), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("<A HREF=\"alt.test/100-130\">Earlier articles</A>"), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("<LI><A HREF=\"news:a131@example.org\">&quot;Item 131&quot; - Poster 131</A>"),
              std::string::npos) << g.body;
    EXPECT_EQ(g.body.find("Item 130"), std::string::npos);
    g = Fetch("news:one.article");
    EXPECT_NE(g.body.find("No articles in this range."), std::string::npos) << g.body;
    // An article: header, links to groups and references, body with ids
    // as links; markup in it stays text.
    g = Fetch("news:one@example.org");
    ASSERT_EQ(g.result, 1) << g.errors;
    EXPECT_NE(g.body.find("<TITLE>Slides &lt;b&gt;bold&lt;/b&gt; &amp; more</TITLE>"), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("<A HREF=\"mailto:ann@example.org\">Reply to  ann@example.org (Ann Example)</A>"),
              std::string::npos) << g.body;
    EXPECT_NE(g.body.find("<A HREF=\"news:comp.misc\">comp.misc</A>"), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("See <A HREF=\"zero@example.org\">&lt;zero@example.org&gt;</A> for the deck."),
              std::string::npos) << g.body;
    EXPECT_NE(g.body.find("\n.dot line\n"), std::string::npos) << g.body;
    EXPECT_EQ(g.body.find("<script>"), std::string::npos) << g.body;
    // Errors of the server are pages too.
    g = Fetch("news:none@example.org");
    EXPECT_EQ(g.result, 1);
    EXPECT_NE(g.body.find("<H1>News error</H1>"), std::string::npos) << g.body;
    g = Fetch("news:no.such.group");
    EXPECT_NE(g.body.find("no such group"), std::string::npos) << g.body;

    std::vector<std::string> got = Lines(log);
    std::string all;
    for (const std::string& l : got) all += l + "|";
    EXPECT_NE(all.find("LIST NEWSGROUPS|GROUP alt.test|HEAD 131|"), std::string::npos) << all;
    EXPECT_NE(all.find("ARTICLE <one@example.org>|"), std::string::npos) << all;
    news_reset();
    unsetenv("NNTPSERVER");
    std::remove(log.c_str());
}

TEST(News, AMissingHostAndADeadServerFailCleanly) {
    Started s;
    news_reset();
    setenv("NNTPSERVER", "127.0.0.1:1", 1);
    Got g = Fetch("news:alt.test");
    EXPECT_EQ(g.result, 0);
    news_reset();
    unsetenv("NNTPSERVER");
}

TEST(HypertextStubs, SpeakOnceAndGiveNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(HText_new2(), nullptr);
    for (int i = 0; i < 100; i++) HText_appendCharacter(nullptr, 'x');
    HText_setStyle(nullptr, nullptr);
    HText_beginAppend(nullptr);
    EXPECT_EQ(HText_selectText(nullptr, nullptr, nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "HText_new2: Should not be here\nHText_appendCharacter: Should not be here\n"
                   "HText_setStyle: should not be here\nHText_beginAppend: Should not be here\n");
}

}  // namespace
