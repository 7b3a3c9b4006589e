// ds_import.cpp - import of delimited text into a datasheet: records split
// by the record delimiter, fields by the field delimiter, quoted fields
// with doubled quotes, numbers read through the number formats.
//
// The import builds a new store and hands it to the datasheet only when the
// whole text was read, so a failure leaves the sheet as it was.  Nothing of
// the file's content goes to any output.
#include "chart/datasheet/ds_import.h"
#include <cstdio>
#include <cstring>
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_mem.h"

void prn_DefaultOptions(PrnImportOptions* o) {
    if (!o) return;
    memset(o, 0, sizeof *o);
    o->field_kind = PRN_DELIM_TAB;
    strcpy(o->decimal, ".");
    strcpy(o->quote, "\"");
    strcpy(o->record, "\n");
}

const char* ds_ImportNotice(int status) {
    switch (status) {
    case DS_IMPORT_OK: return nullptr;
    case DS_IMPORT_UNREADABLE: return "IMPORT_UNREADABLE";
    case DS_IMPORT_TOO_WIDE: return "IMPORT_TOO_WIDE";
    case DS_IMPORT_TOO_LONG: return "IMPORT_TOO_LONG";
    case DS_IMPORT_TOO_BIG: return "IMPORT_TOO_BIG";
    default: return "IMPORT_NOMEM";
    }
}

struct Reader {
    const char* p;
    const char* end;
    const char* delim;      // field delimiter text, or "" for none
    size_t delim_len;
    bool spaces;            // runs of blanks are one delimiter
    char quote;             // 0: none
    const char* record;
    size_t record_len;
    char decimal;
    char* field;            // the field being read (owned, grows)
    size_t field_len, field_room;
};

static bool at(const Reader& r, const char* s, size_t n) {
    return n > 0 && (size_t)(r.end - r.p) >= n && memcmp(r.p, s, n) == 0;
}

static bool add_char(Reader* r, char c) {
    if (r->field_len + 1 >= r->field_room) {
        size_t room = r->field_room ? r->field_room * 2 : 64;
        char* grown = (char*)glx_MemTryRealloc(r->field, room);
        if (!grown) return false;
        r->field = grown;
        r->field_room = room;
    }
    r->field[r->field_len++] = c;
    r->field[r->field_len] = 0;
    return true;
}

static bool line_feed_records(const Reader& r) { return r.record_len == 1 && r.record[0] == '\n'; }

// At a record end.  With the line feed as the record delimiter every line
// end ends a record: CR LF, LF, and a CR alone (files of older systems).
static size_t record_end(const Reader& r) {
    if (line_feed_records(r) && r.p < r.end && *r.p == '\r') return at(r, "\r\n", 2) ? 2 : 1;
    if (at(r, r.record, r.record_len)) return r.record_len;
    return 0;
}

enum FieldEnd { END_FIELD, END_RECORD, END_TEXT };

