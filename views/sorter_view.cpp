// sorter_view.cpp - the sorter's layout, thumbnails and drawing.
//
// Layout: the page's longer side becomes 150 pixels; an area holds
// (width - 50) / (thumbnail width + 50) columns, and never fewer than one,
// so an area narrower than a thumbnail still lays its scenes out in one
// column; each row spreads its thumbnails with an equal extra gap.
// Thumbnails are drawn lazily: a scene's picture is rendered only when
// the sorter draws it and it is stale, never inside a batch of model
// changes (the area is only invalidated then).
#include "views/sorter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "document/pres_page.h"
#include "document/pres_sorter.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_debug.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/outline.h"

namespace {
// The scene's thumbnail view (below).
void* srt_EnsureThumbnailView(Presentation* p, Scene* s);
void  srt_DropThumbnailView(Scene* s, void* v);

std::vector<SorterState*> g_states;
bool g_shut = false;   // the sorter has shut down: no record is made any more
int g_live = 0;
int g_batch_depth = 0;
int g_show_labels = 1;
int g_registered = 0;
GlxClass* g_class = nullptr;
GlxColor* g_background = nullptr;
GlxColor* g_current = nullptr;

SorterEntry* entry_of(Ll2Node* n) { return static_cast<SorterEntry*>(n->data); }

const GlxColor* background() {
    if (!g_background) {
        g_background = glx_ColorTryCreate();
        if (g_background) glx_ColorSetRGB(g_background, 0xBFFF, 0xBD6F, 0xBD6F);
        g_current = glx_ColorTryCreate();
        if (g_current) glx_ColorSetRGB(g_current, 0xFFFF, 0x7FFF, 0x7FFF);
    }
    return g_background ? glx_ColorShared(g_background) : glx_ColorWhite();
}

void use(const GlxColor* c) {
    if (c) glx_StateSetColor(c);
}

void set_number_text(SorterEntry* e, int32_t number) {
    if (!e->number_text) return;
    if (e->number_text->length > 1) txt_Delete(e->number_text, 0, e->number_text->length - 1, 2);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(number));
    std::u16string s;
    for (const char* c = buf; *c; c++) s.push_back(char16_t(*c));
    txt_Insert(e->number_text, 0, s.data(), int32_t(s.size()), 0, 2);
    e->label_number = number;
    if (e->number_label) txt_ViewRelayout(e->number_label, 0);
}

SorterEntry* entry_new(SorterState* st, Scene* s) {
    auto* e = static_cast<SorterEntry*>(glx_MemTryAllocZeroed(sizeof(SorterEntry)));
    if (!e) return nullptr;
    e->scene = s;
    e->number_text = txt_New();
    if (e->number_text) {
        txt_SetJustification(e->number_text, 2, 0, 1, 2);
        e->number_label = txt_ViewNew(e->number_text, 0, 0, 50, 20);
    }
    if (s->title) e->title_label = txt_ViewNew(s->title, 0, 0, 100, 20);
    // Both labels in black and in the preference font, whatever size and
    // colour the title has on its page (a 36-point title would not fit
    // its 20-pixel label); the title label in a paragraph of its own
    // (no indents, no bullet) and without the title's placeholder.
    for (TextView* v : {e->number_label, e->title_label})
        if (v) {
            v->window_item = st->area;
            v->flags |= TV_NO_BULLETS | TV_NO_SHADOWS | TV_NEWLINE_BLANK | TV_FONT_OVERRIDE | TV_COLOR_OVERRIDE;
            v->font_override = const_cast<FontDesc*>(ol_BaseFont());
            pres_ColorSetRGB(&v->color_override, 0, 0, 0);
            if (!g_show_labels) v->flags |= TV_HIDDEN;
        }
    if (TextView* v = e->title_label) {
        v->flags |= TV_PRINTING | TV_RISE_OVERRIDE;
        v->rise_override = 0;
        if ((v->para_override = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)))))
            v->flags |= TV_PARA_OVERRIDE;
    }
    set_number_text(e, s->number);
    return e;
}

void entry_free(SorterEntry* e) {
    if (!e) return;
    txt_ViewFree(e->number_label);
    txt_ViewFree(e->title_label);
    txt_Free(e->number_text);
    glx_MemFree(e);
}

void free_entries(SorterState* st) {
    while (st->entries->head) {
        SorterEntry* e = entry_of(st->entries->head);
        ll2_remove(st->entries, st->entries->head, nullptr, nullptr);
        entry_free(e);
    }
}

GlxDialogItem* bar_of(GlxDialogItem* area) {
    return area && area->dialog ? glx_DialogFindItemNamed(area->dialog, "S_VS") : nullptr;
}

