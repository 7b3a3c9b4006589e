// pres_list.cpp - scene, chart and bullet list operations with undo.
//
// Scenes, charts and bullets enter and leave their lists only here; the
// operations keep the scene numbers, the current objects and thumbnails
// right, announce the model events, mark the presentation modified and,
// when asked, record a ModelUndoEntry in the presentation's journal.
//
// Ownership of removed items: an entry only refers to its items.  When an
// entry is freed, every item it names joins the presentation's pending
// set; an item of that set is destroyed once nothing refers to it any
// more: not the presentation, not a live entry (directly, as the container
// of something an entry names, or as something inside an item an entry
// names), and not another pending item that contains it (that one's
// destruction takes it along).  So every item is destroyed exactly once,
// whatever order the journal frees its entries in.
#include "document/pres_model.h"
#include "document/pres_sorter.h"
#include "document/pres_hooks.h"
#include <string>
#include <vector>
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "core/status.h"
#include "text/txt_layout.h"

namespace {
int g_insertion_flag = 0;

void pres_Touch(Presentation* p) {
    if (!p) return;
    p->modified = 1;
    p->changed = 1;
}

ModelUndoEntry* pres_EntryNew(int kind, Presentation* p) {
    auto* e = static_cast<ModelUndoEntry*>(glx_MemTryAllocZeroed(sizeof(ModelUndoEntry)));
    if (!e) return nullptr;
    e->kind = kind;
    e->pres = p;
    return e;
}

// The item after which `data` stands in `list`, or null at the head.
void* pres_Before(Ll2List* list, void* data) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
        if (n->data == data) return n->prev ? n->prev->data : nullptr;
    return nullptr;
}

// Records an entry in the journal.  False when the journal could not grow
// to take it: the entry is then freed here and names nothing to anyone.
bool pres_Push(Presentation* p, ModelUndoEntry* e, UndoFn undo, UndoFn redo) {
    UndoJournal* j = p->journal;
    if (j && j->busy) {
        // A replaying journal hands the entry straight to its free callback.
        undo_push(j, undo, redo, pres_UndoEntryFree, e);
        return true;
    }
    undo_push(j, undo, redo, pres_UndoEntryFree, e);
    if (j && j->cursor > 0 && j->entries[j->cursor - 1].data == e) return true;
    glx_MemFree(e);
    return false;
}

bool pres_PushInsertion(Presentation* p, ModelUndoEntry* e) {
    return pres_Push(p, e, pres_UndoRemove, pres_UndoInsert);
}

bool pres_PushRemoval(Presentation* p, ModelUndoEntry* e) {
    return pres_Push(p, e, pres_UndoInsert, pres_UndoRemove);
}

Ll2Node* pres_FindNode(Ll2List* list, void* data) {
    if (!list) return nullptr;
    for (Ll2Node* n = list->head; n; n = n->next)
        if (n->data == data) return n;
    return nullptr;
}

// Link after `after` (head when null; after the last node when absent).
// False when the list could not take the node (the list unchanged).
bool pres_LinkAfter(Ll2List* list, void* data, void* after) {
    if (!list->head || !after) return ll2_insert(list, nullptr, data) != nullptr;
    Ll2Node* n = pres_FindNode(list, after);
    return ll2_insert(list, n ? n : list->tail, data) != nullptr;
}
}  // namespace

int  pres_InsertionFlag() { return g_insertion_flag; }
void pres_SetInsertionFlag(int v) { g_insertion_flag = v; }

// ---- navigation -------------------------------------------------------------------
void pres_RenumberScenes(Presentation* p) {
    if (!p || !p->scenes) return;
    int32_t k = 1;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) static_cast<Scene*>(n->data)->number = k++;
}

Ll2Node* pres_SceneNode(Presentation* p, Scene* s) {
    return p && s ? pres_FindNode(p->scenes, s) : nullptr;
}

