// qxdr_container.h - container and geometry coders of the serialiser, the
// path record, and the 16-byte drawing-file header.
//
// Lists, hash tables, dictionaries and pixel maps are shared like records:
// a container met again is written as the seen flag and its id.  A
// container that fails while decoding frees itself and its elements and
// leaves its pointer null; a clean-up pass restores the stream's direction
// and byte count.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/qxdr.h"
#include "core/hash.h"
#include "core/ll2.h"
#include "core/dict.h"

struct pmap;        // raster image record of the raster library
struct GlxImage;    // kit image

// ---- paths ------------------------------------------------------------------
// Element kinds.
enum { PATH_MOVETO = 1, PATH_LINETO = 2, PATH_CURVETO = 3, PATH_CLOSEPATH = 4 };

struct PathElement {
    int32_t type;           // PATH_*; 0 is never valid
    float x1, y1;           // curveto: first control point
    float x2, y2;           // curveto: second control point
    float x, y;             // end point
};

struct PathRecord {
    uint32_t capacity;      // element slots allocated
    uint32_t length;        // elements in use
    PathElement* elements;
};

// ---- drawing-file header ------------------------------------------------------
// 00 00 00 08, magic FF "Tarvo" 7F 00, major (16-bit), minor (16-bit).
struct FileInfoRecord {
    char     magic[8];
    uint16_t major;         // the file's kind: 9 a drawing, 2 an object list
    uint16_t minor;         // format version: 99 written, refused at 100 and above
};
enum { AF_KIND_DRAWING = 9, AF_KIND_OBJECTS = 2, AF_FORMAT_VERSION = 99 };

// ---- coders -------------------------------------------------------------------
// Element coders receive the address of a data-pointer slot (void**).
int qxdr_list(QxdrStream* s, Ll2List** lp, QxdrCoder elem);
int qxdr_hash_table(QxdrStream* s, HashTable** tp, HashFunc hash, HashEqual equal, QxdrCoder elem);
// Value coders receive the address of a data-pointer slot (void**).
int qxdr_dict(QxdrStream* s, StrDict** dp, QxdrCoder value);
int qxdr_pmap(QxdrStream* s, pmap** pp, int raster_type);
int qxdr_pmap_standard(QxdrStream* s, pmap** pp);
// As qxdr_pmap, but on decode only a pixel map new to the stream is taken
// (a reference to one coded before fails with QXDR_ERR_PMAP_ID): for a
// reader that owns what it reads.
int qxdr_pmap_new(QxdrStream* s, pmap** pp, int raster_type);
int qxdr_point(QxdrStream* s, float* xy);
int qxdr_int_pair(QxdrStream* s, int32_t* pair);
int qxdr_point_pair(QxdrStream* s, float* xyxy);
int qxdr_matrix(QxdrStream* s, float* m6);
int qxdr_path_element(QxdrStream* s, PathElement* e);
int qxdr_path(QxdrStream* s, PathRecord* path);
int qxdr_path_ref(QxdrStream* s, PathRecord** pp);

// Frees a path record and its elements (the free direction of qxdr_path_ref).
void qxdr_path_free(PathRecord* path);

int  af_info_qxdr(QxdrStream* s, FileInfoRecord* info);
// Reads the header at the file's position: 0, -1 no stream, -2 read error,
// -3 bad magic, -4 format version 100 or above.  Leaves the file after it.
int  af_info_read_check(FILE* file, FileInfoRecord* info);
int  af_info_read_version(FILE* file, uint16_t* major);
int  af_info_magic_ok(const FileInfoRecord* info);     // 1 or 0
int  af_info_version_ok(const FileInfoRecord* info);   // 1 or 0
// Fills the magic and the two numbers for a writer.
void af_info_init(FileInfoRecord* info, uint16_t major, uint16_t minor);

// ---- raster library hooks -------------------------------------------------------
// The raster images subsystem registers its Sun raster reader and writer,
// its destroy operation and its kit-image conversions at start-up.
// Without them qxdr_pmap and the image coder return QXDR_ERR_NO_HOOK.
struct QxdrRasterHooks {
    // Writes the image as Sun raster data of the raster type; 0 or negative.
    int   (*write)(pmap* image, FILE* file, int raster_type);
    // Reads one image (either raster type); null on failure.
    pmap* (*read)(FILE* file);
    void  (*destroy)(pmap* image);
    // A new pixel map of the image's own depth, or null.
    pmap* (*from_kit_image)(GlxImage* image);
    // Converts the pixel map into the caller's kit image (its size,
    // palette and pixels replace the image's); 0 or negative.
    int   (*to_kit_image)(pmap* image, GlxImage* dst);
};
static_assert(sizeof(QxdrRasterHooks) == 5 * sizeof(void*), "raster hook slots");
void qxdr_set_raster_hooks(const QxdrRasterHooks* hooks);    // null clears
const QxdrRasterHooks* qxdr_raster_hooks();                  // null when none