// The kit's scroll bar runs from 0 with its thumb at the top; the sorter's
// position runs the other way (its maximum shows the first row).
void set_bar(SorterState* st) {
    if (GlxDialogItem* bar = st->area ? bar_of(st->area) : nullptr)
        glx_ItemSetValue(bar, std::max(0, st->scroll_max - st->scroll_pos));
}

Presentation* area_presentation(GlxDialogItem* area) {
    return area && area->dialog ? static_cast<Presentation*>(glx_ObjectGetData(&area->dialog->window.object))
                                : nullptr;
}

// A title wider than its place is drawn in a smaller font, down to 7
// points, so that a short title ("Quarterly revenue") shows whole beside
// its number; a longer one still runs on past its place and is clipped.
void fit_title(SorterEntry* e, TextView* v, float right) {
    const FontDesc* base = ol_BaseFont();
    if (!base || !v->text || v->text->length < 2) return;
    auto relayout = [v] { txt_ViewMove(v, v->frame_x, v->frame_y, v->frame_w, v->frame_h, 0, 0, 1); };
    if (v->font_override != base) {
        v->font_override = const_cast<FontDesc*>(base);
        relayout();
    }
    float ex = 0, ey = 0;
    if (!txt_ViewCharPoint(v, v->text->length - 2, &ex, &ey, 1) || ex <= right) return;
    const float have = right - v->frame_x, need = ex - v->frame_x;
    if (have <= 0 || need <= 0) return;
    uint32_t size = std::max<uint32_t>(7, uint32_t(std::floor(float(base->size) * have / need)));
    if (size >= base->size) return;
    e->title_font = *base;
    e->title_font.flags &= ~uint32_t(FONT_DESC_HEAP);
    e->title_font.kept_name = nullptr;   // the base font's
    e->title_font.size = size;
    v->font_override = &e->title_font;
    relayout();
}

void layout_entry(SorterState* st, SorterEntry* e, const SorterLayout& L, int count) {
    GlxRect A = glx_RectMake(0, 0, st->area ? st->area->rect.w : 0, st->area ? st->area->rect.h : 0);
    GlxRect r = srt_ThumbRect(L, A.w, A.h, st->scroll_max - st->scroll_pos, e->scene->number, count);
    if (g_show_labels) {
        int lower = r.y;
        // A label whose size stays only moves; it is laid out when its size
        // changes (or it has no layout yet).
        auto place = [](TextView* v, float x, float y, float w, float h) {
            bool again = !v->layout || v->frame_w != w || v->frame_h != h;
            txt_ViewMove(v, x, y, w, h, 0, 0, again ? 1 : 0);
        };
        if (e->number_label) place(e->number_label, float(r.x), float(lower - 30), float(L.thumb_w / 3), 20);
        // The title stays on one line: laid out as wide as the area, so a
        // title longer than its place is not broken into lines of which
        // only the first (a single word) would show, and drawn clipped to
        // its place beside the number.
        if (TextView* v = e->title_label) {
            const int x = r.x + L.thumb_w / 3, y = lower - 30, w = L.thumb_w * 2 / 3;
            place(v, float(x), float(y), float(std::max(w, int(A.w))), 20);
            fit_title(e, v, float(x + w));
            v->flags |= TV_CLIP;
            v->clip[0] = int16_t(x);
            v->clip[1] = int16_t(y - 1);
            v->clip[2] = int16_t(w + 1);
            v->clip[3] = 22;
        }
        r = glx_RectMake(r.x, lower - 30, r.w, r.h + 30);
    }
    e->rect = r;
}

int on_app(EventRecord* e) {
    if (e->code == 66) g_live = 1;
    else if (e->code == 67) g_live = 0;
    else if (e->code == 75) srt_CheckActive();
    return 1;
}

int on_scene_added(EventRecord* e) {
    Presentation* p = e->code == PRES_EVT_OPENED ? static_cast<Presentation*>(e->subject)
                                                 : *static_cast<Presentation**>(e->context);
    SorterState* st = srt_FindState(p);
    if (!st || !st->active) return 1;
    if (!g_live) {
        // The next draw builds the entries anew.
        st->active = 0;
        return 1;
    }
    if (e->code == PRES_EVT_SCENE_INSERTED) {
        auto* s = static_cast<Scene*>(static_cast<void**>(e->context)[1]);
        if (SorterEntry* en = entry_new(st, s)) {
            // In scene order: after the entry of the scene before it.
            Ll2Node* after = nullptr;
            for (Ll2Node* n = st->entries->head; n; n = n->next)
                if (entry_of(n)->scene->number < s->number && entry_of(n)->scene != s) after = n;
            if (!ll2_insert(st->entries, after, en)) entry_free(en);
        }
    } else {
        srt_Rebuild(p);
    }
    if (g_batch_depth <= 0) srt_Redraw(p, 1);
    return 1;
}

