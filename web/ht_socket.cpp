// ht_socket.cpp - buffered socket input and the socket copy loops.
#include "web/ht_socket.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_input.h"
#include "web/ht_stream.h"
#include "web/ht_tcp.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>

// Counts the characters of one line as get_line builds it, so a header with its joined
// continuation lines has to stay within it as a whole.
const int HTMaxLineLength = 64 * 1024;

// Gives the number of bytes, 0 when the other side has closed, HT_INTERRUPTED, or -1 for a
// failure, a time-out or a meter that refuses the bytes.
int HTSocketRead(int s, char* buffer, int size) {
    int w = HTWaitSocket(s, POLLIN, HTTimeout);
    if (w == HT_INTERRUPTED) return HT_INTERRUPTED;
    if (w == 0) {
        // Waiting in vain sets no error by itself, so errno is filled in here for callers that
        // report or trace it.
        errno = ETIMEDOUT;
        return -1;
    }
    if (w < 0) return -1;
    for (;;) {
        ssize_t n = recv(s, buffer, (size_t)size, 0);
        // A signal broke into the call before any data came, so the read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        // Every byte a fetch receives counts against its limits.
        if (n > 0 && www_meter_read(s, n) < 0) return -1;
        return (int)n;
    }
}

HTInputSocket* HTInputSocket_new(int s) {
    HTInputSocket* isoc = static_cast<HTInputSocket*>(std::calloc(1, sizeof(HTInputSocket)));
    if (!isoc) HT_outOfMemory("MyHTFormat", "HTInputSocket_new");
    // Equal pointers mean an empty buffer, so the first read through this object goes to the
    // socket.
    isoc->input_pointer = isoc->input_limit = isoc->input_buffer;
    isoc->socket = s;
    return isoc;
}

// Releases the buffer but leaves the socket open. Null is fine, which HTParseSocket and
// HTHandOffSocket rely on when the caller brought its own buffer.
void HTInputSocket_free(HTInputSocket* isoc) { std::free(isoc); }

// Overwrites the buffer from its start, so it may be called only when the buffered bytes are used
// up; read_more is the way to keep them. After an end or a failure the buffer is empty.
int HTInputSocket_refill(HTInputSocket* isoc) {
    int n = HTSocketRead(isoc->socket, isoc->input_buffer, (int)sizeof isoc->input_buffer);
    isoc->input_pointer = isoc->input_buffer;
    isoc->input_limit = isoc->input_buffer + (n > 0 ? n : 0);
    if (n < 0 && n != HT_INTERRUPTED) HTInetStatus("read");
    return n;
}

int HTInputSocket_getCharacter(HTInputSocket* isoc) {
    for (;;) {
        if (isoc->input_pointer >= isoc->input_limit) {
            int n = HTInputSocket_refill(isoc);
            if (n == HT_INTERRUPTED) {
                HTTrace("Get Char.... Interrupted in HTInputSocket_getCharacter\n");
                return HT_INTERRUPTED;
            }
            if (n <= 0) return -1;
        }
        // The unsigned value keeps byte 255 apart from the -1 that stands for the end or a
        // failure. Carriage returns are skipped wherever they occur.
        unsigned char c = (unsigned char)*isoc->input_pointer++;
        if (c != 13) return c;
    }
}

// The block lies inside the buffer and is good until the next read. Bytes already buffered are
// handed out all at once, whatever *length asked for, so callers must go by the value it holds
// afterwards. Null with length 0 means the end or a failed read.
char* HTInputSocket_getBlock(HTInputSocket* isoc, int* length) {
    if (isoc->input_pointer < isoc->input_limit) {
        char* p = isoc->input_pointer;
        *length = (int)(isoc->input_limit - p);
        isoc->input_pointer = isoc->input_limit;
        return p;
    }
    int want = *length < (int)sizeof isoc->input_buffer ? *length : (int)sizeof isoc->input_buffer;
    int n = HTSocketRead(isoc->socket, isoc->input_buffer, want);
    if (n <= 0) {
        *length = 0;
        return nullptr;
    }
    *length = n;
    return isoc->input_buffer;
}

static char* get_line(HTInputSocket* isoc, bool unfold) {
    std::string line;
    // Tells an input that ended before this line (null) from a last line without a newline, which
    // is still returned.
    bool got_any = false;
    for (;;) {
        bool ended = false;
        while (isoc->input_pointer < isoc->input_limit) {
            char c = *isoc->input_pointer++;
            got_any = true;
            // The line is returned as a C string, which a zero byte would cut short, so such input
            // gives null.
            if (c == 0) return nullptr;
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ended = true;
                break;
            }
            line += c;
            if ((int)line.size() > HTMaxLineLength) return nullptr;   // an endless line
        }
        if (ended) {
            // An empty line ends a header block and is not joined with what follows, even if the
            // next line starts with a blank.
            if (!unfold || line.empty()) break;
            // Whether the line goes on shows in the first byte of the next one, so this may wait
            // for more input. The byte is looked at but not consumed: "A: b", then " c", then an
            // empty line gives "A: b c" and leaves the empty line to be read.
            if (isoc->input_pointer >= isoc->input_limit && HTInputSocket_refill(isoc) <= 0) break;
            char next = *isoc->input_pointer;
            if (next != ' ' && next != '\t') break;
            continue;   // a continuation line: joined on, its blank kept
        }
        if (HTInputSocket_refill(isoc) <= 0) {
            if (!got_any) return nullptr;
            break;
        }
    }
    return strdup(line.c_str());
}

