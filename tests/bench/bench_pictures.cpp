// A picture-heavy presentation: KV_BENCH_SCENES (default 500) scenes,
// each with a title and a 24-bit picture of its own (KV_BENCH_PICTURE,
// default 512, wide, three quarters as high; smooth shading with a little
// noise, as a photograph) on the whole page.  Measured, each in processor
// time of the process (wall clock where threads work) and as best and
// median of KV_BENCH_RUNS runs (default 3; QPainter's side runs after
// ours in even runs and before them in odd ones):
//   save          writing the presentation (its stale thumbnails drawn
//                 first, the pictures coded as LZW Sun rasters), against
//                 `gzip -1` of the written file's bytes (processor time of
//                 the child);
//   open          reading the file back (the pictures are kept as their
//                 stored bytes, decoded when first wanted), and saving the
//                 opened presentation unchanged;
//   sorter        what the user waits for: the file opened in the
//                 program's main window (off-screen, 1000 x 800) with the
//                 sorter as the view, scrolled a screen at a time until
//                 every thumbnail was painted (wall clock, from the open
//                 command to the last screen); the file's own thumbnails
//                 are shown, so no scene is drawn (counted) and no picture
//                 decoded;
//   thumbnails    every scene's thumbnail of an opened presentation drawn
//                 anew (as after an edit, or for a file without them):
//                 with the pictures decoded ahead, and each drawn page
//                 reduced to its 256 colours, on the pool of threads
//                 (wall clock; the workers it used are printed), and on
//                 the caller's thread alone (the same bytes, checked),
//                 against QPainter doing the same work for each scene (the
//                 white page, the master's drawing, the already decoded
//                 picture scaled as the scene shows it, the frame, the reduction
//                 to 256 colours; KV_BENCH_DUMP=<folder> saves the first
//                 scene's thumbnail both ways), and against QPainter doing
//                 that work from coded pictures as ours starts from them:
//                 each picture's same 24-bit pixels LZW-coded in a TIFF
//                 file in memory, read by Qt's TIFF image reader (where Qt
//                 has none, PNG through QImage, and the run says so);
//                 our thumbnails are compared with QPainter's, pixel by
//                 pixel, and must agree;
//   memory        the process's resident size before the presentation is
//                 built, after it is first opened, and after its thumbnails
//                 are first drawn on the pool (before any picture is decoded
//                 for good or Qt's passes run), against the file's size.
// KV_BENCH_WORKERS=n gives the pool n workers (default: as the program
// chooses them).
// KV_BENCH_DIR chooses the scratch folder (default /tmp); the file is
// removed at the end, unless KV_BENCH_KEEP=1 (its name is printed: for
// bench_startup's KV_BENCH_FILE).
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <malloc.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_program.h"
#include "core/dbg.h"
#include "core/evt.h"
#include "document/ft_open.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "tests/bench/bench_side.h"
#include "tests/bench/bench_turns.h"
#include "views/sorter.h"
#include "editor/qve_view.h"
#include "../document/pres_corpus.h"

namespace {

int env_int(const char* name, int fallback) {
    const char* v = getenv(name);
    return v && atoi(v) > 0 ? atoi(v) : fallback;
}

double rss_mb() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double children_cpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

pmap* picture(int w, int h, unsigned seed) {
    pmap* p = pmap_create(w, h, 24, nullptr);
    std::mt19937 rng(seed);
    double a = (rng() % 100) * 0.001 + 0.01, b = (rng() % 100) * 0.001 + 0.01;
    for (int y = 0; y < h; y++) {
        uint8_t* row = pmap_RowPtr(p, y);
        for (int x = 0; x < w; x++) {
            int n = rng() % 4 == 0 ? int(rng() % 3) - 1 : 0;
            row[3 * x] = uint8_t(std::clamp(int(x * 255 / w) + n, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * a) * std::cos(y * b)) + n, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(int(y * 255 / h) + n, 0, 255));
        }
    }
    return p;
}

