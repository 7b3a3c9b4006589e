// ps_text.cpp - string widths for `stringwidth` (the operator the
// prologue's stringwidth calls, `.fontwidth`): the installed scalable font
// that the font's name stands for, measured in its design units, or an
// estimate of half an em a character when no such font is here.
//
// Text itself is not drawn; programs measure strings to centre or
// right-align them and to place the marks around them, so the widths are
// what keeps those marks where the program meant them.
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
}  // namespace

void ps_RegisterTextOperators(PsObject* dict) { ps_RegisterOperator(dict, ".fontwidth", op_fontwidth); }
