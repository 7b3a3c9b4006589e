// The PostScript print job: every kind of job run through Ghostscript and
// its pages compared with the screen's renders of the same scenes; the
// job's comments, setup and trailer; string literals; progress and Stop.
#include "print_fixture.h"

#include <chrono>

#include <cmath>

#include <sys/stat.h>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_series.h"
#include "editor/ve_records.h"
#include "show/prn_job.h"
#include "text/font_desc.h"
#include "show/prn_print.h"

using namespace showtest;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) n++;
    return n;
}

// Writes the presentation's job into a file of the test's own.
std::string WriteJob(Presentation* p, const std::string& name, int* rc = nullptr) {
    std::string path = kvt::ScratchPath(name);
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    int r = prn_PrintToStream(p, f);
    std::fclose(f);
    if (rc) {
        *rc = r;
    } else {
        EXPECT_EQ(r, 0);
    }
    return path;
}

// The page of the paper where scene point (x, y) lands, at the scale.
void PaperPoint(bool landscape, float page_w, double k, float x, float y, int* col, int* row) {
    if (landscape) {
        *col = int(y * k);
        *row = int((page_w - x) * k);
    } else {
        *col = int(x * k);
        *row = int(y * k);
    }
}

// Share of sample points (every 4 page points) whose colours differ.
double Mismatch(const Picture& paper, const Picture& screen, bool landscape, float w, float h, double k,
                std::string* where) {
    int total = 0, bad = 0;
    for (float y = 2; y < h - 2; y += 4)
        for (float x = 2; x < w - 2; x += 4) {
            int c, r;
            PaperPoint(landscape, w, k, x, y, &c, &r);
            unsigned a = paper.at(c, r), b = screen.at(int(x * k), int(y * k));
            total++;
            if (ChannelDiff(a, b) > 64) {
                if (bad < 3) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, " (%g,%g) paper %06x screen %06x", x, y, a, b);
                    *where += buf;
                }
                bad++;
            }
        }
    return total ? double(bad) / total : 1;
}

struct JobCase {
    const char* what;
    float w, h;           // page
    int32_t range_kind, from, to;
    int copies;
    std::vector<int> scenes;   // the scenes printed, in order
};

}  // namespace

