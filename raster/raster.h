// raster.h - the raster library's bridges (kit images, the picture library),
// picture import, its start-up and the scene-thumbnail hook.
//
// raster_Init registers the library with the layers below it: the
// serialiser's pixel-map and kit-image hooks, the drawing model's picture
// services and the presentation model's image and thumbnail hooks.
#pragma once
#include <cstdio>
#include "raster/pmap.h"

struct GlxImage;
struct Presentation;
struct Scene;
struct _Image;   // the picture library's image (MagickCore)

// ---- kit images -----------------------------------------------------------------------------------
GlxImage* pmap_ToKitImage(const pmap* p);                 // depths 1, 4, 8, 24
pmap*     pmap_FromKitImageDepth(GlxImage* img, int depth);
pmap*     pmap_FromKitImage(GlxImage* img);
// A 24-bit kit image's rows into a 24-bit pmap of its size, whole
// rows at a time; 0, or -1 (nothing written) for any other pair.
int       pmap_FromKitImageInto(GlxImage* img, pmap* dst);
// Replaces the caller's kit image (size, colours, pixels) by the pmap's.
int       pmap_IntoKitImage(const pmap* p, GlxImage* dst);
// 1 when pmap_IntoKitImage(p, dst) reduces p to its median-cut colours
// (a 24- or 32-bit pmap into an 8-bit kit image of its size); then
// pmap_IntoKitImageReduced(pmap_ReduceMedianCutAlone(p), dst) writes the
// same image.
int       pmap_IntoKitImageWantsReduction(const pmap* p, const GlxImage* dst);
int       pmap_IntoKitImageReduced(const pmap* reduced, GlxImage* dst);   // 0 or -1

// ---- picture library ------------------------------------------------------------------------------
// Format of the picture at the stream's position ("" when none); position kept.
void        picture_sniff_format(FILE* f, char name[16]);
// The hint of a file name's extension ("PICT", "FAX") or null.
const char* picture_format_by_extension(const char* file_name);
_Image*     picture_read_stream(FILE* f, const char* hint);
// The same, handing out why a picture is refused (a static sentence, null
// on success): too large to hold, or damaged / of an unknown kind.
_Image*     picture_read_stream_reason(FILE* f, const char* hint, const char** reason);
pmap*       picture_to_own_image(_Image* picture);
// picture_read_stream, then picture_to_own_image: the picture at the
// stream's position as a new pmap, or null (the stream stays open).
pmap*       picture_read(FILE* f, const char* hint);
_Image*     own_image_to_picture(const pmap* p);
void        picture_destroy(_Image* picture);
// 1 written, 0 failed (the library's convention).
int         picture_write_file(const char* file_name, const pmap* p, const char* format);
int         picture_write_stream(FILE* f, const pmap* p, char* format);
int         picture_write_by_name(FILE* f, _Image* picture, char* format);

// A picture file as a pmap: Sun raster through the own reader, other
// formats through the picture library.  Null when unreadable.
pmap* raster_ImportFile(const char* path);
// The same for a picture that starts `pos` bytes into the file.
pmap* raster_ImportFileAt(const char* path, long pos);
// The same, handing out why the picture is refused (see
// picture_read_stream_reason).
pmap* raster_ImportFileReason(const char* path, long pos, const char** reason);

// ---- start-up and thumbnails ----------------------------------------------------------------------
void raster_Init();   // registers every hook (again: registers them anew)

// The scene painter that the object display registers later: draws the
// scene (background, masters, objects) into a 24-bit pmap of the
// thumbnail's size.  Empty: thumbnails show the page's paper only.
struct RasterSceneHooks {
    int (*draw_scene)(Presentation* pres, Scene* scene, pmap* target);   // 0 or negative
};
static_assert(sizeof(RasterSceneHooks) == 1 * sizeof(void*), "RasterSceneHooks slots");
void raster_SetSceneHooks(const RasterSceneHooks* hooks);   // null: empty
// Renders a scene into its thumbnail (the presentation model's hook).
void raster_RenderThumbnail(Presentation* pres, Scene* scene);
// Renders the thumbnails of `scenes`, one after another as
// raster_RenderThumbnail does, with the held pictures they show decoded
// ahead on `workers` threads (negative: pmap_DecodeAheadSuggestedWorkers;
// 0: none, each picture decoded as its thumbnail draws it), which also
// reduce each rendered page to its 256 colours while the next scene
// draws (installed into the scenes' thumbnails on the caller's thread,
// in order, before this returns): the same pixels either way.  Returns
// the workers that ran (no more than the scenes).
int  raster_RenderThumbnails(Presentation* pres, Scene* const* scenes, int count, int workers);
