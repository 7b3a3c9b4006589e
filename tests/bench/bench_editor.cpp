// Benchmark: the vector editor's two busiest paths.
//  - Dragging a selection of 1,000 objects across a 1920 x 1080 view: each
//    step erases the selection's exclusive-or outlines, moves every object
//    from its saved place, draws the outlines again; the release repaints
//    the damaged areas of the view once.  Counter: drag_steps_per_second.
//  - Undo and redo of 10,000 recorded edits (moves of one object each),
//    in processor time; the view's one repaint after them is not timed,
//    as QUndoStack's side draws nothing.  Counter: edits_per_second
//    (undos and redos together).
// Each has a reference in the same run: QPainter drawing the same 1,000
// outlines twice in exclusive-or on a 1920 x 1080 image per step (and
// moving the same rectangles), and Qt's QUndoStack undoing and redoing
// 10,000 moves of one rectangle each.  Each measure runs its two sides in
// turn (ours, Qt's, ours, ...), KV_BENCH_RUNS times each (default 7; a drag
// run is 10 steps), in processor time; the counters give the medians and
// ours_over_qt, the ratio of the medians (below 1: faster).  The load is
// printed at the start and end.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QUndoStack>
#include <ctime>

#include <chrono>
#include <random>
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
            clr_SetRGB(&c, rng() & 255, rng() & 255, rng() & 255);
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
std::vector<QRectF> SceneRects() {
    std::vector<QRectF> out;
    std::mt19937 rng(7);
    for (int i = 0; i < N; i++) {
        float x = float(rng() % (W - 60)), y = float(rng() % (H - 60));
        float w = 20 + float(rng() % 40), h = 20 + float(rng() % 40);
        out.emplace_back(x, y, w, h);
        rng();
        rng();
        rng();   // the colour's three draws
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

struct MoveCommand : QUndoCommand {
    QRectF* rect;
    MoveCommand(QRectF* r) : rect(r) {}
    void undo() override { rect->translate(-1, 0); }
    void redo() override { rect->translate(1, 0); }
};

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
    // The release: one repaint of the view (not timed).
    float all[4] = {0, 0, float(W), float(H)};
    ve_InvalidateRect(v, all);
    vr_repaint_views(v);
}
BENCHMARK(BM_DragThousandObjectsInTurn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_UndoRedoTenThousandEditsInTurn(benchmark::State& state) {
    Scene& s = TheScene();
    Vrect* v = s.v;
    constexpr int kEdits = 10000;
    std::vector<QRectF> rects = SceneRects();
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
        // The view repaints once after the steps, as after an "undo all",
        // outside the timing: QUndoStack's side draws nothing, and the
        // drawing of the 1,000 objects is the drag release's measure.
        const double t0 = bench::cpu_seconds();
        ve_RepaintBatchBegin();
        for (int i = 0; i < kEdits; i++) undo_undo(s.journal);
        for (int i = 0; i < kEdits; i++) undo_redo(s.journal);
        const double t = bench::cpu_seconds() - t0;
        ve_RepaintBatchEnd();
        return t;
    };
    auto qt = [&] {
        QUndoStack stack;
        stack.setUndoLimit(0);
        for (int i = 0; i < kEdits; i++) stack.push(new MoveCommand(&rects[size_t(i) % rects.size()]));
        const double t0 = bench::cpu_seconds();
        for (int i = 0; i < kEdits; i++) stack.undo();
        for (int i = 0; i < kEdits; i++) stack.redo();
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

const int kLoad = (bench::record_load(), 0);

}  // namespace

