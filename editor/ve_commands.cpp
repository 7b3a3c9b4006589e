// ve_commands.cpp - the editor's commands on the selection: stacking
// order, group and ungroup, lock and unlock, flips, rotate and shear by
// numbers, align, cut, copy, paste, clear, select all, editing as paths,
// text to path, tool selection, attributes, link records and texts of the
// selection.
//
// Commands that change the model as well as the drawing (deleting a chart
// object deletes its chart from the scene) push their drawing record open,
// let the model push its own entries, and close the undo group once, so
// that undo takes back both as one step.
#include "editor/ve_commands.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/rlist.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "editor/ve_tools.h"
#include "editor/ve_undo.h"
#include "kit/glx_debug.h"

namespace {

EditorCommandHooks g_hooks{};

// Tool attributes (process-wide): the set new objects take their groups
// from, and the mask of the groups that apply.
AttrSet* g_tool_set = nullptr;
uint32_t g_tool_mask = 0;

void selection_changed(Vrect* v) {
    EventRecord e{};
    e.category = 17;
    e.context = v;
    evt_broadcast(&e);
}

// The selected objects in drawing order, back to front.
// Whether the object shows the title, subtitle or footer of the scene (or
// master) whose drawing this is: those texts keep their own objects, so
// that each view and the outliner find them, and no group takes them.
bool is_scene_text(Vrect* v, const DrawObject* o) {
    if (o->kind != OB_KIND_TEXT) return false;
    auto* d = static_cast<const DocKindData*>(o->kind_data);
    if (!d || !d->text) return false;
    auto shows = [&](const Scene* s) {
        return s && s->drawing == v && (d->text == s->title || d->text == s->subtitle || d->text == s->footer);
    };
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (Scene* s = pres_SceneByDrawing(p, v); s && shows(s)) return true;
        if (p->style && p->style->sheet && (shows(p->style->sheet->scene_master) || shows(p->style->sheet->title_master)))
            return true;
    }
    return false;
}

std::vector<DrawObject*> selected_in_order(Vrect* v) {
    std::vector<DrawObject*> out;
    for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next)
        if (ve_IsSelected(v, static_cast<DrawObject*>(n->data))) out.push_back(static_cast<DrawObject*>(n->data));
    return out;
}

void redraw_selection(Vrect* v) {
    ve_SelectionHandlesRebuild(v);
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
    vr_repaint_views(v);
}

void damage_selection(Vrect* v) {
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
}

bool ready(Vrect* v) {
    if (!ve_State(v)) return false;
    ve_LayerExit(v);
    return ve_SelectionCount(v) > 0;
}

// Bounds of the whole selection; false when none can be computed.
bool selection_bounds(Vrect* v, float box[4]) {
    bool any = false;
    for (Ll2Node* n = ve_Selection(v) ? ve_Selection(v)->head : nullptr; n; n = n->next) {
        float b[4];
        if (ob_Bounds(static_cast<DrawObject*>(n->data), b) != 0) continue;
        if (!any) std::memcpy(box, b, sizeof b);
        else {
            box[0] = std::fmin(box[0], b[0]);
            box[1] = std::fmin(box[1], b[1]);
            box[2] = std::fmax(box[2], b[2]);
            box[3] = std::fmax(box[3], b[3]);
        }
        any = true;
    }
    return any;
}

// A transform of the selection by a matrix about nothing in particular
// (the matrix carries its pivot), recorded as one edit.  The stand-in for
// the interactive transforms' numeric entry when no tool module gave one.
int transform_by_matrix(Vrect* v, const float M[6], int code) {
    damage_selection(v);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_SaveMatrix(o, 1);
        ob_BeginTransform(o, XF_COMPOSITE, M);
        ob_DropPath(o);
    }
    ve_RecordEdit(v, code, 1);
    redraw_selection(v);
    return 0;
}

