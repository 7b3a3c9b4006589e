// ht_format.cpp - presentations, conversions, the stream stack, ranking and
// the line-end converter.
#include "web/ht_format.h"

#include "web/ht_access.h"
#include "web/ht_fwriter.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_guess.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Shared by all requests and searched after a request's own `conversions` list. It stays null
// until set-up code assigns a list.
HTList* HTConversions = nullptr;
// Divides the time cost in HTStackValue. At 1e10 even 100 seconds cost just 1e-8, so quality
// decides; a smaller value makes slow conversions lose, and 0 leaves time out altogether.
float   HTMaxSecs = 1e10f;

static HTPresentation* new_presentation() {
    HTPresentation* p = static_cast<HTPresentation*>(std::calloc(1, sizeof(HTPresentation)));
    if (!p) HT_outOfMemory("MyHTFormat", "HTSetPresentation");
    return p;
}

// Registers a viewer command for a type: the entry turns `representation` into www/present through
// SaveAndExecute, which HTStreamStack calls with the stored command. A null list is ignored.
// Entries are appended, so earlier ones come first in a search.
void HTSetPresentation(HTList* list, const char* representation, const char* command, double quality,
                       double secs, double secs_per_byte) {
    if (!list) return;
    HTPresentation* p = new_presentation();
    p->rep = HTAtom_for(representation);
    p->rep_out = HTAtom_for("www/present");
    p->converter = SaveAndExecute;
    HTSACopy(&p->command, command);
    p->quality = (float)quality;
    p->secs = (float)secs;
    p->secs_per_byte = (float)secs_per_byte;
    HTList_appendObject(list, p);
}

// Registers a converter between two formats. The entry has no command, so HTStreamStack passes
// null for it when it calls the converter.
void HTSetConversion(HTList* list, const char* rep_in, const char* rep_out, HTConverter* converter,
                     double quality, double secs, double secs_per_byte) {
    if (!list) return;
    HTPresentation* p = new_presentation();
    p->rep = HTAtom_for(rep_in);
    p->rep_out = HTAtom_for(rep_out);
    p->converter = converter;
    p->quality = (float)quality;
    p->secs = (float)secs;
    p->secs_per_byte = (float)secs_per_byte;
    HTList_appendObject(list, p);
}

// Frees the entries, their command copies and the list itself, so the caller's pointer is dead
// afterwards.
void HTPresentation_deleteAll(HTList* list) {
    if (!list) return;
    while (HTPresentation* p = static_cast<HTPresentation*>(HTList_removeFirstObject(list))) {
        std::free(p->command);
        std::free(p);
    }
    HTList_delete(list);
}

// Adds one accepted name with its quality; a null list and a null or empty text are ignored.
// Encodings are lower-cased in the caller's own buffer, which must therefore be writable.
// Languages keep their case.
static void accept(HTList* list, char* text, double quality, bool lower) {
    if (!list || !text || !*text) return;
    if (lower)
        for (char* p = text; *p; p++)
            if (*p >= 'A' && *p <= 'Z') *p = (char)(*p + 32);
    HTAcceptRecord* r = static_cast<HTAcceptRecord*>(std::calloc(1, sizeof(HTAcceptRecord)));
    if (!r) HT_outOfMemory("MyHTFormat", lower ? "HTAcceptEncoding" : "HTAcceptLanguage");
    r->atom = HTAtom_for(text);
    r->quality = (float)quality;
    HTList_appendObject(list, r);
}

void HTAcceptEncoding(HTList* list, char* encoding, double quality) { accept(list, encoding, quality, true); }
void HTAcceptLanguage(HTList* list, char* language, double quality) { accept(list, language, quality, false); }

