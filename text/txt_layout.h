// txt_layout.h - layout of a text into boxes, the text view, drawing, hit
// testing, PostScript text lines and incremental relayout.
//
// A TextView shows one TextRecord in a frame.  Its layout is a tree of
// TextBox records: the root group holds the lines (groups with line mark
// 1), a line holds units (glyph runs, blanks, or groups of glyph runs for
// a word whose attributes change, a word longer than 128 characters, or a
// bullet with the first word of its paragraph).  Coordinates are floats in
// points, y growing upward; every box is placed relative to its parent.
// Text positions are character indices (the buffer's gap excluded).
//
// Invariants: a line break never falls inside a unit; the units of a line
// cover consecutive positions; the root's lines cover the whole text; a
// layout is valid until the text's attributes change, and the view lays
// out again (fully or incrementally, with the same result) after every
// change.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/evt.h"
#include "core/ll2.h"
#include "text/font_driver.h"
#include "text/txt_record.h"

struct GlxMatrix;

enum {
    BOX_LINE_END = 0x1, BOX_PARA_END = 0x2, BOX_DISCARD = 0x4, BOX_VERTICAL = 0x8,
    BOX_PLACEHOLDER = 0x10, BOX_KIND_SHIFT = 5, BOX_KIND_MASK = 0xF << 5,
};
enum { BOX_GROUP = 0, BOX_GLYPHS = 1, BOX_BLANK = 3 };
enum { RUN_UNDERLINE = 1, RUN_STRIKE = 2, RUN_NO_COLOR = 4, RUN_BULLET = 8 };
// Glyph runs of a word hold at most this many characters.
enum { TXT_RUN_CHARS = 128 };

struct TextBox {
    float    width, ascent, descent, x, y;
    int32_t  first, last;
    uint32_t flags;
    // group
    Ll2List* children;
    int32_t  keep;
    int32_t  line_mark;
    // glyph run and blank
    GlxChar* chars;            // owned copy (glyph runs)
    int32_t  count;            // characters held (bullets and placeholders may be long)
    FontDesc font;
    ColorValue color;
    float    rise;
    ShadowRecord* shadow;      // not owned
    int32_t  keep_byte;
    uint32_t run_flags;
    // blank
    float    advance, full_height;
    GlxChar  mark;
};

// The box a list node holds.
inline TextBox* txt_NodeBox(Ll2Node* n) { return static_cast<TextBox*>(n->data); }

inline int txt_BoxKind(const TextBox* b) { return int((b->flags & BOX_KIND_MASK) >> BOX_KIND_SHIFT); }

// View flags.
enum {
    TV_CARET_DRAWN = 1u << 0, TV_OVERFLOW = 1u << 1, TV_ACTIVE = 1u << 2, TV_CARET_BLINKED = 1u << 3,
    TV_GROW = 1u << 4, TV_SHRINK = 1u << 5, TV_MARKS = 1u << 6, TV_DEFAULT_UNCOLORED = 1u << 7,
    TV_TRANSFORM = 1u << 8, TV_BACKGROUND = 1u << 9, TV_OWN_DEFAULT = 1u << 10, TV_CLIP = 1u << 11,
    TV_BLINK = 1u << 12, TV_OBJECT = 1u << 13, TV_PRINTING = 1u << 14, TV_OBJECT_FLAG = 1u << 15,
    TV_HIDDEN = 1u << 16, TV_FONT_OVERRIDE = 1u << 17, TV_COLOR_OVERRIDE = 1u << 18,
    TV_PARA_OVERRIDE = 1u << 19, TV_RISE_OVERRIDE = 1u << 20, TV_MARKER_B_SPLITS = 1u << 21,
    TV_NEWLINE_BLANK = 1u << 23, TV_UNDERLINE_OVERRIDE = 1u << 24, TV_STRIKE_OVERRIDE = 1u << 25,
    TV_SCRIPT_OVERRIDE = 1u << 26, TV_NO_SHADOWS = 1u << 28, TV_NO_BULLETS = 1u << 29,
};

struct TextView;
struct GlxInputEvent;
typedef int (*TxtInputHook)(TextView* view, const GlxInputEvent* event);

