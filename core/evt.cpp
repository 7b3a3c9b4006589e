// evt.cpp - the event bus.
//
// The bus is one list of handler nodes ordered by descending priority.
// Nodes removed while a broadcast runs are only marked inactive; the
// outermost broadcast unlinks and frees them when it ends.
#include "core/evt.h"
#include <cstdlib>
#include "core/ll2.h"

namespace {
struct EvtNode {
    Ll2Node link;           // next, prev (data unused)
    int active;
    EventHandler* entry;
    EvtCallback callback;
    uint32_t serial;        // registration order
};

Ll2List g_bus = {nullptr, nullptr, 0};
uint16_t g_depth = 0;
int g_removal_pending = 0;
uint32_t g_serial = 0;

EvtNode* as_node(Ll2Node* n) { return reinterpret_cast<EvtNode*>(n); }

void unlink_node(Ll2List* list, EvtNode* e) {
    Ll2Node* n = &e->link;
    if (n->prev) n->prev->next = n->next; else list->head = n->next;
    if (n->next) n->next->prev = n->prev; else list->tail = n->prev;
    list->count--;
}

void insert_before(Ll2List* list, Ll2Node* before, Ll2Node* n) {
    n->next = before;
    n->prev = before->prev;
    if (before->prev) before->prev->next = n; else list->head = n;
    before->prev = n;
    list->count++;
}

void append_node(Ll2List* list, Ll2Node* n) {
    n->next = nullptr;
    n->prev = list->tail;
    if (list->tail) list->tail->next = n; else list->head = n;
    list->tail = n;
    list->count++;
}

Ll2Node* skip_inactive(Ll2Node* n) {
    while (n && !as_node(n)->active) n = n->next;
    return n;
}
}  // namespace

int evt_compare_priority(Ll2Node* a, Ll2Node* b, void*) {
    uint16_t pa = as_node(a)->entry->priority, pb = as_node(b)->entry->priority;
    return pa > pb ? -1 : (pa == pb ? 0 : 1);
}

void evt_register(EventHandler* entries, uint16_t count, EvtCallback callback) {
    Ll2List fresh = {nullptr, nullptr, 0};
    for (uint16_t i = 0; i < count; ++i) {
        EvtNode* e = (EvtNode*)calloc(1, sizeof(EvtNode));
        if (!e) continue;       // the bus reports nothing; this entry stays unregistered
        entries[i].registered = 1;
        e->active = 1;
        e->entry = &entries[i];
        e->callback = callback;
        e->serial = g_serial++;
        append_node(&fresh, &e->link);
    }
    ll2_sort_nodes(&fresh, evt_compare_priority, nullptr);
    // Merge into the bus: each new node goes before the first active node
    // of a priority not higher than its own.
    Ll2Node* cursor = g_bus.head;
    while (fresh.head) {
        Ll2Node* n = fresh.head;
        fresh.head = n->next;
        uint16_t pri = as_node(n)->entry->priority;
        cursor = skip_inactive(cursor);
        while (cursor && as_node(cursor)->entry->priority > pri) cursor = skip_inactive(cursor->next);
        if (cursor) {
            insert_before(&g_bus, cursor, n);
        } else {
            append_node(&g_bus, n);
            cursor = n;
        }
    }
}

void evt_unregister(EventHandler* entries, uint16_t count) {
    for (Ll2Node* n = g_bus.head; n;) {
        Ll2Node* next = n->next;
        EvtNode* e = as_node(n);
        if (e->active && e->entry >= entries && e->entry < entries + count) {
            e->entry->registered = 0;
            if (g_depth > 0) {
                e->active = 0;
                g_removal_pending = 1;
            } else {
                unlink_node(&g_bus, e);
                free(e);
            }
        }
        n = next;
    }
}

int evt_matches(const EventRecord* ev, const EventHandler* h) {
    return ev->category == h->category && (h->code == 0 || h->code == ev->code) &&
           (h->subject == nullptr || h->subject == ev->subject);
}

uint32_t evt_next_serial() { return g_serial; }

int evt_broadcast(EventRecord* ev) { return evt_broadcast_since(ev, 0); }

int evt_broadcast_since(EventRecord* ev, uint32_t serial) {
    g_depth++;
    for (Ll2Node* n = g_bus.head; n;) {
        Ll2Node* next = n->next;
        EvtNode* e = as_node(n);
        if (e->active && e->serial >= serial && evt_matches(ev, e->entry)) {
            ev->matched = e->entry;
            // The successor was taken before the call: a handler that the
            // callback registers right behind this one waits for the next
            // broadcast.  Nodes are freed only when the outermost broadcast
            // ends, so the successor stays valid.
            if (e->callback(ev) == 0) break;
        }
        n = next;
    }
    g_depth--;
    if (g_depth == 0 && g_removal_pending) {
        g_removal_pending = 0;
        for (Ll2Node* n = g_bus.head; n;) {
            Ll2Node* next = n->next;
            if (!as_node(n)->active) {
                unlink_node(&g_bus, as_node(n));
                free(as_node(n));
            }
            n = next;
        }
    }
    return 0;
}

int evt_node_count() { return g_bus.count; }
