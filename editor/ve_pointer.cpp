// ve_pointer.cpp - the pointer tool, the event procedure of the base edit
// layer: creation with the current tool, selection by click, shift-click
// and rubber band, moving the selection by dragging, entering the edit of
// the selection on a double click, and the arrow and Delete keys.
//
// Cursors: every cursor this file pushes on the device it pops before the
// event is done, and the tool's own cursor is popped only by the drawing
// that pushed it (EditState::cursor_pushed), so the device's cursor stack
// ends each event as deep as it began (less a cancelled tool's cursor).
#include <cmath>

#include "core/evt.h"
#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "editor/ve_tools.h"
#include "editor/ve_undo.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_object.h"

namespace {

// The text under a double click when it is a cell of a table chart (the
// chart kind 9) that is not locked against editing; else null.
DrawObject* table_cell(DrawObject* o) {
    DrawObject* chart = o ? o->parent : nullptr;
    if (!chart || chart->kind != OB_KIND_CHART || o->kind != OB_KIND_TEXT || !chart->kind_data) return nullptr;
    if (ob_IsLocked(chart, LK_EDIT) || ob_IsLocked(o, LK_EDIT)) return nullptr;
    const DrawingHostOps* h = dr_HostOps();
    SceneChart* c = static_cast<ChartKindData*>(chart->kind_data)->chart;
    return c && h->chart_kind && h->chart_kind(c) == 9 ? o : nullptr;
}

}  // namespace

