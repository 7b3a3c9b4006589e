// pres_style.cpp - styles, style sheets and masters: the default style
// sheet and style, freeing, taking over another style, lookups of a
// style's parts, the default attributes and glyph table, and the hooks
// through which core's style coders reach the model's records.
#include "document/pres_model.h"
#include "document/pres_sorter.h"
#include "document/pres_page.h"
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_try.h"
#include "core/exit.h"
#include "core/style_qxdr.h"
#include "core/dbg.h"
#include "core/qxdr_container.h"
#include "kit/glx.h"
#include "kit/glx_color.h"

namespace {
Style* g_default_style = nullptr;

// 0, or QXDR_ERR_NOMEM when a text could not take its colour.
int pres_ColorMasterTexts(Scene* s, Palette* pal) {
    TextRecord* texts[3] = {s->title, s->subtitle, s->footer};
    for (int i = 0; i < 3; i++) {
        if (!texts[i]) continue;
        ColorValue c{};
        pres_ColorSetIndex(&c, pal, i);
        if (int st = txt_SetColor(texts[i], &c, 0, texts[i]->length, 2)) return st;
    }
    return 0;
}
}  // namespace

// The text engine builds the default attributes, over its one built-in
// palette; the model uses the same records.
const CharAttrs* pres_DefaultCharAttrs() { return txt_BuiltinCharAttrs(); }
const ParaAttrs* pres_DefaultParaAttrs() { return txt_BuiltinParaAttrs(); }

namespace {
// The default character and paragraph attributes as a sheet's own copies;
// false when memory runs out (what was made stays with the sheet).  The
// text colour is the text entry of the sheet's own palette, so that every
// new text takes the colour of the presentation's style at once (a dark
// style's light text), and follows the palette when another style is
// applied.
bool pres_SheetDefaultAttrs(StyleSheet* ss) {
    ss->char_defaults = static_cast<CharAttrs*>(glx_MemTryAllocZeroed(sizeof(CharAttrs)));
    if (!ss->char_defaults || txt_CharAttrsCopy(pres_DefaultCharAttrs(), ss->char_defaults, 0) != 0)
        return false;
    if (ss->palette) pres_ColorSetIndex(&ss->char_defaults->color, ss->palette, 3);
    ss->para_defaults = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)));
    return ss->para_defaults && txt_ParaAttrsCopy(pres_DefaultParaAttrs(), ss->para_defaults) == 0;
}

bool pres_SheetDefaultParts(StyleSheet* ss) {
    ss->palette = static_cast<Palette*>(glx_MemTryAllocZeroed(sizeof(Palette)));
    if (!ss->palette) return false;
    pres_DefaultPalette(ss->palette);
    if (!pres_SheetDefaultAttrs(ss)) return false;
    ss->page = static_cast<PageLayout*>(glx_MemTryAllocZeroed(sizeof(PageLayout)));
    if (!ss->page) return false;
    *ss->page = PageLayout{792, 612, 9, 9, 9, 9};
    if (!(ss->scene_master = pres_SceneNew(nullptr, 1))) return false;
    if (pres_ColorMasterTexts(ss->scene_master, ss->palette) != 0) return false;
    if (!(ss->title_master = pres_SceneNew(nullptr, 0))) return false;
    if (pres_ColorMasterTexts(ss->title_master, ss->palette) != 0) return false;
    // The editor builds both masters' drawings for the page: the scene
    // master's, drawn beneath the scenes, and the title master's, which
    // new scenes copy with the master.  A master it could not build stays
    // without one, as a master read without one.
    if (const auto build = pres_DrawingHooks()->build_master_drawing) {
        (void)build(ss->scene_master, 0, ss->page);
        (void)build(ss->title_master, 1, ss->page);
    }
    ss->print = prn_SettingsNew();
    return ss->print != nullptr;
}
}  // namespace

StyleSheet* pres_StyleSheetDefault() {
    auto* ss = static_cast<StyleSheet*>(glx_MemTryAllocZeroed(sizeof(StyleSheet)));
    if (!ss) return nullptr;
    ss->format = 1;
    if (!pres_SheetDefaultParts(ss)) {
        pres_StyleSheetFree(ss);
        return nullptr;
    }
    return ss;
}

