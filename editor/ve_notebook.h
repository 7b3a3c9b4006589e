// ve_notebook.h - the attributes notebook: one non-modal dialog of seven
// pages (colours, shadows, text, fill, line style, hyperlinks, tables),
// some divided into sections, through which the user sets the attributes
// of what is being edited; the drawing dialogs (rotate, shear, align,
// blend, grids and guides).  docs/attributes.md describes the design.
//
// Every page keeps its own edit target (AttrTarget): a drawing (its
// selection, or its own attribute set when nothing is selected), a chart's
// drawing object, or a scene whose background is edited.  A presentation,
// scene or chart that is destroyed clears every target, pending apply and
// shown palette that points into it (attr_TargetWatch, attr_OnGone).
#pragma once
#include <cstdint>
#include "kit/glx_string.h"
#include "kit/glx_tag.h"

struct GlxDialog;
struct GlxDialogItem;
struct GlxWindow;
struct Vrect;
struct Scene;
struct SceneChart;
struct Presentation;
struct AttrItem;
struct EventRecord;
struct ColorValue;
struct Palette;

// ---- what the notebook needs of the program --------------------------------------------------
// Every slot is optional.
struct AttribHooks {
    // Shows a notice of the notice file by tag; wait 1: the caller waits
    // for it.  `close` (may be null) runs when the user closes the notice.
    void (*notice)(const char* tag, int wait, void (*close)());
    void (*busy)(int on);                     // the busy cursor, nested
    GlxWindow* (*main_window)();              // the dialog's leader window
    // Sets up a text section of the notebook: which 0 text attributes,
    // 1 paragraph, 2 bullets.
    void (*text_section_init)(GlxDialogItem* section, int which);
    // The scene background's fill (type 0 hollow with the area flag as
    // value, 1 solid colour, 2 image, 3 gradient, 4 pattern): 0 or -1.
    // Null: the notebook writes the current scene's background object.
    int (*background_fill)(Presentation* pres, int type, const void* value);
    // Sets up the hyperlink page "HB_CONTAINER" in the notebook's dialog
    // (the page belongs to the views, which the notebook cannot reach).
    // Null: the page shows its items and does nothing.
    void (*link_page_init)(GlxDialog* dialog);
};
void attr_SetHooks(const AttribHooks* hooks);   // copied; null: none
void attr_Notice(const char* tag, int wait, void (*close)() = nullptr);
void attr_Busy(int on);
int  attr_SetBackgroundFill(Presentation* pres, int type, const void* value);

// ---- the notebook ----------------------------------------------------------------------------
// Builds the notebook once (later calls do nothing): 0, or -1 when
// "attrib.vr" or its dialog cannot be read.
int  attr_NotebookBuild();
// Keeps the edit target the model names from start-up on, for a notebook
// built later (its pages start on that target).
void attr_NotebookWatchTargets();
int  attr_NotebookBuilt();
GlxDialog* attr_NotebookDialog();
GlxDialogItem* attr_NotebookItem();
// "ATTRIB_PALETTE": builds when needed, opens, raises.
void attr_CmdAttribPalette();
// Brings a page or section to the front of its notebook unless current.
void attr_NotebookShowPage(GlxDialogItem* page);
void attr_NotebookShowPageNamed(const char* tag);
// The shown-notification of pages and plain sections: the title.
void attr_NotebookPageShown(GlxDialogItem* page);
void attr_NotebookSetTitle(const GlxChar* title);
// The title table's entry of a page or section (null when none).
const GlxChar* attr_NotebookTitleOf(GlxDialogItem* page);
// Texts of "ATTRIBUTES_STRINGS" in "attrib.vr" (null when missing).
const GlxChar* attr_NotebookString(const char* tag);
// The dialog's title as it stands (for checks).
GlxChar* attr_NotebookDialogTitle();
// The notification a page or section gets when it is shown.
typedef void (*AttrShownFn)(GlxDialogItem* page);
void attr_NotebookSetShown(GlxDialogItem* page, AttrShownFn fn);
// Items of the notebook by tag (searching pages and sections), and inside
// one item.
GlxDialogItem* attr_Find(const char* tag);
GlxDialogItem* attr_FindIn(GlxDialogItem* root, const char* tag);
// The current page or section of the notebook holding `item` (a page).
GlxDialogItem* attr_CurrentSection(GlxDialogItem* notebook);
// The notebook item inside a page that holds its sections (null: none).
GlxDialogItem* attr_SectionNotebook(GlxDialogItem* page);

