// pres_textpages.cpp - the text pages following the presentation model:
// the bullets page's style hooks over the model's bullet-style tables and
// the model and selection handlers of the three pages.
//
// Invariants: the chart the bullets page edits is a bullet chart of the
// current presentation, or null (presentation mode); it is dropped when
// the chart or its presentation goes away, so the page never writes into
// a freed chart.  Styles stored by the page belong to the table's owner.
#include "document/pres_textpages.h"
#include "text/txt_pages.h"
#include "text/txt_layout.h"
#include "core/evt.h"
#include "core/exit.h"
#include "kit/glx.h"
#include "kit/glx_color.h"

#include <algorithm>

namespace {
struct TextPages {
    bool built = false;
    SceneChart* chart = nullptr;
    EventHandler model[10] = {};
    int model_count = 0;
    EventHandler attrs[3] = {};
    TextPagesShellHooks shell{};
};
TextPages g_tp;
const TextPageSelectionHooks* g_sel = nullptr;
int g_announced_level = 0;   // the context of the bullets-changed broadcast

BulletGlyph** chart_table(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<BulletGlyph**>(c->body) : nullptr;
}

// The style a level shows: the chart's own, the presentation's, the default.
const BulletGlyph* effective(Presentation* p, SceneChart* c, int level, int* source) {
    if (BulletGlyph** t = chart_table(c); t && t[level]) {
        *source = 2;
        return t[level];
    }
    if (p && p->glyphs && p->glyphs[level]) {
        *source = 1;
        return p->glyphs[level];
    }
    *source = 0;
    BulletGlyphTable* defaults = pres_DefaultGlyphTable();
    return defaults ? defaults->glyphs[level] : nullptr;
}

BulletGlyph* glyph_copy(const BulletGlyph* from) {
    if (!from) return nullptr;
    auto* g = static_cast<BulletGlyph*>(glx_MemTryAllocZeroed(sizeof(BulletGlyph)));
    if (!g) return nullptr;
    *g = *from;
    g->font.kept_name = glx_StringTryDup(from->font.kept_name);
    g->color = from->color ? glx_ColorTryCopy(from->color) : glx_ColorTryCreate();
    g->chars = glx_StringTryDup(from->chars);
    if ((from->font.kept_name && !g->font.kept_name) || !g->color || (from->chars && !g->chars)) {
        pres_GlyphFree(g);
        return nullptr;
    }
    return g;
}

int get_style(int mode, int level, BulletStyleView* out) {
    if (level < 0 || level >= GLYPH_LEVELS) return -1;
    Presentation* p = pres_Current();
    int source = 0;
    const BulletGlyph* g = effective(p, mode == 1 ? g_tp.chart : nullptr, level, &source);
    if (!g) return -1;
    out->kind = g->kind == 1 ? 2 : 1;
    out->face = g->font.face;
    out->size = g->font.size;
    out->spacing = g->spacing;
    out->indent = g->indent;
    out->rgb[0] = uint8_t(glx_ColorGetRed(g->color) >> 8);
    out->rgb[1] = uint8_t(glx_ColorGetGreen(g->color) >> 8);
    out->rgb[2] = uint8_t(glx_ColorGetBlue(g->color) >> 8);
    out->glyph = g->kind == 0 && g->chars ? g->chars[0] : 0;
    out->format = g->number_format;
    out->separator = g->separator;
    out->start = g->start;
    out->source = source;
    return 0;
}

void set_style(int mode, int level, const BulletStyleView* s, int changed, int announce) {
    Presentation* p = pres_Current();
    if (!p || level < 0 || level >= GLYPH_LEVELS) return;
    SceneChart* c = mode == 1 ? g_tp.chart : nullptr;
    BulletGlyph*** owner = nullptr;
    if (c && c->kind == CHART_BULLETS) owner = reinterpret_cast<BulletGlyph***>(&c->body);
    else owner = &p->glyphs;
    if (!*owner) *owner = static_cast<BulletGlyph**>(glx_MemTryAllocZeroed(GLYPH_LEVELS * sizeof(BulletGlyph*)));
    if (!*owner) return;
    BulletGlyph*& g = (*owner)[level];
    if (!g) {
        BulletGlyphTable* defaults = pres_DefaultGlyphTable();
        g = defaults ? glyph_copy(defaults->glyphs[level]) : nullptr;
    }
    if (!g) return;
    // What the change needs is made first: without memory, the style stays
    // as it was.
    GlxChar* chars = nullptr;
    if (s->kind == 1 && (changed & BU_CHANGED_GLYPH)) {
        GlxChar mark[2] = {s->glyph, 0};
        if (!(chars = glx_StringTryDup(mark))) return;
    }
    if ((changed & BU_CHANGED_ATTRS) && !g->color && !(g->color = glx_ColorTryCreate())) {
        glx_StringFree(chars);
        return;
    }
    if (changed & BU_CHANGED_ATTRS) {
        if (s->face) font_DescSetFace(&g->font, s->face);
        if (s->size) font_DescSetSize(&g->font, s->size);
        glx_ColorSetRGB(g->color, s->rgb[0] * 257u, s->rgb[1] * 257u, s->rgb[2] * 257u);
        g->indent = s->indent;
        g->spacing = s->spacing;
    }
    // "No bullet" is the paragraphs' level, never a kind of style.
    if (s->kind == 2 && (changed & BU_CHANGED_NUMBERING)) {
        g->kind = 1;
        g->number_format = s->format;
        g->separator = s->separator;
        g->start = s->start;
        glx_StringFree(g->chars);
        g->chars = nullptr;
    } else if (s->kind == 1 && (changed & BU_CHANGED_GLYPH)) {
        g->kind = 0;
        glx_StringFree(g->chars);
        g->chars = chars;
        chars = nullptr;
    }
    glx_StringFree(chars);
    p->modified = 1;
    if (announce) {
        g_announced_level = level;
        EventRecord e{};
        e.category = 22;
        e.code = 71;
        e.context = &g_announced_level;
        evt_broadcast(&e);
    }
}

int chart_para_level(int level) { return pres_ChartBulletParaLevel(g_tp.chart, level); }
void set_chart_para_level(int level, int para_level) {
    Presentation* p = pres_Current();
    pres_SetChartBulletParaLevel(p, g_tp.chart, level, para_level);
}

void notice(const char* tag) {
    if (g_tp.shell.notice) g_tp.shell.notice(tag);
}
int units() { return g_tp.shell.units ? g_tp.shell.units() : PG_UNIT_POINTS; }

// The paragraph page's edit with no text view active: the whole target text.
void apply_para(const ParaAttrs* v) {
    TextRecord* t = pres_TextPagesTarget();
    if (!t) return;
    txt_SetParaFormat(t, v, 0, t->length, 1);
    if (Presentation* p = pres_Current()) p->modified = 1;
}

// The attribute commands with no text view active, over the whole target text.
int attr_command(EventRecord* e) {
    if (txt_ActiveView()) return 1;
    TextRecord* t = pres_TextPagesTarget();
    if (!t) return 1;
    int32_t n = t->length;
    intptr_t v = reinterpret_cast<intptr_t>(e->context);
    const CharAttrs* first = txt_CharAttrsAt(t, 0, nullptr);
    // A setter that runs out of memory leaves the text as it was; the
    // command then stops there and marks nothing it did not change.
    int st = 0;
    bool changed = false;
    switch (e->category * 100 + (e->category == 2 ? 0 : e->code)) {
    case 200:
        // Without a colour the text shows none.
        st = txt_SetColor(t, static_cast<ColorValue*>(e->context), 0, n, 1);
        break;
    case 405: if (e->context) st = txt_SetFont(t, static_cast<FontDesc*>(e->context), 0, n, 1); break;
    case 406: if (e->context) st = txt_SetFace(t, static_cast<FontFace*>(e->context), 0, n, 1); break;
    case 407:
        if (first && first->font.face && first->font.face->driver) {
            FontDesc d = first->font;
            first->font.face->driver->set_style(&d, uint32_t(v));
            st = txt_SetStyle(t, d.style, 0, n, 1);
        }
        break;
    case 408: if (v > 0) st = txt_SetSize(t, uint32_t(v), 0, n, 1); break;
    case 715: if (e->context) st = txt_SetAscent(t, *static_cast<float*>(e->context), 0, n, 1); break;
    case 716:
        // Four silent steps and an announced one: what was done before a
        // failure stays done.
        st = txt_SetUnderline(t, 0, 0, n, 2);
        changed = st == 0;
        if (st == 0) st = txt_SetStrikethru(t, 0, 0, n, 2);
        if (st == 0) st = txt_SetScript(t, 0, 0, n, 2);
        if (st == 0) st = txt_SetStyle(t, 0, 0, n, 2);
        if (st == 0) st = txt_SetShadow(t, nullptr, 0, n, 1);
        break;
    case 717: st = txt_SetUnderline(t, int(v & 1), 0, n, 1); break;
    case 718: st = txt_SetStrikethru(t, int(v & 1), 0, n, 1); break;
    case 719: st = txt_SetScript(t, v ? 2 : 0, 0, n, 1); break;
    case 720: st = txt_SetScript(t, v ? 1 : 0, 0, n, 1); break;
    case 721: st = txt_SetShadow(t, static_cast<ShadowRecord*>(e->context), 0, n, 1); break;
    case 722: if (e->context) st = txt_SetCharAttrs(t, static_cast<CharAttrs*>(e->context), 0, n, 1); break;
    default: return 1;
    }
    if (st == 0 || changed)
        if (Presentation* p = pres_Current()) p->modified = 1;
    return 1;
}

const BulletPageHooks kBulletHooks = {
    .get_style = get_style,
    .set_style = set_style,
    .notice = notice,
    .chart_para_level = chart_para_level,
    .set_chart_para_level = set_chart_para_level,
};

Presentation* presentation_of(EventRecord* e) {
    // The model names the presentation as the event's context (the
    // subject being the previous current object); older senders as the subject.
    auto* p = static_cast<Presentation*>(e->context);
    if (p && pres_IsOpen(p)) return p;
    p = static_cast<Presentation*>(e->subject);
    return p && pres_IsOpen(p) ? p : nullptr;
}

void set_chart(SceneChart* c) {
    g_tp.chart = c && c->kind == CHART_BULLETS ? c : nullptr;
    bu_SetMode(g_tp.chart ? 1 : 0);
}

const CharAttrs* default_chars(Presentation* p) {
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    return ss && ss->char_defaults ? ss->char_defaults : pres_DefaultCharAttrs();
}
const ParaAttrs* default_para(Presentation* p) {
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    return ss && ss->para_defaults ? ss->para_defaults : pres_DefaultParaAttrs();
}

TextRecord* selected_text(Vrect* drawing) {
    return g_sel && g_sel->selected_text && drawing ? g_sel->selected_text(drawing) : nullptr;
}

// The pages show a presentation that became current.
void follow_presentation(Presentation* p) {
    if (!p) return;
    set_chart(pres_CurrentChart(p));
    // In master mode the scene master is the one being edited.
    Scene* s = g_sel && g_sel->edited_scene ? g_sel->edited_scene(p) : pres_CurrentScene(p);
    TextRecord* t = selected_text(s ? s->drawing : nullptr);
    txt_ParaPageModelLoad(t ? txt_ParaAttrsAt(t, 0, nullptr) : default_para(p), 1);
    txt_AttrPageModelLoad(t ? txt_CharAttrsAt(t, 0, nullptr) : default_chars(p), 1);
}

// The drawing editor's selection changed (the subject: the drawing, or
// null for the current one).
void follow_selection(EventRecord* e) {
    Vrect* d = static_cast<Vrect*>(e->subject);
    if (!d && g_sel && g_sel->current_drawing) d = g_sel->current_drawing();
    Presentation* p = pres_Current();
    TextRecord* t = selected_text(d);
    txt_ParaPageModelLoad(t ? txt_ParaAttrsAt(t, 0, nullptr) : default_para(p), 0);
    txt_AttrPageModelLoad(t ? txt_CharAttrsAt(t, 0, nullptr) : default_chars(p), 0);
    // A bullet-chart object first in the selection puts the bullets page
    // on that chart.
    DrawObject* first = d && g_sel && g_sel->first_selected ? g_sel->first_selected(d) : nullptr;
    SceneChart* chart = nullptr;
    if (Scene* s = pres_CurrentScene(p); first && s && s->charts)
        for (Ll2Node* n = s->charts->head; n && !chart; n = n->next)
            if (static_cast<SceneChart*>(n->data)->object == first) chart = static_cast<SceneChart*>(n->data);
    set_chart(chart);
}

int model_event(EventRecord* e) {
    if (e->category == 17) {
        follow_selection(e);
        return 1;
    }
    Presentation* cur = pres_Current();
    switch (e->code) {
    case PRES_EVT_CURRENT_PRES:
        follow_presentation(presentation_of(e));
        break;
    case PRES_EVT_CURRENT_CHART:
        if (Presentation* p = presentation_of(e)) set_chart(pres_CurrentChart(p));
        break;
    case PRES_EVT_CURRENT_BULLET:
        if (Presentation* p = presentation_of(e); p && pres_CurrentBullet(p))
            bu_ShowBulletLevel(pres_CurrentBullet(p)->level);
        break;
    case 83: {
        // An object chosen in the outliner: a chart of the current
        // presentation, or a drawing object.
        auto* c = static_cast<SceneChart*>(e->context);
        if (c && cur && pres_ChartIsHeld(c, cur)) {
            set_chart(c);
            break;
        }
        auto* o = static_cast<DrawObject*>(e->context ? e->context : e->subject);
        TextRecord* t = o && g_sel && g_sel->object_text ? g_sel->object_text(o) : nullptr;
        txt_AttrPageModelLoad(t ? txt_CharAttrsAt(t, 0, nullptr) : default_chars(cur), 1);
        break;
    }
    case 84: {
        auto* b = static_cast<Bullet*>(e->context);
        if (b && cur && pres_BulletIsHeld(b, cur)) bu_ShowBulletLevel(b->level);
        break;
    }
    case PRES_EVT_CHART_DESTROYING:
        if (e->subject && e->subject == g_tp.chart) set_chart(nullptr);
        break;
    case PRES_EVT_DESTROYING:
        if (g_tp.chart && pres_ChartIsHeld(g_tp.chart, static_cast<Presentation*>(e->subject))) set_chart(nullptr);
        break;
    default:
        break;
    }
    return 1;
}

void shutdown_entry(void*) { pres_TextPagesShutdown(); }
}  // namespace

