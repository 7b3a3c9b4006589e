// font_desc.cpp - font descriptions and the faces they point to.
//
// Faces are found by exact name among the faces made so far; a name seen
// for the first time makes a face of that name ("A System Specific Galaxy
// Font"), kept for the process, so FontFace pointers stay valid for as long
// as descriptions hold them.  The default face is the face named "Arial".
#include "text/font_desc.h"
#include <vector>
#include "kit/glx.h"

namespace {
// Faces live for the process (descriptions point to them); the list is
// never destroyed, so it outlives every static record that points in.
std::vector<FontFace*>& font_Faces() {
    static auto* faces = new std::vector<FontFace*>;
    return *faces;
}

// Names read from files make faces; a damaged file must not make
// thousands of them.
constexpr size_t kMaxFaces = 256;

// Raises "Alloc" when memory runs out; a face left half made is freed
// first, so the failure leaks nothing.
FontFace* font_MakeFace(const GlxChar* name) {
    static const int32_t standard[11] = {8, 10, 12, 14, 18, 24, 30, 36, 48, 54, 72};
    auto* f = static_cast<FontFace*>(glx_MemAllocZeroed(sizeof(FontFace)));
    try {
        f->name = glx_StringDup(name);
        f->menu_name = f->name;
        f->description = glx_StringFromNative("A System Specific Galaxy Font");
        f->size_count = 11;
        f->sizes = static_cast<int32_t*>(glx_MemAlloc(sizeof(standard)));
        for (int i = 0; i < 11; i++) f->sizes[i] = standard[i];
        font_Faces().push_back(f);
    } catch (...) {
        glx_StringFree(f->name);
        glx_StringFree(f->description);
        glx_MemFree(f->sizes);
        glx_MemFree(f);
        throw;
    }
    return f;
}
}  // namespace

FontFace* font_FaceForName(const GlxChar* name) {
    static const GlxChar empty[1] = {0};
    if (!name) name = empty;
    for (FontFace* f : font_Faces())
        if (glx_StringCompare(f->name, name) == 0) return f;
    if (font_Faces().size() >= kMaxFaces) return font_DefaultFace();
    return font_MakeFace(name);
}

FontFace* font_DefaultFace() {
    static FontFace* face = nullptr;
    if (!face) {
        GlxChar* n = glx_StringFromNative("Arial");
        for (FontFace* f : font_Faces())
            if (glx_StringCompare(f->name, n) == 0) face = f;
        try {
            if (!face) face = font_MakeFace(n);
        } catch (...) {
            glx_StringFree(n);
            throw;
        }
        glx_StringFree(n);
    }
    return face;
}

FontFace* font_FindFaceOrDefault(const GlxChar* name) {
    if (!name) return font_DefaultFace();
    for (FontFace* f : font_Faces())
        if (glx_StringCompare(f->name, name) == 0) return f;
    return font_DefaultFace();
}

void font_DescInit(FontFace* face, FontDesc* d) {
    *d = FontDesc{};
    d->face = face;
    d->size = 18;
}

FontDesc* font_DescNew(FontFace* face) {
    auto* d = static_cast<FontDesc*>(glx_MemAllocZeroed(sizeof(FontDesc)));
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

void font_DescSetStyle(FontDesc* d, uint32_t style) { d->style = style & 3u; }

void font_DescSetSize(FontDesc* d, uint32_t size) {
    if (size < 3) size = 3;
    if (size > 792) size = 792;
    d->size = size;
}

void font_DescCopy(const FontDesc* src, FontDesc* dst) {
    if (src == dst) return;
    if (dst->face != src->face) {
        dst->face = src->face;
        dst->style = 0;
        dst->size = 18;
    }
    if (src->kept_name) {
        GlxChar* n = glx_StringDup(src->kept_name);
        glx_StringFree(dst->kept_name);
        dst->kept_name = n;
    } else if (dst->kept_name) {
        glx_StringFree(dst->kept_name);
        dst->kept_name = nullptr;
    }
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
