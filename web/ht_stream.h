// ht_stream.h - the stream interface every converter and writer of the web
// layer shares: a record whose first word points to its class, a table of
// six slots (ORDER: name, free, abort, put character, put string, put
// block).  A stream that feeds another passes free and abort on before it
// releases itself.
#pragma once

struct HTStream;
struct HTRequest;
struct HTAtom;

struct HTStreamClass {
    const char* name;
    int (*_free)(HTStream* me);
    int (*abort)(HTStream* me, void* error);
    int (*put_character)(HTStream* me, char c);
    int (*put_string)(HTStream* me, const char* s);
    int (*put_block)(HTStream* me, const char* data, int length);
};
static_assert(sizeof(HTStreamClass) == 6 * sizeof(void*), "six slots");

struct HTStream {
    const HTStreamClass* isa;
};

// A converter: (request, command, input type, output type, sink) -> stream.
typedef HTStream* HTConverter(HTRequest* request, void* param, HTAtom* input_format,
                              HTAtom* output_format, HTStream* output_stream);

// Helpers that call through a stream's class.
inline void HTStream_free(HTStream* s) { if (s) s->isa->_free(s); }
inline void HTStream_abort(HTStream* s, void* e) { if (s) s->isa->abort(s, e); }
inline void HTStream_putc(HTStream* s, char c) { s->isa->put_character(s, c); }
inline void HTStream_puts(HTStream* s, const char* t) { s->isa->put_string(s, t); }
inline void HTStream_write(HTStream* s, const char* d, int n) { s->isa->put_block(s, d, n); }
