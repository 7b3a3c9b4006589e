// ps_text.cpp - fonts and string widths: `makefont` and `scalefont`
// (a font's entries copied with its matrix multiplied) and `.fontwidth`,
// which the prologue's stringwidth calls: the installed scalable font
// that the font's name stands for, measured in its design units, or an
// estimate of half an em a character when no such font is here.
//
// Programs measure strings to centre or right-align them and to place the
// marks around them, so the widths are what keeps those marks where the
// program meant them.  Text is drawn as its glyphs' outlines: `.textpath`
// adds them to the current path (ps_graphics.cpp), through ps_FontFace.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

// A font whose outlines are in an encrypted part (a Type 1 font's
// `currentfile eexec` section) carries this key: its text is left out.
const char kEncryptedKey[] = ".Encrypted";

// Files a font dictionary whose encrypted part was stepped over, as the
// part itself would have: marked, under its FontName in FontDirectory.
void file_encrypted_font(PsProcess* p, PsObject font) {
    PsObject mark_key = ps_MakeName(kEncryptedKey, false);
    PsObject yes = ps_MakeBool(true);
    ps_DictDefine(&font, &mark_key, &yes);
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

// file eexec → : the interpreter does not run encrypted parts; it steps
// over one, up to and including the `cleartomark` that ends it (after the
// 512 zeros of a Type 1 font), and the program goes on after it.  The
// font the part would have finished (left on the operand stack by
// `currentdict end currentfile eexec`, or still the current dictionary)
// is filed under its name, marked, so that text in it is left out rather
// than drawn in a face it does not have.  A part without that end cannot
// be stepped over: `undefined`, and the import says the file needs eexec.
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
    auto delimiter = [](int c) { return c < 0 || std::strchr(" \t\r\n\f()<>[]{}/%", c) != nullptr; };
    int before = ' ';
    for (;;) {
        int c = ps_ReadChar(s);
        if (c < 0) break;
        if ((++read & 4095) == 0 && !ps_ChargeWork(128)) return 1;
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
    if (p->otop > 0 && is_font(ps_Top(p))) {
        PsObject font = ps_Top(p);
        --p->otop;
        file_encrypted_font(p, font);
    } else if (p->dtop > p->dfloor && is_font(p->ds[p->dtop - 1])) {
        PsObject font = p->ds[--p->dtop];
        file_encrypted_font(p, font);
    }
    return 1;
}
}  // namespace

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
