// glx_image.cpp - off-screen images over QImage: pixels, colour tables,
// copies, PNG files and image resources.
//
// Image storage: depth 24 is a QImage of format RGB32; depths 1 and 8 are
// Indexed8 with a colour table of `colors` entries.  Kit row y is QImage
// row height - 1 - y.  Pixel values are masked to the depth.
#include "kit/glx_image.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- images ----------------------------------------------------------------------

static QImage* host(GlxImage* im) { return static_cast<QImage*>(im->object.priv); }
// object.priv is the QImage that the image owns. The const form leads to QImage's const calls,
// which read without detaching shared pixel data.
static const QImage* host(const GlxImage* im) { return static_cast<const QImage*>(im->object.priv); }

// The pointer is only lent: it goes stale when the image is destroyed or its storage is replaced
// by image_alloc or image_copy_init.
void* glx__ImageHost(GlxImage* image) { return image ? image->object.priv : nullptr; }
const void* glx__ImageHostConst(const GlxImage* image) { return image ? image->object.priv : nullptr; }

// The drawing port's open painter (glx_draw.cpp) ends before an image's
// storage goes or is replaced.
extern void glx__PortEndPainting();

static void image_destroy(GlxObject* obj) {
    // The raster port made for the image is released with it, before its
    // storage (a port's painter may still be open on it).
    extern void glx__PortForgetImage(GlxImage*);
    glx__PortForgetImage(reinterpret_cast<GlxImage*>(obj));
    glx__PortEndPainting();
    delete static_cast<QImage*>(obj->priv);
    obj->priv = nullptr;
}

// src and dst must be different images, since dst's old storage is deleted before src's is copied.
// QImage::copy() makes a deep copy, so later drawing in one does not show in the other.
static void image_copy_init(GlxObject* src, GlxObject* dst) {
    GlxImage* s = reinterpret_cast<GlxImage*>(src);
    GlxImage* d = reinterpret_cast<GlxImage*>(dst);
    d->object.tag = s->object.tag;
    d->width = s->width; d->height = s->height; d->depth = s->depth;
    d->colors = s->colors; d->flags = s->flags;
    glx__PortEndPainting();
    delete static_cast<QImage*>(d->object.priv);
    d->object.priv = s->object.priv ? new QImage(host(s)->copy()) : nullptr;
}

static void image_copy_rect(GlxImage* src, const GlxRect* r, GlxImage* dst, int x, int y) {
    if (!src || !dst || !r || !src->object.priv || !dst->object.priv) return;
    for (int j = 0; j < r->h; ++j) {
        for (int i = 0; i < r->w; ++i) {
            // Each pixel is clipped against both images, and a skipped one still keeps its place:
            // with r->x = -2 and x = 0, columns 0 and 1 of dst stay untouched and source column 0
            // lands in column 2.
            int sx = r->x + i, sy = r->y + j, dx = x + i, dy = y + j;
            if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
            if (dx < 0 || dy < 0 || dx >= dst->width || dy >= dst->height) continue;
            // Equal depths copy the stored value, which for indexed images is the index: the
            // colour tables are neither compared nor copied. Going to depth 24, the source's table
            // is resolved to a real colour first.
            if (src->depth == dst->depth) glx_ImageSetPixel(dst, dx, dy, glx_ImageGetPixel(src, sx, sy));
            else if (dst->depth == 24) glx_ImageSetPixel(dst, dx, dy, glx_ImagePixelRGB(src, sx, sy));
            else glx_ImageSetPixel(dst, dx, dy, glx_ImageGetPixel(src, sx, sy));
        }
    }
}

// The two flags are the low bits of flags, values 1 and 2; the other bits are left alone.
// glx_ImageSetFlag reaches these through the class's slots.
static void image_set_flag0(GlxImage* im, int on) { im->flags = on ? (im->flags | 1) : (im->flags & ~1); }
static void image_set_flag1(GlxImage* im, int on) { im->flags = on ? (im->flags | 2) : (im->flags & ~2); }

