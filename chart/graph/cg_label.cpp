// cg_label.cpp - number text, names, labels and values from the sheet, data
// labels and the legend.
#include "chart/graph/cg_label.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/datasheet/datasheet.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_series.h"
#include "chart/graph/cg_text.h"
#include "core/ll2.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "kit/glx_mem.h"

// ============================================================ number text

ChartNumFormat* zchNumFormatNew(uint32_t kind, int decimals, double multiplier,
                                const GlxChar* prefix, const GlxChar* suffix)
{
    // Kinds 0 to 6 and 0 to 15 decimals are accepted. Anything else gives null, just as running
    // out of memory does, so a caller can't tell the two apart.
    if (kind > 6 || decimals < 0 || decimals > 15) return nullptr;
    auto* f = new (std::nothrow) ChartNumFormat;
    if (!f) return nullptr;
    f->kind = kind;
    f->decimals = uint16_t(decimals);
    f->multiplier = multiplier;
    // The format owns copies of both texts. A null argument leaves the field as the record sets
    // it, while a failed copy gives up the whole format.
    if (prefix && !(f->prefixText = glx_StringTryDup(prefix))) {
        delete f;
        return nullptr;
    }
    if (suffix && !(f->suffixText = glx_StringTryDup(suffix))) {
        // By now the prefix copy may exist and nothing else points to it, so it goes before the
        // record does.
        glx_StringFree(f->prefixText);
        delete f;
        return nullptr;
    }
    return f;
}

void zchNumFormatFree(ChartNumFormat* f)
{
    if (!f) return;
    glx_StringFree(f->prefixText);
    glx_StringFree(f->suffixText);
    delete f;
}

// Scales up by ten n times, rounds, and scales down again: 1.25 with n = 1 becomes 12.5, then 13,
// then 1.3. Halves go away from zero, so -2.5 with n = 0 gives -3.
double zchRoundDecimals(double x, int n)
{
    double v = x;
    for (int i = 0; i < n; i++) {
        // A value that passes 2^32 on the way up is given back unrounded: 1e9 with n = 2 reaches
        // 1e10 after one step and returns as 1e9.
        if (std::fabs(v) > 4294967296.0) return x;
        v *= 10;
    }
    v = std::round(v);  // halves away from zero
    for (int i = 0; i < n; i++) v *= 0.1;
    return v;
}

// Keeps n + 1 leading digits, one more than n. For 1234 and n = 2 the exponent e is 3 - 2 = 1, so
// 123.4 is rounded to 123 and scaled back to 1230.
double zchRoundSignificant(double x, int n)
{
    // Zero and non-finite values have no usable logarithm and come back as they are.
    if (x == 0 || !std::isfinite(x)) return x;
    double a = std::fabs(x);
    int e = (int)std::floor(std::log10(a)) - n;
    double scaled = a / std::pow(10.0, e);
    double r = std::round(scaled) * std::pow(10.0, e);
    return x < 0 ? -r : r;
}

// A number printed whole, however long: a fixed format of a value as
// large as a double holds runs to over 300 characters.
template <typename... Args>
static std::string printed(const char* format, Args... args)
{
    // The first call only measures the text and the second writes it, which is why the arguments
    // are taken by value and used twice.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    // The extra character is room for the terminator; the resize below drops it again.
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), format, args...);
    s.resize(size_t(n));
    return s;
}

// Puts a comma between groups of three whole digits: 1234567.5 with one decimal gives
// "1,234,567.5". The number must not be negative, because a minus sign would be counted as a
// digit; zchNumberText negates first and adds the brackets itself.
static std::string grouped(double a, int decimals)
{
    std::string s = printed("%.*f", decimals, a);
    size_t dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : s.substr(dot);
    std::string out;
    int c = 0;
    for (int i = (int)whole.size() - 1; i >= 0; i--) {
        out.insert(out.begin(), whole[i]);
        // The test on i keeps a comma from standing in front of the first digit, so "123" stays as
        // it is.
        if (++c % 3 == 0 && i > 0) out.insert(out.begin(), ',');
    }
    return out + frac;
}