static BulletGlyphTable* pres_NewDefaultGlyphTable() {
    static const struct { const char* font; int code; } marks[GLYPH_LEVELS] = {
        {"Dingbats", 108}, {"Dingbats", 110}, {"Dingbats", 115}, {"Swiss 721", 45},
        {"Dingbats", 51},  {"Dingbats", 116}, {"Dingbats", 213}, {"Dingbats", 87},
        {"Dingbats", 228}, {"Dingbats", 118}, {"Dingbats", 170}, {"Dingbats", 168},
    };
    auto* t = static_cast<BulletGlyphTable*>(glx_MemTryAllocZeroed(sizeof(BulletGlyphTable)));
    if (!t) return nullptr;
    for (int i = 0; i < GLYPH_LEVELS; i++) {
        auto* g = static_cast<BulletGlyph*>(glx_MemTryAllocZeroed(sizeof(BulletGlyph)));
        if (!g) {
            pres_GlyphTableFree(t);
            return nullptr;
        }
        t->glyphs[i] = g;
        g->kind = 0;
        g->spacing = i < 2 ? 5 : 0;
        g->indent = i == 0 ? 0.0f : 20.0f;
        PresHeldString name(glx_StringTryFromNative(marks[i].font));
        g->color = glx_ColorTryCreate();
        GlxChar mark[2] = {glx_CharFromNative(uint8_t(marks[i].code)), 0};
        g->chars = glx_StringTryDup(mark);
        if (!name || !g->color || !g->chars) {
            pres_GlyphTableFree(t);
            return nullptr;
        }
        font_DescInit(font_FindFaceOrDefault(name.get()), &g->font);
        font_DescSetSize(&g->font, i < 2 ? 12 : 18);
    }
    return t;
}

// The process-wide table of default marks, made on first use; null while
// it cannot be made.
BulletGlyphTable* pres_DefaultGlyphTable() {
    static BulletGlyphTable* t = nullptr;
    if (!t) {
        t = pres_NewDefaultGlyphTable();
        if (t) t->keep = 1;
    }
    return t;
}

void pres_GlyphTableFree(BulletGlyphTable* t) {
    if (!t) return;
    for (auto* g : t->glyphs) pres_GlyphFree(g);
    glx_MemFree(t);
}

static void pres_DefaultStyleCleanup(void*) {
    pres_StyleFree(g_default_style);
    g_default_style = nullptr;
}

void pres_DefaultStyleInit() {
    if (g_default_style) return;
    auto* style = static_cast<Style*>(glx_MemTryAllocZeroed(sizeof(Style)));
    if (!style) return;
    style->sheet = pres_StyleSheetDefault();
    style->glyph_tables = style->sheet ? ll2_create() : nullptr;
    BulletGlyphTable* t = style->glyph_tables ? pres_NewDefaultGlyphTable() : nullptr;
    if (!t || !ll2_append(style->glyph_tables, t)) {
        pres_GlyphTableFree(t);
        pres_StyleFree(style);
        return;
    }
    g_default_style = style;
    exit_register(static_cast<ExitCallback>(pres_DefaultStyleCleanup), nullptr);
}

Style* pres_DefaultStyle() { return g_default_style; }

static int pres_GlyphTableFreeFn(void* data, void*) {
    auto* t = static_cast<BulletGlyphTable*>(data);
    if (t && !t->keep) pres_GlyphTableFree(t);
    return 0;
}

namespace {
// Palette records whose style has gone, kept until shut-down.
std::vector<Palette*>* g_retired = nullptr;

void free_retired(void*) {
    if (!g_retired) return;
    for (Palette* p : *g_retired) glx_MemFree(p);
    delete g_retired;
    g_retired = nullptr;
}
}  // namespace

