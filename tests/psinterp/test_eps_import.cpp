// EPS files through the interpreter with the real "EPS_SHAPES" prologue:
// the shapes captured from small files of the kind plotting tools write,
// a file that fails half-way, a runaway file, hostile file names, and
// runs that cannot change what later runs see.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/ll2.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"
#include "resource/res.h"

namespace {
void start() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        res_init();   // the shell's start-up does this in the program
        psi_Init(+[]() -> const char* {
            static std::string dir = ps_TestLocaleDir();
            return dir.c_str();
        });
        ASSERT_EQ(psi_Start(nullptr), 0) << "the prologue of " << ps_TestLocaleDir() << "/dorozede.vr";
        done = true;
    }
}

std::string write_file(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string rgb(const Paint& p) {
    if (p.kind == PAINT_HOLLOW) return "hollow";
    std::ostringstream c;
    c << int(p.u.color.c.bytes[1]) << "," << int(p.u.color.c.bytes[2]) << "," << int(p.u.color.c.bytes[3]);
    return c.str();
}

std::string points(const PathRecord* path) {
    std::ostringstream s;
    for (uint32_t i = 0; i < path->length; ++i) {
        const PathElement& e = path->elements[i];
        s << (e.type == 1 ? "M" : e.type == 2 ? "L" : e.type == 3 ? "C" : "Z") << e.x << "," << e.y << " ";
    }
    return s.str();
}

struct Shape {
    std::string line, fill, path;
    float width;
    int rule;
};

std::vector<Shape> import(const std::string& path, int* error, float height = 100) {
    const float base[6] = {1, 0, 0, -1, 0, height};
    Ll2List* list = psi_ImportFile(path.c_str(), base, error);
    std::vector<Shape> out;
    if (!list) return out;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        const RenderAttrs* ra = o->attrs->render_attrs;
        out.push_back({rgb(ra->line_paint), rgb(ra->fill_paint), points(static_cast<PathKindData*>(o->kind_data)->path),
                       ra->line_width, ra->fill_rule});
    }
    psi_DiscardObjects(list);
    return out;
}

const char* kPlot =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 200 100\n"
    "%%EndComments\n"
    "/languagelevel where { pop languagelevel } { 1 } ifelse 2 ge { << /PageSize [200 100] >> setpagedevice } if\n"
    "/plotdict 20 dict def plotdict begin\n"
    "/M { moveto } bind def /L { lineto } bind def\n"
    "/Box { 4 2 roll M 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } bind def\n"
    "end\n"
    "%%EndProlog\n"
    "save plotdict begin\n"
    "/Helvetica findfont 12 scalefont setfont 10 10 M (label) show (x) stringwidth pop pop\n"
    "0 0 1 0 setcmykcolor\n"
    "newpath 10 10 M 50 10 L 50 50 L closepath fill\n"
    "1 0 0 setrgbcolor 2 setlinewidth [3 3] 0 setdash\n"
    "newpath 0 0 M 100 100 L stroke\n"
    "20 20 30 40 rectfill\n"
    "0.5 0.5 1 sethsbcolor 0 0 10 0 360 arc fill\n"
    "gsave 4 4 8 [4 0 0 4 0 0] { <ff00ff00> } image grestore\n"
    "2 2 1 [2 0 0 2 0 0] { currentfile 1 string readhexstring pop } image\n"
    "c0c0\n"
    "clippath 0 0 5 5 Box eoclip newpath\n"
    "/DeviceCMYK setcolorspace 0 1 0 0 setcolor 0 0 5 5 Box eofill\n"
    "end restore showpage\n"
    "%%EOF\n";
}  // namespace

