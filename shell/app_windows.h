// app_windows.h - putting presentations on the screen and taking them off:
// showing, the start-up documents, the untitled presentation, closing
// windows, destroying presentations, tracking modified flags, autosave.
#pragma once
#include "shell/app_cmd.h"
#include "shell/app_options.h"

struct Presentation;
struct Scene;
struct Vrect;
struct GlxDialog;
struct UndoJournal;
struct GlxTimer;

void          app_ShowPresentation(Presentation* pres, Scene* scene, int viewer);
void          open_startup_documents(AppMode mode, GlxChar* const* names, int count);
// True while start-up opens the documents named on the command line.
int           app_StartupDocumentsOpening();
Presentation* new_document_window();
UndoJournal*  app_UndoJournal(Presentation* pres);
void          app_DestroyPresentation(Presentation* pres);
int           app_CloseWindow(GlxDialog* window);
Vrect*        app_CurrentDrawing(Presentation* pres);
// The drawing a window edits: editor and sorter the presentation's
// current drawing, master view the scene master's; null otherwise.
Vrect*        app_WindowDrawing(GlxDialog* window);
// Shows a drawing of the current presentation in its view (master view
// for the scene master's drawing, else the editor at the drawing's scene).
void          app_ShowDrawing(Vrect* drawing);
// Announces that a scene changed (model event 15/82).
void          app_SceneRefresh(Presentation* pres, Scene* scene);
// Undo and Redo on the window's presentation, announced 28/77 before and
// 28/78 after; Undo remembers its window (shown again by app_ShowDrawing
// with morph on).
struct CommandContext;
void          app_CmdUndo(CommandContext* c);
void          app_CmdRedo(CommandContext* c);
GlxDialog*    app_UndoWindow();
void          app_TrackModifiedInit();
void          app_AutosaveTick(GlxTimer* timer, void* data);
// The current view kind for new windows (2 editor at start-up).
int           app_CurrentViewKind();
void          app_SetCurrentViewKind(int kind);
// Around the journal's step of Undo and Redo: the editor windows make
// their drawings' views repaint once, at the step's end (they register
// these; absent slots do nothing).
struct AppUndoRepaintOps {
    void (*begin)(Presentation* pres);
    void (*end)(Presentation* pres);
};
void          app_SetUndoRepaintOps(const AppUndoRepaintOps* ops);   // copied; null: none
void          app_CmdViewClose(CommandContext* context);
// A floating tool window (the draw-tool panel, the attributes notebook)
// passes the menu shortcuts it does not use itself to the current
// presentation's window (the main frame without one).
struct GlxWindow;
void          app_ToolWindowKeys(GlxWindow* tool);
