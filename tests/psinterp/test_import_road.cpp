// The import road of the presentation files: the order of the importers,
// pictures through a stand-in of the raster library, EPS files through the
// interpreter, text files in every encoding (fixtures made with iconv),
// the 500,000-byte limit, the link placeholder and its answers.
#include <iconv.h>

#include <fstream>

#include "core/ll2.h"
#include "document/ft_import.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"
#include "resource/res.h"

namespace {
struct Record {
    std::vector<std::string> calls;
    std::string encoding = "ascii";
    int confirm = 1;
    int answer = 1;
    bool has_drawing = true;
    bool stop = false;
    std::u16string text;
    std::string link;
} g_rec;
Vrect* g_drawing = nullptr;

Vrect* host_target() { return g_rec.has_drawing ? g_drawing : nullptr; }
double host_height() { return 100; }
int host_confirm(char* name, size_t size) {
    g_rec.calls.push_back("confirm");
    std::snprintf(name, size, "%s", g_rec.encoding.c_str());
    return g_rec.confirm;
}
int host_ask(const char* tag) {
    g_rec.calls.push_back(std::string("ask ") + tag);
    return g_rec.answer;
}
void host_notice(const char* tag) { g_rec.calls.push_back(std::string("notice ") + tag); }
void host_notice_detail(const char* tag, const char* detail) {
    g_rec.calls.push_back(std::string("notice ") + tag + " " + detail);
}
int host_text(Vrect*, const GlxChar* text) {
    g_rec.calls.push_back("text");
    g_rec.text = reinterpret_cast<const char16_t*>(text);
    return 0;
}
int host_link(Vrect*, const char* path) {
    g_rec.calls.push_back("link");
    g_rec.link = path;
    return 0;
}
void host_begin(long) {}
int host_end() { return g_rec.stop ? 1 : 0; }
void host_modified() { g_rec.calls.push_back("modified"); }

const FtImportHost kHost = {
    .target_drawing = host_target,
    .page_height = host_height,
    .confirm_encoding = host_confirm,
    .ask = host_ask,
    .notice = host_notice,
    .notice_detail = host_notice_detail,
    .add_text = host_text,
    .add_link = host_link,
    .progress_begin = host_begin,
    .progress_end = host_end,
    .mark_modified = host_modified,
    .placed = nullptr,
};

// The raster library's stand-in: a "picture" is a file starting "GIF8".
struct FakePicture {
    int width, height;
};
void* pic_read(const char* path, long pos) {
    g_rec.calls.push_back("picture?");
    std::ifstream f(path, std::ios::binary);
    f.seekg(pos);
    char magic[4] = {};
    f.read(magic, 4);
    if (std::string(magic, 4) != "GIF8") return nullptr;
    return new FakePicture{16, 8};
}
int pic_place(Vrect*, void* picture) {
    auto* p = static_cast<FakePicture*>(picture);
    g_rec.calls.push_back("picture " + std::to_string(p->width) + "x" + std::to_string(p->height));
    delete p;
    return 0;
}
void pic_free(void* picture) { delete static_cast<FakePicture*>(picture); }
const FtPictureHooks kPictures = {
    .read_picture = pic_read,
    .place_picture = pic_place,
    .free_picture = pic_free,
    .why_unreadable = nullptr,
};

void setup() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        res_init();
        psi_Init(+[]() -> const char* {
            static std::string dir = ps_TestLocaleDir();
            return dir.c_str();
        });
        done = true;
    }
    ft_SetImportHost(&kHost);
    ft_SetPictureHooks(&kPictures);
    g_rec = Record();
}

std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

int import_path(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -2;
    int r = ft_ImportFile(f, path.c_str());
    std::fclose(f);
    return r;
}

std::string iconv_bytes(const char* to, const std::string& utf8) {
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << to;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inleft = utf8.size(), outleft = out.size();
    char* o = out.data();
    EXPECT_NE(iconv(cd, &in, &inleft, &o, &outleft), size_t(-1)) << to;
    iconv(cd, nullptr, nullptr, &o, &outleft);   // back to the initial shift state
    iconv_close(cd);
    out.resize(out.size() - outleft);
    return out;
}

std::u16string utf16(const std::string& utf8) {
    std::string le = iconv_bytes("UTF-16LE", utf8);
    std::u16string out;
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        out.push_back(char16_t(static_cast<unsigned char>(le[i]) | (static_cast<unsigned char>(le[i + 1]) << 8)));
    return out;
}

