// glx_string.h - 16-bit kit strings, character sets, scribes, character
// classes and number formatting.
//
// A kit string is a NUL-terminated array of GlxChar (UTF-16 code units)
// on the kit allocator; whoever receives a new string frees it with
// glx_StringFree.  Native text is UTF-8 on this host.  Conversions from a
// character set report malformed input by raising "Arg" (strict forms) or
// replace it with U+FFFD (lenient forms), never by reading past the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef char16_t GlxChar;

enum GlxCharset {
    GLX_CHARSET_UTF8 = 0,        // native text of this host
    GLX_CHARSET_LATIN1,          // ISO 8859-1, byte = character code
    GLX_CHARSET_WINDOWS1252,
    GLX_CHARSET_MACROMAN,        // Mac OS Roman
    GLX_CHARSET_SHIFTJIS,
    GLX_CHARSET_UTF16BE,
};

// ---- strings -----------------------------------------------------------
size_t   glx_StringLength(const GlxChar* s);               // 0 for null
GlxChar* glx_StringCreate(const GlxChar* s, size_t length); // copy of length units
GlxChar* glx_StringDup(const GlxChar* s);                   // null -> null
GlxChar* glx_StringConcat(const GlxChar* a, const GlxChar* b);
void     glx_StringFree(GlxChar* s);                        // null is fine

// The same without raising: null when memory runs out (and for a null
// source where the raising form gives null).  The layers that return
// statuses copy strings only through these.
GlxChar* glx_StringTryCreate(const GlxChar* s, size_t length);
GlxChar* glx_StringTryDup(const GlxChar* s);
GlxChar* glx_StringTryConcat(const GlxChar* a, const GlxChar* b);
GlxChar* glx_StringTryFromNative(const char* native);
GlxChar* glx_StringTryFromNativeN(const char* native, size_t bytes);
char*    glx_StringTryToNative(const GlxChar* s);   // free with glx_MemFree

// From and to native (UTF-8) text.  Invalid UTF-8 becomes U+FFFD.
GlxChar* glx_StringFromNative(const char* native);
GlxChar* glx_StringFromNativeN(const char* native, size_t bytes);
char*    glx_StringToNative(const GlxChar* s);   // kit-allocated, free with glx_MemFree
std::string glx_StringToStd(const GlxChar* s);   // convenience for C++ callers
std::u16string glx_StringFromStd(const std::string& native);
// File names: a byte of a native name that is not part of valid UTF-8 is
// kept as the lone low surrogate U+DC80..U+DCFF of its value and turns back
// into that byte on the way out, so every name the file system holds comes
// back to it unchanged (valid UTF-8 converts as above).
std::u16string glx_StringFromFileName(const std::string& native);
std::string glx_StringToFileName(const GlxChar* s);

// By character set.  Strict: malformed input raises "Arg"; a character
// that the target set cannot hold raises "Range".
GlxChar* glx_StringFromCharset(const char* bytes, size_t length, GlxCharset cs);
char*    glx_StringToCharset(const GlxChar* s, GlxCharset cs, size_t* out_length);

// Compare: ordinal by code unit (<0, 0, >0); folded compares case-folded.
int glx_StringCompare(const GlxChar* a, const GlxChar* b);
int glx_StringCompareN(const GlxChar* a, const GlxChar* b, size_t n);
int glx_StringCompareFolded(const GlxChar* a, const GlxChar* b);
int glx_StringCompareFoldedN(const GlxChar* a, const GlxChar* b, size_t n);
// Index of the first occurrence of needle in hay, or -1.
long glx_StringFind(const GlxChar* hay, const GlxChar* needle);
long glx_StringFindFolded(const GlxChar* hay, const GlxChar* needle);