// Declared early because the class below needs its address, while the body depends on the decoder
// further down.
static void image_load_init(GlxObject* obj, GlxResId id);

GlxClass* glx_ImageClassGet() {
    // Built on the first call; C++ runs the initialiser of a local static once, even when threads
    // race to it. Later calls return the same class.
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxImage));
        c->kind = GLX_KIND_IMAGE;
        glx_ClassSet<GLX_M_DESTROY, image_destroy>(c);
        glx_ClassSet<GLX_M_COPY_INIT, image_copy_init>(c);
        glx_ClassSet<GLX_M_LOAD_INIT, image_load_init>(c);
        glx_ClassSet<GLX_M_IMAGE_COPY_RECT, image_copy_rect>(c);
        glx_ClassSet<GLX_M_IMAGE_SET_FLAG0, image_set_flag0>(c);
        glx_ClassSet<GLX_M_IMAGE_SET_FLAG1, image_set_flag1>(c);
        glx_ClassSetName(c, "vimage");
        glx_ClassAddAlias(c, "Image");
        return c;
    }();
    return cls;
}

// The new storage is complete before im is touched, so on false the image keeps its old pixels and
// sizes. For indexed depths colors must be at least 1; for depth 24 it is stored as 0.
static bool image_alloc(GlxImage* im, int width, int height, int depth, int colors) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    QImage* q;
    if (depth == 24) {
        q = new QImage(width, height, QImage::Format_RGB32);
        if (q->isNull()) { delete q; return false; }
        // White. The top byte stays 0xff in every RGB32 pixel written here, and the readers mask
        // it off again.
        q->fill(0xffffffff);
        colors = 0;
    } else {
        q = new QImage(width, height, QImage::Format_Indexed8);
        if (q->isNull()) { delete q; return false; }
        QList<QRgb> table(colors);
        for (int i = 0; i < colors; ++i) {
            // An even grey ramp: 2 colours give 255 and 0, 4 colours give 255, 170, 85 and 0. A
            // single colour takes the other branch, which avoids dividing by zero.
            int v = colors > 1 ? 255 - i * 255 / (colors - 1) : 255;  // 0 white ... last black
            table[i] = qRgb(v, v, v);
        }
        q->setColorTable(table);
        // Index 0 is white in the ramp, so a new indexed image starts white like a depth 24 one.
        q->fill(0);
    }
    // A painter may still be open on the old storage, so it has to end before the delete.
    glx__PortEndPainting();
    delete static_cast<QImage*>(im->object.priv);
    im->object.priv = q;
    im->width = width; im->height = height; im->depth = depth; im->colors = colors;
    return true;
}

GlxImage* glx_ImageCreateColors(int width, int height, int colors) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    // Up to 2 colours give depth 1, 3 to 256 give depth 8 and more give 24. A 16-colour image thus
    // has depth 8 with a table of 16 entries.
    int depth = colors <= 2 ? 1 : colors <= 256 ? 8 : 24;
    // Zero, one or a negative count still gets a two-entry table, at the depth 1 chosen above.
    if (colors < 2) colors = 2;
    GlxImage* im = reinterpret_cast<GlxImage*>(glx_ObjectCreate(glx_ImageClass));
    if (!image_alloc(im, width, height, depth, depth == 24 ? 0 : colors)) {
        glx_ObjectDestroy(&im->object);
        return nullptr;
    }
    return im;
}

GlxImage* glx_ImageCreate(int width, int height, int depth) {
    // The depth asked for is rounded up to one that can be stored: 4 becomes 16 colours at depth
    // 8, and 16 becomes 24. Zero or less means 24.
    if (depth <= 0) depth = 24;
    int colors = depth == 1 ? 2 : depth <= 8 ? (1 << depth) : 1 << 24;
    return glx_ImageCreateColors(width, height, colors);
}

void glx_ImageDestroy(GlxImage* image) { glx_ObjectDestroy(image ? &image->object : nullptr); }

