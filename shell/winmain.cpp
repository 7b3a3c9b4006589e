// winmain.cpp - WinMain: the entry of the stand-alone program.
#include "shell/winmain.h"
#include "kit/glx.h"

extern "C" int WinMain(int argc, char** argv) {
    glx_Startup(argc, argv);
    return 0;
}