static std::string scientific(double v, int decimals)
{
    // Zero has no logarithm to take an exponent from, so its text is written directly.
    if (v == 0) return printed("%.*fe+0", decimals, 0.0);
    int e = (int)std::floor(std::log10(std::fabs(v)));
    double m = v / std::pow(10.0, e);
    // Rounding may carry the mantissa to 10.
    double rm = zchRoundDecimals(m, decimals);
    // For 9.996 with two decimals the mantissa would print as 10.00. The exponent goes from 0 to 1
    // and the mantissa becomes 0.9996, which prints as "1.00e+1".
    if (std::fabs(rm) >= 10) {
        e++;
        m = v / std::pow(10.0, e);
    }
    return printed("%.*fe%+d", decimals, m, e);
}

// Up to eight significant digits for ordinary sizes, and an exponent form with a shortened
// mantissa outside 1e-8 to 1e8. Within that range %g may still choose an exponent by itself, as
// for 0.00001, which gives "1e-05".
static std::string general(double v)
{
    char buf[64];
    double a = std::fabs(v);
    if (v == 0) return "0";
    if (a > 1e8 || a < 1e-8) {
        std::snprintf(buf, sizeof buf, "%.6e", v);
        // Trailing zeros of the mantissa go.
        std::string s(buf);
        // The mantissa is trimmed apart from the exponent, whose own zeros must stay:
        // "2.500000e+09" becomes "2.5e+09", and "3.000000e+09" loses its point too and becomes
        // "3e+09".
        size_t e = s.find('e');
        std::string m = s.substr(0, e), x = s.substr(e);
        while (!m.empty() && m.back() == '0') m.pop_back();
        if (!m.empty() && m.back() == '.') m.pop_back();
        return m + x;
    }
    std::snprintf(buf, sizeof buf, "%.8g", v);
    return buf;
}

// Works in a fixed order: multiplier and percent first, then the non-finite texts, the kind 6
// conversion, rounding, and the layout of the kind. Rounding comes after scaling so that it acts
// on the digits shown. The returned string is a new one, or null when it cannot be made.
GlxChar* zchNumberText(double value, const ChartNumFormat* format)
{
    // Without a format the record's default kind is used with two decimals.
    ChartNumFormat fallback;
    fallback.decimals = 2;
    const ChartNumFormat* f = format ? format : &fallback;
    double v = value;
    if (f->multiplier != 1) v *= f->multiplier;
    if (f->kind == 4) v *= 100;
    std::string text;
    // Tested after the multiplications because they can overflow, and before the steps that take
    // logarithms and turn exponents into integers.
    if (!std::isfinite(v)) {
        text = std::isnan(v) ? "NaN" : (v > 0 ? "INF" : "-INF");
        return glx_StringTryFromNative(text.c_str());
    }
    // Kind 6 turns a fraction between 0 and 1 into its negative reciprocal, so 0.25 is shown as
    // -4. Values of 1 and above and negative values pass unchanged, and zero gets a fixed text
    // because it has no reciprocal.
    if (f->kind == 6) {
        if (v == 0) return glx_StringTryFromNative("-INF");
        if (v > 0 && v < 1) v = -1 / v;
    }
    int d = f->decimals;
    // Kind 5 is rounded by significant digits, since decimals would wipe out small values. With d
    // = 2 four digits are kept, one more than scientific prints. Kind 0 is not rounded here
    // because general chooses its own digits.
    if (f->kind == 5) v = zchRoundSignificant(v, d + 1 > 15 ? 15 : d + 1);
    else if (f->kind != 0) v = zchRoundDecimals(v, d);
    switch (f->kind) {
    case 0:
        // General: at least the format's fraction digits, more when the
        // value needs them.
        text = general(v);
        // The fixed form is taken only when it reads back as exactly the same number: with two
        // decimals 2.5 becomes "2.50", but 2.345 keeps its third decimal. The limits match those
        // at which general turns to an exponent.
        if (d > 0 && std::fabs(v) <= 1e8 && std::fabs(v) >= 1e-8) {
            std::string fixed = printed("%.*f", d, v);
            if (std::strtod(fixed.c_str(), nullptr) == v) text = fixed;
        }
        break;
    case 2:
        // Negative amounts stand in brackets instead of carrying a sign: -1234.5 with two decimals
        // gives "(1,234.50)", and kind 3 puts the dollar sign inside the brackets.
        text = v < 0 ? "(" + grouped(-v, d) + ")" : grouped(v, d);
        break;
    case 3:
        text = v < 0 ? "($" + grouped(-v, d) + ")" : "$" + grouped(v, d);
        break;
    case 4: text = printed("%.*f%%", d, v); break;
    case 5: text = scientific(v, d); break;
    default: text = printed("%.*f", d, v); break;
    }
    if (text == "-0" || text.rfind("-0.", 0) == 0) {
        // Rounding to zero leaves no sign.
        bool allZero = text.find_first_not_of("-0.") == std::string::npos;
        // In the plain fixed layout -0.001 with two decimals arrives as "-0.00" and leaves as
        // "0.00". A text such as "-0.25" starts the same way but holds other digits and keeps its
        // sign.
        if (allZero) text.erase(0, 1);
    }
    return glx_StringTryFromNative(text.c_str());
}

