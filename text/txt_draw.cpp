// txt_draw.cpp - drawing a laid-out view, hit testing, character points,
// caret movement by line, and PostScript text lines.
//
// Drawing goes through the kit's current drawing port with the view's
// coordinates (y up); every glyph run is drawn by its face's driver at the
// advances the layout measured, so what is drawn is what was laid out.
// Hit testing and character points walk the same boxes, so a position's
// point and the position at that point agree.
#include "text/txt_layout.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_object.h"
#include "kit/glx_event.h"
#include "kit/glx_rect.h"

#include <algorithm>
#include <cmath>

namespace {
int g_mono = 0;
// The colour of shadows while the mono switch is on: made by the first
// txt_MonoDrawBegin, a shared colour of the kit (never freed).
const GlxColor* g_mono_shadow = nullptr;
float g_group_width = 0, g_ps_group_width = 0;

constexpr auto& box = txt_NodeBox;
constexpr auto& drv = font_DriverOf;

// The kit's shared colour last looked up and its components: shared
// colours live as long as the program, and a text's runs mostly repeat
// one colour (every run's drawing sets it).
struct LastColor {
    int r = -1, g = -1, b = -1;
    const GlxColor* shared = nullptr;
};
LastColor g_last_color;

void set_color(const ColorValue* c) {
    int r = 0, g = 0, b = 0;
    if (g_mono) {
        glx_StateSetColor(glx_ColorBlack());
        return;
    }
    pres_ColorToRGB(c, &r, &g, &b);
    LastColor& last = g_last_color;
    if (!last.shared || last.r != r || last.g != g || last.b != b) {
        GlxColor* k = glx_ColorCreate();
        if (!k) return;
        glx_ColorSetRGB(k, unsigned(r) * 257, unsigned(g) * 257, unsigned(b) * 257);
        const GlxColor* shared = glx_ColorShared(k);
        glx_ColorFree(k);
        last = LastColor{r, g, b, shared};
    }
    glx_StateSetColor(last.shared);
}

void draw_lines(TextBox* b, float x, float y, float s, float u, bool vertical) {
    bool any = false;
    if (b->run_flags & RUN_UNDERLINE) {
        any = true;
        if (!vertical) {
            glx_DrawMoveTo(x, y);
            glx_DrawRelLineTo(b->width, 0);
        } else {
            glx_DrawMoveTo(x + u, y + b->ascent);
            glx_DrawRelLineTo(0, -(b->ascent + b->descent));
        }
    }
    if (b->run_flags & RUN_STRIKE) {
        any = true;
        if (!vertical) {
            glx_DrawMoveTo(x, y + s / 2);
            glx_DrawRelLineTo(b->width, 0);
        } else {
            glx_DrawMoveTo(x + s / 3, y + b->ascent);
            glx_DrawRelLineTo(0, -(b->ascent + b->descent));
        }
    }
    if (any) {
        glx_StateSetLineWidth(1.0);
        glx_DrawStrokePath();
    }
}

void strike_geometry(TextBox* b, float group_width, float* s, float* u) {
    bool vertical = b->flags & BOX_VERTICAL;
    FontDesc* f = &b->font;
    bool upright = b->count && !txt_IsSidewaysChar(b->chars[0]);
    *s = vertical && upright ? b->width : drv(f)->ascent(f);
    *u = (b->rise <= 0 ? group_width - b->rise : b->width) - (b->x - b->rise);
}
}  // namespace

void txt_MonoDrawBegin() {
    if (!g_mono_shadow) {
        if (GlxColor* k = glx_ColorCreate()) {
            // Hue 0, lightness one half, saturation 0: mid grey.
            glx_ColorSetComponentsHLS(k, 0, 32767, 0);
            g_mono_shadow = glx_ColorShared(k);
            glx_ColorFree(k);
        }
    }
    g_mono = 1;
}
const GlxColor* txt_MonoShadowColor() { return g_mono_shadow; }
void txt_MonoDrawEnd() { g_mono = 0; }

