// ds_parse.cpp - the formula parser: recursive descent over 8-bit text,
// one function per precedence level, building CellValue trees.
//
// References are read relative to the origin cell.  A failed parse frees
// every node it built and returns null.  Nesting (parentheses, signs,
// function arguments) is bounded by DS_DEPTH_LIMIT so that no text can
// exhaust the stack.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_func_internal.h"
#include "kit/glx_mem.h"

// Turns the text of one formula into a tree that the caller owns. ds_ParseFormula sets up a
// ParseState whose cursor is shared by the levels, and control runs from the loosest level to the
// tightest: comparison, "&", sum, product, "^", "%", sign, range, single operand. Parentheses and
// function arguments start again at parse_expr. A level that succeeds leaves the cursor on the
// first character it cannot use, where the level above looks for its own operator. A null result
// means bad text or no memory, without telling which.
struct ParseState {
    const char* p;
    // The origin cell, handed to ds_RefParse with each reference token.
    int16_t column;
    int16_t row;
    // Nested levels open at the moment, counted up and down by DepthGuard.
    int depth;
};

static CellValue* parse_expr(ParseState* s);

// The terminating null is no space, so skip_space stops at the end of the text.
static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
static void skip_space(ParseState* s) { while (is_space(*s->p)) ++s->p; }

// Takes over both operands even when it fails, so a caller has nothing left to free after the
// call.
static CellValue* binary(uint32_t id, CellValue* left, CellValue* right) {
    CellValue* node = ds_ValueNewCall(id, 2);
    if (!node) {
        ds_ValueFree(left);
        ds_ValueFree(right);
        return nullptr;
    }
    node->args[0] = left;
    node->args[1] = right;
    // The 2 given to ds_ValueNewCall is only the capacity; the operands count once this is set.
    node->count = 2;
    return node;
}

static CellValue* unary(uint32_t id, CellValue* operand) {
    CellValue* node = ds_ValueNewCall(id, 1);
    if (!node) {
        ds_ValueFree(operand);
        return nullptr;
    }
    node->args[0] = operand;
    node->count = 1;
    return node;
}

// Bounds the recursion of the levels that can nest.
struct DepthGuard {
    ParseState* s;
    bool ok;
    // The count goes up even when the limit is passed, because the destructor lowers it either
    // way. The caller must test ok before it recurses.
    explicit DepthGuard(ParseState* st) : s(st), ok(++st->depth <= DS_DEPTH_LIMIT) {}
    ~DepthGuard() { --s->depth; }
};

// Reads the literal in two passes: the first finds the closing quote and the length, the second
// copies. The text "a""b" gives n = 3 and the characters a"b.
static CellValue* parse_string(ParseState* s) {
    const char* start = ++s->p;
    size_t n = 0;
    for (const char* q = start;; ++q) {
        // The text ended inside the literal. Since this is settled here, the copying pass can run
        // without a test for the end.
        if (!*q) return nullptr;
        if (*q == '"') {
            if (q[1] != '"') break;
            ++q;   // a doubled quote is one quote of the text
        }
        ++n;
    }
    char* text = (char*)glx_MemTryAlloc(n + 1);
    if (!text) return nullptr;
    size_t k = 0;
    const char* q = start;
    for (;; ++q) {
        if (*q == '"') {
            if (q[1] != '"') break;
            ++q;
        }
        text[k++] = *q;
    }
    text[k] = 0;
    s->p = q + 1;
    CellValue* v = ds_ValueNewText(DS_TEXT, text);
    // The buffer belongs to the node only once the node exists.
    if (!v) glx_MemFree(text);
    return v;
}

static CellValue* parse_error(ParseState* s) {
    static const struct { const char* text; int code; } kErrors[] = {
        {"DIV/0!", DS_ERR_DIV0}, {"NAME?", DS_ERR_NAME}, {"N/A", DS_ERR_NA},
        {"NULL!", DS_ERR_NULL}, {"REF!", DS_ERR_REF}, {"NUM!", DS_ERR_NUM},
        {"VALUE!", DS_ERR_VALUE},
    };
    ++s->p;
    for (const auto& e : kErrors) {
        size_t n = strlen(e.text);
        if (strncmp(s->p, e.text, n) == 0) {
            s->p += n;   // the literal ends with its own text
            return ds_ValueNewInteger(DS_ERROR, e.code);
        }
    }
    // An unknown error word: its letters, digits and marks are the literal.
    while (isalnum((unsigned char)*s->p) || *s->p == '/' || *s->p == '?' || *s->p == '!' || *s->p == '_')
        ++s->p;
    // "#FOO!" ends here, so an unknown error word becomes an error value and does not fail the
    // parse.
    return ds_ValueNewInteger(DS_ERROR, DS_ERR_VALUE);
}

