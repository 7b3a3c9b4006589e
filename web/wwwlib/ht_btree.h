// ht_btree.h - the balanced tree of the support library: objects kept in
// the order of a comparison function (equal ones in the order they came),
// walked from the smallest.  Listings sort their entries with it.
#pragma once

struct HTBTree;
struct HTBTElement;

typedef int HTComparer(const void* a, const void* b);

HTBTree*     HTBTree_new(HTComparer* compare);
void         HTBTree_free(HTBTree* tree);          // the tree, not the objects
void         HTBTree_freeAll(HTBTree* tree);       // the objects too (free())
void         HTBTree_add(HTBTree* tree, void* object);
// The element after `ele` (the first for null), or null at the end.
HTBTElement* HTBTree_next(HTBTree* tree, HTBTElement* ele);
void*        HTBTree_object(HTBTElement* ele);
int          HTBTree_count(const HTBTree* tree);
