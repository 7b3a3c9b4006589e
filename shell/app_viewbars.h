// app_viewbars.h - the view-dependent services of the presentation
// windows: zoom, rulers, placeholder texts and link status
// (app_zoom.cpp); the text format controls (app_textfmt.cpp); the edit
// commands that each view kind carries out its own way (app_editcmds.cpp);
// the sorter's scene effects bar, chart insertion and the colour wells
// (app_effectsbar.cpp); and the wiring of the document views into the
// windows (app_viewmods.cpp).
//
// These live in the library kv_shell_views (they build on the views and
// the editor); the shell reaches the wiring through weak hooks
// (app_init.h), so programs without it keep the shell's own views.
#pragma once
#include <cstdint>

#include "kit/glx_dialog.h"

struct Presentation;
struct LinkRecord;
struct CharAttrs;
struct FontFace;
struct ColorValue;
struct CommandContext;
struct EventRecord;
struct SceneChart;
struct Scene;

// ---- zoom, rulers, placeholder texts, link status ----------------------------------------
enum { APP_ZOOM_STEPS = 6 };
// The factor of a zoom command (0 for MB_FIT_TO_WINDOW), -1 for any other tag.
float app_ZoomFactorOf(const char* tag);
// A zoom factor limited to 0.2 .. 20.
float app_ZoomClamp(float zoom);
// The zoom entry that shows a factor: the step of exactly that factor,
// else MB_FIT_TO_WINDOW.
const char* app_ZoomTagFor(float zoom);
// The factor after a zoom-in (1) or zoom-out (0) step, limited.
float app_ZoomStepped(float zoom, int in);
void  app_ZoomMenuUpdate(Presentation* pres, GlxDialog* window);
int   app_ZoomStep(EventRecord* e);
void  app_CmdZoom(CommandContext* c);
void  app_CmdRulers(CommandContext* c);
void  app_CmdGhostTexts(CommandContext* c);
int   app_LinkStatusShow(const LinkRecord* link, GlxDialog* window);
// Frees the copy of the link a window's status shows, before the window
// is destroyed (the copy is the data of its LINK_STATUS_AREA).
void  app_LinkStatusForget(GlxDialog* window);
// The same for the viewer's control panel of the presentation the viewer
// shows (0 without one), whichever presentation is current; the show asks
// it as the pointer moves over its links.
int   app_ViewerLinkStatus(Presentation* pres, const LinkRecord* link);
// Lends the status line the current link's description (its resting text)
// and the resolving of typed names against the current document.
void  app_LinkStatusInit();
int   app_LinkStatusAll(const LinkRecord* link);
// Every view window of every open presentation shows its link again, as
// the tool strip changed: the strip's row of the link and its picture.
void  app_LinkStatusRefreshAll();
// The status text that a link shows (new string; the kit's empty string
// for none), as app_LinkStatusShow puts it.
GlxChar* app_LinkStatusText(const LinkRecord* link);

// ---- the editor's and master's windows (app_editorwin.cpp) ------------------------------------
// Binds the scene buttons, the scene counter, the zoom commands and the
// zoom box, and registers the repaints, the zoom controls' handler and
// the wheel over the drawing area.
void app_EditorWindowsInit();
void app_EditorWindowsShutdown();
// Around a command's changes to the presentation's drawings (Undo, Redo):
// the drawings' views repaint their damage once, at the end, and the
// command's closing 28/78 leaves alone the areas that repaint drew.
void app_DrawingBatchBegin(Presentation* pres);
void app_DrawingBatchEnd(Presentation* pres);

// ---- text format controls ------------------------------------------------------------------
// The menu entry (0 left, 1 centre, 2 right, 3 full) of a paragraph
// justification (0 left, 1 right, 2 centre, 3 full), and back.
int  app_JustifyEntryOf(int32_t justification);
int32_t app_JustificationOfEntry(int entry);
// The justification requests 8/23 .. 8/26 as stored justifications.
int32_t app_JustificationOfCode(int code);
void app_TextMenusInit(GlxDialog* window);
// Gives a window's point-size field its notify function (a change commits
// a second after the last one).
void app_TextControlsArm(GlxDialog* window);
void app_StyleMenuSet(Presentation* pres, const CharAttrs* attrs);
// Style bits (1 bold, 2 italic) and character flags read back from the
// first window's style menu.
void app_StyleMenuRead(Presentation* pres, uint32_t* style, uint32_t* flags);
void app_JustifyMenuSet(Presentation* pres, int32_t justification);
void app_SetStyleToggles(Presentation* pres, uint32_t style, int underline);
void app_SetJustificationChoice(Presentation* pres, int32_t justification);
void app_FontSizeFieldSet(Presentation* pres, uint32_t size);
// The font menu of every window of the presentation with the entry of
// this face on and every other off, and its size menu holding the face's
// sizes; a null face changes nothing.  The size menu's entry of this size
// on, every other off.  Command dispatch is suspended meanwhile.
void app_FontMenuCheck(Presentation* pres, const FontFace* face);
void app_SizeMenuBuild(Presentation* pres, const FontFace* face);
void app_SizeMenuCheck(Presentation* pres, uint32_t size);
uint32_t app_FontSizeShown();
// The font-size field's pending entry (the timer's work): 0 committed or
// nothing to do, -1 refused (a notice was shown).
int  app_FontSizeCommit();
// Whether a field named `name` is still one of an open document window's
// (a pending commit's field outlives nothing).
bool app_DocFieldOpen(const GlxDialogItem* field, const char* name);
int  app_TextControlsHandler(EventRecord* e);
int  app_TextMenusHandler(EventRecord* e);

