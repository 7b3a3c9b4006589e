// The corpus of real producers (tools/eps_corpus.sh: gnuplot, graphviz,
// groff with ps2eps, enscript, a2ps, cairo, pdftops, ImageMagick,
// pnmtops): every file imports without an error, and its shapes match
// Ghostscript's marks with text and images left out on both sides (images
// are not imported; text, imported as glyph outlines, is compared with
// Ghostscript's in the shell's import test): the bounding box within a
// point, the picture at 72 dpi within a few pixels (see ps_CompareNear).
#include <fstream>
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

// Ghostscript without text and images: each paints nothing (inside a
// gsave on the null device) and consumes what it would; show still moves
// the current point, as the import's show does.
const char* const kNoTextNoImages =
    "/_quiet { gsave nulldevice systemdict exch get exec grestore } bind def "
    "/show { dup stringwidth 3 -1 roll /show _quiet rmoveto } bind def "
    "/ashow { /ashow _quiet } bind def /widthshow { /widthshow _quiet } bind def "
    "/awidthshow { /awidthshow _quiet } bind def /kshow { /kshow _quiet } bind def "
    "/xshow { /xshow _quiet } bind def /yshow { /yshow _quiet } bind def /xyshow { /xyshow _quiet } bind def "
    "/glyphshow { /glyphshow _quiet } bind def /image { /image _quiet } bind def "
    "/imagemask { /imagemask _quiet } bind def /colorimage { /colorimage _quiet } bind def";

// The same file for our import with its text left out: show and its kin
// only move the current point, after the file's first line.
std::string without_text(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string first, rest;
    std::getline(in, first);
    std::stringstream ss;
    ss << in.rdbuf();
    rest = ss.str();
    std::string out = file + ".notext";
    std::ofstream(out, std::ios::binary)
        << first << "\n"
        << "/show { { currentpoint } stopped { pop } { pop pop stringwidth rmoveto } ifelse } def "
           "/ashow { pop pop pop } def /widthshow { pop pop pop pop } def /awidthshow { 6 { pop } repeat } def "
           "/kshow { pop pop } def /xshow { pop pop } def /yshow { pop pop } def /xyshow { pop pop } def "
           "/charpath { pop pop } def\n"
        << rest;
    return out;
}

std::string gs_filtered(const std::string& device, const std::string& file, const std::string& extra) {
    return "gs -q -dSAFER -dBATCH -dNOPAUSE -dLastPage=1 -sDEVICE=" + device + " " + extra + " -c '" +
           kNoTextNoImages + "' -f '" + file + "'";
}

std::string corpus_dir() {
    return testing::TempDir() + "/eps_corpus";
}
}  // namespace

TEST(EpsCorpus, EveryFileImportsAndMatchesGhostscript) {
    if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
    start();
    const std::string dir = corpus_dir();
    std::string script = std::string(KV_SOURCE_DIR_TEXT) + "/tools/eps_corpus.sh";
    std::string listing = ps_RunCommand("'" + script + "' '" + dir + "'; echo status=$?");
    ASSERT_NE(listing.find("status=0"), std::string::npos) << listing;
    std::istringstream files(listing);
    std::string file;
    int count = 0;
    while (std::getline(files, file)) {
        if (file.rfind("status=", 0) == 0 || file.empty()) continue;
        ++count;
        SCOPED_TRACE(file);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        int error = -1;
        Ll2List* shapes = psi_ImportFile(without_text(file).c_str(), identity, &error);
        char detail[128] = "";
        const char* notice = psi_RunNotice(detail, sizeof detail);
        EXPECT_EQ(error, 0) << psi_ErrorName(error) << " " << detail;
        EXPECT_TRUE(notice == nullptr || std::strcmp(notice, "IMPORT1009") == 0) << notice << " " << detail;
        // Ghostscript's marks without text and images.
        std::string bbox_out = ps_RunCommand(gs_filtered("bbox", file, "") + " 2>&1");
        double gs[4] = {0, 0, 0, 0}, ours[4];
        size_t at = bbox_out.find("%%HiResBoundingBox:");
        bool gs_marks = at != std::string::npos &&
                        std::sscanf(bbox_out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &gs[0], &gs[1],
                                    &gs[2], &gs[3]) == 4 &&
                        gs[2] > gs[0];
        bool our_marks = ps_ShapesBox(shapes, ours);
        EXPECT_EQ(our_marks, gs_marks) << bbox_out;
        if (gs_marks && our_marks) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], gs[k], 1.0) << "bounding box side " << k;
            // Both pictures of the box's area, a point of margin around.
            int w = int(std::ceil(gs[2] - gs[0])) + 2, h = int(std::ceil(gs[3] - gs[1])) + 2;
            double dx = 1 - std::floor(gs[0]), dy = 1 - std::floor(gs[1]);
            std::string png = dir + "/gs.png";
            std::string shift = "-g" + std::to_string(w) + "x" + std::to_string(h) + " -r72 -dFIXEDMEDIA -sOutputFile='" + png +
                                "' -c '<< /Install { " + std::to_string(dx) + " " + std::to_string(dy) +
                                " translate } >> setpagedevice'";
            std::system((gs_filtered("png16m", file, shift) + " > /dev/null 2>&1").c_str());
            GlxImage* img = ps_RenderShapes(shapes, w, h, dx, dy);
            GlxImage* ref = glx_ImageLoadFile(png.c_str());
            ASSERT_NE(img, nullptr);
            ASSERT_NE(ref, nullptr) << png;
            long differ = ps_CompareNear(img, ref, 64), inked = ps_InkedPixels(ref);
            std::printf("%s: %ld of %ld inked pixels differ\n", file.c_str(), differ, inked);
            EXPECT_LE(differ, 50 + inked / 50) << inked << " inked";
            if (differ > 50 + inked / 50) {
                std::string base = file.substr(0, file.rfind('.'));
                glx_ImageWritePNG(img, (base + "_ours.png").c_str());
            }
            glx_ImageDestroy(img);
            glx_ImageDestroy(ref);
        }
        psi_DiscardObjects(shapes);
    }
    EXPECT_GE(count, 1);
}
