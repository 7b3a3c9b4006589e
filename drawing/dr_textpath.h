// dr_textpath.h - the laid-out lines of a text as a path (glyph outlines,
// underlines and strikethroughs), for converting text to a path object.
#pragma once
#include "drawing/dr_path.h"
#include "text/txt_layout.h"

// The path of a layout box placed at (x, y): a group gives its children's
// paths, a glyph run its outline (when its font driver has outlines) and
// its underline and strikethrough as lines, a blank its mark character's
// outline.  Placeholder boxes count only when placeholders is 1.  Null
// when the box contributes nothing; otherwise the caller owns the path.
PathRecord* txt_BlockPath(TextBox* box, float x, float y, int placeholders);
