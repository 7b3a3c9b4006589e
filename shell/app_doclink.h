// app_doclink.h - what the shell asks of the file roads of the document
// layer and of the slide show: opening, saving, save-as, autosave files,
// the viewer.  Each call answers "not done" (0) while its road has not
// joined the build; the shell then tells the user through its notices.
#pragma once
#include "kit/glx_string.h"

struct Presentation;
struct Scene;

// Opens a start-up document (joined with the start-up directory); 1 when
// it opened.
int  app_DocOpenStartupDocument(const GlxChar* name, int view_only);
// Saves in place; 1 saved.
int  app_DocSave(Presentation* pres);
// Runs the save-as dialog in a form (0 presentation, 3 palette, 5 tool
// strip); 1 saved.
int  app_DocSaveAs(Presentation* pres, int form);
// 1 when the presentation's file exists, 0 when not, -1 when memory ran
// out to find out.
int  app_DocFileExists(Presentation* pres);
void app_DocAutosave(Presentation* pres);
// The folder of the autosave file of the document at a path when it is not
// the document's own: an untitled presentation's goes into the preferred
// document folder or the user's data folder (pref_AutosaveFolder), never
// into the directory the program started in; empty when there is none.
// Null for a titled document (beside itself).
GlxChar* app_AutosaveFolderFor(const GlxChar* path);
void app_DocRemoveAutosave(Presentation* pres);
int  app_DocRevert(Presentation* pres);
// Shows a presentation in the viewer; 0 when the viewer is not available
// (the caller then shows it in a document window, so that a view-only run
// still has a window the user can close).
int  app_DocShowViewer(Presentation* pres, Scene* scene);
// The slide show's side of it (shell/app_show.cpp when the show is built;
// otherwise an empty one that answers 0 and says so on the trace).
int  app_ShowViewer(Presentation* pres, Scene* scene);
// 1 when a visible slide show shows the presentation (it keeps the
// presentation open when its last document window closes); 0 without the
// slide show's glue.
int  app_ShowKeepsOpen(Presentation* pres);
