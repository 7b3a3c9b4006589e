// lexbuild_affix.cpp - the inflected forms of a Hunspell dictionary: each
// stem with the prefix and suffix rules of its flags (a prefix and a suffix
// together when both allow it, and a suffix's own continuation suffixes),
// as Hunspell itself would accept them alone.  Forms that stand only in
// compounds, need a further affix or are forbidden are left out, and so are
// the elided forms ("l'homme") that the checker splits itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexbuild_tables.h"

namespace {

// UTF-8 to code points (bytes that are no UTF-8 count as themselves).
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

std::vector<LexbuildCond> parse_condition(const std::string& text) {
    std::vector<LexbuildCond> out;
    if (text == ".") return out;
    const std::u32string c = decode(text);
    for (size_t i = 0; i < c.size(); ++i) {
        LexbuildCond p;
        if (c[i] == U'.') {
            p.any = true;
        } else if (c[i] == U'[') {
            size_t j = i + 1;
            if (j < c.size() && c[j] == U'^') {
                p.negated = true;
                ++j;
            }
            while (j < c.size() && c[j] != U']') p.set.push_back(c[j++]);
            i = j;
        } else {
            p.set.push_back(c[i]);
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<std::string> lexbuild_split_flags(const LexbuildAffixes& a, const std::string& flags) {
    std::vector<std::string> out;
    if (a.flag_mode == 2) {   // long: two characters each
        for (size_t i = 0; i + 1 < flags.size(); i += 2) out.push_back(flags.substr(i, 2));
    } else if (a.flag_mode == 3) {   // numbers separated by commas
        size_t i = 0;
        while (i < flags.size()) {
            size_t j = flags.find(',', i);
            if (j == std::string::npos) j = flags.size();
            if (j > i) out.push_back(flags.substr(i, j - i));
            i = j + 1;
        }
    } else if (a.flag_mode == 1) {   // UTF-8: one character each
        for (size_t i = 0; i < flags.size();) {
            unsigned char c = static_cast<unsigned char>(flags[i]);
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            out.push_back(flags.substr(i, n));
            i += n;
        }
    } else {
        for (char c : flags) out.push_back(std::string(1, c));
    }
    return out;
}

bool lexbuild_read_affixes(const std::string& path, LexbuildAffixes* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[8192];
    std::map<std::string, bool> cross;
    while (std::fgets(line, sizeof line, f)) {
        char a[64] = "", b[256] = "", c[512] = "", d[512] = "", e[512] = "";
        int n = std::sscanf(line, "%63s %255s %511s %511s %511s", a, b, c, d, e);
        if (n < 2) continue;
        const std::string key = a;
        if (key == "FLAG") {
            const std::string v = b;
            out->flag_mode = v == "UTF-8" ? 1 : v == "long" ? 2 : v == "num" ? 3 : 0;
        } else if (key == "ONLYINCOMPOUND") {
            out->only_compound = b;
        } else if (key == "NEEDAFFIX" || key == "PSEUDOROOT") {
            out->need_affix = b;
        } else if (key == "FORBIDDENWORD") {
            out->forbidden = b;
        } else if (key == "CIRCUMFIX") {
            out->circumfix = b;
        } else if ((key == "SFX" || key == "PFX") && n >= 4) {
            const std::string flag = b;
            if (n == 4 && (c[0] == 'Y' || c[0] == 'N') && c[1] == '\0') {   // the table's header
                cross[key + flag] = c[0] == 'Y';
                continue;
            }
            LexbuildAffixRule r;
            r.prefix = key == "PFX";
            r.cross = cross[key + flag];
            r.strip = std::string(c) == "0" ? std::u32string() : decode(c);
            std::string add = d;
            const size_t slash = add.find('/');
            if (slash != std::string::npos) {
                r.cont = add.substr(slash + 1);
                add.resize(slash);
            }
            r.add = add == "0" ? std::u32string() : decode(add);
            r.cond = parse_condition(n >= 5 ? e : ".");
            (r.prefix ? out->prefixes : out->suffixes)[flag].push_back(std::move(r));
        }
    }
    std::fclose(f);
    return true;
}

namespace {

std::string encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool has(const std::vector<std::string>& flags, const std::string& f) {
    if (f.empty()) return false;
    for (const std::string& x : flags)
        if (x == f) return true;
    return false;
}

// The form a rule makes of a word, or false when the rule does not apply.
bool apply(const LexbuildAffixRule& r, const std::u32string& w, std::u32string* out) {
    const size_t n = w.size();
    if (r.strip.size() >= n || r.cond.size() > n) return false;
    if (r.prefix) {
        if (w.compare(0, r.strip.size(), r.strip) != 0) return false;
        for (size_t i = 0; i < r.cond.size(); ++i)
            if (!r.cond[i].matches(w[i])) return false;
        *out = r.add + w.substr(r.strip.size());
    } else {
        if (w.compare(n - r.strip.size(), r.strip.size(), r.strip) != 0) return false;
        for (size_t i = 0; i < r.cond.size(); ++i)
            if (!r.cond[i].matches(w[n - r.cond.size() + i])) return false;
        *out = w.substr(0, n - r.strip.size()) + r.add;
    }
    return !out->empty();
}

// A form with these continuation flags stands alone.
bool alone(const LexbuildAffixes& a, const std::vector<std::string>& cont) {
    return !has(cont, a.only_compound) && !has(cont, a.need_affix) && !has(cont, a.forbidden) &&
           !has(cont, a.circumfix);
}

// An elided article or pronoun ("l'", "l'A" before a capital) is split off
// by the checker, never stored with its word.
bool elided(const LexbuildAffixRule& r) {
    return r.add.find(U'\'') != std::u32string::npos || r.add.find(U'\u2019') != std::u32string::npos;
}

// A form that begins or ends with a hyphen is a piece of a compound.
bool piece(const std::u32string& f) { return f.empty() || f.front() == U'-' || f.back() == U'-'; }

}  // namespace

void lexbuild_expand(const LexbuildAffixes& a, const std::string& stem, const std::string& flags,
                     std::vector<std::string>* out) {
    const std::vector<std::string> fl = lexbuild_split_flags(a, flags);
    if (has(fl, a.forbidden) || has(fl, a.only_compound)) return;
    const std::u32string w = decode(stem);
    std::u32string form, form2;
    for (const std::string& flag : fl) {
        auto s = a.suffixes.find(flag);
        if (s != a.suffixes.end()) {
            for (const LexbuildAffixRule& r : s->second) {
                if (!apply(r, w, &form)) continue;
                const std::vector<std::string> cont = lexbuild_split_flags(a, r.cont);
                if (alone(a, cont) && !piece(form)) out->push_back(encode(form));
                // The suffix's own continuation suffixes, one level.
                for (const std::string& c2 : cont) {
                    auto s2 = a.suffixes.find(c2);
                    if (s2 == a.suffixes.end()) continue;
                    for (const LexbuildAffixRule& r2 : s2->second) {
                        if (!apply(r2, form, &form2)) continue;
                        if (alone(a, lexbuild_split_flags(a, r2.cont)) && !piece(form2)) out->push_back(encode(form2));
                    }
                }
                // A prefix of the stem that combines with this suffix.
                if (!r.cross) continue;
                for (const std::string& pf : fl) {
                    auto p = a.prefixes.find(pf);
                    if (p == a.prefixes.end()) continue;
                    for (const LexbuildAffixRule& pr : p->second) {
                        if (!pr.cross || elided(pr) || !apply(pr, form, &form2)) continue;
                        if (alone(a, lexbuild_split_flags(a, pr.cont)) && alone(a, cont) && !piece(form2))
                            out->push_back(encode(form2));
                    }
                }
            }
        }
        auto p = a.prefixes.find(flag);
        if (p != a.prefixes.end()) {
            for (const LexbuildAffixRule& r : p->second) {
                if (elided(r) || !apply(r, w, &form)) continue;
                const std::vector<std::string> cont = lexbuild_split_flags(a, r.cont);
                if (alone(a, cont) && !piece(form)) out->push_back(encode(form));
                // The prefix's own continuation suffixes ("micro" + "seconde"
                // + "s"), one level.
                for (const std::string& c2 : cont) {
                    auto s2 = a.suffixes.find(c2);
                    if (s2 == a.suffixes.end()) continue;
                    for (const LexbuildAffixRule& r2 : s2->second) {
                        if (!apply(r2, form, &form2)) continue;
                        if (alone(a, lexbuild_split_flags(a, r2.cont)) && !piece(form2)) out->push_back(encode(form2));
                    }
                }
            }
        }
    }
}
