// dev_input.cpp - device input: kit events translated into device events
// with the device's modifier state, dispatch into the device tree, the
// event mask, waiting for the next event in a nested loop (with the
// pointer poll), and the cursors of window items from "cursors.vr".
//
// The waiting state (waiting flag, stop-requested flag and the queue of
// captured events) is process-wide and used on the kit's thread only; a
// wait inside a wait shares it.  Every input event that arrives while a
// wait runs joins the queue, in order: the kit may hand over several
// before the wait's loop stops, and each later wait takes the next one
// before running the loop again.  Events still queued when the next input
// arrives outside a wait are dispatched first, in order; a destroyed
// device's entries are dropped.  Input pushed from outside the kit (the
// plug-in's window) takes the same road: captured by a running wait,
// held back while a modal loop runs, dropped while dispatch is suspended.
// Cursor pushes and pops are balanced: a pop on an empty stack is refused.
//
// A wait belongs to its device: input of another device (another view's
// area, the slide show's window) ends it, answered as the pointer outside
// the waiting device, and stays queued for its own device, which gets it
// once the tool has returned.  So does the pointer leaving the area (the
// host's leave, as when the pointer goes onto a tool window over the
// area) and the area losing the keyboard (another window activated).
//
// A device destroyed while a tool waits on it (its view switched away
// under a path being drawn) ends that wait: the wait answers -1 as soon as
// its loop is the innermost one, and every later wait on it answers -1 at
// once.  The tool still holds the device, so its emptied record (no
// private part, no children) is kept until the delivery that started the
// tool has returned, or until shut-down.
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/array.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "drawing/dev_input.h"
#include "drawing/dev_internal.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"

