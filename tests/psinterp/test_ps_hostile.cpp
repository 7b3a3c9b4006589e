// Hostile programs: each must end in an error within a bound of time and
// memory, never escape to the file system, never end or block the test
// program, and leave nothing behind (the leak checker runs on exit).
#include <chrono>
#include <fstream>

#include "ps_test.h"

namespace {
// Tighter limits than an import's, so that each program ends quickly
// under the sanitizers.  The wall-time limit stays generous: each program
// must end on the limit it provokes, not on a slow, busy machine's clock.
struct TightLimits {
    // Holds the limits found on entry, so the destructor can put them back for the tests that run
    // later in the same process.
    PsLimits keep;
    TightLimits() {
        // The system is started before the copy is taken, so any limits set during that start are
        // in the copy and cannot overwrite the tight values assigned below.
        ps_TestSystem();
        keep = ps_limits;
        ps_limits.path_elements = 50000;
        ps_limits.dict_entries = 3000;
        ps_limits.operations = 2000000;
        // 16u << 20 is 16,777,216 bytes, or 16 MiB.
        ps_limits.memory = 16u << 20;
        ps_limits.millis = 60000;
        ps_limits.operand_depth = 20000;
        ps_limits.exec_depth = 5000;
        ps_limits.dict_depth = 200;
    }
    // Restoring in the destructor also covers a test that returns early or changes a limit again
    // after construction, as the name and wall-time tests do.
    ~TightLimits() { ps_limits = keep; }
};

// One row of a table: a label shown on failure, the program, and the code the run must end with. A
// code of 0 means that the program must finish without an uncaught error.
struct Hostile {
    const char* what;
    std::string program;
    int error;
};
}  // namespace

// Each program grows one resource without end, and the expected code tells which kind of limit
// stopped it: PSERR_EXECLIMIT for running too long, PSERR_LIMITCHECK for stacks, dictionaries and
// paths, PSERR_VMERROR for memory. The two rows with stopped in an outer loop would run on if a
// limit could be caught like an ordinary error.
TEST(PsHostile, RunawayProgramsEndWithAnErrorInTime) {
    TightLimits tight;
    const Hostile cases[] = {
        {"endless loop", "{ } loop", PSERR_EXECLIMIT},
        {"endless tail recursion", "/f { f } def f", PSERR_EXECLIMIT},
        {"runaway recursion", "/f { f 1 } def f", PSERR_LIMITCHECK},
        {"operand flood", "{ 1 } loop", PSERR_LIMITCHECK},
        {"dictionary stack flood", "{ 1 dict begin } loop", PSERR_LIMITCHECK},
        {"memory flood", "/a [] def { /a [ a 65535 array ] def } loop", PSERR_VMERROR},
        {"string flood", "/a [] def { /a [ a 65535 string ] def } loop", PSERR_VMERROR},
        {"dictionary flood", "/d 1 dict def 0 { dup d exch dup put 1 add } loop", PSERR_LIMITCHECK},
        {"definition flood", "0 { dup 1 def 1 add } loop", PSERR_LIMITCHECK},
        {"stopped cannot catch a limit", "{ { { } loop } stopped pop } loop", PSERR_EXECLIMIT},
        {"stopped cannot catch memory", "{ { /a [] def { /a [ a 65535 array ] def } loop } stopped pop } loop",
         PSERR_VMERROR},
        {"path flood", "0 0 moveto { 1 1 rlineto } loop", PSERR_LIMITCHECK},
        {"save flood", "0 0 moveto 1000 { 1 1 rlineto } repeat { gsave } loop", PSERR_LIMITCHECK},
        {"nested procedures", std::string(5000, '{'), PSERR_LIMITCHECK},
        {"endless string execution", "/s (s cvx exec) def s cvx exec", PSERR_LIMITCHECK},
    };
    for (const Hostile& h : cases) {
        auto start = std::chrono::steady_clock::now();
        PsRun r = ps_TestRun(h.program);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.error, h.error) << h.what;
        EXPECT_LT(secs, 60.0) << h.what;
        // The bound is 4 MiB against a limit of 16 MiB, so a flood that filled its allowance fails
        // here if its objects outlive the run.
        EXPECT_LT(ps_MemUsed(), size_t(4) << 20) << h.what;   // everything given back
    }
}

TEST(PsHostile, NameFloodEndsTheRun) {
    TightLimits tight;
    // The limit is set relative to the bytes already held by names, since names from earlier runs
    // may still count. Each pass of the loop turns a new integer into a new name, so 20,000
    // further bytes are soon used up.
    ps_limits.name_bytes = ps_NameBytes() + 20000;
    PsRun r = ps_TestRun("0 { dup 20 string cvs cvn pop 1 add } loop");
    EXPECT_EQ(r.error, PSERR_VMERROR);
}

TEST(PsHostile, WallTimeEndsASlowRun) {
    TightLimits tight;
    // With about 10^12 operations allowed, the operation count cannot end this loop within the
    // test's time. Only the 300 ms clock can, and it reports the same PSERR_EXECLIMIT as the count
    // does.
    ps_limits.operations = 1ull << 40;
    ps_limits.millis = 300;
    auto start = std::chrono::steady_clock::now();
    PsRun r = ps_TestRun("{ 1 pop } loop");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.error, PSERR_EXECLIMIT);
    EXPECT_LT(secs, 30.0);
}

