// Fuzz target: a user dictionary file (word list or text dictionary with a
// header) opened by the dictionary manager with its kind detected, a word
// added and removed, the dictionary saved in both text kinds and closed.
// No crash, hang or leak; the private scratch folder is removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "spell/spell_userdict.h"

static const std::string& scratch() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kvfuzz-spell-udXXXXXX";
        static std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::atexit([] {
            std::string cmd = "rm -rf '" + d + "'";
            if (std::system(cmd.c_str()) != 0) return;
        });
        return d + "/";
    }();
    return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = scratch();
    FILE* f = fopen((dir + "dict").c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    ManagerBlock client{};
    client.command = SPELL_DM_OPEN_CLIENT;
    if (spell_dict_request(&client, nullptr) != 0) return 0;
    ManagerBlock b{};
    b.client = client.client;
    b.language = 16;
    b.kind = 1;
    snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
    snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
    snprintf(b.name, sizeof b.name, "dict");
    b.command = SPELL_DM_OPEN;
    if (spell_dict_request(&b, nullptr) == 0) {
        snprintf(b.word, sizeof b.word, "Fuzzword");
        b.command = SPELL_DM_ADD;
        spell_dict_request(&b, nullptr);
        UserDictHit hits[8];
        userdict_query_hits(b.client, 16, "fuzzword", 0, nullptr, hits, 8);
        b.command = SPELL_DM_REMOVE;
        spell_dict_request(&b, nullptr);
        for (int kind : {3, 4}) {
            b.format = (uint8_t)kind;
            snprintf(b.save_dir, sizeof b.save_dir, "%s", dir.c_str());
            snprintf(b.save_name, sizeof b.save_name, "saved");
            b.command = SPELL_DM_SAVE_SORTED;
            spell_dict_request(&b, nullptr);
        }
        b.command = SPELL_DM_CLOSE_DISCARD;
        spell_dict_request(&b, nullptr);
    }
    client.command = SPELL_DM_CLOSE_CLIENT;
    spell_dict_request(&client, nullptr);
    return 0;
}
