// ht_anchor.h - anchors: one parent anchor per document address (found
// again through a 101-bucket table) and child anchors for its fragments,
// with what the web layer learns about the document and the links between
// anchors.  Anchors live for the process.
//
// Names compare ignoring ASCII letter case, and the bucket is chosen from
// the simplified address with its letters folded the same way, so two
// addresses that compare equal always meet in one bucket.
#pragma once

struct HTList;
struct HTAtom;
struct HTProtocol;
struct HTRequest;
struct HTParentAnchor;

struct HTLink {
    struct HTAnchor* dest;
    HTAtom*          type;
};

struct HTAnchor {
    HTLink          mainLink;
    HTList*         links;      // further HTLink records, made on first use
    HTParentAnchor* parent;     // a parent points to itself
    bool            is_child;
};

struct HTChildAnchor {
    HTAnchor base;
    char*    tag;
};

struct HTParentAnchor {
    HTAnchor    base;
    HTList*     children;
    HTList*     sources;
    void*       document;     // a document object in memory; null here
    char*       address;      // the simplified address, the table key
    HTAtom*     format;
    bool        isIndex;
    char*       title;
    HTList*     methods;
    HTProtocol* protocol;
    char*       physical;
    HTList*     cacheItems;   // the cache entries of this document
};

HTAnchor*       HTAnchor_findAddress(const char* address);
HTChildAnchor*  HTAnchor_findChild(HTParentAnchor* parent, const char* tag);
HTChildAnchor*  HTAnchor_findChildAndLink(HTParentAnchor* parent, const char* tag, const char* href,
                                          HTAtom* type);
int             HTAnchor_link(HTAnchor* source, HTAnchor* destination, HTAtom* type);
HTAnchor*       HTAnchor_followMainLink(HTAnchor* anchor);
HTAnchor*       HTAnchor_followTypedLink(HTAnchor* anchor, HTAtom* type);
int             HTAnchor_makeMainLink(HTAnchor* anchor, HTLink* link);
char*           HTAnchor_address(HTAnchor* anchor);      // heap; null for null
HTParentAnchor* HTAnchor_parent(HTAnchor* anchor);
int             HTRequest_setAnchor(HTAnchor* anchor, HTRequest* request);

void*       HTAnchor_document(HTParentAnchor* a);
void        HTAnchor_setDocument(HTParentAnchor* a, void* doc);
HTAtom*     HTAnchor_format(HTParentAnchor* a);
void        HTAnchor_setFormat(HTParentAnchor* a, HTAtom* format);
int         HTAnchor_isIndex(HTParentAnchor* a);
void        HTAnchor_setIndex(HTParentAnchor* a);
void        HTAnchor_clearIndex(HTParentAnchor* a);
const char* HTAnchor_title(HTParentAnchor* a);
void        HTAnchor_setTitle(HTParentAnchor* a, const char* title);
void        HTAnchor_appendTitle(HTParentAnchor* a, const char* title);
HTList*     HTAnchor_methods(HTParentAnchor* a);
HTProtocol* HTAnchor_protocol(HTParentAnchor* a);
void        HTAnchor_setProtocol(HTParentAnchor* a, HTProtocol* p);
const char* HTAnchor_physical(HTParentAnchor* a);
void        HTAnchor_setPhysical(HTParentAnchor* a, const char* physical);
int         HTAnchor_hasChildren(HTParentAnchor* a);
void        HTAnchor_makeLastChild(HTChildAnchor* child);
int         HTAnchor_delete(HTParentAnchor* parent);
void        HTAnchor_deleteLinks(HTAnchor* anchor);

// The bucket an address falls into (0..100); offered for tests.
int HTAnchor_bucketOf(const char* address);
// Anchor name comparison: equal length, equal ignoring ASCII letter case.
int HTAnchor_namesEqual(const char* a, const char* b);
