// app_effectsbar.cpp - the sorter's scene effects bar (slide time, draw
// and erase effects, link position), the commands that add a bullet chart
// or a chart and open a chart's data sheet, and the colour wells of the
// editor's tool bar.
//
// The scenes the bar edits are the sorter's selected scenes, or the
// style's scene master when none is selected.  The slide time field holds
// seconds; a scene keeps milliseconds in a 32-bit field, so a time that
// does not fit (or is not a number) is refused with the field's notice
// and the field shows the scene's time again.
#include "shell/app_viewbars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/datasheet/ds_dialog.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_pie.h"
#include "chart/table/tbl_table.h"
#include "core/evt.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "show/show_state.h"
#include "text/txt_record.h"
#include "views/ev_view.h"
#include "views/outline.h"

namespace {

// ORDER: draw selector entries are codes 0 .. 7; the erase selector has
// no entry for code 3 (overlay).
constexpr int kEraseCodes[7] = {0, 1, 2, 4, 5, 6, 7};

// Process-wide: the slide time shown last and the field's pending entry.
struct SlideEntry {
    uint32_t shown;
    GlxTimer* timer;
    GlxDialogItem* field;
    int armed;
};
SlideEntry g_slide{};
AppChartOps g_charts{};

Scene* scene_master(Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

// The scenes the bar edits.
std::vector<Scene*> edited_scenes(Presentation* p) {
    std::vector<Scene*> out;
    const AppViewEditOps* ops = app_ViewEditOps();
    if (ops->sorter_selected_scene)
        for (int i = 0; Scene* s = ops->sorter_selected_scene(p, i); i++) out.push_back(s);
    if (out.empty())
        if (Scene* m = scene_master(p)) out.push_back(m);
    return out;
}

template <class F> void each_window(Presentation* p, F f) {
    if (!p) return;
    for (ViewPair& v : p->views)
        if (v.window && v.kind) f(app_DocDialog(v.window));
}

void announce(int category, int code, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.context = context;
    evt_broadcast(&e);
}

void show_time(GlxDialogItem* f, uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(ms) / 1000.0);
    cmd_Suspend();
    glx_TextItemSetTextNative(f, text);
    cmd_Resume();
}

void slide_tick(GlxTimer*, void*) { app_SlideTimeCommit(); }

// A change of the field (re)starts the entry's timer.
void slide_changed(GlxDialogItem* item) {
    if (!item) return;
    if (!g_slide.timer) {
        g_slide.timer = glx_TimerCreate();
        if (!g_slide.timer) return;
        glx_TimerInit(g_slide.timer, 1, 0, false, slide_tick, nullptr);
    }
    g_slide.field = item;
    g_slide.armed = 1;
    glx_TimerStart(g_slide.timer);
}

void cmd_slide_time(CommandContext* c) { slide_changed(c->item); }
void slide_notify(GlxDialogItem* item, GlxInputEvent*) { slide_changed(item); }

void cmd_effect(CommandContext* c) {
    Presentation* p = pres_Current();
    if (!p || !c->item) return;
    // The Effects dialog has selectors of the same names: a choice there
    // is the dialog's (its list of scenes, written back on OK), never the
    // sorter bar's.
    if (GlxDialog* effects = show_EffectsDialog(); effects && c->item->dialog == effects) {
        show_EffectsCommand(glx_TagName(c->command));
        return;
    }
    const bool draw = c->command == glx_InternTag("EFF_DRAW_EFFECT");
    const int entry = int(glx_ItemGetValue(c->item));
    const int code = draw ? app_DrawEffectOfEntry(entry) : app_EraseEffectOfEntry(entry);
    if (code < 0) return;
    for (Scene* s : edited_scenes(p)) (draw ? s->draw_effect : s->erase_effect) = uint32_t(code);
    p->modified = 1;
    p->changed = 1;
}

void cmd_link_position(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    if (!p) return;
    Scene* s = p->view_words[0] == 1 ? scene_master(p) : p->current_scene;
    if (!s) return;
    s->object_action = s->object_action ? 0 : 1;
    app_SorterBarUpdate(p);
}

// Adds a chart after the current chart of the scene (or after its last).
SceneChart* add_chart(Presentation* p, Scene* s, int kind) {
    if (!p || !s) return nullptr;
    SceneChart* c = pres_ChartNew(kind, 1);
    if (!c) return nullptr;
    SceneChart* after = p->current_chart ? p->current_chart : pres_SceneLastChart(s);
    if (AddChartToSlide(p, c, s, after, 1) != 1) {
        pres_ChartDestroy(c);
        return nullptr;
    }
    p->current_chart = c;
    if (kind == CHART_BULLETS && c->content) {
        auto* bullets = static_cast<Ll2List*>(c->content);
        p->current_bullet = bullets->head ? static_cast<Bullet*>(bullets->head->data) : nullptr;
    }
    if (p->journal) undo_close_group(p->journal, nullptr);
    return c;
}

void cmd_add_bullet(CommandContext* c) {
    Presentation* p = app_WindowPresentation(c->window);
    if (!p) return;
    add_chart(p, p->view_words[0] == 1 ? scene_master(p) : p->current_scene, CHART_BULLETS);
}

// The chart-type dialog's Apply: the chosen kind and the sample-data toggle.
void cmd_chart_apply(CommandContext* c) {
    static const char* const kKinds[10] = {"ADD_BULLET",  "ADD_COLUMN", "ADD_BAR",    "ADD_SCATTER", "ADD_LINE",
                                           "ADD_AREA",    "ADD_PIE",    "ADD_SPIDER", "ADD_HILO",    "ADD_TABLE"};
    GlxDialogItem* pal = c->window ? glx_DialogFindItemNamed(c->window, "CHT_GG_CHART_TYPE") : nullptr;
    GlxDialogItem* sample = c->window ? glx_DialogFindItemNamed(c->window, "CHT_GG_SAMPLE_DATA") : nullptr;
    int row, col;
    if (!pal || !glx_PaletteGetSelection(pal, &row, &col)) return;
    GlxTag cell = glx_PaletteItemGetTag(pal, row, col);
    glx_PaletteClearSelection(pal);
    int kind = -1;
    for (int k = 0; k < 10; k++)
        if (cell == glx_InternTag(kKinds[k])) kind = k;
    Presentation* p = pres_Current();
    if (kind < 0 || !p) return;
    // "Change the chart": the current data chart takes the chosen data
    // kind with its data (one undo step); the other kinds cannot take a
    // data chart's place.
    GlxDialogItem* action = c->window ? glx_DialogFindItemNamed(c->window, "CHT_GG_ADD_CHANGE_CHART") : nullptr;
    if (action && glx_PaletteGetSelection(action, &row, &col) &&
        glx_PaletteItemGetTag(action, row, col) == glx_InternTag("CHT_GG_CHANGECHART")) {
        SceneChart* current = p->current_chart;
        Scene* s = current ? pres_SceneOfChart(p, current) : nullptr;
        if (!current || !ds_IsDataChart(current->kind) || !ds_IsDataChart(kind)) {
            app_ShellNotice("CHT1000", nullptr, 0);
        } else if (s && zchChartChangeKind(p, s, current, kind) != 0) {
            app_ShellNotice("CHT1001", nullptr, 0);
        }
        return;
    }
    // A chart other than a bullet chart needs the chart engine.
    if (kind != CHART_BULLETS && !g_charts.open_datasheet) return;
    SceneChart* chart = add_chart(p, p->current_scene, kind);
    if (chart && kind >= 1 && kind <= 9)
        g_charts.open_datasheet(chart, app_DatasheetMode(kind), sample && glx_ToggleGetValue(sample));
    // The new chart shows in the scene at once, with or without data.
    if (chart && ds_IsDataChart(kind)) zchGraphRepaint(chart);
}

// Table charts: the new-table dialog, its Apply, and the table page's
// commands (the pressed toggle's position in its group, or its state).
void cmd_add_table(CommandContext*) { tbl_CmdAddTable(); }
void cmd_new_table_apply(CommandContext* c) {
    tbl_CmdNewTableApply(c->window ? app_WindowPresentation(c->window) : pres_Current());
}
void cmd_table_page(CommandContext* c) {
    const char* tag = glx_TagName(c->command);
    int item = -1;
    if (c->item) item = int(glx_ItemGetValue(c->item));
    tbl_PageCommand(tag, item);
}

void cmd_edit_chart(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    SceneChart* chart = p ? p->current_chart : nullptr;
    if (!chart || chart->kind == CHART_BULLETS) return;
    // A table made from the tool strip has no datasheet yet: it gets one
    // holding its cells' texts.
    if (chart->kind == CHART_TABLE && tbl_EnsureDatasheet(chart) != 0) return;
    if (g_charts.open_datasheet) g_charts.open_datasheet(chart, app_DatasheetMode(chart->kind), 0);
}

// ORDER: the wells' cells.  Process-wide, as the command space is: the
// colour each well's command carries.  A well always carries a colour: it
// starts with the one its picture shows, and a selection or a change that
// has none (no line, no solid fill) leaves it as it was, so that a click on
// a well colours the selection with the colour the well shows instead of
// taking its line or fill away.
const char* const kWellCells[3] = {"E_TB_LINE_COLOR", "E_TB_OBJ_COLOR", "E_TB_TEXT_COLOR"};
// The colour-table entry of each cell's picture that shows the colour.
const int kWellEntries[3] = {1, 5, 3};
struct Well {
    int set;
    ColorValue colour;
};
Well g_wells[3] = {};
bool g_wells_made = false;

void wells_start() {
    if (g_wells_made) return;
    g_wells_made = true;
    static const int rgb[3][3] = {{0, 0, 0}, {0xF1, 0xC4, 0x0F}, {0xC0, 0x39, 0x2B}};
    for (int i = 0; i < 3; i++) {
        g_wells[i].set = 1;
        pres_ColorSetRGB(&g_wells[i].colour, rgb[i][0], rgb[i][1], rgb[i][2]);
    }
}

int well_index(const char* cell) {
    for (int i = 0; i < 3; i++)
        if (!std::strcmp(cell, kWellCells[i])) return i;
    return -1;
}

// The colour a well's command carries, or null.
ColorValue* well_colour(const char* tag) {
    wells_start();
    int i = well_index(tag);
    return i >= 0 && g_wells[i].set ? &g_wells[i].colour : nullptr;
}

void cmd_wells(CommandContext* c) {
    const char* name = glx_TagName(c->command);
    ColorValue* colour = well_colour(name);
    if (!std::strcmp(name, "E_TB_TEXT_COLOR")) {
        announce(2, 0, colour);
        return;
    }
    Vrect* d = qve_CurrentDrawing();
    if (!d) return;
    if (!std::strcmp(name, "E_TB_LINE_COLOR")) {
        announce(5, 0, colour);
        if (colour) ve_SetSelectionAttribute(d, AT_LINE_COLOR, reinterpret_cast<intptr_t>(colour));
        else ve_SetSelectionAttribute(d, AT_LINE_KIND, PAINT_HOLLOW);
    } else if (!std::strcmp(name, "E_TB_OBJ_COLOR")) {
        if (!colour) {
            ve_SetSelectionAttribute(d, AT_FILL_KIND, PAINT_HOLLOW);
            announce(35, 90, nullptr);
        } else {
            ve_SetSelectionAttribute(d, AT_FILL_COLOR, reinterpret_cast<intptr_t>(colour));
            announce(35, 91, colour);
        }
    }
}

// A window's well cells show the colours the wells carry.
void show_wells(GlxDialog* w) {
    GlxDialogItem* pal = w ? glx_DialogFindItemNamed(w, "E_TB_COLORS") : nullptr;
    if (!pal) return;
    bool changed = false;
    for (int col = 0; col < glx_PaletteColumns(pal); col++) {
        GlxTag tag = glx_PaletteItemGetTag(pal, 0, col);
        int i = tag ? well_index(glx_TagName(tag)) : -1;
        GlxImage* img = glx_PaletteItemGetImage(pal, 0, col);
        int r = 0, g = 0, b = 0;
        if (i < 0 || !img || !g_wells[i].set || pres_ColorToRGB(&g_wells[i].colour, &r, &g, &b) != 0) continue;
        unsigned r16 = 0, g16 = 0, b16 = 0;
        glx_ImageGetColorRGB(img, kWellEntries[i], &r16, &g16, &b16);
        if (r16 == unsigned(r) * 257 && g16 == unsigned(g) * 257 && b16 == unsigned(b) * 257) continue;
        glx_ImageSetColorRGB(img, kWellEntries[i], unsigned(r) * 257, unsigned(g) * 257, unsigned(b) * 257);
        changed = true;
    }
    if (changed) glx_ItemInvalidate(pal);
}

void show_wells_everywhere() {
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
        each_window(static_cast<Presentation*>(n->data), show_wells);
}

// Puts a colour into a well: the well's command carries it from now on,
// and its cells show it.  No colour leaves the well as it is.
void well_update(const char* cell, const ColorValue* colour) {
    wells_start();
    int i = well_index(cell);
    if (i < 0 || !colour) return;
    g_wells[i].set = 1;
    g_wells[i].colour = *colour;
    show_wells_everywhere();
}

}  // namespace