GlxImage* glx_ImageCopy(const GlxImage* image) {
    return image ? reinterpret_cast<GlxImage*>(glx_ObjectClone(&image->object)) : nullptr;
}

// The mask for depth 8 is 0xff even when the table is shorter, so writers must also clamp to
// colors - 1.
static uint32_t mask_of(const GlxImage* im) {
    return im->depth == 24 ? 0xffffffu : im->depth == 1 ? 1u : 0xffu;
}

// Returns the stored value: 0xRRGGBB at depth 24, otherwise an index and not a colour. Outside the
// image it is 0, which is also a valid pixel value and so cannot serve as a bounds test.
uint32_t glx_ImageGetPixel(const GlxImage* im, int x, int y) {
    if (!im || !im->object.priv || x < 0 || y < 0 || x >= im->width || y >= im->height) return 0;
    const QImage* q = host(im);
    // Kit rows count from the bottom, QImage rows from the top: in an image 10 high, y = 0 is row
    // 9.
    int row = im->height - 1 - y;
    if (im->depth == 24) return q->pixel(x, row) & 0xffffffu;
    return q->pixelIndex(x, row);
}

void glx_ImageSetPixel(GlxImage* im, int x, int y, uint32_t value) {
    if (!im || !im->object.priv || x < 0 || y < 0 || x >= im->width || y >= im->height) return;
    QImage* q = host(im);
    int row = im->height - 1 - y;
    value &= mask_of(im);
    if (im->depth == 24) {
        reinterpret_cast<QRgb*>(q->scanLine(row))[x] = 0xff000000u | value;
    } else {
        // Masking comes first, then the clamp: with 16 colours 0x112 becomes 0x12, which is 18,
        // and is stored as 15. No index can then point past colors - 1.
        if ((int)value >= im->colors) value = (uint32_t)(im->colors - 1);
        q->scanLine(row)[x] = (uchar)value;
    }
}

// Whole rows through the row's storage (one detach check a row), with the
// values masked and clamped as glx_ImageSetPixel does them.
void glx_ImageSetRow(GlxImage* im, int y, const uint32_t* values, int count) {
    if (!im || !im->object.priv || !values || y < 0 || y >= im->height) return;
    // Values beyond the width are ignored, and with fewer values the rest of the row keeps its
    // pixels.
    const int n = std::min(count, im->width);
    if (n <= 0) return;
    QImage* q = host(im);
    uchar* line = q->scanLine(im->height - 1 - y);
    if (im->depth == 24) {
        auto* d = reinterpret_cast<QRgb*>(line);
        for (int x = 0; x < n; ++x) d[x] = 0xff000000u | (values[x] & 0xffffffu);
        return;
    }
    // mask and top are worked out once for the row. colors is at least 2 in an image from
    // glx_ImageCreateColors, so top does not wrap below zero.
    const uint32_t mask = mask_of(im), top = uint32_t(im->colors - 1);
    for (int x = 0; x < n; ++x) {
        uint32_t v = values[x] & mask;
        line[x] = uchar(v > top ? top : v);
    }
}

// With a valid buffer all count entries are written: pixels first, then zeros past the right edge.
// A width of 4 and a count of 6 leaves the last two 0, and a bad image or row gives only zeros.
void glx_ImageGetRow(const GlxImage* im, int y, uint32_t* values, int count) {
    if (!values || count <= 0) return;
    if (!im || !im->object.priv || y < 0 || y >= im->height) {
        std::fill(values, values + count, 0u);
        return;
    }
    const int n = std::min(count, im->width);
    const uchar* line = host(im)->constScanLine(im->height - 1 - y);
    if (im->depth == 24) {
        const auto* s = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < n; ++x) values[x] = s[x] & 0xffffffu;
    } else {
        for (int x = 0; x < n; ++x) values[x] = line[x];
    }
    std::fill(values + n, values + count, 0u);
}

