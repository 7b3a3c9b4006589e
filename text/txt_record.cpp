// txt_record.cpp - the text record: gap buffer, run list, editing,
// lookups, selection and undo snapshots.
//
// Positions given to and returned by the operations are logical; runs keep
// buffer positions.  A logical position p lives at buffer index p below the
// gap start and at p + gap length from there on.  Every gap move shifts the
// runs whose characters it moves, so a run's logical position stays put.
#include "text/txt_record.h"
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include <cstring>
#include <utility>
#include "kit/glx.h"

// ---- the set of live texts -------------------------------------------------------
// An open-addressed table of addresses with linear probing, at most half
// full, so that remembering, forgetting and asking cost a probe or two and
// no allocation of their own (a read of thousands of texts used to spend a
// tenth of its time in a node-based set).  Removal shifts the following
// entries of the probe run back, so no tombstones build up.
namespace {
struct LiveSet {
    // Addresses are only compared and hashed, never followed, so asking about a text that has
    // already been freed is harmless.
    const TextRecord** slots = nullptr;
    size_t room = 0;   // a power of two, or 0
    // Kept at no more than half of room, so a probe always reaches an empty slot and stops.
    size_t used = 0;
};
LiveSet g_live;

// The low four bits go first because aligned addresses tend to share them. After the multiply, the
// slot comes from the better mixed upper half of the product. Masking with mask works only while
// room is a power of two.
size_t txt_LiveHash(const TextRecord* t, size_t mask) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(t)) >> 4;
    return size_t((a * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Slot of t, or of the empty slot where it would go.
size_t txt_LiveProbe(const LiveSet& set, const TextRecord* t) {
    // The table must have room here: with room 0 the mask would wrap to all ones and slots would
    // be null. Callers check that, or grow the table first.
    size_t mask = set.room - 1, i = txt_LiveHash(t, mask);
    while (set.slots[i] && set.slots[i] != t) i = (i + 1) & mask;
    return i;
}

// Doubles the table, or makes the first one of 1024 slots. Every entry is probed afresh because
// its home slot depends on the mask. The old array is released only once the new one is filled, so
// on failure (-1) the set still works as before.
int txt_LiveGrow(LiveSet& set) {
    size_t room = set.room ? set.room * 2 : 1024;
    auto* slots = static_cast<const TextRecord**>(glx_MemTryAllocZeroed(room * sizeof(TextRecord*)));
    if (!slots) return -1;
    LiveSet grown{slots, room, set.used};
    for (size_t i = 0; i < set.room; i++)
        if (set.slots[i]) grown.slots[txt_LiveProbe(grown, set.slots[i])] = set.slots[i];
    glx_MemFree(set.slots);
    set = grown;
    return 0;
}
}  // namespace

// Accepts null and any stale pointer, and answers 0 for both.
int txt_IsLive(const TextRecord* t) {
    return t && g_live.room && g_live.slots[txt_LiveProbe(g_live, t)] == t ? 1 : 0;
}

// Remembering a text twice is harmless: the probe finds the existing entry and used does not
// change.
int txt_Remember(const TextRecord* t) {
    if (!t) return 0;
    // Growth comes before the probe, since a slot index found in the old table would mean nothing
    // in the new one. With 1024 slots, the 513th entry gives 1026 > 1024 and doubles the table;
    // with no table yet, 2 > 0 makes the first.
    if ((g_live.used + 1) * 2 > g_live.room && txt_LiveGrow(g_live) != 0) return QXDR_ERR_NOMEM;
    size_t i = txt_LiveProbe(g_live, t);
    if (!g_live.slots[i]) {
        g_live.slots[i] = t;
        g_live.used++;
    }
    return 0;
}

void txt_Forget(const TextRecord* t) {
    if (!t) return;
    // Done before the table is looked at, so the snapshots go even if the text was never entered
    // in the set.
    txt_ForgetSnapshots(t);
    if (!g_live.room) return;
    size_t mask = g_live.room - 1, i = txt_LiveProbe(g_live, t);
    if (!g_live.slots[i]) return;
    // A bare hole would cut the probe run, and entries that had been pushed past this slot could
    // no longer be found. The loop below repairs that.
    g_live.slots[i] = nullptr;
    g_live.used--;
    // Entries after the hole that would no longer be found move back into it.
    for (size_t j = (i + 1) & mask; g_live.slots[j]; j = (j + 1) & mask) {
        size_t home = txt_LiveHash(g_live.slots[j], mask);
        // j's entry may stay unless the hole lies on its way from home to j.
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        g_live.slots[i] = g_live.slots[j];
        g_live.slots[j] = nullptr;
        i = j;
    }
}

// ---- positions ---------------------------------------------------------------
uint32_t txt_BufPos(const TextRecord* t, int32_t pos) {
    // With gap_start 4 and gap_length 10, position 3 is index 3 and position 4 is index 14. The
    // position at the gap start therefore maps to the first character after the gap, not into the
    // gap.
    return pos < t->gap_start ? uint32_t(pos) : uint32_t(pos + t->gap_length);
}

// Inverse of txt_BufPos; b must be the index of a character, not one inside the gap.
int32_t txt_LogicalPos(const TextRecord* t, uint32_t b) {
    return int32_t(b) < t->gap_start ? int32_t(b) : int32_t(b) - t->gap_length;
}

// The nearest position inside the text.
static int32_t txt_ClampPos(const TextRecord* t, int32_t pos) {
    // The order matters for an empty text: length 0 gives -1 here, which the next line turns into
    // 0.
    if (pos >= t->length) pos = t->length - 1;
    return pos < 0 ? 0 : pos;
}

// Yields 0 outside the text, so scans can ask for a neighbour without checking the bounds first.
static GlxChar txt_CharAt(const TextRecord* t, int32_t pos) {
    if (pos < 0 || pos >= t->length) return 0;
    return t->buffer[txt_BufPos(t, pos)];
}

// ---- construction --------------------------------------------------------------
TextRecord* txt_New() {
    // The record comes from the zeroing allocator and is released with glx_MemFree, so it must not
    // be created or destroyed with new and delete.
    auto* t = static_cast<TextRecord*>(glx_MemTryAllocZeroed(sizeof(TextRecord)));
    if (!t) return nullptr;
    if (txt_Init(t) != 0) {
        glx_MemFree(t);
        return nullptr;
    }
    return t;
}

// A run of the given kind at buffer position 0 with a copy of attrs; null
// (nothing left behind) when memory runs out.
static TextRun* txt_NewDefaultRun(int32_t kind, const void* attrs) {
    auto* r = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
    if (!r) return nullptr;
    r->kind = kind;
    if (kind == TXT_RUN_CHAR) {
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        if (!a || txt_CharAttrsCopy(static_cast<const CharAttrs*>(attrs), a, 0) != 0) {
            txt_CharAttrsFree(a);
            glx_MemFree(r);
            return nullptr;
        }
        r->attrs = a;
    } else {
        auto* a = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)));
        if (!a || txt_ParaAttrsCopy(static_cast<const ParaAttrs*>(attrs), a) != 0) {
            glx_MemFree(a);
            glx_MemFree(r);
            return nullptr;
        }
        r->attrs = a;
    }
    return r;
}

