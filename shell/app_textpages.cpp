// app_textpages.cpp - the paragraph, text attribute and bullets pages as
// the text sections of the attributes notebook (editor/ve_notebook.h).
//
// The pages' state lives in the text layer (txt_pages.h) and follows the
// model through the document layer (pres_textpages.h); this file only
// builds the sections' items, copies the pages' field texts into them,
// passes typing and clicks back, and shows the pages' notices.  Items are
// refreshed with `s_refreshing` raised so that their own notifications are
// not taken for the user's input.
#include "shell/app_textpages.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_textpages.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"

namespace {
GlxDialogItem* s_sections[3] = {};   // the notebook's text sections, once built
int s_refreshing = 0;
EventHandler s_handlers[8] = {};
bool s_registered = false;

constexpr int kRow = 30;

struct FieldItem {
    const char* tag;
    const char* label;
    int field;
    bool combo = false;   // a field with a list of choices (faces, sizes)
};
const FieldItem kParaFields[] = {
    {"PG_INDENT_LEFT", "Left indent", PG_INDENT_LEFT},    {"PG_INDENT_RIGHT", "Right indent", PG_INDENT_RIGHT},
    {"PG_INDENT_LINE", "First line", PG_INDENT_LINE},     {"PG_SPACE_ABOVE", "Space above", PG_SPACE_ABOVE},
    {"PG_SPACE_BELOW", "Space below", PG_SPACE_BELOW},    {"PG_SPACE_LINE", "Line spacing", PG_SPACE_LINE},
};
const FieldItem kAttrFields[] = {
    {"TEXT_DIA_FONT", "Face", TA_FIELD_FACE, true},
    {"TEXT_DIA_SIZE", "Size", TA_FIELD_SIZE, true},
    {"TEXT_DIA_ASCENT", "Rise", TA_FIELD_ASCENT},
};
const FieldItem kBulletFields[] = {
    {"BU_LEVEL", "Level", BU_FIELD_LEVEL},       {"BU_FONT", "Font", BU_FIELD_FONT, true},
    {"BU_PTSIZE", "Size", BU_FIELD_SIZE},        {"BU_INDENT", "Indent", BU_FIELD_INDENT},
    {"BU_SPACING", "Spacing", BU_FIELD_SPACING}, {"BU_STARTNUM", "Start number", BU_FIELD_START},
};
struct ToggleItem {
    const char* tag;
    const char* label;
    int command;
};
const ToggleItem kAttrToggles[] = {
    {"TEXT_DIA_NORMAL", "Normal", TA_NORMAL},          {"TEXT_DIA_BOLD", "Bold", TA_BOLD},
    {"TEXT_DIA_ITALIC", "Italic", TA_ITALIC},          {"TEXT_DIA_UNDERLINE", "Underline", TA_UNDERLINE},
    {"TEXT_DIA_STRIKETHRU", "Strike-through", TA_STRIKETHRU}, {"TEXT_DIA_SUBSCRIPT", "Subscript", TA_SUBSCRIPT},
    {"TEXT_DIA_SUPERSCRIPT", "Superscript", TA_SUPERSCRIPT},
};
// The up and down cells beside the bullets page's fields, and the field
// each steps.
struct Stepper {
    const char* palette;   // its cells: palette + "_UP", palette + "_DOWN"
    const char* field_tag;
    int field;
};
const Stepper kSteppers[] = {
    {"BU_LEVEL_PAL", "BU_LEVEL", BU_FIELD_LEVEL},       {"BU_PTSIZE_PAL", "BU_PTSIZE", BU_FIELD_SIZE},
    {"BU_INDENT_PAL", "BU_INDENT", BU_FIELD_INDENT},    {"BU_SPACE_PAL", "BU_SPACING", BU_FIELD_SPACING},
    {"BU_STARTNUM_PAL", "BU_STARTNUM", BU_FIELD_START},
};
const char* const kStyles[] = {"No bullet", "Character", "Numbered"};
const char* const kFormats[] = {"1, 2, 3", "I, II, III", "i, ii, iii", "A, B, C", "a, b, c"};
const char* const kSeparators[] = {"n", "n.", "n:", "n)", "(n)", "n}", "{n}", "n]", "[n]", "n--", "n "};
// The colours the bullets window offers.
const uint32_t kBulletColours[8] = {0x000000, 0xFFFFFF, 0xC00000, 0x008000, 0x0000C0, 0xE0C000, 0x800080, 0x008080};
// The text attribute window's rows of text and shadow colours: cell 0 is
// "none" (no colour of its own, no shadow), then the bullet colours.  Every
// cell of a row issues its row's command.
const char* const kColourRows[2] = {"TEXT_DIA_COLOR", "TEXT_DIA_SHADOW_COLOR"};

void notice(const char* tag) { msg_Notice(app_ShellNoticeObject(), tag); }
int units() { return pref_Units(); }

TextNotebookOps s_notebook{};

// An item of a section by its tag, also inside the section's containers.
GlxDialogItem* find_in(GlxDialogItem* owner, GlxTag tag) {
    if (!owner) return nullptr;
    GlxObject* o = glx_ObjectListFindByTag(&owner->children, tag);
    if (o && glx_ObjectIsA(o, glx_DialogItemClass)) return reinterpret_cast<GlxDialogItem*>(o);
    for (size_t i = 0; i < owner->children.count; i++) {
        GlxObject* c = owner->children.items[i];
        if (c && glx_ObjectIsA(c, glx_ContainerClass))
            if (GlxDialogItem* found = find_in(reinterpret_cast<GlxDialogItem*>(c), tag)) return found;
    }
    return nullptr;
}
GlxDialogItem* item(int page, const char* tag) { return find_in(s_sections[page], glx_InternTag(tag)); }

GlxDialogItem* add(GlxDialogItem* section, GlxClass* cls, const char* tag, int x, int y, int w, int h, const char* title) {
    GlxRect r = glx_RectMake(x, y, w, h);
    GlxDialogItem* it = glx_ItemCreate(cls, tag ? glx_InternTag(tag) : 0, &r);
    if (title) glx_ItemSetTitleNative(it, title);
    glx_ContainerAddItem(section, it);
    return it;
}

// The row'th line from the top of a dialog of height h.
int row_y(int h, int row) { return h - 40 - row * kRow; }

void set_text(GlxDialogItem* it, const GlxChar* text) {
    if (!it) return;
    if (text) glx_TextItemSetText(it, text);
    else glx_TextItemSetTextNative(it, "");
}

// ---- refreshing the windows from the pages ------------------------------------------------------
const char* unit_name() {
    switch (pref_Units()) {
    case PG_UNIT_INCHES: return "inches";
    case PG_UNIT_CM: return "centimetres";
    default: return "points";
    }
}

void refresh_para() {
    if (!s_sections[APP_PAGE_PARA]) return;
    for (const FieldItem& f : kParaFields) set_text(item(APP_PAGE_PARA, f.tag), txt_ParaPageField(f.field));
    for (const char* t : {"PG_INDENT_LEFT_UNITS", "PG_INDENT_RIGHT_UNITS", "PG_INDENT_LINE_UNITS"})
        if (GlxDialogItem* it = item(APP_PAGE_PARA, t)) glx_ItemSetTitleNative(it, unit_name());
    static const int entry[4] = {0, 2, 1, 3};   // justification -> entry
    int j = txt_ParaPageJustification();
    glx_ListSetSelection(item(APP_PAGE_PARA, "PG_JUST"), j >= 0 && j < 4 ? entry[j] : -1);
}

// A colour row shows the colour it stands for: the cell of that colour is
// selected, "none" when there is no colour (no text colour, no shadow),
// and no cell for a colour the row does not offer.
void show_colour(GlxDialogItem* row, const ColorValue* c) {
    if (!row || !glx_ObjectIsA(&row->object, glx_PaletteClass)) return;
    if (!c) {
        glx_PaletteSelectCell(row, 0, 0);
        return;
    }
    int r = 0, g = 0, b = 0;
    if (pres_ColorToRGB(c, &r, &g, &b) == 0) {
        const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        for (size_t i = 0; i < std::size(kBulletColours); i++)
            if (kBulletColours[i] == rgb) {
                glx_PaletteSelectCell(row, 0, int(i) + 1);
                return;
            }
    }
    glx_PaletteClearSelection(row);
}

void refresh_attr() {
    if (!s_sections[APP_PAGE_ATTR]) return;
    for (const FieldItem& f : kAttrFields) set_text(item(APP_PAGE_ATTR, f.tag), txt_AttrPageField(f.field));
    for (const ToggleItem& t : kAttrToggles)
        glx_ToggleSetValue(item(APP_PAGE_ATTR, t.tag), txt_AttrPageState(t.command));
    show_colour(item(APP_PAGE_ATTR, "TEXT_DIA_COLORS"), txt_AttrPageColor(TA_COLOR));
    show_colour(item(APP_PAGE_ATTR, "TEXT_DIA_SHADOW_COLORS"), txt_AttrPageColor(TA_SHADOW_COLOR));
    if (GlxDialogItem* d = item(APP_PAGE_ATTR, "TEXT_DIA_DESC")) {
        const GlxChar* desc = txt_AttrPageDescription();
        if (desc) glx_ItemSetTitle(d, desc);
    }
}

void refresh_bullets() {
    if (!s_sections[APP_PAGE_BULLETS]) return;
    for (const FieldItem& f : kBulletFields) set_text(item(APP_PAGE_BULLETS, f.tag), bu_PageField(f.field));
    glx_ListSetSelection(item(APP_PAGE_BULLETS, "BU_STYLE"), bu_PageKind());
    glx_ListSetSelection(item(APP_PAGE_BULLETS, "BU_FORMAT"), bu_PageFormat());
    glx_ListSetSelection(item(APP_PAGE_BULLETS, "BU_SEPARATOR"), bu_PageSeparator());
    if (GlxDialogItem* g = item(APP_PAGE_BULLETS, "BU_GLYPH")) glx_ItemInvalidate(g);
    if (GlxDialogItem* sw = item(APP_PAGE_BULLETS, "BU_SWATCH")) glx_ItemInvalidate(sw);
    // The look of the bullet shows for a character or numbered bullet;
    // the numbering items for a numbered one, the glyph items for a
    // character one; the other is hidden and disabled.
    const int kind = bu_PageKind();
    auto show = [](GlxDialogItem* c, bool on) {
        if (!c) return;
        if (on) {
            glx_ItemEnable(c);
            if (!glx_ItemIsShown(c)) glx_ItemShow(c);
        } else {
            if (glx_ItemIsShown(c)) glx_ItemHide(c);
            glx_ItemDisable(c);
        }
    };
    show(item(APP_PAGE_BULLETS, "BU_FORMAT_CONT"), kind != 0);
    show(item(APP_PAGE_BULLETS, "BU_NUMLIST_CONT"), kind == 2);
    show(item(APP_PAGE_BULLETS, "BU_BULLIST_CONT"), kind == 1);
}

void refresh_all() {
    s_refreshing++;
    refresh_para();
    refresh_attr();
    refresh_bullets();
    s_refreshing--;
}

int after_event(EventRecord*) {
    refresh_all();
    return 1;
}

// ---- input from the windows ---------------------------------------------------------------------
GlxChar* text_of(GlxDialogItem* it) { return it ? glx_TextItemGetText(it) : nullptr; }

// Typing applies one second after the last keystroke (the pages' own
// timers); the windows show the result a little later, so that a value
// the page put back (a notice) appears in its field.
GlxTimer* s_refresh_timer = nullptr;
void refresh_later() {
    if (!s_refresh_timer) {
        s_refresh_timer = glx_TimerCreate();
        glx_TimerInit(s_refresh_timer, 0, 1200L * 1000000L, false, [](GlxTimer*, void*) { refresh_all(); }, nullptr);
    }
    glx_TimerStop(s_refresh_timer);
    glx_TimerStart(s_refresh_timer);
}

void para_typed(GlxDialogItem* it, GlxInputEvent*) {
    if (s_refreshing) return;
    for (const FieldItem& f : kParaFields)
        if (it == item(APP_PAGE_PARA, f.tag)) {
            GlxChar* t = text_of(it);
            txt_ParaPageSetField(f.field, t);
            glx_StringFree(t);
            refresh_later();
        }
}
void attr_typed(GlxDialogItem* it, GlxInputEvent*) {
    if (s_refreshing) return;
    for (const FieldItem& f : kAttrFields)
        if (it == item(APP_PAGE_ATTR, f.tag)) {
            GlxChar* t = text_of(it);
            txt_AttrPageSetField(f.field, t);
            glx_StringFree(t);
            refresh_later();
        }
}
void bullet_typed(GlxDialogItem* it, GlxInputEvent*) {
    if (s_refreshing) return;
    for (const FieldItem& f : kBulletFields)
        if (it == item(APP_PAGE_BULLETS, f.tag)) {
            GlxChar* t = text_of(it);
            bu_PageSetField(f.field, t);
            glx_StringFree(t);
            refresh_later();
        }
}
// Justification, from the paragraph window's choice (entries Left,
// Centre, Right, Full) or the Text menu: the request of the paragraph
// format (8/23 to 8/26) that the text being edited and the page take.
void request_justification(int entry) {
    if (entry < 0 || entry > 3) return;
    EventRecord e{};
    e.category = 8;
    e.code = 23 + entry;
    evt_broadcast(&e);
}
void para_justification(GlxDialogItem* it, GlxInputEvent*) {
    if (s_refreshing) return;
    request_justification(glx_ListGetSelection(it));
    refresh_all();
}

void bullet_choice(GlxDialogItem* it, GlxInputEvent*) {
    if (s_refreshing) return;
    int v = glx_ListGetSelection(it);
    if (v < 0) return;
    if (it == item(APP_PAGE_BULLETS, "BU_STYLE")) {
        bu_PageSetKind(v);
    } else {
        int format = glx_ListGetSelection(item(APP_PAGE_BULLETS, "BU_FORMAT"));
        int sep = glx_ListGetSelection(item(APP_PAGE_BULLETS, "BU_SEPARATOR"));
        bu_PageSetFormat(format < 0 ? 0 : format, sep < 0 ? 0 : sep);
    }
    refresh_all();
}

// The Apply buttons take every field as it stands and apply at once; a
// field the page cannot take (out of memory) keeps its old value, which
// the page then shows again.
void apply_para() {
    bool taken = true;
    for (const FieldItem& f : kParaFields) {
        GlxChar* t = text_of(item(APP_PAGE_PARA, f.tag));
        if (txt_ParaPageSetField(f.field, t) != 0) taken = false;
        glx_StringFree(t);
    }
    txt_ParaApplyPending();
    if (!taken) refresh_all();
}
void apply_attr() {
    bool taken = true;
    for (const FieldItem& f : kAttrFields) {
        GlxChar* t = text_of(item(APP_PAGE_ATTR, f.tag));
        if (txt_AttrPageSetField(f.field, t) != 0) taken = false;
        glx_StringFree(t);
    }
    txt_AttrCommitNow();
    if (!taken) refresh_all();
}
void apply_bullets() {
    bool taken = true;
    for (const FieldItem& f : kBulletFields) {
        GlxChar* t = text_of(item(APP_PAGE_BULLETS, f.tag));
        if (bu_PageSetField(f.field, t) != 0) taken = false;
        glx_StringFree(t);
    }
    bu_Apply();
    if (!taken) refresh_all();
}

// A cell of a colour row of the text attribute window: the text colour
// (category 2) or the shadow colour (7/21) of the text being edited; the
// first cell takes the colour or the shadow away.
void colour_command(const std::string& tag, GlxDialogItem* row) {
    int r = 0, c = -1;
    if (!row || !glx_ObjectIsA(&row->object, glx_PaletteClass) || !glx_PaletteGetSelection(row, &r, &c) || c < 0) return;
    glx_PaletteClearSelection(row);
    if (s_refreshing) return;
    const int command = tag == kColourRows[0] ? TA_COLOR : TA_SHADOW_COLOR;
    if (c == 0 || size_t(c) > std::size(kBulletColours)) {
        txt_AttrCommand(command, 0, nullptr);
        return;
    }
    uint32_t rgb = kBulletColours[c - 1];
    ColorValue v{};
    pres_ColorSetRGB(&v, int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    txt_AttrCommand(command, 1, &v);
}

int page_command(GlxTag command, int page, GlxDialogItem* it = nullptr) {
    std::string tag = glx_TagName(command) ? glx_TagName(command) : "";
    if (tag == kColourRows[0] || tag == kColourRows[1]) {
        colour_command(tag, it);
        if (!s_refreshing) refresh_all();
        return 1;
    }
    if (tag == "PG_APPLY") apply_para();
    else if (tag == "TEXT_DIA_APPLY") apply_attr();
    else if (tag == "BU_APPLY") apply_bullets();
    else if (tag.size() > 8 && tag.find("_PAL_") != std::string::npos && tag.rfind("BU_", 0) == 0) {
        for (const Stepper& st : kSteppers)
            for (int up : {1, 0})
                if (tag == std::string(st.palette) + (up ? "_UP" : "_DOWN")) {
                    if (GlxDialogItem* pal = item(APP_PAGE_BULLETS, st.palette)) glx_PaletteClearSelection(pal);
                    if (s_refreshing) return 1;
                    // The field as typed so far is what steps.
                    GlxChar* t = text_of(item(APP_PAGE_BULLETS, st.field_tag));
                    bu_PageSetField(st.field, t);
                    glx_StringFree(t);
                    bu_PageStep(st.field, up);
                }
    }
    else if (tag == "BU_CHOOSE_GLYPH") {
        GlxDialog* from = app_TextPageDialog(APP_PAGE_BULLETS);
        gl_OpenChooser(from ? &from->window : nullptr);
    }
    else if (tag.rfind("BU_COLOR_", 0) == 0) {
        size_t i = size_t(std::atoi(tag.c_str() + 9));
        if (i < std::size(kBulletColours) && !s_refreshing) {
            uint32_t c = kBulletColours[i];
            bu_PageSetColor(int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF));
        }
        if (GlxDialogItem* pal = item(APP_PAGE_BULLETS, "BU_COLORS")) glx_PaletteClearSelection(pal);
    }
    else if (page == APP_PAGE_ATTR) {
        bool found = false;
        for (const ToggleItem& t : kAttrToggles)
            if (tag == t.tag) {
                found = true;
                if (!s_refreshing) txt_AttrCommand(t.command, glx_ToggleGetValue(item(APP_PAGE_ATTR, t.tag)), nullptr);
            }
        if (!found) return 0;
    } else {
        return 0;
    }
    if (!s_refreshing) refresh_all();   // a toggle set by a refresh issues its command too
    return 1;
}

// The bullet preview: the page's preview text, centred in the item.
void preview_draw(GlxDialogItem* it) {
    TextView* v = bu_PreviewView();
    if (!v) return;
    unsigned rgb[3];
    bu_PreviewBackground(rgb);
    pres_ColorSetRGB(&v->background, int(rgb[0] >> 8), int(rgb[1] >> 8), int(rgb[2] >> 8));
    // The port counts in window coordinates; the item may sit in a container.
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    glx_StateSave();
    glx_StateTranslate(r.x, r.y);
    txt_ViewDraw(v, nullptr);
    glx_StateRestore();
}
GlxClass* preview_class() {
    static GlxClass* cls = nullptr;
    if (!cls) {
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        glx_ClassSet<GLX_M_DRAW, preview_draw>(cls);
    }
    return cls;
}

// The bullet colour: a swatch of the colour the page shows and a row of
// colours to pick from (a click on one applies it, as the other choices do).

void swatch_draw(GlxDialogItem* it) {
    uint8_t rgb[3] = {0, 0, 0};
    bu_PageColor(rgb);
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, rgb[0] * 257u, rgb[1] * 257u, rgb[2] * 257u);
    glx_StateSetColor(glx_ColorShared(c));
    glx_ColorFree(c);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawRectAlt(r.x, r.y, r.w, r.h);
}
GlxClass* swatch_class() {
    static GlxClass* cls = nullptr;
    if (!cls) {
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        glx_ClassSet<GLX_M_DRAW, swatch_draw>(cls);
    }
    return cls;
}

