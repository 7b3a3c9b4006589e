// vr_vrect.cpp - Vrects, their operation vector and properties, and Vrect
// managers with their check-out cache.
//
// Invariants: a Vrect in a manager refers to the manager's object
// manager; every object of a Vrect's list has the Vrect's observer on it
// and its list_node pointing at its node.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/ob_internal.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"

namespace {

// The drawing model's own operations; an editor brings its own table
// (vr_NewWithOps).
const VrectOps g_ops = {
    .copy_vrect = vr_CopyOp,
    .destroy_vrect = vr_DestroyOp,
    .attach_edit_state = nullptr,
    .detach_edit_state = nullptr,
    .begin_editing = nullptr,
    .end_editing = nullptr,
    .load_stream = vr_LoadStream,
    .store_objects = vr_StoreObjects,
    .copy_selection = nullptr,
    .paste_clipboard = nullptr,
    .add_objects = vr_AddObjectsOp,
};

// Borrowed, not owned: vr_SetCurrent only stores the pointer, and vr_DestroyOp clears it when that
// Vrect goes.
Vrect* g_current = nullptr;
// The table new and read Vrects get (process-wide, set once by the
// editor's start-up).
const VrectOps* g_new_ops = &g_ops;

// The world rectangle is eleven times the page rectangle both ways: 612 * 11 = 6732 and 792 * 11 =
// 8712.
const float kWorld[4] = {0, 0, 6732, 8712};
const float kPage[4] = {0, 0, 612, 792};

// Copies the member pointers out of the hash set, so callers can add, remove or destroy members
// while looping without disturbing a walk in progress. A null manager, or one whose set was not
// made yet, gives an empty vector. The pointers are borrowed and go stale if a member is destroyed
// meanwhile.
std::vector<Vrect*> members_of(const VrectManager* m) {
    std::vector<Vrect*> v;
    if (!m || !m->members) return v;
    hash_walk(m->members,
              [](void* item, void* user) {
                  static_cast<std::vector<Vrect*>*>(user)->push_back(static_cast<Vrect*>(item));
                  return 0;
              },
              &v);
    return v;
}

}  // namespace

const VrectOps* vr_Ops() { return g_new_ops; }
const VrectOps* vr_ModelOps() { return &g_ops; }
// Changes only what later Vrects get; existing ones keep the table stored in their ops field. Null
// falls back to g_ops, so g_new_ops is never null.
void vr_SetOps(const VrectOps* ops) { g_new_ops = ops ? ops : &g_ops; }

int vr_Printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int rc = glx_DebugVStdio(glx_DebugStderr(), fmt, ap);
    va_end(ap);
    return rc;
}

// A macro rather than a function, so that __LINE__ gives the place of the message and not of a
// helper.
#define VR_MSG(src, text) vr_Printf("qve vr: in %s at %d, %s\n", (src), __LINE__, (text))

// ---- creation, copy, destruction ----------------------------------------------------

void vr_Init(Vrect* v) {
    v->flags = 0;
    std::memcpy(v->world, kWorld, sizeof v->world);
    std::memcpy(v->page, kPage, sizeof v->page);
    path_Free(v->clip);
    v->clip = nullptr;
}

Vrect* vr_New(VrectManager* m) { return vr_NewWithOps(m, g_new_ops); }