TEST(EpsImport, ShapesOfAPlotBecomeDrawingObjects) {
    start();
    int error = -1;
    auto shapes = import(write_file("plot.eps", kPlot), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(shapes.size(), 6u);
    // The text "label": its glyphs' outlines filled in the colour then
    // current, one closed contour or more a glyph.
    EXPECT_EQ(shapes[0].fill, "0,0,0");
    EXPECT_EQ(shapes[0].line, "hollow");
    EXPECT_GE(std::count(shapes[0].path.begin(), shapes[0].path.end(), 'Z'), 5);
    shapes.erase(shapes.begin());
    EXPECT_EQ(shapes[0].fill, "255,255,0");
    EXPECT_EQ(shapes[0].line, "hollow");
    EXPECT_EQ(shapes[0].rule, 0);
    EXPECT_EQ(shapes[0].path, "M10,90 L50,90 L50,50 Z10,90 ");
    EXPECT_EQ(shapes[1].line, "255,0,0");
    EXPECT_EQ(shapes[1].fill, "hollow");
    EXPECT_EQ(shapes[1].width, 2.0f);
    EXPECT_EQ(shapes[1].path, "M0,100 L100,0 ");
    EXPECT_EQ(shapes[2].fill, "255,0,0");
    EXPECT_EQ(shapes[2].path, "M20,80 L50,80 L50,40 L20,40 Z20,80 ");
    EXPECT_EQ(shapes[3].fill, "127,255,255");
    EXPECT_EQ(std::count(shapes[3].path.begin(), shapes[3].path.end(), 'C'), 4);
    EXPECT_EQ(shapes[4].fill, "255,0,255");
    EXPECT_EQ(shapes[4].rule, 1);
}

TEST(EpsImport, FailuresKeepTheShapesBeforeThem) {
    start();
    struct F {
        const char* text;
        size_t shapes;
        int error;
    } cases[] = {
        {"0 0 moveto 10 10 lineto stroke nosuchop 5 5 moveto 6 6 lineto stroke", 1, PSERR_UNDEFINED},
        {"%!PS\n(just text) show showpage\n", 0, 0},
        {"", 0, 0},
        {"0 0 moveto 1 1 lineto stroke (unterminated", 1, 0},
        {"\x04\x80\xff\x00 garbage ) ] } >", 0, PSERR_UNDEFINED},
    };
    for (const F& c : cases) {
        int error = -1;
        auto shapes = import(write_file("fail.eps", c.text), &error);
        EXPECT_EQ(shapes.size(), c.shapes) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(EpsImport, RunawayFileIsRefusedAsALimit) {
    start();
    PsLimits keep = ps_limits;
    ps_limits.operations = 500000;
    int error = 0;
    auto shapes = import(write_file("loop.eps", "0 0 moveto 1 1 lineto stroke { } loop"), &error);
    EXPECT_EQ(error, PSERR_EXECLIMIT);
    EXPECT_TRUE(psi_ErrorIsLimit(error));
    ps_limits = keep;
}

TEST(EpsImport, HostileNamesAreDataNotProgram) {
    start();
    const char* names[] = {"a (b) c.eps", "x) pop (y.eps", "back\\slash.eps", "quit) (.eps", "t\xc3\xa9st.eps"};
    for (const char* n : names) {
        int error = -1;
        auto shapes = import(write_file(n, "0 0 moveto 3 4 lineto stroke"), &error);
        EXPECT_EQ(error, 0) << n;
        EXPECT_EQ(shapes.size(), 1u) << n;
    }
    int error = 0;
    auto shapes = import(testing::TempDir() + "/no such file.eps", &error);
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(error, PSERR_UNDEFINEDFILENAME);
}

TEST(EpsImport, ARunCannotChangeLaterRuns) {
    start();
    int error = -1;
    import(write_file("poison.eps",
                      "systemdict /lineto { pop pop } put /moveto { pop pop } def "
                      "systemdict /import_file { pop } put userdict /x 1 put"),
           &error);
    EXPECT_EQ(error, 0);
    auto shapes = import(write_file("clean.eps", "0 0 moveto 3 4 lineto stroke"), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].path, "M0,100 L3,96 ");
    EXPECT_EQ(psi_RunText("userdict /x known { 1 0 div } if x"), PSERR_UNDEFINED);
}

TEST(EpsImport, StoresIntoTheProloguesObjectsStayInTheirRun) {
    start();
    // The prologue's dictionaries, arrays, strings and procedures are the
    // run's own copies: what a file stores into them (objects and names
    // that are freed with its run) never reaches a later import.
    int error = -1;
    import(write_file("store.eps",
                      "statusdict /leak (abc) put StandardEncoding 0 [ /onlyhere ] put "
                      "version 0 88 put /rectfill load 0 (x) put FontDirectory /F 10 dict put"),
           &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(psi_RunText("statusdict /leak known { statusdict /leak get length 1 0 idiv } if "
                          "StandardEncoding 0 get /.notdef ne { 1 0 idiv } if "
                          "version 0 get 51 ne { 1 0 idiv } if FontDirectory length 0 ne { 1 0 idiv } if"),
              0);
    auto shapes = import(write_file("after.eps", "0 0 10 10 rectfill"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shapes.size(), 1u);
}

TEST(EpsImport, ImagesConsumeTheirInlineData) {
    start();
    // colorimage with one data procedure per component, as image-writing
    // tools emit it: the rows that follow are data, not program; and a
    // single procedure of interleaved samples.
    const std::string separate =
        "%!PS-Adobe-3.0 EPSF-3.0\n/r 2 string def /g 2 string def /b 2 string def\n"
        "2 2 8 [2 0 0 2 0 0] { currentfile r readhexstring pop } { currentfile g readhexstring pop }\n"
        "{ currentfile b readhexstring pop } true 3 colorimage\n"
        "ff00\n00ff\n0000\nffff\nff00\n00ff\n"
        "0 0 moveto 3 4 lineto stroke\n";
    const std::string interleaved =
        "%!PS-Adobe-3.0 EPSF-3.0\n/row 6 string def\n"
        "2 2 8 [2 0 0 2 0 0] { currentfile row readhexstring pop } false 3 colorimage\n"
        "ff0000ff0000\n00ff0000ff00\n"
        "0 0 moveto 3 4 lineto stroke\n";
    for (const std::string& text : {separate, interleaved}) {
        int error = -1;
        auto shapes = import(write_file("image.eps", text), &error);
        EXPECT_EQ(error, 0) << text;
        ASSERT_EQ(shapes.size(), 1u) << text;
        EXPECT_EQ(shapes[0].path, "M0,100 L3,96 ");
    }
}

// Level 2 programs read their data through decoding filters: an image
// dictionary whose data source is a RunLength filter of the file (as
// ImageMagick writes them), a program kept compressed and in ASCII85 and
// run from the filter's file, and a filter over a procedure's strings;
// the shape after the data, or the one run, is imported.
TEST(EpsImport, FilteredDataIsReadThroughAndProgramsGoOn) {
    start();
    static const char kRunLength[] =
        "%!PS-Adobe-3.0 EPSF-3.0\n"
        "/Show { << /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 8 /Decode [0 1]\n"
        "/ImageMatrix [2 0 0 2 0 0] /DataSource currentfile /RunLengthDecode filter >> image } bind def\n"
        "Show\n\003\001\002\003\004\200\n"
        "0 0 moveto 3 4 lineto stroke\n";
    const std::string cases[] = {
        std::string(kRunLength, sizeof kRunLength - 1),
        "%!PS-Adobe-3.0 EPSF-3.0\n{ currentfile /ASCII85Decode filter /FlateDecode filter cvx exec } exec\n"
        "GapQd0Moj802!n==\"mZ/;96l'\"#5^,MXn)P!I<H,70~>\n",
        "%!PS-Adobe-3.0 EPSF-3.0\n/s (302030206d6f7665746f20332034206c696e65746f207374726f6b65>) def\n"
        "/next { s /s () def } def\n{ next } /ASCIIHexDecode filter cvx exec\n",
    };
    for (const std::string& text : cases) {
        int error = -1;
        auto shapes = import(write_file("filtered.eps", text), &error);
        EXPECT_EQ(error, 0) << text;
        ASSERT_EQ(shapes.size(), 1u) << text;
        EXPECT_EQ(shapes[0].path, "M0,100 L3,96 ");
    }
}

// What the procedure sets of Ghostscript's eps2write and ps2write ask of
// the language: resource categories (an instance defined is found again,
// an unknown one is an error a program can catch, encodings are found by
// name), gcheck (simple objects are global, composites local), the page
// device's size, and cshow's calls with each character's code.  Each
// answer that is right paints one square.
TEST(EpsImport, ResourcesAndStateReadBackAsTheWritersExpect) {
    start();
    const std::string text =
        "%!PS-Adobe-3.0 EPSF-3.0\n"
        "/sq { 0 10 10 rectfill } def 0\n"
        "/Foo [42] /Cat defineresource pop\n"
        "/Foo /Cat findresource 0 get 42 eq { 10 add dup sq } if\n"
        "/Foo /Cat resourcestatus { pop pop 10 add dup sq } if\n"
        "/Bar /Cat resourcestatus not { 10 add dup sq } if\n"
        "{ /Bar /Cat findresource } stopped { 10 add dup sq } if\n"
        "/StandardEncoding /Encoding findresource length 256 eq { 10 add dup sq } if\n"
        "currentpagedevice /PageSize get length 2 eq { 10 add dup sq } if\n"
        "1 gcheck [1] gcheck not and { 10 add dup sq } if\n"
        "/Helvetica 10 selectfont [ { pop pop } (ab) cshow ] aload pop 98 eq exch 97 eq and { 10 add dup sq } if\n"
        "/Foo /Cat undefineresource /Foo /Cat resourcestatus not { 10 add dup sq } if\n"
        "[1 2] [7 8 9] copy length 2 eq { 10 add dup sq } if pop\n";
    int error = -1;
    auto shapes = import(write_file("resources.eps", text), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_EQ(shapes[9].path, "M100,100 L110,100 L110,90 L100,90 Z100,100 ");
}

// A Type 1 font program written here: its charstrings (Type 1 operators
// and numbers, encrypted with lenIV 4) in a private part encrypted for
// eexec, as hexadecimal.
namespace t1 {
std::string number(int v) {
    std::string out;
    if (v >= -107 && v <= 107) out += char(v + 139);
    else if (v >= 108 && v <= 1131) out += {char(247 + (v - 108) / 256), char((v - 108) % 256)};
    else if (v <= -108 && v >= -1131) out += {char(251 + (-v - 108) / 256), char((-v - 108) % 256)};
    else out += {char(255), char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return out;
}
// Numbers, then an operator code (12 n for the escaped ones).
std::string op(std::initializer_list<int> args, int code, int escaped = -1) {
    std::string out;
    for (int a : args) out += number(a);
    out += char(code);
    if (escaped >= 0) out += char(escaped);
    return out;
}
std::string encrypt(const std::string& plain, uint16_t key) {
    std::string out;
    uint16_t r = key;
    for (unsigned char c : std::string(4, '\0') + plain) {
        unsigned char e = static_cast<unsigned char>(c ^ (r >> 8));
        r = static_cast<uint16_t>((e + r) * 52845u + 22719u);
        out += char(e);
    }
    return out;
}
std::string font(const std::vector<std::pair<std::string, std::string>>& glyphs, const std::string& subr0) {
    auto rd = [](const std::string& cs) {
        std::string e = encrypt(cs, 4330);
        return std::to_string(e.size()) + " RD " + e;
    };
    std::string priv =
        "dup /Private 8 dict dup begin /RD {string currentfile exch readstring pop} executeonly def\n"
        "/ND {noaccess def} executeonly def /NP {noaccess put} executeonly def /lenIV 4 def\n"
        "/Subrs 1 array\ndup 0 " + rd(subr0) + " NP\nND\n2 index /CharStrings " + std::to_string(glyphs.size()) +
        " dict dup begin\n";
    for (const auto& [name, cs] : glyphs) priv += "/" + name + " " + rd(cs) + " ND\n";
    priv += "end\nend\nreadonly put noaccess put dup /FontName get exch definefont pop\nmark currentfile closefile\n";
    std::string hex;
    char buf[3];
    for (unsigned char c : encrypt(priv, 55665)) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
        if (hex.size() % 65 == 64) hex += "\n";
    }
    return "%!PS-AdobeFont-1.0: T1Test\n12 dict begin /FontName /T1Test def /FontType 1 def /PaintType 0 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def /FontBBox {0 0 1000 1000} readonly def\n"
           "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 66 /B put\n"
           "dup 67 /Aacute put readonly def\ncurrentdict end currentfile eexec\n" + hex + "\n" +
           std::string(512, '0') + "\ncleartomark\n";
}
}  // namespace t1

// A Type 1 font program's glyphs are drawn from its charstrings: lines,
// a curve, a subroutine, an accented glyph made of two (seac), the widths
// of hsbw; stringwidth measures by them too.  Damaged charstrings end
// their glyph and nothing else.
TEST(EpsImport, Type1FontsDrawTheirCharstrings) {
    start();
    const std::string square = t1::op({0, 600}, 13) + t1::op({100, 0}, 21) + t1::op({300, 0}, 5) +
                               t1::op({0, 300}, 5) + t1::op({0}, 10) + t1::op({}, 9) + t1::op({}, 14);
    const std::string subr0 = t1::op({-300, 0}, 5) + t1::op({}, 11);
    const std::string curve =
        t1::op({0, 500}, 13) + t1::op({0, 0}, 21) + t1::op({0, 100, 100, 100, 100, 0}, 8) + t1::op({}, 9) + t1::op({}, 14);
    const std::string acute = t1::op({0, 0}, 13) + t1::op({0, 0}, 21) + t1::op({50, 0}, 5) + t1::op({0, 50}, 5) +
                              t1::op({}, 9) + t1::op({}, 14);
    // seac: the accent (StandardEncoding 194, acute) 200 across and 300 up
    // from the base (65, A).
    const std::string accented = t1::op({0, 600}, 13) + t1::op({0, 200, 300, 65, 194}, 12, 6);
    const std::string notdef = t1::op({0, 0}, 13) + t1::op({}, 14);
    std::vector<std::pair<std::string, std::string>> glyphs = {
        {".notdef", notdef}, {"A", square}, {"B", curve}, {"acute", acute}, {"Aacute", accented}};
    const std::string show =
        "/T1Test findfont 100 scalefont setfont 0 0 moveto (ABC) show\n"
        "(ABC) stringwidth pop 170 eq { 0 50 moveto 1 0 rlineto stroke } if\n";
    int error = -1;
    auto shapes = import(write_file("type1.eps", "%!PS-Adobe-3.0 EPSF-3.0\n" + t1::font(glyphs, subr0) + show), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].path,
              "M10,100 L40,100 L40,70 L10,70 Z10,100 M60,100 C80,80 Z60,100 M120,100 L150,100 L150,70 L120,70 "
              "Z120,100 M130,70 L135,70 L135,65 Z130,70 ");
    EXPECT_EQ(shapes[1].path, "M0,50 L1,50 ");
    char detail[128];
    EXPECT_EQ(psi_RunNotice(detail, sizeof detail), nullptr);
    // Every byte of the square's charstring flipped, and the charstring
    // cut short there: the run ends, the line after the text is drawn.
    PsLimits keep = ps_limits;
    ps_limits.operations = 200000;
    for (size_t pos = 0; pos < square.size(); ++pos) {
        for (const std::string& damaged : {square.substr(0, pos) + char(square[pos] ^ 0x5A) + square.substr(pos + 1),
                                           square.substr(0, pos)}) {
            glyphs[1].second = damaged;
            shapes = import(write_file("type1.eps", "%!PS-Adobe-3.0 EPSF-3.0\n" + t1::font(glyphs, subr0) +
                                                          show + "0 0 moveto 9 9 lineto stroke\n"),
                            &error);
            EXPECT_EQ(error, 0) << pos;
            ASSERT_FALSE(shapes.empty()) << pos;
            EXPECT_EQ(shapes.back().path, "M0,100 L9,91 ") << pos;
        }
    }
    ps_limits = keep;
}

// A font whose glyphs call one large subroutine over and over (a crafted
// file): the subroutine is decrypted once, and the text is drawn well
// within the run's time limit, the line after it too.
TEST(EpsImport, ASubroutineCalledOverAndOverIsDecryptedOnce) {
    start();
    // The subroutine returns at once; 60,000 bytes follow that never run.
    const std::string subr0 = t1::op({}, 11) + std::string(60000, char(139));
    std::string calls = t1::op({0, 600}, 13) + t1::op({100, 0}, 21) + t1::op({300, 0}, 5);
    for (int i = 0; i < 30000; i++) calls += t1::op({0}, 10);
    calls += t1::op({}, 9) + t1::op({}, 14);
    const std::string notdef = t1::op({0, 0}, 13) + t1::op({}, 14);
    std::vector<std::pair<std::string, std::string>> glyphs = {{".notdef", notdef}, {"A", calls}};
    const std::string show = "/T1Test findfont 100 scalefont setfont 0 0 moveto (AAAAAAAAAA) show\n"
                             "(AAAAAAAAAA) stringwidth pop pop 0 0 moveto 9 9 lineto stroke\n";
    PsLimits keep = ps_limits;
    ps_limits.millis = 20000;
    int error = -1;
    auto began = std::chrono::steady_clock::now();
    auto shapes = import(write_file("subrs.eps", "%!PS-Adobe-3.0 EPSF-3.0\n" + t1::font(glyphs, subr0) + show), &error);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ps_limits = keep;
    EXPECT_EQ(error, 0);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.back().path, "M0,100 L9,91 ");
    // 600,000 calls of a 60 kB subroutine decrypted each time would be
    // 36 GB of decryption; decrypted once it is a fraction of a second.
    EXPECT_LT(seconds, 20.0) << "the text took " << seconds << " s";
}

// A Type 1 font program is encrypted (`currentfile eexec`), which the
// interpreter does not run: the encrypted part is stepped over up to its
// `cleartomark`, the font is filed under its name all the same, and the
// program goes on.  Text in that font is left out (the current point
// still moves on, and the import's notice names the font); text in
// another font, and the shapes, are imported.  The three forms producers
// write: the font left on the operand stack (`currentdict end`), still
// the current dictionary, and a font guarded by a flag under its mark
// (`cleartomark {restore} if`).
TEST(EpsImport, EncryptedFontsAreSteppedOverAndTheirTextLeftOut) {
    start();
    const std::string encrypted =
        "currentfile eexec\n"
        "5AA4F71255501637F1A431BAB555283D093E1B588B45B0281559110D21315C62\n"
        "D9947EBCD51A104CAEA657499E94138F5645BF68\n" +
        [] {
            std::string zeros;
            for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
            return zeros;
        }() + "cleartomark\n";
    const std::string font_head =
        "12 dict begin /FontName /Secret-Roman def /FontType 1 def /PaintType 0 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def /Encoding StandardEncoding def\n";
    const std::string after =
        "/Secret-Roman findfont 20 scalefont setfont 10 10 moveto (Hidden) show\n"
        "currentpoint exch 10 gt exch 10 eq and not { 1 0 idiv } if\n"   // the point moved on
        "0 0 moveto 3 4 lineto stroke\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"font on the operand stack", "%!PS\n" + font_head + "currentdict end\n" + encrypted + after},
        {"font still the current dictionary", "%!PS\n" + font_head + encrypted + after},
        {"guarded by a flag", "%!PS\nFontDirectory /Secret-Roman known { save true } { false } ifelse\n" + font_head +
                                  "currentdict end\n" + encrypted.substr(0, encrypted.size() - 1) + "{ restore } if\n" +
                                  "count 0 ne { 1 0 idiv } if\n" + after},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = -1;
        auto shapes = import(write_file("encrypted.eps", c.text), &error);
        EXPECT_EQ(error, 0);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].path, "M0,100 L3,96 ");
        char detail[128];
        const char* notice = psi_RunNotice(detail, sizeof detail);
        ASSERT_NE(notice, nullptr);
        EXPECT_STREQ(notice, "IMPORT1010");
        EXPECT_STREQ(detail, "Secret-Roman");
    }
    // Text in an installed font after an encrypted font that draws nothing
    // is imported, and nothing is said.
    int error = -1;
    auto shapes = import(write_file("encrypted.eps", "%!PS\n" + font_head + "currentdict end\n" + encrypted +
                                                         "/Helvetica findfont 20 scalefont setfont 10 10 moveto (I) show\n"),
                         &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shapes.size(), 1u);
    EXPECT_EQ(psi_RunNotice(nullptr, 0), nullptr);
}

