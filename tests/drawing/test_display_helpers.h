// Helpers shared by the display tests: objects and looks built up by a
// test, off-screen devices, PostScript output and its rendering through
// Ghostscript.
#pragma once
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_text_display.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "dr_test.h"

namespace display_test {


// Tests call this first. dr_TestInit runs at each call, while the static flag lets raster_Init run
// just once per process.
inline void init() {
    dr_TestInit();
    static bool raster = false;
    if (!raster) {
        raster_Init();
        raster = true;
    }
}

// The first pair becomes the move and each later pair a line, so xy needs at least one pair and an
// even count; nothing here checks that. The new path belongs to the caller.
inline PathRecord* poly(std::initializer_list<float> xy, bool closed) {
    PathRecord* p = path_New(8);
    auto it = xy.begin();
    float x = *it++, y = *it++;
    path_AddElement(p, PATH_MOVETO, x, y);
    while (it != xy.end()) {
        x = *it++;
        y = *it++;
        path_AddElement(p, PATH_LINETO, x, y);
    }
    if (closed) path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

inline ColorValue rgb(unsigned r, unsigned g, unsigned b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

// Render attributes built up by a test and given to an object.
struct Look {
    RenderAttrs* a = rdr_New();
    ~Look() { rdr_Free(a); }
    Look& fill(ColorValue c) {
        // The old paint is freed while its kind still tells which union member is in use; only
        // then are kind and colour overwritten.
        rdr_PaintFree(&a->fill_paint);
        a->fill_paint.kind = PAINT_SOLID;
        a->fill_paint.u.color = c;
        return *this;
    }
    Look& line(ColorValue c, float w) {
        rdr_PaintFree(&a->line_paint);
        a->line_paint.kind = PAINT_SOLID;
        a->line_paint.u.color = c;
        a->line_width = w;
        return *this;
    }
    Look& hollow_line() {
        rdr_PaintFree(&a->line_paint);
        a->line_paint.kind = PAINT_HOLLOW;
        return *this;
    }
    Look& arrows(int flags) {
        // A triangle with its tip at the origin and its base at x = 8, from y = 4 to y = -4.
        PathRecord* shape = poly({0, 0, 8, 4, 8, -4}, true);
        rdr_SetArrowPath(a, shape);
        path_Free(shape);
        a->arrow_flags = flags;
        return *this;
    }
    Look& shadow(int dx, int dy, ColorValue c) {
        a->shadow_on = 1;
        // A negative offset wraps modulo 2^32: -3 is stored as 0xFFFFFFFD.
        a->shadow.dx = uint32_t(dx);
        a->shadow.dy = uint32_t(dy);
        a->shadow.color = c;
        return *this;
    }
    // ASSERT_EQ needs a void function, so this ends the chain. A failure leaves only this method,
    // and the calling test runs on.
    void apply(DrawObject* o) { ASSERT_EQ(ob_SetAttrs(o, AT_RENDER, a, AT_END), 0); }
};

// Without a job, or with one that has no writer, the output is collected in the returned string. A
// job with its own writer keeps it, and the string comes back empty.
inline std::string ps_of(DrawObject* o, PsJob* job = nullptr) {
    std::string out;
    PsJob own;
    auto w = [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    };
    if (!job) {
        ob_PsJobInit(&own, w, &out);
        job = &own;
    } else if (!job->write) {
        job->write = w;
        job->data = &out;
    }
    EXPECT_EQ(ob_WritePs(job, o), 0);
    return out;
}

// Runs a page through Ghostscript; the image, or a null image with the
// interpreter's complaint in *log.
inline QImage gs_render(const std::string& body, int w, int h, std::string* log) {
    std::string dir = testing::TempDir();
    std::string ps = dir + "/kv_display.ps", png = dir + "/kv_display.png";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // Ghostscript opens it.
    std::ofstream(ps) << "%!PS\n" << ob_PsPrologText() << body << "\nshowpage\n";
    // A picture left by an earlier call must not pass for this run's result.
    std::remove(png.c_str());
    // At 72 dpi one point is one pixel, so w and h serve as both. Joining stderr to stdout brings
    // error messages into the log.
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g" + std::to_string(w) + "x" +
                      std::to_string(h) + " -sOutputFile=" + png + " " + ps + " 2>&1";
    std::string out;
    int rc = kvt::RunCommand(cmd, &out);
    *log = out;
    // Output containing "Error" counts as failure even when the exit code is 0.
    if (rc != 0 || out.find("Error") != std::string::npos) return QImage();
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The colour at page point (x, y), y up.
inline QRgb at(const QImage& img, int x, int y) { return img.pixel(x, img.height() - 1 - y) & 0xffffff; }

// An off-screen device of w x h pixels on white, made current.
struct Screen {
    DrawDevice* dev = nullptr;
    GlxImage* img = nullptr;
    Screen(int w, int h) {
        img = glx_ImageCreate(w, h, 24);
        glx_ImageFill(img, 0xFFFFFF);
        dev = dev_NewOnImage(img, w, h, 24);
        dev_SetCurrent(dev);
    }
    ~Screen() {
        // The device stops being current before it is destroyed, so no later drawing can reach it
        // through the current device.
        dev_SetCurrent(nullptr);
        dev_Destroy(dev);
    }
    QRgb at(int x, int y) const { return glx_ImagePixelRGB(img, x, y) & 0xffffff; }
};

inline int channel_diff(QRgb a, QRgb b) {
    // The largest single difference counts, not the sum: 0x102030 against 0x102840 gives 0, 8 and
    // 16, hence 16.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}


}  // namespace display_test
using namespace display_test;
