// The operator families, each by a table of programs and the operand stack
// (and uncaught error) they leave; the scanner's tokens; error recovery
// with `stopped`; objects, printing and dictionaries.
#include "ps_test.h"

namespace {
// The stack is the printed text of the operands from bottom to top, separated by single spaces. An
// error of 0 means the run ended normally; otherwise the stack shows what the failing operator
// left, which for most operators is its operands, put back in place.
struct Case {
    const char* program;
    const char* stack;
    int error;
};

// Each program gets its own run, and the checks are EXPECTs, so one wrong row does not hide the
// rows after it.
void check_table(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        PsRun r = ps_TestRun(cases[i].program);
        EXPECT_EQ(r.stack, cases[i].stack) << "program: " << cases[i].program;
        EXPECT_EQ(r.error, cases[i].error) << "program: " << cases[i].program;
    }
}
// Works only on a real array in scope: with a pointer, sizeof t would be the pointer's size and
// the count would be wrong.
#define CHECK_TABLE(t) check_table(t, sizeof t / sizeof t[0])
}  // namespace

// Malformed numerals are wrapped in braces because they scan as names, and a procedure keeps names
// without looking them up. In the printed form quotes mark an operator already bound, as in 'add'.
// An escape takes at most three octal digits, so \1015 is "A" followed by "5", and an odd
// hexadecimal digit is padded with 0, so <414> gives the bytes 41 40. An integer too large for 32
// bits becomes a real, with a float's precision.
TEST(PsScanner, TokensBecomeObjects) {
    const Case cases[] = {
        {"123 -17 +5", "123 -17 5", 0},
        {"- ", "0", 0},
        {"16#FF 2#1010", "255 10", 0},
        {"{1#0 37#1 16#FG 16#}", "{1#0 37#1 16#FG 16#}", 0},
        {"1.5 .5 5. -.5 -1.25", "1.500000 0.500000 5.000000 -0.500000 -1.250000", 0},
        {"1e3 1E3 1.5e-3", "1000.000000 1000.000000 0.001500", 0},
        {"{1.2.3 1e3e4} /x 1.2.3", "{1.2.3 1e3e4} /x", PSERR_UNDEFINED},
        {". 1e99 0 gt", "0.000000 true", 0},
        {"(x(y)z) (x\\)y) (\\101) (\\1015) (\\q)", "(x(y)z) (x)y) (A) (A5) (q)", 0},
        {"<48 65 6c6C 6f> <414>", "(Hello) (A@)", 0},
        {"{ //add //nosuch }", "{'add' /nosuch}", 0},
        {"{1 {2} add}", "{1 {2} 'add'}", 0},
        {"{[1 2]} [1 2]", "{'[' 1 2 ']'} [1 2]", 0},
        {"1 % a comment", "1", 0},
        {"(a\nb) <01 c8>", "(a\\nb) (\\001\\200)", 0},
        {"99999999999", "99999997952.000000", 0},
    };
    CHECK_TABLE(cases);
}

TEST(PsScanner, OverLongTokensAndNumeralsAreErrors) {
    std::string digits(300, '7');
    // Scanning errors of executed text are caught like any other.
    PsRun r = ps_TestRun("{ (1 " + digits + ") cvx exec } stopped");
    // The 1 was scanned and executed before the over-long numeral was reached, so it stays below
    // the true pushed by stopped.
    EXPECT_EQ(r.stack, "1 true");
    // Builds the text "2 (" followed by 20,000 zero bytes, a string literal that is far too long
    // and never closed. The 2 runs first, then the scan fails.
    r = ps_TestRun("{ (2 \\() 20000 string append cvx exec } stopped");
    EXPECT_EQ(r.stack, "2 true");
    std::string name(20000, 'n');
    r = ps_TestRun("/" + name);
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
}

// Integer addition wraps at 32 bits, while real division by zero gives inf rather than an error.
// atan returns -90 here, not 270. A half rounds upward, so -2.5 becomes -2, and idiv truncates
// toward zero, so -7 by 2 gives -3 with a remainder of -1.
TEST(PsMath, Arithmetic) {
    const Case cases[] = {
        {"2147483647 1 add", "-2147483648", 0},
        {"3 1.5 sub 1.5 3 sub", "1.500000 -1.500000", 0},
        {"1 2 div 1 0 div", "0.500000 inf", 0},
        {"7 2 idiv -7 2 idiv -7 2 mod", "3 -3 -1", 0},
        {"7 2.0 idiv", "7 2.000000", PSERR_TYPECHECK},
        {"0 1 atan 0 -1 atan -1 0 atan", "0.000000 180.000000 -90.000000", 0},
        {"90 sin 2 10 exp", "1.000000 1024.000000", 0},
        {"-5 abs -2147483648 abs 5 neg 2.5 neg", "5 -2147483648 -5 -2.500000", 0},
        {"2.5 round -2.5 round 3.7 floor 3.2 ceiling -3.7 truncate 4 round",
         "3.000000 -2.000000 3.000000 4.000000 -3.000000 4", 0},
        {"3e9 truncate 3e9 eq", "false", 0},
        {"4 sqrt 100 log 1 ln", "2.000000 2.000000 0.000000", 0},
        {"add", "", PSERR_STACKUNDERFLOW},
        {"(a) 1 add", "(a) 1", PSERR_TYPECHECK},
        {"5 srand rand 5 srand rand eq rand 32767 le", "true true", 0},
    };
    CHECK_TABLE(cases);
}

