// ve_color_swatch.cpp - the colour swatch item class, the colour chooser
// and palettes of colour cells.
#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_kitcolor.h"
#include "editor/ve_color.h"
#include "editor/ve_notebook.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_font.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window_owner.h"

namespace {

// ---- palettes of colour cells ---------------------------------------------------------------------
struct PaletteCells {
    // Identifies the entry by address, so attr_PaletteForget has to run before the item's memory
    // can be used for another palette.
    GlxDialogItem* palette;
    // Runs parallel to has, one element per cell in row order. Where has is 0 the colour is left
    // over and must not be read.
    std::vector<ColorValue> colors;
    std::vector<char> has;
};
// A list rather than a vector, so that a PaletteCells pointer stays valid while entries for other
// palettes are added.
std::list<PaletteCells> g_cells;

// Lookups pass make as false and get null for a palette never filled; attr_PaletteFill passes
// true. A null palette never gets an entry.
PaletteCells* cells_of(const GlxDialogItem* pal, bool make) {
    for (PaletteCells& c : g_cells)
        if (c.palette == pal) return &c;
    if (!make || !pal) return nullptr;
    g_cells.push_back(PaletteCells{const_cast<GlxDialogItem*>(pal), {}, {}});
    PaletteCells* c = &g_cells.back();
    // The size is fixed when the entry is made. If the palette's rows or columns grow later, the
    // new cells have no colour until the entry is forgotten and made again.
    size_t n = size_t(std::max(0, attr_PaletteCellCount(pal)));
    c->colors.assign(n, ColorValue{});
    c->has.assign(n, 0);
    return c;
}

// Packs red, green and blue from the high byte down: 255, 128, 0 gives 0xFF0000 + 0x8000 =
// 0xFF8000. Null gives white, 0xFFFFFF.
uint32_t rgb_word(const ColorValue* c) {
    uint8_t r = 255, g = 255, b = 255;
    if (c) clr_ToRGB(c, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// What a cell shows: its colour, or for no colour the ground of the
// colour page's style palette (white before that page exists), so that
// an empty cell looks empty.
uint32_t cell_word(const ColorValue* c) {
    if (c) return rgb_word(c);
    GlxDialogItem* style = attr_ColorPageStylePalette();
    return style ? glx_ColorToRGB24(glx_ItemGetColor(style, GLX_ITEM_COLOR_BACKGROUND)) & 0xFFFFFFu : rgb_word(nullptr);
}

// Takes 4 pixels off each cell and never goes below 4. A palette 100 wide with 8 columns gives 100
// / 8 - 4 = 8; one 40 wide gives 5 - 4 = 1, raised to 4. The lower bound of 1 for rows and columns
// prevents a division by zero.
void cell_size(const GlxDialogItem* pal, int* w, int* h) {
    int cols = std::max(1, glx_PaletteColumns(pal)), rows = std::max(1, glx_PaletteRows(pal));
    *w = std::max(4, pal->rect.w / cols - 4);
    *h = std::max(4, pal->rect.h / rows - 4);
}

// ---- the swatch class -------------------------------------------------------------------------------
GlxClass* g_swatch_class = nullptr;
// The count is kept beside the swatch, matched by address, and swatch_destroy removes it;
// otherwise a new swatch at the same address would start with an old count.
struct SwatchExtra {
    ColorSwatch* swatch;
    int redraws;
};
std::vector<SwatchExtra> g_swatch_redraws;
std::vector<ColorSwatch*> g_swatches;   // every swatch alive

// Makes an entry at 0 on the first question, even from attr_SwatchRedraws. The reference points
// into a vector and is good only until another swatch is added.
int& redraw_count(const ColorSwatch* s) {
    for (SwatchExtra& e : g_swatch_redraws)
        if (e.swatch == s) return e.redraws;
    g_swatch_redraws.push_back(SwatchExtra{const_cast<ColorSwatch*>(s), 0});
    return g_swatch_redraws.back().redraws;
}

void swatch_redraw(ColorSwatch* s) {
    // An inactive swatch keeps its new colour or pressed state but is neither counted nor
    // invalidated.
    if (!glx_DialogItemIsActive(&s->item)) return;
    redraw_count(s)++;
    glx_ItemInvalidate(&s->item);
}

void swatch_init(GlxObject* o) {
    if (auto f = glx_ClassMethod<GLX_M_INIT>(glx_DialogItemClass)) f(o);
    auto* s = reinterpret_cast<ColorSwatch*>(o);
    s->color = nullptr;
    s->pressed = 0;
    s->on_color = nullptr;
    s->data = nullptr;
    // Entered here so that colors_gone can reach the swatch's colour when a palette goes away.
    g_swatches.push_back(s);
}
// The swatch owns its colour and frees it here. It must leave both vectors before the base class
// finishes, or colors_gone would later follow a pointer to a destroyed swatch.
void swatch_destroy(GlxObject* o) {
    auto* s = reinterpret_cast<ColorSwatch*>(o);
    glx_MemFree(s->color);
    s->color = nullptr;
    g_swatches.erase(std::remove(g_swatches.begin(), g_swatches.end(), s), g_swatches.end());
    g_swatch_redraws.erase(std::remove_if(g_swatch_redraws.begin(), g_swatch_redraws.end(),
                                          [s](const SwatchExtra& e) { return e.swatch == s; }),
                           g_swatch_redraws.end());
    if (auto f = glx_ClassMethod<GLX_M_DESTROY>(glx_DialogItemClass)) f(o);
}
void swatch_copy_init(GlxObject* src, GlxObject* dst) {
    if (auto f = glx_ClassMethod<GLX_M_COPY_INIT>(glx_DialogItemClass)) f(src, dst);
    auto* d = reinterpret_cast<ColorSwatch*>(dst);
    // Cleared first, so that attr_SwatchSetColor allocates a colour of the copy's own. Each swatch
    // frees its colour on destruction, so two must not share one.
    d->color = nullptr;
    d->pressed = 0;
    attr_SwatchSetColor(d, reinterpret_cast<ColorSwatch*>(src)->color);
}
void swatch_load(GlxObject* o, GlxResId res) {
    if (auto f = glx_ClassMethod<GLX_M_LOAD_INIT>(glx_DialogItemClass)) f(o, res);
    auto* s = reinterpret_cast<ColorSwatch*>(o);
    s->color = nullptr;
    s->pressed = 0;
}

const GlxFont* swatch_font() {
    // Looked up once and kept. If the font is not found the pointer stays null, and swatch_draw
    // leaves the letter out.
    static const GlxFont* f = glx_FontFindNative("size:12");
    return f;
}

void swatch_draw(GlxDialogItem* item) {
    auto* s = reinterpret_cast<ColorSwatch*>(item);
    glx_StateSave();
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    GlxColor* fill = s->color ? dev_ColorSpec(s->color) : nullptr;
    // White stands in both for a swatch without a colour and for a colour that could not be
    // converted. Only fill is freed at the end; the white belongs to the kit.
    const GlxColor* use = fill ? fill : glx_ColorWhite();
    if (item->flags & GLX_ITEM_BORDER) {
        const GlxColor* light = glx_ItemGetColor(item, GLX_ITEM_COLOR_LIGHT);
        const GlxColor* shadow = glx_ItemGetColor(item, GLX_ITEM_COLOR_SHADOW);
        // Swapping the light and shadow edges makes the border look pushed in while the button is
        // held.
        if (s->pressed) std::swap(light, shadow);
        glx_ItemDrawBorder(&r, light, shadow, use);
    } else {
        glx_StateSetColor(use);
        glx_DrawFillRect(r.x, r.y, r.w, r.h);
    }
    if (!s->color && swatch_font()) {
        // No colour: a centred "N".
        static const GlxChar kN[2] = {'N', 0};
        const GlxFont* f = swatch_font();
        glx_StateSetFont(f);
        glx_StateSetColor(glx_ItemGetColor(item, GLX_ITEM_COLOR_FOREGROUND));
        // The width comes in units of 1/65536. A result of 524288 is 8.0, and in a swatch 24 wide
        // the letter then starts (24 - 8) / 2 = 8 from the left edge.
        double w = double(glx_FontStringWidth(f, kN, 1)) / 65536.0;
        glx_DrawMoveTo(r.x + (r.w - w) / 2.0, r.y + r.h / 2.0 - 4.0);
        glx_DrawShowText(kN, 1);
    }
    if (fill) glx_ColorFree(fill);
    glx_StateRestore();
}

// Pressing changes only the look; the request for a colour waits for swatch_up.
int swatch_down(GlxDialogItem* item, GlxInputEvent*) {
    attr_SwatchSetPressed(reinterpret_cast<ColorSwatch*>(item), 1);
    return 1;
}
int swatch_up(GlxDialogItem* item, GlxInputEvent*) {
    auto* s = reinterpret_cast<ColorSwatch*>(item);
    attr_SwatchSetPressed(s, 0);
    // Sends the same event as attr_ChooserRequestSwatch. request_event answers it by opening the
    // chooser for this swatch, and the picked colour comes back through chooser_pick.
    EventRecord e{};
    e.category = 21;
    e.subject = s;
    evt_broadcast(&e);
    return 1;
}

// ---- the chooser --------------------------------------------------------------------------------------
ColorValue g_basic[8];
// One chooser serves all requests. chooser_open sets swatch and fn afresh on each opening, one of
// them normally null, so a pick goes to the latest requester and not to an earlier one.
struct Chooser {
    GlxDialog* dialog = nullptr;
    GlxDialogItem* style = nullptr;
    GlxDialogItem* custom = nullptr;
    GlxDialogItem* quick = nullptr;
    GlxDialogItem* none = nullptr;
    // The palette whose entries fill the style and custom cells. chooser_gone clears it when that
    // palette goes away, so it is not read afterwards.
    Palette* shown = nullptr;
    ColorSwatch* swatch = nullptr;      // the requesting swatch, or null
    ChooserPickFn fn = nullptr;         // a callback request's
    EventHandler model[3] = {};
    bool registered = false;
};
Chooser g_ch;
EventHandler g_requests[2];
bool g_requests_registered = false;

// Without force, showing the same palette again does nothing; force is for a palette whose
// contents changed behind the same address. Before the dialog exists nothing is recorded, and
// chooser_build fills the cells itself. A null palette is recorded, but the cells keep their last
// colours.
void show_palette(Palette* pal, bool force) {
    if (!g_ch.dialog || (!force && pal == g_ch.shown)) return;
    g_ch.shown = pal;
    if (!pal) return;
    attr_PaletteFill(g_ch.custom, nullptr, pal->further, nullptr);
    attr_PaletteFill(g_ch.style, nullptr, pal->scheme, pal);
    if (g_ch.custom) glx_ItemInvalidate(g_ch.custom);
    if (g_ch.style) glx_ItemInvalidate(g_ch.style);
}

Palette* palette_of(Presentation* p) { return p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr; }

// A switch of presentation is compared by palette address. The other two events mean changed
// colours in the palette, so its cells are refilled by force.
int chooser_model_event(EventRecord* e) {
    if (e->code == PRES_EVT_CURRENT_PRES) show_palette(palette_of(static_cast<Presentation*>(e->context)), false);
    else show_palette(g_ch.shown ? g_ch.shown : palette_of(pres_Current()), true);
    return 1;
}

void chooser_gone(const AttrGone* g) {
    if (g_ch.shown && attr_GoneHitsPalette(g, g_ch.shown)) g_ch.shown = nullptr;
}

// Colours of cells and swatches that name the entries of a palette going away.
void colors_gone(const AttrGone* g) {
    // Without a presentation in the notice there is no palette whose entries could be named here.
    if (!g->pres) return;
    for (PaletteCells& c : g_cells)
        for (size_t i = 0; i < c.colors.size(); i++)
            if (c.has[i]) attr_ColorDetach(&c.colors[i], g);
    for (ColorSwatch* s : g_swatches) attr_ColorDetach(s->color, g);
}

void chooser_pick(GlxTag, GlxDialogItem* palette, void* data) {
    if (!palette) return;
    int i = attr_PaletteSelectedIndex(palette);
    // Null for no selection and for a cell without a colour. The cells of the "none" palette were
    // filled from null colours, so a pick there arrives here as no colour.
    const ColorValue* c = i >= 0 ? attr_PaletteCellColor(palette, i) : nullptr;
    // The copy and the locals below are taken before anything is delivered: a receiver may change
    // the palettes or ask for another colour, which would overwrite the cell or g_ch.
    ColorValue copy{};
    if (c) copy = *c;
    glx_PaletteClearSelection(palette);
    ChooserPickFn fn = g_ch.fn;
    ColorSwatch* sw = g_ch.swatch;
    // The kit passes no input event with a palette's command.
    GlxInputEvent* ev = nullptr;
    (void)data;
    // The swatch stores the colour first and then notifies, so its callback and command already
    // see the new value. A callback request gets the colour directly, null meaning none.
    if (sw) {
        attr_SwatchSetColor(sw, c ? &copy : nullptr);
        attr_SwatchNotify(sw, ev);
    } else if (fn) {
        fn(c ? &copy : nullptr, ev);
    }
    // Closed once the pick is delivered (a notice the pick brings up shows
    // over the chooser it came from).
    if (g_ch.dialog && glx_WindowIsOpen(&g_ch.dialog->window)) glx_DialogClose(g_ch.dialog);
}

void chooser_shutdown(void*) {
    // Events stop before the dialog is destroyed, and the cell entries are forgotten while the
    // palette pointers still belong to live items.
    if (g_ch.registered) evt_unregister(g_ch.model, 3);
    g_ch.registered = false;
    for (GlxDialogItem* p : {g_ch.style, g_ch.custom, g_ch.quick, g_ch.none}) attr_PaletteForget(p);
    if (g_ch.dialog) glx_ObjectDestroy(&g_ch.dialog->window.object);
    g_ch = Chooser{};
}

// Hands the dialog's commands to the table filled by attr_RegisterCommand, which leads a palette's
// command to chooser_pick. A target that is not a dialog item is passed on as null.
int chooser_command(GlxObject* target, GlxTag command, void* data, void*) {
    GlxDialogItem* item = glx_ObjectIsA(target, glx_DialogItemClass) ? reinterpret_cast<GlxDialogItem*>(target) : nullptr;
    return attr_RunCommand(command, item, data);
}

bool chooser_build() {
    // Built on the first request and kept. A failure leaves dialog null, so the next request tries
    // again.
    if (g_ch.dialog) return true;
    GlxResId root = glx_ResOpenFile("newcolor.vr");
    if (!root) return false;
    GlxObject* o = glx_ObjectLoadNamed(root, "COLOR_PAL");
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_DialogClass)) {
        // An object of the wrong class is still owned here and has to be destroyed, or it would
        // leak.
        if (o) glx_ObjectDestroy(o);
        return false;
    }
    // Must be set before show_palette is called below, which does nothing without a dialog.
    g_ch.dialog = reinterpret_cast<GlxDialog*>(o);
    glx_DialogSetCommandHook(g_ch.dialog, chooser_command, nullptr);
    g_ch.style = glx_DialogFindItemNamed(g_ch.dialog, "COLOR_PAL_STYLE");
    g_ch.custom = glx_DialogFindItemNamed(g_ch.dialog, "COLOR_PAL_CUSTOM");
    g_ch.quick = glx_DialogFindItemNamed(g_ch.dialog, "COLOR_PAL_QUICK");
    g_ch.none = glx_DialogFindItemNamed(g_ch.dialog, "COLOR_PAL_NONE");
    const int codes[3] = {PRES_EVT_CURRENT_PRES, PRES_EVT_PALETTE, 96};
    for (int i = 0; i < 3; i++) {
        g_ch.model[i] = EventHandler{};
        g_ch.model[i].category = PRES_EVT_CATEGORY;
        g_ch.model[i].code = codes[i];
    }
    evt_register(g_ch.model, 3, chooser_model_event);
    g_ch.registered = true;
    attr_OnGone(chooser_gone);
    if (Presentation* p = pres_Current()) show_palette(palette_of(p), true);
    // The fill reads one colour per cell, and g_basic holds eight, so this palette may not have
    // more than eight cells.
    attr_PaletteFill(g_ch.quick, nullptr, g_basic, nullptr);
    // Null colours mark its cells as having none; they are painted like an empty cell.
    attr_PaletteFill(g_ch.none, nullptr, nullptr, nullptr);
    exit_register(static_cast<ExitCallback>(chooser_shutdown), nullptr);
    return true;
}

void chooser_open(ColorSwatch* swatch, ChooserPickFn fn) {
    if (!chooser_build()) return;
    GlxWindow* chooser = &g_ch.dialog->window;
    // A swatch that sits in no dialog is treated like a request without a swatch when it comes to
    // placing the window, but it still receives the picked colour.
    const GlxWindow* owner = swatch && swatch->item.dialog ? &swatch->item.dialog->window : nullptr;
    if (owner) {
        // Against the swatch: its left edge, just below it.
        GlxRect sr, anchor;
        glx_ItemGetWindowRect(&swatch->item, &sr);
        glx_WindowRectToScreen(owner, &sr, &anchor);
        glx_WindowPlace(chooser, &anchor, GLX_PLACE_START, GLX_PLACE_AFTER);
    }
    // Set only once the dialog is known to exist, and before it opens, so that the first pick
    // already finds its receiver.
    g_ch.swatch = swatch;
    g_ch.fn = fn;
    // A request without a swatch (the colour page's mixer) comes from no
    // window in particular: the chooser opens above every window that stays
    // on top while shown (the notebook), as the other dialogs do.
    if (!owner) {
        glx_WindowOpenAboveTopmost(chooser);
        return;
    }
    // The chooser belongs above the window it was asked from: a swatch in
    // a window that stays on top (the attribute notebook) gets a chooser
    // that stays on top as well, or it would open behind that window.
    const unsigned flags = glx_WindowGetFlags(chooser);
    const bool on_top = (glx_WindowGetFlags(owner) & GLX_WINDOW_STAY_ON_TOP) != 0;
    // Only the stay-on-top bit follows the owner, the others are kept. The bit also has to be
    // taken away, since the same chooser may have been asked from a topmost window before.
    const unsigned want = on_top ? flags | GLX_WINDOW_STAY_ON_TOP : flags & ~unsigned(GLX_WINDOW_STAY_ON_TOP);
    if (want != flags) glx_WindowSetFlags(chooser, want);
    glx_DialogOpen(g_ch.dialog);
    glx_WindowRaise(chooser);
}

int request_event(EventRecord* e) {
    // Category 21 names a swatch. Category 20 brings a ChooserPick, of which only the function is
    // taken, so the record need not outlive the call.
    if (e->category == 21) chooser_open(static_cast<ColorSwatch*>(e->subject), nullptr);
    else if (e->subject) chooser_open(nullptr, static_cast<ChooserPick*>(e->subject)->fn);
    return 1;
}

void requests_shutdown(void*) {
    if (g_requests_registered) evt_unregister(g_requests, 2);
    g_requests_registered = false;
}

}  // namespace

