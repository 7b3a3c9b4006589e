// app_mainwin.h - the main window: built once from "ui.vr" at start-up.
//
// It registers the item classes the file names, loads the images other
// parts draw, the document window C_DIALOG (the template every
// presentation window is cloned from) and the menus the views switch,
// closes "ui.vr", builds the multi-window frame (unless ZEB_NO_MDI_LAF is
// set), makes the quit and shell notices, starts the autosave and status
// timers and registers the shell's event handlers.
#pragma once
#include "kit/glx_ui.h"

struct LinkRecord;

void main_window_build();
void main_window_shutdown(void* unused);

GlxDialog* app_MainTemplate();          // C_DIALOG, never shown; null when it did not load
int app_MainTemplateMade();             // 1 once the template is loaded
// A new presentation window: a clone of the template (null when C_DIALOG
// did not load).
GlxDialog* app_NewDocumentDialog();
GlxWindow* app_MdiFrame();              // the frame window, null in separate-window mode
GlxWindow* app_MdiContainer();          // null in separate-window mode
GlxMenu*   app_MdiWindowMenu();
const GlxClass* app_MainDialogClass();
GlxImage*  app_BulletIcon();
GlxImage*  app_ChartKindImage(int kind);
GlxImage*  app_NamedImage(const char* tag);   // a picture of "ui.vr"; null when absent
// The picture of a link, a copy the caller owns: null for no link or kind
// 0; a program's link HB_LAUNCH_IMAGE; an address its own picture, else the
// tool strip's picture of that address, else HB_LINK_IMAGE; any other kind
// HB_SLIDE_IMAGE.
GlxImage*  app_LinkImage(const LinkRecord* link);
void       app_RedrawItem(GlxDialog* window, const char* tag);
GlxTimer*  app_AutosaveTimer();
GlxTimer*  app_StatusTimer();
void       app_MdiTile();
void       app_MdiCascade();
int        app_MdiFrameCloseHook(GlxWindow* window, void* data);
// Step 12 of start-up: on a small screen, maximise the frame.
void       app_MaximiseOnSmallScreen();