namespace {

constexpr int kKeyLeft = 64593, kKeyDown = 64596, kKeyDelete = 64767;

void broadcast(int category, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

bool is_end(const DeviceEvent& e) { return e.type >= 16 && e.type != DEV_EV_MOTION; }
bool is_motion(const DeviceEvent& e) { return e.type == DEV_EV_DRAG || e.type == DEV_EV_MOTION; }

// Pushes a cursor and remembers whether it went on the stack.
struct CursorHold {
    DrawDevice* d;
    bool pushed = false;
    CursorHold(DrawDevice* dev, const char* name) : d(dev) {
        if (!d) return;
        int before = dev_CursorDepth(d);
        dev_PushCursor(d, name);
        pushed = dev_CursorDepth(d) > before;
    }
    ~CursorHold() {
        if (pushed) dev_PopCursor(d);
    }
};

void cancel_tool(EditState* st) {
    if (st->cursor_pushed && st->view.device) dev_PopCursor(st->view.device);
    st->cursor_pushed = 0;
    st->tool = 0;
    st->tool_arg = 0;
}

bool group_has_selected(Vrect* v, DrawObject* g) {
    Ll2List* sel = ve_Selection(v);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next)
        for (auto* o = static_cast<DrawObject*>(n->data); o; o = o->parent)
            if (o->parent == g) return true;
    return false;
}

// The object a click on `o` means: for a selected object the outermost
// ancestor reached through selected parents, else the ancestor reached
// while the parent group holds nothing selected.
DrawObject* clicked_object(Vrect* v, DrawObject* o) {
    if (ve_IsSelected(v, o)) {
        while (o->parent && ve_IsSelected(v, o->parent)) o = o->parent;
    } else {
        while (o->parent && !group_has_selected(v, o->parent)) o = o->parent;
    }
    return o;
}

float pick_tolerance(EditState* st) {
    // 4 device pixels in page points.
    float sx = std::fabs(st->view.inverse[0]) + std::fabs(st->view.inverse[2]);
    return 4 * sx;
}

void page_rect(const float a[2], const float b[2], float r[4]) {
    r[0] = std::fmin(a[0], b[0]);
    r[1] = std::fmin(a[1], b[1]);
    r[2] = std::fmax(a[0], b[0]);
    r[3] = std::fmax(a[1], b[1]);
}

// The rubber band after its first motion: xor frame feedback until the
// press ends; the page rectangle from the press to the last point.
int band_from(Vrect* v, const float start[2], DeviceEvent first, float rect[4]) {
    EditState* st = ve_State(v);
    DrawDevice* d = st->view.device;
    float last[2];
    if (ve_DevicePointToPage(v, &first, 0, last) != 0) return -1;
    DeviceEvent e = first;
    while (!is_end(e)) {
        if (dev_NextEvent(d, &e, 0) != 0) break;
        if (is_motion(e) || is_end(e)) ve_DevicePointToPage(v, &e, 0, last);
    }
    page_rect(start, last, rect);
    return 0;
}

int rubber_band(Vrect* v, const float start[2], DeviceEvent* press, DeviceEvent first, float rect[4]) {
    if (const auto* h = ve_ToolHooks(); h->rubber_band) return h->rubber_band(v, press, rect);
    return band_from(v, start, first, rect);
}

// The plain move: the selection follows the pointer until the press ends.
int move_loop(Vrect* v, const float start[2], DeviceEvent first) {
    EditState* st = ve_State(v);
    DrawDevice* d = st->view.device;
    Ll2List* sel = ve_Selection(v);
    if (!sel || sel->count == 0) return 0;
    for (Ll2Node* n = sel->head; n; n = n->next) ob_SaveMatrix(static_cast<DrawObject*>(n->data), 1);
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
    float dx = 0, dy = 0;
    DeviceEvent e = first;
    for (;;) {
        if (is_motion(e) || is_end(e)) {
            float q[2];
            if (ve_DevicePointToPage(v, &e, 1, q) == 0) {
                dx = q[0] - start[0];
                dy = q[1] - start[1];
                for (Ll2Node* n = sel->head; n; n = n->next) {
                    auto* o = static_cast<DrawObject*>(n->data);
                    ve_RepaintObject(v, o);
                    ob_MoveBy(o, dx, dy, 1);
                    ve_RepaintObject(v, o);
                }
            }
        }
        if (is_end(e) || dev_NextEvent(d, &e, 0) != 0) break;
    }
    ve_SelectionHandlesRebuild(v);
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
    if (dx != 0 || dy != 0) ve_RecordEdit(v, EC_MOVE, 1);
    vr_repaint_views(v);
    broadcast(24, nullptr, dev_WindowItem(d));
    return 0;
}

int create_with_tool(Vrect* v, EditState* st, DeviceEvent* e) {
    sel_list_update(v, 1);
    CreateFunction fn = ve_FindCreateTool(st->tool);
    DrawObject* o = fn ? fn(v, e) : nullptr;
    // The view may have left the drawing while the tool waited for input
    // (its edit state with it): what was drawn stays in the drawing, but
    // there is no selection to give it and no view to repaint.
    st = ve_State(v);
    if (!o || !st) return 0;
    int tool = st->tool;
    ve_SelectObject(v, o, 1, 0);
    ve_SelectionHandlesRebuild(v);
    if (EditLayer* l = ve_CurrentLayer(v)) ve_InvalidateRegion(v, l->handles);
    vr_repaint_views(v);
    ve_RecordEdit(v, EC_CREATE, 1);
    if (tool == TOOL_TEXT && o->kind == OB_KIND_TEXT && o->kind_data)
        static_cast<DocKindData*>(o->kind_data)->doc_flags |= 0x40;
    broadcast(24, nullptr, dev_WindowItem(st->view.device));
    broadcast(17, nullptr, v);
    if (tool == TOOL_TEXT) ve_EditSelection(v);
    return 0;
}

int shift_click(Vrect* v, EditState* st, DeviceEvent* e, const float p[2]) {
    if (st->tool) cancel_tool(st);
    DrawObject* o = ve_ObjectAt(v, p, pick_tolerance(st));
    if (o) {
        ve_ToggleObjectDrawn(v, clicked_object(v, o));
        ve_SelectionHandlesRebuild(v);
        broadcast(17, nullptr, v);
        return 0;
    }
    DeviceEvent next{};
    if (dev_NextEvent(st->view.device, &next, 0) != 0) return -1;
    if (is_motion(next)) {
        CursorHold hold(st->view.device, "handpoint");
        float rect[4];
        if (rubber_band(v, p, e, next, rect) == 0) ve_SelectInRect(v, rect, 2);
    }
    broadcast(17, nullptr, v);
    return 0;
}

int plain_click(Vrect* v, EditState* st, DeviceEvent* e, const float p[2]) {
    const EditorToolHooks* hooks = ve_ToolHooks();
    DrawObject* owner = nullptr;
    if (ObHandle* h = ve_HandleAt(v, p, &owner)) {
        if (hooks->handle_drag) return hooks->handle_drag(v, owner, h, e);
        return 0;
    }
    DrawObject* o = ve_ObjectAt(v, p, pick_tolerance(st));
    if (!o) {
        if (!(v->flags & VE_GUIDES_LOCKED) && hooks->drag_guide && hooks->drag_guide(v, e) == 1) return 0;
        sel_list_update(v, 1);
        DeviceEvent next{};
        if (dev_NextEvent(st->view.device, &next, 0) != 0) return -1;
        if (is_motion(next)) {
            CursorHold hold(st->view.device, "handpoint");
            float rect[4];
            if (rubber_band(v, p, e, next, rect) == 0) ve_SelectInRect(v, rect, 0);
        }
        broadcast(17, nullptr, v);
        return 0;
    }
    int clicks = (e->detail >> 24) & 0xff;
    if (clicks == 2) {
        // A double click on a table chart's cell edits that cell: the cell,
        // not the chart around it, becomes the selection.
        if (DrawObject* cell = table_cell(o)) {
            sel_list_update(v, 1);
            ve_SelectObject(v, cell, 1, 1);
        }
        int rc = ve_EditSelection(v);
        // A bullet chart begins its edit without a caret (a text object
        // puts its caret at its start): the press that opened it places
        // one in the bullet under the pointer, so typing goes there.
        if (rc == 0) ve_TextEditPress(v, e);
        return rc;
    }
    DeviceEvent next{};
    if (dev_NextEvent(st->view.device, &next, 0) != 0) return -1;
    if (next.type < 16 && next.type != DEV_EV_NONE) {
        DrawObject* top = ve_OutermostAncestor(o);
        bool chain_selected = false;
        for (DrawObject* a = o; a; a = a->parent)
            if (ve_IsSelected(v, a)) chain_selected = true;
        if (ve_SelectionCount(v) == 0) {
            ve_SelectObject(v, top, 0, 1);
        } else if (!chain_selected) {
            sel_list_update(v, 1);
            ve_SelectObject(v, top, 0, 1);
        }
        ve_SelectionHandlesRebuild(v);
        CursorHold hold(st->view.device, "hand");
        if (hooks->drag_point) hooks->drag_point(v, o, p, e);
        else move_loop(v, p, next);
    } else {
        if (ve_IsSelected(v, o) && o->parent && ve_IsSelected(v, o->parent)) {
            // The child of the outermost selected ancestor along the chain.
            DrawObject* c = o;
            while (c->parent && c->parent->parent && ve_IsSelected(v, c->parent->parent)) c = c->parent;
            o = c;
        } else if (!ve_IsSelected(v, o)) {
            o = ve_OutermostAncestor(o);
        }
        sel_list_update(v, 1);
        ve_SelectObject(v, o, 0, 1);
        ve_SelectionHandlesRebuild(v);
    }
    broadcast(17, nullptr, v);
    return 0;
}

}  // namespace

