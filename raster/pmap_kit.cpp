// pmap_kit.cpp - conversion between pmaps and the kit's images (depths 1,
// 8 and 24; kit rows count from the bottom, pmap rows from the top).
//
// Invariants: the 1-bit rule holds both ways: a set pmap bit becomes kit
// pixel 1 in an image whose colour 0 is white and colour 1 black, and a
// 1-bit kit image comes back by the darker-colour rule, so black stays
// black whatever the kit image's two colours are.  A 4-bit pmap (fixed
// 3-bit colours) becomes an 8-bit kit image of 16 colours.
#include "raster/pmap.h"
#include "raster/raster.h"
#include <vector>
#include "kit/glx_image.h"
#include "kit/glx_object.h"

pmap* pmap_FromKitImageDepth(GlxImage* img, int depth);

GlxImage* pmap_ToKitImage(const pmap* p) {
    if (!p || p->width <= 0 || p->height <= 0) return nullptr;
    int d = p->depth;
    if (d != 1 && d != 4 && d != 8 && d != 24) return nullptr;
    int colours = d == 1 ? 2 : (d == 4 ? 16 : (d == 8 ? 256 : 1 << 24));
    GlxImage* img = glx_ImageCreateColors(p->width, p->height, colours);
    if (!img) return nullptr;
    std::vector<uint32_t> row(static_cast<size_t>(p->width));
    for (int y = 0; y < p->height; y++) {
        for (int x = 0; x < p->width; x++) {
            uint32_t v = pmap_GetPixel(p, x, y);
            if (d == 1) v = pmap_OneBitIsBlack(int(v)) ? 1 : 0;
            else if (d == 4) v &= 7;
            row[size_t(x)] = v;
        }
        glx_ImageSetRow(img, p->height - 1 - y, row.data(), p->width);
    }
    auto s16 = [](int c) { return unsigned(c) * 65535u / 255u; };
    if (d == 1) {
        glx_ImageSetColorRGB(img, 0, 65535, 65535, 65535);
        glx_ImageSetColorRGB(img, 1, 0, 0, 0);
    } else if (d == 4) {
        for (int i = 0; i < 16; i++)
            glx_ImageSetColorRGB(img, i, (i & 4) ? 65535 : 0, (i & 2) ? 65535 : 0, (i & 1) ? 65535 : 0);
    } else if (d == 8) {
        const PmapColorMap* m = p->cmap ? p->cmap : pmap_GreyMap;
        for (int i = 0; i < 256; i++) {
            if (i < m->count) glx_ImageSetColorRGB(img, i, s16(m->red[i]), s16(m->green[i]), s16(m->blue[i]));
            else glx_ImageSetColorRGB(img, i, 0, 0, 0);
        }
    }
    return img;
}

