// ds_format.cpp - number formats: writing a number through a format text,
// reading a typed text through every known format, and the formula and
// display texts of values.
//
// A format holds up to three sections separated by ";" (positive,
// negative, zero).  A backslash makes the next character literal, double
// quotes enclose literal text.  Every writer is bounded by its buffer.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "chart/datasheet/ds_func_internal.h"

// Turns numbers into text through format strings, recognises typed text by running the same format
// strings backwards, and writes cell values out as formula text. ds_FormatValue picks a section by
// the number's sign and format_section walks it; ds_ParseWithFormat lets read_section try section
// after section until one uses up the whole text. Both directions share split_sections,
// ampm_marker and scan_pattern but interpret the codes separately, so a change in what a code
// means has to be made on both sides. All output goes through Out, which fails for good at the
// first piece that does not fit.
const char* const ds_BuiltinFormats[DS_BUILTIN_FORMATS] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "\"$\"#,##0\\ ;\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00\\ ;\\(\"$\"#,##0.00\\)",
    "0%",
    "0.00%",
    "0.00E+00",
    "m\\/d",
    "m\\/d\\/yy",
    "m\\/d\\/yyyy",
    "d\\-mmm",
    "d\\-mmm\\-yy",
    "d\\-mmm\\-yyyy",
    "mmm\\-yy",
    "mmm\\-yyyy",
    "h\\:mm",
    "h\\:mm\\ AM/PM",
    "h\\:mm\\:ss",
    "h\\:mm\\:ss\\ AM/PM",
    "m\\/d\\/yy\\ h\\:mm AM/PM",
};

// Three letters per month without separators: month i, counted from 0, starts at 3 * i, so month 2
// is "Mar" at offset 6. kMonthNames has to keep the same order, because both are indexed with the
// same number.
static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
// Sunday is weekday 0 here and in kDayNames. format_section indexes both tables with the weekday
// that ds_SerialToDate delivers, so their order must stay the same.
static const char kDays[] = "SunMonTueWedThuFriSat";
static const char* const kMonthNames[12] = {"January", "February", "March", "April", "May", "June", "July",
                                            "August", "September", "October", "November", "December"};
static const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// ---- Sections -------------------------------------------------------------------

struct Section {
    // A half-open range inside the caller's format text, with end at the semicolon or the final
    // null. Nothing is copied, so the format must stay alive as long as the section is in use.
    const char* begin;
    const char* end;
};

// Returns 1 to 3. Even an empty format yields one empty section, so out[0] is set in every case.
// Sections after the third are scanned but dropped.
static int split_sections(const char* format, Section out[3]) {
    int n = 0;
    const char* start = format;
    bool quoted = false;
    for (const char* p = format;; ++p) {
        if (!*p || (*p == ';' && !quoted)) {
            if (n < 3) out[n++] = {start, p};
            if (!*p) break;
            start = p + 1;
            continue;
        }
        if (*p == '"') quoted = !quoted;
        else if (*p == '\\' && p[1] && !quoted) ++p;
    }
    return n;
}

// An AM/PM marker at p: its length, and the texts it writes.
static size_t ampm_marker(const char* p, const char* end, const char** am, const char** pm) {
    // The spelling in the format decides the spelling of the output: "a/p" writes "a" or "p". The
    // comparison is case-sensitive, so a mixed form such as "Am/Pm" is no marker.
    static const struct { const char* m; const char* a; const char* p; } kMarkers[] = {
        {"AM/PM", "AM", "PM"}, {"am/pm", "am", "pm"}, {"A/P", "A", "P"}, {"a/p", "a", "p"},
    };
    for (const auto& k : kMarkers) {
        size_t n = strlen(k.m);
        if ((size_t)(end - p) >= n && strncmp(p, k.m, n) == 0) {
            if (am) *am = k.a;
            if (pm) *pm = k.p;
            return n;
        }
    }
    return 0;
}

static bool is_general(const char* p, const char* end) {
    return (size_t)(end - p) >= 7 && strncmp(p, "General", 7) == 0;
}

static bool pattern_char(char c) { return c == '#' || c == '0'; }

