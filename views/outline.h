// outline.h - the outliner view: one editable line per scene title,
// subtitle and footer, per chart and chart text, and per bullet of every
// bullet chart; its selection of whole scenes, charts or bullets; the
// structural edits (expand, collapse, promote, demote, move, cut, copy,
// paste, delete, drag and drop); and the bullet labels of outline levels.
//
// The outliner's fields of a presentation live in an `OutlinerState` kept
// beside the presentation (made on first use, freed when the model
// announces the presentation's end, 15/43).  Its lines exist while the
// view is active; between activation and deactivation the model events
// (15/46, 47, 51, 52, 56, 57) keep them in step with the model.
//
// Coordinates are those of the drawing area "O_DR": pixels, x to the
// right, y upward, (0, 0) the area's lower left corner.  Every structural
// edit goes through the model's undoable insert and remove calls and runs
// inside one batch (28/77 ... 28/78) and one undo group.
#pragma once
#include <cstdint>
#include "core/ll2.h"
#include "kit/glx_rect.h"

struct Presentation;
struct Scene;
struct SceneChart;
struct Bullet;
struct TextRecord;
struct TextView;
struct GlxDialogItem;
struct GlxInputEvent;
struct BulletGlyph;
struct FontDesc;
struct GlxColor;

// ORDER: the numbers of OL_SCENE, OL_CHART and OL_BULLET are the kinds of
// SelEntry too.
enum OutlineLineKind {
    OL_SCENE = 0, OL_SUBTITLE = 1, OL_FOOTER = 2, OL_CHART = 3,
    OL_CHART_SUBTITLE = 4, OL_CHART_FOOTER = 5, OL_BULLET = 6,
};

// Direction codes of the shift operations.
enum { OL_MOVE_UP = 0, OL_MOVE_DOWN = 1, OL_PROMOTE = 2, OL_DEMOTE = 3 };
enum { OL_LEVELS = 12, OL_MAX_LEVEL = 11 };

struct OutlineLine {
    TextView*   view;          // over the subject's text, or null (a bullet chart's line)
    int32_t     kind;          // OutlineLineKind
    void*       subject;       // Scene*, SceneChart* or Bullet*
    int32_t     shown;         // recomputed at every layout
    GlxRect     icon;          // lines of kinds 0, 3 and 6
    int32_t     has_icon;
    TextRecord* number_text;   // scene lines: the scene's number
    TextView*   number_view;
};

struct OutlinerState {
    Presentation* pres;
    Ll2List* lines;            // of OutlineLine*, top to bottom
    Ll2List* selection;        // of SelEntry*, one kind
    int32_t  expand_mode;      // 0 no bullets, 1 level 0, 2 all
    int32_t  sf_folded;        // 1 hides subtitles and footers
    int32_t  scroll_pos, scroll_max;
    GlxRect  marker_rect;
    int32_t  drop_kind;        // 0 scene or end, 3 chart, 6 bullet
    void*    drop_item;
    int32_t  marker_shown;
    int32_t  marker_dragging;  // selected items are being dragged: draws keep the marker
    GlxRect  band_rect;        // the selection band being dragged (area coordinates)
    int32_t  band_shown;       // draws show the band while it is dragged
    int32_t  new_scenes_expanded;
    GlxRect  area_rect;        // at activation; zero while inactive
    int32_t  active;
    int32_t  layout_dirty;     // the next draw lays the lines out again
    GlxDialogItem* area;       // the "O_DR" item while active
};

// ---- state, area, lines (outline_lines.cpp) ------------------------------------------
OutlinerState* ol_State(Presentation* p);        // made on first use; null for null or no memory
OutlinerState* ol_FindState(Presentation* p);    // null when none was made
GlxDialogItem* ol_Area(Presentation* p);
// Clamps a bullet level (from a file, from anywhere) into 0..11 before it
// indexes a table.
int32_t        ol_LevelIndex(int32_t level);
void           ol_BuildLines(Presentation* p);
TextView*      ol_AddSceneLines(Presentation* p, Scene* s, Scene* previous);
TextView*      ol_AddChartLines(Presentation* p, Scene* s, SceneChart* c, SceneChart* previous);
TextView*      ol_AddBulletLine(Presentation* p, SceneChart* c, Bullet* b, Bullet* previous);
void           ol_LineFree(OutlineLine* line);
void           ol_FreeLines(Presentation* p);
OutlineLine*   ol_FindLine(Presentation* p, void* item);
OutlineLine*   ol_FindLineByView(Presentation* p, TextView* view);
void           ol_Layout(Presentation* p);
int            ol_ShowSAndF(Presentation* p);
void           ol_SetShowSAndF(Presentation* p, int flag);
Scene*         ol_FocusScene(Presentation* p);
Scene*         ol_LineScene(Presentation* p, const OutlineLine* line);

