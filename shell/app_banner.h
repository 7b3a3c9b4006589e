// app_banner.h - the start banner: HELP_DIALOG of "help.vr" with the
// product image, version and build texts, up while the system starts.
#pragma once

struct GlxDialog;
void app_BannerLoad();
void app_BannerShow();        // returns once the banner is on the screen
void app_BannerClose();
int  app_BannerKeepOnTop();   // 1 when it was waiting to appear and was raised
GlxDialog* app_BannerDialog();