// While a layout reads one text (which does not change meanwhile), the
// paragraph and the character run last looked up are kept, so reading a
// paragraph's units does not walk the run list for every unit.  Each view
// keeps its own, so a layout that runs inside another reads its own text.
// Used only while depth > 0 (txt_ReadCacheBegin fills it in).
struct TextReadCache {
    int depth;
    const TextRecord* t;
    int32_t pstart, pend;             // the paragraph [pstart, pend]
    ParaAttrs* para;
    int32_t cfrom, cnext;             // the character run [cfrom, cnext)
    int32_t next;                     // the next run's start, or -1
    CharAttrs attrs;
};

struct TextView {
    TextRecord* text;
    int32_t  caret;
    int32_t  key_prefix;
    int32_t  affinity;
    CharAttrs* pending;        // owned or null
    uint32_t flags;
    int32_t  valign;           // 0 top, 1 bottom, 2 centre
    const GlxMatrix* transform;
    int16_t  clip[4];
    FontDesc* font_override;
    ColorValue color_override;
    ParaAttrs* para_override;  // owned
    float    rise_override;
    uint32_t char_flag_override;
    ColorValue background;
    ColorValue default_color;
    float    inset;
    void*    window_item;
    TextBox* layout;
    int32_t  sel_anchor, sel_end;
    int32_t  horizontal;
    float    frame_w, frame_h, frame_x, frame_y;
    TxtInputHook input;
    // When set, an area of the view (view space) that must be drawn again
    // on its window item (the caret's band, a changed selection, lines the
    // text moved or left) is handed to it: the owner draws that area
    // afresh, with whatever lies under the view.  Without it the area is
    // filled with the item's background and the view drawn over it.
    void (*repaint_area)(TextView* view, float x, float y, float w, float h);
    int32_t  last_relayout_full;   // 1 when the last change took the full layout
    int32_t  incremental_count;    // changes that took the incremental path
    EventHandler text_handlers[2];
    EventHandler focus_handlers[8];
    int32_t  focus_made;
    TextReadCache read_cache;      // the layout's look-ups while it reads (txt_ReadCacheBegin)
    TextView* live_prev;           // the text engine's list of the views alive (txt_ViewNew)
    TextView* live_next;
};

// ---- character classes ---------------------------------------------------------------
int txt_IsSidewaysChar(GlxChar ch);
int txt_IsClosingPunct(GlxChar ch);
int txt_IsOpeningPunct(GlxChar ch);
int txt_IsVerticalOffsetChar(GlxChar ch);

// ---- views ------------------------------------------------------------------------------
// Null when memory runs out.
TextView* txt_ViewNew(TextRecord* text, float x = 0, float y = 0, float w = 1, float h = 1);
void      txt_ViewFree(TextView* v);
// Every view drawn on `item` leaves it (no window item, nothing to repaint
// through): the item is going, and nothing may draw on it after.
void      txt_ViewsLeaveItem(const void* item);
// Moves the frame; relayout 1 lays the text out again.
void      txt_ViewMove(TextView* v, float x, float y, float w, float h, int announce, int caret,
                       int relayout);

// ---- layout -----------------------------------------------------------------------------
// The next unit from *pos; null at the end of the text, or null with
// *status QXDR_ERR_NOMEM when memory runs out.
TextBox* txt_NextWordBox(TextView* v, int32_t* pos, int32_t* bullet_done, int* status = nullptr);
// Null when memory runs out (nothing left behind).
Ll2List* txt_WordBoxes(TextView* v, int32_t start, int32_t count);
// Null when memory runs out, the units untouched.
TextBox* txt_BuildLine(TextView* v, int32_t* first_line, Ll2List* units, float length);
void     txt_JustifyLine(TextBox* line, const ParaAttrs* p, float avail, int forced);
void     txt_MeasureBox(TextBox* b);
// The largest rise, in points either way, that a text is laid out with:
// beyond any page.  The text attribute page refuses a larger one; one a
// text brings (read from a file) is laid out as this much.
constexpr float TXT_MAX_RISE = 32767.0f;
void     txt_ApplyScript(const FontDesc* src, int script, FontDesc* font, float* rise, TextBox* b);
// The font a view shows a run of characters in, before its script: the
// run's own font, or the view's font override (face, size and style) when
// the view has one.  The result holds no kept name.
void     txt_ViewRunFont(const TextView* v, const FontDesc* run, FontDesc* out);
// 0, or QXDR_ERR_NOMEM: txt_ViewLayout then keeps the view's old layout,
// txt_ViewRelayout (which drops it first) leaves the view without one.
int      txt_ViewLayout(TextView* v, int announce);
int      txt_ViewRelayout(TextView* v, int announce);
// Places the lines of a horizontal view's layout from the top of its frame
// and fits the frame to them (grow and shrink flags); what is left of the
// frame below the text.  Both layouts end here, so they agree exactly.
float    txt_PlaceLines(TextView* v, int announce);
void     txt_BoxFree(TextBox* b);
int      txt_BoxFreeItem(void* box, void* user);
void     txt_BoxClearKeep(TextBox* b);
TextBox* txt_BoxNew(int kind);   // null when memory runs out
// Brackets the reading of the view's unchanged text by its layout:
// paragraph and run look-ups are remembered inside, in the view (nested
// brackets of one view share them).
void     txt_ReadCacheBegin(TextView* v);
void     txt_ReadCacheEnd(TextView* v);

