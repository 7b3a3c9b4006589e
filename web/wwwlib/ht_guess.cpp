// ht_guess.cpp - guessing, tee, plain/HTML converters and Base64.
#include "web/wwwlib/ht_guess.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- guessing ----------------------------------------------------------------------------
static bool starts_ci(const unsigned char* d, size_t n, const char* pat) {
    size_t k = std::strlen(pat);
    if (n < k) return false;
    // Only the document's byte is lowered, so the pattern has to be given in lower case.
    for (size_t i = 0; i < k; i++)
        if (std::tolower(d[i]) != pat[i]) return false;
    return true;
}

const char* HTGuess_type(const unsigned char* d, size_t n) {
    // Signatures are tried before text. Each test checks n first, so a document shorter than the
    // signature is never read past its end. Bytes 4 to 7 of a RIFF file hold its size and are left
    // out of the comparison.
    if (n >= 12 && !std::memcmp(d, "RIFF", 4) && !std::memcmp(d + 8, "ZEBF", 4)) return "application/x-zeb-kavalerion";
    if (n >= 4 && !std::memcmp(d, "%PDF", 4)) return "application/pdf";
    if (n >= 2 && !std::memcmp(d, "%!", 2)) return "application/postscript";
    if (n >= 4 && !std::memcmp(d, "GIF8", 4)) return "image/gif";
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return "image/jpeg";
    if (n >= 8 && !std::memcmp(d, "\x89PNG\r\n\x1a\n", 8)) return "image/png";
    if (n >= 4 && !std::memcmp(d, "PK\x03\x04", 4)) return "application/zip";
    // White space before the first tag does not stop a page from being recognised; i may reach n,
    // and starts_ci then gets a length of 0 and fails.
    size_t i = 0;
    while (i < n && std::isspace(d[i])) i++;
    const char* html_starts[] = {"<!doctype html", "<html", "<head", "<title", "<body", "<h1", "<!--"};
    for (const char* h : html_starts)
        if (starts_ci(d + i, n - i, h)) return "text/html";
    // Counts NULs and control characters other than white space. Bytes from 128 up are not
    // counted, so UTF-8 or Latin-1 text still passes as text.
    size_t odd = 0;
    for (size_t k = 0; k < n; k++)
        if (d[k] == 0 || (d[k] < 32 && !std::isspace(d[k]))) odd++;
    // Text means fewer than one odd byte in twenty: of 512 bytes, 25 odd ones give 500 < 512 and
    // stay text, 26 give 520 and make it binary. An empty document counts as text.
    if (n == 0 || odd * 20 < n) return "text/plain";
    return "application/octet-stream";
}

namespace {
// The amount that triggers the guess, not a cap: blocks are appended whole, so the buffer can grow
// past it.
enum { GUESS_BYTES = 512 };

// Handed out cast to HTStream, so isa stays the first member, as in the other streams here. Until
// decided is set, data gathers in buffer and target is null; afterwards buffer stays empty and
// data goes straight to target.
struct GuessStream {
    const HTStreamClass* isa;
    HTRequest*  request;
    HTAtom*     output_format;
    HTStream*   output_stream;
    HTStream*   target;
    bool        decided;
    std::string buffer;
};

// Runs once, either when enough bytes are in or when the stream is freed; the flag makes the later
// call from g_free harmless.
void decide(GuessStream* me) {
    if (me->decided) return;
    me->decided = true;
    const char* type = HTGuess_type(reinterpret_cast<const unsigned char*>(me->buffer.data()), me->buffer.size());
    HTAtom* atom = HTAtom_for(type);
    fetch_state.content_type = atom;
    // HTStreamStack is not passed the sink, only the request, so the request must carry it before
    // the stack is built.
    me->request->output_stream = me->output_stream;
    me->target = HTStreamStack(atom, me->request, 0);
    // Replays everything held back, so the target sees the document from its first byte. Without a
    // target the data is dropped.
    if (me->target && !me->buffer.empty()) HTStream_write(me->target, me->buffer.data(), (int)me->buffer.size());
    me->buffer.clear();
}

int g_block(HTStream* s, const char* d, int n) {
    GuessStream* me = reinterpret_cast<GuessStream*>(s);
    if (!me->decided) {
        me->buffer.append(d, (size_t)n);
        // decide writes the whole buffer, this block included, so the block must not be written
        // again below. With two blocks of 300 bytes, the second brings the buffer to 600 and all
        // 600 go out in one write; a third passes straight through.
        if (me->buffer.size() >= GUESS_BYTES) decide(me);
        return 0;
    }
    if (me->target) HTStream_write(me->target, d, n);
    return 0;
}
int g_putc(HTStream* s, char c) { return g_block(s, &c, 1); }
int g_puts(HTStream* s, const char* t) { return g_block(s, t, (int)std::strlen(t)); }
int g_free(HTStream* s) {
    GuessStream* me = reinterpret_cast<GuessStream*>(s);
    // A document shorter than GUESS_BYTES is still undecided here, so it is guessed from what
    // there is before the target is freed.
    decide(me);
    HTStream_free(me->target);
    delete me;
    return 0;
}
// An abort before the decision throws the buffered bytes away: no type is guessed and no target is
// built.
int g_abort(HTStream* s, void* e) {
    GuessStream* me = reinterpret_cast<GuessStream*>(s);
    HTStream_abort(me->target, e);
    delete me;
    return 0;
}
const HTStreamClass kGuess = {
    .name = "GuessWhat", ._free = g_free, .abort = g_abort,
    .put_character = g_putc, .put_string = g_puts, .put_block = g_block,
};
}  // namespace