// A colour row of the text attribute window: "none", then the colours.
GlxDialogItem* add_attr_colours(GlxDialogItem* d, const char* command, int x, int y) {
    const int n = int(std::size(kBulletColours)) + 1, cell = 20;
    GlxDialogItem* pal = add(d, glx_PaletteClass, (std::string(command) + "S").c_str(), x, y, n * cell, cell, nullptr);
    glx_PaletteSetGrid(pal, 1, n, cell, cell);
    for (int i = 0; i < n; i++) {
        GlxImage* img = glx_ImageCreate(cell - 6, cell - 6, 24);
        if (img) {
            glx_ImageFill(img, i ? kBulletColours[i - 1] : 0xFFFFFF);
            if (i == 0)   // "none": a white cell crossed out
                for (int k = 0; k < cell - 6; k++) {
                    glx_ImageSetPixel(img, k, k, 0xC00000);
                    glx_ImageSetPixel(img, k, cell - 7 - k, 0xC00000);
                }
        }
        glx_PaletteItemSetImage(pal, 0, i, img);
        glx_PaletteItemSetTag(pal, 0, i, glx_InternTag(command));
    }
    return pal;
}

// The palette of colours: cell i carries the tag "BU_COLOR_<i>".
GlxDialogItem* add_colour_palette(GlxDialogItem* d, int x, int y) {
    const int n = int(std::size(kBulletColours)), cell = 20;
    GlxDialogItem* pal = add(d, glx_PaletteClass, "BU_COLORS", x, y, n * cell, cell, nullptr);
    glx_PaletteSetGrid(pal, 1, n, cell, cell);
    for (int i = 0; i < n; i++) {
        GlxImage* img = glx_ImageCreate(cell - 6, cell - 6, 24);
        if (img) glx_ImageFill(img, kBulletColours[i]);
        glx_PaletteItemSetImage(pal, 0, i, img);
        glx_PaletteItemSetTag(pal, 0, i, glx_InternTag(("BU_COLOR_" + std::to_string(i)).c_str()));
    }
    return pal;
}

