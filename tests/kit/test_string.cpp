// Kit strings: conversions per character set, comparison, formatting,
// characters and numbers.
#include <gtest/gtest.h>

#include <string>

#include "kit/glx.h"

namespace {
// Takes ownership of a kit string: the text is copied and the original released, so expectations
// compare plain values. A null result reads as an empty text.
std::u16string take(GlxChar* s) {
    std::u16string out(s ? s : u"");
    glx_StringFree(s);
    return out;
}
// Copies exactly n bytes instead of stopping at a zero byte, because UTF-16BE output holds zeros
// inside the text ("A" is 00 41). The buffer goes back through glx_MemFree, not glx_StringFree.
std::string take_native(char* s, size_t n) {
    std::string out(s, n);
    glx_MemFree(s);
    return out;
}
}  // namespace

TEST(KitString, CharsetRoundTrips) {
    struct Case { GlxCharset cs; std::string bytes; std::u16string text; };
    // The UTF-16BE bytes need an explicit length of 4, since they start with a zero that would end
    // a C string at once. The literal is split before "A" because A is a hex digit and would join
    // the \x00 escape.
    const Case cases[] = {
        {GLX_CHARSET_UTF8, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", u"Grüß € \U0001F600"},
        {GLX_CHARSET_LATIN1, "caf\xE9", u"café"},
        {GLX_CHARSET_WINDOWS1252, "\x80 \x93q\x94", u"€ “q”"},
        {GLX_CHARSET_MACROMAN, "\x8E\xA5", u"é•"},
        {GLX_CHARSET_SHIFTJIS, "\x93\xfa\x96\x7b", u"日本"},
        {GLX_CHARSET_UTF16BE, std::string("\x00" "A" "\x30\x42", 4), u"Aあ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cs));
        EXPECT_EQ(take(glx_StringFromCharset(c.bytes.data(), c.bytes.size(), c.cs)), c.text);
        std::u16string t = c.text;
        size_t n = 0;
        // n receives the byte count without any terminator, so the euro sign followed by a space
        // and a quoted q must come back as 5 bytes in Windows-1252.
        char* back = glx_StringToCharset(t.c_str(), c.cs, &n);
        EXPECT_EQ(take_native(back, n), c.bytes);
    }
}

TEST(KitString, InvalidInputIsAnErrorOrReplaced) {
    struct Case { GlxCharset cs; std::string bytes; };
    const Case bad[] = {
        {GLX_CHARSET_UTF8, "\xC3"},              // truncated sequence
        {GLX_CHARSET_UTF8, "\xC0\xAF"},          // overlong
        {GLX_CHARSET_UTF8, "\xED\xA0\x80"},      // encoded surrogate
        {GLX_CHARSET_UTF16BE, "abc"},            // odd byte count
        {GLX_CHARSET_SHIFTJIS, "\x93"},          // lead byte alone
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.bytes);
        try {
            glx_StringFree(glx_StringFromCharset(c.bytes.data(), c.bytes.size(), c.cs));
            ADD_FAILURE() << "accepted";
        } catch (const GlxException& e) {
            // Accepts glx_ExArg or a class derived from it, while the range error below is
            // compared for the exact class.
            EXPECT_TRUE(glx_ExceptionIsA(e, &glx_ExArg));
        }
    }
    // The lenient native conversion replaces what it cannot decode.
    EXPECT_EQ(take(glx_StringFromNative("a\xFF" "b")), u"a\uFFFDb");
    // A character the target set lacks is a range error.
    std::u16string snow = u"☃";
    try {
        // The length pointer may be null when the caller does not want the byte count.
        glx_MemFree(glx_StringToCharset(snow.c_str(), GLX_CHARSET_LATIN1, nullptr));
        ADD_FAILURE();
    } catch (const GlxException& e) {
        EXPECT_EQ(e.cls(), &glx_ExRange);
    }
}

TEST(KitString, CompareFindAndFold) {
    EXPECT_LT(glx_StringCompare(u"abc", u"abd"), 0);
    EXPECT_EQ(glx_StringCompare(u"abc", u"abc"), 0);
    EXPECT_GT(glx_StringCompare(u"abc", u"ab"), 0);
    EXPECT_NE(glx_StringCompare(u"ABC", u"abc"), 0);
    EXPECT_EQ(glx_StringCompareFolded(u"ÄBC", u"äbc"), 0);
    // Only the first 8 characters count, so ".1983" is ignored and the case difference is folded
    // away.
    EXPECT_EQ(glx_StringCompareFoldedN(u"JISX0208.1983", u"jisx0208", 8), 0);
    EXPECT_EQ(glx_StringFind(u"hello world", u"world"), 6);
    EXPECT_EQ(glx_StringFind(u"hello", u"World"), -1);
    EXPECT_EQ(glx_StringFindFolded(u"Liberation Sans", u"SANS"), 11);
    EXPECT_EQ(glx_StringFind(u"ab", u"abc"), -1);
    EXPECT_EQ(glx_CharToLower(u'Ж'), u'ж');
    EXPECT_EQ(glx_CharToUpper(u'ÿ'), u'Ÿ');
    EXPECT_TRUE(glx_CharIsSpace(0x3000));
    EXPECT_TRUE(glx_CharIsPunct(u'¿'));
    EXPECT_FALSE(glx_CharIsPunct(u'a'));
    // A single native byte is read as Windows-1252, where 0x80 is the euro sign;
    // glx_StringFromNative above turns a stray 0xFF into U+FFFD instead.
    EXPECT_EQ(glx_CharFromNative(0x80), u'€');
    EXPECT_EQ(glx_CharFromNative(0xE9), u'é');
}

TEST(KitString, FormatMixesNativeAndKitStrings) {
    std::u16string name = u"Scène";
    // %S takes a kit string and %s a native one, even in a wide format. 42.125 is exact in binary,
    // so two decimals is a tie, which goes to the even digit: 42.12.
    EXPECT_EQ(take(glx_StringFormat(u"%S #%d of %s (%5.2f%%)", name.c_str(), 3, "ten", 42.125)),
              u"Scène #3 of ten (42.12%)");
    // %*d takes two arguments, the width 3 and then the value 7.
    EXPECT_EQ(take(glx_StringFormatNative("[%-4s|%*d|%lu]", "ab", 3, 7, 12ul)), u"[ab  |  7|12]");
}

TEST(KitString, ScribesAndNumbers) {
    EXPECT_EQ(take(glx_ScribeToString(glx_ScribeInteger(-42))), u"-42");
    EXPECT_EQ(take(glx_ScribeToString(glx_ScribeFloat(0.1))), u"0.1");
    EXPECT_EQ(take(glx_ScribeToString(glx_ScribeFloatFormat(2.5, 3))), u"2.500");
    const unsigned char sjis[] = {0x82, 0xa0};
    EXPECT_EQ(take(glx_ScribeToString(glx_ScribeShiftJis(sjis, 2))), u"あ");
    char* n = glx_ScribeToNative(glx_ScribeString(u"é"));
    EXPECT_STREQ(n, "\xC3\xA9");
    glx_MemFree(n);

    EXPECT_EQ(glx_StringToInteger(u" 17 "), 17);
    EXPECT_DOUBLE_EQ(glx_StringToFloat(u"2.5e1"), 25.0);
    struct Bad { const char16_t* text; const GlxExceptionClass* cls; };
    // Digits followed by other text have an exception class of their own; text without digits is a
    // plain syntax error.
    const Bad bad[] = {{u"12x", &glx_ExExtraAfterInteger}, {u"", &glx_ExSyntax}, {u"abc", &glx_ExSyntax}};
    for (const Bad& b : bad) {
        try {
            glx_StringToInteger(b.text);
            ADD_FAILURE();
        } catch (const GlxException& e) {
            EXPECT_EQ(e.cls(), b.cls);
        }
    }
    EXPECT_THROW(glx_StringToFloat(u"1.5q"), GlxException);
    EXPECT_EQ(glx_DecimalDigits(1.25, 6), 2);
    EXPECT_EQ(glx_DecimalDigits(3.0, 6), 0);

    GlxNumFormat* f = glx_NumFormatCreate();
    glx_NumFormatSetCurrency(f, u"$");
    glx_NumFormatAddNumber(f, 1, true);
    glx_NumFormatAddDecimalPoint(f, 2);
    // The value is rounded to two decimals, .891 to .89, and the minus sign goes before the
    // currency sign.
    EXPECT_EQ(take(glx_NumFormatApply(f, -1234567.891)), u"-$1,234,567.89");
    glx_NumFormatDestroy(f);
    EXPECT_EQ(take(glx_NormalFormat(1.0 / 3.0, 4)), u"0.3333");
}
