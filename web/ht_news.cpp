// ht_news.cpp - the news loader and the hypertext-object stubs.
#include "web/ht_news.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_format.h"
#include "web/ht_parse.h"
#include "web/ht_socket.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

// Loads news addresses over NNTP and writes what the server sends as HTML into a converter stream;
// the hypertext calls at the end just print a message or return nothing. load turns the address
// into a LIST, GROUP or ARTICLE command, opens a connection if none is kept, and lets response
// send the command and read the status. read_list, read_group or read_article then reads the data
// and writes the page through put and its helpers. Host, connection, target and last response line
// are shared in g_news, so the host must be looked up and the target made before any reader runs.
HTProtocol HTNews_protocol = {"news", HTLoadNews, nullptr};

namespace {
// The module's connection to the news host (one load at a time).
struct NewsState {
    std::string host;
    bool ready = false;
    // Kept open between loads; a socket of -1 means there is no connection, and load then opens
    // one.
    HTNetInfo net{-1, nullptr, 0, false, nullptr};
    bool diagnostic = false;
    HTStream* target = nullptr;
    std::string response;
};
NewsState g_news;

// Can be called when already closed. Both members are reset, since load takes a socket of -1 as
// the sign to reconnect and the readers go through input.
void close_connection() {
    if (g_news.net.socket >= 0) {
        HTTrace("HTNews: Closing socket %d\n", g_news.net.socket);
        close(g_news.net.socket);
    }
    HTInputSocket_free(g_news.net.input);
    g_news.net.input = nullptr;
    g_news.net.socket = -1;
}

// ---- the HTML written into the target --------------------------------------------------------
void put(const std::string& s) {
    if (g_news.target && !s.empty()) HTStream_write(g_news.target, s.data(), (int)s.size());
}
// Text of the server: escaped.
void PUTS(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    put(out);
}
void START(const char* tag) { put(std::string("<") + tag + ">"); }
void END(const char* tag) { put(std::string("</") + tag + ">"); }
void ANCHOR(const std::string& href) {
    // The result must fit inside a double-quoted attribute: a quote, an angle bracket, a space or
    // a control character becomes a percent escape (a space gives %20), while & becomes an entity
    // that the HTML reader turns back.
    std::string h;
    for (char c : href) {
        if (c == '"') h += "%22";
        else if (c == '<') h += "%3C";
        else if (c == '>') h += "%3E";
        else if (c == '&') h += "&amp;";
        else if ((unsigned char)c < 32 || c == ' ') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", (unsigned char)c);
            h += buf;
        } else {
            h += c;
        }
    }
    put("<A HREF=\"" + h + "\">");
}

bool starts_nocase(const std::string& s, const char* p) {
    size_t n = std::strlen(p);
    return s.size() >= n && strncasecomp(s.c_str(), p, n) == 0;
}

std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// ---- the host ----------------------------------------------------------------------------
bool look_up_host() {
    if (g_news.ready) return true;
    // The name comes from the first source that has one: news_host_set, the NNTPSERVER variable,
    // the first word of the rn server file, then the plain name "news".
    if (g_news.host.empty()) {
        const char* env = std::getenv("NNTPSERVER");
        if (env && *env) {
            g_news.host = env;
        } else if (FILE* f = std::fopen("/usr/local/lib/rn/server", "r")) {
            char word[256] = "";
            if (std::fscanf(f, "%255s", word) == 1) g_news.host = word;
            std::fclose(f);
        }
        if (g_news.host.empty()) g_news.host = "news";
    }
    HTTrace("HTNews: Looking for %s\n", g_news.host.c_str());
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Just a test that the name resolves; the address in sin is not used, since load connects by
    // name. On failure ready stays false, so the next load tries again.
    int found = HTParseInet(&sin, g_news.host.c_str(), 0);
    if (found == HT_INTERRUPTED) return false;     // stopped: nothing to say
    if (found < 0) {
        std::string msg = "HTNews: Can't find news host `" + g_news.host + "'.\nPlease define your NNTP server";
        web_prompt_alert(msg.c_str());
        return false;
    }
    // A connection still open may belong to the host set before, as news_host_set does not close
    // it.
    close_connection();
    g_news.ready = true;
    return true;
}