std::string strip_high(const std::string& s, bool drop_8f) {
    std::string out;
    for (unsigned char c : s) {
        if (drop_8f && c == 0x8F) continue;
        out.push_back(char(c & 0x7F));
    }
    return out;
}
}  // namespace

TEST(ImportRoad, ImportersRunInOrder) {
    setup();
    Vrect* v = vr_New(nullptr);
    g_drawing = v;
    // A picture: the EPS and text importers are not tried.
    EXPECT_EQ(import_path(write_file("pic.gif", "GIF89a....")), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "picture 16x8", "modified"}));
    // An EPS file: grouped shapes in the drawing.
    g_rec = Record();
    EXPECT_EQ(import_path(write_file("shape.eps", "%!PS\n0 0 moveto 10 10 lineto stroke 5 5 moveto 9 9 lineto stroke\n")), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "modified"}));
    ASSERT_NE(v->objects, nullptr);
    ASSERT_EQ(v->objects->count, 1);
    auto* g = static_cast<DrawObject*>(v->objects->head->data);
    EXPECT_EQ(g->kind, OB_KIND_GROUP);
    EXPECT_EQ(static_cast<GroupKindData*>(g->kind_data)->member_list->count, 2);
    // An EPS file that captures nothing is said once; it is not offered as
    // text or as a link.
    g_rec = Record();
    EXPECT_EQ(import_path(write_file("empty.eps", "%!PS\n(nothing painted) show\n")), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "notice IMPORT1006"}));
    // A runaway EPS file is refused with a notice; nothing is added.
    g_rec = Record();
    PsLimits keep = ps_limits;
    ps_limits.operations = 300000;
    EXPECT_EQ(import_path(write_file("loop.eps", "%!PS\n0 0 moveto 1 1 lineto stroke { } loop\n")), 0);
    ps_limits = keep;
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "notice IMPORT1003"}));
    EXPECT_EQ(v->objects->count, 1);
    vr_Destroy(v);
    g_drawing = nullptr;
}

TEST(ImportRoad, TextInEveryEncoding) {
    setup();
    Vrect* v = vr_New(nullptr);
    g_drawing = v;
    const std::string kana = "\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3";   // half-width katakana
    const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";              // kanji
    const std::string mixed = "abc " + kanji + " def\nline 2";
    struct Enc {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"ascii", "plain text\nsecond line\n", u"plain text\nsecond line"},
        {"ASCII", "caf\xe9", u"caf\u00e9"},
        {"unicode", iconv_bytes("UTF-16LE", mixed), utf16(mixed)},
        {"sjis", iconv_bytes("SHIFT_JIS", mixed), utf16(mixed)},
        {"jeuc", iconv_bytes("EUC-JP", mixed), utf16(mixed)},
        {"iso2022jp", iconv_bytes("ISO-2022-JP", mixed), utf16(mixed)},
        {"jisx0201", "AB" + iconv_bytes("SHIFT_JIS", kana), u"AB\uff71\uff72\uff73"},
        {"jisx0208", strip_high(iconv_bytes("EUC-JP", kanji), false), utf16(kanji)},
        {"jisx0212", strip_high(iconv_bytes("EUC-JP", "\xe4\xb8\x82"), true), u"\u4e02"},
        {"nosuch", "x\xff", u"x\u00ff"},
    };
    for (const Enc& e : cases) {
        g_rec = Record();
        g_rec.encoding = e.name;
        EXPECT_EQ(import_path(write_file("text.txt", e.bytes)), 0) << e.name;
        EXPECT_EQ(g_rec.text, e.expected) << e.name;
    }
    // The escape decoder switches modes segment by segment.
    const std::string seq = "\x1b$B\x34\x41\x1b(Bxy\x1b(J\x5c\x1b$@\x3b\x7a";
    GlxChar* t = ft_DecodeImportText(reinterpret_cast<const unsigned char*>(seq.data()), seq.size(),
                                     FT_ENC_ISO2022JP);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t)), u"\u6f22xy\u00a5\u5b57");
    glx_StringFree(t);
    // Cut and bad sequences never read past the bytes.
    const unsigned char bad[] = {0x82, 0xa0, 0x82, 0x1b, '$'};
    for (int code = 0; code <= 8; ++code) {
        for (size_t n = 0; n <= sizeof bad; ++n) {
            GlxChar* s = ft_DecodeImportText(bad, n, code);
            EXPECT_NE(s, nullptr);
            glx_StringFree(s);
        }
    }
    EXPECT_EQ(ft_ImportEncodingCode("SJIS"), FT_ENC_SJIS);
    EXPECT_EQ(ft_ImportEncodingCode("unknown"), 0);
    EXPECT_EQ(ft_ImportEncodingCode(nullptr), 0);
    vr_Destroy(v);
    g_drawing = nullptr;
}

