// Text at given advances on a raster port is drawn as runs of glyphs in one
// host call; the reference draws it one host call per character.
// Differential: a fixed-seed table of texts (families, sizes, faces,
// colours, raster functions, scripts, matrices, horizontal and vertical
// spacing, clips) drawn both ways gives exactly the same pixels; the same
// table cut into pieces (the words of a line) drawn with one call gives
// the pixels of drawing the pieces one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_ui_internal.h"

namespace {

struct Case {
    std::string font;
    std::u16string text;
    uint32_t rgb;
    int function;
    int mode;                 // 0 along the baseline, 2 down the page
    double rotate, sx, sy, shear;
    double spacing;           // added to each character's own width
    bool clip;
};

const char* const kFamilies[] = {"family:Arial", "family:Times New Roman", "family:Courier New",
                                 "family:DejaVu Sans", "family:URW Bookman", "family:NoSuchFamily"};
const char* const kFaces[] = {"", "-face:bold", "-face:italic", "-face:bold-italic"};
const int kSizes[] = {6, 9, 12, 17, 24, 36, 60, 90};
const char16_t* const kTexts[] = {
    u"Hello, World! 0123456789",
    u"AVAWAT To Ty fi ffl \u00e9\u00e8\u00fc\u00df\u00c5\u0141",
    u"\u0391\u03b2\u03b3\u03b4 \u0416\u0443\u043a \u2013\u2014\u2026\u20ac\u00a9",
    u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 mixed",
    u"\u4e2d\u6587\u3042\u30a2\ud55c A",
    u"e\u0301a\u0308 \u200b\u00ad\t x\ufb01y",
    u"\U0001F600 \U0001D400 lone # surrogate",  // # becomes a lone surrogate
    u"    spaced    ",
};

Case make_case(std::mt19937& rng) {
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    Case c;
    c.font = std::string(kFamilies[pick(std::size(kFamilies))]) + kFaces[pick(std::size(kFaces))] + "-" +
             std::to_string(kSizes[pick(std::size(kSizes))]);
    c.text = kTexts[pick(std::size(kTexts))];
    for (char16_t& ch : c.text)
        if (ch == u'#') ch = char16_t(0xd800);
    const uint32_t colors[] = {0x000000, 0xff0000, 0x1080c0, 0x7f7f7f, 0xffffff};
    c.rgb = colors[pick(std::size(colors))];
    const int functions[] = {GLX_FN_COPY, GLX_FN_COPY, GLX_FN_COPY, GLX_FN_XOR, GLX_FN_OR};
    c.function = functions[pick(std::size(functions))];
    c.mode = pick(4) == 0 ? 2 : 0;
    const double rotations[] = {0, 0, 0, 90, 180, 30, -17.5, 271};
    c.rotate = rotations[pick(std::size(rotations))];
    const double scales[] = {1, 1, 0.5, 1.37, 2.25};
    c.sx = scales[pick(std::size(scales))];
    c.sy = pick(3) == 0 ? scales[pick(std::size(scales))] : c.sx;
    c.shear = pick(5) == 0 ? 0.3 : 0;
    const double spacings[] = {0, 0, 0.25, 1.0 / 3, -0.7, 2.5, 0.015625};
    c.spacing = spacings[pick(std::size(spacings))];
    c.clip = pick(4) == 0;
    return c;
}

void draw_case(const Case& c, double x, double y) {
    const GlxFont* f = glx_FontFindNative(c.font.c_str());
    std::vector<double> adv(c.text.size());
    for (size_t i = 0; i < c.text.size(); ++i)
        adv[i] = glx_FontStringWidth(f, c.text.c_str() + i, 1) / 65536.0 + c.spacing;
    GlxColor* color = glx_ColorCreate();
    glx_ColorSetRGB(color, (c.rgb >> 16) * 257, ((c.rgb >> 8) & 255) * 257, (c.rgb & 255) * 257);
    glx_StateSave();
    if (c.clip) glx_DrawClipRect(40, 30, 300, 90);
    glx_StateSetColor(color);
    glx_StateSetFunction(c.function);
    glx_StateSetFont(f);
    glx_StateTranslate(x, y);
    glx_StateRotate(c.rotate);
    glx_StateScale(c.sx, c.sy);
    if (c.shear != 0) {
        GlxMatrix m{1, 0, float(c.shear), 1, 0, 0};
        glx_StateConcat(&m);
    }
    glx_DrawMoveTo(0.37, -0.61);
    glx_DrawShowTextAdvances(c.text.c_str(), c.text.size(), adv.data(), c.mode);
    glx_StateRestore();
    glx_ColorFree(color);
}

TEST(TextRuns, SamePixelsAsOneCharacterAtATime) {
    glx_UiStart();
    const int w = 360, h = 240;
    std::mt19937 rng(20261214);
    long painted_cases = 0;
    for (int n = 0; n < 240; ++n) {
        Case c = make_case(rng);
        GlxImage* images[2] = {glx_ImageCreate(w, h, 24), glx_ImageCreate(w, h, 24)};
        for (int way = 0; way < 2; ++way) {
            glx_ImageFill(images[way], c.rgb == 0xffffff ? 0x203040 : 0xf8f4f0);
            GlxPort* port = glx_PortOnImage(images[way]);
            glx_PortSetCurrent(port);
            bool was = glx__TextPerCharacter(way == 0);
            // Two texts: the second starts where the first left the point.
            draw_case(c, 20.25 + (n % 7) * 0.125, 150.5);
            draw_case(c, 170, 60.3);
            glx__TextPerCharacter(was);
            glx_PortSetCurrent(nullptr);
        }
        long differ = 0, painted = 0;
        uint32_t base = glx_ImageGetPixel(images[0], 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t a = glx_ImageGetPixel(images[0], x, y);
                differ += a != glx_ImageGetPixel(images[1], x, y);
                painted += a != base;
            }
        EXPECT_EQ(differ, 0) << "case " << n << ": " << c.font << " fn " << c.function << " mode " << c.mode
                             << " rot " << c.rotate << " scale " << c.sx << "," << c.sy << " shear " << c.shear
                             << " spacing " << c.spacing << " clip " << c.clip;
        painted_cases += painted > 20;
        glx_ImageDestroy(images[0]);
        glx_ImageDestroy(images[1]);
    }
    // The table must actually draw text, not compare blank images.
    EXPECT_GT(painted_cases, 200);
}

}  // namespace

