// ht_mime.cpp - the byte-driven MIME header state machine.
#include "web/ht_mime.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads a document's header byte by byte, then passes the body on to a converter. mime_putc runs
// the states: check matches a field name, set_field stores its value, and end_of_header picks the
// target at the blank line. Strings and blocks go through mime_putc until the state is
// MIME_TRANSPARENT; outside a hand-off they are then written in bulk, as far as body_room allows.
// Type, length and body count are shared through the global fetch_state. In a hand-off the body
// bytes go to the hooks instead, so these must be set beforehand.
bool HTMIME_handoff_done = false;
// The socket layer's hand-off hooks: process-wide wiring set once.
static void (*g_handoff_begin)(HTAtom*, int64_t, HTRequest*) = nullptr;
static void (*g_preread_put)(char) = nullptr;

void HTMIME_setHandOffHooks(void (*begin)(HTAtom*, int64_t, HTRequest*), void (*preread_put)(char)) {
    g_handoff_begin = begin;
    g_preread_put = preread_put;
}

// Cuts at the first semicolon before trimming, so " text/html ; charset=utf-8" gives the atom for
// "text/html". A null value is taken as an empty one.
HTAtom* HTMIME_bareType(const char* value) {
    std::string v = value ? value : "";
    size_t semi = v.find(';');
    if (semi != std::string::npos) v.resize(semi);
    while (!v.empty() && (unsigned char)v.back() <= 32) v.pop_back();
    size_t start = 0;
    while (start < v.size() && (unsigned char)v[start] <= 32) start++;
    return HTAtom_for(v.c_str() + start);
}

int HTMIME_parseLength(const char* value, int64_t* length) {
    if (!value || !*value) return 0;
    int64_t n = 0;
    for (const char* p = value; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        // Tests before multiplying, so n cannot overflow: n * 10 + digit stays within the limit
        // just when n is at most (limit - digit) / 10. With n at 115292150460684697 a digit 6
        // gives exactly 2^60 and passes, while a digit 7 is refused.
        if (n > (HTMIME_MaxLength - (*p - '0')) / 10) return 0;
        n = n * 10 + (*p - '0');
    }
    *length = n;
    return 1;
}

