// shown.h - text from outside (a file's name, a server's realm, a link, an
// error text, a program's words) made honest to show in a question or a
// prompt: every character that would hide, reorder or break the text on
// the screen is shown as an escape instead.
//
// Escaped: C0 and C1 controls and DEL ("\t", "\n", "\r", else "\xHH"), and
// as "\u{XXXX}" the line and paragraph separators, direction marks,
// embeddings, overrides and isolates, zero-width and other invisible
// format characters (soft hyphen, word joiner, invisible operators, the
// byte-order mark, interlinear annotation marks), variation selectors,
// the combining grapheme joiner, fillers that draw as blanks (Hangul
// fillers, the Mongolian vowel separator, Khmer inherent vowels), tag
// characters, noncharacters and surrogates.  A byte that is not part of
// well-formed UTF-8 shows as "\xHH".  Everything else stays as it is.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Whether a code point is shown as an escape.
bool util_ShownEscapes(uint32_t cp);
// UTF-8 in, UTF-8 out.
std::string util_ShownUtf8(std::string_view text);