// A matrix that applies the linear part (a, b, c, d) about (px, py).
void about(float M[6], float a, float b, float c, float d, float px, float py) {
    M[0] = a;
    M[1] = b;
    M[2] = c;
    M[3] = d;
    M[4] = px - (a * px + c * py);
    M[5] = py - (b * px + d * py);
}

int transform_about(Vrect* v, int type, const TransformParams& tp, const float M[6], int code, const RefSpec& ref) {
    if (g_hooks.transform_selection) return g_hooks.transform_selection(v, type, &tp, &ref, code);
    return transform_by_matrix(v, M, code);
}

// Deletes the selection; chart objects take their charts out of the
// scene with them (recorded by the model in the same undo group).
void delete_with_charts(Vrect* v) {
    std::vector<SceneChart*> charts;
    for (Ll2Node* n = ve_Selection(v) ? ve_Selection(v)->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->parent || ob_IsLocked(o, LK_DELETE) || !o->kind_data) continue;
        if (o->kind == OB_KIND_CHART && static_cast<ChartKindData*>(o->kind_data)->chart)
            charts.push_back(static_cast<ChartKindData*>(o->kind_data)->chart);
        if (o->kind == OB_KIND_BCHART && static_cast<BchKindData*>(o->kind_data)->chart)
            charts.push_back(static_cast<BchKindData*>(o->kind_data)->chart);
    }
    ve_DeleteSelection(v);
    if (charts.empty()) return;
    Presentation* p = pres_FindByDrawing(v);
    Scene* s = p ? pres_SceneByDrawing(p, v) : nullptr;
    if (!s) return;
    for (SceneChart* c : charts) RemoveChart(p, c, s, ve_UndoJournalOf(v) == p->journal ? 1 : 0);
}

}  // namespace

void ve_SetCommandHooks(const EditorCommandHooks* hooks) { g_hooks = hooks ? *hooks : EditorCommandHooks{}; }
const EditorCommandHooks* ve_CommandHooks() { return &g_hooks; }

void ve_RectRefPoint(const float r[4], int code, float p[2]) {
    int h = (code >> 2) & 3, vv = code & 3;
    const float xs[4] = {0, r[0], (r[0] + r[2]) / 2, r[2]};
    const float ys[4] = {0, r[1], (r[1] + r[3]) / 2, r[3]};
    p[0] = xs[h];
    p[1] = ys[vv];
}

// ---- stacking order ---------------------------------------------------------------------

namespace {
enum Stack { FRONT, BACK, FORWARD, BACKWARD };
int restack_selection(Vrect* v, Stack how) {
    if (!ready(v)) return 0;
    ve_DrawSelectionHandles(v, nullptr);
    std::vector<DrawObject*> list = selected_in_order(v);
    ve_RecordEdit(v, EC_STACK, 1);
    switch (how) {
    case FRONT:
        for (DrawObject* o : list) ve_BringToFront(v, o);
        break;
    case BACK:
        for (auto it = list.rbegin(); it != list.rend(); ++it) ve_SendToBack(v, *it);
        break;
    case FORWARD:
        for (auto it = list.rbegin(); it != list.rend(); ++it) ve_MoveForwardOne(v, *it);
        break;
    case BACKWARD:
        for (DrawObject* o : list) ve_MoveBackwardOne(v, o);
        break;
    }
    redraw_selection(v);
    return 0;
}
}  // namespace

int ve_BringToFrontSelection(Vrect* v) { return restack_selection(v, FRONT); }
int ve_SendToBackSelection(Vrect* v) { return restack_selection(v, BACK); }
int ve_BringForwardSelection(Vrect* v) { return restack_selection(v, FORWARD); }
int ve_SendBackwardSelection(Vrect* v) { return restack_selection(v, BACKWARD); }

// ---- group, ungroup, lock ----------------------------------------------------------------------

