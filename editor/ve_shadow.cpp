// ve_shadow.cpp - the shadow page "SD_CONTAINER": the drop shadow of the
// selected objects (object section) or of text (text section).  Offsets
// are written two seconds after the last change, a colour at once.  The
// delayed write goes to the drawing the page was loaded from.
#include <cstdio>
#include <string>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_kitcolor.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_color.h"
#include "editor/ve_commands.h"
#include "editor/ve_pages.h"
#include "editor/ve_select.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "text/txt_pages.h"
#include "text/txt_record.h"

namespace {

// Edits two shadow records, one for text and one for objects; g_sd.mode picks the one that
// controls, sample and commands work on. User input changes that record, redraws the sample and
// arms a timer, after which attr_ShadowApply sends the record out. In the other direction, events
// and attr_ShadowLoad copy shadows and colours into the page without marking them pending. The
// control pointers belong to one section at a time, so they and the mode change together, after
// pending work has gone out under the old mode. attr_ShadowPageInit creates the timer that arm
// depends on.
struct Controls {
    GlxDialogItem* sample = nullptr;
    GlxDialogItem* horz = nullptr;
    GlxDialogItem* vert = nullptr;
    GlxDialogItem* horiz_pal = nullptr;
    GlxDialogItem* vert_pal = nullptr;
    ColorSwatch* swatch = nullptr;
};
// The mode doubles as the index into on, rec and sections. The on flag is separate from the
// record, so a shadow that is switched off keeps its offsets and colour for later.
struct ShadowPage {
    int mode = 1;                       // 1 object, 0 text
    int on[2] = {0, 0};                 // [0] text, [1] object
    ShadowRecord rec[2] = {};
    ColorValue fill{};
    int fill_on = 0;
    ColorValue text{};
    int text_on = 0;
    GlxDialogItem* sections[2] = {};    // text, object
    Controls c;
    GlxTimer* timer = nullptr;
    // Set while the current record holds a change that has not been sent; attr_ShadowApply does
    // nothing without it.
    int pending = 0;
    // Above zero while the page itself fills a text field, so that field_notify doesn't take the
    // new text for typing.
    int writing = 0;
    AttrTarget target{};                // the drawing the page was loaded from
    EventHandler handlers[6] = {};
};
ShadowPage g_sd;
GlxClass* g_sample_class = nullptr;

// Follows the mode, so a reference taken before a mode change still points to the other record.
ShadowRecord& cur() { return g_sd.rec[g_sd.mode]; }
// The record stores offsets unsigned; the cast brings the sign back, so 0xFFFFFFFD reads as -3.
int32_t dx() { return int32_t(cur().dx); }
int32_t dy() { return int32_t(cur().dy); }

void redraw() {
    if (g_sd.c.sample) glx_ItemInvalidate(g_sd.c.sample);
}

void write_field(GlxDialogItem* f, long v) {
    if (!f) return;
    // A counter rather than a flag, so nested writes would keep the guard up until the outermost
    // one ends.
    g_sd.writing++;
    char b[32];
    std::snprintf(b, sizeof b, "%ld", v);
    glx_TextItemSetTextNative(f, b);
    g_sd.writing--;
}

// Splits an offset into a direction and a size: -5 selects palette column 0 and writes 5, while 0
// and above select column 1. The swatch gets null when the shadow is off.
void show(bool x, bool y, bool colour) {
    if (x) {
        bool neg = dx() < 0;
        if (g_sd.c.horiz_pal) glx_PaletteSelectCell(g_sd.c.horiz_pal, 0, neg ? 0 : 1);
        write_field(g_sd.c.horz, neg ? -long(dx()) : long(dx()));
    }
    if (y) {
        bool neg = dy() < 0;
        if (g_sd.c.vert_pal) glx_PaletteSelectCell(g_sd.c.vert_pal, 0, neg ? 0 : 1);
        write_field(g_sd.c.vert, neg ? -long(dy()) : long(dy()));
    }
    if (colour) attr_SwatchSetColor(g_sd.c.swatch, g_sd.on[g_sd.mode] ? &cur().color : nullptr);
}

// Stopping before starting makes the delay count from the last change, so a run of quick changes
// is sent once. Without a timer nothing becomes pending.
void arm() {
    if (!g_sd.timer) return;
    glx_TimerStop(g_sd.timer);
    g_sd.pending = 1;
    glx_TimerStart(g_sd.timer);
}

void expire(GlxTimer*, void*) { attr_ShadowApply(); }

// Rebuilds the signed offset from the typed size and the palette: 5 with column 0 gives -5. It
// doesn't call show, so the text is not rewritten while the user is typing.
void field_notify(GlxDialogItem* it, GlxInputEvent*) {
    if (g_sd.writing || bu_FieldIsLoneSign(it)) return;   // a sign waits for its digits
    bool horizontal = it == g_sd.c.horz;
    long v = 0;
    try {
        v = bu_ParseIntField(it);
    } catch (...) {
        // The record keeps its last good value when the text can't be parsed.
        attr_Notice(horizontal ? "SHADOW1002" : "SHADOW1000", 0);
        return;
    }
    GlxDialogItem* pal = horizontal ? g_sd.c.horiz_pal : g_sd.c.vert_pal;
    int r, c;
    if (pal && glx_PaletteGetSelection(pal, &r, &c) && c == 0) v = -v;
    uint32_t& field = horizontal ? cur().dx : cur().dy;
    // An unchanged value neither redraws nor restarts the delay.
    if (int32_t(field) == int32_t(v)) return;
    field = uint32_t(int32_t(v));
    redraw();
    arm();
}

// Both sections use the same item names, so the lookup is made within one section. Items that are
// not found stay null, and the notify handlers are set only on fields that exist.
void bind(GlxDialogItem* section) {
    g_sd.c.sample = attr_FindIn(section, "SD_SHADOW");
    g_sd.c.horz = attr_FindIn(section, "SD_HORZOFFSET");
    g_sd.c.vert = attr_FindIn(section, "SD_VERTOFFSET");
    g_sd.c.horiz_pal = attr_FindIn(section, "SD_HORIZ_PAL");
    g_sd.c.vert_pal = attr_FindIn(section, "SD_VERT_PAL");
    g_sd.c.swatch = attr_AsSwatch(attr_FindIn(section, "SD_COLOR"));
    if (g_sd.c.horz) glx_ItemSetNotify(g_sd.c.horz, field_notify);
    if (g_sd.c.vert) glx_ItemSetNotify(g_sd.c.vert, field_notify);
}

void section_shown(GlxDialogItem* section) {
    int mode = section == g_sd.sections[1] ? 1 : 0;
    if (mode == g_sd.mode) return;
    // Must come before bind and the mode change: attr_ShadowApply reads the mode to choose the
    // record and where it goes.
    attr_ShadowApply();
    bind(section);
    g_sd.mode = mode;
    show(true, true, true);
    redraw();
    attr_NotebookPageShown(section);
}

// Copies what it needs and keeps no pointer to the attributes. Null attributes, or ones without a
// shadow, switch the text shadow off but leave the last record in place.
void take_text(const CharAttrs* a) {
    g_sd.text_on = a && !(a->flags & TXT_NO_COLOR);
    if (a) g_sd.text = a->color;
    g_sd.on[0] = a && a->shadow;
    if (a && a->shadow) g_sd.rec[0] = *a->shadow;
}

// ---- commands ---------------------------------------------------------------------------------
void direction(GlxTag command, GlxDialogItem* pal, void*) {
    bool horizontal = command == glx_InternTag("SD_HORIZ_PAL");
    // Column 1, the positive direction, holds if there is no palette to ask.
    int r = 0, c = 1;
    if (pal) glx_PaletteGetSelection(pal, &r, &c);
    uint32_t& f = horizontal ? cur().dx : cur().dy;
    int32_t v = int32_t(f);
    // Takes the size first and then applies the sign, so choosing the same direction twice changes
    // nothing: -5 with column 0 stays -5. The field shows only the size and needs no update.
    if (v < 0) v = -v;
    f = uint32_t(c == 0 ? -v : v);
    redraw();
    arm();
}

// Each command steps one offset by 1. Only the axis that moved is shown again, including its
// palette, since a step from 0 to -1 changes the direction column.
void move(GlxTag command, GlxDialogItem*, void*) {
    const char* t = glx_TagName(command);
    std::string s = t ? t : "";
    bool x = false;
    if (s == "SD_MOV_UP_PAL") cur().dy = uint32_t(dy() - 1);
    else if (s == "SD_MOV_DOWN_PAL") cur().dy = uint32_t(dy() + 1);
    else if (s == "SD_MOV_LEFT_PAL") cur().dx = uint32_t(dx() - 1), x = true;
    else if (s == "SD_MOV_RIGHT_PAL") cur().dx = uint32_t(dx() + 1), x = true;
    show(x, !x, false);
    redraw();
    arm();
}

// A swatch without a colour means no shadow, and the record then keeps its old colour. Choosing a
// colour is what switches the shadow on; changing an offset doesn't.
void colour(GlxTag, GlxDialogItem* item, void*) {
    ColorSwatch* s = attr_AsSwatch(item);
    if (!s) s = g_sd.c.swatch;
    const ColorValue* c = attr_SwatchColor(s);
    g_sd.on[g_sd.mode] = c != nullptr;
    if (c) cur().color = *c;
    redraw();
    // Set directly instead of through arm, so the change goes out without delay. Offsets still
    // waiting for the timer go with it, as the whole record is sent.
    g_sd.pending = 1;
    attr_ShadowApply();
}

// Opens the palette before asking the notebook for the page.
void open_command(GlxTag, GlxDialogItem*, void*) {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("SD_CONTAINER");
}

// ---- the sample ----------------------------------------------------------------------------
void sample_draw(GlxDialogItem* item) {
    glx_StateSave();
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    // Leaves a margin of 2 on each side. For an item 64 wide, W is 60, the figure is 20 wide and X
    // is x0 + 30 - 10, the middle third.
    int x0 = r.x + 2, y0 = r.y + 2, W = r.w - 4, H = r.h - 4;
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawRectAlt(x0, y0, W, H);
    if (g_sd.mode == 0 && g_sd.fill_on) {
        glx_StateSetColor(dev_KitColor(&g_sd.fill));
        glx_DrawFillRect(x0 + 1, y0 + 1, W - 2, H - 2);
    }
    int w3 = W / 3, h3 = H / 3;
    int X = x0 + W / 2 - w3 / 2, Y = y0 + H / 2 - h3 / 2;
    static const GlxChar kT[2] = {'T', 0};
    // The shadow is drawn before the figure so that the figure covers it. A positive dy is
    // subtracted from Y: with dx 5 and dy 3 the shadow starts at X + 5, Y - 3.
    if (g_sd.on[g_sd.mode]) {
        glx_StateSetColor(dev_KitColor(&cur().color));
        if (g_sd.mode) glx_DrawFillRect(X + dx(), Y - dy(), w3, h3);
        else {
            glx_DrawMoveTo(X + dx(), Y - dy());
            glx_DrawShowText(kT, 1);
        }
    }
    if (g_sd.mode) {
        glx_StateSetColor(glx_ColorBlack());
        glx_DrawRectAlt(X + dx(), Y - dy(), w3, h3);
    }
    GlxColor* own = nullptr;
    const GlxColor* oc;
    if (g_sd.mode == 0 && g_sd.text_on) oc = dev_KitColor(&g_sd.text);
    else if (g_sd.mode == 1 && g_sd.fill_on) oc = dev_KitColor(&g_sd.fill);
    else {
        own = glx_ColorCreate();
        glx_ColorSetRGB(own, 0xDCDC, 0, 0);
        oc = own;
    }
    glx_StateSetColor(oc);
    if (g_sd.mode) {
        glx_DrawFillRect(X, Y, w3, h3);
        glx_StateSetColor(glx_ColorBlack());
        glx_DrawRectAlt(X, Y, w3, h3);
    } else {
        glx_DrawMoveTo(X, Y);
        glx_DrawShowText(kT, 1);
    }
    if (own) glx_ColorFree(own);
    glx_StateRestore();
}

// Places the shadow's corner under the pointer. In an item 64 wide and high the figure starts at
// 22, so a press at x 32, y 12 gives dx 10 and dy 10.
int sample_input(GlxDialogItem* item, GlxInputEvent* e) {
    GlxRect r;
    glx_ItemGetRect(item, &r);
    int x0 = 2, y0 = 2, W = r.w - 4, H = r.h - 4;   // item coordinates
    bool changed = false;
    if (e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_DRAG) {
        // The edges count as inside. A drag that leaves the area is ignored, so the last offset
        // inside it stays.
        if (e->x >= x0 && e->x <= x0 + W && e->y >= y0 && e->y <= y0 + H) {
            cur().dx = uint32_t(e->x - (x0 + W / 3));
            cur().dy = uint32_t((y0 + H / 3) - e->y);
            changed = true;
        }
    } else if (e->type == GLX_INPUT_KEY_DOWN) {
        switch (e->key) {
        case 0xFC51: cur().dx = uint32_t(dx() - 1); changed = true; break;
        case 0xFC52: cur().dy = uint32_t(dy() - 1); changed = true; break;
        case 0xFC53: cur().dx = uint32_t(dx() + 1); changed = true; break;
        case 0xFC54: cur().dy = uint32_t(dy() + 1); changed = true; break;
        default: break;
        }
    }
    if (changed) {
        show(true, true, false);
        redraw();
        arm();
    }
    return 1;
}

// ---- events -----------------------------------------------------------------------------------
Scene* scene_of(Presentation* p) {
    if (!p) return nullptr;
    PresentationViews* pv = qve_ViewsOf(p);
    if (pv && pv->master_mode && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return pres_CurrentScene(p);
}

int on_event(EventRecord* e) {
    switch (e->category) {
    case PRES_EVT_CATEGORY: {
        Scene* s = scene_of(static_cast<Presentation*>(e->context));
        if (s && s->drawing) attr_ShadowLoad(s->drawing);
        break;
    }
    // An event without a drawing stands for the current one.
    case 17: attr_ShadowLoad(e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing()); break;
    case 0: take_text(static_cast<const CharAttrs*>(e->context)); break;
    case 7:
    case 34: {
        int which = e->category == 34 ? 1 : 0;
        auto* sh = static_cast<const ShadowRecord*>(e->context);
        // A null record means the shadow was switched off. Nothing is marked pending here, so a
        // shadow received by event is not sent out again.
        g_sd.on[which] = sh != nullptr;
        if (sh) g_sd.rec[which] = *sh;
        if (g_sd.mode == which) {
            attr_SwatchSetColor(g_sd.c.swatch, sh ? &sh->color : nullptr);
            redraw();
        }
        break;
    }
    case 35:
        // The fill counts only with code 91 and a colour; anything else in this category switches
        // it off, and the context is read only after that test.
        g_sd.fill_on = e->code == 91 && e->context;
        if (g_sd.fill_on) g_sd.fill = *static_cast<const ColorValue*>(e->context);
        redraw();
        break;
    default: break;
    }
    return 1;
}

// Covers each ColorValue the page holds: both shadow records, the fill and the text colour. A
// colour added to ShadowPage has to be detached here too.
void gone(const AttrGone* g) {
    for (ShadowRecord& r : g_sd.rec) attr_ColorDetach(&r.color, g);
    attr_ColorDetach(&g_sd.fill, g);
    attr_ColorDetach(&g_sd.text, g);
}

// Handlers go first, so the final broadcast doesn't come back to the page. The pending change is
// then applied while the target is still set, and the timer goes last; its null pointer makes
// later calls of arm do nothing.
void shutdown(void*) {
    evt_unregister(g_sd.handlers, 6);
    attr_ShadowApply();
    attr_TargetUnwatch(&g_sd.target);
    glx_TimerDestroy(g_sd.timer);
    g_sd.timer = nullptr;
}

}  // namespace

// Runs once; later calls find the class and return. The size is that of the parent class because
// the sample keeps its state in g_sd, and one function handles all three kinds of input.
void attr_ShadowSampleClassInit() {
    if (g_sample_class) return;
    g_sample_class = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, sample_draw>(g_sample_class);
    glx_ClassSetInput<sample_input>(g_sample_class, GLX_M_BUTTON_DOWN);
    glx_ClassSetInput<sample_input>(g_sample_class, GLX_M_DRAG);
    glx_ClassSetInput<sample_input>(g_sample_class, GLX_M_KEY_DOWN);
    glx_ClassSetName(g_sample_class, "SD_SAMPLE");
}

void attr_ShadowPageInit(GlxDialogItem*) {
    attr_NotebookSetShown(attr_Find("SD_CONTAINER"), attr_NotebookPageShown);
    g_sd.sections[0] = attr_Find("SD_TEXT_CONTAINER");
    g_sd.sections[1] = attr_Find("SD_OBJECT_CONTAINER");
    for (GlxDialogItem* s : g_sd.sections) attr_NotebookSetShown(s, section_shown);
    // The object section matches the initial mode of 1; binding the other one would pair text
    // controls with the object record.
    bind(g_sd.sections[1]);
    for (GlxDialogItem* s : g_sd.sections) {
        for (const char* t : {"SD_HORIZ_PAL", "SD_VERT_PAL"})
            if (GlxDialogItem* p = attr_FindIn(s, t)) glx_PaletteSelectCell(p, 0, 1);
        attr_SwatchSetColor(attr_AsSwatch(attr_FindIn(s, "SD_COLOR")), nullptr);
    }
    g_sd.timer = glx_TimerCreate();
    glx_TimerInit(g_sd.timer, 2, 0, false, expire, nullptr);
    struct H {
        int cat, code, prio;
    };
    // Category, code and priority of each handler. The count must agree with the handlers array
    // and with the number passed when registering and unregistering.
    const H hs[6] = {{15, 60, 0}, {17, 0, 0}, {0, 1, 0}, {7, 21, 15}, {34, 0, 15}, {35, 0, 15}};
    for (int i = 0; i < 6; i++) {
        g_sd.handlers[i] = EventHandler{};
        g_sd.handlers[i].category = hs[i].cat;
        g_sd.handlers[i].code = hs[i].code;
        g_sd.handlers[i].priority = uint16_t(hs[i].prio);
    }
    evt_register(g_sd.handlers, 6, on_event);
    // Watches the target by its address, which stays the same because attr_ShadowLoad assigns into
    // it in place.
    attr_TargetWatch(&g_sd.target);
    attr_OnGone(gone);
    attr_RegisterCommand("SD_HORIZ_PAL", direction);
    attr_RegisterCommand("SD_VERT_PAL", direction);
    for (const char* t : {"SD_MOV_UP_PAL", "SD_MOV_DOWN_PAL", "SD_MOV_LEFT_PAL", "SD_MOV_RIGHT_PAL"})
        attr_RegisterCommand(t, move);
    attr_RegisterCommand("SD_COLOR", colour);
    attr_RegisterCommand("C_MB_DRW_SHAD", open_command);
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

// Sends the current record, or null when the shadow is off. The text shadow is only broadcast; the
// object shadow is also written to the selection of the target drawing.
void attr_ShadowApply() {
    if (g_sd.timer) glx_TimerStop(g_sd.timer);
    if (!g_sd.pending) return;
    // Cleared before the broadcast, so a handler that leads back here finds nothing to send and
    // the change doesn't go out twice.
    g_sd.pending = 0;
    const ShadowRecord* rec = g_sd.on[g_sd.mode] ? &cur() : nullptr;
    EventRecord e{};
    if (g_sd.mode) {
        e.category = 34;
        e.context = const_cast<ShadowRecord*>(rec);
        evt_broadcast(&e);
        // The drawing the page was loaded from, not whatever is current now.
        if (g_sd.target.drawing) ve_SetSelectionAttribute(g_sd.target.drawing, AT_SHADOW, intptr_t(rec));
    } else {
        e.category = 7;
        e.code = 21;
        e.context = const_cast<ShadowRecord*>(rec);
        evt_broadcast(&e);
    }
}

void attr_ShadowLoad(Vrect* drawing) {
    // Must come before the target is replaced, since attr_ShadowApply writes to the target.
    if (drawing != g_sd.target.drawing) attr_ShadowApply();   // what is pending goes where it belongs
    g_sd.target = AttrTarget{};
    g_sd.target.drawing = drawing;
    int count = drawing ? ve_SelectionCount(drawing) : 0;
    if (count > 0) {
        RenderAttrs* r = nullptr;
        AttrItem list[2] = {};
        list[0].id = AT_RENDER;
        list[0].v.out = &r;
        if (ve_GetSelectionAttributes(drawing, list) >= 0 && r) {
            g_sd.fill_on = r->fill_paint.kind == PAINT_SOLID;
            if (g_sd.fill_on) g_sd.fill = r->fill_paint.u.color;
            g_sd.on[1] = r->shadow_on;
            // The old record is kept when the object has no shadow, so choosing a colour later
            // brings back the last offsets.
            if (r->shadow_on) g_sd.rec[1] = r->shadow;
        }
        // Text and OB_KIND_BCHART objects count as text. A single object of another kind turns the
        // page to the object section and switches the text shadow off.
        bool all_text = true;
        for (Ll2Node* n = ve_Selection(drawing) ? ve_Selection(drawing)->head : nullptr; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (o->kind != OB_KIND_TEXT && o->kind != OB_KIND_BCHART) all_text = false;
        }
        if (all_text) {
            TextRecord* t = ve_SelectedText(drawing);
            // Takes the attributes at position 0 of the selected text; without a text record the
            // text colour and shadow are switched off.
            take_text(t ? txt_CharAttrsAt(t, 0, nullptr) : nullptr);
        } else {
            attr_NotebookShowPage(g_sd.sections[1]);
            g_sd.text_on = 0;
            g_sd.on[0] = 0;
        }
    } else {
        // With nothing selected, the text side shows the default attributes, while the object
        // record and the fill stay as they were.
        take_text(pres_DefaultCharAttrs());
    }
    // Filling the fields here doesn't arm the timer, because write_field holds the guard that
    // field_notify checks.
    show(true, true, true);
    redraw();
}

int attr_ShadowMode() { return g_sd.mode; }
int attr_ShadowPending() { return g_sd.pending; }
// Any nonzero argument means the object record. The pointer leads into the page's own state, so
// its contents change with later edits, and the record is returned even when the on flag is 0.
const ShadowRecord* attr_ShadowRecord(int object, int* on) {
    if (on) *on = g_sd.on[object ? 1 : 0];
    return &g_sd.rec[object ? 1 : 0];
}
Vrect* attr_ShadowDrawing() { return g_sd.target.drawing; }