// Sets up a record holding just the final newline. Whatever the record held before is overwritten,
// not freed, so it must own nothing on entry.
int txt_Init(TextRecord* t) {
    *t = TextRecord{};
    const CharAttrs* ca = nullptr;
    const ParaAttrs* pa = nullptr;
    txt_CurrentDefaults(&ca, &pa);
    auto* buffer = static_cast<GlxChar*>(glx_MemTryAllocZeroed(32 * sizeof(GlxChar)));
    // Each step runs only if the one before succeeded, so a null pr stands for a failure of any of
    // the three allocations.
    TextRun* cr = buffer ? txt_NewDefaultRun(TXT_RUN_CHAR, ca) : nullptr;
    TextRun* pr = cr ? txt_NewDefaultRun(TXT_RUN_PARA, pa) : nullptr;
    // Registering comes last, so a record that failed to build never enters the live set.
    if (!pr || txt_Remember(t) != 0) {
        txt_RunFree(pr);
        txt_RunFree(cr);
        glx_MemFree(buffer);
        return QXDR_ERR_NOMEM;
    }
    t->buffer = buffer;
    t->capacity = 32;
    t->buffer[0] = u'\n';     // the final newline, before the gap
    t->gap_start = 1;
    // gap_start, gap_length and the characters after the gap always add up to capacity: here 1 +
    // 31 + 0 = 32.
    t->gap_length = 31;
    t->length = 1;
    t->modified = 1;
    // An anchor of -1 means there is no selection; 0 would be a valid position.
    t->sel_anchor = -1;
    // Both runs sit on the final newline, the character run first.
    cr->position = pr->position = 0;
    t->run_head = cr;
    cr->next = pr;
    pr->prev = cr;
    t->run_tail = pr;
    t->run_count = 2;
    return 0;
}

