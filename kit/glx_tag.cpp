// glx_tag.cpp - interned tags: one record per distinct name for the life
// of the process, so tags compare by pointer.
#include "kit/glx_tag.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct GlxTagRec {
    std::string name;
};

namespace {
struct TagTable {
    std::mutex lock;
    std::unordered_map<std::string_view, std::unique_ptr<GlxTagRec>> map;
};
TagTable& table() {
    // Lives until exit; tags never die.  Sized for the few thousand tags a
    // start-up interns (commands, resource keys, menu entries), so that
    // the table is not rebuilt as it grows.
    static TagTable* t = [] {
        auto* n = new TagTable;
        n->map.reserve(4096);
        return n;
    }();
    return *t;
}
}  // namespace

GlxTag glx_InternTagN(const char* name, unsigned long length) {
    if (!name) return nullptr;
    TagTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    std::string_view key(name, length);
    auto it = t.map.find(key);
    if (it != t.map.end()) return it->second.get();
    auto rec = std::make_unique<GlxTagRec>(GlxTagRec{std::string(key)});
    GlxTag tag = rec.get();
    t.map.emplace(std::string_view(rec->name), std::move(rec));
    return tag;
}

GlxTag glx_InternTag(const char* name) {
    return name ? glx_InternTagN(name, std::strlen(name)) : nullptr;
}

const char* glx_TagName(GlxTag tag) { return tag ? tag->name.c_str() : ""; }

GlxTag glx_TagLookup(const char* name) {
    if (!name) return nullptr;
    TagTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.map.find(std::string_view(name));
    return it == t.map.end() ? nullptr : it->second.get();
}