int on_scene_removed(EventRecord* e) {
    auto* p = static_cast<Presentation*>(e->subject);
    SorterState* st = srt_FindState(p);
    if (!st) return 1;
    auto* s = static_cast<Scene*>(e->context);
    // Nothing of the sorter keeps a removed scene: not its selection, not
    // its insertion target.
    for (Ll2Node* n = st->selection->head; n;) {
        Ll2Node* next = n->next;
        if (static_cast<SelEntry*>(n->data)->item == s) {
            clip_SelEntryFree(static_cast<SelEntry*>(n->data));
            ll2_remove(st->selection, n, nullptr, nullptr);
        }
        n = next;
    }
    if (st->target == s) {
        st->target = nullptr;
        st->target_set = 0;
    }
    for (Ll2Node* n = st->entries->head; n; n = n->next)
        if (entry_of(n)->scene == s) {
            SorterEntry* en = entry_of(n);
            ll2_remove(st->entries, n, nullptr, nullptr);
            entry_free(en);
            break;
        }
    if (g_live && g_batch_depth <= 0) srt_Redraw(p, 1);
    return 1;
}

int on_current(EventRecord* e) {
    if (g_live && g_batch_depth <= 0)
        if (GlxDialogItem* a = srt_SorterArea(static_cast<Presentation*>(e->context))) glx_ItemInvalidate(a);
    return 1;
}

// A scene's drawing changed (15/82): its thumbnail is stale.
int on_refresh(EventRecord* e) {
    auto* p = static_cast<Presentation*>(e->context);
    auto* s = static_cast<Scene*>(e->subject);
    if (!p || !p->scenes || !s) return 1;
    for (Ll2Node* n = p->scenes->head; n; n = n->next)
        if (n->data == s) s->layer_flags |= SCENE_THUMB_STALE;
    // The scene master shows on the scenes: theirs are stale too.
    pres_MasterThumbnailsStale(p, s);
    if (g_live && g_batch_depth <= 0)
        if (GlxDialogItem* a = srt_SorterArea(p)) glx_ItemInvalidate(a);
    return 1;
}

int on_batch(EventRecord* e) {
    if (e->code == 77) {
        g_batch_depth++;
    } else if (e->code == 78) {
        if (--g_batch_depth <= 0) {
            g_batch_depth = 0;
            if (!g_live) return 1;
            auto* p = static_cast<Presentation*>(e->subject);
            if (p) srt_Redraw(p, 1);
            else
                for (SorterState* st : g_states) srt_Redraw(st->pres, 1);
        }
    }
    return 1;
}

// The preferences changed (23/any): the labels' font may have.
int on_preferences(EventRecord*) {
    if (!g_live) return 1;
    ol_RefreshFonts();
    for (SorterState* st : g_states) {
        if (!st->active) continue;
        for (Ll2Node* n = st->entries->head; n; n = n->next)
            for (TextView* v : {entry_of(n)->number_label, entry_of(n)->title_label})
                if (v && v->layout) txt_ViewRelayout(v, 0);
        srt_Redraw(st->pres, 1);
    }
    return 1;
}

// The page layout changed (25/80, context the presentation): every
// thumbnail is made again at the new page's size and drawn when next
// shown; an active sorter lays its rows out afresh from the top.
int on_page_changed(EventRecord* e) {
    auto* p = static_cast<Presentation*>(e->context);
    if (!p) return 1;
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next)
        pres_SceneThumbnailResize(p, static_cast<Scene*>(n->data));
    if (!g_live) return 1;
    if (GlxDialogItem* area = srt_SorterArea(p)) {
        srt_ViewActivate(area);   // entries, scroll range and bar, first row at the top
        srt_Redraw(p, 1);
    }
    return 1;
}

void free_state(SorterState* st) {
    free_entries(st);
    ll2_destroy(st->entries, nullptr, nullptr);
    for (Ll2Node* n = st->selection->head; n; n = n->next) clip_SelEntryFree(static_cast<SelEntry*>(n->data));
    ll2_destroy(st->selection, nullptr, nullptr);
    glx_MemFree(st);
}

int on_destroying(EventRecord* e) {
    auto* p = static_cast<Presentation*>(e->subject);
    auto it = std::find_if(g_states.begin(), g_states.end(), [&](SorterState* s) { return s->pres == p; });
    if (it == g_states.end()) return 1;
    SorterState* st = *it;
    g_states.erase(it);
    free_state(st);
    return 1;
}

