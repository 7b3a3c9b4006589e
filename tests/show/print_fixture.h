// print_fixture.h - presentations for the printing and publishing tests:
// scenes with coloured rectangles, gradients, texts and pictures on a
// page of a chosen size; Ghostscript renders of PostScript files and the
// screen's renders of scenes, compared on a grid of page points.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/kv_test.h"
#include "core/ll2.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_string.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "text/txt_record.h"

namespace showtest {

inline void StartOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    raster_Init();
    ASSERT_EQ(qve_system_init(), 0);
}

inline std::u16string U(const std::string& s) {
    GlxChar* k = glx_StringFromNative(s.c_str());
    std::u16string out = k;
    glx_StringFree(k);
    return out;
}

inline ColorValue Rgb(int r, int g, int b) {
    ColorValue c{};
    clr_SetRGB(&c, uint8_t(r), uint8_t(g), uint8_t(b));
    return c;
}

// Takes every object out of a scene's drawing and destroys it.
inline void ClearDrawing(Scene* s) {
    while (s->drawing && s->drawing->objects && s->drawing->objects->head) {
        auto* o = static_cast<DrawObject*>(s->drawing->objects->head->data);
        ve_RemoveObject(s->drawing, o, 0);
        ob_Destroy(o);
    }
}

inline PageLayout* PageOf(Presentation* p) {
    return p->style && p->style->sheet && p->style->sheet->page ? p->style->sheet->page : &p->page;
}

// A rectangle of solid colour without an outline.
inline DrawObject* AddRect(Scene* s, float x0, float y0, float x1, float y1, ColorValue c) {
    float r[4] = {x0, y0, x1, y1};
    DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, int(AT_LINE_KIND), int(PAINT_HOLLOW),
                0);
    ve_InsertObjectBefore(s->drawing, nullptr, o);
    return o;
}

inline DrawObject* AddGradient(Scene* s, float x0, float y0, float x1, float y1) {
    DrawObject* o = AddRect(s, x0, y0, x1, y1, Rgb(0, 0, 0));
    ColorValue a = Rgb(255, 255, 255), b = Rgb(0, 0, 255);
    GradientFill* g = rdr_GradientNew(0, 16, 0, &a, &b);
    ob_SetAttrs(o, int(AT_GRAD_FILL), g, 0);
    rdr_GradientFree(g);
    return o;
}

inline PathRecord* Box(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(8);
    path_AddElement(p, PATH_MOVETO, x0, y0);
    path_AddElement(p, PATH_LINETO, x1, y0);
    path_AddElement(p, PATH_LINETO, x1, y1);
    path_AddElement(p, PATH_LINETO, x0, y1);
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

inline DrawObject* AddText(Scene* s, float x, float y, float w, float h, const std::string& text, uint32_t size = 24,
                           uint32_t style = 0) {
    TextRecord* t = txt_New();
    std::u16string u = U(text);
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    if (size) txt_SetSize(t, size, 0, t->length, 0);
    if (style) txt_SetStyle(t, style, 0, t->length, 0);
    float corner[2] = {x, y};
    DrawObject* o = ob_doc_New(t, corner, Box(x, y, x + w, y + h), s->drawing->attrs, s->drawing->obm);
    ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
    ve_InsertObjectBefore(s->drawing, nullptr, o);
    return o;
}

// A picture: its top half yellow on the left and green on the right, its
// bottom half magenta.
// The picture has a pixel a point, so that it stands at the same size on
// screen and on paper.
inline DrawObject* AddPicture(Scene* s, float x, float y, float size) {
    int n = int(size);
    pmap* pic = pmap_create(n, n, 24, nullptr);
    for (int yy = 0; yy < n; yy++)
        for (int xx = 0; xx < n; xx++)
            pmap_SetPixel(pic, xx, yy, yy >= n / 2 ? 0xFF00FF : xx < n / 2 ? 0xFFFF00 : 0x00FF00);
    float origin[2] = {x, y};
    DrawObject* o = ob_image_New(pic, origin, Box(x, y, x + float(n), y + float(n)), 0, s->drawing->attrs,
                                 s->drawing->obm);
    ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), 0);
    ve_InsertObjectBefore(s->drawing, nullptr, o);
    return o;
}

// The colour of scene k: distinct for every scene.
inline ColorValue SceneColour(int k) { return Rgb((k * 70) % 256, (255 - k * 40) % 256, (k * 120 + 40) % 256); }

