// Benchmark: a scene of 1,000 mixed drawing objects (texts, bullet charts,
// gradient-filled rounded rectangles, image objects, dashed lines with
// arrowheads) displayed into a 1920 x 1080 off-screen drawing device with
// the installed fonts, side by side with QPainter drawing the same scene
// (the same shapes, colours, dashes, gradient bands and pictures, and the
// texts' lines where our text objects lay them out, in the same family,
// size and colour) into a QImage of the same size; and the same scene
// written as PostScript.
// The two sides run in turn, KV_BENCH_RUNS runs each (default 5), in
// processor time; the table gives both sides' best and median time, the
// ratio of the medians ours / Qt, scenes per second (goal: at least
// 60, and no slower than Qt) and how far the two pictures are apart.
// KV_BENCH_DUMP=<dir> writes both pictures there; KV_BENCH_ONLY=display
// leaves the PostScript out (for a profiler); KV_BENCH_SIDE=ours or qt
// draws only that side's scene, KV_BENCH_RUNS times, untimed (for a
// profiler that should see one side alone).
// The Qt platform is set to "offscreen" unless QT_QPA_PLATFORM is set.
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_text_display.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "tests/bench/bench_side.h"
#include "tests/bench/bench_turns.h"
#include "text/font_driver.h"
#include "text/txt_record.h"

