// glx_resmemo.cpp - the loaders' memo of a dictionary's children.
//
// A loader reads a dictionary by asking for each key it knows (an item
// asks about fifteen, a menu entry eight) while the dictionary holds only
// a few of them; through the provider each question is a tag interned and
// a search of the file.  A GlxResMemo reads the dictionary's children once
// and answers the questions from that list, by name.
//
// Invariants: memos form a stack per thread (each made and ended in one
// scope); a memo answers only for its own dictionary and only when its
// one pass found every child with a tag and no tag twice, so its answer is
// the provider's child_id answer for every name.
#include "kit/glx_resource_provider.h"

#include <cstring>

namespace {
thread_local GlxResMemo* g_memo = nullptr;
}  // namespace

GlxResMemo::GlxResMemo(GlxResId d) : dict(d), outer(g_memo) {
    g_memo = this;
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!p || !d || p->get_type(d) != GLX_RES_DICTIONARY) return;
    long n = p->child_count(d);
    if (n < 0 || n > GLX_RES_MEMO_MAX) return;
    for (long i = 0; i < n; ++i) {
        GlxTag tag = nullptr;
        GlxResId id = p->dict_child_at(d, i, &tag);
        if (!id || !tag) return;
        for (long j = 0; j < i; ++j)
            if (tags[j] == tag) return;
        tags[i] = tag;
        ids[i] = id;
    }
    count = int(n);
}

GlxResMemo::~GlxResMemo() { g_memo = outer; }

// Whether a memo stands for dict; then *out is its child named name (0
// when it has none).
bool glx__ResMemoFind(GlxResId dict, const char* name, GlxResId* out) {
    for (const GlxResMemo* m = g_memo; m; m = m->outer) {
        if (m->dict != dict || m->count < 0) continue;
        *out = 0;
        for (int i = 0; i < m->count; ++i)
            if (std::strcmp(glx_TagName(m->tags[i]), name) == 0) {
                *out = m->ids[i];
                break;
            }
        return true;
    }
    return false;
}
