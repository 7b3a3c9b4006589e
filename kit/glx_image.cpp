// glx_image.cpp - off-screen images over QImage, fonts over QFont and
// fontconfig, and the screen's properties.
//
// Image storage: depth 24 is a QImage of format RGB32; depths 1 and 8 are
// Indexed8 with a colour table of `colors` entries.  Kit row y is QImage
// row height - 1 - y.  Pixel values are masked to the depth.
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- images ----------------------------------------------------------------------

static QImage* host(GlxImage* im) { return static_cast<QImage*>(im->object.priv); }
static const QImage* host(const GlxImage* im) { return static_cast<const QImage*>(im->object.priv); }

void* glx__ImageHost(GlxImage* image) { return image ? image->object.priv : nullptr; }
const void* glx__ImageHostConst(const GlxImage* image) { return image ? image->object.priv : nullptr; }

static void image_destroy(GlxObject* obj) {
    delete static_cast<QImage*>(obj->priv);
    obj->priv = nullptr;
    // The raster port made for the image is released with it.
    extern void glx__PortForgetImage(GlxImage*);
    glx__PortForgetImage(reinterpret_cast<GlxImage*>(obj));
}

static void image_copy_init(GlxObject* src, GlxObject* dst) {
    GlxImage* s = reinterpret_cast<GlxImage*>(src);
    GlxImage* d = reinterpret_cast<GlxImage*>(dst);
    d->object.tag = s->object.tag;
    d->width = s->width; d->height = s->height; d->depth = s->depth;
    d->colors = s->colors; d->flags = s->flags;
    delete static_cast<QImage*>(d->object.priv);
    d->object.priv = s->object.priv ? new QImage(host(s)->copy()) : nullptr;
}

static void image_copy_rect(GlxImage* src, const GlxRect* r, GlxImage* dst, int x, int y) {
    if (!src || !dst || !r || !src->object.priv || !dst->object.priv) return;
    for (int j = 0; j < r->h; ++j) {
        for (int i = 0; i < r->w; ++i) {
            int sx = r->x + i, sy = r->y + j, dx = x + i, dy = y + j;
            if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
            if (dx < 0 || dy < 0 || dx >= dst->width || dy >= dst->height) continue;
            if (src->depth == dst->depth) glx_ImageSetPixel(dst, dx, dy, glx_ImageGetPixel(src, sx, sy));
            else if (dst->depth == 24) glx_ImageSetPixel(dst, dx, dy, glx_ImagePixelRGB(src, sx, sy));
            else glx_ImageSetPixel(dst, dx, dy, glx_ImageGetPixel(src, sx, sy));
        }
    }
}

static void image_set_flag0(GlxImage* im, int on) { im->flags = on ? (im->flags | 1) : (im->flags & ~1); }
static void image_set_flag1(GlxImage* im, int on) { im->flags = on ? (im->flags | 2) : (im->flags & ~2); }

static void image_load_init(GlxObject* obj, GlxResId id);

GlxClass* glx_ImageClassGet() {
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxImage));
        c->kind = GLX_KIND_IMAGE;
        glx_ClassSetMethod(c, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(image_destroy));
        glx_ClassSetMethod(c, GLX_M_COPY_INIT, reinterpret_cast<GlxMethod>(image_copy_init));
        glx_ClassSetMethod(c, GLX_M_LOAD_INIT, reinterpret_cast<GlxMethod>(image_load_init));
        glx_ClassSetMethod(c, GLX_M_IMAGE_COPY_RECT, reinterpret_cast<GlxMethod>(image_copy_rect));
        glx_ClassSetMethod(c, GLX_M_IMAGE_SET_FLAG0, reinterpret_cast<GlxMethod>(image_set_flag0));
        glx_ClassSetMethod(c, GLX_M_IMAGE_SET_FLAG1, reinterpret_cast<GlxMethod>(image_set_flag1));
        glx_ClassSetName(c, "vimage");
        glx_ClassAddAlias(c, "Image");
        return c;
    }();
    return cls;
}

static bool image_alloc(GlxImage* im, int width, int height, int depth, int colors) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    QImage* q;
    if (depth == 24) {
        q = new QImage(width, height, QImage::Format_RGB32);
        if (q->isNull()) { delete q; return false; }
        q->fill(0xffffffff);
        colors = 0;
    } else {
        q = new QImage(width, height, QImage::Format_Indexed8);
        if (q->isNull()) { delete q; return false; }
        QList<QRgb> table(colors);
        for (int i = 0; i < colors; ++i) {
            int v = colors > 1 ? 255 - i * 255 / (colors - 1) : 255;  // 0 white ... last black
            table[i] = qRgb(v, v, v);
        }
        q->setColorTable(table);
        q->fill(0);
    }
    delete static_cast<QImage*>(im->object.priv);
    im->object.priv = q;
    im->width = width; im->height = height; im->depth = depth; im->colors = colors;
    return true;
}

