// app_docviews.h - the outliner and the sorter in the presentation
// windows: their drawing areas' classes, scroll bars and commands.
//
// Lives in the import host's library (it needs the views); a program
// without it keeps the kit's plain drawing areas in those windows.
#pragma once

struct GlxClass;

// Gives the "O_DR" and "S_DR" classes the views' methods and binds the
// outline commands, the scroll bars and the edit commands of those views.
// An edit command issued from any other view goes on to the handler that
// was bound before.  Called once by the main-window build.
void app_DocViewsInit(GlxClass* outline_class, GlxClass* sorter_class);