DrawObject* ve_MakeGroup(Vrect* v, Ll2List* members) {
    if (!v || !members || members->count == 0) return nullptr;
    Ll2List* list = ll2_copy(members, nullptr, nullptr, nullptr);
    if (!list) return nullptr;
    DrawObject* g = ob_group_New(nullptr, v->attrs, v->obm);
    if (!g) {
        ll2_destroy(list, nullptr, nullptr);
        return nullptr;
    }
    if (ve_GroupReform(v, g, list, nullptr) != 0) {
        ll2_destroy(list, nullptr, nullptr);
        ob_Destroy(g);
        return nullptr;
    }
    ll2_destroy(list, nullptr, nullptr);
    // Shown at once, so that it takes its members' widest line before
    // anything reads its attributes (the line page of the new selection).
    ob_UpdateDisplay(g);
    // At the very front.
    if (g->list_node) ve_RemoveObject(v, g, 0);
    ve_InsertObjectBefore(v, nullptr, g);
    return g;
}

int ve_GroupSelection(Vrect* v) {
    if (!ve_State(v)) return 0;
    ve_LayerExit(v);
    if (ve_SelectionCount(v) == 0) {
        qve_ShowActionLabel("QVE_GROUP");
        return 0;
    }
    Ll2List* members = ll2_create();
    if (!members) return -1;
    for (DrawObject* o : selected_in_order(v))
        if (!o->parent && !ob_IsLocked(o, LK_GROUP) && !is_scene_text(v, o)) ll2_append(members, o);
    if (members->count < 2) {
        ll2_destroy(members, nullptr, nullptr);
        qve_ShowActionLabel("QVE_GROUP");
        return 0;
    }
    damage_selection(v);
    sel_list_update(v, 1);
    // Where each member stands now, for the undo of the grouping.
    Ll2List* places = ll2_create();
    for (Ll2Node* n = members->head; places && n; n = n->next)
        ll2_append(places, ve_PreviousObject(static_cast<DrawObject*>(n->data)));
    DrawObject* g = ve_MakeGroup(v, members);
    ll2_destroy(members, nullptr, nullptr);
    if (!g) {
        if (places) ll2_destroy(places, nullptr, nullptr);
        return -1;
    }
    ve_SelectObject(v, g, 1, 1);
    ve_RecordEdit(v, EC_GROUP, 1);
    if (places) {
        ve_RecordGroupPlaces(v, places);
        ll2_destroy(places, nullptr, nullptr);
    }
    redraw_selection(v);
    selection_changed(v);
    return 0;
}

int ve_UngroupSelection(Vrect* v) {
    if (!ve_State(v)) return 0;
    ve_LayerExit(v);
    ve_DrawSelectionHandles(v, nullptr);
    damage_selection(v);
    Ll2List* copy = ve_Selection(v) ? ll2_copy(ve_Selection(v), nullptr, nullptr, nullptr) : nullptr;
    ve_RecordEdit(v, EC_UNGROUP, 1);
    int rc = 0;
    for (Ll2Node* n = copy ? copy->head : nullptr; n; n = n->next) {
        auto* g = static_cast<DrawObject*>(n->data);
        if ((g->kind != OB_KIND_GROUP && g->kind != OB_KIND_CHART) || ob_IsLocked(g, LK_EDITOR)) continue;
        if (!ob_Members(g) || !g->list_node) {
            rc = -1;
            break;
        }
        Ll2List* members = ve_GroupDissolve(v, g);
        if (!members) {
            rc = -1;
            break;
        }
        for (Ll2Node* k = members->head; k; k = k->next) ve_SelectObject(v, static_cast<DrawObject*>(k->data), 1, 0);
        ll2_destroy(members, nullptr, nullptr);
    }
    if (copy) ll2_destroy(copy, nullptr, nullptr);
    ve_SelectionHandlesRebuild(v);
    ve_DrawSelectionHandles(v, nullptr);
    redraw_selection(v);
    selection_changed(v);
    return rc;
}

int ve_LockSelection(Vrect* v) {
    if (!ve_State(v)) return -1;
    ve_LayerExit(v);
    ve_DrawSelectionHandles(v, nullptr);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) ob_Lock(static_cast<DrawObject*>(n->data));
    ve_DrawSelectionHandles(v, nullptr);
    return 0;
}

