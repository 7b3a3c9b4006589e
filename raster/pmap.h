// pmap.h - the raster image record of the system, its colour maps, its
// operation table and every raster operation reachable from outside.
//
// Invariants:
// - Pixel (x, y) lies at pixels + ((x + xoff) * depth / 8) + (y + yoff) * stride;
//   rows run top to bottom.
// - 1-bit polarity, the one rule of the whole library: a SET bit is BLACK
//   and a CLEAR bit is WHITE.  A 1-bit pmap made here carries pmap_MonoMap
//   (entry 0 white, entry 1 black) or no map; every reader (GIF, picture
//   library, kit images) decides a bit from the pixel's colour by this rule
//   and every converter reads a 1-bit source by it (pmap_OneBitIsBlack).
// - 4-bit pixels are fixed 3-bit colours (bit 2 red, bit 1 green, bit 0 blue).
// - The three standard maps are static, never copied and never freed.
// - Sizes are checked: a pmap whose row stride or byte size does not fit
//   32 bits (or passes kPmapMaxBytes) is refused by its constructors.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>

struct PmapColorMap {
    int32_t  kind;     // only 1 (RGB)
    int32_t  count;    // at least 1
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
};

struct PmapOps;

struct pmap {
    uint16_t      flags;        // PMAP_F_*
    PmapColorMap* cmap;         // own copy, a standard map, or null
    int32_t       width;
    int32_t       height;
    int16_t       depth;        // 1, 4, 8, 24, 32; 16 as Sun raster files hold it (no conversion takes it)
    uint8_t*      pixels;
    int32_t       stride;       // bytes per row
    int32_t       xoff;
    int32_t       yoff;
    float         resolution;   // dots per inch, 0 means 72
    uint32_t      resolution2;  // copied with the resolution, never read
    uint32_t      owns_pixels;  // bit 0: pixels freed with the record
    const PmapOps* ops;
};

enum { PMAP_F_ALLOCATED = 0x2, PMAP_F_STORAGE = 0x4 };

// Largest pixel storage a constructor accepts (bytes).
constexpr int64_t kPmapMaxBytes = int64_t(1) << 30;
// Largest picture a transform makes: a side of at most 32767 pixels (what
// the kit's images and the picture library hold) and at most 2^28 pixels
// in all; its work and its per-line buffers are bounded by that output.
constexpr int32_t kPmapMaxSide = 32767;
constexpr int64_t kPmapMaxPixels = int64_t(1) << 28;

// The one 1-bit polarity rule: a set bit is black.
constexpr int pmap_OneBitIsBlack(int bit) { return bit != 0; }
// Readers of two-colour pictures (GIF, picture library, kit images) decide
// the bits by the rule: the darker of the two colours is set (black); two
// equal colours are set when they are dark (grey below 128).  grey0 and
// grey1 are the greys of colours 0 and 1; set[i] receives the bit of i.
void pmap_OneBitFromColours(int grey0, int grey1, uint8_t set[2]);

// ---- region and point-run inputs of the region slots ---------------------------------------
struct PmapSpan { int32_t y, x, width; };
struct PmapSpanGroup { int32_t count; const PmapSpan* spans; };
struct PmapRegion { int32_t groups; const PmapSpanGroup* group; };
struct PmapPoint { int32_t x, y; };
struct PmapPointGroup { int32_t count; const PmapPoint* points; };
struct PmapPointRuns { int32_t groups; const PmapPointGroup* group; };

// ---- the operation table ------------------------------------------------------------------
struct PmapOps {
    int (*destroy)(pmap* p);
    int (*rop_copy)(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy);
    int (*tile)(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* t, int tx, int ty);
    int (*stipple)(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                   const pmap* t, int tx, int ty);
    int (*tiled_stipple)(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx,
                         int my, const pmap* t, int tx, int ty);
    int (*convert_copy)(pmap* d, int x, int y, int w, int h, uint32_t conv, const pmap* s, int sx,
                        int sy);
    int (*line)(pmap* d, int x0, int y0, int x1, int y1, int unused, uint32_t op);
    int (*region_rop_copy)(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* s,
                           int sx, int sy);
    int (*region_tile)(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* t, int tx,
                       int ty);
    int (*region_stipple)(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* m,
                          int mx, int my, const pmap* t, int tx, int ty);
    int (*region_tiled_stipple)(pmap* d, int x, int y, const PmapRegion* r, uint32_t op,
                                const pmap* m, int mx, int my, const pmap* t, int tx, int ty);
    int (*region_convert_copy)(pmap* d, int x, int y, const PmapRegion* r, uint32_t conv,
                               const pmap* s, int sx, int sy);
    int (*region_polyline)(pmap* d, int x, int y, const PmapPointRuns* runs, int unused, uint32_t op);
};
extern const PmapOps pmap_Ops;

