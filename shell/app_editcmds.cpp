// app_editcmds.cpp - commands that each view kind carries out its own way:
// cut, copy, paste, clear and select all go to the outliner's lines, the
// sorter's scenes or the editor's objects (a text being edited takes them
// first); the drawing commands act on the window's drawing; scenes are
// added and deleted; the outline commands shift the outline selection.
//
// The outliner and the sorter register their operations (AppViewEditOps);
// until they do, their commands write the view's trace line and change
// nothing, as a command without meaning in a view does.
#include "shell/app_viewbars.h"

#include <cstring>

#include "chart/graph/cg_graph.h"
#include "core/dbg.h"
#include "core/ll2.h"
#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/ve_commands.h"
#include "editor/ve_select.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/txt_layout.h"

namespace {

// Process-wide: the document views register one table.
AppViewEditOps g_ops{};

void batch(Presentation* p, int code) {
    EventRecord e{};
    e.category = 28;
    e.code = code;
    e.subject = p;
    evt_broadcast(&e);
}

GlxDialogItem* area(GlxDialog* w, const char* tag) { return w ? glx_DialogFindItemNamed(w, tag) : nullptr; }

// A text being edited in the window (an outliner line, a text object
// edited in place) takes cut, copy, paste and clear first: the text
// engine's clipboard operations on its selection.  Nonzero when the text
// took the command (a failure it reported counts: the lines or objects
// behind it stay as they are); 0 when there is no such text or it had
// nothing to do (copy or cut without a selection, an empty clipboard).
int text_first(CommandContext* c, int which) {
    TextView* v = txt_ActiveView();
    auto* item = v ? static_cast<GlxDialogItem*>(v->window_item) : nullptr;
    if (!item || !c->window || item->dialog != c->window) return 0;
    switch (which) {
    case 0: return txt_CutToClipboard();
    case 1: return txt_CopyToClipboard();
    case 2: return txt_PasteFromClipboard();
    case 3: return txt_DeleteSelection();
    default: return 0;
    }
}

// ORDER: the edit commands and their trace lines.
const struct {
    const char* tag;
    const char* trace;
} kEdits[5] = {
    {"CUT", "Cut not yet defined on this view\n"},
    {"COPY", "Copy not yet defined on this view\n"},
    {"PASTE", "Paste not yet defined on this view\n"},
    {"C_MB_EDT_CLER", "Clear not yet defined on this view\n"},
    {"C_MB_EDT_SALL", "Select All not yet defined on this view\n"},
};

// A data chart pasted into a scene's drawing comes with its chart record,
// which no scene knows yet: its graph lays itself out again (the pasted
// picture of it goes) and the chart joins the current scene after its
// last chart, with an undo entry.  Bullet and table charts stay drawing
// objects only; the master takes no charts.
void adopt_pasted_charts(Presentation* p, Vrect* d) {
    Scene* s = p ? p->current_scene : nullptr;
    if (!s || s->drawing != d) return;
    Ll2List* sel = ve_Selection(d);
    Ll2List* pasted = sel ? ll2_copy(sel, nullptr, nullptr, nullptr) : nullptr;
    if (!pasted) return;
    for (Ll2Node* n = pasted->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        auto* kd = o && o->kind == OB_KIND_CHART ? static_cast<ChartKindData*>(o->kind_data) : nullptr;
        SceneChart* c = kd ? kd->chart : nullptr;
        if (!c || c->kind == 0 || c->kind == 9) continue;
        auto* g = static_cast<ChartGraph*>(c->body);
        if (!g) continue;
        ve_DeselectObject(d, o, 1);
        zchGraphRemoveFromSlide(c, s);
        zchGraphDropObject(g, g->group ? g->group : o);
        zchGraphRelayout(g);
        AddChartToSlide(p, c, s, pres_SceneLastChart(s), 1);
    }
    ll2_destroy(pasted, nullptr, nullptr);
}

int drawing_edit(int which, Vrect* d, Presentation* p, int kind) {
    if (!d) return 0;
    switch (which) {
    case 0: return ve_CmdCut(d);
    case 1: return ve_CmdCopy(d);
    case 2: {
        const int rc = ve_CmdPaste(d);
        if (rc == 0 && kind == VIEW_KIND_EDITOR) adopt_pasted_charts(p, d);
        return rc;
    }
    case 3: return ve_CmdClear(d);
    default: return ve_SelectAll(d, 1);
    }
}

// The outliner's and the sorter's operation for an edit command, or false.
bool view_edit(int which, int kind, GlxDialog* w, Presentation* p) {
    if (kind == VIEW_KIND_OUTLINER) {
        GlxDialogItem* a = area(w, "O_DR");
        switch (which) {
        case 0: if (!g_ops.outline_delete) return false; g_ops.outline_delete(a, 1); return true;
        case 1: if (!g_ops.outline_copy) return false; g_ops.outline_copy(a); return true;
        case 2: if (!g_ops.outline_paste) return false; g_ops.outline_paste(a); return true;
        case 3: if (!g_ops.outline_delete) return false; g_ops.outline_delete(a, 0); return true;
        default: if (!g_ops.outline_select_all) return false; g_ops.outline_select_all(a); return true;
        }
    }
    GlxDialogItem* a = area(w, "S_DR");
    switch (which) {
    case 0: if (!g_ops.sorter_delete) return false; g_ops.sorter_delete(a, 1); return true;
    case 1: if (!g_ops.sorter_copy) return false; g_ops.sorter_copy(a); return true;
    case 2: if (!g_ops.sorter_paste) return false; g_ops.sorter_paste(a); return true;
    case 3: if (!g_ops.sorter_delete) return false; g_ops.sorter_delete(a, 0); return true;
    default: if (!g_ops.sorter_select_all) return false; g_ops.sorter_select_all(p); return true;
    }
}

}  // namespace

