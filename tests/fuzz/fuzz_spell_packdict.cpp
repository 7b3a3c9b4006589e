// Fuzz target: a compressed user dictionary (kinds 5 and 7) opened by the
// dictionary manager, a few words looked up, a wildcard search, and a
// listing run to its end.  No crash, hang or leak; the private scratch
// folder is removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "spell/spell_userdict.h"

static const std::string& scratch() {
    // The lambda runs once, on the first call, so all inputs share one folder. The name inside it
    // is static as well, because the exit handler captures nothing and still needs it after the
    // lambda has returned.
    static std::string dir = [] {
        char tmpl[] = "/tmp/kvfuzz-spell-pkXXXXXX";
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
    // Byte 0 carries the options and the rest becomes the file, so two bytes are the least that
    // give a non-empty dictionary.
    if (size < 2) return 0;
    const std::string& dir = scratch();
    FILE* f = fopen((dir + "dict").c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    ManagerBlock client{};
    client.command = SPELL_DM_OPEN_CLIENT;
    if (spell_dict_request(&client, nullptr) != 0) return 0;
    ManagerBlock b{};
    b.client = client.client;
    // Bit 0 picks the kind and the bits above it the change filter below: 0x05 gives kind 7 and
    // filter (5 >> 1) % 3 = 2.
    b.kind = (data[0] & 1) ? 7 : 5;
    snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
    snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
    snprintf(b.name, sizeof b.name, "dict");
    b.command = SPELL_DM_OPEN;
    if (spell_dict_request(&b, nullptr) == 0) {
        DictHit hits[20];
        for (const char* w : {"a", "house", "zebra", "s*e?"}) {
            DictQuery q{};
            q.client = b.client;
            q.dict = b.dict;
            q.hits = hits;
            q.capacity = 20;
            q.language_mask = 0xFFFF;
            q.change_filter = (uint8_t)(data[0] >> 1) % 3;
            snprintf(q.word, sizeof q.word, "%s", w);
            // Only "s*e?" has a star in second place; for "a" the index lands on the terminating
            // zero, still inside the string.
            dict_query(&q, w[1] == '*' ? SPELL_Q_WILDCARD : SPELL_Q_LOOKUP, SPELL_PHASE_RUN);
            for (int i = 0; i < q.hit_count; ++i) {
                char buf[66];
                ReplacementRequest rq{};
                rq.dict = b.dict;
                rq.client = b.client;
                rq.offset = hits[i].repl_offset;
                rq.length = hits[i].repl_length;
                rq.buffer = buf;
                dict_read_replacement(&rq);
            }
        }
        DictQuery q{};
        q.client = b.client;
        q.dict = b.dict;
        q.hits = hits;
        q.capacity = 20;
        q.language_mask = 0xFFFF;
        if (dict_query(&q, SPELL_Q_LIST_UNSORTED, SPELL_PHASE_RUN) == 0) {
            // The cap ends a listing that a damaged file would keep going without end.
            for (int guard = 0; guard < 5000; ++guard) {
                // Cleared before each step, so the test below sees only what this step reported.
                q.status.detail = 0;
                if (dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_NEXT) != 0 || q.status.detail == 5113) break;
            }
            dict_query(&q, SPELL_Q_LIST_UNSORTED, SPELL_PHASE_END);
        }
        b.command = SPELL_DM_CLOSE_DISCARD;
        spell_dict_request(&b, nullptr);
    }
    // Reached whether or not the dictionary opened, so the client is closed either way, and after
    // its dictionary.
    client.command = SPELL_DM_CLOSE_CLIENT;
    spell_dict_request(&client, nullptr);
    return 0;
}