// ---- building ----------------------------------------------------------------------------------
// A face field lists every face of the face list; a size field the sizes
// of the first face, a size below 10 after one blank.
void fill_faces(GlxDialogItem* combo) {
    int32_t n = 0;
    FontFace* faces = font_FaceList(&n);
    for (int32_t i = 0; faces && i < n; i++)
        if (faces[i].name) glx_ListAppendNative(combo, glx_StringToStd(faces[i].name).c_str());
}
void fill_sizes(GlxDialogItem* combo) {
    int32_t n = 0;
    FontFace* faces = font_FaceList(&n);
    if (!faces || n < 1) return;
    for (int32_t i = 0; i < faces[0].size_count; i++) {
        int32_t size = faces[0].sizes[i];
        glx_ListAppendNative(combo, ((size <= 9 ? " " : "") + std::to_string(size)).c_str());
    }
}

void add_fields(GlxDialogItem* d, int h, const FieldItem* fields, int n, GlxItemNotify notify, int first_row) {
    for (int i = 0; i < n; i++) {
        int y = row_y(h, first_row + i);
        add(d, glx_LabelClass, nullptr, 10, y, 110, 24, fields[i].label);
        GlxDialogItem* t = add(d, fields[i].combo ? glx_ComboClass : glx_TextItemClass, fields[i].tag, 125, y, 150, 24,
                               nullptr);
        if (fields[i].combo) {
            if (std::string(fields[i].tag) == "TEXT_DIA_SIZE") fill_sizes(t);
            else fill_faces(t);
        }
        glx_ItemSetNotify(t, notify);
    }
}

