// glx_filter.h - what an input filter (glx_EventPushInputFilter) answers
// for an event.
//
// GLX_FILTER_PASS lets the event go on to its item; GLX_FILTER_SWALLOW
// takes it (the item never sees it).  GLX_FILTER_HOLD holds a key a user
// typed into a drawing area: the kit keeps it, with every key typed after
// it, and delivers them in their order once the filter is popped, so that
// a flush of pending events (a repaint, the status line, a resize) never
// loses a key.  For other events, and for simulated input that has no
// host event to keep, holding swallows.
#pragma once

enum { GLX_FILTER_PASS = 0, GLX_FILTER_SWALLOW = 1, GLX_FILTER_HOLD = 2 };