// ---- responses -----------------------------------------------------------------------------
int send_text(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        int w = HTWaitSocket(g_news.net.socket, POLLOUT, HTTimeout);
        // Zero from the wait becomes -1, because response takes just negative values as failure; a
        // negative result is passed on as it is.
        if (w <= 0) return w == 0 ? -1 : w;
        // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
        // SIGPIPE, which would by default end the process.
        ssize_t k = send(g_news.net.socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        sent += (size_t)k;
    }
    return 0;
}

// Sends a command (when given) and reads the response line: its status,
// or a negative value (the connection is then closed).
int response(const std::string* command) {
    // A null command reads the server's greeting, which comes unasked after connecting.
    if (command) {
        HTTrace("NNTP command to be sent: %s", command->c_str());
        int r = send_text(*command);
        if (r < 0) {
            close_connection();
            return r;
        }
    }
    std::string line;
    for (;;) {
        int ch = HTInputSocket_getCharacter(g_news.net.input);
        if (ch < 0 || ch >= 128) {
            HTTrace("HTNews: EOF on read, closing socket %d\n", g_news.net.socket);
            close_connection();
            return ch == HT_INTERRUPTED ? HT_INTERRUPTED : -1;
        }
        if (ch == '\n') break;
        line += (char)ch;
        if (line.size() >= 511) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    g_news.response = line;
    HTTrace("NNTP Response: %s\n", line.c_str());
    int status = 0;
    // A line without a leading number gives status 0, which load treats as neither success nor
    // news error.
    if (std::sscanf(line.c_str(), "%d", &status) != 1) status = 0;
    // The error text is written to the page here, so load need not report it again. "411 No such
    // group" shows " No such group", the text from the first blank on; a line without a blank is
    // shown whole.
    if (status >= 411 && status <= 430) {
        put("<H1>News error</H1>\n");
        size_t sp = line.find(' ');
        PUTS(sp == std::string::npos ? line : line.substr(sp));
        HTTrace("News error.. %s\n", line.c_str());
    }
    return status;
}

// One line of the data (without its line end): 1, or 0 when the data
// ended or broke (the connection is then closed and the page says so).
// Header lines are cut at `limit` characters; the rest of the line is
// dropped.  A line longer than HTMaxLineLength is abandoned with the
// connection: a server that never ends a line cannot hold the load.
bool read_line(std::string* out, size_t limit) {
    out->clear();
    size_t length = 0;
    for (;;) {
        int ch = HTInputSocket_getCharacter(g_news.net.input);
        if (ch < 0 || ch == 255) {
            // The connection goes first, then the message; a caller must stop reading on false, as
            // the input is gone.
            close_connection();
            PUTS("Network Error: connection lost");
            put("\n");
            return false;
        }
        if (ch == '\n') break;
        if (++length > (size_t)HTMaxLineLength) {
            HTTrace("HTNews: line too long, closing socket %d\n", g_news.net.socket);
            close_connection();
            PUTS("Network Error: the news server sent a line without end");
            put("\n");
            return false;
        }
        if (out->size() < limit) *out += (char)ch;
    }
    if (!out->empty() && out->back() == '\r') out->pop_back();
    return true;
}

// ---- articles ------------------------------------------------------------------------------
void anchor_list(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (unsigned char)text[i] <= 32) i++;
        if (i >= text.size()) break;
        size_t end = text.find_first_of(" ,", i);
        // The piece keeps its closing blank or comma for the text shown, and stop leaves it out of
        // the address: "comp.lang.c,comp.std.c" shows "comp.lang.c," linked to news:comp.lang.c. A
        // reference "<a@b>" is linked without its ">", and load adds that again.
        std::string piece = text.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
        i = end == std::string::npos ? text.size() : end + 1;
        size_t stop = 0;
        while (stop < piece.size() && piece[stop] != '>' && piece[stop] != ' ' && piece[stop] != ',' &&
               (unsigned char)piece[stop] >= 33)
            stop++;
        ANCHOR("news:" + piece.substr(0, stop));
        PUTS(piece);
        END("A");
        START("BR");
    }
}

