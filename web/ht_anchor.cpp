// ht_anchor.cpp - the anchor table, child anchors and links.
#include "web/ht_anchor.h"

#include "web/ht_access.h"
#include "web/ht_dircache.h"
#include "web/ht_parse.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Finds or creates the anchor for an address and keeps the links between anchors in both
// directions. HTAnchor_findAddress splits off a fragment, looks the simplified address up in the
// hash table and hangs the fragment under the document's anchor as a child. HTAnchor_link stores a
// link on its source and notes the source in the destination document's sources list. Deletion
// relies on that list: a document that is still linked to, or that has a document object, stays in
// the table.
enum { BUCKETS = 101 };

// The anchor table: process-wide, since anchors live for the process.
static HTList** g_table = nullptr;

// Anchor traces: written while the anchor bits of the trace word are set.
enum { ANCHOR_TRACE_BITS = 0x0C00 };

// The format attribute lets the compiler check the arguments against fmt, which is why callers
// cast pointers to void* for %p.
__attribute__((format(printf, 1, 2))) static void anchor_trace(const char* fmt, ...) {
    if (!(WWW_TraceFlag & ANCHOR_TRACE_BITS)) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

// Folds a to z alone and leaves other bytes as they are, whatever the locale. The hash and the
// name comparison both call it, so a change here keeps them in step.
static int fold_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int HTAnchor_namesEqual(const char* a, const char* b) {
    // Two null names count as equal, while a null and a string do not.
    if (!a || !b) return a == b;
    // With equal lengths the loop can watch the end of a alone without running past b.
    if (std::strlen(a) != std::strlen(b)) return 0;
    for (; *a; a++, b++)
        if (fold_upper((unsigned char)*a) != fold_upper((unsigned char)*b)) return 0;
    return 1;
}

int HTAnchor_bucketOf(const char* address) {
    // Each step takes the remainder, so the value stays below 101 and cannot overflow. For "ab"
    // the folded letters are 65 and 66, giving 65 and then (65 * 3 + 66) % 101 = 59, the same as
    // for "AB".
    unsigned h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; p++)
        h = (h * 3 + (unsigned)fold_upper(*p)) % BUCKETS;
    return (int)h;
}

// Zeroed memory is the starting state the anchors depend on: null lists, no main link, not a
// child. Callers use the result untested, so a failed allocation has to be dealt with here.
static void* zalloc(size_t n, const char* op) {
    void* p = std::calloc(1, n);
    if (!p) HT_outOfMemory("MyHTAnchor", op);
    return p;
}

// A null or empty tag never matches an existing child, so each such call makes a new one. Any
// other tag returns the child that already has the name, so Sec and sec share one anchor.
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag) {
    if (!parent) {
        anchor_trace("HTAnchor_findChild called with NULL parent.\n");
        return nullptr;
    }
    if (!parent->children) {
        parent->children = HTList_new();
    } else if (tag && *tag) {
        HTList* cur = parent->children;
        while (void* o = HTList_nextObject(&cur)) {
            HTChildAnchor* c = static_cast<HTChildAnchor*>(o);
            if (HTAnchor_namesEqual(c->tag, tag)) {
                anchor_trace("AnchorChild. %p of parent %p with name `%s' already exists.\n", (void*)c, (void*)parent,
                             tag);
                return c;
            }
        }
    }
    HTChildAnchor* c = static_cast<HTChildAnchor*>(zalloc(sizeof(HTChildAnchor), "HTAnchor_findChild"));
    c->base.parent = parent;
    // Tells HTAnchor_address and HTRequest_setAnchor that this base may be cast back to
    // HTChildAnchor.
    c->base.is_child = true;
    if (tag) HTSACopy(&c->tag, tag);
    HTList_appendObject(parent->children, c);
    anchor_trace("AnchorChild. New Anchor %p named `%s' is child of %p\n", (void*)c, tag ? tag : "", (void*)parent);
    return c;
}

// The anchor returned is shared by everyone who asks for the same address, so callers must not
// free it.
HTAnchor* HTAnchor_findAddress(const char* address) {
    if (!address) return nullptr;
    char* tag = HTParse(address, "", URL_PART_FRAGMENT);
    if (*tag) {
        char* doc = HTParse(address, "", URL_PART_SCHEME | URL_PART_HOST | URL_PART_PATH | URL_PART_PUNCTUATION);
        // The recursion goes one level deep because doc is built without the fragment: for
        // d.html#sec the inner call finds d.html, and sec becomes its child.
        HTParentAnchor* parent = HTAnchor_parent(HTAnchor_findAddress(doc));
        std::free(doc);
        HTChildAnchor* child = HTAnchor_findChild(parent, tag);
        std::free(tag);
        return &child->base;
    }
    std::free(tag);
    // HTSimplify works on a copy, so address is left untouched. The key then either becomes the
    // new anchor's address or is freed when a match is found.
    char* key = HTSimplify(strdup(address));
    if (!key) HT_outOfMemory("MyHTAnchor", "HTAnchor_findAddress");
    if (!g_table) g_table = static_cast<HTList**>(zalloc(sizeof(HTList*) * BUCKETS, "HTAnchor_findAddress"));
    int b = HTAnchor_bucketOf(key);
    if (!g_table[b]) g_table[b] = HTList_new();
    HTList* cur = g_table[b];
    while (void* o = HTList_nextObject(&cur)) {
        HTParentAnchor* p = static_cast<HTParentAnchor*>(o);
        if (HTAnchor_namesEqual(p->address, key)) {
            anchor_trace("FindAnchor.. %p with address `%s' already exists.\n", (void*)p, key);
            std::free(key);
            return &p->base;
        }
    }
    HTParentAnchor* p = static_cast<HTParentAnchor*>(zalloc(sizeof(HTParentAnchor), "HTAnchor_findAddress"));
    // Pointing to itself lets code reach the document through anchor->parent without asking
    // whether it holds a parent or a child.
    p->base.parent = p;
    p->address = key;
    HTList_appendObject(g_table[b], p);
    anchor_trace("FindAnchor.. %p with hash %d and address `%s' created\n", (void*)p, b, key);
    return &p->base;
}

