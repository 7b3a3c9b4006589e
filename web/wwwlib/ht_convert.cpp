// ht_convert.cpp - HTML to LaTeX, and WAIS source descriptions to HTML.
#include "web/wwwlib/ht_convert.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// Two stream converters that take HTML or a WAIS description in pieces and write the result to a
// sink stream. The LaTeX one works character by character: TexPutc splits the input into text,
// tags and entities, TexText escapes text, and TexTag keeps a stack of open groups that CloseTop
// unwinds. The WAIS one only collects its input and writes the whole page when it is freed. In
// both, freeing finishes the output and then frees the sink, while aborting passes the abort on
// without finishing.
void Put(HTStream* sink, const std::string& s) {
    if (sink && !s.empty()) HTStream_write(sink, s.data(), int(s.size()));
}

// UTF-8 bytes of a code point (replacement character for invalid ones).
std::string Utf8(long cp) {
    // Zero, negative numbers, surrogates and values past the Unicode range are replaced, so the
    // result is never empty. EntityText relies on this, since an empty string there means an
    // unknown entity.
    if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // For example 0xE9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// The text of an entity's name ("amp", "#233", "#xE9"), or empty when it
// is not one we know (the caller keeps the text as it was).
std::string EntityText(const std::string& e) {
    // Names are matched with their case, since "auml" and "Auml" are different letters.
    static const std::map<std::string, long> kNamed = {
        {"lt", '<'},       {"gt", '>'},       {"amp", '&'},      {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"eacute", 0xE9},  {"egrave", 0xE8},
        {"agrave", 0xE0},  {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},
        {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},   {"ccedil", 0xE7},  {"ntilde", 0xF1},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}, {"laquo", 0xAB},  {"raquo", 0xBB},
    };
    if (e.size() > 1 && e[0] == '#') {
        bool hex = e[1] == 'x' || e[1] == 'X';
        const char* digits = e.c_str() + (hex ? 2 : 1);
        if (!*digits) return "";
        char* end = nullptr;
        long v = std::strtol(digits, &end, hex ? 16 : 10);
        // Anything left after the digits makes the reference unknown: "#12a" is refused rather
        // than read as 12.
        if (*end) return "";
        return Utf8(v);
    }
    auto it = kNamed.find(e);
    return it == kNamed.end() ? "" : Utf8(it->second);
}

// ---- HTML to LaTeX ---------------------------------------------------------------------------
struct TexStream {
    // Stays the first member, because the object is handed out cast to HTStream and is used
    // through this class pointer.
    const HTStreamClass* isa;
    HTStream* sink;
    enum { TEXT, TAG, ENTITY } state = TEXT;
    std::string tag;                 // the tag's text so far (bounded)
    std::string entity;              // the entity's name so far (bounded)
    // Upper-case names with the innermost last. Each one has an entry in kGroups, and hidden
    // elements are listed too so that their end tags find them.
    std::vector<std::string> open;   // elements whose LaTeX group is open
    // A count and not a flag, because a SCRIPT or STYLE may sit inside HEAD and its end must not
    // reveal the rest of the HEAD.
    int hidden = 0;                  // inside HEAD, SCRIPT or STYLE
    bool pre = false;                // inside PRE: verbatim text
    bool item_label = false;         // a description label "\item[" is open
    std::string verbatim;            // PRE text not written yet
    // While this is not empty, TexPutc does nothing but look for that end tag.
    std::string raw;                 // inside SCRIPT or STYLE: the element's end tag
    std::string tail;                // the last characters seen there (lower case)
};