TEST(ImportRoad, TextLimitAndLinks) {
    setup();
    Vrect* v = vr_New(nullptr);
    g_drawing = v;
    EXPECT_EQ(import_path(write_file("big.txt", std::string(FT_IMPORT_TEXT_MAX, 'a'))), 0);
    EXPECT_EQ(g_rec.text.size(), size_t(FT_IMPORT_TEXT_MAX));
    g_rec = Record();
    EXPECT_EQ(import_path(write_file("bigger.txt", std::string(FT_IMPORT_TEXT_MAX + 1, 'a'))), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "ask IMPORT1001", "link", "modified"}));
    struct Answer {
        int answer;
        int result;
        bool linked;
    } answers[] = {{1, 0, true}, {2, -1, false}, {3, 0, false}, {0, 0, false}};
    const std::string bin = write_file("data.bin", std::string(FT_IMPORT_TEXT_MAX + 10, '\x01'));
    for (const Answer& a : answers) {
        g_rec = Record();
        g_rec.answer = a.answer;
        EXPECT_EQ(import_path(bin), a.result) << a.answer;
        EXPECT_EQ(!g_rec.link.empty(), a.linked) << a.answer;
        if (a.linked) {
            EXPECT_EQ(g_rec.link, bin);
        }
    }
    // A file that is not PostScript never reaches the interpreter.
    g_rec = Record();
    EXPECT_EQ(import_path(write_file("notps.txt", "0 0 moveto 9 9 lineto stroke")), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "confirm", "text", "modified"}));
    // Declining the encoding dialog declines the text: the link question
    // follows, and its "no" leaves the file unimported.
    g_rec = Record();
    g_rec.confirm = 0;
    g_rec.answer = 2;
    EXPECT_EQ(import_path(write_file("t.txt", "text")), -1);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "confirm", "ask IMPORT1001"}));
    // Only a file that reads as text is offered as text: a short binary
    // file goes to the link question without the encoding question.
    g_rec = Record();
    g_rec.answer = 3;
    EXPECT_EQ(import_path(write_file("b.dat", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "ask IMPORT1001"}));
    // No drawing being edited: the notice, and the road ends there.
    g_rec = Record();
    g_rec.has_drawing = false;
    EXPECT_EQ(import_path(write_file("t.txt", "text")), 0);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"notice IMPORT1002"}));
    // Without a host nothing is imported and the open reports it.
    ft_SetImportHost(nullptr);
    EXPECT_EQ(import_path(write_file("t.txt", "text")), -1);
    ft_SetImportHost(&kHost);
    // A stopped progress counts as handled and adds nothing.
    g_rec = Record();
    g_rec.stop = true;
    EXPECT_EQ(import_path(write_file("t.txt", "text")), 0);
    EXPECT_TRUE(g_rec.text.empty());
    // The text test.
    FILE* f = std::fopen(write_file("t2.txt", "Hello, world!\n\t").c_str(), "rb");
    EXPECT_EQ(ft_IsTextFile(f, 100), 1);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
    f = std::fopen(write_file("b.bin", std::string("ab\x01", 3)).c_str(), "rb");
    EXPECT_EQ(ft_IsTextFile(f, 100), 0);
    std::fclose(f);
    vr_Destroy(v);
    g_drawing = nullptr;
}

namespace {
// The one group the last import added, and its member count.
DrawObject* last_group(Vrect* v, int* members) {
    if (!v->objects || !v->objects->tail) return nullptr;
    auto* g = static_cast<DrawObject*>(v->objects->tail->data);
    if (g->kind != OB_KIND_GROUP) return nullptr;
    *members = static_cast<GroupKindData*>(g->kind_data)->member_list->count;
    return g;
}

const char kSquare[] = "80 710 moveto 160 710 lineto 160 770 lineto 80 770 lineto closepath fill\n";
}  // namespace