// The number pattern starting at p.
struct Pattern {
    const char* end;
    int int_zeros, dec_zeros, exp_zeros;
    bool thousands, point, exponent, exp_sign;
    char exp_letter;
};

// Takes the longest run of characters that can belong to one number and stops at the first that
// cannot. "#,##0.00" gives thousands, point, int_zeros 1 and dec_zeros 2; a "#" is consumed
// without being counted.
static Pattern scan_pattern(const char* p, const char* end) {
    Pattern pt{};
    bool in_dec = false;
    while (p < end) {
        char c = *p;
        if (pattern_char(c)) {
            if (c == '0') {
                if (pt.exponent) pt.exp_zeros++;
                else if (in_dec) pt.dec_zeros++;
                else pt.int_zeros++;
            }
            ++p;
        } else if (c == ',' && !pt.thousands && !in_dec && !pt.exponent && p + 1 < end && pattern_char(p[1])) {
            // A comma belongs to the pattern only in the integer part and directly before another
            // placeholder. Elsewhere it ends the pattern and reaches the caller as a literal.
            pt.thousands = true;
            ++p;
        } else if (c == '.' && !pt.point && !pt.exponent && p + 1 < end && pattern_char(p[1])) {
            pt.point = true;
            in_dec = true;
            ++p;
        } else if ((c == 'E' || c == 'e') && !pt.exponent && p + 1 < end &&
                   (p[1] == '+' || p[1] == '-' || pattern_char(p[1]))) {
            pt.exponent = true;
            pt.exp_letter = c;
            if (p[1] == '+' || p[1] == '-') {
                pt.exp_sign = p[1] == '+';
                p += 2;
            } else {
                ++p;
            }
        } else {
            break;
        }
    }
    // A lone "." that no digit placeholder follows is no pattern.
    pt.end = p;
    return pt;
}

// ---- Writing --------------------------------------------------------------------

struct Out {
    char* p;
    char* end;
    bool ok;
};

// Needs room for n characters and the null. A piece that does not fit is left out whole and ok
// stays false, so later, shorter pieces cannot slip in behind the gap and the buffer keeps a
// terminated beginning of the text.
static void put(Out* o, const char* s, size_t n) {
    if (!o->ok) return;
    if ((size_t)(o->end - o->p) <= n) {
        o->ok = false;
        return;
    }
    memcpy(o->p, s, n);
    o->p += n;
    *o->p = 0;
}
static void puts_(Out* o, const char* s) { put(o, s, strlen(s)); }
static void putc_(Out* o, char c) { put(o, &c, 1); }

// Builds a printf conversion from the pattern: "0.00" becomes "%01.2f", and "0.00E+00" becomes
// "%01.2E", which writes 12345 as 1.23E+04.
static void write_pattern(Out* o, double x, const Pattern& pt) {
    char conv[32], digits[512];
    snprintf(conv, sizeof conv, "%%%s%d.%d%c", pt.int_zeros ? "0" : "", pt.int_zeros, pt.dec_zeros,
             pt.exponent ? (pt.exp_letter == 'e' ? 'e' : 'E') : 'f');
    int n = snprintf(digits, sizeof digits, conv, x);
    // The largest double has 309 integer digits, which fit, but a format may ask for any number of
    // zeros. A result longer than the buffer fails instead of being cut.
    if (n < 0 || (size_t)n >= sizeof digits) {
        o->ok = false;
        return;
    }
    if (!pt.thousands) {
        puts_(o, digits);
        return;
    }
    // Commas between groups of three digits of the integer part.
    size_t lead = 0;
    while (digits[lead] && !isdigit((unsigned char)digits[lead])) ++lead;
    size_t stop = lead;
    while (isdigit((unsigned char)digits[stop])) ++stop;
    put(o, digits, lead);
    size_t count = stop - lead;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes before a digit when the digits still to come, this one included, are a
        // multiple of three. With the 7 digits of 1234567 that is at i = 1 and i = 4, giving
        // 1,234,567.
        if (i > 0 && (count - i) % 3 == 0) putc_(o, ',');
        putc_(o, digits[lead + i]);
    }
    puts_(o, digits + stop);
}

