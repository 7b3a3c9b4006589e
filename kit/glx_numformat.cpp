// glx_numformat.cpp - number formats as kit objects: the class
// glx_NumFormatClass, its directives and their application to a value.
//
// Invariant: every object of the class (or of a subclass) holds its
// directive list in object.priv from its init method until its destroy
// method; the operations refuse any other object.
#include "kit/glx_numformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/glx_except.h"

namespace {

// Holds number formats as kit objects and writes a value as text by following their directives.
// The init method hangs this record on object.priv, the Add calls append to its list, and data_of
// guards the way to it. Applying a format walks the list twice: first to learn what affects the
// whole value, then to write the pieces in the order they were added.
struct NumFormatData {
    enum Kind { Text, Number, Point, Percent, Exponent };
    struct Item {
        Kind kind;
        std::u16string text;
        // Its meaning follows the kind: least integer digits for Number, decimals for Point,
        // exponent digits for Exponent, and 0 for the others.
        int a;                 // digits
        bool b;                // grouping
    };
    std::vector<Item> items;
    std::u16string currency;
};

// Objects of a subclass pass too. The op string only names the calling operation in the message.
NumFormatData* data_of(const GlxNumFormat* f, const char* op) {
    if (!f) GLX_RAISE(&glx_ExNull, "%s: no number format", op);
    if (!glx_ObjectIsA(&f->object, glx_NumFormatClass) || !f->object.priv)
        GLX_RAISE(&glx_ExArg, "%s: not a number format", op);
    return static_cast<NumFormatData*>(f->object.priv);
}

void numformat_init(GlxObject* obj) { obj->priv = new NumFormatData; }

void numformat_destroy(GlxObject* obj) {
    delete static_cast<NumFormatData*>(obj->priv);
    obj->priv = nullptr;
}

// The inherited copy (tag, resource, client data), then the directives.
void numformat_copy_init(GlxObject* src, GlxObject* dst) {
    auto parent = glx_ClassMethod<GLX_M_COPY_INIT>(glx_ObjectClass);
    if (parent) parent(src, dst);
    auto* s = static_cast<NumFormatData*>(src->priv);
    auto* d = static_cast<NumFormatData*>(dst->priv);
    // Copies the contents, not the pointer: both objects own their record, and a shared one would
    // be deleted twice.
    if (s && d) *d = *s;
}

}  // namespace

GlxClass* glx_NumFormatClassGet() {
    // Built once, on the first call; later calls return the same class.
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxNumFormat));
        c->kind = GLX_KIND_NUMFORMAT;
        glx_ClassSet<GLX_M_INIT, numformat_init>(c);
        glx_ClassSet<GLX_M_DESTROY, numformat_destroy>(c);
        glx_ClassSet<GLX_M_COPY_INIT, numformat_copy_init>(c);
        return c;
    }();
    return cls;
}

GlxNumFormat* glx_NumFormatCreate() {
    return reinterpret_cast<GlxNumFormat*>(glx_ObjectCreate(glx_NumFormatClass));
}

void glx_NumFormatDestroy(GlxNumFormat* f) { glx_ObjectDestroy(glx_NumFormatObject(f)); }

void glx_NumFormatAddText(GlxNumFormat* f, const GlxChar* text) {
    data_of(f, "glx_NumFormatAddText")
        ->items.push_back({NumFormatData::Text, std::u16string(text ? text : u""), 0, false});
}

void glx_NumFormatAddNumber(GlxNumFormat* f, int min_digits, bool grouping) {
    data_of(f, "glx_NumFormatAddNumber")->items.push_back({NumFormatData::Number, {}, min_digits, grouping});
}

void glx_NumFormatAddDecimalPoint(GlxNumFormat* f, int digits) {
    data_of(f, "glx_NumFormatAddDecimalPoint")->items.push_back({NumFormatData::Point, {}, digits, false});
}

void glx_NumFormatAddPercent(GlxNumFormat* f) {
    data_of(f, "glx_NumFormatAddPercent")->items.push_back({NumFormatData::Percent, {}, 0, false});
}

void glx_NumFormatAddExponent(GlxNumFormat* f, int digits) {
    data_of(f, "glx_NumFormatAddExponent")->items.push_back({NumFormatData::Exponent, {}, digits, false});
}

void glx_NumFormatSetCurrency(GlxNumFormat* f, const GlxChar* symbol) {
    data_of(f, "glx_NumFormatSetCurrency")->currency = symbol ? symbol : u"";
}

GlxChar* glx_NumFormatApply(const GlxNumFormat* f, double value) {
    const NumFormatData* d = data_of(f, "glx_NumFormatApply");
    bool percent = false;
    int exponent_digits = -1, decimals = 0;
    // Percent and decimals must be known before any digit is written, wherever they stand in the
    // list. If a kind occurs twice, the last one's digits count, and several percents still scale
    // once.
    for (const auto& it : d->items) {
        if (it.kind == NumFormatData::Percent) percent = true;
        if (it.kind == NumFormatData::Exponent) exponent_digits = it.a;
        if (it.kind == NumFormatData::Point) decimals = it.a;
    }
    if (percent) value *= 100.0;
    int exp10 = 0;
    // Zero, infinity and NaN have no usable logarithm to convert to an int, so they keep exponent
    // 0.
    if (exponent_digits >= 0 && value != 0 && std::isfinite(value)) {
        // Floor, not truncation, leaves one digit before the point: 1234.5 gives 3 and 1.2345,
        // while 0.05 gives -2 and 5.
        exp10 = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        value /= std::pow(10.0, exp10);
    }
    bool negative = value < 0;
    double mag = std::fabs(value);
    char buf[400];
    // The largest double has 309 integer digits; with a point, 30 decimals and the terminator that
    // is 341 bytes, within the buffer. Rounding before the split lets 9.996 at two decimals carry
    // into "10" and "00".
    std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 30), mag);
    std::string num = buf;
    std::string ipart = num.substr(0, num.find('.'));
    std::string fpart = num.find('.') == std::string::npos ? "" : num.substr(num.find('.') + 1);
    std::u16string out;
    // The sign goes before everything, including leading text and the currency symbol.
    if (negative) out += u'-';
    for (const auto& it : d->items) {
        switch (it.kind) {
        case NumFormatData::Text: out += it.text; break;
        case NumFormatData::Number: {
            std::string ip = ipart;
            while (static_cast<int>(ip.size()) < it.a) ip.insert(ip.begin(), '0');
            // Works from the right so that earlier positions stay valid: "1234567" gets a comma at
            // 4, then at 1, giving "1,234,567". Padding zeros are already in and are grouped as
            // well. Stopping at k > 0 avoids a leading comma.
            if (it.b)
                for (int k = static_cast<int>(ip.size()) - 3; k > 0; k -= 3) ip.insert(ip.begin() + k, ',');
            out += d->currency;
            out += glx_StringFromStd(ip);
            break;
        }
        case NumFormatData::Point:
            if (it.a > 0) { out += u'.'; out += glx_StringFromStd(fpart); }
            break;
        case NumFormatData::Percent: out += u'%'; break;
        case NumFormatData::Exponent: {
            // The width includes the sign, hence the extra one: 2 digits and exponent 3 give
            // "E+03".
            std::snprintf(buf, sizeof buf, "E%+0*d", it.a + 1, exp10);
            out += glx_StringFromStd(buf);
            break;
        }
        }
    }
    return glx_StringCreate(out.data(), out.size());
}
