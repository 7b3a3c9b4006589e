// txt_layout.cpp - cutting a text into units, measuring them, breaking
// them into lines and stacking the lines in a view's frame.
//
// A unit is never split across lines: a word, a blank (or tab, or the
// newline that ends a line), the bullet of a paragraph with its first
// word, the placeholder text of an empty paragraph.  Horizontal and
// vertical writing share the code with the axes exchanged.  Every box
// comes from one pool and is freed back to it.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "core/exit.h"
#include "kit/glx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- character classes ----------------------------------------------------------------
namespace {
struct Range { GlxChar lo, hi; };
// A linear scan with both ends inclusive, so a single character is written with lo equal to hi and
// the order of the ranges does not matter.
template <size_t N>
bool in(const Range (&r)[N], GlxChar c) {
    for (const Range& x : r)
        if (c >= x.lo && c <= x.hi) return true;
    return false;
}
// In vertical writing this table decides how a glyph run is measured and where a word is cut:
// txt_MeasureBox looks at a run's first character only, so txt_NextWordBox must not mix characters
// from inside and outside the table in one run.
const Range kSideways[] = {{0x0000, 0x01FF}, {0x2000, 0x27BF}, {0x3008, 0x3011}, {0x3014, 0x3015},
                           {0x30FC, 0x30FC}, {0xFE58, 0xFE5E}, {0xFF08, 0xFF09}, {0xFF3F, 0xFF3F},
                           {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF62, 0xFF63}, {0xFF70, 0xFF70}};
// The closing and opening tables overlap on purpose of use: 0x22, 0x27, 0xFF02 and 0xFF07 stand in
// both, so such a quote may neither begin a line after a full one nor be left behind by the unit
// that follows it.
const Range kClosing[] = {{0x21, 0x22}, {0x27, 0x27}, {0x29, 0x29}, {0x2C, 0x2C}, {0x2E, 0x2E},
                          {0x3A, 0x3B}, {0x3F, 0x3F}, {0x5D, 0x5D}, {0x7D, 0x7D}, {0x3001, 0x3002},
                          {0x3009, 0x3009}, {0x300B, 0x300B}, {0x300D, 0x300D}, {0x300F, 0x300F},
                          {0x3011, 0x3011}, {0x3015, 0x3015}, {0xFE50, 0xFE52}, {0xFE54, 0xFE57},
                          {0xFE5A, 0xFE5A}, {0xFE5C, 0xFE5C}, {0xFE5E, 0xFE5E}, {0xFF01, 0xFF02},
                          {0xFF07, 0xFF07}, {0xFF09, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E},
                          {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF1F}, {0xFF5D, 0xFF5D}, {0xFF61, 0xFF61},
                          {0xFF63, 0xFF64}};
const Range kOpening[] = {{0x22, 0x22}, {0x27, 0x28}, {0x5B, 0x5B}, {0x7B, 0x7B}, {0x3008, 0x3008},
                          {0x300A, 0x300A}, {0x300C, 0x300C}, {0x300E, 0x300E}, {0x3010, 0x3010},
                          {0x3014, 0x3014}, {0xFE59, 0xFE59}, {0xFE5B, 0xFE5B}, {0xFE5D, 0xFE5D},
                          {0xFF02, 0xFF02}, {0xFF07, 0xFF08}, {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B},
                          {0xFF62, 0xFF62}};
const Range kOffset[] = {{0x3001, 0x3002}, {0x30A3, 0x30A3}, {0x30A9, 0x30A9}, {0xFE51, 0xFE51},
                         {0xFF61, 0xFF61}, {0xFF64, 0xFF64}, {0xFF68, 0xFF68}, {0xFF6B, 0xFF6B}};
}  // namespace

int txt_IsSidewaysChar(GlxChar c) { return in(kSideways, c); }
int txt_IsClosingPunct(GlxChar c) { return in(kClosing, c); }
int txt_IsOpeningPunct(GlxChar c) { return in(kOpening, c); }
int txt_IsVerticalOffsetChar(GlxChar c) { return in(kOffset, c); }

// ---- boxes ------------------------------------------------------------------------------
namespace {
// Made on first use by txt_ModuleInit and shared by the boxes of all views, so a box must go back
// through txt_BoxFree and not through the general allocator.
GlxPool* g_pool = nullptr;
// Set in txt_ModuleInit before the pool exists. The piece makers read it only after txt_BoxNew has
// succeeded, so it is filled in by then.
ColorValue g_black;

// False when the box pool could not be made (a later call tries again).
bool txt_ModuleInit() {
    if (g_pool) return true;
    pres_ColorSetRGB(&g_black, 0, 0, 0);
    g_pool = glx_PoolTryCreate(sizeof(TextBox), 256);
    return g_pool != nullptr;
}

constexpr auto& ch_at = txt_GapChar;
constexpr auto& drv = font_DriverOf;
}  // namespace

// Gives a zeroed box whose kind sits in the upper part of flags; later code must therefore add
// flags with |= and not assign them. A group also gets an empty child list, and if that fails the
// box returns to the pool, so a caller never sees a group without a list.
TextBox* txt_BoxNew(int kind) {
    if (!txt_ModuleInit()) return nullptr;
    auto* b = static_cast<TextBox*>(glx_PoolTryTake(g_pool));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    b->flags = uint32_t(kind) << BOX_KIND_SHIFT;
    if (kind == BOX_GROUP && !(b->children = ll2_create())) {
        glx_PoolGive(g_pool, b);
        return nullptr;
    }
    return b;
}

// For a group this clears the group's own mark and then the mark of the first marked child only;
// further marked children keep theirs. Other kinds carry just the one byte.
void txt_BoxClearKeep(TextBox* b) {
    if (txt_BoxKind(b) == BOX_GROUP) {
        b->keep = 0;
        for (Ll2Node* n = b->children->head; n; n = n->next) {
            auto* c = static_cast<TextBox*>(n->data);
            if (c->keep_byte) {
                c->keep_byte = 0;
                break;
            }
        }
    } else {
        b->keep_byte = 0;
    }
}

// A kept group or glyph run survives one call: the mark is spent, the box stays whole, and the
// next call really frees it. Otherwise a group's list calls back into this function for each
// child, so freeing a root frees its lines, their units and the pieces in them. The shadow pointer
// is not freed here, since the box only borrows it.
void txt_BoxFree(TextBox* b) {
    if (!b) return;
    int kind = txt_BoxKind(b);
    if ((kind == BOX_GROUP && b->keep) || (kind == BOX_GLYPHS && b->keep_byte)) {
        txt_BoxClearKeep(b);
        return;
    }
    if (kind == BOX_GROUP) ll2_destroy(b->children, txt_BoxFreeItem, nullptr);
    glx_MemFree(b->chars);
    glx_PoolGive(g_pool, b);
}

// Fits txt_BoxFree to the callback form ll2_destroy takes. Passing nullptr in its place drops only
// the list and leaves the boxes alive, which is how boxes are handed over from one list to
// another.
int txt_BoxFreeItem(void* box, void*) {
    txt_BoxFree(static_cast<TextBox*>(box));
    return 0;
}

