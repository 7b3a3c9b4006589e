// txt_clip.cpp - the clip of a copied stretch of text (its characters and
// runs) and pasting it back into a text.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "kit/glx.h"

#include <algorithm>
#include <cstring>

namespace {
void clip_append(TextClip* c, TextRun* r) {
    r->next = nullptr;
    r->prev = c->run_tail;
    if (c->run_tail) c->run_tail->next = r;
    else c->run_head = r;
    c->run_tail = r;
    c->run_count++;
}

bool same_look(const CharAttrs* a, const CharAttrs* b) {
    return a->font.face == b->font.face && a->font.style == b->font.style && a->font.size == b->font.size &&
           ((a->flags ^ b->flags) & TXT_NO_COLOR) == 0 &&
           ((a->flags & TXT_NO_COLOR) || pres_ColorEqual(&a->color, &b->color)) && a->ascent == b->ascent &&
           ((a->flags ^ b->flags) & (TXT_UNDERLINE | TXT_STRIKE | TXT_SCRIPT_MASK)) == 0;
}
}  // namespace

TextClip* txt_CopyRange(TextRecord* t, int32_t pos, int32_t count) {
    auto* c = static_cast<TextClip*>(glx_MemTryAllocZeroed(sizeof(TextClip)));
    if (!c) return nullptr;
    if (pos < 0) pos = 0;
    if (count < 0) count = 0;
    if (pos + count > t->length) count = t->length - pos;
    c->chars = static_cast<GlxChar*>(glx_MemTryAlloc(sizeof(GlxChar) * size_t(count + 1)));
    if (!c->chars) {
        txt_ClipFree(c);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++) c->chars[i] = txt_GapChar(t, pos + i);
    c->count = count;
    uint32_t b = txt_BufPos(t, pos);
    TextRun* at = txt_RunAt(t, b, TXT_RUN_CHAR);
    if (!at || at->position != b) {
        auto* r = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        if (!r || !a) {
            glx_MemFree(r);
            glx_MemFree(a);
            txt_ClipFree(c);
            return nullptr;
        }
        r->kind = TXT_RUN_CHAR;
        if (txt_CharAttrsCopy(txt_CharAttrsAt(t, pos, nullptr), a, 0) != 0) {
            glx_MemFree(r);
            glx_MemFree(a);
            txt_ClipFree(c);
            return nullptr;
        }
        a->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
        r->attrs = a;
        clip_append(c, r);
    }
    for (TextRun* r = t->run_head; r; r = r->next) {
        int32_t p = txt_LogicalPos(t, r->position);
        if (p < pos || p >= pos + count) continue;
        TextRun* n = txt_RunCopy(r);
        if (!n) {
            txt_ClipFree(c);
            return nullptr;
        }
        n->position = uint32_t(p - pos);
        clip_append(c, n);
    }
    return c;
}

void txt_ClipFree(TextClip* c) {
    if (!c) return;
    for (TextRun* r = c->run_head; r;) {
        TextRun* n = r->next;
        txt_RunFree(r);
        r = n;
    }
    glx_MemFree(c->chars);
    glx_MemFree(c);
}

// Everything that can fail is made before the text changes: copies of
// the clip's runs and the run that keeps the attributes after the pasted
// stretch (those in effect at pos before the insertion).
namespace {
void rebind(ColorValue* c, Palette* to) {
    if (c && c->kind == CLR_INDEX) c->c.palette = to;
}

// The palette that the text being pasted into names: that of its colour at
// pos, else that of the current defaults; null when neither names one.
Palette* target_palette(TextRecord* t, int32_t pos) {
    const CharAttrs* at = txt_CharAttrsAt(t, pos, nullptr);
    if (at && at->color.kind == CLR_INDEX && at->color.c.palette) return at->color.c.palette;
    const CharAttrs* ca = nullptr;
    const ParaAttrs* pa = nullptr;
    txt_CurrentDefaults(&ca, &pa);
    return ca && ca->color.kind == CLR_INDEX ? ca->color.c.palette : nullptr;
}
}  // namespace