// ---- effects ---------------------------------------------------------------------------------

int app_DrawEffectEntry(uint32_t code) { return code <= 7 ? int(code) : -1; }

int app_EraseEffectEntry(uint32_t code) {
    for (int i = 0; i < 7; i++)
        if (uint32_t(kEraseCodes[i]) == code) return i;
    return -1;
}

int app_DrawEffectOfEntry(int entry) { return entry >= 0 && entry <= 7 ? entry : -1; }
int app_EraseEffectOfEntry(int entry) { return entry >= 0 && entry < 7 ? kEraseCodes[entry] : -1; }

const char* app_ParseSlideTime(const char* text, uint32_t* ms) {
    if (!text) return "TEXTATT1001";
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) end++;
    if (end == text || !end || *end || std::isnan(seconds)) return "TEXTATT1001";
    const double value = std::trunc(seconds * 1000.0);
    if (value < 0) return "TEXTATT1000";
    // Beyond the millisecond field (infinity too): refused, never wrapped.
    if (!(value <= double(UINT32_MAX))) return "TEXTATT1000";
    if (ms) *ms = uint32_t(value);
    return nullptr;
}

void app_SorterBarUpdate(Presentation* p) {
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxDialogItem* bar = glx_DialogFindItemNamed(w, "SB_SORTER_CONT");
        std::vector<Scene*> scenes = edited_scenes(p);
        Scene* s = scenes.empty() ? nullptr : scenes.front();
        if (!bar) return;
        if (!s) {
            glx_ItemDisable(bar);
            return;
        }
        glx_ItemEnable(bar);
        if (GlxDialogItem* link = glx_DialogFindItemNamed(w, "P_LINK_AT_S_OR_E")) {
            if (s->scene_object && ob_HostData(s->scene_object)) {
                glx_ItemShow(link);
                glx_ItemEnable(link);
                if (GlxImage* img = app_NamedImage(s->object_action ? "LINK_AT_START_IMAGE" : "LINK_AT_END_IMAGE"))
                    if (GlxImage* copy = glx_ImageCopy(img)) glx_PaletteItemSetImage(link, 0, 0, copy);
            } else {
                glx_ItemHide(link);
                glx_ItemDisable(link);
            }
        }
        if (GlxDialogItem* f = glx_DialogFindItemNamed(w, "EFF_SLIDE_TIME")) show_time(f, s->slide_time);
        g_slide.shown = s->slide_time;
        if (GlxDialogItem* d = glx_DialogFindItemNamed(w, "EFF_DRAW_EFFECT"))
            if (int e = app_DrawEffectEntry(s->draw_effect); e >= 0 && glx_ListCount(d) > e) glx_ItemSetValue(d, e);
        if (GlxDialogItem* d = glx_DialogFindItemNamed(w, "EFF_ERASE_EFFECT"))
            if (int e = app_EraseEffectEntry(s->erase_effect); e >= 0 && glx_ListCount(d) > e) glx_ItemSetValue(d, e);
    });
    cmd_Resume();
}