namespace {

struct QueuedEvent {
    DrawDevice* device;   // the device whose item received it (borrowed)
    DeviceEvent event;
    bool told = false;    // it has ended a wait on another device
    // A "gone" mark (type outside): the area lost the keyboard or the
    // pointer; for the wait alone, never dispatched.
    bool gone = false;
};

bool g_waiting = false;
bool g_stop_requested = false;
bool g_suspended = false;   // dev_SuspendEvents: pushed input is dropped
std::deque<QueuedEvent>* g_queue = nullptr;   // made on first use, lives as long as the process

// The waits running, innermost last, each with the loop depth it runs at.
struct Wait {
    DrawDevice* device;
    int loop_depth;
    int kit_depth;   // the kit's loops running, the wait's own included
};
std::vector<Wait>* g_waits = nullptr;          // made on first use
std::vector<DrawDevice*>* g_kept = nullptr;    // emptied records a tool may still hold
int g_delivering = 0;                          // deliveries to a handler under way
bool g_kept_exit = false;                      // the shut-down frees what is kept

std::vector<Wait>& waits() {
    if (!g_waits) g_waits = new std::vector<Wait>();
    return *g_waits;
}

void free_kept() {
    if (!g_kept) return;
    for (DrawDevice* d : *g_kept) glx_MemFree(d);
    g_kept->clear();
}

void free_kept_at_exit(void*) { free_kept(); }

std::deque<QueuedEvent>& queue() {
    if (!g_queue) g_queue = new std::deque<QueuedEvent>();
    return *g_queue;
}

GlxTimer* g_resume_timer = nullptr;   // ends a wait whose loop a deeper one hid

// Asks the innermost wait's loop to end when it is the innermost loop
// running: 1 when asked (or asked already).  A loop further in (a dialog
// or a read's flush, opened by a command run during the wait) is not the
// wait's to end: stopping it would end that loop early and leave the wait
// running with its event queued and no stop to come.
int stop_wait_loop() {
    if (g_stop_requested) return 1;
    if (!g_waiting || !g_waits || g_waits->empty()) return 0;
    if (g_waits->back().kit_depth != glx_EventLoopDepth()) return 0;
    glx_EventLoopStop();
    g_stop_requested = true;
    return 1;
}

void dispatch_queued();

// Runs while queued input waits: ends the wait whose loop a deeper one hid
// once that one has gone; with no wait running any more, hands the input
// left queued (another device's, which ended a wait) to its devices.
void resume_tick(GlxTimer* t, void*) {
    if (!g_waiting && !queue().empty() && util_loop_depth() <= 1 && !g_suspended) {
        glx_TimerStop(t);
        dispatch_queued();
        return;
    }
    if (queue().empty() || !g_waiting || stop_wait_loop()) glx_TimerStop(t);
}

void start_resume_timer() {
    if (!g_resume_timer) {
        g_resume_timer = glx_TimerCreate();
        glx_TimerInit(g_resume_timer, 0, 20000000, true, resume_tick, nullptr);
    }
    glx_TimerStart(g_resume_timer);
}

// Queues a captured event and asks the waiting loop to stop, now or,
// while a deeper loop runs, once it has ended.
void capture(DrawDevice* d, const DeviceEvent& e) {
    queue().push_back(QueuedEvent{d, e, false, false});
    if (stop_wait_loop()) return;
    start_resume_timer();
}

// Whether input that reached device `from` is input of device `waited`:
// the same device, or the leaf it passes its input down to.
bool input_of(const DrawDevice* waited, DrawDevice* from) {
    for (int depth = 0; from && depth < 256; depth++) {
        if (from == waited) return true;
        from = from->children && from->children->head ? static_cast<DrawDevice*>(from->children->head->data)
                                                       : nullptr;
    }
    return false;
}

// "Outside" at the pointer's place relative to the device's area.
DeviceEvent pointer_event(DrawDevice* d, int type) {
    DeviceEvent ev{};
    ev.type = type;
    ev.modifiers = d->priv->modifiers;
    auto* item = d->priv->kind == DEV_KIND_WINDOW ? static_cast<GlxDialogItem*>(d->priv->target) : nullptr;
    GlxWindow* w = item && item->dialog ? &item->dialog->window : nullptr;
    int x = 0, y = 0;
    if (w) glx_WindowGetPointer(w, &x, &y);
    ev.x = x - d->priv->origin_x;
    ev.y = y - d->priv->origin_y;
    return ev;
}

// The next queued event for a wait on device d: the first one of another
// device not yet told ends the wait (answered as "outside" at the pointer,
// the event itself stays queued for its own device); else the first one of
// d's own.  False when there is neither.
bool take_queued(DrawDevice* d, DeviceEvent* out) {
    auto& q = queue();
    for (size_t i = 0; i < q.size();) {
        QueuedEvent& e = q[i];
        if (input_of(d, e.device)) {
            *out = e.gone ? pointer_event(d, DEV_EV_OUTSIDE) : e.event;
            q.erase(q.begin() + long(i));
            return true;
        }
        if (!e.told) {
            e.told = true;
            *out = pointer_event(d, DEV_EV_OUTSIDE);
            start_resume_timer();
            return true;
        }
        i++;
    }
    return false;
}

int modifier_bits(int key) {
    switch (key) {
    case 64737: return DEV_MOD_SHIFT_L;
    case 64738: return DEV_MOD_SHIFT_R;
    case 64739: return DEV_MOD_CONTROL_L;
    case 64740: return DEV_MOD_CONTROL_R;
    case 64741: return DEV_MOD_CAPS;
    case 64742: return DEV_MOD_SHIFT;
    case 64745: return DEV_MOD_ALT_L;
    case 64746: return DEV_MOD_ALT_R;
    default: return 0;
    }
}

void outside_test(DrawDevice* d, DeviceEvent* e) {
    if (e->x < 0 || e->x > d->width || e->y < 0 || e->y > d->height) e->type = DEV_EV_OUTSIDE;
}

}  // namespace

