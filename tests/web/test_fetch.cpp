// Fetches of real local files through the whole road: start-up, the load
// path, the file loader, the stream stack and the saving writer; the tee
// into a file; refused schemes; the guard against a nested fetch; the
// directory list and the cache.
#include <gtest/gtest.h>

#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_fwriter.h"
#include "web/ht_input.h"
#include "web/ht_socket.h"
#include "web/ht_mime.h"
#include "web/ht_rules.h"
#include "web/web_prompt.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_guess.h"
#include "web_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct Started {
    Started() {
        if (!www_started()) {
            setenv("TMP", Dir().c_str(), 1);
            www_init(nullptr, nullptr, nullptr);
        }
        HTAlertSetSilent(1);   // no notices in these tests
    }
    ~Started() { HTAlertSetSilent(0); }
};

TEST(Fetch, SavesARealFileIntoALocalCopy) {
    Started s;
    std::string src = Dir() + "/deck one.zeb";
    std::string body = "RIFF\x10\0\0\0ZEBFpayload";
    body.resize(20);
    std::ofstream(src, std::ios::binary) << body;
    std::string dest = Dir() + "/copy.zeb";
    for (std::string url : {"file://" + src, src, "  file://localhost" + src + "\n"}) {
        std::remove(dest.c_str());
        WwwFetch rec = {};
        std::string u = url;
        // The name has a blank: a URL needs it escaped, a plain name not.
        if (u.find("file://") != std::string::npos) u.replace(u.find("deck one"), 8, "deck%20one");
        rec.url = u.data();
        rec.local_file = strdup(dest.c_str());
        EXPECT_EQ(www_fetch(1, &rec), 1) << url;
        EXPECT_STREQ(rec.content_type, "application/x-zeb-kavalerion");
        EXPECT_EQ(Slurp(dest), body);
        EXPECT_NE(std::string(rec.address).find("one.zeb"), std::string::npos);
        std::free(rec.local_file);
        std::free(rec.address);
    }
    // A final "/" is dropped, and "\?" in the last element stands for a
    // "?" of the name.
    std::string asked = Dir() + "/what?.zeb";
    std::ofstream(asked, std::ios::binary) << body;
    for (std::string url : {"file://" + src + "/", Dir() + "/what\\?.zeb"}) {
        std::remove(dest.c_str());
        WwwFetch rec = {};
        std::string u = url;
        if (u.find("file://") != std::string::npos) u.replace(u.find("deck one"), 8, "deck%20one");
        rec.url = u.data();
        rec.local_file = strdup(dest.c_str());
        EXPECT_EQ(www_fetch(1, &rec), 1) << url;
        EXPECT_EQ(Slurp(dest), body) << url;
        std::free(rec.local_file);
        std::free(rec.address);
    }
    std::remove(asked.c_str());
    // Without a file name: a new private temporary file.
    WwwFetch rec = {};
    std::string u = "file://" + src;
    u.replace(u.find("deck one"), 8, "deck%20one");
    rec.url = u.data();
    EXPECT_EQ(www_fetch(1, &rec), 1);
    ASSERT_NE(rec.local_file, nullptr);
    EXPECT_EQ(std::string(rec.local_file).rfind(Dir() + "/kv-", 0), 0u);
    EXPECT_EQ(Slurp(rec.local_file), body);
    struct stat st;
    ASSERT_EQ(stat(rec.local_file, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::remove(rec.local_file);
    std::free(rec.local_file);
    std::free(rec.address);
}

TEST(Fetch, FailuresAreReportedNotFatal) {
    Started s;
    const char* bad[] = {
        "file:///no/such/file.zeb",
        "file://127.0.0.1:1/x.zeb",           // another host: tried by FTP, where nothing listens
        "telnet://host.example/",
        "rlogin://host.example/",
        "tn3270://host.example/",
        "javascript:alert(1)",
        "file:///tmp/..%2F..%2Fetc/passwd",
    };
    for (const char* u : bad) {
        WwwFetch rec = {};
        std::string url = u;
        rec.url = url.data();
        EXPECT_EQ(www_fetch(1, &rec), 0) << u;
        EXPECT_EQ(rec.local_file, nullptr) << u;
        std::free(rec.address);
    }
    // A folder is no document (it opens for reading here, but holds nothing
    // to read).
    {
        WwwFetch rec = {};
        std::string url = "file://" + Dir() + "/";
        rec.url = url.data();
        EXPECT_EQ(www_fetch(1, &rec), 0);
        EXPECT_EQ(rec.local_file, nullptr);
        EXPECT_TRUE(HTErrorHas(www_request, HTERR_SYSTEM));
        if (rec.local_file) std::remove(rec.local_file);
        std::free(rec.local_file);
        std::free(rec.address);
    }
    WwwFetch rec = {};
    std::string url = "telnet://joe:secret@host.example/";
    rec.url = url.data();
    EXPECT_EQ(www_fetch(1, &rec), 0);
    EXPECT_TRUE(HTErrorHas(www_request, HTERR_REFUSED_SCHEME));
    char* text = HTErrorText(www_request);
    EXPECT_EQ(std::string(text).find("secret"), std::string::npos) << text;
    std::free(text);
    std::free(rec.address);
    rec = {};
    url = "file://127.0.0.1:1/told.zeb";
    rec.url = url.data();
    EXPECT_EQ(www_fetch(1, &rec), 0);
    EXPECT_FALSE(HTErrorHas(www_request, HTERR_OTHER_HOST));
    // The failed retry is told in order: the local file missing, FTP tried,
    // then what the FTP load met.
    text = HTErrorText(www_request);
    const std::string told = text;
    std::free(text);
    EXPECT_EQ(told.rfind("System call `fopen' failed: ", 0), 0u) << told;
    const size_t tried = told.find("\nTrying \"ftp://\" instead of \"file://\" (file://127.0.0.1:1/told.zeb)");
    EXPECT_NE(tried, std::string::npos) << told;
    EXPECT_NE(told.find('\n', tried + 1), std::string::npos) << told;
    std::free(rec.address);
}

// A progress callback that tries to start another fetch.
int g_nested_result = -1;
int Nested(int64_t, int64_t) {
    WwwFetch inner = {};
    std::string u = "file:///etc/hostname";
    inner.url = u.data();
    g_nested_result = www_fetch(1, &inner);
    return 0;
}

TEST(Fetch, ASecondFetchFromInsideARunningOneIsRefused) {
    Started s;
    std::string src = Dir() + "/nested.txt";
    std::ofstream(src) << std::string(100, 'x');
    WwwFetch rec = {};
    std::string u = "file://" + src;
    rec.url = u.data();
    rec.local_file = strdup((Dir() + "/nested.out").c_str());
    rec.on_progress = Nested;
    EXPECT_EQ(www_fetch(1, &rec), 1);
    EXPECT_EQ(g_nested_result, 0);
    std::free(rec.local_file);
    std::free(rec.address);
}

TEST(Fetch, ListingAndProbeOfALocalPageStartNothing) {
    Started s;
    std::string page = Dir() + "/index.html";
    std::ofstream(page) << "<HTML><HEAD><TITLE>Index of /pub</TITLE></HEAD><a href=\"x.zeb\">x</a>"
                           "<a href=\"sub/\">s</a></HTML>";
    static std::vector<std::string> names;
    names.clear();
    WwwFetch rec = {};
    std::string u = "file://" + page;
    rec.url = u.data();
    rec.on_entry = [](const char* name, const char*, int) {
        names.push_back(name);
        return 0;
    };
    EXPECT_EQ(www_fetch(4, &rec), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"x.zeb", "sub/"}));
    EXPECT_STREQ(rec.content_type, "text/html");
    std::free(rec.address);
    EXPECT_EQ(www_probe_directory(u.data(), reinterpret_cast<void*>(1)), 1);
    std::string plain = Dir() + "/plain.html";
    std::ofstream(plain) << "<HTML><HEAD><TITLE>A talk</TITLE></HEAD></HTML>";
    std::string pu = "file://" + plain;
    EXPECT_EQ(www_probe_directory(pu.data(), reinterpret_cast<void*>(1)), 0);
}

