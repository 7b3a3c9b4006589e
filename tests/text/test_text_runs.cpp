// A line's glyph runs drawn with one driver call against the same runs
// drawn one call each (the road before they were gathered), with the
// installed fonts.  Differential: a table of paragraphs (mixed families,
// sizes, styles and colours, underline and strike lines, tabs, left,
// right, centred and justified lines, super- and subscripts, shadows,
// selection, a zoomed and a shifted view, a frame that cuts lines) drawn
// both ways gives exactly the same pixels; a plain paragraph goes to the
// port as one call per line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "text/txt_layout.h"

namespace {

FontFace* Face(const char* name) {
    GlxChar* n = glx_StringFromNative(name);
    FontFace* f = font_FindFace(n);
    glx_StringFree(n);
    return f;
}

ColorValue Rgb(int r, int g, int b) {
    ColorValue c{};
    pres_ColorSetRGB(&c, r, g, b);
    return c;
}

const char16_t* const kWords[] = {u"presentation", u"scene", u"bullet", u"the", u"quarterly", u"results",
                                  u"of", u"growth", u"and", u"a", u"Wave", u"AVAT", u"office", u"\u00c5ngstr\u00f6m",
                                  u"fj\u00f6rd", u"\u0416\u0443\u043a", u"\u03b1\u03b2\u03b3", u"gjpqy", u"2026"};

// Paragraphs of words (with a tab now and then), one paragraph run each.
TextRecord* Paragraphs(unsigned seed, int paras, int words) {
    std::u16string all;
    for (int p = 0; p < paras; p++) {
        for (int i = 0; i < words; i++) {
            if (i) all += (seed + unsigned(i)) % 11 == 0 ? u"\t" : u" ";
            all += kWords[(seed * 7 + unsigned(p) * 5 + unsigned(i) * 13) % std::size(kWords)];
        }
        all += u"\n";
    }
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, all.c_str(), 1, 2);
    for (int32_t i = 0; i < t->length - 1; i++)
        if (*txt_GetChars(t, i, 1) == u'\n') txt_InsertRun(t, i, TXT_RUN_PARA, 2);
    return t;
}

struct Case {
    const char* name;
    std::function<void(TextRecord*)> style;   // attributes over the text
    int32_t justification;                    // 0 left, 1 right, 2 centre, 3 full
    float zoom;                               // the view's transform, 1 for none
    bool select;
    float frame_h;
};

// Attributes in stretches over the whole text, each applier over every
// `step` characters from `from` for `count`.
void Every(TextRecord* t, int32_t from, int32_t step, int32_t count, const std::function<void(int32_t, int32_t)>& f) {
    for (int32_t i = from; i + count < t->length; i += step) f(i, count);
}

const Case kCases[] = {
    {"plain", [](TextRecord*) {}, 0, 1, false, 400},
    {"sizes and families",
     [](TextRecord* t) {
         Every(t, 0, 53, 17, [t](int32_t i, int32_t n) { txt_SetSize(t, 9 + uint32_t(i % 4) * 7, i, n, 2); });
         Every(t, 11, 71, 23, [t](int32_t i, int32_t n) { txt_SetFace(t, Face("Times New Roman"), i, n, 2); });
         Every(t, 30, 97, 19, [t](int32_t i, int32_t n) { txt_SetFace(t, Face("Courier New"), i, n, 2); });
     },
     0, 1, false, 400},
    {"styles and colours inside words",
     [](TextRecord* t) {
         Every(t, 3, 29, 5, [t](int32_t i, int32_t n) { txt_SetStyle(t, uint32_t(1 + i % 3), i, n, 2); });
         Every(t, 7, 41, 9, [t](int32_t i, int32_t n) {
             ColorValue c = Rgb(200, (i * 37) % 255, 40);
             txt_SetColor(t, &c, i, n, 2);
         });
     },
     0, 1, false, 400},
    {"underline and strike",
     [](TextRecord* t) {
         Every(t, 5, 61, 31, [t](int32_t i, int32_t n) { txt_SetUnderline(t, 1, i, n, 2); });
         Every(t, 20, 83, 12, [t](int32_t i, int32_t n) { txt_SetStrikethru(t, 1, i, n, 2); });
         ColorValue blue = Rgb(20, 60, 220);
         txt_SetColor(t, &blue, 40, 60, 2);
     },
     0, 1, false, 400},
    {"right aligned", [](TextRecord* t) { txt_SetSize(t, 15, 0, t->length, 2); }, 1, 1, false, 400},
    {"centred, zoomed", [](TextRecord* t) { txt_SetSize(t, 11, 0, t->length, 2); }, 2, 1.5f, false, 400},
    {"justified with underlines",
     [](TextRecord* t) {
         txt_SetSize(t, 13, 0, t->length, 2);
         Every(t, 0, 90, 45, [t](int32_t i, int32_t n) { txt_SetUnderline(t, 1, i, n, 2); });
     },
     3, 1, false, 400},
    {"scripts and shadows",
     [](TextRecord* t) {
         Every(t, 9, 47, 3, [t](int32_t i, int32_t n) { txt_SetScript(t, 1 + i % 2, i, n, 2); });
         ShadowRecord sh{2, 2, Rgb(150, 150, 150)};
         Every(t, 25, 113, 14, [t, &sh](int32_t i, int32_t n) { txt_SetShadow(t, &sh, i, n, 2); });
     },
     0, 1, false, 400},
    {"selection, shifted view",
     [](TextRecord* t) {
         ColorValue red = Rgb(220, 30, 30);
         txt_SetColor(t, &red, 60, 40, 2);
         txt_SetUnderline(t, 1, 70, 30, 2);
     },
     3, 0.75f, true, 400},
    {"frame cutting lines", [](TextRecord* t) { txt_SetSize(t, 20, 0, t->length, 2); }, 0, 1, false, 97.5f},
};