// ---- commands --------------------------------------------------------------------------------
// Runs once the notebook is built, after its own pages took their first
// values (pages of other layers set themselves up here).
typedef void (*AttrBuiltFn)();
void attr_OnBuilt(AttrBuiltFn fn);

// The pages' commands by tag: the notebook dialog's command hook runs
// them, and the program's command table binds the menu commands to
// attr_RunCommand.  1 when the tag is one of them.
typedef void (*AttrCommandFn)(GlxTag command, GlxDialogItem* item, void* data);
void attr_RegisterCommand(const char* tag, AttrCommandFn fn);
int  attr_RunCommand(GlxTag command, GlxDialogItem* item, void* data);
int  attr_RunCommandNamed(const char* tag);
// Whether a page or dialog has registered the command.
int  attr_HasCommand(GlxTag command);
// The menu commands of the notebook and the drawing dialogs (null ends).
extern const char* const attr_MenuCommands[];

// ---- edit targets ------------------------------------------------------------------------------
struct AttrTarget {
    Vrect* drawing;
    SceneChart* chart;
    Scene* scene;          // the scene whose background is edited
};
// Targets that a destroyed presentation, scene or chart clears.
void attr_TargetWatch(AttrTarget* t);
void attr_TargetUnwatch(AttrTarget* t);
// Model events 15/60, 61, 82, 83 and the selection-changed event (17):
// the target they name (Algorithms of the fill sections).  0 when the
// event is not one of them.
int  attr_TargetFromEvent(AttrTarget* t, const EventRecord* e);
int  attr_TargetEmpty(const AttrTarget* t);
// Reads a read list from the target: 0, or -1 (no target, no object).
int  attr_TargetGet(const AttrTarget* t, const AttrItem* list);
// Writes a set list: a drawing through ve_SetLocalAttributes (one undo
// group), a chart's object through ob_SetAttrsDeep (deep) or ob_SetAttrs,
// a scene's background object through ob_SetAttrs.  A locked chart object
// (flag 0x8) is left alone when honour_lock is 1 (then 1 is returned).
int  attr_TargetSet(const AttrTarget* t, const AttrItem* list, int deep, int honour_lock);
// What went away: the callbacks registered here run before it is freed.
struct AttrGone {
    Presentation* pres;    // a presentation being destroyed, or null
    Scene* scene;          // a scene being destroyed, or null
    SceneChart* chart;     // a chart being destroyed, or null
};
typedef void (*AttrGoneFn)(const AttrGone* gone);
void attr_OnGone(AttrGoneFn fn);
int  attr_GoneHitsDrawing(const AttrGone* g, const Vrect* drawing);
int  attr_GoneHitsScene(const AttrGone* g, const Scene* scene);
int  attr_GoneHitsChart(const AttrGone* g, const SceneChart* chart);
int  attr_GoneHitsPalette(const AttrGone* g, const Palette* palette);
// A colour that names an entry of a palette that goes away becomes the
// entry's RGB value (pages keep colours after their presentation closed).
void attr_ColorDetach(ColorValue* color, const AttrGone* gone);
// A drawing freed outside the model (tests, temporary drawings).
void attr_ForgetDrawing(Vrect* drawing);

// ---- the pages' set-up (called by attr_NotebookBuild in this order) ----------------------------
void attr_ColorPageInit(GlxDialogItem* notebook);
// Opens the notebook on its Colour page with "Background" chosen: the next
// colour picked fills the background of the scene being edited.
void attr_ColorPageEditBackground();
void attr_ShadowPageInit(GlxDialogItem* notebook);
void attr_PatternPageInit(GlxDialogItem* notebook);
void attr_ImagePageInit(GlxDialogItem* notebook);
void attr_GradientPageInit(GlxDialogItem* notebook);
void attr_LinePageInit(GlxDialogItem* notebook);
// The drawing dialogs' commands (registered once).
void attr_DialogsInit();
