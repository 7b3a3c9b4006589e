// ve_undo.cpp - undo records of drawing edits: which objects a record
// lists, what it saves for them, how undo and redo replay it, and what it
// destroys when the journal drops it; the deletion of the selection.
//
// Invariants (ownership at EditRecord, ve_records.h): an object that a
// replay took out of the drawing is held only by its record; a record
// dropped from the journal destroys exactly the top-level objects that are
// out of the drawing in its current state (create undone, destroy done,
// group undone, ungroup done) and nothing that is still in a drawing.
// Undo and redo are exact: a transform record swaps whole matrices, an
// attribute record whole attribute sets, and stacking and re-insertion put
// every object back just in front of the object that was behind it.
#include "editor/ve_undo.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/rlist.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"

namespace {

// The journal a test or tool gave (process-wide; null: the current
// presentation's).
UndoJournal* g_journal = nullptr;

// One object's saved data.
struct Saved {
    DrawObject* neighbour;      // create, destroy, stacking, group, ungroup
    float matrix[6];            // transform: the matrix to put back
    AttrSet* set;               // attribute change: one hold on the set to put back
    Ll2List* members;           // group, ungroup: the group's member list (owned copy)
    // group: where each member stood before it was grouped (a list parallel
    // to `members`: the object behind it, null for the back; owned), so
    // that undoing the group puts every member back in its own place.
    Ll2List* places;
    // transform of a text object or bullet chart: the frame (owned copy)
    // and origin to put back.  A scale in the object's own space keeps the
    // text upright by moving the change into the frame and putting the
    // matrix back, so the matrix alone would not undo it.
    PathRecord* frame;
    float origin[2];
};

// The frame and origin of a text-bearing object, or null.
PathRecord** frame_of(DrawObject* o, float** origin, float** bounds) {
    if (o->kind == OB_KIND_TEXT && o->kind_data) {
        auto* d = static_cast<DocKindData*>(o->kind_data);
        *origin = d->origin;
        *bounds = d->bounds;
        return &d->frame;
    }
    if (o->kind == OB_KIND_BCHART && o->kind_data) {
        auto* d = static_cast<BchKindData*>(o->kind_data);
        *origin = d->origin;
        *bounds = d->bounds;
        return &d->frame;
    }
    return nullptr;
}

int edit_class(int32_t code) {
    if (code >= 256 && code < 512) return EC_CLASS_CREATE;
    if (code >= 512 && code < 768) return EC_CLASS_DESTROY;
    if (code >= 768 && code < 1024) return EC_CLASS_TRANSFORM;
    if (code >= 1280 && code < 1536) return EC_CLASS_STACK;
    if (code >= 1536 && code < 1792) return EC_CLASS_ATTR;
    if (code == EC_GROUP || code == EC_UNGROUP) return EC_CLASS_GROUP;
    return 0;
}

bool is_group(const DrawObject* o) { return o && (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART); }

Ll2List* members_of(DrawObject* g) {
    if (!is_group(g) || !g->kind_data) return nullptr;
    return static_cast<GroupKindData*>(g->kind_data)->member_list;
}

void add_leaves(Ll2List* out, DrawObject* g, int depth) {
    if (depth > 256) return;
    for (Ll2Node* n = members_of(g) ? members_of(g)->head : nullptr; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        if (is_group(m)) add_leaves(out, m, depth + 1);
        else ll2_append(out, m);
    }
}

// The objects a record of this code lists, from the selection.
Ll2List* collect(Vrect* v, int32_t code) {
    Ll2List* out = ll2_create();
    Ll2List* sel = ve_Selection(v);
    if (!out || !sel) return out;
    for (Ll2Node* n = sel->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->flags & OB_LOCKED) continue;
        int cls = edit_class(code);
        // Objects that deletion leaves in place are not the record's.
        if (cls == EC_CLASS_DESTROY && ob_IsLocked(o, LK_DELETE)) continue;
        // Every create and destroy code lists the object itself (a group
        // with its leaves), so that a cleared group comes back whole.
        if (cls == EC_CLASS_CREATE || cls == EC_CLASS_DESTROY) {
            ll2_append(out, o);
            if (is_group(o)) add_leaves(out, o, 0);
        } else if (code == EC_GROUP || code == EC_UNGROUP) {
            // A group locked against ungrouping stays whole: its undo and
            // redo leave it so too.
            if (is_group(o) && !(code == EC_UNGROUP && ob_IsLocked(o, LK_EDITOR))) ll2_append(out, o);
        } else if (edit_class(code) == EC_CLASS_TRANSFORM) {
            // The group itself too: its matrix is put back with its members'.
            ll2_append(out, o);
            if (is_group(o)) add_leaves(out, o, 0);
        } else if (is_group(o)) {
            add_leaves(out, o, 0);
        } else {
            ll2_append(out, o);
        }
    }
    return out;
}