// In a manager, the Vrect borrows the manager's property record and object manager, and its
// attribute set is made from the manager's. Without one it gets its own properties and an
// attribute set made from no other, and obm stays null. Returns null on failure, with nothing left
// registered in the manager.
Vrect* vr_NewWithOps(VrectManager* m, const VrectOps* ops) {
    auto* v = static_cast<Vrect*>(glx_MemTryAllocZeroed(sizeof(Vrect)));
    if (!v) return nullptr;
    vr_Init(v);
    v->ops = ops;
    if (m) {
        if (vr_mgr_Add(m, v) != 0) {
            glx_MemFree(v);
            return nullptr;
        }
        // The result is not checked here: if the record could not be made, props is null and the
        // common test below undoes the creation.
        vr_mgr_EnsureProps(m);
        v->props = m->props;
        v->attrs = ob_AttrSetNewNamed(m->attrs, "frame default", v);
        v->obm = m->obm;
    } else {
        v->props = vr_DefaultProps();
        v->attrs = ob_AttrSetNewNamed(nullptr, "frame default", v);
    }
    v->objects = ll2_create();
    if (!v->props || !v->attrs || !v->objects) {
        // The Vrect must leave the member set before its memory is freed, or the manager would
        // keep a dangling address.
        if (m) vr_mgr_Remove(m, v);
        // Bit 0x2 marks a record borrowed from the manager, which other members may be using, so
        // only a private one is freed.
        if (v->props && !(v->props->flags & 0x2)) vr_FreeProps(v->props);
        if (v->attrs) ob_AttrSetRelease(v->attrs, v);
        if (v->objects) ll2_destroy(v->objects, nullptr, nullptr);
        glx_MemFree(v);
        return nullptr;
    }
    return v;
}

Vrect* vr_Copy(Vrect* v, VrectManager* m) {
    if (!v || !v->ops || !v->ops->copy_vrect) return nullptr;
    return v->ops->copy_vrect(v, m);
}

// Returns 0 when there was nothing to stop. A Vrect that is being edited gives -1 while it is in
// use or when its table has no end_editing, as with the model's own table; otherwise the editor's
// operation decides.
int vr_StopEditing(Vrect* v) {
    if (!(v->flags & VR_EDITING)) return 0;
    if ((v->flags & VR_IN_USE) || !v->ops || !v->ops->end_editing) return -1;
    return v->ops->end_editing(v);
}

// Editing has to end before the state it works on is detached, so a refusal from vr_StopEditing
// leaves the edit state attached.
int vr_DropEditState(Vrect* v) {
    if (!(v->flags & VR_EDIT_ATTACHED)) return 0;
    if (vr_StopEditing(v) != 0 || !v->ops || !v->ops->detach_edit_state) return -1;
    return v->ops->detach_edit_state(v);
}

int vr_Deactivate(Vrect* v) {
    // Called here as well as inside vr_DropEditState, because that one returns at once when no
    // edit state is attached and would miss a Vrect with only VR_EDITING set.
    if (vr_StopEditing(v) != 0) return -1;
    return vr_DropEditState(v) != 0 ? -1 : 0;
}

// The result tells which step refused. If editing cannot stop, -1 becomes -3; if the edit state
// cannot be detached, -1 becomes -2; a missing destroy operation gives -1. In these cases the
// Vrect still exists and the caller still has it. Null counts as destroyed.
int vr_Destroy(Vrect* v) {
    if (!v) return 0;
    int r = vr_StopEditing(v);
    if (r != 0) return r - 2;
    r = vr_DropEditState(v);
    if (r != 0) return r - 1;
    if (!v->ops || !v->ops->destroy_vrect) return -1;
    return v->ops->destroy_vrect(v);
}

int32_t vr_SetEditorWord(Vrect* v, int32_t word) {
    if (!v) return 0;
    int32_t old = v->editor_words[2];
    v->editor_words[2] = word;
    return old;
}

