// qxdr_kit.h - coders of the kit's value types: 16-bit texts in three
// forms, file paths, colours, images, float rectangles and points.
//
// Texts written before version 1.0.11 (the stream's version word) hold
// 8-bit native characters; images written by 0.9.72 or older hold their
// pixels directly (qxdr_kit_image_pixels).  Failures are traced with the
// source name "qxdr_galaxy".
#pragma once
#include <cstdint>
#include "core/qxdr.h"
#include "kit/glx_string.h"

struct GlxPath;
struct GlxColor;
struct GlxImage;
struct pmap;

// Counted text: characters plus a separate count (characters).
int qxdr_wide_chars(QxdrStream* s, GlxChar** text, int32_t* count);
// Kit string: code 27 (2 accepted on decode).
int qxdr_kit_string(QxdrStream* s, GlxChar** str);
// Plain zero-terminated 16-bit string on the kit allocator: code 2.
int qxdr_wide_string(QxdrStream* s, GlxChar** str);
int qxdr_kit_path(QxdrStream* s, GlxPath** path);           // code 25
int qxdr_kit_color_spec(QxdrStream* s, GlxColor** color);   // code 5
int qxdr_kit_image(QxdrStream* s, GlxImage* image);         // via qxdr_pmap
int qxdr_kit_image_pixels(QxdrStream* s, GlxImage* image);  // old layout, decode only
// An image's stored picture kept as a pixel map instead of put into a kit
// image (a thumbnail, put into its image when first wanted).  Decoding
// reads a new pixel map the caller owns (a reference to one read before
// is refused: QXDR_ERR_PMAP_ID); streams of 0.9.72 or older hold no pixel
// map (QXDR_ERR_TYPE: read those with qxdr_kit_image).  Encoding writes it
// as qxdr_kit_image writes an image: a map still held as read, of the
// raster type the preference asks for, goes out as the bytes it came as.
int qxdr_kit_image_stored(QxdrStream* s, pmap** stored);
int qxdr_kit_frect(QxdrStream* s, float* rect4);            // code 29
int qxdr_kit_fpoint(QxdrStream* s, float* point2);          // code 0

// The preference "compress" (images written as raster type 10000), set by
// the preferences module.  Without it images are written as type 1.
void qxdr_set_compress_hook(int (*compress_on)());
