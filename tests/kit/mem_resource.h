// mem_resource.h - a small in-memory resource tree and the kit provider
// over it, for the kit's user-interface tests.  Ids are 1-based indexes
// into the node table; files are named roots.
#pragma once
#include "kit/glx_resource_provider.h"
#include "kit/glx_rect.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Keeps a resource tree in one growing vector of nodes and answers the kit's resource calls from
// it. A test creates the object, which installs a table of static functions as the kit's provider,
// then fills the tree with the builder methods; the functions read it back through the pointer
// that current() holds. An id is a node's index plus one, so 0 stands for no node. There is one
// such pointer for the program, so one tree serves at a time, and it must stay alive for as long
// as the kit reads from it.
struct MemRes {
    struct Node {
        int type = GLX_RES_UNTYPED;
        long integer = 0;
        GlxTag tag = nullptr;
        std::u16string text;
        std::string bytes;
        double real = 0;
        int elem_type = GLX_RES_INTEGER;
        // Order matters because dict_child_at serves the entries by position.
        std::vector<std::pair<GlxTag, GlxResId>> children;  // dictionaries, in order
        std::vector<long> ints;                              // integer and tag arrays
        std::vector<GlxTag> tags;
        std::vector<GlxResId> elems;                         // dictionary / string arrays
    };
    std::vector<Node> nodes;
    std::map<std::string, GlxResId> files;

    // A static local in an inline function is one object over all files that include this header,
    // so no separate definition is needed.
    static MemRes*& current() {
        static MemRes* m = nullptr;
        return m;
    }

    // The id is the size after the append, so the first node gets 1. The append may move the
    // vector's storage: a Node pointer taken from at() before a make() must not be used after it,
    // while ids stay valid.
    GlxResId make(int type) {
        nodes.emplace_back();
        nodes.back().type = type;
        return (GlxResId)nodes.size();
    }
    // Gives null for 0 and for ids past the end. The builders use the result untested, so the
    // parent id they get must come from an earlier builder call.
    Node* at(GlxResId id) { return id >= 1 && id <= nodes.size() ? &nodes[id - 1] : nullptr; }
    // A second root of the same name takes over the entry in files; the nodes of the first stay in
    // the table.
    GlxResId file(const char* name) { return files[name] = make(GLX_RES_DICTIONARY); }
    // Names are not checked for duplicates: child_id returns the first match, while child_count
    // and dict_child_at still show both entries.
    GlxResId add(GlxResId dict, const char* name, GlxResId child) {
        at(dict)->children.emplace_back(glx_InternTag(name), child);
        return child;
    }
    GlxResId dict(GlxResId parent, const char* name) { return add(parent, name, make(GLX_RES_DICTIONARY)); }
    // make() and add() finish before at() looks the node up, so the value goes into the node's
    // place after any growth of the vector.
    void integer(GlxResId d, const char* name, long v) { at(add(d, name, make(GLX_RES_INTEGER)))->integer = v; }
    // Kept as 0 or 1 in the integer field, which lets get_integer read a boolean too.
    void boolean(GlxResId d, const char* name, bool v) { at(add(d, name, make(GLX_RES_BOOLEAN)))->integer = v; }
    void tag(GlxResId d, const char* name, const char* v) { at(add(d, name, make(GLX_RES_TAG)))->tag = glx_InternTag(v); }
    void string(GlxResId d, const char* name, const char* v) {
        at(add(d, name, make(GLX_RES_STRING)))->text = glx_StringFromStd(v);
    }
    void opaque(GlxResId d, const char* name, const std::string& v) { at(add(d, name, make(GLX_RES_OPAQUE)))->bytes = v; }
    void ints(GlxResId d, const char* name, std::vector<long> v) {
        // Holding a pointer is fine here, as no further node is made before the last use of n.
        Node* n = at(add(d, name, make(GLX_RES_ARRAY)));
        n->elem_type = GLX_RES_INTEGER;
        n->ints = std::move(v);
    }
    void rect(GlxResId d, int x, int y, int w, int h) { ints(d, "Rect", {x, y, w, h}); }
    void strings(GlxResId d, const char* name, std::vector<const char*> v) {
        // Holds the array by id and not by pointer, since each string made in the loop may move
        // the nodes.
        GlxResId a = add(d, name, make(GLX_RES_ARRAY));
        at(a)->elem_type = GLX_RES_STRING;
        for (const char* s : v) {
            GlxResId e = make(GLX_RES_STRING);
            at(e)->text = glx_StringFromStd(s);
            at(a)->elems.push_back(e);
        }
    }
    GlxResId dict_array(GlxResId d, const char* name) {
        GlxResId a = add(d, name, make(GLX_RES_ARRAY));
        at(a)->elem_type = GLX_RES_DICTIONARY;
        return a;
    }
    // The new dictionary is linked through elems and not children, so it has no name, and
    // find_parent gives 0 for it.
    GlxResId append_dict(GlxResId array) {
        GlxResId e = make(GLX_RES_DICTIONARY);
        at(array)->elems.push_back(e);
        return e;
    }

