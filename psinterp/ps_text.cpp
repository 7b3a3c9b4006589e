// ps_text.cpp - fonts and string widths: `makefont` and `scalefont`
// (a font's entries copied with its matrix multiplied) and `.fontwidth`,
// which the prologue's stringwidth calls: the installed scalable font
// that the font's name stands for, measured in its design units, or an
// estimate of half an em a character when no such font is here.
//
// Programs measure strings to centre or right-align them and to place the
// marks around them, so the widths are what keeps those marks where the
// program meant them.  Text is drawn as its glyphs' outlines: `.textpath`
// adds them to the current path (ps_graphics.cpp), through ps_FontFace,
// or, for a Type 1 font program in the file, through ps_Type1Glyph, which
// runs the charstrings `eexec` read from the program's encrypted part.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/glx_scalable.h"
#include "psinterp/ps_core.h"

#define NEED(n) \
    if (p->otop < uint32_t(n)) return ps_OpError(p, PSERR_STACKUNDERFLOW)
#define FAIL(code) return ps_OpError(p, code)

namespace {
// Family and style of a PostScript font name: "Times-BoldItalic" is Times,
// bold and italic; the family part is spelt as the kit's classic names
// are ("NewCenturySchlbk" as "New Century Schlbk").
void parse_font_name(const std::string& full, std::string* family, int* bold, int* italic) {
    // A subset of a font embedded from a PDF file is named with six
    // capitals and a plus sign before the font's own name.
    std::string name = full;
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name = name.substr(7);
    size_t dash = name.find('-');
    *family = name.substr(0, dash);
    std::string style = dash == std::string::npos ? "" : name.substr(dash + 1);
    for (char& c : style) c = char(std::tolower(static_cast<unsigned char>(c)));
    *bold = style.find("bold") != std::string::npos || style.find("demi") != std::string::npos ||
            style.find("black") != std::string::npos || style.find("heavy") != std::string::npos;
    *italic = style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos;
    static const struct {
        const char* ps;
        const char* family;
    } kSpelt[] = {{"NewCenturySchlbk", "New Century Schlbk"}, {"ZapfDingbats", "Zapf Dingbats"},
                  {"ZapfChancery", "Zapf Chancery"}, {"Symbol", "Symbol"}};
    for (const auto& s : kSpelt)
        if (*family == s.ps) *family = s.family;
    if (style.find("narrow") != std::string::npos) *family += " Narrow";
}

// The installed face of a family as a PostScript name spells it, without
// its spaces ("DejaVuSerif" for DejaVu Serif), when the name itself is no
// family the kit knows.
const GlxScalable* find_face(const std::string& family, int bold, int italic) {
    if (const GlxScalable* f = glx_ScalableFind(family.c_str(), bold, italic)) return f;
    auto squeeze = [](const char* text) {
        std::string out;
        for (const char* c = text; *c; ++c)
            if (*c != ' ') out += char(std::tolower(static_cast<unsigned char>(*c)));
        return out;
    };
    const std::string want = squeeze(family.c_str());
    if (want.empty()) return nullptr;
    for (int i = 0, n = glx_ScalableFamilyCount(); i < n; ++i) {
        const char* installed = glx_ScalableFamilyAt(i);
        if (installed && squeeze(installed) == want) return glx_ScalableFind(installed, bold, italic);
    }
    return nullptr;
}

// The text of a name or string value of a font dictionary entry.
bool entry_text(const PsObject* v, std::string* out) {
    if (!v) return false;
    if (ps_Type(*v) == PS_NAME) {
        *out = v->v.name;
        return true;
    }
    if (ps_Type(*v) == PS_STRING) {
        out->assign(reinterpret_cast<const char*>(ps_StringData(v)), ps_Len(*v));
        return true;
    }
    return false;
}

const PsObject* font_entry(const PsObject* font, const char* key) {
    PsObject k = ps_MakeName(key, false);
    return ps_DictLookup(font, &k);
}

bool matrix_of(const PsObject& o, double m[6]);

// The font's matrix from glyph space in 1000ths of an em: its FontMatrix,
// which maps 1000 units to the em in the fonts of type 1; a font of type
// 42 (TrueType) draws its glyphs one unit to the em, with the identity
// for its matrix.
void font_matrix(const PsObject* font, double m[6]) {
    const double unit[6] = {0.001, 0, 0, 0.001, 0, 0};
    for (int i = 0; i < 6; ++i) m[i] = unit[i];
    const PsObject* fm = font_entry(font, "FontMatrix");
    double given[6];
    if (fm && matrix_of(*fm, given))
        for (int i = 0; i < 6; ++i) m[i] = given[i];
    const PsObject* type = font_entry(font, "FontType");
    if (type && ps_Type(*type) == PS_INTEGER && type->v.i == 42)
        for (int i = 0; i < 4; ++i) m[i] *= 0.001;
}

// The installed face a font stands for (or null).  A font copied under a
// new name (re-encoded) keeps the name of the font it was found as
// (FaceName, set by the prologue's findfont).
const GlxScalable* named_face(const PsObject* font, int* bold, int* italic) {
    std::string name, family;
    *bold = *italic = 0;
    if (entry_text(font_entry(font, "FaceName"), &name) || entry_text(font_entry(font, "FontName"), &name)) {
        parse_font_name(name, &family, bold, italic);
        return find_face(family, *bold, *italic);
    }
    return nullptr;
}

// string font .fontwidth wx wy: the width of the string in the font, in
// user space (the font's matrix applied to its width in 1000ths of an em).
int op_fontwidth(PsProcess* p) {
    if (p->otop < 2) FAIL(PSERR_STACKUNDERFLOW);
    PsObject &str = ps_Top(p, 1), &font = ps_Top(p);
    if (ps_Type(str) != PS_STRING || !ps_IsDictLike(font)) FAIL(PSERR_TYPECHECK);
    double m[6];
    font_matrix(&font, m);
    uint32_t n = ps_Len(str);
    if (!ps_ChargeWork(n / 16 + 1)) return 1;
    const unsigned char* bytes = ps_StringData(&str);
    std::u16string chars(n, u' ');
    for (uint32_t i = 0; i < n; ++i) chars[i] = char16_t(bytes[i]);   // Latin-1
    int bold = 0, italic = 0;
    const GlxScalable* f = named_face(&font, &bold, &italic);
    double ems = f ? glx_ScalableWidth(f, reinterpret_cast<const GlxChar*>(chars.data()), n) : 0.5 * n;
    // A font with its own charstrings measures by their widths.
    PsObject std_key = ps_MakeName("StandardEncoding", false);
    const PsObject* standard = ps_LookupName(p, &std_key, nullptr);
    double w = 0, sum = 0;
    if (ps_Type1Glyph(&font, 0, standard, nullptr, &w)) {
        if (!ps_ChargeWork(n * 4)) return 1;
        for (uint32_t i = 0; i < n; ++i) {
            ps_Type1Glyph(&font, bytes[i], standard, nullptr, &w);
            sum += w;
        }
        ems = sum / 1000;
    }
    double wx = ems * 1000 * m[0], wy = ems * 1000 * m[1];
    if (!std::isfinite(wx) || !std::isfinite(wy)) FAIL(PSERR_UNDEFINEDRESULT);
    ps_ObjectUnref(&str);
    ps_ObjectUnref(&font);
    ps_Top(p, 1) = ps_MakeReal(float(wx));
    ps_Top(p) = ps_MakeReal(float(wy));
    return 1;
}
// The six numbers of a matrix operand, or false.
bool matrix_of(const PsObject& o, double m[6]) {
    if (ps_Type(o) != PS_ARRAY || ps_Len(o) != 6) return false;
    const PsObject* e = ps_ArrayData(&o);
    for (int i = 0; i < 6; ++i) {
        if (!ps_IsNumber(e[i])) return false;
        m[i] = ps_Num(e[i]);
    }
    return true;
}

// A new font: the entries of `font` with its matrix followed by t.
int make_font(PsProcess* p, const double t[6]) {
    PsObject& font = ps_Top(p, 1);
    if (!ps_IsDictLike(font)) FAIL(PSERR_TYPECHECK);
    double m[6] = {0.001, 0, 0, 0.001, 0, 0};
    const PsObject* fm = font_entry(&font, "FontMatrix");
    if (fm) matrix_of(*fm, m);
    double r[6] = {m[0] * t[0] + m[1] * t[2], m[0] * t[1] + m[1] * t[3], m[2] * t[0] + m[3] * t[2],
                   m[2] * t[1] + m[3] * t[3], m[4] * t[0] + m[5] * t[2] + t[4], m[4] * t[1] + m[5] * t[3] + t[5]};
    for (double v : r)
        if (!std::isfinite(v)) FAIL(PSERR_UNDEFINEDRESULT);
    // The font is only read: its entries are copied in place, with the
    // work a snapshot of them would have charged too.
    uint32_t count = uint32_t(static_cast<PsDictBody*>(font.b.body)->count);
    if (!ps_ChargeWork(count / 16 + count / 4 + 1)) return 1;
    PsObject copy = ps_MakeDict();
    ps_DictEach(
        &font,
        [](void* ctx, PsObject* key, PsObject* value) {
            PsObject k = *key, v = *value;
            ps_ObjectRef(&k);
            ps_ObjectRef(&v);
            ps_DictDefine(static_cast<PsObject*>(ctx), &k, &v);
            return true;
        },
        &copy);
    PsObject key = ps_MakeName("FontMatrix", false);
    PsObject mat = ps_MakeArray(6);
    PsObject* e = ps_ArrayData(&mat);
    for (int i = 0; i < 6; ++i) e[i] = ps_MakeReal(float(r[i]));
    ps_DictDefine(&copy, &key, &mat);
    ps_PopN(p, 2);
    ps_Push(p, copy);
    return 1;
}
// font matrix makefont → font'
int op_makefont(PsProcess* p) {
    if (p->otop < 2) FAIL(PSERR_STACKUNDERFLOW);
    double t[6];
    if (!matrix_of(ps_Top(p), t)) FAIL(PSERR_TYPECHECK);
    return make_font(p, t);
}
// font scale scalefont → font'
int op_scalefont(PsProcess* p) {
    if (p->otop < 2) FAIL(PSERR_STACKUNDERFLOW);
    if (!ps_IsNumber(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    double s = ps_Num(ps_Top(p));
    const double t[6] = {s, 0, 0, s, 0, 0};
    return make_font(p, t);
}

// ---- Type 1 font programs ----------------------------------------------------------------------
// The encrypted part of a Type 1 font (eexec, key 55665) holds its
// private dictionary: the Subrs and CharStrings, each a charstring
// encrypted again (key 4330, lenIV bytes of salt).  The interpreter does
// not run that part as a program; it decrypts it and reads the two tables
// out of it, and `.textpath` draws each glyph by running its charstring.

// Bytes after the eexec or charstring decryption with `key`, the first
// `skip` (salt) left out.
std::string t1_decrypt(const unsigned char* d, size_t n, uint16_t key, size_t skip) {
    std::string out;
    out.reserve(n);
    uint16_t r = key;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = d[i];
        const unsigned char plain = static_cast<unsigned char>(c ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        if (i >= skip) out.push_back(char(plain));
    }
    return out;
}

// The eexec bytes as binary: the part may be written in hexadecimal
// (its first four characters hexadecimal digits).
std::string t1_binary(const std::string& raw) {
    size_t at = 0;
    while (at < raw.size() && std::strchr(" \t\r\n", raw[at])) ++at;
    bool hex = raw.size() >= at + 4;
    for (size_t i = at; hex && i < at + 4; ++i) hex = std::isxdigit(static_cast<unsigned char>(raw[i])) != 0;
    if (!hex) return raw.substr(at);
    std::string out;
    int hi = -1;
    for (size_t i = at; i < raw.size(); ++i) {
        int c = static_cast<unsigned char>(raw[i]), v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (hi < 0) hi = v;
        else {
            out.push_back(char(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

// Reads the Subrs and CharStrings of a decrypted private part into the
// font (as /Private with /Subrs and /lenIV, and /CharStrings); false when
// it holds no charstring.
bool t1_read_private(const std::string& t, PsObject* font) {
    size_t pos = 0;
    auto token = [&](size_t* b, size_t* e) {
        while (pos < t.size() && std::strchr(" \t\r\n\f", t[pos])) ++pos;
        *b = pos;
        while (pos < t.size() && !std::strchr(" \t\r\n\f", t[pos])) ++pos;
        *e = pos;
        return *e > *b;
    };
    auto integer = [&](long* v) {
        size_t b, e;
        if (!token(&b, &e)) return false;
        char* end = nullptr;
        std::string w = t.substr(b, e - b);
        *v = std::strtol(w.c_str(), &end, 10);
        return end && *end == 0 && !w.empty();
    };
    // `len RD <len bytes>`: the bytes start after the one space that
    // ends the RD token.
    auto binary = [&](long len, PsObject* out) {
        size_t b, e;
        if (len < 0 || len > 65535 || !token(&b, &e) || e + 1 + size_t(len) > t.size()) return false;
        *out = ps_MakeString(t.data() + e + 1, size_t(len));
        pos = e + 1 + size_t(len);
        return true;
    };
    long len_iv = 4;
    if (size_t at = t.find("/lenIV"); at != std::string::npos) len_iv = std::strtol(t.c_str() + at + 6, nullptr, 10);
    PsObject subrs = ps_MakeArray(0), chars = ps_MakeDict();
    bool in_chars = false, any = false;
    size_t b, e;
    while (token(&b, &e)) {
        std::string w = t.substr(b, e - b);
        if (w == "/Subrs") {
            long n;
            if (!integer(&n) || n < 0 || n > 65535) break;
            ps_ObjectUnref(&subrs);
            subrs = ps_MakeArray(uint32_t(n));
        } else if (w == "/CharStrings") {
            in_chars = true;
        } else if (w == "dup" && !in_chars) {
            long i, len;
            size_t back = pos;
            PsObject str;
            if (integer(&i) && integer(&len) && i >= 0 && uint32_t(i) < ps_Len(subrs) && binary(len, &str)) {
                PsObject* slot = ps_ArrayData(&subrs) + i;
                ps_ObjectUnref(slot);
                *slot = str;
            } else {
                pos = back;
            }
        } else if (in_chars && w.size() > 1 && w[0] == '/') {
            long len;
            size_t back = pos;
            PsObject str;
            if (integer(&len) && binary(len, &str)) {
                PsObject key = ps_MakeName(w.c_str() + 1, false);
                ps_DictDefine(&chars, &key, &str);
                any = true;
            } else {
                pos = back;
            }
        } else if (in_chars && w == "end") {
            break;
        }
        if (!ps_ChargeWork(1)) break;
    }
    if (any) {
        PsObject priv = ps_MakeDict();
        PsObject k = ps_MakeName("Subrs", false);
        ps_DictDefine(&priv, &k, &subrs);
        k = ps_MakeName("lenIV", false);
        PsObject iv = ps_MakeInt(int32_t(len_iv));
        ps_DictDefine(&priv, &k, &iv);
        k = ps_MakeName("Private", false);
        ps_DictDefine(font, &k, &priv);
        k = ps_MakeName("CharStrings", false);
        ps_DictDefine(font, &k, &chars);
    } else {
        ps_ObjectUnref(&subrs);
        ps_ObjectUnref(&chars);
    }
    return any;
}

// An operand as an index: -1 for what is no integer in range.
int t1_int(double v) { return v >= -1e6 && v <= 1e6 ? int(v) : -1; }

// The sink takes outlines as the kit's faces give them, an em to the unit:
// glyph space's 1000 units to the em (the font matrix maps those).
constexpr double kEm = 0.001;

// A charstring run: the pen in glyph space, the width, and flex points.
struct T1Glyph {
    const GlxOutlineSink* sink = nullptr;
    const PsObject* subrs = nullptr;
    const PsObject* chars = nullptr;
    const PsObject* standard = nullptr;   // StandardEncoding, for seac
    int len_iv = 4;
    double x = 0, y = 0, ox = 0, oy = 0, width = 0;
    bool flexing = false, ended = false;
    std::vector<double> flex;   // x, y of the points rmoveto gave in a flex
    double results[8] = {};     // what callothersubr leaves for pop
    int nresults = 0;
    int work = 0;
    // Charstrings decrypted so far, by their bytes: a subroutine called
    // again and again is decrypted once.
    std::unordered_map<const unsigned char*, std::string> plain;
};

// The plain bytes of a charstring, decrypted once a glyph.  The bytes
// decrypted and the operations run count against the run's work and
// wall-time limits, so that a font calling a large subroutine many times
// ends with the run's limit instead of holding the program.
const std::string* t1_plain(T1Glyph& g, const PsObject& cs) {
    const unsigned char* data = ps_StringData(&cs);
    auto hit = g.plain.find(data);
    if (hit != g.plain.end()) return &hit->second;
    if (!ps_ChargeWork(ps_Len(cs) / 64 + 1)) return nullptr;
    std::string code = g.len_iv < 0 ? std::string(reinterpret_cast<const char*>(data), ps_Len(cs))
                                     : t1_decrypt(data, ps_Len(cs), 4330, size_t(g.len_iv));
    return &g.plain.emplace(data, std::move(code)).first->second;
}

// Runs a charstring on the operand stack st (sp entries; subroutines
// share their caller's).
bool t1_run(T1Glyph& g, const PsObject& cs, int depth, double* st, int* psp);

bool t1_glyph_named(T1Glyph& g, const PsObject& name, int depth) {
    const PsObject* cs = g.chars ? ps_DictLookup(g.chars, &name) : nullptr;
    double st[48];
    int sp = 0;
    return cs && ps_Type(*cs) == PS_STRING && t1_run(g, *cs, depth, st, &sp);
}

void t1_moveto(T1Glyph& g, double dx, double dy) {
    g.x += dx;
    g.y += dy;
    if (g.flexing) {
        g.flex.push_back(g.x);
        g.flex.push_back(g.y);
    } else {
        g.sink->move_to(g.sink->data, g.x * kEm, g.y * kEm);
    }
}
void t1_curve(T1Glyph& g, double a, double b, double c, double d, double e, double f) {
    double x1 = g.x + a, y1 = g.y + b, x2 = x1 + c, y2 = y1 + d;
    g.x = x2 + e;
    g.y = y2 + f;
    g.sink->curve_to(g.sink->data, x1 * kEm, y1 * kEm, x2 * kEm, y2 * kEm, g.x * kEm, g.y * kEm);
}

bool t1_run(T1Glyph& g, const PsObject& cs, int depth, double* st, int* psp) {
    if (depth > 10) return false;
    int& sp = *psp;
    const std::string* plain = t1_plain(g, cs);
    if (!plain) return false;
    const std::string& code = *plain;
    auto subr = [&](int i) -> const PsObject* {
        if (!g.subrs || i < 0 || uint32_t(i) >= ps_Len(*g.subrs)) return nullptr;
        const PsObject* e = ps_ArrayData(g.subrs) + i;
        return ps_Type(*e) == PS_STRING ? e : nullptr;
    };
    for (size_t i = 0; i < code.size() && !g.ended;) {
        if (++g.work > 100000) return false;
        if ((g.work & 1023) == 0 && !ps_ChargeWork(1024)) return false;
        const int v = static_cast<unsigned char>(code[i++]);
        if (v >= 32) {
            double n;
            if (v <= 246) n = v - 139;
            else if (v <= 250) {
                if (i >= code.size()) return false;
                n = (v - 247) * 256 + static_cast<unsigned char>(code[i++]) + 108;
            } else if (v <= 254) {
                if (i >= code.size()) return false;
                n = -(v - 251) * 256 - static_cast<unsigned char>(code[i++]) - 108;
            } else {
                if (i + 4 > code.size()) return false;
                uint32_t u = 0;
                for (int k = 0; k < 4; ++k) u = (u << 8) | static_cast<unsigned char>(code[i++]);
                n = double(int32_t(u));
            }
            if (sp >= 48) return false;
            st[sp++] = n;
            continue;
        }
        auto need = [&](int k) { return sp >= k; };
        double* a = st;
        switch (v) {
        case 13:   // hsbw: sbx wx
            if (!need(2)) return false;
            g.x = g.ox + a[sp - 2];
            g.y = g.oy;
            g.width = a[sp - 1];
            sp = 0;
            break;
        case 21: if (!need(2)) return false; t1_moveto(g, a[sp - 2], a[sp - 1]); sp = 0; break;
        case 22: if (!need(1)) return false; t1_moveto(g, a[sp - 1], 0); sp = 0; break;
        case 4: if (!need(1)) return false; t1_moveto(g, 0, a[sp - 1]); sp = 0; break;
        case 5:
            if (!need(2)) return false;
            g.x += a[sp - 2];
            g.y += a[sp - 1];
            g.sink->line_to(g.sink->data, g.x * kEm, g.y * kEm);
            sp = 0;
            break;
        case 6: if (!need(1)) return false; g.x += a[sp - 1]; g.sink->line_to(g.sink->data, g.x * kEm, g.y * kEm); sp = 0; break;
        case 7: if (!need(1)) return false; g.y += a[sp - 1]; g.sink->line_to(g.sink->data, g.x * kEm, g.y * kEm); sp = 0; break;
        case 8:
            if (!need(6)) return false;
            t1_curve(g, a[sp - 6], a[sp - 5], a[sp - 4], a[sp - 3], a[sp - 2], a[sp - 1]);
            sp = 0;
            break;
        case 30:   // vhcurveto
            if (!need(4)) return false;
            t1_curve(g, 0, a[sp - 4], a[sp - 3], a[sp - 2], a[sp - 1], 0);
            sp = 0;
            break;
        case 31:   // hvcurveto
            if (!need(4)) return false;
            t1_curve(g, a[sp - 4], 0, a[sp - 3], a[sp - 2], 0, a[sp - 1]);
            sp = 0;
            break;
        case 9: g.sink->close(g.sink->data); sp = 0; break;
        case 10: {   // callsubr
            if (!need(1)) return false;
            const PsObject* s = subr(t1_int(a[--sp]));
            if (!s) return false;
            // The subroutine works on the same operands.
            if (!t1_run(g, *s, depth + 1, st, &sp)) return false;
            break;
        }
        case 11: return true;   // return
        case 14: g.ended = true; return true;
        case 1: case 3: sp = 0; break;   // hints
        case 12: {
            if (i >= code.size()) return false;
            const int w = static_cast<unsigned char>(code[i++]);
            switch (w) {
            case 0: case 1: case 2: sp = 0; break;   // dotsection, vstem3, hstem3
            case 7:   // sbw: sbx sby wx wy
                if (!need(4)) return false;
                g.x = g.ox + a[sp - 4];
                g.y = g.oy + a[sp - 3];
                g.width = a[sp - 2];
                sp = 0;
                break;
            case 12:   // div
                if (!need(2) || a[sp - 1] == 0) return false;
                a[sp - 2] /= a[sp - 1];
                --sp;
                break;
            case 6: {   // seac: asb adx ady bchar achar
                if (!need(5) || !g.standard) return false;
                const double asb = a[sp - 5], adx = a[sp - 4], ady = a[sp - 3];
                const int bchar = t1_int(a[sp - 2]), achar = t1_int(a[sp - 1]);
                if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255 || ps_Len(*g.standard) < 256) return false;
                const PsObject* enc = ps_ArrayData(g.standard);
                const double ox = g.ox, oy = g.oy;
                if (!t1_glyph_named(g, enc[bchar], depth + 1)) return false;
                const double width = g.width;
                g.ended = false;
                g.ox = ox + adx - asb;
                g.oy = oy + ady;
                bool ok = t1_glyph_named(g, enc[achar], depth + 1);
                g.ox = ox;
                g.oy = oy;
                g.width = width;
                g.ended = true;
                return ok;
            }
            case 16: {   // callothersubr: args n othersubr#
                if (!need(2)) return false;
                const int which = t1_int(a[sp - 1]), n = t1_int(a[sp - 2]);
                sp -= 2;
                if (n < 0 || n > sp || n > 8) return false;
                double args[8];
                for (int k = 0; k < n; ++k) args[k] = a[sp - n + k];
                sp -= n;
                g.nresults = 0;
                if (which == 1) {   // flex begins
                    g.flexing = true;
                    g.flex.clear();
                } else if (which == 0 && g.flexing) {   // flex ends: two curves
                    g.flexing = false;
                    if (g.flex.size() >= 14) {
                        const double* f = g.flex.data();
                        const size_t last = g.flex.size() - 12;
                        f += last;   // the last six points after the reference point
                        g.sink->curve_to(g.sink->data, f[0] * kEm, f[1] * kEm, f[2] * kEm, f[3] * kEm, f[4] * kEm,
                                         f[5] * kEm);
                        g.sink->curve_to(g.sink->data, f[6] * kEm, f[7] * kEm, f[8] * kEm, f[9] * kEm, f[10] * kEm,
                                         f[11] * kEm);
                        g.x = f[10];
                        g.y = f[11];
                    }
                    g.results[0] = g.y;
                    g.results[1] = g.x;
                    g.nresults = 2;
                } else if (which != 2) {   // hint replacement and others: the operands come back
                    for (int k = 0; k < n; ++k) g.results[k] = args[n - 1 - k];
                    g.nresults = n;
                }
                break;
            }
            case 17:   // pop: a result of callothersubr
                if (sp >= 48) return false;
                st[sp++] = g.nresults > 0 ? g.results[--g.nresults] : 0;
                break;
            case 33:   // setcurrentpoint (after a flex, where the flex ended)
                if (!need(2)) return false;
                sp -= 2;
                break;
            default: sp = 0; break;
            }
            break;
        }
        default: sp = 0; break;
        }
    }
    return true;
}

// A font whose outlines are in an encrypted part (a Type 1 font's
// `currentfile eexec` section) carries this key: its text is left out.
const char kEncryptedKey[] = ".Encrypted";

// Files a font dictionary whose encrypted part was read, as the part
// itself would have: under its FontName in FontDirectory, marked when its
// charstrings could not be had.
void file_font(PsProcess* p, PsObject font, bool encrypted) {
    if (encrypted) {
        PsObject mark_key = ps_MakeName(kEncryptedKey, false);
        PsObject yes = ps_MakeBool(true);
        ps_DictDefine(&font, &mark_key, &yes);
    }
    PsObject dir_key = ps_MakeName("FontDirectory", false);
    PsObject* dir = ps_LookupName(p, &dir_key, nullptr);
    const PsObject* name = font_entry(&font, "FontName");
    if (dir && ps_Type(*dir) == PS_DICT && name && (ps_Type(*name) == PS_NAME || ps_Type(*name) == PS_STRING)) {
        PsObject k = *name;
        ps_ObjectRef(&k);
        ps_DictDefine(dir, &k, &font);   // takes the caller's reference
        return;
    }
    ps_ObjectUnref(&font);
}

bool is_font(const PsObject& o) {
    return ps_Type(o) == PS_DICT && font_entry(&o, "FontType") != nullptr && font_entry(&o, "FontName") != nullptr;
}

// file eexec → : the interpreter does not run encrypted parts as
// programs; it reads one up to and including the `cleartomark` that ends
// it (after the 512 zeros of a Type 1 font), and the program goes on
// after it.  The font the part would have finished (left on the operand
// stack by `currentdict end currentfile eexec`, or still the current
// dictionary) gets the part's charstrings and is filed under its name;
// when the part holds none it is marked instead, so that text in it is
// left out rather than drawn in a face it does not have.  A part without
// that end cannot be stepped over: `undefined`, and the import says the
// file needs eexec.
int op_eexec(PsProcess* p) {
    NEED(1);
    if (ps_Type(ps_Top(p)) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* s = static_cast<PsFileBody*>(ps_Top(p).b.body)->stream;
    if (!s || !s->readable) FAIL(PSERR_INVALIDACCESS);
    static const char kEnd[] = "cleartomark";
    const size_t n = sizeof kEnd - 1;
    char window[sizeof kEnd] = {};
    size_t seen = 0, read = 0;
    bool found = false;
    std::string raw;   // the encrypted part, for its charstrings
    auto delimiter = [](int c) { return c < 0 || std::strchr(" \t\r\n\f()<>[]{}/%", c) != nullptr; };
    int before = ' ';
    for (;;) {
        int c = ps_ReadChar(s);
        if (c < 0) break;
        if ((++read & 4095) == 0 && !ps_ChargeWork(128)) return 1;
        if (raw.size() < (size_t(16) << 20)) raw.push_back(char(c));
        if (seen == n) {
            before = window[0];
            std::memmove(window, window + 1, n - 1);
            window[n - 1] = char(c);
        } else {
            window[seen++] = char(c);
        }
        if (seen == n && std::memcmp(window, kEnd, n) == 0 && (delimiter(before) || before == '0')) {
            int next = ps_ReadChar(s);
            if (next >= 0) ps_UnreadChar(s, next);
            if (delimiter(next)) {
                found = true;
                break;
            }
        }
    }
    if (!found) FAIL(PSERR_UNDEFINED);
    ps_PopN(p, 1);
    // The encrypted bytes, without the zeros and cleartomark that end them.
    raw.resize(raw.size() >= n ? raw.size() - n : 0);
    while (!raw.empty() && std::strchr(" \t\r\n0", raw.back())) raw.pop_back();
    PsObject font{};
    if (p->otop > 0 && is_font(ps_Top(p))) {
        font = ps_Top(p);
        --p->otop;
    } else if (p->dtop > p->dfloor && is_font(p->ds[p->dtop - 1])) {
        font = p->ds[--p->dtop];
    } else {
        return 1;
    }
    const std::string bin = t1_binary(raw);
    const std::string priv =
        t1_decrypt(reinterpret_cast<const unsigned char*>(bin.data()), bin.size(), 55665, 4);
    if (!ps_ChargeWork(priv.size() / 64 + 1)) {
        ps_ObjectUnref(&font);
        return 1;
    }
    file_font(p, font, !t1_read_private(priv, &font));
    return 1;
}
}  // namespace

bool ps_Type1Glyph(const PsObject* font, unsigned char code, const PsObject* standard, const GlxOutlineSink* sink,
                   double* width) {
    *width = 0;
    if (!font || !ps_IsDictLike(*font)) return false;
    const PsObject* chars = font_entry(font, "CharStrings");
    const PsObject* priv = font_entry(font, "Private");
    if (!chars || !priv || !ps_IsDictLike(*chars) || !ps_IsDictLike(*priv)) return false;
    const PsObject* subrs = font_entry(priv, "Subrs");
    const PsObject* iv = font_entry(priv, "lenIV");
    const PsObject* enc = font_entry(font, "Encoding");
    if (!enc || ps_Type(*enc) != PS_ARRAY) enc = standard;
    static const GlxOutlineSink kNone{[](void*, double, double) {}, [](void*, double, double) {},
                                      [](void*, double, double, double, double, double, double) {}, [](void*) {},
                                      nullptr};
    T1Glyph g;
    g.sink = sink ? sink : &kNone;
    g.subrs = subrs && ps_Type(*subrs) == PS_ARRAY ? subrs : nullptr;
    g.chars = chars;
    g.standard = standard && ps_Type(*standard) == PS_ARRAY ? standard : nullptr;
    g.len_iv = iv && ps_Type(*iv) == PS_INTEGER ? iv->v.i : 4;
    PsObject name = ps_MakeName(".notdef", false);
    if (enc && ps_Type(*enc) == PS_ARRAY && code < ps_Len(*enc) && ps_Type(ps_ArrayData(enc)[code]) == PS_NAME)
        name = ps_ArrayData(enc)[code];
    if (!ps_DictLookup(chars, &name)) name = ps_MakeName(".notdef", false);
    t1_glyph_named(g, name, 0);
    *width = g.width;
    return true;
}

bool ps_FontEncrypted(const PsObject* font) {
    if (!font || !ps_IsDictLike(*font)) return false;
    const PsObject* v = font_entry(font, kEncryptedKey);
    return v && ps_Type(*v) == PS_BOOLEAN && v->v.i;
}

const GlxScalable* ps_FontFace(const PsObject* font, double m[6]) {
    const double unit[6] = {0.001, 0, 0, 0.001, 0, 0};
    for (int i = 0; i < 6; ++i) m[i] = unit[i];
    if (!font || !ps_IsDictLike(*font)) return nullptr;
    font_matrix(font, m);
    int bold = 0, italic = 0;
    const GlxScalable* f = named_face(font, &bold, &italic);
    // A name no installed face stands for is drawn in the sans face of
    // the same style, as a printer substitutes its default font.
    if (!f) f = glx_ScalableFind("Helvetica", bold, italic);
    return f;
}

void ps_RegisterTextOperators(PsObject* dict) {
    ps_RegisterOperator(dict, ".fontwidth", op_fontwidth);
    ps_RegisterOperator(dict, "makefont", op_makefont);
    ps_RegisterOperator(dict, "scalefont", op_scalefont);
    ps_RegisterOperator(dict, "eexec", op_eexec);
}
