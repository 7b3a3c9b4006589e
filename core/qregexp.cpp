// qregexp.cpp - regular expressions: a compiler from the pattern to a
// byte-coded program for a backtracking matcher.
//
// The program is the magic byte 0x9C followed by nodes; a node is an
// opcode byte, a 16-bit offset to the next node (most significant byte
// first; BACK nodes point backwards) and its operand (a NUL-terminated
// set or string for ANYOF, ANYBUT and EXACTLY).  Compilation runs the
// parser twice: once to measure the program, once to emit it.
//
// The matcher counts its steps and its recursion depth; a match that
// would exceed QREG_MAX_STEPS steps or a depth of kMaxDepth is abandoned
// (reported as "match too complex") and fails, so no pattern and string
// can make it run for long or exhaust the stack.
#include "core/qregexp.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// OPEN and CLOSE are bases: group n is coded as OPEN + n and CLOSE + n, with n from 1 to 9, so 21
// to 29 open a group and 31 to 39 close one. Raising QREG_NSUBEXP above 10 would make the two
// ranges run into each other.
enum : unsigned char {
    END = 0, BOL = 1, EOL = 2, ANY = 3, ANYOF = 4, ANYBUT = 5, BRANCH = 6, BACK = 7,
    EXACTLY = 8, NOTHING = 9, STAR = 10, PLUS = 11, OPEN = 20, CLOSE = 30,
};
const unsigned char MAGIC = 0x9C;
const int kMaxDepth = 4000;

// Flags of a parsed piece.
enum { WORST = 0, HASWIDTH = 1, SIMPLE = 2, SPSTART = 4 };

// Characters that end a run of plain text in atom. The closing bracket is not among them, so one
// outside a set is an ordinary character.
const char META[] = "^$.[()|?+*\\";

inline unsigned char OP(const char* p) { return (unsigned char)*p; }
// Both bytes are widened as unsigned, since a plain char of 0x80 or more could otherwise turn
// negative. Bytes 0x01 0x80 give 384.
inline unsigned NEXT(const char* p) { return ((unsigned)(unsigned char)p[1] << 8) | (unsigned char)p[2]; }
inline char* OPERAND(char* p) { return p + 3; }
inline bool ISMULT(char c) { return c == '*' || c == '+' || c == '?'; }

// Kept per thread and overwritten only by the next qregerror; a later success does not clear it.
thread_local char g_last_error[96] = "";

// The same parser serves both passes. While code points at dummy, c, node and insert only add to
// size, and next, tail and optail do nothing. The parse never depends on emitted bytes, so both
// passes take the same path; anything new that emits must count exactly as many bytes as it
// writes, or the second pass overruns the block.
struct Compiler {
    const char* parse;
    // Number of the next group. It starts at 1 because pair 0 is the whole match, so a tenth pair
    // of parentheses is refused.
    int npar;
    char dummy;
    char* code;
    long size;

    void c(char b) {
        if (code != &dummy) *code++ = b;
        else size++;
    }
    char* node(unsigned char op) {
        char* ret = code;
        if (ret == &dummy) {
            size += 3;
            return ret;
        }
        *code++ = (char)op;
        *code++ = 0;
        *code++ = 0;
        return ret;
    }
    // Puts a node in front of an operand already emitted, by moving everything from opnd to the
    // end up three bytes. The copy runs backwards because source and target overlap. Offsets
    // inside the moved part stay right, being relative, but a pointer to opnd now means the new
    // node.
    void insert(unsigned char op, char* opnd) {
        if (code == &dummy) {
            size += 3;
            return;
        }
        char* src = code;
        code += 3;
        char* dst = code;
        while (src > opnd) *--dst = *--src;
        opnd[0] = (char)op;
        opnd[1] = 0;
        opnd[2] = 0;
    }
    char* next(char* p) {
        if (p == &dummy) return nullptr;
        unsigned off = NEXT(p);
        if (off == 0) return nullptr;
        return OP(p) == BACK ? p - off : p + off;
    }
    // Follows the chain from p to its last node, the one whose offset is still 0, and links that
    // to val. A BACK node stores the distance backwards, so its val must lie before it.
    void tail(char* p, char* val) {
        if (p == &dummy) return;
        char* scan = p;
        for (char* t; (t = next(scan)) != nullptr;) scan = t;
        long off = OP(scan) == BACK ? scan - val : val - scan;
        scan[1] = (char)((off >> 8) & 0xFF);
        scan[2] = (char)(off & 0xFF);
    }
    // Links the end of a branch's contents, not the branch itself. Other nodes are ignored, which
    // lets reg call it on each node of a chain that also holds OPEN, CLOSE or END.
    void optail(char* p, char* val) {
        if (!p || p == &dummy || OP(p) != BRANCH) return;
        tail(OPERAND(p), val);
    }