// ---- swatches -------------------------------------------------------------------------------------
void attr_ColorSwatchClassInit() {
    // The class is made once; attr_ColorSwatchClass relies on this when it calls here each time.
    if (g_swatch_class) return;
    g_swatch_class = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    // Objects must have room for the whole ColorSwatch, because the methods cast the item pointer
    // to it. For the same reason the dialog item has to stay the first member of ColorSwatch.
    glx_ClassSetObjectSize(g_swatch_class, sizeof(ColorSwatch));
    glx_ClassSet<GLX_M_INIT, swatch_init>(g_swatch_class);
    glx_ClassSet<GLX_M_DESTROY, swatch_destroy>(g_swatch_class);
    glx_ClassSet<GLX_M_COPY_INIT, swatch_copy_init>(g_swatch_class);
    glx_ClassSet<GLX_M_LOAD_INIT, swatch_load>(g_swatch_class);
    glx_ClassSet<GLX_M_DRAW, swatch_draw>(g_swatch_class);
    glx_ClassSetInput<swatch_down>(g_swatch_class, GLX_M_BUTTON_DOWN);
    glx_ClassSetInput<swatch_up>(g_swatch_class, GLX_M_BUTTON_UP);
    glx_ClassSetName(g_swatch_class, "ColorSwatch");
}

