// helpdocs - writes the program's help documents: small presentations,
// one per topic, built with the document model and saved by the
// presentation writer, so that the help opens in the viewer like any
// other presentation.  Usage: helpdocs <folder>.  The Help menu finds them
// through the string dictionary of "ui.vr" (HLP_1 ... HLP_6, HLP_HOMEPAGE),
// whose texts name them relative to the installation folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/pres_file.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "kit/glx_string.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "text/txt_record.h"

namespace {

struct Page {
    const char* title;
    const char* subtitle;
    std::vector<const char*> points;   // a bullet chart, one bullet per point; "  " starts a sub-point
};

struct Document {
    const char* file;
    std::vector<Page> pages;
};

// Every help document: its file name and its scenes.
const std::vector<Document>& documents() {
    static const std::vector<Document> docs = {
        {"contents.zeb",
         {
             {"Kavalerion Help", "Contents",
              {"Making a presentation: Help > Tutorial",
               "The four views: Help > The Views",
               "Drawing on a scene: Help > Drawing",
               "Playing a slide show: Help > The Slide Show",
               "Printing and publishing: Help > Printing and Publishing"}},
             {"Moving through help", "Every help topic is a presentation",
              {"Press Page Down, Tab or the right mouse button for the next scene",
               "Press Page Up or the middle mouse button for the previous scene",
               "Home and End go to the first and the last scene",
               "Press F3 to show the viewer's controls",
               "Press Escape to close the help"}},
         }},
        {"tutorial.zeb",
         {
             {"Making a presentation", "A short tour",
              {"File > New opens an untitled presentation with one scene",
               "Type the scene's title where the placeholder text says so",
               "Presentation > New Scene adds a scene after the current one",
               "File > Save (Ctrl+S) writes the presentation as a .zeb file"}},
             {"Writing the outline", "View > Outliner",
              {"Each scene is a line with its title; bullets follow it",
               "Outline > Demote and Promote change the level of a line",
               "Outline > Move Up and Move Down reorder lines and scenes",
               "Edit > Check Spelling checks every text of the presentation"}},
             {"Giving it a look", "Styles and masters",
              {"Presentation > Style applies a style file to every scene",
               "View > Master edits the scene master that all scenes share",
               "Text > Attributes and the attributes notebook set fonts and colours",
               "Presentation > Effects chooses how each scene appears"}},
         }},
        {"views.zeb",
         {
             {"The views", "One presentation, four ways to see it",
              {"Outliner: the text of every scene as an outline",
               "Editor: one scene at a time, with its drawing",
               "Sorter: small pictures of the scenes, to reorder them",
               "Master: the scene master behind every scene",
               "Choose a view in the View menu"}},
             {"The editor and the master", "Working on one scene",
              {"The arrows beside the scene number go to the other scenes",
               "View > Magnification zooms from 50% to 200% or fits the window",
               "View > Show Rulers shows rulers along the drawing",
               "View > Show Placeholder Texts shows where empty texts go"}},
             {"The sorter", "Scenes as pictures",
              {"Drag a scene to move it to another place",
               "Cut, Copy and Paste in the Edit menu work on whole scenes",
               "The sorter's bar sets each scene's effects and time"}},
         }},
        {"drawing.zeb",
         {
             {"Drawing on a scene", "The editor's drawing tools",
              {"The draw-tool panel holds the pointer, text, zoom and shape tools",
               "Choose a tool, then drag on the scene to draw with it",
               "Lines, polylines, freehand lines, pen paths, rectangles, ellipses, polygons and shapes",
               "The pointer tool selects, moves and resizes objects"}},
             {"Changing objects", "The Drawing menu",
              {"Bring Forward, Send Backward and their kin change the stacking order",
               "Group and Ungroup join objects or take them apart",
               "Lock keeps objects from being moved",
               "Fill, Shadow, Rotate, Shear, Align and Blend open their dialogs",
               "Drawing > Link gives the selected object a link"}},
             {"Links and buttons", "Objects that act in the show",
              {"Select one object and choose Drawing > Link",
               "Scene: go to another scene, run or stop the show",
               "Hyperlink: open a document, an address or a mailto: address",
               "Program: start a program; the show asks before it runs",
               "Test tries the link at once"}},
         }},
        {"show.zeb",
         {
             {"The slide show", "Presentation > Run Slide Show",
              {"The show starts at the first scene",
               "Page Down, Tab or the right mouse button go on",
               "Page Up or the middle mouse button go back; Home and End go to the ends",
               "Click an object that has a link to follow it",
               "Backspace returns to the scene shown before",
               "Escape or Delete ends the show"}},
             {"Setting the show up", "File > Slide Show Setup",
              {"Choose the scene the show starts from",
               "Play the scenes one after another on their own, in a loop if you like",
               "Presentation > Effects sets how scenes appear and go",
               "Each scene's time says how long it stays in an automatic show"}},
         }},
        {"printing.zeb",
         {
             {"Printing", "File > Print",
              {"File > Page Setup chooses the paper, its orientation and margins",
               "File > Print writes the scenes as PostScript to a printer or a file",
               "File > Export as PostScript writes a PostScript file"}},
             {"Publishing", "File > Export as HTML",
              {"Each scene becomes a web page with its picture",
               "Links of objects become links of the picture",
               "Pages link to the next and the previous scene"}},
         }},
        {"home.zeb",
         {
             {"Kavalerion", "Presentations for Linux",
              {"Write presentations as outlines, draw on their scenes, add charts",
               "Play them as slide shows, print them and publish them as web pages",
               "Help > Contents lists the help topics"}},
         }},
    };
    return docs;
}

void set_text(TextRecord* t, const std::string& s) {
    if (!t) return;
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* u = glx_StringFromNative(s.c_str());
    txt_Insert(t, 0, u, int32_t(glx_StringLength(u)), 0, 2);
    glx_StringFree(u);
}

int fail(const Document& d, const char* what) {
    std::fprintf(stderr, "helpdocs: %s: %s could not be made\n", d.file, what);
    return 1;
}

int write_document(const std::string& folder, const Document& d) {
    Presentation* p = pres_New();
    if (!p) return fail(d, "the presentation");
    int number = 1;
    for (const Page& page : d.pages) {
        Scene* s = pres_SceneNew(p, 0);
        if (!s || pres_InsertScene(s, p, number, 0) != 0) return fail(d, "a scene");
        set_text(s->title, page.title);
        set_text(s->subtitle, page.subtitle);
        set_text(s->footer, "Kavalerion Help");
        if (qve_EnsureSceneDrawing(p, s) != 0) return fail(d, "a drawing");
        SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
        if (!c || AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0) < 0) return fail(d, "a bullet chart");
        Bullet* after = nullptr;
        for (const char* point : page.points) {
            std::string text = point;
            int level = 0;
            while (text.size() >= 2 && text.compare(0, 2, "  ") == 0) {
                text.erase(0, 2);
                level++;
            }
            Bullet* b = pres_BulletNew(level);
            if (!b) return fail(d, "a bullet");
            set_text(b->text, text);
            if (pres_InsertBullet(p, b, c, after, 0) != 0) return fail(d, "a bullet");
            after = b;
        }
        // The chart's object in the scene's drawing, as the editor adds one.
        if (!c->object && !qve_NewBulletChart(c, s)) return fail(d, "a bullet chart's object");
        if (qve_InsertBulletChart(c, s) != 0) return fail(d, "a bullet chart's object");
        number++;
    }
    pres_SetCurrentScene(p, pres_FirstScene(p));
    std::string path = folder + "/" + d.file;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "helpdocs: cannot write %s\n", path.c_str());
        pres_Destroy(p);
        return 1;
    }
    int rc = pres_WriteFile(f, p, nullptr);
    if (std::fclose(f) != 0) rc = -1;
    pres_Destroy(p);
    if (rc != 0) std::fprintf(stderr, "helpdocs: %s not written (status %d)\n", path.c_str(), rc);
    return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: helpdocs <folder>\n");
        return 2;
    }
    glx_UiStart();
    res_InstallKitProvider();
    if (const char* dir = std::getenv("KV_LOCALE_DIR")) res_SetKitResourceDir(dir);
    raster_Init();
    qve_system_init();
    pres_OpenListInit();
    pres_DefaultStyleInit();
    int failed = 0;
    for (const Document& d : documents()) failed |= write_document(argv[1], d);
    return failed;
}
