// ob_copy.cpp - object copying: deep copies, instances that borrow their
// lender's kind data and attribute set, copy maps, and the hand-over of
// lent data when a lender is destroyed.
//
// Lifetime of lent data: the lender owns the kind data and holds the one
// counted reference to the set; borrowers use them uncounted and observe
// the lender.  When the lender is destroyed while borrowers remain, its
// first borrower becomes the owner (ob_HandOverLent) and the others
// borrow from it, so the data is freed with the last of them.
#include <cstring>
#include <vector>

#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

struct MapEntry {
    DrawObject* source;
    DrawObject* copy;
};

uint32_t map_hash(const void* item, uint32_t n, void*) {
    const void* k = static_cast<const MapEntry*>(item)->source;
    return hash_bytes(&k, sizeof k, n);
}

int map_equal(const void* a, const void* b, void*) {
    return static_cast<const MapEntry*>(a)->source == static_cast<const MapEntry*>(b)->source;
}

int map_free(void* item, void*) {
    glx_MemFree(item);
    return 0;
}

bool never_instanced(int32_t kind) {
    return kind == OB_KIND_TEXT || kind == OB_KIND_GROUP || kind == OB_KIND_CHART;
}

DrawObject* new_bare(DrawObject* src, uint32_t clear) {
    auto* o = static_cast<DrawObject*>(glx_MemTryAllocZeroed(sizeof(DrawObject)));
    if (!o) return nullptr;
    o->kind = src->kind;
    o->ops = src->ops;
    std::memcpy(o->matrix, src->matrix, sizeof o->matrix);
    o->flags = src->flags & ~clear;
    return o;
}

}  // namespace

HashTable* ob_CopyMapNew(uint32_t hint) { return hash_create(hint, map_hash, map_equal); }

void ob_CopyMapFree(HashTable* map) {
    if (map) hash_destroy(map, map_free, nullptr);
}

DrawObject* ob_Copy(DrawObject* o) {
    if (!o) return nullptr;
    return ob_CopyTo(o, o->manager, nullptr);
}

DrawObject* ob_CopyTo(DrawObject* o, ObjectManager* m, HashTable* map) {
    if (!o) return nullptr;
    if (map) return ob_CopyMapped(o, m, map);
    if (m && m == o->manager) {
        DrawObject* c = ob_NewInstance(o, m, nullptr);
        if (c) std::memcpy(c->matrix, o->matrix, sizeof c->matrix);
        return c;
    }
    return ob_CopyDeep(o, m, nullptr);
}

DrawObject* ob_CopyMapped(DrawObject* o, ObjectManager* m, HashTable* map) {
    MapEntry probe{o, nullptr};
    auto* e = static_cast<MapEntry*>(hash_find(map, &probe, nullptr));
    if (e) return e->copy;
    auto* ne = static_cast<MapEntry*>(glx_MemTryAllocZeroed(sizeof(MapEntry)));
    if (!ne) return nullptr;
    ne->source = o;
    // The entry goes in before the copy is made, so a copy that reaches
    // the same object again (a cycle) finds the entry instead of looping.
    if (hash_insert(map, ne, nullptr, nullptr) != 0) {
        glx_MemFree(ne);
        return nullptr;
    }
    ne->copy = ob_CopyByManager(o, m, map);
    return ne->copy;
}

DrawObject* ob_CopyByManager(DrawObject* o, ObjectManager* m, HashTable* map) {
    if (m && m == o->manager) {
        DrawObject* c = ob_NewInstance(o, m, map);
        if (c) std::memcpy(c->matrix, o->matrix, sizeof c->matrix);
        return c;
    }
    return ob_CopyDeep(o, m, map);
}

Ll2List* ob_CopyList(Ll2List* list, ObjectManager* m) {
    if (!list || list->count == 0) return nullptr;
    HashTable* map = ob_CopyMapNew(uint32_t(list->count));
    if (!map) return nullptr;
    Ll2List* out = ll2_create();
    bool failed = !out;
    std::vector<DrawObject*> made;
    for (Ll2Node* n = list->head; n && !failed; n = n->next) {
        DrawObject* c = ob_CopyTo(static_cast<DrawObject*>(n->data), m, map);
        if (!c) {
            failed = true;
            break;
        }
        made.push_back(c);
        if (!ll2_append(out, c)) failed = true;
    }
    ob_CopyMapFree(map);
    if (failed) {
        // Copies shared through the map appear once in `made` per list
        // entry; each distinct copy is destroyed once.
        std::vector<DrawObject*> distinct;
        for (DrawObject* c : made) {
            bool dup = false;
            for (DrawObject* d : distinct) dup = dup || d == c;
            if (!dup) distinct.push_back(c);
        }
        for (auto it = distinct.rbegin(); it != distinct.rend(); ++it) ob_Destroy(*it);
        if (out) ll2_destroy(out, nullptr, nullptr);
        return nullptr;
    }
    return out;
}

