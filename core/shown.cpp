// shown.cpp - outside text made honest to show (see shown.h).
#include "core/shown.h"

#include <cstdio>

namespace {

// Decodes a byte string as UTF-8 one sequence at a time and builds text fit for display. A
// well-formed code point is either encoded again as it was or, if it is a control, invisible or a
// noncharacter, spelled out as an escape. A byte that starts no valid sequence is written as a hex
// escape by the decoding loop itself, without reaching the code point helpers.
struct Range {
    uint32_t lo, hi;
};

// Code points shown as escapes besides the controls: format characters,
// separators, invisible fillers and selectors.  Sorted.
constexpr Range kHidden[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x205F, 0x206F},   {0x3164, 0x3164},
    {0xD800, 0xDFFF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

void append_escape(std::string& out, uint32_t cp) {
    char buf[16];
    switch (cp) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    if (cp < 0x100 && (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)))
        std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(cp));
    else
        std::snprintf(buf, sizeof buf, "\\u{%04X}", unsigned(cp));
    out += buf;
}

// Checks nothing itself: append_shown has already sent surrogates and values above 0x10FFFF to the
// escape branch. U+20AC comes out as E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void append_shown(std::string& out, uint32_t cp) {
    if (util_ShownEscapes(cp)) append_escape(out, cp);
    else append_utf8(out, cp);
}

}  // namespace

bool util_ShownEscapes(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
    if (cp > 0x10FFFF) return true;
    if ((cp & 0xFFFE) == 0xFFFE) return true;                  // the noncharacters of every plane
    for (const Range& r : kHidden) {
        // Relies on kHidden being sorted: the first range starting above cp ends the search, so
        // 0x200A stops at 0x200B. A range added out of order could be missed.
        if (cp < r.lo) return false;
        if (cp <= r.hi) return true;
    }
    return false;
}

std::string util_ShownUtf8(std::string_view t) {
    std::string out;
    // Only a starting size; escapes are longer than the bytes they replace, so the string may
    // grow.
    out.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (c < 0x80) { cp = c; n = 1; }
        else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; n = 2; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; n = 3; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; n = 4; }
        // n is still 0 for a stray continuation byte and for C0, C1 and F5 upwards, which start no
        // valid sequence. The length test catches a sequence cut off by the end of the text before
        // its bytes are read.
        bool ok = n > 0 && i + n <= t.size();
        for (size_t k = 1; ok && k < n; k++) {
            unsigned char d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates written as UTF-8 and code points past
        // the last plane are not well formed.
        if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c));
            out += buf;
            // Steps over the lead byte alone, so the bytes after it get their own chance to start
            // a sequence: E2 82 41 becomes \xE2, \x82 and then a plain A.
            i += 1;
            continue;
        }
        append_shown(out, cp);
        i += n;
    }
    return out;
}
