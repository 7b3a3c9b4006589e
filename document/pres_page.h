// pres_page.h - the page a presentation's scenes are laid out on.
//
// A presentation carries two page layouts: its style sheet's, which page
// set-up changes and everything that lays out or draws a scene follows,
// and its own copy written with the presentation.  pres_PageOf gives the
// one in force.
#pragma once
#include "document/pres_model.h"

// No side of a page is longer, in points (the page setup refuses more): a
// length typed for something on a page (a line width) is refused beyond it.
inline constexpr double PRES_PAGE_LARGEST = 1e6;

// The style sheet's page layout; the presentation's own copy when it has
// no style sheet page; null without a presentation.
const PageLayout* pres_PageOf(const Presentation* p);
