// ht_ftp.cpp - the FTP loader.
#include "web/ht_ftp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kit/glx_host.h"
#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_file.h"
#include "web/ht_ftpdir.h"
#include "web/ht_parse.h"
#include "web/ht_socket.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

// Loads a file or a directory listing over FTP, with one control connection for commands and
// replies and a separate data connection for the content. HTLoadFTP wraps load(), a state machine
// that gets a control connection, logs in, opens a data connection, lists or retrieves, and
// closes. Commands leave through HTFTP_send_cmd and answers return through HTFTP_get_response, so
// each command's reply must be read before the next reply can be understood. The steps share
// con->location, con->reply and data->active, and most report kOk, kRetry or kError. The global
// fetch_state decides between a real load, a probe and an information request.
int  HTFTPTimeOut = 1000;
bool HTFTPUserInfo = true;

HTProtocol HTFTP_protocol = {"ftp", HTLoadFTP, nullptr};

namespace {
// Holds its own copies of the strings, made by remember_user() and released by
// HTFTP_forget_user(). HTFTP_get_ctrl_con reuses it for an address on the same host that names no
// user.
HTFTPUser* g_last_user = nullptr;   // the last accepted login
// Filled by HTListen and sent by the two places that issue PORT. The longest text,
// "255,255,255,255,255,255", has 23 characters, so 24 bytes just hold it with its terminator.
char       g_port_text[24];         // argument of the last PORT
HTList*    g_sessions = nullptr;    // kept control connections (never in this program)

// The three prompt hooks are never null: HTFTP_setPrompts puts the web_prompt functions back for a
// null argument, so HTFTP_log_in calls them without a test.
char* (*g_prompt_password)(const char*) = web_prompt_password;
char* (*g_prompt_text)(const char*, const char*) = web_prompt_text;
void (*g_prompt_user_password)(const char*, char**, char**) = web_prompt_user_password;

// kStopped: the user stopped the transfer and the server has confirmed
// the ABOR; the load ends as interrupted, without another attempt.
enum { kOk = 0, kRetry = -1, kError = -2, kStopped = -3 };

// Passes null through, so a login that lacks an id or password can be copied field by field.
char* dup(const char* s) { return s ? strdup(s) : nullptr; }

// Used for strings that hold a password or an account. Null is accepted, which lets a caller hand
// over the result of a cancelled prompt without testing it first.
void free_secret(char* s) {
    if (!s) return;
    std::memset(s, 0, std::strlen(s));
    std::free(s);
}

void free_user(HTFTPUser* u) {
    if (!u) return;
    std::free(u->domain);
    std::free(u->id);
    free_secret(u->passwd);
    std::free(u);
}

// True for any byte below 32, tab included, and for 127; bytes from 128 up pass. Null counts as
// having none. Names and passwords are tested with this after unescaping, because a CR or LF
// inside them would end the command line early.
bool has_control(const char* s) {
    for (; s && *s; s++)
        if ((unsigned char)*s < 32 || *s == 127) return true;
    return false;
}

// The path as a command argument: unescaped, cut at the first character
// that is neither a tab nor printable ASCII (so never a CR or LF).
std::string clean_path(const char* path) {
    // Works on a copy because both calls edit the buffer in place. Unescaping has to come first:
    // "a%0D%0Ab" becomes a, CR, LF, b and is then cut to "a", while the escaped form would have
    // passed the cut whole.
    char* p = strdup(path ? path : "");
    HTUnEscape(p);
    HTTruncateIllegal(p);
    std::string s = p;
    std::free(p);
    return s;
}

// Copies by the chunk's size and not up to a terminator. A missing chunk or one without data gives
// an empty string, which load() takes to mean that there is no server reply to quote.
std::string chunk_text(const HTChunk* c) { return c && c->data ? std::string(c->data, (size_t)c->size) : ""; }

// The first digit of a three-digit reply: 226 gives 2 and 550 gives 5. A failed read of -1 gives
// 0, which matches none of the classes the callers look for.
int reply_class(int code) { return code / 100; }

// Adds a reply to the welcome text.
void add_welcome(HTFTPControl* con, const HTChunk* reply) {
    std::string text = chunk_text(reply);
    char* w = HTFTP_welcome_text(text.c_str());
    // A text of one character or less, such as a lone line end, is dropped. Single-line replies
    // come back empty from HTFTP_welcome_text and so add nothing either.
    if (w && std::strlen(w) > 1) {
        if (!con->welcome) con->welcome = HTChunk_new(128);
        HTChunk_putc(con->welcome, '\n');
        HTChunk_puts(con->welcome, w);
    }
    std::free(w);
}

// Keeps the chunk and only empties it. Called on entering a directory, so that the text collected
// earlier gives way to that directory's own message.
void clear_welcome(HTFTPControl* con) {
    if (con->welcome) HTChunk_clear(con->welcome);
}

void remember_user(const HTFTPUser* u) {
    // With HTFTPUserInfo off nothing is remembered, and HTFTP_get_ctrl_con does not consult the
    // stored login either.
    if (!HTFTPUserInfo || !u) return;
    if (!g_last_user) g_last_user = static_cast<HTFTPUser*>(std::calloc(1, sizeof(HTFTPUser)));
    if (!g_last_user) return;
    std::free(g_last_user->domain);
    std::free(g_last_user->id);
    free_secret(g_last_user->passwd);
    // The strings are copied because u belongs to the control connection, whose free_ctrl()
    // releases it when the load ends.
    g_last_user->domain = dup(u->domain);
    g_last_user->id = dup(u->id);
    g_last_user->passwd = dup(u->passwd);
}

void add_url_error(HTRequest* req, HTErrorElement el, const char* text, const char* where) {
    char* copy = strdup(text ? text : "");
    // Unescaped before HTHideCredentials, so that the latter works on the same plain text that
    // goes into the error entry.
    HTUnEscape(copy);
    char* shown = HTHideCredentials(copy);
    HTErrorAdd(req, ERR_FATAL, 0, el, shown, (unsigned)std::strlen(shown), where);
    std::free(shown);
    std::free(copy);
}

// The anonymous password: USER followed by "@", else the setting
// KV_FTP_ANON_PASSWORD (by default the program's own) followed by "@".
std::string anonymous_password() {
    // A login name with a control character is passed over, since the result becomes the argument
    // of PASS. For example USER=guest gives "guest@".
    const char* user = std::getenv("USER");
    if (user && *user && !has_control(user)) return std::string(user) + "@";
    std::string setting;
    if (!glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_FTP_ANON_PASSWORD", &setting) ||
        setting.empty() || has_control(setting.c_str()))
        setting = "Kqzutav";
    return setting + "@";
}

// HTFTPTimeOut counts hundredths of a second: the default 1000 becomes 10000 ms. Zero or a
// negative value falls back to the same 10 seconds instead of meaning no wait or an endless one.
int timeout_ms() { return (HTFTPTimeOut > 0 ? HTFTPTimeOut : 1000) * 10; }
}  // namespace

void HTFTP_setPrompts(char* (*password)(const char*), char* (*text)(const char*, const char*),
                      void (*user_password)(const char*, char**, char**)) {
    // A null argument restores the built-in prompt for that slot alone; the three are independent
    // of each other.
    g_prompt_password = password ? password : web_prompt_password;
    g_prompt_text = text ? text : web_prompt_text;
    g_prompt_user_password = user_password ? user_password : web_prompt_user_password;
}

void HTFTP_forget_user() {
    // The pointer must be cleared after the release, because remember_user() and
    // HTFTP_get_ctrl_con both test it to see whether a login is stored.
    free_user(g_last_user);
    g_last_user = nullptr;
}