// Changes the table entry, so pixels that already hold this index change colour with it. Ignored
// at depth 24, which has no table.
void glx_ImageSetColorRGB(GlxImage* im, int index, unsigned r, unsigned g, unsigned b) {
    if (!im || im->depth == 24 || index < 0 || index >= im->colors) return;
    QImage* q = host(im);
    // Channels run from 0 to 65535 and are scaled down to 8 bits, rounding down: 32768 gives 127.
    // The min() also keeps the multiplication from wrapping on larger input.
    q->setColor(index, qRgb(std::min(r, 65535u) * 255 / 65535, std::min(g, 65535u) * 255 / 65535,
                            std::min(b, 65535u) * 255 / 65535));
}

void glx_ImageSetColor(GlxImage* im, int index, const GlxColor* c) {
    if (c) glx_ImageSetColorRGB(im, index, glx_ColorGetRed(c), glx_ColorGetGreen(c), glx_ColorGetBlue(c));
}

// The three outputs must not be null, and are left unwritten on false. Scaling back is exact only
// for what was stored: a channel set to 32768 is kept as 127 and read back as 32639.
bool glx_ImageGetColorRGB(const GlxImage* im, int index, unsigned* r, unsigned* g, unsigned* b) {
    if (!im || im->depth == 24 || index < 0 || index >= im->colors) return false;
    QRgb c = host(im)->color(index);
    *r = (unsigned)qRed(c) * 65535 / 255;
    *g = (unsigned)qGreen(c) * 65535 / 255;
    *b = (unsigned)qBlue(c) * 65535 / 255;
    return true;
}

// Gives 0xRRGGBB at any depth, because QImage::pixel looks indexed pixels up in the colour table.
// glx_ImageGetPixel gives the raw index instead.
uint32_t glx_ImagePixelRGB(const GlxImage* im, int x, int y) {
    if (!im || !im->object.priv || x < 0 || y < 0 || x >= im->width || y >= im->height) return 0;
    return host(im)->pixel(x, im->height - 1 - y) & 0xffffffu;
}

void glx_ImageFill(GlxImage* im, uint32_t value) {
    if (!im || !im->object.priv) return;
    // The same mask and clamp as for a single pixel. QImage::fill takes a full pixel for RGB32 but
    // an index for Indexed8.
    value &= mask_of(im);
    if (im->depth == 24) host(im)->fill(0xff000000u | value);
    else host(im)->fill((uint)std::min<uint32_t>(value, (uint32_t)(im->colors - 1)));
}

void glx_ImageCopyRect(GlxImage* src, const GlxRect* r, GlxImage* dst, int x, int y) {
    if (!src || !dst) return;
    // The class of the destination picks the method, so a subclass can replace how it receives
    // pixels.
    auto m = glx_ObjectMethod<GLX_M_IMAGE_COPY_RECT>(&dst->object);
    if (m) m(src, r, dst, x, y);
}

void glx_ImageSetFlag(GlxImage* im, int which, int on) {
    if (!im) return;
    // The slot is chosen at run time but the cast names only flag 0's type. This stops the build
    // if the two signatures ever part.
    static_assert(std::is_same_v<GlxSlotSig<GLX_M_IMAGE_SET_FLAG0>::type, GlxSlotSig<GLX_M_IMAGE_SET_FLAG1>::type>);
    auto m = glx_MethodAs<GLX_M_IMAGE_SET_FLAG0>(
        glx_ClassGetMethod(im->object.cls, which ? GLX_M_IMAGE_SET_FLAG1 : GLX_M_IMAGE_SET_FLAG0));
    if (m) m(im, on);
}