// Every kind of job: all scenes, the current one, a range; portrait and
// landscape; Letter and A4; copies.  Ghostscript renders each without an
// error or a substituted font, with one page per scene whose picture
// matches the screen's render of that scene.
TEST(PrintJob, GhostscriptRendersEveryJobLikeTheScreen) {
    const JobCase cases[] = {
        {"all, Letter landscape", 792, 612, 0, 0, 0, 1, {1, 2, 3}},
        {"current, Letter portrait", 612, 792, 1, 0, 0, 1, {2}},
        {"range, A4 portrait", 595.2756f, 841.8898f, 2, 2, 3, 1, {2, 3}},
        {"all, A4 landscape, 3 copies", 841.8898f, 595.2756f, 0, 0, 0, 3, {1, 2, 3}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        Presentation* p = MakePresentation(3, c.w, c.h);
        p->current_scene = pres_SceneByNumber(p, 2);
        p->print->range_kind = c.range_kind;
        p->print->range_from = uint16_t(c.from);
        p->print->range_to = uint16_t(c.to);
        p->print->copies = uint16_t(c.copies);
        std::string path = WriteJob(p, "job.ps");
        std::string ps = ReadText(path);
        // Comments: one page a scene, numbered by the scene; the trailer's
        // count; copies only when more than one.
        EXPECT_EQ(ps.rfind("%!PS-Adobe-1.0\n", 0), 0u);
        EXPECT_EQ(Count(ps, "%%Page: "), int(c.scenes.size()));
        for (int k : c.scenes)
            EXPECT_NE(ps.find("%%Page: " + std::to_string(k) + " " + std::to_string(k) + "\n"), std::string::npos);
        EXPECT_NE(ps.find("%%Trailer\n"), std::string::npos);
        EXPECT_NE(ps.find("%%Pages: " + std::to_string(c.scenes.size()) + "\n"), std::string::npos);
        EXPECT_EQ(ps.find("/#copies") != std::string::npos, c.copies > 1);
        if (c.copies > 1) {
            EXPECT_NE(ps.find("/#copies 3 def"), std::string::npos);
        }
        // The text: parentheses and the backslash escaped, the accent in octal.
        for (const char* word : {"(Caf\\351)", "(\\(draft\\))", "(\\\\)"})
            EXPECT_NE(ps.find(word), std::string::npos) << word;
        // The trailer's font comment is the fixed one; the pages set the
        // job's own fonts.
        EXPECT_NE(ps.find("%%Trailer\n%%DocumentFonts: Courier\n%%Pages: "), std::string::npos);
        EXPECT_FALSE(std::string(prn_JobFonts()).empty());
        EXPECT_NE(ps.find("/" + std::string(prn_JobFonts()) + " findfont"), std::string::npos);
        // Ghostscript: no error, no substituted font, the paper's size.
        std::string log;
        // One pixel a point: the screen draws gradients in steps of the
        // page's size, so the two are compared unscaled.
        std::vector<Picture> pages = GsRender(path, 72, &log);
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("Substitut"), std::string::npos) << log;
        // Ghostscript prints every copy of every page.
        ASSERT_EQ(pages.size(), c.scenes.size() * size_t(c.copies)) << log;
        bool landscape = c.w >= c.h;
        double k = 1;
        for (size_t i = 0; i < c.scenes.size(); i++) {
            SCOPED_TRACE("scene " + std::to_string(c.scenes[i]));
            const Picture& paper = pages[i * size_t(c.copies)];   // each page comes copies times
            // The paper is the page's own size, turned portrait.
            float pw = landscape ? c.h : c.w, ph = landscape ? c.w : c.h;
            EXPECT_NEAR(paper.w, pw * k, 1.5);
            EXPECT_NEAR(paper.h, ph * k, 1.5);
            Picture screen = ScreenRender(p, pres_SceneByNumber(p, c.scenes[i]), k);
            std::string where;
            double bad = Mismatch(paper, screen, landscape, c.w, c.h, k, &where);
            EXPECT_LT(bad, 0.04) << where;
            if (std::getenv("KV_KEEP_PAGES")) {
                for (const Picture* pic : std::initializer_list<const Picture*>{&paper, &screen}) {
                    std::string out = kvt::ScratchPath(std::string(pic == &paper ? "paper" : "screen") +
                                                       std::to_string(i) + ".ppm");
                    std::ofstream o(out, std::ios::binary);
                    o << "P6\n" << pic->w << " " << pic->h << "\n255\n";
                    o.write(reinterpret_cast<const char*>(pic->rgb.data()), std::streamsize(pic->rgb.size()));
                }
            }
            // The scene's own colour stands in the middle of its rectangle.
            int col, row;
            PaperPoint(landscape, c.w, k, c.w * 0.26f, c.h * 0.27f, &col, &row);
            ColorValue sc = SceneColour(c.scenes[i]);
            uint8_t r, g, b;
            clr_ToRGB(&sc, &r, &g, &b);
            EXPECT_LE(ChannelDiff(paper.at(col, row), unsigned(r) << 16 | unsigned(g) << 8 | b), 8);
        }
        pres_Destroy(p);
    }
}

