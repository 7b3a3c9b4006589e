// pmap_internal.h - helpers shared by the pmap operation files
// (raster/pmap_*.cpp only): the positions and clipping of the copy and tile
// slots, and the darkness of a colour.
#pragma once
#include <algorithm>
#include <cstdint>
#include "raster/pmap.h"

// A position wrapped into [0, n) (n > 0); positions moved by a clip at the
// ends of the int range are wide, hence the 64 bits.
inline int pmap_Wrap(int64_t v, int n) { return int(((v % n) + n) % n); }

// Clips (x, y, w, h) to the destination, moving the source positions along
// (in 64 bits: a rectangle at INT_MIN moves them by up to 2^31); false
// when nothing is left.
inline bool pmap_ClipToDest(const pmap* d, int& x, int& y, int& w, int& h, int64_t& sx, int64_t& sy) {
    if (x < 0) { w = int(std::max<int64_t>(int64_t(w) + x, 0)); sx -= x; x = 0; }
    if (y < 0) { h = int(std::max<int64_t>(int64_t(h) + y, 0)); sy -= y; y = 0; }
    if (w > d->width - x) w = d->width - x;
    if (h > d->height - y) h = d->height - y;
    return w > 0 && h > 0;
}

// The darkness of an 8-bit colour, 0 (white) to 255 (black), by the
// library-wide weights 3:6:1.
inline int pmap_Darkness(int r, int g, int b) { return 255 - (3 * r + 6 * g + b) / 10; }

// The fields of a Sun raster header (32 bytes), checked as the reader
// checks them: `left` is what the stream still holds after the header (-1
// unknown).  data_bytes is what follows the map.
struct PmapSunHeader {
    int32_t width, height, length;
    int depth, type;
    int64_t map_bytes, data_bytes;
};
bool pmap_SunHeaderFields(const uint8_t h[32], int64_t left, PmapSunHeader* out);

// A held picture decoded into a buffer of the library's, reused by the
// next call: a pmap borrowing it (free it before the next call), or null
// when p is not held or its data is damaged.
pmap* pmap_HeldScratchCopy(const pmap* p);

// A nearest-colour search over one map (at most 256 entries) with cells of
// its own, for a reduction on a thread other than the drawing thread's:
// the same indices as pmap_nearest_colour with its prepared cells.
struct PmapNearestCells;
PmapNearestCells* pmap_NearestCellsNew(const PmapColorMap* m);   // null: no memory
int pmap_NearestCellsIndex(PmapNearestCells* c, int r, int g, int b);   // -1: no memory
void pmap_NearestCellsFree(PmapNearestCells* c);
