// dev_device.cpp - drawing devices: records, the three constructors,
// destruction, the operation tables, activation, the damage list and the
// methods the device layer writes into a window item's kit class (draw,
// resize, focus, input).
//
// Invariants: a device's private record exists from its constructor to
// its destruction; kind 1 devices are attached to their item (the item's
// `device` field) for exactly that time.  The item methods written into a
// class fall back to the class's previous methods for items without a
// device, so other drawing areas of the same class keep working.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/array.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "core/rlist.h"
#include "drawing/dev_internal.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_window.h"

namespace {

// Gives a drawing device its life cycle and ties it to a window item, an image or nothing. Each
// constructor pairs a public DrawDevice with a private record and points it at one operation
// table, through which callers then reach the slot functions here and the psdv_ functions
// elsewhere. Toolkit events arrive the other way: methods patched into the item's class find the
// device through the item, update its private record and call the client's handlers. Exposed areas
// gather in a damage list that a later flush turns into the clip. Destruction undoes the tie to
// the target first and then frees the shared parts and the children.
int slot_no_op(DrawDevice*) { return 0; }
int slot_mask_changed(DrawDevice*, uint32_t, uint32_t) { return 0; }

// The damage list is made on the first rectangle, so a null list means nothing is pending. A null
// rectangle is accepted as nothing to add, while a device without a private record gives -1.
int slot_add_damage_rect(DrawDevice* d, const FloatRect* r) {
    if (!d || !d->priv) return -1;
    if (!r) return 0;
    if (!d->priv->damage) d->priv->damage = rlist_create();
    if (!d->priv->damage) return -1;
    return rlist_add_rect(d->priv->damage, r) == 0 ? 0 : -1;
}

// The first list is copied and later ones are merged into that copy, so the caller keeps ownership
// of what it passed.
int slot_add_damage_list(DrawDevice* d, const RectList* l) {
    if (!d || !d->priv) return -1;
    if (!l) return 0;
    if (d->priv->damage) return rlist_add_list(d->priv->damage, l) == 0 ? 0 : -1;
    d->priv->damage = rlist_copy(l);
    return d->priv->damage ? 0 : -1;
}

// Turns the pending damage into the clip and reports through flushed whether there was any.
// Without damage the current clip stays as it is and flushed becomes 0.
int slot_flush_damage(DrawDevice* d, int* flushed) {
    if (!d || !d->priv) return -1;
    if (!d->priv->damage) {
        if (flushed) *flushed = 0;
        return 0;
    }
    int rc = d->ops->clip_rects(d, d->priv->damage);
    // The list is dropped whatever clip_rects returned, so after a failure the same damage is not
    // offered again; flushed is still 1 and the error goes back as the result.
    rlist_destroy(d->priv->damage);
    d->priv->damage = nullptr;
    if (flushed) *flushed = 1;
    return rc;
}

int slot_discard_damage(DrawDevice* d) {
    if (!d || !d->priv) return -1;
    rlist_destroy(d->priv->damage);
    d->priv->damage = nullptr;
    return 0;
}

// Counts begins alone: a call with begin 0 leaves the counter untouched, so begin_count tells how
// many were started, not how many are open.
int slot_begin_end(DrawDevice* d, int begin) {
    if (d && d->priv && begin) d->priv->begin_count++;
    return 0;
}

// Makes the device's target the place where drawing goes, then sets origin and clip. Each failure
// returns before active is set, so the flag is raised only once the target was accepted.
int slot_activate(DrawDevice* d) {
    if (!d || !d->priv) return -1;
    DevicePrivate* p = d->priv;
    if (p->kind != DEV_KIND_NONE && !p->target) return -1;
    switch (p->kind) {
    case DEV_KIND_WINDOW: {
        auto* item = static_cast<GlxDialogItem*>(p->target);
        auto open = glx_ObjectMethod<GLX_M_OPEN_PORT>(&item->object);
        if (!open) return -1;
        open(item);
        break;
    }
    case DEV_KIND_IMAGE:
        if (!glx_CallImageDriver(static_cast<GlxImage*>(p->target))) return -1;
        break;
    case DEV_KIND_NONE: break;
    default: return -1;
    }
    // The clip is given from 0,0 in the device's own coordinates, so the move to the origin has to
    // come first. For image and targetless devices the origin is still the zero left by
    // new_private.
    glx_StateTranslate(p->origin_x, p->origin_y);
    glx_DrawClipRect(0, 0, p->width, p->height);
    p->active = 1;
    return 0;
}

const DeviceOps kStandardOps = {
    .destroy = dev_Destroy,
    .event_mask_changed = slot_mask_changed,
    .no_op = slot_no_op,
    .next_event = psdv_NextEvent,
    .reset_clip = psdv_ResetClip,
    .clip_path = psdv_ClipPath,
    .clip_rects = psdv_ClipRects,
    .add_damage_rect = slot_add_damage_rect,
    .add_damage_list = slot_add_damage_list,
    .flush_damage = slot_flush_damage,
    .discard_damage = slot_discard_damage,
    .activate = slot_activate,
    .begin_end = slot_begin_end,
    .stroke_path = psdv_StrokePath,
    .fill_path = psdv_FillPath,
    .slot15 = nullptr,
    .slot16 = nullptr,
    .slot17 = nullptr,
    .slot18 = nullptr,
    .slot19 = nullptr,
    .draw_image = psdv_DrawImage,
    .draw_stencil = psdv_DrawStencil,
    .tile_image = psdv_TileImage,
    .tile_stencil = psdv_TileStencil,
    .slot24 = nullptr,
    .pmap_to_image = psdv_PmapToImage,
    .set_matrix = psdv_SetMatrix,
    .concat_matrix = psdv_ConcatMatrix,
    .get_matrix = psdv_GetMatrix,
    .translate = psdv_Translate,
    .scale = psdv_Scale,
    .rotate = psdv_Rotate,
    .point_to_device = psdv_PointToDevice,
    .point_from_device = psdv_PointFromDevice,
    .vector_to_device = psdv_VectorToDevice,
    .vector_from_device = psdv_VectorFromDevice,
    .grid_dots = psdv_GridDots,
    .fill_rect = psdv_FillRect,
    .stroke_rect = psdv_StrokeRect,
};

// The plug-in window kind: only destroy and the mask notice.  Its
// constructor and entry points come with the browser plug-in.
const DeviceOps kPluginOps = {
    .destroy = dev_Destroy,
    .event_mask_changed = slot_mask_changed,
    .no_op = nullptr,
    .next_event = nullptr,
    .reset_clip = nullptr,
    .clip_path = nullptr,
    .clip_rects = nullptr,
    .add_damage_rect = nullptr,
    .add_damage_list = nullptr,
    .flush_damage = nullptr,
    .discard_damage = nullptr,
    .activate = nullptr,
    .begin_end = nullptr,
    .stroke_path = nullptr,
    .fill_path = nullptr,
    .slot15 = nullptr,
    .slot16 = nullptr,
    .slot17 = nullptr,
    .slot18 = nullptr,
    .slot19 = nullptr,
    .draw_image = nullptr,
    .draw_stencil = nullptr,
    .tile_image = nullptr,
    .tile_stencil = nullptr,
    .slot24 = nullptr,
    .pmap_to_image = nullptr,
    .set_matrix = nullptr,
    .concat_matrix = nullptr,
    .get_matrix = nullptr,
    .translate = nullptr,
    .scale = nullptr,
    .rotate = nullptr,
    .point_to_device = nullptr,
    .point_from_device = nullptr,
    .vector_to_device = nullptr,
    .vector_from_device = nullptr,
    .grid_dots = nullptr,
    .fill_rect = nullptr,
    .stroke_rect = nullptr,
};

// Zero or a negative depth asks for the depth of the screen; dev_NewNoTarget relies on this by
// passing 0.
int16_t depth_of(int16_t depth) { return depth > 0 ? depth : int16_t(util_screen_depth()); }

// The zeroed memory matters: the damage list, timer, origin, active flag and begin count all start
// empty without being set here. The target is stored as a bare pointer, and dev_Destroy decides by
// kind what becomes of it.
DevicePrivate* new_private(int kind, void* target, int w, int h) {
    auto* p = static_cast<DevicePrivate*>(glx_MemTryAllocZeroed(sizeof(DevicePrivate)));
    if (!p) return nullptr;
    p->kind = kind;
    p->target = target;
    p->width = w;
    p->height = h;
    return p;
}

// ---- the window item's methods --------------------------------------------------------

const int kItemSlots[] = {GLX_M_DRAW,       GLX_M_BUTTON_DOWN, GLX_M_BUTTON_UP, GLX_M_DRAG,
                          GLX_M_MOTION,     GLX_M_KEY_DOWN,    GLX_M_KEY_UP,    GLX_M_ENTER_LEAVE,
                          GLX_M_RESIZE,     GLX_M_FOCUS_IN,    GLX_M_FOCUS_OUT};

// Holds, for each class the item methods were written into, the methods that stood in those slots
// before. The presence of a class as a key also marks it as done, which install_item_methods
// checks first.
std::map<const GlxClass*, std::map<int, GlxMethod>>& saved_methods() {
    static std::map<const GlxClass*, std::map<int, GlxMethod>> m;
    return m;
}

DrawDevice* device_of(GlxDialogItem* item) { return item ? static_cast<DrawDevice*>(item->device) : nullptr; }

// Turns an expose into damage plus a call of the draw handler. The clip rectangles are reduced to
// one bounding box, so the handler may be asked to redraw more than was exposed.
void item_draw(GlxDialogItem* item) {
    DrawDevice* d = device_of(item);
    if (!d) {
        if (auto m = glx_MethodAs<GLX_M_DRAW>(dev__InheritedMethod(&item->object, GLX_M_DRAW)))
            m(item);
        return;
    }
    if (!d->draw_handler || !d->priv) return;
    GlxRect rects[64];
    int n = glx_StateClipRects(rects, 64);
    GlxRect b;
    // The count can exceed the array, so at most the 64 entries that fit are read.
    glx_RectBoundsOf(rects, n < 64 ? n : 64, &b);
    FloatRect r;
    // Moves the box from window to device coordinates. With an origin of 100, a box at x 110 that
    // is 50 wide becomes x0 = 10 and x1 = 60.
    r.x0 = float(b.x - d->priv->origin_x);
    r.y0 = float(b.y - d->priv->origin_y);
    r.x1 = r.x0 + b.w;
    r.y1 = r.y0 + b.h;
    d->ops->add_damage_rect(d, &r);
    d->draw_handler(d, d->handler_data, 1);
}

// The class's earlier resize method runs first, since the rectangle read afterwards may be what it
// has just settled. The client hears of it only when width or height really differ from the stored
// ones.
void item_resize(GlxDialogItem* item) {
    if (auto m = glx_MethodAs<GLX_M_RESIZE>(dev__InheritedMethod(&item->object, GLX_M_RESIZE)))
        m(item);
    DrawDevice* d = device_of(item);
    if (!d || !d->priv) return;
    GlxRect wr;
    glx_ItemGetWindowRect(item, &wr);
    if (item->rect.w == d->priv->width && item->rect.h == d->priv->height) return;
    // The size is kept twice, in the public device and in the private record that activation clips
    // by; both must change together, and before the handler runs, so that it sees the new values.
    d->priv->width = d->width = item->rect.w;
    d->priv->height = d->height = item->rect.h;
    d->priv->origin_x = wr.x;
    d->priv->origin_y = wr.y;
    if (d->resize_handler) d->resize_handler(d, d->handler_data);
}

// Serves both focus slots, with slot choosing the earlier method to call and on giving the new
// state. Unlike drawing, the earlier method runs for items with a device too. The active flag is
// updated before the draw handler and then the client callback are told.
void item_focus(GlxDialogItem* item, int slot, int on) {
    if (auto m = glx_MethodAs<GLX_M_FOCUS_IN>(dev__InheritedMethod(&item->object, slot))) m(item);  // FOCUS_IN and FOCUS_OUT share a signature
    DrawDevice* d = device_of(item);
    if (!d || !d->priv) return;
    d->priv->active = on;
    if (!on) psdv_InputGone(d);
    if (d->draw_handler) d->draw_handler(d, d->handler_data, on);
    if (d->client_callback) d->client_callback(d, on);
}
void item_focus_in(GlxDialogItem* item) { item_focus(item, GLX_M_FOCUS_IN, 1); }
void item_focus_out(GlxDialogItem* item) { item_focus(item, GLX_M_FOCUS_OUT, 0); }

// Patches a class once, however many devices are made on its items. Saving has to be finished
// before the first glx_ClassSet, because that overwrites the very methods being saved.
void install_item_methods(GlxClass* cls) {
    auto& saved = saved_methods();
    if (saved.count(cls)) return;
    auto& mine = saved[cls];
    for (int s : kItemSlots) {
        GlxMethod m = glx_ClassGetMethod(cls, s);
        // A class made from one these methods were put on already has them
        // by inheritance: what it keeps is what that class kept, never the
        // methods themselves (which would call themselves for ever).
        for (const GlxClass* c = glx_ClassParent(cls); c; c = glx_ClassParent(c)) {
            // Only the nearest patched ancestor is consulted, as its saved entries were already
            // resolved against its own ancestors. Say A kept draw method X and now holds
            // item_draw: a subclass that inherited item_draw keeps X, while one with its own draw
            // method Y differs from A and keeps Y.
            auto it = saved.find(c);
            if (it == saved.end()) continue;
            if (m == glx_ClassGetMethod(c, s)) {
                auto kept = it->second.find(s);
                m = kept != it->second.end() ? kept->second : nullptr;
            }
            break;
        }
        mine[s] = m;
    }
    glx_ClassSet<GLX_M_DRAW, item_draw>(cls);
    // Every slot in this numeric range is replaced, so each must also be listed in kItemSlots, or
    // its earlier method would be lost.
    for (int s = GLX_M_BUTTON_DOWN; s <= GLX_M_ENTER_LEAVE; s++)
        glx_ClassSetInput<psdv_ItemInput>(cls, s);
    glx_ClassSet<GLX_M_RESIZE, item_resize>(cls);
    glx_ClassSet<GLX_M_FOCUS_IN, item_focus_in>(cls);
    glx_ClassSet<GLX_M_FOCUS_OUT, item_focus_out>(cls);
}

}  // namespace

