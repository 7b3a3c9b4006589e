// Hostile and fuzzed inputs that once crashed, overflowed or hung the
// interpreter, each kept as its minimized program text: deep nesting,
// printing that multiplies shared arrays, names that outlive their run,
// numerals beyond 32 bits, counts at the edge of the integer range, and
// the engine's frame handlers called by name or given the wrong frame.
#include <chrono>
#include <fstream>

#include "ps_test.h"

namespace {
struct Finding {
    const char* what;
    std::string program;
    int error;             // the code that ends the run
    const char* stack;     // the operand stack left, or null when not checked
};

// The limits of an import, tightened so each case ends in a second.
struct Tight {
    PsLimits keep;
    Tight() {
        ps_TestSystem();
        keep = ps_limits;
        ps_limits.operations = 2000000;
        ps_limits.memory = 16u << 20;
        ps_limits.millis = 60000;
        ps_limits.operand_depth = 20000;
        ps_limits.exec_depth = 5000;
    }
    ~Tight() { ps_limits = keep; }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void expect_cases(const Finding* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Finding& c = cases[i];
        auto start = std::chrono::steady_clock::now();
        PsRun r = ps_TestRun(c.program);
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.stack) {
            EXPECT_EQ(r.stack, c.stack) << c.what;
        }
        EXPECT_LT(seconds_since(start), 30.0) << c.what;
        EXPECT_LT(ps_MemUsed(), size_t(4) << 20) << c.what;   // everything given back
    }
}
}  // namespace

