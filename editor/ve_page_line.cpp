// ve_page_line.cpp - the line style page "LS_CONTAINER": width, dashes,
// joins, line-end markers and the line colour of the edit target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_color.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "text/txt_pages.h"

namespace {

// Keeps the line controls of the attributes notebook and the edit target's line attributes in
// step. A target event stores a new target and attr_LineLoad copies its attributes into the
// controls; a command goes the other way through attr_LineApply, which reads the controls and sets
// one attribute list. A width typed in the field takes a detour over a timer, so that it is
// applied after a pause in the typing. All of this shares g_ls, whose loading, writing_field and
// pending marks stop one direction from setting off the other. attr_LinePageInit has to run first,
// since it finds the controls and registers the handlers.
const float kWidths[6] = {0, 1, 2, 4, 6, 10};
const char* const kEndCells[6] = {"LE_HOLLOWARROW", "LE_SMALLHOLLOWARROW", "LE_ARROW",
                                  "LE_SOLIDARROW", "LE_SMALLSOLIDARROW", "LE_BLOCK"};
// The high four bits number the marker, 1 to 6 in cell order, and attr_LineLoad finds the cell
// again by them. The low two bits are clear here because the line's own end bits are put in there:
// 1 for the first point, 2 for the last.
const uint8_t kEndFlags[6] = {0x14, 0x24, 0x34, 0x44, 0x54, 0x64};
PathRecord* g_markers[6] = {};

// A control that the dialog lacks stays null, so users of these pointers test them first. `other`
// is the last typed width that was accepted, and `pending` is 1 while that width still waits for
// the timer.
struct LinePage {
    AttrTarget target{};
    GlxDialogItem* style = nullptr;
    GlxDialogItem* join = nullptr;
    GlxDialogItem* ending = nullptr;
    GlxDialogItem* first = nullptr;
    GlxDialogItem* last = nullptr;
    ColorSwatch* color = nullptr;
    GlxDialogItem* thickness = nullptr;
    GlxDialogItem* other_field = nullptr;
    long other = 0;
    int loading = 0;
    int writing_field = 0;
    GlxTimer* timer = nullptr;
    int pending = 0;
    DashRecord dashes[4] = {};
    EventHandler load_handlers[2] = {};
    EventHandler color_handlers[1] = {};
};
LinePage g_ls;

void expire(GlxTimer*, void*);

// Setting the text can call other_notify, which would take it for typing. The raised writing_field
// makes it return at once, and being a counter it also survives nested writes.
void write_other_field(long v) {
    if (!g_ls.other_field) return;
    g_ls.writing_field++;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", v);
    glx_TextItemSetTextNative(g_ls.other_field, buf);
    g_ls.writing_field--;
}

// The dash record of cell i (0 solid, 1 dots, 2 dashes, 3 dash-dots).
void build_dashes() {
    static const float kDot[2] = {2, 2}, kDash[2] = {5, 2}, kDashDot[4] = {5, 2, 2, 2};
    rdr_SetDash(&g_ls.dashes[0], nullptr, 0, 0);
    rdr_SetDash(&g_ls.dashes[1], kDot, 2, 0);
    rdr_SetDash(&g_ls.dashes[2], kDash, 2, 0);
    rdr_SetDash(&g_ls.dashes[3], kDashDot, 4, 0);
}
// No selection or a cell outside the four counts as cell 0, solid, so the result can index
// g_ls.dashes directly.
int dash_index_of_cell(GlxDialogItem* pal) {
    int i = attr_PaletteSelectedIndex(pal);
    return i < 0 || i > 3 ? 0 : i;
}
// A null record and a record without a vector both give 0, which attr_LineLoad takes as a solid
// line. A count above 0 therefore also proves that d and its vector can be read.
uint16_t dash_count(const DashRecord* d) { return d && d->vector ? uint16_t(array_count(d->vector)) : 0; }

// Each branch clears the target before it fills in one member, so a drawing and a chart are never
// set together. An event without a drawing or chart leaves the target empty, and attr_LineApply
// then does nothing.
int load_event(EventRecord* e) {
    if (e->category == 17) {
        g_ls.target = AttrTarget{};
        g_ls.target.drawing = static_cast<Vrect*>(e->context);
        if (!g_ls.target.drawing) return 1;
    } else if (e->category == 15 && e->code == 83) {
        g_ls.target = AttrTarget{};
        g_ls.target.chart = static_cast<SceneChart*>(e->subject);
        if (!g_ls.target.chart) return 1;
    } else {
        g_ls.target = AttrTarget{};
        return 1;
    }
    attr_LineLoad();
    return 1;
}

int color_event(EventRecord* e) {
    attr_SwatchSetColor(g_ls.color, static_cast<const ColorValue*>(e->context));
    return 1;
}

// Sorts a changed field into three outcomes: wait, put the last accepted width back, or accept the
// new one. Text that is no number and negative numbers give a notice and are overwritten with
// g_ls.other; zero stays in the field without being applied.
void other_notify(GlxDialogItem* it, GlxInputEvent*) {
    if (g_ls.writing_field) return;
    if (bu_FieldIsLoneSign(it)) return;   // wait for the digits
    long v = 0;
    bool bad = false;
    try {
        v = bu_ParseIntField(it);
    } catch (...) {
        // Anything the reader cannot take as a whole number, one too long
        // to hold included.
        bad = true;
    }
    if (bad) {
        attr_Notice("LINES1001", 1);
    } else if (v == g_ls.other) {
        return;
    } else if (v < 0) {
        attr_Notice("LINES1000", 1);
        bad = true;
    } else if (v == 0) {
        return;
    } else {
        if (!g_ls.timer) {
            g_ls.timer = glx_TimerCreate();
            glx_TimerInit(g_ls.timer, 1, 0, false, expire, nullptr);
        }
        // Stopping and starting the timer makes each accepted key begin the wait anew. Typing 2
        // and then 5 before it runs out stores 2, then 25, and only 25 reaches the target.
        g_ls.other = v;
        glx_TimerStop(g_ls.timer);
        g_ls.pending = 1;
        glx_TimerStart(g_ls.timer);
        return;
    }
    write_other_field(g_ls.other);
}

void expire(GlxTimer*, void*) {
    if (g_ls.timer) glx_TimerStop(g_ls.timer);
    if (!g_ls.pending) return;
    // Must be cleared before attr_LineApply runs: that function calls expire while pending is set,
    // and the two would call each other without end.
    g_ls.pending = 0;
    // With the "other" cell selected, attr_LineApply finds no fixed width for the index and takes
    // g_ls.other.
    if (g_ls.thickness) glx_PaletteSelectItem(g_ls.thickness, glx_InternTag("LS_OTHER"));
    attr_LineApply();
}

// Picking a width cell drops a typed width that still waits. Left pending, it would send
// attr_LineApply through expire, which selects LS_OTHER again and so undoes the pick.
void width_command(GlxTag, GlxDialogItem*, void*) {
    if (g_ls.timer) glx_TimerStop(g_ls.timer);
    g_ls.pending = 0;
    attr_LineApply();
}
void apply_command(GlxTag, GlxDialogItem*, void*) { attr_LineApply(); }
void open_command(GlxTag, GlxDialogItem*, void*) {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("LS_CONTAINER");
}

// The handlers go first, so the broadcast of a last apply does not come back to color_event. A
// typed width still waiting is then applied through expire while the timer and the dash records
// exist; the records are cleared last because that apply passes one on.
void shutdown(void*) {
    evt_unregister(g_ls.load_handlers, 2);
    evt_unregister(g_ls.color_handlers, 1);
    attr_TargetUnwatch(&g_ls.target);
    if (g_ls.timer) {
        expire(g_ls.timer, nullptr);
        glx_TimerDestroy(g_ls.timer);
        g_ls.timer = nullptr;
    }
    for (DashRecord& d : g_ls.dashes) rdr_DashClear(&d);
}

// Nulling the entries makes attr_LineEndShape return null afterwards and lets
// attr_LineEndShapesInit build the set again.
void free_markers(void*) {
    for (PathRecord*& p : g_markers) {
        path_Free(p);
        p = nullptr;
    }
}

}  // namespace

