// app_plugwin.cpp - the slide show in the plug-in window: its canvas, the
// window's bitmap and the copy of the bitmap to the host's window.
//
// The show draws into an off-screen image device of the window's size (the
// canvas).  A kit timer on the application thread copies the canvas image
// into the window's bitmap (a pixel buffer under the plug-in state's lock)
// whenever it changed and asks the host to repaint; the host's thread
// copies the bitmap to the screen on PLG_WM_PAINT.  Neither thread ever
// holds the other's objects: the host's thread sees only the bitmap, the
// application thread only the canvas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_rect.h"
#include "kit/glx_window.h"
#include "shell/app_plugin.h"
#include "show/show_state.h"

// The bitmap and the window size live with the rest of the plug-in state;
// this file reaches them through these (app_plugin.cpp).
std::mutex& plg_StateLock();
std::vector<uint32_t>& plg_BitmapPixels(int** width, int** height);
void plg_WindowSize(int* w, int* h);
PlgWindow* plg_WindowLocked();

namespace {
struct Canvas {
    GlxImage* image;        // the window view's image (owned by its device)
    DrawDevice* device;
    int32_t generation;     // the show it was made for
    GlxTimer* timer;
    std::vector<uint32_t> scratch;
};
Canvas& C() {
    static Canvas c{};
    return c;
}

// The page's content size from the presentation's page layout.
void content_size(Presentation* p, float* cw, float* ch, int* full_window) {
    const PageLayout* pg = nullptr;
    if (p && p->style && p->style->sheet && p->style->sheet->page) pg = p->style->sheet->page;
    else if (p) pg = &p->page;
    *cw = pg ? pg->width - pg->left - pg->right : 774;
    *ch = pg ? pg->height - pg->top - pg->bottom : 594;
    if (!(*cw > 0)) *cw = 1;
    if (!(*ch > 0)) *ch = 1;
    *full_window = p ? show_FullScreen(p) : 0;
}

// Copies the canvas image to the bitmap when it changed; 1 when it did.
int take_pixels(GlxImage* image) {
    if (!image) return 0;
    Canvas& c = C();
    int w = image->width, h = image->height;
    c.scratch.assign(size_t(w) * size_t(h), 0);
    for (int row = 0; row < h; row++) {
        uint32_t* out = c.scratch.data() + size_t(row) * size_t(w);
        int y = h - 1 - row;
        if (image->depth == 24) glx_ImageGetRow(image, y, out, w);
        else
            for (int x = 0; x < w; x++) out[x] = glx_ImagePixelRGB(image, x, y);
    }
    std::lock_guard<std::mutex> g(plg_StateLock());
    int *bw, *bh;
    std::vector<uint32_t>& px = plg_BitmapPixels(&bw, &bh);
    if (*bw == w && *bh == h && px == c.scratch) return 0;
    px.swap(c.scratch);
    *bw = w;
    *bh = h;
    return 1;
}

void tick(GlxTimer*, void*) {
    Canvas& c = C();
    ShowState* s = show_State();
    // The canvas is the show's window view for as long as that show runs.
    if (!c.device || !s->windowView || s->windowView->device != c.device || s->generation != c.generation) return;
    if (take_pixels(c.image)) plg_Invalidate();
}
}  // namespace

float plg_CanvasScale(float cw, float ch, int w, int h, int full_window, int* out_w, int* out_h) {
    if (!(cw > 0)) cw = 1;
    if (!(ch > 0)) ch = 1;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // A window larger than the page shows the page at scale 1 unless the
    // full-window setting enlarges it.
    if (!full_window && w >= cw && h >= ch) {
        w = int(cw);
        h = int(ch);
    }
    *out_w = std::max(1, std::min(w, int(GLX_WINDOW_MAX_SIZE)));
    *out_h = std::max(1, std::min(h, int(GLX_WINDOW_MAX_SIZE)));
    return std::fmin(float(w) / cw, float(h) / ch);
}

DrawView* plg_DeviceCreate(Presentation* p) {
    if (!plg_Window() || !p) return nullptr;
    float cw, ch;
    int full;
    content_size(p, &cw, &ch, &full);
    int ww, wh;
    plg_WindowSize(&ww, &wh);
    int w, h;
    plg_CanvasScale(cw, ch, ww, wh, full, &w, &h);
    GlxImage* img = nullptr;
    glx_Guard([&] { img = glx_ImageCreate(w, h, 24); });
    if (!img) return nullptr;
    glx_ImageFill(img, 0xffffff);
    DrawView* v = show_NewCanvas(img, p);
    if (!v) {
        glx_ImageDestroy(img);
        return nullptr;
    }
    plg_SetDevice(v->device);
    plg_SetBitmap(img);
    return v;
}

