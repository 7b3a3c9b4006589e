// glx_image.h - the kit's off-screen images.
//
// An image is a kit object (class glx_ImageClass) of a width, a height and
// a depth: 1 (two colours, one-bit stencils), 8 (up to 256 colours from a
// colour table) or 24 (pixel value 0xRRGGBB).  Pixel (x, y) counts rows
// from the bottom: row 0 is the lowest row, as everywhere in the kit.
// At depths 1 and 8 a pixel value is a colour-table index; a one-bit
// image drawn as a stencil paints its non-zero pixels.
#pragma once
#include <cstdint>
#include "kit/glx_object.h"
#include "kit/glx_rect.h"
#include "kit/glx_color.h"

struct GlxImage {
    GlxObject object;
    int width, height;           // pixels
    int depth;                   // 1, 8 or 24
    int colors;                  // entries of the colour table (0 at depth 24)
    int flags;                   // bit 0, bit 1: the two image flags (GLX_M_IMAGE_SET_FLAG0/1)
};

GlxClass* glx_ImageClassGet();
#define glx_ImageClass (glx_ImageClassGet())

// Depth from the colour count: 2 or fewer gives 1, up to 256 gives 8,
// more gives 24.  Null when width or height is not positive or too big
// (each at most 32767).
GlxImage* glx_ImageCreateColors(int width, int height, int colors);
// An image at a depth (0: the screen's default, 24).
GlxImage* glx_ImageCreate(int width, int height, int depth);
void      glx_ImageDestroy(GlxImage* image);   // glx_ObjectDestroy
GlxImage* glx_ImageCopy(const GlxImage* image);

uint32_t glx_ImageGetPixel(const GlxImage* image, int x, int y);  // 0 outside
void     glx_ImageSetPixel(GlxImage* image, int x, int y, uint32_t value); // ignored outside
// A whole row (from the left) at once; count values.
void     glx_ImageSetRow(GlxImage* image, int y, const uint32_t* values, int count);
void     glx_ImageGetRow(const GlxImage* image, int y, uint32_t* values, int count);
void     glx_ImageSetColor(GlxImage* image, int index, const GlxColor* color);
void     glx_ImageSetColorRGB(GlxImage* image, int index, unsigned r16, unsigned g16, unsigned b16);
// Colour table entry as 16-bit components; false outside the table.
bool     glx_ImageGetColorRGB(const GlxImage* image, int index,
                              unsigned* r16, unsigned* g16, unsigned* b16);
// The 0xRRGGBB a pixel shows.
uint32_t glx_ImagePixelRGB(const GlxImage* image, int x, int y);
void     glx_ImageFill(GlxImage* image, uint32_t value);
// Copy the rectangle `src_rect` of src to (x, y) of dst (both bottom-left
// corners); clipped to both images.  Through the class's copy-rect slot.
void     glx_ImageCopyRect(GlxImage* src, const GlxRect* src_rect, GlxImage* dst, int x, int y);
void     glx_ImageSetFlag(GlxImage* image, int which, int on);   // which 0 or 1

// Files: PNG (through the host's image codecs).  Load answers null for an
// unreadable or malformed file; save answers 0 or -1.
GlxImage* glx_ImageLoadFile(const char* path);
int       glx_ImageSaveFile(const GlxImage* image, const char* path);
// From encoded bytes (PNG, BMP, GIF, ...); null when malformed.
GlxImage* glx_ImageFromBytes(const void* data, size_t size);
// The same, handing out why a picture is refused (a static text, null on
// success): damaged, too large for the decoder's allocation limit, or of
// no known kind.  Chunks declaring more than the data holds are refused
// before the host reader sees them.
GlxImage* glx_ImageDecode(const void* data, size_t size, const char** error);

// An image described by a resource (see docs/kit.md, "Images"): `tag`
// names a child of `resource`; null when it is missing or malformed.
GlxImage* glx_ImageLoad(GlxResId resource, GlxTag tag);
