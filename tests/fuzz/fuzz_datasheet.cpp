// libFuzzer target for the datasheet record's reader: the input is the
// record; a datasheet read from it is recalculated, written again and
// freed; the sanitizers report the rest.
#include <cstdint>
#include <cstdio>
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/qxdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = tmpfile();
    if (!f) return 0;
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
    return 0;
}
