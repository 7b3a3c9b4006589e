// ob_group.cpp - the group kind (100) and the chart kind (400).
//
// A group owns its member list and destroys its members with itself; it
// observes every member and forwards member changes to its own observers
// with the member flag 0x100.  A chart object is a group whose kind data
// also names the scene's chart record; it cannot be copied, and freeing it
// destroys the chart record for bullet charts (0) and tables (9) only.
#include <cstring>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// Chart objects pass through this cast too, so it depends on the group part standing at the start
// of ChartKindData. The members that ob_chart_New stores through d->g are the ones every group
// function here walks.
GroupKindData* gdata(DrawObject* o) { return static_cast<GroupKindData*>(o->kind_data); }

// Accepts null, and counts a chart object as a group, so the membership functions below work on
// both kinds.
bool is_group(const DrawObject* o) {
    return o && (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART);
}

void* group_new_data(DrawObject*) { return glx_MemTryAllocZeroed(sizeof(GroupKindData)); }
void* chart_new_data(DrawObject*) { return glx_MemTryAllocZeroed(sizeof(ChartKindData)); }

// Makes a deep copy: the path, the bounds and each member are duplicated for nw, with the same map
// handed to every ob_CopyTo. The new members collect in a local list that nw receives only once
// all of them exist, so a failure half way leaves nw without a member list instead of with a
// partial one.
int group_copy_data(DrawObject* nw, DrawObject* src, HashTable* map) {
    GroupKindData* d = gdata(nw);
    GroupKindData* s = gdata(src);
    if (!d || !s) {
        OB_REPORT("ob_vut", "NULL vutil object data");
        return -1;
    }
    if (s->path) {
        d->path = path_Copy(s->path);
        if (!d->path) {
            OB_REPORT("ob_vut", "Couldn't copy path");
            return -1;
        }
    }
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    d->group_word = s->group_word;
    Ll2List* list = ll2_create();
    if (!list) {
        OB_REPORT("ob_vut", "Couldn't create ll2");
        return -1;
    }
    std::vector<DrawObject*> made;
    for (Ll2Node* n = s->member_list ? s->member_list->head : nullptr; n; n = n->next) {
        DrawObject* c = ob_CopyTo(static_cast<DrawObject*>(n->data), nw->manager, map);
        bool ok = c != nullptr;
        if (!ok) OB_REPORT("ob_vut", "Couldn't duplicate object");
        if (ok && !ll2_append(list, c)) {
            OB_REPORT("ob_vut", "Couldn't append to ll2");
            // This copy is not yet in made, so the loop below would miss it and it has to be
            // destroyed here.
            ob_Destroy(c);
            ok = false;
        }
        if (!ok) {
            // Undoes the copies in reverse order of their making. The list is then destroyed
            // without callbacks, because its objects are already gone.
            for (auto it = made.rbegin(); it != made.rend(); ++it) ob_Destroy(*it);
            ll2_destroy(list, nullptr, nullptr);
            return -1;
        }
        made.push_back(c);
    }
    d->member_list = list;
    ob_group_ObserveMembers(nw);
    return 0;
}

// Clears kind_data at the end, so a second call finds no data and returns 0 at once.
int group_free_data(DrawObject* o) {
    GroupKindData* d = gdata(o);
    if (!d) return 0;
    // Members are taken off the list one at a time, so a member's own
    // destruction never sees a list that still holds it.
    while (d->member_list && d->member_list->head) {
        Ll2Node* n = d->member_list->head;
        auto* m = static_cast<DrawObject*>(n->data);
        ll2_remove(d->member_list, n, nullptr, nullptr);
        if (m) {
            // The group stops observing before the member is destroyed, so the destruction does
            // not come back through ob_group_MemberChanged to a group that is itself being taken
            // apart.
            ob_RemoveObserver(m, o);
            if (m->parent == o) m->parent = nullptr;
            ob_Destroy(m);
        }
    }
    if (d->member_list) ll2_destroy(d->member_list, nullptr, nullptr);
    path_Free(d->path);
    glx_MemFree(d);
    o->kind_data = nullptr;
    return 0;
}