// A body line: message ids in angle brackets become links.
void body_line(const std::string& line) {
    size_t pos = 0;
    for (;;) {
        size_t lt = line.find('<', pos);
        if (lt == std::string::npos) break;
        size_t gt = line.find('>', lt);
        size_t at = line.find('@', lt);
        // A link needs the first "@" after the "<" to lie before the first ">"; otherwise the rest
        // of the line goes out as plain text.
        if (gt == std::string::npos || at == std::string::npos || at > gt) break;
        PUTS(line.substr(pos, lt - pos));
        ANCHOR(line.substr(lt + 1, gt - lt - 1));
        PUTS(line.substr(lt, gt - lt + 1));
        END("A");
        pos = gt + 1;
    }
    PUTS(line.substr(pos));
}

void read_article() {
    std::string line;
    std::string newsgroups, references;
    if (!g_news.diagnostic) {
        START("ADDRESS");
        for (;;) {
            if (!read_line(&line, 511)) return;
            HTTrace("H %s\n", line.c_str());
            if (line == ".") {
                END("ADDRESS");
                return;   // the article ends with its header
            }
            // An empty line ends the header, and so does a line that starts with a control
            // character such as a tab.
            if (line.empty() || (unsigned char)line[0] < 32) break;
            if (line[0] == '.') continue;
            if (starts_nocase(line, "SUBJECT:")) {
                END("ADDRESS");
                START("TITLE");
                // Position 9 skips "Subject:" and the blank after it; the size test is needed
                // because substr throws when the start lies past the end.
                PUTS(line.size() > 9 ? line.substr(9) : "");
                END("TITLE");
                START("H1");
                PUTS(line.substr(8));
                END("H1");
                START("ADDRESS");
            } else if (starts_nocase(line, "DATE:") || starts_nocase(line, "ORGANIZATION:")) {
                size_t colon = line.find(':');
                // "Date:" alone has its colon at 4 and a size of 5, so 6 <= 5 fails and nothing is
                // taken from beyond the end.
                PUTS(colon + 2 <= line.size() ? line.substr(colon + 2) : "");
                START("BR");
            } else if (starts_nocase(line, "FROM:")) {
                std::string rest = line.substr(5);
                // With blanks alone find_first_not_of gives npos, and min turns that into the
                // size, so addr is empty instead of substr throwing. "From: a@b (Desk)" gives the
                // address a@b and the whole rest as text.
                std::string addr = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
                addr = addr.substr(0, addr.find(' '));
                ANCHOR("mailto:" + addr);
                PUTS("Reply to " + rest);
                END("A");
                START("BR");
            } else if (starts_nocase(line, "NEWSGROUPS:")) {
                newsgroups = strip(line.substr(11));
            } else if (starts_nocase(line, "REFERENCES:")) {
                references = strip(line.substr(11));
            }
        }
        END("ADDRESS");
        if (!newsgroups.empty() || !references.empty()) {
            START("DL");
            if (!newsgroups.empty()) {
                START("DT");
                PUTS("Newsgroups:");
                START("DD");
                anchor_list(newsgroups);
            }
            if (!references.empty()) {
                START("DT");
                PUTS("References:");
                START("DD");
                anchor_list(references);
            }
            END("DL");
        }
        PUTS("\n\n\n");
    }
    START("PRE");
    for (;;) {
        // This limit leaves body lines uncut, since read_line gives up the connection on a longer
        // one.
        if (!read_line(&line, (size_t)HTMaxLineLength)) break;
        HTTrace("B %s\n", line.c_str());
        if (line == ".") break;
        // NNTP doubles a dot at the start of a line so that a lone dot can mark the end; the added
        // one is taken off here, and "..x" shows as ".x".
        if (!line.empty() && line[0] == '.') PUTS(line.substr(1));
        else body_line(line);
        put("\n");
    }
    END("PRE");
}

void read_list() {
    START("H1");
    PUTS("Newsgroups");
    END("H1");
    START("DL");
    std::string line;
    for (;;) {
        if (!read_line(&line, 512)) break;
        if (line == ".") break;
        START("DT");
        if (!line.empty() && line[0] == '.') {
            PUTS(line.substr(1));
            continue;
        }
        // The name runs up to the first blank and the description follows it: "comp.lang.c The C
        // language" gives a link to comp.lang.c and "The C language" as the DD text.
        size_t end = 0;
        while (end < line.size() && (unsigned char)line[end] > 32) end++;
        std::string name = line.substr(0, end);
        ANCHOR("news:" + name);
        PUTS(name);
        END("A");
        if (end < line.size()) {
            START("DD");
            PUTS(line.substr(end + 1));
        }
    }
    END("DL");
}