// A palette's record outlives its style: a colour elsewhere may still
// name it (the laid-out text of a view not yet laid out again, a text
// made while another presentation was the current one), and shows the
// colour it had.  Its name goes at once; the records go at shut-down (a
// few hundred bytes for each style closed).
void pres_PaletteRetire(Palette* pal) {
    if (!pal) return;
    glx_StringFree(pal->name);
    pal->name = nullptr;
    if (!g_retired) {
        g_retired = new (std::nothrow) std::vector<Palette*>();
        // Freed after every other shut-down step: those (the default
        // style's end, the windows that show colours) may still read a
        // colour that names one.
        if (!g_retired || !exit_register_last(static_cast<ExitCallback>(free_retired), nullptr)) {
            delete g_retired;
            g_retired = nullptr;
            glx_MemFree(pal);
            return;
        }
    }
    try {
        g_retired->push_back(pal);
    } catch (const std::bad_alloc&) {
        glx_MemFree(pal);
    }
}

void pres_StyleSheetFree(StyleSheet* ss) {
    if (!ss) return;
    pres_PaletteRetire(ss->palette);
    // The masters leave the sheet before they go, so that nothing asked
    // meanwhile (whether the model keeps a chart an object showed) finds a
    // master half freed.
    for (Scene** m : {&ss->scene_master, &ss->title_master}) {
        Scene* master = *m;
        *m = nullptr;
        pres_SceneDestroy(master);
    }
    txt_CharAttrsFree(ss->char_defaults);
    txt_ParaAttrsFree(ss->para_defaults);
    glx_MemFree(ss->page);
    prn_SettingsFree(ss->print);
    glx_MemFree(ss);
}

void pres_StyleFree(Style* s) {
    if (!s) return;
    pres_StyleSheetFree(s->sheet);
    if (s->glyph_tables) ll2_destroy(s->glyph_tables, pres_GlyphTableFreeFn, nullptr);
    glx_StringFree(s->name);
    glx_MemFree(s);
}

namespace {
void repoint(ColorValue* c, const Palette* from, Palette* to) {
    if (c && c->kind == CLR_INDEX && c->c.palette == from) c->c.palette = to;
}

// Colours of a text that name one palette record name another: its
// character colours, placeholder and bullet colours.
void repoint_text(TextRecord* t, const Palette* from, Palette* to) {
    for (TextRun* r = t ? t->run_head : nullptr; r; r = r->next) {
        if (!r->attrs) continue;
        if (r->kind == TXT_RUN_CHAR) {
            auto* a = static_cast<CharAttrs*>(r->attrs);
            repoint(&a->color, from, to);
        } else if (r->kind == TXT_RUN_PARA) {
            auto* a = static_cast<ParaAttrs*>(r->attrs);
            repoint(a->ghost_color, from, to);
            repoint(a->label_color, from, to);
        }
    }
}

// A style's colours that name its palette record by pointer (its default
// text colour, the texts of its masters) name the record that takes the
// palette's place.
void repoint_style(StyleSheet* ss, const Palette* from, Palette* to) {
    if (ss->char_defaults) repoint(&ss->char_defaults->color, from, to);
    if (ss->para_defaults) {
        repoint(ss->para_defaults->ghost_color, from, to);
        repoint(ss->para_defaults->label_color, from, to);
    }
    for (Scene* m : {ss->scene_master, ss->title_master})
        if (m)
            for (TextRecord* t : {m->title, m->subtitle, m->footer}) repoint_text(t, from, to);
}
}  // namespace

namespace {
void take(ColorValue* c, Palette* pal) {
    if (c && c->kind == CLR_INDEX && c->c.palette != pal) c->c.palette = pal;
}
void take_text(TextRecord* t, void* pal) {
    auto* to = static_cast<Palette*>(pal);
    for (TextRun* r = t ? t->run_head : nullptr; r; r = r->next) {
        if (!r->attrs) continue;
        if (r->kind == TXT_RUN_CHAR) {
            take(&static_cast<CharAttrs*>(r->attrs)->color, to);
        } else if (r->kind == TXT_RUN_PARA) {
            auto* a = static_cast<ParaAttrs*>(r->attrs);
            take(a->ghost_color, to);
            take(a->label_color, to);
        }
    }
}
}  // namespace

Palette* pres_PaletteOf(Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr;
}

void pres_TextTakePalette(TextRecord* t, Palette* pal) {
    if (t && pal) take_text(t, pal);
}