GlxClass* attr_ColorSwatchClass() {
    attr_ColorSwatchClassInit();
    return g_swatch_class;
}

// Checks the class before casting and does not create it: while no swatch class exists, no item
// can be a swatch, and the answer is null.
ColorSwatch* attr_AsSwatch(GlxDialogItem* item) {
    return item && g_swatch_class && glx_ObjectIsA(&item->object, g_swatch_class) ? reinterpret_cast<ColorSwatch*>(item)
                                                                                  : nullptr;
}

void attr_SwatchSetColor(ColorSwatch* s, const ColorValue* color) {
    if (!s) return;
    // Setting none on none, or an equal colour, returns before the redraw, so a caller may repeat
    // a colour without cost.
    if (!color && !s->color) return;
    if (color && s->color && clr_Equal(color, s->color)) return;
    if (!color) {
        glx_MemFree(s->color);
        s->color = nullptr;
    } else {
        // The memory is allocated for the first colour and reused for later ones. If it cannot be
        // had, the swatch stays without a colour and is not redrawn.
        if (!s->color) s->color = static_cast<ColorValue*>(glx_MemTryAllocZeroed(sizeof(ColorValue)));
        if (!s->color) return;
        *s->color = *color;
    }
    swatch_redraw(s);
}

const ColorValue* attr_SwatchColor(const ColorSwatch* s) { return s ? s->color : nullptr; }