// ============================================================ the sheet

void zchValuesFree(SeriesValues* values)
{
    if (!values) return;
    // The kind decides what the block holds: kind 1 is an array of strings that are freed one by
    // one, while numbers are a single block.
    if (values->kind == 1 && values->data) {
        auto** texts = static_cast<GlxChar**>(values->data);
        for (int i = 0; i < values->count; i++) glx_StringFree(texts[i]);
    }
    glx_MemFree(values->data);
    glx_MemFree(values->missing);
    delete values;
}

static GlxChar* fromStd(const std::string& s) { return glx_StringTryFromNative(s.c_str()); }

static std::string normalNumber(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

// The value of a cell: its last result, else its content when that is a
// constant; a formula never evaluated is evaluated now.
static const CellValue* cellValue(const CellStore* store, int column, int row)
{
    Cell* c = ds_CellGet(store, column, row);
    // A null result means that there is no value at all; the readers below turn it into a default
    // name or a missing entry.
    if (!c) return nullptr;
    if (c->value) return c->value;
    if (c->content && ds_ValueIsConstant(c->content)) return c->content;
    // Evaluation takes a store it may change, so the const is cast away: reading a sheet for a
    // chart can evaluate its formulas.
    return ds_CellRecalc(c, const_cast<CellStore*>(store), 0);
}

static GlxChar* seriesName(const CellStore* store, int column, uint16_t code)
{
    // Row 1 of a column holds its name, as a text or a number. Anything else falls through to a
    // name made from the column's position.
    const CellValue* v = cellValue(store, column, 1);
    if (v && v->kind == DS_TEXT && v->text) return glx_StringTryFromNative(v->text);
    if (v && v->kind == DS_NUMBER) return fromStd(normalNumber(v->number));
    // Pie columns come in pairs of labels and values that share a number: columns 1 and 2 give 1,
    // columns 3 and 4 give 2.
    if (zchCodeFamily(code) == ZCH_FAMILY_PIE)
        return fromStd("Pie-" + std::to_string(int(column / 2.0 + 0.5)) + " Label");
    if (column == 1) return fromStd("Axis Label");
    // Column 1 holds the categories, so the first data series stands in column 2 and is numbered
    // 1.
    return fromStd("Series-" + std::to_string(column - 1) + " Label");
}

// Fills the entries from first up to, but not including, end, each from the sheet column one
// higher. Names and values are replaced and the other fields are left alone. A failure returns at
// once without rolling back: entries already read keep their new contents, and the failing one may
// be partly filled.
int zchSheetLabelsValues(const CellStore* store, ChartSeries* series, int first, int end,
                         int* pointCount, uint16_t code)
{
    if (!store || ds_SheetIsEmpty(store)) return ZCH_ERR_NO_SHEET;
    int rows = store->used.second.row;
    // Row 1 is taken by the names, so a sheet used down to row 6 gives 5 values.
    int count = rows - 1;
    if (count < 0) count = 0;
    bool pies = zchCodeFamily(code) == ZCH_FAMILY_PIE;
    for (int j = first; j < end; j++) {
        ChartSeries* s = &series[j];
        int column = j + 1;
        glx_StringFree(s->name);
        s->name = seriesName(store, column, code);
        if (!s->name) return ZCH_ERR_NOMEM;
        zchValuesFree(s->values);
        s->values = new (std::nothrow) SeriesValues;
        if (!s->values) return ZCH_ERR_NOMEM;
        // In a pie chart every even entry holds slice texts and every odd one their numbers. In
        // other charts only entry 0 holds texts.
        bool texts = pies ? (j % 2 == 0) : (j == 0);
        SeriesValues* v = s->values;
        v->kind = texts ? 1 : 3;
        v->count = count;
        // At least one element is asked for, so a null block means failure and not an empty
        // column.
        size_t n = count > 0 ? size_t(count) : 1;
        v->missing = static_cast<int32_t*>(glx_MemTryAlloc(sizeof(int32_t) * n));
        // The zeroed block matters twice: after a failure halfway the texts not yet made are null
        // for zchValuesFree, and a number that is missing reads as 0.
        v->data = texts ? glx_MemTryAllocZeroed(sizeof(GlxChar*) * n)
                        : glx_MemTryAllocZeroed(sizeof(double) * n);
        if (!v->missing || !v->data) return ZCH_ERR_NOMEM;
        // Every value starts as missing and is marked present only once a usable cell has been
        // found.
        for (int k = 0; k < count; k++) v->missing[k] = 1;
        auto** tx = static_cast<GlxChar**>(v->data);
        auto* nums = static_cast<double*>(v->data);
        for (int k = 0; k < count; k++) {
            const CellValue* cv = cellValue(store, column, k + 2);
            if (texts) {
                std::string text;
                // An absent category still gets a text, such as "Data-3" for k = 2, but stays
                // marked as missing. A cell whose value is neither text nor number counts as
                // present under "Unknown".
                bool present = cv != nullptr;
                if (!cv) text = (pies ? "Slice-" : "Data-") + std::to_string(k + 1);
                else if (cv->kind == DS_TEXT && cv->text) text = cv->text;
                else if (cv->kind == DS_NUMBER) text = normalNumber(cv->number);
                else text = "Unknown";
                if (!(tx[k] = fromStd(text))) return ZCH_ERR_NOMEM;
                if (present) v->missing[k] = 0;
            } else if (cv && cv->kind == DS_NUMBER && std::isfinite(cv->number)) {
                // Only finite numbers get here. Texts, errors and infinities in a number column
                // stay 0 and missing.
                nums[k] = cv->number;
                v->missing[k] = 0;
            }
        }
    }
    if (pointCount) *pointCount = count;
    return 0;
}

int zchSheetNumber(const ChartGraph* g, int series, int index, double* out)
{
    if (!g || series < 0 || series >= g->seriesCount) return 1;
    const SeriesValues* v = g->series[series].values;
    // A missing value is not a failure here: it is returned as 0 with status 0, so a caller who
    // needs the difference must look at the missing array. On failure out is not written.
    if (!v || v->kind != 3 || index < 0 || index >= v->count) return 1;
    *out = static_cast<const double*>(v->data)[index];
    return 0;
}

int zchSheetText(const ChartGraph* g, int series, int index, const GlxChar** out)
{
    if (!g || series < 0 || series >= g->seriesCount) return 1;
    // Index -1 asks for the series' name, whatever kind of values it holds. The pointers given out
    // still belong to the series and end when the sheet is read into it again.
    if (index == -1) {
        *out = g->series[series].name;
        return 0;
    }
    const SeriesValues* v = g->series[series].values;
    if (!v || v->kind != 1 || index < 0 || index >= v->count) return 1;
    *out = static_cast<GlxChar* const*>(v->data)[index];
    return 0;
}

// ============================================================ data labels

void zchDataLabelsFree(ChartSeries* s)
{
    if (!s || !s->labels) return;
    for (int i = 0; i < s->labelCount; i++) {
        glx_StringFree(s->labels[i].text);
        zchSlotClear(&s->labels[i].slot);
    }
    delete[] s->labels;
    // Clearing the pointer and the count makes a second call harmless and lets labelSlots see that
    // there are no labels.
    s->labels = nullptr;
    s->labelCount = 0;
}

// Fits the label array to the series' point count. Labels keep their slots by position, so saved
// paint stays with the label of the same index.
static int labelSlots(ChartSeries* s, int atSetup)
{
    int n = s->pointCount;
    bool fresh = !s->labels;
    if (s->labelCount != n || !s->labels) {
        // One label is allocated even for no points, so that the pointer can tell an array already
        // made from none.
        auto* grown = new (std::nothrow) DataLabel[n > 0 ? n : 1];
        if (!grown) return ZCH_ERR_NOMEM;
        int keep = s->labelCount < n ? s->labelCount : n;
        for (int i = 0; i < keep; i++) {
            grown[i] = s->labels[i];
            // The copy hands text and slot over to the new array. The old entry is reset so that
            // zchDataLabelsFree below releases only the labels beyond the new length.
            s->labels[i] = DataLabel{};
        }
        zchDataLabelsFree(s);
        // Set after the freeing, which leaves the pointer null and the count 0.
        s->labels = grown;
        s->labelCount = int16_t(n);
    }
    // At set-up, or when the array was just made for the first time, the slots start empty;
    // otherwise they keep what they hold.
    if (atSetup || fresh)
        for (int i = 0; i < s->labelCount; i++) zchSlotClear(&s->labels[i].slot);
    return 0;
}

static int labelTexts(ChartGraph* g, ChartSeries* s)
{
    int fam = zchCodeFamily(s->code);
    // High-low and pie series get label slots but no texts from here.
    if (fam == ZCH_FAMILY_HILO || fam == ZCH_FAMILY_PIE) return 0;
    if (!s->labelFormat) return ZCH_ERR_NOMEM;
    if (!s->values || s->values->kind != 3) return 0;
    const double* vals = static_cast<const double*>(s->values->data);
    bool na = g->axes && g->axes->missingAsNA;
    // In this case labels are made for present values only, so the label index and the value index
    // drift apart. With the values 5, missing, 7, label 0 reads value 0 and label 1 skips ahead to
    // value 2.
    bool compact = s->code == 0x201 && !g->plotMissing;
    int k = 0;  // value index of label i
    for (int i = 0; i < s->labelCount; i++) {
        DataLabel* l = &s->labels[i];
        if (compact)
            while (k < s->values->count && s->values->missing[k]) k++;
        // An index past the last value counts as missing, which keeps the reads of both arrays
        // within bounds. Such a label still gets a text, "NA" or an empty one.
        bool missing = k >= s->values->count || s->values->missing[k];
        glx_StringFree(l->text);
        l->text = missing ? glx_StringTryFromNative(na ? "NA" : "")
                          : zchNumberText(vals[k], s->labelFormat);
        if (!l->text) return ZCH_ERR_NOMEM;
        if (fam == ZCH_FAMILY_BARS) {
            // A bar takes four numbers, x, y, width and height, in value units. The label goes to
            // the middle of the width and to the end away from zero: a bar from 0 with height 8
            // has it at 8, and one at -5 with height 5 has it at -5.
            const double* r = s->points + 4 * i;
            l->x = r[0] + r[2] / 2;
            if (s->labelPlace == 2) l->y = r[1] + r[3] / 2;
            else l->y = r[1] >= 0 ? r[1] + r[3] : r[1];
        } else {
            l->x = s->points[2 * i];
            l->y = s->points[2 * i + 1];
        }
        k++;
    }
    return 0;
}

int zchDataLabelsAll(ChartGraph* g, int atSetup)
{
    if (!g || !g->series) return ZCH_ERR_MISSING;
    // A failing series does not stop the others; the first failure is remembered and returned at
    // the end. Entry 0, the categories, is passed over.
    int first = 0;
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries* s = &g->series[i];
        if (!s->labelsOn) continue;
        int st = labelSlots(s, atSetup);
        if (st == 0) st = labelTexts(g, s);
        if (st != 0 && first == 0) first = st;
    }
    return first;
}

