// font_desc.h - font descriptions and font faces of the text engine.
//
// A FontDesc is the font of a run of characters: face, style bits, point
// size and an optional kept name (the family name read from a file whose
// face is not installed here, written back on the next save).  A FontFace
// is one usable typeface of the process-wide face list (font_driver.h),
// whose driver measures, draws and prints it.  Faces live for the process,
// so the pointers that descriptions hold stay valid.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"

struct FontDriverOps;

struct FontFace {
    GlxChar* name;             // family name (owned by the face list)
    GlxChar* menu_name;        // name in font menus; the same text as name
    GlxChar* description;      // "" or "A System Specific Galaxy Font"
    int32_t  size_count;       // 11
    int32_t* sizes;            // 8 10 12 14 18 24 30 36 48 54 72
    const FontDriverOps* driver;
    void*    driver_data;
    GlxChar* printer_encoding;
};

enum { FONT_DESC_HEAP = 1, FONT_STYLE_BOLD = 1, FONT_STYLE_ITALIC = 2 };

struct FontDesc {
    uint32_t  flags;           // FONT_DESC_HEAP when made by font_DescNew
    uint32_t  style;           // 1 bold, 2 italic
    uint32_t  size;            // points, 3..792
    FontFace* face;            // not owned
    GlxChar*  kept_name;       // owned or null
};

FontFace* font_DefaultFace();
FontFace* font_FindFaceOrDefault(const GlxChar* name);
// The face for a name read from a file: an installed face, else an extra
// face of that name made once; null when memory runs out.
FontFace* font_FaceForName(const GlxChar* name);

void      font_DescInit(FontFace* face, FontDesc* desc);
FontDesc* font_DescNew(FontFace* face);   // null when memory runs out
void      font_DescFree(FontDesc* desc);
// 0, or QXDR_ERR_NOMEM (the kept name could not be copied) with dst as it was.
int       font_DescCopy(const FontDesc* src, FontDesc* dst);
// The copy that cannot fail: `name` is the caller's copy of src's kept
// name (null when it has none), which dst takes.
void      font_DescCopyTaking(const FontDesc* src, FontDesc* dst, GlxChar* name);
void      font_DescSetFace(FontDesc* desc, FontFace* face);
int       font_DescEqual(const FontDesc* a, const FontDesc* b);
void      font_DescSetStyle(FontDesc* desc, uint32_t style);
void      font_DescSetSize(FontDesc* desc, uint32_t size);