// A record watches its objects: an object destroyed elsewhere (by a newer
// record dropped first, or with its group) leaves the record's list, so
// the record never touches freed memory.
void record_observer(DrawObject* o, void* data, uint32_t flags, const void*) {
    if (!(flags & NT_DESTROY)) return;
    auto* r = static_cast<EditRecord*>(data);
    for (Ll2Node* n = r->objects ? r->objects->head : nullptr; n; n = n->next)
        if (n->data == o) n->data = nullptr;
}

void watch(EditRecord* r, bool on) {
    for (Ll2Node* n = r->objects ? r->objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        if (on) ob_AddObserver(o, r, record_observer);
        else ob_RemoveObserver(o, r);
    }
}

const char* label_of(int32_t code) {
    switch (edit_class(code)) {
    case EC_CLASS_CREATE: return code == EC_PASTE ? "Paste" : "Create";
    case EC_CLASS_DESTROY: return code == EC_CLEAR ? "Clear" : "Destroy";
    case EC_CLASS_TRANSFORM:
        switch (code) {
        case EC_FLIP: return "Reflect";
        case EC_ROTATE: return "Rotate";
        case EC_SCALE: return "Scale";
        case EC_SHEAR: return "Shear";
        case EC_SKEW: return "Skew";
        case EC_MOVE: return "Translate";
        default: return "Transform";
        }
    case EC_CLASS_STACK: return "Layer Change";
    case EC_CLASS_ATTR: return "Attribute Change";
    case EC_CLASS_GROUP: return code == EC_GROUP ? "Group" : "Ungroup";
    default: return "<Error>";
    }
}

// Labels are 16-bit texts of the journal (kept for the process).
const GlxChar* label_text(int32_t code) {
    static const GlxChar* names[] = {u"Create", u"Paste", u"Destroy", u"Clear", u"Reflect", u"Rotate",
                                     u"Scale", u"Shear", u"Skew", u"Translate", u"Transform",
                                     u"Layer Change", u"Attribute Change", u"Group", u"Ungroup", u"<Error>"};
    static const char* keys[] = {"Create", "Paste", "Destroy", "Clear", "Reflect", "Rotate", "Scale", "Shear",
                                 "Skew", "Translate", "Transform", "Layer Change", "Attribute Change", "Group",
                                 "Ungroup", "<Error>"};
    const char* l = label_of(code);
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++)
        if (!std::strcmp(keys[i], l)) return names[i];
    return names[15];
}

void broadcast_selection(Vrect* v) {
    EventRecord e{};
    e.category = 17;
    e.code = 0;
    e.context = v;
    evt_broadcast(&e);
}

void repaint_selection(Vrect* v) {
    ve_SelectionHandlesRebuild(v);
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
    vr_repaint_views(v);
}

void damage_selection(Vrect* v) {
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
}

// Puts the objects of the list (top-level ones not in the drawing) back,
// each just in front of its saved neighbour: back to front, so that a
// neighbour that is itself being put back is in place first.
void put_back(Vrect* v, Ll2List* list, Saved* saved, int select) {
    int n = list->count;
    std::vector<bool> done(size_t(n), false);
    for (bool progress = true; progress;) {
        progress = false;
        int i = 0;
        for (Ll2Node* node = list->head; node; node = node->next, i++) {
            auto* o = static_cast<DrawObject*>(node->data);
            if (!o) continue;
            if (done[size_t(i)]) continue;
            if (o->parent || o->list_node) {
                done[size_t(i)] = true;
                continue;
            }
            DrawObject* nb = saved[i].neighbour;
            if (nb && !nb->list_node) continue;   // its neighbour comes first
            ve_InsertObjectAfter(v, nb, o);
            done[size_t(i)] = true;
            progress = true;
        }
    }
    // A neighbour that never came back (gone for good) leaves its object at
    // the back rather than out of the drawing.
    int i = 0;
    for (Ll2Node* node = list->head; node; node = node->next, i++) {
        auto* o = static_cast<DrawObject*>(node->data);
        if (!o) continue;
        if (!o->parent && !o->list_node) ve_InsertObjectAfter(v, nullptr, o);
    }
    if (select)
        for (Ll2Node* node = list->head; node; node = node->next) {
            auto* o = static_cast<DrawObject*>(node->data);
            if (!o) continue;
            if (!o->parent) ve_SelectObject(v, o, 1, 0);
        }
}