// Frees the character buffer as well as the runs, but not the record. The length and gap fields
// keep their old values, so the record must be refilled or freed afterwards.
void txt_FreeRuns(TextRecord* t) {
    glx_MemFree(t->buffer);
    t->buffer = nullptr;
    TextRun* r = t->run_head;
    while (r) {
        // The link is read before the run is freed.
        TextRun* n = r->next;
        txt_RunFree(r);
        r = n;
    }
    t->run_head = t->run_tail = nullptr;
    t->run_count = 0;
    t->cursor = nullptr;
}

void txt_Free(TextRecord* t) {
    if (!t) return;
    // The view being typed into lets go of it first: the keys, the text
    // menus and the attribute pages reach the active view's text.
    if (TextView* active = txt_ActiveView(); active && active->text == t) txt_ViewDeactivate(active);
    // The address leaves the live set before its memory is released, since a later allocation may
    // reuse the same address.
    txt_Forget(t);
    txt_FreeRuns(t);
    glx_MemFree(t);
}

int txt_Clear(TextRecord* t) {
    // Built aside first, so that a failure leaves the text as it was.
    TextRecord fresh;
    if (txt_Init(&fresh) != 0) return QXDR_ERR_NOMEM;
    // txt_Init entered the address of this local in the live set, and that must not outlive the
    // function. The entry for t stays valid because t keeps its address.
    txt_Forget(&fresh);
    txt_FreeRuns(t);
    *t = fresh;
    return 0;
}

// The copy has its own buffer and runs. It is stored without a gap, so its buffer positions equal
// its logical ones, and the first insertion into it has to grow a gap.
TextRecord* txt_CopyText(const TextRecord* t) {
    auto* c = static_cast<TextRecord*>(glx_MemTryAllocZeroed(sizeof(TextRecord)));
    if (!c) return nullptr;
    *c = *t;
    // The assignment above also copied pointers to the source's runs and buffer. They are cleared
    // before anything can fail, or the cleanup below would free runs that belong to t.
    c->run_head = c->run_tail = nullptr;
    c->run_count = 0;
    c->cursor = nullptr;
    c->buffer = static_cast<GlxChar*>(glx_MemTryAllocZeroed((size_t(t->length) + 1) * sizeof(GlxChar)));
    if (!c->buffer) {
        glx_MemFree(c);
        return nullptr;
    }
    for (int32_t i = 0; i < t->length; i++) c->buffer[i] = txt_CharAt(t, i);
    c->capacity = c->gap_start = c->length = t->length;
    c->gap_length = 0;
    for (const TextRun* r = t->run_head; r; r = r->next) {
        TextRun* n = txt_RunCopy(r);
        if (!n) {
            txt_FreeRuns(c);
            glx_MemFree(c);
            return nullptr;
        }
        // The source may have a gap in front of this run and the copy has none, so the position is
        // converted to a logical one.
        n->position = uint32_t(txt_LogicalPos(t, r->position));
        n->prev = c->run_tail;
        if (c->run_tail) c->run_tail->next = n; else c->run_head = n;
        c->run_tail = n;
        c->run_count++;
    }
    if (txt_Remember(c) != 0) {
        txt_FreeRuns(c);
        glx_MemFree(c);
        return nullptr;
    }
    return c;
}