int ve_PointerTool(EditLayer* layer, DeviceEvent* e, DrawDevice*) {
    if (!layer || !e) return -1;
    Vrect* v = layer->drawing;
    EditState* st = ve_State(v);
    if (!st) return -1;
    vr_SetCurrent(v);
    // The device takes the gesture's waits: it must be the active one.
    if (st->view.device) dev_SetCurrent(st->view.device);
    float p[2];
    if (ve_DevicePointToPage(v, e, 0, p) != 0) return -1;
    if (e->type == DEV_EV_BUTTON_DOWN) {
        int button = e->detail & 0xffffff;
        bool shift = (e->modifiers & DEV_MOD_SHIFT) != 0;
        if (button == 2 || (button == 1 && shift)) return shift_click(v, st, e, p);
        if (button != 1) return 0;
        int tool = st->tool;
        if (tool == 0) return plain_click(v, st, e, p);
        if (tool >= 1 && tool <= TOOL_CREATE_LAST) return create_with_tool(v, st, e);
        if (tool >= TOOL_ROTATE && tool <= TOOL_HANDLE_LAST) {
            DrawObject* owner = nullptr;
            ObHandle* h = ve_HandleAt(v, p, &owner);
            const EditorToolHooks* hooks = ve_ToolHooks();
            if (h && hooks->tool_transform) return hooks->tool_transform(v, owner, h, e);
            return 0;
        }
        if (tool == TOOL_ZOOM_IN || tool == TOOL_ZOOM_OUT) {
            EventRecord z{};
            z.category = tool == TOOL_ZOOM_IN ? 29 : 30;
            z.subject = &st->view;
            z.context = p;
            evt_broadcast(&z);
            broadcast(24, nullptr, dev_WindowItem(st->view.device));
        }
        return 0;
    }
    if (e->type == DEV_EV_KEY_DOWN) {
        if (e->detail >= kKeyLeft && e->detail <= kKeyDown) {
            const EditorToolHooks* hooks = ve_ToolHooks();
            return ve_EditSelectionWith(v, hooks->start_nudge);
        }
        if (e->detail == kKeyDelete) return ve_CmdClear(v);
    }
    return 0;
}

int ve_DragMove(Vrect* v, DrawObject*, const float point[2], DeviceEvent* press) {
    if (!ve_State(v) || !press) return -1;
    return move_loop(v, point, *press);
}

int ve_DragRubberBand(Vrect* v, DeviceEvent* press, float rect[4]) {
    if (!ve_State(v) || !press) return -1;
    float start[2];
    if (ve_DevicePointToPage(v, press, 0, start) != 0) return -1;
    return band_from(v, start, *press, rect);
}
