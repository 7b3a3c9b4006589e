// ve_fill_gradient.cpp - the gradient section "FILL_GRADIENT_CONTAINER":
// a start and an end colour, a number of steps and sixteen cells (eight
// directions of a centre gradient, the same of a linear one), each with a
// small preview.
#include <cmath>
#include <cstdio>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/ve_color.h"
#include "editor/ve_pages.h"
#include "kit/glx_image.h"
#include "text/txt_pages.h"

namespace {

// Edits a gradient fill: two colours, a step count and a palette cell that fixes kind and
// direction. The section's state lives in g_fg. Choosing a colour redraws the previews, while
// choosing a cell runs attr_GradientApply, which completes that cell's record, writes it to the
// target and broadcasts it. In the other direction on_event leads to load or show_record, which
// copy a gradient back into the controls under the updating count. attr_GradientPageInit has to
// run first, because it finds the controls, creates the records and registers the handlers that
// shutdown later removes.
enum { kCells = 16, kDefaultSteps = 100 };

struct GradientSection {
    AttrTarget target{};
    GlxDialogItem* section = nullptr;
    ColorSwatch* s_swatch = nullptr;
    ColorSwatch* e_swatch = nullptr;
    GlxDialogItem* cells = nullptr;
    GlxDialogItem* steps = nullptr;
    // The swatches' data pointers refer to these two values, so swatch_chosen can write either one
    // without knowing which swatch called it.
    ColorValue start{}, end{};
    // Owned by the section: created in attr_GradientPageInit, freed and set to null in shutdown.
    // The index is the palette cell.
    GradientFill* rec[kCells] = {};
    // Above zero while show_record fills the controls; attr_GradientApply then returns at once, so
    // displaying a gradient does not write it back to the target.
    int updating = 0;
    // Above zero while write_steps sets the field, so steps_notify can tell the program's own
    // change from the user's.
    int writing = 0;
    EventHandler handlers[8] = {};
};
GradientSection g_fg;

void write_steps(long v) {
    if (!g_fg.steps) return;
    g_fg.writing++;
    char b[32];
    std::snprintf(b, sizeof b, "%ld", v);
    glx_TextItemSetTextNative(g_fg.steps, b);
    g_fg.writing--;
}

// The preview: n bands across the cell, perpendicular to the direction.
void draw_preview(GlxImage* img, const uint8_t colors[][3], int n, float angle) {
    int w = img->width, h = img->height;
    double c = std::cos(angle), s = std::sin(angle);
    // Length of the cell's projection on the gradient direction: 20 for a 20 by 10 cell at angle
    // 0, about 21.2 at 45 degrees. The bands therefore span the whole cell whatever the angle.
    double extent = std::fabs(w * c) + std::fabs(h * s);
    if (extent <= 0) extent = 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Measured from the pixel's centre to the cell's centre, so proj runs from about
            // -extent/2 to +extent/2.
            double proj = (x + 0.5 - w / 2.0) * c + (y + 0.5 - h / 2.0) * s;
            // With three bands over a width of 30 at angle 0, x = 0 gives 0.05 and band 0, and x =
            // 29 gives 2.95 and band 2. The clamps below keep a rounding error at the rim from
            // indexing outside colors.
            int band = int(std::floor((proj / extent + 0.5) * n));
            if (band < 0) band = 0;
            if (band >= n) band = n - 1;
            glx_ImageSetPixel(img, x, y, (uint32_t(colors[band][0]) << 16) | (uint32_t(colors[band][1]) << 8) | colors[band][2]);
        }
}