Scene* pres_FirstScene(Presentation* p) {
    return p && p->scenes && p->scenes->head ? static_cast<Scene*>(p->scenes->head->data) : nullptr;
}

Scene* pres_LastScene(Presentation* p) {
    return p && p->scenes && p->scenes->tail ? static_cast<Scene*>(p->scenes->tail->data) : nullptr;
}

Scene* pres_SceneStep(Presentation* p, Scene* s, int32_t n) {
    Ll2Node* node = pres_SceneNode(p, s);
    for (; node && n > 0; n--) node = node->next;
    for (; node && n < 0; n++) node = node->prev;
    return node ? static_cast<Scene*>(node->data) : nullptr;
}

Scene* pres_SceneByNumber(Presentation* p, int32_t k) {
    if (!p || !p->scenes || k < 1 || k > p->scenes->count) return nullptr;
    // From the nearer end of the list.
    if (k <= p->scenes->count / 2) return pres_SceneStep(p, pres_FirstScene(p), k - 1);
    Ll2Node* n = p->scenes->tail;
    for (int32_t i = p->scenes->count; i > k; i--) n = n->prev;
    return static_cast<Scene*>(n->data);
}

Scene* pres_PrevScene(Presentation* p, Scene* s) { return pres_SceneStep(p, s, -1); }
Scene* pres_NextScene(Presentation* p, Scene* s) { return pres_SceneStep(p, s, 1); }

int32_t pres_SceneCount(Presentation* p) {
    Scene* last = pres_LastScene(p);
    return last ? last->number : 0;
}

SceneChart* pres_SceneFirstChart(Scene* s) {
    return s && s->charts && s->charts->head ? static_cast<SceneChart*>(s->charts->head->data) : nullptr;
}

SceneChart* pres_SceneLastChart(Scene* s) {
    return s && s->charts && s->charts->tail ? static_cast<SceneChart*>(s->charts->tail->data) : nullptr;
}

Bullet* pres_ChartLastBullet(SceneChart* c) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return nullptr;
    auto* l = static_cast<Ll2List*>(c->content);
    return l->tail ? static_cast<Bullet*>(l->tail->data) : nullptr;
}

// ---- scenes ---------------------------------------------------------------------------
// Gives the three texts the sheet's first three palette colours: 0, or
// QXDR_ERR_NOMEM when a text could not take its colour (the texts before
// it keep theirs).
static int pres_ColorTexts(StyleSheet* ss, TextRecord* title, TextRecord* subtitle,
                           TextRecord* footer) {
    Palette* pal = ss ? ss->palette : nullptr;
    TextRecord* texts[3] = {title, subtitle, footer};
    for (int i = 0; i < 3; i++) {
        if (!texts[i]) continue;
        ColorValue c{};
        pres_ColorSetIndex(&c, pal, i);
        if (int st = txt_SetColor(texts[i], &c, 0, texts[i]->length, 2)) return st;
    }
    return 0;
}

