// txt_edit.cpp - editing through a text view: the clip of a copied
// stretch, the clipboard transfer file, activation and the caret, the
// view's event handler, and mouse and keyboard input.
//
// Only one view is active (has the caret and the keyboard) at a time; a
// view that activates tells the others, which deactivate.  The text
// record's selection is the model; the view's shown selection follows it
// through the selection events.  Every change of the text reaches the
// view as a change event and lays it out again (incrementally where it
// can).
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "core/qxdr.h"
#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_debug.h"
#include "kit/glx_event.h"
#include "kit/glx_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <new>

// The numbers are event categories. The code sent along with a category is a plain number in this
// code: under focus, 1 and 2 are sent about a view, 3 and 4 about a text record.
enum {
    TXT_EVT_FOCUS = 0, TXT_EVT_COLOR = 2, TXT_EVT_FONT = 4, TXT_EVT_CHARSTYLE = 7, TXT_EVT_PARA = 8,
    TXT_EVT_EDIT = 11,
};

// ---- clips ------------------------------------------------------------------------------
namespace {
// The text sits in a gap buffer: positions before gap_start are stored in place, later ones lie
// gap_length further on. With gap_start 5 and gap_length 10, position 5 is read from buffer[15].
// There is no range check, so callers keep pos between 0 and length - 1.
GlxChar ch_at(const TextRecord* t, int32_t pos) {
    return pos < t->gap_start ? t->buffer[pos] : t->buffer[pos + t->gap_length];
}

// Links the run at the tail and hands it to the clip, which frees it in txt_ClipFree. Nothing is
// sorted here, so runs have to be appended in position order.
void clip_append(TextClip* c, TextRun* r) {
    r->next = nullptr;
    r->prev = c->run_tail;
    if (c->run_tail) c->run_tail->next = r;
    else c->run_head = r;
    c->run_tail = r;
    c->run_count++;
}

// The exclusive-or leaves a bit set where the two flag words differ, so masking it compares
// several flags at once. Colours are compared only when both sides have one. The marker flags are
// left out of the comparison, which is why callers that care about them test them separately.
bool same_look(const CharAttrs* a, const CharAttrs* b) {
    return a->font.face == b->font.face && a->font.style == b->font.style && a->font.size == b->font.size &&
           ((a->flags ^ b->flags) & TXT_NO_COLOR) == 0 &&
           ((a->flags & TXT_NO_COLOR) || pres_ColorEqual(&a->color, &b->color)) && a->ascent == b->ascent &&
           ((a->flags ^ b->flags) & (TXT_UNDERLINE | TXT_STRIKE | TXT_SCRIPT_MASK)) == 0;
}
}  // namespace

