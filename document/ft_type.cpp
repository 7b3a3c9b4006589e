// ft_type.cpp - file-type identification for the open and save dialogs:
// a description line (what the file is and how big) and the file's own
// title, from the first bytes of an open file.  Every probe leaves the
// stream where it was.
//
// Memory: the texts are built in standard strings and copied into kit
// strings by the kit's non-raising calls; inside this file a failed copy
// throws std::bad_alloc like the standard strings do, and every public
// function catches it at its boundary: QXDR_ERR_NOMEM, nothing returned.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include "document/ft_open.h"
#include "document/ft_strings.h"
#include "document/ft_import.h"
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "core/bytes.h"
#include "core/dbg.h"
#include "core/status.h"
#include "kit/glx.h"

namespace {
std::u16string S(const char* s) { return glx_StringFromStd(s); }

// Throws std::bad_alloc for a null copy (caught at the public boundary).
GlxChar* Held(GlxChar* s) {
    if (!s) throw std::bad_alloc();
    return s;
}

// A kit copy that throws when memory runs out.
GlxChar* HeldCopy(const std::u16string& s) { return Held(ft_KitCopy(s)); }

std::u16string ft_ProductText(const char* key, const char* fallback) {
    GlxChar* t = nullptr;
    if (pres_StringTake(key, &t) != 0) throw std::bad_alloc();
    std::u16string r = t ? std::u16string(t) : S(fallback);
    glx_StringFree(t);
    return r;
}

std::u16string ft_Suffix(FILE* f) {
    GlxChar* size = Held(ft_SizeText(f));
    std::u16string r;
    try {
        r = S(" -- ") + std::u16string(size);
    } catch (...) {
        glx_StringFree(size);
        throw;
    }
    glx_StringFree(size);
    return r;
}

// A number in native digits as a new kit string (null when memory runs out).
GlxChar* Number(const char* format, long value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, format, value);
    return glx_StringTryFromNative(digits);
}

size_t ft_Peek(FILE* f, unsigned char* buf, size_t n) {
    long pos = std::ftell(f);
    size_t got = std::fread(buf, 1, n, f);
    std::fseek(f, pos, SEEK_SET);
    return got;
}
}  // namespace

GlxChar* ft_SizeText(FILE* f) {
    long size = ft_FileSize(f);
    if (size < 0) return glx_StringTryFromNative("");
    GlxChar* fmt = nullptr;
    if (pres_StringTake("OPEN_FILE_FORMAT", &fmt) != 0) return nullptr;
    GlxChar* r = nullptr;
    if (fmt) {
        GlxChar* num = Number("%ld", size);
        r = num ? pres_FillTemplate(fmt, &num, 1) : nullptr;
        glx_StringFree(num);
    } else {
        r = Number("%ld bytes", size);
    }
    glx_StringFree(fmt);
    return r;
}

int ft_DescribeRiffFile(FILE* f, GlxChar** description) try {
    const char* probed = riff_ProbeType(f);
    if (!probed) return QXDR_ERR_NOMEM;
    std::string type = probed;
    if (type.compare(0, 4, "RIFF") != 0) return -1;
    std::u16string d;
    if (type == "RIFF ZEBF") d = ft_ProductText("PRODUCT_NAME", "Kavalerion Presentation");
    else if (type == "RIFF AVX ") d = ft_ProductText("REELWRIGHT_PRODUCT_NAME", "Reelwright Movie");
    else if (type == "RIFF AVI ") d = ft_ProductText("AVI_STRING", "AVI Movie");
    else d = S(type.c_str());
    *description = HeldCopy(d + ft_Suffix(f));
    return 0;
} catch (const std::bad_alloc&) {
    return QXDR_ERR_NOMEM;
}

int ft_ImageType(FILE* f, GlxChar** description) {
    const PresImageHooks* ih = pres_ImageHooks();
    char text[256];
    if (!ih->picture_kind || ih->picture_kind(f, text, sizeof text) != 1) return -1;
    GlxChar* d = glx_StringTryFromNative(text);
    if (!d) return QXDR_ERR_NOMEM;
    *description = d;
    return 0;
}

