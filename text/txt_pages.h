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
#include "kit/glx_string.h"
#include "text/txt_record.h"

struct GlxDialogItem;

// A number typed into a dialog field: blanks alone give 0; text after the
// number raises the kit exception "Extra text after integer" or "Extra
// text after float"; a text that is no number raises the kit's own.
long   bu_ParseIntText(const GlxChar* text);
double bu_ParseFloatText(const GlxChar* text);
long   bu_ParseIntField(GlxDialogItem* item);
double bu_ParseFloatField(GlxDialogItem* item);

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
};
void txt_ParaPageSetHooks(const ParaPageHooks* hooks);

void txt_ParaPageInit();
void txt_ParaPageExit();
// The text of a field, and the change of a field (restarts the one-second
// apply timer).
const GlxChar* txt_ParaPageField(int field);
void txt_ParaPageSetField(int field, const GlxChar* text);
int  txt_ParaPageJustification();
void txt_ParaApplyNow();
void txt_ParaApplyPending();
int  txt_ParaApplyIsPending();
// Loads a paragraph into the page (as a text view's activation does).
void txt_ParaPageLoad(const ParaAttrs* p);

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
void txt_AttrPageSetField(int field, const GlxChar* text);   // typing
int  txt_AttrPageState(int command);                         // 1 on, 0 off
const ColorValue* txt_AttrPageColor(int command);            // null: off
const GlxChar* txt_AttrPageDescription();
// A command of the page: on/off, and for the colour commands the colour
// (null for none).
void txt_AttrCommand(int command, int on, const ColorValue* color);
void txt_AttrCommitNow();
int  txt_AttrCommitPending();
