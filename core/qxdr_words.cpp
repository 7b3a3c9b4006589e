// qxdr_words.cpp - byte-order swapping of 4-byte word arrays, the block
// road of integer and float arrays between memory and the stream.
#include "core/qxdr.h"
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include "core/qxdr_internal.h"

// Words i to n one at a time; the stdio buffer's side need not be aligned.
static inline void swap_tail(uint32_t* to, const uint32_t* from, size_t i, size_t n) {
    for (; i < n; ++i) {
        uint32_t w;
        memcpy(&w, from + i, 4);
        w = __builtin_bswap32(w);
        memcpy(to + i, &w, 4);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) static void swap_words_avx2(uint32_t* to, const uint32_t* from, size_t n) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_shuffle_epi8(v, order));
    }
    swap_tail(to, from, i, n);
}

static void swap_words_sse2(uint32_t* to, const uint32_t* from, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);   // halves of each word
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // bytes of each half
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
    swap_tail(to, from, i, n);
}

// Swaps the byte order of n 4-byte words from `from` into `to` (the two
// may be the same).  On x86-64 a processor with AVX2 swaps 32 bytes a step
// with a byte shuffle; others take two 16-bit swaps in 16-byte steps, which
// every x86-64 processor has; the rest go word by word.
void qxdr_swap_words(uint32_t* to, const uint32_t* from, size_t n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) swap_words_avx2(to, from, n);
    else swap_words_sse2(to, from, n);
}
#else
void qxdr_swap_words(uint32_t* to, const uint32_t* from, size_t n) { swap_tail(to, from, 0, n); }
#endif

void qxdr_swap_words_by(int road, uint32_t* to, const uint32_t* from, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (road == 1 && __builtin_cpu_supports("avx2")) return swap_words_avx2(to, from, n);
    if (road == 2) return swap_words_sse2(to, from, n);
#endif
    if (road == 3) return swap_tail(to, from, 0, n);
    qxdr_swap_words(to, from, n);
}