int ft_DescribeAudio(FILE* f, GlxChar** description) {
    unsigned char b[24];
    if (ft_Peek(f, b, 24) < 24) return -1;
    auto word = [&](int i) { return kv_load_be32(b + i * 4); };
    if (word(0) != 0x2E736E64u) return -1;
    static const struct { uint32_t enc; const char* name; } names[] = {
        {1, "8-bit ISDN u-law"}, {2, "8-bit linear PCM"}, {3, "16-bit linear PCM"},
        {4, "24-bit linear PCM"}, {5, "32-bit linear PCM"}, {6, "32-bit IEEE fp"},
        {7, "64-bit IEEE fp"}, {23, "CCITT g.721 ADPCM"}, {24, "CCITT g.722 ADPCM"},
        {25, "CCITT g.723 3-bit"}, {26, "CCITT g.723 5-bit"}, {27, "8-bit ISDN A-law"},
    };
    const char* name = "Unknown audio format";
    for (const auto& n : names)
        if (n.enc == word(3)) name = n.name;
    GlxChar* fmt = nullptr;
    if (pres_StringTake("OPEN_AUDIO_FORMAT", &fmt) != 0) return QXDR_ERR_NOMEM;
    GlxChar* made = nullptr;
    if (fmt) {
        GlxChar* kn = glx_StringTryFromNative(name);
        GlxChar* rate = Number("%ld", long(word(4)));
        GlxChar* chans = Number("%ld", long(word(5)));
        GlxChar* bytes = Number("%ld", long(word(2)));
        const GlxChar* args[4] = {kn, rate, chans, bytes};
        if (kn && rate && chans && bytes) made = pres_FillTemplate(fmt, args, 4);
        glx_StringFree(rate);
        glx_StringFree(chans);
        glx_StringFree(bytes);
        glx_StringFree(kn);
        glx_StringFree(fmt);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "%s, %u Hz, %u channels, %u bytes", name, word(4), word(5), word(2));
        made = glx_StringTryFromNative(text);
    }
    if (!made) return QXDR_ERR_NOMEM;
    *description = made;
    return 0;
}

int ft_DescribeText(FILE* f, GlxChar** description) try {
    unsigned char buf[1000];
    size_t n = ft_Peek(f, buf, 999);
    if (n == 0) return -1;
    buf[n] = 0;
    std::string t(reinterpret_cast<char*>(buf), n);
    std::string c(reinterpret_cast<char*>(buf));          // up to the first NUL, as a C text
    auto begins = [&](const char* p) { return c.compare(0, std::strlen(p), p) == 0; };
    std::u16string d;
    size_t mime = c.find("MIME-version");
    if (mime != std::string::npos) {
        size_t eol = c.find('\n');
        *description = Held(glx_StringTryFromNative(c.substr(0, eol).c_str()));
        return 0;
    }
    if (begins("%!PS-")) {
        d = S("Encapsulated Postscript");
    } else if (begins("#!")) {
        d = S("Shell Script");
    } else {
        static const char* const pairs[4][2] = {
            {"<title>", "</title>"}, {"<TITLE>", "</TITLE>"}, {"<head>", "</head>"}, {"<HEAD>", "</HEAD>"}};
        for (const auto& pr : pairs) {
            size_t close = c.find(pr[1]);
            if (close == std::string::npos) continue;
            size_t open = c.find(pr[0]);
            if (open == std::string::npos || open < close) {
                d = S("HTML Document");
                break;
            }
        }
        if (d.empty() && (begins("<MakerFile ") || begins("<MIFFile ")) && c.find('>') != std::string::npos)
            d = S(c.substr(0, c.find('>') + 1).c_str());
        if (d.empty() && begins("{\\rtf")) d = S("Rich Text Format (RTF) Document");
        if (d.empty()) {
            static const struct { size_t off; unsigned char bytes[13]; size_t len; const char* name; } sigs[] = {
                {0, {0x31, 0xBE, 0x00, 0x00, 0xAB}, 5, "Microsoft Write Document"},
                {0, {0xDB, 0xA5, 0x2D, 0x00, 0x00}, 5, "Microsoft Word Document"},
                {0, {0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00}, 8, "Microsoft Excel Spreadsheet"},
                {0, {0x00, 0x00, 0x06, 0xF2, 0x0B, 0x4A, 0x4C, 0x42, 0x4D, 0x01, 0x00, 0xDE, 0xC8}, 13,
                 "Microsoft Project Document"},
                {1, {0x15, 0xD0, 0x0B, 0xED, 0x00, 0x00}, 6, "Visix Galaxy Resource File"},
            };
            for (const auto& sg : sigs)
                if (n >= sg.off + sg.len && std::memcmp(buf + sg.off, sg.bytes, sg.len) == 0) {
                    d = S(sg.name);
                    break;
                }
        }
        // Text: the first 100000 bytes are all letters, digits, punctuation
        // and white space, as the text import takes them.
        if (d.empty() && ft_IsTextFile(f, 100000) == 1) d = S("Text");
    }
    if (d.empty()) return -1;
    *description = HeldCopy(d + ft_Suffix(f));
    return 0;
} catch (const std::bad_alloc&) {
    return QXDR_ERR_NOMEM;
}