void pres_ChartTakePalette(SceneChart* c, Palette* pal) {
    if (!c || !pal) return;
    for (TextRecord* t : {c->title, c->subtitle, c->footer}) take_text(t, pal);
    if (c->kind != CHART_BULLETS) return;
    for (Ll2Node* b = c->content ? static_cast<Ll2List*>(c->content)->head : nullptr; b; b = b->next)
        if (b->data) take_text(static_cast<Bullet*>(b->data)->text, pal);
}

void pres_SceneTakePalette(Scene* s, Palette* pal) {
    if (!s || !pal) return;
    for (TextRecord* t : {s->title, s->subtitle, s->footer}) take_text(t, pal);
    if (const auto texts = pres_DrawingHooks()->drawing_texts) texts(s->drawing, take_text, pal);
    for (Ll2Node* n = s->charts ? s->charts->head : nullptr; n; n = n->next)
        pres_ChartTakePalette(static_cast<SceneChart*>(n->data), pal);
}

namespace {
// A colour that names a palette about to be freed keeps what it shows, as
// a colour of its own.
void detach(ColorValue* c, const Palette* gone) {
    if (!c || c->kind != CLR_INDEX || c->c.palette != gone) return;
    int r = 0, g = 0, b = 0;
    if (pres_ColorToRGB(c, &r, &g, &b) != 0) r = g = b = 0;
    pres_ColorSetRGB(c, r, g, b);
}

void detach_text(TextRecord* t, void* gone) {
    for (TextRun* r = t ? t->run_head : nullptr; r; r = r->next) {
        if (!r->attrs) continue;
        if (r->kind == TXT_RUN_CHAR) {
            detach(&static_cast<CharAttrs*>(r->attrs)->color, static_cast<const Palette*>(gone));
        } else if (r->kind == TXT_RUN_PARA) {
            auto* a = static_cast<ParaAttrs*>(r->attrs);
            detach(a->ghost_color, static_cast<const Palette*>(gone));
            detach(a->label_color, static_cast<const Palette*>(gone));
        }
    }
}

void detach_scene(Scene* sc, const Palette* gone) {
    if (!sc) return;
    void* ctx = const_cast<Palette*>(gone);
    for (TextRecord* t : {sc->title, sc->subtitle, sc->footer}) detach_text(t, ctx);
    if (const auto texts = pres_DrawingHooks()->drawing_texts) texts(sc->drawing, detach_text, ctx);
    for (Ll2Node* n = sc->charts ? sc->charts->head : nullptr; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        if (!c) continue;
        for (TextRecord* t : {c->title, c->subtitle, c->footer}) detach_text(t, ctx);
        if (c->kind != CHART_BULLETS) continue;
        for (Ll2Node* b = c->content ? static_cast<Ll2List*>(c->content)->head : nullptr; b; b = b->next)
            if (b->data) detach_text(static_cast<Bullet*>(b->data)->text, ctx);
    }
}
}  // namespace

void pres_ForgetPalette(Presentation* owner) {
    // The process-wide default style is never freed with a presentation.
    if (!owner || !owner->style || owner->style == pres_DefaultStyle()) return;
    const Palette* gone = owner->style->sheet ? owner->style->sheet->palette : nullptr;
    Ll2List* open = pres_OpenList();
    if (!gone || !open) return;
    for (Ll2Node* n = open->head; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (!p || p == owner) continue;
        for (Ll2Node* s = p->scenes ? p->scenes->head : nullptr; s; s = s->next)
            detach_scene(static_cast<Scene*>(s->data), gone);
        StyleSheet* ss = p->style ? p->style->sheet : nullptr;
        if (!ss || ss->palette == gone) continue;
        if (ss->char_defaults) detach(&ss->char_defaults->color, gone);
        if (ss->para_defaults) {
            detach(ss->para_defaults->ghost_color, gone);
            detach(ss->para_defaults->label_color, gone);
        }
        detach_scene(ss->scene_master, gone);
        detach_scene(ss->title_master, gone);
    }
}