// Exchanges characters and runs while both records keep their addresses, so pointers to either
// record stay valid. The other fields, such as the selection, are not exchanged.
void txt_SwapContents(TextRecord* a, TextRecord* b, int mode) {
    if (!a || !b || a == b) return;
    // Selections are positions in the old characters and would mean nothing in the new ones.
    txt_ClearSelection(a);
    txt_ClearSelection(b);
    const int32_t la = a->length, lb = b->length;
    std::swap(a->buffer, b->buffer);
    std::swap(a->capacity, b->capacity);
    std::swap(a->gap_start, b->gap_start);
    std::swap(a->gap_length, b->gap_length);
    std::swap(a->length, b->length);
    std::swap(a->run_head, b->run_head);
    std::swap(a->run_tail, b->run_tail);
    std::swap(a->run_count, b->run_count);
    // Each cursor points at a run that now belongs to the other record.
    a->cursor = b->cursor = nullptr;
    if (mode == 0 || mode == 1) a->modified = b->modified = 1;
    // Both messages go out after the whole exchange, so a listener that reads either text finds it
    // complete. The delta is the new length less the old: a text going from 5 to 8 characters
    // reports 3.
    txt_AnnounceChange(a, mode, 0, 0, a->length, a->length - la);
    txt_AnnounceChange(b, mode, 0, 0, b->length, b->length - lb);
}

// Returns a pointer into the buffer itself, with no copy and no terminator. It holds only until
// the gap moves or the buffer is replaced, and the caller must keep pos and count inside the text.
const GlxChar* txt_GetChars(TextRecord* t, int32_t pos, int32_t count) {
    // Only a range that straddles the gap needs work. Moving the gap to pos puts the whole range
    // after it, in one piece.
    if (pos < t->gap_start && pos + count > t->gap_start) txt_MoveGap(t, pos);
    return t->buffer + txt_BufPos(t, pos);
}

// ---- gap and run maintenance ---------------------------------------------------
void txt_ShiftRuns(TextRecord* t, uint32_t lo, uint32_t hi, int32_t delta) {
    for (TextRun* r = t->run_head; r; r = r->next) {
        if (r->position > hi) break;
        if (r->position >= lo) r->position = uint32_t(int64_t(r->position) + delta);
    }
}

// p is a logical position from 0 to length. The characters between the old and new gap start slide
// across the gap, and their runs shift by the same distance.
void txt_MoveGap(TextRecord* t, int32_t p) {
    int32_t gs = t->gap_start, gl = t->gap_length;
    if (p == gs) return;
    if (p < gs) {
        // With gap_start 5, gap_length 10 and p 3, the characters at 3 and 4 move to 13 and 14,
        // and runs at 3 to 4 shift by +10. The areas may overlap, hence memmove.
        std::memmove(t->buffer + p + gl, t->buffer + p, size_t(gs - p) * sizeof(GlxChar));
        if (gl) txt_ShiftRuns(t, uint32_t(p), uint32_t(gs - 1), gl);
    } else {
        std::memmove(t->buffer + gs, t->buffer + gs + gl, size_t(p - gs) * sizeof(GlxChar));
        if (gl) txt_ShiftRuns(t, uint32_t(gs + gl), uint32_t(p + gl - 1), -gl);
    }
    t->gap_start = p;
}

// Replaces the gap with one of n characters in all, not n more. The gap stays where it is; a
// failed allocation leaves the text untouched.
int txt_GrowGap(TextRecord* t, int32_t n) {
    int32_t old_end = t->gap_start + t->gap_length;
    int32_t tail = t->capacity - old_end;
    auto* nb = static_cast<GlxChar*>(glx_MemTryAllocZeroed(size_t(t->length + n) * sizeof(GlxChar)));
    if (!nb) return QXDR_ERR_NOMEM;
    std::memcpy(nb, t->buffer, size_t(t->gap_start) * sizeof(GlxChar));
    std::memcpy(nb + t->gap_start + n, t->buffer + old_end, size_t(tail) * sizeof(GlxChar));
    glx_MemFree(t->buffer);
    t->buffer = nb;
    // Only characters after the gap change their index, by the difference between the new and old
    // gap lengths. This needs the old capacity and gap_length, so it precedes their update.
    txt_ShiftRuns(t, uint32_t(old_end), uint32_t(t->capacity), n - t->gap_length);
    t->capacity = t->length + n;
    t->gap_length = n;
    return 0;
}

