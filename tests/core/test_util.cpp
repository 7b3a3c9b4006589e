// Number formatting, case folding and integer helpers.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include "core/bytes.h"
#include "core/util_str.h"
#include "kit/glx_mem.h"

// Letters count like spreadsheet columns, with no zero digit: 26 is Z, 27 is AA, and ZZ is
// 26*26+26 = 702. Zero has no letter form and gives "0". The sign is written in front, so -3 is
// -C. Magnitudes stop at 82595524, which is FXSHRX, so 100000000 and INT32_MIN give the same
// letters.
TEST(FormatLetters, Table) {
    struct { int32_t n; int upper; const char* want; } cases[] = {
        {0, 1, "0"}, {1, 1, "A"}, {26, 1, "Z"}, {27, 1, "AA"}, {28, 1, "AB"}, {28, 0, "ab"},
        {702, 1, "ZZ"}, {703, 1, "AAA"}, {-3, 1, "-C"}, {100000000, 1, "FXSHRX"},
        {82595524, 1, "FXSHRX"}, {INT32_MIN, 1, "-FXSHRX"}, {INT32_MAX, 0, "fxshrx"},
    };
    for (auto& c : cases) {
        char buf[16];
        EXPECT_STREQ(format_letters(c.n, c.upper, buf), c.want) << c.n;
    }
}

TEST(FormatRoman, Table) {
    // Zero and negative numbers give an empty string, and 4000 is held at 3999, the largest value
    // these numerals write without a fourth M.
    struct { int32_t n; int upper; const char* want; } cases[] = {
        {1996, 1, "MCMXCVI"}, {4, 0, "iv"}, {0, 1, ""}, {-5, 1, ""}, {3999, 1, "MMMCMXCIX"},
        {4000, 1, "MMMCMXCIX"}, {9, 1, "IX"}, {1444, 1, "MCDXLIV"},
    };
    for (auto& c : cases) {
        char buf[32];
        EXPECT_STREQ(format_roman(c.n, c.upper, buf), c.want) << c.n;
    }
    char buf[32];
    EXPECT_STREQ(format_roman(12, 1, 0, buf), "XII");
}

TEST(StringHelpers, CaseFolding) {
    EXPECT_EQ(util_strcasecmp("Abc", "aBC"), 0);
    EXPECT_LT(util_strcasecmp("abc", "abd"), 0);
    // With equal leading letters the longer string compares greater.
    EXPECT_GT(util_strcasecmp("abcd", "ABC"), 0);
    // Bytes 0x80 and above compare as they are.
    EXPECT_NE(util_strcasecmp("\xC4", "\xE4"), 0);
    // The limit of 11 ends the comparison just before the exclamation mark, which would otherwise
    // make the strings differ.
    EXPECT_EQ(util_strncasecmp("HELLO world", "hello WORLD!", 11), 0);
    // A limit beyond both strings is allowed: the comparison ends at the terminator.
    EXPECT_EQ(util_strncasecmp("ab", "AB", 10), 0);
    EXPECT_NE(util_strncasecmp("abc", "abd", 3), 0);
    // Must be an array, not a pointer to a literal, because util_strlwr changes the characters in
    // place.
    char s[] = "MiXeD \xC4";
    EXPECT_STREQ(util_strlwr(s), "mixed \xC4");
    char* d = util_strdup("copy");
    EXPECT_STREQ(d, "copy");
    // The copy belongs to the caller and goes back through glx_MemFree.
    glx_MemFree(d);
    EXPECT_EQ(util_strdup(nullptr), nullptr);
}

TEST(NumericHelpers, FixedSqrtPrimes) {
    // The values are 16.16 fixed point: 0x00018000 is 1.5 and 0x00020000 is 2.0, so the product
    // 3.0 is 0x00030000.
    EXPECT_EQ(util_fixed_mul(0x00018000, 0x00020000), 0x00030000);
    EXPECT_EQ(util_fixed_mul(-0x00018000, 0x00020000), -0x00030000);
    EXPECT_EQ(util_fixed_mul(-0x00018000, -0x00020000), 0x00030000);
    // Roots between two integers are expected at the upper one here: 15 gives 4 and 99 gives 10,
    // not 3 and 9.
    struct { uint32_t n, root; } roots[] = {{0, 0}, {3, 2}, {15, 4}, {16, 4}, {24, 5}, {99, 10}, {65535, 256}};
    for (auto& r : roots) EXPECT_EQ(util_isqrt(r.n), r.root) << r.n;
    for (uint32_t n = 1; n < 100000; n += 997) {
        uint32_t r = util_isqrt(n);
        // The left side is (r+1) squared, which must exceed n. For n = 15 a root of 3 passes (16
        // >= 16) and 2 fails (9 < 16). The cast keeps the square in 64 bits.
        EXPECT_GE((uint64_t)r * r + 2 * r + 1, (uint64_t)n + 1) << n;   // never below floor(sqrt)
    }
    EXPECT_EQ(util_is_prime(1), 1);
    EXPECT_EQ(util_is_prime(25), 0);
    EXPECT_EQ(util_is_prime(3001), 1);
    // The search starts above its argument: 13 is prime itself, yet the answer is 17.
    EXPECT_EQ(util_next_prime(13), 17u);
    EXPECT_EQ(util_next_prime(3000), 3001u);
}

TEST(BigEndian, LoadAndStoreTable) {
    struct {
        unsigned char b[4];
        uint32_t v32;
        uint16_t v16;
    } cases[] = {
        {{0, 0, 0, 0}, 0u, 0},
        {{0x12, 0x34, 0x56, 0x78}, 0x12345678u, 0x1234},
        {{0xff, 0xfe, 0x80, 0x01}, 0xfffe8001u, 0xfffe},
        {{0x80, 0, 0, 0xff}, 0x800000ffu, 0x8000},
    };
    for (auto& c : cases) {
        EXPECT_EQ(kv_load_be32(c.b), c.v32);
        EXPECT_EQ(kv_load_be16(c.b), c.v16);
        // The filler 9 occurs in none of the cases, so a byte the store left untouched would show
        // up in the comparison.
        unsigned char out[4] = {9, 9, 9, 9};
        kv_store_be32(out, c.v32);
        EXPECT_EQ(0, memcmp(out, c.b, 4));
        unsigned char half[3] = {9, 9, 9};
        kv_store_be16(half, c.v16);
        EXPECT_EQ(0, memcmp(half, c.b, 2));
        // The third byte is a guard: a 16-bit store must write two bytes and no more.
        EXPECT_EQ(half[2], 9);
    }
}