// Builds an independent drawing in the target manager, or with an object manager of its own when m
// is null. The record is filled before the objects are copied, because the copies are entered into
// v->obm and observed by v.
Vrect* vr_CopyOp(Vrect* src, VrectManager* m) {
    auto* v = static_cast<Vrect*>(glx_MemTryAllocZeroed(sizeof(Vrect)));
    if (!v) return nullptr;
    v->ops = src->ops ? src->ops : g_new_ops;
    bool own_obm = false;
    if (m) {
        if (vr_mgr_Add(m, v) != 0) {
            glx_MemFree(v);
            return nullptr;
        }
        v->obm = m->obm;
    } else {
        v->obm = obm_New();
        if (!v->obm) {
            glx_MemFree(v);
            return nullptr;
        }
        v->obm->obm_flags &= ~0x1u;
        own_obm = true;
    }
    (void)own_obm;
    // Has to come before the page, clip and flags are taken from the source, since it resets them
    // to the defaults.
    vr_Init(v);
    std::memcpy(v->world, src->world, sizeof v->world);
    std::memcpy(v->page, src->page, sizeof v->page);
    if (src->clip) v->clip = path_Copy(src->clip);
    // vr_CopyProps clears the shared bit, so even a copy of a manager's record belongs to this
    // Vrect and is freed with it.
    v->props = src->props ? vr_CopyProps(src->props) : vr_DefaultProps();
    v->attrs = ob_AttrSetNewNamed(src->attrs, src->attrs ? src->attrs->name : "frame default", v);
    // Edit state is not copied, so the bits claiming it must go too; otherwise destroying the copy
    // would ask the editor to end an editing session it never began.
    v->flags = src->flags & ~(VR_EDIT_ATTACHED | VR_EDITING);
    v->objects = ll2_create();
    if (!v->props || !v->attrs || !v->objects) {
        vr_DestroyOp(v);
        return nullptr;
    }
    if (src->objects && src->objects->count > 0) {
        Ll2List* copies = ob_CopyList(src->objects, v->obm);
        if (!copies) return v;
        // This makes new nodes in the Vrect's list and points each copy's list_node at them. The
        // temporary list can then be destroyed below with no callbacks, which leaves the objects
        // alive.
        vr_ListAppendObjects(v->objects, copies);
        for (Ll2Node* n = copies->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            vr_ObserveObject(o, v);
            // With a shared object manager the copies can go on using the same lenders and only
            // need to observe them. With a different one, their attachments are rebound from the
            // source's manager to the new one.
            if (v->obm == src->obm) ob_ObserveLendersAfterRead(o);
            else att_RebindObject(o, v->obm, src->obm);
        }
        ll2_destroy(copies, nullptr, nullptr);
    }
    return v;
}

// Also serves half-built Vrects from vr_CopyOp, so each part may be null. Objects go before the
// object manager they are entered in, and the manager is consulted while v->manager is still
// valid.
int vr_DestroyOp(Vrect* v) {
    path_Free(v->clip);
    v->clip = nullptr;
    if (v->attrs) ob_AttrSetRelease(v->attrs, v);
    v->attrs = nullptr;
    vr_DestroyObjects(v);
    // An object manager that is also the manager's serves the other members, so only one of the
    // Vrect's own is destroyed.
    if (v->obm && !(v->manager && v->manager->obm == v->obm)) obm_Destroy(v->obm);
    v->obm = nullptr;
    if (v->manager) vr_mgr_Remove(v->manager, v);
    if (v->props && !(v->props->flags & 0x2)) vr_FreeProps(v->props);
    glx_MemFree(v);
    // Only the address is compared; clearing it keeps vr_Current from handing out the freed
    // record.
    if (g_current == v) g_current = nullptr;
    return 0;
}

// ---- geometry ------------------------------------------------------------------------

void vr_PageSize(const Vrect* v, float* w, float* h) {
    *w = v->page[2] - v->page[0];
    *h = v->page[3] - v->page[1];
}

// Keeps the page's origin and moves the far corner: with an origin of (10, 20), a size of 100 by
// 200 puts the corner at (110, 220).
void vr_SetPageSize(Vrect* v, float w, float h) {
    v->page[2] = v->page[0] + w;
    v->page[3] = v->page[1] + h;
    v->flags |= VR_PAGE_DEFINED;
}

// The path is copied, so the caller keeps its own. It must not be the Vrect's current clip, which
// is freed before the copy is made. Null asks for a rectangle of the page's size placed at zero:
// page {10, 20, 110, 220} gives {0, 0, 100, 200}. Returns -1 when no clip could be made, and the
// Vrect then has none.
int vr_SetClipPath(Vrect* v, const PathRecord* path) {
    path_Free(v->clip);
    v->clip = nullptr;
    if (path) {
        v->clip = path_Copy(path);
    } else {
        float w, h;
        vr_PageSize(v, &w, &h);
        float r[4] = {0, 0, w, h};
        v->clip = path_NewRect(r);
    }
    v->flags |= VR_PAGE_DEFINED;
    return v->clip ? 0 : -1;
}

