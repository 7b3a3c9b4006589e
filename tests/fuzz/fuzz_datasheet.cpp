// libFuzzer target for the datasheet's two readers of outside data.  The
// input is a datasheet record: a datasheet read from it is recalculated,
// written again and freed.  The same input is also a delimited text file:
// its first byte picks the field delimiter, the quote character and the
// decimal character, and the rest is imported into a datasheet that holds
// the sample data (a failed import must leave it whole).  The sanitizers
// report the rest.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "chart/datasheet/ds_import.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/qxdr.h"

static void read_record(const uint8_t* data, size_t size) {
    FILE* f = tmpfile();
    if (!f) return;
    if (size) fwrite(data, 1, size, f);
    rewind(f);
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    if (s) {
        s->version = QXDR_VERSION_CURRENT;
        Datasheet* d = nullptr;
        if (ds_QxdrDatasheet(s, &d) == 0 && d) {
            ds_SheetRecalc(d->store);
            FILE* out = tmpfile();
            QxdrStream* w = out ? qxdr_create(QXDR_ENCODE, out) : nullptr;
            if (w) {
                ds_QxdrDatasheet(w, &d);
                qxdr_destroy(w);
            }
            if (out) fclose(out);
            ds_FreeDatasheet(d);
        }
        qxdr_destroy(s);
    }
    fclose(f);
}

static void import_text(const uint8_t* data, size_t size) {
    if (size == 0) return;
    PrnImportOptions o;
    prn_DefaultOptions(&o);
    uint8_t pick = data[0];
    o.field_kind = pick % 6;
    if (o.field_kind == PRN_DELIM_CUSTOM) strcpy(o.custom, pick & 0x40 ? "::" : "|");
    if (pick & 0x08) strcpy(o.quote, "'");
    if (pick & 0x10) strcpy(o.decimal, ",");
    if (pick & 0x20) strcpy(o.record, "\r");
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    if (!d) return;
    ds_FillSampleData(d, DS_KIND_SERIES);
    CellStore* before = d->store;
    int r = ds_ImportText(d, reinterpret_cast<const char*>(data + 1), size - 1, &o);
    if (r != DS_IMPORT_OK && (d->store != before || ds_SheetCellCount(d->store) != 20)) __builtin_trap();
    ds_FreeDatasheet(d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_record(data, size);
    import_text(data, size);
    return 0;
}
