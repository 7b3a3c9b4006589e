// vr_qxdr.cpp - file records of Vrects, Vrect managers and Vrect
// properties; the drawing-file readers and writers; the load-time check
// of everything a drawing read brought in.
//
// Drawing files arrive from the web, so when the outermost Vrect record
// (or an object list) has been read, the whole graph it reaches is
// checked before anyone uses it: finite geometry and invertible matrices,
// every object listed once among the drawings' lists and the groups'
// member lists, no group inside itself, borrowers agreeing with their
// lenders, kind data owned once, object and Vrect managers agreeing with
// their members.  A failed check fails the read; the serialiser's free
// pass then releases everything the read built.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dbg.h"
#include "drawing/dr_path.h"
#include "drawing/dr_qxdr.h"
#include "drawing/ob_internal.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"

// The name this file's coders report their failures under.
#define DR_SOURCE "vr_qxdr"

namespace {

int g_vrect_depth = 0;   // nesting of Vrect records being decoded
int g_list_reads = 0;    // object-list files being read
constexpr uint32_t kReadManager = 0x80000000u;   // in memory: manager came from a file

int props_coder(QxdrStream* s, void* v) { return vr_QxdrProps(s, static_cast<VrectProps*>(v)); }
int vrect_coder(QxdrStream* s, void* v) { return vr_QxdrVrect(s, static_cast<Vrect*>(v)); }
int vmgr_coder(QxdrStream* s, void* v) { return vr_QxdrManager(s, static_cast<VrectManager*>(v)); }
int vrect_slot(QxdrStream* s, void* v) { return vr_QxdrVrectRef(s, static_cast<Vrect**>(v)); }
int object_slot(QxdrStream* s, void* v) { return ob_QxdrObjectRef(s, static_cast<DrawObject**>(v)); }

bool fin4(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// ---- the load-time graph check ---------------------------------------------------

// Marks the check keeps in the flags of the objects it meets instead of a
// hash table each (a drawing of thousands of objects spent most of its
// check allocating set nodes).  Reading keeps only the locked and hidden
// bits of a file's flags, and the check clears its marks from every object
// it met before it returns, so they never stay behind or reach a file.
constexpr uint32_t kInGraph = 0x100000;    // collected into the graph
constexpr uint32_t kListed = 0x200000;     // met in a drawing or member list
constexpr uint32_t kVisiting = 0x400000;   // group-cycle search: on the stack
constexpr uint32_t kVisited = 0x800000;    // group-cycle search: finished
constexpr uint32_t kCheckMarks = kInGraph | kListed | kVisiting | kVisited;

struct Graph {
    std::vector<Vrect*> vrects;
    std::unordered_set<Vrect*> vrect_set;
    std::vector<VrectManager*> vmgrs;
    std::unordered_set<VrectManager*> vmgr_set;
    std::vector<ObjectManager*> obms;
    std::unordered_set<ObjectManager*> obm_set;
    std::vector<DrawObject*> objects;   // each carries kInGraph while the check runs

    ~Graph() {
        for (DrawObject* o : objects) o->flags &= ~kCheckMarks;
    }

    void add_obm(ObjectManager* m) {
        if (m && obm_set.insert(m).second) obms.push_back(m);
    }
    void add_object(DrawObject* o) {
        if (o && !(o->flags & kInGraph)) {
            o->flags |= kInGraph;
            objects.push_back(o);
        }
    }
    void add_vrect(Vrect* v) {
        if (v && vrect_set.insert(v).second) vrects.push_back(v);
    }
    void add_vmgr(VrectManager* m) {
        if (m && vmgr_set.insert(m).second) vmgrs.push_back(m);
    }
};

template <class F>
void each_node(Ll2List* l, F f) {
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next) f(n->data);
}

template <class F>
void each_item(HashTable* t, F f) {
    std::vector<void*> items;
    if (t)
        hash_walk(t,
                  [](void* item, void* u) {
                      static_cast<std::vector<void*>*>(u)->push_back(item);
                      return 0;
                  },
                  &items);
    for (void* i : items) f(i);
}

bool g_walk_failed = false;   // a walk of the check could not list a table

template <class F>
void each_value(StrDict* d, F f) {
    if (!d) return;
    Ll2List* keys = dict_keys(d, 0);
    if (!keys && dict_count(d) > 0) g_walk_failed = true;
    for (Ll2Node* n = keys ? keys->head : nullptr; n; n = n->next)
        f(dict_find(d, static_cast<char*>(n->data)));
    if (keys) ll2_destroy(keys, nullptr, nullptr);
}

Ll2List* member_list(DrawObject* o) {
    if ((o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) && o->kind_data)
        return static_cast<GroupKindData*>(o->kind_data)->member_list;
    return nullptr;
}

void collect(Graph& g, Vrect* root, Ll2List* roots) {
    g.add_vrect(root);
    each_node(roots, [&](void* d) { g.add_object(static_cast<DrawObject*>(d)); });
    size_t vi = 0, oi = 0, mi = 0, ri = 0;
    bool grew = true;
    while (grew) {
        grew = false;
        for (; vi < g.vrects.size(); vi++, grew = true) {
            Vrect* v = g.vrects[vi];
            g.add_vmgr(v->manager);
            g.add_obm(v->obm);
            each_node(v->objects, [&](void* d) { g.add_object(static_cast<DrawObject*>(d)); });
        }
        for (; ri < g.vmgrs.size(); ri++, grew = true) {
            VrectManager* m = g.vmgrs[ri];
            g.add_obm(m->obm);
            each_item(m->members, [&](void* d) { g.add_vrect(static_cast<Vrect*>(d)); });
        }
        for (; mi < g.obms.size(); mi++, grew = true) {
            ObjectManager* m = g.obms[mi];
            each_item(m->objects, [&](void* d) { g.add_object(static_cast<DrawObject*>(d)); });
            each_value(m->named, [&](void* d) { g.add_object(static_cast<DrawObject*>(d)); });
        }
        for (; oi < g.objects.size(); oi++, grew = true) {
            DrawObject* o = g.objects[oi];
            g.add_obm(o->manager);
            g.add_object(o->data_lender);
            g.add_object(o->attr_lender);
            g.add_object(o->parent);
            each_node(member_list(o), [&](void* d) { g.add_object(static_cast<DrawObject*>(d)); });
        }
    }
}

// 1 when some group is inside itself.
// Every member met is in the graph (collect follows member lists), so
// its marks are cleared with the graph's.
bool group_cycle(Graph& g) {
    std::vector<std::pair<DrawObject*, Ll2Node*>> stack;
    for (DrawObject* start : g.objects) {
        if ((start->flags & kVisited) || !member_list(start)) continue;
        stack.push_back({start, member_list(start)->head});
        start->flags |= kVisiting;
        while (!stack.empty()) {
            auto& [o, node] = stack.back();
            if (!node) {
                o->flags = (o->flags & ~kVisiting) | kVisited;
                stack.pop_back();
                continue;
            }
            auto* m = static_cast<DrawObject*>(node->data);
            node = node->next;
            if (!m || !member_list(m)) continue;
            if (m->flags & kVisiting) return true;
            if (!(m->flags & kVisited)) {
                m->flags |= kVisiting;
                stack.push_back({m, member_list(m)->head});
            }
        }
    }
    return false;
}

// Objects passed by a load check (an unused object flag bit; reading
// clears it again, so it never travels in a file).
constexpr uint32_t kLoadChecked = 0x2;

// roots_listed: the roots are a list that owns its objects (an
// object-list file) rather than starting points held elsewhere.
int check_graph(Vrect* root, Ll2List* roots, bool roots_listed = true) {
    Graph g;
    g_walk_failed = false;
    collect(g, root, roots);
    if (g_walk_failed) return DR_FAIL(QXDR_ERR_IO);

    // Every object listed at most once among all drawing lists and member
    // lists, and never a null entry.
    // A second listing is found by the kListed mark.
    bool bad = false;
    auto count_list = [&](Ll2List* l) {
        each_node(l, [&](void* d) {
            auto* o = static_cast<DrawObject*>(d);
            if (!o || (o->flags & kListed)) bad = true;
            else o->flags |= kListed;
        });
    };
    for (Vrect* v : g.vrects) count_list(v->objects);
    if (roots && roots_listed) count_list(roots);
    std::unordered_set<DrawObject*> held_by_caller;
    if (roots && !roots_listed)
        each_node(roots, [&](void* d) { held_by_caller.insert(static_cast<DrawObject*>(d)); });
    for (DrawObject* o : g.objects) count_list(member_list(o));
    if (bad) return DR_FAIL(QXDR_ERR_IO);
    if (group_cycle(g)) return DR_FAIL(QXDR_ERR_IO);

    // Objects: lenders, ownership of kind data, managers.
    // Kind data owned by two objects shows as neighbours once sorted.
    std::vector<void*> owned_data;
    owned_data.reserve(g.objects.size());
    for (DrawObject* o : g.objects) {
        if (!o->ops) return DR_FAIL(QXDR_ERR_IO);
        if (o->data_lender) {
            DrawObject* l = o->data_lender;
            if (l->data_lender || l->kind != o->kind || l->kind_data != o->kind_data) return DR_FAIL(QXDR_ERR_IO);
        }
        if (o->attr_lender) {
            DrawObject* l = o->attr_lender;
            if (l->attr_lender || l->kind != o->kind || l->attrs != o->attrs) return DR_FAIL(QXDR_ERR_IO);
        }
        if (!o->data_lender && o->kind_data) owned_data.push_back(o->kind_data);
        if (o->manager) {
            if (!o->manager->objects || !hash_find(o->manager->objects, o, nullptr)) return DR_FAIL(QXDR_ERR_IO);
        }
        // An object must be destroyed by someone: a drawing, a group or a
        // manager.
        if (!(o->flags & kListed) && !o->manager && !held_by_caller.count(o))
            return DR_FAIL(QXDR_ERR_IO);
    }
    std::sort(owned_data.begin(), owned_data.end());
    if (std::adjacent_find(owned_data.begin(), owned_data.end()) != owned_data.end()) return DR_FAIL(QXDR_ERR_IO);
    for (ObjectManager* m : g.obms) {
        bool wrong = false;
        each_item(m->objects, [&](void* d) {
            if (static_cast<DrawObject*>(d)->manager != m) wrong = true;
        });
        if (wrong) return DR_FAIL(QXDR_ERR_IO);
    }

    // Vrects and their managers.
    std::vector<VrectProps*> props_holders;   // one entry a holder
    std::unordered_map<ObjectManager*, int> obm_holders;
    for (Vrect* v : g.vrects) {
        if (!fin4(v->world) || !fin4(v->page) || !path_IsSound(v->clip) || !v->attrs || !v->props)
            return DR_FAIL(QXDR_ERR_IO);
        const VrectProps* p = v->props;
        const float pf[] = {p->setting1, p->setting2, p->setting3, p->rotation_step, p->setting4,
                            p->setting5, p->grid[0], p->grid[1], p->default_size[0],
                            p->default_size[1]};
        for (float f : pf)
            if (!std::isfinite(f)) return DR_FAIL(QXDR_ERR_IO);
        props_holders.push_back(v->props);
        if (v->manager) {
            if (!v->manager->members || !hash_find(v->manager->members, v, nullptr)) return DR_FAIL(QXDR_ERR_IO);
            if (v->obm != v->manager->obm) return DR_FAIL(QXDR_ERR_IO);
        } else if (v->obm) {
            obm_holders[v->obm]++;
        }
    }
    for (VrectManager* m : g.vmgrs) {
        if (!m->props || !m->attrs) return DR_FAIL(QXDR_ERR_IO);
        props_holders.push_back(m->props);
        if (!(m->props->flags & 0x2)) return DR_FAIL(QXDR_ERR_IO);
        bool wrong = false;
        each_item(m->members, [&](void* d) {
            if (static_cast<Vrect*>(d)->manager != m) wrong = true;
        });
        if (wrong) return DR_FAIL(QXDR_ERR_IO);
    }
    std::sort(props_holders.begin(), props_holders.end());
    for (size_t i = 0, n; i < props_holders.size(); i += n) {
        VrectProps* p = props_holders[i];
        for (n = 1; i + n < props_holders.size() && props_holders[i + n] == p;) n++;
        bool managers_own = false;
        for (VrectManager* m : g.vmgrs) managers_own = managers_own || m->props == p;
        // Shared properties belong to one manager; a Vrect's own are its
        // alone.
        if ((p->flags & 0x2) ? !managers_own : n > 1) return DR_FAIL(QXDR_ERR_IO);
    }
    for (VrectManager* m : g.vmgrs) {
        int owners = 0;
        for (VrectManager* k : g.vmgrs) owners += k->props == m->props;
        if (owners > 1) return DR_FAIL(QXDR_ERR_IO);
        if (m->obm && obm_holders.count(m->obm)) return DR_FAIL(QXDR_ERR_IO);
    }
    for (auto& [m, n] : obm_holders)
        if (n > 1) return DR_FAIL(QXDR_ERR_IO);

    // Each drawing observes its objects.
    for (Vrect* v : g.vrects)
        if (vr_ObserveObjects(v) != 0) return DR_FAIL(QXDR_ERR_IO);
    // Lent flags follow the borrowers found; parents must hold their
    // member (a stale parent link is dropped).
    for (DrawObject* o : g.objects) {
        if (o->data_lender) o->data_lender->flags |= OB_DATA_LENT;
        if (o->attr_lender) o->attr_lender->flags |= OB_ATTRS_LENT;
    }
    for (DrawObject* o : g.objects) {
        if (!o->parent) continue;
        bool held = false;
        each_node(member_list(o->parent), [&](void* d) { held = held || d == o; });
        if (!held) o->parent = nullptr;
    }
    // Bullet charts that share a chart record hold it by counted reference.
    // Objects met by an earlier check of the same read already count.
    std::unordered_map<SceneChart*, std::pair<int, int>> chart_holders;   // new, counted
    for (DrawObject* o : g.objects)
        if (o->kind == OB_KIND_BCHART && o->kind_data && !o->data_lender &&
            static_cast<BchKindData*>(o->kind_data)->chart) {
            auto& h = chart_holders[static_cast<BchKindData*>(o->kind_data)->chart];
            if (o->flags & kLoadChecked) h.second++;
            else h.first++;
        }
    for (auto& [c, h] : chart_holders)
        for (int i = h.second ? 0 : 1; i < h.first; i++) ob_ChartRetain(c);
    for (DrawObject* o : g.objects) o->flags |= kLoadChecked;
    for (VrectManager* m : g.vmgrs) m->flags |= kReadManager;
    return 0;
}

}  // namespace

