// libFuzzer target for the chart records of presentation files.  The input
// is a chart graph record: a graph read from it is written again, the
// written bytes are read back and must give the same bytes once more, and
// both graphs are freed by the free pass.  The sanitizers report the rest.
#include <cstdint>
#include <cstdio>
#include <vector>
#include "chart/graph/cg_records.h"
#include "core/qxdr.h"

static std::vector<unsigned char> write_graph(ChartGraph** g) {
    std::vector<unsigned char> out;
    FILE* f = tmpfile();
    if (!f) return out;
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    if (w) {
        int r = zchQxdrGraphRef(w, g);
        qxdr_destroy(w);
        if (r == 0) {
            long n = ftell(f);
            out.resize((size_t)n);
            rewind(f);
            if (n > 0 && fread(out.data(), 1, (size_t)n, f) != (size_t)n) out.clear();
        }
    }
    fclose(f);
    return out;
}

// Reads a graph; on success writes it again into *again (when given).
static int read_graph(const uint8_t* data, size_t size, std::vector<unsigned char>* again) {
    FILE* f = tmpfile();
    if (!f) return -1;
    if (size) fwrite(data, 1, size, f);
    rewind(f);
    int r = -1;
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    if (s) {
        s->version = QXDR_VERSION_CURRENT;
        ChartGraph* g = nullptr;
        r = zchQxdrGraphRef(s, &g);
        if (r == 0 && g) {
            if (again) *again = write_graph(&g);
            s->dir = QXDR_FREE;
            zchQxdrGraphRef(s, &g);
        }
        qxdr_destroy(s);
    }
    fclose(f);
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> once;
    if (read_graph(data, size, &once) != 0 || once.empty()) return 0;
    std::vector<unsigned char> twice;
    if (read_graph(once.data(), once.size(), &twice) != 0) __builtin_trap();
    if (twice != once) __builtin_trap();
    return 0;
}
