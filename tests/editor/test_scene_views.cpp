// The editor view of a presentation: zoom, fit and scroll of its matrices,
// page geometry, drawing a scene into a view (against drawing its objects
// one by one), ghost texts and the bullet-chart object of a scene.
#include "editor_fixture.h"

#include <cmath>

#include "document/pres_drawings.h"
#include "drawing/ob_display.h"

namespace {
using namespace edtest;

// Page point -> device point through a matrix.
void Map(const float m[6], float x, float y, float* ox, float* oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

// A presentation whose first scene is shown by the editor view on an item
// of 500 x 400 pixels (off-screen platform).
class SceneView : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        p = BuildPresentation();
        pres_SetCurrent(p);
        s = pres_SceneByNumber(p, 1);
        p->current_scene = s;
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        GlxRect r = glx_RectMake(20, 20, 500, 400);
        dialog = glx_DialogCreate(&r, "scene");
        GlxRect ar = glx_RectMake(0, 0, 500, 400);
        item = glx_ItemCreate(cls, glx_InternTag("E_DR"), &ar);
        glx_DialogAddItem(dialog, item);
        glx_DialogOpen(dialog);
        glx_EventProcessPending();
        ASSERT_EQ(qve_AttachEditorView(p, item), 0);
        vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
        ASSERT_NE(vs, nullptr);
        ASSERT_NE(vs->view.device, nullptr);
        page = p->style && p->style->sheet && p->style->sheet->page ? p->style->sheet->page : &p->page;
    }
    void TearDown() override {
        if (s && s->drawing) ve_DetachDrawingView(s->drawing, 0);
        qve_ViewsForget(p);
        pres_SetCurrent(nullptr);
        pres_Destroy(p);
        glx_ObjectDestroy(&dialog->window.object);
    }
    DrawView& View() { return vs->view; }
    // matrix and inverse agree, and matrix is base with the margins.
    void CheckMatrices() {
        const DrawView& v = View();
        float s_ = v.base[0];
        EXPECT_FLOAT_EQ(v.matrix[4], s_ * v.margin_x);
        EXPECT_FLOAT_EQ(v.matrix[5], v.base[5] + v.base[3] * v.margin_y);
        for (float pt : {0.0f, 123.5f, 700.0f}) {
            float dx, dy, bx, by;
            Map(v.matrix, pt, pt / 2, &dx, &dy);
            Map(v.inverse, dx, dy, &bx, &by);
            EXPECT_NEAR(bx, pt, 1e-2);
            EXPECT_NEAR(by, pt / 2, 1e-2);
        }
    }

    Presentation* p = nullptr;
    Scene* s = nullptr;
    GlxClass* cls = nullptr;
    GlxDialog* dialog = nullptr;
    GlxDialogItem* item = nullptr;
    ViewSettings* vs = nullptr;
    const PageLayout* page = nullptr;
};

// The view passes its input to the drawing of the scene it shows.  A
// scene freed by whatever road (here taken out and destroyed, as a redo
// entry that held an undone scene frees it when a new edit drops the redo
// side) takes its drawing out of the view's input: a press afterwards
// reaches no drawing instead of the freed one.
TEST_F(SceneView, AFreedScenesDrawingTakesNoMoreInputFromTheView) {
    ASSERT_EQ(View().device->handler_data, s->drawing);
    // The editor leaves the scene (an undo took it out of the presentation)
    // before it is freed; the view is not given another scene meanwhile.
    ASSERT_EQ(qve_ClearSceneSelection(s), 0);
    Scene* gone = pres_RemoveSceneAt(int32_t(s->number), p);
    ASSERT_EQ(gone, s);
    s = nullptr;
    pres_SceneDestroy(gone);
    EXPECT_EQ(View().device->handler_data, nullptr);
    DeviceEvent e{};
    e.type = DEV_EV_BUTTON_DOWN;
    EXPECT_EQ(psdv_DeliverEvent(View().device, &e), 1);
    // The view shows the next current scene and passes input to it again.
    p->current_scene = pres_SceneByNumber(p, 1);
    ASSERT_NE(p->current_scene, nullptr);
    s = p->current_scene;
    ASSERT_EQ(qve_AttachEditorView(p, item), 0);
    EXPECT_EQ(View().device->handler_data, s->drawing);
}

