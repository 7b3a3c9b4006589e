// The corpus of real producers (tools/eps_corpus.sh: gnuplot, graphviz,
// groff with ps2eps and with hdtbl, enscript, a2ps, cairo, pdftops,
// ImageMagick, pnmtops, Ghostscript's eps2write and ps2write, a Type 1
// font program, and Illustrator-era files): every file imports without an
// error, and matches Ghostscript's marks with images left out (images are
// not imported): the bounding box, text included, within a point; every
// string Ghostscript shows is in the import, its glyphs' bounds within a
// point of Ghostscript's; and the shapes without the text at 72 dpi
// within a few pixels (see ps_CompareNear).  Text in a font whose
// encrypted program could not be read would be left out, with its
// notice, and compared without text.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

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

// Ghostscript without images: each paints nothing (inside a gsave on the
// null device) and consumes what it would.
const char* const kNoImages =
    "/_quiet { gsave nulldevice systemdict exch get exec grestore } bind def "
    "/image { /image _quiet } bind def /imagemask { /imagemask _quiet } bind def "
    "/colorimage { /colorimage _quiet } bind def ";

// Ghostscript without text either: show still moves the current point,
// as the import's show does.
const char* const kNoText =
    "/show { dup stringwidth 3 -1 roll /show _quiet rmoveto } bind def "
    "/ashow { /ashow _quiet } bind def /widthshow { /widthshow _quiet } bind def "
    "/awidthshow { /awidthshow _quiet } bind def /kshow { /kshow _quiet } bind def "
    "/xshow { /xshow _quiet } bind def /yshow { /yshow _quiet } bind def /xyshow { /xyshow _quiet } bind def "
    "/glyphshow { /glyphshow _quiet } bind def ";

// Ghostscript saying where its text goes: before each string is shown
// (show, and xshow, yshow and xyshow, whose widths are the font's in the
// files here), a line "TEXTBOX x0 y0 x1 y1 (string)" with the box of the
// string's glyph outlines in default user space (points, y up).
const char* const kTextBoxes =
    "/_tbd 16 dict def "
    "/_tb { _tbd begin /s exch def gsave currentpoint newpath moveto s false charpath flattenpath "
    "{ pathbbox } stopped not { /y1 exch def /x1 exch def /y0 exch def /x0 exch def /dm matrix defaultmatrix def "
    "/X0 1e9 def /Y0 1e9 def /X1 -1e9 def /Y1 -1e9 def [x0 y0 x1 y0 x0 y1 x1 y1] /c exch def "
    "0 2 6 { /i exch def c i get c i 1 add get transform dm itransform "
    "dup Y0 lt { dup /Y0 exch def } if dup Y1 gt { dup /Y1 exch def } if pop "
    "dup X0 lt { dup /X0 exch def } if dup X1 gt { dup /X1 exch def } if pop } for "
    "(TEXTBOX ) print X0 =only ( ) print Y0 =only ( ) print X1 =only ( ) print Y1 =only ( ) print "
    "s == } if grestore end } bind def "
    "/show { dup _tb systemdict /show get exec } bind def "
    "/xshow { 1 index _tb systemdict /xshow get exec } bind def "
    "/yshow { 1 index _tb systemdict /yshow get exec } bind def "
    "/xyshow { 1 index _tb systemdict /xyshow get exec } bind def ";

// Our import with its text left out: show and its kin only move the
// current point, after the file's first line (for the pictures, which
// compare the shapes: the painters draw small glyphs too differently).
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

std::string gs_run(const std::string& device, const std::string& file, const std::string& before,
                   const std::string& extra = "") {
    return "gs -q -dSAFER -dBATCH -dNOPAUSE -dLastPage=1 -sDEVICE=" + device + " " + extra + " -c '" + before +
           "' -f '" + file + "'";
}

// Ghostscript's bounding box in its bbox device's output; false when it
// marks nothing.
bool gs_box(const std::string& out, double box[4]) {
    size_t at = out.find("%%HiResBoundingBox:");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2],
                       &box[3]) == 4 &&
           box[2] > box[0];
}

struct TextBox {
    double box[4];
    std::string text;
};

// The strings Ghostscript showed with ink, and their boxes.
std::vector<TextBox> gs_text_boxes(const std::string& out) {
    std::vector<TextBox> boxes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        TextBox t;
        int at = 0;
        if (std::sscanf(line.c_str(), "TEXTBOX %lf %lf %lf %lf %n", &t.box[0], &t.box[1], &t.box[2], &t.box[3], &at) !=
                4 ||
            !(t.box[2] > t.box[0] && t.box[3] > t.box[1]))
            continue;
        t.text = line.substr(size_t(at));
        boxes.push_back(t);
    }
    return boxes;
}

