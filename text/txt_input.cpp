// txt_input.cpp - mouse and keyboard input of a text view: presses,
// drags and releases that place the caret and select, and typed
// characters after the keys have had their turn.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_event.h"

#include <algorithm>

namespace {
void type_char(TextView* v, GlxChar ch) {
    TextRecord* t = v->text;
    txt_ViewDeleteSelection(v);
    int32_t pos = v->caret;
    // At the start of the text there is no character before the caret:
    // the typed one takes the attributes of the one after it (a table's
    // cell entered by Tab is typed in the cell's own size, as one entered
    // by a click is).
    const int inherit = pos == 0 ? 1 : v->affinity;
    // Out of memory the key types nothing; a character whose pending
    // attributes could not be set keeps its neighbour's.
    if (v->pending) {
        if (txt_Insert(t, pos, &ch, 1, inherit, 1) != 1) return;
        (void)txt_SetCharAttrs(t, v->pending, pos, 1, 0);
        free_pending(v);
    } else {
        if (txt_Insert(t, pos, &ch, 1, inherit, 0) != 1) return;
    }
    v->affinity = 0;
    txt_ViewSetCaret(v, pos + 1, 0);
}
}  // namespace

int txt_ViewInput(TextView* v, const GlxInputEvent* e) {
    TextRecord* t = v->text;
    int buttons = e->type == GLX_INPUT_KEY_DOWN ? 0 : (e->button == 0 ? 0x10 : e->button == 1 ? 0x20 : 0x40);
    switch (e->type) {
    case GLX_INPUT_BUTTON_DOWN: {
        if (e->click_count <= 1) {
            if (buttons != 0x20) t->sel_unit = 0;
        } else if (e->click_count == 2) {
            if (!(buttons == 0x20 && t->sel_unit >= 1)) t->sel_unit = 1;
        } else {
            t->sel_unit = 3;
        }
        if (buttons == 0x10 && (e->modifiers & GLX_MOD_SHIFT) && (t->sel_anchor != -1 || txt_ActiveView() == v)) {
            int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 0);
            v->affinity = 0;
            v->affinity = txt_ViewIsAtParaEdge(v, p);
            int32_t from = t->sel_anchor != -1 ? t->sel_anchor : t->sel_end;
            txt_SetSelection(t, from, p);
            txt_ViewSetCaret(v, p, 1);
            return 1;
        }
        // The middle button pastes the host's selection (the text last
        // selected anywhere), not the clipboard.
        if (buttons == 0x20) {
            GlxChar* s = glx_SelectionGetText();
            if (s) txt_ViewInsertString(v, s);
            glx_StringFree(s);
            return 1;
        }
        int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 1);
        v->affinity = 0;
        v->affinity = txt_ViewIsAtParaEdge(v, p);
        txt_ClearSelection(t);
        txt_ViewSetCaret(v, p, 1);
        if (t->sel_unit == 0) t->sel_end = p;
        else txt_SetSelection(t, p, p);
        return 1;
    }
    case GLX_INPUT_BUTTON_UP:
        if (!has_selection(v)) {
            int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 1);
            v->affinity = 0;
            v->affinity = txt_ViewIsAtParaEdge(v, p);
            txt_ViewSetCaret(v, p, 1);
        }
        return 1;
    case GLX_INPUT_DRAG: {
        int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 0);
        v->affinity = 0;
        v->affinity = txt_ViewIsAtParaEdge(v, p);
        int32_t from = t->sel_anchor != -1 ? t->sel_anchor : t->sel_end;
        txt_SetSelection(t, from, p);
        txt_ViewSetCaret(v, p, 1);
        return 1;
    }
    case GLX_INPUT_KEY_DOWN: {
        if (txt_ViewKey(v, e)) return 1;
        GlxChar ch = key_char(e);
        if (!ch) return 1;
        // A control character no key took (Ctrl with a letter, Escape,
        // Delete) types nothing: it would stand in the text unseen.
        if ((ch < 0x20 && ch != u'\t') || ch == 0x7F) return 1;
        ch = txt_DoubleByteChar(ch);
        if (!ch) return 1;
        type_char(v, ch);
        return 1;
    }
    default:
        return 0;
    }
}