void build_para(GlxDialogItem* d) {
    const int h = d->rect.h;
    add_fields(d, h, kParaFields, 6, para_typed, 0);
    const char* units[3] = {"PG_INDENT_LEFT_UNITS", "PG_INDENT_RIGHT_UNITS", "PG_INDENT_LINE_UNITS"};
    for (int i = 0; i < 3; i++) add(d, glx_LabelClass, units[i], 285, row_y(h, i), 100, 24, "points");
    for (int i = 3; i < 6; i++) add(d, glx_LabelClass, nullptr, 285, row_y(h, i), 100, 24, "points");
    GlxDialogItem* just = add(d, glx_ChoiceClass, "PG_JUST", 125, row_y(h, 6), 150, 24, nullptr);
    for (const char* j : {"Left", "Centre", "Right", "Full"}) glx_ListAppendNative(just, j);
    glx_ItemSetNotify(just, para_justification);
    add(d, glx_LabelClass, nullptr, 10, row_y(h, 6), 110, 24, "Justification");
    add(d, glx_ButtonClass, "PG_APPLY", 290, 10, 90, 28, "Apply");
}

void build_attr(GlxDialogItem* d) {
    const int h = d->rect.h;
    add_fields(d, h, kAttrFields, 3, attr_typed, 0);
    add(d, glx_LabelClass, "TEXT_DIA_DESC", 10, row_y(h, 3), 370, 24, "");
    int i = 4;
    for (const ToggleItem& t : kAttrToggles) {
        GlxDialogItem* it = add(d, glx_ToggleClass, t.tag, 20, row_y(h, i++), 200, 24, t.label);
        it->command = it->object.tag;   // a toggle issues its command when clicked
    }
    add(d, glx_ButtonClass, "TEXT_DIA_APPLY", 290, 10, 90, 28, "Apply");
    // The text colour and the shadow colour, beside the style buttons.
    add(d, glx_LabelClass, nullptr, 230, row_y(h, 4), 150, 24, "Text colour");
    add_attr_colours(d, kColourRows[0], 230, row_y(h, 5) + 2);
    add(d, glx_LabelClass, nullptr, 230, row_y(h, 6), 150, 24, "Shadow colour");
    add_attr_colours(d, kColourRows[1], 230, row_y(h, 7) + 2);
}