int vr_CheckLoadedObject(DrawObject* o) {
    Ll2List* roots = ll2_create();
    if (!roots || !ll2_append(roots, o)) {
        if (roots) ll2_destroy(roots, nullptr, nullptr);
        return QXDR_ERR_NOMEM;
    }
    int rc = check_graph(nullptr, roots, false);
    ll2_destroy(roots, nullptr, nullptr);
    return rc;
}

int vr_InDrawingRecord() { return g_vrect_depth > 0; }
int ob_InListRead() { return g_list_reads > 0; }

// ---- properties -----------------------------------------------------------------------

int vr_QxdrPropsPair(QxdrStream* s, float* pair) {
    DR_TRY(qxdr_float(s, &pair[0]));
    DR_TRY(qxdr_float(s, &pair[1]));
    return 0;
}

int vr_QxdrPropsTail(QxdrStream* s, VrectProps* p) {
    DR_TRY(qxdr_enum(s, &p->transform_class));
    DR_TRY(qxdr_enum(s, &p->setting7));
    DR_TRY(qxdr_int(s, &p->transform_locks));
    return 0;
}

int vr_QxdrProps(QxdrStream* s, VrectProps* p) {
    int32_t flags = int32_t(p->flags);
    DR_TRY(qxdr_int(s, &flags));
    p->flags = uint32_t(flags);
    DR_TRY(qxdr_float(s, &p->setting1));
    DR_TRY(qxdr_float(s, &p->setting2));
    DR_TRY(qxdr_float(s, &p->setting3));
    DR_TRY(qxdr_float(s, &p->rotation_step));
    DR_TRY(qxdr_float(s, &p->setting4));
    DR_TRY(qxdr_float(s, &p->setting5));
    DR_TRY(vr_QxdrPropsPair(s, p->grid));
    DR_TRY(qxdr_int(s, &p->setting6));
    DR_TRY(qxdr_point(s, p->default_size));
    DR_TRY(vr_QxdrPropsTail(s, p));
    return 0;
}