void attr_SwatchSetPressed(ColorSwatch* s, int pressed) {
    if (!s || s->pressed == pressed) return;
    s->pressed = pressed;
    swatch_redraw(s);
}

// The callback runs before the command, and both come after the colour was stored. The colour
// passed is the swatch's own and may be null, so the callback must not free it.
void attr_SwatchNotify(ColorSwatch* s, GlxInputEvent* event) {
    if (!s) return;
    if (s->on_color) s->on_color(s, event, s->color);
    glx_IssueCommand(&s->item.object, s->item.object.tag, event);
}

int attr_SwatchRedraws(const ColorSwatch* s) { return redraw_count(s); }

// ---- the chooser ------------------------------------------------------------------------------------
void attr_BasicColorsInit() {
    static const uint8_t kRGB[8][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                       {0, 0, 255}, {0, 255, 255},   {255, 0, 255}, {255, 255, 0}};
    // The basic colours are set again on each call, while the handlers and commands below are
    // registered just once.
    for (int i = 0; i < 8; i++) clr_SetRGB(&g_basic[i], kRGB[i][0], kRGB[i][1], kRGB[i][2]);
    if (g_requests_registered) return;
    for (int i = 0; i < 2; i++) {
        g_requests[i] = EventHandler{};
        g_requests[i].category = i == 0 ? 21 : 20;
        g_requests[i].priority = 10;
    }
    evt_register(g_requests, 2, request_event);
    g_requests_registered = true;
    attr_OnGone(colors_gone);
    for (const char* t : {"COLOR_PAL_STYLE", "COLOR_PAL_CUSTOM", "COLOR_PAL_QUICK", "COLOR_PAL_NONE"})
        attr_RegisterCommand(t, chooser_pick);
    exit_register(static_cast<ExitCallback>(requests_shutdown), nullptr);
}