void pres_ApplyStyle(Style* s, Presentation* p) {
    if (!s || !p) return;
    StyleSheet* old = p->style ? p->style->sheet : nullptr;
    StyleSheet* ss = s->sheet;
    // The old style goes with its masters, their charts, bullets and
    // drawings, which the journal may name (an edit made in the master
    // view): the journal lets go of everything first, while the old masters
    // are still the presentation's, so nothing it names is freed under it.
    if (p->style != s && p->style && p->style != pres_DefaultStyle()) undo_clear(p->journal);
    if (old && old->palette && ss && ss->palette && old->palette != ss->palette) {
        Palette* keep = old->palette;
        Palette* gone = ss->palette;
        glx_StringFree(keep->name);
        *keep = *gone;                   // colours and the name move over
        ss->palette = keep;
        old->palette = nullptr;
        repoint_style(ss, gone, keep);
        gone->name = nullptr;   // moved over
        pres_PaletteRetire(gone);
    }
    // The presentation takes the new page: its scenes and masters are
    // rescaled from the page it has (the old sheet's) as Page Setup does.
    // The process-wide default style is never changed that way.
    if (ss && ss->page) {
        const auto geometry = pres_DrawingHooks()->set_page_geometry;
        if (!geometry || p->style == pres_DefaultStyle() || geometry(p, ss->page) != 0) p->page = *ss->page;
    }
    if (p->style != s) {
        if (p->style != pres_DefaultStyle()) {
            // A chart or bullet of the old masters (one added in the master
            // view) stops being the current one before it goes.
            for (Scene* m : {old ? old->scene_master : nullptr, old ? old->title_master : nullptr}) {
                if (!m) continue;
                if (p->current_bullet && pres_SceneHoldsBullet(p->current_bullet, m)) pres_SetCurrentBullet(p, nullptr);
                if (p->current_chart && pres_SceneHoldsChart(p->current_chart, m)) pres_SetCurrentChart(p, nullptr);
            }
            // A scene that showed an old master's drawing (read so from its
            // file) shows the new scene master's, as every other scene.
            for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) {
                auto* sc = static_cast<Scene*>(n->data);
                for (Scene* m : {old ? old->scene_master : nullptr, old ? old->title_master : nullptr})
                    if (m && m->drawing && sc->master_drawing == m->drawing) sc->master_drawing = nullptr;
            }
            pres_StyleFree(p->style);
        }
        p->style = s;
    }
    // Without memory for a title master the sheet keeps none; new scenes
    // are then made of nothing.
    if (ss && !ss->title_master) ss->title_master = pres_SceneNew(p, 0);
    // The masters of a style written elsewhere show this program's
    // placeholder texts (without memory they keep those they have).
    if (ss) {
        (void)pres_SceneDictionaryGhosts(ss->scene_master, 1);
        (void)pres_SceneDictionaryGhosts(ss->title_master, 0);
    }
    p->modified = p->changed = 1;
}

