// Edit state and layers, views of a drawing and repaint batches, drawing
// views and their matrices, and the drawings of scenes with placeholder
// texts and background rectangles.
#include "editor_fixture.h"

#include "document/pres_drawings.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"

#include <cmath>
#include <set>

#include "kit/glx_mem.h"
#include "raster/pmap.h"

namespace {
using namespace edtest;

class Layers : public EditorTest {};

TEST_F(Layers, PushPopExitAndDispatch) {
    EditState* st = ve_State(v);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(v->flags & VE_HAS_STATE);
    EXPECT_TRUE(v->flags & VE_BEING_EDITED);
    EXPECT_TRUE(v->flags & VE_ATTACHED);
    EXPECT_EQ(ve_PopLayer(v, 0), -1);   // the base layer stays
    ASSERT_EQ(ve_PushLayer(v), 0);
    EXPECT_EQ(st->layers->count, 2);
    EXPECT_EQ(st->layer->objects, v->objects);
    st->layer->modified = 1;
    v->flags &= ~VE_MODIFIED;
    // A layer without exit procedure is popped (and reported).
    ASSERT_EQ(ve_ExitLayers(v), 0);
    EXPECT_EQ(st->layers->count, 1);
    EXPECT_TRUE(v->flags & VE_MODIFIED);
    // End editing is refused while the drawing is attached.
    EXPECT_EQ(ve_EndEditing(v), -1);
    // An event reaching a drawing not attached to a view reaches no layer.
    v->flags &= ~VE_ATTACHED;
    DeviceEvent e{};
    e.type = DEV_EV_BUTTON_DOWN;
    EXPECT_EQ(ve_DispatchEvent(v, &e, Dev()), 1);
    v->flags |= VE_ATTACHED;
}

TEST_F(Layers, ViewsAndRepaintBatches) {
    EXPECT_EQ(ve_ViewCount(v), 1);
    EXPECT_EQ(ve_AttachView(v, view), 0);
    EXPECT_EQ(ve_ViewCount(v), 1);
    DrawView other = *view;
    other.device = nullptr;
    EXPECT_EQ(ve_DetachView(v, &other), 0);   // not attached: nothing
    EXPECT_EQ(ve_ViewCount(v), 1);
    g_repaints = 0;
    ve_RepaintBatchBegin();
    vr_repaint_views(v);
    ve_RepaintBatchBegin();
    vr_repaint_views(v);
    ve_RepaintBatchEnd();
    EXPECT_EQ(g_repaints, 0);
    ve_RepaintBatchEnd();
    EXPECT_EQ(g_repaints, 1);
    vr_repaint_views(v);
    EXPECT_EQ(g_repaints, 2);
    // A repaint leaves the cursor stack as it found it.
    EXPECT_EQ(dev_CursorDepth(Dev()), 0);
}

// A drawing given a view while its scene is drawn keeps a copy of that
// view in its edit state; the view's device goes when its window leaves
// the view.  The state forgets the device with it: a Select All then
// finds no visible area instead of reading the freed device, and the
// drawing shown again takes the new view.
TEST_F(Layers, AnEditStateForgetsTheDeviceOfItsViewWhenTheDeviceGoes) {
    Vrect* w = vr_New(nullptr);
    ASSERT_NE(w, nullptr);
    GlxImage* img = glx_ImageCreate(300, 200, 24);
    DrawDevice* d = dev_NewOnImage(img, 300, 200, 24);
    DrawView shown{};
    shown.device = d;
    qve_ViewRecompute(&shown);
    ASSERT_EQ(ve_PrepareEditing(w, &shown), 0);
    ASSERT_EQ(ve_State(w)->view.device, d);
    float r[4];
    EXPECT_EQ(ve_VisibleRect(w, r), 0);
    dev_Destroy(d);
    EXPECT_EQ(ve_State(w)->view.device, nullptr);
    EXPECT_EQ(ve_VisibleRect(w, r), -1);
    EXPECT_EQ(ve_SelectAll(w, 1), 0);
    // Shown again in the editor's view: the state takes that view.
    ASSERT_EQ(ve_PrepareEditing(w, view), 0);
    EXPECT_EQ(ve_State(w)->view.device, Dev());
    EXPECT_EQ(ve_VisibleRect(w, r), 0);
    vr_Destroy(w);
}

// Many damaged areas become their bounding box on the device (a repaint's
// clip to thousands of rectangles took minutes after a long undo), and
// what the editor draws still covers every one of them.
TEST_F(Layers, ManyDamagedAreasBecomeOneRectangle) {
    DrawDevice* d = Dev();
    dev_SetCurrent(d);
    dev_DiscardDamage();
    for (int i = 0; i < 500; i++) {
        float r[4] = {float(i % 50) * 10, float(i / 50) * 30, float(i % 50) * 10 + 4, float(i / 50) * 30 + 4};
        ASSERT_EQ(ve_InvalidateRect(v, r), 0);
    }
    ASSERT_NE(d->priv->damage, nullptr);
    EXPECT_LE(d->priv->damage->rects->count, 33);
    float dx0, dy0, dx1, dy1;
    const float* m = view->matrix;
    dx0 = m[4], dy0 = m[5];                                   // page (0, 0)
    dx1 = m[0] * 494 + m[4], dy1 = m[3] * 274 + m[5];         // page (494, 274)
    const FloatRect& b = d->priv->damage->bounds;
    EXPECT_LE(b.x0, std::fmin(dx0, dx1));
    EXPECT_GE(b.x1, std::fmax(dx0, dx1));
    EXPECT_LE(b.y0, std::fmin(dy0, dy1));
    EXPECT_GE(b.y1, std::fmax(dy0, dy1));
    // A few areas stay apart.
    dev_DiscardDamage();
    for (int i = 0; i < 3; i++) {
        float r[4] = {float(i) * 100, 10, float(i) * 100 + 5, 15};
        ve_InvalidateRect(v, r);
    }
    EXPECT_EQ(d->priv->damage->rects->count, 3);
    dev_DiscardDamage();
    dev_SetCurrent(nullptr);
}

// The editor's repaint draws the objects of every layer: with a nested
// layer the layers draw inside a draw batch, whose end must draw what was
// queued (it drew nothing, and an edited drawing showed blank).
TEST_F(Layers, RepaintDrawsTheObjectsWithNestedLayersToo) {
    Rect(100, 100, 200, 160);   // filled red
    for (int nested = 0; nested < 2; nested++) {
        if (nested) {
            ASSERT_EQ(ve_PushLayer(v), 0);
        }
        GlxImage* img = glx_ImageCreate(600, 400, 24);
        DrawDevice* d = dev_NewOnImage(img, 600, 400, 24);
        dev_SetCurrent(d);
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, 600, 400);
        dev_GSave();
        dev_ConcatMatrix(view->matrix);
        ASSERT_EQ(ve_DisplayDrawing(v, 0), 0);
        dev_GRestore();
        dev_SetCurrent(nullptr);
        // Page (150, 130) is device (150, 270): inside the rectangle.
        EXPECT_EQ(glx_ImagePixelRGB(img, 150, 270) & 0xffffff, 0xC82828u) << nested;
        EXPECT_EQ(glx_ImagePixelRGB(img, 300, 270) & 0xffffff, 0xFFFFFFu) << nested;
        dev_Destroy(d);
        if (nested) ve_PopLayer(v, 0);
    }
}

