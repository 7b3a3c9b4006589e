// glx_color_try.cpp - the colour constructors that do not raise.
//
// The layers that return statuses make their colours through these: null
// when memory runs out, otherwise the very colour glx_ColorCreate and
// glx_ColorCopy would give (freed with glx_ColorFree).
#include "kit/glx_color.h"
#include "kit/glx_mem.h"

GlxColor* glx_ColorTryCreate() {
    auto* c = static_cast<GlxColor*>(glx_MemTryAllocZeroed(sizeof(GlxColor)));
    if (c) c->space = GLX_COLORSPACE_RGB;
    return c;
}

GlxColor* glx_ColorTryCopy(const GlxColor* c) {
    GlxColor* n = glx_ColorTryCreate();
    if (n && c) {
        *n = *c;
        n->shared = false;
    }
    return n;
}