// ---- reply texts ------------------------------------------------------------------------------
char* HTFTP_welcome_text(const char* reply) {
    std::string in = reply ? reply : "";
    std::string out;
    int code = 0;
    char c = 0;
    // The text starts at index 4, behind three digits and the separator, so shorter replies are
    // left out; the '-' after the code marks a reply of several lines.
    if (in.size() > 4 && std::sscanf(in.c_str(), "%d%c", &code, &c) == 2 && c == '-') {
        size_t i = 4;
        for (;;) {
            size_t nl = in.find('\n', i);
            out += in.substr(i, nl == std::string::npos ? std::string::npos : nl - i + 1);
            if (nl == std::string::npos) break;
            size_t line = nl + 1;
            if (line >= in.size()) break;
            if (std::isdigit((unsigned char)in[line])) {
                int code2 = 0;
                char c2 = 0;
                // A line "nnn " (or any but "nnn-") is the reply's last.
                if (std::sscanf(in.c_str() + line, "%d%c", &code2, &c2) == 2 && c2 != '-') break;
                // Skips the code and '-' of a continuation line. The min() keeps i within the
                // string when the last line is shorter than four characters, since substr() throws
                // for a start beyond the end.
                i = std::min(line + 4, in.size());
            } else {
                i = line + 1;
            }
        }
    }
    return strdup(out.c_str());
}

// Flattens a reply into one line for the error message: "550-No\n550 Gone" becomes "No Gone". Text
// that does not start with a digit, or has no more than four characters, gives an empty string.
// The caller frees the result.
char* HTFTP_error_text(const char* reply) {
    std::string in = reply ? reply : "";
    std::string out;
    if (in.size() > 4 && std::isdigit((unsigned char)in[0])) {
        int code = std::atoi(in.c_str());
        for (size_t i = 4; i < in.size(); i++) {
            if (in[i] == '\n') {
                if (i + 1 < in.size() && std::isdigit((unsigned char)in[i + 1]) && std::atoi(in.c_str() + i + 1) == code) {
                    out += ' ';
                    // Moves to the separator behind the repeated three-digit code; the loop's own
                    // step then lands on the first character of the text.
                    i += 4;
                } else {
                    i++;   // the LF and the character after it
                }
                continue;
            }
            out += in[i];
        }
    }
    return strdup(out.c_str());
}

// ---- commands and replies -----------------------------------------------------------------
int HTFTP_send_cmd(HTFTPControl* con, const char* cmd, const char* arg) {
    if (!con || con->net.socket < 0 || !cmd) return -1;
    std::string text = cmd;
    if (arg && *arg) {
        // A command is one line: nothing after a CR or LF may reach the server.
        if (std::strpbrk(arg, "\r\n")) return -1;
        text += " ";
        text += arg;
    }
    // The password is kept out of the trace; the comparison ignores case, so "pass" is masked as
    // well.
    if (strcasecomp(cmd, "pass") == 0) HTTrace("FTP Tx...... PASS ********\n");
    else HTTrace("FTP Tx...... %s\n", text.c_str());
    text += "\r\n";
    size_t sent = 0;
    int status = 0;
    // send() may take only part of the text, so the loop goes on from the number of bytes already
    // accepted until the whole line is out.
    while (sent < text.size()) {
        int w = HTWaitSocket(con->net.socket, POLLOUT, HTTimeout);
        if (w <= 0) {
            // A wait that ends with 0 ran out of time and counts as a failure like any other
            // negative status.
            status = w == 0 ? -1 : w;
            break;
        }
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
        // SIGPIPE would by default end the process.
        ssize_t k = send(con->net.socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            status = -1;
            break;
        }
        sent += (size_t)k;
    }
    // The text may have carried a password, so it is overwritten on the failure path as well as
    // after success.
    std::fill(text.begin(), text.end(), '\0');
    if (status < 0) {
        HTErrorSys(con->net.request, HTERR_SYSTEM, ERR_FATAL, 0, "NETWRITE");
        return -1;
    }
    return 0;
}

// Reads one complete reply, of one or several lines, and returns its code, or -1 when the
// connection ends, no code is found or a length limit is passed. The lines are joined with LF.
// *reply is replaced only once a whole reply has been read; after that the caller owns the new
// chunk.
int HTFTP_get_response(HTFTPControl* con, HTChunk** reply) {
    if (!con || con->net.socket < 0 || !con->net.input) return -1;
    std::string all;
    int code = -1;
    bool first = true;
    bool more = false;
    for (;;) {
        std::string line;
        int ch;
        while ((ch = HTInputSocket_getCharacter(con->net.input)) >= 0 && ch != '\n') {
            // Bounds the memory a single line can take; the limit on the sum of all lines is
            // checked further down.
            if (line.size() >= (size_t)HTMaxLineLength) {
                // A line that never ends is abandoned, as a reply of
                // endless lines is.
                HTTrace("FTP Rx...... reply line too long\n");
                const char* why = "reply line too long";
                if (con->net.request)
                    HTErrorAdd(con->net.request, ERR_FATAL, 0, HTERR_FTP_SERVER, why, (unsigned)std::strlen(why),
                               "HTFTP_get_response");
                return -1;
            }
            line += (char)ch;
        }
        if (ch < 0) {
            HTTrace("FTP Rx...... No response?\n");
            return -1;
        }
        if (first) {
            char c = 0;
            // A code must be followed by at least one more character. That character decides the
            // form: '-' announces more lines, anything else makes this line the whole reply.
            if (std::sscanf(line.c_str(), "%d%c", &code, &c) != 2) {
                HTTrace("FTP Rx...... no code found\n");
                return -1;
            }
            all = line;
            more = c == '-';
            first = false;
        } else {
            all += "\n" + line;
            int code2 = 0;
            char c2 = 0;
            // The reply ends at a line with the same code followed by a space. In "230-Hi", "226
            // x", "230 Done" the second line is still text because its code differs. The digit
            // test is needed since sscanf skips leading blanks and would accept an indented " 230
            // x".
            if (!line.empty() && std::isdigit((unsigned char)line[0]) &&
                std::sscanf(line.c_str(), "%d%c", &code2, &c2) == 2 && code2 == code && c2 == ' ')
                more = false;
        }
        if (!more) break;
        // Checked only while more lines are expected, so the limit stops a server that never sends
        // the closing line.
        if (all.size() > 256 * 1024) {   // an endless reply
            const char* why = "reply too long";
            if (con->net.request)
                HTErrorAdd(con->net.request, ERR_FATAL, 0, HTERR_FTP_SERVER, why, (unsigned)std::strlen(why),
                           "HTFTP_get_response");
            return -1;
        }
    }
    HTTrace("FTP Rx...... %s\n", all.c_str());
    if (reply) {
        if (*reply) HTChunk_delete(*reply);
        *reply = HTChunk_new(128);
        HTChunk_puts(*reply, all.c_str());
        // The terminator lets the data be used as a C string, while chunk_text() goes by the size
        // and does not pick it up.
        HTChunk_terminate(*reply);   // not counted in the size
    }
    return code;
}

