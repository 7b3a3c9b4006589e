// Fuzz target: the kit's decoding of picture bytes (PNG, JPEG, BMP, GIF and
// the rest its image readers know), as image resources and pasted pictures
// reach it.  A damaged picture gives null, never a crash or a huge image.
#include <cstdint>
#include <cstdlib>
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    glx_UiStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GlxImage* image = glx_ImageFromBytes(data, size);
    if (image) {
        (void)glx_ImagePixelRGB(image, 0, 0);
        glx_ImageDestroy(image);
    }
    return 0;
}