// ---- incremental relayout -----------------------------------------------------------------
// After a change of the view's text: lays out again, re-measuring only the
// paragraphs the change touches where the view allows it.
void txt_ViewTextChanged(TextView* v, const TextChange* change, int redraw);
int  txt_RelayoutLineDiffers(const TextBox* a, const TextBox* b);

// ---- hit testing and caret geometry ---------------------------------------------------------
// The position at a point of the view's space (x, y in the frame's
// coordinates, as the layout is placed); a point outside every box gives
// the position before the final newline.
int32_t  txt_ViewHitTest(TextView* v, float x, float y, int transformed, int nearest);
// The point of the leading (trailing 0) or trailing (trailing 1) edge of
// the character at pos, on its baseline; the box holding it or null.
TextBox* txt_ViewCharPoint(TextView* v, int32_t pos, float* x, float* y, int trailing);
// The position at a point on the first (first_line 1) or last line of the
// view, for carrying the caret into a neighbouring text.
int32_t  txt_ViewPosAtPoint(TextView* v, float x, float y, int transformed, int nearest, int first_line);
// The position one line up or down from the caret, or -1 at the edge.
int32_t  txt_ViewLineMove(TextView* v, int up);
// Where the view's caret stands: the point on the baseline and the
// ascent and descent of the font at the caret (the view's font override
// when it has one).  False when the view has no layout.
bool     txt_ViewCaretGeometry(TextView* v, float* x, float* y, float* ascent, float* descent);
int32_t  txt_UnitEdge(TextRecord* t, int32_t pos, int unit, int to_end);

// ---- editing (txt_edit.cpp) ---------------------------------------------------------------------
struct TextClip {
    GlxChar* chars;
    int32_t  count;
    TextRun* run_head;
    TextRun* run_tail;
    int32_t  run_count;
};
// A copy of the range with its runs; null when memory runs out.
TextClip* txt_CopyRange(TextRecord* t, int32_t pos, int32_t count);
// Record 32: the clip's characters and runs (positions relative to its
// start), in the three directions; 0 or a negative status.
int       qxdr_text_clip(QxdrStream* s, TextClip* clip);
void      txt_ClipFree(TextClip* clip);
int32_t   txt_PasteClip(TextRecord* t, int32_t pos, const TextClip* clip, int mode);
// The clipboard transfer file: "TXCL", version 1, then the clip.  Writing
// returns 0 or a negative status; reading gives the clip or null with the
// status in *status.  The file is always made new, 0600, and never through
// a link: an old regular file of the user's at the name is replaced, and
// anything else there (a link, another user's file) fails the write.
// Reading refuses a link.
FILE*     txt_CreateClipFile(const char* path);   // open for writing and reading back; null on failure
int       txt_WriteClipStream(const TextClip* clip, FILE* f);   // flushed, left open
int       txt_WriteClipFile(const TextClip* clip, const char* path);
TextClip* txt_ReadClipFile(const char* path, int* status);
TextClip* txt_ReadClipBytes(const unsigned char* bytes, size_t size, int* status);
// Edit commands on the active view through the host clipboard.  Cut
// leaves the text in place when the clipboard cannot be written.  Results:
// 1 done, 0 nothing to do, negative: the failure (the clip was not
// written, or a clip on the clipboard failed to decode).
int       txt_CutToClipboard();
int       txt_CopyToClipboard();
int       txt_DeleteSelection();
int       txt_PasteFromClipboard();
// Where the transfer file lives (tests and the shell may set it): by
// default "text-clip-<pid>.qvt" in the user's private folder
// "kavalerion-<uid>" under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp),
// which is made 0700 and refused when it is a link or another user's; null
// when that folder cannot be had.
void      txt_SetClipFilePath(const char* path);
const char* txt_ClipFilePath();

