// Drawing objects on the device, and the kinds with a display of their own:
// pictures, bullet charts and texts edited upright.
#include "test_display_helpers.h"

// ---- drawing on the device ----------------------------------------------------------

// A kind whose fill changes the clip, the matrix and the raster function
// and then fails: the object's drawing fails, the device's state does not
// change.
TEST(Draw, FailingObjectLeavesTheDeviceStateAsItFoundIt) {
    init();
    Screen screen(100, 100);
    static ClassOps failing = *ob_ClassOps(OB_KIND_RRECT);
    failing.draw_fill = [](DrawObject*) {
        PathRecord* corner = poly({0, 0, 10, 0, 10, 10, 0, 10}, true);
        dev_ClipPath(corner);
        path_Free(corner);
        dev_Translate(40, 40);
        GState g{};
        g.raster_op = 12;
        dev_SetGState(GS_RASTER_OP, &g);
        return -1;
    };
    DrawObject* o = ob_NewWithOps(OB_KIND_RRECT, &failing, nullptr, nullptr);
    RoundRectKindData* d = static_cast<RoundRectKindData*>(o->kind_data);
    d->x = 0, d->y = 0, d->width = 5, d->height = 5;
    Look().fill(rgb(0, 0, 0)).apply(o);
    float before[6];
    ASSERT_EQ(dev_GetMatrix(before), 0);
    EXPECT_EQ(ob_Draw(o, 0), -1);
    float after[6];
    ASSERT_EQ(dev_GetMatrix(after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    GState g{};
    dev_GetGState(GS_RASTER_OP, &g);
    EXPECT_EQ(g.raster_op, 24);
    // Neither clipped nor moved: a fill reaches the far corner in copy mode.
    DrawObject* big = ob_rf_New(0, 0, 100, 100, 0, nullptr, nullptr);
    Look().fill(rgb(0, 0, 255)).hollow_line().apply(big);
    ASSERT_EQ(ob_Draw(big, 0), 0);
    EXPECT_EQ(screen.at(90, 90), 0x0000FFu);
    ob_Destroy(big);
    ob_Destroy(o);
}

TEST(Draw, HiddenObjectsAndHandles) {
    init();
    Screen screen(60, 60);
    DrawObject* o = ob_rf_New(10, 10, 40, 40, 0, nullptr, nullptr);
    Look().fill(rgb(0, 255, 0)).hollow_line().apply(o);
    o->flags |= OB_HIDDEN;
    ASSERT_EQ(ob_Draw(o, 0), 0);
    EXPECT_EQ(screen.at(30, 30), 0xFFFFFFu);
    ASSERT_EQ(ob_Draw(o, 2), 0);          // forced
    EXPECT_EQ(screen.at(30, 30), 0x00FF00u);
    ASSERT_EQ(ob_DrawHandles(o, nullptr), 0);
    EXPECT_EQ(screen.at(10, 10), 0x000000u);   // the corner handle's square
    EXPECT_EQ(screen.at(30, 10), 0x000000u);
    EXPECT_EQ(screen.at(30, 30), 0x00FF00u);
    ob_Destroy(o);
}

// The scene thumbnail shows the scene's objects over the paper.
TEST(Draw, SceneThumbnailShowsTheObjects) {
    init();
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    s->drawing = vr_New(nullptr);
    // A red square over the page's left half.
    float half = p->page.width / 2;
    DrawObject* o = ob_rf_New(0, 0, half, int(p->page.height), 0, nullptr, s->drawing->obm);
    Look().fill(rgb(255, 0, 0)).hollow_line().apply(o);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    if (!s->thumbnail) s->thumbnail = glx_ImageCreate(80, 60, 24);
    raster_RenderThumbnail(p, s);
    GlxImage* t = s->thumbnail;
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 4, t->height / 2) & 0xffffff, 0xFF0000u);
    EXPECT_EQ(glx_ImagePixelRGB(t, 3 * t->width / 4, t->height / 2) & 0xffffff, 0xFFFFFFu);
    pres_SceneDestroy(s);
    pres_Destroy(p);
}

