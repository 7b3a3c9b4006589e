// txt_color.cpp - colour helpers: setting, comparing and coding colour
// values, the default palette of new style sheets and the one built-in
// palette of the default text attributes.
#include "text/txt_color.h"
#include "kit/glx.h"
#include "core/qxdr.h"
#include "core/style_qxdr.h"

// Sets, compares, resolves and codes colour values, and fills the default palette. An index colour
// stays a pointer and an entry number until pres_ColorToRGB follows it, so a change to a palette
// entry shows at the next resolution. An index without a palette goes through pres_UnnamedPalette,
// which depends on two pieces of shared state: the palette being drawn with and the registered
// source function. The coder writes or reads the kind before the components, and decoding rejects
// unknown kinds and indexes beyond the palette.
void pres_ColorSetRGB(ColorValue* c, int r, int g, int b) {
    c->kind = CLR_RGB;
    // The pointer and the bytes share storage. Clearing the pointer first leaves no remnant of an
    // old address in the part the four bytes do not cover.
    c->c.palette = nullptr;
    c->c.bytes[0] = 0;
    // Only the low eight bits are kept: 256 becomes 0 and -1 becomes 255, so callers pass 0 to
    // 255.
    c->c.bytes[1] = uint8_t(r);
    c->c.bytes[2] = uint8_t(g);
    c->c.bytes[3] = uint8_t(b);
}

void pres_ColorSetIndex(ColorValue* c, Palette* palette, int index) {
    c->kind = CLR_INDEX;
    c->c.palette = palette;
    c->index = uint8_t(index);
}

int pres_ColorEqual(const ColorValue* a, const ColorValue* b) {
    if (!a || !b) return 0;
    if (a->kind != b->kind) return 0;
    // Palettes are compared by address and entries by number, without resolving: two indexes that
    // give the same RGB through different palettes are unequal.
    if (a->kind == CLR_INDEX) return a->c.palette == b->c.palette && a->index == b->index;
    for (int i = 0; i < 4; i++)
        if (a->c.bytes[i] != b->c.bytes[i]) return 0;
    return 1;
}

namespace {
// A function rather than a stored palette, so the answer is fetched anew at each use; null until
// one is registered.
Palette* (*g_unnamed_palette)() = nullptr;
// Like the current drawing device, a property of the paint under way.
Palette* g_drawing_palette = nullptr;
}

void pres_SetUnnamedPaletteSource(Palette* (*fn)()) { g_unnamed_palette = fn; }

Palette* pres_SetDrawingPalette(Palette* palette) {
    Palette* before = g_drawing_palette;
    g_drawing_palette = palette;
    return before;
}

Palette* pres_DrawingPalette() { return g_drawing_palette; }

Palette* pres_UnnamedPalette() {
    if (g_drawing_palette) return g_drawing_palette;
    return g_unnamed_palette ? g_unnamed_palette() : nullptr;
}

int pres_ColorToRGB(const ColorValue* c, int* r, int* g, int* b) {
    // A palette entry may itself be an index, even one leading back to itself. The limit ends such
    // a loop with -1; the eighth pass must already find RGB. The outputs are written only on
    // success.
    for (int depth = 0; c && depth < 8; depth++) {
        if (c->kind == CLR_INDEX && !c->c.palette && c->index < PALETTE_COLOURS) {
            const Palette* p = pres_UnnamedPalette();
            if (!p) return -1;
            c = c->index < PALETTE_SCHEME ? &p->scheme[c->index] : &p->further[c->index - PALETTE_SCHEME];
            continue;
        }
        if (c->kind == CLR_RGB) {
            *r = c->c.bytes[1];
            *g = c->c.bytes[2];
            *b = c->c.bytes[3];
            return 0;
        }
        if (c->kind != CLR_INDEX || !c->c.palette || c->index >= PALETTE_COLOURS) return -1;
        const Palette* p = c->c.palette;
        // Entries 0 to 15 are scheme colours and the rest follow: index 20 reads further[4]. An
        // entry that is an index without a palette resolves through pres_UnnamedPalette on the
        // next pass, not through the palette holding it.
        c = c->index < PALETTE_SCHEME ? &p->scheme[c->index]
                                      : &p->further[c->index - PALETTE_SCHEME];
    }
    return -1;
}

