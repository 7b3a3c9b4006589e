// txt_attrs.cpp - character and paragraph attributes: defaults, copies,
// the range setters, placeholder texts and bullet labels, events and undo
// snapshots of the text record.
//
// A character setter makes runs at both ends of its range (so the text
// after it keeps its attributes), changes every character run inside, and
// drops a changed run that now equals the run before it unless it carries
// a marker bit.  Paragraph setters change every paragraph run from the one
// holding the start of the range to the one holding its end.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include "text/txt_record.h"
#include "text/txt_internal.h"
#include "core/evt.h"
#include "core/undo.h"
#include "core/ll2.h"
#include "kit/glx.h"

// ---- defaults --------------------------------------------------------------
namespace {
TxtDefaultsFunc g_defaults_source = nullptr;
UndoJournal* (*g_journal_source)(const TextRecord*) = nullptr;
// Set only while txt_UndoSnapshot pushes to a journal, so that code called from the push can ask
// through txt_SnapshotTarget which text it concerns.
TextRecord* g_snapshot_target = nullptr;
}  // namespace

// Built once into static records: the defaults never fail to exist.
const CharAttrs* txt_BuiltinCharAttrs() {
    // Filled on the first call, when the palette and the default face are asked for. The record is
    // shared by its callers, who must neither change nor free it.
    static CharAttrs a;
    static bool made = false;
    if (!made) {
        pres_ColorSetIndex(&a.color, txt_BuiltinPalette(), 3);
        font_DescInit(font_DefaultFace(), &a.font);
        made = true;
    }
    return &a;
}

const ParaAttrs* txt_BuiltinParaAttrs() {
    static ParaAttrs a;
    static bool made = false;
    if (!made) {
        a.left_indent = 10;
        a.right_indent = 10;
        a.line_spacing = 2;
        a.bullet_tab = 20;
        a.level = 1;
        font_DescInit(font_DefaultFace(), &a.label_font);
        made = true;
    }
    return &a;
}

void txt_SetDefaultsSource(TxtDefaultsFunc fn) { g_defaults_source = fn; }
void txt_SetJournalSource(UndoJournal* (*fn)(const TextRecord*)) { g_journal_source = fn; }
UndoJournal* txt_JournalOf(const TextRecord* t) { return g_journal_source && t ? g_journal_source(t) : nullptr; }
// The journal is looked for only when there is something to keep.
int txt_SnapshotOwn(TextRecord* t, int close_group) {
    // An unmodified text has nothing new to keep, and that counts as success. A modified text
    // without a journal also yields 0, from txt_UndoSnapshot.
    if (!t || !t->modified) return 0;
    return txt_UndoSnapshot(t, txt_JournalOf(t), close_group);
}

void txt_CurrentDefaults(const CharAttrs** ca, const ParaAttrs** pa) {
    *ca = nullptr;
    *pa = nullptr;
    // The source may supply both sets, one or none. The pointers are nulled first so that whatever
    // it leaves out is recognised and replaced by the built-in set, each independently of the
    // other.
    if (g_defaults_source) g_defaults_source(ca, pa);
    if (!*ca) *ca = txt_BuiltinCharAttrs();
    if (!*pa) *pa = txt_BuiltinParaAttrs();
}