// Group dissolved: its members take its place in the drawing (in member
// order, just behind it), lose their parent, and the group leaves the
// drawing with an empty member list.  The member list is returned (owned).
}  // namespace

Ll2List* ve_GroupDissolve(Vrect* v, DrawObject* g) {
    Ll2List* members = members_of(g);
    Ll2List* keep = members ? ll2_copy(members, nullptr, nullptr, nullptr) : ll2_create();
    Ll2List* empty = ll2_create();
    if (!keep || !empty) {
        if (keep) ll2_destroy(keep, nullptr, nullptr);
        if (empty) ll2_destroy(empty, nullptr, nullptr);
        return nullptr;
    }
    ve_DeselectObject(v, g, 0);
    ob_group_SetMembers(g, empty);
    for (Ll2Node* n = keep->head; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        m->parent = nullptr;
        if (g->list_node) ve_InsertObjectBefore(v, g, m);
        else ve_InsertObjectAfter(v, nullptr, m);
    }
    if (g->list_node) ve_RemoveObject(v, g, 1);
    return keep;
}

// The reverse: the members leave the drawing and join the group again,
// which goes back just in front of its neighbour.
int ve_GroupReform(Vrect* v, DrawObject* g, Ll2List* members, DrawObject* neighbour) {
    Ll2List* list = members ? ll2_copy(members, nullptr, nullptr, nullptr) : ll2_create();
    if (!list) return -1;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        if (m->list_node) ve_RemoveObject(v, m, 0);
        m->parent = g;
    }
    ob_group_SetMembers(g, list);
    if (!g->list_node) ve_InsertObjectAfter(v, neighbour && neighbour->list_node ? neighbour : nullptr, g);
    return 0;
}