// Walks up from the item's class to the first patched one and returns what was saved there, or
// null if that class kept nothing or none is patched. The walk is needed because an item may
// belong to an unpatched subclass that inherited the patched methods.
GlxMethod dev__InheritedMethod(const GlxObject* item, int slot) {
    auto& saved = saved_methods();
    for (const GlxClass* c = item ? item->cls : nullptr; c; c = glx_ClassParent(c)) {
        auto it = saved.find(c);
        if (it != saved.end()) {
            auto m = it->second.find(slot);
            return m != it->second.end() ? m->second : nullptr;
        }
    }
    return nullptr;
}

const DeviceOps* dev_StandardOps() { return &kStandardOps; }
const DeviceOps* dev_PluginOps() { return &kPluginOps; }

// Tells whether a list exists, not whether it covers any area.
int dev_HasDamage(const DrawDevice* d) { return d && d->priv && d->priv->damage ? 1 : 0; }

// Makes the parts common to all kinds of device, leaving priv and ops null for the constructor to
// fill in.
DrawDevice* dev_Alloc() {
    auto* d = static_cast<DrawDevice*>(glx_MemTryAllocZeroed(sizeof(DrawDevice)));
    if (!d) return nullptr;
    d->children = ll2_create();
    d->cursor_stack = array_create(10, sizeof(GlxCursor*));
    if (!d->children || !d->cursor_stack) {
        // Freed by hand and not through dev_Free, so the going hook is not told of a device that
        // was never handed out.
        if (d->children) ll2_destroy(d->children, nullptr, nullptr);
        array_destroy(d->cursor_stack);
        glx_MemFree(d);
        return nullptr;
    }
    return d;
}

