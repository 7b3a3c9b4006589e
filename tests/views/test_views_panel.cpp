// The draw-tool panel: its menu palette driven through the kit's input
// (cells, pull-right sub-palettes, invalid releases), the tools and line
// ends its cells choose, the return to the pointer, and the shape library
// checked against Ghostscript.
#include "views_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/evt.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/vr_vrect.h"
#include "drawing/ob_object.h"
#include "editor/ve_commands.h"
#include "editor/ve_tools.h"
#include "psinterp/psi_import.h"
#include "views/palette.h"
#include "views/toolpanel.h"

namespace {
using namespace viewtest;

void StartPanel() {
    static bool done = false;
    if (done) return;
    done = true;
    psi_Init(+[]() -> const char* { return KV_BUILD_DIR_TEXT "/locale/C"; });
}

int g_lock = 0;
int LockPref() { return g_lock; }

// The panel over an editor window of a three-scene presentation.
class Panel : public ViewWindow {
protected:
    void SetUp() override {
        ViewWindow::SetUp();
        StartPanel();
        ViewHostOps ops{};
        ops.lock = LockPref;
        view_SetHostOps(&ops);
        g_lock = 0;
        Switch(VIEW_EDITOR);
        ASSERT_EQ(tool_PanelCreate(), 0);
        tool_CmdDoroZedes(nullptr);
        glx_EventProcessPending();
        pal = glx_DialogFindItemNamed(tool_Panel(), "TOOLS");
        ASSERT_NE(pal, nullptr);
        d = p->current_scene->drawing;
    }
    void TearDown() override {
        tool_PanelShutdown();
        view_SetHostOps(nullptr);
        ViewWindow::TearDown();
    }
    // A pointer event on the main palette, in its item coordinates.
    int Send(int type, int x, int y, int button = 0) {
        GlxInputEvent e{};
        e.type = type;
        e.item = pal;
        e.x = x;
        e.y = y;
        e.button = button;
        int r = glx_EventDeliverInput(&tool_Panel()->window, &e);
        glx_EventProcessPending();
        return r;
    }
    // The centre of cell (row, column) of the main palette.
    static int CellX(int col) { return col * 28 + 14; }
    static int CellY(int row) { return 196 - (row * 28 + 14); }
    int Tool() { return ve_State(d) ? ve_State(d)->tool : -1; }
    GlxDialogItem* Sub(const char* tag) { return glx_DialogFindItemNamed(tool_Panel(), tag); }
    // The centre of a sub-palette's cell, in the main palette's coordinates.
    void SubCell(const char* tag, int index, int* x, int* y) {
        GlxDialogItem* s = Sub(tag);
        GlxRect sr, pr;
        glx_ItemGetWindowRect(s, &sr);
        glx_ItemGetWindowRect(pal, &pr);
        int cols = glx_PaletteColumns(s);
        *x = sr.x - pr.x + (index % cols) * 28 + 14;
        *y = sr.y - pr.y + sr.h - ((index / cols) * 28 + 14);
    }
    void Choose(const char* sub, int main_row, int main_col, int index) {
        Send(GLX_INPUT_BUTTON_DOWN, CellX(main_col), CellY(main_row));
        int x, y;
        SubCell(sub, index, &x, &y);
        Send(GLX_INPUT_DRAG, x, y);
        Send(GLX_INPUT_BUTTON_UP, x, y);
    }

