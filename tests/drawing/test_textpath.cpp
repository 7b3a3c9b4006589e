// The path of a laid-out text: underlines and strikethroughs where drawing
// puts them, glyph outlines of a driver that has them moved to each run's
// origin, placeholders only when asked, and null for a text that
// contributes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing/dev_device.h"
#include "drawing/dr_test.h"
#include "drawing/dr_textpath.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_scalable.h"

namespace {
struct Seg {
    int type;
    float x, y;
};
std::vector<Seg> Elements(const PathRecord* p) {
    std::vector<Seg> v;
    for (uint32_t i = 0; p && i < p->length; i++) v.push_back({p->elements[i].type, p->elements[i].x, p->elements[i].y});
    return v;
}

// A driver like the fixed-metric one whose outline of a run is the
// rectangle of its advance and ascent.
FontDriverOps g_outline_ops;
FontFace g_outline_face;
// A face of the fixed-metric driver of its own, so that the process's
// face list stays as it is.
FontFace* FixedFace() {
    static FontFace f{};
    if (!f.name) {
        f.name = glx_StringFromNative("Fixed Test");
        f.menu_name = f.name;
        f.description = f.name;
        f.driver = &fixedfont_Ops;
    }
    return &f;
}
PathRecord* RunRect(FontDesc* d, const GlxChar* chars, int32_t count) {
    float r[4] = {0, 0, fixedfont_Ops.text_width(d, chars, count), fixedfont_Ops.ascent(d)};
    return path_NewRect(r);
}

struct Text {
    TextRecord* t;
    TextView* v;
    Text(const char16_t* s, FontFace* face) {
        t = txt_New();
        txt_InsertString(t, 0, s, 1, 2);
        txt_SetFace(t, face, 0, t->length, 2);
        txt_SetSize(t, 20, 0, t->length, 2);
        v = txt_ViewNew(t, 0, 0, 400, 200);
    }
    void Layout() { txt_ViewLayout(v, 0); }
    ~Text() {
        txt_ViewFree(v);
        txt_Free(t);
    }
    TextBox* Line(int i) { return static_cast<TextBox*>(ll2_nth(v->layout->children, i)->data); }
};
}  // namespace