int HTMatchType(HTAtom* tmplate, HTAtom* actual) {
    if (!tmplate || !actual || !tmplate->name) return 0;
    const char* t = tmplate->name;
    const char* a = actual->name;
    if (std::strcmp(t, "*") == 0) return 1;
    const char* ts = std::strchr(t, '/');
    const char* as = std::strchr(a, '/');
    if (!std::strchr(t, '*') || !ts || !as) return 0;
    std::string tmain(t, (size_t)(ts - t)), amain(a, (size_t)(as - a));
    // The `ts > t` test avoids reading before the string when the template begins with its slash.
    bool main_wild = ts > t && ts[-1] == '*';
    bool sub_wild = ts[1] == '*';
    if (main_wild && (sub_wild || strcasecomp(ts + 1, as + 1) == 0)) return 1;
    if (sub_wild && strcasecomp(tmain.c_str(), amain.c_str()) == 0) return 1;
    return 0;
}

// With a region on both sides the whole names must agree, so "en_GB" does not match "en_US". When
// one side lacks a region just the parts before '_' count, so "en" matches "en_GB". Case is
// ignored.
int HTMatchLanguage(HTAtom* tmplate, HTAtom* actual) {
    if (!tmplate || !actual || !tmplate->name || !actual->name) return 0;
    const char* t = tmplate->name;
    const char* a = actual->name;
    if (std::strchr(t, '_') && std::strchr(a, '_')) return strcasecomp(t, a) == 0;
    std::string tb(t, std::strcspn(t, "_")), ab(a, std::strcspn(a, "_"));
    return strcasecomp(tb.c_str(), ab.c_str()) == 0;
}

static int stars(const HTAtom* a) {
    int n = 0;
    for (const char* p = a->name; *p; p++) n += *p == '*';
    return n;
}

// Picks the stream that turns `rep_in` into the request's output format. Unknown input may get a
// guessing stream, equal formats get the output stream itself, and otherwise the best registered
// entry's converter builds one. Returns null with an error on the request when no entry fits.
HTStream* HTStreamStack(HTAtom* rep_in, HTRequest* request, int guess) {
    HTAtom* rep_out = request->output_format;
    HTTrace("StreamStack. Constructing stream stack for %s to %s\n", HTAtom_name(rep_in), HTAtom_name(rep_out));
    if (guess && rep_in == HTAtom_for("www/unknown")) {
        HTTrace("Returning... guessing stream\n");
        request->error_block = true;
        return HTGuess_new(request, nullptr, rep_in, rep_out, request->output_stream);
    }
    if (rep_out == HTAtom_for("*/*") || rep_in == rep_out) return request->output_stream;
    HTPresentation* best = nullptr;
    float best_quality = -1e30f;
    HTList* lists[2] = {request->conversions, HTConversions};
    for (HTList* list : lists) {
        HTList* cur = list;
        while (void* o = HTList_nextObject(&cur)) {
            HTPresentation* p = static_cast<HTPresentation*>(o);
            bool in_ok = p->rep == rep_in || HTMatchType(p->rep, rep_in);
            bool out_ok = p->rep_out == rep_out || HTMatchType(p->rep_out, rep_out);
            if (!in_ok || !out_ok) continue;
            if (!best || stars(p->rep) < stars(best->rep) ||
                (stars(p->rep) == stars(best->rep) && p->quality > best_quality)) {
                best = p;
                best_quality = p->quality;
            }
        }
    }
    if (best) {
        if (best->rep == HTAtom_for("*/*"))
            HTTrace("StreamStack. Don't know how to handle this, so put out %s to %s\n", HTAtom_name(rep_in),
                    HTAtom_name(rep_out));
        return best->converter(request, best->command, rep_in, rep_out, request->output_stream);
    }
    std::string msg = std::string("Can't convert from ") + HTAtom_name(rep_in) + " to " + HTAtom_name(rep_out);
    HTErrorAdd(request, ERR_FATAL, 0, HTERR_NOT_IMPLEMENTED, msg.c_str(), (unsigned)msg.size(), "HTStreamStack");
    request->error_block = false;
    return nullptr;
}