int ve_UnlockSelection(Vrect* v) {
    if (!ve_State(v)) return -1;
    ve_LayerExit(v);
    ve_DrawSelectionHandles(v, nullptr);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) ob_Unlock(static_cast<DrawObject*>(n->data));
    ve_DrawSelectionHandles(v, nullptr);
    return 0;
}

// ---- flips, rotation, shear, align ------------------------------------------------------------

namespace {
int flip(Vrect* v, float sx, float sy) {
    if (!ready(v)) return 0;
    float box[4];
    if (!selection_bounds(v, box)) return -1;
    float cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    float M[6];
    about(M, sx, 0, 0, sy, cx, cy);
    TransformParams tp{};
    tp.sx = sx;
    tp.sy = sy;
    return transform_about(v, XF_SCALE, tp, M, EC_FLIP, RefSpec{REF_CENTRE, 0, 0});
}
}  // namespace

int ve_FlipHorizontal(Vrect* v) { return flip(v, -1, 1); }
int ve_FlipVertical(Vrect* v) { return flip(v, 1, -1); }

int ve_RotateSelectionAbout(Vrect* v, float angle, int point) {
    if (!ready(v)) return 0;
    static const int map[16] = {0, 0, 0, 0, 0, 4, 11, 10, 0, 5, 12, 9, 0, 6, 7, 8};
    int ref = point >= 0 && point < 16 ? map[point] : 0;
    float box[4];
    if (!selection_bounds(v, box)) return -1;
    float pv[2] = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
    // The handle numbers of the bounds: 4..11 around, 12 the centre.
    switch (ref) {
    case 4: pv[0] = box[0]; pv[1] = box[1]; break;
    case 5: pv[1] = box[1]; break;
    case 6: pv[0] = box[2]; pv[1] = box[1]; break;
    case 7: pv[0] = box[2]; break;
    case 8: pv[0] = box[2]; pv[1] = box[3]; break;
    case 9: pv[1] = box[3]; break;
    case 10: pv[0] = box[0]; pv[1] = box[3]; break;
    case 11: pv[0] = box[0]; break;
    default: break;
    }
    double r = double(angle) * M_PI / 180.0;
    float c = float(std::cos(r)), s = float(std::sin(r));
    float M[6];
    about(M, c, s, -s, c, pv[0], pv[1]);
    TransformParams tp{};
    tp.cos = c;
    tp.sin = s;
    return transform_about(v, XF_ROTATE, tp, M, EC_ROTATE, RefSpec{REF_HANDLE, ref, 0});
}

int ve_RotateShearSelection(Vrect* v, int vertical, float shear_angle, float rotation) {
    if (!ready(v)) return 0;
    float box[4];
    if (!selection_bounds(v, box)) return -1;
    float cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    if (rotation != 0) {
        double r = double(rotation) * M_PI / 180.0;
        float c = float(std::cos(r)), s = float(std::sin(r));
        float M[6];
        about(M, c, s, -s, c, cx, cy);
        TransformParams tp{};
        tp.cos = c;
        tp.sin = s;
        transform_about(v, XF_ROTATE, tp, M, EC_ROTATE, RefSpec{REF_CENTRE, 0, 0});
        if (UndoJournal* j = ve_UndoJournalOf(v)) undo_reopen_group(j, nullptr);
    }
    float a = std::fmax(-89.f, std::fmin(89.f, shear_angle));
    float t = float(std::tan(double(a) * M_PI / 180.0));
    float M[6];
    TransformParams tp{};
    if (vertical) {
        about(M, 1, t, 0, 1, cx, cy);
        tp.shy = t;
    } else {
        about(M, 1, 0, t, 1, cx, cy);
        tp.shx = t;
    }
    return transform_about(v, vertical ? XF_SHEAR_V : XF_SHEAR_H, tp, M, EC_SHEAR, RefSpec{REF_CENTRE, 0, 0});
}