// The begin and end texts must balance in LaTeX. Names are upper case, as TexTag makes them. HEAD,
// SCRIPT and STYLE have empty texts because they are tracked only to hide their content.
struct Mapping {
    const char* name;
    const char* begin;
    const char* end;
};
// Elements with a LaTeX group: opened at the start tag, closed at the end
// tag or when an enclosing element ends.
const Mapping kGroups[] = {
    {"H1", "\n\\section*{", "}\n"},       {"H2", "\n\\subsection*{", "}\n"},
    {"H3", "\n\\subsubsection*{", "}\n"}, {"H4", "\n\\paragraph*{", "}\n"},
    {"H5", "\n\\paragraph*{", "}\n"},     {"H6", "\n\\paragraph*{", "}\n"},
    {"B", "\\textbf{", "}"},              {"STRONG", "\\textbf{", "}"},
    {"I", "\\emph{", "}"},                {"EM", "\\emph{", "}"},
    {"CITE", "\\emph{", "}"},             {"VAR", "\\emph{", "}"},
    {"TT", "\\texttt{", "}"},             {"CODE", "\\texttt{", "}"},
    {"KBD", "\\texttt{", "}"},            {"SAMP", "\\texttt{", "}"},
    {"U", "\\underline{", "}"},
    {"UL", "\n\\begin{itemize}\n", "\n\\end{itemize}\n"},
    {"MENU", "\n\\begin{itemize}\n", "\n\\end{itemize}\n"},
    {"DIR", "\n\\begin{itemize}\n", "\n\\end{itemize}\n"},
    {"OL", "\n\\begin{enumerate}\n", "\n\\end{enumerate}\n"},
    {"DL", "\n\\begin{description}\n", "\n\\end{description}\n"},
    {"BLOCKQUOTE", "\n\\begin{quote}\n", "\n\\end{quote}\n"},
    {"CENTER", "\n\\begin{center}\n", "\n\\end{center}\n"},
    {"PRE", "\n\\begin{verbatim}\n", "\n\\end{verbatim}\n"},
    {"HEAD", "", ""}, {"SCRIPT", "", ""}, {"STYLE", "", ""},
};

const Mapping* GroupOf(const std::string& name) {
    for (const Mapping& m : kGroups)
        if (name == m.name) return &m;
    return nullptr;
}

// Verbatim text cannot hold its own end marker: its backslash becomes a
// bar.  Text is held back until no marker can straddle what is written.
void FlushVerbatim(TexStream* me, bool all) {
    static const std::string kMarker = "\\end{verbatim}";
    std::string& v = me->verbatim;
    // Overwriting the backslash destroys the match, so the search moves on to the next marker and
    // the loop ends.
    for (size_t at; (at = v.find(kMarker)) != std::string::npos;) v[at] = '|';
    // The marker has 14 characters, so up to 13 are held back: they could be the start of a marker
    // that the next text completes. At the end of PRE nothing can follow, and all is written.
    size_t keep = all ? 0 : std::min(v.size(), kMarker.size() - 1);
    Put(me->sink, v.substr(0, v.size() - keep));
    v.erase(0, v.size() - keep);
}

bool Hides(const std::string& name) { return name == "HEAD" || name == "SCRIPT" || name == "STYLE"; }

// Hidden text is dropped and PRE text is gathered unescaped, as verbatim needs it. Other text has
// TeX's special characters replaced. Bytes above 127 pass unchanged, which fits the utf8 input
// encoding named in the preamble.
void TexText(TexStream* me, const std::string& text) {
    if (me->hidden) return;
    if (me->pre) {
        me->verbatim += text;
        if (me->verbatim.size() > 4096) FlushVerbatim(me, false);
        return;
    }
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\textbackslash{}"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '#': out += "\\#"; break;
        case '$': out += "\\$"; break;
        case '%': out += "\\%"; break;
        case '&': out += "\\&"; break;
        case '_': out += "\\_"; break;
        case '~': out += "\\textasciitilde{}"; break;
        case '^': out += "\\textasciicircum{}"; break;
        case '<': out += "\\textless{}"; break;
        case '>': out += "\\textgreater{}"; break;
        case '|': out += "\\textbar{}"; break;
        // Inside "\item[...]" a bare bracket would end the label early; braces around it prevent
        // that.
        case ']': out += me->item_label ? "{]}" : "]"; break;
        default: out += char(c);
        }
    }
    Put(me->sink, out);
}