DrawObject* ob_CopyDeep(DrawObject* o, ObjectManager* m, HashTable* map) {
    DrawObject* c = new_bare(o, OB_DATA_BORROWED | OB_ATTRS_BORROWED | OB_DATA_LENT | OB_ATTRS_LENT);
    if (!c) return nullptr;
    if (m) obm_Add(m, c);
    c->attrs = ob_AttrSetAcquire(o->attrs, c);
    if (!c->attrs) {
        if (c->manager) obm_Remove(c->manager, c);
        glx_MemFree(c);
        return nullptr;
    }
    void* data = nullptr;
    if (ob_KindNewData(c, &data)) {
        c->kind_data = data;
        if (data && o->kind_data) ob_KindCopyData(c, o, map);
    }
    ob_Notify(c, NT_NEW);
    return c;
}

DrawObject* ob_NewInstance(DrawObject* o, ObjectManager* m, HashTable* map) {
    if (never_instanced(o->kind)) return ob_CopyDeep(o, m, map);
    DrawObject* c = new_bare(o, OB_DATA_LENT | OB_ATTRS_LENT);
    if (!c) return nullptr;
    c->flags &= ~(OB_DATA_BORROWED | OB_ATTRS_BORROWED);
    DrawObject* a = ob_AttrLender(o);
    DrawObject* d = ob_DataLender(o);
    c->attrs = a->attrs;
    c->attr_lender = a;
    c->flags |= OB_ATTRS_BORROWED;
    a->flags |= OB_ATTRS_LENT;
    c->kind_data = d->kind_data;
    c->data_lender = d;
    c->flags |= OB_DATA_BORROWED;
    d->flags |= OB_DATA_LENT;
    if (ob_AddObserver(a, c, ob_LenderChanged) != 0 ||
        (d != a && ob_AddObserver(d, c, ob_LenderChanged) != 0)) {
        ob_RemoveObserver(a, c);
        glx_MemFree(c);
        return nullptr;
    }
    ob_Notify(c, NT_NEW);
    if (m) obm_Add(m, c);
    return c;
}

void ob_LenderChanged(DrawObject* lender, void* data, uint32_t flags, const void* args) {
    auto* b = static_cast<DrawObject*>(data);
    // Records still being read are checked before they are used; until
    // then a borrower keeps what it read.
    if (ob_IsDecoding()) return;
    if ((b->flags & OB_ATTRS_BORROWED) && b->attr_lender == lender && (flags & NT_ATTRIB)) {
        b->attrs = lender->attrs;
        ob_Notify(b, NT_ATTRIB, args);
    }
    if ((b->flags & OB_DATA_BORROWED) && b->data_lender == lender && b->kind == lender->kind &&
        (flags & (NT_NEW | NT_RESHAPE))) {
        b->kind_data = lender->kind_data;
        if (flags & NT_RESHAPE) ob_Notify(b, NT_RESHAPE, args);
    }
}

int ob_ObserveLenders(DrawObject* o) {
    if (!o) return 0;
    // A borrower that cannot observe its lender would not be found when
    // the lender hands its data over: the failure is reported.
    if ((o->flags & OB_DATA_BORROWED) && o->data_lender &&
        ob_AddObserver(o->data_lender, o, ob_LenderChanged) != 0)
        return -1;
    if ((o->flags & OB_ATTRS_BORROWED) && o->attr_lender && o->attr_lender != o->data_lender &&
        ob_AddObserver(o->attr_lender, o, ob_LenderChanged) != 0)
        return -1;
    return 0;
}

int ob_ObserveLendersAfterRead(DrawObject* o) { return ob_ObserveLenders(o); }

namespace {
std::vector<DrawObject*> borrowers_of(DrawObject* lender) {
    struct Ctx {
        DrawObject* lender;
        std::vector<DrawObject*> out;
    } ctx{lender, {}};
    ob_ForEachObserver(
        lender,
        [](void* data, ObserverFn fn, void* user) {
            auto* c = static_cast<Ctx*>(user);
            auto* b = static_cast<DrawObject*>(data);
            if (fn == ob_LenderChanged &&
                (((b->flags & OB_DATA_BORROWED) && b->data_lender == c->lender) ||
                 ((b->flags & OB_ATTRS_BORROWED) && b->attr_lender == c->lender)))
                c->out.push_back(b);
        },
        &ctx);
    return ctx.out;
}
}  // namespace