const PageLayout* pres_PageOf(const Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

void* pres_StylePart(Style* s, int kind) {
    if (!s || !s->sheet) return nullptr;
    Scene* tm = s->sheet->title_master;
    if (kind == 25) return tm ? tm->charts : nullptr;
    if (kind < 8 || kind > 10 || !tm || !tm->drawing) return nullptr;
    TextRecord* text = kind == 8 ? tm->title : kind == 9 ? tm->subtitle : tm->footer;
    DrawObject* o = pres_FindTextObject(tm->drawing, text);
    const PresDrawingHooks* h = pres_DrawingHooks();
    if (!o || !h->object_bounds) return nullptr;
    auto* rect = static_cast<float*>(glx_MemTryAllocZeroed(4 * sizeof(float)));
    if (!rect || h->object_bounds(o, rect) != 0) {
        glx_MemFree(rect);
        return nullptr;
    }
    return rect;
}

static int pres_NoUndo(void*) { return 0; }

SceneChart* pres_MasterChartAdd(Presentation* p) {
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    Scene* sm = ss ? ss->scene_master : nullptr;
    if (!sm) return nullptr;
    int32_t n = sm->charts ? sm->charts->count : 0;
    if (n >= 4) return nullptr;
    SceneChart* c = pres_ChartNew(CHART_GRAPH_ONLY, 0);
    if (!c) return nullptr;
    char native[24];
    std::snprintf(native, sizeof native, "CHART %d", int(n + 1));
    PresHeldString label(glx_StringTryFromNative(native));
    bool done = label && txt_InsertString(c->title, 0, label.get(), 1, 2) >= 0;
    if (done && !sm->charts) sm->charts = ll2_create();
    Ll2Node* node = done && sm->charts ? ll2_append(sm->charts, c) : nullptr;
    if (!node) {
        pres_ChartDestroy(c);
        return nullptr;
    }
    float W = p->page.width, H = p->page.height;
    float x = (n == 1 || n == 3) ? W / 2 : W / 8;
    float y = n >= 2 ? H / 2 : H / 8;
    const PresDrawingHooks* h = pres_DrawingHooks();
    // A chart that cannot be placed leaves the master as it was.
    if (!h->master_chart_place || h->master_chart_place(sm, c, x, y, W / 4, H / 4) != 0) {
        ll2_remove(sm->charts, node, nullptr, nullptr);
        pres_ChartDestroy(c);
        return nullptr;
    }
    undo_push(p->journal, pres_NoUndo, pres_NoUndo, pres_NoUndo, nullptr);
    p->modified = p->changed = 1;
    return c;
}

Palette* pres_CurrentPalette() { return pres_PaletteOf(pres_Current()); }

// ---- the model's services to core's style coders and to the text engine ----------
static void pres_TextDefaults(const CharAttrs** ca, const ParaAttrs** pa) {
    Presentation* p = pres_Current();
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    if (ss) {
        *ca = ss->char_defaults;
        *pa = ss->para_defaults;
    }
}

// A text's snapshots go to its own presentation's journal, which goes
// with the text; a text of no open presentation (one being made, or one
// whose scene an undo took out) to the current one's.
static UndoJournal* pres_TextJournal(const TextRecord* t) {
    Presentation* p = pres_FindByText(t);
    if (!p) p = pres_Current();
    return p ? p->journal : nullptr;
}

static void pres_MarkModified(void* owner) {
    auto* p = static_cast<Presentation*>(owner);
    if (p) p->modified = p->changed = 1;
}

static StyleSheet** pres_StyleSheetField(Style* s) { return &s->sheet; }
static Ll2List** pres_StyleSetsField(Style* s) { return &s->glyph_tables; }
static int pres_BulletSetBody(QxdrStream*, void*) { return 0; }

// The sheet's own colours read after its palette (its default text
// colour) name that palette, as they did when the sheet was written.
static int pres_SheetPalette(QxdrStream* s, StyleSheet* ss) {
    int st = qxdr_palette_ref(s, &ss->palette);
    if (st == 0 && s->dir == QXDR_DECODE && !s->palette) s->palette = ss->palette;
    return st;
}
static int pres_SheetPara(QxdrStream* s, StyleSheet* ss) {
    return pres_QxdrOwned(s, reinterpret_cast<void**>(&ss->para_defaults),
                          [](QxdrStream* st, void** pp) {
                              return qxdr_paraattr_ref(st, reinterpret_cast<ParaAttrs**>(pp));
                          });
}
static int pres_SheetChar(QxdrStream* s, StyleSheet* ss) {
    return pres_QxdrOwned(s, reinterpret_cast<void**>(&ss->char_defaults),
                          [](QxdrStream* st, void** pp) {
                              return qxdr_charattr_ref(st, reinterpret_cast<CharAttrs**>(pp));
                          });
}
static int pres_SheetPage(QxdrStream* s, StyleSheet* ss) { return qxdr_page_layout_ref(s, &ss->page); }
static int pres_SheetPrint(QxdrStream* s, StyleSheet* ss) { return qxdr_print_settings_ref(s, &ss->print); }
static int pres_SheetDefaults(StyleSheet* ss) {
    // What was made stays with the sheet, which its reader frees on failure.
    return pres_SheetDefaultAttrs(ss) ? 0 : QXDR_ERR_NOMEM;
}

void pres_ModelInit() {
    static bool done = false;
    if (done) return;
    done = true;
    pres_OpenListInit();
    txt_SetDefaultsSource(pres_TextDefaults);
    txt_SetJournalSource(pres_TextJournal);
    pres_SetUnnamedPaletteSource(pres_CurrentPalette);
    undo_set_modified_hook(pres_MarkModified);
    static const StyleQxdrHooks hooks = {
        .style_size = sizeof(Style),
        .sheet_size = sizeof(StyleSheet),
        .bullet_set_size = sizeof(BulletGlyphTable),
        .style_sheet = pres_StyleSheetField,
        .style_sets = pres_StyleSetsField,
        .bullet_set_body = pres_BulletSetBody,
        .palette = pres_SheetPalette,
        .para_attrs = pres_SheetPara,
        .char_attrs = pres_SheetChar,
        .page_layout = pres_SheetPage,
        .print_settings = pres_SheetPrint,
        .default_attrs = pres_SheetDefaults,
    };
    style_qxdr_set_hooks(&hooks);
}

// ---- thumbnails ---------------------------------------------------------------------------
void pres_ThumbnailSize(const PageLayout* page, int* w, int* h) {
    float W = page ? page->width : 792, H = page ? page->height : 612;
    if (W <= 0 || H <= 0) {
        *w = *h = 150;
        return;
    }
    // The short side keeps at least one pixel: a page of a million points
    // by one (Page Setup allows it) still has a picture.
    if (H >= W) {
        *w = std::max(1, int(W * 150 / H));
        *h = 150;
    } else {
        *w = 150;
        *h = std::max(1, int(H * 150 / W));
    }
}

void pres_SceneThumbnailDropStored(Scene* s) {
    if (!s || !s->thumbnail_stored) return;
    const QxdrRasterHooks* rh = qxdr_raster_hooks();
    if (rh && rh->destroy) rh->destroy(s->thumbnail_stored);
    s->thumbnail_stored = nullptr;
}

GlxImage* pres_SceneThumbnail(Scene* s) {
    if (!s) return nullptr;
    if (s->thumbnail_stored) {
        const PresImageHooks* ih = pres_ImageHooks();
        char why[160] = "no reader of stored thumbnails";
        // As the thumbnails the program makes (256 colours): a thumbnail
        // read is written back as it was read, not at three times its size.
        if (!s->thumbnail && ih->image_create)
            s->thumbnail = ih->image_create(s->thumbnail_stored_w, s->thumbnail_stored_h, 256);
        if (!s->thumbnail) {
            // No image to be had (no memory): left as it was, asked again later.
            return nullptr;
        }
        if (!ih->stored_into_image ||
            ih->stored_into_image(s->thumbnail_stored, s->thumbnail, why, sizeof why) != 0) {
            dbg_trace("the stored thumbnail of scene %d is drawn anew: %s\n", int(s->number), why);
            s->layer_flags |= SCENE_THUMB_STALE;
        }
        pres_SceneThumbnailDropStored(s);
    }
    return s->thumbnail;
}

// A stored thumbnail about to be drawn anew: its image made, at its size,
// where it had none yet; the stored picture dropped unused.
static void stored_give_way(Scene* s) {
    if (!s || !s->thumbnail_stored) return;
    const PresImageHooks* ih = pres_ImageHooks();
    if (!s->thumbnail && ih->image_create)
        s->thumbnail = ih->image_create(s->thumbnail_stored_w, s->thumbnail_stored_h, 256);
    pres_SceneThumbnailDropStored(s);
}

void pres_SceneSorterViewDrop(Scene* s) {
    if (!s || !s->sorter_view) return;
    void* view = s->sorter_view;
    s->sorter_view = nullptr;
    if (const PresSorterHooks* h = pres_SorterHooks(); h->view_drop) h->view_drop(s, view);
}

// The thumbnail image of a presentation's size: kept when it has that
// size, else made (again) and marked stale.
static void thumbnail_prepare(Scene* s, Presentation* p) {
    const PresImageHooks* ih = pres_ImageHooks();
    // Drawn anew: what was read is not wanted.
    pres_SceneThumbnailDropStored(s);
    int w, h;
    pres_ThumbnailSize(pres_PageOf(p), &w, &h);
    if (s->thumbnail && ih->image_size) {
        int iw = 0, ihh = 0;
        ih->image_size(s->thumbnail, &iw, &ihh);
        if (iw == w && ihh == h) return;
        // Another shape: the view made for the old image goes, and a new
        // image is made at the display's depth.
        pres_SceneSorterViewDrop(s);
        if (ih->image_destroy) ih->image_destroy(s->thumbnail);
        s->thumbnail = ih->image_create(w, h, 0);
    }
    if (!s->thumbnail) {
        pres_SceneSorterViewDrop(s);
        s->thumbnail = ih->image_create(w, h, 256);
    }
    s->layer_flags |= SCENE_THUMB_STALE;
}

// The presentation whose page a scene's thumbnail takes: the one that
// holds the scene, whichever is current; the current one for a scene of
// no open presentation's list (a master, a scene being made).
static Presentation* thumbnail_owner(Scene* s) {
    Presentation* p = pres_FindByScene(s);
    return p ? p : pres_Current();
}

void pres_SceneThumbnailUpdate(Scene* s) {
    if (!s || !pres_ImageHooks()->image_create) return;
    Presentation* p = thumbnail_owner(s);
    thumbnail_prepare(s, p);
    pres_SceneThumbnailRender(p, s);
}

void pres_SceneThumbnailResize(Presentation* p, Scene* s) {
    if (!s || !pres_ImageHooks()->image_create) return;
    thumbnail_prepare(s, p);
}

void pres_SceneThumbnailMarkStale(Scene* s) {
    if (!s || !pres_ImageHooks()->image_create) return;
    thumbnail_prepare(s, thumbnail_owner(s));
    s->layer_flags |= SCENE_THUMB_STALE;
}

void pres_MasterThumbnailsStale(Presentation* p, Scene* master) {
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    if (!ss || !master || master != ss->scene_master || !p->scenes) return;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        // A scene with a master drawing of its own does not show this one.
        if (s && (!s->master_drawing || s->master_drawing == master->drawing)) s->layer_flags |= SCENE_THUMB_STALE;
    }
}