// Article numbers as the server or the address gives them, held within
// +-2^62 so that the range arithmetic below can never overflow.
int64_t article_number(long long n) {
    const long long bound = 1LL << 62;
    return n > bound ? bound : n < -bound ? -bound : n;
}

void read_group(const std::string& group, int64_t first_wanted, int64_t last_wanted) {
    long long status = 0, count = 0, first_read = 0, last_read = 0;
    // Reads the response to GROUP: status, count, first and last article number. Numbers that are
    // absent stay 0, and a last of 0 is shown as an empty group.
    std::sscanf(g_news.response.c_str(), " %lld %lld %lld %lld", &status, &count, &first_read, &last_read);
    int64_t first = article_number(first_read), last = article_number(last_read);
    if (last == 0) {
        PUTS("\nNo articles in this group.\n");
        return;
    }
    int64_t from = std::max(first_wanted, first);
    int64_t to = last_wanted && last_wanted < last ? last_wanted : last;
    if (to <= from) {
        PUTS("\nNo articles in this range.\n");
        return;
    }
    // A longer range shows its last 20 articles: 1 to 100 has 100, so from becomes 81. A range of
    // exactly 40 is still shown whole.
    if (to - from + 1 > 40) from = to - 19;
    char buf[600];
    START("TITLE");
    std::snprintf(buf, sizeof buf, "Newsgroup %s,  Articles %lld-%lld", group.c_str(), (long long)from, (long long)to);
    PUTS(buf);
    END("TITLE");
    if (from > first) {
        // With from at 81 and first at 1, 41 > 1 gives the link 61-80. Near the beginning the link
        // takes all that is left: from at 41 gives 1-40, just the 40 that one page may show.
        int64_t start = from - 40 > first ? from - 20 : first;
        PUTS(" (");
        std::snprintf(buf, sizeof buf, "%s/%lld-%lld", group.c_str(), (long long)start, (long long)(from - 1));
        ANCHOR(buf);
        PUTS("Earlier articles");
        END("A");
        PUTS("...)\n");
    }
    PUTS(from == first && to == last ? "\nAll available articles in " : "\nArticles in ");
    PUTS(group);
    START("MENU");
    // At most 40 articles (to - from < 40 here).
    for (int64_t n = from; n <= to; n++) {
        std::string cmd = "HEAD " + std::to_string(n) + "\r\n";
        int s = response(&cmd);
        // A negative value means that response has closed the connection, so no further HEAD can
        // work. A status other than 221 brings no header to read, and the article is left out of
        // the menu.
        if (s < 0) break;
        if (s != 221) continue;
        std::string author, reference, subject, line;
        for (;;) {
            if (!read_line(&line, 511)) {
                END("MENU");
                return;
            }
            HTTrace("G %s\n", line.c_str());
            if (line == ".") break;
            if (starts_nocase(line, "FROM:")) {
                std::string t = line.substr(5);
                size_t lp = t.find('('), rp = t.rfind(')');
                // The text in round brackets is preferred: "a@b (News Desk)" gives "News Desk".
                // Failing that the address is cut out, and "News Desk <a@b>" gives the same.
                if (lp != std::string::npos && rp != std::string::npos && rp > lp) {
                    author = t.substr(lp + 1, rp - lp - 1);
                } else {
                    size_t lt;
                    while ((lt = t.find('<')) != std::string::npos) {
                        size_t gt = t.find('>', lt);
                        t.erase(lt, gt == std::string::npos ? std::string::npos : gt - lt + 1);
                    }
                    author = t;
                }
                author = strip(author);
            } else if (starts_nocase(line, "MESSAGE-ID:")) {
                std::string r = strip(line.substr(11));
                // Drops the angle brackets, so "<a@b>" is linked as news:a@b; the size test keeps
                // size - 2 from wrapping below zero.
                reference = r.size() >= 2 ? r.substr(1, r.size() - 2) : "";
            } else if (starts_nocase(line, "SUBJECT:")) {
                subject = line.size() > 9 ? line.substr(9) : "";
            }
        }
        START("LI");
        std::string text = "\"" + subject + "\" - " + author;
        if (!reference.empty()) {
            ANCHOR("news:" + reference);
            PUTS(text);
            END("A");
        } else {
            PUTS(text);
        }
    }
    END("MENU");
    START("P");
    if (to < last) {
        // When exactly 20 articles remain the link names the bare group, which read_group shows
        // from its end: with to at 80 and last at 100, a group of more than 40 articles opens at
        // 81-100. With to at 60 the link is 61-80.
        if (to + 20 == last) std::snprintf(buf, sizeof buf, "news:%s", group.c_str());
        else std::snprintf(buf, sizeof buf, "news:%s/%lld-%lld", group.c_str(), (long long)(to + 1), (long long)(to + 20));
        PUTS("(");
        ANCHOR(buf);
        PUTS("Later articles");
        END("A");
        PUTS("...)\n");
    }
    START("HR");
    ANCHOR("newspost:" + group);
    PUTS("Post to " + group);
    END("A");
}

