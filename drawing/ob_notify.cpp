// ob_notify.cpp - change notification, observers and object managers.
//
// A notification goes first to the object's kind (on_notify), then to
// every observer (ob_CallObservers in ob_observers.cpp, which walks a
// snapshot of the object's observer store).  Managers are merged with
// renaming of clashing names.
#include <cstring>
#include <string>
#include <vector>

#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// The manager's observer on its named objects: a named object destroyed
// by someone else (its drawing, its group) leaves the named table, so the
// table never holds a destroyed object.
void named_observer(DrawObject* o, void* data, uint32_t flags, const void*) {
    // The data pointer is the manager that obm_SetNamed and obm_RebindAfterRead hand to
    // ob_AddObserver together with this callback, so the cast here depends on those calls passing
    // an ObjectManager.
    auto* m = static_cast<ObjectManager*>(data);
    // Only the end of the object itself matters, so a destroy that also carries NT_MEMBER is
    // passed over. The test of m->named matters too: obm_ClearNamed clears that pointer before it
    // destroys the objects.
    if (!(flags & NT_DESTROY) || (flags & NT_MEMBER) || !m->named) return;
    Ll2List* names = dict_keys(m->named, 0);
    // Matching names are copied first and removed after the key list is released, so no entry
    // disappears while the list is being walked. An object registered as "a" and "b" loses both
    // entries in one notification.
    std::vector<std::string> gone;
    for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next)
        if (dict_find(m->named, static_cast<char*>(n->data)) == o) gone.emplace_back(static_cast<char*>(n->data));
    if (names) ll2_destroy(names, nullptr, nullptr);
    for (const std::string& k : gone) dict_remove(m->named, k.c_str(), nullptr, nullptr);
}

// 1 when some name of the table still holds the object.
bool named_holds(StrDict* named, DrawObject* o) {
    // Compares addresses under each name, so the cost is one lookup per registered name. Callers
    // remove the name they are dropping first; a hit then means that some other name still needs
    // the manager's observer.
    if (!named) return false;
    Ll2List* names = dict_keys(named, 0);
    bool found = false;
    for (Ll2Node* n = names ? names->head : nullptr; n && !found; n = n->next)
        found = dict_find(named, static_cast<char*>(n->data)) == o;
    if (names) ll2_destroy(names, nullptr, nullptr);
    return found;
}

}  // namespace

uint32_t ob_HashPointer(const void* item, uint32_t nbuckets, void*) {
    // Hashes the bytes of the pointer itself and never reads what it points to. That lets
    // obm_DestroyObjects look up the address of an object that may already have been freed.
    return hash_bytes(&item, sizeof item, nbuckets);
}

int ob_PointerEqual(const void* a, const void* b, void*) { return a == b; }

// ---- notification -------------------------------------------------------------

void ob_MarkDisplayDirty(DrawObject* o, uint32_t bits) {
    // The display record is read as starting with a 32-bit flag word, the same word
    // ob_VisibleBounds tests for SI_BOUNDS. Any change to the record must keep that word first. An
    // object without a record is left alone.
    if (o->display_record) *static_cast<uint32_t*>(o->display_record) |= bits;
}

int ob_DefaultNotify(DrawObject* o, uint32_t* flags, const void*) {
    // These four changes make the cached device path stale. OB_DIRTY makes ob_DefaultUpdatePath
    // rebuild it later, so several changes in a row cost one rebuild.
    if (*flags & (NT_NEW | NT_UPDATE | NT_RESHAPE | NT_TRANSFORM)) {
        o->flags |= OB_DIRTY;
        ob_MarkDisplayDirty(o, 0xf0);
    }
    return 0;
}

int ob_NotifyDirect(DrawObject* o, uint32_t flags, const void* args) {
    if (!o) return -1;
    // The handler gets the address of the local flags, so it can change the bits that the
    // observers then receive. The default runs only for a kind without on_notify; a kind that has
    // one must see to the dirty marking itself.
    if (!ob_KindNotify(o, &flags, args)) ob_DefaultNotify(o, &flags, args);
    return ob_CallObservers(o, flags, args);
}