TEST(Fetch, PresentersGoToTheListsOfTheirVerb) {
    Started s;
    int v = HTList_count(www_view_list), e = HTList_count(www_edit_list), p = HTList_count(www_print_list);
    www_add_presenter("*", "image/x-all", "a %s", 1, 0, 0);
    www_add_presenter("view", "image/x-view", "a %s", 1, 0, 0);
    www_add_presenter("View", "image/x-none", "a %s", 1, 0, 0);
    EXPECT_EQ(HTList_count(www_view_list), v + 2);
    EXPECT_EQ(HTList_count(www_edit_list), e + 1);
    EXPECT_EQ(HTList_count(www_print_list), p + 1);
}

// The stack with a tee: one branch into a file writer, one into a capture.
TEST(Fetch, StreamStackWithATeeIntoAFile) {
    RequestFixture f;
    std::string path = Dir() + "/tee.out";
    FILE* fp = std::fopen(path.c_str(), "wb");
    HTStream* file = HTFWriter_new(fp, 0);
    HTStream* tee = HTTee(file, NewCapture(&f.text, &f.ends));
    f.req->output_stream = tee;
    f.req->output_format = HTAtom_for("text/plain");
    HTStream* mime = HTMIMEConvert(f.req, nullptr, HTAtom_for("www/mime"), HTAtom_for("text/plain"), nullptr);
    HTStream_puts(mime, "Content-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n");
    HTStream_free(mime);
    EXPECT_EQ(Slurp(path), "line 1\r\nline 2\r\n");
    EXPECT_EQ(f.text, "line 1\r\nline 2\r\n");
    EXPECT_EQ(f.ends, 1);
}