// A clip path takes precedence over the page rectangle. Without one the answer starts at zero
// whatever the page's origin: the default page gives {0, 0, 612, 792}.
void vr_PageBounds(const Vrect* v, float out[4]) {
    if (v->clip) {
        path_BBox(v->clip, out);
        return;
    }
    float w, h;
    vr_PageSize(v, &w, &h);
    out[0] = 0;
    out[1] = 0;
    out[2] = w;
    out[3] = h;
}

// Averages the corners instead of halving the size, because a clip need not start at zero: bounds
// {100, 100, 300, 200} have their centre at (200, 150), while the default page gives (306, 396).
void vr_PageCentre(const Vrect* v, float* x, float* y) {
    float b[4];
    vr_PageBounds(v, b);
    *x = (b[0] + b[2]) / 2;
    *y = (b[1] + b[3]) / 2;
}

// Measures the clip's bounding box when there is one, so it can differ from vr_PageSize, which
// looks only at the page rectangle.
void vr_PageExtent(const Vrect* v, float* w, float* h) {
    float b[4];
    vr_PageBounds(v, b);
    *w = b[2] - b[0];
    *h = b[3] - b[1];
}

// ---- objects -----------------------------------------------------------------------------

int vr_AddObjects(Vrect* v, Ll2List* objects, int enter) {
    if (!v || !v->ops || !v->ops->add_objects) return -1;
    return v->ops->add_objects(v, objects, enter);
}

// With enter set, the objects are first registered in the Vrect's object manager, if it has one.
// They then get nodes in the Vrect's list and its observer, which the destruction path relies on.
// The passed list keeps its own nodes and stays the caller's, but each object's list_node now
// points into the drawing.
int vr_AddObjectsOp(Vrect* v, Ll2List* objects, int enter) {
    if (!v) return -1;
    if (enter && v->obm)
        for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next)
            obm_Add(v->obm, static_cast<DrawObject*>(n->data));
    if (!v->objects) {
        v->objects = ll2_create();
        if (!v->objects) return -1;
    }
    vr_ListAppendObjects(v->objects, objects);
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next)
        vr_ObserveObject(static_cast<DrawObject*>(n->data), v);
    return 0;
}

namespace {
void (*g_object_gone)(Vrect*, DrawObject*) = nullptr;
}

void vr_SetObjectGone(void (*gone)(Vrect*, DrawObject*)) { g_object_gone = gone; }

// Keeps the list free of dead objects whoever destroys them. It acts only on a destroy notice
// without NT_MEMBER. The hook runs first, while the object is still linked, so the editor can look
// it up in the drawing; then the node is removed and list_node cleared.
void vr_ObjectObserver(DrawObject* o, void* data, uint32_t flags, const void*) {
    auto* v = static_cast<Vrect*>(data);
    if ((flags & NT_DESTROY) && !(flags & NT_MEMBER) && g_object_gone) g_object_gone(v, o);
    if ((flags & NT_DESTROY) && !(flags & NT_MEMBER) && o->list_node && v->objects) {
        ll2_remove(v->objects, o->list_node, nullptr, nullptr);
        o->list_node = nullptr;
    }
}

int vr_ObserveObject(DrawObject* o, Vrect* v) { return ob_AddObserver(o, v, vr_ObjectObserver); }

// A failure does not stop the walk: the remaining objects are still observed, and -1 is reported
// at the end.
int vr_ObserveObjects(Vrect* v) {
    int rc = 0;
    for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next)
        if (vr_ObserveObject(static_cast<DrawObject*>(n->data), v) != 0) rc = -1;
    return rc;
}

int vr_mgr_ObserveAll(VrectManager* m) {
    for (Vrect* v : members_of(m)) vr_ObserveObjects(v);
    return 0;
}