// Builds a device that draws in a window item, which stays the caller's: neither failure here nor
// dev_Destroy destroys it. Null comes back for a null item or when memory for the device or its
// record runs out.
DrawDevice* dev_NewOnWindowItem(GlxDialogItem* item, int width, int height, int16_t depth) {
    if (!item) return nullptr;
    // The port is opened by each activation (slot_activate), never here:
    // opening it makes the window's backing image, which a window whose
    // items only draw when exposed never needs.
    DrawDevice* d = dev_Alloc();
    if (!d) return nullptr;
    GlxRect wr;
    glx_ItemGetWindowRect(item, &wr);
    d->priv = new_private(DEV_KIND_WINDOW, item, width, height);
    if (!d->priv) {
        dev_Free(d);
        return nullptr;
    }
    d->priv->origin_x = wr.x;
    d->priv->origin_y = wr.y;
    d->priv->poll_timer = glx_TimerCreate();
    // The timer carries the bare device pointer, so it must not outlive the device; dev_Destroy
    // removes it before freeing the memory.
    glx_TimerInit(d->priv->poll_timer, 0, 200000000, false, psdv_PollTimer, d);
    d->ops = &kStandardOps;
    d->width = width;
    d->height = height;
    d->depth = depth_of(depth);
    d->flags = (d->flags | DEV_FLAG_SCREEN) & ~uint32_t(DEV_FLAG_4);
    if (GlxObject* owner = glx_DialogItemGetOwner(item)) {
        if (auto m = glx_ObjectMethod<GLX_M_OWNER_ADOPT_ITEM>(owner))
            m(owner, item);
        if (auto m = glx_ObjectMethod<GLX_M_OWNER_ITEM_CHANGED>(owner))
            m(owner, item);
    }
    // This changes the class itself, so all its items are affected, not just this one. Items
    // without a device reach their earlier methods through dev__InheritedMethod.
    install_item_methods(const_cast<GlxClass*>(item->object.cls));
    if (auto attach = glx_ObjectMethod<GLX_M_SET_DEVICE>(&item->object))
        attach(item, d);
    else
        item->device = d;
    return d;
}

