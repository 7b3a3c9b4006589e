// html_element.cpp - the element tree of published pages and its writer.
#include "show/html_element.h"

#include <cstring>
#include <new>
#include <string>

#include "kit/glx_except.h"
#include "kit/glx_mem.h"

// Builds a page in memory as a tree and then writes it out in one walk, escaping presentation text
// on the way. html_NewChild and html_AddText make nodes and hang them under a parent; html_Write
// and html_Destroy pick the operations for a node's kind from kOps, and an element's operations
// call them again for its children. The last character written is passed down and handed back
// along the walk, so that an element can leave out a line feed that is already there. Tag names
// point into this table and are not freed, while text and attribute strings belong to their nodes.
const char* const html_Tags[48] = {
    "A",    "ADDRESS", "AREA", "B",    "BASE",  "BLOCKQUOTE", "BODY", "BR",     "CITE",  "CODE",
    "DD",   "DIR",     "DL",   "DT",   "EM",    "FONT",       "FORM", "H1",     "H2",    "H3",
    "H4",   "H5",      "H6",   "HEAD", "HR",    "HTML",       "I",    "IMG",    "INPUT", "ISINDEX",
    "KBD",  "LI",      "LINK", "MAP",  "MENU",  "NEXTID",     "OL",   "OPTION", "P",     "PRE",
    "SAMP", "SELECT",  "STRONG", "TEXTAREA", "TITLE", "TT",   "UL",   "VAR",
};

// The comparison is case-sensitive: "P" gives the table's own pointer and "p" gives null. Elements
// keep that pointer, so it does not matter how long the caller's string lives.
const char* html_Tag(const char* name) {
    if (!name) return nullptr;
    for (const char* t : html_Tags)
        if (!std::strcmp(t, name)) return t;
    return nullptr;
}

namespace {

void put(FILE* out, const char* s) { std::fputs(s, out); }

void append_entity(std::vector<unsigned char>& b, unsigned long code) {
    char tmp[16];
    std::snprintf(tmp, sizeof tmp, "&#%lu;", code);
    for (const char* p = tmp; *p; p++) b.push_back((unsigned char)*p);
}

int base_write(HtmlNode*, FILE* out, int ch, int) {
    put(out, "zebobjectPRINT");
    return ch;
}
void base_destroy(HtmlNode* n) { delete n; }

int text_write(HtmlNode* n, FILE* out, int ch, int encoding) {
    // The cast relies on HtmlNode being the first member of HtmlText, and of HtmlElement in the
    // functions below; it must stay first in both.
    auto* t = reinterpret_cast<HtmlText*>(n);
    size_t len = glx_StringLength(t->text);
    if (!len) return ch;
    std::vector<unsigned char> b = html_Escape(t->text, len, encoding);
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), out);
    // Hands back the last source unit, not the last escaped byte; that is enough for the line feed
    // test in element_write.
    return int(t->text[len - 1]);
}
void text_destroy(HtmlNode* n) {
    auto* t = reinterpret_cast<HtmlText*>(n);
    glx_StringFree(t->text);
    delete t;
}

void write_escaped(FILE* out, const GlxChar* s, int encoding) {
    std::vector<unsigned char> b = html_Escape(s, glx_StringLength(s), encoding);
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), out);
}

int element_write(HtmlNode* n, FILE* out, int ch, int encoding) {
    auto* e = reinterpret_cast<HtmlElement*>(n);
    if ((e->format & 1) && ch != '\n') put(out, "\n");
    put(out, "<");
    put(out, e->name ? e->name : "");
    if (e->attributes)
        for (const HtmlAttr& a : *e->attributes) {
            if (a.name) {
                put(out, " ");
                write_escaped(out, a.name, encoding);
                put(out, "=\"");
                if (a.value) write_escaped(out, a.value, encoding);
                put(out, "\"");
            } else if (a.value) {
                // A bare value goes out without a name or quotes, but still escaped.
                put(out, " ");
                write_escaped(out, a.value, encoding);
            }
        }
    put(out, ">");
    if (e->format & 2) {
        put(out, "\n");
        ch = '\n';
    }
    if (e->children) {
        size_t k = e->children->size();
        for (size_t i = 0; i < k; i++) {
            // With three children and reverse set, the indexes run 2, 1, 0; the stored order does
            // not change.
            HtmlNode* c = (*e->children)[e->reverse ? k - 1 - i : i];
            ch = html_Write(c, out, ch, encoding);
        }
    }
    if (e->has_end_tag) {
        if ((e->format & 4) && ch != '\n') put(out, "\n");
        std::fprintf(out, "</%s>", e->name ? e->name : "");
        if (e->format & 2) {
            put(out, "\n");
            ch = '\n';
        }
    }
    return ch;
}

void element_destroy(HtmlNode* n) {
    auto* e = reinterpret_cast<HtmlElement*>(n);
    if (e->attributes)
        for (HtmlAttr& a : *e->attributes) {
            glx_StringFree(a.name);
            glx_StringFree(a.value);
        }
    delete e->attributes;
    if (e->children)
        for (HtmlNode* c : *e->children) html_Destroy(c);
    delete e->children;
    delete e;
}

// Indexed by node kind, so the rows must stay in the order of the HTML_NODE_ values 0, 1 and 2.
const HtmlNodeOps kOps[3] = {
    {base_write, base_destroy},
    {text_write, text_destroy},
    {element_write, element_destroy},
};

GlxChar* kit(const char* s) { return s ? glx_StringTryFromNative(s) : nullptr; }

}  // namespace

const HtmlNodeOps* html_NodeOps(int kind) { return kind >= 0 && kind <= 2 ? &kOps[kind] : nullptr; }

