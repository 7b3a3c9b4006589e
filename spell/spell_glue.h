// spell_glue.h - the program's side of the spelling engine.
//
// The first check, add or remove starts the engine: the main lexicon of
// the locale (English, German or French) from the lexicon folder, an
// engine client and the user dictionary "quorin_dict" in the user's
// configuration folder (XDG).  A lexicon that is missing, unreadable or
// wrong is reported once through the notice hook; the speller then answers
// SPELL_STATUS_UNAVAILABLE instead of accepting every word.
#pragma once
#include <cstddef>

#include "kit/glx_string.h"

enum {
    SPELL_STATUS_OK = 0,           // accepted
    SPELL_STATUS_WRONG = 1,        // not accepted, no suggestion
    SPELL_STATUS_SUGGEST = 2,      // not accepted, suggestions given
    SPELL_STATUS_UNAVAILABLE = 3,  // the speller cannot check: no usable lexicon
};

struct SpellCheckResult {
    int status;
    GlxChar* suggestions;   // blank-separated and blank-ended; the caller frees it
};

// Where the program's settings and messages come from (the shell fills
// them at start-up; tests set their own).  Null slots use the defaults:
// settings from the installation settings store, notices through the kit.
struct SpellGlueHooks {
    int (*config_value)(const char* name, char* buf, size_t size);   // > 0 when found
    void (*notify)(const char* message);
};
void spl_SetHooks(const SpellGlueHooks* hooks);

void spl_CheckWord(const GlxChar* word, SpellCheckResult* result);
void spl_AddUserWord(const char* word);      // native (UTF-8) text
void spl_RemoveUserWord(const char* word);
void spl_SelectLexicon();
int  spl_Start();                            // 1 started
void spl_Shutdown();
// 1 when the engine is started with a lexicon.
int  spl_Available();
// Tests: shuts down and forgets the lexicon choice, the folders and the report.
void spl_ResetForTests();
const char* tool_SpellLexiconDir();
const char* tool_SpellWorkDir();