int vr_DestroyObjects(Vrect* v) {
    if (!v->objects) return 0;
    // ob_Destroy sets off vr_ObjectObserver, which removes the node from this list, so a saved
    // next pointer could not be relied on. Starting from the head each time works however many
    // nodes have gone.
    while (v->objects->head) {
        Ll2Node* first = v->objects->head;
        auto* o = static_cast<DrawObject*>(first->data);
        ob_Destroy(o);
        // Covers an object whose observer did not unlink it, for example one without a list_node.
        // Without this the same head would come round again and be destroyed twice.
        if (v->objects->head == first) ll2_remove(v->objects, first, nullptr, nullptr);
    }
    ll2_destroy(v->objects, nullptr, nullptr);
    v->objects = nullptr;
    return 0;
}

Ll2List* vr_ListNew() { return ll2_create(); }

int vr_ListFree(Ll2List* list) {
    if (!list) return 0;
    return ll2_destroy(list, nullptr, nullptr);
}

// Leaves o->list_node as it is, unlike vr_ListAppendObjects. On a Vrect's own list the caller must
// set it to the returned node, or the observer cannot unlink the object later.
Ll2Node* vr_ListInsertAfter(Ll2List* list, Ll2Node* node, DrawObject* o) {
    return list ? ll2_insert(list, node, o) : nullptr;
}

Ll2Node* vr_ListInsertBefore(Ll2List* list, Ll2Node* node, DrawObject* o) {
    if (!list) return nullptr;
    // Before a node means after its predecessor. A null node stands for the end of the list, so
    // the object is placed after the tail.
    return ll2_insert(list, node ? node->prev : list->tail, o);
}

int vr_ListRemove(Ll2List* list, Ll2Node* node) {
    if (!list || !node) return -1;
    return ll2_remove(list, node, nullptr, nullptr);
}

int vr_ListSetData(Ll2List* list, Ll2Node* node, DrawObject* o) {
    if (!list || !node) return -1;
    node->data = o;
    return 0;
}

// The results of fn are ignored, so it cannot end the walk early. The next pointer is read after
// the call, so fn must not remove the node it is visiting.
int vr_ListForEach(Ll2List* list, int (*fn)(DrawObject*, void*), void* user) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) fn(static_cast<DrawObject*>(n->data), user);
    return 0;
}

int vr_ListForEachNode(Ll2List* list, int (*fn)(DrawObject*, void*, Ll2Node*), void* user) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
        fn(static_cast<DrawObject*>(n->data), user, n);
    return 0;
}

// Adds new nodes for the same objects and moves each list_node to the new one; the source list is
// unchanged. The two lists must differ, since appending to the list being walked would keep
// extending it. If a node cannot be made, the result is -1 and those already appended stay.
int vr_ListAppendObjects(Ll2List* list, Ll2List* objects) {
    if (!list) return -1;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        Ll2Node* node = ll2_append(list, o);
        if (!node) return -1;
        if (o) o->list_node = node;
    }
    return 0;
}

Ll2Node* vr_ListFind(Ll2List* list, const DrawObject* o) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
        if (n->data == o) return n;
    return nullptr;
}

// ---- properties -------------------------------------------------------------------------

VrectProps* vr_DefaultProps() {
    // The flags start at 0, so the record is private until vr_mgr_EnsureProps marks it as shared.
    auto* p = static_cast<VrectProps*>(glx_MemTryAllocZeroed(sizeof(VrectProps)));
    if (!p) return nullptr;
    *p = VrectProps{0, 0.01f, 1.0f, 10.0f, 15.0f, 10.0f, 10.0f, {9.0f, 9.0f}, 3, {50.0f, 50.0f},
                    128, 0, 8};
    return p;
}

VrectProps* vr_CopyProps(const VrectProps* src) {
    auto* p = static_cast<VrectProps*>(glx_MemTryAllocZeroed(sizeof(VrectProps)));
    if (!p) return nullptr;
    *p = *src;
    // A manager's record has flags 0x3 and its copy gets 0, so the tests for 0x2 treat the copy as
    // owned by its Vrect.
    p->flags &= ~0x3u;
    return p;
}

void vr_FreeProps(VrectProps* p) { glx_MemFree(p); }