// An up and a down arrow cell beside a field, tagged palette + "_UP" and
// palette + "_DOWN".
void add_stepper(GlxDialogItem* d, const char* palette, int x, int y) {
    const int cw = 18, ch = 12;
    GlxDialogItem* pal = add(d, glx_PaletteClass, palette, x, y, cw, 2 * ch, nullptr);
    glx_PaletteSetGrid(pal, 2, 1, cw, ch);
    for (int row = 0; row < 2; row++) {
        GlxImage* img = glx_ImageCreate(cw - 6, ch - 4, 24);
        if (img) {
            glx_ImageFill(img, 0xFFFFFF);
            // A triangle: its point up in the top cell, down in the bottom
            // one (image rows count from the bottom).
            const int w = cw - 6, hh = ch - 4;
            for (int y = 0; y < hh; y++) {
                int half = (row == 0 ? hh - 1 - y : y) * w / (2 * hh);
                for (int x = w / 2 - half; x <= w / 2 + half; x++) glx_ImageSetPixel(img, x, y, 0x000000);
            }
        }
        glx_PaletteItemSetImage(pal, row, 0, img);
        glx_PaletteItemSetTag(pal, row, 0, glx_InternTag((std::string(palette) + (row == 0 ? "_UP" : "_DOWN")).c_str()));
    }
}