void CloseLabel(TexStream* me) {
    if (!me->item_label) return;
    me->item_label = false;
    Put(me->sink, "] ");
}

// Closes the innermost group; the stack must not be empty. A group opened while hidden wrote no
// begin text, and since groups close from the inside out, the hidden count is still above zero
// here and its end text is left out too.
void CloseTop(TexStream* me) {
    std::string name = me->open.back();
    me->open.pop_back();
    const Mapping* m = GroupOf(name);
    if (Hides(name)) me->hidden--;
    if (name == "PRE") {
        // The held-back text must go out before the end text from kGroups is written.
        FlushVerbatim(me, true);
        me->pre = false;
    }
    // A label still open needs its "]" before the description environment ends.
    if (name == "DL") CloseLabel(me);
    if (m && !me->hidden) Put(me->sink, m->end);
}

// Handles one complete tag, given without its angle brackets. The name ends at the first character
// that is not a letter or digit, so "h2 align=center" is H2 and attributes are ignored. Names
// found neither here nor in kGroups write nothing.
void TexTag(TexStream* me) {
    std::string t = me->tag;
    me->tag.clear();
    if (t.empty() || t[0] == '!' || t[0] == '?') return;   // comments, declarations
    bool end = t[0] == '/';
    size_t i = end ? 1 : 0;
    std::string name;
    while (i < t.size() && std::isalnum((unsigned char)t[i])) name += char(std::toupper((unsigned char)t[i++]));
    if (name.empty()) return;
    // Inside PRE only its own end counts.
    if (me->pre && !(end && name == "PRE")) return;
    if (end) {
        size_t k = me->open.size();
        while (k > 0 && me->open[k - 1] != name) k--;
        if (k == 0) {
            // DT has no entry in kGroups and is never on the stack, so its end tag arrives here to
            // close the label.
            if (name == "DT") CloseLabel(me);
            return;   // an end without its start
        }
        while (me->open.size() >= k) CloseTop(me);
        if (name == "DT") CloseLabel(me);
        return;
    }
    if (const Mapping* m = GroupOf(name)) {
        if (me->open.size() >= 256) return;   // deeper nesting is flattened
        if (!me->hidden) {
            // Headings, HEAD and PRE end an open label before they start. Inline groups such as B
            // may stay inside it.
            if (name == "PRE" || name[0] == 'H') CloseLabel(me);
            Put(me->sink, m->begin);
        }
        // Pushed even while hidden, so that the matching end tag closes this element and not an
        // outer one.
        me->open.push_back(name);
        if (Hides(name)) me->hidden++;
        if (name == "PRE") me->pre = true;
        if (name == "SCRIPT" || name == "STYLE") {
            // Their text is not HTML: only their own end tag ends them.
            me->raw = "</" + name + ">";
            // Lower case to match tail, which makes the search ignore case. SCRIPT gives
            // "</script>".
            for (char& r : me->raw) r = char(std::tolower((unsigned char)r));
            me->tail.clear();
        }
        return;
    }
    if (me->hidden) return;
    if (name == "P") {
        CloseLabel(me);
        Put(me->sink, "\n\n");
    } else if (name == "BR") {
        Put(me->sink, "\\newline\n");
    } else if (name == "LI") {
        Put(me->sink, "\n\\item ");
    } else if (name == "DT") {
        CloseLabel(me);
        Put(me->sink, "\n\\item[");
        // The label stays open until DD, P, HR, the next DT, the end of DT or DL, a heading, HEAD
        // or PRE, or the end of the document.
        me->item_label = true;
    } else if (name == "DD") {
        CloseLabel(me);
    } else if (name == "HR") {
        CloseLabel(me);
        Put(me->sink, "\n\n\\noindent\\rule{\\linewidth}{0.4pt}\n\n");
    }
}

