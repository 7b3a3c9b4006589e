// Text engine speed against Qt's QTextLayout, side by side in one run,
// with the installed fonts (our default face, Arial, and QFont("Arial")
// resolve to the same family):
//   outline layout+draw  a 100-scene outline (a title and five bullets of
//                        mixed lengths per scene) laid out and drawn, text
//                        by text; Qt lays out and draws the same paragraphs
//                        at the same widths;
//   outline layout       the same, laying out only;
//   screen draw          drawing a laid-out text that fills one 1200 x 860
//                        frame (24 paragraphs); Qt draws the same
//                        paragraphs' layouts clipped to the frame;
//   long text draw       the same frame over a text of 400 paragraphs:
//                        what is drawn is still one screen;
//   type one character   one typed and one deleted character in a text of
//                        200 paragraphs (our incremental relayout against
//                        Qt laying the paragraph out again).
// The two sides of each row run in turn, KV_BENCH_RUNS runs each (default
// 5), in processor time; each row gives both sides' best and median time
// and the ratio of the medians ours / Qt.  The two screen pictures are
// compared line by line, as a reader would: the same paragraphs at the
// same widths must give the same number of text lines, each inking about
// as many pixels in about the same colour and height, at about the same
// line pitch (the two line breakers and glyph placements may differ a
// little, and a pitch a pixel apart moves every later line: a pixel-wise
// comparison says nothing then).
// KV_BENCH_ONLY=outline|screen|long|type runs one case (for a profiler);
// KV_BENCH_DUMP=<dir> writes the screen pictures there.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "tests/bench/bench_side.h"
#include "tests/bench/bench_turns.h"
#include "text/txt_layout.h"

