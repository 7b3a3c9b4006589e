// toolpanel.cpp - the draw-tool panel: its cells and variants, the tools
// they choose, and the commands on the selection.
//
// The panel's commands reach it through its dialog's command hook: the
// main palette's "TOOLS", every variant tag a sub-palette issues, and the
// selection commands of its button palette.  A release at an invalid
// place (off a sub-palette) or without a selected cell chooses the last
// valid cell again, so the panel always shows the tool in force.
#include "views/toolpanel.h"

#include <cstring>
#include <string>

#include "core/dbg.h"
#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_pages.h"
#include "kit/glx_except.h"
#include "kit/glx_ui.h"
#include "views/palette.h"
#include "views/view_host.h"

void tool_ShapesFree();

namespace {

// Process-wide: one panel per program, with its pictures and handlers.
struct ToolPanelState {
    GlxDialog* dialog;
    GlxImage* pullright;
    Presentation* pres;
    std::string last_valid;
    int registered;
    EventHandler tool_done[1];
    EventHandler current[1];
    EventHandler destroying[1];
};
ToolPanelState g_panel{};

GlxDialogItem* tools() { return g_panel.dialog ? glx_DialogFindItemNamed(g_panel.dialog, "TOOLS") : nullptr; }

Vrect* panel_drawing() {
    Scene* s = view_EditedScene(g_panel.pres ? g_panel.pres : pres_Current());
    return s ? s->drawing : nullptr;
}

// The index of the selected cell of a sub-palette, or -1.
int variant_of(const char* sub_tag) {
    GlxDialogItem* sub = g_panel.dialog ? glx_DialogFindItemNamed(g_panel.dialog, sub_tag) : nullptr;
    int row, col;
    if (!sub || !glx_PaletteGetSelection(sub, &row, &col)) return -1;
    return row * glx_PaletteColumns(sub) + col;
}

// ---- line ends --------------------------------------------------------------------------

// The line variants' markers are the line style page's six (tip at the
// line's end, body back along the line, hollow ones with an inner
// outline), so that a line drawn here and one set on the page agree.
// ORDER: a / 3 = 2 hollow arrow, 3 small solid arrow, 4 solid arrow,
// 5 arrow, 6 block; each with its flags and its index among the page's
// markers.
struct Marker {
    int32_t flags;
    int page_index;
};
const Marker kMarkers[5] = {{0x14, 0}, {0x54, 4}, {0x44, 3}, {0x34, 2}, {0x64, 5}};

void set_line_ends(int variant) {
    if (variant < 0 || variant > 20 || variant / 3 < 2) return;
    const Marker& m = kMarkers[variant / 3 - 2];
    static const int32_t kEnds[3] = {0x1, 0x2, 0x3};
    attr_LineEndShapesInit();
    const PathRecord* shape = attr_LineEndShape(m.page_index);
    if (!shape) return;
    RenderAttrs* r = rdr_New();
    if (!r) return;
    r->arrow_flags = m.flags | kEnds[variant % 3];
    rdr_SetArrowPath(r, shape);
    ve_SetToolAttributes(0x400, r);
    rdr_Free(r);
}

// ---- choosing --------------------------------------------------------------------------

void choose(const std::string& tag) {
    Vrect* d = panel_drawing();
    if (tag == "SHAPES") {
        int k = variant_of("SHAPES");
        ve_SetShapeTemplate(tool_ShapePath(k < 0 ? 1 : k + 1));
        if (d) ve_SelectTool(d, 20, 0);
        return;
    }
    if (!d) return;
    if (tag == "POINTER") ve_SelectTool(d, 0, 0);
    else if (tag == "TEXT_TOOL") ve_SelectTool(d, 15, 0);
    else if (tag == "ZOOM_UNZOOM") ve_SelectTool(d, variant_of("ZOOM_UNZOOM") == 1 ? 52 : 51, 0);
    else if (tag == "LINES") {
        ve_SelectTool(d, 6, 0);
        set_line_ends(variant_of("LINES"));
    } else if (tag == "POLYLINES") ve_SelectTool(d, variant_of("POLYLINES") == 1 ? 11 : 8, 0);
    else if (tag == "FREEHAND") ve_SelectTool(d, 14, 0);
    else if (tag == "BEZIL") ve_SelectTool(d, 13, 0);
    else if (tag == "RECTANGLES") {
        static const int kRect[4] = {7, 22, 10, 23};
        int v = variant_of("RECTANGLES");
        ve_SelectTool(d, v >= 0 && v < 4 ? kRect[v] : 7, 0);
    } else if (tag == "ELLIPSIS") {
        int v = variant_of("ELLIPSIS");
        GlxDialogItem* sub = glx_DialogFindItemNamed(g_panel.dialog, "ELLIPSIS");
        GlxTag t = v >= 0 && sub ? glx_PaletteItemGetTag(sub, v / glx_PaletteColumns(sub), v % glx_PaletteColumns(sub))
                                 : nullptr;
        ve_SelectTool(d, t == glx_InternTag("CIRCLE") ? 4 : 5, 0);
    } else if (tag == "POLYGONS") ve_SelectTool(d, variant_of("POLYGONS") == 1 ? 12 : 9, 0);
    else if (tag == "EDIT_POINT") ve_EditObjects(d);
    else if (tag == "ROTATE") ve_SelectTool(d, 25, 0);
    else if (tag == "SHEAR") ve_SelectTool(d, 34, 0);
}

void tool_panel_command() {
    dbg_print("in ToolPanel\n");
    GlxDialogItem* pal = tools();
    int row, col;
    GlxTag cell = nullptr;
    if (pal && glx_PaletteGetSelection(pal, &row, &col)) cell = glx_PaletteItemGetTag(pal, row, col);
    if (tool_ValidPosition() && cell) {
        g_panel.last_valid = glx_TagName(cell);
        choose(g_panel.last_valid);
        return;
    }
    if (!tool_ValidPosition()) dbg_print("Invalid Mouse Position\n");
    if (!cell) dbg_print(" item == NULL\n");
    dbg_print("LastValid = %s\n", g_panel.last_valid.c_str());
    tool_SelectCell(g_panel.last_valid.c_str());
}

// The main cell of a sub-palette shows the variant's picture with the
// pull-right mark.
void show_variant(GlxDialogItem* sub, GlxTag variant) {
    GlxDialogItem* pal = tools();
    if (!sub || !pal) return;
    const int scols = glx_PaletteColumns(sub), srows = glx_PaletteRows(sub);
    GlxImage* picture = nullptr;
    for (int i = 0; i < scols * srows && !picture; i++)
        if (glx_PaletteItemGetTag(sub, i / scols, i % scols) == variant)
            picture = glx_PaletteItemGetImage(sub, i / scols, i % scols);
    const int cols = glx_PaletteColumns(pal), rows = glx_PaletteRows(pal);
    for (int i = 0; i < cols * rows && picture; i++) {
        if (glx_PaletteItemGetTag(pal, i / cols, i % cols) != sub->object.tag) continue;
        GlxImage* copy = glx_ImageCopy(picture);
        if (!copy) break;
        if (g_panel.pullright) {
            GlxRect mark = glx_RectMake(15, 13, 4, 6);
            glx_ImageCopyRect(g_panel.pullright, &mark, copy, 15, 13);
        }
        glx_PaletteItemSetImage(pal, i / cols, i % cols, copy);
    }
}

// A variant chosen: its picture on the main cell; the sub-palette goes away.
void variant_chosen(GlxDialogItem* sub, GlxTag variant) {
    if (!sub) return;
    show_variant(sub, variant);
    glx_ItemDisable(sub);
    glx_ItemHide(sub);
}

// The line variants with ends show the line they draw: the marker of
// each, at the first, the last or both points, drawn as a line with it is
// drawn (the first point at the lower left, as the plain lines run).  The
// line cell starts as the plain line it draws until a variant is chosen.
void draw_line_variants(GlxDialog* d) {
    GlxDialogItem* sub = glx_DialogFindItemNamed(d, "LINES");
    if (!sub) return;
    const int cols = glx_PaletteColumns(sub);
    for (int a = 6; a <= 20; a++) {
        const Marker& m = kMarkers[a / 3 - 2];
        const float from[2] = {3, 3}, to[2] = {17, 17};
        if (GlxImage* picture = attr_LineEndPicture(m.page_index, a % 3 + 1, 20, 20, from, to, 1))
            glx_PaletteItemSetImage(sub, a / cols, a % cols, picture);
    }
    show_variant(sub, glx_InternTag("LINESTYLE1"));
}

bool is_variant(const char* name) {
    static const char* const kPrefixes[] = {"LINESTYLE", "POLYSTYLE", "RECSTYLE", "SHAPE"};
    for (const char* p : kPrefixes)
        if (!std::strncmp(name, p, std::strlen(p)) && name[std::strlen(p)] >= '1' && name[std::strlen(p)] <= '9')
            return true;
    for (const char* t : {"ZOOM", "UNZOOM", "CIRCLE", "ELIPSE", "POLYGON", "SMOOTH_POLYGON"})
        if (!std::strcmp(name, t)) return true;
    return false;
}

int selection_command(const char* name) {
    Vrect* d = panel_drawing();
    static const struct {
        const char* tag;
        int (*op)(Vrect*);
    } kOps[] = {
        {"GROUP", ve_GroupSelection},         {"UNGROUP", ve_UngroupSelection},
        {"LOCK", ve_LockSelection},           {"UNLOCK", ve_UnlockSelection},
        {"FLIP_HORIZONTAL", ve_FlipHorizontal}, {"FLIP_VERTICAL", ve_FlipVertical},
        {"FORWARD", ve_BringForwardSelection}, {"BACKWARD", ve_SendBackwardSelection},
    };
    for (const auto& o : kOps)
        if (!std::strcmp(name, o.tag)) {
            if (d) o.op(d);
            return 1;
        }
    return 0;
}

int panel_command(GlxObject* target, GlxTag command, void*, void*) {
    const char* name = glx_TagName(command);
    if (!name) return 0;
    if (!std::strcmp(name, "TOOLS")) {
        tool_panel_command();
        return 1;
    }
    if (is_variant(name)) {
        auto* item = reinterpret_cast<GlxDialogItem*>(target);
        if (target && glx_ObjectIsA(target, glx_PaletteClass)) variant_chosen(item, command);
        return 1;
    }
    return selection_command(name);
}

int on_tool_done(EventRecord*) {
    if (!view_LockPref()) tool_SelectCell("POINTER");
    if (Presentation* p = pres_Current()) {
        p->modified = 1;
        p->changed = 1;
    }
    return 1;
}

int on_current_presentation(EventRecord* e) {
    g_panel.pres = static_cast<Presentation*>(e->context);
    return 1;
}

// A presentation going away is no longer the panel's: the panel's tools
// then act on the current one (none when the last one closed).
int on_presentation_destroying(EventRecord* e) {
    if (e->subject && e->subject == g_panel.pres) g_panel.pres = nullptr;
    return 1;
}

void shutdown_panel(void*) { tool_PanelShutdown(); }

}  // namespace

