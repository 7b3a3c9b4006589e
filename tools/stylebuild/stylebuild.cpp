// stylebuild - writes the style files that ship with the program into the
// style folder of the build tree, with the program's own style writer:
// each look is a new presentation's style with its own name, the colours
// of its titles and texts (the palette's scheme entries) and the
// background of its masters, saved as Style > Save Style does.
//
//   stylebuild <compiled resources folder> <style folder>
//
// It runs at build time on the off-screen platform; exit status 0 when
// every file was written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "views/tool_background.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct Look {
    const char* file;        // the file's name in the style folder
    const char* name;        // the description the apply dialog shows
    Rgb title, subtitle, footer, text;
    Rgb background;          // solid, or the gradient's start
    Rgb background_end;      // the gradient's end; the start again: solid
};

// ORDER: as the apply dialog lists them (by file name).
const Look kLooks[] = {
    {"forest.zst", "Forest", {250, 230, 140}, {220, 235, 215}, {190, 210, 185}, {240, 245, 235},
     {24, 70, 40}, {24, 70, 40}},
    {"navy.zst", "Navy", {255, 255, 255}, {200, 215, 240}, {170, 185, 215}, {235, 240, 250},
     {20, 30, 90}, {20, 30, 90}},
    {"sand.zst", "Sand", {120, 60, 20}, {90, 70, 50}, {130, 110, 90}, {60, 45, 30},
     {245, 232, 205}, {245, 232, 205}},
    {"slate.zst", "Slate", {255, 200, 80}, {230, 230, 230}, {190, 190, 190}, {245, 245, 245},
     {70, 75, 85}, {30, 32, 38}},
};

ColorValue colour(Rgb c) {
    ColorValue v{};
    pres_ColorSetRGB(&v, c.r, c.g, c.b);
    return v;
}

// The background of the scene being edited: the scene master in master
// mode, else the presentation's current scene.
int fill_background(Presentation* p, const Look& look) {
    bool solid = look.background.r == look.background_end.r && look.background.g == look.background_end.g &&
                 look.background.b == look.background_end.b;
    if (solid) {
        ColorValue c = colour(look.background);
        return tool_SetBackgroundFill(p, BG_FILL_COLOR, &c);
    }
    GradientFill g{};
    g.kind = 0;
    g.steps = 64;
    g.angle = 1.5707964f;   // from the top down
    g.start = colour(look.background);
    g.end = colour(look.background_end);
    return tool_SetBackgroundFill(p, BG_FILL_GRADIENT, &g);
}

int write_look(const Look& look, const std::string& folder) {
    Presentation* p = pres_New();
    if (!p || !p->style || !p->style->sheet || !p->style->sheet->palette) {
        std::fprintf(stderr, "stylebuild: no presentation for %s\n", look.file);
        return -1;
    }
    pres_OpenListAdd(p);
    pres_SetCurrent(p);
    StyleSheet* sheet = p->style->sheet;
    glx_StringFree(p->style->name);
    p->style->name = glx_StringFromNative(look.name);
    Palette* pal = sheet->palette;
    pal->scheme[0] = colour(look.title);
    pal->scheme[1] = colour(look.subtitle);
    pal->scheme[2] = colour(look.footer);
    pal->scheme[3] = colour(look.text);

    int rc = 0;
    PresentationViews* views = qve_ViewsOf(p);
    if (!views) rc = -1;
    // The scene master, as the master view edits it; then the title
    // master, as the editor edits the scene it shows.
    if (rc == 0 && sheet->scene_master) {
        views->master_mode = 1;
        rc = fill_background(p, look);
        views->master_mode = 0;
    }
    if (rc == 0 && sheet->title_master) {
        Scene* kept = p->current_scene;
        p->current_scene = sheet->title_master;
        rc = fill_background(p, look);
        p->current_scene = kept;
    }
    if (rc != 0) std::fprintf(stderr, "stylebuild: no background for %s\n", look.file);

    // The masters' pictures, which the apply dialog previews.
    for (Scene* m : {sheet->scene_master, sheet->title_master})
        if (m) pres_SceneThumbnailUpdate(m);

    std::string path = folder + "/" + look.file;
    GlxChar* kpath = glx_StringFromNative(path.c_str());
    FILE* f = rc == 0 ? pres_StyleFileCreate(kpath, 0644) : nullptr;
    glx_StringFree(kpath);
    if (rc == 0 && !f) {
        std::fprintf(stderr, "stylebuild: cannot create %s\n", path.c_str());
        rc = -1;
    }
    if (f) {
        if (pres_StyleFileWrite(f, p->style) != 0) {
            std::fprintf(stderr, "stylebuild: cannot write %s\n", path.c_str());
            rc = -1;
        }
        pres_StyleFileClose(f);
    }
    qve_ViewsForget(p);
    pres_OpenListRemove(p);
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stylebuild <resources folder> <style folder>\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::mkdir(argv[2], 0755);
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(argv[1]);
    raster_Init();
    if (qve_system_init() != 0) {
        std::fprintf(stderr, "stylebuild: the drawing system did not start\n");
        return 1;
    }
    pres_OpenListInit();
    int failed = 0;
    for (const Look& look : kLooks)
        if (write_look(look, argv[2]) != 0) failed++;
    return failed ? 1 : 0;
}