HTStream* HTGuess_new(HTRequest* request, void*, HTAtom*, HTAtom* output_format, HTStream* output_stream) {
    // The parentheses zero the plain members, so decided starts false and target null. The string
    // member is why this is new and delete, not calloc and free.
    GuessStream* me = new GuessStream();
    me->isa = &kGuess;
    me->request = request;
    me->output_format = output_format;
    me->output_stream = output_stream;
    return reinterpret_cast<HTStream*>(me);
}

// ---- tee ------------------------------------------------------------------------------------
namespace {
// Holds pointers only, so it can come from calloc and go with free.
struct TeeStream {
    const HTStreamClass* isa;
    HTStream* s1;
    HTStream* s2;
};
// The three writers skip a null branch and return 0 whatever the branches return, so a failure in
// one does not hold up the other.
int t_putc(HTStream* s, char c) {
    TeeStream* me = reinterpret_cast<TeeStream*>(s);
    if (me->s1) HTStream_putc(me->s1, c);
    if (me->s2) HTStream_putc(me->s2, c);
    return 0;
}
int t_puts(HTStream* s, const char* t) {
    TeeStream* me = reinterpret_cast<TeeStream*>(s);
    if (me->s1) HTStream_puts(me->s1, t);
    if (me->s2) HTStream_puts(me->s2, t);
    return 0;
}
int t_block(HTStream* s, const char* d, int n) {
    TeeStream* me = reinterpret_cast<TeeStream*>(s);
    if (me->s1) HTStream_write(me->s1, d, n);
    if (me->s2) HTStream_write(me->s2, d, n);
    return 0;
}
int t_free(HTStream* s) {
    TeeStream* me = reinterpret_cast<TeeStream*>(s);
    HTStream_free(me->s1);
    HTStream_free(me->s2);
    std::free(me);
    return 0;
}
int t_abort(HTStream* s, void* e) {
    TeeStream* me = reinterpret_cast<TeeStream*>(s);
    HTStream_abort(me->s1, e);
    HTStream_abort(me->s2, e);
    std::free(me);
    return 0;
}
const HTStreamClass kTee = {
    .name = "Tee", ._free = t_free, .abort = t_abort,
    .put_character = t_putc, .put_string = t_puts, .put_block = t_block,
};
}  // namespace

// The tee takes over both streams, which must be different ones: t_free and t_abort pass on to
// each in turn.
HTStream* HTTee(HTStream* s1, HTStream* s2) {
    TeeStream* me = static_cast<TeeStream*>(std::calloc(1, sizeof(TeeStream)));
    if (!me) HT_outOfMemory("HTTee", "HTTee");
    me->isa = &kTee;
    me->s1 = s1;
    me->s2 = s2;
    return reinterpret_cast<HTStream*>(me);
}