int pres_TextPagesSetSelectionHooks(const TextPageSelectionHooks* hooks) {
    if (!hooks || g_sel) return -1;
    g_sel = hooks;
    return 0;
}

int pres_TextPagesBuilt() { return g_tp.built ? 1 : 0; }
SceneChart* pres_TextPagesChart() { return g_tp.chart; }

TextRecord* pres_TextPagesTarget() {
    Presentation* p = pres_Current();
    if (!p) return nullptr;
    if (Bullet* b = pres_CurrentBullet(p); b && b->text) return b->text;
    Vrect* d = g_sel && g_sel->current_drawing ? g_sel->current_drawing() : nullptr;
    return selected_text(d);
}

int pres_TextPagesInit(const TextPagesShellHooks* shell) {
    if (g_tp.built) return 0;
    g_tp.built = true;
    if (shell) g_tp.shell = *shell;
    static const ParaPageHooks para_hooks = {
        .units = units,
        .notice = notice,
        .apply_unedited = apply_para,
    };
    txt_ParaPageSetHooks(&para_hooks);
    txt_ParaPageInit();
    txt_AttrPageInit(notice);
    static const int32_t attr_cats[3] = {2, 4, 7};
    for (int i = 0; i < 3; i++) {
        g_tp.attrs[i] = EventHandler{};
        g_tp.attrs[i].category = attr_cats[i];
        g_tp.attrs[i].priority = 5;
    }
    evt_register(g_tp.attrs, 3, attr_command);
    bu_PageInit(&kBulletHooks);
    static const int32_t codes[] = {PRES_EVT_CURRENT_PRES, PRES_EVT_CURRENT_CHART, PRES_EVT_CURRENT_BULLET, 83, 84,
                                    PRES_EVT_CHART_DESTROYING, PRES_EVT_DESTROYING};
    int n = 0;
    for (int32_t code : codes) {
        g_tp.model[n] = EventHandler{};
        g_tp.model[n].category = PRES_EVT_CATEGORY;
        g_tp.model[n].code = code;
        g_tp.model[n].priority = 10;
        n++;
    }
    g_tp.model[n] = EventHandler{};
    g_tp.model[n].category = 17;
    g_tp.model[n].priority = 10;
    n++;
    g_tp.model_count = n;
    evt_register(g_tp.model, uint16_t(n), model_event);
    exit_register(static_cast<ExitCallback>(shutdown_entry), nullptr);
    follow_presentation(pres_Current());
    // Built while a bullet is current: the page starts on its level.
    if (Bullet* b = pres_CurrentBullet(pres_Current()); b && g_tp.chart) {
        bu_ShowBulletLevel(b->level);
        bu_Apply();
    }
    return 0;
}