namespace {

constexpr int W = 1920, H = 1080, N = 1000;

PathRecord* rect(float x, float y, float w, float h) {
    float r[4] = {x, y, x + w, y + h};
    return path_NewRect(r);
}

// A line piece of a text as our layout places it: its words, font and
// colour, and its baseline's start in the picture's rows.
struct QtRun {
    QPointF at;
    QFont font;
    QColor color;
    QString text;
};

// What Qt draws for one object, in device space (y growing upwards).
struct QtItem {
    int kind = 0;
    float x = 0, y = 0, s = 0;
    QColor color;
    QString text;
    QImage picture;
    std::vector<QtRun> runs;     // texts and bullet charts
    std::vector<QRectF> clips;   // each text view's frame, its runs' clip
    std::vector<size_t> ends;    // where each view's runs end in `runs`
};

void set_look(DrawObject* o, int kind, const QColor& q) {
    RenderAttrs* a = rdr_New();
    ColorValue c{};
    clr_SetRGB(&c, q.red(), q.green(), q.blue());
    if (kind == 2) {
        ColorValue w{};
        clr_SetRGB(&w, 255, 255, 255);
        a->fill_paint.kind = PAINT_GRAD;
        a->fill_paint.u.grad = rdr_GradientNew(0, 16, 0.5f, &w, &c);
    } else if (kind == 3) {
        a->line_paint.u.color = c;
        a->line_width = 3;
        float dash[2] = {8, 4};
        DashRecord d{};
        rdr_SetDash(&d, dash, 2, 0);
        rdr_SetLineDash(a, &d);
        rdr_DashClear(&d);
        PathRecord* shape = path_New(4);
        path_AddElement(shape, PATH_MOVETO, 0.0, 0.0);
        path_AddElement(shape, PATH_LINETO, 8.0, 4.0);
        path_AddElement(shape, PATH_LINETO, 8.0, -4.0);
        path_AddElement(shape, PATH_CLOSEPATH);
        rdr_SetArrowPath(a, shape);
        path_Free(shape);
        a->arrow_flags = 0x2 | 0x4;
    } else {
        a->fill_paint.kind = PAINT_SOLID;
        a->fill_paint.u.color = c;
    }
    ob_SetAttrs(o, AT_RENDER, a, AT_END);
    rdr_Free(a);
}

struct Scene1000 {
    std::vector<DrawObject*> objects;
    std::vector<SceneChart*> charts;
    std::vector<QtItem> qt;
    DrawDevice* dev = nullptr;
    Scene1000() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        dr_Init();
        raster_Init();
        GlxImage* image = glx_ImageCreate(W, H, 24);
        glx_ImageFill(image, 0xFFFFFF);
        dev = dev_NewOnImage(image, W, H, 24);
        dev_SetCurrent(dev);
        std::mt19937 rng(20261214);
        std::uniform_real_distribution<float> X(0, W - 120), Y(0, H - 80), S(20, 110);
        for (int i = 0; i < N; i++) {
            float x = X(rng), y = Y(rng), s = S(rng);
            float origin[2] = {x, y};
            DrawObject* o = nullptr;
            QtItem q;
            q.kind = i % 5, q.x = x, q.y = y, q.s = s;
            switch (i % 5) {
            case 0: {   // text
                TextRecord* t = txt_New();
                q.text = QString::fromStdString("Quarterly figures " + std::to_string(i));
                std::u16string u = glx_StringFromStd(q.text.toStdString());
                txt_InsertString(t, 0, u.c_str(), 0, 2);
                o = ob_doc_New(t, origin, rect(x, y, 120, 30), nullptr, nullptr);
                break;
            }
            case 1: {   // bullet chart of three bullets
                SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
                auto* bullets = static_cast<Ll2List*>(c->content);
                while (bullets->count < 3) ll2_append(bullets, pres_BulletNew(0));
                int k = 0;
                for (Ll2Node* n = bullets->head; n; n = n->next, k++) {
                    std::u16string u = glx_StringFromStd("Point " + std::to_string(k));
                    txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
                }
                o = ob_bch_New(c, origin, rect(x, y, 120, 70), nullptr, nullptr);
                charts.push_back(c);
                break;
            }
            case 2: {   // gradient
                o = ob_rf_New(x, y, s, int(s * 0.6f), 6, nullptr, nullptr);
                q.color = QColor(int(rng() & 255), int(rng() & 255), int(rng() & 255));
                set_look(o, 2, q.color);
                break;
            }
            case 3: {   // dashed line with an arrowhead
                PathRecord* p = path_New(2);
                path_AddElement(p, PATH_MOVETO, double(x), double(y));
                path_AddElement(p, PATH_LINETO, double(x + s), double(y + s / 2));
                o = ob_path_New(p, nullptr, nullptr);
                q.color = QColor(int(rng() & 255), int(rng() & 255), int(rng() & 255));
                set_look(o, 3, q.color);
                break;
            }
            default: {  // image
                pmap* pic = pmap_create(32, 24, 24, nullptr);
                q.picture = QImage(32, 24, QImage::Format_RGB32);
                for (int yy = 0; yy < 24; yy++)
                    for (int xx = 0; xx < 32; xx++) {
                        uint32_t v = rng() & 0xFFFFFF;
                        pmap_SetPixel(pic, xx, yy, v);
                        q.picture.setPixel(xx, yy, 0xFF000000u | v);
                    }
                o = ob_image_New(pic, origin, rect(x, y, 32, 24), 0, nullptr, nullptr);
                break;
            }
            }
            objects.push_back(o);
            qt.push_back(q);
        }
        for (DrawObject* o : objects) ob_UpdateDisplay(o);
    }
};

Scene1000& scene() {
    static Scene1000 s;
    return s;
}

// A point of a text view's space in the picture's rows: through the
// view's matrix to the device (y growing upwards), then turned over.
QPointF picture_point(const GlxMatrix& m, float x, float y) {
    float dx = m.a * x + m.c * y + m.tx, dy = m.b * x + m.d * y + m.ty;
    return QPointF(dx, float(H) - dy);
}