int psdv_translate_event(DrawDevice* d, DeviceEvent* out, const GlxInputEvent* e) {
    if (!d || !d->priv || !out || !e) return -1;
    out->type = out->modifiers = out->x = out->y = out->detail = 0;
    out->time = e->time * 1000u;
    int& state = d->priv->modifiers;
    bool pointer = e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_BUTTON_UP ||
                   e->type == GLX_INPUT_DRAG || e->type == GLX_INPUT_MOTION;
    if (pointer) {
        if (!(e->modifiers & GLX_MOD_SHIFT)) state &= ~DEV_MOD_SHIFT;
        if (!(e->modifiers & GLX_MOD_CONTROL)) state &= ~DEV_MOD_CONTROL;
        if (!(e->modifiers & GLX_MOD_ALT)) state &= ~DEV_MOD_ALT;
    }
    // Kit positions are already relative to the item.
    switch (e->type) {
    case GLX_INPUT_BUTTON_DOWN:
    case GLX_INPUT_BUTTON_UP:
        out->type = e->type == GLX_INPUT_BUTTON_DOWN ? DEV_EV_BUTTON_DOWN : DEV_EV_BUTTON_UP;
        out->detail = ((e->button + 1) & 0xffffff) | ((e->click_count & 0xff) << 24);
        out->modifiers = state;
        out->x = e->x;
        out->y = e->y;
        break;
    case GLX_INPUT_DRAG:
    case GLX_INPUT_MOTION:
        out->type = e->type == GLX_INPUT_DRAG ? DEV_EV_DRAG : DEV_EV_MOTION;
        out->modifiers = state;
        out->x = e->x;
        out->y = e->y;
        break;
    case GLX_INPUT_KEY_DOWN:
    case GLX_INPUT_KEY_UP: {
        bool down = e->type == GLX_INPUT_KEY_DOWN;
        out->type = down ? DEV_EV_KEY_DOWN : DEV_EV_KEY_UP;
        out->x = int16_t(e->x);
        out->y = int16_t(e->y);
        out->detail = e->key & 0xffff;
        out->ch = e->ch & 0xffff;
        if (e->key == GLX_KEY_KP_ENTER) {
            if (state) {
                state = 0;
                out->type = DEV_EV_NONE;
            } else {
                out->type = DEV_EV_KEY_UP;
            }
        } else if (int bits = modifier_bits(e->key)) {
            if (down) state |= bits;
            else state &= ~bits;
            out->type = DEV_EV_NONE;
        } else {
            out->modifiers = state;
        }
        break;
    }
    default: return -1;
    }
    // Only the pointer's events are outside the area by where the pointer
    // is: a key goes to the area that has the focus wherever the pointer
    // is, as while the window is resized under it or the user drags its
    // frame's edge (the key's position is the pointer's, for a tool that
    // wants it).
    if (pointer) outside_test(d, out);
    return 0;
}

DevEventHandler dev_SetEventHandler(DrawDevice* d, DevEventHandler h) {
    if (!d) return nullptr;
    DevEventHandler old = d->event_handler;
    d->event_handler = h;
    return old;
}

uint32_t dev_SetEventMask(DrawDevice* d, uint32_t set, uint32_t clear) {
    if (!d) return 0;
    uint32_t old = d->event_mask;
    d->event_mask = (old | set) & ~clear;
    if (d->ops && d->ops->event_mask_changed) d->ops->event_mask_changed(d, set, clear);
    return old;
}

int dev_NextEvent(DrawDevice* d, DeviceEvent* out, int poll) {
    if (!d || !out || !d->ops || !d->ops->next_event) return -1;
    for (;;) {
        int rc = d->ops->next_event(d, out, poll);
        if (rc != 0) return rc;
        uint32_t bit = out->type >= 0 && out->type < 32 ? 1u << out->type : 0;
        if (d->event_mask & bit) return rc;
        // An inactive device answers "outside" at once, every time: a mask
        // without that type would never end the wait, so it ends it here.
        if (out->type == DEV_EV_OUTSIDE && (!d->priv || !d->priv->active)) return rc;
    }
}