// ---- control connection -----------------------------------------------------------------------
HTFTPControl* HTFTP_get_ctrl_con(HTRequest* req, const char* url) {
    if (!url || !*url) {
        HTTrace("HTFTP_get_connection: Bad server address!\n");
        return nullptr;
    }
    auto* data = static_cast<HTFTPData*>(std::calloc(1, sizeof(HTFTPData)));
    if (!data) return nullptr;
    // calloc leaves 0 here, which is a valid descriptor; -1 marks the socket as not open, so that
    // HTFTP_close_data_con does not close descriptor 0.
    data->net.socket = -1;
    data->net.request = req;
    req->net_info = data;

    // User, password, host and port from the host part.
    char* hostpart = HTParse(url, "", URL_PART_HOST);
    std::string h = hostpart ? hostpart : "";
    std::free(hostpart);
    std::string user, passwd, host;
    bool url_user = false, url_passwd = false;
    // The last '@' separates login and host, so a user name may itself contain one:
    // "me@site:pw@host:2121" gives user "me@site", password "pw", host "host" and port 2121.
    size_t at = h.rfind('@');
    if (at != std::string::npos) {
        std::string login = h.substr(0, at);
        h = h.substr(at + 1);
        size_t colon = login.rfind(':');
        // A colon in first place is not taken as a separator, so a login never ends up with an
        // empty user name and a password.
        if (colon != std::string::npos && colon != 0) {
            passwd = login.substr(colon + 1);
            login = login.substr(0, colon);
            url_passwd = true;
        }
        user = login;
        url_user = true;
        // Unescaping waits until the login has been split; otherwise an escaped "%3A" or "%40" in
        // a name or password would act as a separator.
        char* u = strdup(user.c_str());
        HTUnEscape(u);
        user = u;
        std::free(u);
        char* p = strdup(passwd.c_str());
        HTUnEscape(p);
        passwd = p;
        free_secret(p);
    }
    unsigned short port = 21;
    size_t colon = h.rfind(':');
    // A host with a closing bracket is left whole, because the colons inside it belong to the
    // address; the port then stays 21.
    if (colon != std::string::npos && h.find(']') == std::string::npos) {
        char* end = nullptr;
        long v = std::strtol(h.c_str() + colon + 1, &end, 10);
        // Only a complete number from 1 to 65535 replaces the default. "host:" and "host:abc" both
        // lose the part after the colon and use port 21.
        if (end && !*end && v > 0 && v < 65536) port = (unsigned short)v;
        h = h.substr(0, colon);
    }
    host = h;
    if (has_control(user.c_str()) || has_control(passwd.c_str()) || host.empty()) {
        // A user name or password that would break a command line.
        add_url_error(req, HTERR_BAD_REQUEST, url, "HTFTP_get_ctrl_con");
        std::fill(passwd.begin(), passwd.end(), '\0');
        HTFTP_close_data_con(data);
        req->net_info = nullptr;
        return nullptr;
    }

    // The path: the file's type, the transfer type, a directory or not.
    char* path = HTParse(url, "", URL_PART_PATH | URL_PART_PUNCTUATION);
    std::string p = path ? path : "";
    std::free(path);
    // An address with no path or a trailing slash is a directory. It gets no datatype, so
    // HTFTP_get_data_con goes straight to PASV without a TYPE command.
    if (p.empty() || p.back() == '/') {
        data->directory = 1;
    } else {
        char* un = strdup(p.c_str());
        HTUnEscape(un);
        std::string name = un;
        std::free(un);
        size_t semi = name.rfind(';');
        std::string type_part = semi == std::string::npos ? "" : name.substr(semi + 1);
        // The suffix after the last ';' is removed before the format lookup, so that ";type=a"
        // does not hide the file's own ending.
        if (semi != std::string::npos) name = name.substr(0, semi);
        data->content_type = HTFileFormat(name.c_str(), &req->content_encoding, &req->content_language);
        fetch_state.content_type = data->content_type;
        // Six characters are "type=" and one letter, the shortest form that names a transfer type.
        // With it, the encoding that HTFileFormat found is kept instead of being replaced by
        // "binary".
        if (type_part.size() >= 6 && strncasecomp(type_part.c_str(), "type=", 5) == 0) {
            char letter = (char)std::toupper((unsigned char)type_part[5]);
            std::string t(1, letter);
            if (letter == 'L') {
                // Builds the argument of TYPE: "type=l8" becomes "L 8" and "type=an" becomes "A
                // N". Other letters, such as 'I', go alone.
                t += " " + type_part.substr(6, 3);
            } else if (letter == 'A' || letter == 'E') {
                t += " ";
                if (type_part.size() > 6) t += (char)std::toupper((unsigned char)type_part[6]);
            }
            if (!has_control(t.c_str())) data->datatype = strdup(t.c_str());
        } else {
            // Files come across byte for byte, whatever their suffix says:
            // an ASCII transfer would change the line ends of a file that
            // only looks like text.
            data->datatype = strdup("I");
            req->content_encoding = HTAtom_for("binary");   // no line ends to convert either
            HTTrace("FTP......... Binary data mode\n");
        }
        // Catches a trailing slash that the suffix had hidden: "/pub/;x" is a directory named
        // "/pub/".
        if (name.empty() || name.back() == '/') data->directory = 1;
    }

    // A kept control connection to the same server and user.
    if (g_sessions) {
        HTList* cur = g_sessions;
        void* o;
        while ((o = HTList_nextObject(&cur))) {
            // An address without a user name accepts whichever login the kept connection has; one
            // with a user name must match it exactly.
            auto* c = static_cast<HTFTPControl*>(o);
            if (c->port == port && c->user && c->user->domain && host == c->user->domain &&
                (!url_user || (c->user->id && user == c->user->id))) {
                data->ctrl = c;
                HTList_addObject(c->data_cons, data);
                std::fill(passwd.begin(), passwd.end(), '\0');
                return c;
            }
        }
    }

    auto* con = static_cast<HTFTPControl*>(std::calloc(1, sizeof(HTFTPControl)));
    if (!con) {
        HTFTP_close_data_con(data);
        req->net_info = nullptr;
        return nullptr;
    }
    con->port = port;
    // As with the data socket, -1 stands for not open, because 0 would be closed as a real
    // descriptor.
    con->net.socket = -1;
    con->net.request = req;
    con->location = strdup("");
    // Negative means not yet known. load() then calls HTFTP_server_type before the first listing
    // on this connection.
    con->server_type = -1;
    con->unsure_type = 1;
    con->use_list = 0;
    con->data_cons = HTList_new();
    // From here on the connection's list holds the data object, so HTFTP_abort_ctrl_con releases
    // both.
    HTList_addObject(con->data_cons, data);
    data->ctrl = con;
    if (g_sessions) HTList_addObject(g_sessions, con);
    con->user = static_cast<HTFTPUser*>(std::calloc(1, sizeof(HTFTPUser)));
    con->user->domain = strdup(host.c_str());
    if (url_user) {
        con->user->id = strdup(user.c_str());
        // A user name without a password leaves passwd null, which makes HTFTP_log_in ask for it
        // if the server wants one.
        if (url_passwd) con->user->passwd = strdup(passwd.c_str());
    } else if (HTFTPUserInfo && g_last_user && g_last_user->domain && host == g_last_user->domain) {
        con->user->id = dup(g_last_user->id);
        con->user->passwd = dup(g_last_user->passwd);
    } else {
        con->user->id = strdup("anonymous");
        con->user->passwd = strdup(anonymous_password().c_str());
    }
    std::fill(passwd.begin(), passwd.end(), '\0');

    std::string target = "ftp://" + host + "/";
    if (HTDoConnect(&con->net, target.c_str(), port, &con->server_address, 0) != 0) {
        HTTrace("HTFTP_init_con: Connection not established!\n");
        HTFTP_abort_ctrl_con(con);
        req->net_info = nullptr;
        return nullptr;
    }
    // Every reply is read through this buffer. It may hold bytes that poll() no longer reports,
    // which is why HTFTP_look_for_data inspects it first.
    con->net.input = HTInputSocket_new(con->net.socket);
    return con;
}

