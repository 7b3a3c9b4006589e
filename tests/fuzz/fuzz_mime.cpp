// libFuzzer target: the MIME header parser fed arbitrary bytes, in blocks
// and byte by byte, into a stream stack that keeps the body.
#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_mime.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Both passes of one input append here, so it is emptied before each pass.
std::string g_body;
int sink_putc(HTStream*, char c) { g_body += c; return 0; }
int sink_puts(HTStream*, const char* s) { g_body += s; return 0; }
int sink_block(HTStream*, const char* d, int n) { g_body.append(d, (size_t)n); return 0; }
// Free and abort both release just the stream record; the bytes already gathered stay in g_body.
int sink_free(HTStream* s) { std::free(s); return 0; }
int sink_abort(HTStream* s, void*) { std::free(s); return 0; }
const HTStreamClass kSink = {"Sink", sink_free, sink_abort, sink_putc, sink_puts, sink_block};
// Allocates with malloc because the sink's free and abort methods call std::free; the request,
// formats and next stream are ignored.
HTStream* ToSink(HTRequest*, void*, HTAtom*, HTAtom*, HTStream*) {
    HTStream* s = static_cast<HTStream*>(std::malloc(sizeof(HTStream)));
    s->isa = &kSink;
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HTRequest* req = [] {
        HTRequest* r = HTRequest_new();
        // The wildcard source type lets body types without a converter of their own reach the
        // sink.
        HTSetConversion(r->conversions, "*/*", "www/present", ToSink, 1.0, 0, 0);
        return r;
    }();
    // Mode 0 hands over the input as one block, mode 1 as single characters: 5 bytes make one
    // write, then five putc calls.
    for (int mode = 0; mode < 2; mode++) {
        fetch_state = WwwFetchState{};
        fetch_state.content_length = -1;
        g_body.clear();
        HTRequest_clear(req);
        HTStream* p = HTMIMEConvert(req, nullptr, HTAtom_for("www/mime"), HTAtom_for("www/present"), nullptr);
        if (mode == 0) HTStream_write(p, reinterpret_cast<const char*>(data), (int)size);
        else
            for (size_t i = 0; i < size; i++) HTStream_putc(p, (char)data[i]);
        HTStream_free(p);
    }
    return 0;
}