// Takes ownership of run and puts it in position order. Another run of the same kind at the same
// position is freed, so pointers to such a run die here; a run of another kind may share the
// position.
void txt_LinkRun(TextRecord* t, TextRun* run) {
    for (TextRun* r = t->run_head; r;) {
        TextRun* n = r->next;
        if (r != run && r->kind == run->kind && r->position == run->position) txt_RemoveRun(t, r);
        r = n;
    }
    TextRun* at = t->run_head;
    while (at && at->position < run->position) at = at->next;
    run->next = at;
    if (at) {
        run->prev = at->prev;
        if (at->prev) at->prev->next = run; else t->run_head = run;
        at->prev = run;
    } else {
        run->prev = t->run_tail;
        if (t->run_tail) t->run_tail->next = run; else t->run_head = run;
        t->run_tail = run;
    }
    t->run_count++;
}

void txt_UnlinkRun(TextRecord* t, TextRun* run) {
    // The cursor must not keep pointing at a run that may be freed next.
    if (t->cursor == run) t->cursor = nullptr;
    if (run->prev) run->prev->next = run->next; else t->run_head = run->next;
    if (run->next) run->next->prev = run->prev; else t->run_tail = run->prev;
    run->next = run->prev = nullptr;
    t->run_count--;
}

void txt_RemoveRun(TextRecord* t, TextRun* run) {
    txt_UnlinkRun(t, run);
    txt_RunFree(run);
}

// Unlinking first keeps the list sorted, since the run may pass others on its way. pos is
// converted with the gap as it stands now.
int txt_MoveRun(TextRecord* t, TextRun* run, int32_t pos) {
    txt_UnlinkRun(t, run);
    run->position = txt_BufPos(t, pos);
    txt_LinkRun(t, run);
    return 1;
}

void txt_RunFree(TextRun* run) {
    if (!run) return;
    if (run->kind == TXT_RUN_CHAR) txt_CharAttrsFree(static_cast<CharAttrs*>(run->attrs));
    else if (run->kind == TXT_RUN_PARA) txt_ParaAttrsFree(static_cast<ParaAttrs*>(run->attrs));
    glx_MemFree(run);
}

// The copy owns its attributes and is not linked into any list. It keeps the source's buffer
// position, which fits another text only after conversion.
TextRun* txt_RunCopy(const TextRun* run) {
    auto* n = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
    if (!n) return nullptr;
    n->kind = run->kind;
    n->position = run->position;
    if (run->kind == TXT_RUN_CHAR && run->attrs) {
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        if (!a || txt_CharAttrsCopy(static_cast<const CharAttrs*>(run->attrs), a, 0) != 0) {
            txt_CharAttrsFree(a);
            glx_MemFree(n);
            return nullptr;
        }
        n->attrs = a;
    } else if (run->kind == TXT_RUN_PARA && run->attrs) {
        auto* a = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)));
        if (!a || txt_ParaAttrsCopyAll(static_cast<const ParaAttrs*>(run->attrs), a) != 0) {
            glx_MemFree(a);
            glx_MemFree(n);
            return nullptr;
        }
        n->attrs = a;
    }
    return n;
}

// ---- run searches ----------------------------------------------------------------
TextRun* txt_RunFrom(TextRecord* t, uint32_t b, int32_t kind) {
    TextRun* r = t->run_head;
    while (r && !(r->kind == kind && r->position >= b)) r = r->next;
    t->cursor = r;
    return r;
}

// Finds the last run of the kind at or before buffer position b, searching from the tail.
TextRun* txt_RunAt(TextRecord* t, uint32_t b, int32_t kind) {
    TextRun* r = t->run_tail;
    while (r && !(r->kind == kind && r->position <= b)) r = r->prev;
    t->cursor = r;
    return r;
}