int ob_Notify(DrawObject* o, uint32_t flags, const void* args) {
    // The quiet flag stops both the kind's handler and the observers, and the result is still 0.
    // ob_NotifyDirect does not test the flag, and ob_Destroy clears it so that the end of an
    // object is told.
    if (!o || (o->flags & OB_NO_NOTIFY)) return 0;
    return ob_NotifyDirect(o, flags, args);
}

const char* ob_NotifyText(uint32_t flags) {
    // The index in this table is the bit number, so its order must follow the notification bits.
    // Flags 0x5 give "notify = 5 (new|reshape)"; a bit above the ninth shows only in the
    // hexadecimal number.
    static const char* const kNames[] = {"new",       "update", "reshape", "transform", "translate",
                                         "attrib",    "destroy", "clip",   "member"};
    // The text lives in one shared buffer and lasts until the next call. With all nine names it
    // takes 65 characters, and the whole line at most 86, so 160 leaves room for a few more names.
    static char buf[160];
    std::string names;
    for (int i = 0; i < 9; i++) {
        if (flags & (1u << i)) {
            if (!names.empty()) names += "|";
            names += kNames[i];
        }
    }
    std::snprintf(buf, sizeof buf, "notify = %0x (%s)\n", flags, names.c_str());
    return buf;
}

// ---- object manager ----------------------------------------------------------------

ObjectManager* obm_New() {
    auto* m = static_cast<ObjectManager*>(glx_MemTryAllocZeroed(sizeof(ObjectManager)));
    // Bit 0x1 marks the manager as already bound. obm_RebindAfterRead returns at once when it is
    // set, so a manager made here never gets its observers and references a second time.
    if (m) m->obm_flags = 0x1;
    return m;
}

int obm_Add(ObjectManager* m, DrawObject* o) {
    if (!m) return -1;
    if (!o) return 0;
    // The table is made with the first object, so a null table means an empty manager and the
    // other functions test for it. Nothing here takes the object out of an earlier manager;
    // move_one does that.
    if (!m->objects) {
        m->objects = hash_create(50, ob_HashPointer, ob_PointerEqual);
        if (!m->objects) return -1;
    }
    int rc = hash_insert(m->objects, o, nullptr, nullptr);
    // The back link changes only after the insert has worked. On failure the object still names
    // its previous manager, which move_one relies on.
    if (rc == 0) o->manager = m;
    return rc;
}

int obm_Remove(ObjectManager* m, DrawObject* o) {
    if (!m || !m->objects || !o || !o->manager) return 0;
    // The test above shows only that the object has some manager. This lookup makes sure it is
    // this one, so a call with the wrong manager does not clear the object's link to its real one.
    if (!hash_find(m->objects, o, nullptr)) return 0;
    int rc = hash_remove(m->objects, o, nullptr, nullptr);
    o->manager = nullptr;
    return rc;
}

ObjectManager* obm_ManagerOf(const DrawObject* o) { return o ? o->manager : nullptr; }

int obm_Contains(const ObjectManager* m, const DrawObject* o) {
    return (m && o && o->manager && m->objects && hash_find(m->objects, o, nullptr)) ? 1 : 0;
}

int obm_AddIfAny(ObjectManager* m, DrawObject* o) { return m ? obm_Add(m, o) : 0; }

uint32_t obm_Count(const ObjectManager* m) { return (m && m->objects) ? m->objects->count : 0; }

namespace {
std::vector<DrawObject*> snapshot(const HashTable* t) {
    // Copies the pointers so that callers can change the table while they loop. The copy does not
    // keep the objects alive, so a loop that destroys objects must check that later entries still
    // exist.
    std::vector<DrawObject*> v;
    if (!t) return v;
    v.reserve(t->count);
    hash_walk(t,
              [](void* item, void* user) {
                  static_cast<std::vector<DrawObject*>*>(user)->push_back(
                      static_cast<DrawObject*>(item));
                  return 0;
              },
              &v);
    return v;
}
}  // namespace

int obm_ForEach(ObjectManager* m, int (*fn)(DrawObject*, void*), void* user) {
    if (!m) return 0;
    // Visits what the table held at the start and ignores the callback's result. The callback may
    // remove or destroy the object it is given, but not one still to be visited, whose address is
    // already in the copy.
    for (DrawObject* o : snapshot(m->objects)) fn(o, user);
    return 0;
}