    GlxDialogItem* pal = nullptr;
    Vrect* d = nullptr;
};

TEST_F(Panel, CellsWithoutVariantsChooseTheirTool) {
    EXPECT_STREQ(tool_LastValidCell(), "POINTER");
    EXPECT_EQ(Tool(), 0);
    const struct {
        int row, col;
        const char* tag;
        int tool;
    } rows[] = {{0, 1, "TEXT_TOOL", 15}, {2, 1, "FREEHAND", 14}, {3, 0, "BEZIL", 13}, {6, 0, "ROTATE", 25},
                {6, 1, "SHEAR", 34},     {0, 0, "POINTER", 0}};
    for (auto r : rows) {
        Send(GLX_INPUT_BUTTON_DOWN, CellX(r.col), CellY(r.row));
        Send(GLX_INPUT_BUTTON_UP, CellX(r.col), CellY(r.row));
        EXPECT_STREQ(tool_LastValidCell(), r.tag);
        if (r.tool != 15) {
            EXPECT_EQ(Tool(), r.tool) << r.tag;
        }
    }
    // Middle and right presses do nothing; their release sends the
    // command of the cell already selected (the tool chosen again).
    EXPECT_EQ(Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(2), 1), 0);
    EXPECT_EQ(Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(2), 2), 0);
    EXPECT_STREQ(tool_LastValidCell(), "POINTER");
    Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(2));
    Send(GLX_INPUT_BUTTON_UP, CellX(1), CellY(2));
    ASSERT_EQ(Tool(), 14);
    for (int button : {1, 2}) {
        ve_SetTool(d, 0, 0);
        Send(GLX_INPUT_BUTTON_DOWN, CellX(0), CellY(6), button);
        Send(GLX_INPUT_BUTTON_UP, CellX(0), CellY(6), button);
        EXPECT_EQ(Tool(), 14) << "button " << button;
        EXPECT_STREQ(tool_LastValidCell(), "FREEHAND");
    }
}

TEST_F(Panel, VariantFromAPullRightSubPalette) {
    GlxImage* before = glx_ImageCopy(glx_PaletteItemGetImage(pal, 3, 1));
    Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(3));
    EXPECT_TRUE(glx_DialogItemIsActive(Sub("RECTANGLES")));
    int x, y;
    SubCell("RECTANGLES", 2, &x, &y);
    Send(GLX_INPUT_DRAG, x, y);
    Send(GLX_INPUT_BUTTON_UP, x, y);
    EXPECT_FALSE(glx_ItemIsShown(Sub("RECTANGLES")));
    EXPECT_STREQ(tool_LastValidCell(), "RECTANGLES");
    EXPECT_EQ(Tool(), 10);
    // The cell shows the variant's picture with the pull-right mark.
    const GlxImage* now = glx_PaletteItemGetImage(pal, 3, 1);
    const GlxImage* variant = glx_PaletteItemGetImage(Sub("RECTANGLES"), 0, 2);
    ASSERT_NE(now, nullptr);
    int differ_from_before = 0, differ_from_variant = 0;
    for (int py = 0; py < now->height; py++)
        for (int px = 0; px < now->width; px++) {
            differ_from_before += glx_ImagePixelRGB(now, px, py) != glx_ImagePixelRGB(before, px, py);
            bool in_mark = px >= 15 && px < 19 && py >= 13 && py < 19;   // rows count from the bottom
            if (!in_mark) differ_from_variant += glx_ImagePixelRGB(now, px, py) != glx_ImagePixelRGB(variant, px, py);
        }
    EXPECT_GT(differ_from_before, 0);
    EXPECT_EQ(differ_from_variant, 0);
    glx_ObjectDestroy(&before->object);
    // The other rectangle variants.
    const int tools[4] = {7, 22, 10, 23};
    for (int v = 0; v < 4; v++) {
        Choose("RECTANGLES", 3, 1, v);
        EXPECT_EQ(Tool(), tools[v]) << v;
    }
    Choose("POLYGONS", 4, 1, 1);
    EXPECT_EQ(Tool(), 12);
    Choose("ELLIPSIS", 4, 0, 0);
    EXPECT_EQ(Tool(), 4);
    Choose("ELLIPSIS", 4, 0, 1);
    EXPECT_EQ(Tool(), 5);
    Choose("SHAPES", 5, 0, 14);
    EXPECT_EQ(Tool(), 20);
    EXPECT_STREQ(tool_LastValidCell(), "SHAPES");
}

