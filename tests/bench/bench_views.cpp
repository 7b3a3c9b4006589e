// Benchmark: the sorter and the outliner of a 500-scene presentation, in
// the program's own windows on the off-screen screen.
//  - Sorter: the first paint of every thumbnail: the sorter is opened and
//    scrolled a screen at a time from its top to its bottom, each screen
//    drawn with its thumbnails rendered (every scene's first render).
//  - Outliner: scrolling the outline from its top to its bottom a screen at
//    a time, each screen drawn as a scroll does (ol_ScrollTo draws it, the
//    paint event shows it), the outliner shown and at its bottom before
//    each timed run; both sides in turn, in processor time, the counters
//    the medians' figures and the load when it ended.
// The reference draws the same in the same run with QPainter: for the
// sorter each scene's page (white, its title at its place, its three
// bullets with their marks, a frame) into a picture of the thumbnail's
// size, reduced to 256 colours as the thumbnails are, then the screens of
// thumbnails with their number and title labels; for the outliner the
// screens of lines (number boxes, icons, one text line per title,
// placeholder and bullet: the lines the outliner shows, at its heights),
// each screen then shown by a widget's paint event (the copy of its
// picture to the screen) and the window's scroll bar moved and painted in
// tiles as the kit's bars are, as the outliner's window shows its drawing
// area's picture and moves its bar: both sides make the copy to the
// screen and paint the bar.  The two sides run in turn, in processor time;
// counters: milliseconds per scene for both sides (medians) and their
// ratio.  KV_BENCH_DUMP=<dir> writes the outliner's window there, its
// lines filled as rectangles and drawn by the pen (the count of pixels
// that differ is printed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_program.h"
#include "bench_side.h"
#include "core/evt.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_draw_internal.h"
#include "kit/glx_image.h"
#include "kit/glx_window.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "text/txt_record.h"
#include "views/outline.h"
#include "views/sorter.h"

namespace {

constexpr int kScenes = 500;

void SetText(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u(s.begin(), s.end());
    txt_Insert(t, 0, u.data(), int32_t(u.size()), 0, 2);
}

std::string Text(TextRecord* t) {
    std::string out;
    for (int32_t i = 0; t && i + 1 < t->length; i++) out.push_back(char(txt_GetChars(t, i, 1)[0]));
    return out;
}

struct App {
    Presentation* p = nullptr;
    App() { bench::StartProgram(); }
    // 500 scenes, each titled, each with a bullet chart of three bullets.
    Presentation* Make() {
        p = new_document_window();
        if (!pres_IsOpen(p)) pres_OpenListAdd(p);
        pres_SetCurrent(p);
        for (int i = 1; i <= kScenes; i++) {
            Scene* s = i == 1 ? pres_FirstScene(p) : pres_SceneNew(p, 0);
            SetText(s->title, "Scene number " + std::to_string(i) + " of the quarterly review");
            if (i > 1) pres_InsertScene(s, p, i, 0);
            SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, c, s, nullptr, 0);
            Bullet* after = nullptr;
            for (int k = 0; k < 3; k++) {
                Bullet* b = pres_BulletNew(k == 2 ? 1 : 0);
                SetText(b->text, "Point " + std::to_string(k + 1) + " of scene " + std::to_string(i));
                pres_InsertBullet(p, b, c, after, 0);
                after = b;
            }
        }
        return p;
    }
    GlxDialog* Show(int kind) {
        app_SetCurrentViewKind(kind);
        app_DocWindow(p, nullptr, kind);
        app_ViewShow(p, kind);
        GlxDialog* w = app_DocDialog(app_ViewWindow(p, kind));
        GlxRect r = glx_RectMake(0, 0, 1000, 800);
        glx_WindowSetRect(&w->window, &r);
        glx_EventProcessPending();
        return w;
    }
};

App& TheApp() {
    static App* app = [] {
        auto* a = new App();
        a->Make();
        return a;
    }();
    return *app;
}

