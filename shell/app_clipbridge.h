// app_clipbridge.h - the clipboard bridge of the outliner's and the
// sorter's transfer files: the file's name travels on the host clipboard,
// so a scene copied in one running program pastes in another.
#pragma once

// Registers the bridge with the document layer (once; at start-up).
void app_ClipBridgeInit();
