// html_element.h - published pages as trees of HTML elements and text
// nodes, built in memory and written to a file in one pass.
//
// Three kinds of node share one header and a table of operations (write,
// destroy): the base node, a text node owning its kit string, and an
// element with a tag name from the tag table, attributes in the order
// added, children in the order added (written last first when `reverse`
// is set), an end tag unless `has_end_tag` is 0, and a format word of
// line feeds: 1 before the start tag, 2 after the start tag and after the
// end tag, 4 before the end tag (8 has no effect).
//
// Everything that comes from a presentation is escaped when written: the
// characters &, <, >, " of texts and attribute values become entities,
// and characters the page's encoding cannot hold become numeric
// references, so no text can add markup to a page.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>
#include "kit/glx_string.h"

struct DrawObject;

enum { HTML_NODE_BASE = 0, HTML_NODE_TEXT = 1, HTML_NODE_ELEMENT = 2 };
enum { HTML_ENC_LATIN1 = 0, HTML_ENC_EUC = 1, HTML_ENC_SJIS = 2 };

struct HtmlNode {
    int32_t kind;
    struct HtmlElement* parent;
};
struct HtmlText {
    HtmlNode node;
    GlxChar* text;            // owned
};
struct HtmlAttr {
    GlxChar* name;            // owned, null for a bare value
    GlxChar* value;           // owned, null for a name without a value
};
struct HtmlElement {
    HtmlNode node;
    const char* name;         // from the tag table
    int32_t tag_case;
    std::vector<HtmlAttr>* attributes;   // made on the first attribute
    std::vector<HtmlNode*>* children;    // made on the first child
    int32_t has_end_tag;      // 1
    uint16_t format;          // 5
    DrawObject* object;
    int32_t reverse;
};

// The operations of a node kind.
struct HtmlNodeOps {
    int (*write)(HtmlNode* n, FILE* out, int ch, int encoding);
    void (*destroy)(HtmlNode* n);
};
const HtmlNodeOps* html_NodeOps(int kind);

// The 48 tag names; html_Tag gives the table's entry of a name (null when
// it has none).
extern const char* const html_Tags[48];
const char* html_Tag(const char* name);

// A new element of the tag as the last child of parent (null: a root).
// Null when the tag is not in the table or memory ran out.
HtmlElement* html_NewChild(const char* tag, HtmlElement* parent);
void html_AppendChild(HtmlElement* parent, HtmlNode* child);
void html_SetParent(HtmlElement* e, HtmlElement* parent);
// A text node taking the string, appended to e.
HtmlText* html_AddText(HtmlElement* e, GlxChar* text);
HtmlText* html_AddNativeText(HtmlElement* e, const char* text);
// Attributes: name and value (either may be null), as kit or native text.
void html_AddAttr(HtmlElement* e, const GlxChar* name, const GlxChar* value);
void html_AddAttrNative(HtmlElement* e, const char* name, const char* value);
void html_AddBareAttr(HtmlElement* e, const char* value);
void html_SetEndTag(HtmlElement* e, int on);
void html_SetFormat(HtmlElement* e, uint16_t format);
void html_SetReverse(HtmlElement* e, int on);

// Writes a node; ch is the last character written before (a line feed at
// the start of a document); returns the new last character.
int  html_Write(HtmlNode* n, FILE* out, int ch, int encoding);
// Destroys a node with its attributes and children.
void html_Destroy(HtmlNode* n);
inline HtmlNode* html_Node(HtmlElement* e) { return e ? &e->node : nullptr; }

// The escaped form of a text in an encoding (what a text node writes).
std::vector<unsigned char> html_Escape(const GlxChar* text, size_t length, int encoding);