    char* fail(const char* m) {
        qregerror(m);
        return nullptr;
    }

    char* reg(int paren, int* flagp);
    char* branch(int* flagp);
    char* piece(int* flagp);
    char* atom(int* flagp);
};

// Parses alternatives up to the closing parenthesis, or to the end of the pattern when paren is 0;
// the opening one is already consumed. HASWIDTH starts set and is cleared by any alternative that
// could match nothing.
char* Compiler::reg(int paren, int* flagp) {
    int flags;
    int parno = 0;
    char* ret = nullptr;
    *flagp = HASWIDTH;
    if (paren) {
        if (npar >= QREG_NSUBEXP) return fail("too many ()");
        parno = npar++;
        ret = node((unsigned char)(OPEN + parno));
    }
    char* br = branch(&flags);
    if (!br) return nullptr;
    if (ret) tail(ret, br); else ret = br;
    if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    while (*parse == '|') {
        parse++;
        br = branch(&flags);
        if (!br) return nullptr;
        tail(ret, br);
        if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
    }
    char* ender = node(paren ? (unsigned char)(CLOSE + parno) : (unsigned char)END);
    tail(ret, ender);
    // Each alternative's contents must continue at the common end node. For "a|b" the program has
    // BRANCH at 1, EXACTLY "a" at 4, BRANCH at 9, EXACTLY "b" at 12 and END at 17: the branches
    // are linked 1 to 9 to 17, and this loop links 4 and 12 to 17.
    for (char* b = ret; b; b = next(b)) optail(b, ender);
    if (paren) {
        if (*parse++ != ')') return fail("unmatched ()");
    } else if (*parse != 0) {
        return fail(*parse == ')' ? "unmatched ()" : "junk on end");
    }
    return ret;
}

