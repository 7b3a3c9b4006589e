// dr_init.cpp - the drawing model's start-up when it is built without the
// presentation model and the text engine: Vrect operations and every
// object kind; texts and chart records stay opaque.
#include "drawing/vr_vrect.h"

int dr_Init() {
    if (vr_InitClass() != 0) return -1;
    return ob_SystemInit();
}

// The drawing system's start-up step of the program (the vector editor
// adds its own operations here when it joins the build).
void qve_system_init() { dr_Init(); }
