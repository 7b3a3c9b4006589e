// ob_object.cpp - drawing objects: class registry, creation and
// destruction, dispatchers and the device-path cache.
//
// Every operation that varies by kind goes through a dispatcher here: it
// tests the object's table for null first, then the slot, and runs the
// default when either is missing.  The registry does not own the tables.
#include <cmath>
#include <cstring>

#include "core/rlist.h"
#include "core/status.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// One registry item, allocated by ob_RegisterClass and released through free_entry. The ops
// pointer is only borrowed.
struct ClassEntry {
    int32_t kind;
    const ClassOps* ops;
};

// Null until the first registration and again after ob_ClearRegistry; lookups in that state find
// no table.
HashTable* g_registry = nullptr;

uint32_t kind_hash(const void* item, uint32_t n, void*) {
    // Hash and comparison use the kind alone, so a probe on the stack with a null ops pointer
    // finds the stored entry.
    int32_t k = static_cast<const ClassEntry*>(item)->kind;
    return hash_bytes(&k, 4, n);
}

int kind_equal(const void* a, const void* b, void*) {
    return static_cast<const ClassEntry*>(a)->kind == static_cast<const ClassEntry*>(b)->kind;
}

int free_entry(void* item, void*) {
    glx_MemFree(item);
    return 0;
}

}  // namespace

// ---- helpers -------------------------------------------------------------


int ob_Report(const char*) { return 0; }

int ob_ReportAt(const char* comp, int line, const char* text) {
    char buf[256];
    // Longer text is cut to fit the buffer, terminator included.
    std::snprintf(buf, sizeof buf, "qve: in %s at %d, %s\n", comp, line, text);
    return ob_Report(buf);
}

void ob_MatrixIdentity(float m[6]) {
    // The six numbers map x to m[0]*x + m[2]*y + m[4] and y to m[1]*x + m[3]*y + m[5], so the last
    // two are the shift.
    m[0] = 1;
    m[1] = 0;
    m[2] = 0;
    m[3] = 1;
    m[4] = 0;
    m[5] = 0;
}