QImage to_qimage(const pmap* p) {
    QImage q(p->width, p->height, QImage::Format_RGB32);
    for (int y = 0; y < p->height; y++) {
        const uint8_t* s = pmap_RowPtr(p, y);
        auto* d = reinterpret_cast<uint32_t*>(q.scanLine(y));
        for (int x = 0; x < p->width; x++) d[x] = 0xFF000000u | uint32_t(s[3 * x]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x + 2];
    }
    return q;
}

// The picture's pixels coded as Qt reads them back: a TIFF file of its
// 24-bit rows, LZW-coded, or, where Qt reads no TIFF, a PNG file.
QByteArray coded_for_qt(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter w(&out, format);
    if (qstrcmp(format, "tiff") == 0) w.setCompression(1);   // LZW
    if (!w.write(picture.convertToFormat(QImage::Format_RGB888))) bytes.clear();
    return bytes;
}

double wall() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Scenes drawn into their thumbnails, one at a time or in runs.
long g_renders = 0;
PresImageHooks g_hooks{};
void counting_render(Presentation* p, Scene* s) {
    g_renders++;
    g_hooks.thumbnail_render(p, s);
}
void counting_renders(Presentation* p, Scene* const* scenes, int count) {
    g_renders += count;
    g_hooks.thumbnails_render(p, scenes, count);
}

// The file opened as the user opens it, with the sorter as the view, and
// scrolled a screen at a time until every thumbnail had its first paint;
// the presentation is closed after.  False when it did not open.
bool open_in_sorter(const std::string& path) {
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    GlxChar* name = glx_StringFromNative(path.c_str());
    int opened = ft_OpenDocument(name, 0, 0);
    glx_StringFree(name);
    Presentation* p = pres_Current();
    if (!opened || !p) return false;
    GlxDialog* w = app_DocDialog(app_ViewWindow(p, VIEW_KIND_SORTER));
    if (!w) {
        app_DocWindow(p, nullptr, VIEW_KIND_SORTER);
        app_ViewShow(p, VIEW_KIND_SORTER);
        w = app_DocDialog(app_ViewWindow(p, VIEW_KIND_SORTER));
    }
    if (!w) return false;
    GlxRect r = glx_RectMake(0, 0, 1000, 800);
    glx_WindowSetRect(&w->window, &r);
    glx_EventProcessPending();
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "S_DR");
    SorterState* st = srt_FindState(p);
    if (!area || !st) return false;
    for (int32_t pos = st->scroll_max; pos >= 0; pos -= area->rect.h) {
        srt_ScrollTo(p, pos);
        glx_ItemInvalidate(area);
        glx_EventProcessPending();
        if (pos == 0) break;
        if (pos - area->rect.h < 0) pos = area->rect.h;
    }
    app_DestroyPresentation(p);
    glx_EventProcessPending();
    return true;
}

// Every scene's thumbnail of an opened presentation drawn anew as one run
// on `workers` threads (0: none); the workers that ran.
int render_all(Presentation* q, int workers) {
    std::vector<Scene*> scenes;
    for (Ll2Node* n = q->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        pres_SceneThumbnailMarkStale(s);
        s->layer_flags |= SCENE_LAYER_MASTER;
        scenes.push_back(s);
    }
    int used = raster_RenderThumbnails(q, scenes.data(), int(scenes.size()), workers);
    for (Scene* s : scenes) s->layer_flags &= ~uint32_t(SCENE_THUMB_STALE);
    return used;
}

std::vector<uint32_t> thumbnail_bytes(Presentation* q) {
    std::vector<uint32_t> v;
    for (Ll2Node* n = q->scenes->head; n; n = n->next) {
        const GlxImage* t = static_cast<Scene*>(n->data)->thumbnail;
        for (int y = 0; t && y < t->height; y++)
            for (int x = 0; x < t->width; x++) v.push_back(glx_ImageGetPixel(t, x, y));
    }
    return v;
}