static CellValue* parse_number(ParseState* s) {
    const char* q = s->p;
    bool digits = false;
    while (isdigit((unsigned char)*q)) { ++q; digits = true; }
    if (*q == '.') {
        ++q;
        while (isdigit((unsigned char)*q)) { ++q; digits = true; }
    }
    // "5." and ".5" are numbers; a lone "." is not.
    if (!digits) return nullptr;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        // An "e" belongs to the number only if a digit follows, after an optional sign. "2e+3" is
        // taken whole, while "2e" stops after the 2 and leaves the "e" unread.
        if (isdigit((unsigned char)*e)) {
            while (isdigit((unsigned char)*e)) ++e;
            q = e;
        }
    }
    char buf[64];
    size_t n = (size_t)(q - s->p);
    if (n >= sizeof buf) n = sizeof buf - 1;   // longer digit runs add nothing a float can hold
    memcpy(buf, s->p, n);
    buf[n] = 0;
    s->p = q;
    // A constant no float holds (1e39) is an error, never an infinity.
    double d = strtod(buf, nullptr);
    if (!std::isfinite((float)d)) return ds_ValueNewInteger(DS_ERROR, DS_ERR_NUM);
    return ds_ValueNewNumber(d);
}

// The end of an R1C1 part ("[" sign digits "]", digits or nothing), or null.
static const char* r1c1_part_end(const char* q) {
    if (*q == '[') {
        ++q;
        if (*q == '+' || *q == '-') ++q;
        // Brackets need at least one digit, so "R[]C" is not an R1C1 reference.
        if (!isdigit((unsigned char)*q)) return nullptr;
        while (isdigit((unsigned char)*q)) ++q;
        return *q == ']' ? q + 1 : nullptr;
    }
    while (isdigit((unsigned char)*q)) ++q;
    return q;
}

// Length of a reference token at p, or 0.
static size_t reference_token(const char* p) {
    // The R1C1 form is tried before the letters-and-digits form, so "RC1" is measured as a row
    // part without digits and column part 1, not as letters RC with row 1. "R1" has no "C" and
    // falls through to the second form.
    if (*p == 'R' || *p == 'r') {
        const char* q = p + 1;
        if (*q == 'C' || *q == 'c' || *q == '[' || isdigit((unsigned char)*q)) {
            q = r1c1_part_end(q);
            if (q && (*q == 'C' || *q == 'c')) {
                ++q;
                if (!isalpha((unsigned char)*q)) {
                    const char* e = r1c1_part_end(q);
                    if (e && !isalnum((unsigned char)*e) && *e != '_') return (size_t)(e - p);
                }
            }
        }
    }
    const char* q = p;
    if (*q == '$') ++q;
    if (!isalpha((unsigned char)*q)) return 0;
    while (isalpha((unsigned char)*q)) ++q;
    if (*q == '$') ++q;
    if (!isdigit((unsigned char)*q)) return 0;
    while (isdigit((unsigned char)*q)) ++q;
    // "A1B" and "A1_x" are left to parse_identifier as whole names.
    if (isalpha((unsigned char)*q) || *q == '_') return 0;   // part of a longer identifier
    return (size_t)(q - p);
}

// The signature steers the loop, one letter per argument. An "S" argument may be absent; "l"
// stands for any number of arguments, so the letter is not advanced past it; any other letter
// needs an argument. The cursor must be on "(" at entry.
static CellValue* parse_call(ParseState* s, const FunctionEntry* f) {
    const char* sig = f->signature;
    size_t siglen = strlen(sig);
    CellValue* node = ds_ValueNewCall(f->id, (int)siglen);
    if (!node) return nullptr;
    ++s->p;   // "("
    skip_space(s);
    const char* letter = sig;
    while (*letter) {
        // Only a repeating "l" can outgrow the initial capacity, which is the signature's length.
        // A signature "l" starts with 1 slot and grows to 6, then 11.
        if (node->count == node->capacity) {
            // The capacity is an int16_t; this keeps the addition of 5 within its range.
            if (node->capacity > INT16_MAX - 5) { ds_ValueFree(node); return nullptr; }
            CellValue** grown = (CellValue**)glx_MemTryRealloc(node->args, sizeof(CellValue*) * (node->capacity + 5));
            if (!grown) { ds_ValueFree(node); return nullptr; }
            node->args = grown;
            for (int i = node->capacity; i < node->capacity + 5; ++i) grown[i] = nullptr;
            node->capacity = (int16_t)(node->capacity + 5);
        }
        const char* before = s->p;
        CellValue* arg = parse_expr(s);
        if (!arg) {
            if (*letter == 'S' || *letter == 'l') {
                // The failed attempt may have moved the cursor. Going back makes the test for ")"
                // below see the start of the argument, so an absent argument passes and a
                // malformed one still fails the call.
                s->p = before;
                break;
            }
            ds_ValueFree(node);
            return nullptr;
        }
        node->args[node->count++] = arg;
        skip_space(s);
        if (*letter == 'l') {
            if (*s->p != ',') break;
            ++s->p;
            continue;
        }
        char current = *letter++;
        if (*s->p == ',') {
            ++s->p;
            continue;
        }
        if (current == 'S') break;
        // Without a comma the list may end here only if the rest of the signature can be empty.
        if (!*letter || *letter == 'l' || *letter == 'S') break;
        ds_ValueFree(node);   // a required argument is missing
        return nullptr;
    }
    skip_space(s);
    if (*s->p != ')') {
        ds_ValueFree(node);
        return nullptr;
    }
    ++s->p;
    return node;
}

