// The PostScript output of drawing objects, checked by rendering it through
// Ghostscript against the screen.
#include "test_display_helpers.h"

// ---- PostScript ------------------------------------------------------------------

TEST(PostScript, LineStateIsWrittenOnlyWhenItChanges) {
    init();
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    DrawObject* a = ob_rf_New(0, 0, 10, 10, 0, nullptr, nullptr);
    DrawObject* b = ob_rf_New(20, 0, 10, 10, 0, nullptr, nullptr);
    Look la;
    la.line(rgb(0, 0, 0), 2);
    float dash[2] = {4, 2};
    DashRecord dr{};
    rdr_SetDash(&dr, dash, 2, 0);
    rdr_SetLineDash(la.a, &dr);
    rdr_DashClear(&dr);
    la.a->line_cap = 3;
    la.apply(a);
    la.apply(b);
    ps_of(a, &job);
    std::string first = out;
    EXPECT_NE(first.find("2 SLW\n"), std::string::npos);
    EXPECT_NE(first.find("[8 4 ] 0 setdash\n"), std::string::npos);   // scaled by width 2
    EXPECT_EQ(first.find("SLC"), std::string::npos);   // cap 3 writes nothing
    out.clear();
    // b holds its own copy of the dash: the same pattern, another record.
    RenderAttrs* ra = nullptr;
    ob_GetAttr(a, AT_RENDER, &ra, AT_END);
    ob_SetAttrs(b, AT_RENDER, ra, AT_END);
    ps_of(a, &job);
    EXPECT_EQ(out.find("SLW"), std::string::npos);
    EXPECT_EQ(out.find("setdash"), std::string::npos);
    // After a page reset everything is stated again, the dash included.
    ob_DefaultWritePs(&job, nullptr);
    out.clear();
    ps_of(a, &job);
    for (const char* item : {"2 SLW\n", " SF\n", " SML\n", "[8 4 ] 0 setdash\n", "0 SLJ\n"})
        EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
    ob_Destroy(a);
    ob_Destroy(b);
}

TEST(PostScript, ObjectOutputShapes) {
    init();
    DrawObject* sq = ob_path_New(poly({0, 0, 10, 0, 10, 10, 0, 10}, true), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).apply(sq);
    std::string s = ps_of(sq);
    EXPECT_NE(s.find("{0 0 M\n10 0 L\n10 10 L\n0 10 L\nCP\n}\n"), std::string::npos) << s;
    EXPECT_NE(s.find("0 0 0 SR\nDP EX S P\n"), std::string::npos) << s;
    // Line-only: a filled object writes its line and still pops its path.
    Look().fill(rgb(255, 0, 0)).line(rgb(0, 0, 0), 1).apply(sq);
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, nullptr, nullptr);
    job.line_only = 1;
    s = ps_of(sq, &job);
    EXPECT_EQ(s.find(" F "), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 2), "P\n");
    // Grey output turns colours grey.
    PsJob grey;
    ob_PsJobInit(&grey, nullptr, nullptr);
    grey.gray = 1;
    EXPECT_NE(ps_of(sq, &grey).find("SR currentgray SG\n"), std::string::npos);
    // Hidden objects write nothing.
    sq->flags |= OB_HIDDEN;
    EXPECT_EQ(ps_of(sq), "");
    ob_Destroy(sq);
    EXPECT_EQ(ob_PsBandRows(100), 200);
    EXPECT_EQ(ob_PsBandRows(30000), 1);
}

TEST(PostScript, ArrowheadsGrowWithTheLineWidth) {
    init();
    struct Case {
        float width;
        bool scaled;
    } cases[] = {{0.5f, false}, {1, false}, {3, true}};
    for (const Case& c : cases) {
        DrawObject* l = ob_path_New(poly({10, 10, 100, 10}, false), nullptr, nullptr);
        Look().line(rgb(0, 0, 0), c.width).arrows(0x2 | 0x4).apply(l);
        std::string s = ps_of(l);
        char sc[40];
        std::snprintf(sc, sizeof sc, "%g %g SC\n", double(c.width), double(c.width));
        EXPECT_EQ(s.find(sc) != std::string::npos, c.scaled) << s;
        EXPECT_NE(s.find("GS 100 10 TR 180 rotate\n"), std::string::npos) << s;
        ob_Destroy(l);
    }
}

