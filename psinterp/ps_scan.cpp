// ps_scan.cpp - the scanner: characters of a stream become objects
// (integers, radix integers, reals, strings, hexadecimal strings, names,
// procedures with optional binding of operator names, end of input).
//
// The scanner is a state machine that is always between tokens when
// ps_ScanToken returns; only open procedures carry over between calls.
// Limits: a token longer than the buffer, a numeral longer than
// kNumeralMax characters and a procedure of more than 65535 elements give
// PSERR_LIMITCHECK instead of an object.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "psinterp/ps_core.h"

namespace {
// States 2, 3 and 4 test this against the cursor before they handle the next character, so a run
// of digits without end stops there instead of filling the buffer.
constexpr int kNumeralMax = 255;
// Indexed by character plus one, so that -1, the end of input, falls on slot 0 and bytes 0 to 255
// on slots 1 to 256.
bool g_delims[257];
bool g_delims_ready = false;
// Entry i is 10 to the power -i, for i from 0 to 39; the index is the number of fraction digits
// read.
double g_negpow[40];
// Entry e + 80 is 10 to the power e, for e from -80 to 80; whoever indexes it must clamp e first.
double g_pow[161];
bool g_tables_ready = false;

void init_delims() {
    if (g_delims_ready) return;
    const char* d = "\t\n\f\r ()<>[]{}/%";
    g_delims[0] = true;       // end of file
    g_delims[1] = true;       // zero byte
    for (const char* c = d; *c; ++c) g_delims[static_cast<unsigned char>(*c) + 1] = true;
    g_delims_ready = true;
}
// The argument must lie in -1 to 255, since the table is read without a range check.
inline bool is_delim(int c) { return g_delims[c + 1]; }
inline bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline int hexval(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The 99 for anything that is no digit or letter lies above the largest radix, 36, so one
// comparison with the radix rejects wrong digits and foreign characters alike.
inline int digitval(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// atoi that saturates instead of overflowing: digits beyond the range
// leave the value at its top.
constexpr long long kSatMax = 1000000000000000000LL;
// Reading stops at the first character that is no digit, and text without digits gives 0. State 2
// relies on the first to take the radix from the front of a numeral, and exponent_scale on the
// second for an exponent left empty.
long long sat_atoi(const char* s) {
    while (is_space(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long long v = 0;
    while (is_digit(*s)) {
        // Below kSatMax / 10 the product plus a digit stays under kSatMax, so the step cannot
        // overflow. Once the value is at the top, each further digit leaves it there.
        v = v < kSatMax / 10 ? v * 10 + (*s - '0') : kSatMax;
        ++s;
    }
    return neg ? -v : v;
}

// The value of a run of decimal digits, accumulated in double precision,
// so numerals of any length keep their magnitude.  *s moves past them.
double digits_value(const char** s, int* count) {
    double v = 0;
    int n = 0;
    while (is_digit(**s)) {
        v = v * 10 + (**s - '0');
        ++*s;
        ++n;
    }
    if (count) *count = n;
    return v;
}
}  // namespace

// The character that ended a name or a number: one white-space character
// (a carriage return with its line feed) is consumed with the token, as
// PostScript does, so `currentfile ... readline` right after a token reads
// the next line; any other delimiter is left for the next token.
static void end_token(PsStream* in, int c) {
    // A carriage return needs one character of lookahead: a line feed after it belongs to the same
    // line end and is swallowed, anything else goes back to the stream.
    if (c == '\r') {
        int next = ps_ReadChar(in);
        if (next != '\n') ps_UnreadChar(in, next);
        return;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == 0) return;
    ps_UnreadChar(in, c);
}

// Elements of a procedure are chained because their number is known only at the closing brace. A
// node owns the reference held by its object until make_procedure moves it out.
struct PsProcNode {
    PsProcNode* next;
    PsObject obj;
};
// One procedure still being read. The lists form a stack through outer, with the innermost at
// sc->open, and last lets an element be appended without walking the chain.
struct PsProcList {
    PsProcList* outer;
    int32_t count;
    PsProcNode* first;
    PsProcNode* last;
};

// Fills the tables on the first call and returns at once on later ones. ps_StringToReal calls it
// itself, so that function also works before a scanner has run.
void ps_InitRealTables() {
    if (g_tables_ready) return;
    g_negpow[0] = 1.0;
    for (int i = 1; i < 40; ++i) g_negpow[i] = g_negpow[i - 1] / 10.0;
    for (int i = -80; i <= 80; ++i) g_pow[i + 80] = std::pow(10.0, i);
    g_tables_ready = true;
}

// Expects the text after the e, and filled tables. The exponent is clamped to -80 to 80 so that
// the index stays inside g_pow: "400" scales by 1e80, and an empty exponent reads as 0 and scales
// by 1.
static double exponent_scale(const char* t) {
    while (*t && !is_digit(*t) && *t != '+' && *t != '-') ++t;
    long long e = sat_atoi(t);
    if (e < -80) e = -80;
    if (e > 80) e = 80;
    return g_pow[e + 80];
}

// The sign is set aside and applied last, so that "-0.5", whose whole part is 0, still comes out
// negative. For "-12.5e2" the whole part is 12, the fraction 5 with one digit adds 0.5, the
// exponent multiplies by 100, and the result is -1250.
double ps_StringToReal(const char* text) {
    ps_InitRealTables();
    const char* t = text;
    bool neg = false;
    if (*t == '+' || *t == '-') neg = *t++ == '-';
    int nfrac = 0;
    double v = digits_value(&t, nullptr);
    if (*t == '.') {
        ++t;
        const char* f = t;
        double frac = digits_value(&t, &nfrac);
        // Beyond 39 digits the fraction adds nothing a real can hold.
        if (nfrac > 39) {
            // The first pass has already taken in all the digits, so the fraction is built again
            // from its first 39; 39 is also the last index of g_negpow.
            const char* g = f;
            frac = 0;
            for (int i = 0; i < 39; ++i, ++g) frac = frac * 10 + (*g - '0');
            nfrac = 39;
        }
        v += frac * g_negpow[nfrac];
    }
    if (*t == 'e' || *t == 'E') v *= exponent_scale(t + 1);
    return neg ? -v : v;
}

// The list takes over the caller's reference: the object is stored without adding one, so the
// caller must not release it afterwards.
static void proc_append(PsProcList* l, const PsObject& o) {
    auto* n = static_cast<PsProcNode*>(ps_Alloc(sizeof(PsProcNode)));
    n->next = nullptr;
    n->obj = o;
    if (l->last) l->last->next = n;
    else l->first = n;
    l->last = n;
    l->count++;
}

// Releases the objects as well as the nodes. Objects moved elsewhere must be replaced by null in
// their nodes first, as make_procedure does.
static void proc_free(PsProcList* l) {
    PsProcNode* n = l->first;
    while (n) {
        PsProcNode* next = n->next;
        ps_ObjectUnref(&n->obj);
        ps_Free(n);
        n = next;
    }
    ps_Free(l);
}

// Frees the nodes, lists and buffer but leaves the references of the collected objects alone,
// unlike ps_ScannerFree. It suits only a caller that disposes of those objects in another way.
void ps_ScannerFreeRaw(PsScanner* sc) {
    while (sc->open) {
        PsProcList* outer = sc->open->outer;
        for (PsProcNode* n = sc->open->first; n;) {
            PsProcNode* next = n->next;
            ps_Free(n);
            n = next;
        }
        ps_Free(sc->open);
        sc->open = outer;
    }
    sc->depth = 0;
    ps_Free(sc->buf);
    sc->buf = nullptr;
}

// Drops the procedures still open together with the references they hold. The scanner structure
// and its stream are left to the caller, and with buf null a later ps_ScanToken allocates a new
// buffer.
void ps_ScannerFree(PsScanner* sc) {
    while (sc->open) {
        PsProcList* outer = sc->open->outer;
        proc_free(sc->open);
        sc->open = outer;
    }
    sc->depth = 0;
    ps_Free(sc->buf);
    sc->buf = nullptr;
}

// Moves the collected objects into an array of exactly their number and frees the list, which the
// caller must not touch afterwards. The caller has to unlink the list from sc->open beforehand.
static void make_procedure(PsProcess* p, PsProcList* l, PsObject* o) {
    PsObject a = ps_MakeArray(uint32_t(l->count));
    PsObject* e = ps_ArrayData(&a);
    uint32_t i = 0;
    for (PsProcNode* n = l->first; n; n = n->next) {
        PsObject x = n->obj;
        // The array now holds this reference; with null left in the node, the proc_free below does
        // not release it a second time.
        n->obj = ps_MakeNull();
        // With bit 0 of the flags set, an executable name whose value is an operator at this
        // moment is replaced by the operator, so a later redefinition of the name does not reach
        // this procedure. Names of other values stay names. An inner procedure is bound at its own
        // closing brace, before it becomes an element of the outer one.
        if ((p->flags & 1) && ps_Type(x) == PS_NAME && ps_IsExec(x)) {
            PsObject* v = ps_LookupName(p, &x, nullptr);
            if (v && ps_Type(*v) == PS_OPERATOR) x = *v;
        }
        e[i++] = x;
    }
    a.type |= PS_EXEC;
    proc_free(l);
    *o = a;
}

// Returns 0 with an object in out, or an error code. Each turn of the loop reads one character and
// hands it to the current state: 0 between tokens, 1 comment, 2 integer, 3 radix digits, 4 real, 5
// string, 6 hexadecimal string, 7 name, 8 name after a slash. The meaning of aux and esc changes
// with the state, so they must be set on entering a state that uses them.
int ps_ScanToken(PsScanner* sc, PsObject* out, PsProcess* p) {
    init_delims();
    ps_InitRealTables();
    if (!sc->buf) sc->buf = static_cast<char*>(ps_Alloc(PS_TOKEN_MAX));
    sc->state = 0;
    sc->cursor = 0;
    PsStream* in = sc->stream;
    auto reset = [&] {
        sc->state = 0;
        sc->cursor = 0;
    };
    auto collect = [&](int c) -> bool {
        // One place is held back for the zero byte that the numeral and name states write at the
        // cursor.
        if (sc->cursor >= PS_TOKEN_MAX - 1) return false;
        sc->buf[sc->cursor++] = char(c);
        return true;
    };
    // Takes over the object in either case. Inside an open procedure it becomes an element and the
    // result is false, so the loop goes on; otherwise it goes to out.
    auto finish = [&](PsObject o) -> bool {   // true: hand back
        reset();
        if (sc->open && ps_Type(o) != PS_EOF) {
            if (sc->open->count >= 65535) {
                ps_ObjectUnref(&o);
                return false;
            }
            proc_append(sc->open, o);
            return false;
        }
        *out = o;
        return true;
    };
    // Drops the partial token but leaves open procedures as they are; characters already read are
    // not put back.
    auto limit = [&]() -> int {
        reset();
        return PSERR_LIMITCHECK;
    };
    for (;;) {
        // Tested before each character, so that a long token or procedure also ends soon after a
        // fatal error is set.
        if (p && p->fatal) return p->fatal;
        int c = ps_ReadChar(in);
        switch (sc->state) {
        case 0:
            if (c < 0) {
                PsObject e = {};
                e.type = PS_EOF;
                *out = e;
                return 0;
            }
            if (is_space(c)) break;
            if (is_digit(c) || c == '+' || c == '-') {
                collect(c);
                sc->state = 2;
            } else if (c == '%') {
                sc->state = 1;
            } else if (c == '(') {
                // In a string aux counts the open parentheses, this one included, and esc holds
                // the state of a backslash escape.
                sc->aux = 1;
                sc->esc = 0;
                sc->state = 5;
            } else if (c == '{') {
                if (sc->depth >= PS_PROC_DEPTH_MAX) return limit();
                auto* l = static_cast<PsProcList*>(ps_Calloc(sizeof(PsProcList)));
                l->outer = sc->open;
                sc->open = l;
                sc->depth++;
            } else if (c == '}') {
                if (sc->open) {
                    PsProcList* l = sc->open;
                    // The list is unlinked before the procedure is finished, so that finish sees
                    // the enclosing one. In "{1 {2} 3}" the inner procedure becomes the second
                    // element of the outer, and only the last brace returns an object.
                    sc->open = l->outer;
                    sc->depth--;
                    if (l->count > 65535) {
                        proc_free(l);
                        return limit();
                    }
                    PsObject proc;
                    make_procedure(p, l, &proc);
                    if (sc->open && sc->open->count >= 65535) {
                        ps_ObjectUnref(&proc);
                        return limit();
                    }
                    if (finish(proc)) return 0;
                }
            } else if (c == '/') {
                sc->aux = 0;
                sc->state = 8;
            } else if (c == '[' || c == ']') {
                char t[2] = {char(c), 0};
                if (finish(ps_MakeName(t, true))) return 0;
            } else if (c == '.') {
                collect(c);
                // In state 4 aux is a set of bits: 1 for a decimal point seen, 2 for an exponent
                // seen.
                sc->aux = 1;
                sc->state = 4;
            } else if (c == '<' || c == '>') {
                int next = ps_ReadChar(in);
                if (next == c) {   // the dictionary brackets << and >>
                    char t[3] = {char(c), char(c), 0};
                    if (finish(ps_MakeName(t, true))) return 0;
                    break;
                }
                ps_UnreadChar(in, next);
                if (c == '<') {
                    // In a hexadecimal string aux tells whether the last byte still waits for its
                    // low half.
                    sc->aux = 0;
                    sc->state = 6;
                } else {
                    collect(c);
                    sc->state = 7;
                }
            } else {
                collect(c);
                sc->state = 7;
            }
            break;
        case 1:
            if (c == '\n' || c == '\f' || c == '\r') sc->state = 0;
            else if (c < 0) {
                ps_UnreadChar(in, c);
                sc->state = 0;
                PsObject e = {};
                e.type = PS_EOF;
                *out = e;
                return 0;
            }
            break;
        case 2:
            if (sc->cursor > kNumeralMax) return limit();
            if (c == '.') {
                collect(c);
                sc->aux = 1;
                sc->state = 4;
            } else if (c == 'e' || c == 'E') {
                collect(c);
                sc->aux = 2;
                sc->state = 4;
            } else if (c == '#') {
                // The zero ends the text only for sat_atoi; collect then writes the # over it. For
                // "16#FF" the radix is 16 and esc becomes 3, the index of the first digit. A radix
                // outside 2 to 36 turns the token into a name, as in "40#12".
                sc->buf[sc->cursor] = 0;
                long long radix = sat_atoi(sc->buf);
                collect(c);
                if (radix >= 2 && radix <= 36) {
                    sc->aux = int(radix);
                    sc->esc = sc->cursor;
                    sc->state = 3;
                } else {
                    sc->state = 7;
                }
            } else if (is_delim(c)) {
                end_token(in, c);
                sc->buf[sc->cursor] = 0;
                // An integer beyond 32 bits becomes a real, as in every
                // PostScript; the comparison is made before any conversion.
                long long v = sat_atoi(sc->buf);
                // 2147483647 stays an integer and 2147483648 becomes a real. A saturated value
                // lies far outside the range too, so long numerals take the second way and are
                // read again from the text.
                PsObject o = (v >= INT32_MIN && v <= INT32_MAX) ? ps_MakeInt(int32_t(v))
                                                                : ps_MakeReal(float(ps_StringToReal(sc->buf)));
                if (finish(o)) return 0;
            } else if (is_digit(c)) {
                collect(c);
            } else {
                if (!collect(c)) return limit();
                sc->state = 7;
            }
            break;
        case 3:
            if (sc->cursor > kNumeralMax) return limit();
            if (is_delim(c)) {
                end_token(in, c);
                if (sc->cursor == sc->esc) {
                    sc->state = 7;
                    break;
                }
                uint32_t v = 0;
                // Unsigned arithmetic wraps modulo 2 to the 32nd, so all 32 bits can be written:
                // "16#FF" gives 15 * 16 + 15 = 255, and "16#FFFFFFFF" gives -1.
                for (int i = sc->esc; i < sc->cursor; ++i) v = v * uint32_t(sc->aux) + uint32_t(digitval(sc->buf[i]));
                if (finish(ps_MakeInt(int32_t(v)))) return 0;
            } else {
                collect(c);
                // The character is stored before it is judged, so the name keeps the whole text:
                // "8#79" becomes a name because 9 is no octal digit.
                if (digitval(c) >= sc->aux) sc->state = 7;
            }
            break;
        case 4:
            if (sc->cursor > kNumeralMax) return limit();
            if (is_delim(c)) {
                end_token(in, c);
                sc->buf[sc->cursor] = 0;
                if (finish(ps_MakeReal(float(ps_StringToReal(sc->buf))))) return 0;
                break;
            }
            collect(c);
            if (is_digit(c)) break;
            if (c == '.' && !(sc->aux & 1) && !(sc->aux & 2)) {
                sc->aux |= 1;
            } else if ((c == 'e' || c == 'E') && !(sc->aux & 2)) {
                // A sign is accepted only directly after the e, which is at cursor - 2 because the
                // sign itself is already stored. "1e-5" stays a number, while a second exponent or
                // a sign elsewhere makes the token a name.
                sc->aux |= 2;
            } else if ((c == '+' || c == '-') && sc->cursor >= 2 &&
                       (sc->buf[sc->cursor - 2] == 'e' || sc->buf[sc->cursor - 2] == 'E')) {
            } else {
                sc->state = 7;
            }
            break;
        case 5: {
            if (c < 0) {   // unterminated: what was collected
                PsObject s = ps_MakeString(sc->buf, size_t(sc->cursor));
                if (finish(s)) return 0;
                break;
            }
            bool ok = true;
            // Bit 0 of esc means a backslash is pending, bits 8 to 15 hold the octal value so far
            // and bits 16 to 23 its digit count. For \101 the value goes 1, 8, 65 and the third
            // digit stores the byte 65; a fourth digit would be an ordinary character.
            if (sc->esc & 1) {
                int ndig = (sc->esc >> 16) & 0xFF;
                int val = (sc->esc >> 8) & 0xFF;
                if (c >= '0' && c <= '7') {
                    val = (val * 8 + (c - '0')) & 0xFF;
                    ndig++;
                    if (ndig == 3) {
                        ok = collect(val);
                        sc->esc = 0;
                    } else {
                        sc->esc = 1 | (val << 8) | (ndig << 16);
                    }
                    if (!ok) return limit();
                    break;
                }
                // An octal escape of one or two digits ends at the first character that is no
                // octal digit. Its byte is stored first, and the character is then treated as
                // usual, so it may still close the string.
                if (ndig > 0) {
                    if (!collect(val)) return limit();
                    sc->esc = 0;
                    // fall through to handle c normally
                } else {
                    // A character without a special meaning stands for itself. Leaving the switch
                    // here also keeps an escaped parenthesis out of the nesting count.
                    int v = c;
                    switch (c) {
                    case 'b': v = '\b'; break;
                    case 'f': v = '\f'; break;
                    case 'n': v = '\n'; break;
                    case 'r': v = '\r'; break;
                    case 't': v = '\t'; break;
                    default: break;
                    }
                    sc->esc = 0;
                    if (!collect(v)) return limit();
                    break;
                }
            }
            if (c == '(') {
                sc->aux++;
                ok = collect(c);
            } else if (c == ')') {
                // Only the parenthesis that balances the opening one ends the string, and it is
                // not stored: "(a(b)c)" gives a(b)c.
                if (--sc->aux == 0) {
                    PsObject s = ps_MakeString(sc->buf, size_t(sc->cursor));
                    if (finish(s)) return 0;
                    break;
                }
                ok = collect(c);
            } else if (c == '\\') {
                sc->esc = 1;
            } else {
                ok = collect(c);
            }
            if (!ok) return limit();
            break;
        }
        case 6: {
            if (c < 0 || c == '>') {
                PsObject s = ps_MakeString(sc->buf, size_t(sc->cursor));
                if (finish(s)) return 0;
                break;
            }
            if (is_space(c)) break;
            int h = hexval(c);
            if (h < 0) break;
            // The first digit of a pair stores a byte with its high half, the second fills in the
            // low half. An odd last digit therefore counts as followed by 0: "<4A7>" gives the
            // bytes 4A and 70.
            if (sc->aux) {
                sc->buf[sc->cursor - 1] = char(static_cast<unsigned char>(sc->buf[sc->cursor - 1]) | h);
                sc->aux = 0;
            } else {
                if (!collect(h << 4)) return limit();
                sc->aux = 1;
            }
            break;
        }
        case 7:
            if (is_delim(c)) {
                end_token(in, c);
                sc->buf[sc->cursor] = 0;
                if (finish(ps_MakeName(sc->buf, true))) return 0;
            } else if (!collect(c)) {
                return limit();
            }
            break;
        case 8:
            // A second slash directly after the first asks for the name's value in place of the
            // name. Later slashes are delimiters, so "/a/b" is two tokens.
            if (c == '/' && sc->cursor == 0 && !sc->aux) {
                sc->aux = 1;
                break;
            }
            if (is_delim(c)) {
                end_token(in, c);
                sc->buf[sc->cursor] = 0;
                PsObject name = ps_MakeName(sc->buf, false);
                // The lookup happens while scanning, so within a procedure the element is the
                // value the name had when it was read, not when the procedure runs.
                if (sc->aux && p) {
                    PsObject holder = {};
                    PsObject* v = ps_LookupName(p, &name, &holder);
                    if (v) {
                        PsObject got;
                        if (ps_ReadValue(p, v, &holder, &got) == 0) name = got;
                    }
                }
                if (finish(name)) return 0;
            } else if (!collect(c)) {
                return limit();
            }
            break;
        default:
            reset();
        }
    }
}
