// app_show.h - the slide show's glue in the shell: what the show asks of
// the shell (status lines, notices, opening, saving and closing
// presentations), the show's commands in the command table, the viewer of
// a view-only run, and the road of links that are not presentations.
#pragma once
#include "kit/glx_string.h"

struct Presentation;
struct LinkRecord;

// A description of a link's action for the viewer's status line (new
// string; null for no link).
GlxChar* app_ShowLinkDescription(const LinkRecord* link);
