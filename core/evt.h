// evt.h - the event bus: in-process publish and subscribe.
//
// Modules register arrays of handler entries with one callback; a
// broadcast calls every active matching handler in descending priority
// (a newer handler before older ones of the same priority) until one
// returns 0.  Removal during a broadcast only deactivates the node; the
// outermost broadcast frees it when it ends, so a callback may remove
// itself or any other handler.  One bus per process; application thread
// only.
#pragma once
#include <cstdint>

struct EventHandler {
    int32_t  registered;    // set by the bus: 1 registered, 0 removed
    uint16_t priority;      // higher runs first
    int32_t  category;      // must equal the event's
    int32_t  code;          // 0 accepts any code
    void*    subject;       // null accepts any subject
    void*    context;       // the handler's own use
};

struct EventRecord {
    int32_t  reserved0;     // zero
    int32_t  reserved1;     // zero
    int32_t  category;
    int32_t  code;
    void*    subject;       // what the event is about, or null
    void*    context;       // the event's arguments, as sender and handlers agree
    EventHandler* matched;  // set by the bus before each callback
};

// 0 stops the broadcast; anything else lets it go on.
typedef int (*EvtCallback)(EventRecord* event);

void evt_register(EventHandler* entries, uint16_t count, EvtCallback callback);
void evt_unregister(EventHandler* entries, uint16_t count);
// Delivers the event; returns 0.
int  evt_broadcast(EventRecord* event);
// The serial the next registered handler gets; a broadcast that reaches
// only the handlers registered from that serial on (a module set up late
// gets the events that set up the others).
uint32_t evt_next_serial();
int  evt_broadcast_since(EventRecord* event, uint32_t serial);
int  evt_matches(const EventRecord* event, const EventHandler* entry);
struct Ll2Node;
int  evt_compare_priority(Ll2Node* a, Ll2Node* b, void* user);
// Number of nodes on the bus (active or pending removal); tests.
int  evt_node_count();