// Besides division by zero, the smallest integer divided by -1 must be caught first: its result,
// 2147483648, does not fit in 32 bits, and the division is undefined in C++ and can trap in the
// processor. The operands stay on the stack, also when stopped catches the error.
TEST(PsMath, DivisionFaultsRaiseErrors) {
    const Case cases[] = {
        {"1 0 idiv", "1 0", PSERR_UNDEFINEDRESULT},
        {"1 0 mod", "1 0", PSERR_UNDEFINEDRESULT},
        {"-2147483648 -1 idiv", "-2147483648 -1", PSERR_UNDEFINEDRESULT},
        {"-2147483648 -1 mod", "-2147483648 -1", PSERR_UNDEFINEDRESULT},
        {"{ 5 0 idiv } stopped", "5 0 true", 0},
    };
    CHECK_TABLE(cases);
}

// getinterval shares its storage with the source: writing 88 ("X") through the interval of (abc)
// changes the original to (aXc). append depends on its second operand: an array is joined element
// by element, another object becomes one new element, and a string accepts only a string.
TEST(PsArrays, ArrayStringAndAccess) {
    const Case cases[] = {
        {"[ 1 2 3 ]", "[1 2 3]", 0},
        {"]", "", PSERR_UNMATCHEDMARK},
        {"(abc) 1 get (abc) 3 get", "98 (abc) 3", PSERR_RANGECHECK},
        {"(abc) 1 256 put", "(abc) 1 256", PSERR_RANGECHECK},
        {"(abc) dup 1 1 getinterval 0 88 put", "(aXc)", 0},
        {"0 array aload [1 2] aload", "[] 1 2 [1 2]", 0},
        {"3 string dup length exch xcheck /buf 2 string def buf length", "3 false 2", 0},
        {"[1 2] 3 append [1 2] [3 4] append (ab) (cd) append", "[1 2 3] [1 2 3 4] (abcd)", 0},
        {"(ab) 3 append", "(ab) 3", PSERR_TYPECHECK},
        {"[] { 1 } forall", "", 0},
        {"[1 2 3] { dup 2 eq { exit } if } forall", "1 2", 0},
        {"(ab) { } forall", "97 98", 0},
        {"1 2 3 3 array astore", "[1 2 3]", 0},
        {"5 array 1 [7 8] putinterval", "", 0},
        {"(hello) 1 3 getinterval", "(ell)", 0},
        {"(hello) 4 3 getinterval", "(hello) 4 3", PSERR_RANGECHECK},
        {"[1 2 3] dup 1 (x) put", "[1 (x) 3]", 0},
        {"[5 6] 1 get", "6", 0},
        // Composite copy: the first's elements at the start of the second
        // (that part of it is the result); a dictionary's entries.
        {"[1 2] [7 8 9] copy (ab) (xyz) copy", "[1 2] (ab)", 0},
        {"[7 8 9] dup [1] exch copy pop", "[1 8 9]", 0},
        {"[1 2 3] [0] copy", "[1 2 3] [0]", PSERR_RANGECHECK},
        {"1 dict dup /a 1 put 1 dict dup /b 2 put copy dup length exch /a get", "2 1", 0},
        {"[1] (ab) copy", "[1] (ab)", PSERR_TYPECHECK},
    };
    CHECK_TABLE(cases);
}

// Counts are checked before anything is allocated or moved. Negative counts are range errors,
// sizes above the limit are limit errors, and a count larger than the stack is an underflow. A
// roll of 0 elements is valid whatever its second operand, and the extreme pair 2147483647 and
// -2147483648 must not overflow on the way to the check.
TEST(PsArrays, HostileCountsRaiseErrors) {
    const Case cases[] = {
        {"-1 array", "-1", PSERR_RANGECHECK},
        {"70000 array", "70000", PSERR_LIMITCHECK},
        {"2147483647 string", "2147483647", PSERR_LIMITCHECK},
        {"-5 string", "-5", PSERR_RANGECHECK},
        {"1 2 -1 copy", "1 2 -1", PSERR_RANGECHECK},
        {"1 2 2147483647 copy", "1 2 2147483647", PSERR_STACKUNDERFLOW},
        {"1 2 -1 index", "1 2 -1", PSERR_RANGECHECK},
        {"1 2 2147483647 index", "1 2 2147483647", PSERR_STACKUNDERFLOW},
        {"1 -1 0 roll", "1 -1 0", PSERR_RANGECHECK},
        {"1 0 2147483647 roll", "1", 0},
        {"1 2 2147483647 -2147483648 roll", "1 2 2147483647 -2147483648", PSERR_STACKUNDERFLOW},
        {"60000 string 60000 string append", "(" , PSERR_LIMITCHECK},
    };
    // This table needs its own loop, because a stack column of "(" means that the stack is not
    // compared: the row that appends two strings of 60,000 bytes leaves both on the stack, too
    // long to write out here.
    for (const Case& c : cases) {
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.error, c.error) << c.program;
        if (std::string(c.stack) != "(") {
            EXPECT_EQ(r.stack, c.stack) << c.program;
        }
    }
    // Closing a huge mark and appending past the window limit.
    PsRun r = ps_TestRun("mark 70000 { 0 } repeat ]");
    // The closing bracket would have to gather 70,000 elements into one array, more than a window
    // can describe.
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
    // An array of 65,535 elements is itself allowed, so the error comes from the single element
    // appended to it.
    r = ps_TestRun("65535 array 1 append");
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
}