namespace {
// A new selection of scenes in the sorter, or a scene whose effects
// changed elsewhere (the Effects dialog): 15/82 with the presentation as
// context.  The bar then shows the first selected scene's own values.
int on_scene_refresh(EventRecord* e) {
    if (e && e->context) app_SorterBarUpdate(static_cast<Presentation*>(e->context));
    return 1;
}
EventHandler s_bar_handlers[1] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = 82, .subject = nullptr, .context = nullptr},
};
}  // namespace

void app_SorterToolbarInit(Presentation* p) {
    if (!s_bar_handlers[0].registered) evt_register(s_bar_handlers, 1, on_scene_refresh);
    each_window(p, [&](GlxDialog* w) {
        if (GlxDialogItem* f = glx_DialogFindItemNamed(w, "EFF_SLIDE_TIME"))
            if (!f->notify) glx_ItemSetNotify(f, slide_notify);
    });
    app_SorterBarUpdate(p);
}

int app_SlideTimeCommit() {
    if (g_slide.timer) glx_TimerStop(g_slide.timer);
    if (!g_slide.armed || !g_slide.field) return 0;
    g_slide.armed = 0;
    GlxDialogItem* f = g_slide.field;
    g_slide.field = nullptr;
    if (!app_DocFieldOpen(f, "EFF_SLIDE_TIME")) return 0;
    Presentation* p = pres_Current();
    if (!p) return 0;
    std::vector<Scene*> scenes = edited_scenes(p);
    if (scenes.empty()) return 0;
    GlxChar* typed = glx_TextItemGetText(f);
    std::string text = typed ? glx_StringToStd(typed) : "";
    glx_StringFree(typed);
    uint32_t ms = 0;
    int rc = 0;
    if (const char* refused = app_ParseSlideTime(text.c_str(), &ms)) {
        msg_NoticeWait(app_ShellNoticeObject(), refused);
        show_time(f, scenes.front()->slide_time);
        rc = -1;
    } else if (ms != g_slide.shown) {
        for (Scene* s : scenes) s->slide_time = ms;
        g_slide.shown = ms;
        p->modified = 1;
        p->changed = 1;
    }
    app_FocusView(f->dialog);
    return rc;
}

