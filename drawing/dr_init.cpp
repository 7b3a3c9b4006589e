// dr_init.cpp - the drawing model's start-up when it is built without the
// presentation model and the text engine: every object kind (the Vrect
// operations are a const table); texts and chart records stay opaque.
#include "drawing/vr_vrect.h"

int dr_Init() {
    return ob_SystemInit();
}
