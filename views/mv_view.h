// mv_view.h - the master view (view kind 4): the style sheet's scene
// master drawn and edited in the window's "E_DR" through the
// presentation's master drawing view, its scroll bars "H_VS" and "H_HS",
// and the delayed refresh that carries changes of the master (and of the
// palette) to every scene one second after the last of them.
//
// The master window's drawing area is "E_DR", as in the editor (the
// window template has one drawing area for both views).
#pragma once
#include "kit/glx_dialog.h"

struct Presentation;
struct DrawDevice;

int  view_MasterInit(GlxDialog* main_window);
void view_MasterShutdown();
// 0, or -1 without "E_DR" or when the attach fails; 0 and nothing done
// for a presentation without style or scene master.
int  view_MasterActivate(Presentation* pres, GlxDialog* window);
int  view_MasterDeactivate(Presentation* pres, GlxDialog* window);
int  view_MasterAttach(Presentation* pres, GlxDialogItem* area);
void view_MasterScheduleRefresh(Presentation* pres);
// The device handlers of the master view.
int  view_MasterPaint(DrawDevice* device, void* data, int flag);
void view_MasterResized(DrawDevice* device, void* data);
// Tests: the presentation whose refresh is pending (null: none), how many
// refreshes ran, and running the pending one now (as the timer would).
Presentation* view_MasterPendingRefresh();
int  view_MasterRefreshCount();
void view_MasterRefreshNow();