// ---- events ------------------------------------------------------------------------
void txt_AnnounceChange(TextRecord* t, int mode, int32_t kind, int32_t from, int32_t len,
                        int32_t delta) {
    // Mode 0 announces normally and 1 quietly; any other mode sends nothing.
    if (mode != 0 && mode != 1) return;
    TextChange ch{kind, from, len, delta};
    txt_Broadcast(TXT_EVT_CHANGE_CATEGORY, mode == 0 ? TXT_EVT_CHANGED : TXT_EVT_CHANGED_QUIET,
                  t, &ch);
}

// ---- editing ---------------------------------------------------------------------------
int32_t txt_Insert(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                   int inherit, int mode) {
    if (count <= 0) return 0;
    // Before the final newline at the latest (anywhere in an empty text).
    if (!chars || pos < 0 || (t->length > 0 ? pos >= t->length : pos != 0)) return -1;
    // Everything that can fail comes first: a failure changes nothing.
    if (t->gap_length <= count && txt_GrowGap(t, count + 32) != 0) return QXDR_ERR_NOMEM;
    txt_MoveGap(t, pos);
    TextRun* inherited = nullptr;    // the run after pos, moved to pos
    TextRun* made = nullptr;         // or its copy without markers
    if (inherit == 1) {
        // Buffer index of the character now at pos, the first one after the gap.
        uint32_t after = uint32_t(t->gap_start + t->gap_length);
        TextRun* r = txt_RunFrom(t, after, TXT_RUN_CHAR);
        // Only a run starting exactly at pos matters. It would otherwise stay on the old
        // character, and the new text would take the attributes of the run before it.
        if (r && r->position == after) {
            auto* a = static_cast<CharAttrs*>(r->attrs);
            if (!(a->flags & (TXT_MARKER_A | TXT_MARKER_B))) {
                inherited = r;
            } else {
                // A run with markers stays on its own character, and the new text gets the same
                // attributes without them.
                made = txt_RunCopy(r);
                if (!made) return QXDR_ERR_NOMEM;
                static_cast<CharAttrs*>(made->attrs)->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
            }
        }
    }
    // The gap already lies at pos, so the characters go straight in and no run after it changes
    // its buffer position.
    std::memcpy(t->buffer + t->gap_start, chars, size_t(count) * sizeof(GlxChar));
    t->gap_start += count;
    t->gap_length -= count;
    t->length += count;
    if (inherited) {
        // The run now starts at the first inserted character and covers the new text as well as
        // the old.
        txt_MoveRun(t, inherited, pos);
    } else if (made) {
        made->position = txt_BufPos(t, pos);
        txt_LinkRun(t, made);
    }
    if (mode == 0 || mode == 1) {
        // Reports the character before the insertion as the affected range: inserting 4 characters
        // at 7 gives from 6, length 1, delta 4. At position 0 there is none, so the length is 0.
        txt_AnnounceChange(t, mode, 2, pos ? pos - 1 : 0, pos ? 1 : 0, count);
        t->modified = 1;
    }
    return count;
}

int32_t txt_InsertString(TextRecord* t, int32_t pos, const GlxChar* s, int inherit, int mode) {
    return txt_Insert(t, pos, s, int32_t(glx_StringLength(s)), inherit, mode);
}