// Wrap a host image: indexed images with at most 256 colours stay
// indexed, everything else becomes depth 24.
static GlxImage* from_qimage(const QImage& src) {
    // This is also where a failed read ends up: QImageReader returns a null image, which becomes a
    // null result.
    if (src.isNull() || src.width() > 32767 || src.height() > 32767) return nullptr;
    GlxImage* im = reinterpret_cast<GlxImage*>(glx_ObjectCreate(glx_ImageClass));
    QImage* q;
    // Only these formats keep their indexes. Others, 8-bit greyscale among them, become RGB32 at
    // depth 24.
    if (src.format() == QImage::Format_Indexed8 || src.format() == QImage::Format_Mono ||
        src.format() == QImage::Format_MonoLSB) {
        q = new QImage(src.convertToFormat(QImage::Format_Indexed8));
        im->colors = std::max<int>(2, (int)q->colorCount());
        // The size of the table decides the depth, so a palette picture with two colours gets
        // depth 1 and one with three gets depth 8.
        im->depth = im->colors <= 2 ? 1 : 8;
    } else {
        q = new QImage(src.convertToFormat(QImage::Format_RGB32));
        im->depth = 24;
    }
    im->object.priv = q;
    im->width = q->width();
    im->height = q->height();
    return im;
}

GlxImage* glx__ImageFromHost(const void* qimage) {
    return qimage ? from_qimage(*static_cast<const QImage*>(qimage)) : nullptr;
}

// The host reader's allocation limit for one decoded image (megabytes).
static constexpr int kDecodeLimitMB = 256;

GlxImage* glx_ImageLoadFile(const char* path) {
    if (!path) return nullptr;
    QImageReader reader(QString::fromUtf8(path));
    reader.setAllocationLimit(kDecodeLimitMB);
    // The size comes from the header, so an oversized picture is refused before it is decoded. A
    // format that does not tell its size goes on to read(), and from_qimage checks the result
    // again.
    QSize size = reader.size();
    if (size.isValid() && (size.width() > 32767 || size.height() > 32767)) return nullptr;
    QImage img = reader.read();
    return from_qimage(img);
}

// A PNG stream whose chunk declares more bytes than the data holds (a text
// chunk saying 2 GiB in 64 bytes): the host's PNG reader would allocate
// what the chunk declares before finding the data missing.
static bool png_chunks_fit(const unsigned char* b, size_t n) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Data without the PNG signature passes, since this check concerns PNG alone and the reader
    // judges the rest.
    if (n < 8 || memcmp(b, sig, 8) != 0) return true;
    size_t at = 8;
    // at never passes n, because a step is taken only after the chunk was seen to fit, so n - at
    // cannot wrap. Eight bytes are the chunk's length and type.
    while (n - at >= 8) {
        uint64_t len = (uint64_t(b[at]) << 24) | (uint64_t(b[at + 1]) << 16) | (uint64_t(b[at + 2]) << 8) | b[at + 3];
        // 12 is the length, type and checksum around the data. In 64 bytes at offset 8, a length
        // of 100 needs 112 where 56 are left and fails, while a length of 13 needs 25 and moves on
        // to 33. The sum is 64 bits wide and cannot wrap.
        if (len + 12 > n - at) return false;
        // Bytes after the IEND chunk are not looked at.
        if (memcmp(b + at + 4, "IEND", 4) == 0) return true;
        at += size_t(len) + 12;
    }
    // A stream that stops without IEND passes here; finding that out is left to the reader.
    return true;
}

// On failure *error points to a fixed text that must not be freed; on success it is set to null.
// The caller owns the image returned.
GlxImage* glx_ImageDecode(const void* data, size_t size, const char** error) {
    const char* why = nullptr;
    GlxImage* image = nullptr;
    if (!data || size == 0) {
        why = "no picture data";
    } else if (size > (1u << 30)) {
        why = "the picture data passes 1 GB";
    } else if (!png_chunks_fit(static_cast<const unsigned char*>(data), size)) {
        why = "damaged PNG: a chunk runs past the end of the data";
    } else {
        // fromRawData does not copy, so data must stay valid until read() is done. Nothing refers
        // to it after this branch.
        QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), (qsizetype)size);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kDecodeLimitMB);
        QSize s = reader.size();
        // The decoded size is reckoned at 4 bytes a pixel: 8192 by 8192 comes to exactly 256 MB
        // and passes, while one more column is refused. The 64-bit product cannot overflow.
        if (s.isValid() && (s.width() > 32767 || s.height() > 32767 ||
                            int64_t(s.width()) * s.height() * 4 > (int64_t(kDecodeLimitMB) << 20))) {
            why = "the picture is too large";
        } else {
            QImage img = reader.read();
            if (img.isNull()) {
                why = reader.error() == QImageReader::UnsupportedFormatError ? "not a picture of a known kind"
                                                                             : "damaged or too large picture";
            } else {
                image = from_qimage(img);
                if (!image) why = "not enough memory for the picture";
            }
        }
    }
    if (error) *error = why;
    return image;
}

