// style_qxdr.cpp - coders of styles and style sheets, colour-value
// components and growable arrays.
//
// Wire forms:
//   style:       code 40; the style sheet (shared record); the list of
//                bullet sets (qxdr_list of shared records: code 37 and the
//                set's glyphs through the model's bullet-set coder).
//   style sheet: u_int version word (not in the free direction); code 39;
//                palette; paragraph and character attributes (both shared,
//                absent in files of 0.9.70 or older); page layout; print
//                settings.
//   RGB: red, green, blue bytes; CMYK: four bytes in storage order; HSV:
//   u_short hue, saturation and value bytes; index: one byte.
//   growable array: bool seen; seen: id; new: u_int count, u_int element
//   size, the elements.
#include "core/style_qxdr.h"
#include <cstring>
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_container.h"
#include "core/qxdr_internal.h"

// Codes styles, style sheets, colour components and growable arrays, with one function per record
// serving encode, decode and free. The fields and sizes of the model's records come from a hook
// table, which has to be registered before a style is coded. Styles, sheets and bullet sets are
// shared through qxdr_reference, while growable arrays handle their ids and back-references
// themselves. The order of the coder calls is the file format, so moving a call changes what is
// written and read.
#define FAIL(st) KV_DAMAGE_IN("qxdr", "style_qxdr", (st))
#define TRY(expr) QXDR_TRY_IN("style_qxdr", (expr))

// The table is kept by value, so the caller's own may go after registration; g_hooks points here,
// or is null while nothing is registered.
static StyleQxdrHooks g_hooks_copy;
static const StyleQxdrHooks* g_hooks = nullptr;

void style_qxdr_set_hooks(const StyleQxdrHooks* hooks) {
    if (hooks) {
        g_hooks_copy = *hooks;
        g_hooks = &g_hooks_copy;
    } else {
        g_hooks = nullptr;
    }
}

const StyleQxdrHooks* style_qxdr_hooks() { return g_hooks; }

// ---- styles ---------------------------------------------------------------------------
int qxdr_style_entry(QxdrStream* s, void* bullet_set) {
    TRY(qxdr_type_code(s, QXDR_TC_STYLE_ENTRY));
    // The set's glyphs are saved with it, so that a style read back has
    // the bullet marks it was written with.
    if (!g_hooks || !g_hooks->bullet_set_body) {
        // Freeing without a model is no failure, so a cleanup can go on; encode and decode report
        // the missing hook.
        if (s->dir == QXDR_FREE) return 0;
        return FAIL(QXDR_ERR_NO_HOOK);
    }
    TRY(g_hooks->bullet_set_body(s, bullet_set));
    return 0;
}

static int entry_coder(QxdrStream* s, void* set) { return qxdr_style_entry(s, set); }

// The list's elements are pointers, so the coder gets the address of one. g_hooks is not tested
// here because qxdr_style has done so before it codes the list.
static int bullet_set_slot(QxdrStream* s, void* slot) {
    return qxdr_reference(s, (void**)slot, g_hooks->bullet_set_size, entry_coder);
}

int qxdr_stylesheet(QxdrStream* s, StyleSheet* sheet) {
    if (!g_hooks) return FAIL(QXDR_ERR_NO_HOOK);
    if (s->dir != QXDR_FREE) {
        // Encode writes this value; decode replaces it with the file's, and s->version then
        // decides below whether the attributes are expected.
        uint32_t v = QXDR_VERSION_CURRENT;
        TRY(qxdr_u_int(s, &v));
        s->version = v;
        // One word holds all three parts: 0x01020003 prints as major 1, minor 2, daily 3.
        dbg_print("version of Major = %d, Minor = %d, Daily = %d for prsh\n", (int)(v >> 24),
                  (int)((v >> 16) & 0xFF), (int)(v & 0xFFFF));
    }
    TRY(qxdr_type_code(s, QXDR_TC_STYLESHEET));
    // Tested together before the first field, so a missing hook cannot leave a sheet with only
    // some of its parts coded.
    if (!g_hooks->palette || !g_hooks->para_attrs || !g_hooks->char_attrs || !g_hooks->page_layout ||
        !g_hooks->print_settings)
        return FAIL(QXDR_ERR_NO_HOOK);
    TRY(g_hooks->palette(s, sheet));
    // Only decode takes this branch. Free goes through the attribute coders whatever the version,
    // so copies of the defaults are released like attributes that were read.
    if (s->dir == QXDR_DECODE && s->version <= QXDR_VERSION_0_9_70) {
        // Not in files this old: the sheet gets copies of the defaults.
        if (!g_hooks->default_attrs) return FAIL(QXDR_ERR_NO_HOOK);
        TRY(g_hooks->default_attrs(sheet));
    } else {
        TRY(g_hooks->para_attrs(s, sheet));
        TRY(g_hooks->char_attrs(s, sheet));
    }
    TRY(g_hooks->page_layout(s, sheet));
    TRY(g_hooks->print_settings(s, sheet));
    return 0;
}