// ---- charts ----------------------------------------------------------------------------------

void app_SetChartOps(const AppChartOps* ops) { g_charts = ops ? *ops : AppChartOps{}; }

int app_DatasheetMode(int kind) {
    switch (kind) {
    case 6: return 1;
    case 8: return 3;
    case 9: return 2;
    default: return 0;
    }
}

// ---- colour wells ------------------------------------------------------------------------

void app_LineWellUpdate(const ColorValue* colour) { well_update("E_TB_LINE_COLOR", colour); }
void app_FillWellUpdate(const ColorValue* colour) { well_update("E_TB_OBJ_COLOR", colour); }
void app_TextWellUpdate(const CharAttrs* a) {
    well_update("E_TB_TEXT_COLOR", a && !(a->flags & TXT_NO_COLOR) ? &a->color : nullptr);
}

// The wells follow the selection of a drawing: its line and fill, and the
// colour of its selected text.
static void wells_from_drawing(Vrect* d) {
    Presentation* p = pres_Current();
    const CharAttrs* defaults = p && p->style && p->style->sheet ? p->style->sheet->char_defaults : nullptr;
    if (!d) {
        app_TextWellUpdate(defaults);
        return;
    }
    int32_t line_kind = 0, fill_kind = 0;
    ColorValue line{}, fill{};
    AttrItem get[5] = {};
    get[0].id = AT_LINE_KIND;
    get[0].v.out = &line_kind;
    get[1].id = AT_LINE_COLOR;
    get[1].v.out = &line;
    get[2].id = AT_FILL_KIND;
    get[2].v.out = &fill_kind;
    get[3].id = AT_FILL_COLOR;
    get[3].v.out = &fill;
    get[4].id = AT_END;
    if (ve_GetSelectionAttributes(d, get) != 0) return;
    app_LineWellUpdate(int(line_kind) == PAINT_HOLLOW ? nullptr : &line);
    app_FillWellUpdate(int(fill_kind) == PAINT_SOLID ? &fill : nullptr);
    // Without a selected text the well shows the colour new text gets:
    // the style sheet's default character attributes.
    TextRecord* t = ve_SelectedText(d);
    app_TextWellUpdate(t ? txt_CharAttrsAt(t, 0, nullptr) : defaults);
}

