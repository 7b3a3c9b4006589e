// The library's side of the plug-in without a host: the canvas's size and
// scale in the plug-in window, kit rectangles in window coordinates, the
// addresses a link may hand to the browser, and the entry points called
// with nothing to work on.
#include <gtest/gtest.h>

#include "kit/glx_rect.h"
#include "shell/app_plugin.h"

TEST(PluginCanvas, ScaleAndSize) {
    const struct {
        float cw, ch;
        int w, h, full;
        float scale;
        int out_w, out_h;
    } cases[] = {
        // A window larger than the page: the page at scale 1...
        {600, 400, 900, 700, 0, 1.0f, 600, 400},
        // ... unless the full-window setting enlarges it.
        {600, 400, 900, 700, 1, 1.5f, 900, 700},
        // Half as wide as the content and as high: 0.5.
        {600, 400, 300, 400, 0, 0.5f, 300, 400},
        {600, 400, 300, 400, 1, 0.5f, 300, 400},
        // Smaller one way only: the smaller ratio.
        {600, 400, 1200, 200, 0, 0.5f, 1200, 200},
        // Nothing to show in: one pixel, never zero or negative.
        {600, 400, 0, -5, 0, 1.0f / 600, 1, 1},
        // A page without a size counts as one point.
        {0, -3, 10, 10, 1, 10.0f, 10, 10},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1;
        float s = plg_CanvasScale(c.cw, c.ch, c.w, c.h, c.full, &w, &h);
        EXPECT_FLOAT_EQ(s, c.scale) << c.cw << "x" << c.ch << " in " << c.w << "x" << c.h << " full " << c.full;
        EXPECT_EQ(w, c.out_w);
        EXPECT_EQ(h, c.out_h);
    }
}

TEST(PluginCanvas, KitRectanglesInWindowCoordinates) {
    GlxRect r{10, 20, 30, 40};
    EXPECT_EQ(plg_RectLeft(300, &r), 10);
    EXPECT_EQ(plg_RectRight(300, &r), 40);
    EXPECT_EQ(plg_RectTop(300, &r), 240);
    EXPECT_EQ(plg_RectBottom(300, &r), 280);
    // True colour throughout: no palette.
    EXPECT_EQ(plg_PaletteCreate(nullptr), nullptr);
    EXPECT_EQ(plg_Palette(), nullptr);
}

TEST(PluginLinks, OnlyWebAndRelativeAddressesGoToTheBrowser) {
    const struct {
        const char* url;
        int allowed;
    } cases[] = {
        {"http://example.org/", 1}, {"HTTPS://example.org/a?b#c", 1}, {"ftp://example.org/f.zeb", 1},
        {"other.zeb", 1}, {"../up/other.zeb#2", 1}, {"/abs/path.zeb", 1}, {"#3", 1},
        {"dir/a:b.zeb", 1},   // a colon after a slash is no scheme
        {"javascript:alert(1)", 0}, {"JavaScript:alert(1)", 0}, {"vbscript:x", 0}, {"data:text/html,x", 0},
        {"file:///etc/passwd", 0}, {"mailto:a@b", 0}, {"news:x", 0}, {"about:blank", 0},
        {" javascript:alert(1)", 0}, {"\tjavascript:x", 0}, {"java\nscript:x", 0}, {"http://a/\x7f", 0},
        {"", 0}, {nullptr, 0}, {":x", 1},
        // No-break spaces and byte-order marks a browser may skip, before
        // the scheme and inside it.
        {"\xC2\xA0javascript:alert(1)", 0}, {"\xEF\xBB\xBFjavascript:alert(1)", 0},
        {"\xC2\xA0\xEF\xBB\xBF\xC2\xA0javascript:x", 0}, {"java\xC2\xA0script:x", 0},
        {"\xA0javascript:x", 0}, {"\xEF\xBB\xBF" "data:text/html,x", 0}, {"\xC2\xA0", 0},
        {"\xC2\xA0http://example.org/", 1}, {"other\xC2\xA0name.zeb", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plg_UrlAllowed(c.url), c.allowed) << (c.url ? c.url : "(null)");
    // A refused address is never sent; without an instance nothing is.
    EXPECT_EQ(plg_GetUrl("javascript:alert(1)"), -1);
    EXPECT_EQ(plg_GetUrl("http://example.org/"), -1);
    EXPECT_EQ(plg_RequestDelete(), -1);
}

// Entry points with nothing to work on do nothing and do not wait.
TEST(PluginLinks, EntryPointsWithoutRecords) {
    PluginDelete(nullptr);
    PluginSetWindow(nullptr);
    EXPECT_EQ(PluginStreamAsFile(nullptr, "x.zeb"), nullptr);
    PlgWindow w{};
    w.size = sizeof w;
    EXPECT_EQ(PluginProc(nullptr, PLG_WM_PAINT, 0, 0), 0);
    EXPECT_EQ(PluginProc(&w, PLG_WM_SETCURSOR, 0, 0), 0);
    // A window record smaller than this library's is refused.
    PluginInstance r{};
    PlgWindow small{};
    small.size = 8;
    r.window = &small;
    PluginSetWindow(&r);
    EXPECT_EQ(small.proc, nullptr);
    EXPECT_EQ(r.saved_proc, nullptr);
}