int vr_QxdrPropsRef(QxdrStream* s, VrectProps** p) {
    return qxdr_reference(s, reinterpret_cast<void**>(p), sizeof(VrectProps), props_coder);
}

// ---- Vrect managers --------------------------------------------------------------------

int vr_QxdrManager(QxdrStream* s, VrectManager* m) {
    int32_t flags = int32_t(m->flags & ~kReadManager);
    DR_TRY(qxdr_int(s, &flags));
    if (s->dir == QXDR_DECODE) m->flags = uint32_t(flags) & ~kReadManager;
    DR_TRY(dr_RequireNew(s));
    DR_TRY(qxdr_hash_table(s, &m->members, ob_HashPointer, ob_PointerEqual, vrect_slot));
    DR_TRY(vr_QxdrPropsRef(s, &m->props));
    DR_TRY(ob_QxdrHeldAttrSet(s, &m->attrs, m, true));
    DR_TRY(ob_QxdrObjectManagerRef(s, &m->obm));
    return 0;
}

int vr_QxdrManagerRef(QxdrStream* s, VrectManager** m) {
    return qxdr_reference(s, reinterpret_cast<void**>(m), sizeof(VrectManager), vmgr_coder);
}

// ---- Vrects -------------------------------------------------------------------------------

namespace {
int (*g_written_apart)(Vrect*, DrawObject*) = nullptr;

// The drawing's list as its record writes it: without the objects that
// other records write.  Those stay where they stand; a list of the others
// is written in the list's place, and the stream forgets it once written
// (a list made later at its address is a list of its own).
int encode_listed(QxdrStream* s, Vrect* v) {
    bool any = false;
    for (Ll2Node* n = g_written_apart && v->objects ? v->objects->head : nullptr; n && !any; n = n->next)
        any = g_written_apart(v, static_cast<DrawObject*>(n->data)) != 0;
    if (!any) return qxdr_list(s, &v->objects, ob_QxdrListedObjectSlot);
    Ll2List* written = ll2_create();
    if (!written) return DR_FAIL(QXDR_ERR_NOMEM);
    for (Ll2Node* n = v->objects->head; n; n = n->next)
        if (!g_written_apart(v, static_cast<DrawObject*>(n->data)) && !ll2_append(written, n->data)) {
            ll2_destroy(written, nullptr, nullptr);
            return DR_FAIL(QXDR_ERR_NOMEM);
        }
    int rc = qxdr_list(s, &written, ob_QxdrListedObjectSlot);
    qxdr_mark_freed(s, written);
    ll2_destroy(written, nullptr, nullptr);
    return rc;
}
}  // namespace