const ColorValue* attr_BasicColors() { return g_basic; }

void attr_ChooserRequestSwatch(ColorSwatch* s) {
    EventRecord e{};
    e.category = 21;
    e.subject = s;
    evt_broadcast(&e);
}

// Returns at once; the colour arrives later through fn. The record is static because the event
// carries its address, and a second request overwrites it.
void attr_ChooserRequest(ChooserPickFn fn) {
    static ChooserPick pick;
    pick.fn = fn;
    EventRecord e{};
    e.category = 20;
    e.subject = &pick;
    evt_broadcast(&e);
}

// Null until the first request has built the dialog, and again after shutdown.
GlxDialog* attr_ChooserDialog() { return g_ch.dialog; }
const Palette* attr_ChooserPalette() { return g_ch.shown; }

// ---- colour cells -------------------------------------------------------------------------------------
int attr_PaletteCellCount(const GlxDialogItem* pal) {
    return pal ? glx_PaletteRows(pal) * glx_PaletteColumns(pal) : 0;
}

// Cells are numbered row by row: with 4 columns, row 1 and column 2 give 1 * 4 + 2 = 6. No palette
// or no selection gives -1.
int attr_PaletteSelectedIndex(const GlxDialogItem* pal) {
    int r, c;
    if (!pal || !glx_PaletteGetSelection(pal, &r, &c)) return -1;
    return r * glx_PaletteColumns(pal) + c;
}

