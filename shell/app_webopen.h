// app_webopen.h - registers the web layer's services (URL information,
// remote documents fetched into temporary copies, remote directory
// listings) with the document layer's open road and open dialog.
#pragma once

void app_WebOpenInit();