void Repaint(GlxDialogItem* area) {
    glx_ItemInvalidate(area);
    glx_EventProcessPending();
}

// ---- the sorter ------------------------------------------------------------------------------------
void SorterOurs(App& app) {
    for (Ll2Node* n = app.p->scenes->head; n; n = n->next) static_cast<Scene*>(n->data)->layer_flags |= SCENE_THUMB_STALE;
    GlxDialog* w = app.Show(3);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "S_DR");
    Repaint(area);
    SorterState* st = srt_FindState(app.p);
    if (!st) return;
    for (int32_t pos = st->scroll_max; pos >= 0; pos -= area->rect.h) {
        srt_ScrollTo(app.p, pos);
        Repaint(area);
        if (pos == 0) break;
        if (pos - area->rect.h < 0) pos = area->rect.h;
    }
}

void SorterReference(App& app, int area_w, int area_h) {
    SorterLayout L = srt_LayoutFor(app.p, area_w);
    QImage screen(area_w, area_h, QImage::Format_RGB32);
    QFont title_font("DejaVu Sans", 9), page_font("DejaVu Sans", 24);
    std::vector<QImage> thumbs;   // 256 colours, as the sorter's
    thumbs.reserve(kScenes);
    std::vector<std::string> titles;
    for (Ll2Node* n = app.p->scenes->head; n; n = n->next) titles.push_back(Text(static_cast<Scene*>(n->data)->title));
    // Every scene's page, scaled into its thumbnail.
    for (const std::string& t : titles) {
        QImage th(L.thumb_w, L.thumb_h, QImage::Format_RGB32);
        th.fill(Qt::white);
        QPainter q(&th);
        q.scale(double(L.thumb_w) / 792.0, double(L.thumb_h) / 612.0);
        q.setFont(page_font);
        q.setPen(Qt::black);
        q.drawText(QRectF(36, 36, 720, 120), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(t));
        q.setBrush(Qt::black);
        for (int k = 0; k < 3; k++) {
            q.drawEllipse(QPointF(56, 212 + 60 * k), 6, 6);
            q.drawText(QPointF(72, 220 + 60 * k), QString("Point %1").arg(k + 1));
        }
        q.resetTransform();
        q.setBrush(Qt::NoBrush);
        q.setPen(QColor(0x80, 0x80, 0x80));
        q.drawRect(0, 0, L.thumb_w - 1, L.thumb_h - 1);
        q.end();
        thumbs.push_back(th.convertToFormat(QImage::Format_Indexed8));
    }
    // The screens of thumbnails with their labels, top to bottom.
    int rows = (kScenes + L.columns - 1) / L.columns;
    int per_screen = std::max(1, area_h / L.pitch);
    for (int top = 0; top < rows; top += per_screen) {
        screen.fill(QColor(0xBF, 0xBD, 0xBD));
        QPainter q(&screen);
        q.setFont(title_font);
        for (int r = top; r < std::min(rows, top + per_screen + 1); r++)
            for (int k = 0; k < L.columns; k++) {
                int n = r * L.columns + k;
                if (n >= kScenes) break;
                int gap = srt_RowGap(area_w, L.thumb_w, L.columns);
                int x = 50 + gap + k * (L.thumb_w + 50 + gap), y = 10 + (r - top) * L.pitch;
                q.drawImage(x, y, thumbs[size_t(n)]);
                q.setPen(Qt::black);
                q.drawRect(x - 1, y - 1, L.thumb_w + 1, L.thumb_h + 1);
                q.drawText(QRect(x, y + L.thumb_h + 10, L.thumb_w / 3, 20), Qt::AlignCenter, QString::number(n + 1));
                q.drawText(QRect(x + L.thumb_w / 3, y + L.thumb_h + 10, L.thumb_w * 2 / 3, 20), Qt::AlignLeft,
                           QString::fromStdString(titles[size_t(n)]));
            }
    }
}