// One dictionary always remains on the stack: cleardictstack leaves a count of 1, and end fails
// when only that one is left. store writes where the key is already defined, so in its row x
// becomes 2 in the outer dictionary while currentdict stays without it.
TEST(PsDicts, DictionaryOperators) {
    const Case cases[] = {
        {"5 dict length", "0", 0},
        {"5 dict dup begin /a 1 def end length", "1", 0},
        {"end", "", PSERR_DICTSTACKUNDERFLOW},
        {"cleardictstack countdictstack", "1", 0},
        {"userdict", "", PSERR_DICTSTACKUNDERFLOW},
        {"/x load", "/x", PSERR_UNDEFINED},
        {"(x) load", "(x)", PSERR_UNDEFINED},
        {"3 dict begin 0 {1} def 0 load end", "{1}", 0},
        {"/x 1 def 5 dict begin /x 2 store currentdict /x known end x", "false 2", 0},
        {"dictstack length countdictstack eq", "true", 0},
        {"/nosuchkey where", "false", 0},
        {"/add where exch pop", "true", 0},
        {"3 dict dup /k 7 put dup /k get exch /k undef", "7", 0},
        {"1 dict /k known", "false", 0},
        {"1 2 known", "1 2", PSERR_TYPECHECK},
        {"1 dict dup /a 1 put dup /a 2 put length", "1", 0},
    };
    CHECK_TABLE(cases);
}

TEST(PsDicts, TwentiethKeyHashesAndKeysStayFound) {
    PsRun r = ps_TestRun(
        "/d 1 dict def 0 1 29 { d exch dup put } for "
        "0 0 1 29 { d exch get add } for d length "
        "0 1 9 { d exch undef } for d length d 25 get");
    // The keys 0 to 29 hold themselves as values, and their sum is 435. Removing 0 to 9 brings the
    // length from 30 to 20, and key 25 must still be found afterwards.
    EXPECT_EQ(r.stack, "435 30 20 25");
}

TEST(PsDicts, LargeDictionariesKeepEveryKeyAsTheirChainsGrow) {
    // Name and integer keys well past the sizes where the table takes more
    // chains: every key stays found with its value, undef removes exactly
    // its own, and forall visits each entry once.
    PsRun r = ps_TestRun(
        "/d 1 dict def /s 8 string def "
        "0 1 4999 { dup s cvs cvn exch d 3 1 roll put } for "
        "0 1 4999 { d exch dup neg put } for d length "
        "true 0 1 4999 { dup s cvs cvn d exch get ne { pop false } if } for "
        "true 0 1 4999 { dup d exch get neg ne { pop false } if } for "
        "0 2 4999 { s cvs cvn d exch undef } for d length "
        "d /1 known d /2 known d 4999 get "
        "0 d { pop pop 1 add } forall");
    EXPECT_EQ(r.error, 0);
    // 5,000 name keys and 5,000 integer keys give 10,000. Both lookup passes leave true.
    // Undefining the names of even numbers removes 2,500 and leaves 7,500, so /1 is known and /2
    // is not, and the integer key 4999 still holds -4999. The string s is reused for each
    // conversion, so this also needs cvn to make names that do not change when the buffer is
    // overwritten.
    EXPECT_EQ(r.stack, "10000 true true 7500 true false -4999 7500");
}

TEST(PsDicts, IterationSurvivesABodyThatChangesTheDictionary) {
    // Undefining and adding keys while forall walks the dictionary.
    PsRun r = ps_TestRun(
        "/d 1 dict def 0 1 24 { d exch dup put } for "
        "0 d { pop d exch undef 1 add d 100 1 put } forall d length");
    EXPECT_EQ(r.error, 0);
    // Each of the 25 visits removes its own key and sets key 100. The count of 25 shows that no
    // key was skipped and that the added one was not visited; the length of 1 is key 100 alone.
    EXPECT_EQ(r.stack, "25 1");
    // The body may be given /b while it replaces the value of /b, so the walk must hold what it
    // passes on. Only the absence of an error is checked, which leaves open whether a key added
    // during the walk is visited.
    r = ps_TestRun("/d 1 dict def d /a 1 put d { pop pop d /b 1 dict put } forall d length");
    EXPECT_EQ(r.error, 0);
}

// eq compares strings by identity: two literals (abc) differ, while a dup of one is equal to it.
// Names with the same letters are equal, and so are 1 and 1.0. roll takes its count modulo the
// size, so 3 4 roll does the same as 3 1 roll. and, or, xor and not work bitwise on integers,
// which makes 5 not equal to -6, but do not accept a mix with a boolean.
TEST(PsStack, RelationalBooleanAndStack) {
    const Case cases[] = {
        {"1 1.0 eq 1 (1) eq (abc) (abc) eq (abc) dup eq /a /a eq", "true false true true true", 0},
        {"2 1.5 gt 1.5 2 lt 2 2 ge 3 2 le", "true true true false", 0},
        {"true 1 and", "true 1", PSERR_TYPECHECK},
        {"5 3 and 5 not true not 5 3 or 5 3 xor", "1 -6 false 7 6", 0},
        {"1 exch", "1", PSERR_STACKUNDERFLOW},
        {"(a) (b) (c) 2 copy", "(a) (b) (c) (b) (c)", 0},
        {"(a) (b) 1 index", "(a) (b) (a)", 0},
        {"counttomark", "", PSERR_UNMATCHEDMARK},
        {"mark 1 2 counttomark", "marker 1 2 2", 0},
        {"1 mark 2 3 cleartomark", "1", 0},
        {"(a) (b) (c) 3 1 roll", "(c) (a) (b)", 0},
        {"(a) (b) (c) 3 4 roll", "(c) (a) (b)", 0},
        {"(a) (b) (c) 3 -1 roll", "(b) (c) (a)", 0},
        {"(a) (b) (c) 3 0 roll", "(a) (b) (c)", 0},
        {"1 2 3 clear count", "0", 0},
        {"1 2 0 copy", "1 2", 0},
    };
    CHECK_TABLE(cases);
}