int load(HTRequest* req) {
    const char* url = HTAnchor_physical(req->anchor);
    if (!url || !*url) return 0;
    if (!look_up_host()) return -1;
    g_news.diagnostic = req->output_format == HTAtom_for("*/*");
    std::string arg = url;
    if (starts_nocase(arg, "news:")) arg = arg.substr(5);
    // An address resolved against another (a redirection to "news:group")
    // comes as "news:/group"; "news://host/group" names a server: the news
    // host stays the one set up, the group is what follows.
    if (arg.compare(0, 2, "//") == 0) {
        size_t slash = arg.find('/', 2);
        arg = slash == std::string::npos ? std::string() : arg.substr(slash + 1);
    } else if (!arg.empty() && arg[0] == '/') {
        arg.erase(0, 1);
    }
    {
        std::vector<char> b(arg.begin(), arg.end());
        // HTUnEscape and HTTruncateIllegal work in place on a terminated string. The escapes are
        // undone first, so the second call sees the characters they stand for; the text ends up in
        // a command line closed by CR LF.
        b.push_back(0);
        HTUnEscape(b.data());
        HTTruncateIllegal(b.data());
        arg = b.data();
    }
    // Keeps the group name well within the 600-byte buffer in which read_group formats titles and
    // links.
    if (arg.size() > 243) arg.resize(243);
    enum { LIST, GROUP, ARTICLE } kind;
    std::string command, group;
    int64_t first_wanted = 0, last_wanted = 0;
    // An "@" makes the text a message id even if it holds a "*"; without one, a "*" asks for the
    // list of groups and anything else names a group.
    bool at = arg.find('@') != std::string::npos;
    if (arg.find('*') != std::string::npos && !at) {
        kind = LIST;
        command = "LIST NEWSGROUPS";
    } else if (!at) {
        kind = GROUP;
        size_t slash = arg.find('/');
        group = arg.substr(0, slash);
        long long a = 0, b = 0;
        // "comp.lang.c/10-30" gives 10 and 30. With "comp.lang.c/10" b stays 0, which read_group
        // takes as no upper end.
        if (slash != std::string::npos) std::sscanf(arg.c_str() + slash + 1, "%lld-%lld", &a, &b);
        first_wanted = article_number(a);
        last_wanted = article_number(b);
        command = "GROUP " + group;
    } else {
        kind = ARTICLE;
        // NNTP wants the id in angle brackets; each is added just where absent, so a@b, <a@b and
        // <a@b> all become <a@b>.
        command = "ARTICLE " + std::string(arg.find('<') == std::string::npos ? "<" : "") + arg +
                  (arg.find('>') == std::string::npos ? ">" : "");
    }
    if (arg.empty()) return 0;
    command += "\r\n";
    g_news.target = HTStreamStack(HTAtom_for("text/html"), req, 0);
    if (!g_news.target) return -1;
    g_news.net.request = req;
    // The first turn may use the connection kept from an earlier load. A status such as 500,
    // neither 2xx nor 411-430, closes it, and the second turn starts on a fresh one.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (g_news.net.socket < 0) {
            web_prompt_progress("Connecting to NewsHost ...");
            std::string target = "news://" + g_news.host + "/";
            if (HTDoConnect(&g_news.net, target.c_str(), 119, nullptr, 0) != 0) {
                close_connection();
                char* shown = HTHideCredentials(url);
                HTErrorAdd(req, ERR_FATAL, 0, HTERR_INTERNAL, shown, (unsigned)std::strlen(shown), "HTLoadNews");
                std::free(shown);
                HTStream_abort(g_news.target, nullptr);
                g_news.target = nullptr;
                return -1;
            }
            g_news.net.input = HTInputSocket_new(g_news.net.socket);
            int greeting = response(nullptr);
            // NNTP greets with 200 or 201 when it is ready; a failed read gives a negative value
            // and is refused here too.
            if (greeting < 200 || greeting >= 300) {
                close_connection();
                std::string text = g_news.response.substr(0, 50);
                HTErrorAdd(req, ERR_FATAL, 0, HTERR_NEWS_SERVER, text.c_str(), (unsigned)text.size(), "HTLoadNews");
                HTErrorAdd(req, ERR_FATAL, 0, HTERR_INTERNAL, g_news.host.c_str(), (unsigned)g_news.host.size(),
                           "HTLoadNews");
                HTStream_abort(g_news.target, nullptr);
                g_news.target = nullptr;
                return -1;
            }
        }
        int status = response(&command);
        if (status < 0 || (status >= 411 && status <= 430)) break;
        if (status / 100 == 2) {
            if (kind == ARTICLE) read_article();
            else if (kind == LIST) read_list();
            else read_group(group, first_wanted, last_wanted);
            HTStream_free(g_news.target);
            // Cleared because the handler in HTLoadNews aborts any target it still finds, and this
            // stream is already freed.
            g_news.target = nullptr;
            return HT_LOADED;
        }
        web_prompt_progress(g_news.response.c_str());
        close_connection();
    }
    // A 411-430 status comes here with the error text already in the page, so the stream is
    // finished as a document and not aborted.
    HTStream_free(g_news.target);
    g_news.target = nullptr;
    return HT_LOADED;
}
}  // namespace