// The glyph runs of a laid-out box, each where the text engine draws it.
void collect_runs(TextBox* b, float x, float y, const GlxMatrix& m, std::vector<QtRun>& out) {
    if (!b) return;
    x += b->x;
    y += b->y;
    int kind = txt_BoxKind(b);
    if (kind == BOX_GROUP) {
        for (Ll2Node* n = b->children ? b->children->head : nullptr; n; n = n->next)
            collect_runs(txt_NodeBox(n), x, y, m, out);
        return;
    }
    if (kind != BOX_GLYPHS || (b->run_flags & RUN_NO_COLOR) || b->count <= 0) return;
    QtRun r;
    r.at = picture_point(m, x, y);
    const float scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    QFont f(b->font.face ? QString::fromStdString(glx_StringToStd(b->font.face->name)) : QString());
    f.setPixelSize(std::max(1, int(std::lround(float(b->font.size) * scale))));
    f.setBold(b->font.style & FONT_STYLE_BOLD);
    f.setItalic(b->font.style & FONT_STYLE_ITALIC);
    r.font = f;
    uint8_t red = 0, green = 0, blue = 0;
    clr_ToRGB(&b->color, &red, &green, &blue);
    r.color = QColor(red, green, blue);
    r.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(b->chars), b->count);
    out.push_back(r);
}

void collect_view(TextView* v, const GlxMatrix& m, QtItem& q) {
    if (!v || !v->layout) return;
    QPointF c0 = picture_point(m, v->frame_x, v->frame_y),
            c1 = picture_point(m, v->frame_x + v->frame_w, v->frame_y + v->frame_h);
    q.clips.push_back(QRectF(c0, c1).normalized());
    collect_runs(v->layout, v->frame_x, v->frame_y, m, q.runs);
    q.ends.push_back(q.runs.size());
}

// After our first display of the scene: where each text's lines stand,
// for the reference to draw the same words at the same places.
void collect_texts(Scene1000& s) {
    for (size_t i = 0; i < s.objects.size(); i++) {
        QtItem& q = s.qt[i];
        q.runs.clear();
        q.clips.clear();
        q.ends.clear();
        if (q.kind == 0) {
            if (DocDisplay* x = doc_ext(s.objects[i])) collect_view(x->view, x->view_matrix, q);
        } else if (q.kind == 1) {
            if (BchDisplay* x = bch_ext(s.objects[i]))
                for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next)
                    collect_view(static_cast<TextView*>(n->data), x->view_matrix, q);
        }
    }
}

void draw_runs(QPainter& p, const QtItem& q) {
    size_t from = 0;
    for (size_t v = 0; v < q.ends.size(); v++) {
        p.save();
        p.setClipRect(q.clips[v]);
        for (size_t k = from; k < q.ends[v]; k++) {
            const QtRun& r = q.runs[k];
            p.setFont(r.font);
            p.setPen(r.color);
            p.drawText(r.at, r.text);
        }
        p.restore();
        from = q.ends[v];
    }
}

void draw_ours(Scene1000& s) {
    dev_SetCurrent(s.dev);
    // Scene space grows downwards from the top left, as a scene view shows it.
    const float view[6] = {1, 0, 0, -1, 0, float(H)};
    dev_SetMatrix(view);
    for (DrawObject* o : s.objects) ob_Draw(o, 0);
    glx_DrawFlush();
}

// In the picture's rows, which are scene space.
void draw_qt(Scene1000& s, QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QtItem& q : s.qt) {
        switch (q.kind) {
        case 0:
            p.setPen(Qt::black);
            p.drawRect(QRectF(q.x, q.y, 120, 30));
            draw_runs(p, q);
            break;
        case 1:
            p.setPen(Qt::black);
            p.drawRect(QRectF(q.x, q.y, 120, 70));
            draw_runs(p, q);
            break;
        case 2: {
            QLinearGradient g(q.x, 0, q.x + q.s, 0);
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, q.color);
            QPainterPath path;
            path.addRoundedRect(QRectF(q.x, q.y, q.s, int(q.s * 0.6f)), 6, 6);
            p.fillPath(path, g);
            p.strokePath(path, QPen(Qt::black, 1));
            break;
        }
        case 3: {
            QPen pen(q.color, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setDashPattern({8, 4});   // in line widths, as the line's dash
            QLineF line(q.x, q.y, q.x + q.s, q.y + q.s / 2);
            p.setPen(pen);
            p.drawLine(line);
            QTransform at;
            at.translate(line.p2().x(), line.p2().y());
            at.rotate(-line.angle());
            QPolygonF head = at.map(QPolygonF({QPointF(0, 0), QPointF(-24, 12), QPointF(-24, -12)}));
            QPainterPath hp;
            hp.addPolygon(head);
            p.fillPath(hp, q.color);
            break;
        }
        default:
            // A picture object has its frame, a one-pixel black line.
            p.drawImage(QPointF(q.x, q.y), q.picture);
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(q.x, q.y, 32, 24));
            break;
        }
    }
}

}  // namespace

