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
Presentation* new_document_window();
UndoJournal*  app_UndoJournal(Presentation* pres);
void          app_DestroyPresentation(Presentation* pres);
int           app_CloseWindow(GlxDialog* window);
Vrect*        app_CurrentDrawing(Presentation* pres);
void          app_TrackModifiedInit();
void          app_AutosaveTick(GlxTimer* timer, void* data);
// The current view kind for new windows (2 editor at start-up).
int           app_CurrentViewKind();
void          app_SetCurrentViewKind(int kind);
void          app_CmdViewClose(CommandContext* context);