// What can fail (the colours of the texts, the list node) comes before
// anything of the presentation changes: a failed insertion leaves the
// presentation as it was, and the scene with its caller.
int pres_InsertScene(Scene* s, Presentation* p, int32_t position, int undo) {
    if (!s || !p) return 0;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    s->expanded = p->expand_all;
    if (!g_insertion_flag) {
        Scene* tm = ss ? ss->title_master : nullptr;
        s->slide_time = tm ? tm->slide_time : 5000;
        s->draw_effect = tm ? tm->draw_effect : 0;
        s->erase_effect = tm ? tm->erase_effect : 0;
    }
    if (s->id == 0 || s->id >= p->next_scene_id || pres_SceneById(p, s->id)) s->id = p->next_scene_id;
    if (!g_insertion_flag)
        if (int st = pres_ColorTexts(ss, s->title, s->subtitle, s->footer)) return st;
    pres_SceneTakePalette(s, ss ? ss->palette : nullptr);
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (dh->scene_placeholders) dh->scene_placeholders(s, p->placeholders_hidden);
    // Drawn when first needed (a write draws stale thumbnails), not on every
    // insertion: a new presentation's first scene is inserted at start-up.
    // Made in the shape of this presentation's page, whichever is current.
    if (pres_ImageHooks()->image_create) {
        pres_SceneThumbnailResize(p, s);
        s->layer_flags |= SCENE_THUMB_STALE;
    }
    Ll2Node* pred = nullptr;
    if (position - 1 != 0 && position - 2 >= 0)
        pred = position - 1 == p->scenes->count ? p->scenes->tail : ll2_nth(p->scenes, position - 2);
    Ll2Node* node = ll2_insert(p->scenes, pred, s);
    if (!node) return QXDR_ERR_NOMEM;
    if (s->id >= p->next_scene_id) p->next_scene_id = s->id + 1;
    Scene* before = node && node->prev ? static_cast<Scene*>(node->prev->data) : nullptr;
    // Only the scenes from the new one on change their numbers (all of
    // them when the one before does not hold its right number).
    if (pred && static_cast<Scene*>(pred->data)->number == position - 1) {
        for (int32_t k = position; node; node = node->next) static_cast<Scene*>(node->data)->number = k++;
    } else {
        pres_RenumberScenes(p);
    }
    // Without memory for its undo entry the insertion stands, not undoable.
    if (ModelUndoEntry* e = undo ? pres_EntryNew(0, p) : nullptr) {
        e->scene = s;
        e->scene_number = s->number;
        pres_PushInsertion(p, e);
    }
    struct { Presentation* p; Scene* s; } ctx{p, s};
    pres_Announce(PRES_EVT_SCENE_INSERTED, before, &ctx);
    pres_Touch(p);
    return 0;
}

Scene* pres_RemoveSceneAt(int32_t position, Presentation* p) {
    if (!p || !p->scenes || position < 1) return nullptr;
    Ll2Node* n = ll2_nth(p->scenes, position - 1);
    if (!n) return nullptr;
    auto* s = static_cast<Scene*>(n->data);
    ll2_remove(p->scenes, n, nullptr, nullptr);
    if (p->current_scene == s) {
        p->current_scene = nullptr;
        p->current_chart = nullptr;
        p->current_bullet = nullptr;
    }
    pres_Touch(p);
    return s;
}

void RemoveSlide(Scene* s, Presentation* p, int undo) {
    Ll2Node* n = pres_SceneNode(p, s);
    if (!n) return;
    Scene* next_current = p->current_scene;
    if (p->current_scene == s) {
        if (n->prev) next_current = static_cast<Scene*>(n->prev->data);
        else next_current = n->next ? static_cast<Scene*>(n->next->data) : nullptr;
    }
    // The entry keeps the removed scene: without memory for it, the scene stays.
    if (undo) {
        ModelUndoEntry* e = pres_EntryNew(0, p);
        if (!e) return;
        e->scene = s;
        e->scene_number = s->number;
        if (!pres_PushRemoval(p, e)) return;
    }
    pres_Announce(PRES_EVT_SCENE_REMOVED, p, s);
    pres_SceneSorterViewDrop(s);
    ll2_remove(p->scenes, n, nullptr, nullptr);
    pres_RenumberScenes(p);
    pres_Touch(p);
    if (p->current_scene == s) {
        // The removed scene must not stay current, even when no other
        // scene is left to take its place.
        if (!next_current) {
            p->current_scene = nullptr;
            p->current_chart = nullptr;
            p->current_bullet = nullptr;
            pres_Announce(PRES_EVT_CURRENT_SCENE, s, p);
            return;
        }
    }
    pres_SetCurrentScene(p, next_current);
}

