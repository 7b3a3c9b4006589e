// Clipping: shapes painted under `clip`, `eoclip` and `rectclip` are cut
// to the clip before they are captured, `gsave`/`grestore` and `initclip`
// bring the earlier clip back, and a plot's hatched box (the way gnuplot
// draws pattern fills: a clip to the box, then long lines across it)
// looks as Ghostscript draws it.
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "drawing/vr_vrect.h"
#include "ps_render.h"
#include "ps_test.h"
#include "resource/res.h"

namespace {
bool have_gs() { return std::system("command -v gs > /dev/null 2>&1") == 0; }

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

std::string write_file(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Imports under the identity base (page coordinates).
Ll2List* import_page(const std::string& path, int* error) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    return psi_ImportFile(path.c_str(), identity, error);
}

// A plot in gnuplot's manner: everything under 0.05, a frame, a hatched
// box clipped to itself, a ring clipped with eoclip, a rectclip, nested
// clips, and marks after each grestore that must not be clipped.
const char* const kHatchPlot =
    "%!PS-Adobe-2.0 EPSF-2.0\n"
    "%%BoundingBox: 0 0 240 160\n"
    "%%EndComments\n"
    "/M { moveto } bind def /L { lineto } bind def /V { rlineto } bind def\n"
    "/Rec { newpath 4 2 roll M 1 index 0 V 0 exch V neg 0 V closepath } bind def\n"
    "gsave 0.05 0.05 scale 10 setlinewidth 1 setlinejoin 1 setlinecap\n"
    "400 400 M 4000 0 V 0 2400 V -4000 0 V closepath stroke\n"
    // The hatched box.
    "gsave 800 600 1400 1000 Rec gsave 1 setgray fill grestore clip newpath 0 0 1 setrgbcolor\n"
    "-1000 120 2400 { 800 add 600 M 1000 1000 V } for stroke grestore\n"
    // Not clipped any more.
    "1 0 0 setrgbcolor 600 2600 M 2600 2300 L stroke\n"
    // A ring: two circles under eoclip, a filled box across it.
    "gsave newpath 3400 1300 600 0 360 arc closepath 3400 1300 300 0 360 arc closepath eoclip newpath\n"
    "0 0.6 0 setrgbcolor 2600 1100 1600 400 Rec fill grestore\n"
    // rectclip, then a second clip: a circle inside it (the common part).
    "gsave 2500 500 600 500 rectclip newpath 2500 750 400 0 360 arc clip newpath\n"
    "0.5 0 0.5 setrgbcolor 2000 400 1400 800 Rec fill 40 setlinewidth 1900 450 M 3300 1050 L stroke grestore\n"
    "20 setlinewidth 0 setgray 4200 200 M 4600 3000 L stroke\n"
    "grestore showpage\n";
}  // namespace

