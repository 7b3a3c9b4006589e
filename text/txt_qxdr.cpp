// txt_qxdr.cpp - serialisation of the text engine's records: font
// descriptions (7), character attributes (8), paragraph attributes (10),
// run lists (12), text records (13) and text clips (32), each in the
// three directions of a QxdrStream.
//
// Decoded texts are checked before they are handed on: the characters end
// with the final newline, runs stand in order inside the text with at most
// one run of a kind per position, the final newline carries a paragraph
// run, and every character and paragraph run has its attributes.  A text
// that fails the check gives QXDR_ERR_TYPE and is freed by the reference's clean-up.
//
// Encoding writes the characters of texts and font names, with the words
// around them, through a small block buffer (WireOut) instead of one
// primitive call a character: the same bytes as the serialiser's counted
// text (present byte, byte count, big-endian 16-bit characters), written
// in a few calls.
//
// A run's attribute record is owned by its run alone: every run gets its
// own copy when it is made, copied or read, and the reader refuses a
// back-reference to one (a run's or a style sheet's reference must bring
// a new record, and only those two coders accept a record of this kind).
// So no later reference of a stream can name it, and the encoder writes
// it in place without entering its address in the stream's id tables: it
// only takes the record's id (TxtWireOut::new_owned), so every id written
// after it is the one the reference coder would give.  The same holds for
// the records inside it (a shadow, the colours of paragraph attributes).
// The bytes are those of qxdr_reference for every file a reader accepts.
//
// The kit allocator raises when memory runs out; these coders never let
// that escape.  Every allocation made here (and every kit call that
// allocates) runs inside a guard and a failure gives -2 (memory), with
// what was read so far left in the record for the stream's free pass.
#include <algorithm>
#include <cstring>
#include "core/bytes.h"
#include "text/txt_record.h"
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "core/qxdr_kit.h"
#include "text/txt_wire.h"
#include "kit/glx.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))
#define TRY(expr) QXDR_TRY("qxdr", (expr))

enum : uint32_t { TXT_VERSION_0_9_71 = 0x00090047u, TXT_VERSION_1_0_12 = 0x0100000Cu,
                  TXT_VERSION_1_0_13 = 0x0100000Du };

// ---- block writing of encoded words -------------------------------------------
namespace {
using WireOut = TxtWireOut;   // see text/txt_wire.h

// Record 7 in full, as qxdr_fontdesc encodes it: code, the name as a kit
// string, style and size.
void txt_FontDescWords(WireOut& out, const FontDesc* d) {
    const GlxChar* name = d->kept_name ? d->kept_name : (d->face ? d->face->menu_name : nullptr);
    out.u32(QXDR_TC_FONTDESC);
    out.u32(QXDR_TC_KIT_STRING);
    out.counted(name, uint32_t(glx_StringLength(name)));
    out.u32(d->style);
    out.u32(d->size);
}

// A colour reference of paragraph attributes: the colour belongs to its
// attributes alone (pres_QxdrColorRef refuses a back-reference, and every
// copy of the attributes copies it), so it is written in place as a new
// owned record.
int txt_ColorRefWords(WireOut& out, ColorValue** c) {
    if (!*c) {
        out.null_ref();
        return 0;
    }
    out.new_owned();
    out.color(**c);
    return out.status;
}
}  // namespace

// ---- record 7: font description ----------------------------------------------
int qxdr_fontdesc(QxdrStream* s, FontDesc* d) {
    if (s->dir == QXDR_ENCODE) {
        WireOut out(s);
        txt_FontDescWords(out, d);
        TRY(out.flush());
        return 0;
    }
    TRY(qxdr_type_code(s, QXDR_TC_FONTDESC));
    if (s->dir == QXDR_FREE) {
        glx_StringFree(d->kept_name);
        d->kept_name = nullptr;
        return 0;
    }
    GlxChar* name = nullptr;
    TRY(qxdr_kit_string(s, &name));
    int32_t style = 0, size = 18;
    int st = qxdr_enum(s, &style);
    if (st == 0) st = qxdr_int(s, &size);
    if (st != 0) {
        glx_StringFree(name);
        return FAIL(st);
    }
    // Finding the face may make one (a name not met before) and allocate.
    FontFace* face = nullptr;
    bool is_default = false;
    if (!glx_Guard([&] {
            face = font_FaceForName(name);
            is_default = face == font_DefaultFace();
        }) || !face) {
        glx_StringFree(name);
        return FAIL(QXDR_ERR_NOMEM);
    }
    font_DescInit(face, d);
    font_DescSetStyle(d, uint32_t(style));
    font_DescSetSize(d, uint32_t(size));
    if (is_default && name) d->kept_name = name;
    else glx_StringFree(name);
    return 0;
}