int ve_AlignSelection(Vrect* v, int target, int code) {
    if (!ready(v)) return 0;
    float box[4];
    if (target == 0) {
        if (ob_Bounds(ve_SelectionFirst(v), box) != 0) return -1;
    } else if (target == 1) {
        vr_PageBounds(v, box);
    } else {
        // Aligning to anything else is not built: say so, and that nothing moved.
        glx_DebugStdio(glx_DebugStderr(), "NOT implemented yet.\n");
        return 1;
    }
    float p[2];
    ve_RectRefPoint(box, code, p);
    return ve_AlignSelectionTo(v, code, p[0], p[1]);
}

int ve_AlignSelectionTo(Vrect* v, int code, float x, float y) {
    if (!ve_State(v) || ve_SelectionCount(v) == 0) return 0;
    damage_selection(v);
    ve_DrawSelectionHandles(v, nullptr);
    bool moved = false;
    int rc = 0;
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_SaveMatrix(o, 1);
        float b[4], r[2];
        if (ob_Bounds(o, b) != 0) {
            rc = -1;
            continue;
        }
        ve_RectRefPoint(b, code, r);
        float dx = (code >> 2) & 3 ? x - r[0] : 0, dy = code & 3 ? y - r[1] : 0;
        if (dx == 0 && dy == 0) continue;
        if (ob_MoveBy(o, dx, dy, 1) != 0) rc = -1;
        ob_DropPath(o);
        moved = true;
    }
    if (moved) ve_RecordEdit(v, EC_MOVE, 1);
    redraw_selection(v);
    return rc;
}

int ve_BlendSelectionSteps(Vrect* v, int steps) {
    if (!v) return -1;
    return g_hooks.blend ? g_hooks.blend(v, steps) : -1;
}

// ---- cut, copy, paste, clear, select all ------------------------------------------------------

int ve_CmdCut(Vrect* v) {
    if (!ready(v)) return 0;
    // The copy comes first: only a selection that reached the transfer file
    // is deleted (and only then is its deletion recorded).
    if (!g_hooks.copy_selection || g_hooks.copy_selection(v) != 0) return -1;
    ve_RecordEdit(v, EC_DESTROY, 0);
    delete_with_charts(v);
    ve_CloseEditGroup(v, EC_DESTROY);
    selection_changed(v);
    return 0;
}

int ve_CmdCopy(Vrect* v) {
    if (!ready(v)) return 0;
    int rc = g_hooks.copy_selection ? g_hooks.copy_selection(v) : -1;
    selection_changed(v);
    return rc;
}

int ve_CmdPaste(Vrect* v) {
    if (!ve_State(v)) return 0;
    ve_LayerExit(v);
    int rc = g_hooks.paste ? g_hooks.paste(v) : -1;
    if (rc == 0) ve_RecordEdit(v, EC_PASTE, 1);
    selection_changed(v);
    return rc;
}

int ve_CmdClear(Vrect* v) {
    if (!ready(v)) return 0;
    ve_RecordEdit(v, EC_CLEAR, 0);
    delete_with_charts(v);
    ve_CloseEditGroup(v, EC_CLEAR);
    selection_changed(v);
    return 0;
}

int ve_SelectAll(Vrect* v, int draw) {
    if (!ve_State(v)) return 0;
    ve_LayerExit(v);
    sel_list_update(v, 1);
    bool bracket = draw && ve_BeginViewDrawing(v) == 0;
    for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o->parent) ve_SelectObject(v, o, 0, draw);
    }
    if (bracket) ve_EndViewDrawing(v);
    ve_SelectionHandlesRebuild(v);
    selection_changed(v);
    return 0;
}

// ---- edit as paths, text to path, tools --------------------------------------------------------