// Op word: raster-op code in bits 1-4, colour from bit 5.
constexpr uint32_t PMAP_OP_COPY = 24;
constexpr uint32_t pmap_Op(int code, uint32_t colour = 0) { return (colour << 5) | (uint32_t(code & 15) << 1); }
constexpr int pmap_OpCode(uint32_t op) { return int((op >> 1) & 15); }
constexpr bool pmap_CodeSourceFree(int code) { return (((code >> 2) ^ code) & 3) == 0; }
constexpr uint32_t pmap_Rgb24Field(int r, int g, int b) {
    return (uint32_t(r & 255) << 21) | (uint32_t(g & 255) << 13) | (uint32_t(b & 255) << 5);
}

// ---- standard maps ---------------------------------------------------------------------------
extern PmapColorMap* const pmap_DefaultPalette;
extern PmapColorMap* const pmap_GreyMap;
extern PmapColorMap* const pmap_MonoMap;
bool pmap_IsStandardMap(const PmapColorMap* m);

// ---- record (constructors return null on failure) -----------------------------------------------
// Row stride for an alignment of 1, 2 or 4 bytes; -1 for another alignment
// or a row that does not fit.
int32_t pmap_RowStride(int32_t width, int depth, int align);
int   pmap_Init(pmap* rec, int w, int h, int depth, uint8_t* pixels, int32_t stride, int xoff,
                int yoff, const PmapColorMap* map, const PmapOps* ops);
pmap* pmap_New(int w, int h, int depth, uint8_t* pixels, int32_t stride, int xoff, int yoff,
               const PmapColorMap* map, const PmapOps* ops);
pmap* pmap_Wrap(int w, int h, int depth, uint8_t* pixels, int32_t stride, const PmapColorMap* map);
pmap* pmap_WrapBorrowed(int w, int h, int depth, uint8_t* pixels, int32_t stride,
                        const PmapColorMap* map);
pmap* pmap_CreatePadded(int w, int h, int depth, int align, const PmapColorMap* map);
pmap* pmap_create(int w, int h, int depth, const PmapColorMap* map);
pmap* pmap_CopyRect(const pmap* p, int x, int y, int w, int h);
pmap* pmap_Duplicate(const pmap* p);
int   pmap_Equal(const pmap* a, const pmap* b);
int   pmap_Release(pmap* p);
int   pmap_Destroy(pmap* p);
inline void pmap_Free(pmap* p) { if (p) p->ops->destroy(p); }

PmapColorMap* pmap_ColorMapNew(int kind, int count);
int           pmap_ColorMapFree(PmapColorMap* m);
int           pmap_ColorMapEqual(const PmapColorMap* a, const PmapColorMap* b);
PmapColorMap* pmap_ColorMapCopy(const PmapColorMap* m);

// Pixel helpers (no clipping).
uint8_t* pmap_RowPtr(const pmap* p, int y);
uint32_t pmap_GetPixel(const pmap* p, int x, int y);             // raw value
void     pmap_SetPixel(pmap* p, int x, int y, uint32_t v);      // raw value
// Colour of a pixel by the conversion rules (8-bit: its map or the grey map).
void     pmap_PixelRGB(const pmap* p, int x, int y, int* r, int* g, int* b);

// ---- nearest colour ---------------------------------------------------------------------------
typedef int (*PmapNearestFn)(const PmapColorMap* m, int r, int g, int b);
int pmap_SetPalette(const PmapColorMap* m, PmapNearestFn fn, PmapColorMap** prev, PmapNearestFn* out_fn);
const PmapColorMap* pmap_CurrentPalette();
int pmap_DefaultIndex(int r, int g, int b);
int pmap_LookupIndex(const PmapColorMap* m, int r, int g, int b);   // the lookup rule
int pmap_nearest_colour(const PmapColorMap* m, int r, int g, int b);
int pmap_NearestPrepare(const PmapColorMap* m);
int pmap_NearestFlush();
int pmap_NearestDone();
void pmap_TwoNearest(const PmapColorMap* m, int r, int g, int b, int* first, int* second, int* ratio);
int pmap_ErrorRowsAlloc(int16_t** r1, int16_t** r2, int16_t** r3, int entries);
int pmap_ErrorRowsFree(int16_t* r1, int16_t* r2, int16_t* r3);
int pmap_GreyErrorRowsAlloc(int16_t** r1, int16_t** r2, int16_t** r3, int entries);
int pmap_GreyErrorRowsFree(int16_t* r1, int16_t* r2, int16_t* r3);