void BM_SorterFirstPaint(benchmark::State& state) {
    App& app = TheApp();
    GlxDialog* w = app.Show(3);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "S_DR");
    int aw = area->rect.w, ah = area->rect.h;
    int runs = bench::runs_wanted(3);
    bench::Runs ours, ref;
    for (auto _ : state)
        bench::time_interleaved(runs, [&] { SorterOurs(app); }, [&] { SorterReference(app, aw, ah); }, &ours, &ref);
    bench::print_header("sorter, whole presentation");
    bench::print_row("first paint of 500 thumbnails", ours, ref);
    state.counters["ours_ms_per_scene"] = ours.median() * 1e3 / kScenes;
    state.counters["ref_ms_per_scene"] = ref.median() * 1e3 / kScenes;
    state.counters["ratio"] = ref.median() > 0 ? ours.median() / ref.median() : 0;
}
BENCHMARK(BM_SorterFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the outliner -----------------------------------------------------------------------------------
// The outliner shown and at its bottom (untimed: showing it lays out
// every line), then the timed scroll from the bottom to the top.
void OutlinerShowAtBottom(App& app) {
    GlxDialog* w = app.Show(1);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "O_DR");
    Repaint(area);
    if (OutlinerState* st = ol_FindState(app.p)) ol_ScrollTo(app.p, st->scroll_max);
    glx_EventProcessPending();
}

void OutlinerOurs(App& app) {
    GlxDialog* w = app.Show(1);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "O_DR");
    OutlinerState* st = ol_FindState(app.p);
    if (!st) return;
    int page = std::max(1, area->rect.h - 18);
    for (int32_t pos = st->scroll_max - page; ; pos -= page) {
        if (pos < 0) pos = 0;
        ol_ScrollTo(app.p, pos);   // draws the screen, as a scroll bar's move does
        glx_EventProcessPending();  // and the paint shows it
        if (pos == 0) break;
    }
}

// The reference's window: a picture shown by its paint event (the
// screen's copy of it, as the program's drawing area shows its window's
// picture) beside a vertical scroll bar, as the outliner's window holds
// them.
class ShownPicture : public QWidget {
public:
    QImage picture;
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), picture);
    }
};

// The scroll bar painted in tiles, as the kit's bars paint (each tile a
// pass of the bar's own paint with the engine's clip narrowed to it), so
// that no fill of the style reaches the paint engine's thread pool: the
// same pixels, without the hand-over of spans to other threads that the
// kit's bars avoid this way.  As the kit's bars do, a tile leaves out the
// arrows and the handle when they are more than two pixels away from it
// (the fusion style paints each inside its own rectangle): otherwise every
// tile would paint the whole bar, work the kit's bars do not do.
QRect g_tile;   // the tile being painted, in the bar's coordinates; empty between tiles

class TileStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (cc != CC_ScrollBar || !bar || g_tile.isEmpty() || !fusion) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        QStyleOptionSlider o = *bar;
        for (SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSlider})
            if ((o.subControls & part) && !subControlRect(cc, &o, part, w).adjusted(-2, -2, 2, 2).intersects(g_tile))
                o.subControls &= ~part;
        QProxyStyle::drawComplexControl(cc, &o, p, w);
    }
    bool fusion = false;
};

QStyle* tile_style() {
    static QPointer<TileStyle> style;
    if (!style) {
        const QString name = QApplication::style()->name();
        style = new TileStyle(QStyleFactory::create(name));
        style->fusion = name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
        style->setParent(qApp);
    }
    return style;
}

class TiledBar : public QScrollBar {
public:
    TiledBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) { setStyle(tile_style()); }