int ve_EditObjects(Vrect* v) {
    if (!ready(v)) return 0;
    Ll2List* copy = ll2_copy(ve_Selection(v), nullptr, nullptr, nullptr);
    if (!copy) return -1;
    bool any_path = false;
    int rc = 0;
    for (Ll2Node* n = copy->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->kind == OB_KIND_RRECT || o->kind == OB_KIND_CIRCLE) {
            // The path takes the transformed outline: a path object's
            // matrix starts as the identity.
            PathRecord* model = ob_ModelPath(o);
            PathRecord* outline = model ? path_Transform(model, o->matrix) : nullptr;
            if (!outline || ob_ConvertToPath(o, outline) != 0) {
                path_Free(outline);
                rc = -1;
                continue;
            }
        }
        if (o->kind == OB_KIND_PATH) any_path = true;
        else ve_DeselectObject(v, o, 1);
    }
    ll2_destroy(copy, nullptr, nullptr);
    if (rc != 0) return rc;
    return any_path ? ve_EditSelection(v) : 0;
}

int ve_TextToPath(Vrect* v) {
    if (!ready(v) || ve_SelectionCount(v) != 1) return 0;
    DrawObject* t = ve_SelectionFirst(v);
    if (t->kind != OB_KIND_TEXT || (t->flags & OB_LOCKED)) return 0;
    PathRecord* outline = ob_doc_OutlinePath(t);
    if (!outline) return 0;
    DrawObject* p = ob_path_New(outline, t->attrs, v->obm);
    if (!p) {
        path_Free(outline);
        return -1;
    }
    // The path is an area of its own: unlocked first, so that a text
    // locked against line changes still gives an outline without a line
    // width or a dash of the text's.
    uint32_t none = 0;
    ob_SetAttrs(p, int(AT_LOCK_WORD), &none, 0);
    ob_SetAttrs(p, int(AT_LINE_WIDTH), 0.0, int(AT_FILL_RULE), 0, int(AT_DASH), static_cast<const void*>(nullptr),
                0);
    int32_t line = 0, fill = 0;
    ob_GetAttr(p, int(AT_LINE_KIND), &line, int(AT_FILL_KIND), &fill, 0);
    if (line == PAINT_HOLLOW && fill == PAINT_HOLLOW) ob_SetAttrs(p, int(AT_LINE_KIND), int(PAINT_SOLID), 0);
    ve_DrawSelectionHandles(v, nullptr);
    ve_InsertObjectAfter(v, t, p);
    ve_RecordEdit(v, EC_DESTROY, 0);
    ve_DeleteSelection(v);
    ve_SelectObject(v, p, 1, 0);
    redraw_selection(v);
    ve_RecordEdit(v, EC_CREATE, 1);
    return 0;
}

int ve_SelectTool(Vrect* v, int tool, int argument) {
    if (!v) return -1;
    // The text tool chosen while a text is typed into is for the next text:
    // that one ends, and the tool is taken (editing the same text again, as
    // for a text merely selected, would leave a click on the page making
    // nothing).
    const bool typing = tool == TOOL_TEXT && ve_EditedTextObject(v) != nullptr;
    ve_LayerExit(v);
    ve_SetToolAttributes(0, nullptr);
    if (tool == TOOL_TEXT) return typing ? ve_SetTool(v, TOOL_TEXT, 0) : ve_EditTextTool(v);
    return ve_SetTool(v, tool, argument);
}

int ve_EditTextTool(Vrect* v) {
    if (ve_SelectionCount(v) == 1) {
        DrawObject* o = ve_SelectionFirst(v);
        if (o->kind == OB_KIND_TEXT || o->kind == OB_KIND_BCHART) return ve_EditSelection(v);
    }
    return ve_SetTool(v, TOOL_TEXT, 0);
}

// ---- attributes --------------------------------------------------------------------------------------

int ve_SetSelectionAttribute(Vrect* v, int id, intptr_t value) {
    AttrItem list[2]{};
    list[0].id = id;
    list[0].v.i = value;
    return ve_SetSelectionAttributes(v, 1, list);
}

