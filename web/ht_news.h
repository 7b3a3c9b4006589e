// ht_news.h - the news loader: a "news:" address becomes one NNTP command
// (the group list, a range of a group, or one article) on a connection to
// the news host that stays open between loads, and the answer is written
// as an HTML document into the stream stack for the request's output
// (so it reaches the program that shows HTML, like any fetched page).
//
// The news host is NNTPSERVER (a name, an address, optionally ":port"),
// else the first word of /usr/local/lib/rn/server, else "news"; port 119.
// Texts from the server are escaped into the page; connects and reads
// wait at most the web layer's time-out, and Stop interrupts them.
#pragma once

struct HTRequest;
struct HTProtocol;

int HTLoadNews(HTRequest* request);
extern HTProtocol HTNews_protocol;

const char* news_host_get();
void        news_host_set(const char* name);
// Closes the connection and forgets the host (tests).
void        news_reset();

// The hypertext-object interface the library's own display objects would
// write into.  This program shows fetched documents with its own viewers
// and never makes such objects: the constructors give null, and each
// operation says once per process, on the standard output, that it
// should not be reached.
struct HText;
HText* HText_new();
HText* HText_new2();
HText* HText_new3();
int    HText_free(HText* text);
int    HText_beginAppend(HText* text);
int    HText_endAppend(HText* text);
int    HText_setStyle(HText* text, void* style);
int    HText_appendCharacter(HText* text, char c);
int    HText_appendText(HText* text, const char* s);
int    HText_appendParagraph(HText* text);
int    HText_appendLineBreak(HText* text);
int    HText_appendHorizontalRule(HText* text);
int    HText_beginAnchor(HText* text, void* anchor);
int    HText_endAnchor(HText* text);
int    HText_setNextId(HText* text, int id);
int    HText_appendImage(HText* text, void* anchor, const char* alt, const char* align, int ismap);
int    HText_appendObject(HText* text, int element, const void* present, const char** value);
int    HText_unimplemented(HText* text);
int    HText_dump(HText* text);
void*  HText_nodeAnchor(HText* text);
int    HText_selectText(HText* text, void* start, void* end);
int    HText_selectChild(HText* text, void* anchor);
int    HText_applyStyle(HText* text, void* style);
int    HText_updateStyle(HText* text, void* style);
void*  HText_selectionStyle(HText* text, void* sheet);
int    HText_replaceSel(HText* text, const char* s, void* style);
int    HTextApplyToSimilar(HText* text, void* style);
int    HTextSelectUnstyled(HText* text, void* sheet);
int    HText_unlinkSelection(HText* text);
void*  HText_referenceSelected(HText* text);
void*  HText_linkSelTo(HText* text, void* anchor);
