// ht_gopher.cpp - the gopher loader.
#include "web/wwwlib/ht_gopher.h"
#include "core/shown.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_file.h"
#include "web/ht_format.h"
#include "web/ht_fwriter.h"
#include "web/ht_parse.h"
#include "web/ht_socket.h"
#include "web/ht_stream.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

HTProtocol HTGopher_protocol = {"gopher", HTLoadGopher, nullptr};

// ---- the port question -------------------------------------------------------------------
// A gopher request is one line of the address's choosing, sent as soon as
// the connection is made.  On a port other than gopher's own a service
// that trusts this machine (or the local network) would take that line as
// a command, so it goes there only when the user has agreed.  Process-wide,
// like the loaders: the question, and the places the user agreed to in
// this run (asked once each: a File > Open asks the server twice).
static int (*g_port_confirm)(const char*) = web_prompt_confirm;
static std::vector<std::string>& agreed_ports() {
    static std::vector<std::string> v;
    return v;
}

void HTGopher_setPortConfirm(int (*confirm)(const char* question)) {
    g_port_confirm = confirm ? confirm : web_prompt_confirm;
}
void HTGopher_forgetPorts() { agreed_ports().clear(); }

// The host and port an address connects to, as the connection reads them
// (the first ":" ends the host); the port is 70 without one and -1 when it
// is no port at all (the connection is then refused).
static int target_of(const std::string& url, std::string* host) {
    char* h = HTParse(url.c_str(), "", URL_PART_HOST);
    *host = h ? h : "";
    std::free(h);
    size_t at = host->rfind('@');
    if (at != std::string::npos) host->erase(0, at + 1);
    size_t colon = host->find(':');
    if (colon == std::string::npos) return 70;
    std::string digits = host->substr(colon + 1);
    host->resize(colon);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    int port = std::atoi(digits.c_str());
    return port > 0 && port <= 65535 ? port : -1;
}

// 1 when the request may go to the address's port: gopher's own, one the
// user agreed to in this run, or the user agrees now.  Nobody is asked
// where nobody may be (the browser plug-in): refused.
static int port_allowed(const std::string& url, const std::string& selector) {
    std::string host;
    int port = target_of(url, &host);
    if (port == 70 || port < 0) return 1;
    for (char& c : host) c = (char)std::tolower((unsigned char)c);
    std::string place = host + ":" + std::to_string(port);
    for (const std::string& a : agreed_ports())
        if (a == place) return 1;
    if (www_handoff_refused()) {
        std::fprintf(stderr, "kavaleer: gopher request to port %d of %s not sent: nobody to ask\n", port,
                     util_ShownUtf8(host).c_str());
        return 0;
    }
    // Names from a link or a server: nothing in them may hide or reorder
    // the question.
    std::string shown_selector = util_ShownUtf8(selector);
    if (shown_selector.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && ((unsigned char)shown_selector[cut] & 0xC0) == 0x80) cut--;   // a whole character
        shown_selector = shown_selector.substr(0, cut) + "...";
    }
    std::string q = "Send the gopher request \"" + shown_selector + "\" to port " + std::to_string(port) + " of \"" +
                    util_ShownUtf8(host) +
                    "\"?\n\nThat is not the gopher port (70): another kind of service there may take the request "
                    "as a command.";
    if (!g_port_confirm(q.c_str())) return 0;
    agreed_ports().push_back(place);
    return 1;
}

static void html_escape(std::string* out, const std::string& text) {
    for (char c : text) {
        if (c == '<') *out += "&lt;";
        else if (c == '>') *out += "&gt;";
        else if (c == '&') *out += "&amp;";
        else if (c == '"') *out += "&quot;";
        else *out += c;
    }
}

// One menu line "Tname<TAB>selector<TAB>host<TAB>port" as a list item.
static void menu_item(std::string* html, const std::string& line) {
    if (line.empty() || line == ".") return;
    char type = line[0];
    std::string fields[4];
    size_t start = 1;
    for (int i = 0; i < 4; i++) {
        size_t tab = line.find('\t', start);
        fields[i] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    *html += "<LI>";
    if (type == 'i' || type == '3' || type == '8' || type == 'T' || fields[2].empty()) {
        html_escape(html, fields[0]);   // information, errors, terminal sessions: no link
        *html += "\n";
        return;
    }
    std::string port = fields[3];
    while (!port.empty() && (port.back() == '\r' || port.back() == ' ')) port.pop_back();
    if (port.find_first_not_of("0123456789") != std::string::npos) port.clear();
    char* sel = HTEscape(fields[1].c_str(), URL_XPALPHAS);
    std::string href = "gopher://" + fields[2] + (port.empty() || port == "70" ? "" : ":" + port) + "/" +
                       std::string(1, type) + (sel ? sel : "");
    std::free(sel);
    *html += "<A HREF=\"";
    html_escape(html, href);
    *html += "\">";
    html_escape(html, fields[0]);
    *html += "</A>\n";
}

static int send_all(int s, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        int w = HTWaitSocket(s, POLLOUT, HTTimeout);
        if (w <= 0) return w == 0 ? -1 : w;
        ssize_t k = send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        sent += (size_t)k;
    }
    return 0;
}