int obm_SetNamed(ObjectManager* m, DrawObject* o, const char* name) {
    if (!m || !o) return 0;
    if (!name || !*name) return -1;
    if (!m->named) {
        m->named = dict_create(7);
        if (!m->named) {
            OB_REPORT("obm", "unable to create object mgr named table!");
            return -1;
        }
    }
    auto* old = static_cast<DrawObject*>(dict_find(m->named, name));
    if (old == o) return 0;   // already registered under this name
    if (old) {
        // The name goes first, so named_holds sees only the other names of the old object. If
        // there are some, the observer stays on purpose: ob_Destroy then notifies named_observer,
        // which removes them. With old under "a" and "b", giving "a" to another object also ends
        // "b".
        dict_remove(m->named, name, nullptr, nullptr);
        if (!named_holds(m->named, old)) ob_RemoveObserver(old, m);
        ob_Destroy(old);
    }
    // The observer goes on before the name is entered, so a failure here leaves no name without
    // the watch that removes it when the object dies. A displaced object is already destroyed by
    // then.
    if (ob_AddObserver(o, m, named_observer) != 0) return -1;
    return dict_set(m->named, name, o, nullptr, nullptr);
}

// Removes the name and stops observing the object when no other name
// holds it; the object stays alive.  0, or -1 when the name is absent.
int obm_UnregisterNamed(ObjectManager* m, const char* name) {
    if (!m || !m->named || !name) return -1;
    auto* o = static_cast<DrawObject*>(dict_find(m->named, name));
    if (!o) return -1;
    dict_remove(m->named, name, nullptr, nullptr);
    if (!named_holds(m->named, o)) ob_RemoveObserver(o, m);
    return 0;
}

int obm_RemoveNamed(ObjectManager* m, const char* name) {
    if (!m || !m->named || !name) return 0;
    auto* o = static_cast<DrawObject*>(dict_find(m->named, name));
    if (!o) return 0;
    int rc = dict_remove(m->named, name, nullptr, nullptr);
    // Unlike obm_UnregisterNamed, losing the last name destroys the object; while another name
    // holds it, only this entry goes. The observer is taken off first because there is no name
    // left for named_observer to remove.
    if (!named_holds(m->named, o)) {
        ob_RemoveObserver(o, m);
        ob_Destroy(o);
    }
    return rc;
}

DrawObject* obm_FindNamed(ObjectManager* m, const char* name) {
    if (!m || !m->named || !name) return nullptr;
    return static_cast<DrawObject*>(dict_find(m->named, name));
}

int obm_HasNamed(ObjectManager* m, const char* name) { return obm_FindNamed(m, name) ? 1 : 0; }

Ll2List* obm_NamedNames(ObjectManager* m) {
    if (!m || !m->named) return nullptr;
    return dict_keys(m->named, 1);
}

void obm_FreeNames(Ll2List* names) {
    if (names) ll2_destroy(names, nullptr, nullptr);
}

// An empty table counts the same as no table, because removing the last name leaves the table
// allocated.
int obm_NoNamed(ObjectManager* m) { return (!m || !m->named || dict_count(m->named) == 0) ? 1 : 0; }

int obm_ClearNamed(ObjectManager* m) {
    if (!m || !m->named) return 0;
    // Distinct objects first: one object may be registered under several
    // names, and it is destroyed once.
    std::vector<DrawObject*> objs;
    Ll2List* names = dict_keys(m->named, 0);
    for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(dict_find(m->named, static_cast<char*>(n->data)));
        bool seen = false;
        for (DrawObject* p : objs) seen = seen || p == o;
        if (o && !seen) objs.push_back(o);
    }
    if (names) ll2_destroy(names, nullptr, nullptr);
    // The table is destroyed and its pointer cleared before any object dies. Notifications sent
    // during the destruction below then find no named table in named_observer and return, instead
    // of searching a freed one.
    int rc = dict_destroy(m->named, nullptr, nullptr);
    m->named = nullptr;
    for (DrawObject* o : objs) {
        ob_RemoveObserver(o, m);
        ob_Destroy(o);
    }
    return rc;
}