EventHandler g_handlers[] = {
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_OPENED, nullptr, nullptr},
    {0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_INSERTED, nullptr, nullptr},
};
EventHandler g_removed[] = {{0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_REMOVED, nullptr, nullptr}};
EventHandler g_current_h[] = {{0, 0, PRES_EVT_CATEGORY, PRES_EVT_CURRENT_SCENE, nullptr, nullptr}};
EventHandler g_refresh[] = {{0, 0, PRES_EVT_CATEGORY, 82, nullptr, nullptr}};
EventHandler g_batch[] = {{0, 0, 28, 0, nullptr, nullptr}};
EventHandler g_app[] = {{0, 0, 16, 0, nullptr, nullptr}};
EventHandler g_destroy[] = {{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr}};
EventHandler g_prefs[] = {{0, 0, 23, 0, nullptr, nullptr}};
EventHandler g_page_h[] = {{0, 0, 25, 80, nullptr, nullptr}};

void shutdown(void*) {
    if (!g_registered) return;
    g_registered = 0;
    evt_unregister(g_handlers, 2);
    evt_unregister(g_removed, 1);
    evt_unregister(g_current_h, 1);
    evt_unregister(g_refresh, 1);
    evt_unregister(g_batch, 1);
    evt_unregister(g_app, 1);
    evt_unregister(g_destroy, 1);
    evt_unregister(g_prefs, 1);
    evt_unregister(g_page_h, 1);
    // The presentations still open are destroyed after this (their
    // destroying events no longer come here): their records go now, and
    // none is made again.
    g_shut = true;
    for (SorterState* st : g_states) free_state(st);
    g_states.clear();
}

// The kit draws an item in its window's coordinates; the sorter lays out
// and draws in the area's own (its bottom left at 0, 0), so the draw
// method moves the origin to the area and the damage with it.
void area_draw_method(GlxDialogItem* item) {
    Presentation* p = area_presentation(item);
    SorterState* st = srt_State(p);
    if (!st) return;
    GlxRect now = glx_RectMake(0, 0, item->rect.w, item->rect.h);
    // The kit opens the window's port: the sorter is laid out in the
    // area's own coordinates, as its labels draw themselves.
    GlxRect wr;
    glx_ItemGetWindowRect(item, &wr);
    glx_StateSave();
    glx_StateTranslate(wr.x, wr.y);
    if (!st->active || st->area != item || now.w != st->last_rect.w || now.h != st->last_rect.h) {
        st->last_rect = now;
        srt_ViewActivate(item);
        srt_Draw(item, nullptr, 1);
    } else {
        GlxRect clip[16];
        int n = glx_StateClipRects(clip, 16);
        GlxRect damaged{};
        if (n > 0) {
            glx_RectBoundsOf(clip, std::min(n, 16), &damaged);
            damaged.x = int16_t(damaged.x - wr.x);
            damaged.y = int16_t(damaged.y - wr.y);
        }
        srt_UpdateScrollRange(p);
        srt_Draw(item, n > 0 ? &damaged : nullptr, 1);
    }
    glx_StateRestore();
}

// The pointer reaches the kit's own item method first (the nearest class
// above the sorter's that has another), then the sorter's.
int area_input_method(GlxDialogItem* item, GlxInputEvent* e) {
    const int slot = e->type == GLX_INPUT_BUTTON_DOWN ? GLX_M_BUTTON_DOWN
                     : e->type == GLX_INPUT_BUTTON_UP ? GLX_M_BUTTON_UP
                     : e->type == GLX_INPUT_DRAG      ? GLX_M_DRAG
                                                      : -1;
    if (slot >= 0) {
        const GlxMethod own = glx_ClassGetMethod(item->object.cls, slot);
        for (const GlxClass* c = glx_ClassParent(item->object.cls); c; c = glx_ClassParent(c)) {
            GlxMethod m = glx_ClassGetMethod(c, slot);
            if (m == own) continue;
            if (auto inherited = glx_InputMethod(c, slot)) inherited(item, e);
            break;
        }
    }
    return srt_Mouse(item, e);
}

void area_destroy_method(GlxObject* obj) {
    auto* item = reinterpret_cast<GlxDialogItem*>(obj);
    for (SorterState* st : g_states)
        if (st->area == item) srt_ViewDeactivate(item);
    GlxMethod inherited = nullptr;
    for (const GlxClass* c = obj->cls; c && !inherited; c = glx_ClassParent(c)) {
        GlxMethod m = glx_ClassGetMethod(c, GLX_M_DESTROY);
        if (m != reinterpret_cast<GlxMethod>(area_destroy_method)) inherited = m;
    }
    if (inherited) reinterpret_cast<void (*)(GlxObject*)>(inherited)(obj);
}

}  // namespace