// Data charts printed: a column, a pie and a line chart, one a scene,
// printed to PostScript and rendered by Ghostscript, match the screen's
// render of each scene; the column chart's first series shows its own
// colour inside its tallest bar on the paper.
TEST(PrintJob, ChartsPrintLikeTheScreen) {
    std::string version;
    if (kvt::RunCommand("gs --version", &version) != 0) GTEST_SKIP() << "Ghostscript is not installed";
    const PresChartHooks keep = *pres_ChartHooks();
    ds_RegisterHooks();
    zchRegisterHooks();
    const float w = 792, h = 612;
    const int kinds[] = {ZCH_KIND_COLUMN, ZCH_KIND_PIE, ZCH_KIND_LINE};
    Presentation* p = MakePresentation(3, w, h, false);
    pres_SetCurrent(p);
    std::vector<ChartGraph*> graphs;
    for (int i = 0; i < 3; i++) {
        Scene* s = pres_SceneByNumber(p, i + 1);
        ASSERT_NE(s, nullptr);
        ClearDrawing(s);
        pres_SetCurrentScene(p, s);
        SceneChart* c = pres_ChartNew(kinds[i], 1);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0), 1);
        Datasheet* d = ds_DatasheetNew(ds_KindOfChart(kinds[i]), nullptr);
        ASSERT_NE(d, nullptr);
        ds_FillSampleData(d, ds_KindOfChart(kinds[i]));
        c->content = d;
        auto* g = static_cast<ChartGraph*>(c->body);
        ASSERT_NE(g, nullptr);
        g->target = s->drawing;
        ASSERT_EQ(zchGraphApplySheet(c), 0) << kinds[i];
        ASSERT_EQ(zchGraphPlaceOnSlide(c, s), 0);
        graphs.push_back(g);
    }
    std::string path = WriteJob(p, "charts.ps");
    std::string log;
    std::vector<Picture> pages = GsRender(path, 72, &log);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Substitut"), std::string::npos) << log;
    ASSERT_EQ(pages.size(), 3u) << log;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("kind " + std::to_string(kinds[i]));
        Picture screen = ScreenRender(p, pres_SceneByNumber(p, i + 1), 1);
        std::string where;
        EXPECT_LT(Mismatch(pages[size_t(i)], screen, true, w, h, 1, &where), 0.04) << where;
        // Something of the chart is on the paper: not a blank page.
        int inked = 0;
        for (int y = 0; y < pages[size_t(i)].h; y += 4)
            for (int x = 0; x < pages[size_t(i)].w; x += 4)
                if (pages[size_t(i)].at(x, y) != 0xFFFFFF) inked++;
        EXPECT_GT(inked, 200);
    }
    // The tallest bar of the first series: its colour on the paper.
    ChartGraph* g = graphs[0];
    const ChartSeries& series = g->series[1];
    int tallest = 0;
    for (int k = 1; k < series.pointCount; k++)
        if (series.points[4 * k + 3] > series.points[4 * tallest + 3]) tallest = k;
    double r[4];
    zchMapRect(g, series.points + 4 * tallest, r, zchValueTransform(g, &series));
    uint8_t red, green, blue;
    clr_ToRGB(&series.attrs->render_attrs->fill_paint.u.color, &red, &green, &blue);
    int col, row;
    PaperPoint(true, w, 1, float(r[0] + r[2] / 2), float(r[1] + r[3] * 0.75), &col, &row);
    EXPECT_LE(ChannelDiff(pages[0].at(col, row), unsigned(red) << 16 | unsigned(green) << 8 | blue), 8)
        << std::hex << pages[0].at(col, row);
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
    pres_SetChartHooks(&keep);
}

// A picture filling a frame (as File > Import makes one) turned 30 degrees
// about its centre prints turned, as the screen shows it: the disc in it
// stays a disc on the paper, where Ghostscript's render and the screen's
// agree.
TEST(PrintJob, ATurnedPicturePrintsTurnedLikeTheScreen) {
    std::string version;
    if (kvt::RunCommand("gs --version", &version) != 0) GTEST_SKIP() << "Ghostscript is not installed";
    const float w = 792, h = 612;
    Presentation* p = MakePresentation(1, w, h, false);
    Scene* s = pres_FirstScene(p);
    ClearDrawing(s);
    const int W = 240, H = 120, R = 45;
    pmap* pic = pmap_create(W, H, 24, nullptr);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double dx = x + 0.5 - W / 2.0, dy = y + 0.5 - H / 2.0;
            bool dark = dx * dx + dy * dy <= R * R || (x >= W - 30 && x < W - 10 && std::abs(dy) < 10);
            pmap_SetPixel(pic, x, y, dark ? 0x000000 : 0xFFFFFF);
        }
    const float x0 = 280, y0 = 240;
    DrawObject* o = ob_path_New(Box(x0, y0, x0 + W, y0 + H), s->drawing->attrs, s->drawing->obm);
    ASSERT_NE(o, nullptr);
    ImageFill fill{};
    fill.mode = 0;
    fill.raster = pic;
    ASSERT_GE(ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_IMAGE_FILL), &fill, 0), 0);
    pmap_Free(pic);
    ve_InsertObjectBefore(s->drawing, nullptr, o);
    TransformParams t{};
    t.sx = t.sy = 1;
    t.cos = float(std::cos(M_PI / 6));
    t.sin = float(std::sin(M_PI / 6));
    ob_SaveMatrix(o, 1);
    ASSERT_EQ(ob_ApplyTransform(o, XF_ROTATE, &t, 1, x0 + W / 2.0f, y0 + H / 2.0f), 0);
    ASSERT_NE(o->matrix[1], 0.0f);
    // Shown first, as in the program: the object's display prepares the
    // picture the printout uses.
    Picture screen = ScreenRender(p, s, 1);
    std::string path = WriteJob(p, "turned.ps");
    std::string log;
    std::vector<Picture> pages = GsRender(path, 72, &log);
    ASSERT_EQ(pages.size(), 1u) << log;
    std::string where;
    EXPECT_LT(Mismatch(pages[0], screen, true, w, h, 1, &where), 0.01) << where;
    pres_Destroy(p);
}

