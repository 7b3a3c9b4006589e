// picture_sniff.cpp - naming a picture's format from its first bytes or a
// file extension.  Only a format named here is ever given to the picture
// library to read (see picture_read.cpp).
#include <cctype>
#include <cstdio>
#include <cstring>
#include "raster/picture_internal.h"
#include "raster/raster.h"

namespace {
bool starts_with(const uint8_t* b, size_t n, const char* s, size_t k) { return n >= k && memcmp(b, s, k) == 0; }
}  // namespace

void picture_upcase(char* s) {
    for (; s && *s; s++) *s = char(toupper(static_cast<unsigned char>(*s)));
}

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
    // A JFIF file: the start of image, then the JFIF segment (E0).
    else if (starts_with(b, n, "\xFF\xD8\xFF\xE0", 4)) r = "JPEG";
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
    picture_upcase(ext);
    if (!strcmp(ext, "PCT") || !strcmp(ext, "PICT")) return "PICT";
    if (!strcmp(ext, "FAX") || !strcmp(ext, "G3")) return "FAX";
    return nullptr;
}