// ---- charts --------------------------------------------------------------------------------
int AddChartToSlide(Presentation* p, SceneChart* c, Scene* s, SceneChart* after, int undo) {
    if (!s) return 0;
    if (int st = pres_ColorTexts(p && p->style ? p->style->sheet : nullptr, c->title, c->subtitle, c->footer))
        return st;
    if (!pres_LinkAfter(s->charts, c, after)) return QXDR_ERR_NOMEM;
    pres_ChartTakePalette(c, pres_PaletteOf(p));
    c->expanded = s->expanded;
    // The neighbour lets a redo put the chart back where it stood.
    if (ModelUndoEntry* e = undo && p ? pres_EntryNew(1, p) : nullptr) {
        e->scene = s;
        e->chart = c;
        e->neighbour = pres_Before(s->charts, c);
        pres_PushInsertion(p, e);
    }
    struct { Presentation* p; SceneChart* c; SceneChart* after; } ctx{p, c, after};
    pres_Announce(PRES_EVT_CHART_ADDED, s, &ctx);
    pres_Touch(p);
    return 1;
}

void RemoveChart(Presentation* p, SceneChart* c, Scene* s, int undo) {
    if (!s) return;
    Ll2Node* n = pres_FindNode(s->charts, c);
    if (!n) return;
    if (undo && p) {
        ModelUndoEntry* e = pres_EntryNew(1, p);
        if (!e) return;
        e->scene = s;
        e->chart = c;
        e->neighbour = n->prev ? n->prev->data : nullptr;
        if (!pres_PushRemoval(p, e)) return;
    }
    pres_Announce(PRES_EVT_CHART_REMOVED, p, c);
    ll2_remove(s->charts, n, nullptr, nullptr);
    if (p && p->current_chart == c) pres_SetCurrentChart(p, nullptr);
    pres_Touch(p);
}

void pres_DeleteChart(Presentation* p, SceneChart* c, Scene* s) {
    RemoveChart(p, c, s, 1);
    pres_UndoStepClose(p);
}

// ---- bullets ---------------------------------------------------------------------------------
int pres_InsertBullet(Presentation* p, Bullet* b, SceneChart* c, Bullet* after, int undo) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return 0;
    if (!pres_LinkAfter(static_cast<Ll2List*>(c->content), b, after)) return QXDR_ERR_NOMEM;
    pres_TextTakePalette(b->text, pres_PaletteOf(p));
    b->visible = c->expanded;
    if (ModelUndoEntry* e = undo && p ? pres_EntryNew(2, p) : nullptr) {
        e->chart = c;
        e->bullet = b;
        e->neighbour = pres_Before(static_cast<Ll2List*>(c->content), b);
        pres_PushInsertion(p, e);
    }
    struct { Presentation* p; Bullet* b; Bullet* after; } ctx{p, b, after};
    pres_Announce(PRES_EVT_BULLET_INSERTED, c, &ctx);
    pres_Touch(p);
    return 0;
}

void RemoveBullet(Presentation* p, Bullet* b, SceneChart* c, int undo) {
    if (!c || c->kind != CHART_BULLETS || !c->content) return;
    auto* list = static_cast<Ll2List*>(c->content);
    Ll2Node* n = pres_FindNode(list, b);
    if (!n) return;
    if (undo && p) {
        ModelUndoEntry* e = pres_EntryNew(2, p);
        if (!e) return;
        e->chart = c;
        e->bullet = b;
        e->neighbour = n->prev ? n->prev->data : nullptr;
        if (!pres_PushRemoval(p, e)) return;
    }
    ll2_remove(list, n, nullptr, nullptr);
    pres_Announce(PRES_EVT_BULLET_REMOVED, p, b);
    if (auto relabel = pres_OutlineHooks()->chart_bullets_changed) relabel(c);
    if (p && p->current_bullet == b) pres_SetCurrentBullet(p, nullptr);
    pres_Touch(p);
}