// The header, prolog and setup, the scale line about the page's centre,
// and a job without pages.
TEST(PrintJob, HeaderScaleAndAnEmptyPresentation) {
    Presentation* p = MakePresentation(0, 792, 612);
    std::string ps = ReadText(WriteJob(p, "empty.ps"));
    EXPECT_EQ(ps.rfind("%!PS-Adobe-1.0\n%%Creator: (MS Windows User)\n%%Pages: (atend)\n"
                       "%%DocumentFonts: (atend)\n%%EndComments\n/C    /curveto load def /CP   /closepath load def ",
                       0),
              0u);
    EXPECT_NE(ps.find("/TR   /translate load def /_VERTCHAR 1 string def\n"), std::string::npos);
    EXPECT_NE(ps.find("dup 144 /dotlessi put  dup 145 /grave put  dup 146 /acute put\n"), std::string::npos);
    EXPECT_NE(ps.find("dup 255 /ydieresis put\npop\n"), std::string::npos);
    EXPECT_NE(ps.find("%%EndProlog\n%%BeginSetup\n"), std::string::npos);
    EXPECT_EQ(ps.find("%%Page:"), std::string::npos);
    EXPECT_NE(ps.find("%%Trailer\n%%DocumentFonts: Courier\n%%Pages: 0\n"), std::string::npos);
    EXPECT_STREQ(prn_Progress()->last_tag, "PRINT_COMPLETE");
    std::string log;
    GsRender(kvt::ScratchPath("empty.ps"), 36, &log);
    pres_Destroy(p);

    struct {
        float scale;
        const char* line;    // null: none
    } scales[] = {{100.005f, nullptr}, {50, "198 153 TR 0.5 0.5 SC\n"}, {200, "-396 -306 TR 2 2 SC\n"}};
    for (auto& s : scales) {
        Presentation* q = MakePresentation(1, 792, 612, false);
        q->print->scale_percent = s.scale;
        std::string out = ReadText(WriteJob(q, "scale.ps"));
        size_t page = out.find("%%Page: 1 1\nsave\n90 rotate 1 -1 SC\n");
        ASSERT_NE(page, std::string::npos);
        size_t next = page + std::strlen("%%Page: 1 1\nsave\n90 rotate 1 -1 SC\n");
        std::string line = out.substr(next, out.find('\n', next) + 1 - next);
        if (s.line) {
            EXPECT_EQ(line, s.line) << s.scale;
        } else {
            EXPECT_EQ(line.find(" TR "), std::string::npos) << s.scale << " " << line;
        }
        pres_Destroy(q);
    }
    // Output kinds other than 0 and 4 write no header and no page: the
    // trailer alone.
    Presentation* other = MakePresentation(2, 792, 612);
    other->print->output_kind = 1;
    std::string bare = ReadText(WriteJob(other, "other.ps"));
    EXPECT_EQ(bare, "%%Trailer\n%%DocumentFonts: Courier\n%%Pages: 0\n");
    pres_Destroy(other);
}

// String literals by a table: plain text as it stands, the three special
// characters escaped, bytes outside printable ASCII in octal, characters
// beyond Latin-1 as 0xA0, and Shift-JIS bytes for a face of that encoding.
TEST(PrintJob, StringLiterals) {
    struct {
        std::u16string text;
        const char16_t* encoding;
        const char* literal;
    } cases[] = {
        {u"Plain words", nullptr, "(Plain words)"},
        {u"a(b)c\\", nullptr, "(a\\(b\\)c\\\\)"},
        {u"caf\u00e9", nullptr, "(caf\\351)"},
        {u"tab\there", nullptr, "(tab\\011here)"},
        {u"\u4e00", nullptr, "(\\240)"},
        {u"\u3042", u"SJIS", "(\\202\\240)"},
        {u"x", u"latin", "(x)"},
        {u"", nullptr, "()"},
    };
    for (auto& c : cases) {
        char out[64];
        prn_PsLiteral(c.text.c_str(), int32_t(c.text.size()), c.encoding, out, sizeof out);
        EXPECT_STREQ(out, c.literal);
    }
}