// ---- per-view edit commands ----------------------------------------------------------------
// The outliner's and the sorter's edit operations (the document views
// register them); absent slots trace "... not yet defined on this view".
struct AppViewEditOps {
    void (*outline_delete)(GlxDialogItem* area, int copy);
    void (*outline_copy)(GlxDialogItem* area);
    void (*outline_paste)(GlxDialogItem* area);
    void (*outline_select_all)(GlxDialogItem* area);
    void (*outline_shift)(Presentation* pres, int direction);
    void (*outline_scroll)(Presentation* pres, long value);
    int  (*outline_show_s_and_f)(Presentation* pres);
    void (*outline_set_show_s_and_f)(Presentation* pres, int on);
    void (*sorter_delete)(GlxDialogItem* area, int copy);
    void (*sorter_copy)(GlxDialogItem* area);
    void (*sorter_paste)(GlxDialogItem* area);
    void (*sorter_select_all)(Presentation* pres);
    void (*sorter_scroll)(Presentation* pres, long value);
    Scene* (*sorter_selected_scene)(Presentation* pres, int index);
};
void app_SetViewEditOps(const AppViewEditOps* ops);   // copied; null: none
const AppViewEditOps* app_ViewEditOps();
void app_CmdEdit(CommandContext* c);
void app_CmdDrawing(CommandContext* c);
void app_CmdAddScene(CommandContext* c);
void app_CmdDeleteScene(CommandContext* c);
void app_CmdSelectScene(CommandContext* c);
void app_CmdOutline(CommandContext* c);

// ---- scene effects bar, charts, colour wells ------------------------------------------------
// Effect codes and the entries of the selectors: the draw selector lists
// codes 0 to 7, the erase selector 0, 1, 2, 4, 5, 6, 7.  -1 for none.
int  app_DrawEffectEntry(uint32_t code);
int  app_EraseEffectEntry(uint32_t code);
int  app_DrawEffectOfEntry(int entry);
int  app_EraseEffectOfEntry(int entry);
// Parses a slide-time field: 0 and the milliseconds, or the tag of the
// notice that refuses it (TEXTATT1001 not a number, TEXTATT1000 below 0
// or beyond what the millisecond field holds).
const char* app_ParseSlideTime(const char* text, uint32_t* ms);
void app_SorterBarUpdate(Presentation* pres);
void app_SorterToolbarInit(Presentation* pres);
int  app_SlideTimeCommit();
// The chart engine's services (absent: charts other than bullet charts
// cannot be added, their data sheets not opened).
struct AppChartOps {
    int (*open_datasheet)(SceneChart* chart, int mode, int sample_data);
};
void app_SetChartOps(const AppChartOps* ops);
// The chart engine joins the shell: its hooks in the presentation model, the
// data sheet road of the chart commands, and the placement of data charts
// on the scenes' drawings (called by app_EffectsBarInit).
void app_ChartsInit();
int  app_DatasheetMode(int chart_kind);
void app_LineWellUpdate(const ColorValue* colour);
void app_FillWellUpdate(const ColorValue* colour);
void app_TextWellUpdate(const CharAttrs* attrs);
int  app_ColorWellsHandler(EventRecord* e);
// The colour a well's command carries (E_TB_LINE_COLOR, E_TB_OBJ_COLOR,
// E_TB_TEXT_COLOR), or null for none.
const ColorValue* app_WellColour(const char* cell);
void app_EffectsBarInit();
// EFF_DRAW_EFFECT and EFF_ERASE_EFFECT, from the sorter bar or from the
// Effects dialog (whose selectors have the same names): each to its own.
void app_EffectSelectorCommand(CommandContext* c);

// ---- the views in the windows ------------------------------------------------------------
void app_ViewBarsInit();
void app_ViewBarsShutdown();