int app_ColorWellsHandler(EventRecord* e) {
    switch (e->category) {
    case 2: well_update("E_TB_TEXT_COLOR", static_cast<ColorValue*>(e->context)); break;
    case 5: app_LineWellUpdate(static_cast<ColorValue*>(e->context)); break;
    case 35: app_FillWellUpdate(e->code == 91 ? static_cast<ColorValue*>(e->context) : nullptr); break;
    case 0:
        if (e->code == 1) app_TextWellUpdate(static_cast<CharAttrs*>(e->context));
        break;
    case 17:
        wells_from_drawing(e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing());
        break;
    case PRES_EVT_CATEGORY:
        // Another presentation's window came forward: the wells show its
        // current scene's selection, or the colours its new text gets.
        if (e->code == PRES_EVT_CURRENT_PRES)
            if (Presentation* p = pres_Current())
                wells_from_drawing(p->current_scene ? p->current_scene->drawing : nullptr);
        break;
    default:
        break;
    }
    return 1;
}

const ColorValue* app_WellColour(const char* cell) { return well_colour(cell); }

// ---- the chart engine ----------------------------------------------------------------------

namespace {

// Opens a chart's data sheet; a data chart that got sample data is laid out
// from it at once, so that the user sees the chart while editing its data.
int open_chart_sheet(SceneChart* chart, int mode, int sample_data) {
    if (!chart) return -1;
    auto* sheet = static_cast<Datasheet*>(chart->content);
    int st = ds_OpenDatasheet(&sheet, nullptr, uint32_t(mode), sample_data, 1);
    if (st != 0) return st;
    chart->content = sheet;
    if (sample_data && ds_IsDataChart(chart->kind) && chart->body) zchGraphApplySheet(chart);
    return 0;
}

int place_chart(SceneChart* chart, Scene* scene) { return zchGraphPlaceOnSlide(chart, scene) == 0 ? 0 : -1; }

int remove_chart(SceneChart* chart, Scene* scene) {
    zchGraphRemoveFromSlide(chart, scene);
    return 0;
}

// The chart engine's services that the chart dialogs call after an apply.
int dialog_rebuild(SceneChart* chart, ChartGraph* graph, int mode) {
    return chart && graph && chart->body == graph ? zchGraphRebuild(graph, chart, mode) : -1;
}
int dialog_legend_entries(ChartGraph* graph, int set_horizontal, int frame_on) {
    return zchLegendEntries(graph, set_horizontal, uint32_t(frame_on));
}
int dialog_pie_link(ChartGraph* graph, int slice) {
    int changed = 0;
    return graph && zchPieLinkSet(graph->pies, 0, slice, &changed) == 0 ? changed : 0;
}
void dialog_notice(const char* tag) { app_ShellNotice(tag, nullptr, 0); }
void dialog_notice_with(const char* tag, const char* after) {
    GlxChar* text = after ? glx_StringFromNative(after) : nullptr;
    app_ShellNotice(tag, text, 0);
    glx_StringFree(text);
}

// A chart dialog's apply is one undo step: the chart as it stood is kept
// before the apply writes and recorded when the apply changed the chart.
void* dialog_apply_begin(SceneChart* chart, ChartGraph* graph) {
    return chart && graph && chart->body == graph ? zchChartStateSave(chart, nullptr) : nullptr;
}
void dialog_apply_end(SceneChart* chart, ChartGraph*, void* kept, int changed) {
    auto* state = static_cast<ChartState*>(kept);
    if (!state) return;
    Presentation* p = pres_Current();
    if (!changed || !p) {
        zchChartStateFree(state);
        return;
    }
    zchChartStateRecord(p, pres_SceneOfChart(p, chart), state);
}

// The datasheet's Apply on a data chart: the chart is rebuilt from its
// sheet, as one undo step that gives back the chart and the sheet's cells
// as the chart last took them.
int sheet_apply(SceneChart* chart) {
    Presentation* p = pres_Current();
    Scene* scene = p ? pres_SceneOfChart(p, chart) : nullptr;
    auto* sheet = static_cast<Datasheet*>(chart->content);
    void (*rebuild)(Scene*) = pres_ChartHooks()->charts_rebuild;
    if (!scene || !rebuild) return -1;
    ChartState* before = zchChartStateSave(chart, ds_DialogAppliedCells(sheet));
    rebuild(scene);
    ds_DialogSheetApplied(sheet);
    if (before) zchChartStateRecord(p, scene, before);
    return 0;
}

// The current chart of the current presentation and its graph, where a
// data chart is current (a dialog's apply writes that chart).
int dialog_current(SceneChart** chart, ChartGraph** graph) {
    Presentation* p = pres_Current();
    if (!p) return 0;
    SceneChart* c = p->current_chart;
    *chart = c;
    *graph = c && c->kind > CHART_BULLETS && c->kind <= CHART_HILO ? static_cast<ChartGraph*>(c->body) : nullptr;
    return 1;
}

const CdEngine kDialogEngine = {
    .rebuild = dialog_rebuild,
    .legend_entries = dialog_legend_entries,
    .pie_link_set = dialog_pie_link,
    .axis_free = zchAxisFree,
    .notice = dialog_notice,
    .apply_begin = dialog_apply_begin,
    .apply_end = dialog_apply_end,
    .notice_with = dialog_notice_with,
    .current = dialog_current,
};

// The graph of the presentation's current chart when it is a data chart.
ChartGraph* current_graph(Presentation* p, SceneChart** chart) {
    SceneChart* c = p ? p->current_chart : nullptr;
    *chart = c;
    return c && c->kind > CHART_BULLETS && c->kind <= CHART_HILO ? static_cast<ChartGraph*>(c->body) : nullptr;
}

// The chart menus' dialogs (plot frame, axes, series, labels, options,
// pies, legend): each opens on the current chart of the window's
// presentation; without a data chart, or for a dialog of the other family
// (a pie dialog on a column chart), nothing opens.
void cmd_chart_dialog(CommandContext* c) {
    int kind = cd_KindOfCommand(glx_TagName(c->command));
    if (kind < 0 || kind == CD_GALLERY) return;
    Presentation* p = c->window ? app_WindowPresentation(c->window) : nullptr;
    if (!p) p = pres_Current();
    SceneChart* chart = nullptr;
    ChartGraph* graph = current_graph(p, &chart);
    if (!graph) return;
    cd_Open(CdKind(kind), chart, graph, &kDialogEngine);
}

// The add-chart commands: in the master view a chart placeholder goes on
// the scene master; elsewhere the chart gallery opens, where the user
// picks the kind (no command preselects one).
void cmd_chart_gallery(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : nullptr;
    if (!p) p = pres_Current();
    if (!p) return;
    if (c->window && app_ViewKindOf(p, c->window) == VIEW_KIND_MASTER) {
        pres_MasterChartAdd(p);
        return;
    }
    if (Scene* s = pres_CurrentScene(p)) ol_SetSceneExpanded(p, s, 1);
    cd_Open(CD_GALLERY, nullptr, nullptr, &kDialogEngine);
    SceneChart* chart = nullptr;
    cd_GalleryOffer(current_graph(p, &chart) != nullptr);
}

// The chart selection changed: the open dialogs that follow it take the
// newly selected graph (or let go of it).
void dialogs_follow(SceneChart* chart, ChartGraph* graph) { cd_Follow(chart, graph, &kDialogEngine); }

}  // namespace