// Builds a clip that is independent of the text: characters plus copies of the runs that start
// inside the range, with positions counted from the start of the range. The caller frees it with
// txt_ClipFree. Null means memory ran out; an empty range still gives a clip, with count 0.
TextClip* txt_CopyRange(TextRecord* t, int32_t pos, int32_t count) {
    auto* c = static_cast<TextClip*>(glx_MemTryAllocZeroed(sizeof(TextClip)));
    if (!c) return nullptr;
    if (pos < 0) pos = 0;
    if (count < 0) count = 0;
    // A range that runs past the end is shortened: with length 10, pos 7 and count 5 leave 3
    // characters.
    if (pos + count > t->length) count = t->length - pos;
    // The extra element keeps the request above zero for an empty range. No terminator is written
    // into it, so readers must go by count.
    c->chars = static_cast<GlxChar*>(glx_MemTryAlloc(sizeof(GlxChar) * size_t(count + 1)));
    if (!c->chars) {
        txt_ClipFree(c);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++) c->chars[i] = ch_at(t, pos + i);
    c->count = count;
    uint32_t b = txt_BufPos(t, pos);
    TextRun* at = txt_RunAt(t, b, TXT_RUN_CHAR);
    // Only runs that start inside the range are copied below. When the look at pos comes from a
    // run that began earlier, the clip would lose it, so a run at position 0 is made from the
    // attributes in effect. Copying from 4 with the last run at 0 takes this path.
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
    // Runs store buffer positions, which depend on where the gap is, so each is turned into a text
    // position before it is compared. For pos 4 and count 3, a run at 5 is stored as 1 and a run
    // at 7 is left out.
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

// Frees the runs, the characters and the clip. It also serves for a clip that was only partly
// built, as the failure paths of txt_CopyRange use it.
void txt_ClipFree(TextClip* c) {
    if (!c) return;
    for (TextRun* r = c->run_head; r;) {
        // The link is read first because the run is gone after txt_RunFree.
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
int32_t txt_PasteClip(TextRecord* t, int32_t pos, const TextClip* clip, int mode) {
    if (!clip || clip->count <= 0) return 0;
    int32_t count = clip->count;
    // The last position accepted is length - 1, so a paste lands at the latest before the text's
    // final character.
    if (pos < 0 || pos >= t->length) return -1;
    // True when a clip ending in a paragraph is pasted into a text that has just its final
    // newline. Both newlines would then stand at the end, and one is taken out again below.
    bool para_at_end = clip->run_tail && clip->run_tail->kind == TXT_RUN_PARA && t->length == 1;
    int32_t copies = 0;
    for (const TextRun* r = clip->run_head; r; r = r->next)
        if (r->position < uint32_t(count)) copies++;
    // One slot more than needed keeps the request above zero when no run qualifies. The slots
    // start as null, so the cleanup can walk all of them after a failure halfway.
    auto** made = static_cast<TextRun**>(glx_MemTryAllocZeroed(sizeof(TextRun*) * size_t(copies + 1)));
    bool failed = !made;
    int32_t k = 0;
    for (const TextRun* r = clip->run_head; r && !failed; r = r->next) {
        if (r->position >= uint32_t(count)) continue;
        made[k] = txt_RunCopy(r);
        failed = !made[k++];
    }
    TextRun* spare = nullptr;
    if (!failed) {
        spare = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        // From here the spare run owns the attributes, and freeing the run frees both. Only when
        // the run itself could not be made do the attributes have to be freed on their own.
        if (spare) spare->kind = TXT_RUN_CHAR, spare->attrs = a;
        failed = !spare || !a || txt_CharAttrsCopy(txt_CharAttrsAt(t, pos, nullptr), a, 0) != 0;
        if (failed && !spare) glx_MemFree(a);
    }
    // The insertion comes last among the steps that can fail. After it the prepared runs are only
    // linked in or freed.
    if (!failed && txt_Insert(t, pos, clip->chars, count, 0, 2) != count) failed = true;
    if (failed) {
        for (int32_t i = 0; made && i < copies; i++) txt_RunFree(made[i]);
        glx_MemFree(made);
        txt_RunFree(spare);
        return QXDR_ERR_NOMEM;
    }
    // Only compared: plain copies of the records.
    CharAttrs before = *txt_CharAttrsAt(t, pos, nullptr);
    // The look held in before was read after the insertion, so it is what the new characters took
    // on by themselves. The look in after was saved beforehand and is what the text behind the
    // paste has to keep. Neither copy may be freed, since the records own what they point to.
    const CharAttrs after = *static_cast<CharAttrs*>(spare->attrs);
    uint32_t after_b = txt_BufPos(t, pos + count);
    TextRun* run_after = txt_RunAt(t, after_b, TXT_RUN_CHAR);
    // A run that started earlier merely reaches this far. Only one that starts exactly behind the
    // pasted stretch counts as a boundary already in place.
    if (run_after && run_after->position != after_b) run_after = nullptr;
    const CharAttrs* last_copied = nullptr;
    bool first = true;
    k = 0;
    // This loop has to skip the same runs in the same order as the loop that filled made, because
    // k is all that pairs a copy with its source.
    for (const TextRun* r = clip->run_head; r; r = r->next) {
        if (r->position >= uint32_t(count)) continue;
        TextRun* n = made[k++];
        if (first && r->kind == TXT_RUN_CHAR && r->position == 0) {
            first = false;
            const auto* a = static_cast<const CharAttrs*>(r->attrs);
            // When the clip's first run looks like what the new characters already have, it would
            // add a boundary without effect, so its copy is dropped. Its look is still remembered
            // for the check at the end of the stretch. With a marker flag on the surrounding run
            // the copy is linked anyway.
            if (!(before.flags & (TXT_MARKER_A | TXT_MARKER_B)) && same_look(&before, a)) {
                last_copied = a;
                txt_RunFree(n);
                continue;
            }
        }
        first = false;
        // The clip's position is relative to the paste, and the buffer position must be worked out
        // now, after the insertion has moved the gap.
        n->position = txt_BufPos(t, pos + int32_t(r->position));
        txt_LinkRun(t, n);
        if (n->kind == TXT_RUN_CHAR) last_copied = static_cast<const CharAttrs*>(n->attrs);
    }
    glx_MemFree(made);
    // Settles the boundary behind the paste. A run already there goes if it matches the last
    // pasted look and carries no marker. If there is none and the looks differ, the spare run
    // restores the old one: bold "ab" pasted between plain "x" and "y" gives a bold run at 1 and a
    // plain one at 3. Otherwise the spare is freed.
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
        // Pasting "ab\n" into "\n" has given "ab\n\n", length 4. Deleting the character at 2
        // leaves "ab\n" with the text's own final newline, and the count returned falls from 3 to
        // 2, so a caret moved by it stays before that newline.
        txt_Delete(t, t->length - 2, 1, 2);
        added--;
    }
    // Only modes 0 and 1 mark the text and announce the paste here; with another mode that is up
    // to the caller. The announced stretch begins one character before the paste if there is one:
    // pos 5 passes 4 and 1, pos 0 passes 0 and 0.
    if (mode == 0 || mode == 1) {
        t->modified = 1;
        txt_AnnounceChange(t, mode, 2, pos ? pos - 1 : 0, pos ? 1 : 0, added);
    }
    return added;
}

// ---- the transfer file ---------------------------------------------------------------------
// The clip travels as a text record (the coder every text file uses) made
// of its characters, a final newline when the clip has none, and its runs;
// a flag says whether that newline is the clip's own.
namespace {
// Four letters packed into one integer, the first in the highest byte. It is the first value in
// the stream, and a reader that finds another one stops with QXDR_ERR_TYPE.
const int32_t kClipMagic = int32_t(('T' << 24) | ('X' << 16) | ('C' << 8) | 'L');
// Empty means not chosen yet; txt_ClipFilePath then fills in the default.
std::string g_clip_path;

// Null when memory runs out.
TextRecord* clip_to_text(const TextClip* c, int32_t* own_newline) {
    TextRecord* t = txt_New();
    if (!t) return nullptr;
    *own_newline = c->count > 0 && c->chars[c->count - 1] == '\n' ? 1 : 0;
    // A new text already has its final newline, so the clip's own is not inserted a second time.
    // Both "ab\n" and "ab" become the text "ab\n"; own_newline, 1 or 0, is the only thing that
    // tells them apart afterwards.
    int32_t n = c->count - (*own_newline ? 1 : 0);
    bool ok = n <= 0 || txt_Insert(t, 0, c->chars, n, 0, 2) == n;
    // Whatever runs the new text and the insertion brought are removed, so that only the clip's
    // runs are in place. Taking the head each time avoids following a link out of a removed run.
    if (ok) while (t->run_head) txt_RemoveRun(t, t->run_head);
    for (const TextRun* r = c->run_head; r && ok; r = r->next) {
        TextRun* x = txt_RunCopy(r);
        if (!x) {
            ok = false;
            break;
        }
        x->position = txt_BufPos(t, int32_t(r->position));
        txt_LinkRun(t, x);
    }
    // The final newline carries a paragraph run, as every text's does.
    if (ok) {
        // The run found may belong to an earlier paragraph, so its position is compared too before
        // a new one is made.
        TextRun* last = txt_RunAt(t, txt_BufPos(t, t->length - 1), TXT_RUN_PARA);
        if (!last || last->position != txt_BufPos(t, t->length - 1))
            ok = txt_InsertRun(t, t->length - 1, TXT_RUN_PARA, 2) != nullptr;
    }
    if (!ok) {
        txt_Free(t);
        return nullptr;
    }
    return t;
}

// Undoes clip_to_text. Without the flag the range stops one short, which leaves out both the added
// newline and the paragraph run on it.
TextClip* text_to_clip(TextRecord* t, int32_t own_newline) {
    return txt_CopyRange(t, 0, own_newline ? t->length : t->length - 1);
}

// One sequence of calls serves both directions, so that writer and reader cannot drift apart.
// Encoding uses clip and ignores out; decoding ignores clip and sets out, whose clip then belongs
// to the caller. The text record in between is freed here either way.
int clip_code(QxdrStream* s, const TextClip* clip, TextClip** out) {
    int32_t magic = kClipMagic, version = 1, own = 0;
    TextRecord* t = nullptr;
    if (s->dir == QXDR_ENCODE) {
        t = clip_to_text(clip, &own);
        if (!t) return QXDR_ERR_NOMEM;
    }
    s->version = QXDR_VERSION_CURRENT;
    int st = qxdr_int(s, &magic);
    if (st == 0 && magic != kClipMagic) st = QXDR_ERR_TYPE;
    if (st == 0) st = qxdr_int(s, &version);
    if (st == 0) st = qxdr_bool(s, &own);
    if (st == 0) st = qxdr_text_owned_ref(s, &t);
    // A decoded stream may end well and still yield no text. The out pointer is then left alone,
    // and read_clip turns that into a failure.
    if (s->dir == QXDR_DECODE && st == 0 && t) {
        *out = text_to_clip(t, own);
        if (!*out) st = QXDR_ERR_NOMEM;
    }
    if (t) txt_Free(t);
    return st;
}
}  // namespace

// Null or an empty path brings back the default at the next request.
void txt_SetClipFilePath(const char* path) { g_clip_path = path ? path : ""; }
const char* txt_ClipFilePath() {
    if (g_clip_path.empty()) {
        const char* tmp = getenv("TMPDIR");
        g_clip_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-text-clip-" + std::to_string(getuid()) + ".qvt";
    }
    // The pointer reaches into g_clip_path, so it holds only until txt_SetClipFilePath changes the
    // path. The default is worked out once and kept, and a later change of TMPDIR has no effect on
    // it.
    return g_clip_path.c_str();
}

// Returns 0 when the whole clip reached the file, the coder's status when coding failed, and -1
// for trouble with the file or the stream.
int txt_WriteClipFile(const TextClip* clip, const char* path) {
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return -1;
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    if (!s) {
        std::fclose(f);
        return -1;
    }
    int st = clip_code(s, clip, nullptr);
    // The stream goes before the file it writes to. It does not close the file; that happens
    // below.
    qxdr_destroy(s);
    // Buffered output can fail as late as the flush or the close, so both results count. The test
    // on st keeps the first error from being overwritten.
    if (std::fflush(f) != 0 && st == 0) st = -1;
    if (std::fclose(f) != 0 && st == 0) st = -1;
    return st;
}

// Reads a clip from an open stream (closed here); null and a status when
// the stream is missing or its bytes do not make a clip.
static TextClip* read_clip(FILE* f, int* status) {
    if (!f) {
        if (status) *status = -1;
        return nullptr;
    }
    TextClip* clip = nullptr;
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    int st = s ? clip_code(s, nullptr, &clip) : -1;
    if (s) qxdr_destroy(s);
    std::fclose(f);
    if (st != 0 && clip) {
        txt_ClipFree(clip);
        clip = nullptr;
    }
    // A status of 0 is stored only together with a clip, so a caller may test either one.
    if (status) *status = st != 0 ? st : (clip ? 0 : -1);
    return clip;
}

TextClip* txt_ReadClipFile(const char* path, int* status) {
    return read_clip(path ? std::fopen(path, "rb") : nullptr, status);
}

TextClip* txt_ReadClipBytes(const unsigned char* bytes, size_t size, int* status) {
    // The cast is needed because fmemopen takes a writable buffer; the stream is opened for
    // reading and does not write to the bytes.
    return read_clip(fmemopen(const_cast<unsigned char*>(bytes), size, "rb"), status);
}

// ---- views: activation and caret ------------------------------------------------------------
namespace {
// Set in txt_ViewSetCaret and cleared in txt_ViewDeactivate, nowhere else. Null means no view has
// the caret.
TextView* g_active = nullptr;
// Holds -1 while undecided, then 0 or 1. The first key that needs it settles it in fix_on, unless
// txt_SetDoubleByteFix came before.
int g_double_byte_fix = -1;
// First byte of a Shift-JIS pair that waits for its second, or 0. It is shared by all views.
unsigned g_lead = 0;
ColorValue g_colors[8];   // black, white, red, green, blue, yellow, magenta, cyan
bool g_colors_made = false;

const ColorValue* std_color(int i) {
    // The table is filled at the first request and reused from then on. The index must lie between
    // 0 and 7; it is not checked.
    if (!g_colors_made) {
        static const uint8_t rgb[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                          {0, 0, 255},   {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
        for (int k = 0; k < 8; k++) pres_ColorSetRGB(&g_colors[k], rgb[k][0], rgb[k][1], rgb[k][2]);
        g_colors_made = true;
    }
    return &g_colors[i];
}

// An anchor of -1 stands for no selection. sel_lo and sel_count make sense only after this test.
bool has_selection(const TextView* v) { return v->sel_anchor != -1; }
// False when the snapshot could not be made: the change it precedes is
// then not made either (an unrecorded change could not be undone).
bool snapshot(TextView* v) { return txt_UndoSnapshot(v->text, txt_CurrentJournal(), 1) == 0; }
void free_pending(TextView* v) {
    if (v->pending) txt_CharAttrsFree(v->pending);
    v->pending = nullptr;
}
// Null when memory runs out.
CharAttrs* copy_attrs_at(TextView* v, int32_t pos) {
    // Negative positions are raised to 0 because callers pass caret - 1 even when the caret is at
    // the start. The copy belongs to the caller, and the marker flags are dropped so that they do
    // not spread to newly typed text.
    auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
    if (!a || txt_CharAttrsCopy(txt_CharAttrsAt(v->text, std::max(0, pos), nullptr), a, 0) != 0) {
        glx_MemFree(a);
        return nullptr;
    }
    a->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
    return a;
}
// Either end may be the larger one, since a selection can be dragged backwards. Both ends are part
// of it: anchor 7 and end 3 give start 3 and count 5.
int32_t sel_lo(const TextView* v) { return std::min(v->sel_anchor, v->sel_end); }
int32_t sel_count(const TextView* v) { return std::abs(v->sel_anchor - v->sel_end) + 1; }

// Derives the view's selection from the text's, widened to whole units of the kind chosen by the
// number of clicks. The text's own ends stay as they were, so a further drag starts again from the
// exact anchor.
void show_selection(TextView* v) {
    TextRecord* t = v->text;
    if (t->sel_anchor == -1) return;
    int32_t S = t->sel_anchor, E = t->sel_end, U = t->sel_unit;
    int32_t last = t->length - 1;
    // In a backward selection the anchor takes the far edge of its unit and the end takes the near
    // edge, so the unit first clicked stays wholly selected whichever way the drag goes. The far
    // edge is held at the last character.
    if (E < S) {
        v->sel_anchor = std::min(txt_UnitEdge(t, S, U, 1), last);
        v->sel_end = txt_UnitEdge(t, E, U, 0);
    } else {
        v->sel_anchor = txt_UnitEdge(t, S, U, 0);
        v->sel_end = std::min(txt_UnitEdge(t, E, U, 1), last);
    }
}
}  // namespace

TextView* txt_ActiveView() { return g_active; }

namespace {
// Both hooks may stay null, and their callers test for that. The toggle returns nonzero when it
// has dealt with the change itself, and the view then leaves its own direction alone.
void (*g_object_repaint)(TextView*) = nullptr;
int (*g_vertical_toggle)(TextView*) = nullptr;
}  // namespace
void txt_SetObjectRepaint(void (*repaint)(TextView*)) { g_object_repaint = repaint; }
void txt_SetVerticalToggle(int (*toggle)(TextView*)) { g_vertical_toggle = toggle; }

// Gives the affinity for a caret at pos: 1 ties it to the character that follows, 0 to the one
// before. Callers that want 0 as the fallback clear v->affinity first, because away from a
// paragraph edge the current value is returned.
int txt_ViewIsAtParaEdge(TextView* v, int32_t pos) {
    TextRecord* t = v->text;
    // Only a newline with a paragraph run of its own ends a paragraph; the line break typed with
    // Shift and Return has none.
    auto para_nl = [&](int32_t p) {
        if (p < 0 || p >= t->length || ch_at(t, p) != '\n') return false;
        TextRun* r = txt_RunAt(t, txt_BufPos(t, p), TXT_RUN_PARA);
        return r && r->position == txt_BufPos(t, p);
    };
    if (pos <= 0) return 1;
    // The character before is tested first, so in an empty paragraph, between two such newlines,
    // the answer is 1. In "ab\ncd" with the run at 2, position 3 gives 1 and position 2 gives 0.
    if (para_nl(pos - 1)) return 1;
    if (para_nl(pos)) return 0;
    return v->affinity;
}

// Places the caret and, if another view or none was active, activates this one. With snap set, an
// undo snapshot is taken before the caret moves.
void txt_ViewSetCaret(TextView* v, int32_t pos, int snap) {
    TextRecord* t = v->text;
    // The caret stands at the latest before the final character, never behind it.
    pos = std::clamp(pos, 0, t->length - 1);
    if (g_active != v) {
        // The records are filled once and reused, since the view registers the same eight each
        // time it activates. Their context is the view, which is how txt_ViewEventHandler finds it
        // again.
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
        // Sent while g_active still names the old view. That view's handler calls
        // txt_ViewDeactivate, which acts only on the active view; if g_active were changed first,
        // the old one would keep its caret and its registered handlers.
        txt_Broadcast(TXT_EVT_FOCUS, 1, v, nullptr);
        txt_Broadcast(TXT_EVT_FOCUS, 3, t, nullptr);
        evt_register(v->focus_handlers, 8, txt_ViewEventHandler);
        g_active = v;
        v->flags |= TV_ACTIVE;
        txt_CaretShow(v, 0);
    } else {
        if (snap) (void)snapshot(v);
        // The caret is taken off at its old place before v->caret changes, then shown at the new
        // one.
        txt_CaretShow(v, 1);
        v->caret = pos;
        txt_CaretShow(v, 0);
        txt_Broadcast(TXT_EVT_FOCUS, 1, v, nullptr);
    }
    if (v->window_item && font_InputObject()) {
        glx_InputSetWindow(font_InputObject(), static_cast<GlxDialogItem*>(v->window_item));
        glx_InputFocusIn(font_InputObject());
    }
}

void txt_ViewDeactivate(TextView* v) {
    // Since other views are ignored, focus events may be passed on here without asking who was
    // active.
    if (!v || g_active != v) return;
    txt_CaretShow(v, 1);
    txt_CaretForget(v);
    txt_ClearSelection(v->text);
    // Cleared directly as well, because the selection event leaves this field alone in hidden
    // views and in views of text objects.
    v->sel_anchor = -1;
    // Cleared before the broadcasts below, so that whoever hears them no longer finds this view
    // active.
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

// The frame is rounded to whole units first. Left and top edges are inside, right and bottom edges
// are not, so adjoining frames do not both claim a point: x 10.4 and width 20.3 cover 10 up to,
// but not including, 30.
int txt_ViewContains(TextView* v, float x, float y) {
    float fx = std::round(v->frame_x), fy = std::round(v->frame_y);
    float fw = std::round(v->frame_w), fh = std::round(v->frame_h);
    return fx <= x && x < fx + fw && fy <= y && y < fy + fh;
}

// Returns a copy of the look of a stretch that has a character run starting exactly at its
// beginning and another exactly at its end. Deleting such a stretch would lose its look, so
// Backspace keeps the copy for the next key. Null means the stretch has no such run of its own, or
// memory ran out. The caller frees the copy.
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
    // The final newline is never deleted. With length 6 and everything selected, 0 to 5, b becomes
    // 4. When only the newline was selected, b falls below a, and the selection is dropped without
    // deleting anything.
    b = std::min(b, t->length - 2);
    txt_ClearSelection(t);
    v->sel_anchor = -1;
    if (b < a) return;
    uint32_t ab = txt_BufPos(t, a);
    TextRun* r = txt_RunAt(t, ab, TXT_RUN_CHAR);
    // A run that starts where the selection starts may go with the deleted text. Its look is kept
    // as pending, so a character typed in place of the selection looks like what it replaces. This
    // has to be read before the deletion.
    if (r && r->position == ab) {
        free_pending(v);
        v->pending = copy_attrs_at(v, a);
    }
    txt_Delete(t, a, b - a + 1, 0);
    // A caret inside the stretch goes to its start, and one behind it moves back by the length:
    // deleting 3 to 5 takes a caret from 8 to 5.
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
        if (ch_at(tmp, p) == '\n') ok = txt_InsertRun(tmp, p, TXT_RUN_PARA, 2) != nullptr;
    // The range stops at n and so leaves out the temporary text's own final newline. An empty
    // string still gives a clip, so the selection is deleted even though nothing is pasted.
    TextClip* clip = ok ? txt_CopyRange(tmp, 0, n) : nullptr;
    txt_Free(tmp);
    if (!clip) return;
    txt_ViewDeleteSelection(v);
    int32_t added = txt_PasteClip(v->text, v->caret, clip, 0);
    txt_ClipFree(clip);
    // A failed paste returns a negative number, which must not pull the caret back.
    txt_ViewSetCaret(v, v->caret + std::max(added, 0), 0);
}

// ---- the event handler ---------------------------------------------------------------------------
namespace {
// The range setters' results need no handling here: a setter that runs
// out of memory leaves the text as it was, and the command does nothing.
void pending_or_range(TextView* v, void (*on_pending)(CharAttrs*, void*), void (*on_range)(TextView*, void*),
                      void* data) {
    // Without a selection the command changes the pending look, which the next typed character
    // takes. An existing one is changed in place, so bold followed by red gives both. With a
    // selection the command goes to the range instead. Exactly one of the two callbacks runs,
    // unless memory fails first.
    if (!has_selection(v)) {
        // Affinity 0 takes the look of the character before the caret, otherwise that of the one
        // after it.
        CharAttrs* a = v->pending ? v->pending : copy_attrs_at(v, v->affinity == 0 ? v->caret - 1 : v->caret);
        if (!a) return;
        on_pending(a, data);
        v->pending = a;
    } else {
        if (!snapshot(v)) return;
        on_range(v, data);
        v->text->modified = 1;
    }
}
}  // namespace

// Called for the categories registered in txt_ViewSetCaret, with the view as context. The result
// is 1 on every path.
int txt_ViewEventHandler(EventRecord* e) {
    auto* v = static_cast<TextView*>(e->matched ? e->matched->context : nullptr);
    // A view ignores events about itself. Without this its own activation notice could make it
    // deactivate.
    if (!v || e->subject == v) return 1;
    TextRecord* t = v->text;
    switch (e->category) {
    case TXT_EVT_FOCUS:
        // No check for the right view is needed, as txt_ViewDeactivate returns at once for one
        // that is not active.
        if (e->code == 1 || e->code == 2) txt_ViewDeactivate(v);
        break;
    case TXT_EVT_COLOR:
        // A null context means no colour. In the pending look that sets a flag; for a range the
        // null is handed on to txt_SetColor.
        pending_or_range(
            v,
            [](CharAttrs* a, void* d) {
                if (d) {
                    a->color = *static_cast<ColorValue*>(d);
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
            glx_DebugStdio(glx_DebugStderr(), "S_TextViewEveHandler: unhandled name(QRNEVE_N_CURFONT) action(%d)\n",
                           e->code);
            break;
        }
        // The callbacks are plain function pointers and cannot capture, so code and data travel in
        // this local record. It may live on the stack because they run before pending_or_range
        // returns.
        struct Op { int code; void* data; } op{e->code, e->context};
        pending_or_range(
            v,
            [](CharAttrs* a, void* d) {
                auto* o = static_cast<Op*>(d);
                // Codes 7 and 8 carry their number in the pointer value itself, while 5 and 6
                // point to a record. The pointer may be followed only after the code has been
                // checked.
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
                switch (o->code) {
                case 15: if (o->data) a->ascent = *static_cast<float*>(o->data); break;
                // Code 16 goes back to plain: underline, strike, script and style are cleared
                // together, while face, size and colour stay.
                case 16: a->flags &= ~uint32_t(TXT_UNDERLINE | TXT_STRIKE | TXT_SCRIPT_MASK); a->font.style = 0; break;
                case 17: a->flags |= TXT_UNDERLINE; break;
                case 18: a->flags |= TXT_STRIKE; break;
                case 19: a->flags = (a->flags & ~uint32_t(TXT_SCRIPT_MASK)) | TXT_SCRIPT_SUPER; break;
                case 20: a->flags = (a->flags & ~uint32_t(TXT_SCRIPT_MASK)) | TXT_SCRIPT_SUB; break;
                case 22: if (o->data) (void)txt_CharAttrsCopy(static_cast<CharAttrs*>(o->data), a, 1); break;   // unchanged on failure
                default: break;
                }
            },
            [](TextView* w, void* d) {
                auto* o = static_cast<Op*>(d);
                int32_t lo = sel_lo(w), n = sel_count(w);
                switch (o->code) {
                case 15: if (o->data) txt_SetAscent(w->text, *static_cast<float*>(o->data), lo, n, 0); break;
                case 16:
                    txt_SetUnderline(w->text, 0, lo, n, 2);
                    txt_SetStrikethru(w->text, 0, lo, n, 2);
                    txt_SetScript(w->text, 0, lo, n, 2);
                    txt_SetStyle(w->text, 0, lo, n, 2);
                    txt_SetShadow(w->text, nullptr, lo, n, 0);
                    break;
                case 17: txt_SetUnderline(w->text, 1, lo, n, 0); break;
                case 18: txt_SetStrikethru(w->text, 1, lo, n, 0); break;
                case 19: txt_SetScript(w->text, TXT_SCRIPT_SUPER, lo, n, 0); break;
                case 20: txt_SetScript(w->text, TXT_SCRIPT_SUB, lo, n, 0); break;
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
        // Without a selection the count is 0 and the position is the caret, so the change is aimed
        // at the caret's paragraph.
        int32_t lo = has_selection(v) ? sel_lo(v) : v->caret, n = has_selection(v) ? sel_count(v) : 0;
        static const int32_t just[4] = {0, 2, 1, 3};
        // The table is indexed by code - 23, so codes 23, 24, 25 and 26 become 0, 2, 1 and 3. The
        // middle two are swapped, which means the code cannot simply be shifted.
        if (e->code >= 23 && e->code <= 26) txt_SetJustification(t, just[e->code - 23], lo, n, 0);
        else if (e->code == 27 && e->context) txt_SetParaFormat(t, static_cast<ParaAttrs*>(e->context), lo, n, 0);
        t->modified = 1;
        break;
    }
    case TXT_EVT_CHANGE_CATEGORY:
        if (e->code == TXT_EVT_CHANGED || e->code == TXT_EVT_CHANGED_QUIET) {
            // The layout is brought up to date in every case. Drawing is skipped for quiet
            // changes, hidden views and the views of text objects.
            bool redraw = e->code == TXT_EVT_CHANGED && !(v->flags & (TV_HIDDEN | TV_OBJECT));
            txt_ViewTextChanged(v, static_cast<TextChange*>(e->context), redraw ? 1 : 0);
            if (!v->last_relayout_full) v->incremental_count++;
            // A text object's view is drawn by its object.
            if (e->code == TXT_EVT_CHANGED && (v->flags & TV_OBJECT) && !(v->flags & TV_HIDDEN) && g_object_repaint)
                g_object_repaint(v);
        } else {
            glx_DebugStdio(glx_DebugStderr(), "S_TextViewEveHandler: unhandled name(QRNEVE_N_TEXTCHANGE) action(%d)\n", e->code);
        }
        break;
    case TXT_EVT_SELECT_CATEGORY:
        if (v->flags & TV_HIDDEN) break;
        // For a text object's view the shown selection is not updated here; its object is asked to
        // draw instead.
        if ((v->flags & TV_OBJECT) && (e->code == TXT_EVT_SELECTION_CLEARED || e->code == TXT_EVT_SELECTION_SET)) {
            if (g_object_repaint) g_object_repaint(v);
            break;
        }
        if (e->code == TXT_EVT_SELECTION_CLEARED) v->sel_anchor = -1;
        else if (e->code == TXT_EVT_SELECTION_SET) show_selection(v);
        break;
    case TXT_EVT_EDIT:
        if ((e->code == 34 || e->code == 35) && e->context) {
            // The context points to the sender's clip pointer, which is null until a view answers.
            // The first view with a selection fills it and later ones leave it alone. The count is
            // capped to keep the final newline out: with length 6 and 0 to 5 selected, 5
            // characters are copied.
            auto** slot = static_cast<TextClip**>(e->context);
            if (has_selection(v) && !*slot) {
                *slot = txt_CopyRange(t, sel_lo(v), std::min(sel_count(v), t->length - 1 - sel_lo(v)));
                // A cut whose copy failed keeps the selection.
                if (e->code == 34 && *slot) txt_ViewDeleteSelection(v);
            }
        } else if (e->code == 36 && e->context) {
            // The selection goes first, so the paste lands where it was. The clip stays with the
            // sender, as txt_PasteClip works on copies.
            txt_ViewDeleteSelection(v);
            int32_t added = txt_PasteClip(t, v->caret, static_cast<TextClip*>(e->context), 0);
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

// ---- the clipboard commands ----------------------------------------------------------------------
namespace {
// Sends a copy (35) or cut (34) request and returns what a view put into the slot. This relies on
// the broadcast being finished when it returns. Null means no selection or no memory; otherwise
// the caller frees the clip.
TextClip* ask_view(int code) {
    TextClip* clip = nullptr;
    txt_Broadcast(TXT_EVT_EDIT, code, nullptr, &clip);
    return clip;
}

// Offers the clip in two forms: the coded bytes, which keep the runs, and the bare characters for
// other programs. The bytes are made by writing the transfer file and reading it back, so a
// failure there leaves the clipboard untouched.
int write_clipboard(const TextClip* clip) {
    int st = txt_WriteClipFile(clip, txt_ClipFilePath());
    if (st != 0) return st;
    std::string bytes;
    FILE* f = std::fopen(txt_ClipFilePath(), "rb");
    if (!f) return -1;
    char buf[4096];
    size_t n;
    try {
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return QXDR_ERR_NOMEM;
    }
    std::fclose(f);
    glx_Guard([&] {
        glx_ClipboardSetPrivate("ZEB_Kavalerion_Text", bytes.data(), bytes.size());
        // The clip has no terminator, so the characters are copied and a 0 is added.
        std::vector<GlxChar> s(clip->chars, clip->chars + clip->count);
        s.push_back(0);
        glx_ClipboardSetText(s.data());
    });
    return 0;
}
}  // namespace

int txt_CopyToClipboard() {
    TextClip* clip = ask_view(35);
    if (!clip) return 0;
    int st = write_clipboard(clip);
    txt_ClipFree(clip);
    if (st != 0) glx_DebugStdio(glx_DebugStderr(), "text copy: the clipboard could not be written (%d)\n", st);
    // Every failure is made negative, so that a positive status of 1 cannot be taken for success:
    // 5 becomes -5. A result of 0 means there was nothing to copy.
    return st != 0 ? (st < 0 ? st : -st) : 1;
}

// The selection is copied first and deleted only once the clipboard holds
// it: a failed write leaves the text as it was.
int txt_CutToClipboard() {
    TextView* v = g_active;
    if (!v || !has_selection(v)) return 0;
    // Asks with the copy code rather than the cut code; with the latter the view would delete the
    // selection before the clipboard was written.
    TextClip* clip = ask_view(35);
    if (!clip) return 0;
    int st = write_clipboard(clip);
    txt_ClipFree(clip);
    if (st != 0) {
        glx_DebugStdio(glx_DebugStderr(), "text cut: the clipboard could not be written (%d); the text stays\n", st);
        return st < 0 ? st : -st;
    }
    txt_ViewDeleteSelection(v);
    return 1;
}

int txt_DeleteSelection() {
    // Uses the cut request and throws the clip away. The text goes only if it could be copied
    // first, so a shortage of memory leaves it in place.
    TextClip* clip = ask_view(34);
    if (!clip) return 0;
    txt_ClipFree(clip);
    return 1;
}

int txt_PasteFromClipboard() {
    std::string bytes;
    bool have_clip = false;
    try {
        have_clip = glx_ClipboardGetPrivate("ZEB_Kavalerion_Text", &bytes);
    } catch (const std::bad_alloc&) {
        return QXDR_ERR_NOMEM;
    }
    // The private form is preferred because it keeps the runs. Plain text is used only when that
    // form is absent; a damaged one is reported and does not fall back to the text.
    if (!have_clip) {
        GlxChar* s = glx_ClipboardGetText();
        if (!s) return 0;
        txt_Broadcast(TXT_EVT_EDIT, 37, nullptr, s);
        glx_StringFree(s);
        return 1;
    }
    int st = 0;
    TextClip* clip = txt_ReadClipBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &st);
    if (!clip) {
        glx_DebugStdio(glx_DebugStderr(), "text paste: the clip on the clipboard is damaged (%d); nothing pasted\n", st);
        return st < 0 ? st : -1;
    }
    // Receivers copy what they need during the broadcast, so the clip can be freed right after it.
    txt_Broadcast(TXT_EVT_EDIT, 36, nullptr, clip);
    txt_ClipFree(clip);
    return 1;
}

// ---- input ------------------------------------------------------------------------------------------
int txt_IsShiftJisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// The ranges leave out 0x7F and overlap plain ASCII: 0x41, the letter A, is a valid second byte. A
// byte can therefore be judged as a trail only when a lead came just before it.
int txt_IsShiftJisTrail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
void txt_SetDoubleByteFix(int on) { g_double_byte_fix = on ? 1 : 0; }

namespace {
// On when "ZEB_DO_IME_FIX" is set and the installation's locale is "JA",
// unless a caller chose (txt_SetDoubleByteFix).
bool fix_on() {
    // Decided at the first call and kept, so later changes to the environment have no effect.
    if (g_double_byte_fix < 0) {
        char locale[51] = {0};
        g_double_byte_fix = getenv("ZEB_DO_IME_FIX") && font_LocaleSetting(locale, sizeof locale) == 0 &&
                                    strcasecmp(locale, "JA") == 0
                                ? 1
                                : 0;
    }
    return g_double_byte_fix == 1;
}

// The double-byte fix: 0 when the key is swallowed, else the character to
// type.
GlxChar double_byte(GlxChar ch) {
    // Joins pairs that arrive as two separate key characters. With the fix on, 0x82 is stored as
    // the lead and 0 is returned; the 0xA0 that follows completes the pair, which decodes to the
    // single character U+3042.
    if (!fix_on()) return ch;
    bool kana = ch >= 0xFF61 && ch <= 0xFF9F;
    if (g_lead && txt_IsShiftJisLead(g_lead) && ch != 0xFFFD && (kana || txt_IsShiftJisTrail(ch))) {
        unsigned trail = ch;
        if (ch >= 0xFF61 && ch <= 0xFF9F) {
            GlxChar one[2] = {ch, 0};
            size_t n = 0;
            GlxChar* b = glx_WideToShiftJis(one, &n);
            trail = n == 1 ? b[0] : 0;
            glx_MemFree(b);
        }
        unsigned char pair[2] = {static_cast<unsigned char>(g_lead), static_cast<unsigned char>(trail)};
        // Cleared before the pair is judged, so a pair that cannot be decoded does not affect the
        // next key.
        g_lead = 0;
        if (!txt_IsShiftJisTrail(trail)) return 0;
        GlxChar* s = glx_ScribeToString(glx_ScribeShiftJis(pair, 2));
        GlxChar r = s && glx_StringLength(s) == 1 ? s[0] : 0;
        glx_StringFree(s);
        return r;
    }
    // Every lead value is also a valid trail value, so with a lead waiting the key was already
    // used up above. This point is reached only when a new pair begins.
    if (txt_IsShiftJisLead(ch)) {
        g_lead = ch;
        return 0;
    }
    // A character that cannot complete the pair discards the waiting lead and is typed itself.
    g_lead = 0;
    return ch;
}

// Codes from 0xF000 up give 0, meaning the key has no character to type.
GlxChar key_char(const GlxInputEvent* e) { return e->key > 0 && e->key < 0xF000 ? GlxChar(e->key) : 0; }

void type_char(TextView* v, GlxChar ch) {
    TextRecord* t = v->text;
    txt_ViewDeleteSelection(v);
    // Read after the deletion, which may have moved the caret and left a pending look.
    int32_t pos = v->caret;
    // Out of memory the key types nothing; a character whose pending
    // attributes could not be set keeps its neighbour's.
    if (v->pending) {
        if (txt_Insert(t, pos, &ch, 1, v->affinity, 1) != 1) return;
        (void)txt_SetCharAttrs(t, v->pending, pos, 1, 0);
        // The pending look serves one character. The next finds it in the text, since the affinity
        // set below ties the caret to the character just typed.
        free_pending(v);
    } else {
        if (txt_Insert(t, pos, &ch, 1, v->affinity, 0) != 1) return;
    }
    v->affinity = 0;
    txt_ViewSetCaret(v, pos + 1, 0);
}

// Every deliberate move of the caret goes through here. It drops the selection and any pending
// look, so a style chosen but not yet typed with is lost, and ends with a snapshot that separates
// the typing before the move from what follows. The affinity is set before the caret is shown.
void move_caret(TextView* v, int32_t pos, int affinity) {
    txt_ClearSelection(v->text);
    free_pending(v);
    v->affinity = affinity;
    txt_ViewSetCaret(v, pos, 0);
    (void)snapshot(v);   // a failure leaves the text marked modified for the next one
}

// Does nothing without a selection. The operation is a plain function pointer, so values it needs
// besides the range have to be static, such as g_size and g_col below.
void range_op(TextView* v, void (*op)(TextView*, int32_t, int32_t)) {
    if (!has_selection(v) || !snapshot(v)) return;
    op(v, sel_lo(v), sel_count(v));
    v->text->modified = 1;
}

uint32_t size_at_caret(TextView* v) {
    return txt_CharAttrsAt(v->text, std::max(0, v->caret - (v->affinity == 0 ? 1 : 0)), nullptr)->font.size;
}
}  // namespace

// Returns 1 when the key is dealt with and 0 when the caller should type its character. key_prefix
// carries state between keys: 1 after Escape or Alt-x makes the next key a command, 2 after Alt-v
// makes it literal, and 0 is normal. Space is handled in the second switch.
int txt_ViewKey(TextView* v, const GlxInputEvent* e) {
    TextRecord* t = v->text;
    GlxChar ch = key_char(e);
    int mods = e->modifiers & (GLX_MOD_ALT | GLX_MOD_CONTROL | GLX_MOD_SHIFT);
    bool cmd = e->modifiers & GLX_MOD_CONTROL;
    if (ch && ch != ' ') {
        // Returning 0 sends the key to the caller as a plain character, so Alt-v followed by Alt-b
        // types a b instead of moving the caret.
        if (v->key_prefix == 2) {
            v->key_prefix = 0;
            return 0;
        }
        if (v->key_prefix == 1) {
            // An Alt key that is not in this list is swallowed and the prefix stays, so the
            // command can still be completed.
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
            v->key_prefix = 0;
            if (mods & ~GLX_MOD_SHIFT) return 1;
            // The new size is worked out once, from the character at the caret, and given to the
            // whole selection, so mixed sizes become equal.
            uint32_t size = size_at_caret(v);
            static uint32_t g_size;
            g_size = size;
            switch (ch) {
            case '+': g_size = size + 1; range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetSize(w->text, g_size, a, n, 0); }); break;
            // The size is unsigned, so both reductions are guarded against reaching 0 or wrapping
            // round: with '<' a size of 12 becomes 2, while 10 stays 10.
            case '-': if (size > 1) { g_size = size - 1; range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetSize(w->text, g_size, a, n, 0); }); } break;
            case '<': if (size > 10) { g_size = size - 10; range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetSize(w->text, g_size, a, n, 0); }); } break;
            case '>': g_size = size + 10; range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetSize(w->text, g_size, a, n, 0); }); break;
            case '^': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetScript(w->text, TXT_SCRIPT_SUPER, a, n, 0); }); break;
            case 'v': range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetScript(w->text, TXT_SCRIPT_SUB, a, n, 0); }); break;
            case 'k': {
                ParaAttrs* p = txt_ParaAttrsAt(t, v->caret, nullptr);
                // Switches the caret's paragraph between 0 and 3; any other value goes to 0. It
                // needs no selection.
                if (p) p->asian_breaking = p->asian_breaking == 0 ? 3 : 0;
                txt_ViewRedraw(v, 1);
                break;
            }
            case 'V':
                // The current bullet's chart turns all its bullets.
                if (g_vertical_toggle && g_vertical_toggle(v)) break;
                // The view's horizontal and the text's vertical are kept as opposites and have to
                // change together.
                v->horizontal = !v->horizontal;
                t->vertical = v->horizontal ? 0 : 1;
                txt_ViewRedraw(v, 1);
                break;
            default: {
                static const char keys[] = "Bbcgmrwy";
                // Runs parallel to keys and points into the colour table: 'B' takes 0, black, and
                // 'b' takes 4, blue. A new key needs an entry in both.
                static const int index[] = {0, 4, 7, 3, 6, 2, 1, 5};
                const char* k = std::strchr(keys, char(ch));
                // The cast cuts the character to one byte, so 0x162 would match 'b'. The test for
                // values above 0x7F rejects it.
                if (!k || ch > 0x7F) break;
                static const ColorValue* g_col;
                g_col = std_color(index[k - keys]);
                // Only 'r' works without a selection, by setting the pending look. The copy is
                // made before the old look is freed, so a failure leaves the old one.
                if (!has_selection(v) && ch == 'r') {
                    CharAttrs* a = copy_attrs_at(v, v->affinity == 0 ? v->caret - 1 : v->caret);
                    if (!a) break;
                    free_pending(v);
                    v->pending = a;
                    v->pending->color = *g_col;
                    v->pending->flags &= ~uint32_t(TXT_NO_COLOR);
                } else {
                    range_op(v, [](TextView* w, int32_t a, int32_t n) { txt_SetColor(w->text, g_col, a, n, 0); });
                }
                break;
            }
            }
            return 1;
        }
        if (mods == GLX_MOD_ALT) {
            int32_t c = v->caret, last = t->length - 1;
            switch (ch) {
            case 'a': {
                if (c == 0) return 1;
                // Searches back from the character before the caret for a newline and stops just
                // behind it. In "ab\ncd" a caret at 5 goes to 3, and one at 3 stays there. With no
                // newline p ends at -1 and the caret goes to 0.
                int32_t p = c - 1;
                while (p >= 0 && ch_at(t, p) != '\n') p--;
                move_caret(v, p + 1, 1);
                return 1;
            }
            case 'b': if (c > 0) move_caret(v, c - 1, 1); return 1;
            case 'e': {
                int32_t p = c;
                while (p < last && ch_at(t, p) != '\n') p++;
                move_caret(v, std::min(p, last), 0);
                return 1;
            }
            case 'f': if (c < last) move_caret(v, c + 1, 0); return 1;
            // Deletes up to the next newline; pressed directly before one, it deletes the newline
            // and joins the lines. The final newline stays, since a caret at last returns first.
            case 'k': {
                if (!snapshot(v)) return 1;
                v->affinity = 0;
                if (c >= last) return 1;
                if (ch_at(t, c) == '\n') {
                    txt_Delete(t, c, 1, 0);
                } else {
                    int32_t p = c;
                    while (p < last && ch_at(t, p) != '\n') p++;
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
        // Both keys remove the character before the caret, so at the start there is nothing to do.
        if (c == 0) return 1;
        free_pending(v);
        // Has to run before the deletion, while the character's run can still be found.
        v->pending = txt_TypingAttrsAt(t, c - 1, 1);
        txt_Delete(t, c - 1, 1, 0);
        v->affinity = 1;
        txt_ViewSetCaret(v, c - 1, 0);
        return 1;
    case ' ': {
        txt_ViewDeleteSelection(v);
        int32_t pos = v->caret;
        GlxChar blank = ' ';
        if (!v->pending) {
            if (txt_Insert(t, pos, &blank, 1, v->affinity, 0) != 1) return 1;
        } else {
            if (txt_Insert(t, pos, &blank, 1, v->affinity, 1) != 1) return 1;
            // Shift marks the blank only when there is a pending look to carry the flag; without
            // one, the blank is typed like any other.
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
        // Looks for the laid out line whose first and last positions enclose the caret. With
        // Control held, or without a layout, the start of the text is used. End works the same way
        // with the other edge.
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
        // The word search starts two characters back, so that a caret at the start of a word
        // reaches the previous one: in "one two" a caret at 4 asks about position 2, inside "one".
        // Below 2 the caret goes straight to 0.
        move_caret(v, cmd ? (c < 2 ? 0 : txt_WordStart(t, c - 2)) : c - 1, 1);
        return 1;
    case GLX_KEY_RIGHT:
        if (c >= last) return 1;
        // Mirrors the leftward move: the search starts at c + 2, the result is capped at last, and
        // close to the end the caret goes directly there.
        move_caret(v, cmd ? (c < last - 1 ? std::min(txt_WordEnd(t, c + 2) + 1, last) : last) : c + 1, 0);
        return 1;
    case GLX_KEY_UP:
    case GLX_KEY_DOWN: {
        int32_t p = txt_ViewLineMove(v, e->key == GLX_KEY_UP);
        // A negative position means there is no line to go to, and then the selection and the
        // pending look stay as well.
        if (p < 0) return 1;
        move_caret(v, p, txt_ViewIsAtParaEdge(v, p));
        return 1;
    }
    default:
        return 1;
    }
}

int txt_ViewInput(TextView* v, const GlxInputEvent* e) {
    TextRecord* t = v->text;
    // Turns the button number into one bit: 0 gives 0x10, 1 gives 0x20 and any other 0x40. Key
    // events give 0.
    int buttons = e->type == GLX_INPUT_KEY_DOWN ? 0 : (e->button == 0 ? 0x10 : e->button == 1 ? 0x20 : 0x40);
    switch (e->type) {
    case GLX_INPUT_BUTTON_DOWN: {
        // The click count picks the unit show_selection widens to: one click 0, two clicks 1, more
        // clicks 3. A single click of button 1 leaves the unit alone, as does its double click
        // when the unit is already 1 or more.
        if (e->click_count <= 1) {
            if (buttons != 0x20) t->sel_unit = 0;
        } else if (e->click_count == 2) {
            if (!(buttons == 0x20 && t->sel_unit >= 1)) t->sel_unit = 1;
        } else {
            t->sel_unit = 3;
        }
        // Shift with the first button extends what is there: the anchor stays and only the end
        // moves. Without a selection it starts from sel_end, where the last plain click was noted.
        if (buttons == 0x10 && (e->modifiers & GLX_MOD_SHIFT) && (t->sel_anchor != -1 || g_active == v)) {
            int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 0);
            // Cleared first because txt_ViewIsAtParaEdge falls back to the current affinity, and
            // an old value must not leak into the new position.
            v->affinity = 0;
            v->affinity = txt_ViewIsAtParaEdge(v, p);
            int32_t from = t->sel_anchor != -1 ? t->sel_anchor : t->sel_end;
            txt_SetSelection(t, from, p);
            txt_ViewSetCaret(v, p, 1);
            return 1;
        }
        if (buttons == 0x20) {
            GlxChar* s = glx_ClipboardGetText();
            // The string goes in at the caret, not at the pointer, and replaces a selection if
            // there is one.
            if (s) txt_ViewInsertString(v, s);
            glx_StringFree(s);
            return 1;
        }
        int32_t p = txt_ViewHitTest(v, float(e->x), float(e->y), 1, 1);
        v->affinity = 0;
        v->affinity = txt_ViewIsAtParaEdge(v, p);
        txt_ClearSelection(t);
        txt_ViewSetCaret(v, p, 1);
        // A single click makes no selection but notes its place in sel_end. A drag that follows
        // starts from there: a click at 4 and a drag to 9 select from 4 to 9.
        if (t->sel_unit == 0) t->sel_end = p;
        else txt_SetSelection(t, p, p);
        return 1;
    }
    case GLX_INPUT_BUTTON_UP:
        // After a drag the selection and caret are left as they are; only a click without a
        // selection places the caret again.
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
        // The first drag step takes the noted click position; later ones find the anchor that step
        // set, so the start stays fixed while the end follows the pointer.
        int32_t from = t->sel_anchor != -1 ? t->sel_anchor : t->sel_end;
        txt_SetSelection(t, from, p);
        txt_ViewSetCaret(v, p, 1);
        return 1;
    }
    case GLX_INPUT_KEY_DOWN: {
        // Commands come first, and only keys that txt_ViewKey declines are typed. A key without a
        // character, or one held back by double_byte, still counts as handled.
        if (txt_ViewKey(v, e)) return 1;
        GlxChar ch = key_char(e);
        if (!ch) return 1;
        ch = double_byte(ch);
        if (!ch) return 1;
        type_char(v, ch);
        return 1;
    }
    default:
        // Other kinds of input are not handled here, and 0 tells the caller so.
        return 0;
    }
}
