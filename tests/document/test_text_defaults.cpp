// The default text attributes: one builder (the text engine's) over one
// palette, used by the model too; and colours of stored texts read back
// the same through the palette of the style sheet they are read into.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/qxdr.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

TEST(TextDefaults, OneBuilderOverOnePalette) {
    EXPECT_EQ(pres_DefaultCharAttrs(), txt_BuiltinCharAttrs());
    EXPECT_EQ(pres_DefaultParaAttrs(), txt_BuiltinParaAttrs());
    const CharAttrs* a = txt_BuiltinCharAttrs();
    ASSERT_EQ(a->color.kind, CLR_INDEX);
    EXPECT_EQ(a->color.c.palette, txt_BuiltinPalette());
    EXPECT_EQ(a->color.index, 3);
    const ParaAttrs* p = txt_BuiltinParaAttrs();
    EXPECT_FLOAT_EQ(p->left_indent, 10);
    EXPECT_FLOAT_EQ(p->line_spacing, 2);
    EXPECT_FLOAT_EQ(p->bullet_tab, 20);
    EXPECT_EQ(p->level, 1);
    // A new style sheet starts from the same attributes.
    StyleSheet* ss = pres_StyleSheetDefault();
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(pres_ColorToRGB(&ss->char_defaults->color, &r, &g, &b), 0);
    EXPECT_EQ(r + g + b, 0);
    EXPECT_FLOAT_EQ(ss->para_defaults->bullet_tab, 20);
    pres_StyleSheetFree(ss);
}

TEST(TextDefaults, StoredPaletteColoursReadTheSame) {
    // The colours of the default palette, as files have always read them.
    struct Case { int index; int r, g, b; } cases[] = {
        {0, 0, 0, 252}, {1, 180, 180, 180}, {3, 0, 0, 0}, {4, 0, 170, 108},
        {15, 255, 192, 108}, {16, 255, 0, 0}, {31, 255, 0, 127}, {47, 178, 0, 90},
    };
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"abcdefgh", 1, 2);
    for (int i = 0; i < 8; i++) {
        ColorValue c{};
        pres_ColorSetIndex(&c, txt_BuiltinPalette(), cases[i].index);
        txt_SetColor(t, &c, i, 1, 2);
    }
    FILE* f = std::tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = QXDR_VERSION_CURRENT;
    ASSERT_EQ(qxdr_text_ref(s, &t), 0);
    qxdr_destroy(s);
    std::rewind(f);
    Palette* pal = static_cast<Palette*>(glx_MemAllocZeroed(sizeof(Palette)));
    pres_DefaultPalette(pal);
    s = qxdr_create(QXDR_DECODE, f);
    s->version = QXDR_VERSION_CURRENT;
    s->palette = pal;
    TextRecord* back = nullptr;
    ASSERT_EQ(qxdr_text_ref(s, &back), 0);
    qxdr_destroy(s);
    std::fclose(f);
    for (int i = 0; i < 8; i++) {
        const CharAttrs* a = txt_CharAttrsAt(back, i, nullptr);
        EXPECT_EQ(a->color.c.palette, pal);
        int r = -1, g = -1, b = -1;
        ASSERT_EQ(pres_ColorToRGB(&a->color, &r, &g, &b), 0);
        EXPECT_EQ(r, cases[i].r) << cases[i].index;
        EXPECT_EQ(g, cases[i].g) << cases[i].index;
        EXPECT_EQ(b, cases[i].b) << cases[i].index;
    }
    txt_Free(back);
    txt_Free(t);
    glx_MemFree(pal);
}

// Text copied from a presentation and pasted into another after the first
// was closed: its colour names the palette of the presentation it is
// pasted into (the first's palette is gone), so it shows that
// presentation's text colour.
TEST(TextDefaults, PastedTextNamesThePaletteOfTheTextItJoins) {
    Presentation* a = pres_New();
    ASSERT_NE(a, nullptr);
    pres_SetCurrent(a);
    TextRecord* t = txt_New();
    GlxChar* hello = glx_StringFromNative("Hello");
    ASSERT_GE(txt_InsertString(t, 0, hello, 1, 2), 0);
    glx_StringFree(hello);
    ASSERT_EQ(txt_CharAttrsAt(t, 0, nullptr)->color.c.palette, a->style->sheet->palette) << "the style's palette";
    TextClip* clip = txt_CopyRange(t, 0, 5);
    ASSERT_NE(clip, nullptr);
    txt_Free(t);
    pres_SetCurrent(nullptr);
    pres_Destroy(a);

    Presentation* b = pres_New();
    ASSERT_NE(b, nullptr);
    pres_SetCurrent(b);
    pres_ColorSetRGB(&b->style->sheet->palette->scheme[3], 1, 2, 3);
    TextRecord* u = txt_New();
    ASSERT_GE(txt_PasteClip(u, 0, clip, 2), 0);
    const CharAttrs* at = txt_CharAttrsAt(u, 2, nullptr);
    ASSERT_EQ(at->color.kind, CLR_INDEX);
    EXPECT_EQ(at->color.c.palette, b->style->sheet->palette);
    int r = -1, g = -1, bl = -1;
    ASSERT_EQ(pres_ColorToRGB(&at->color, &r, &g, &bl), 0);
    EXPECT_EQ(r << 16 | g << 8 | bl, 0x010203);
    txt_Free(u);
    txt_ClipFree(clip);
    pres_SetCurrent(nullptr);
    pres_Destroy(b);
}