// Does nothing if the record is already private. A shared one is replaced by a copy but not freed,
// as the manager still owns it. On failure the result is -1 and the Vrect keeps what it had.
int vr_OwnProps(Vrect* v) {
    if (v->props && !(v->props->flags & 0x2)) return 0;
    VrectProps* p = v->props ? vr_CopyProps(v->props) : vr_DefaultProps();
    if (!p) return -1;
    v->props = p;
    return 0;
}

// ---- manager membership -------------------------------------------------------------------

VrectManager* vr_Manager(const Vrect* v) { return v ? v->manager : nullptr; }

// Membership changes first, then the object managers are brought together. If only the Vrect has
// one, the manager takes it up; if only the manager has one, the Vrect uses it; if both do, the
// Vrect's contents are merged into the manager's. Moving to the current manager still does this
// second part.
int vr_MoveToManager(VrectManager* m, Vrect* v) {
    if (!m || !v) return -1;
    VrectManager* old = v->manager;
    if (old != m) {
        if (old) {
            // vr_mgr_Remove ignores a Vrect whose manager field is null, so the field is cleared
            // only afterwards.
            vr_mgr_Remove(old, v);
            v->manager = nullptr;
        }
        // Gives up the old manager's shared property record, which goes away with that manager.
        vr_OwnProps(v);
        vr_mgr_Add(m, v);
    }
    if (v->obm == m->obm) return 0;
    if (v->obm) {
        if (m->obm) {
            att_Merge(m->obm, v->obm);
            obm_MergeNamed(m->obm, v->obm);
            obm_MoveAll(m->obm, v->obm);
            // An object manager that the old Vrect manager still refers to is kept; only one the
            // Vrect had for itself ends here.
            if (!(old && old->obm == v->obm)) {
                // The named objects now live in the target: they are
                // unregistered here so that the merged manager's end does
                // not destroy them.
                obm_ForgetNamed(v->obm);
                obm_Destroy(v->obm);
            }
        } else {
            // From here on the object manager counts as shared, so vr_DestroyOp no longer destroys
            // it with this Vrect.
            m->obm = v->obm;
            return 0;
        }
    }
    v->obm = m->obm;
    return 0;
}

// Leaves the Vrect with its objects but without a manager or object manager. Properties become
// private, objects are taken out of the object manager they were entered in, and the attribute set
// is replaced. Calling it on a Vrect without a manager does nothing.
int vr_Detach(Vrect* v) {
    if (!v || !v->manager) return 0;
    vr_mgr_Remove(v->manager, v);
    v->manager = nullptr;
    vr_OwnProps(v);
    for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o && o->manager) obm_Remove(o->manager, o);
    }
    v->obm = nullptr;
    // Made from no other set, unlike the one vr_NewWithOps makes in a manager. It is created
    // before the old one is released, so a failed allocation leaves the Vrect with its old
    // attributes.
    AttrSet* fresh = ob_AttrSetNewNamed(nullptr, "frame default", v);
    if (fresh) {
        if (v->attrs) ob_AttrSetRelease(v->attrs, v);
        v->attrs = fresh;
    }
    return 0;
}

void vr_SetCurrent(Vrect* v) { g_current = v; }
Vrect* vr_Current() { return g_current; }

// ---- the manager ---------------------------------------------------------------------------

int vr_mgr_EnsureProps(VrectManager* m) {
    if (m->props) return 0;
    m->props = vr_DefaultProps();
    if (!m->props) return -1;
    m->props->flags |= 0x3;
    return 0;
}

VrectManager* vr_mgr_New() {
    auto* m = static_cast<VrectManager*>(glx_MemTryAllocZeroed(sizeof(VrectManager)));
    if (!m) return nullptr;
    if (vr_mgr_EnsureProps(m) != 0 ||
        !(m->attrs = ob_AttrSetNewNamed(nullptr, "global default", m))) {
        vr_FreeProps(m->props);
        glx_MemFree(m);
        return nullptr;
    }
    m->flags = 0x1;
    return m;
}

