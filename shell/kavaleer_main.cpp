// kavaleer_main.cpp - the kavaleer program: hands its arguments to the
// library's WinMain and exits with its status.
#include "shell/winmain.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