// A presentation of n scenes on a page of w x h points.  Each scene holds
// a rectangle of its own colour, a gradient, a text (with parentheses and
// an accent) and a picture, placed relative to the page.
inline Presentation* MakePresentation(int n, float w, float h, bool text = true) {
    StartOnce();
    Presentation* p = pres_New();
    PageLayout* pg = PageOf(p);
    *pg = PageLayout{w, h, 9, 9, 9, 9};
    p->page = *pg;
    for (int i = 0; i < n; i++) {
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, i + 1, 0);
        EXPECT_EQ(qve_EnsureSceneDrawing(p, s), 0);
        // The placeholder texts stay out of these pages.
        ClearDrawing(s);
        AddRect(s, w * 0.08f, h * 0.1f, w * 0.45f, h * 0.45f, SceneColour(i + 1));
        AddGradient(s, w * 0.55f, h * 0.1f, w * 0.92f, h * 0.45f);
        AddPicture(s, w * 0.1f, h * 0.55f, std::min(w, h) * 0.3f);
        if (text) AddText(s, w * 0.5f, h * 0.6f, w * 0.45f, h * 0.2f, "Caf\xC3\xA9 (draft) \\ ok");
    }
    p->current_scene = pres_SceneByNumber(p, 1);
    pres_ClearModified(p);
    return p;
}

// ---- pictures ------------------------------------------------------------------------
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    unsigned at(int x, int y) const {   // y from the top
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFF;
        size_t k = (size_t(y) * size_t(w) + size_t(x)) * 3;
        return unsigned(rgb[k]) << 16 | unsigned(rgb[k + 1]) << 8 | rgb[k + 2];
    }
};

inline bool ReadPpm(const std::string& path, Picture* out) {
    std::ifstream f(path, std::ios::binary);
    // Header words, skipping comment lines.
    auto word = [&](std::string* w) {
        for (;;) {
            if (!(f >> *w)) return false;
            if ((*w)[0] != '#') return true;
            std::string rest;
            std::getline(f, rest);
        }
    };
    std::string magic, ws, hs, ms;
    if (!word(&magic) || !word(&ws) || !word(&hs) || !word(&ms) || magic != "P6" || ms != "255") return false;
    out->w = std::atoi(ws.c_str());
    out->h = std::atoi(hs.c_str());
    f.get();
    out->rgb.resize(size_t(out->w) * size_t(out->h) * 3);
    f.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
    return bool(f);
}

// Runs Ghostscript over a file: one picture a page at the resolution, and
// everything it said.
inline std::vector<Picture> GsRender(const std::string& ps, int dpi, std::string* log) {
    std::string base = ps + ".page";
    std::string cmd = "gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                      " -sOutputFile=" + base + "%d.ppm " + ps + " 2>&1";
    int rc = kvt::RunCommand(cmd, log);
    std::vector<Picture> pages;
    if (rc != 0) {
        *log += "\n(Ghostscript's status " + std::to_string(rc) + ")";
        return pages;
    }
    for (int k = 1;; k++) {
        Picture pic;
        std::string path = base + std::to_string(k) + ".ppm";
        if (!ReadPpm(path, &pic)) break;
        std::remove(path.c_str());
        pages.push_back(pic);
    }
    return pages;
}

// The screen's picture of a scene, the page filling it at the scale.
inline Picture ScreenRender(Presentation* p, Scene* s, double scale) {
    PageLayout* pg = PageOf(p);
    int w = int(pg->width * scale + 0.5), h = int(pg->height * scale + 0.5);
    GlxImage* img = glx_ImageCreate(w, h, 24);
    glx_ImageFill(img, 0xFFFFFF);
    EXPECT_EQ(ob_DrawSceneImage(p, s, img), 0);
    Picture out;
    out.w = w;
    out.h = h;
    out.rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned v = glx_ImagePixelRGB(img, x, h - 1 - y) & 0xFFFFFF;
            size_t k = (size_t(y) * size_t(w) + size_t(x)) * 3;
            out.rgb[k] = uint8_t(v >> 16);
            out.rgb[k + 1] = uint8_t(v >> 8);
            out.rgb[k + 2] = uint8_t(v);
        }
    glx_ImageDestroy(img);
    return out;
}

inline int ChannelDiff(unsigned a, unsigned b) {
    int d = 0;
    for (int s = 0; s <= 16; s += 8) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

}  // namespace showtest