TEST_F(Layers, GridSnapRefusesSpacingsOfZeroOrLess) {
    ASSERT_EQ(vr_OwnProps(v), 0);
    float p[2] = {13.4f, 27.6f};
    v->props->grid[0] = 0;
    v->props->grid[1] = -5;
    ASSERT_EQ(ve_SnapToGrid(v, p), 0);
    EXPECT_FLOAT_EQ(p[0], 13.4f);
    EXPECT_FLOAT_EQ(p[1], 27.6f);
    v->props->grid[0] = v->props->grid[1] = 9;
    ve_SnapToGrid(v, p);
    EXPECT_FLOAT_EQ(p[0], 9);
    EXPECT_FLOAT_EQ(p[1], 27);
}

TEST(DrawViews, MatricesFitAndCentreThePage) {
    StartOnce();
    GlxImage* image = glx_ImageCreate(400, 300, 24);
    DrawDevice* d = dev_NewOnImage(image, 400, 300, 24);
    ASSERT_NE(d, nullptr);
    DrawView* view = qve_NewDrawViewOnDevice(d, 792, 612, 1, 0, 0);
    ASSERT_NE(view, nullptr);
    // The page's top-left corner maps to the top of the area, y flipped.
    float s = view->base[0];
    EXPECT_NEAR(s, std::fmin(400.0f / 792, 300.0f / 612), 1e-6);
    EXPECT_FLOAT_EQ(view->base[3], -s);
    float x = view->matrix[0] * 0 + view->matrix[2] * 0 + view->matrix[4];
    float y = view->matrix[1] * 0 + view->matrix[3] * 0 + view->matrix[5];
    // The page fills the height and is centred across.
    EXPECT_NEAR(view->margin_y, 0, 1e-4);
    EXPECT_NEAR(view->margin_x, (400 / s - 792) / 2, 1e-2);
    EXPECT_NEAR(x, s * view->margin_x, 1e-3);
    EXPECT_NEAR(y, 300, 1e-3);
    // matrix and inverse agree.
    float px = 100, py = 50;
    float dx = view->matrix[0] * px + view->matrix[2] * py + view->matrix[4];
    float dy = view->matrix[1] * px + view->matrix[3] * py + view->matrix[5];
    EXPECT_NEAR(view->inverse[0] * dx + view->inverse[2] * dy + view->inverse[4], px, 1e-3);
    EXPECT_NEAR(view->inverse[1] * dx + view->inverse[3] * dy + view->inverse[5], py, 1e-3);
    // Grid dots closer than 2 pixels are not drawn.
    dev_SetCurrent(d);
    EXPECT_EQ(qve_DrawGridDots(view, 1, 1), 0);
    dev_SetCurrent(nullptr);
    qve_DrawViewFree(view);
    EXPECT_EQ(qve_NewDrawViewOnDevice(nullptr, 1, 1, 1, 0, 0), nullptr);
}