// The first entry stands for the whole set: once it is filled, later calls return, so the exit
// callback is registered once per build.
void attr_LineEndShapesInit() {
    if (g_markers[0]) return;
    struct Pt {
        float x, y;
    };
    // Each inner list becomes one closed subpath: a move to its first point, lines to the others,
    // then a close.
    auto make = [](std::initializer_list<std::initializer_list<Pt>> subpaths) {
        PathRecord* p = path_New(16);
        for (auto& sp : subpaths) {
            bool first = true;
            for (const Pt& pt : sp) {
                path_AddElement(p, first ? PATH_MOVETO : PATH_LINETO, double(pt.x), double(pt.y));
                first = false;
            }
            path_AddElement(p, PATH_CLOSEPATH);
        }
        return p;
    };
    // The markers have their tip or front edge at x = 0 and extend towards positive x. The hollow
    // ones add a smaller triangle as a second subpath; it runs the same way round as the outer
    // one, so the hole needs an even-odd fill.
    g_markers[0] = make({{{8, 4}, {8, -4}, {0, 0}}, {{7, 2.5f}, {7, -2.5f}, {2, 0}}});
    g_markers[1] = make({{{4, 4}, {4, -4}, {0, 0}}, {{3.4f, 2.4f}, {3.4f, -2.4f}, {1, 0}}});
    g_markers[2] = make({{{8, 4}, {0, 0}, {8, -4}, {8, -3}, {2, 0}, {8, 3}}});
    g_markers[3] = make({{{8, 4}, {8, -4}, {0, 0}}});
    g_markers[4] = make({{{4, 4}, {4, -4}, {0, 0}}});
    g_markers[5] = make({{{4, 2}, {4, -2}, {0, -2}, {0, 2}}});
    exit_register(static_cast<ExitCallback>(free_markers), nullptr);
}