protected:
    void paintEvent(QPaintEvent* ev) override {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        QPaintEngine* engine = device ? device->paintEngine() : nullptr;
        if (!engine || engine->isActive()) return QScrollBar::paintEvent(ev);
        const QRegion whole = engine->systemClip();
        const QRect box = whole.boundingRect();
        const int limit = 47, tw = std::min(box.width(), limit / 2), th = limit - tw;
        for (int y = box.top(); y <= box.bottom(); y += th)
            for (int x = box.left(); x <= box.right(); x += tw) {
                const QRegion tile = whole & QRect(x, y, tw, th);
                if (tile.isEmpty()) continue;
                engine->setSystemClip(tile);
                g_tile = tile.boundingRect().translated(offset);
                QScrollBar::paintEvent(ev);
            }
        g_tile = QRect();
        engine->setSystemClip(whole);
    }
};

struct ReferenceWindow {
    QWidget window;
    ShownPicture* shown = nullptr;
    QScrollBar* bar = nullptr;
    ReferenceWindow(int area_w, int area_h, int bar_w, int positions) {
        window.resize(area_w + bar_w, area_h);
        shown = new ShownPicture;
        shown->setParent(&window);
        shown->setGeometry(0, 0, area_w, area_h);
        shown->picture = QImage(area_w, area_h, QImage::Format_RGB32);
        shown->picture.fill(Qt::white);
        bar = new TiledBar(Qt::Vertical, &window);
        bar->setGeometry(area_w, 0, bar_w, area_h);
        bar->setRange(0, positions);
        window.show();
        QCoreApplication::processEvents();
    }
};

