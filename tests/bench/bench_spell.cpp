// bench_spell - checking every word of a large English text through
// spl_CheckWord and through Hunspell (en_US) in the same run.
//
// The text is the licence texts of /usr/share/common-licenses, taken as
// often as needed for more than 300,000 words (the glue's word hash table
// holds 2,048 words, so repeats of common words hit it as in real text).
// BM_VerdictsInTurn runs three passes over the text in turn, KV_BENCH_RUNS
// times each (default 5), in processor time: spl_CheckWord (the glue
// suggests for every word it rejects), the verdicts alone through the
// checker's verify command (the words are ASCII: the same bytes in the
// engine's character set), and Hunspell_spell.  Counters: each pass's
// median, words/s, words not accepted, the ratios of the medians
// (Hunspell's over ours: above 1, faster), and the share of distinct
// words on whose verdict ours and Hunspell's agree (at least 98%, or the
// benchmark fails).  The load is printed at the start and end.
//
// Suggestions: 1,000 misspelled words (licence-text words of five letters
// or more, each with one letter dropped, doubled, exchanged with its
// neighbour or replaced, fixed seed) through spl_CheckWord and through
// Hunspell_suggest; counters words/s and `hits`, the words whose right
// form is among the first five suggestions.
#include <benchmark/benchmark.h>
#include <hunspell/hunspell.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/glx.h"
#include "tests/bench/bench_turns.h"
#include "spell/spell_engine.h"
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

bool HasLexicon(const std::string& dir) { return access((dir + "/ienm9522.dat").c_str(), R_OK) == 0; }

// The compiled lexicons, found as the other benchmarks find their data:
// KV_LOCALE_DIR (or its C folder), KV_BUILD_DIR's locale/C, locale/C
// beside the program (the build folder, as the README runs it) or two
// folders up, else the build folder this program was built in.
std::string FindLexiconDir() {
    std::vector<std::string> tried;
    if (const char* d = std::getenv("KV_LOCALE_DIR")) tried.insert(tried.end(), {d, std::string(d) + "/C"});
    if (const char* b = std::getenv("KV_BUILD_DIR")) tried.push_back(std::string(b) + "/locale/C");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        tried.insert(tried.end(), {dir + "/locale/C", dir + "/../../locale/C"});
    }
#ifdef KV_BUILD_DIR_TEXT
    tried.push_back(std::string(KV_BUILD_DIR_TEXT) + "/locale/C");
#endif
    // The folder goes to the spelling glue and the engine, which open the
    // lexicon from elsewhere: a relative folder is made whole here.
    for (const std::string& d : tried)
        if (HasLexicon(d)) {
            char whole[PATH_MAX];
            return realpath(d.c_str(), whole) ? std::string(whole) : d;
        }
    std::fprintf(stderr, "bench_spell: ienm9522.dat is in none of:");
    for (const std::string& d : tried) std::fprintf(stderr, " %s", d.c_str());
    std::fprintf(stderr, " (build the kv_lexicons target, or set KV_LOCALE_DIR)\n");
    return tried.empty() ? "locale/C" : tried.front();
}

std::string LexiconDir() {
    static std::string dir = FindLexiconDir();
    return dir;
}

int Config(const char* name, char* buf, size_t size) {
    std::string v = std::string(name) == "KV_LOCALE" ? "C" : std::string(name) == "KV_LOCALE_DIR" ? LexiconDir() : "";
    if (v.empty() || v.size() + 1 > size) return 0;
    std::memcpy(buf, v.c_str(), v.size() + 1);
    return (int)v.size() + 1;
}
void Notify(const char* m) { std::fprintf(stderr, "%s\n", m); }

const int kLoad = (bench::record_load(), 0);