int main() {
    Scene1000& s = scene();
    const int runs = bench::runs_wanted();
    QImage qimg(W, H, QImage::Format_RGB32);
    qimg.fill(Qt::white);
    if (const char* side = getenv("KV_BENCH_SIDE")) {
        const bool qt_side = strcmp(side, "qt") == 0;
        if (qt_side) {
            draw_ours(s);
            collect_texts(s);
        }
        for (int i = 0; i < runs; i++) qt_side ? draw_qt(s, qimg) : draw_ours(s);
        return 0;
    }
    bench::record_load();
    // The two sides in turn, the one going first alternating, after a
    // warm-up of each.
    bench::Runs ours, qt;
    draw_ours(s);
    collect_texts(s);
    draw_qt(s, qimg);
    for (int i = 0; i < runs; i++) {
        for (int side = 0; side < 2; side++) {
            const bool ours_now = (side == 0) == (i % 2 == 0);
            const double t0 = bench::now();
            if (ours_now) draw_ours(s);
            else draw_qt(s, qimg);
            (ours_now ? ours : qt).t.push_back(bench::now() - t0);
        }
    }
    bench::Rgb a = bench::rgb_of(dev_Image(s.dev), W, H), b = bench::rgb_of(qimg);
    bench::Diff d = bench::compare(a, b);
    printf("%d x %d, %d objects, %d runs\n", W, H, N, runs);
    bench::print_header("ms per scene");
    bench::print_row("display scene", ours, qt, &d);
    double ia = bench::ink(a), ib = bench::ink(b);
    printf("scenes per second (medians): ours %.1f, Qt %.1f; ink: ours %.1f%%, Qt %.1f%%\n", 1 / ours.median(),
           1 / qt.median(),
           ia * 100, ib * 100);
    if (const char* dir = getenv("KV_BENCH_DUMP")) {
        QImage(reinterpret_cast<const uchar*>(a.px.data()), W, H, W * 4, QImage::Format_RGB32)
            .save(QString::fromStdString(std::string(dir) + "/display_ours.png"));
        qimg.save(QString::fromStdString(std::string(dir) + "/display_qt.png"));
    }

    const char* only = getenv("KV_BENCH_ONLY");
    std::string out;
    out.reserve(64 << 20);
    if (!only || strcmp(only, "display") != 0) {
    bench::Runs ps = bench::time_runs(runs, [&] {
        out.clear();
        PsJob job;
        ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
            static_cast<std::string*>(d)->append(b, n);
            return n;
        }, &out);
        for (DrawObject* o : s.objects) ob_WritePs(&job, o);
    });
    printf("PostScript of the scene: %.2f ms median, %.1f MB/s\n", ps.median() * 1e3,
           double(out.size()) / 1e6 / ps.median());
    }
    printf("processor time, the sides in turn; ratio: our median / Qt's median; diff: mean difference per channel against Qt's picture (0-255)\n");
    // The same scene, compared pixel by pixel: the pixels of a different
    // colour ("far": a channel apart by more than a quarter) are mostly
    // glyphs and edges a pixel apart (the two rasterisers place them
    // differently); at most kLost of the pixels may have no pixel of
    // their colour at their place or a pixel away in the other picture.
    const double kLost = 0.01, lost = bench::unmatched(a, b);
    bool agree = lost >= 0 && lost <= kLost;
    printf("pixels of another colour %.2f%%; with none of their colour a pixel away %.3f%% (at most %.0f%%)\n",
           d.far * 100, lost * 100, kLost * 100);
    printf("pictures agree: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
