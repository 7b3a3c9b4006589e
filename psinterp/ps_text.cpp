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
#include <cmath>
#include <cstring>
#include <string>

#include "kit/glx_scalable.h"
#include "psinterp/ps_core.h"

#define FAIL(code) return ps_OpError(p, code)

namespace {
// Family and style of a PostScript font name: "Times-BoldItalic" is Times,
// bold and italic; the family part is spelt as the kit's classic names
// are ("NewCenturySchlbk" as "New Century Schlbk").
void parse_font_name(const std::string& name, std::string* family, int* bold, int* italic) {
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

// string font .fontwidth wx wy: the width of the string in the font, in
// user space (the font's matrix applied to its width in 1000ths of an em).
int op_fontwidth(PsProcess* p) {
    if (p->otop < 2) FAIL(PSERR_STACKUNDERFLOW);
    PsObject &str = ps_Top(p, 1), &font = ps_Top(p);
    if (ps_Type(str) != PS_STRING || !ps_IsDictLike(font)) FAIL(PSERR_TYPECHECK);
    double m[6] = {0.001, 0, 0, 0.001, 0, 0};
    const PsObject* fm = font_entry(&font, "FontMatrix");
    if (fm && ps_Type(*fm) == PS_ARRAY && ps_Len(*fm) == 6) {
        const PsObject* e = ps_ArrayData(fm);
        for (int i = 0; i < 6; ++i)
            if (ps_IsNumber(e[i])) m[i] = ps_Num(e[i]);
    }
    uint32_t n = ps_Len(str);
    if (!ps_ChargeWork(n / 16 + 1)) return 1;
    const unsigned char* bytes = ps_StringData(&str);
    std::u16string chars(n, u' ');
    for (uint32_t i = 0; i < n; ++i) chars[i] = char16_t(bytes[i]);   // Latin-1
    std::string name, family;
    int bold = 0, italic = 0;
    const GlxScalable* f = nullptr;
    if (entry_text(font_entry(&font, "FontName"), &name)) {
        parse_font_name(name, &family, &bold, &italic);
        f = glx_ScalableFind(family.c_str(), bold, italic);
    }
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
    PsDictSnapshot* snap = ps_DictSnapshot(&font, false);
    if (!ps_ChargeWork(snap->count / 4 + 1)) {
        ps_DictSnapshotFree(snap);
        return 1;
    }
    PsObject copy = ps_MakeDict();
    for (uint32_t i = 0; i < snap->count; ++i) {
        PsObject k = snap->pairs[2 * i], v = snap->pairs[2 * i + 1];
        ps_ObjectRef(&k);
        ps_ObjectRef(&v);
        ps_DictDefine(&copy, &k, &v);
    }
    ps_DictSnapshotFree(snap);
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
}  // namespace

const GlxScalable* ps_FontFace(const PsObject* font, double m[6]) {
    const double unit[6] = {0.001, 0, 0, 0.001, 0, 0};
    for (int i = 0; i < 6; ++i) m[i] = unit[i];
    if (!font || !ps_IsDictLike(*font)) return nullptr;
    const PsObject* fm = font_entry(font, "FontMatrix");
    if (fm) matrix_of(*fm, m);
    std::string name, family;
    int bold = 0, italic = 0;
    const GlxScalable* f = nullptr;
    // A font copied under a new name (re-encoded) keeps the name of the
    // font it was found as (FaceName, set by the prologue's findfont).
    if (entry_text(font_entry(font, "FaceName"), &name) || entry_text(font_entry(font, "FontName"), &name)) {
        parse_font_name(name, &family, &bold, &italic);
        f = glx_ScalableFind(family.c_str(), bold, italic);
    }
    // A name no installed face stands for is drawn in the sans face of
    // the same style, as a printer substitutes its default font.
    if (!f) f = glx_ScalableFind("Helvetica", bold, italic);
    return f;
}

void ps_RegisterTextOperators(PsObject* dict) {
    ps_RegisterOperator(dict, ".fontwidth", op_fontwidth);
    ps_RegisterOperator(dict, "makefont", op_makefont);
    ps_RegisterOperator(dict, "scalefont", op_scalefont);
}
