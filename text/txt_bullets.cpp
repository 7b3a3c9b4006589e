// txt_bullets.cpp - the bullets page (the bullet style of one outline
// level) and the glyph chooser (the 256 characters of the bullet font).
//
// Every field that does not parse or is out of range shows a notice and
// falls back to the page's current value; nothing is stored then.
// Building the page or showing a level stores nothing and schedules no
// apply, so every apply comes from the user and every stored edit is
// announced: the outlines and the scenes' bullet charts take it at once.
#include "text/txt_pages.h"
#include "text/txt_layout.h"
#include "core/evt.h"
#include "core/status.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_dialog.h"
#include "kit/glx_object.h"
#include "kit/glx_window.h"
#include "kit/glx_resource_provider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// The largest indent the page takes, in points (far past the largest page).
constexpr double kBuMaxIndent = 32767.0;

namespace {
struct BulletPage {
    bool built = false;
    BulletPageHooks hooks{};
    int mode = 0, level = 0, kind = 0, format = 0, separator = 0, start = 1, spacing = 0;
    float indent = 0;
    uint8_t rgb[3] = {0, 0, 0};
    FontDesc font{};
    int chosen = 0, highlighted = 0;
    int suppress = 0, pending = 0;
    int source = 0;
    GlxChar* field[BU_FIELDS] = {};
    // What the user chose and the apply has not taken yet.
    int new_kind = 0, new_format = 0, new_separator = 0;
    uint8_t new_rgb[3] = {0, 0, 0};
    GlxTimer* timer = nullptr;
    TextRecord* preview_text = nullptr;
    TextView* preview = nullptr;
};
BulletPage g_bu;

struct Cells {
    bool built = false;
    TextRecord* text[256] = {};
    TextView* view[256] = {};
    FontFace* face = nullptr;   // the face the cells show (null: as made)
    int x = 0, y = 0, w = 16, h = 16;
} g_cells;

void redraw_chooser();   // the chooser's grid, when it exists (below)

// The chooser shows what the page shows: the cells in the level's bullet
// face, the frame on the level's glyph.  Showing a level's style changes
// nothing in the document, so the page's apply (which stores a changed
// glyph or face) does not run for it: the grid follows here.
void chooser_follow_page() {
    if (g_bu.font.face) gl_SetFace(g_bu.font.face);
    if (g_bu.kind == 1 && !g_bu.pending && g_bu.highlighted != g_bu.chosen) {
        g_bu.highlighted = g_bu.chosen;
        redraw_chooser();
    }
}

void notice(const char* tag) {
    if (g_bu.hooks.notice) g_bu.hooks.notice(tag);
}

// Out of memory the field keeps the text it showed.
void set_field(int f, const char* native) {
    GlxChar* made = glx_StringTryFromNative(native);
    if (!made) return;
    glx_StringFree(g_bu.field[f]);
    g_bu.field[f] = made;
}
void set_field_int(int f, long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", v);
    set_field(f, buf);
}

// Parses an integer field: 0 when it parsed, -1 when not.
int parse_int(int f, long* out) { return glx_Guard([&] { *out = bu_ParseIntText(g_bu.field[f]); }) ? 0 : -1; }

void schedule() {
    g_bu.pending = 1;
    if (g_bu.timer) {
        glx_TimerStop(g_bu.timer);
        glx_TimerStart(g_bu.timer);
    }
}

// The preview's label is three quarters of the preview's height (at least
// 1 point).
uint32_t preview_size() {
    return g_bu.preview ? uint32_t(std::max(1, int(g_bu.preview->frame_h * 3 / 4))) : 18u;
}

void show_style() {
    BulletStyleView s{};
    s.face = g_bu.font.face;
    s.size = g_bu.font.size;
    if (!g_bu.hooks.get_style || g_bu.hooks.get_style(g_bu.mode, g_bu.level, &s) != 0) {
        s.kind = g_bu.kind;
        s.spacing = g_bu.spacing;
        s.indent = g_bu.indent;
    }
    // A chart whose bullets of this level have paragraph level 0 shows
    // no bullet, whatever its style.
    if (g_bu.mode == 1 && g_bu.hooks.chart_para_level && g_bu.hooks.chart_para_level(g_bu.level) == 0) s.kind = 0;
    g_bu.suppress++;
    g_bu.kind = g_bu.new_kind = s.kind;
    g_bu.spacing = s.spacing;
    g_bu.indent = s.indent;
    std::copy(s.rgb, s.rgb + 3, g_bu.rgb);
    std::copy(s.rgb, s.rgb + 3, g_bu.new_rgb);
    if (s.face) font_DescSetFace(&g_bu.font, s.face);
    if (s.size) font_DescSetSize(&g_bu.font, s.size);
    g_bu.source = s.source;
    set_field_int(BU_FIELD_LEVEL, g_bu.level + 1);
    set_field_int(BU_FIELD_SPACING, g_bu.spacing);
    set_field_int(BU_FIELD_INDENT, long(g_bu.indent));
    set_field_int(BU_FIELD_SIZE, long(g_bu.font.size));
    if (g_bu.font.face) {
        if (GlxChar* name = glx_StringTryDup(g_bu.font.face->name)) {
            glx_StringFree(g_bu.field[BU_FIELD_FONT]);
            g_bu.field[BU_FIELD_FONT] = name;
        }
    }
    if (s.kind == 2) {
        g_bu.format = g_bu.new_format = s.format;
        g_bu.separator = g_bu.new_separator = s.separator;
        g_bu.start = s.start;
        set_field_int(BU_FIELD_START, s.start);
    } else if (s.kind == 1) {
        g_bu.chosen = s.glyph & 0xFF;
    }
    // The preview shows the label in the style's font and colour.
    if (g_bu.preview_text) {
        TextRecord* t = g_bu.preview_text;
        if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
        if (s.kind == 1) {
            GlxChar label[2] = {s.glyph, 0};
            txt_Insert(t, 0, label, 1, 0, 2);
        } else if (s.kind == 2) {
            // The number label is short ASCII (a few dozen characters at
            // most): widened in place, with no copy to fail.
            std::string n = bu_NumberLabel(s.format, s.separator, s.start);
            GlxChar label[64];
            if (n.size() < sizeof label / sizeof label[0]) {
                for (size_t i = 0; i < n.size(); i++) label[i] = GlxChar(static_cast<unsigned char>(n[i]));
                txt_Insert(t, 0, label, int32_t(n.size()), 0, 2);
            }
        }
        FontDesc f{};
        font_DescInit(g_bu.font.face ? g_bu.font.face : font_DefaultFace(), &f);
        f.size = preview_size();
        txt_SetFont(t, &f, 0, t->length, 2);
        ColorValue c{};
        pres_ColorSetRGB(&c, s.rgb[0], s.rgb[1], s.rgb[2]);
        txt_SetColor(t, &c, 0, t->length, 2);
        if (g_bu.preview) txt_ViewRelayout(g_bu.preview, 0);
    }
    g_bu.suppress--;
    chooser_follow_page();
}

void timer_fired(GlxTimer*, void*) { bu_Apply(); }
}  // namespace

