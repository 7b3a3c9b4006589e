// glx_tag.h - interned tags.
//
// A tag is an interned native name: interning the same text twice gives
// the same pointer, so tags compare with ==.  Tags live until the process
// ends.  The null tag is a valid "no tag".
#pragma once

struct GlxTagRec;
typedef const GlxTagRec* GlxTag;

GlxTag glx_InternTag(const char* name);       // null name -> null tag
GlxTag glx_InternTagN(const char* name, unsigned long length);
const char* glx_TagName(GlxTag tag);          // "" for the null tag
// The tag of a name if it was ever interned, else null (never interns).
GlxTag glx_TagLookup(const char* name);
