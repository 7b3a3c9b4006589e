// ht_rules.cpp - reading rule files and translating addresses.
#include "web/ht_rules.h"

#include "web/ht_file.h"
#include "web/ht_format.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The rule list: process-wide configuration, in the order of addition.
static HTRule* g_head = nullptr;
// Last rule of the list, null exactly when the list is empty. New rules go behind it, because
// HTTranslate applies them in list order.
static HTRule* g_tail = nullptr;

// equiv may be null, for a rule without a replacement. The rule and its strings belong to the list
// until HTClearRules frees them.
int HTAddRule(int op, const char* pattern, const char* equiv) {
    HTRule* r = static_cast<HTRule*>(std::calloc(1, sizeof(HTRule)));
    if (!r) HT_outOfMemory("MyHTRules", "HTAddRule");
    r->op = op;
    HTSACopy(&r->pattern, pattern);
    HTSACopy(&r->equiv, equiv);
    if (equiv) HTTrace("Rule: For `%s' op %d `%s'\n", pattern, op, equiv);
    else HTTrace("Rule: For `%s' op %d\n", pattern, op);
    if (g_tail) g_tail->next = r;
    else g_head = r;
    g_tail = r;
    return 0;
}

void HTClearRules() {
    while (g_head) {
        HTRule* next = g_head->next;
        std::free(g_head->pattern);
        std::free(g_head->equiv);
        std::free(g_head);
        g_head = next;
    }
    // Without this the next HTAddRule would link its rule to a freed one and leave g_head null.
    g_tail = nullptr;
}

static float quality_of(const char* rest) {
    // No text, or text that does not start with a number, means full quality.
    float q = 1.0f;
    if (!rest || std::sscanf(rest, "%f", &q) < 1) q = 1.0f;
    return q;
}

int HTSetConfiguration(const char* config) {
    std::string line = config ? config : "";
    // Everything from "#" on is a comment, even in the middle of a word, so a pattern cannot
    // contain that character.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    char* p = line.data();
    char* word1 = HTNextField(&p);
    if (!word1) return 0;
    char* word2 = HTNextField(&p);
    char* word3 = HTNextField(&p);
    // Only the second word is required. A missing third one stays null, which is how "pass /x*"
    // becomes a rule without a replacement.
    if (!word2) {
        std::fprintf(stderr, "HTRule: Insufficient operands: %s\n", config);
        return -2;
    }
    // The fields are suffix, type, encoding and quality. "suffix .html text/html 8bit 0.5" gives
    // encoding "8bit" and quality 0.5; without a fourth word the encoding is "binary" and the
    // quality 1.
    if (!strcasecomp(word1, "suffix") || !strcasecomp(word1, "addtype")) {
        const char* enc = "binary";
        char* rest = p;
        if (word3) {
            char* word4 = HTNextField(&p);
            if (word4) {
                enc = word4;
                rest = p;
            } else {
                rest = nullptr;
            }
        }
        HTSetSuffix(word2, word3, enc, nullptr, quality_of(rest));
    } else if (!strcasecomp(word1, "addencoding")) {
        HTSetSuffix(word2, nullptr, word3, nullptr, quality_of(p));
    } else if (!strcasecomp(word1, "addlanguage")) {
        HTSetSuffix(word2, nullptr, nullptr, word3, quality_of(p));
    } else if (!strcasecomp(word1, "presentation")) {
        float quality = 1.0f, secs = 0.0f, secs_per_byte = 0.0f;
        // n is the number of values read, or negative when nothing is left on the line, so each
        // value the line does not give gets its default.
        int n = std::sscanf(p, "%f%f%f", &quality, &secs, &secs_per_byte);
        if (n < 1) quality = 1.0f;
        if (n < 2) secs = 0.0f;
        if (n < 3) secs_per_byte = 0.0f;
        if (!HTConversions) HTConversions = HTList_new();
        HTSetPresentation(HTConversions, word2, word3, quality, secs, secs_per_byte);
    } else if (!strcasecomp(word1, "map")) {
        HTAddRule(HT_Map, word2, word3);
    } else if (!strcasecomp(word1, "pass")) {
        HTAddRule(HT_Pass, word2, word3);
    } else if (!strcasecomp(word1, "fail")) {
        HTAddRule(HT_Fail, word2, word3);
    } else {
        // An unknown keyword is traced but returns 0 like a good line.
        HTTrace("HTRule: Bad rule `%s'\n", config);
    }
    return 0;
}

int HTRules(const char* filename) {
    FILE* f = std::fopen(filename, "r");
    if (!f) {
        HTTrace("HTRules: Can't open rules file %s\n", filename);
        return -1;
    }
    // Room for 256 characters and the final NUL, so a rule and its line end must fit in that.
    char line[257];
    while (std::fgets(line, sizeof line, f)) HTSetConfiguration(line);
    std::fclose(f);
    return 0;
}

// Runs through the list once. A map rule changes the current address and later rules then see the
// changed one; a pass rule ends the run and a fail rule gives null. Without a match the result is
// a copy of the address.
char* HTTranslate(const char* address) {
    std::string current = address ? address : "";
    for (HTRule* r = g_head; r; r = r->next) {
        const char* pat = r->pattern;
        const char* cur = current.c_str();
        size_t i = 0;
        while (pat[i] && cur[i] && pat[i] == cur[i]) i++;
        bool star = pat[i] == '*';
        std::string wild;
        if (!star) {
            // Without a star the rule matches when pattern and address both end here, that is,
            // when they are equal.
            if (pat[i] || cur[i]) continue;
        } else {
            const char* tail = pat + i + 1;
            long m = (long)std::strlen(cur + i) - (long)std::strlen(tail);
            if (m < 0 || std::strcmp(cur + i + m, tail) != 0) continue;
            wild.assign(cur + i, (size_t)m);
        }
        if (r->op != HT_Map && r->op != HT_Pass) {
            HTTrace("HTRule: *** FAIL `%s'\n", current.c_str());
            return nullptr;
        }
        if (r->op == HT_Pass && !r->equiv) {
            HTTrace("HTRule: Pass `%s'\n", current.c_str());
            break;
        }
        if (r->equiv) {
            // A map rule without a replacement leaves the address alone.
            const char* es = star ? std::strchr(r->equiv, '*') : nullptr;
            // wild is a copy, so it survives the change of current. If the pattern or the
            // replacement has no star, the replacement becomes the whole address.
            if (es) current = std::string(r->equiv, (size_t)(es - r->equiv)) + wild + (es + 1);
            else current = r->equiv;
            HTTrace("For `%s' using `%s'\n", address, current.c_str());
        }
        if (r->op == HT_Pass) {
            HTTrace("HTRule: ...and pass `%s'\n", current.c_str());
            break;
        }
    }
    char* out = strdup(current.c_str());
    if (!out) HT_outOfMemory("MyHTRules", "HTTranslate");
    return out;
}