    // ---- the provider slots ----
    static Node* N(GlxResId id) { return current() ? current()->at(id) : nullptr; }
    // Uses current() untested, so it may be called only while a tree is installed. An unknown name
    // gives 0.
    static GlxResId open_file(const char* name) {
        auto it = current()->files.find(name);
        return it == current()->files.end() ? 0 : it->second;
    }
    // Nothing to release: the root and its nodes live as long as the tree.
    static void close_file(GlxResId) {}
    static GlxResId child_id(GlxResId d, GlxTag t) {
        Node* n = N(d);
        if (!n) return 0;
        // A null tag asks for the dictionary itself.
        if (!t) return d;
        // Interned tags of equal text share one pointer, so comparing pointers is enough.
        for (auto& c : n->children)
            if (c.first == t) return c.second;
        return 0;
    }
    static int get_type(GlxResId id) { Node* n = N(id); return n ? n->type : GLX_RES_UNTYPED; }
    static int element_type(GlxResId id) { Node* n = N(id); return n ? n->elem_type : 0; }
    // A node that is neither dictionary nor array counts 0: its elem_type keeps the integer
    // default and its ints are empty.
    static long child_count(GlxResId id) {
        Node* n = N(id);
        if (!n) return 0;
        if (n->type == GLX_RES_DICTIONARY) return (long)n->children.size();
        return (long)(n->elem_type == GLX_RES_INTEGER ? n->ints.size() : n->elems.size());
    }
    static GlxResId dict_child_at(GlxResId d, long i, GlxTag* t) {
        Node* n = N(d);
        if (!n || i < 0 || i >= (long)n->children.size()) return 0;
        if (t) *t = n->children[(size_t)i].first;
        return n->children[(size_t)i].second;
    }
    // Integer arrays hold plain values and no nodes, so their elements have no id and give 0;
    // get_element_integer reads them.
    static GlxResId element_id(GlxResId a, long i) {
        Node* n = N(a);
        return n && i >= 0 && i < (long)n->elems.size() ? n->elems[(size_t)i] : 0;
    }
    // Nodes carry no link upward, so this searches the children of each dictionary. Index k
    // becomes id k + 1.
    static GlxResId find_parent(GlxResId id, GlxTag* t) {
        for (size_t k = 0; k < current()->nodes.size(); ++k)
            for (auto& c : current()->nodes[k].children)
                if (c.second == id) {
                    if (t) *t = c.first;
                    return (GlxResId)(k + 1);
                }
        return 0;
    }
    // On false the output is left untouched, as in the other getters of this shape.
    static bool get_integer(GlxResId id, long* out) {
        Node* n = N(id);
        if (!n || (n->type != GLX_RES_INTEGER && n->type != GLX_RES_BOOLEAN)) return false;
        *out = n->integer;
        return true;
    }
    static bool get_boolean(GlxResId id, bool* out) {
        Node* n = N(id);
        if (!n || n->type != GLX_RES_BOOLEAN) return false;
        *out = n->integer != 0;
        return true;
    }
    static bool get_tag(GlxResId id, GlxTag* out) {
        Node* n = N(id);
        if (!n || n->type != GLX_RES_TAG) return false;
        *out = n->tag;
        return true;
    }
    // Creates a string at each call instead of lending a pointer into the node.
    static GlxChar* get_string(GlxResId id) {
        Node* n = N(id);
        if (!n || n->type != GLX_RES_STRING) return nullptr;
        return glx_StringCreate(n->text.c_str(), n->text.size());
    }
    static bool get_opaque(GlxResId id, void* buf, size_t cap, size_t* size) {
        Node* n = N(id);
        if (!n || n->type != GLX_RES_OPAQUE) return false;
        // Without a buffer, size receives the full length, so a caller can ask first and allocate
        // after. With one, at most cap bytes are copied and size receives the number copied: 10
        // bytes with a cap of 4 give 4.
        if (buf) {
            size_t k = std::min(cap, n->bytes.size());
            memcpy(buf, n->bytes.data(), k);
            if (size) *size = k;
        } else if (size) {
            *size = n->bytes.size();
        }
        return true;
    }
    static bool get_element_integer(GlxResId a, long i, long* out) {
        Node* n = N(a);
        if (!n || n->type != GLX_RES_ARRAY || i < 0 || i >= (long)n->ints.size()) return false;
        *out = n->ints[(size_t)i];
        return true;
    }
    // A bad index gives id 0, which get_string turns into null.
    static GlxChar* get_element_string(GlxResId a, long i) { return get_string(element_id(a, i)); }

    static const GlxResourceProvider* provider() {
        static const GlxResourceProvider p = {
            .version = 1,
            .name = "memory",
            .open_file = open_file,
            .close_file = close_file,
            .child_id = child_id,
            .get_type = get_type,
            .element_type = element_type,
            .child_count = child_count,
            .dict_child_at = dict_child_at,
            .element_id = element_id,
            .find_parent = find_parent,
            .get_integer = get_integer,
            .get_tag = get_tag,
            .get_string = get_string,
            .get_boolean = get_boolean,
            .get_float = nullptr,
            .get_opaque = get_opaque,
            .get_element_integer = get_element_integer,
            .get_element_tag = nullptr,
            .get_element_string = get_element_string,
        };
        return &p;
    }
    // Install this tree as the kit's resources for the lifetime of the object.
    MemRes() {
        // Set before the provider is installed, so that a slot called from then on finds the tree.
        current() = this;
        glx_SetResourceProvider(provider());
    }
    ~MemRes() {
        // The provider goes first: open_file and find_parent would dereference null if the kit
        // called them after the pointer was cleared.
        glx_SetResourceProvider(nullptr);
        current() = nullptr;
    }
};