int ve_SetSelectionAttributes(Vrect* v, int redraw, const AttrItem* list) {
    if (!v || !list) return -1;
    if (g_hooks.set_local_attributes) return g_hooks.set_local_attributes(v, redraw, list);
    if (!ve_State(v) || ve_SelectionCount(v) == 0) {
        // Nothing selected: the defaults of new objects change.
        AttrSet* n = ob_AttrSetNewCopy(v->attrs, v->attrs ? v->attrs->name : "frame default");
        if (!n) return -1;
        ob_AttrSetApplyList(n, list);
        AttrSet* held = ob_AttrSetAcquire(n, v);
        if (!held) return -1;
        if (v->attrs) ob_AttrSetRelease(v->attrs, v);
        v->attrs = held;
        return 0;
    }
    int code = list[0].id >= 1 && list[0].id <= AT_LAST ? int(EC_ATTR) + list[0].id : int(EC_ATTR) + int(AT_FILL_PAINT);
    ve_RecordEdit(v, code, 1);
    if (redraw) ve_DrawSelectionHandles(v, nullptr);
    int rc = 0;
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->flags & OB_LOCKED) continue;
        if (redraw) ve_RepaintObject(v, o);
        if (ob_SetAttrsDeepV(o, list) != 0) rc = -1;
        if (redraw) ve_RepaintObject(v, o);
    }
    if (redraw) {
        ve_DrawSelectionHandles(v, nullptr);
        redraw_selection(v);
    }
    return rc;
}

int ve_GetSelectionAttributes(Vrect* v, const AttrItem* list) {
    if (!v) return -1;
    if (ve_SelectionCount(v) == 1) return ob_GetAttrV(ve_SelectionFirst(v), list);
    if (v->attrs) return ob_AttrSetGetList(v->attrs, list);
    return -1;
}

int ve_SetToolAttributes(uint32_t mask, const RenderAttrs* attrs) {
    if (mask == 0 || !attrs) {
        g_tool_mask = 0;
        return 0;
    }
    if (!g_tool_set) {
        g_tool_set = ob_AttrSetNew(nullptr);
        if (!g_tool_set || !ob_AttrSetAcquire(g_tool_set, &g_tool_set)) return -1;
    }
    RenderAttrs* r = g_tool_set->render_attrs;
    if (mask & 0x1) r->line_width = attrs->line_width;
    if (mask & 0x2) rdr_DashCopy(&r->dash, &attrs->dash);
    if (mask & 0x4) r->flatness = attrs->flatness;
    if (mask & 0x8) r->miter_limit = attrs->miter_limit;
    if (mask & 0x10) r->line_cap = attrs->line_cap;
    if (mask & 0x20) r->line_join = attrs->line_join;
    if (mask & 0x40) rdr_PaintCopy(&r->line_paint, &attrs->line_paint);
    if (mask & 0x80) rdr_PaintCopy(&r->fill_paint, &attrs->fill_paint);
    if (mask & 0x100) r->fill_rule = attrs->fill_rule;
    if (mask & 0x200) {
        r->shadow_on = attrs->shadow_on;
        r->shadow = attrs->shadow;
    }
    if (mask & 0x400) {
        r->arrow_flags = attrs->arrow_flags;
        rdr_SetArrowPath(r, attrs->arrow_path);
    }
    g_tool_mask |= mask;
    return 0;
}