// Takes over the image: dev_Destroy destroys it with the device, and a failure here destroys it as
// well, so the caller must not touch it after a null result.
DrawDevice* dev_NewOnImage(GlxImage* image, int width, int height, int16_t depth) {
    if (!image) return nullptr;
    DrawDevice* d = dev_Alloc();
    if (!d) {
        glx_ObjectDestroy(&image->object);
        return nullptr;
    }
    // The private record takes the image's real size, which activation clips by, while the public
    // width and height are those the caller asked for.
    d->priv = new_private(DEV_KIND_IMAGE, image, image->width, image->height);
    if (!d->priv) {
        dev_Free(d);
        glx_ObjectDestroy(&image->object);
        return nullptr;
    }
    d->ops = &kStandardOps;
    d->width = width;
    d->height = height;
    d->depth = depth_of(depth);
    return d;
}

// A device with no target still activates, since slot_activate asks for one only of the other
// kinds.
DrawDevice* dev_NewNoTarget(int width, int height) {
    DrawDevice* d = dev_Alloc();
    if (!d) return nullptr;
    d->priv = new_private(DEV_KIND_NONE, nullptr, width, height);
    if (!d->priv) {
        dev_Free(d);
        return nullptr;
    }
    d->ops = &kStandardOps;
    d->width = width;
    d->height = height;
    d->depth = depth_of(0);
    return d;
}

