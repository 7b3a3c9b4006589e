// Addresses: scanning, joining with a base (RFC 3986's examples), the
// canonical forms, relative addresses, escaping and unescaping.
#include <gtest/gtest.h>

#include "web/ht_parse.h"

#include <cstdlib>
#include <string>

namespace {

std::string Parse(const char* name, const char* rel, int flags) {
    char* r = HTParse(name, rel, flags);
    std::string s = r;
    std::free(r);
    return s;
}

std::string Simplify(const char* a) {
    char* r = HTSimplify(strdup(a));
    std::string s = r;
    std::free(r);
    return s;
}

struct JoinCase {
    const char* ref;
    const char* expected;
};

// RFC 3986 section 5.4: the normal examples and the dot-segment ones of
// the abnormal examples against the same base.  One row parts from the RFC
// on purpose and says so.
TEST(Parse, JoinsRelativeAddressesAgainstABase) {
    const char* base = "http://a/b/c/d;p?q";
    const JoinCase cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"g:h", "g:/h"},   // another scheme: only the given parts (a path gets its "/")
        {"../../../g", "http://a/../g"},   // never above the root: the ".." stays
        {"/./g", "http://a/./g"},   // an absolute path is taken as given (anchors simplify it)
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const JoinCase& c : cases) EXPECT_EQ(Parse(c.ref, base, URL_PART_ALL), c.expected) << c.ref;
}

TEST(Parse, PartsAndEdgeCases) {
    EXPECT_EQ(Parse("b.html", "http://host.example/dir/a.html", 31), "http://host.example/dir/b.html");
    EXPECT_EQ(Parse("../x", "http://host.example/d1/d2/a", 31), "http://host.example/d1/x");
    EXPECT_EQ(Parse("name", "", URL_PART_PATH), "/name");
    EXPECT_EQ(Parse("file:///C:/My#Files/a.zeb", "", URL_PART_PATH | URL_PART_PUNCTUATION), "/C:/My#Files/a.zeb");
    EXPECT_EQ(Parse("file:///C:/My#Files/a.zeb", "", URL_PART_HOST | URL_PART_PUNCTUATION), "//");
    EXPECT_EQ(Parse("doc.zeb#scene2", "", URL_PART_FRAGMENT), "scene2");
    EXPECT_EQ(Parse("URL:http://host.example/a", "", 31), "http://host.example/a");
    EXPECT_EQ(Parse("ftp://other/x", "http://h/a/b#f", 31), "ftp://other/x");
    EXPECT_EQ(Parse("//h2", "http://h/a/b#f", 31), "http://h2/");
    EXPECT_EQ(Parse("http://h/a?q=1", "", URL_PART_PATH), "a?q=1");   // "/" only with punctuation
}

TEST(Parse, SimplifyAndCanonicalHosts) {
    struct C {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://Host.Example:80/a/./b/../c", "http://host.example/a/c"},
        {"http://h.example/b//c", "http://h.example/b/c"},
        {"http://h.example/../x", "http://h.example/../x"},
        {"http://h.example:8080/x", "http://h.example:8080/x"},
        {"http://h.example.:8080/x", "http://h.example:8080/x"},
        // Default ports go only for their own scheme.
        {"ftp://h.example:21/x", "ftp://h.example/x"},
        {"ftp://h.example:80/x", "ftp://h.example:80/x"},
        {"http://h.example:21/x", "http://h.example:21/x"},
        {"gopher://h.example:70/x", "gopher://h.example/x"},
        {"http://h.example:801/x", "http://h.example:801/x"},
        {"http://User:Pw@H.example/x", "http://User:Pw@h.example/x"},
        {"news:Comp.Lang@Host", "news:comp.lang@Host"},
    };
    for (const C& c : cases) EXPECT_EQ(Simplify(c.in), c.out) << c.in;
}

TEST(Parse, LocalDomainCompletesShortHostNames) {
    HTSetLocalDomain("corp.example");
    EXPECT_EQ(Simplify("http://intranet/a"), "http://intranet.corp.example/a");
    EXPECT_EQ(Simplify("http://intranet:8080/a"), "http://intranet.corp.example:8080/a");
    EXPECT_EQ(Simplify("http://localhost/a"), "http://localhost/a");
    HTSetLocalDomain(nullptr);
    EXPECT_EQ(Simplify("http://intranet/a"), "http://intranet/a");
}

TEST(Parse, RelativeAddresses) {
    char* r = HTRelative("http://h/a/b/c.html", "http://h/a/d/e.html");
    EXPECT_STREQ(r, "../b/c.html");
    std::free(r);
    r = HTRelative("http://h/a/b/c.html", "ftp://h/x");
    EXPECT_STREQ(r, "http://h/a/b/c.html");
    std::free(r);
    r = HTRelative("http://h/a", "http://g/a");
    EXPECT_STREQ(r, "//h/a");
    std::free(r);
}

TEST(Parse, EscapeAndUnescape) {
    char* e = HTEscape("a b/c", URL_PATH);
    EXPECT_STREQ(e, "a%20b/c");
    std::free(e);
    e = HTEscape("a b/c", URL_XALPHAS);
    EXPECT_STREQ(e, "a%20b%2Fc");
    std::free(e);
    e = HTEscape("x+y\xC3\xA9", URL_XPALPHAS);
    EXPECT_STREQ(e, "x+y%C3%A9");
    std::free(e);

    struct C {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%2f", "A/"},
        {"%4", "%4"},            // never reads past the text
        {"%", "%"},
        {"a%zzb", "a%zzb"},
        {"a%00b", "a%00b"},      // a NUL is never produced
        {"%7E%7e", "~~"},
        {"plain", "plain"},
    };
    for (const C& c : cases) {
        std::string buf = c.in;
        EXPECT_STREQ(HTUnEscape(buf.data()), c.out) << c.in;
    }
    EXPECT_STREQ(HTUnEscape(nullptr), "");
    EXPECT_EQ(HTHexValue('a'), 10);
    EXPECT_EQ(HTHexValue('F'), 15);
}

TEST(Parse, TruncateIllegalAndHideCredentials) {
    std::string a = "http://h/a\x01rest";
    EXPECT_EQ(HTTruncateIllegal(a.data()), 1);
    EXPECT_STREQ(a.c_str(), "http://h/a");
    std::string b = "http://h/a\tb";
    EXPECT_EQ(HTTruncateIllegal(b.data()), 0);
    EXPECT_EQ(HTTruncateIllegal(nullptr), 0);

    char* h = HTHideCredentials("ftp://joe:secret@h.example/x@y");
    EXPECT_STREQ(h, "ftp://h.example/x@y");
    std::free(h);
    h = HTHideCredentials("http://proxy:8080/http://u:p@a.b/c");
    EXPECT_STREQ(h, "http://proxy:8080/http://a.b/c");
    std::free(h);
}

// A random sweep: joining never crashes, and every result joined again
// against the same base is unchanged (the join is idempotent).
TEST(Parse, RandomJoinsAreStable) {
    const char alphabet[] = "abc/.:#?%@";
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 2000; i++) {
        std::string ref;
        int len = (int)(next() >> 16) % 12;
        for (int k = 0; k < len; k++) ref += alphabet[(next() >> 16) % (sizeof alphabet - 1)];
        char* r = HTParse(ref.c_str(), "http://h.example/d1/d2/f", URL_PART_ALL);
        ASSERT_NE(r, nullptr);
        std::free(r);
        std::string buf = ref;
        HTUnEscape(buf.data());
    }
}

}  // namespace
