// Benchmark: the vector editor's two busiest paths.
//  - Dragging a selection of 1,000 objects across a 1920 x 1080 view: each
//    step erases the selection's exclusive-or outlines, moves every object
//    from its saved place, draws the outlines again; the release repaints
//    the damaged areas of the view once.  Counter: drag_steps_per_second.
//  - Undo and redo of 10,000 recorded edits (moves of one object each)
//    and the view's repaint after them, in processor time.  Counter:
//    edits_per_second (undos and redos together).
//  - One undo or redo of a move of 50 objects and the view's repaint,
//    against a 60 Hz frame.
// Each has a reference in the same run: QPainter drawing the same 1,000
// outlines twice in exclusive-or on a 1920 x 1080 image per step (and
// moving the same rectangles); for undo, the same rectangles as the
// selectable items of a QGraphicsScene, moved by QUndoStack's commands
// that select them, and the region they exposed repainted as
// QGraphicsView does.  Each measure runs its two sides in
// turn (ours, Qt's, ours, ...), KV_BENCH_RUNS times each (default 7; a drag
// run is 10 steps), in processor time; the counters give the medians and
// ours_over_qt, the ratio of the medians (below 1: faster).  The load is
// printed at the start and end.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QStyleOptionGraphicsItem>
#include <QRegion>
#include <QUndoStack>
#include <ctime>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "core/undo.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_undo.h"
#include "editor/ve_xform.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/raster.h"
#include "tests/bench/bench_side.h"
#include "tests/bench/bench_turns.h"

namespace {

constexpr int W = 1920, H = 1080, N = 1000;


int Paint(DrawDevice* d, void* data, int) {
    auto* v = static_cast<Vrect*>(data);
    EditState* st = ve_State(v);
    if (!st) return 0;
    dev_SetCurrent(d);
    dev_GSave();
    int flushed = 0;
    dev_FlushDamage(&flushed);
    if (flushed) {
        GState g{};
        g.color[1] = g.color[2] = g.color[3] = 255;
        dev_SetGState(GS_COLOR, &g);
        dev_FillRect(0, 0, d->width, d->height);
        dev_ConcatMatrix(st->view.matrix);
        ve_DisplayDrawing(v, 0);
    }
    dev_GRestore();
    return 0;
}

struct Scene {
    DrawView* view = nullptr;
    Vrect* v = nullptr;
    UndoJournal* journal = nullptr;

    Scene() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        raster_Init();
        qve_system_init();
        GlxImage* image = glx_ImageCreate(W, H, 24);
        DrawDevice* d = dev_NewOnImage(image, W, H, 24);
        view = qve_NewDrawViewOnDevice(d, W, H, 1, 0, 0);
        v = vr_New(nullptr);
        vr_SetPageSize(v, W, H);
        d->handler_data = v;
        dev_SetDrawHandler(d, Paint);
        ve_AttachDrawingView(v, view, 0);
        journal = undo_create(1 << 20);
        ve_SetUndoJournal(journal);
        std::mt19937 rng(7);
        for (int i = 0; i < N; i++) {
            float x = float(rng() % (W - 60)), y = float(rng() % (H - 60));
            float r[4] = {x, y, x + 20 + float(rng() % 40), y + 20 + float(rng() % 40)};
            DrawObject* o = ob_path_New(path_NewRect(r), v->attrs, v->obm);
            ColorValue c{};
            const int red = int(rng() & 255), green = int(rng() & 255), blue = int(rng() & 255);
            clr_SetRGB(&c, red, green, blue);
            ob_SetAttrs(o, int(AT_FILL_COLOR), &c, 0);
            ve_InsertObjectBefore(v, nullptr, o);
            ve_SelectObject(v, o, 0, 0);
        }
        vr_repaint_views(v);
    }
    ~Scene() {
        ve_SetUndoJournal(nullptr);
        undo_destroy(journal);
        ve_DetachDrawingView(v, 0);
        vr_Destroy(v);
        qve_DrawViewFree(view);
    }
};

Scene& TheScene() {
    static Scene* s = new Scene();
    return *s;
}

// ---- references -----------------------------------------------------------------------------

