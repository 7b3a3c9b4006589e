// txt_view_caret.cpp - activating a text view, its caret and the edits
// a view makes at its caret and selection.
//
// Only one view is active (has the caret and the keyboard) at a time; a
// view that activates tells the others, which deactivate.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "kit/glx.h"
#include "kit/glx_window.h"

#include <algorithm>
#include <cmath>

// ---- views: activation and caret ------------------------------------------------------------
namespace {
TextView* g_active = nullptr;
}  // namespace

TextView* txt_ActiveView() { return g_active; }

int txt_ViewIsAtParaEdge(TextView* v, int32_t pos) {
    TextRecord* t = v->text;
    auto para_nl = [&](int32_t p) {
        if (p < 0 || p >= t->length || txt_GapChar(t, p) != '\n') return false;
        TextRun* r = txt_RunAt(t, txt_BufPos(t, p), TXT_RUN_PARA);
        return r && r->position == txt_BufPos(t, p);
    };
    if (pos <= 0) return 1;
    if (para_nl(pos - 1)) return 1;
    if (para_nl(pos)) return 0;
    return v->affinity;
}

namespace {
// The attributes a caret at pos stands in, which the caret's events carry:
// with a selection those at its smaller end; without, those of the
// character before the caret (affinity 0) or after it (affinity 1).
CharAttrs* caret_attrs(TextView* v, int32_t pos) {
    TextRecord* t = v->text;
    int32_t at = t->sel_anchor >= 0 && t->sel_anchor != t->sel_end ? std::min(t->sel_anchor, t->sel_end)
                 : v->affinity == 0                                 ? pos - 1
                                                                    : pos;
    return txt_CharAttrsAt(t, std::clamp(at, 0, std::max(0, t->length - 1)), nullptr);
}
}  // namespace

void txt_ViewSetCaret(TextView* v, int32_t pos, int snap) {
    TextRecord* t = v->text;
    pos = std::clamp(pos, 0, t->length - 1);
    if (g_active != v) {
        if (!v->focus_made) {
            static const int32_t cats[8] = {2, 4, 3, 6, 7, 0, 8, 11};
            for (int i = 0; i < 8; i++) {
                v->focus_handlers[i] = EventHandler{};
                v->focus_handlers[i].category = cats[i];
                v->focus_handlers[i].priority = cats[i] == 0 ? 5 : 0;
                v->focus_handlers[i].context = v;
            }
            v->focus_made = 1;
        }
        // A failed snapshot leaves the text marked modified: the next one
        // records the change.
        if (snap) (void)snapshot(v);
        v->caret = pos;
        CharAttrs* a = caret_attrs(v, pos);
        txt_Broadcast(TXT_EVT_FOCUS, 1, v, a);
        txt_Broadcast(TXT_EVT_FOCUS, 3, t, a);
        evt_register(v->focus_handlers, 8, txt_ViewEventHandler);
        g_active = v;
        v->flags |= TV_ACTIVE;
        txt_CaretShow(v, 0);
    } else {
        if (snap) (void)snapshot(v);
        txt_CaretShow(v, 1);
        v->caret = pos;
        txt_CaretShow(v, 0);
        txt_Broadcast(TXT_EVT_FOCUS, 1, v, caret_attrs(v, pos));
    }
    if (v->window_item && font_InputObject()) {
        glx_InputSetWindow(font_InputObject(), static_cast<GlxDialogItem*>(v->window_item));
        glx_InputFocusIn(font_InputObject());
    }
}

void txt_ViewDeactivate(TextView* v) {
    if (!v || g_active != v) return;
    txt_CaretShow(v, 1);
    txt_CaretForget(v);
    txt_ClearSelection(v->text);
    v->sel_anchor = -1;
    g_active = nullptr;
    v->flags &= ~uint32_t(TV_ACTIVE | TV_CARET_DRAWN);
    evt_unregister(v->focus_handlers, 8);
    txt_Broadcast(TXT_EVT_FOCUS, 4, v->text, nullptr);
    txt_Broadcast(TXT_EVT_FOCUS, 2, v, nullptr);
    // The input object lets go of the item, which may be destroyed before
    // the object is.
    if (v->window_item && font_InputObject()) {
        glx_InputFocusOut(font_InputObject());
        glx_InputSetWindow(font_InputObject(), nullptr);
    }
}

int txt_ViewContains(TextView* v, float x, float y) {
    float fx = std::round(v->frame_x), fy = std::round(v->frame_y);
    float fw = std::round(v->frame_w), fh = std::round(v->frame_h);
    return fx <= x && x < fx + fw && fy <= y && y < fy + fh;
}

CharAttrs* txt_TypingAttrsAt(TextRecord* t, int32_t pos, int32_t count) {
    uint32_t a = txt_BufPos(t, pos), b = txt_BufPos(t, pos + count);
    TextRun* r = txt_RunAt(t, a, TXT_RUN_CHAR);
    if (!r || r->position != a) return nullptr;
    TextRun* s = txt_RunAt(t, b, TXT_RUN_CHAR);
    if (!s || s->position != b) return nullptr;
    auto* c = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
    if (!c || txt_CharAttrsCopy(static_cast<CharAttrs*>(r->attrs), c, 0) != 0) {
        glx_MemFree(c);
        return nullptr;
    }
    c->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
    return c;
}

void txt_ViewDeleteSelection(TextView* v) {
    if (!has_selection(v)) return;
    TextRecord* t = v->text;
    int32_t a = sel_lo(v), b = std::max(v->sel_anchor, v->sel_end);
    b = std::min(b, t->length - 2);
    txt_ClearSelection(t);
    v->sel_anchor = -1;
    if (b < a) return;
    uint32_t ab = txt_BufPos(t, a);
    TextRun* r = txt_RunAt(t, ab, TXT_RUN_CHAR);
    if (r && r->position == ab) {
        free_pending(v);
        v->pending = copy_attrs_at(v, a);
    }
    txt_Delete(t, a, b - a + 1, 0);
    if (v->caret >= a && v->caret <= b) v->caret = a;
    else if (v->caret > b) v->caret -= b - a + 1;
    if (v->caret > t->length - 1) v->caret = t->length - 1;
}

// A temporary text of the string (one paragraph per line, default
// attributes), copied whole into a clip and pasted at the caret.
void txt_ViewInsertString(TextView* v, const GlxChar* s) {
    if (!s) return;
    // The clip is made before the selection goes: when memory runs out
    // nothing changes.
    TextRecord* tmp = txt_New();
    if (!tmp) return;
    int32_t n = int32_t(glx_StringLength(s));
    bool ok = n <= 0 || txt_Insert(tmp, 0, s, n, 1, 2) == n;
    for (int32_t p = 0; ok && p < n; p++)
        if (txt_GapChar(tmp, p) == '\n') ok = txt_InsertRun(tmp, p, TXT_RUN_PARA, 2) != nullptr;
    TextClip* clip = ok ? txt_CopyRange(tmp, 0, n) : nullptr;
    txt_Free(tmp);
    if (!clip) return;
    txt_ViewDeleteSelection(v);
    int32_t added = txt_PasteClip(v->text, v->caret, clip, 0);
    txt_ClipFree(clip);
    txt_ViewSetCaret(v, v->caret + std::max(added, 0), 0);
}
