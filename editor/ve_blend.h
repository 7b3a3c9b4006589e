// ve_blend.h - blend: intermediate objects between the two selected
// objects whose shapes morph from the first to the second and whose line
// width, flatness, miter limit, colours and dashes step between theirs;
// the two and the steps end up as one group.
#pragma once
#include "editor/ve_records.h"

// 0 done (or steps < 1: nothing), -1 with a selection that is not two
// objects (the "QVE_BLEND" label) or on failure.
int ve_Blend(Vrect* drawing, int steps);
