// Fuzz target: the drawing-file readers with the raster library and the
// drawing model registered in the order of the program's start-up, so
// pictures in image objects and paints are read too.  The bytes are read
// as a Vrect file, as an object-list file and through the paste
// dispatcher; a Vrect or object list that reads must write and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/dbg.h"
#include "drawing/vr_vrect.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    raster_Init();
    if (dr_Init() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* f = std::tmpfile();
    static FILE* again = std::tmpfile();
    std::rewind(f);
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (::ftruncate(fileno(f), off_t(size)) != 0) return 0;
    auto fresh = [] {
        std::rewind(again);
        if (::ftruncate(fileno(again), 0) != 0) std::abort();
    };

    std::rewind(f);
    if (Vrect* v = vr_file_read(f, nullptr)) {
        fresh();
        if (vr_file_write(again, v, nullptr) != 0) std::abort();
        vr_DestroyRead(v);
        std::rewind(again);
        Vrect* w = vr_file_read(again, nullptr);
        if (!w) std::abort();
        vr_DestroyRead(w);
    }

    std::rewind(f);
    if (Ll2List* l = ob_list_file_read(f, nullptr)) {
        fresh();
        if (ob_list_file_write(again, l, nullptr) != 0) std::abort();
        ob_DestroyReadList(l);
        std::rewind(again);
        Ll2List* m = ob_list_file_read(again, nullptr);
        if (!m) std::abort();
        ob_DestroyReadList(m);
    }

    std::rewind(f);
    Vrect* target = vr_New(nullptr);
    if (target) {
        target->obm = obm_New();
        Ll2List* out = nullptr;
        vr_paste_flag = 1;
        vr_LoadStream(f, target, &out);
        vr_paste_flag = 0;
        if (out) ll2_destroy(out, nullptr, nullptr);
        vr_Destroy(target);
    }
    return 0;
}
