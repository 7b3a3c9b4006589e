// Benchmark: the vector editor's two busiest paths.
//  - Dragging a selection of 1,000 objects across a 1920 x 1080 view: each
//    step erases the selection's exclusive-or outlines, moves every object
//    from its saved place, draws the outlines again; the release repaints
//    the damaged areas of the view once.  Counter: drag_steps_per_second.
//  - Undo and redo of 10,000 recorded edits (moves of one object each)
//    and the view's repaint after them, in processor time.  Counter:
//    edits_per_second (undos and redos together).
//  - One press of Undo or Redo (Ctrl+Z, Ctrl+Y) of a move of 50 objects
//    in the program's editor window, from the key to the painted window,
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
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>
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
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "tests/bench/bench_program.h"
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

// ---- Undo and Redo pressed in the program's editor window ------------------------------------

constexpr int kWinW = 1200, kWinH = 900, kPageObjects = 1000, kMoved = 50;
constexpr float kDx = 37, kDy = 23;

// The rectangles of the page (points, the page 720 x 540).
std::vector<QRectF> PageRects(std::vector<QColor>* colours) {
    std::vector<QRectF> out;
    std::mt19937 rng(11);
    for (int i = 0; i < kPageObjects; i++) {
        float x = float(rng() % 660), y = float(rng() % 480);
        float w = 10 + float(rng() % 40), h = 10 + float(rng() % 40);
        out.emplace_back(x, y, w, h);
        const int red = int(rng() & 255), green = int(rng() & 255), blue = int(rng() & 255);
        colours->push_back(QColor(red, green, blue));
    }
    return out;
}

double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ours: the program's shell and a new presentation in its editor window,
// its scene given the page's 1,000 rectangles; 50 of them (every 20th)
// moved as the pointer tool moves a selection and recorded as one edit.
struct EditorRoad {
    Presentation* p = nullptr;
    GlxDialog* w = nullptr;
    GlxDialogItem* area = nullptr;
    Vrect* v = nullptr;
    DrawObject* first_moved = nullptr;
    bool ok = false;
    EditorRoad() {
        ve_SetUndoJournal(nullptr);   // edits go to the presentation's journal, as in the program
        bench::StartProgram();
        p = new_document_window();
        ::Scene* sc = p ? pres_CurrentScene(p) : nullptr;
        if (!sc) return;
        app_ShowPresentation(p, sc, 0);
        glx_EventProcessPending();
        DocWindow* dw = app_ViewWindow(p, VIEW_KIND_EDITOR);
        w = dw ? app_DocDialog(dw) : nullptr;
        if (!w || !sc->drawing) return;
        GlxRect r = glx_RectMake(0, 0, kWinW, kWinH);
        glx_WindowSetRect(&w->window, &r);
        // Named, so that the benchmark can make it the active window, as
        // the user's click on it does.
        glx_WindowSetTitleNative(&w->window, "kv-bench-editor-window");
        glx_EventProcessPending();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->windowTitle() == QLatin1String("kv-bench-editor-window")) top = t;
        area = glx_DialogFindItemNamed(w, "E_DR");
        v = sc->drawing;
        std::vector<QColor> colours;
        std::vector<QRectF> rects = PageRects(&colours);
        std::vector<DrawObject*> objects;
        for (size_t i = 0; i < rects.size(); i++) {
            const QRectF& q = rects[i];
            float b[4] = {float(q.left()), float(q.top()), float(q.right()), float(q.bottom())};
            DrawObject* o = ob_path_New(path_NewRect(b), v->attrs, v->obm);
            ColorValue c{};
            clr_SetRGB(&c, colours[i].red(), colours[i].green(), colours[i].blue());
            ob_SetAttrs(o, int(AT_FILL_COLOR), &c, 0);
            ve_InsertObjectBefore(v, nullptr, o);
            objects.push_back(o);
        }
        sel_list_update(v, 0);
        for (int i = 0; i < kMoved; i++) ve_SelectObject(v, objects[size_t(i) * objects.size() / kMoved], 1, 0);
        for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            ob_SaveMatrix(o, 1);
            ob_MoveBy(o, kDx, kDy, 1);
        }
        ve_RecordEdit(v, EC_MOVE, 1);
        first_moved = objects[0];
        // The release of the drag repaints the view's damage at once (the
        // moved objects' old and new places), as the pointer tool does.
        float all[4] = {0, 0, 720, 540};
        ve_InvalidateRect(v, all);
        vr_repaint_views(v);
        glx_EventProcessPending();
        ok = area && p->journal && top;
    }
    QWidget* top = nullptr;
    // Ctrl+Z or Ctrl+Y typed to the window, and the events it posted run
    // (the window's paint among them).
    void press(bool undo) {
        glx_WindowRaise(&w->window);
        if (QApplication::activeWindow() != top) QApplication::setActiveWindow(top);
        glx_SimulateTypedKey(undo ? 'z' : 'y', GLX_MOD_CONTROL);
        glx_EventProcessPending();
    }
    // Where the first moved object stands (its left edge).
    float place() {
        float b[4] = {0, 0, 0, 0};
        ob_Bounds(first_moved, b);
        return b[0];
    }
    // What the window shows of the area against the area drawn afresh.
    bench::Diff shown_against_fresh() {
        GlxImage* shown = glx_WindowScreenImage(&w->window);
        if (!shown) return bench::Diff{};
        bench::Rgb a = bench::rgb_of(shown, shown->width, shown->height);
        glx_ImageDestroy(shown);
        glx_ItemInvalidate(area);
        glx_EventProcessPending();
        GlxImage* fresh = glx_WindowScreenImage(&w->window);
        if (!fresh) return bench::Diff{};
        bench::Rgb b = bench::rgb_of(fresh, fresh->width, fresh->height);
        glx_ImageDestroy(fresh);
        return bench::compare(a, b);
    }
};