// Rates a conversion by the first entry found, not the best one, and needs the exact input type.
// With quality 0.8, initial value 0.5, 0.001 seconds per byte, 10000 bytes, no fixed seconds and
// HTMaxSecs 100 the result is 0.4 - 10/100 = 0.3. When nothing fits, -1e30 ranks below any usable
// value.
float HTStackValue(HTList* list, HTAtom* rep_in, HTAtom* rep_out, float initial_value, long length) {
    HTTrace("StackValue.. Evaluating stream stack for %s worth %.3f to %s\n", HTAtom_name(rep_in),
            (double)initial_value, HTAtom_name(rep_out));
    if (rep_out == HTAtom_for("*/*") || rep_in == rep_out) return 0;
    HTList* lists[2] = {list, HTConversions};
    for (HTList* l : lists) {
        HTList* cur = l;
        while (void* o = HTList_nextObject(&cur)) {
            HTPresentation* p = static_cast<HTPresentation*>(o);
            if (p->rep == rep_in && (p->rep_out == rep_out || HTMatchType(p->rep_out, rep_out))) {
                float value = p->quality * initial_value;
                if (HTMaxSecs != 0.0f) value = value - (p->secs_per_byte * (float)length + p->secs) / HTMaxSecs;
                return value;
            }
        }
    }
    return -1e30f;
}

// The quality of the entry that accepts `atom`: an exact one, else the last
// that covers it, else `none`.
template <typename Rec>
static float accepted(HTList* list, HTAtom* atom, int (*covers)(HTAtom*, HTAtom*), float none) {
    float found = none;
    HTList* cur = list;
    while (void* o = HTList_nextObject(&cur)) {
        Rec* r = static_cast<Rec*>(o);
        if (r->atom_of() == atom) return r->quality;
    }
    cur = list;
    while (void* o = HTList_nextObject(&cur)) {
        Rec* r = static_cast<Rec*>(o);
        if (covers(r->atom_of(), atom)) found = r->quality;
    }
    return found;
}

namespace {
// A view that gives both record types one accessor for accepted(). The list objects are allocated
// as the plain base struct, so neither view may gain data members or virtual methods.
struct PresRec : HTPresentation {
    HTAtom* atom_of() { return rep; }
};
struct AcceptRec : HTAcceptRecord {
    HTAtom* atom_of() { return atom; }
};
}  // namespace

// Empties the list, weighs each description, frees those whose type is not accepted and puts the
// rest back, best first. Pointers into the list held by the caller may be dead afterwards. Returns
// 1 when something is left, otherwise 0.
int HTRank(HTList* possibilities, HTList* types, HTList* languages, HTList* encodings) {
    if (!possibilities) return 0;
    HTList* kept = HTList_new();
    while (HTContentDescription* d = static_cast<HTContentDescription*>(HTList_removeFirstObject(possibilities))) {
        float tv = accepted<PresRec>(types, d->content_type, HTMatchType, -1.0f);
        float lv = HTList_isEmpty(languages) ? 0.1f
                                             : accepted<AcceptRec>(languages, d->content_language, HTMatchLanguage, 0.1f);
        float ev = 1.0f;
        const char* enc = d->content_encoding ? d->content_encoding->name : nullptr;
        // 7bit, 8bit and binary need no decoding, so they keep the factor 1.0. An encoding that is
        // not listed also keeps 1.0: encodings can lower a rank, but unlike types they do not
        // reject by being absent.
        if (!HTList_isEmpty(encodings) && enc && std::strcmp(enc, "7bit") && std::strcmp(enc, "8bit") &&
            std::strcmp(enc, "binary"))
            ev = accepted<AcceptRec>(encodings, d->content_encoding, HTMatchType, 1.0f);
        if (tv > 0) {
            // The product replaces the stored quality, so ranking the same list again would
            // multiply twice. Example: type 0.5, own quality 0.8, encoding 1.0 and language 0.1
            // give 0.04.
            d->quality = tv * (d->quality * ev * lv);
            HTList_appendObject(kept, d);
        } else {
            std::free(d->filename);
            std::free(d);
        }
    }
    // Smallest first to the front: the list then reads from the highest down.
    while (!HTList_isEmpty(kept)) {
        // Qualities 0.2, 0.9, 0.5 are moved as 0.2, 0.5, 0.9 and then read 0.9, 0.5, 0.2. Of two
        // equal ones the first is moved first and so ends up behind the other.
        HTContentDescription* smallest = nullptr;
        HTList* cur = kept;
        while (void* o = HTList_nextObject(&cur)) {
            HTContentDescription* d = static_cast<HTContentDescription*>(o);
            if (!smallest || d->quality < smallest->quality) smallest = d;
        }
        HTList_removeObject(kept, smallest);
        HTList_addObject(possibilities, smallest);
    }
    HTList_delete(kept);
    if (WWW_TraceFlag) {
        HTTrace("Ranking.....\n");
        HTTrace("\nRANK QUALITY CONTENT-TYPE         LANGUAGE ENCODING    FILE\n");
        // Language and encoding may be missing, and a null must not reach a %s.
        auto name = [](const HTAtom* a) { return a && a->name ? a->name : "-"; };
        int rank = 0;
        HTList* cur = possibilities;
        while (void* o = HTList_nextObject(&cur)) {
            HTContentDescription* d = static_cast<HTContentDescription*>(o);
            HTTrace("%d.   %.4f  %-20.20s %-8.8s %-10.10s %s\n", ++rank, (double)d->quality, name(d->content_type),
                    name(d->content_language), name(d->content_encoding), d->filename ? d->filename : "-");
        }
    }
    return HTList_isEmpty(possibilities) ? 0 : 1;
}