// Page y grows downwards: a square over the page's top half is at the
// thumbnail's top (images count rows from the bottom).
TEST(Draw, SceneThumbnailIsUpright) {
    init();
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    s->drawing = vr_New(nullptr);
    DrawObject* o = ob_rf_New(0, 0, p->page.width, int(p->page.height / 2), 0, nullptr, s->drawing->obm);
    Look().fill(rgb(255, 0, 0)).hollow_line().apply(o);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    s->thumbnail = glx_ImageCreate(80, 60, 24);
    raster_RenderThumbnail(p, s);
    GlxImage* t = s->thumbnail;
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 2, 3 * t->height / 4) & 0xffffff, 0xFF0000u);
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 2, t->height / 4) & 0xffffff, 0xFFFFFFu);
    pres_SceneDestroy(s);
    pres_Destroy(p);
}

// A gradient fill covers its object once at every view scale, whichever
// way the view turns the page: each point of the object shows the colour
// it shows at scale 1 (the model), so the picture is neither cut off nor
// repeated.  The ramp runs from the start colour to the end colour.
TEST(Draw, GradientFillCoversItsObjectOnceAtEveryScale) {
    init();
    const int SW = 240, SH = 180;
    ColorValue black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    GradientFill* g = rdr_GradientNew(0, 100, 0.6f, &black, &white);
    ASSERT_NE(g, nullptr);
    DrawObject* o = ob_rf_New(10, 10, 100, 60, 0, nullptr, nullptr);
    Look look;
    look.hollow_line();
    rdr_PaintFree(&look.a->fill_paint);
    look.a->fill_paint.kind = PAINT_GRAD;
    look.a->fill_paint.u.grad = rdr_GradientCopy(g);
    look.apply(o);
    // Which way the image's rows run on the device: a corner square tells.
    bool rows_up;
    {
        Screen probe(SW, SH);
        DrawObject* corner = ob_rf_New(0, 0, 10, 10, 0, nullptr, nullptr);
        Look().fill(rgb(255, 0, 0)).hollow_line().apply(corner);
        ASSERT_EQ(ob_Draw(corner, 0), 0);
        rows_up = probe.at(4, 4) != 0xFF0000u;
        ob_Destroy(corner);
    }
    // Renders the object under a view of scale s, y down (the page as a
    // window shows it) or y up; the colour at drawing point (X, Y).
    struct Render {
        std::vector<QRgb> px;
        int w, h;
        bool rows_up;
        float s;
        bool y_up;
        QRgb at(float X, float Y) const {
            int dx = int(std::floor(s * X)), dy = int(std::floor(y_up ? h - s * Y : s * Y));
            int row = rows_up ? h - 1 - dy : dy;
            return px[size_t(row) * size_t(w) + size_t(dx)];
        }
    };
    auto render = [&](float s, bool y_up) {
        Screen screen(SW, SH);
        const float m[6] = {s, 0, 0, y_up ? -s : s, 0, y_up ? float(SH) : 0};
        EXPECT_EQ(dev_ConcatMatrix(m), 0);
        EXPECT_EQ(ob_Draw(o, 0), 0);
        Render r{{}, SW, SH, rows_up, s, y_up};
        for (int y = 0; y < SH; y++)
            for (int x = 0; x < SW; x++) r.px.push_back(screen.at(x, y));
        return r;
    };
    for (bool y_up : {false, true}) {
        Render model = render(1, y_up);
        // The ramp: from near black at one corner to light at the other.
        int lo = 255, hi = 0;
        for (float Y : {12.f, 68.f})
            for (float X : {12.f, 108.f}) {
                lo = std::min(lo, qRed(model.at(X, Y)));
                hi = std::max(hi, qRed(model.at(X, Y)));
            }
        EXPECT_LT(lo, 20);
        EXPECT_GT(hi, 180) << "no ramp at scale 1";
        for (float s : {0.5f, 0.75f, 1.21f, 1.5f, 2.0f}) {
            Render r = render(s, y_up);
            int bad = 0, worst = 0;
            for (float fy = 0.05f; fy < 0.96f; fy += 0.1f)
                for (float fx = 0.05f; fx < 0.96f; fx += 0.1f) {
                    float X = 10 + fx * 100, Y = 10 + fy * 60;
                    int d = channel_diff(r.at(X, Y), model.at(X, Y));
                    worst = std::max(worst, d);
                    if (d > 16) bad++;
                }
            EXPECT_EQ(bad, 0) << "scale " << s << (y_up ? " y up" : " y down") << ": worst difference " << worst;
        }
    }
    ob_Destroy(o);
    rdr_GradientFree(g);
}

