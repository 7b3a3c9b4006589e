// picture.cpp - the bridge to the picture library (ImageMagick's MagickCore):
// naming a picture's format from its first bytes or a file extension,
// reading a picture from the caller's stream, converting between library
// pictures and pmaps, and writing a pmap in a named format.
//
// Invariants: the library only ever reads the format that sniffing named
// (or the PICT/FAX hint), given to it explicitly, never one it would guess
// itself; the caller's stream is read from its position and neither
// rewound nor closed; pictures are bounded by the library's width, height
// and area limits set at start-up, and a file is read only as far as the
// size its header declares can need (a picture of more pixels than the
// limits is refused unread); only the first picture of a file is read.
// Transparent pixels are laid over white.  Black-and-white pictures become 1-bit
// pmaps by the library-wide rule (black is set); two other greys keep
// their levels in an 8-bit pmap.
#include <magick/MagickCore.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>
#include "kit/glx_debug.h"
#include "raster/raster.h"

namespace {
bool g_started = false;

bool start() {
    if (g_started) return true;
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(WidthResource, 32767);
    SetMagickResourceLimit(HeightResource, 32767);
    SetMagickResourceLimit(AreaResource, MagickSizeType(1) << 28);
    SetMagickResourceLimit(ThreadResource, 1);
    g_started = true;
    return true;
}

bool starts_with(const uint8_t* b, size_t n, const char* s, size_t k) { return n >= k && memcmp(b, s, k) == 0; }

constexpr size_t kHeadBytes = 256 * 1024;
// Most bytes of a picture file read into memory.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;
constexpr int64_t kMaxArea = int64_t(1) << 28;


// Up to `most` bytes from the stream into `data` (which keeps what it
// holds); false when memory runs out.
bool read_more(FILE* f, std::vector<uint8_t>* data, int64_t most) {
    uint8_t buf[65536];
    while (int64_t(data->size()) < most) {
        size_t want = size_t(std::min<int64_t>(int64_t(sizeof buf), most - int64_t(data->size())));
        size_t n = fread(buf, 1, want, f);
        if (n == 0) break;
        try {
            data->insert(data->end(), buf, buf + n);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// The library's reading settings for bytes of the format `fmt`, which it
// then takes as given: only the first picture of a file of several is read.
ImageInfo* first_picture_info(const char* fmt) {
    ImageInfo* info = AcquireImageInfo();
    snprintf(info->filename, sizeof info->filename, "%s:", fmt);
    snprintf(info->magick, sizeof info->magick, "%s", fmt);
    info->affirm = MagickTrue;
    info->subimage = 0;
    info->subrange = 1;
    return info;
}

// Asks the library for the size the picture's header declares (no pixels
// are read); false when the bytes given do not tell.
bool ping_size(const std::vector<uint8_t>& head, const char* fmt, size_t* w, size_t* h) {
    ImageInfo* info = first_picture_info(fmt);
    ExceptionInfo* exc = AcquireExceptionInfo();
    Image* im = PingBlob(info, head.data(), head.size(), exc);
    bool ok = im && im->columns > 0 && im->rows > 0;
    if (ok) {
        *w = im->columns;
        *h = im->rows;
    }
    if (im) DestroyImageList(im);
    DestroyExceptionInfo(exc);
    DestroyImageInfo(info);
    return ok;
}

const char* const kTooLarge = "The picture is too large to hold in memory.";
const char* const kDamaged = "The picture is damaged or of a kind that cannot be read.";

// The bytes of the picture at the stream's position, bounded by what its
// header declares: a picture of more pixels than the limits is refused
// unread, and no more is read than its pixels could take up (a picture
// file followed by gigabytes of anything reads only the picture).
bool read_picture_bytes(FILE* f, const char* fmt, std::vector<uint8_t>* data, const char** why) {
    int64_t left = pmap_StreamLeft(f);
    int64_t head = left >= 0 ? std::min<int64_t>(left, kHeadBytes) : int64_t(kHeadBytes);
    if (!read_more(f, data, head)) { *why = kTooLarge; return false; }
    if (data->empty()) { *why = kDamaged; return false; }
    size_t w = 0, h = 0;
    int64_t most = kMaxFileBytes;
    // A fax has no header to ask (pinging one decodes it whole).
    if (strcmp(fmt, "FAX") != 0 && ping_size(*data, fmt, &w, &h)) {
        if (w > 32767 || h > 32767 || int64_t(w) * int64_t(h) > kMaxArea) { *why = kTooLarge; return false; }
        // 16-bit channels of four colours, twice over for a coder that
        // does worse than none, and room for headers and profiles.
        most = std::min<int64_t>(most, int64_t(w) * int64_t(h) * 16 + (int64_t(16) << 20));
    }
    if (left > most && most == kMaxFileBytes) { *why = kTooLarge; return false; }
    int64_t take = left >= 0 ? std::min(left, most) : most;
    if (left >= 0) {
        try {
            data->reserve(size_t(take));
        } catch (const std::bad_alloc&) {
            *why = kTooLarge;
            return false;
        }
    }
    if (!read_more(f, data, take)) { *why = kTooLarge; return false; }
    return true;
}

struct WriterName { const char* name; const char* magick; };
const WriterName kWriters[] = {
    {"AVS", "AVS"},   {"BMP", "BMP"},   {"CMYK", "CMYK"}, {"FAX", "FAX"},   {"FITS", "FITS"},
    {"GIF", "GIF"},   {"GIF87", "GIF87"}, {"GRAY", "GRAY"}, {"G3", "FAX"},  {"JPEG", "JPEG"},
    {"JPG", "JPEG"},  {"MAP", "MAP"},   {"MATTE", "MATTE"}, {"MIFF", "MIFF"}, {"MPEG", "MPEG"},
    {"MPG", "MPEG"},  {"MTV", "MTV"},   {"PCX", "PCX"},   {"PICT", "PICT"}, {"PBM", "PBM"},
    {"PGM", "PGM"},   {"PPM", "PPM"},   {"PNM", "PNM"},   {"RAS", "SUN"},   {"RGB", "RGB"},
    {"RGBA", "RGBA"}, {"SGI", "SGI"},   {"SUN", "SUN"},   {"TGA", "TGA"},   {"TIF", "TIFF"},
    {"TIFF", "TIFF"}, {"TILE", "TILE"}, {"VID", "MIFF"},  {"VIFF", "VIFF"}, {"XBM", "XBM"},
    {"XV", "VIFF"},   {"YUV", "YUV"},   {"YUV3", "YUV"},
};

const char* writer_for(const char* upper) {
    for (const WriterName& w : kWriters)
        if (strcmp(w.name, upper) == 0) return w.magick;
    return nullptr;
}

void upcase(char* s) {
    for (; s && *s; s++) *s = char(toupper(static_cast<unsigned char>(*s)));
}
}  // namespace

namespace {
bool pnm_after_magic(const uint8_t* b, size_t n) {
    if (n == 2) return true;
    if (!isspace(b[2])) return false;
    size_t i = 2;
    while (i < n && isspace(b[i])) i++;
    return i == n || isdigit(b[i]) || b[i] == '#';
}
}  // namespace

void picture_sniff_format(FILE* f, char name[16]) {
    name[0] = 0;
    if (!f) return;
    long pos = ftell(f);
    uint8_t b[2048];
    size_t n = fread(b, 1, sizeof b, f);
    clearerr(f);
    if (pos >= 0) fseek(f, pos, SEEK_SET);
    const char* r = nullptr;
    if (starts_with(b, n, "BM", 2)) r = "BMP";
    else if (starts_with(b, n, "GIF8", 4)) r = "GIF";
    else if (starts_with(b, n, "\x01\xDA", 2)) r = "SGI";
    // Any JPEG marker after the start of image: JFIF (E0) and the Exif
    // files cameras write (E1) alike.
    else if (starts_with(b, n, "\xFF\xD8\xFF", 3)) r = "JPEG";
    // PNG, the pictures most users have today, which the library reads.
    else if (starts_with(b, n, "\x89PNG\r\n\x1A\n", 8)) r = "PNG";
    else if (starts_with(b, n, "id=ImageMagick", 14)) r = "MIFF";
    // PCX: the manufacturer byte, a version 0..5, then run-length coding
    // 0 or 1 and 1, 2, 4 or 8 bits (a text that starts with a blank line
    // is no picture).
    else if (n >= 2 && b[0] == 0x0A && b[1] <= 5 && (n < 4 || (b[2] <= 1 && (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8))))
        r = "PCX";
    else if (starts_with(b, n, "\x59\xA6\x6A\x95", 4)) r = "SUN";
    // PNM: "P1" .. "P7", white space, then a number or a comment (a text
    // that starts "P1 report" is no picture).
    else if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' && pnm_after_magic(b, n)) r = "PNM";
    else if (starts_with(b, n, "MM\x00*", 4) || starts_with(b, n, "II*\x00", 4)) r = "TIFF";
    if (r) snprintf(name, 16, "%s", r);
}

const char* picture_format_by_extension(const char* file_name) {
    if (!file_name) return nullptr;
    const char* dot = strrchr(file_name, '.');
    if (!dot) return nullptr;
    char ext[16];
    snprintf(ext, sizeof ext, "%s", dot + 1);
    upcase(ext);
    if (!strcmp(ext, "PCT") || !strcmp(ext, "PICT")) return "PICT";
    if (!strcmp(ext, "FAX") || !strcmp(ext, "G3")) return "FAX";
    return nullptr;
}

_Image* picture_read_stream_reason(FILE* f, const char* hint, const char** reason) {
    const char* why = kDamaged;
    if (reason) *reason = nullptr;
    if (!f || !start()) {
        if (reason) *reason = why;
        return nullptr;
    }
    char name[16];
    picture_sniff_format(f, name);
    const char* fmt = name;
    if (!name[0]) {
        if (!hint || (strcmp(hint, "PICT") != 0 && strcmp(hint, "FAX") != 0)) {
            if (reason) *reason = why;
            return nullptr;
        }
        fmt = hint;
    }
    std::vector<uint8_t> data;
    if (!read_picture_bytes(f, fmt, &data, &why)) {
        if (reason) *reason = why;
        return nullptr;
    }
    ImageInfo* info = first_picture_info(fmt);
    ExceptionInfo* exc = AcquireExceptionInfo();
    Image* list = BlobToImage(info, data.data(), data.size(), exc);
    Image* first = nullptr;
    if (list) {
        first = RemoveFirstImageFromList(&list);
        if (list) DestroyImageList(list);
    } else if (exc->severity >= ErrorException && exc->reason && strstr(exc->reason, "limit")) {
        why = kTooLarge;
    }
    DestroyExceptionInfo(exc);
    DestroyImageInfo(info);
    if (!first && reason) *reason = why;
    return first;
}

_Image* picture_read_stream(FILE* f, const char* hint) { return picture_read_stream_reason(f, hint, nullptr); }

void picture_destroy(_Image* picture) {
    if (picture) DestroyImage(picture);
}

pmap* picture_to_own_image(_Image* picture) {
    if (!picture || picture->columns == 0 || picture->rows == 0) return nullptr;
    size_t w = picture->columns, h = picture->rows;
    if (w > 32767 || h > 32767) return nullptr;
    std::vector<uint8_t> rgb;
    ExceptionInfo* exc = AcquireExceptionInfo();
    MagickBooleanType ok;
    if (picture->matte) {
        // Pictures have no transparency here: transparent and partly
        // transparent pixels are laid over white, as on paper.
        std::vector<uint8_t> rgba(w * h * 4);
        ok = ExportImagePixels(picture, 0, 0, w, h, "RGBA", CharPixel, rgba.data(), exc);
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
        ok = ExportImagePixels(picture, 0, 0, w, h, "RGB", CharPixel, rgb.data(), exc);
    }
    DestroyExceptionInfo(exc);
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

_Image* own_image_to_picture(const pmap* p) {
    if (!p || !start()) return nullptr;
    if (int64_t(p->width) * p->height <= 0) {
        glx_DebugStdio(glx_DebugStderr(), "Error: Image dimensions are zero\n");
        return nullptr;
    }
    if (p->depth != 1 && p->depth != 4 && p->depth != 8 && p->depth != 24 && p->depth != 32) return nullptr;
    std::vector<uint8_t> rgb(size_t(p->width) * size_t(p->height) * 3);
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) {
            int r, g, b;
            pmap_PixelRGB(p, x, y, &r, &g, &b);
            size_t i = (size_t(y) * size_t(p->width) + size_t(x)) * 3;
            rgb[i] = uint8_t(r);
            rgb[i + 1] = uint8_t(g);
            rgb[i + 2] = uint8_t(b);
        }
    ExceptionInfo* exc = AcquireExceptionInfo();
    Image* im = ConstituteImage(size_t(p->width), size_t(p->height), "RGB", CharPixel, rgb.data(), exc);
    DestroyExceptionInfo(exc);
    return im;
}

int picture_write_by_name(FILE* f, _Image* picture, char* format) {
    if (!f || !picture || !format) return 0;
    upcase(format);
    const char* magick = writer_for(format);
    if (!magick) return 0;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exc = AcquireExceptionInfo();
    snprintf(info->filename, sizeof info->filename, "%s:", magick);
    snprintf(info->magick, sizeof info->magick, "%s", magick);
    snprintf(picture->magick, sizeof picture->magick, "%s", magick);
    info->affirm = MagickTrue;
    size_t len = 0;
    void* blob = ImageToBlob(info, picture, &len, exc);
    int ok = 0;
    if (blob && len > 0 && exc->severity < ErrorException) ok = fwrite(blob, 1, len, f) == len ? 1 : 0;
    if (blob) RelinquishMagickMemory(blob);
    DestroyExceptionInfo(exc);
    DestroyImageInfo(info);
    return ok;
}

int picture_write_stream(FILE* f, const pmap* p, char* format) {
    if (!f || !p || !format) return 0;
    Image* im = own_image_to_picture(p);
    if (!im) return 0;
    int r = picture_write_by_name(f, im, format);
    DestroyImage(im);
    return r;
}

int picture_write_file(const char* file_name, const pmap* p, const char* format) {
    if (!file_name) return 0;
    FILE* f = fopen(file_name, "wb");
    if (!f) return 0;
    char fmt[32];
    if (format) snprintf(fmt, sizeof fmt, "%s", format);
    else {
        const char* dot = strrchr(file_name, '.');
        snprintf(fmt, sizeof fmt, "%s", dot ? dot + 1 : "");
    }
    int r = picture_write_stream(f, p, fmt);
    if (fclose(f) != 0) r = 0;
    return r;
}

pmap* raster_ImportFileReason(const char* path, long pos, const char** reason) {
    if (reason) *reason = nullptr;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        if (reason) *reason = "The picture file cannot be opened.";
        return nullptr;
    }
    pmap* p = nullptr;
    const char* why = kDamaged;
    if (pos <= 0 || fseek(f, pos, SEEK_SET) == 0) {
        if (pmap_IsSunRaster(f)) {
            p = pmap_read_sun(f);
        } else {
            _Image* im = picture_read_stream_reason(f, picture_format_by_extension(path), &why);
            if (im) {
                p = picture_to_own_image(im);
                if (!p) why = kTooLarge;
            }
            picture_destroy(im);
        }
    }
    fclose(f);
    if (!p && reason) *reason = why;
    return p;
}

pmap* raster_ImportFileAt(const char* path, long pos) { return raster_ImportFileReason(path, pos, nullptr); }

pmap* raster_ImportFile(const char* path) { return raster_ImportFileAt(path, 0); }