void vr_mgr_Destroy(VrectManager* m) {
    if (!m) return;
    if (m->members && m->members->count > 0) {
        vr_Printf("qve vr: in %s at %d, %s\n", "vr_mgr", __LINE__, "Vrects left in manager .. destroying");
        // Each member leaves the set as it is destroyed, so the set is
        // walked from a snapshot.
        for (Vrect* v : members_of(m)) {
            // Destroying one member may have removed another, leaving a stale pointer in the
            // snapshot. The lookup is by address, so the pointer is checked without being read
            // through.
            if (!hash_find(m->members, v, nullptr)) continue;
            if (vr_Destroy(v) != 0) {
                vr_mgr_Remove(m, v);
                v->manager = nullptr;
            }
        }
    }
    // The shared parts go only after the members, whose destruction reads the manager's obm and
    // the flags of the shared properties and takes them out of the set and cache.
    if (m->cache) lru_destroy(m->cache, nullptr, nullptr);
    if (m->members) hash_destroy(m->members, nullptr, nullptr);
    if (m->attrs) ob_AttrSetRelease(m->attrs, m);
    vr_FreeProps(m->props);
    glx_MemFree(m);
}

// Makes the set on first use and records the manager in the Vrect; properties, attributes and
// object manager are left to the caller. A null or duplicate Vrect is reported but returns 0, so 0
// does not prove that something was added.
int vr_mgr_Add(VrectManager* m, Vrect* v) {
    if (!m) return -1;
    if (!v) {
        VR_MSG("vr_mgr", "vr manager will not accept null vr");
        return 0;
    }
    if (!m->members) {
        m->members = hash_create(3, ob_HashPointer, ob_PointerEqual);
        if (!m->members) {
            VR_MSG("vr_mgr", "Failed to create vr manager list");
            return -1;
        }
    }
    if (hash_find(m->members, v, nullptr)) {
        VR_MSG("vr_mgr", "vr already exists in manager");
        return 0;
    }
    if (hash_add(m->members, v, nullptr) != 0) {
        VR_MSG("vr_mgr", "Failed to add vr to manager");
        return -1;
    }
    v->manager = m;
    return 0;
}

// Returns -1 only when the Vrect names a manager but is missing from this set. It does not clear
// v->manager, so a caller that keeps the Vrect alive must do that afterwards.
int vr_mgr_Remove(VrectManager* m, Vrect* v) {
    if (!m || !m->members) return 0;
    if (!v) {
        VR_MSG("vr_mgr", "vr manager will not accept NULL vr");
        return 0;
    }
    if (!v->manager) return 0;
    if (!hash_find(m->members, v, nullptr)) {
        VR_MSG("vr_mgr", "vr mgr does not contain vr (remove)\n");
        return -1;
    }
    hash_remove(m->members, v, nullptr, nullptr);
    // The cache holds bare pointers too: an entry left behind could later be deactivated after its
    // Vrect was freed.
    if (m->cache) lru_remove(m->cache, v, nullptr, nullptr);
    return 0;
}

ObjectManager* vr_mgr_ObjectManager(const VrectManager* m) { return m ? m->obm : nullptr; }
VrectProps* vr_mgr_Props(const VrectManager* m) { return m ? m->props : nullptr; }
AttrSet* vr_mgr_AttrSet(const VrectManager* m) { return m ? m->attrs : nullptr; }
// Replaces the whole word, so bit 0x1 from vr_mgr_New is lost unless it is passed again.
void vr_mgr_SetFlags(VrectManager* m, uint32_t flags) {
    if (m) m->flags = flags;
}
int vr_mgr_Nop() { return 0; }
uint32_t vr_mgr_Count(const VrectManager* m) { return m && m->members ? m->members->count : 0; }

// Walks a snapshot, so fn may remove the Vrect it is given, but it must not destroy one that is
// still to come.
void vr_mgr_ForEach(VrectManager* m, void (*fn)(Vrect*, void*), void* user) {
    for (Vrect* v : members_of(m)) fn(v, user);
}