// A hollow marker (an outline with an inner outline running the same way,
// as the line style page's hollow arrows) keeps its hole: filled even-odd,
// the band is ink and the inside is paper, and the PostScript fills it
// even-odd too, without a stroke over it.
TEST(Draw, HollowMarkerKeepsItsHole) {
    init();
    const int W = 200, H = 60;
    Screen screen(W, H);
    DrawObject* l = ob_path_New(poly({10, 30, 180, 30}, false), nullptr, nullptr);
    Look look;
    look.line(rgb(0, 0, 0), 4);
    PathRecord* shape = path_New(10);
    for (auto sub : {std::initializer_list<float>{8, 4, 8, -4, 0, 0}, std::initializer_list<float>{7, 2.5f, 7, -2.5f, 2, 0}}) {
        auto it = sub.begin();
        for (int i = 0; it != sub.end(); i++, it += 2) path_AddElement(shape, i ? PATH_LINETO : PATH_MOVETO, it[0], it[1]);
        path_AddElement(shape, PATH_CLOSEPATH);
    }
    rdr_SetArrowPath(look.a, shape);
    path_Free(shape);
    look.a->arrow_flags = 0x14 | 0x2;
    look.apply(l);
    ASSERT_EQ(ob_Draw(l, 0), 0);
    const std::string ps = ps_of(l);
    EXPECT_NE(ps.find(" EF GR\n"), std::string::npos) << "filled even-odd";
    EXPECT_EQ(ps.find("EF EX S"), std::string::npos) << "and not stroked over, as on the screen";
    // The head, 32 long and 32 wide, lies behind the end at x = 180: its
    // band 8 above the line 20 back, its hole 5 above it; nothing past the end.
    const struct {
        int x, y;
        bool ink;
        const char* what;
    } probes[] = {{160, 38, true, "band"}, {160, 35, false, "hole"}, {178, 30, true, "tip"}, {188, 30, false, "past the end"}};
    for (auto p : probes) EXPECT_EQ(qGray(screen.at(p.x, p.y)) < 128, p.ink) << p.what;
    ob_Destroy(l);
}

// Dashed lines on paper as on screen: the lengths and the offset grow with
// a line width above 1 (up to 32 lengths), a change of width alone states
// the dash again, and a pattern the screen draws solid (all zero) is solid
// on paper instead of an interpreter error.  Along each line's middle the
// screen's and Ghostscript's pictures agree on where ink is.
TEST(PostScript, DashesFollowTheScreen) {
    init();
    struct Case {
        float width;
        std::vector<float> dash;
        float offset;
        const char* written;    // the dash line of the output
    } cases[] = {
        {1, {6, 3}, 0, "[6 3 ] 0 setdash\n"},
        {4, {6, 3}, 0, "[24 12 ] 0 setdash\n"},
        {3, {5, 2, 1, 2}, 2, "[15 6 3 6 ] 6 setdash\n"},
        {6, {0, 0}, 0, "[] 0 setdash\n"},
    };
    const int W = 400, H = 40;
    for (const Case& c : cases) {
        Screen screen(W, H);
        DrawObject* l = ob_path_New(poly({10, 20, 390, 20}, false), nullptr, nullptr);
        Look look;
        look.line(rgb(0, 0, 0), c.width);
        DashRecord dr{};
        rdr_SetDash(&dr, c.dash.data(), uint16_t(c.dash.size()), c.offset);
        rdr_SetLineDash(look.a, &dr);
        rdr_DashClear(&dr);
        look.a->line_cap = 0;
        look.apply(l);
        ASSERT_EQ(ob_Draw(l, 0), 0);
        std::string body = ps_of(l);
        EXPECT_NE(body.find(c.written), std::string::npos) << body;
        std::string log;
        QImage page = gs_render(body, W, H, &log);
        ASSERT_FALSE(page.isNull()) << log << "\n" << body;
        int differ = 0, ink = 0;
        for (int x = 0; x < W; x++) {
            // Ink anywhere across the line (a thin line may fall on either
            // row next to its middle).
            bool paper = false, scr = false;
            for (int y = 16; y <= 24; y++) {
                paper = paper || qGray(at(page, x, y)) < 128;
                scr = scr || qGray(screen.at(x, y)) < 128;
            }
            ink += paper ? 1 : 0;
            differ += paper != scr ? 1 : 0;
        }
        EXPECT_GT(ink, 100) << c.width;
        EXPECT_LE(differ, 12) << "width " << c.width << ": columns that differ";
        ob_Destroy(l);
    }
    // The same dash record at another width is stated again, scaled anew.
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    DrawObject* l = ob_path_New(poly({10, 20, 390, 20}, false), nullptr, nullptr);
    Look look;
    look.line(rgb(0, 0, 0), 2);
    float dash[2] = {4, 2};
    DashRecord dr{};
    rdr_SetDash(&dr, dash, 2, 0);
    rdr_SetLineDash(look.a, &dr);
    rdr_DashClear(&dr);
    look.apply(l);
    ps_of(l, &job);
    EXPECT_NE(out.find("[8 4 ] 0 setdash\n"), std::string::npos) << out;
    RenderAttrs* ra = nullptr;
    ob_GetAttr(l, AT_RENDER, &ra, AT_END);
    ra->line_width = 3;                   // the record stays, the width changes
    out.clear();
    ps_of(l, &job);
    EXPECT_NE(out.find("[12 6 ] 0 setdash\n"), std::string::npos) << out;
    ob_Destroy(l);
}