GlxImage* glx_ImageCreateColors(int width, int height, int colors) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    int depth = colors <= 2 ? 1 : colors <= 256 ? 8 : 24;
    if (colors < 2) colors = 2;
    GlxImage* im = reinterpret_cast<GlxImage*>(glx_ObjectCreate(glx_ImageClass));
    if (!image_alloc(im, width, height, depth, depth == 24 ? 0 : colors)) {
        glx_ObjectDestroy(&im->object);
        return nullptr;
    }
    return im;
}

GlxImage* glx_ImageCreate(int width, int height, int depth) {
    if (depth <= 0) depth = 24;
    int colors = depth == 1 ? 2 : depth <= 8 ? (1 << depth) : 1 << 24;
    return glx_ImageCreateColors(width, height, colors);
}

void glx_ImageDestroy(GlxImage* image) { glx_ObjectDestroy(image ? &image->object : nullptr); }

GlxImage* glx_ImageCopy(const GlxImage* image) {
    return image ? reinterpret_cast<GlxImage*>(glx_ObjectClone(&image->object)) : nullptr;
}

static uint32_t mask_of(const GlxImage* im) {
    return im->depth == 24 ? 0xffffffu : im->depth == 1 ? 1u : 0xffu;
}

uint32_t glx_ImageGetPixel(const GlxImage* im, int x, int y) {
    if (!im || !im->object.priv || x < 0 || y < 0 || x >= im->width || y >= im->height) return 0;
    const QImage* q = host(im);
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
        if ((int)value >= im->colors) value = (uint32_t)(im->colors - 1);
        q->scanLine(row)[x] = (uchar)value;
    }
}

void glx_ImageSetRow(GlxImage* im, int y, const uint32_t* values, int count) {
    if (!im) return;
    for (int x = 0; x < count && x < im->width; ++x) glx_ImageSetPixel(im, x, y, values[x]);
}

void glx_ImageGetRow(const GlxImage* im, int y, uint32_t* values, int count) {
    if (!im) return;
    for (int x = 0; x < count; ++x) values[x] = glx_ImageGetPixel(im, x, y);
}

void glx_ImageSetColorRGB(GlxImage* im, int index, unsigned r, unsigned g, unsigned b) {
    if (!im || im->depth == 24 || index < 0 || index >= im->colors) return;
    QImage* q = host(im);
    q->setColor(index, qRgb(std::min(r, 65535u) * 255 / 65535, std::min(g, 65535u) * 255 / 65535,
                            std::min(b, 65535u) * 255 / 65535));
}

void glx_ImageSetColor(GlxImage* im, int index, const GlxColor* c) {
    if (c) glx_ImageSetColorRGB(im, index, glx_ColorGetRed(c), glx_ColorGetGreen(c), glx_ColorGetBlue(c));
}

bool glx_ImageGetColorRGB(const GlxImage* im, int index, unsigned* r, unsigned* g, unsigned* b) {
    if (!im || im->depth == 24 || index < 0 || index >= im->colors) return false;
    QRgb c = host(im)->color(index);
    *r = (unsigned)qRed(c) * 65535 / 255;
    *g = (unsigned)qGreen(c) * 65535 / 255;
    *b = (unsigned)qBlue(c) * 65535 / 255;
    return true;
}

uint32_t glx_ImagePixelRGB(const GlxImage* im, int x, int y) {
    if (!im || !im->object.priv || x < 0 || y < 0 || x >= im->width || y >= im->height) return 0;
    return host(im)->pixel(x, im->height - 1 - y) & 0xffffffu;
}

void glx_ImageFill(GlxImage* im, uint32_t value) {
    if (!im || !im->object.priv) return;
    value &= mask_of(im);
    if (im->depth == 24) host(im)->fill(0xff000000u | value);
    else host(im)->fill((uint)std::min<uint32_t>(value, (uint32_t)(im->colors - 1)));
}

void glx_ImageCopyRect(GlxImage* src, const GlxRect* r, GlxImage* dst, int x, int y) {
    if (!src || !dst) return;
    auto m = glx_ObjectMethod<void (*)(GlxImage*, const GlxRect*, GlxImage*, int, int)>(
        &dst->object, GLX_M_IMAGE_COPY_RECT);
    if (m) m(src, r, dst, x, y);
}

