// ht_mime.h - the MIME header parser: a stream that reads the header in
// front of a document, picks up the content type, transfer encoding and
// content length, and at the blank line that ends the header builds the
// stream stack for the content type (or, in a hand-off fetch, stops and
// leaves the raw body to the caller's reader).
//
// A content type with parameters ("text/html; charset=utf-8") is taken
// as its bare type for the choice of a converter.  A Content-Length that
// is not a plain non-negative decimal number is an error: it goes on the
// request's error stack, the length stays unknown and the body is dropped;
// so are two Content-Length headers that differ.  The body passed on ends
// at the announced length.
#pragma once
#include <cstdint>

#include "web/ht_stream.h"

enum HTMIMEState {
    MIME_TRANSPARENT = 0,
    MIME_BEGINNING_OF_LINE = 1,
    MIME_CONTENT_ = 2,
    MIME_CONTENT_T = 3,
    MIME_TRANSFER_ENCODING = 4,
    MIME_CONTENT_TYPE = 5,
    MIME_CONTENT_ENCODING = 6,
    MIME_CONTENT_LENGTH = 7,
    MIME_SKIP_GET_VALUE = 8,
    MIME_GET_VALUE = 9,
    MIME_JUNK_LINE = 10,
    MIME_NEWLINE = 11,
    MIME_CHECK = 12,
    MIME_IGNORE = 14,
};

struct HTMIMEParser {
    const HTStreamClass* isa;
    bool          net_ascii;
    int           state;
    int           if_ok;
    int           field;
    int           fold_state;
    const char*   check_pointer;
    char*         value_pointer;
    char          value[128];
    HTStream*     sink;
    HTRequest*    request;
    HTAtom*       transfer_encoding;
    HTAtom*       content_type;
    HTStream*     target;
    HTStreamClass target_class;
    HTAtom*       target_format;
    bool          bad_length;     // a Content-Length was refused
    bool          has_length;     // a Content-Length was read: `length`
    int64_t       length;
};

HTStream* HTMIMEConvert(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                        HTStream* output_stream);
HTStream* HTNetMIME(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                    HTStream* output_stream);

// Set when a hand-off fetch's header has ended.
extern bool HTMIME_handoff_done;
// The socket input's side of a hand-off: the start of the hand-off and the
// pre-read buffer for body bytes that came with the header.  Unset hooks
// do nothing.
void HTMIME_setHandOffHooks(void (*begin)(HTAtom* type, int64_t length, HTRequest* request),
                            void (*preread_put)(char c));
// The type a Content-Type value stands for: the text before any ";", with
// the blanks around it dropped.
HTAtom* HTMIME_bareType(const char* value);
// Parses a Content-Length value: 1 and the number for a plain decimal of
// at most HTMIME_MaxLength, 0 otherwise.
inline constexpr int64_t HTMIME_MaxLength = int64_t(1) << 60;
int HTMIME_parseLength(const char* value, int64_t* length);
