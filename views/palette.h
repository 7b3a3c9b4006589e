// palette.h - the menu palette "MENU_PALETTE": a palette of picture cells
// in which a cell may own a pull-right sub-palette (another palette item
// of the same dialog, tagged as the cell).  The sub-palette shows while
// the button is held on its cell; the user slides into it and releases on
// a variant.  The variant's command comes from the sub-palette, then the
// main palette's command with its selected cell; the valid-position flag
// tells the palette's command whether the release chose anything.
//
// Positions of the pointer methods are item coordinates (y up).  Every
// method writes its trace lines on the debug output ("-d").
#pragma once
#include "kit/glx_dialog.h"

// One per main palette, shared as client data by the palette and its
// sub-palettes.
struct MenuPaletteTracking {
    int32_t tracking;           // the pointer is followed inside the open sub-palette
    int32_t spare;
    int32_t open_cell;          // row x columns + column, -1 none
    GlxDialogItem* open_sub;    // the open sub-palette, or null
};

// The class (made once; resources that name "MENU_PALETTE" load it).
GlxClass* tool_MenuPaletteClassInit();
// Gives the palette its tracking record and each cell its sub-palette
// (hidden and disabled); the palette item, or null.
GlxDialogItem* tool_MenuPaletteSetup(GlxDialog* dialog, const char* palette_tag);
// Frees the tracking record of a palette made by tool_MenuPaletteSetup.
void tool_MenuPaletteRelease(GlxDialogItem* palette);
int  tool_CellAt(GlxDialogItem* palette, int x, int y);   // outside: the nearest edge cell
void tool_HideItem(GlxDialog* dialog, const char* tag);
// The sub-palette of a cell (by index), or null.
GlxDialogItem* tool_SubPaletteOf(GlxDialogItem* palette, int cell);
// The process-wide valid-position flag.
int  tool_ValidPosition();
void tool_SetValidPosition(int valid);
