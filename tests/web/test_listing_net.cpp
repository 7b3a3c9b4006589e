// Folder listings from hostile servers on the loopback interface: an FTP
// listing whose names reach outside the folder or hold control
// characters, and an HTML folder page that links to local files, scripts
// and other protocols.  Only plain entries of the folder listed, on the
// listing's own scheme, may reach the file dialogs.  Also the FTP reply
// reader on a socket pair: a reply's text is kept whole.
#include <gtest/gtest.h>

#include "web/ht_access.h"
#include "web/ht_dircache.h"
#include "web/ht_ftp.h"
#include "web/ht_ftpdir.h"
#include "web/ht_http.h"
#include "web/ht_socket.h"
#include "web/wwwlib/ht_lib.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "net_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using webt::Started;

// The hostile listing server in one of its modes ("ftp", "http").
struct Server : webt::Server {
    explicit Server(const std::string& mode)
        : webt::Server({webt::Python(), "-u", webt::Script("hostile_listing.py"), mode}) {}
};

// The entries a folder listing offers: "name[/] full address", sorted.
std::vector<std::string> List(const std::string& url) {
    static std::vector<std::string> seen;
    seen.clear();
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    rec.on_entry = [](const char* name, const char* full, int kind) {
        seen.push_back(std::string(name) + (kind == 1 ? "/" : "") + " " + full);
        return 0;
    };
    int r = www_fetch(4, &rec);
    std::free(rec.address);
    std::vector<std::string> out = seen;
    std::sort(out.begin(), out.end());
    if (r != 1) out.insert(out.begin(), "(failed)");
    return out;
}

TEST(HostileListings, FtpNamesReachingOutsideTheFolderAreNoEntries) {
    Started s;
    HTFTP_forget_user();
    Server srv("ftp");
    ASSERT_GT(srv.port, 0);
    std::string base = srv.Url("ftp", "/dir/");
    EXPECT_EQ(List(base), (std::vector<std::string>{"good.zeb " + base + "good.zeb",
                                                    "latest " + base + "latest",
                                                    "spaced name.zeb " + base + "spaced name.zeb",
                                                    "talks/ " + base + "talks"}));
}

TEST(HostileListings, HtmlFolderPagesOfferOnlyTheirOwnScheme) {
    Started s;
    Server srv("http");
    ASSERT_GT(srv.port, 0);
    std::vector<std::string> names;
    for (const std::string& e : List(srv.Url("http", "/dir/"))) {
        size_t sp = e.find(' ');
        EXPECT_EQ(e.compare(sp + 1, 7, "http://"), 0) << e;
        names.push_back(e.substr(0, sp));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"../", "good.zeb", "http://127.0.0.1:1/same-scheme.zeb", "talks/"}));
}

// The rule itself, by a table: the page's own scheme in any letter case,
// nothing else, and no control character in the link.
TEST(HostileListings, WhichLinksMayBeEntries) {
    struct Case {
        const char* value;
        const char* full;
        const char* base;
        int ok;
    } cases[] = {
        {"a.zeb", "http://h/d/a.zeb", "http://h/d/", 1},
        {"HTTP://other/x", "HTTP://other/x", "http://h/d/", 1},
        {"ftp://h/x", "ftp://h/x", "http://h/d/", 0},
        {"file:///etc/passwd", "file:///etc/passwd", "http://h/d/", 0},
        {"javascript:alert(1)", "javascript:alert(1)", "http://h/d/", 0},
        {"data:text/html,x", "data:text/html,x", "http://h/d/", 0},
        {"a\tb", "http://h/d/a\tb", "http://h/d/", 0},
        {"a\x7f", "http://h/d/a\x7f", "http://h/d/", 0},
        {"x.zeb", "file:///d/x.zeb", "file:///d/", 1},
        {"x.zeb", "x.zeb", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HTDirList_entry_ok(c.value, c.full, c.base), c.ok);
    }
    EXPECT_EQ(HTDirList_entry_ok(nullptr, "http://h/", "http://h/"), 0);
    struct Name {
        const char* name;
        int ok;
    } names[] = {
        {"talk.zeb", 1}, {"a b.zeb", 1}, {"...", 1}, {"..x", 1}, {"caf\xc3\xa9", 1},
        {"", 0}, {".", 0}, {"..", 0}, {"../x", 0}, {"a/b", 0}, {"/etc", 0}, {"a\rb", 0}, {"a\nb", 0}, {"\x1b[2J", 0},
        {"del\x7f", 0},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(HTFTP_entry_name_ok(n.name), n.ok);
    }
    EXPECT_EQ(HTFTP_entry_name_ok(nullptr), 0);
}

// Replies as the control connection reads them: the text keeps every
// character (the last one too), line ends go, the lines of a multi-line
// reply are joined by line feeds.
TEST(FtpReplies, TextsAreKeptWhole) {
    struct Case {
        const char* sent;
        int code;
        const char* text;
    } cases[] = {
        {"550 No such file\r\n", 550, "550 No such file"},
        {"257 \"/\"\r\n", 257, "257 \"/\""},
        {"230-Welcome\r\n230-to it\r\n230 in\r\n", 230, "230-Welcome\n230-to it\n230 in"},
        {"421 x\n", 421, "421 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ASSERT_EQ(write(sv[1], c.sent, std::strlen(c.sent)), (ssize_t)std::strlen(c.sent));
        HTFTPControl con{};
        con.net.socket = sv[0];
        con.net.input = HTInputSocket_new(sv[0]);
        HTChunk* reply = nullptr;
        EXPECT_EQ(HTFTP_get_response(&con, &reply), c.code);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(std::string(reply->data, (size_t)reply->size), c.text);
        EXPECT_EQ(reply->data[reply->size], 0);
        HTChunk_delete(reply);
        HTInputSocket_free(con.net.input);
        close(sv[0]);
        close(sv[1]);
    }
}

}  // namespace
