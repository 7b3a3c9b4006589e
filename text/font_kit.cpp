// font_kit.cpp - the kit font driver, the fixed-metric driver and the
// PostScript helpers of text output.
//
// The kit driver measures with the installed scalable font of the face
// (kit/glx_scalable.h): every metric is the font's design metric times the
// point size, so layout never depends on the screen.  It draws through the
// kit drawing port with the kit font of the same family at the same size
// in drawing units, placing every character at the advance the layout
// measured, so screen and paper agree.  A face whose family resolves to no
// installed font measures with the fixed metrics below, never with an
// unrelated font.  Its outline slots give the scalable font's glyph
// outlines placed as the width measures them.
//
// PostScript names the standard base-35 font of the face's family and
// style (font_StandardPsName), which every PostScript interpreter knows.
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_font.h"
#include "kit/glx_scalable.h"
#include "core/qxdr_container.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// ---- PostScript sinks -------------------------------------------------------------------
void ps_Write(PsSink* sink, const char* text) {
    if (sink && sink->write && text) sink->write(sink->data, text, std::strlen(text));
}

void ps_Printf(PsSink* sink, const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0 && sink && sink->write) sink->write(sink->data, buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

void ps_WriteText(PsSink* sink, const GlxChar* chars, int32_t count, const GlxChar* encoding) {
    if (sink && sink->write_text) {
        sink->write_text(sink->text_data, chars, count, encoding);
        return;
    }
    std::string s = "(";
    for (int32_t i = 0; i < count; i++) {
        GlxChar c = chars[i];
        if (c > 0xFF) c = 0xA0;
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", unsigned(c));
            s += oct;
        } else {
            s += char(c);
        }
    }
    s += ")";
    if (sink && sink->write) sink->write(sink->data, s.data(), s.size());
}

int t1_DownloadPageFonts(PsSink*) { return 0; }

