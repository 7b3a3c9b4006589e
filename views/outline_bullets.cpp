// outline_bullets.cpp - the bullet of an outline level: its glyph or
// number, its font, gap, colour and indent, resolved through the chart's
// own table, the presentation's and the default table; and the labels and
// indents of the bullets of a chart, in their texts and in their outline
// lines.
//
// A level indexes tables of twelve entries, so every level is clamped
// into 0..11 (ol_LevelIndex) before it is used: a level that a damaged
// file, a paragraph record or any other road brings in never reaches past
// a table.
#include "views/outline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/util_str.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

// A level outside the tables is moved to the nearest end rather than refused: 15 is styled as
// level 11 and -2 as level 0.
int32_t ol_LevelIndex(int32_t level) { return std::clamp<int32_t>(level, 0, OL_MAX_LEVEL); }

namespace {

// Looks level by level, not table by table: a chart that fills only slot 2 still takes its other
// levels from the presentation or the default table. The result belongs to the table it came from,
// and it is null when no table has an entry, so callers must test it.
BulletGlyph* entry_of(SceneChart* c, Presentation* p, int32_t level) {
    int32_t i = ol_LevelIndex(level);
    // The kind is tested before the cast because body is read as a glyph table only for a bullet
    // chart.
    if (c && c->kind == CHART_BULLETS && c->body)
        if (BulletGlyph* g = static_cast<BulletGlyph**>(c->body)[i]) return g;
    if (p && p->glyphs && p->glyphs[i]) return p->glyphs[i];
    BulletGlyphTable* d = pres_DefaultGlyphTable();
    return d ? d->glyphs[i] : nullptr;
}

// Forms 1 and 2 share one formatter, as do 3 and 4, and differ only in the flag passed; an unknown
// form falls back to decimal digits instead of an empty label.
std::u16string number_text(int32_t value, int32_t form) {
    char buf[64];
    switch (form) {
    case 1: format_roman(value, 1, buf); break;
    case 2: format_roman(value, 0, buf); break;
    case 3: format_letters(value, 1, buf); break;
    case 4: format_letters(value, 0, buf); break;
    default: std::snprintf(buf, sizeof buf, "%d", int(value)); break;
    }
    std::u16string out;
    // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // 16-bit unit.
    for (const char* c = buf; *c; c++) out.push_back(char16_t(static_cast<unsigned char>(*c)));
    return out;
}

// Measures with a copy of the font, so filling in the default face does not alter the font held in
// the glyph table. Without a label, font or face the width is 0.
float label_width(const FontDesc* font, const char16_t* label) {
    if (!label || !font) return 0;
    FontDesc copy = *font;
    if (!copy.face) copy.face = font_DefaultFace();
    if (!copy.face) return 0;
    return font_TextWidth(&copy, label, int32_t(glx_StringLength(label)));
}

int32_t chart_level(Bullet* b) { return ol_LevelIndex(b->level); }

}  // namespace

// The number counts from zero and start shifts it: number 2 with start 1, decimal form and
// separator 4 gives "(3)". The string is newly allocated and the caller releases it with
// glx_StringFree.
char16_t* ol_NumberLabel(int32_t number, int32_t form, int32_t separator, int32_t start) {
    std::u16string n = number_text(number + start, form);
    std::u16string s;
    switch (separator) {
    case 1: s = n + u"."; break;
    case 2: s = n + u":"; break;
    case 3: s = n + u")"; break;
    case 4: s = u"(" + n + u")"; break;
    case 5: s = n + u"}"; break;
    case 6: s = u"{" + n + u"}"; break;
    case 7: s = n + u"]"; break;
    case 8: s = u"[" + n + u"]"; break;
    case 9: s = n + u"--"; break;
    case 10: s = n + u" "; break;
    default: s = n; break;
    }
    return glx_StringTryCreate(s.data(), s.size());
}

// Asks the same two tables as entry_of but leaves out the default one, so false means that the
// level runs on default styling.
bool ol_LevelHasOwnStyle(SceneChart* c, Presentation* p, int32_t level) {
    int32_t i = ol_LevelIndex(level);
    if (c && c->kind == CHART_BULLETS && c->body && static_cast<BulletGlyph**>(c->body)[i]) return true;
    return p && p->glyphs && p->glyphs[i];
}

// Output pointers may be null when a value is not wanted. On -1 the label is null and the summed
// indent is set, but font, gap, colour and own indent stay untouched, so the caller must
// initialise them. Font and colour point into the glyph entry; only the label is the caller's own.
int ol_BulletForLevel(SceneChart* c, Presentation* p, int32_t level, int32_t number, char16_t** label,
                      const FontDesc** font, int32_t* gap, float* summed_indent, const GlxColor** color,
                      float* own_indent) {
    int32_t lv = ol_LevelIndex(level);
    if (summed_indent) {
        float sum = 0;
        // Indents add up from level 0 down to this one: entries of 10, 5 and 5 place level 2 at
        // 20. A level without an entry adds nothing.
        for (int32_t i = 0; i <= lv; i++)
            if (BulletGlyph* g = entry_of(c, p, i)) sum += g->indent;
        *summed_indent = sum;
    }
    BulletGlyph* g = entry_of(c, p, lv);
    if (label) *label = nullptr;
    if (!g) return -1;
    if (font) *font = &g->font;
    if (gap) *gap = g->spacing;
    if (color) *color = g->color;
    if (own_indent) *own_indent = g->indent;
    if (label) {
        if (g->kind == 0 && g->chars) *label = glx_StringTryDup(g->chars);
        else if (g->kind == 1) *label = ol_NumberLabel(number, g->number_format, g->separator, g->start);
    }
    return 0;
}

