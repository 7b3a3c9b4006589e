// Differential test against Ghostscript: a long random program (fixed
// seed) of integer arithmetic, bitwise, relational and stack statements,
// each run inside `stopped` and followed by printing and clearing the
// stack, gives the same output in both interpreters.  Operands stay small
// enough that no product leaves the integer range (where the languages
// differ: Ghostscript turns to reals, this interpreter wraps).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "ps_test.h"

namespace {
bool have_gs() { return std::system("command -v gs > /dev/null 2>&1") == 0; }

std::string random_program(unsigned seed, int statements) {
    std::mt19937 rng(seed);
    auto num = [&] {
        int kind = int(rng() % 8);
        if (kind == 0) return 0;
        if (kind == 1) return int(rng() % 5) - 2;
        return int(rng() % 60001) - 30000;
    };
    const char* binary[] = {"add", "sub", "mul", "idiv", "mod", "eq", "ne", "lt", "gt", "le", "ge",
                            "and", "or", "xor", "exch"};
    const char* unary[] = {"neg", "abs", "not", "dup", "pop"};
    std::ostringstream p;
    for (int i = 0; i < statements; ++i) {
        p << "{ ";
        int shape = int(rng() % 6);
        if (shape < 3) {
            p << num() << " " << num() << " " << binary[rng() % (sizeof binary / sizeof *binary)];
        } else if (shape == 3) {
            p << num() << " " << unary[rng() % (sizeof unary / sizeof *unary)];
        } else if (shape == 4) {
            int n = int(rng() % 4) + 1;
            for (int k = 0; k < n; ++k) p << num() << " ";
            p << int(rng() % (n + 1)) << " " << int(rng() % 7) - 3 << " roll";
        } else {
            int n = int(rng() % 4) + 1;
            for (int k = 0; k < n; ++k) p << num() << " ";
            p << int(rng() % (n + 2)) << (rng() % 2 ? " index" : " copy");
        }
        p << " } stopped { (err) = } if count { = } repeat (--) =\n";
    }
    return p.str();
}
}  // namespace

TEST(PsDifferential, IntegerProgramsMatchGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    const std::string program = random_program(20261214, 600);
    const std::string path = testing::TempDir() + "/ps_differential.ps";
    std::ofstream(path) << program;
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path + "' 2>&1";
    FILE* gs = popen(cmd.c_str(), "r");
    ASSERT_NE(gs, nullptr);
    std::string expected;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) expected.append(buf, n);
    pclose(gs);
    PsRun ours = ps_TestRun(program);
    ASSERT_EQ(ours.error, 0);
    // Compare statement by statement for a readable failure.
    std::istringstream a(ours.out), b(expected), src(program);
    std::string la, lb, stmt;
    int line = 0;
    std::string block_a, block_b;
    while (true) {
        bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) break;
        ASSERT_EQ(ga, gb) << "output lengths differ at line " << line;
        if (la == "--" && lb == "--") {
            std::getline(src, stmt);
            ASSERT_EQ(block_a, block_b) << "statement: " << stmt;
            block_a.clear();
            block_b.clear();
            continue;
        }
        block_a += la + "\n";
        block_b += lb + "\n";
        ++line;
    }
}