namespace {

// Where the lines of a text lie in a region of a picture: for every row
// with ink, how far left and right its ink reaches.
struct InkRows {
    std::vector<int> ys, left, right;
};
template <class Pixel>
InkRows ink_rows(Pixel px, int x0, int y0, int x1, int y1) {
    InkRows r;
    for (int y = y0; y < y1; y++) {
        int l = -1, rt = -1;
        for (int x = x0; x < x1; x++)
            if (qGray(px(x, y)) < 128) {
                if (l < 0) l = x;
                rt = x;
            }
        if (l >= 0) {
            r.ys.push_back(y);
            r.left.push_back(l);
            r.right.push_back(rt);
        }
    }
    return r;
}

// A two-line text (wide first line, narrow second) read on a y-down page
// in the frame x0..x1 by y0..y1: upright when the ink starts in the
// frame's upper half, the upper rows reach far further right than the
// lower ones, and the narrow line starts at the frame's left, not its
// right (a mirrored or upside-down text fails one of these).
template <class Pixel>
void expect_upright_text(Pixel px, int x0, int y0, int x1, int y1, const char* side, const char* what) {
    // Two points in from the frame's edges, so that a frame line is no ink.
    InkRows r = ink_rows(px, x0 + 2, y0 + 2, x1 - 2, y1 - 2);
    ASSERT_FALSE(r.ys.empty()) << side << ": no ink in " << what;
    int top = r.ys.front(), bottom = r.ys.back(), mid = (top + bottom) / 2;
    int reach_above = -1, reach_below = -1, left_below = x1;
    for (size_t i = 0; i < r.ys.size(); i++) {
        if (r.ys[i] < mid) reach_above = std::max(reach_above, r.right[i]);
        else {
            reach_below = std::max(reach_below, r.right[i]);
            left_below = std::min(left_below, r.left[i]);
        }
    }
    EXPECT_LT(top - y0, (y1 - y0) / 2) << side << ": " << what << " starts at its frame's top";
    EXPECT_GT(reach_above, reach_below + 20) << side << ": " << what << "'s wide first line lies above its narrow second";
    EXPECT_LT(left_below, x0 + (x1 - x0) / 3) << side << ": " << what << "'s narrow line starts at the left";
}

}  // namespace