// ---- tables ------------------------------------------------------------------------------------
void srt_ThumbnailSize(float W, float H, int* w, int* h) {
    if (!(W > 0) || !(H > 0)) {
        *w = *h = 150;
        return;
    }
    if (H >= W) {
        *w = int(150.0f * W / H);
        *h = 150;
    } else {
        *w = 150;
        *h = int(150.0f * H / W);
    }
}

int srt_Columns(int area_w, int thumb_w) {
    int pitch = thumb_w + 50;
    if (pitch <= 0) return 1;
    return std::max(1, (area_w - 50) / pitch);
}

int srt_RowGap(int area_w, int thumb_w, int m) {
    if (m <= 0) return 0;
    return std::max(0, (area_w - 50 - (thumb_w + 50) * m) / (m + 1));
}

int srt_RowSpread(int row, int count, int columns) {
    columns = std::max(1, columns);
    if (count > columns || row > 0) return columns;
    return std::max(1, std::min(count, columns));
}

GlxRect srt_ThumbRect(const SorterLayout& L, int area_w, int area_h, int scroll, int n, int count) {
    int cols = std::max(1, L.columns);
    int k = (n - 1) % cols, r = (n - 1) / cols;
    int gap = srt_RowGap(area_w, L.thumb_w, srt_RowSpread(r, count, cols));
    int x = 50 + gap + k * (L.thumb_w + 50 + gap);
    int top = area_h - 10 - r * L.pitch + scroll;
    return glx_RectMake(x, top - L.thumb_h, L.thumb_w, L.thumb_h);
}

SorterLayout srt_LayoutFor(Presentation* p, int area_w) {
    SorterLayout L{};
    const PageLayout* page = pres_PageOf(p);
    srt_ThumbnailSize(page ? page->width : 792, page ? page->height : 612, &L.thumb_w, &L.thumb_h);
    L.columns = srt_Columns(area_w, L.thumb_w);
    L.pitch = L.thumb_h + (g_show_labels ? 80 : 50);
    return L;
}

// ---- state ---------------------------------------------------------------------------------------
SorterState* srt_FindState(Presentation* p) {
    for (SorterState* s : g_states)
        if (s->pres == p) return s;
    return nullptr;
}

SorterState* srt_State(Presentation* p) {
    if (!p || g_shut) return nullptr;
    if (SorterState* s = srt_FindState(p)) return s;
    auto* s = static_cast<SorterState*>(glx_MemTryAllocZeroed(sizeof(SorterState)));
    if (!s) return nullptr;
    s->pres = p;
    s->entries = ll2_create();
    s->selection = ll2_create();
    if (!s->entries || !s->selection) {
        if (s->entries) ll2_destroy(s->entries, nullptr, nullptr);
        if (s->selection) ll2_destroy(s->selection, nullptr, nullptr);
        glx_MemFree(s);
        return nullptr;
    }
    g_states.push_back(s);
    return s;
}

GlxDialogItem* srt_SorterArea(Presentation* p) {
    SorterState* st = srt_FindState(p);
    return st && st->active ? st->area : nullptr;
}

int  srt_ShowLabels() { return g_show_labels; }
void srt_SetShowLabels(int on) { g_show_labels = on ? 1 : 0; }
int  srt_Live() { return g_live; }
void srt_SetLive(int on) { g_live = on; }

void srt_ClassInit(GlxClass* cls) {
    if (!cls || g_class == cls) return;
    g_class = cls;
    background();
    glx_ClassSet<GLX_M_DRAW, area_draw_method>(cls);
    glx_ClassSetMethod(cls, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(area_destroy_method));
    for (int slot : {GLX_M_BUTTON_DOWN, GLX_M_BUTTON_UP, GLX_M_DRAG}) glx_ClassSetInput<area_input_method>(cls, slot);
    // Every thumbnail drawn from now on gets its view (kept registered
    // past the shut-down: the scenes destroyed after it let go of theirs).
    static const PresSorterHooks sorter_hooks = {.view_new = srt_EnsureThumbnailView,
                                                 .view_drop = srt_DropThumbnailView};
    pres_SetSorterHooks(&sorter_hooks);
    if (!g_registered) {
        g_registered = 1;
        g_shut = false;
        evt_register(g_handlers, 2, on_scene_added);
        evt_register(g_removed, 1, on_scene_removed);
        evt_register(g_current_h, 1, on_current);
        evt_register(g_refresh, 1, on_refresh);
        evt_register(g_batch, 1, on_batch);
        evt_register(g_app, 1, on_app);
        evt_register(g_destroy, 1, on_destroying);
        evt_register(g_prefs, 1, on_preferences);
        evt_register(g_page_h, 1, on_page_changed);
        exit_register(static_cast<ExitCallback>(shutdown), nullptr);
    }
}

