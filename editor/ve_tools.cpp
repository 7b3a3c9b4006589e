// ve_tools.cpp - the editor's start-up and switchboard: the editor's Vrect
// operations, the create table (creation tool -> function), the
// registration of the creation tools and per-kind edit functions that the
// tool modules offer, tool selection with the tool cursors, and the
// PostScript output of a drawing's objects.
//
// The create table, the start-up flag and the tool hooks are process-wide
// and live to the end of the process.
#include "editor/ve_tools.h"

#include "core/hash.h"
#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"
#include "raster/pmap.h"

#define CREATE_MSG(text) vr_Printf("qve vr: in %s at %d, %s\n", "ve_ob_create", __LINE__, (text))

namespace {

struct CreateEntry {
    int32_t tool;
    CreateFunction fn;
};

HashTable* g_create = nullptr;
bool g_init_done = false;
EditorToolHooks g_tool_hooks{};

uint32_t entry_hash(const void* item, uint32_t nbuckets, void*) {
    int32_t tool = static_cast<const CreateEntry*>(item)->tool;
    return hash_bytes(&tool, sizeof tool, nbuckets);
}
int entry_equal(const void* a, const void* b, void*) {
    return static_cast<const CreateEntry*>(a)->tool == static_cast<const CreateEntry*>(b)->tool;
}

int register_tools(int32_t kind, const int32_t* tools, int n, CreateFunction fn) {
    if (!ob_IsClassRegistered(kind) || !fn) return 0;
    for (int i = 0; i < n; i++)
        if (ve_RegisterCreateTool(tools[i], fn) != 0) return -1;
    return 0;
}

}  // namespace

void ve_SetToolHooks(const EditorToolHooks* hooks) { g_tool_hooks = hooks ? *hooks : EditorToolHooks{}; }
const EditorToolHooks* ve_ToolHooks() { return &g_tool_hooks; }

int ve_Init() {
    if (g_init_done) return 0;
    g_init_done = true;
    // Every drawing made or read from now on carries the editor's slots.
    vr_SetOps(ve_VrectOps());
    // An object destroyed leaves every selection of its drawing.
    vr_SetObjectGone(ve_ObjectGone);
    // The editor's repaint draws its layers inside a draw batch
    // (ve_DisplayDrawing): the batch's end draws each queued object once.
    // Without a draw function the batch would drop them all and an edited
    // drawing would show nothing.
    ob_SetBatchDrawFn(ob_Draw);
    // Pattern tiles of solid colours are kept and shared from now on; a
    // cache that cannot be made only costs speed, so start-up goes on.
    ve_InitPatchCache();
    return 0;
}

int ve_InitPatchCache() {
    if (pmap_PatchCacheOn()) return 0;
    if (pmap_PatchCacheCreate(256) == 0) return 0;
    vr_Printf("qve vr: in %s at %d, %s\n", "ve_init", __LINE__, "patch cache not working");
    return -1;
}

int ve_RegisterCreateTool(int32_t tool, CreateFunction fn) {
    if (!g_create && !(g_create = hash_create(15, entry_hash, entry_equal))) {
        CREATE_MSG("Problem allocation create function table");
        return -1;
    }
    CreateEntry probe{tool, nullptr};
    if (auto* e = static_cast<CreateEntry*>(hash_find(g_create, &probe, nullptr))) {
        e->fn = fn;
        return 0;
    }
    auto* e = static_cast<CreateEntry*>(glx_MemTryAlloc(sizeof(CreateEntry)));
    if (!e) {
        CREATE_MSG("Failure to alloc new create entry");
        return -1;
    }
    *e = {tool, fn};
    if (hash_add(g_create, e, nullptr) != 0) {
        glx_MemFree(e);
        CREATE_MSG("Failure to add new create entry");
        return -1;
    }
    return 0;
}

CreateFunction ve_FindCreateTool(int32_t tool) {
    if (!g_create) return nullptr;
    CreateEntry probe{tool, nullptr};
    auto* e = static_cast<CreateEntry*>(hash_find(g_create, &probe, nullptr));
    return e ? e->fn : nullptr;
}

int ve_RegisterPathTools() {
    static const int32_t tools[] = {10, 7, 13, 14, 19, 9, 11, 12, 8, 6, 20};
    return register_tools(OB_KIND_PATH, tools, 11, g_tool_hooks.path_tools);
}
int ve_RegisterTextTool() {
    static const int32_t tools[] = {15};
    return register_tools(OB_KIND_TEXT, tools, 1, g_tool_hooks.text_tool);
}
int ve_RegisterEllipseTools() {
    static const int32_t tools[] = {1, 2, 3, 4, 5};
    return register_tools(OB_KIND_CIRCLE, tools, 5, g_tool_hooks.ellipse_tools);
}
int ve_RegisterRectangleTools() {
    static const int32_t tools[] = {23, 22};
    return register_tools(OB_KIND_RRECT, tools, 2, g_tool_hooks.rect_tools);
}

int ve_RegisterEditFunctions() {
    if (g_tool_hooks.edit_text) ve_RegisterEditFunction(OB_KIND_TEXT, g_tool_hooks.edit_text);
    if (g_tool_hooks.edit_bullets) ve_RegisterEditFunction(OB_KIND_BCHART, g_tool_hooks.edit_bullets);
    if (g_tool_hooks.edit_path) ve_RegisterEditFunction(OB_KIND_PATH, g_tool_hooks.edit_path);
    if (g_tool_hooks.edit_shape) {
        ve_RegisterEditFunction(OB_KIND_CIRCLE, g_tool_hooks.edit_shape);
        ve_RegisterEditFunction(OB_KIND_RRECT, g_tool_hooks.edit_shape);
    }
    return 0;
}

const char* ve_ToolCursor(int32_t tool) {
    switch (tool) {
    case 0: return nullptr;
    case TOOL_ROTATE: return "rotate";
    case TOOL_SHEAR: return "shear";
    case TOOL_ZOOM_IN:
    case TOOL_ZOOM_OUT: return "reticle";
    default: return "crosshair";
    }
}

int ve_SetTool(Vrect* v, int32_t tool, int32_t value) {
    if (!v) return -1;
    v->flags |= VE_TOOL_CHANGED;
    EditState* st = ve_State(v);
    if (!st) return 0;
    // Only a cursor this drawing pushed is popped: pushes and pops pair.
    if (st->cursor_pushed && st->view.device) dev_PopCursor(st->view.device);
    st->cursor_pushed = 0;
    const char* cursor = ve_ToolCursor(tool);
    if (cursor && st->view.device && dev_Kind(st->view.device) == DEV_KIND_WINDOW) {
        int before = dev_CursorDepth(st->view.device);
        dev_PushCursor(st->view.device, cursor);
        st->cursor_pushed = dev_CursorDepth(st->view.device) > before ? 1 : 0;
    }
    st->tool = tool;
    st->tool_arg = value;
    if (v->props && (v->props->flags & 0x80)) {
        if (vr_OwnProps(v) == 0 && v->props) v->props->flags &= ~0x80u;
    }
    return 0;
}

int ve_MarkDrawing(Vrect* v) {
    if (v) v->flags |= VE_MARKED;
    return 0;
}

int ve_WriteObjectsPs(PsJob* job, Vrect* v) {
    if (!v || !v->objects) return 0;
    // A new drawing states its whole line state afresh: the remembered
    // state is reset (the object writer called without an object).
    if (job) ob_DefaultWritePs(job, nullptr);
    for (Ll2Node* n = v->objects->head; n; n = n->next)
        if (ob_WritePs(job, static_cast<DrawObject*>(n->data)) != 0) return -1;
    return 0;
}
