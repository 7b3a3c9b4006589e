// ve_editfn.cpp - the per-kind edit table (object kind -> edit function)
// and editing of the selection: a nested layer pushed for the selected
// objects of one kind and handed to that kind's edit function.
//
// The table is process-wide (filled once at start-up) and lives to the end
// of the process.
#include "editor/ve_editfn.h"

#include "core/hash.h"
#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"

// Keeps a hash table from object kind to edit function and starts an edit of the selected objects.
// ve_EditSelection settles on one kind, looks up its function and passes it to
// ve_EditSelectionWith, which gathers the unlocked objects, pushes a layer and runs the function
// on them. ve_LayerSetUp then completes the current layer, whose ops must already be set.
#define EDIT_MSG(text) vr_Printf("qve vr: in %s at %d, %s\n", "ve_ob_edit", __LINE__, (text))

namespace {

struct EditEntry {
    int32_t kind;
    EditFunction fn;
};

HashTable* g_table = nullptr;

// Hashes the kind alone, as entry_equal compares it alone, so a probe with a null fn finds the
// stored entry.
uint32_t entry_hash(const void* item, uint32_t nbuckets, void*) {
    int32_t kind = static_cast<const EditEntry*>(item)->kind;
    return hash_bytes(&kind, sizeof kind, nbuckets);
}
int entry_equal(const void* a, const void* b, void*) {
    return static_cast<const EditEntry*>(a)->kind == static_cast<const EditEntry*>(b)->kind;
}

}  // namespace

int ve_RegisterEditFunction(int32_t kind, EditFunction fn) {
    if (!g_table && !(g_table = hash_create(7, entry_hash, entry_equal))) {
        EDIT_MSG("problem allocating edit ob table");
        return -1;
    }
    EditEntry probe{kind, nullptr};
    if (auto* e = static_cast<EditEntry*>(hash_find(g_table, &probe, nullptr))) {
        // The key stays the same, so a second registration can swap the function in place without
        // rehashing.
        e->fn = fn;
        return 0;
    }
    auto* e = static_cast<EditEntry*>(glx_MemTryAlloc(sizeof(EditEntry)));
    if (!e) {
        EDIT_MSG("problem allocating edit ob table entry");
        return -1;
    }
    *e = {kind, fn};
    if (hash_add(g_table, e, nullptr) != 0) {
        glx_MemFree(e);
        EDIT_MSG("problem adding edit ob table entry");
        return -1;
    }
    return 0;
}

EditFunction ve_EditFunctionOf(int32_t kind) {
    if (!g_table) return nullptr;
    EditEntry probe{kind, nullptr};
    auto* e = static_cast<EditEntry*>(hash_find(g_table, &probe, nullptr));
    return e ? e->fn : nullptr;
}

int ve_EditSelection(Vrect* v) {
    DrawObject* first = ve_SelectionFirst(v);
    if (!first) return 0;
    int32_t kind = first->kind;
    // A chart is only notified: no layer is pushed, and the check for mixed kinds below is not
    // reached.
    if (kind == OB_KIND_CHART) {
        int32_t on = 1;
        ob_Notify(first, NT_EDIT, &on);
        return 0;
    }
    EditLayer* layer = ve_CurrentLayer(v);
    if (layer && layer->kind == kind) {
        qve_ShowActionLabel("QVE_EDIT1");
        return -1;
    }
    EditFunction fn = ve_EditFunctionOf(kind);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next)
        if (static_cast<DrawObject*>(n->data)->kind != kind) {
            qve_ShowActionLabel("QVE_EDIT2");
            return -1;
        }
    return ve_EditSelectionWith(v, fn);
}

int ve_EditSelectionWith(Vrect* v, EditFunction fn) {
    if (!fn) {
        qve_ShowActionLabel("QVE_EDIT");
        return 0;
    }
    Ll2List* list = ll2_create();
    if (!list) {
        EDIT_MSG("Couldn't create ll2");
        return -1;
    }
    // Gathered before the push, because ve_PushLayer makes a layer with an empty selection
    // current.
    for (Ll2Node* n = ve_Selection(v) ? ve_Selection(v)->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        // With three objects selected and one locked, fn gets two; with all three locked the list
        // stays empty and no layer is pushed.
        if (ob_IsLocked(o, LK_EDIT)) continue;
        int32_t on = 1;
        ob_Notify(o, NT_EDIT, &on);
        if (!ll2_append(list, o)) {
            ll2_destroy(list, nullptr, nullptr);
            EDIT_MSG("Couldn't append to ll2");
            return -1;
        }
    }
    if (list->count == 0) {
        ll2_destroy(list, nullptr, nullptr);
        qve_ShowActionLabel("QVE_EDIT3");
        return 0;
    }
    ve_DrawSelectionHandles(v, nullptr);
    if (ve_PushLayer(v) != 0) {
        ve_DrawSelectionHandles(v, nullptr);
        ll2_destroy(list, nullptr, nullptr);
        return -1;
    }
    EditState* st = ve_State(v);
    // Without a view device this fails and fn still runs, but the matrix and the closing call are
    // skipped, since ve_EndViewDrawing restores the graphics state saved here.
    bool drawing = ve_BeginViewDrawing(v) == 0;
    if (drawing) dev_ConcatMatrix(st->view.matrix);
    fn(v, list);
    if (drawing) ve_EndViewDrawing(v);
    // The list ends here while its objects live on, so fn must not keep the list pointer.
    ll2_destroy(list, nullptr, nullptr);
    return 0;
}

int ve_LayerSetUp(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st || !st->layer) return -1;
    // The layer below lends its erase (store) procedure to the new one.
    Ll2Node* below = st->layers && st->layers->tail ? st->layers->tail->prev : nullptr;
    auto* lower = below ? static_cast<EditLayer*>(below->data) : nullptr;
    if (lower && lower->ops && lower->ops->store && st->layer->ops && !st->layer->ops->store) {
        // The ops table may be shared between layers, as g_base_ops is, so the borrowed store goes
        // into the layer's own copy. A layer that has a store keeps it.
        st->layer->own_ops = *st->layer->ops;
        st->layer->own_ops.store = lower->ops->store;
        st->layer->ops = &st->layer->own_ops;
    }
    return 0;
}