// A field row of the bullets page at (x, y) of its owner, with its label
// and, when it steps, its up and down cells.
GlxDialogItem* add_bullet_field(GlxDialogItem* d, const FieldItem& f, int y) {
    add(d, glx_LabelClass, nullptr, 10, y, 110, 24, f.label);
    GlxDialogItem* t = add(d, f.combo ? glx_ComboClass : glx_TextItemClass, f.tag, 125, y, 150, 24, nullptr);
    if (f.combo) fill_faces(t);
    glx_ItemSetNotify(t, bullet_typed);
    for (const Stepper& st : kSteppers)
        if (std::string(st.field_tag) == f.tag) add_stepper(d, st.palette, 277, y);
    return t;
}

const FieldItem& bullet_field(int field) {
    for (const FieldItem& f : kBulletFields)
        if (f.field == field) return f;
    return kBulletFields[0];
}

// The bullets page: the style list and the level, then three containers:
// the look of the bullet ("BU_FORMAT_CONT": font, size, indent, spacing,
// colour), the numbering ("BU_NUMLIST_CONT": start number, format,
// separator) and the glyph ("BU_BULLIST_CONT": preview and chooser).
void build_bullets(GlxDialogItem* d) {
    const int h = d->rect.h;
    add(d, glx_LabelClass, nullptr, 10, row_y(h, 0), 110, 24, "Bullet");
    GlxDialogItem* style = add(d, glx_ChoiceClass, "BU_STYLE", 125, row_y(h, 0), 150, 24, nullptr);
    for (const char* s : kStyles) glx_ListAppendNative(style, s);
    glx_ItemSetNotify(style, bullet_choice);
    add_bullet_field(d, bullet_field(BU_FIELD_LEVEL), row_y(h, 1));

    // Rows 2 to 6; positions inside a container count from its corner.
    const int fy = row_y(h, 6) - 3;
    GlxDialogItem* look = add(d, glx_ContainerClass, "BU_FORMAT_CONT", 0, fy, 298, 5 * kRow, nullptr);
    add_bullet_field(look, bullet_field(BU_FIELD_FONT), row_y(h, 2) - fy);
    add_bullet_field(look, bullet_field(BU_FIELD_SIZE), row_y(h, 3) - fy);
    add_bullet_field(look, bullet_field(BU_FIELD_INDENT), row_y(h, 4) - fy);
    add_bullet_field(look, bullet_field(BU_FIELD_SPACING), row_y(h, 5) - fy);
    add(look, glx_LabelClass, nullptr, 10, row_y(h, 6) - fy, 110, 24, "Colour");
    add(look, swatch_class(), "BU_SWATCH", 125, row_y(h, 6) + 2 - fy, 20, 20, nullptr);
    add_colour_palette(look, 155, row_y(h, 6) + 2 - fy);

    // Rows 7 to 9.
    const int ny = row_y(h, 9) - 3;
    GlxDialogItem* numbers = add(d, glx_ContainerClass, "BU_NUMLIST_CONT", 0, ny, 298, 3 * kRow, nullptr);
    add_bullet_field(numbers, bullet_field(BU_FIELD_START), row_y(h, 7) - ny);
    add(numbers, glx_LabelClass, nullptr, 10, row_y(h, 8) - ny, 110, 24, "Numbers");
    GlxDialogItem* format = add(numbers, glx_ChoiceClass, "BU_FORMAT", 125, row_y(h, 8) - ny, 150, 24, nullptr);
    for (const char* s : kFormats) glx_ListAppendNative(format, s);
    glx_ItemSetNotify(format, bullet_choice);
    add(numbers, glx_LabelClass, nullptr, 10, row_y(h, 9) - ny, 110, 24, "Separator");
    GlxDialogItem* sep = add(numbers, glx_ChoiceClass, "BU_SEPARATOR", 125, row_y(h, 9) - ny, 150, 24, nullptr);
    for (const char* s : kSeparators) glx_ListAppendNative(sep, s);
    glx_ItemSetNotify(sep, bullet_choice);

    // Beside the look: the preview and the chooser's button.
    const int gy = row_y(h, 4);
    GlxDialogItem* glyph = add(d, glx_ContainerClass, "BU_BULLIST_CONT", 288, gy, 114, row_y(h, 2) + 64 - gy, nullptr);
    add(glyph, preview_class(), "BU_GLYPH", 12, row_y(h, 2) - gy, 64, 64, nullptr);
    add(glyph, glx_ButtonClass, "BU_CHOOSE_GLYPH", 2, 0, 110, 28, "Character...");
    add(d, glx_ButtonClass, "BU_APPLY", 310, 10, 90, 28, "Apply");
}