// ---- kinds with their own display -----------------------------------------------------

// A picture fill is prepared once and drawn at every repaint: prepared
// while no device is current (a change applied from a dialog, the bounds
// of a repaint asked for outside any drawing), it is still drawn, in
// every mode, the first time a device draws the object.
TEST(Draw, APictureFillPreparedOutsideAnyDrawingIsDrawn) {
    init();
    for (int mode : {0, 1, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        pmap* pic = pmap_create(20, 20, 24, nullptr);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) pmap_SetPixel(pic, x, y, 0x00FFFF);
        DrawObject* o = ob_rf_New(40, 40, 20, 20, 0, nullptr, nullptr);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = mode;
        f.a->fill_paint.u.image->raster = pic;
        f.apply(o);
        ASSERT_EQ(dev_Current(), nullptr);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        Screen screen(100, 100);
        EXPECT_EQ(ob_Draw(o, 0), 0);
        EXPECT_EQ(screen.at(50, 50), 0x00FFFFu);
        ob_Destroy(o);
    }
}

TEST(Kinds, ImageDisplayFollowsQualitiesNotMoves) {
    init();
    Screen screen(100, 100);
    pmap* pic = pmap_create(10, 10, 24, nullptr);
    float origin[2] = {10, 10};
    DrawObject* o = ob_image_New(pic, origin, poly({10, 10, 20, 10, 20, 20, 10, 20}, true), 0, nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ShapeInfo* si = ob_ShapeInfo(o);
    ASSERT_NE(si, nullptr);
    EXPECT_NE(si->items[1], nullptr);     // items and bounds at the first display
    EXPECT_TRUE(si->flags & SI_BOUNDS);
    auto image_of = [&] { return *reinterpret_cast<GlxImage**>(static_cast<char*>(si->extension) + 8); };
    GlxImage* first = image_of();
    ASSERT_NE(first, nullptr);
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_MoveBy(o, 5, 5, 0), 0);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_EQ(image_of(), first);         // a move keeps the picture
    // The qualities the picture was made for lead the display's part.
    auto made_for = [&](int k) { return reinterpret_cast<const int32_t*>(si->extension)[k]; };
    EXPECT_EQ(made_for(1), 1);
    ASSERT_EQ(ob_SetAttrs(o, AT_CONV_QUALITY, 3, AT_END), 0);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_NE(image_of(), nullptr);
    EXPECT_EQ(made_for(1), 3);            // made again for the new dither mode
    EXPECT_EQ(ob_Draw(o, 0), 0);
    ob_Destroy(o);
    // Without a picture the display works and drawing answers -1.
    DrawObject* empty = ob_image_New(nullptr, origin, poly({0, 0, 5, 0, 5, 5, 0, 5}, true), 0, nullptr, nullptr);
    EXPECT_EQ(ob_UpdateDisplay(empty), 0);
    EXPECT_EQ(ob_Draw(empty, 0), -1);
    ob_Destroy(empty);
}

TEST(Kinds, ImageScaledAfterItsFirstDisplayDrawsLikeAFreshOne) {
    init();
    pmap* pic = pmap_create(30, 30, 24, nullptr);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) pmap_SetPixel(pic, x, y, y < 15 ? 0xFF0000 : 0x0000FF);
    float origin[2] = {10, 10};
    DrawObject* o = ob_image_New(pic, origin, poly({10, 10, 40, 10, 40, 40, 10, 40}, true), 0, nullptr, nullptr);
    Screen before(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_Draw(o, 0), 0);
    // Scaled twice its size about its corner, as a handle drag leaves it.
    const float twice[6] = {2, 0, 0, 2, -10, -10};
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_BeginTransform(o, 6, twice), 0);
    Screen after(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_Draw(o, 0), 0);
    // An object made at that size and drawn once.
    pmap* pic2 = pmap_create(30, 30, 24, nullptr);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) pmap_SetPixel(pic2, x, y, y < 15 ? 0xFF0000 : 0x0000FF);
    DrawObject* fresh = ob_image_New(pic2, origin, poly({10, 10, 40, 10, 40, 40, 10, 40}, true), 0, nullptr,
                                     nullptr);
    ob_SaveMatrix(fresh, 0);
    ASSERT_EQ(ob_BeginTransform(fresh, 6, twice), 0);
    Screen reference(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(fresh), 0);
    ASSERT_EQ(ob_Draw(fresh, 0), 0);
    int differ = 0, coloured = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            if (after.at(x, y) != reference.at(x, y)) differ++;
            if (reference.at(x, y) != 0xFFFFFF) coloured++;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(coloured, 3000);   // the 60 x 60 picture
    ob_Destroy(o);
    ob_Destroy(fresh);
}