int obm_DestroyObjects(ObjectManager* m) {
    if (!m || !m->objects) return 0;
    int problems = 0;
    // Only objects nobody observes are destroyed, and a borrower observes its lender, so lenders
    // become free one pass later. If C borrows from B and B from A, and nothing else observes
    // them, the first pass takes C, the second B and the third A. Ten passes bound the work.
    for (int pass = 0; pass < 10 && m->objects->count > 0; pass++) {
        std::vector<DrawObject*> free_ones;
        for (DrawObject* o : snapshot(m->objects))
            if (ob_HasNoObservers(o)) free_ones.push_back(o);
        // Nothing was free in this pass, so another one would find the same objects. This ends the
        // loop early, for example when two objects observe each other.
        if (free_ones.empty()) break;
        for (DrawObject* o : free_ones) {
            // An earlier destruction (a group's) may have taken it already;
            // the table lookup compares addresses only.
            if (m->objects && hash_find(m->objects, o, nullptr)) ob_Destroy(o);
        }
    }
    if (m->objects->count > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%d Objects still left in manager.. ignoring",
                      int(m->objects->count));
        OB_REPORT("obm", buf);
        problems++;
        // The objects that remain leave the manager, so none keeps a link
        // to a freed table.
        for (DrawObject* o : snapshot(m->objects)) o->manager = nullptr;
    }
    // The table is destroyed without an item callback, so objects that remained are not destroyed
    // with it. The result counts problems: one for leftovers and one for a failed table
    // destruction.
    problems += hash_destroy(m->objects, nullptr, nullptr) != 0;
    m->objects = nullptr;
    return problems;
}

int obm_Destroy(ObjectManager* m) {
    if (!m) return 0;
    int bad = 0;
    // The order matters. Named objects carry the manager's observer, which would keep
    // obm_DestroyObjects from regarding them as free, so names go first. Attribute sets come last
    // because the objects still hold references to them.
    if (obm_ClearNamed(m) != 0) bad = 1;
    if (!bad && obm_DestroyObjects(m) != 0) bad = 1;
    if (!bad && att_Clear(m) != 0) bad = 1;
    // Whatever a failed step left is released anyway: the record goes.
    if (m->objects) {
        for (DrawObject* o : snapshot(m->objects)) o->manager = nullptr;
        hash_destroy(m->objects, nullptr, nullptr);
    }
    if (m->attr_table) att_Clear(m);
    if (m->named) dict_destroy(m->named, nullptr, nullptr);
    // The manager is freed whatever the steps returned, so the caller must drop its pointer even
    // when the result is 1.
    glx_MemFree(m);
    return bad;
}

namespace {
// Joins the target first and leaves the old manager only then, so an
// object whose move fails stays where it was instead of in no manager.
int move_one(DrawObject* o, ObjectManager* target) {
    // The old manager is saved because obm_Add overwrites o->manager.
    ObjectManager* from = o->manager;
    if (from == target) return 0;
    int rc = obm_Add(target, o);
    if (rc != 0) return rc;
    // Takes the entry out of the table directly. obm_Remove would also clear o->manager, which
    // already points to the new manager.
    if (from && from->objects) hash_remove(from->objects, o, nullptr, nullptr);
    return 0;
}
}  // namespace

int obm_MoveObject(DrawObject* o, ObjectManager* m) {
    if (!o) return -1;
    // Without a target the object is taken out of its manager and belongs to none, and the call
    // returns -1.
    if (!m) {
        if (o->manager) obm_Remove(o->manager, o);
        return -1;
    }
    return move_one(o, m);
}

int obm_MoveAll(ObjectManager* target, ObjectManager* source) {
    if (!source || !source->objects) return 0;
    // The copy is needed because each move takes an entry out of the table being walked. A failed
    // move is not reported; that object stays in the source.
    for (DrawObject* o : snapshot(source->objects)) obm_MoveObject(o, target);
    return 0;
}