// The entries follow the scenes, in their order.  An entry whose scene is
// still there stays, with its labels: the area's paint rebuilds when the
// area's size changed, and that paint may run inside a label's own draw
// (a title changed by an undo draws its label, whose port the kit opens
// by painting the window first), which goes on with the label after it.
// Only the entries of scenes that left are freed.
void srt_Rebuild(Presentation* p) {
    SorterState* st = srt_FindState(p);
    if (!st) return;
    Ll2List* kept = ll2_create();
    if (!kept) {
        free_entries(st);
        return;
    }
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        SorterEntry* e = nullptr;
        for (Ll2Node* m = st->entries->head; m && !e; m = m->next)
            if (entry_of(m)->scene == s) {
                e = entry_of(m);
                ll2_remove(st->entries, m, nullptr, nullptr);
            }
        if (e) {
            for (TextView* v : {e->number_label, e->title_label})
                if (v) {
                    v->window_item = st->area;
                    if (g_show_labels) v->flags &= ~uint32_t(TV_HIDDEN);
                    else v->flags |= TV_HIDDEN;
                }
        } else {
            e = entry_new(st, s);
        }
        if (e && !ll2_append(kept, e)) entry_free(e);
    }
    free_entries(st);
    ll2_destroy(st->entries, nullptr, nullptr);
    st->entries = kept;
}

SorterEntry* srt_FindEntry(Presentation* p, Scene* s) {
    SorterState* st = srt_FindState(p);
    for (Ll2Node* n = st ? st->entries->head : nullptr; n; n = n->next)
        if (entry_of(n)->scene == s) return entry_of(n);
    return nullptr;
}

void srt_ViewActivate(GlxDialogItem* area) {
    Presentation* p = area_presentation(area);
    SorterState* st = srt_State(p);
    if (!st) return;
    st->area = area;
    st->active = 1;
    st->last_rect = glx_RectMake(0, 0, area->rect.w, area->rect.h);
    srt_Rebuild(p);
    st->scroll_pos = st->scroll_max = 0;
    srt_UpdateScrollRange(p);
    st->scroll_pos = st->scroll_max;
    if (GlxDialogItem* bar = bar_of(area)) {
        // The user moving the bar scrolls the rows.
        glx_ItemSetNotify(bar, [](GlxDialogItem* b, GlxInputEvent*) {
            srt_ScrollBarTo(area_presentation(b), glx_ItemGetValue(b));
        });
        set_bar(st);
    }
}

void srt_ViewDeactivate(GlxDialogItem* area) {
    Presentation* p = area_presentation(area);
    SorterState* st = srt_FindState(p);
    if (!st) return;
    srt_DeselectAll(p);
    free_entries(st);
    st->scroll_pos = st->scroll_max = 0;
    st->marker_shown = 0;
    st->active = 0;
    st->area = nullptr;
}

void srt_CheckActive() {
    for (SorterState* st : std::vector<SorterState*>(g_states)) {
        if (!st->active || !st->area) continue;
        bool shown = false;
        for (const ViewPair& v : st->pres->views)
            if (v.kind == 3 && v.window && reinterpret_cast<GlxDialog*>(v.window) == st->area->dialog) shown = true;
        if (!shown || !glx_ItemIsShown(st->area)) srt_ViewDeactivate(st->area);
    }
}

void srt_UpdateScrollRange(Presentation* p) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->area || !st->entries->head) return;
    int H = st->area->rect.h;
    SorterLayout L = srt_LayoutFor(p, st->area->rect.w);
    int count = int(st->entries->count);
    int rows = (count + L.columns - 1) / L.columns;
    // From 10 above the first row to 50 below the lowest point of the last.
    int content = 10 + rows * L.pitch - (g_show_labels ? 80 - 30 : 50) + 50;
    GlxDialogItem* bar = bar_of(st->area);
    if (content < H) {
        st->scroll_pos = st->scroll_max = 0;
        if (bar) {
            glx_ItemSetRange(bar, 0, 1);
            glx_ItemSetValue(bar, 0);
        }
        return;
    }
    int old_max = st->scroll_max;
    st->scroll_max = content - H;
    // The same rows stay in view when the range changes.
    st->scroll_pos += st->scroll_max - old_max;
    st->scroll_pos = std::clamp(st->scroll_pos, 0, st->scroll_max);
    if (bar) {
        glx_ItemSetRange(bar, 0, st->scroll_max);
        glx_ScrollBarSetSteps(bar, 10, L.thumb_h + (g_show_labels ? 80 : 50));
        set_bar(st);
    }
}