TEST_F(SceneView, ZoomKeepsItsCentreUnderTheMiddleWithinItsRange) {
    struct Case {
        float zoom;
        bool centre_given;
        int rc;
    } cases[] = {{0.19f, true, -1}, {0.2f, true, 0}, {1.0f, true, 0}, {2.5f, false, 0},
                 {20.0f, true, 0},   {21.0f, true, -1}, {-1.0f, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        DrawView before = View();
        float centre[2] = {300, 200};
        if (!c.centre_given) {
            // The page point under the middle of the item, through the old inverse.
            Map(before.inverse, 250, 200, &centre[0], &centre[1]);
        }
        s->layer_flags &= ~QVE_LAYER_VIEW_CHANGED;
        ASSERT_EQ(qve_SetViewZoom(QVE_VIEW_EDITOR, p, c.zoom, c.centre_given ? centre : nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(std::memcmp(&before, &View(), sizeof before), 0);
            EXPECT_FALSE(s->layer_flags & QVE_LAYER_VIEW_CHANGED);
            continue;
        }
        EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p), c.zoom);
        float scale = 0, mx = 0, my = 0;
        ASSERT_EQ(qve_GetViewScale(QVE_VIEW_EDITOR, p, &scale, &mx, &my), 0);
        EXPECT_FLOAT_EQ(scale, c.zoom);
        EXPECT_FLOAT_EQ(mx, View().margin_x);
        EXPECT_FLOAT_EQ(my, View().margin_y);
        CheckMatrices();
        float vw = 500 / c.zoom, vh = 400 / c.zoom;
        // On an axis where the page is smaller than the area it is centred;
        // elsewhere the centre stays under the middle of the area.
        float dx, dy;
        Map(View().matrix, centre[0], centre[1], &dx, &dy);
        if (page->width < vw) EXPECT_NEAR(View().margin_x, (vw - page->width) / 2, 1e-3);
        else EXPECT_NEAR(dx, 250, 0.05);
        if (page->height < vh) EXPECT_NEAR(View().margin_y, (vh - page->height) / 2, 1e-3);
        else EXPECT_NEAR(dy, 200, 0.05);
    }
    // Other kinds are refused; the zoom of another kind is 0.
    EXPECT_EQ(qve_SetViewZoom(3, p, 1, nullptr), -1);
    EXPECT_EQ(qve_GetViewZoom(3, p), 0);
    EXPECT_EQ(qve_GetViewScale(3, p, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(qve_GetViewScale(QVE_VIEW_EDITOR, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(SceneView, FitShowsTheWholePageCentred) {
    ASSERT_EQ(qve_SetViewZoom(QVE_VIEW_EDITOR, p, 4, nullptr), 0);
    s->layer_flags &= ~QVE_LAYER_VIEW_CHANGED;
    ASSERT_EQ(qve_FitViewToWindow(QVE_VIEW_EDITOR, p), 0);
    float want = std::fmin(500 / (page->width + 36), 400 / (page->height + 36));
    EXPECT_FLOAT_EQ(View().base[0], want);
    EXPECT_FLOAT_EQ(View().base[3], -want);
    EXPECT_FLOAT_EQ(View().base[5], 400);
    CheckMatrices();
    // The page's corners land inside the area, the page centred across both axes.
    float x0, y0, x1, y1;
    Map(View().matrix, 0, 0, &x0, &y0);
    Map(View().matrix, page->width, page->height, &x1, &y1);
    EXPECT_NEAR(x0, 500 - x1, 0.05);
    EXPECT_NEAR(400 - y0, y1, 0.05);
    EXPECT_GT(x0, 0);
    EXPECT_GT(y1, 0);
    EXPECT_EQ(qve_FitViewToWindow(0, p), -1);
    // Without a current scene there is nothing to fit.
    p->current_scene = nullptr;
    EXPECT_EQ(qve_FitViewToWindow(QVE_VIEW_EDITOR, p), -1);
    p->current_scene = s;
}

TEST_F(SceneView, ScrollMovesTheMarginsAndNothingWhenTheyStay) {
    ASSERT_EQ(qve_SetViewZoom(QVE_VIEW_EDITOR, p, 3, nullptr), 0);
    s->layer_flags &= ~QVE_LAYER_SCROLLED;
    DrawView before = View();
    EXPECT_EQ(qve_ScrollView(QVE_VIEW_EDITOR, p, before.margin_x, before.margin_y), 0);
    EXPECT_FALSE(s->layer_flags & QVE_LAYER_SCROLLED);
    EXPECT_EQ(std::memcmp(&before, &View(), sizeof before), 0);
    struct { float mx, my; } to[] = {{-100, -50}, {-100, -80}, {-130, -80}, {12, 7}};
    for (const auto& t : to) {
        float bx, by;
        Map(View().matrix, 100, 100, &bx, &by);
        float omx = View().margin_x, omy = View().margin_y;
        s->layer_flags &= ~QVE_LAYER_SCROLLED;
        ASSERT_EQ(qve_ScrollView(QVE_VIEW_EDITOR, p, t.mx, t.my), 0);
        EXPECT_FLOAT_EQ(View().margin_x, t.mx);
        EXPECT_FLOAT_EQ(View().margin_y, t.my);
        CheckMatrices();
        // A page point moves by the change of margins in device pixels (y flipped).
        float ax, ay;
        Map(View().matrix, 100, 100, &ax, &ay);
        EXPECT_NEAR(ax - bx, 3 * (t.mx - omx), 1e-2);
        EXPECT_NEAR(ay - by, -3 * (t.my - omy), 1e-2);
    }
    EXPECT_EQ(qve_ScrollView(5, p, 0, 0), -1);
}

TEST_F(SceneView, PageGeometryRescalesBackgroundsAndDrawings) {
    ASSERT_EQ(qve_EnsureSceneBackground(p, s), 0);
    float r[4] = {100, 100, 200, 150};
    DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    ve_InsertObjectBefore(s->drawing, nullptr, o);
    PageLayout old = *page;
    // Refusals change nothing.
    EXPECT_EQ(qve_SetPageGeometry(p, 0, 612, 9, 9, 9, 9), -1);
    EXPECT_EQ(qve_SetPageGeometry(p, 792, -1, 9, 9, 9, 9), -1);
    EXPECT_EQ(qve_SetPageGeometry(p, 792, 612, 9, -0.5f, 9, 9), -1);
    EXPECT_EQ(qve_SetPageGeometry(nullptr, 792, 612, 9, 9, 9, 9), -1);
    EXPECT_EQ(std::memcmp(&old, page, sizeof old), 0);
    // The same values change nothing either.
    std::vector<unsigned char> form = FileForm(s->drawing);
    EXPECT_EQ(qve_SetPageGeometry(p, old.width, old.height, old.top, old.bottom, old.left, old.right), 0);
    EXPECT_FORM_EQ(FileForm(s->drawing), form);

    float ox0 = old.left, oy0 = old.top, ox1 = old.width - old.right, oy1 = old.height - old.bottom;
    const float W = 1000, H = 500, T = 20, B = 30, L = 40, R = 10;
    ASSERT_EQ(qve_SetPageGeometry(p, W, H, T, B, L, R), 0);
    EXPECT_EQ(page->width, W);
    EXPECT_EQ(page->height, H);
    EXPECT_EQ(page->top, T);
    EXPECT_EQ(page->bottom, B);
    EXPECT_EQ(page->left, L);
    EXPECT_EQ(page->right, R);
    // The background covers the new text area exactly.
    float box[4];
    ASSERT_EQ(ob_Bounds(s->scene_object, box), 0);
    EXPECT_NEAR(box[0], L, 1e-2);
    EXPECT_NEAR(box[1], T, 1e-2);
    EXPECT_NEAR(box[2], W - R, 1e-2);
    EXPECT_NEAR(box[3], H - B, 1e-2);
    // The drawing's objects scale by one factor about the areas' centres.
    float sx = (W - R - L) / (ox1 - ox0), sy = (H - B - T) / (oy1 - oy0), u = std::fmin(sx, sy);
    float ocx = (ox0 + ox1) / 2, ocy = (oy0 + oy1) / 2, ncx = (L + W - R) / 2, ncy = (T + H - B) / 2;
    ASSERT_EQ(ob_Bounds(o, box), 0);
    EXPECT_NEAR(box[0], ncx + u * (100 - ocx), 1e-2);
    EXPECT_NEAR(box[1], ncy + u * (100 - ocy), 1e-2);
    EXPECT_NEAR(box[2], ncx + u * (200 - ocx), 1e-2);
    EXPECT_NEAR(box[3], ncy + u * (150 - ocy), 1e-2);
    EXPECT_TRUE(s->layer_flags & QVE_LAYER_VIEW_CHANGED);
    CheckMatrices();
}

// qve_DrawScene against drawing the background and the objects one by one
// through the view's matrix.
TEST(SceneDrawing, DrawSceneDrawsTheBackgroundsThenTheObjects) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    ASSERT_EQ(qve_EnsureSceneBackground(p, s), 0);
    ColorValue c{};
    clr_SetRGB(&c, 30, 200, 90);
    ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
    const float rects[3][4] = {{100, 100, 300, 250}, {200, 180, 500, 400}, {50, 400, 700, 560}};
    for (int i = 0; i < 3; i++) {
        DrawObject* o = ob_path_New(path_NewRect(rects[i]), s->drawing->attrs, s->drawing->obm);
        clr_SetRGB(&c, 60 * i, 30, 220 - 50 * i);
        ob_SetAttrs(o, int(AT_FILL_COLOR), &c, 0);
        ve_InsertObjectBefore(s->drawing, nullptr, o);
    }
    s->layer_flags = SCENE_LAYER_OWN;   // the master has no drawing here
    auto render = [&](bool direct, int flags) {
        GlxImage* img = glx_ImageCreate(396, 306, 24);
        DrawDevice* d = dev_NewOnImage(img, 396, 306, 24);
        DrawView* view = qve_NewDrawViewOnDevice(d, 792, 612, 1, 0, 0);
        if (direct) {
            dev_SetCurrent(d);
            dev_GSave();
            GState g{};
            g.color[1] = g.color[2] = g.color[3] = 255;
            dev_SetGState(GS_COLOR, &g);
            dev_FillRect(0, 0, d->width, d->height);
            dev_ConcatMatrix(view->matrix);
            ob_Draw(s->scene_object, 0);
            for (Ll2Node* n = s->drawing->objects->head; n; n = n->next)
                if (!(static_cast<DrawObject*>(n->data)->flags & OB_HIDDEN)) ob_Draw(static_cast<DrawObject*>(n->data), 0);
            dev_GRestore();
        } else {
            EXPECT_EQ(qve_DrawScene(s, p->style, flags, view, 0), 0);
        }
        dev_SetCurrent(nullptr);
        GlxImage* out = glx_ImageCopy(img);
        qve_DrawViewFree(view);
        return out;
    };
    GlxImage* want = render(true, 0);
    GlxImage* got = render(false, QVE_DRAW_ALL);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Differ(want, got), 0);
    // Something was drawn besides white: the three colours and the background.
    int coloured = 0;
    for (int y = 0; y < got->height; y += 3)
        for (int x = 0; x < got->width; x += 3)
            if (glx_ImagePixelRGB(got, x, y) != 0xffffffu) coloured++;
    EXPECT_GT(coloured, 1000);
    // Without its own layer bit the scene shows only its background.
    s->layer_flags = 0;
    GlxImage* bare = render(false, QVE_DRAW_ALL);
    EXPECT_GT(Differ(bare, got), 1000);
    // Only damage is drawn without "everything": none, nothing drawn.
    GlxImage* none = glx_ImageCreate(40, 30, 24);
    DrawDevice* d = dev_NewOnImage(none, 40, 30, 24);
    DrawView* view = qve_NewDrawViewOnDevice(d, 792, 612, 1, 0, 0);
    dev_SetCurrent(d);
    GState black{};
    dev_SetGState(GS_COLOR, &black);
    dev_FillRect(0, 0, 40, 30);
    dev_DiscardDamage();
    dev_SetCurrent(nullptr);
    uint32_t before = glx_ImagePixelRGB(none, 20, 15);
    EXPECT_NE(before, 0xffffffu);
    EXPECT_EQ(qve_DrawScene(s, p->style, 0, view, 0), 0);
    EXPECT_EQ(glx_ImagePixelRGB(none, 20, 15), before);
    qve_DrawViewFree(view);
    EXPECT_EQ(qve_DrawScene(s, p->style, QVE_DRAW_ALL, nullptr, 0), -1);
    glx_ImageDestroy(want);
    glx_ImageDestroy(got);
    glx_ImageDestroy(bare);
    pres_Destroy(p);
}

// Empty placeholder texts are hidden and shown again; texts with words are
// left alone.
TEST(SceneDrawing, GhostTextsToggleTheEmptyPlaceholders) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 3);
    SetText(s->subtitle, "");
    ASSERT_LE(s->subtitle->length, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    DrawObject* title = pres_FindTextObject(s->drawing, s->title);
    DrawObject* sub = pres_FindTextObject(s->drawing, s->subtitle);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(sub, nullptr);
    std::vector<unsigned char> start = FileForm(s->drawing);
    EXPECT_EQ(qve_ShowGhostTexts(s, 0), 1);
    EXPECT_TRUE(sub->flags & OB_HIDDEN);
    EXPECT_TRUE(ob_IsLocked(sub, LK_SELECTION));
    EXPECT_FALSE(title->flags & OB_HIDDEN);
    EXPECT_FALSE(ob_IsLocked(title, LK_SELECTION));
    EXPECT_EQ(qve_HideGhostTexts(s, 1), 1);
    EXPECT_FALSE(sub->flags & OB_HIDDEN);
    EXPECT_FALSE(ob_IsLocked(sub, LK_SELECTION));
    EXPECT_FORM_EQ(FileForm(s->drawing), start);
    // A scene whose texts all have words: nothing changes.
    Scene* full = pres_SceneByNumber(p, 2);
    SetText(full->footer, "page footer");
    ASSERT_EQ(qve_EnsureSceneDrawing(p, full), 0);
    std::vector<unsigned char> form = FileForm(full->drawing);
    EXPECT_EQ(qve_ShowGhostTexts(full, 1), 0);
    EXPECT_EQ(qve_HideGhostTexts(full, 1), 0);
    EXPECT_FORM_EQ(FileForm(full->drawing), form);
    EXPECT_EQ(qve_ShowGhostTexts(nullptr, 0), 0);
    pres_Destroy(p);
}

// The bullet chart's object leaves the drawing and comes back in front of
// the object that was behind it: the drawing is the same, byte for byte.
TEST(SceneDrawing, BulletChartObjectLeavesAndComesBackInItsPlace) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 2);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    ASSERT_NE(s->charts->head, nullptr);
    auto* chart = static_cast<SceneChart*>(s->charts->head->data);
    if (!chart->object) {
        ASSERT_NE(qve_NewBulletChart(chart, s), nullptr);
    }
    DrawObject* o = chart->object;
    EXPECT_EQ(qve_InsertBulletChart(chart, s), 0);
    ASSERT_NE(o->list_node, nullptr);
    // Objects in front of it and behind it.
    float r[4] = {10, 10, 50, 50};
    DrawObject* front = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    ve_InsertObjectBefore(s->drawing, nullptr, front);
    std::vector<unsigned char> start = FileForm(s->drawing);
    int count = s->drawing->objects->count;
    DrawObject* behind = ve_PreviousObject(o);
    EXPECT_EQ(qve_RemoveBulletChart(chart, s), 0);
    EXPECT_EQ(o->list_node, nullptr);
    EXPECT_EQ(s->drawing->objects->count, count - 1);
    EXPECT_EQ(qve_RemoveBulletChart(chart, s), 0);   // already out: nothing
    EXPECT_EQ(qve_InsertBulletChart(chart, s), 0);
    ASSERT_NE(o->list_node, nullptr);
    EXPECT_EQ(ve_PreviousObject(o), behind);
    EXPECT_FORM_EQ(FileForm(s->drawing), start);
    EXPECT_EQ(qve_InsertBulletChart(chart, s), 0);   // already in: nothing
    EXPECT_EQ(s->drawing->objects->count, count);
    EXPECT_EQ(qve_InsertBulletChart(nullptr, s), -1);
    EXPECT_EQ(qve_RemoveBulletChart(chart, nullptr), -1);
    pres_Destroy(p);
}

}  // namespace