// ---- login and logout ----------------------------------------------------------------------
int HTFTP_log_in(HTFTPControl* con) {
    enum { START, SENT_USER, NEED_PASSWD, SENT_PASSWD, NEED_ACCOUNT, SENT_ACCOUNT, NEED_USER_PASSWD };
    int state = START;
    bool asked_user_password = false;
    int result = kError;
    HTFTPUser* u = con->user;
    for (;;) {
        if (state == START) {
            int code = HTFTP_get_response(con, &con->reply);
            if (code < 0) {
                HTTrace("FTP......... Interrupted at beginning of login.\n");
                result = kError;
                break;
            }
            add_welcome(con, con->reply);
            if (HTFTP_send_cmd(con, "USER", u->id)) { result = kError; break; }
            state = SENT_USER;
        } else if (state == SENT_USER || state == SENT_PASSWD) {
            int code = HTFTP_get_response(con, &con->reply);
            int cls = reply_class(code);
            if (code >= 0 && cls == 2) {
                if (state == SENT_USER) add_welcome(con, con->reply);
                result = kOk;
                break;
            }
            if (code >= 0 && cls == 3) {
                if (state == SENT_USER) add_welcome(con, con->reply);
                // 3xx after USER asks for a password, and 3xx after PASS asks for an account.
                state = state == SENT_USER ? NEED_PASSWD : NEED_ACCOUNT;
                continue;
            }
            // A refused login is followed by one prompt for a new name and password. The flag is
            // set when that prompt is shown, so a second 530 ends the login instead of asking
            // forever.
            if (code == 530 && !asked_user_password) {
                state = NEED_USER_PASSWD;
                continue;
            }
            result = code >= 0 && cls == 4 ? kRetry : kError;
            break;
        } else if (state == NEED_PASSWD) {
            // Only a login that came without a password gets here with null. The answer is stored
            // in the connection's user record, which frees it later.
            if (!u->passwd) {
                std::string msg = std::string("Enter password for user: ") + (u->id ? u->id : "") + "@" +
                                  (u->domain ? u->domain : "") + ": ";
                u->passwd = g_prompt_password(msg.c_str());
                if (!u->passwd) { result = kError; break; }
            }
            if (has_control(u->passwd)) { result = kError; break; }
            // An anonymous password without '@' gets one appended, so "guest" is sent as "guest@".
            // The n + 2 bytes are for the '@' and the terminator.
            if (u->id && strcasecomp(u->id, "anonymous") == 0 && !std::strchr(u->passwd, '@')) {
                size_t n = std::strlen(u->passwd);
                char* p = static_cast<char*>(std::malloc(n + 2));
                std::memcpy(p, u->passwd, n);
                p[n] = '@';
                p[n + 1] = 0;
                free_secret(u->passwd);
                u->passwd = p;
            }
            if (HTFTP_send_cmd(con, "PASS", u->passwd)) { result = kError; break; }
            state = SENT_PASSWD;
        } else if (state == NEED_ACCOUNT) {
            std::string msg = std::string("Enter account for user: ") + (u->domain ? u->domain : "") + "@" +
                              (u->id ? u->id : "");
            // The account is asked for, sent and released at once; it is not kept in the user
            // record and so is not remembered with the login.
            char* acct = g_prompt_text(msg.c_str(), nullptr);
            if (!acct || has_control(acct) || HTFTP_send_cmd(con, "ACCT", acct)) {
                free_secret(acct);
                result = kError;
                break;
            }
            free_secret(acct);
            state = SENT_ACCOUNT;
        } else if (state == SENT_ACCOUNT) {
            int code = HTFTP_get_response(con, &con->reply);
            int cls = reply_class(code);
            if (code >= 0 && cls == 2) {
                add_welcome(con, con->reply);
                result = kOk;
            } else {
                result = code >= 0 && cls == 4 ? kRetry : kError;
            }
            break;
        } else if (state == NEED_USER_PASSWD) {
            asked_user_password = true;
            std::string msg = std::string("Enter username and password for: ") + (u->domain ? u->domain : "");
            std::free(u->id);
            free_secret(u->passwd);
            // Both fields are cleared before the prompt, so that a cancelled prompt leaves null
            // and not freed pointers; the test below then ends the login. An empty password is
            // accepted there, an empty name is not.
            u->id = nullptr;
            u->passwd = nullptr;
            g_prompt_user_password(msg.c_str(), &u->id, &u->passwd);
            if (!u->id || !*u->id || !u->passwd || has_control(u->id) || has_control(u->passwd) ||
                HTFTP_send_cmd(con, "USER", u->id)) {
                result = kError;
                break;
            }
            state = SENT_USER;
        }
    }
    // Only a login the server accepted is remembered: a refused password is
    // never sent again on its own.
    if (result == kOk) remember_user(u);
    return result;
}

// Sends QUIT and waits for the answer. The socket stays open; closing it is left to
// HTFTP_close_ctrl_con.
int HTFTP_log_out(HTFTPControl* con) {
    if (HTFTP_send_cmd(con, "QUIT", nullptr)) return kError;
    int code = HTFTP_get_response(con, &con->reply);
    if (code >= 0 && reply_class(code) == 2) return kOk;
    return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
}