int HTLoadNews(HTRequest* req) {
    if (!req || !req->anchor) return -1;
    // String and vector growth can throw; the handler turns std::bad_alloc into the loader's plain
    // error return and aborts the unfinished page.
    try {
        return load(req);
    } catch (const std::bad_alloc&) {
        if (g_news.target) HTStream_abort(g_news.target, nullptr);
        g_news.target = nullptr;
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_NO_MEMORY, nullptr, 0, "HTLoadNews");
        return -1;
    }
}

// The pointer goes into g_news.host and holds until the name is changed or news_reset runs.
const char* news_host_get() { return g_news.host.empty() ? nullptr : g_news.host.c_str(); }
void news_host_set(const char* name) {
    g_news.host = name ? name : "";
    // Makes the next load resolve the new name; look_up_host then closes a connection to the old
    // host.
    g_news.ready = false;
}
void news_reset() {
    // Must come first: the assignment overwrites the socket number and the input pointer, which
    // could then no longer be closed or freed.
    close_connection();
    g_news = NewsState{};
}

// ---- hypertext-object stubs ------------------------------------------------------------------
namespace {
// Each stub speaks once per process: a document that reaches them by
// mistake does not flood the standard output.
int say_once(bool* said, const char* message) {
    if (*said) return 0;
    *said = true;
    // Gives the count from printf the first time; later calls return 0 above.
    return std::printf("%s", message);
}
// Each use makes its own flag and its own function ending in _say, so one stub's message does not
// silence another's.
#define STUB(name, text)                                    \
    static bool said_##name = false;                        \
    int name##_say() { return say_once(&said_##name, text); }
STUB(HText_new, "HText_new: Should not be here\n")
STUB(HText_new2, "HText_new2: Should not be here\n")
STUB(HText_new3, "HText_new3: Should not be here\n")
STUB(HText_free, "HText_free: Should not be here\n")
STUB(HText_beginAppend, "HText_beginAppend: Should not be here\n")
STUB(HText_endAppend, "HText_endAppend: Should not be here\n")
STUB(HText_setStyle, "HText_setStyle: should not be here\n")
STUB(HText_appendCharacter, "HText_appendCharacter: Should not be here\n")
STUB(HText_appendText, "HText_appendText: should not be here\n")
STUB(HText_appendParagraph, "HText_appendParagraph: should not be here\n")
STUB(HText_appendLineBreak, "HText_appendLineBreak: should not be here\n")
STUB(HText_appendHorizontalRule, "HText_appendHorizontalRule: should not be here\n")
STUB(HText_beginAnchor, "HText_beginAnchor: should not be here\n")
STUB(HText_endAnchor, "HText_endAnchor: should not be here\n")
STUB(HText_setNextId, "HText_setNextId: should not be here\n")
STUB(HText_appendImage, "HText_appendImage: should not be here\n")
STUB(HText_appendObject, "HText_appendObject: should not be here\n")
STUB(HText_unimplemented, "HText_unimplemented: should not be here\n")
STUB(HText_dump, "HText_dump: Attempt to dump diagnostics\n")
STUB(HText_nodeAnchor, "HText_nodeAnchor: stubbed\n")
STUB(HText_applyStyle, "HText_applyStyle: should not be here\n")
STUB(HText_updateStyle, "HText_updateStyle: should not be here\n")
STUB(HText_selectionStyle, "HText_selectionStyle: should not be here\n")
STUB(HText_replaceSel, "HText_replaceSel: should not be here\n")
STUB(HTextApplyToSimilar, "HTextApplyToSimilar: should not be here\n")
STUB(HTextSelectUnstyled, "HTextSelectUnstyled: should not be here\n")
STUB(HText_unlinkSelection, "HText_unlinkSelection: should not be here\n")
STUB(HText_referenceSelected, "HText_referenceSelected: should not be here\n")
STUB(HText_linkSelTo, "HText_linkSelTo: should not be here\n")
#undef STUB
}  // namespace

