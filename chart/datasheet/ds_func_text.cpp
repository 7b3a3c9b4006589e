// ds_func_text.cpp - the text and date functions of the formula language.
//
// Texts are 8-bit strings; positions count bytes from 1.  Every text
// result is a new value; a text longer than DS_TEXT_LIMIT is refused with
// #VALUE!, and no memory for one gives #NULL!.
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>
#include "chart/datasheet/ds_func_internal.h"
#include "kit/glx_mem.h"

// Evaluates the text, date and time functions of a formula. The fn_ entry points share the
// parameter list in FN_ARGS, and PASS hands it on under the same names to the helpers, which fetch
// an argument by its index from 0. Families of functions share one worker, such as map_text,
// left_right, find_text, money or date_field, and differ in a callback, flag or field number. A
// fetched text argument belongs to the function that fetched it, which either frees it or returns
// it as the result. So a result that reads from an argument's bytes has to be built before that
// argument is freed.
#define FN_ARGS CellValue* call, int column, int row, CellStore* store, int mode
#define PASS call, column, row, store, mode

// False means the argument gave no number; callers then return #VALUE! and make no use of *out.
static bool num(FN_ARGS, int i, double* out) { return ds_ArgNumber(call, column, row, store, mode, i, out); }
// Null means no text could be had. Otherwise the caller owns the value and may change its bytes in
// place, as map_text does.
static CellValue* text_arg(FN_ARGS, int i) { return ds_ArgText(call, column, row, store, mode, i); }

// A text result made from a heap buffer the result takes over.
static CellValue* take_text(char* t) {
    // A null buffer stands for a failed allocation, so callers can pass on the result of
    // glx_MemTryAlloc untested.
    if (!t) return ds_Error(DS_ERR_NULL);
    CellValue* v = ds_ValueNewText(DS_TEXT, t);
    if (!v) {
        // Without a value to own it the buffer is still ours, and would leak if it were not freed
        // here.
        glx_MemFree(t);
        return ds_Error(DS_ERR_NULL);
    }
    return v;
}

CellValue* fn_char(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x) || x <= 0 || x > 255) return ds_Error(DS_ERR_VALUE);
    char c = (char)(unsigned char)(int)trunc(x);
    // A fraction such as 0.5 passes the range test above but truncates to 0, which would be the
    // terminator and not a character.
    if (c == 0) return ds_Error(DS_ERR_VALUE);
    return ds_TextResult(&c, 1);
}

CellValue* fn_code(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    if (!t || !t->text[0]) {
        ds_ValueFree(t);
        return ds_Error(DS_ERR_VALUE);
    }
    double code = (signed char)t->text[0];
    // The code is read out before this line because t->text goes away with t.
    ds_ValueFree(t);
    return ds_Number(code);
}

// A map rewrites the text in its own buffer, so it may shorten the text but must not lengthen it.
typedef void (*TextMap)(char* text);

// The argument itself becomes the result, so it is not freed here and no second text is allocated.
static CellValue* map_text(FN_ARGS, TextMap map) {
    CellValue* t = text_arg(PASS, 0);
    if (!t) return ds_Error(DS_ERR_VALUE);
    map(t->text);
    return t;
}

// The test against 128 keeps bytes of other character sets out, whatever the locale says of them.
// The unsigned parameter matters too: isalpha is undefined for negative values other than EOF.
static bool ascii_letter(unsigned char c) { return c < 128 && isalpha(c); }

