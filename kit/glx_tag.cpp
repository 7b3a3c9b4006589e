// glx_tag.cpp - interned tags: one record per distinct name for the life
// of the process, so tags compare by pointer.
#include "kit/glx_tag.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct GlxTagRec {
    std::string name;
};

namespace {
// The records by name in one open-addressing table (linear probing, at
// most half full) that keeps each name's hash beside its record, so that a
// look-up reads one slot and, when the hashes agree, one record; a table
// of a million tags (a large resource file's keys) holds no node per tag.
struct Slot {
    size_t hash;
    GlxTagRec* rec;   // null: empty
};

struct TagTable {
    std::mutex lock;
    std::vector<Slot> slots;
    size_t used = 0;

    // The slot of the name: its record's, or the empty one where it goes.
    Slot& find(std::string_view name, size_t h) {
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (!s.rec || (s.hash == h && s.rec->name == name)) return s;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.size() * 2, Slot{0, nullptr});
        size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (!s.rec) continue;
            size_t i = s.hash & mask;
            while (slots[i].rec) i = (i + 1) & mask;
            slots[i] = s;
        }
    }
};

TagTable& table() {
    // Lives until exit; tags never die.  Sized for the few thousand tags a
    // start-up interns (commands, resource keys, menu entries), so that
    // the table is not rebuilt as it grows.
    static TagTable* t = [] {
        auto* n = new TagTable;
        n->slots.assign(8192, Slot{0, nullptr});
        return n;
    }();
    return *t;
}

size_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }
}  // namespace

GlxTag glx_InternTagN(const char* name, unsigned long length) {
    if (!name) return nullptr;
    TagTable& t = table();
    std::string_view key(name, length);
    size_t h = hash_of(key);
    std::lock_guard<std::mutex> g(t.lock);
    Slot* s = &t.find(key, h);
    if (s->rec) return s->rec;
    if (2 * (t.used + 1) > t.slots.size()) {
        t.grow();
        s = &t.find(key, h);
    }
    *s = Slot{h, new GlxTagRec{std::string(key)}};
    t.used++;
    return s->rec;
}

GlxTag glx_InternTag(const char* name) {
    return name ? glx_InternTagN(name, std::strlen(name)) : nullptr;
}

const char* glx_TagName(GlxTag tag) { return tag ? tag->name.c_str() : ""; }

GlxTag glx_TagLookup(const char* name) {
    if (!name) return nullptr;
    TagTable& t = table();
    std::string_view key(name);
    size_t h = hash_of(key);
    std::lock_guard<std::mutex> g(t.lock);
    return t.find(key, h).rec;
}
