// app_attrib.h - the attributes notebook and the drawing dialogs in the
// program: the notices, busy cursor and text sections they use, and the
// menu commands that open them.
#pragma once

// Called once with the main window: the item classes the notebook's
// resource file names, the notebook's services, the menu commands.
// Without the editor's library (programs and tests of the shell alone)
// both do nothing.
void app_AttribInit();
// The first presentation is shown: the notebook is built.
void app_AttribFirstShow();