// ---- dither matrices --------------------------------------------------------------------------
extern const uint8_t pmap_OrderedMatrix[16][16];
extern const uint8_t pmap_HexMatrix[18][27];

// ---- slots of the operation table (also callable directly) -------------------------------------
int pmap_rop_copy(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy);
int pmap_tile(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* t, int tx, int ty);
int pmap_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                 const pmap* t, int tx, int ty);
int pmap_tiled_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx,
                       int my, const pmap* t, int tx, int ty);
int pmap_convert_copy(pmap* d, int x, int y, int w, int h, uint32_t conv, const pmap* s, int sx, int sy);
int pmap_line(pmap* d, int x0, int y0, int x1, int y1, int unused, uint32_t op);

// ---- kernels -----------------------------------------------------------------------------------
void pmap_rop_apply(uint32_t* out, uint32_t s, int code, uint32_t d);
int pmap_rop_blit(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy);
int pmap_copy_blit(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy);
int pmap_rop_blit24(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy);
int pmap_rop_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                     const pmap* t, int tx, int ty);
int pmap_rop_line(pmap* d, int x, int y, int xend, uint32_t op, int xmajor, int minor_neg,
                  int major_step, int minor_step, int e, int e1, int e2, int adx, int ady, int count);
pmap* pmap_transform1(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                      float m3, uint32_t opts);
pmap* pmap_transform4(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                      float m3, uint32_t opts);
pmap* pmap_transform8(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                      float m3, uint32_t opts);
pmap* pmap_transform24(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                       float m3, uint32_t opts);
pmap* pmap_transform32(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                       float m3, uint32_t opts);

// ---- conversions and entry points ---------------------------------------------------------------
enum {
    PMAP_DITHER_DEFAULT = 0, PMAP_DITHER_THRESH = 1, PMAP_DITHER_RECT = 2, PMAP_DITHER_HEX = 3,
    PMAP_DITHER_ERRD1R = 4, PMAP_DITHER_ERRD4 = 5, PMAP_DITHER_ERRD4R = 6, PMAP_DITHER_ERRD12 = 7,
    PMAP_DITHER_MCUT = 8, PMAP_DITHER_MCUT4R = 9
};
pmap* pmap_ConvertRect(const pmap* s, int x, int y, int w, int h, int depth, int mode);
pmap* pmap_TransformRect(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2,
                         float m3, uint32_t opts);
pmap* pmap_convert_depth(const pmap* p, int depth, int mode);
pmap* pmap_transform(const pmap* p, float m00, float m01, float m10, float m11, uint32_t opts);
int         pmap_parse_options(char* text);
const char* pmap_format_options(uint32_t word);
int         pmap_dither_mode(const char* keyword);
const char* pmap_dither_name(int mode);
PmapColorMap* pmap_median_cut(const pmap* p);
// A 24- or 32-bit pmap (pixels in memory, not held) reduced to its
// median-cut colours: the pmap pmap_convert_depth(p, 8, PMAP_DITHER_MCUT)
// makes, byte for byte, through a nearest-colour search of its own; it
// reads nothing but p and touches no state of the library's, so any
// thread may run it while another draws.  Null when memory runs out (or
// p is of another kind); free the result on the drawing thread.
pmap* pmap_ReduceMedianCutAlone(const pmap* p);
// Converter entry used by convert_copy (key = dst depth + 1000 * src depth).
int pmap_ConvertPixels(pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy);

// ---- pattern tiles -----------------------------------------------------------------------------
pmap* pmap_pattern_tile(int w, int h, int depth, int r, int g, int b, int style);
void  pmap_ReleaseTile(pmap* tile);
pmap* pmap_PaletteTile(int w, int h, int depth, const PmapColorMap* m, int r, int g, int b, int style);
int   pmap_ColorOps(int r, int g, int b, int depth, const PmapColorMap* m, uint32_t* copy_op,
                    uint32_t* fill_op, pmap** fill_tile, uint32_t* stencil_op, pmap** stencil_tile,
                    int* stencil_flag, int tw, int th, int style);