namespace {
// True when nothing of a glyph run at (x, y) can reach the visible area:
// its box grown on every side by its height (glyphs of accented and
// slanted letters reach out of their box) and by its shadow's offset.
bool beyond(const TextBox* b, float x, float y, const GlxRectF& visible) {
    float m = b->ascent + b->descent + 2;
    if (b->shadow) m += std::fabs(float(int32_t(b->shadow->dx))) + std::fabs(float(int32_t(b->shadow->dy)));
    if (!(m < 1e6f)) return false;
    return x + b->width + m < visible.x || x - m > visible.x + visible.w || y + b->ascent + m < visible.y ||
           y - b->descent - m > visible.y + visible.h;
}

// The glyph runs of a line gathered for one driver call: consecutive
// horizontal runs without shadows on the same baseline in the same font
// and colour.  Their underlines and strike lines are drawn after the runs,
// each run's as draw_lines draws it (the colour is the same, and the
// per-run road strokes every earlier line of the path again after each
// run anyway).  Any other run drawn in between flushes the gathered ones
// first, so the order of drawing is kept.
constexpr int kGatherMax = 64;
struct Gather {
    TextBox* boxes[kGatherMax];
    float xs[kGatherMax], ys[kGatherMax];
    int count = 0;
    int r = 0, g = 0, b = 0;   // the runs' colour
};
int g_run_by_run = 0;

void gather_flush(Gather* g) {
    if (!g || g->count == 0) return;
    TextBox* first = g->boxes[0];
    FontTextPiece pieces[kGatherMax];
    for (int i = 0; i < g->count; i++) pieces[i] = FontTextPiece{g->boxes[i]->chars, g->boxes[i]->count, g->xs[i], g->ys[i]};
    set_color(&first->color);
    drv(&first->font)->draw_text_pieces(&first->font, pieces, g->count);
    for (int i = 0; i < g->count; i++) {
        TextBox* b = g->boxes[i];
        if (!(b->run_flags & (RUN_UNDERLINE | RUN_STRIKE))) continue;
        float s, u;
        strike_geometry(b, g_group_width, &s, &u);
        draw_lines(b, g->xs[i], g->ys[i], s, u, false);
    }
    g->count = 0;
}

// True when the run at (x, y) joined the gathered ones (flushing them
// first when it cannot follow them).
bool gather_add(Gather* g, TextBox* b, float x, float y) {
    if (!g || (b->flags & BOX_VERTICAL) || b->shadow || b->count <= 0 || !drv(&b->font)->draw_text_pieces)
        return false;
    int r = 0, gr = 0, bl = 0;
    if (!g_mono) pres_ColorToRGB(&b->color, &r, &gr, &bl);
    if (g->count > 0) {
        TextBox* first = g->boxes[0];
        if (g->count == kGatherMax || y != g->ys[0] || !font_DescEqual(&first->font, &b->font) ||
            drv(&first->font) != drv(&b->font) || r != g->r || gr != g->g || bl != g->b)
            gather_flush(g);
    }
    if (g->count == 0) {
        g->r = r;
        g->g = gr;
        g->b = bl;
    }
    g->boxes[g->count] = b;
    g->xs[g->count] = x;
    g->ys[g->count] = y;
    g->count++;
    return true;
}

// Draws a box; glyph runs wholly outside `visible` (when given, in the
// same space) are skipped, as the clip would remove all of them.  With a
// gather, glyph runs that can be are gathered (the caller flushes).
void box_draw(TextBox* b, float x, float y, const GlxRect* clip, const GlxRectF* visible, int placeholders,
              Gather* gather) {
    if (!b) return;
    if ((b->flags & BOX_PLACEHOLDER) && !placeholders) return;
    x += b->x;
    y += b->y;
    if (clip) {
        float bx0 = std::floor(x), bx1 = std::ceil(x + b->width);
        float by0 = std::floor(y - b->descent), by1 = std::ceil(y + b->ascent);
        if (bx1 < clip->x || bx0 > clip->x + clip->w || by1 < clip->y || by0 > clip->y + clip->h) return;
    }
    int kind = txt_BoxKind(b);
    bool vertical = b->flags & BOX_VERTICAL;
    if (kind == BOX_GROUP) {
        g_group_width = b->width;
        for (Ll2Node* n = b->children->head; n; n = n->next)
            box_draw(box(n), x, y, clip, visible, placeholders, gather);
        return;
    }
    if (kind != BOX_GLYPHS || (b->run_flags & RUN_NO_COLOR)) return;
    if (visible && !vertical && beyond(b, x, y, *visible)) return;
    if (gather_add(gather, b, x, y)) return;
    gather_flush(gather);
    float s, u;
    strike_geometry(b, g_group_width, &s, &u);
    const FontDriverOps* d = drv(&b->font);
    if (b->shadow) {
        const ShadowRecord* sh = b->shadow;
        float dx = float(int32_t(sh->dx)), dy = float(int32_t(sh->dy));
        if (g_mono && g_mono_shadow) glx_StateSetColor(g_mono_shadow);
        else set_color(&sh->color);
        glx_DrawMoveTo(x + dx, y - dy);
        (vertical ? d->draw_text_vertical : d->draw_text)(&b->font, b->chars, b->count);
        draw_lines(b, x + dx, y - dy, s, u, vertical);
    }
    set_color(&b->color);
    glx_DrawMoveTo(x, y);
    (vertical ? d->draw_text_vertical : d->draw_text)(&b->font, b->chars, b->count);
    draw_lines(b, x, y, s, u, vertical);
}

// A box drawn with its runs gathered by line, unless tests asked for the
// road run by run.
void box_draw_gathered(TextBox* b, float x, float y, const GlxRect* clip, const GlxRectF* visible,
                       int placeholders) {
    if (g_run_by_run) return box_draw(b, x, y, clip, visible, placeholders, nullptr);
    Gather gather;
    box_draw(b, x, y, clip, visible, placeholders, &gather);
    gather_flush(&gather);
}
}  // namespace

int txt__DrawRunByRun(int on) {
    int was = g_run_by_run;
    g_run_by_run = on;
    return was;
}

void txt_BoxDraw(TextBox* b, float x, float y, const GlxRect* clip, int placeholders) {
    box_draw_gathered(b, x, y, clip, nullptr, placeholders);
}

namespace {
// The frame rectangle that clips every drawing of the view: the frame
// rounded to whole points and grown by one below and to the right, in
// floats (a frame may be taller than 16-bit rectangles reach).
GlxRectF frame_rect(const TextView* v) {
    float fx = std::round(v->frame_x), fy = std::round(v->frame_y);
    return GlxRectF{fx, fy - 1, std::round(v->frame_w) + 1, std::round(v->frame_h) + 1};
}

// The view's own clip rectangle (flag 11), on the port before the
// transform.
void clip_own(const TextView* v) {
    if (!(v->flags & TV_CLIP)) return;
    GlxRectF r{float(v->clip[0]), float(v->clip[1]), float(v->clip[2]), float(v->clip[3])};
    glx_DrawClipRectsF(&r, 1);
}

// Drawing on the view's window item: its part of the window's picture is
// opened as the current port with the item's origin at (0, 0); without a
// window item the current port is used.
struct ItemDrawing {
    GlxPort* saved = nullptr;
    bool opened = false;
};

// Drawings on a window item nest (a repaint that shows the caret): only
// the outermost opens the item's port, which sets the port up afresh.
int g_item_depth = 0;

ItemDrawing item_begin(TextView* v) {
    ItemDrawing d;
    d.saved = glx_PortCurrent();
    auto* item = static_cast<GlxDialogItem*>(v->window_item);
    if (item && g_item_depth == 0) {
        auto open = glx_ObjectMethod<GLX_M_OPEN_PORT>(&item->object);
        if (open) {
            // Opening sets the port up afresh (its clip the item, no
            // transformation), even when it is the port that was current
            // already (the window's picture a drawing device left current).
            open(item);
            d.opened = glx_PortCurrent() != nullptr;
            if (!d.opened) glx_PortSetCurrent(d.saved);
        }
        if (d.opened) {
            GlxRect wr;
            glx_ItemGetWindowRect(item, &wr);
            glx_StateSave();
            glx_StateTranslate(wr.x, wr.y);
            g_item_depth++;
        }
    }
    glx_StateSave();
    return d;
}

void item_end(const ItemDrawing& d) {
    glx_StateRestore();
    if (d.opened) {
        g_item_depth--;
        glx_StateRestore();
        glx_DrawFlush();
        glx_PortSetCurrent(d.saved);
    }
}
}  // namespace