// Takes one character through the state machine. All input comes through here, so tags and
// entities may be split between calls at any point.
int TexPutc(HTStream* s, char c) {
    auto* me = reinterpret_cast<TexStream*>(s);
    if (!me->raw.empty()) {
        me->tail += char(std::tolower((unsigned char)c));
        // Keeps tail as a sliding window no longer than the end tag, so one comparison for each
        // character finds it.
        if (me->tail.size() > me->raw.size()) me->tail.erase(0, me->tail.size() - me->raw.size());
        if (me->tail == me->raw) {
            // Drops the angle brackets, leaving for example "/script", and passes it on as an
            // ordinary end tag so that TexTag takes the element off the stack and lowers the
            // hidden count.
            me->tag = me->raw.substr(1, me->raw.size() - 2);
            me->raw.clear();
            TexTag(me);
        }
        return 0;
    }
    switch (me->state) {
    case TexStream::TAG:
        if (c == '>') {
            me->state = TexStream::TEXT;
            TexTag(me);
        } else if (me->tag.size() < 256) {
            me->tag += c;
        }
        return 0;
    case TexStream::ENTITY:
        if (c == ';') {
            me->state = TexStream::TEXT;
            std::string text = EntityText(me->entity);
            // An unknown entity goes back to being text, ampersand and semicolon included, and is
            // then escaped like other text.
            TexText(me, text.empty() ? "&" + me->entity + ";" : text);
            me->entity.clear();
            return 0;
        }
        // Ten characters are enough for the names in the table and for the largest code point,
        // "#1114111".
        if (me->entity.size() < 10 && (std::isalnum((unsigned char)c) || c == '#')) {
            me->entity += c;
            return 0;
        }
        me->state = TexStream::TEXT;
        TexText(me, "&" + me->entity);
        me->entity.clear();
        // In "a & b" the blank ends the entity: "&" has been written as text, and the blank goes
        // on below. A "<" or "&" in that place starts a new tag or entity there.
        break;   // the character is text
    case TexStream::TEXT:
        break;
    }
    if (c == '<') me->state = TexStream::TAG;
    else if (c == '&') me->state = TexStream::ENTITY;
    else TexText(me, std::string(1, c));
    return 0;
}
int TexPuts(HTStream* s, const char* t) {
    for (; *t; t++) TexPutc(s, *t);
    return 0;
}
int TexBlock(HTStream* s, const char* d, int n) {
    for (int i = 0; i < n; i++) TexPutc(s, d[i]);
    return 0;
}
int TexFree(HTStream* s) {
    auto* me = reinterpret_cast<TexStream*>(s);
    // An entity cut off by the end of input is written as text before the groups close, so it
    // lands inside them. An unfinished tag is dropped.
    if (me->state == TexStream::ENTITY) TexText(me, "&" + me->entity);
    while (!me->open.empty()) CloseTop(me);
    // Needed for a DT outside any DL, whose label no group's end has closed.
    CloseLabel(me);
    Put(me->sink, "\n\\end{document}\n");
    HTStream_free(me->sink);
    delete me;
    return 0;
}
int TexAbort(HTStream* s, void* e) {
    auto* me = reinterpret_cast<TexStream*>(s);
    HTStream_abort(me->sink, e);
    delete me;
    return 0;
}
const HTStreamClass kHTMLToTeX = {
    .name = "HTMLToTeX", ._free = TexFree, .abort = TexAbort,
    .put_character = TexPutc, .put_string = TexPuts, .put_block = TexBlock,
};