void zchLabelDirection(int angle, double* dx, double* dy)
{
    // Page y grows downward, so rising text has a negative dy. An angle other than 45 or 90 is
    // treated as level.
    if (angle == 45) *dx = std::sqrt(2.0) / 2, *dy = -std::sqrt(2.0) / 2;
    else if (angle == 90) *dx = 0, *dy = -1;
    else *dx = 1, *dy = 0;
}

void zchLabelAlign(const ChartGraph* g, const ChartSeries* s, const DataLabel* l, int* mode,
                   int* h, int* v)
{
    // Centred labels, and those of a chart without axes, sit on their anchor in both directions.
    if (s->labelPlace != 0 || !g->axes) {
        *mode = 0, *h = 1, *v = 1;
        return;
    }
    // The sign of the value decides the side, so that the text stands off the end of its bar or
    // point instead of over it.
    bool up = l->y >= 0;
    if (g->axes->vertical) {
        *mode = up ? 1 : 2;
        // Text turned by 90 degrees runs along the page's vertical, so h and v trade roles: the
        // side that v chooses for level text is chosen by h.
        if (s->labelAngle == 90) *h = up ? 0 : 2, *v = 1;
        else *h = 1, *v = up ? 0 : 2;
    } else {
        *mode = up ? 4 : 3;
        // On horizontal charts the side lies along x, so level text uses h for it and turned text
        // uses v.
        if (s->labelAngle == 90) *h = 1, *v = up ? 2 : 0;
        else *h = up ? 0 : 2, *v = 1;
    }
}

