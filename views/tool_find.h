// tool_find.h - find and replace, and the walk over the texts of scenes
// that it shares with the speller.
//
// The walk visits a scene's texts in a fixed order: title, subtitle,
// footer; then each chart in order (a bullet chart's bullets, any other
// chart's three texts and its datasheet cells); then the user's text
// objects of the scene's drawing and of its own master drawing.  Over a
// whole presentation it goes on scene after scene, round to the scene it
// began on.  The datasheet step goes through a hook of the chart engine.
//
// Words: a separator is white space or punctuation other than the
// apostrophe; apostrophes belong to words (cat's is one word).
#pragma once
#include <cstdint>
#include <string>
#include "kit/glx_string.h"

struct Presentation;
struct Scene;
struct SceneChart;
struct Bullet;
struct TextRecord;
struct DrawObject;
struct GlxConfirm;
struct GlxDialog;

// What a search found.  For a datasheet cell `text` is null and the chart,
// row, column and the match's character position in the cell are set.
struct ToolFound {
    TextRecord* text;           // the text searched, or null (datasheet)
    std::u16string chars;       // its characters as searched
    int32_t position;           // of the match in chars
    SceneChart* chart;          // datasheet match: its chart
    int16_t row, column;        // datasheet match: its cell
    int32_t cell_start;         // datasheet match: where the search in the cell began
    std::u16string word;        // datasheet words mode: the word found
};

// Where a walk stands (one per user: the find dialog, the speller).
enum ToolWalkStage {
    WALK_TITLE = 0, WALK_SUBTITLE = 1, WALK_FOOTER = 2, WALK_DRAWING = 3, WALK_MASTER = 4,
    WALK_CHART1 = 5, WALK_CHART2 = 6, WALK_CHART3 = 7, WALK_DATASHEET = 8, WALK_BULLETS = 9,
};
struct ToolWalk {
    Scene* scene;               // being searched
    SceneChart* chart;          // stages 5 to 9
    Bullet* bullet;             // stage 9
    DrawObject* object;         // stages 3 and 4: the text object being searched
    int32_t cell;               // stage 8 of a table: the cell being searched
    int32_t stage;
    int32_t position;           // where the search in the current text goes on
    int32_t text_restart;       // 1: the next text searched starts at its beginning
    Scene* start;               // where the walk began
    TextRecord* text;           // the text searched last
    std::u16string chars;       // its characters
};

// The datasheet step (the chart engine registers it): the next match in
// the chart's datasheet from its own cursor (restart: from its first
// cell).  1 found (chart, row, column, position and the cell's text in
// *found), 0 not.  A null pattern asks for the next word (in found->word).  Replace: the match's old text by the new one; 0 or -1.
struct ToolFindHooks {
    int (*datasheet_find)(SceneChart* chart, const GlxChar* pattern, int fold_case, int whole_words,
                          int restart, ToolFound* found);
    int (*datasheet_replace)(ToolFound* found, const GlxChar* old_text, const GlxChar* new_text);
    // A table's cells, row by row: 1 while the index is a cell of the
    // chart's table (*text its text, which may be null), 0 past the last
    // cell or for a chart that is no table.
    int (*table_cell)(SceneChart* chart, int32_t index, TextRecord** text);
};
void tool_SetFindHooks(const ToolFindHooks* hooks);   // copied; null: no datasheet step
// Replaces a datasheet match through the hook: 0, or -1 (no hook, refused).
int tool_FindDatasheetReplace(ToolFound* found, const GlxChar* old_text, const GlxChar* new_text);
// A replacement was made where the walk stands: the scene's thumbnail (and,
// on a master, those of the scenes that show it) is drawn again the next
// time the sorter shows it, though the scene was never on the screen.
void tool_WalkSceneChanged(const ToolWalk* w, Presentation* p);

int tool_IsSeparator(GlxChar c);
// The first word of a text (separators skipped), a new string; null for an
// empty text or one of separators only.
GlxChar* tool_FirstWord(const GlxChar* text);
// The first match of pattern in the text (NUL-terminated) from `from` on,
// or null.  Fold case: compared in lower case.  Whole words: a separator
// (or the text's start or end) on both sides.
const GlxChar* tool_FindText(const GlxChar* start, const GlxChar* from, const GlxChar* pattern, int fold_case,
                             int whole_words);
// The walk (restart: from walk->start).  1 found (the found record and the
// walk stand on the match), 0 not.
int tool_SceneWalkFind(Presentation* p, const GlxChar* pattern, int fold_case, int whole_words, int restart,
                       ToolFound* found, ToolWalk* walk, int whole_presentation);
// The speller's walk: each text is read word by word.  next_word gives
// the next word of the text from `from` to stop at (1: *at its place,
// *resume where the walk goes on), 0 when the text holds none.  In a
// datasheet the words come from the hook (a null pattern asks for words)
// and take_word says whether to stop at one (1).
struct ToolWalkMatcher {
    int (*next_word)(void* data, const GlxChar* text, int32_t from, int32_t* at, int32_t* resume);
    int (*take_word)(void* data, const std::u16string& word);
    void* data;
};
int tool_SceneWalkWords(Presentation* p, const ToolWalkMatcher* matcher, int restart, ToolFound* found,
                        ToolWalk* walk, int whole_presentation);
// Clears a walk (nothing searched, no scene).
void tool_WalkClear(ToolWalk* walk);

// ---- the find and replace dialog "FR_DIALOG" ("freplace.vr") --------------------
void tool_CmdFind();                  // C_MB_EDT_FIND
int  tool_FindNext();                 // FR_FIND: 1 found
int  tool_FindReplace();              // FR_REPLACE: 1 replaced
int  tool_FindReplaceAndFind();       // FR_REPLACE_AND_FIND: 1 found next
int  tool_FindReplaceAll();           // FR_REPLACEALL: the count replaced
void tool_FindScope();                // FR_SLIDE_OR_PRES
void tool_FindMatchWord();            // FR_MATCHWORD
void tool_FindMatchCase();            // FR_MATCHCASE
void tool_FindGoto();                 // FR_GOTO
void tool_FindClose();                // FR_CLOSE
void tool_FindHelp();                 // FR_HELP
void tool_FindTextCommand();          // FR_FINDTEXT
void tool_FindReplaceTextCommand();   // FR_REPLACETEXT
// The dialog (null before the first command) and its state; tests.
GlxDialog* tool_FindDialog();
const ToolWalk* tool_FindWalk();
// Where "FR_CONTEXT" shows the match selected: from, length (-1: none).
void tool_FindContextSelection(int32_t* from, int32_t* length);