namespace {

void free_saved(EditRecord* r) {
    auto* saved = static_cast<Saved*>(r->saved);
    if (!saved) return;
    int i = 0;
    for (Ll2Node* n = r->objects ? r->objects->head : nullptr; n; n = n->next, i++) {
        if (saved[i].set) ob_AttrSetRelease(saved[i].set, r);
        if (saved[i].members) ll2_destroy(saved[i].members, nullptr, nullptr);
        if (saved[i].places) ll2_destroy(saved[i].places, nullptr, nullptr);
        path_Free(saved[i].frame);
    }
    glx_MemFree(saved);
    r->saved = nullptr;
}

int replay(EditRecord* r, int u) {
    Vrect* v = r->drawing;
    r->state = u;
    if (!(v->flags & VE_ATTACHED)) {
        Presentation* p = pres_FindByDrawing(v);
        Scene* s = p ? pres_SceneByDrawing(p, v) : nullptr;
        if (s && s != p->current_scene) pres_SetCurrentScene(p, s);
    }
    sel_list_update(v, 0);
    auto* saved = static_cast<Saved*>(r->saved);
    int cls = edit_class(r->code);
    switch (cls) {
    case EC_CLASS_CREATE:
    case EC_CLASS_DESTROY: {
        int remove = cls == EC_CLASS_CREATE ? u : !u;
        // What goes out now comes back where it stands now, just in front
        // of the object behind it at this moment: the drawing may have
        // changed round it since the record was made (an object put in or
        // brought forward by a change that is not a drawing edit), and the
        // neighbour of the record's making would put it back elsewhere.
        if (remove) {
            int i = 0;
            for (Ll2Node* n = r->objects->head; n; n = n->next, i++) {
                auto* o = static_cast<DrawObject*>(n->data);
                if (o && !o->parent && o->list_node) saved[i].neighbour = ve_PreviousObject(o);
            }
        }
        if (remove && !ve_CurrentLayer(v)) {
            // A drawing no view shows (a scene while the master view is up)
            // has no selection to delete through: its objects go directly.
            for (Ll2Node* n = r->objects->head; n; n = n->next) {
                auto* o = static_cast<DrawObject*>(n->data);
                if (o && !o->parent && o->list_node && !ob_IsLocked(o, LK_DELETE)) ve_RemoveObject(v, o, 1);
            }
            vr_repaint_views(v);
        } else if (remove) {
            for (Ll2Node* n = r->objects->head; n; n = n->next) {
                auto* o = static_cast<DrawObject*>(n->data);
                if (!o) continue;
                if (!o->parent && o->list_node) ve_SelectObject(v, o, 1, 0);
            }
            ve_SelectionHandlesRebuild(v);
            ve_DeleteSelection(v);
        } else {
            put_back(v, r->objects, saved, 1);
            repaint_selection(v);
        }
        broadcast_selection(v);
        break;
    }
    case EC_CLASS_TRANSFORM: {
        for (Ll2Node* n = r->objects->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (!o) continue;
            if (!o->parent && o->list_node) ve_SelectObject(v, o, 1, 0);
        }
        ve_SelectionHandlesRebuild(v);
        damage_selection(v);
        int i = 0;
        for (Ll2Node* n = r->objects->head; n; n = n->next, i++) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (!o) continue;
            float t[6];
            std::memcpy(t, o->matrix, sizeof t);
            std::memcpy(o->matrix, saved[i].matrix, sizeof t);
            std::memcpy(saved[i].matrix, t, sizeof t);
            float *origin = nullptr, *bounds = nullptr;
            if (PathRecord** frame = frame_of(o, &origin, &bounds); frame && saved[i].frame) {
                std::swap(*frame, saved[i].frame);
                float o2[2] = {origin[0], origin[1]};
                std::memcpy(origin, saved[i].origin, sizeof o2);
                std::memcpy(saved[i].origin, o2, sizeof o2);
                if (*frame) path_BBox(*frame, bounds);
                ob_Notify(o, NT_RESHAPE);
            }
            ob_DropPath(o);
            ob_Notify(o, NT_TRANSFORM);
            if (o->kind == OB_KIND_TEXT || o->kind == OB_KIND_BCHART) o->flags |= OB_DIRTY;
        }
        repaint_selection(v);
        break;
    }
    case EC_CLASS_STACK: {
        // The neighbours of now, for the opposite replay.
        std::vector<DrawObject*> now;
        for (Ll2Node* n = r->objects->head; n; n = n->next)
            now.push_back(ve_PreviousObject(static_cast<DrawObject*>(n->data)));
        for (Ll2Node* n = r->objects->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (!o) continue;
            if (o->list_node) ve_RemoveObject(v, o, 0);
        }
        put_back(v, r->objects, saved, 1);
        int i = 0;
        for (Ll2Node* n = r->objects->head; n; n = n->next, i++) {
            if (n->data) ob_Notify(static_cast<DrawObject*>(n->data), NT_RESTACK);
            saved[i].neighbour = now[size_t(i)];
        }
        repaint_selection(v);
        break;
    }
    case EC_CLASS_ATTR: {
        for (Ll2Node* n = r->objects->head; n; n = n->next)
            if (n->data) ve_SelectObject(v, ve_OutermostAncestor(static_cast<DrawObject*>(n->data)), 1, 0);
        ve_SelectionHandlesRebuild(v);
        int i = 0;
        for (Ll2Node* n = r->objects->head; n; n = n->next, i++) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (!o) continue;
            AttrSet* cur = o->attrs;
            if (!saved[i].set || (o->flags & OB_ATTRS_BORROWED)) continue;
            ve_RepaintObject(v, o);
            ob_AttrSetRetain(cur, r);
            ob_SetAttrSet(o, saved[i].set);
            ob_AttrSetRelease(saved[i].set, r);
            saved[i].set = cur;
            ve_RepaintObject(v, o);
        }
        vr_repaint_views(v);
        break;
    }
    case EC_CLASS_GROUP: {
        int dissolve_now = r->code == EC_GROUP ? u : !u;
        int i = 0;
        for (Ll2Node* n = r->objects->head; n; n = n->next, i++) {
            auto* g = static_cast<DrawObject*>(n->data);
            if (!g) continue;
            if (dissolve_now) {
                saved[i].neighbour = ve_PreviousObject(g);
                Ll2List* m = ve_GroupDissolve(v, g);
                if (m && saved[i].places && saved[i].places->count == m->count) {
                    // Each member back where it stood before the grouping.
                    std::vector<Saved> at(size_t(m->count));
                    int k = 0;
                    for (Ll2Node* q = saved[i].places->head; q; q = q->next, k++)
                        at[size_t(k)].neighbour = static_cast<DrawObject*>(q->data);
                    for (Ll2Node* q = m->head; q; q = q->next)
                        ve_RemoveObject(v, static_cast<DrawObject*>(q->data), 0);
                    put_back(v, m, at.data(), 0);
                }
                if (m) {
                    if (saved[i].members) ll2_destroy(saved[i].members, nullptr, nullptr);
                    saved[i].members = m;
                    for (Ll2Node* k = m->head; k; k = k->next)
                        ve_SelectObject(v, static_cast<DrawObject*>(k->data), 1, 0);
                }
            } else {
                ve_GroupReform(v, g, saved[i].members, saved[i].neighbour);
                ve_SelectObject(v, g, 1, 0);
            }
        }
        repaint_selection(v);
        break;
    }
    default: break;
    }
    if (EditLayer* l = ve_CurrentLayer(v)) l->modified = 1;
    return 0;
}

