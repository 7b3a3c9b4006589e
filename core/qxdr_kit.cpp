// qxdr_kit.cpp - coders of the kit's value types: 16-bit texts (counted,
// kit strings, plain 16-bit strings), file paths, colours, images, float
// rectangles and points.
//
// Wire forms:
//   counted text: bool present; u_int byte count (2 per character); the
//     characters as big-endian 16-bit values (8-bit native bytes before
//     version 1.0.11).  An odd byte count is a damaged file.
//   kit string: code 27 (2 accepted on decode), then as counted text.
//   plain 16-bit string: code 2, then as counted text.
//   path: code 25, then the path's text as a kit string.
//   colour: code 5, byte present, red, green, blue as u_short.
//   image: a pixel map (qxdr_pmap); old files the pixel layout below.
//   float rectangle: code 29, four floats; float point: code 0, two floats.
#include "core/qxdr_kit.h"
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_container.h"
#include "kit/glx_color.h"
#include "kit/glx_image.h"
#include "kit/glx_path.h"
#include "kit/glx_except.h"

#define FAIL(st) KV_DAMAGE_IN("qxdr", "qxdr_galaxy", (st))
#define TRY(expr) QXDR_TRY_IN("qxdr_galaxy", (expr))

static int (*g_compress_on)() = nullptr;
void qxdr_set_compress_hook(int (*compress_on)()) { g_compress_on = compress_on; }

// Decodes the body of a present text: byte count and characters into a
// new zero-terminated buffer on the kit allocator.
static int read_chars(QxdrStream* s, GlxChar** out, int32_t* out_len) {
    uint32_t n;
    TRY(qxdr_u_int(s, &n));
    bool narrow = s->version < QXDR_VERSION_1_0_11;
    if (!narrow && (n & 1)) return FAIL(QXDR_ERR_IO);
    uint32_t chars = narrow ? n : n / 2;
    if ((uint64_t)chars * 2 + 2 > QXDR_MAX_ALLOC || chars > INT32_MAX - 1) return FAIL(QXDR_ERR_BOUND);
    if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
    unsigned char* raw = (unsigned char*)glx_MemTryAlloc(n ? n : 1);
    GlxChar* text = (GlxChar*)glx_MemTryAlloc(((size_t)chars + 1) * sizeof(GlxChar));
    if (!raw || !text) {
        glx_MemFree(raw);
        glx_MemFree(text);
        return FAIL(QXDR_ERR_NOMEM);
    }
    if (n && !qxdr_read_bytes(s->file, raw, n)) {
        glx_MemFree(raw);
        glx_MemFree(text);
        return FAIL(QXDR_ERR_IO);
    }
    s->count += n;
    for (uint32_t i = 0; i < chars; ++i)
        text[i] = narrow ? glx_CharFromNative(raw[i]) : (GlxChar)kv_load_be16(raw + 2 * i);
    text[chars] = 0;
    glx_MemFree(raw);
    *out = text;
    *out_len = (int32_t)chars;
    return 0;
}

static int write_chars(QxdrStream* s, const GlxChar* text, uint32_t chars) {
    if ((uint64_t)chars * 2 > UINT32_MAX) return FAIL(QXDR_ERR_BOUND);
    uint32_t n = chars * 2;
    TRY(qxdr_u_int(s, &n));
    for (uint32_t i = 0; i < chars; ++i) {
        uint16_t c = text[i];
        TRY(qxdr_u_short(s, &c));
    }
    return 0;
}

// present flag, then the text; `len` in characters for encode.
static int code_text(QxdrStream* s, GlxChar** text, int32_t* len) {
    int32_t present = *text != nullptr;
    switch (s->dir) {
    case QXDR_ENCODE:
        TRY(qxdr_bool(s, &present));
        if (!present) return 0;
        return write_chars(s, *text, (uint32_t)*len);
    case QXDR_DECODE:
        TRY(qxdr_bool(s, &present));
        *text = nullptr;
        *len = 0;
        if (!present) return 0;
        return read_chars(s, text, len);
    default:
        glx_MemFree(*text);
        *text = nullptr;
        *len = 0;
        return 0;
    }
}

int qxdr_wide_chars(QxdrStream* s, GlxChar** text, int32_t* count) {
    if (s->dir == QXDR_ENCODE && *text && *count < 0) return FAIL(QXDR_ERR_BOUND);
    return code_text(s, text, count);
}