namespace {
// Tracing is off while the probes run: a file that is not what a probe
// looks for is no failure worth a trace line.
struct TraceOff {
    int was = dbg_trace_is_on();
    TraceOff() { dbg_trace_off(); }
    ~TraceOff() {
        if (was) dbg_trace_on();
    }
    TraceOff(const TraceOff&) = delete;
    TraceOff& operator=(const TraceOff&) = delete;
};
}  // namespace

int ft_DescribeFile(FILE* f, const GlxChar* path, GlxChar** description, GlxChar** title) {
    *description = nullptr;
    *title = nullptr;
    TraceOff quiet;
    GlxChar *d = nullptr, *t = nullptr;
    int st = 0;
    try {
        // A probe that ran out of memory ends the description: the next
        // probe would take the file for something else.
        GlxChar* desc = nullptr;
        GlxChar* name = nullptr;
        int presentation = pres_PreviewTitle(f, &desc);
        int palette = presentation == 0 || presentation == QXDR_ERR_NOMEM ? 0 : pres_PaletteName(f, &name);
        if (presentation == QXDR_ERR_NOMEM || palette == QXDR_ERR_NOMEM) {
            throw std::bad_alloc();
        } else if (presentation == 0) {
            d = HeldCopy(ft_ProductText("PRODUCT_NAME", "Kavalerion Presentation") + ft_Suffix(f));
            t = Held(glx_StringTryDup(desc ? desc : u""));
        } else if (palette == 0) {
            d = HeldCopy(S("Kavalerion Color Palette") + ft_Suffix(f));
            if (name) t = Held(glx_StringTryDup(name));
        } else {
            t = Held(glx_StringTryFromNative(""));
            st = ft_DescribeRiffFile(f, &d);
            if (st == -1) st = ft_ImageType(f, &d);
            if (st == -1) st = ft_DescribeAudio(f, &d);
            if (st == -1) st = ft_DescribeText(f, &d);
            if (st == -1) {
                GlxChar* type = nullptr;
                std::u16string text;
                int answered = ft_UrlInfo(path, &type, nullptr, nullptr);
                if (answered == QXDR_ERR_NOMEM) throw std::bad_alloc();
                if (answered == 1 && type) {
                    try {
                        text = type;
                    } catch (...) {
                        glx_StringFree(type);
                        throw;
                    }
                }
                glx_StringFree(type);
                d = HeldCopy(text + ft_Suffix(f));
                st = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        st = QXDR_ERR_NOMEM;
    }
    if (st != 0) {
        glx_StringFree(d);
        glx_StringFree(t);
        return QXDR_ERR_NOMEM;
    }
    *description = d;
    *title = t;
    return 1;
}