namespace {

// A scene drawn by qve_DrawScene into an off-screen image of w x h pixels
// (the page 792 x 612 fitted and centred); pixel (x, row) of the image is
// device point (x, row), device y growing upwards.
struct SceneImage {
    GlxImage* image = nullptr;
    float page[4] = {};      // the page's device rectangle
    float text[4] = {};      // the text area's
    SceneImage(Scene* s, Style* style, int flags, float grid, int w = 500, int h = 400) {
        GlxImage* img = glx_ImageCreate(w, h, 24);
        DrawDevice* d = dev_NewOnImage(img, w, h, 24);
        DrawView* view = qve_NewDrawViewOnDevice(d, 792, 612, 1, 0, 0);
        EXPECT_EQ(qve_DrawScene(s, style, flags, view, grid), 0);
        dev_SetCurrent(nullptr);
        const PageLayout* pg = style->sheet->page;
        Rect(view->matrix, 0, 0, pg->width, pg->height, page);
        Rect(view->matrix, pg->left, pg->top, pg->width - pg->right, pg->height - pg->bottom, text);
        std::memcpy(matrix, view->matrix, sizeof matrix);
        image = glx_ImageCopy(img);
        qve_DrawViewFree(view);
    }
    ~SceneImage() { glx_ImageDestroy(image); }
    static void Rect(const float m[6], float x0, float y0, float x1, float y1, float r[4]) {
        float ax, ay, bx, by;
        Map(m, x0, y0, &ax, &ay);
        Map(m, x1, y1, &bx, &by);
        r[0] = std::fmin(ax, bx), r[1] = std::fmin(ay, by), r[2] = std::fmax(ax, bx), r[3] = std::fmax(ay, by);
    }
    uint32_t At(int x, int y) const { return glx_ImagePixelRGB(image, x, y) & 0xffffff; }
    float matrix[6] = {};
};

// A scene with a plain white background and nothing else.
Presentation* PlainScene(Scene** out) {
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    EXPECT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    EXPECT_EQ(qve_EnsureSceneBackground(p, s), 0);
    ColorValue white{};
    clr_SetRGB(&white, 255, 255, 255);
    ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &white, int(AT_LINE_KIND),
                -1, 0);
    s->layer_flags = 0;
    *out = s;
    return p;
}

}  // namespace