// Every kind and paint on one page, drawn on an off-screen device and
// written as PostScript that Ghostscript renders: no error, and the two
// pictures agree.  Page y grows downwards on both sides, as in the editor
// and on a printed page: the screen's device turns the page over and the
// PostScript page is set up with "0 H translate 1 -1 scale".  Texts,
// bullet charts and pictures must come out upright on both.
TEST(PostScript, PageOfEveryKindMatchesTheScreen) {
    init();
    const int W = 400, H = 300;
    Screen screen(W, H);
    const float down[6] = {1, 0, 0, -1, 0, float(H)};
    ASSERT_EQ(dev_ConcatMatrix(down), 0);
    std::string body = "0 " + std::to_string(H) + " translate 1 -1 scale\n";
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &body);
    std::vector<DrawObject*> objs;
    // A solid red square with a black shadow.
    DrawObject* red = ob_rf_New(20, 20, 60, 60, 0, nullptr, nullptr);
    Look().fill(rgb(255, 0, 0)).hollow_line().shadow(6, -6, rgb(0, 0, 0)).apply(red);
    objs.push_back(red);
    // A hatch: blue background, black lines.
    DrawObject* hatch = ob_rf_New(120, 20, 60, 60, 0, nullptr, nullptr);
    {
        Look h;
        h.hollow_line();
        float ang[2] = {0, 0}, sp[2] = {6, 0};
        ColorValue fg = rgb(0, 0, 0), bg = rgb(0, 0, 255);
        h.a->fill_paint.kind = PAINT_HATCH;
        h.a->fill_paint.u.hatch = rdr_HatchNew(ang, sp, &fg, &bg);
        h.apply(hatch);
    }
    objs.push_back(hatch);
    // A dashed green circle.
    DrawObject* circ = ob_circ_New(250, 50, 30, 0, 0, 0, 1, nullptr, nullptr);
    {
        Look c;
        c.line(rgb(0, 160, 0), 4);
        float dash[2] = {6, 3};
        DashRecord dr{};
        rdr_SetDash(&dr, dash, 2, 0);
        rdr_SetLineDash(c.a, &dr);
        rdr_DashClear(&dr);
        c.apply(circ);
    }
    objs.push_back(circ);
    // A line with filled arrowheads at both ends.
    DrawObject* arrow = ob_path_New(poly({300, 150, 380, 150}, false), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 2).arrows(0x3 | 0x4).apply(arrow);
    objs.push_back(arrow);
    // A gradient from white to blue.
    DrawObject* grad = ob_rf_New(320, 20, 60, 60, 0, nullptr, nullptr);
    {
        Look g;
        g.hollow_line();
        ColorValue a = rgb(255, 255, 255), b = rgb(0, 0, 255);
        g.a->fill_paint.kind = PAINT_GRAD;
        g.a->fill_paint.u.grad = rdr_GradientNew(0, 16, 0, &a, &b);
        g.apply(grad);
    }
    objs.push_back(grad);
    // A pattern of 8-pixel checks, red on white.
    DrawObject* pat = ob_rf_New(320, 200, 64, 64, 0, nullptr, nullptr);
    {
        pmap* bits = pmap_create(16, 16, 1, nullptr);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) pmap_SetPixel(bits, x, y, ((x / 8) ^ (y / 8)) & 1);
        Look pl;
        pl.hollow_line();
        ColorValue fg = rgb(255, 0, 0), bg = rgb(255, 255, 255);
        pl.a->fill_paint.kind = PAINT_PATTERN;
        pl.a->fill_paint.u.pattern = rdr_PatternNew(bits, &fg, &bg);
        pmap_Free(bits);
        pl.apply(pat);
    }
    objs.push_back(pat);
    // An image object: its top half yellow on the left and green on the
    // right, its bottom half magenta (raster rows run downwards).
    pmap* pic = pmap_create(60, 60, 24, nullptr);
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++) pmap_SetPixel(pic, x, y, y >= 30 ? 0xFF00FF : x < 30 ? 0xFFFF00 : 0x00FF00);
    float origin[2] = {20, 150};
    DrawObject* img = ob_image_New(pic, origin, poly({20, 150, 80, 150, 80, 210, 20, 210}, true), 0, nullptr,
                                   nullptr);
    objs.push_back(img);
    // A tiled 1-bit image fill: set bits are black, the left half and the
    // top two rows of each tile; tiles start at the bounds' top-left corner
    // (the bounds' height is no multiple of the tile's).
    DrawObject* tiled = ob_rf_New(120, 150, 64, 60, 0, nullptr, nullptr);
    {
        pmap* bits = pmap_create(8, 8, 1, nullptr);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) pmap_SetPixel(bits, x, y, x < 4 || y < 2 ? 1 : 0);
        Look t;
        t.hollow_line();
        t.a->fill_paint.kind = PAINT_IMAGE;
        t.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        t.a->fill_paint.u.image->mode = 1;
        t.a->fill_paint.u.image->raster = bits;
        t.apply(tiled);
    }
    objs.push_back(tiled);
    // A picture fill stretched over its bounds: top half yellow, bottom
    // half magenta.
    DrawObject* stretched = ob_rf_New(120, 88, 60, 52, 0, nullptr, nullptr);
    {
        pmap* two = pmap_create(10, 10, 24, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) pmap_SetPixel(two, x, y, y < 5 ? 0xFFFF00 : 0xFF00FF);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = 0;
        f.a->fill_paint.u.image->raster = two;
        f.apply(stretched);
    }
    objs.push_back(stretched);
    // A picture fill at its actual size, centred in its bounds: a cyan
    // picture of 20 by 10 pixels in an area of 80 by 50.
    DrawObject* actual = ob_rf_New(200, 90, 80, 50, 0, nullptr, nullptr);
    {
        pmap* small = pmap_create(20, 10, 24, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 20; x++) pmap_SetPixel(small, x, y, 0x00FFFF);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = 4;
        f.a->fill_paint.u.image->raster = small;
        f.apply(actual);
    }
    objs.push_back(actual);
    // A picture fitted to the height of a wide area repeats across it: a
    // 10-pixel picture, left half yellow and right half magenta, four
    // times its size in an area 40 high and 110 wide.
    DrawObject* across = ob_rf_New(200, 250, 110, 40, 0, nullptr, nullptr);
    {
        pmap* halves = pmap_create(10, 10, 24, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) pmap_SetPixel(halves, x, y, x < 5 ? 0xFFFF00 : 0xFF00FF);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = 3;
        f.a->fill_paint.u.image->raster = halves;
        f.apply(across);
    }
    objs.push_back(across);
    // A text object of two lines, the first wide and the second narrow.
    TextRecord* t = txt_New();
    std::u16string two = glx_StringFromStd("WWWWW\ni");
    txt_InsertString(t, 0, two.c_str(), 0, 2);
    float corner[2] = {200, 160};
    DrawObject* text = ob_doc_New(t, corner, poly({200, 160, 310, 160, 310, 240, 200, 240}, true), nullptr, nullptr);
    Look().hollow_line().apply(text);   // no frame line: only the text's ink
    objs.push_back(text);
    // A bullet chart of two bullets, the first wide and the second narrow.
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    {
        auto* bullets = static_cast<Ll2List*>(chart->content);
        while (bullets->count < 2) ll2_append(bullets, pres_BulletNew(0));
        const char* words[2] = {"WWWWW", "i"};
        int i = 0;
        for (Ll2Node* n = bullets->head; n; n = n->next) {
            std::u16string u = glx_StringFromStd(words[i++]);
            txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
        }
    }
    float chart_origin[2] = {20, 222};
    DrawObject* bch = ob_bch_New(chart, chart_origin, poly({20, 222, 190, 222, 190, 296, 20, 296}, true), nullptr,
                                 nullptr);
    Look().hollow_line().apply(bch);
    objs.push_back(bch);

    for (DrawObject* o : objs) {
        EXPECT_EQ(ob_Draw(o, 0), 0) << o->kind;
        ob_DefaultWritePs(&job, nullptr);
        EXPECT_EQ(ob_WritePs(&job, o), 0) << o->kind;
    }
    std::string log;
    QImage page = gs_render(body, W, H, &log);
    ASSERT_FALSE(page.isNull()) << log << "\n" << body.substr(0, 4000);
    // The colour at page point (x, y), y down from the page's top, on
    // paper and on screen (both pictures count rows from the bottom).
    auto paper = [&](int x, int y) { return at(page, x, H - 1 - y); };
    auto scr = [&](int x, int y) { return screen.at(x, H - 1 - y); };
    struct Probe {
        int x, y;
        QRgb rgb;
        const char* what;
    } probes[] = {
        {50, 50, 0xFF0000, "red square"},
        {83, 16, 0x000000, "its shadow, right and above (offset y -6 on a y-down page)"},
        {35, 160, 0xFFFF00, "picture top half, left"},
        {65, 160, 0x00FF00, "picture top half, right"},
        {50, 200, 0xFF00FF, "picture bottom half"},
        {121, 180, 0x000000, "one-bit tile, set column"},
        {126, 180, 0xFFFFFF, "one-bit tile, clear column"},
        {126, 174, 0x000000, "one-bit tile, its top row"},
        {150, 94, 0xFFFF00, "stretched picture fill, top half"},
        {150, 134, 0xFF00FF, "stretched picture fill, bottom half"},
        {240, 115, 0x00FFFF, "actual-size picture fill, in the middle of its bounds"},
        {233, 112, 0x00FFFF, "actual-size picture fill, near its top-left corner"},
        {205, 95, 0xFFFFFF, "actual-size picture fill, not at the bounds' corner"},
        {275, 135, 0xFFFFFF, "actual-size picture fill, not at the bounds' far corner"},
        {210, 270, 0xFFFF00, "picture fitted to the height, first copy's left half"},
        {230, 270, 0xFF00FF, "picture fitted to the height, first copy's right half"},
        {250, 270, 0xFFFF00, "picture fitted to the height, second copy's left half"},
        {270, 270, 0xFF00FF, "picture fitted to the height, second copy's right half"},
        {290, 270, 0xFFFF00, "picture fitted to the height, third copy, cut at the edge"},
        {324, 204, 0xFFFFFF, "pattern's first check (clear) at the top left"},
        {332, 204, 0xFF0000, "pattern's second check (set) right of it"},
        {324, 212, 0xFF0000, "pattern's check below the first (set)"},
        {322, 50, 0xFFFFFF, "gradient start"},
        {378, 50, 0x0000FF, "gradient end"},
    };
    for (const Probe& p : probes) {
        EXPECT_LE(channel_diff(paper(p.x, p.y), p.rgb), 40) << "paper: " << p.what;
        EXPECT_LE(channel_diff(scr(p.x, p.y), p.rgb), 40) << "screen: " << p.what;
    }
    // Texts and bullets run downwards from their frame's top, upright.
    expect_upright_text(paper, 200, 160, 310, 240, "paper", "the text");
    expect_upright_text(scr, 200, 160, 310, 240, "screen", "the text");
    expect_upright_text(paper, 20, 222, 190, 296, "paper", "the bullet chart");
    expect_upright_text(scr, 20, 222, 190, 296, "screen", "the bullet chart");
    // Screen and paper agree on all but edge pixels.
    int differ = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (channel_diff(paper(x, y), scr(x, y)) > 80) differ++;
    EXPECT_LT(differ, W * H / 50) << "pixels that differ: " << differ;
    glx_ImageSaveFile(screen.img, (testing::TempDir() + "/kv_display_screen.png").c_str());
    for (DrawObject* o : objs) ob_Destroy(o);
}