int tool_PanelCreate() {
    if (g_panel.dialog) return 0;
    tool_MenuPaletteClassInit();
    GlxResId root = glx_ResOpenFile("dorozede.vr");
    if (!root) return -1;
    GlxDialog* d = nullptr;
    glx_Guard([&] {
        d = reinterpret_cast<GlxDialog*>(glx_ObjectLoadNamed(root, "DRAW_TOOLS_DIALOG"));
        g_panel.pullright = glx_ImageLoad(root, glx_InternTag("PULLRIGHT"));
    });
    glx_ResCloseFile(root);
    if (!d) return -1;
    g_panel.dialog = d;
    g_panel.pres = pres_Current();
    glx_DialogSetCommandHook(d, panel_command, nullptr);
    g_panel.last_valid = "POINTER";
    draw_line_variants(d);
    tool_LoadShapes();
    for (const char* t : {"LINES", "ZOOM_UNZOOM", "SHAPES", "RECTANGLES", "POLYLINES", "ELLIPSIS"}) tool_HideItem(d, t);
    tool_MenuPaletteSetup(d, "TOOLS");
    tool_SelectCell("POINTER");
    if (!g_panel.registered) {
        g_panel.registered = 1;
        g_panel.tool_done[0] = EventHandler{0, 0, 24, 0, nullptr, nullptr};
        g_panel.current[0] = EventHandler{0, 0, PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, nullptr};
        evt_register(g_panel.tool_done, 1, on_tool_done);
        evt_register(g_panel.current, 1, on_current_presentation);
        g_panel.destroying[0] = EventHandler{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr};
        evt_register(g_panel.destroying, 1, on_presentation_destroying);
        exit_register(shutdown_panel, nullptr);
    }
    return 0;
}

