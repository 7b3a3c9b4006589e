// font_desc.cpp - font descriptions: the font of a run of characters.
//
// Style and size are written only through the face driver's set-style and
// set-size operations, which decide what is stored (the kit driver bounds
// sizes to 3..792).  The faces themselves are the face list's
// (font_face.cpp).  A copy makes its kept name before it changes the
// destination, so a copy that runs out of memory leaves it as it was.
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "kit/glx.h"
#include "core/status.h"

void font_DescInit(FontFace* face, FontDesc* d) {
    *d = FontDesc{};
    d->face = face;
    d->size = 18;
}

FontDesc* font_DescNew(FontFace* face) {
    auto* d = static_cast<FontDesc*>(glx_MemTryAllocZeroed(sizeof(FontDesc)));
    if (!d) return nullptr;
    font_DescInit(face, d);
    d->flags = FONT_DESC_HEAP;
    return d;
}

void font_DescFree(FontDesc* d) {
    if (!d) return;
    glx_StringFree(d->kept_name);
    d->kept_name = nullptr;
    if (d->flags & FONT_DESC_HEAP) glx_MemFree(d);
}

void font_DescSetStyle(FontDesc* d, uint32_t style) {
    if (d->face && d->face->driver && d->face->driver->set_style) {
        d->face->driver->set_style(d, style);
        return;
    }
    // Without a driver: 4 adds the bits, 8 removes them, else they replace.
    if (style & 4u) d->style |= style & 3u;
    else if (style & 8u) d->style &= ~(style & 3u);
    else d->style = style & 3u;
    d->style &= 3u;
}

void font_DescSetSize(FontDesc* d, uint32_t size) {
    if (d->face && d->face->driver && d->face->driver->set_size) {
        d->face->driver->set_size(d, size);
        return;
    }
    if (size < 3) size = 3;
    if (size > 792) size = 792;
    d->size = size;
}

int font_DescCopy(const FontDesc* src, FontDesc* dst) {
    if (src == dst) return 0;
    GlxChar* name = nullptr;
    if (src->kept_name && !(name = glx_StringTryDup(src->kept_name))) return QXDR_ERR_NOMEM;
    font_DescCopyTaking(src, dst, name);
    return 0;
}

void font_DescCopyTaking(const FontDesc* src, FontDesc* dst, GlxChar* name) {
    if (src == dst) {
        glx_StringFree(name);
        return;
    }
    if (dst->face != src->face) {
        dst->face = src->face;
        dst->style = 0;
        dst->size = 18;
    }
    glx_StringFree(dst->kept_name);
    dst->kept_name = name;
    font_DescSetStyle(dst, src->style);
    font_DescSetSize(dst, src->size);
}

void font_DescSetFace(FontDesc* d, FontFace* face) {
    if (face == d->face) return;
    uint32_t style = d->style, size = d->size;
    glx_StringFree(d->kept_name);
    d->kept_name = nullptr;
    d->face = face;
    d->style = 0;
    d->size = 18;
    font_DescSetStyle(d, style);
    font_DescSetSize(d, size);
}

int font_DescEqual(const FontDesc* a, const FontDesc* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return a->face == b->face && a->style == b->style && a->size == b->size;
}
