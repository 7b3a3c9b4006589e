// style_qxdr.h - coders of style records, colour-value components and
// growable arrays.
//
// Style and StyleSheet are the presentation model's records; the model
// registers a hook table that gives these coders the fields and the coders
// of its own records (palette, attributes, page layout, print settings,
// bullet sets).  Without it the style coders return QXDR_ERR_NO_HOOK.
// Failures are traced with the source name "style_qxdr".
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/qxdr.h"
#include "core/array.h"
#include "core/ll2.h"

struct Style;
struct StyleSheet;
struct Palette;

struct StyleQxdrHooks {
    size_t style_size;          // bytes of a Style (decode allocates it zeroed)
    size_t sheet_size;          // bytes of a StyleSheet
    size_t bullet_set_size;     // bytes of a bullet-set record
    StyleSheet** (*style_sheet)(Style* style);   // address of the style's sheet field
    Ll2List**    (*style_sets)(Style* style);    // address of its bullet-set list field
    // The glyphs of one bullet set, after its code 37 (all directions).
    int (*bullet_set_body)(QxdrStream* s, void* bullet_set);
    // The sheet's palette, paragraph attributes (shared), character
    // attributes (shared), page layout and print settings (all directions).
    int (*palette)(QxdrStream* s, StyleSheet* sheet);
    int (*para_attrs)(QxdrStream* s, StyleSheet* sheet);
    int (*char_attrs)(QxdrStream* s, StyleSheet* sheet);
    int (*page_layout)(QxdrStream* s, StyleSheet* sheet);
    // Decode also clears the print settings' run-time fields.
    int (*print_settings)(QxdrStream* s, StyleSheet* sheet);
    // Files of 0.9.70 or older: give the sheet copies of the default
    // character and paragraph attributes; 0 or negative.
    int (*default_attrs)(StyleSheet* sheet);
};
static_assert(sizeof(StyleQxdrHooks) == 12 * sizeof(void*), "style hook slots");
void style_qxdr_set_hooks(const StyleQxdrHooks* hooks);   // null clears
const StyleQxdrHooks* style_qxdr_hooks();

int qxdr_style_ref(QxdrStream* s, Style** pp);
int qxdr_style(QxdrStream* s, Style* style);
int qxdr_style_entry(QxdrStream* s, void* bullet_set);
int qxdr_stylesheet(QxdrStream* s, StyleSheet* sheet);
int qxdr_stylesheet_ref(QxdrStream* s, StyleSheet** pp);

// Colour-value components (after the caller coded the kind).
int qxdr_color_rgb(QxdrStream* s, uint8_t* comps4);     // bytes 1..3: red, green, blue
int qxdr_color_cmyk(QxdrStream* s, uint8_t* comps4);    // four bytes in storage order
int qxdr_color_hsv(QxdrStream* s, uint8_t* comps4);     // hue (bytes 0-1, low first) as 16 bits, then 2 bytes
// The index as one byte; decode sets *palette to the stream's palette and
// refuses an index of 48 or more (a palette holds 48 colours).
int qxdr_color_index(QxdrStream* s, Palette** palette, uint8_t* index);

// Element coders receive the element's address inside the array.  The
// element size is the caller's (the size of the element type its coder
// reads and writes): decoding never takes it from the file, and refuses a
// file whose element size differs (-41) or a call without it (-3).
int qxdr_grow_array(QxdrStream* s, GrowArray** ap, QxdrCoder elem, uint32_t elem_size = 0);
int qxdr_int_copy(QxdrStream* s, int32_t* v);