// ---- script and measuring -----------------------------------------------------------------
void txt_ApplyScript(const FontDesc* src, int script, FontDesc* font, float* rise, TextBox* b) {
    // Builds font from src and adds to *rise rather than setting it, so the caller must have
    // stored the base rise first. For a size of 24, script 1 gives size 12 and lowers the rise by
    // 7.2, script 2 gives size 12 and raises it by 14.4. Another non-zero value halves the size
    // and leaves the rise alone.
    font_DescInit(src->face, font);
    font_DescSetStyle(font, src->style);
    if (script == 0) {
        font_DescSetSize(font, src->size);
        return;
    }
    // The conversion drops the fraction, so a size of 25 becomes 12.
    uint32_t half = uint32_t(float(src->size) * 0.5f);
    if (script == 1) {
        *rise += -(float(src->size) * 0.3f);
    } else if (script == 2) {
        // In vertical writing the rise moves the run across the column, so the step is taken from
        // how wide the run stands there: the font size for a sideways character, the widest
        // character for an upright one. This reads the box's first character, so BOX_VERTICAL and
        // the characters must be in the box before this call.
        if (b && (b->flags & BOX_VERTICAL)) {
            GlxChar first = txt_BoxKind(b) == BOX_BLANK ? (b->mark ? b->mark : GlxChar(' '))
                                                        : (b->chars && b->count ? b->chars[0] : GlxChar(' '));
            FontDesc tmp = *src;
            tmp.kept_name = nullptr;
            *rise += 0.6f * (txt_IsSidewaysChar(first) ? float(src->size) : drv(src)->max_char_width(&tmp));
        } else {
            *rise += float(src->size) * 0.6f;
        }
    }
    font_DescSetSize(font, half);
}

// Gives the font a run is shown with in this view. The override replaces face, size and style
// together, and only when both the flag and the pointer are set.
void txt_ViewRunFont(const TextView* v, const FontDesc* run, FontDesc* out) {
    *out = *run;
    out->kept_name = nullptr;
    if ((v->flags & TV_FONT_OVERRIDE) && v->font_override) {
        out->face = v->font_override->face;
        out->size = v->font_override->size;
        out->style = v->font_override->style;
    }
}

// A glyph run or blank is measured from its font, a group from the sizes its children already
// have. Children must therefore be measured before their group, and measuring a group again also
// resets the places of its children along the writing direction.
void txt_MeasureBox(TextBox* b) {
    int kind = txt_BoxKind(b);
    bool vertical = b->flags & BOX_VERTICAL;
    if (kind == BOX_GROUP) {
        b->width = b->ascent = b->descent = 0;
        b->x = b->y = 0;
        float run = 0;
        TextBox* prev = nullptr;
        for (Ll2Node* n = b->children->head; n; n = n->next) {
            auto* c = static_cast<TextBox*>(n->data);
            if (!vertical) {
                // Kerning is applied only where two neighbouring glyph runs share a font and the
                // driver offers it. With widths 10 and 8 and a kern of -1 the second child is
                // placed at 9 and the group is 17 wide.
                float k = 0;
                if (prev && txt_BoxKind(prev) == BOX_GLYPHS && txt_BoxKind(c) == BOX_GLYPHS &&
                    font_DescEqual(&prev->font, &c->font) && drv(&c->font)->kern_pair && prev->count && c->count)
                    k = drv(&c->font)->kern_pair(&c->font, prev->chars[prev->count - 1], c->chars[0]);
                c->x = prev ? run + k : 0;
                run += c->width + (prev ? k : 0);
                b->ascent = std::max(b->ascent, c->ascent);
                b->descent = std::max(b->descent, c->descent);
            } else {
                // The first child's ascent becomes the group's, and everything below that baseline
                // is gathered in descent. Two children of ascent 5 and descent 10 put the second
                // at y -15 and give the group ascent 5 and descent 25, which is 30 in all.
                if (!prev) {
                    c->y = 0;
                    b->ascent = c->ascent;
                    run = c->descent;
                } else {
                    c->y = -(c->ascent + run);
                    run += c->ascent + c->descent;
                }
                b->width = std::max(b->width, c->width);
            }
            prev = c;
        }
        if (!vertical) b->width = run;
        else b->descent = run;
        return;
    }
    const FontDriverOps* d = drv(&b->font);
    FontDesc* f = &b->font;
    if (kind == BOX_GLYPHS) {
        if (!vertical) {
            b->width = d->text_width(f, b->chars, b->count);
            // The rise shifts both extents, and neither may fall below zero. An ascent of 10 and a
            // descent of 3 with a rise of 5 become 15 and 0.
            b->ascent = std::max(0.0f, d->ascent(f) + b->rise);
            b->descent = std::max(0.0f, d->descent(f) - b->rise);
            b->x = 0;
            b->y = b->rise;
        } else {
            float v = font_TextWidth(f, b->chars, b->count);
            // Upright characters stand on a baseline one ascent below the top of the run and take
            // the widest character as width. Sideways ones are laid along the column: the length
            // goes wholly into descent and the line height becomes the width. An empty run takes
            // the sideways branch.
            if (b->count && !txt_IsSidewaysChar(b->chars[0])) {
                b->x = 0;
                b->ascent = d->ascent(f);
                b->descent = v - b->ascent;
                b->width = d->max_char_width(f);
            } else {
                b->x = d->descent(f);
                b->ascent = 0;
                b->descent = v;
                b->width = d->line_height(f);
            }
            // Across the column the rise is an x offset, unlike the y offset it is in horizontal
            // writing.
            b->x += b->rise;
            b->y = 0;
        }
        return;
    }
    // advance and full_height hold the blank's natural size, while width (or descent, in vertical
    // writing) is what txt_JustifyLine stretches. Keeping both lets the content length be summed
    // without the stretching.
    if (kind == BOX_BLANK) {
        static const GlxChar blank[1] = {' '};
        if (!vertical) {
            b->advance = d->text_width(f, blank, 1);
            float a = d->ascent(f), de = d->descent(f);
            b->full_height = a + de;
            b->ascent = std::max(0.0f, a + b->rise);
            b->descent = std::max(0.0f, de - b->rise);
            b->x = 0;
            b->y = b->rise;
        } else {
            b->advance = d->line_height(f);
            b->ascent = 0;
            b->descent = d->text_width(f, blank, 1);
            b->full_height = b->ascent + b->descent;
            b->x = d->descent(f) + b->rise;
            b->y = 0;
        }
        b->width = b->advance;
    }
}