TEST(SceneDrawings, PlaceholdersKeepTheBackgroundAndItsLink) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    // A scene without a drawing, as one read from a file that holds none:
    // what it took from the title master goes.
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (s->scene_object) dh->scene_object_destroy(s->scene_object, s->drawing);
    s->scene_object = nullptr;
    if (s->drawing) dh->vrect_destroy(s->drawing);
    s->drawing = nullptr;
    // The scene already has a background rectangle that carries a link.
    ASSERT_EQ(qve_EnsureSceneBackground(p, s), 0);
    DrawObject* bg = s->scene_object;
    ASSERT_NE(bg, nullptr);
    LinkRecord* link = link_New(LINK_NEXT);
    ob_SetHostData(bg, link);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    EXPECT_EQ(s->scene_object, bg);
    EXPECT_EQ(ob_HostData(bg), link);
    ASSERT_NE(s->drawing, nullptr);
    // Title, subtitle and footer placeholders, in that order; a second call
    // adds nothing.
    int texts = 0;
    for (Ll2Node* n = s->drawing->objects->head; n; n = n->next)
        if (static_cast<DrawObject*>(n->data)->kind == OB_KIND_TEXT) texts++;
    EXPECT_EQ(texts, (s->title ? 1 : 0) + (s->subtitle ? 1 : 0) + (s->footer ? 1 : 0));
    EXPECT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    auto* first = static_cast<DrawObject*>(s->drawing->objects->head->data);
    EXPECT_EQ(static_cast<DocKindData*>(first->kind_data)->text, s->title);
    EXPECT_TRUE(ob_IsLocked(first, LK_DELETE));
    // The scene frees its background object (and the link) with itself.
    pres_Destroy(p);
}