void rebuild_images() {
    if (!g_fg.cells) return;
    uint8_t p[3][3];
    attr_GradientPreviewColors(&g_fg.start, &g_fg.end, p);
    // The linear preview runs start, middle, end along the direction.
    const uint8_t linear[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}};
    // The centre preview is symmetric: the end colour lies at both rims and the start colour in
    // the middle band.
    const uint8_t centre[5][3] = {{p[2][0], p[2][1], p[2][2]}, {p[1][0], p[1][1], p[1][2]}, {p[0][0], p[0][1], p[0][2]},
                                  {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}};
    int cols = glx_PaletteColumns(g_fg.cells);
    // Leaves 4 pixels of each column free: 160 pixels in 8 columns give images 16 wide. The
    // creation below never goes under 4 by 4.
    int cw = cols > 0 ? g_fg.cells->rect.w / cols - 4 : 8;
    int ch = glx_PaletteRows(g_fg.cells) > 0 ? g_fg.cells->rect.h / glx_PaletteRows(g_fg.cells) - 4 : 8;
    for (int i = 0; i < kCells && cols > 0; i++) {
        GlxImage* img = glx_PaletteItemGetImage(g_fg.cells, i / cols, i % cols);
        // An image is created the first time and redrawn in place afterwards, so later rebuilds
        // keep its size.
        if (!img) {
            img = glx_ImageCreate(cw > 4 ? cw : 4, ch > 4 ? ch : 4, 24);
            glx_PaletteItemSetImage(g_fg.cells, i / cols, i % cols, img);
        }
        // Cells i and i + 8 share a direction in steps of 45 degrees: 3 and 11 both have 135. The
        // same formula sets the records' angles in attr_GradientPageInit and must stay equal to
        // it, or a preview would show another direction than it applies.
        float angle = float(i % 8) * float(M_PI) / 4.0f;
        if (i < 8) draw_preview(img, centre, 5, angle);
        else draw_preview(img, linear, 3, angle);
    }
    glx_ItemInvalidate(g_fg.cells);
}

void swatch_chosen(ColorSwatch* s, GlxInputEvent*, const ColorValue* c) {
    auto* var = static_cast<ColorValue*>(s->data);
    if (c && var) {
        *var = *c;
        rebuild_images();
    } else if (var) {
        // A choice without a colour is refused, and the swatch goes back to the value still held.
        attr_SwatchSetColor(s, var);
    }
    // The target has not received the new colour yet, so no cell may look applied; the next cell
    // chosen applies it.
    if (g_fg.cells) glx_PaletteClearSelection(g_fg.cells);
}

// A new step count is not applied here. It is read when a cell is next chosen.
void steps_notify(GlxDialogItem*, GlxInputEvent*) {
    if (g_fg.writing) return;
    if (g_fg.cells) glx_PaletteClearSelection(g_fg.cells);
}

// Brings colours, steps and previews in line with g, then selects the cell that equals it. g may
// itself be one of the cell records, as in the broadcast from attr_GradientApply; the copying
// below is then harmless self-assignment for that cell.
void show_record(const GradientFill* g) {
    if (!g) return;
    g_fg.updating++;
    bool changed = false;
    if (!clr_Equal(&g->start, &g_fg.start)) {
        g_fg.start = g->start;
        attr_SwatchSetColor(g_fg.s_swatch, &g_fg.start);
        changed = true;
    }
    if (!clr_Equal(&g->end, &g_fg.end)) {
        g_fg.end = g->end;
        attr_SwatchSetColor(g_fg.e_swatch, &g_fg.end);
        changed = true;
    }
    // -1 stands for a missing or unreadable field; it differs from the record's count, so the
    // field is rewritten.
    long n = -1;
    try {
        n = g_fg.steps ? glx_TextItemGetInteger(g_fg.steps) : -1;
    } catch (...) {
        n = -1;
    }
    if (n != g->steps) {
        write_steps(g->steps);
        changed = true;
    }
    if (changed) rebuild_images();
    // With colours and steps made the same in the records, the comparison that follows is decided
    // by what is left, the kind and the direction.
    for (int i = 0; i < kCells; i++) {
        if (!g_fg.rec[i]) continue;
        g_fg.rec[i]->start = g->start;
        g_fg.rec[i]->end = g->end;
        g_fg.rec[i]->steps = g->steps;
    }
    for (int i = 0; i < kCells; i++)
        if (g_fg.rec[i] && rdr_GradientEqual(g_fg.rec[i], g)) {
            attr_PaletteSelectIndex(g_fg.cells, i);
            break;
        }
    g_fg.updating--;
}

