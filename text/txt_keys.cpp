// txt_keys.cpp - the keys of a text view: Escape and Alt+X commands
// (styles, sizes, colours, the turn to vertical), the Emacs-style caret
// moves and the editing and caret keys.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "kit/glx.h"
#include "kit/glx_event.h"

#include <algorithm>
#include <cstring>

namespace {
// The order is fixed: the colour keys of txt_ViewKey reach an entry by its index.
ColorValue g_colors[8];   // black, white, red, green, blue, yellow, magenta, cyan
bool g_colors_made = false;

// Fills the whole table on the first call, then hands out pointers into it. They stay valid for
// the program's life, so a command may capture one. i must be 0 to 7.
const ColorValue* std_color(int i) {
    if (!g_colors_made) {
        static const uint8_t rgb[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                          {0, 0, 255},   {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
        for (int k = 0; k < 8; k++) pres_ColorSetRGB(&g_colors[k], rgb[k][0], rgb[k][1], rgb[k][2]);
        g_colors_made = true;
    }
    return &g_colors[i];
}

// Null until txt_SetVerticalToggle gives one; it is shared by all views and asked before a view
// turns itself.
int (*g_vertical_toggle)(TextView*) = nullptr;

// A caret key drops the selection (Shift or not: the mouse selects, a
// Shift-click extends), frees the pending attributes and moves the caret,
// recorded for undo after the move.
void move_caret(TextView* v, int32_t pos, int affinity) {
    txt_ClearSelection(v->text);
    free_pending(v);
    v->affinity = affinity;
    txt_ViewSetCaret(v, pos, 0);
    (void)snapshot(v);   // a failure leaves the text marked modified for the next one
}

// The Alt moves only move the caret (recorded for undo after the move):
// the selection and the pending attributes stay.
void alt_move(TextView* v, int32_t pos, int affinity) {
    v->affinity = affinity;
    txt_ViewSetCaret(v, pos, 0);
    (void)snapshot(v);
}

// Applies op(view, first, count) to the selection, recorded for undo; op
// may carry the values it sets.
template <class Op>
void range_op(TextView* v, Op op) {
    // Without a selection sel_anchor is -1 and there is no range to give op. The snapshot comes
    // before op, so that undo gets the old state.
    if (!has_selection(v) || !snapshot(v)) return;
    // Both ends belong to the selection: anchor 7 and end 4 give first 4, count 4.
    op(v, sel_lo(v), sel_count(v));
    v->text->modified = 1;
}

// The size on the side the affinity picks: with the caret at 5, affinity 0 reads character 4, any
// other reads character 5. At caret 0 it reads character 0.
uint32_t size_at_caret(TextView* v) {
    return txt_CharAttrsAt(v->text, std::max(0, v->caret - (v->affinity == 0 ? 1 : 0)), nullptr)->font.size;
}
}  // namespace

void txt_SetVerticalToggle(int (*toggle)(TextView*)) { g_vertical_toggle = toggle; }

// Returns 1 when the key is used up and 0 when txt_ViewInput is to type its character. Character
// keys other than space go through the prefix state and the Alt commands; space and keys without a
// character go to the switch on e->key and leave a waiting prefix as it is.
int txt_ViewKey(TextView* v, const GlxInputEvent* e) {
    TextRecord* t = v->text;
    GlxChar ch = key_char(e);
    int mods = e->modifiers & (GLX_MOD_ALT | GLX_MOD_CONTROL | GLX_MOD_SHIFT);
    bool cmd = e->modifiers & GLX_MOD_CONTROL;
    if (ch && ch != ' ') {
        // Prefix 2, set by Alt+V, lets the next character skip the commands: the caller gets it
        // even if Alt is held.
        if (v->key_prefix == 2) {
            v->key_prefix = 0;
            return 0;
        }
        // Prefix 1, set by Escape or Alt+X, makes the next character a command. With Alt alone
        // held, b, i, s and u style the selection; another Alt character is swallowed and the
        // prefix keeps waiting.
        if (v->key_prefix == 1) {
            if (mods == GLX_MOD_ALT) {
                switch (ch) {
                case 'b': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetStyle(w->text, 1, a, n, 0); }); v->key_prefix = 0; break;
                case 'i': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetStyle(w->text, 2, a, n, 0); }); v->key_prefix = 0; break;
                case 's': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetStrikethru(w->text, 1, a, n, 0); }); v->key_prefix = 0; break;
                case 'u': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetUnderline(w->text, 1, a, n, 0); }); v->key_prefix = 0; break;
                default: break;
                }
                return 1;
            }
            // Cleared before the character is looked at, so an unknown one ends the prefix too.
            // Shift is let through because characters such as '+' or 'V' may need it.
            v->key_prefix = 0;
            if (mods & ~GLX_MOD_SHIFT) return 1;
            // One size, read at the caret, is the base for the whole selection: a selection of
            // mixed sizes ends up in a single size.
            uint32_t size = size_at_caret(v);
            auto set_size = [](uint32_t to) {
                return [to](TextView* w, int32_t a, int32_t n) { txt_SetSize(w->text, to, a, n, 0); };
            };
            switch (ch) {
            case '+': range_op(v, set_size(size + 1)); break;
            // The size is unsigned and would wrap below 0. The guards here and for '<' keep it at
            // 1 or more: 11 becomes 1, while 10 stays.
            case '-': if (size > 1) range_op(v, set_size(size - 1)); break;
            case '<': if (size > 10) range_op(v, set_size(size - 10)); break;
            case '>': range_op(v, set_size(size + 10)); break;
            case '^': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetScript(w->text, TXT_SCRIPT_SUPER, a, n, 0); }); break;
            case 'v': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetScript(w->text, TXT_SCRIPT_SUB, a, n, 0); }); break;
            case 'k': {
                ParaAttrs* p = txt_ParaAttrsAt(t, v->caret, nullptr);
                // Any nonzero value turns to 0, and 0 turns to 3. This works on the paragraph at
                // the caret and needs no selection.
                if (p) p->asian_breaking = p->asian_breaking == 0 ? 3 : 0;
                txt_ViewRedraw(v, 1);
                break;
            }
            case 'V':
                // The current bullet's chart turns all its bullets.
                if (g_vertical_toggle && g_vertical_toggle(v)) break;
                // The view's flag leads and the text's follows as its opposite, so the two agree
                // after each turn.
                v->horizontal = !v->horizontal;
                t->vertical = v->horizontal ? 0 : 1;
                txt_ViewRedraw(v, 1);
                break;
            default: {
                static const char keys[] = "Bbcgmrwy";
                // Runs parallel to keys: 'B' gives 0 (black), 'b' gives 4 (blue), 'r' gives 2
                // (red).
                static const int index[] = {0, 4, 7, 3, 6, 2, 1, 5};
                const char* k = std::strchr(keys, char(ch));
                // The cast to char drops the high bits, so 0x162 would pass for 'b' and 0x100
                // would match the string's end, giving an index past the table. The range test
                // refuses both.
                if (!k || ch > 0x7F) break;
                const ColorValue* col = std_color(index[k - keys]);
                // With nothing selected, red alone is kept for the next typed character; the other
                // colours need a selection.
                if (!has_selection(v) && ch == 'r') {
                    // Copied before the old pending attributes are freed, so a failed copy leaves
                    // those in place.
                    CharAttrs* a = copy_attrs_at(v, v->affinity == 0 ? v->caret - 1 : v->caret);
                    if (!a) break;
                    free_pending(v);
                    v->pending = a;
                    v->pending->color = *col;
                    v->pending->flags &= ~uint32_t(TXT_NO_COLOR);
                } else {
                    range_op(v, [col](TextView* w, int32_t a, int32_t n) { txt_SetColor(w->text, col, a, n, 0); });
                }
                break;
            }
            }
            return 1;
        }
        if (mods == GLX_MOD_ALT) {
            // The caret goes no further than last, the position of the text's final character.
            int32_t c = v->caret, last = t->length - 1;
            switch (ch) {
            case 'a': {
                if (c == 0) return 1;
                // Searches from before the caret, so a caret already at a line's start stays
                // there. In "ab\ncd" a caret at 5 stops at the break at 2 and lands on 3; with no
                // break p ends at -1 and the caret at 0.
                int32_t p = c - 1;
                while (p >= 0 && txt_GapChar(t, p) != '\n') p--;
                alt_move(v, p + 1, 1);
                return 1;
            }
            case 'b': if (c > 0) alt_move(v, c - 1, 1); return 1;
            case 'e': {
                int32_t p = c;
                while (p < last && txt_GapChar(t, p) != '\n') p++;
                alt_move(v, std::min(p, last), 0);
                return 1;
            }
            case 'f': if (c < last) alt_move(v, c + 1, 0); return 1;
            case 'k': {
                // Deletes to the end of the line, or the break itself when the caret stands on it:
                // in "ab\ncd" from 0, the first press removes "ab" and the second joins the lines.
                // The character at last is never deleted.
                if (!snapshot(v)) return 1;
                v->affinity = 0;
                if (c >= last) return 1;
                if (txt_GapChar(t, c) == '\n') {
                    txt_Delete(t, c, 1, 0);
                } else {
                    int32_t p = c;
                    while (p < last && txt_GapChar(t, p) != '\n') p++;
                    txt_Delete(t, c, p - c, 0);
                }
                t->modified = 1;
                return 1;
            }
            case 'v': v->key_prefix = 2; return 1;
            case 'x': v->key_prefix = 1; return 1;
            default: return 1;
            }
        }
        // A character without a command goes back to the caller, which drops control characters
        // and types the rest.
        return 0;
    }
    int32_t c = v->caret, last = t->length - 1;
    switch (e->key) {
    case GLX_KEY_BACKSPACE:
    case GLX_KEY_DELETE:
        if (has_selection(v)) {
            txt_ViewDeleteSelection(v);
            txt_ViewSetCaret(v, v->caret, 0);
            return 1;
        }
        if (c == 0) return 1;
        free_pending(v);
        // Taken before the deletion, while the character is still there, so that what is typed
        // next keeps its attributes. Both keys delete backwards.
        v->pending = txt_TypingAttrsAt(t, c - 1, 1);
        txt_Delete(t, c - 1, 1, 0);
        v->affinity = 1;
        txt_ViewSetCaret(v, c - 1, 0);
        return 1;
    case ' ': {
        txt_ViewDeleteSelection(v);
        // Read after the selection is gone, since deleting it can move the caret.
        int32_t pos = v->caret;
        GlxChar blank = ' ';
        if (!v->pending) {
            if (txt_Insert(t, pos, &blank, 1, v->affinity, 0) != 1) return 1;
        } else {
            if (txt_Insert(t, pos, &blank, 1, v->affinity, 1) != 1) return 1;
            // The mark goes on the pending attributes, so Shift matters only when there are some,
            // and it ends with this blank because they are freed below.
            if (e->modifiers & GLX_MOD_SHIFT) v->pending->flags |= TXT_MARKER_B;
            (void)txt_SetCharAttrs(t, v->pending, pos, 1, 0);
            free_pending(v);
        }
        v->affinity = 0;
        txt_ViewSetCaret(v, pos + 1, 0);
        return 1;
    }
    case GLX_KEY_RETURN:
    case GLX_KEY_KP_ENTER: {
        txt_ViewDeleteSelection(v);
        int32_t pos = v->caret;
        GlxChar nl = '\n';
        // Out of memory: nothing typed, or a line break where the
        // paragraph run could not be made.
        if (!(e->modifiers & GLX_MOD_SHIFT)) {
            // Return adds a paragraph run at the new break; with Shift the break stands alone.
            if (txt_Insert(t, pos, &nl, 1, 1, 1) != 1) return 1;
            (void)txt_InsertRun(t, pos, TXT_RUN_PARA, 0);
        } else {
            if (txt_Insert(t, pos, &nl, 1, 1, 0) != 1) return 1;
        }
        free_pending(v);
        txt_ViewSetCaret(v, pos + 1, 0);
        return 1;
    }
    case GLX_KEY_ESCAPE: v->key_prefix = 1; return 1;
    case GLX_KEY_HOME: {
        int32_t p = 0;
        // Looks for the laid-out line whose first to last characters, both included, hold the
        // caret. With Ctrl, without a layout or without such a line, p stays at the start of the
        // text.
        if (!cmd && v->layout)
            for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
                auto* l = static_cast<TextBox*>(n->data);
                if (c >= l->first && c <= l->last) p = l->first;
            }
        move_caret(v, p, 1);
        return 1;
    }
    case GLX_KEY_END: {
        int32_t p = last;
        if (!cmd && v->layout)
            for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
                auto* l = static_cast<TextBox*>(n->data);
                if (c >= l->first && c <= l->last) p = l->last;
            }
        move_caret(v, p, txt_ViewIsAtParaEdge(v, p));
        return 1;
    }
    case GLX_KEY_LEFT:
        if (c == 0) return 1;
        // Ctrl moves by words, starting two characters back; below 2 that would be negative, so
        // the caret goes to 0.
        move_caret(v, cmd ? (c < 2 ? 0 : txt_WordStart(t, c - 2)) : c - 1, 1);
        return 1;
    case GLX_KEY_RIGHT:
        if (c >= last) return 1;
        // The word search starts at c + 2, which the test keeps within the text; from last - 1 the
        // caret goes straight to last.
        move_caret(v, cmd ? (c < last - 1 ? std::min(txt_WordEnd(t, c + 2) + 1, last) : last) : c + 1, 0);
        return 1;
    case GLX_KEY_UP:
    case GLX_KEY_DOWN: {
        int32_t p = txt_ViewLineMove(v, e->key == GLX_KEY_UP);
        // A negative position means no move, and the selection and pending attributes then stay.
        if (p < 0) return 1;
        move_caret(v, p, txt_ViewIsAtParaEdge(v, p));
        return 1;
    }
    default:
        return 1;
    }
}