TEST(DirList, ReportsLinksAndImagesAndBoundsValues) {
    RequestFixture f;
    f.req->anchor = HTAnchor_parent(HTAnchor_findAddress("http://h.example/pub/"));
    static std::vector<std::string> seen;
    seen.clear();
    fetch_state.on_entry = [](const char*, const char* full, int kind) {
        seen.push_back(std::string(full) + (kind == -1 ? "" : "?"));
        return 0;
    };
    HTStream* d = HTDirList_new(f.req);
    std::string page = "<a href=sub/>x</a> <IMG SRC=pic.gif> <a href=\"/\">root</a> <a name=n href=\"b.zeb\">" 
                       "<a href=" + std::string(1000, 'L') + ">";
    HTStream_puts(d, page.c_str());
    HTStream_free(d);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "http://h.example/pub/sub/");
    EXPECT_EQ(seen[1], "http://h.example/pub/pic.gif");
    EXPECT_EQ(seen[2], "http://h.example/pub/b.zeb");
    EXPECT_EQ(seen[3].size(), std::string("http://h.example/pub/").size() + 255);
    fetch_state.on_entry = nullptr;

    // A probe of a directory index clears the context word.
    fetch_state.probe = true;
    f.req->context = reinterpret_cast<void*>(1);
    d = HTDirList_new(f.req);
    HTStream_puts(d, "<HTML><HEAD><TITLE>Index of /pub</TITLE>");
    HTStream_free(d);
    EXPECT_EQ(f.req->context, nullptr);
    fetch_state.probe = false;
}

TEST(Cache, OnlyCompleteCopiesAreKeptAndAllGoAtShutdown) {
    Started s;
    RequestFixture f;
    f.req->anchor = HTAnchor_parent(HTAnchor_findAddress("http://cache.example/doc.txt"));
    fetch_state.content_length = 5;
    HTStream* w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HTStream_puts(w, "abc");   // short of the 5 announced
    HTStream_free(w);
    EXPECT_TRUE(HTList_isEmpty(f.req->anchor->cacheItems));
    w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
    HTStream_puts(w, "abcde");
    HTStream_free(w);
    ASSERT_EQ(HTList_count(f.req->anchor->cacheItems), 1);
    HTCacheEntry* e = static_cast<HTCacheEntry*>(HTList_firstObject(f.req->anchor->cacheItems));
    std::string name = e->filename;
    EXPECT_EQ(Slurp(name), "abcde");
    w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
    HTStream_abort(w, nullptr);
    EXPECT_EQ(HTList_count(f.req->anchor->cacheItems), 1);
    www_cache_clear_all();
    EXPECT_TRUE(HTList_isEmpty(f.req->anchor->cacheItems));
    EXPECT_NE(access(name.c_str(), F_OK), 0);
}

