// picture_internal.h - what the files of the bridge to the picture library
// share (raster/picture_*.cpp only).
#pragma once

// Starts the library once, bounding pictures by its width, height and
// area limits and reading with one thread; true when it runs.
bool picture_start();
// Upper-cases a format name or extension in place.
void picture_upcase(char* s);