// The text of a page goes through the job's literal writer: a character
// beyond Latin-1 prints as 0xA0, and a face whose printer encoding is
// Shift-JIS has its text written as Shift-JIS bytes.  Ghostscript still
// renders the job.
TEST(PrintJob, PageTextUsesTheJobsLiteralWriter) {
    Presentation* p = MakePresentation(1, 792, 612);
    Scene* s = pres_SceneByNumber(p, 1);
    AddText(s, 100, 100, 400, 60, "x\xE2\x80\xA2y");
    std::string path = WriteJob(p, "latin.ps");
    std::string ps = ReadText(path);
    EXPECT_NE(ps.find("(x\\240y) SH"), std::string::npos);
    EXPECT_EQ(ps.find("(x?y)"), std::string::npos);
    std::string log;
    EXPECT_EQ(GsRender(path, 36, &log).size(), 1u) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    Presentation* q = MakePresentation(1, 792, 612);
    AddText(pres_SceneByNumber(q, 1), 100, 100, 400, 60, "\xE3\x81\x82");
    FontFace* face = font_DefaultFace();
    ASSERT_NE(face, nullptr);
    GlxChar* saved = face->printer_encoding;
    GlxChar sjis[] = u"sjis";
    face->printer_encoding = sjis;
    std::string jp = ReadText(WriteJob(q, "sjis.ps"));
    face->printer_encoding = saved;
    EXPECT_NE(jp.find("(\\202\\240) SH"), std::string::npos);
    pres_Destroy(q);
    pres_Destroy(p);
}

namespace {
int g_stop_after = -1;
int g_stop_calls = 0;
// Stop is pressed once the job has written this many bytes (-1: never);
// the calls after the press are counted.
long g_press_at = -1;
int g_calls_after_press = 0;
int StopHook() {
    g_stop_calls++;
    if (g_press_at >= 0 && prn_Progress()->bytes >= g_press_at) {
        g_calls_after_press++;
        return 1;
    }
    return g_stop_after >= 0 && g_stop_calls > g_stop_after ? 1 : 0;
}
const PresShellHooks* g_saved_hooks = nullptr;
PresShellHooks g_stop_hooks{};
}  // namespace

// Stop pressed in the middle of a job: the next write fails, no trailer
// is written, the job reports failure and the status the stop text.
TEST(PrintJob, StopEndsTheJobWithoutATrailer) {
    Presentation* p = MakePresentation(3, 792, 612);
    g_saved_hooks = pres_ShellHooks();
    g_stop_hooks = g_saved_hooks ? *g_saved_hooks : PresShellHooks{};
    g_stop_hooks.stop_pressed = StopHook;
    pres_SetShellHooks(&g_stop_hooks);
    g_stop_calls = 0;
    g_press_at = 2000;   // inside the first page
    int rc = 0;
    std::string ps = ReadText(WriteJob(p, "stopped.ps", &rc));
    g_press_at = -1;
    pres_SetShellHooks(g_saved_hooks);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(ps.find("%%Trailer"), std::string::npos);
    EXPECT_STREQ(prn_Progress()->last_tag, "PRINT_STOP");
    pres_Destroy(p);
}