TEST(TextPath, DecorationsWhereDrawingPutsThem) {
    FontFace* face = FixedFace();
    Text x(u"ab cd\nef", face);
    txt_SetUnderline(x.t, 1, 0, 2, 2);    // "ab"
    txt_SetStrikethru(x.t, 1, 6, 2, 2);   // "ef"
    x.Layout();
    PathRecord* p = txt_BlockPath(x.v->layout, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    auto e = Elements(p);
    ASSERT_EQ(e.size(), 4u) << "one underline and one strikethrough, no outlines from this driver";
    // Underline on the first line's baseline, over the two letters (half an em each).
    TextBox* root = x.v->layout;
    float base0 = root->y + x.Line(0)->y, base1 = root->y + x.Line(1)->y;
    TextBox* ab = static_cast<TextBox*>(x.Line(0)->children->head->data);
    float x0 = root->x + x.Line(0)->x + ab->x;
    EXPECT_EQ(e[0].type, PATH_MOVETO);
    EXPECT_FLOAT_EQ(e[0].x, x0);
    EXPECT_FLOAT_EQ(e[0].y, base0);
    EXPECT_EQ(e[1].type, PATH_LINETO);
    EXPECT_FLOAT_EQ(e[1].x, x0 + 20);
    EXPECT_FLOAT_EQ(e[1].y, base0);
    // Strikethrough at half the ascent (0.8 em) above the second baseline.
    EXPECT_FLOAT_EQ(e[2].y, base1 + 8);
    EXPECT_FLOAT_EQ(e[3].y, base1 + 8);
    EXPECT_FLOAT_EQ(e[3].x - e[2].x, 20);
    // The origin moves the whole path.
    PathRecord* q = txt_BlockPath(x.v->layout, 100, 50, 0);
    auto f = Elements(q);
    ASSERT_EQ(f.size(), e.size());
    for (size_t i = 0; i < e.size(); i++) {
        EXPECT_FLOAT_EQ(f[i].x, e[i].x + 100);
        EXPECT_FLOAT_EQ(f[i].y, e[i].y + 50);
    }
    path_Free(p);
    path_Free(q);
    // Nothing to draw as a path: null.
    Text plain(u"plain text", face);
    plain.Layout();
    EXPECT_EQ(txt_BlockPath(plain.v->layout, 0, 0, 0), nullptr);
    EXPECT_EQ(txt_BlockPath(nullptr, 0, 0, 1), nullptr);
}

TEST(TextPath, OutlinesAtEachRunsOriginAndPlaceholdersOnlyWhenAsked) {
    g_outline_ops = fixedfont_Ops;
    g_outline_ops.outline_path = RunRect;
    g_outline_face = *FixedFace();
    g_outline_face.driver = &g_outline_ops;
    Text x(u"ab cd", &g_outline_face);
    x.Layout();
    PathRecord* p = txt_BlockPath(x.v->layout, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    auto e = Elements(p);
    // Two words, each a closed rectangle starting at its run's origin.
    std::vector<float> starts;
    for (const Seg& s : e)
        if (s.type == PATH_MOVETO) starts.push_back(s.x);
    ASSERT_EQ(starts.size(), 2u);
    TextBox* line = x.Line(0);
    TextBox* root = x.v->layout;
    for (int i = 0; i < 2; i++) {
        TextBox* word = static_cast<TextBox*>(ll2_nth(line->children, i * 2)->data);
        EXPECT_FLOAT_EQ(starts[size_t(i)], root->x + line->x + word->x) << i;
    }
    path_Free(p);
    // A placeholder text counts only when placeholders are asked for.
    Text empty(u"", &g_outline_face);
    GlxChar ghost[] = {'T', 'i', 't', 'l', 'e'};
    ParaAttrs* pa = txt_ParaAttrsAt(empty.t, 0, nullptr);
    pa->ghost = ghost;
    pa->ghost_length = 5;
    empty.Layout();
    PathRecord* with = txt_BlockPath(empty.v->layout, 0, 0, 1);
    PathRecord* without = txt_BlockPath(empty.v->layout, 0, 0, 0);
    pa->ghost = nullptr;
    pa->ghost_length = 0;
    EXPECT_EQ(without, nullptr);
    EXPECT_NE(with, nullptr);
    path_Free(with);
}

// ---- glyph outlines of the kit font driver ----------------------------------------------

namespace {
// A face of the kit driver over an installed family.
FontFace* KitFace(const char* family) {
    static FontFace f{};
    if (!f.name) {
        f.name = glx_StringFromNative(family);
        f.menu_name = f.name;
        f.description = f.name;
        f.driver = &kitfont_Ops;
        f.driver_data = font_KitFaceNames(f.name);
    }
    return &f;
}

// Pixels of an off-screen device, white, made current.
struct Canvas {
    GlxImage* img;
    DrawDevice* dev;
    Canvas(int w, int h) {
        img = glx_ImageCreate(w, h, 24);
        glx_ImageFill(img, 0xFFFFFF);
        dev = dev_NewOnImage(img, w, h, 24);
        dev_SetCurrent(dev);
        GState g{};
        dev_SetGState(GS_COLOR, &g);    // black
    }
    ~Canvas() {
        dev_SetCurrent(nullptr);
        dev_Destroy(dev);
    }
    bool Ink(int x, int y) const { return (glx_ImagePixelRGB(img, x, y) & 0xFF) < 128; }
};
}  // namespace

// Each glyph's outline has the contours the letter is drawn with, every
// contour closed at its start, and filled it covers the pixels the kit's
// own text drawing of the same font and size covers.
TEST(TextPath, KitGlyphOutlinesMatchTheDrawnGlyphs) {
    const GlxScalable* sc = glx_ScalableFind("Liberation Sans", 0, 0);
    if (!sc) GTEST_SKIP() << "Liberation Sans is not installed";
    FontFace* face = KitFace("Liberation Sans");
    FontDesc d{};
    d.face = face;
    d.size = 200;
    struct Case {
        GlxChar ch;
        int contours;
    } cases[] = {{'l', 1}, {'o', 2}, {'i', 2}, {'B', 3}, {'8', 3}, {'%', 5}};
    for (const Case& c : cases) {
        PathRecord* p = kitfont_Ops.outline_path(&d, &c.ch, 1);
        ASSERT_NE(p, nullptr) << char(c.ch);
        int moves = 0;
        float sx = 0, sy = 0;
        for (uint32_t i = 0; i < p->length; i++) {
            const PathElement& e = p->elements[i];
            if (e.type == PATH_MOVETO) {
                moves++;
                sx = e.x;
                sy = e.y;
                if (i > 0) {
                    EXPECT_EQ(p->elements[i - 1].type, PATH_CLOSEPATH) << char(c.ch);
                }
            } else if (e.type == PATH_CLOSEPATH) {
                EXPECT_FLOAT_EQ(e.x, sx);
                EXPECT_FLOAT_EQ(e.y, sy);
            }
        }
        EXPECT_EQ(moves, c.contours) << char(c.ch);
        EXPECT_EQ(p->elements[p->length - 1].type, PATH_CLOSEPATH);
        float box[4];
        ASSERT_EQ(path_BBox(p, box), 0);
        float adv = float(glx_ScalableAdvance(sc, c.ch) * 200);
        EXPECT_GE(box[0], -0.05f * adv) << char(c.ch);
        EXPECT_LE(box[2], 1.05f * adv) << char(c.ch);
        EXPECT_LE(box[3], float(glx_ScalableAscent(sc) * 200)) << char(c.ch);

        // Filled at (40, 60) and drawn as text at the same baseline origin.
        const int W = 260, H = 300;
        Canvas filled(W, H), drawn(W, H);
        dev_SetCurrent(filled.dev);
        path_Translate(p, 40, 60);
        ASSERT_EQ(dev_FillPath(p, 0, nullptr), 0);
        dev_SetCurrent(drawn.dev);
        glx_DrawMoveTo(40, 60);
        kitfont_Ops.draw_text(&d, &c.ch, 1);
        glx_DrawFlush();
        int ink = 0, differ = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                ink += drawn.Ink(x, y) ? 1 : 0;
                differ += drawn.Ink(x, y) != filled.Ink(x, y) ? 1 : 0;
            }
        EXPECT_GT(ink, 500) << char(c.ch);
        EXPECT_LT(differ, ink / 15 + 50) << char(c.ch) << ": pixels that differ of " << ink;
        path_Free(p);
    }
    // A run: each glyph at its pen position, kerning included.
    const GlxChar av[] = {'A', 'V'};
    PathRecord* run = kitfont_Ops.outline_path(&d, av, 2);
    ASSERT_NE(run, nullptr);
    float box[4];
    ASSERT_EQ(path_BBox(run, box), 0);
    EXPECT_NEAR(box[2] - box[0], kitfont_Ops.text_width(&d, av, 2), 0.1f * 200);
    path_Free(run);
}

// A text object's outline path lies in the object's bounds; an empty text
// has none.
TEST(TextPath, TextObjectOutlinePath) {
    dr_TestInit();
    if (!glx_ScalableFind("Liberation Sans", 0, 0)) GTEST_SKIP() << "Liberation Sans is not installed";
    FontFace* face = KitFace("Liberation Sans");
    struct Case {
        const char16_t* text;
        int contours;      // 0: no path
    } cases[] = {{u"Hi", 3}, {u"", 0}};
    for (const Case& c : cases) {
        TextRecord* t = txt_New();
        std::u16string s = c.text;
        if (!s.empty()) txt_InsertString(t, 0, s.c_str(), 1, 2);
        txt_SetFace(t, face, 0, t->length, 2);
        txt_SetSize(t, 40, 0, t->length, 2);
        float corner[2] = {100, 100};
        PathRecord* frame = path_New(5);
        path_AddElement(frame, PATH_MOVETO, 100.0, 100.0);
        path_AddElement(frame, PATH_LINETO, 300.0, 100.0);
        path_AddElement(frame, PATH_LINETO, 300.0, 200.0);
        path_AddElement(frame, PATH_LINETO, 100.0, 200.0);
        path_AddElement(frame, PATH_CLOSEPATH);
        DrawObject* o = ob_doc_New(t, corner, frame, nullptr, nullptr);
        ASSERT_NE(o, nullptr);
        PathRecord* p = ob_doc_OutlinePath(o);
        if (c.contours == 0) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            int moves = 0;
            for (uint32_t i = 0; i < p->length; i++) moves += p->elements[i].type == PATH_MOVETO ? 1 : 0;
            EXPECT_EQ(moves, c.contours);
            float box[4], ob[4];
            ASSERT_EQ(path_BBox(p, box), 0);
            ASSERT_EQ(ob_ModelBounds(o, ob), 0);
            EXPECT_GE(box[0], ob[0] - 1);
            EXPECT_GE(box[1], ob[1] - 1);
            EXPECT_LE(box[2], ob[2] + 1);
            EXPECT_LE(box[3], ob[3] + 1);
            path_Free(p);
        }
        ob_Destroy(o);
    }
    EXPECT_EQ(ob_doc_OutlinePath(nullptr), nullptr);
}

