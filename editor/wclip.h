// wclip.h - the bridge between the editor's transfer files and the host
// clipboard: the private transfer file, the private clipboard format that
// names it, plain text, and pictures other programs put on the clipboard.
//
// Writers call wclip_WriteBegin, write the file, then wclip_WriteEnd (or
// wclip_PutTransferFileName and text, then wclip_End).  Between a Begin
// and its End the formats put are collected; wclip_End publishes them all
// at once, replacing what the clipboard held.
//
// The transfer file lives in a directory of the user's own (mode 0700,
// owned by the user, never a link), made once per process with an
// unpredictable name and mode 0600.  A private format read from the
// clipboard is honoured only when it names a regular file of ours in that
// directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kit/glx_string.h"

struct pmap;

// The private clipboard format's name.
extern const char* const WCLIP_PRIVATE_FORMAT;   // "ZEB_Kavalerion_Tempfile"

// The transfer file's path, made on first use; null when the private
// directory or the file cannot be made safely.
const char* wclip_TransferFileName();
// The directory transfer files live in (made on first use), or null.
const char* wclip_PrivateDirectory();
FILE* wclip_WriteBegin();
int wclip_PutTransferFileName();
int wclip_WriteEnd(FILE* file);
FILE* wclip_ReadBegin();
int wclip_End(FILE* file);

// Text on the open clipboard: native (UTF-8) bytes and 16-bit text; the
// last one given wins as the text other programs read.
int wclip_PutText(const char* text, size_t length, const GlxChar* wide, size_t count);
int wclip_PutKitString(const GlxChar* string, int force);
// The clipboard's text as a new kit string handed to the callback (which
// owns it); -1 when there is none.
int wclip_GetKitString(void (*callback)(void* data, GlxChar* string), void* data);

// A 24-bit picture on the open clipboard (written as "image/bmp").
int wclip_PutImage(const pmap* image);
// A picture of the clipboard, decoded, handed to the callback (null when
// the picture is refused); 0 when the callback was called, -1 otherwise.
int wclip_GetImage(void (*callback)(void* data, pmap* image), void* data);
// A device-independent bitmap (40-byte or larger header, colour table,
// pixels) of `size` bytes as a new 24-bit pmap; null when refused (planar,
// compressed, bit fields, unsupported depth, or sizes that the data does
// not hold).
pmap* wclip_DibToPmap(const uint8_t* dib, size_t size);
// The same for a BMP file (a 14-byte file header before the bitmap).
pmap* wclip_BmpToPmap(const uint8_t* bmp, size_t size);