// The bounds of the imported fills that lie inside a string's box (grown
// by a point and a half): the string's glyphs, when they were imported
// (glyphs are filled; the ticks and lines beside labels are strokes).
bool shapes_inside(Ll2List* shapes, const double box[4], double out[4]) {
    out[0] = out[1] = HUGE_VAL;
    out[2] = out[3] = -HUGE_VAL;
    const double grow = 1.5;
    for (Ll2Node* n = shapes ? shapes->head : nullptr; n; n = n->next) {
        auto* o = static_cast<const DrawObject*>(n->data);
        if (o->attrs->render_attrs->line_paint.kind == PAINT_SOLID) continue;
        double b[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        ps_GrowByShape(o, b);
        if (b[0] < box[0] - grow || b[1] < box[1] - grow || b[2] > box[2] + grow || b[3] > box[3] + grow) continue;
        for (int k = 0; k < 2; ++k) out[k] = std::fmin(out[k], b[k]);
        for (int k = 2; k < 4; ++k) out[k] = std::fmax(out[k], b[k]);
    }
    return out[2] >= out[0];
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
    int count = 0, strings = 0, illustrator = 0, text_left_out = 0, type1_strings = 0, gs_writers = 0;
    while (std::getline(files, file)) {
        if (file.rfind("status=", 0) == 0 || file.empty()) continue;
        ++count;
        illustrator += file.find("/illustrator_") != std::string::npos;
        // Files with Type 1 font programs: pdftops's, Ghostscript's writers',
        // and one made of an installed font.
        const bool type1 = file.find("type1") != std::string::npos || file.find("/gs_") != std::string::npos;
        gs_writers += file.find("/gs_") != std::string::npos;
        SCOPED_TRACE(file);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        // The file as it is, text included.
        int error = -1;
        Ll2List* shapes = psi_ImportFile(file.c_str(), identity, &error);
        char detail[128] = "";
        const char* notice = psi_RunNotice(detail, sizeof detail);
        EXPECT_EQ(error, 0) << psi_ErrorName(error) << " " << detail;
        // Text in an encrypted font is left out on purpose, and said.
        const bool no_text = notice && std::strcmp(notice, "IMPORT1010") == 0;
        text_left_out += no_text;
        EXPECT_TRUE(notice == nullptr || no_text || std::strcmp(notice, "IMPORT1009") == 0) << notice << " " << detail;
        // Ghostscript's marks without images (and without text where ours
        // has none), and the boxes of the strings it shows.
        std::string gs_out = ps_RunCommand(
            gs_run("bbox", file, std::string(kNoImages) + (no_text ? kNoText : kTextBoxes)) + " 2>&1");
        double gs[4] = {0, 0, 0, 0}, ours[4];
        bool gs_marks = gs_box(gs_out, gs);
        bool our_marks = ps_ShapesBox(shapes, ours);
        EXPECT_EQ(our_marks, gs_marks) << gs_out;
        if (gs_marks && our_marks) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], gs[k], 1.0) << "bounding box side " << k;
        }
        // Each string Ghostscript shows is in the import: glyphs whose
        // bounds are those of Ghostscript's within a point.
        for (const TextBox& t : gs_text_boxes(gs_out)) {
            ++strings;
            type1_strings += type1;
            double got[4];
            bool found = shapes_inside(shapes, t.box, got);
            EXPECT_TRUE(found) << "the text " << t.text << " is missing";
            if (!found) continue;
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], t.box[k], 1.0) << "the text " << t.text << ", side " << k;
        }
        psi_DiscardObjects(shapes);
        if (!gs_marks) continue;
        // The pictures, text and images left out on both sides.
        Ll2List* bare = psi_ImportFile(without_text(file).c_str(), identity, &error);
        EXPECT_EQ(error, 0) << psi_ErrorName(error);
        std::string bbox_out = ps_RunCommand(gs_run("bbox", file, std::string(kNoImages) + kNoText) + " 2>&1");
        double box[4];
        if (gs_box(bbox_out, box) && ps_ShapesBox(bare, ours)) {
            // Both pictures of the box's area, a point of margin around.
            int w = int(std::ceil(box[2] - box[0])) + 2, h = int(std::ceil(box[3] - box[1])) + 2;
            double dx = 1 - std::floor(box[0]), dy = 1 - std::floor(box[1]);
            std::string png = dir + "/gs.png";
            // Colours converted as the language defines them (the import's
            // CMYK), not through Ghostscript's colour profiles.
            std::string shift = "-dUseFastColor -g" + std::to_string(w) + "x" + std::to_string(h) + " -r72 -dFIXEDMEDIA -sOutputFile='" + png +
                                "' -c '<< /Install { " + std::to_string(dx) + " " + std::to_string(dy) +
                                " translate } >> setpagedevice'";
            std::system((gs_run("png16m", file, std::string(kNoImages) + kNoText, shift) + " > /dev/null 2>&1").c_str());
            GlxImage* img = ps_RenderShapes(bare, w, h, dx, dy);
            GlxImage* ref = glx_ImageLoadFile(png.c_str());
            EXPECT_NE(img, nullptr);
            EXPECT_NE(ref, nullptr) << png;
            if (img && ref) {
                long differ = ps_CompareNear(img, ref, 64), inked = ps_InkedPixels(ref);
                std::printf("%s: %ld of %ld inked pixels differ\n", file.c_str(), differ, inked);
                EXPECT_LE(differ, 50 + inked / 50) << inked << " inked";
                if (differ > 50 + inked / 50) {
                    std::string base = file.substr(0, file.rfind('.'));
                    glx_ImageWritePNG(img, (base + "_ours.png").c_str());
                }
            }
            if (img) glx_ImageDestroy(img);
            if (ref) glx_ImageDestroy(ref);
        }
        psi_DiscardObjects(bare);
    }
    EXPECT_GE(count, 1);
    std::printf("%d files, %d strings of text compared\n", count, strings);
    // What the corpus is for: files of the Illustrator era, both of
    // Ghostscript's writers, text (gnuplot's labels among it), and text in
    // Type 1 font programs, whose glyphs are drawn from their charstrings
    // (none of these files has its text left out).
    EXPECT_EQ(illustrator, 2);
    EXPECT_EQ(gs_writers, 7);
    EXPECT_EQ(text_left_out, 0);
    EXPECT_GE(type1_strings, 10);
    EXPECT_GE(strings, 40);
}