static int deliver_menu(HTRequest* req, HTInputSocket* in, const char* title) {
    std::string html = "<HTML><HEAD><TITLE>";
    html_escape(&html, title);
    html += "</TITLE></HEAD><BODY><H1>";
    html_escape(&html, title);
    html += "</H1>\n<MENU>\n";
    bool ended = false;
    for (;;) {
        char* line = HTInputSocket_getLine(in);
        if (!line) break;
        std::string l = line;
        std::free(line);
        if (l == ".") {
            ended = true;
            break;
        }
        menu_item(&html, l);
    }
    if (!ended) return HT_ERROR;   // cut before the final "."
    html += "</MENU>\n</BODY></HTML>\n";
    HTStream* s = HTStreamStack(HTAtom_for("text/html"), req, 0);
    if (!s) return HT_ERROR;
    HTStream_write(s, html.data(), (int)html.size());
    HTStream_free(s);
    return HT_LOADED;
}

int HTLoadGopher(HTRequest* req) {
    if (!req || !req->anchor) return HT_ERROR;
    std::string url = HTAnchor_physical(req->anchor) ? HTAnchor_physical(req->anchor) : "";
    char* path = HTParse(url.c_str(), "", URL_PART_PATH);
    std::string p = path ? path : "";
    std::free(path);
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    char type = '1';
    std::string selector;
    if (!p.empty()) {
        type = p[0];
        selector = p.substr(1);
    }
    char* dec = strdup(selector.c_str());
    HTUnEscape(dec);
    selector = dec;
    std::free(dec);
    char* shown = HTHideCredentials(url.c_str());
    if (selector.find_first_of("\r\n") != std::string::npos || (type != '0' && type != '1' && type != '7' &&
                                                               type != '9' && type != 'I' && type != 'g' &&
                                                               type != 's' && type != '5' && type != 'h')) {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_GOPHER_SERVER, shown, (unsigned)std::strlen(shown), "HTLoadGopher");
        std::free(shown);
        return HT_ERROR;
    }
    if (type == '7' && selector.find('?') != std::string::npos) selector[selector.find('?')] = '\t';
    if (!port_allowed(url, selector)) {
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_PORT_REFUSED, shown, (unsigned)std::strlen(shown), "HTLoadGopher");
        std::free(shown);
        return HT_ERROR;
    }
    HTNetInfo net{};
    net.socket = -1;
    net.request = req;
    int status = HTDoConnect(&net, url.c_str(), 70, nullptr, 0);
    if (status < 0) {
        if (status != HT_INTERRUPTED)
            HTErrorAdd(req, ERR_FATAL, 0, HTERR_INTERNAL, shown, (unsigned)std::strlen(shown), "HTLoadGopher");
        std::free(shown);
        return status;
    }
    if (send_all(net.socket, selector + "\r\n") < 0) {
        HTErrorSys(req, HTERR_SYSTEM, ERR_FATAL, 0, "send");
        close(net.socket);
        std::free(shown);
        return HT_ERROR;
    }
    HTInputSocket* in = HTInputSocket_new(net.socket);
    if (type == '1' || type == '7') {
        status = deliver_menu(req, in, selector.empty() ? "Gopher menu" : selector.c_str());
    } else if (type == '0') {
        status = HTParseSocket(HTAtom_for("text/plain"), net.socket, in, req, false);
    } else {
        HTAtom* enc = nullptr;
        HTAtom* lang = nullptr;
        HTAtom* format = type == 'h' ? HTAtom_for("text/html")
                         : type == 'g' ? HTAtom_for("image/gif")
                                       : HTFileFormat(selector.c_str(), &enc, &lang);
        if (!format || std::strncmp(HTAtom_name(format), "text/", 5) == 0) format = HTAtom_for("application/octet-stream");
        if (type == 'h') format = HTAtom_for("text/html");
        status = HTParseSocket(format, net.socket, in, req, false);
    }
    if (status < 0 && status != HT_INTERRUPTED && !HTErrorHas(req, HTERR_GOPHER_SERVER))
        HTErrorAdd(req, ERR_FATAL, 0, HTERR_GOPHER_SERVER, shown, (unsigned)std::strlen(shown), "HTLoadGopher");
    HTInputSocket_free(in);
    close(net.socket);
    std::free(shown);
    return status;
}