void app_SetViewEditOps(const AppViewEditOps* ops) { g_ops = ops ? *ops : AppViewEditOps{}; }
const AppViewEditOps* app_ViewEditOps() { return &g_ops; }

void app_CmdEdit(CommandContext* c) {
    int which = -1;
    for (int i = 0; i < 5; i++)
        if (c->command == glx_InternTag(kEdits[i].tag)) which = i;
    if (which < 0) return;
    if (which < 4 && text_first(c, which) != 0) return;
    Presentation* p = app_WindowPresentation(c->window);
    int kind = app_ViewKindOf(p, c->window);
    switch (kind) {
    case VIEW_KIND_EDITOR:
    case VIEW_KIND_MASTER:
        drawing_edit(which, app_WindowDrawing(c->window), p, kind);
        return;
    case VIEW_KIND_OUTLINER:
    case VIEW_KIND_SORTER:
        if (view_edit(which, kind, c->window, p)) return;
        [[fallthrough]];
    default:
        dbg_print("%s", kEdits[which].trace);
    }
}

void app_CmdDrawing(CommandContext* c) {
    Vrect* d = app_WindowDrawing(c->window);
    static const struct {
        const char* tag;
        int (*op)(Vrect*);
    } kOps[] = {
        {"C_MB_DRW_BRNG_FORWD", ve_BringForwardSelection}, {"C_MB_DRW_BRNG_FRONT", ve_BringToFrontSelection},
        {"C_MB_DRW_SEND_BAKWD", ve_SendBackwardSelection}, {"C_MB_DRW_SEND_TOBAK", ve_SendToBackSelection},
        {"C_MB_DRW_GRUP", ve_GroupSelection},              {"C_MB_DRW_UGRP", ve_UngroupSelection},
        {"C_MB_DRW_LOCK", ve_LockSelection},               {"C_MB_DRW_ULCK", ve_UnlockSelection},
        {"C_MB_DRW_FLIP_HORIZ", ve_FlipHorizontal},        {"C_MB_DRW_FLIP_VERTI", ve_FlipVertical},
        {"C_MB_DRW_EDTO", ve_EditObjects},
    };
    if (!d) return;
    if (c->command == glx_InternTag("ADD_TEXT")) {
        ve_SelectTool(d, 15, 0);
        return;
    }
    for (const auto& o : kOps)
        if (c->command == glx_InternTag(o.tag)) o.op(d);
}

void app_CmdSelectScene(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    if (!p) return;
    Scene* s = p->current_scene;
    if (p->view_words[0] == 1 && p->style && p->style->sheet) s = p->style->sheet->scene_master;
    app_SceneRefresh(p, s);
}

void app_CmdAddScene(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    const bool had = p != nullptr;
    if (!p) p = new_document_window();
    if (!p) return;
    Scene* s = pres_SceneNew(p, 0);
    if (!s) return;
    const int32_t position = p->current_scene ? p->current_scene->number + 1 : pres_SceneCount(p) + 1;
    const int before = pres_InsertionFlag();
    pres_SetInsertionFlag(1);
    int rc = pres_InsertScene(s, p, position, 1);
    pres_SetInsertionFlag(before);
    if (rc != 0) {
        pres_SceneDestroy(s);
        return;
    }
    pres_SetCurrentScene(p, s);
    p->current_chart = nullptr;
    p->current_bullet = nullptr;
    if (p->journal) undo_close_group(p->journal, nullptr);
    p->modified = 1;
    p->changed = 1;
    if (!had) app_ShowPresentation(p, s, 0);
}

void app_CmdDeleteScene(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    if (!p || !p->current_scene) return;
    RemoveSlide(p->current_scene, p, 1);
    if (p->journal) undo_close_group(p->journal, nullptr);
}

void app_CmdOutline(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    if (!p) return;
    static const char* const kShift[4] = {"MOVE_UP", "MOVE_DOWN", "PROMOTE", "DEMOTE"};
    for (int dir = 0; dir < 4; dir++)
        if (c->command == glx_InternTag(kShift[dir])) {
            if (!g_ops.outline_shift) return;
            batch(p, 77);
            g_ops.outline_shift(p, dir);
            batch(p, 78);
            return;
        }
    if (c->command == glx_InternTag("O_VS")) {
        if (g_ops.outline_scroll && c->item) g_ops.outline_scroll(p, glx_ItemGetValue(c->item));
    } else if (c->command == glx_InternTag("S_VS")) {
        if (g_ops.sorter_scroll && c->item) g_ops.sorter_scroll(p, glx_ItemGetValue(c->item));
    }
}
