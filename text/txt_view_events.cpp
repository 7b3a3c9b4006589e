// txt_view_events.cpp - a text view's handler of the text engine's events:
// focus, the colour, font, character-style and paragraph commands, the
// text's changes and selection, and the edit requests of the clipboard.
//
// The text record's selection is the model; the view's shown selection
// follows it through the selection events.  Every change of the text
// reaches the view as a change event and lays it out again (incrementally
// where it can).
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "kit/glx.h"
#include "kit/glx_debug.h"

#include <algorithm>

namespace {
// Stays null until txt_SetObjectRepaint installs a function, so the handler tests it before each
// call. One pointer serves all views; the view to draw is passed as the argument.
void (*g_object_repaint)(TextView*) = nullptr;
}  // namespace
void txt_SetObjectRepaint(void (*repaint)(TextView*)) { g_object_repaint = repaint; }

namespace {

// The range setters' results need no handling here: a setter that runs
// out of memory leaves the text as it was, and the command does nothing.
void pending_or_range(TextView* v, void (*on_pending)(CharAttrs*, void*), void (*on_range)(TextView*, void*),
                      void* data) {
    // With no selection the text itself is left alone and the command changes v->pending. An
    // existing pending record is edited again, so a colour command followed by a size command
    // keeps both. A new one starts from the character beside the caret: with the caret at 5,
    // affinity 0 copies position 4, any other affinity position 5.
    if (!has_selection(v)) {
        CharAttrs* a = v->pending ? v->pending : copy_attrs_at(v, v->affinity == 0 ? v->caret - 1 : v->caret);
        if (!a) return;
        on_pending(a, data);
        v->pending = a;
    } else {
        // The snapshot has to come before on_range, while the text still has its old attributes.
        // If it fails, the command is dropped and the modified mark is not touched.
        if (!snapshot(v)) return;
        on_range(v, data);
        v->text->modified = 1;
    }
}
}  // namespace

