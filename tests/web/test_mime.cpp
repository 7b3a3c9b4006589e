// The MIME header parser: a table of headers, the bytes that reach the
// body stream, and the fetch state it leaves.
#include <gtest/gtest.h>

#include "web/ht_mime.h"
#include "web/wwwlib/ht_error.h"
#include "web_fixture.h"

namespace {
using namespace webt;

struct Result {
    std::string body;
    std::string type;
    int64_t length;
    bool bad_length_error;
};

Result Feed(const std::string& bytes, bool block) {
    RequestFixture f;
    HTSetConversion(f.req->conversions, "text/html", "www/present", ToCapture, 1.0, 0, 0);
    HTSetConversion(f.req->conversions, "text/plain", "www/present", ToCapture, 1.0, 0, 0);
    HTSetConversion(f.req->conversions, "TEXT/HTML", "www/present", ToCapture, 1.0, 0, 0);
    HTStream* p = HTMIMEConvert(f.req, nullptr, HTAtom_for("www/mime"), HTAtom_for("www/present"), nullptr);
    if (block) HTStream_write(p, bytes.data(), (int)bytes.size());
    else
        for (char c : bytes) HTStream_putc(p, c);
    HTStream_free(p);
    return {f.text, HTAtom_name(fetch_state.content_type), fetch_state.content_length,
            HTErrorHas(f.req, HTERR_BAD_LENGTH) != 0};
}

TEST(Mime, HeaderTable) {
    struct C {
        const char* in;
        const char* body;
        const char* type;
        int64_t length;
        bool bad;
    } cases[] = {
        {"Content-Type: text/html\r\nContent-Length: 12\r\n\r\nhello world!", "hello world!", "text/html", 12, false},
        {"content-type: TEXT/HTML\n\nx", "x", "TEXT/HTML", -1, false},
        {"Content-Type:\n text/html\n\nbody", "body", "text/html", -1, false},
        {"Content-Typo: text/html\n\nbody", "body", "www/unknown", -1, false},
        {"Server: x\nContent-Location: y\n\nbody", "body", "www/unknown", -1, false},
        {"\nrest of it", "rest of it", "www/unknown", -1, false},
        // A parameterised type is its bare type for the converters.
        {"Content-Type: text/html; charset=utf-8\n\n<p>", "<p>", "text/html", -1, false},
        {"Content-Type: text/html ;charset=utf-8\n\n<p>", "<p>", "text/html", -1, false},
        // A negative or malformed length is an error; the body is dropped.
        {"Content-Type: text/html\nContent-Length: -5\n\nbody", "", "text/html", -1, true},
        {"Content-Type: text/html\nContent-Length: 12abc\n\nbody", "", "text/html", -1, true},
        {"Content-Type: text/html\nContent-Length: 99999999999999999999\n\nbody", "", "text/html", -1, true},
        // Lengths past 2 GiB are lengths (the body here is cut short).
        {"Content-Length: 3000000000\n\nbody", "body", "www/unknown", 3000000000LL, false},
        // The body ends at its length; two differing lengths are refused,
        // a repeated equal one is not.
        {"Content-Type: text/html\nContent-Length: 4\n\nbody and more", "body", "text/html", 4, false},
        {"Content-Length: 4\r\nContent-Length: 13\r\n\r\nbody and more", "", "www/unknown", -1, true},
        {"Content-Length: 13\nContent-Length: 4\n\nbody and more", "", "www/unknown", -1, true},
        {"Content-Length: 4\nContent-Length: 4\n\nbody and more", "body", "www/unknown", 4, false},
        {"Content-Length: x\nContent-Length: 4\n\nbody", "", "www/unknown", -1, true},
        {"Content-Length: 0\n\n", "", "www/unknown", 0, false},
    };
    for (const C& c : cases) {
        for (bool block : {false, true}) {
            Result r = Feed(c.in, block);
            EXPECT_EQ(r.body, c.body) << c.in;
            EXPECT_EQ(r.type, c.type) << c.in;
            EXPECT_EQ(r.length, c.length) << c.in;
            EXPECT_EQ(r.bad_length_error, c.bad) << c.in;
        }
    }
}

TEST(Mime, OverlongValueKeepsTheFieldAsItWas) {
    std::string header = "Content-Type: text/html\nContent-Type: " + std::string(200, 'a') + "\n\nz";
    Result r = Feed(header, false);
    EXPECT_EQ(r.type, "text/html");
    EXPECT_EQ(r.body, "z");
}

TEST(Mime, LengthParserTable) {
    struct C {
        const char* in;
        int ok;
        int64_t value;
    } cases[] = {{"0", 1, 0}, {"12", 1, 12}, {"2147483647", 1, 2147483647}, {"2147483648", 1, 2147483648LL},
                 {"4294967296", 1, 4294967296LL}, {"1152921504606846976", 1, HTMIME_MaxLength},
                 {"1152921504606846977", 0, 0}, {"99999999999999999999999", 0, 0},
                 {"-1", 0, 0}, {"", 0, 0}, {"1 2", 0, 0}, {"+3", 0, 0}, {"0x10", 0, 0}};
    for (const C& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(HTMIME_parseLength(c.in, &v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.in;
        }
    }
    EXPECT_STREQ(HTAtom_name(HTMIME_bareType(" text/plain ; format=flowed")), "text/plain");
}

// Random headers under the sanitizers: the parser never fails or overruns.
TEST(Mime, RandomBytesNeverBreakIt) {
    unsigned seed = 7;
    const char pieces[] = "Content-Type:Length:Encoding \r\n;text/html-=0123456789aZ";
    for (int round = 0; round < 300; round++) {
        std::string s;
        int n = (int)((seed = seed * 1103515245u + 12345u) >> 16) % 300;
        for (int i = 0; i < n; i++) s += pieces[((seed = seed * 1103515245u + 12345u) >> 16) % (sizeof pieces - 1)];
        Feed(s, round & 1);
    }
}

}  // namespace
