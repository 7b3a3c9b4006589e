// Fonts on this machine: the face list over the installed scalable fonts,
// face look-up by name with the classic aliases, metrics in points from
// the font's design units, the standard PostScript names, and PostScript
// text lines run through Ghostscript with font substitution reported as a
// failure.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "core/qxdr_container.h"
#include "kit/glx.h"
#include "kit/glx_scalable.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_font.h"
#include "kit/glx_image.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"

namespace {
std::string Name(const FontFace* f) {
    char* n = glx_StringToNative(f->name);
    std::string s = n ? n : "";
    glx_MemFree(n);
    return s;
}

FontFace* Find(const char* name) {
    GlxChar* n = glx_StringFromNative(name);
    FontFace* f = font_FindFace(n);
    glx_StringFree(n);
    return f;
}

std::string PsOf(FontFace* face, uint32_t style) {
    std::string out;
    PsSink sink{[](void* d, const char* b, size_t n) { static_cast<std::string*>(d)->append(b, n); }, &out, nullptr, nullptr, nullptr};
    FontDesc f{};
    font_DescInit(face, &f);
    font_DescSetStyle(&f, style);
    const GlxChar x[1] = {'x'};
    face->driver->ps_show(&sink, &f, x, 1);
    return out.substr(0, out.find('\n'));
}
}  // namespace

TEST(TextFonts, FacesAreFoundByNameAndAlias) {
    struct Case { const char* asked; const char* face; } cases[] = {
        {"Helvetica", "Swiss 721"},    // alias, then the shortest name containing it
        {"arial", "Arial"},            // case folded
        {"Times", "Dutch 801"},
        {"Symbol", "Symbol Set"},
        {"Dingbats", "Dingbats"},
        {"Courier", "Courier"},
        {"No Such Family", "Arial"},   // fall-back
    };
    for (const auto& c : cases) {
        FontFace* f = Find(c.asked);
        ASSERT_NE(f, nullptr) << c.asked;
        EXPECT_EQ(Name(f), c.face) << c.asked;
        EXPECT_EQ(f->driver, &kitfont_Ops);
    }
    // The classic names measure with a font of their own metrics, never
    // with an unrelated default.
    struct Metric { const char* name; const char* family; } metrics[] = {
        {"Swiss 721", "Nimbus Sans"}, {"Dutch 801", "Nimbus Roman"}, {"Dingbats", "D050000L"},
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
    };
    for (const auto& m : metrics) {
        const GlxScalable* s = glx_ScalableFind(m.name, 0, 0);
        ASSERT_NE(s, nullptr) << m.name;
        EXPECT_STREQ(glx_ScalableFamily(s), m.family);
    }
    EXPECT_EQ(glx_ScalableFind("No Such Family", 0, 0), nullptr);
    // Every face of the list has a name and the kit driver.
    int32_t n = 0;
    FontFace* list = font_FaceList(&n);
    ASSERT_GT(n, 5);
    for (int32_t i = 0; i < n; i++) {
        EXPECT_NE(Name(&list[i]), "");
        EXPECT_NE(Name(&list[i])[0], '@');
    }
}