// Turns one event into a change of the view or of its text. The view comes from the context of the
// matched registration, and the result is 1 on every path, including events that are ignored.
int txt_ViewEventHandler(EventRecord* e) {
    auto* v = static_cast<TextView*>(e->matched ? e->matched->context : nullptr);
    // An event whose subject is this same view is ignored, as is one that carries no view.
    if (!v || e->subject == v) return 1;
    TextRecord* t = v->text;
    switch (e->category) {
    case TXT_EVT_FOCUS:
        if (e->code == 1 || e->code == 2) txt_ViewDeactivate(v);
        break;
    case TXT_EVT_COLOR:
        // A null context means "no colour" and not "no change": the pending branch then sets
        // TXT_NO_COLOR and leaves the stored colour in place.
        pending_or_range(
            v,
            [](CharAttrs* a, void* d) {
                if (d) {
                    a->color = *static_cast<ColorValue*>(d);
                    // The flag must be cleared together with setting the colour, or an earlier "no
                    // colour" would remain in force beside the new value.
                    a->flags &= ~uint32_t(TXT_NO_COLOR);
                } else {
                    a->flags |= TXT_NO_COLOR;
                }
            },
            [](TextView* w, void* d) { txt_SetColor(w->text, static_cast<ColorValue*>(d), sel_lo(w), sel_count(w), 0); },
            e->context);
        break;
    case TXT_EVT_FONT: {
        if (e->code < 5 || e->code > 8) {
            glx_DebugStdio(glx_DebugStdout(), "S_TextViewEveHandler: unhandled name(QRNEVE_N_CURFONT) action(%d)\n",
                           e->code);
            break;
        }
        // The callbacks are plain function pointers and cannot capture, so code and data travel
        // together in this local record. Its address is good enough because pending_or_range calls
        // them before it returns.
        struct Op { int code; void* data; } op{e->code, e->context};
        pending_or_range(
            v,
            [](CharAttrs* a, void* d) {
                auto* o = static_cast<Op*>(d);
                // Codes 7 and 8 carry the number in the pointer itself: a context of 12 with code
                // 8 means size 12. Codes 5 and 6 carry a real address, so those two are tested for
                // null, while a word of 0 is a valid style for code 7.
                uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(o->data));
                if (o->code == 5 && o->data) {
                    const auto* f = static_cast<FontDesc*>(o->data);
                    font_DescSetFace(&a->font, f->face);
                    font_DescSetStyle(&a->font, f->style);
                    font_DescSetSize(&a->font, f->size);
                } else if (o->code == 6 && o->data) {
                    font_DescSetFace(&a->font, static_cast<FontFace*>(o->data));
                } else if (o->code == 7) {
                    font_DescSetStyle(&a->font, word);
                } else if (o->code == 8) {
                    font_DescSetSize(&a->font, word);
                }
            },
            [](TextView* w, void* d) {
                auto* o = static_cast<Op*>(d);
                uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(o->data));
                // The range is read once, before any setter runs, and the setters below work from
                // these two numbers.
                int32_t lo = sel_lo(w), n = sel_count(w);
                if (o->code == 5 && o->data) txt_SetFont(w->text, static_cast<FontDesc*>(o->data), lo, n, 0);
                else if (o->code == 6 && o->data) txt_SetFace(w->text, static_cast<FontFace*>(o->data), lo, n, 0);
                else if (o->code == 7) txt_SetStyle(w->text, word, lo, n, 0);
                else if (o->code == 8) txt_SetSize(w->text, word, lo, n, 0);
            },
            &op);
        break;
    }
    case TXT_EVT_CHARSTYLE: {
        struct Op { int code; void* data; } op{e->code, e->context};
        pending_or_range(
            v,
            [](CharAttrs* a, void* d) {
                auto* o = static_cast<Op*>(d);
                // Underline, strikethrough and the scripts come with 1 (or
                // any non-zero word) for on and 0 for off.
                bool on = o->data != nullptr;
                switch (o->code) {
                case 15: if (o->data) a->ascent = *static_cast<float*>(o->data); break;
                case 16:
                    // Code 16 takes off underline, strikethrough, script, style and shadow. Face,
                    // size and colour stay as they are.
                    a->flags &= ~uint32_t(TXT_UNDERLINE | TXT_STRIKE | TXT_SCRIPT_MASK);
                    a->font.style = 0;
                    glx_MemFree(a->shadow);
                    a->shadow = nullptr;
                    break;
                case 17: a->flags = (a->flags & ~uint32_t(TXT_UNDERLINE)) | (on ? TXT_UNDERLINE : 0); break;
                // Superscript and subscript share one mask, so turning either on replaces the
                // other. Turning either off clears the whole mask: code 20 with 0 also ends a
                // superscript.
                case 18: a->flags = (a->flags & ~uint32_t(TXT_STRIKE)) | (on ? TXT_STRIKE : 0); break;
                case 19: a->flags = (a->flags & ~uint32_t(TXT_SCRIPT_MASK)) | (on ? TXT_SCRIPT_SUPER : 0); break;
                case 20: a->flags = (a->flags & ~uint32_t(TXT_SCRIPT_MASK)) | (on ? TXT_SCRIPT_SUB : 0); break;
                case 21:
                    if (o->data) {
                        // Kept as it was when there is no memory for the copy.
                        if (!a->shadow) a->shadow = static_cast<ShadowRecord*>(glx_MemTryAlloc(sizeof(ShadowRecord)));
                        if (a->shadow) *a->shadow = *static_cast<ShadowRecord*>(o->data);
                    } else {
                        // The record owns its shadow, so it is freed before the pointer is
                        // cleared; a stale pointer would be freed again by a later code 16 or 21.
                        glx_MemFree(a->shadow);
                        a->shadow = nullptr;
                    }
                    break;
                case 22: if (o->data) (void)txt_CharAttrsCopy(static_cast<CharAttrs*>(o->data), a, 1); break;   // unchanged on failure
                default: break;
                }
            },
            [](TextView* w, void* d) {
                auto* o = static_cast<Op*>(d);
                int32_t lo = sel_lo(w), n = sel_count(w);
                int on = o->data != nullptr ? 1 : 0;
                switch (o->code) {
                case 15: if (o->data) txt_SetAscent(w->text, *static_cast<float*>(o->data), lo, n, 0); break;
                case 16:
                    // The range form of code 16 needs five setters. The first four pass 2 as their
                    // last argument, and the closing one passes 0 as the single-attribute commands
                    // do.
                    txt_SetUnderline(w->text, 0, lo, n, 2);
                    txt_SetStrikethru(w->text, 0, lo, n, 2);
                    txt_SetScript(w->text, 0, lo, n, 2);
                    txt_SetStyle(w->text, 0, lo, n, 2);
                    txt_SetShadow(w->text, nullptr, lo, n, 0);
                    break;
                case 17: txt_SetUnderline(w->text, on, lo, n, 0); break;
                case 18: txt_SetStrikethru(w->text, on, lo, n, 0); break;
                case 19: txt_SetScript(w->text, on ? TXT_SCRIPT_SUPER : 0, lo, n, 0); break;
                case 20: txt_SetScript(w->text, on ? TXT_SCRIPT_SUB : 0, lo, n, 0); break;
                case 21: txt_SetShadow(w->text, static_cast<ShadowRecord*>(o->data), lo, n, 0); break;
                case 22: if (o->data) txt_SetCharAttrs(w->text, static_cast<CharAttrs*>(o->data), lo, n, 0); break;
                default: break;
                }
            },
            &op);
        break;
    }
    case TXT_EVT_PARA: {
        if (!snapshot(v)) break;
        // Paragraph commands do not use the pending attributes. Without a selection they go
        // straight to the text at the caret, with a count of 0.
        int32_t lo = has_selection(v) ? sel_lo(v) : v->caret, n = has_selection(v) ? sel_count(v) : 0;
        // Maps the command codes to the text's justification values: 23 gives 0, 24 gives 2, 25
        // gives 1 and 26 gives 3. The range test on the next line keeps the index within the
        // table.
        static const int32_t just[4] = {0, 2, 1, 3};
        if (e->code >= 23 && e->code <= 26) txt_SetJustification(t, just[e->code - 23], lo, n, 0);
        else if (e->code == 27 && e->context) txt_SetParaFormat(t, static_cast<ParaAttrs*>(e->context), lo, n, 0);
        t->modified = 1;
        break;
    }
    case TXT_EVT_CHANGE_CATEGORY:
        if (e->code == TXT_EVT_CHANGED || e->code == TXT_EVT_CHANGED_QUIET) {
            // Only the redraw depends on these flags. The layout call below is made for quiet
            // changes and for hidden views too, so the layout keeps up with the text.
            bool redraw = e->code == TXT_EVT_CHANGED && !(v->flags & (TV_HIDDEN | TV_OBJECT));
            txt_ViewTextChanged(v, static_cast<TextChange*>(e->context), redraw ? 1 : 0);
            if (!v->last_relayout_full) v->incremental_count++;
            // A text object's view is drawn by its object.
            if (e->code == TXT_EVT_CHANGED && (v->flags & TV_OBJECT) && !(v->flags & TV_HIDDEN) && g_object_repaint)
                g_object_repaint(v);
        } else {
            glx_DebugStdio(glx_DebugStdout(), "S_TextViewEveHandler: unhandled name(QRNEVE_N_TEXTCHANGE) action(%d)\n", e->code);
        }
        break;
    case TXT_EVT_SELECT_CATEGORY:
        if (e->code < 30 || e->code > 33) {
            glx_DebugStdio(glx_DebugStdout(), "S_TextViewEveHandler: unhandled name(QRNEVE_N_TEXTSELECT) action(%d)\n",
                           e->code);
            break;
        }
        if (v->flags & TV_HIDDEN) break;
        // An object's view shows no selection by itself; the object is repainted instead, and the
        // two calls below are skipped.
        if ((v->flags & TV_OBJECT) && (e->code == TXT_EVT_SELECTION_CLEARED || e->code == TXT_EVT_SELECTION_SET)) {
            if (g_object_repaint) g_object_repaint(v);
            break;
        }
        if (e->code == TXT_EVT_SELECTION_CLEARED) txt_ViewHideSelection(v);
        else if (e->code == TXT_EVT_SELECTION_SET) txt_ViewShowSelection(v);
        break;
    case TXT_EVT_EDIT:
        if ((e->code == 34 || e->code == 35) && e->context) {
            // For cut (34) and copy (35) the context is the address of a clip pointer, through
            // which the sender receives the new clip.
            auto** slot = static_cast<TextClip**>(e->context);
            // A slot that is already filled is left alone, and then a cut deletes nothing. The
            // count stops short of the text's last position: with length 11 and a selection of 3
            // from 8, min(3, 11 - 1 - 8) copies 2.
            if (has_selection(v) && !*slot) {
                *slot = txt_CopyRange(t, sel_lo(v), std::min(sel_count(v), t->length - 1 - sel_lo(v)));
                // A cut whose copy failed keeps the selection.
                if (e->code == 34 && *slot) txt_ViewDeleteSelection(v);
            }
        } else if (e->code == 36 && e->context) {
            // The selection goes first, so that v->caret, read on the next line, is the place left
            // after the deletion.
            txt_ViewDeleteSelection(v);
            int32_t added = txt_PasteClip(t, v->caret, static_cast<TextClip*>(e->context), 0);
            // A negative result counts as nothing added and leaves the caret where it is. A result
            // of 5 with the caret at 12 moves it to 17.
            txt_ViewSetCaret(v, v->caret + std::max(added, 0), 0);
        } else if (e->code == 37 && e->context) {
            txt_ViewInsertString(v, static_cast<GlxChar*>(e->context));
        }
        break;
    default:
        break;
    }
    return 1;
}