// cvi reads as much of a string as forms a number: ( -7xyz) gives -7 and (abc) gives 0. cvs writes
// 1.5 in short form, although the stack prints reals with six decimals. When the buffer is too
// small, the error leaves only the string, filled with the digits that fitted: 12345 into three
// bytes leaves (123). A bad radix such as 37 is refused before the buffer is touched.
TEST(PsTypes, TypeAndConversion) {
    const Case cases[] = {
        {"3 type (x) type", "/integertype /stringtype", 0},
        {"(42) cvi ( -7xyz) cvi (abc) cvi 3.9 cvi -3.9 cvi", "42 -7 0 3 -3", 0},
        {"(2.5) cvr 7 cvr", "2.500000 7.000000", 0},
        {"(abc) cvn (abc) cvx cvn", "/abc /abc", 0},
        {"255 16 10 string cvrs 5 2 10 string cvrs 0 10 10 string cvrs", "(FF) (101) (0)", 0},
        {"255 16 1 string cvrs", "(F)", PSERR_RANGECHECK},
        {"10 37 5 string cvrs", "10 37 (\\000\\000\\000\\000\\000)", PSERR_RANGECHECK},
        {"-10 10 5 string cvrs", "(-10)", 0},
        {"1.5 10 string cvs true 10 string cvs /abc 20 string cvs 2.0 5 string cvs /add load 5 string cvs",
         "(1.5) (true) (abc) (2.0) (add)", 0},
        {"[1] 20 string cvs", "(--nostringval--)", 0},
        {"12345 3 string cvs", "(123)", PSERR_RANGECHECK},
        {"/x cvx xcheck /x xcheck", "true false", 0},
        {"3e10 cvi", "30000001024.000000", PSERR_RANGECHECK},
    };
    CHECK_TABLE(cases);
}

// Strings too long for a conversion are refused as a whole; cutting them would give a wrong number
// or a different name without notice.
TEST(PsTypes, LongStringConversionsAreErrors) {
    std::string s(200, '1');
    const std::string progs[] = {"(" + s + ") cvi", "(" + s + ") cvr", "(" + std::string(300, 'n') + ") cvn"};
    for (const std::string& p : progs) {
        PsRun r = ps_TestRun(p);
        // The message is cut to 20 characters so that a failure does not print hundreds of digits.
        EXPECT_EQ(r.error, PSERR_LIMITCHECK) << p.substr(0, 20);
    }
}

// for must stop at 2147483647 without stepping the counter past the largest integer. With an
// integer start and step, a real limit loses its fraction: -2.5 acts as -2, so -2 still reaches
// the body. The body of if need not be a procedure, so true 5 if simply pushes 5. exit outside a
// loop is an error, while stop and quit outside stopped end the run normally.
TEST(PsControl, ControlOperators) {
    const Case cases[] = {
        {"0 { 1 } repeat -1 { 1 } repeat 3 { 1 } repeat", "1 1 1", 0},
        {"1 1 3 { } for", "1 2 3", 0},
        {"1 0.5 2 { } for", "1.000000 1.500000 2.000000", 0},
        {"3 -1 1 { } for 1 1 0 { } for", "3 2 1", 0},
        {"0 1 2.5 { } for", "0 1 2", 0},
        {"-5 1 -2.5 { } for", "-5 -4 -3 -2", 0},
        {"{ 1 exit 2 } loop 5 { exit } repeat", "1", 0},
        {"{ 1 stop } stopped { 1 } stopped", "1 true 1 false", 0},
        {"{ (a) 1 add } stopped", "(a) 1 true", 0},
        {"true 5 if 1 { 2 } if", "5 1 {2}", PSERR_TYPECHECK},
        {"/x { 3 } def /x cvx exec 4 exec", "3 4", 0},
        {"1 stop 2", "1", 0},
        {"{ 1 2 add } exec {} exec {{1}} exec", "3 {1}", 0},
        {"true { 1 } { 2 } ifelse false { 1 } { 2 } ifelse", "1 2", 0},
        {"{ nosuchname } stopped", "true", 0},
        {"exit", "", PSERR_RANGECHECK},
        {"2147483646 1 2147483647 { } for", "2147483646 2147483647", 0},
        {"1 quit 2", "1", 0},
        {"{ { 1 stop } stopped { 2 } if 3 } stopped", "1 2 3 false", 0},
        {"currentprocess type", "/proctype", 0},
        // signalerror raises the named error (an unknown name: undefined).
        {"{ 1 /rangecheck signalerror } stopped 5", "true 5", 0},
        {"2 /typecheck signalerror 3", "", PSERR_TYPECHECK},
        {"2 /invalidfont signalerror 3", "", PSERR_UNDEFINED},
    };
    CHECK_TABLE(cases);
}

