// res_text.h - the text form of resource files (docs/resource-format.md):
// compiling text into a resource tree and listing a tree as text.
//
// The compiler and the lister are each other's inverse: listing a file and
// compiling the listing gives a file with the same tree.
#pragma once
#include <string>
#include "resource/res.h"

// Compiles `text` into the dictionary `root` (the children of the root are
// the file's entries).  `source_name` names the text in messages and
// `base_dir` is where bytes(file "...") and image(file "...") look (null:
// the current directory).  On an error answers false with
// "name:line:column: message" in *error; what was written so far stays.
bool res_text_compile(const std::string& text, ResourceId root, const char* source_name,
                      const char* base_dir, std::string* error);

// Lists the children of a dictionary as text (one entry per line, nested
// values indented).
std::string res_text_list(ResourceId dict);