pmap* pmap_FromKitImageDepth(GlxImage* img, int depth) {
    if (!img || img->width <= 0 || img->height <= 0) return nullptr;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return nullptr;
    if (depth == 4) {
        // Kit images hold palette indices; a 4-bit pmap holds fixed colours.
        pmap* p8 = pmap_FromKitImageDepth(img, img->depth == 24 ? 24 : 8);
        pmap* p4 = pmap_convert_depth(p8, 4, PMAP_DITHER_THRESH);
        pmap_Free(p8);
        return p4;
    }
    int w = img->width, h = img->height;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    auto rgb = [&](int i, int* r, int* g, int* b) {
        unsigned R = 0, G = 0, B = 0;
        if (!glx_ImageGetColorRGB(img, i, &R, &G, &B)) R = G = B = 0;
        *r = int(R * 255 / 65535);
        *g = int(G * 255 / 65535);
        *b = int(B * 255 / 65535);
    };
    pmap* p = nullptr;
    if (depth == 1) {
        p = pmap_create(w, h, 1, pmap_MonoMap);
        if (!p) return nullptr;
        uint8_t set[2] = {0, 1};
        if (img->depth != 24) {
            int r, g, b, grey[2];
            for (int i = 0; i < 2; i++) {
                rgb(i, &r, &g, &b);
                grey[i] = pmap_Grey(r, g, b);
            }
            pmap_OneBitFromColours(grey[0], grey[1], set);
        }
        for (int y = 0; y < h; y++) {
            glx_ImageGetRow(img, h - 1 - y, row.data(), w);
            for (int x = 0; x < w; x++) {
                uint32_t v = row[size_t(x)];
                int bit;
                if (img->depth == 24) bit = pmap_Grey(int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255) < 128;
                else if (v < 2) bit = set[v];
                else { int r, g, b; rgb(int(v), &r, &g, &b); bit = pmap_Grey(r, g, b) < 128; }
                pmap_SetPixel(p, x, y, uint32_t(bit));
            }
        }
        return p;
    }
    if (depth == 8 && img->depth != 24) {
        PmapColorMap* m = pmap_ColorMapNew(1, 256);
        if (!m) return nullptr;
        for (int i = 0; i < img->colors && i < 256; i++) {
            int r, g, b;
            rgb(i, &r, &g, &b);
            m->red[i] = uint8_t(r);
            m->green[i] = uint8_t(g);
            m->blue[i] = uint8_t(b);
        }
        p = pmap_create(w, h, 8, m);
        pmap_ColorMapFree(m);
        if (!p) return nullptr;
        for (int y = 0; y < h; y++) {
            glx_ImageGetRow(img, h - 1 - y, row.data(), w);
            uint8_t* q = pmap_RowPtr(p, y);
            for (int x = 0; x < w; x++) q[x] = uint8_t(row[size_t(x)]);
        }
        return p;
    }
    // 24 bits (also for 32, and for an 8-bit request of a true-colour image
    // which is then converted).
    pmap* p24 = pmap_create(w, h, 24, nullptr);
    if (!p24) return nullptr;
    for (int y = 0; y < h; y++) {
        uint8_t* q = pmap_RowPtr(p24, y);
        if (img->depth == 24) {
            glx_ImageGetRow(img, h - 1 - y, row.data(), w);
            for (int x = 0; x < w; x++) {
                uint32_t v = row[size_t(x)];
                q[3 * x] = uint8_t(v >> 16);
                q[3 * x + 1] = uint8_t(v >> 8);
                q[3 * x + 2] = uint8_t(v);
            }
        } else {
            for (int x = 0; x < w; x++) {
                uint32_t v = glx_ImagePixelRGB(img, x, h - 1 - y);
                q[3 * x] = uint8_t(v >> 16);
                q[3 * x + 1] = uint8_t(v >> 8);
                q[3 * x + 2] = uint8_t(v);
            }
        }
    }
    if (depth == 8) {
        pmap* p8 = pmap_convert_depth(p24, 8, PMAP_DITHER_MCUT);
        pmap_Free(p24);
        return p8;
    }
    return p24;
}

pmap* pmap_FromKitImage(GlxImage* img) { return img ? pmap_FromKitImageDepth(img, img->depth) : nullptr; }

int pmap_FromKitImageInto(GlxImage* img, pmap* dst) {
    if (!img || !dst || img->depth != 24 || dst->width != img->width || dst->height != img->height ||
        dst->depth != 24 || pmap_Ready(dst) != 0)
        return -1;
    const int w = img->width, h = img->height;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; y++) {
        glx_ImageGetRow(img, h - 1 - y, row.data(), w);
        uint8_t* q = pmap_RowPtr(dst, y) + int64_t(dst->xoff) * 3;
        for (int x = 0; x < w; x++, q += 3) {
            const uint32_t v = row[size_t(x)];
            q[0] = uint8_t(v >> 16);
            q[1] = uint8_t(v >> 8);
            q[2] = uint8_t(v);
        }
    }
    return 0;
}

