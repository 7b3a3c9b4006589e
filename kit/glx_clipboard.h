// glx_clipboard.h - the host clipboard: text and private formats.
//
// Private formats are named by the program ("ZEB_Kavalerion_Tempfile")
// and travel as the MIME type "application/x-kv-<name>" holding bytes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "kit/glx_string.h"

void     glx_ClipboardSetText(const GlxChar* text);
GlxChar* glx_ClipboardGetText();                  // new string, null when no text
bool     glx_ClipboardHasText();
// The host's selection (X's primary selection: the text last selected in
// any program, pasted with the middle button).  Null when there is none or
// the host has no such selection; setting it on such a host does nothing.
GlxChar* glx_SelectionGetText();                  // new string, null when no text
void     glx_SelectionSetText(const GlxChar* text);
bool     glx_SelectionSupported();
void     glx_ClipboardSetPrivate(const char* format, const void* data, size_t size);
bool     glx_ClipboardHasPrivate(const char* format);
// The bytes of a private format; false when absent.
bool     glx_ClipboardGetPrivate(const char* format, std::string* out);
void     glx_ClipboardClear();
std::string glx_ClipboardMimeOf(const char* format);   // "application/x-kv-<format>"

// Several formats published at once, replacing what the clipboard held:
// "text/plain" as text (UTF-8 bytes), any other MIME type as its bytes.
struct GlxClipFormat {
    std::string mime;
    std::string data;
};
void glx_ClipboardSetFormats(const std::vector<GlxClipFormat>& formats);
// The bytes of one MIME type on the clipboard; false when absent.
bool glx_ClipboardGetMime(const char* mime, std::string* out);
// A picture on the clipboard as the bytes of a BMP file: the "image/bmp"
// data as another program put it (unchecked), else any other picture the
// host can read, written as BMP.  false when there is no picture.
bool glx_ClipboardGetImageBmp(std::string* out);