TEST(Kinds, BulletChartStacksItsViewsAndBakesItsTransform) {
    init();
    Screen screen(300, 200);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    while (bullets->count < 4) ll2_append(bullets, pres_BulletNew(0));
    for (Ll2Node* n = bullets->head; n; n = n->next) {
        std::u16string u = glx_StringFromStd("A point worth making");
        txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
    }
    float origin[2] = {0, 0};
    DrawObject* o = ob_bch_New(chart, origin, poly({0, 0, 200, 0, 200, 40, 0, 40}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    // Views follow the bullets, stacked from the top; those that start
    // below the frame are hidden.
    struct Ext {
        uint32_t flags;
        Ll2List* views;
    };
    auto* x = static_cast<Ext*>(ob_ShapeInfo(o)->extension);
    ASSERT_EQ(x->views->count, 4);
    float remaining = 40;
    int shown = 0;
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        EXPECT_EQ((v->flags & TV_HIDDEN) != 0, remaining < 0);
        shown += remaining < 0 ? 0 : 1;
        remaining -= v->frame_h;
        EXPECT_FLOAT_EQ(v->frame_y, remaining);
    }
    EXPECT_EQ(ob_Draw(o, 0), 0);
    // On paper the bullets past the frame's bottom are left out.
    std::string ps = ps_of(o);
    int printed = 0;
    for (size_t at = ps.find("(point"); at != std::string::npos; at = ps.find("(point", at + 1)) printed++;
    EXPECT_LT(shown, 4);
    EXPECT_EQ(printed, shown) << ps;
    // Baking a translation with a display record moves the frame.
    o->matrix[4] = 10;
    o->matrix[5] = 20;
    ASSERT_EQ(ob_bch_BakeTransform(o), 0);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], 10);
    EXPECT_FLOAT_EQ(b[1], 20);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    ob_Destroy(o);

    // Without a display record: the frame moves and the origin follows.
    DrawObject* plain = ob_bch_New(nullptr, origin, poly({0, 0, 50, 0, 50, 30, 0, 30}, true), nullptr, nullptr);
    EXPECT_EQ(ob_bch_RestoreGeometry(plain), -1);
    plain->matrix[4] = 10;
    plain->matrix[5] = 20;
    ASSERT_EQ(ob_bch_BakeTransform(plain), 0);
    auto* d = static_cast<BchKindData*>(plain->kind_data);
    EXPECT_FLOAT_EQ(d->origin[0], 10);
    EXPECT_FLOAT_EQ(d->origin[1], 20);
    EXPECT_TRUE(ob_MatrixIsIdentity(plain->matrix));
    ob_Destroy(plain);
}


