// The event bus and the undo journal.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/evt.h"
#include "core/undo.h"

namespace {
std::vector<int> g_calls;
int record_priority(EventRecord* ev) {
    g_calls.push_back(ev->matched->priority);
    return 1;
}

struct Bus : ::testing::Test {
    void SetUp() override {
        g_calls.clear();
        base = evt_node_count();
    }
    void TearDown() override { EXPECT_EQ(evt_node_count(), base); }
    int base = 0;
};

EventRecord event(int category, int code = 1, void* subject = nullptr) {
    EventRecord ev{};
    ev.category = category;
    ev.code = code;
    ev.subject = subject;
    return ev;
}
}  // namespace

TEST_F(Bus, PriorityOrderAndNewerFirst) {
    EventHandler h10{0, 10, 7, 0, nullptr, nullptr}, h50{0, 50, 7, 0, nullptr, nullptr};
    EventHandler h30{0, 30, 7, 0, nullptr, (void*)1}, h30b{0, 30, 7, 0, nullptr, (void*)2};
    evt_register(&h10, 1, record_priority);
    evt_register(&h50, 1, record_priority);
    evt_register(&h30, 1, record_priority);
    EXPECT_EQ(h10.registered, 1);
    EventRecord ev = event(7);
    evt_broadcast(&ev);
    EXPECT_EQ(g_calls, (std::vector<int>{50, 30, 10}));
    // A later handler of priority 30 runs before the first one.
    static std::vector<void*> ctx;
    ctx.clear();
    evt_register(&h30b, 1, [](EventRecord* e) {
        if (e->matched->priority == 30) ctx.push_back(e->matched->context);
        return 1;
    });
    evt_unregister(&h30, 1);
    evt_register(&h30, 1, [](EventRecord* e) {
        if (e->matched->priority == 30) ctx.push_back(e->matched->context);
        return 1;
    });
    evt_broadcast(&ev);
    EXPECT_EQ(ctx, (std::vector<void*>{(void*)1, (void*)2}));
    for (EventHandler* h : {&h10, &h50, &h30, &h30b}) evt_unregister(h, 1);
    EXPECT_EQ(h10.registered, 0);
}

TEST_F(Bus, FiltersAndStop) {
    int subject = 0;
    EventHandler hs[3] = {
        {0, 5, 3, 0, nullptr, nullptr},       // any code, any subject
        {0, 4, 3, 9, nullptr, nullptr},       // code 9 only
        {0, 3, 3, 0, &subject, nullptr},      // subject only
    };
    evt_register(hs, 3, record_priority);
    EventRecord a = event(3, 1);
    evt_broadcast(&a);
    EXPECT_EQ(g_calls, (std::vector<int>{5}));
    g_calls.clear();
    EventRecord b = event(3, 9, &subject);
    evt_broadcast(&b);
    EXPECT_EQ(g_calls, (std::vector<int>{5, 4, 3}));
    g_calls.clear();
    EventRecord other = event(4, 9, &subject);
    evt_broadcast(&other);
    EXPECT_TRUE(g_calls.empty());
    // A callback returning 0 stops the broadcast.
    EventHandler stopper{0, 100, 3, 0, nullptr, nullptr};
    evt_register(&stopper, 1, [](EventRecord*) { return 0; });
    evt_broadcast(&b);
    EXPECT_TRUE(g_calls.empty());
    evt_unregister(&stopper, 1);
    evt_unregister(hs, 3);
}

TEST_F(Bus, RemovalDuringBroadcastAndNesting) {
    static EventHandler first{0, 20, 5, 0, nullptr, nullptr}, second{0, 10, 5, 0, nullptr, nullptr};
    static int second_calls, nodes_inside;
    second_calls = 0;
    evt_register(&first, 1, [](EventRecord* ev) {
        evt_unregister(&second, 1);      // removes the handler after it
        evt_unregister(&first, 1);       // and itself
        nodes_inside = evt_node_count();
        if (ev->code == 1) {
            // A nested broadcast does not free the removed nodes either.
            EventRecord inner{};
            inner.category = 6;
            evt_broadcast(&inner);
            EXPECT_EQ(evt_node_count(), nodes_inside);
        }
        return 1;
    });
    evt_register(&second, 1, [](EventRecord*) {
        second_calls++;
        return 1;
    });
    EventRecord ev = event(5, 1);
    evt_broadcast(&ev);
    EXPECT_EQ(second_calls, 0);
    EXPECT_EQ(nodes_inside, base + 2);           // inactive, still linked
    EXPECT_EQ(second.registered, 0);
}