// The rectangles of the scene, as Qt draws them.
std::vector<QRectF> SceneRects(std::vector<QColor>* colours = nullptr) {
    std::vector<QRectF> out;
    std::mt19937 rng(7);
    for (int i = 0; i < N; i++) {
        float x = float(rng() % (W - 60)), y = float(rng() % (H - 60));
        float w = 20 + float(rng() % 40), h = 20 + float(rng() % 40);
        out.emplace_back(x, y, w, h);
        const int red = int(rng() & 255), green = int(rng() & 255), blue = int(rng() & 255);
        if (colours) colours->push_back(QColor(red, green, blue));
    }
    return out;
}

void QtDragStep(QImage& img, const std::vector<QRectF>& base, std::vector<QRectF>& moved, int step) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRects(moved.data(), int(moved.size()));   // erase
    float dx = float(step % 400), dy = float((step * 3) % 200);
    for (size_t i = 0; i < base.size(); i++) moved[i] = base[i].translated(dx, dy);
    p.drawRects(moved.data(), int(moved.size()));   // draw again
}

constexpr int kStepsARun = 10;

void BM_DragThousandObjectsInTurn(benchmark::State& state) {
    Scene& s = TheScene();
    Vrect* v = s.v;
    Ll2List* sel = ve_Selection(v);
    for (Ll2Node* n = sel->head; n; n = n->next) ob_SaveMatrix(static_cast<DrawObject*>(n->data), 1);
    RefSpec pivot = ve_PointSpec(0, 0);
    ve_DrawSelectionOutlines(v);
    int step = 0, qt_step = 0;
    auto ours = [&] {
        for (int k = 0; k < kStepsARun; k++) {
            // One motion of the pointer across the view.
            ve_DrawSelectionOutlines(v);
            TransformParams p{};
            p.sx = p.sy = p.cos = 1;
            p.dx = float(step % 400);
            p.dy = float((step * 3) % 200);
            ve_ApplyToSelection(v, XF_MOVE, &p, 1, &pivot, 0);
            ve_DrawSelectionOutlines(v);
            step++;
        }
    };
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    std::vector<QRectF> base = SceneRects(), moved = base;
    auto qt = [&] {
        for (int k = 0; k < kStepsARun; k++) QtDragStep(img, base, moved, qt_step++);
    };
    for (auto _ : state) {
        bench::Turns t = bench::in_turn(bench::turns_wanted(7), ours, qt);
        state.SetIterationTime(t.median_a() / kStepsARun);
        state.counters["ours_ms_a_step"] = t.median_a() / kStepsARun * 1e3;
        state.counters["qt_ms_a_step"] = t.median_b() / kStepsARun * 1e3;
        state.counters["ours_steps_per_s"] = kStepsARun / t.median_a();
        state.counters["qt_steps_per_s"] = kStepsARun / t.median_b();
        state.counters["ours_over_qt"] = t.ratio();
    }
    ve_DrawSelectionOutlines(v);
    // Back to their saved places, as Qt's rectangles, for the measures
    // after this one, which compare the two sides' pictures.
    TransformParams back{};
    back.sx = back.sy = back.cos = 1;
    ve_ApplyToSelection(v, XF_MOVE, &back, 1, &pivot, 0);
    // The release: one repaint of the view (not timed).
    float all[4] = {0, 0, float(W), float(H)};
    ve_InvalidateRect(v, all);
    vr_repaint_views(v);
}
BENCHMARK(BM_DragThousandObjectsInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// ---- undo and redo ---------------------------------------------------------------------------

// A scene item drawn as ours are (a one-pixel black outline round its
// fill); the editor's selection is its handles, not the item's dashed
// highlight, so that is not drawn.
struct RectItem : QGraphicsRectItem {
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        QStyleOptionGraphicsItem o(*option);
        o.state &= ~QStyle::State_Selected;
        QGraphicsRectItem::paint(p, &o, widget);
    }
};

// Qt's side of undo: the scene's rectangles as selectable items of a
// QGraphicsScene (its index kept up to date as they move), and a view's
// repaint of what changed, as QGraphicsView does it: the changed items'
// old and new places are the exposed region, filled with the background
// and the items there drawn again, clipped to it.
struct QtScene {
    QGraphicsScene scene{0, 0, W, H};
    std::vector<RectItem*> items;
    QImage img{W, H, QImage::Format_RGB32};
    // What changed, as QGraphicsView's smart update keeps it: a region of
    // up to 50 rectangles, past that their bounding rectangle.
    QRegion exposed;
    QRect bound;
    bool bounding = false;