// Qt's: the same rectangles as selectable items of a QGraphicsScene shown
// by a QGraphicsView in a window of the same size (the page fitted to it),
// the move one QUndoStack command, Undo and Redo actions with their keys;
// a key typed to the window (QTest, through Qt's shortcut handling) and
// the events it posted run (the view's paint among them).
struct QtRoad {
    QWidget window;
    QGraphicsScene scene{0, 0, 720, 540};
    QGraphicsView* view = nullptr;
    QUndoStack stack;
    std::vector<RectItem*> items;
    QtRoad() {
        std::vector<QColor> colours;
        std::vector<QRectF> rects = PageRects(&colours);
        for (size_t i = 0; i < rects.size(); i++) {
            auto* it = new RectItem(QRectF(0, 0, rects[i].width(), rects[i].height()));
            it->setPen(QPen(Qt::black, 0));
            it->setBrush(colours[i]);
            scene.addItem(it);
            it->setPos(rects[i].topLeft());
            it->setFlag(QGraphicsItem::ItemIsSelectable);
            items.push_back(it);
        }
        view = new QGraphicsView(&scene, &window);
        window.resize(kWinW, kWinH);
        view->resize(kWinW, kWinH);
        QAction* undo = stack.createUndoAction(&window);
        undo->setShortcut(QKeySequence::Undo);
        QAction* redo = stack.createRedoAction(&window);
        redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
        window.addAction(undo);
        window.addAction(redo);
        window.show();
        view->fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
        std::vector<RectItem*> moved;
        for (int i = 0; i < kMoved; i++) moved.push_back(items[size_t(i) * items.size() / kMoved]);
        moved_first = moved.front();
        stack.push(new ViewMoveCommand(moved, QPointF(kDx, kDy)));
        QCoreApplication::processEvents();
    }
    struct ViewMoveCommand : QUndoCommand {
        std::vector<RectItem*> moved;
        QPointF by;
        ViewMoveCommand(std::vector<RectItem*> m, QPointF d) : moved(std::move(m)), by(d) {}
        void apply(QPointF d) {
            if (moved.empty()) return;
            moved.front()->scene()->clearSelection();
            for (RectItem* it : moved) {
                it->setSelected(true);
                it->moveBy(d.x(), d.y());
            }
        }
        void undo() override { apply(-by); }
        void redo() override { apply(by); }
    };
    float place() { return float(moved_first->pos().x()); }
    RectItem* moved_first = nullptr;
    void press(bool undo) {
        window.activateWindow();
        if (QApplication::activeWindow() != &window) QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    bench::Diff shown_against_fresh() {
        QImage shown = view->viewport()->grab().toImage();
        view->viewport()->update();
        QCoreApplication::processEvents();
        QImage fresh = view->viewport()->grab().toImage();
        return bench::compare(bench::rgb_of(shown), bench::rgb_of(fresh));
    }
};

// One press of Undo or Redo of a move of 50 objects of 1,000 in the
// program's editor window, from the key to the painted window: what the
// user waits for, against a 60 Hz frame (16.7 ms).  Qt's side: the same
// press in a QGraphicsView window with QUndoStack's actions.  Each press
// is one sample, processor time of the process and the wall clock; the
// sides in turn, the one going first alternating.  After the last press
// (both end redone) each window must show what it draws afresh, pixel
// for pixel.
void BM_UndoKeyFiftyObjectMoveInTheWindowInTurn(benchmark::State& state) {
    static EditorRoad* ours_road = new EditorRoad();
    static QtRoad* qt_road = new QtRoad();
    if (!ours_road->ok) {
        state.SkipWithError("the program's editor window was not set up");
        return;
    }
    std::vector<double> ours_cpu, ours_wall, qt_cpu, qt_wall;
    int our_steps = 0, qt_steps = 0, missed = 0, qt_missed = 0;
    // Each press must move the objects (Undo back, Redo forth).
    auto ours = [&] {
        const float before = ours_road->place();
        const double w0 = wall_seconds(), t0 = bench::cpu_seconds();
        ours_road->press(our_steps++ % 2 == 0);
        ours_cpu.push_back(bench::cpu_seconds() - t0);
        ours_wall.push_back(wall_seconds() - w0);
        missed += ours_road->place() == before;
    };
    auto qt = [&] {
        const float before = qt_road->place();
        const double w0 = wall_seconds(), t0 = bench::cpu_seconds();
        qt_road->press(qt_steps++ % 2 == 0);
        qt_cpu.push_back(bench::cpu_seconds() - t0);
        qt_wall.push_back(wall_seconds() - w0);
        qt_missed += qt_road->place() == before;
    };
    double load_before[3] = {0, 0, 0};
    getloadavg(load_before, 3);
    for (auto _ : state) {
        const int runs = 2 * bench::turns_wanted(15);   // an even number: both end redone
        for (int i = 0; i < runs; i++) {
            if (i % 2 == 0) {
                ours();
                qt();
            } else {
                qt();
                ours();
            }
        }
        auto med = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        if (getenv("KV_BENCH_VERBOSE")) {
            for (size_t i = 0; i < ours_cpu.size(); i++)
                std::fprintf(stderr, "press %zu: ours %.2f ms (wall %.2f), Qt %.2f ms (wall %.2f)\n", i,
                             ours_cpu[i] * 1e3, ours_wall[i] * 1e3, qt_cpu[i] * 1e3, qt_wall[i] * 1e3);
        }
        const double slowest = *std::max_element(ours_cpu.begin(), ours_cpu.end());
        const double slowest_wall = *std::max_element(ours_wall.begin(), ours_wall.end());
        int over = 0, qt_over = 0;
        for (double t : ours_wall) over += t > 1.0 / 60;
        for (double t : qt_wall) qt_over += t > 1.0 / 60;
        state.SetIterationTime(med(ours_cpu));
        state.counters["ours_ms"] = med(ours_cpu) * 1e3;
        state.counters["ours_slowest_ms"] = slowest * 1e3;
        state.counters["ours_wall_ms"] = med(ours_wall) * 1e3;
        state.counters["ours_wall_slowest_ms"] = slowest_wall * 1e3;
        state.counters["ours_wall_over_a_frame"] = over;
        state.counters["presses"] = double(ours_wall.size());
        state.counters["qt_ms"] = med(qt_cpu) * 1e3;
        state.counters["qt_wall_ms"] = med(qt_wall) * 1e3;
        state.counters["qt_slowest_ms"] = *std::max_element(qt_cpu.begin(), qt_cpu.end()) * 1e3;
        state.counters["qt_wall_slowest_ms"] = *std::max_element(qt_wall.begin(), qt_wall.end()) * 1e3;
        state.counters["qt_wall_over_a_frame"] = qt_over;
        state.counters["ours_over_qt"] = med(qt_cpu) > 0 ? med(ours_cpu) / med(qt_cpu) : 0;
        state.counters["within_a_60Hz_frame"] = slowest < 1.0 / 60 ? 1 : 0;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["load"] = load[0];
    state.counters["load before"] = load_before[0];
    state.counters["ours_missed_presses"] = missed;
    state.counters["qt_missed_presses"] = qt_missed;
    if (missed || qt_missed) {
        std::fprintf(stderr, "presses that moved nothing: ours %d, Qt's %d of %zu each\n", missed, qt_missed,
                     ours_wall.size());
        state.SkipWithError("a press did not undo or redo the move");
    }
    // Each window shows what it draws afresh.
    const bench::Diff d = ours_road->shown_against_fresh(), q = qt_road->shown_against_fresh();
    state.counters["ours_differing"] = d.differing;
    state.counters["qt_differing"] = q.differing;
    if (d.differing != 0) state.SkipWithError("our window does not show what it draws afresh");
    if (q.differing != 0) state.SkipWithError("Qt's window does not show what it draws afresh");
}
BENCHMARK(BM_UndoKeyFiftyObjectMoveInTheWindowInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

const int kLoad = (bench::record_load(), 0);

}  // namespace

