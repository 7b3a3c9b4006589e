// glx_numformat.h - the record of the kit's number-format objects.
//
// A number format (operations in glx_string.h) is a kit object of class
// glx_NumFormatClass: made by glx_ObjectCreate(glx_NumFormatClass) or
// glx_NumFormatCreate, freed by glx_ObjectDestroy or glx_NumFormatDestroy.
// Its directives are the kit's private peer of the object (object.priv),
// made by the class's init method and released by its destroy method; a
// subclass that overrides either runs the inherited one.
#pragma once
#include "kit/glx_object.h"
#include "kit/glx_string.h"

struct GlxNumFormat {
    GlxObject object;
};

// The object of a format, and the format of an object (null when the
// object is null or not a number format).
inline GlxObject* glx_NumFormatObject(GlxNumFormat* f) { return f ? &f->object : nullptr; }
inline GlxNumFormat* glx_NumFormatFromObject(GlxObject* obj) {
    return glx_ObjectIsA(obj, glx_NumFormatClass) ? reinterpret_cast<GlxNumFormat*>(obj) : nullptr;
}
