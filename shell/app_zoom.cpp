// app_zoom.cpp - zoom, rulers, placeholder texts and the link status of
// the presentation windows.
//
// Zoom factors are 32-bit floats limited to 0.2 .. 20; the zoom menu and
// the zoom box show a step only for exactly its factor, any other factor
// as fitted.  The rulers word of a view only ever holds 0 or all ones (the
// toggle inverts it).  The link status keeps, as the data of the status
// bar's LINK_STATUS_AREA, a private copy of the link shown last, so that
// passing over the same link again changes nothing; the copy is freed
// before the window is destroyed (app_LinkStatusForget).
#include "shell/app_viewbars.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>

#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_records.h"
#include "editor/ve_select.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "views/ruler.h"
#include "views/tool_hyperlink.h"
#include "views/tool_link.h"

namespace {

constexpr float kMinZoom = 0.2f, kMaxZoom = 20.0f, kZoomStep = 1.25f;

// ORDER: the entries of the zoom menu and of the zoom box C_MAGNIFY.
const struct {
    const char* tag;
    float zoom;
} kZoomSteps[APP_ZOOM_STEPS] = {
    {"C_MB_VIE_MAGN_50", 0.5f}, {"C_MB_VIE_MAGN_75", 0.75f}, {"C_MB_VIE_MAGN_100", 1.0f},
    {"C_MB_VIE_MAGN_150", 1.5f}, {"C_MB_VIE_MAGN_200", 2.0f}, {"MB_FIT_TO_WINDOW", 0.0f},
};

int qve_kind(int view_kind) { return view_kind == VIEW_KIND_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR; }

void retitle(GlxDialog* w, const char* entry, const char* text_tag) {
    GlxMenu* bar = w ? glx_DialogGetMenuBar(w) : nullptr;
    const GlxChar* text = app_StringRef(text_tag);
    if (bar && text) glx_MenuSetEntryTitle(bar, glx_InternTag(entry), text);
}

Scene* edited_scene(Presentation* p) {
    if (!p) return nullptr;
    PresentationViews* pv = qve_ViewsOf(p);
    if (pv && pv->master_mode && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return p->current_scene;
}

// ---- link status -------------------------------------------------------------------------

const char* kind_string(int kind) {
    switch (kind) {
    case LINK_NEXT: return "SS_GOTO_NEXT_SCENE_TITLE";
    case LINK_PREV: return "SS_GOTO_PREV_SCENE_TITLE";
    case LINK_FIRST: return "SS_GOTO_FIRST_SCENE_TITLE";
    case LINK_LAST: return "SS_GOTO_LAST_SCENE_TITLE";
    case LINK_STOP: return "SS_STOP_RUNNING_TITLE";
    case LINK_RUN: return "SS_START_RUNNING_TITLE";
    case LINK_CLOSE: return "SS_CLOSE_VIEWER_TITLE";
    case LINK_RETURN: return "SS_RETURN_FROM_SCENE_TITLE";
    default: return nullptr;
    }
}

bool same_string(const GlxChar* a, const GlxChar* b) {
    if (!a || !b) return a == b;
    return glx_StringCompare(a, b) == 0;
}

// Whether the link differs from the one shown, by the rules of its kind.
bool changed(const LinkRecord* shown, const LinkRecord* link) {
    const int kind = link ? link->kind : 0;
    const int was = shown ? shown->kind : 0;
    switch (kind) {
    case LINK_NONE: return was != 0;
    case LINK_NEXT: case LINK_PREV: case LINK_FIRST: case LINK_LAST: case LINK_STOP: case LINK_RUN:
    case LINK_CLOSE: case LINK_RETURN:
        return was != kind;
    case LINK_GOTO: return was != kind || shown->scene_id != link->scene_id;
    case LINK_LAUNCH:
        return was != kind || !same_string(shown->program, link->program) ||
               !same_string(shown->arguments, link->arguments) || !same_string(shown->directory, link->directory);
    case LINK_TARGET:
        return was != kind || !same_string(shown->url, link->url) ||
               !same_string(shown->description, link->description) || (shown->image != nullptr) != (link->image != nullptr);
    default: return true;
    }
}

bool empty(const GlxChar* s) { return !s || !s[0]; }

}  // namespace

// ---- zoom ----------------------------------------------------------------------------------

float app_ZoomFactorOf(const char* tag) {
    for (const auto& s : kZoomSteps)
        if (tag && !std::strcmp(tag, s.tag)) return s.zoom;
    return -1;
}

float app_ZoomClamp(float zoom) {
    if (!(zoom >= kMinZoom)) return kMinZoom;   // NaN too
    return zoom > kMaxZoom ? kMaxZoom : zoom;
}

const char* app_ZoomTagFor(float zoom) {
    for (int i = 0; i + 1 < APP_ZOOM_STEPS; i++)
        if (zoom == kZoomSteps[i].zoom) return kZoomSteps[i].tag;
    return "MB_FIT_TO_WINDOW";
}

float app_ZoomStepped(float zoom, int in) {
    float z = std::fabs(zoom);
    return app_ZoomClamp(in ? z * kZoomStep : z / kZoomStep);
}

void app_ZoomMenuUpdate(Presentation* p, GlxDialog* w) {
    int kind = app_ViewKindOf(p, w);
    float zoom = kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER ? qve_GetViewZoom(qve_kind(kind), p) : 0;
    const char* tag = app_ZoomTagFor(zoom);
    cmd_Suspend();
    if (GlxMenu* bar = glx_DialogGetMenuBar(w))
        for (const auto& s : kZoomSteps) glx_MenuSetEntryToggle(bar, glx_InternTag(s.tag), !std::strcmp(s.tag, tag));
    if (GlxDialogItem* box = glx_DialogFindItemNamed(w, "C_MAGNIFY"))
        for (int i = 0; i < APP_ZOOM_STEPS; i++)
            if (!std::strcmp(kZoomSteps[i].tag, tag) && glx_ListCount(box) > i) glx_ItemSetValue(box, i);
    cmd_Resume();
}

int app_ZoomStep(EventRecord* e) {
    auto* view = static_cast<DrawView*>(e->subject);
    GlxDialogItem* item = view && view->device ? dev_WindowItem(view->device) : nullptr;
    GlxDialog* w = item ? item->dialog : nullptr;
    Presentation* p = app_WindowPresentation(w);
    int kind = app_ViewKindOf(p, w);
    if (!p || (kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER)) return 1;
    float zoom = qve_GetViewZoom(qve_kind(kind), p);
    qve_SetViewZoom(qve_kind(kind), p, app_ZoomStepped(zoom, e->category == 29),
                    static_cast<const float*>(e->context));
    return 1;
}

void app_CmdZoom(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    int kind = app_ViewKindOf(p, c->window);
    if (kind != VIEW_KIND_EDITOR && kind != VIEW_KIND_MASTER) return;
    float z = app_ZoomFactorOf(glx_TagName(c->command));
    if (z > 0) qve_SetViewZoom(qve_kind(kind), p, app_ZoomClamp(z), nullptr);
    else if (z == 0) qve_FitViewToWindow(qve_kind(kind), p);
}

// ---- rulers and placeholder texts ------------------------------------------------------------

void app_CmdRulers(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    int kind = app_ViewKindOf(p, c->window);
    int* word = kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER ? view_RulersWord(p, kind) : nullptr;
    if (!word) return;
    *word = ~*word;
    retitle(c->window, "C_MB_VIE_SHRL", *word ? "C_HIDE_RULER" : "C_SHOW_RULER");
    view_ShowRulers(c->window);
}

void app_CmdGhostTexts(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    if (!p) return;
    if (Scene* s = edited_scene(p); s && s->drawing) {
        ve_ExitLayers(s->drawing);
        sel_list_update(s->drawing, 0);
    }
    p->placeholders_hidden = p->placeholders_hidden == 0 ? 1 : 0;
    retitle(c->window, "C_MB_VIE_SH_GHOST_T_F", p->placeholders_hidden ? "C_HIDE_GHOST_T_F" : "C_SHOW_GHOST_T_F");
    int any = 0;
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s))
        any |= (p->placeholders_hidden ? qve_HideGhostTexts(s, 1) : qve_ShowGhostTexts(s, 1)) > 0;
    if (any) {
        p->modified = 1;
        p->changed = 1;
    }
}