char* Compiler::branch(int* flagp) {
    int flags;
    *flagp = WORST;
    char* ret = node(BRANCH);
    char* chain = nullptr;
    while (*parse != 0 && *parse != '|' && *parse != ')') {
        char* latest = piece(&flags);
        if (!latest) return nullptr;
        *flagp |= flags & HASWIDTH;
        if (!chain) *flagp |= flags & SPSTART;
        else tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in "a|", still needs a node, because the matcher runs whatever
    // follows the BRANCH header.
    if (!chain) (void)node(NOTHING);
    return ret;
}

char* Compiler::piece(int* flagp) {
    int flags;
    char* ret = atom(&flags);
    if (!ret) return nullptr;
    char op = *parse;
    if (!ISMULT(op)) {
        *flagp = flags;
        return ret;
    }
    // Repeating something that can match nothing would let the loop go round without consuming
    // input. A "?" makes no loop, so it is allowed.
    if (!(flags & HASWIDTH) && op != '?') return fail("*+ operand could be empty");
    *flagp = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (op == '*' && (flags & SIMPLE)) {
        insert(STAR, ret);
    } else if (op == '*') {
        // x* as (x&|), where & means "self".
        insert(BRANCH, ret);
        // The order matters: the contents are first linked to the new BACK node, then optail finds
        // BACK at the end of that chain and points it at ret, closing the loop. The second BRANCH,
        // holding NOTHING, is the way out.
        optail(ret, node(BACK));
        optail(ret, ret);
        tail(ret, node(BRANCH));
        tail(ret, node(NOTHING));
    } else if (op == '+' && (flags & SIMPLE)) {
        insert(PLUS, ret);
    } else if (op == '+') {
        // x+ as x(&|), where & means "self".
        char* nx = node(BRANCH);
        // The operand comes first and so must match once; then the first BRANCH goes back to it
        // through BACK, and the second leaves through NOTHING.
        tail(ret, nx);
        tail(node(BACK), ret);
        tail(nx, node(BRANCH));
        tail(ret, node(NOTHING));
    } else if (op == '?') {
        // x? as (x|).
        insert(BRANCH, ret);
        tail(ret, node(BRANCH));
        char* nx = node(NOTHING);
        tail(ret, nx);
        optail(ret, nx);
    }
    parse++;
    if (ISMULT(*parse)) return fail("nested *?+");
    return ret;
}

char* Compiler::atom(int* flagp) {
    int flags;
    char* ret;
    *flagp = WORST;
    switch (*parse++) {
    case '^':
        ret = node(BOL);
        break;
    case '$':
        ret = node(EOL);
        break;
    case '.':
        ret = node(ANY);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    case '[': {
        if (*parse == '^') {
            ret = node(ANYBUT);
            parse++;
        } else {
            ret = node(ANYOF);
        }
        // A "]" or "-" standing first, also after "^", is a member of the set and neither ends it
        // nor makes a range.
        if (*parse == ']' || *parse == '-') c(*parse++);
        while (*parse != 0 && *parse != ']') {
            if (*parse == '-') {
                parse++;
                if (*parse == ']' || *parse == 0) {
                    c('-');
                } else {
                    // The lower end was emitted as a plain member before the "-" was seen, so the
                    // range starts one above it: for "a-c" only b and c are added here. "a-a"
                    // gives cls == end + 1 and adds nothing, while "c-a" is refused.
                    int cls = (unsigned char)parse[-2] + 1;
                    int end = (unsigned char)*parse;
                    if (cls > end + 1) return fail("invalid [] range");
                    for (; cls <= end; cls++) c((char)cls);
                    parse++;
                }
            } else {
                c(*parse++);
            }
        }
        c(0);
        if (*parse != ']') return fail("unmatched []");
        parse++;
        *flagp |= HASWIDTH | SIMPLE;
        break;
    }
    case '(':
        ret = reg(1, &flags);
        if (!ret) return nullptr;
        *flagp |= flags & (HASWIDTH | SPSTART);
        break;
    case 0:
    case '|':
    case ')':
        return fail("internal urp");
    case '?':
    case '+':
    case '*':
        return fail("?+* follows nothing");
    case '\\':
        if (*parse == 0) return fail("trailing \\");
        ret = node(EXACTLY);
        c(*parse++);
        c(0);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    default: {
        parse--;
        size_t len = strcspn(parse, META);
        if (len == 0) return fail("internal disaster");
        char ender = parse[len];
        // For "abc*" the run is 3 long and is cut to "ab"; the next call then takes "c" alone, so
        // the star applies to that one character.
        if (len > 1 && ISMULT(ender)) len--;   // back off clear of the ?+* operand
        *flagp |= HASWIDTH;
        // Only a single character may be SIMPLE, because repeat compares just the first character
        // of an EXACTLY operand.
        if (len == 1) *flagp |= SIMPLE;
        ret = node(EXACTLY);
        while (len-- > 0) c(*parse++);
        c(0);
        break;
    }
    }
    return ret;
}

// ---- matching ---------------------------------------------------------------------------
struct Matcher {
    // Current position, shared by all nested match calls. Whoever tries an alternative must
    // restore it; after success it stands at the end of the match, where try_at reads it.
    const char* input;
    const char* bol;
    const char** startp;
    const char** endp;
    // Counts over all starting positions of one qregexec call, not afresh for each.
    long steps;
    int depth;
    bool aborted;

    char* next(char* p) {
        unsigned off = NEXT(p);
        if (off == 0) return nullptr;
        return OP(p) == BACK ? p - off : p + off;
    }
    bool tick() {
        if (aborted) return false;
        if (++steps > QREG_MAX_STEPS) aborted = true;
        return !aborted;
    }
    int repeat(char* p);
    int match(char* prog);
};

// Takes as many repetitions of a one-character node as it can, moves input past them and returns
// the count, so that match can give them back one at a time.
int Matcher::repeat(char* p) {
    int count = 0;
    const char* scan = input;
    const char* opnd = OPERAND(p);
    switch (OP(p)) {
    case ANY:
        count = (int)strlen(scan);
        scan += count;
        break;
    case EXACTLY:
        while (*opnd == *scan) {
            count++;
            scan++;
        }
        break;
    case ANYOF:
        // The test for 0 is needed because strchr also finds the set's terminating NUL.
        while (*scan != 0 && strchr(opnd, *scan) != nullptr) {
            count++;
            scan++;
        }
        break;
    case ANYBUT:
        while (*scan != 0 && strchr(opnd, *scan) == nullptr) {
            count++;
            scan++;
        }
        break;
    default:
        qregerror("internal foulup");
        count = 0;
        break;
    }
    input = scan;
    return count;
}

// Runs the program from prog to END and returns 1 only if all the rest matches. Plain sequences
// are handled in the loop; it recurses only to try a choice or to act once the rest has succeeded.
int Matcher::match(char* prog) {
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& x) : d(x) { ++d; }
        ~DepthGuard() { --d; }
    } guard(depth);
    if (depth > kMaxDepth) {
        aborted = true;
        return 0;
    }
    char* scan = prog;
    while (scan) {
        if (!tick()) return 0;
        char* nx = next(scan);
        unsigned char op = OP(scan);
        switch (op) {
        case BOL:
            if (input != bol) return 0;
            break;
        case EOL:
            if (*input != 0) return 0;
            break;
        case ANY:
            if (*input == 0) return 0;
            input++;
            break;
        case EXACTLY: {
            const char* opnd = OPERAND(scan);
            if (*opnd != *input) return 0;
            size_t len = strlen(opnd);
            if (len > 1 && strncmp(opnd, input, len) != 0) return 0;
            input += len;
            break;
        }
        case ANYOF:
            if (*input == 0 || strchr(OPERAND(scan), *input) == nullptr) return 0;
            input++;
            break;
        case ANYBUT:
            if (*input == 0 || strchr(OPERAND(scan), *input) != nullptr) return 0;
            input++;
            break;
        case NOTHING:
        case BACK:
            break;
        case BRANCH: {
            if (!nx || OP(nx) != BRANCH) {
                nx = OPERAND(scan);    // no choice: avoid recursion
            } else {
                do {
                    const char* save = input;
                    if (match(OPERAND(scan))) return 1;
                    if (aborted) return 0;
                    input = save;
                    scan = next(scan);
                } while (scan && OP(scan) == BRANCH);
                // Each alternative's chain leads on through the rest of the program, so when all
                // have failed nothing is left to try here.
                return 0;
            }
            break;
        }
        case STAR:
        case PLUS: {
            char nextch = 0;
            // When a literal follows, its first character rules out hopeless positions without
            // recursing. For "a*ab" on "aaab" the star takes three; "b" is not "a", so one is
            // given back, and the rest then matches "ab".
            if (nx && OP(nx) == EXACTLY) nextch = *OPERAND(nx);
            int min = op == STAR ? 0 : 1;
            const char* save = input;
            int no = repeat(OPERAND(scan));
            while (no >= min) {
                if (nextch == 0 || *input == nextch) {
                    if (match(nx)) return 1;
                    if (aborted) return 0;
                }
                if (!tick()) return 0;
                no--;
                input = save + no;
            }
            return 0;
        }
        case END:
            return 1;
        default:
            if (op > OPEN && op < (int)OPEN + (int)QREG_NSUBEXP) {
                int no = op - OPEN;
                const char* save = input;
                if (match(nx)) {
                    // Recorded while the recursion unwinds, so failed paths leave no trace and the
                    // innermost, last repetition wins: "(ab|c)*" on "abc" records "c" for group 1.
                    if (!startp[no]) startp[no] = save;
                    return 1;
                }
                return 0;
            }
            if (op > CLOSE && op < (int)CLOSE + (int)QREG_NSUBEXP) {
                int no = op - CLOSE;
                const char* save = input;
                if (match(nx)) {
                    if (!endp[no]) endp[no] = save;
                    return 1;
                }
                return 0;
            }
            qregerror("memory corruption");
            return 0;
        }
        scan = nx;
    }
    qregerror("corrupted pointers");
    return 0;
}