// Asking for Stop lets the queued events through (the shell repaints its
// windows): it is asked when the status shows news (every 20000 bytes or 3
// seconds, each page, the start), not after every write, and a press still
// ends the job: the writes after the next ask fail, no more pages are
// written and the job has no trailer.  The start shows 0 % before its text,
// then the Stop button.
TEST(PrintJob, StopIsAskedWithTheStatusNewsAndStillEndsTheJob) {
    Presentation* p = MakePresentation(30, 792, 612);
    g_saved_hooks = pres_ShellHooks();
    g_stop_hooks = g_saved_hooks ? *g_saved_hooks : PresShellHooks{};
    g_stop_hooks.stop_pressed = StopHook;
    static std::vector<std::string> order;
    order.clear();
    g_stop_hooks.status_text = [](const GlxChar*) {
        if (order.size() < 3) order.push_back("text");
    };
    PrnStatusHooks status{};
    status.progress = [](Presentation*, int percent) {
        if (order.size() < 3) order.push_back("progress " + std::to_string(percent));
    };
    status.transfer = [](Presentation*, int on) {
        if (order.size() < 3) order.push_back("transfer " + std::to_string(on));
    };
    prn_SetStatusHooks(&status);
    pres_SetShellHooks(&g_stop_hooks);
    g_stop_calls = 0;
    g_press_at = -1;
    std::string whole = ReadText(WriteJob(p, "whole.ps"));
    prn_SetStatusHooks(nullptr);
    ASSERT_NE(whole.find("%%Trailer"), std::string::npos);
    EXPECT_EQ(order, (std::vector<std::string>{"progress 0", "text", "transfer 1"}));
    // The start, each page (its loop and its status) and every 20000 bytes
    // of writing; the seconds of a slow machine add one each 3.
    const int asks_bound = 4 + 2 * 30 + int(whole.size() / 20000) + 30;
    EXPECT_LE(g_stop_calls, asks_bound) << "asked " << g_stop_calls << " times for " << whole.size() << " bytes";
    // Pressed halfway: the job ends there.
    g_stop_calls = 0;
    g_calls_after_press = 0;
    g_press_at = long(whole.size() / 2);
    int rc = 0;
    std::string stopped = ReadText(WriteJob(p, "halfway.ps", &rc));
    g_press_at = -1;
    pres_SetShellHooks(g_saved_hooks);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(stopped.find("%%Trailer"), std::string::npos);
    EXPECT_LT(Count(stopped, "%%Page: "), 30);
    EXPECT_LE(g_calls_after_press, 4) << "the first ask after the press ends the job (the page loop and the last status ask too)";
    EXPECT_STREQ(prn_Progress()->last_tag, "PRINT_STOP");
    pres_Destroy(p);
}

// Screen pictures made while a job runs: gradients' fill pictures and
// pictures turned under their objects' matrices (image objects' display
// images), counted through the services that make them.
int g_gradient_pictures = 0, g_turned_pictures = 0;
ObDisplayDeviceOps g_counting_device{};
ObRasterOps g_counting_raster{};
ObDisplayDeviceOps g_real_device{};
ObRasterOps g_real_raster{};
GlxImage* CountedGradient(const GradientFill* g, unsigned w, unsigned h) {
    g_gradient_pictures++;
    return g_real_device.gradient_image(g, w, h);
}
pmap* CountedTransform(const pmap* p, float a, float b, float c, float d, uint32_t options) {
    g_turned_pictures++;
    return g_real_raster.transform(p, a, b, c, d, options);
}