void vr_SetWrittenApart(int (*apart)(Vrect*, DrawObject*)) { g_written_apart = apart; }

int vr_QxdrVrect(QxdrStream* s, Vrect* v) {
    int32_t flags = int32_t(v->flags);
    DR_TRY(qxdr_int(s, &flags));
    v->flags = uint32_t(flags);
    if (s->dir == QXDR_DECODE) g_vrect_depth++;
    struct DepthGuard {
        QxdrStream* s;
        ~DepthGuard() {
            if (s->dir == QXDR_DECODE) g_vrect_depth--;
        }
    } guard{s};
    DR_TRY(vr_QxdrPropsRef(s, &v->props));
    if (s->dir == QXDR_DECODE) v->flags &= ~0x6cu;
    DR_TRY(qxdr_point_pair(s, v->world));
    DR_TRY(qxdr_point_pair(s, v->page));
    DR_TRY(dr_QxdrOwnedPath(s, &v->clip));
    DR_TRY(ob_QxdrHeldAttrSet(s, &v->attrs, v, true));
    DR_TRY(vr_QxdrManagerRef(s, &v->manager));
    DR_TRY(ob_QxdrObjectManagerRef(s, &v->obm));
    DR_TRY(dr_RequireNew(s));
    if (s->dir == QXDR_FREE) {
        // Objects that live on leave the drawing freed after a failed read:
        // its observer entry and their node of its list go.
        for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (!dr_Survives(s, o)) continue;
            ob_RemoveObserver(o, v);
            if (o->list_node == n) o->list_node = nullptr;
        }
    }
    if (s->dir == QXDR_ENCODE) DR_TRY(encode_listed(s, v));
    else DR_TRY(qxdr_list(s, &v->objects, ob_QxdrListedObjectSlot));
    if (s->dir == QXDR_DECODE) {
        v->ops = vr_Ops();
        for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next)
            if (n->data) static_cast<DrawObject*>(n->data)->list_node = n;
        if (!v->objects) {
            v->objects = ll2_create();
            if (!v->objects) return DR_FAIL(QXDR_ERR_NOMEM);
        }
        // The outermost drawing record checks all that the read reached.
        if (g_vrect_depth == 1 && check_graph(v, nullptr) != 0)
            return DR_FAIL(QXDR_ERR_IO);
    }
    if (s->dir == QXDR_FREE) v->ops = nullptr;
    return 0;
}