// Frees the device with its private record and children. It leaves the current-device slot and the
// event queue first, so that neither still refers to it while it is taken apart.
int dev_Destroy(DrawDevice* d) {
    if (!d) return 0;
    if (dev_Current() == d) dev_SetCurrent(nullptr);
    psdv_ForgetEvents(d);
    if (DevicePrivate* p = d->priv) {
        rlist_destroy(p->damage);
        glx_TimerDestroy(p->poll_timer);
        if (p->kind == DEV_KIND_WINDOW && p->target) {
            auto* item = static_cast<GlxDialogItem*>(p->target);
            // The item may have been given another device since; then that newer link is left
            // alone.
            if (item->device == d) {
                if (auto attach = glx_ObjectMethod<GLX_M_SET_DEVICE>(&item->object))
                    attach(item, nullptr);
                else
                    item->device = nullptr;
            }
        } else if (p->kind == DEV_KIND_IMAGE && p->target) {
            glx_ObjectDestroy(&static_cast<GlxImage*>(p->target)->object);
        }
        glx_MemFree(p);
        // Cleared before dev_Free, so the going hook and other late callers find a device without
        // a record, for which dev_Kind gives 0.
        d->priv = nullptr;
    }
    return dev_Free(d);
}

// Goes through the child's own destroy operation, because dev_Free alone would not release its
// private record or its target.
static int destroy_child(void* data, void*) {
    auto* c = static_cast<DrawDevice*>(data);
    if (c && c->ops && c->ops->destroy) c->ops->destroy(c);
    else dev_Free(c);
    return 0;
}