// The event record lives on this stack frame, so listeners may use it only while the broadcast
// runs.
void txt_Broadcast(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// ---- copies -------------------------------------------------------------------
// Copies of counted texts and colours: null for null, and null with
// *failed set when memory runs out.
static GlxChar* txt_DupCounted(const GlxChar* s, int32_t n, bool* failed) {
    if (!s) return nullptr;
    // A negative count is taken as 0. One extra zeroed unit ends the copy, so 4 units need room
    // for 5, and a count of 0 still gives a non-null empty text. *failed is only ever set, never
    // cleared, which lets a caller make several copies and test once.
    if (n < 0) n = 0;
    auto* d = static_cast<GlxChar*>(glx_MemTryAllocZeroed((size_t(n) + 1) * sizeof(GlxChar)));
    if (!d) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(d, s, size_t(n) * sizeof(GlxChar));
    return d;
}

static ColorValue* txt_DupColor(const ColorValue* c, bool* failed) {
    if (!c) return nullptr;
    auto* d = static_cast<ColorValue*>(glx_MemTryAlloc(sizeof(ColorValue)));
    if (!d) {
        *failed = true;
        return nullptr;
    }
    *d = *c;
    return d;
}

// Merges src into dst with what can fail already made: dst holds a
// shadow record when src has one, and `name` is a copy of src's kept name
// (or null), which dst takes.
static void txt_CharAttrsMerge(const CharAttrs* src, CharAttrs* dst, GlxChar* name) {
    dst->color = src->color;
    font_DescCopyTaking(&src->font, &dst->font, name);
    dst->ascent = src->ascent;
    if (src->shadow) {
        if (dst->shadow) *dst->shadow = *src->shadow;
    } else if (dst->shadow) {
        glx_MemFree(dst->shadow);
        dst->shadow = nullptr;
    }
    // Only the bits in TXT_FLAG_BITS come from src; the remaining bits of dst survive the merge.
    dst->flags = (dst->flags & ~uint32_t(TXT_FLAG_BITS)) | (src->flags & TXT_FLAG_BITS);
}

// The shadow record and the kept face name are made before dst changes.
int txt_CharAttrsCopy(const CharAttrs* src, CharAttrs* dst, int merge) {
    ShadowRecord* shadow = nullptr;
    // A record is needed if src has a shadow and dst has none to overwrite. Without merge dst
    // counts as raw storage: its old pointers are neither read nor freed, so a caller must release
    // them beforehand.
    if (src->shadow && (!merge || !dst->shadow)) {
        shadow = static_cast<ShadowRecord*>(glx_MemTryAlloc(sizeof(ShadowRecord)));
        if (!shadow) return QXDR_ERR_NOMEM;
        *shadow = *src->shadow;
    }
    GlxChar* name = nullptr;
    if (src->font.kept_name && !(name = glx_StringTryDup(src->font.kept_name))) {
        glx_MemFree(shadow);
        return QXDR_ERR_NOMEM;
    }
    if (!merge) {
        *dst = *src;
        // The struct copy has put src's own name pointer into dst. Initialising the font again
        // removes it before the copied name goes in; otherwise both sets would hold the same
        // string.
        font_DescInit(src->font.face, &dst->font);
        font_DescCopyTaking(&src->font, &dst->font, name);
        dst->shadow = shadow;
        return 0;
    }
    // When dst had no shadow it gets the new record first, because the merge only writes into a
    // record that is already there. If src has no shadow, the merge frees the one in dst.
    if (shadow) dst->shadow = shadow;
    txt_CharAttrsMerge(src, dst, name);
    return 0;
}

// Frees what the set owns but not the set itself, which may be part of another object.
// txt_CharAttrsFree is for sets allocated on their own.
void txt_CharAttrsRelease(CharAttrs* a) {
    if (!a) return;
    glx_StringFree(a->font.kept_name);
    a->font.kept_name = nullptr;
    glx_MemFree(a->shadow);
    a->shadow = nullptr;
}

void txt_CharAttrsFree(CharAttrs* a) {
    if (!a) return;
    txt_CharAttrsRelease(a);
    glx_MemFree(a);
}

// Every copy is made before dst is touched: a failure leaves it as it was.
static int txt_ParaCopyCommon(const ParaAttrs* src, ParaAttrs* dst, bool ghost) {
    bool failed = false;
    GlxChar* g = ghost ? txt_DupCounted(src->ghost, src->ghost_length, &failed) : nullptr;
    ColorValue* gc = ghost ? txt_DupColor(src->ghost_color, &failed) : nullptr;
    GlxChar* l = txt_DupCounted(src->label, src->label_length, &failed);
    ColorValue* lc = txt_DupColor(src->label_color, &failed);
    GlxChar* kept = nullptr;
    if (!failed && src->label_font.kept_name && !(kept = glx_StringTryDup(src->label_font.kept_name)))
        failed = true;
    if (failed) {
        glx_MemFree(g);
        glx_MemFree(gc);
        glx_MemFree(l);
        glx_MemFree(lc);
        return QXDR_ERR_NOMEM;
    }
    *dst = *src;
    // dst is overwritten as raw storage, and the struct copy leaves it holding src's pointers. The
    // font is initialised again and the other four pointers are replaced, so the two sets share
    // nothing that either will free.
    font_DescInit(src->label_font.face, &dst->label_font);
    font_DescCopyTaking(&src->label_font, &dst->label_font, kept);
    dst->ghost = g;
    dst->ghost_color = gc;
    dst->label = l;
    dst->label_color = lc;
    return 0;
}

int txt_ParaAttrsCopy(const ParaAttrs* src, ParaAttrs* dst) {
    // A placeholder marked local stays with its paragraph: the copy gets neither its text nor its
    // colour. txt_ParaAttrsCopyAll copies them regardless.
    return txt_ParaCopyCommon(src, dst, src->ghost_local == 0);
}

int txt_ParaAttrsCopyAll(const ParaAttrs* src, ParaAttrs* dst) { return txt_ParaCopyCommon(src, dst, true); }

void txt_ParaAttrsRelease(ParaAttrs* a) {
    if (!a) return;
    glx_MemFree(a->ghost);
    glx_MemFree(a->label);
    glx_MemFree(a->ghost_color);
    glx_MemFree(a->label_color);
    glx_StringFree(a->label_font.kept_name);
    a->ghost = a->label = nullptr;
    a->ghost_color = a->label_color = nullptr;
    a->label_font.kept_name = nullptr;
}

void txt_ParaAttrsFree(ParaAttrs* a) {
    if (!a) return;
    txt_ParaAttrsRelease(a);
    glx_MemFree(a);
}

// ---- character setters ------------------------------------------------------------
static int txt_ShadowEqual(const ShadowRecord* a, const ShadowRecord* b) {
    // Two missing shadows are equal; a missing one and a present one are not.
    if (!a || !b) return a == b;
    return a->dx == b->dx && a->dy == b->dy && pres_ColorEqual(&a->color, &b->color);
}

// Equal in every attribute the merge compares (markers excepted).
static int txt_CharAttrsSame(const CharAttrs* a, const CharAttrs* b) {
    // The colour counts only if both sides have one. Two sets with TXT_NO_COLOR match even when
    // different colours are still stored in them.
    if ((a->flags & TXT_NO_COLOR) != (b->flags & TXT_NO_COLOR)) return 0;
    if (!(a->flags & TXT_NO_COLOR) && !pres_ColorEqual(&a->color, &b->color)) return 0;
    if (!font_DescEqual(&a->font, &b->font)) return 0;
    if (a->ascent != b->ascent) return 0;
    if ((a->flags & 0xF) != (b->flags & 0xF)) return 0;
    return txt_ShadowEqual(a->shadow, b->shadow);
}

// A change of one run's attributes.  `name` is the run's own copy of the
// kept face name the change sets (null when it sets none); the change
// takes it.
typedef void (*TxtCharChange)(CharAttrs* a, const void* value, GlxChar* name);

// Shortens an announced range so that it stops before the last unit of the text: with length 10,
// from 7 and len 5 the end would be 12, past 9, so len becomes 2. A range that starts too far back
// gives 0.
static int32_t txt_AnnounceLength(const TextRecord* t, int32_t from, int32_t len) {
    if (from + len > t->length - 1) len = t->length - 1 - from;
    return len < 0 ? 0 : len;
}

// Keeps a range inside the text: false when pos lies outside it; a count
// reaching past the text is shortened.
static bool txt_Range(const TextRecord* t, int32_t pos, int32_t* count) {
    // pos equal to the length is already outside. With length 10, pos 8 and count 5 become count
    // 2. The sum is taken in 64 bits because a caller may pass a huge count to mean the rest of
    // the text, which would overflow 32 bits.
    if (pos < 0 || pos >= t->length) return false;
    if (*count < 0) *count = 0;
    if (int64_t(pos) + *count > t->length) *count = t->length - pos;
    return true;
}

// A character setter first makes everything that can fail (the boundary
// runs, a spare shadow record for every run that gets one, and a copy of
// the kept face name `name` for every run it changes), so that
// the changes themselves cannot fail: on QXDR_ERR_NOMEM the boundary runs
// it made are removed and the text is as it was.
static int txt_CharSetter(TextRecord* t, TxtCharChange change, const void* value, bool needs_shadow,
                          const GlxChar* name, int32_t pos, int32_t count, int mode) {
    if (!txt_Range(t, pos, &count)) return 0;
    int32_t end = pos + count;
    TextRun* made_end = nullptr;
    // Text after the range needs a run of its own before anything changes, or it would take on the
    // new attributes. A range that reaches the end of the text needs none, and a run that already
    // starts at end serves as it is. Run positions are buffer positions, hence the conversion.
    if (end < t->length) {
        TextRun* r = txt_RunFrom(t, txt_BufPos(t, end), TXT_RUN_CHAR);
        if (!r || r->position != txt_BufPos(t, end)) {
            made_end = txt_InsertRun(t, end, TXT_RUN_CHAR, 2);
            if (!made_end) return QXDR_ERR_NOMEM;
        }
    }
    TextRun* made_start = nullptr;
    TextRun* prev = txt_RunFrom(t, txt_BufPos(t, pos), TXT_RUN_CHAR);
    if (!prev || prev->position != txt_BufPos(t, pos)) {
        prev = made_start = txt_InsertRun(t, pos, TXT_RUN_CHAR, 2);
        if (!prev) {
            if (made_end) txt_RemoveRun(t, made_end);
            return QXDR_ERR_NOMEM;
        }
    }
    ShadowRecord** spares = nullptr;
    int32_t spare_count = 0, spare_used = 0;
    GlxChar** names = nullptr;
    int32_t name_count = 0, name_used = 0;
    if (needs_shadow || name) {
        int32_t wanted = 0, runs = 0;
        // Counts exactly the runs that are changed further down: the first one without a test,
        // later ones while they start before end. The two loops must agree, or runs would go
        // without their shadow or name.
        for (TextRun* r = prev; r && (r == prev || txt_LogicalPos(t, r->position) < end); r = r->next) {
            if (r->kind != TXT_RUN_CHAR) continue;
            runs++;
            if (needs_shadow && !static_cast<CharAttrs*>(r->attrs)->shadow) wanted++;
        }
        bool failed = false;
        if (wanted > 0) {
            spares = static_cast<ShadowRecord**>(glx_MemTryAllocZeroed(sizeof(ShadowRecord*) * size_t(wanted)));
            failed = !spares;
            for (; !failed && spare_count < wanted; spare_count++) {
                spares[spare_count] = static_cast<ShadowRecord*>(glx_MemTryAllocZeroed(sizeof(ShadowRecord)));
                failed = !spares[spare_count];
            }
        }
        if (!failed && name && runs > 0) {
            names = static_cast<GlxChar**>(glx_MemTryAllocZeroed(sizeof(GlxChar*) * size_t(runs)));
            failed = !names;
            for (; !failed && name_count < runs; name_count++) {
                names[name_count] = glx_StringTryDup(name);
                failed = !names[name_count];
            }
        }
        // Nothing has been changed yet, so freeing the spares and removing the boundary runs made
        // here brings the text back to its former state.
        if (failed) {
            for (int32_t i = 0; i < spare_count; i++) glx_MemFree(spares[i]);
            glx_MemFree(spares);
            for (int32_t i = 0; i < name_count; i++) glx_StringFree(names[i]);
            glx_MemFree(names);
            if (made_start) txt_RemoveRun(t, made_start);
            if (made_end) txt_RemoveRun(t, made_end);
            return QXDR_ERR_NOMEM;
        }
    }
    auto apply = [&](CharAttrs* a) {
        if (needs_shadow && !a->shadow && spare_used < spare_count) a->shadow = spares[spare_used++];
        // Each changed run gets a copy of the name for itself, because the run owns it and frees
        // it when it is removed. Without a name to set, name_count is 0 and the change receives
        // null.
        change(a, value, name_used < name_count ? names[name_used++] : nullptr);
    };
    apply(static_cast<CharAttrs*>(prev->attrs));
    for (TextRun* r = prev->next; r;) {
        // Read before the change, because r may be removed and freed below.
        TextRun* n = r->next;
        if (txt_LogicalPos(t, r->position) >= end) break;
        if (r->kind == TXT_RUN_CHAR) {
            auto* a = static_cast<CharAttrs*>(r->attrs);
            apply(a);
            // prev is the last run kept. If runs A, B and C all come out equal, B is compared with
            // A and removed, then C is compared with A and removed too. A run with a marker stays
            // and becomes the new prev. The first run is not compared with the one in front of it.
            if (!(a->flags & (TXT_MARKER_A | TXT_MARKER_B)) &&
                txt_CharAttrsSame(a, static_cast<CharAttrs*>(prev->attrs))) {
                txt_RemoveRun(t, r);
            } else {
                prev = r;
            }
        }
        r = n;
    }
    for (int32_t i = spare_used; i < spare_count; i++) glx_MemFree(spares[i]);
    glx_MemFree(spares);
    for (int32_t i = name_used; i < name_count; i++) glx_StringFree(names[i]);
    glx_MemFree(names);
    // Modes 0 and 1 announce the change and mark the text modified; with other modes the caller is
    // left to do both.
    if (mode == 0 || mode == 1) {
        // The announced range starts one unit early if there is one: pos 5 and count 3 give from 4
        // and length 4, while pos 0 gives from 0 and length 3.
        int32_t from = pos ? pos - 1 : 0;
        txt_AnnounceChange(t, mode, 2, from, txt_AnnounceLength(t, from, pos ? count + 1 : count), 0);
        t->modified = 1;
    }
    return 0;
}

int txt_SetCharAttrs(TextRecord* t, const CharAttrs* v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar* name) {
        // Markers belong to the run and not to the value being set, so the run's own are saved
        // across the merge and those in the value are ignored.
        uint32_t markers = a->flags & (TXT_MARKER_A | TXT_MARKER_B);
        // The setter gave the run its shadow record and its name.
        txt_CharAttrsMerge(static_cast<const CharAttrs*>(val), a, name);
        a->flags = (a->flags & ~uint32_t(TXT_MARKER_A | TXT_MARKER_B)) | markers;
    }, v, v->shadow != nullptr, v->font.kept_name, pos, count, mode);
}

