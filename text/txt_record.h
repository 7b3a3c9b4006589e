// txt_record.h - the text record: 16-bit characters in a gap buffer with
// character and paragraph attribute runs.
//
// Every text of the system (scene titles, bullets, chart labels, text
// objects) is a TextRecord.  Invariants kept by every operation:
//   - the text ends with a newline (the final newline), never deleted;
//   - runs are sorted by buffer position, at most one run of each kind at
//     a position; a character run applies up to the next character run; a
//     paragraph run sits on the newline that ends its paragraph, and the
//     final newline always carries one;
//   - runs store buffer positions; every gap move shifts the runs it moves
//     past, so a run's logical position never changes by a gap move.
// Positions are checked: an insertion position lies in 0..length - 1 (the
// final newline stays last); a delete, attribute or lookup position lies
// in 0..length - 1, and a count reaching past the text is shortened.  An
// insertion at a bad position returns -1 and changes nothing; an
// attribute change at one does nothing.
// Changes announce category 9 (codes 28/29) by mode: 0 and 1 announce and
// set `modified`, 2 is silent.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx_string.h"
#include "text/font_desc.h"
#include "text/txt_color.h"
#include "core/qxdr.h"

struct UndoJournal;

enum { TXT_EVT_CHANGE_CATEGORY = 9, TXT_EVT_SELECT_CATEGORY = 10,
       TXT_EVT_CHANGED = 28, TXT_EVT_CHANGED_QUIET = 29,
       TXT_EVT_SELECTION_CLEARED = 32, TXT_EVT_SELECTION_SET = 33 };

enum { TXT_RUN_CHAR = 0, TXT_RUN_PARA = 1, TXT_RUN_MARK_A = 2, TXT_RUN_MARK_B = 3 };

// Character attribute flag bits (memory order).
enum {
    TXT_SCRIPT_MASK = 0x3, TXT_SCRIPT_SUB = 1, TXT_SCRIPT_SUPER = 2,
    TXT_UNDERLINE = 0x4, TXT_STRIKE = 0x8, TXT_NO_COLOR = 0x10,
    TXT_MARKER_A = 0x20, TXT_MARKER_B = 0x40, TXT_FLAG_BITS = 0x7F,
};

struct ShadowRecord {
    uint32_t   dx, dy;
    ColorValue color;
};

struct CharAttrs {
    ColorValue    color;
    FontDesc      font;
    float         ascent;
    ShadowRecord* shadow;      // owned or null
    uint32_t      flags;
};

struct ParaAttrs {
    float     first_indent, left_indent, right_indent;
    float     space_above, space_below, line_spacing, bullet_tab;
    int32_t   level;
    GlxChar*  ghost;           // placeholder text (owned, counted)
    int32_t   ghost_length;
    ColorValue* ghost_color;   // owned or null
    int32_t   ghost_local;
    GlxChar*  label;           // bullet label (owned, counted)
    int32_t   label_length;
    ColorValue* label_color;   // owned or null
    FontDesc  label_font;
    int32_t   justification;   // 0 left, 1 right, 2 centre, 3 full
    int32_t   asian_breaking;
    int32_t   spare[3];
};

struct TextRun {
    TextRun* next;
    TextRun* prev;
    int32_t  kind;
    uint32_t position;         // buffer position
    void*    attrs;            // CharAttrs* (kind 0), ParaAttrs* (kind 1), null
};

struct TextRecord {
    GlxChar* buffer;
    int32_t  capacity;
    int32_t  gap_start;
    int32_t  gap_length;
    int32_t  length;
    int32_t  modified;
    int32_t  vertical;
    int32_t  sel_anchor;
    int32_t  sel_end;
    int32_t  sel_unit;
    TextRun* run_head;
    TextRun* run_tail;
    int32_t  run_count;
    TextRun* cursor;
};

struct TextChange {
    int32_t kind;              // 0 whole text, 1 paragraph attributes, 2 characters
    int32_t from;
    int32_t length;
    int32_t delta;
};

// ---- construction ----------------------------------------------------------
// Memory comes only through the kit's non-raising calls: a constructor
// gives null and an operation QXDR_ERR_NOMEM when it runs out, having
// freed what it made and left the text as it was.
TextRecord* txt_New();                       // null when memory runs out
int         txt_Init(TextRecord* t);         // 0 or QXDR_ERR_NOMEM (t then holds nothing)
void        txt_Free(TextRecord* t);
int         txt_Clear(TextRecord* t);        // 0 or QXDR_ERR_NOMEM (t unchanged)
void        txt_FreeRuns(TextRecord* t);
TextRecord* txt_CopyText(const TextRecord* t);   // null when memory runs out
// Exchanges the whole contents of two texts (characters and every run),
// each record keeping its place; the selections are cleared.  Doing it
// twice gives both texts back exactly.  Needs no memory, so it cannot
// fail.  Mode as for the edits: both texts announce a whole-text change.
void        txt_SwapContents(TextRecord* a, TextRecord* b, int mode);
const GlxChar* txt_GetChars(TextRecord* t, int32_t pos, int32_t count);