int vr_QxdrVrectRef(QxdrStream* s, Vrect** v) {
    return qxdr_reference(s, reinterpret_cast<void**>(v), sizeof(Vrect), vrect_coder);
}

int vr_QxdrVrectForCopy(QxdrStream* s, Vrect** pv) {
    if (s->dir != QXDR_ENCODE || !pv || !*pv) return vr_QxdrVrectRef(s, pv);
    Vrect* v = *pv;
    ObjectManager* temp = nullptr;
    int rc = vr_StoreSetUp(v, &temp, v->objects);
    if (rc != 0) {
        vr_Printf("qve vr: in %s at %d, %s\n", "vr_qxdr", __LINE__,
                  "problems setting up object manager for copy");
        return rc;
    }
    ObjectManager* prev = vr_StoreSwap(v, temp);
    VrectManager* mgr = v->manager;
    v->manager = nullptr;
    rc = vr_QxdrVrectRef(s, pv);
    v->manager = mgr;
    vr_StoreUnswap(v, prev, temp);
    vr_StoreCleanUp(v, temp, v->objects);
    return rc ? QXDR_ERR_IO : 0;
}

// ---- drawing files ----------------------------------------------------------------------------

int vr_file_write(FILE* f, Vrect* v, uint32_t* count) {
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    if (!s) return QXDR_ERR_IO;
    FileInfoRecord info;
    af_info_init(&info, AF_KIND_DRAWING, AF_FORMAT_VERSION);
    if (af_info_qxdr(s, &info) != 0) {
        qxdr_destroy(s);
        return QXDR_ERR_IO;
    }
    s->version = 99;
    int rc = vr_QxdrVrectRef(s, &v);
    if (count) *count = s->count;
    if (rc != 0) glx_DebugStdio(glx_DebugStderr(), "write error\n");
    qxdr_destroy(s);
    return rc ? QXDR_ERR_IO : 0;
}