int OutlinerCopyGlyphArray(SceneChart* src, SceneChart* dst) {
    auto** from = static_cast<BulletGlyph**>(src->body);
    if (src->kind != CHART_BULLETS || !from) return 0;
    auto** table = static_cast<BulletGlyph**>(glx_MemTryAllocZeroed(GLYPH_LEVELS * sizeof(BulletGlyph*)));
    if (!table) return QXDR_ERR_NOMEM;
    for (int i = 0; i < GLYPH_LEVELS; i++) {
        if (!from[i]) continue;
        auto* g = static_cast<BulletGlyph*>(glx_MemTryAllocZeroed(sizeof(BulletGlyph)));
        if (!g) {
            pres_GlyphArrayFree(table);
            return QXDR_ERR_NOMEM;
        }
        table[i] = g;
        *g = *from[i];
        g->font.kept_name = glx_StringTryDup(from[i]->font.kept_name);
        g->color = from[i]->color ? glx_ColorTryCopy(from[i]->color) : nullptr;
        g->chars = g->kind == 0 ? glx_StringTryDup(from[i]->chars) : nullptr;
        if ((from[i]->font.kept_name && !g->font.kept_name) || (from[i]->color && !g->color) ||
            (g->kind == 0 && from[i]->chars && !g->chars)) {
            pres_GlyphArrayFree(table);
            return QXDR_ERR_NOMEM;
        }
    }
    dst->body = table;
    return 0;
}

// ---- undo -----------------------------------------------------------------------------------------
// The scene's title and the bullet's text exchange their characters: each
// text keeps its own look (its paragraph end with the bullet's mark and
// indents or the title's, its colour and size), so a promoted bullet looks
// like a title and a demoted title like a bullet.  Doing it again (undo,
// redo) gives each text its characters back.
int pres_SwapTitleAndBulletText(void* data) {
    auto* e = static_cast<ModelUndoEntry*>(data);
    TextRecord* a = e->scene ? e->scene->title : nullptr;
    TextRecord* b = e->bullet ? e->bullet->text : nullptr;
    if (!a || !b || a == b) return 1;
    // The characters before each text's final paragraph end.
    auto chars = [](TextRecord* t, std::u16string* out) {
        int32_t n = t->length > 0 ? t->length - 1 : 0;
        if (n > 0) out->assign(reinterpret_cast<const char16_t*>(txt_GetChars(t, 0, n)), size_t(n));
        return n;
    };
    std::u16string ca, cb;
    try {
        chars(a, &ca);
        chars(b, &cb);
    } catch (...) {
        pres_Notice("MEM1000", nullptr, 0);
        return 1;
    }
    // The new characters go in front of each text, written like its first
    // character, and then the old ones after them go (which needs no
    // memory); when the second text cannot take its characters, the first
    // gives back what it took and both stay as they were.
    const int32_t na = a->length > 0 ? a->length - 1 : 0, nb = b->length > 0 ? b->length - 1 : 0;
    const int32_t ma = int32_t(cb.size()), mb = int32_t(ca.size());
    auto insert = [](TextRecord* t, const std::u16string& chars) {
        int32_t m = int32_t(chars.size());
        return m == 0 || txt_Insert(t, 0, reinterpret_cast<const GlxChar*>(chars.data()), m, 1, 1) == m;
    };
    txt_ClearSelection(a);
    txt_ClearSelection(b);
    if (!insert(a, cb)) {
        pres_Notice("MEM1000", nullptr, 0);
        return 1;
    }
    if (!insert(b, ca)) {
        if (ma > 0) txt_Delete(a, 0, ma, 1);
        pres_Notice("MEM1000", nullptr, 0);
        return 1;
    }
    if (na > 0) txt_Delete(a, ma, na, 1);
    if (nb > 0) txt_Delete(b, mb, nb, 1);
    return 1;
}

int pres_UndoRemove(void* data) {
    auto* e = static_cast<ModelUndoEntry*>(data);
    Presentation* p = e->pres;
    switch (e->kind) {
    case 0: RemoveSlide(e->scene, p, 0); break;
    case 1: RemoveChart(p, e->chart, e->scene ? e->scene : pres_SceneOfChart(p, e->chart), 0); break;
    case 2: RemoveBullet(p, e->bullet, e->chart ? e->chart : pres_ChartOfBullet(p, e->bullet), 0); break;
    default: break;
    }
    return 1;
}

