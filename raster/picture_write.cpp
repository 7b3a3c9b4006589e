// picture_write.cpp - writing a pmap, or a library picture, in a format
// named by the caller (or by the file's extension) through the picture
// library.
#include <magick/MagickCore.h>
#include <cstdio>
#include <cstring>
#include "raster/picture_internal.h"
#include "raster/raster.h"

namespace {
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
}  // namespace

int picture_write_by_name(FILE* f, _Image* picture, char* format) {
    if (!f || !picture || !format) return 0;
    picture_upcase(format);
    const char* magick = writer_for(format);
    if (!magick) return 0;
    ImageInfo* info = picture_magick().AcquireImageInfo();
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    snprintf(info->filename, sizeof info->filename, "%s:", magick);
    snprintf(info->magick, sizeof info->magick, "%s", magick);
    snprintf(picture->magick, sizeof picture->magick, "%s", magick);
    info->affirm = MagickTrue;
    size_t len = 0;
    void* blob = picture_magick().ImageToBlob(info, picture, &len, exc);
    int ok = 0;
    if (blob && len > 0 && exc->severity < ErrorException) ok = fwrite(blob, 1, len, f) == len ? 1 : 0;
    if (blob) picture_magick().RelinquishMagickMemory(blob);
    picture_magick().DestroyExceptionInfo(exc);
    picture_magick().DestroyImageInfo(info);
    return ok;
}

int picture_write_stream(FILE* f, const pmap* p, char* format) {
    if (!f || !p || !format) return 0;
    Image* im = own_image_to_picture(p);
    if (!im) return 0;
    int r = picture_write_by_name(f, im, format);
    picture_magick().DestroyImage(im);
    return r;
}

// The library names the writer from the file's name: "FORMAT:name" with a
// format, or the name alone (its extension).  The picture is made whole in
// memory first and the file opened only then, so a format the library
// cannot write, or a pmap it cannot take, leaves an existing file as it was
// and makes no empty one.
int picture_write_file(const char* file_name, const pmap* p, const char* format) {
    if (!file_name || !p) return 0;
    Image* im = own_image_to_picture(p);
    if (!im) return 0;
    ImageInfo* info = picture_magick().AcquireImageInfo();
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    if (format && *format) snprintf(info->filename, sizeof info->filename, "%s:%s", format, file_name);
    else snprintf(info->filename, sizeof info->filename, "%s", file_name);
    snprintf(im->filename, sizeof im->filename, "%s", info->filename);
    size_t len = 0;
    void* blob = picture_magick().ImageToBlob(info, im, &len, exc);
    int ok = 0;
    if (blob && len > 0 && exc->severity < ErrorException) {
        FILE* f = fopen(file_name, "wb");
        if (f) {
            ok = fwrite(blob, 1, len, f) == len ? 1 : 0;
            if (fclose(f) != 0) ok = 0;
        }
    }
    if (blob) picture_magick().RelinquishMagickMemory(blob);
    picture_magick().DestroyExceptionInfo(exc);
    picture_magick().DestroyImageInfo(info);
    picture_magick().DestroyImage(im);
    return ok;
}