static int sheet_coder(QxdrStream* s, void* sheet) { return qxdr_stylesheet(s, (StyleSheet*)sheet); }

int qxdr_stylesheet_ref(QxdrStream* s, StyleSheet** pp) {
    if (!g_hooks) return FAIL(QXDR_ERR_NO_HOOK);
    // The size comes from the model because StyleSheet is only declared here, not defined.
    return qxdr_reference(s, (void**)pp, g_hooks->sheet_size, sheet_coder);
}

int qxdr_style(QxdrStream* s, Style* style) {
    // Both accessors give the address of a field inside the style, so that decode can store the
    // pointers it reads there.
    if (!g_hooks || !g_hooks->style_sheet || !g_hooks->style_sets) return FAIL(QXDR_ERR_NO_HOOK);
    TRY(qxdr_type_code(s, QXDR_TC_STYLE));
    TRY(qxdr_stylesheet_ref(s, g_hooks->style_sheet(style)));
    TRY(qxdr_list(s, g_hooks->style_sets(style), bullet_set_slot));
    return 0;
}

static int style_coder(QxdrStream* s, void* style) { return qxdr_style(s, (Style*)style); }

int qxdr_style_ref(QxdrStream* s, Style** pp) {
    if (!g_hooks) return FAIL(QXDR_ERR_NO_HOOK);
    return qxdr_reference(s, (void**)pp, g_hooks->style_size, style_coder);
}

// ---- colour components -------------------------------------------------------------------
int qxdr_color_rgb(QxdrStream* s, uint8_t* c) {
    // Byte 0 is not coded, so decode leaves in it what the caller had.
    for (int i = 1; i <= 3; ++i) TRY(qxdr_u_char(s, &c[i]));
    return 0;
}

int qxdr_color_cmyk(QxdrStream* s, uint8_t* c) {
    for (int i = 0; i < 4; ++i) TRY(qxdr_u_char(s, &c[i]));
    return 0;
}

int qxdr_color_hsv(QxdrStream* s, uint8_t* c) {
    // Put together by shifts, so the host's byte order does not matter: bytes 0x2C, 0x01 make
    // 0x012C, a hue value of 300, and decode splits it the same way.
    uint16_t hue = (uint16_t)(c[0] | c[1] << 8);
    TRY(qxdr_u_short(s, &hue));
    if (s->dir == QXDR_DECODE) {
        c[0] = (uint8_t)(hue & 0xFF);
        c[1] = (uint8_t)(hue >> 8);
    }
    TRY(qxdr_u_char(s, &c[2]));
    TRY(qxdr_u_char(s, &c[3]));
    return 0;
}

int qxdr_color_index(QxdrStream* s, Palette** palette, uint8_t* index) {
    TRY(qxdr_u_char(s, index));
    if (s->dir == QXDR_DECODE) {
        // 47 is the highest index accepted; on refusal *palette keeps its old value.
        if (*index >= 48) return FAIL(QXDR_ERR_IO);
        *palette = s->palette;
    }
    return 0;
}

// ---- growable arrays ------------------------------------------------------------------------
int qxdr_int_copy(QxdrStream* s, int32_t* v) {
    int32_t t = *v;
    int r = qxdr_int(s, &t);
    if (r == 0 && s->dir == QXDR_DECODE) *v = t;
    return r;
}

static int code_array_elements(QxdrStream* s, GrowArray* a, QxdrCoder elem) {
    if (!a->start) return 0;
    // Only whole elements are coded: with 20 bytes of data and an element size of 8, those at
    // offsets 0 and 8 are, and the last 4 bytes are left out.
    for (char* p = a->start; p + a->elem_size <= a->data_end; p += a->elem_size) {
        int r = elem(s, p);
        if (r) return r;
    }
    return 0;
}

