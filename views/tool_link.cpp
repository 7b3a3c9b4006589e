// tool_link.cpp - link record copies and link paths.
#include "views/tool_link.h"

#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_image.h"

namespace {
// Owns the three strings that ft_GetFileAndPath hands out and frees them on every return path. A
// part that was not filled stays null.
struct Parts {
    GlxChar* name = nullptr;
    GlxChar* fragment = nullptr;
    GlxChar* dir = nullptr;
    ~Parts() {
        glx_StringFree(name);
        glx_StringFree(fragment);
        glx_StringFree(dir);
    }
};

bool Empty(const GlxChar* s) { return !s || !s[0]; }

// Puts a directory and a file name together as a new string the caller frees. When one side is
// null or empty the other is copied alone, so ft_JoinPath only sees two filled parts.
GlxChar* Join(const GlxChar* dir, const GlxChar* name) {
    if (Empty(dir)) return glx_StringTryDup(name ? name : dir);
    if (Empty(name)) return glx_StringTryDup(dir);
    return ft_JoinPath(dir, name);
}
}  // namespace

LinkRecord* tool_LinkCopy(const LinkRecord* r) {
    if (!r) return nullptr;
    LinkRecord* c = link_New(r->kind);
    if (!c) return nullptr;
    bool ok = true;
    switch (r->kind) {
    case LINK_GOTO:
        c->scene_id = r->scene_id;
        break;
    case LINK_LAUNCH:
        // link_SetString returns 0 on success, hence the negations; the chain stops at the first
        // string that fails.
        ok = !link_SetString(&c->program, r->program) && !link_SetString(&c->arguments, r->arguments) &&
             !link_SetString(&c->directory, r->directory);
        break;
    case LINK_TARGET:
        ok = !link_SetString(&c->url, r->url) && !link_SetString(&c->description, r->description);
        // glx_ImageCopy may raise. The guard turns that into false, so the half-built record is
        // still freed below.
        if (ok && r->image && !glx_Guard([&] { c->image = glx_ImageCopy(r->image); })) ok = false;
        break;
    default:
        break;
    }
    if (!ok) {
        link_Free(c);
        return nullptr;
    }
    return c;
}

void tool_LinkFree(LinkRecord* r) { link_Free(r); }

GlxChar* tool_DocumentPath(Presentation* p) {
    if (!p || Empty(p->path)) return nullptr;
    if (Empty(p->base_text)) return glx_StringTryDup(p->path);
    // Only the file name of the saved path survives: "/a/show.x" with base text "/srv" becomes
    // "/srv" joined with "show.x".
    Parts file;
    ft_GetFileAndPath(p->path, &file.name, &file.fragment, &file.dir);
    return Join(p->base_text, file.name);
}

GlxChar* tool_LinkResolvePath(Presentation* p, const GlxChar* target) {
    Parts base;
    GlxChar* doc = tool_DocumentPath(p);
    if (doc) {
        ft_GetFileAndPath(doc, &base.name, &base.fragment, &base.dir);
        glx_StringFree(doc);
    } else {
        // Without a document path base.name stays null, so an empty target yields the directory
        // alone.
        base.dir = ft_DocumentDir();
    }
    Parts t;
    bool split = false;
    if (!Empty(target) && target[0] == GlxChar('#')) {
        // A fragment alone: a place in the document itself.
        t.fragment = glx_StringTryDup(target + 1);
        split = t.fragment != nullptr;
    } else if (!Empty(target)) {
        split = ft_GetFileAndPath(target, &t.name, &t.fragment, &t.dir) == 1;
    }
    if (!split) {
        // An empty or unsplittable target: the document itself.
        return Join(base.dir, base.name);
    }
    GlxChar* joined = nullptr;
    if (!Empty(t.dir)) {
        GlxChar* dir = Join(base.dir, t.dir);
        if (!dir) return nullptr;
        joined = Join(dir, t.name);
        glx_StringFree(dir);
    } else {
        // A bare file name lands beside the document. With no name either, as for "#s3", the
        // document's own name is used and "#s3" is appended below.
        joined = Join(base.dir, Empty(t.name) ? base.name : t.name);
    }
    if (!joined || Empty(t.fragment)) return joined;
    static const GlxChar kHash[] = {GlxChar('#'), 0};
    GlxChar* marked = glx_StringTryConcat(joined, kHash);
    // When the first concatenation fails, out stays null; both intermediate strings are freed
    // either way.
    GlxChar* out = marked ? glx_StringTryConcat(marked, t.fragment) : nullptr;
    glx_StringFree(marked);
    glx_StringFree(joined);
    return out;
}
