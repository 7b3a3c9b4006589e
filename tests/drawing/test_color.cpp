// Colour values: every model converted and coded, palette references
// resolved (and refused when out of range or circular), kit colours, and
// render attributes with their paints, dumps and records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/array.h"
#include "core/qxdr.h"
#include "core/qxdr_container.h"
#include "drawing/dr_color.h"
#include "drawing/dr_kitcolor.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "dr_test.h"

namespace {

struct Rgb {
    int r, g, b;
};

ColorValue rgb(int r, int g, int b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

Palette* g_current = nullptr;
Palette* current_palette() { return g_current; }

std::string dump_to_string(void (*fn)(FILE*, const void*), const void* arg) {
    FILE* f = std::tmpfile();
    fn(f, arg);
    auto bytes = dr_Contents(f);
    std::fclose(f);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ColorTest, ConversionsBetweenModels) {
    struct Case {
        const char* name;
        ColorValue c;
        Rgb expect;
    };
    ColorValue cmyk_black{}, cmyk_clamp{}, hsv_red{}, hsv_grey{}, hsv_green{};
    clr_SetCMYK(&cmyk_black, 0, 0, 0, 255);
    clr_SetCMYK(&cmyk_clamp, 200, 0, 0, 100);
    clr_SetHSV(&hsv_red, 0, 255, 255);
    clr_SetHSV(&hsv_grey, 77, 0, 128);
    clr_SetHSV(&hsv_green, 480, 255, 200);   // hue taken modulo 360
    const Case cases[] = {
        {"rgb as stored", rgb(10, 20, 30), {10, 20, 30}},
        {"cmyk black", cmyk_black, {0, 0, 0}},
        {"cmyk component plus black clamps", cmyk_clamp, {0, 155, 155}},
        {"hsv red", hsv_red, {255, 0, 0}},
        {"hsv without saturation is grey", hsv_grey, {128, 128, 128}},
        {"hsv hue wraps", hsv_green, {0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t r, g, b;
        ASSERT_EQ(clr_ToRGB(&c.c, &r, &g, &b), 0);
        EXPECT_EQ(r, c.expect.r);
        EXPECT_EQ(g, c.expect.g);
        EXPECT_EQ(b, c.expect.b);
    }
    uint8_t cy, ma, ye, bk;
    ColorValue white = rgb(255, 255, 255), black = rgb(0, 0, 0), odd = rgb(255, 128, 0);
    clr_ToCMYK(&white, &cy, &ma, &ye, &bk);
    EXPECT_EQ(cy + ma + ye + bk, 0);
    clr_ToCMYK(&black, &cy, &ma, &ye, &bk);
    EXPECT_EQ(bk, 255);
    EXPECT_EQ(cy, 0);
    clr_ToCMYK(&odd, &cy, &ma, &ye, &bk);
    EXPECT_EQ(cy, 0);
    EXPECT_EQ(ma, 127);
    EXPECT_EQ(ye, 255);
    EXPECT_EQ(bk, 0);
    // CMYK keeps its components in the order the interface names them.
    ColorValue k{};
    clr_SetCMYK(&k, 1, 2, 3, 4);
    clr_ToCMYK(&k, &cy, &ma, &ye, &bk);
    EXPECT_EQ(cy, 1);
    EXPECT_EQ(ma, 2);
    EXPECT_EQ(ye, 3);
    EXPECT_EQ(bk, 4);
    uint16_t h;
    uint8_t s, v;
    ColorValue blue = rgb(0, 0, 255);
    ASSERT_EQ(clr_ToHSV(&blue, &h, &s, &v), 0);
    EXPECT_EQ(h, 239);   // 59 steps a sector: pure blue is 239
    EXPECT_EQ(s, 255);
    EXPECT_EQ(v, 255);
    ColorValue bogus{};
    bogus.kind = 7;
    uint8_t keep = 42;
    EXPECT_EQ(clr_ToRGB(&bogus, &keep, nullptr, nullptr), -1);
    EXPECT_EQ(keep, 42);
    EXPECT_EQ(clr_ToRGB(nullptr, &keep, nullptr, nullptr), -1);
}

TEST(ColorTest, EqualityRules) {
    ColorValue a = rgb(1, 2, 3), b = rgb(1, 2, 3);
    b.c.bytes[0] = 99;   // byte 0 is not compared
    EXPECT_EQ(clr_Equal(&a, &b), 1);
    Palette p1{}, p2{};
    ColorValue i1{}, i2{};
    clr_SetIndex(&i1, &p1, 4);
    clr_SetIndex(&i2, &p2, 4);
    EXPECT_EQ(clr_Equal(&i1, &i2), 0);   // palette identity, not content
    clr_SetIndex(&i2, &p1, 4);
    EXPECT_EQ(clr_Equal(&i1, &i2), 1);
    ColorValue u{};
    u.kind = 9;
    EXPECT_EQ(clr_Equal(&u, &u), 0);
    EXPECT_EQ(clr_Equal(&a, nullptr), 0);
    // Setting RGB over an index keeps the index byte.
    ColorValue idx{};
    clr_SetIndex(&idx, nullptr, 17);
    clr_SetRGB(&idx, 1, 1, 1);
    EXPECT_EQ(idx.index, 17);
}

TEST(ColorTest, PaletteReferencesResolveOrFail) {
    Palette pal{};
    for (int i = 0; i < PALETTE_SCHEME; i++) clr_SetRGB(&pal.scheme[i], i, 0, 0);
    for (int i = 0; i < PALETTE_FURTHER; i++) clr_SetRGB(&pal.further[i], 0, i, 0);
    ColorValue c{};
    uint8_t r, g, b;
    clr_SetIndex(&c, &pal, 20);
    ASSERT_EQ(clr_ToRGB(&c, &r, &g, &b), 0);
    EXPECT_EQ(g, 4);

    // A null palette means the current presentation's, looked up at use.
    clr_SetCurrentPaletteFn(current_palette);
    clr_SetIndex(&c, nullptr, 3);
    EXPECT_EQ(clr_ToRGB(&c, &r, &g, &b), -1);   // no current palette
    g_current = &pal;
    ASSERT_EQ(clr_ToRGB(&c, &r, &g, &b), 0);
    EXPECT_EQ(r, 3);
    Palette other{};
    clr_SetRGB(&other.scheme[3], 9, 9, 9);
    g_current = &other;
    ASSERT_EQ(clr_ToRGB(&c, &r, &g, &b), 0);
    EXPECT_EQ(r, 9);

    // Out of range, and an entry that refers back to itself: errors.
    clr_SetIndex(&c, &pal, 48);
    EXPECT_EQ(clr_ToRGB(&c, &r, &g, &b), -1);
    clr_SetIndex(&pal.scheme[5], &pal, 5);
    clr_SetIndex(&c, &pal, 5);
    EXPECT_EQ(clr_ToRGB(&c, &r, &g, &b), -1);
    EXPECT_EQ(clr_Resolve(&c), nullptr);
    EXPECT_EQ(dev_ColorSpec(&c), nullptr);
    // Two palettes referring to each other.
    clr_SetIndex(&pal.scheme[6], &other, 7);
    clr_SetIndex(&other.scheme[7], &pal, 6);
    clr_SetIndex(&c, &pal, 6);
    EXPECT_EQ(clr_ToHSV(&c, nullptr, nullptr, nullptr), -1);

    // A chain of two references is followed; the dump shows both pieces.
    clr_SetIndex(&pal.scheme[8], &pal, 9);
    clr_SetRGB(&pal.scheme[9], 5, 6, 7);
    clr_SetIndex(&c, &pal, 8);
    std::string text = dump_to_string(
        [](FILE* f, const void* v) { rdr_DumpColor(f, static_cast<const ColorValue*>(v)); }, &c);
    EXPECT_EQ(text, " INDEX(8)= INDEX(9)= RGB=[5 6 7]");

    // A long chain without a circle is followed to its end, however long:
    // every further entry but the last names the next, the last is a colour.
    Palette chain{};
    for (int i = 0; i + 1 < PALETTE_FURTHER; i++) clr_SetIndex(&chain.further[i], &chain, PALETTE_SCHEME + i + 1);
    clr_SetRGB(&chain.further[PALETTE_FURTHER - 1], 1, 2, 3);
    for (int start : {PALETTE_FURTHER - 9, PALETTE_FURTHER - 14, 0}) {   // chains of 9, 14 and 32 references
        clr_SetIndex(&c, &chain, PALETTE_SCHEME + start);
        ASSERT_EQ(clr_ToRGB(&c, &r, &g, &b), 0) << start;
        EXPECT_EQ(b, 3) << start;
    }
    // ... and the dump of a circle ends where it comes round again.
    clr_SetIndex(&c, &pal, 6);
    text = dump_to_string([](FILE* f, const void* v) { rdr_DumpColor(f, static_cast<const ColorValue*>(v)); }, &c);
    EXPECT_EQ(text, " INDEX(6)= INDEX(7)= INDEX(6)= INDEX(7)=");
    g_current = nullptr;
    clr_SetCurrentPaletteFn(nullptr);
}

TEST(ColorTest, KitColoursRoundTripEveryComponent) {
    for (unsigned v = 0; v < 256; v++) EXPECT_EQ(clr_From16(clr_To16(v)), v);
    ColorValue c = rgb(12, 200, 255);
    GlxColor* k = dev_ColorSpec(&c);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(glx_ColorGetRed(k), 12u * 257u);
    ColorValue back{};
    ASSERT_EQ(dev_KitColorToRGB(k, &back), 0);
    EXPECT_EQ(clr_Equal(&back, &c), 1);
    glx_ColorFree(k);

    // An HSV colour shows in the kit as the colour it converts to, at
    // every hue (pure red is 359: 59 steps a sector).
    for (unsigned hue = 0; hue < 360; hue++)
        for (unsigned sat : {40u, 255u}) {
            ColorValue h{};
            clr_SetHSV(&h, hue, sat, 200);
            GlxColor* kc = dev_ColorSpec(&h);
            ASSERT_NE(kc, nullptr);
            ColorValue shown{};
            ASSERT_EQ(dev_KitColorToRGB(kc, &shown), 0);
            glx_ColorFree(kc);
            uint8_t want[3], got[3];
            clr_ToRGB(&h, &want[0], &want[1], &want[2]);
            clr_ToRGB(&shown, &got[0], &got[1], &got[2]);
            for (int i = 0; i < 3; i++) ASSERT_NEAR(got[i], want[i], 2) << hue << " " << sat << " " << i;
        }
    ColorValue hsv{};
    clr_SetHSV(&hsv, 120, 255, 255);
    k = dev_ColorSpec(&hsv);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(dev_KitColorToRGB(k, &back), 0);
    uint8_t r, g, b;
    clr_ToRGB(&back, &r, &g, &b);
    EXPECT_LE(r, 1);
    EXPECT_GE(g, 254);
    glx_ColorFree(k);

    // Assigning to a palette reference rewrites the entry itself.
    Palette pal{};
    ColorValue ref{};
    clr_SetIndex(&ref, &pal, 2);
    GlxColor* red = glx_ColorCreate();
    glx_ColorSetRGB(red, 65535, 0, 0);
    ASSERT_EQ(dev_KitColorToEntry(red, &ref), 0);
    EXPECT_EQ(ref.kind, CLR_INDEX);
    EXPECT_EQ(pal.scheme[2].c.bytes[1], 255);
    glx_ColorFree(red);
    EXPECT_NE(dev_KitColor(&c), nullptr);
}

// ---- records -------------------------------------------------------------

TEST(ColorTest, EveryModelCodedAndReadBack) {
    Palette pal{};
    ColorValue cs[5];
    clr_SetRGB(&cs[0], 1, 2, 3);
    clr_SetCMYK(&cs[1], 4, 5, 6, 7);
    clr_SetHSV(&cs[2], 300, 8, 9);
    clr_SetIndex(&cs[3], &pal, 33);
    std::memset(&cs[4], 0, sizeof cs[4]);
    cs[4].kind = 12;   // an unknown kind codes only its kind
    FILE* f = std::tmpfile();
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    for (auto& c : cs) ASSERT_EQ(rdr_QxdrColor(w, &c), 0);
    qxdr_destroy(w);
    auto bytes = dr_Contents(f);
    // RGB 4+3, CMYK 4+4, HSV 4+4, INDEX 4+1, unknown 4.
    EXPECT_EQ(bytes.size(), 7u + 8u + 8u + 5u + 4u);
    QxdrStream* r = qxdr_create(QXDR_DECODE, f);
    r->palette = &pal;
    ColorValue back[5] = {};
    for (auto& c : back) ASSERT_EQ(rdr_QxdrColor(r, &c), 0);
    qxdr_destroy(r);
    std::fclose(f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(clr_Equal(&back[i], &cs[i]), 1) << i;
    EXPECT_EQ(back[4].kind, 12);
}

TEST(RenderTest, DefaultsDumpAndCopy) {
    RenderAttrs* r = rdr_New();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line_width, 1);
    EXPECT_EQ(r->miter_limit, 10);
    EXPECT_EQ(r->line_paint.kind, PAINT_SOLID);
    EXPECT_EQ(r->fill_paint.kind, PAINT_HOLLOW);
    EXPECT_EQ(r->fill_rule, 1);
    std::string text = dump_to_string(
        [](FILE* f, const void* v) { rdr_Dump(f, static_cast<const RenderAttrs*>(v)); }, r);
    EXPECT_EQ(text,
              "\tlinewidth=1, flatness=1, miterlimit=10\n\tlinecap=BUTT, linejoin=MITER linedash: "
              "solid\n\tlinefill: SOLID: RGB=[0 0 0]\n\tfill: HOLLOW\n\tfillrule=EVEN-ODD\n\tNo "
              "shadow\n");
    const float lengths[] = {3, 2};
    ASSERT_EQ(rdr_SetDash(&r->dash, lengths, 2, 1), 0);
    r->line_cap = 7;
    r->line_join = 7;
    text = dump_to_string([](FILE* f, const void* v) { rdr_Dump(f, static_cast<const RenderAttrs*>(v)); },
                          r);
    EXPECT_NE(text.find("linecap=SQUARE, linejoin=BEVEL linedash: [3 2] start=1"), std::string::npos);

    RenderAttrs* c = rdr_New();
    rdr_FreeParts(c);
    ASSERT_EQ(rdr_Copy(c, r), 0);
    EXPECT_EQ(rdr_Equal(c, r), 1);
    EXPECT_NE(c->dash.vector, r->dash.vector);   // deep copy
    // The upper bytes of the line-end flags are not compared.
    c->arrow_flags = 0x100;
    EXPECT_EQ(rdr_Equal(c, r), 1);
    // An empty dash vector is not a solid line.
    DashRecord none{0, nullptr}, empty{0, array_create(1, sizeof(float))};
    EXPECT_EQ(rdr_DashEqual(&none, &empty), 0);
    array_destroy(empty.vector);
    rdr_Free(c);
    rdr_Free(r);
}

TEST(RenderTest, PaintRecordsAreOwnedAndCompared) {
    ColorValue a = rgb(1, 1, 1), b = rgb(2, 2, 2);
    Paint grad{};
    grad.kind = PAINT_GRAD;
    grad.u.grad = rdr_GradientNew(0, 5, 0.5f, &a, &b);
    ASSERT_NE(grad.u.grad, nullptr);
    Paint copy{};
    copy.kind = PAINT_HOLLOW;
    ASSERT_EQ(rdr_PaintCopy(&copy, &grad), 0);
    EXPECT_NE(copy.u.grad, grad.u.grad);
    EXPECT_EQ(rdr_PaintEqual(&copy, &grad), 1);
    // A gradient record that fails its checks cannot be copied; the
    // destination keeps its kind.
    grad.u.grad->steps = 1;
    Paint dst{};
    dst.kind = PAINT_HOLLOW;
    EXPECT_EQ(rdr_PaintCopy(&dst, &grad), -1);
    EXPECT_EQ(dst.kind, PAINT_HOLLOW);
    EXPECT_EQ(rdr_GradientNew(2, 5, 0, &a, &b), nullptr);
    rdr_PaintFree(&grad);
    rdr_PaintFree(&copy);
    EXPECT_EQ(copy.kind, PAINT_HOLLOW);
    EXPECT_EQ(rdr_PaintFree(&copy), 0);   // freeing twice is harmless

    float ang[2] = {0.1f, 0.2f}, sp[2] = {4, 5};
    HatchFill* h = rdr_HatchNew(ang, sp, &a, nullptr);
    HatchFill* hc = rdr_HatchCopy(h);
    EXPECT_EQ(rdr_HatchEqual(h, hc), 1);
    EXPECT_EQ(h->spacing[1], 5);
    hc->angle[1] = 1;
    EXPECT_EQ(rdr_HatchEqual(h, hc), 0);
    rdr_HatchFree(h);
    rdr_HatchFree(hc);

    ShadowRecord s1{3, 4, a}, s2{3, 4, a};
    EXPECT_EQ(rdr_ShadowEqual(&s1, &s2), 1);
    EXPECT_EQ(rdr_ShadowEqual(&s1, nullptr), 0);
    EXPECT_EQ(rdr_ShadowEqual(nullptr, nullptr), 1);
}

TEST(RenderTest, RecordRoundTripKeepsEveryField) {
    RenderAttrs* r = rdr_New();
    r->line_width = 2.5f;
    const float lengths[] = {4, 1, 2};
    rdr_SetDash(&r->dash, lengths, 3, 0.5f);
    r->line_cap = 1;
    r->line_join = 2;
    ColorValue a = rgb(10, 20, 30), b = rgb(40, 50, 60);
    rdr_PaintFree(&r->fill_paint);
    r->fill_paint.kind = PAINT_GRAD;
    r->fill_paint.u.grad = rdr_GradientNew(1, 16, 1.25f, &a, &b);
    r->shadow_on = 1;
    r->shadow = ShadowRecord{uint32_t(-3), 7, b};
    r->fill_rule = 0;
    r->arrow_flags = 0x3;
    PathRecord* arrow = path_New(3);
    path_AddElement(arrow, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(arrow, PATH_LINETO, -5.0, 3.0);
    path_AddElement(arrow, PATH_LINETO, -5.0, -3.0);
    rdr_SetArrowPath(r, arrow);
    path_Free(arrow);

    FILE* f = std::tmpfile();
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    ASSERT_EQ(rdr_QxdrRef(w, &r), 0);
    qxdr_destroy(w);
    std::rewind(f);
    QxdrStream* rd = qxdr_create(QXDR_DECODE, f);
    RenderAttrs* back = nullptr;
    ASSERT_EQ(rdr_QxdrRef(rd, &back), 0);
    qxdr_destroy(rd);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rdr_Equal(back, r), 1);
    EXPECT_EQ(int32_t(back->shadow.dx), -3);
    EXPECT_EQ(rdr_IsSound(back), 1);
    rdr_Free(back);
    rdr_Free(r);

    // Defaults survive, and a hollow paint writes only its kind.
    RenderAttrs* d = rdr_New();
    f = std::tmpfile();
    w = qxdr_create(QXDR_ENCODE, f);
    ASSERT_EQ(rdr_QxdrPaint(w, &d->fill_paint), 0);
    qxdr_destroy(w);
    EXPECT_EQ(dr_Contents(f), (std::vector<unsigned char>{0xff, 0xff, 0xff, 0xff}));
    std::fclose(f);
    rdr_Free(d);
}

// The block encoder of render attributes writes, for attributes with every
// kind of paint and colour, a dash and a line-end shape, the bytes of the
// reference road (each record through qxdr_reference, one primitive a
// value), and the ids given after them are the same: a path coded after
// each record and then named again writes the id the reference gives it.
TEST(RenderTest, BlockEncoderGivesTheReferenceBytesAndIds) {
    auto reference_coder = [](QxdrStream* s, void* v) { return rdr_QxdrRenderAttrs(s, static_cast<RenderAttrs*>(v)); };
    ColorValue a = rgb(10, 20, 30), cmyk{}, hsv{}, index{};
    cmyk.kind = CLR_CMYK;
    for (int i = 0; i < 4; i++) cmyk.c.bytes[i] = uint8_t(11 * i + 3);
    hsv.kind = CLR_HSV;
    for (int i = 0; i < 4; i++) hsv.c.bytes[i] = uint8_t(50 * i + 9);
    index.kind = CLR_INDEX;
    index.index = 17;
    const float angles[2] = {0.5f, 1.5f}, spacings[2] = {3, 4}, lengths[] = {4, 1, 2};
    std::vector<RenderAttrs*> cases;
    cases.push_back(rdr_New());   // defaults
    for (const ColorValue& c : {a, cmyk, hsv, index}) {
        RenderAttrs* r = rdr_New();
        rdr_PaintFree(&r->line_paint);
        r->line_paint.kind = PAINT_SOLID;
        r->line_paint.u.color = c;
        r->shadow_on = 1;
        r->shadow = ShadowRecord{uint32_t(-2), 5, c};
        cases.push_back(r);
    }
    RenderAttrs* grad = rdr_New();
    rdr_PaintFree(&grad->fill_paint);
    grad->fill_paint.kind = PAINT_GRAD;
    grad->fill_paint.u.grad = rdr_GradientNew(1, 16, 1.25f, &hsv, &index);
    rdr_SetDash(&grad->dash, lengths, 3, 0.5f);
    cases.push_back(grad);
    RenderAttrs* hatch = rdr_New();
    rdr_PaintFree(&hatch->fill_paint);
    hatch->fill_paint.kind = PAINT_HATCH;
    hatch->fill_paint.u.hatch = rdr_HatchNew(angles, spacings, &cmyk, &a);
    rdr_PaintFree(&hatch->line_paint);
    hatch->line_paint.kind = PAINT_IMAGE;   // without its record: a null reference
    hatch->line_paint.u.record = nullptr;
    hatch->fill_rule = 1;
    hatch->arrow_flags = 0x105;
    PathRecord* arrow = path_New(3);
    path_AddElement(arrow, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(arrow, PATH_LINETO, -5.0, 3.0);
    rdr_SetArrowPath(hatch, arrow);
    path_Free(arrow);
    cases.push_back(hatch);

    PathRecord* later = path_New(2);
    path_AddElement(later, PATH_MOVETO, 1.0, 2.0);
    auto encode = [&](bool reference) {
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        std::vector<PathRecord*> paths;   // alive until the stream ends: each address new
        for (RenderAttrs* r : cases) {
            RenderAttrs* held = r;
            EXPECT_EQ(reference ? qxdr_reference(s, reinterpret_cast<void**>(&held), sizeof(RenderAttrs),
                                                 reference_coder)
                                : rdr_QxdrRef(s, &held),
                      0);
            PathRecord* p = path_Copy(later);
            EXPECT_EQ(qxdr_path_ref(s, &p), 0);
            EXPECT_EQ(qxdr_path_ref(s, &p), 0);   // a back-reference: the path's id
            paths.push_back(p);
        }
        uint32_t next = s->next_id;
        qxdr_destroy(s);
        for (PathRecord* p : paths) path_Free(p);
        std::vector<unsigned char> v = dr_Contents(f);
        std::fclose(f);
        return std::make_pair(v, next);
    };
    auto mine = encode(false), want = encode(true);
    EXPECT_EQ(mine.first, want.first);
    EXPECT_EQ(mine.second, want.second);
    for (RenderAttrs* r : cases) rdr_Free(r);
    path_Free(later);
}

// Paint records and the dash vector are shared records of the format: a
// file may name one a second time with a back-reference (the reference
// road writes one for two paints holding the same record).  Each reads
// back as a record of its own, equal to the one written.
TEST(RenderTest, PaintRecordsNamedTwiceReadBackAsCopies) {
    auto coder = [](QxdrStream* s, void* v) { return rdr_QxdrRenderAttrs(s, static_cast<RenderAttrs*>(v)); };
    ColorValue a = rgb(200, 10, 30), b = rgb(5, 60, 250);
    const float angles[2] = {0.25f, 1.0f}, spacings[2] = {6, 2}, lengths[] = {3, 2};
    RenderAttrs* first = rdr_New();
    rdr_PaintFree(&first->fill_paint);
    first->fill_paint.kind = PAINT_GRAD;
    first->fill_paint.u.grad = rdr_GradientNew(0, 24, 0.5f, &a, &b);
    rdr_PaintFree(&first->line_paint);
    first->line_paint.kind = PAINT_HATCH;
    first->line_paint.u.hatch = rdr_HatchNew(angles, spacings, &b, &a);
    rdr_SetDash(&first->dash, lengths, 2, 1.0f);
    // The second holds the very same records.
    RenderAttrs* second = rdr_New();
    rdr_PaintFree(&second->fill_paint);
    rdr_PaintFree(&second->line_paint);
    second->fill_paint = first->fill_paint;
    second->line_paint = first->line_paint;
    second->dash = first->dash;
    second->line_width = 4;

    FILE* f = std::tmpfile();
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    for (RenderAttrs* r : {first, second}) {
        RenderAttrs* held = r;
        ASSERT_EQ(qxdr_reference(w, reinterpret_cast<void**>(&held), sizeof(RenderAttrs), coder), 0);
    }
    qxdr_destroy(w);
    std::rewind(f);
    QxdrStream* rd = qxdr_create(QXDR_DECODE, f);
    RenderAttrs *one = nullptr, *two = nullptr;
    EXPECT_EQ(rdr_QxdrRef(rd, &one), 0);
    EXPECT_EQ(rdr_QxdrRef(rd, &two), 0);
    qxdr_destroy(rd);
    std::fclose(f);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(rdr_Equal(one, first), 1);
    EXPECT_EQ(rdr_Equal(two, second), 1);
    EXPECT_NE(one->fill_paint.u.grad, two->fill_paint.u.grad);
    EXPECT_NE(one->line_paint.u.hatch, two->line_paint.u.hatch);
    EXPECT_NE(one->dash.vector, two->dash.vector);
    rdr_Free(one);
    rdr_Free(two);   // each frees its own records

    second->fill_paint = Paint{};
    second->fill_paint.kind = PAINT_HOLLOW;
    second->line_paint = Paint{};
    second->line_paint.kind = PAINT_HOLLOW;
    second->dash = DashRecord{};
    rdr_Free(second);
    rdr_Free(first);
}

}  // namespace