int qxdr_grow_array(QxdrStream* s, GrowArray** ap, QxdrCoder elem, uint32_t elem_size) {
    // The coder's address serves as the array's kind, so that a back-reference read with another
    // element coder is not taken for this array.
    const void* kind = (const void*)elem;
    int32_t seen;
    uint32_t id;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *ap;
        // An array written before goes out as its id alone, so its owners share one array again
        // after reading.
        if (qxdr_lookup_kind(s, &p, &id, nullptr, nullptr, 0) == 0) {
            seen = 1;
            TRY(qxdr_bool(s, &seen));
            TRY(qxdr_u_int(s, &id));
            return 0;
        }
        GrowArray* a = *ap;
        seen = 0;
        uint32_t n = array_count(a);
        int32_t size = (int32_t)a->elem_size;
        TRY(qxdr_bool(s, &seen));
        TRY(qxdr_u_int(s, &n));
        TRY(qxdr_int_copy(s, &size));
        // Registered before its elements, as in decode, so that ids are given in the same order on
        // both sides.
        TRY(qxdr_register_kind(s, a, n, kind, QXDR_FORM_GROW));
        TRY(code_array_elements(s, a, elem));
        return 0;
    }
    case QXDR_DECODE: {
        TRY(qxdr_bool(s, &seen));
        if (seen) {
            TRY(qxdr_u_int(s, &id));
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, kind, QXDR_FORM_GROW) != 0)
                return FAIL(QXDR_ERR_GROWARRAY_ID);
            // A call without an element size can still read a back-reference; only a new array
            // needs the size.
            if (obj && elem_size && ((GrowArray*)obj)->elem_size != elem_size) return FAIL(QXDR_ERR_TYPE);
            *ap = (GrowArray*)obj;
            return 0;
        }
        uint32_t n;
        int32_t size = 0;
        TRY(qxdr_u_int(s, &n));
        TRY(qxdr_int_copy(s, &size));
        if (elem_size == 0) {
            dbg_trace("qxdr_grow_array: the caller gives no element size; decoding refused\n");
            return FAIL(QXDR_ERR_BOUND);
        }
        if ((uint32_t)size != elem_size) return FAIL(QXDR_ERR_TYPE);
        // Multiplied in 64 bits: a count of 0x40000001 with size 4 would wrap to 4 in 32 bits and
        // pass.
        if ((uint64_t)n * elem_size > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
        GrowArray* a = array_create(n, elem_size);
        if (!a) return FAIL(QXDR_ERR_NOMEM);
        void* buf = glx_MemTryAllocZeroed(elem_size);
        if (!buf) {
            array_destroy(a);
            return FAIL(QXDR_ERR_NOMEM);
        }
        // Taken before the array is registered, so the cleanup floor takes in the array as well as
        // what its elements register.
        const uint32_t first_id = s->next_id;
        if (qxdr_register_new(s, a, n, kind, QXDR_FORM_GROW) != 0) {
            glx_MemFree(buf);
            array_destroy(a);
            return FAIL(QXDR_ERR_NOMEM);
        }
        *ap = a;
        r = 0;
        for (uint32_t i = 0; i < n && r == 0; ++i) {
            // The last element's bytes are still here, and its pointers now belong to the array;
            // the coder must not meet them.
            memset(buf, 0, elem_size);
            qxdr_set_building(s, a, 1);
            r = elem(s, buf);
            qxdr_set_building(s, a, 0);
            if (r == 0 && array_append(a, buf) != 0) {
                // This element was read but is not in the array, so the cleanup below would not
                // reach it. Its own coder frees it, with the direction switched for that one call.
                QxdrCleanupFloor floor(s, first_id);
                int32_t dir = s->dir;
                s->dir = QXDR_FREE;
                elem(s, buf);
                s->dir = dir;
                r = QXDR_ERR_NOMEM;
            }
        }
        glx_MemFree(buf);
        if (r) {
            // The elements appended so far are released by this same function in the free
            // direction. *ap is cleared afterwards in any case, since the free pass may skip the
            // array and leave it set.
            QxdrCleanupFloor floor(s, first_id);
            int32_t dir = s->dir;
            s->dir = QXDR_FREE;
            qxdr_grow_array(s, ap, elem, elem_size);
            s->dir = dir;
            *ap = nullptr;
            return FAIL(r);
        }
        return 0;
    }
    default: {
        GrowArray* a = *ap;
        if (qxdr_skip_free(s, a)) return 0;
        // Marked before its elements are freed, so that an element leading back to this array
        // finds it already marked.
        TRY(qxdr_mark_freed(s, a));
        uint32_t count = s->count;
        r = code_array_elements(s, a, elem);
        // Put back before r is tested, so a failing element leaves the count restored too.
        s->count = count;
        if (r) return FAIL(r);
        array_destroy(a);
        *ap = nullptr;
        return 0;
    }
    }
}
