// view_host.h - what the document views share: the window of a view kind,
// the presentation and view kind of a window, the scene being edited, and
// the few services of the program above them (preferences, the cell
// selection of a window's palettes) that the program hands in as a table.
//
// The views sit below the shell: they never call it.  The shell fills
// ViewHostOps at start-up (view_SetHostOps); every slot is optional and
// its fallback is written beside it, so the views run in tests without it.
#pragma once
#include "kit/glx_dialog.h"

struct Presentation;
struct Scene;
struct Vrect;
struct FontDesc;

struct ViewHostOps {
    // The "units" preference: 0 inches, 1 centimetres, 2 points.
    // Absent: 2.
    int (*units)();
    // The "lock" preference (creation tools stay chosen).  Absent: 0.
    int (*lock)();
    // Clears the cell selection of a window's item (a palette).  Absent:
    // the kit's palette selection is cleared.
    void (*clear_item_selection)(GlxDialog* window, const char* tag);
    // The default font of new texts (the "font_family" and "font_size"
    // preferences), which the outliner's lines and the sorter's labels
    // show.  Absent: the default face at 18 points.
    const FontDesc* (*font)();
    // The pictures of a chart kind (0 bullet chart .. 9 table) and of a
    // bullet that the outliner's icons show.  Absent: the outliner draws
    // its own small marks.
    GlxImage* (*chart_kind_image)(int kind);
    GlxImage* (*bullet_icon)();
};
void view_SetHostOps(const ViewHostOps* ops);   // copied; null: every slot absent
int  view_UnitsPref();
int  view_LockPref();
void view_ClearItemSelection(GlxDialog* window, const char* tag);
// The preference font copied into *out (its face, size and style; no
// name kept).
void view_FontPref(FontDesc* out);
// The chart kind's picture and the bullet icon, or null (see above).
GlxImage* view_ChartKindImage(int kind);
GlxImage* view_BulletIcon();

// View kinds of the presentation's view table.
enum { VIEW_OUTLINER = 1, VIEW_EDITOR = 2, VIEW_SORTER = 3, VIEW_MASTER = 4 };

// The presentation a document window shows (its object data), or null.
Presentation* view_WindowPresentation(GlxDialog* window);
// The view kind of a window in the presentation's view table; -1 when the
// table does not hold it.
int view_KindOf(Presentation* pres, GlxDialog* window);
// The window of a view kind, or null.
GlxDialog* view_WindowOfKind(Presentation* pres, int kind);
// The scene being edited: the style sheet's scene master while the master
// view is shown (the editor's master-mode flag), else the current scene.
Scene* view_EditedScene(Presentation* pres);
Scene* view_SceneMaster(Presentation* pres);
// The matrix that maps page points to the window's drawing area (device
// pixels, y up from the area's bottom) and its inverse: 0, or -1 when the
// window shows no page.
int view_AreaMatrix(GlxDialog* window, float m[6], float inverse[6]);
// The item of a window by tag, or null.
GlxDialogItem* view_Item(GlxDialog* window, const char* tag);