// ---- link status -------------------------------------------------------------------------

GlxChar* app_LinkStatusText(const LinkRecord* link) {
    const int kind = link ? link->kind : 0;
    if (kind == LINK_NONE) return glx_StringFromNative("");
    if (const char* tag = kind_string(kind)) return app_String(tag);
    if (kind == LINK_GOTO) {
        Scene* s = pres_SceneById(pres_Current(), link->scene_id);
        char number[16];
        std::snprintf(number, sizeof number, "%d", s ? int(s->number) : 0);
        const GlxChar* fmt = app_StringRef("SS_GOTO_SCENE_FORMAT");
        std::string f = fmt ? glx_StringToStd(fmt) : "%s";
        std::string arg = s ? number : "???";
        size_t at = f.find("%s");
        if (at != std::string::npos) f.replace(at, 2, arg);
        else f += arg;
        return glx_StringFromNative(f.c_str());
    }
    if (kind == LINK_LAUNCH) return link->program ? glx_StringDup(link->program) : glx_StringFromNative("");
    if (kind == LINK_TARGET) {
        const GlxChar* s = !empty(link->description) ? link->description : link->url;
        return s ? glx_StringDup(s) : glx_StringFromNative("");
    }
    return nullptr;
}

// The picture a link shows in the status bar's link image (a copy the
// cell takes), or null for none; a kind this program does not know shows
// none (its picture is left as it was, below).
static GlxImage* link_image(const LinkRecord* link) {
    const int kind = link ? link->kind : 0;
    if (kind == LINK_LAUNCH || kind == LINK_TARGET || kind_string(kind) || kind == LINK_GOTO) return app_LinkImage(link);
    return nullptr;
}