// A cached copy serves the next load, until a reload asks the source again.
TEST(Cache, ReloadRevalidates) {
    Started s;
    std::string src = Dir() + "/cached.txt";
    std::ofstream(src) << "fresh";
    std::string url = "file://" + src;
    RequestFixture f;
    f.req->anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
    fetch_state.content_length = 5;
    HTStream* w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
    HTStream_puts(w, "stale");
    HTStream_free(w);
    ASSERT_EQ(HTList_count(f.req->anchor->cacheItems), 1);
    HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
    fetch_state = WwwFetchState{};
    fetch_state.content_length = -1;
    EXPECT_EQ(HTLoadAnchor(&f.req->anchor->base, f.req), 1);
    EXPECT_EQ(f.text, "stale");
    f.text.clear();
    HTForceReload = true;
    EXPECT_EQ(HTLoadAnchor(&f.req->anchor->base, f.req), 1);
    HTForceReload = false;
    EXPECT_EQ(f.text, "fresh");
    EXPECT_TRUE(HTList_isEmpty(f.req->anchor->cacheItems));
}

// A local file goes into its stream in blocks of 4096 bytes: the progress
// function sees each block before the stream does (a stop keeps it out)
// and the whole count once more at the end; a stream that needs no data
// (a program run on the file, the black hole) gets none; a reader's source
// delivers as many bytes as it is asked for, from the connection's buffer
// and then from the connection.
std::vector<int64_t> g_seen;
int g_stop_at = 0;
int Seen(int64_t, int64_t so_far) {
    g_seen.push_back(so_far);
    return g_stop_at && (int)g_seen.size() >= g_stop_at ? 1 : 0;
}
HTStream* ToBlackHole(HTRequest*, void*, HTAtom*, HTAtom*, HTStream*) { return HTBlackHole(); }

TEST(Fetch, FileCopiesInBlocksAndSourcesDeliverWhatIsAsked) {
    Started s;
    std::string src = Dir() + "/blocks.txt";
    std::string body(10000, 'x');
    std::ofstream(src, std::ios::binary) << body;
    auto parse = [&](HTConverter* to, int stop_at) {
        RequestFixture f;
        HTSetConversion(f.req->conversions, "text/plain", "www/present", to, 1.0, 0, 0);
        g_seen.clear();
        g_stop_at = stop_at;
        fetch_state.on_progress = Seen;
        FILE* fp = std::fopen(src.c_str(), "rb");
        const int status = HTParseFile(HTAtom_for("text/plain"), fp, f.req);
        std::fclose(fp);
        fetch_state.on_progress = nullptr;
        return std::make_pair(status, f.text);
    };
    auto r = parse(ToCapture, 0);
    EXPECT_EQ(r.first, HT_LOADED);
    EXPECT_EQ(r.second, body);
    EXPECT_EQ(g_seen, (std::vector<int64_t>{4096, 8192, 10000, 10000}));
    r = parse(ToCapture, 1);
    EXPECT_EQ(r.second, "");   // stopped before the first block went in
    EXPECT_EQ(g_seen, (std::vector<int64_t>{4096}));
    r = parse(ToBlackHole, 0);
    EXPECT_EQ(r.first, HT_LOADED);
    EXPECT_TRUE(g_seen.empty());   // nothing copied

    // A reader's source over a connection: three bytes already buffered,
    // the rest still on the connection in two writes.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(sv[1], "defg", 4), 4);
    ASSERT_EQ(write(sv[1], "hij", 3), 3);
    close(sv[1]);
    HTInputSocket* in = HTInputSocket_new(sv[0]);
    std::memcpy(in->input_buffer, "abc", 3);
    in->input_pointer = in->input_buffer;
    in->input_limit = in->input_buffer + 3;
    g_seen.clear();
    g_stop_at = 0;
    WwwSource source = {nullptr, -1, in, 10, 0, nullptr, Seen};
    char got[16] = {};
    EXPECT_EQ(WwwSource_read(&source, 10, got), 10);
    EXPECT_EQ(std::string(got, 10), "abcdefghij");
    EXPECT_EQ(source.total, 10);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front(), 3);
    EXPECT_EQ(g_seen.back(), 10);
    EXPECT_EQ(WwwSource_read(&source, 10, got), 0);   // the end
    HTInputSocket_free(in);
    close(sv[0]);
}


