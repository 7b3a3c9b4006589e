// qve_link.cpp - the link record of drawing objects: counted holds, deep
// copies, and its serialised form inside object records (the host-data
// hook of the object serialiser).
//
// Reading is checked: the picture's stated size is refused (before any
// image is made) when a side is 0 or less, above LINK_PICTURE_MAX_SIDE, the
// area above LINK_PICTURE_MAX_AREA, or the file cannot hold even its
// header.  Stored kinds 5 and 10 never stay in memory: they read as 9 and
// 11.
#include "editor/qve_link.h"

#include "core/qxdr.h"
#include "core/qxdr_kit.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"

namespace {

#define LINK_TRY(expr) QXDR_TRY("qve", (expr))

void free_parts(LinkRecord* r) {
    glx_StringFree(r->url);
    glx_StringFree(r->description);
    glx_StringFree(r->program);
    glx_StringFree(r->arguments);
    glx_StringFree(r->directory);
    if (r->image) glx_ImageDestroy(r->image);
    r->url = r->description = r->program = r->arguments = r->directory = nullptr;
    r->image = nullptr;
}

GlxChar* empty_string() {
    static const GlxChar none[1] = {0};
    return glx_StringTryDup(none);
}

// Fills the strings the kind needs with empty ones; false on no memory.
bool ensure_strings(LinkRecord* r) {
    GlxChar** need[3] = {};
    if (r->kind == LINK_TARGET) {
        need[0] = &r->url;
        need[1] = &r->description;
    } else if (r->kind == LINK_LAUNCH) {
        need[0] = &r->program;
        need[1] = &r->arguments;
        need[2] = &r->directory;
    }
    for (GlxChar** f : need)
        if (f && !*f && !(*f = empty_string())) return false;
    return true;
}

// The picture of a kind-11 record: width and height, then the image when
// both are non-zero.
int code_picture(QxdrStream* s, LinkRecord* r) {
    int32_t w = 0, h = 0;
    if (s->dir == QXDR_ENCODE && r->image && r->image->width > 0 && r->image->height > 0) {
        w = r->image->width;
        h = r->image->height;
    }
    LINK_TRY(qxdr_int(s, &w));
    LINK_TRY(qxdr_int(s, &h));
    if (s->dir == QXDR_FREE) return 0;
    if (s->dir == QXDR_ENCODE) return w && h ? qxdr_kit_image(s, r->image) : 0;
    if (w == 0 || h == 0) return 0;   // no picture
    // The stated size is checked before anything is made for it.
    if (w < 0 || h < 0 || w > LINK_PICTURE_MAX_SIDE || h > LINK_PICTURE_MAX_SIDE ||
        int64_t(w) * h > LINK_PICTURE_MAX_AREA || !qxdr_can_hold(s, 1)) {
        qxdr_report(QXDR_ERR_BOUND, __FILE__, __LINE__);
        return QXDR_ERR_BOUND;
    }
    GlxImage* image = nullptr;
    if (!glx_Guard([&] { image = glx_ImageCreate(w, h, 24); }) || !image) {
        qxdr_report(QXDR_ERR_NOMEM, __FILE__, __LINE__);
        return QXDR_ERR_NOMEM;
    }
    r->image = image;
    LINK_TRY(qxdr_kit_image(s, image));
    return 0;
}

// An old-style string (type code 2) as a new kit string.
int old_string(QxdrStream* s, GlxChar** out) {
    GlxChar* wide = nullptr;
    LINK_TRY(qxdr_wide_string(s, &wide));
    *out = wide ? glx_StringTryDup(wide) : empty_string();
    if (wide) glx_MemFree(wide);
    if (!*out) {
        qxdr_report(QXDR_ERR_NOMEM, __FILE__, __LINE__);
        return QXDR_ERR_NOMEM;
    }
    return 0;
}

// Kind 5: one command line split at its first blank into program and
// arguments.
int old_launch(QxdrStream* s, LinkRecord* r) {
    GlxChar* line = nullptr;
    LINK_TRY(old_string(s, &line));
    size_t n = glx_StringLength(line), i = 0;
    while (i < n && line[i] != u' ') i++;
    if (i == n) {
        r->program = line;
    } else {
        r->program = glx_StringTryCreate(line, i);
        r->arguments = glx_StringTryCreate(line + i + 1, n - i - 1);
        glx_StringFree(line);
        if (!r->program || !r->arguments) {
            qxdr_report(QXDR_ERR_NOMEM, __FILE__, __LINE__);
            return QXDR_ERR_NOMEM;
        }
    }
    return 0;
}

}  // namespace

