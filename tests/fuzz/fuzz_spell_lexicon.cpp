// Fuzz target: a main lexicon of the spelling checker opened from disk and
// asked for a few words, as the checker does at its first request, then
// walked whole and searched for anagrams and for accent variants through
// its key table.  A damaged lexicon must be refused or read within its
// bounds: no crash, hang or leak.  The private scratch folder is removed
// at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "spell/spell_engine.h"

static const std::string& scratch() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kvfuzz-spell-lexXXXXXX";
        static std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::atexit([] {
            unlink((d + "/lex.dat").c_str());
            rmdir(d.c_str());
        });
        return d + "/";
    }();
    return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = scratch();
    FILE* f = fopen((dir + "lex.dat").c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    CheckerBlock b{};
    b.command = SPELL_CMD_INIT;
    b.language = 0;   // take the lexicon's own
    b.variants = 16;
    b.trim_words = 1;
    b.cache_size = 8192;
    snprintf(b.lexicon_dir, sizeof b.lexicon_dir, "%s", dir.c_str());
    snprintf(b.lexicon_name, sizeof b.lexicon_name, "lex.dat");
    if (spell_check_request("", &b) == 0) {
        for (const char* w : {"the", "The", "zebra", "McDonald", "a", "cats.", "(word)", "XIV", "aaaaaaaaaaaaaaaaaaaa"}) {
            b.command = SPELL_CMD_VERIFY;
            spell_check_request(w, &b);
        }
        spell_walk_lexicon(b.context->state, b.context->record,
                           [](void*, const char*, int, const SpellMask*, int, int, const unsigned char*) { return true; }, nullptr);
        spell_anagram_keys(&b, "listen", 3);   // the key table walked and its blocks scanned
        spell_list_reset(b.context->record);
        spell_accent_scan("ecole", 5, b.context->state, b.context->record, 0);   // the accent-insensitive keys
    }
    b.command = SPELL_CMD_TERMINATE;
    spell_check_request("", &b);
    return 0;
}
