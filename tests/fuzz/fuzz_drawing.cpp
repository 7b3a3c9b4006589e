// Fuzz the drawing-file readers: the bytes are read as a Vrect file, as
// an object-list file and through the paste dispatcher.  A damaged file
// must give an error, never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "drawing/vr_vrect.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dr_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);

    std::rewind(f);
    if (Vrect* v = vr_file_read(f, nullptr)) vr_DestroyRead(v);

    std::rewind(f);
    if (Ll2List* l = ob_list_file_read(f, nullptr)) ob_DestroyReadList(l);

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
    std::fclose(f);
    return 0;
}
