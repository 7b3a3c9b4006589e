// kavaleer_lib.cpp - the exported entry points of libkavaleer.so.
//
// WinMain stores the argument vector and runs the system's main; the
// stand-alone program and the viewer enter here.
#include "shell/winmain.h"