// ---- NetToText ------------------------------------------------------------------------------
namespace {
// Turns CR LF into LF and leaves a lone CR as it is. `isa` comes first because the struct is
// passed around as an HTStream.
struct NetToTextStream {
    const HTStreamClass* isa;
    // A CR was read but not yet passed on. It lives in the stream, so a pair split between two
    // blocks is still joined.
    bool      held_cr;
    HTStream* sink;
};

// A CR waits for the next character: before LF it is dropped, before anything else it is sent
// first. Thus "a\r\nb" becomes "a\nb", and in "\r\r\n" the first CR is sent and the second merges
// with the LF.
int ntt_putc(HTStream* s, char c) {
    NetToTextStream* me = reinterpret_cast<NetToTextStream*>(s);
    if (me->held_cr) {
        me->held_cr = false;
        if (c == '\n') {
            HTStream_putc(me->sink, '\n');
            return 0;
        }
        HTStream_putc(me->sink, '\r');
    }
    if (c == '\r') me->held_cr = true;
    else HTStream_putc(me->sink, c);
    return 0;
}
int ntt_puts(HTStream* s, const char* t) {
    for (; *t; t++) ntt_putc(s, *t);
    return 0;
}
// Goes through ntt_putc so that the held CR carries over between all three ways of writing. Unlike
// ntt_puts it takes `n` bytes and passes zero bytes on.
int ntt_block(HTStream* s, const char* d, int n) {
    for (int i = 0; i < n; i++) ntt_putc(s, d[i]);
    return 0;
}
// Ends the sink together with the converter, so whoever built the chain must not free the sink as
// well.
int ntt_free(HTStream* s) {
    NetToTextStream* me = reinterpret_cast<NetToTextStream*>(s);
    HTStream_free(me->sink);
    std::free(me);
    return 0;
}
// Passes the abort and its reason down the chain before releasing the converter, since the sink is
// reached through it.
int ntt_abort(HTStream* s, void* e) {
    NetToTextStream* me = reinterpret_cast<NetToTextStream*>(s);
    HTStream_abort(me->sink, e);
    std::free(me);
    return 0;
}
const HTStreamClass kNetToText = {
    .name = "NetToText",
    ._free = ntt_free,
    .abort = ntt_abort,
    .put_character = ntt_putc,
    .put_string = ntt_puts,
    .put_block = ntt_block,
};
}  // namespace

// Takes over `sink`, which ends when this stream is freed or aborted. The zeroed allocation starts
// it with no CR held.
HTStream* NetToText(HTStream* sink) {
    NetToTextStream* me = static_cast<NetToTextStream*>(std::calloc(1, sizeof(NetToTextStream)));
    if (!me) HT_outOfMemory("MyHTFormat", "NetToText");
    me->isa = &kNetToText;
    me->sink = sink;
    return reinterpret_cast<HTStream*>(me);
}