// Builds the group's path on demand as the rectangle around its members and keeps it until
// group_update_path drops it. Boxes hold the minima in 0 and 1 and the maxima in 2 and 3: members
// {0,0,10,5} and {-2,1,4,9} give {-2,0,10,9}. Members whose bounds cannot be had are skipped, and
// a group without usable members gets an all-zero box.
PathRecord* group_model_path(DrawObject* o) {
    GroupKindData* d = gdata(o);
    if (!d) return nullptr;
    if (!d->path) {
        float b[4] = {0, 0, 0, 0};
        bool first = true;
        for (Ll2Node* n = d->member_list ? d->member_list->head : nullptr; n; n = n->next) {
            float mb[4];
            if (ob_Bounds(static_cast<DrawObject*>(n->data), mb) != 0) continue;
            // The first box is taken whole. Merging it with the zero start value would stretch the
            // result to the origin for members that lie away from it.
            if (first) {
                std::memcpy(b, mb, sizeof b);
                first = false;
            } else {
                if (mb[0] < b[0]) b[0] = mb[0];
                if (mb[1] < b[1]) b[1] = mb[1];
                if (mb[2] > b[2]) b[2] = mb[2];
                if (mb[3] > b[3]) b[3] = mb[3];
            }
        }
        std::memcpy(d->bounds, b, sizeof b);
        d->path = path_NewRect(b);
    }
    return d->path;
}

int group_model_bounds(DrawObject* o, float box[4]) {
    GroupKindData* d = gdata(o);
    if (!d) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return 0;
    }
    // The stored bounds are current only while a path exists, since group_model_path writes both
    // together. Building the path first is what fills them in.
    if (!d->path) group_model_path(o);
    std::memcpy(box, d->bounds, sizeof d->bounds);
    return 0;
}

// Changes the caller's flags in place. A member that moves or is transformed alters the group's
// outline, so the event gains NT_RESHAPE and marks the group dirty. For example NT_MEMBER with
// NT_TRANSLATE becomes a reshape, while NT_TRANSLATE on the group alone passes through and sets
// nothing.
int group_on_notify(DrawObject* o, uint32_t* flags, const void*) {
    if (((*flags & NT_MEMBER) && (*flags & (NT_TRANSFORM | NT_TRANSLATE))) || (*flags & NT_UPDATE))
        *flags |= NT_RESHAPE;
    if (*flags & (NT_NEW | NT_UPDATE | NT_RESHAPE | NT_TRANSFORM)) {
        o->flags |= OB_DIRTY;
        ob_MarkDisplayDirty(o, 0xf0);
    }
    return 0;
}

// Selects the group first and its members after it; group_deselect goes the other way round. The
// result is that of the group's own step, and the members' results are not looked at.
int group_select(DrawObject* o) {
    int rc = ob_DefaultSelect(o);
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        ob_Select(static_cast<DrawObject*>(n->data), 1);
    return rc;
}

int group_deselect(DrawObject* o) {
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        ob_Deselect(static_cast<DrawObject*>(n->data));
    return ob_DefaultDeselect(o);
}

int group_nearest(DrawObject*, float, float) { return 0; }

int group_ref_point(DrawObject*, int, float* x, float* y) {
    *x = *y = 0;
    return 0;
}

int group_hit(DrawObject*, float, float, float) { return 0; }
// Serves as the stroke, fill and shadow entry of the group table: the group has no ink of its own
// in these passes. Only the outline entry walks the members.
int group_draw_nothing(DrawObject*) { return 0; }

int group_draw_outline(DrawObject* o) {
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        // The first member that fails ends the pass, and later members are not outlined.
        if (m && ob_KindDrawOutline(m) != 0) return -1;
    }
    return 0;
}

// A group prints its members in drawing order, each as it prints on its
// own (nested groups and chart objects likewise), as the screen draws
// them; a nesting deeper than a file can make is refused.
int group_write_ps(void* job, DrawObject* o) {
    // The count is static because nested groups come back here through ob_WritePs, which takes no
    // depth argument. The limit is tested before the increment, so a refused call leaves the count
    // balanced.
    static int depth = 0;
    if (depth > 256) return -1;
    GroupKindData* d = gdata(o);
    depth++;
    int rc = 0;
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n && rc == 0; n = n->next)
        if (n->data) rc = ob_WritePs(static_cast<PsJob*>(job), static_cast<DrawObject*>(n->data));
    depth--;
    return rc;
}