TEST(PsFindings, NestingAsDeepAsMemoryAllowsIsFreedWithoutRecursion) {
    Tight tight;
    const Finding cases[] = {
        {"arrays in arrays", "/a 0 array def {/a [a] def} loop", PSERR_VMERROR, nullptr},
        {"dictionaries in dictionaries", "/d 1 dict def { 1 dict dup /d d put /d exch def } loop", PSERR_VMERROR,
         nullptr},
        {"a chain built by put", "/a 1 array def { 1 array dup 0 a put /a exch def } loop", PSERR_VMERROR, nullptr},
    };
    ps_limits.operations = 50000000;
    expect_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(PsFindings, PrintingCountsAgainstTheLimits) {
    Tight tight;
    const Finding cases[] = {
        {"an array shared 2^60 times", "/a [1] def 60 {/a [a a] def} repeat a ==", PSERR_EXECLIMIT, nullptr},
        {"a large array on a deep stack", "/a 65535 array def 10000 { a } repeat pstack", PSERR_EXECLIMIT, nullptr},
        {"stack of a large array", "/a 65535 array def 10000 { a } repeat { stack } loop", PSERR_EXECLIMIT, nullptr},
        {"marks searched far down", "mark 19000 { 0 } repeat { counttomark pop } loop", PSERR_EXECLIMIT, nullptr},
        {"a small print still prints", "[1 [2 (x)]] == 3", 0, "3"},
    };
    expect_cases(cases, sizeof cases / sizeof cases[0]);
    // The operation limit, not the clock, ends them: well inside the limit.
    ps_limits.operations = 200000;
    auto start = std::chrono::steady_clock::now();
    PsRun r = ps_TestRun("/a [1] def 60 {/a [a a] def} repeat a ==");
    EXPECT_EQ(r.error, PSERR_EXECLIMIT);
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST(PsFindings, EachRunsNamesAreFreedWithTheRun) {
    Tight tight;
    size_t base = ps_NameBytes();
    ps_limits.name_bytes = base + 400000;
    ps_limits.memory = 64u << 20;
    // 17,000 unique names of 200 characters: the run ends on the name
    // limit...
    const std::string fill = "/f 200 string def 0 1 199 { f exch 120 put } for ";
    PsRun r = ps_TestRun(fill + "100000 1 116999 { 10 6 string cvrs f 0 3 -1 roll putinterval f cvn pop } for");
    EXPECT_EQ(r.error, PSERR_VMERROR);
    EXPECT_EQ(ps_NameBytes(), base);
    // ... and takes nothing from the next one.
    r = ps_TestRun(fill + "100000 1 101499 { 10 6 string cvrs f 0 3 -1 roll putinterval f cvn pop } for "
                          "/fresh 1 def fresh");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.stack, "1");
    EXPECT_EQ(ps_NameBytes(), base);
    // A name a run made is the same name all through that run.
    r = ps_TestRun("/neverbefore 5 def (neverbefore) cvn load (neverbefore) cvn /neverbefore eq");
    EXPECT_EQ(r.stack, "5 true");
}

TEST(PsFindings, ManyNamesWithOneByteSumTakeLinearTime) {
    ps_TestSystem();
    // 60,000 names of one byte sum: each digit is followed by its
    // complement, so a hash by the sum of bytes would put all in one chain.
    const int n = 60000;
    auto start = std::chrono::steady_clock::now();
    ps_ArenaBegin();
    const char* first = nullptr;
    for (int i = 0; i < n; ++i) {
        char text[16];
        int v = i;
        for (int k = 0; k < 6; ++k, v /= 10) {
            text[k] = char('0' + v % 10);
            text[11 - k] = char('0' + 9 - v % 10);
        }
        text[12] = 0;
        const char* t = ps_InternName(text);
        if (i == 0) first = t;
        ASSERT_EQ(ps_InternName(text), t);
    }
    EXPECT_EQ(ps_InternName("000000999999"), first);
    ps_ArenaSweep();
    EXPECT_LT(seconds_since(start), 3.0);
}

TEST(PsFindings, NumeralsBeyondThirtyTwoBitsBecomeReals) {
    ps_TestSystem();
    const Finding cases[] = {
        {"19 digits", "9999999999999999999 type", 0, "/realtype"},
        {"25 digits", "9999999999999999999999999 dup type exch 1e24 div 9.99 gt", 0, "/realtype true"},
        {"negative", "-99999999999999999999999 0 lt", 0, "true"},
        {"one past the top", "2147483648 type 2147483647 type", 0, "/realtype /integertype"},
        {"one past the bottom", "-2147483649 type -2147483648 type", 0, "/realtype /integertype"},
        {"a long real", "12345678901234567890123.5 1e22 div 1.2 gt", 0, "true"},
        {"a long fraction", "0.1234567890123456789012345678901234567890123 0.12 gt", 0, "true"},
        {"the count at the bottom", "-2147483648 { } repeat 1", 0, "1"},
        {"the count of a loop body", "-2147483648 { 1 } repeat count", 0, "0"},
    };
    expect_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(PsFindings, FrameHandlersHaveNoNames) {
    ps_TestSystem();
    const char* internal[] = {".parse_token",   ".file_exec",   ".string_exec", ".array_exec",  ".object_exec",
                              ".end_cont",      ".stopped_cont", ".send_cont",  ".dict_forall", ".string_forall",
                              ".array_forall"};
    for (const char* name : internal) {
        // The 37-byte file that crashed the import, and its kin.
        PsRun r = ps_TestRun(std::string("%!PS-Adobe-3.0 EPSF-3.0\n(abc) ") + name + "\n");
        EXPECT_EQ(r.error, PSERR_UNDEFINED) << name;
        r = ps_TestRun(std::string("systemdict /") + name + " known");
        EXPECT_EQ(r.stack, "false") << name;
    }
}

TEST(PsFindings, FrameHandlersRefuseFramesOfTheWrongKind) {
    ps_TestSystem();
    // A frame as an operator's call would make it: phase 0, empty slots;
    // and one holding an object of the wrong type.
    struct Wrong {
        PsHandler handler;
        int phase;
        bool dict;   // slot 0 holds a dictionary (owned by the frame)
    };
    const Wrong frames[] = {
        {ps_op_parse_token, 0, false}, {ps_op_parse_token, 1, true},  {ps_op_file_exec, 0, false},
        {ps_op_file_exec, 1, true},    {ps_op_string_exec, 0, false}, {ps_op_string_exec, 1, true},
        {ps_op_array_exec, 0, false},  {ps_op_array_exec, 2, true},   {ps_op_object_exec, 0, false},
    };
    for (const Wrong& w : frames) {
        {
            ps_ArenaBegin();
            PsObject sys = ps_MakeDict();
            PsObject proc = ps_ProcessNew("", 0, ps_TestSystem());
            PsProcess* p = ps_ProcessOf(&proc);
            PsFrame* f = ps_PushFrame(p, w.handler, w.phase);
            if (w.dict) f->slot[0] = ps_MakeDict();
            ps_ProcessRun(&proc);
            EXPECT_EQ(p->uncaught, PSERR_TYPECHECK) << int(&w - frames);
            ps_ObjectUnref(&proc);
            ps_ObjectUnref(&sys);
            ps_ArenaSweep();
        }
    }
}