// A file whose reading fails part way: 5000 bytes, then an input error.
ssize_t FailingRead(void* cookie, char* buf, size_t size) {
    size_t* left = static_cast<size_t*>(cookie);
    if (*left == 0) {
        errno = EIO;
        return -1;
    }
    size_t n = size < *left ? size : *left;
    std::memset(buf, 'y', n);
    *left -= n;
    return (ssize_t)n;
}

// A read error part way through a local file is a failed load: the stream
// is aborted (a local copy being written is dropped), the error stack says
// why, and the progress function gets no closing call; the same holds for
// a kept copy that cannot be read, whose source is then asked instead.
TEST(Fetch, AReadErrorPartWayFailsTheLoad) {
    Started s;
    {
        RequestFixture f;
        HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
        g_seen.clear();
        g_stop_at = 0;
        fetch_state.on_progress = Seen;
        size_t left = 5000;
        cookie_io_functions_t io = {FailingRead, nullptr, nullptr, nullptr};
        FILE* fp = fopencookie(&left, "r", io);
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(HTParseFile(HTAtom_for("text/plain"), fp, f.req), HT_ERROR);
        std::fclose(fp);
        fetch_state.on_progress = nullptr;
        EXPECT_EQ(f.ends, 100);   // aborted, not finished
        EXPECT_EQ(g_seen, (std::vector<int64_t>{4096}));
        EXPECT_FALSE(HTList_isEmpty(f.req->error_stack));
    }
    {
        // The kept copy's file turned into a folder: reading it fails.
        std::string src = Dir() + "/recached.txt";
        std::ofstream(src) << "fresh";
        std::string url = "file://" + src;
        RequestFixture f;
        f.req->anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
        fetch_state.content_length = 5;
        HTStream* w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
        HTStream_puts(w, "stale");
        HTStream_free(w);
        ASSERT_EQ(HTList_count(f.req->anchor->cacheItems), 1);
        HTCacheEntry* e = static_cast<HTCacheEntry*>(HTList_firstObject(f.req->anchor->cacheItems));
        ASSERT_EQ(std::remove(e->filename), 0);
        ASSERT_EQ(mkdir(e->filename, 0700), 0);
        HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
        fetch_state = WwwFetchState{};
        fetch_state.content_length = -1;
        EXPECT_EQ(HTLoadAnchor(&f.req->anchor->base, f.req), 1);
        EXPECT_EQ(f.text, "fresh");
        std::string folder = e->filename;
        www_cache_clear_all();
        rmdir(folder.c_str());
    }
    {
        // The kept copy's file is gone: the hit is traced, then the copy
        // named as unreadable, and the source is read.
        std::string src = Dir() + "/uncached.txt";
        std::ofstream(src) << "fresh";
        std::string url = "file://" + src;
        RequestFixture f;
        f.req->anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
        fetch_state.content_length = 5;
        HTStream* w = CacheWriter(f.req, nullptr, HTAtom_for("text/plain"), nullptr, nullptr);
        HTStream_puts(w, "stale");
        HTStream_free(w);
        ASSERT_EQ(HTList_count(f.req->anchor->cacheItems), 1);
        HTCacheEntry* e = static_cast<HTCacheEntry*>(HTList_firstObject(f.req->anchor->cacheItems));
        const std::string gone = e->filename;
        ASSERT_EQ(std::remove(gone.c_str()), 0);
        HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
        fetch_state = WwwFetchState{};
        fetch_state.content_length = -1;
        WWW_TraceFlag = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(HTLoadAnchor(&f.req->anchor->base, f.req), 1);
        WWW_TraceFlag = 0;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.text, "fresh");
        const size_t hit = told.find("Cache: HIT file " + gone + " for ");
        EXPECT_NE(hit, std::string::npos) << told;
        EXPECT_NE(told.find("***** Can't read cache file " + gone + " !\n", hit), std::string::npos) << told;
        www_cache_clear_all();
    }
}

}  // namespace