uint32_t ob_HandOverLent(DrawObject* lender) {
    // The borrowers are the observers registered with ob_LenderChanged.
    std::vector<DrawObject*> borrowers = borrowers_of(lender);
    uint32_t handed = 0;
    DrawObject* data_heir = nullptr;
    DrawObject* attr_heir = nullptr;
    for (DrawObject* b : borrowers) {
        if ((b->flags & OB_DATA_BORROWED) && b->data_lender == lender && !data_heir) data_heir = b;
        if ((b->flags & OB_ATTRS_BORROWED) && b->attr_lender == lender && !attr_heir) attr_heir = b;
    }
    for (DrawObject* b : borrowers) ob_RemoveObserver(lender, b);
    if (data_heir) {
        data_heir->flags &= ~OB_DATA_BORROWED;
        data_heir->data_lender = nullptr;
        data_heir->kind_data = lender->kind_data;
        handed |= OB_DATA_LENT;
    }
    if (attr_heir) {
        attr_heir->flags &= ~OB_ATTRS_BORROWED;
        attr_heir->attr_lender = nullptr;
        attr_heir->attrs = lender->attrs;   // takes over the lender's reference
        handed |= OB_ATTRS_LENT;
    }
    for (DrawObject* b : borrowers) {
        if (b != data_heir && (b->flags & OB_DATA_BORROWED) && b->data_lender == lender) {
            b->data_lender = data_heir;
            data_heir->flags |= OB_DATA_LENT;
        }
        if (b != attr_heir && (b->flags & OB_ATTRS_BORROWED) && b->attr_lender == lender) {
            b->attr_lender = attr_heir;
            attr_heir->flags |= OB_ATTRS_LENT;
        }
        ob_ObserveLenders(b);
    }
    return handed;
}

// Every borrower of the object's set takes its own counted reference.
DrawObject* ob_OwnAttrs(DrawObject* o) {
    if (!o) return nullptr;
    if (o->flags & OB_ATTRS_BORROWED) {
        ob_AttrSetRetain(o->attrs, o);
        ob_UnborrowAttrs(o);
        return o;
    }
    if (o->flags & OB_ATTRS_LENT) {
        for (DrawObject* b : borrowers_of(o)) {
            if ((b->flags & OB_ATTRS_BORROWED) && b->attr_lender == o) {
                ob_AttrSetRetain(b->attrs, b);
                ob_UnborrowAttrs(b);
            }
        }
        o->flags &= ~OB_ATTRS_LENT;
    }
    return o;
}

// Every borrower of the object's kind data makes its own copy.
DrawObject* ob_OwnData(DrawObject* o) {
    if (!o) return nullptr;
    auto own = [](DrawObject* b) -> bool {
        void* nd = nullptr;
        if (!ob_KindNewData(b, &nd) || !nd) return false;
        DrawObject src = *b;          // the borrowed data seen as a source object
        b->kind_data = nd;
        ob_KindCopyData(b, &src, nullptr);
        ob_UnborrowData(b);
        return true;
    };
    if (o->flags & OB_DATA_BORROWED) {
        if (!own(o)) return nullptr;
        return o;
    }
    if (o->flags & OB_DATA_LENT) {
        for (DrawObject* b : borrowers_of(o))
            if ((b->flags & OB_DATA_BORROWED) && b->data_lender == o) own(b);
        o->flags &= ~OB_DATA_LENT;
    }
    return o;
}

int ob_MakeIndependent(DrawObject* o) {
    if (!o) return -1;
    if (o->flags & (OB_DATA_BORROWED | OB_DATA_LENT)) ob_OwnData(o);
    if (o->flags & (OB_ATTRS_BORROWED | OB_ATTRS_LENT)) ob_OwnAttrs(o);
    return 0;
}

void ob_RefreshBorrowers(DrawObject* lender) {
    if (!lender || !(lender->flags & (OB_DATA_LENT | OB_ATTRS_LENT))) return;
    for (DrawObject* b : borrowers_of(lender)) {
        if ((b->flags & OB_ATTRS_BORROWED) && b->attr_lender == lender) b->attrs = lender->attrs;
        if ((b->flags & OB_DATA_BORROWED) && b->data_lender == lender && b->kind == lender->kind)
            b->kind_data = lender->kind_data;
    }
}