static void map_lower(char* s) {
    for (; *s; ++s) if (ascii_letter((unsigned char)*s)) *s = (char)tolower((unsigned char)*s);
}
static void map_upper(char* s) {
    for (; *s; ++s) if (ascii_letter((unsigned char)*s)) *s = (char)toupper((unsigned char)*s);
}
// Raises a small letter that does not follow a letter and leaves the others as they are, capitals
// included. Any other byte starts a new word: "o'neil 3rd" becomes "O'Neil 3Rd".
static void map_proper(char* s) {
    bool after_letter = false;
    for (; *s; ++s) {
        unsigned char c = (unsigned char)*s;
        if (!after_letter && c >= 'a' && c <= 'z') *s = (char)(c - 32);
        after_letter = ascii_letter(c);
    }
}
static void map_clean(char* s) {
    // The write position never passes the read position, so the text can be packed in place; the
    // terminator is then set at the new end.
    char* out = s;
    for (char* p = s; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        // Keeps ASCII letters, digits, punctuation and the blank. Control characters such as tab
        // and line feed go, and so do bytes from 128 up.
        if (c < 128 && (isalnum(c) || ispunct(c) || c == ' ')) *out++ = *p;
    }
    *out = 0;
}
static void map_trim(char* s) {
    // As in map_clean, out stays at or behind p, so no byte is overwritten before it is read.
    char* out = s;
    const char* p = s;
    while (*p == ' ') ++p;
    while (*p) {
        if (*p == ' ') {
            *out++ = ' ';
            while (*p == ' ') ++p;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
}

CellValue* fn_lower(FN_ARGS) { return map_text(PASS, map_lower); }
CellValue* fn_upper(FN_ARGS) { return map_text(PASS, map_upper); }
CellValue* fn_proper(FN_ARGS) { return map_text(PASS, map_proper); }
CellValue* fn_clean(FN_ARGS) { return map_text(PASS, map_clean); }
CellValue* fn_trim(FN_ARGS) { return map_text(PASS, map_trim); }

CellValue* fn_exact(FN_ARGS) {
    CellValue* a = text_arg(PASS, 0);
    CellValue* b = text_arg(PASS, 1);
    // The bytes are compared as they are, so "Total" and "total" differ. If only one argument
    // could be fetched, the result is an error and the other is still freed below.
    CellValue* r = a && b ? ds_Boolean(strcmp(a->text, b->text) == 0) : ds_Error(DS_ERR_VALUE);
    ds_ValueFree(a);
    ds_ValueFree(b);
    return r;
}

CellValue* fn_len(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    if (!t) return ds_Error(DS_ERR_VALUE);
    double n = (double)strlen(t->text);
    ds_ValueFree(t);
    return ds_Number(n);
}

static CellValue* left_right(FN_ARGS, bool left) {
    CellValue* t = text_arg(PASS, 0);
    double count = 1;
    bool ok = t != nullptr;
    // The second 1 is the fallback count. A failure is only noted in ok, so that the exit below
    // can release t.
    if (!ds_ArgNumberOr(PASS, 1, 1, &count)) ok = false;
    count = trunc(count);
    // The count is truncated before this test, so 0.9 is refused like 0.
    if (!ok || count < 1) {
        ds_ValueFree(t);
        return ds_Error(DS_ERR_VALUE);
    }
    size_t len = strlen(t->text);
    // The comparison is made in double because converting a huge count to size_t first would be
    // undefined. A count beyond the text takes all of it.
    size_t n = count > (double)len ? len : (size_t)count;
    // For the right side the copy starts n bytes before the end: "report" with 2 starts at offset
    // 4 and gives "rt".
    CellValue* r = ds_TextResult(left ? t->text : t->text + (len - n), n);
    ds_ValueFree(t);
    return r;
}

CellValue* fn_left(FN_ARGS) { return left_right(PASS, true); }
CellValue* fn_right(FN_ARGS) { return left_right(PASS, false); }

CellValue* fn_mid(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    double from = 0, count = 0;
    bool ok = t != nullptr;
    if (!num(PASS, 1, &from)) ok = false;
    if (!num(PASS, 2, &count)) ok = false;
    from = trunc(from);
    count = trunc(count);
    size_t len = t ? strlen(t->text) : 0;
    // A start past the last byte is refused, so an empty text gives #VALUE! for every start. A
    // count of 0 is allowed and gives an empty text.
    if (!ok || from < 1 || from > (double)len || count < 0) {
        ds_ValueFree(t);
        return ds_Error(DS_ERR_VALUE);
    }
    size_t start = (size_t)from - 1;
    // What is left from the start on is the upper bound for n. "datasheet" from 5 with count 20
    // has start 4 and n 5, giving "sheet".
    size_t n = len - start;
    if (count < (double)n) n = (size_t)count;
    CellValue* r = ds_TextResult(t->text + start, n);
    ds_ValueFree(t);
    return r;
}

CellValue* fn_replace(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    double from = 0, count = 0;
    bool ok = t != nullptr;
    if (!num(PASS, 1, &from)) ok = false;
    if (!num(PASS, 2, &count)) ok = false;
    CellValue* with = text_arg(PASS, 3);
    from = trunc(from);
    count = trunc(count);
    size_t len = t ? strlen(t->text) : 0;
    CellValue* r;
    // Both texts are fetched before anything is tested, and all branches meet at the two frees at
    // the end.
    if (!ok || !with || from < 1 || from > (double)len || count < 0) {
        r = ds_Error(DS_ERR_VALUE);
    } else {
        size_t start = (size_t)from - 1;
        size_t n = len - start;
        if (count < (double)n) n = (size_t)count;
        size_t lw = strlen(with->text);
        // Head, new text and tail. Replacing 4 bytes of "datasheet" from 1 by "work" gives 0 + 4 +
        // 5 = 9, "worksheet".
        size_t total = start + lw + (len - start - n);
        if (total > DS_TEXT_LIMIT) {
            r = ds_Error(DS_ERR_VALUE);
        } else {
            char* out = (char*)glx_MemTryAlloc(total + 1);
            if (out) {
                memcpy(out, t->text, start);
                memcpy(out + start, with->text, lw);
                // The extra byte is the terminator of t, which ends the new text as well.
                memcpy(out + start + lw, t->text + start + n, len - start - n + 1);
            }
            r = take_text(out);
        }
    }
    ds_ValueFree(t);
    ds_ValueFree(with);
    return r;
}

CellValue* fn_rept(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    double times = 0;
    bool ok = t != nullptr;
    if (!num(PASS, 1, &times)) ok = false;
    times = trunc(times);
    if (!ok || times < 0) {
        ds_ValueFree(t);
        return ds_Error(DS_ERR_VALUE);
    }
    // The limit test that follows divides instead of multiplying, so a huge count cannot overflow
    // the product len * n.
    size_t len = strlen(t->text);
    // The result is bounded like every text the functions make.
    if (len > 0 && times > (double)DS_TEXT_LIMIT / (double)len) {
        ds_ValueFree(t);
        return ds_Error(DS_ERR_VALUE);
    }
    // An empty text skips the limit test, so times may be of any size here; it is set to 0 instead
    // of being converted.
    size_t n = len == 0 ? 0 : (size_t)times;
    char* out = (char*)glx_MemTryAlloc(len * n + 1);
    if (out) {
        for (size_t i = 0; i < n; ++i) memcpy(out + i * len, t->text, len);
        out[len * n] = 0;
    }
    ds_ValueFree(t);
    return take_text(out);
}

// FIND compares from position from up to the text's length; SEARCH, as
// the datasheet always had it, wants from below the length.
static CellValue* find_text(FN_ARGS, bool search) {
    CellValue* what = text_arg(PASS, 0);
    CellValue* within = text_arg(PASS, 1);
    double from = 1;
    bool ok = what && within;
    if (!ds_ArgNumberOr(PASS, 2, 1, &from)) ok = false;
    from = trunc(from);
    size_t len = within ? strlen(within->text) : 0;
    // This range keeps the start pointer below inside the text. An empty text to search in fails
    // for both functions, as no start fits a length of 0.
    if (ok) ok = search ? (from > 0 && from < (double)len) : (from >= 1 && from <= (double)len);
    CellValue* r;
    if (!ok) {
        r = ds_Error(DS_ERR_VALUE);
    } else {
        const char* hit = strstr(within->text + (size_t)from - 1, what->text);
        // The position counts from the start of the whole text, not from the starting point: "an"
        // in "banana" from 3 is found at offset 3 and gives 4. An empty search text matches at
        // once and gives the start position itself.
        r = hit ? ds_Number((double)(hit - within->text) + 1) : ds_Error(DS_ERR_VALUE);
    }
    ds_ValueFree(what);
    ds_ValueFree(within);
    return r;
}

CellValue* fn_find(FN_ARGS) { return find_text(PASS, false); }
CellValue* fn_search(FN_ARGS) { return find_text(PASS, true); }

CellValue* fn_substitute(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    CellValue* old = text_arg(PASS, 1);
    CellValue* with = text_arg(PASS, 2);
    double which = 0;
    bool ok = t && old && with;
    // Without a fourth argument, or with an empty slot for it, every occurrence is replaced.
    bool one = ds_ArgCount(call) > 3 && call->args[3];
    if (one && !num(PASS, 3, &which)) ok = false;
    CellValue* r = nullptr;
    if (!ok) {
        r = ds_Error(DS_ERR_VALUE);
    } else if (!old->text[0] || (one && (which != trunc(which) || which < 1))) {
        // An empty old text occurs nowhere; a which that names no occurrence
        // leaves the text as it is.
        r = t;
        // Ownership moves to r; without this the free at the end would release the value being
        // returned.
        t = nullptr;
    } else {
        size_t lt = strlen(t->text), lo = strlen(old->text), lw = strlen(with->text);
        // First the length, then the text.
        size_t total = 0, k = 0;
        // Each search resumes behind the last hit, so occurrences do not overlap: "aa" is found
        // once in "aaa".
        for (const char* p = t->text; *p;) {
            const char* hit = strstr(p, old->text);
            if (!hit) { total += strlen(p); break; }
            ++k;
            // An occurrence that is not the wanted one still counts with its old length. For
            // "a-b-c" with "-" replaced by "::" at occurrence 2, the total is (1 + 1) + (1 + 2) +
            // 1 = 6, the length of "a-b::c".
            total += (size_t)(hit - p) + ((!one || (double)k == which) ? lw : lo);
            p = hit + lo;
        }
        (void)lt;
        if (total > DS_TEXT_LIMIT) {
            r = ds_Error(DS_ERR_VALUE);
        } else {
            char* out = (char*)glx_MemTryAlloc(total + 1);
            if (out) {
                char* o = out;
                k = 0;
                // This walk must find the same hits and make the same choices as the counting one,
                // since the buffer has exactly the size counted there. A change to one loop needs
                // the same change in the other.
                for (const char* p = t->text; *p;) {
                    const char* hit = strstr(p, old->text);
                    if (!hit) { size_t n = strlen(p); memcpy(o, p, n); o += n; break; }
                    ++k;
                    memcpy(o, p, (size_t)(hit - p));
                    o += hit - p;
                    const char* put = (!one || (double)k == which) ? with->text : old->text;
                    size_t n = (!one || (double)k == which) ? lw : lo;
                    memcpy(o, put, n);
                    o += n;
                    p = hit + lo;
                }
                *o = 0;
            }
            r = take_text(out);
        }
    }
    ds_ValueFree(t);
    ds_ValueFree(old);
    ds_ValueFree(with);
    return r;
}

// The number formatted with a format text; a copy of "<BADFMT>" when the
// format cannot write it.
static CellValue* formatted(double x, const char* format) {
    const char* s = ds_FormatNumberText(x, format);
    return ds_TextResult(s, strlen(s));
}

// DOLLAR and FIXED: the decimals of the format, and negative digits
// truncate the number to a multiple of a power of ten first.
static CellValue* money(FN_ARGS, bool dollar) {
    double x, digits;
    bool ok = num(PASS, 0, &x);
    if (!ds_ArgNumberOr(PASS, 1, 2, &digits)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    // The clamp bounds the buffers: 40 decimals need a point, 40 zeros and a terminator, 42 of the
    // 48 bytes, and the format holds that string twice.
    int d = (int)fmax(-40, fmin(40, trunc(digits)));
    char decimals[48] = "";
    if (d >= 1) {
        decimals[0] = '.';
        for (int i = 0; i < d; ++i) decimals[i + 1] = '0';
        decimals[d + 1] = 0;
    }
    if (d < 0) {
        // With -2 digits p is 100, so 1299 becomes 12.99, then 12, then 1200. The cut goes towards
        // zero, so -1299 becomes -1200.
        double p = pow(10.0, -d);
        x = trunc(x / p) * p;
    }
    char format[160];
    if (dollar)
        snprintf(format, sizeof format, "\"$\"#,##0%s ;\\(\"$\"#,##0%s\\)", decimals, decimals);
    else
        snprintf(format, sizeof format, "#,##0%s", decimals);
    return formatted(x, format);
}

CellValue* fn_dollar(FN_ARGS) { return money(PASS, true); }
CellValue* fn_fixed(FN_ARGS) { return money(PASS, false); }

CellValue* fn_text(FN_ARGS) {
    double x;
    bool ok = num(PASS, 0, &x);
    CellValue* f = text_arg(PASS, 1);
    CellValue* r = ok && f ? formatted(x, f->text) : ds_Error(DS_ERR_VALUE);
    ds_ValueFree(f);
    return r;
}

// ---- Dates and times ----------------------------------------------------------

CellValue* fn_date(FN_ARGS) {
    double y, m, d;
    bool ok = num(PASS, 0, &y);
    if (!num(PASS, 1, &m)) ok = false;
    if (!num(PASS, 2, &d)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    // Short years count from 1900, and the bounds 4 and 140 map exactly onto the accepted range
    // 1904 to 2040: 99 becomes 1999.
    if (y >= 4 && y <= 140) y += 1900;
    if (y < 1904 || y > 2040 || m < 1 || m > 12 || d < 1 || d > 31) return ds_Error(DS_ERR_VALUE);
    // ds_DateToSerial is given month and day counted from 0, so 5 March goes in as 2 and 4.
    // date_field adds the 1 back on the way out.
    return ds_Number(ds_DateToSerial((int)y, (int)m - 1, (int)d - 1, 0, 0, 0));
}

// The time of day as the fraction of a day.
CellValue* fn_time(FN_ARGS) {
    double h, m, s;
    bool ok = num(PASS, 0, &h);
    if (!num(PASS, 1, &m)) ok = false;
    if (!num(PASS, 2, &s)) ok = false;
    // The upper bounds are tested before truncation, so 59.9 seconds is accepted and counts as 59.
    if (!ok || h < 0 || h >= 24 || m < 0 || m >= 60 || s < 0 || s >= 60) return ds_Error(DS_ERR_VALUE);
    // 18:45:00 is 64800 + 2700 = 67500 seconds, and 67500 / 86400 gives 0.78125.
    return ds_Number((trunc(h) * 3600 + trunc(m) * 60 + trunc(s)) / 86400.0);
}

static CellValue* date_value(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    float serial = 0;
    // Zero means the text was read as a date here, the opposite of the test in fn_timevalue.
    bool ok = t && ds_TextToDateTime(t->text, store, &serial, nullptr) == 0;
    ds_ValueFree(t);
    return ok ? ds_Number(serial) : ds_Error(DS_ERR_VALUE);
}

CellValue* fn_datevalue(FN_ARGS) { return date_value(PASS); }
// The time of day of the text: the date a reading of it may carry (the
// current year's) is no part of a time value.
CellValue* fn_timevalue(FN_ARGS) {
    CellValue* t = text_arg(PASS, 0);
    float time = 0;
    // The request points into the text of t, so t must stay alive until the formats have been
    // tried. With no t the text is null, but the walk over the formats is then skipped.
    DsParseRequest req{t ? t->text : nullptr, &time, nullptr, 2, ds_CurrentYear()};
    bool ok = t && ds_ForEachFormat(store, ds_ParseWithFormat, &req) != 0;
    ds_ValueFree(t);
    return ok ? ds_Number(time) : ds_Error(DS_ERR_VALUE);
}

// The values index the array f in date_field; a new field needs a larger array and its own place
// in the ds_SerialToDate call.
enum DateField { F_YEAR, F_MONTH, F_DAY, F_WEEKDAY, F_HOUR, F_MINUTE, F_SECOND };

static CellValue* date_field(FN_ARGS, DateField field) {
    double x;
    if (!num(PASS, 0, &x)) return ds_Error(DS_ERR_VALUE);
    int f[7];
    ds_SerialToDate(x, &f[F_YEAR], &f[F_MONTH], &f[F_DAY], &f[F_WEEKDAY], &f[F_HOUR], &f[F_MINUTE], &f[F_SECOND]);
    int v = f[field];
    // These three come back counted from 0 while the formula functions count from 1; year, hour,
    // minute and second are passed on unchanged.
    if (field == F_MONTH || field == F_DAY || field == F_WEEKDAY) v += 1;
    return ds_Number(v);
}

CellValue* fn_year(FN_ARGS) { return date_field(PASS, F_YEAR); }
CellValue* fn_month(FN_ARGS) { return date_field(PASS, F_MONTH); }
CellValue* fn_day(FN_ARGS) { return date_field(PASS, F_DAY); }
CellValue* fn_weekday(FN_ARGS) { return date_field(PASS, F_WEEKDAY); }
CellValue* fn_hour(FN_ARGS) { return date_field(PASS, F_HOUR); }
CellValue* fn_minute(FN_ARGS) { return date_field(PASS, F_MINUTE); }
CellValue* fn_second(FN_ARGS) { return date_field(PASS, F_SECOND); }

CellValue* fn_now(FN_ARGS) {
    (void)call; (void)column; (void)row; (void)store; (void)mode;
    return ds_Number(ds_Now());
}