// Works in two passes, because the text edge of a level depends on its widest label, which is
// known only after the bullets have been measured. The first pass sets labels, tabs and hanging
// indents and gathers the widths; the second sets the final left indents.
void ol_LayoutChartBullets(SceneChart* c, Bullet* only, int notify) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return;
    Presentation* p = pres_Current();
    int32_t running[OL_LEVELS] = {}, widest_text[OL_LEVELS] = {}, widest_line[OL_LEVELS] = {};
    auto* bullets = static_cast<Ll2List*>(c->content);
    struct Done {
        Bullet* b;
        float indent;
    };
    std::vector<Done> done;
    for (Ll2Node* n = bullets->head; n; n = n->next) {
        auto* b = static_cast<Bullet*>(n->data);
        if (only && b != only) continue;
        if (!b || !b->text) continue;
        int32_t v = chart_level(b);
        char16_t* label = nullptr;
        const FontDesc* font = nullptr;
        int32_t gap = 0;
        float summed = 0;
        ol_BulletForLevel(c, p, v, running[v], &label, &font, &gap, &summed, nullptr, nullptr);
        // The sum is cut to whole units: a label 12.7 wide with a gap of 5 gives 17.
        int32_t s = int32_t(label_width(font, label) + float(gap));
        widest_text[v] = std::max(widest_text[v], s);
        ParaAttrs* pa = txt_ParaAttrsAt(b->text, 0, nullptr);
        if (pa) {
            ParaAttrs copy{};
            if (txt_ParaAttrsCopy(pa, &copy) == 0) {
                // The negative first indent pulls the label left of the text edge by exactly the
                // tab width, so the text after the label begins back on that edge.
                copy.bullet_tab = float(s);
                copy.first_indent = -float(s);
                copy.left_indent = summed;
                txt_SetParaFormat(b->text, &copy, 0, 1, 2);
                txt_ParaAttrsRelease(&copy);
            }
        }
        if (p) {
            if (OutlineLine* line = ol_FindLine(p, b); line && line->view) {
                // The line shows its label in the label's face at the
                // size of the line's font.
                FontDesc at{};
                if (font) at = *font;
                at.kept_name = nullptr;
                if (line->view->font_override) at.size = line->view->font_override->size;
                // An outline line takes a fixed gap of 5, not the gap of the level's style.
                int32_t s2 = int32_t(label_width(font ? &at : nullptr, label) + 5.0f);
                widest_line[v] = std::max(widest_line[v], s2);
                if (ParaAttrs* lp = line->view->para_override) {
                    lp->bullet_tab = float(s2);
                    lp->first_indent = -float(s2);
                }
            }
        }
        ColorValue cv{};
        pres_BulletMarkColor(p, entry_of(c, p, v), ol_LevelHasOwnStyle(c, p, v), &cv);
        if (label) bu_SetLabel(b->text, 0, label, int32_t(glx_StringLength(label)), &cv, font, 2, 0);
        else bu_SetLabel(b->text, 0, nullptr, 0, &cv, font, 2, 0);
        glx_StringFree(label);
        done.push_back({b, summed});
        // A bullet advances its own level and restarts the deeper ones: levels 0, 1, 1, 0, 1
        // receive the numbers 0, 0, 1, 1, 0.
        running[v]++;
        for (int32_t k = v + 1; k < OL_LEVELS; k++) running[k] = 0;
    }
    for (const Done& d : done) {
        int32_t v = chart_level(d.b);
        if (p)
            if (OutlineLine* line = ol_FindLine(p, d.b); line && line->view && line->view->para_override)
                line->view->para_override->left_indent = float(widest_line[v]);
        ParaAttrs* pa = txt_ParaAttrsAt(d.b->text, 0, nullptr);
        if (!pa) continue;
        ParaAttrs copy{};
        if (txt_ParaAttrsCopy(pa, &copy) != 0) continue;
        // With a summed indent of 20 and a widest label of 18, texts on this level start at 38; a
        // bullet whose own label takes 12 starts its label at 26 and still has its text at 38.
        copy.left_indent = d.indent + float(widest_text[v]);
        txt_SetParaFormat(d.b->text, &copy, 0, 1, notify ? 0 : 2);
        txt_ParaAttrsRelease(&copy);
    }
}

void ol_UpdateChartBullets(SceneChart* c) { ol_LayoutChartBullets(c, nullptr, 0); }
void ol_UpdateChartBulletsNotify(SceneChart* c) { ol_LayoutChartBullets(c, nullptr, 1); }
void ol_UpdateBullet(SceneChart* c, Bullet* b) { ol_LayoutChartBullets(c, b, 0); }
