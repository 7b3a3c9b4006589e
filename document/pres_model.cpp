// pres_model.cpp - presentation, scene, chart and bullet records: their
// constructors with defaults, their destructors and the model events they
// announce (category 15).
#include "document/pres_model.h"
#include <cstring>
#include "core/evt.h"
#include "document/ft_path.h"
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
// while the shell has not registered its dictionary.
GlxChar* pres_String(const char* key) {
    const PresShellHooks* h = pres_ShellHooks();
    if (h->string) return h->string(key);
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
    for (const auto& b : builtin)
        if (std::strcmp(b.key, key) == 0) return glx_StringFromNative(b.text);
    return nullptr;
}

// The placeholder colour: grey with 16-bit components 0xB332.
static ColorValue pres_PlaceholderColor() {
    ColorValue c{};
    pres_ColorSetRGB(&c, 0xB3, 0xB3, 0xB3);
    return c;
}

static void pres_SetGhost(TextRecord* t, const char* key) {
    GlxChar* g = pres_String(key);
    if (g && g[0]) {
        ColorValue c = pres_PlaceholderColor();
        txt_SetGhostText(t, 0, g, int32_t(glx_StringLength(g)), &c, 1, 2, 0);
    }
    glx_StringFree(g);
}

// ---- print settings (the print layer's record, kept with the model) ---------------
PrintSettings* prn_SettingsNew() {
    auto* p = static_cast<PrintSettings*>(glx_MemAllocZeroed(sizeof(PrintSettings)));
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
Presentation* pres_New() {
    pres_ModelInit();
    auto* p = static_cast<Presentation*>(glx_MemAllocZeroed(sizeof(Presentation)));
    p->style = static_cast<Style*>(glx_MemAllocZeroed(sizeof(Style)));
    p->style->sheet = pres_StyleSheetDefault();
    p->next_scene_id = 1;
    p->placeholders_hidden = 1;
    p->scenes = ll2_create();
    p->view_words[0] = 2;
    p->view_words[1] = 1;
    GlxChar* name = pres_String("UNTITLED");
    if (!name) name = glx_StringFromNative("UnTitled");
    if (pres_OpenList() && pres_OpenList()->count > 0) {
        GlxChar* numbered = glx_StringFormatNative("%s%d", glx_StringToStd(name).c_str(),
                                                   int(pres_OpenList()->count));
        glx_StringFree(name);
        name = numbered;
    }
    GlxPath* cwd = glx_CurrentDirectory();
    GlxChar* dir = glx_PathToString(cwd);
    glx_PathDestroy(cwd);
    GlxChar* joined = ft_JoinPath(dir, name);
    ft_SetPresentationPath(p, joined);
    glx_StringFree(joined);
    glx_StringFree(dir);
    glx_StringFree(name);
    p->description = glx_StringFromNative("");
    p->file_mode = 384;
    p->journal = undo_create(16);
    undo_set_owner(p->journal, p);
    for (auto& l : p->view_lists) l = ll2_create();
    p->page = PageLayout{792, 612, 9, 9, 9, 9};
    p->paper = PageLayout{612, 792, 36, 36, 72, 72};
    p->print = prn_SettingsNew();
    p->expand_all = 1;
    pres_Announce(PRES_EVT_CREATED, p, nullptr);
    return p;
}

static int pres_SceneDestroyFn(void* data, void*) {
    pres_SceneDestroy(static_cast<Scene*>(data));
    return 0;
}

void pres_Destroy(Presentation* p) {
    if (!p) return;
    pres_Announce(PRES_EVT_DESTROYING, p, nullptr);
    if (p->journal) undo_destroy(p->journal);
    p->journal = nullptr;
    pres_UndoPendingFree(p);
    if (p->scenes) ll2_destroy(p->scenes, pres_SceneDestroyFn, nullptr);
    p->scenes = nullptr;
    glx_StringFree(p->path);
    glx_StringFree(p->file_description);
    glx_StringFree(p->description);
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

void pres_ClearModified(Presentation* p) {
    p->modified = 0;
    pres_Announce(PRES_EVT_CLEAR_MODIFIED, p, nullptr);
}

// ---- texts of charts and scenes ---------------------------------------------------------
TextRecord* pres_TextNew(const GlxChar* chars, uint32_t size) {
    TextRecord* t = txt_New();
    txt_SetSize(t, size, 0, 0, 2);
    txt_SetJustification(t, 2, 0, 0, 2);
    ColorValue black{};
    pres_ColorSetRGB(&black, 0, 0, 0);
    txt_SetColor(t, &black, 0, 0, 2);
    if (chars && chars[0]) {
        ColorValue c = pres_PlaceholderColor();
        txt_SetGhostText(t, 0, chars, int32_t(glx_StringLength(chars)), &c, 1, 2, 0);
    }
    return t;
}

static TextRecord* pres_GhostText(const char* key, uint32_t size) {
    GlxChar* g = pres_String(key);
    TextRecord* t = pres_TextNew(g, size);
    glx_StringFree(g);
    return t;
}

// ---- scenes --------------------------------------------------------------------------------
Scene* pres_SceneCopy(Presentation* p, Scene* s);

Scene* pres_SceneNew(Presentation* p, int master) {
    if (p && p->style && p->style->sheet) {
        Scene* from = master ? p->style->sheet->scene_master : p->style->sheet->title_master;
        Scene* copy = from ? pres_SceneCopy(p, from) : nullptr;
        if (copy) {
            pres_Announce(PRES_EVT_SCENE_NEW, copy, nullptr);
            return copy;
        }
    }
    auto* s = static_cast<Scene*>(glx_MemAllocZeroed(sizeof(Scene)));
    s->charts = ll2_create();
    s->layer_flags |= SCENE_LAYER_MASTER | SCENE_LAYER_OWN;
    s->title = pres_TextNew(nullptr, 36);
    s->subtitle = pres_TextNew(nullptr, 24);
    s->footer = pres_TextNew(nullptr, 12);
    pres_SetGhost(s->title, master ? "GHOST_MASTER_SLIDE_TITLE" : "GHOST_SLIDE_TITLE");
    pres_SetGhost(s->subtitle, master ? "GHOST_MASTER_SLIDE_SUBTITLE" : "GHOST_SLIDE_SUBTITLE");
    pres_SetGhost(s->footer, master ? "GHOST_MASTER_SLIDE_FOOTER" : "GHOST_SLIDE_FOOTER");
    s->expanded = 1;
    pres_Announce(PRES_EVT_SCENE_NEW, s, nullptr);
    return s;
}

static int pres_ChartDestroyFn(void* data, void*) {
    pres_ChartDestroy(static_cast<SceneChart*>(data));
    return 0;
}

void pres_SceneDestroy(Scene* s) {
    if (!s) return;
    pres_Announce(PRES_EVT_SCENE_DESTROYING, s, nullptr);
    if (s->charts) ll2_destroy(s->charts, pres_ChartDestroyFn, nullptr);
    txt_Free(s->title);
    txt_Free(s->subtitle);
    txt_Free(s->footer);
    glx_StringFree(s->label);
    const PresImageHooks* ih = pres_ImageHooks();
    if (s->thumbnail && ih->image_destroy) ih->image_destroy(s->thumbnail);
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (s->drawing && dh->vrect_destroy) dh->vrect_destroy(s->drawing);
    glx_MemFree(s);
}

// ---- charts -----------------------------------------------------------------------------------
SceneChart* pres_ChartNew(int32_t kind, int first_bullet) {
    auto* c = static_cast<SceneChart*>(glx_MemAllocZeroed(sizeof(SceneChart)));
    c->kind = kind;
    const PresChartHooks* ch = pres_ChartHooks();
    if (kind == CHART_BULLETS) {
        auto* list = ll2_create();
        c->content = list;
        if (first_bullet) ll2_append(list, pres_BulletNew(0));
    } else {
        c->title = pres_GhostText("GHOST_CHART_TITLE", 30);
        c->subtitle = pres_GhostText("GHOST_CHART_SUBTITLE", 25);
        c->footer = pres_GhostText("GHOST_CHART_FOOTER", 15);
        if (kind == CHART_TABLE) c->body = ch->table_new ? ch->table_new(c) : nullptr;
        else c->body = ch->graph_new ? ch->graph_new(c) : nullptr;
    }
    c->expanded = 1;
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
Bullet* pres_BulletNew(int32_t level) {
    auto* b = static_cast<Bullet*>(glx_MemAllocZeroed(sizeof(Bullet)));
    b->text = txt_New();
    b->level = level;
    b->visible = 1;
    Presentation* p = pres_Current();
    BulletGlyph** table = p && p->glyphs ? p->glyphs : pres_DefaultGlyphTable()->glyphs;
    int lv = level < 0 ? 0 : (level >= GLYPH_LEVELS ? GLYPH_LEVELS - 1 : level);
    float indent = 0;
    for (int i = 0; i <= lv; i++)
        if (table[i]) indent += table[i]->indent;
    ParaAttrs* pa = txt_ParaAttrsAt(b->text, 0, nullptr);
    if (pa) pa->left_indent = indent;
    BulletGlyph* g = table[lv];
    if (g && g->kind == 0 && g->chars) {
        ColorValue c{};
        pres_ColorSetRGB(&c, 0, 0, 0);
        if (g->color) {
            uint32_t rgb = glx_ColorToRGB24(g->color);
            pres_ColorSetRGB(&c, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
        bu_SetLabel(b->text, 0, g->chars, int32_t(glx_StringLength(g->chars)), &c, &g->font, 2, 0);
    }
    pres_SetGhost(b->text, "GHOST_BULLET");
    pres_Announce(PRES_EVT_BULLET_NEW, b, nullptr);
    return b;
}

void pres_BulletDestroy(Bullet* b) {
    if (!b) return;
    pres_Announce(PRES_EVT_BULLET_DESTROYING, b, nullptr);
    txt_Free(b->text);
    glx_MemFree(b);
}
