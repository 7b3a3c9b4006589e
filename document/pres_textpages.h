// pres_textpages.h - the text pages (bullets, paragraph, text attributes)
// following the presentation model.
//
// The pages live in the text layer and know nothing of presentations;
// this module gives the bullets page the model's bullet styles (the
// presentation's or the current bullet chart's table of twelve) and the
// chart's paragraph levels, and drives the three pages from the model
// events (category 15: current presentation 60, chart 62, bullet 63, an
// object chosen in the outliner 83 and 84) and from the drawing editor's
// selection changes (category 17).  What it needs of the drawing editor
// (the current drawing and its selection) comes through a hook table the
// editor registers; until then a selection names no text.
#pragma once
#include "document/pres_model.h"

struct DrawObject;

struct TextPageSelectionHooks {
    // The drawing the editor shows, or null.
    Vrect*      (*current_drawing)();
    // The text of the first selected text object of a drawing, or null.
    TextRecord* (*selected_text)(Vrect* drawing);
    // The first selected object of a drawing, or null.
    DrawObject* (*first_selected)(Vrect* drawing);
    // The text of a drawing object (an object chosen in the outliner), or null.
    TextRecord* (*object_text)(DrawObject* object);
    // The scene a presentation edits: its style sheet's scene master while
    // its master view is shown, else its current scene.  Null slot: the
    // current scene.
    Scene*      (*edited_scene)(Presentation* pres);
};
// Registered once; a second registration is refused (-1).
int pres_TextPagesSetSelectionHooks(const TextPageSelectionHooks* hooks);

// What the pages need of the shell: showing a notice by its tag and the
// user's unit of lengths (0 inches, 1 centimetres, 2 points).
struct TextPagesShellHooks {
    void (*notice)(const char* tag);
    int  (*units)();
};
// Builds the three pages (once) with the model's bullet styles, registers
// the model handlers and puts the shut-down on the shut-down list.
int  pres_TextPagesInit(const TextPagesShellHooks* shell);
void pres_TextPagesShutdown();
int  pres_TextPagesBuilt();

// The text the pages' edits reach while no text view is active: the
// current bullet's text, else the text selected in the current drawing;
// null when there is none.  Paragraph edits and the attribute commands
// (categories 2, 4 and 7) then apply to the whole of that text.
TextRecord* pres_TextPagesTarget();

// The chart the bullets page edits in chart mode (null in presentation mode).
SceneChart* pres_TextPagesChart();
// The paragraph level of the first paragraph of the first bullet of a chart
// at an outline level (-1 when none), and setting it on all of them.
int  pres_ChartBulletParaLevel(SceneChart* c, int level);
void pres_SetChartBulletParaLevel(Presentation* p, SceneChart* c, int level, int para_level);