int psdv_NextEvent(DrawDevice* d, DeviceEvent* out, int poll) {
    if (!d || !d->priv || !out) return -1;
    if (!d->priv->active) {
        out->type = DEV_EV_OUTSIDE;
        return 0;
    }
    // An event that arrived during an earlier wait is the next one.
    if (take_queued(d, out)) return 0;
    bool outer_waiting = g_waiting;
    g_waiting = true;
    glx_StateSave();
    waits().push_back(Wait{d, util_loop_depth() + 1, glx_EventLoopDepth() + 1});
    GlxTimer* poll_timer = poll ? d->priv->poll_timer : nullptr;
    if (poll_timer) glx_TimerStart(poll_timer);
    util_run_loop();
    // The device may have gone while the loop ran (its timer with it).
    const bool gone = waits().back().device == nullptr;
    waits().pop_back();
    if (poll_timer && !gone) glx_TimerStop(poll_timer);
    glx_StateRestore();
    g_waiting = outer_waiting;
    g_stop_requested = false;
    if (gone || !take_queued(d, out)) return -1;
    return 0;
}

void psdv_InputGone(DrawDevice* d) {
    if (!d || !d->priv || !g_waiting || !g_waits) return;
    bool waited = false;
    for (const Wait& w : *g_waits) waited |= w.device && input_of(w.device, d);
    if (!waited) return;
    queue().push_back(QueuedEvent{d, pointer_event(d, DEV_EV_OUTSIDE), false, true});
    if (!stop_wait_loop()) start_resume_timer();
}

void psdv_ForgetEvents(DrawDevice* d) {
    if (!g_queue) return;
    for (auto it = g_queue->begin(); it != g_queue->end();)
        it = it->device == d ? g_queue->erase(it) : it + 1;
}

int psdv_DeliverEvent(DrawDevice* d, DeviceEvent* e) {
    if (!d || !e || !d->event_handler) return 0;
    uint32_t bit = e->type >= 0 && e->type < 32 ? 1u << e->type : 0;
    if (!(d->event_mask & bit)) return 0;
    // When the outermost handler (and any tool it ran) has returned, even
    // by an exception, nobody holds a record kept for a waiting tool.
    struct Delivering {
        Delivering() { g_delivering++; }
        ~Delivering() {
            if (--g_delivering == 0 && !g_waiting) free_kept();
        }
    } delivering;
    return d->event_handler(d->handler_data, e, d);
}

int psdv_KeepWaited(DrawDevice* d) {
    if (!d || !g_waits) return 0;
    bool waited = false;
    for (Wait& w : *g_waits)
        if (w.device == d) {
            w.device = nullptr;
            waited = true;
            // The wait's own loop ends now when it is the innermost one;
            // one further in (a message shown meanwhile) is left to run.
            if (w.loop_depth == util_loop_depth() && !g_stop_requested) {
                glx_EventLoopStop();
                g_stop_requested = true;
            }
        }
    if (!waited) return 0;
    if (!g_kept) g_kept = new std::vector<DrawDevice*>();
    g_kept->push_back(d);
    if (!g_kept_exit) {
        g_kept_exit = true;
        exit_register(free_kept_at_exit, nullptr);
    }
    return 1;
}

namespace {
void dispatch_queued() {
    while (!queue().empty() && !g_waiting) {
        QueuedEvent q = queue().front();
        queue().pop_front();
        // A "gone" mark was for the wait alone.
        if (q.event.type != DEV_EV_NONE && !q.gone) psdv_DispatchEvent(q.device, &q.event);
    }
}

// Dispatches an event outside any wait: events left by the last wait go
// first and this one joins them, so that a handler that waits takes them
// in their order.
void dispatch_in_order(DrawDevice* d, DeviceEvent ev) {
    if (queue().empty()) {
        if (ev.type != DEV_EV_NONE) psdv_DispatchEvent(d, &ev);
        return;
    }
    queue().push_back(QueuedEvent{d, ev, false, false});
    dispatch_queued();
}
}  // namespace

int psdv_DispatchEvent(DrawDevice* d, DeviceEvent* e) {
    // Only leaf devices receive pushed events; of several children only
    // the first.  The depth is bounded so a malformed tree cannot recurse
    // without end.
    for (int depth = 0; d && depth < 256; depth++) {
        if (!d->children || !d->children->head) return psdv_DeliverEvent(d, e);
        d = static_cast<DrawDevice*>(d->children->head->data);
    }
    return 0;
}