// Does nothing unless the group is dirty. Members are brought up to date first, because the
// group's box is computed from theirs. If one fails, OB_DIRTY stays set and the next call tries
// again.
int group_update_path(DrawObject* o) {
    if (!(o->flags & OB_DIRTY)) return 0;
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        if (ob_UpdatePath(static_cast<DrawObject*>(n->data)) != 0) return -1;
    // The matrix is saved before it is reset to identity; in the other order the saved copy would
    // be lost.
    std::memcpy(o->saved_matrix, o->matrix, sizeof o->matrix);
    ob_MatrixIdentity(o->matrix);
    if (d) {
        // Dropping the cached path makes the next group_model_path call measure the updated
        // members again.
        path_Free(d->path);
        d->path = nullptr;
    }
    ob_DefaultDropPath(o);
    o->flags &= ~OB_DIRTY;
    return 0;
}

int group_device_bounds(DrawObject* o, float box[4]) {
    if (!o->path_cache) ob_RebuildDevicePath(o);
    // The update has to come before the bounds are read, because it throws away the path that
    // vouches for the stored box.
    if (o->flags & OB_DIRTY) group_update_path(o);
    return group_model_bounds(o, box);
}

// The group's display keeps one float beside its shapes: the widest line
// of its members when it was first displayed.  The group takes that width
// as its own, so that what reads the group's line (the line page of a
// selected group or chart) sees the line its members show.
int group_display(DrawObject* o, void*) {
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) return -1;
    // A group still being filled (no member yet) keeps no width: it is
    // taken at the first display that finds members.
    GroupKindData* d = gdata(o);
    // The extension pointer also tells whether the width has been taken: once it is set, later
    // displays skip this block until group_undisplay clears it.
    if (!si->extension && d && d->member_list && d->member_list->count > 0) {
        float widest = 0;
        bool any = false;
        for (Ll2Node* n = d->member_list->head; n; n = n->next) {
            float w = 0;
            auto* m = static_cast<DrawObject*>(n->data);
            if (!m || ob_GetAttr(m, AT_LINE_WIDTH, &w, AT_END) != 0) continue;
            // The flag any lets the first width count even when it is 0. With widths 1, 3 and 2
            // the result is 3. If no member reports a width, nothing is stored and the next
            // display looks again.
            if (!any || w > widest) widest = w;
            any = true;
        }
        if (any) {
            auto* slot = static_cast<float*>(glx_MemTryAllocZeroed(sizeof(float)));
            if (!slot) return -1;
            *slot = widest;
            si->extension = slot;
            float own = 0;
            // The attribute is set only when it differs, so a group that already has the right
            // width is not changed for nothing.
            if (ob_GetAttr(o, AT_LINE_WIDTH, &own, AT_END) == 0 && own != widest)
                ob_SetAttrs(o, int(AT_LINE_WIDTH), double(widest), int(AT_END));
        }
    }
    return ob_DefaultDisplay(o);
}