// The reverse of attr_PaletteSelectedIndex: with 4 columns, 6 becomes row 6 / 4 = 1 and column 6 %
// 4 = 2. An index out of range leaves the selection as it is, and the test of cols prevents a
// division by zero.
void attr_PaletteSelectIndex(GlxDialogItem* pal, int index) {
    int cols = pal ? glx_PaletteColumns(pal) : 0;
    if (cols <= 0 || index < 0 || index >= attr_PaletteCellCount(pal)) return;
    glx_PaletteSelectCell(pal, index / cols, index % cols);
}

const ColorValue* attr_PaletteCellColor(GlxDialogItem* pal, int index) { return attr_PaletteCellColorMutable(pal, index); }

// Points into the stored cells, so it is good until attr_PaletteForget drops them. Writing through
// it changes no image; attr_PaletteRepaintCell has to follow, as in the colour page's mixed.
ColorValue* attr_PaletteCellColorMutable(GlxDialogItem* pal, int index) {
    PaletteCells* c = cells_of(pal, false);
    if (!c || index < 0 || size_t(index) >= c->colors.size() || !c->has[size_t(index)]) return nullptr;
    return &c->colors[size_t(index)];
}

void attr_PaletteRepaintCell(GlxDialogItem* pal, int index) {
    int cols = pal ? glx_PaletteColumns(pal) : 0;
    if (cols <= 0 || index < 0 || index >= attr_PaletteCellCount(pal)) return;
    GlxImage* img = glx_PaletteItemGetImage(pal, index / cols, index % cols);
    if (!img) return;
    // Fills the existing image from the stored colour; a cell without a colour gets the ground
    // colour from cell_word.
    glx_ImageFill(img, cell_word(attr_PaletteCellColor(pal, index)));
    glx_ItemInvalidate(pal);
}