void destroy_windows(void*) {
    if (s_registered) evt_unregister(s_handlers, 8);
    s_registered = false;
    for (GlxDialogItem*& d : s_sections) d = nullptr;   // the notebook's own
    gl_DestroyChooser();
    glx_TimerDestroy(s_refresh_timer);
    s_refresh_timer = nullptr;
}

void ensure_pages() {
    if (!glx_UiIsStarted()) return;
    static const TextPagesShellHooks shell = {
        .notice = notice,
        .units = units,
    };
    if (!pres_TextPagesBuilt()) pres_TextPagesInit(&shell);
    if (!s_registered) {
        // After the pages' own handlers (higher priorities), so that the
        // sections show what the pages took.
        static const int32_t cats[8] = {0, 2, 4, 7, 8, 15, 17, 23};
        for (int i = 0; i < 8; i++) {
            s_handlers[i] = EventHandler{};
            s_handlers[i].category = cats[i];
            s_handlers[i].priority = 0;
        }
        evt_register(s_handlers, 8, after_event);
        s_registered = true;
        exit_register(static_cast<ExitCallback>(destroy_windows), nullptr);
    }
}

// The commands of the sections' buttons, toggles and colour cells, which
// the notebook's dialog passes on by tag.
int page_of(GlxDialogItem* it) {
    for (int i = 0; i < 3; i++)
        for (GlxObject* o = it ? &it->object : nullptr; o;) {
            if (o == &s_sections[i]->object) return i;
            if (!glx_ObjectIsA(o, glx_DialogItemClass)) break;
            o = reinterpret_cast<GlxDialogItem*>(o)->owner;
        }
    return -1;
}
void section_command(GlxTag command, GlxDialogItem* it, void*) {
    int page = page_of(it);
    page_command(command, page < 0 ? APP_PAGE_ATTR : page, it);
}

