// util_str.cpp - number formatting (letters, roman numerals), ASCII case
// folding, string duplication and integer helpers (16.16 product, integer
// square root, primes).
#include "core/util_str.h"
#include <cctype>
#include <cstring>
#include "kit/glx_mem.h"

// Formats numbers as letters or roman numerals, folds case for ASCII only, copies strings and does
// integer arithmetic without floating point. The formatters build capitals in the caller's buffer,
// lower them at the end if asked, and return that buffer. The prime search tries divisors up to a
// bound taken from the integer square root.
static void lower_ascii(char* s) {
    for (; *s; ++s) {
        unsigned char c = (unsigned char)*s;
        if (c < 0x80 && isupper(c)) *s = (char)tolower(c);
    }
}

char* format_letters(int32_t number, int upper, char* buffer) {
    if (number == 0) {
        strcpy(buffer, "0");
        return buffer;
    }
    // The magnitude in 64 bits, so that the most negative integer is safe.
    int64_t mag = number < 0 ? -(int64_t)number : (int64_t)number;
    // The cap comes out as six letters, so 8 bytes hold sign, letters and terminator.
    if (mag > 82595524) mag = 82595524;
    char tmp[8];
    int n = 0;
    while (mag > 0 && n < 7) {
        // No letter stands for zero, hence the minus 1: 28 gives 27 % 26 = 1, 'B', then 27 / 26 =
        // 1, 'A', and reversed "AB".
        int64_t r = (mag - 1) % 26;
        tmp[n++] = (char)('A' + r);
        mag = (mag - 1) / 26;
    }
    char* p = buffer;
    if (number < 0) *p++ = '-';
    while (n > 0) *p++ = tmp[--n];
    *p = 0;
    if (!upper) lower_ascii(buffer);
    return buffer;
}

namespace {
struct RomanRow { int value; const char* text; };
// Rows run from high to low because format_roman takes the first that fits.
const RomanRow kThousands[] = {{3000, "MMM"}, {2000, "MM"}, {1000, "M"}};
const RomanRow kHundreds[] = {{900, "CM"}, {800, "DCCC"}, {700, "DCC"}, {600, "DC"}, {500, "D"},
                              {400, "CD"}, {300, "CCC"}, {200, "CC"}, {100, "C"}};
const RomanRow kTens[] = {{90, "XC"}, {80, "LXXX"}, {70, "LXX"}, {60, "LX"}, {50, "L"},
                          {40, "XL"}, {30, "XXX"}, {20, "XX"}, {10, "X"}};
const RomanRow kUnits[] = {{9, "IX"}, {8, "VIII"}, {7, "VII"}, {6, "VI"}, {5, "V"},
                           {4, "IV"}, {3, "III"}, {2, "II"}, {1, "I"}};
struct RomanTable { const RomanRow* rows; int n; };
const RomanTable kRoman[] = {{kThousands, 3}, {kHundreds, 9}, {kTens, 9}, {kUnits, 9}};
}  // namespace

// Takes at most one row from each table: 1994 gives M, CM, XC, IV. Zero and negative numbers give
// an empty string, and numbers above 3999 the text of 3999. The longest result, 3888, needs 16
// bytes.
char* format_roman(int32_t number, int upper, char* buffer) {
    buffer[0] = 0;
    int32_t left = number;
    for (const RomanTable& t : kRoman) {
        for (int i = 0; i < t.n; ++i) {
            if (t.rows[i].value <= left) {
                strcat(buffer, t.rows[i].text);
                left -= t.rows[i].value;
                break;
            }
        }
    }
    if (!upper) lower_ascii(buffer);
    return buffer;
}

char* format_roman(int32_t number, int upper, int, char* buffer) {
    return format_roman(number, upper, buffer);
}

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 characters compare byte by byte.
static inline int fold(unsigned char c) {
    return (c < 0x80 && isupper(c)) ? tolower(c) : c;
}

char* util_strlwr(char* s) {
    if (s) lower_ascii(s);
    return s;
}

int util_strcasecmp(const char* a, const char* b) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (;; ++p, ++q) {
        int x = fold(*p), y = fold(*q);
        if (x != y) return x - y;
        if (x == 0) return 0;
    }
}

// Reads at most n bytes of each string; n = 0 counts as equal.
int util_strncasecmp(const char* a, const char* b, size_t n) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (size_t i = 0; i < n; ++i, ++p, ++q) {
        int x = fold(*p), y = fold(*q);
        if (x != y) return x - y;
        if (x == 0) return 0;
    }
    return 0;
}

char* util_strdup(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* d = (char*)glx_MemTryAlloc(n);
    if (d) memcpy(d, s, n);
    return d;
}

int32_t util_fixed_mul(int32_t a, int32_t b) {
    // Magnitudes are taken unsigned, so the most negative value has one too, and the result rounds
    // towards zero. 0x18000 (1.5) times 0x20000 (2.0) gives 0x30000 (3.0).
    uint32_t ua = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
    uint32_t ub = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
    uint32_t r = ((ub & 0xFFFF) * (ua & 0xFFFF) >> 16) + (ub & 0xFFFF) * (ua >> 16) + ua * (ub >> 16);
    return ((a < 0) != (b < 0)) ? (int32_t)(0u - r) : (int32_t)r;
}

uint32_t util_isqrt(uint32_t n) {
    if (n == 0) return 0;
    uint32_t g = n;
    // One halving for every two bits of n gives a start near the root: 100 is halved three times
    // to 12, and the averaging steps then reach 10.
    for (uint32_t m = n; m > 1; m >>= 2) g >>= 1;
    if (g == 0) g = 1;
    for (int i = 0; i < 3; ++i) g = (g + n / g) / 2;
    return g;
}

int util_is_prime(uint32_t n) {
    if (n == 0) return 0;
    if (n < 4) return 1;
    uint32_t r = util_isqrt(n);
    for (uint32_t d = 2; d <= r; ++d)
        if (n % d == 0) return 0;
    return 1;
}

// Starts above n, so a prime n is not its own answer: 7 gives 11.
uint32_t util_next_prime(uint32_t n) {
    for (uint32_t c = n + 1;; ++c)
        if (util_is_prime(c)) return c;
}