// Flag 0x10: the page's black outline and shadow where the page leaves the
// area showing, and the text area's margin frame in exclusive-or red.
TEST(SceneDrawing, FrameFlagDrawsThePageOutlineShadowAndMarginFrame) {
    StartOnce();
    Scene* s = nullptr;
    Presentation* p = PlainScene(&s);
    const PageLayout* pg = p->style->sheet->page;
    ASSERT_GT(pg->left + pg->right + pg->top + pg->bottom, 0);
    SceneImage plain(s, p->style, QVE_DRAW_ALL, 0);
    SceneImage framed(s, p->style, QVE_DRAW_ALL | QVE_DRAW_FRAME, 0);
    // The page leaves bands above and below it (500 x 400 is wider than
    // the page's shape), so it is outlined.
    ASSERT_GT(framed.page[1], 4);
    int x0 = int(std::round(framed.page[0])), y0 = int(std::round(framed.page[1]));
    int x1 = int(std::round(framed.page[2])), y1 = int(std::round(framed.page[3]));
    int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    EXPECT_EQ(plain.At(mx, y0), 0xffffffu);
    EXPECT_EQ(framed.At(mx, y0), 0u);                 // the outline's bottom edge
    EXPECT_EQ(framed.At(mx, y1), 0u);                 // its top edge
    EXPECT_EQ(framed.At(mx, y0 - 2), 0u);             // the shadow under the page
    EXPECT_EQ(framed.At(x0 + 2, y0 - 2), 0xffffffu);  // which starts 4 to the right
    EXPECT_EQ(framed.At(mx, y1 + 2), 0xffffffu);      // none above it
    EXPECT_EQ(framed.At(mx, my), 0xffffffu);          // the page itself stays white
    // The margin frame: red drawn in exclusive-or over white, on the text
    // area's edges only.
    int tx0 = int(std::round(framed.text[0])), ty1 = int(std::round(framed.text[3]));
    uint32_t on_margin = framed.At(tx0, my);
    EXPECT_NE(on_margin, 0xffffffu);
    EXPECT_EQ(plain.At(tx0, my), 0xffffffu);
    EXPECT_NE(framed.At((tx0 + x1) / 2, ty1), 0xffffffu);
    EXPECT_EQ(framed.At(tx0 + 3, my), 0xffffffu);
    // A page that covers the whole area gets no outline nor shadow: only
    // the margin frame differs from the plain drawing.
    SceneImage full_plain(s, p->style, QVE_DRAW_ALL, 0, 396, 306);
    SceneImage full(s, p->style, QVE_DRAW_ALL | QVE_DRAW_FRAME, 0, 396, 306);
    int outside_margin = 0;
    for (int y = 0; y < 306; y++)
        for (int x = 0; x < 396; x++) {
            bool near_margin = std::fabs(x - full.text[0]) < 2 || std::fabs(x - full.text[2]) < 2 ||
                               std::fabs(y - full.text[1]) < 2 || std::fabs(y - full.text[3]) < 2;
            if (!near_margin && full.At(x, y) != full_plain.At(x, y)) outside_margin++;
        }
    EXPECT_EQ(outside_margin, 0);
    pres_Destroy(p);
}