void BM_VerdictsInTurn(benchmark::State& state) {
    std::string cfg = "/tmp/bench-spell-config";
    ::mkdir(cfg.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    SpellGlueHooks hooks{Config, Notify};
    spl_SetHooks(&hooks);
    CheckerBlock block{};
    block.command = SPELL_CMD_INIT;
    block.language = 16;
    block.variants = 0x80;
    block.trim_words = 1;
    block.cache_size = 8192;   // the glue's word hash table
    std::snprintf(block.lexicon_dir, sizeof block.lexicon_dir, "%s/", LexiconDir().c_str());
    std::snprintf(block.lexicon_name, sizeof block.lexicon_name, "%s", "ienm9522.dat");
    if (spell_check_request("", &block) != 0) {
        state.SkipWithError("the English lexicon did not open");
        return;
    }
    Hunhandle* h = Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    const auto& words = Text();
    std::vector<GlxChar*> kit;
    for (const auto& w : words) kit.push_back(glx_StringFromNative(w.c_str()));
    size_t wrong_check = 0, wrong_verify = 0, wrong_hunspell = 0;
    auto check = [&] {
        wrong_check = 0;
        for (GlxChar* w : kit) {
            SpellCheckResult r{};
            spl_CheckWord(w, &r);
            wrong_check += r.status != SPELL_STATUS_OK;
            glx_StringFree(r.suggestions);
        }
    };
    auto verify = [&] {
        wrong_verify = 0;
        for (const auto& w : words) {
            block.command = SPELL_CMD_VERIFY;
            const int r = spell_check_request(w.c_str(), &block);
            wrong_verify += r != 10 && r != 4;
        }
    };
    // Ours keeps the verdicts of recent words in a table of 2,048 slots
    // (the cache_size above, four bytes a slot); Hunspell is given the
    // same: a table of as many slots, one word each, kept from run to run
    // as ours is.
    std::vector<std::pair<std::string, int>> memo(8192 / 4);
    auto hunspell = [&] {
        wrong_hunspell = 0;
        for (const auto& w : words) {
            auto& slot = memo[std::hash<std::string>{}(w) & (memo.size() - 1)];
            if (slot.first != w) slot = {w, Hunspell_spell(h, w.c_str())};
            wrong_hunspell += slot.second == 0;
        }
    };
    for (auto _ : state) {
        auto t = bench::in_turn_all(bench::turns_wanted(5), {check, verify, hunspell});
        const double c = bench::median_of(t[0]), v = bench::median_of(t[1]), u = bench::median_of(t[2]);
        state.SetIterationTime(c);
        state.counters["check_ms"] = c * 1e3;
        state.counters["verify_ms"] = v * 1e3;
        state.counters["hunspell_ms"] = u * 1e3;
        state.counters["check_words_per_s"] = double(words.size()) / c;
        state.counters["verify_words_per_s"] = double(words.size()) / v;
        state.counters["hunspell_words_per_s"] = double(words.size()) / u;
        state.counters["hunspell_over_check"] = u / c;   // above 1: ours faster
        state.counters["hunspell_over_verify"] = u / v;
    }
    // The verdicts: each distinct word once, through the verify command
    // and Hunspell.
    std::set<std::string> distinct(words.begin(), words.end());
    size_t same = 0;
    for (const auto& w : distinct) {
        block.command = SPELL_CMD_VERIFY;
        const int r = spell_check_request(w.c_str(), &block);
        same += (r == 10 || r == 4) == (Hunspell_spell(h, w.c_str()) != 0);
    }
    const double agree = distinct.empty() ? 0 : double(same) / double(distinct.size());
    for (GlxChar* w : kit) glx_StringFree(w);
    spl_Shutdown();
    block.command = SPELL_CMD_TERMINATE;
    spell_check_request("", &block);
    Hunspell_destroy(h);
    state.counters["words"] = (double)words.size();
    state.counters["check_not_accepted"] = (double)wrong_check;
    state.counters["verify_not_accepted"] = (double)wrong_verify;
    state.counters["hunspell_not_accepted"] = (double)wrong_hunspell;
    state.counters["distinct_words"] = (double)distinct.size();
    state.counters["verdicts_agree"] = agree;
    // Times of sides that disagree compare nothing: the program fails when
    // the distinct words' verdicts differ on more than 2% of them, or a
    // side turns down a tenth of all the words more or fewer than Hunspell
    // (a lexicon that did not open rejects every word, and is fast at it).
    const auto apart = [&](size_t a, size_t b) { return double(a > b ? a - b : b - a) > 0.1 * double(words.size()); };
    if (agree < 0.98 || apart(wrong_check, wrong_hunspell) || apart(wrong_verify, wrong_hunspell)) {
        std::fprintf(stderr,
                     "bench_spell: ours and Hunspell disagree (verdicts agree %.3f; not accepted: check %zu, "
                     "verify %zu, Hunspell %zu of %zu)\n",
                     agree, wrong_check, wrong_verify, wrong_hunspell, words.size());
        std::exit(1);
    }
}
BENCHMARK(BM_VerdictsInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// 1,000 misspellings and the words they came from.
const std::vector<std::pair<std::string, std::string>>& Misspellings() {
    static std::vector<std::pair<std::string, std::string>> out = [] {
        std::vector<std::pair<std::string, std::string>> v;
        Hunhandle* h = Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
        std::mt19937 rng(44);
        std::set<std::string> seen;
        for (const auto& w : Text()) {
            if (v.size() >= 1000) break;
            if (w.size() < 5 || !std::islower((unsigned char)w[0]) || !seen.insert(w).second) continue;
            std::string m = w;
            size_t i = 1 + rng() % (w.size() - 2);
            switch (rng() % 4) {
                case 0: m.erase(i, 1); break;
                case 1: m.insert(i, 1, m[i]); break;
                case 2: std::swap(m[i], m[i + 1]); break;
                default: m[i] = "aeioulnrst"[rng() % 10]; break;
            }
            if (m == w || Hunspell_spell(h, m.c_str())) continue;
            v.push_back({m, w});
        }
        Hunspell_destroy(h);
        return v;
    }();
    return out;
}

bool FirstFive(const std::string& list, const std::string& want) {
    size_t p = 0;
    for (int n = 0; n < 5 && p < list.size(); ++n) {
        size_t q = list.find(' ', p);
        if (list.compare(p, q == std::string::npos ? std::string::npos : q - p, want) == 0 &&
            (q == std::string::npos ? list.size() - p : q - p) == want.size())
            return true;
        if (q == std::string::npos) break;
        p = q + 1;
    }
    return false;
}

double g_ours_suggest = 0;

void BM_SpellSuggest(benchmark::State& state) {
    std::string cfg = "/tmp/bench-spell-config";
    ::mkdir(cfg.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    SpellGlueHooks hooks{Config, Notify};
    spl_SetHooks(&hooks);
    const auto& list = Misspellings();
    std::vector<GlxChar*> kit;
    for (const auto& m : list) kit.push_back(glx_StringFromNative(m.first.c_str()));
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (size_t i = 0; i < kit.size(); ++i) {
            SpellCheckResult r{};
            spl_CheckWord(kit[i], &r);
            if (r.suggestions && FirstFive(glx_StringToStd(r.suggestions), list[i].second)) ++hits;
            glx_StringFree(r.suggestions);
        }
    }
    for (GlxChar* w : kit) glx_StringFree(w);
    spl_Shutdown();
    state.counters["words"] = (double)list.size();
    state.counters["hits"] = (double)hits;
    state.counters["words_per_s"] = benchmark::Counter((double)list.size() * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpellSuggest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_HunspellSuggest(benchmark::State& state) {
    Hunhandle* h = Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    const auto& list = Misspellings();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& m : list) {
            char** out = nullptr;
            int n = Hunspell_suggest(h, &out, m.first.c_str());
            for (int i = 0; i < n && i < 5; ++i)
                if (m.second == out[i]) ++hits;
            Hunspell_free_list(h, &out, n);
        }
    }
    Hunspell_destroy(h);
    state.counters["words"] = (double)list.size();
    state.counters["hits"] = (double)hits;
    state.counters["words_per_s"] = benchmark::Counter((double)list.size() * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HunspellSuggest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
