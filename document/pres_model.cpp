// pres_model.cpp - presentation, scene, chart and bullet records: their
// constructors with defaults, their destructors and the model events they
// announce (category 15).
//
// Every constructor returns null when memory runs out, after freeing what
// it had made; it announces its record only once the record is whole, so a
// failed construction leaves no trace in the model or with its listeners.
#include "document/pres_model.h"
#include "document/pres_sorter.h"
#include <cstdio>
#include <cstring>
#include "core/evt.h"
#include "core/status.h"
#include "document/clip.h"
#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/pres_try.h"
#include "kit/glx.h"
#include "kit/glx_color.h"

void pres_Announce(int code, void* subject, void* context) {
    EventRecord e{};
    e.category = PRES_EVT_CATEGORY;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

// Texts of the string dictionary; the built-in English texts stand in
// while the shell has not registered its dictionary.  The dictionary lends
// its text; the copy is made here without raising.
int pres_StringTake(const char* key, GlxChar** out) {
    *out = nullptr;
    static const struct { const char* key; const char* text; } builtin[] = {
        {"GHOST_SLIDE_TITLE", "Click to add title"},
        {"GHOST_SLIDE_SUBTITLE", "Click to add subtitle"},
        {"GHOST_SLIDE_FOOTER", "Click to add footer"},
        {"GHOST_MASTER_SLIDE_TITLE", "Master title"},
        {"GHOST_MASTER_SLIDE_SUBTITLE", "Master subtitle"},
        {"GHOST_MASTER_SLIDE_FOOTER", "Master footer"},
        {"GHOST_CHART_TITLE", "Chart title"},
        {"GHOST_CHART_SUBTITLE", "Chart subtitle"},
        {"GHOST_CHART_FOOTER", "Chart footer"},
        {"GHOST_BULLET", "Click to add text"},
        {"UNTITLED", "UnTitled"},
    };
    const PresShellHooks* h = pres_ShellHooks();
    if (h->string) {
        const GlxChar* text = h->string(key);
        if (!text) return 0;
        *out = glx_StringTryDup(text);
        return *out ? 0 : QXDR_ERR_NOMEM;
    }
    for (const auto& b : builtin)
        if (std::strcmp(b.key, key) == 0) {
            *out = glx_StringTryFromNative(b.text);
            return *out ? 0 : QXDR_ERR_NOMEM;
        }
    return 0;
}

GlxChar* pres_String(const char* key) {
    GlxChar* s = nullptr;
    pres_StringTake(key, &s);
    return s;
}

// The placeholder colour: grey with 16-bit components 0xB332.
static ColorValue pres_PlaceholderColor() {
    ColorValue c{};
    pres_ColorSetRGB(&c, 0xB3, 0xB3, 0xB3);
    return c;
}

// Gives a text the placeholder of a dictionary key (nothing when the key
// has no text); 0, or QXDR_ERR_NOMEM with the text unchanged.
static int pres_SetGhost(TextRecord* t, const char* key) {
    GlxChar* text = nullptr;
    if (pres_StringTake(key, &text) != 0) return QXDR_ERR_NOMEM;
    PresHeldString g(text);
    if (!g || !g.get()[0]) return 0;
    ColorValue c = pres_PlaceholderColor();
    return txt_SetGhostText(t, 0, g.get(), int32_t(glx_StringLength(g.get())), &c, 1, 2, 0);
}

// ---- print settings (the print layer's record, kept with the model) ---------------
PrintSettings* prn_SettingsNew() {
    auto* p = static_cast<PrintSettings*>(glx_MemTryAllocZeroed(sizeof(PrintSettings)));
    if (!p) return nullptr;
    p->quality = 1;
    p->scale_percent = 100.0f;
    p->spare1 = 1;
    p->spare2 = 1;
    p->default_printer = 1;
    p->copies = 1;
    p->colour = 4;
    return p;
}

void prn_SettingsFree(PrintSettings* p) {
    if (!p) return;
    glx_StringFree(p->file_name);
    glx_StringFree(p->printer_name);
    glx_MemFree(p);
}

// ---- presentations -------------------------------------------------------------------
namespace {
// The untitled document's name: "UnTitled", numbered after the first open
// presentation; null when memory runs out.
GlxChar* pres_UntitledName() {
    GlxChar* text = nullptr;
    if (pres_StringTake("UNTITLED", &text) != 0) return nullptr;
    PresHeldString name(text ? text : glx_StringTryFromNative("UnTitled"));
    if (!name || !pres_OpenList() || pres_OpenList()->count <= 0) return name.release();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", int(pres_OpenList()->count));
    PresHeldString number(glx_StringTryFromNative(digits));
    return number ? glx_StringTryConcat(name.get(), number.get()) : nullptr;
}

// The untitled document's path: its name in the document folder of the
// preferences (the current directory when none is registered); false
// when the join or the path could not be made.  The kit's paths still
// raise when memory runs out (the caller guards the step).
bool pres_SetUntitledPath(Presentation* p, const GlxChar* name) {
    PresHeldString dir(ft_DocumentDir());
    if (!dir) return false;
    PresHeldString joined(ft_JoinPath(dir.get(), name));
    return joined && ft_SetPresentationPath(p, joined.get()) == 0;
}

// Fills a zeroed presentation; false when something could not be made.
bool pres_NewParts(Presentation* p) {
    p->style = static_cast<Style*>(glx_MemTryAllocZeroed(sizeof(Style)));
    if (!p->style) return false;
    p->style->sheet = pres_StyleSheetDefault();
    if (!p->style->sheet) return false;
    p->scenes = ll2_create();
    if (!p->scenes) return false;
    PresHeldString name(pres_UntitledName());
    if (!name) return false;
    bool path_set = false;
    if (!pres_TryStep([&] { path_set = pres_SetUntitledPath(p, name.get()); }) || !path_set) return false;
    p->description = glx_StringTryFromNative("");
    if (!p->description) return false;
    p->journal = undo_create(16);
    if (!p->journal) return false;
    undo_set_owner(p->journal, p);
    for (auto& l : p->view_lists)
        if (!(l = ll2_create())) return false;
    p->print = prn_SettingsNew();
    return p->print != nullptr;
}

int pres_SceneDestroyFn(void* data, void*) {
    pres_SceneDestroy(static_cast<Scene*>(data));
    return 0;
}

// Frees what a presentation holds and the record itself (no event).
void pres_Release(Presentation* p) {
    pres_UndoJournalFree(p);
    if (p->scenes) ll2_destroy(p->scenes, pres_SceneDestroyFn, nullptr);
    p->scenes = nullptr;
    glx_StringFree(p->path);
    glx_StringFree(p->file_description);
    glx_StringFree(p->description);
    glx_StringFree(p->base_text);
    for (auto& l : p->view_lists) {
        if (l) ll2_destroy(l, nullptr, nullptr);
        l = nullptr;
    }
    prn_SettingsFree(p->print);
    pres_GlyphArrayFree(p->glyphs);
    // The presentation owns its style; the process-wide default style is
    // never handed to a presentation.
    if (p->style != pres_DefaultStyle()) pres_StyleFree(p->style);
    pres_OpenListRemove(p);
    if (pres_Current() == p) pres_SetCurrent(nullptr);
    glx_MemFree(p);
}
}  // namespace

Presentation* pres_New() {
    pres_ModelInit();
    auto* p = static_cast<Presentation*>(glx_MemTryAllocZeroed(sizeof(Presentation)));
    if (!p) return nullptr;
    p->next_scene_id = 1;
    p->placeholders_hidden = 1;
    p->view_words[0] = 2;
    p->view_words[1] = 1;
    p->file_mode = 384;
    p->page = PageLayout{792, 612, 9, 9, 9, 9};
    p->paper = PageLayout{612, 792, 36, 36, 72, 72};
    p->expand_all = 1;
    if (!pres_NewParts(p)) {
        pres_Release(p);
        return nullptr;
    }
    pres_Announce(PRES_EVT_CREATED, p, nullptr);
    return p;
}

void pres_Destroy(Presentation* p) {
    if (!p) return;
    pres_Announce(PRES_EVT_DESTROYING, p, nullptr);
    pres_ForgetPalette(p);
    pres_Release(p);
}

void pres_ClearModified(Presentation* p) {
    p->modified = 0;
    pres_Announce(PRES_EVT_CLEAR_MODIFIED, p, nullptr);
}

// ---- texts of charts and scenes ---------------------------------------------------------
TextRecord* pres_TextNew(const GlxChar* chars, uint32_t size) {
    TextRecord* t = txt_New();
    if (!t) return nullptr;
    ColorValue black{};
    pres_ColorSetRGB(&black, 0, 0, 0);
    int st = txt_SetSize(t, size, 0, 0, 2);
    if (st == 0) {
        txt_SetJustification(t, 2, 0, 0, 2);
        st = txt_SetColor(t, &black, 0, 0, 2);
    }
    if (st == 0 && chars && chars[0]) {
        ColorValue c = pres_PlaceholderColor();
        st = txt_SetGhostText(t, 0, chars, int32_t(glx_StringLength(chars)), &c, 1, 2, 0);
    }
    if (st != 0) {
        txt_Free(t);
        return nullptr;
    }
    return t;
}

static TextRecord* pres_GhostText(const char* key, uint32_t size) {
    GlxChar* text = nullptr;
    if (pres_StringTake(key, &text) != 0) return nullptr;
    PresHeldString g(text);
    return pres_TextNew(g.get(), size);
}

// ---- scenes --------------------------------------------------------------------------------
namespace {
int pres_ChartDestroyFn(void* data, void*) {
    pres_ChartDestroy(static_cast<SceneChart*>(data));
    return 0;
}

// Frees what a scene holds and the record itself (no event).
void pres_SceneRelease(Scene* s) {
    const PresDrawingHooks* dh = pres_DrawingHooks();
    // The sorter's view leaves the drawings before they go.
    pres_SceneSorterViewDrop(s);
    // The drawing's objects forget the charts before the charts go: the
    // drawing goes after them.
    if (s->drawing && s->charts && dh->drawing_forget_charts) dh->drawing_forget_charts(s->drawing, s->charts);
    // The scene lists no chart from here on: a lookup made while its charts
    // and its drawing go (an object's end asks whether the model keeps its
    // chart) finds none of them in it.
    if (Ll2List* charts = s->charts) {
        s->charts = nullptr;
        ll2_destroy(charts, pres_ChartDestroyFn, nullptr);
    }
    txt_Free(s->title);
    txt_Free(s->subtitle);
    txt_Free(s->footer);
    glx_StringFree(s->label);
    const PresImageHooks* ih = pres_ImageHooks();
    if (s->thumbnail && ih->image_destroy) ih->image_destroy(s->thumbnail);
    pres_SceneThumbnailDropStored(s);
    if (s->scene_object && dh->scene_object_destroy) dh->scene_object_destroy(s->scene_object, s->drawing);
    s->scene_object = nullptr;
    if (s->drawing && dh->vrect_destroy) dh->vrect_destroy(s->drawing);
    glx_MemFree(s);
}

// A scene made of nothing: three empty texts with their placeholders.
Scene* pres_ScenePlain(int master) {
    auto* s = static_cast<Scene*>(glx_MemTryAllocZeroed(sizeof(Scene)));
    if (!s) return nullptr;
    s->layer_flags |= SCENE_LAYER_MASTER | SCENE_LAYER_OWN;
    s->expanded = 1;
    // A new scene stays five seconds in a timed show; a slide time of 0
    // would make the show pass it over.  The default style's title master
    // is made here, and every inserted scene takes its slide time.
    s->slide_time = 5000;
    s->charts = ll2_create();
    if (s->charts) s->title = pres_TextNew(nullptr, 36);
    if (s->title) s->subtitle = pres_TextNew(nullptr, 24);
    if (s->subtitle) s->footer = pres_TextNew(nullptr, 12);
    const struct { TextRecord* text; const char* key; } ghosts[3] = {
        {s->title, master ? "GHOST_MASTER_SLIDE_TITLE" : "GHOST_SLIDE_TITLE"},
        {s->subtitle, master ? "GHOST_MASTER_SLIDE_SUBTITLE" : "GHOST_SLIDE_SUBTITLE"},
        {s->footer, master ? "GHOST_MASTER_SLIDE_FOOTER" : "GHOST_SLIDE_FOOTER"},
    };
    bool done = s->footer != nullptr;
    for (const auto& g : ghosts)
        if (done) done = pres_SetGhost(g.text, g.key) == 0;
    if (!done) {
        pres_SceneRelease(s);
        return nullptr;
    }
    return s;
}
}  // namespace

// A master's placeholders (or a copy's) read as this program's own: a
// master made elsewhere (a style file written without the string
// dictionary) keeps its placeholder colours, but the texts are those of
// the dictionary, as in a scene made of nothing.  0, or QXDR_ERR_NOMEM with
// the texts as they were.
int pres_SceneDictionaryGhosts(Scene* s, int master) {
    if (!s) return 0;
    const struct { TextRecord* text; const char* key; } ghosts[3] = {
        {s->title, master ? "GHOST_MASTER_SLIDE_TITLE" : "GHOST_SLIDE_TITLE"},
        {s->subtitle, master ? "GHOST_MASTER_SLIDE_SUBTITLE" : "GHOST_SLIDE_SUBTITLE"},
        {s->footer, master ? "GHOST_MASTER_SLIDE_FOOTER" : "GHOST_SLIDE_FOOTER"},
    };
    for (const auto& g : ghosts) {
        ParaAttrs* a = g.text && g.text->length > 0 ? txt_ParaAttrsAt(g.text, 0, nullptr) : nullptr;
        if (!a || !a->ghost) continue;   // a master without a placeholder keeps none
        GlxChar* text = nullptr;
        if (pres_StringTake(g.key, &text) != 0) return QXDR_ERR_NOMEM;
        PresHeldString want(text);
        if (!want || !want.get()[0]) continue;
        const int32_t n = int32_t(glx_StringLength(want.get()));
        if (a->ghost_length == n && std::memcmp(a->ghost, want.get(), size_t(n) * sizeof(GlxChar)) == 0) continue;
        if (int st = txt_SetGhostText(g.text, 0, want.get(), n, a->ghost_color, a->ghost_local, 2, 0)) return st;
    }
    return 0;
}

// A new scene is a copy of the presentation's master (the scene master
// or the title master), with the dictionary's placeholder texts; without
// a master, or when the master cannot be copied for a reason other than
// memory, it is made of nothing.
Scene* pres_SceneNew(Presentation* p, int master) {
    Scene* s = nullptr;
    if (p && p->style && p->style->sheet) {
        Scene* from = master ? p->style->sheet->scene_master : p->style->sheet->title_master;
        if (from && pres_SceneCopyInto(p, from, &s) == QXDR_ERR_NOMEM) return nullptr;
        if (s && pres_SceneDictionaryGhosts(s, master) != 0) {
            pres_SceneRelease(s);
            return nullptr;
        }
    }
    if (!s) s = pres_ScenePlain(master);
    if (!s) return nullptr;
    // The context is the presentation the scene is made for (null for the
    // masters of a style sheet still being made): the editor lays the
    // scene's placeholders out on that presentation's page.
    pres_Announce(PRES_EVT_SCENE_NEW, s, p);
    return s;
}

void pres_SceneDestroy(Scene* s) {
    if (!s) return;
    pres_Announce(PRES_EVT_SCENE_DESTROYING, s, nullptr);
    pres_SceneRelease(s);
}

// ---- charts -----------------------------------------------------------------------------------
static void pres_ChartRelease(SceneChart* c);

SceneChart* pres_ChartNew(int32_t kind, int first_bullet) {
    auto* c = static_cast<SceneChart*>(glx_MemTryAllocZeroed(sizeof(SceneChart)));
    if (!c) return nullptr;
    c->kind = kind;
    c->expanded = 1;
    const PresChartHooks* ch = pres_ChartHooks();
    bool done = false;
    if (kind == CHART_BULLETS) {
        auto* list = ll2_create();
        c->content = list;
        done = list != nullptr;
        if (done && first_bullet) {
            Bullet* b = pres_BulletNew(0);
            done = b && ll2_append(list, b);
            if (b && !done) pres_BulletDestroy(b);
        }
    } else {
        c->title = pres_GhostText("GHOST_CHART_TITLE", 30);
        if (c->title) c->subtitle = pres_GhostText("GHOST_CHART_SUBTITLE", 25);
        if (c->subtitle) c->footer = pres_GhostText("GHOST_CHART_FOOTER", 15);
        done = c->footer != nullptr;
        // A body comes from the chart library when it is there; a body it
        // cannot make fails the chart.
        if (done && kind == CHART_TABLE && ch->table_new) done = (c->body = ch->table_new(c)) != nullptr;
        else if (done && kind != CHART_TABLE && ch->graph_new) done = (c->body = ch->graph_new(c)) != nullptr;
    }
    if (!done) {
        pres_ChartRelease(c);
        return nullptr;
    }
    pres_Announce(PRES_EVT_CHART_NEW, c, nullptr);
    return c;
}

void pres_GlyphFree(BulletGlyph* g) {
    if (!g) return;
    glx_StringFree(g->font.kept_name);
    if (g->color) glx_ColorFree(g->color);
    glx_StringFree(g->chars);
    glx_MemFree(g);
}

void pres_GlyphArrayFree(BulletGlyph** glyphs) {
    if (!glyphs) return;
    for (int i = 0; i < GLYPH_LEVELS; i++) pres_GlyphFree(glyphs[i]);
    glx_MemFree(glyphs);
}

static int pres_BulletDestroyFn(void* data, void*) {
    pres_BulletDestroy(static_cast<Bullet*>(data));
    return 0;
}

void pres_ChartDestroy(SceneChart* c) {
    if (!c) return;
    pres_Announce(PRES_EVT_CHART_DESTROYING, c, nullptr);
    pres_ChartRelease(c);
}

// Frees what a chart holds and the record itself (no event).
static void pres_ChartRelease(SceneChart* c) {
    txt_Free(c->title);
    txt_Free(c->subtitle);
    txt_Free(c->footer);
    const PresChartHooks* ch = pres_ChartHooks();
    if (c->kind == CHART_TABLE) {
        if (c->body && ch->table_destroy) ch->table_destroy(c);
        if (c->content && ch->datasheet_free) ch->datasheet_free(static_cast<Datasheet*>(c->content));
    } else if (c->kind == CHART_BULLETS) {
        if (c->object) {
            const PresDrawingHooks* dh = pres_DrawingHooks();
            if (dh->chart_object_destroy) dh->chart_object_destroy(c->object, c);
            c->object = nullptr;
        }
        if (c->content) ll2_destroy(static_cast<Ll2List*>(c->content), pres_BulletDestroyFn, nullptr);
        pres_GlyphArrayFree(static_cast<BulletGlyph**>(c->body));
    } else {
        if (c->content && ch->datasheet_free) ch->datasheet_free(static_cast<Datasheet*>(c->content));
        if (c->body && ch->graph_free) ch->graph_free(static_cast<ChartGraph*>(c->body));
    }
    c->content = nullptr;
    c->body = nullptr;
    glx_MemFree(c);
}

// ---- bullets ----------------------------------------------------------------------------------
void pres_BulletMarkColor(Presentation* p, const BulletGlyph* g, bool own, ColorValue* out) {
    Palette* pal = p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr;
    if (!own && pal) {
        // A default mark has no colour of its own: it takes the text colour
        // of the presentation's style, and follows it when another style
        // is applied.
        pres_ColorSetIndex(out, pal, 3);
        return;
    }
    pres_ColorSetRGB(out, 0, 0, 0);
    if (g && g->color) {
        uint32_t rgb = glx_ColorToRGB24(g->color);
        pres_ColorSetRGB(out, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
}

// A new bullet's text: indented by the steps of the levels up to its own,
// with its level's mark and the placeholder; false when memory runs out
// (a text made stays with the bullet).
static bool pres_BulletText(Bullet* b, BulletGlyph** table, bool own) {
    b->text = txt_New();
    if (!b->text) return false;
    int lv = b->level < 0 ? 0 : (b->level >= GLYPH_LEVELS ? GLYPH_LEVELS - 1 : b->level);
    float indent = 0;
    for (int i = 0; i <= lv; i++)
        if (table[i]) indent += table[i]->indent;
    ParaAttrs* pa = txt_ParaAttrsAt(b->text, 0, nullptr);
    if (pa) pa->left_indent = indent;
    BulletGlyph* g = table[lv];
    if (g && g->kind == 0 && g->chars) {
        ColorValue c{};
        pres_BulletMarkColor(pres_Current(), g, own, &c);
        if (bu_SetLabel(b->text, 0, g->chars, int32_t(glx_StringLength(g->chars)), &c, &g->font, 2, 0) != 0)
            return false;
    }
    return pres_SetGhost(b->text, "GHOST_BULLET") == 0;
}

Bullet* pres_BulletNew(int32_t level) {
    auto* b = static_cast<Bullet*>(glx_MemTryAllocZeroed(sizeof(Bullet)));
    if (!b) return nullptr;
    b->level = level;
    b->visible = 1;
    Presentation* p = pres_Current();
    BulletGlyphTable* defaults = p && p->glyphs ? nullptr : pres_DefaultGlyphTable();
    BulletGlyph** table = p && p->glyphs ? p->glyphs : defaults ? defaults->glyphs : nullptr;
    if (!table || !pres_BulletText(b, table, defaults == nullptr)) {
        txt_Free(b->text);
        glx_MemFree(b);
        return nullptr;
    }
    pres_Announce(PRES_EVT_BULLET_NEW, b, nullptr);
    return b;
}

void pres_BulletDestroy(Bullet* b) {
    if (!b) return;
    pres_Announce(PRES_EVT_BULLET_DESTROYING, b, nullptr);
    txt_Free(b->text);
    glx_MemFree(b);
}