// The drawing lands with the top left of its frame at the insertion point
// (72, 72), as pictures do: the frame is the file's bounding box, or the
// shapes' bounds when the file has none.  The page here is 100 points high,
// so a drawing placed by its PostScript coordinates alone lies far above it.
TEST(ImportRoad, PlacedByBoundingBoxAtInsertionPoint) {
    setup();
    struct Case {
        const char* name;
        std::string text;
        float box[4];
    } cases[] = {
        {"far bounding box", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 72 700 172 780\n%%EndComments\n") + kSquare,
         {80, 82, 160, 142}},
        {"no bounding box", std::string("%!PS\n") + kSquare, {72, 72, 152, 132}},
        {"bounding box at the end", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n") + kSquare +
                                        "%%Trailer\n%%BoundingBox: 72 700 172 780\n",
         {72, 72, 152, 132}},
        {"bounding box without area", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n") + kSquare,
         {72, 72, 152, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vrect* v = vr_New(nullptr);
        g_drawing = v;
        g_rec = Record();
        EXPECT_EQ(import_path(write_file("placed.eps", c.text)), 0);
        EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"picture?", "modified"}));
        int members = 0;
        DrawObject* g = last_group(v, &members);
        ASSERT_NE(g, nullptr);
        float b[4];
        ASSERT_EQ(ob_Bounds(g, b), 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], c.box[i], 1.0) << i;
        vr_Destroy(v);
        g_drawing = nullptr;
    }
}

// A run that an error ends keeps the shapes drawn before it and says in one
// notice what stopped it; encoded data (filter) and encrypted data (eexec)
// without the end of a font program are named as what the file needs; a
// font program stepped over leaves its text out, and the notice names it.  Of a file of several pages only the
// first page is taken, and the notice says so; a single page that ends
// with showpage says nothing.
TEST(ImportRoad, ErrorsAndPagesAreSaid) {
    setup();
    const std::string first = "%!PS\n0 0 moveto 10 10 lineto stroke\n";
    const std::string later = "20 20 moveto 30 30 lineto stroke\n";
    struct Case {
        const char* name;
        std::string text;
        int members;
        std::vector<std::string> calls;
    } cases[] = {
        {"filter", first + "currentfile /ASCII85Decode filter pop\n" + later, 1,
         {"picture?", "modified", "notice IMPORT1008 filter"}},
        {"eexec", first + "currentfile eexec\n" + later, 1, {"picture?", "modified", "notice IMPORT1008 eexec"}},
        {"encrypted font",
         first + "10 dict begin /FontName /Secret-Bold def /FontType 1 def currentdict end\ncurrentfile eexec\n"
                 "D9947EBCD51A104CAEA657499E94138F5645BF68\n" + std::string(512, '0') + "\ncleartomark\n"
                 "/Secret-Bold findfont 12 scalefont setfont 5 5 moveto (text) show\n" + later,
         2, {"picture?", "modified", "notice IMPORT1010 Secret-Bold"}},
        {"undefined name", first + "nosuchop\n" + later, 1,
         {"picture?", "modified", "notice IMPORT1007 undefined: nosuchop"}},
        {"operator error", first + "1 (a) add\n" + later, 1,
         {"picture?", "modified", "notice IMPORT1007 typecheck: add"}},
        {"two pages",
         "%!PS-Adobe-3.0\n%%Pages: 2\n%%Page: 1 1\n0 0 moveto 10 10 lineto stroke\n5 5 moveto 9 9 lineto stroke\n"
         "showpage\n%%Page: 2 2\n" + later + later + "showpage\n%%EOF\n",
         2, {"picture?", "modified", "notice IMPORT1009"}},
        {"one page", first + later + "showpage\n%%EOF\n", 2, {"picture?", "modified"}},
        {"empty first page", "%!PS\nshowpage\n" + later + "showpage\n", 1, {"picture?", "modified"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vrect* v = vr_New(nullptr);
        g_drawing = v;
        g_rec = Record();
        EXPECT_EQ(import_path(write_file("said.ps", c.text)), 0);
        EXPECT_EQ(g_rec.calls, c.calls);
        int members = 0;
        ASSERT_NE(last_group(v, &members), nullptr);
        EXPECT_EQ(members, c.members);
        vr_Destroy(v);
        g_drawing = nullptr;
    }
}