void srt_ScrollTo(Presentation* p, int32_t pos) {
    SorterState* st = srt_FindState(p);
    if (!st) return;
    pos = std::clamp(pos, 0, std::max(0, st->scroll_max));
    if (pos == st->scroll_pos) return;
    int delta = st->scroll_pos - pos;
    st->scroll_pos = pos;
    st->marker_y += delta;
    st->marker_rect.y = int16_t(st->marker_rect.y + delta);
    set_bar(st);
    if (st->area) glx_ItemInvalidate(st->area);
}

void srt_ScrollBarTo(Presentation* p, long value) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->active) return;
    srt_ScrollTo(p, int32_t(std::clamp<long>(long(st->scroll_max) - value, 0, st->scroll_max)));
}

namespace {
// Whether a scene's thumbnail must be drawn before it is shown.  A
// thumbnail read from the file, or drawn since, stays as it is until its
// scene changes (the refresh event marks it stale).  A scene without a
// drawing (never shown in the editor, or read from a file that has none
// for it: its stored thumbnail is the bare page) gets the one the editor
// would give it (its title and texts placed), so that its picture is not a
// blank page.
bool thumbnail_wanted(Presentation* p, Scene* s) {
    if (!s) return false;
    if (!s->drawing && qve_EnsureSceneDrawing(p, s) == 0) pres_SceneThumbnailMarkStale(s);
    // A thumbnail read from the file is put into its image now (unless it
    // is to be drawn anew anyway); one that does not decode is drawn anew.
    if (s->layer_flags & SCENE_THUMB_STALE) pres_SceneThumbnailMarkStale(s);
    if (!pres_SceneThumbnail(s)) pres_SceneThumbnailMarkStale(s);
    return (s->layer_flags & SCENE_THUMB_STALE) != 0;
}
}  // namespace

void srt_RefreshThumbnail(Presentation* p, Scene* s) {
    if (thumbnail_wanted(p, s)) pres_SceneThumbnailRender(p, s);
}

void srt_Redraw(Presentation* p, int relayout) {
    SorterState* st = srt_FindState(p);
    if (!st || !st->area) return;
    if (relayout) srt_UpdateScrollRange(p);
    glx_ItemInvalidate(st->area);
}

// ---- thumbnail views ----------------------------------------------------------------------
// A scene's thumbnail view: a view of the sorter's attached to the scene's
// own drawing and its master drawing (made by the document layer through
// PresSorterHooks when a thumbnail is drawn).  It draws nothing: its
// device's draw handler, srt_ThumbnailChanged, runs whenever those
// drawings repaint their views.
namespace {
// The draw handler of a thumbnail view's device (handler data: the
// scene): the thumbnail marked stale and its presentation's sorter area
// invalidated; 1 when the scene is in no open presentation, else 0.

int srt_ThumbnailChanged(DrawDevice* device, void* scene, int) {
    auto* s = static_cast<Scene*>(scene);
    // Nothing is drawn here: the damage the drawing's repaints left on
    // the device goes, and the thumbnail is drawn when next shown or saved.
    if (device && device->ops && device->ops->discard_damage) device->ops->discard_damage(device);
    Presentation* p = s ? pres_FindByScene(s) : nullptr;
    if (!p) return 1;
    s->layer_flags |= SCENE_THUMB_STALE;
    srt_Redraw(p, 0);
    return 0;
}

void* srt_EnsureThumbnailView(Presentation* p, Scene* s) {
    if (!s) return nullptr;
    if (s->sorter_view) return s->sorter_view;
    int w = 150, h = 150;
    pres_ThumbnailSize(pres_PageOf(p), &w, &h);
    auto* view = static_cast<DrawView*>(glx_MemTryAllocZeroed(sizeof(DrawView)));
    if (!view) return nullptr;
    // A device with no target of its own: the view receives the drawings'
    // repaints; the thumbnail's pixels are drawn into the scene's image by
    // the thumbnail renderer.
    view->device = dev_NewNoTarget(w, h);
    if (!view->device) {
        glx_MemFree(view);
        return nullptr;
    }
    dev_SetDrawHandler(view->device, srt_ThumbnailChanged);
    view->device->handler_data = s;
    // Page points to thumbnail pixels, the page's top at the top.
    const PageLayout* page = pres_PageOf(p);
    const float pw = page && page->width > 0 ? page->width : 1, ph = page && page->height > 0 ? page->height : 1;
    const float sx = float(w) / pw, sy = float(h) / ph;
    const float base[6] = {sx, 0, 0, -sy, 0, float(h)};
    const float inverse[6] = {1 / sx, 0, 0, -1 / sy, 0, ph};
    std::copy(base, base + 6, view->base);
    std::copy(base, base + 6, view->matrix);
    std::copy(inverse, inverse + 6, view->inverse);
    bool attached = true;
    for (Vrect* v : {s->drawing, s->master_drawing})
        if (v && ve_AttachView(v, view) != 0) attached = false;
    if (!attached) {
        srt_DropThumbnailView(s, view);
        return nullptr;
    }
    return view;
}

void srt_DropThumbnailView(Scene* s, void* v) {
    auto* view = static_cast<DrawView*>(v);
    if (!view) return;
    // Off the scene's drawings, and (as the device goes) off any drawing
    // the scene has let go of since.
    if (s)
        for (Vrect* d : {s->drawing, s->master_drawing})
            if (d) ve_DetachView(d, view);
    dev_Destroy(view->device);
    glx_MemFree(view);
}
}  // namespace