// Flag 0x4: dots at the grid spacing from the page origin, and none when
// the steps are below two pixels.
TEST(SceneDrawing, GridDotsFallOnTheGridFromThePageOrigin) {
    StartOnce();
    Scene* s = nullptr;
    Presentation* p = PlainScene(&s);
    SceneImage plain(s, p->style, QVE_DRAW_ALL, 0);
    SceneImage dots(s, p->style, QVE_DRAW_ALL | QVE_DRAW_GRID, 36);
    const float* m = dots.matrix;
    float step_x = std::fabs(m[0] * 36), step_y = std::fabs(m[3] * 36);
    ASSERT_GE(step_x, 2);
    int differ = 0, off_grid = 0;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 500; x++) {
            if (dots.At(x, y) == plain.At(x, y)) continue;
            differ++;
            // Distance to the nearest grid line through the page origin.
            float gx = std::fmod(std::fabs(x - m[4]), step_x), gy = std::fmod(std::fabs(y - m[5]), step_y);
            gx = std::fmin(gx, step_x - gx);
            gy = std::fmin(gy, step_y - gy);
            if (gx > 1.01f || gy > 1.01f) off_grid++;
        }
    int expected = int(500 / step_x) * int(400 / step_y);
    EXPECT_GE(differ, expected / 2);
    EXPECT_LE(differ, expected * 4 + 50);
    EXPECT_EQ(off_grid, 0);
    // Steps below two pixels draw nothing.
    SceneImage fine(s, p->style, QVE_DRAW_ALL | QVE_DRAW_GRID, 1);
    EXPECT_EQ(Differ(fine.image, plain.image), 0);
    pres_Destroy(p);
}