// ---- unit reading -------------------------------------------------------------------------
namespace {
// The cache counts only between txt_ReadCacheBegin and txt_ReadCacheEnd and only for the text it
// was filled from. Entries are keyed by position alone, so the text must not be edited while it is
// on.
bool cache_on(const TextReadCache* rc, const TextRecord* t) { return rc->depth > 0 && rc->t == t; }

// Fills the paragraph part of the cache unless pos lies in the paragraph already held, both ends
// included. The callers have checked cache_on first; without that the result would be stored in a
// cache that is off.
void para_info(TextReadCache* rc, TextRecord* t, int32_t pos) {
    if (cache_on(rc, t) && pos >= rc->pstart && pos <= rc->pend) return;
    rc->t = t;
    rc->pstart = txt_ParagraphStart(t, pos);
    rc->pend = txt_ParagraphEnd(t, pos);
    rc->para = txt_ParaAttrsAt(t, pos, nullptr);
}

ParaAttrs* para_at(TextReadCache* rc, TextRecord* t, int32_t pos) {
    if (!cache_on(rc, t)) return txt_ParaAttrsAt(t, pos, nullptr);
    para_info(rc, t, pos);
    return rc->para;
}

int32_t para_start(TextReadCache* rc, TextRecord* t, int32_t pos) {
    if (!cache_on(rc, t)) return txt_ParagraphStart(t, pos);
    para_info(rc, t, pos);
    return rc->pstart;
}

// Tells whether a paragraph run is recorded exactly at pos, which is how a newline that ends a
// paragraph is told from one that only ends a line. Run positions are kept as buffer positions, so
// the uncached path converts pos before comparing.
bool para_run_on(TextReadCache* rc, TextRecord* t, int32_t pos) {
    if (cache_on(rc, t)) {
        para_info(rc, t, pos);
        return pos == rc->pend && rc->para;
    }
    TextRun* r = txt_RunAt(t, txt_BufPos(t, pos), TXT_RUN_PARA);
    return r && r->position == txt_BufPos(t, pos);
}

// The character attributes at pos (marker bits only where a run begins)
// and the start of the next character run after pos (-1: none).
void char_info(TextReadCache* rc, TextRecord* t, int32_t pos, CharAttrs* A, int32_t* boundary) {
    const int32_t len = t->length;
    // The held run covers cfrom up to but not including cnext. Inside it the attributes are
    // reused, with the marker bits taken off anywhere but at its first position.
    if (cache_on(rc, t) && pos >= rc->cfrom && pos < rc->cnext) {
        *A = rc->attrs;
        if (pos != rc->cfrom) A->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
        *boundary = rc->next;
        return;
    }
    TextRun* r = nullptr;
    *A = *txt_CharAttrsAt(t, pos, &r);
    *boundary = pos + 1 < len ? txt_NextCharRunStart(t, pos + 1) : -1;
    // The run's own attributes are stored, not the copy made for pos: a lookup in the middle of a
    // run would otherwise lose the marker bits for a later one at its start. With no following run
    // the entry reaches to the end of the text.
    if (rc->depth > 0) {
        rc->t = t;
        rc->cfrom = r ? txt_LogicalPos(t, r->position) : 0;
        rc->cnext = *boundary < 0 ? len : *boundary;
        rc->next = *boundary;
        rc->attrs = r ? *static_cast<CharAttrs*>(r->attrs) : *A;
    }
}

// Colour, rise, flags and font of a glyph run or blank from the
// attributes and the view's overrides.
void piece_attrs(TextView* v, const CharAttrs* a, TextBox* b, bool glyphs) {
    // The steps run from the text's own attributes to the view's overrides, so the override wins.
    // A run without a colour takes the view's default or black, or else is only flagged as having
    // none.
    if (!(a->flags & TXT_NO_COLOR)) {
        b->color = a->color;
    } else if (v->flags & TV_DEFAULT_UNCOLORED) {
        b->color = (v->flags & TV_OWN_DEFAULT) ? v->default_color : g_black;
    } else {
        b->run_flags |= RUN_NO_COLOR;
    }
    // Whatever the text holds, its rise stays within measure (a rise of
    // billions of points laid lines out past what the views' places hold).
    b->rise = std::isnan(a->ascent) ? 0.0f : std::clamp(a->ascent, -TXT_MAX_RISE, TXT_MAX_RISE);
    if (a->flags & TXT_UNDERLINE) b->run_flags |= RUN_UNDERLINE;
    if (a->flags & TXT_STRIKE) b->run_flags |= RUN_STRIKE;
    // The box borrows the pointer from the attributes, so those must outlive it. Blanks get no
    // shadow.
    if (glyphs) b->shadow = a->shadow;
    if (v->flags & TV_COLOR_OVERRIDE) {
        b->color = v->color_override;
        // An overriding colour counts as a real one, so the mark set above for a run without
        // colour has to go.
        b->run_flags &= ~uint32_t(RUN_NO_COLOR);
    }
    if (v->flags & TV_RISE_OVERRIDE) b->rise = v->rise_override;
    // char_flag_override packs three overrides: bit 0 underline, bit 1 strike, bits 2 and 3 the
    // script. A value of 9 means underlined, not struck, script 2, but each part is used only if
    // its own view flag is set.
    if (v->flags & TV_UNDERLINE_OVERRIDE)
        b->run_flags = (b->run_flags & ~uint32_t(RUN_UNDERLINE)) | ((v->char_flag_override & 1) ? RUN_UNDERLINE : 0);
    if (v->flags & TV_STRIKE_OVERRIDE)
        b->run_flags = (b->run_flags & ~uint32_t(RUN_STRIKE)) | ((v->char_flag_override & 2) ? RUN_STRIKE : 0);
    if (v->flags & TV_NO_SHADOWS) b->shadow = nullptr;
    // Script comes last because it adds its shift to the rise, whether that came from the text or
    // from the override. Done earlier, the rise override would wipe the shift out.
    int script = int(a->flags & TXT_SCRIPT_MASK);
    if (v->flags & TV_SCRIPT_OVERRIDE) script = int((v->char_flag_override >> 2) & 3);
    FontDesc src{};
    txt_ViewRunFont(v, &a->font, &src);
    txt_ApplyScript(&src, script, &b->font, &b->rise, b);
}

// The piece makers give null when memory runs out.
TextBox* make_glyphs(TextView* v, const CharAttrs* a, const GlxChar* chars, int32_t n, int32_t first) {
    // The box owns a copy of the characters, since chars is usually the caller's reused buffer. At
    // least one character is allocated, so a length of zero does not ask for an empty block.
    TextBox* b = txt_BoxNew(BOX_GLYPHS);
    if (!b) return nullptr;
    if (!v->horizontal) b->flags |= BOX_VERTICAL;
    b->chars = static_cast<GlxChar*>(glx_MemTryAlloc(sizeof(GlxChar) * size_t(n > 0 ? n : 1)));
    if (!b->chars) {
        txt_BoxFree(b);
        return nullptr;
    }
    std::memcpy(b->chars, chars, sizeof(GlxChar) * size_t(n));
    b->count = n;
    b->first = first;
    b->last = first + n - 1;
    // Must follow the flag and the characters above, because txt_ApplyScript looks at both to size
    // a vertical raise.
    piece_attrs(v, a, b, true);
    return b;
}

TextBox* make_blank(TextView* v, const CharAttrs* a, int32_t pos) {
    TextBox* b = txt_BoxNew(BOX_BLANK);
    if (!b) return nullptr;
    if (!v->horizontal) b->flags |= BOX_VERTICAL;
    b->first = b->last = pos;
    piece_attrs(v, a, b, false);
    b->mark = 0;   // the mark table holds only zeros: blanks draw nothing
    return b;
}

// A bullet does not pass through piece_attrs: it takes no rise, shadow or underline from the text,
// and from the font override it takes the size but not the face or style.
TextBox* make_bullet(TextView* v, const ParaAttrs* p, int32_t pos) {
    TextBox* b = txt_BoxNew(BOX_GLYPHS);
    if (!b) return nullptr;
    if (!v->horizontal) b->flags |= BOX_VERTICAL;
    b->run_flags |= RUN_BULLET;
    int32_t n = p->label_length;
    b->chars = static_cast<GlxChar*>(glx_MemTryAlloc(sizeof(GlxChar) * size_t(n > 0 ? n : 1)));
    if (!b->chars) {
        txt_BoxFree(b);
        return nullptr;
    }
    std::memcpy(b->chars, p->label, sizeof(GlxChar) * size_t(n));
    b->count = n;
    // The bullet has no character of its own in the text, so it shares the position of the first
    // character of its paragraph.
    b->first = b->last = pos;
    const ParaAttrs* o = (v->flags & TV_PARA_OVERRIDE) ? v->para_override : nullptr;
    if (o && o->label_color) b->color = *o->label_color;
    else if (p->label_color) b->color = *p->label_color;
    else b->color = g_black;
    font_DescInit(p->label_font.face, &b->font);
    font_DescSetStyle(&b->font, p->label_font.style);
    font_DescSetSize(&b->font, ((v->flags & TV_FONT_OVERRIDE) && v->font_override) ? v->font_override->size
                                                                                    : p->label_font.size);
    return b;
}

// Stands in for the newline of an empty paragraph. The characters come from the paragraph's
// attributes, but the box covers the newline's single position and carries its line and paragraph
// end flags, so line building treats it like that newline.
TextBox* make_placeholder(TextView* v, const CharAttrs* a, const ParaAttrs* p, int32_t pos) {
    TextBox* b = make_glyphs(v, a, p->ghost, p->ghost_length, pos);
    if (!b) return nullptr;
    // make_glyphs counted the positions by the length of the placeholder text, which is not in the
    // text itself.
    b->first = b->last = pos;
    b->flags |= BOX_PLACEHOLDER | BOX_LINE_END | BOX_PARA_END;
    b->shadow = nullptr;
    if (p->ghost_color) {
        b->color = *p->ghost_color;
        b->run_flags &= ~uint32_t(RUN_NO_COLOR);
    }
    return b;
}

// Compares only what will still show under the view's overrides, so a word whose colours differ
// stays one run when the view forces a colour. Marker bits alone do not count as a difference.
bool attrs_differ(TextView* v, const CharAttrs* a, const CharAttrs* b) {
    uint32_t f = v->flags;
    if (!(f & TV_FONT_OVERRIDE) && !font_DescEqual(&a->font, &b->font)) return true;
    if (!(f & TV_COLOR_OVERRIDE)) {
        if ((a->flags ^ b->flags) & TXT_NO_COLOR) return true;
        if (!(a->flags & TXT_NO_COLOR) && !pres_ColorEqual(&a->color, &b->color)) return true;
    }
    if (!(f & TV_UNDERLINE_OVERRIDE) && ((a->flags ^ b->flags) & TXT_UNDERLINE)) return true;
    if (!(f & TV_STRIKE_OVERRIDE) && ((a->flags ^ b->flags) & TXT_STRIKE)) return true;
    if (!(f & TV_SCRIPT_OVERRIDE) && ((a->flags ^ b->flags) & TXT_SCRIPT_MASK)) return true;
    if (!(f & TV_RISE_OVERRIDE) && a->ascent != b->ascent) return true;
    if (!(f & TV_NO_SHADOWS)) {
        const ShadowRecord* x = a->shadow;
        const ShadowRecord* y = b->shadow;
        // True when just one of the two has a shadow. Two shadows are compared by content, so
        // separate but equal records do not split a run.
        if (!x != !y) return true;
        if (x && (x->dx != y->dx || x->dy != y->dy || !pres_ColorEqual(&x->color, &y->color))) return true;
    }
    return false;
}

bool is_ws(GlxChar c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

// Reads one unit from *pos_io and moves it past that unit. Characters gather in buf and are
// flushed as a piece whenever the attributes change or buf is full; the unit ends at a blank, a
// breaking character or the end of the text. One piece is returned as it is, several as a group.
// Null with status 0 means the end of the text, null with a status means no memory.
TextBox* txt_NextWordBox(TextView* v, int32_t* pos_io, int32_t* bullet_done, int* status) {
    TextRecord* t = v->text;
    int32_t pos = *pos_io;
    const int32_t len = t->length;
    if (status) *status = 0;
    if (pos >= len) return nullptr;
    // Out of memory: the pieces made so far go, the position stays.
    auto no_memory = [&](Ll2List* made) {
        if (made) ll2_destroy(made, txt_BoxFreeItem, nullptr);
        if (status) *status = QXDR_ERR_NOMEM;
        return nullptr;
    };
    // Appends a piece, or frees it when it cannot be listed.
    auto add = [](Ll2List* list, TextBox* piece) {
        if (piece && ll2_append(list, piece)) return true;
        txt_BoxFree(piece);
        return false;
    };
    Ll2List* pieces = ll2_create();
    if (!pieces) return no_memory(nullptr);
    GlxChar buf[TXT_RUN_CHARS];
    int32_t n = 0;
    CharAttrs A{};
    int32_t boundary = -1;
    char_info(&v->read_cache, t, pos, &A, &boundary);
    int32_t a_began = pos;
    ParaAttrs* P = para_at(&v->read_cache, t, pos);
    bool line_end = false, para_end = false;
    // *bullet_done carries over from the previous call. In an empty paragraph the bullet is a unit
    // alone and the position does not move, so the next call starts at the same paragraph start
    // and would make a second bullet without it.
    bool at_para_start = para_start(&v->read_cache, t, pos) == pos && !*bullet_done;
    *bullet_done = 0;
    bool bullet_checked = false, closed = false;
    CharAttrs kept{};
    bool have_kept = false;
    while (pos < len && !closed) {
        if (at_para_start && !bullet_checked) {
            bullet_checked = true;
            const ParaAttrs* bp = P;
            if (bp && bp->label && bp->label_length > 0 && bp->level != 0 && !(v->flags & TV_NO_BULLETS)) {
                if (!add(pieces, make_bullet(v, bp, pos))) return no_memory(pieces);
                *bullet_done = 1;
            }
        }
        GlxChar ch = ch_at(t, pos);
        // due asks for the gathered characters to be flushed, left says ch was not consumed and
        // belongs to the next unit, and closed ends this unit.
        bool due = false, left = false;
        // A space that opens a character run bearing TXT_MARKER_B joins the word like a letter, so
        // no line breaks there. It relies on a_began, since the marker bits hold only at the run's
        // start.
        bool hard_blank = ch == ' ' && pos == a_began && (A.flags & TXT_MARKER_B) && !(v->flags & TV_MARKER_B_SPLITS);
        if (is_ws(ch) && !hard_blank) {
            closed = true;
            // A blank is a unit of its own, so if pieces are already made it is left for the next
            // call. In "ab " with a colour change after b, the ab is already flushed and the space
            // must not join it.
            if (n == 0 && pieces->count > 0) {
                left = true;
            } else {
                due = true;
                if (n > 0) left = true;
                // Only a newline taken as its own unit ends a line. With a paragraph run on it, it
                // ends the paragraph too; otherwise TV_NEWLINE_BLANK turns it into an ordinary
                // blank.
                if (ch == '\n' && n == 0) {
                    P = para_at(&v->read_cache, t, pos);
                    if (para_run_on(&v->read_cache, t, pos)) line_end = para_end = true;
                    else if (!(v->flags & TV_NEWLINE_BLANK)) line_end = true;
                }
            }
        } else if (hard_blank) {
            buf[n++] = ch;
        } else if (ch < 0x3000 || ch > 0xFFEF) {
            // With asian breaking on, a bracket or similar mark must be a separate glyph unit,
            // because txt_BuildLine tests such units when it decides what may hang past the line's
            // end. After a flushed piece it still joins the current unit, as n is 0 then.
            if (P && P->asian_breaking && (txt_IsOpeningPunct(ch) || txt_IsClosingPunct(ch))) {
                if (n == 0) buf[n++] = ch;
                else left = true;
                due = closed = true;
            } else if (v->horizontal || n == 0 || !txt_IsSidewaysChar(ch) == !txt_IsSidewaysChar(buf[n - 1])) {
                buf[n++] = ch;
            } else {
                // In vertical writing a change between upright and sideways characters ends the
                // unit, which gives each run one way of being measured.
                left = due = closed = true;
            }
        } else {
            // From 0x3000 to 0xFFEF each character may stand at a line break, so it closes the
            // unit at once. If characters are waiting it is left, and they are flushed without it.
            if (n == 0) buf[n++] = ch;
            else left = true;
            due = closed = true;
        }
        if (!left) pos++;
        // On entering the next character run the old attributes are set aside, since what is in
        // buf (or the blank just passed) belongs to them. The new ones are loaded now, and the
        // flush comes only if the difference would show.
        if (!left && pos == boundary && pos < len) {
            kept = A;
            have_kept = true;
            char_info(&v->read_cache, t, pos, &A, &boundary);
            a_began = pos;
            if (attrs_differ(v, &kept, &A)) due = true;
        }
        // A full buffer flushes a piece but leaves closed unset, so a very long word goes on as
        // further pieces of one group and is still not split across lines.
        if (due || n > TXT_RUN_CHARS - 1) {
            const CharAttrs* pa = have_kept ? &kept : &A;
            TextBox* piece = nullptr;
            if (n == 0 && is_ws(ch)) {
                int32_t at = pos - 1;
                // The paragraph is empty when its newline stands at the very start of the text or
                // straight after a newline that ended another paragraph. The blank has been
                // consumed already, hence at is pos - 1.
                bool empty_para = at == 0 || (ch_at(t, at - 1) == '\n' && para_run_on(&v->read_cache, t, at - 1));
                if (ch == '\n' && para_end && P && P->ghost && P->ghost_length > 0 && empty_para)
                    piece = make_placeholder(v, pa, P, at);
                else
                    piece = make_blank(v, pa, at);
                if (!piece) return no_memory(pieces);
                if (line_end) piece->flags |= BOX_LINE_END;
                if (para_end) piece->flags |= BOX_PARA_END;
            } else if (n > 0) {
                // buf holds the n characters just before pos, because pos moves only when a
                // character is taken. For "cat" from 5 with a blank at 8, pos stays at 8 and the
                // run covers 5 to 7.
                piece = make_glyphs(v, pa, buf, n, pos - n);
                if (!piece) return no_memory(pieces);
                line_end = para_end = false;
            }
            if (piece && !add(pieces, piece)) return no_memory(pieces);
            n = 0;
            have_kept = false;
        }
    }
    if (n > 0) {   // the text ended inside a word (only without a final newline)
        if (!add(pieces, make_glyphs(v, have_kept ? &kept : &A, buf, n, pos - n))) return no_memory(pieces);
        n = 0;
    }
    TextBox* result = nullptr;
    if (pieces->count == 1) {
        result = static_cast<TextBox*>(pieces->head->data);
        // Drops the list but not the box, which now belongs to the caller.
        ll2_destroy(pieces, nullptr, nullptr);
    } else if (pieces->count > 1) {
        result = txt_BoxNew(BOX_GROUP);
        if (!result) return no_memory(pieces);
        // The group's fresh list is exchanged for the pieces, which gives it the boxes without
        // adding them one by one.
        ll2_destroy(result->children, nullptr, nullptr);
        result->children = pieces;
        result->first = static_cast<TextBox*>(pieces->head->data)->first;
        result->last = pos - 1;
        if (!v->horizontal) result->flags |= BOX_VERTICAL;
        // The pieces have only their fonts and characters so far. They are measured here so that
        // the group can be summed from them below.
        for (Ll2Node* nd = pieces->head; nd; nd = nd->next)
            txt_MeasureBox(static_cast<TextBox*>(nd->data));
    } else {
        *pos_io = pos;
        ll2_destroy(pieces, nullptr, nullptr);
        return nullptr;
    }
    *pos_io = pos;
    txt_MeasureBox(result);
    return result;
}

namespace {
// An empty cache of `depth` for the text t: nothing looked up yet.
TextReadCache empty_cache(int depth, const TextRecord* t) {
    TextReadCache rc{};
    rc.depth = depth;
    rc.t = t;
    // Each range starts above its end, so no position can fall into it and the first lookup has to
    // fill it.
    rc.pstart = -1;
    rc.pend = -2;
    rc.cfrom = -1;
    rc.cnext = -2;
    rc.next = -1;
    return rc;
}
}  // namespace

void txt_ReadCacheBegin(TextView* v) {
    TextReadCache& rc = v->read_cache;
    // Calls may nest. Only the outermost one, or one that finds another text in the cache, empties
    // it, so an inner pair such as that in txt_WordBoxes keeps what the layout around it has
    // looked up.
    if (rc.depth++ == 0 || rc.t != v->text) rc = empty_cache(rc.depth, v->text);
}

void txt_ReadCacheEnd(TextView* v) {
    TextReadCache& rc = v->read_cache;
    if (rc.depth > 0 && --rc.depth == 0) rc = empty_cache(0, nullptr);
}

// Cuts units until start + count is reached. Units are whole, so the last may run past that end.
// Null means no memory, with the units made so far freed; an empty range or text gives an empty
// list.
Ll2List* txt_WordBoxes(TextView* v, int32_t start, int32_t count) {
    Ll2List* units = ll2_create();
    if (!units) return nullptr;
    txt_ReadCacheBegin(v);
    int32_t pos = start, done = 0;
    bool failed = false;
    while (pos < start + count) {
        int st = 0;
        TextBox* b = txt_NextWordBox(v, &pos, &done, &st);
        if (!b) {
            // Null without a status is just the end of the text, and the units so far are good.
            failed = st != 0;
            break;
        }
        if (!ll2_append(units, b)) {
            txt_BoxFree(b);
            failed = true;
            break;
        }
    }
    txt_ReadCacheEnd(v);
    if (failed) {
        ll2_destroy(units, txt_BoxFreeItem, nullptr);
        return nullptr;
    }
    return units;
}

// ---- lines --------------------------------------------------------------------------------
namespace {
// The length a unit takes along the writing direction, which is what uses up a line.
float extent(const TextBox* b, bool vertical) { return vertical ? b->ascent + b->descent : b->width; }

bool is_blank(const TextBox* b) { return txt_BoxKind(b) == BOX_BLANK; }

GlxChar first_char(const TextBox* b) {
    if (txt_BoxKind(b) == BOX_GLYPHS) return b->count ? b->chars[0] : 0;
    if (txt_BoxKind(b) == BOX_GROUP && b->children->head)
        return first_char(static_cast<const TextBox*>(b->children->head->data));
    return 0;
}

bool is_bullet(const TextBox* b) { return txt_BoxKind(b) == BOX_GLYPHS && (b->run_flags & RUN_BULLET); }
}  // namespace

// Moves as many units as fit in the length L from the front of units into a new line. units must
// not be empty, and at least one unit is taken, so a caller looping until the list is empty comes
// to an end. *first_line says whether a paragraph starts here and is set for the next line, so the
// same variable must be passed on from line to line.
TextBox* txt_BuildLine(TextView* v, int32_t* first_line, Ll2List* units, float L) {
    // The line's own record is the only allocation, made before anything
    // changes: out of memory the units stay as they were.
    TextBox* line = txt_BoxNew(BOX_GROUP);
    if (!line) return nullptr;
    TextRecord* t = v->text;
    bool vertical = !v->horizontal;
    auto* B = static_cast<TextBox*>(units->head->data);
    const ParaAttrs* P = para_at(&v->read_cache, t, B->first);
    if (!P) P = txt_BuiltinParaAttrs();
    const ParaAttrs* O = (v->flags & TV_PARA_OVERRIDE) && v->para_override ? v->para_override : nullptr;
    // 1. the bullet hangs in the bullet tab.  The bullet and its word are
    // measured afresh first: a unit reused from an earlier layout then
    // takes exactly the place a newly made one would.
    if (*first_line && P->label && P->label_length > 0 && P->level != 0 && !(v->flags & TV_NO_BULLETS)) {
        float H = O ? O->bullet_tab : P->bullet_tab;
        if (txt_BoxKind(B) == BOX_GROUP && B->children->head && is_bullet(static_cast<TextBox*>(B->children->head->data))) {
            auto* bullet = static_cast<TextBox*>(B->children->head->data);
            txt_MeasureBox(bullet);
            txt_MeasureBox(B);
            if (!vertical) {
                if (std::fabs(bullet->width - H) > 0.001f) {
                    // The bullet is given the width of the tab so that the word begins at its end.
                    // With a tab of 20 and a word 30 wide the unit becomes 50 wide, whatever the
                    // bullet's natural width.
                    bullet->width = H;
                    Ll2Node* second = B->children->head->next;
                    if (second) {
                        // Centred on its word, the bullet moves as a rise
                        // would move it: its ascent and descent move with
                        // it, and the unit (so the line) covers it whole.
                        // A bullet larger than its text otherwise hangs
                        // below the line and is cut by the frame.
                        float dy = (static_cast<TextBox*>(second->data)->ascent - bullet->ascent) / 2;
                        // y grows upwards. A word ascent of 10 against a bullet with ascent 6 and
                        // descent 2 gives a dy of 2, so the bullet moves up by 2 and ends with
                        // ascent 8 and descent 0.
                        bullet->y += dy;
                        bullet->ascent = std::max(0.0f, bullet->ascent + dy);
                        bullet->descent = std::max(0.0f, bullet->descent - dy);
                        B->ascent = B->descent = 0;
                        for (Ll2Node* nd = B->children->head; nd; nd = nd->next) {
                            auto* c = static_cast<TextBox*>(nd->data);
                            B->ascent = std::max(B->ascent, c->ascent);
                            B->descent = std::max(B->descent, c->descent);
                        }
                    }
                    float x = H;
                    for (Ll2Node* nd = second; nd; nd = nd->next) {
                        auto* c = static_cast<TextBox*>(nd->data);
                        c->x = x;
                        x += c->width;
                    }
                    B->width = x;
                }
            } else if (std::fabs(bullet->ascent + bullet->descent - H) > 0.001f) {
                // In vertical writing the tab runs down the column, so the bullet's ascent and
                // descent together are made to fill it.
                bullet->descent = H - bullet->ascent;
                Ll2Node* second = B->children->head->next;
                if (second) {
                    // Bullet and word are centred on each other across
                    // the column, inside it: a bullet wider than its word
                    // stays at the column's edge and the word moves to its
                    // middle (moved to the left it would stand out of the
                    // column and be cut by the frame).  The word's runs
                    // are measured afresh first, so a reused unit does not
                    // move twice.
                    float dx = (static_cast<TextBox*>(second->data)->width - bullet->width) / 2;
                    // A word 12 wide with a bullet of 20 gives a dx of -4: the bullet stays and
                    // each run of the word moves right by 4.
                    if (dx >= 0) {
                        bullet->x += dx;
                    } else {
                        for (Ll2Node* nd = second; nd; nd = nd->next) {
                            auto* c = static_cast<TextBox*>(nd->data);
                            txt_MeasureBox(c);
                            c->x -= dx;
                        }
                    }
                }
                // The bullet's length has changed, so the runs after it are stacked again from its
                // new end.
                float run = bullet->descent;
                for (Ll2Node* nd = second; nd; nd = nd->next) {
                    auto* c = static_cast<TextBox*>(nd->data);
                    c->y = -(run + c->ascent);
                    run += c->ascent + c->descent;
                }
                B->descent = run;
            }
        } else if (is_bullet(B)) {
            // In an empty paragraph the bullet is a unit by itself and still fills the whole tab.
            txt_MeasureBox(B);
            if (!vertical) B->width = H;
            else B->descent = H - B->ascent;
        }
    }
    // 2.-3.
    if (O) P = O;
    // From here P is the view's paragraph override if there is one. Whether a bullet exists was
    // decided above from the text's own attributes, while indents, spacing, breaking and
    // justification now come from the override.
    float first_indent = *first_line ? P->first_indent : 0;
    // The length left for units. With L 300, indents of 20 and 10 and a first indent of 15, a
    // paragraph's first line has 255 and starts at 35; later lines have 270 and start at 20.
    float A = L - P->left_indent - P->right_indent - first_indent;
    if (vertical) line->flags |= BOX_VERTICAL;
    line->first = B->first;
    line->line_mark = 1;
    if (!vertical) line->x = P->left_indent + first_indent;
    else line->y = -(P->left_indent + first_indent);
    // 4.-5.
    float remaining = A;
    Ll2Node* last_taken = nullptr;
    TextBox* prev = nullptr;
    bool forced = false;
    // The first unit is taken even if it is too long, and blanks are taken even past the edge, so
    // a line does not begin with the space that caused the break. With 100 to fill and units of
    // 60, 5 and 40, 35 is left after the blank and the 40 goes to the next line.
    for (Ll2Node* nd = units->head; nd; nd = nd->next) {
        auto* X = static_cast<TextBox*>(nd->data);
        if (nd != units->head && !is_blank(X)) {
            if (remaining < 0) break;
            if (extent(X, vertical) > remaining) {
                // A closing mark, or a glyph unit right after an opening mark, may stand out past
                // the edge rather than be parted from its neighbour. That makes remaining
                // negative, so the next unit that is not a blank stops the line: at most one unit
                // hangs out this way.
                bool keep = P->asian_breaking && txt_BoxKind(X) == BOX_GLYPHS &&
                            ((prev && txt_BoxKind(prev) == BOX_GLYPHS && txt_IsOpeningPunct(first_char(prev))) ||
                             txt_IsClosingPunct(first_char(X)));
                if (!keep) break;
            }
        }
        remaining -= extent(X, vertical);
        if (!vertical) {
            line->width += X->width;
            line->ascent = std::max(line->ascent, X->ascent);
            line->descent = std::max(line->descent, X->descent);
        } else {
            line->descent += X->ascent + X->descent;
            line->width = std::max(line->width, X->width);
        }
        last_taken = nd;
        prev = X;
        // The unit with the newline still belongs to this line. forced then tells txt_JustifyLine
        // not to stretch a line that was ended by the text and not by its width.
        if (X->flags & BOX_LINE_END) {
            forced = true;
            break;
        }
    }
    // 6.
    auto* lastbox = static_cast<TextBox*>(last_taken->data);
    line->last = lastbox->last;
    // Moved node by node: nothing to allocate.
    ll2_splice(line->children, nullptr, units, units->head, last_taken);
    // 7.
    bool para_end = lastbox->flags & BOX_PARA_END;
    // Spacing is put into the line's own ascent and descent, so stacking the lines needs to know
    // nothing of paragraphs. Space above goes on a paragraph's first line, space below on its
    // last.
    if (!vertical) {
        line->ascent += P->line_spacing;
        if (*first_line) line->ascent += P->space_above;
        if (para_end) line->descent += P->space_below;
    } else {
        // Columns run from right to left, so the spacing is kept as a negative x for now;
        // txt_ViewLayout adds it to its running edge and then replaces it with the column's real
        // place.
        line->x -= P->line_spacing;
        if (*first_line) line->x -= P->space_above;
        if (para_end) line->x -= P->space_below;
    }
    *first_line = para_end ? 1 : 0;
    txt_JustifyLine(line, P, A, forced ? 1 : 0);
    return line;
}

// Shifts the line for justification 1 and 2, widens its blanks for 3, and in each case places the
// children one after another. A is the length the line may fill, indents already taken off.
void txt_JustifyLine(TextBox* line, const ParaAttrs* P, float A, int forced) {
    bool vertical = line->flags & BOX_VERTICAL;
    Ll2List* ch = line->children;
    Ll2Node* last_nb = nullptr;
    // Blanks after the last other child are left out of the content length, so right-aligned and
    // centred lines are set by their visible text.
    for (Ll2Node* nd = ch->head; nd; nd = nd->next)
        if (!is_blank(static_cast<TextBox*>(nd->data))) last_nb = nd;
    // Children sit at offset 0 of their own (their x and y hold the rise).
    auto place_from = [&](Ll2Node* from, float at) {
        for (Ll2Node* nd = from; nd; nd = nd->next) {
            auto* c = static_cast<TextBox*>(nd->data);
            if (!vertical) {
                c->x = at;
                at += c->width;
            } else {
                c->y = -(at + c->ascent);
                at += c->ascent + c->descent;
            }
        }
    };
    // The content length up to the last non-blank child and the blanks
    // before it.
    float S = 0;
    int N = 0;
    if (last_nb) {
        for (Ll2Node* nd = ch->head;; nd = nd->next) {
            auto* c = static_cast<TextBox*>(nd->data);
            // Blanks count with their natural size, not with a width that may have been stretched.
            S += vertical ? (is_blank(c) ? c->full_height : c->ascent + c->descent) : (is_blank(c) ? c->advance : c->width);
            if (is_blank(c)) N++;
            if (nd == last_nb) break;
        }
    }
    switch (P->justification) {
    case 1:
        // Justification 1 moves the line by all the spare length and 2 by half. In vertical
        // writing the line runs downwards, so y is lowered instead.
        if (!vertical) line->x += A - S;
        else line->y -= A - S;
        place_from(ch->head, 0);
        break;
    case 2:
        if (!vertical) line->x += (A - S) / 2;
        else line->y -= (A - S) / 2;
        place_from(ch->head, 0);
        break;
    case 3:
        if (!forced && ch->count > 1 && last_nb && N > 0) {
            // With A 100, a content of 88 and three blanks, each blank gets 4 more. If a mark
            // hangs past the edge the content is longer than A and extra is negative, so the
            // blanks shrink to pull it back in.
            float extra = (A - S) / float(N);
            // The line grows by the same total as its blanks, so its length still matches its
            // children.
            if (!vertical) line->width += A - S;
            else line->descent += A - S;
            // Stops at the last child that is not a blank, which covers exactly the N blanks
            // counted above; trailing ones keep their size.
            for (Ll2Node* nd = ch->head; nd != last_nb; nd = nd->next) {
                auto* c = static_cast<TextBox*>(nd->data);
                if (!is_blank(c)) continue;
                if (!vertical) c->width += extra;
                else c->descent += extra;
            }
        }
        place_from(ch->head, 0);
        break;
    default:
        place_from(ch->head, 0);
        break;
    }
}

// ---- views --------------------------------------------------------------------------------
// The views alive, newest first: a window item that goes is taken from
// every view that names it.
static TextView* g_live_views = nullptr;

static void live_unlink(TextView* v) {
    // Only the newest view, or one not in the list, has no live_prev, so comparing with the head
    // tells the two apart. The links are cleared at the end, which makes a second call harmless.
    if (v->live_prev) v->live_prev->live_next = v->live_next;
    else if (g_live_views == v) g_live_views = v->live_next;
    else return;   // never linked
    if (v->live_next) v->live_next->live_prev = v->live_prev;
    v->live_prev = v->live_next = nullptr;
}

void txt_ViewsLeaveItem(const void* item) {
    // A null item would match each view that has none and take its repaint_area away.
    if (!item) return;
    for (TextView* v = g_live_views; v; v = v->live_next) {
        if (v->window_item != item) continue;
        v->window_item = nullptr;
        v->repaint_area = nullptr;
    }
}

// Makes a view with no layout yet; that comes with txt_ViewLayout. The text may be null, and is
// borrowed: txt_ViewFree does not free it.
TextView* txt_ViewNew(TextRecord* text, float x, float y, float w, float h) {
    if (!txt_ModuleInit()) return nullptr;   // a view lays out from the box pool
    auto* v = static_cast<TextView*>(glx_MemTryAllocZeroed(sizeof(TextView)));
    if (!v) return nullptr;
    v->text = text;
    // The inset is left free on both sides, which is why the layout works with the frame less
    // twice this value.
    v->inset = 1.0f;
    v->sel_anchor = -1;
    v->horizontal = text && text->vertical ? 0 : 1;
    v->frame_x = x;
    v->frame_y = y;
    v->frame_w = w;
    v->frame_h = h;
    pres_ColorSetRGB(&v->background, 255, 255, 255);
    pres_ColorSetRGB(&v->default_color, 0, 0, 0);
    v->input = txt_ViewInput;
    static const int32_t categories[2] = {TXT_EVT_CHANGE_CATEGORY, TXT_EVT_SELECT_CATEGORY};
    for (int i = 0; i < 2; i++) {
        v->text_handlers[i].category = categories[i];
        v->text_handlers[i].subject = text;
        v->text_handlers[i].context = v;
    }
    // The handlers lie inside the view and carry it as context, so they must be unregistered
    // before its memory is freed.
    if (text) evt_register(v->text_handlers, 2, txt_ViewEventHandler);
    v->live_next = g_live_views;
    if (g_live_views) g_live_views->live_prev = v;
    g_live_views = v;
    return v;
}

void txt_ViewFree(TextView* v) {
    if (!v) return;
    // A view on its way out erases its caret itself: its owner, which is
    // taking it down, must not be asked to draw (and so to display the
    // object whose views it is freeing).
    v->repaint_area = nullptr;
    // Whatever still refers to the view (the caret, the event handlers, the list of live views) is
    // taken off before its memory goes. The pending attributes and the paragraph override belong
    // to the view and are freed with it.
    txt_ViewDeactivate(v);
    txt_CaretForget(v);
    if (v->text) evt_unregister(v->text_handlers, 2);
    txt_BoxFree(v->layout);
    if (v->pending) txt_CharAttrsFree(v->pending);
    if (v->para_override) txt_ParaAttrsFree(v->para_override);
    live_unlink(v);
    glx_MemFree(v);
}

// Listeners of category 12 may change the new frame before it is taken.
// Without relayout the lines keep their place against the anchored edges:
// the top edge in horizontal writing, the right edge in vertical writing.
void txt_ViewMove(TextView* v, float x, float y, float w, float h, int announce, int caret, int relayout) {
    if (caret) txt_CaretShow(v, 1);
    if (announce) {
        // Listeners see width and height first, then x and y; the values are read back in the same
        // order.
        float frame[4] = {w, h, x, y};
        txt_Broadcast(12, 0, v, frame);
        w = frame[0];
        h = frame[1];
        x = frame[2];
        y = frame[3];
    }
    // Taken after the listeners have had their say and before the old size is overwritten, so the
    // lines move by the change that really takes place.
    float dw = w - v->frame_w, dh = h - v->frame_h;
    v->frame_x = x;
    v->frame_y = y;
    v->frame_w = w;
    v->frame_h = h;
    if (relayout) {
        txt_ViewRelayout(v, 0);
    } else if (v->layout) {
        TextBox* root = v->layout;
        for (Ll2Node* n = root->children->head; n; n = n->next) {
            auto* line = static_cast<TextBox*>(n->data);
            if (v->horizontal) line->y += dh;
            else line->x += dw;
        }
        if (v->horizontal) root->ascent = h - 2 * v->inset;
        else root->y += dh;
    }
    if (caret) txt_CaretShow(v, 0);
}

// Stacks the lines of a horizontal layout down from the top of the frame,
// each line's baseline at the running top less its ascent, and sets the
// root's width and the overflow flag.  The full and the incremental layout
// both place their lines here, so that they give the very same
// coordinates whatever lines they reused.  Returns what is left of the
// frame below the last line (negative: the text overflows).
static float txt_StackLines(TextView* v) {
    TextBox* root = v->layout;
    float R = v->frame_h - 2 * v->inset;
    root->ascent = R;
    root->width = 0;
    bool overflow = false;
    for (Ll2Node* n = root->children->head; n; n = n->next) {
        auto* line = static_cast<TextBox*>(n->data);
        // With a frame height of 102 and an inset of 1 the top is at 100. A line of ascent 12 and
        // descent 4 gets its baseline at 88, and the next line starts at 84.
        R -= line->ascent;
        line->y = R;
        root->width = std::max(root->width, line->x + line->width);
        R -= line->descent;
        if (R < -0.001f) overflow = true;
    }
    v->flags = overflow ? (v->flags | TV_OVERFLOW) : (v->flags & ~uint32_t(TV_OVERFLOW));
    return R;
}

float txt_PlaceLines(TextView* v, int announce) {
    float R = txt_StackLines(v);
    // With the grow flag a frame the text overflows grows to it, with the
    // shrink flag a frame the text does not fill shrinks to it; the top
    // edge stays.  Within the tolerance of 0.001 a frame fits, so laying
    // out a fitted frame again leaves it as it is.
    if (((v->flags & TV_GROW) && R < -0.001f) || ((v->flags & TV_SHRINK) && R > 0.001f)) {
        // R is negative when growing and positive when shrinking, and one formula serves both.
        // With R -30, y 50 and height 100 the frame becomes y 20 and height 130, and the top stays
        // at 150.
        txt_ViewMove(v, v->frame_x, v->frame_y + R, v->frame_w, v->frame_h - R, announce, 0, 0);
        // Stacked again because listeners may have chosen another height, and because the overflow
        // flag must match the new frame.
        R = txt_StackLines(v);
    }
    return R;
}

// Cuts the whole text into units, builds lines until none are left, and places them. The new root
// is built beside the old one and takes its place only when complete.
int txt_ViewLayout(TextView* v, int announce) {
    TextBox* root = txt_BoxNew(BOX_GROUP);
    if (!root) return QXDR_ERR_NOMEM;
    bool vertical = !v->horizontal;
    if (vertical) root->flags |= BOX_VERTICAL;
    root->x = root->y = v->inset;
    // L is the length of a line: the frame's inner width, or its inner height in vertical writing.
    // E is the left edge reached by the columns, starting at the right.
    float R = v->frame_h - 2 * v->inset, L, E = 0;
    if (!vertical) {
        root->ascent = R;
        L = v->frame_w - 2 * v->inset;
    } else {
        E = v->frame_w - 2 * v->inset;
        L = R;
        root->descent = R;
        root->y += R;
        root->width = E;
    }
    // Held open around both steps, so the line building reuses what the cutting into units looked
    // up.
    txt_ReadCacheBegin(v);
    Ll2List* units = txt_WordBoxes(v, 0, v->text->length);
    int32_t first_line = 1;
    bool overflow = false;
    bool failed = !units;
    while (!failed && units->count > 0) {
        TextBox* line = txt_BuildLine(v, &first_line, units, L);
        if (!line) {
            failed = true;
            break;
        }
        if (!ll2_append(root->children, line)) {
            txt_BoxFree(line);
            failed = true;
            break;
        }
        if (vertical) {
            // line->x still holds the negative spacing. With E 200, an x of -5 and a width of 20
            // the column's left edge, and the next E, is 175.
            E += line->x - line->width;
            line->x = E;
            if (E < -0.001f) overflow = true;
        }
    }
    txt_ReadCacheEnd(v);
    if (failed) {
        // Out of memory: the view keeps the layout it had.
        if (units) ll2_destroy(units, txt_BoxFreeItem, nullptr);
        txt_BoxFree(root);
        return QXDR_ERR_NOMEM;
    }
    root->last = v->text->length - 1;
    // Each unit has moved into a line, so only the empty list is left to free.
    ll2_destroy(units, nullptr, nullptr);
    txt_BoxFree(v->layout);
    // Must be set before the placing below, which works on v->layout.
    v->layout = root;
    if (!vertical) {
        R = txt_PlaceLines(v, announce);
        // Lines are stacked from the top, so R is the free space beneath them. With R 40, valign 2
        // lowers the root by 20 to centre the text and 1 lowers it by 40 to the bottom; text that
        // overflows stays at the top.
        if (!(v->flags & TV_OVERFLOW) && R > -0.001f) {
            if (v->valign == 2) {
                root->y = v->inset - R / 2;
                root->ascent -= R;
            } else if (v->valign == 1) {
                root->y = v->inset - R;
                root->ascent -= R;
            }
        }
        return 0;
    }
    v->flags = overflow ? (v->flags | TV_OVERFLOW) : (v->flags & ~uint32_t(TV_OVERFLOW));
    if (((v->flags & TV_GROW) && overflow) || ((v->flags & TV_SHRINK) && !overflow && E > -0.001f)) {
        // With E -15 a frame 100 wide becomes 115. The move shifts the columns right by the same
        // 15, so the last one's left edge comes to 0 without a new layout.
        txt_ViewMove(v, v->frame_x, v->frame_y, v->frame_w - E, v->frame_h, announce, 0, 0);
        v->flags &= ~uint32_t(TV_OVERFLOW);
    }
    return 0;
}

// Drops the old layout first, so if memory runs out the view is left with a null layout, whereas
// txt_ViewLayout alone would have kept the old one.
int txt_ViewRelayout(TextView* v, int announce) {
    txt_BoxFree(v->layout);
    v->layout = nullptr;
    return txt_ViewLayout(v, announce);
}