int zchDataLabelsGenerate(ChartGraph* g, Ll2List* list)
{
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries* s = &g->series[i];
        if (s->hidden || !s->labelsOn || !s->labels || s->labelCount == 0) continue;
        if (g->axes && !g->axes->labelsOn) continue;
        double dx, dy;
        zchLabelDirection(s->labelAngle, &dx, &dy);
        int flags = zchValueTransform(g, s);
        // A label stands only below the top of its own value axis.
        const ChartAxis* axis = s->axisIndex == ZCH_AXIS_Y2 && g->axes && g->axes->y2Axis
                                    ? g->axes->y2Axis
                                    : (g->axes ? g->axes->y1Axis : nullptr);
        // The labels of one series form one group, so each series starts its own list.
        Ll2List* members = ll2_create();
        if (!members) return ZCH_ERR_NOMEM;
        for (int k = 0; k < s->labelCount; k++) {
            DataLabel* l = &s->labels[k];
            double at = l->y;
            // A logarithmic axis keeps its limits as powers of ten, so a value of 1000 is compared
            // as 3. Values of zero or less have no logarithm and are taken at the axis minimum,
            // which keeps their labels.
            if (axis && !axis->linear) at = at > 0 ? std::log10(at) : axis->min;
            // The small relative margin keeps a label whose value equals the axis maximum from
            // being lost to rounding.
            if (axis && at > axis->max + 1e-9 * std::fabs(axis->max)) continue;
            int mode, h, v;
            zchLabelAlign(g, s, l, &mode, &h, &v);
            double anchor[2] = {l->x, l->y};
            DrawObject* o = zchDrawDataLabel(g, &l->slot, l->text, mode, anchor, dy, dx, h, v, flags);
            if (!o) {
                // Only this series' labels are destroyed. The groups of earlier series are already
                // in the caller's list and remain there.
                ll2_destroy(members, ob_DestroyItem, nullptr);
                return ZCH_ERR_MISSING;
            }
            l->slot.object = o;
            ll2_append(members, o);
        }
        // When every label lay above the axis there is nothing to group, and the empty list is
        // dropped without a member callback.
        if (!members->head) {
            ll2_destroy(members, nullptr, nullptr);
            continue;
        }
        DrawObject* grp = zchGraphGroup(g, members, 301);
        if (!grp) {
            // The group takes over the list only when it succeeds, so after a failure both the
            // list and its members are still to be destroyed here.
            ll2_destroy(members, ob_DestroyItem, nullptr);
            return ZCH_ERR_MISSING;
        }
        ll2_append(list, grp);
    }
    return 0;
}

