// vr_store.cpp - storing a drawing's objects as an object-list file and
// pasting drawing files of any accepted kind into a drawing.
//
// Before a store, the objects move (with their lenders and named
// attribute sets) into a temporary object manager that holds only them,
// so the file carries only what was copied; afterwards every object moves
// back, also when the store fails part-way.  After a paste, the object
// managers that came with the objects are merged into the drawing's, so
// clashing names get new names; a merged manager's named objects are
// unregistered there before it is destroyed (they now live in the
// drawing's manager).
#include <cstring>
#include <vector>

#include "drawing/ob_internal.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"

#define VR_MSG(src, text) vr_Printf("qve vr: in %s at %d, %s\n", (src), __LINE__, (text))

namespace {

std::vector<DrawObject*> objects_of(HashTable* t) {
    std::vector<DrawObject*> v;
    if (t)
        hash_walk(t,
                  [](void* item, void* u) {
                      static_cast<std::vector<DrawObject*>*>(u)->push_back(static_cast<DrawObject*>(item));
                      return 0;
                  },
                  &v);
    return v;
}

// Moves every object of the temporary manager back into the drawing's.
// An object joins the drawing's manager before it leaves the temporary
// one, so an object whose move fails (memory running out) is still held
// by the temporary manager and is tried again on the next pass.  Objects
// that cannot be moved back at all leave the temporary manager without a
// manager rather than being destroyed with it; the result is then -1.
int move_back(ObjectManager* target, ObjectManager* temp) {
    if (!temp || !temp->objects) return 0;
    for (int pass = 0; pass < 4 && temp->objects->count > 0; pass++) {
        for (DrawObject* o : objects_of(temp->objects)) {
            if (obm_Add(target, o) != 0) continue;
            hash_remove(temp->objects, o, nullptr, nullptr);
        }
    }
    if (temp->objects->count == 0) return 0;
    VR_MSG("vr_stor", "objects could not be moved back from the copy object manager");
    for (DrawObject* o : objects_of(temp->objects)) {
        hash_remove(temp->objects, o, nullptr, nullptr);
        if (o->manager == temp) o->manager = nullptr;
    }
    return -1;
}

}  // namespace

int vr_StoreSetUp(Vrect* v, ObjectManager** temp, Ll2List* objects) {
    *temp = nullptr;
    if (!v->obm) return 0;
    ObjectManager* t = obm_New();
    if (!t) return QXDR_ERR_IO;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        int rc = obm_MoveWithLenders(static_cast<DrawObject*>(n->data), t, v->obm);
        if (rc != 0) {
            VR_MSG("vr_stor", "problems setting up object manager objects for copy");
            // What was moved goes back, and the temporary manager goes.
            move_back(v->obm, t);
            obm_ForgetNamed(t);
            att_Clear(t);
            obm_Destroy(t);
            return rc;
        }
    }
    *temp = t;
    return 0;
}

int vr_StoreCleanUp(Vrect* v, ObjectManager* temp, Ll2List*) {
    if (!temp || !v->obm) {
        if (temp) obm_Destroy(temp);
        return 0;
    }
    // Every object goes back, also after a failed write.
    int rc = move_back(v->obm, temp);
    att_Clear(temp);
    rc |= obm_Destroy(temp);
    return rc;
}

ObjectManager* vr_StoreSwap(Vrect* v, ObjectManager* temp) {
    ObjectManager* prev = v->obm;
    v->obm = temp;
    if (prev && temp) {
        // The temporary manager's own entries are the drawing's sets
        // again; it shares the drawing's table instead.
        att_Clear(temp);
        temp->attr_table = prev->attr_table;
        Ll2List* names = obm_NamedNames(prev);
        for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next) {
            auto* name = static_cast<const char*>(n->data);
            DrawObject* o = obm_FindNamed(prev, name);
            obm_MoveWithLenders(o, temp, prev);
            obm_SetNamed(temp, o, name);
        }
        obm_FreeNames(names);
    }
    return prev;
}

int vr_StoreUnswap(Vrect* v, ObjectManager* prev, ObjectManager* temp) {
    v->obm = prev;
    if (prev && temp) {
        temp->attr_table = nullptr;
        Ll2List* names = obm_NamedNames(temp);
        for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next) {
            auto* name = static_cast<const char*>(n->data);
            DrawObject* o = obm_FindNamed(temp, name);
            obm_MoveWithLenders(o, prev, temp);
            obm_UnregisterNamed(temp, name);
        }
        obm_FreeNames(names);
    }
    return 0;
}

int vr_StoreObjects(FILE* f, Vrect* v, Ll2List* objects) {
    if (!objects) return 0;
    ObjectManager* temp = nullptr;
    int rc = vr_StoreSetUp(v, &temp, objects);
    if (rc != 0) {
        VR_MSG("vr_stor", "problems setting up object manager for copy");
        return rc;
    }
    int w = ob_list_file_write(f, objects, nullptr);
    return w + vr_StoreCleanUp(v, temp, objects);
}

int vr_StoreVrect(FILE* f, Vrect* v) {
    ObjectManager* temp = nullptr;
    int rc = vr_StoreSetUp(v, &temp, v->objects);
    if (rc != 0) {
        VR_MSG("vr_stor", "problems setting up object manager for copy");
        return rc;
    }
    ObjectManager* prev = vr_StoreSwap(v, temp);
    VrectManager* mgr = v->manager;
    v->manager = nullptr;
    int w = vr_file_write(f, v, nullptr);
    v->manager = mgr;
    vr_StoreUnswap(v, prev, temp);
    vr_StoreCleanUp(v, temp, v->objects);
    return w;
}