char* HTInputSocket_getLine(HTInputSocket* isoc) { return get_line(isoc, false); }
char* HTInputSocket_getUnfoldedLine(HTInputSocket* isoc) { return get_line(isoc, true); }

// Reads more behind what is buffered (the buffered bytes move to the
// buffer's start): the read's result; 0 when the buffer is full.
static int read_more(HTInputSocket* isoc) {
    size_t have = (size_t)(isoc->input_limit - isoc->input_pointer);
    // The ranges may overlap, hence memmove.
    std::memmove(isoc->input_buffer, isoc->input_pointer, have);
    isoc->input_pointer = isoc->input_buffer;
    isoc->input_limit = isoc->input_buffer + have;
    int room = (int)(sizeof isoc->input_buffer - have);
    if (room <= 0) return 0;
    int n = HTSocketRead(isoc->socket, isoc->input_limit, room);
    if (n > 0) isoc->input_limit += n;
    else if (n < 0 && n != HT_INTERRUPTED) HTInetStatus("read");
    return n;
}

// Gives 1 with the line in *line, 0 if the reply does not start with a status line, -1 on a
// failure, or HT_INTERRUPTED. The bytes are judged without being consumed, so after 0 the whole
// reply can still be read as a document.
int HTInputSocket_judgeStatusLine(HTInputSocket* isoc, char** line) {
    *line = nullptr;
    // A status line is judged on its first 20 bytes, or on all of a
    // shorter first line: however the reply's bytes arrive (its first
    // segment may hold only "HT"), wait for that much.
    for (;;) {
        size_t have = (size_t)(isoc->input_limit - isoc->input_pointer);
        if (have >= 20 || std::memchr(isoc->input_pointer, '\n', have)) break;
        int n = read_more(isoc);
        if (n == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (n < 0) return -1;
        if (n == 0) break;   // the reply ended (or the buffer is full)
    }
    size_t have = (size_t)(isoc->input_limit - isoc->input_pointer);
    if (have == 0) return 0;
    // One byte more than is copied, so the text ends in a NUL for sscanf.
    char head[21] = {0};
    std::memcpy(head, isoc->input_pointer, have < 20 ? have : 20);
    char word[21];
    int code;
    // "HTTP/1.0 200 OK" yields the word "HTTP/1.0" and the code 200. Text that merely begins with
    // "HTTP/" but has no number after its first word is not a status line.
    if (std::strncmp(head, "HTTP/", 5) != 0 || std::sscanf(head, "%20s%d", word, &code) != 2) return 0;
    *line = HTInputSocket_getLine(isoc);
    return *line ? 1 : -1;   // a status line without an end is no document
}

char* HTInputSocket_getStatusLine(HTInputSocket* isoc) {
    char* line = nullptr;
    HTInputSocket_judgeStatusLine(isoc, &line);
    return line;
}

// Looks at up to 20 bytes and leaves them in the buffer. A byte with its high bit set gives 1; no
// input at all gives 0.
int HTInputSocket_seemsBinary(HTInputSocket* isoc) {
    if (isoc->input_pointer >= isoc->input_limit && HTInputSocket_refill(isoc) <= 0) return 0;
    int n = (int)(isoc->input_limit - isoc->input_pointer);
    if (n > 20) n = 20;
    for (int i = 0; i < n; i++)
        if ((unsigned char)isoc->input_pointer[i] & 0x80) return 1;
    return 0;
}

// Bytes left in isoc came before anything still in the socket, so they are written first; isoc may
// be null. A negative limit means copying until the other side closes. The result is the number of
// bytes, or a negative status.
int64_t HTCopy(int s, HTInputSocket* isoc, HTStream* sink, int64_t limit) {
    char buf[16384];
    int64_t sum = 0;
    int status = 0;
    if (isoc && isoc->input_pointer < isoc->input_limit) {
        int64_t n = isoc->input_limit - isoc->input_pointer;
        if (limit >= 0 && n > limit) n = limit;
        HTStream_write(sink, isoc->input_pointer, (int)n);
        isoc->input_pointer = isoc->input_limit;
        sum += n;
    }
    while (!fetch_state.stop && (limit < 0 || sum < limit)) {
        int want = (int)sizeof buf;
        // Asks for no more than is left of the limit, so bytes behind the document stay in the
        // socket.
        if (limit >= 0 && limit - sum < want) want = (int)(limit - sum);
        int n = HTSocketRead(s, buf, want);
        if (n < 0) {
            HTTrace("Socket Copy. Read error, read returns %d with errno=%d\n", n, errno);
            status = n;
            break;
        }
        if (n == 0) break;
        sum += n;
        // A nonzero answer from the callback ends the copy as interrupted, and the block just read
        // is not written.
        if (fetch_state.on_progress && fetch_state.on_progress(fetch_state.content_length, sum)) {
            status = HT_INTERRUPTED;
            break;
        }
        HTStream_write(sink, buf, n);
    }
    // Reports the final sum once more, which also covers a document that came entirely from the
    // buffer.
    if (status >= 0 && fetch_state.on_progress) fetch_state.on_progress(fetch_state.content_length, sum);
    return status < 0 ? status : sum;
}

int64_t HTCopyNoCR(HTInputSocket* isoc, HTStream* sink) {
    int64_t sum = 0;
    // Remembers a carriage return whose successor is not known yet, also across a refill, so a CR
    // LF pair split between two reads still becomes one newline.
    bool pending_cr = false;
    for (;;) {
        if (isoc->input_pointer >= isoc->input_limit) {
            int n = HTInputSocket_refill(isoc);
            if (n < 0) return n;
            if (n == 0) break;
        }
        char c = *isoc->input_pointer++;
        // Counts bytes received, so the result can be larger than what reached the sink.
        sum++;
        if (pending_cr && c != '\n') HTStream_putc(sink, '\r');   // a lone CR stays
        pending_cr = c == '\r';
        if (!pending_cr) HTStream_putc(sink, c);
    }
    // The input ended right after a carriage return, so it was a lone one and is kept.
    if (pending_cr) HTStream_putc(sink, '\r');
    return sum;
}

int64_t HTCopyDotTerminated(HTInputSocket* isoc, HTStream* sink) {
    // State 2 is the start of a line, 1 is a line that so far holds just ".", 3 is anything else.
    // "a", newline, ".", newline goes 3, 2, 1 and then returns 4. getCharacter has already dropped
    // the carriage returns, so ".", CR, LF ends the text too.
    int state = 3;
    int64_t sum = 0;
    for (;;) {
        int c = HTInputSocket_getCharacter(isoc);
        if (c == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (c < 0) return -1;   // cut before the final "."
        HTStream_putc(sink, (char)c);
        sum++;
        if (c == '\n') {
            if (state == 1) return sum;
            state = 2;
        } else if (c == '.' && state == 2) {
            state = 1;
        } else {
            state = 3;
        }
    }
}

int HTHandOffSocket(int s, HTInputSocket* isoc, HTAtom* format, HTRequest* request) {
    WwwFetch* record = request ? static_cast<WwwFetch*>(request->context) : nullptr;
    // Without a reader nothing is taken from the socket and the result is 0.
    if (!record || !record->reader) return 0;
    HTInputSocket* own = isoc ? nullptr : HTInputSocket_new(s);
    // src and own exist only during this call, so the reader has to be done with them when it
    // returns. A caller's isoc is passed on because it may already hold the first bytes of the
    // document.
    WwwSource src = {nullptr, s, isoc ? isoc : own, fetch_state.content_length, 0, request, record->on_progress};
    int r = record->reader(&src, HTAtom_name(format));
    HTInputSocket_free(own);
    return r;
}

static bool is_text(HTAtom* format, HTRequest* request) {
    const char* name = HTAtom_name(format);
    // An encoded body, compressed for example, is binary even if its type is text: dropping
    // carriage returns would damage it. "7bit" and "8bit" leave the bytes as they are.
    if (request->content_encoding) {
        const char* enc = HTAtom_name(request->content_encoding);
        if (std::strcmp(enc, "8bit") != 0 && std::strcmp(enc, "7bit") != 0) return false;
    }
    return std::strncmp(name, "text/", 5) == 0;
}

int HTParseSocket(HTAtom* format, int s, HTInputSocket* isoc, HTRequest* request, bool dot_terminated) {
    if (!HTList_isEmpty(request->error_stack)) {
        HTTrace("ParseSocket. Called whith non-empty error stack, so I return right away!\n");
        return HT_ERROR;
    }
    if (fetch_state.handoff) {
        HTHandOffSocket(s, isoc, format, request);
        return HT_LOADED;
    }
    HTStream* stream = HTStreamStack(format, request, 1);
    if (!stream) return HT_ERROR;
    // A buffer is made only if the caller has none, and own marks it as the one to free here; the
    // caller's buffer stays the caller's.
    HTInputSocket* own = isoc ? nullptr : HTInputSocket_new(s);
    HTInputSocket* in = isoc ? isoc : own;
    int64_t status;
    // The dot rule is tested first, because there the document's end lies in the text itself and
    // the connection may stay open; the other two copies run until the other side closes.
    if (dot_terminated) status = HTCopyDotTerminated(in, stream);
    else if (is_text(format, request)) status = HTCopyNoCR(in, stream);
    else status = HTCopy(s, in, stream);
    HTInputSocket_free(own);
    if (status < 0) {
        // The stream is finished exactly once: by abort after a failed copy, otherwise by free.
        HTStream_abort(stream, nullptr);
        return status == HT_INTERRUPTED ? HT_INTERRUPTED : HT_ERROR;
    }
    HTStream_free(stream);
    return HT_LOADED;
}