// The default face is named by the string dictionary's DEFAULT_FONT_NAME
// entry, chosen once the dictionary answers and kept; the Japanese locale
// setting takes the Mincho face instead.  Each case runs in a child, as the
// choice is kept for the process.
TEST(TextFonts, DefaultFaceIsNamedByTheStringDictionary) {
    struct Case { const char* entry; const char* locale; const char* face; } cases[] = {
        {"Courier", nullptr, "Courier"},
        {"Times New Roman", "fr", "Times New Roman"},
        {nullptr, nullptr, "Arial"},          // no entry: the built-in name
        {"", nullptr, "Arial"},
    };
    for (const Case& c : cases) {
        static const Case* current;
        current = &c;
        pid_t pid = fork();
        if (pid == 0) {
            static std::u16string entry;
            font_SetStringSource([](const char* tag) -> const GlxChar* {
                if (std::strcmp(tag, "DEFAULT_FONT_NAME") != 0 || !current->entry) return nullptr;
                entry = glx_StringFromStd(current->entry);
                return entry.c_str();
            });
            font_SetLocaleSource([](char* buf, size_t size) {
                if (!current->locale) return -1;
                std::snprintf(buf, size, "%s", current->locale);
                return 0;
            });
            FontFace* f = font_DefaultFace();
            _exit(f && Name(f) == current->face ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << (c.entry ? c.entry : "(none)");
    }
}

TEST(TextFonts, MetricsAreInPointsAndScaleExactly) {
    FontFace* arial = Find("Arial");
    FontDesc a{}, b{};
    font_DescInit(arial, &a);
    font_DescInit(arial, &b);
    font_DescSetSize(&a, 18);
    font_DescSetSize(&b, 36);
    const GlxChar hello[5] = {'H', 'e', 'l', 'l', 'o'};
    float w18 = arial->driver->text_width(&a, hello, 5), w36 = arial->driver->text_width(&b, hello, 5);
    EXPECT_GT(w18, 30);
    EXPECT_LT(w18, 60);
    EXPECT_FLOAT_EQ(w36, 2 * w18);   // design units: no hinting, no screen
    EXPECT_FLOAT_EQ(arial->driver->line_height(&a), arial->driver->ascent(&a) + arial->driver->descent(&a));
    // Sizes are bounded; styles set, add and remove bits.
    struct Size { uint32_t in, out; } sizes[] = {{1, 3}, {1000, 792}, {0xFFFFFFFFu, 792}, {18, 18}};
    for (const auto& s : sizes) EXPECT_EQ(arial->driver->set_size(&a, s.in), s.out);
    a.style = 1;
    EXPECT_EQ(arial->driver->set_style(&a, 4 + 2), 3u);
    EXPECT_EQ(arial->driver->set_style(&a, 8 + 1), 2u);
    EXPECT_EQ(arial->driver->set_style(&a, 2), 2u);
}

TEST(TextFonts, PostScriptNamesAreStandardNames) {
    struct Case { const char* face; uint32_t style; const char* ps; } cases[] = {
        {"Arial", 0, "Helvetica"},          {"Arial", 1, "Helvetica-Bold"},
        {"Swiss 721", 3, "Helvetica-BoldOblique"},
        {"Times New Roman", 2, "Times-Italic"}, {"Dutch 801", 1, "Times-Bold"},
        {"Courier", 3, "Courier-BoldOblique"}, {"Dingbats", 0, "ZapfDingbats"},
        {"Symbol Set", 0, "Symbol"},        {"Liberation Mono", 0, "Courier"},
        {"DejaVu Sans", 1, "Helvetica-Bold"},   // no standard counterpart: Helvetica
    };
    for (const auto& c : cases) {
        FontFace* f = Find(c.face);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(PsOf(f, c.style), std::string("/") + c.ps + " findfont 18 scalefont setfont") << c.face;
    }
}

TEST(TextFonts, PostScriptTextRunsThroughGhostscriptWithoutSubstitution) {
    // A text in four faces, one of them with a blank in its name, and a
    // bulleted paragraph in the bullet font.
    TextRecord* t = txt_New();
    const char16_t* s = u"Plain (text) in Arial\nTimes New Roman bold\nCourier \\ mono\nBullet";
    txt_InsertString(t, 0, s, 1, 2);
    txt_InsertRun(t, 21, TXT_RUN_PARA, 2);
    txt_InsertRun(t, 42, TXT_RUN_PARA, 2);
    txt_InsertRun(t, 57, TXT_RUN_PARA, 2);
    FontDesc f{};
    font_DescInit(Find("Times New Roman"), &f);
    font_DescSetStyle(&f, 1);
    txt_SetFont(t, &f, 22, 20, 2);
    font_DescInit(Find("Courier"), &f);
    txt_SetFont(t, &f, 43, 14, 2);
    txt_SetUnderline(t, 1, 0, 5, 2);
    FontDesc bullet{};
    font_DescInit(Find("Dingbats"), &bullet);
    const GlxChar mark[1] = {'l'};
    bu_SetLabel(t, 58, mark, 1, nullptr, &bullet, 2, 0);
    txt_ParaAttrsAt(t, 58, nullptr)->level = 1;
    TextView* v = txt_ViewNew(t, 50, 300, 400, 300);
    std::string ps =
        "%!PS-Adobe-3.0\n"
        "/M {moveto} def /RL {rlineto} def /S {stroke} def /SH {show} def\n"
        "/CRP {currentpoint} def /_VSP {} def /CS {show pop pop pop} def\n"
        "/KVfind /findfont load def\n"
        "/findfont {KVfind dup /FontName get (FONT ) print ==} bind def\n";
    PsSink sink{[](void* d, const char* b, size_t n) { static_cast<std::string*>(d)->append(b, n); }, &ps, nullptr, nullptr, nullptr};
    ASSERT_EQ(txt_ViewPostScript(&sink, v), 0);
    ps += "showpage\n";
    for (const char* name : {"/Helvetica findfont", "/Times-Bold findfont", "/Courier findfont", "/ZapfDingbats findfont"})
        EXPECT_NE(ps.find(name), std::string::npos) << name;
    EXPECT_EQ(ps.find("family:"), std::string::npos);   // never the kit's description
    std::string path = testing::TempDir() + "/text.ps";
    std::ofstream(path) << ps;
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + path + " 2>&1";
    std::string out;
    int rc = kvt::RunCommand(cmd, &out);
    ASSERT_NE(rc, -1);
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Substitut"), std::string::npos) << out;
    EXPECT_EQ(out.find("Can't find"), std::string::npos) << out;
    for (const char* name : {"FONT /Helvetica", "FONT /Times-Bold", "FONT /Courier", "FONT /ZapfDingbats"})
        EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextFonts, VerticalPostScriptOffsetsPunctuationAndTurnsLatin) {
    FontFace* f = Find("Arial");
    FontDesc d{};
    font_DescInit(f, &d);
    std::string out;
    PsSink sink{[](void* data, const char* b, size_t n) { static_cast<std::string*>(data)->append(b, n); }, &out, nullptr, nullptr, nullptr};
    const GlxChar stop[1] = {0x3002};
    f->driver->ps_show_vertical(&sink, &d, stop, 1);
    float mw = f->driver->max_char_width(&d), lh = f->driver->line_height(&d);
    char expect[200];
    std::snprintf(expect, sizeof expect, "/Helvetica findfont 18 scalefont setfont\n%g %g rmoveto CRP pop %g /_VSP load",
                  mw / 2, lh / 2, -lh);
    EXPECT_EQ(out.substr(0, std::strlen(expect)), expect);
    EXPECT_NE(out.find(" CS\n"), std::string::npos);
    out.clear();
    const GlxChar latin[3] = {'a', 'b', 'c'};
    f->driver->ps_show_vertical(&sink, &d, latin, 3);
    EXPECT_NE(out.find("-90 rotate\n(abc) SH\n90 rotate\n"), std::string::npos) << out;
}

TEST(TextFonts, KitDriverDrawsWhereTheLayoutMeasured) {
    glx_UiStart();
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"HHHH HHHH", 1, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 300, 60);
    txt_ViewLayout(v, 0);
    TextBox* line = static_cast<TextBox*>(v->layout->children->head->data);
    TextBox* word = static_cast<TextBox*>(line->children->head->data);
    GlxImage* img = glx_ImageCreate(300, 60, 24);
    GlxPort* port = glx_PortOnImage(img);
    GlxPort* old = glx_PortSetCurrent(port);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(0, 0, 300, 60);
    txt_ViewDraw(v, nullptr);
    glx_PortSetCurrent(old);
    // Ink inside the first word's box, none between the measured end of
    // the second word and the frame's right edge.
    float x0 = v->layout->x + line->x, base = v->layout->y + line->y;
    int inside = 0, beyond = 0;
    for (int x = 0; x < 300; x++)
        for (int y = int(base); y < int(base + word->ascent * 0.7f); y++) {
            bool ink = (glx_ImagePixelRGB(img, x, y) & 0xFF) < 0x80;
            if (x >= x0 + 1 && x < x0 + word->width - 1) inside += ink;
            if (x > x0 + line->width + 2) beyond += ink;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(beyond, 0);
    glx_PortDestroy(port);
    glx_ImageDestroy(img);
    txt_ViewFree(v);
    txt_Free(t);
}

// A family whose characters are its own font's codes (the dingbats and the
// symbol set) draws with the installed font it measures with: a bullet 'l'
// in Dingbats is that font's filled circle, never a letter of another font.
// The ink of one large character is compared with the font's own outline
// of it, and the kit font drawn with is asked for its family.
TEST(TextFonts, EncodedFamiliesDrawWithTheFontTheyMeasureWith) {
    glx_UiStart();
    struct Case { const char* face; GlxChar ch; };
    const Case cases[] = {{"Dingbats", 'l'}, {"Dingbats", 'n'}, {"Symbol", 'W'}, {"Symbol", 'a'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " '" + char(c.ch) + "'");
        const GlxScalable* scalable = glx_ScalableFind(c.face, 0, 0);
        ASSERT_NE(scalable, nullptr);
        FontFace* face = Find(c.face);
        ASSERT_NE(face, nullptr);
        FontDesc d{};
        font_DescInit(face, &d);
        font_DescSetSize(&d, 60);
        const GlxChar run[1] = {c.ch};
        PathRecord* outline = face->driver->outline_path(&d, run, 1);
        ASSERT_NE(outline, nullptr);
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
        for (uint32_t i = 0; i < outline->length; i++) {
            const PathElement& e = outline->elements[i];
            if (e.type == PATH_CLOSEPATH) continue;
            left = std::min(left, e.x), right = std::max(right, e.x);
            bottom = std::min(bottom, e.y), top = std::max(top, e.y);
        }
        qxdr_path_free(outline);

        GlxImage* img = glx_ImageCreate(200, 200, 24);
        GlxPort* port = glx_PortOnImage(img);
        GlxPort* old = glx_PortSetCurrent(port);
        glx_StateSetColor(glx_ColorWhite());
        glx_DrawFillRect(0, 0, 200, 200);
        glx_StateSetColor(glx_ColorBlack());
        glx_DrawMoveTo(60, 100);
        face->driver->draw_text(&d, run, 1);
        std::string family = glx_FontFamilyName(glx_StateGetFont());
        glx_PortSetCurrent(old);
        EXPECT_EQ(family.rfind(glx_ScalableFamily(scalable), 0), 0u) << family;
        int x0 = 200, x1 = -1, y0 = 200, y1 = -1;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 200; x++)
                if ((glx_ImagePixelRGB(img, x, y) & 0xFF) < 0x80) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << "no ink";
        EXPECT_NEAR(x1 + 1 - x0, right - left, 2.5);
        EXPECT_NEAR(y1 + 1 - y0, top - bottom, 2.5);
        glx_PortDestroy(port);
        glx_ImageDestroy(img);
    }
}

// A frame over a long text draws only the glyph runs it can show: the
// picture is the one of every run drawn under the frame's clip, with
// underlined, struck, large and small runs at the frame's edges, for
// frames at several places over the text.
TEST(TextFonts, AFrameOverALongTextDrawsWhatEveryRunDrawsUnderItsClip) {
    glx_UiStart();
    std::u16string all;
    for (int p = 0; p < 80; p++) all += u"Paragraph " + std::u16string(1, char16_t(u'A' + p % 26)) +
                                        u" with Quite several words gjpqy \u00c5\u00c9 and more words\n";
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, all.c_str(), 1, 2);
    for (int32_t i = 0; i < t->length - 1; i++)
        if (*txt_GetChars(t, i, 1) == u'\n') txt_InsertRun(t, i, TXT_RUN_PARA, 2);
    for (int32_t i = 0; i + 40 < t->length; i += 97) {
        txt_SetSize(t, 10 + uint32_t(i % 5) * 9, i, 30, 2);
        txt_SetUnderline(t, 1, i + 5, 12, 2);
        txt_SetStrikethru(t, 1, i + 20, 9, 2);
    }
    const int w = 260, h = 180;
    GlxImage* culled = glx_ImageCreate(w, h, 24);
    GlxImage* every = glx_ImageCreate(w, h, 24);
    // Frames reaching past the picture's top, inside it, and at its bottom.
    for (float fy : {-900.0f, 20.5f, -3000.0f}) {
        TextView* v = txt_ViewNew(t, 7.5f, fy, 230, 150 - fy);
        txt_ViewLayout(v, 0);
        glx_ImageFill(culled, 0xffffff);
        glx_ImageFill(every, 0xffffff);
        GlxPort* old = glx_PortSetCurrent(glx_PortOnImage(culled));
        txt_ViewDraw(v, nullptr);
        glx_PortSetCurrent(glx_PortOnImage(every));
        glx_StateSave();
        GlxRectF frame{std::round(v->frame_x), std::round(v->frame_y) - 1, std::round(v->frame_w) + 1,
                       std::round(v->frame_h) + 1};
        glx_DrawClipRectsF(&frame, 1);
        txt_BoxDraw(v->layout, v->frame_x, v->frame_y, nullptr, 1);
        glx_StateRestore();
        glx_PortSetCurrent(old);
        long differ = 0, ink = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t a = glx_ImagePixelRGB(culled, x, y);
                differ += a != glx_ImagePixelRGB(every, x, y);
                ink += a != 0xffffff;
            }
        EXPECT_EQ(differ, 0) << "frame at " << fy;
        EXPECT_GT(ink, 2000) << "frame at " << fy;
        txt_ViewFree(v);
    }
    glx_ImageDestroy(culled);
    glx_ImageDestroy(every);
    txt_Free(t);
}