void app_ChartsInit() {
    zchRegisterHooks();
    zchSetDialogRefresh(dialogs_follow);
    ds_SetNoticeHook(dialog_notice);
    DsApplyHooks apply = *ds_GetApplyHooks();
    apply.rebuild_chart = sheet_apply;
    ds_SetApplyHooks(&apply);
    const AppChartOps charts = {.open_datasheet = open_chart_sheet};
    app_SetChartOps(&charts);
    const ViewChartOps views = {.place_on_scene = place_chart, .remove_from_scene = remove_chart};
    view_SetChartOps(&views);
}

void app_EffectSelectorCommand(CommandContext* c) { cmd_effect(c); }

void app_EffectsBarInit() {
    app_ChartsInit();
    cmd_RegisterExtra("EFF_SLIDE_TIME", cmd_slide_time);
    cmd_SetHandler("EFF_DRAW_EFFECT", app_EffectSelectorCommand);
    cmd_SetHandler("EFF_ERASE_EFFECT", app_EffectSelectorCommand);
    cmd_SetHandler("LINK_AT_S_OR_E", cmd_link_position);
    cmd_SetHandler("ADD_BULLET", cmd_add_bullet);
    cmd_SetHandler("CHT_GG_CONFIRM_APPLY", cmd_chart_apply);
    cmd_SetHandler("C_EDITCHART", cmd_edit_chart);
    for (const char* t : {"XY_PLOTFRAME", "AXIS_TICKS", "AXIS_LABELS", "AXIS_SCALING", "XY_SERIES", "XY_SERIES_LABEL",
                          "XY_STYLE", "SLICE_OPTIONS", "PIE_LINK_BUTTON", "PIE_STYLE", "C_MB_CHR_LGND"})
        cmd_SetHandler(t, cmd_chart_dialog);
    for (const char* t : {"ADD_CHART", "ADD_BAR", "ADD_SCATTER", "ADD_LINE", "ADD_AREA", "ADD_PIE", "ADD_SPIDER",
                          "ADD_HILO", "C_SC_ADDCHART", "C_MB_CHR_ADDC"})
        cmd_SetHandler(t, cmd_chart_gallery);
    cmd_SetHandler("ADD_TABLE", cmd_add_table);
    cmd_SetHandler("NEWTABLE_CONFIRM_APPLY", cmd_new_table_apply);
    for (const char* t : {"TABLE_CHART_SHRINK", "TABLE_CHART_TITLES", "TABLE_CHART_GRIDS", "TABLE_CHART_LEFT_JUST",
                          "TABLE_CHART_CENTER_JUST", "TABLE_CHART_RIGHT_JUST", "TABLE_CHART_FULL_JUST",
                          "TABLE_CHART_TOP_ALIGN", "TABLE_CHART_CENTER_ALIGN", "TABLE_CHART_BOTTOM_ALIGN",
                          "TABLE_CHART_TITLE", "TABLE_CHART_SUBTITLE", "TABLE_CHART_FOOTNOTE", "TABLE_CHART_BORDER",
                          "TABLE_CHART_ROWLINES", "TABLE_CHART_COLLINES", "TABLE_CHART_ROWFULL", "TABLE_CHART_COLFULL",
                          "TABLE_CHART_JUST", "TABLE_CHART_ALIGN"}) {
        // The page's own toggles and choices have no row of the command
        // table: their commands are handled all the same.
        cmd_SetHandler(t, cmd_table_page);
        if (!cmd_IsAvailable(t)) cmd_RegisterExtra(t, cmd_table_page);
    }
    for (const char* t : {"E_TB_LINE_COLOR", "E_TB_OBJ_COLOR", "E_TB_TEXT_COLOR"}) cmd_SetHandler(t, cmd_wells);
}