int txt_SetFont(TextRecord* t, const FontDesc* v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar* name) {
        font_DescCopyTaking(static_cast<const FontDesc*>(val), &a->font, name);
    }, v, false, v->kept_name, pos, count, mode);
}

// The change function is a plain function pointer and its lambda can capture nothing, so the value
// travels by address. The address of a parameter is enough, since txt_CharSetter has finished with
// it when it returns. The setters below work the same way.
int txt_SetSize(TextRecord* t, uint32_t size, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        font_DescSetSize(&a->font, *static_cast<const uint32_t*>(val));
    }, &size, false, nullptr, pos, count, mode);
}

// A null colour only sets TXT_NO_COLOR; the colour stored in the run stays and is ignored until
// another is set.
int txt_SetColor(TextRecord* t, const ColorValue* v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        if (val) {
            a->color = *static_cast<const ColorValue*>(val);
            a->flags &= ~uint32_t(TXT_NO_COLOR);
        } else {
            a->flags |= TXT_NO_COLOR;
        }
    }, v, false, nullptr, pos, count, mode);
}

// Only the lowest bit of v counts, so 2 turns underlining off.
int txt_SetUnderline(TextRecord* t, int v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        a->flags = (a->flags & ~uint32_t(TXT_UNDERLINE)) |
                   ((*static_cast<const int*>(val) & 1) ? TXT_UNDERLINE : 0);
    }, &v, false, nullptr, pos, count, mode);
}