namespace {
const char* kWords[] = {"presentation", "scene", "bullet", "the", "quarterly", "results", "of", "growth",
                        "and", "a", "customer", "outline", "text", "layout", "with", "several", "words"};

std::u16string Sentence(unsigned seed, int words) {
    std::u16string s;
    for (int i = 0; i < words; i++) {
        if (i) s += u' ';
        const char* w = kWords[(seed * 7 + unsigned(i) * 13) % (sizeof kWords / sizeof *kWords)];
        for (const char* c = w; *c; c++) s += char16_t(*c);
    }
    return s;
}

// A text line of a picture: a band of rows with ink between blank rows,
// its ink and the mean colour of that ink.
struct Band {
    int top = 0, bottom = 0;
    size_t ink = 0;
    double r = 0, g = 0, b = 0;
};

std::vector<Band> bands_of(const bench::Rgb& pic) {
    std::vector<Band> out;
    bool in = false;
    for (int y = 0; y < pic.h; y++) {
        size_t n = 0;
        double r = 0, g = 0, b = 0;
        for (int x = 0; x < pic.w; x++) {
            uint32_t p = pic.px[size_t(y) * size_t(pic.w) + size_t(x)];
            if (p == 0xFFFFFF) continue;
            n++;
            r += (p >> 16) & 255;
            g += (p >> 8) & 255;
            b += p & 255;
        }
        if (n && !in) out.push_back(Band{y, y, 0, 0, 0, 0});
        in = n != 0;
        if (!n) continue;
        Band& band = out.back();
        band.bottom = y;
        band.ink += n;
        band.r += r;
        band.g += g;
        band.b += b;
    }
    for (Band& band : out) {
        band.r /= double(band.ink);
        band.g /= double(band.ink);
        band.b /= double(band.ink);
    }
    return out;
}

double median_pitch(const std::vector<Band>& v) {
    std::vector<int> d;
    for (size_t i = 1; i < v.size(); i++) d.push_back(v[i].top - v[i - 1].top);
    if (d.empty()) return 0;
    std::sort(d.begin(), d.end());
    return d[d.size() / 2];
}

// The two pictures show the same lines: each about as inked, as tall and
// of the same colour, at pitches within a tenth (so that as many lines
// fit the frame, within a tenth).  Prints what it found and the first
// line that disagrees.
bool same_lines(const bench::Rgb& ours, const bench::Rgb& qt) {
    std::vector<Band> a = bands_of(ours), b = bands_of(qt);
    double pa = median_pitch(a), pb = median_pitch(b);
    printf("%-28s lines: ours %zu, Qt %zu; pitch ours %.0f, Qt %.0f px\n", "", a.size(), b.size(), pa, pb);
    if (a.empty() || b.empty() || pb <= 0 || pa / pb < 0.9 || pa / pb > 1.1) return false;
    size_t n = std::min(a.size(), b.size());
    if (std::max(a.size(), b.size()) - n > (n + 9) / 10) return false;
    for (size_t i = 0; i < n; i++) {
        double ink = double(a[i].ink) / double(std::max<size_t>(b[i].ink, 1));
        double ha = a[i].bottom - a[i].top + 1, hb = b[i].bottom - b[i].top + 1;
        double colour = std::max({std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
        if (ink < 0.75 || ink > 1.33 || ha / hb < 0.75 || ha / hb > 1.33 || colour > 32) {
            printf("%-28s line %zu differs: ink %.2f of Qt's, height %.0f against %.0f, colour %.0f apart\n", "", i + 1,
                   ink, ha, hb, colour);
            return false;
        }
    }
    return true;
}

bool wanted(const char* name) {
    const char* only = getenv("KV_BENCH_ONLY");
    return !only || strcmp(only, name) == 0;
}

QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

TextRecord* Make(const std::u16string& s, uint32_t size) {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, s.c_str(), 1, 2);
    txt_SetSize(t, size, 0, t->length, 2);
    return t;
}

// A text of paragraphs (one paragraph run per line end).
TextRecord* MakeParagraphs(const std::vector<std::u16string>& paras, uint32_t size) {
    std::u16string all;
    for (const auto& p : paras) all += p + u"\n";
    TextRecord* t = Make(all, size);
    for (int32_t i = 0; i < t->length - 1; i++)
        if (*txt_GetChars(t, i, 1) == u'\n') txt_InsertRun(t, i, TXT_RUN_PARA, 2);
    return t;
}

QFont Font(int px) {
    QFont f("Arial");
    f.setPixelSize(px);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

// Qt's layout of one paragraph at a line width, lines placed from y 0.
double QtLayout(QTextLayout& layout, double width) {
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

struct Outline {
    std::vector<TextRecord*> texts;
    std::vector<QString> strings;
    std::vector<float> widths;
    Outline() {
        for (unsigned scene = 0; scene < 100; scene++) {
            Add(Sentence(scene, 4), 36, 620);
            for (unsigned b = 0; b < 5; b++) Add(Sentence(scene * 5 + b, 3 + int((scene + b) % 4) * 9), 24, 560);
        }
    }
    void Add(const std::u16string& s, uint32_t size, float width) {
        texts.push_back(Make(s, size));
        strings.push_back(Q(s));
        widths.push_back(width);
    }
    ~Outline() {
        for (TextRecord* t : texts) txt_Free(t);
    }
};

// The frame of the screen cases, in device space of a 1280 x 900 picture.
constexpr int PW = 1280, PH = 900;
constexpr float FX = 10, FY = 10, FW = 1200, FH = 860;
constexpr int SIZE = 18;
constexpr float kMargin = 11;   // our view's text margin inside its frame

struct Screen {
    std::vector<std::u16string> paras;
    TextRecord* text;
    TextView* view;
    std::vector<QTextLayout*> layouts;
    std::vector<double> tops;
    explicit Screen(unsigned count) {
        for (unsigned p = 0; p < count; p++) paras.push_back(Sentence(p, 40));
        text = MakeParagraphs(paras, SIZE);
        view = txt_ViewNew(text, FX, FY, FW, FH);
        txt_ViewLayout(view, 0);
        double y = 0;
        for (const auto& p : paras) {
            auto* l = new QTextLayout(Q(p), Font(SIZE));
            tops.push_back(y);
            y += QtLayout(*l, FW - 2 * kMargin);
            layouts.push_back(l);
        }
    }
    ~Screen() {
        for (QTextLayout* l : layouts) delete l;
        txt_ViewFree(view);
        txt_Free(text);
    }
    void DrawOurs(GlxPort* port) {
        GlxPort* before = glx_PortSetCurrent(port);
        txt_ViewDraw(view, nullptr);
        glx_DrawFlush();
        glx_PortSetCurrent(before);
    }
    // Qt's side: the frame's top left in the picture's rows, the same clip.
    void DrawQt(QImage& img) {
        QPainter p(&img);
        QRectF frame(FX, PH - FY - FH, FW, FH);
        p.setClipRect(frame);
        QPointF at(FX + kMargin, PH - FY - FH + kMargin);
        for (size_t i = 0; i < layouts.size(); i++) {
            if (at.y() + tops[i] > frame.bottom()) break;   // paragraphs below the frame
            layouts[i]->draw(&p, at + QPointF(0, tops[i]), {}, frame);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int runs = bench::runs_wanted();
    bench::record_load();
    printf("%d runs\n", runs);
    bench::print_header("ms");

    if (wanted("outline")) {
        Outline o;
        GlxImage* image = glx_ImageCreate(640, 480, 24);
        GlxPort* port = glx_PortOnImage(image);
        QImage qimg(640, 480, QImage::Format_RGB32);
        auto ours_draw = [&] {
            GlxPort* before = glx_PortSetCurrent(port);
            for (size_t i = 0; i < o.texts.size(); i++) {
                TextView* v = txt_ViewNew(o.texts[i], 10, 10, o.widths[i], 460);
                txt_ViewLayout(v, 0);
                txt_ViewDraw(v, nullptr);
                txt_ViewFree(v);
            }
            glx_DrawFlush();
            glx_PortSetCurrent(before);
        };
        QFont title = Font(36), bullet = Font(24);
        auto qt_draw = [&] {
            QPainter p(&qimg);
            for (size_t i = 0; i < o.strings.size(); i++) {
                QTextLayout layout(o.strings[i], i % 6 == 0 ? title : bullet);
                QtLayout(layout, o.widths[i] - 22);
                layout.draw(&p, QPointF(21, 21));
            }
        };
        bench::Runs ours, qt;
        bench::time_interleaved(runs, ours_draw, qt_draw, &ours, &qt);
        bench::print_row("outline layout+draw", ours, qt);
        auto ours_layout = [&] {
            for (size_t i = 0; i < o.texts.size(); i++) {
                TextView* v = txt_ViewNew(o.texts[i], 10, 10, o.widths[i], 460);
                txt_ViewLayout(v, 0);
                txt_ViewFree(v);
            }
        };
        auto qt_layout = [&] {
            for (size_t i = 0; i < o.strings.size(); i++) {
                QTextLayout layout(o.strings[i], i % 6 == 0 ? title : bullet);
                QtLayout(layout, o.widths[i] - 22);
            }
        };
        ours = qt = bench::Runs();
        bench::time_interleaved(runs, ours_layout, qt_layout, &ours, &qt);
        bench::print_row("outline layout", ours, qt);
        glx_ImageDestroy(image);
    }

    bool agree = true;
    double screen_ms = 0, long_ms = 0;
    for (unsigned count : {24u, 400u}) {
        if (!wanted(count == 24 ? "screen" : "long")) continue;
        Screen s(count);
        GlxImage* image = glx_ImageCreate(PW, PH, 24);
        glx_ImageFill(image, 0xFFFFFF);
        GlxPort* port = glx_PortOnImage(image);
        QImage qimg(PW, PH, QImage::Format_RGB32);
        qimg.fill(Qt::white);
        bench::Runs ours, qt;
        bench::time_interleaved(runs, [&] { s.DrawOurs(port); }, [&] { s.DrawQt(qimg); }, &ours, &qt);
        bench::Rgb a = bench::rgb_of(image, PW, PH), b = bench::rgb_of(qimg);
        bench::Diff d = bench::compare(a, b);
        bench::print_row(count == 24 ? "screen draw (24 paragraphs)" : "long text draw (400 par.)", ours, qt, &d);
        double ia = bench::ink(a), ib = bench::ink(b);
        printf("%-28s ink: ours %.2f%%, Qt %.2f%%\n", "", ia * 100, ib * 100);
        agree = agree && ib > 0 && ia / ib > 0.8 && ia / ib < 1.25 && same_lines(a, b);
        if (const char* dir = getenv("KV_BENCH_DUMP")) {
            std::string base = std::string(dir) + "/text_" + std::to_string(count);
            QImage(reinterpret_cast<const uchar*>(a.px.data()), PW, PH, PW * 4, QImage::Format_RGB32)
                .save(QString::fromStdString(base + "_ours.png"));
            qimg.save(QString::fromStdString(base + "_qt.png"));
        }
        (count == 24 ? screen_ms : long_ms) = ours.median() * 1e3;
        glx_ImageDestroy(image);
    }
    if (screen_ms > 0 && long_ms > 0)
        printf("%-28s long text / one screen: %.2f (drawing grows with what is visible)\n", "", long_ms / screen_ms);

    if (wanted("type")) {
        std::vector<std::u16string> paras;
        for (unsigned p = 0; p < 200; p++) paras.push_back(Sentence(p, 30));
        TextRecord* t = MakeParagraphs(paras, SIZE);
        TextView* v = txt_ViewNew(t, 0, 0, 500, 100000);
        txt_ViewLayout(v, 0);
        int32_t pos = t->length / 2;
        const GlxChar x = u'x';
        auto ours_type = [&] {
            for (int k = 0; k < 50; k++) {
                txt_Insert(t, pos, &x, 1, 1, 0);
                txt_Delete(t, pos, 1, 0);
            }
        };
        QString para = Q(paras[100]);
        QFont font = Font(SIZE);
        auto qt_type = [&] {
            for (int k = 0; k < 50; k++)
                for (int j = 0; j < 2; j++) {
                    QString s = para;
                    if (j == 0) s.insert(s.size() / 2, QChar('x'));
                    QTextLayout layout(s, font);
                    QtLayout(layout, 500 - 2 * v->inset);
                }
        };
        bench::Runs ours, qt;
        bench::time_interleaved(runs, ours_type, qt_type, &ours, &qt);
        bench::print_row("type one character (x50)", ours, qt);
        txt_ViewFree(v);
        txt_Free(t);
    }
    printf("processor time, the sides in turn; ratio: our median / Qt's median; diff: mean difference per channel against Qt's picture (0-255)\n");
    printf("screen pictures agree (ink within a fifth, the same lines in the same colour): %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