// Picture fills of a turned object print as the screen shows them: a
// stretched picture turns with its object; a tiled one and one at its
// actual size stand upright in the object's bounds, on paper as on the
// screen.
TEST(PostScript, TurnedObjectsPicturesPrintAsTheScreenShowsThem) {
    init();
    const int W = 300, H = 200;
    for (int mode : {0, 1, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Screen screen(W, H);
        const float down[6] = {1, 0, 0, -1, 0, float(H)};
        ASSERT_EQ(dev_ConcatMatrix(down), 0);
        std::string body = "0 " + std::to_string(H) + " translate 1 -1 scale\n";
        PsJob job;
        ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
            static_cast<std::string*>(d)->append(b, n);
            return n;
        }, &body);
        // Quarters of four colours, so a turn shows.
        const int n = mode == 4 ? 60 : 16;
        pmap* pic = pmap_create(n, n, 24, nullptr);
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++)
                pmap_SetPixel(pic, x, y,
                              y < n / 2 ? (x < n / 2 ? 0xFF0000 : 0x00C000) : (x < n / 2 ? 0x0000FF : 0xFFFF00));
        DrawObject* o = ob_rf_New(100, 60, 100, 80, 0, nullptr, nullptr);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = mode;
        f.a->fill_paint.u.image->raster = pic;
        f.apply(o);
        // Turned by 30 degrees about the area's centre (150, 100).
        const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
        const float m[6] = {c, s, -s, c, 150 - c * 150 + s * 100, 100 - s * 150 - c * 100};
        std::memcpy(o->matrix, m, sizeof m);
        ob_Notify(o, NT_TRANSFORM);
        EXPECT_EQ(ob_Draw(o, 0), 0);
        ob_DefaultWritePs(&job, nullptr);
        EXPECT_EQ(ob_WritePs(&job, o), 0);
        std::string log;
        QImage page = gs_render(body, W, H, &log);
        ASSERT_FALSE(page.isNull()) << log;
        int differ = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (channel_diff(at(page, x, H - 1 - y), screen.at(x, H - 1 - y)) > 80) differ++;
        EXPECT_LT(differ, 400) << "pixels that differ: " << differ;
        ob_Destroy(o);
    }
}