void load() {
    // A chart or scene without its drawing object has no fill to read.
    if ((g_fg.target.chart && !g_fg.target.chart->object) || (g_fg.target.scene && !g_fg.target.scene->scene_object))
        return;
    Paint fill{};
    // The second, zeroed entry ends the list, as no count is passed.
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &fill;
    int kind = attr_TargetGet(&g_fg.target, list) == 0 ? fill.kind : -1;
    if (kind == PAINT_GRAD) {
        show_record(fill.u.grad);
        // The page comes forward for a gradient alone; for other fills the section just drops its
        // selection.
        attr_NotebookShowPage(g_fg.section);
    } else if (g_fg.cells) {
        glx_PaletteClearSelection(g_fg.cells);
    }
}

int on_event(EventRecord* e) {
    if (e->category == PRES_EVT_CATEGORY) {
        // A palette change can alter the RGB values behind the stored colours, so the previews are
        // redrawn even though the colours themselves stay.
        if (e->code == PRES_EVT_PALETTE) rebuild_images();
        else if (e->code == 96) {
            auto* c = static_cast<const ColorValue*>(e->subject);
            if (c && (clr_Equal(c, &g_fg.start) || clr_Equal(c, &g_fg.end))) rebuild_images();
        } else if (attr_TargetFromEvent(&g_fg.target, e)) {
            load();
        }
    } else if (e->category == 17) {
        // The result is ignored here, unlike above: the section reloads whether or not the target
        // changed.
        attr_TargetFromEvent(&g_fg.target, e);
        load();
    } else if (e->category == 35) {
        // Code 95 carries an applied gradient. Other codes of this category report another fill,
        // so no gradient cell may stay selected.
        if (e->code == 95) show_record(static_cast<const GradientFill*>(e->context));
        else if (g_fg.cells) glx_PaletteClearSelection(g_fg.cells);
    }
    return 1;
}

// The records hold their own copies of the colours, so these have to be detached as well as the
// section's two.
void gone(const AttrGone* g) {
    attr_ColorDetach(&g_fg.start, g);
    attr_ColorDetach(&g_fg.end, g);
    for (GradientFill* r : g_fg.rec)
        if (r) {
            attr_ColorDetach(&r->start, g);
            attr_ColorDetach(&r->end, g);
        }
}

void apply_notify(GlxDialogItem*, GlxInputEvent*) { attr_GradientApply(); }
void nothing(GlxTag, GlxDialogItem*, void*) {}

void shutdown(void*) {
    // The handlers go first, so that no event can reach the records once they are freed.
    evt_unregister(g_fg.handlers, 8);
    attr_TargetUnwatch(&g_fg.target);
    for (GradientFill*& g : g_fg.rec) {
        rdr_GradientFree(g);
        g = nullptr;
    }
}

}  // namespace

void attr_GradientPreviewColors(const ColorValue* start, const ColorValue* end, uint8_t out[3][3]) {
    uint8_t s[3] = {0, 0, 0}, e[3] = {0, 0, 0};
    clr_ToRGB(start, &s[0], &s[1], &s[2]);
    clr_ToRGB(end, &e[0], &e[1], &e[2]);
    for (int ch = 0; ch < 3; ch++) {
        // From 0 to 255 the step is 127 and the result 0, 127, 254; from 255 to 0 it is 255, 128,
        // 1. The last colour can thus be one short of the end colour.
        float step = float((int(e[ch]) - int(s[ch])) / 2);   // integer division, toward zero
        float v = s[ch];
        for (int k = 0; k < 3; k++) {
            out[k][ch] = uint8_t(int(v));
            v = float(int(v + step));
        }
    }
}

