// web_fixture.h - a capturing stream and a request set up for converter
// tests of the web layer.
#pragma once
#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdlib>
#include <string>

namespace webt {

// A stream that keeps what it is given; `freed`/`aborted` count the ends.
struct Capture {
    const HTStreamClass* isa;
    std::string* out;
    int* ends;
};

inline int cap_putc(HTStream* s, char c) { *reinterpret_cast<Capture*>(s)->out += c; return 0; }
inline int cap_puts(HTStream* s, const char* t) { *reinterpret_cast<Capture*>(s)->out += t; return 0; }
inline int cap_block(HTStream* s, const char* d, int n) { reinterpret_cast<Capture*>(s)->out->append(d, (size_t)n); return 0; }
inline int cap_free(HTStream* s) { (*reinterpret_cast<Capture*>(s)->ends)++; delete reinterpret_cast<Capture*>(s); return 0; }
inline int cap_abort(HTStream* s, void*) { (*reinterpret_cast<Capture*>(s)->ends) += 100; delete reinterpret_cast<Capture*>(s); return 0; }
inline const HTStreamClass kCapture = {
    .name = "Capture", ._free = cap_free, .abort = cap_abort,
    .put_character = cap_putc, .put_string = cap_puts, .put_block = cap_block,
};
inline HTStream* NewCapture(std::string* out, int* ends) {
    return reinterpret_cast<HTStream*>(new Capture{&kCapture, out, ends});
}

// Converters that hand the document to a capture named by the test.
inline std::string* g_sink_text = nullptr;
inline int* g_sink_ends = nullptr;
inline HTAtom* g_sink_type = nullptr;
inline HTStream* ToCapture(HTRequest*, void*, HTAtom* in, HTAtom*, HTStream*) {
    g_sink_type = in;
    return NewCapture(g_sink_text, g_sink_ends);
}

// A request with its own conversion list.
struct RequestFixture {
    HTRequest* req = HTRequest_new();
    std::string text;
    int ends = 0;
    RequestFixture() {
        g_sink_text = &text;
        g_sink_ends = &ends;
        g_sink_type = nullptr;
        fetch_state = WwwFetchState{};
        fetch_state.content_length = -1;
        fetch_state.content_type = HTAtom_for("www/unknown");
    }
    ~RequestFixture() { HTRequest_delete(req); }
};

}  // namespace webt