void txt_ViewDraw(TextView* v, const GlxRect* clip) {
    // Without a layout (no memory to make one) nothing is drawn.
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return;
    if (v->flags & TV_HIDDEN) return;
    GlxRectF frame = frame_rect(v);
    glx_StateSave();
    clip_own(v);
    if (v->flags & TV_TRANSFORM && v->transform) glx_StateConcat(v->transform);
    glx_DrawClipRectsF(&frame, 1);
    if (clip) glx_DrawClipRect(clip->x, clip->y, clip->w, clip->h);
    if (v->flags & TV_BACKGROUND) {
        set_color(&v->background);
        glx_DrawNewPath();
        glx_DrawMoveTo(v->frame_x, v->frame_y);
        glx_DrawRelLineTo(0, v->frame_h);
        glx_DrawRelLineTo(v->frame_w, 0);
        glx_DrawRelLineTo(0, -v->frame_h);
        glx_DrawRelLineTo(-v->frame_w, 0);
        glx_DrawFillPath(0);
    }
    if (v->flags & TV_OWN_DEFAULT) {
        set_color(&v->default_color);
        glx_StateSetLineWidth(v->inset);
        glx_DrawNewPath();
        glx_DrawRectPath(v->frame_x, v->frame_y, v->frame_w, v->frame_h);
        glx_DrawStrokePath();
    }
    // Only what the frame shows is drawn: a long text costs what one
    // screen of it costs.
    box_draw_gathered(v->layout, v->frame_x, v->frame_y, clip, &frame, !(v->flags & TV_PRINTING));
    if (v->sel_anchor != -1) txt_ViewDrawSelection(v, v->sel_anchor, v->sel_end, 0);
    glx_StateRestore();
    txt_CaretRestore(v);
}

void txt_ViewRepaintArea(TextView* v, float x, float y, float w, float h) {
    if ((v->flags & TV_HIDDEN) || w <= 0 || h <= 0) return;
    if (v->repaint_area && v->window_item) {
        v->repaint_area(v, x, y, w, h);
        return;
    }
    ItemDrawing d = item_begin(v);
    clip_own(v);
    GlxMatrix m{};
    glx_StateGetMatrix(&m);
    if (v->flags & TV_TRANSFORM && v->transform) glx_StateConcat(v->transform);
    GlxRectF area{x, y, w, h};
    glx_DrawClipRectsF(&area, 1);
    auto* item = static_cast<GlxDialogItem*>(v->window_item);
    glx_StateSetColor(item ? glx_ItemGetColor(item, GLX_ITEM_COLOR_BACKGROUND) : glx_ColorWhite());
    glx_DrawNewPath();
    glx_DrawRectPath(x, y, w, h);
    glx_DrawFillPath(0);
    glx_StateSetMatrix(&m);
    txt_ViewDraw(v, nullptr);
    item_end(d);
}

void txt_ViewRedraw(TextView* v, int use_item) {
    float x = v->frame_x, y = v->frame_y, w = v->frame_w, h = v->frame_h;
    if (txt_ViewRelayout(v, 1) != 0 || (v->flags & TV_HIDDEN)) return;
    if (use_item && v->window_item) {
        float x0 = std::min(x, v->frame_x), y0 = std::min(y, v->frame_y) - 1;
        float x1 = std::max(x + w, v->frame_x + v->frame_w) + 1, y1 = std::max(y + h, v->frame_y + v->frame_h);
        txt_ViewRepaintArea(v, x0, y0, x1 - x0, y1 - y0);
    } else {
        txt_ViewDraw(v, nullptr);
    }
}

// ---- contrast, selection and caret ---------------------------------------------------------
namespace {
TextBox* char_point(TextBox* b, int32_t pos, float x, float y, float* ox, float* oy, int trailing);
}
ColorValue txt_ContrastColor(TextView* v, const ColorValue* c) {
    ColorValue ref;
    if (v->flags & TV_OWN_DEFAULT) ref = v->default_color;
    else pres_ColorSetRGB(&ref, 0, 0, 0);
    int r1 = 0, g1 = 0, b1 = 0, r2 = 0, g2 = 0, b2 = 0;
    pres_ColorToRGB(c, &r1, &g1, &b1);
    pres_ColorToRGB(&ref, &r2, &g2, &b2);
    int d = int(std::abs(r1 - r2) * 0.298);
    d = int(std::abs(g1 - g2) * 0.584 + d);
    d = int(std::abs(b1 - b2) * 0.114 + d);
    if (d >= 50) return *c;
    if (v->flags & TV_BACKGROUND) return v->background;
    ColorValue white;
    pres_ColorSetRGB(&white, 255, 255, 255);
    return white;
}

