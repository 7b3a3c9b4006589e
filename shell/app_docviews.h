// app_docviews.h - the outliner and the sorter in the presentation
// windows: their drawing areas' classes, scroll bars and commands.
//
// Lives in the import host's library (it needs the views); a program
// without it keeps the kit's plain drawing areas in those windows.
#pragma once

struct GlxClass;
struct GlxDialog;
struct Presentation;

// Gives the "O_DR" and "S_DR" classes the views' methods and binds the
// outline commands, the scroll bars and the edit commands of those views.
// An edit command issued from any other view goes on to the handler that
// was bound before.  Called once by the main-window build.
void app_DocViewsInit(GlxClass* outline_class, GlxClass* sorter_class);

// The outline menu's entry SHOW_S_AND_F and the outline bar's cell of the
// same command say what the command does next: while subtitles and footers
// are folded away the entry offers to show them (C_SHOW_S_F) and the cell
// shows SHOW_S_AND_F_OFF_IMAGE; while they show, C_HIDE_S_F and
// SHOW_S_AND_F_ON_IMAGE.  Set after each outline command and whenever the
// window shows the outliner.
void app_OutlineFoldControls(Presentation* pres, GlxDialog* window);
