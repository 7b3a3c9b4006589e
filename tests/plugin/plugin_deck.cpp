// plugin_deck - writes the presentations the plug-in's host tests stream:
// two scenes, the first red with a blue box over the whole page that links
// to an address, the second green.  Usage: plugin_deck <file> <address>.
// Prints the page's content width and height.
#include <cstdio>
#include <cstdlib>

#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "kit/glx_string.h"
#include "raster/raster.h"
#include "resource/res.h"

// Builds the deck in memory, writes it to the first argument, then prints one "width height" line
// that Deck() in the host tests parses with fscanf. The exit status is 2 for a wrong argument
// count and 1 when the file can't be opened or pres_WriteFile returns non-zero; Deck() expects 0.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plugin_deck <file> <address>\n");
        return 2;
    }
    glx_UiStart();
    res_InstallKitProvider();
    if (const char* b = std::getenv("KV_BUILD_DIR")) {
        std::string dir = std::string(b) + "/locale/C";
        res_SetKitResourceDir(dir.c_str());
    }
    raster_Init();
    qve_system_init();
    Presentation* p = pres_New();
    const unsigned colours[2] = {0xC02020, 0x20A040};
    for (int i = 0; i < 2; i++) {
        Scene* s = pres_SceneNew(p, 0);
        // Positions count from 1, so the red scene goes in at 1 and the green one at 2.
        pres_InsertScene(s, p, i + 1, 0);
        s->slide_time = 5000;
        qve_EnsureSceneDrawing(p, s);
        qve_EnsureSceneBackground(p, s);
        ColorValue c{};
        // Splits 0xRRGGBB into channels: 0x20A040 gives 0x20, 0xA0, 0x40. The top shift needs no
        // mask because both values fit in 24 bits.
        clr_SetRGB(&c, colours[i] >> 16, (colours[i] >> 8) & 255, colours[i] & 255);
        ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
        if (i == 0) {
            float r[4] = {-5000, -5000, 5000, 5000};
            DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
            ColorValue blue{};
            clr_SetRGB(&blue, 0x20, 0x40, 0xC0);
            // The line takes the fill's blue too, so an outline can't show another colour where
            // the tests sample near the page's edges. This blue must stay equal to their kBlue,
            // 0x2040C0.
            ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &blue, int(AT_LINE_COLOR),
                        &blue, 0);
            LinkRecord* link = link_New(LINK_TARGET);
            GlxChar* u = glx_StringFromNative(argv[2]);
            link_SetString(&link->url, u);
            glx_StringFree(u);
            ob_SetHostData(o, link);
            Ll2List* l = ll2_create();
            ll2_append(l, o);
            vr_AddObjects(s->drawing, l, 1);
            ll2_destroy(l, nullptr, nullptr);
        }
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    int rc = pres_WriteFile(f, p, nullptr);
    std::fclose(f);
    // The style sheet's page wins when every pointer on the way to it is set; otherwise the
    // presentation's own page is measured.
    const PageLayout* pg = p->style && p->style->sheet && p->style->sheet->page ? p->style->sheet->page : &p->page;
    // Margins are taken off: a width of 700 with 30 left and 30 right prints 640. The tests size
    // windows and aim clicks by these numbers.
    std::printf("%d %d\n", int(pg->width - pg->left - pg->right), int(pg->height - pg->top - pg->bottom));
    pres_Destroy(p);
    return rc == 0 ? 0 : 1;
}