namespace {
// Redraws the glyph runs of a box that meet from..to in the given colour
// (or their own), whole runs only.
void redraw_range(TextBox* b, float x, float y, int32_t from, int32_t to, TextView* v, bool contrast) {
    if (b->last < from || b->first > to) return;
    x += b->x;
    y += b->y;
    if (txt_BoxKind(b) == BOX_GROUP) {
        for (Ll2Node* n = b->children->head; n; n = n->next) redraw_range(box(n), x, y, from, to, v, contrast);
        return;
    }
    if (txt_BoxKind(b) != BOX_GLYPHS || (b->run_flags & (RUN_NO_COLOR | RUN_BULLET)) || (b->flags & BOX_PLACEHOLDER))
        return;
    ColorValue own = b->color;
    ColorValue use = contrast ? txt_ContrastColor(v, &own) : own;
    int32_t a = std::max(from, b->first) - b->first, z = std::min(to, b->last) - b->first;
    if (a == 0 && z == b->count - 1) {
        b->color = use;
        txt_BoxDraw(b, x - b->x, y - b->y, nullptr, 0);
        b->color = own;
        return;
    }
    // Only the characters in the range, from where they stand in the run.
    FontDesc* f = &b->font;
    const FontDriverOps* d = drv(f);
    int32_t n = z - a + 1;
    set_color(&use);
    bool vertical = b->flags & BOX_VERTICAL;
    float lead = 0, along = 0;
    if (!vertical) {
        lead = a > 0 ? d->text_width(f, b->chars, a) : 0;
        if (a > 0 && a < b->count - 1 && d->kern_pair) lead += d->kern_pair(f, b->chars[a - 1], b->chars[a]);
        along = d->text_width(f, b->chars + a, n);
        glx_DrawMoveTo(x + lead, y);
        d->draw_text(f, b->chars + a, n);
    } else {
        lead = a > 0 ? font_TextWidth(f, b->chars, a) : 0;
        along = font_TextWidth(f, b->chars + a, n);
        glx_DrawMoveTo(x, y - lead);
        d->draw_text_vertical(f, b->chars + a, n);
    }
    if (b->run_flags & (RUN_UNDERLINE | RUN_STRIKE)) {
        float s = d->ascent(f);
        glx_DrawNewPath();
        if (!vertical) {
            if (b->run_flags & RUN_UNDERLINE) {
                glx_DrawMoveTo(x + lead, y);
                glx_DrawRelLineTo(along, 0);
            }
            if (b->run_flags & RUN_STRIKE) {
                glx_DrawMoveTo(x + lead, y + s / 2);
                glx_DrawRelLineTo(along, 0);
            }
        } else {
            glx_DrawMoveTo(x, y - lead + b->ascent);
            glx_DrawRelLineTo(0, -along);
        }
        glx_StateSetLineWidth(1.0);
        glx_DrawStrokePath();
    }
}
}  // namespace

void txt_ViewDrawSelection(TextView* v, int32_t from, int32_t to, int remove) {
    if ((v->flags & TV_HIDDEN) || !v->layout) return;
    if (to < from) std::swap(from, to);
    glx_StateSave();
    ColorValue fill;
    if (!remove) {
        if (v->flags & TV_OWN_DEFAULT) fill = v->default_color;
        else pres_ColorSetRGB(&fill, 0, 0, 0);
    } else {
        if (v->flags & TV_BACKGROUND) fill = v->background;
        else pres_ColorSetRGB(&fill, 255, 255, 255);
    }
    float ox = v->frame_x + v->layout->x, oy = v->frame_y + v->layout->y;
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        TextBox* line = box(n);
        if (line->last < from || line->first > to) continue;
        float x0 = ox + line->x, x1 = ox + line->x + line->width, cx = 0, cy = 0;
        if (from > line->first && char_point(v->layout, from, v->frame_x, v->frame_y, &cx, &cy, 0)) x0 = cx;
        if (to < line->last && char_point(v->layout, to, v->frame_x, v->frame_y, &cx, &cy, 1)) x1 = cx;
        set_color(&fill);
        glx_DrawNewPath();
        glx_DrawRectPath(x0, oy + line->y - line->descent, x1 - x0, line->ascent + line->descent);
        glx_DrawFillPath(0);
        redraw_range(line, ox, oy, from, to, v, !remove);
    }
    glx_StateRestore();
}