// The walk takes each handler's successor before calling it: a handler
// that a callback registers right behind itself is linked at once and
// reached by the next broadcast, not by the running one.
TEST_F(Bus, AHandlerRegisteredDuringABroadcastWaitsForTheNext) {
    static EventHandler h50{0, 50, 8, 0, nullptr, nullptr}, h30{0, 30, 8, 0, nullptr, nullptr};
    static EventHandler h40{0, 40, 8, 0, nullptr, nullptr};
    evt_register(&h30, 1, record_priority);
    evt_register(&h50, 1, [](EventRecord* ev) {
        record_priority(ev);
        if (!h40.registered) evt_register(&h40, 1, record_priority);
        return 1;
    });
    EventRecord ev = event(8);
    evt_broadcast(&ev);
    EXPECT_EQ(h40.registered, 1);
    EXPECT_EQ(g_calls, (std::vector<int>{50, 30}));
    g_calls.clear();
    evt_broadcast(&ev);
    EXPECT_EQ(g_calls, (std::vector<int>{50, 40, 30}));
    for (EventHandler* h : {&h50, &h40, &h30}) evt_unregister(h, 1);
}

// ---- undo journal -----------------------------------------------------------------------------
namespace {
std::string g_log;
int u(void* d) { g_log += "u" + std::to_string((intptr_t)d) + " "; return 0; }
int r(void* d) { g_log += "r" + std::to_string((intptr_t)d) + " "; return 0; }
int f(void* d) { g_log += "f" + std::to_string((intptr_t)d) + " "; return 0; }
void* D(intptr_t v) { return (void*)v; }
int g_marked;
void* g_marked_owner;
}  // namespace

TEST(Undo, GroupsUndoRedo) {
    g_log.clear();
    UndoJournal* j = undo_create(16);
    undo_push(j, u, r, f, D(1));
    undo_push(j, u, r, f, D(2));
    undo_push_closed(j, u, r, f, D(3), "Move");
    EXPECT_EQ(j->closed, 1);
    EXPECT_STREQ((const char*)j->entries[2].label, "Move");
    EXPECT_EQ(undo_close_group(j, nullptr), -1);     // already closed
    undo_undo(j);
    EXPECT_EQ(g_log, "u3 u2 u1 ");
    g_log.clear();
    undo_redo(j);
    EXPECT_EQ(g_log, "r1 r2 r3 ");
    EXPECT_EQ(j->closed, 1);
    // Recording after an undo frees the undone entries, newest first.
    undo_undo(j);
    g_log.clear();
    undo_push(j, u, r, f, D(4));
    EXPECT_EQ(g_log, "f3 f2 f1 ");
    EXPECT_EQ(undo_redo(j), 0);
    EXPECT_EQ(j->cursor, 1);
    // Reopen: later entries join the group.
    EXPECT_EQ(undo_close_group(j, "A"), 0);
    EXPECT_EQ(undo_reopen_group(j, nullptr), 0);
    EXPECT_EQ(j->closed, 0);
    undo_push(j, u, r, f, D(5));
    undo_close_group(j, nullptr);
    g_log.clear();
    undo_undo(j);
    EXPECT_EQ(g_log, "u5 u4 ");
    g_log.clear();
    EXPECT_EQ(undo_destroy(j), 0);
    EXPECT_EQ(g_log, "f5 f4 ");
    EXPECT_EQ(undo_push(nullptr, u, r, f, D(1)), -1);
    EXPECT_EQ(undo_undo(nullptr), -1);
    UndoJournal* e = undo_create(16);
    EXPECT_EQ(undo_close_group(e, nullptr), -1);
    undo_destroy(e);
}