Vrect* vr_file_read(FILE* f, uint32_t* count) {
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    if (!s) return nullptr;
    FileInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (af_info_qxdr(s, &info) != 0) {
        glx_DebugStdio(glx_DebugStderr(), "read error\n");
        qxdr_destroy(s);
        return nullptr;
    }
    if (count) *count = s->count;
    if (!af_info_magic_ok(&info) || info.major != AF_KIND_DRAWING || info.minor > 99) {
        glx_DebugStdio(glx_DebugStderr(), "unknown file format\n");
        qxdr_destroy(s);
        return nullptr;
    }
    // Embedded records of other subsystems read every field of the current
    // presentation-file version.
    s->version = QXDR_VERSION_CURRENT;
    Vrect* v = nullptr;
    int rc = vr_QxdrVrectRef(s, &v);
    if (count) *count = s->count;
    if (rc != 0 || !v) {
        glx_DebugStdio(glx_DebugStderr(), "read error\n");
        v = nullptr;
    }
    qxdr_destroy(s);
    return v;
}

int ob_list_file_write(FILE* f, Ll2List* objects, uint32_t* count) {
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    if (!s) return QXDR_ERR_IO;
    FileInfoRecord info;
    af_info_init(&info, AF_KIND_OBJECTS, AF_FORMAT_VERSION);
    if (af_info_qxdr(s, &info) != 0) {
        qxdr_destroy(s);
        return QXDR_ERR_IO;
    }
    s->version = 99;
    int rc = qxdr_list(s, &objects, object_slot);
    if (count) *count = s->count;
    if (rc != 0) ob_Report("write error\n");
    qxdr_destroy(s);
    return rc ? QXDR_ERR_IO : 0;
}