TEST(PsControl, ErrorsWithoutStoppedEndTheRunAndFillErrorDict) {
    // The operand pushed before the error stays, and nothing after the failing name is executed.
    PsRun r = ps_TestRun("1 nosuchname 2");
    EXPECT_EQ(r.stack, "1");
    EXPECT_EQ(r.error, PSERR_UNDEFINED);
    r = ps_TestRun("{ nosuch } stopped pop currentprocess /$error get /message get length");
    EXPECT_EQ(r.stack, "1");
}

// = describes an array or procedure by its size only, as in array[2], while == and stack write out
// its elements. Printed text is collected apart from the operand stack, so the first table checks
// r.out and the second the operands. At the end of input, read pushes just false, and readline an
// empty string and false.
TEST(PsFiles, PrintingAndFiles) {
    struct Out {
        const char* program;
        const char* out;
    } outs[] = {
        {"1.5 =", "1.500000\n"},
        {"(a) =", "(a)\n"},
        {"[1 [2]] ==", "[1 [2]]\n"},
        {"[1 2] = {1} =", "array[2]\narray{1}\n"},
        {"1 2 stack", "1 2 \n"},
        {"stack", "Empty stack\n"},
        {"(hi) print", "hi"},
        {"(%stdout) (w) file 65 write", "A"},
        {"-5 = /n = /n cvx = true =", "-5\n/n\nn\ntrue\n"},
        {"{ 1 } pstack", "{1} \n"},
    };
    for (const Out& o : outs) {
        PsRun r = ps_TestRun(o.program);
        EXPECT_EQ(r.out, o.out) << o.program;
    }
    const Case cases[] = {
        {"(%stdout) (w) file currentprocess /Stdout get eq", "true", 0},
        {"(nosuchfile) (r) file", "(nosuchfile) (r)", PSERR_INVALIDACCESS},
        {"(%other) (r) file", "(%other) (r)", PSERR_UNDEFINEDFILENAME},
        {"(%stdout) (w) file read", "file('', '')", PSERR_INVALIDACCESS},
        {"(%stdin) (r) file read", "false", 0},
        {"(%stdin) (r) file 10 string readline", "() false", 0},
        {"currentfile type", "/filetype", 0},
        {"(1 2 add) cvx exec", "3", 0},
        {"(  12 abc) token", "(abc) 12 true", 0},
        {"() token", "false", 0},
    };
    CHECK_TABLE(cases);
}

// Without Autobind a name in a procedure stays a name, so its type is /nametype; with it the
// scanner puts the operator itself there.
TEST(PsProcess, EntriesAndSystemOperators) {
    const Case cases[] = {
        {"currentprocess /State get", "/the_only_proc", 0},
        {"currentprocess /State 1 put", "proc(", PSERR_INVALIDACCESS},
        {"[1] refcnt 3 refcnt", "0 -1", 0},
        {"true assert { true } assert", "", 0},
        {"currentprocess /Autobind false put { add } 0 get type", "/nametype", 0},
        {"{ add } 0 get type", "/operatortype", 0},
        {"currentprocess /ProcessName (p) put currentprocess /ProcessName get", "(p)", 0},
        {"null", "null", 0},
    };
    for (const Case& c : cases) {
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.error, c.error) << c.program;
        // Only the beginning is compared, since a process prints with details that the table does
        // not spell out: "proc(" matches whatever follows it.
        EXPECT_EQ(r.stack.substr(0, std::string(c.stack).size()), c.stack) << c.program;
    }
}

// send puts the receiver's parents and then the receiver itself on the dictionary stack for the
// time of the call, and takes them off afterwards.
TEST(PsClass, SendSelfPromoteSupersend) {
    // K has the parents G and H, and obj has the parent K. Sending to obj therefore adds four
    // dictionaries, which gives the -4 of the first row. The later parent is searched first, so
    // who answers (H).
    const char* setup =
        "/G 3 dict def G /ClassName /G put G /who { (G) } put "
        "/H 3 dict def H /ClassName /H put H /who { (H) } put "
        "/K 4 dict def K /ClassName /K put K /ParentDictArray [G H] put "
        "K /depth { countdictstack } put K /me { self } put "
        "/obj 2 dict def obj /ParentDictArray K put ";
    // supersend continues the search below the class it names: from H the next who is that of G.
    // promote stores in the object that received the message, so v appears in obj and not in K. An
    // end inside a method cannot remove the dictionaries that send added; it raises an error, and
    // the stack is back to one entry after the call.
    const Case cases[] = {
        {"countdictstack /depth obj send sub", "-4", 0},
        {"/who obj send", "(H)", 0},
        {"/me obj send obj eq", "true", 0},
        {"self", "", PSERR_NOSENDCONTEXT},
        {"1 2 promote", "1 2", PSERR_NOSENDCONTEXT},
        {"K /up { /v 5 promote } put /up obj send obj /v get K /v known", "5 false", 0},
        {"K /sup { /who H supersend } put /sup obj send", "(G)", 0},
        {"/who 5 dict supersend", "/who dict[", PSERR_UNDEFINED},
        {"K /tryend { { end } stopped } put /tryend obj send countdictstack", "true 1", 0},
        {"K /inner { /who obj send } put /inner obj send", "(H)", 0},
        {"K /clear { clearsendcontexts countdictstack } put /clear obj send", "1", 0},
    };
    for (const Case& c : cases) {
        // The setup is run anew for each row and creates new dictionaries, so a method that one
        // row adds to K is not seen by the next.
        PsRun r = ps_TestRun(std::string(setup) + c.program);
        EXPECT_EQ(r.error, c.error) << c.program;
        EXPECT_EQ(r.stack.substr(0, std::string(c.stack).size()), c.stack) << c.program;
    }
}

