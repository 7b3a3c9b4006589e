// ve_fill_pattern.cpp - the pattern section "FILL_PATTERN_CONTAINER" of
// the fill page: no fill, no fill with the area flag, a solid fill and 37
// two-colour patterns in the chosen foreground and background colours.
//
// The cells' pattern records hold only the pattern; an apply writes a copy
// that carries the colours, so the cells are never changed by it.
#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/ve_color.h"
#include "editor/ve_pages.h"
#include "kit/glx_image.h"
#include "raster/raster.h"

namespace {

// Offers no fill, a solid fill and two-colour patterns for the edit target, in a foreground and
// background colour kept in g_fp. Choosing a colour recolours the palette images; choosing a cell
// runs attr_PatternApply, which writes the fill and broadcasts what was applied. Target events
// reach load, which reads the fill, adopts its colours and selects the matching cell while the
// updating count blocks a new apply. The records are made from the palette's own images in
// attr_PatternPageInit, so that has to run before anything else, and shutdown frees them.
enum { kCells = 40, kFirstPattern = 3 };

struct PatternSection {
    AttrTarget target{};
    GlxDialogItem* section = nullptr;
    ColorSwatch* fg_swatch = nullptr;
    ColorSwatch* bg_swatch = nullptr;
    GlxDialogItem* patterns = nullptr;
    // Each swatch's data points to one of these, and swatch_chosen writes the new colour through
    // that pointer.
    ColorValue fg{}, bg{};
    // Owned records by palette cell. Entries 0 to 2 stay null because those cells are not
    // patterns; a later entry is null if its image could not be read.
    PatternFill* cells[kCells] = {};
    // Above zero while load sets the controls; attr_PatternApply then returns without writing.
    int updating = 0;
    EventHandler handlers[8] = {};
};
PatternSection g_fp;

// Changes two colour entries of each palette image instead of drawing it again: entry 1 becomes
// the foreground, entry 0 the background.
void recolor() {
    if (!g_fp.patterns) return;
    // Black on white is used where clr_ToRGB writes no value.
    uint8_t fr = 0, fgc = 0, fb = 0, br = 255, bgc = 255, bb = 255;
    clr_ToRGB(&g_fp.fg, &fr, &fgc, &fb);
    clr_ToRGB(&g_fp.bg, &br, &bgc, &bb);
    int cols = glx_PaletteColumns(g_fp.patterns);
    for (int i = 0; i < kCells && cols > 0; i++) {
        GlxImage* img = glx_PaletteItemGetImage(g_fp.patterns, i / cols, i % cols);
        if (!img) continue;
        // Multiplying by 257 widens 8 bits to 16 over the full range: 255 becomes 65535 and 128
        // becomes 32896.
        glx_ImageSetColorRGB(img, 1, fr * 257u, fgc * 257u, fb * 257u);
        glx_ImageSetColorRGB(img, 0, br * 257u, bgc * 257u, bb * 257u);
    }
    glx_ItemInvalidate(g_fp.patterns);
}

void show_section() { attr_NotebookShowPage(g_fp.section); }

void select_cell(int i) { attr_PaletteSelectIndex(g_fp.patterns, i); }

// Serves both swatches. A new colour changes the palette's look but not the target, which keeps
// its fill until a cell is chosen; that is why the selection is cleared at the end.
void swatch_chosen(ColorSwatch* s, GlxInputEvent*, const ColorValue* c) {
    ColorValue* var = static_cast<ColorValue*>(s->data);
    if (c && var) {
        *var = *c;
        recolor();
    } else if (var) {
        attr_SwatchSetColor(s, var);   // a pattern colour cannot be none
    }
    if (g_fp.patterns) glx_PaletteClearSelection(g_fp.patterns);
}

// Used for solid fills, whose colour is shown as the foreground. A null or unchanged colour is
// skipped, which saves recolouring the palette.
void set_foreground(const ColorValue* c) {
    if (!c || clr_Equal(c, &g_fp.fg)) return;
    g_fp.fg = *c;
    attr_SwatchSetColor(g_fp.fg_swatch, c);
    recolor();
}

void load() {
    Paint fill{};
    int32_t area = 0;
    AttrItem list[3] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &fill;
    // The area flag is read along with the fill because it alone tells cell 0 from cell 1, both of
    // which have no paint.
    list[1].id = AT_AREA;
    list[1].v.out = &area;
    // A chart or scene without its drawing object has nothing to read; the controls stay as they
    // are.
    if ((g_fp.target.chart && !g_fp.target.chart->object) || (g_fp.target.scene && !g_fp.target.scene->scene_object))
        return;
    bool read = attr_TargetGet(&g_fp.target, list) == 0;
    // A failed read becomes -1 and falls to the default case, which clears the selection.
    int kind = read ? fill.kind : -1;
    g_fp.updating++;
    switch (kind) {
    case PAINT_HOLLOW:
        select_cell(read && area ? 1 : 0);
        show_section();
        break;
    case PAINT_SOLID:
        set_foreground(&fill.u.color);
        select_cell(2);
        show_section();
        break;
    // For these kinds the selection goes but the page is not brought forward, which leaves that to
    // the image and gradient sections.
    case PAINT_IMAGE:
    case PAINT_GRAD: glx_PaletteClearSelection(g_fp.patterns); break;
    // A hatch has no cell here, yet its page is this section.
    case PAINT_HATCH:
        glx_PaletteClearSelection(g_fp.patterns);
        show_section();
        break;
    case PAINT_PATTERN: {
        const PatternFill* p = fill.u.pattern;
        if (p) {
            bool changed = false;
            if (!clr_Equal(&p->fg, &g_fp.fg)) {
                g_fp.fg = p->fg;
                attr_SwatchSetColor(g_fp.fg_swatch, &g_fp.fg);
                changed = true;
            }
            // Both colours are compared before recolor is called, so a change of both redraws the
            // palette once.
            if (!clr_Equal(&p->bg, &g_fp.bg)) {
                g_fp.bg = p->bg;
                attr_SwatchSetColor(g_fp.bg_swatch, &g_fp.bg);
                changed = true;
            }
            if (changed) recolor();
            for (int i = kFirstPattern; i < kCells; i++) {
                if (!g_fp.cells[i]) continue;
                PatternFill probe = *g_fp.cells[i];   // borrows the cell's raster
                // The cell's record may carry other colours than the ones now chosen. With the
                // current pair in the probe, the comparison is decided by the pattern itself.
                probe.fg = g_fp.fg;
                probe.bg = g_fp.bg;
                if (rdr_PatternEqual(&probe, p)) {
                    select_cell(i);
                    break;
                }
            }
        }
        show_section();
        break;
    }
    default: glx_PaletteClearSelection(g_fp.patterns); break;
    }
    g_fp.updating--;
}

int on_event(EventRecord* e) {
    if (e->category == PRES_EVT_CATEGORY) {
        if (e->code == PRES_EVT_PALETTE) {
            recolor();
        } else if (e->code == 96) {
            auto* c = static_cast<const ColorValue*>(e->subject);
            // Redraws only if the changed colour is one of the two in use.
            if (c && (clr_Equal(c, &g_fp.fg) || clr_Equal(c, &g_fp.bg))) recolor();
        } else if (attr_TargetFromEvent(&g_fp.target, e)) {
            load();
        }
        return 1;
    }
    if (e->category == 17) {
        // Reloads whether or not the event changed the target, unlike the branch above.
        attr_TargetFromEvent(&g_fp.target, e);
        load();
        return 1;
    }
    // These broadcasts are ignored while the target is a scene.
    if (e->category == 35 && !g_fp.target.scene) {
        if (e->code == 90) {
            // The context is a flag here, not an object: attr_PatternApply puts the cell number 0
            // or 1 into the pointer, so it must not be dereferenced.
            select_cell(e->context ? 1 : 0);
            show_section();
        } else if (e->code == 91) {
            set_foreground(static_cast<const ColorValue*>(e->context));
            select_cell(2);
            show_section();
        } else if (e->code == 92 || e->code == 93) {
            // The section comes forward, but the cell selection is left alone.
            show_section();
        } else if (g_fp.patterns) {
            // Other codes, such as 94 for an image and 95 for a gradient, mean that no pattern
            // cell describes the fill any more.
            glx_PaletteClearSelection(g_fp.patterns);
        }
    }
    return 1;
}

void gone(const AttrGone* g) {
    attr_ColorDetach(&g_fp.fg, g);
    attr_ColorDetach(&g_fp.bg, g);
}

void apply_notify(GlxDialogItem*, GlxInputEvent*) { attr_PatternApply(); }
void nothing(GlxTag, GlxDialogItem*, void*) {}
// Opens the attribute palette first and then turns to its fill page.
void open_command(GlxTag, GlxDialogItem*, void*) {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("FILL_CONTAINER");
}

void shutdown(void*) {
    // Stops the events before the records they use are freed.
    evt_unregister(g_fp.handlers, 8);
    attr_TargetUnwatch(&g_fp.target);
    for (PatternFill*& p : g_fp.cells) {
        rdr_PatternFree(p);
        p = nullptr;
    }
}

}  // namespace