// printf-style formatting of a kit-string template: %s takes a native
// (UTF-8) string, %S a kit string; other directives are those of printf.
GlxChar* glx_StringFormat(const GlxChar* format, ...);
GlxChar* glx_StringFormatNative(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// ---- characters --------------------------------------------------------
bool    glx_CharIsSpace(GlxChar c);
bool    glx_CharIsPunct(GlxChar c);
bool    glx_CharIsAlpha(GlxChar c);
bool    glx_CharIsDigit(GlxChar c);
bool    glx_CharIsUpper(GlxChar c);
bool    glx_CharIsLower(GlxChar c);
GlxChar glx_CharToLower(GlxChar c);
GlxChar glx_CharToUpper(GlxChar c);
// The kit's native 8-bit character table (Windows-1252, the set the
// resource files were written in).
GlxChar glx_CharFromNative(unsigned char byte);

// ---- scribes -----------------------------------------------------------
// A scribe is a read-only text handed out by a getter or a formatter; it is
// turned into a kit string (consuming it) or into native text.
struct GlxScribe;
GlxScribe* glx_ScribeNative(const char* native);             // UTF-8 text
GlxScribe* glx_ScribeString(const GlxChar* s);                // copy of a kit string
GlxScribe* glx_ScribeShiftJis(const unsigned char* bytes, size_t length);
GlxScribe* glx_ScribeInteger(long value);
GlxScribe* glx_ScribeFloat(double value);                     // shortest round-trip form
GlxScribe* glx_ScribeFloatFormat(double value, int digits);   // fixed, digits after the point
GlxChar*   glx_ScribeToString(GlxScribe* scribe);             // consumes the scribe
char*      glx_ScribeToNative(GlxScribe* scribe);             // consumes; kit-allocated
char*      glx_ScribeToNativeForm(GlxScribe* scribe, GlxCharset cs, size_t* out_length);
size_t     glx_ScribeLength(const GlxScribe* scribe);
const GlxChar* glx_ScribeChars(const GlxScribe* scribe);      // valid until freed
void       glx_ScribeFree(GlxScribe* scribe);

GlxChar* glx_WideToShiftJis(const GlxChar* s, size_t* out_length); // bytes in low halves

// ---- numbers -----------------------------------------------------------
// Parse a whole text as a number; trailing text raises "Extra text after
// integer" / "Extra text after float", no digits at all raises "Syntax".
long   glx_StringToInteger(const GlxChar* s);
double glx_StringToFloat(const GlxChar* s);
// The number of digits after the decimal point a value needs (at most max).
int    glx_DecimalDigits(double value, int max);

// A number format: literal texts and number directives, applied in order.
// A format is a kit object of class glx_NumFormatClass (its record,
// GlxNumFormat in glx_numformat.h, begins with GlxObject):
// glx_NumFormatCreate() is glx_ObjectCreate(glx_NumFormatClass),
// glx_NumFormatDestroy is glx_ObjectDestroy, glx_ObjectClone copies the
// directives, and subclasses inherit them.  The operations below raise
// "Null" for a null format and "Arg" for an object of another class.
struct GlxClass;
struct GlxNumFormat;
GlxClass* glx_NumFormatClassGet();
#define glx_NumFormatClass (glx_NumFormatClassGet())
GlxNumFormat* glx_NumFormatCreate();
void     glx_NumFormatAddText(GlxNumFormat* f, const GlxChar* text);
// digits: minimum integer digits; grouping: thousands separators.
void     glx_NumFormatAddNumber(GlxNumFormat* f, int min_digits, bool grouping);
void     glx_NumFormatAddDecimalPoint(GlxNumFormat* f, int digits);
void     glx_NumFormatAddPercent(GlxNumFormat* f);
void     glx_NumFormatAddExponent(GlxNumFormat* f, int digits);
void     glx_NumFormatSetCurrency(GlxNumFormat* f, const GlxChar* symbol);
GlxChar* glx_NumFormatApply(const GlxNumFormat* f, double value);
void     glx_NumFormatDestroy(GlxNumFormat* f);
// The general format ("%g"-like, at most `digits` significant digits).
GlxChar* glx_NormalFormat(double value, int digits);