TEST(PsDecrypt, UndoesTheType1Encryption) {
    // Encrypt four bytes and a text with the eexec scheme, then decrypt.
    std::string plain = "\x01\x02\x03\x04hello";
    std::string cipher;
    // 55665 is the starting key of the eexec scheme. Its high byte is 217, so the first plain byte
    // 1 becomes 216.
    uint16_t r = 55665;
    for (unsigned char c : plain) {
        unsigned char e = static_cast<unsigned char>(c ^ (r >> 8));
        cipher.push_back(char(e));
        // The key is advanced with the encrypted byte, not the plain one, so the decrypting side
        // can follow the same sequence. After the first byte it is (216 + 55665) * 52845 + 22719
        // modulo 65536, which is 2004.
        r = uint16_t((e + r) * 52845u + 22719u);
    }
    std::string hex;
    // Room for two hexadecimal digits and the terminating zero.
    char b[4];
    for (unsigned char c : cipher) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    // decrypt returns all nine bytes, including the four put in front, so getinterval has to skip
    // those to reach the text. An empty string must pass through as an empty string.
    PsRun run = ps_TestRun("<" + hex + "> decrypt 4 5 getinterval () decrypt (xyz) 1 1 getinterval");
    EXPECT_EQ(run.stack, "(hello) () (y)");
    // Decrypts a part that shares storage with the whole string, then looks at the first four
    // bytes of the original. They must still be the encrypted ones, the same as the first eight
    // hexadecimal digits scanned alone.
    run = ps_TestRun("<" + hex + "> dup 4 5 getinterval decrypt pop 0 4 getinterval");
    EXPECT_EQ(run.stack, ps_TestRun("<" + hex.substr(0, 8) + ">").stack);
}

// Works directly on the C++ interface, so the test holds the references itself and must release
// each one, or the leak checker reports it.
TEST(PsObjects, PrintingHashingAndOrder) {
    ps_TestSystem();
    PsObject a = ps_MakeArray(3);
    for (int i = 0; i < 3; ++i) ps_ArrayData(&a)[i] = ps_MakeInt(i + 1);
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    PsStream* s = ps_StreamFile(f, false, true, false);
    ps_PrintObject(s, &a, 1);
    // The executable flag changes only how the array is treated and printed, with braces instead
    // of brackets. The elements are the same.
    a.type |= PS_EXEC;
    ps_PrintObject(s, &a, 1);
    // The last argument sets how deep printing goes: 1 gives only kind and size, as in array{3},
    // and 2 the elements too, as in {1 2 3}.
    ps_PrintObject(s, &a, 2);
    PsObject n = ps_MakeInt(5), r = ps_MakeReal(1.0f);
    ps_StreamClose(s);
    // The buffer of open_memstream and its length are only up to date after a flush or close, so
    // the file is closed before the text is compared. The buffer then belongs to the test and is
    // freed below.
    std::fclose(f);
    EXPECT_EQ(std::string(buf, len), "array[3]array{3}{1 2 3}");
    std::free(buf);
    // The type is compared before the value: the integer 5 sorts before the real 1.0, although it
    // is larger.
    EXPECT_LT(ps_CompareObjects(&n, &r), 0);
    PsObject b = a;
    // Copying a PsObject copies the structure without counting a reference, so the second holder
    // has to be counted by hand. It is matched by the separate ps_ObjectUnref calls for b and a.
    ps_ObjectRef(&b);
    // A window over all three elements describes the same part of the same body, so the two
    // objects compare as equal.
    ps_SetWin(b, 0, 3);
    EXPECT_EQ(ps_CompareObjects(&a, &b), 0);
    PsObject s1 = ps_MakeString("x", 1), s2 = ps_MakeString("x", 1);
    EXPECT_NE(ps_CompareObjects(&s1, &s2), 0);
    EXPECT_EQ(ps_InternName("same"), ps_InternName("same"));
    EXPECT_NE(ps_InternName("ab"), ps_InternName("ba"));
    PsObject i = ps_MakeInt(7);
    // An integer has no shared body, so counting and releasing it must do nothing.
    ps_ObjectRef(&i);
    ps_ObjectUnref(&i);
    ps_ObjectUnref(&s1);
    ps_ObjectUnref(&s2);
    ps_ObjectUnref(&b);
    ps_ObjectUnref(&a);
}