namespace {

// The same table, each text cut into three pieces placed apart (the third
// on another baseline), drawn piece by piece (a move and a run each) and
// with one call; a last character follows where the point was left.
void draw_pieces_case(const Case& c, double x, double y, bool one_call) {
    const GlxFont* f = glx_FontFindNative(c.font.c_str());
    std::vector<double> adv(c.text.size());
    for (size_t i = 0; i < c.text.size(); ++i)
        adv[i] = glx_FontStringWidth(f, c.text.c_str() + i, 1) / 65536.0 + c.spacing;
    size_t cut1 = c.text.size() / 3, cut2 = 2 * c.text.size() / 3;
    const size_t from[3] = {0, cut1, cut2}, to[3] = {cut1, cut2, c.text.size()};
    const double dx[3] = {0.37, 3.2, 9.71}, dy[3] = {-0.61, -0.61, 4.3};
    std::vector<GlxTextPiece> pieces;
    double along = 0;
    for (int k = 0; k < 3; ++k) {
        pieces.push_back(GlxTextPiece{c.text.c_str() + from[k], to[k] - from[k], adv.data() + from[k],
                                      along + dx[k], dy[k]});
        for (size_t i = from[k]; i < to[k]; ++i) along += adv[i];
    }
    GlxColor* color = glx_ColorCreate();
    glx_ColorSetRGB(color, (c.rgb >> 16) * 257, ((c.rgb >> 8) & 255) * 257, (c.rgb & 255) * 257);
    glx_StateSave();
    if (c.clip) glx_DrawClipRect(40, 30, 300, 90);
    glx_StateSetColor(color);
    glx_StateSetFunction(c.function);
    glx_StateSetFont(f);
    glx_StateTranslate(x, y);
    glx_StateRotate(c.rotate);
    glx_StateScale(c.sx, c.sy);
    if (c.shear != 0) {
        GlxMatrix m{1, 0, float(c.shear), 1, 0, 0};
        glx_StateConcat(&m);
    }
    if (one_call) {
        glx_DrawShowTextPieces(pieces.data(), pieces.size());
    } else {
        for (const GlxTextPiece& p : pieces) {
            glx_DrawMoveTo(p.x, p.y);
            glx_DrawShowTextAdvances(p.chars, p.count, p.advances, 0);
        }
    }
    const double w = glx_FontStringWidth(f, u"W", 1) / 65536.0;
    glx_DrawShowTextAdvances(u"W", 1, &w, 0);
    glx_StateRestore();
    glx_ColorFree(color);
}

TEST(TextRuns, PiecesInOneCallSamePixelsAsPieceByPiece) {
    glx_UiStart();
    const int w = 360, h = 240;
    std::mt19937 rng(20261215);
    long painted_cases = 0;
    for (int n = 0; n < 160; ++n) {
        Case c = make_case(rng);
        c.mode = 0;
        GlxImage* images[2] = {glx_ImageCreate(w, h, 24), glx_ImageCreate(w, h, 24)};
        for (int way = 0; way < 2; ++way) {
            glx_ImageFill(images[way], c.rgb == 0xffffff ? 0x203040 : 0xf8f4f0);
            glx_PortSetCurrent(glx_PortOnImage(images[way]));
            draw_pieces_case(c, 20.25 + (n % 7) * 0.125, 150.5, way == 1);
            draw_pieces_case(c, 170, 60.3, way == 1);
            glx_PortSetCurrent(nullptr);
        }
        long differ = 0, painted = 0;
        uint32_t base = glx_ImageGetPixel(images[0], 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t a = glx_ImageGetPixel(images[0], x, y);
                differ += a != glx_ImageGetPixel(images[1], x, y);
                painted += a != base;
            }
        EXPECT_EQ(differ, 0) << "case " << n << ": " << c.font << " fn " << c.function << " rot " << c.rotate
                             << " scale " << c.sx << "," << c.sy << " shear " << c.shear << " spacing "
                             << c.spacing << " clip " << c.clip;
        painted_cases += painted > 20;
        glx_ImageDestroy(images[0]);
        glx_ImageDestroy(images[1]);
    }
    EXPECT_GT(painted_cases, 130);
}

// A recording port logs the pieces as one line and draws them on its inner
// port; a port whose driver has no slot for pieces gets each piece moved
// to and drawn.
TEST(TextRuns, PiecesAreOneRecordedCallAndFallBackToRuns) {
    glx_UiStart();
    GlxPort* rec = glx_PortCreateRecorder(nullptr, 100, 100);
    GlxPort* before = glx_PortSetCurrent(rec);
    const double adv[3] = {5, 5, 5};
    const GlxTextPiece pieces[2] = {{u"ab", 2, adv, 1.5, 2}, {u"c", 1, adv, 20, 2}};
    glx_DrawShowTextPieces(pieces, 2);
    ASSERT_EQ(glx_RecorderCount(rec), 1u);
    EXPECT_STREQ(glx_RecorderLine(rec, 0), "show_text_pieces 2 | 1.5 2 ab | 20 2 c");
    // The same recorder through a driver table without the slot.
    GlxDrawOps no_pieces = *rec->draw;
    no_pieces.show_text_pieces = nullptr;
    GlxPort* plain = glx_PortCreate(&no_pieces, rec->state, rec->data, 100, 100);
    ASSERT_NE(plain, nullptr);
    glx_PortSetCurrent(plain);
    glx_RecorderClear(rec);
    glx_DrawShowTextPieces(pieces, 2);
    const char* expected[] = {"move_to 1.5 2", "show_text_advances 0 ab", "move_to 20 2", "show_text_advances 0 c"};
    ASSERT_EQ(glx_RecorderCount(rec), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(glx_RecorderLine(rec, i), expected[i]);
    glx_PortSetCurrent(before);
    glx_PortDestroy(plain);
    glx_PortDestroy(rec);
}

}  // namespace

namespace {

// Text sheared far out of shape keeps its area, so it passes for small
// glyphs, but each glyph spans thousands of pixels: the host's glyph
// rasteriser fails on such a glyph and then copied from the bitmap it had
// not made (a crash, met by applying Shear to a text twice over).  It is
// filled from its outlines: drawn whole, as runs and a character at a
// time, and its ink crosses the image.
TEST(TextRuns, TextShearedFarOutOfShapeIsFilledFromItsOutlines) {
    glx_UiStart();
    const int w = 320, h = 200;
    const GlxFont* f = glx_FontFindNative("family:DejaVu Sans-24");
    const std::u16string text = u"Sheared";
    std::vector<double> adv(text.size());
    for (size_t i = 0; i < text.size(); ++i) adv[i] = glx_FontStringWidth(f, text.c_str() + i, 1) / 65536.0;
    for (float shear : {300.0f, 120.0f}) {
        for (int per_character = 0; per_character < 2; ++per_character) {
            SCOPED_TRACE(std::to_string(shear) + (per_character ? " a character at a time" : " as runs"));
            GlxImage* image = glx_ImageCreate(w, h, 24);
            glx_ImageFill(image, 0xffffff);
            GlxPort* port = glx_PortOnImage(image);
            glx_PortSetCurrent(port);
            bool was = glx__TextPerCharacter(per_character != 0);
            glx_StateSave();
            glx_StateSetFont(f);
            glx_StateSetColor(glx_ColorBlack());
            glx_StateTranslate(w / 2, h / 2);
            GlxMatrix m{1, 0, shear, 1, 0, 0};
            glx_StateConcat(&m);
            glx_DrawShowTextAdvances(text.c_str(), text.size(), adv.data(), 0);
            glx_DrawMoveTo(0, -30);
            glx_DrawShowText(text.c_str(), text.size());
            glx_StateRestore();
            glx__TextPerCharacter(was);
            glx_PortSetCurrent(nullptr);
            long ink = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) ink += glx_ImageGetPixel(image, x, y) != glx_ImageGetPixel(image, 0, 0) ? 1 : 0;
            EXPECT_GT(ink, 0);
            glx_ImageDestroy(image);
        }
    }
}

}  // namespace