// The expected codes separate two ways of ending: quit and an uncaught stop finish with 0, while
// shutdown reports PSERR_SHUTDOWN even from inside stopped. The stream rows must return at once,
// without waiting for input.
TEST(PsHostile, EndingOperatorsEndOnlyTheRun) {
    const Hostile cases[] = {
        {"shutdown", "1 shutdown 2", PSERR_SHUTDOWN},
        {"quit", "1 quit 2", 0},
        {"stop at the bottom", "1 stop 2", 0},
        {"quit inside stopped", "{ quit } stopped 3", 0},
        {"shutdown inside stopped", "{ shutdown } stopped 3", PSERR_SHUTDOWN},
        {"stdin never blocks", "(%stdin) (r) file dup read exch 100 string readline", 0},
        {"stdin as a program", "(%stdin) (r) file cvx exec 4", 0},
        {"stdout as a program", "{ (%stdout) (w) file cvx exec } stopped", 0},
    };
    for (const Hostile& h : cases) {
        PsRun r = ps_TestRun(h.program);
        EXPECT_EQ(r.error, h.error) << h.what;
    }
    // The process is still here to check it.
    SUCCEED();
}

TEST(PsHostile, FileReachesOnlyTheAllowedFileReadOnly) {
    const std::string dir = testing::TempDir();
    const std::string allowed = dir + "/ps_allowed.eps";
    const std::string other = dir + "/ps_other.txt";
    const std::string victim = dir + "/ps_victim.txt";
    std::ofstream(allowed) << "1 2 add";
    std::ofstream(other) << "secret";
    std::ofstream(victim) << "keep me";
    // The list is emptied first, so the one path added next is the only file the programs may
    // open.
    ps_ClearAllowedFiles();
    ps_AllowFile(allowed.c_str());
    // Builds a PostScript string literal from a path, so that parentheses or backslashes in the
    // temporary directory's name cannot break the program text. The quoted length leaves out the
    // terminating zero: "/tmp/a.eps" has 10 characters, gives 12 with its parentheses, and needs a
    // buffer of 13. The last resize drops the zero again.
    auto quoted = [](const std::string& s) {
        std::string out(ps_QuotedLength(s.c_str()) + 1, '\0');
        ps_QuoteString(s.c_str(), out.data(), out.size());
        out.resize(out.size() - 1);
        return out;
    };
    const Hostile cases[] = {
        {"the allowed file runs", quoted(allowed) + " (r) file cvx exec", 0},
        {"the allowed file through another spelling", quoted(dir + "/./ps_allowed.eps") + " (r) file cvx exec", 0},
        {"another file", quoted(other) + " (r) file", PSERR_INVALIDACCESS},
        {"system files", "(/etc/passwd) (r) file", PSERR_INVALIDACCESS},
        {"writing the allowed file", quoted(allowed) + " (w) file", PSERR_INVALIDACCESS},
        {"appending", quoted(victim) + " (a) file", PSERR_INVALIDACCESS},
        {"update mode", quoted(allowed) + " (r+) file", PSERR_INVALIDACCESS},
        {"temporary mode deletes nothing", quoted(allowed) + " (rt) file", PSERR_INVALIDACCESS},
        {"a new file", quoted(dir + "/ps_new.txt") + " (w) file", PSERR_INVALIDACCESS},
        {"a name with a zero byte", "(" + allowed + "\\000x) (r) file", PSERR_UNDEFINEDFILENAME},
        {"a device name", "(%pipe%ls) (r) file", PSERR_UNDEFINEDFILENAME},
    };
    for (const Hostile& h : cases) {
        PsRun r = ps_TestRun(h.program);
        EXPECT_EQ(r.error, h.error) << h.what;
    }
    // Running the allowed file again after the refused modes shows that its text is still "1 2
    // add", which leaves 3.
    PsRun r = ps_TestRun(quoted(allowed) + " (r) file cvx exec");
    EXPECT_EQ(r.stack, "3");
    // Permission is looked up at each opening: once the list is cleared, the path that worked a
    // moment ago is refused.
    ps_ClearAllowedFiles();
    r = ps_TestRun(quoted(allowed) + " (r) file");
    EXPECT_EQ(r.error, PSERR_INVALIDACCESS);
    std::ifstream v(victim);
    std::string kept((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    // Opening the file here shows that the refused temporary mode did not delete it.
    std::ifstream a(allowed);
    EXPECT_TRUE(a.good());
    std::ifstream n(dir + "/ps_new.txt");
    EXPECT_FALSE(n.good());
}

TEST(PsHostile, CyclesAreSweptAfterTheRun) {
    ps_TestSystem();
    // Taken after the system has started, so its lasting allocations count on both sides of the
    // comparison.
    size_t before = ps_MemUsed();
    PsRun r = ps_TestRun(
        "/d 1 dict def d /d d put /a 1 array def a 0 a put "
        "currentprocess /me currentprocess put 5 dict begin currentdict /x currentdict put "
        "{ (left open in the scanner) [ 1 2 ]");
    EXPECT_EQ(r.error, 0);
    // Reference counts alone cannot free a dictionary or array that contains itself. Exact
    // equality therefore needs the sweep to reach these cycles, the entry in the process, the
    // dictionary left open and the unfinished procedure.
    EXPECT_EQ(ps_MemUsed(), before);
}
