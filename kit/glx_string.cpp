// glx_string.cpp - kit strings (UTF-16, NUL-terminated, on the kit
// allocator), conversions by character set, character classes, scribes and
// number formats.
//
// Conversions never read past their input: UTF-8 is decoded with explicit
// length checks and the legacy sets go through iconv with bounded buffers.
#include "kit/glx_string.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kit/glx_except.h"
#include "kit/glx_mem.h"

namespace {

// Copies n units and adds the terminator itself, so s need not be terminated and may be null when
// n is 0. Zeros inside the n units are copied too, though glx_StringLength later stops at the
// first.
GlxChar* new_string(const char16_t* s, size_t n) {
    GlxChar* out = static_cast<GlxChar*>(glx_MemAlloc((n + 1) * sizeof(GlxChar)));
    if (n) std::memcpy(out, s, n * sizeof(GlxChar));
    out[n] = 0;
    return out;
}

GlxChar* new_string(const std::u16string& s) { return new_string(s.data(), s.size()); }

// UTF-8 -> UTF-16; strict raises "Arg" on malformed input, lenient writes
// U+FFFD for each bad sequence; escape keeps each byte of a bad sequence
// as the lone low surrogate U+DC80..U+DCFF (file names).
std::u16string utf8_to_16(const char* p, size_t n, bool strict, bool escape = false) {
    std::u16string out;
    out.reserve(n);
    size_t i = 0;
    // Steps over a single byte, not the whole broken sequence, so the bytes after it are looked at
    // afresh. A text ending in E2 82 gives two replacement characters, and an ASCII letter after a
    // broken lead byte survives.
    auto bad = [&]() {
        if (strict) glx_Raise(&glx_ExArg, "malformed UTF-8 at byte %zu", i);
        out.push_back(escape ? char16_t(0xDC00 + static_cast<unsigned char>(p[i])) : char16_t(0xFFFD));
        i++;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) { out.push_back(c); i++; continue; }
        // Length from the lead byte. Continuation bytes (80 to BF) and C0 and C1, which could only
        // start overlong forms, get 0 and are rejected.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // The remaining length is checked before any continuation byte is read, so a sequence cut
        // off at the end of the input is bad rather than read past it.
        if (len == 0 || c > 0xF4 || n - i < static_cast<size_t>(len)) { bad(); continue; }
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
        char32_t cp = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; k++) {
            unsigned char cc = static_cast<unsigned char>(p[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point each length may carry, indexed by the length; anything below it is
        // an overlong form, such as E0 80 80 for zero.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Encoded surrogates are refused as well, so a surrogate in the output comes either from a
        // proper pair or from the escape form.
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { bad(); continue; }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// UTF-16 -> UTF-8; a lone surrogate becomes U+FFFD, or with escape a
// lone U+DC80..U+DCFF the byte it stands for (file names).
std::string utf16_to_8(const GlxChar* s, size_t n, bool escape = false) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        char32_t cp = s[i];
        // A high surrogate counts only with a low one right behind it inside the n units. This
        // test comes before the escape test, so the low half of a real pair is never taken for an
        // escaped byte.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (escape && cp >= 0xDC80 && cp <= 0xDCFF) {
            // Undoes the escape of utf8_to_16: U+DCFF becomes the byte FF again, written raw and
            // past the UTF-8 encoding below.
            out.push_back(static_cast<char>(cp - 0xDC00));
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Replaced before encoding, so the output holds EF BF BD and not an encoded surrogate,
            // which utf8_to_16 would refuse.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Only for the sets that go through iconv; glx_StringFromCharset and glx_StringToCharset handle
// UTF-8, Latin-1 and UTF-16BE in cases of their own before they ask for a name.
const char* iconv_name(GlxCharset cs) {
    switch (cs) {
    case GLX_CHARSET_WINDOWS1252: return "CP1252";
    case GLX_CHARSET_MACROMAN: return "MACINTOSH";
    case GLX_CHARSET_SHIFTJIS: return "SHIFT_JIS";
    default: return nullptr;
    }
}

// Convert through iconv between a legacy set and UTF-16LE (host order).
std::string iconv_convert(const char* from, const char* to, const char* in, size_t n) {
    // iconv_open takes the target set first and the source second, the reverse of this function's
    // parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        glx_Raise(&glx_ExUnimplemented, "no conversion from %s to %s", from, to);
    std::string out;
    std::vector<char> buf(4096);
    char* inp = const_cast<char*>(in);
    size_t left = n;
    while (true) {
        char* outp = buf.data();
        size_t room = buf.size();
        // Null input pointers, used when nothing is left (empty input), ask iconv only to reset
        // its state. Otherwise iconv moves inp and left forward itself, so the next round resumes
        // where this one stopped.
        size_t r = iconv(cd, left ? &inp : nullptr, left ? &left : nullptr, &outp, &room);
        // Appended before the result is looked at, because a call that ends in E2BIG has still
        // filled part of the buffer.
        out.append(buf.data(), buf.size() - room);
        if (r != static_cast<size_t>(-1)) {
            if (left == 0) break;
            continue;
        }
        // Kept at once, since iconv_close below may change errno.
        int err = errno;
        // The buffer was full, not the input wrong: go round again with it emptied.
        if (err == E2BIG) continue;
        iconv_close(cd);
        // With UTF-16LE as the source, EILSEQ is taken as a character the target set lacks and
        // raised as a range error. Other failures, such as a sequence cut off at the end, are
        // reported as malformed input.
        if (err == EILSEQ && std::strcmp(from, "UTF-16LE") == 0)
            glx_Raise(&glx_ExRange, "character cannot be written in %s", to);
        // left counts the bytes not yet consumed, so n - left is the offset where the conversion
        // stopped.
        glx_Raise(&glx_ExArg, "malformed %s text at byte %zu", from, n - left);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

// ---- strings -----------------------------------------------------------

size_t glx_StringLength(const GlxChar* s) {
    // Counts UTF-16 units, so a surrogate pair counts as two. Null gives 0, which lets the callers
    // below treat null as an empty string.
    size_t n = 0;
    if (s) while (s[n]) n++;
    return n;
}

// Null gives a new empty string whatever the length, unlike glx_StringDup, where null stays null.
GlxChar* glx_StringCreate(const GlxChar* s, size_t length) { return new_string(s, s ? length : 0); }

GlxChar* glx_StringDup(const GlxChar* s) { return s ? new_string(s, glx_StringLength(s)) : nullptr; }

// Either side may be null and then adds nothing; two nulls give a new empty string.
GlxChar* glx_StringConcat(const GlxChar* a, const GlxChar* b) {
    size_t na = glx_StringLength(a), nb = glx_StringLength(b);
    GlxChar* out = static_cast<GlxChar*>(glx_MemAlloc((na + nb + 1) * sizeof(GlxChar)));
    if (na) std::memcpy(out, a, na * sizeof(GlxChar));
    if (nb) std::memcpy(out + na, b, nb * sizeof(GlxChar));
    out[na + nb] = 0;
    return out;
}

// For strings made by this kit's functions: they come from glx_MemAlloc or glx_MemTryAlloc and
// must go back to the same allocator, not to delete.
void glx_StringFree(GlxChar* s) { glx_MemFree(s); }

namespace {
// The same copy as new_string, but a failed allocation gives null to the caller. The glx_StringTry
// functions are built on this rule.
GlxChar* try_string(const char16_t* s, size_t n) {
    auto* out = static_cast<GlxChar*>(glx_MemTryAlloc((n + 1) * sizeof(GlxChar)));
    if (!out) return nullptr;
    if (n) std::memcpy(out, s, n * sizeof(GlxChar));
    out[n] = 0;
    return out;
}
}  // namespace

GlxChar* glx_StringTryCreate(const GlxChar* s, size_t length) { return try_string(s, s ? length : 0); }

GlxChar* glx_StringTryDup(const GlxChar* s) { return s ? try_string(s, glx_StringLength(s)) : nullptr; }

GlxChar* glx_StringTryConcat(const GlxChar* a, const GlxChar* b) {
    size_t na = glx_StringLength(a), nb = glx_StringLength(b);
    auto* out = static_cast<GlxChar*>(glx_MemTryAlloc((na + nb + 1) * sizeof(GlxChar)));
    if (!out) return nullptr;
    if (na) std::memcpy(out, a, na * sizeof(GlxChar));
    if (nb) std::memcpy(out + na, b, nb * sizeof(GlxChar));
    out[na + nb] = 0;
    return out;
}

GlxChar* glx_StringTryFromNative(const char* native) {
    return native ? glx_StringTryFromNativeN(native, std::strlen(native)) : nullptr;
}

// Decoding is lenient, so bad bytes do not raise; the temporary string can still run out of
// memory, and that exception is turned into null here like a failed kit allocation.
GlxChar* glx_StringTryFromNativeN(const char* native, size_t bytes) {
    try {
        std::u16string u = utf8_to_16(native, native ? bytes : 0, false);
        return try_string(u.data(), u.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Null means either a null argument or no memory; a caller that must tell them apart has to check
// s first.
char* glx_StringTryToNative(const GlxChar* s) {
    if (!s) return nullptr;
    try {
        return glx_MemTryStrdup(utf16_to_8(s, glx_StringLength(s)).c_str());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

GlxChar* glx_StringFromNative(const char* native) {
    return native ? glx_StringFromNativeN(native, std::strlen(native)) : nullptr;
}

// A null pointer counts as no bytes and gives an empty string, whereas glx_StringFromNative gives
// null for null. Malformed bytes become U+FFFD.
GlxChar* glx_StringFromNativeN(const char* native, size_t bytes) {
    return new_string(utf8_to_16(native, native ? bytes : 0, false));
}

char* glx_StringToNative(const GlxChar* s) {
    if (!s) return nullptr;
    return glx_MemStrdup(utf16_to_8(s, glx_StringLength(s)).c_str());
}

// Null and the empty string both come out empty and cannot be told apart afterwards.
std::string glx_StringToStd(const GlxChar* s) { return s ? utf16_to_8(s, glx_StringLength(s)) : std::string(); }

std::u16string glx_StringFromStd(const std::string& native) {
    return utf8_to_16(native.data(), native.size(), false);
}

// Keeps bytes that are not UTF-8 as lone surrogates so that glx_StringToFileName can restore them.
// Going back through glx_StringToStd instead would put U+FFFD in their place and name another
// file.
std::u16string glx_StringFromFileName(const std::string& native) {
    return utf8_to_16(native.data(), native.size(), false, true);
}

std::string glx_StringToFileName(const GlxChar* s) {
    return s ? utf16_to_8(s, glx_StringLength(s), true) : std::string();
}

GlxChar* glx_StringFromCharset(const char* bytes, size_t length, GlxCharset cs) {
    if (!bytes) length = 0;
    switch (cs) {
    case GLX_CHARSET_UTF8:
        // Strict here: malformed text raises, where the FromNative functions would replace it.
        return new_string(utf8_to_16(bytes, length, true));
    case GLX_CHARSET_LATIN1: {
        std::u16string out(length, 0);
        // Latin-1 bytes equal their code points. The cast to unsigned keeps E9 as U+00E9; a signed
        // char would widen to U+FFE9.
        for (size_t i = 0; i < length; i++) out[i] = static_cast<unsigned char>(bytes[i]);
        return new_string(out);
    }
    case GLX_CHARSET_UTF16BE: {
        if (length % 2) glx_Raise(&glx_ExArg, "UTF-16 text with an odd byte count");
        std::u16string out(length / 2, 0);
        // High byte first: 20 AC gives 0x20AC. Units are taken as they stand, with no check that
        // surrogates are paired.
        for (size_t i = 0; i < length / 2; i++)
            out[i] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]));
        return new_string(out);
    }
    default: {
        // The byte order is named, so iconv writes no byte order mark and the loop below can join
        // the bytes low first on any host.
        std::string u = iconv_convert(iconv_name(cs), "UTF-16LE", bytes, length);
        std::u16string out(u.size() / 2, 0);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(u[2 * i]) |
                                           (static_cast<unsigned char>(u[2 * i + 1]) << 8));
        return new_string(out);
    }
    }
}

// Returns a block from the kit allocator with one zero byte after the text; out_length leaves that
// byte out. Null converts like an empty string.
char* glx_StringToCharset(const GlxChar* s, GlxCharset cs, size_t* out_length) {
    size_t n = glx_StringLength(s);
    std::string bytes;
    switch (cs) {
    case GLX_CHARSET_UTF8:
        // A lone surrogate becomes U+FFFD here, while Latin-1 raises a range error for a unit it
        // cannot hold.
        bytes = utf16_to_8(s, n);
        break;
    case GLX_CHARSET_LATIN1:
        for (size_t i = 0; i < n; i++) {
            if (s[i] > 0xFF) glx_Raise(&glx_ExRange, "character U+%04X is not in ISO 8859-1", s[i]);
            bytes.push_back(static_cast<char>(s[i]));
        }
        break;
    case GLX_CHARSET_UTF16BE:
        for (size_t i = 0; i < n; i++) {
            bytes.push_back(static_cast<char>(s[i] >> 8));
            bytes.push_back(static_cast<char>(s[i] & 0xFF));
        }
        break;
    default: {
        std::string le(n * 2, '\0');
        for (size_t i = 0; i < n; i++) {
            le[2 * i] = static_cast<char>(s[i] & 0xFF);
            le[2 * i + 1] = static_cast<char>(s[i] >> 8);
        }
        bytes = iconv_convert("UTF-16LE", iconv_name(cs), le.data(), le.size());
    }
    }
    // Set only after the conversion has succeeded, so an error leaves the caller's variable as it
    // was. For UTF-16BE the length is needed: "A" is 00 41, and a search for the zero byte would
    // stop at once.
    if (out_length) *out_length = bytes.size();
    char* out = static_cast<char*>(glx_MemAlloc(bytes.size() + 1));
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    return out;
}

int glx_StringCompare(const GlxChar* a, const GlxChar* b) {
    // The largest size_t serves as no limit; the comparison ends at the terminator.
    return glx_StringCompareN(a, b, static_cast<size_t>(-1));
}

// Compares at most n units, with null as the empty string, and gives -1, 0 or 1. The order is that
// of UTF-16 units, so a surrogate pair sorts before U+E000 although its code point is higher.
int glx_StringCompareN(const GlxChar* a, const GlxChar* b, size_t n) {
    static const GlxChar empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (size_t i = 0; i < n; i++) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        // The units are equal at this point, so one zero means that both strings have ended.
        if (!a[i]) return 0;
    }
    return 0;
}

int glx_StringCompareFolded(const GlxChar* a, const GlxChar* b) {
    return glx_StringCompareFoldedN(a, b, static_cast<size_t>(-1));
}

int glx_StringCompareFoldedN(const GlxChar* a, const GlxChar* b, size_t n) {
    static const GlxChar empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (size_t i = 0; i < n; i++) {
        // Folding is to lower case, which also decides the order: "_" (5F) sorts before "A",
        // compared as 61, though the exact comparison puts it after "A" (41).
        GlxChar x = glx_CharToLower(a[i]), y = glx_CharToLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

// Tries each start in turn and gives the index in UTF-16 units, or -1. An empty or null needle
// matches at 0, even in an empty hay.
static long find_impl(const GlxChar* hay, const GlxChar* needle, bool folded) {
    size_t nh = glx_StringLength(hay), nn = glx_StringLength(needle);
    if (nn > nh) return -1;
    for (size_t i = 0; i + nn <= nh; i++) {
        size_t k = 0;
        for (; k < nn; k++) {
            GlxChar x = hay[i + k], y = needle[k];
            if (folded) { x = glx_CharToLower(x); y = glx_CharToLower(y); }
            if (x != y) break;
        }
        if (k == nn) return static_cast<long>(i);
    }
    return -1;
}

long glx_StringFind(const GlxChar* hay, const GlxChar* needle) { return find_impl(hay, needle, false); }
long glx_StringFindFolded(const GlxChar* hay, const GlxChar* needle) { return find_impl(hay, needle, true); }

// Formats one printf directive at a time so that %S (a kit string) can sit
// beside the ordinary directives.
static std::string format_utf8(const std::string& fmt, va_list ap) {
    // Arguments must be taken in the order the caller passed them: a starred width, a starred
    // precision, then the value. Each va_arg must name the type really passed, or the later
    // arguments are misread.
    std::string out;
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') { out.push_back(c); i++; continue; }
        // Remembers the percent sign, so that an unfinished or unknown directive can be copied out
        // as it was written.
        size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') { out.push_back('%'); i++; continue; }
        while (i < fmt.size() && std::strchr("-+ #0", fmt[i])) i++;
        // Steps over a star or a run of digits. True means a star, whose value the caller must
        // fetch from the arguments; after digits the caller copies the text itself.
        auto number_or_star = [&]() {
            if (i < fmt.size() && fmt[i] == '*') { i++; return true; }
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') i++;
            return false;
        };
        // Stars are resolved into the directive text.
        std::string spec = "%";
        std::string flags = fmt.substr(start + 1, i - start - 1);
        spec += flags;
        size_t wstart = i;
        // "%*d" with 6 becomes "%6d". A negative width gives "%-6d", which aligns to the left just
        // as printf does for a negative star.
        if (number_or_star()) spec += std::to_string(va_arg(ap, int));
        else spec += fmt.substr(wstart, i - wstart);
        if (i < fmt.size() && fmt[i] == '.') {
            i++;
            spec += '.';
            size_t pstart = i;
            if (number_or_star()) spec += std::to_string(va_arg(ap, int));
            else spec += fmt.substr(pstart, i - pstart);
        }
        std::string len;
        while (i < fmt.size() && std::strchr("hlLqjzt", fmt[i])) len.push_back(fmt[i++]);
        // The format ended inside a directive: the rest is copied as text and no value is fetched
        // for it.
        if (i >= fmt.size()) { out += fmt.substr(start); break; }
        char conv = fmt[i++];
        // Holds the text of numbers and pointers; strings are measured first and get a piece of
        // their own size.
        char buf[512];
        std::string piece;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': {
            // char and short arrive promoted to int, so h and hh stay in the directive while the
            // argument is read as int.
            std::string d = spec + len + conv;
            if (len == "l") std::snprintf(buf, sizeof buf, d.c_str(), va_arg(ap, long));
            else if (len == "ll" || len == "q" || len == "j") std::snprintf(buf, sizeof buf, d.c_str(), va_arg(ap, long long));
            else if (len == "z" || len == "t") std::snprintf(buf, sizeof buf, d.c_str(), va_arg(ap, size_t));
            else std::snprintf(buf, sizeof buf, d.c_str(), va_arg(ap, int));
            piece = buf;
            break;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
            // The l of "%lf" can be dropped, since float and double both arrive as double; only L
            // changes the argument's type.
            std::string d = spec + conv;
            if (len == "L") std::snprintf(buf, sizeof buf, (spec + "L" + conv).c_str(), va_arg(ap, long double));
            else std::snprintf(buf, sizeof buf, d.c_str(), va_arg(ap, double));
            piece = buf;
            break;
        }
        case 'p':
            // Flags, width and precision are left out for pointers.
            std::snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
            piece = buf;
            break;
        case 's': case 'S': {
            std::string text;
            if (conv == 's') { const char* s = va_arg(ap, const char*); text = s ? s : "(null)"; }
            else { const GlxChar* s = va_arg(ap, const GlxChar*); text = s ? glx_StringToStd(s) : "(null)"; }
            // Width and precision count bytes here, which is what printf does.
            std::string d = spec + "s";
            // The first call only measures; the second writes n bytes and a terminator, which
            // falls on the string's own closing zero.
            int n = std::snprintf(nullptr, 0, d.c_str(), text.c_str());
            piece.resize(n > 0 ? n : 0);
            if (n > 0) std::snprintf(piece.data(), n + 1, d.c_str(), text.c_str());
            break;
        }
        default:
            // An unknown conversion is copied from its percent sign on, without taking a value
            // from the arguments.
            piece = fmt.substr(start, i - start);
        }
        out += piece;
    }
    return out;
}

GlxChar* glx_StringFormat(const GlxChar* format, ...) {
    va_list ap;
    va_start(ap, format);
    // A null format gives an empty text. The work is done in UTF-8 and turned back into a kit
    // string at the end.
    std::string s = format_utf8(glx_StringToStd(format), ap);
    va_end(ap);
    return glx_StringFromNative(s.c_str());
}

GlxChar* glx_StringFormatNative(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = format_utf8(format ? format : "", ap);
    va_end(ap);
    return glx_StringFromNative(s.c_str());
}

// ---- characters --------------------------------------------------------

bool glx_CharIsSpace(GlxChar c) {
    // The no-break spaces U+00A0 and U+202F count as space too, so a caller that breaks lines must
    // treat them separately.
    return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool glx_CharIsPunct(GlxChar c) {
    // All printable ASCII apart from letters, digits and the space, so signs such as $ and + count
    // as well.
    if (c < 0x80) return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                         (c >= 0x7B && c <= 0x7E);
    // AA, B5 and BA are left out because glx_CharIsAlpha takes them as letters.
    return (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || (c >= 0x3001 && c <= 0x3003) ||
           (c >= 0x3008 && c <= 0x3011) || (c >= 0xFF01 && c <= 0xFF0F);
}

bool glx_CharIsDigit(GlxChar c) { return c >= '0' && c <= '9'; }

// A character is upper case when it has a different lower-case form, and the reverse for the next
// function. Digits and letters without a partner here, such as U+00DF, are neither.
bool glx_CharIsUpper(GlxChar c) { return glx_CharToLower(c) != c; }
bool glx_CharIsLower(GlxChar c) { return glx_CharToUpper(c) != c; }

bool glx_CharIsAlpha(GlxChar c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    // D7 and F7 are the multiplication and division signs in the middle of the Latin letters.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x370 && c <= 0x3FF) return true;   // Greek
    if (c >= 0x400 && c <= 0x52F) return true;   // Cyrillic
    if (c >= 0x3040 && c <= 0x30FF) return true; // kana
    if (c >= 0x4E00 && c <= 0x9FFF) return true; // CJK ideographs
    return false;
}

// Maps one unit to one unit, so folding never changes a length. glx_CharToUpper mirrors these
// ranges; a change to one needs the same in the other, because the case tests and the folded
// comparison rest on them.
GlxChar glx_CharToLower(GlxChar c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Capitals are even here: U+0100 goes to U+0101.
    if (c >= 0x100 && c <= 0x137) return (c & 1) ? c : c + 1;        // Latin Extended-A pairs
    // Capitals are odd from here to U+0148, so the parity test turns round: U+0139 goes to U+013A.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return (c & 1) ? c : c + 1;
    // The capital of U+00FF lies outside Latin-1, so this pair needs a line of its own in both
    // directions.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    // U+03A2 is unassigned; it sits where a capital for the final sigma U+03C2 would be.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;       // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                     // Cyrillic
    // This block lies 80 below its small letters: U+0401 goes to U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;                   // full-width Latin
    return c;
}

GlxChar glx_CharToUpper(GlxChar c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Stops at FE, since FF less 32 would be DF, a small letter and not its capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x137) return (c & 1) ? c - 1 : c;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return (c & 1) ? c - 1 : c;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
    // The final sigma U+03C2 stays as it is; subtracting 32 would give the unassigned U+03A2.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

GlxChar glx_CharFromNative(unsigned char byte) {
    // Windows-1252: the 0x80-0x9F block differs from ISO 8859-1.
    static const char16_t k1252[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Byte 0x80 takes entry 0 and 0x9F entry 31; outside this block a byte equals its code point.
    if (byte >= 0x80 && byte < 0xA0) return k1252[byte - 0x80];
    return byte;
}

// ---- scribes -----------------------------------------------------------

struct GlxScribe {
    // The scribe owns this text. The glx_ScribeTo functions use the scribe up and delete it, so
    // glx_ScribeFree is only for one that was never written out.
    std::u16string text;
};

GlxScribe* glx_ScribeNative(const char* native) {
    return new GlxScribe{native ? glx_StringFromStd(native) : std::u16string()};
}

GlxScribe* glx_ScribeString(const GlxChar* s) {
    return new GlxScribe{std::u16string(s ? s : u"", glx_StringLength(s))};
}

GlxScribe* glx_ScribeShiftJis(const unsigned char* bytes, size_t length) {
    // Malformed text raises here, before a scribe exists, so there is nothing to release.
    GlxChar* s = glx_StringFromCharset(reinterpret_cast<const char*>(bytes), length, GLX_CHARSET_SHIFTJIS);
    GlxScribe* out = new GlxScribe{std::u16string(s, glx_StringLength(s))};
    glx_StringFree(s);
    return out;
}

GlxScribe* glx_ScribeInteger(long value) { return glx_ScribeNative(std::to_string(value).c_str()); }

// Finds the shortest form that reads back as the same double: 0.25 fails with one digit and stops
// at two. 17 digits are enough for any finite value; a NaN never compares equal and simply runs to
// the last round.
GlxScribe* glx_ScribeFloat(double value) {
    char buf[64];
    for (int prec = 1; prec <= 17; prec++) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    return glx_ScribeNative(buf);
}

GlxScribe* glx_ScribeFloatFormat(double value, int digits) {
    // Room for the longest result: a sign, 309 digits before the point, the point, 30 decimals and
    // the terminator make 342 bytes.
    char buf[400];
    if (digits < 0) digits = 0;
    if (digits > 30) digits = 30;
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return glx_ScribeNative(buf);
}

// Deletes the scribe, so the pointer must not be used again; null gives null.
GlxChar* glx_ScribeToString(GlxScribe* scribe) {
    if (!scribe) return nullptr;
    GlxChar* s = new_string(scribe->text);
    delete scribe;
    return s;
}

char* glx_ScribeToNative(GlxScribe* scribe) {
    if (!scribe) return nullptr;
    char* s = glx_MemStrdup(utf16_to_8(scribe->text.data(), scribe->text.size()).c_str());
    delete scribe;
    return s;
}

char* glx_ScribeToNativeForm(GlxScribe* scribe, GlxCharset cs, size_t* out_length) {
    if (!scribe) return nullptr;
    // The scribe is gone after this line, even when the conversion below raises.
    GlxChar* s = glx_ScribeToString(scribe);
    char* out = nullptr;
    try {
        out = glx_StringToCharset(s, cs, out_length);
    } catch (...) {
        // A character missing in the set raises, and the temporary string must be released before
        // the error goes on to the caller.
        glx_StringFree(s);
        throw;
    }
    glx_StringFree(s);
    return out;
}

size_t glx_ScribeLength(const GlxScribe* scribe) { return scribe ? scribe->text.size() : 0; }
// The pointer belongs to the scribe and ends with it, whether it is freed or written out.
const GlxChar* glx_ScribeChars(const GlxScribe* scribe) { return scribe ? scribe->text.c_str() : u""; }
void glx_ScribeFree(GlxScribe* scribe) { delete scribe; }

// Puts each Shift-JIS byte into a unit of its own, so a two-byte character takes two units with
// values up to 0xFF. out_length counts these units without the terminator.
GlxChar* glx_WideToShiftJis(const GlxChar* s, size_t* out_length) {
    size_t n = 0;
    char* bytes = glx_StringToCharset(s, GLX_CHARSET_SHIFTJIS, &n);
    GlxChar* out = static_cast<GlxChar*>(glx_MemAlloc((n + 1) * sizeof(GlxChar)));
    for (size_t i = 0; i < n; i++) out[i] = static_cast<unsigned char>(bytes[i]);
    out[n] = 0;
    glx_MemFree(bytes);
    if (out_length) *out_length = n;
    return out;
}

// ---- numbers -----------------------------------------------------------

long glx_StringToInteger(const GlxChar* s) {
    // Null becomes an empty text and so raises the syntax error below.
    std::string t = glx_StringToStd(s);
    const char* p = t.c_str();
    while (*p == ' ' || *p == '\t') p++;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p) glx_Raise(&glx_ExSyntax, "no integer in \"%s\"", t.c_str());
    if (errno == ERANGE) glx_Raise(&glx_ExRange, "integer out of range: \"%s\"", t.c_str());
    while (*end == ' ' || *end == '\t') end++;
    // Blanks after the number are allowed, anything else raises: "12 " gives 12, "12a" does not.
    if (*end) glx_Raise(&glx_ExExtraAfterInteger, "extra text after integer: \"%s\"", t.c_str());
    return v;
}

double glx_StringToFloat(const GlxChar* s) {
    std::string t = glx_StringToStd(s);
    const char* p = t.c_str();
    while (*p == ' ' || *p == '\t') p++;
    char* end = nullptr;
    // strtod also accepts forms such as "inf" and "nan", and these are returned like other values.
    double v = std::strtod(p, &end);
    if (end == p) glx_Raise(&glx_ExSyntax, "no number in \"%s\"", t.c_str());
    while (*end == ' ' || *end == '\t') end++;
    if (*end) glx_Raise(&glx_ExExtraAfterFloat, "extra text after float: \"%s\"", t.c_str());
    return v;
}

// Gives the smallest number of decimals that shows the value, at most max: 2.5 is not whole, 25
// is, so the result is 1. A third with max 4 gives 4, and infinities and NaN give 0.
int glx_DecimalDigits(double value, int max) {
    if (!std::isfinite(value)) return 0;
    for (int d = 0; d < max; d++) {
        double scaled = value * std::pow(10.0, d);
        // The tolerance absorbs binary rounding and grows with the scaled value, because the error
        // of a double does too.
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled))) return d;
    }
    return max;
}

// digits counts significant digits, not decimals, and is held to 1 to 17. %g drops trailing zeros
// and changes to an exponent for large values: 1234 with 3 digits gives 1.23e+03.
GlxChar* glx_NormalFormat(double value, int digits) {
    char buf[64];
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    return glx_StringFromNative(buf);
}
