// The stream stack's choice, the line-end converter, the tee, the guessing
// stream, Base64 and the support library's lists and fields.
#include <gtest/gtest.h>

#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_guess.h"
#include "web_fixture.h"

#include <cstring>

namespace {
using namespace webt;

HTStream* Other(HTRequest*, void*, HTAtom*, HTAtom*, HTStream*) { return nullptr; }

TEST(StreamStack, FewerWildcardsWinThenQualityThenOrder) {
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/*", "www/present", Other, 0.5, 0, 0);
    HTSetConversion(f.req->conversions, "text/html", "www/present", ToCapture, 0.1, 0, 0);
    HTStream* s = HTStreamStack(HTAtom_for("text/html"), f.req, 0);
    ASSERT_NE(s, nullptr);
    HTStream_free(s);
    // Equal rep and quality: the first one found.
    HTSetConversion(f.req->conversions, "image/gif", "www/present", ToCapture, 1.0, 0, 0);
    HTSetConversion(f.req->conversions, "image/gif", "www/present", Other, 1.0, 0, 0);
    s = HTStreamStack(HTAtom_for("image/gif"), f.req, 0);
    ASSERT_NE(s, nullptr);
    HTStream_free(s);
    // Output */*: straight to the output stream.
    f.req->output_format = HTAtom_for("*/*");
    EXPECT_EQ(HTStreamStack(HTAtom_for("image/gif"), f.req, 0), nullptr);
    // No match: the error stack says so.
    f.req->output_format = HTAtom_for("www/present");
    EXPECT_EQ(HTStreamStack(HTAtom_for("audio/x-none"), f.req, 0), nullptr);
    char* text = HTErrorText(f.req);
    EXPECT_NE(std::strstr(text, "Can't convert from audio/x-none to www/present"), nullptr);
    std::free(text);
}

TEST(StreamStack, MatchTypeAndLanguage) {
    struct C {
        const char* t;
        const char* a;
        int yes;
    } cases[] = {{"*", "x/y", 1}, {"*/*", "text/html", 1}, {"text/*", "TEXT/html", 1}, {"*/html", "text/HTML", 1},
                 {"text/html", "text/html", 0}, {"image/*", "text/html", 0}, {"*/*", "plain", 0}};
    for (const C& c : cases) EXPECT_EQ(HTMatchType(HTAtom_for(c.t), HTAtom_for(c.a)), c.yes) << c.t << " " << c.a;
    EXPECT_TRUE(HTMatchLanguage(HTAtom_for("en"), HTAtom_for("en_GB")));
    EXPECT_TRUE(HTMatchLanguage(HTAtom_for("en_GB"), HTAtom_for("EN")));
    EXPECT_FALSE(HTMatchLanguage(HTAtom_for("en_US"), HTAtom_for("en_GB")));
}

TEST(Streams, NetToTextTeeGuessAndPlain) {
    std::string a, b;
    int ends = 0;
    HTStream* n = NetToText(NewCapture(&a, &ends));
    HTStream_write(n, "a\r\nb\rc", 6);
    HTStream_free(n);
    EXPECT_EQ(a, "a\nb\rc");
    a.clear();
    HTStream* t = HTTee(NewCapture(&a, &ends), NewCapture(&b, &ends));
    HTStream_puts(t, "both");
    HTStream_free(t);
    EXPECT_EQ(a, "both");
    EXPECT_EQ(b, "both");
    EXPECT_EQ(ends, 3);
    a.clear();
    HTStream* p = PlainToHTML(nullptr, nullptr, nullptr, nullptr, NewCapture(&a, &ends));
    HTStream_puts(p, "1<2 & 3");
    HTStream_free(p);
    EXPECT_EQ(a, "<PRE>\n1&lt;2 &amp; 3</PRE>\n");
    a.clear();
    HTStream* h = HTMLToPlain(nullptr, nullptr, nullptr, nullptr, NewCapture(&a, &ends));
    HTStream_puts(h, "<p>a&amp;b<br>c&lt;&#65;&bogus");
    HTStream_free(h);
    EXPECT_EQ(a, "\na&b\nc<A&bogus");

    struct G {
        const char* data;
        const char* type;
    } guesses[] = {{"<!DOCTYPE html><p>", "text/html"}, {"%PDF-1.4", "application/pdf"}, {"%!PS", "application/postscript"},
                   {"GIF89a", "image/gif"}, {"plain words\n", "text/plain"}, {"RIFF\0\0\0\0ZEBF", "application/x-zeb-kavalerion"}};
    for (const G& g : guesses) {
        size_t len = std::strlen(g.data);
        if (!std::strcmp(g.type, "application/x-zeb-kavalerion")) len = 12;
        EXPECT_STREQ(HTGuess_type(reinterpret_cast<const unsigned char*>(g.data), len), g.type);
    }
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/html", "www/present", ToCapture, 1.0, 0, 0);
    HTStream* g = HTStreamStack(HTAtom_for("www/unknown"), f.req, 1);
    HTStream_puts(g, "<html><body>hi</body></html>");
    HTStream_free(g);
    EXPECT_EQ(f.text, "<html><body>hi</body></html>");
    EXPECT_STREQ(HTAtom_name(fetch_state.content_type), "text/html");
}

TEST(Wwwlib, Base64BasicListsFieldsChunks) {
    struct C {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const C& c : cases) {
        char buf[32];
        HTUU_encode(reinterpret_cast<const unsigned char*>(c.in), std::strlen(c.in), buf);
        EXPECT_STREQ(buf, c.out);
        unsigned char back[32] = {};
        EXPECT_EQ(HTUU_decode(c.out, back, sizeof back), (long)std::strlen(c.in));
        EXPECT_EQ(std::memcmp(back, c.in, std::strlen(c.in)), 0);
    }
    unsigned char sink[4];
    EXPECT_EQ(HTUU_decode("!!!!", sink, sizeof sink), -1);
    char* basic = HTBasic_compose("Aladdin", "open sesame");
    EXPECT_STREQ(basic, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    std::free(basic);
    EXPECT_EQ(HTBasic_compose("a:b", "x"), nullptr);

    HTList* l = HTList_new();
    int x = 1, y = 2, z = 3;
    HTList_addObject(l, &x);
    HTList_addObject(l, &y);
    HTList_appendObject(l, &z);
    EXPECT_EQ(HTList_count(l), 3);
    EXPECT_EQ(HTList_firstObject(l), &y);
    EXPECT_EQ(HTList_removeLastObject(l), &z);
    EXPECT_EQ(HTList_indexOf(l, &x), 1);
    EXPECT_TRUE(HTList_removeObject(l, &x));
    EXPECT_FALSE(HTList_removeObject(l, &x));
    HTList_delete(l);
    EXPECT_EQ(HTAtom_for("a/b"), HTAtom_for("a/b"));
    EXPECT_NE(HTAtom_for("a/b"), HTAtom_for("A/B"));

    char line[] = "  map \"a b\\\"c\" last";
    char* p = line;
    EXPECT_STREQ(HTNextField(&p), "map");
    EXPECT_STREQ(HTNextField(&p), "a b\"c");
    EXPECT_STREQ(HTNextField(&p), "last");
    EXPECT_EQ(HTNextField(&p), nullptr);
    HTChunk* ch = HTChunk_new(2);
    HTChunk_puts(ch, "abc");
    HTChunk_putc(ch, 'd');
    HTChunk_terminate(ch);
    EXPECT_STREQ(ch->data, "abcd");
    HTChunk_delete(ch);
    char* s = nullptr;
    HTSACopy(&s, "x");
    HTSACat(&s, "y");
    EXPECT_STREQ(s, "xy");
    std::free(s);
    EXPECT_EQ(strcasecomp("ABC", "abc"), 0);
}

}  // namespace