int txt_SetStrikethru(TextRecord* t, int v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        a->flags = (a->flags & ~uint32_t(TXT_STRIKE)) |
                   ((*static_cast<const int*>(val) & 1) ? TXT_STRIKE : 0);
    }, &v, false, nullptr, pos, count, mode);
}

// v holds the script bits themselves and is masked, so it cannot disturb other flags; 0 takes sub-
// and superscript away.
int txt_SetScript(TextRecord* t, int v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        a->flags = (a->flags & ~uint32_t(TXT_SCRIPT_MASK)) |
                   (uint32_t(*static_cast<const int*>(val)) & TXT_SCRIPT_MASK);
    }, &v, false, nullptr, pos, count, mode);
}

int txt_SetAscent(TextRecord* t, float v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        a->ascent = *static_cast<const float*>(val);
    }, &v, false, nullptr, pos, count, mode);
}

// A null v removes the shadow. Otherwise each run receives a copy in a record of its own, so
// freeing one run cannot harm another.
int txt_SetShadow(TextRecord* t, const ShadowRecord* v, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        if (val) {
            // The setter gave the run its shadow record.
            if (a->shadow) *a->shadow = *static_cast<const ShadowRecord*>(val);
        } else {
            glx_MemFree(a->shadow);
            a->shadow = nullptr;
        }
    }, v, v != nullptr, nullptr, pos, count, mode);
}

