// bench_spell - checking every word of a large English text through
// spl_CheckWord and through Hunspell (en_US) in the same run.
//
// The text is the licence texts of /usr/share/common-licenses, taken as
// often as needed for more than 300,000 words (the glue's word hash table
// holds 2,048 words, so repeats of common words hit it as in real text).
// Counters: words/s of each and `ratio` = our words/s / Hunspell's.
#include <benchmark/benchmark.h>
#include <hunspell/hunspell.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kit/glx.h"
#include "spell/spell_glue.h"

namespace {

std::vector<std::string> Words() {
    std::vector<std::string> words;
    const char* files[] = {"GPL-3", "GPL-2", "LGPL-3", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic", "GFDL-1.3",
                           "CC0-1.0"};
    while (words.size() < 300000) {
        size_t before = words.size();
        for (const char* f : files) {
            std::ifstream in(std::string("/usr/share/common-licenses/") + f);
            std::string tok;
            char ch;
            while (in.get(ch)) {
                if (std::isalpha((unsigned char)ch) || (ch == '\'' && !tok.empty())) {
                    tok += ch;
                } else if (!tok.empty()) {
                    words.push_back(tok);
                    tok.clear();
                }
            }
        }
        if (words.size() == before) break;
    }
    return words;
}

const std::vector<std::string>& Text() {
    static std::vector<std::string> w = Words();
    return w;
}

std::string LexiconDir() {
    const char* b = std::getenv("KV_BUILD_DIR");
    return std::string(b ? b : ".") + "/locale/C";
}

int Config(const char* name, char* buf, size_t size) {
    std::string v = std::string(name) == "KV_LOCALE" ? "C" : std::string(name) == "KV_LOCALE_DIR" ? LexiconDir() : "";
    if (v.empty() || v.size() + 1 > size) return 0;
    std::memcpy(buf, v.c_str(), v.size() + 1);
    return (int)v.size() + 1;
}
void Notify(const char* m) { std::fprintf(stderr, "%s\n", m); }

double g_ours = 0;

void BM_SpellCheckWord(benchmark::State& state) {
    std::string cfg = "/tmp/bench-spell-config";
    ::mkdir(cfg.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    SpellGlueHooks h{Config, Notify};
    spl_SetHooks(&h);
    const auto& words = Text();
    std::vector<GlxChar*> kit;
    for (const auto& w : words) kit.push_back(glx_StringFromNative(w.c_str()));
    size_t wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (GlxChar* w : kit) {
            SpellCheckResult r{};
            spl_CheckWord(w, &r);
            wrong += r.status != SPELL_STATUS_OK;
            glx_StringFree(r.suggestions);
        }
    }
    for (GlxChar* w : kit) glx_StringFree(w);
    spl_Shutdown();
    state.counters["words"] = (double)words.size();
    state.counters["not_accepted"] = (double)wrong;
    state.counters["words_per_s"] = benchmark::Counter((double)words.size() * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    g_ours = (double)words.size() * state.iterations();
}
BENCHMARK(BM_SpellCheckWord)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Hunspell(benchmark::State& state) {
    Hunhandle* h = Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    const auto& words = Text();
    size_t wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (const auto& w : words) wrong += Hunspell_spell(h, w.c_str()) == 0;
    }
    Hunspell_destroy(h);
    state.counters["words"] = (double)words.size();
    state.counters["not_accepted"] = (double)wrong;
    state.counters["words_per_s"] = benchmark::Counter((double)words.size() * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Hunspell)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