int32_t txt_Delete(TextRecord* t, int32_t pos, int32_t count, int mode) {
    if (pos < 0 || pos >= t->length) return -1;
    if (count < 0) count = 0;
    // The final newline is never deleted. With length 10, position 7 and count 5, count becomes 2.
    // The sum is taken in 64 bits so that a huge count cannot overflow.
    if (int64_t(pos) + count >= t->length) count = t->length - pos - 1;
    if (count == 0) return 0;
    txt_MoveGap(t, pos);
    // With the gap at pos, the doomed characters are the buffer indexes from first up to but not
    // including E. Removing them only means widening the gap over them, so later runs need no
    // shift.
    uint32_t first = uint32_t(t->gap_start + t->gap_length);
    uint32_t E = first + uint32_t(count);
    TextRun* char_survivor = nullptr;
    TextRun* para_survivor = nullptr;
    TextRun* seam = nullptr;
    for (TextRun* r = t->run_head; r;) {
        TextRun* n = r->next;
        if (r->position < first) { r = n; continue; }
        if (r->position == E) {
            // A character run already starting at E sets the attributes of the text that follows,
            // so none has to be carried over.
            if (r->kind == TXT_RUN_CHAR) { seam = r; break; }
            r = n;
            continue;
        }
        if (r->position > E) break;
        if (r->kind == TXT_RUN_CHAR) {
            // Of the character runs in the range the last one wins, as it was in effect at the end
            // of the deleted text.
            if (char_survivor) txt_RemoveRun(t, char_survivor);
            char_survivor = r;
        } else if (r->kind == TXT_RUN_PARA) {
            // Of the paragraph runs the first one wins, so that joined paragraphs take on the
            // attributes of the first.
            if (para_survivor) txt_RemoveRun(t, r);
            else para_survivor = r;
        } else {
            txt_RemoveRun(t, r);
        }
        r = n;
    }
    if (char_survivor) {
        if (seam) {
            txt_RemoveRun(t, char_survivor);
        } else {
            txt_UnlinkRun(t, char_survivor);
            // Without this the remaining text would fall back to the run before the deletion and
            // change its look.
            char_survivor->position = E;
            static_cast<CharAttrs*>(char_survivor->attrs)->flags &=
                ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
            txt_LinkRun(t, char_survivor);
        }
    }
    if (para_survivor) {
        txt_UnlinkRun(t, para_survivor);
        // Paragraph runs sit at the end of their paragraph, so the next one at or after E closes
        // the joined paragraph. Its place is taken over with the first paragraph's attributes.
        TextRun* holder = txt_RunFrom(t, E, TXT_RUN_PARA);
        if (holder) {
            para_survivor->position = holder->position;
            txt_LinkRun(t, para_survivor);    // replaces the holder
        } else {
            txt_RunFree(para_survivor);
        }
    }
    t->gap_length += count;
    t->length -= count;
    if (mode == 0 || mode == 1) {
        txt_AnnounceChange(t, mode, 2, pos ? pos - 1 : 0, pos ? count + 1 : count, -count);
        t->modified = 1;
    }
    return count;
}

void txt_DeleteBetween(TextRecord* t, int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    // Both ends are included: 3 and 5 delete three characters.
    txt_Delete(t, a, b - a + 1, 0);
}

TextRun* txt_InsertRun(TextRecord* t, int32_t pos, int32_t kind, int mode) {
    pos = txt_ClampPos(t, pos);
    auto* run = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
    if (!run) return nullptr;
    run->kind = kind;
    if (kind == TXT_RUN_CHAR) {
        TextRun* in_effect = nullptr;
        // The new run starts with the attributes already in effect at pos, so inserting it changes
        // nothing visible until the caller edits them.
        const CharAttrs* src = txt_CharAttrsAt(t, pos, &in_effect);
        auto* a = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
        if (!a || txt_CharAttrsCopy(src, a, 0) != 0) {
            txt_CharAttrsFree(a);
            glx_MemFree(run);
            return nullptr;
        }
        // The marker bits belong to the start of the run that carries them.
        if (!in_effect || in_effect->position != txt_BufPos(t, pos))
            a->flags &= ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
        run->attrs = a;
    } else if (kind == TXT_RUN_PARA) {
        const ParaAttrs* src = txt_ParaAttrsAt(t, pos, nullptr);
        auto* a = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)));
        if (!a || txt_ParaAttrsCopy(src ? src : txt_BuiltinParaAttrs(), a) != 0) {
            glx_MemFree(a);
            glx_MemFree(run);
            return nullptr;
        }
        run->attrs = a;
    }
    run->position = txt_BufPos(t, pos);
    // Linking frees any run of this kind already at pos, possibly the one just copied from, so the
    // copy must come first.
    txt_LinkRun(t, run);
    txt_AnnounceChange(t, mode, 0, 0, 0, 0);
    return run;
}