void attr_GradientPageInit(GlxDialogItem*) {
    attr_NotebookSetShown(attr_Find("FILL_CONTAINER"), attr_NotebookPageShown);
    g_fg.section = attr_Find("FILL_GRADIENT_CONTAINER");
    attr_NotebookSetShown(g_fg.section, attr_NotebookPageShown);
    clr_SetRGB(&g_fg.start, 0, 0, 0);
    clr_SetRGB(&g_fg.end, 0, 0, 255);
    g_fg.s_swatch = attr_AsSwatch(attr_Find("FG_S_COLOR"));
    g_fg.e_swatch = attr_AsSwatch(attr_Find("FG_E_COLOR"));
    if (g_fg.s_swatch) {
        g_fg.s_swatch->on_color = swatch_chosen;
        g_fg.s_swatch->data = &g_fg.start;
        attr_SwatchSetColor(g_fg.s_swatch, &g_fg.start);
    }
    if (g_fg.e_swatch) {
        g_fg.e_swatch->on_color = swatch_chosen;
        g_fg.e_swatch->data = &g_fg.end;
        attr_SwatchSetColor(g_fg.e_swatch, &g_fg.end);
    }
    g_fg.cells = attr_Find("FG_GRADIENTS");
    if (g_fg.cells) {
        // Selected before apply_notify is attached, so this first choice cannot start an apply.
        attr_PaletteSelectIndex(g_fg.cells, 0);
        glx_ItemSetNotify(g_fg.cells, apply_notify);
    }
    g_fg.steps = attr_Find("FG_N_STEPS");
    if (g_fg.steps) {
        glx_ItemSetNotify(g_fg.steps, steps_notify);
        write_steps(kDefaultSteps);
    }
    // Cells 0 to 7 are created with 1 as first argument and 8 to 15 with 0, matching the centre
    // and linear previews in rebuild_images.
    for (int i = 0; i < kCells; i++)
        g_fg.rec[i] = rdr_GradientNew(i < 8 ? 1 : 0, kDefaultSteps, float(i % 8) * float(M_PI) / 4.0f, &g_fg.start, &g_fg.end);
    rebuild_images();
    const int codes[6] = {PRES_EVT_PALETTE, 96, 60, 61, 82, 83};
    for (int i = 0; i < 6; i++) {
        g_fg.handlers[i] = EventHandler{};
        g_fg.handlers[i].category = PRES_EVT_CATEGORY;
        g_fg.handlers[i].code = codes[i];
    }
    g_fg.handlers[6] = EventHandler{};
    g_fg.handlers[6].category = 17;
    g_fg.handlers[7] = EventHandler{};
    g_fg.handlers[7].category = 35;
    evt_register(g_fg.handlers, 8, on_event);
    attr_TargetWatch(&g_fg.target);
    attr_OnGone(gone);
    attr_RegisterCommand("FG_GRADIENTS", nothing);
    attr_RegisterCommand("FG_S_COLOR", nothing);
    attr_RegisterCommand("FG_E_COLOR", nothing);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

void attr_GradientApply() {
    if (g_fg.updating || !g_fg.steps) return;
    long n = 0;
    try {
        n = bu_ParseIntField(g_fg.steps);
    } catch (...) {
        attr_Notice("GRADIENT1001", 1);
        write_steps(kDefaultSteps);
        return;
    }
    // The record stores the count in 8 bits, so a larger number would wrap around: 256 would
    // become 0.
    if (n <= 0 || n > 255) {
        attr_Notice("GRADIENT1000", 0);
        write_steps(kDefaultSteps);
        return;
    }
    // One step is raised to two, enough for both colours to appear.
    if (n == 1) n = 2;
    int cell = attr_PaletteSelectedIndex(g_fg.cells);
    if (cell < 0 || cell >= kCells || !g_fg.rec[cell]) return;
    // The cell's own record is changed and passed on, not a copy.
    GradientFill* g = g_fg.rec[cell];
    g->start = g_fg.start;
    g->end = g_fg.end;
    g->steps = uint8_t(n);
    attr_Busy(1);
    int st;
    if (g_fg.target.scene) {
        st = attr_SetBackgroundFill(pres_Current(), 3, g);
    } else if (attr_TargetEmpty(&g_fg.target)) {
        attr_Busy(0);
        return;
    } else {
        AttrItem list[2] = {};
        list[0].id = AT_GRAD_FILL;
        list[0].v.p = g;
        // A chart's drawing object takes the gradient even when locked
        // (the pattern and image sections leave a locked one alone).
        st = attr_TargetSet(&g_fg.target, list, 1, 0);
    }
    // Broadcast only after success, so listeners do not show a gradient the target refused.
    if (st == 0) {
        EventRecord e{};
        e.category = 35;
        e.code = 95;
        e.context = g;
        evt_broadcast(&e);
    }
    attr_Busy(0);
}

// Null for an index outside the cells, and before attr_GradientPageInit or after shutdown.
const GradientFill* attr_GradientCell(int i) { return i >= 0 && i < kCells ? g_fg.rec[i] : nullptr; }
AttrTarget* attr_GradientTarget() { return &g_fg.target; }