void OutlinerReference(App& app, ReferenceWindow& shown, int area_w, int area_h) {
    QImage& screen = shown.shown->picture;
    QFont head("DejaVu Sans", 12, QFont::Bold), body("DejaVu Sans", 12);
    // The outliner's lines of a scene with their heights: the title, the
    // subtitle's and the footer's placeholders, and the bullets, the first
    // beside the chart's icon.
    struct Line {
        int kind, level;   // 0 title, 1 placeholder, 6 bullet (7: with the chart's icon)
        std::string text;
        int number, y, h;
    };
    std::vector<Line> lines;
    int y = 0;
    auto add = [&](int kind, int level, std::string text, int number, int h) {
        lines.push_back({kind, level, std::move(text), number, y, h});
        y += h;
    };
    for (Ll2Node* n = app.p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        add(0, 0, Text(s->title), s->number, 34);
        add(1, 0, "Click to add subtitle", 0, 30);
        add(1, 0, "Click to add footer", 0, 33);
        for (Ll2Node* c = s->charts->head; c; c = c->next) {
            auto* ch = static_cast<SceneChart*>(c->data);
            int kind = 7;
            for (Ll2Node* b = static_cast<Ll2List*>(ch->content)->head; b; b = b->next, kind = 6) {
                auto* bu = static_cast<Bullet*>(b->data);
                add(kind, bu->level, Text(bu->text), 0, b->next ? 32 : 30);
            }
        }
    }
    const int page = std::max(1, area_h - 18);
    for (int top = 0; top < y; top += page) {
        // Each screen is drawn, the scroll bar moved and the picture shown.
        shown.bar->setValue(top);
        screen.fill(Qt::white);
        QPainter q(&screen);
        q.setPen(Qt::black);
        q.drawRect(0, 0, area_w - 1, area_h - 1);
        q.drawLine(107, 0, 107, area_h);
        for (const Line& l : lines) {
            if (l.y + l.h <= top || l.y >= top + area_h) continue;
            const int at = l.y - top;
            if (l.kind == 0) {
                q.setFont(body);
                q.drawRect(25, at, 32, 22);
                q.drawText(QRect(27, at, 30, 22), Qt::AlignCenter, QString::number(l.number));
                q.setFont(head);
                q.drawText(QRect(116, at, area_w - 124, 24), Qt::AlignLeft | Qt::TextWordWrap,
                           QString::fromStdString(l.text));
            } else if (l.kind == 1) {
                q.setFont(body);
                q.setPen(QColor(179, 179, 179));
                q.drawText(QRect(136, at, area_w - 144, 24), Qt::AlignLeft | Qt::TextWordWrap,
                           QString::fromStdString(l.text));
                q.setPen(Qt::black);
            } else {
                if (l.kind == 7) q.drawRect(63, at, 20, 20);
                q.setFont(body);
                q.fillRect(93, at + 4, 4, 4, Qt::black);
                q.drawText(QRect(136 + 20 * l.level, at, area_w - 144 - 20 * l.level, 24),
                           Qt::AlignLeft | Qt::TextWordWrap, QString::fromStdString(l.text));
            }
        }
        q.end();
        shown.shown->update();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void BM_OutlinerScroll(benchmark::State& state) {
    App& app = TheApp();
    GlxDialog* w = app.Show(1);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "O_DR");
    GlxDialogItem* bar = glx_DialogFindItemNamed(w, "O_VS");
    int aw = area->rect.w, ah = area->rect.h;
    OutlinerState* st = ol_FindState(app.p);
    ReferenceWindow shown(aw, ah, bar ? bar->rect.w : 16, st ? st->scroll_max : 15000);
    int runs = bench::runs_wanted(5);
    bench::Runs ours, ref;
    double load[3] = {-1, -1, -1};
    for (auto _ : state) {
        // A warm-up each, then the two sides in turn (processor time).
        OutlinerShowAtBottom(app);
        OutlinerOurs(app);
        OutlinerReference(app, shown, aw, ah);
        for (int r = 0; r < runs; r++)
            for (int side = 0; side < 2; side++) {
                const bool our_turn = (side == 0) == (r % 2 == 0);
                if (our_turn) OutlinerShowAtBottom(app);
                double t0 = bench::now();
                if (our_turn) OutlinerOurs(app);
                else OutlinerReference(app, shown, aw, ah);
                (our_turn ? ours : ref).t.push_back(bench::now() - t0);
            }
        getloadavg(load, 3);
    }
    bench::print_header("outliner, top to bottom");
    bench::print_row("scroll 500 scenes", ours, ref);
    // The outliner's window at a screen half way down, its lines filled as
    // rectangles and drawn by the pen as before: the same pixels.
    if (st) {
        ol_ScrollTo(app.p, st->scroll_max / 2);
        glx_EventProcessPending();
        GlxImage* shots[2];
        for (int way = 0; way < 2; way++) {
            bool was = glx__LinesAsPaths(way == 1);
            glx_ItemInvalidate(area);
            glx_EventProcessPending();
            shots[way] = glx_WindowSnapshot(&w->window);
            glx__LinesAsPaths(was);
        }
        long differ = 0;
        for (int y = 0; y < shots[0]->height; y++)
            for (int x = 0; x < shots[0]->width; x++)
                differ += glx_ImageGetPixel(shots[0], x, y) != glx_ImageGetPixel(shots[1], x, y);
        printf("outliner window %d x %d: %ld pixels differ between lines filled and lines by the pen\n",
               shots[0]->width, shots[0]->height, differ);
        if (const char* dir = getenv("KV_BENCH_DUMP")) {
            glx_ImageSaveFile(shots[0], (std::string(dir) + "/outliner_filled.png").c_str());
            glx_ImageSaveFile(shots[1], (std::string(dir) + "/outliner_pen.png").c_str());
        }
        glx_ImageDestroy(shots[0]);
        glx_ImageDestroy(shots[1]);
    }
    state.counters["ours_ms_per_scene"] = ours.median() * 1e3 / kScenes;
    state.counters["ref_ms_per_scene"] = ref.median() * 1e3 / kScenes;
    state.counters["ratio"] = ref.median() > 0 ? ours.median() / ref.median() : 0;
    state.counters["load_1min"] = load[0];
}
BENCHMARK(BM_OutlinerScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