int group_undisplay(DrawObject* o) {
    if (ShapeInfo* si = ob_ShapeInfo(o)) {
        // Releases the width that group_display stored. Clearing the pointer makes the next
        // display measure the members afresh.
        glx_MemFree(si->extension);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

// Locks the members before the group itself, and group_unlock keeps the same order. Only the
// group's own result is returned.
int group_lock(DrawObject* o) {
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        ob_Lock(static_cast<DrawObject*>(n->data));
    return ob_DefaultLock(o);
}

int group_unlock(DrawObject* o) {
    GroupKindData* d = gdata(o);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        ob_Unlock(static_cast<DrawObject*>(n->data));
    return ob_DefaultUnlock(o);
}

Ll2List* group_members(DrawObject* o, int) {
    GroupKindData* d = gdata(o);
    // This is the group's live list and not a copy, so the caller must not destroy it. It is null
    // for a group that has not been given a list yet.
    return d ? d->member_list : nullptr;
}

// ---- chart kind -------------------------------------------------------------------

int chart_copy_data(DrawObject*, DrawObject*, HashTable*) {
    OB_REPORT("ob_chart", "Can't Copy chart object");
    return -1;
}

// The chart pointer is read first because group_free_data releases the kind data that holds it.
// The members are destroyed before the chart record.
int chart_free_data(DrawObject* o) {
    auto* d = static_cast<ChartKindData*>(o->kind_data);
    SceneChart* chart = d ? d->chart : nullptr;
    group_free_data(o);
    if (chart) {
        const DrawingHostOps* h = dr_HostOps();
        // Without a chart_kind hook the kind is -1, which matches neither 0 nor 9, so the record
        // is left alone.
        int kind = h->chart_kind ? h->chart_kind(chart) : -1;
        if (kind == 0 || kind == 9) {
            if (h->chart_unlink_object) h->chart_unlink_object(chart);
            if (h->chart_destroy) h->chart_destroy(chart);
        }
    }
    return 0;
}

// Runs the group's handler first, so a chart object turns dirty by the same rules as a group and
// sees any flag added there. Events forwarded from members end after that step; only events of the
// chart object itself reach the presentation and the host.
int chart_on_notify(DrawObject* o, uint32_t* flags, const void* args) {
    const ClassOps* g = ob_ClassOps(OB_KIND_GROUP);
    if (!g) return -1;
    if (g->on_notify) g->on_notify(o, flags, args);
    if (*flags & NT_MEMBER) return 0;
    auto* d = static_cast<ChartKindData*>(o->kind_data);
    const DrawingHostOps* h = dr_HostOps();
    if (!d || !d->chart) return 0;
    // When args is given, it must point to at least one int32_t. A missing argument counts as 0,
    // and NT_SELECT with 0 leaves the current chart as it is.
    int32_t arg = args ? *static_cast<const int32_t*>(args) : 0;
    // Selecting the chart object makes its chart the current chart of the
    // presentation that holds it.
    if ((*flags & NT_SELECT) && arg != 0)
        if (Presentation* p = pres_FindByChart(d->chart)) pres_SetCurrentChart(p, d->chart);
    if (!h->chart_notify) return 0;
    int kind = h->chart_kind ? h->chart_kind(d->chart) : -1;
    // Kinds 0 and 9 are reported as unlocked whatever their lock state. Other kinds, including the
    // -1 of a missing hook, report LK_CHART.
    int locked = (kind != 0 && kind != 9 && ob_IsLocked(o, LK_CHART)) ? 1 : 0;
    if (*flags & (NT_SELECT | NT_REMOVED | NT_EDIT))
        h->chart_notify(d->chart, *flags & (NT_SELECT | NT_REMOVED | NT_EDIT), arg, locked);
    return 0;
}

int chart_after_load(DrawObject* o, int mode) {
    // The members are observed before the host's hook runs, so changes the hook makes to them
    // already reach the chart object.
    if (ob_group_AfterLoad(o, mode) != 0) return -1;
    auto* d = static_cast<ChartKindData*>(o->kind_data);
    const DrawingHostOps* h = dr_HostOps();
    if (d && d->chart && h->chart_after_load) return h->chart_after_load(d->chart, o, mode);
    return 0;
}

}  // namespace

constexpr ClassOps ob_kGroupOps = {
    .new_data = group_new_data,
    .copy_data = group_copy_data,
    .free_data = group_free_data,
    .model_path = group_model_path,
    .model_bounds = group_model_bounds,
    .on_notify = group_on_notify,
    .select = group_select,
    .deselect = group_deselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = group_nearest,
    .ref_point = group_ref_point,
    .hit_test = group_hit,
    .draw_stroke = group_draw_nothing,
    .draw_fill = group_draw_nothing,
    .draw_outline = group_draw_outline,
    .draw_shadow = group_draw_nothing,
    .update_path = group_update_path,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = group_device_bounds,
    .display = group_display,
    .move_display = nullptr,
    .undisplay = group_undisplay,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = nullptr,
    .set_path = nullptr,
    .aux_op = nullptr,
    .write_ps = group_write_ps,
    .after_load = ob_group_AfterLoad,
    .members = group_members,
    .text_highlight = nullptr,
    .lock = group_lock,
    .unlock = group_unlock,
};

namespace {
// The chart object is a group with its own data, notification and
// after-load steps.
constexpr ClassOps chart_ops() {
    // Starting from a copy means that a change to a group entry also reaches charts, unless the
    // entry is one of those replaced below.
    ClassOps c = ob_kGroupOps;
    c.new_data = chart_new_data;
    c.copy_data = chart_copy_data;
    c.free_data = chart_free_data;
    c.on_notify = chart_on_notify;
    c.after_load = chart_after_load;
    return c;
}
}  // namespace

const ClassOps ob_kChartOps = chart_ops();

// ---- construction and membership ------------------------------------------------

DrawObject* ob_group_New(Ll2List* members, AttrSet* attrs, ObjectManager* m) {
    DrawObject* g = ob_New(OB_KIND_GROUP, attrs, m);
    // If the object cannot be made, the list has not been touched and still belongs to the caller.
    if (!g) return nullptr;
    if (gdata(g)) {
        // From here on the group owns the list and the objects in it, and group_free_data will
        // destroy both.
        gdata(g)->member_list = members;
        ob_group_ObserveMembers(g);
    }
    return g;
}

// Swaps in another list, which the group then owns; null leaves it without members. The old member
// objects are not destroyed, so somebody else must hold them. The new list must not be the one
// already held, because that one is destroyed before the new one is stored.
int ob_group_SetMembers(DrawObject* g, Ll2List* list) {
    if (!is_group(g) || !gdata(g)) return -1;
    // The observers must be removed while the old list still exists, since that list is what names
    // the members to visit.
    ob_group_UnobserveMembers(g);
    if (gdata(g)->member_list) ll2_destroy(gdata(g)->member_list, nullptr, nullptr);
    gdata(g)->member_list = list;
    ob_group_ObserveMembers(g);
    return 0;
}

DrawObject* ob_chart_New(Ll2List* members, AttrSet* attrs, ObjectManager* m, SceneChart* chart) {
    DrawObject* g = ob_New(OB_KIND_CHART, attrs, m);
    if (!g) return nullptr;
    auto* d = static_cast<ChartKindData*>(g->kind_data);
    if (d) {
        d->g.member_list = members;
        // The record is tied to the chart object here, and chart_free_data later decides by its
        // kind whether to destroy it.
        d->chart = chart;
        ob_group_ObserveMembers(g);
    }
    return g;
}

int ob_GroupAdd(DrawObject* g, DrawObject* member) {
    if (!is_group(g) || !gdata(g)) return -1;
    // A group may start without a list, so the first member added creates it. New members go to
    // the end and so come last when the group is drawn or printed.
    if (!gdata(g)->member_list) {
        gdata(g)->member_list = ll2_create();
        if (!gdata(g)->member_list) return -1;
    }
    if (!ll2_append(gdata(g)->member_list, member)) return -1;
    ob_AddObserver(member, g, ob_group_MemberChanged);
    return 0;
}

// Takes the member out without destroying it, which leaves the caller to keep or destroy the
// object. Only the first matching entry is removed, and -1 means the object was not found.
int ob_GroupRemove(DrawObject* g, DrawObject* member) {
    if (!is_group(g) || !gdata(g) || !gdata(g)->member_list) return -1;
    for (Ll2Node* n = gdata(g)->member_list->head; n; n = n->next) {
        if (n->data == member) {
            ll2_remove(gdata(g)->member_list, n, nullptr, nullptr);
            member->parent = nullptr;
            ob_RemoveObserver(member, g);
            return 0;
        }
    }
    return -1;
}

int ob_group_ObserveMembers(DrawObject* g) {
    if (!is_group(g)) return -1;
    GroupKindData* d = gdata(g);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        if (n->data && n->data != g &&
            ob_AddObserver(static_cast<DrawObject*>(n->data), g, ob_group_MemberChanged))
            return -1;
    return 0;
}

int ob_group_UnobserveMembers(DrawObject* g) {
    if (!is_group(g)) return -1;
    GroupKindData* d = gdata(g);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        if (n->data) ob_RemoveObserver(static_cast<DrawObject*>(n->data), g);
    return 0;
}

// The observer callback that ob_AddObserver installs on each member, with the group as data. It
// passes the event on to the group with NT_MEMBER added; an outer group observing this one
// receives it by the same route, so a change climbs through all levels of nesting.
void ob_group_MemberChanged(DrawObject* member, void* data, uint32_t flags, const void* args) {
    auto* g = static_cast<DrawObject*>(data);
    if (flags & NT_DESTROY) {
        GroupKindData* d = gdata(g);
        for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next) {
            if (n->data == member) {
                // A member being destroyed must leave the list, or the group would later destroy
                // it a second time. The loop ends at once because the node is gone and its next
                // pointer can no longer be read.
                ll2_remove(d->member_list, n, nullptr, nullptr);
                break;
            }
        }
        if (member->parent == g) member->parent = nullptr;
    }
    // Groups nest only finitely; a damaged file read could make a group
    // its own member before the load check refuses it, so forwarding stops
    // at a depth no real drawing reaches.
    static int depth = 0;
    // The count starts at 0, so 256 nested forwards go through and the next one is dropped.
    if (depth >= 256) return;
    depth++;
    ob_NotifyDirect(g, flags | NT_MEMBER, args);
    depth--;
}

