// util_str.h - number formatting, string and integer helpers.
#pragma once
#include <cstddef>
#include <cstdint>

// Bijective base 26 (1 A, 26 Z, 27 AA), "-" for negatives, "0" for 0,
// magnitudes capped at 82595524 (FXSHRX).  Buffer: at least 8 bytes.
char* format_letters(int32_t number, int upper, char* buffer);
// Roman numerals from four tables; 0 and negatives give "".  Buffer: at
// least 20 bytes.  The four-argument form accepts the unused third
// argument some callers pass.
char* format_roman(int32_t number, int upper, char* buffer);
char* format_roman(int32_t number, int upper, int unused, char* buffer);

char* util_strlwr(char* s);
int   util_strcasecmp(const char* a, const char* b);
int   util_strncasecmp(const char* a, const char* b, size_t n);
char* util_strdup(const char* s);      // kit allocator; null for null

int32_t  util_fixed_mul(int32_t a, int32_t b);   // 16.16 fixed point
uint32_t util_isqrt(uint32_t n);
int      util_is_prime(uint32_t n);              // 0 no, 1 yes (1 counts as prime)
uint32_t util_next_prime(uint32_t n);            // smallest prime above n
