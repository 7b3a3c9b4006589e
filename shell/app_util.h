// app_util.h - small helpers the whole system shares: rounding on doubles,
// a pseudo-random number in [0, 1], the name of a temporary file, kit
// strings as native 8-bit text, and raising native windows.
#pragma once
#include "kit/glx_string.h"

double app_Trunc(double x);         // toward zero
double app_Round(double x);         // nearest; halves go away from zero
int    app_IsNearZero(double x);    // 1 when |x| < 0.000001
double app_CopySign(double u, double v);   // |v| with the sign of u
double app_Random01();              // rand() scaled by RAND_MAX: 0..1 inclusive
double app_TruncToEven(double x);   // odd integer parts move away from zero
// The temporary file name of this process: a private file created on the
// first call in the temporary folder; every later call gives the same name.
const char* app_TempFileName();
char*  app_NativeString(const GlxChar* s);   // new text, null for null
void   app_NativeStringFree(char* s);        // null is fine

struct GlxWindow;
// Puts a kit window above every other window (no move, no resize).
void app_WindowTopmost(GlxWindow* window);
// Brings a window to the foreground.
void app_ForegroundWindow(GlxWindow* window);
