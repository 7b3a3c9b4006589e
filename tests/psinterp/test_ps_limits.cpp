// Limits sized by the file: a large plot (a gnuplot pm3d surface of more
// than 100,000 filled quadrilaterals) imports whole, while an endless loop
// in a large file still ends at the limits its size allows.
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/ll2.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"
#include "resource/res.h"

namespace {
void start() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        res_init();
        psi_Init(+[]() -> const char* {
            static std::string dir = ps_TestLocaleDir();
            return dir.c_str();
        });
        ASSERT_EQ(psi_Start(nullptr), 0);
        done = true;
    }
}
}  // namespace

TEST(PsLimits, SizedByTheFileAndCappedByTheMachine) {
    PsLimits base;
    ps_LimitsDefault(&base);
    const uint64_t gb = uint64_t(1) << 30;
    struct Case {
        uint64_t file, machine;
        uint64_t operations;
        uint32_t shapes;
        size_t memory;
    } cases[] = {
        // Small files keep the base limits.
        {4096, 8 * gb, base.operations, base.shapes, base.memory},
        // A 2.5 MB surface: more shapes than the base allows.
        {2500000, 8 * gb, base.operations, 312500, base.memory},
        // 50 MB: ten operations a byte, the memory by the file, the shapes
        // capped by the machine (an eighth of it at 1 KB a shape).
        {50000000, 8 * gb, 500000000, 1048576, 200000000},
        // A small machine caps shapes and memory at an eighth of it.
        {50000000, gb, 500000000, 131072, 134217728},
    };
    for (const Case& c : cases) {
        PsLimits l = base;
        ps_LimitsForFile(&l, c.file, c.machine);
        EXPECT_EQ(l.operations, c.operations) << c.file;
        EXPECT_EQ(l.shapes, c.shapes) << c.file;
        EXPECT_EQ(l.memory, c.memory) << c.file;
        EXPECT_LE(l.millis, 120000u);
        EXPECT_EQ(l.operand_depth, base.operand_depth);
    }
    // Limits are only ever raised.
    PsLimits big = base;
    big.operations = uint64_t(1) << 40;
    ps_LimitsForFile(&big, 100, 8 * gb);
    EXPECT_EQ(big.operations, uint64_t(1) << 40);
}

TEST(PsLimits, LargeSurfaceImportsWhole) {
    start();
    // A pm3d surface as gnuplot writes it: one filled quadrilateral per
    // cell under 0.05, its colour set before it.
    const int cols = 400, rows = 260;
    std::ostringstream f;
    f << "%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 50 50 410 262\n%%EndComments\n"
         "/gnudict 256 dict def gnudict begin\n/N {newpath moveto} bind def\n/C {setrgbcolor} bind def\n"
         "/h {rlineto rlineto rlineto gsave closepath fill grestore} bind def\nend\n%%EndProlog\n"
         "gnudict begin gsave 50 50 translate 0.05 0.05 scale\n";
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            f << (x % 10) / 10.0 << " " << (y % 10) / 10.0 << " 0.5 C 18 0 0 16 -18 0 " << x * 18 << " " << y * 16
              << " N h\n";
    f << "grestore end showpage\n%%EOF\n";
    std::string path = testing::TempDir() + "/pm3d_large.eps";
    std::ofstream(path, std::ios::binary) << f.str();
    const PsLimits before = ps_limits;
    // The shapes and operations are what is measured here, not the time
    // (a loaded machine under the sanitizers may take half a minute).
    ps_limits.millis = 600000;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    int error = -1;
    Ll2List* list = psi_ImportFile(path.c_str(), identity, &error);
    ps_limits.millis = before.millis;
    EXPECT_EQ(error, 0) << psi_ErrorName(error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, cols * rows);
    psi_DiscardObjects(list);
    // The run's limits were the file's; the base ones are back.
    EXPECT_EQ(ps_limits.shapes, before.shapes);
    EXPECT_EQ(ps_limits.operations, before.operations);
}

TEST(PsLimits, EndlessLoopInALargeFileStillEnds) {
    start();
    // A megabyte of comments, then a loop that never ends: the file's
    // size buys it ten million operations and no more.
    std::string path = testing::TempDir() + "/large_loop.eps";
    {
        std::ofstream out(path, std::ios::binary);
        out << "%!PS-Adobe-3.0 EPSF-3.0\n";
        std::string line(99, 'x');
        for (int i = 0; i < 10000; ++i) out << "%" << line << "\n";
        out << "0 0 moveto 10 10 lineto stroke { 1 pop } loop\n";
    }
    const PsLimits saved = ps_limits;
    ps_limits.operations = 100000;
    auto t0 = std::chrono::steady_clock::now();
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    int error = 0;
    Ll2List* list = psi_ImportFile(path.c_str(), identity, &error);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ps_limits = saved;
    EXPECT_EQ(error, PSERR_EXECLIMIT);
    EXPECT_EQ(psi_ErrorIsLimit(error), 1);
    EXPECT_LT(secs, 30.0);
    psi_DiscardObjects(list);
}