void tool_PanelClassInit() {
    if (!g_panel.dialog) tool_PanelCreate();
}

void tool_PanelShutdown() {
    tool_ShapesFree();
    ve_SetShapeTemplate(nullptr);
    if (g_panel.pullright) glx_ObjectDestroy(&g_panel.pullright->object);
    g_panel.pullright = nullptr;
    if (GlxDialogItem* pal = tools()) tool_MenuPaletteRelease(pal);
    if (g_panel.registered) {
        evt_unregister(g_panel.tool_done, 1);
        evt_unregister(g_panel.current, 1);
        evt_unregister(g_panel.destroying, 1);
    }
    if (g_panel.dialog) glx_ObjectDestroy(&g_panel.dialog->window.object);
    g_panel = ToolPanelState{};
}

void tool_CmdDoroZedes(GlxWindow* container) {
    if (!g_panel.dialog && tool_PanelCreate() != 0) return;
    GlxWindow* w = &g_panel.dialog->window;
    if (container && w->parent != container) glx_MdiAddWindow(container, w);
    glx_WindowSetFlags(w, glx_WindowGetFlags(w) | 0x800);
    glx_DialogOpen(g_panel.dialog);
    glx_WindowRaise(w);
}

void tool_SelectCell(const char* tag) {
    GlxDialogItem* pal = tools();
    if (!pal || !tag) return;
    glx_PaletteSelectItem(pal, glx_InternTag(tag));
    g_panel.last_valid = tag;
    tool_SetValidPosition(1);
    glx_IssueCommand(&pal->object, glx_InternTag("TOOLS"), const_cast<GlxTagRec*>(glx_InternTag(tag)));
}

GlxDialog* tool_Panel() { return g_panel.dialog; }
const char* tool_LastValidCell() { return g_panel.last_valid.c_str(); }
Presentation* tool_PanelPresentation() { return g_panel.pres; }