// ---- paragraph setters -----------------------------------------------------------------
template <class Fn>
static void txt_ParaWalk(TextRecord* t, int32_t pos, int32_t count, int mode, Fn fn) {
    if (!txt_Range(t, pos, &count)) return;
    TextRun* r = txt_RunFrom(t, txt_BufPos(t, pos), TXT_RUN_PARA);
    while (r) {
        // The change comes before the position test, so the first run at or past the end of the
        // range is changed as well and ends the walk. Starting from a paragraph run at 9 with
        // another at 19, an end of 7 changes only the first; an end of 11 changes both.
        fn(static_cast<ParaAttrs*>(r->attrs));
        if (txt_LogicalPos(t, r->position) >= pos + count) break;
        TextRun* n = r->next;
        while (n && n->kind != TXT_RUN_PARA) n = n->next;
        r = n;
    }
    if (mode == 0 || mode == 1) {
        int32_t from = pos ? pos - 1 : 0;
        txt_AnnounceChange(t, mode, 1, from, txt_AnnounceLength(t, from, pos ? count + 1 : count), 0);
        t->modified = 1;
    }
}

void txt_SetJustification(TextRecord* t, int32_t just, int32_t pos, int32_t count, int mode) {
    txt_ParaWalk(t, pos, count, mode, [&](ParaAttrs* a) { a->justification = just; });
}

void txt_SetParaIndents(TextRecord* t, int32_t just, float left, float right, float first,
                        float above, float below, int32_t pos, int32_t count, int mode) {
    txt_ParaWalk(t, pos, count, mode, [&](ParaAttrs* a) {
        a->justification = just;
        a->left_indent = left;
        a->right_indent = right;
        a->first_indent = first;
        a->space_above = above;
        a->space_below = below;
    });
}

// The placeholder or label text, colour and font name are copied, and the
// snapshot taken, before the paragraph changes.
int txt_SetGhostText(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                     const ColorValue* color, int32_t local, int mode, int close_group) {
    if (pos < 0 || pos >= t->length) return 0;
    ParaAttrs* a = txt_ParaAttrsAt(t, pos, nullptr);
    // Null chars or a count of 0 or less takes the placeholder away. The text is then freed and
    // its length set to 0, but its colour and the local setting stay.
    bool set = chars && count > 0, failed = false;
    GlxChar* ghost = set ? txt_DupCounted(chars, count, &failed) : nullptr;
    ColorValue* made_color = nullptr;
    // A colour record is made only if the paragraph has none; an existing one is overwritten in
    // place, which cannot fail.
    if (set && color && a && !a->ghost_color) made_color = txt_DupColor(color, &failed);
    // The snapshot must hold the text before the change, and if it cannot be made the change is
    // refused. It works on a copy of the text, so the attributes found above remain valid.
    if (!failed && (mode == 0 || mode == 1) && txt_SnapshotOwn(t, close_group) != 0)
        failed = true;
    if (failed || !a) {
        glx_MemFree(ghost);
        glx_MemFree(made_color);
        return failed ? QXDR_ERR_NOMEM : 0;
    }
    glx_MemFree(a->ghost);
    a->ghost = nullptr;
    a->ghost_length = 0;
    if (set) {
        a->ghost = ghost;
        a->ghost_length = count;
        if (color) {
            if (made_color) a->ghost_color = made_color;
            *a->ghost_color = *color;
        } else {
            glx_MemFree(a->ghost_color);
            a->ghost_color = nullptr;
        }
        a->ghost_local = local;
    }
    if (mode == 0 || mode == 1) {
        txt_AnnounceChange(t, mode, 2, pos, 0, 0);
        t->modified = 1;
    }
    return 0;
}