int pres_UndoInsert(void* data) {
    auto* e = static_cast<ModelUndoEntry*>(data);
    Presentation* p = e->pres;
    switch (e->kind) {
    // The journal takes no status from a replayed entry: an item that its
    // list cannot take back stays out (with its entry) and is not made
    // current.
    case 0: {
        // The scene comes back as it was: its own slide time, effects and
        // text colours, not the title master's and the palette's.
        int keep = g_insertion_flag;
        g_insertion_flag = 1;
        int st = pres_InsertScene(e->scene, p, e->scene_number, 0);
        g_insertion_flag = keep;
        if (st == 0) pres_SetCurrentScene(p, e->scene);
        break;
    }
    case 1:
        if (AddChartToSlide(p, e->chart, e->scene, static_cast<SceneChart*>(e->neighbour), 0) >= 0)
            pres_SetCurrentChart(p, e->chart);
        break;
    case 2:
        if (pres_InsertBullet(p, e->bullet, e->chart, static_cast<Bullet*>(e->neighbour), 0) == 0)
            pres_SetCurrentBullet(p, e->bullet);
        break;
    default: break;
    }
    return 1;
}

int pres_UndoEntryShared(ModelUndoEntry* e) {
    UndoJournal* j = e->pres ? e->pres->journal : nullptr;
    if (!j) return 0;
    j->busy++;
    int shared = 0;
    for (int32_t i = 0; i < j->total && !shared; i++) {
        UndoEntry* u = &j->entries[i];
        if (u->free_fn != pres_UndoEntryFree || u->data == e) continue;
        auto* o = static_cast<ModelUndoEntry*>(u->data);
        if (e->kind == 0) shared = o->scene == e->scene;
        else if (e->kind == 1) shared = o->chart == e->chart || o->scene == e->scene;
        else if (e->kind == 2) shared = o->bullet == e->bullet || o->chart == e->chart;
    }
    j->busy--;
    return shared;
}

// ---- items let go of by freed entries ---------------------------------------------------------
enum { ITEM_SCENE = 0, ITEM_CHART = 1, ITEM_BULLET = 2 };

struct PendingItem {
    int   kind;
    void* item;
};

struct PresUndoPending {
    std::vector<PendingItem> items;
};