int vr_StoreObjectsVia(FILE* f, Vrect* v, Ll2List* objects) {
    if (!v || !v->ops || !v->ops->store_objects) return QXDR_ERR_IO;
    return v->ops->store_objects(f, v, objects);
}

int vr_LoadStreamVia(FILE* f, Vrect* v, Ll2List** out) {
    if (!v || !v->ops || !v->ops->load_stream) return QXDR_ERR_IO;
    return v->ops->load_stream(f, v, out);
}

// ---- pasting ------------------------------------------------------------------------------

int vr_LoadStream(FILE* f, Vrect* v, Ll2List** out) {
    *out = nullptr;
    long start = std::ftell(f);
    uint16_t major = 0;
    int rc = af_info_read_version(f, &major);
    if (rc != 0) return rc;
    if (std::fseek(f, start < 0 ? 0 : start, SEEK_SET) != 0) return QXDR_ERR_IO;
    switch (major) {
    case AF_KIND_OBJECTS: return vr_LoadObjects(f, v, out);
    case AF_KIND_DRAWING: return vr_LoadVrect(f, v, out);
    case 12:
    case 13: return 0;
    default: return QXDR_ERR_IO;
    }
}

namespace {

// Merges the object managers that came with the pasted objects into the
// drawing's and adds the objects to the drawing.
// Returns the managers it destroyed.
std::vector<ObjectManager*> merge_and_add(Vrect* v, Ll2List* list) {
    std::vector<ObjectManager*> gone;
    HashTable* managers = obm_ManagersOf(list);
    std::vector<ObjectManager*> ms;
    if (managers)
        hash_walk(managers,
                  [](void* item, void* u) {
                      static_cast<std::vector<ObjectManager*>*>(u)->push_back(
                          static_cast<ObjectManager*>(item));
                      return 0;
                  },
                  &ms);
    if (!ms.empty() && v->obm) {
        for (ObjectManager* m : ms) {
            if (m == v->obm) continue;
            if (obm_Merge(v->obm, m) != 0) {
                VR_MSG("vr_load", "problem moving mgr");
                continue;
            }
            obm_ForgetNamed(m);
            obm_Destroy(m);
            gone.push_back(m);
        }
        vr_AddObjects(v, list, 0);
    } else {
        // A drawing without an object manager takes the pasted managers'
        // objects out of them: the drawing's objects are its own.
        for (ObjectManager* m : ms) {
            for (DrawObject* o : objects_of(m->objects)) obm_Remove(m, o);
            obm_ForgetNamed(m);
            obm_Destroy(m);
            gone.push_back(m);
        }
        vr_AddObjects(v, list, 1);
    }
    if (managers) hash_destroy(managers, nullptr, nullptr);
    return gone;
}

}  // namespace

int vr_LoadObjects(FILE* f, Vrect* v, Ll2List** out) {
    uint32_t count = 0;
    Ll2List* list = ob_list_file_read(f, &count);
    *out = list;
    if (!list) {
        vr_Printf("Error loading objects (%d bytes read)\n", int(count));
        return QXDR_ERR_IO;
    }
    merge_and_add(v, list);
    return 0;
}

Vrect* vr_ReadVrect(FILE* f, VrectManager* m) {
    Vrect* v = vr_file_read(f, nullptr);
    if (!v) return nullptr;
    v->flags &= ~VR_EDITOR_FLAG;
    vr_ObserveObjects(v);
    if (m) vr_MoveToManager(m, v);
    return v;
}

int vr_LoadVrect(FILE* f, Vrect* v, Ll2List** out) {
    *out = nullptr;
    Vrect* read = vr_ReadVrect(f, nullptr);
    if (!read) return QXDR_ERR_IO;
    int result = 0;
    Ll2List* list = nullptr;
    std::vector<ObjectManager*> gone_all;
    if (read->objects && read->objects->count > 0) {
        list = ll2_copy(read->objects, nullptr, nullptr, nullptr);
        if (!list) {
            VR_MSG("vr_load", "Problem copying list of objects");
            result = -1;
        }
    }
    VrectManager* mgr = read->manager;
    if (list) {
        // The read drawing gives up its objects: they leave its list and
        // stop being observed by it before it is destroyed.
        for (Ll2Node* n = list->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            ob_RemoveObserver(o, read);
            o->list_node = nullptr;
        }
        ll2_clear(read->objects, nullptr, nullptr);
        std::vector<ObjectManager*> gone = merge_and_add(v, list);
        gone_all = gone;
        *out = list;
        // Managers merged into the drawing's were destroyed by the merge;
        // the read drawing no longer refers to them.
        for (ObjectManager* g : gone) {
            if (read->obm == g) read->obm = nullptr;
            if (mgr && mgr->obm == g) mgr->obm = nullptr;
        }
    }
    if (mgr) {
        ObjectManager* shared = mgr->obm;
        std::vector<Vrect*> members;
        if (mgr->members)
            hash_walk(mgr->members,
                      [](void* item, void* u) {
                          static_cast<std::vector<Vrect*>*>(u)->push_back(static_cast<Vrect*>(item));
                          return 0;
                      },
                      &members);
        for (Vrect* mv : members)
            if (!mv->manager || mv->obm == nullptr || mv->obm != shared) {
                bool stale = false;
                for (ObjectManager* g : gone_all) stale = stale || mv->obm == g;
                if (stale) mv->obm = nullptr;
            }
        for (Vrect* mv : members) vr_Destroy(mv);
        mgr->obm = nullptr;
        vr_mgr_Destroy(mgr);
        if (shared) obm_Destroy(shared);
    } else {
        vr_Destroy(read);
    }
    return result;
}
