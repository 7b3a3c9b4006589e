// Text engine speed: laying out and drawing a 100-scene outline (a title
// and five bullets of mixed lengths per scene) with the installed fonts,
// and the incremental relayout after one typed character in a long text;
// each side by side with Qt's QTextLayout laying out the same paragraphs
// at the same widths.  The ratio is ours over Qt's time.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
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

struct Outline {
    std::vector<TextRecord*> texts;
    std::vector<float> widths;
    Outline() {
        for (unsigned scene = 0; scene < 100; scene++) {
            texts.push_back(Make(Sentence(scene, 4), 36));
            widths.push_back(620);
            for (unsigned b = 0; b < 5; b++) {
                texts.push_back(Make(Sentence(scene * 5 + b, 3 + int((scene + b) % 4) * 9), 24));
                widths.push_back(560);
            }
        }
    }
    ~Outline() {
        for (TextRecord* t : texts) txt_Free(t);
    }
    static TextRecord* Make(const std::u16string& s, uint32_t size) {
        TextRecord* t = txt_New();
        txt_InsertString(t, 0, s.c_str(), 1, 2);
        txt_SetSize(t, size, 0, t->length, 2);
        return t;
    }
};

QGuiApplication* App() {
    static int argc = 1;
    static char name[] = "bench_text";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
    }
    return app;
}

void BM_OutlineLayoutAndDraw(benchmark::State& state) {
    App();
    Outline o;
    GlxImage* image = glx_ImageCreate(640, 480, 24);
    GlxPort* port = glx_PortOnImage(image);
    for (auto _ : state) {
        GlxPort* before = glx_PortSetCurrent(port);
        for (size_t i = 0; i < o.texts.size(); i++) {
            TextView* v = txt_ViewNew(o.texts[i], 10, 10, o.widths[i], 460);
            txt_ViewLayout(v, 0);
            txt_ViewDraw(v, nullptr);
            txt_ViewFree(v);
        }
        glx_PortSetCurrent(before);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(o.texts.size()));
}

void BM_OutlineLayoutOnly(benchmark::State& state) {
    App();
    Outline o;
    for (auto _ : state) {
        for (size_t i = 0; i < o.texts.size(); i++) {
            TextView* v = txt_ViewNew(o.texts[i], 10, 10, o.widths[i], 460);
            txt_ViewLayout(v, 0);
            benchmark::DoNotOptimize(v->layout);
            txt_ViewFree(v);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(o.texts.size()));
}

void BM_QtOutlineLayout(benchmark::State& state) {
    App();
    Outline o;
    std::vector<QString> strings;
    for (TextRecord* t : o.texts)
        strings.push_back(QString::fromUtf16(txt_GetChars(t, 0, t->length - 1), t->length - 1));
    QFont title("Liberation Sans"), bullet("Liberation Sans");
    title.setPixelSize(36);
    bullet.setPixelSize(24);
    for (auto _ : state) {
        for (size_t i = 0; i < strings.size(); i++) {
            QTextLayout layout(strings[i], i % 6 == 0 ? title : bullet);
            layout.beginLayout();
            double y = 0;
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid()) break;
                line.setLineWidth(o.widths[i] - 22);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            benchmark::DoNotOptimize(y);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}

// One typed character in a text of 200 paragraphs: the view follows the
// change through its event handler (incremental relayout).
void BM_TypeOneCharacterIncremental(benchmark::State& state) {
    App();
    TextRecord* t = txt_New();
    std::u16string all;
    for (unsigned p = 0; p < 200; p++) all += Sentence(p, 30) + u"\n";
    txt_InsertString(t, 0, all.c_str(), 1, 2);
    for (int32_t i = 0; i < t->length - 1; i++)
        if (*txt_GetChars(t, i, 1) == u'\n') txt_InsertRun(t, i, TXT_RUN_PARA, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 500, 100000);
    txt_ViewLayout(v, 0);
    int32_t pos = t->length / 2;
    const GlxChar x = u'x';
    for (auto _ : state) {
        txt_Insert(t, pos, &x, 1, 1, 0);
        txt_Delete(t, pos, 1, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    txt_ViewFree(v);
    txt_Free(t);
}

// Qt's side: laying out again the one paragraph the character went into.
void BM_QtTypeOneCharacter(benchmark::State& state) {
    App();
    QString para = QString::fromUtf16(Sentence(100, 30).c_str());
    QFont font("Liberation Sans");
    font.setPixelSize(18);
    for (auto _ : state) {
        for (int k = 0; k < 2; k++) {
            QString s = para;
            if (k == 0) s.insert(s.size() / 2, QChar('x'));
            QTextLayout layout(s, font);
            layout.beginLayout();
            double y = 0;
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid()) break;
                line.setLineWidth(478);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            benchmark::DoNotOptimize(y);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
}  // namespace

BENCHMARK(BM_OutlineLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineLayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtOutlineLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOneCharacterIncremental)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtTypeOneCharacter)->Unit(benchmark::kMicrosecond);