namespace {
bool pres_ListHas(Ll2List* list, void* data) { return pres_FindNode(list, data) != nullptr; }

// Whether `inner` lies inside `outer` (a chart or bullet of a scene, a
// bullet of a chart).
bool pres_Contains(const PendingItem& outer, const PendingItem& inner) {
    if (outer.item == nullptr || inner.item == nullptr || outer.kind >= inner.kind) return false;
    if (outer.kind == ITEM_SCENE) {
        auto* s = static_cast<Scene*>(outer.item);
        if (inner.kind == ITEM_CHART) return pres_ListHas(s->charts, inner.item);
        return pres_SceneHoldsBullet(static_cast<Bullet*>(inner.item), s) != 0;
    }
    auto* c = static_cast<SceneChart*>(outer.item);
    return c->kind == CHART_BULLETS && pres_ListHas(static_cast<Ll2List*>(c->content), inner.item);
}

bool pres_Related(const PendingItem& a, const PendingItem& b) {
    return (a.kind == b.kind && a.item == b.item) || pres_Contains(a, b) || pres_Contains(b, a);
}

// The items an entry names; a chart that a closed step handed to its
// caller (flag bit 0) and entries the journal ignores name nothing.
int pres_EntryItems(const ModelUndoEntry* e, PendingItem out[4]) {
    int n = 0;
    if (e->kind < 0 || e->kind > 2) return 0;
    if (e->scene) out[n++] = {ITEM_SCENE, e->scene};
    if (e->chart && !(e->kind == 1 && (e->flags & 1))) out[n++] = {ITEM_CHART, e->chart};
    if (e->bullet) out[n++] = {ITEM_BULLET, e->bullet};
    if (e->neighbour && e->kind != 0) out[n++] = {e->kind == 1 ? ITEM_CHART : ITEM_BULLET, e->neighbour};
    return n;
}

bool pres_HeldByModel(const PendingItem& x, Presentation* p) {
    switch (x.kind) {
    case ITEM_SCENE: return pres_SceneIsHeld(static_cast<Scene*>(x.item), p) != 0;
    case ITEM_CHART: return pres_ChartIsHeld(static_cast<SceneChart*>(x.item), p) != 0;
    default: return pres_BulletIsHeld(static_cast<Bullet*>(x.item), p) != 0;
    }
}

// Whether a live entry of the journal refers to the item, to something
// inside it or to something it lies in.
bool pres_HeldByJournal(const PendingItem& x, UndoJournal* j) {
    if (!j) return false;
    for (int32_t i = 0; i < j->total; i++) {
        UndoEntry* u = &j->entries[i];
        if (u->free_fn != pres_UndoEntryFree || !u->data) continue;
        PendingItem refs[4];
        int n = pres_EntryItems(static_cast<ModelUndoEntry*>(u->data), refs);
        for (int k = 0; k < n; k++)
            if (pres_Related(x, refs[k])) return true;
    }
    return false;
}

void pres_DestroyItem(const PendingItem& x) {
    switch (x.kind) {
    case ITEM_SCENE: pres_SceneDestroy(static_cast<Scene*>(x.item)); break;
    case ITEM_CHART: pres_ChartDestroy(static_cast<SceneChart*>(x.item)); break;
    default: pres_BulletDestroy(static_cast<Bullet*>(x.item)); break;
    }
}

// Whether the item holds the text: its own texts, those of its charts and
// bullets, and (a scene) those of its drawing's objects.
bool pres_ItemHoldsText(const PendingItem& x, TextRecord* t) {
    if (!t || !x.item) return false;
    auto chart_holds = [t](SceneChart* c) {
        if (c->title == t || c->subtitle == t || c->footer == t) return true;
        if (c->kind != CHART_BULLETS || !c->content) return false;
        for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next)
            if (n->data && static_cast<Bullet*>(n->data)->text == t) return true;
        return false;
    };
    if (x.kind == ITEM_BULLET) return static_cast<Bullet*>(x.item)->text == t;
    if (x.kind == ITEM_CHART) return chart_holds(static_cast<SceneChart*>(x.item));
    auto* s = static_cast<Scene*>(x.item);
    if (s->title == t || s->subtitle == t || s->footer == t) return true;
    for (Ll2Node* n = s->charts ? s->charts->head : nullptr; n; n = n->next)
        if (n->data && chart_holds(static_cast<SceneChart*>(n->data))) return true;
    return s->drawing && pres_FindTextObject(s->drawing, t);
}

// Set while the presentation's journal is freed for good: nothing waits
// for the text being edited then.
bool g_final_collect = false;