LinkRecord* link_New(int32_t kind) {
    auto* r = static_cast<LinkRecord*>(glx_MemTryAllocZeroed(sizeof(LinkRecord)));
    if (!r) return nullptr;
    r->kind = kind;
    if (!ensure_strings(r)) {
        link_Free(r);
        return nullptr;
    }
    return r;
}

LinkRecord* link_Copy(const LinkRecord* src) {
    if (!src) return nullptr;
    auto* r = static_cast<LinkRecord*>(glx_MemTryAllocZeroed(sizeof(LinkRecord)));
    if (!r) return nullptr;
    r->kind = src->kind;
    r->scene_id = src->scene_id;
    bool ok = true;
    const GlxChar* from[5] = {src->url, src->description, src->program, src->arguments, src->directory};
    GlxChar** to[5] = {&r->url, &r->description, &r->program, &r->arguments, &r->directory};
    for (int i = 0; i < 5; i++)
        if (from[i] && !(*to[i] = glx_StringTryDup(from[i]))) ok = false;
    if (ok && src->image && !glx_Guard([&] { r->image = glx_ImageCopy(src->image); })) ok = false;
    if (!ok || !ensure_strings(r)) {
        link_Free(r);
        return nullptr;
    }
    return r;
}

void link_Free(LinkRecord* r) {
    if (!r) return;
    free_parts(r);
    glx_MemFree(r);
}

void link_Retain(LinkRecord* r) {
    if (r) r->holders++;
}

void link_Release(LinkRecord* r) {
    if (!r) return;
    if (r->holders > 0) r->holders--;
    if (r->holders == 0) link_Free(r);
}

int link_SetString(GlxChar** field, const GlxChar* text) {
    if (!field) return -1;
    GlxChar* copy = text ? glx_StringTryDup(text) : empty_string();
    if (!copy) return -1;
    glx_StringFree(*field);
    *field = copy;
    return 0;
}

int link_qxdr(QxdrStream* s, LinkRecord* r) {
    if (s->dir == QXDR_FREE) {
        // The reference coder frees the record itself; what it owns goes here.
        free_parts(r);
        return 0;
    }
    LINK_TRY(qxdr_int(s, &r->kind));
    switch (r->kind) {
    case LINK_GOTO: LINK_TRY(qxdr_int(s, &r->scene_id)); break;
    case LINK_LAUNCH:
        LINK_TRY(qxdr_kit_string(s, &r->program));
        LINK_TRY(qxdr_kit_string(s, &r->arguments));
        LINK_TRY(qxdr_kit_string(s, &r->directory));
        break;
    case LINK_TARGET:
        LINK_TRY(qxdr_kit_string(s, &r->url));
        LINK_TRY(qxdr_kit_string(s, &r->description));
        LINK_TRY(code_picture(s, r));
        break;
    case LINK_OLD_TARGET:
        if (s->dir != QXDR_DECODE) break;   // never written
        r->kind = LINK_TARGET;
        LINK_TRY(old_string(s, &r->url));
        break;
    case LINK_OLD_LAUNCH:
        if (s->dir != QXDR_DECODE) break;
        r->kind = LINK_LAUNCH;
        LINK_TRY(old_launch(s, r));
        break;
    default: break;   // a bare code
    }
    if (s->dir == QXDR_DECODE && !ensure_strings(r)) {
        qxdr_report(QXDR_ERR_NOMEM, __FILE__, __LINE__);
        return QXDR_ERR_NOMEM;
    }
    return 0;
}

namespace {
int link_coder(QxdrStream* s, void* r) { return link_qxdr(s, static_cast<LinkRecord*>(r)); }
}  // namespace

int link_ref_qxdr(QxdrStream* s, LinkRecord** rec) {
    if (s->dir == QXDR_FREE) {
        // The object's hold goes; the record goes with its last holder.  A
        // record released to nothing is marked, so that no clean-up of the
        // stream frees it again.
        LinkRecord* r = *rec;
        *rec = nullptr;
        if (!r || qxdr_is_freed(s, r)) return 0;
        if (r->holders <= 1) {
            qxdr_mark_freed(s, r);
            r->holders = 0;
            link_Free(r);
        } else {
            r->holders--;
        }
        return 0;
    }
    void* p = *rec;
    int rc = qxdr_reference(s, &p, sizeof(LinkRecord), link_coder);
    if (s->dir == QXDR_DECODE) {
        *rec = static_cast<LinkRecord*>(p);
        if (rc == 0) link_Retain(*rec);   // the object's hold
    }
    return rc;
}
