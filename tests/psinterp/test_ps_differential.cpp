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

#include "core/ll2.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"

namespace {
// The shell exits with 0 only when it finds gs on the path, so a machine without Ghostscript skips
// these tests and does not fail them.
bool have_gs() { return std::system("command -v gs > /dev/null 2>&1") == 0; }

// Each statement becomes one line of program text, which lets the comparison read the source in
// step with the output. Values come from the generator by plain remainders, not library
// distributions, whose results differ between standard libraries.
std::string random_program(unsigned seed, int statements) {
    std::mt19937 rng(seed);
    // One draw in eight is zero, so idiv and mod also meet a zero divisor, and one in eight lies
    // in -2..2. The rest lie in -30000..30000, so the largest product is 900,000,000, below 2^31.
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
            // The roll count is drawn from 0..n and so never asks for more than the n numbers
            // pushed; the shift runs from -3 to 3. With n = 3, a statement may read "5 -7 12 3 -2
            // roll".
            int n = int(rng() % 4) + 1;
            for (int k = 0; k < n; ++k) p << num() << " ";
            p << int(rng() % (n + 1)) << " " << int(rng() % 7) - 3 << " roll";
        } else {
            // The argument runs from 0 to n + 1, past what the stack holds, so errors are compared
            // too. With n = 2, "index" can take 0 or 1 and "copy" 0 to 2, while 3 is too many for
            // both.
            int n = int(rng() % 4) + 1;
            for (int k = 0; k < n; ++k) p << num() << " ";
            p << int(rng() % (n + 2)) << (rng() % 2 ? " index" : " copy");
        }
        // An error prints "err", then whatever is left on the stack is printed from the top down,
        // so operands kept after a failure are compared as well. The "--" line closes the
        // statement's output, even when it printed nothing else.
        p << " } stopped { (err) = } if count { = } repeat (--) =\n";
    }
    return p.str();
}
}  // namespace

TEST(PsDifferential, IntegerProgramsMatchGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    const std::string program = random_program(20261214, 600);
    const std::string path = testing::TempDir() + "/ps_differential.ps";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Ghostscript opens it.
    std::ofstream(path) << program;
    // Without -dBATCH Ghostscript would wait at its prompt after the file. The banner is silenced
    // because all output is compared, and stderr is merged in so that a complaint shows up as a
    // difference.
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path + "' 2>&1";
    FILE* gs = popen(cmd.c_str(), "r");
    ASSERT_NE(gs, nullptr);
    std::string expected;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) expected.append(buf, n);
    pclose(gs);
    PsRun ours = ps_TestRun(program);
    // Errors of single statements are caught by their own `stopped`, so the run as a whole has to
    // end normally.
    ASSERT_EQ(ours.error, 0);
    // Compare statement by statement for a readable failure.
    std::istringstream a(ours.out), b(expected), src(program);
    std::string la, lb, stmt;
    int line = 0;
    std::string block_a, block_b;
    while (true) {
        // Both streams are read before either result is tested, so they advance together.
        bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) break;
        ASSERT_EQ(ga, gb) << "output lengths differ at line " << line;
        // A separator on one side only is added to its block as ordinary text, which makes the two
        // blocks differ.
        if (la == "--" && lb == "--") {
            std::getline(src, stmt);
            ASSERT_EQ(block_a, block_b) << "statement: " << stmt;
            block_a.clear();
            block_b.clear();
            continue;
        }
        block_a += la + "\n";
        block_b += lb + "\n";
        // Separators do not reach this point, so the number in the length message counts result
        // lines only.
        ++line;
    }
}