void glx_ImageSetFlag(GlxImage* im, int which, int on) {
    if (!im) return;
    auto m = glx_ObjectMethod<void (*)(GlxImage*, int)>(
        &im->object, which ? GLX_M_IMAGE_SET_FLAG1 : GLX_M_IMAGE_SET_FLAG0);
    if (m) m(im, on);
}

// Wrap a host image: indexed images with at most 256 colours stay
// indexed, everything else becomes depth 24.
static GlxImage* from_qimage(const QImage& src) {
    if (src.isNull() || src.width() > 32767 || src.height() > 32767) return nullptr;
    GlxImage* im = reinterpret_cast<GlxImage*>(glx_ObjectCreate(glx_ImageClass));
    QImage* q;
    if (src.format() == QImage::Format_Indexed8 || src.format() == QImage::Format_Mono ||
        src.format() == QImage::Format_MonoLSB) {
        q = new QImage(src.convertToFormat(QImage::Format_Indexed8));
        im->colors = std::max<int>(2, (int)q->colorCount());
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

GlxImage* glx_ImageLoadFile(const char* path) {
    if (!path) return nullptr;
    QImageReader reader(QString::fromUtf8(path));
    QSize size = reader.size();
    if (size.isValid() && (size.width() > 32767 || size.height() > 32767)) return nullptr;
    QImage img = reader.read();
    return from_qimage(img);
}

GlxImage* glx_ImageFromBytes(const void* data, size_t size) {
    if (!data || size == 0 || size > (1u << 30)) return nullptr;
    QByteArray bytes(static_cast<const char*>(data), (qsizetype)size);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QSize s = reader.size();
    if (s.isValid() && (s.width() > 32767 || s.height() > 32767)) return nullptr;
    return from_qimage(reader.read());
}

int glx_ImageSaveFile(const GlxImage* image, const char* path) {
    if (!image || !image->object.priv || !path) return -1;
    return host(image)->save(QString::fromUtf8(path), "PNG") ? 0 : -1;
}

int glx_ImageWritePNG(const GlxImage* image, const char* path) { return glx_ImageSaveFile(image, path); }

long glx_ImageCompareFile(const GlxImage* image, const char* png_path, int tolerance) {
    if (!image || !image->object.priv || !png_path) return -1;
    QImage expected(QString::fromUtf8(png_path));
    if (expected.isNull()) return -1;
    QImage got = host(image)->convertToFormat(QImage::Format_RGB32);
    expected = expected.convertToFormat(QImage::Format_RGB32);
    if (got.size() != expected.size()) return -1;
    long differ = 0;
    for (int y = 0; y < got.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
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
    if (!p->get_opaque(id, nullptr, 0, &size)) return false;
    if (size > (64u << 20)) return false;
    out->resize(size);
    size_t got = 0;
    if (!p->get_opaque(id, out->data(), size, &got) || got != size) return false;
    return true;
}

static void image_load_init(GlxObject* obj, GlxResId id) {
    GlxImage* im = reinterpret_cast<GlxImage*>(obj);
    std::string bytes;
    if (read_opaque(glx_ResChild(id, "Data"), &bytes)) {
        GlxImage* decoded = glx_ImageFromBytes(bytes.data(), bytes.size());
        if (!decoded) GLX_RAISE(&glx_ExArg, "image resource: undecodable data");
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
    if (bytes.size() / per / (size_t)w < (size_t)h)
        GLX_RAISE(&glx_ExArg, "image resource: %zu bytes of pixels are too few", bytes.size());
    int colors = depth == 24 ? 0 : depth == 1 ? 2 : 256;
    const GlxResourceProvider* p = glx_GetResourceProvider();
    GlxResId ctab = glx_ResChild(id, "Colors");
    long ncolors = ctab ? p->child_count(ctab) : 0;
    if (depth == 8 && ncolors > 0) colors = (int)std::min<long>(ncolors, 256);
    if (!image_alloc(im, (int)w, (int)h, (int)depth, colors))
        GLX_RAISE(&glx_ExArg, "image resource: cannot make %ldx%ld", w, h);
    for (long i = 0; i < ncolors && i < colors; ++i) {
        long v = 0;
        if (!p->get_element_integer(ctab, i, &v)) continue;
        host(im)->setColor((int)i, qRgb((v >> 16) & 255, (v >> 8) & 255, v & 255));
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const unsigned char* px = b + ((size_t)y * (size_t)w + (size_t)x) * per;
            uint32_t v = per == 3 ? ((uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2]) : px[0];
            glx_ImageSetPixel(im, (int)x, (int)y, v);
        }
}

GlxImage* glx_ImageLoad(GlxResId resource, GlxTag tag) {
    GlxImage* result = nullptr;
    glx_Guard([&] {
        GlxObject* o = glx_ObjectLoad(resource, tag);
        if (o && !glx_ObjectIsA(o, glx_ImageClass)) {
            glx_ObjectDestroy(o);
            o = nullptr;
        }
        result = reinterpret_cast<GlxImage*>(o);
    });
    return result;
}

// ---- fonts ------------------------------------------------------------------------------

struct GlxFont {
    QFont font;
    std::string description;
    std::string family;       // resolved by the host
    std::string encoding;
    int pixel_size;
    bool bold, italic;
    double ascent, descent, height, max_width;
};

namespace {
std::mutex g_font_mutex;
std::map<std::string, GlxFont*> g_fonts;
std::vector<std::unique_ptr<GlxFont>> g_font_store;   // every font made, kept to the end
std::string g_default_description = "family:Arial";
std::vector<std::string> g_families;     // sorted

void install_substitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Helvetica", "Liberation Sans");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("Times", "Liberation Serif");
    QFont::insertSubstitution("Courier New", "Liberation Mono");
    QFont::insertSubstitution("Courier", "Liberation Mono");
}

bool host_knows(const QString& family) {
    if (!QFont::substitutes(family).isEmpty()) return true;
    for (const QString& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0) return true;
    return false;
}

struct Desc {
    std::string family, face, encoding;
    int size = 0;
};

Desc parse(const std::string& text) {
    Desc d;
    size_t pos = 0;
    std::vector<std::string> parts;
    while (pos <= text.size()) {
        size_t dash = text.find('-', pos);
        if (dash == std::string::npos) dash = text.size();
        parts.push_back(text.substr(pos, dash - pos));
        pos = dash + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.rfind("family:", 0) == 0) d.family = p.substr(7);
        else if (p.rfind("face:", 0) == 0) {
            d.face = p.substr(5);
            // "face:bold-italic": the next bare word continues the style.
            if (i + 1 < parts.size() && (parts[i + 1] == "italic" || parts[i + 1] == "bold"))
                d.face += "-" + parts[++i];
        } else if (p.rfind("encoding:", 0) == 0) d.encoding = p.substr(9);
        else if (p.rfind("size:", 0) == 0) {
            std::string n = p.substr(5);
            if (!n.empty() && n.size() < 6 && n.find_first_not_of("0123456789") == std::string::npos)
                d.size = std::stoi(n);
        }
        else if (!p.empty() && p.find_first_not_of("0123456789") == std::string::npos && p.size() < 6)
            d.size = std::stoi(p);
    }
    return d;
}

std::string unparse(const Desc& d) {
    std::string s;
    if (!d.family.empty()) s += "family:" + d.family;
    if (!s.empty()) s += "-";
    s += "face:" + d.face;
    if (!d.encoding.empty()) s += "-encoding:" + d.encoding;
    if (d.size > 0) s += "-" + std::to_string(d.size);
    return s;
}

GlxFont* make_font(const std::string& description) {
    install_substitutions();
    Desc d = parse(description);
    Desc def = parse(g_default_description);
    QString family = QString::fromStdString(d.family.empty() ? def.family : d.family);
    if (family.isEmpty() || !host_knows(family)) family = QString::fromStdString(def.family);
    if (family.isEmpty() || !host_knows(family)) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    GlxFont* f = new GlxFont();
    f->font = QFont(family);
    f->pixel_size = d.size > 0 ? d.size : (def.size > 0 ? def.size : 12);
    f->font.setPixelSize(std::min(f->pixel_size, 2000));
    f->bold = d.face.find("bold") != std::string::npos;
    f->italic = d.face.find("italic") != std::string::npos;
    f->font.setBold(f->bold);
    f->font.setItalic(f->italic);
    f->font.setStyleStrategy(QFont::PreferDefault);
    f->description = description;
    f->encoding = d.encoding.empty() ? "iso10646-1" : d.encoding;
    f->family = QFontInfo(f->font).family().toStdString();
    QFontMetricsF m(f->font);
    f->ascent = m.ascent();
    f->descent = m.descent();
    f->height = m.ascent() + m.descent();
    f->max_width = m.maxWidth();
    return f;
}

GlxFixed fixed(double v) { return (GlxFixed)std::lround(v * 65536.0); }
}  // namespace

const void* glx__FontHost(const GlxFont* font) { return font ? &font->font : nullptr; }

const GlxFont* glx_FontFindNative(const char* description) {
    glx_UiStart();
    std::string key = description ? description : "";
    std::lock_guard<std::mutex> lock(g_font_mutex);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) return it->second;
    GlxFont* f = make_font(key);
    g_font_store.emplace_back(f);
    g_fonts[key] = f;
    return f;
}

const GlxFont* glx_FontFind(const GlxChar* description) {
    std::string s = glx_StringToStd(description);
    return glx_FontFindNative(s.c_str());
}

const GlxFont* glx_FontFindVariant(const GlxFont* font, const char* parts) {
    if (!font) return nullptr;
    Desc base = parse(font->description);
    Desc more = parse(parts ? parts : "");
    if (!more.family.empty()) base.family = more.family;
    if (parts && std::string(parts).find("face:") != std::string::npos) base.face = more.face;
    if (!more.encoding.empty()) base.encoding = more.encoding;
    if (more.size > 0) base.size = more.size;
    return glx_FontFindNative(unparse(base).c_str());
}

const GlxFont* glx_FontDefault() { return glx_FontFindNative(""); }

void glx_FontSetDefault(const char* description) {
    std::lock_guard<std::mutex> lock(g_font_mutex);
    g_default_description = description ? description : "";
    // Fonts found through the default are found again under the new one.
    auto it = g_fonts.find("");
    if (it != g_fonts.end()) g_fonts.erase(it);   // the old record stays valid in the store
}

const char* glx_FontFamilyName(const GlxFont* f) { return f ? f->family.c_str() : ""; }
const char* glx_FontDescription(const GlxFont* f) { return f ? f->description.c_str() : ""; }
const char* glx_FontEncoding(const GlxFont* f) { return f ? f->encoding.c_str() : ""; }
int glx_FontPixelSize(const GlxFont* f) { return f ? f->pixel_size : 0; }
bool glx_FontIsBold(const GlxFont* f) { return f && f->bold; }
bool glx_FontIsItalic(const GlxFont* f) { return f && f->italic; }
GlxFixed glx_FontAscent(const GlxFont* f) { return f ? fixed(f->ascent) : 0; }
GlxFixed glx_FontDescent(const GlxFont* f) { return f ? fixed(f->descent) : 0; }
GlxFixed glx_FontHeight(const GlxFont* f) { return f ? fixed(f->height) : 0; }
GlxFixed glx_FontMaxCharWidth(const GlxFont* f) { return f ? fixed(f->max_width) : 0; }

GlxFixed glx_FontStringWidth(const GlxFont* f, const GlxChar* chars, size_t length) {
    if (!f || !chars) return 0;
    if (length == 0) length = glx_StringLength(chars);
    QFontMetricsF m(f->font);
    return fixed(m.horizontalAdvance(QString::fromUtf16(chars, (qsizetype)length)));
}

static const std::vector<std::string>& families() {
    glx_UiStart();
    if (g_families.empty()) {
        for (const QString& f : QFontDatabase::families()) g_families.push_back(f.toStdString());
        std::sort(g_families.begin(), g_families.end());
    }
    return g_families;
}

int glx_FontFamilyCount() { return (int)families().size(); }
const char* glx_FontFamilyAt(int i) {
    const auto& f = families();
    return i >= 0 && i < (int)f.size() ? f[i].c_str() : nullptr;
}
int glx_FontFamilyFaceCount(int i) {
    const char* name = glx_FontFamilyAt(i);
    return name ? (int)QFontDatabase::styles(QString::fromUtf8(name)).size() : 0;
}
const char* glx_FontFamilyFaceName(int i, int face) {
    static thread_local std::string out;
    const char* name = glx_FontFamilyAt(i);
    if (!name) return nullptr;
    QStringList styles = QFontDatabase::styles(QString::fromUtf8(name));
    if (face < 0 || face >= styles.size()) return nullptr;
    out = styles[face].toLower().toStdString();
    if (out == "regular" || out == "normal" || out == "book" || out == "roman") out = "";
    return out.c_str();
}
bool glx_FontFamilyIsTrueType(int i) {
    const char* name = glx_FontFamilyAt(i);
    return name && QFontDatabase::isScalable(QString::fromUtf8(name));
}

int glx_ScreenResolution() {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    int dpi = s ? (int)std::lround(s->logicalDotsPerInchY()) : 96;
    return dpi > 0 ? dpi : 96;
}

int glx_ScreenDepth() {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    int d = s ? s->depth() : 24;
    return d > 8 ? 24 : d;
}

void glx_ScreenSize(int* w, int* h) {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    QRect r = s ? s->geometry() : QRect(0, 0, 800, 600);
    if (w) *w = r.width();
    if (h) *h = r.height();
}