TEST(Kinds, TextEditsUprightInContrastingColoursAndGoesBack) {
    init();
    Screen screen(200, 200);
    struct Case {
        int fill;                 // -1 hollow, else grey level of a solid fill
        unsigned bg, fg;          // expected background and text colour
    } cases[] = {{20, 0x141414, 0xFFFFFF}, {230, 0xE6E6E6, 0x000000}, {-1, 0xFFFFFF, 0x000000}};
    for (const Case& c : cases) {
        TextRecord* t = txt_New();
        std::u16string u = glx_StringFromStd("Edit me");
        txt_InsertString(t, 0, u.c_str(), 0, 2);
        float corner[2] = {50, 50};
        DrawObject* o = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
        Look look;
        if (c.fill >= 0) look.fill(rgb(c.fill, c.fill, c.fill));
        look.apply(o);
        const float a = 0.5f;
        float turned[6] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 10, -5};
        std::memcpy(o->matrix, turned, sizeof turned);
        ob_Notify(o, NT_TRANSFORM);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        static int transforms;
        transforms = 0;
        ob_AddObserver(o, &transforms, [](DrawObject*, void* d, uint32_t f, const void*) {
            if (f & NT_TRANSFORM) ++*static_cast<int*>(d);
        });
        ASSERT_EQ(ob_doc_BeginTextEdit(o), 0);
        EXPECT_EQ(ob_doc_IsEditing(o), 1);
        EXPECT_NEAR(o->matrix[1], 0, 1e-4);
        EXPECT_NEAR(o->matrix[2], 0, 1e-4);
        TextView* v = ob_doc_View(o);
        ASSERT_NE(v, nullptr);
        uint8_t r, g, b;
        clr_ToRGB(&v->background, &r, &g, &b);
        EXPECT_EQ((unsigned(r) << 16) | (g << 8) | b, c.bg) << c.fill;
        clr_ToRGB(&v->default_color, &r, &g, &b);
        EXPECT_EQ((unsigned(r) << 16) | (g << 8) | b, c.fg) << c.fill;
        EXPECT_EQ(ob_Draw(o, 0), 0);
        GlxInputEvent outside{};
        outside.type = GLX_INPUT_BUTTON_DOWN;
        outside.x = -500;
        outside.y = -500;
        EXPECT_EQ(ob_doc_HandleEvent(o, &outside), 1);
        int before = transforms;
        ASSERT_EQ(ob_doc_EndTextEdit(o), 0);
        EXPECT_GT(transforms, before);
        EXPECT_EQ(ob_doc_IsEditing(o), 0);
        EXPECT_EQ(std::memcmp(o->matrix, turned, sizeof turned), 0);
        ob_RemoveObserver(o, &transforms);
        ob_Destroy(o);
    }
    EXPECT_EQ(ob_SetTextDrawFlag(1), 0);
    EXPECT_EQ(ob_SetTextDrawFlag(0), 1);
}

TEST(Kinds, BulletChartEditGetsATemporaryFillAndGrowsToItsText) {
    init();
    Screen screen(300, 300);
    // Which way the image's rows run on the device: a corner square tells.
    bool rows_up;
    {
        DrawObject* corner = ob_rf_New(0, 0, 10, 10, 0, nullptr, nullptr);
        Look().fill(rgb(255, 0, 0)).hollow_line().apply(corner);
        ASSERT_EQ(ob_Draw(corner, 0), 0);
        rows_up = screen.at(4, 4) != 0xFF0000u;
        ob_Destroy(corner);
    }
    auto at = [&](int x, int y) { return screen.at(x, rows_up ? 299 - y : y); };
    glx_ImageFill(screen.img, 0x808080);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    while (bullets->count < 6) ll2_append(bullets, pres_BulletNew(0));
    for (Ll2Node* n = bullets->head; n; n = n->next) {
        std::u16string u = glx_StringFromStd("Bullet text");
        txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
    }
    float origin[2] = {20, 200};
    DrawObject* o = ob_bch_New(chart, origin, poly({20, 200, 220, 200, 220, 230, 20, 230}, true), nullptr, nullptr);
    Look().hollow_line().apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    AttrSet* own = o->attrs;
    ASSERT_EQ(ob_bch_BeginTextEdit(o), 0);
    EXPECT_EQ(ob_bch_IsEditing(o), 1);
    // The object keeps its own paints (a save now writes them) ...
    int32_t fill = 0, line = 0;
    ob_GetAttr(o, AT_FILL_KIND, &fill, AT_LINE_KIND, &line, AT_END);
    EXPECT_EQ(fill, PAINT_HOLLOW);
    EXPECT_EQ(line, PAINT_HOLLOW);
    EXPECT_EQ(o->attrs, own);
    float box[4];
    ASSERT_EQ(ob_ModelBounds(o, box), 0);
    EXPECT_GT(box[3] - box[1], 30);    // six bullets do not fit in 30: the frame grew
    EXPECT_FLOAT_EQ(box[1], 200);      // downwards, from the same top (the page's y grows downward)
    // ... and is drawn filled white behind black text, in a black line.
    EXPECT_EQ(ob_Draw(o, 0), 0);
    EXPECT_EQ(at(210, 205), 0xFFFFFFu) << "the temporary fill";
    EXPECT_EQ(at(20, 215), 0x000000u) << "the temporary line";
    int32_t after = 0;
    ob_GetAttr(o, AT_FILL_KIND, &after, AT_END);
    EXPECT_EQ(after, PAINT_HOLLOW) << "the paints are put back after the draw";
    ASSERT_EQ(ob_bch_EndTextEdit(o), 0);
    ob_GetAttr(o, AT_FILL_KIND, &fill, AT_LINE_KIND, &line, AT_END);
    EXPECT_EQ(fill, PAINT_HOLLOW);
    EXPECT_EQ(line, PAINT_HOLLOW);
    // Edited no more, it is drawn hollow.
    glx_ImageFill(screen.img, 0x808080);
    EXPECT_EQ(ob_Draw(o, 0), 0);
    EXPECT_EQ(at(210, 205), 0x808080u);
    EXPECT_EQ(at(20, 215), 0x808080u);
    // A fill the user gives it while it is edited (the fill page) stays
    // when the editing ends.
    ASSERT_EQ(ob_bch_BeginTextEdit(o), 0);
    ColorValue blue = rgb(0, 0, 255);
    ASSERT_EQ(ob_SetAttrs(o, AT_FILL_COLOR, &blue, AT_END), 0);
    ASSERT_EQ(ob_bch_EndTextEdit(o), 0);
    ob_GetAttr(o, AT_FILL_KIND, &fill, AT_END);
    EXPECT_EQ(fill, PAINT_SOLID);
    ob_Destroy(o);
}