// A scene owns its background object: it goes with the scene (checked by
// the leak checker), also after a save and reopen; an object that the
// scene's drawing also holds is freed once, by the drawing.
TEST(SceneDrawings, BackgroundObjectsGoWithTheirScenes) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    ASSERT_EQ(qve_EnsureSceneBackground(p, s), 0);
    LinkRecord* link = link_New(LINK_NEXT);
    ob_SetHostData(s->scene_object, link);
    std::vector<unsigned char> bytes = presdraw::Write(p);
    pres_Destroy(p);
    Presentation* q = presdraw::Read(bytes);
    ASSERT_NE(q, nullptr);
    Scene* t = pres_SceneByNumber(q, 1);
    ASSERT_NE(t->scene_object, nullptr);
    auto* got = static_cast<LinkRecord*>(ob_HostData(t->scene_object));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->kind, LINK_NEXT);
    pres_Destroy(q);

    // In memory a scene's drawing may hold the same object: freed once.
    Presentation* r = BuildPresentation();
    Scene* u = pres_SceneByNumber(r, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(r, u), 0);
    DrawObject* shared = qve_NewBackgroundRect(0, 0, 10, 10);
    ASSERT_NE(shared, nullptr);
    ve_InsertObjectBefore(u->drawing, nullptr, shared);
    // The background the scene took from the title master gives way.
    if (u->scene_object) pres_DrawingHooks()->scene_object_destroy(u->scene_object, u->drawing);
    u->scene_object = shared;
    pres_Destroy(r);
}

TEST(SystemStart, RunsOnceWithEveryKindAndTheLinkCoder) {
    StartOnce();
    EXPECT_EQ(qve_system_init(), 0);
    for (int kind : {4, 2, 3, 1, 6, 200, 100, 400}) EXPECT_EQ(ob_IsClassRegistered(kind), 1) << kind;
    EXPECT_EQ(vr_Ops(), ve_VrectOps());
    // A drawing made now carries the editor's operations.
    Vrect* d = vr_New(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ops->begin_editing != nullptr, true);
    vr_Destroy(d);
}

// Fills of one colour that the depth must dither share one pattern tile
// once the start-up has made the patch cache; without it every fill made
// its tile again.
TEST(SystemStart, RepeatedColourFillsMakeTheirPatternTileOnce) {
    StartOnce();
    ASSERT_EQ(qve_system_init(), 0);
    EXPECT_EQ(pmap_PatchCacheOn(), 1);
    pmap* page = pmap_create(64, 48, 8, pmap_GreyMap);
    ASSERT_NE(page, nullptr);
    const uint32_t teal = (0u << 21) | (51u << 13) | (102u << 5);
    uint64_t before = pmap_TilesMade();
    for (int i = 0; i < 6; i++) ASSERT_EQ(pmap_convert_copy(page, i * 4, i * 3, 30, 20, teal, nullptr, 0, 0), 0);
    EXPECT_EQ(pmap_TilesMade() - before, 1u);
    // The fill is dithered: more than one grey level along a row.
    std::set<uint32_t> levels;
    for (int x = 0; x < 16; x++) levels.insert(pmap_GetPixel(page, x, 10));
    EXPECT_GT(levels.size(), 1u);
    pmap_Free(page);
}

// A patch cache that cannot be made is reported and start-up goes on.
TEST(SystemStart, APatchCacheThatCannotBeMadeIsReported) {
    StartOnce();
    ASSERT_EQ(qve_system_init(), 0);
    EXPECT_EQ(ve_InitPatchCache(), 0);   // there is one already
    ASSERT_EQ(pmap_PatchCacheDestroy(), 0);
    testing::internal::CaptureStderr();
    glx_MemFailAfter(1);
    EXPECT_EQ(ve_InitPatchCache(), -1);
    glx_MemFailAfter(0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("qve vr: in ve_init at"), std::string::npos) << said;
    EXPECT_NE(said.find("patch cache not working"), std::string::npos) << said;
    EXPECT_EQ(pmap_PatchCacheOn(), 0);
    EXPECT_EQ(ve_InitPatchCache(), 0);
    EXPECT_EQ(pmap_PatchCacheOn(), 1);
}

TEST(SceneDrawings, ActionLabelsGoToTheSink) {
    static std::string seen;
    qve_SetActionLabelSink([](Presentation*, int, const char* tag) { seen = tag; });
    qve_ShowActionLabel("QVE_BLEND");
    EXPECT_EQ(seen, "QVE_BLEND");
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_BLEND");
    qve_SetActionLabelSink(nullptr);
}

}  // namespace