GlxImage* glx_ImageFromBytes(const void* data, size_t size) { return glx_ImageDecode(data, size, nullptr); }

int glx_ImageSaveFile(const GlxImage* image, const char* path) {
    if (!image || !image->object.priv || !path) return -1;
    // The format is named, so the file is PNG whatever the ending of path.
    return host(image)->save(QString::fromUtf8(path), "PNG") ? 0 : -1;
}

int glx_ImageWritePNG(const GlxImage* image, const char* path) { return glx_ImageSaveFile(image, path); }

// Returns -1 when the two cannot be compared (no file, unreadable or another size), 0 when they
// match, and otherwise the number of differing pixels.
long glx_ImageCompareFile(const GlxImage* image, const char* png_path, int tolerance) {
    if (!image || !image->object.priv || !png_path) return -1;
    QImage expected(QString::fromUtf8(png_path));
    if (expected.isNull()) return -1;
    // Both sides are brought to RGB32, so an indexed image is compared by its colours and not by
    // its indexes.
    QImage got = host(image)->convertToFormat(QImage::Format_RGB32);
    expected = expected.convertToFormat(QImage::Format_RGB32);
    if (got.size() != expected.size()) return -1;
    long differ = 0;
    for (int y = 0; y < got.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            // A pixel counts once however many channels are off, and a difference of exactly
            // tolerance still matches. Alpha is not compared.
            if (std::abs(qRed(a[x]) - qRed(b[x])) > tolerance ||
                std::abs(qGreen(a[x]) - qGreen(b[x])) > tolerance ||
                std::abs(qBlue(a[x]) - qBlue(b[x])) > tolerance)
                ++differ;
        }
    }
    return differ;
}

// Image resources: a dictionary with "Class" vimage, "Width", "Height",
// "Depth" (1, 8, 24), "Colors" (INTEGER array of 0xRRGGBB) and "Pixels"
// (OPAQUE, rows from the bottom: one byte a pixel for depths 1 and 8,
// three bytes red, green, blue for 24), or "Data" (OPAQUE encoded PNG).
static bool read_opaque(GlxResId id, std::string* out) {
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!p || !p->get_opaque || !id) return false;
    size_t size = 0;
    // The first call, with a null buffer, only asks for the size; the second fetches the bytes.
    // The 64 MB cap is tested between them, before memory is taken.
    if (!p->get_opaque(id, nullptr, 0, &size)) return false;
    if (size > (64u << 20)) return false;
    out->resize(size);
    size_t got = 0;
    // A length that differs from the one first reported counts as failure, so out is used only
    // when complete.
    if (!p->get_opaque(id, out->data(), size, &got) || got != size) return false;
    return true;
}