// ---- standard PostScript names ------------------------------------------------------------
namespace {
struct PsFamily {
    const char* names[8];        // family names (lower case) of this standard family
    const char* ps[4];           // plain, italic, bold, bold-italic
};
const PsFamily kPsFamilies[] = {
    {{"helvetica", "arial", "swiss 721", "liberation sans", "nimbus sans", "arimo", nullptr, nullptr},
     {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique"}},
    {{"helvetica narrow", "arial narrow", "swiss 721 narrow", "liberation sans narrow", "nimbus sans narrow", nullptr, nullptr, nullptr},
     {"Helvetica-Narrow", "Helvetica-Narrow-Oblique", "Helvetica-Narrow-Bold", "Helvetica-Narrow-BoldOblique"}},
    {{"times", "times new roman", "dutch 801", "liberation serif", "nimbus roman", "tinos", nullptr, nullptr},
     {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"}},
    {{"courier", "courier new", "liberation mono", "nimbus mono ps", "cousine", nullptr, nullptr, nullptr},
     {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"}},
    {{"symbol", "symbol set", "standard symbols ps", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"Symbol", "Symbol", "Symbol", "Symbol"}},
    {{"dingbats", "zapf dingbats", "itc zapf dingbats", "d050000l", nullptr, nullptr, nullptr, nullptr},
     {"ZapfDingbats", "ZapfDingbats", "ZapfDingbats", "ZapfDingbats"}},
    {{"palatino", "zapf calligraphic 801", "p052", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"Palatino-Roman", "Palatino-Italic", "Palatino-Bold", "Palatino-BoldItalic"}},
    {{"bookman", "itc bookman", "urw bookman", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"Bookman-Light", "Bookman-LightItalic", "Bookman-Demi", "Bookman-DemiItalic"}},
    {{"avantgarde", "itc avant garde", "urw gothic", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"AvantGarde-Book", "AvantGarde-BookOblique", "AvantGarde-Demi", "AvantGarde-DemiOblique"}},
    {{"new century schlbk", "century schoolbook", "c059", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"NewCenturySchlbk-Roman", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Bold", "NewCenturySchlbk-BoldItalic"}},
    {{"zapf chancery", "itc zapf chancery", "z003", nullptr, nullptr, nullptr, nullptr, nullptr},
     {"ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic"}},
};

int style_index(uint32_t style) {
    switch (style & 3u) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

std::string lower(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) c = char(std::tolower((unsigned char)c));
    return r;
}
}  // namespace

static bool font_PsFamilyKnown(const char* family) {
    std::string f = lower(family);
    for (const PsFamily& p : kPsFamilies)
        for (const char* n : p.names)
            if (n && f == n) return true;
    return false;
}

std::string font_StandardPsName(const char* family, uint32_t style) {
    std::string f = lower(family);
    int si = style_index(style);
    for (const PsFamily& p : kPsFamilies)
        for (const char* n : p.names)
            if (n && f == n) return p.ps[si];
    // Families with no standard counterpart: by their look, else Helvetica.
    const PsFamily* fallback = &kPsFamilies[0];
    if (f.find("mono") != std::string::npos) fallback = &kPsFamilies[3];
    else if (f.find("sans") == std::string::npos &&
             (f.find("serif") != std::string::npos || f.find("roman") != std::string::npos))
        fallback = &kPsFamilies[2];
    return fallback->ps[si];
}

// ---- the fixed-metric driver ------------------------------------------------------------
// Widths in ems: a blank 0.25, characters from U+3000 on 1.0, "W" and "M"
// 0.75, "i", "l" and "." 0.25, every other character 0.5; ascent 0.8,
// descent 0.2, no kerning.
namespace {
float fixed_em(GlxChar c) {
    if (c == ' ') return 0.25f;
    if (c >= 0x3000) return 1.0f;
    if (c == 'W' || c == 'M') return 0.75f;
    if (c == 'i' || c == 'l' || c == '.') return 0.25f;
    return 0.5f;
}
float fixed_TextWidth(FontDesc* d, const GlxChar* chars, int32_t count) {
    if (!chars) return 0;
    if (count == 0)
        while (chars[count]) count++;
    float w = 0;
    for (int32_t i = 0; i < count; i++) w += fixed_em(chars[i]);
    return w * float(d->size);
}
float fixed_LineHeight(FontDesc* d) { return float(d->size); }
float fixed_MaxWidth(FontDesc* d) { return float(d->size); }
float fixed_Ascent(FontDesc* d) { return 0.8f * float(d->size); }
float fixed_Descent(FontDesc* d) { return 0.2f * float(d->size); }

uint32_t common_SetStyle(FontDesc* d, uint32_t v) {
    if (v & 4u) d->style |= (v & ~4u);
    else if (v & 8u) d->style &= ~(v & ~8u);
    else d->style = v;
    d->style &= 3u;
    return d->style;
}
uint32_t common_SetSize(FontDesc* d, uint32_t s) {
    if (s < 3) s = 3;
    if (s > 792) s = 792;
    d->size = s;
    return s;
}

void fixed_Draw(FontDesc* d, const GlxChar* chars, int32_t count) {
    std::vector<double> adv(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; i++) adv[size_t(i)] = fixed_em(chars[i]) * d->size;
    glx_DrawShowTextAdvances(chars, size_t(count), adv.data(), 0);
}
// The advances of every piece's characters in one array, and the kit's
// pieces over it.
template <typename Advance>
void draw_pieces(const FontTextPiece* pieces, int32_t count, Advance advance) {
    if (!pieces || count <= 0) return;
    size_t total = 0;
    for (int32_t k = 0; k < count; k++) total += size_t(pieces[k].count > 0 ? pieces[k].count : 0);
    std::vector<double> adv(total);
    std::vector<GlxTextPiece> run(static_cast<size_t>(count));
    size_t at = 0;
    for (int32_t k = 0; k < count; k++) {
        size_t n = size_t(pieces[k].count > 0 ? pieces[k].count : 0);
        for (size_t i = 0; i < n; i++) adv[at + i] = advance(pieces[k].chars[i]);
        run[size_t(k)] = GlxTextPiece{pieces[k].chars, n, adv.data() + at, pieces[k].x, pieces[k].y};
        at += n;
    }
    glx_DrawShowTextPieces(run.data(), run.size());
}
void fixed_DrawPieces(FontDesc* d, const FontTextPiece* pieces, int32_t count) {
    draw_pieces(pieces, count, [d](GlxChar c) { return fixed_em(c) * d->size; });
}
void fixed_DrawVertical(FontDesc* d, const GlxChar* chars, int32_t count) {
    std::vector<double> adv(size_t(count > 0 ? count : 0), -double(d->size));
    glx_DrawShowTextAdvances(chars, size_t(count), adv.data(), 2);
}
void fixed_PsShow(PsSink* job, FontDesc* d, const GlxChar* chars, int32_t count) {
    // Printing has no failure road of its own: out of memory the face
    // prints under the standard family of an empty name.
    char* name = glx_StringTryToNative(d->face->name);
    ps_Printf(job, "/%s findfont %d scalefont setfont\n",
              font_StandardPsName(name ? name : "", d->style).c_str(), int(d->size));
    glx_MemFree(name);
    ps_WriteText(job, chars, count, d->face ? d->face->printer_encoding : nullptr);
    ps_Write(job, " SH\n");
}
}  // namespace

const FontDriverOps fixedfont_Ops = {
    .driver_name = "fixed",
    .draw_text = fixed_Draw,
    .draw_text_vertical = fixed_DrawVertical,
    .outline_path = nullptr,
    .outline_path_vertical = nullptr,
    .text_width = fixed_TextWidth,
    .line_height = fixed_LineHeight,
    .max_char_width = fixed_MaxWidth,
    .ascent = fixed_Ascent,
    .descent = fixed_Descent,
    .kern_pair = nullptr,
    .ps_show = fixed_PsShow,
    .ps_show_vertical = fixed_PsShow,
    .set_style = common_SetStyle,
    .set_size = common_SetSize,
    .copy_face_data = nullptr,
    .free_face_data = nullptr,
    .menu_font = nullptr,
    .open_driver = nullptr,
    .close_driver = nullptr,
    .draw_text_pieces = fixed_DrawPieces,
};

// ---- the kit font driver ------------------------------------------------------------------
namespace {
// The scalable font of a description: the chosen style, falling back as
// the face's names do (bold-italic, italic, bold, plain).
const GlxScalable* kit_Scalable(FontDesc* d) {
    auto* k = static_cast<KitFaceData*>(d->face->driver_data);
    int si = style_index(d->style);
    if (k && k->scalable_known[si]) return static_cast<const GlxScalable*>(k->scalable[si]);
    // Out of memory the face measures with the fixed metrics this once and
    // is looked up again next time.
    char* name = glx_StringTryToNative(d->face->name);
    if (!name) return nullptr;
    const GlxScalable* f = glx_ScalableFind(name, d->style & 1u, (d->style & 2u) ? 1 : 0);
    glx_MemFree(name);
    if (k) {
        k->scalable[si] = f;
        k->scalable_known[si] = 1;
    }
    return f;
}

const GlxFont* kit_Bind(FontDesc* d) {
    auto* k = static_cast<KitFaceData*>(d->face->driver_data);
    if (!k) return glx_FontDefault();
    if (k->bound_font && k->bound_style == d->style && k->bound_size == d->size) return k->bound_font;
    const GlxChar* name = k->kit_name[style_index(d->style)];
    if (!name) name = k->kit_name[0];
    // Out of memory the kit's default font draws this once; nothing is
    // remembered.
    char* native = glx_StringTryToNative(name);
    if (!native && name) return glx_FontDefault();
    char buf[400];
    std::snprintf(buf, sizeof buf, "%s-%u", native ? native : "", unsigned(d->size));
    glx_MemFree(native);
    k->bound_font = glx_FontFindNative(buf);
    k->bound_style = d->style;
    k->bound_size = d->size;
    k->companion = nullptr;
    return k->bound_font;
}

float kit_TextWidth(FontDesc* d, const GlxChar* chars, int32_t count) {
    const GlxScalable* f = kit_Scalable(d);
    if (!f) return fixed_TextWidth(d, chars, count);
    return float(glx_ScalableWidth(f, chars, size_t(count)) * d->size);
}
float kit_Ascent(FontDesc* d) {
    const GlxScalable* f = kit_Scalable(d);
    return f ? float(glx_ScalableAscent(f) * d->size) : fixed_Ascent(d);
}
float kit_Descent(FontDesc* d) {
    const GlxScalable* f = kit_Scalable(d);
    return f ? float(glx_ScalableDescent(f) * d->size) : fixed_Descent(d);
}
float kit_LineHeight(FontDesc* d) { return kit_Ascent(d) + kit_Descent(d); }
float kit_MaxWidth(FontDesc* d) {
    const GlxScalable* f = kit_Scalable(d);
    return f ? float(glx_ScalableMaxAdvance(f) * d->size) : fixed_MaxWidth(d);
}
float kit_Kern(FontDesc* d, GlxChar a, GlxChar b) {
    const GlxScalable* f = kit_Scalable(d);
    return f ? float(glx_ScalableKern(f, a, b) * d->size) : 0.0f;
}

// ---- glyph outlines ----
// A run's outline: each character's glyph from the scalable font, scaled
// to the size, placed at its pen position (advances and kerning as the
// width measures them), y upwards from the baseline at the run's origin.
// The path record is the drawing model's (elements on the kit allocator,
// each closepath carrying its subpath's start point).
struct OutlineBuild {
    std::vector<PathElement> el;
    double scale, dx, dy;   // font units to points, the glyph's pen position
    float sx = 0, sy = 0;   // the current subpath's start
};
void ob_move(void* u, double x, double y) {
    auto* b = static_cast<OutlineBuild*>(u);
    PathElement e{};
    e.type = 1;
    e.x = b->sx = float(b->dx + x * b->scale);
    e.y = b->sy = float(b->dy + y * b->scale);
    b->el.push_back(e);
}
void ob_line(void* u, double x, double y) {
    auto* b = static_cast<OutlineBuild*>(u);
    PathElement e{};
    e.type = 2;
    e.x = float(b->dx + x * b->scale);
    e.y = float(b->dy + y * b->scale);
    b->el.push_back(e);
}
void ob_curve(void* u, double x1, double y1, double x2, double y2, double x, double y) {
    auto* b = static_cast<OutlineBuild*>(u);
    PathElement e{};
    e.type = 3;
    e.x1 = float(b->dx + x1 * b->scale);
    e.y1 = float(b->dy + y1 * b->scale);
    e.x2 = float(b->dx + x2 * b->scale);
    e.y2 = float(b->dy + y2 * b->scale);
    e.x = float(b->dx + x * b->scale);
    e.y = float(b->dy + y * b->scale);
    b->el.push_back(e);
}
void ob_close(void* u) {
    auto* b = static_cast<OutlineBuild*>(u);
    PathElement e{};
    e.type = 4;
    e.x = b->sx;
    e.y = b->sy;
    b->el.push_back(e);
}

PathRecord* outline_run(FontDesc* d, const GlxChar* chars, int32_t count, bool vertical) {
    const GlxScalable* f = kit_Scalable(d);
    if (!f || !chars || count <= 0) return nullptr;
    OutlineBuild b;
    b.scale = double(d->size);
    b.dx = b.dy = 0;
    GlxOutlineSink sink{ob_move, ob_line, ob_curve, ob_close, &b};
    double line = (glx_ScalableAscent(f) + glx_ScalableDescent(f)) * d->size;
    for (int32_t i = 0; i < count; i++) {
        if (vertical) {
            // Upright characters stand one below the other, each line
            // height lower, their ascent below the run's origin.
            b.dx = 0;
            b.dy = -(double(i) * line) - glx_ScalableAscent(f) * d->size;
        }
        glx_ScalableOutline(f, chars[i], &sink);
        if (!vertical) {
            b.dx += glx_ScalableAdvance(f, chars[i]) * d->size;
            if (i + 1 < count) b.dx += glx_ScalableKern(f, chars[i], chars[i + 1]) * d->size;
        }
    }
    if (b.el.empty()) return nullptr;
    auto* p = static_cast<PathRecord*>(glx_MemTryAllocZeroed(sizeof(PathRecord)));
    if (!p) return nullptr;
    p->elements = static_cast<PathElement*>(glx_MemTryAlloc(sizeof(PathElement) * b.el.size()));
    if (!p->elements) {
        glx_MemFree(p);
        return nullptr;
    }
    std::memcpy(p->elements, b.el.data(), sizeof(PathElement) * b.el.size());
    p->capacity = p->length = uint32_t(b.el.size());
    return p;
}
PathRecord* kit_OutlinePath(FontDesc* d, const GlxChar* chars, int32_t count) {
    return outline_run(d, chars, count, false);
}
PathRecord* kit_OutlinePathVertical(FontDesc* d, const GlxChar* chars, int32_t count) {
    if (count > 0 && txt_IsSidewaysChar(chars[0])) {
        // A sideways run turns a quarter clockwise, as it is drawn.
        PathRecord* p = outline_run(d, chars, count, false);
        if (p)
            for (uint32_t i = 0; i < p->length; i++) {
                PathElement& e = p->elements[i];
                float t;
                t = e.x; e.x = e.y; e.y = -t;
                t = e.x1; e.x1 = e.y1; e.y1 = -t;
                t = e.x2; e.x2 = e.y2; e.y2 = -t;
            }
        return p;
    }
    return outline_run(d, chars, count, true);
}

void kit_Draw(FontDesc* d, const GlxChar* chars, int32_t count) {
    if (count <= 0) return;
    const GlxScalable* f = kit_Scalable(d);
    std::vector<double> adv(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++)
        adv[size_t(i)] = f ? glx_ScalableAdvance(f, chars[i]) * d->size : fixed_em(chars[i]) * d->size;
    glx_StateSetFont(kit_Bind(d));
    glx_Guard([&] { glx_DrawShowTextAdvances(chars, size_t(count), adv.data(), 0); });
}

// A line's pieces: every piece's advances looked up at once (one lock of
// the font table per piece, not per character), into buffers kept from
// call to call (a line is drawn for every view, every time).
void kit_DrawPieces(FontDesc* d, const FontTextPiece* pieces, int32_t count) {
    if (count <= 0 || !pieces) return;
    const GlxScalable* f = kit_Scalable(d);
    glx_StateSetFont(kit_Bind(d));
    if (!f) {
        glx_Guard([&] { draw_pieces(pieces, count, [d](GlxChar c) { return fixed_em(c) * d->size; }); });
        return;
    }
    glx_Guard([&] {
        static thread_local std::vector<double> adv;
        static thread_local std::vector<GlxTextPiece> run;
        size_t total = 0;
        for (int32_t k = 0; k < count; k++) total += size_t(pieces[k].count > 0 ? pieces[k].count : 0);
        adv.resize(total);
        run.resize(size_t(count));
        const double size = d->size;
        size_t at = 0;
        for (int32_t k = 0; k < count; k++) {
            size_t n = size_t(pieces[k].count > 0 ? pieces[k].count : 0);
            glx_ScalableAdvances(f, pieces[k].chars, n, adv.data() + at);
            for (size_t i = 0; i < n; i++) adv[at + i] *= size;
            run[size_t(k)] = GlxTextPiece{pieces[k].chars, n, adv.data() + at, pieces[k].x, pieces[k].y};
            at += n;
        }
        glx_DrawShowTextPieces(run.data(), run.size());
    });
}

void kit_DrawVertical(FontDesc* d, const GlxChar* chars, int32_t count) {
    if (count <= 0) return;
    glx_StateSetFont(kit_Bind(d));
    GlxChar first = chars[0];
    if (txt_IsSidewaysChar(first)) {
        glx_StateSave();
        glx_StateRotate(-90.0);
        glx_Guard([&] { kit_Draw(d, chars, count); });
        glx_StateRestore();
        return;
    }
    float lh = kit_LineHeight(d), mw = kit_MaxWidth(d);
    if (first == 0x3001 || first == 0x3002 || first == 0xFE51 || first == 0xFF61 || first == 0xFF64)
        glx_DrawRelMoveInt(int(mw / 2), int(lh / 2));
    else if (first == 0x30A3 || first == 0x30A9 || first == 0xFF68 || first == 0xFF6B)
        glx_DrawRelMoveInt(int(mw / 3), 0);
    std::vector<double> adv(size_t(count), -double(lh));
    glx_DrawShowTextAdvances(chars, size_t(count), adv.data(), 2);
}

void font_FillPsNames(KitFaceData* k, const char* native);

std::string kit_PsName(FontDesc* d) {
    auto* k = static_cast<KitFaceData*>(d->face->driver_data);
    if (k && !k->ps_known) {
        // Out of memory the name is empty this once and made again next time.
        char* family = glx_StringTryToNative(d->face->name);
        if (family || !d->face->name) {
            try {
                font_FillPsNames(k, family ? family : "");
            } catch (const std::bad_alloc&) {
            }
            glx_MemFree(family);
        }
        bool all = true;
        for (int i = 0; i < 4; i++) all = all && k->ps_name[i];
        if (all) {
            k->ps_known = 1;
        } else {
            for (GlxChar*& n : k->ps_name) {
                glx_StringFree(n);
                n = nullptr;
            }
        }
    }
    const GlxChar* n = k ? k->ps_name[style_index(d->style)] : nullptr;
    if (!n && k) n = k->ps_name[0];
    char* native = glx_StringTryToNative(n);
    std::string s = native ? native : "";
    glx_MemFree(native);
    return s;
}

void kit_PsShow(PsSink* job, FontDesc* d, const GlxChar* chars, int32_t count) {
    std::string name = kit_PsName(d);
    if (name.empty()) return;
    ps_Printf(job, "/%s findfont %d scalefont setfont\n", name.c_str(), int(d->size));
    ps_WriteText(job, chars, count, d->face ? d->face->printer_encoding : nullptr);
    ps_Write(job, " SH\n");
}

void kit_PsShowVertical(PsSink* job, FontDesc* d, const GlxChar* chars, int32_t count) {
    std::string name = kit_PsName(d);
    if (name.empty() || count <= 0) return;
    ps_Printf(job, "/%s findfont %d scalefont setfont\n", name.c_str(), int(d->size));
    GlxChar first = chars[0];
    if (txt_IsSidewaysChar(first)) {
        ps_Write(job, "-90 rotate\n");
        ps_WriteText(job, chars, count, d->face ? d->face->printer_encoding : nullptr);
        ps_Write(job, " SH\n90 rotate\n");
        return;
    }
    float lh = kit_LineHeight(d), mw = kit_MaxWidth(d);
    if (first == 0x3001 || first == 0x3002 || first == 0xFE51 || first == 0xFF61 || first == 0xFF64)
        ps_Printf(job, "%g %g rmoveto ", mw / 2, lh / 2);
    else if (first == 0x30A3 || first == 0x30A9 || first == 0xFF68 || first == 0xFF6B)
        ps_Printf(job, "%g %g rmoveto ", mw / 3, 0.0);
    ps_Printf(job, "CRP pop %g /_VSP load", -lh);
    ps_WriteText(job, chars, count, d->face ? d->face->printer_encoding : nullptr);
    ps_Write(job, " CS\n");
}

void kit_FreeFaceData(void* data);

void* kit_CopyFaceData(void* data) {
    if (!data) return nullptr;
    auto* src = static_cast<KitFaceData*>(data);
    auto* k = static_cast<KitFaceData*>(glx_MemTryAllocZeroed(sizeof(KitFaceData)));
    if (!k) return nullptr;
    k->ps_known = src->ps_known;
    for (int i = 0; i < 4; i++) {
        k->kit_name[i] = glx_StringTryDup(src->kit_name[i]);
        k->ps_name[i] = glx_StringTryDup(src->ps_name[i]);
        if ((src->kit_name[i] && !k->kit_name[i]) || (src->ps_name[i] && !k->ps_name[i])) {
            kit_FreeFaceData(k);
            return nullptr;
        }
    }
    return k;
}

void kit_FreeFaceData(void* data) {
    if (!data) return;
    auto* k = static_cast<KitFaceData*>(data);
    for (int i = 0; i < 4; i++) {
        glx_StringFree(k->kit_name[i]);
        glx_StringFree(k->ps_name[i]);
    }
    glx_MemFree(k);
}

const GlxFont* kit_MenuFont(FontFace*) { return glx_FontDefault(); }
}  // namespace

static void font_FillKitNames(KitFaceData* k, const char* native);

KitFaceData* font_KitFaceNames(const GlxChar* name) {
    auto* k = static_cast<KitFaceData*>(glx_MemTryAllocZeroed(sizeof(KitFaceData)));
    if (!k) return nullptr;
    char* native = glx_StringTryToNative(name);
    if (!native && name) {
        glx_MemFree(k);
        return nullptr;
    }
    // The names are built in std::strings: out of memory there the
    // half-made record is freed and the answer is null.
    try {
        font_FillKitNames(k, native ? native : "");
    } catch (const std::bad_alloc&) {
        glx_MemFree(native);
        kit_FreeFaceData(k);
        return nullptr;
    }
    glx_MemFree(native);
    for (int i = 0; i < 4; i++)
        if (!k->kit_name[i]) {
            kit_FreeFaceData(k);
            return nullptr;
        }
    return k;
}

// The kit names of the four styles of a family; a name that cannot be
// made is left null.
static void font_FillKitNames(KitFaceData* k, const char* native) {
    std::string family = native;
    // The kit draws with the installed family the name resolves to.
    std::string kit_family = family;
    if (const char* c = glx_ScalableClassicFamily(family.c_str())) kit_family = c;
    static const char* const kStyles[4] = {"", "italic", "bold", "bold-italic"};
    for (int i = 0; i < 4; i++) {
        std::string kit = "family:" + kit_family + "-face:" + kStyles[i];
        k->kit_name[i] = glx_StringTryFromNative(kit.c_str());
    }
}

// The standard PostScript names of the four styles of a family; a name
// that cannot be made is left null.
namespace {
void font_FillPsNames(KitFaceData* k, const char* native) {
    // A classic name knows its standard family; any other family prints as
    // the standard family of the installed font it resolves to.
    std::string ps_family = native;
    if (!font_PsFamilyKnown(ps_family.c_str()))
        if (const GlxScalable* f = glx_ScalableFind(ps_family.c_str(), 0, 0)) ps_family = glx_ScalableFamily(f);
    for (int i = 0; i < 4; i++) {
        uint32_t style = uint32_t(i == 1 ? 2 : i == 2 ? 1 : i);
        if (!k->ps_name[i])
            k->ps_name[i] = glx_StringTryFromNative(font_StandardPsName(ps_family.c_str(), style).c_str());
    }
}
}  // namespace

const FontDriverOps kitfont_Ops = {
    .driver_name = "",
    .draw_text = kit_Draw,
    .draw_text_vertical = kit_DrawVertical,
    .outline_path = kit_OutlinePath,
    .outline_path_vertical = kit_OutlinePathVertical,
    .text_width = kit_TextWidth,
    .line_height = kit_LineHeight,
    .max_char_width = kit_MaxWidth,
    .ascent = kit_Ascent,
    .descent = kit_Descent,
    .kern_pair = kit_Kern,
    .ps_show = kit_PsShow,
    .ps_show_vertical = kit_PsShowVertical,
    .set_style = common_SetStyle,
    .set_size = common_SetSize,
    .copy_face_data = kit_CopyFaceData,
    .free_face_data = kit_FreeFaceData,
    .menu_font = kit_MenuFont,
    .open_driver = nullptr,
    .close_driver = nullptr,
    .draw_text_pieces = kit_DrawPieces,
};