// ============================================================ legend

int zchLongestName(const ChartGraph* g)
{
    // Counts characters, not drawn width; zchLegendGeometry turns the count into a width. The
    // category entry and hidden series are left out, and no visible series gives 0.
    int longest = 0;
    for (int i = 1; i < g->seriesCount; i++) {
        if (g->series[i].hidden) continue;
        int n = int(glx_StringLength(g->series[i].name));
        if (n > longest) longest = n;
    }
    return longest;
}

void zchLegendFree(ChartGraph* g)
{
    LegendLayout* l = g ? g->legend : nullptr;
    if (!l) return;
    zchSlotClear(&l->frameSlot);
    // Swatches and names are parallel arrays with one element for each entry.
    for (int i = 0; i < l->count; i++) {
        zchSlotClear(&l->swatchSlots[i]);
        zchSlotClear(&l->names[i].slot);
        glx_StringFree(l->names[i].text);
    }
    delete[] l->swatchSlots;
    delete[] l->names;
    glx_MemFree(l->swatchPoints);
    glx_MemFree(l->entrySeries);
    delete l;
    g->legend = nullptr;
}

int zchLegendEntries(ChartGraph* g, int setHorizontal, uint32_t frameOn)
{
    // An existing legend record is reused, so settings that are not touched here, such as its
    // shadow, survive a rebuild.
    if (!g->legend && !(g->legend = new (std::nothrow) LegendLayout)) return ZCH_ERR_NOMEM;
    LegendLayout* l = g->legend;
    int count = 0;
    for (int i = 1; i < g->seriesCount; i++)
        if (!g->series[i].hidden) count++;
    // The entries keep their slots (and the user's paint) by position.
    auto* slots = new (std::nothrow) ChartSlot[count > 0 ? count : 1];
    auto* names = new (std::nothrow) ChartTextItem[count > 0 ? count : 1];
    // The number arrays are plain blocks, as the file coder makes them.
    auto* points = static_cast<double*>(glx_MemTryAllocZeroed(sizeof(double) * 2 * (count > 0 ? count : 1)));
    auto* which = static_cast<int16_t*>(glx_MemTryAllocZeroed(sizeof(int16_t) * (count > 0 ? count : 1)));
    // All four arrays are obtained before the old ones are touched, so running out of memory
    // leaves the present entries whole.
    if (!slots || !names || !points || !which) {
        delete[] slots;
        delete[] names;
        glx_MemFree(points);
        glx_MemFree(which);
        return ZCH_ERR_NOMEM;
    }
    for (int i = 0; i < l->count; i++) {
        if (i < count) {
            // Copying a slot hands over what it holds, so the kept ones must not be cleared in the
            // old array. Only entries beyond the new count are cleared.
            slots[i] = l->swatchSlots[i];
            names[i].slot = l->names[i].slot;
        } else {
            zchSlotClear(&l->swatchSlots[i]);
            zchSlotClear(&l->names[i].slot);
        }
        // The new entries start without texts; zchLegendGeometry fills them in.
        glx_StringFree(l->names[i].text);
    }
    delete[] l->swatchSlots;
    delete[] l->names;
    glx_MemFree(l->swatchPoints);
    glx_MemFree(l->entrySeries);
    l->swatchSlots = slots;
    l->names = names;
    l->swatchPoints = points;
    l->entrySeries = which;
    l->count = int16_t(count);
    // Maps each legend entry to its series number: with series 2 of three hidden, the entries hold
    // 1 and 3.
    for (int i = 1, e = 0; i < g->seriesCount; i++)
        if (!g->series[i].hidden) which[e++] = int16_t(i);
    // With setHorizontal 0 the present direction is kept, even if the position has changed.
    if (setHorizontal) l->horizontal = g->legendPosition == 1 || g->legendPosition == 2;
    l->frameOn = frameOn;
    return 0;
}