// Visits the direct members only; fn has to descend into nested groups itself. The next node is
// read after fn returns, so fn must not remove the current member from the list.
int ob_group_ForEach(DrawObject* g, void (*fn)(DrawObject*, void*, DrawObject*), void* arg) {
    if (!is_group(g)) return -1;
    GroupKindData* d = gdata(g);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        fn(static_cast<DrawObject*>(n->data), arg, g);
    return 0;
}

namespace {
// Appends each member ahead of its own contents and leaves out g itself. A group holding a
// subgroup B with c and d, followed by e, gives B, c, d, e. Nesting beyond the limit fails the
// whole call instead of cutting the result short.
bool flatten_into(DrawObject* g, Ll2List* out, int depth) {
    if (depth > 256) return false;
    GroupKindData* d = gdata(g);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next) {
        auto* m = static_cast<DrawObject*>(n->data);
        if (!ll2_append(out, m)) return false;
        if (is_group(m) && !flatten_into(m, out, depth + 1)) return false;
    }
    return true;
}

// Sends the event to the members that are not groups, at every level; a nested group is opened up
// and not notified directly. With B holding c and d next to e, the calls go to c, d and e. Beyond
// the depth limit it stops silently.
void broadcast(DrawObject* g, uint32_t flags, const void* args, int depth) {
    if (depth > 256) return;
    GroupKindData* d = gdata(g);
    // The pointers are copied out first, so that a list changed during a notification does not
    // upset the walk.
    std::vector<DrawObject*> members;
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        members.push_back(static_cast<DrawObject*>(n->data));
    for (DrawObject* m : members) {
        if (is_group(m)) broadcast(m, flags, args, depth + 1);
        else ob_NotifyDirect(m, flags, args);
    }
}