// Process-wide: one higher layer (the editor) keeps devices in its sets.
static DevGoingHook g_going_hook = nullptr;

// There is a single place for a hook, so a new one replaces the old; the returned value lets the
// caller put the earlier one back.
DevGoingHook dev_SetGoingHook(DevGoingHook hook) {
    DevGoingHook old = g_going_hook;
    g_going_hook = hook;
    return old;
}

// Releases the common parts but not priv, which the caller must have dealt with. It is also the
// way out for constructors whose private record could not be made, so the hook can see devices
// that were never finished.
int dev_Free(DrawDevice* d) {
    if (!d) return 0;
    // Called while the children and the cursor stack still exist.
    if (g_going_hook) g_going_hook(d);
    if (d->children) ll2_destroy(d->children, destroy_child, nullptr);
    array_destroy(d->cursor_stack);
    d->children = nullptr;
    d->cursor_stack = nullptr;
    // When psdv_KeepWaited claims the device, its memory stays; the two pointers cleared above
    // keep it from referring to freed parts.
    if (!psdv_KeepWaited(d)) glx_MemFree(d);
    return 0;
}

// On success the parent owns the child and destroys it in its own dev_Free. On -1 the child
// remains the caller's.
int dev_AddChild(DrawDevice* parent, DrawDevice* child) {
    if (!parent || !child || !parent->children) return -1;
    return ll2_append(parent->children, child) ? 0 : -1;
}

int dev_Kind(const DrawDevice* d) { return d && d->priv ? d->priv->kind : 0; }
// The kind check also covers a null device or one without a record, so priv is read only when it
// exists.
GlxDialogItem* dev_WindowItem(const DrawDevice* d) {
    return dev_Kind(d) == DEV_KIND_WINDOW ? static_cast<GlxDialogItem*>(d->priv->target) : nullptr;
}
GlxImage* dev_Image(const DrawDevice* d) {
    return dev_Kind(d) == DEV_KIND_IMAGE ? static_cast<GlxImage*>(d->priv->target) : nullptr;
}