// ---- WAIS source descriptions ----------------------------------------------------------------
// The source is a keyword list: "(:source :version 3 :ip-name "host"
// :tcp-port 210 :database-name "db" :description "..." ...)".  Values are
// strings in double quotes (backslash escapes the next character), numbers
// or bare words; nested lists are skipped.
struct WsrcStream {
    const HTStreamClass* isa;
    HTStream* sink;
    // Kept whole because the page shows the fields in its own order, not in that of the source.
    std::string text;   // the whole description (bounded)
    bool cut = false;
};
// 1 << 20 is 1048576 bytes. WsrcBlock never lets the text grow past it, so its subtraction for the
// room left cannot wrap.
constexpr size_t kWsrcLimit = 1 << 20;

// Reads keyword and value pairs directly inside the outer parentheses. In "(:source :version 3"
// the key "source" is replaced by "version" before any value comes, so only "version" with "3" is
// stored. Keys lose their colon and become lower case, and a repeated key keeps its last value.
std::map<std::string, std::string> WsrcFields(const std::string& t) {
    std::map<std::string, std::string> out;
    std::string key;
    size_t i = 0, n = t.size();
    int depth = 0;
    while (i < n) {
        char c = t[i];
        if (c == '(') {
            depth++;
            i++;
        } else if (c == ')') {
            depth--;
            i++;
        } else if (std::isspace((unsigned char)c)) {
            i++;
        } else if (c == '"') {
            std::string v;
            for (i++; i < n && t[i] != '"'; i++) {
                if (t[i] == '\\' && i + 1 < n) i++;
                v += t[i];
            }
            // Steps over the closing quote. If the quote is missing, i passes n, the main loop
            // ends, and the text read so far is still the value.
            i++;
            if (!key.empty() && depth == 1) out[key] = v;
            key.clear();
        } else {
            size_t start = i;
            while (i < n && !std::isspace((unsigned char)t[i]) && t[i] != '(' && t[i] != ')' && t[i] != '"') i++;
            std::string word = t.substr(start, i - start);
            // Words in nested lists are passed over. The scan above has already moved i by at
            // least one character, so the loop advances.
            if (depth != 1) continue;
            // The value of cost-unit may itself begin with a colon: after that key ":free" is
            // stored as a value, not taken as a new key.
            if (word[0] == ':' && key != "cost-unit") {
                key = word.substr(1);
                for (char& k : key) k = char(std::tolower((unsigned char)k));
            } else if (!key.empty()) {
                out[key] = word;
                key.clear();
            }
        }
    }
    return out;
}

