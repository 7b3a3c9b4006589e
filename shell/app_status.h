// app_status.h - status bars, the Stop button and input filters during
// transfers.
#pragma once

// Puts the kit's previous input filter back when one of the shell's
// filters is installed (FatalError calls it so its dialogs get input).
void app_InputFilterRestore();
void app_InputFilterPush();
void app_InputFilterPop();
int  app_StopRequested();
void app_StopReset();