HTChildAnchor* HTAnchor_findChildAndLink(HTParentAnchor* parent, const char* tag, const char* href,
                                         HTAtom* type) {
    HTChildAnchor* child = HTAnchor_findChild(parent, tag);
    // A null parent gives a null child and stops here, before parent->address is read. Without an
    // href the child is still made, just not linked.
    if (child && href && *href) {
        char* rel = HTParse(href, parent->address, URL_PART_ALL);
        HTAnchor_link(&child->base, HTAnchor_findAddress(rel), type);
        std::free(rel);
    }
    return child;
}

int HTAnchor_link(HTAnchor* source, HTAnchor* destination, HTAtom* type) {
    if (!source || !destination) return 0;
    anchor_trace("LinkAnchor.. Linking anchor %p to anchor %p\n", (void*)source, (void*)destination);
    // The first link of a source takes the main slot; each later one gets its own record in links.
    if (!source->mainLink.dest) {
        source->mainLink.dest = destination;
        source->mainLink.type = type;
    } else {
        HTLink* l = static_cast<HTLink*>(zalloc(sizeof(HTLink), "HTAnchor_link"));
        l->dest = destination;
        l->type = type;
        if (!source->links) source->links = HTList_new();
        HTList_appendObject(source->links, l);
    }
    // A link to a fragment is noted at its document. The source is added once per link, so two
    // links from one anchor give two entries, and release_link takes out one at a time.
    HTParentAnchor* dp = destination->parent;
    if (!dp->sources) dp->sources = HTList_new();
    HTList_appendObject(dp->sources, source);
    return 1;
}

HTAnchor* HTAnchor_followMainLink(HTAnchor* anchor) { return anchor ? anchor->mainLink.dest : nullptr; }

HTAnchor* HTAnchor_followTypedLink(HTAnchor* anchor, HTAtom* type) {
    if (!anchor) return nullptr;
    // Types are compared by pointer. The main link is tried first, so it wins when several links
    // share a type.
    if (anchor->mainLink.type == type) return anchor->mainLink.dest;
    HTList* cur = anchor->links;
    while (void* o = HTList_nextObject(&cur)) {
        HTLink* l = static_cast<HTLink*>(o);
        if (l->type == type) return l->dest;
    }
    return nullptr;
}

int HTAnchor_makeMainLink(HTAnchor* anchor, HTLink* link) {
    // The link must be one of this anchor's further links; taking it out of the list is also the
    // test for that.
    if (!anchor || !link || !HTList_removeObject(anchor->links, link)) return 0;
    // The old main link moves to a new record, while link is copied and freed, so the caller's
    // pointer is dead after a return of 1. The destinations stay the same, so their sources need
    // no change.
    HTLink* old = static_cast<HTLink*>(zalloc(sizeof(HTLink), "HTAnchor_makeMainLink"));
    *old = anchor->mainLink;
    HTList_appendObject(anchor->links, old);
    anchor->mainLink = *link;
    std::free(link);
    return 1;
}

char* HTAnchor_address(HTAnchor* anchor) {
    if (!anchor) return nullptr;
    std::string s = anchor->parent->address ? anchor->parent->address : "";
    if (anchor->is_child) {
        // The cast is valid because base is the first member of HTChildAnchor.
        HTChildAnchor* c = reinterpret_cast<HTChildAnchor*>(anchor);
        if (c->tag) {
            s += '#';
            s += c->tag;
        }
    }
    char* r = strdup(s.c_str());
    if (!r) HT_outOfMemory("MyHTAnchor", "HTAnchor_address");
    return r;
}

HTParentAnchor* HTAnchor_parent(HTAnchor* anchor) { return anchor ? anchor->parent : nullptr; }

int HTRequest_setAnchor(HTAnchor* anchor, HTRequest* request) {
    if (!anchor || !request) return 0;
    request->anchor = anchor->parent;
    // For a parent anchor this is set to null, so no fragment stays behind from an earlier use of
    // the request.
    request->child_anchor = anchor->is_child ? reinterpret_cast<HTChildAnchor*>(anchor) : nullptr;
    return 1;
}