int qxdr_kit_string(QxdrStream* s, GlxChar** str) {
    if (s->dir == QXDR_DECODE) {
        // Zeroed only for GCC 12, whose maybe-uninitialized warning follows
        // the inlined coder into its encode branch (which reads the value):
        // a false alarm, the stream decodes here and the read writes it.
        int32_t code = 0;
        TRY(qxdr_int(s, &code));
        if (code != QXDR_TC_KIT_STRING && code != QXDR_TC_WIDE_STRING) {
            dbg_trace("qxdr type-missmatch expected (%d) got (%d)\n", (int)QXDR_TC_KIT_STRING, code);
            return FAIL(QXDR_ERR_TYPE);
        }
    } else {
        TRY(qxdr_type_code(s, QXDR_TC_KIT_STRING));
    }
    int32_t len = (int32_t)glx_StringLength(*str);
    return code_text(s, str, &len);
}

int qxdr_wide_string(QxdrStream* s, GlxChar** str) {
    TRY(qxdr_type_code(s, QXDR_TC_WIDE_STRING));
    int32_t len = (int32_t)glx_StringLength(*str);
    return code_text(s, str, &len);
}

int qxdr_kit_path(QxdrStream* s, GlxPath** path) {
    TRY(qxdr_type_code(s, QXDR_TC_PATH));
    switch (s->dir) {
    case QXDR_ENCODE: {
        GlxChar* text = *path ? glx_PathToString(*path) : nullptr;
        int r = qxdr_kit_string(s, &text);
        glx_StringFree(text);
        return r ? FAIL(r) : 0;
    }
    case QXDR_DECODE: {
        GlxChar* text = nullptr;
        TRY(qxdr_kit_string(s, &text));
        *path = nullptr;
        if (text) {
            if (!glx_Guard([&] { *path = glx_PathFromString(text); })) *path = nullptr;
            glx_StringFree(text);
            if (!*path) return FAIL(QXDR_ERR_IO);
        }
        return 0;
    }
    default:
        glx_PathDestroy(*path);
        *path = nullptr;
        return 0;
    }
}

int qxdr_kit_color_spec(QxdrStream* s, GlxColor** color) {
    TRY(qxdr_type_code(s, QXDR_TC_COLOR_SPEC));
    uint8_t present = *color != nullptr;
    uint16_t rgb[3] = {0, 0, 0};
    switch (s->dir) {
    case QXDR_ENCODE:
        TRY(qxdr_u_char(s, &present));
        if (!present) return 0;
        rgb[0] = (uint16_t)glx_ColorGetRed(*color);
        rgb[1] = (uint16_t)glx_ColorGetGreen(*color);
        rgb[2] = (uint16_t)glx_ColorGetBlue(*color);
        for (uint16_t& c : rgb) TRY(qxdr_u_short(s, &c));
        return 0;
    case QXDR_DECODE:
        TRY(qxdr_u_char(s, &present));
        *color = nullptr;
        if (!present) return 0;
        for (uint16_t& c : rgb) TRY(qxdr_u_short(s, &c));
        if (!glx_Guard([&] { *color = glx_ColorCreate(); })) return FAIL(QXDR_ERR_NOMEM);
        glx_ColorSetRGB(*color, rgb[0], rgb[1], rgb[2]);
        return 0;
    default:
        glx_ColorFree(*color);
        *color = nullptr;
        return 0;
    }
}

int qxdr_kit_frect(QxdrStream* s, float* rect4) {
    TRY(qxdr_type_code(s, QXDR_TC_FRECT));
    for (int i = 0; i < 4; ++i) TRY(qxdr_float(s, &rect4[i]));
    return 0;
}

int qxdr_kit_fpoint(QxdrStream* s, float* point2) {
    TRY(qxdr_type_code(s, QXDR_TC_FPOINT));
    for (int i = 0; i < 2; ++i) TRY(qxdr_float(s, &point2[i]));
    return 0;
}