// The pixels and colours of an indexed pmap of depth `want` (1, or 8
// with its map) into an indexed kit image of its size.
static void install_indexed(const pmap* src, GlxImage* dst, int want) {
    int w = src->width, h = src->height;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    auto s16 = [](int c) { return unsigned(c) * 65535u / 255u; };
    if (want == 1) {
        glx_ImageSetColorRGB(dst, 0, 65535, 65535, 65535);
        glx_ImageSetColorRGB(dst, 1, 0, 0, 0);
    } else {
        const PmapColorMap* m = src->cmap ? src->cmap : pmap_GreyMap;
        for (int i = 0; i < dst->colors; i++) {
            if (i < m->count) glx_ImageSetColorRGB(dst, i, s16(m->red[i]), s16(m->green[i]), s16(m->blue[i]));
            else glx_ImageSetColorRGB(dst, i, 0, 0, 0);
        }
    }
    for (int y = 0; y < h; y++) {
        if (want == 8 && src->depth == 8) {
            const uint8_t* q = pmap_RowPtr(src, y) + src->xoff;
            for (int x = 0; x < w; x++) row[size_t(x)] = int(q[x]) < dst->colors ? q[x] : 0;
        } else {
            for (int x = 0; x < w; x++) {
                uint32_t v = pmap_GetPixel(src, x, y);
                row[size_t(x)] = want == 1 ? uint32_t(pmap_OneBitIsBlack(int(v))) : (int(v) < dst->colors ? v : 0);
            }
        }
        glx_ImageSetRow(dst, h - 1 - y, row.data(), w);
    }
}

// Writes the pmap into a kit image of the same size in place, at the kit
// image's own depth (its pixel storage, and any drawing port on it, stay).
static int write_in_place(const pmap* p, GlxImage* dst) {
    int w = p->width, h = p->height;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    if (dst->depth == 24) {
        for (int y = 0; y < h; y++) {
            if (p->depth == 24) {
                // The row's bytes as pmap_PixelRGB reads them, without a call a pixel.
                const uint8_t* q = pmap_RowPtr(p, y) + int64_t(p->xoff) * 3;
                for (int x = 0; x < w; x++, q += 3)
                    row[size_t(x)] = (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | uint32_t(q[2]);
            } else {
                for (int x = 0; x < w; x++) {
                    int r, g, b;
                    pmap_PixelRGB(p, x, y, &r, &g, &b);
                    row[size_t(x)] = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
                }
            }
            glx_ImageSetRow(dst, h - 1 - y, row.data(), w);
        }
        return 0;
    }
    // Indexed kit images: 1 bit by the black rule, 8 bits with the map.
    int want = dst->depth == 1 ? 1 : 8;
    pmap* conv = nullptr;
    const pmap* src = p;
    if (p->depth != want || (want == 8 && p->cmap && p->cmap->count > dst->colors)) {
        conv = pmap_convert_depth(p, want, want == 8 ? PMAP_DITHER_MCUT : PMAP_DITHER_THRESH);
        if (!conv) return -1;
        src = conv;
    }
    install_indexed(src, dst, want);
    pmap_Free(conv);
    return 0;
}

int pmap_IntoKitImage(const pmap* p, GlxImage* dst) {
    if (!p || !dst) return -1;
    if (dst->width == p->width && dst->height == p->height &&
        (p->depth == 1 || p->depth == 4 || p->depth == 8 || p->depth == 24 || p->depth == 32))
        return write_in_place(p, dst);
    GlxImage* img = pmap_ToKitImage(p);
    if (!img && p->depth == 32) {
        pmap* p24 = pmap_convert_depth(p, 24, 0);
        img = pmap_ToKitImage(p24);
        pmap_Free(p24);
    }
    if (!img) return -1;
    // The kit image class copies size, colours and pixels into the caller's
    // image; the caller's tag stays.
    GlxTag tag = glx_ObjectGetTag(&dst->object);
    auto copy = glx_ObjectMethod<GLX_M_COPY_INIT>(&img->object);
    if (copy) copy(&img->object, &dst->object);
    glx_ObjectSetTag(&dst->object, tag);
    glx_ImageDestroy(img);
    return copy ? 0 : -1;
}

int pmap_IntoKitImageWantsReduction(const pmap* p, const GlxImage* dst) {
    // write_in_place's road to pmap_convert_depth(p, 8, PMAP_DITHER_MCUT).
    return p && dst && dst->width == p->width && dst->height == p->height && dst->depth != 24 &&
                   dst->depth != 1 && (p->depth == 24 || p->depth == 32)
               ? 1
               : 0;
}

int pmap_IntoKitImageReduced(const pmap* reduced, GlxImage* dst) {
    if (!reduced || !dst || reduced->depth != 8 || dst->width != reduced->width || dst->height != reduced->height ||
        dst->depth == 24 || dst->depth == 1)
        return -1;
    install_indexed(reduced, dst, 8);
    return 0;
}