// Leaving the sub-palette and releasing on the same cell chooses nothing
// new: the last valid cell comes back.
TEST_F(Panel, ReleaseOffTheSubPaletteBringsBackTheLastValidCell) {
    Choose("RECTANGLES", 3, 1, 2);
    ASSERT_EQ(Tool(), 10);
    Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(1));   // LINES
    int x, y;
    SubCell("LINES", 0, &x, &y);
    Send(GLX_INPUT_DRAG, x, y);                         // into the sub-palette
    Send(GLX_INPUT_DRAG, CellX(1) + 2, CellY(1));       // back out, same cell
    Send(GLX_INPUT_BUTTON_UP, CellX(1) + 2, CellY(1));
    EXPECT_STREQ(tool_LastValidCell(), "RECTANGLES");
    EXPECT_EQ(Tool(), 10);
    EXPECT_FALSE(glx_ItemIsShown(Sub("LINES")));
}

TEST_F(Panel, SlidingToAnotherCellSwapsTheSubPalettes) {
    Send(GLX_INPUT_BUTTON_DOWN, CellX(1), CellY(1));   // LINES
    EXPECT_TRUE(glx_ItemIsShown(Sub("LINES")));
    Send(GLX_INPUT_DRAG, CellX(0), CellY(2));          // POLYLINES
    Send(GLX_INPUT_DRAG, CellX(0) + 1, CellY(2));
    EXPECT_FALSE(glx_ItemIsShown(Sub("LINES")));
    EXPECT_TRUE(glx_ItemIsShown(Sub("POLYLINES")));
    Send(GLX_INPUT_BUTTON_UP, CellX(0) + 1, CellY(2));
    EXPECT_FALSE(glx_ItemIsShown(Sub("POLYLINES")));
    // Off the panel's left edge the pointer counts as over the nearest
    // cell of the edge: beside the ellipses it opens theirs.
    Send(GLX_INPUT_BUTTON_DOWN, CellX(0), CellY(2));   // POLYLINES
    ASSERT_TRUE(glx_ItemIsShown(Sub("POLYLINES")));
    Send(GLX_INPUT_DRAG, -10, CellY(4));               // left of ELLIPSIS
    Send(GLX_INPUT_DRAG, -11, CellY(4));
    EXPECT_FALSE(glx_ItemIsShown(Sub("POLYLINES")));
    EXPECT_TRUE(glx_ItemIsShown(Sub("ELLIPSIS")));
    Send(GLX_INPUT_BUTTON_UP, -10, CellY(4));
    EXPECT_FALSE(glx_ItemIsShown(Sub("ELLIPSIS")));
}

TEST_F(Panel, LineVariantsSetTheLineEnds) {
    const struct {
        int variant;
        int32_t flags;
    } rows[] = {{4, 0}, {7, 0x14 | 0x2}, {20, 0x64 | 0x3}, {9, 0x54 | 0x1}, {15, 0x34 | 0x1}};
    for (auto r : rows) {
        Choose("LINES", 1, 1, r.variant);
        EXPECT_EQ(Tool(), 6);
        AttrSet* a = ve_NewObjectAttributes(d);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->render_attrs->arrow_flags, r.flags) << "LINESTYLE" << r.variant + 1;
        if (r.flags) {
            EXPECT_NE(a->render_attrs->arrow_path, nullptr);
        }
        if (a != d->attrs) ob_AttrSetFree(a);
    }
}

TEST_F(Panel, ACreationReturnsToThePointerUnlessLocked) {
    Choose("RECTANGLES", 3, 1, 0);
    ASSERT_EQ(Tool(), 7);
    EventRecord e{};
    e.category = 24;
    g_lock = 1;
    evt_broadcast(&e);
    EXPECT_EQ(Tool(), 7);
    g_lock = 0;
    p->modified = 0;
    evt_broadcast(&e);
    EXPECT_EQ(Tool(), 0);
    EXPECT_STREQ(tool_LastValidCell(), "POINTER");
    EXPECT_EQ(p->modified, 1);
}

// ---- the shape library ---------------------------------------------------------------------

struct Ink {
    int count = 0;
    int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;   // PostScript points (y up)
};