int vr_mgr_Dump(FILE* stream, VrectManager* m) {
    if (!stream) stream = glx_DebugStderr();
    if (!m || !m->members) glx_DebugStdio(stream, "vr mgr collection is NULL\n");
    else glx_DebugStdio(stream, "vr mgr collection size = %d\n", int(m->members->count));
    return 0;
}

// Brings the members under one new object manager, which also becomes the manager's. The old ones
// are collected first and destroyed only after merging, because several Vrects may share one.
int vr_mgr_MergeObjectManagers(VrectManager* m) {
    if (!m) return -1;
    ObjectManager* fresh = obm_New();
    if (!fresh) return -1;
    fresh->obm_flags &= ~0x1u;
    std::vector<ObjectManager*> distinct;
    for (Vrect* v : members_of(m)) {
        // Keeps each object manager once, so it is not destroyed twice. With members on A, A, B
        // and the manager on M, the list becomes A, B and then M, which is added after the loop.
        bool seen = v->obm == nullptr || v->obm == m->obm;
        for (ObjectManager* d : distinct) seen = seen || d == v->obm;
        if (!seen) distinct.push_back(v->obm);
    }
    if (m->obm) distinct.push_back(m->obm);
    for (ObjectManager* d : distinct) {
        obm_Merge(fresh, d);
        // The named objects now belong to the merged manager and must be unregistered here, or
        // destroying the old one would take them along.
        obm_ForgetNamed(d);
        obm_Destroy(d);
    }
    for (Vrect* v : members_of(m)) {
        v->obm = fresh;
        vr_ObserveObjects(v);
    }
    m->obm = fresh;
    return 0;
}

// ---- check-out cache ---------------------------------------------------------------------------

namespace {
// Tells the cache which Vrects may give up their place: one in use must keep its edit state.
int not_in_use(void* item, void*) { return (static_cast<Vrect*>(item)->flags & VR_IN_USE) ? 0 : 1; }
int deactivate(void* item, void*) {
    vr_Deactivate(static_cast<Vrect*>(item));
    return 0;
}
}  // namespace

// Keeps up to five Vrects active between uses; making room for another deactivates one that is not
// in use. Returns 0 when the Vrect is cached, was cached already or caching is off (bit 0x2 or no
// manager), 1 when it could not be inserted, and -1 when the cache could not be made.
int vr_mgr_CheckOut(VrectManager* m, Vrect* v) {
    if (!m || (m->flags & 0x2)) return 0;
    if (!m->cache) {
        m->cache = lru_create(5, ob_HashPointer, ob_PointerEqual);
        if (!m->cache) return -1;
    }
    if (lru_find(m->cache, v, nullptr)) return 0;
    return lru_insert(m->cache, v, not_in_use, deactivate, nullptr) == 0 ? 0 : 1;
}

// A cached Vrect stays active, so the next check-out finds its edit state ready. An uncached one
// is deactivated at once. Being in use is only reported, but vr_Deactivate then fails with -1 if
// it is also being edited.
int vr_mgr_CheckIn(VrectManager* m, Vrect* v) {
    if (m && !(m->flags & 0x2) && m->cache && lru_find(m->cache, v, nullptr)) return 0;
    if (v->flags & VR_IN_USE) VR_MSG("vr_mgr", "Vrect still in use during check .. problem");
    return vr_Deactivate(v);
}

int vr_mgr_Uncache(VrectManager* m, Vrect* v, int flag) {
    if (!m || (m->flags & 0x2) || !m->cache || !lru_contains(m->cache, v, nullptr)) return 0;
    // Without the flag the Vrect only leaves the cache and keeps its edit state, which the caller
    // must then drop itself.
    if (flag) vr_Deactivate(v);
    return lru_remove(m->cache, v, nullptr, nullptr);
}

// Acts only when the cache is switched off by bit 0x2; with it on, idle Vrects are left for the
// cache to deactivate when it needs room.
int vr_mgr_DropIfIdle(uint32_t manager_flags, Vrect* v) {
    if ((manager_flags & 0x2) && !(v->flags & VR_IN_USE)) return vr_Deactivate(v);
    return 0;
}