int try_at(qregexp* prog, Matcher& m, const char* at) {
    m.input = at;
    for (int i = 0; i < QREG_NSUBEXP; ++i) prog->startp[i] = prog->endp[i] = nullptr;
    if (m.match(prog->program + 1)) {
        prog->startp[0] = at;
        prog->endp[0] = m.input;
        return 1;
    }
    return 0;
}

}  // namespace

void qregerror(const char* message) {
    snprintf(g_last_error, sizeof g_last_error, "%s", message);
    fprintf(stderr, "libqlibc/qregerror: qregexp: %s\n", message);
}

const char* qreg_last_error() { return g_last_error; }

// The result and its program share one block, and regmust points into it, so a byte copy of the
// struct would still refer to the original block.
qregexp* qregcomp(const char* pattern) {
    if (!pattern) {
        qregerror("NULL argument");
        return nullptr;
    }
    int flags;
    Compiler k{};
    // First pass: measure.
    k.parse = pattern;
    k.npar = 1;
    k.size = 0;
    k.code = &k.dummy;
    k.c((char)MAGIC);
    if (!k.reg(0, &flags)) return nullptr;
    // Node offsets have only 16 bits, so the size is limited before anything is emitted.
    if (k.size >= 32767) {
        qregerror("qregexp too big");
        return nullptr;
    }
    qregexp* r = (qregexp*)malloc(sizeof(qregexp) + (size_t)k.size);
    if (!r) {
        qregerror("out of space");
        return nullptr;
    }
    // Second pass: emit.
    k.parse = pattern;
    k.npar = 1;
    k.code = r->program;
    k.c((char)MAGIC);
    if (!k.reg(0, &flags)) {
        free(r);
        return nullptr;
    }
    // Hints for the matcher.
    r->regstart = 0;
    r->reganch = 0;
    r->regmust = nullptr;
    r->regmlen = 0;
    char* scan = r->program + 1;    // the first BRANCH
    if (OP(k.next(scan)) == END) {  // only one top-level choice
        scan = OPERAND(scan);
        if (OP(scan) == EXACTLY) r->regstart = *OPERAND(scan);
        else if (OP(scan) == BOL) r->reganch = 1;
        // Only nodes on the top-level chain are visited; text inside groups, alternatives or
        // repeats may be absent from a match and is skipped. On equal length the later literal
        // wins: "a*bc.*de" gives "de".
        if (flags & SPSTART) {
            char* longest = nullptr;
            size_t len = 0;
            for (; scan; scan = k.next(scan)) {
                if (OP(scan) == EXACTLY && strlen(OPERAND(scan)) >= len) {
                    longest = OPERAND(scan);
                    len = strlen(longest);
                }
            }
            r->regmust = longest;
            r->regmlen = (int)len;
        }
    }
    return r;
}

