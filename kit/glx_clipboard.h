// glx_clipboard.h - the host clipboard: text and private formats.
//
// Private formats are named by the program ("ZEB_Kavalerion_Tempfile")
// and travel as the MIME type "application/x-kv-<name>" holding bytes.
#pragma once
#include <cstddef>
#include <string>
#include "kit/glx_string.h"

void     glx_ClipboardSetText(const GlxChar* text);
GlxChar* glx_ClipboardGetText();                  // new string, null when no text
bool     glx_ClipboardHasText();
void     glx_ClipboardSetPrivate(const char* format, const void* data, size_t size);
bool     glx_ClipboardHasPrivate(const char* format);
// The bytes of a private format; false when absent.
bool     glx_ClipboardGetPrivate(const char* format, std::string* out);
void     glx_ClipboardClear();
std::string glx_ClipboardMimeOf(const char* format);   // "application/x-kv-<format>"