int psdv_ItemInput(GlxDialogItem* item, GlxInputEvent* e) {
    auto* d = item ? static_cast<DrawDevice*>(item->device) : nullptr;
    if (!d) {
        int slot = GLX_M_ENTER_LEAVE;
        switch (e->type) {
        case GLX_INPUT_BUTTON_DOWN: slot = GLX_M_BUTTON_DOWN; break;
        case GLX_INPUT_BUTTON_UP: slot = GLX_M_BUTTON_UP; break;
        case GLX_INPUT_DRAG: slot = GLX_M_DRAG; break;
        case GLX_INPUT_MOTION: slot = GLX_M_MOTION; break;
        case GLX_INPUT_KEY_DOWN: slot = GLX_M_KEY_DOWN; break;
        case GLX_INPUT_KEY_UP: slot = GLX_M_KEY_UP; break;
        default: break;
        }
        auto m = glx_MethodAs<GLX_M_BUTTON_DOWN>(dev__InheritedMethod(&item->object, slot));  // input slots share a signature
        return m ? m(item, e) : 0;
    }
    if (e->type == GLX_INPUT_LEAVE) {
        psdv_InputGone(d);
        return 1;
    }
    DeviceEvent ev{};
    if (psdv_translate_event(d, &ev, e) != 0) return 0;
    if (g_waiting) {
        capture(d, ev);
        return 1;
    }
    dispatch_in_order(d, ev);
    return 1;
}

int psdv_PushedInput(DrawDevice* d, const DeviceEvent* e) {
    if (!d || !e) return 1;
    // A tool waiting for input takes it, as it takes the kit's.
    if (g_waiting) {
        capture(d, *e);
        return 1;
    }
    // A modal loop runs (a message box, a dialog): the event waits until
    // it has ended, so nothing changes under it.
    if (util_loop_depth() > 1) return 0;
    if (g_suspended) return 1;
    dispatch_in_order(d, *e);
    return 1;
}

void dev_SuspendEvents() { g_suspended = true; }
void dev_ResumeEvents() { g_suspended = false; }
int dev_EventsSuspended() { return g_suspended ? 1 : 0; }

void psdv_PollTimer(GlxTimer*, void* data) {
    auto* d = static_cast<DrawDevice*>(data);
    if (!d || !d->priv || d->priv->kind != DEV_KIND_WINDOW) return;
    auto* item = static_cast<GlxDialogItem*>(d->priv->target);
    GlxWindow* w = item && item->dialog ? &item->dialog->window : nullptr;
    if (!g_waiting) return;
    int x = 0, y = 0;
    if (w) glx_WindowGetPointer(w, &x, &y);
    DeviceEvent ev{};
    ev.type = DEV_EV_MOTION;
    ev.modifiers = d->priv->modifiers;
    ev.x = x - d->priv->origin_x;
    ev.y = y - d->priv->origin_y;
    if (ev.x < 0 || ev.x > d->priv->width || ev.y < 0 || ev.y > d->priv->height) ev.type = DEV_EV_OUTSIDE;
    capture(d, ev);
}

int psdv_map_virtual_key(int vk) {
    if (vk >= 112 && vk <= 123) return vk + 64590;
    if (vk >= 96 && vk <= 105) return vk + 64592;
    switch (vk) {
    case 8: return 64520;
    case 9: return 64521;
    case 13: return 64525;
    case 20: return 64741;
    case 27: return 64539;
    case 33: return 64065;
    case 34: return 64066;
    case 35: return 64599;
    case 36: return 64592;
    case 37: return 64593;
    case 38: return 64594;
    case 39: return 64595;
    case 40: return 64596;
    case 45: return 64611;
    case 46: return 64767;
    case 106: return 64682;
    case 107: return 64683;
    case 109: return 64685;
    case 111: return 64687;
    case 144: return 64639;
    default: return 0;
    }
}

// ---- cursors ----------------------------------------------------------------------------------