// Is the object out of the drawing in the record's present state, held by
// the record alone?
bool held_by_record(const EditRecord* r, const DrawObject* o) {
    if (o->parent || o->list_node) return false;
    int cls = edit_class(r->code);
    if (cls == EC_CLASS_CREATE) return r->state == 1;
    if (cls == EC_CLASS_DESTROY) return r->state != 1;
    if (r->code == EC_GROUP) return r->state == 1;
    if (r->code == EC_UNGROUP) return r->state != 1;
    return false;
}

}  // namespace

int ve_EditCodeValid(int32_t code) {
    int cls = edit_class(code);
    if (cls == EC_CLASS_ATTR) return code - EC_ATTR >= 1 && code - EC_ATTR <= AT_LAST;
    return cls != 0;
}

const char* ve_EditLabel(int32_t code) { return label_of(code); }

void ve_SetUndoJournal(UndoJournal* journal) { g_journal = journal; }

UndoJournal* ve_UndoJournal() {
    if (g_journal) return g_journal;
    Presentation* p = pres_Current();
    return p ? p->journal : nullptr;
}

// An edit is undone in its own presentation: filed under another one, it
// would outlive its drawing when its presentation closes or reverts.
UndoJournal* ve_UndoJournalOf(Vrect* drawing) {
    if (g_journal) return g_journal;
    if (Presentation* p = pres_FindByDrawing(drawing)) return p->journal;
    return ve_UndoJournal();
}

int ve_RecordEdit(Vrect* v, int32_t code, int closed) {
    if (!ve_EditCodeValid(code)) return -1;
    Ll2List* sel = ve_Selection(v);
    if (!sel || sel->count == 0) return 0;
    UndoJournal* j = ve_UndoJournalOf(v);
    // An edit that ends while the journal replays an undo or redo (a nudge
    // whose view the replay took away) is part of that replay: the busy
    // journal takes no record.
    if (j && j->busy) return 0;
    // What the edit made or brought (a text made while another
    // presentation was current, a paste from another one, from a transfer)
    // shows the colours of the drawing's own presentation.
    if (Presentation* p = pres_FindByDrawing(v)) pres_SceneTakePalette(pres_SceneByDrawing(p, v), pres_PaletteOf(p));
    Ll2List* list = collect(v, code);
    if (!list) return -1;
    if (list->count == 0 || !j) {
        ll2_destroy(list, nullptr, nullptr);
        return 0;
    }
    auto* r = static_cast<EditRecord*>(glx_MemTryAllocZeroed(sizeof(EditRecord)));
    auto* saved = static_cast<Saved*>(glx_MemTryAllocZeroed(sizeof(Saved) * size_t(list->count)));
    if (!r || !saved) {
        vr_Printf("qve vr: in %s at %d, %s\n", "ve_undo", __LINE__, "problem allocating undo record");
        glx_MemFree(r);
        glx_MemFree(saved);
        ll2_destroy(list, nullptr, nullptr);
        return -1;
    }
    r->drawing = v;
    r->code = code;
    r->objects = list;
    r->saved = saved;
    r->attr = edit_class(code) == EC_CLASS_ATTR ? code - EC_ATTR : 0;
    int i = 0;
    for (Ll2Node* n = list->head; n; n = n->next, i++) {
        auto* o = static_cast<DrawObject*>(n->data);
        switch (edit_class(code)) {
        case EC_CLASS_TRANSFORM: {
            std::memcpy(saved[i].matrix, o->saved_matrix, sizeof saved[i].matrix);
            float *origin = nullptr, *bounds = nullptr;
            if (PathRecord** frame = frame_of(o, &origin, &bounds); frame && *frame) {
                saved[i].frame = path_Copy(*frame);
                std::memcpy(saved[i].origin, origin, sizeof saved[i].origin);
            }
            break;
        }
        case EC_CLASS_ATTR:
            if (o->attrs && !(o->flags & OB_ATTRS_BORROWED)) {
                ob_AttrSetRetain(o->attrs, r);
                saved[i].set = o->attrs;
            }
            break;
        case EC_CLASS_GROUP:
            saved[i].neighbour = ve_PreviousObject(o);
            if (Ll2List* m = members_of(o)) saved[i].members = ll2_copy(m, nullptr, nullptr, nullptr);
            break;
        default: saved[i].neighbour = ve_PreviousObject(o); break;
        }
    }
    int rc = closed ? undo_push_closed(j, ve_UndoRecord, ve_RedoRecord, ve_FreeRecord, r, label_text(code))
                    : undo_push(j, ve_UndoRecord, ve_RedoRecord, ve_FreeRecord, r);
    if (rc < 0) {
        ve_FreeRecord(r);
        return -1;
    }
    watch(r, true);
    if (EditLayer* l = ve_CurrentLayer(v)) l->modified = 1;
    return 0;
}