// Three ways to fill: from another palette's cells when source is given, from an array of copies,
// or as references to the entries of index_of. In the last case colors only has to be non-null,
// and its values are not read.
void attr_PaletteFill(GlxDialogItem* pal, GlxDialogItem* source, const ColorValue* colors, Palette* index_of) {
    if (!pal) return;
    // The old selection would otherwise point at a cell that now holds a different colour.
    glx_PaletteClearSelection(pal);
    PaletteCells* cells = cells_of(pal, true);
    int cols = std::max(1, glx_PaletteColumns(pal));
    int n = attr_PaletteCellCount(pal);
    int w, h;
    cell_size(pal, &w, &h);
    // Bounded by the stored size as well as the present cell count, because the entry keeps the
    // size it was made with.
    for (int i = 0; i < n && size_t(i) < cells->colors.size(); i++) {
        int row = i / cols, col = i % cols;
        if (source) {
            GlxImage* src = glx_PaletteItemGetImage(source, row, col);
            // The copy gives each palette images of its own, so repainting a cell in one does not
            // change the other. The comparison skips a cell where both already hold the same
            // image.
            if (src && src != glx_PaletteItemGetImage(pal, row, col)) glx_PaletteItemSetImage(pal, row, col, glx_ImageCopy(src));
            const ColorValue* c = attr_PaletteCellColor(source, i);
            // A source cell without a colour, or a source never filled, makes this cell empty as
            // well.
            cells->has[size_t(i)] = c != nullptr;
            if (c) cells->colors[size_t(i)] = *c;
            continue;
        }
        // An image is made only where the cell has none; on later fills it is reused and painted
        // over.
        if (!glx_PaletteItemGetImage(pal, row, col)) glx_PaletteItemSetImage(pal, row, col, glx_ImageCreate(w, h, 24));
        if (!colors) {
            cells->has[size_t(i)] = 0;
        } else if (index_of) {
            // The cell names entry i of the palette instead of copying its value, so it follows
            // when that entry is changed, and colors_gone has to detach it before the palette
            // goes.
            clr_SetIndex(&cells->colors[size_t(i)], index_of, unsigned(i));
            cells->has[size_t(i)] = 1;
        } else {
            // Reads one element per cell, so the array must be at least as long as the palette has
            // cells.
            cells->colors[size_t(i)] = colors[i];
            cells->has[size_t(i)] = 1;
        }
        if (GlxImage* img = glx_PaletteItemGetImage(pal, row, col))
            glx_ImageFill(img, cell_word(cells->has[size_t(i)] ? &cells->colors[size_t(i)] : nullptr));
    }
    glx_ItemInvalidate(pal);
}

void attr_PaletteForget(GlxDialogItem* pal) {
    // A null or unknown palette matches no entry, so shutdown code may pass the result of a failed
    // search.
    g_cells.remove_if([pal](const PaletteCells& c) { return c.palette == pal; });
}
