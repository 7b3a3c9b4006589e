// glx_scalable.cpp - scalable fonts over fontconfig and FreeType.
//
// Every font is opened once with FreeType and kept with its advances,
// which are read unscaled (design units / units per em) so that widths
// never depend on a screen resolution or on hinting.  Advances are cached
// in blocks of 256 characters made on first use.
#include "kit/glx_scalable.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Resolves font names to installed scalable fonts and answers their metrics, advances, kerning and
// glyph outlines in fractions of the em. glx_ScalableFind maps a classic or installed name to a
// family, has fontconfig name the file, opens it with FreeType and caches the answer under the
// name and style asked for. The measuring calls then work from that handle, filling its advance
// blocks as characters are met. The caches, the family list and the use of FreeType faces are
// guarded by one mutex. Outlines are collected under it and replayed to the caller's sink after it
// is released.
struct GlxScalable {
    // The family is the resolved one, so a font asked for as "Arial" may say "Liberation Sans"
    // here.
    std::string family, ps_name, file;
    FT_Face face = nullptr;
    // Apart from upem, which is in design units, these are fractions of the em; descent is a
    // positive depth.
    double upem = 1000, ascent = 0, descent = 0, max_advance = 0;
    // One slot for each high byte of a character, null until a character of that block is
    // measured.
    std::vector<std::unique_ptr<float[]>> blocks = std::vector<std::unique_ptr<float[]>>(256);
};