// Gradients at every kind of angle, linear and from the centre, printed
// and drawn: the same bands in the same places, sent as filled paths (a
// few hundred bytes), not as a picture.
TEST(PostScript, GradientsPrintAsTheScreenDrawsThem) {
    init();
    struct Case {
        int kind, steps;
        float degrees;
    } const cases[] = {
        {0, 16, 0}, {0, 16, 30}, {0, 2, 90}, {0, 40, 135}, {0, 16, 250}, {1, 16, 0}, {1, 12, 60}, {1, 64, 300},
    };
    const int W = 200, H = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", " + std::to_string(c.steps) + " steps, " +
                     std::to_string(c.degrees) + " degrees");
        Screen screen(W, H);
        const float down[6] = {1, 0, 0, -1, 0, float(H)};
        ASSERT_EQ(dev_ConcatMatrix(down), 0);
        std::string body = "0 " + std::to_string(H) + " translate 1 -1 scale\n";
        PsJob job;
        ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
            static_cast<std::string*>(d)->append(b, n);
            return n;
        }, &body);
        DrawObject* grad = ob_rf_New(30, 20, 130, 110, 0, nullptr, nullptr);
        Look g;
        g.hollow_line();
        ColorValue a = rgb(255, 240, 0), b = rgb(0, 40, 200);
        g.a->fill_paint.kind = PAINT_GRAD;
        g.a->fill_paint.u.grad = rdr_GradientNew(uint8_t(c.kind), uint8_t(c.steps), c.degrees * 3.14159265f / 180, &a, &b);
        g.apply(grad);
        EXPECT_EQ(ob_Draw(grad, 0), 0);
        ob_DefaultWritePs(&job, nullptr);
        size_t before = body.size();
        EXPECT_EQ(ob_WritePs(&job, grad), 0);
        std::string out = body.substr(before);
        EXPECT_EQ(out.find("image"), std::string::npos);
        EXPECT_LT(out.size(), size_t(300 + 120 * (c.kind ? 2 * c.steps : c.steps)));   // a picture: 86,000
        std::string log;
        QImage page = gs_render(body, W, H, &log);
        ASSERT_FALSE(page.isNull()) << log << "\n" << body.substr(0, 4000);
        int differ = 0, inside = 0;
        for (int y = 22; y < 128; y++)
            for (int x = 32; x < 158; x++) {
                inside++;
                if (channel_diff(at(page, x, H - 1 - y), screen.at(x, H - 1 - y)) > 60) differ++;
            }
        EXPECT_LT(differ, inside / 25) << "pixels that differ: " << differ << " of " << inside;
        // Outside the object nothing is painted.
        EXPECT_LE(channel_diff(at(page, 10, H - 1 - 10), 0xFFFFFF), 8);
        EXPECT_LE(channel_diff(at(page, 180, H - 1 - 150), 0xFFFFFF), 8);
        ob_Destroy(grad);
    }
}