// Works like txt_SetGhostText, with a font in addition. Without a font the label keeps the one it
// has, and taking the label away leaves its font and colour in place.
int bu_SetLabel(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                const ColorValue* color, const FontDesc* font, int mode, int close_group) {
    if (pos < 0 || pos >= t->length) return 0;
    ParaAttrs* a = txt_ParaAttrsAt(t, pos, nullptr);
    bool set = chars && count > 0, failed = false;
    GlxChar* label = set ? txt_DupCounted(chars, count, &failed) : nullptr;
    ColorValue* made_color = nullptr;
    if (set && color && a && !a->label_color) made_color = txt_DupColor(color, &failed);
    GlxChar* font_name = nullptr;
    // The name is copied here, while failure can still be reported; font_DescCopyTaking below then
    // takes that copy.
    if (!failed && set && font && font->kept_name && !(font_name = glx_StringTryDup(font->kept_name)))
        failed = true;
    if (!failed && (mode == 0 || mode == 1) && txt_SnapshotOwn(t, close_group) != 0)
        failed = true;
    if (failed || !a) {
        glx_MemFree(label);
        glx_MemFree(made_color);
        glx_StringFree(font_name);
        return failed ? QXDR_ERR_NOMEM : 0;
    }
    glx_MemFree(a->label);
    a->label = nullptr;
    a->label_length = 0;
    if (set) {
        a->label = label;
        a->label_length = count;
        if (color) {
            if (made_color) a->label_color = made_color;
            *a->label_color = *color;
        } else {
            glx_MemFree(a->label_color);
            a->label_color = nullptr;
        }
        if (font) font_DescCopyTaking(font, &a->label_font, font_name);
    }
    if (mode == 0 || mode == 1) {
        // Announced from the start of the paragraph, wherever in it pos lies.
        txt_AnnounceChange(t, mode, 2, txt_ParagraphStart(t, pos), 0, 0);
        t->modified = 1;
    }
    return 0;
}

// ---- undo snapshots --------------------------------------------------------------------
namespace {
// One saved content of a text: characters and runs, both owned by the snapshot. After a swap it
// holds the content it has just replaced.
struct TextSnapshot {
    TextRecord* text;          // null once the text is freed: nothing to swap
    GlxChar*    chars;
    int32_t     count;
    int32_t     capacity;
    TextRun*    run_head;
    TextRun*    run_tail;
    int32_t     run_count;
};

// The snapshots held by journals, by their text.  A journal is a
// presentation's, but a snapshot goes to the current presentation's
// journal, and the text may be another's (a text edited in one window
// while another window's presentation is current); when that text is
// freed (its presentation closed), its snapshots are left with nothing to
// swap, and undoing or redoing them does nothing.
std::unordered_multimap<const TextRecord*, TextSnapshot*> g_snapshots;

// Takes the snapshot out of the table. Several snapshots may share a text, so the entry is found
// by comparing the pointer, and the loop ends after the erase because the iterator is no longer
// valid. A null text means that txt_ForgetSnapshots has already removed the entry.
void forget_snapshot(TextSnapshot* s) {
    if (!s->text) return;
    auto range = g_snapshots.equal_range(s->text);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == s) {
            g_snapshots.erase(it);
            break;
        }
}

// Exchanges the content of the text with that of the snapshot. Because the replaced content moves
// into the snapshot, the same function serves for undo and for redo, any number of times.
int txt_SnapshotSwap(void* data) {
    auto* s = static_cast<TextSnapshot*>(data);
    TextRecord* t = s->text;
    if (!t) return 0;
    // With the gap at the end the characters lie together from the start of the buffer. The
    // snapshot stores no gap position, and the restoring side below relies on this layout.
    txt_MoveGap(t, t->length);
    GlxChar* buf = t->buffer;
    int32_t cap = t->capacity, len = t->length;
    TextRun* h = t->run_head;
    TextRun* tl = t->run_tail;
    int32_t rc = t->run_count;
    // The selection is cleared while the old content is still in place, since its positions refer
    // to that content.
    txt_ClearSelection(t);
    txt_Broadcast(0, 2, nullptr, nullptr);
    t->buffer = s->chars;
    t->capacity = s->capacity;
    t->length = s->count;
    // The gap is rebuilt behind the characters: a count of 100 and a capacity of 128 give a gap of
    // 28 units at position 100.
    t->gap_start = s->count;
    t->gap_length = s->capacity - s->count;
    t->run_head = s->run_head;
    t->run_tail = s->run_tail;
    t->run_count = s->run_count;
    t->cursor = nullptr;
    // The restored content counts as a change, so the next txt_SnapshotOwn will keep it.
    t->modified = 1;
    s->chars = buf;
    s->capacity = cap;
    s->count = len;
    s->run_head = h;
    s->run_tail = tl;
    s->run_count = rc;
    txt_AnnounceChange(t, 0, 0, 0, 0, 0);
    return 0;
}

int txt_SnapshotFree(void* data) {
    auto* s = static_cast<TextSnapshot*>(data);
    // Must come first: it needs s->text, and the table must not keep a pointer to a freed
    // snapshot.
    forget_snapshot(s);
    // Frees the content the snapshot holds now, which after an undo is the newer one. The content
    // in the text itself is not touched.
    for (TextRun* r = s->run_head; r;) {
        TextRun* n = r->next;
        txt_RunFree(r);
        r = n;
    }
    glx_MemFree(s->chars);
    glx_MemFree(s);
    return 0;
}
}  // namespace