namespace {
// Not recursive: the helpers that touch the shared state expect it held, and the public functions
// take it. Calling a locking public function with it held would deadlock.
std::mutex g_mutex;
FT_Library g_ft = nullptr;
// Maps name and style as asked to a font owned by g_store, or to null for a lookup that failed.
std::map<std::string, GlxScalable*> g_cache;
// Nothing is removed from here, and growing the vector moves only the owning pointers, so handles
// given to callers stay valid.
std::vector<std::unique_ptr<GlxScalable>> g_store;
// Sorted and free of duplicates after its one reading, then left unchanged, so pointers to its
// strings can be handed out.
std::vector<std::string> g_families;
bool g_families_read = false;

// Classic names and the installed families that share their metrics, in
// order of preference.
struct Classic { const char* name; const char* families[4]; };
const Classic kClassics[] = {
    {"Arial", {"Liberation Sans", "Nimbus Sans", "Arimo", nullptr}},
    {"Helvetica", {"Nimbus Sans", "Liberation Sans", "Arimo", nullptr}},
    {"Swiss 721", {"Nimbus Sans", "Liberation Sans", "Arimo", nullptr}},
    {"Helvetica Narrow", {"Nimbus Sans Narrow", "Liberation Sans Narrow", nullptr, nullptr}},
    {"Swiss 721 Narrow", {"Nimbus Sans Narrow", "Liberation Sans Narrow", nullptr, nullptr}},
    {"Arial Narrow", {"Liberation Sans Narrow", "Nimbus Sans Narrow", nullptr, nullptr}},
    {"Times", {"Nimbus Roman", "Liberation Serif", "Tinos", nullptr}},
    {"Times New Roman", {"Liberation Serif", "Nimbus Roman", "Tinos", nullptr}},
    {"Dutch 801", {"Nimbus Roman", "Liberation Serif", "Tinos", nullptr}},
    {"Courier", {"Nimbus Mono PS", "Liberation Mono", "Cousine", nullptr}},
    {"Courier New", {"Liberation Mono", "Nimbus Mono PS", "Cousine", nullptr}},
    {"Symbol", {"Standard Symbols PS", nullptr, nullptr, nullptr}},
    {"Symbol Set", {"Standard Symbols PS", nullptr, nullptr, nullptr}},
    {"Dingbats", {"D050000L", nullptr, nullptr, nullptr}},
    {"Zapf Dingbats", {"D050000L", nullptr, nullptr, nullptr}},
    {"ITC Zapf Dingbats", {"D050000L", nullptr, nullptr, nullptr}},
    {"Palatino", {"P052", nullptr, nullptr, nullptr}},
    {"Zapf Calligraphic 801", {"P052", nullptr, nullptr, nullptr}},
    {"Bookman", {"URW Bookman", nullptr, nullptr, nullptr}},
    {"ITC Bookman", {"URW Bookman", nullptr, nullptr, nullptr}},
    {"AvantGarde", {"URW Gothic", nullptr, nullptr, nullptr}},
    {"ITC Avant Garde", {"URW Gothic", nullptr, nullptr, nullptr}},
    {"New Century Schlbk", {"C059", nullptr, nullptr, nullptr}},
    {"Century Schoolbook", {"C059", nullptr, nullptr, nullptr}},
    {"Zapf Chancery", {"Z003", nullptr, nullptr, nullptr}},
    {"ITC Zapf Chancery", {"Z003", nullptr, nullptr, nullptr}},
};

void read_families() {
    if (g_families_read) return;
    // Set before the work, so an empty answer from fontconfig is kept and not asked for again.
    g_families_read = true;
    FcInit();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    for (int i = 0; fs && i < fs->nfont; i++) {
        FcChar8* fam = nullptr;
        // Index 0 takes only the first family name of each font; its other names are not listed.
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            g_families.emplace_back(reinterpret_cast<const char*>(fam));
    }
    if (fs) FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // Different fonts can give the same first name. Sorting puts equal names side by side for
    // unique and gives the order that the binary search in installed needs.
    std::sort(g_families.begin(), g_families.end());
    g_families.erase(std::unique(g_families.begin(), g_families.end()), g_families.end());
}

// The match is exact, case included, unlike the classic names: "arial" finds its row in kClassics,
// but "liberation sans" does not find "Liberation Sans".
bool installed(const std::string& family) {
    read_families();
    return std::binary_search(g_families.begin(), g_families.end(), family);
}

const char* classic_family(const char* name) {
    for (const Classic& c : kClassics) {
        if (strcasecmp(c.name, name) != 0) continue;
        for (const char* f : c.families)
            if (f && installed(f)) {
                // Returns the text held in g_families, which outlives the call.
                for (const std::string& s : g_families)
                    if (s == f) return s.c_str();
            }
        // The first row with the name decides. With none of its families installed the answer is
        // null, and glx_ScalableFind then tries the name itself as an installed family.
        return nullptr;
    }
    return nullptr;
}

// The file of an installed family in the given style, through fontconfig.
bool match_file(const std::string& family, int bold, int italic, std::string* file, int* index) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults filled in.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m) return false;
    FcChar8* fam = nullptr;
    FcChar8* path = nullptr;
    // FcFontMatch returns the nearest font it has, which may be of another family, so the family
    // is compared before the file is accepted. The style is not compared: a family without a bold
    // may answer with another weight.
    bool ok = FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch &&
              FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch &&
              strcasecmp(reinterpret_cast<const char*>(fam), family.c_str()) == 0;
    // The path string belongs to m, so it is copied out before m is destroyed.
    if (ok) {
        *file = reinterpret_cast<const char*>(path);
        // A font collection holds several faces in one file; the index says which, and 0 is the
        // first.
        if (FcPatternGetInteger(m, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(m);
    return ok;
}

GlxScalable* open_font(const std::string& family, int bold, int italic) {
    std::string file;
    int index = 0;
    if (!match_file(family, bold, italic, &file, &index)) return nullptr;
    // The FreeType library is started by the first font opened and shared by the later ones.
    if (!g_ft && FT_Init_FreeType(&g_ft) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(g_ft, file.c_str(), index, &face) != 0) return nullptr;
    // Every metric is divided by the units per em, so a face reporting zero is refused along with
    // bitmap-only faces.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto f = std::make_unique<GlxScalable>();
    f->family = family;
    f->file = file;
    f->face = face;
    // FreeType answers null for a face without a PostScript name; that becomes an empty string.
    const char* ps = FT_Get_Postscript_Name(face);
    f->ps_name = ps ? ps : "";
    f->upem = face->units_per_EM;
    f->ascent = std::max(0.0, face->ascender / f->upem);
    // FreeType's descender is normally negative, below the baseline. With 1000 units per em, -212
    // becomes 0.212; a positive one is clamped to 0.
    f->descent = std::max(0.0, -face->descender / f->upem);
    f->max_advance = face->max_advance_width / f->upem;
    // Symbol faces may have no Unicode charmap; their first charmap is then selected so that
    // lookups by the face's own codes work.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    g_store.push_back(std::move(f));
    return g_store.back().get();
}

// A dingbats or symbol face keeps its glyphs at its own codes; characters
// of the private range F0xx map onto them the same way.
FT_UInt glyph_of(FT_Face face, GlxChar ch) {
    FT_UInt g = FT_Get_Char_Index(face, ch);
    // For example 0x41 is tried again as 0xF041. If that fails too the result is glyph 0, the
    // face's missing-glyph shape, which callers measure and draw like any other.
    if (!g && ch < 0x100) g = FT_Get_Char_Index(face, 0xF000 + ch);
    return g;
}
}  // namespace

const GlxScalable* glx_ScalableFind(const char* family, int bold, int italic) {
    if (!family) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Bold italic Arial gives "Arial|bi" and the plain one "Arial|". The name is kept as typed, so
    // another spelling in case gets its own entry.
    std::string key = std::string(family) + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    std::string real;
    // Classic names go first, so a listed substitute is preferred even where a family of the asked
    // name is installed.
    if (const char* c = classic_family(family)) real = c;
    else if (installed(family)) real = family;
    GlxScalable* f = real.empty() ? nullptr : open_font(real, bold, italic);
    // A null is stored as well, so a missing font costs one search and not one for each request.
    g_cache[key] = f;
    return f;
}

// These readers need no lock: open_font sets the fields before the handle is given out, and
// nothing here changes them later.
const char* glx_ScalableFamily(const GlxScalable* f) { return f ? f->family.c_str() : ""; }
const char* glx_ScalablePsName(const GlxScalable* f) { return f ? f->ps_name.c_str() : ""; }
const char* glx_ScalableFile(const GlxScalable* f) { return f ? f->file.c_str() : ""; }
double glx_ScalableAscent(const GlxScalable* f) { return f ? f->ascent : 0; }
double glx_ScalableDescent(const GlxScalable* f) { return f ? f->descent : 0; }
double glx_ScalableMaxAdvance(const GlxScalable* f) { return f ? f->max_advance : 0; }

namespace {
// The advance of a character (g_mutex held).
double advance_held(GlxScalable* f, GlxChar ch) {
    // The high byte picks the block and the low byte the slot: 0x20AC is slot 0xAC of block 0x20.
    // The 256 blocks reach up to 0xFFFF.
    auto& block = f->blocks[ch >> 8];
    if (!block) {
        block = std::make_unique<float[]>(256);
        // -1 marks a slot not read yet, since 0 is a proper width for a combining mark.
        for (int i = 0; i < 256; i++) block[i] = -1;
    }
    float& a = block[ch & 0xFF];
    if (a < 0) {
        FT_Fixed adv = 0;
        FT_UInt g = glyph_of(f->face, ch);
        // FT_LOAD_NO_SCALE makes the advance come in design units, so 600 at 1000 units per em
        // gives 0.6. A failed read counts as 0 and is kept.
        if (FT_Get_Advance(f->face, g, FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
        a = float(adv / f->upem);
    }
    return a;
}
}  // namespace

double glx_ScalableAdvance(const GlxScalable* cf, GlxChar ch) {
    if (!cf) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The const is cast away because measuring may fill the font's cache; the lock covers that
    // write.
    return advance_held(const_cast<GlxScalable*>(cf), ch);
}

void glx_ScalableAdvances(const GlxScalable* cf, const GlxChar* chars, size_t count, double* out) {
    if (!out) return;
    if (!cf || !chars) {
        // Without a font or text the output is still filled, so the caller never reads unset
        // numbers.
        std::fill(out, out + count, 0.0);
        return;
    }
    // Locked once for the whole run rather than for each character.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = 0; i < count; i++) out[i] = advance_held(const_cast<GlxScalable*>(cf), chars[i]);
}

double glx_ScalableKern(const GlxScalable* f, GlxChar left, GlxChar right) {
    if (!f || !FT_HAS_KERNING(f->face)) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    FT_Vector k{};
    // The result is a correction to add to the left character's advance: -80 units at 1000 per em
    // gives -0.08, drawing the pair closer.
    if (FT_Get_Kerning(f->face, glyph_of(f->face, left), glyph_of(f->face, right),
                       FT_KERNING_UNSCALED, &k) != 0)
        return 0;
    return k.x / f->upem;
}

double glx_ScalableWidth(const GlxScalable* f, const GlxChar* chars, size_t count) {
    if (!f || !chars) return 0;
    // A count of 0 means text ended by a zero character, so the array must have one in that case.
    if (count == 0)
        while (chars[count]) count++;
    double w = 0;
    // A plain sum of advances, without kerning. glx_ScalableAdvance takes the lock for each
    // character, so it must not be held here.
    for (size_t i = 0; i < count; i++) w += glx_ScalableAdvance(f, chars[i]);
    return w;
}

int glx_ScalableFamilyCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    read_families();
    return int(g_families.size());
}

const char* glx_ScalableFamilyAt(int i) {
    std::lock_guard<std::mutex> lock(g_mutex);
    read_families();
    // Indexes follow the sorted order; one out of range gives null, which can end a caller's loop.
    return i >= 0 && size_t(i) < g_families.size() ? g_families[i].c_str() : nullptr;
}

const char* glx_ScalableClassicFamily(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null both for a name not in the table and for one with no listed family installed.
    return classic_family(name);
}

// ---- glyph outlines ------------------------------------------------------------------------
namespace {
// One piece of an outline in 1-point units: 'M', 'L', 'C' (three points)
// or 'Z'.
struct Piece {
    char op;
    double p[6];
};
struct Collect {
    std::vector<Piece> pieces;
    double scale;           // 1 / units per em
    // FreeType's callbacks pass no start point, so it is remembered here for ft_conic.
    double x = 0, y = 0;    // the current point
    bool open = false;
};

// FreeType reports no end of a contour. The close is therefore added when the next contour begins,
// and once more after the last one.
void close_open(Collect* c) {
    if (c->open) c->pieces.push_back({'Z', {}});
    c->open = false;
}
int ft_move(const FT_Vector* to, void* user) {
    auto* c = static_cast<Collect*>(user);
    close_open(c);
    c->x = to->x * c->scale;
    c->y = to->y * c->scale;
    c->pieces.push_back({'M', {c->x, c->y}});
    c->open = true;
    // Zero lets FT_Outline_Decompose go on; any other value would stop it.
    return 0;
}
int ft_line(const FT_Vector* to, void* user) {
    auto* c = static_cast<Collect*>(user);
    c->x = to->x * c->scale;
    c->y = to->y * c->scale;
    c->pieces.push_back({'L', {c->x, c->y}});
    return 0;
}
int ft_cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
    auto* c = static_cast<Collect*>(user);
    double s = c->scale;
    c->x = to->x * s;
    c->y = to->y * s;
    c->pieces.push_back({'C', {a->x * s, a->y * s, b->x * s, b->y * s, c->x, c->y}});
    return 0;
}
// A quadratic piece as the cubic with the same curve.
int ft_conic(const FT_Vector* ctl, const FT_Vector* to, void* user) {
    auto* c = static_cast<Collect*>(user);
    double s = c->scale;
    double qx = ctl->x * s, qy = ctl->y * s, ex = to->x * s, ey = to->y * s;
    // Each cubic control point lies two thirds of the way from an end to the quadratic's control
    // point. With x at 0, control 3 and end 6, they fall at 2 and 4.
    double x1 = c->x + 2.0 / 3.0 * (qx - c->x), y1 = c->y + 2.0 / 3.0 * (qy - c->y);
    double x2 = ex + 2.0 / 3.0 * (qx - ex), y2 = ey + 2.0 / 3.0 * (qy - ey);
    // The current point moves only now, because the control points above were worked out from the
    // old one.
    c->x = ex;
    c->y = ey;
    c->pieces.push_back({'C', {x1, y1, x2, y2, ex, ey}});
    return 0;
}
}  // namespace

// The pieces of the last outline, kept per thread (cleared, the storage
// kept) so that text of many glyphs does not allocate them for each.
static thread_local std::vector<Piece> t_pieces;

int glx_ScalableOutline(const GlxScalable* f, GlxChar ch, const GlxOutlineSink* sink) {
    if (!f || !f->face || !sink) return -1;
    Collect c;
    // Taken while in use: an outline asked for from a sink gets its own.
    c.pieces = std::move(t_pieces);
    c.pieces.clear();
    // Returns the storage on every way out, failures included. An outline drawn from inside a sink
    // may have left its own buffer, so the larger is kept. Declared after c, it is destroyed
    // first, while c still exists.
    struct GiveBack {
        Collect* c;
        ~GiveBack() {
            if (c->pieces.capacity() > t_pieces.capacity()) t_pieces = std::move(c->pieces);
        }
    } give_back{&c};
    c.scale = 1.0 / f->upem;
    {
        // A face has one glyph slot, overwritten by the next load, so loading and reading it stay
        // under one lock. The lock ends before the sink is called, so a sink may use this module's
        // functions without deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        FT_Face face = f->face;
        FT_UInt g = glyph_of(face, ch);
        if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return -1;
        // Other glyph formats, such as bitmaps, have no contours to walk.
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
        // At most a piece a point and a close a contour: one allocation.
        const FT_Outline& outline = face->glyph->outline;
        c.pieces.reserve(size_t(std::max(0, int(outline.n_points))) + size_t(std::max(0, int(outline.n_contours))) + 1);
        // Zeroed so that its shift and delta leave the coordinates unchanged.
        FT_Outline_Funcs funcs{};
        funcs.move_to = ft_move;
        funcs.line_to = ft_line;
        funcs.conic_to = ft_conic;
        funcs.cubic_to = ft_cubic;
        // A failure here returns before the sink has been called, so it never receives part of a
        // glyph.
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &c) != 0) return -1;
        close_open(&c);
    }
    // A sink may leave out callbacks it does not need. A blank glyph such as a space calls none
    // and still returns 0.
    for (const Piece& p : c.pieces) {
        switch (p.op) {
        case 'M': if (sink->move_to) sink->move_to(sink->data, p.p[0], p.p[1]); break;
        case 'L': if (sink->line_to) sink->line_to(sink->data, p.p[0], p.p[1]); break;
        case 'C':
            if (sink->curve_to) sink->curve_to(sink->data, p.p[0], p.p[1], p.p[2], p.p[3], p.p[4], p.p[5]);
            break;
        default: if (sink->close) sink->close(sink->data); break;
        }
    }
    return 0;
}