TextView* txt_ActiveView();
// The owner of text-object views (view flag 13) repaints the drawing
// object after a change of the text or its selection: the view then only
// lays out.  Null: nobody repaints.
void      txt_SetObjectRepaint(void (*repaint)(TextView* view));
// The vertical-writing command of a view whose text is the current
// bullet's: the hook turns the bullets of its chart and redisplays it,
// and answers 1; 0 (or no hook) and the view turns itself.
void      txt_SetVerticalToggle(int (*toggle)(TextView* view));
// The view's event handler (text changes and selections of its text;
// focus, attribute and edit commands while it is active); always 1.
int       txt_ViewEventHandler(EventRecord* e);
void      txt_ViewSetCaret(TextView* v, int32_t pos, int snapshot);
void      txt_ViewDeactivate(TextView* v);
int       txt_ViewContains(TextView* v, float x, float y);
// The affinity of a position: 1 at a paragraph's start (and at 0), 0 at
// its end, else the view's own.
int       txt_ViewIsAtParaEdge(TextView* v, int32_t pos);
void      txt_ViewInsertString(TextView* v, const GlxChar* s);
void      txt_ViewDeleteSelection(TextView* v);
CharAttrs* txt_TypingAttrsAt(TextRecord* t, int32_t pos, int32_t count);
int       txt_ViewInput(TextView* v, const GlxInputEvent* e);
int       txt_ViewKey(TextView* v, const GlxInputEvent* e);
// Accepts every valid Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC) and
// trail byte (0x40-0x7E, 0x80-0xFC).
int       txt_IsShiftJisLead(unsigned b);
int       txt_IsShiftJisTrail(unsigned b);
// The double-byte fix is on (the input delivers Shift-JIS bytes as keys).
void      txt_SetDoubleByteFix(int on);

// ---- drawing and PostScript ---------------------------------------------------------------------
void txt_ViewDraw(TextView* v, const struct GlxRect* clip);
// Erases a rectangle of the view's space (to the window item's background
// colour) and draws the view into it again, on the view's window item, or
// on the current port when it has none.
void txt_ViewRepaintArea(TextView* v, float x, float y, float w, float h);
// Lays the view out again and draws it (on its window item when use_item
// is set and it has one, erasing its old and new frame; else on the
// current port).
void txt_ViewRedraw(TextView* v, int use_item);
// Draws a box and what it holds.  The glyph runs of a line that share
// font, colour and baseline go to the font's driver in one call.
void txt_BoxDraw(TextBox* b, float x, float y, const struct GlxRect* clip, int placeholders);
// Tests: 1 draws every glyph run with its own driver call (the road before
// a line's runs were gathered); answers the previous setting.
int txt__DrawRunByRun(int on);
// A colour that stands out against the selection highlight: the colour
// itself when it differs enough from the view's default colour, else the
// frame colour (or white).
ColorValue txt_ContrastColor(TextView* v, const ColorValue* c);
// The selection highlight over from..to (remove 1 takes it away), on the
// current port in the view's own space.
void txt_ViewDrawSelection(TextView* v, int32_t from, int32_t to, int remove);
// The text's selection shown on the view's window item (widened to the
// selection unit): only what changed against the shown one is drawn or
// removed.  Hide takes the shown highlight away.
void txt_ViewShowSelection(TextView* v);
void txt_ViewHideSelection(TextView* v);
// The caret: drawn at the caret position of an active, laid-out view with
// no selection (hide 1 takes it away); it blinks with view flag 12.
void txt_CaretShow(TextView* v, int hide);
void txt_CaretDraw(TextView* v, float x, float y, float a, float d, const ColorValue* color);
void txt_CaretRestore(TextView* v);
void txt_CaretForget(TextView* v);
void txt_MonoDrawBegin();
void txt_MonoDrawEnd();
// The shadow colour of mono drawing (null before the first begin).
const struct GlxColor* txt_MonoShadowColor();
void txt_BlockPostScript(PsSink* job, TextBox* b, float x, float y, int placeholders);
int  txt_ViewPostScript(PsSink* job, TextView* v);
