// spell_fixture.h - opening the lexicons the build wrote, reading the word
// lists the builder stored beside them, building small lexicons.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/kv_test.h"
#include "spell/spell_engine.h"

namespace spt {

inline std::string BuildDir() {
    const char* b = std::getenv("KV_BUILD_DIR");
    return b ? b : ".";
}
inline std::string LexiconDir() { return BuildDir() + "/locale/C/"; }

// A checker block opened on a lexicon (init done); close with Close().
struct Checker {
    CheckerBlock block{};
    int init_reply = -1;
    Checker(const std::string& dir, const std::string& name, int language, uint32_t variants,
            uint32_t cache = 8192) {
        block.command = SPELL_CMD_INIT;
        block.language = static_cast<uint8_t>(language);
        block.variants = variants;
        block.trim_words = 1;
        block.cache_size = cache;
        std::snprintf(block.lexicon_dir, sizeof block.lexicon_dir, "%s", dir.c_str());
        std::snprintf(block.lexicon_name, sizeof block.lexicon_name, "%s", name.c_str());
        init_reply = spell_check_request("", &block);
    }
    ~Checker() { Close(); }
    void Close() {
        block.command = SPELL_CMD_TERMINATE;
        spell_check_request("", &block);
    }
    int Verify(const std::string& word) {
        block.command = SPELL_CMD_VERIFY;
        return spell_check_request(word.c_str(), &block);
    }
    std::string Alt(int i = 0) const {
        return i < block.alt_count ? std::string(block.alt_text + block.alt_offsets[i]) : std::string();
    }
    std::vector<std::string> Alts() const {
        std::vector<std::string> out;
        for (int i = 0; i < block.alt_count; ++i) out.push_back(Alt(i));
        return out;
    }
    // The commands the speller dialog sends for a word (through the glue):
    // verify (3); when the word is unknown (11), suggest (100) on the word
    // the verification kept, continued (101) while more may follow.  The
    // whole list; `reply` gets the verification's reply.
    std::vector<std::string> Suggest(const std::string& word, int* reply = nullptr, bool no_pause = true) {
        block.suggest_no_pause = no_pause ? 1 : 0;
        block.suggest_pause_each = 0;
        const int v = Verify(word);
        if (reply) *reply = v;
        if (v != 11) return {};
        block.command = SPELL_CMD_SUGGEST;
        int r = spell_check_request("", &block);
        for (int guard = 0; r == 20 && guard < 64; ++guard) {
            block.command = SPELL_CMD_CONTINUE;
            r = spell_check_request("", &block);
        }
        return Alts();
    }
};

struct LexInfo {
    const char* file;
    int language;
    uint32_t variants;
};
inline const LexInfo kLexicons[] = {
    {"ienm9522.dat", 16, 0x80}, {"igrf9521.dat", 6, 0xC0}, {"ifrf9531.dat", 5, 0xA0}};

// The words the builder stored (engine character set); a leading '+' marks
// a second-variant word.
inline std::vector<std::string> StoredWords(const std::string& lexicon) {
    std::vector<std::string> out;
    std::ifstream in(BuildDir() + "/spell-words/" + lexicon + ".words", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Runs the builder on a word list; true when it wrote the lexicon.
inline bool BuildLexicon(const std::string& list, const std::string& out, int language,
                         const std::string& extra = "") {
    std::string cmd = "'" + BuildDir() + "/lexbuild' --language " + std::to_string(language) + " --out '" + out +
                      "' --list '" + list + "' " + extra + " > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

inline std::string Lower(const std::string& w) {
    const uint32_t* cls = spell_class_table(0);
    std::string s = w;
    for (char& c : s)
        if (cls[static_cast<unsigned char>(c)] & SPC_UPPER) c = static_cast<char>(static_cast<unsigned char>(c) + 32);
    return s;
}

}  // namespace spt