// A TrueType font in a PostScript file (type 42, as pdftops writes one)
// draws one unit to the em with the identity matrix; its text is as tall
// as the same text in a type 1 font scaled alike, and a subset's name
// ("ABCDEF+" before the font's own) finds the installed face.
TEST(EpsImport, TrueTypeFontsDrawAtTheirSize) {
    start();
    auto box_of = [](const std::string& font) {
        int error = -1;
        auto shapes = import(write_file("type42.eps", "%!PS\n" + font + " 12 scalefont setfont 10 10 moveto (H) show\n"), &error);
        EXPECT_EQ(error, 0);
        float top = 1e9f, bottom = -1e9f;
        for (const Shape& sh : shapes) {
            std::istringstream in(sh.path);
            std::string el;
            while (in >> el) {
                size_t comma = el.find(',');
                if (comma == std::string::npos) continue;
                float y = std::stof(el.substr(comma + 1));
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        return bottom - top;
    };
    const float type1 = box_of("/Helvetica findfont");
    const float type42 = box_of(
        "/ABCDEF+Helvetica 10 dict begin /FontName /ABCDEF+Helvetica def /FontType 42 def "
        "/FontMatrix [1 0 0 1 0 0] def /Encoding StandardEncoding def currentdict end definefont");
    EXPECT_GT(type1, 7.0f);
    EXPECT_NEAR(type42, type1, 0.01f);
}

TEST(EpsImport, FrameHandlersCannotBeCalledFromAFile) {
    start();
    for (const char* text : {"%!PS-Adobe-3.0 EPSF-3.0\n.parse_token\n", "%!PS-Adobe-3.0\n(abc) .file_exec\n"}) {
        int error = 0;
        auto shapes = import(write_file("internal.eps", text), &error);
        EXPECT_EQ(error, PSERR_UNDEFINED) << text;
        EXPECT_TRUE(shapes.empty());
    }
}

TEST(EpsImport, CapturedShapesGoIntoTheDrawingAsOneGroup) {
    start();
    Vrect* v = vr_New(nullptr);
    ASSERT_NE(v, nullptr);
    const float base[6] = {1, 0, 0, -1, 0, 100};
    int error = 0;
    Ll2List* list = psi_ImportFile(write_file("group.eps", kPlot).c_str(), base, &error);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(psi_PlaceObjects(v, list), 0);
    ASSERT_NE(v->objects, nullptr);
    ASSERT_EQ(v->objects->count, 1);
    auto* g = static_cast<DrawObject*>(v->objects->head->data);
    EXPECT_EQ(g->kind, OB_KIND_GROUP);
    EXPECT_EQ(static_cast<GroupKindData*>(g->kind_data)->member_list->count, 6);   // the text and 5 shapes
    // Each member belongs to the group, so a press on it takes the group.
    for (Ll2Node* n = static_cast<GroupKindData*>(g->kind_data)->member_list->head; n; n = n->next)
        EXPECT_EQ(static_cast<DrawObject*>(n->data)->parent, g);
    vr_Destroy(v);
}

TEST(EpsImport, MutatedFilesEndCleanly) {
    start();
    PsLimits keep = ps_limits;
    ps_limits.operations = 200000;
    const std::string path = testing::TempDir() + "/mutated.eps";
    // A plot, and a file with an encrypted font program and text in it.
    const std::string seeds[] = {
        kPlot,
        "%!PS-Adobe-3.0 EPSF-3.0\nFontDirectory /F known { save true } { false } ifelse\n"
        "10 dict begin /FontName /F def /FontType 1 def currentdict end\ncurrentfile eexec\n"
        "D9947EBCD51A104CAEA657499E94138F5645BF68\n" + std::string(128, '0') + "\ncleartomark { restore } if\n"
        "/F findfont 12 scalefont setfont 5 5 moveto (ab) show 0 0 moveto 9 9 lineto stroke\n"};
    // Truncate, flip, drop, duplicate and swap at positions spread over
    // the file; every run must end and hand back only whole objects.
    for (const std::string& plot : seeds) {
        for (size_t pos = 0; pos < plot.size(); pos += 23) {
            std::string variants[] = {
                plot.substr(0, pos),
                plot.substr(0, pos) + char(plot[pos] ^ 0x5A) + plot.substr(pos + 1),
                plot.substr(0, pos) + plot.substr(std::min(plot.size(), pos + 7)),
                plot.substr(0, pos) + plot.substr(pos, 40) + plot.substr(pos),
                plot.substr(pos) + plot.substr(0, pos),
            };
            for (const std::string& v : variants) {
                std::ofstream(path, std::ios::binary) << v;
                int error = 0;
                auto shapes = import(path, &error);
                EXPECT_LE(shapes.size(), 64u);
                for (const Shape& s : shapes) EXPECT_FALSE(s.path.empty());
            }
        }
    }
    ps_limits = keep;
}

TEST(EpsImport, BinaryHeaderReadsOnlyThePostScriptSection) {
    start();
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto 3 4 lineto stroke\n";
    const std::string preview = "this preview is no PostScript ) } ] quit";
    std::string file;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(char((v >> (8 * i)) & 0xFF));
    };
    file = "\xC5\xD0\xD3\xC6";
    u32(30);
    u32(uint32_t(ps.size()));
    u32(0);
    u32(0);
    u32(uint32_t(30 + ps.size()));
    u32(uint32_t(preview.size()));
    file += "\xFF\xFF";
    file += ps + preview;
    int error = -1;
    auto shapes = import(write_file("binary.eps", file), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].path, "M0,100 L3,96 ");
    // A section beyond the end of the file reads as empty.
    file[4] = '\x7F';
    file[7] = '\x7F';
    shapes = import(write_file("binary2.eps", file), &error);
    EXPECT_TRUE(shapes.empty());
}
