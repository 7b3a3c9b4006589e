// ds_find.h - find and replace in the text cells of a datasheet.
#pragma once
#include "chart/datasheet/datasheet.h"

// The match record of the find tool, as the datasheet fills it.  Positions
// count the characters (16-bit units) of the cell's value, as the find
// tool's own texts do.
struct DsFindMatch {
    void*    text_object;   // always null for a datasheet match
    void*    owner;         // the chart whose datasheet was searched
    int16_t  row;
    int16_t  column;
    int32_t  start;         // character position where this search began
    int32_t  match;         // character position of the match, or -1
    char*    word;          // word mode: the word found (new; the caller frees it with glx_MemFree)
};

// The next match of find (or, without find, the next word) in the text
// values of the datasheet's cells, from its find position; restart starts
// at the first cell of the used range.  1 found, 0 not.
int ds_FindText(Datasheet* sheet, void* owner, const char* find, int fold_case, int whole_words,
                int restart, DsFindMatch* match);
// Replaces the last match (old text) by new text in its cell.  A text
// constant stays a text; a formula keeps its formula and is refused.  The
// search goes on behind the replacement.  0, or -1 when nothing was
// replaced.
int ds_ReplaceText(Datasheet* sheet, DsFindMatch* match, const char* old_text, const char* new_text);
// Replaces every match from the first cell on; the count of replacements.
int ds_ReplaceAll(Datasheet* sheet, const char* find, const char* replace, int fold_case, int whole_words);