std::string bu_NumberLabel(int format, int separator, long n) {
    std::string num;
    if (format == 1 || format == 2) {
        // Roman numerals for 1 to 3999; others in decimal.
        static const struct { int value; const char* text; } digits[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
        if (n >= 1 && n < 4000) {
            long v = n;
            for (const auto& d : digits)
                while (v >= d.value) {
                    num += d.text;
                    v -= d.value;
                }
            if (format == 2)
                for (char& c : num) c = char(c - 'A' + 'a');
        } else {
            num = std::to_string(n);
        }
    } else if (format == 3 || format == 4) {
        // Letters: A to Z, then AA, AB ...; 0 and below give no letter.
        for (long v = n; v > 0; v = (v - 1) / 26) num.insert(num.begin(), char((format == 3 ? 'A' : 'a') + (v - 1) % 26));
    } else {
        num = std::to_string(n);
    }
    static const char* const forms[11][2] = {{"", ""},  {"", "."},  {"", ":"},  {"", ")"}, {"(", ")"}, {"", "}"},
                                             {"{", "}"}, {"", "]"}, {"[", "]"}, {"", "--"}, {"", " "}};
    const auto& f = forms[std::clamp(separator, 0, 10)];
    return f[0] + num + f[1];
}

void bu_PageInit(const BulletPageHooks* hooks) {
    if (g_bu.built) return;
    g_bu.built = true;
    if (hooks) g_bu.hooks = *hooks;
    font_DescInit(font_DefaultFace(), &g_bu.font);
    for (int f = 0; f < BU_FIELDS; f++) set_field(f, "");
    set_field_int(BU_FIELD_START, 1);
    // Out of memory the page has no preview.
    g_bu.preview_text = txt_New();
    g_bu.preview = g_bu.preview_text ? txt_ViewNew(g_bu.preview_text, 2, 2, 60, 60) : nullptr;
    if (!g_bu.preview) {
        txt_Free(g_bu.preview_text);
        g_bu.preview_text = nullptr;
    } else {
        g_bu.preview->flags |= TV_BACKGROUND;
    }
    ParaAttrs* p = g_bu.preview_text ? txt_ParaAttrsAt(g_bu.preview_text, 0, nullptr) : nullptr;
    if (p) {
        p->first_indent = p->left_indent = p->right_indent = 0;
        p->justification = 2;
        p->space_above = -float(int(preview_size()) / 4);
    }
    if (glx_UiIsStarted()) {
        g_bu.timer = glx_TimerCreate();
        glx_TimerInit(g_bu.timer, 1, 0, false, timer_fired, nullptr);
    }
    show_style();
}

void bu_PageShutdown() {
    if (!g_bu.built) return;
    glx_TimerDestroy(g_bu.timer);
    for (GlxChar*& f : g_bu.field) glx_StringFree(f);
    txt_ViewFree(g_bu.preview);
    txt_Free(g_bu.preview_text);
    g_bu = BulletPage{};
}

void bu_SetMode(int mode) {
    g_bu.mode = mode ? 1 : 0;
    show_style();
}

const GlxChar* bu_PageField(int f) { return f >= 0 && f < BU_FIELDS ? g_bu.field[f] : nullptr; }

int bu_PageSetField(int f, const GlxChar* text) {
    if (f < 0 || f >= BU_FIELDS) return 0;
    GlxChar* made = glx_StringTryDup(text);
    if (text && !made) return QXDR_ERR_NOMEM;
    glx_StringFree(g_bu.field[f]);
    g_bu.field[f] = made;
    if (!g_bu.suppress) schedule();
    return 0;
}

void bu_PageSetKind(int kind) {
    g_bu.new_kind = std::clamp(kind, 0, 2);
    g_bu.pending = 1;
    bu_Apply();
}

void bu_PageSetFormat(int format, int separator) {
    g_bu.new_format = std::clamp(format, 0, 4);
    g_bu.new_separator = std::clamp(separator, 0, 10);
    g_bu.pending = 1;
    bu_Apply();
}

void bu_PageColor(uint8_t rgb[3]) { std::copy(g_bu.new_rgb, g_bu.new_rgb + 3, rgb); }

void bu_PageSetColor(int r, int g, int b) {
    g_bu.new_rgb[0] = uint8_t(r);
    g_bu.new_rgb[1] = uint8_t(g);
    g_bu.new_rgb[2] = uint8_t(b);
    g_bu.pending = 1;
    bu_Apply();
}

void bu_PageStep(int f, int up) {
    long v = 0;
    bool ok = parse_int(f, &v) == 0;
    switch (f) {
    case BU_FIELD_LEVEL:
        if (!ok) v = g_bu.level + 1;
        else if (up && v < 12) v++;
        else if (!up && v > 1) v--;
        break;
    case BU_FIELD_SIZE: {
        FontFace* face = g_bu.font.face;
        if (!ok) {
            v = up ? long(g_bu.font.size) : 0;
        } else if (face && face->sizes) {
            if (up) {
                for (int i = 0; i < face->size_count; i++)
                    if (face->sizes[i] > v) {
                        v = face->sizes[i];
                        break;
                    }
            } else {
                for (int i = face->size_count - 1; i >= 0; i--)
                    if (face->sizes[i] < v) {
                        v = face->sizes[i];
                        break;
                    }
            }
        }
        break;
    }
    case BU_FIELD_INDENT:
        if (!ok) v = long(g_bu.indent);
        else v += up ? 1 : -1;
        break;
    case BU_FIELD_SPACING:
    case BU_FIELD_START:
        if (!ok) v = f == BU_FIELD_SPACING ? g_bu.spacing : g_bu.start;
        else if (up) v++;
        else if (v > 0) v--;
        break;
    default:
        return;
    }
    // Out of memory the field keeps its number.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", v);
    GlxChar* s = glx_StringTryFromNative(buf);
    if (!s) return;
    bu_PageSetField(f, s);
    glx_StringFree(s);
}

void bu_Apply() {
    if (g_bu.timer) glx_TimerStop(g_bu.timer);
    if (!g_bu.pending) return;
    g_bu.pending = 0;
    int changed = 0;
    BulletStyleView s{};
    s.kind = g_bu.new_kind;
    if (g_bu.new_kind != g_bu.kind) {
        changed |= BU_CHANGED_KIND | (g_bu.new_kind == 2 ? BU_CHANGED_NUMBERING : BU_CHANGED_GLYPH);
        // The chart's paragraphs of this level show their bullet or not.
        if (g_bu.mode == 1 && g_bu.hooks.set_chart_para_level)
            g_bu.hooks.set_chart_para_level(g_bu.level, g_bu.new_kind == 0 ? 0 : 1);
    }
    if (g_bu.new_kind == 1 && g_bu.chosen != g_bu.highlighted) {
        g_bu.highlighted = g_bu.chosen;
        changed |= BU_CHANGED_GLYPH;
        redraw_chooser();   // the black frame moves to the new cell
    }
    if (g_bu.new_kind == 2) {
        if (g_bu.new_format != g_bu.format || g_bu.new_separator != g_bu.separator) changed |= BU_CHANGED_NUMBERING;
        long start = 0;
        bool arabic_or_roman = g_bu.new_format <= 2;
        if (parse_int(BU_FIELD_START, &start) != 0) {
            notice("BULLETS1000");
            set_field_int(BU_FIELD_START, g_bu.start);
            start = g_bu.start;
        } else if (start < 0) {
            notice("BULLETS1001");
            set_field_int(BU_FIELD_START, g_bu.start);
            start = g_bu.start;
        } else if (start == 0 && arabic_or_roman) {
            start = 1;
            set_field_int(BU_FIELD_START, 1);
        }
        if (start != g_bu.start) changed |= BU_CHANGED_NUMBERING;
        g_bu.start = int(start);
        g_bu.format = g_bu.new_format;
        g_bu.separator = g_bu.new_separator;
    }
    if (!std::equal(g_bu.new_rgb, g_bu.new_rgb + 3, g_bu.rgb)) {
        std::copy(g_bu.new_rgb, g_bu.new_rgb + 3, g_bu.rgb);
        changed |= BU_CHANGED_ATTRS;
    }
    long spacing = 0;
    if (parse_int(BU_FIELD_SPACING, &spacing) != 0) {
        notice("BULLETS1002");
        set_field_int(BU_FIELD_SPACING, g_bu.spacing);
    } else if (spacing < 0) {
        notice("TEXTATT1000");
        set_field_int(BU_FIELD_SPACING, g_bu.spacing);
    } else if (spacing != g_bu.spacing) {
        g_bu.spacing = int(spacing);
        changed |= BU_CHANGED_ATTRS;
    }
    double indent = 0;
    if (!glx_Guard([&] { indent = bu_ParseFloatText(g_bu.field[BU_FIELD_INDENT]); })) {
        notice("BULLETS1004");
        set_field_int(BU_FIELD_INDENT, long(g_bu.indent));
    } else if (!(std::fabs(indent) <= kBuMaxIndent)) {
        // Past any page (or not finite): no whole number of points holds it.
        notice("TEXTATT1000");
        set_field_int(BU_FIELD_INDENT, long(g_bu.indent));
    } else if (float(long(indent)) != g_bu.indent) {
        g_bu.indent = float(long(indent));
        changed |= BU_CHANGED_ATTRS;
    }
    long size = 0;
    if (parse_int(BU_FIELD_SIZE, &size) != 0) {
        notice("TEXTATT1001");
        set_field_int(BU_FIELD_SIZE, long(g_bu.font.size));
    } else if (size < 1) {
        notice("TEXTATT1000");
        set_field_int(BU_FIELD_SIZE, long(g_bu.font.size));
    } else if (uint32_t(size) != g_bu.font.size) {
        font_DescSetSize(&g_bu.font, uint32_t(size));
        changed |= BU_CHANGED_ATTRS;
    }
    FontFace* face = font_FindFaceOrDefault(g_bu.field[BU_FIELD_FONT]);
    if (face && face != g_bu.font.face) {
        font_DescSetFace(&g_bu.font, face);
        gl_SetFace(face);
        changed |= BU_CHANGED_ATTRS;
    }
    long level = 0;
    int new_level = -1;
    if (parse_int(BU_FIELD_LEVEL, &level) != 0) {
        notice("TEXTATT1001");
        set_field_int(BU_FIELD_LEVEL, g_bu.level + 1);
    } else if (level < 1 || level > 12) {
        notice("TEXTATT1000");
        set_field_int(BU_FIELD_LEVEL, g_bu.level + 1);
    } else if (level - 1 != g_bu.level) {
        new_level = int(level - 1);
    }
    if (!changed && new_level < 0) return;
    if (changed) {
        s.face = g_bu.font.face;
        s.size = g_bu.font.size;
        s.spacing = g_bu.spacing;
        s.indent = g_bu.indent;
        std::copy(g_bu.rgb, g_bu.rgb + 3, s.rgb);
        s.glyph = GlxChar(g_bu.chosen);
        s.format = g_bu.format;
        s.separator = g_bu.separator;
        s.start = g_bu.start;
        g_bu.kind = g_bu.new_kind;
        if (g_bu.hooks.set_style) g_bu.hooks.set_style(g_bu.mode, g_bu.level, &s, changed, 1);
    }
    if (new_level >= 0) g_bu.level = new_level;
    show_style();
}

int bu_PageLevel() { return g_bu.level; }
int bu_PageMode() { return g_bu.mode; }
int bu_PageFormat() { return g_bu.format; }
int bu_PageSeparator() { return g_bu.separator; }

void bu_ShowBulletLevel(int level) {
    if (!g_bu.built || g_bu.mode != 1 || level < 0 || level > 11 || level == g_bu.level) return;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", level + 1);
    GlxChar* s = glx_StringTryFromNative(buf);
    if (!s) return;   // out of memory the page keeps the level it showed
    bu_PageSetField(BU_FIELD_LEVEL, s);
    glx_StringFree(s);
}
int bu_PageKind() { return g_bu.kind; }
TextView* bu_PreviewView() { return g_bu.preview; }

void bu_PreviewBackground(unsigned rgb[3]) {
    static const unsigned colours[3][3] = {{65535, 55704, 55704}, {55704, 65535, 55704}, {55704, 55704, 65535}};
    int i = std::clamp(g_bu.source, 0, 2);
    for (int k = 0; k < 3; k++) rgb[k] = colours[i][k];
}

void bu_ChooseGlyph(int index) {
    g_bu.chosen = index & 0xFF;
    schedule();
}
int bu_ChosenGlyph() { return g_bu.chosen; }
int bu_HighlightedGlyph() { return g_bu.highlighted; }

// ---- the glyph chooser --------------------------------------------------------------------------
namespace {
void place_cell(int i) {
    int W = g_cells.w / 16, H = g_cells.h / 16;
    int col = i % 16, row = i / 16;
    TextView* v = g_cells.view[i];
    txt_ViewMove(v, float(g_cells.x + 4 + col * W), float(g_cells.y + g_cells.h - H + 4 - row * H), float(W - 2),
                 float(H - 2), 0, 0, 0);
    uint32_t size = uint32_t(std::max(1, (H - 2) * 3 / 4));
    TextRecord* t = g_cells.text[i];
    txt_SetSize(t, size, 0, t->length, 2);
    ParaAttrs* p = txt_ParaAttrsAt(t, 0, nullptr);
    if (p) p->space_above = -float(int(size) / 4);
    txt_ViewRelayout(v, 0);
}
}  // namespace

int gl_BuildChooser() {
    if (g_cells.built) return 0;
    for (int i = 0; i < 256; i++) {
        TextRecord* t = txt_New();
        GlxChar c = glx_CharFromNative(static_cast<unsigned char>(i));
        TextView* v = t && (i == 0 || txt_Insert(t, 0, &c, 1, 0, 2) == 1) ? txt_ViewNew(t, 0, 0, 16, 16) : nullptr;
        if (!v) {
            // Out of memory: the cells made so far go, the chooser stays unbuilt.
            txt_Free(t);
            for (int k = 0; k < i; k++) {
                txt_ViewFree(g_cells.view[k]);
                txt_Free(g_cells.text[k]);
                g_cells.view[k] = nullptr;
                g_cells.text[k] = nullptr;
            }
            return QXDR_ERR_NOMEM;
        }
        g_cells.text[i] = t;
        ParaAttrs* p = txt_ParaAttrsAt(t, 0, nullptr);
        if (p) {
            p->first_indent = p->left_indent = p->right_indent = 0;
            p->justification = 2;
        }
        v->flags |= TV_BACKGROUND;
        g_cells.view[i] = v;
    }
    g_cells.built = true;
    gl_PlaceCells(0, 0, 16 * 24, 16 * 24);
    return 0;
}

void gl_PlaceCells(int x, int y, int width, int height) {
    g_cells.x = x;
    g_cells.y = y;
    g_cells.w = width;
    g_cells.h = height;
    for (int i = 0; g_cells.built && i < 256; i++) place_cell(i);
}

int gl_CellAt(float x, float y) {
    for (int i = 0; g_cells.built && i < 256; i++)
        if (txt_ViewContains(g_cells.view[i], x, y)) return i;
    return -1;
}

TextView* gl_Cell(int i) { return g_cells.built && i >= 0 && i < 256 ? g_cells.view[i] : nullptr; }

void gl_SetFace(FontFace* face) {
    if (!g_cells.built || !face || face == g_cells.face) return;
    g_cells.face = face;
    for (int i = 0; i < 256; i++) {
        txt_SetFace(g_cells.text[i], face, 0, g_cells.text[i]->length, 2);
        txt_ViewRelayout(g_cells.view[i], 0);
    }
    redraw_chooser();
}

void gl_DrawCells() {
    if (!g_cells.built) return;
    glx_StateSave();
    for (int i = 0; i < 256; i++) txt_ViewDraw(g_cells.view[i], nullptr);
    // Only the highlighted glyph's cell is framed.
    gl_DrawCellFrame(g_bu.highlighted & 0xFF, 1);
    glx_StateRestore();
}

void gl_DrawCellFrame(int index, int on) {
    if (index < 0 || index > 255) return;
    int W = g_cells.w / 16, H = g_cells.h / 16;
    glx_StateSave();
    if (on) {
        glx_StateSetColor(glx_ColorBlack());
    } else {
        GlxColor grey{};
        glx_ColorSetRGB(&grey, 52428, 52428, 52428);
        glx_StateSetColor(glx_ColorShared(&grey));
    }
    glx_StateSetLineWidth(2);
    glx_DrawNewPath();
    glx_DrawRectPath(g_cells.x + 3 + (index % 16) * W, g_cells.y + g_cells.h - H + 3 - (index / 16) * H, W, H);
    glx_DrawStrokePath();
    glx_StateSetLineWidth(1);
    glx_StateRestore();
}

// ---- the chooser's dialog -------------------------------------------------------------------------
// "GL_DIALOG" of "glyphs.vr" holds "GL_CHARS", an item of the class
// "GL_CLASS": it draws the grid in its own rectangle and picks the cell
// under a click.
namespace {
GlxDialog* g_chooser = nullptr;
GlxDialogItem* g_chars = nullptr;
GlxClass* g_gl_class = nullptr;
// The chooser's entry on the event bus (one chooser per process).
EventHandler g_turn_page[1] = {};

void place_in_item(GlxDialogItem* item) {
    if (g_cells.w != item->rect.w || g_cells.h != item->rect.h || g_cells.x != 0 || g_cells.y != 0)
        gl_PlaceCells(0, 0, item->rect.w, item->rect.h);
}

void gl_ItemDraw(GlxDialogItem* item) {
    place_in_item(item);
    glx_StateSave();
    // The whole grid afresh: a frame drawn round the cell highlighted
    // before goes with the ground under it.
    glx_StateSetColor(glx_ItemGetColor(item, GLX_ITEM_COLOR_BACKGROUND));
    glx_DrawFillRect(item->rect.x, item->rect.y, item->rect.w, item->rect.h);
    glx_StateTranslate(item->rect.x, item->rect.y);
    gl_DrawCells();
    glx_StateRestore();
}

int gl_ItemPress(GlxDialogItem* item, GlxInputEvent* e) {
    if (e->type != GLX_INPUT_BUTTON_DOWN) return 1;
    place_in_item(item);
    int cell = gl_CellAt(float(e->x), float(e->y));
    if (cell >= 0) {
        if (g_chooser) glx_DialogClose(g_chooser);
        bu_ChooseGlyph(cell);
    }
    return 1;
}

void redraw_chooser() {
    if (g_chars) glx_ItemInvalidate(g_chars);
}
}  // namespace

void gl_RegisterClass() {
    if (g_gl_class) return;
    g_gl_class = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, gl_ItemDraw>(g_gl_class);
    glx_ClassSet<GLX_M_BUTTON_DOWN, gl_ItemPress>(g_gl_class);
    glx_ClassSetName(g_gl_class, "GL_CLASS");
}

GlxDialog* gl_ChooserDialog() { return g_chooser; }

GlxDialog* gl_OpenChooser(const GlxWindow* owner) {
    if (!g_chooser) {
        gl_RegisterClass();
        gl_BuildChooser();
        chooser_follow_page();
        GlxResId root = glx_ResOpenFile("glyphs.vr");
        if (!root) return nullptr;
        GlxObject* o = glx_ObjectLoadNamed(root, "GL_DIALOG");
        glx_ResCloseFile(root);
        if (!o || !glx_ObjectIsA(o, glx_DialogClass)) return nullptr;
        g_chooser = reinterpret_cast<GlxDialog*>(o);
        g_chars = glx_DialogFindItemNamed(g_chooser, "GL_CHARS");
        if (g_chars) place_in_item(g_chars);
        g_turn_page[0] = EventHandler{.registered = 0, .priority = 0, .category = 36, .code = 0,
                                      .subject = nullptr, .context = nullptr};
        evt_register(g_turn_page, 1, gl_CloseOnEvent);
    }
    // The chooser belongs above the window it was asked from: asked from a
    // window that stays on top (the attributes notebook), it stays on top
    // as well, or it would open behind that window.
    if (owner) {
        GlxWindow* w = &g_chooser->window;
        const unsigned flags = glx_WindowGetFlags(w);
        const bool on_top = glx_WindowGetFlags(owner) & GLX_WINDOW_STAY_ON_TOP;
        const unsigned want = on_top ? flags | GLX_WINDOW_STAY_ON_TOP : flags & ~unsigned(GLX_WINDOW_STAY_ON_TOP);
        if (want != flags) glx_WindowSetFlags(w, want);
    }
    glx_DialogOpen(g_chooser);
    glx_WindowRaise(&g_chooser->window);
    return g_chooser;
}

void gl_CloseChooser() {
    if (g_chooser && glx_WindowIsOpen(&g_chooser->window)) glx_DialogClose(g_chooser);
}

int gl_CloseOnEvent(EventRecord*) {
    gl_CloseChooser();
    return 1;
}

void gl_DestroyChooser() {
    if (!g_chooser) return;
    if (g_turn_page[0].registered) evt_unregister(g_turn_page, 1);
    glx_ObjectDestroy(&g_chooser->window.object);
    g_chooser = nullptr;
    g_chars = nullptr;
}