TEST(Undo, LimitGrowthAndBusy) {
    g_log.clear();
    UndoJournal* j = undo_create(16);
    for (intptr_t i = 1; i <= 16; ++i) undo_push_closed(j, u, r, f, D(i), nullptr);
    EXPECT_EQ(j->capacity, 16);
    EXPECT_EQ(j->closed, 16);
    undo_push(j, u, r, f, D(17));          // the 17th entry grows the array
    EXPECT_EQ(j->capacity, 32);
    EXPECT_EQ(undo_close_group(j, nullptr), 0);   // the 17th group drops the oldest
    EXPECT_EQ(g_log, "f1 ");
    EXPECT_EQ(j->closed, 16);
    EXPECT_EQ(j->total, 16);
    // While busy, recording frees the data at once.
    g_log.clear();
    j->busy++;
    EXPECT_EQ(undo_push(j, u, r, f, D(99)), 0);
    j->busy--;
    EXPECT_EQ(g_log, "f99 ");
    EXPECT_EQ(j->total, 16);
    // An undo callback that records is refused by the busy guard.
    static UndoJournal* jj;
    jj = j;
    g_log.clear();
    undo_push_closed(j, [](void*) { return undo_push(jj, u, r, f, D(77)); }, r, f, D(50), nullptr);
    undo_undo(j);
    EXPECT_EQ(g_log, "f2 f77 ");    // trim of the oldest, then the refused record
    undo_destroy(j);
}

// A push takes its data whatever the free callbacks of the entries it
// drops from the redo side answer: the caller must not free it again, and
// a closed push closes its group.
TEST(Undo, APushDroppingEntriesHasTakenItsData) {
    static const auto nonzero_free = [](void* d) {
        g_log += "F" + std::to_string((intptr_t)d) + " ";
        return 1;
    };
    struct Case {
        bool closed;
        int busy;
    } cases[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}};
    for (const Case& c : cases) {
        g_log.clear();
        UndoJournal* j = undo_create(16);
        undo_push_closed(j, u, r, nonzero_free, D(1), nullptr);
        undo_push_closed(j, u, r, nonzero_free, D(2), nullptr);
        undo_undo(j);
        g_log.clear();
        j->busy += c.busy;
        int rc = c.closed ? undo_push_closed(j, u, r, f, D(3), "B") : undo_push(j, u, r, f, D(3));
        j->busy -= c.busy;
        EXPECT_EQ(rc, 0) << c.closed << c.busy;
        if (c.busy) {
            EXPECT_EQ(g_log, "f3 ");
            EXPECT_EQ(j->total, 2);
        } else {
            EXPECT_EQ(g_log, "F2 ");
            EXPECT_EQ(j->total, 2);
            EXPECT_EQ(j->entries[1].data, D(3));
            EXPECT_EQ(j->entries[1].open, c.closed ? 0 : 1);
            EXPECT_EQ(j->closed, c.closed ? 2 : 1);
        }
        undo_destroy(j);
    }
    // Dropping the oldest group at the limit is no failure either.
    g_log.clear();
    UndoJournal* j = undo_create(1);
    undo_push_closed(j, u, r, nonzero_free, D(1), nullptr);
    EXPECT_EQ(undo_push_closed(j, u, r, f, D(2), nullptr), 0);
    EXPECT_EQ(g_log, "F1 ");
    EXPECT_EQ(j->closed, 1);
    undo_push(j, u, r, f, D(3));
    EXPECT_EQ(undo_close_group(j, nullptr), 0);
    EXPECT_EQ(j->closed, 1);
    undo_destroy(j);
}

TEST(Undo, MarksItsOwnPresentation) {
    undo_set_modified_hook([](void* owner) {
        g_marked++;
        g_marked_owner = owner;
    });
    int pres = 0;
    UndoJournal* j = undo_create(16);
    undo_set_owner(j, &pres);
    g_marked = 0;
    undo_push(j, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_marked, 1);
    EXPECT_EQ(g_marked_owner, &pres);
    EXPECT_EQ(undo_close_group(j, nullptr), 0);
    // Undo and redo change the presentation as recording did (a save in
    // between must not leave the undone state looking saved); with nothing
    // to take back or replay, nothing is marked.
    struct Step {
        int (*op)(UndoJournal*);
        int marked;
    };
    for (Step s : {Step{undo_undo, 1}, Step{undo_undo, 0}, Step{undo_redo, 1}, Step{undo_redo, 0}}) {
        g_marked = 0;
        g_marked_owner = nullptr;
        EXPECT_EQ(s.op(j), 0);
        EXPECT_EQ(g_marked, s.marked);
        if (s.marked) {
            EXPECT_EQ(g_marked_owner, &pres);
        }
    }
    undo_destroy(j);
    undo_set_modified_hook(nullptr);
}