namespace {
int move_with_lenders(DrawObject* o, ObjectManager* target, ObjectManager* source, int depth) {
    if (!o || depth > 64) return 0;
    // An object of a third manager stays where it is, but its lenders and members are still
    // followed. Moving the object before them lets the tests against target below end most loops;
    // the depth limit of 64 ends the rest.
    int rc = o->manager == source || !o->manager ? move_one(o, target) : 0;
    if (rc != 0) return rc;
    if ((o->flags & OB_DATA_BORROWED) && o->data_lender && o->data_lender->manager != target) {
        rc = move_with_lenders(o->data_lender, target, source, depth + 1);
        if (rc != 0) return rc;
    }
    if ((o->flags & OB_ATTRS_BORROWED) && o->attr_lender && o->attr_lender != o &&
        o->attr_lender->manager != target) {
        rc = move_with_lenders(o->attr_lender, target, source, depth + 1);
        if (rc != 0) return rc;
    }
    // A borrower skips this step because the set belongs to its lender, whose own visit handles
    // it.
    if (!(o->flags & OB_ATTRS_BORROWED) && o->attrs) att_MoveSet(o->attrs, target, source);
    // A group's members go with it, so a stored group carries its members
    // in the same manager.
    if (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) {
        Ll2List* members = ob_Members(o);
        for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next) {
            auto* m = static_cast<DrawObject*>(n->data);
            if (m && m->manager != target) {
                rc = move_with_lenders(m, target, source, depth + 1);
                if (rc != 0) return rc;
            }
        }
    }
    return 0;
}
}  // namespace

int obm_MoveWithLenders(DrawObject* o, ObjectManager* target, ObjectManager* source) {
    return move_with_lenders(o, target, source, 0);
}

int att_MoveSet(AttrSet* set, ObjectManager* target, ObjectManager* source) {
    if (!set || !set->name || !target || !source) return 0;
    // Acts only when the source lists this very set under its name and the target has nothing by
    // that name. A merely equal set, or a name already taken, leaves both tables as they are and
    // returns 0.
    if (att_Find(source, set->name) != set || att_Has(target, set->name)) return 0;
    return att_Add(target, set->name, set);
}

HashTable* obm_ManagersOf(Ll2List* objects) {
    HashTable* t = hash_create(1, ob_HashPointer, ob_PointerEqual);
    if (!t) return nullptr;
    std::vector<DrawObject*> todo;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next)
        todo.push_back(static_cast<DrawObject*>(n->data));
    std::vector<DrawObject*> seen;
    // A work list replaces recursion, and the list of seen objects ends loops between lenders. An
    // object without a manager adds nothing to the table, yet its lenders are still followed.
    while (!todo.empty()) {
        DrawObject* o = todo.back();
        todo.pop_back();
        if (!o) continue;
        bool dup = false;
        for (DrawObject* s : seen) dup = dup || s == o;
        if (dup) continue;
        seen.push_back(o);
        if (o->manager && hash_insert(t, o->manager, nullptr, nullptr) != 0) {
            hash_destroy(t, nullptr, nullptr);
            OB_REPORT("obm", "Problems with objects' object mgr collection");
            return nullptr;
        }
        if ((o->flags & OB_DATA_BORROWED) && o->data_lender) todo.push_back(o->data_lender);
        if ((o->flags & OB_ATTRS_BORROWED) && o->attr_lender) todo.push_back(o->attr_lender);
    }
    // The caller gets the table and must destroy it; its items are the managers themselves, not
    // copies.
    return t;
}

void att_NextFreeName(const char* base, char* cand, char* fill, char* append, size_t n) {
    size_t blen = std::strlen(base);
    for (int guard = 0; guard < 512; guard++) {
        if (!*cand) {
            std::snprintf(cand, n, "%s", base);
            return;
        }
        // The base leaves no room for a suffix, so characters are overwritten from the left. With
        // n = 4 and base "abc" the names run "*bc", "**c", "***"; then fill moves from '*' to '+'
        // and the next is "+**".
        if (blen >= n - 1) {
            size_t i = 0;
            while (cand[i] && cand[i] == *fill) i++;
            if (cand[i]) {
                cand[i] = *fill;
                return;
            }
            (*fill)++;
            continue;
        }
        // The suffix has filled the buffer, so the name starts again from the base with the next
        // character. With n = 5 and base "ab" the names run "ab+", "ab++", then "ab,", "ab,,".
        if (std::strlen(cand) >= n - 1) {
            std::snprintf(cand, n, "%s", base);
            (*append)++;
            continue;
        }
        size_t l = std::strlen(cand);
        cand[l] = *append;
        cand[l + 1] = 0;
        return;
    }
}