std::vector<unsigned char> html_Escape(const GlxChar* text, size_t length, int encoding) {
    std::vector<unsigned char> b;
    for (size_t i = 0; text && i < length; i++) {
        unsigned long c = text[i];
        // A pair of surrogates is one character.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For example 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written later as
            // one reference, &#128512;.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        switch (c) {
        case '&': for (const char* p = "&amp;"; *p; p++) b.push_back((unsigned char)*p); continue;
        case '<': for (const char* p = "&lt;"; *p; p++) b.push_back((unsigned char)*p); continue;
        case '>': for (const char* p = "&gt;"; *p; p++) b.push_back((unsigned char)*p); continue;
        case '"': for (const char* p = "&quot;"; *p; p++) b.push_back((unsigned char)*p); continue;
        default: break;
        }
        // ASCII is the same in each page encoding, so it is settled before the encoding is looked
        // at. A stray control character such as 7 becomes &#65533;, the replacement character.
        if (c < 0x80) {
            // Control characters other than tab and line ends stay out of pages.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') append_entity(b, 0xFFFD);
            else b.push_back((unsigned char)c);
            continue;
        }
        if (encoding == HTML_ENC_SJIS && c <= 0xFFFF) {
            GlxChar one[2] = {GlxChar(c), 0};
            size_t n = 0;
            GlxChar* conv = nullptr;
            glx_Guard([&] { conv = glx_WideToShiftJis(one, &n); });
            // A real question mark was already written by the ASCII branch, so a lone '?' here
            // means the converter had no Shift-JIS form. The character then falls through to a
            // numeric reference.
            bool ok = conv && n > 0 && !(n == 1 && (conv[0] & 0xFF) == '?');
            if (ok)
                for (size_t k = 0; k < n; k++) b.push_back((unsigned char)(conv[k] & 0xFF));
            glx_StringFree(conv);
            if (ok) continue;
        } else if (encoding == HTML_ENC_LATIN1 && c <= 0xFF && c >= 0xA0) {
            // Latin-1 bytes from 0xA0 up equal their code points, so 0xE9 is one byte; 0x80 to
            // 0x9F become references instead.
            b.push_back((unsigned char)c);
            continue;
        }
        // HTML_ENC_EUC has no branch above, so its non-ASCII characters all end here: 0x3042 is
        // written as &#12354;.
        append_entity(b, c);
    }
    return b;
}

HtmlElement* html_NewChild(const char* tag, HtmlElement* parent) {
    const char* name = html_Tag(tag);
    if (!name) return nullptr;
    auto* e = new (std::nothrow) HtmlElement{};
    if (!e) return nullptr;
    e->node.kind = HTML_NODE_ELEMENT;
    e->name = name;
    e->has_end_tag = 1;
    // 5 is 1 + 4: a line feed before the start tag and one before the end tag, each left out if
    // the last character was a line feed.
    e->format = 5;
    if (parent) html_SetParent(e, parent);
    return e;
}

// The child is not removed from an earlier parent, so attach a node only once; in two lists it
// would be written and destroyed twice.
void html_AppendChild(HtmlElement* parent, HtmlNode* child) {
    if (!parent || !child) return;
    if (!parent->children) parent->children = new std::vector<HtmlNode*>();
    parent->children->push_back(child);
    child->parent = parent;
}

void html_SetParent(HtmlElement* e, HtmlElement* parent) {
    if (e) html_AppendChild(parent, &e->node);
}

// Owns text from the call on, even when it fails and frees it. With a null e the node stays
// detached and the caller must destroy it.
HtmlText* html_AddText(HtmlElement* e, GlxChar* text) {
    auto* t = new (std::nothrow) HtmlText{};
    if (!t) {
        glx_StringFree(text);
        return nullptr;
    }
    t->node.kind = HTML_NODE_TEXT;
    t->text = text ? text : glx_StringTryFromNative("");
    if (e) html_AppendChild(e, &t->node);
    return t;
}

HtmlText* html_AddNativeText(HtmlElement* e, const char* text) { return html_AddText(e, kit(text ? text : "")); }

// Stores duplicates, so the caller keeps its own strings; this is why the native variants free
// their temporaries afterwards.
void html_AddAttr(HtmlElement* e, const GlxChar* name, const GlxChar* value) {
    if (!e || (!name && !value)) return;
    if (!e->attributes) e->attributes = new std::vector<HtmlAttr>();
    e->attributes->push_back({name ? glx_StringTryDup(name) : nullptr, value ? glx_StringTryDup(value) : nullptr});
}

void html_AddAttrNative(HtmlElement* e, const char* name, const char* value) {
    GlxChar* n = kit(name);
    GlxChar* v = kit(value);
    html_AddAttr(e, n, v);
    glx_StringFree(n);
    glx_StringFree(v);
}

void html_AddBareAttr(HtmlElement* e, const char* value) {
    GlxChar* v = kit(value);
    html_AddAttr(e, nullptr, v);
    glx_StringFree(v);
}

void html_SetEndTag(HtmlElement* e, int on) {
    if (e) e->has_end_tag = on ? 1 : 0;
}
void html_SetFormat(HtmlElement* e, uint16_t format) {
    if (e) e->format = format;
}
void html_SetReverse(HtmlElement* e, int on) {
    if (e) e->reverse = on ? 1 : 0;
}

int html_Write(HtmlNode* n, FILE* out, int ch, int encoding) {
    const HtmlNodeOps* ops = n ? html_NodeOps(n->kind) : nullptr;
    return ops && out ? ops->write(n, out, ch, encoding) : ch;
}

// Does not take the node out of its parent's list. Destroy a tree from its root, or the parent is
// left pointing at freed memory.
void html_Destroy(HtmlNode* n) {
    const HtmlNodeOps* ops = n ? html_NodeOps(n->kind) : nullptr;
    if (ops) ops->destroy(n);
}