void attr_PatternPageInit(GlxDialogItem*) {
    GlxDialogItem* fill = attr_Find("FILL_CONTAINER");
    g_fp.section = attr_Find("FILL_PATTERN_CONTAINER");
    attr_NotebookSetShown(fill, attr_NotebookPageShown);
    attr_NotebookSetShown(g_fp.section, attr_NotebookPageShown);
    g_fp.fg_swatch = attr_AsSwatch(attr_Find("FP_FOREGROUND"));
    g_fp.bg_swatch = attr_AsSwatch(attr_Find("FP_BACKGROUND"));
    // The colours get their values before the swatches are given pointers to them and shown.
    clr_SetRGB(&g_fp.fg, 0, 0, 0);
    clr_SetRGB(&g_fp.bg, 255, 255, 255);
    if (g_fp.fg_swatch) {
        g_fp.fg_swatch->on_color = swatch_chosen;
        g_fp.fg_swatch->data = &g_fp.fg;
        attr_SwatchSetColor(g_fp.fg_swatch, &g_fp.fg);
    }
    if (g_fp.bg_swatch) {
        g_fp.bg_swatch->on_color = swatch_chosen;
        g_fp.bg_swatch->data = &g_fp.bg;
        attr_SwatchSetColor(g_fp.bg_swatch, &g_fp.bg);
    }
    g_fp.patterns = attr_Find("FP_PATTERNS");
    if (g_fp.patterns) {
        // Done before apply_notify is attached, so the initial selection applies nothing.
        select_cell(0);
        glx_ItemSetNotify(g_fp.patterns, apply_notify);
        int cols = glx_PaletteColumns(g_fp.patterns);
        for (int i = kFirstPattern; i < kCells && cols > 0; i++) {
            GlxImage* img = glx_PaletteItemGetImage(g_fp.patterns, i / cols, i % cols);
            // The pattern is read from the palette image at depth 1, one bit for each pixel, so
            // the palette's images define the patterns.
            pmap* bits = img ? pmap_FromKitImageDepth(img, 1) : nullptr;
            if (!bits) continue;
            g_fp.cells[i] = rdr_PatternNew(bits, &g_fp.fg, &g_fp.bg);
            // The bitmap is freed straight after use, so the record must not depend on it.
            pmap_Free(bits);
        }
        // Runs after the bits have been read, and also colours the first three cells.
        recolor();
    }
    const int codes[6] = {96, PRES_EVT_PALETTE, 60, 61, 82, 83};
    for (int i = 0; i < 6; i++) {
        g_fp.handlers[i] = EventHandler{};
        g_fp.handlers[i].category = PRES_EVT_CATEGORY;
        g_fp.handlers[i].code = codes[i];
    }
    g_fp.handlers[6] = EventHandler{};
    g_fp.handlers[6].category = 17;
    g_fp.handlers[7] = EventHandler{};
    g_fp.handlers[7].category = 35;
    g_fp.handlers[7].priority = 15;
    // The count has to match the handlers array and the call in shutdown.
    evt_register(g_fp.handlers, 8, on_event);
    attr_TargetWatch(&g_fp.target);
    attr_OnGone(gone);
    attr_RegisterCommand("FP_PATTERNS", nothing);
    attr_RegisterCommand("FP_FOREGROUND", nothing);
    attr_RegisterCommand("FP_BACKGROUND", nothing);
    attr_RegisterCommand("C_MB_DRW_FILL", open_command);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

void attr_PatternApply() {
    // The updating test stops load's own cell selection from being written back as a user's
    // choice.
    if (!pres_Current() || g_fp.updating || !g_fp.patterns) return;
    int cell = attr_PaletteSelectedIndex(g_fp.patterns);
    if (cell < 0) return;
    if (attr_TargetEmpty(&g_fp.target)) return;
    PatternFill* copy = nullptr;
    if (cell >= kFirstPattern) {
        // A cell whose image could not be read at start has no pattern to apply.
        if (!g_fp.cells[cell]) return;
        copy = rdr_PatternCopy(g_fp.cells[cell]);
        if (!copy) return;
        // The chosen colours go into the copy, so the cell's record stays unchanged.
        copy->fg = g_fp.fg;
        copy->bg = g_fp.bg;
    }
    attr_Busy(1);
    int st = 0;
    if (g_fp.target.scene) {
        // Cells 0 and 1 both remove the background fill; the pointer value 1 stands for the area
        // flag and is not an address.
        if (cell <= 1) st = attr_SetBackgroundFill(pres_Current(), 0, cell == 1 ? reinterpret_cast<void*>(1) : nullptr);
        else if (cell == 2) st = attr_SetBackgroundFill(pres_Current(), 1, &g_fp.fg);
        else st = attr_SetBackgroundFill(pres_Current(), 4, copy);
    } else {
        AttrItem list[3] = {};
        if (cell <= 1) {
            list[0].id = AT_FILL_KIND;
            // Kind -1 means no fill. The cell number, 0 or 1, is at the same time the value of the
            // area flag.
            list[0].v.i = -1;
            list[1].id = AT_AREA;
            list[1].v.i = cell;
        } else if (cell == 2) {
            list[0].id = AT_FILL_COLOR;
            list[0].v.p = &g_fp.fg;
        } else {
            list[0].id = AT_PATTERN_FILL;
            list[0].v.p = copy;
        }
        st = attr_TargetSet(&g_fp.target, list, 1, 1);
    }
    if (st == 0) {
        EventRecord e{};
        e.category = 35;
        if (cell <= 1) {
            e.code = 90;
            // The cell number travels inside the pointer, and on_event reads it back as a plain
            // zero or nonzero test.
            e.context = reinterpret_cast<void*>(intptr_t(cell));
        } else if (cell == 2) {
            e.code = 91;
            e.context = &g_fp.fg;
        } else {
            e.code = 93;
            e.context = copy;
        }
        evt_broadcast(&e);
    }
    attr_Busy(0);
    // Freed after the broadcast, because the event's context may point to the copy. For cells 0 to
    // 2 it is null.
    rdr_PatternFree(copy);
}

// Gives null for the first three cells as well as for an index out of range.
const PatternFill* attr_PatternCell(int i) { return i >= 0 && i < kCells ? g_fp.cells[i] : nullptr; }
const ColorValue* attr_PatternForeground() { return &g_fp.fg; }
const ColorValue* attr_PatternBackground() { return &g_fp.bg; }
AttrTarget* attr_PatternTarget() { return &g_fp.target; }