// Reads one field into r->field; quoted text may hold delimiters, record
// ends and doubled quotes.
static int read_field(Reader* r, bool* quoted, FieldEnd* how) {
    r->field_len = 0;
    if (r->field) r->field[0] = 0;
    *quoted = false;
    if (r->spaces)
        while (r->p < r->end && (*r->p == ' ' || *r->p == '\t')) ++r->p;
    if (r->quote && r->p < r->end && *r->p == r->quote) {
        *quoted = true;
        ++r->p;
        while (r->p < r->end) {
            if (*r->p == r->quote) {
                if (r->p + 1 < r->end && r->p[1] == r->quote) {
                    if (!add_char(r, r->quote)) return -1;
                    r->p += 2;
                    continue;
                }
                ++r->p;
                break;
            }
            // A CR LF inside quotes is one line feed of the text.
            if (line_feed_records(*r) && at(*r, "\r\n", 2)) ++r->p;
            if (!add_char(r, *r->p++)) return -1;
        }
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter.
    while (r->p < r->end) {
        if (size_t n = record_end(*r)) {
            r->p += n;
            *how = END_RECORD;
            return 0;
        }
        if (r->spaces && (*r->p == ' ' || *r->p == '\t')) {
            while (r->p < r->end && (*r->p == ' ' || *r->p == '\t')) ++r->p;
            // Blanks before a record end or the end of the text are no delimiter.
            size_t n = r->p < r->end ? record_end(*r) : 0;
            r->p += n;
            *how = n ? END_RECORD : r->p >= r->end ? END_TEXT : END_FIELD;
            return 0;
        }
        if (!r->spaces && at(*r, r->delim, r->delim_len)) {
            r->p += r->delim_len;
            *how = END_FIELD;
            return 0;
        }
        if (!add_char(r, *r->p++)) return -1;
    }
    *how = END_TEXT;
    return 0;
}

// The value of a field: none for an empty field, a number when a format
// reads it (after the decimal character became a point), else a text.
static CellValue* field_value(Reader* r, CellStore* store, bool quoted) {
    // An empty field makes no cell, quoted ("") or not.
    (void)quoted;
    if (r->field_len == 0) return nullptr;
    const char* text = r->field;
    char local[128];
    if (r->decimal != '.' && r->field_len < sizeof local) {
        // "3,5" with a decimal comma reads as 3.5; a point is then no
        // decimal point of this file.
        bool other = false;
        for (size_t i = 0; i < r->field_len; ++i) {
            char c = r->field[i];
            if (c == '.') other = true;
            local[i] = c == r->decimal ? '.' : c;
        }
        local[r->field_len] = 0;
        if (!other) text = local;
    }
    float number;
    if (ds_TextToNumber(text, store, &number, nullptr) == 0) return ds_ValueNewNumber(number);
    return ds_ValueCopyText(r->field);
}

int ds_ImportText(Datasheet* d, const char* data, size_t length, const PrnImportOptions* options) {
    if (!d || !d->store || (!data && length)) return DS_IMPORT_UNREADABLE;
    PrnImportOptions o;
    if (options) o = *options;
    else prn_DefaultOptions(&o);
    Reader r{};
    r.p = data;
    r.end = data + length;
    // A UTF-8 byte-order mark is no text of the first field.
    if (length >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) r.p += 3;
    static const char* const kDelims[] = {"\t", ",", " ", ";", ""};
    r.delim = o.field_kind < PRN_DELIM_CUSTOM ? kDelims[o.field_kind] : o.custom;
    r.delim_len = strnlen(r.delim, sizeof o.custom - 1);
    r.spaces = o.field_kind == PRN_DELIM_SPACE;
    r.quote = o.quote[0];
    r.record = o.record[0] ? o.record : "\n";
    r.record_len = strnlen(r.record, sizeof o.record - 1);
    r.decimal = o.decimal[0] ? o.decimal[0] : '.';

    CellStore* fresh = ds_SheetNew();
    if (!fresh) return DS_IMPORT_NOMEM;
    int status = DS_IMPORT_OK;
    int row = 1, column = 1;
    while (r.p < r.end && status == DS_IMPORT_OK) {
        bool quoted;
        FieldEnd how;
        if (read_field(&r, &quoted, &how) != 0) {
            status = DS_IMPORT_NOMEM;
            break;
        }
        CellValue* v = field_value(&r, fresh, quoted);
        if (v) {
            if (column > DS_MAX_COLUMN) status = DS_IMPORT_TOO_WIDE;
            else if (row > DS_MAX_ROW) status = DS_IMPORT_TOO_LONG;
            Cell* cell = status == DS_IMPORT_OK ? ds_CellNew() : nullptr;
            if (status == DS_IMPORT_OK && !cell) status = DS_IMPORT_NOMEM;
            if (cell) {
                cell->content = v;
                v = nullptr;
                if (ds_CellPut(fresh, column, row, cell) != 0) {
                    ds_CellFree(cell);
                    status = DS_IMPORT_NOMEM;
                }
            }
            ds_ValueFree(v);
        }
        if (how == END_FIELD) {
            ++column;
        } else {
            // An empty line still takes its row.
            ++row;
            column = 1;
        }
    }
    glx_MemFree(r.field);
    if (status != DS_IMPORT_OK) {
        ds_SheetFree(fresh);
        return status;
    }
    ds_SheetRecalc(fresh);
    ds_SheetFree(d->store);
    d->store = fresh;
    d->find_row = d->find_column = 1;
    d->find_offset = 0;
    return DS_IMPORT_OK;
}

int ds_ImportFile(Datasheet* d, const char* path, const PrnImportOptions* options) {
    if (!d || !path) return DS_IMPORT_UNREADABLE;
    FILE* f = fopen(path, "rb");
    if (!f) return DS_IMPORT_UNREADABLE;
    size_t room = 1 << 16, n = 0;
    char* data = (char*)glx_MemTryAlloc(room);
    int status = data ? DS_IMPORT_OK : DS_IMPORT_NOMEM;
    while (status == DS_IMPORT_OK) {
        if (n == room) {
            if (room >= DS_IMPORT_MAX_BYTES) {
                status = DS_IMPORT_TOO_BIG;
                break;
            }
            char* grown = (char*)glx_MemTryRealloc(data, room * 2);
            if (!grown) {
                status = DS_IMPORT_NOMEM;
                break;
            }
            data = grown;
            room *= 2;
        }
        size_t got = fread(data + n, 1, room - n, f);
        n += got;
        if (got == 0) {
            if (ferror(f)) status = DS_IMPORT_UNREADABLE;
            break;
        }
    }
    fclose(f);
    if (status == DS_IMPORT_OK) status = ds_ImportText(d, data, n, options);
    glx_MemFree(data);
    return status;
}
