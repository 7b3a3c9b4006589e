// tool_link.h - what the show, printing, publishing, the style dialogs and
// the hyperlink page share about links: copies of link records with what
// they own, the document path of a presentation, and the full path of a
// link target resolved against it.
#pragma once
#include "kit/glx_string.h"

struct LinkRecord;
struct Presentation;

// A new record (held by nobody) of the same kind: a go-to record keeps its
// scene id, a run-program record its program, arguments and directory, a
// target record its target, description and a copy of its picture; other
// kinds carry nothing more.  Null for a null record or when memory runs out.
LinkRecord* tool_LinkCopy(const LinkRecord* r);
// Frees a record that nobody holds, with its strings and picture (null: nothing).
void tool_LinkFree(LinkRecord* r);

// The path that stands for a presentation's document (new string), or null
// for no presentation or one never saved.  With a base text the document
// is taken to live in that directory (or under that URL).
GlxChar* tool_DocumentPath(Presentation* p);
// The full path of a link target (path, file name, "#fragment", URL)
// resolved against the presentation's document; an empty target is the
// document itself.  A never-saved presentation resolves against the
// preferences' document directory.  Always a new string (null only when
// memory runs out).
GlxChar* tool_LinkResolvePath(Presentation* p, const GlxChar* target);
