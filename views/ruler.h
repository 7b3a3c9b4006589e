// ruler.h - the rulers of the editor and master windows ("E_HR" above the
// drawing area, "E_VR" to its left, the corner box "E_BLANK"): page
// coordinates in the unit of the "units" preference, the pointer's
// hairlines, guides made and removed by a press on a ruler, and the
// rulers' origin dragged from the corner.
//
// The tick layout is a pure computation (view_RulerLayoutCompute) so that
// it can be checked as a table; the drawing only strokes what it gives.
#pragma once
#include <vector>

#include "kit/glx_dialog.h"

struct Presentation;
struct ViewSettings;

// One row of the units table.
struct RulerUnit {
    float unit_pt;          // one unit in points
    int levels;             // tick levels below the unit
    int divisors[3];        // the next level's spacing is this one's / divisor
    int label_step;         // a label counts this much per unit
    int least_label_px;     // labels closer than this are spread out
};
// Units 0 inches, 1 centimetres, 2 points; null for any other.
const RulerUnit* view_RulerUnit(int units);

// A label (value: the number shown) or a tick (value: its length).
struct RulerMark {
    float pos;
    int value;
};
struct RulerLayout {
    std::vector<RulerMark> labels;
    std::vector<RulerMark> ticks;
    float unit_px = 0;      // the labelled unit's length after spreading
    int label_step = 0;
};
// Lays out a ruler running from `start` for `length` pixels whose origin
// lies `origin` pixels after the start, one unit being `unit_px` pixels.
// `downward` counts the labels from the origin towards the start (the
// vertical ruler: page y grows down, window y up).  -1 and an empty
// layout for unknown units, or a scale, origin or length that is zero,
// negative or not finite; 0 otherwise.
int view_RulerLayoutCompute(int units, float start, float length, float origin, float unit_px, int thickness,
                            int downward, RulerLayout* out);

// Patches the ruler and corner classes of the main window's "E_HR" and
// "E_BLANK" once, starts the pointer timer record and registers the
// handlers (25/any, 23/any, 32/any) and the shut-down callback.
void view_RulersInit(GlxDialog* main_window);
void view_RulersShutdown();
// Shows or hides the window's rulers by its view's rulers-shown word and
// lays the drawing area out around them.
void view_ShowRulers(GlxDialog* window);
// Invalidates the window's rulers and corner (each when active).
void view_RulersRedraw(GlxDialog* window);
// The rulers-shown word of a presentation's view kind (2 or 4), or null.
int* view_RulersWord(Presentation* pres, int kind);
// The mouse on a ruler: (dx, dy) from the ruler's bottom-left corner,
// button 0 left (adds a guide), 1 middle (removes the one near).  0 when
// the press does nothing (no drawing, guides hidden, another button).
int view_RulerPressAt(GlxDialogItem* ruler, int dx, int dy, int button);
// Pointer markers in a window (window pixels); used by the tracking timer.
void view_RulerMarkers(GlxDialog* window, int x, int y);
// Stops tracking the pointer of a window whose view goes away (its view
// is hidden or the window closes), so that no timer reaches it later.
void view_RulersForget(GlxDialog* window);
// Whether the pointer is being tracked, and in which window.
GlxDialog* view_RulerTrackedWindow();