// ---- record 8: character attributes ----------------------------------------------
static int qxdr_shadow(QxdrStream* s, void* v) {
    auto* sh = static_cast<ShadowRecord*>(v);
    TRY(qxdr_u_int(s, &sh->dx));
    TRY(qxdr_u_int(s, &sh->dy));
    TRY(pres_QxdrColor(s, &sh->color));
    return 0;
}

static uint32_t txt_FlagsToWire(uint32_t f) {
    uint32_t w = 0;
    if (f & TXT_UNDERLINE) w |= 1;
    if (f & TXT_STRIKE) w |= 2;
    if ((f & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUB) w |= 4;
    if ((f & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUPER) w |= 8;
    if (f & TXT_MARKER_A) w |= 16;
    if (f & TXT_MARKER_B) w |= 32;
    if (f & TXT_NO_COLOR) w |= 64;
    return w;
}

static uint32_t txt_FlagsFromWire(uint32_t w) {
    uint32_t f = 0;
    if (w & 1) f |= TXT_UNDERLINE;
    if (w & 2) f |= TXT_STRIKE;
    if (w & 4) f |= TXT_SCRIPT_SUB;
    else if (w & 8) f |= TXT_SCRIPT_SUPER;
    if (w & 16) f |= TXT_MARKER_A;
    if (w & 32) f |= TXT_MARKER_B;
    if (w & 64) f |= TXT_NO_COLOR;
    return f;
}

// Encode: the words go into the caller's block, the shadow in place.
static int txt_CharAttrWords(WireOut& out, CharAttrs* a) {
    out.u32(QXDR_TC_CHARATTR);
    txt_FontDescWords(out, &a->font);
    out.f32(a->ascent);
    if (!a->shadow) {
        out.null_ref();
    } else {
        // The shadow belongs to its attributes alone (the reader refuses a
        // back-reference; every copy copies it): a new owned record.
        out.new_owned();
        out.u32(a->shadow->dx);
        out.u32(a->shadow->dy);
        out.color(a->shadow->color);
    }
    out.u32(txt_FlagsToWire(a->flags));
    if (!(a->flags & TXT_NO_COLOR)) out.color(a->color);
    return out.status;
}

static int qxdr_charattr_encode(QxdrStream* s, CharAttrs* a) {
    WireOut out(s);
    TRY(txt_CharAttrWords(out, a));
    TRY(out.flush());
    return 0;
}

int qxdr_charattr(QxdrStream* s, CharAttrs* a) {
    if (s->dir == QXDR_ENCODE) return qxdr_charattr_encode(s, a);
    TRY(qxdr_type_code(s, QXDR_TC_CHARATTR));
    TRY(qxdr_fontdesc(s, &a->font));
    TRY(qxdr_float(s, &a->ascent));
    uint32_t before = s->next_id;
    TRY(qxdr_reference(s, reinterpret_cast<void**>(&a->shadow), sizeof(ShadowRecord), qxdr_shadow));
    if (s->dir == QXDR_DECODE && a->shadow && s->next_id == before) {
        a->shadow = nullptr;             // the shadow is owned: no back-references
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    if (s->dir == QXDR_FREE) return 0;
    int32_t wire = int32_t(txt_FlagsToWire(a->flags));
    TRY(qxdr_int(s, &wire));
    if (s->dir == QXDR_DECODE) a->flags = txt_FlagsFromWire(uint32_t(wire));
    if (!(a->flags & TXT_NO_COLOR)) TRY(pres_QxdrColor(s, &a->color));
    return 0;
}

static int qxdr_charattr_coder(QxdrStream* s, void* v) {
    return qxdr_charattr(s, static_cast<CharAttrs*>(v));
}

int qxdr_charattr_ref(QxdrStream* s, CharAttrs** a) {
    return qxdr_reference(s, reinterpret_cast<void**>(a), sizeof(CharAttrs), qxdr_charattr_coder);
}

// ---- record 10: paragraph attributes ------------------------------------------------
// Encode: the words go into the caller's block, colours through their coder.
static int txt_ParaAttrWords(WireOut& out, ParaAttrs* a) {
    if ((a->ghost && a->ghost_length < 0) || (a->label && a->label_length < 0)) return FAIL(QXDR_ERR_BOUND);
    out.u32(QXDR_TC_PARAATTR);
    for (float f : {a->first_indent, a->left_indent, a->right_indent, a->space_above, a->space_below,
                    a->line_spacing, a->bullet_tab})
        out.f32(f);
    out.u32(uint32_t(a->level));
    // A copy without its local placeholder writes an absent text.
    out.counted(a->ghost, a->ghost ? uint32_t(a->ghost_length) : 0);
    TRY(txt_ColorRefWords(out, &a->ghost_color));
    out.u32(uint32_t(a->ghost_local));
    out.counted(a->label, a->label ? uint32_t(a->label_length) : 0);
    TRY(txt_ColorRefWords(out, &a->label_color));
    txt_FontDescWords(out, &a->label_font);
    out.u32(uint32_t(a->justification));
    out.u32(uint32_t(a->asian_breaking));
    return out.status;
}

static int qxdr_paraattr_encode(QxdrStream* s, ParaAttrs* a) {
    WireOut out(s);
    TRY(txt_ParaAttrWords(out, a));
    TRY(out.flush());
    return 0;
}

int qxdr_paraattr(QxdrStream* s, ParaAttrs* a) {
    if (s->dir == QXDR_ENCODE) return qxdr_paraattr_encode(s, a);
    TRY(qxdr_type_code(s, QXDR_TC_PARAATTR));
    float* floats[7] = {&a->first_indent, &a->left_indent, &a->right_indent, &a->space_above,
                        &a->space_below, &a->line_spacing, &a->bullet_tab};
    for (float* f : floats) TRY(qxdr_float(s, f));
    TRY(qxdr_int(s, &a->level));
    if (s->dir == QXDR_ENCODE && !a->ghost) {
        int32_t zero = 0;            // a copy without its local placeholder
        TRY(qxdr_wide_chars(s, &a->ghost, &zero));
    } else {
        TRY(qxdr_wide_chars(s, &a->ghost, &a->ghost_length));
    }
    TRY(pres_QxdrColorRef(s, &a->ghost_color));
    TRY(qxdr_int(s, &a->ghost_local));
    TRY(qxdr_wide_chars(s, &a->label, &a->label_length));
    TRY(pres_QxdrColorRef(s, &a->label_color));
    TRY(qxdr_fontdesc(s, &a->label_font));
    TRY(qxdr_enum(s, &a->justification));
    if (s->dir == QXDR_ENCODE || (s->dir == QXDR_DECODE && s->version >= TXT_VERSION_1_0_13))
        TRY(qxdr_enum(s, &a->asian_breaking));
    if (s->dir == QXDR_DECODE && (a->justification < 0 || a->justification > 3)) a->justification = 0;
    return 0;
}

static int qxdr_paraattr_coder(QxdrStream* s, void* v) {
    return qxdr_paraattr(s, static_cast<ParaAttrs*>(v));
}

int qxdr_paraattr_ref(QxdrStream* s, ParaAttrs** a) {
    return qxdr_reference(s, reinterpret_cast<void**>(a), sizeof(ParaAttrs), qxdr_paraattr_coder);
}

// ---- record 12: run list --------------------------------------------------------------
static void txt_FreeRunList(TextRecord* t) {
    for (TextRun* r = t->run_head; r;) {
        TextRun* n = r->next;
        r->next = r->prev = nullptr;
        // Attributes are shared records of the stream: freed by the
        // reference coders, not here, while a decode is unwound.
        glx_MemFree(r);
        r = n;
    }
    t->run_head = t->run_tail = nullptr;
    t->run_count = 0;
    t->cursor = nullptr;
}

// Encode: each run's code, kind, attributes and position go into the
// caller's block.  A run's attribute record is written in place as a new
// shared record (the seen flag 0, then its fields) under an id taken but
// not entered (see the head of this file).
static int qxdr_text_run_encode(WireOut& out, TextRecord* t) {
    out.u32(QXDR_TC_ATTR_RUN);
    out.u32(uint32_t(t->run_count));
    for (TextRun* r = t->run_head; r; r = r->next) {
        out.u32(QXDR_TC_ATTR_RUN);
        out.u32(uint32_t(r->kind));
        if (r->kind == TXT_RUN_CHAR || r->kind == TXT_RUN_PARA) {
            if (!r->attrs) {
                out.null_ref();
            } else {
                out.new_owned();
                if (r->kind == TXT_RUN_CHAR)
                    TRY(txt_CharAttrWords(out, static_cast<CharAttrs*>(r->attrs)));
                else
                    TRY(txt_ParaAttrWords(out, static_cast<ParaAttrs*>(r->attrs)));
            }
        }
        out.u32(uint32_t(txt_LogicalPos(t, r->position)));
    }
    return out.status;
}

static int qxdr_text_run(QxdrStream* s, TextRecord* t) {
    TRY(qxdr_type_code(s, QXDR_TC_ATTR_RUN));
    if (s->dir == QXDR_FREE) {
        for (TextRun* r = t->run_head; r; r = r->next) {
            if (r->kind == TXT_RUN_CHAR)
                TRY(qxdr_charattr_ref(s, reinterpret_cast<CharAttrs**>(&r->attrs)));
            else if (r->kind == TXT_RUN_PARA)
                TRY(qxdr_paraattr_ref(s, reinterpret_cast<ParaAttrs**>(&r->attrs)));
        }
        txt_FreeRunList(t);
        return 0;
    }
    int32_t count = t->run_count;
    TRY(qxdr_int(s, &count));
    // Decode: every run takes at least 12 bytes, so the file bounds the count.
    if (count < 0 || !qxdr_can_hold(s, uint64_t(count) * 12u))
        return FAIL(QXDR_ERR_BOUND);
    t->run_head = t->run_tail = nullptr;
    t->run_count = 0;
    for (int32_t i = 0; i < count; i++) {
        TRY(qxdr_type_code(s, QXDR_TC_ATTR_RUN));
        auto* r = static_cast<TextRun*>(glx_MemTryAllocZeroed(sizeof(TextRun)));
        if (!r) return FAIL(QXDR_ERR_NOMEM);
        r->prev = t->run_tail;
        if (t->run_tail) t->run_tail->next = r; else t->run_head = r;
        t->run_tail = r;
        t->run_count++;
        TRY(qxdr_enum(s, &r->kind));
        if (r->kind < TXT_RUN_CHAR || r->kind > TXT_RUN_MARK_B)
            return FAIL(QXDR_ERR_TYPE);
        // Every run owns its attributes: a back-reference to a record met
        // before (another run's, or any other shared record) is damage.
        uint32_t ids_before = s->next_id;
        if (r->kind == TXT_RUN_CHAR)
            TRY(qxdr_charattr_ref(s, reinterpret_cast<CharAttrs**>(&r->attrs)));
        else if (r->kind == TXT_RUN_PARA)
            TRY(qxdr_paraattr_ref(s, reinterpret_cast<ParaAttrs**>(&r->attrs)));
        if ((r->kind == TXT_RUN_CHAR || r->kind == TXT_RUN_PARA) && s->next_id == ids_before) {
            r->attrs = nullptr;
            return FAIL(QXDR_ERR_RECORD_ID);
        }
        int32_t pos = 0;
        TRY(qxdr_int(s, &pos));
        if (pos < 0) return FAIL(QXDR_ERR_TYPE);
        r->position = txt_BufPos(t, pos);
    }
    return 0;
}

// ---- record 13: text record ----------------------------------------------------------------
int txt_CheckRecord(const TextRecord* t) {
    if (!t->buffer || t->length < 1 || t->gap_length != 0) return FAIL(QXDR_ERR_TYPE);
    if (t->buffer[t->length - 1] != u'\n') return FAIL(QXDR_ERR_TYPE);
    int32_t count = 0;
    const TextRun* prev = nullptr;
    bool final_para = false;
    for (const TextRun* r = t->run_head; r; r = r->next, count++) {
        if (r->position >= uint32_t(t->length)) return FAIL(QXDR_ERR_TYPE);
        if (r->kind < TXT_RUN_CHAR || r->kind > TXT_RUN_MARK_B) return FAIL(QXDR_ERR_TYPE);
        if ((r->kind == TXT_RUN_CHAR || r->kind == TXT_RUN_PARA) && !r->attrs) return FAIL(QXDR_ERR_TYPE);
        for (const TextRun* q = prev; q && q->position == r->position; q = q->prev)
            if (q->kind == r->kind) return FAIL(QXDR_ERR_TYPE);
        if (prev && prev->position > r->position) return FAIL(QXDR_ERR_TYPE);
        if (r->kind == TXT_RUN_PARA && r->position == uint32_t(t->length - 1)) final_para = true;
        prev = r;
    }
    if (count != t->run_count || !final_para) return FAIL(QXDR_ERR_TYPE);
    return 0;
}

int qxdr_text(QxdrStream* s, TextRecord* t) {
    if (s->dir != QXDR_ENCODE) TRY(qxdr_type_code(s, QXDR_TC_TEXT));
    if (s->dir == QXDR_FREE) {
        txt_Forget(t);
        glx_MemFree(t->buffer);
        t->buffer = nullptr;
        return qxdr_text_run(s, t);
    }
    if (s->dir == QXDR_ENCODE) {
        if (t->length < 0) return FAIL(QXDR_ERR_BOUND);
        // The whole record (code, characters, runs and their attributes)
        // goes out through one block.
        WireOut out(s);
        out.u32(QXDR_TC_TEXT);
        if (!t->buffer) {
            out.u8(0);
        } else {
            // The characters on both sides of the gap, which stays where it is.
            uint32_t before = uint32_t(std::min(t->gap_start, t->length));
            out.u8(1);
            out.u32(uint32_t(t->length) * 2);
            out.characters(t->buffer, before);
            out.characters(t->buffer + before + t->gap_length, uint32_t(t->length) - before);
        }
        out.u8(t->vertical ? 1 : 0);
        TRY(qxdr_text_run_encode(out, t));
        TRY(out.flush());
        return 0;
    }
    GlxChar* chars = nullptr;
    int32_t len = 0;
    TRY(qxdr_wide_chars(s, &chars, &len));
    t->buffer = chars;
    t->capacity = t->gap_start = t->length = chars ? len : 0;
    t->gap_length = 0;
    t->modified = 1;
    t->sel_anchor = -1;
    t->sel_end = 0;
    t->sel_unit = 0;
    t->cursor = nullptr;
    if (s->version >= TXT_VERSION_1_0_12) TRY(qxdr_bool(s, &t->vertical));
    if (s->version < TXT_VERSION_0_9_71) {
        // Old files carry a colour and a font for the whole text; the run
        // list that follows decides the attributes, so both are dropped.
        ColorValue c{};
        FontDesc f{};
        TRY(pres_QxdrColor(s, &c));
        int st = qxdr_fontdesc(s, &f);
        glx_StringFree(f.kept_name);
        if (st) return FAIL(st);
    }
    TRY(qxdr_text_run(s, t));
    if (txt_CheckRecord(t) != 0) return FAIL(QXDR_ERR_TYPE);
    if (txt_Remember(t) != 0) return FAIL(QXDR_ERR_NOMEM);
    return 0;
}

static int qxdr_text_coder(QxdrStream* s, void* v) { return qxdr_text(s, static_cast<TextRecord*>(v)); }

// A back-reference must name a text: an id of another kind of record (a
// scene, a chart) read as a text would be misused.
int qxdr_text_ref(QxdrStream* s, TextRecord** t) {
    uint32_t ids_before = s->next_id;
    TRY(qxdr_reference(s, reinterpret_cast<void**>(t), sizeof(TextRecord), qxdr_text_coder));
    if (s->dir == QXDR_DECODE && *t && s->next_id == ids_before && !txt_IsLive(*t)) {
        *t = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

int qxdr_text_owned_ref(QxdrStream* s, TextRecord** t) {
    uint32_t ids_before = s->next_id;
    TRY(qxdr_reference(s, reinterpret_cast<void**>(t), sizeof(TextRecord), qxdr_text_coder));
    if (s->dir == QXDR_DECODE && *t && s->next_id == ids_before) {
        *t = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}


// ---- record 32: text clip --------------------------------------------------------------
// The clip's characters and its run list, positions as they stand
// (relative to the clip's start): the run list is coded as that of a text
// without a gap.  A decoded clip is checked as a text is: runs in order
// inside the clip, every character and paragraph run with its
// attributes; one that fails gives QXDR_ERR_TYPE and is emptied.
namespace {
TextRecord clip_shim(const TextClip* c) {
    TextRecord t{};
    t.length = t.capacity = t.gap_start = c->count;
    t.gap_length = 0;
    t.run_head = c->run_head;
    t.run_tail = c->run_tail;
    t.run_count = c->run_count;
    return t;
}

void clip_empty(TextClip* c) {
    for (TextRun* r = c->run_head; r;) {
        TextRun* n = r->next;
        txt_RunFree(r);
        r = n;
    }
    c->run_head = c->run_tail = nullptr;
    c->run_count = 0;
    glx_MemFree(c->chars);
    c->chars = nullptr;
    c->count = 0;
}

bool clip_sound(const TextClip* c) {
    uint32_t at = 0;
    for (const TextRun* r = c->run_head; r; r = r->next) {
        if (r->position >= uint32_t(c->count) || r->position < at) return false;
        if ((r->kind == TXT_RUN_CHAR || r->kind == TXT_RUN_PARA) && !r->attrs) return false;
        at = r->position;
    }
    return true;
}
}  // namespace

int qxdr_text_clip(QxdrStream* s, TextClip* c) {
    if (s->dir == QXDR_ENCODE) {
        if (c->count < 0) return FAIL(QXDR_ERR_BOUND);
        WireOut out(s);
        out.u32(QXDR_TC_TEXT_CLIP);
        if (!c->chars) {
            out.u8(0);
        } else {
            out.u8(1);
            out.u32(uint32_t(c->count) * 2);
            out.characters(c->chars, uint32_t(c->count));
        }
        TextRecord t = clip_shim(c);
        TRY(qxdr_text_run_encode(out, &t));
        TRY(out.flush());
        return 0;
    }
    TRY(qxdr_type_code(s, QXDR_TC_TEXT_CLIP));
    if (s->dir == QXDR_FREE) {
        TextRecord t = clip_shim(c);
        int st = qxdr_text_run(s, &t);
        c->run_head = c->run_tail = nullptr;
        c->run_count = 0;
        glx_MemFree(c->chars);
        c->chars = nullptr;
        c->count = 0;
        return st;
    }
    c->chars = nullptr;
    c->count = 0;
    c->run_head = c->run_tail = nullptr;
    c->run_count = 0;
    int st = qxdr_wide_chars(s, &c->chars, &c->count);
    if (st == 0 && !c->chars) c->count = 0;
    TextRecord t = clip_shim(c);
    if (st == 0) st = qxdr_text_run(s, &t);
    c->run_head = t.run_head;
    c->run_tail = t.run_tail;
    c->run_count = t.run_count;
    if (st == 0 && !clip_sound(c)) st = QXDR_ERR_TYPE;
    if (st != 0) {
        clip_empty(c);
        return FAIL(st);
    }
    return 0;
}