// ---- data connection ------------------------------------------------------------------------
int HTListen(HTFTPData* data) {
    HTFTPControl* con = data->ctrl;
    auto fail = [&](const char* call) {
        // Reported before the close, so that errno still belongs to the call that failed.
        HTErrorSys(data->net.request, HTERR_SYSTEM, ERR_FATAL, 0, call);
        if (data->net.socket >= 0) close(data->net.socket);
        data->net.socket = -1;
        return -1;
    };
    data->net.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (data->net.socket < 0) return fail("socket");
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // The local address of the control connection is the one the server already reaches this
    // machine by, so the data socket is bound to the same address.
    if (getsockname(con->net.socket, reinterpret_cast<sockaddr*>(&local), &len) < 0) return fail("getsockname");
    // Port 0 lets the system choose a free port; the second getsockname() after bind() finds out
    // which one it took.
    local.sin_port = 0;
    if (bind(data->net.socket, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) return fail("bind");
    len = sizeof local;
    if (getsockname(data->net.socket, reinterpret_cast<sockaddr*>(&local), &len) < 0) return fail("getsockname");
    const auto* a = reinterpret_cast<const unsigned char*>(&local.sin_addr.s_addr);
    unsigned p = ntohs(local.sin_port);
    std::snprintf(g_port_text, sizeof g_port_text, "%d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], (p >> 8) & 255,
                  p & 255);
    if (listen(data->net.socket, 1) < 0) return fail("listen");
    return data->net.socket;
}

// Prepares a data connection: TYPE if a transfer type is set, then PASV, and PORT when PASV is
// refused or its connection fails. After kOk data->net.socket is either connected or, with
// data->active at 1, still listening. The transfer command itself is sent afterwards by the list
// or retrieve function.
int HTFTP_get_data_con(HTRequest* req, HTFTPData* data, const char* /*url*/) {
    HTFTPControl* con = data->ctrl;
    enum { START, SENT_TYPE, SENT_PASV, NEED_CONNECT, NEED_PORT, SENT_PORT };
    int state = START;
    for (;;) {
        switch (state) {
        case START:
            if (data->datatype) {
                if (HTFTP_send_cmd(con, "TYPE", data->datatype)) return kError;
                state = SENT_TYPE;
            } else {
                if (HTFTP_send_cmd(con, "PASV", nullptr)) return kError;
                state = SENT_PASV;
            }
            break;
        case SENT_TYPE: {
            int code = HTFTP_get_response(con, &con->reply);
            if (code >= 0 && reply_class(code) == 2) {
                if (HTFTP_send_cmd(con, "PASV", nullptr)) return kError;
                state = SENT_PASV;
            } else {
                return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
            }
            break;
        }
        case SENT_PASV: {
            int code = HTFTP_get_response(con, &con->reply);
            if (code == 227) {
                std::string r = chunk_text(con->reply);
                // Starts behind the code, so its digits are not taken for the address, and goes to
                // the next digit without relying on the parenthesis. "227 Entering Passive Mode
                // (10,0,0,5,19,137)" yields port 256 * 19 + 137 = 5001.
                size_t i = 3;
                while (i < r.size() && !std::isdigit((unsigned char)r[i])) i++;
                int n[6];
                if (i >= r.size() ||
                    std::sscanf(r.c_str() + i, "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
                    HTTrace("FTP......... PASV reply has no IP-address or port number\n");
                    return kError;
                }
                // The range check keeps the port within 16 bits and the address parts within their
                // bytes for the shifts below.
                for (int k = 0; k < 6; k++)
                    if (n[k] < 0 || n[k] > 255) {
                        HTTrace("FTP......... PASV reply has no IP-address or port number\n");
                        return kError;
                    }
                // The data connection goes to the server we are talking to,
                // never to another host the reply may name.
                unsigned named = (unsigned)n[0] << 24 | (unsigned)n[1] << 16 | (unsigned)n[2] << 8 | (unsigned)n[3];
                if (named != con->server_address)
                    HTTrace("FTP......... PASV names another host; connecting to the server's own address\n");
                // server_address is in host order, first part in the top byte, which matches how
                // the named address was put together.
                unsigned peer = con->server_address;
                char host[40];
                std::snprintf(host, sizeof host, "ftp://%u.%u.%u.%u/", peer >> 24, (peer >> 16) & 255,
                              (peer >> 8) & 255, peer & 255);
                // A second attempt by load() passes here again, so the earlier host text is
                // released first.
                std::free(data->host);
                data->host = strdup(host);
                data->pasv_port = (unsigned short)(256 * n[4] + n[5]);
                state = NEED_CONNECT;
            } else if (code >= 0 && reply_class(code) == 4) {
                return kRetry;
            } else if (code == 530 || code < 0) {
                // After a missing login or a broken control connection PORT would fare no better;
                // other refusals of PASV lead on to PORT.
                return kError;
            } else {
                state = NEED_PORT;
            }
            break;
        }
        case NEED_CONNECT:
            HTTrace("FTP......... Server is listening on port %d\n", data->pasv_port);
            if (HTDoConnect(&data->net, data->host, data->pasv_port, nullptr, 1) == 0) return kOk;
            HTTrace("FTP......... Data connection failed using PASV, let's try PORT instead\n");
            // Discards what the failed connection reported, so that a load which then succeeds
            // through PORT does not leave an error on the request.
            HTErrorClear(&req->error_stack);
            state = NEED_PORT;
            break;
        case NEED_PORT:
            if (HTListen(data) < 0) return kError;
            if (HTFTP_send_cmd(con, "PORT", g_port_text)) return kError;
            state = SENT_PORT;
            break;
        case SENT_PORT: {
            int code = HTFTP_get_response(con, &con->reply);
            if (code >= 0 && reply_class(code) == 2) {
                // active is 0 for a connection opened from this side, 1 while a listening socket
                // waits for the server, and 2 once accept_active() has put the accepted socket in
                // its place.
                data->active = 1;
                return kOk;
            }
            return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
        }
        }
    }
}

// Replaces a passive data connection by an active one after reply 425. The server has dropped the
// command by then, so the caller must send its LIST, NLST or RETR again. If active mode was
// already in use it fails, which keeps repeated 425 replies from looping.
int HTFTP_switch_to_port(HTFTPData* data, HTRequest* req) {
    if (data->active) {
        HTTrace("FTP Switch.. We are already passive, so PORT won't help :-(\n");
        return kError;
    }
    HTTrace("FTP Switch.. Closing PASV data connection number %d, and try to reopen it on the fly using PORT\n",
             data->net.socket);
    if (data->net.socket >= 0 && close(data->net.socket) < 0) {
        HTErrorSys(req, HTERR_SYSTEM, ERR_FATAL, 0, "NETCLOSE");
        data->net.socket = -1;
        return kError;
    }
    data->net.socket = -1;
    if (HTListen(data) < 0) return kError;
    if (HTFTP_send_cmd(data->ctrl, "PORT", g_port_text)) return kError;
    int code = HTFTP_get_response(data->ctrl, &data->ctrl->reply);
    if (code >= 0 && reply_class(code) == 2) {
        data->active = 1;
        return kOk;
    }
    return kError;
}

// Waits until something can be read: 1 for the control connection, 0 for the data socket, -1 for
// an error, a stop by the user or the end of the time allowed. With a listening data socket, 0
// means that the server is connecting.
int HTFTP_look_for_data(HTRequest* req, HTFTPData* data) {
    HTFTPControl* con = data->ctrl;
    if (data->net.socket < 0 || !con || con->net.socket < 0) {
        HTTrace("FTP Select.. Invalid socket\n");
        return -1;
    }
    // What the control connection already buffers is ready at once.
    if (con->net.input && con->net.input->input_pointer < con->net.input->input_limit) return 1;
    int left = timeout_ms();
    while (left > 0) {
        pollfd fds[2] = {{data->net.socket, POLLIN, 0}, {con->net.socket, POLLIN, 0}};
        // Waiting in steps of at most 100 ms lets on_poll be asked for a stop between them. The
        // default limit of 10000 ms makes 100 such steps; an interrupted poll() is repeated
        // without using up time.
        int step = left < 100 ? left : 100;
        int r = poll(fds, 2, step);
        if (r < 0) {
            if (errno == EINTR) continue;
            HTErrorSys(req, HTERR_SYSTEM, ERR_FATAL, 0, "select");
            return -1;
        }
        if (r > 0) {
            // The control connection wins when both are ready, so a refusal is noticed before the
            // caller starts on the data socket.
            if (fds[1].revents) return 1;
            return 0;
        }
        left -= step;
        if (fetch_state.on_poll && fetch_state.on_poll(con->net.socket)) {
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_INTERRUPTED, nullptr, 0, "HTFTP_look_for_data");
            return -1;
        }
    }
    HTErrorAdd(req, ERR_FATAL, 0, HTERR_FTP_NO_RESPONSE, nullptr, 0, "HTFTP_look_for_data");
    return -1;
}

// ---- places ---------------------------------------------------------------------------------
char* HTFTP_relative_location(HTFTPControl* con, const char* url) {
    char* base = HTParse(url, "", URL_PART_SCHEME | URL_PART_HOST | URL_PART_PUNCTUATION);
    if (!base) return nullptr;
    std::string current = std::string(base) + "/" + (con->location ? con->location : "");
    std::free(base);
    // The closing slash makes HTRelative treat the location as a directory and not as a file
    // beside the target.
    if (current.back() != '/') current += "/";
    std::string target = url;
    size_t semi = target.rfind(';');
    if (semi != std::string::npos) target = target.substr(0, semi);
    // The server's top folder is "/" even where the address leaves the
    // path out ("ftp://host:2121"): the port is never taken for a path.
    size_t host_at = target.find("//");
    if (host_at != std::string::npos && target.find('/', host_at + 2) == std::string::npos) target += "/";
    char* rel = HTRelative(target.c_str(), current.c_str());
    if (!rel) return nullptr;
    std::string r = rel;
    std::free(rel);
    int steps = 0;
    for (size_t from = 0; r.find("../", from) != std::string::npos; from += 3) {
        if (HTFTP_send_cmd(con, "CDUP", nullptr)) break;
        int code = HTFTP_get_response(con, &con->reply);
        if (code < 0 || reply_class(code) != 2) break;
        steps++;
    }
    if (steps > 0) {
        char* path = HTParse(target.c_str(), "", URL_PART_PATH);
        std::string p = path ? path : "";
        std::free(path);
        while (!p.empty() && p.front() == '/') p.erase(0, 1);
        while (!p.empty() && p.back() == '/') p.pop_back();
        std::free(con->location);
        con->location = strdup(p.c_str());
        return strdup("");
    }
    while (!r.empty() && r.front() == '/') r.erase(0, 1);
    while (!r.empty() && r.back() == '/') r.pop_back();
    return strdup(r.c_str());
}

namespace {
// Records a directory the server has accepted, so that location follows the real working
// directory. A second attempt depends on this, since HTFTP_relative_location measures the path
// from here.
void grow_location(HTFTPControl* con, const std::string& part) {
    std::string l = con->location ? con->location : "";
    if (!l.empty()) l += "/";
    l += part;
    std::free(con->location);
    con->location = strdup(l.c_str());
}

// Accepts the server's connection in active mode.
int accept_active(HTFTPData* data, HTRequest* req) {
    // Nothing to do for a passive connection or one already accepted. In state 1 net.socket is the
    // listening socket, from which no content can be read, so both callers come here before
    // reading.
    if (data->active != 1) return kOk;
    int s = HTDoAccept(&data->net, data->ctrl->server_address);
    if (s < 0) {
        // With the last reply gone, load() reports that the server did not respond instead of
        // quoting the positive reply that preceded the failed connection.
        if (data->ctrl->reply) HTChunk_delete(data->ctrl->reply);
        data->ctrl->reply = nullptr;
        return kError;
    }
    HTTrace("FTP......... Passive data channel number %d closed.\n", data->net.socket);
    if (close(data->net.socket) < 0) {
        HTErrorSys(req, HTERR_SYSTEM, ERR_FATAL, 0, "NETCLOSE");
        // Nothing owns the accepted socket yet, so it has to be closed here or it would stay open.
        close(s);
        data->net.socket = -1;
        return kError;
    }
    data->net.socket = s;
    data->active = 2;
    HTTrace("FTP......... New data socket: %d\n", s);
    return kOk;
}

// The replies to ABOR: "426" for the transfer it ended, then the
// confirmation (only the confirmation when the transfer had ended).
int read_abort(HTFTPControl* con) {
    int code = HTFTP_get_response(con, &con->reply);
    if (code >= 0 && reply_class(code) == 4) code = HTFTP_get_response(con, &con->reply);
    return code >= 0 && reply_class(code) == 2 ? kStopped : kError;
}

// Reads the reply that ends a transfer. It must not be called when wait_for_data() has already
// consumed that reply, because there would be none left to read.
int read_final(HTFTPControl* con) {
    int code = HTFTP_get_response(con, &con->reply);
    if (code >= 0 && reply_class(code) == 2) return kOk;
    return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
}

// CWD through every part of a path; kOk, kRetry or kError.
int multiple_cwd(HTFTPControl* con, const std::string& dirs) {
    HTTrace("FTP......... Can't jump directly to location, try multiple CD's instead\n");
    size_t start = 0;
    while (start < dirs.size()) {
        size_t slash = dirs.find('/', start);
        std::string part = dirs.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? dirs.size() : slash + 1;
        // Doubled slashes are skipped: "pub//docs" is entered as "pub" and then "docs". If a later
        // part is refused, location still names the parts entered before it, as the server sees
        // them.
        if (part.empty()) continue;
        std::string clean = clean_path(part.c_str());
        if (HTFTP_send_cmd(con, "CWD", clean.c_str())) return kError;
        int code = HTFTP_get_response(con, &con->reply);
        if (code >= 0 && reply_class(code) == 2) {
            // Escaped because location is joined into an address by HTFTP_relative_location; the
            // plain form went to the server.
            char* esc = HTEscape(clean.c_str(), URL_XPALPHAS);
            grow_location(con, esc ? esc : "");
            std::free(esc);
            clear_welcome(con);
            add_welcome(con, con->reply);
        } else {
            return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
        }
    }
    return kOk;
}

// Waits for the transfer to start after 150; kOk when data can be read,
// 425 when the server could not connect, kRetry or kError.  *read_ctrl
// is set when the control reply was consumed.
int wait_for_data(HTFTPData* data, HTRequest* req, bool* read_ctrl) {
    for (;;) {
        int r = HTFTP_look_for_data(req, data);
        if (r == 0) return kOk;
        if (r != 1) return kError;
        int code = HTFTP_get_response(data->ctrl, &data->ctrl->reply);
        *read_ctrl = true;
        // A short transfer can finish before its data is looked at, so a 2xx here means the
        // content is waiting in the data socket. *read_ctrl tells the caller not to wait for a
        // second final reply.
        if (code >= 0 && reply_class(code) == 2) return kOk;
        if (code == 425) return 425;
        return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
    }
}
}  // namespace

// Enters the directory with CWD, asks for its listing and passes the data socket to
// HTFTPBrowseDirectory. It expects HTFTP_get_data_con to have succeeded. If the whole path is
// refused, multiple_cwd() tries it part by part.
int HTFTP_list_directory(HTFTPControl* con, HTRequest* req, char* raw_path) {
    HTFTPData* data = static_cast<HTFTPData*>(HTList_firstObject(con->data_cons));
    std::string path = clean_path(raw_path);
    enum { START, NEED_LIST, SENT_CWD, SENT_LIST, WAIT, READY, SENT_ABORT, GOT_DATA };
    int state = START;
    bool read_ctrl = false;
    for (;;) {
        switch (state) {
        case START:
            // An information request sends LIST with the path directly and leaves the server's
            // working directory as it is.
            if (fetch_state.probe || fetch_state.info_only) {
                if (HTFTP_send_cmd(con, "LIST", path.c_str())) return kError;
                state = SENT_LIST;
            } else if (path.empty() || path == "/") {
                state = NEED_LIST;
            } else {
                if (HTFTP_send_cmd(con, "CWD", path.c_str())) return kError;
                state = SENT_CWD;
            }
            break;
        case NEED_LIST:
            // No path is sent, since the server is already in the directory. use_list chooses
            // between the long listing and names alone.
            if (HTFTP_send_cmd(con, con->use_list ? "LIST" : "NLST", nullptr)) return kError;
            state = SENT_LIST;
            break;
        case SENT_CWD: {
            int code = HTFTP_get_response(con, &con->reply);
            if (code >= 0 && reply_class(code) == 2) {
                grow_location(con, path);
                clear_welcome(con);
                add_welcome(con, con->reply);
                state = NEED_LIST;
            } else if (code >= 0 && reply_class(code) == 4) {
                return kRetry;
            } else {
                int r = multiple_cwd(con, path);
                if (r != kOk) return r;
                state = NEED_LIST;
            }
            break;
        }
        case SENT_LIST: {
            int code = HTFTP_get_response(con, &con->reply);
            // 150 means the data connection is still to be opened, so its outcome is awaited; 125
            // means it is already open and reading can begin.
            if (code == 150) state = WAIT;
            else if (code == 125) state = READY;
            else return code >= 0 && reply_class(code) == 4 ? kRetry : kError;
            break;
        }
        case WAIT: {
            int r = wait_for_data(data, req, &read_ctrl);
            if (r == 425) {
                // The 425 was read from the control connection but ended nothing, so the repeated
                // listing command will have a final reply of its own.
                read_ctrl = false;
                if (HTFTP_switch_to_port(data, req) != kOk) return kError;
                state = NEED_LIST;
                break;
            }
            if (r != kOk) return r;
            state = READY;
            break;
        }
        case READY: {
            if (accept_active(data, req) != kOk) return kError;
            char* dir = HTParse(HTAnchor_physical(req->anchor), "", URL_PART_PATH | URL_PART_PUNCTUATION);
            if (dir) HTUnEscape(dir);
            data->net.input = HTInputSocket_new(data->net.socket);
            int status = HTFTPBrowseDirectory(req, dir ? dir : "", HTFTP_next_entry);
            HTInputSocket_free(data->net.input);
            // HTFTP_close_data_con frees net.input too, so the pointer must not outlive the
            // object.
            data->net.input = nullptr;
            std::free(dir);
            if (status == -1) return kError;
            if (status == HT_INTERRUPTED) {
                // The server is told to end the transfer, and read_abort() takes in its replies
                // before the control connection is used for QUIT.
                if (HTFTP_send_cmd(con, "ABOR", nullptr)) return kError;
                state = SENT_ABORT;
            } else {
                state = GOT_DATA;
            }
            break;
        }
        case SENT_ABORT:
            return read_abort(con);
        case GOT_DATA:
            if (read_ctrl) return kOk;
            return read_final(con);
        }
    }
}

// Fetches one file and passes the data socket to the parser or to the probe. A refused path is
// tried again after entering its directories one by one; if that is refused too, the name is
// marked as a directory and kRetry sends load() round again.
int HTFTP_retrieve_file(HTFTPControl* con, HTRequest* req, char* raw_path) {
    HTFTPData* data = static_cast<HTFTPData*>(HTList_firstObject(con->data_cons));
    std::string path = clean_path(raw_path);
    // Kept for repeating the command after a 425. Once the directories have been entered this is
    // the bare file name, because the full path would then be looked up from the wrong place.
    std::string last_sent = path;
    enum { START, SENT_RETR, MULTI_CWD, WAIT, READY, SENT_ABORT, GOT_DATA };
    int state = START;
    bool tried_multi = false;
    bool read_ctrl = false;
    for (;;) {
        switch (state) {
        case START: {
            const char* cmd = fetch_state.info_only && !fetch_state.probe ? "LIST" : "RETR";
            if (HTFTP_send_cmd(con, cmd, path.c_str())) return kError;
            state = SENT_RETR;
            break;
        }
        case SENT_RETR: {
            int code = HTFTP_get_response(con, &con->reply);
            if (code == 150) state = WAIT;
            else if (code == 125) state = READY;
            else if (code >= 0 && reply_class(code) == 4) return kRetry;
            else if (!tried_multi && path.find('/') != std::string::npos) state = MULTI_CWD;
            else {
                // The second attempt in load() sees this flag and lists instead of retrieving. For
                // "pub/docs", location is "pub" by then, so the relative path of that attempt is
                // just "docs".
                data->directory = 1;
                return kRetry;
            }
            break;
        }
        case MULTI_CWD: {
            tried_multi = true;
            size_t slash = path.rfind('/');
            // "pub/docs/a.txt" splits into the directories "pub/docs" and the name "a.txt".
            // tried_multi lets this happen only once, so a second refusal cannot lead back here.
            std::string dirs = path.substr(0, slash);
            std::string name = path.substr(slash + 1);
            int r = multiple_cwd(con, dirs);
            if (r != kOk) return r;
            if (name.empty()) {
                HTTrace("FTP......... Strange error, filename not found?\n");
                return kError;
            }
            last_sent = clean_path(name.c_str());
            if (HTFTP_send_cmd(con, "RETR", last_sent.c_str())) return kError;
            state = SENT_RETR;
            break;
        }
        case WAIT: {
            int r = wait_for_data(data, req, &read_ctrl);
            if (r == 425) {
                read_ctrl = false;
                if (HTFTP_switch_to_port(data, req) != kOk) return kError;
                if (HTFTP_send_cmd(con, "RETR", last_sent.c_str())) return kError;
                state = SENT_RETR;
                break;
            }
            if (r != kOk) return r;
            state = READY;
            break;
        }
        case READY: {
            if (accept_active(data, req) != kOk) return kError;
            int status;
            if (fetch_state.probe || fetch_state.info_only)
                status = HTFTP_info_probe(data->content_type, data->net.socket, req);
            else
                status = HTParseSocket(data->content_type ? data->content_type : HTAtom_for("www/unknown"),
                                       data->net.socket, nullptr, req, false);
            if (status == HT_LOADED) {
                state = GOT_DATA;
            } else if (status == HT_INTERRUPTED) {
                if (HTFTP_send_cmd(con, "ABOR", nullptr)) return kError;
                state = SENT_ABORT;
            } else {
                return kError;
            }
            break;
        }
        case SENT_ABORT:
            return read_abort(con);
        case GOT_DATA: {
            // The final reply came in while waiting for the data; reading again would wait for one
            // that is not due.
            if (read_ctrl) return kOk;
            // A 426 is of class 4 and gives kRetry, so load() makes a second attempt if this was
            // the first.
            int r = read_final(con);
            // The server says the transfer broke off (426 after a cut data
            // connection): what was saved is no copy of the file.
            if (r != kOk && fetch_state.save_to_file && fetch_state.local_file) std::remove(fetch_state.local_file);
            return r;
        }
        }
    }
}

// Tells a file from a directory by the start of the listing. context is set to 1 for a file, with
// type and length stored in fetch_state, and to null for a directory. Returns HT_LOADED, or a
// negative code when reading fails or no length is found.
int HTFTP_info_probe(HTAtom* type, int socket, HTRequest* req) {
    HTInputSocket* in = HTInputSocket_new(socket);
    if (!in) return -1;
    char text[101] = {0};
    size_t n = 0;
    int ch;
    // Keeps the first 100 characters but reads on to the end, so the transfer can finish normally.
    // The array was zeroed and has 101 places, so the text stays terminated.
    while ((ch = HTInputSocket_getCharacter(in)) >= 0)
        if (n < 100) text[n++] = (char)ch;
    HTInputSocket_free(in);
    if (ch != -1) return ch;   // a stop or a read error
    if (strncasecomp(text, "total", 5) != 0) {
        req->context = reinterpret_cast<void*>(1);
        fetch_state.content_type = type;
        long long length = 0;
        // The length is the fifth field of a long listing line: "-rw-r--r-- 1 ftp ftp 5120 Jan 1
        // a.txt" gives 5120.
        if (std::sscanf(text, "%*s%*s%*s%*s%lld", &length) != 1 || length < 0) return -1;
        fetch_state.content_length = length;
        return HT_LOADED;
    }
    req->context = nullptr;
    return HT_LOADED;
}

// ---- closing -------------------------------------------------------------------------------
int HTFTP_close_data_con(HTFTPData* data) {
    if (!data) return -1;
    int r = 0;
    if (data->net.socket >= 0 && (r = close(data->net.socket)) < 0)
        HTErrorSys(data->net.request, HTERR_SYSTEM, ERR_FATAL, 0, "NETCLOSE");
    HTInputSocket_free(data->net.input);
    std::free(data->host);
    std::free(data->datatype);
    // Cleared only if the request still points to this object, so a newer one stays in place.
    if (data->net.request && data->net.request->net_info == data) data->net.request->net_info = nullptr;
    std::free(data);
    return r;
}

namespace {
// Expects data_cons to be empty: HTList_delete() is given the list alone, and data objects still
// in it would not be released here.
int free_ctrl(HTFTPControl* con) {
    int r = 0;
    if (con->net.socket >= 0 && (r = close(con->net.socket)) < 0)
        HTErrorSys(con->net.request, HTERR_SYSTEM, ERR_FATAL, 0, "NETCLOSE");
    HTInputSocket_free(con->net.input);
    std::free(con->location);
    free_user(con->user);
    if (con->welcome) HTChunk_delete(con->welcome);
    if (con->reply) HTChunk_delete(con->reply);
    HTList_delete(con->data_cons);
    if (g_sessions) HTList_removeObject(g_sessions, con);
    std::free(con);
    return r;
}
}  // namespace

int HTFTP_close_ctrl_con(HTFTPControl* con) {
    if (!con) return -1;
    // Returns 0 without closing anything while transfers still use the connection.
    if (!HTList_isEmpty(con->data_cons)) return 0;
    return free_ctrl(con);
}

int HTFTP_abort_ctrl_con(HTFTPControl* con) {
    if (!con) return -1;
    void* o;
    while ((o = HTList_removeFirstObject(con->data_cons))) HTFTP_close_data_con(static_cast<HTFTPData*>(o));
    // With sessions on, only the data connections go and the control connection stays in the list;
    // otherwise con is freed and the caller must not use it again.
    if (g_sessions) return 0;
    return free_ctrl(con);
}

int HTFTP_long_listing(HTFTPData* data) { return data && data->ctrl ? data->ctrl->use_list : 0; }
HTChunk* HTFTP_welcome_of(HTFTPData* data) { return data && data->ctrl ? data->ctrl->welcome : nullptr; }

void HTFTP_session_on() {
    if (g_sessions) {
        HTTrace("FTP......... Session is already enabled?\n");
        return;
    }
    g_sessions = HTList_new();
}

int HTFTP_session_off() {
    if (!g_sessions) {
        HTTrace("FTP......... No session to disable?\n");
        return 0;
    }
    HTList* list = g_sessions;
    // Cleared before the loop, so that free_ctrl() does not take entries out of the list being
    // emptied here.
    g_sessions = nullptr;
    bool ok = true;
    void* o;
    while ((o = HTList_removeFirstObject(list))) {
        auto* con = static_cast<HTFTPControl*>(o);
        void* d;
        while ((d = HTList_removeFirstObject(con->data_cons))) HTFTP_close_data_con(static_cast<HTFTPData*>(d));
        if (HTFTP_close_ctrl_con(con) != 0) ok = false;
    }
    HTList_delete(list);
    return ok ? 1 : 0;
}

// ---- the loader ----------------------------------------------------------------------------
namespace {
// Runs one request from connection to logout. Every failing step goes to ERROR, which reports and
// releases everything, and a finished transfer goes through NEED_CLOSE and IDLE. The result is
// HT_LOADED, HT_INTERRUPTED or -1.
int load(HTRequest* req) {
    const char* url = HTAnchor_physical(req->anchor);
    HTFTPControl* con = HTFTP_get_ctrl_con(req, url);
    if (!con) return -1;
    HTFTPData* data = static_cast<HTFTPData*>(HTList_firstObject(con->data_cons));
    enum { NEED_LOGIN, NEED_DATA_CON, NEED_ACTION, NEED_CLOSE, IDLE, ERROR };
    // A new connection has state 0 from calloc and must log in; a kept one was set to 2 at the end
    // of its last load and goes straight to the data connection.
    int state = con->state == 0 ? NEED_LOGIN : NEED_DATA_CON;
    int status = -1;
    bool stopped = false;
    for (;;) {
        if (state == NEED_LOGIN) {
            state = HTFTP_log_in(con) == kOk ? NEED_DATA_CON : ERROR;
        } else if (state == NEED_DATA_CON) {
            state = HTFTP_get_data_con(req, data, url) == kOk ? NEED_ACTION : ERROR;
        } else if (state == NEED_ACTION) {
            int result = kRetry;
            for (int attempt = 0; attempt < 2 && result == kRetry; attempt++) {
                if (attempt == 1) HTTrace("FTP......... First attempt to get URL failed, let's try again\n");
                // Worked out afresh for each attempt, because the first may have changed the
                // server's directory and con->location with it.
                char* path = HTFTP_relative_location(con, url);
                if (!path) {
                    result = kError;
                    break;
                }
                if (data->directory) {
                    if (fetch_state.probe) {
                        // In a probe null stands for a directory and 1 for a file, the same values
                        // HTFTP_info_probe sets.
                        req->context = nullptr;
                        result = kOk;
                    } else {
                        result = kOk;
                        if (con->server_type < 0 && HTFTP_server_type(con) != 0) result = kError;
                        if (result == kOk) result = HTFTP_list_directory(con, req, path);
                    }
                } else if (fetch_state.probe && attempt == 1) {
                    req->context = reinterpret_cast<void*>(1);
                    result = kOk;
                } else {
                    result = HTFTP_retrieve_file(con, req, path);
                }
                std::free(path);
                // A socket still listening, active at 1, has not been used by the server and stays
                // for the second attempt.
                if (result == kRetry && attempt == 0 && data->net.socket >= 0 && data->active != 1) {
                    // The data connection of the first attempt is spent: a
                    // new one for the second.
                    close(data->net.socket);
                    data->net.socket = -1;
                    data->active = 0;
                    if (HTFTP_get_data_con(req, data, url) != kOk) {
                        result = kError;
                        break;
                    }
                }
            }
            if (result == kStopped) stopped = true;
            state = result == kOk || result == kStopped ? NEED_CLOSE : ERROR;
        } else if (state == NEED_CLOSE) {
            // Taken off the list before it is freed, so that a later abort does not release it a
            // second time.
            HTList_removeObject(con->data_cons, data);
            int r = HTFTP_close_data_con(data);
            data = nullptr;
            if (r != 0) {
                state = ERROR;
                continue;
            }
            if (g_sessions) {
                con->state = 2;
                return stopped ? HT_INTERRUPTED : HT_LOADED;
            }
            state = HTFTP_log_out(con) == kOk ? IDLE : ERROR;
            status = stopped ? HT_INTERRUPTED : HT_LOADED;
        } else if (state == IDLE) {
            if (!g_sessions && HTFTP_close_ctrl_con(con) != 0) status = -1;
            break;
        } else {   // ERROR
            // Copied before HTFTP_abort_ctrl_con frees the connection that holds it.
            std::string reply = chunk_text(con->reply);
            if (!reply.empty()) {
                char* text = HTFTP_error_text(reply.c_str());
                HTErrorAdd(req, ERR_FATAL, 0, HTERR_FTP_SERVER, text, (unsigned)std::strlen(text), "HTLoadFTP");
                std::free(text);
            } else {
                char* host = HTParse(url, "", URL_PART_HOST);
                // The host part can contain a user name and password, so it goes through
                // add_url_error(), which calls HTHideCredentials.
                add_url_error(req, HTERR_FTP_NO_RESPONSE, host ? host : "", "HTLoadFTP");
                std::free(host);
            }
            HTFTP_abort_ctrl_con(con);
            status = -1;
            break;
        }
    }
    return status;
}
}  // namespace

// Entry point for "ftp" addresses. Allocation failures thrown inside load() become an error entry
// here and do not reach the caller as exceptions.
int HTLoadFTP(HTRequest* req) {
    if (!req || !req->anchor) return -1;
    int status;
    try {
        status = load(req);
    } catch (const std::bad_alloc&) {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_NO_MEMORY, nullptr, 0, "HTLoadFTP");
        status = -1;
    }
    req->net_info = nullptr;
    // A stop by the user is returned as it is; only real failures get the additional internal
    // error with the address.
    if (status >= 0 || status == HT_INTERRUPTED) return status;
    add_url_error(req, HTERR_INTERNAL, HTAnchor_physical(req->anchor), "HTLoadFTP");
    return status;
}
