// Regular expressions: a table of patterns and names, the compiler's
// messages and the bound on backtracking.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include "core/qregexp.h"

// An unanchored pattern may match anywhere in the name, so [^0-9]+ accepts "ab1" through its "ab",
// while the form anchored at both ends fails on the 1. The class cases show that ] directly after
// the opening bracket, and - at either end, are literal.
TEST(Regexp, PatternsAgainstNames) {
    struct { const char* pattern; const char* name; int match; } cases[] = {
        {"^abc$", "abc", 1},
        {"^abc$", "abcd", 0},
        {"^.*\\.zeb$", "talk.zeb", 1},
        {"^.*\\.zeb$", "talk.zebra", 0},
        {"[^0-9]+", "ab1", 1},
        {"^[^0-9]+$", "ab1", 0},
        {"cat|dog", "hotdog", 1},
        {"cat|dog", "bird", 0},
        {"^a?b$", "b", 1},
        {"^a?b$", "ab", 1},
        {"^a?b$", "aab", 0},
        {"^(ab)+$", "ababab", 1},
        {"^(ab)*c$", "c", 1},
        {"^[a-c]*$", "abcabc", 1},
        {"^[]x]$", "]", 1},
        {"^[-x]$", "-", 1},
        {"^[x-]$", "-", 1},
        {"^\\*\\?$", "*?", 1},
        {"^....$", "abcd", 1},
        {"^....$", "abc", 0},
        {"x$", "box", 1},
        {"^$", "", 1},
    };
    for (auto& c : cases) {
        qregexp* re = qregcomp(c.pattern);
        ASSERT_NE(re, nullptr) << c.pattern;
        EXPECT_EQ(qregexec(re, c.name), c.match) << c.pattern << " ~ " << c.name;
        free(re);
    }
}

// Entry 0 is the whole match and the later entries are the groups in order. The pointers lead into
// the searched string itself, with endp one past the last character.
TEST(Regexp, MatchPointers) {
    qregexp* re = qregcomp("[^0-9]+");
    const char* s = "ab1";
    ASSERT_EQ(qregexec(re, s), 1);
    EXPECT_EQ(re->startp[0], s);
    EXPECT_EQ(re->endp[0], s + 2);
    free(re);
    re = qregcomp("(a+)(b+)");
    s = "xaabbby";
    ASSERT_EQ(qregexec(re, s), 1);
    // The search skips the x: group 1 spans offsets 1 to 3 and group 2 spans 3 to 6, ends
    // excluded.
    EXPECT_EQ(std::string(re->startp[1], re->endp[1]), "aa");
    EXPECT_EQ(std::string(re->startp[2], re->endp[2]), "bbb");
    free(re);
}

TEST(Regexp, CompilerMessages) {
    struct { const char* pattern; const char* message; } cases[] = {
        {"((((((((((a))))))))))", "too many ()"},
        {"(ab", "unmatched ()"},
        {"ab)", "unmatched ()"},
        {"a**", "nested *?+"},
        {"*a", "?+* follows nothing"},
        {"a|*", "?+* follows nothing"},
        {"[z-a]", "invalid [] range"},
        {"[abc", "unmatched []"},
        {"ab\\", "trailing \\"},
        {"(a*)*", "*+ operand could be empty"},
    };
    for (auto& c : cases) {
        // This call sets the message that the next line reads, so no other regexp call may come
        // between them.
        EXPECT_EQ(qregcomp(c.pattern), nullptr) << c.pattern;
        EXPECT_STREQ(qreg_last_error(), c.message) << c.pattern;
    }
    // Nine groups are the most accepted; the ten in the table above are refused.
    qregexp* nine = qregcomp("(((((((((a)))))))))");
    EXPECT_NE(nine, nullptr);
    free(nine);
    EXPECT_EQ(qregcomp(nullptr), nullptr);
    EXPECT_STREQ(qreg_last_error(), "NULL argument");
    // A null program returns 0 just as a failed match does, and only the message tells the two
    // apart.
    EXPECT_EQ(qregexec(nullptr, "x"), 0);
    EXPECT_STREQ(qreg_last_error(), "NULL parameter");
    std::string big(40000, 'a');
    EXPECT_EQ(qregcomp(big.c_str()), nullptr);
    EXPECT_STREQ(qreg_last_error(), "qregexp too big");
}

TEST(Regexp, LiteralHintAndBoundedBacktracking) {
    qregexp* re = qregcomp("a*xyz");
    ASSERT_NE(re, nullptr);
    ASSERT_NE(re->regmust, nullptr);
    // Since a* may match nothing, xyz is the only text sure to be in a match. It is read by
    // regmlen, not up to a NUL.
    EXPECT_EQ(std::string(re->regmust, re->regmlen), "xyz");
    EXPECT_EQ(qregexec(re, "aaaaxy"), 0);     // rejected without trying a position
    free(re);
    // Nested repetition against a long near-miss: without a bound this
    // takes exponential time; the matcher gives up quickly instead.
    re = qregcomp("^(a|aa)+(b|bb)+(c|cc)+d$");
    ASSERT_NE(re, nullptr);
    std::string name(60, 'a');
    // Sixty a's split into pieces of one and two in about 2.5 million million ways, and the final
    // e instead of d makes each split fail only at the end.
    name += std::string(20, 'b') + std::string(20, 'c') + "e";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(qregexec(re, name.c_str()), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 3000);
    free(re);
}
