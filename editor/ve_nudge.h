// ve_nudge.h - nudging the selection with the arrow keys: a nested edit
// layer (kind 51) takes the keyboard; each arrow key moves the selected
// objects one device pixel with outline feedback; Return or a click ends
// it with one repaint and one undo step for all the moves.
#pragma once
#include "editor/ve_records.h"

enum : int32_t {
    VE_KEY_LEFT = 0xFC51, VE_KEY_UP = 0xFC52, VE_KEY_RIGHT = 0xFC53, VE_KEY_DOWN = 0xFC54,
    VE_KEY_RETURN = 0xFC0D,
};
enum : int32_t { VE_LAYER_NUDGE = 51 };

// The nudge layer's record (owned by the layer's edit; freed when it ends).
struct NudgeRecord {
    int32_t moved;              // 1 once an arrow moved the selection
    float x_step, y_step;       // page distance of one device pixel
    float dx, dy;               // the moves so far
};

int ve_StartNudge(Vrect* drawing, Ll2List* objects);
int ve_EndNudge(Vrect* drawing);