namespace {

void handoff(HTMIMEParser* me) {
    // The hook runs before the state changes, so the reader learns type and length before the
    // first body byte reaches g_preread_put.
    if (g_handoff_begin) g_handoff_begin(me->content_type, fetch_state.content_length, me->request);
    HTMIME_handoff_done = true;
    me->state = MIME_TRANSPARENT;
}

void end_of_header(HTMIMEParser* me) {
    HTTrace("HTMIME: MIME content type is %s, converting to %s\n", HTAtom_name(me->content_type),
            HTAtom_name(me->target_format));
    if (me->bad_length) {
        me->state = MIME_IGNORE;
        return;
    }
    if (fetch_state.handoff) {
        handoff(me);
        return;
    }
    me->target = HTStreamStack(me->content_type, me->request, 0);
    if (!me->target) {
        HTTrace("MIME: Can't translate! ** \n");
        // With no converter for the type the body goes to the caller's sink as it came; the sink
        // is then the target, and mime_free or mime_abort ends it along with the parser.
        me->target = me->sink;
    }
    if (me->target) {
        me->target_class = *me->target->isa;
        me->state = MIME_TRANSPARENT;
    } else {
        me->state = MIME_IGNORE;
    }
}

// May run more than once for a header: mime_putc calls it at each blank and at the line end, with
// the value so far and the blanks left out. "text/html; charset=utf-8" arrives first as
// "text/html;" and then as "text/html;charset=utf-8", and both give the same bare type.
void set_field(HTMIMEParser* me) {
    switch (me->field) {
    case MIME_CONTENT_TYPE:
        me->content_type = HTMIME_bareType(me->value);
        fetch_state.content_type = me->content_type;
        break;
    case MIME_TRANSFER_ENCODING:
        me->transfer_encoding = HTAtom_for(me->value);
        break;
    case MIME_CONTENT_LENGTH: {
        // A refused length stays refused: a later header does not mend it.
        int64_t n = 0;
        const char* why = me->value;
        bool ok = HTMIME_parseLength(me->value, &n) != 0;
        // Repeats of the same number pass, as when a CR and then an LF end one value. A value "12
        // 34" comes first as 12 and then as 1234, so it is refused as differing.
        if (ok && me->has_length && n != me->length) {
            ok = false;   // which of two lengths is the body's?
            why = "differing Content-Length headers";
        }
        if (ok && !me->bad_length) {
            fetch_state.content_length = me->length = n;
            me->has_length = true;
            HTTrace("[MIME_put_char] Picked up content length '%lld'\n", (long long)n);
        } else if (!ok) {
            fetch_state.content_length = -1;
            // The request gets one error, however many lengths are refused.
            if (!me->bad_length)
                HTErrorAdd(me->request, ERR_FATAL, 0, HTERR_BAD_LENGTH, why, 0, "HTMIME");
            me->bad_length = true;
        }
        break;
    }
    default:
        break;
    }
}

// How many of `n` more body bytes the body may still take: the body ends
// at its announced length, whatever follows it.
int64_t body_room(const HTMIMEParser* me, int64_t n) {
    // Without an accepted length there is no limit. With 10 announced and 8 counted, a block of 5
    // gets 2; once the count reaches 10 the answer is 0.
    if (!me->has_length || fetch_state.content_length < 0) return n;
    int64_t left = fetch_state.content_length - fetch_state.body_count;
    return left <= 0 ? 0 : n < left ? n : left;
}

// Starts matching the rest of a field name whose first letter has been consumed. The rest must be
// given in lower case, since MIME_CHECK lowers the input and not the pattern.
void check(HTMIMEParser* me, const char* rest, int if_ok) {
    me->check_pointer = rest;
    me->if_ok = if_ok;
    me->state = MIME_CHECK;
}

int mime_putc(HTStream* s, char c) {
    HTMIMEParser* me = reinterpret_cast<HTMIMEParser*>(s);
    if (me->state == MIME_TRANSPARENT) {
        if (fetch_state.handoff) {
            if (g_preread_put) g_preread_put(c);
        } else if (body_room(me, 1)) {
            fetch_state.body_count++;
            HTStream_putc(me->target, c);
        }
        return 0;
    }
    // Body bytes have returned above, so a CR is dropped from the header alone and binary data
    // keeps its own.
    if (me->net_ascii && c == '\r') return 0;
    unsigned char u = (unsigned char)c;
    // Inside the loop, continue hands the same character to the new state, while return consumes
    // it.
    for (;;) {
        switch (me->state) {
        case MIME_NEWLINE:
            if (fetch_state.handoff && c == '\n') {
                HTTrace("HTMIME: MIME content type is %s, converting to %s\n", HTAtom_name(me->content_type),
                        HTAtom_name(me->target_format));
                handoff(me);
                return 0;
            }
            if (u <= 32 && c != '\n') {
                me->state = me->fold_state;
                return 0;
            }
            me->state = MIME_BEGINNING_OF_LINE;
            continue;
        case MIME_BEGINNING_OF_LINE:
            if (c == '\n') end_of_header(me);
            else if (c == 'C' || c == 'c') check(me, "ontent-", MIME_CONTENT_);
            else me->state = MIME_JUNK_LINE;
            return 0;
        case MIME_CHECK: {
            char lc = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
            if (lc == *me->check_pointer) {
                if (!*++me->check_pointer) me->state = me->if_ok;
            } else {
                HTTrace("HTMIME: Bad character `%c' found where `%s' expected\n", c, me->check_pointer);
                me->state = MIME_JUNK_LINE;
                // The line end itself was the mismatch; staying in MIME_JUNK_LINE would swallow
                // the next header line as well.
                if (c == '\n') {
                    me->state = MIME_NEWLINE;
                    me->fold_state = MIME_NEWLINE;
                }
            }
            return 0;
        }
        case MIME_CONTENT_:
            if (c == 'E' || c == 'e') check(me, "ncoding:", MIME_CONTENT_ENCODING);
            else if (c == 'L' || c == 'l') check(me, "ength:", MIME_CONTENT_LENGTH);
            else if (c == 'T' || c == 't') me->state = MIME_CONTENT_T;
            else me->state = MIME_JUNK_LINE;
            return 0;
        case MIME_CONTENT_T:
            if (c == 'R' || c == 'r') check(me, "ansfer-encoding:", MIME_TRANSFER_ENCODING);
            else if (c == 'Y' || c == 'y') check(me, "pe:", MIME_CONTENT_TYPE);
            else me->state = MIME_JUNK_LINE;
            return 0;
        case MIME_TRANSFER_ENCODING:
        case MIME_CONTENT_TYPE:
        case MIME_CONTENT_ENCODING:
        case MIME_CONTENT_LENGTH:
            me->field = me->state;
            me->state = MIME_SKIP_GET_VALUE;
            continue;
        case MIME_SKIP_GET_VALUE:
            if (c == '\n') {
                // No value yet: a blank at the start of the next line leads back to this state, so
                // the value may stand on a folded line.
                me->fold_state = MIME_SKIP_GET_VALUE;
                me->state = MIME_NEWLINE;
                return 0;
            }
            if (u <= 32) return 0;
            me->value_pointer = me->value;
            me->state = MIME_GET_VALUE;
            continue;
        case MIME_GET_VALUE:
            if (u > 32) {
                if (me->value_pointer < me->value + sizeof me->value - 1) {
                    *me->value_pointer++ = c;
                } else {
                    HTTrace("HTMIME: *** Syntax error. (string too long)\n");
                    me->state = MIME_JUNK_LINE;
                }
                return 0;
            }
            *me->value_pointer = 0;
            set_field(me);
            if (c == '\n') {
                me->state = MIME_NEWLINE;
                me->fold_state = MIME_NEWLINE;
            }
            return 0;
        case MIME_JUNK_LINE:
            if (c == '\n') {
                me->state = MIME_NEWLINE;
                me->fold_state = MIME_NEWLINE;
            }
            return 0;
        case MIME_IGNORE:
        default:
            return 0;
        }
    }
}

int mime_puts(HTStream* s, const char* str) {
    HTMIMEParser* me = reinterpret_cast<HTMIMEParser*>(s);
    if (me->state == MIME_TRANSPARENT && !fetch_state.handoff) {
        int64_t n = body_room(me, (int64_t)std::strlen(str));
        fetch_state.body_count += n;
        HTStream_write(me->target, str, (int)n);
        return 0;
    }
    if (me->state == MIME_IGNORE) return 0;
    for (; *str; str++) mime_putc(s, *str);
    return 0;
}

int mime_block(HTStream* s, const char* data, int n) {
    HTMIMEParser* me = reinterpret_cast<HTMIMEParser*>(s);
    int i = 0;
    // Header bytes, and all bytes of a hand-off, go singly. Otherwise the loop stops at the first
    // body byte, so that the rest can be written in one call.
    while (i < n && (me->state != MIME_TRANSPARENT || fetch_state.handoff)) {
        if (me->state == MIME_IGNORE) return 0;
        mime_putc(s, data[i++]);
    }
    if (i < n) {
        int64_t take = body_room(me, n - i);
        fetch_state.body_count += take;
        HTStream_write(me->target, data + i, (int)take);
    }
    return 0;
}

int mime_free(HTStream* s) {
    HTMIMEParser* me = reinterpret_cast<HTMIMEParser*>(s);
    if (me->target) HTStream_free(me->target);
    std::free(me);
    return 0;
}

int mime_abort(HTStream* s, void* e) {
    HTMIMEParser* me = reinterpret_cast<HTMIMEParser*>(s);
    if (me->target) HTStream_abort(me->target, e);
    std::free(me);
    return 0;
}

const HTStreamClass kMIME = {
    .name = "MIMEParser",
    ._free = mime_free,
    .abort = mime_abort,
    .put_character = mime_putc,
    .put_string = mime_puts,
    .put_block = mime_block,
};

HTStream* make(HTRequest* request, HTAtom* output_format, HTStream* sink, bool net_ascii) {
    HTMIMEParser* me = static_cast<HTMIMEParser*>(std::calloc(1, sizeof(HTMIMEParser)));
    if (!me) HT_outOfMemory("MyHTMIME", "HTML_new");
    me->isa = &kMIME;
    // calloc leaves the state at 0, which is MIME_TRANSPARENT, so it must be set here; the zeroed
    // flags and target already mean no length and no converter yet.
    me->state = MIME_BEGINNING_OF_LINE;
    // Stands when the header names no type.
    me->content_type = HTAtom_for("text/plain");
    me->sink = sink;
    me->request = request;
    me->target_format = output_format;
    me->net_ascii = net_ascii;
    return reinterpret_cast<HTStream*>(me);
}

}  // namespace

HTStream* HTMIMEConvert(HTRequest* request, void*, HTAtom*, HTAtom* output_format, HTStream* sink) {
    return make(request, output_format, sink, false);
}

HTStream* HTNetMIME(HTRequest* request, void*, HTAtom*, HTAtom* output_format, HTStream* sink) {
    return make(request, output_format, sink, true);
}
