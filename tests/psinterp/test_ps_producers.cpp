// What files of common producers need, against Ghostscript where it can
// serve as the reference: strings compared by value, the operators such
// files use (search, bitshift, packedarray, the matrix-operand forms of
// the transformations, ...), one white space consumed after a token so
// that `currentfile ... readline` reads the next line, and line widths
// as the page sees them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/ll2.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"

namespace {
bool have_gs() { return std::system("command -v gs > /dev/null 2>&1") == 0; }

std::string run_gs(const std::string& program, const char* device = "nullpage") {
    const std::string path = testing::TempDir() + "/ps_producers.ps";
    std::ofstream(path, std::ios::binary) << program;
    std::string cmd = std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=") + device + " '" + path + "' 2>&1";
    FILE* gs = popen(cmd.c_str(), "r");
    std::string out;
    if (!gs) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) out.append(buf, n);
    pclose(gs);
    return out;
}

// Prints what a statement leaves, the same way in both interpreters:
// strings raw, reals in thousandths, then a line end.
const char* const kPrologue =
    "/out { dup type /stringtype eq { print } { dup type /realtype eq { 1000 mul round cvi } if "
    "20 string cvs print } ifelse ( ) print } def\n";

const char* const kStatements[] = {
    "(abc) (abc) eq", "(abc) (abd) lt", "(abd) (abc) gt", "(abc) /abc eq", "(ab) (abc) le", "(abc) (ab) ne",
    "(hello world) (o w) search", "(hello) (xy) search", "(hello) () search", "(hello) (he) anchorsearch",
    "(hello) (el) anchorsearch", "1 3 bitshift", "-8 -1 bitshift", "1 30 bitshift", "255 -4 bitshift",
    "-1 -28 bitshift", "5 dict maxlength 5 ge", "[1 2] readonly length", "(x) readonly length",
    "1 2 3 3 packedarray length", "(a) (b) (c) 3 packedarray 1 get", "matrix 2 3 scale aload pop",
    "10 20 matrix translate aload pop", "90 matrix rotate aload pop", "1 2 [2 0 0 2 5 5] transform",
    "12 14 [2 0 0 2 5 5] itransform", "1 2 [2 0 0 2 5 5] dtransform", "4 6 [2 0 0 2 5 5] idtransform",
    "[2 0 0 4 10 20] matrix invertmatrix aload pop", "[0 1 -1 0 3 4] matrix invertmatrix aload pop",
    "(  12 abc) token", "(12\\r\\nx) token", "(/a%c\\n) token pop pop",
    // pdftops's text matrices; keys of any type (Illustrator's procedure
    // sets load procedures by number).
    "[1 0 0 1 5 6] [2 0 0 3 1 1] matrix concatmatrix aload pop", "[0 1 -1 0 0 0] [1 0 0 1 7 0] matrix concatmatrix aload pop",
    "5 dict begin 0 (zero) def 0 load end", "5 dict begin 2.5 7 def 2.5 load end", "(nosuchkeyhere) load",
};
}  // namespace

TEST(PsProducers, OperatorsAndComparisonsMatchGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    std::string program = kPrologue;
    for (const char* s : kStatements)
        program += std::string("{ ") + s + " } stopped { (err) out } if count { out } repeat (\\n) print\n";
    // Reading right after a token: the white space that ended it is gone.
    program += "currentfile 30 string readline\nhello world\npop print (\\n) print\n";
    program += "currentfile 5 string readstring\nabcde pop print (\\n) print\n";
    program += "currentfile 5 string readstring\r\nfghij pop print (\\n) print\n";
    program += "currentfile read\nX pop 20 string cvs print (\\n) print\n";
    const std::string expected = run_gs(program);
    PsRun ours = ps_TestRun(program);
    ASSERT_EQ(ours.error, 0);
    std::istringstream a(ours.out), b(expected);
    std::string la, lb;
    for (size_t i = 0; std::getline(b, lb); ++i) {
        ASSERT_TRUE(bool(std::getline(a, la))) << "missing line " << i;
        EXPECT_EQ(la, lb) << (i < sizeof kStatements / sizeof *kStatements ? kStatements[i] : "reading after a token");
    }
    EXPECT_FALSE(bool(std::getline(a, la))) << "extra output: " << la;
}

TEST(PsProducers, OperatorsWithoutAReference) {
    ps_TestSystem();
    struct Case {
        const char* program;
        const char* stack;
    } cases[] = {
        // The rest of a closed file does not run.
        {"1 currentfile closefile 2 3", "1"},
        {"gstate dup currentgstate pop setgstate 1", "1"},
        {"matrix defaultmatrix aload pop", "1.000000 0.000000 0.000000 1.000000 0.000000 0.000000"},
        {"[1 2 3] executeonly noaccess rcheck", "true"},
        // Integers are 32 bits wide here: what is shifted out is gone.
        {"1 31 bitshift 7 40 bitshift -1 -32 bitshift", "-2147483648 0 -1"},
        {"2 2 scale 3 4 dtransform", "6.000000 8.000000"},
        {"2 2 scale 6 8 idtransform", "3.000000 4.000000"},
        {"1 2 [1 0 0 1 0 0 0] transform", "1 2 [1 0 0 1 0 0 0]"},
        {"1 2 [0 0 0 0 0 0] itransform", "1 2 [0 0 0 0 0 0]"},
    };
    for (const Case& c : cases) {
        ps_GraphicsReset();
        EXPECT_EQ(ps_TestRun(c.program).stack, c.stack) << c.program;
    }
    ps_GraphicsReset();
}

TEST(PsProducers, LineWidthsMatchGhostscriptsBoundingBox) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    static const int drawing = dr_Init();   // the path objects' kind
    ASSERT_EQ(drawing, 0);
    // A horizontal line with butt caps is exactly as high on the page as
    // the captured width: gnuplot draws under 0.05, graphviz under 1.
    const char* cases[] = {
        "0.05 0.05 scale 200 setlinewidth 2000 4000 moveto 4000 4000 lineto stroke",
        "4 4 scale 2.5 setlinewidth 10 50 moveto 40 50 lineto stroke",
        "2 2 scale 30 rotate 0.5 setlinewidth 20 60 moveto 60 60 lineto -30 rotate stroke",
    };
    for (const char* c : cases) {
        std::string bbox = run_gs(std::string(c) + " showpage\n", "bbox");
        size_t at = bbox.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << bbox;
        double x0, y0, x1, y1;
        ASSERT_EQ(std::sscanf(bbox.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
        // The width the capture keeps.
        const float base[6] = {1, 0, 0, 1, 0, 0};
        ps_GraphicsReset();
        ps_BeginShapeCapture(base);
        ASSERT_EQ(ps_TestRun(c).error, 0);
        Ll2List* list = ps_CapturedShapes();
        ps_ForgetCapture();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 1);
        auto* o = static_cast<DrawObject*>(list->head->data);
        float width = o->attrs->render_attrs->line_width;
        psi_DiscardObjects(list);
        // The last case's line is rotated: its page height is the width
        // projected; the first two are horizontal.
        double height = y1 - y0;
        if (std::strstr(c, "rotate") == nullptr) {
            EXPECT_NEAR(width, height, 0.05) << c;
        } else {
            EXPECT_NEAR(width, 1.0, 0.01) << c;
        }
    }
}
