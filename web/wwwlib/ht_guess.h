// ht_guess.h - streams of the support library: the content-guessing
// converter, the tee, the plain-text and HTML converters, and Base64 with
// Basic access authorisation.
#pragma once
#include "web/ht_stream.h"

#include <cstddef>

// Buffers the start of a document of unknown type, guesses its type from
// its first bytes, sets the fetch's content type and hands everything to
// the stream stack for that type.
HTStream* HTGuess_new(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                      HTStream* output_stream);
// The type the first bytes of a document suggest ("www/unknown" never).
const char* HTGuess_type(const unsigned char* data, size_t length);

// Writes everything to both streams; free and abort go to both.
HTStream* HTTee(HTStream* s1, HTStream* s2);

// text/plain to text/html: the text inside <PRE>, with < > & escaped.
HTStream* PlainToHTML(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                      HTStream* output_stream);
// text/html to plain text: tags dropped, the usual entities decoded, block
// tags (<P>, <BR>, <LI>, headings) become line ends.
HTStream* HTMLToPlain(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                      HTStream* output_stream);

// Base64 (RFC 4648 alphabet, "=" padding).  Encode returns the length
// written (out needs 4 * ceil(n / 3) + 1 bytes); decode returns the bytes
// written or -1 for a character outside the alphabet.
size_t HTUU_encode(const unsigned char* in, size_t n, char* out);
long   HTUU_decode(const char* in, unsigned char* out, size_t out_size);
// "Basic " and the Base64 of "user:password" (heap); null when the user
// name holds a ":" (it could not be told apart).
char* HTBasic_compose(const char* user, const char* password);