// ---- images -------------------------------------------------------------------------------
int qxdr_kit_image_pixels(QxdrStream* s, GlxImage* image) {
    if (s->dir != QXDR_DECODE) return 0;
    // Zeroed only for GCC 12 (as in qxdr_kit_string): a false alarm of
    // maybe-uninitialized through the inlined coders' encode branch.
    uint32_t ncolors = 0;
    uint8_t depth = 0;
    int32_t has_palette = 0;
    TRY(qxdr_u_int(s, &ncolors));
    TRY(qxdr_u_char(s, &depth));
    TRY(qxdr_bool(s, &has_palette));
    // The palette: every colour takes at least five bytes on the wire.
    uint32_t palette[256];
    uint32_t kept = 0;
    if (has_palette) {
        if (!qxdr_can_hold(s, (uint64_t)ncolors * 5)) return FAIL(QXDR_ERR_IO);
        for (uint32_t i = 0; i < ncolors; ++i) {
            GlxColor* c = nullptr;
            int r = qxdr_kit_color_spec(s, &c);
            if (r) {
                glx_ColorFree(c);
                return FAIL(r);
            }
            if (c && i < 256) {
                palette[i] = glx_ColorToRGB24(c);
                if (image->depth <= 8 && (int)i < image->colors) glx_ImageSetColor(image, (int)i, c);
                kept = i + 1;
            }
            glx_ColorFree(c);
        }
    }
    int w = image->width, h = image->height;
    int bytes = (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1
              : depth == 16 ? 2 : (depth == 24 || depth == 32) ? 4 : 0;
    if (bytes == 0) return 0;
    if (!qxdr_can_hold(s, (uint64_t)w * h * bytes)) return FAIL(QXDR_ERR_IO);
    // Stored pixels run by rows from the top, left to right; kit
    // rows count from the bottom.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = 0;
            if (bytes == 1) {
                uint8_t b;
                TRY(qxdr_u_char(s, &b));
                v = b;
            } else if (bytes == 2) {
                uint16_t b;
                TRY(qxdr_u_short(s, &b));
                v = b;
            } else {
                TRY(qxdr_u_int(s, &v));
            }
            if (image->depth == 24 && depth <= 8 && kept) v = v < kept ? palette[v] : 0;
            else if (image->depth == 24) v &= 0xFFFFFF;
            glx_ImageSetPixel(image, x, y, v);
        }
    }
    return 0;
}

int qxdr_kit_image_stored(QxdrStream* s, pmap** stored) {
    const QxdrRasterHooks* hooks = qxdr_raster_hooks();
    if (!hooks || !hooks->destroy) return FAIL(QXDR_ERR_NO_HOOK);
    switch (s->dir) {
    case QXDR_ENCODE: {
        if (!*stored) return FAIL(QXDR_ERR_TYPE);
        int type = (g_compress_on && g_compress_on()) ? 10000 : 1;
        pmap* p = *stored;
        int r = qxdr_pmap(s, &p, type);
        // As qxdr_kit_image's: a later pixel map at this address (this one
        // written again) is written anew.
        qxdr_mark_freed(s, p);
        return r ? FAIL(r) : 0;
    }
    case QXDR_DECODE: {
        *stored = nullptr;
        if (s->version <= QXDR_VERSION_0_9_72) return FAIL(QXDR_ERR_TYPE);
        pmap* p = nullptr;
        TRY(qxdr_pmap_new(s, &p, 1));
        if (!p) return FAIL(QXDR_ERR_IO);
        // The caller's from now on, not the stream's.
        qxdr_mark_freed(s, p);
        *stored = p;
        return 0;
    }
    default:
        return 0;
    }
}

int qxdr_kit_image(QxdrStream* s, GlxImage* image) {
    const QxdrRasterHooks* hooks = qxdr_raster_hooks();
    switch (s->dir) {
    case QXDR_ENCODE: {
        if (!hooks || !hooks->from_kit_image || !hooks->destroy) return FAIL(QXDR_ERR_NO_HOOK);
        pmap* p = hooks->from_kit_image(image);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        int type = (g_compress_on && g_compress_on()) ? 10000 : 1;
        int r = qxdr_pmap(s, &p, type);
        // A later pixel map at the same address is written anew.
        qxdr_mark_freed(s, p);
        hooks->destroy(p);
        return r ? FAIL(r) : 0;
    }
    case QXDR_DECODE: {
        if (s->version > QXDR_VERSION_0_9_72) {
            if (!hooks || !hooks->to_kit_image || !hooks->destroy) return FAIL(QXDR_ERR_NO_HOOK);
            pmap* p = nullptr;
            TRY(qxdr_pmap_standard(s, &p));
            int r = p ? hooks->to_kit_image(p, image) : 0;
            if (p && !qxdr_is_freed(s, p)) {
                qxdr_mark_freed(s, p);
                hooks->destroy(p);
            }
            return r ? FAIL(QXDR_ERR_NOMEM) : 0;
        }
        // The kit raises when memory runs out; a size it refuses gives null.
        GlxImage* temp = nullptr;
        if (!glx_Guard([&] { temp = glx_ImageCreate(image->width, image->height, 24); }) || !temp)
            return FAIL(QXDR_ERR_NOMEM);
        int r = qxdr_kit_image_pixels(s, temp);
        if (r == 0) {
            GlxRect all{0, 0, (int16_t)image->width, (int16_t)image->height};
            glx_ImageCopyRect(temp, &all, image, 0, 0);
        }
        glx_ImageDestroy(temp);
        return r ? FAIL(r) : 0;
    }
    default:
        return 0;
    }
}