static void image_load_init(GlxObject* obj, GlxResId id) {
    GlxImage* im = reinterpret_cast<GlxImage*>(obj);
    std::string bytes;
    // "Data" wins over "Pixels": when it can be read, the size, depth and colours come from the
    // encoded picture and the other entries are ignored.
    if (read_opaque(glx_ResChild(id, "Data"), &bytes)) {
        const char* why = nullptr;
        GlxImage* decoded = glx_ImageDecode(bytes.data(), bytes.size(), &why);
        if (!decoded) GLX_RAISE(&glx_ExArg, "image resource: %s", why ? why : "undecodable data");
        // The pixels are copied into obj, which already exists, and the temporary image is
        // destroyed afterwards.
        image_copy_init(&decoded->object, obj);
        glx_ObjectDestroy(&decoded->object);
        return;
    }
    long w = glx_ResInteger(id, "Width", 0), h = glx_ResInteger(id, "Height", 0);
    long depth = glx_ResInteger(id, "Depth", 24);
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || (depth != 1 && depth != 8 && depth != 24))
        GLX_RAISE(&glx_ExArg, "image resource: bad size or depth");
    // The pixels are checked against the size before anything is made.
    if (!read_opaque(glx_ResChild(id, "Pixels"), &bytes))
        GLX_RAISE(&glx_ExArg, "image resource: no pixels");
    size_t per = depth == 24 ? 3 : 1;
    // Dividing avoids a product that could overflow. A 100 by 50 image at depth 24 needs 15000
    // bytes: 14999 / 3 / 100 is 49, below 50, and is refused. Extra bytes are ignored.
    if (bytes.size() / per / (size_t)w < (size_t)h)
        GLX_RAISE(&glx_ExArg, "image resource: %zu bytes of pixels are too few", bytes.size());
    int colors = depth == 24 ? 0 : depth == 1 ? 2 : 256;
    // The provider cannot be null here, since read_opaque has just fetched the pixels through it.
    const GlxResourceProvider* p = glx_GetResourceProvider();
    GlxResId ctab = glx_ResChild(id, "Colors");
    long ncolors = ctab ? p->child_count(ctab) : 0;
    // A shorter table makes an image with fewer colours: 16 entries give 16, and larger pixel
    // values are then clamped to 15. Entries past 256 are dropped.
    if (depth == 8 && ncolors > 0) colors = (int)std::min<long>(ncolors, 256);
    if (!image_alloc(im, (int)w, (int)h, (int)depth, colors))
        GLX_RAISE(&glx_ExArg, "image resource: cannot make %ldx%ld", w, h);
    for (long i = 0; i < ncolors && i < colors; ++i) {
        long v = 0;
        // An entry that cannot be read keeps the grey that image_alloc gave it. At depth 24 colors
        // is 0 and the loop does not run.
        if (!p->get_element_integer(ctab, i, &v)) continue;
        host(im)->setColor((int)i, qRgb((v >> 16) & 255, (v >> 8) & 255, v & 255));
    }
    // Row by row into the picture's own rows (the resource's rows run
    // from the bottom), each value as glx_ImageSetPixel stores it.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    QImage* q = host(im);
    const uint32_t mask = mask_of(im);
    for (long y = 0; y < h; ++y) {
        // Resource rows are packed, while QImage pads its scan lines, so both starts are worked
        // out anew for each row.
        const unsigned char* px = b + (size_t)y * (size_t)w * per;
        uchar* line = q->scanLine((int)(h - 1 - y));
        if (per == 3) {
            QRgb* out = reinterpret_cast<QRgb*>(line);
            for (long x = 0; x < w; ++x, px += 3)
                out[x] = 0xff000000u | (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
        } else {
            for (long x = 0; x < w; ++x) {
                uint32_t v = px[x] & mask;
                line[x] = (uchar)((int)v >= im->colors ? im->colors - 1 : (int)v);
            }
        }
    }
}

GlxImage* glx_ImageLoad(GlxResId resource, GlxTag tag) {
    GlxImage* result = nullptr;
    // result is set last, so a load that raises part way leaves it null.
    glx_Guard([&] {
        GlxObject* o = glx_ObjectLoad(resource, tag);
        // The resource may describe an object of another class; that one is destroyed here and the
        // caller gets null.
        if (o && !glx_ObjectIsA(o, glx_ImageClass)) {
            glx_ObjectDestroy(o);
            o = nullptr;
        }
        result = reinterpret_cast<GlxImage*>(o);
    });
    return result;
}