TEST(PsObjects, ReferenceCountsSaturateInsteadOfWrapping) {
    ps_TestSystem();
    PsObject s = ps_MakeString("x", 1);
    // Starting one below the maximum, the first reference reaches UINT32_MAX. A second one that
    // wrapped to 0 would let the body be freed while it is still in use.
    s.b.body->refs = UINT32_MAX - 1;
    ps_ObjectRef(&s);
    ps_ObjectRef(&s);   // saturated: stays
    EXPECT_EQ(s.b.body->refs, UINT32_MAX);
    ps_ObjectUnref(&s);  // a saturated body is never freed while in use
    EXPECT_EQ(s.b.body->refs, UINT32_MAX);
    // The count is put back to the single real holder; a saturated body would never be freed and
    // would show up as a leak.
    s.b.body->refs = 1;
    ps_ObjectUnref(&s);
}

// Parentheses and backslashes get a backslash, and bytes outside printable ASCII become three
// octal digits, so a newline is written as \012. Without this a path such as "a) (x) file (" would
// end the literal early and run as program text.
TEST(PsObjects, QuotedPathsAreStringLiterals) {
    struct Q {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/tmp/a.eps", "(/tmp/a.eps)"},
        {"a) (x) file (", "(a\\) \\(x\\) file \\()"},
        {"c:\\dir\\f.eps", "(c:\\\\dir\\\\f.eps)"},
        {"\xc3\xa9\n", "(\\303\\251\\012)"},
    };
    for (const Q& q : cases) {
        char buf[128];
        ps_QuoteString(q.path, buf, sizeof buf);
        EXPECT_STREQ(buf, q.quoted);
        // The length counts the parentheses and escapes but not the terminating zero, so a caller
        // has to add one byte for its buffer.
        EXPECT_EQ(ps_QuotedLength(q.path), std::strlen(q.quoted));
        // Scanning the literal gives the path back, byte for byte.
        PsRun r = ps_TestRun(std::string(buf) + " length");
        EXPECT_EQ(r.stack, std::to_string(std::strlen(q.path)));
    }
}

TEST(PsFiles, ReadlineReadAndReadstringOnAFile) {
    const std::string dir = testing::TempDir();
    // Writes the bytes in binary mode, so line endings reach the interpreter as given. It then
    // allows the path and returns the program text that opens it, to be put in front of each row's
    // operators.
    auto make = [&](const char* name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ps_AllowFile(path.c_str());
        return "(" + path + ") (r) file ";
    };
    // A carriage return and a line feed each end a line here, so "ab\r\ncd" reads as (ab), an
    // empty line and (cd). The last comes with false, because the file ends before a line ending
    // is found.
    const std::string lines = make("lines.txt", "ab\r\ncd");
    const std::string abc = make("abc.txt", "abc\n");
    // The byte 255 must come back as data: kept in a signed char it would be -1, which is also the
    // usual value of EOF.
    const std::string ff = make("ff.bin", "\xff");
    struct C {
        std::string program;
        std::string stack;
        int error;
    } cases[] = {
        {lines + "dup 9 string readline 3 -1 roll dup 9 string readline 3 -1 roll 9 string readline",
         "(ab) true () true (cd) false", 0},
        {abc + "2 string readline", "file('" + dir + "/abc.txt', 'r') (ab)", PSERR_RANGECHECK},
        {ff + "dup read 3 -1 roll read", "255 true false", 0},
        {abc + "5 string readstring", "(abc\\n) false", 0},
        {abc + "dup 2 string readstring pop pop token", "c true", 0},
    };
    for (const C& c : cases) {
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.stack, c.stack) << c.program;
        EXPECT_EQ(r.error, c.error) << c.program;
    }
    // Clears the list so that the files allowed here cannot be opened by programs of later tests.
    ps_ClearAllowedFiles();
}

// A process takes get, put, begin and forall like a dictionary, though its length is 0. forall
// visits seven built-in entries, and a key that the program adds makes eight. Built-in entries
// keep their rules: Stdout refuses a string, and Stdin refuses a stream open for writing.
TEST(PsProcess, ProcessObjectsActAsDictionaries) {
    const Case cases[] = {
        {"currentprocess /mine 7 put currentprocess begin mine Autobind State end", "7 true /the_only_proc", 0},
        {"0 currentprocess { pop pop 1 add } forall", "7", 0},
        {"currentprocess /k 1 put 0 currentprocess { pop pop 1 add } forall", "8", 0},
        {"currentprocess length", "0", 0},
        {"", "", 0},
        {"currentprocess /Stdout (x) put", "proc(", PSERR_TYPECHECK},
        {"currentprocess /Stdin (%stdout) (w) file put", "proc(", PSERR_INVALIDACCESS},
    };
    for (const Case& c : cases) {
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.error, c.error) << c.program;
        EXPECT_EQ(r.stack.substr(0, std::string(c.stack).size()), c.stack) << c.program;
    }
    // The standard streams survive a run.
    EXPECT_NE(std::fputs("", stdout), EOF);
}

