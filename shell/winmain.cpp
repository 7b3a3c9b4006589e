// winmain.cpp - WinMain: the entry of the stand-alone program and the
// viewer.  It hands the argument vector to the system's main and returns
// its status.
#include "shell/winmain.h"

#include "shell/app_main.h"

extern "C" int WinMain(int argc, char** argv) { return app_main(argc, argv); }