// Each in-place edit of a bullet chart stacks its views the way its text
// runs: a frame the bullets fit keeps its size edit after edit, in either
// writing direction, and a frame they overflow grows the way the text
// stacks (down when horizontal, right when vertical), once.
TEST(Kinds, BulletChartEditKeepsAFrameItsBulletsFitInEitherDirection) {
    init();
    Screen screen(300, 300);
    struct Case {
        int vertical;
        float w, h;        // the frame
        bool grows;
    };
    const Case cases[] = {{0, 200, 200, false}, {1, 200, 200, false}, {0, 200, 20, true}, {1, 20, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertical) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
        auto* bullets = static_cast<Ll2List*>(chart->content);
        while (bullets->count < 3) ll2_append(bullets, pres_BulletNew(0));
        for (Ll2Node* n = bullets->head; n; n = n->next) {
            TextRecord* t = static_cast<Bullet*>(n->data)->text;
            std::u16string u = glx_StringFromStd("Bullet");
            txt_InsertString(t, 0, u.c_str(), 0, 2);
            t->vertical = c.vertical;
        }
        float origin[2] = {20, 20};
        DrawObject* o = ob_bch_New(chart, origin, poly({20, 20, 20 + c.w, 20, 20 + c.w, 20 + c.h, 20, 20 + c.h}, true),
                                   nullptr, nullptr);
        Look().hollow_line().apply(o);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        float first[4] = {};
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(ob_bch_BeginTextEdit(o), 0);
            ASSERT_EQ(ob_UpdateDisplay(o), 0);
            float box[4];
            ASSERT_EQ(ob_ModelBounds(o, box), 0);
            EXPECT_FLOAT_EQ(box[0], 20) << round;
            EXPECT_FLOAT_EQ(box[1], 20) << round;
            float w = box[2] - box[0], h = box[3] - box[1];
            if (!c.grows) {
                EXPECT_NEAR(w, c.w, 0.01) << round;
                EXPECT_NEAR(h, c.h, 0.01) << round;
            } else if (round == 0) {
                EXPECT_NEAR(c.vertical ? h : w, c.vertical ? c.h : c.w, 0.01) << "grown across the text";
                EXPECT_GT(c.vertical ? w : h, c.vertical ? c.w : c.h);
                std::memcpy(first, box, sizeof box);
            } else {
                EXPECT_NEAR(w, first[2] - first[0], 0.01) << "grew again at the second edit";
                EXPECT_NEAR(h, first[3] - first[1], 0.01) << "grew again at the second edit";
            }
            // Every view lies inside the frame along the stacking direction.
            BchDisplay* x = bch_ext(o);
            ASSERT_NE(x, nullptr);
            for (Ll2Node* n = x->views->head; n; n = n->next) {
                auto* v = static_cast<TextView*>(n->data);
                float pos = c.vertical ? v->frame_x : v->frame_y, size = c.vertical ? v->frame_w : v->frame_h;
                EXPECT_GE(pos, -0.01) << round;
                EXPECT_LE(pos + size, (c.vertical ? w : h) + 0.01) << round;
            }
            ASSERT_EQ(ob_bch_EndTextEdit(o), 0);
            ASSERT_EQ(ob_UpdateDisplay(o), 0);
        }
        ob_Destroy(o);   // frees the chart with it
    }
}

