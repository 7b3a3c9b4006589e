// app_busy.h - the busy (wait) cursor over every window during long
// operations.  Calls nest; only the outermost end restores the cursors.
#pragma once

void app_BusyBegin();
void app_BusyEnd();       // an end without a begin does nothing
int  app_IsBusy();        // 1 while a begin is pending
int  app_BusyDepth();
struct GlxWindow;
void app_BusyWindowClosed(GlxWindow* window);
