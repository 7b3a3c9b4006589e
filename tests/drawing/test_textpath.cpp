// The path of a laid-out text: underlines and strikethroughs where drawing
// puts them, glyph outlines of a driver that has them moved to each run's
// origin, placeholders only when asked, and null for a text that
// contributes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/dr_textpath.h"
#include "kit/glx.h"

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
