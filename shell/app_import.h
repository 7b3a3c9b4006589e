// app_import.h - the shell's side of importing files into a scene: the
// host table of the import road (the drawing that receives the objects,
// the encoding dialog, questions and notices, text and link objects, the
// modified mark) and the picture importer's table, registered once at
// start-up.
//
// The objects go to the scene being edited: the scene master while the
// master view is the active window, else the current scene; a
// presentation without scenes gets a first one.  A scene without a
// drawing gets an empty one of the presentation's page size.
#pragma once
#include <cstdint>

#include "kit/glx_string.h"

struct Presentation;
struct Vrect;
struct GlxImage;

// The link a placeholder object carries is the editor's LinkRecord
// (counted: the object holds it).
#include "editor/qve_link.h"

struct GlxDialog;
// The encoding dialog IMPORT_CONFIRM; null before its first use.
GlxDialog* app_ImportDialog();

// Registers the import host and the picture importer (again: no change).
void app_ImportInit();

// The drawing that imported objects go to, made (and the scene too) when
// missing; null without a current presentation.
Vrect* app_ImportTarget(Presentation* pres);