int plg_ShowStart(Presentation* p, void* scene) {
    Canvas& c = C();
    ShowState* s = show_State();
    s->pluginMode = 1;
    s->pluginDetached = 0;
    DrawView* v = plg_DeviceCreate(p);
    if (!v) return 0;
    c.image = plg_Bitmap();
    c.device = v->device;
    if (show_StartOnView(p, static_cast<Scene*>(scene), v) != 0) {
        c.device = nullptr;
        c.image = nullptr;
        plg_SetDevice(nullptr);
        return 0;
    }
    c.generation = s->generation;
    if (!c.timer) {
        c.timer = glx_TimerCreate();
        glx_TimerInit(c.timer, 0, 60 * 1000 * 1000, true, tick, nullptr);
    }
    glx_TimerStart(c.timer);
    tick(nullptr, nullptr);
    return 1;
}

void plg_Invalidate() {
    // The window stays while the lock is held (it leaves under the lock).
    std::lock_guard<std::mutex> g(plg_StateLock());
    if (PlgWindow* w = plg_WindowLocked(); w && w->post) w->post(w, PLG_WM_PAINT, 0, 0);
}

void plg_ShowResize() {
    ShowState* s = show_State();
    Canvas& c = C();
    if (!s->presentation || !c.device || !s->windowView || s->windowView->device != c.device) return;
    DrawView* v = plg_DeviceCreate(s->presentation);
    if (!v) return;
    c.image = plg_Bitmap();
    c.device = v->device;
    if (show_RebuildViews(s, v) != 0) return;
    show_WindowDraw(v->device, s, 1);
    tick(nullptr, nullptr);
}

void plg_FillWhite(int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> g(plg_StateLock());
    int *bw, *bh;
    std::vector<uint32_t>& px = plg_BitmapPixels(&bw, &bh);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, *bw);
    bottom = std::min(bottom, *bh);
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) px[size_t(y) * size_t(*bw) + size_t(x)] = 0xffffff;
}

int plg_RectLeft(int, const GlxRect* r) { return r->x; }
int plg_RectRight(int, const GlxRect* r) { return r->x + r->w; }
int plg_RectTop(int device_height, const GlxRect* r) { return device_height - r->y - r->h; }
int plg_RectBottom(int device_height, const GlxRect* r) { return device_height - r->y; }

void plg_PaintRects(const GlxRect* rects, int count) {
    DrawDevice* d = plg_Device();
    if (!d || !C().image) return;
    take_pixels(C().image);
    std::lock_guard<std::mutex> g(plg_StateLock());
    PlgWindow* w = plg_WindowLocked();
    if (!w || !w->post) return;
    if (!rects || count <= 0) {
        w->post(w, PLG_WM_PAINT, 0, 0);
        return;
    }
    // The host repaints the union of the rectangles.
    PlgRect u{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (int i = 0; i < count; i++) {
        u.left = std::min(u.left, plg_RectLeft(d->height, &rects[i]));
        u.right = std::max(u.right, plg_RectRight(d->height, &rects[i]));
        u.top = std::min(u.top, plg_RectTop(d->height, &rects[i]));
        u.bottom = std::max(u.bottom, plg_RectBottom(d->height, &rects[i]));
    }
    if (u.left < u.right && u.top < u.bottom) w->post(w, PLG_WM_PAINT, 0, 0);
}

// True colour throughout on this host: no image needs a palette.
void* plg_PaletteCreate(GlxImage*) {
    plg_PaletteFree();
    return nullptr;
}
void plg_PaletteFree() { plg_SetPalette(nullptr); }

int plg_BitmapCreate(GlxImage* image) {
    plg_BitmapFree();
    if (!plg_Window() || !image) return -1;
    plg_SetBitmap(image);
    C().image = image;
    take_pixels(image);
    return 0;
}

void plg_BitmapFree() {
    std::lock_guard<std::mutex> g(plg_StateLock());
    int *bw, *bh;
    plg_BitmapPixels(&bw, &bh).clear();
    *bw = *bh = 0;
}

void plg_BitmapUpdate(GlxImage* image) {
    if (plg_Window()) take_pixels(image);
}

void plg_BitmapUpdatePaint(GlxImage* image) {
    if (!plg_Window()) return;
    take_pixels(image);
    plg_Invalidate();
}

void plg_BlitBitmap(PlgWindow* w, const PlgRect* dst, const PlgRect*) {
    if (!w || !w->draw_pixels || !dst) return;
    std::lock_guard<std::mutex> g(plg_StateLock());
    int *bw, *bh;
    std::vector<uint32_t>& px = plg_BitmapPixels(&bw, &bh);
    if (px.empty() || *bw <= 0 || *bh <= 0) return;
    int l = std::max(dst->left, 0), t = std::max(dst->top, 0);
    int r = std::min(dst->right, *bw), b = std::min(dst->bottom, *bh);
    if (l >= r || t >= b) return;
    w->draw_pixels(w, l, t, r - l, b - t, px.data() + size_t(t) * size_t(*bw) + size_t(l), *bw);
}