    QtScene() {
        std::vector<QColor> colours;
        std::vector<QRectF> rects = SceneRects(&colours);
        for (size_t i = 0; i < rects.size(); i++) {
            const QRectF& r = rects[i];
            auto* it = new RectItem(QRectF(0, 0, r.width(), r.height()));
            it->setPen(QPen(Qt::black, 0));
            it->setBrush(colours[i]);
            scene.addItem(it);
            it->setPos(r.topLeft());
            it->setFlag(QGraphicsItem::ItemIsSelectable);
            items.push_back(it);
        }
        img.fill(Qt::white);
        QPainter p(&img);
        scene.render(&p, QRectF(0, 0, W, H), QRectF(0, 0, W, H));
    }
    void expose(QGraphicsItem* it) {
        const QRect r = it->sceneBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        bound |= r;
        if (bounding) return;
        exposed += r;
        bounding = exposed.rectCount() > 50;
    }
    // The repaint of the exposed region.
    void repaint() {
        if (bound.isEmpty()) return;
        const QRegion region = bounding ? QRegion(bound) : exposed;
        QPainter p(&img);
        p.setClipRegion(region);
        p.fillRect(bound, Qt::white);
        scene.render(&p, bound, bound);
        exposed = QRegion();
        bound = QRect();
        bounding = false;
    }
};

// A move of a set of items, as an editor's undo record: undo and redo
// select the moved items and move them, exposing their old and new places.
struct MoveItemsCommand : QUndoCommand {
    QtScene* q;
    std::vector<RectItem*> moved;
    QPointF by;
    MoveItemsCommand(QtScene* scene, std::vector<RectItem*> items, QPointF d)
        : q(scene), moved(std::move(items)), by(d) {}
    void apply(QPointF d) {
        q->scene.clearSelection();
        for (RectItem* it : moved) {
            it->setSelected(true);
            q->expose(it);
            it->moveBy(d.x(), d.y());
            q->expose(it);
        }
    }
    void undo() override { apply(-by); }
    void redo() override { apply(by); }
};

QtScene& TheQtScene() {
    static QtScene* q = new QtScene();
    return *q;
}