void open_page(int page) {
    if (s_notebook.build && glx_UiIsStarted()) s_notebook.build();
    ensure_pages();
    if (!glx_UiIsStarted()) return;
    static const char* const kSections[3] = {"TEXT_PG_CONTAINER", "TEXT_ATTR_CONTAINER", "TEXT_BU_CONTAINER"};
    if (s_notebook.open_section) s_notebook.open_section("TEXT_CONTAINER", kSections[page]);
    refresh_all();
}
}  // namespace

void txt_ParaPageOpen(CommandContext*) { open_page(APP_PAGE_PARA); }
void app_CmdJustify(CommandContext* c) {
    static const char* const kTags[4] = {"C_MB_TXT_JUST_LEFT", "C_MB_TXT_JUST_CENTR", "C_MB_TXT_JUST_RIGHT",
                                         "C_MB_TXT_JUST_FULL"};
    for (int i = 0; i < 4; i++)
        if (c->command == glx_InternTag(kTags[i])) request_justification(i);
    if (pres_TextPagesBuilt()) refresh_all();
}
void txt_CmdTextAttributes(CommandContext*) { open_page(APP_PAGE_ATTR); }
void txt_CmdTextColour(CommandContext* c) {
    if (c && c->item && page_of(c->item) == APP_PAGE_ATTR) page_command(c->command, APP_PAGE_ATTR, c->item);
    else open_page(APP_PAGE_ATTR);
}
void bu_ShowPage(CommandContext*) { open_page(APP_PAGE_BULLETS); }
void txt_ShowBulletsCommand(CommandContext*) {}

GlxDialog* app_TextPageDialog(int page) {
    return page >= 0 && page < 3 && s_sections[page] ? s_sections[page]->dialog : nullptr;
}

void app_TextPagesSetNotebook(const TextNotebookOps* ops) { s_notebook = ops ? *ops : TextNotebookOps{}; }

void app_TextSectionInit(GlxDialogItem* section, int which) {
    static const int kPage[3] = {APP_PAGE_ATTR, APP_PAGE_PARA, APP_PAGE_BULLETS};
    if (!section || which < 0 || which > 2) return;
    int page = kPage[which];
    s_sections[page] = section;
    if (page == APP_PAGE_PARA) build_para(section);
    else if (page == APP_PAGE_ATTR) build_attr(section);
    else build_bullets(section);
    if (s_notebook.register_command) {
        for (const char* t : {"PG_APPLY", "TEXT_DIA_APPLY", "BU_APPLY", "BU_CHOOSE_GLYPH"})
            s_notebook.register_command(t, section_command);
        for (const ToggleItem& t : kAttrToggles) s_notebook.register_command(t.tag, section_command);
        for (const char* t : kColourRows) s_notebook.register_command(t, section_command);
        for (size_t i = 0; i < std::size(kBulletColours); i++)
            s_notebook.register_command(("BU_COLOR_" + std::to_string(i)).c_str(), section_command);
        for (const Stepper& st : kSteppers)
            for (const char* end : {"_UP", "_DOWN"})
                s_notebook.register_command((std::string(st.palette) + end).c_str(), section_command);
    }
    // The pages' state is made when a Text menu command first opens one.
    if (pres_TextPagesBuilt()) refresh_all();
}
void app_TextPagesRefresh() { refresh_all(); }
