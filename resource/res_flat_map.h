// res_flat_map.h - a map from a tag number or an interned tag to a value,
// and a table from numbers handed out in turn to values, used by both
// resource back ends for their tag tables.
//
// One table with open addressing (linear probing, at most half full): no
// allocation per entry.  The hash keeps keys made one after another (tag
// numbers handed out in turn, tags interned in a row, which the kit
// allocates in a row) in neighbouring slots, so that a file being filled
// with new tags touches the table in order rather than at random; the high
// bits are folded in so that keys far apart do not pile onto the same
// slots.  The zero key (tag number 0, the null tag) is kept apart.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>
#include "kit/glx_tag.h"

template <class K, class V>
class ResFlatMap {
public:
    const V* find(K k) const {
        if (!k) return has_zero_ ? &zero_ : nullptr;
        if (slots_.empty()) return nullptr;
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (slots_[i].first == k) return &slots_[i].second;
            if (!slots_[i].first) return nullptr;
        }
    }
    bool count(K k) const { return find(k) != nullptr; }
    size_t size() const { return used_ + (has_zero_ ? 1 : 0); }
    void set(K k, V v) {
        if (!k) {
            has_zero_ = true;
            zero_ = v;
            return;
        }
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<std::pair<K, V>> old = std::move(slots_);
            slots_.assign(old.empty() ? 64 : 2 * old.size(), {K{}, V{}});
            used_ = 0;
            for (auto& e : old)
                if (e.first) put(e.first, e.second);
        }
        put(k, v);
    }
    // Makes room for n entries at once (one rehash instead of one per
    // doubling).
    void reserve(size_t n) {
        size_t want = 64;
        while (want < 2 * n) want *= 2;
        if (want <= slots_.size()) return;
        std::vector<std::pair<K, V>> old = std::move(slots_);
        slots_.assign(want, {K{}, V{}});
        used_ = 0;
        for (auto& e : old)
            if (e.first) put(e.first, e.second);
    }
    void clear() {
        slots_.clear();
        used_ = 0;
        has_zero_ = false;
    }
    // Calls fn(key, value) for every entry, in no particular order.
    template <class Fn>
    void for_each(Fn fn) const {
        if (has_zero_) fn(K{}, zero_);
        for (const auto& e : slots_)
            if (e.first) fn(e.first, e.second);
    }

private:
    static size_t hash(K k) {
        uint64_t x = (uint64_t)(uintptr_t)k;
        if constexpr (std::is_pointer_v<K>) x >>= 4;   // allocations are 16-byte aligned
        return (size_t)(x ^ (x >> 20) ^ (x >> 40));
    }
    void put(K k, V v) {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (slots_[i].first == k) { slots_[i].second = v; return; }
            if (!slots_[i].first) { slots_[i] = {k, v}; used_++; return; }
        }
    }

    std::vector<std::pair<K, V>> slots_;   // key 0: empty
    size_t used_ = 0;
    bool has_zero_ = false;
    V zero_{};
};

// Numbers handed out one after another (tag numbers) to values: the
// numbers index a table; a number far past the table (a damaged or foreign
// file) goes to a flat map instead of growing the table to it.
template <class V>
class ResNumTable {
public:
    const V* find(uint32_t n) const {
        if (n < dense_.size() && known_[n]) return &dense_[n];
        return sparse_.find(n);
    }
    bool count(uint32_t n) const { return find(n) != nullptr; }
    void set(uint32_t n, V v) {
        if (n >= dense_.size() && n <= dense_.size() + 4096) grow(std::max<size_t>((size_t)n + 1, 2 * dense_.size()));
        if (n < dense_.size()) {
            dense_[n] = v;
            known_[n] = true;
        } else {
            sparse_.set(n, v);
        }
    }
    // Makes the table cover the numbers below n at once (n: a count the
    // caller has checked against what it read, not a number from a file).
    void reserve(size_t n) {
        if (n > dense_.size()) grow(n);
    }
    void clear() {
        dense_.clear();
        known_.clear();
        sparse_.clear();
    }

private:
    void grow(size_t size) {
        dense_.resize(size, V{});
        known_.resize(size, false);
    }

    std::vector<V> dense_;
    std::vector<bool> known_;
    ResFlatMap<uint32_t, V> sparse_;
};

// Interned tags to their numbers, over the table of the numbers' tags: a
// slot holds only a number (4 bytes), whose tag is the key, so that the
// index of a million tags is a quarter of a map of pairs.  Every number
// set here (numbers start at 1) must have its tag in `nums` first, and
// keep it.  The null tag is kept apart.
class ResTagIndex {
public:
    using Tag = GlxTag;
    using Nums = ResNumTable<Tag>;

    const uint32_t* find(Tag k, const Nums& nums) const {
        if (!k) return has_zero_ ? &zero_ : nullptr;
        if (slots_.empty()) return nullptr;
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            uint32_t n = slots_[i];
            if (!n) return nullptr;
            if (tag_of(n, nums) == k) return &slots_[i];
        }
    }
    bool count(Tag k, const Nums& nums) const { return find(k, nums) != nullptr; }
    size_t size() const { return used_ + (has_zero_ ? 1 : 0); }
    void set(Tag k, uint32_t n, const Nums& nums) {
        if (!k) {
            has_zero_ = true;
            zero_ = n;
            return;
        }
        if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 64 : 2 * slots_.size(), nums);
        put(k, n, nums);
    }
    // Makes room for n entries at once.
    void reserve(size_t n, const Nums& nums) {
        size_t want = 64;
        while (want < 2 * n) want *= 2;
        if (want > slots_.size()) rehash(want, nums);
    }
    void clear() {
        slots_.clear();
        used_ = 0;
        has_zero_ = false;
    }
    // Calls fn(tag, number) for every entry, in no particular order.
    template <class Fn>
    void for_each(Fn fn, const Nums& nums) const {
        if (has_zero_) fn(Tag{}, zero_);
        for (uint32_t n : slots_)
            if (n) fn(tag_of(n, nums), n);
    }

private:
    static Tag tag_of(uint32_t n, const Nums& nums) {
        const Tag* t = nums.find(n);
        return t ? *t : nullptr;
    }
    static size_t hash(Tag k) {
        uint64_t x = (uint64_t)(uintptr_t)k >> 4;   // allocations are 16-byte aligned
        return (size_t)(x ^ (x >> 20) ^ (x >> 40));
    }
    void rehash(size_t size, const Nums& nums) {
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(size, 0);
        used_ = 0;
        for (uint32_t n : old)
            if (n) put(tag_of(n, nums), n, nums);
    }
    void put(Tag k, uint32_t n, const Nums& nums) {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (!slots_[i]) { slots_[i] = n; used_++; return; }
            if (tag_of(slots_[i], nums) == k) { slots_[i] = n; return; }
        }
    }

    std::vector<uint32_t> slots_;   // 0: empty
    size_t used_ = 0;
    bool has_zero_ = false;
    uint32_t zero_ = 0;
};