// The link status of one window: its text, its picture (LINK_STATUS_IMAGE
// of LINK_STATUS_AREA, where the window has one) and, for an address, the
// text field; 1 when the shown link changed.
static int link_status_in(const LinkRecord* link, GlxDialog* w, Presentation* pres) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "LINK_STATUS_AREA") : nullptr;
    if (!area) return 0;
    auto* shown = static_cast<LinkRecord*>(glx_ObjectGetData(&area->object));
    const int kind = link ? link->kind : 0;
    if (kind == LINK_TARGET) {
        // The tool strip follows the link under the pointer.
        if (GlxDialogItem* rail = glx_DialogFindItemNamed(w, "TOOLRAIL")) {
            ToolrailEntry* entry = link->url ? app_ToolrailLookup(link->url) : nullptr;
            int row = entry ? app_ToolrailFind(entry) : -1;
            cmd_Suspend();
            if (row >= 0) glx_ListSetSelection(rail, row);
            else glx_ListSetSelection(rail, -1);
            cmd_Resume();
        }
    }
    const bool differs = changed(shown, link);
    if (differs) {
        if (GlxChar* text = app_LinkStatusText(link)) {
            app_WindowStatusText(pres, w, text);
            if (kind == LINK_TARGET)
                if (GlxDialogItem* input = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA")) {
                    if (link->url) glx_TextItemSetText(input, link->url);
                    else glx_TextItemSetTextNative(input, "");
                    glx_TextItemSetSelectionMode(input, 1);
                }
            glx_StringFree(text);
        }
        // A kind this program does not know (a bare code from a file)
        // changes neither the text nor the picture.
        const bool known = kind == LINK_NONE || kind_string(kind) || kind == LINK_GOTO || kind == LINK_LAUNCH ||
                           kind == LINK_TARGET;
        if (GlxDialogItem* cell = known ? glx_DialogFindItemNamed(w, "LINK_STATUS_IMAGE") : nullptr) {
            glx_PaletteItemSetImage(cell, 0, 0, link_image(link));
            glx_ItemInvalidate(cell);
        }
    }
    tool_LinkFree(shown);
    glx_ObjectSetData(&area->object, link ? tool_LinkCopy(link) : nullptr);
    return differs ? 1 : 0;
}

void app_LinkStatusForget(GlxDialog* w) {
    GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "LINK_STATUS_AREA") : nullptr;
    if (!area) return;
    tool_LinkFree(static_cast<LinkRecord*>(glx_ObjectGetData(&area->object)));
    glx_ObjectSetData(&area->object, nullptr);
}

int app_LinkStatusShow(const LinkRecord* link, GlxDialog* w) {
    return link_status_in(link, w, w ? app_WindowPresentation(w) : nullptr);
}

// The viewer's control panel of the presentation the viewer shows: the
// pointer may leave a link after another presentation became current.
int app_ViewerLinkStatus(Presentation* p, const LinkRecord* link) {
    GlxDialog* panel = p ? app_ViewerPanelOf(p) : nullptr;
    return panel ? link_status_in(link, panel, p) : 0;
}

// The resting text of a presentation's windows: the description of the
// link being edited, else of the single selected object's link.
static GlxChar* resting_text(Presentation* pres) {
    if (!pres || pres != pres_Current()) return nullptr;
    const LinkRecord* link = tool_CurrentLink();
    if (!link) {
        Vrect* d = qve_CurrentDrawing();
        link = d ? ve_SelectedObjectLink(d) : nullptr;
    }
    return link ? app_LinkStatusText(link) : nullptr;
}

void app_LinkStatusInit() {
    static const StatusLinkHooks hooks = {
        .resting_text = resting_text,
        .resolve = tool_LinkResolvePath,
        .mail_to = nullptr,
        .follow_in_viewer = nullptr,
        .forget = app_LinkStatusForget,
    };
    app_StatusSetLinkHooks(&hooks);
    app_ToolrailSetChangedHook(app_LinkStatusRefreshAll);
}

void app_LinkStatusRefreshAll() {
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        for (ViewPair& v : p->views) {
            GlxDialog* w = v.window ? app_DocDialog(v.window) : nullptr;
            GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "LINK_STATUS_AREA") : nullptr;
            if (!area) continue;
            // Shown again as if new: the comparison with the copy would
            // keep the old picture.
            LinkRecord* shown = static_cast<LinkRecord*>(glx_ObjectGetData(&area->object));
            glx_ObjectSetData(&area->object, nullptr);
            link_status_in(shown, w, p);
            tool_LinkFree(shown);
        }
    }
}

int app_LinkStatusAll(const LinkRecord* link) {
    Presentation* p = pres_Current();
    if (!p) return 0;
    int any = 0;
    for (ViewPair& v : p->views)
        if (v.window) any |= app_LinkStatusShow(link, app_DocDialog(v.window));
    return any;
}
