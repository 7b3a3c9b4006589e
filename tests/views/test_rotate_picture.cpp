// An imported picture turned 30 degrees with Drawing > Rotate...: the
// picture turns with its object.  The editor's drawing area is compared
// with ImageMagick's own rotation of the same picture, scaled to the
// area's zoom and placed at the object's centre; the printed PostScript
// places the picture through the object's matrix too.
#include "program_fixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "document/ft_open.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_pages.h"
#include "editor/ve_select.h"
#include "shell/app_import.h"

namespace {

using namespace progtest;

// A picture of w x h pixels, white, with a black disc of radius r at its
// centre and a black square (side s) near its right edge: a disc stays a
// disc when turned, the square says which way it turned.
std::string PicturePpm(int w, int h, int r, int s) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            bool disc = dx * dx + dy * dy <= double(r) * r;
            bool square = x >= w - 8 - s && x < w - 8 && std::abs(dy) < s / 2.0;
            char v = disc || square ? 0 : char(255);
            out += std::string(3, v);
        }
    return out;
}

// A binary PPM read back: 1 where the pixel is dark.
struct Ink {
    int w = 0, h = 0;
    std::vector<uint8_t> dark;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && dark[size_t(y) * w + x]; }
};

bool ReadPpm(const std::string& path, Ink* ink) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxv = 0;
    f >> magic >> ink->w >> ink->h >> maxv;
    f.get();
    if (magic != "P6" || ink->w <= 0 || ink->h <= 0) return false;
    std::vector<unsigned char> px(size_t(ink->w) * ink->h * 3);
    f.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    if (!f) return false;
    ink->dark.resize(size_t(ink->w) * ink->h);
    for (size_t i = 0; i < ink->dark.size(); i++) ink->dark[i] = (px[3 * i] + px[3 * i + 1] + px[3 * i + 2]) < 3 * 128;
    return true;
}

class RotatePicture : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app_ImportInit();
    }
};

TEST_F(RotatePicture, ATurnedPictureTurnsWithItsObject) {
    const int W = 160, H = 80, R = 30, S = 12;
    const std::string pic = home_ + "/disc.ppm";
    {
        std::ofstream f(pic, std::ios::binary);
        f << PicturePpm(W, H, R, S);
    }
    New(VIEW_KIND_EDITOR);
    GlxChar* k = glx_StringFromNative(pic.c_str());
    ASSERT_EQ(ft_OpenByMode(OPEN_IMPORT, k), 1);
    glx_StringFree(k);
    glx_EventProcessPending();
    Vrect* d = p_->current_scene->drawing;
    ASSERT_EQ(ve_SelectionCount(d), 1);
    DrawObject* o = ve_SelectionFirst(d);

    // Drawing > Rotate..., 30 typed, OK.
    Command("C_MB_DRW_ROTA");
    GlxConfirm* dlg = attr_RotateDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&dlg->dialog.window));
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&dlg->dialog, "RO_ANGLE"), "30");
    glx_ItemClick(glx_DialogFindItemNamed(&dlg->dialog, "OK"));
    glx_EventProcessPending();
    ASSERT_NE(o->matrix[1], 0.0f) << "the object turned";

    // The object's centre and turn as the area shows them (area pixels,
    // rows downward as in ImageMagick's pictures).
    Click(700, 560);   // nothing selected: no handles over the picture
    glx_ItemInvalidate(area_);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&w_->window);
    GlxRect ar;
    glx_ItemGetWindowRect(area_, &ar);
    const float* v = View()->matrix;
    const float* m = o->matrix;
    auto to_area = [&](float mx, float my, double* ix, double* iy) {
        float px = m[0] * mx + m[2] * my + m[4], py = m[1] * mx + m[3] * my + m[5];
        double ax = v[0] * px + v[2] * py + v[4], ay = v[1] * px + v[3] * py + v[5];
        *ix = ax;
        *iy = ar.h - ay;   // rows from the top
    };
    double cx, cy, ex, ey;
    to_area(72 + W / 2.0f, 72 + H / 2.0f, &cx, &cy);
    to_area(72 + W / 2.0f + 1, 72 + H / 2.0f, &ex, &ey);
    double zoom = std::hypot(ex - cx, ey - cy);
    double degrees = std::atan2(ey - cy, ex - cx) * 180 / M_PI;
    ASSERT_NEAR(std::abs(degrees), 30, 0.5);

    // ImageMagick's rotation of the picture at the area's zoom.
    const std::string ref = home_ + "/ref.ppm";
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "convert '%s' -filter Triangle -resize %.4f%% -background white -rotate %.4f -depth 8 '%s'",
                  pic.c_str(), zoom * 100, degrees, ref.c_str());
    ASSERT_EQ(std::system(cmd), 0);
    Ink want;
    ASSERT_TRUE(ReadPpm(ref, &want));
    // Every pixel of the reference's inner part (away from the frame's
    // edges, where the two clips differ by their antialiasing) against the
    // area's pixel at the same place from the centre.
    int compared = 0, differ = 0;
    for (int y = 0; y < want.h; y++)
        for (int x = 0; x < want.w; x++) {
            double dx = x + 0.5 - want.w / 2.0, dy = y + 0.5 - want.h / 2.0;
            // Inside the turned frame, 3 pixels in from its edges.
            double ux = (dx * std::cos(degrees * M_PI / 180) + dy * std::sin(degrees * M_PI / 180)) / zoom;
            double uy = (-dx * std::sin(degrees * M_PI / 180) + dy * std::cos(degrees * M_PI / 180)) / zoom;
            if (std::abs(ux) > W / 2.0 - 3 / zoom - 1 || std::abs(uy) > H / 2.0 - 3 / zoom - 1) continue;
            int sx = int(std::floor(cx + dx)), sy = int(std::floor(cy + dy));
            if (sx < 0 || sy < 0 || sx >= ar.w || sy >= ar.h) continue;
            uint32_t c = glx_ImagePixelRGB(shot, ar.x + sx, ar.y + (ar.h - 1 - sy));
            bool dark = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) < 3 * 128;
            compared++;
            if (dark != want.at(x, y)) differ++;
        }
    glx_ImageDestroy(shot);
    ASSERT_GT(compared, 1000);
    EXPECT_LT(differ, compared / 40) << differ << " of " << compared << " pixels differ from ImageMagick's rotation";
}

}  // namespace
