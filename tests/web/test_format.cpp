// The stream stack's choice, the line-end converter, the tee, the guessing
// stream, Base64 and the support library's lists and fields.
#include <gtest/gtest.h>

#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_convert.h"
#include "web/wwwlib/ht_guess.h"
#include "web/www_setup.h"
#include "web_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
using namespace webt;

// Giving back null makes the choice visible: ToCapture yields a real stream, so a null from
// HTStreamStack means that this row was picked, or that no row fitted.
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
    // Same type, same wildcard count and same quality as the row above, so only the order is left
    // to decide. A later row that replaced an equal one would make s null.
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
    EXPECT_STREQ(text, "Command not Implemented (Can't convert from audio/x-none to www/present)");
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
    // A bare language matches any region of it, whichever side it stands on and in either letter
    // case. Two different regions of one language do not match each other.
    EXPECT_TRUE(HTMatchLanguage(HTAtom_for("en"), HTAtom_for("en_GB")));
    EXPECT_TRUE(HTMatchLanguage(HTAtom_for("en_GB"), HTAtom_for("EN")));
    EXPECT_FALSE(HTMatchLanguage(HTAtom_for("en_US"), HTAtom_for("en_GB")));
}

// calloc leaves the fields not set here at zero, and a null type, language or encoding stays null.
// The description and its strdup'ed file name belong to the test, which frees both after taking
// them off the list.
HTContentDescription* Possibility(const char* file, const char* type, const char* lang, const char* enc, float q) {
    HTContentDescription* d = static_cast<HTContentDescription*>(std::calloc(1, sizeof(HTContentDescription)));
    d->filename = strdup(file);
    d->content_type = type ? HTAtom_for(type) : nullptr;
    d->content_language = lang ? HTAtom_for(lang) : nullptr;
    d->content_encoding = enc ? HTAtom_for(enc) : nullptr;
    d->quality = q;
    return d;
}