// The legend's spacing (15 a character, entries 25 high, the swatch and
// name offsets) is that of a chart of the default 600 x 450, whose names
// are written in 18 points.  The names' size follows the chart's height,
// so in a smaller chart (a placeholder's quarter-page box) the spacing
// shrinks with it: at full size the entries would stand outside the chart
// and over its category labels.  Charts of the default size or larger keep
// the full spacing.
double zchLegendScale(const ChartGraph* g)
{
    // The tighter side decides: both 300 x 225 and 300 x 450 give 0.5.
    double k = std::fmin(g->bounds.w / 600.0, g->bounds.h / 450.0);
    // Written as a negated test so that a result that is not a number also falls back to full
    // size, as do empty bounds.
    if (!(k > 0)) return 1;
    return k < 1 ? k : 1;
}

int zchLegendGeometry(ChartGraph* g)
{
    LegendLayout* l = g->legend;
    if (!l) return ZCH_ERR_MISSING;
    const double k = zchLegendScale(g);
    // Every entry gets the width of the longest name: eight characters at full scale give 8 * 15 +
    // 13 = 133.
    double W = (zchLongestName(g) * 15 + 13) * k;
    const ChartRect& b = g->bounds;
    const ChartRect& p = g->plotRect;
    if (l->horizontal) {
        l->w = l->count * W;
        l->h = 25 * k;
        // Position 1 lies inside the plot, where 35 up with a height of 25 leaves a gap of 10 to
        // the lower edge. The other horizontal case sits on the bottom edge of the chart's bounds.
        if (g->legendPosition == 1) {
            l->x = p.x + p.w / 2 - l->w / 2;
            l->y = p.y + p.h - 35 * k;
        } else {
            l->x = b.x + b.w / 2 - l->w / 2;
            l->y = b.y + b.h - 25 * k;
        }
    } else {
        l->w = W;
        l->h = l->count * 25.0 * k;
        // Position 3 stands in the plot's top right corner, 10 from both edges. Otherwise the
        // legend touches the right edge of the bounds, centred on their height.
        if (g->legendPosition == 3) {
            l->x = p.x + p.w - W - 10 * k;
            l->y = p.y + 10 * k;
        } else {
            l->x = b.x + b.w - W;
            l->y = b.y + b.h / 2 - l->h / 2;
        }
    }
    for (int i = 0; i < l->count; i++) {
        // These points are the swatch centres, around which zchLegendGenerate draws. At full scale
        // with an entry width of 133, the second entry of a horizontal legend has its swatch at
        // 146 and its name at 172 from the legend's left edge.
        double* sp = l->swatchPoints + 2 * i;
        if (l->horizontal) sp[0] = l->x + i * W + 13 * k, sp[1] = l->y + 12 * k;
        else sp[0] = l->x + 13 * k, sp[1] = l->y + 25 * i * k + 12 * k;
        ChartTextItem* n = &l->names[i];
        n->x = sp[0] + 26 * k;
        n->y = sp[1] - 6 * k;
        glx_StringFree(n->text);
        // The name is copied because reading the sheet frees the series' own string. The lookup
        // relies on zchLegendEntries having run for the present set of visible series.
        n->text = glx_StringTryDup(g->series[l->entrySeries[i]].name);
    }
    return 0;
}