namespace {

std::string Physical(const char* url) {
    HTRequest* r = HTRequest_new();
    HTRequest_setAnchor(HTAnchor_findAddress(url), r);
    free(r->anchor->physical);
    r->anchor->physical = nullptr;
    int status = HTFindPhysical(r);
    std::string out = status == 0 ? HTAnchor_physical(r->anchor) : std::to_string(status);
    HTRequest_delete(r);
    return out;
}

int NoLoad(HTRequest*) { return HT_ERROR; }

// Saving over a local file keeps the old one as ",name" beside it; an
// address that names no local file gives no stream and says why.
TEST(SaveStream, KeepsABackupAndRefusesOtherHosts) {
    Started s;
    std::string name = "save stream.zeb", path = Dir() + "/" + name, backup = Dir() + "/," + name;
    std::remove(backup.c_str());
    std::ofstream(path, std::ios::binary) << "old deck";
    {
        RequestFixture f;
        std::string url = "file://" + Dir() + "/save%20stream.zeb";
        HTRequest_setAnchor(HTAnchor_findAddress(url.c_str()), f.req);
        HTStream* out = HTSaveStream(f.req);
        ASSERT_NE(out, nullptr);
        HTStream_write(out, "new deck", 8);
        HTStream_free(out);
    }
    EXPECT_EQ(Slurp(path), "new deck");
    EXPECT_EQ(Slurp(backup), "old deck");
    std::remove(path.c_str());
    std::remove(backup.c_str());
    struct C {
        const char* url;
        HTErrorElement error;
    } refused[] = {
        {"file://otherhost.example/x.zeb", HTERR_OTHER_HOST},
        {"file:///tmp/..%2F..%2Fetc/passwd", HTERR_FORBIDDEN},
    };
    for (const C& c : refused) {
        RequestFixture f;
        HTRequest_setAnchor(HTAnchor_findAddress(c.url), f.req);
        EXPECT_EQ(HTSaveStream(f.req), nullptr) << c.url;
        EXPECT_TRUE(HTErrorHas(f.req, c.error)) << c.url;
    }
    // A folder is neither moved aside nor written over.
    std::string folder = Dir() + "/save folder", moved = Dir() + "/,save folder";
    mkdir(folder.c_str(), 0700);
    {
        RequestFixture f;
        std::string url = "file://" + Dir() + "/save%20folder";
        HTRequest_setAnchor(HTAnchor_findAddress(url.c_str()), f.req);
        EXPECT_EQ(HTSaveStream(f.req), nullptr);
        EXPECT_TRUE(HTErrorHas(f.req, HTERR_SYSTEM));
    }
    struct stat st;
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_NE(stat(moved.c_str(), &st), 0);
    std::remove(moved.c_str());
    rmdir(folder.c_str());
    // The old file cannot be kept aside (its backup name is a folder that
    // holds something): the save is refused and the file is left whole.
    std::string kept = Dir() + "/kept.zeb", blocker = Dir() + "/,kept.zeb", inside = blocker + "/x";
    std::ofstream(kept, std::ios::binary) << "old deck";
    mkdir(blocker.c_str(), 0700);
    std::ofstream(inside, std::ios::binary) << "x";
    {
        RequestFixture f;
        std::string url = "file://" + Dir() + "/kept.zeb";
        HTRequest_setAnchor(HTAnchor_findAddress(url.c_str()), f.req);
        EXPECT_EQ(HTSaveStream(f.req), nullptr);
        EXPECT_TRUE(HTErrorHas(f.req, HTERR_SYSTEM));
    }
    EXPECT_EQ(Slurp(kept), "old deck");
    std::remove(inside.c_str());
    rmdir(blocker.c_str());
    std::remove(kept.c_str());
}

TEST(Access, ProxiesGatewaysAndExemptions) {
    // A stand-in for the network loader of http, registered as it will be.
    static HTProtocol http = {"http", NoLoad, nullptr};
    HTAccessAddInitHook([] { HTRegisterProtocol(&http); });
    setenv("http_proxy", "http://proxy:8080/", 1);
    unsetenv("no_proxy");
    EXPECT_EQ(Physical("http://a.b/c"), "http://proxy:8080/http://a.b/c");
    EXPECT_TRUE(HTUsingProxy);
    setenv("no_proxy", "b.c, d.e:8080", 1);
    EXPECT_EQ(Physical("http://a.b.c/x"), "http://a.b.c/x");
    EXPECT_EQ(Physical("http://x.d.e/"), "http://proxy:8080/http://x.d.e/");
    EXPECT_EQ(Physical("http://x.d.e:8080/"), "http://x.d.e:8080/");
    unsetenv("no_proxy");
    setenv("WWW_http_GATEWAY", "http://gw.example/", 1);
    // The trace names both (a proxy's password left out); the proxy wins.
    setenv("http_proxy", "http://me:secret@proxy:8080/", 1);
    WWW_TraceFlag = 1;
    testing::internal::CaptureStderr();
    Physical("http://g.example/p");
    const std::string trace = testing::internal::GetCapturedStderr();
    WWW_TraceFlag = 0;
    EXPECT_NE(trace.find("Gateway found: http://gw.example/\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Proxy server found: http://"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
    setenv("http_proxy", "http://proxy:8080/", 1);
    EXPECT_EQ(Physical("http://g.example/p"), "http://proxy:8080/http://g.example/p");   // a proxy wins
    unsetenv("http_proxy");
    EXPECT_EQ(Physical("http://g.example/p"), "http://gw.example/g.example/p");
    unsetenv("WWW_http_GATEWAY");
    // A wais address without a gateway of its own goes through the built-in
    // one; an address that already begins with the proxy's is not wrapped
    // again.
    EXPECT_EQ(Physical("wais://w.example/db?q"), "http://www.wais.example/w.example/db?q");
    setenv("http_proxy", "http://proxy:8080/", 1);
    EXPECT_EQ(Physical("http://proxy:8080/http://a.b/c"), "http://proxy:8080/http://a.b/c");
    EXPECT_TRUE(HTUsingProxy);
    unsetenv("http_proxy");
    // No protocol for a scheme: no access, and no error record; a refused
    // scheme is never proxied.
    EXPECT_EQ(Physical("nosuch://x/y"), std::to_string(HT_NO_ACCESS));
    for (const char* u : {"nosuch://x/y", "javascript:alert(1)", "JavaScript:x", "vbscript:x", "livescript:x",
                          "mocha:x", "script:x"}) {
        RequestFixture f;
        HTRequest_setAnchor(HTAnchor_findAddress(u), f.req);
        EXPECT_EQ(HTLoad(f.req, 0), HT_NO_ACCESS) << u;
        EXPECT_TRUE(HTList_isEmpty(f.req->error_stack)) << u;
    }
    setenv("telnet_proxy", "http://proxy:8080/", 1);
    EXPECT_EQ(Physical("telnet://x/"), "telnet://x/");
    unsetenv("telnet_proxy");
    // A save stream for an address a rule fails: none, and the address
    // named as forbidden, as for a load.
    HTSetConfiguration("fail file:/no/*");
    {
        RequestFixture f;
        HTRequest_setAnchor(HTAnchor_findAddress("file:/no/such%20place.zeb"), f.req);
        EXPECT_EQ(HTSaveStream(f.req), nullptr);
        char* text = HTErrorText(f.req);
        EXPECT_STREQ(text, "Access forbidden (file:/no/such place.zeb)");
        std::free(text);
    }
    HTClearRules();
    // The home page: WWW_HOME, a plain path taken as a file.
    setenv("WWW_HOME", "http://home.example/start.html", 1);
    EXPECT_STREQ(HTHomeAnchor()->address, "http://home.example/start.html");
    setenv("WWW_HOME", "/decks/home.zeb", 1);
    EXPECT_STREQ(HTHomeAnchor()->address, "file:/decks/home.zeb");
    unsetenv("WWW_HOME");
    EXPECT_STREQ(HTMethod_name(0), "INVALID-METHOD");
    EXPECT_STREQ(HTMethod_name(11), "INVALID-METHOD");
    EXPECT_EQ(HTMethod_enum("GET"), 1);
    EXPECT_EQ(HTMethod_enum("get"), 0);
}

}  // namespace
