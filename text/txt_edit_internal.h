// txt_edit_internal.h - what the files of editing through a text view
// share: the categories of the text engine's events and the helpers over
// a view's selection, pending attributes and undo snapshots.
#pragma once
#include <algorithm>
#include <cstdlib>

#include "text/txt_internal.h"
#include "text/txt_layout.h"
#include "kit/glx.h"
#include "kit/glx_event.h"

enum {
    TXT_EVT_FOCUS = 0, TXT_EVT_COLOR = 2, TXT_EVT_FONT = 4, TXT_EVT_CHARSTYLE = 7, TXT_EVT_PARA = 8,
    TXT_EVT_EDIT = 11,
};

inline bool has_selection(const TextView* v) { return v->sel_anchor != -1; }
// False when the snapshot could not be made: the change it precedes is
// then not made either (an unrecorded change could not be undone).
inline bool snapshot(TextView* v) { return txt_SnapshotOwn(v->text, 1) == 0; }
inline void free_pending(TextView* v) {
    if (v->pending) txt_CharAttrsFree(v->pending);
    v->pending = nullptr;
}
// Null when memory runs out.
inline CharAttrs* copy_attrs_at(TextView* v, int32_t pos) {
    auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
    if (!a || txt_CharAttrsCopy(txt_CharAttrsAt(v->text, std::max(0, pos), nullptr), a, 0) != 0) {
        glx_MemFree(a);
        return nullptr;
    }
    a->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
    return a;
}
inline int32_t sel_lo(const TextView* v) { return std::min(v->sel_anchor, v->sel_end); }
inline int32_t sel_count(const TextView* v) { return std::abs(v->sel_anchor - v->sel_end) + 1; }

// The character a key event types, 0 for none.
// The kit gives a typed key's character apart from its code (a character
// may share its value with the code of a key without one); events made
// without it (tests, other hooks) carry the character as the code.
inline GlxChar key_char(const GlxInputEvent* e) {
    if (e->ch) return GlxChar(e->ch);
    return e->key > 0 && e->key < 0xF000 ? GlxChar(e->key) : 0;
}

// The double-byte fix: 0 when the key is swallowed, else the character to
// type.
GlxChar txt_DoubleByteChar(GlxChar ch);