// ---- plain text and HTML ----------------------------------------------------------------------
namespace {
// The state of both converters; to_html selects the direction in x_putc and x_free. The tag and
// entity members serve only HTML to plain, and at most one of in_tag and in_entity is set at a
// time.
struct TextStream {
    const HTStreamClass* isa;
    HTStream*   sink;
    bool        to_html;     // plain to HTML, else HTML to plain
    bool        started;
    int         in_tag;      // HTML to plain: inside <...>
    std::string tag;         // the tag's text so far
    bool        in_entity;
    std::string entity;
};

void emit(TextStream* me, const char* s) { if (me->sink) HTStream_puts(me->sink, s); }
void emitc(TextStream* me, char c) { if (me->sink) HTStream_putc(me->sink, c); }

// Takes the name from the letters and digits after an optional "/", so attributes are ignored and
// closing tags break lines too: "<P>a</P>" gives a line end, "a" and another line end. Tags not in
// the list leave nothing behind.
void tag_done(TextStream* me) {
    std::string name;
    size_t i = (me->tag.size() && me->tag[0] == '/') ? 1 : 0;
    while (i < me->tag.size() && std::isalnum((unsigned char)me->tag[i]))
        name += (char)std::toupper((unsigned char)me->tag[i++]);
    static const char* const breaks[] = {"P", "BR", "LI", "H1", "H2", "H3", "H4", "H5", "H6", "TR", "DIV", "PRE", "HR", "DT", "DD"};
    for (const char* b : breaks)
        if (name == b) {
            emitc(me, '\n');
            break;
        }
    me->tag.clear();
}

void entity_done(TextStream* me) {
    const std::string& e = me->entity;
    // Stays 0 when the entity cannot be given as one ASCII character.
    char c = 0;
    if (e == "lt") c = '<';
    else if (e == "gt") c = '>';
    else if (e == "amp") c = '&';
    else if (e == "quot") c = '"';
    else if (e == "nbsp") c = ' ';
    else if (e.size() > 1 && e[0] == '#') {
        // Decimal only: "#65" gives "A", while "#233" is out of range and "#x41" reads as 0, so
        // both are kept as written.
        long v = std::strtol(e.c_str() + 1, nullptr, 10);
        if (v > 0 && v < 128) c = (char)v;
    }
    if (c) emitc(me, c);
    else {
        // An unknown entity goes out unchanged with its "&" and ";", so the reader loses nothing.
        emitc(me, '&');
        emit(me, e.c_str());
        emitc(me, ';');
    }
    me->entity.clear();
}

// The character-by-character state machine behind both converters. State lives in the stream, so a
// tag or entity may be split across writes at any point.
int x_putc(HTStream* s, char c) {
    TextStream* me = reinterpret_cast<TextStream*>(s);
    if (me->to_html) {
        // The opening tag waits for the first character; x_free uses the same flag to write a
        // complete pair for an empty document.
        if (!me->started) {
            me->started = true;
            emit(me, "<PRE>\n");
        }
        if (c == '<') emit(me, "&lt;");
        else if (c == '>') emit(me, "&gt;");
        else if (c == '&') emit(me, "&amp;");
        else emitc(me, c);
        return 0;
    }
    if (me->in_tag) {
        if (c == '>') {
            me->in_tag = 0;
            tag_done(me);
        } else if (me->tag.size() < 64) {
            // Text past 64 characters is dropped, which bounds memory on a long tag; tag_done
            // needs only the name at its start.
            me->tag += c;
        }
        return 0;
    }
    if (me->in_entity) {
        if (c == ';') {
            me->in_entity = false;
            entity_done(me);
        } else if (me->entity.size() < 10 && (std::isalnum((unsigned char)c) || c == '#')) {
            me->entity += c;
        } else {
            // Not an entity after all: what was held goes out as text, and the character is
            // handled afresh, since it may itself be "<" or "&". In "AT&T <B>" the space ends the
            // entity, "&T" is written, then the space. Both states are off by then, so the call
            // nests only one level.
            me->in_entity = false;
            emitc(me, '&');
            emit(me, me->entity.c_str());
            me->entity.clear();
            return x_putc(s, c);
        }
        return 0;
    }
    if (c == '<') me->in_tag = 1;
    else if (c == '&') me->in_entity = true;
    else emitc(me, c);
    return 0;
}
int x_puts(HTStream* s, const char* t) {
    for (; *t; t++) x_putc(s, *t);
    return 0;
}
int x_block(HTStream* s, const char* d, int n) {
    for (int i = 0; i < n; i++) x_putc(s, d[i]);
    return 0;
}
int x_free(HTStream* s) {
    TextStream* me = reinterpret_cast<TextStream*>(s);
    // The closing tag has to reach the sink before the sink is freed below. A tag still open at
    // the end of HTML input is dropped without a trace.
    if (me->to_html) emit(me, me->started ? "</PRE>\n" : "<PRE>\n</PRE>\n");
    if (me->in_entity) {
        // An "&" that never ended is text.
        emitc(me, '&');
        emit(me, me->entity.c_str());
    }
    HTStream_free(me->sink);
    delete me;
    return 0;
}
// Neither the closing tag nor a half-read entity is written; the sink only learns of the abort.
int x_abort(HTStream* s, void* e) {
    TextStream* me = reinterpret_cast<TextStream*>(s);
    HTStream_abort(me->sink, e);
    delete me;
    return 0;
}
// Both classes share the same functions and differ in name only; the direction comes from to_html,
// not from the class.
const HTStreamClass kPlainToHTML = {
    .name = "PlainToHTML", ._free = x_free, .abort = x_abort,
    .put_character = x_putc, .put_string = x_puts, .put_block = x_block,
};
const HTStreamClass kHTMLToPlain = {
    .name = "HTMLToPlain", ._free = x_free, .abort = x_abort,
    .put_character = x_putc, .put_string = x_puts, .put_block = x_block,
};
}  // namespace