const PathRecord* attr_LineEndShape(int i) { return i >= 0 && i < 6 ? g_markers[i] : nullptr; }

GlxImage* attr_LineEndPicture(int index, int ends, int width, int height, const float from[2], const float to[2],
                              float line_width) {
    attr_LineEndShapesInit();
    // An index outside 0 to 5 gives no marker, and the picture then shows a plain line.
    PathRecord* shape = index >= 0 && index < 6 ? g_markers[index] : nullptr;
    GlxImage* target = nullptr;
    if (!glx_Guard([&] { target = glx_ImageCreate(width, height, 24); }) || !target) return nullptr;
    DrawDevice* d = dev_NewOnImage(target, width, height, 24);   // owns the image
    if (!d) return nullptr;
    // Two copies of the line are needed: `pulled` is shortened and stroked, while `line` keeps the
    // true end points, where the heads are placed.
    PathRecord* line = path_New(2);
    PathRecord* pulled = path_New(2);
    GlxImage* out = nullptr;
    if (line && pulled) {
        path_AddElement(line, PATH_MOVETO, double(from[0]), double(from[1]));
        path_AddElement(line, PATH_LINETO, double(to[0]), double(to[1]));
        path_AddElement(pulled, PATH_MOVETO, double(from[0]), double(from[1]));
        path_AddElement(pulled, PATH_LINETO, double(to[0]), double(to[1]));
        // The attributes a line with this marker carries: the line drawn
        // pulled back under the heads, each head filled.
        RenderAttrs a{};
        a.line_width = line_width;
        // The mask keeps stray bits of `ends` out of the marker number. Marker 0 at the first
        // point gives 0x14 | 0x1 = 0x15, so only the start of `pulled` is shortened.
        a.arrow_flags = shape ? int32_t(kEndFlags[index]) | (ends & 0x3) : 0;
        a.arrow_path = shape;
        const float pull = shape ? ob_LineEndPullBack(&a) : 0;
        if (a.arrow_flags & 0x1) ob_ShortenPathEnd(pulled, 0, pull);
        if (a.arrow_flags & 0x2) ob_ShortenPathEnd(pulled, 1, pull);
        // Drawing makes d the current device, so the caller's port and device are noted here and
        // put back afterwards. The graphics state is restored while d is still current, because it
        // was saved there.
        GlxPort* port = glx_PortCurrent();
        DrawDevice* was = dev_Current();
        dev_SetCurrent(d);
        dev_GSave();
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, width, height);
        g.color[1] = g.color[2] = g.color[3] = 0;
        g.line_width = line_width;
        dev_SetGState(GS_COLOR | GS_LINE_WIDTH, &g);
        dev_StrokePath(pulled, nullptr);
        if (shape)
            ob_ForEachLineEnd(line, &a,
                              [](const RenderAttrs* r, const float P[2], const float Q[2], void*) {
                                  return ob_DrawLineEnd(r, P, Q);
                              },
                              nullptr);
        dev_GRestore();
        dev_SetCurrent(was);
        glx_PortSetCurrent(port);
        // The device owns `target` and takes it along in dev_Destroy, so the caller gets a copy
        // made before that. If copying fails, `out` stays null.
        glx_Guard([&] { out = glx_ImageCopy(target); });
    }
    path_Free(line);
    path_Free(pulled);
    dev_Destroy(d);
    return out;
}

