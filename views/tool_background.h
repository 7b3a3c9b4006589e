// tool_background.h - the background object of a scene and its fill, and
// the background dialog "BG_DIALOG" ("bkground.vr").
//
// Every scene can have a background object: a page-sized rectangle behind
// everything (the scene's `scene_object`).  Giving it a fill creates it
// when the scene has none and records one undo step that puts the previous
// fill back; undo and redo swap the two fills.  Undo never removes the
// object.
#pragma once

struct Presentation;
struct GlxDialog;

// Fill types of tool_SetBackgroundFill.
enum ToolBackgroundFill {
    BG_FILL_HIDDEN = 0,     // hollow; the area flag set when value is non-null
    BG_FILL_COLOR = 1,      // value: ColorValue (null: as hidden with null)
    BG_FILL_IMAGE = 2,      // value: ImageFill
    BG_FILL_GRADIENT = 3,   // value: GradientFill
    BG_FILL_PATTERN = 4,    // value: PatternFill
    BG_FILL_HATCH = 5,      // value: HatchFill
};

// Fills the background of the scene being edited (the scene master in
// master mode, else the current scene): 0, or -1 when there is no such
// scene (nothing changes, no undo step) or the object cannot be made.
int tool_SetBackgroundFill(Presentation* p, int type, const void* value);

// "C_MB_PRE_EDIT": builds the background dialog on first use and shows it.
void tool_CmdBackgroundDialog();
GlxDialog* tool_BackgroundDialog();   // null before the first command; tests