int   pmap_ColorOpsCurrent(int r, int g, int b, int depth, uint32_t* copy_op, uint32_t* fill_op,
                           pmap** fill_tile, uint32_t* stencil_op, pmap** stencil_tile,
                           int* stencil_flag, int tw, int th, int style);
int   pmap_PatchCacheCreate(uint32_t capacity);
int   pmap_PatchCacheOn();
int   pmap_PatchCacheDestroy();
// Tiles the makers have made since the process began (the cache's hits
// make none); for tests and benchmarks.
uint64_t pmap_TilesMade();

// ---- colour models -----------------------------------------------------------------------------
uint32_t pmap_RgbToCmyk(int r, int g, int b);
uint32_t pmap_CmykToRgb(int c, int m, int y, int k);
uint32_t pmap_RgbToCmy(int r, int g, int b);
int      pmap_Grey(int r, int g, int b);
uint32_t hsv_to_rgb(int hue, int s, int v);
uint32_t rgb_to_hsv(int r, int g, int b);
uint32_t pmap_MatrixCurveRgb(int r, int g, int b);
uint32_t pmap_MatrixRgb(int r, int g, int b);

// ---- files (streams stay the caller's) ----------------------------------------------------------
pmap* pmap_read_sun(FILE* f);
pmap* pmap_read_sun_header(FILE* f, int* type, int32_t* length);
int   pmap_SunReadData(FILE* f, pmap* p, int type, int32_t length);
int   pmap_write_sun(FILE* f, const pmap* p, int type);
// ---- pictures held as read --------------------------------------------------------------------
// A picture of a presentation file is read as its Sun raster bytes and
// decoded when its pixels are first wanted (any pmap_RowPtr of it), so that
// opening a file costs a copy of its bytes.  Such a pmap is a whole pmap
// (size, depth, map, operations); its pixels are null until then.
// Until it is decoded it is written out as the bytes it came from when the
// same raster type is asked, duplicated by copying them, and a transform
// to a much smaller picture (a thumbnail) decodes it for the time of the
// transform only.  Decoding drops the bytes, except when they are damaged:
// the pixels are then left blank, the error is kept, and the bytes stay
// to be written out again unchanged.
// Depth-1 pictures with a colour map (from other writers) are decoded at
// once, as their polarity is settled when they are read.
pmap* pmap_read_sun_held(FILE* f);
// 0 when the pixels are there (decoded now if need be), -1 when the held
// data is damaged or memory ran out (pmap_DecodeError tells which).
int   pmap_Ready(const pmap* p);
// 1 while the picture holds its file bytes, not yet decoded.
int   pmap_Held(const pmap* p);
// The text of a failed decoding, or null.
const char* pmap_DecodeError(const pmap* p);
// A new plain pmap with the pixels, decoding a held picture for this copy
// only (the picture stays held); null on damage or failure.
pmap* pmap_DecodedCopy(const pmap* p);
// Writes a held picture's bytes when `type` is its own (or it is damaged):
// 1 written, 0 not held or another type, -1 a write error.
int   pmap_WriteHeld(FILE* f, const pmap* p, int type);
// A held copy of a held picture (its bytes copied), or null when p is not held.
pmap* pmap_DuplicateHeld(const pmap* p);
// 1 when both are held with the same bytes, 0 otherwise (not known).
int   pmap_HeldEqual(const pmap* a, const pmap* b);
// Decoding ahead: held pictures a run of drawing will want, in the order
// it wants them, decoded on up to `workers` threads while the caller
// draws, with at most `budget` bytes of decoded rows waiting to be taken.
// The picture's first use on the caller's thread (pmap_Ready, a copy, a
// reducing transform) takes its rows (waiting while a worker is on it) or
// decodes it itself, as without the pool: the pixels and errors are the
// same.  Only the calling thread uses the pictures while the run lasts,
// and pmap_DecodeAheadEnd ends it before they are used from elsewhere;
// a picture may be destroyed during the run.  Null when there is nothing
// to decode ahead (or threads could not start).
struct PmapDecodeAhead;
PmapDecodeAhead* pmap_DecodeAheadStart(const pmap* const* pictures, int count, int workers, size_t budget);
// Joins the workers and drops rows decoded and never taken (those
// pictures stay held).  Null: nothing.
void pmap_DecodeAheadEnd(PmapDecodeAhead* run);
int  pmap_DecodeAheadWorkers(const PmapDecodeAhead* run);
// One worker per processor the process may run on, less one for the
// drawing thread, and at most 3: 1 to 3.  The drawing thread's own work
// (the pages) bounds a run at about three workers' decoding and
// reductions; more only decode further ahead, their rows going cold
// before they are drawn, and on a busy machine cost half again the
// processor time of one thread alone while finishing no sooner.
int  pmap_DecodeAheadSuggestedWorkers();
// A run of thumbnails: the same decoding ahead, with `workers` threads
// that stay until the run ends (even with no picture to decode) to reduce
// rendered thumbnails to their 256 colours as well.
PmapDecodeAhead* pmap_ThumbnailRunStart(const pmap* const* pictures, int count, int workers, size_t budget);
// Hands a rendered 24-bit page to the run's workers for
// pmap_ReduceMedianCutAlone.  The page stays the caller's, who neither
// changes nor frees it until the reduction is taken.  Null when the run
// cannot take it now (no run, its budget full, no memory): the caller
// reduces the page itself.  Reductions queued ahead of decodings.
struct PmapReduction;
PmapReduction* pmap_ReduceAheadStart(PmapDecodeAhead* run, const pmap* page);
// The reduction's result, once done (a queued one is taken back): the
// 8-bit pmap, or null when the worker failed or the job was taken back
// (the caller reduces the page itself, with the same result or error).
// The record is gone; every reduction is taken before the run ends.
pmap* pmap_ReduceAheadTake(PmapReduction* r);
// The Sun raster coder of type 10000 from memory into memory (8 data bits,
// codes up to 12 bits): 0 with *produced bytes, -1 when the output would
// pass `cap` (the buffer has 8 bytes more to spare), 1 for a stream the
// general decoder must take (a code naming a string not yet made).
int   lzw_decode_memory(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* produced);