Presentation* read_file(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    Presentation* q = f ? pres_ReadFile(f, nullptr) : nullptr;
    if (f) fclose(f);
    if (!q) {
        fprintf(stderr, "read failed: %s\n", pres_LastError());
        exit(1);
    }
    return q;
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::record_load();
    const int scenes = env_int("KV_BENCH_SCENES", 500), pw = env_int("KV_BENCH_PICTURE", 512), ph = pw * 3 / 4;
    const int runs = bench::runs_wanted(3);
    const char* dir = getenv("KV_BENCH_DIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/kv-bench-pictures-" + std::to_string(getpid()) + ".kv";
    glx_UiStart();
    dbg_trace_off();
    dr_Init();
    bench::StartProgram();
    pres_SetCurrent(nullptr);
    const double rss_start = rss_mb();

    std::vector<QImage> references;
    // The same pictures coded for Qt's reader, and whether it gives their
    // pixels back.
    const char* qt_format = QImageReader::supportedImageFormats().contains("tiff") ? "tiff" : "png";
    std::vector<QByteArray> coded_references;
    int qt_coded_wrong = 0;
    corpus::SharedManager built = corpus::BuildShared(scenes, [&](Presentation* p, Scene* s, int i, ObjectManager* m) {
        corpus::Put(s->title, "Picture " + std::to_string(i + 1));
        pmap* pic = picture(pw, ph, unsigned(i) + 1);
        references.push_back(to_qimage(pic));
        coded_references.push_back(coded_for_qt(references.back(), qt_format));
        if (QImage::fromData(coded_references.back(), qt_format).convertToFormat(QImage::Format_RGB32) != references.back())
            qt_coded_wrong++;
        float origin[2] = {0, 0};
        float w = p->page.width > 0 ? p->page.width : 792, h = p->page.height > 0 ? p->page.height : 612;
        corpus::Add(s->drawing, ob_image_New(pic, origin, corpus::Box(0, 0, w, h), 0, nullptr, m));
    });
    pres_SetCurrent(built.p);
    for (Ll2Node* n = built.p->scenes->head; n; n = n->next) pres_SceneThumbnailMarkStale(static_cast<Scene*>(n->data));

    // Saving: the first write draws the stale thumbnails; later writes
    // code the pictures and write.
    long bytes = 0;
    bench::Runs save = bench::time_runs(runs, [&] {
        FILE* f = fopen(path.c_str(), "wb+");
        if (!f || pres_WriteFile(f, built.p, nullptr) != 0) {
            fprintf(stderr, "write failed: %s\n", pres_LastError());
            exit(1);
        }
        fflush(f);
        bytes = ftell(f);
        fclose(f);
    });
    bench::Runs gzip;
    const std::string command = "gzip -1 -c '" + path + "' > /dev/null";
    for (int i = 0; i < runs; i++) {
        double t0 = children_cpu();
        if (system(command.c_str()) != 0) break;
        gzip.t.push_back(children_cpu() - t0);
    }
    pres_SetCurrent(nullptr);
    corpus::DestroyShared(built);
    references.shrink_to_fit();
    coded_references.shrink_to_fit();
    malloc_trim(0);
    const double rss_built_freed = rss_mb();

    // QPainter doing each thumbnail's work: the white page, the master's
    // drawing (the corpus's small rounded square), the scene's (already
    // decoded) picture scaled as the scene shows it (a pixel a point, from
    // the page's top left), the grey frame, and the page reduced to 256
    // colours.
    // With `coded`, each picture is first read from its coded bytes.
    QImage qt_first;
    std::vector<QImage> qt_out(references.size());   // the last pass's thumbnails, to compare with ours
    auto qt_pass = [&](const Presentation* q, bool coded) {
        int tw = 0, th = 0;
        pres_ThumbnailSize(&q->page, &tw, &th);
        const float page_w = q->page.width > 0 ? q->page.width : 792, page_h = q->page.height > 0 ? q->page.height : 612;
        const double k = std::min(tw / page_w, th / page_h);
        for (size_t i = 0; i < references.size(); i++) {
            const QImage decoded = coded ? QImage::fromData(coded_references[i], qt_format) : QImage();
            const QImage& r = coded ? decoded : references[i];
            QImage page(tw, th, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter p(&page);
            p.scale(k, k);
            p.setPen(QPen(Qt::black, 1));
            p.drawRoundedRect(QRectF(0, 0, 10, 10), 2, 2);
            p.drawImage(QRectF(0, 0, r.width(), r.height()), r);
            p.resetTransform();
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(0, 0, tw - 1, th - 1);
            p.end();
            QImage t = page.convertToFormat(QImage::Format_Indexed8);
            if (qt_first.isNull()) qt_first = t;
            if (!coded) qt_out[i] = std::move(t);
        }
    };

    // Opening, then every thumbnail of the opened presentation drawn anew
    // (cold: the first drawing of each scene), on the pool, then alone,
    // then QPainter's same work: the three in turn in every run, each on
    // the wall clock and in processor time (of all the process's threads).
    Presentation* q = nullptr;
    bench::Runs open;
    double rss_open = 0, rss_thumbs = 0;
    bench::Runs thumbs, alone, pool_cpu, alone_cpu, qt_thumbs, qt_cpu, decoded_cpu, qt_coded, qt_coded_cpu, ready_cpu;
    int workers = 0;
    bool same = true;
    uint64_t digest = 0;
    // QPainter's two passes, timed; they run after ours in even runs and
    // before them in odd ones.
    auto qt_passes = [&] {
        static bool warm = false;
        if (!warm) {   // Qt's warm-up
            qt_pass(q, false);
            qt_pass(q, true);
            warm = true;
        }
        double t0 = wall(), c0 = bench::now();
        qt_pass(q, false);
        qt_thumbs.t.push_back(wall() - t0);
        qt_cpu.t.push_back(bench::now() - c0);
        t0 = wall();
        c0 = bench::now();
        qt_pass(q, true);
        qt_coded.t.push_back(wall() - t0);
        qt_coded_cpu.t.push_back(bench::now() - c0);
    };
    // Each run: the file read (timed as "open", QPainter's passes outside
    // it), then its thumbnails by the pool and by one thread, each in a
    // presentation of its own, the pool first in even runs and one thread
    // first in odd ones.
    for (int i = 0; i < runs; i++) {
        if (q) pres_Destroy(q);
        double t0 = bench::now();
        q = read_file(path);
        open.t.push_back(bench::now() - t0);
        if (i == 0) rss_open = rss_mb();   // before any decoded copy and Qt's passes
        if (i % 2 == 1) qt_passes();
        std::vector<uint32_t> pooled;
        auto by_pool = [&] {
            Presentation* p = read_file(path);
            pres_SetCurrent(p);
            double w0 = wall(), p0 = bench::now();
            workers = render_all(p, env_int("KV_BENCH_WORKERS", -1));
            thumbs.t.push_back(wall() - w0);
            pool_cpu.t.push_back(bench::now() - p0);
            if (i == 0) rss_thumbs = rss_mb();
            pooled = thumbnail_bytes(p);
            pres_SetCurrent(nullptr);
            pres_Destroy(p);
        };
        auto by_one = [&] {
            pres_SetCurrent(q);
            double w0 = wall(), p0 = bench::now();
            render_all(q, 0);
            alone.t.push_back(wall() - w0);
            alone_cpu.t.push_back(bench::now() - p0);
        };
        if (i % 2 == 0) by_pool(), by_one();
        else by_one(), by_pool();
        pres_SetCurrent(q);
        double c0 = 0;
        // The same work as QPainter's: the pictures already decoded (the
        // file's pictures are otherwise kept as their stored bytes), in a
        // copy of the presentation read for it.
        {
            Presentation* d = read_file(path);
            // Decoding every picture for good (the road of a picture shown
            // at its size), timed on its own: the LZW decoder's speed in
            // the run.
            c0 = bench::now();
            for (Ll2Node* n = d->scenes->head; n; n = n->next) {
                Vrect* v = static_cast<Scene*>(n->data)->drawing;
                for (Ll2Node* m = v && v->objects ? v->objects->head : nullptr; m; m = m->next) {
                    auto* o = static_cast<DrawObject*>(m->data);
                    if (o->kind == OB_KIND_IMAGE) pmap_Ready(static_cast<ImageKindData*>(o->kind_data)->picture);
                }
            }
            ready_cpu.t.push_back(bench::now() - c0);
            pres_SetCurrent(d);
            const int repeat = getenv("KV_BENCH_DECODED_ONLY") ? 20 : 1;   // for a profile of this part
            for (int k = 0; k < repeat; k++) {
                c0 = bench::now();
                render_all(d, 0);
                decoded_cpu.t.push_back(bench::now() - c0);
            }
            pres_SetCurrent(q);
            pres_Destroy(d);
        }
        if (i % 2 == 0) qt_passes();
        same = same && thumbnail_bytes(q) == pooled;
        digest = 1469598103934665603ull;
        for (uint32_t v : pooled) digest = (digest ^ v) * 1099511628211ull;
        pres_SetCurrent(nullptr);
    }
    // Our thumbnails (drawn anew alone in the last run) against QPainter's
    // of the same scenes.
    bench::Diff thumbs_diff{0, 0, 0};
    int compared = 0;
    {
        size_t i = 0;
        for (Ll2Node* n = q->scenes->head; n && i < qt_out.size(); n = n->next, i++) {
            const GlxImage* mine = static_cast<Scene*>(n->data)->thumbnail;
            if (!mine || qt_out[i].isNull() || mine->width != qt_out[i].width() || mine->height != qt_out[i].height())
                continue;
            // The colours the thumbnail's pixels show (its rows from the bottom).
            bench::Rgb ours{mine->width, mine->height, std::vector<uint32_t>(size_t(mine->width) * size_t(mine->height))};
            for (int y = 0; y < ours.h; y++)
                for (int x = 0; x < ours.w; x++)
                    ours.px[size_t(y) * size_t(ours.w) + size_t(x)] = glx_ImagePixelRGB(mine, x, ours.h - 1 - y) & 0xFFFFFF;
            const bench::Diff d = bench::compare(ours, bench::rgb_of(qt_out[i]));
            thumbs_diff.mean += d.mean;
            thumbs_diff.differing += d.differing;
            thumbs_diff.far += d.far;
            compared++;
        }
        if (compared) {
            thumbs_diff.mean /= compared;
            thumbs_diff.differing /= compared;
            thumbs_diff.far /= compared;
        }
    }
    const bool thumbs_agree = compared == int(qt_out.size()) && thumbs_diff.far < 0.02;
    // What the user waits for: the file opened in the program, the sorter
    // painted screen by screen with the file's thumbnails.
    g_hooks = *pres_ImageHooks();
    PresImageHooks hooks = g_hooks;
    hooks.thumbnail_render = counting_render;
    if (hooks.thumbnails_render) hooks.thumbnails_render = counting_renders;
    pres_SetImageHooks(&hooks);
    bench::Runs sorter;
    for (int i = 0; i < runs; i++) {
        double t0 = wall();
        if (!open_in_sorter(path)) {
            fprintf(stderr, "the program did not open the file in the sorter\n");
            return 1;
        }
        sorter.t.push_back(wall() - t0);
    }
    pres_SetImageHooks(&g_hooks);
    // Saving the opened presentation as it is: its pictures go out as the
    // bytes they were read from (the thumbnails just drawn are coded).
    const std::string again = path + ".again";
    bench::Runs resave = bench::time_runs(runs, [&] {
        FILE* f = fopen(again.c_str(), "wb");
        if (!f || pres_WriteFile(f, q, nullptr) != 0) {
            fprintf(stderr, "write failed: %s\n", pres_LastError());
            exit(1);
        }
        fclose(f);
    });
    remove(again.c_str());
    int tw = 0, th = 0;
    pres_ThumbnailSize(&q->page, &tw, &th);
    if (const char* dump = getenv("KV_BENCH_DUMP")) {
        // The first scene's thumbnail both ways, to compare by eye.
        qt_first.save((std::string(dump) + "/thumbnail-qt.png").c_str());
        const GlxImage* mine = static_cast<Scene*>(q->scenes->head->data)->thumbnail;
        if (mine) glx_ImageSaveFile(mine, (std::string(dump) + "/thumbnail-ours.png").c_str());
    }
    pres_Destroy(q);
    if (getenv("KV_BENCH_KEEP") && atoi(getenv("KV_BENCH_KEEP")) == 1) printf("file kept: %s\n", path.c_str());
    else remove(path.c_str());

    const double mb = double(bytes) / 1048576.0;
    printf("%d scenes, pictures %d x %d x 24 bits, file %.1f MB, %d runs, thumbnails %d x %d, "
           "%u hardware threads, pool of %d workers\n",
           scenes, pw, ph, mb, runs, tw, th, std::thread::hardware_concurrency(), workers);
    bench::print_header("ms");
    bench::print_row("save / gzip -1 of the file", save, gzip);
    bench::print_row("thumbnails pool / in Qt (wall clock)", thumbs, qt_thumbs);
    bench::print_row("thumbnails alone / in Qt (wall clock)", alone, qt_thumbs);
    bench::print_row("thumbnails pool / in Qt (processor time)", pool_cpu, qt_cpu);
    bench::print_row("thumbnails alone / in Qt (processor time)", alone_cpu, qt_cpu);
    bench::print_row("alone, pictures decoded / in Qt (processor time)", decoded_cpu, qt_cpu);
    const double rows_mb = double(pw) * 3 * ph / 1e6;
    printf("every picture decoded for good (processor time): %.2f ms a picture median, %.0f MB/s of rows; the "
           "redraw alone less the redraw with the pictures decoded: %.2f ms a scene, %.0f MB/s\n",
           ready_cpu.median() * 1e3 / scenes, rows_mb * scenes / ready_cpu.median(),
           (alone_cpu.median() - decoded_cpu.median()) * 1e3 / scenes,
           rows_mb * scenes / std::max(1e-9, alone_cpu.median() - decoded_cpu.median()));
    printf("Qt from coded pictures: %s (%s), %.0f kB a picture, %d of %d pictures read back with other pixels\n",
           qt_format, strcmp(qt_format, "tiff") == 0 ? "LZW" : "no TIFF reader in Qt here: deflate",
           coded_references.empty() ? 0.0 : double(coded_references[0].size()) / 1024, qt_coded_wrong,
           int(coded_references.size()));
    bench::print_row("pool / in Qt from coded (wall clock)", thumbs, qt_coded);
    bench::print_row("alone / in Qt from coded (processor time)", alone_cpu, qt_coded_cpu);
    printf("thumbnails (wall clock) on the pool: %.2f of the time alone (medians), processor time of all threads "
           "%.1f ms median; the same bytes: %s (FNV-1a of their pixels %016llx, to compare builds)\n",
           thumbs.median() / alone.median(), pool_cpu.median() * 1e3, same ? "yes" : "NO", (unsigned long long)digest);
    printf("our thumbnails against QPainter's, %d of %zu scenes compared: mean difference per channel %.2f, "
           "%.1f%% of pixels differ, %.2f%% a different colour: %s\n",
           compared, qt_out.size(), thumbs_diff.mean, thumbs_diff.differing * 100, thumbs_diff.far * 100,
           thumbs_agree ? "they agree" : "THEY DO NOT AGREE");
    printf("open: %.1f ms best, %.1f median\n", open.best() * 1e3, open.median() * 1e3);
    printf("open in the program and every thumbnail shown in the sorter: %.1f ms best, %.1f median "
           "(goal: under 1,000); scenes drawn for it: %ld\n",
           sorter.best() * 1e3, sorter.median() * 1e3, g_renders);
    printf("saving the opened presentation unchanged: %.1f ms best, %.1f median (%.0f MB/s)\n", resave.best() * 1e3,
           resave.median() * 1e3, mb / resave.best());
    printf("open + thumbnails drawn anew: pool %.0f ms, alone %.0f ms\n", (open.best() + thumbs.best()) * 1e3,
           (open.best() + alone.best()) * 1e3);
    printf("save: %.1f MB/s; gzip -1: %.1f MB/s\n", mb / save.best(), mb / gzip.best());
    // The opened presentation's share: from after the built one (and the
    // Qt references, still held) to after the thumbnails.
    printf("resident MB: at start %.0f, after the built one was freed %.0f, opened %.0f, with thumbnails %.0f; "
           "the opened presentation holds %.2f times the file (goal: at most 2)\n",
           rss_start, rss_built_freed, rss_open, rss_thumbs, (rss_thumbs - rss_built_freed) / mb);
    return thumbs_agree && same ? 0 : 1;
}
