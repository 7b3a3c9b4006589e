// sorter.h - the sorter view: every scene of a presentation as a
// thumbnail, in scene order, row by row, with its number and title under
// it; selection of whole scenes, the edit commands on them, and moving
// scenes by dragging their thumbnails to a gap.
//
// The sorter's fields of a presentation live in a `SorterState` kept
// beside the presentation (made on first use, freed when the model
// announces the presentation's end).  Entries exist while the view is
// active; thumbnails belong to the scenes (Scene::thumbnail) and outlive
// the sorter.  Coordinates are the drawing area's: pixels, y upward,
// (0, 0) its lower left corner.
#pragma once
#include <cstdint>
#include "core/ll2.h"
#include "kit/glx_rect.h"
#include "text/font_desc.h"

struct Presentation;
struct Scene;
struct GlxDialogItem;
struct GlxInputEvent;
struct GlxClass;
struct TextView;
struct TextRecord;

struct SorterEntry {
    int32_t     label_number;   // the number last written into the number text
    Scene*      scene;
    GlxRect     rect;           // the thumbnail, extended 30 down over the labels
    TextRecord* number_text;
    TextView*   number_label;
    TextView*   title_label;
    FontDesc    title_font;     // the smaller font of a title too wide for its place
};

struct SorterState {
    Presentation*  pres;
    Ll2List*       entries;     // of SorterEntry*, in scene order
    Ll2List*       selection;   // of SelEntry* (scenes only), in the order selected
    int32_t        scroll_pos, scroll_max;
    GlxRect        last_rect;
    GlxRect        marker_rect;
    int32_t        marker_shown;
    int32_t        marker_x, marker_y;
    Scene*         target;      // the insertion target, or null
    int32_t        target_set;  // 1 once the user set one (null: a move goes to the front, a paste to the end)
    int32_t        active;
    GlxDialogItem* area;
};

// The layout of one area: the tables of the sorter.
struct SorterLayout {
    int thumb_w, thumb_h;       // the page's longer side 150
    int columns;                // at least 1
    int pitch;                  // row pitch
};
// Thumbnail size of a page (the longer side becomes 150).
void srt_ThumbnailSize(float page_w, float page_h, int* w, int* h);
// Columns of an area: (width - 50) / (thumbnail width + 50), at least one
// (an area narrower than one thumbnail still shows one column).
int  srt_Columns(int area_w, int thumb_w);
// The extra gap of a row holding m thumbnails.
int  srt_RowGap(int area_w, int thumb_w, int m);
// How many thumbnails a row's gap is spread for: a full row's count on
// every row of a sorter with more than one row, so that the last row's
// thumbnails stand under those of the rows above; a single row of fewer
// scenes than columns spreads them across the area.
int  srt_RowSpread(int row, int count, int columns);
// The rectangle of scene number n (from 1) of count scenes: the thumbnail
// (labels not included), for an area of the given width and height whose
// top row starts `scroll` pixels up.
GlxRect srt_ThumbRect(const SorterLayout& L, int area_w, int area_h, int scroll, int n, int count);
SorterLayout srt_LayoutFor(Presentation* p, int area_w);

SorterState*   srt_State(Presentation* p);
SorterState*   srt_FindState(Presentation* p);
GlxDialogItem* srt_SorterArea(Presentation* p);
// Installs the draw, input and destroy methods of the "S_DR" class and
// registers the event handlers (once).
void srt_ClassInit(GlxClass* cls);
void srt_ViewActivate(GlxDialogItem* area);
void srt_ViewDeactivate(GlxDialogItem* area);
void srt_Draw(GlxDialogItem* area, const GlxRect* clip, int relayout);
void srt_Redraw(Presentation* p, int relayout);
void srt_ScrollTo(Presentation* p, int32_t position);
// The scroll bar's value (0 with the first row at the top, as the kit's
// bar runs) to the sorter's position.
void srt_ScrollBarTo(Presentation* p, long value);
void srt_UpdateScrollRange(Presentation* p);
void srt_RefreshThumbnail(Presentation* p, Scene* s);
void srt_Rebuild(Presentation* p);
SorterEntry* srt_FindEntry(Presentation* p, Scene* s);
int  srt_ShowLabels();
void srt_SetShowLabels(int on);
void srt_CheckActive();
int  srt_Live();
void srt_SetLive(int on);

// ---- selection and commands (sorter_select.cpp) ---------------------------------------
Scene* srt_SelectedScene(Presentation* p, int n);
void   srt_SelectAll(Presentation* p);
void   srt_DeselectAll(Presentation* p);
void   srt_DeleteSelection(Presentation* p, int copy_first);
void   srt_CopySelection(Presentation* p);
int    srt_Paste(Presentation* p);
int    srt_Mouse(GlxDialogItem* area, GlxInputEvent* e);
void   srt_MakeSelectionCurrent(Presentation* p);
Scene* srt_InsertionPoint(Presentation* p, int* px, int* py);
void   srt_SetInsertionTarget(Presentation* p, Scene* target);
// Moves the selected scenes after the anchor (null: to the front).
void   srt_MoveSelection(Presentation* p, Scene* anchor);
void   srt_DragSelect(Presentation* p, int ax, int ay, int px, int py);
