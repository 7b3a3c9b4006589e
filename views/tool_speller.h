// tool_speller.h - the speller dialog "SC_DIALOG" ("speller.vr").
//
// The dialog walks the texts of the current scene or of the whole
// presentation word by word (the walk of tool_find_walk.cpp), asks the
// spelling checker about each word and stops at each one it does not
// accept: the word in its text, the checker's suggestions, the scene's
// number and title.  The user ignores the word once or always, changes it
// once or everywhere (each change one undo step), adds it to the user
// dictionary, removes the word in the change field from it, or goes to
// the scene.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GlxDialog;
struct ToolWalk;

void tool_CmdSpellCheck();          // C_SPELLCHECK: builds and shows the dialog
int  tool_SpellStart();             // SC_START: 1 a word is shown
int  tool_SpellIgnore();            // SC_IGNORE
int  tool_SpellIgnoreAll();         // SC_IGNOREALL
int  tool_SpellChange();            // SC_CHANGE
int  tool_SpellChangeAll();         // SC_CHANGEALL
void tool_SpellAdd();               // SC_ADD
void tool_SpellRemove();            // SC_REMOVE
void tool_SpellGoto();              // SC_GOTO
void tool_SpellScope();             // SC_SLIDE_OR_PRES
void tool_SpellSuggestionPicked();  // SC_SUGGESTIONS
void tool_SpellClose();             // SC_CLOSE
void tool_SpellHelp();              // SC_HELP
// Frees the dialog and its lists (at exit; tests).  A later C_SPELLCHECK builds it again.
void tool_SpellShutdown();

// Tests: the dialog (null before the first command), the walk, where
// "SC_CONTEXT" shows the word (from, length; -1 none) and the ignore-all list.
GlxDialog* tool_SpellDialog();
const ToolWalk* tool_SpellWalk();
void tool_SpellContextSelection(int32_t* from, int32_t* length);
std::vector<std::u16string> tool_SpellIgnoredWords();