int ve_RecordGroupPlaces(Vrect* drawing, Ll2List* places) {
    UndoJournal* j = ve_UndoJournalOf(drawing);
    if (!j || !places || j->cursor == 0) return -1;
    UndoEntry& e = j->entries[j->cursor - 1];
    if (e.undo != ve_UndoRecord || !e.data) return -1;
    auto* r = static_cast<EditRecord*>(e.data);
    if (r->code != EC_GROUP || !r->objects || r->objects->count != 1) return -1;
    auto* saved = static_cast<Saved*>(r->saved);
    Ll2List* copy = ll2_copy(places, nullptr, nullptr, nullptr);
    if (!copy) return -1;
    if (saved[0].places) ll2_destroy(saved[0].places, nullptr, nullptr);
    saved[0].places = copy;
    return 0;
}

int ve_CloseEditGroup(Vrect* drawing, int32_t code) {
    UndoJournal* j = ve_UndoJournalOf(drawing);
    return j ? undo_close_group(j, label_text(code)) : -1;
}

int ve_UndoRecord(void* data) { return data ? replay(static_cast<EditRecord*>(data), 1) : -1; }
int ve_RedoRecord(void* data) { return data ? replay(static_cast<EditRecord*>(data), 0) : -1; }

int ve_FreeRecord(void* data) {
    auto* r = static_cast<EditRecord*>(data);
    if (!r) return 0;
    if (r->objects) {
        watch(r, false);
        // Judged for every object before any goes: destroying a group
        // destroys the members listed after it.
        std::vector<DrawObject*> doomed;
        for (Ll2Node* n = r->objects->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (o && held_by_record(r, o)) doomed.push_back(o);
        }
        for (DrawObject* o : doomed) ve_DestroyIfTopLevel(r->drawing, o);
    }
    free_saved(r);
    if (r->objects) ll2_destroy(r->objects, nullptr, nullptr);
    glx_MemFree(r);
    return 0;
}

int ve_JournalKeepsObject(UndoJournal* j, DrawObject* o) {
    if (!j || !o) return 0;
    for (int32_t i = 0; i < j->total; i++) {
        const UndoEntry* u = &j->entries[i];
        if (u->free_fn != ve_FreeRecord || !u->data) continue;
        auto* r = static_cast<const EditRecord*>(u->data);
        for (Ll2Node* n = r->objects ? r->objects->head : nullptr; n; n = n->next)
            if (n->data == o && held_by_record(r, o)) return 1;
    }
    return 0;
}

int ve_DeleteSelection(Vrect* v) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer || !layer->selection || layer->selection->count == 0) return 0;
    layer->deleting = 1;
    ve_InvalidateRegion(v, layer->handles);
    Ll2List* work = ll2_copy(layer->selection, nullptr, nullptr, nullptr);
    for (Ll2Node* n = work ? work->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->parent || ob_IsLocked(o, LK_DELETE)) continue;
        ve_RemoveObject(v, o, 1);
    }
    if (work) ll2_destroy(work, nullptr, nullptr);
    ve_SelectionHandlesRebuild(v);
    vr_repaint_views(v);
    layer->deleting = 0;
    return 0;
}

int ve_DestroyIfTopLevel(Vrect*, DrawObject* o) {
    if (!o || o->parent) return 0;
    ob_Destroy(o);
    return 1;
}
