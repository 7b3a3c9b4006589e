// ps_clip.h - the clip path of the interpreter's drawing state, and the
// clipping of painted shapes to it before they are captured.
//
// The clip is kept in device space as closed polygons (curves flattened
// to a tenth of a point) with a fill rule; inactive means the whole page.
// A shape wholly inside a rectangular clip is captured untouched; one
// wholly outside the clip's bounds is dropped; any other is cut: a fill
// to the area it shares with the clip, a stroke along its centre line to
// the pieces inside, so that it stays a line.  Areas are cut against a
// convex clip (or a convex shape) edge by edge; two shapes that are not
// convex go through the kit's path intersection while they are small
// enough for it to end quickly whatever their shapes, else the shape is
// cut to the clip's bounding box.  Work on long paths against long clips
// is charged to the run's operation limit.
#pragma once
#include <vector>

#include "kit/glx_pathclip.h"

struct PsClip {
    bool active = false;              // false: the whole page
    std::vector<GlxPathEl> poly;      // closed polygons (moves, lines, closes)
    int even_odd = 0;
    bool is_rect = false;             // one axis-aligned rectangle
    double box[4] = {0, 0, 0, 0};     // bounds of poly: x0, y0, x1, y1
};

// Intersects the clip with the area of a path (device space) filled under
// its rule.  0, or a PostScript error code (PSERR_LIMITCHECK when the
// intersection fails, PSERR_EXECLIMIT when the run must end).
int psc_ClipTo(PsClip* clip, const std::vector<GlxPathEl>& path, int even_odd);
// A fill under the clip: 0 when it shows whole (captured as it is), 1
// when `out` holds the part that shows (empty: nothing does) under the
// rule *out_even_odd, or a negative PostScript error code.
int psc_ClipFill(const PsClip& clip, const std::vector<GlxPathEl>& path, int even_odd, std::vector<GlxPathEl>* out,
                 int* out_even_odd);
// A stroke whose ink reaches `pad` beyond its centre line: 0 when it shows
// whole, 1 when `out` holds the pieces of its centre line inside the clip
// (empty: nothing shows), or a negative PostScript error code.
int psc_ClipStroke(const PsClip& clip, const std::vector<GlxPathEl>& path, double pad, std::vector<GlxPathEl>* out);
// Frees the storage kept between strokes for cutting them (after a run).
void psc_ReleaseScratch();