int   pmap_write_sun_file(const char* name, const pmap* p);
int   pmap_SunInfo(FILE* f, const char** text);
int   pmap_IsSunRaster(FILE* f);

typedef int (*LzwSource)(uint8_t* byte, void* user);
typedef int (*LzwSink)(uint8_t byte, void* user);
typedef int (*LzwFinish)(void* user);
int lzw_decode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user);
int lzw_encode(int data_bits, int max_width, LzwSource src, LzwSink sink, LzwFinish fin, void* user);
// The same code stream, bytes coming and going in blocks: the source sets
// the next block (0, with *size > 0) or answers nonzero at the end; the
// sink takes a block and answers nonzero to stop (the result is then -1).
// -2 when the table cannot be had.
typedef int (*LzwBlockSource)(const uint8_t** data, size_t* size, void* user);
typedef int (*LzwBlockSink)(const uint8_t* data, size_t size, void* user);
int lzw_encode_blocks(int data_bits, int max_width, LzwBlockSource src, LzwBlockSink sink, void* user);
// Decoding with blocks: as lzw_decode (0, -1 when the sink stops it, -2
// for a damaged stream), the decoded bytes handed on in blocks.
int lzw_decode_blocks(int data_bits, int max_width, LzwBlockSource src, LzwBlockSink sink, void* user);

pmap* pmap_read_gif(FILE* f);
// The next n bytes of a stream, which is left where it was (its error and
// end-of-file marks cleared): false when fewer than n are there.
bool pmap_PeekBytes(FILE* f, uint8_t* buf, size_t n);
int   pmap_gif_info(FILE* f, const char** text);
int   pmap_IsGif(FILE* f);
int   pmap_MaybeGif(FILE* f);

int pmap_WriteEpsfHex(FILE* f, const pmap* p);
int pmap_WriteEpsfRaw(FILE* f, const pmap* p);
int pmap_write_epsf(FILE* f, const pmap* p, int raw);
int pmap_DumpRowsHex(FILE* f, const pmap* p, int first, int last);
int pmap_DumpHex(FILE* f, const pmap* p);
int pmap_DumpRaw(FILE* f, const pmap* p);
int pmap_DumpPixels(FILE* f, const pmap* p, int raw, int first, int last);

// Bytes left in a stream after its position; -1 when that cannot be known
// (not a regular file).  The readers bound what they allocate by it.
int64_t pmap_StreamLeft(FILE* f);