namespace {
int g_redraws = 0;
int CountRedraw(DrawDevice*, void*, int) {
    g_redraws++;
    return 0;
}
}  // namespace

// Grid and guide settings redraw the view only when they change, and give
// the current drawing its snap and guide switches.
TEST_F(SceneView, GridAndGuideSettingsRedrawOnlyWhenTheyChange) {
    DrawDevice* d = View().device;
    dev_SetDrawHandler(d, CountRedraw);
    Vrect* v = qve_CurrentDrawing();
    ASSERT_NE(v, nullptr);
    struct Step {
        float snap, visible;
        int flags;
        int redraws;
        bool snapping;
    } steps[] = {{12, 24, 3, 1, true}, {12, 24, 3, 0, true}, {18, 24, 3, 1, true}, {18, 24, 1, 1, false}};
    for (const Step& st : steps) {
        g_redraws = 0;
        ASSERT_EQ(qve_SetGridOptions(p, st.snap, st.visible, st.flags), 0);
        EXPECT_EQ(g_redraws, st.redraws) << st.snap << " " << st.flags;
        EXPECT_EQ((v->flags & VE_SNAP_GRID) != 0, st.snapping);
        EXPECT_FLOAT_EQ(vs->snap_grid, st.snap);
        EXPECT_FLOAT_EQ(vs->visible_grid, st.visible);
        ASSERT_NE(v->props, nullptr);
        EXPECT_FLOAT_EQ(v->props->grid[0], st.snap);
    }
    struct Guides {
        int flags, redraws;
        uint32_t bits;
    } guides[] = {{1, 1, VE_GUIDES_SHOWN}, {1, 0, VE_GUIDES_SHOWN}, {6, 1, VE_SNAP_GUIDES | VE_GUIDES_LOCKED}};
    for (const Guides& g : guides) {
        g_redraws = 0;
        ASSERT_EQ(qve_SetGuideOptions(p, g.flags), 0);
        EXPECT_EQ(g_redraws, g.redraws) << g.flags;
        EXPECT_EQ(v->flags & (VE_GUIDES_SHOWN | VE_SNAP_GUIDES | VE_GUIDES_LOCKED), g.bits) << g.flags;
    }
    EXPECT_EQ(qve_SetGridOptions(nullptr, 1, 1, 0), -1);
    EXPECT_EQ(qve_SetGuideOptions(nullptr, 1), -1);
    dev_SetDrawHandler(d, qve_DrawViewPaint);
}