// Both kinds of quote are escaped, so the result fits attribute values as well as text.
std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// %-escapes everything but unreserved characters (and "/" when kept).
std::string Escape(const std::string& s, bool keep_slash) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keep_slash && c == '/')) {
            out += char(c);
        } else {
            // Works on bytes, so a character of several bytes becomes several escapes. "a b/c"
            // gives "a%20b%2Fc" when slashes are not kept.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The host goes into the link without %-escaping, so only characters of names and numeric
// addresses pass. Colon and brackets are there for IPv6 addresses.
bool PlainHost(const std::string& h) {
    if (h.empty()) return false;
    for (unsigned char c : h)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return false;
    return true;
}

// Builds the page from the collected fields; a missing field reads as an empty string and its
// section is left out. Field texts pass through Html before they reach the page.
void WsrcWrite(WsrcStream* me) {
    std::map<std::string, std::string> f = WsrcFields(me->text);
    auto get = [&](const char* k) {
        auto it = f.find(k);
        return it == f.end() ? std::string() : it->second;
    };
    std::string db = get("database-name");
    std::string host = get("ip-name");
    // The numeric address serves only when no host name is given.
    if (host.empty()) host = get("ip-address");
    std::string port = get("tcp-port");
    // A port counts only if it is one to five digits. Otherwise the link is made without a port,
    // just as it is for 210, the standard WAIS port.
    bool port_ok = !port.empty() && port.size() <= 5 && std::strspn(port.c_str(), "0123456789") == port.size();
    std::string title = db.empty() ? std::string("WAIS source") : db;
    std::string page = "<HTML>\n<HEAD>\n<TITLE>" + Html(title) + "</TITLE>\n</HEAD>\n<BODY>\n<H1>" + Html(title) +
                       "</H1>\n";
    if (PlainHost(host) && !db.empty()) {
        // The slash is escaped too, so a database called "a/b" stays one path segment, "a%2Fb".
        std::string url = "wais://" + host + (port_ok && port != "210" ? ":" + port : "") + "/" + Escape(db, false);
        page += "<H2>Access links</H2>\n<UL>\n<LI><A HREF=\"" + Html(url) + "\">Direct access</A>\n</UL>\n";
    } else {
        page += "<P>This source names no server or database to reach it by.\n";
    }
    std::string desc = get("description");
    if (!desc.empty()) page += "<H2>Description</H2>\n<PRE>" + Html(desc) + "</PRE>\n";
    std::string who = get("maintainer");
    if (!who.empty()) {
        page += "<H2>Maintainer</H2>\n";
        // A link is made only if the text looks like a single mail address; a name with blanks or
        // angle brackets is shown as plain text.
        if (who.find('@') != std::string::npos && who.find_first_of(" \t<>\"") == std::string::npos)
            page += "<A HREF=\"mailto:" + Html(Escape(who, false)) + "\">" + Html(who) + "</A>\n";
        else
            page += Html(who) + "\n";
    }
    std::string cost = get("cost");
    if (!cost.empty()) {
        std::string unit = get("cost-unit");
        page += "<H2>Cost</H2>\n" + Html(cost) + (unit.empty() ? "" : " " + Html(unit)) + "\n";
    }
    if (me->cut) page += "<P>The description was longer than could be read; it was cut.\n";
    page += "</BODY>\n</HTML>\n";
    Put(me->sink, page);
}

int WsrcBlock(HTStream* s, const char* d, int n) {
    auto* me = reinterpret_cast<WsrcStream*>(s);
    size_t room = kWsrcLimit - me->text.size();
    // Takes what still fits and drops the rest. The cut flag makes WsrcWrite say so on the page,
    // and the sender still gets 0.
    if (size_t(n) > room) {
        me->cut = true;
        n = int(room);
    }
    me->text.append(d, size_t(n));
    return 0;
}
int WsrcPutc(HTStream* s, char c) { return WsrcBlock(s, &c, 1); }
int WsrcPuts(HTStream* s, const char* t) { return WsrcBlock(s, t, int(std::strlen(t))); }
int WsrcFree(HTStream* s) {
    auto* me = reinterpret_cast<WsrcStream*>(s);
    // The page can be made only now, when the description is complete, and must be written before
    // the sink is freed.
    WsrcWrite(me);
    HTStream_free(me->sink);
    delete me;
    return 0;
}
int WsrcAbort(HTStream* s, void* e) {
    auto* me = reinterpret_cast<WsrcStream*>(s);
    HTStream_abort(me->sink, e);
    delete me;
    return 0;
}
const HTStreamClass kWsrc = {
    .name = "WSRCConvert", ._free = WsrcFree, .abort = WsrcAbort,
    .put_character = WsrcPutc, .put_string = WsrcPuts, .put_block = WsrcBlock,
};
}  // namespace

HTStream* HTMLToTeX(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* sink) {
    auto* me = new TexStream();
    me->isa = &kHTMLToTeX;
    me->sink = sink;
    // The preamble goes out at once, even for empty input; TexFree writes the matching end of the
    // document.
    Put(sink, "\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\begin{document}\n");
    return reinterpret_cast<HTStream*>(me);
}

// Writes nothing to the sink until the stream is freed.
HTStream* HTWSRCConvert(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* sink) {
    auto* me = new WsrcStream();
    me->isa = &kWsrc;
    me->sink = sink;
    return reinterpret_cast<HTStream*>(me);
}