int32_t txt_PasteClip(TextRecord* t, int32_t pos, const TextClip* clip, int mode) {
    if (!clip || clip->count <= 0) return 0;
    int32_t count = clip->count;
    if (pos < 0 || pos >= t->length) return -1;
    bool para_at_end = clip->run_tail && clip->run_tail->kind == TXT_RUN_PARA && t->length == 1;
    int32_t copies = 0;
    for (const TextRun* r = clip->run_head; r; r = r->next)
        if (r->position < uint32_t(count)) copies++;
    auto** made = static_cast<TextRun**>(glx_MemTryAllocZeroed(sizeof(TextRun*) * size_t(copies + 1)));
    bool failed = !made;
    int32_t k = 0;
    // Palette colours of the clip name the palette of the text they are
    // pasted into (as a transfer file read into it names it): the
    // presentation copied from may be closed by now, its palette freed.
    Palette* palette = target_palette(t, pos);
    for (const TextRun* r = clip->run_head; r && !failed; r = r->next) {
        if (r->position >= uint32_t(count)) continue;
        made[k] = txt_RunCopy(r);
        failed = !made[k];
        if (!failed && palette && made[k]->attrs) {
            if (made[k]->kind == TXT_RUN_CHAR) {
                rebind(&static_cast<CharAttrs*>(made[k]->attrs)->color, palette);
            } else if (made[k]->kind == TXT_RUN_PARA) {
                rebind(static_cast<ParaAttrs*>(made[k]->attrs)->ghost_color, palette);
                rebind(static_cast<ParaAttrs*>(made[k]->attrs)->label_color, palette);
            }
        }
        k++;
    }
    TextRun* spare = nullptr;
    if (!failed) {
        spare = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        if (spare) spare->kind = TXT_RUN_CHAR, spare->attrs = a;
        failed = !spare || !a || txt_CharAttrsCopy(txt_CharAttrsAt(t, pos, nullptr), a, 0) != 0;
        if (failed && !spare) glx_MemFree(a);
    }
    if (!failed && txt_Insert(t, pos, clip->chars, count, 0, 2) != count) failed = true;
    if (failed) {
        for (int32_t i = 0; made && i < copies; i++) txt_RunFree(made[i]);
        glx_MemFree(made);
        txt_RunFree(spare);
        return QXDR_ERR_NOMEM;
    }
    // Only compared: plain copies of the records.
    CharAttrs before = *txt_CharAttrsAt(t, pos, nullptr);
    const CharAttrs after = *static_cast<CharAttrs*>(spare->attrs);
    uint32_t after_b = txt_BufPos(t, pos + count);
    TextRun* run_after = txt_RunAt(t, after_b, TXT_RUN_CHAR);
    if (run_after && run_after->position != after_b) run_after = nullptr;
    const CharAttrs* last_copied = nullptr;
    bool first = true;
    k = 0;
    for (const TextRun* r = clip->run_head; r; r = r->next) {
        if (r->position >= uint32_t(count)) continue;
        TextRun* n = made[k++];
        if (first && r->kind == TXT_RUN_CHAR && r->position == 0) {
            first = false;
            const auto* a = static_cast<const CharAttrs*>(r->attrs);
            // Not copied: the pasted text continues the run before it, and
            // the run after the paste is left as it is.
            if (!(before.flags & (TXT_MARKER_A | TXT_MARKER_B)) && same_look(&before, a)) {
                txt_RunFree(n);
                continue;
            }
        }
        first = false;
        n->position = txt_BufPos(t, pos + int32_t(r->position));
        txt_LinkRun(t, n);
        if (n->kind == TXT_RUN_CHAR) last_copied = static_cast<const CharAttrs*>(n->attrs);
    }
    glx_MemFree(made);
    if (last_copied && run_after) {
        auto* a = static_cast<CharAttrs*>(run_after->attrs);
        if (!(a->flags & (TXT_MARKER_A | TXT_MARKER_B)) && same_look(a, last_copied)) txt_RemoveRun(t, run_after);
    } else if (last_copied && !same_look(last_copied, &after)) {
        spare->position = txt_BufPos(t, pos + count);
        txt_LinkRun(t, spare);
        spare = nullptr;
    }
    txt_RunFree(spare);
    int32_t added = count;
    if (para_at_end && t->length >= 2) {
        txt_Delete(t, t->length - 2, 1, 2);
        added--;
    }
    if (mode == 0 || mode == 1) {
        t->modified = 1;
        txt_AnnounceChange(t, mode, 2, pos ? pos - 1 : 0, pos ? 1 : 0, added);
    }
    return added;
}