// Keeps the present content of t in the journal, to be called before a change. Without a
// modification or a journal it does nothing and reports success. On failure t stays marked as
// modified, so a later call tries again.
int txt_UndoSnapshot(TextRecord* t, UndoJournal* journal, int close_group) {
    if (!t->modified || !journal) return 0;
    TextRecord* copy = txt_CopyText(t);
    if (!copy) return QXDR_ERR_NOMEM;
    auto* s = static_cast<TextSnapshot*>(glx_MemTryAllocZeroed(sizeof(TextSnapshot)));
    if (!s) {
        txt_Free(copy);
        return QXDR_ERR_NOMEM;
    }
    s->text = t;
    // The entry is made while the copy is still whole, so running out of memory here only means
    // freeing both. The exception is turned into a status and does not leave the function.
    try {
        g_snapshots.emplace(t, s);
    } catch (const std::bad_alloc&) {
        glx_MemFree(s);
        txt_Free(copy);
        return QXDR_ERR_NOMEM;
    }
    // The characters and runs move out of the copy instead of being copied again. From here on
    // only the copy's record may be freed, which is why glx_MemFree is used below and not
    // txt_Free.
    s->chars = copy->buffer;
    // The capacity is recorded as the length alone, so after a swap the text starts with an empty
    // gap.
    s->count = s->capacity = copy->length;
    s->run_head = copy->run_head;
    s->run_tail = copy->run_tail;
    s->run_count = copy->run_count;
    txt_Forget(copy);
    glx_MemFree(copy);
    static const GlxChar kLabel[] = u"Text";
    // A busy journal frees the snapshot at once; otherwise it must hold it,
    // or the push failed for want of memory and the snapshot is dropped.
    bool busy = journal->busy != 0;
    // The former target is put back after the push, so a snapshot taken during another one does
    // not wipe out the outer target.
    TextRecord* outer = g_snapshot_target;
    g_snapshot_target = t;
    int st = close_group
                 ? undo_push_closed(journal, txt_SnapshotSwap, txt_SnapshotSwap, txt_SnapshotFree, s, kLabel)
                 : undo_push(journal, txt_SnapshotSwap, txt_SnapshotSwap, txt_SnapshotFree, s);
    g_snapshot_target = outer;
    // A non-zero status alone does not mean the snapshot was refused: if the newest entry below
    // the cursor holds s, the journal owns it and it must not be freed. When the journal was busy,
    // s may already be gone.
    if (!busy && st != 0 && !(journal->cursor > 0 && journal->entries[journal->cursor - 1].data == s)) {
        txt_SnapshotFree(s);
        return QXDR_ERR_NOMEM;
    }
    // Further calls do nothing until the text is changed again, so one state is not stored twice.
    t->modified = 0;
    return 0;
}

TextRecord* txt_SnapshotTarget() { return g_snapshot_target; }

// For a text about to go away. Its snapshots remain in their journals, which still free them; with
// text set to null, swapping them does nothing and forget_snapshot has no entry to look for.
void txt_ForgetSnapshots(const TextRecord* t) {
    if (g_snapshots.empty()) return;
    auto range = g_snapshots.equal_range(t);
    for (auto it = range.first; it != range.second; ++it) it->second->text = nullptr;
    g_snapshots.erase(range.first, range.second);
}

// ---- further setters -------------------------------------------------------------------
int txt_SetFace(TextRecord* t, FontFace* face, int32_t pos, int32_t count, int mode) {
    // The face pointer is itself the value passed on, not the address of one as in the size and
    // style setters.
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        font_DescSetFace(&a->font, const_cast<FontFace*>(static_cast<const FontFace*>(val)));
    }, face, false, nullptr, pos, count, mode);
}

int txt_SetStyle(TextRecord* t, uint32_t style, int32_t pos, int32_t count, int mode) {
    return txt_CharSetter(t, [](CharAttrs* a, const void* val, GlxChar*) {
        font_DescSetStyle(&a->font, *static_cast<const uint32_t*>(val));
    }, &style, false, nullptr, pos, count, mode);
}