int pres_QxdrColor(QxdrStream* s, ColorValue* c) {
    // The kind goes first because decoding needs it to choose which components follow.
    QXDR_TRY("pres_color", qxdr_enum(s, &c->kind));
    switch (c->kind) {
    case CLR_RGB:   QXDR_TRY("pres_color", qxdr_color_rgb(s, c->c.bytes)); break;
    case CLR_CMYK:  QXDR_TRY("pres_color", qxdr_color_cmyk(s, c->c.bytes)); break;
    case CLR_HSV:   QXDR_TRY("pres_color", qxdr_color_hsv(s, c->c.bytes)); break;
    case CLR_INDEX:
        QXDR_TRY("pres_color", qxdr_color_index(s, &c->c.palette, &c->index));
        // A damaged index would read past the palette's 48 entries.
        if (s->dir == QXDR_DECODE && c->index >= PALETTE_COLOURS)
            return KV_DAMAGE("qxdr", QXDR_ERR_TYPE);
        break;
    default:
        if (s->dir == QXDR_DECODE) return KV_DAMAGE("qxdr", QXDR_ERR_TYPE);
        break;
    }
    return 0;
}

static int pres_QxdrColorCoder(QxdrStream* s, void* v) {
    return pres_QxdrColor(s, static_cast<ColorValue*>(v));
}

// The colour records of paragraph attributes belong to their attributes:
// a back-reference (to another record's colour, or to a record of another
// kind) is damage.
int pres_QxdrColorRef(QxdrStream* s, ColorValue** c) {
    uint32_t before = s->next_id;
    QXDR_TRY("pres_color", qxdr_reference(s, reinterpret_cast<void**>(c), sizeof(ColorValue),
                                          pres_QxdrColorCoder));
    // An unchanged next_id with a non-null result means no new record was read, so the pointer
    // belongs to another owner. It is cleared before failing so that the caller does not keep it.
    if (s->dir == QXDR_DECODE && *c && s->next_id == before) {
        *c = nullptr;
        return KV_DAMAGE("qxdr", QXDR_ERR_RECORD_ID);
    }
    return 0;
}

void pres_DefaultPalette(Palette* p) {
    static const uint8_t scheme[16][3] = {
        {0, 0, 252},     {180, 180, 180}, {0, 0, 0},       {0, 0, 0},
        {0, 170, 108},   {0, 255, 0},     {255, 0, 0},     {0, 255, 216},
        {255, 106, 36},  {170, 127, 144}, {255, 191, 252}, {255, 191, 0},
        {255, 21, 72},   {85, 64, 216},   {255, 106, 252}, {255, 192, 108},
    };
    static const uint8_t further[32][3] = {
        {255, 0, 0},   {255, 127, 0}, {255, 170, 0}, {255, 210, 0}, {255, 255, 0},
        {210, 255, 0}, {170, 255, 0}, {0, 255, 0},   {0, 255, 170}, {0, 255, 255},
        {0, 170, 255}, {0, 0, 255},   {170, 0, 255}, {255, 0, 255}, {255, 0, 210},
        {255, 0, 127},
        {178, 0, 0},   {178, 90, 0},  {178, 120, 0}, {178, 150, 0}, {178, 178, 0},
        {150, 178, 0}, {120, 178, 0}, {0, 178, 0},   {0, 178, 120}, {0, 178, 178},
        {0, 120, 178}, {0, 0, 178},   {120, 0, 178}, {178, 0, 178}, {178, 0, 150},
        {178, 0, 90},
    };
    // Any earlier name is overwritten without being freed, so a record that owns one must release
    // it beforehand.
    p->name = nullptr;
    for (int i = 0; i < PALETTE_SCHEME; i++)
        pres_ColorSetRGB(&p->scheme[i], scheme[i][0], scheme[i][1], scheme[i][2]);
    for (int i = 0; i < PALETTE_FURTHER; i++)
        pres_ColorSetRGB(&p->further[i], further[i][0], further[i][1], further[i][2]);
}

// A static record: the built-in palette never fails to exist.
Palette* txt_BuiltinPalette() {
    static Palette p;
    static bool made = false;
    if (!made) {
        pres_DefaultPalette(&p);
        made = true;
    }
    return &p;
}