void attr_LinePageInit(GlxDialogItem*) {
    attr_LineEndShapesInit();
    GlxDialogItem* page = attr_Find("LS_CONTAINER");
    attr_NotebookSetShown(page, attr_NotebookPageShown);
    g_ls.style = attr_Find("LS_STYLE_PAL");
    g_ls.join = attr_Find("LE_JOIN_PAL");
    g_ls.ending = attr_Find("LE_ENDING_PAL");
    // Each ending cell shows its marker at the start of a line, drawn as
    // a line with it is drawn.
    for (int i = 0; g_ls.ending && i < 6 && i < glx_PaletteColumns(g_ls.ending); i++) {
        const float from[2] = {4, 8}, to[2] = {30, 8};
        if (GlxImage* picture = attr_LineEndPicture(i, 0x1, 32, 16, from, to, 1.5f))
            glx_PaletteItemSetImage(g_ls.ending, 0, i, picture);
    }
    g_ls.first = attr_Find("LE_FIRSTENDING");
    g_ls.last = attr_Find("LE_LASTENDING");
    g_ls.color = attr_AsSwatch(attr_Find("LS_ATTR_COLOR"));
    g_ls.thickness = attr_Find("LS_THICKNESS_PAL");
    g_ls.other_field = attr_Find("LS_THICKNESS_OTHER");
    // A field whose text is not a number must not stop the page from being set up; the typed width
    // then starts at 0.
    try {
        g_ls.other = g_ls.other_field ? bu_ParseIntField(g_ls.other_field) : 0;
    } catch (...) {
        g_ls.other = 0;
    }
    if (g_ls.other_field) glx_ItemSetNotify(g_ls.other_field, other_notify);
    build_dashes();
    g_ls.load_handlers[0] = EventHandler{};
    g_ls.load_handlers[0].category = 17;
    g_ls.load_handlers[1] = EventHandler{};
    g_ls.load_handlers[1].category = 15;
    g_ls.load_handlers[1].code = 83;
    evt_register(g_ls.load_handlers, 2, load_event);
    g_ls.color_handlers[0] = EventHandler{};
    g_ls.color_handlers[0].category = 5;
    evt_register(g_ls.color_handlers, 1, color_event);
    attr_TargetWatch(&g_ls.target);
    // These names run in the order of kWidths, with LS_OTHER as the seventh. They get
    // width_command, which drops a waiting typed width; the commands below keep it, and
    // attr_LineApply then applies it together with their own change.
    for (const char* t : {"LS_HAIRLINE", "LS_ONEPOINT", "LS_TWOPOINT", "LS_FOURPOINT", "LS_SIXPOINT", "LS_TENPOINT", "LS_OTHER"})
        attr_RegisterCommand(t, width_command);
    for (const char* t : {"LS_SOLIDLINE", "LS_DOTLINE", "LS_DASHLINE", "LS_DASHDOTLINE", "LE_HOLLOWARROW",
                          "LE_SMALLHOLLOWARROW", "LE_ARROW", "LE_SOLIDARROW", "LE_SMALLSOLIDARROW", "LE_BLOCK",
                          "LE_FIRSTENDING", "LE_LASTENDING", "LE_BOTHENDINGS", "LE_NONE", "LE_JOINROUNDED",
                          "LE_JOINMITRED", "LE_JOINBEVELED", "LS_ATTR_COLOR"})
        attr_RegisterCommand(t, apply_command);
    attr_RegisterCommand("LINE_TOOLS", open_command);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

void attr_LineApply() {
    // attr_LineLoad changes the controls one by one; an apply in the middle would write a
    // half-loaded page back to the target.
    if (g_ls.loading) return;
    // expire clears the mark, selects the "other" cell and calls this function again, so the
    // waiting width and the present change go out in one apply.
    if (g_ls.pending) {
        expire(g_ls.timer, nullptr);
        return;
    }
    if (attr_TargetEmpty(&g_ls.target) || !g_ls.thickness || !g_ls.style) return;
    int wi = attr_PaletteSelectedIndex(g_ls.thickness);
    // Cell 3 gives 4 points, for example. The seventh cell, or no selection, has no entry in
    // kWidths and takes the typed width.
    double width = wi >= 0 && wi <= 5 ? kWidths[wi] : double(g_ls.other);
    const DashRecord* dash = &g_ls.dashes[dash_index_of_cell(g_ls.style)];
    int32_t flags = (g_ls.first && glx_ToggleGetValue(g_ls.first) ? 1 : 0) | (g_ls.last && glx_ToggleGetValue(g_ls.last) ? 2 : 0);
    const PathRecord* shape = nullptr;
    int mi = g_ls.ending ? attr_PaletteSelectedIndex(g_ls.ending) : -1;
    // A marker is added only when at least one end is switched on. Both ends with cell 2 give 0x3
    // | 0x34 = 0x37 and the path g_markers[2].
    if (flags && mi >= 0 && mi < 6) {
        flags |= kEndFlags[mi];
        shape = g_markers[mi];
    }
    int ji = g_ls.join ? attr_PaletteSelectedIndex(g_ls.join) : -1;
    int32_t join = ji == 1 ? 1 : ji == 2 ? 2 : 0;   // mitred, rounded, bevelled cells
    AttrItem list[7] = {};
    int n = 0;
    list[n].id = AT_LINE_WIDTH;
    list[n++].v.d = width;
    list[n].id = AT_LINE_JOIN;
    list[n++].v.i = join;
    list[n].id = AT_ARROW_FLAGS;
    list[n++].v.i = flags;
    if (flags) {
        list[n].id = AT_ARROW_PATH;
        list[n++].v.p = shape;
    }
    list[n].id = AT_DASH;
    list[n++].v.p = dash;
    // A null colour means no line colour: it is sent as line kind -1, which attr_LineLoad turns
    // back into an empty swatch.
    const ColorValue* c = attr_SwatchColor(g_ls.color);
    AttrItem colour[2] = {};
    if (c) {
        colour[0].id = AT_LINE_COLOR;
        colour[0].v.p = c;
    } else {
        colour[0].id = AT_LINE_KIND;
        colour[0].v.i = -1;
    }
    // One list, one undo group.
    AttrItem all[9] = {};
    for (int i = 0; i < n; i++) all[i] = list[i];
    all[n] = colour[0];
    attr_TargetSet(&g_ls.target, all, 1, 0);
    if (g_ls.target.chart && g_ls.target.chart->object) g_ls.target.chart->object->flags |= 0x2;
    EventRecord e{};
    e.category = 5;
    e.context = const_cast<ColorValue*>(c);
    evt_broadcast(&e);
}

void attr_LineLoad() {
    if (attr_TargetEmpty(&g_ls.target)) return;
    float width = 0;
    int32_t join = 0, flags = 0, kind = 0;
    const DashRecord* dash = nullptr;
    PathRecord* shape = nullptr;
    ColorValue color{};
    AttrItem list[8] = {};
    list[0].id = AT_LINE_WIDTH;
    list[0].v.out = &width;
    list[1].id = AT_LINE_JOIN;
    list[1].v.out = &join;
    list[2].id = AT_DASH;
    list[2].v.out = &dash;
    list[3].id = AT_ARROW_FLAGS;
    list[3].v.out = &flags;
    list[4].id = AT_ARROW_PATH;
    list[4].v.out = &shape;
    list[5].id = AT_LINE_KIND;
    list[5].v.out = &kind;
    list[6].id = AT_LINE_COLOR;
    list[6].v.out = &color;
    // When the attributes cannot be read, the controls keep what they showed. This return comes
    // before loading is set, which would otherwise stay on and block each later apply.
    if (attr_TargetGet(&g_ls.target, list) != 0) return;
    g_ls.loading = 1;
    // The width truncated to whole points.  One from elsewhere (a file,
    // another program's drawing) may be anything a float holds: beyond
    // what the field's integer holds it shows as that integer's limit, and
    // a width that is no number as 0.
    const double kLimit = 9.2e18;   // below LONG_MAX, exactly a double
    const double kept = std::isfinite(width) ? std::clamp(double(width), -kLimit, kLimit) : 0.0;
    const long w = long(kept);
    // Cell 6, the typed width, holds unless a fixed width matches. A width of 4.7 was cut to 4 and
    // selects cell 3; 0.5 becomes 0 and selects the hairline; 3 matches nothing and goes into the
    // field.
    int wi = 6;
    for (int i = 0; i < 6; i++)
        if (long(kWidths[i]) == w) {
            wi = i;
            break;
        }
    if (g_ls.thickness) glx_PaletteSelectCell(g_ls.thickness, 0, wi);
    if (wi == 6) write_other_field(w);
    if (g_ls.join && join >= 0 && join <= 2) glx_PaletteSelectCell(g_ls.join, 0, join);
    if (g_ls.style) {
        // The vector is read only when the count is above 0, so a null dash never gets that far. A
        // pattern equal to none of the three leaves the style selection as it was.
        if (dash_count(dash) == 0) glx_PaletteSelectCell(g_ls.style, 0, 0);
        else
            for (int i : {1, 3, 2})
                if (rdr_DashVectorEqual(dash->vector, g_ls.dashes[i].vector)) {
                    glx_PaletteSelectCell(g_ls.style, 0, i);
                    break;
                }
    }
    if (g_ls.first) glx_ToggleSetValue(g_ls.first, flags & 1);
    if (g_ls.last) glx_ToggleSetValue(g_ls.last, (flags & 2) ? 1 : 0);
    if (g_ls.ending) {
        if (!shape) {
            glx_PaletteClearSelection(g_ls.ending);
        } else {
            // Either test is enough: the number in the high bits (0x37 >> 4 = 3 finds cell 2) or a
            // path equal to the marker. The second finds the cell when the flags carry no known
            // number.
            for (int i = 0; i < 6; i++)
                if ((flags >> 4) == (kEndFlags[i] >> 4) || path_Equal(shape, g_markers[i])) {
                    glx_PaletteSelectCell(g_ls.ending, 0, i);
                    break;
                }
        }
    }
    attr_SwatchSetColor(g_ls.color, kind == -1 ? nullptr : &color);
    // Cleared only after the last control is set. A return added above this line would leave the
    // page unable to apply anything.
    g_ls.loading = 0;
}

long attr_LineOtherWidth() { return g_ls.other; }
int  attr_LineTimerPending() { return g_ls.pending; }
// Runs the expiry at once instead of waiting for the timer; without a waiting width it changes
// nothing.
void attr_LineTimerFire() { expire(g_ls.timer, nullptr); }
AttrTarget* attr_LineTarget() { return &g_ls.target; }