// ---- editing ---------------------------------------------------------------
// Insertions give the count inserted, -1 for a bad position or
// QXDR_ERR_NOMEM; txt_InsertRun gives null when memory runs out.
int32_t  txt_Insert(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                    int inherit, int mode);
int32_t  txt_InsertString(TextRecord* t, int32_t pos, const GlxChar* s, int inherit, int mode);
int32_t  txt_Delete(TextRecord* t, int32_t pos, int32_t count, int mode);
void     txt_DeleteBetween(TextRecord* t, int32_t a, int32_t b);
TextRun* txt_InsertRun(TextRecord* t, int32_t pos, int32_t kind, int mode);

// ---- lookups ---------------------------------------------------------------
// The character attributes in effect at pos: always the live attributes of
// the character run in effect there (changing them changes that run from
// its start), or, for a text without one, the built-in defaults in a
// process-wide record that every such call resets.  A position outside the
// text is taken as the nearest inside it.
CharAttrs* txt_CharAttrsAt(TextRecord* t, int32_t pos, TextRun** out_run);
ParaAttrs* txt_ParaAttrsAt(TextRecord* t, int32_t pos, TextRun** out_run);
int32_t    txt_NextCharRunStart(TextRecord* t, int32_t pos);
int32_t    txt_ParagraphStart(TextRecord* t, int32_t pos);
int32_t    txt_ParagraphEnd(TextRecord* t, int32_t pos);
int32_t    txt_WordStart(TextRecord* t, int32_t pos);
int32_t    txt_WordEnd(TextRecord* t, int32_t pos);
TextRun*   txt_RunFrom(TextRecord* t, uint32_t bufpos, int32_t kind);
TextRun*   txt_RunAt(TextRecord* t, uint32_t bufpos, int32_t kind);
uint32_t   txt_BufPos(const TextRecord* t, int32_t pos);     // logical -> buffer
int32_t    txt_LogicalPos(const TextRecord* t, uint32_t bufpos);

// ---- selection ---------------------------------------------------------------
void txt_SetSelection(TextRecord* t, int32_t anchor, int32_t end);
void txt_ClearSelection(TextRecord* t);

// ---- undo --------------------------------------------------------------------
// 0, or QXDR_ERR_NOMEM (nothing pushed, the text unchanged and still
// marked modified).
int txt_UndoSnapshot(TextRecord* t, UndoJournal* journal, int close_group);

// ---- run list maintenance ------------------------------------------------------
void     txt_MoveGap(TextRecord* t, int32_t pos);
int      txt_GrowGap(TextRecord* t, int32_t n);   // 0 or QXDR_ERR_NOMEM (unchanged)
void     txt_ShiftRuns(TextRecord* t, uint32_t lo, uint32_t hi, int32_t delta);
void     txt_LinkRun(TextRecord* t, TextRun* run);
void     txt_UnlinkRun(TextRecord* t, TextRun* run);
void     txt_RemoveRun(TextRecord* t, TextRun* run);
int      txt_MoveRun(TextRecord* t, TextRun* run, int32_t pos);
TextRun* txt_RunCopy(const TextRun* run);   // null when memory runs out
void     txt_RunFree(TextRun* run);

// ---- attributes (character and paragraph) ---------------------------------------
const CharAttrs* txt_BuiltinCharAttrs();
const ParaAttrs* txt_BuiltinParaAttrs();
// Defaults for new texts (the current style sheet's); set by the model.
typedef void (*TxtDefaultsFunc)(const CharAttrs** ca, const ParaAttrs** pa);
void txt_SetDefaultsSource(TxtDefaultsFunc fn);

// Copies give 0 or QXDR_ERR_NOMEM; a failed copy leaves dst as it was.
int  txt_CharAttrsCopy(const CharAttrs* src, CharAttrs* dst, int merge);
void txt_CharAttrsFree(CharAttrs* a);
void txt_CharAttrsRelease(CharAttrs* a);   // what it owns, not the record
int  txt_ParaAttrsCopy(const ParaAttrs* src, ParaAttrs* dst);
void txt_ParaAttrsFree(ParaAttrs* a);
void txt_ParaAttrsRelease(ParaAttrs* a);