Ll2List* ob_list_file_read(FILE* f, uint32_t* count) {
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    if (!s) return nullptr;
    FileInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (af_info_qxdr(s, &info) != 0) {
        ob_Report("read error\n");
        qxdr_destroy(s);
        return nullptr;
    }
    if (count) *count = s->count;
    if (!af_info_magic_ok(&info) || info.major != AF_KIND_OBJECTS || info.minor > 99) {
        ob_Report("unknown file format\n");
        qxdr_destroy(s);
        return nullptr;
    }
    s->version = QXDR_VERSION_CURRENT;
    Ll2List* list = nullptr;
    g_list_reads++;
    int rc = qxdr_list(s, &list, object_slot);
    g_list_reads--;
    if (rc == 0 && list && check_graph(nullptr, list) != 0) {
        // The list and all it reached go in one free pass.
        s->dir = QXDR_FREE;
        qxdr_list(s, &list, object_slot);
        s->dir = QXDR_DECODE;
        rc = -1;
    }
    if (count) *count = s->count;
    if (rc != 0) {
        ob_Report("read error\n");
        list = nullptr;
    }
    qxdr_destroy(s);
    return list;
}

// ---- destroying what a read returned -------------------------------------------------------

void ob_DestroyReadList(Ll2List* objects) {
    if (!objects) return;
    std::vector<ObjectManager*> managers;
    HashTable* t = obm_ManagersOf(objects);
    each_item(t, [&](void* d) { managers.push_back(static_cast<ObjectManager*>(d)); });
    if (t) hash_destroy(t, nullptr, nullptr);
    while (objects->head) {
        auto* o = static_cast<DrawObject*>(objects->head->data);
        ll2_remove(objects, objects->head, nullptr, nullptr);
        if (o) ob_Destroy(o);
    }
    ll2_destroy(objects, nullptr, nullptr);
    for (ObjectManager* m : managers) obm_Destroy(m);
}

void vr_DestroyRead(Vrect* v) {
    if (!v) return;
    VrectManager* m = v->manager;
    if (!m) {
        vr_Destroy(v);
        return;
    }
    ObjectManager* obm = m->obm;
    // Every member goes, then the manager and its shared object manager.
    std::vector<Vrect*> members;
    each_item(m->members, [&](void* d) { members.push_back(static_cast<Vrect*>(d)); });
    for (Vrect* mv : members) vr_Destroy(mv);
    m->obm = nullptr;
    vr_mgr_Destroy(m);
    if (obm) obm_Destroy(obm);
}