namespace {
AttrSet* tool_attributes(Vrect* v) {
    if (g_tool_mask == 0 || !g_tool_set) return v ? v->attrs : nullptr;
    if (!v || !v->attrs) return g_tool_set;
    AttrSet* n = ob_AttrSetNewCopy(g_tool_set, nullptr);
    if (!n) return v->attrs;
    // Groups the mask leaves out come from the drawing's defaults.
    RenderAttrs* r = n->render_attrs;
    const RenderAttrs* d = v->attrs->render_attrs;
    if (!(g_tool_mask & 0x1)) r->line_width = d->line_width;
    if (!(g_tool_mask & 0x2)) rdr_DashCopy(&r->dash, &d->dash);
    if (!(g_tool_mask & 0x4)) r->flatness = d->flatness;
    if (!(g_tool_mask & 0x8)) r->miter_limit = d->miter_limit;
    if (!(g_tool_mask & 0x10)) r->line_cap = d->line_cap;
    if (!(g_tool_mask & 0x20)) r->line_join = d->line_join;
    if (!(g_tool_mask & 0x40)) rdr_PaintCopy(&r->line_paint, &d->line_paint);
    if (!(g_tool_mask & 0x80)) rdr_PaintCopy(&r->fill_paint, &d->fill_paint);
    if (!(g_tool_mask & 0x100)) r->fill_rule = d->fill_rule;
    if (!(g_tool_mask & 0x200)) {
        r->shadow_on = d->shadow_on;
        r->shadow = d->shadow;
    }
    if (!(g_tool_mask & 0x400)) {
        r->arrow_flags = d->arrow_flags;
        rdr_SetArrowPath(r, d->arrow_path);
    }
    return n;
}

// A shape drawn on a scene whose line would be the built-in black takes
// the text colour of its presentation's style instead, so that it shows on
// a dark background as the scene's texts do.  A colour of its own (RGB),
// so it stays the same whichever presentation is current.
AttrSet* style_line(Vrect* v, AttrSet* a) {
    if (!v || !a || !a->render_attrs) return a;
    const Paint& line = a->render_attrs->line_paint;
    if (line.kind != PAINT_SOLID) return a;
    int r = 0, g = 0, b = 0;
    if (pres_ColorToRGB(&line.u.color, &r, &g, &b) != 0 || r || g || b) return a;
    Presentation* p = pres_FindByDrawing(v);
    Palette* pal = p ? pres_PaletteOf(p) : nullptr;
    if (!pal || pres_ColorToRGB(&pal->scheme[3], &r, &g, &b) != 0 || (!r && !g && !b)) return a;
    AttrSet* n = a == v->attrs || a == g_tool_set ? ob_AttrSetNewCopy(a, nullptr) : a;
    if (!n) return a;
    ColorValue c{};
    pres_ColorSetRGB(&c, r, g, b);
    ob_AttrSetApply(n, int(AT_LINE_COLOR), &c, 0);
    return n;
}
}  // namespace

AttrSet* ve_NewObjectAttributes(Vrect* v) { return style_line(v, tool_attributes(v)); }

// ---- link records and texts ----------------------------------------------------------------------

int ve_SetSelectionLink(Vrect* v, LinkRecord* link) {
    if (!ve_Selection(v)) return -1;
    // Each object holds the record by count: the objects share it.
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) ob_SetHostData(static_cast<DrawObject*>(n->data), link);
    return 0;
}

LinkRecord* ve_SelectedObjectLink(Vrect* v) {
    return ve_SelectionCount(v) == 1 ? ob_HostData(ve_SelectionFirst(v)) : nullptr;
}

TextRecord* ve_ObjectText(DrawObject* o) {
    if (!o || !o->kind_data) return nullptr;
    if (o->kind == OB_KIND_TEXT) return static_cast<DocKindData*>(o->kind_data)->text;
    if (o->kind == OB_KIND_BCHART) {
        SceneChart* c = static_cast<BchKindData*>(o->kind_data)->chart;
        auto* bullets = c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
        return bullets && bullets->head ? static_cast<Bullet*>(bullets->head->data)->text : nullptr;
    }
    if (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) {
        Ll2List* m = static_cast<GroupKindData*>(o->kind_data)->member_list;
        for (Ll2Node* n = m ? m->head : nullptr; n; n = n->next)
            if (TextRecord* t = ve_ObjectText(static_cast<DrawObject*>(n->data))) return t;
    }
    return nullptr;
}

TextRecord* ve_SelectionFirstText(Vrect* v) {
    for (Ll2Node* n = ve_Selection(v) ? ve_Selection(v)->head : nullptr; n; n = n->next)
        if (TextRecord* t = ve_ObjectText(static_cast<DrawObject*>(n->data))) return t;
    return nullptr;
}

TextRecord* ve_SelectedText(Vrect* v) { return v ? ve_SelectionFirstText(v) : nullptr; }