// A resize keeps the page centred in a new area that holds it, with
// consistent matrices, and marks the scene for preparing again.
TEST_F(SceneView, ResizeCentresThePageAgain) {
    DrawDevice* d = View().device;
    struct Size {
        int w, h;
    } sizes[] = {{700, 600}, {900, 450}, {500, 400}};
    for (const Size& sz : sizes) {
        d->width = sz.w;
        d->height = sz.h;
        s->layer_flags &= ~QVE_LAYER_VIEW_CHANGED;
        qve_DrawViewResized(d, nullptr);
        EXPECT_FLOAT_EQ(View().base[5], float(sz.h));
        CheckMatrices();
        // Centred on each axis where the area holds more than the page;
        // else the page starts 18 points in.
        float cx, cy;
        Map(View().matrix, page->width / 2, page->height / 2, &cx, &cy);
        float vw = sz.w / std::fabs(View().base[0]), vh = sz.h / std::fabs(View().base[3]);
        if (page->width < vw) EXPECT_NEAR(cx, sz.w / 2.0, 1.0) << sz.w;
        else EXPECT_FLOAT_EQ(View().margin_x, 18) << sz.w;
        if (page->height < vh) EXPECT_NEAR(cy, sz.h / 2.0, 1.0) << sz.h;
        else EXPECT_FLOAT_EQ(View().margin_y, 18) << sz.h;
        EXPECT_TRUE(s->layer_flags & QVE_LAYER_VIEW_CHANGED);
    }
    // Another device's resize is not this view's.
    uint32_t before = s->layer_flags &= ~QVE_LAYER_VIEW_CHANGED;
    DrawDevice* other = dev_NewNoTarget(10, 10);
    qve_DrawViewResized(other, nullptr);
    EXPECT_EQ(s->layer_flags, before);
    dev_Destroy(other);
}

// The pointer position is the device point through the view's inverse.
TEST_F(SceneView, PointerPositionIsTheDevicePointOnThePage) {
    const int points[][2] = {{0, 0}, {250, 200}, {499, 17}};
    for (const auto& pt : points) {
        ASSERT_EQ(qve_SetPointerPosition(p, pt[0], pt[1], QVE_VIEW_EDITOR), 0);
        float x, y;
        Map(View().inverse, float(pt[0]), float(pt[1]), &x, &y);
        EXPECT_FLOAT_EQ(vs->pointer[0], x);
        EXPECT_FLOAT_EQ(vs->pointer[1], y);
        float dx, dy;
        Map(View().matrix, vs->pointer[0], vs->pointer[1], &dx, &dy);
        EXPECT_NEAR(dx, pt[0], 1e-3);
        EXPECT_NEAR(dy, pt[1], 1e-3);
    }
    EXPECT_EQ(qve_SetPointerPosition(nullptr, 1, 1, QVE_VIEW_EDITOR), -1);
}
