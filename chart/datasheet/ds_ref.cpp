// ds_ref.cpp - cell references and ranges in A1 and R1C1 text.
//
// A relative part of a reference is an offset from the origin (the cell
// holding the formula); an absolute part is the column or row itself.
// Every writer here is bounded by the buffer it is given.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "chart/datasheet/datasheet.h"
#include "kit/glx_debug.h"

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const char* ds_ColumnName(int column) {
    static char buffer[8];   // process-wide scratch, overwritten by the next call
    column = clamp(column, 1, DS_MAX_COLUMN);
    char tmp[8];
    int n = 0;
    while (column > 0) {
        int r = (column - 1) % 26;
        tmp[n++] = (char)('A' + r);
        column = (column - 1) / 26;
    }
    for (int i = 0; i < n; ++i) buffer[i] = tmp[n - 1 - i];
    buffer[n] = 0;
    return buffer;
}

int ds_ColumnNumber(const char* letters) {
    int value = 0;
    for (const char* p = letters ? letters : ""; *p; ++p) {
        int c = toupper((unsigned char)*p);
        int pos = 1;
        if (c >= 'A' && c <= 'Z') pos = c - 'A' + 1;
        else glx_DebugStdio(glx_DebugStderr(), "asc col name has bad char\n");
        if (value > 100000) return value;   // far past the last column already
        value = value * 26 + pos;
    }
    return value;
}

// Digits of a part; false when there are none or too many.
static bool read_number(const char** p, long* out) {
    const char* s = *p;
    if (!isdigit((unsigned char)*s)) return false;
    long v = 0;
    while (isdigit((unsigned char)*s)) {
        if (v < 100000) v = v * 10 + (*s - '0');
        ++s;
    }
    *p = s;
    *out = v;
    return true;
}

// One R1C1 part after "R" or "C": "[" offset "]", digits, or nothing.
// kind: 0 nothing (offset 0), 1 offset, 2 absolute.
static bool r1c1_part(const char** p, long* value, int* kind) {
    const char* s = *p;
    if (*s == '[') {
        ++s;
        int sign = 1;
        if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
        long v;
        if (!read_number(&s, &v) || *s != ']') return false;
        *value = sign * v;
        *kind = 1;
        *p = s + 1;
        return true;
    }
    long v;
    if (read_number(&s, &v)) {
        *value = v;
        *kind = 2;
        *p = s;
        return true;
    }
    *value = 0;
    *kind = 0;
    return true;
}

static int parse_r1c1(CellRef* ref, const char* text) {
    const char* p = text + 1;
    long row, col;
    int rk, ck;
    if (!(*p == 'C' || *p == 'c') && *p != '[' && !isdigit((unsigned char)*p)) return -1;
    if (!r1c1_part(&p, &row, &rk)) return -1;
    if (*p != 'C' && *p != 'c') return -1;
    ++p;
    if (isalpha((unsigned char)*p)) return -1;
    if (!r1c1_part(&p, &col, &ck)) return -1;
    if (*p) return -1;
    CellRef r{0, 0, 0};
    if (rk == 2) {
        r.row = (int16_t)clamp((int)row, 1, DS_MAX_ROW);
        r.flags |= DS_REF_ROW_ABS;
    } else {
        r.row = (int16_t)clamp((int)row, -DS_MAX_ROW, DS_MAX_ROW);
    }
    if (ck == 2) {
        r.column = (int16_t)clamp((int)col, 1, DS_MAX_COLUMN);
        r.flags |= DS_REF_COL_ABS;
    } else {
        r.column = (int16_t)clamp((int)col, -DS_MAX_COLUMN, DS_MAX_COLUMN);
    }
    *ref = r;
    return 0;
}

static int parse_a1(CellRef* ref, const char* text, int oc, int orow) {
    const char* p = text;
    CellRef r{0, 0, 0};
    if (*p == '$') {
        r.flags |= DS_REF_COL_ABS;
        ++p;
    }
    const char* letters = p;
    while (isalpha((unsigned char)*p)) ++p;
    size_t nletters = (size_t)(p - letters);
    if (nletters == 0 || nletters > 3) return -1;
    char buf[4];
    memcpy(buf, letters, nletters);
    buf[nletters] = 0;
    int col = ds_ColumnNumber(buf);
    if (col > DS_MAX_COLUMN) return -1;
    if (*p == '$') {
        r.flags |= DS_REF_ROW_ABS;
        ++p;
    }
    long row;
    if (!read_number(&p, &row) || *p) return -1;
    // A well-formed reference past the last row names no cell of any sheet
    // this system makes; the caller tells it from text that is no reference.
    if (row > DS_MAX_ROW) return -2;
    if (r.flags & DS_REF_COL_ABS) r.column = (int16_t)clamp(col, 1, DS_MAX_COLUMN);
    else r.column = (int16_t)(col - oc);
    if (r.flags & DS_REF_ROW_ABS) r.row = (int16_t)clamp((int)row, 1, DS_MAX_ROW);
    else r.row = (int16_t)clamp((int)row - orow, -2 * DS_MAX_ROW, 2 * DS_MAX_ROW);
    *ref = r;
    return 0;
}

int ds_RefParse(CellRef* ref, const char* text, int oc, int orow) {
    if (!ref || !text || !*text) return -1;
    if ((text[0] == 'R' || text[0] == 'r') && parse_r1c1(ref, text) == 0) return 0;
    return parse_a1(ref, text, oc, orow);
}

int ds_RefText(const CellRef& ref, int oc, int orow, int r1c1, char* buffer, size_t size) {
    if (!buffer || size == 0) return -1;
    bool cabs = ref.flags & DS_REF_COL_ABS, rabs = ref.flags & DS_REF_ROW_ABS;
    int col = cabs ? ref.column : oc + ref.column;
    int row = rabs ? ref.row : orow + ref.row;
    int n;
    if (!r1c1 && ds_AddressValid(col, row)) {
        n = snprintf(buffer, size, "%s%s%s%d", cabs ? "$" : "", ds_ColumnName(col), rabs ? "$" : "", row);
    } else {
        char rp[16], cp[16];
        if (rabs) snprintf(rp, sizeof rp, "%d", ref.row);
        else snprintf(rp, sizeof rp, "[%d]", ref.row);
        if (cabs) snprintf(cp, sizeof cp, "%d", ref.column);
        else snprintf(cp, sizeof cp, "[%d]", ref.column);
        n = snprintf(buffer, size, "R%sC%s", rp, cp);
    }
    if (n < 0 || (size_t)n >= size) {
        buffer[0] = 0;
        return -1;
    }
    return 0;
}

// Both corners are always written as they are stored, so that the text
// reads back as the same range (one corner absolute and one relative, a
// range of one cell and corners in either order alike).
int ds_RangeTextTo(const CellRange& range, int oc, int orow, int r1c1, char* buffer, size_t size) {
    if (!buffer || size == 0) return -1;
    if (ds_RefText(range.first, oc, orow, r1c1, buffer, size) != 0) return -1;
    size_t used = strlen(buffer);
    if (used + 2 >= size) return -1;
    buffer[used] = ':';
    return ds_RefText(range.second, oc, orow, r1c1, buffer + used + 1, size - used - 1);
}

const char* ds_RangeText(const CellRange& range, int oc, int orow, int r1c1) {
    static char buffer[64];   // process-wide scratch, overwritten by the next call
    if (ds_RangeTextTo(range, oc, orow, r1c1, buffer, sizeof buffer) != 0) buffer[0] = 0;
    return buffer;
}
