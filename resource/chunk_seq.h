// chunk_seq.h - a blocked sequence for the chunk store's large in-memory
// lists (the tag pairs of a dictionary class, the values of a dictionary):
// elements in order, kept in blocks of at most `kMax` elements, so that an
// insertion or removal moves at most one block's elements; a Fenwick tree
// over the block sizes finds a position's block in a logarithmic number of
// steps.
//
// Invariants: no block is empty; `n` is the sum of the block sizes; `fen`
// holds the block sizes' partial sums (1-based) for blocks.size() blocks.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
struct ChunkSeq {
    static constexpr size_t kMax = 1024;
    std::vector<std::vector<T>> blocks;
    std::vector<size_t> fen;
    size_t n = 0;

    ChunkSeq() = default;
    explicit ChunkSeq(const std::vector<T>& v) {
        for (size_t i = 0; i < v.size(); i += kMax / 2)
            blocks.emplace_back(v.begin() + (long)i, v.begin() + (long)std::min(v.size(), i + kMax / 2));
        n = v.size();
        rebuild();
    }
    size_t size() const { return n; }
    bool empty() const { return n == 0; }

    void rebuild() {
        fen.assign(blocks.size() + 1, 0);
        for (size_t b = 1; b <= blocks.size(); b++) {
            fen[b] += blocks[b - 1].size();
            size_t up = b + (b & (0 - b));
            if (up <= blocks.size()) fen[up] += fen[b];
        }
    }
    void grow(size_t b, bool up) {
        for (size_t k = b + 1; k < fen.size(); k += k & (0 - k)) fen[k] = up ? fen[k] + 1 : fen[k] - 1;
    }
    // Elements in the blocks before block b.
    size_t before(size_t b) const {
        size_t sum = 0;
        for (size_t k = b; k > 0; k -= k & (0 - k)) sum += fen[k];
        return sum;
    }
    // The block holding position i and the position inside it; i == n gives
    // the end of the last block.
    std::pair<size_t, size_t> locate(size_t i) const {
        if (blocks.empty()) return {0, 0};
        if (i >= n - blocks.back().size()) return {blocks.size() - 1, blocks.back().size() - (n - i)};   // the last block (and i == n)
        size_t b = 0, step = 1;
        while (step * 2 < fen.size()) step *= 2;
        for (; step; step /= 2)   // the last block whose elements before it are <= i
            if (b + step < fen.size() && fen[b + step] <= i) {
                b += step;
                i -= fen[b];
            }
        return {b, i};
    }
    const T& operator[](size_t i) const {
        auto [b, k] = locate(i);
        return blocks[b][k];
    }
    T& at(size_t i) {
        auto [b, k] = locate(i);
        return blocks[b][k];
    }
    void insert(size_t i, const T& v) {
        if (blocks.empty()) blocks.emplace_back();
        auto [b, k] = locate(i);
        std::vector<T>& blk = blocks[b];
        blk.insert(blk.begin() + (long)k, v);
        n++;
        if (blk.size() > kMax) {
            std::vector<T> tail(blk.begin() + (long)(kMax / 2), blk.end());
            blk.resize(kMax / 2);
            blocks.insert(blocks.begin() + (long)b + 1, std::move(tail));
            rebuild();
        } else if (fen.size() != blocks.size() + 1) {
            rebuild();
        } else {
            grow(b, true);
        }
    }
    void erase(size_t i) {
        auto [b, k] = locate(i);
        blocks[b].erase(blocks[b].begin() + (long)k);
        n--;
        if (blocks[b].empty()) {
            blocks.erase(blocks.begin() + (long)b);
            rebuild();
        } else {
            grow(b, false);
        }
    }
    // First position whose element is not less than `key` (less(elem, key)).
    template <class K, class Less>
    size_t lower_bound(const K& key, Less less) const {
        size_t lo = 0, hi = blocks.size();
        while (lo < hi) {   // first block whose last element is not less than key
            size_t mid = (lo + hi) / 2;
            if (less(blocks[mid].back(), key)) lo = mid + 1;
            else hi = mid;
        }
        size_t skipped = before(lo);
        if (lo == blocks.size()) return skipped;
        const std::vector<T>& blk = blocks[lo];
        size_t a = 0, z = blk.size();
        while (a < z) {
            size_t mid = (a + z) / 2;
            if (less(blk[mid], key)) a = mid + 1;
            else z = mid;
        }
        return skipped + a;
    }
    // Calls fn(element) for every element in order.
    template <class Fn>
    void for_each(Fn fn) const {
        for (const auto& b : blocks)
            for (const T& v : b) fn(v);
    }
    std::vector<T> to_vector() const {
        std::vector<T> v;
        v.reserve(n);
        for (const auto& b : blocks) v.insert(v.end(), b.begin(), b.end());
        return v;
    }
    bool operator==(const ChunkSeq& o) const {
        if (n != o.n) return false;
        size_t ob = 0, ok = 0;
        for (const auto& b : blocks)
            for (const T& x : b) {
                while (ok >= o.blocks[ob].size()) { ob++; ok = 0; }
                if (!(x == o.blocks[ob][ok++])) return false;
            }
        return true;
    }
};