static CellValue* parse_identifier(ParseState* s) {
    const char* start = s->p;
    while (isalnum((unsigned char)*s->p) || *s->p == '_') ++s->p;
    size_t n = (size_t)(s->p - start);
    if (n == 0) return nullptr;
    const FunctionEntry* f = ds_FunctionFind(start, n);
    skip_space(s);
    // Blanks may stand between the name and "(". A function name without "(" becomes a plain name
    // below, except for the two boolean constants.
    if (f && *s->p == '(') return parse_call(s, f);
    if (f && f->id == DS_ID_TRUE) return ds_ValueNewInteger(DS_BOOLEAN, 1);
    if (f && f->id == DS_ID_FALSE) return ds_ValueNewInteger(DS_BOOLEAN, 0);
    char* text = (char*)glx_MemTryAlloc(n + 1);
    if (!text) return nullptr;
    memcpy(text, start, n);
    text[n] = 0;
    // The name is kept as typed; nothing here checks that it is defined.
    CellValue* v = ds_ValueNewText(DS_NAME, text);
    if (!v) glx_MemFree(text);
    return v;
}

static CellValue* parse_primary(ParseState* s) {
    skip_space(s);
    char c = *s->p;
    if (c == '"') return parse_string(s);
    if (c == '#') return parse_error(s);
    if (c == '(') {
        DepthGuard g(s);
        if (!g.ok) return nullptr;
        ++s->p;
        CellValue* v = parse_expr(s);
        if (!v) return nullptr;
        skip_space(s);
        if (*s->p != ')') {
            ds_ValueFree(v);
            return nullptr;
        }
        ++s->p;
        return v;
    }
    if (c == '.' || isdigit((unsigned char)c)) return parse_number(s);
    size_t n = reference_token(s->p);
    // The token must fit the buffer with its terminating null.
    if (n > 0 && n < 32) {
        char buf[32];
        memcpy(buf, s->p, n);
        buf[n] = 0;
        CellRef ref;
        // Results other than 0 and -2 fall through, so the same characters can still be read as a
        // function or a name.
        int got = ds_RefParse(&ref, buf, s->column, s->row);
        if (got == 0) {
            s->p += n;
            return ds_ValueNewRef(ref);
        }
        if (got == -2) {   // past the last row: no cell to designate
            s->p += n;
            return ds_ValueNewInteger(DS_ERROR, DS_ERR_REF);
        }
    }
    if (isalpha((unsigned char)c) || c == '_') {
        // Function arguments recurse through here, so a call uses up one level of depth.
        DepthGuard g(s);
        if (!g.ok) return nullptr;
        return parse_identifier(s);
    }
    return nullptr;
}

static CellValue* parse_range(ParseState* s) {
    CellValue* left = parse_primary(s);
    if (!left) return nullptr;
    skip_space(s);
    if (*s->p != ':') return left;
    ++s->p;
    CellValue* right = parse_primary(s);
    // A literal "#REF!" has the same kind and code as a reference past the last row, so it passes
    // as a corner too.
    auto corner = [](const CellValue* v) { return v && (v->kind == DS_REFERENCE || (v->kind == DS_ERROR && v->integer == DS_ERR_REF)); };
    if (!corner(left) || !corner(right)) {
        ds_ValueFree(left);
        ds_ValueFree(right);
        return nullptr;
    }
    if (left->kind == DS_ERROR || right->kind == DS_ERROR) {   // a corner past the last row
        ds_ValueFree(left);
        ds_ValueFree(right);
        return ds_ValueNewInteger(DS_ERROR, DS_ERR_REF);
    }
    // The corners are copied out before their nodes are freed, in the order they were written.
    CellRange r{left->range.first, right->range.first};
    ds_ValueFree(left);
    ds_ValueFree(right);
    return ds_ValueNewRange(r);
}