// Alternative files of one document: a type nobody accepts is dropped, the
// rest are ordered by type x (own quality x encoding x language), highest
// first, equal ones with the later met first; the trace shows the table.
TEST(StreamStack, RankOrdersTheAlternativesByCombinedQuality) {
    HTList* types = HTList_new();
    HTSetConversion(types, "text/html", "www/present", Other, 1.0, 0, 0);
    HTSetConversion(types, "text/*", "www/present", Other, 0.5, 0, 0);
    // Quality 0 is a row that matches and yet refuses: e.gif finds it and is dropped, just as f.ps
    // is dropped for finding no row.
    HTSetConversion(types, "image/gif", "www/present", Other, 0.0, 0, 0);
    HTList* langs = HTList_new();
    char en[] = "en", de_at[] = "de_AT";
    HTAcceptLanguage(langs, en, 1.0);
    HTAcceptLanguage(langs, de_at, 0.8);
    HTList* encs = HTList_new();
    // The encoding is lowered in the caller's own buffer, so it has to be a writable array. A
    // string literal here would be written to, which is undefined behaviour.
    char gz[] = "X-GZIP";
    HTAcceptEncoding(encs, gz, 0.5);
    EXPECT_STREQ(gz, "x-gzip");   // lowered in place
    HTList* poss = HTList_new();
    HTList_appendObject(poss, Possibility("a.html", "text/html", "en_GB", nullptr, 1.0f));   // 1 x 1 = 1
    HTList_appendObject(poss, Possibility("b.txt", "text/plain", "en", "8bit", 1.0f));        // 0.5
    // "de" is met by the accepted de_AT with 0.8, and x-gzip takes half of that.
    HTList_appendObject(poss, Possibility("c.html", "text/html", "de", "x-gzip", 1.0f));      // 0.8 x 0.5 = 0.4
    // French is not among the accepted languages. That costs a factor of 0.1 but does not drop the
    // file, unlike a type that is not accepted.
    HTList_appendObject(poss, Possibility("d.html", "text/html", "fr", nullptr, 1.0f));       // 0.1
    HTList_appendObject(poss, Possibility("e.gif", "image/gif", "en", nullptr, 1.0f));        // type 0: dropped
    HTList_appendObject(poss, Possibility("f.ps", "application/postscript", "en", nullptr, 1.0f));   // none: dropped
    HTList_appendObject(poss, Possibility("g.txt", "text/plain", "en", "binary", 1.0f));     // 0.5, met after b
    WWW_TraceFlag = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(HTRank(poss, types, langs, encs), 1);
    const std::string trace = testing::internal::GetCapturedStderr();
    // The flag is global, so it is cleared again at once; otherwise the tests that run later in
    // this process would trace to stderr as well.
    WWW_TraceFlag = 0;
    std::vector<std::string> order;
    std::vector<float> quality;
    // HTList_nextObject moves the pointer it is given, so the walk uses a copy. poss has to keep
    // pointing at the head for the clean-up at the end.
    HTList* cur = poss;
    while (void* o = HTList_nextObject(&cur)) {
        order.push_back(static_cast<HTContentDescription*>(o)->filename);
        quality.push_back(static_cast<HTContentDescription*>(o)->quality);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a.html", "g.txt", "b.txt", "c.html", "d.html"}));
    // An ASSERT, because the lines below index up to 4 and would read past the end of a shorter
    // vector.
    ASSERT_EQ(quality.size(), 5u);
    EXPECT_FLOAT_EQ(quality[0], 1.0f);
    // HTRank writes the combined value back into the description: c.html went in with an own
    // quality of 1.0 and comes out with 0.4.
    EXPECT_FLOAT_EQ(quality[3], 0.4f);
    EXPECT_FLOAT_EQ(quality[4], 0.1f);
    EXPECT_NE(trace.find("Ranking.....\n\nRANK QUALITY CONTENT-TYPE         LANGUAGE ENCODING    FILE\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("1.   1.0000  text/html            en_GB    -          a.html\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("4.   0.4000  text/html            de       x-gzip     c.html\n"), std::string::npos) << trace;
    // Nothing acceptable: 0 and an empty list.
    HTList* none = HTList_new();
    // The same type table serves again, where image/gif has quality 0, so the only entry falls
    // out. Null language and encoding lists are accepted.
    HTList_appendObject(none, Possibility("e.gif", "image/gif", nullptr, nullptr, 1.0f));
    EXPECT_EQ(HTRank(none, types, nullptr, nullptr), 0);
    EXPECT_TRUE(HTList_isEmpty(none));
    HTList_delete(none);
    // Deleting a list does not free what it points to, so each description is taken off and freed
    // first. The loop ends when the emptied list gives null.
    while (HTContentDescription* d = static_cast<HTContentDescription*>(HTList_removeFirstObject(poss))) {
        std::free(d->filename);
        std::free(d);
    }
    HTList_delete(poss);
    HTPresentation_deleteAll(types);
    for (HTList* l : {langs, encs}) {
        while (void* r = HTList_removeFirstObject(l)) std::free(r);
        HTList_delete(l);
    }
}

TEST(Streams, NetToTextTeeGuessAndPlain) {
    std::string a, b;
    // One counter is shared by the first captures: one end from the converter and two from the tee
    // make the 3 checked below. A tee that closed only one of its two sinks would leave it at 2.
    int ends = 0;
    HTStream* n = NetToText(NewCapture(&a, &ends));
    // Six bytes: a, CR, LF, b, CR, c. The CR before the LF goes, while the lone CR before c is
    // kept as data, so old line ends made of CR alone are not translated.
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
    // The input stops inside an entity. What was held back as a possible entity has to come out as
    // plain text when the stream is freed, while &#65; is complete and becomes A.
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
        // The RIFF sample has four zero bytes after its first word, so strlen would stop at 4. The
        // true length is 4 + 4 + 4 = 12, and the guess needs the last four bytes to tell the type.
        if (!std::strcmp(g.type, "application/x-zeb-kavalerion")) len = 12;
        EXPECT_STREQ(HTGuess_type(reinterpret_cast<const unsigned char*>(g.data), len), g.type);
    }
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/html", "www/present", ToCapture, 1.0, 0, 0);
    // The last argument is 1 here and 0 in the other calls. The table has a row for text/html
    // only, so www/unknown gets through just because the type is guessed from the data and the
    // stack is then built for the guessed type.
    HTStream* g = HTStreamStack(HTAtom_for("www/unknown"), f.req, 1);
    HTStream_puts(g, "<html><body>hi</body></html>");
    HTStream_free(g);
    // The bytes examined for the guess have to be passed on too, so the whole input is expected
    // and not only what followed the decision.
    EXPECT_EQ(f.text, "<html><body>hi</body></html>");
    EXPECT_STREQ(HTAtom_name(fetch_state.content_type), "text/html");
}

TEST(Wwwlib, Base64BasicListsFieldsChunks) {
    struct C {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    // The lengths cover each remainder modulo 3: one byte left over gives two characters and "==",
    // two give three and "=", none gives no padding. The longest output is 8 characters and a
    // terminator, well inside buf.
    for (const C& c : cases) {
        char buf[32];
        HTUU_encode(reinterpret_cast<const unsigned char*>(c.in), std::strlen(c.in), buf);
        EXPECT_STREQ(buf, c.out);
        unsigned char back[32] = {};
        EXPECT_EQ(HTUU_decode(c.out, back, sizeof back), (long)std::strlen(c.in));
        EXPECT_EQ(std::memcmp(back, c.in, std::strlen(c.in)), 0);
    }
    unsigned char sink[4];
    // Characters outside the alphabet give -1 and not 0, since 0 is the proper answer for empty
    // input.
    EXPECT_EQ(HTUU_decode("!!!!", sink, sizeof sink), -1);
    char* basic = HTBasic_compose("Aladdin", "open sesame");
    EXPECT_STREQ(basic, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    std::free(basic);
    // User and password are joined with a colon and the receiver splits at the first one. "a:b"
    // with "x" would be read as user "a" and password "b:x", so such a name is refused with null.
    EXPECT_EQ(HTBasic_compose("a:b", "x"), nullptr);

    HTList* l = HTList_new();
    int x = 1, y = 2, z = 3;
    // addObject puts in front and appendObject at the end, so the order becomes y, x, z. After z
    // is removed x stands at index 1, counted from 0. The objects are ints on the stack, which
    // works only because the list never frees them.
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
    // Equal text gives the same atom, so atoms can be compared as pointers. Their names keep
    // letter case, which is why HTMatchType has to ignore case by itself.
    EXPECT_EQ(HTAtom_for("a/b"), HTAtom_for("a/b"));
    EXPECT_NE(HTAtom_for("a/b"), HTAtom_for("A/B"));

    // Each call moves p on to the rest of the line. Leading blanks are skipped, quotes keep the
    // blank in the second field together and are dropped, a backslash before a quote gives the
    // quote itself, and the end of the line gives null.
    char line[] = "  map \"a b\\\"c\" last";
    char* p = line;
    EXPECT_STREQ(HTNextField(&p), "map");
    EXPECT_STREQ(HTNextField(&p), "a b\"c");
    EXPECT_STREQ(HTNextField(&p), "last");
    EXPECT_EQ(HTNextField(&p), nullptr);
    // The size 2 is less than the five bytes needed for "abcd" and its terminator, so the buffer
    // has to grow on the way. Without HTChunk_terminate the data could not be read as a C string.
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

namespace {
// Runs the input through one converter and returns what reached the capture. A chunk of 0 sends
// everything in one write; otherwise the input is cut up, so 10 bytes with a chunk of 7 go as 7
// and 3. The capture must be ended exactly once.
std::string Convert(HTConverter* conv, const std::string& in, int chunk = 0) {
    std::string out;
    int ends = 0;
    HTStream* s = conv(nullptr, nullptr, nullptr, nullptr, NewCapture(&out, &ends));
    if (chunk <= 0) {
        HTStream_write(s, in.data(), int(in.size()));
    } else {
        for (size_t i = 0; i < in.size(); i += size_t(chunk))
            HTStream_write(s, in.data() + i, int(std::min(in.size() - i, size_t(chunk))));
    }
    // The text is complete only after this call, since a converter writes its closing part, such
    // as the end of the document, when it is freed.
    HTStream_free(s);
    EXPECT_EQ(ends, 1);
    return out;
}

// The body between the preamble and the end of the document.
std::string TexBody(const std::string& doc) {
    // The newline before \end{document} counts as part of the ending, so the expected texts leave
    // it out: "plain" in the table stands for "plain\n" in the document. The checks are EXPECTs
    // because gtest allows ASSERT only in functions that return void.
    const std::string begin = "\\begin{document}\n", end = "\n\\end{document}\n";
    size_t a = doc.find(begin);
    EXPECT_NE(a, std::string::npos);
    EXPECT_GE(doc.size(), end.size());
    EXPECT_EQ(doc.substr(doc.size() - end.size()), end);
    return doc.substr(a + begin.size(), doc.size() - end.size() - a - begin.size());
}

// Unescaped braces balance, and environments end in the order they began.
bool TexBalanced(const std::string& t) {
    int depth = 0;
    std::vector<std::string> envs;
    bool verbatim = false;
    for (size_t i = 0; i < t.size(); i++) {
        if (verbatim) {
            // The marker has 14 characters: 13 are skipped here and the loop's own step adds the
            // last. Until it is met, nothing in verbatim text counts, neither braces nor other
            // environments.
            if (t.compare(i, 14, "\\end{verbatim}") == 0) {
                verbatim = false;
                if (envs.empty() || envs.back() != "verbatim") return false;
                envs.pop_back();
                i += 13;
            }
            continue;
        }
        if (t.compare(i, 7, "\\begin{") == 0 || t.compare(i, 5, "\\end{") == 0) {
            {
                bool begin = t[i + 1] == 'b';
                size_t open = t.find('{', i), close = t.find('}', open);
                std::string env = t.substr(open + 1, close - open - 1);
                if (begin) {
                    envs.push_back(env);
                    verbatim = env == "verbatim";
                } else {
                    if (envs.empty() || envs.back() != env) return false;
                    envs.pop_back();
                }
                // Going on from the closing brace keeps the braces around the environment's name
                // out of depth.
                i = close;
                continue;
            }
        }
        if (t[i] == '\\' && i + 1 < t.size() && std::strchr("{}#$%&_\\", t[i + 1])) {
            i++;   // an escaped character
            continue;
        }
        if (t[i] == '{') depth++;
        // Checked at each brace and not only at the end: "}{" adds up to zero, yet it closes a
        // group that was never opened.
        if (t[i] == '}' && --depth < 0) return false;
    }
    return depth == 0 && envs.empty() && !verbatim;
}

TEST(Converters, HtmlToLatexByTable) {
    struct Case {
        const char* html;
        const char* tex;
    } cases[] = {
        {"plain", "plain"},
        {"<h1>Title</h1>", "\n\\section*{Title}\n"},
        {"<H2>A &amp; B</H2>", "\n\\subsection*{A \\& B}\n"},
        {"<p>one<br>two", "\n\none\\newline\ntwo"},
        {"<b>bold</b> <i>it</i> <tt>x</tt>", "\\textbf{bold} \\emph{it} \\texttt{x}"},
        {"<ul><li>a<li>b</ul>", "\n\\begin{itemize}\n\n\\item a\n\\item b\n\\end{itemize}\n"},
        {"<ol><li>1</ol>", "\n\\begin{enumerate}\n\n\\item 1\n\\end{enumerate}\n"},
        {"<dl><dt>term<dd>meaning</dl>", "\n\\begin{description}\n\n\\item[term] meaning\n\\end{description}\n"},
        {"<pre>a_b {x} &lt;</pre>", "\n\\begin{verbatim}\na_b {x} <\n\\end{verbatim}\n"},
        {"$5 50% #1 a_b ~ ^ \\ {}", "\\$5 50\\% \\#1 a\\_b \\textasciitilde{} \\textasciicircum{} "
                                    "\\textbackslash{} \\{\\}"},
        {"&eacute;&#233;&#xE9;&bogus;", "\xC3\xA9\xC3\xA9\xC3\xA9\\&bogus;"},
        {"<head><title>t</title></head>body", "body"},
        {"<script>if (a<b) x();</script>ok", "ok"},
        {"<!-- note -->x", "x"},
        {"<b>open <i>nest</b> after", "\\textbf{open \\emph{nest}} after"},   // crossed tags close in order
        {"</b>stray", "stray"},
        {"<hr>", "\n\n\\noindent\\rule{\\linewidth}{0.4pt}\n\n"},
    };
    for (const Case& c : cases) {
        std::string doc = Convert(HTMLToTeX, c.html);
        // rfind from position 0 can only match at the very start, so this is a prefix test that
        // does not search the rest of the document.
        EXPECT_EQ(doc.rfind("\\documentclass{article}\n", 0), 0u);
        std::string body = TexBody(doc);
        EXPECT_EQ(body, c.tex) << c.html;
        EXPECT_TRUE(TexBalanced(body)) << c.html;
        // Fed a byte at a time, the same document.
        EXPECT_EQ(Convert(HTMLToTeX, c.html, 1), doc) << c.html;
    }
}

TEST(Converters, HtmlToLatexStaysBalancedOnAnyInput) {
    // Random tag soup: unclosed, crossed and stray tags, entities cut
    // short, verbatim text holding its own end marker.
    const char* pieces[] = {"<b>", "</b>", "<i>", "</i>", "<ul>", "</ul>", "<li>", "<pre>", "</pre>", "<dl>",
                            "<dt>", "<dd>", "</dl>", "<h2>", "</h2>", "<blockquote>", "</blockquote>", "&amp",
                            "&#x", "text ", "{", "}", "]", "\\end{verbatim}", "<head>", "</head>", "<p>", "<"};
    // A fixed start value makes the same inputs on each run, so a failure can be repeated. Adding
    // or moving a piece changes the inputs of all rounds.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; round++) {
        std::string html;
        for (int k = 0; k < 40; k++) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after a
            // short period. The unsigned arithmetic above wraps by definition.
            html += pieces[(seed >> 16) % (sizeof pieces / sizeof *pieces)];
        }
        std::string body = TexBody(Convert(HTMLToTeX, html));
        ASSERT_TRUE(TexBalanced(body)) << html << "\n---\n" << body;
    }
}

TEST(Converters, WaisSourceBecomesAPageAboutIt) {
    const std::string src =
        "(:source\n :version  3\n :ip-address \"192.0.2.7\"\n :ip-name \"quake.example.org\"\n"
        " :tcp-port 8000\n :database-name \"poetry & prose\"\n :cost 0.00 \n :cost-unit :free\n"
        " :maintainer \"wais@example.org\"\n :description \"Poems <b>and</b> \\\"quotes\\\".\"\n)\n";
    // Pieces of 7 bytes cut through words and strings: the first write ends in "(:sourc". The
    // parser has to carry its state from one write to the next.
    std::string page = Convert(HTWSRCConvert, src, 7);
    EXPECT_NE(page.find("<TITLE>poetry &amp; prose</TITLE>"), std::string::npos) << page;
    // The host comes from :ip-name and not from :ip-address. The same database name is encoded by
    // place: percent codes inside the link, &amp; in the title.
    EXPECT_NE(page.find("<A HREF=\"wais://quake.example.org:8000/poetry%20%26%20prose\">Direct access</A>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<PRE>Poems &lt;b&gt;and&lt;/b&gt; &quot;quotes&quot;.</PRE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<A HREF=\"mailto:wais%40example.org\">wais@example.org</A>"), std::string::npos) << page;
    EXPECT_NE(page.find("0.00 :free"), std::string::npos) << page;
    // No server: no link; a host that is not a plain name is not linked.
    page = Convert(HTWSRCConvert, "(:source :database-name \"db\")");
    EXPECT_EQ(page.find("wais://"), std::string::npos);
    page = Convert(HTWSRCConvert, "(:source :ip-name \"evil\\\" onclick=\\\"x\" :database-name \"db\")");
    EXPECT_EQ(page.find("wais://"), std::string::npos);
    EXPECT_EQ(page.find("onclick=\""), std::string::npos);
    // Damaged input: unterminated strings and lists end the page cleanly.
    page = Convert(HTWSRCConvert, "(:source :ip-name \"h :database-name (((");
    // The quote before h is never closed, so the rest of the input, parentheses included, falls
    // inside that string. The page still has to be finished when the stream is freed.
    EXPECT_NE(page.find("</HTML>"), std::string::npos);
}

TEST(Converters, BuiltInConversionsReachBothConverters) {
    RequestFixture f;
    // The rows come from the program's own table here and not from HTSetConversion calls, so the
    // test covers the registration as well as the converter.
    www_default_conversions(f.req->conversions);
    std::string out;
    int ends = 0;
    f.req->output_format = HTAtom_for("text/latex");
    f.req->output_stream = NewCapture(&out, &ends);
    HTStream* s = HTStreamStack(HTAtom_for("text/html"), f.req, 0);
    ASSERT_NE(s, nullptr);
    HTStream_puts(s, "<h1>x</h1>");
    HTStream_free(s);
    EXPECT_NE(out.find("\\section*{x}"), std::string::npos) << out;
}
}  // namespace