void srt_Draw(GlxDialogItem* area, const GlxRect* clip, int relayout) {
    Presentation* p = area_presentation(area);
    SorterState* st = srt_FindState(p);
    if (!st || !st->active) return;
    GlxRect A = glx_RectMake(0, 0, area->rect.w, area->rect.h);
    GlxRect c = A;
    if (clip) glx_RectIntersect(&A, clip, &c);
    glx_StateSave();
    glx_StateSetLineWidth(1);
    glx_DrawClipRect(c.x, c.y, c.w, c.h);
    use(background());
    glx_DrawFillRect(c.x, c.y, c.w, c.h);
    SorterLayout L = srt_LayoutFor(p, A.w);
    int count = int(st->entries->count);
    Scene* current = pres_CurrentScene(p);
    auto shown = [&](const SorterEntry* e) {
        GlxRect frame = glx_RectMake(e->rect.x - 6, e->rect.y - 6, e->rect.w + 12, e->rect.h + 12);
        GlxRect meet;
        glx_RectIntersect(&frame, &c, &meet);
        return !glx_RectIsEmpty(&meet);
    };
    // The thumbnails this drawing shows that must be drawn first, drawn as
    // one run (their pictures decoded ahead on a few threads).
    std::vector<Scene*> stale;
    for (Ll2Node* n = st->entries->head; n; n = n->next) {
        SorterEntry* e = entry_of(n);
        if (relayout) layout_entry(st, e, L, count);
        if (shown(e) && thumbnail_wanted(p, e->scene)) stale.push_back(e->scene);
    }
    pres_ScenesThumbnailRender(p, stale.data(), int(stale.size()));
    for (Ll2Node* n = st->entries->head; n; n = n->next) {
        SorterEntry* e = entry_of(n);
        if (!shown(e)) continue;
        int ty = g_show_labels ? e->rect.y + 30 : e->rect.y;
        if (g_show_labels) {
            if (e->label_number != e->scene->number) set_number_text(e, e->scene->number);
            for (TextView* v : {e->number_label, e->title_label})
                if (v) {
                    v->flags &= ~uint32_t(TV_HIDDEN);
                    txt_ViewDraw(v, &c);
                }
        }
        srt_RefreshThumbnail(p, e->scene);
        if (GlxImage* thumb = pres_SceneThumbnail(e->scene)) {
            double dx = 0, dy = 0;
            glx_DrawPointToDevice(e->rect.x, ty, &dx, &dy);
            glx_DrawMoveToInt(int(std::lround(dx)), int(std::lround(dy)));
            glx_DrawImageAt(thumb);
        }
        bool cur = e->scene == current;
        use(cur && g_current ? glx_ColorShared(g_current) : glx_ColorBlack());
        glx_StateSetLineWidth(cur ? 2 : 1);
        glx_DrawRectAlt(e->rect.x - 1, ty - 1, e->rect.w + 2, L.thumb_h + 2);
        // The selection frame, 5 outside the entry.
        bool selected = clip_SelContains(SEL_SCENE, e->scene, p, st->selection) != 0;
        if (selected) {
            use(glx_ColorBlack());
            glx_StateSetLineWidth(4);
            glx_DrawRectAlt(e->rect.x - 5, e->rect.y - 5, e->rect.w + 10, e->rect.h + 10);
        }
        glx_StateSetLineWidth(1);
    }
    if (st->marker_shown) {
        use(glx_ColorBlack());
        glx_DrawFillRect(st->marker_x - 12, st->marker_y - 12, 25, 25);
        use(glx_ColorWhite());
        glx_DrawFillRect(st->marker_x - 9, st->marker_y - 9, 19, 19);
    }
    glx_StateRestore();
}