namespace {

// A free name in the target for base, within buffer size n; false when
// no candidate is free within the attempt bound.
template <class Taken>
bool free_name(const char* base, size_t n, std::string* out, Taken taken) {
    std::vector<char> cand(n + 2, 0);
    // The candidate starts as the base, so the first call already yields a changed name, such as
    // "red+" for "red". The base itself is not tried, since callers come here only when it is
    // taken.
    std::snprintf(cand.data(), n, "%s", base);
    char fill = '*', append = '+';
    for (int attempt = 0; attempt < 4096; attempt++) {
        att_NextFreeName(base, cand.data(), &fill, &append, n);
        if (!taken(cand.data())) {
            *out = cand.data();
            return true;
        }
        // Stops before either character passes the end of ASCII. On false the output string is
        // unchanged.
        if (fill == 127 || append == 127) break;
    }
    return false;
}

}  // namespace

int att_Merge(ObjectManager* target, ObjectManager* source) {
    if (!target || !source || !source->attr_table) return 0;
    Ll2List* names = dict_keys(source->attr_table, 0);
    if (!names) return -1;
    // Names are copied because the loop removes entries from the table they came from.
    std::vector<std::string> keys;
    for (Ll2Node* n = names->head; n; n = n->next) keys.emplace_back(static_cast<char*>(n->data));
    ll2_destroy(names, nullptr, nullptr);
    for (const std::string& name : keys) {
        AttrSet* sset = att_Find(source, name.c_str());
        if (!sset) continue;
        AttrSet* tset = att_Find(target, name.c_str());
        // Each name ends in one of three ways: an equal set in the target replaces the source's, a
        // different one makes the source's set move under a fresh name, and a free name is taken
        // over as it is.
        if (tset && ob_AttrSetEqual(tset, sset)) {
            // Objects change to the target's set before the name leaves the source. Borrowers are
            // skipped because they follow their lender's set.
            for (DrawObject* o : snapshot(source->objects))
                if (o->attrs == sset && !(o->flags & OB_ATTRS_BORROWED)) ob_SetAttrSet(o, tset);
            if (att_Remove(source, name.c_str()) < 0 && att_Has(source, name.c_str())) return -1;
        } else if (tset) {
            std::string fresh;
            // The size of 25 includes the terminator, so a fresh name has at most 24 characters.
            if (!free_name(name.c_str(), 25, &fresh,
                           [&](const char* c) { return att_Has(target, c) != 0; }))
                return -1;
            // This extra reference keeps the set alive between leaving the source table and
            // entering the target's. Both ways out release it again.
            ob_AttrSetRetain(sset, nullptr);
            att_Remove(source, name.c_str());
            if (ob_AttrSetSetName(sset, fresh.c_str()) != 0 ||
                !att_Register(target, fresh.c_str(), sset)) {
                ob_AttrSetRelease(sset, nullptr);
                return -1;
            }
            ob_AttrSetRelease(sset, nullptr);
        } else {
            // Registers with the target before removing from the source, so the set is listed in
            // at least one table throughout. A negative removal counts as an error only if the
            // name is still there.
            if (!att_Register(target, name.c_str(), sset)) return -1;
            if (att_Remove(source, name.c_str()) < 0 && att_Has(source, name.c_str())) return -1;
        }
    }
    return 0;
}

int obm_MergeNamed(ObjectManager* target, ObjectManager* source) {
    if (!target || !source || !source->named) return 0;
    Ll2List* names = dict_keys(source->named, 0);
    if (!names) return 0;
    std::vector<std::string> keys;
    for (Ll2Node* n = names->head; n; n = n->next) keys.emplace_back(static_cast<char*>(n->data));
    ll2_destroy(names, nullptr, nullptr);
    for (const std::string& name : keys) {
        auto* o = static_cast<DrawObject*>(dict_find(source->named, name.c_str()));
        if (!o) continue;
        std::string use = name;
        DrawObject* there = obm_FindNamed(target, name.c_str());
        if (there == o) continue;
        // A clash gets a new name of at most 255 characters. If none is free the object is skipped
        // and keeps only its source name.
        if (there && !free_name(name.c_str(), 256, &use,
                                [&](const char* c) { return obm_HasNamed(target, c) != 0; }))
            continue;
        // The chosen name is free in the target, so obm_SetNamed displaces nothing there. The
        // source keeps its entry too: clearing the source with obm_ClearNamed would destroy the
        // object, while obm_ForgetNamed only drops the names.
        obm_SetNamed(target, o, use.c_str());
    }
    return 0;
}