HTStream* PlainToHTML(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* sink) {
    TextStream* me = new TextStream();
    me->isa = &kPlainToHTML;
    me->sink = sink;
    me->to_html = true;
    return reinterpret_cast<HTStream*>(me);
}

// to_html is left false by the value initialisation, which selects the tag-stripping direction.
HTStream* HTMLToPlain(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* sink) {
    TextStream* me = new TextStream();
    me->isa = &kHTMLToPlain;
    me->sink = sink;
    return reinterpret_cast<HTStream*>(me);
}

// ---- Base64 and Basic --------------------------------------------------------------------------
static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes. "Man" is 0x4D616E, giving
// 19, 22, 5, 46 and so "TWFu"; "Ma" gives "TWE=" and "M" gives "TQ==". The returned length leaves
// out the closing NUL, which is written even for empty input.
size_t HTUU_encode(const unsigned char* in, size_t n, char* out) {
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = (unsigned)in[i] << 16;
        if (i + 1 < n) v |= (unsigned)in[i + 1] << 8;
        if (i + 2 < n) v |= in[i + 2];
        out[o++] = kB64[(v >> 18) & 63];
        out[o++] = kB64[(v >> 12) & 63];
        out[o++] = i + 1 < n ? kB64[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < n ? kB64[v & 63] : '=';
    }
    out[o] = 0;
    return o;
}

// Also returns -1 when out is too small; bytes stored before a failure stay there. White space
// counts as outside the alphabet, and no NUL is added.
long HTUU_decode(const char* in, unsigned char* out, size_t out_size) {
    unsigned v = 0;
    int bits = 0;
    size_t o = 0;
    // Stops at the first "=", without checking the amount of padding or what follows.
    for (const char* p = in; *p && *p != '='; p++) {
        const char* k = std::strchr(kB64, *p);
        if (!k || !*p) return -1;
        v = (v << 6) | (unsigned)(k - kB64);
        bits += 6;
        // bits counts the low bits of v not yet written; older bits may shift out of the top
        // unharmed. For "TWE=": T makes 6, W makes 12 and yields "M" with 4 left, E makes 10 and
        // yields "a" with 2 left, which are dropped.
        if (bits >= 8) {
            bits -= 8;
            if (o >= out_size) return -1;
            out[o++] = (unsigned char)((v >> bits) & 0xFF);
        }
    }
    return (long)o;
}

char* HTBasic_compose(const char* user, const char* password) {
    if (!user || std::strchr(user, ':')) return nullptr;
    std::string plain = std::string(user) + ":" + (password ? password : "");
    // Room for the padded groups and the NUL: "ann:pw" has 6 bytes, so 4 * 2 + 1 = 9.
    std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
    HTUU_encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data());
    // Going through c_str() leaves the closing NUL out of the header value.
    std::string full = "Basic " + std::string(out.c_str());
    return strdup(full.c_str());
}