// Marks g itself and then everything below it, nested groups included, unlike broadcast. An object
// that is not a group is marked and ends the recursion.
void set_no_notify(DrawObject* g, int on, int depth) {
    if (on) g->flags |= OB_NO_NOTIFY;
    else g->flags &= ~OB_NO_NOTIFY;
    if (!is_group(g) || depth > 256) return;
    GroupKindData* d = gdata(g);
    for (Ll2Node* n = d && d->member_list ? d->member_list->head : nullptr; n; n = n->next)
        set_no_notify(static_cast<DrawObject*>(n->data), on, depth + 1);
}
}  // namespace

// The caller owns the returned list but not the objects in it, so it must be destroyed without
// destroying its data. An empty group gives an empty list; null means that g is no group, the
// nesting is too deep or memory ran out.
Ll2List* ob_group_Flatten(DrawObject* g) {
    if (!is_group(g)) return nullptr;
    Ll2List* out = ll2_create();
    if (!out) return nullptr;
    if (!flatten_into(g, out, 0)) {
        ll2_destroy(out, nullptr, nullptr);
        return nullptr;
    }
    return out;
}

int ob_group_Broadcast(DrawObject* g, uint32_t flags, const void* args) {
    if (!is_group(g)) return -1;
    broadcast(g, flags, args, 0);
    return 0;
}

int ob_group_SetNoNotify(DrawObject* g, int on) {
    if (!is_group(g)) return -1;
    set_no_notify(g, on, 0);
    return 0;
}

int ob_group_AfterLoad(DrawObject* g, int) {
    if (!is_group(g)) return -1;
    // A loaded group gets its observers here, since its list did not come through ob_group_New or
    // ob_GroupAdd. Charts take the same step through chart_after_load.
    return ob_group_ObserveMembers(g);
}