TEST(PsClip, ShapesAreCutToTheClip) {
    start();
    struct Case {
        const char* program;
        int shapes;
        double box[4];   // of the captured points (strokes: their centre lines)
    } cases[] = {
        // Wholly outside: nothing captured; the path still ends.
        {"0 0 10 10 rectclip 20 20 moveto 30 30 lineto stroke 12 12 moveto 15 15 lineto stroke", 0, {0, 0, 0, 0}},
        // grestore and initclip bring the whole page back.
        {"gsave 0 0 10 10 rectclip grestore 20 20 moveto 30 30 lineto stroke", 1, {20, 20, 30, 30}},
        {"0 0 10 10 rectclip initclip 20 20 moveto 30 30 lineto stroke", 1, {20, 20, 30, 30}},
        {"save 0 0 10 10 rectclip restore 20 20 moveto 30 30 lineto stroke", 1, {20, 20, 30, 30}},
        // A line across the clip keeps its inside piece and stays a line.
        {"0 0 10 10 rectclip -5 -5 moveto 20 20 lineto stroke", 1, {0, 0, 10, 10}},
        // A fill is cut to the common area.
        {"newpath 0 0 moveto 0 10 lineto 10 10 lineto 10 0 lineto closepath clip newpath 5 5 20 20 rectfill", 1,
         {5, 5, 10, 10}},
        // Two clips: their common part.
        {"0 0 10 10 rectclip 5 5 10 10 rectclip 0 0 20 20 rectfill", 1, {5, 5, 10, 10}},
        // eoclip of two nested squares: the frame between them.
        {"newpath 0 0 moveto 40 0 lineto 40 40 lineto 0 40 lineto closepath 10 10 moveto 30 10 lineto "
         "30 30 lineto 10 30 lineto closepath eoclip newpath 15 15 10 10 rectfill 35 35 10 10 rectfill",
         1, {35, 35, 40, 40}},
        // clippath makes the clip the current path.
        {"2 3 4 5 rectclip clippath fill", 1, {2, 3, 6, 8}},
        // An empty clip shows nothing.
        {"newpath clip 0 0 10 10 rectfill", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string path = write_file("clip_case.ps", std::string("%!PS\n") + c.program + "\n");
        int error = -1;
        Ll2List* shapes = import_page(path, &error);
        EXPECT_EQ(error, 0) << c.program;
        ASSERT_NE(shapes, nullptr);
        EXPECT_EQ(shapes->count, c.shapes) << c.program;
        if (shapes->count > 0 && c.shapes > 0) {
            double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (Ll2Node* n = shapes->head; n; n = n->next) {
                const PathRecord* pr = static_cast<PathKindData*>(static_cast<DrawObject*>(n->data)->kind_data)->path;
                for (uint32_t i = 0; i < pr->length; ++i) {
                    if (pr->elements[i].type == PATH_CLOSEPATH) continue;
                    box[0] = std::fmin(box[0], pr->elements[i].x);
                    box[1] = std::fmin(box[1], pr->elements[i].y);
                    box[2] = std::fmax(box[2], pr->elements[i].x);
                    box[3] = std::fmax(box[3], pr->elements[i].y);
                }
            }
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], 0.01) << c.program << " side " << k;
        }
        psi_DiscardObjects(shapes);
    }
}

TEST(PsClip, HatchedPlotMatchesGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    start();
    std::string path = write_file("clip_hatch.eps", kHatchPlot);
    int error = -1;
    Ll2List* shapes = import_page(path, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(shapes, nullptr);
    double ours[4], gs[4];
    ASSERT_TRUE(ps_ShapesBox(shapes, ours));
    ASSERT_TRUE(ps_GsBoundingBox(path, gs));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], gs[k], 1.0) << "bounding box side " << k;
    std::string png = testing::TempDir() + "/clip_hatch.png";
    ASSERT_TRUE(ps_GsRender(path, png, 240, 160));
    GlxImage* img = ps_RenderShapes(shapes, 240, 160);
    ASSERT_NE(img, nullptr);
    GlxImage* gs_img = glx_ImageLoadFile(png.c_str());
    ASSERT_NE(gs_img, nullptr);
    long differ = ps_CompareNear(img, gs_img, 64);
    glx_ImageDestroy(gs_img);
    if (differ > 40) {
        // Both pictures in the build folder, to look at.
        const char* b = std::getenv("KV_BUILD_DIR");
        std::string dir = b ? b : ".";
        glx_ImageWritePNG(img, (dir + "/clip_hatch_ours.png").c_str());
        std::system(("cp '" + png + "' '" + dir + "/clip_hatch_gs.png'").c_str());
    }
    glx_ImageDestroy(img);
    psi_DiscardObjects(shapes);
    // Measured: none to a few pixels where a clipped line's butt end meets
    // a slanted clip edge; a hatch spilled over its box puts its bounding
    // box 10 points off and differs by hundreds of pixels.
    EXPECT_GE(differ, 0);
    EXPECT_LE(differ, 40) << "pixels that differ from Ghostscript's";
}

