// app_mainwin.h - the main window: built once from "ui.vr" at start-up.
//
// It registers the item classes the file names, loads the images other
// parts draw and the menus the views switch, keeps "ui.vr" open for the
// document window C_DIALOG (the first presentation window is loaded from
// it, every later one is a clone of the template, loaded when first
// needed, after which "ui.vr" is closed), builds the
// multi-window frame (unless ZEB_NO_MDI_LAF is set), starts the autosave
// and status timers and registers the shell's event handlers.
#pragma once
#include "kit/glx_ui.h"

struct LinkRecord;

void main_window_build();
void main_window_shutdown(void* unused);

GlxDialog* app_MainTemplate();          // C_DIALOG, never shown; loaded on the first call
int app_MainTemplateMade();             // 1 once the template is loaded
// A new presentation window: C_DIALOG loaded for the first, a clone of the
// template for the others (null when C_DIALOG does not load).
GlxDialog* app_NewDocumentDialog();
GlxWindow* app_MdiFrame();              // the frame window, null in separate-window mode
GlxWindow* app_MdiContainer();          // null in separate-window mode
GlxMenu*   app_MdiWindowMenu();
const GlxClass* app_MainDialogClass();
GlxImage*  app_BulletIcon();
GlxImage*  app_ChartKindImage(int kind);
GlxImage*  app_NamedImage(const char* tag);   // a picture of "ui.vr", loaded when first asked for; null when absent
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
