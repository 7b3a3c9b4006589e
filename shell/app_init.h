// app_init.h - the initialisers that start-up calls, in the order it calls
// them, and the start-up log that records each call.
//
// Initialisers of subsystems that are not built yet are empty functions in
// app_init_pending.cpp, defined weak so that the subsystem's own definition
// replaces them when it joins the build; each records its call in the
// start-up log like every other step.
#pragma once
#include "kit/glx_string.h"

// Subsystems outside the shell.
void ft_Init();                     // file module constants (document)
void show_ExportEnvironment();      // environment of launched programs (show)
void www_find_capability_files();   // web access start-up (web)
void font_Init();                   // font module (text)
int qve_system_init();              // drawing objects and vector editor (editor); 0 or -1
void pres_OpenListInit();           // list of open presentations (document)
void pres_DefaultStyleInit();       // global default style (document)
void ds_RegisterEvents();           // datasheet event handlers (chart)
void www_shutdown();                // stops web access (web)
void raster_Init();                 // raster hooks of the serialiser, drawings, thumbnails (raster)
void psi_Init(const char* (*resource_dir)());   // EPS import (psinterp)

// The document views in the presentation windows (kv_shell_views; weak
// empty functions when it is not linked): the modules' start-up at the
// main window's build and their end at its shut-down, the set-up of a new
// window, a view kind shown in or leaving a window, a new untitled
// presentation (the scene master's placeholders get their ghost mark)
// and a scene refreshed (its background object made, and selected with
// its handles when its drawing is open in the drawing editor).
struct GlxDialog;
struct Presentation;
struct Scene;
void app_ViewNewPresentation(Presentation* pres);
void app_ViewSceneRefresh(Presentation* pres, Scene* scene);
void app_ViewModulesInit();
void app_ViewModulesShutdown();
void app_ViewWindowNew(GlxDialog* window);
void app_ViewActivate(Presentation* pres, GlxDialog* window, int kind);
void app_ViewDeactivate(Presentation* pres, GlxDialog* window, int kind);
// The editor's or the master view's window became the active one (1 for
// the master): the scene left behind (or null) leaves its edit layers and
// drops its selection, and the views draw the scene the window shows.
void app_ViewTrackMaster(Presentation* pres, GlxDialog* window, int master, Scene* left);
// The slide show's glue (shell/app_show.cpp): its hooks and commands, and
// the document layer's road for links that are not presentations.
void app_ShowInit();
int app_ShowFollowUrl(const GlxChar* url, int mode);

// The start-up log: the name of every step in the order it ran.
void        app_StartupLogClear();
void        app_StartupLogAppend(const char* name);
int         app_StartupLogCount();
const char* app_StartupLogEntry(int index);
// 1 when the named step is an empty initialiser of a subsystem that is not
// built yet (it recorded itself as pending).
int         app_StartupStepPending(const char* name);
