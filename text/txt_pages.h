// txt_pages.h - the text pages of the attributes notebook: the number
// fields shared by dialogs, and the paragraph page.
//
// The paragraph page keeps the paragraph it shows (last) and the one being
// edited (current), with the first-line indent held as an absolute
// position (first-line indent plus left indent).  Edits are applied one
// second after the last keystroke as a paragraph-format command on the
// event bus (category 8, code 27), which the active text view applies to
// its selection or caret paragraph.  The page's fields live in the
// notebook; until it is built, the page keeps their texts itself and the
// notebook reads and writes them through txt_ParaPageField and
// txt_ParaPageSetField.
#pragma once
#include <cstdint>
#include <string>
#include "kit/glx_string.h"
#include "text/txt_record.h"

struct GlxDialogItem;
struct TextView;
struct FontFace;

// A number typed into a dialog field: blanks alone give 0; text after the
// number raises the kit exception "Extra text after integer" or "Extra
// text after float"; a text that is no number raises the kit's own.
long   bu_ParseIntText(const GlxChar* text);
double bu_ParseFloatText(const GlxChar* text);
long   bu_ParseIntField(GlxDialogItem* item);
double bu_ParseFloatField(GlxDialogItem* item);
// True when a field holds one sign and nothing else but blanks: a number
// on its way, which a field checked at every key leaves alone until its
// digits come.
bool   bu_FieldIsLoneSign(GlxDialogItem* item);

enum {
    PG_INDENT_LEFT = 0, PG_INDENT_RIGHT = 1, PG_INDENT_LINE = 2,
    PG_SPACE_ABOVE = 3, PG_SPACE_BELOW = 4, PG_SPACE_LINE = 5, PG_FIELDS = 6,
};
enum { PG_UNIT_INCHES = 0, PG_UNIT_CM = 1, PG_UNIT_POINTS = 2 };

// What the page needs of the program: the unit preference and the
// notices it shows (tags of the notice file).  Registered once; null slots
// mean points and no notice.
struct ParaPageHooks {
    int  (*units)();
    void (*notice)(const char* tag);
    // Applies an edit when no text view is active (the page shows a text
    // the model named); null: such an edit is dropped.
    void (*apply_unedited)(const ParaAttrs* p);
};
void txt_ParaPageSetHooks(const ParaPageHooks* hooks);

void txt_ParaPageInit();
void txt_ParaPageExit();
// The text of a field, and the change of a field (restarts the one-second
// apply timer): 0, or QXDR_ERR_NOMEM with the field and the timer as they
// were.
const GlxChar* txt_ParaPageField(int field);
int  txt_ParaPageSetField(int field, const GlxChar* text);
int  txt_ParaPageJustification();
void txt_ParaApplyNow();
void txt_ParaApplyPending();
int  txt_ParaApplyIsPending();
// Loads a paragraph into the page (as a text view's activation does).
void txt_ParaPageLoad(const ParaAttrs* p);
// The model or a drawing's selection names the paragraph to show (the
// current presentation changed, a selection changed): an edit not yet
// applied is dropped; the paragraph is loaded unless a text view is
// active (the page then follows that view's caret) and editing_wins is 1.
void txt_ParaPageModelLoad(const ParaAttrs* p, int editing_wins);

// ---- the text attribute page ---------------------------------------------------------------
// Mirrors the character attributes of the text being edited (events 0/1,
// 2, 4, 7) and announces the user's choices on the same bus.  Its typed
// fields (face, size, rise) commit one second after the last keystroke,
// or first when a command runs.
enum { TA_FIELD_FACE = 0, TA_FIELD_SIZE = 1, TA_FIELD_ASCENT = 2, TA_FIELDS = 3 };
enum {
    TA_NORMAL = 0, TA_BOLD, TA_ITALIC, TA_UNDERLINE, TA_STRIKETHRU, TA_SUBSCRIPT, TA_SUPERSCRIPT,
    TA_COLOR, TA_SHADOW_COLOR, TA_COMMANDS,
};
void txt_AttrPageInit(void (*notice)(const char* tag));
void txt_AttrPageShutdown();
const GlxChar* txt_AttrPageField(int field);
int  txt_AttrPageSetField(int field, const GlxChar* text);   // typing; 0 or QXDR_ERR_NOMEM (field kept)
int  txt_AttrPageState(int command);                         // 1 on, 0 off
const ColorValue* txt_AttrPageColor(int command);            // null: off
const GlxChar* txt_AttrPageDescription();
// A command of the page: on/off, and for the colour commands the colour
// (null for none).
void txt_AttrCommand(int command, int on, const ColorValue* color);
void txt_AttrCommitNow();
int  txt_AttrCommitPending();
// The model or a drawing's selection names the attributes to show (the
// current presentation changed, an object was chosen, a selection
// changed): merged in and shown, unless a text view is active and
// editing_wins is 1.
void txt_AttrPageModelLoad(const CharAttrs* a, int editing_wins);