// The outlines stand upright in the bounds (page y down): the wide first
// line lies at the frame's top, above the narrow second one, and both start
// at its left edge.
TEST(TextPath, TextObjectOutlineIsUpright) {
    dr_TestInit();
    if (!glx_ScalableFind("Liberation Sans", 0, 0)) GTEST_SKIP() << "Liberation Sans is not installed";
    FontFace* face = KitFace("Liberation Sans");
    TextRecord* t = txt_New();
    std::u16string s = u"WWWW\ni";
    txt_InsertString(t, 0, s.c_str(), 1, 2);
    txt_SetFace(t, face, 0, t->length, 2);
    txt_SetSize(t, 30, 0, t->length, 2);
    float corner[2] = {100, 100};
    PathRecord* frame = path_New(5);
    path_AddElement(frame, PATH_MOVETO, 100.0, 100.0);
    path_AddElement(frame, PATH_LINETO, 300.0, 100.0);
    path_AddElement(frame, PATH_LINETO, 300.0, 300.0);
    path_AddElement(frame, PATH_LINETO, 100.0, 300.0);
    path_AddElement(frame, PATH_CLOSEPATH);
    DrawObject* o = ob_doc_New(t, corner, frame, nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    PathRecord* p = ob_doc_OutlinePath(o);
    ASSERT_NE(p, nullptr);
    float box[4];
    ASSERT_EQ(path_BBox(p, box), 0);
    float mid = (box[1] + box[3]) / 2, reach_above = 0, reach_below = 0, left_below = 1e9f;
    for (uint32_t i = 0; i < p->length; i++) {
        const PathElement& e = p->elements[i];
        if (e.type == PATH_CLOSEPATH) continue;
        if (e.y < mid) reach_above = std::max(reach_above, e.x);
        else {
            reach_below = std::max(reach_below, e.x);
            left_below = std::min(left_below, e.x);
        }
    }
    EXPECT_LT(box[1] - 100, 100) << "the text starts in the frame's upper half";
    EXPECT_GT(reach_above, reach_below + 40) << "the wide first line lies above the narrow second";
    EXPECT_LT(left_below, 150) << "the narrow line starts at the frame's left";
    path_Free(p);
    ob_Destroy(o);
}
