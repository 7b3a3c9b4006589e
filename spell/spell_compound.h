// spell_compound.h - what the compound check lends the spelling variants
// (spell_variant.cpp): trial lookups that leave the word's homographs as
// they were, and the Dutch vowels with and without a diaeresis.  Inside the
// spelling folder only.
#pragma once
#include <cstdint>

#include "spell/spell_engine.h"

namespace spell_compound {

// Every homograph of the last lookup may stand only as a compound's part.
bool all_part_only(const WordRecord* wr);

// The homographs of the last lookup, kept across trial lookups.
struct Homographs {
    int16_t count;
    uint16_t attr_flags;
    uint8_t cases[SPELL_HOMOGRAPHS];
    SpellMask masks[SPELL_HOMOGRAPHS];
    uint16_t flags[SPELL_HOMOGRAPHS], attrs[SPELL_HOMOGRAPHS];
    uint8_t b1[SPELL_HOMOGRAPHS], b2[SPELL_HOMOGRAPHS], link[SPELL_HOMOGRAPHS], packed[SPELL_HOMOGRAPHS];
    SpellMask aux;
    int16_t alt_count, alt_used;
};
void save_homographs(const WordRecord* wr, Homographs* h);
void restore_homographs(WordRecord* wr, const Homographs* h);

// Looks a trial spelling up without touching the result list or the word
// hash table: true when the lexicon holds it (with `noun`, German, only as
// a word with an initial capital among its first two homographs).
bool trial_lookup(CheckerBlock* block, const char* text, int n, bool noun = false, uint16_t* flags = nullptr);

bool is_vowel(const CheckerBlock* block, unsigned char c);
// The plain vowel of a small vowel with a diaeresis (0 for another letter),
// and the other way.
unsigned char plain_of_diaeresis(unsigned char c);
unsigned char diaeresis_of(unsigned char c);

}  // namespace spell_compound