// Character setters over [pos, pos + count); count 0: up to the next run.
// 0, or QXDR_ERR_NOMEM with the text unchanged.
int  txt_SetCharAttrs(TextRecord* t, const CharAttrs* v, int32_t pos, int32_t count, int mode);
int  txt_SetFont(TextRecord* t, const FontDesc* v, int32_t pos, int32_t count, int mode);
int  txt_SetSize(TextRecord* t, uint32_t size, int32_t pos, int32_t count, int mode);
int  txt_SetColor(TextRecord* t, const ColorValue* v, int32_t pos, int32_t count, int mode);
int  txt_SetUnderline(TextRecord* t, int v, int32_t pos, int32_t count, int mode);
int  txt_SetStrikethru(TextRecord* t, int v, int32_t pos, int32_t count, int mode);
int  txt_SetScript(TextRecord* t, int v, int32_t pos, int32_t count, int mode);
int  txt_SetAscent(TextRecord* t, float v, int32_t pos, int32_t count, int mode);
int  txt_SetShadow(TextRecord* t, const ShadowRecord* v, int32_t pos, int32_t count, int mode);
int  txt_SetFace(TextRecord* t, FontFace* face, int32_t pos, int32_t count, int mode);
int  txt_SetStyle(TextRecord* t, uint32_t style, int32_t pos, int32_t count, int mode);
void txt_SetParaFormat(TextRecord* t, const ParaAttrs* v, int32_t pos, int32_t count, int mode);
// Files: insert the rest of an open file as native text (mode 0, the count
// read, or QXDR_ERR_NOMEM); write
// characters as 16-bit units, low byte first.  -1 when the file's status
// cannot be read.
int32_t txt_InsertFile(TextRecord* t, int32_t pos, int fd, int inherit);
// Writes the characters (two bytes each, low byte first) to fd; returns the
// count written, -1 when the write failed (a full device, a bad fd) or
// the position lies outside the text, QXDR_ERR_NOMEM when memory runs out.
int32_t txt_WriteRange(TextRecord* t, int32_t pos, int32_t count, int fd);
// Adds the font descriptions the text uses (pointers into its attributes)
// unless compare finds an equal one already listed (compare 0 = equal).
// 0, or QXDR_ERR_NOMEM when the list could not grow (the rest not added).
int  txt_CollectFonts(TextRecord* t, struct Ll2List* list, int (*compare)(const FontDesc*, const FontDesc*));
void txt_SetJustification(TextRecord* t, int32_t just, int32_t pos, int32_t count, int mode);
void txt_SetParaIndents(TextRecord* t, int32_t just, float left, float right, float first,
                        float above, float below, int32_t pos, int32_t count, int mode);
// Placeholder and bullet label: 0, or QXDR_ERR_NOMEM with the text unchanged.
int  txt_SetGhostText(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                      const ColorValue* color, int32_t local, int mode, int close_group);
int  bu_SetLabel(TextRecord* t, int32_t pos, const GlxChar* chars, int32_t count,
                 const ColorValue* color, const FontDesc* font, int mode, int close_group);

// ---- serialisation ------------------------------------------------------------------
int qxdr_fontdesc(QxdrStream* s, FontDesc* d);
int qxdr_charattr(QxdrStream* s, CharAttrs* a);
int qxdr_charattr_ref(QxdrStream* s, CharAttrs** a);
int qxdr_paraattr(QxdrStream* s, ParaAttrs* a);
int qxdr_paraattr_ref(QxdrStream* s, ParaAttrs** a);
int qxdr_text(QxdrStream* s, TextRecord* t);
int qxdr_text_ref(QxdrStream* s, TextRecord** t);
// Checks a decoded text: sorted runs inside the text, final newline and
// its paragraph run.  0 or -41.
int txt_CheckRecord(const TextRecord* t);
// The journal a text's undo snapshots go to: that of the presentation the
// text belongs to, as the presentation model tells (null: none is kept).
void txt_SetJournalSource(UndoJournal* (*fn)(const TextRecord* t));
// The text whose undo snapshot is being pushed, or null: what the push
// lets go of (a redo entry) must not free it.
TextRecord* txt_SnapshotTarget();
// A text reference that must be a new record (a text owned by the record
// that refers to it): a back-reference gives -31.
int qxdr_text_owned_ref(QxdrStream* s, TextRecord** t);
// Live texts of the process (made by txt_Init, txt_CopyText or a decode,
// until txt_Free): back-references are checked against them.
int  txt_IsLive(const TextRecord* t);
int  txt_Remember(const TextRecord* t);   // 0 or QXDR_ERR_NOMEM
void txt_Forget(const TextRecord* t);   // also: the journals' snapshots of t swap nothing after