// ---- lookups ------------------------------------------------------------------------
CharAttrs* txt_CharAttrsAt(TextRecord* t, int32_t pos, TextRun** out_run) {
    static CharAttrs defaults;
    uint32_t b = txt_BufPos(t, txt_ClampPos(t, pos));
    TextRun* r = txt_RunAt(t, b, TXT_RUN_CHAR);
    if (out_run) *out_run = r;
    if (r) return static_cast<CharAttrs*>(r->attrs);
    const CharAttrs* d = txt_BuiltinCharAttrs();
    // Reset on each call because the caller gets a writable pointer to this shared object. A null
    // run in out_run tells the defaults from real attributes.
    defaults = CharAttrs{};
    defaults.color = d->color;
    defaults.font = d->font;
    return &defaults;
}

ParaAttrs* txt_ParaAttrsAt(TextRecord* t, int32_t pos, TextRun** out_run) {
    // Searches forward, because a paragraph's run sits on its last character.
    TextRun* r = txt_RunFrom(t, txt_BufPos(t, txt_ClampPos(t, pos)), TXT_RUN_PARA);
    if (out_run) *out_run = r;
    return r ? static_cast<ParaAttrs*>(r->attrs) : nullptr;
}

// A run starting exactly at pos counts too, so a caller stepping through the runs must pass the
// last start plus one.
int32_t txt_NextCharRunStart(TextRecord* t, int32_t pos) {
    TextRun* r = txt_RunFrom(t, txt_BufPos(t, pos), TXT_RUN_CHAR);
    return r ? txt_LogicalPos(t, r->position) : -1;
}

int32_t txt_ParagraphStart(TextRecord* t, int32_t pos) {
    if (pos <= 0) return 0;
    // Searching from pos - 1 keeps a paragraph's own closing character from counting as the end of
    // the one before. In "ab\ncd\n" with paragraph runs at 2 and 5, position 4 finds the run at 2
    // and gives 3, while position 2 finds none and gives 0.
    TextRun* r = txt_RunAt(t, txt_BufPos(t, pos - 1), TXT_RUN_PARA);
    return r ? txt_LogicalPos(t, r->position) + 1 : 0;
}

int32_t txt_ParagraphEnd(TextRecord* t, int32_t pos) {
    TextRun* r = txt_RunFrom(t, txt_BufPos(t, pos), TXT_RUN_PARA);
    // Gives the position of the closing character itself, not the one after it.
    return r ? txt_LogicalPos(t, r->position) : t->length - 1;
}

int32_t txt_WordStart(TextRecord* t, int32_t pos) {
    if (glx_CharIsSpace(txt_CharAt(t, pos))) return pos;
    for (int32_t p = pos - 1; p >= 0; p--)
        if (glx_CharIsSpace(txt_CharAt(t, p))) return p + 1;
    return 0;
}

// Gives the word's last character, not the position after it: in "ab cd\n" position 3 gives 4. On
// a space, pos itself comes back.
int32_t txt_WordEnd(TextRecord* t, int32_t pos) {
    if (pos >= t->length || glx_CharIsSpace(txt_CharAt(t, pos))) return pos;
    int32_t p = pos;
    while (p + 1 < t->length && !glx_CharIsSpace(txt_CharAt(t, p + 1))) p++;
    return p;
}

// ---- selection -----------------------------------------------------------------------
void txt_SetSelection(TextRecord* t, int32_t anchor, int32_t end) {
    // Both ends are stored as given, with no clamping or ordering, so anchor may be greater than
    // end.
    t->sel_anchor = anchor;
    t->sel_end = end;
    txt_Broadcast(TXT_EVT_SELECT_CATEGORY, TXT_EVT_SELECTION_SET, t, nullptr);
}

void txt_ClearSelection(TextRecord* t) {
    // Returns early so that listeners hear nothing when there was no selection to clear.
    if (t->sel_anchor == -1) return;
    t->sel_anchor = -1;
    txt_Broadcast(TXT_EVT_SELECT_CATEGORY, TXT_EVT_SELECTION_CLEARED, t, nullptr);
}