int obm_Merge(ObjectManager* target, ObjectManager* source) {
    if (!target) return -1;
    if (target == source) return 0;
    if (!source) return 0;
    // Attributes must be merged before the objects move, because att_Merge walks the source's
    // objects to give them the target's equal sets.
    if (source->attr_table && att_Merge(target, source) != 0) return -1;
    if (source->named && obm_MergeNamed(target, source) != 0) return -1;
    return obm_MoveAll(target, source);
}

int att_RebindObject(DrawObject* o, ObjectManager* target, ObjectManager* source) {
    if (!o || !o->attrs || !o->attrs->name || (o->flags & OB_ATTRS_BORROWED)) return 0;
    AttrSet* sset = att_Find(source, o->attrs->name);
    // Rebinds only if the source lists a set of the same name with equal content; otherwise the
    // object keeps what it has.
    if (!sset || !ob_AttrSetEqual(sset, o->attrs)) return 0;
    AttrSet* tset = att_Find(target, o->attrs->name);
    // The target's set wins even when its content differs; the difference is only reported.
    if (tset) {
        if (!ob_AttrSetEqual(tset, o->attrs)) OB_REPORT("att", "Attributes not equal.. using new version");
        return ob_SetAttrSet(o, tset);
    }
    AttrSet* copy = ob_AttrSetNewCopy(sset, sset->name);
    if (!copy || !att_Register(target, copy->name, copy)) {
        // A reference count of zero means no holder took the copy, so it is freed here. Otherwise
        // it is left to its holders.
        if (copy && copy->ref_count == 0) ob_AttrSetFree(copy);
        return -1;
    }
    return ob_SetAttrSet(o, copy);
}

int obm_RebindAfterRead(ObjectManager* m) {
    if (!m || (m->obm_flags & 0x1)) return 0;
    if (m->named) {
        Ll2List* names = dict_keys(m->named, 0);
        // A missing key list is an error only when the table has entries; for an empty table there
        // is nothing to bind.
        if (!names && dict_count(m->named) > 0) return -1;
        for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(dict_find(m->named, static_cast<char*>(n->data)));
            if (o && ob_AddObserver(o, m, named_observer) != 0) {
                ll2_destroy(names, nullptr, nullptr);
                return -1;
            }
        }
        if (names) ll2_destroy(names, nullptr, nullptr);
    }
    if (m->attr_table) {
        Ll2List* names = dict_keys(m->attr_table, 0);
        if (!names && dict_count(m->attr_table) > 0) return -1;
        // The manager is recorded as a holder of each listed set, so a set does not depend on the
        // objects using it.
        for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next)
            ob_AttrSetRetain(static_cast<AttrSet*>(dict_find(m->attr_table, static_cast<char*>(n->data))),
                             m);
        if (names) ll2_destroy(names, nullptr, nullptr);
    }
    // Set only after both tables are done, so a failed attempt is not taken for a bound manager.
    m->obm_flags |= 0x1;
    return 0;
}

int obm_ForgetNamed(ObjectManager* m) {
    if (!m || !m->named) return 0;
    Ll2List* names = dict_keys(m->named, 0);
    std::vector<std::string> keys;
    for (Ll2Node* n = names ? names->head : nullptr; n; n = n->next)
        keys.emplace_back(static_cast<char*>(n->data));
    if (names) ll2_destroy(names, nullptr, nullptr);
    // Unregistering changes the table, hence the copied names. The objects stay alive and the
    // empty table stays allocated.
    for (const std::string& k : keys) obm_UnregisterNamed(m, k.c_str());
    return 0;
}


void ob_MarkDirtyAfter(DrawObject* o, uint32_t flags) {
    // Does the same marking as ob_DefaultNotify but sends nothing. A kind with its own on_notify
    // does not get the default's marking, so code in that position can call this instead.
    if (flags & (NT_NEW | NT_UPDATE | NT_RESHAPE | NT_TRANSFORM)) {
        o->flags |= OB_DIRTY;
        ob_MarkDisplayDirty(o, 0xf0);
    }
}