// Decides first, then destroys: an item inside another pending item goes
// with it and is never destroyed on its own.  An item that holds the text
// being edited waits too (an edit begun on a scene an undo took out: the
// snapshot that starts it drops the redo entry that held the scene), until
// the journal lets go of an entry of the model again.
void pres_CollectPending(Presentation* p) {
    PresUndoPending* pend = p->undo_pending;
    if (!pend || pend->items.empty()) return;
    UndoJournal* j = p->journal;
    std::vector<PendingItem> keep, free_now;
    std::vector<PendingItem>& items = pend->items;
    const PresDrawingHooks* dh = pres_DrawingHooks();
    for (const PendingItem& x : items) {
        if (pres_HeldByModel(x, p)) continue;           // the presentation has it again
        if (pres_HeldByJournal(x, j)) {
            keep.push_back(x);
            continue;
        }
        // A chart deleted with its object in the editor: an edit record
        // keeps the object, which shows the chart.  The chart waits until
        // the record has destroyed the object.
        if (x.kind == ITEM_CHART && dh->object_kept_by_journal) {
            DrawObject* o = static_cast<SceneChart*>(x.item)->object;
            if (o && dh->object_kept_by_journal(j, o)) {
                keep.push_back(x);
                continue;
            }
        }
        TextView* editing = g_final_collect ? nullptr : txt_ActiveView();
        TextRecord* starting = g_final_collect ? nullptr : txt_SnapshotTarget();
        if ((editing && pres_ItemHoldsText(x, editing->text)) || pres_ItemHoldsText(x, starting)) {
            keep.push_back(x);
            continue;
        }
        bool inside = false;
        for (const PendingItem& y : items)
            if (pres_Contains(y, x)) inside = true;
        if (!inside) free_now.push_back(x);
    }
    items = keep;
    for (const PendingItem& x : free_now) pres_DestroyItem(x);
}
}  // namespace

namespace {
// The presentation whose journal is being freed (it has left the open
// presentations by then).
Presentation* g_ending = nullptr;
}  // namespace

int pres_UndoEntryFree(void* data) {
    auto* e = static_cast<ModelUndoEntry*>(data);
    Presentation* p = e->pres;
    PendingItem refs[4];
    int n = pres_EntryItems(e, refs);
    glx_MemFree(e);
    if (!p || n == 0) return 0;
    if (!p->undo_pending) p->undo_pending = new PresUndoPending();
    for (int k = 0; k < n; k++) {
        bool known = false;
        for (const PendingItem& x : p->undo_pending->items)
            known = known || (x.kind == refs[k].kind && x.item == refs[k].item);
        if (!known) p->undo_pending->items.push_back(refs[k]);
    }
    // While the whole journal goes, older entries still to be freed may
    // hold objects bound to these items (a bullet chart's object in a
    // drawing edit's record): they are collected once the journal is gone.
    if (p != g_ending) pres_CollectPending(p);
    return 0;
}

namespace {
bool pres_KeepsChart(Presentation* p, SceneChart* c) {
    const PendingItem x{ITEM_CHART, c};
    if (pres_HeldByModel(x, p) || pres_HeldByJournal(x, p->journal)) return true;
    if (p->undo_pending)
        for (const PendingItem& y : p->undo_pending->items)
            if (y.kind == ITEM_CHART && y.item == c) return true;
    return false;
}
}  // namespace

int pres_ChartKeptByModel(SceneChart* c) {
    if (!c) return 0;
    if (g_ending && pres_KeepsChart(g_ending, c)) return 1;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
        if (pres_KeepsChart(static_cast<Presentation*>(n->data), c)) return 1;
    return 0;
}

void pres_UndoJournalFree(Presentation* p) {
    if (!p) return;
    Presentation* outer = g_ending;
    g_ending = p;
    if (p->journal) undo_destroy(p->journal);
    p->journal = nullptr;
    pres_UndoPendingFree(p);
    g_ending = outer;
}

void pres_UndoPendingFree(Presentation* p) {
    if (!p || !p->undo_pending) return;
    bool outer = g_final_collect;
    g_final_collect = true;
    pres_CollectPending(p);
    g_final_collect = outer;
    delete p->undo_pending;
    p->undo_pending = nullptr;
}

void pres_UndoStepClose(Presentation* p) {
    UndoJournal* j = p ? p->journal : nullptr;
    if (!j || j->total == 0) return;
    UndoEntry* newest = &j->entries[j->total - 1];
    if (newest->free_fn != pres_UndoEntryFree) return;
    auto* e = static_cast<ModelUndoEntry*>(newest->data);
    if (e->kind != 1) e->kind = 6;
    e->flags |= 1;
    if (j->total >= 2) {
        UndoEntry* older = &j->entries[j->total - 2];
        newest->open = older->open;
        older->open = 1;
    }
}
