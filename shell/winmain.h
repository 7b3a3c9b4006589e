// winmain.h - the process entry point exported by libkavaleer.so.
#pragma once

extern "C" {
// Runs the system with the program's argument vector and returns its exit
// status (0 orderly, 2 the kit could not start, -1 fatal error).
__attribute__((visibility("default"))) int WinMain(int argc, char** argv);
}