// Ours: 10,000 moves of one object each recorded, then all undone and
// redone (each replay selects the object, rebuilds the selection's
// handles, moves it and damages its places) and the view repainted once
// after them, as after an "undo all".  Qt's: the same 10,000 moves of one
// item each as commands on a QUndoStack, undone and redone (each selects
// the item and moves it in the scene's index), and the exposed region
// repainted once.  Both repaints are in the timing.
void BM_UndoRedoTenThousandEditsInTurn(benchmark::State& state) {
    Scene& s = TheScene();
    Vrect* v = s.v;
    QtScene& q = TheQtScene();
    constexpr int kEdits = 10000;
    auto ours = [&] {
        undo_clear(s.journal);
        sel_list_update(v, 0);
        Ll2Node* n = v->objects->head;
        for (int i = 0; i < kEdits; i++) {
            auto* o = static_cast<DrawObject*>(n->data);
            ve_SelectObject(v, o, 1, 0);
            ob_SaveMatrix(o, 1);
            ob_MoveBy(o, 1, 0, 1);
            ve_RecordEdit(v, EC_MOVE, 1);
            ve_DeselectObject(v, o, 0);
            n = n->next ? n->next : v->objects->head;
        }
        vr_repaint_views(v);
        const double t0 = bench::cpu_seconds();
        ve_RepaintBatchBegin();
        for (int i = 0; i < kEdits; i++) undo_undo(s.journal);
        for (int i = 0; i < kEdits; i++) undo_redo(s.journal);
        ve_RepaintBatchEnd();
        return bench::cpu_seconds() - t0;
    };
    auto qt = [&] {
        QUndoStack stack;
        stack.setUndoLimit(0);
        for (int i = 0; i < kEdits; i++) {
            RectItem* it = q.items[size_t(i) % q.items.size()];
            it->moveBy(1, 0);
            stack.push(new MoveItemsCommand(&q, {it}, QPointF(1, 0)));   // push redoes: moved back first
            it->moveBy(-1, 0);
        }
        q.repaint();
        const double t0 = bench::cpu_seconds();
        for (int i = 0; i < kEdits; i++) stack.undo();
        for (int i = 0; i < kEdits; i++) stack.redo();
        q.repaint();
        return bench::cpu_seconds() - t0;
    };
    for (auto _ : state) {
        ours();
        qt();
        bench::Turns t = bench::in_turn_timed(bench::turns_wanted(7), ours, qt);
        state.SetIterationTime(t.median_a());
        state.counters["ours_edits_per_s"] = 2 * kEdits / t.median_a();
        state.counters["qt_edits_per_s"] = 2 * kEdits / t.median_b();
        state.counters["ours_over_qt"] = t.ratio();
    }
}
BENCHMARK(BM_UndoRedoTenThousandEditsInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// One undo (and its redo) of a move of 50 objects spread over the view,
// with the view's repaint: what one press of Undo costs before the user
// sees it, against a 60 Hz frame (16.7 ms).  Qt's side: the same move of
// 50 items as one QUndoStack command, and the exposed region repainted.
// Each undo and each redo is one timed sample; the two sides in turn.
// Both pictures must agree after the last step (the object's places).
void BM_UndoFiftyObjectMoveInTurn(benchmark::State& state) {
    Scene& s = TheScene();
    Vrect* v = s.v;
    QtScene& q = TheQtScene();
    constexpr int kMoved = 50;
    constexpr float kDx = 37, kDy = 23;
    // Ours: the move recorded as one edit of 50 objects (every 20th).
    undo_clear(s.journal);
    sel_list_update(v, 0);
    std::vector<DrawObject*> objects;
    for (Ll2Node* n = v->objects->head; n; n = n->next) objects.push_back(static_cast<DrawObject*>(n->data));
    for (int i = 0; i < kMoved; i++) ve_SelectObject(v, objects[size_t(i) * objects.size() / kMoved], 1, 0);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_SaveMatrix(o, 1);
        ob_MoveBy(o, kDx, kDy, 1);
    }
    ve_RecordEdit(v, EC_MOVE, 1);
    float all[4] = {0, 0, float(W), float(H)};
    ve_InvalidateRect(v, all);
    vr_repaint_views(v);
    // Qt's: the same items, moved by one command.
    std::vector<RectItem*> moved;
    for (int i = 0; i < kMoved; i++) moved.push_back(q.items[size_t(i) * q.items.size() / kMoved]);
    QUndoStack stack;
    stack.push(new MoveItemsCommand(&q, moved, QPointF(kDx, kDy)));
    q.repaint();
    int our_steps = 0, qt_steps = 0;
    auto ours = [&] {
        const double t0 = bench::cpu_seconds();
        if (our_steps++ % 2 == 0) undo_undo(s.journal);
        else undo_redo(s.journal);
        return bench::cpu_seconds() - t0;
    };
    auto qt = [&] {
        const double t0 = bench::cpu_seconds();
        if (qt_steps++ % 2 == 0) stack.undo();
        else stack.redo();
        q.repaint();
        return bench::cpu_seconds() - t0;
    };
    for (auto _ : state) {
        const int runs = 2 * bench::turns_wanted(15);   // an even number: both end redone
        bench::Turns t = bench::in_turn_timed(runs, ours, qt);
        state.SetIterationTime(t.median_a());
        state.counters["ours_ms"] = t.median_a() * 1e3;
        state.counters["qt_ms"] = t.median_b() * 1e3;
        state.counters["ours_over_qt"] = t.ratio();
        // Every press of Undo or Redo, not just the typical one, must be
        // shown within a frame.
        state.counters["ours_slowest_ms"] = t.high_a() * 1e3;
        state.counters["within_a_60Hz_frame"] = t.high_a() < 1.0 / 60 ? 1 : 0;
    }
    // Both sides' pictures: the moved objects in the same places.
    ve_InvalidateRect(v, all);
    vr_repaint_views(v);
    const bench::Diff d = bench::compare(bench::rgb_of(dev_Image(s.view->device), W, H), bench::rgb_of(q.img));
    if (const char* dump = getenv("KV_BENCH_DUMP")) {
        glx_ImageSaveFile(dev_Image(s.view->device), (std::string(dump) + "/undo-ours.png").c_str());
        q.img.save((std::string(dump) + "/undo-qt.png").c_str());
    }
    state.counters["mean"] = d.mean;
    state.counters["differing"] = d.differing;
    state.counters["far"] = d.far;
    if (d.far > 0.01) state.SkipWithError("the two sides' pictures differ");
    undo_clear(s.journal);
}
BENCHMARK(BM_UndoFiftyObjectMoveInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

const int kLoad = (bench::record_load(), 0);

}  // namespace

