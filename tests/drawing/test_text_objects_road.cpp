// Scenes of text objects and bullet charts displayed on a drawing device:
// every view sets the object's frame and its own frame as clips, which the
// raster port keeps as boxes and sets on the painter as rectangles.
// Differential: a table of scenes (families, sizes, styles, colours,
// frames that cut lines and words, bullet charts, zoomed, shifted and
// turned views, fractional places) drawn with the clips as the port took
// them before (each box set as its path, a clip rectangle by the road of
// several) gives exactly the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_ui_internal.h"
#include "raster/raster.h"
#include "text/font_driver.h"
#include "text/txt_record.h"
#include "dr_test.h"

namespace {

constexpr int W = 420, H = 300;

PathRecord* Rect(float x, float y, float w, float h) {
    float r[4] = {x, y, x + w, y + h};
    return path_NewRect(r);
}

FontFace* Face(const char* name) {
    GlxChar* n = glx_StringFromNative(name);
    FontFace* f = font_FindFace(n);
    glx_StringFree(n);
    return f;
}

struct Scene {
    const char* name;
    float view[6];         // scene space (y down) to the device
    float cut;             // frames this much lower than their text needs (lines cut)
    const char* family;
    uint32_t size;
};

const Scene kScenes[] = {
    {"upright", {1, 0, 0, -1, 0, H}, 0, "Arial", 14},
    {"lines cut by the frame", {1, 0, 0, -1, 0, H}, 9.5f, "Times New Roman", 18},
    {"fractional places", {1, 0, 0, -1, 0.37f, H - 0.61f}, 4.25f, "Arial", 11},
    {"zoomed", {1.37f, 0, 0, -1.37f, -13.2f, H + 7.7f}, 6, "DejaVu Sans", 12},
    {"reduced", {0.62f, 0, 0, -0.62f, 21.5f, H - 30.25f}, 3, "Courier New", 16},
    {"stretched", {1.5f, 0, 0, -0.8f, -40, H - 20}, 5, "Arial", 13},
    {"turned a quarter", {0, -1, -1, 0, W - 10, H - 20}, 7, "Arial", 12},
};

const char* const kWords[] = {"Quarterly", "figures", "AVAWAT", "gjpqy", "\xc3\x85ngstr\xc3\xb6m", "2026", "to",
                              "fj\xc3\xb6rd", "results", "of", "the", "year"};

std::string Words(int seed, int count) {
    std::string s;
    for (int i = 0; i < count; i++) {
        if (i) s += ' ';
        s += kWords[(seed * 5 + i * 7) % int(std::size(kWords))];
    }
    return s;
}

// The scene's objects: text objects in frames of several sizes (some cut
// through their lines), with runs of other sizes, styles and colours, and
// bullet charts of three bullets.
std::vector<DrawObject*> Objects(const Scene& sc) {
    std::vector<DrawObject*> objects;
    for (int i = 0; i < 12; i++) {
        float x = 8.5f + float(i % 3) * 135.25f, y = 6.75f + float(i / 3) * 72.5f;
        float origin[2] = {x, y};
        if (i % 4 == 3) {
            SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
            auto* bullets = static_cast<Ll2List*>(c->content);
            while (bullets->count < 3) ll2_append(bullets, pres_BulletNew(0));
            int k = 0;
            for (Ll2Node* n = bullets->head; n; n = n->next, k++) {
                TextRecord* t = static_cast<Bullet*>(n->data)->text;
                std::u16string u = glx_StringFromStd(Words(i + k, 2 + k));
                txt_InsertString(t, 0, u.c_str(), 0, 2);
                txt_SetSize(t, sc.size - 2 + uint32_t(k), 0, t->length, 2);
            }
            objects.push_back(ob_bch_New(c, origin, Rect(x, y, 124, 64 - sc.cut), nullptr, nullptr));
            continue;
        }
        TextRecord* t = txt_New();
        std::u16string u = glx_StringFromStd(Words(i, 4 + i % 5));
        txt_InsertString(t, 0, u.c_str(), 0, 2);
        txt_SetFace(t, Face(sc.family), 0, t->length, 2);
        txt_SetSize(t, sc.size, 0, t->length, 2);
        ColorValue c{};
        clr_SetRGB(&c, (i * 70) % 256, (i * 30) % 200, 255 - (i * 50) % 256);
        txt_SetColor(t, &c, 2, 9, 2);
        txt_SetStyle(t, uint32_t(1 + i % 3), 5 + i % 4, 6, 2);
        txt_SetSize(t, sc.size + 6, 12, 4, 2);
        objects.push_back(ob_doc_New(t, origin, Rect(x, y, 120 + float(i % 2) * 7.5f, 60 - sc.cut), nullptr, nullptr));
    }
    for (DrawObject* o : objects) ob_UpdateDisplay(o);
    return objects;
}

// The scene's pixels (the device owns its image).
std::vector<uint32_t> Draw(const Scene& sc, const std::vector<DrawObject*>& objects, bool clips_as_paths) {
    GlxImage* image = glx_ImageCreate(W, H, 24);
    glx_ImageFill(image, 0xFFFFFF);
    DrawDevice* dev = dev_NewOnImage(image, W, H, 24);
    dev_SetCurrent(dev);
    dev_SetMatrix(sc.view);
    bool was = glx__ClipsAsPaths(clips_as_paths);
    for (DrawObject* o : objects) EXPECT_EQ(ob_Draw(o, 0), 0) << sc.name;
    glx_DrawFlush();
    glx__ClipsAsPaths(was);
    std::vector<uint32_t> px;
    px.reserve(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) px.push_back(glx_ImagePixelRGB(image, x, y));
    dev_SetCurrent(nullptr);
    dev_Destroy(dev);
    return px;
}

TEST(TextObjectsRoad, ClipsAsRectanglesDrawWhatClipsAsPathsDraw) {
    glx_UiStart();
    dr_TestInit();
    raster_Init();
    for (const Scene& sc : kScenes) {
        std::vector<DrawObject*> objects = Objects(sc);
        std::vector<uint32_t> now = Draw(sc, objects, false), before = Draw(sc, objects, true);
        // Again on the same objects: what the views keep from one drawing
        // to the next changes nothing.
        std::vector<uint32_t> again = Draw(sc, objects, false);
        long differ = 0, differ_again = 0, ink = 0;
        for (size_t i = 0; i < now.size(); i++) {
            differ += now[i] != before[i];
            differ_again += now[i] != again[i];
            ink += now[i] != 0xFFFFFF;
        }
        EXPECT_EQ(differ, 0) << sc.name;
        EXPECT_EQ(differ_again, 0) << sc.name;
        EXPECT_GT(ink, 4000) << sc.name;
        for (DrawObject* o : objects) ob_Destroy(o);
    }
}

}  // namespace