void* HTAnchor_document(HTParentAnchor* a) { return a ? a->document : nullptr; }
// The object is not freed with the anchor; while the pointer is set, HTAnchor_delete refuses to
// delete the anchor.
void HTAnchor_setDocument(HTParentAnchor* a, void* doc) { if (a) a->document = doc; }
HTAtom* HTAnchor_format(HTParentAnchor* a) { return a ? a->format : nullptr; }
void HTAnchor_setFormat(HTParentAnchor* a, HTAtom* f) { if (a) a->format = f; }
int HTAnchor_isIndex(HTParentAnchor* a) { return a && a->isIndex; }
void HTAnchor_setIndex(HTParentAnchor* a) { if (a) a->isIndex = true; }
void HTAnchor_clearIndex(HTParentAnchor* a) { if (a) a->isIndex = false; }
const char* HTAnchor_title(HTParentAnchor* a) { return a ? a->title : nullptr; }
void HTAnchor_setTitle(HTParentAnchor* a, const char* t) { if (a) HTSACopy(&a->title, t); }
void HTAnchor_appendTitle(HTParentAnchor* a, const char* t) { if (a) HTSACat(&a->title, t); }
HTList* HTAnchor_methods(HTParentAnchor* a) {
    if (!a) return nullptr;
    // The list still belongs to the anchor, which frees it when deleted.
    if (!a->methods) a->methods = HTList_new();
    return a->methods;
}
HTProtocol* HTAnchor_protocol(HTParentAnchor* a) { return a ? a->protocol : nullptr; }
void HTAnchor_setProtocol(HTParentAnchor* a, HTProtocol* p) { if (a) a->protocol = p; }
const char* HTAnchor_physical(HTParentAnchor* a) { return a ? a->physical : nullptr; }
void HTAnchor_setPhysical(HTParentAnchor* a, const char* physical) {
    // A null physical leaves the earlier value in place, so this call cannot clear it.
    if (!a || !physical) {
        anchor_trace("HTAnchor.... setPhysical, called with null argument\n");
        return;
    }
    HTSACopy(&a->physical, physical);
}
int HTAnchor_hasChildren(HTParentAnchor* a) { return a && !HTList_isEmpty(a->children); }

void HTAnchor_makeLastChild(HTChildAnchor* child) {
    if (!child) return;
    HTParentAnchor* p = child->base.parent;
    // Appending only after a successful removal keeps out a child that is not in the list.
    if (HTList_removeObject(p->children, child)) HTList_appendObject(p->children, child);
}

// May free the document behind dest: once the source entry is gone, HTAnchor_delete is tried on it
// and decides by the sources that remain. Callers must not use dest afterwards.
static void release_link(HTAnchor* from, HTAnchor* dest) {
    if (!dest) return;
    HTParentAnchor* dp = dest->parent;
    HTList_removeObject(dp->sources, from);
    // A link inside one document does not take the document with it.
    if (dp != from->parent && !dp->document) HTAnchor_delete(dp);
}

void HTAnchor_deleteLinks(HTAnchor* anchor) {
    if (!anchor) return;
    HTAnchor* main = anchor->mainLink.dest;
    // Unhooked before the release, because release_link may free the destination and the anchor
    // would still point at it.
    anchor->mainLink.dest = nullptr;
    release_link(anchor, main);
    while (HTLink* l = static_cast<HTLink*>(HTList_removeLastObject(anchor->links))) {
        HTAnchor* d = l->dest;
        std::free(l);
        release_link(anchor, d);
    }
}

int HTAnchor_delete(HTParentAnchor* me) {
    if (!me || me->document) return 0;
    // Outgoing links are dropped before the sources are checked, so a return of 0 from the check
    // below does not mean that nothing changed.
    HTAnchor_deleteLinks(&me->base);
    if (!HTList_isEmpty(me->sources)) {
        HTList* cur = me->children;
        while (void* o = HTList_nextObject(&cur)) HTAnchor_deleteLinks(static_cast<HTAnchor*>(o));
        return 0;
    }
    // Children need no sources check of their own, since links to them are recorded on me.
    while (HTChildAnchor* c = static_cast<HTChildAnchor*>(HTList_removeLastObject(me->children))) {
        HTAnchor_deleteLinks(&c->base);
        HTList_delete(c->base.links);
        std::free(c->tag);
        std::free(c);
    }
    HTList_delete(me->children);
    HTList_delete(me->sources);
    HTList_delete(me->base.links);
    HTList_delete(me->methods);
    // Runs while cacheItems still exists, because www_cache_remove takes each entry out of that
    // list. The cached files are deleted as well.
    www_cache_clear(me->cacheItems);
    HTList_delete(me->cacheItems);
    // Must come before address is freed, because the bucket is computed from it.
    if (g_table && me->address) HTList_removeObject(g_table[HTAnchor_bucketOf(me->address)], me);
    std::free(me->address);
    std::free(me->title);
    std::free(me->physical);
    std::free(me);
    return 1;
}