namespace {
// The highlight over from..to drawn or taken away on the view's window
// item (nothing without one): the lines' area of those characters is
// drawn again with the shown selection as it now stands, widened by half
// a line each way for glyphs that reach out of their cells (the whole
// frame in vertical writing).
void item_selection(TextView* v, int32_t from, int32_t to) {
    if ((v->flags & TV_HIDDEN) || !v->layout || !v->window_item) return;
    if (!v->horizontal) {
        txt_ViewRepaintArea(v, v->frame_x - 1, v->frame_y - 1, v->frame_w + 2, v->frame_h + 2);
        return;
    }
    if (to < from) std::swap(from, to);
    float ox = v->frame_x + v->layout->x, oy = v->frame_y + v->layout->y;
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        TextBox* line = box(n);
        if (line->last < from || line->first > to) continue;
        float h = line->ascent + line->descent;
        float lx0 = ox + line->x - h / 2, lx1 = ox + line->x + line->width + h / 2;
        float ly0 = oy + line->y - line->descent - 2, ly1 = oy + line->y + line->ascent + 2;
        if (!any) {
            x0 = lx0, y0 = ly0, x1 = lx1, y1 = ly1;
            any = true;
        } else {
            x0 = std::min(x0, lx0), y0 = std::min(y0, ly0), x1 = std::max(x1, lx1), y1 = std::max(y1, ly1);
        }
    }
    if (any) txt_ViewRepaintArea(v, x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

void txt_ViewShowSelection(TextView* v) {
    TextRecord* t = v->text;
    if (!t || t->sel_anchor == -1) return;
    const int32_t S = t->sel_anchor, E = t->sel_end, U = t->sel_unit, last = t->length - 1;
    int32_t A, B;
    if (E < S) {
        A = std::min(txt_UnitEdge(t, S, U, 1), last);
        B = txt_UnitEdge(t, E, U, 0);
    } else {
        A = txt_UnitEdge(t, S, U, 0);
        B = std::min(txt_UnitEdge(t, E, U, 1), last);
    }
    const int32_t shown = v->sel_anchor, O = v->sel_end;
    // The characters whose highlight changes: all of the new range when
    // nothing was shown; the old and the new range when the anchor moved
    // or the end crossed it; else only those between the old and the new
    // end.
    int32_t lo, hi;
    if (shown == -1) {
        lo = std::min(A, B), hi = std::max(A, B);
    } else if (shown != A || (O > A && B < A) || (O < A && B > A)) {
        lo = std::min({shown, O, A, B}), hi = std::max({shown, O, A, B});
    } else if (B != O) {
        lo = std::min(O, B), hi = std::max(O, B);
    } else {
        return;
    }
    v->sel_anchor = A;
    v->sel_end = B;
    item_selection(v, lo, hi);
}

void txt_ViewHideSelection(TextView* v) {
    if (v->sel_anchor == -1) return;
    const int32_t from = v->sel_anchor, to = v->sel_end;
    v->sel_anchor = -1;
    // The highlight goes; the text under it is drawn in its own colours.
    item_selection(v, from, to);
}

namespace {
struct Caret {
    TextView* owner = nullptr;
    int32_t pos = 0;
    float x = 0, y = 0, a = 0, d = 0;
    GlxRectF frame{};   // the frame the caret was drawn in (its clip)
    ColorValue color{};
    GlxTimer* timer = nullptr;
    bool running = false;
    int phase = 0;
} g_caret;

void caret_geometry(TextView* v, float* x, float* y, float* a, float* d, ColorValue* color) {
    int32_t at = v->affinity == 0 && v->caret > 0 ? v->caret - 1 : v->caret;
    *x = *y = 0;
    TextBox* b = char_point(v->layout, at, v->frame_x, v->frame_y, x, y, v->affinity == 0 && v->caret > 0);
    const CharAttrs* attrs = txt_CharAttrsAt(v->text, at, nullptr);
    // The caret is as tall as the characters the layout shows there: the
    // view's font and script overrides count as they do for the runs.
    FontDesc f{}, src{};
    txt_ViewRunFont(v, &attrs->font, &src);
    int script = int(attrs->flags & TXT_SCRIPT_MASK);
    if (v->flags & TV_SCRIPT_OVERRIDE) script = int((v->char_flag_override >> 2) & 3);
    float rise = 0;
    txt_ApplyScript(&src, script, &f, &rise, b);
    *a = drv(&f)->ascent(&f);
    *d = drv(&f)->descent(&f);
    // In vertical writing a character set sideways takes the caret along
    // its column, its length down from the caret point; an upright one
    // keeps the caret of horizontal writing.
    if (b && (b->flags & BOX_VERTICAL)) {
        GlxChar c = u' ';
        if (txt_BoxKind(b) == BOX_BLANK) c = b->mark ? b->mark : u' ';
        else if (const GlxChar* at_char = txt_GetChars(v->text, v->caret, 1)) c = *at_char;
        if (txt_IsSidewaysChar(c)) {
            *a = -drv(&f)->text_width(&f, &c, 1);
            *d = 0;
        }
    }
    if (v->flags & TV_COLOR_OVERRIDE) *color = v->color_override;
    else if (!(attrs->flags & TXT_NO_COLOR)) *color = attrs->color;
    else if (v->flags & TV_OWN_DEFAULT) *color = v->default_color;
    else pres_ColorSetRGB(color, 0, 0, 0);
    if (v->sel_anchor != -1 && v->caret > std::min(v->sel_anchor, v->sel_end) &&
        v->caret < std::max(v->sel_anchor, v->sel_end))
        *color = txt_ContrastColor(v, color);
    if (*d > 0) *d -= 1;
}

// Takes the caret drawn at the remembered place away: on a window item
// its band is painted again, elsewhere the view is drawn over it.
void caret_erase(TextView* v) {
    if (v->window_item) {
        // The caret was drawn clipped to the view's frame, so only the
        // part of its band inside that frame is painted again: a band
        // reaching past the frame would paint over what stands beside
        // the view (another view's text) and draw only this view back.
        float d = std::max(g_caret.d, 1.0f);
        const GlxRectF& f = g_caret.frame;
        float x0 = std::max(g_caret.x - d - 2, f.x), x1 = std::min(g_caret.x + d + 2, f.x + f.w);
        // A sideways caret of vertical writing reaches down (a below 0).
        float top = g_caret.y + std::max(g_caret.a, 0.0f), foot = g_caret.y + std::min(g_caret.a, 0.0f);
        float y0 = std::max(foot - d - 2, f.y), y1 = std::min(top + 2, f.y + f.h);
        if (x1 > x0 && y1 > y0) txt_ViewRepaintArea(v, x0, y0, x1 - x0, y1 - y0);
        return;
    }
    if (glx_PortCurrent()) txt_ViewDraw(v, nullptr);
}

// The caret is drawn again where the layout has it now: the view may have
// moved since (an outline line indented by a promote or demote, a scroll),
// or the text under the caret (a cut before it, a bullet label taken away
// or made wider), so the remembered place is taken again from the layout.
// Only called while the caret is off the screen.
void caret_follow(TextView* v) {
    if (g_caret.owner != v || !v->layout) return;
    caret_geometry(v, &g_caret.x, &g_caret.y, &g_caret.a, &g_caret.d, &g_caret.color);
    g_caret.frame = frame_rect(v);
}

void caret_blink(GlxTimer*, void*) {
    TextView* v = g_caret.owner;
    if (!v || (v->flags & TV_HIDDEN) || !(v->flags & TV_ACTIVE) || !(v->flags & TV_BLINK)) {
        g_caret.running = false;
        g_caret.owner = nullptr;
        return;
    }
    if (g_caret.phase == 0) {
        if (!(v->flags & TV_CARET_DRAWN)) {
            caret_follow(v);
            ItemDrawing dr = item_begin(v);
            if (glx_PortCurrent()) txt_CaretDraw(v, g_caret.x, g_caret.y, g_caret.a, g_caret.d, &g_caret.color);
            g_caret.frame = frame_rect(v);
            item_end(dr);
            v->flags |= TV_CARET_DRAWN;
        }
        v->flags |= TV_CARET_BLINKED;
        g_caret.phase = 1;
        glx_TimerInit(g_caret.timer, 1, 0, false, caret_blink, nullptr);
    } else {
        if ((v->flags & TV_CARET_DRAWN) && (v->flags & TV_CARET_BLINKED)) {
            v->flags &= ~uint32_t(TV_CARET_DRAWN);
            caret_erase(v);
        }
        g_caret.phase = 0;
        glx_TimerInit(g_caret.timer, 0, 250000000, false, caret_blink, nullptr);
    }
    glx_TimerStart(g_caret.timer);
}
}  // namespace

// The caret is drawn in the view's space: its own clip on the port, the
// transform when it applies, and the frame rectangle.
void txt_CaretDraw(TextView* v, float x, float y, float a, float d, const ColorValue* color) {
    glx_StateSave();
    clip_own(v);
    if (v->flags & TV_TRANSFORM && v->transform) glx_StateConcat(v->transform);
    GlxRectF frame = frame_rect(v);
    glx_DrawClipRectsF(&frame, 1);
    if (color) set_color(color);
    else glx_StateSetColor(glx_ColorBlack());
    glx_StateSetLineWidth(1.0);
    glx_DrawNewPath();
    if (x - d >= v->frame_x) {
        glx_DrawMoveTo(x, y);
        glx_DrawLineTo(x - d, y - d);
        glx_DrawLineTo(x + d, y - d);
    } else {
        glx_DrawMoveTo(x, y);
        glx_DrawLineTo(x, y - d);
        glx_DrawLineTo(x + d, y - d);
    }
    glx_DrawClosePath();
    glx_DrawFillPath(0);
    glx_DrawNewPath();
    glx_DrawMoveTo(x, y);
    glx_DrawLineTo(x, y + a);
    glx_DrawStrokePath();
    glx_StateRestore();
}

void txt_CaretShow(TextView* v, int hide) {
    if (hide && g_caret.timer && g_caret.running) {
        glx_TimerStop(g_caret.timer);
        g_caret.running = false;
    }
    if ((v->flags & TV_HIDDEN) || !(v->flags & TV_ACTIVE) || !v->layout) return;
    if (hide ? !(v->flags & TV_CARET_DRAWN) : ((v->flags & TV_CARET_DRAWN) || v->text->sel_anchor != -1)) return;
    // A view on a window item draws on that item's part of its window;
    // any other view on the current port.
    if (!v->window_item && !glx_PortCurrent()) return;
    if (hide) {
        v->flags &= ~uint32_t(TV_CARET_DRAWN);
        if (g_caret.owner == v) {
            g_caret.owner = nullptr;
            caret_erase(v);
        }
        return;
    }
    float x, y, a, d;
    ColorValue color;
    caret_geometry(v, &x, &y, &a, &d, &color);
    v->flags &= ~uint32_t(TV_CARET_BLINKED);
    ItemDrawing dr = item_begin(v);
    bool drawn = glx_PortCurrent() != nullptr;
    if (drawn) txt_CaretDraw(v, x, y, a, d, &color);
    item_end(dr);
    if (!drawn) return;
    v->flags |= TV_CARET_DRAWN;
    g_caret.owner = v;
    g_caret.pos = v->caret;
    g_caret.x = x;
    g_caret.y = y;
    g_caret.a = a;
    g_caret.d = d;
    g_caret.frame = frame_rect(v);
    g_caret.color = color;
    if ((v->flags & TV_BLINK) && !g_caret.running && glx_UiIsStarted()) {
        if (!g_caret.timer) g_caret.timer = glx_TimerCreate();
        g_caret.phase = 0;
        glx_TimerInit(g_caret.timer, 1, 0, false, caret_blink, nullptr);
        glx_TimerStart(g_caret.timer);
        g_caret.running = true;
    }
}

void txt_CaretRestore(TextView* v) {
    if (g_caret.owner == v && (v->flags & TV_ACTIVE) && !(v->flags & TV_HIDDEN) && (v->flags & TV_CARET_DRAWN) &&
        g_caret.pos == v->caret) {
        caret_follow(v);
        txt_CaretDraw(v, g_caret.x, g_caret.y, g_caret.a, g_caret.d, &g_caret.color);
    }
}

void txt_CaretForget(TextView* v) {
    if (g_caret.owner == v) g_caret.owner = nullptr;
}

// ---- hit testing ----------------------------------------------------------------------------
namespace {
int32_t glyph_hit(TextBox* b, float x, float y, float px, float py, int nearest) {
    FontDesc* f = &b->font;
    const FontDriverOps* d = drv(f);
    bool vertical = b->flags & BOX_VERTICAL;
    if (b->count <= 1) {
        float half = vertical ? (b->ascent + b->descent) / 2 : b->width / 2;
        float dist = vertical ? (y + b->ascent) - py : px - x;
        return b->first + ((nearest && dist >= half && !(b->run_flags & RUN_BULLET)) ? 1 : 0);
    }
    float rem = vertical ? (y + b->ascent) - py : px - x;
    bool upright = !txt_IsSidewaysChar(b->chars[0]);
    int32_t i = 0;
    float w = 0;
    for (; i < b->count; i++) {
        w = vertical && upright ? d->line_height(f) : d->text_width(f, &b->chars[i], 1);
        if (!(w < rem)) break;
        rem -= w;
    }
    if (i < b->count && nearest && rem >= w / 2) i++;
    return b->first + i;
}

int32_t box_hit(TextBox* b, float x, float y, float px, float py, int nearest) {
    x += b->x;
    y += b->y;
    bool vertical = b->flags & BOX_VERTICAL;
    if (!vertical && (px < x || px > x + b->width)) return -1;
    if (vertical && (py > y + b->ascent || py < y - b->descent)) return -1;
    switch (txt_BoxKind(b)) {
    case BOX_GROUP:
        if (!vertical && (py < y - b->descent || py > y + b->ascent)) return -1;
        if (vertical && (px < x || px > x + b->width)) return -1;
        for (Ll2Node* n = b->children->head; n; n = n->next) {
            if (box(n)->run_flags & RUN_BULLET) continue;
            int32_t p = box_hit(box(n), x, y, px, py, nearest);
            if (p >= 0) return p;
        }
        return -1;
    case BOX_GLYPHS:
        if (b->flags & BOX_PLACEHOLDER) return b->first;
        return glyph_hit(b, x, y, px, py, nearest);
    case BOX_BLANK:
        return b->first;
    default:
        return -1;
    }
}

int32_t line_hit(TextBox* line, float px, float py, int nearest) {
    bool vertical = line->flags & BOX_VERTICAL;
    if (!vertical) {
        py = std::round((line->ascent + line->descent) / 2 + line->y - line->descent);
        if (px < line->x) return line->first;
        if (px > line->x + line->width) return line->last;
    } else {
        px = std::round((line->width) / 2 + line->x);
        if (py > line->y + line->ascent) return line->first;
        if (py < line->y - line->descent) return line->last;
    }
    int32_t p = box_hit(line, 0, 0, px, py, nearest);
    if (p < 0) return line->last;
    return std::clamp(p, line->first, line->last);
}

// The character point inside a box; the box that answered or null.
TextBox* char_point(TextBox* b, int32_t pos, float x, float y, float* ox, float* oy, int trailing) {
    if (pos < b->first || pos > b->last) return nullptr;
    x += b->x;
    y += b->y;
    switch (txt_BoxKind(b)) {
    case BOX_GROUP: {
        TextBox* found = nullptr;
        for (Ll2Node* n = b->children->head; n; n = n->next) {
            if (box(n)->run_flags & RUN_BULLET) continue;
            float tx, ty;
            TextBox* r = char_point(box(n), pos, x, y, &tx, &ty, trailing);
            if (r) {
                found = r;
                *ox = tx;
                *oy = ty;
            } else if (found) {
                break;
            }
        }
        return found;
    }
    case BOX_GLYPHS: {
        bool vertical = b->flags & BOX_VERTICAL;
        if (b->flags & BOX_PLACEHOLDER) {
            *ox = x;
            *oy = y;
            return b;
        }
        int32_t i = pos - b->first + (trailing ? 1 : 0);
        if (b->count == 1) i = trailing ? 1 : 0;
        FontDesc* f = &b->font;
        if (!vertical) {
            float w = i > 0 ? drv(f)->text_width(f, b->chars, i) : 0;
            if (i > 0 && i < b->count && drv(f)->kern_pair) w += drv(f)->kern_pair(f, b->chars[i - 1], b->chars[i]);
            *ox = x + w;
            *oy = y;
        } else {
            *ox = x;
            *oy = y - (i > 0 ? font_TextWidth(f, b->chars, i) : 0);
        }
        return b;
    }
    case BOX_BLANK:
        // A blank of a column runs down it (its length is its descent);
        // its width lies across the column.
        if (b->flags & BOX_VERTICAL) {
            *ox = x;
            *oy = trailing ? y - b->descent : y;
        } else {
            *ox = trailing ? x + b->width : x;
            *oy = y;
        }
        return b;
    default:
        return nullptr;
    }
}

// A window point brought into the view's space through the inverse of
// its transform, when the transform applies.
void to_view_space(const TextView* v, float* x, float* y) {
    if (!(v->flags & TV_TRANSFORM) || !v->transform) return;
    const GlxMatrix* m = v->transform;
    float det = m->a * m->d - m->b * m->c;
    if (det == 0) return;
    float dx = *x - m->tx, dy = *y - m->ty;
    *x = (m->d * dx - m->c * dy) / det;
    *y = (-m->b * dx + m->a * dy) / det;
}

Ll2Node* line_of(TextView* v, int32_t pos) {
    for (Ll2Node* n = v->layout->children->head; n; n = n->next)
        if (pos >= box(n)->first && pos <= box(n)->last) return n;
    return nullptr;
}
}  // namespace

int32_t txt_ViewHitTest(TextView* v, float x, float y, int transformed, int nearest) {
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return v->text->length - 1;
    if (transformed) to_view_space(v, &x, &y);
    int32_t p = box_hit(v->layout, v->frame_x, v->frame_y, x, y, nearest);
    int32_t len = v->text->length;
    if (p < 0 || p >= len) p = len - 1;
    return p;
}

int32_t txt_ViewPosAtPoint(TextView* v, float x, float y, int transformed, int nearest, int first_line) {
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return 0;
    if (transformed) to_view_space(v, &x, &y);
    Ll2List* lines = v->layout->children;
    if (!lines->head) return 0;
    TextBox* line = box(first_line ? lines->head : lines->tail);
    return line_hit(line, x - v->frame_x - v->layout->x, y - v->frame_y - v->layout->y, nearest);
}

TextBox* txt_ViewCharPoint(TextView* v, int32_t pos, float* x, float* y, int trailing) {
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return nullptr;
    float ox = 0, oy = 0;
    TextBox* b = char_point(v->layout, pos, v->frame_x, v->frame_y, &ox, &oy, trailing);
    if (b) {
        *x = std::round(ox);
        *y = std::round(oy);
    }
    return b;
}

bool txt_ViewCaretGeometry(TextView* v, float* x, float* y, float* ascent, float* descent) {
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return false;
    ColorValue color{};
    caret_geometry(v, x, y, ascent, descent, &color);
    return true;
}

int32_t txt_ViewLineMove(TextView* v, int up) {
    if (!v->layout && txt_ViewLayout(v, 1) != 0) return -1;
    int32_t at = v->affinity == 0 && v->caret > 0 ? v->caret - 1 : v->caret;
    float x = 0, y = 0;
    TextBox* b = char_point(v->layout, at, 0, 0, &x, &y, v->affinity == 0 && v->caret > 0);
    if (!b) return -1;
    // In a column the hit test measures from the top of a character's
    // cell, its ascent above the point: the place is taken there.
    if (b->flags & BOX_VERTICAL) y += b->ascent;
    Ll2Node* n = line_of(v, at);
    if (!n) return -1;
    Ll2Node* other = up ? n->prev : n->next;
    if (!other) return -1;
    // Relative to the root on both axes: the place across the lines
    // decides in vertical writing.
    return line_hit(box(other), x - v->layout->x, y - v->layout->y, 1);
}

int32_t txt_UnitEdge(TextRecord* t, int32_t pos, int unit, int to_end) {
    if (unit == 1) return to_end ? txt_WordEnd(t, pos) : txt_WordStart(t, pos);
    if (unit == 3) return to_end ? txt_ParagraphEnd(t, pos) : txt_ParagraphStart(t, pos);
    return pos;
}


// ---- PostScript -------------------------------------------------------------------------------
namespace {
void ps_color(PsSink* job, const ColorValue* c) {
    int r = 0, g = 0, b = 0;
    pres_ColorToRGB(c, &r, &g, &b);
    ps_Printf(job, "%g %g %g setrgbcolor\n", r / 255.0, g / 255.0, b / 255.0);
}

void ps_lines(PsSink* job, TextBox* b, float x, float y, float s, float u) {
    bool vertical = b->flags & BOX_VERTICAL;
    bool any = false;
    if (b->run_flags & RUN_UNDERLINE) {
        any = true;
        if (!vertical) ps_Printf(job, "%g %g M\n%g %g RL\n", x, y, b->width, 0.0);
        else ps_Printf(job, "%g %g M\n%g %g RL\n", x + u, y + b->ascent, 0.0, -(b->ascent + b->descent));
    }
    if (b->run_flags & RUN_STRIKE) {
        any = true;
        if (!vertical) ps_Printf(job, "%g %g M\n%g %g RL\n", x, y + s / 2, b->width, 0.0);
        else ps_Printf(job, "%g %g M\n%g %g RL\n", x + s / 3, y + b->ascent, 0.0, -(b->ascent + b->descent));
    }
    if (any) ps_Write(job, "S ");
}
}  // namespace

void txt_BlockPostScript(PsSink* job, TextBox* b, float x, float y, int placeholders) {
    if (!b) return;
    if ((b->flags & BOX_PLACEHOLDER) && !placeholders) return;
    x += b->x;
    y += b->y;
    int kind = txt_BoxKind(b);
    if (kind == BOX_GROUP) {
        g_ps_group_width = b->width;
        for (Ll2Node* n = b->children->head; n; n = n->next) txt_BlockPostScript(job, box(n), x, y, placeholders);
        return;
    }
    if (kind != BOX_GLYPHS || (b->run_flags & RUN_NO_COLOR) || b->count == 0) return;
    bool vertical = b->flags & BOX_VERTICAL;
    const FontDriverOps* d = drv(&b->font);
    float s, u;
    strike_geometry(b, g_ps_group_width, &s, &u);
    bool gray = job->gray_text && *job->gray_text;
    if (b->shadow) {
        float dx = float(int32_t(b->shadow->dx)), dy = float(int32_t(b->shadow->dy));
        if (gray) ps_Write(job, "0.5 setgray\n");
        else ps_color(job, &b->shadow->color);
        ps_Printf(job, "%g %g M\n", x + dx, y - dy);
        (vertical ? d->ps_show_vertical : d->ps_show)(job, &b->font, b->chars, b->count);
        ps_lines(job, b, x + dx, y - dy, s, u);
    }
    if (gray) ps_Write(job, "0 setgray\n");
    else ps_color(job, &b->color);
    ps_Printf(job, "%g %g M\n", x, y);
    (vertical ? d->ps_show_vertical : d->ps_show)(job, &b->font, b->chars, b->count);
    ps_lines(job, b, x, y, s, u);
}

int txt_ViewPostScript(PsSink* job, TextView* v) {
    int st = txt_ViewRelayout(v, 0);
    if (st != 0) return st;
    txt_BlockPostScript(job, v->layout, v->frame_x, v->frame_y, 0);
    return 0;
}
