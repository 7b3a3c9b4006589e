// ve_color_page.cpp - the colour page "COLOR_PAL_CONTAINER": one colour at
// a time for the text, text shadow, line, fill and object shadow of the
// edit target, the mixer of style and custom colours, and palette files.
#include <cstdio>
#include <cstring>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_kitcolor.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_color.h"
#include "editor/ve_commands.h"
#include "editor/ve_pages.h"
#include "kit/glx_colorchooser.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"

namespace {

// The values index kSections, ColorPage::sections and ColorPage::tabs alike, and apply_color
// switches on them. A new role therefore needs its item name at the same position in kSections and
// must stand before SEC_COUNT.
enum { SEC_TEXT = 0, SEC_TEXT_SHADOW, SEC_LINE, SEC_FILL, SEC_SHADOW, SEC_COUNT };
const char* const kSections[SEC_COUNT] = {"TD_TEXT_CPAL", "TD_TEXT_SHADOW_CPAL", "TD_LINE_CPAL", "TD_FILL_CPAL",
                                          "TD_SHADOW_CPAL"};

// color keeps its last value while on is 0, so on has to be tested first, as attr_ColorPageTab
// does. The colour is a copy, but it can still name an entry of a palette, which is why gone
// passes it to attr_ColorDetach.
struct Tab {
    ColorValue color;
    int on;
};
struct ColorPage {
    Presentation* shown = nullptr;
    GlxDialogItem* sections[SEC_COUNT] = {};
    // Stays -1 until bind_section has recognised a section; apply_color then falls into its
    // default case and changes nothing.
    int current = -1;
    // The pointers from here to names belong to the section bound last and may be null when that
    // section lacks the item. bind_section replaces them together.
    GlxDialogItem* style = nullptr;
    GlxDialogItem* custom = nullptr;
    GlxDialogItem* quick = nullptr;
    GlxDialogItem* label = nullptr;
    GlxDialogItem* names = nullptr;
    // picked is an index into this palette and means nothing without it; pick and no_color set the
    // two together, mix and mixed read them together.
    GlxDialogItem* active = nullptr;
    int picked = -1;                    // the picked cell of the active palette
    GlxChar* base_label = nullptr;
    AttrTarget target{};                // drawing, background scene or chart
    // Offsets of the last shadow that an event reported. A picked colour carries no offset, so
    // apply_color takes it from here when it has to build a shadow record.
    int32_t text_shadow[2] = {0, 0};
    int32_t object_shadow[2] = {0, 0};
    Tab tabs[SEC_COUNT] = {};
    EventHandler handlers[16] = {};
};
ColorPage g_cp;

// A missing link anywhere in the chain gives null, which the callers take as "no palette".
Palette* palette_of(Presentation* p) { return p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr; }

// A null colour means the role has none. The value is copied because callers pass pointers to
// locals and to event contexts that do not outlast the call.
void set_tab(int sec, const ColorValue* c) {
    Tab& t = g_cp.tabs[sec];
    t.on = c != nullptr;
    if (c) t.color = *c;
    GlxDialogItem* s = g_cp.sections[sec];
    // Without a colour the foreground takes the item's own background colour, so whatever the
    // section draws in its foreground no longer stands out.
    if (s) glx_ItemSetColor(s, GLX_ITEM_COLOR_FOREGROUND, c ? dev_KitColor(c) : glx_ItemGetColor(s, GLX_ITEM_COLOR_BACKGROUND));
}

// Null attributes switch both text roles off. A record with TXT_NO_COLOR set switches off only the
// text colour; its shadow is judged separately by whether a shadow record hangs on it.
void set_text_tabs(const CharAttrs* a) {
    if (!a) {
        set_tab(SEC_TEXT, nullptr);
        set_tab(SEC_TEXT_SHADOW, nullptr);
        return;
    }
    set_tab(SEC_TEXT, (a->flags & TXT_NO_COLOR) ? nullptr : &a->color);
    set_tab(SEC_TEXT_SHADOW, a->shadow ? &a->shadow->color : nullptr);
}

void name_chosen(GlxDialogItem* names, GlxInputEvent*);
void load();

void bind_section(GlxDialogItem* section) {
    int sec = -1;
    for (int i = 0; i < SEC_COUNT; i++)
        if (g_cp.sections[i] == section) sec = i;
    // An item that is not one of the page's sections leaves the previous binding whole, so the
    // palettes and current never describe different sections.
    if (sec < 0) return;
    g_cp.current = sec;
    GlxDialogItem* style = attr_FindIn(section, "TD_PAL_STYLE");
    GlxDialogItem* custom = attr_FindIn(section, "TD_PAL_CUSTOM");
    GlxDialogItem* quick = attr_FindIn(section, "TD_PAL_QUICK");
    Palette* pal = palette_of(g_cp.shown ? g_cp.shown : pres_Current());
    // When another section was bound before, its palette is the source and the cells are copied
    // from it, so the palettes look the same in every section visited. The colours of the
    // presentation count only on the first binding, when the source is null.
    if (style != g_cp.style) attr_PaletteFill(style, g_cp.style, pal ? pal->scheme : nullptr, pal);
    if (custom != g_cp.custom) attr_PaletteFill(custom, g_cp.custom, pal ? pal->further : nullptr, nullptr);
    if (quick != g_cp.quick) attr_PaletteFill(quick, g_cp.quick, attr_BasicColors(), nullptr);
    // The active palette follows to the section's own palette of the same kind.
    if (g_cp.active == g_cp.style) g_cp.active = style;
    else if (g_cp.active == g_cp.custom) g_cp.active = custom;
    else if (g_cp.active == g_cp.quick) g_cp.active = quick;
    // The old pointers may be overwritten only now: the fills above use them as sources and the
    // comparisons above need them to tell which kind was active. On the first binding all are
    // null, so the style palette becomes active, but picked is still -1 and mix keeps asking for a
    // pick.
    g_cp.style = style;
    g_cp.custom = custom;
    g_cp.quick = quick;
    g_cp.label = attr_FindIn(section, "TD_STYLE_COLORS");
    g_cp.names = attr_FindIn(section, "COLOR_STYLE_NAMES");
    if (g_cp.names) glx_ItemSetNotify(g_cp.names, name_chosen);
    // The title is kept once, before set_label first changes it; a later binding would otherwise
    // store a title that already carries a colour name.
    if (!g_cp.base_label && g_cp.label && g_cp.label->title) g_cp.base_label = glx_StringDup(g_cp.label->title);
}

// Row of "COLOR_STYLE_NAMES" that names the style's background colour.
constexpr int kBackgroundRow = 4;

Scene* scene_of(Presentation* p);

// A row chosen in the names list: "Background" makes the edited scene's
// background (the scene master's in the master view) the page's target and
// brings the fill section to the front, so that the next colour picked
// fills the background.
void name_chosen(GlxDialogItem* names, GlxInputEvent*) {
    // The other rows have no effect here. The event argument is not read, so
    // attr_ColorPageEditBackground can call this with null.
    if (!names || glx_ListGetSelection(names) != kBackgroundRow) return;
    Presentation* p = g_cp.shown ? g_cp.shown : pres_Current();
    Scene* s = scene_of(p);
    if (!s) return;
    // Fixes the presentation whose scene becomes the target, since shown may have been null and
    // pres_Current was used in its place.
    g_cp.shown = p;
    g_cp.target = AttrTarget{};
    g_cp.target.scene = s;
    // When showing the page runs section_shown, bind_section makes the fill section current and
    // swaps g_cp.names, which is why the list is compared with names again below.
    if (g_cp.current != SEC_FILL && g_cp.sections[SEC_FILL]) attr_NotebookShowPage(g_cp.sections[SEC_FILL]);
    // The fill section's own list names the role too.
    if (g_cp.names && g_cp.names != names && glx_ListGetSelection(g_cp.names) != kBackgroundRow)
        glx_ListSetSelection(g_cp.names, kBackgroundRow);
    load();
}

void section_shown(GlxDialogItem* section) {
    attr_NotebookPageShown(section);
    bind_section(section);
}

// style_row is a cell index of the style palette and is used unchanged as a row of the names list.
// A title "Colours" and a row named "Fill" give "Colours - [Fill]"; a negative row or a section
// without a list restores the plain title.
void set_label(int style_row) {
    if (!g_cp.label) return;
    if (style_row < 0 || !g_cp.names) {
        glx_ItemSetTitle(g_cp.label, g_cp.base_label);
        return;
    }
    GlxChar* name = glx_ListGetString(g_cp.names, style_row);
    GlxChar* t = glx_StringFormatNative("%s - [%s]", glx_StringToStd(g_cp.base_label).c_str(), glx_StringToStd(name).c_str());
    glx_ItemSetTitle(g_cp.label, t);
    glx_StringFree(t);
    glx_StringFree(name);
}

// Load with a target: the render attributes and character attributes of
// the target into the section tabs.
void load() {
    // Only the highlighting goes. g_cp.picked stays, so a mixer that is still open keeps working
    // on the same cell after an event has reloaded the page.
    for (GlxDialogItem* p : {g_cp.style, g_cp.custom, g_cp.quick})
        if (p) glx_PaletteClearSelection(p);
    RenderAttrs* r = nullptr;
    AttrItem list[2] = {};
    list[0].id = AT_RENDER;
    list[0].v.out = &r;
    // Both the result and the pointer are tested, because the three calls below read through r
    // only when this is true.
    bool read = attr_TargetGet(&g_cp.target, list) == 0 && r;
    set_tab(SEC_FILL, read && r->fill_paint.kind == PAINT_SOLID ? &r->fill_paint.u.color : nullptr);
    set_tab(SEC_LINE, read && r->line_paint.kind == PAINT_SOLID ? &r->line_paint.u.color : nullptr);
    set_tab(SEC_SHADOW, read && r->shadow_on ? &r->shadow.color : nullptr);
    TextRecord* text = nullptr;
    // The order is scene, chart, drawing, and only one of them is set at a time. For a drawing,
    // the text is the first one in its selection.
    if (g_cp.target.scene) text = ve_ObjectText(g_cp.target.scene->scene_object);
    else if (g_cp.target.chart) text = ve_ObjectText(g_cp.target.chart->object);
    else if (g_cp.target.drawing) text = ve_SelectionFirstText(g_cp.target.drawing);
    const CharAttrs* a = text ? txt_CharAttrsAt(text, 0, nullptr) : nullptr;
    // Three outcomes: attributes found at position 0 are shown; a drawing or empty target without
    // text shows the defaults for new text; a background or chart without text, or a text without
    // attributes, shows no colour.
    if (a) set_text_tabs(a);
    else if (!text && !g_cp.target.scene && !g_cp.target.chart) set_text_tabs(pres_DefaultCharAttrs());
    else set_text_tabs(nullptr);
}

// A background scene matches neither branch, so nothing is stored for it here; its fill goes
// through attr_SetBackgroundFill instead.
void apply_attrs(const AttrItem* list) {
    if (g_cp.target.chart) attr_TargetSet(&g_cp.target, list, 1, 0);
    else if (g_cp.target.drawing) attr_TargetSet(&g_cp.target, list, 1, 0);
}

// Page changes travel as events and come back through on_event, which updates the tabs. The
// context often points at a local of apply_color, so a receiver that wants to keep the value must
// copy it, as set_tab does.
void broadcast(int category, int code, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.context = context;
    evt_broadcast(&e);
}

// Apply a colour (null: none) to the current section's role.
void apply_color(const ColorValue* c) {
    // The source may be a palette cell, and the events sent below can refill palettes. Working on
    // a copy keeps the colour steady until the last use.
    ColorValue copy{};
    if (c) copy = *c;
    ColorValue* cp = c ? &copy : nullptr;
    AttrItem list[2] = {};
    switch (g_cp.current) {
    case SEC_FILL:
        if (g_cp.target.scene) {
            attr_SetBackgroundFill(pres_Current(), cp ? 1 : 0, cp);
        } else if (g_cp.target.chart || g_cp.target.drawing) {
            // A colour is set as a colour attribute, while "none" has to be expressed as a kind,
            // with the value -1.
            list[0].id = cp ? AT_FILL_COLOR : AT_FILL_KIND;
            if (cp) list[0].v.p = cp;
            else list[0].v.i = -1;
            apply_attrs(list);
        } else {
            // Without a target there is nothing to fill, so no event goes out and the tab keeps
            // its state.
            return;
        }
        broadcast(35, cp ? 91 : 90, cp);
        break;
    case SEC_LINE:
        // Sent before the scene check, so the line tab follows the pick even when a background is
        // the target and no line attribute is stored.
        broadcast(5, 0, cp);
        if (g_cp.target.scene) break;
        list[0].id = cp ? AT_LINE_COLOR : AT_LINE_KIND;
        if (cp) list[0].v.p = cp;
        else list[0].v.i = -1;
        apply_attrs(list);
        break;
    // Text colour has no attribute call here; the event alone carries the change, as it does for
    // the text shadow below.
    case SEC_TEXT: broadcast(2, 0, cp); break;
    case SEC_SHADOW: {
        if (g_cp.target.scene || attr_TargetEmpty(&g_cp.target)) break;
        if (!cp) {
            // The null context switches the tab off but leaves object_shadow alone. If offsets 6
            // and 4 were the last reported, picking a colour afterwards brings the shadow back at
            // 6 and 4.
            broadcast(34, 0, nullptr);
            list[0].id = AT_SHADOW;
            list[0].v.p = nullptr;
            apply_attrs(list);
            break;
        }
        RenderAttrs* r = nullptr;
        AttrItem get[2] = {};
        get[0].id = AT_RENDER;
        get[0].v.out = &r;
        if (attr_TargetGet(&g_cp.target, get) != 0 || !r) break;
        ShadowRecord sh{};
        // An existing shadow is taken over whole, so that picking a colour changes its colour and
        // nothing else.
        if (r->shadow_on) sh = r->shadow;
        else {
            // The offsets are signed in the page and unsigned in the record. The cast keeps the
            // bits: -3 becomes 4294967295 - 2 = 4294967293, and on_event casts it back to -3.
            sh.dx = uint32_t(g_cp.object_shadow[0]);
            sh.dy = uint32_t(g_cp.object_shadow[1]);
        }
        sh.color = copy;
        broadcast(34, 0, &sh);
        list[0].id = AT_SHADOW;
        list[0].v.p = &sh;
        apply_attrs(list);
        break;
    }
    case SEC_TEXT_SHADOW: {
        if (!cp) {
            broadcast(7, 21, nullptr);
            break;
        }
        ShadowRecord sh{};
        sh.dx = uint32_t(g_cp.text_shadow[0]);
        sh.dy = uint32_t(g_cp.text_shadow[1]);
        sh.color = copy;
        broadcast(7, 21, &sh);
        break;
    }
    default: break;
    }
}

// Clears the cell highlighted in the palette left behind, so that at most one of the palettes
// shows a pick.
void make_active(GlxDialogItem* pal) {
    if (pal == g_cp.active) return;
    if (g_cp.active) glx_PaletteClearSelection(g_cp.active);
    g_cp.active = pal;
}

void pick(GlxTag, GlxDialogItem* pal, void*) {
    if (!pal) return;
    // -1 when no cell is selected, which then counts as picking no colour. An empty cell has the
    // same effect through its null colour.
    int i = attr_PaletteSelectedIndex(pal);
    g_cp.picked = i;
    make_active(pal);
    set_label(pal == g_cp.style ? i : -1);
    apply_color(i >= 0 ? attr_PaletteCellColor(pal, i) : nullptr);
}

// The command can come from an item that is not a palette; then the active palette and its picked
// cell stay as they are and only the colour is removed.
void no_color(GlxTag, GlxDialogItem* pal, void*) {
    if (pal && glx_ObjectIsA(&pal->object, glx_PaletteClass)) {
        g_cp.picked = attr_PaletteSelectedIndex(pal);
        make_active(pal);
    }
    set_label(-1);
    apply_color(nullptr);
}

// The mixer: the kit's colour chooser, made on first use and kept; the
// colour taken there goes into the picked cell of a style or custom
// palette, and so into the presentation's palette.
GlxColorChooser* g_mixer = nullptr;

// Called back by the mixer for each colour taken, possibly long after mix opened it. The
// conditions are therefore tested again: the active palette may have changed to the quick one
// since.
void mixed(GlxColorChooser*, const GlxColor* k, void*) {
    if (!k || g_cp.picked < 0 || !g_cp.active || g_cp.active == g_cp.quick) return;
    ColorValue* cell = attr_PaletteCellColorMutable(g_cp.active, g_cp.picked);
    if (!cell) return;
    // A style cell names a palette entry: the entry changes, and with it
    // everything that uses that index.
    if (dev_KitColorToEntry(k, cell) != 0) return;
    if (g_cp.active == g_cp.custom) {
        // A custom cell holds a copy: the palette entry changes as well.
        ColorValue rgb{};
        if (dev_KitColorToRGB(k, &rgb) == 0)
            if (Palette* pal = palette_of(g_cp.shown))
                if (g_cp.picked < PALETTE_FURTHER) pal->further[g_cp.picked] = rgb;
    }
    // The cell was written in place, which does not touch its image; without this the palette
    // would go on showing the old colour.
    attr_PaletteRepaintCell(g_cp.active, g_cp.picked);
    attr_PaletteSelectIndex(g_cp.active, g_cp.picked);
    apply_color(cell);
    // Code 96 announces a changed palette entry. on_event reloads the tabs for it, and the chooser
    // in the swatch code refills its palettes.
    EventRecord e{};
    e.category = PRES_EVT_CATEGORY;
    e.code = 96;
    e.subject = cell;
    e.context = pres_Current();
    evt_broadcast(&e);
}

void mix(GlxTag, GlxDialogItem*, void*) {
    if (g_cp.picked < 0 || !g_cp.active) {
        attr_Notice("COLOR1001", 0);
        return;
    }
    if (g_cp.active == g_cp.quick) {
        attr_Notice("COLOR1002", 0);
        return;
    }
    // If the chooser cannot be made, g_mixer stays null and the next press tries again.
    if (!g_mixer && !(g_mixer = glx_ColorChooserCreate())) return;
    glx_ColorChooserSetApply(g_mixer, mixed, nullptr);
    // The mixer starts from the picked cell's colour.
    if (const ColorValue* cell = attr_PaletteCellColorMutable(g_cp.active, g_cp.picked))
        if (GlxColor* k = dev_ColorSpec(cell)) {
            glx_ColorChooserSetColor(g_mixer, k);
            glx_ColorFree(k);
        }
    if (g_cp.active == g_cp.style) attr_Notice("COLOR1000", 1);
    glx_ColorChooserOpen(g_mixer);
}

void open_command(GlxTag, GlxDialogItem*, void*) {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("COLOR_PAL_CONTAINER");
}

// In the master view, the scene edited is the sheet's master rather than the current scene, so
// backgrounds and targets have to follow that switch.
Scene* scene_of(Presentation* p) {
    if (!p) return nullptr;
    PresentationViews* pv = qve_ViewsOf(p);
    if (pv && pv->master_mode && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return pres_CurrentScene(p);
}

int on_event(EventRecord* e) {
    switch (e->category) {
    case PRES_EVT_CATEGORY: {
        auto* p = static_cast<Presentation*>(e->context);
        // The outliner retargets the page inside the shown presentation too
        // (a background 82, a chart 83).
        if (p == g_cp.shown && e->code != PRES_EVT_PALETTE && e->code != 96 && e->code != 82 && e->code != 83) return 1;
        // Cell images and colours are copies, so they must be filled anew when another
        // presentation is shown or its palette is replaced. Code 96 alone does not refill them,
        // since mixed has already updated its cell.
        if (p != g_cp.shown || e->code == PRES_EVT_PALETTE) {
            // The bound palettes show the colours of the presentation shown.
            Palette* pal = palette_of(p);
            if (pal && g_cp.style) attr_PaletteFill(g_cp.style, nullptr, pal->scheme, pal);
            if (pal && g_cp.custom) attr_PaletteFill(g_cp.custom, nullptr, pal->further, nullptr);
        }
        // Must follow the comparisons above, which need the presentation shown until now.
        g_cp.shown = p;
        Scene* s = scene_of(p);
        if (!s) return 1;
        // The scene's drawing is the default target; codes 82 and 83 clear it again and put the
        // event's scene or chart in its place, so that just one member is set.
        g_cp.target = AttrTarget{};
        g_cp.target.drawing = s->drawing;
        if (e->code == 82) {
            g_cp.target.drawing = nullptr;
            g_cp.target.scene = static_cast<Scene*>(e->subject);
        } else if (e->code == 83) {
            g_cp.target.drawing = nullptr;
            g_cp.target.chart = static_cast<SceneChart*>(e->subject);
        }
        load();
        break;
    }
    case 17:
        g_cp.target = AttrTarget{};
        g_cp.target.drawing = e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing();
        load();
        break;
    case 0:
    case 7:
        // Code 21 carries a shadow record, the other events of these two categories carry whole
        // character attributes; the cast depends on this test.
        if (e->category == 7 && e->code == 21) {
            auto* sh = static_cast<const ShadowRecord*>(e->context);
            set_tab(SEC_TEXT_SHADOW, sh ? &sh->color : nullptr);
            if (sh) {
                g_cp.text_shadow[0] = int32_t(sh->dx);
                g_cp.text_shadow[1] = int32_t(sh->dy);
            }
        } else {
            auto* a = static_cast<const CharAttrs*>(e->context);
            set_text_tabs(a);
            // Offsets are remembered from category 7 only. Category 0 updates the tabs but leaves
            // the offsets for the next text shadow unchanged.
            if (e->category == 7 && a && a->shadow) {
                g_cp.text_shadow[0] = int32_t(a->shadow->dx);
                g_cp.text_shadow[1] = int32_t(a->shadow->dy);
            }
        }
        break;
    case 2: set_tab(SEC_TEXT, static_cast<const ColorValue*>(e->context)); break;
    case 5: set_tab(SEC_LINE, static_cast<const ColorValue*>(e->context)); break;
    case 34: {
        auto* sh = static_cast<const ShadowRecord*>(e->context);
        set_tab(SEC_SHADOW, sh ? &sh->color : nullptr);
        if (sh) {
            g_cp.object_shadow[0] = int32_t(sh->dx);
            g_cp.object_shadow[1] = int32_t(sh->dy);
        }
        break;
    }
    case 35: set_tab(SEC_FILL, e->code == 91 ? static_cast<const ColorValue*>(e->context) : nullptr); break;
    default: break;
    }
    return 1;
}

// Runs when document data goes away: the page must not keep a pointer to a closed presentation,
// nor colours that refer to its palette. With shown null, bind_section falls back to the current
// presentation.
void gone(const AttrGone* g) {
    if (g->pres && g->pres == g_cp.shown) g_cp.shown = nullptr;
    for (Tab& t : g_cp.tabs) attr_ColorDetach(&t.color, g);
}

// Handlers go first, so that no event reaches the page while its mixer and label are being
// released.
void shutdown(void*) {
    evt_unregister(g_cp.handlers, 16);
    glx_ColorChooserDestroy(g_mixer);
    g_mixer = nullptr;
    attr_TargetUnwatch(&g_cp.target);
    glx_StringFree(g_cp.base_label);
    g_cp.base_label = nullptr;
    for (GlxDialogItem* s : g_cp.sections)
        for (const char* t : {"TD_PAL_STYLE", "TD_PAL_CUSTOM", "TD_PAL_QUICK"}) attr_PaletteForget(attr_FindIn(s, t));
}

}  // namespace

GlxColorChooser* attr_ColorMixer() { return g_mixer; }

void attr_ColorPageInit(GlxDialogItem* notebook) {
    attr_NotebookSetShown(attr_Find("COLOR_PAL_CONTAINER"), attr_NotebookPageShown);
    for (int i = 0; i < SEC_COUNT; i++) {
        // The sections must be stored before bind_section runs below, as it finds the section's
        // role by comparing pointers with this array.
        g_cp.sections[i] = attr_Find(kSections[i]);
        attr_NotebookSetShown(g_cp.sections[i], section_shown);
    }
    struct H {
        int cat, code, prio;
    };
    // The table, the handlers array and the counts given to evt_register and evt_unregister all
    // have to be 16; a new event means changing them together.
    const H hs[16] = {{15, 60, 0}, {15, 61, 0}, {15, 82, 0}, {15, 86, 0}, {15, 83, 0}, {15, 87, 0},
                      {15, 65, 0}, {15, 96, 0}, {17, 0, 0},  {0, 1, 0},   {7, 22, 15}, {7, 21, 15},
                      {2, 0, 15},  {5, 0, 15},  {34, 0, 15}, {35, 0, 15}};
    for (int i = 0; i < 16; i++) {
        g_cp.handlers[i] = EventHandler{};
        g_cp.handlers[i].category = hs[i].cat;
        g_cp.handlers[i].code = hs[i].code;
        g_cp.handlers[i].priority = uint16_t(hs[i].prio);
    }
    evt_register(g_cp.handlers, 16, on_event);
    // The address is registered, so later code resets the target by assigning to it in place.
    attr_TargetWatch(&g_cp.target);
    attr_OnGone(gone);
    for (const char* t : {"TD_PAL_STYLE", "TD_PAL_CUSTOM", "TD_PAL_QUICK"}) attr_RegisterCommand(t, pick);
    attr_RegisterCommand("TD_PAL_NONE", no_color);
    attr_RegisterCommand("TD_MIX_BUTTON", mix);
    attr_RegisterCommand("EDIT_COLOR", open_command);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
    GlxDialogItem* secs = attr_SectionNotebook(attr_Find("COLOR_PAL_CONTAINER"));
    (void)notebook;
    // Set before bind_section, which takes the first colours of the palettes from this
    // presentation.
    g_cp.shown = pres_Current();
    bind_section(attr_CurrentSection(secs));
    g_cp.target = AttrTarget{};
    g_cp.target.drawing = qve_CurrentDrawing();
    load();
}

void attr_ColorPageEditBackground() {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("COLOR_PAL_CONTAINER");
    GlxDialogItem* sec = attr_CurrentSection(attr_SectionNotebook(attr_Find("COLOR_PAL_CONTAINER")));
    GlxDialogItem* names = sec ? attr_FindIn(sec, "COLOR_STYLE_NAMES") : nullptr;
    if (!names) return;
    glx_ListSetSelection(names, kBackgroundRow);
    // Called directly, so that the background becomes the target whether or not setting the
    // selection notifies the list.
    name_chosen(names, nullptr);
}

int attr_PaletteSave(const char* path, const GlxChar* name) {
    Palette* pal = palette_of(g_cp.shown);
    if (!pal || !path) return -1;
    // The copy is made before the old name is freed, so running out of memory leaves the palette
    // with its name. A null name is allowed and clears the palette's name.
    GlxChar* copy = name ? glx_StringTryDup(name) : nullptr;
    if (name && !copy) return -1;
    glx_StringFree(pal->name);
    pal->name = copy;
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    int st = pres_PaletteFileWrite(f, pal);
    // Buffered data may fail to reach the disk only at closing, so a failed fclose turns success
    // into -1, while an error already reported by the writer is kept.
    if (std::fclose(f) != 0 && st == 0) st = -1;
    return st;
}

int attr_PaletteLoad(const char* path) {
    Palette* pal = palette_of(g_cp.shown);
    if (!pal || !path) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    Palette* read = pres_PaletteFileRead(f);
    std::fclose(f);
    if (!read) return -1;
    // Only after the file has been read completely is the old palette touched. The record is
    // overwritten in place because colours elsewhere refer to the palette by its address.
    glx_StringFree(pal->name);
    *pal = *read;   // the name moves over with the record
    // Frees the record alone: its name now belongs to pal.
    glx_MemFree(read);
    pres_Announce(PRES_EVT_PALETTE, pal, g_cp.shown);
    if (g_cp.style) attr_PaletteFill(g_cp.style, nullptr, pal->scheme, pal);
    if (g_cp.custom) attr_PaletteFill(g_cp.custom, nullptr, pal->further, nullptr);
    return 0;
}

// Null stands both for an unknown section name and for a role without a colour. The pointer leads
// into the page's state, so its value changes with the next event.
const ColorValue* attr_ColorPageTab(const char* section) {
    for (int i = 0; i < SEC_COUNT; i++)
        if (std::strcmp(section, kSections[i]) == 0) return g_cp.tabs[i].on ? &g_cp.tabs[i].color : nullptr;
    return nullptr;
}

Presentation* attr_ColorPageShown() { return g_cp.shown; }
GlxDialogItem* attr_ColorPageStylePalette() { return g_cp.style; }
// Returns a duplicate that the caller has to free.
GlxChar* attr_ColorPageLabel() { return g_cp.label && g_cp.label->title ? glx_StringDup(g_cp.label->title) : nullptr; }