// The sign binds tighter than "%" and "^": "-2^2" is read as (-2)^2.
static CellValue* parse_unary(ParseState* s) {
    skip_space(s);
    char c = *s->p;
    if (c != '+' && c != '-') return parse_range(s);
    ++s->p;
    skip_space(s);
    if (*s->p == '+' || *s->p == '-') return nullptr;   // one sign at most
    CellValue* v = parse_range(s);
    if (!v || c == '+') return v;
    if (v->kind == DS_NUMBER) {
        // A signed constant stays a single number node; other operands get a negate call around
        // them.
        v->number = -v->number;
        return v;
    }
    return unary(DS_OP_NEGATE, v);
}

static CellValue* parse_percent(ParseState* s) {
    CellValue* v = parse_unary(s);
    if (!v) return nullptr;
    skip_space(s);
    if (*s->p != '%') return v;
    ++s->p;
    skip_space(s);
    // A second "%" is refused, so "5%%" fails.
    if (*s->p == '%') {
        ds_ValueFree(v);
        return nullptr;
    }
    return unary(DS_OP_PERCENT, v);
}

static CellValue* parse_power(ParseState* s) {
    CellValue* left = parse_percent(s);
    if (!left) return nullptr;
    skip_space(s);
    if (*s->p != '^') return left;
    ++s->p;
    DepthGuard g(s);
    // Recursing on the right groups from the right: "2^3^2" is 2^(3^2). Every "^" in a chain holds
    // one level of depth until the chain is finished.
    CellValue* right = g.ok ? parse_power(s) : nullptr;
    if (!right) {
        ds_ValueFree(left);
        return nullptr;
    }
    return binary(DS_OP_POWER, left, right);
}

static CellValue* parse_product(ParseState* s) {
    CellValue* left = parse_power(s);
    while (left) {
        skip_space(s);
        char c = *s->p;
        if (c != '*' && c != '/') break;
        ++s->p;
        CellValue* right = parse_power(s);
        if (!right) {
            ds_ValueFree(left);
            return nullptr;
        }
        // Looping groups from the left: "8/4/2" is (8/4)/2. If binary fails, left becomes null,
        // the loop ends and null is returned.
        left = binary(c == '*' ? DS_OP_MULTIPLY : DS_OP_DIVIDE, left, right);
    }
    return left;
}

static CellValue* parse_sum(ParseState* s) {
    CellValue* left = parse_product(s);
    while (left) {
        skip_space(s);
        char c = *s->p;
        if (c != '+' && c != '-') break;
        ++s->p;
        CellValue* right = parse_product(s);
        if (!right) {
            ds_ValueFree(left);
            return nullptr;
        }
        left = binary(c == '+' ? DS_OP_ADD : DS_OP_SUBTRACT, left, right);
    }
    return left;
}

static CellValue* parse_concat(ParseState* s) {
    CellValue* left = parse_sum(s);
    if (!left) return nullptr;
    skip_space(s);
    if (*s->p != '&') return left;
    ++s->p;
    DepthGuard g(s);
    // Chains of "&" group from the right and use depth in the same way as "^".
    CellValue* right = g.ok ? parse_concat(s) : nullptr;
    if (!right) {
        ds_ValueFree(left);
        return nullptr;
    }
    return binary(DS_OP_CONCAT, left, right);
}

static CellValue* parse_expr(ParseState* s) {
    CellValue* left = parse_concat(s);
    while (left) {
        skip_space(s);
        uint32_t id;
        const char* p = s->p;
        if (*p == '<') {
            // The two-character operators are tested first; otherwise "<=" would be taken as "<"
            // and the "=" would fail as an operand.
            if (p[1] == '>') { id = DS_OP_NE; p += 2; }
            else if (p[1] == '=') { id = DS_OP_LE; p += 2; }
            else { id = DS_OP_LT; p += 1; }
        } else if (*p == '>') {
            if (p[1] == '=') { id = DS_OP_GE; p += 2; }
            else { id = DS_OP_GT; p += 1; }
        } else if (*p == '=') {
            id = DS_OP_EQ;
            p += 1;
        } else {
            break;
        }
        s->p = p;
        CellValue* right = parse_concat(s);
        if (!right) {
            ds_ValueFree(left);
            return nullptr;
        }
        // Comparisons chain from the left: "1<2<3" is (1<2)<3.
        left = binary(id, left, right);
    }
    return left;
}

// The text must come without a leading "=", which no operand can start with. Empty or blank text
// gives null. The origin is narrowed to 16 bits, so it has to fit an int16_t.
CellValue* ds_ParseFormula(const char* text, int origin_column, int origin_row) {
    if (!text) return nullptr;
    ParseState s{text, (int16_t)origin_column, (int16_t)origin_row, 0};
    CellValue* v = parse_expr(&s);
    if (!v) return nullptr;
    skip_space(&s);
    // Anything left over, as in "1 2" or "A1:B2:C3", makes the whole formula invalid even though
    // its beginning parsed.
    if (*s.p) {
        ds_ValueFree(v);
        return nullptr;
    }
    return v;
}
