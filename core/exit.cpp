// exit.cpp - the shut-down list: callbacks and kit pools registered as the
// subsystems start, run once in registration order by exit_run.
//
// Both queues are singly linked with head and tail; their entries come
// from kit pools made on the first registration and destroyed by
// exit_run after the queue has run.
#include "core/exit.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "kit/glx_debug.h"
#include "kit/glx_mem.h"

struct ExitEntry {
    ExitEntry* next;
    ExitCallback cb;
    ExitCallbackInt cb_int;
    void* data;
};

struct PoolEntry {
    PoolEntry* next;
    GlxPool* pool;
};

static ExitEntry* g_head = nullptr;
static ExitEntry* g_tail = nullptr;
// Callbacks run after all the others (exit_register_last).
static ExitEntry* g_last_head = nullptr;
static ExitEntry* g_last_tail = nullptr;
static GlxPool* g_entry_pool = nullptr;
static PoolEntry* g_pool_head = nullptr;
static PoolEntry* g_pool_tail = nullptr;
static GlxPool* g_pool_entry_pool = nullptr;
static int (*g_is_plugin)() = nullptr;
static void (*g_plugin_exit)() = nullptr;

// The new entry, or null when memory runs out (nothing is registered).
static ExitEntry* append_entry(ExitCallback cb, ExitCallbackInt cb_int, void* data, bool last = false) {
    if (!g_entry_pool) g_entry_pool = glx_PoolTryCreate(sizeof(ExitEntry), 32);
    ExitEntry* e = g_entry_pool ? (ExitEntry*)glx_PoolTryTake(g_entry_pool) : nullptr;
    if (!e) return nullptr;
    e->next = nullptr;
    e->cb = cb;
    e->cb_int = cb_int;
    e->data = data;
    ExitEntry*& head = last ? g_last_head : g_head;
    ExitEntry*& tail = last ? g_last_tail : g_tail;
    if (tail) tail->next = e; else head = e;
    tail = e;
    return e;
}

ExitEntry* exit_register(ExitCallback callback, void* data) {
    return append_entry(callback, nullptr, data);
}

ExitEntry* exit_register(ExitCallbackInt callback, void* data) {
    return append_entry(nullptr, callback, data);
}
ExitEntry* exit_register_last(ExitCallback callback, void* data) {
    return append_entry(callback, nullptr, data, true);
}

void Quorin_register_vpool(GlxPool* pool) {
    if (!g_pool_entry_pool) g_pool_entry_pool = glx_PoolTryCreate(sizeof(PoolEntry), 32);
    PoolEntry* e = g_pool_entry_pool ? (PoolEntry*)glx_PoolTryTake(g_pool_entry_pool) : nullptr;
    if (!e) {
        fprintf(stderr, "Quorin_register_vpool: %s\n", strerror(errno ? errno : ENOMEM));
        exit_run(-1);
        return;
    }
    e->next = nullptr;
    e->pool = pool;
    if (g_pool_tail) g_pool_tail->next = e; else g_pool_head = e;
    g_pool_tail = e;
}

void exit_free_pool(GlxPool* pool) { glx_PoolDestroy(pool); }

void exit_set_plugin_hooks(int (*is_plugin)(), void (*plugin_exit)()) {
    g_is_plugin = is_plugin;
    g_plugin_exit = plugin_exit;
}

void exit_run(int status) {
    // Detach the queue first: a callback that registers again starts a
    // fresh queue instead of extending the one being run.
    ExitEntry* e = g_head;
    ExitEntry* last = g_last_head;
    GlxPool* entry_pool = g_entry_pool;
    g_head = g_tail = nullptr;
    g_last_head = g_last_tail = nullptr;
    g_entry_pool = nullptr;
    for (ExitEntry* queue : {e, last}) {
        for (e = queue; e;) {
            ExitEntry* next = e->next;
            if (e->cb) e->cb(e->data);
            else if (e->cb_int) (void)e->cb_int(e->data);
            glx_PoolGive(entry_pool, e);
            e = next;
        }
    }
    if (entry_pool) glx_PoolDestroy(entry_pool);

    PoolEntry* p = g_pool_head;
    GlxPool* pool_entry_pool = g_pool_entry_pool;
    g_pool_head = g_pool_tail = nullptr;
    g_pool_entry_pool = nullptr;
    while (p) {
        PoolEntry* next = p->next;
        exit_free_pool(p->pool);
        glx_PoolGive(pool_entry_pool, p);
        p = next;
    }
    if (pool_entry_pool) glx_PoolDestroy(pool_entry_pool);

    if (g_is_plugin && g_is_plugin()) {
        if (g_plugin_exit) g_plugin_exit();
        return;
    }
    glx_Exit(status);
}
