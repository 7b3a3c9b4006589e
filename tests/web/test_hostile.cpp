// The network readers against hostile and broken servers on loopback
// (servers/hostile.py): news ranges at the ends of the number range, lines
// and status lines without end, replies split at awkward places, bodies
// that never end or trickle, and lengths that lie, are ambiguous or pass
// 2 GiB.  Every load ends within seconds with its document or a clear
// error, and leaves no partial file.
#include <gtest/gtest.h>

#include "web/ht_ftp.h"
#include "web/ht_mime.h"
#include "web/ht_news.h"
#include "web_fixture.h"
#include "net_fixture.h"

#include <chrono>
#include <climits>

namespace {
using namespace webt;

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

// The article numbers of the HEAD commands in a server's log.
std::vector<long long> Heads(const std::string& log) {
    std::vector<long long> n;
    for (const std::string& l : LogLines(log))
        if (l.rfind("HEAD ", 0) == 0) n.push_back(std::atoll(l.c_str() + 5));
    return n;
}

// The limits of one transfer, put back after each test.
struct Limits {
    int64_t max = www_max_transfer;
    int rate = www_min_rate, after = www_min_rate_after;
    ~Limits() {
        www_max_transfer = max;
        www_min_rate = rate;
        www_min_rate_after = after;
    }
};

struct NewsServer {
    std::string log = Dir() + "/kv-hostile-nntp-" + std::to_string(getpid());
    Server srv{{Python(), "-u", Script("hostile.py"), "nntp", (std::remove(log.c_str()), log)}};
    NewsServer() {
        setenv("NNTPSERVER", ("127.0.0.1:" + std::to_string(srv.port)).c_str(), 1);
        news_reset();
    }
    ~NewsServer() {
        news_reset();
        unsetenv("NNTPSERVER");
        std::remove(log.c_str());
    }
};

TEST(HostileNews, GroupRangesAtTheEndsOfTheNumbersAskForTwentyHeadsAtMost) {
    Started s;
    NewsServer news;
    ASSERT_GT(news.srv.port, 0);
    Server web({Python(), "-u", Script("hostile.py"), "http"});
    ASSERT_GT(web.port, 0);
    struct Case {
        std::string url;
        long long first_head, last_head;   // the HEAD commands sent, in order
        const char* page;                  // a text of the page
    } cases[] = {
        // A range ending at INT_MAX: the last twenty, then the loop ends.
        {"news:comp.x", 2147483628, 2147483647, "Articles 2147483628-2147483647"},
        // INT_MIN..INT_MAX: its size is no int either.
        {"news:comp.y", 2147483628, 2147483647, "Articles 2147483628-2147483647"},
        // An asked range near INT_MAX: its "later" link is past INT_MAX.
        {"news:comp.x/2147483640-2147483646", 2147483640, 2147483646, "news:comp.x/2147483647-2147483666"},
        // The ends of 64-bit numbers: no article, no overflow.
        {"news:comp.big", 0, -1, "No articles in this range."},
    };
    for (const Case& c : cases) {
        std::ofstream(news.log, std::ios::trunc).close();   // the server appends to the same file
        auto t0 = std::chrono::steady_clock::now();
        Got g = Fetch(c.url);
        EXPECT_LT(Since(t0), 10.0) << c.url;
        EXPECT_EQ(g.result, 1) << c.url << ": " << g.errors;
        EXPECT_NE(g.body.find(c.page), std::string::npos) << c.url << ": " << g.body.substr(0, 400);
        std::vector<long long> heads = Heads(news.log);
        std::vector<long long> want;
        for (long long n = c.first_head; n <= c.last_head; n++) want.push_back(n);
        std::string all;
        for (const std::string& l : LogLines(news.log)) all += l + "|";
        EXPECT_EQ(heads, want) << c.url << ": " << all;
    }
    // A server's 302 to a news: address is not followed: the news server
    // hears nothing.
    std::ofstream(news.log, std::ios::trunc).close();
    Got g = Fetch(web.Url("http", "/to-news/comp.x"));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("This kind of address is not opened (news:"), std::string::npos) << g.errors;
    EXPECT_TRUE(LogLines(news.log).empty());
}

TEST(HostileNews, AnEndlessLineOrListEndsTheLoadWithAClearText) {
    Started s;
    Limits keep;
    NewsServer news;
    ASSERT_GT(news.srv.port, 0);
    // An article body line that never ends: the page says so.
    auto t0 = std::chrono::steady_clock::now();
    Got g = Fetch("news:endless@example.org");
    EXPECT_LT(Since(t0), 10.0);
    EXPECT_NE(g.body.find("the news server sent a line without end"), std::string::npos) << g.body.substr(0, 400);
    // A group list that never ends: the transfer limit ends it, and no
    // partial page is left.
    www_max_transfer = 1 << 20;
    t0 = std::chrono::steady_clock::now();
    g = Fetch("news:*");
    EXPECT_LT(Since(t0), 10.0);
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("larger than the limit"), std::string::npos) << g.errors;
}