TEST(PsText, StringWidthsMatchGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    start();
    // Each case sets a font; the line drawn is as long as the string.
    struct Case {
        const char* font;
        const char* text;
    } cases[] = {
        {"/Helvetica findfont 12 scalefont setfont", "Hello, World"},
        {"/Helvetica-Bold findfont 14 scalefont setfont", "Wij 1999 (x)"},
        {"/Helvetica-Oblique findfont 9 scalefont setfont", "sin(x)*cos(y)"},
        {"/Times-Roman findfont 10 scalefont setfont", "The quick brown fox"},
        {"/Times-BoldItalic findfont 11 scalefont setfont", "AVATAR office"},
        {"/Courier findfont 10 scalefont setfont", "monospace"},
        {"/Helvetica 16 selectfont", "centred label"},
        {"/Times-Roman findfont [10 0 0 20 0 0] makefont setfont", "tall text"},
        {"/Helvetica findfont 10 scalefont setfont 0.05 0.05 scale /Helvetica findfont 200 scalefont setfont",
         "under a scale"},
        // The font is part of the graphics state: grestore and restore give
        // back the one that was current at gsave and save.
        {"/Helvetica findfont 12 scalefont setfont gsave /Times-Roman findfont 30 scalefont setfont grestore",
         "after grestore"},
        {"/Courier findfont 9 scalefont setfont save /Helvetica 40 selectfont restore", "after restore"},
        {"/Times-Roman findfont 11 scalefont setfont gsave gsave /Courier findfont 50 scalefont setfont grestore "
         "currentfont setfont grestore",
         "nested states"},
    };
    for (const Case& c : cases) {
        std::string measure = std::string(c.font) + " (" + c.text + ") stringwidth";
        std::string gs_file = write_file("width_gs.ps", "%!PS\n" + measure + " exch = =\n");
        std::string gs_out = ps_RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + gs_file + "' 2>&1");
        double gx = 0, gy = 0;
        ASSERT_EQ(std::sscanf(gs_out.c_str(), "%lf %lf", &gx, &gy), 2) << gs_out;
        // Ours: a line from the origin along the width vector (in the
        // same user space, so its page length is the width times the scale).
        std::string file =
            write_file("width_ours.ps", "%!PS\n" + measure + " 0 0 moveto rlineto 0.01 setlinewidth stroke\n");
        int error = -1;
        Ll2List* shapes = import_page(file, &error);
        ASSERT_EQ(error, 0) << c.font;
        ASSERT_NE(shapes, nullptr);
        ASSERT_EQ(shapes->count, 1) << c.font;
        const PathRecord* pr = static_cast<PathKindData*>(static_cast<DrawObject*>(shapes->head->data)->kind_data)->path;
        double scale = std::strstr(c.font, "0.05 scale") ? 0.05 : 1.0;
        double wx = pr->elements[pr->length - 1].x / scale, wy = pr->elements[pr->length - 1].y / scale;
        psi_DiscardObjects(shapes);
        // The same fonts' widths (URW's base 35 or their metric twins).
        EXPECT_NEAR(wx, gx, 0.01 * std::fabs(gx) + 0.05) << c.font << " (" << c.text << ")";
        EXPECT_NEAR(wy, gy, 0.05) << c.font << " (" << c.text << ")";
    }
}

TEST(PsClip, TangledClipsEndQuickly) {
    start();
    // Clips and fills of hundreds of random, self-crossing edges: exact
    // intersection work grows with every crossing of every pair of edges,
    // so such shapes are cut to the clip's bounding box instead, and the
    // run stays within its time.
    std::mt19937 rng(20261215);
    auto tangle = [&](int n) {
        std::ostringstream s;
        s << "newpath " << rng() % 400 << " " << rng() % 400 << " moveto\n";
        for (int i = 0; i < n; ++i) s << rng() % 400 << " " << rng() % 400 << " lineto\n";
        return s.str();
    };
    std::string program = "%!PS\n" + tangle(400) + "clip\n";
    for (int i = 0; i < 20; ++i) program += tangle(300) + (i % 2 ? "fill\n" : "eofill\n");
    program += tangle(300) + "eoclip " + tangle(300) + "fill\n";
    std::string path = write_file("clip_tangle.ps", program);
    auto t0 = std::chrono::steady_clock::now();
    int error = -1;
    Ll2List* shapes = import_page(path, &error);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(error, 0);
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->count, 21);
    EXPECT_LT(secs, 10.0);
    // Every shape stays inside the first clip's bounds.
    double box[4];
    ASSERT_TRUE(ps_ShapesBox(shapes, box));
    EXPECT_GE(box[0], 0);
    EXPECT_LE(box[2], 400);
    psi_DiscardObjects(shapes);
}
