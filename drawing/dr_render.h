// dr_render.h - render attributes and paints: how an object is stroked
// and filled (line width, dash, caps and joins, line and fill paints,
// drop shadow, fill rule, line ends, chart side faces), their defaults,
// deep copy, comparison, text dump and file records.
//
// Ownership: a RenderAttrs owns its dash vector, the kind records of both
// paints (each record owns its raster), its side faces with their paths,
// and its line-end shape (arrow_path): every copy gets its own copy of the
// shape, so no holder keeps a bare pointer into another's record.
#pragma once
#include <cstdint>
#include <cstdio>

#include "document/pres_color.h"
#include "drawing/dr_pathrec.h"
#include "text/txt_record.h"   // ShadowRecord (shared with character attributes)

struct GrowArray;
struct QxdrStream;
struct pmap;

enum { PAINT_HOLLOW = -1, PAINT_SOLID = 0, PAINT_IMAGE = 1, PAINT_GRAD = 2,
       PAINT_HATCH = 3, PAINT_PATTERN = 4 };

struct DashRecord {
    float offset;           // phase of the pattern
    GrowArray* vector;      // floats, owned; null: solid line
};

struct ImageFill {
    int32_t mode;           // 0 stretch, 1 tile, 2 horizontal, 3 vertical, 4 actual size
    float offset_x, offset_y;
    pmap* raster;           // owned
};

struct GradientFill {
    uint8_t kind;           // 0 linear, otherwise centre
    uint8_t steps;          // at least 2
    float angle;            // radians
    ColorValue start;
    ColorValue end;
};

struct HatchFill {
    float spacing[2];
    float angle[2];
    ColorValue fg;
    ColorValue bg;
};

struct PatternFill {
    pmap* raster;           // owned
    ColorValue fg;
    ColorValue bg;
};

// A paint: HOLLOW keeps whatever colour it had; SOLID holds its colour
// inline; kinds 1-4 always hold their record (owned).
struct Paint {
    int32_t kind;
    union {
        ColorValue color;
        ImageFill* image;
        GradientFill* grad;
        HatchFill* hatch;
        PatternFill* pattern;
        void* record;
    } u;
};

struct SideFaces {
    PathRecord* paths[4];   // owned, each may be null
    ColorValue colors[4];
    int32_t toggle;
};

// Every attribute set holds one, so the fields are laid out without
// padding holes (168 bytes); the file order of the fields is the coder's
// (dr_render_qxdr.cpp), not this one.
struct RenderAttrs {
    DashRecord dash;
    float line_width;
    float flatness;
    float miter_limit;
    int32_t line_cap;       // 0 BUTT, 1 ROUND, 2 SQUARE
    int32_t line_join;      // 0 MITER, 1 ROUND, 2 BEVEL
    int32_t shadow_on;
    Paint line_paint;
    Paint fill_paint;
    int32_t faces_on;
    int32_t fill_rule;      // 0 non-zero winding, otherwise even-odd
    ShadowRecord shadow;
    int32_t arrow_flags;    // low byte: 0x1 start, 0x2 end, 0x4 filled
    SideFaces* faces;       // owned
    PathRecord* arrow_path; // owned copy of the line-end shape
};

// ---- records --------------------------------------------------------------
RenderAttrs* rdr_New();
int  rdr_Init(RenderAttrs* r);
int  rdr_Copy(RenderAttrs* dst, const RenderAttrs* src);
int  rdr_FreeParts(RenderAttrs* r);
int  rdr_Free(RenderAttrs* r);
int  rdr_Equal(const RenderAttrs* a, const RenderAttrs* b);
int  rdr_Dump(FILE* stream, const RenderAttrs* r);
// Replaces the line-end shape with a copy of path (null: none); -1 when
// the copy fails (the old shape stays).
int  rdr_SetArrowPath(RenderAttrs* r, const PathRecord* path);

// ---- dashes ---------------------------------------------------------------
int  rdr_SetDash(DashRecord* d, const float* lengths, uint16_t count, float offset);
int  rdr_DashClear(DashRecord* d);
int  rdr_DashCopy(DashRecord* dst, const DashRecord* src);
int  rdr_SetLineDash(RenderAttrs* r, const DashRecord* d);
int  rdr_DashEqual(const DashRecord* a, const DashRecord* b);
int  rdr_DashVectorEqual(const GrowArray* a, const GrowArray* b);
int  rdr_DumpDash(FILE* stream, const DashRecord* d);

// ---- paints and their records ---------------------------------------------
int  rdr_PaintCopy(Paint* dst, const Paint* src);
int  rdr_PaintFree(Paint* p);
int  rdr_PaintEqual(const Paint* a, const Paint* b);
int  rdr_DumpPaint(FILE* stream, const Paint* p);
// A copy of a paint's picture (null for null); *failed when it cannot be made.
pmap* rdr_RasterCopy(const pmap* p, bool* failed);
ImageFill* rdr_ImageCopy(const ImageFill* f);
int  rdr_ImageFree(ImageFill* f);
GradientFill* rdr_GradientNew(uint8_t kind, uint8_t steps, float angle, const ColorValue* start,
                              const ColorValue* end);
GradientFill* rdr_GradientCopy(const GradientFill* g);
int  rdr_GradientFree(GradientFill* g);
int  rdr_GradientEqual(const GradientFill* a, const GradientFill* b);
HatchFill* rdr_HatchNew(const float angles[2], const float spacings[2], const ColorValue* fg,
                        const ColorValue* bg);
HatchFill* rdr_HatchCopy(const HatchFill* h);
int  rdr_HatchFree(HatchFill* h);
int  rdr_HatchEqual(const HatchFill* a, const HatchFill* b);
PatternFill* rdr_PatternNew(const pmap* raster, const ColorValue* fg, const ColorValue* bg);
PatternFill* rdr_PatternCopy(const PatternFill* p);
int  rdr_PatternFree(PatternFill* p);
int  rdr_PatternEqual(const PatternFill* a, const PatternFill* b);
int  rdr_ShadowEqual(const ShadowRecord* a, const ShadowRecord* b);

// ---- file records ---------------------------------------------------------
int  rdr_QxdrColor(QxdrStream* s, ColorValue* c);
int  rdr_QxdrShadow(QxdrStream* s, ShadowRecord* sh);
int  rdr_QxdrShadowRef(QxdrStream* s, ShadowRecord** sh);
int  rdr_QxdrGradient(QxdrStream* s, GradientFill* g);
int  rdr_QxdrImagePaint(QxdrStream* s, ImageFill* f);
int  rdr_QxdrHatch(QxdrStream* s, HatchFill* h);
int  rdr_QxdrPattern(QxdrStream* s, PatternFill* p);
int  rdr_QxdrPaint(QxdrStream* s, Paint* p);
int  rdr_QxdrRenderAttrs(QxdrStream* s, RenderAttrs* r);
int  rdr_QxdrRef(QxdrStream* s, RenderAttrs** r);
void rdr_SetImagePaintRasterType(int flag);
// Load-time check of decoded render attributes: finite numbers, sane
// gradient steps, a sound line-end shape.  1 sound, 0 not.
int  rdr_IsSound(const RenderAttrs* r);