// ---- view set-up, drawing, scrolling (outline_view.cpp) ----------------------------------
void ol_ViewInit(GlxDialogItem* area);
// Installs the draw, input and destroy methods of the "O_DR" class and
// registers the event handlers (once).
struct GlxClass;
void ol_ClassInit(GlxClass* cls);
// Outliners whose window no longer shows the outliner let their lines go.
void ol_CheckActive();
void ol_ViewActivate(GlxDialogItem* area);
void ol_ViewResized(GlxDialogItem* area);   // lines kept, laid out to the area's new size
void ol_ViewDeactivate(GlxDialogItem* area);
void ol_AreaDraw(GlxDialogItem* area);
void ol_Draw(GlxDialogItem* area, const GlxRect* damaged, int relayout);
void ol_DrawSelection(Presentation* p, int erase, const GlxRect* clip);
int  ol_SceneBox(Presentation* p, Scene* s, GlxRect* out);
int  ol_ChartBox(Presentation* p, SceneChart* c, GlxRect* out);
int  ol_BulletBox(Presentation* p, Bullet* b, GlxRect* out);
void ol_ScrollTo(Presentation* p, int32_t value);
// The scroll bar's value (0 with the top of the outline in view, as the
// kit's bar runs) to the outliner's position.
void ol_ScrollBarTo(Presentation* p, long value);
void ol_UpdateScrollRange(Presentation* p);
// The area's presentation (its window's client data).
Presentation* ol_AreaPresentation(GlxDialogItem* area);
// Redraws the outliner of a presentation (new layout) unless a batch runs.
void ol_Refresh(Presentation* p);

// ---- selection and model events (outline_events.cpp) ------------------------------------
void ol_ClearSelection(Presentation* p);
void ol_SelectAll(GlxDialogItem* area);
void ol_BandSelect(Presentation* p, const GlxRect* band, int downward);
void ol_CurrentFromSelection(Presentation* p);
void ol_MakeLineCurrent(Presentation* p, OutlineLine* line);
int  ol_InBatch();
int  ol_DrawingEnabled();
void ol_SetDrawingEnabled(int on);
void ol_EventsInit();
void ol_Shutdown(void* data, int status);
void ol_ShutdownNow();             // unregisters the handlers, frees every state
void ol_Batch(Presentation* p, int begin);       // sends 28/77 or 28/78

// ---- expand, collapse, shifts (outline_shift.cpp) ----------------------------------------
void   ol_SetSceneExpanded(Presentation* p, Scene* s, int flag);
void   ol_SetExpandMode(Presentation* p, int mode);
void   ol_CmdExpandAll(Presentation* p);
void   ol_CmdCollapseAll(Presentation* p);
void   ol_CmdExpandScene(Presentation* p, int flag);
void   ol_ShiftSelection(Presentation* p, int direction);
Scene* ol_ShiftBullet(Presentation* p, Bullet* b, int direction, int record);
Scene* ol_ShiftChartBullets(Presentation* p, SceneChart* c, Ll2List* new_scenes, int direction, int record);
void   ol_MoveChart(Presentation* p, SceneChart* c, int down);
SceneChart* ol_ShiftScene(Presentation* p, Scene* s, int direction);
// Before a scene is demoted: true when demoting it deletes nothing but its
// own place (its title, bullets and charts go on), or when the user, asked
// because it holds drawings or texts of its own, agreed.
bool   ol_DemoteConfirmed(Presentation* p, Scene* s);

// ---- cut, copy, paste, delete (outline_edit.cpp) ------------------------------------------
void ol_CopySelection(Presentation* p);
void ol_DeleteSelection(Presentation* p, int cut);
int  ol_Paste(Presentation* p);
void ol_PasteList(Presentation* p, Ll2List* list);

// ---- keys and pointer (outline_input.cpp) --------------------------------------------------
int  ol_LineKeyHandler(Presentation* p, TextView* view, const GlxInputEvent* e);
int  ol_AreaInput(GlxDialogItem* area, GlxInputEvent* e);
void ol_DropTarget(Presentation* p, int y, int32_t* kind, void** item);

// ---- bullets per outline level (outline_bullets.cpp) ------------------------------------
// The glyph entry of a level: the chart's table, else the presentation's,
// else the default table.  Out-parameters may be null.  The label is a
// new kit string (free with glx_StringFree) or null.
int  ol_BulletForLevel(SceneChart* c, Presentation* p, int32_t level, int32_t number, char16_t** label,
                       const FontDesc** font, int32_t* gap, float* summed_indent, const GlxColor** color,
                       float* own_indent);
// Whether the chart's or the presentation's table holds the level's own
// entry (else the level shows the default mark, coloured as the text).
bool ol_LevelHasOwnStyle(SceneChart* c, Presentation* p, int32_t level);
// The label of a numbered level: number + start in the form, then the
// separator.  A kit string, or null when memory runs out.
char16_t* ol_NumberLabel(int32_t number, int32_t form, int32_t separator, int32_t start);
void ol_UpdateChartBullets(SceneChart* c);
void ol_UpdateChartBulletsNotify(SceneChart* c);
void ol_UpdateBullet(SceneChart* c, Bullet* b);
void ol_LayoutChartBullets(SceneChart* c, Bullet* only, int notify);

// Fonts of the outliner: the preference font (base), the same in bold
// for scene and chart lines (head), for subtitle, footer and chart-text
// lines (text) and for bullet lines (bullet).  A line's view shows its
// text, typed characters and placeholder alike, in its line's font.
const FontDesc* ol_BaseFont();
const FontDesc* ol_HeadFont();
const FontDesc* ol_TextFont();
const FontDesc* ol_BulletFont();
const FontDesc* ol_LineFont(int32_t kind);
// Takes the fonts from the preference font again; lines already laid out
// are laid out anew in the new size.
void ol_RefreshFonts();

// Colours of the outliner.
const GlxColor* ol_SelectColor();
const GlxColor* ol_DragColor();
const GlxColor* ol_GhostColor();
const GlxColor* ol_CurrentSceneColor();
