// ve_clipboard.cpp - copy and paste of objects (ve_clipboard.h).
#include "editor/ve_clipboard.h"

#include "core/ll2.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_create.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/wclip.h"

namespace {

PasteOffset g_offset = {8, 8};   // process-wide

void select_only(Vrect* drawing, Ll2List* objects) {
    Ll2List* sel = ve_Selection(drawing);
    if (sel && sel->count) {
        Ll2List* old = ll2_copy(sel, nullptr, nullptr, nullptr);
        for (Ll2Node* n = old ? old->head : nullptr; n; n = n->next)
            ve_DeselectObject(drawing, static_cast<DrawObject*>(n->data), 1);
        ll2_destroy(old, nullptr, nullptr);
    }
    for (Ll2Node* n = objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o->list_node) ve_InsertFront(drawing, o);
        ve_SelectObject(drawing, o, 1, 1);
    }
}

}  // namespace

const PasteOffset* ve_PasteOffset() { return &g_offset; }

int ve_CopyCommand(Vrect* drawing) {
    if (!drawing || !drawing->ops || !drawing->ops->copy_selection) {
        qve_ShowActionLabel("QVE_COPY1");
        return -1;
    }
    return drawing->ops->copy_selection(drawing);
}

int ve_PasteCommand(Vrect* drawing) {
    if (!drawing || !drawing->ops || !drawing->ops->paste_clipboard) {
        qve_ShowActionLabel("QVE_PASTE1");
        return -1;
    }
    return drawing->ops->paste_clipboard(drawing);
}

int ve_StoreObjects(FILE* stream, Vrect* drawing, Ll2List* objects) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->ops && layer->ops->store) return layer->ops->store(stream, drawing, objects);
    return vr_StoreObjects(stream, drawing, objects);
}

int ve_LoadStream(FILE* stream, Vrect* drawing, Ll2List** out) {
    vr_paste_flag = 1;
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->ops && layer->ops->load) return layer->ops->load(stream, drawing, out);
    return vr_LoadStream(stream, drawing, out);
}

int ve_CopySelection(Vrect* drawing) {
    if (!drawing) return -1;
    FILE* f = wclip_WriteBegin();
    if (!f) {
        qve_ShowActionLabel("QVE_COPY");
        return -1;
    }
    Ll2List* list = ll2_create();
    bool ok = list != nullptr;
    // Selected objects, in stacking order, that may be copied.
    for (Ll2Node* n = drawing->objects ? drawing->objects->head : nullptr; ok && n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!(o->flags & OB_SELECTED) || ob_IsLocked(o, 0x100)) continue;
        if (!ll2_append(list, o)) ok = false;
    }
    if (!ok) {
        vt_Trace("ve_clipboard", __LINE__, "Couldn't append to ll2");
        if (list) ll2_destroy(list, nullptr, nullptr);
        wclip_End(f);
        return -1;
    }
    vr_selection_copy_flag = 1;
    int rc = ve_StoreObjects(f, drawing, list);
    vr_selection_copy_flag = 0;
    if (rc != 0) {
        wclip_End(f);
    } else {
        // The file is complete before anybody is told of it.
        if (fflush(f) != 0) rc = -1;
        if (rc == 0) {
            wclip_PutTransferFileName();
            rc = wclip_End(f);
        } else {
            wclip_End(f);
        }
    }
    ll2_destroy(list, nullptr, nullptr);
    g_offset = {8, 8};
    return rc;
}

int ve_PasteFromStream(FILE* stream, Vrect* drawing, float dx, float dy) {
    Ll2List* list = nullptr;
    int rc = ve_LoadStream(stream, drawing, &list);
    vr_paste_flag = 0;
    if (rc != 0) {
        if (list) ll2_destroy(list, nullptr, nullptr);
        return rc;
    }
    if (!list) return -1;
    if (list->count == 0) {
        ll2_destroy(list, nullptr, nullptr);
        return 0;
    }
    ve_SelectionHandlesRebuild(drawing);
    select_only(drawing, list);
    Ll2List* sel = ve_Selection(drawing);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next) ob_SaveMatrix(static_cast<DrawObject*>(n->data), 1);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next)
        ob_MoveBy(static_cast<DrawObject*>(n->data), dx, dy, 1);
    ve_SelectionHandlesRebuild(drawing);
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    vr_repaint_views(drawing);
    ll2_destroy(list, nullptr, nullptr);
    return 0;
}

int ve_PasteObjects(Vrect* drawing) {
    if (!drawing) return -1;
    FILE* f = wclip_ReadBegin();
    if (!f) {
        qve_ShowActionLabel("QVE_PASTE");
        return -1;
    }
    int rc = ve_PasteFromStream(f, drawing, g_offset.dx, g_offset.dy);
    g_offset.dx += 8;
    g_offset.dy += 8;
    wclip_End(f);
    return rc;
}