// Stubs that return a pointer drop the count and give null; the int ones that print pass it on.
HText* HText_new() { HText_new_say(); return nullptr; }
HText* HText_new2() { HText_new2_say(); return nullptr; }
HText* HText_new3() { HText_new3_say(); return nullptr; }
int HText_free(HText*) { return HText_free_say(); }
int HText_beginAppend(HText*) { return HText_beginAppend_say(); }
int HText_endAppend(HText*) { return HText_endAppend_say(); }
int HText_setStyle(HText*, void*) { return HText_setStyle_say(); }
int HText_appendCharacter(HText*, char) { return HText_appendCharacter_say(); }
int HText_appendText(HText*, const char*) { return HText_appendText_say(); }
int HText_appendParagraph(HText*) { return HText_appendParagraph_say(); }
int HText_appendLineBreak(HText*) { return HText_appendLineBreak_say(); }
int HText_appendHorizontalRule(HText*) { return HText_appendHorizontalRule_say(); }
int HText_beginAnchor(HText*, void*) { return HText_beginAnchor_say(); }
int HText_endAnchor(HText*) { return HText_endAnchor_say(); }
int HText_setNextId(HText*, int) { return HText_setNextId_say(); }
int HText_appendImage(HText*, void*, const char*, const char*, int) { return HText_appendImage_say(); }
int HText_appendObject(HText*, int, const void*, const char**) { return HText_appendObject_say(); }
int HText_unimplemented(HText*) { return HText_unimplemented_say(); }
int HText_dump(HText*) { return HText_dump_say(); }
void* HText_nodeAnchor(HText*) { HText_nodeAnchor_say(); return nullptr; }
// The two select calls print nothing and return 0.
int HText_selectText(HText*, void*, void*) { return 0; }
int HText_selectChild(HText*, void*) { return 0; }
int HText_applyStyle(HText*, void*) { return HText_applyStyle_say(); }
int HText_updateStyle(HText*, void*) { return HText_updateStyle_say(); }
void* HText_selectionStyle(HText*, void*) { HText_selectionStyle_say(); return nullptr; }
int HText_replaceSel(HText*, const char*, void*) { return HText_replaceSel_say(); }
int HTextApplyToSimilar(HText*, void*) { return HTextApplyToSimilar_say(); }
int HTextSelectUnstyled(HText*, void*) { return HTextSelectUnstyled_say(); }
int HText_unlinkSelection(HText*) { return HText_unlinkSelection_say(); }
void* HText_referenceSelected(HText*) { HText_referenceSelected_say(); return nullptr; }
void* HText_linkSelTo(HText*, void*) { HText_linkSelTo_say(); return nullptr; }