// The scene's sorter view, made when it has none, so that a later change
// of its drawings marks the thumbnail drawn now stale.
static void sorter_view_ensure(Presentation* p, Scene* s) {
    const PresSorterHooks* h = pres_SorterHooks();
    if (s && !s->sorter_view && h->view_new) s->sorter_view = h->view_new(p, s);
}

void pres_SceneThumbnailRender(Presentation* p, Scene* s) {
    const PresImageHooks* ih = pres_ImageHooks();
    if (!s || !ih->thumbnail_render) return;
    sorter_view_ensure(p, s);
    stored_give_way(s);
    uint32_t saved = s->layer_flags;
    s->layer_flags |= SCENE_LAYER_MASTER;
    ih->thumbnail_render(p, s);
    s->layer_flags = saved & ~uint32_t(SCENE_THUMB_STALE);
}

void pres_ScenesThumbnailRender(Presentation* p, Scene* const* scenes, int count) {
    const PresImageHooks* ih = pres_ImageHooks();
    if (!scenes || count <= 0 || !ih->thumbnail_render) return;
    if (!ih->thumbnails_render || count == 1) {
        for (int i = 0; i < count; i++) pres_SceneThumbnailRender(p, scenes[i]);
        return;
    }
    std::vector<uint32_t> saved;
    try {
        saved.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        for (int i = 0; i < count; i++) pres_SceneThumbnailRender(p, scenes[i]);
        return;
    }
    for (int i = 0; i < count; i++)
        if (scenes[i]) {
            sorter_view_ensure(p, scenes[i]);
            stored_give_way(scenes[i]);
            saved[size_t(i)] = scenes[i]->layer_flags;
            scenes[i]->layer_flags |= SCENE_LAYER_MASTER;
        }
    ih->thumbnails_render(p, scenes, count);
    for (int i = 0; i < count; i++)
        if (scenes[i]) scenes[i]->layer_flags = saved[size_t(i)] & ~uint32_t(SCENE_THUMB_STALE);
}
