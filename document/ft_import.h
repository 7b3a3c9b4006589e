// ft_import.h - importing files into the current scene: a picture, an EPS
// or PostScript file turned into drawing objects, a plain text file in a
// chosen encoding, or, when nothing else takes it, a placeholder that
// links to the file.
//
// The presentation files sit below the drawing, raster and interpreter
// subsystems, so each importer reaches its engine through a table that
// the engine registers at start-up (the table is copied; a null table
// clears it), and the drawing being edited and the user's answers through
// the host table that the shell registers.  A missing table or slot makes
// its importer decline, never guess.
#pragma once
#include <cstddef>
#include <cstdio>

#include "kit/glx_string.h"

struct Vrect;
struct Ll2List;

// The interpreter (psinterp registers it).
struct FtPostScriptHooks {
    // Runs the file at `path` with shape capture under the base transform
    // (a, b, c, d, tx, ty).  Returns the captured drawing objects in
    // painting order (the caller owns the list and the objects; it may be
    // empty), or null when the interpreter cannot run.  *error receives 0,
    // or the error that ended the run (a limit, an uncaught error).
    Ll2List* (*run_file)(const char* path, const float base[6], int* error);
    // 1 when `error` ended the run for a limit (time, memory, depth): the
    // file is refused as a whole.
    int (*error_is_limit)(int error);
    // Adds the objects to the drawing as one group in front and takes the
    // list over (on failure too).  0 or -1.
    int (*place_objects)(Vrect* drawing, Ll2List* objects);
    // Destroys the objects and the list.
    void (*discard_objects)(Ll2List* objects);
    // After a run whose objects were placed: the tag of the notice that
    // says what ended it before the file's end (an error, a later page
    // left out) with its detail text in `detail`; null when it went to
    // its end.
    const char* (*run_notice)(char* detail, size_t size);
};
void ft_SetPostScriptHooks(const FtPostScriptHooks* hooks);

// The picture reader (the raster library registers it).
struct FtPictureHooks {
    // Reads a picture from the file at `path`, starting at byte `pos`;
    // null when the bytes are no picture the library reads.
    void* (*read_picture)(const char* path, long pos);
    // Adds a path object at (72, 72) of the picture's size filled with
    // it.  0, or -1 (the picture stays with the caller).
    int (*place_picture)(Vrect* drawing, void* picture);
    void (*free_picture)(void* picture);
    // After a failed read: the tag of the notice that says why the bytes,
    // which are a picture of a kind the reader knows, cannot be read (too
    // large, damaged); null when they are no such picture (the next
    // importer is tried).
    const char* (*why_unreadable)(const char* path, long pos);
};
void ft_SetPictureHooks(const FtPictureHooks* hooks);
// The open dialog's picture choice: reads the picture of the file at
// `path` (the stream's file, from the stream's position) and announces it
// on the event bus, category 18, code 0, the tag of the command that asked
// as subject and the picture (a raster image) as context.  Handlers copy
// what they keep: the picture is freed when the broadcast ends.  1 when a
// picture was read and announced, 0 when the file is no picture the reader
// reads (the caller says so).
int ft_ImportImage(FILE* stream, const char* path, const char* command);

// The drawing being edited and the user (the shell registers it).
struct FtImportHost {
    Vrect* (*target_drawing)();                   // null: no drawing is being edited
    double (*page_height)();                      // points
    // Runs IMPORT_CONFIRM; the encoding name chosen in IMPORT_ENCODING
    // goes to `name`.  1 when the user confirmed.
    int (*confirm_encoding)(char* name, size_t size);
    int (*ask)(const char* tag);                  // 1 yes, 2 no, 3 cancel, 0 closed
    void (*notice)(const char* tag);
    // A notice with a detail text after the tag's text (null slot: the
    // plain notice).
    void (*notice_detail)(const char* tag, const char* detail);
    // A text object in the frame (72, 72)-(576, 288), one paragraph a line.
    int (*add_text)(Vrect* drawing, const GlxChar* text);
    // A 36-point square at (72, 72) carrying a link to `path`.
    int (*add_link)(Vrect* drawing, const char* path);
    void (*progress_begin)(long bytes);
    int  (*progress_end)();                       // 1 when the user stopped it
    void (*mark_modified)();
    // An import put a drawing in front of the drawing (an EPS file's
    // group): the editor shows it as the selection (null slot: nothing).
    void (*placed)(Vrect* drawing);
};
void ft_SetImportHost(const FtImportHost* host);

enum { FT_IMPORT_TEXT_MAX = 500000 };
enum FtImportEncoding {
    FT_ENC_ASCII = 0, FT_ENC_UNICODE = 1, FT_ENC_SJIS = 2, FT_ENC_JISX0201 = 3,
    FT_ENC_JISX0208 = 4, FT_ENC_JISX0212 = 5, FT_ENC_JEUC = 6, FT_ENC_ISO2022JP = 7,
};

// Tries the picture, EPS, text and link importers in this order on the
// open stream (each at the stream's position) and stops at the first that
// handles the file.  A picture that cannot be read and a PostScript file
// that draws nothing are handled by one notice; only a file that reads as
// text is offered to the text importer, and cancelling its encoding
// question handles the file (nothing added, nothing more asked).  0 handled (a stopped progress counts), -1 when none
// did (the caller shows AF1000), QXDR_ERR_NOMEM when the text importer
// ran out of memory (the caller shows MEM1000).
int ft_ImportFile(FILE* stream, const char* path);
// Each importer: 0 handled, -1 declined (the stream is back where it was);
// the text importer also QXDR_ERR_NOMEM, with the stream back and nothing
// added.
int ft_ImportPicture(FILE* stream, const char* path);
int ft_ImportEps(FILE* stream, const char* path);
int ft_ImportText(FILE* stream, const char* path);
int ft_ImportAsLink(FILE* stream, const char* path);

// The code of an encoding name (case ignored); 0 for an unknown name.
int ft_ImportEncodingCode(const char* name);
// The bytes decoded by an encoding code (codes outside 1-7 decode as
// 8-bit text); a kit string (glx_StringFree), null only when memory runs
// out.
GlxChar* ft_DecodeImportText(const unsigned char* bytes, size_t length, int code);
// 1 when each of the first `count` bytes from the stream's position is a
// letter, digit, punctuation or white space; the position is restored.
int ft_IsTextFile(FILE* stream, long count);
// 1 when the bytes read as text in one of the import encodings: no control
// bytes but white space and escape (the byte encodings and UTF-8), or
// UTF-16 units of text either way round.
int ft_ReadsAsText(const unsigned char* bytes, size_t length);