TEST(HostileFtp, AGreetingWithoutLineEndIsAbandoned) {
    Started s;
    HTFTP_forget_user();
    Server srv({Python(), "-u", Script("hostile.py"), "ftp"});
    ASSERT_GT(srv.port, 0);
    auto t0 = std::chrono::steady_clock::now();
    Got g = Fetch(srv.Url("ftp", "/file.zeb"));
    EXPECT_LT(Since(t0), 10.0);
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.body, "(none)");
    EXPECT_NE(g.errors.find("reply line too long"), std::string::npos) << g.errors;
}

TEST(HostileHttp, StatusLinesAndLengthsAsTheyArriveOrLie) {
    Started s;
    Server srv({Python(), "-u", Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    struct Case {
        const char* path;
        int result;
        const char* body;    // the saved file, "(none)" when none is left
        const char* error;   // a text among the errors, or ""
    } cases[] = {
        {"/split-status", 1, "hello", ""},   // "HT" alone first: still HTTP/1.x
        {"/huge-status", 0, "(none)", "status line too long"},
        {"/longer-body", 1, "hello", ""},   // ends at the length, not at the close
        {"/two-lengths", 0, "(none)", "differing Content-Length headers"},
        {"/bad-length", 0, "(none)", "Invalid content length (12abc)"},
        {"/big-length", 0, "(none)", "body cut after 5 of 3000000000 bytes"},
    };
    for (const Case& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        Got g = Fetch(srv.Url("http", c.path));
        EXPECT_LT(Since(t0), 5.0) << c.path;
        EXPECT_EQ(g.result, c.result) << c.path << ": " << g.errors;
        EXPECT_EQ(g.body, c.body) << c.path;
        EXPECT_NE(g.errors.find(c.error), std::string::npos) << c.path << ": " << g.errors;
    }
}

// Progress as the program's status line gets it: the announced length of
// a body past 2 GiB, as it is.
int64_t g_total = 0;
int RecordTotal(int64_t total, int64_t) {
    g_total = total;
    return 0;
}

TEST(HostileHttp, ALengthPast2GiBReachesTheProgressFunctionWhole) {
    Started s;
    Server srv({Python(), "-u", Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    std::string u = srv.Url("http", "/big-length");
    WwwFetch rec = {};
    rec.url = u.data();
    rec.on_progress = RecordTotal;
    g_total = 0;
    EXPECT_EQ(www_fetch(1, &rec), 0);
    EXPECT_EQ(g_total, 3000000000LL);
    EXPECT_EQ(rec.content_length, 3000000000LL);
    if (rec.local_file) {
        EXPECT_NE(access(rec.local_file, F_OK), 0) << rec.local_file;   // no partial copy
    }
    std::free(rec.local_file);
    std::free(rec.address);
}

TEST(HostileHttp, EndlessAndTricklingBodiesEndAtTheTransferLimits) {
    Started s;
    Limits keep;
    Server srv({Python(), "-u", Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    www_max_transfer = 1 << 20;
    www_min_rate = 1000;
    www_min_rate_after = 1;
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"/endless-chunked", "larger than the limit (setting KV_WEB_MAX_TRANSFER_MB) (more than 1048576 bytes)"},
        {"/endless-body", "larger than the limit"},
        {"/trickle", "too slow (setting KV_WEB_MIN_RATE) (under 1000 bytes per second)"},
    };
    for (const Case& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        Got g = Fetch(srv.Url("http", c.path));
        EXPECT_LT(Since(t0), 6.0) << c.path;
        EXPECT_EQ(g.result, 0) << c.path;
        EXPECT_EQ(g.body, "(none)") << c.path;
        EXPECT_NE(g.errors.find(c.error), std::string::npos) << c.path << ": " << g.errors;
    }
}

// The MIME parser's count of body bytes goes on past INT_MAX, and the body
// still ends at a length past 2 GiB (the count is set near INT_MAX
// instead of sending 2 GiB).
TEST(HostileHttp, TheBodyCountGoesPastIntMax) {
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
    HTStream* p = HTMIMEConvert(f.req, nullptr, HTAtom_for("www/mime"), HTAtom_for("www/present"), nullptr);
    std::string header = "Content-Type: text/plain\r\nContent-Length: 2147483657\r\n\r\n";
    HTStream_write(p, header.data(), (int)header.size());
    EXPECT_EQ(fetch_state.content_length, 2147483657LL);
    fetch_state.body_count = INT_MAX - 5;
    std::string body = "0123456789abcdefXYZ";   // 15 bytes of room, 19 offered
    HTStream_write(p, body.data(), (int)body.size());
    HTStream_free(p);
    EXPECT_EQ(f.text, "0123456789abcde");
    EXPECT_EQ(fetch_state.body_count, 2147483657LL);
}

}  // namespace
