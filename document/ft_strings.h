// ft_strings.h - standard strings to and from the kit's strings, for the
// file modules (document/ft_*.cpp).
#pragma once
#include <string>
#include "kit/glx_string.h"

// A kit copy of a standard string; null when memory runs out.
inline GlxChar* ft_KitCopy(const std::u16string& s) { return glx_StringTryCreate(s.data(), s.size()); }

// The standard string of a kit string, which it frees (empty for null).
inline std::u16string ft_TakeKit(GlxChar* s) {
    std::u16string r = s ? std::u16string(s) : std::u16string();
    glx_StringFree(s);
    return r;
}