// Sets the whole paragraph format but leaves placeholder, label and their fonts and colours alone.
// It walks the runs as txt_ParaWalk does and notes on the way whether the level or the Asian
// switch differed, which has to be seen before the old values are overwritten.
void txt_SetParaFormat(TextRecord* t, const ParaAttrs* v, int32_t pos, int32_t count, int mode) {
    if (!v || !txt_Range(t, pos, &count)) return;
    bool level_changed = false;
    TextRun* r = txt_RunFrom(t, txt_BufPos(t, pos), TXT_RUN_PARA);
    while (r) {
        auto* a = static_cast<ParaAttrs*>(r->attrs);
        // The level decides the bullet and the Asian switch where
        // punctuation is cut into units of its own: the units change.
        if (a->level != v->level || a->asian_breaking != v->asian_breaking) level_changed = true;
        a->first_indent = v->first_indent;
        a->left_indent = v->left_indent;
        a->right_indent = v->right_indent;
        a->space_above = v->space_above;
        a->space_below = v->space_below;
        a->line_spacing = v->line_spacing;
        a->bullet_tab = v->bullet_tab;
        a->level = v->level;
        a->justification = v->justification;
        a->asian_breaking = v->asian_breaking;
        if (txt_LogicalPos(t, r->position) >= pos + count) break;
        TextRun* n = r->next;
        while (n && n->kind != TXT_RUN_PARA) n = n->next;
        r = n;
    }
    if (mode != 0 && mode != 1) return;
    if (!level_changed) {
        int32_t from = pos ? pos - 1 : 0;
        txt_AnnounceChange(t, mode, 1, from, txt_AnnounceLength(t, from, pos ? count + 1 : count), 0);
    } else {
        // Starting from pos - 1 includes the preceding paragraph when pos is the first position of
        // its own. The range runs to the end of the last paragraph, both ends included: from 20 to
        // 44 gives 25 units.
        int32_t from = txt_ParagraphStart(t, pos ? pos - 1 : 0);
        // Every paragraph from the one at pos to the one at pos + count
        // changed (count 0: the paragraph at pos alone).
        int32_t to = txt_ParagraphEnd(t, std::min(pos + count, t->length - 1));
        txt_AnnounceChange(t, mode, 2, from, txt_AnnounceLength(t, from, to - from + 1), 0);
    }
    t->modified = 1;
}

// ---- files and fonts ---------------------------------------------------------------------
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include <string>

// Inserts what follows the current position of fd. Returns the number of units the file was
// converted to, 0 for an empty rest, -1 if fd cannot be examined, or QXDR_ERR_NOMEM.
int32_t txt_InsertFile(TextRecord* t, int32_t pos, int fd, int inherit) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return -1;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) at = 0;
    std::string bytes;
    char buf[4096];
    try {
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            bytes.append(buf, size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return QXDR_ERR_NOMEM;
    }
    // Converted in one piece after reading, so a character whose bytes fall into two reads of 4096
    // is not torn apart.
    GlxChar* chars = glx_StringTryFromNativeN(bytes.data(), bytes.size());
    if (!chars) return QXDR_ERR_NOMEM;
    int32_t n = int32_t(glx_StringLength(chars));
    int32_t inserted = n > 0 ? txt_Insert(t, pos, chars, n, inherit, 0) : 0;
    glx_StringFree(chars);
    return inserted == QXDR_ERR_NOMEM ? inserted : n;
}

// Writes each unit as two bytes, low byte first, without a byte order mark: 0x0041 becomes 41 00.
// The count is cut to what the text holds. Returns units, not bytes, or -1 on failure, when part
// of the range may already have been written.
int32_t txt_WriteRange(TextRecord* t, int32_t pos, int32_t count, int fd) {
    if (pos < 0 || pos > t->length) return -1;
    if (count > t->length - pos) count = t->length - pos;
    if (count < 0) count = 0;
    // With the gap in front, the characters lie together behind it, so one pointer past gap_length
    // reaches the whole range.
    txt_MoveGap(t, 0);
    std::string out;
    const GlxChar* c = t->buffer + t->gap_length + pos;
    try {
        // Reserving the full size here means that the appends below need no memory and cannot
        // throw outside the try block.
        out.reserve(size_t(count) * 2);
    } catch (const std::bad_alloc&) {
        return QXDR_ERR_NOMEM;
    }
    for (int32_t i = 0; i < count; i++) {
        out.push_back(char(c[i] & 0xFF));
        out.push_back(char(c[i] >> 8));
    }
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    while (done < out.size()) {
        ssize_t w = ::write(fd, out.data() + done, out.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        done += size_t(w);
    }
    return count;
}

// The list receives pointers to the fonts inside the runs, not copies, so its entries are good
// only as long as those runs exist and must not be freed through the list.
int txt_CollectFonts(TextRecord* t, Ll2List* list, int (*compare)(const FontDesc*, const FontDesc*)) {
    bool failed = false;
    auto add = [&](FontDesc* d) {
        // Compared with everything in the list, including what the caller had put there before.
        // Without a compare function duplicates are kept.
        for (Ll2Node* n = list->head; n; n = n->next)
            if (compare && compare(static_cast<FontDesc*>(n->data), d) == 0) return;
        if (!ll2_append(list, d)) failed = true;
    };
    // If no character run starts at position 0, the beginning of the text has no attributes of its
    // own and the built-in font is listed for it first.
    TextRun* first = txt_RunAt(t, txt_BufPos(t, 0), TXT_RUN_CHAR);
    if (!first || txt_LogicalPos(t, first->position) != 0)
        add(const_cast<FontDesc*>(&txt_BuiltinCharAttrs()->font));
    // Stops at the first failed append; fonts added up to then remain in the list.
    for (TextRun* r = t->run_head; r && !failed; r = r->next)
        if (r->kind == TXT_RUN_CHAR) add(&static_cast<CharAttrs*>(r->attrs)->font);
    return failed ? QXDR_ERR_NOMEM : 0;
}