void pres_TextPagesShutdown() {
    if (!g_tp.built) return;
    evt_unregister(g_tp.model, uint16_t(g_tp.model_count));
    evt_unregister(g_tp.attrs, 3);
    // A pending bullet edit is dropped (bu_PageShutdown) rather than stored
    // into a model that may be closing.
    bu_PageShutdown();
    txt_AttrPageShutdown();
    // No edit reaches the model's texts at shut-down: the hooks go first.
    txt_ParaPageSetHooks(nullptr);
    txt_ParaPageExit();
    g_tp = TextPages{};
}

int pres_ChartBulletParaLevel(SceneChart* c, int level) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return -1;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next) {
        auto* b = static_cast<Bullet*>(n->data);
        if (b && b->level == level && b->text) {
            const ParaAttrs* pa = txt_ParaAttrsAt(b->text, 0, nullptr);
            return pa ? pa->level : -1;
        }
    }
    return -1;
}

void pres_SetChartBulletParaLevel(Presentation* p, SceneChart* c, int level, int para_level) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next) {
        auto* b = static_cast<Bullet*>(n->data);
        if (!b || b->level != level || !b->text) continue;
        const ParaAttrs* pa = txt_ParaAttrsAt(b->text, 0, nullptr);
        if (!pa || pa->level == para_level) continue;
        ParaAttrs v = *pa;   // the format fields only; the label stays the paragraph's
        v.level = para_level;
        txt_SetParaFormat(b->text, &v, 0, 0, 0);
        if (p) p->modified = 1;
    }
}