// ---- the bullets page and the glyph chooser ------------------------------------------------------
// The bullet style of one outline level as the page shows and edits it.
// The styles live in the model (the presentation's or the bullet chart's
// style table); the page reaches them through the hooks below.
struct BulletStyleView {
    int32_t  kind;             // 0 no bullet, 1 glyph, 2 numbered
    FontFace* face;
    uint32_t size;
    int32_t  spacing;
    float    indent;
    uint8_t  rgb[3];
    GlxChar  glyph;            // kind 1
    int32_t  format, separator, start;   // kind 2
    int32_t  source;           // 0 the default style, 1 the presentation's, 2 the chart's own
};
enum { BU_CHANGED_ATTRS = 1, BU_CHANGED_NUMBERING = 2, BU_CHANGED_GLYPH = 4, BU_CHANGED_KIND = 8 };
struct BulletPageHooks {
    // The style of a level in a mode (0 presentation, 1 chart); 0 or -1.
    int  (*get_style)(int mode, int level, BulletStyleView* out);
    // Stores an edited style and makes the outlines recompute their bullets
    // (announce 0: the store only).
    void (*set_style)(int mode, int level, const BulletStyleView* style, int changed, int announce);
    void (*notice)(const char* tag);
    // Chart mode: the paragraph level of the first paragraph of the first
    // bullet of the current chart at an outline level (-1 when none), and
    // setting it on every bullet of that outline level.  Null slots: the
    // page keeps the style's own kind.
    int  (*chart_para_level)(int level);
    void (*set_chart_para_level)(int level, int para_level);
};
enum {
    BU_FIELD_LEVEL = 0, BU_FIELD_SIZE, BU_FIELD_INDENT, BU_FIELD_SPACING, BU_FIELD_START, BU_FIELD_FONT,
    BU_FIELDS,
};
void bu_PageInit(const BulletPageHooks* hooks);
void bu_PageShutdown();
void bu_SetMode(int mode);
const GlxChar* bu_PageField(int field);
// Typing: apply one second later; 0, or QXDR_ERR_NOMEM with the field kept.
int  bu_PageSetField(int field, const GlxChar* text);
// The style list, format and separator menus and the colour apply at once.
void bu_PageSetKind(int kind);
void bu_PageSetFormat(int format, int separator);
void bu_PageSetColor(int r, int g, int b);
// The bullet colour the page shows (chosen, perhaps not yet applied).
void bu_PageColor(uint8_t rgb[3]);
// The palette cells beside a field: up 1 or down 0.
void bu_PageStep(int field, int up);
void bu_Apply();
int  bu_PageLevel();                                      // 0..11
int  bu_PageMode();                                       // 0 presentation, 1 chart
int  bu_PageFormat();                                     // 0..4, of a numbered style
int  bu_PageSeparator();                                  // 0..10
// The label of number n in a number format (0 decimal, 1 upper-case and
// 2 lower-case roman, 3 upper-case and 4 lower-case letters) with a
// separator (0 none, 1 "n.", 2 "n:", 3 "n)", 4 "(n)", 5 "n}", 6 "{n}",
// 7 "n]", 8 "[n]", 9 "n--", 10 "n "), as the preview shows it.
std::string bu_NumberLabel(int format, int separator, long n);
// A bullet of an outline level became current: in chart mode the level
// field shows that level (counted from 1) and the apply follows.
void bu_ShowBulletLevel(int level);
int  bu_PageKind();
// The preview's background: light red (default style), green (the
// presentation's), blue (the chart's own), as 16-bit components.
void bu_PreviewBackground(unsigned rgb[3]);
TextView* bu_PreviewView();

// The glyph chooser: 256 cells in a 16 by 16 grid, each a one-character
// text in the bullet font.
int  gl_BuildChooser();   // 0, or QXDR_ERR_NOMEM with nothing built
void gl_PlaceCells(int x, int y, int width, int height);
int  gl_CellAt(float x, float y);                          // -1 between cells
TextView* gl_Cell(int index);
// Every cell in the face (the page's font: the cells follow it whenever
// the page shows a style or applies a new font).
void gl_SetFace(FontFace* face);
// The cells, and a black frame round the highlighted glyph's cell only.
void gl_DrawCells();
// One cell's frame, 2 units wide around the cell: black (on) or the kit's
// light grey (off).
void gl_DrawCellFrame(int index, int on);
// The chooser's dialog "GL_DIALOG" from "glyphs.vr" (null when the file
// or the dialog cannot be read); a click on a cell closes it and picks the
// cell.  gl_RegisterClass names the grid's item class "GL_CLASS".
// gl_OpenChooser opens it above the window it is asked from (owner, null
// for none), staying on top when that window does; gl_ChooserDialog is the
// dialog once made, open or not.
struct GlxDialog;
struct GlxWindow;
void gl_RegisterClass();
GlxDialog* gl_OpenChooser(const GlxWindow* owner = nullptr);
GlxDialog* gl_ChooserDialog();
void gl_CloseChooser();
void gl_DestroyChooser();   // at shut-down
// The bus handler of event category 36 (the attributes notebook turned
// its page): closes the chooser when it is open; 1.  The chooser listens
// from its first opening to gl_DestroyChooser.
struct EventRecord;
int gl_CloseOnEvent(EventRecord* event);
// Picking a cell: the page's chosen glyph, applied one second later.
void bu_ChooseGlyph(int index);
int  bu_ChosenGlyph();
int  bu_HighlightedGlyph();