// Decoding filters over strings and over the program's own file: the
// decoded bytes, and the program going on right after the encoded data;
// damaged data and encoding filters are errors.
TEST(PsFilters, DecodeStringsAndCurrentfile) {
    // The markers of a JPEG stream: a segment, a scan's header, coded data
    // with a stuffed byte and a restart, the end.
    static const char kJpeg[] =
        "{ currentfile /DCTDecode filter 40 string readstring pop length } exec\n"
        "\xFF\xD8\xFF\xE0\x00\x04\x01\x02\xFF\xDA\x00\x03\x07\x11\xFF\x00\x22\xFF\xD1\x33\xFF\xD9 (after)";
    // Reads the filter byte by byte until read reports the end, and prints each value in base 16
    // without padding, so a zero byte shows as "0". The text then appears in r.out and nothing
    // stays on the stack.
    const std::string dump = " /f exch def { f read not { exit } if 16 3 string cvrs print ( ) print } loop";
    // In the RunLength row, length byte 2 copies three bytes, \375 (253) repeats the next byte 257
    // - 253 = 4 times, and \200 (128) ends the data before "junk". In ASCII85, z stands for four
    // zero bytes and the final "!!" adds one more, which makes five. SubFileDecode with a count of
    // 1 lets the first ";" through as data and ends at the second. The JPEG stream is 22 bytes
    // long, and its zero bytes are why the program is built with an explicit size.
    struct C {
        std::string program;
        std::string stack;   // after the run
        std::string out;     // the decoded bytes, in hexadecimal (when dumped)
        int error;
    } cases[] = {
        {"(48656c6C 6f>) /ASCIIHexDecode filter" + dump, "", "48 65 6C 6C 6F ", 0},
        {"(414>) /ASCIIHexDecode filter" + dump, "", "41 40 ", 0},
        {"(87cURD_*#CBl%m&Eb/c\\(GAhM<A0C~>) /ASCII85Decode filter 40 string readstring pop", "(Hello, filtered world!)",
         "", 0},
        {"(<~z!!~>) /ASCII85Decode filter" + dump, "", "0 0 0 0 0 ", 0},
        {"(\\002abc\\375x\\200junk) /RunLengthDecode filter 20 string readstring", "(abcxxxx) false", "", 0},
        {"<800B6050220C0C8501> /LZWDecode filter" + dump, "", "2D 2D 2D 2D 2D 41 2D 2D 2D 42 ", 0},
        {"<789c4b4c4a4e44420a19a93939f928a481a191b189a999b98565228dd40200b03b2b96> /FlateDecode filter 200 string "
         "readstring pop length",
         "132", "", 0},
        // From the program's file (in a procedure, as producers write
        // them: the filter reads from after the procedure's call): the
        // data is read to its end, and the program goes on after it.
        {"{ currentfile /ASCII85Decode filter 40 string readstring pop } exec\n87cURD_*#CBl%m&Eb/c(GAhM<A0C~> (after)",
         "(Hello, filtered world!) (after)", "", 0},
        {"{ currentfile /ASCIIHexDecode filter 9 string readstring pop } exec\n41 42 43> (after)", "(ABC) (after)", "", 0},
        {"{ currentfile /RunLengthDecode filter 9 string readstring pop } exec\n\001hi\200 (after)", "(hi) (after)", "", 0},
        {"{ currentfile 0 (%%End) /SubFileDecode filter 20 string readstring pop } exec\nabc def%%End (after)",
         "(abc def) (after)", "", 0},
        {"{ currentfile 1 (;) /SubFileDecode filter 20 string readstring pop } exec\na;b;(c) (after)", "(a;b) (c) (after)", "",
         0},
        // Without an end string the count is of bytes; flushfile skips
        // what is left of a filter (or of the program's file).
        {"{ currentfile 3 () /SubFileDecode filter 20 string readstring pop } exec\nabc(after)", "(abc) (after)", "", 0},
        {"{ currentfile 0 (;) /SubFileDecode filter dup flushfile read } exec\nab;(after)", "false (after)", "", 0},
        {"1 currentfile flushfile 2", "1", "", 0},
        {std::string(kJpeg, sizeof kJpeg - 1), "22 (after)", "", 0},
        {"(\\002abc) /RunLengthDecode filter /CCITTFaxDecode filter 20 string readstring pop", "(abc)", "", 0},
        // Damaged data, encoding filters and sources of the wrong type.
        {"(4G>) /ASCIIHexDecode filter", "(4G>) /ASCIIHexDecode", "", PSERR_IOERROR},
        {"(ab{~>) /ASCII85Decode filter", "(ab{~>) /ASCII85Decode", "", PSERR_IOERROR},
        {"<9FFF> /LZWDecode filter", "<9fff> /LZWDecode", "", PSERR_IOERROR},
        {"(abc) /ASCIIHexEncode filter", "(abc) /ASCIIHexEncode", "", PSERR_UNDEFINED},
        {"currentfile /CCITTFaxDecode filter", "file('%stdin', 'r') /CCITTFaxDecode", "", PSERR_UNDEFINED},
        {"12 /ASCIIHexDecode filter", "12 /ASCIIHexDecode", "", PSERR_TYPECHECK},
    };
    for (const C& c : cases) {
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.error, c.error) << c.program;
        // For rows that end in an error only the code decides; their stack column is not compared.
        if (c.error == 0) {
            EXPECT_EQ(r.stack, c.stack) << c.program;
        }
        // An empty out column means that the row leaves its result on the stack instead of
        // printing it.
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.program;
        }
    }
}

// A hundred-fold RunLength run of a megabyte stops at the decoding bound
// instead of claiming the memory.
TEST(PsFilters, DecodedBytesAreBounded) {
    // The doubled backslash leaves the octal escape for the scanner to decode. Length byte \201
    // (129) repeats "A" 257 - 129 = 128 times, so 400,000 pairs would decode to 51,200,000 bytes
    // from 800,000 bytes of input.
    std::string rle;
    for (int i = 0; i < 400000; i++) rle += "\\201A";
    PsRun r = ps_TestRun("(" + rle + ") /RunLengthDecode filter");
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
}