int zchLegendGenerate(ChartGraph* g, Ll2List* list)
{
    LegendLayout* l = g->legend;
    if (!l) return ZCH_ERR_MISSING;
    Ll2List* members = ll2_create();
    if (!members) return ZCH_ERR_NOMEM;
    // Until the group exists, the objects made here belong to this list alone, so every failure
    // path destroys them together with it.
    auto fail = [&]() {
        ll2_destroy(members, ob_DestroyItem, nullptr);
        return ZCH_ERR_OBJECT;
    };
    if (l->frameOn) {
        // The frame is already in page units, hence the transform flags of 0 here and for the
        // swatches below.
        double r[4] = {l->x, l->y, l->w, l->h};
        DrawObject* f = l->shadowOn ? zchDrawBarShadow(g, &l->frameSlot, r, ZCH_PAINT_NONE, 5, 5, 0)
                                    : zchRectObject(g, &l->frameSlot, r, ZCH_PAINT_NONE, 0);
        if (!f) return fail();
        l->frameSlot.object = f;
        ll2_append(members, f);
    }
    for (int i = 0; i < l->count; i++) {
        int number = l->entrySeries[i];
        ChartSeries* s = &g->series[number];
        ChartTextItem* n = &l->names[i];
        double at[2] = {n->x, n->y};
        // The legend stands beside the plot, not in its depth: a 3-D chart's
        // names stay beside their swatches.
        DrawObject* t = zchDrawLegendName(g, &n->slot, n->text, at);
        if (!t) return fail();
        n->slot.object = t;
        ll2_append(members, t);
        const double* sp = l->swatchPoints + 2 * i;
        int fam = zchCodeFamily(s->code);
        DrawObject* sw = nullptr;
        const double k = zchLegendScale(g);
        if (fam == ZCH_FAMILY_BARS || fam == ZCH_FAMILY_AREAS || fam == ZCH_FAMILY_PIE) {
            // A square of 13 centred on the swatch point and painted by the series number, so it
            // takes the colour of the series and not of the legend entry.
            double r[4] = {sp[0] - 6.5 * k, sp[1] - 6.5 * k, 13 * k, 13 * k};
            sw = zchRectObject(g, &l->swatchSlots[i], r, number, 0);
            if (!sw) return fail();
        } else if (fam == ZCH_FAMILY_LINES) {
            double pts[4] = {sp[0] - 6 * k, sp[1], sp[0] + 6 * k, sp[1]};
            sw = zchDrawPolyline(g, &l->swatchSlots[i], pts, 2, number, 0, 0, 0, 0, 0);
            if (!sw) return fail();
            // The entry carries the series' marker on its line, whether or
            // not the plot shows the markers.
            DrawObject* m = zchDrawMarker(g, nullptr, zchMarkerChar(s, number), s->markerSize, sp, 0);
            // This marker has no slot of its own, and the entry is kept without it if it cannot be
            // made. For a scatter series the marker is the swatch itself, so there a failure ends
            // the legend.
            if (m) ll2_append(members, m);
        } else if (fam == ZCH_FAMILY_SCATTER) {
            sw = zchDrawMarker(g, &l->swatchSlots[i], zchMarkerChar(s, number), s->markerSize, sp, 0);
            if (!sw) return fail();
        }
        // A high-low series matches none of the cases above, so its entry shows the name alone.
        if (sw) {
            l->swatchSlots[i].object = sw;
            ll2_append(members, sw);
        }
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) return fail();
    // The group now owns the members, and the caller's list receives the legend as a single
    // object.
    ll2_append(list, grp);
    return 0;
}
