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

#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "kit/glx_string.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "text/txt_record.h"

namespace {

// The texts of one scene. The pointers refer to string literals and are not owned, so pages can be
// copied freely.
struct Page {
    const char* title;
    const char* subtitle;
    // The order here is the order on the scene. The list may be empty, as on the first page of the
    // contents, where add_points is not called and links take the place of bullets.
    std::vector<const char*> points;   // a bullet chart, one bullet per point; "  " starts a sub-point
};

// One output file. The name is joined to the folder by save, and the place of a page in the vector
// decides its scene number, counted from 1.
struct Document {
    const char* file;
    std::vector<Page> pages;
};

// Every help topic: its file name and its scenes.  The contents document
// is written apart: its entries are links to these files.
const std::vector<Document>& documents() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // good. A topic added here is written by main, but it appears in the contents only when
    // contents_entries names it as well; home.zeb, for one, has no entry there.
    static const std::vector<Document> docs = {
        {"tutorial.zeb",
         {
             {"Making a presentation", "A short tour",
              {"File > New opens an untitled presentation with its title scene",
               "Double-click a placeholder (\"Click here to type the title\") to type into it",
               "Click outside the text when you are done",
               "Presentation > New Scene adds a scene after the current one",
               "File > Save (Ctrl+S) writes the presentation as a .zeb file"}},
             {"Writing bullets", "Points and sub-points",
              {"Double-click the scene's bullet placeholder and type a point",
               "Return starts the next point at the same level",
               "Tab at the start of a point moves it one level down",
               "  Shift+Tab moves it one level up again",
               "Text > Bullets... chooses each level's marker, its colour and its indent"}},
             {"Writing the outline", "View > Outliner",
              {"Each scene is a line with its title; its bullets follow it",
               "Outline > Demote and Promote change the level of a line, as Tab and Shift+Tab do",
               "Outline > Move Up and Move Down reorder lines and whole scenes",
               "Demoting a scene with drawings of its own asks first",
               "Outline > Expand and Collapse show or hide the bullets of scenes"}},
             {"Giving it a look", "Styles and masters",
              {"Presentation > Style... applies a style file to every scene",
               "Presentation > Background... sets the colours of the scenes' background",
               "View > Master edits the scene master that all scenes share",
               "Presentation > Set Title Master makes the title scene's master",
               "Text > Attributes... and the attributes notebook set fonts and colours"}},
             {"Finishing", "Check, show and save",
              {"Edit > Check Spelling... reads every text of the presentation: see Help > Spelling and Finding",
               "Presentation > Effects... chooses how each scene appears and goes",
               "Presentation > Run Slide Show plays it; Delete ends the show",
               "File > Print... and File > Export as HTML... give it to others"}},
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
               "View > Hide Placeholder Texts hides the prompts of empty texts",
               "  View > Show Placeholder Texts brings them back",
               "A placeholder opens for typing with a double click"}},
             {"The sorter", "Scenes as pictures",
              {"Click a scene to select it; Shift+click adds a scene or takes it away",
               "Press on a selected scene and drag it to its new place",
               "A drag from a scene not selected selects a run of scenes",
               "Cut, Copy and Paste in the Edit menu work on whole scenes",
               "The sorter's bar sets each scene's effects and time"}},
         }},
        {"drawing.zeb",
         {
             {"Drawing on a scene", "The editor's drawing tools",
              {"Drawing > Draw Tools (Ctrl+T) shows the draw-tool panel",
               "It holds the pointer, text, zoom and shape tools",
               "Choose a tool, then drag on the scene to draw with it",
               "Lines, polylines, freehand lines, pen paths, rectangles, ellipses, polygons and shapes",
               "The text tool: click, or drag a frame, and type"}},
             {"Changing objects", "The Drawing menu",
              {"The pointer tool selects, moves and resizes objects",
               "Bring Forward, Send Backward and their kin change the stacking order",
               "Group and Ungroup join objects or take them apart; Lock keeps them in place",
               "Fill..., Shadow..., Rotate..., Shear..., Align... and Blend... open their dialogs",
               "Drawing > Grids and Guides... sets the grid that objects snap to"}},
             {"Links and buttons", "Objects that act in the show",
              {"Select one object and choose Drawing > Link... (Ctrl+K)",
               "Scene: go to another scene, back to the last one, run or stop the show",
               "Hyperlink: open a document, an address or a mailto: address",
               "Program: start a program; the show asks before it runs",
               "Test tries the link at once; Apply gives it to the object"}},
         }},
        {"charts.zeb",
         {
             {"Charts", "Numbers as pictures",
              {"Chart > Add Chart... opens the chart gallery",
               "Choose a kind: column, bar, line, area, scatter, pie, spider, hi-lo",
               "\"Start with sample data\" fills the chart with numbers to replace",
               "The chart is placed on the current scene; drag its handles to size it"}},
             {"The datasheet", "Chart > Edit Data...",
              {"Each column is a series, each row a category",
               "Click a cell, then type a number or a label in the field below the grid",
               "Apply draws the chart with the new numbers; OK draws it and closes the sheet",
               "The datasheet's File > Import... reads numbers from a text file"}},
             {"Dressing a chart", "The Chart menu",
              {"Legend..., Plot Frame..., Axis Ticks..., Axis Labels... and Axis Scale...",
               "Series... and Data Labels... set the look of each series",
               "Options and Styles... changes how columns and lines are drawn",
               "Pie Slices..., Pie Link... and Pie Style... are for pie charts"}},
             {"Tables", "Rows and columns of text",
              {"Chart > Add Chart... and its Table, or the Table cell of the tool bar",
               "New Table asks for the number of rows and columns (1 to 20 each)",
               "Double-click the table to type in its cells",
               "Text > Attributes... sets the font and colour of the cells"}},
         }},
        {"pictures.zeb",
         {
             {"Pictures", "File > Import...",
              {"Choose a picture file: the picture is placed on the current scene",
               "It comes selected, in front of the other objects; drag it into place",
               "Drag a corner handle to size it",
               "A text file imports as a text object; its encoding is asked"}},
             {"EPS graphs", "PostScript drawings",
              {"File > Import... also reads EPS files",
               "The graph becomes a group of lines and shapes; its texts become outlines",
               "Drawing > Ungroup takes it apart; its parts can be recoloured",
               "It prints and shows as it was drawn"}},
         }},
        {"spelling.zeb",
         {
             {"Spelling", "Edit > Check Spelling...",
              {"Start begins the check",
               "Each word not in the dictionary is shown with its suggestions",
               "Change uses the word in \"Change to:\"; Change All changes it everywhere",
               "Ignore goes on; Ignore All passes the word for the rest of the check",
               "Add to Dictionary keeps the word in your own dictionary"}},
             {"Find and Replace", "Edit > Find and Replace...",
              {"Type what to find and, if you like, what to put in its place",
               "Find Next goes to the next place, showing its scene",
               "Replace changes the text found; Replace, Find goes on to the next one",
               "Replace All changes every place at once",
               "\"Whole words only\" and \"Match case\" narrow the search"}},
         }},
        {"show.zeb",
         {
             {"The slide show", "Presentation > Run Slide Show",
              {"The show starts at the first scene",
               "Page Down, Tab or the right mouse button go on",
               "Page Up or the middle mouse button go back; Home and End go to the ends",
               "Click an object that has a link to follow it",
               "Backspace returns to the scene shown before",
               "Delete ends the show"}},
             {"Effects", "Presentation > Effects...",
              {"Draw: how the scene appears",
               "Erase: how it goes when the next scene comes",
               "Slide time: how long it stays in an automatic show",
               "Try plays the effects on the scene at once"}},
             {"Setting the show up", "File > Slide Show Setup...",
              {"Choose the scene the show starts from",
               "Play the scenes one after another on their own, in a loop if you like",
               "The sorter's bar sets the effects and time of the selected scenes",
               "F3 during the show shows the viewer's controls"}},
         }},
        {"printing.zeb",
         {
             {"Printing", "File > Print...",
              {"File > Page Setup... chooses the paper, its orientation and margins",
               "File > Print... writes the scenes as PostScript to a printer or a file",
               "File > Export as PostScript... writes a PostScript file"}},
             {"Publishing", "File > Export as HTML...",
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

// The contents: one entry a topic, each a text that is a link to the
// topic's file (named relative to the contents, in the same folder).
struct Entry {
    // The line shown in the contents, which add_link_text makes into a text object of its own.
    const char* text;
    // Has to match the file name of a Document exactly. Nothing compares the two tables, so a name
    // changed in one place would leave a link to a file that is not written.
    const char* file;
};
const std::vector<Entry>& contents_entries() {
    // Entries are laid out from top to bottom in this order. Each takes 38 units of height, so a
    // longer table needs a look at the positions in write_contents.
    static const std::vector<Entry> entries = {
        {"Making a presentation", "tutorial.zeb"},
        {"The four views", "views.zeb"},
        {"Drawing, links and buttons", "drawing.zeb"},
        {"Charts, the datasheet and tables", "charts.zeb"},
        {"Pictures and EPS graphs", "pictures.zeb"},
        {"Spelling, find and replace", "spelling.zeb"},
        {"The slide show and its effects", "show.zeb"},
        {"Printing and publishing", "printing.zeb"},
    };
    return entries;
}

// The text's characters become `s`; with `inherit` they keep the
// placeholder's own look (its size, colour, alignment), else they take the
// plain default look.
void set_text(TextRecord* t, const std::string& s, int inherit = 0) {
    // A null text is passed over, so a caller need not test whether the scene has that
    // placeholder.
    if (!t) return;
    // The last position of a text is never deleted, and a length of 1 means that there is nothing
    // to remove. With length 6 the call deletes 5 characters from position 0. The old characters
    // must go before the insertion, or they would stand behind the new ones.
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    // The converted string belongs to this function and is freed once it has been inserted.
    GlxChar* u = glx_StringFromNative(s.c_str());
    txt_Insert(t, 0, u, int32_t(glx_StringLength(u)), inherit, 2);
    glx_StringFree(u);
}

// Reports which part of which document failed and returns 1, so that a caller can return its
// result directly as the document's status.
int fail(const Document& d, const char* what) {
    std::fprintf(stderr, "helpdocs: %s: %s could not be made\n", d.file, what);
    return 1;
}

// A scene with its title, subtitle and the help footer, in its place.
Scene* add_scene(Presentation* p, const Page& page, int number) {
    // Makes the scene, puts it into the presentation at the given number, fills its three texts
    // and then sees that it has a drawing. Null stands for a failure at any of the steps that are
    // checked.
    Scene* s = pres_SceneNew(p, 0);
    if (!s || pres_InsertScene(s, p, number, 0) != 0) return nullptr;
    set_text(s->title, page.title);
    set_text(s->subtitle, page.subtitle);
    // The footer keeps the footer's size: its frame is made for it (a line
    // of the default size would not fit, and its foot would be cut off).
    set_text(s->footer, "Kavalerion Help", 1);
    // The scene is handed out only once its drawing is there. add_link_text relies on this, as it
    // uses s->drawing without a test.
    return qve_EnsureSceneDrawing(p, s) == 0 ? s : nullptr;
}

// The scene's bullet chart of help text, as the editor adds one.
int add_points(Presentation* p, Scene* s, const Page& page) {
    // Places the chart behind the scene's last chart before any bullet exists; the bullets are
    // then added to a chart that is already part of the presentation. Returns 0 when all went well
    // and another value otherwise.
    SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
    if (!c || AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0) < 0) return -1;
    // Null for the first bullet, then the bullet just added. Moving it forward each time keeps the
    // bullets in the order of the points.
    Bullet* after = nullptr;
    for (const char* point : page.points) {
        std::string text = point;
        int level = 0;
        // Each leading pair of spaces is removed and counts as one level: "  Shift+Tab moves it
        // one level up again" becomes level 1 without its spaces, and four spaces would give level
        // 2. A single space left over stays in the text.
        while (text.size() >= 2 && text.compare(0, 2, "  ") == 0) {
            text.erase(0, 2);
            level++;
        }
        Bullet* b = pres_BulletNew(level);
        // A failure in the middle gives up the whole chart, and the caller then does not save the
        // document.
        if (!b) return -1;
        set_text(b->text, text);
        if (pres_InsertBullet(p, b, c, after, 0) != 0) return -1;
        after = b;
    }
    // The drawing object is made only when the chart has none yet. This comes after the loop, so
    // all bullets are in the chart when its object goes into the scene.
    if (!c->object && !qve_NewBulletChart(c, s)) return -1;
    return qve_InsertBulletChart(c, s);
}

// Builds a rectangle from two opposite corners. The new path belongs to the caller until an object
// takes it.
PathRecord* box(float x0, float y0, float x1, float y1) {
    const float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

// A line of text in the scene's drawing that is a link to `file`.
int add_link_text(Scene* s, float top, const char* text, const char* file) {
    // Builds the text, its frame, the object and the link record in turn, and adds the object to
    // the drawing last. Until then each failure has to release what has been made so far, and what
    // that is changes as ownership passes on.
    Vrect* v = s->drawing;
    TextRecord* t = txt_New();
    GlxChar* u = glx_StringFromNative(text);
    // One test covers a text that could not be made and a failed insertion, so the text is freed
    // only if there is one. The converted string is freed on both paths.
    if (!t || txt_InsertString(t, 0, u, 0, 2) < 0) {
        glx_StringFree(u);
        if (t) txt_Free(t);
        return -1;
    }
    glx_StringFree(u);
    const float origin[2] = {108, top};
    PathRecord* frame = box(108, top, 684, top + 32);
    // Without a frame no object is tried, and both cases end in the same test below.
    DrawObject* o = frame ? ob_doc_New(t, origin, frame, v->attrs, v->obm) : nullptr;
    if (!o) {
        // No object has taken the frame and the text yet, so both are freed here. Once the object
        // exists, the later failures destroy the object alone; freeing these two there as well
        // would release them twice.
        path_Free(frame);
        txt_Free(t);
        return -1;
    }
    LinkRecord* r = link_New(LINK_TARGET);
    // A missing record also gives a null string, so the single test that follows covers both
    // failures.
    GlxChar* url = r ? glx_StringTryFromNative(file) : nullptr;
    if (!url) {
        // The object does not hold the record yet, which is why the two are released separately
        // here. After ob_SetHostData the record must no longer be freed on its own.
        link_Free(r);
        ob_Destroy(o);
        return -1;
    }
    // The string that the new record came with is freed before its pointer is replaced. From here
    // the record owns the converted file name, so this function does not free it.
    glx_StringFree(r->url);
    r->url = url;
    ob_SetHostData(o, r);   // the object holds the record from now on
    // vr_AddObjects takes a list, so the single object is wrapped in a list that lives only for
    // this call.
    Ll2List* one = ll2_create();
    if (!one || !ll2_insert(one, nullptr, o) || vr_AddObjects(v, one, 1) != 0) {
        // The list goes before the object it refers to. It may be missing, since its creation is
        // part of the same test.
        if (one) ll2_destroy(one, nullptr, nullptr);
        ob_Destroy(o);
        return -1;
    }
    // Only the wrapping list is released; the object stays, now as part of the scene's drawing.
    ll2_destroy(one, nullptr, nullptr);
    return 0;
}

// Takes over the presentation: it is destroyed on every path, whether or not the file was written,
// so a caller must not use it after this call. Returns 0 for a written file and 1 otherwise.
int save(const std::string& folder, const char* file, Presentation* p) {
    // Building the scenes says nothing about which one is current, so the first is chosen before
    // the writer runs.
    pres_SetCurrentScene(p, pres_FirstScene(p));
    // The folder "out" and "tutorial.zeb" give "out/tutorial.zeb". The folder must exist already,
    // because fopen does not create it; an existing file of that name is replaced.
    std::string path = folder + "/" + file;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "helpdocs: cannot write %s\n", path.c_str());
        pres_Destroy(p);
        return 1;
    }
    int rc = pres_WriteFile(f, p, nullptr);
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here for the
    // first time. A failed close therefore overrides a good status from the writer.
    if (std::fclose(f) != 0) rc = -1;
    pres_Destroy(p);
    if (rc != 0) std::fprintf(stderr, "helpdocs: %s not written (status %d)\n", path.c_str(), rc);
    return rc == 0 ? 0 : 1;
}

// Writes one topic: a scene with a bullet chart for each page, then the file. Nothing is written
// to the folder unless every page could be built.
int write_document(const std::string& folder, const Document& d) {
    Presentation* p = pres_New();
    if (!p) return fail(d, "the presentation");
    // Scenes are numbered from 1, and the increment in the loop puts each page behind the one
    // before it.
    int number = 1;
    for (const Page& page : d.pages) {
        Scene* s = add_scene(p, page, number++);
        if (!s) return fail(d, "a scene");
        if (add_points(p, s, page) != 0) return fail(d, "a bullet chart");
    }
    return save(folder, d.file, p);
}

// The contents: a scene of links, one a topic, and how to move through help.
int write_contents(const std::string& folder) {
    // Has the same form as the topics, so that fail and add_scene can be used, but it is kept out
    // of documents(): its first page needs links in place of bullets, which write_document does
    // not make.
    static const Document d = {
        "contents.zeb",
        {
            {"Kavalerion Help", "Contents: click a topic", {}},
            {"Moving through help", "Every help topic is a presentation",
             {"Click a topic of the contents to open it",
              "Press Page Down, Tab or the right mouse button for the next scene",
              "Press Page Up or the middle mouse button for the previous scene",
              "Home and End go to the first and the last scene",
              "Press F3 to show the viewer's controls",
              "Press Delete, or Close on the viewer's controls, to close the help"}},
        }};
    Presentation* p = pres_New();
    if (!p) return fail(d, "the presentation");
    Scene* s = add_scene(p, d.pages[0], 1);
    if (!s) return fail(d, "a scene");
    // The first link stands at 164 and each further one 38 lower. The eight entries thus start at
    // 164, 202 and so on down to 430, and the last frame ends at 462.
    float top = 164;
    for (const Entry& e : contents_entries()) {
        if (add_link_text(s, top, e.text, e.file) != 0) return fail(d, "a link");
        top += 38;
    }
    // The second scene is built like any topic's page, with its points as bullets.
    Scene* moving = add_scene(p, d.pages[1], 2);
    if (!moving || add_points(p, moving, d.pages[1]) != 0) return fail(d, "a scene");
    return save(folder, d.file, p);
}

}  // namespace

// The exit status is 0 when all files were written, 1 when at least one failed and 2 for a wrong
// number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: helpdocs <folder>\n");
        return 2;
    }
    // The kit, its resources, the raster code and the document model are all started before the
    // first presentation is made.
    glx_UiStart();
    res_InstallKitProvider();
    // An optional override: without KV_LOCALE_DIR in the environment the resource folder is not
    // set here.
    if (const char* dir = std::getenv("KV_LOCALE_DIR")) res_SetKitResourceDir(dir);
    raster_Init();
    qve_system_init();
    pres_OpenListInit();
    pres_DefaultStyleInit();
    int failed = 0;
    // The results are 0 or 1 and are joined with |=, which does not stop early. A document that
    // fails is reported, the remaining ones are still tried, and the failure is kept for the exit
    // status.
    failed |= write_contents(argv[1]);
    for (const Document& d : documents()) failed |= write_document(argv[1], d);
    return failed;
}
