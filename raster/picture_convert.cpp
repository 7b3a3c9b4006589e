// picture_convert.cpp - converting between the picture library's pictures
// and pmaps.  Transparent pixels are laid over white.  Black-and-white
// pictures become 1-bit pmaps by the library-wide rule (black is set);
// pictures of up to 256 colours become 8-bit pmaps with a colour map, and
// others 24-bit ones.
#include <magick/MagickCore.h>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>
#include "kit/glx_debug.h"
#include "kit/glx_mem.h"
#include "raster/picture_internal.h"
#include "raster/raster.h"

pmap* picture_to_own_image(_Image* picture) {
    if (!picture || picture->columns == 0 || picture->rows == 0) return nullptr;
    size_t w = picture->columns, h = picture->rows;
    if (w > 32767 || h > 32767) return nullptr;
    std::vector<uint8_t> rgb;
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    MagickBooleanType ok;
    if (picture->matte) {
        // Pictures have no transparency here: transparent and partly
        // transparent pixels are laid over white, as on paper.
        std::vector<uint8_t> rgba(w * h * 4);
        ok = picture_magick().ExportImagePixels(picture, 0, 0, w, h, "RGBA", CharPixel, rgba.data(), exc);
        if (ok) {
            rgb.resize(w * h * 3);
            for (size_t i = 0; i < w * h; i++) {
                unsigned a = rgba[4 * i + 3];
                for (int k = 0; k < 3; k++)
                    rgb[3 * i + k] = uint8_t((rgba[4 * i + k] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    } else {
        rgb.resize(w * h * 3);
        ok = picture_magick().ExportImagePixels(picture, 0, 0, w, h, "RGB", CharPixel, rgb.data(), exc);
    }
    picture_magick().DestroyExceptionInfo(exc);
    if (!ok) return nullptr;
    // Count the distinct colours (stopping above 256), in order of first use.
    // Neighbouring pixels mostly share a colour, so the last colour's index
    // is kept and the table is only asked when the colour changes.
    std::unordered_map<uint32_t, int> index;
    std::vector<uint32_t> colours;
    auto colour_at = [&rgb](size_t i) { return (uint32_t(rgb[3 * i]) << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]; };
    uint32_t last_c = 0;
    int last_k = -1;
    auto index_of = [&](uint32_t c) {
        if (last_k < 0 || c != last_c) {
            last_c = c;
            last_k = index.find(c)->second;
        }
        return last_k;
    };
    for (size_t i = 0; i < w * h && colours.size() <= 256; i++) {
        uint32_t c = colour_at(i);
        if (i && c == last_c) continue;
        last_c = c;
        if (index.emplace(c, int(colours.size())).second) colours.push_back(c);
    }
    last_k = -1;
    if (colours.size() > 256) {
        pmap* p = pmap_create(int(w), int(h), 24, nullptr);
        if (!p) return nullptr;
        for (size_t y = 0; y < h; y++) memcpy(pmap_RowPtr(p, int(y)), &rgb[y * w * 3], w * 3);
        return p;
    }
    auto grey_of = [](uint32_t c) { return pmap_Grey(int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255); };
    if (colours.size() == 2 && ((colours[0] == 0 && colours[1] == 0xFFFFFF) || (colours[0] == 0xFFFFFF && colours[1] == 0))) {
        uint8_t set[2];
        pmap_OneBitFromColours(grey_of(colours[0]), grey_of(colours[1]), set);
        pmap* p = pmap_create(int(w), int(h), 1, pmap_MonoMap);
        if (!p) return nullptr;
        for (size_t y = 0; y < h; y++)
            for (size_t x = 0; x < w; x++) {
                pmap_SetPixel(p, int(x), int(y), set[index_of(colour_at(y * w + x))]);
            }
        return p;
    }
    PmapColorMap* m = pmap_ColorMapNew(1, int(colours.size()));
    if (!m) return nullptr;
    for (size_t k = 0; k < colours.size(); k++) {
        m->red[k] = uint8_t(colours[k] >> 16);
        m->green[k] = uint8_t(colours[k] >> 8);
        m->blue[k] = uint8_t(colours[k]);
    }
    pmap* p = pmap_create(int(w), int(h), 8, m);
    pmap_ColorMapFree(m);
    if (!p) return nullptr;
    for (size_t y = 0; y < h; y++) {
        uint8_t* row = pmap_RowPtr(p, int(y));
        for (size_t x = 0; x < w; x++) {
            row[x] = uint8_t(index_of(colour_at(y * w + x)));
        }
    }
    return p;
}

namespace {
// A colour byte as the library's quantum (0..255 spread over its range).
Quantum quantum_of(uint8_t v) { return Quantum(v * (QuantumRange / 255)); }

// A palette picture of a pmap of 1, 4 or 8 bits: one palette entry per
// pixel value in use, in order of first use (values no pixel has are
// left out), each with the value's colour by the library's rules (a set
// bit is black, 4-bit values are fixed colours, 8-bit ones those of the
// map); each pixel takes its value's entry.
Image* palette_picture(const pmap* p) {
    const size_t w = size_t(p->width), h = size_t(p->height);
    int entry[256];
    for (int& e : entry) e = -1;
    uint8_t red[256], green[256], blue[256];
    size_t used = 0;
    std::vector<uint8_t> index;
    try {
        index.resize(w * h);
    } catch (const std::bad_alloc&) {
        glx_DebugStdio(glx_DebugStderr(), "Memory Allocation Error");
        return nullptr;
    }
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++) {
            uint32_t v = pmap_GetPixel(p, int(x), int(y)) & 255;
            if (entry[v] < 0) {
                int r, g, b;
                pmap_PixelRGB(p, int(x), int(y), &r, &g, &b);
                red[used] = uint8_t(r);
                green[used] = uint8_t(g);
                blue[used] = uint8_t(b);
                entry[v] = int(used++);
            }
            index[y * w + x] = uint8_t(entry[v]);
        }
    ImageInfo* info = picture_magick().AcquireImageInfo();
    Image* im = info ? picture_magick().AcquireImage(info) : nullptr;
    if (info) picture_magick().DestroyImageInfo(info);
    if (!im) return nullptr;
    if (!picture_magick().SetImageExtent(im, w, h) || !picture_magick().AcquireImageColormap(im, used)) {
        glx_DebugStdio(glx_DebugStderr(), "Memory allocation error\n");
        picture_magick().DestroyImage(im);
        return nullptr;
    }
    for (size_t k = 0; k < used; k++) {
        im->colormap[k].red = quantum_of(red[k]);
        im->colormap[k].green = quantum_of(green[k]);
        im->colormap[k].blue = quantum_of(blue[k]);
        im->colormap[k].opacity = OpaqueOpacity;
    }
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    bool ok = true;
    for (size_t y = 0; y < h && ok; y++) {
        PixelPacket* q = picture_magick().QueueAuthenticPixels(im, 0, ssize_t(y), w, 1, exc);
        IndexPacket* ix = q ? picture_magick().GetAuthenticIndexQueue(im) : nullptr;
        if (!q || !ix) {
            ok = false;
            break;
        }
        for (size_t x = 0; x < w; x++) {
            const uint8_t k = index[y * w + x];
            ix[x] = IndexPacket(k);
            q[x].red = im->colormap[k].red;
            q[x].green = im->colormap[k].green;
            q[x].blue = im->colormap[k].blue;
            q[x].opacity = OpaqueOpacity;
        }
        ok = picture_magick().SyncAuthenticPixels(im, exc) != MagickFalse;
    }
    picture_magick().DestroyExceptionInfo(exc);
    if (!ok) {
        picture_magick().DestroyImage(im);
        return nullptr;
    }
    return im;
}
}  // namespace

_Image* own_image_to_picture(const pmap* p) {
    if (!p || !picture_start()) return nullptr;
    if (int64_t(p->width) * p->height <= 0) {
        glx_DebugStdio(glx_DebugStderr(), "Error: Image dimensions are zero\n");
        return nullptr;
    }
    if (p->depth == 1 || p->depth == 4 || p->depth == 8) return palette_picture(p);
    if (p->depth != 24 && p->depth != 32) return nullptr;
    // One run a pixel: without memory for them the picture is not made.
    auto* rgb = static_cast<uint8_t*>(glx_MemTryAlloc(size_t(p->width) * size_t(p->height) * 3));
    if (!rgb) {
        glx_DebugStdio(glx_DebugStderr(), "Memory Allocation Error");
        return nullptr;
    }
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) {
            int r, g, b;
            pmap_PixelRGB(p, x, y, &r, &g, &b);
            size_t i = (size_t(y) * size_t(p->width) + size_t(x)) * 3;
            rgb[i] = uint8_t(r);
            rgb[i + 1] = uint8_t(g);
            rgb[i + 2] = uint8_t(b);
        }
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    Image* im = picture_magick().ConstituteImage(size_t(p->width), size_t(p->height), "RGB", CharPixel, rgb, exc);
    picture_magick().DestroyExceptionInfo(exc);
    glx_MemFree(rgb);
    return im;
}