void DrawCase(const Case& c, unsigned seed, GlxImage* image, bool run_by_run) {
    TextRecord* t = Paragraphs(seed, 4, 34);
    c.style(t);
    if (c.justification) txt_SetJustification(t, c.justification, 0, t->length, 2);
    TextView* v = txt_ViewNew(t, 12.25f, 9.5f, 470, c.frame_h);
    GlxMatrix m{c.zoom, 0, 0, c.zoom, 3.3f, -41.7f};
    if (c.zoom != 1) {
        v->transform = &m;
        v->flags |= TV_TRANSFORM;
    }
    txt_ViewLayout(v, 0);
    if (c.select) {
        v->sel_anchor = 45;
        v->sel_end = 170;
    }
    glx_ImageFill(image, 0xf8f4f0);
    GlxPort* before = glx_PortSetCurrent(glx_PortOnImage(image));
    int was = txt__DrawRunByRun(run_by_run);
    txt_ViewDraw(v, nullptr);
    txt__DrawRunByRun(was);
    glx_PortSetCurrent(before);
    v->transform = nullptr;
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextRunsOfALine, OneCallPerLineDrawsWhatOneCallPerRunDraws) {
    glx_UiStart();
    const int w = 500, h = 420;
    GlxImage* gathered = glx_ImageCreate(w, h, 24);
    GlxImage* apart = glx_ImageCreate(w, h, 24);
    for (const Case& c : kCases)
        for (unsigned seed : {1u, 2u}) {
            DrawCase(c, seed, gathered, false);
            DrawCase(c, seed, apart, true);
            long differ = 0, ink = 0;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    uint32_t a = glx_ImagePixelRGB(gathered, x, y);
                    differ += a != glx_ImagePixelRGB(apart, x, y);
                    ink += a != 0xf8f4f0;
                }
            EXPECT_EQ(differ, 0) << c.name << ", seed " << seed;
            EXPECT_GT(ink, 3000) << c.name << ", seed " << seed;
        }
    glx_ImageDestroy(gathered);
    glx_ImageDestroy(apart);
}

// The lines of a plain paragraph reach the port as one text call each,
// its runs' pieces (words) in order along the line.
TEST(TextRunsOfALine, APlainParagraphIsOneCallPerLine) {
    glx_UiStart();
    TextRecord* t = Paragraphs(3, 1, 40);
    TextView* v = txt_ViewNew(t, 0, 0, 300, 400);
    txt_ViewLayout(v, 0);
    GlxImage* image = glx_ImageCreate(320, 420, 24);
    GlxPort* rec = glx_PortCreateRecorder(glx_PortOnImage(image), 0, 0);
    GlxPort* before = glx_PortSetCurrent(rec);
    txt_ViewDraw(v, nullptr);
    int lines = 0;   // lines with characters (the text's end is an empty one)
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        bool glyphs = false;
        for (Ll2Node* u = txt_NodeBox(n)->children->head; u; u = u->next)
            glyphs = glyphs || txt_BoxKind(txt_NodeBox(u)) == BOX_GLYPHS;
        lines += glyphs;
    }
    int pieces = 0, runs = 0, words = 0;
    for (size_t i = 0; i < glx_RecorderCount(rec); i++) {
        const char* l = glx_RecorderLine(rec, i);
        if (std::strncmp(l, "show_text_pieces ", 17) == 0) {
            pieces++;
            words += std::atoi(l + 17);
        }
        runs += std::strncmp(l, "show_text_advances", 18) == 0;
    }
    EXPECT_GT(lines, 3);
    EXPECT_EQ(pieces, lines);
    EXPECT_EQ(runs, 0);
    EXPECT_GE(words, 40);   // every word (a tab splits none)
    glx_PortSetCurrent(before);
    glx_PortDestroy(rec);
    glx_ImageDestroy(image);
    txt_ViewFree(v);
    txt_Free(t);
}

}  // namespace
