// chunk_seq.h - a blocked sequence for the chunk store's large in-memory
// lists (the tag pairs of a dictionary class, the values of a dictionary):
// elements in order, kept in blocks of at most `kMax` elements, so that an
// insertion or removal moves at most one block's elements and a position
// is found by walking the block sizes (one step per block).
//
// Invariants: no block is empty; `n` is the sum of the block sizes.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
struct ChunkSeq {
    static constexpr size_t kMax = 1024;
    std::vector<std::vector<T>> blocks;
    size_t n = 0;

    ChunkSeq() = default;
    explicit ChunkSeq(const std::vector<T>& v) {
        for (size_t i = 0; i < v.size(); i += kMax / 2)
            blocks.emplace_back(v.begin() + (long)i, v.begin() + (long)std::min(v.size(), i + kMax / 2));
        n = v.size();
    }
    size_t size() const { return n; }
    bool empty() const { return n == 0; }

    // The block holding position i and the position inside it; i == n gives
    // the end of the last block.
    std::pair<size_t, size_t> locate(size_t i) const {
        size_t b = 0;
        for (; b + 1 < blocks.size() && i >= blocks[b].size(); b++) i -= blocks[b].size();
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
        }
    }
    void erase(size_t i) {
        auto [b, k] = locate(i);
        blocks[b].erase(blocks[b].begin() + (long)k);
        n--;
        if (blocks[b].empty()) blocks.erase(blocks.begin() + (long)b);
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
        size_t before = 0;
        for (size_t b = 0; b < lo; b++) before += blocks[b].size();
        if (lo == blocks.size()) return before;
        const std::vector<T>& blk = blocks[lo];
        size_t a = 0, z = blk.size();
        while (a < z) {
            size_t mid = (a + z) / 2;
            if (less(blk[mid], key)) a = mid + 1;
            else z = mid;
        }
        return before + a;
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