// minus asks for a sign that the section does not express itself. It is written once, directly
// before the first number or date field, so literals in front of it come first: -5 through
// "\"$\"0" gives $-5.
static int format_section(double x, bool minus, const Section& sec, Out* o) {
    const char* p = sec.begin;
    const char* end = sec.end;
    // The first "%" or AM/PM marker decides: per cent, or the 12-hour clock.
    bool twelve = false;
    // This scan has to run before anything is written, because the "%" usually stands behind its
    // number: 0.25 through "0%" must already be 25 when the pattern is reached. Escaped and quoted
    // characters are passed over, so a literal percent sign does not scale.
    for (const char* q = p; q < end; ++q) {
        if (*q == '\\' && q + 1 < end) { ++q; continue; }
        if (*q == '"') { while (++q < end && *q != '"') {} continue; }
        if (*q == '%') { x *= 100; break; }
        if (ampm_marker(q, end, nullptr, nullptr)) { twelve = true; break; }
    }
    bool have_date = false, after_hour = false;
    int f[7] = {0};   // year, month, day, weekday, hour, minute, second
    // Splits the serial number at the first date code and keeps the fields for the later ones.
    // Each date code must call it before reading f, which also puts a pending minus in front of
    // the first field.
    auto date = [&]() {
        if (!have_date) {
            ds_SerialToDate(x, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
            have_date = true;
        }
        if (minus) {
            putc_(o, '-');
            minus = false;
        }
    };
    char buf[32];
    while (p < end && o->ok) {
        char c = *p;
        if (c == '\\' && p + 1 < end) {
            putc_(o, p[1]);
            p += 2;
            continue;
        }
        if (c == '"') {
            const char* q = p + 1;
            while (q < end && *q != '"') ++q;
            put(o, p + 1, (size_t)(q - p - 1));
            p = q < end ? q + 1 : q;
            continue;
        }
        if (is_general(p, end)) {
            if (minus) { putc_(o, '-'); minus = false; }
            // Eight significant digits, trailing zeros dropped: 1234567.891 is written as
            // 1234567.9.
            snprintf(buf, sizeof buf, "%.8g", x);
            puts_(o, buf);
            p += 7;
            after_hour = false;
            continue;
        }
        if (pattern_char(c) || (c == '.' && p + 1 < end && pattern_char(p[1]))) {
            Pattern pt = scan_pattern(p, end);
            if (minus) { putc_(o, '-'); minus = false; }
            write_pattern(o, x, pt);
            p = pt.end;
            after_hour = false;
            continue;
        }
        const char *am, *pm;
        if (size_t n = ampm_marker(p, end, &am, &pm)) {
            date();
            puts_(o, f[4] < 12 ? am : pm);
            p += n;
            continue;
        }
        // The codes are lower-case letters; "D", "M" and the like are
        // literals.
        const char lc = c;
        // A single "y" is no code and falls through to the literals, whereas one "d", "m", "h" or
        // "s" is enough.
        if (lc == 'd' || lc == 'm' || lc == 'h' || lc == 's' || (lc == 'y' && p + 1 < end && p[1] == 'y')) {
            size_t run = 1;
            while (p + run < end && p[run] == lc) ++run;
            date();
            if (lc == 'y') {
                // Only four letters are used up here; the rest of a longer run is looked at again
                // as a new code. The month and day names below do the same.
                if (run >= 4) { snprintf(buf, sizeof buf, "%04d", f[0]); run = 4; }
                else { snprintf(buf, sizeof buf, "%02d", f[0] % 100); run = 2; }
                puts_(o, buf);
                after_hour = false;
            } else if (lc == 'h') {
                int h = f[4];
                // Hour 0 becomes 12 and 13 becomes 1, while 12 stays. The marker itself is chosen
                // from the unchanged f[4].
                if (twelve) h = h == 0 ? 12 : h > 12 ? h - 12 : h;
                if (run > 2) run = 2;
                snprintf(buf, sizeof buf, run == 1 ? "%d" : "%02d", h);
                puts_(o, buf);
                // Makes a following "m" or "mm" mean minutes instead of the month. Literals and
                // AM/PM markers leave the flag alone, so it survives the colon in "h\\:mm"; number
                // patterns and the other date codes clear it.
                after_hour = true;
            } else if (lc == 'm' && after_hour && run <= 2) {
                snprintf(buf, sizeof buf, run == 1 ? "%d" : "%02d", f[5]);
                puts_(o, buf);
                after_hour = false;
            } else if (lc == 'm') {
                // Months and days are counted from 0 in f, hence the + 1 for the figures, while
                // the name tables take the index as it is.
                if (run == 1 || run == 2) snprintf(buf, sizeof buf, run == 1 ? "%d" : "%02d", f[1] + 1);
                else if (run == 3) snprintf(buf, sizeof buf, "%.3s", kMonths + 3 * f[1]);
                else { snprintf(buf, sizeof buf, "%s", kMonthNames[f[1]]); run = 4; }
                puts_(o, buf);
                after_hour = false;
            } else if (lc == 'd') {
                if (run == 1 || run == 2) snprintf(buf, sizeof buf, run == 1 ? "%d" : "%02d", f[2] + 1);
                else if (run == 3) snprintf(buf, sizeof buf, "%.3s", kDays + 3 * f[3]);
                else { snprintf(buf, sizeof buf, "%s", kDayNames[f[3]]); run = 4; }
                puts_(o, buf);
                after_hour = false;
            } else {   // seconds
                if (run > 2) run = 2;
                snprintf(buf, sizeof buf, run == 1 ? "%d" : "%02d", f[6]);
                puts_(o, buf);
                after_hour = false;
            }
            p += run;
            continue;
        }
        // Whatever is no code is copied, including the percent sign whose scaling was done in the
        // first scan.
        putc_(o, c);
        ++p;
    }
    return o->ok ? 0 : -1;
}

int ds_FormatValue(double number, char* out, char* end, const char* format) {
    if (!out || end <= out) return -1;
    *out = 0;
    if (!format) format = "General";
    Section sec[3];
    int n = split_sections(format, sec);
    bool minus = false;
    int pick = 0;
    if (number < 0) {
        number = -number;
        if (n >= 2) pick = 1;
        else minus = true;
    } else if (number == 0 && n >= 3) {
        pick = 2;
    }
    Out o{out, end, true};
    return format_section(number, minus, sec[pick], &o);
}

const char* ds_FormatNumberText(double number, const char* format) {
    static char buffer[1024];   // process-wide scratch, overwritten by the next call
    if (ds_FormatValue(number, buffer, buffer + sizeof buffer, format) != 0) return "<BADFMT>";
    return buffer;
}

// ---- Reading --------------------------------------------------------------------

static void skip_text_blanks(const char** t) {
    while (**t == ' ' || **t == '\t') ++*t;
}

// Blanks in the format, plain or escaped, are optional in the text. That lets "$5" match a
// positive section that ends in an escaped blank.
static void skip_format_blanks(const char** p, const char* end) {
    for (;;) {
        if (*p < end && (**p == ' ' || **p == '\t')) ++*p;
        else if (*p + 1 < end && **p == '\\' && ((*p)[1] == ' ' || (*p)[1] == '\t')) *p += 2;
        else return;
    }
}

// Reads at most max digits and leaves the pointer behind them. Callers that need an exact count
// compare the pointer before and after.
static bool read_digits(const char** t, int max, int* out) {
    int v = 0, n = 0;
    while (n < max && isdigit((unsigned char)**t)) {
        v = v * 10 + (**t - '0');
        ++*t;
        ++n;
    }
    *out = v;
    return n > 0;
}

// Accepts only what the pattern allows, and moves *text and sets *out on success alone. Under "0"
// the text "12.5" stops at the point; the leftover ".5" then makes read_section fail, so that a
// format with decimals can match instead.
static bool read_number(const char** text, bool thousands, bool point, bool exponent, double* out) {
    const char* t = *text;
    bool neg = false;
    if (*t == '-') { neg = true; ++t; }
    double mant = 0, scale = 1;
    bool digit = false, in_dec = false;
    for (;;) {
        char c = *t;
        if (isdigit((unsigned char)c)) {
            if (in_dec) { scale /= 10; mant += (c - '0') * scale; }
            else mant = mant * 10 + (c - '0');
            digit = true;
            ++t;
        } else if (c == ',' && thousands && !in_dec && digit && isdigit((unsigned char)t[1])) {
            ++t;
        } else if (c == '.' && point && !in_dec && isdigit((unsigned char)t[1])) {
            in_dec = true;
            ++t;
        } else {
            break;
        }
    }
    if (!digit) return false;
    if ((*t == 'E' || *t == 'e') && exponent) {
        const char* e = t + 1;
        int sign = 1;
        if (*e == '+' || *e == '-') sign = *e++ == '-' ? -1 : 1;
        // An "E" without digits behind it is not consumed, so it stays in the text and has to
        // match something in the format.
        if (isdigit((unsigned char)*e)) {
            int ex = 0;
            while (isdigit((unsigned char)*e)) {
                // Further digits are skipped once ex has reached 10000, which keeps the int from
                // overflowing. An exponent that large makes the number infinite, and
                // ds_ParseWithFormat refuses it.
                if (ex < 10000) ex = ex * 10 + (*e - '0');
                ++e;
            }
            mant *= pow(10.0, sign * ex);
            t = e;
        }
    }
    *out = neg ? -mant : mant;
    *text = t;
    return true;
}

// What read_section found in the text. Month and day count from 0, so a field that the format
// lacks stands for January or the first; a year of -1 means that none was given and the request's
// default year applies.
struct Reading {
    double number;
    bool have_number;
    bool have_date;
    int year, month, day, hour, minute, second;
    bool afternoon, morning;
    bool twelve;
};

// Moves through format and text side by side and gives up at the first mismatch. Since a literal
// never equals the final null, t cannot run past the end of the text.
static bool read_section(const Section& sec, const char* text, Reading* r) {
    *r = Reading{};
    r->year = -1;
    const char* p = sec.begin;
    const char* end = sec.end;
    const char* t = text;
    bool after_hour = false;
    for (const char* q = p; q < end; ++q)
        if (ampm_marker(q, end, nullptr, nullptr)) r->twelve = true;
    for (;;) {
        skip_format_blanks(&p, end);
        skip_text_blanks(&t);
        if (p >= end) break;
        char c = *p;
        if (c == '"') {
            const char* q = p + 1;
            for (; q < end && *q != '"'; ++q) {
                if (*t != *q) return false;
                ++t;
            }
            p = q < end ? q + 1 : q;
            continue;
        }
        if (c == '\\' && p + 1 < end) {
            char lit = p[1];
            // A dash in the format also accepts a slash, so "5/Mar" matches "d\\-mmm". The
            // unescaped literals at the end of the loop follow the same rule.
            if (*t != lit && !(lit == '-' && *t == '/')) return false;
            ++t;
            p += 2;
            continue;
        }
        if (is_general(p, end)) {
            if (!read_number(&t, false, true, true, &r->number)) return false;
            r->have_number = true;
            p += 7;
            continue;
        }
        if (pattern_char(c) || (c == '.' && p + 1 < end && pattern_char(p[1]))) {
            Pattern pt = scan_pattern(p, end);
            if (!read_number(&t, pt.thousands, pt.point, pt.exponent, &r->number)) return false;
            r->have_number = true;
            p = pt.end;
            after_hour = false;
            continue;
        }
        if (size_t n = ampm_marker(p, end, nullptr, nullptr)) {
            // The first letter decides and the "m" may be missing: "3:05 p" is read like "3:05
            // PM", whatever the case and whichever marker the format uses.
            char a = (char)tolower((unsigned char)*t);
            if (a != 'a' && a != 'p') return false;
            (a == 'a' ? r->morning : r->afternoon) = true;
            ++t;
            if (*t == 'm' || *t == 'M') ++t;
            p += n;
            continue;
        }
        const char lc = c;   // lower-case codes only, as when writing
        if (lc == 'd' || lc == 'm' || lc == 'h' || lc == 's' || (lc == 'y' && p + 1 < end && p[1] == 'y')) {
            size_t run = 1;
            while (p + run < end && p[run] == lc) ++run;
            int v;
            r->have_date = true;
            if (lc == 'y') {
                if (run >= 4) {
                    run = 4;
                    const char* s = t;
                    // Exactly four digits are required, and exactly two for "yy". This keeps the
                    // formats apart: "3/4/1995" leaves "95" over under the two-digit form and is
                    // matched by the four-digit one.
                    if (!read_digits(&t, 4, &v) || t - s != 4) return false;
                    r->year = v;
                } else {
                    run = 2;
                    const char* s = t;
                    if (!read_digits(&t, 2, &v) || t - s != 2) return false;
                    r->year = 1900 + v;
                }
                after_hour = false;
            } else if (lc == 'h') {
                if (run > 2) run = 2;
                if (!read_digits(&t, 2, &v)) return false;
                r->hour = v;
                after_hour = true;
            } else if (lc == 'm' && after_hour && run <= 2) {
                if (!read_digits(&t, 2, &v)) return false;
                r->minute = v;
                after_hour = false;
            } else if (lc == 'm') {
                if (run <= 2) {
                    // Zero is refused because months are stored less one and would become -1; the
                    // day below is handled alike.
                    if (!read_digits(&t, 2, &v) || v < 1) return false;
                    r->month = v - 1;
                } else if (run == 3) {
                    // Abbreviated month names match in any case; the full names below must match
                    // exactly.
                    int found = -1;
                    for (int i = 0; i < 12 && found < 0; ++i)
                        if (strncasecmp(t, kMonths + 3 * i, 3) == 0) found = i;
                    if (found < 0) return false;
                    r->month = found;
                    t += 3;
                } else {
                    run = 4;
                    int found = -1;
                    for (int i = 0; i < 12 && found < 0; ++i)
                        if (strncmp(t, kMonthNames[i], strlen(kMonthNames[i])) == 0) found = i;
                    if (found < 0) return false;
                    r->month = found;
                    t += strlen(kMonthNames[found]);
                }
                after_hour = false;
            } else if (lc == 'd') {
                if (run > 2) return false;   // weekdays cannot be read
                if (!read_digits(&t, 2, &v) || v < 1) return false;
                r->day = v - 1;
                after_hour = false;
            } else {
                if (run > 2) run = 2;
                if (!read_digits(&t, 2, &v)) return false;
                r->second = v;
                after_hour = false;
            }
            p += run;
            continue;
        }
        // Any other character is a literal of the format.
        if (*t != c && !(c == '-' && *t == '/')) return false;
        // Undoes the scaling that format_section applies for "%": "50%" gives 0.5. It works on the
        // number already read, so the sign must come after the digits.
        if (c == '%' && r->have_number) r->number /= 100;
        ++t;
        ++p;
    }
    // Anything left over is a mismatch: "12 kg" is no number under "0". Trailing blanks were
    // skipped before the loop ended.
    return *t == 0;
}

// The callback that text_to hands to ds_ForEachFormat. It returns 0 when no section of this format
// fits and -1 once the result is stored; text_to takes a nonzero outcome of the walk as success.
int ds_ParseWithFormat(const char* format, CellStore* store, void* request) {
    (void)store;
    DsParseRequest* req = static_cast<DsParseRequest*>(request);
    if (!format || !req || !req->text || !req->result) return 0;
    Section sec[3];
    int n = split_sections(format, sec);
    for (int i = 0; i < n; ++i) {
        Reading r;
        if (!read_section(sec[i], req->text, &r)) continue;
        double result;
        if (r.have_date) {
            int hour = r.hour;
            // 12 AM is hour 0 and 12 PM stays 12, while 3 PM becomes 15. Without a marker the hour
            // is taken as typed.
            if (r.morning && hour == 12) hour = 0;
            else if (r.afternoon && hour < 12) hour += 12;
            if (req->dates_only == 2)   // the time of day alone, read at full precision
                result = (hour * 3600.0 + r.minute * 60.0 + r.second) / 86400.0;
            else
                result = ds_DateToSerial(r.year >= 0 ? r.year : req->default_year, r.month, r.day, hour, r.minute,
                                         r.second);
        } else if (r.have_number && !req->dates_only) {
            result = r.number;
        } else {
            continue;
        }
        // The second section is the negative one and its text holds no minus: "($5)" is read as 5
        // and turned into -5 here.
        if (i == 1) result = -result;
        if (!std::isfinite((float)result)) continue;   // no float holds it: not a number
        *req->result = (float)result;
        // Hands out the format pointer itself, not a copy, so the caller's format lives only as
        // long as the string it came from.
        if (req->format) *req->format = format;
        return -1;
    }
    return 0;
}

// dates_only is 0 to accept plain numbers as well as dates and 1 to accept dates and times alone.
// number and format are written only by a match, so they need a value of their own when -1 comes
// back.
static int text_to(const char* text, CellStore* store, float* number, const char** format, int dates_only) {
    if (!text || !number) return -1;
    DsParseRequest req{text, number, format, dates_only, ds_CurrentYear()};
    return ds_ForEachFormat(store, ds_ParseWithFormat, &req) != 0 ? 0 : -1;
}

int ds_TextToNumber(const char* text, CellStore* store, float* number, const char** format) {
    return text_to(text, store, number, format, 0);
}

int ds_TextToDateTime(const char* text, CellStore* store, float* number, const char** format) {
    return text_to(text, store, number, format, 1);
}

// ---- Formula text -----------------------------------------------------------------

static int precedence_of(uint32_t id) {
    switch (id) {
    case DS_OP_NEGATE: return 7;
    case DS_OP_PERCENT: return 6;
    case DS_OP_POWER: return 5;
    case DS_OP_MULTIPLY: case DS_OP_DIVIDE: return 4;
    case DS_OP_ADD: case DS_OP_SUBTRACT: return 3;
    case DS_OP_CONCAT: return 2;
    default: return 1;
    }
}

static const char* operator_text(uint32_t id) {
    // Indexed by operator id, so the order must follow the numbering of the DS_OP_ constants. An
    // id past the end gives an empty text.
    static const char* const kOps[] = {"", "-", "%", "^", "*", "/", "+", "-", "&", "=", "<", "<=", ">", ">=", "<>"};
    return id < sizeof kOps / sizeof kOps[0] ? kOps[id] : "";
}

// prec is the lowest precedence that may stand here without parentheses; 0 never forces them. A
// failed piece makes the calls that follow return at once, which unwinds the recursion.
static void write_value(Out* o, const CellValue* v, int oc, int orow, int prec, int quote, int r1c1) {
    if (!o->ok) return;
    char buf[96];
    if (!v) {
        puts_(o, "NULL");
        return;
    }
    switch (v->kind) {
    case DS_TEXT:
        if (!quote) {
            puts_(o, v->text ? v->text : "");
            return;
        }
        // A quote inside a quoted text is doubled, as the parser reads it.
        putc_(o, '"');
        for (const char* t = v->text ? v->text : ""; *t; ++t) {
            if (*t == '"') putc_(o, '"');
            putc_(o, *t);
        }
        putc_(o, '"');
        return;
    case DS_NAME: puts_(o, v->text ? v->text : ""); return;
    case DS_NUMBER:
        // The shortest text that reads back as the same float.
        for (int digits = 6; digits <= 9; ++digits) {
            // Nine significant digits are enough to identify any finite float, so the loop needs
            // no further fallback; 0.1f already stops at six digits with "0.1".
            snprintf(buf, sizeof buf, "%.*g", digits, (double)v->number);
            if ((float)strtod(buf, nullptr) == v->number) break;
        }
        puts_(o, buf);
        return;
    case DS_BOOLEAN: puts_(o, v->integer ? "TRUE" : "FALSE"); return;
    case DS_ERROR: putc_(o, '#'); puts_(o, ds_ErrorText(v->integer)); return;
    case DS_REFERENCE:
        if (ds_RefText(v->range.first, oc, orow, r1c1, buf, sizeof buf) != 0) o->ok = false;
        else puts_(o, buf);
        return;
    case DS_RANGE:
        if (ds_RangeTextTo(v->range, oc, orow, r1c1, buf, sizeof buf) != 0) o->ok = false;
        else puts_(o, buf);
        return;
    case DS_CALL: break;
    default: puts_(o, "<BADTYPE>"); return;
    }
    if (v->id >= DS_FIRST_FUNCTION) {
        const FunctionEntry* f = ds_FunctionById(v->id);
        if (!f) {
            o->ok = false;
            return;
        }
        puts_(o, f->name);
        putc_(o, '(');
        for (int i = 0; i < v->count; ++i) {
            if (i) putc_(o, ',');
            // Commas and the closing parenthesis separate the arguments, so each starts again with
            // precedence 0.
            write_value(o, v->args[i], oc, orow, 0, quote, r1c1);
        }
        putc_(o, ')');
        return;
    }
    int own = precedence_of(v->id);
    // An addition (3) below a multiplication (4) gets parentheses, as in (1+2)*3; the reverse,
    // 1+2*3, needs none.
    bool paren = own < prec;
    if (paren) putc_(o, '(');
    if (v->id == DS_OP_NEGATE) {
        putc_(o, '-');
        // One sign at most before an operand: a second one goes in parentheses.
        const CellValue* a = v->count > 0 ? v->args[0] : nullptr;
        bool signed_operand = a && ((a->kind == DS_NUMBER && std::signbit(a->number)) ||
                                    (a->kind == DS_CALL && a->id == DS_OP_NEGATE));
        if (signed_operand) putc_(o, '(');
        // The parentheses are already written for a signed operand, so it starts at 0. Others get
        // 7, which wraps every binary operator and the percent: -(1+2).
        write_value(o, a, oc, orow, signed_operand ? 0 : 7, quote, r1c1);
        if (signed_operand) putc_(o, ')');
    } else if (v->id == DS_OP_PERCENT) {
        // One percent sign at most after an operand: a second one wraps the first.
        write_value(o, v->count > 0 ? v->args[0] : nullptr, oc, orow, 7, quote, r1c1);
        putc_(o, '%');
    } else {
        // ^ and & group to the right, so a left operand of the same
        // operator keeps its parentheses.
        bool right_grouping = v->id == DS_OP_POWER || v->id == DS_OP_CONCAT;
        write_value(o, v->count > 0 ? v->args[0] : nullptr, oc, orow, right_grouping ? own + 1 : own, quote, r1c1);
        puts_(o, operator_text(v->id));
        // One more than its own level on the right keeps 5-(2-1) from turning into 5-2-1.
        write_value(o, v->count > 1 ? v->args[1] : nullptr, oc, orow, own + 1, quote, r1c1);
    }
    if (paren) putc_(o, ')');
}

// Moves *pos to the final null, so a caller can append the next piece there. On overflow *pos
// stands behind the part that fitted and the result is -1.
int ds_ValueToText(const CellValue* value, char** pos, char* end, int oc, int orow, int prec, int quote, int r1c1) {
    if (!pos || !*pos || end <= *pos) return -1;
    Out o{*pos, end, true};
    **pos = 0;
    write_value(&o, value, oc, orow, prec, quote, r1c1);
    *pos = o.p;
    return o.ok ? 0 : -1;
}

const char* ds_ValueDisplayText(const CellValue* value, int oc, int orow, int quote, int r1c1, const char* format) {
    static char buffer[1024];   // process-wide scratch, overwritten by the next call
    if (!value) return "<NULL>";
    // format applies to numbers alone; other kinds are written as in a formula, with quote
    // deciding whether texts get their quotes.
    if (value->kind == DS_NUMBER) {
        if (ds_FormatValue(value->number, buffer, buffer + sizeof buffer, format) != 0) return "<BADFMT>";
        return buffer;
    }
    char* p = buffer;
    if (ds_ValueToText(value, &p, buffer + sizeof buffer, oc, orow, 0, quote, r1c1) != 0) return "<TOOLONG>";
    return buffer;
}

// Contents are shown with quoted texts and without the cell's format, results with the format and
// unquoted. Both share the buffer of ds_ValueDisplayText, so the texts of two cells cannot be held
// at once.
const char* ds_CellDisplayText(const Cell* cell, int show_contents, int r1c1) {
    if (!cell) return "<NULL>";
    if (show_contents) return ds_ValueDisplayText(cell->content, cell->column, cell->row, 1, r1c1, nullptr);
    return ds_ValueDisplayText(cell->value, cell->column, cell->row, 0, r1c1, cell->format);
}