TEST(Kinds, TextFrameChangesBelowAThousandthAreIgnored) {
    init();
    Screen screen(200, 200);
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("Frame");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {0, 0};
    DrawObject* o = ob_doc_New(t, corner, poly({0, 0, 100, 0, 100, 40, 0, 40}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    static int reshapes;
    reshapes = 0;
    ob_AddObserver(o, &reshapes, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_RESHAPE) ++*static_cast<int*>(d);
    });
    struct Case {
        float width;
        int reshaped;
    } cases[] = {{100.0005f, 0}, {100.002f, 1}, {150, 1}};
    for (const Case& c : cases) {
        reshapes = 0;
        ASSERT_EQ(ob_doc_SetFrame(o, nullptr, poly({0, 0, c.width, 0, c.width, 40, 0, 40}, true), 1), 0);
        EXPECT_EQ(reshapes, c.reshaped) << c.width;
    }
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_FLOAT_EQ(ob_doc_View(o)->frame_w, 150);
    // Without a frame the transformation moves into it.
    o->matrix[4] = 7;
    ASSERT_EQ(ob_doc_SetFrame(o, nullptr, nullptr, 0), 0);
    float b[4];
    ob_ModelBounds(o, b);
    EXPECT_FLOAT_EQ(b[0], 7);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    ob_RemoveObserver(o, &reshapes);
    ob_Destroy(o);
}

TEST(Kinds, ATextUnderAnInteractiveTransformLaysOutInItsMovedFrame) {
    init();
    Screen screen(300, 200);
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("Stretch me wide");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {10, 20};
    DrawObject* o = ob_doc_New(t, corner, poly({10, 20, 110, 20, 110, 60, 10, 60}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_doc_SaveGeometry(o), 0);
    // A drag doubles the width about the left edge: the text is laid out
    // in the moved frame at its own size, not stretched with the matrix.
    o->matrix[0] = 2;
    o->matrix[4] = -10;
    ob_Notify(o, NT_TRANSFORM);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    TextView* v = ob_doc_View(o);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->frame_w, 200);
    EXPECT_FLOAT_EQ(v->frame_h, 40);
    EXPECT_EQ(ob_Draw(o, 0), 0);
    // Ended, the moved frame is the object's under the kept matrix.
    ASSERT_EQ(ob_doc_RestoreGeometry(o), 0);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    float b[4];
    ob_ModelBounds(o, b);
    EXPECT_FLOAT_EQ(b[0], 10);
    EXPECT_FLOAT_EQ(b[2], 210);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_FLOAT_EQ(ob_doc_View(o)->frame_w, 200);
    // Baking a displayed text's matrix goes the same road: the frame takes
    // the matrix, the text keeps its size, and the reshape is told.
    static int reshapes;
    reshapes = 0;
    ob_AddObserver(o, &reshapes, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_RESHAPE) ++*static_cast<int*>(d);
    });
    o->matrix[3] = 2;
    o->matrix[5] = -20;
    ASSERT_EQ(ob_doc_BakeMatrix(o), 0);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    EXPECT_EQ(reshapes, 1);
    ob_ModelBounds(o, b);
    EXPECT_FLOAT_EQ(b[1], 20);
    EXPECT_FLOAT_EQ(b[3], 100);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_FLOAT_EQ(ob_doc_View(o)->frame_h, 80);
    ob_RemoveObserver(o, &reshapes);
    ob_Destroy(o);
}