namespace {
// A random path under changing matrices; the program ends with the
// path's elements in device space (identity matrix from the start).
std::string random_path(std::mt19937& rng) {
    auto coord = [&] { return int(rng() % 200) - 100; };
    std::ostringstream p;
    // The matrix is reset so that a round inherits nothing from the one before, and the first
    // moveto supplies the current point that the relative operators need.
    p << "matrix setmatrix newpath " << coord() << " " << coord() << " moveto\n";
    int n = 5 + int(rng() % 20);
    for (int i = 0; i < n; ++i) {
        switch (rng() % 8) {
        case 0: p << coord() << " " << coord() << " lineto\n"; break;
        // The remainder keeps the sign of its left operand, so these offsets lie in -19..19.
        case 1: p << coord() % 20 << " " << coord() % 20 << " rlineto\n"; break;
        case 2:
            p << coord() << " " << coord() << " " << coord() << " " << coord() << " " << coord() << " " << coord()
              << " curveto\n";
            break;
        case 3: p << coord() % 9 << " " << coord() % 9 << " 3 4 " << coord() % 9 << " 2 rcurveto\n"; break;
        case 4: p << "closepath\n"; break;
        case 5: p << int(rng() % 360) << " rotate\n"; break;
        case 6: p << coord() % 30 << " " << coord() % 30 << " translate\n"; break;
        // Factors are 0.5 to 1.5 across and 0.25 to 1 up; none is zero, so the matrix stays
        // invertible.
        default: p << (1 + rng() % 3) * 0.5 << " " << (1 + rng() % 4) * 0.25 << " scale\n"; break;
        }
    }
    return p.str();
}

// Each line becomes its letter's character code followed by its numbers, so "L3 4" gives {76, 3,
// 4} and "Z" gives {90}. Comparing numbers avoids differences in how the two sides print reals.
std::vector<std::vector<double>> parse_elements(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream l(line.substr(1));
        std::vector<double> e = {double(line[0])};
        double v;
        while (l >> v) e.push_back(v);
        out.push_back(e);
    }
    return out;
}
}  // namespace

TEST(PsDifferential, PathsUnderMatricesMatchGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    ASSERT_EQ(dr_Init(), 0);
    std::mt19937 rng(1214);
    // The matrix is reset first so that pathforall reports device points. It pushes y above x,
    // hence the exch before printing. For a curve, "6 -2 roll" lifts x1 y1 to the top, and "4 -2
    // roll" then lifts x2 y2 above the end point.
    const char* dump =
        "matrix setmatrix { (M) print exch =only ( ) print =only (\\n) print } "
        "{ (L) print exch =only ( ) print =only (\\n) print } "
        "{ (C) print 6 -2 roll exch =only ( ) print =only ( ) print 4 -2 roll exch =only ( ) print =only ( ) print "
        "exch =only ( ) print =only (\\n) print } { (Z\\n) print } pathforall\n";
    for (int round = 0; round < 40; ++round) {
        std::string path = random_path(rng);
        std::string file = testing::TempDir() + "/ps_paths.ps";
        std::ofstream(file) << path << dump;
        FILE* gs = popen(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + file + "' 2>&1").c_str(), "r");
        ASSERT_NE(gs, nullptr);
        std::string expected;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) expected.append(buf, n);
        pclose(gs);
        // Ours: the path captured by a stroke under the identity base.
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        // The capture must be open before the program runs, and its list is fetched before the
        // capture is forgotten; the list is then this test's to discard.
        ps_GraphicsReset();
        ps_BeginShapeCapture(identity);
        PsRun r = ps_TestRun(path + " stroke");
        Ll2List* list = ps_CapturedShapes();
        ps_ForgetCapture();
        ASSERT_EQ(r.error, 0) << path;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 1) << path;
        auto* o = static_cast<DrawObject*>(list->head->data);
        const PathRecord* pr = static_cast<PathKindData*>(o->kind_data)->path;
        std::ostringstream ours;
        for (uint32_t i = 0; i < pr->length; ++i) {
            const PathElement& e = pr->elements[i];
            if (e.type == 1) ours << "M" << e.x << " " << e.y << "\n";
            else if (e.type == 2) ours << "L" << e.x << " " << e.y << "\n";
            else if (e.type == 3)
                ours << "C" << e.x1 << " " << e.y1 << " " << e.x2 << " " << e.y2 << " " << e.x << " " << e.y << "\n";
            else ours << "Z\n";
        }
        // The path record belongs to the captured object, so its text is built before the objects
        // are discarded.
        psi_DiscardObjects(list);
        auto a = parse_elements(ours.str()), b = parse_elements(expected);
        ASSERT_EQ(a.size(), b.size()) << path << "ours:\n" << ours.str() << "gs:\n" << expected;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].size(), b[i].size()) << path;
            EXPECT_EQ(a[i][0], b[i][0]) << path;
            // Both sides went through rounded decimal text, so coordinates match only within a
            // tolerance; index 0 is the letter code and is compared exactly above.
            for (size_t k = 1; k < a[i].size(); ++k) EXPECT_NEAR(a[i][k], b[i][k], 0.02) << path << " element " << i;
        }
    }
}