// A long job makes no screen pictures of the scenes it prints, and keeps
// no display records of objects no screen shows: the page writes
// gradients as bands and pictures from their own pixels (making and
// freeing a gradient's fill picture and a picture object's display image
// for every page was more than half of a print's time, and a job of a few
// hundred scenes once kept them, several times the job's size).  An
// object already on a screen keeps its own, and a second job writes the
// same bytes.
TEST(PrintJob, ALongJobKeepsNoPicturesOfScenesItPrinted) {
    Presentation* p = MakePresentation(12, 792, 612);
    auto kinds = [&](int k, DrawObject** gradient, DrawObject** picture) {
        Scene* s = pres_SceneByNumber(p, k);
        *gradient = *picture = nullptr;
        for (Ll2Node* n = s->drawing->objects->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (o->kind == OB_KIND_IMAGE) *picture = o;
            else if (RenderAttrs* a = nullptr; ob_GetAttr(o, AT_RENDER, &a, 0) == 0 && a &&
                                                a->fill_paint.kind == PAINT_GRAD)
                *gradient = o;
        }
        ASSERT_NE(*gradient, nullptr);
        ASSERT_NE(*picture, nullptr);
    };
    // Scene 1 is on a screen: its objects are displayed.
    DrawObject *shown_gradient, *shown_picture;
    kinds(1, &shown_gradient, &shown_picture);
    ASSERT_EQ(ob_UpdateDisplay(shown_gradient), 0);
    ASSERT_EQ(ob_UpdateDisplay(shown_picture), 0);
    void* shown_fill = ob_ShapeInfo(shown_gradient)->fill_rendering;
    ASSERT_NE(shown_fill, nullptr);
    g_real_device = *ob_DisplayDeviceOps();
    g_counting_device = g_real_device;
    g_counting_device.gradient_image = CountedGradient;
    g_real_raster = *ob_RasterOps();
    g_counting_raster = g_real_raster;
    g_counting_raster.transform = CountedTransform;
    ob_SetDisplayDeviceOps(&g_counting_device);
    ob_SetRasterOps(&g_counting_raster);
    g_gradient_pictures = g_turned_pictures = 0;
    std::string first = ReadText(WriteJob(p, "first.ps"));
    ob_SetRasterOps(&g_real_raster);
    ob_SetDisplayDeviceOps(&g_real_device);
    ASSERT_NE(first.find("%%Trailer"), std::string::npos);
    EXPECT_EQ(g_gradient_pictures, 0) << "gradient pictures made for the pages";
    EXPECT_EQ(g_turned_pictures, 0) << "display images made for the pages";
    for (int k = 2; k <= 12; k++) {
        SCOPED_TRACE(k);
        DrawObject *gradient, *picture;
        kinds(k, &gradient, &picture);
        EXPECT_EQ(ob_ShapeInfo(gradient), nullptr) << "the gradient kept a display record";
        EXPECT_EQ(ob_ShapeInfo(picture), nullptr) << "the picture's display image stayed";
    }
    EXPECT_EQ(ob_ShapeInfo(shown_gradient)->fill_rendering, shown_fill);
    EXPECT_NE(ob_ShapeInfo(shown_picture), nullptr);
    EXPECT_EQ(ReadText(WriteJob(p, "second.ps")), first);
    // The gradient of a printed scene still displays.
    DrawObject *gradient, *picture;
    kinds(5, &gradient, &picture);
    ASSERT_EQ(ob_UpdateDisplay(gradient), 0);
    EXPECT_EQ(ob_FillRenderingKind(ob_ShapeInfo(gradient)), SI_RENDER_IMAGE);
    pres_Destroy(p);
}

// A range that ends before it starts, or a job of no pages, never divides
// by zero: the job counts at least one page and shows percentages of 0 to
// 100 (under UBSan a division by zero ends the test).
TEST(PrintJob, BackwardRangesAndEmptyJobsNeverDivideByZero) {
    struct {
        int32_t first, last;
    } ranges[] = {{5, 3}, {1, 0}, {0, 0}, {7, 6}};
    for (auto& r : ranges) {
        prn_ProgressBegin(r.first, r.last);
        EXPECT_GE(prn_Progress()->pages, 1);
        prn_ProgressPage(r.first, 1);
        EXPECT_GE(prn_Progress()->percent, 0);
        EXPECT_LE(prn_Progress()->percent, 100);
        prn_ProgressEnd(0);
    }
    Presentation* p = MakePresentation(2, 792, 612, false);
    p->print->range_kind = 2;
    p->print->range_from = 5;
    p->print->range_to = 3;
    std::string ps = ReadText(WriteJob(p, "backward.ps"));
    EXPECT_NE(ps.find("%%Pages: 0\n"), std::string::npos);
    pres_Destroy(p);
}

// Printing to a file: created owner-only, relative names resolved against
// the document; a folder that cannot be written gives -3.
TEST(PrintJob, PrintToFileIsPrivateAndResolved) {
    Presentation* p = MakePresentation(1, 792, 612, false);
    std::string dir = kvt::ScratchDir("out");
    std::string path = dir + "/talk.ps";
    GlxChar* k = glx_StringFromNative(path.c_str());
    p->print->file_name = k;
    prn_PrintTarget = p;
    EXPECT_EQ(prn_PrintToFile(), 0);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(prn_OutputMode, 1);
    glx_StringFree(p->print->file_name);
    p->print->file_name = glx_StringFromNative("/proc/no/such/dir/x.ps");
    EXPECT_EQ(prn_PrintToFile(), -3);
    prn_PrintTarget = nullptr;
    pres_Destroy(p);
}