// The program rendered by Ghostscript at 72 dpi on a 72-point square.
bool GhostscriptInk(const std::string& program, Ink* ink) {
    char dir[] = "/tmp/kv-gs-XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string eps = std::string(dir) + "/s.eps", pgm = std::string(dir) + "/s.pgm";
    std::ofstream(eps) << program;
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -g72x72 -sOutputFile=" + pgm + " " +
                      eps + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    bool ok = rc == 0;
    if (!ok) std::fprintf(stderr, "%s: status %d\n", cmd.c_str(), rc);
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic;
    // A comment line may follow the magic ("# Image generated by ...").
    while (in >> std::ws && in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> w >> h >> max;
    in.get();
    std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(eps.c_str());
    unlink(pgm.c_str());
    rmdir(dir);
    if (!ok || magic != "P5" || w != 72 || h != 72 || pixels.size() < 72 * 72) return false;
    for (int row = 0; row < 72; row++)
        for (int col = 0; col < 72; col++)
            if (static_cast<unsigned char>(pixels[size_t(row * 72 + col)]) < 128) {
                ink->count++;
                ink->x0 = std::min(ink->x0, col);
                ink->x1 = std::max(ink->x1, col + 1);
                ink->y0 = std::min(ink->y0, 71 - row);
                ink->y1 = std::max(ink->y1, 72 - row);
            }
    return true;
}

// The area of a flattened path (shoelace over each subpath), and its
// length in `perimeter`.
double PathArea(const PathRecord* p, double* perimeter) {
    *perimeter = 0;
    PathRecord* f = path_Flatten(p, 0.05f);
    if (!f) return -1;
    double area = 0, sx = 0, sy = 0, px = 0, py = 0;
    for (uint32_t i = 0; i < f->length; i++) {
        const PathElement& e = f->elements[i];
        if (e.type == 1) {
            sx = px = e.x;
            sy = py = e.y;
        } else if (e.type == 2) {
            area += px * e.y - e.x * py;
            *perimeter += std::hypot(e.x - px, e.y - py);
            px = e.x;
            py = e.y;
        } else if (e.type == 4) {
            area += px * sy - sx * py;
            *perimeter += std::hypot(sx - px, sy - py);
            px = sx;
            py = sy;
        }
    }
    path_Free(f);
    return std::fabs(area) / 2;
}

TEST_F(Panel, ShapesAgreeWithGhostscript) {
    if (std::system("gs -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed";
    for (int k = 1; k <= TOOL_SHAPE_COUNT; k++) {
        SCOPED_TRACE(k);
        const PathRecord* path = tool_ShapePath(k);
        ASSERT_NE(path, nullptr);
        Ink ink;
        ASSERT_TRUE(GhostscriptInk(tool_ShapeProgram(k), &ink));
        ASSERT_GT(ink.count, 300);
        float box[4];
        ASSERT_EQ(path_BBox(path, box), 0);
        // The drawing's y grows down: PostScript y is -y.
        EXPECT_NEAR(box[0], ink.x0, 1.5);
        EXPECT_NEAR(box[2], ink.x1, 1.5);
        EXPECT_NEAR(-box[3], ink.y0, 1.5);
        EXPECT_NEAR(-box[1], ink.y1, 1.5);
        // Ghostscript inks every pixel the shape touches: the counts differ
        // by at most about a pixel along the outline.
        double perimeter = 0;
        const double area = PathArea(path, &perimeter);
        EXPECT_NEAR(area, ink.count, 0.75 * perimeter + 8);
    }
}

// The programs run from a file made exclusively, mode 0600, whose name
// carries random letters (not a count or the process id).
TEST(ShapeTempFile, MadeExclusivelyWithAnUnguessableName) {
    std::string names[20];
    bool letter = false;
    for (std::string& n : names) {
        int fd = tool_ShapeTempFile(&n);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        size_t at = n.rfind(".eps");
        ASSERT_NE(at, std::string::npos);
        for (char c : n.substr(at - 6, 6)) letter |= std::isalpha(static_cast<unsigned char>(c)) != 0;
        close(fd);
    }
    EXPECT_TRUE(letter) << "the random part holds only digits";
    for (int i = 0; i < 20; i++)
        for (int j = i + 1; j < 20; j++) EXPECT_NE(names[i], names[j]);
    for (std::string& n : names) unlink(n.c_str());
}

}  // namespace
