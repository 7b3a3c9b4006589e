// Helpers of the serialiser tests: encode into bytes, decode from bytes,
// and a small record type with sharing and cycles.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "common/kv_test.h"
#include "core/qxdr.h"

using Bytes = kvt::Bytes;
using kvt::B;

// Runs fn on an encode stream over a temporary file; returns the bytes.
// Raster data moves outside the primitives: pass count_check false then.
inline Bytes qx_encode(const std::function<int(QxdrStream*)>& fn, int expect = 0, uint32_t version = 0,
                       bool count_check = true) {
    FILE* f = tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = version;
    EXPECT_EQ(fn(s), expect);
    uint32_t count = s->count;
    qxdr_destroy(s);
    long n = ftell(f);
    Bytes out((size_t)n);
    rewind(f);
    if (n) {
        EXPECT_EQ(fread(out.data(), 1, (size_t)n, f), (size_t)n);
    }
    fclose(f);
    if (expect == 0 && count_check) {
        EXPECT_EQ(count, out.size());
    }
    return out;
}

// A decode stream over bytes.
struct QxDecoder {
    FILE* f;
    QxdrStream* s;
    explicit QxDecoder(const Bytes& b, uint32_t version = QXDR_VERSION_CURRENT) {
        f = tmpfile();
        if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
        rewind(f);
        s = qxdr_create(QXDR_DECODE, f);
        s->version = version;
    }
    ~QxDecoder() {
        qxdr_destroy(s);
        fclose(f);
    }
    // Frees what this stream decoded (the free pass of its own marks).
    template <class Fn>
    int free_pass(Fn&& fn) {
        s->dir = QXDR_FREE;
        int r = fn(s);
        s->dir = QXDR_DECODE;
        return r;
    }
};

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

// A record with two shared references and a shared string.
struct TNode {
    int32_t value;
    TNode* next;
    TNode* other;
    char* name;
};

inline int tnode_coder(QxdrStream* s, void* p) {
    TNode* n = (TNode*)p;
    QXDR_TRY("test", qxdr_int(s, &n->value));
    QXDR_TRY("test", qxdr_reference(s, (void**)&n->next, sizeof(TNode), tnode_coder));
    QXDR_TRY("test", qxdr_reference(s, (void**)&n->other, sizeof(TNode), tnode_coder));
    QXDR_TRY("test", qxdr_wrapstring(s, &n->name));
    return 0;
}

inline int tnode_ref(QxdrStream* s, TNode** pp) {
    return qxdr_reference(s, (void**)pp, sizeof(TNode), tnode_coder);
}