int ob_MatrixIsIdentity(const float m[6]) {
    // The comparison is exact, so a matrix that comes back to identity through rounded arithmetic
    // may not count as one.
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

int ob_InverseMap(const DrawObject* o, float* x, float* y) {
    float inv[6];
    // A matrix without an inverse gives -1 and leaves the point as it was.
    if (util_affine_invert(inv, o->matrix) != 0) return -1;
    // Both results are computed before either is stored, because the second still needs the old x.
    // With matrix {2, 0, 0, 2, 10, 20} the point (30, 40) maps back to (10, 10).
    float nx = inv[0] * *x + inv[2] * *y + inv[4];
    float ny = inv[1] * *x + inv[3] * *y + inv[5];
    *x = nx;
    *y = ny;
    return 0;
}

// ---- registry --------------------------------------------------------------

int ob_RegisterClass(int32_t kind, const ClassOps* ops) {
    // These five operations have no full substitute in the dispatchers, so a table lacking one is
    // refused before the registry is touched. The other slots may be null.
    if (!ops || !ops->new_data || !ops->copy_data || !ops->free_data || !ops->model_path ||
        !ops->model_bounds) {
        OB_REPORT("ob_class", "class table without its required operations");
        return KV_ERR_REFUSED;
    }
    if (!g_registry) {
        g_registry = hash_create(10, kind_hash, kind_equal);
        if (!g_registry) {
            OB_REPORT("ob_class", "Problem allocating ops id hashtbl");
            return QXDR_ERR_NOMEM;
        }
    }
    ClassEntry probe{kind, nullptr};
    auto* found = static_cast<ClassEntry*>(hash_find(g_registry, &probe, nullptr));
    if (found) {
        // A kind registered again takes the table given last (objects made
        // before keep the table they were made with: tables are static).
        found->ops = ops;
        return 0;
    }
    auto* e = static_cast<ClassEntry*>(glx_MemTryAllocZeroed(sizeof(ClassEntry)));
    if (!e) {
        OB_REPORT("ob_class", "Failure to alloc new class-ops");
        return QXDR_ERR_NOMEM;
    }
    e->kind = kind;
    e->ops = ops;
    // The entry belongs to the registry only once it has been added, so a failure frees it here.
    if (hash_add(g_registry, e, nullptr) != 0) {
        glx_MemFree(e);
        OB_REPORT("ob_class", "Failure to add new class-ops");
        return QXDR_ERR_NOMEM;
    }
    return 0;
}

const ClassOps* ob_ClassOps(int32_t kind) {
    if (!g_registry) return nullptr;
    ClassEntry probe{kind, nullptr};
    auto* e = static_cast<ClassEntry*>(hash_find(g_registry, &probe, nullptr));
    // An unknown kind gives null, and ob_New passes that on, so an object can exist without a
    // table. This is why the dispatchers test for one.
    return e ? e->ops : nullptr;
}

int ob_IsClassRegistered(int32_t kind) { return ob_ClassOps(kind) ? 1 : 0; }

void ob_RebindClassOps(DrawObject* o) {
    // Looks the table up again from the stored kind. An unregistered kind leaves the pointer null.
    if (o) o->ops = ob_ClassOps(o->kind);
}

void ob_ClearRegistry() {
    // Only the entries are freed. Existing objects keep their table pointers and go on working.
    if (g_registry) hash_destroy(g_registry, free_entry, nullptr);
    g_registry = nullptr;
}

namespace {
// Process-wide: one registration by the editor's start-up.
ObHostDataOps g_host_ops{};
}  // namespace

// ---- creation and destruction ------------------------------------------------

DrawObject* ob_Alloc(int32_t kind, const ClassOps* ops, AttrSet* attrs) {
    auto* o = static_cast<DrawObject*>(glx_MemTryAllocZeroed(sizeof(DrawObject)));
    if (!o) return nullptr;
    o->kind = kind;
    o->ops = ops;
    // The kind's constructor runs before the attributes are set, so new_data can use the kind and
    // table but must not expect attrs. The record is zeroed, so flags, lenders and caches start
    // empty.
    if (ops && ops->new_data) {
        o->kind_data = ops->new_data(o);
        if (!o->kind_data) {
            glx_MemFree(o);
            return nullptr;
        }
    }
    o->attrs = ob_AttrSetAcquire(attrs, o);
    // Undoes the steps in reverse: the kind data goes through its own free_data while the object
    // still exists, then the record.
    if (!o->attrs) {
        if (ops && ops->free_data && o->kind_data) ops->free_data(o);
        glx_MemFree(o);
        return nullptr;
    }
    return o;
}

DrawObject* ob_NewWithOps(int32_t kind, const ClassOps* ops, AttrSet* attrs, ObjectManager* m) {
    DrawObject* o = ob_Alloc(kind, ops, attrs);
    if (!o) return nullptr;
    // ob_Alloc leaves the matrix all zero, so it is set before NT_NEW lets a handler see the
    // object. The manager comes after the notification, so o->manager is still null during it.
    ob_MatrixIdentity(o->matrix);
    ob_Notify(o, NT_NEW);
    if (m) obm_Add(m, o);
    return o;
}

DrawObject* ob_New(int32_t kind, AttrSet* attrs, ObjectManager* m) {
    return ob_NewWithOps(kind, ob_ClassOps(kind), attrs, m);
}

int ob_Destroy(DrawObject* o) {
    if (!o) return 0;
    // Drawing and display let go first, while kind data, attributes and path are still there to be
    // read. The manager link is gone before NT_DESTROY is sent.
    ob_DrawBatchForget(o);
    ob_Undisplay(o);
    if (o->manager) obm_Remove(o->manager, o);
    // Its end is told even while the object is kept quiet (during a drag):
    // the drawing and group that list it let it go.
    o->flags &= ~OB_NO_NOTIFY;
    ob_Notify(o, NT_DESTROY);
    // A lender hands what it lends to a borrower first, so the data lives
    // on with the last of them.
    uint32_t handed = (o->flags & (OB_DATA_LENT | OB_ATTRS_LENT)) ? ob_HandOverLent(o) : 0;
    // Three cases decide who frees the kind data: a borrower only ends the loan, a lender whose
    // data was handed over leaves it to the borrower, and a plain owner frees it. The attributes
    // below follow the same pattern.
    if (o->flags & OB_DATA_BORROWED) {
        ob_UnborrowData(o);
    } else if (!(handed & OB_DATA_LENT) && o->ops && o->ops->free_data && o->kind_data) {
        o->ops->free_data(o);
    }
    o->kind_data = nullptr;
    if (o->flags & OB_ATTRS_BORROWED) {
        ob_UnborrowAttrs(o);
    } else if (!(handed & OB_ATTRS_LENT) && o->attrs) {
        ob_AttrSetRelease(o->attrs, o);
    }
    o->attrs = nullptr;
    ob_DropPath(o);
    // The observer store goes only after NT_DESTROY has been sent, since the notification walks
    // it.
    ob_FreeObservers(o);
    if (o->host_data && g_host_ops.release) g_host_ops.release(o->host_data);
    o->host_data = nullptr;
    glx_MemFree(o);
    return 0;
}

void ob_UnborrowData(DrawObject* o) {
    if (!o) return;
    // One observer serves both loans from the same lender, so it stays while the attributes are
    // still borrowed from there. When both loans end, the first call leaves it and the second
    // removes it.
    if (o->data_lender && !((o->flags & OB_ATTRS_BORROWED) && o->attr_lender == o->data_lender))
        ob_RemoveObserver(o->data_lender, o);
    // The loan ends here but kind_data still points to the lender's data. The caller must clear or
    // replace it, as ob_Destroy and ob_ConvertToPath do.
    o->data_lender = nullptr;
    o->flags &= ~OB_DATA_BORROWED;
}

void ob_UnborrowAttrs(DrawObject* o) {
    if (!o) return;
    // Mirror of the test in ob_UnborrowData: the shared observer stays while data is still
    // borrowed from the same lender.
    if (o->attr_lender && !((o->flags & OB_DATA_BORROWED) && o->data_lender == o->attr_lender))
        ob_RemoveObserver(o->attr_lender, o);
    o->attr_lender = nullptr;
    o->flags &= ~OB_ATTRS_BORROWED;
}

const char* ob_KindName(const DrawObject* o) {
    switch (o ? o->kind : 0) {
    case OB_KIND_PATH: return "path";
    case OB_KIND_CIRCLE: return "circle";
    case OB_KIND_IMAGE: return "image";
    case OB_KIND_TEXT: return "document";
    case OB_KIND_GROUP: return "group";
    case OB_KIND_CHART: return "chart";
    default: return "object";
    }
}

// The table is copied, so the caller's structure need not outlive the call. Null empties it, after
// which records are neither retained nor released.
void ob_SetHostDataOps(const ObHostDataOps* ops) { g_host_ops = ops ? *ops : ObHostDataOps{}; }
const ObHostDataOps* ob_HostDataOps() { return &g_host_ops; }

int ob_SetHostData(DrawObject* o, LinkRecord* rec) {
    if (!o) return -1;
    LinkRecord* old = o->host_data;
    if (old == rec) return 0;
    // The new record is retained before the old one is released, in case the old one was what kept
    // it alive. Setting the same record again returns earlier and leaves its count unchanged.
    if (rec && g_host_ops.retain) g_host_ops.retain(rec);
    o->host_data = rec;
    if (old && g_host_ops.release) g_host_ops.release(old);
    return 0;
}

LinkRecord* ob_HostData(const DrawObject* o) { return o ? o->host_data : nullptr; }

// ---- dispatchers -------------------------------------------------------------------

#define OB_SLOT(o, slot) ((o) && (o)->ops && (o)->ops->slot)

bool ob_KindNewData(DrawObject* o, void** data) {
    // The result says only that the slot exists. The constructor may still have stored null, so
    // the caller must check the data as well.
    if (!OB_SLOT(o, new_data)) return false;
    *data = o->ops->new_data(o);
    return true;
}
bool ob_KindNotify(DrawObject* o, uint32_t* flags, const void* args) {
    if (!OB_SLOT(o, on_notify)) return false;
    o->ops->on_notify(o, flags, args);
    // True means the kind has a handler, whatever that handler returned; ob_NotifyDirect then
    // skips the default.
    return true;
}
int ob_KindCopyData(DrawObject* dst, DrawObject* src, HashTable* map) {
    // The destination's table does the copying, so its ops must be set before this call.
    return OB_SLOT(dst, copy_data) ? dst->ops->copy_data(dst, src, map) : 0;
}
int ob_KindDrawOutline(DrawObject* o) { return OB_SLOT(o, draw_outline) ? o->ops->draw_outline(o) : 0; }

PathRecord* ob_ModelPath(DrawObject* o) {
    // There is no default outline. A missing slot is reported and gives null, which
    // ob_RebuildDevicePath takes as an object without a path.
    if (OB_SLOT(o, model_path)) return o->ops->model_path(o);
    char buf[64];
    std::snprintf(buf, sizeof buf, "NULL ops vector (%s)", "ref path");
    OB_REPORT("ob_class", buf);
    return nullptr;
}

int ob_ModelBounds(DrawObject* o, float box[4]) {
    if (OB_SLOT(o, model_bounds)) return o->ops->model_bounds(o, box);
    box[0] = box[1] = box[2] = box[3] = 0;
    return 0;
}

int ob_UpdatePath(DrawObject* o) {
    // The object must not be null here: the slot test fails for null and the default then reads
    // the object. The same holds for ob_DevicePath, ob_Bounds and ob_DropPath.
    if (OB_SLOT(o, update_path)) return o->ops->update_path(o);
    return ob_DefaultUpdatePath(o);
}

PathRecord* ob_DevicePath(DrawObject* o) {
    if (OB_SLOT(o, device_path)) return o->ops->device_path(o);
    return ob_DefaultDevicePath(o);
}

int ob_Bounds(DrawObject* o, float box[4]) {
    if (OB_SLOT(o, device_bounds)) return o->ops->device_bounds(o, box);
    return ob_DefaultBounds(o, box);
}

int ob_DropPath(DrawObject* o) {
    if (OB_SLOT(o, drop_path)) return o->ops->drop_path(o);
    return ob_DefaultDropPath(o);
}

int ob_Display(DrawObject* o, void* arg) {
    // An object without a table is refused here, unlike in most dispatchers, and the default is
    // used only when the table lacks the slot.
    if (!o || !o->ops) return -1;
    if (o->ops->display) return o->ops->display(o, arg);
    return ob_DefaultDisplay(o);
}

int ob_Undisplay(DrawObject* o) {
    if (OB_SLOT(o, undisplay)) return o->ops->undisplay(o);
    return o ? ob_DefaultUndisplay(o) : 0;
}

int ob_Lock(DrawObject* o) {
    if (OB_SLOT(o, lock)) return o->ops->lock(o);
    return ob_DefaultLock(o);
}

int ob_Unlock(DrawObject* o) {
    if (OB_SLOT(o, unlock)) return o->ops->unlock(o);
    return ob_DefaultUnlock(o);
}

int ob_DefaultLock(DrawObject* o) {
    if (o) o->flags |= OB_LOCKED;
    return 0;
}

int ob_DefaultUnlock(DrawObject* o) {
    if (o) o->flags &= ~OB_LOCKED;
    return 0;
}

int ob_Select(DrawObject* o, int force) {
    if (!o) return 0;
    // A locked object returns 0 as if nothing happened, unless force is set. ob_Deselect has no
    // such test, so an object locked while selected can still be deselected.
    if (!force && ob_IsLocked(o, LK_SELECTION)) return 0;
    if (OB_SLOT(o, select)) return o->ops->select(o);
    return 0;
}

int ob_Deselect(DrawObject* o) {
    if (OB_SLOT(o, deselect)) return o->ops->deselect(o);
    return 0;
}

// 1 for an object selected on its own, 0 for a member of a selected group.
int ob_DefaultSelect(DrawObject* o) {
    // The flag changes before the notification, so observers see the new state. The argument
    // points to a local variable and is valid only during the call.
    o->flags |= OB_SELECTED;
    int32_t on = 1;
    ob_Notify(o, NT_SELECT, &on);
    return (o->parent && (o->parent->flags & OB_SELECTED)) ? 0 : 1;
}

int ob_DefaultDeselect(DrawObject* o) {
    o->flags &= ~OB_SELECTED;
    int32_t off = 0;
    ob_Notify(o, NT_SELECT, &off);
    return 1;
}

int ob_NearestPoint(DrawObject* o, float x, float y) {
    if (OB_SLOT(o, nearest_point)) return o->ops->nearest_point(o, x, y);
    return 0;
}

int ob_RefPoint(DrawObject* o, int index, float* x, float* y) {
    if (OB_SLOT(o, ref_point)) return o->ops->ref_point(o, index, x, y);
    *x = *y = 0;
    return 0;
}

int ob_SetSmooth(DrawObject* o, int on) {
    if (!o || ob_IsLocked(o, LK_SMOOTH) || !OB_SLOT(o, set_smooth)) return 0;
    int rc = o->ops->set_smooth(o, on);
    // Observers hear of a reshape only when the kind reports success. A lock or a missing slot
    // returns 0 without a notification, and ob_SetClosed works the same way.
    if (rc == 0) ob_Notify(o, NT_RESHAPE);
    return rc;
}

int ob_SetClosed(DrawObject* o, int on) {
    if (!o || ob_IsLocked(o, LK_PATHCLOSE) || !OB_SLOT(o, set_closed)) return 0;
    int rc = o->ops->set_closed(o, on);
    if (rc == 0) ob_Notify(o, NT_RESHAPE);
    return rc;
}

int ob_SetPath(DrawObject* o, PathRecord* path) {
    if (!OB_SLOT(o, set_path)) return -1;
    o->ops->set_path(o, path);
    ob_Notify(o, NT_RESHAPE);
    // Marked here as well because a kind with its own on_notify replaces the default that would
    // set this flag.
    o->flags |= OB_DIRTY;
    return 0;
}

int ob_ConvertToPath(DrawObject* o, PathRecord* path) {
    if (!o) return -1;
    // An object that is already a path stays as it is, and the given path is not applied.
    if (o->kind == OB_KIND_PATH) return 0;
    if (!o->ops || !o->ops->free_data) return -1;
    // Instances that borrow this object's kind data get copies of their
    // own first: the data is about to be freed.
    if ((o->flags & OB_DATA_LENT) && !ob_OwnData(o)) return -1;
    // Borrowed kind data belongs to the lender: a borrower stops borrowing
    // instead of freeing it.
    if (o->flags & OB_DATA_BORROWED) ob_UnborrowData(o);
    else if (o->kind_data) o->ops->free_data(o);
    o->kind_data = nullptr;
    // The old data is gone by now, freed through the old table, so the switch can be made. A
    // failure below returns -1 with the object already of the path kind and without data.
    const ClassOps* ops = ob_ClassOps(OB_KIND_PATH);
    o->kind = OB_KIND_PATH;
    o->ops = ops;
    if (!ops || !ops->new_data) return -1;
    o->kind_data = ops->new_data(o);
    if (!o->kind_data) return -1;
    return ob_SetPath(o, path);
}

Ll2List* ob_Members(DrawObject* o) {
    if (OB_SLOT(o, members)) return o->ops->members(o, 6);
    return nullptr;
}

Ll2List* ob_MembersHead(DrawObject* o) {
    if (OB_SLOT(o, members)) return o->ops->members(o, 3);
    return nullptr;
}

int ob_AfterLoad(DrawObject* o, int mode) {
    if (OB_SLOT(o, after_load)) return o->ops->after_load(o, mode);
    return 0;
}

int ob_IsLocked(DrawObject* o, uint32_t bits) {
    if (!o) return 0;
    uint32_t word = 0;
    // The lock attributes are asked first, and any one of the requested bits is enough.
    if (ob_GetAttr(o, AT_LOCK_QUERY, 0xffffffffu, &word, AT_END) == 0 && (word & bits)) return 1;
    // The object's own lock flag covers the requested bits outside 0x1c0. A query for 0x40 alone
    // is not locked by it, while 0x41 is, because 0x01 remains after the mask.
    if ((o->flags & OB_LOCKED) && (bits & ~0x1c0u)) return 1;
    return 0;
}

// ---- geometry caches ------------------------------------------------------------------

int ob_RebuildDevicePath(DrawObject* o) {
    if (!o->path_cache) {
        o->path_cache = static_cast<DevicePathCache*>(glx_MemTryAllocZeroed(sizeof(DevicePathCache)));
        if (!o->path_cache) return -1;
    }
    // The old path is freed and its pointer cleared before the new one is made, so a failure
    // leaves an empty cache and not a freed pointer.
    path_Free(o->path_cache->path);
    o->path_cache->path = nullptr;
    PathRecord* model = ob_ModelPath(o);
    if (model) {
        // The transformed path belongs to the cache and is freed with it; the model path is not
        // freed here. An object without a model path counts as success with an empty cache.
        o->path_cache->path = path_Transform(model, o->matrix);
        if (!o->path_cache->path) return -1;
        path_BBox(o->path_cache->path, o->path_cache->bounds);
    }
    return 0;
}

int ob_DefaultUpdatePath(DrawObject* o) {
    if (!(o->flags & OB_DIRTY)) return 0;
    if (ob_RebuildDevicePath(o) != 0) return -1;
    // Cleared only after a successful rebuild, so a failed one is tried again on the next call.
    o->flags &= ~OB_DIRTY;
    return 0;
}

PathRecord* ob_DefaultDevicePath(DrawObject* o) {
    // Builds the path when there is none but does not look at OB_DIRTY. A caller that needs the
    // current shape runs ob_UpdatePath first.
    if (!o->path_cache || !o->path_cache->path) ob_RebuildDevicePath(o);
    return o->path_cache ? o->path_cache->path : nullptr;
}

int ob_DefaultBounds(DrawObject* o, float box[4]) {
    // This makes sure a cache exists; the next line refreshes it through the kind's own update
    // when the object is dirty. If no cache could be made, the box is all zero and the result is
    // still 0.
    ob_DefaultDevicePath(o);
    if (o->flags & OB_DIRTY) ob_UpdatePath(o);
    if (o->path_cache) {
        std::memcpy(box, o->path_cache->bounds, sizeof(float) * 4);
    } else {
        box[0] = box[1] = box[2] = box[3] = 0;
    }
    return 0;
}

int ob_DefaultDropPath(DrawObject* o) {
    if (o->path_cache) {
        path_Free(o->path_cache->path);
        glx_MemFree(o->path_cache);
        o->path_cache = nullptr;
    }
    return 0;
}

int ob_VisibleBounds(DrawObject* o, float box[4]) {
    // A displayed object that keeps its own bounds answers with them: they
    // cover all it paints (side faces, shadow, line ends), brought up to
    // date first.
    const auto* shown = o ? static_cast<const uint32_t*>(o->display_record) : nullptr;
    if (shown && (*shown & SI_BOUNDS)) {
        ob_UpdateDisplay(o);
        // If the display cannot give a box, the bounds are worked out from the geometry below.
        if (ob_DisplayBox(o, box) == 0) return 0;
    }
    if (ob_Bounds(o, box) != 0) return -1;
    RenderAttrs* r = nullptr;
    if (ob_GetAttr(o, AT_RENDER, &r, AT_END) != 0 || !r) return -1;
    float w = r->line_width;
    // Grows each side by the full line width: box 10, 10, 50, 30 with width 2 becomes 8, 8, 52,
    // 32.
    if (w > 0) {
        box[0] -= w;
        box[1] -= w;
        box[2] += w;
        box[3] += w;
    }
    if (r->shadow_on) {
        int32_t dx = int32_t(r->shadow.dx), dy = int32_t(r->shadow.dy);
        // The box grows only towards the shadow, by whole units with the fraction cut off.
        // Continuing with 8, 8, 52, 32, an offset of 5 and -3 gives 8, 5, 57, 32.
        if (dx < 0) box[0] += dx; else box[2] += dx;
        if (dy < 0) box[1] += dy; else box[3] += dy;
    }
    if (r->arrow_flags & 0x3) {
        box[2] += 30;
        box[3] += 30;
        box[1] -= 30;
    }
    return 0;
}

int ob_MeetsRect(DrawObject* o, const float rect[4]) {
    float b[4];
    if (o && o->display_record) ob_UpdateDisplay(o);
    if (ob_Bounds(o, b) != 0) return 0;
    // Touching edges count as meeting: 0, 0, 10, 10 and 10, 0, 20, 5 share the line x = 10 and
    // give 1.
    return b[0] <= rect[2] && rect[0] <= b[2] && b[1] <= rect[3] && rect[1] <= b[3];
}

RectList* ob_BoundsList(Ll2List* list) {
    if (!list) return nullptr;
    RectList* rl = rlist_create();
    if (!rl) return nullptr;
    for (Ll2Node* n = list->head; n; n = n->next) {
        float b[4];
        // One failure discards the whole list, so the caller never gets a partial one. An empty
        // input gives an empty list, a null input gives null.
        if (ob_Bounds(static_cast<DrawObject*>(n->data), b) != 0) {
            rlist_destroy(rl);
            return nullptr;
        }
        if (rlist_add(rl, b[0], b[1], b[2], b[3]) != 0) {
            rlist_destroy(rl);
            return nullptr;
        }
    }
    return rl;
}

DrawObject* ob_DataLender(DrawObject* o) {
    // Follows a chain of loans to the object that owns the data: if C borrows from B and B from A,
    // the answer is A. An object that borrows nothing is its own answer, and the guard ends a
    // circular chain.
    for (int guard = 0; o && (o->flags & OB_DATA_BORROWED) && o->data_lender && guard < 1000;
         guard++)
        o = o->data_lender;
    return o;
}

DrawObject* ob_AttrLender(DrawObject* o) {
    for (int guard = 0; o && (o->flags & OB_ATTRS_BORROWED) && o->attr_lender && guard < 1000;
         guard++)
        o = o->attr_lender;
    return o;
}

int ob_HasSelectedAncestor(const DrawObject* o) {
    int guard = 0;
    // Starts at the parent, so the object's own selection does not count. The guard ends the walk
    // if the parent links form a loop.
    for (const DrawObject* p = o ? o->parent : nullptr; p && guard < 10000; p = p->parent, guard++)
        if (p->flags & OB_SELECTED) return 1;
    return 0;
}

Ll2List* ob_ListResize(Ll2List* list, int n, int shrink, Ll2Fn callback) {
    if (n < 0) return nullptr;
    if (!list) {
        list = ll2_create();
        if (!list) return nullptr;
    }
    // New places hold null items: growing from 3 to 5 appends two. A failed append returns null
    // while the caller's list still exists, so the old pointer should be kept until the result is
    // checked.
    while (list->count < n)
        if (!ll2_append(list, nullptr)) return nullptr;
    // Without shrink a longer list is returned at its full length. With it, the nodes from
    // position n to the end go, and the callback is handed on for their items.
    if (list->count > n && shrink) {
        Ll2Node* first = ll2_nth(list, n);
        ll2_remove_range(list, first, nullptr, callback, nullptr);
    }
    return list;
}