namespace {

std::unordered_map<GlxTag, GlxCursor*>* g_cursors = nullptr;

void load_cursors() {
    g_cursors = new std::unordered_map<GlxTag, GlxCursor*>();
    const GlxResourceProvider* rp = glx_GetResourceProvider();
    GlxResId file = glx_ResOpenFile("cursors.vr");
    if (!rp || !file) {
        glx_DebugStdio(glx_DebugStderr(), "Missing resource file: cursors.vr\n");
        return;
    }
    GlxResId dict = glx_ResChild(file, "CursorDict");
    long n = dict ? rp->child_count(dict) : 0;
    std::unordered_map<GlxResId, GlxCursor*> loaded;   // one cursor per entry, shared by names
    for (long i = 0; i < n; i++) {
        GlxTag tag = 0;
        GlxResId child = rp->dict_child_at(dict, i, &tag);
        if (!child) continue;
        if (rp->get_type(child) == GLX_RES_TAG) {   // names another child of the dictionary
            GlxTag other = 0;
            if (!rp->get_tag(child, &other)) continue;
            child = rp->child_id(dict, other);
            if (!child) continue;
        }
        if (rp->get_type(child) != GLX_RES_DICTIONARY) continue;
        GlxCursor* c = loaded.count(child) ? loaded[child] : nullptr;
        if (!c) glx_Guard([&] { c = glx_CursorLoad(child); });
        if (!c) continue;
        loaded[child] = c;
        (*g_cursors)[tag] = c;
    }
    glx_ResCloseFile(file);
}

GlxDialogItem* item_of(DrawDevice* d) { return dev_WindowItem(d); }

}  // namespace

GlxCursor* psdv_find_cursor(const char* name) {
    if (!name) return nullptr;
    if (!g_cursors) load_cursors();
    auto it = g_cursors->find(glx_InternTag(name));
    return it == g_cursors->end() ? nullptr : it->second;
}

int dev_SetCursor(DrawDevice* d, const char* name) {
    if (dev_Kind(d) != DEV_KIND_WINDOW) return 0;
    GlxDialogItem* item = item_of(d);
    GlxCursor* c = item ? psdv_find_cursor(name) : nullptr;
    if (!c) return -1;
    glx_ItemSetCursor(item, c);
    return 0;
}

int dev_PushCursor(DrawDevice* d, const char* name) {
    if (dev_Kind(d) != DEV_KIND_WINDOW) return 0;
    GlxDialogItem* item = item_of(d);
    if (!item) return -1;
    GlxCursor* cur = glx_ItemGetCursor(item);
    if (array_append(d->cursor_stack, &cur) != 0) return -1;
    GlxCursor* c = psdv_find_cursor(name);
    if (!c) return -1;   // the pushed entry stays: a pop restores the cursor
    glx_ItemSetCursor(item, c);
    return 0;
}

int dev_PopCursor(DrawDevice* d) {
    if (dev_Kind(d) != DEV_KIND_WINDOW) return 0;
    GlxDialogItem* item = item_of(d);
    uint32_t n = array_count(d->cursor_stack);
    if (!item || n == 0) return -1;
    GlxCursor* c = *static_cast<GlxCursor**>(array_at(d->cursor_stack, n - 1));
    array_set_length(d->cursor_stack, n - 1);
    glx_ItemSetCursor(item, c);
    return 0;
}

int dev_CursorDepth(const DrawDevice* d) { return d ? int(array_count(d->cursor_stack)) : 0; }

int dev_SetPointerPos(DrawDevice*, int, int) {
    glx_DebugStdio(glx_DebugStdout(), "Don't know how to set pointer pos correctly yet.\n");
    return -1;
}
int dev_TranslatePointerPos(DrawDevice*, int*, int*) {
    glx_DebugStdio(glx_DebugStdout(), "Don't know how to xlate pointer pos correctly yet.\n");
    return -1;
}
int dev_GetPointerPos(DrawDevice*, int*, int*) {
    glx_DebugStdio(glx_DebugStdout(), "Don't know how to get pointer pos correctly yet.\n");
    return -1;
}