// The pairs are written into prog and point into string, so they are meaningful only after a
// return of 1 and while string lives. Two matches must not run on one prog at the same time.
int qregexec(qregexp* prog, const char* string) {
    if (!prog || !string) {
        qregerror("NULL parameter");
        return 0;
    }
    if ((unsigned char)prog->program[0] != MAGIC) {
        qregerror("corrupted program");
        return 0;
    }
    // A string without the required literal cannot match.
    if (prog->regmust) {
        const char* s = string;
        while ((s = strchr(s, prog->regmust[0])) != nullptr) {
            if (strncmp(s, prog->regmust, (size_t)prog->regmlen) == 0) break;
            s++;
        }
        if (!s) return 0;
    }
    Matcher m{};
    m.bol = string;
    m.startp = prog->startp;
    m.endp = prog->endp;
    int found = 0;
    if (prog->reganch) {
        found = try_at(prog, m, string);
    } else if (prog->regstart) {
        for (const char* s = string; !found && !m.aborted && (s = strchr(s, prog->regstart)) != nullptr; s++)
            found = try_at(prog, m, s);
    } else {
        const char* s = string;
        // The position of the terminating NUL is tried too, so that "$" or an empty match can
        // succeed there: "ab" is tried at 0, 1 and 2.
        do {
            found = try_at(prog, m, s);
        } while (!found && !m.aborted && *s++ != 0);
    }
    if (m.aborted) {
        qregerror("match too complex");
        return 0;
    }
    return found;
}
