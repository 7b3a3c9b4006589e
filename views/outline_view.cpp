// outline_view.cpp - the outliner's drawing area as a kit item: the class
// set-up, activation and deactivation, the draw method, the drawing of
// lines, icons and selection frames, and vertical scrolling through the
// scroll bar "O_VS".
//
// The area draws everything from its lines in its draw method (the port
// is open on the item, clipped to the exposed area); model changes, scrolls
// and selection changes lay out again and ask the kit for a repaint.
#include "views/outline.h"

#include <algorithm>
#include <cmath>

#include "core/ll2.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"
#include "views/view_host.h"

namespace {

OutlineLine* line_of(Ll2Node* n) { return static_cast<OutlineLine*>(n->data); }

GlxColor* make_color(unsigned r, unsigned g, unsigned b) {
    GlxColor* c = glx_ColorTryCreate();
    if (c) glx_ColorSetRGB(c, r, g, b);
    return c;
}

struct Colors {
    GlxColor *select = nullptr, *drag = nullptr, *ghost = nullptr, *current = nullptr, *chart = nullptr,
             *bullet = nullptr;
} g_colors;

void ensure_colors() {
    if (g_colors.select) return;
    g_colors.select = make_color(0x7FFF, 0x7FFF, 0xFFFF);
    g_colors.drag = make_color(0x4CCC, 0x4CCC, 0x4CCC);
    g_colors.ghost = make_color(0xB332, 0xB332, 0xB332);
    g_colors.current = make_color(0xFFFF, 0x7FFF, 0x7FFF);
    g_colors.chart = make_color(0x7FFF, 0x7FFF, 0xFFFF);
    g_colors.bullet = make_color(0xFFFF, 0x7FFF, 0xFFFF);
}

void use(const GlxColor* c) {
    if (c) glx_StateSetColor(glx_ColorShared(c));
}

GlxDialogItem* bar_of(GlxDialogItem* area) {
    return area && area->dialog ? glx_DialogFindItemNamed(area->dialog, "O_VS") : nullptr;
}

// The kit's scroll bar runs from 0 with its thumb at the top; the
// outliner's position runs the other way (its maximum shows the top).
void set_bar(OutlinerState* st) {
    if (GlxDialogItem* bar = bar_of(st->area)) glx_ItemSetValue(bar, std::max(0, st->scroll_max - st->scroll_pos));
}

GlxRect bounds(const GlxRect& a, const GlxRect& b) {
    GlxRect out;
    glx_RectUnion(&a, &b, &out);
    return out;
}

GlxRect frame_of(const OutlineLine* l) {
    GlxRect r = l->icon;
    if (l->view) {
        GlxRect f = glx_RectMake(int(l->view->frame_x), int(l->view->frame_y), int(l->view->frame_w),
                                 int(l->view->frame_h));
        r = l->has_icon ? bounds(r, f) : f;
    }
    return r;
}

bool meets(const GlxRect& a, const GlxRect* clip) {
    if (!clip) return true;
    GlxRect out;
    glx_RectIntersect(&a, clip, &out);
    return !glx_RectIsEmpty(&out);
}

void stroke_rect(const GlxRect& r) { glx_DrawRectAlt(r.x, r.y, r.w, r.h); }

// A picture with its lower left corner at (x, y) of the area.
void draw_picture(const GlxImage* image, int x, int y) {
    double dx = 0, dy = 0;
    glx_DrawPointToDevice(x, y, &dx, &dy);
    glx_DrawMoveToInt(int(std::lround(dx)), int(std::lround(dy)));
    glx_DrawImageAt(image);
}

void draw_icon(Presentation* p, OutlineLine* l, const GlxRect* clip) {
    if (!l->has_icon || !meets(l->icon, clip)) return;
    glx_StateSave();
    glx_StateSetLineWidth(2);
    switch (l->kind) {
    case OL_SCENE:
        if (l->number_view) {
            l->number_view->flags &= ~uint32_t(TV_HIDDEN);
            txt_ViewDraw(l->number_view, clip);
        }
        use(l->subject == pres_CurrentScene(p) ? g_colors.current : glx_ColorBlack());
        break;
    case OL_CHART: {
        auto* c = static_cast<SceneChart*>(l->subject);
        // The chart kind's picture, as the chart menus show it; without
        // one, a small mark: a bullet chart three short bars, a data chart
        // a filled square.
        use(glx_ColorBlack());
        if (GlxImage* image = view_ChartKindImage(c->kind)) draw_picture(image, l->icon.x + 1, l->icon.y + 1);
        else if (c->kind == CHART_BULLETS)
            for (int k = 0; k < 3; k++) glx_DrawFillRect(l->icon.x + 4, l->icon.y + 4 + 5 * k, 12, 2);
        else
            glx_DrawFillRect(l->icon.x + 5, l->icon.y + 5, 10, 10);
        use(c == pres_CurrentChart(p) ? g_colors.chart : glx_ColorBlack());
        break;
    }
    case OL_BULLET:
        use(glx_ColorBlack());
        if (GlxImage* image = view_BulletIcon()) draw_picture(image, l->icon.x + 2, l->icon.y + 2);
        else glx_DrawFillRect(l->icon.x + 4, l->icon.y + 4, 4, 4);
        use(l->subject == pres_CurrentBullet(p) ? g_colors.bullet : glx_ColorWhite());
        break;
    default: break;
    }
    stroke_rect(l->icon);
    glx_StateSetLineWidth(1);
    glx_StateRestore();
}

}  // namespace

const GlxColor* ol_SelectColor() {
    ensure_colors();
    return g_colors.select;
}
const GlxColor* ol_DragColor() {
    ensure_colors();
    return g_colors.drag;
}
const GlxColor* ol_GhostColor() {
    ensure_colors();
    return g_colors.ghost;
}
const GlxColor* ol_CurrentSceneColor() {
    ensure_colors();
    return g_colors.current;
}

Presentation* ol_AreaPresentation(GlxDialogItem* area) {
    return area && area->dialog ? static_cast<Presentation*>(glx_ObjectGetData(&area->dialog->window.object))
                                : nullptr;
}

void ol_ViewActivate(GlxDialogItem* area) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_State(p);
    if (!st) return;
    ensure_colors();
    ol_RefreshFonts();
    ol_FreeLines(p);
    st->area = area;
    st->active = 1;
    area->flags |= GLX_ITEM_TAKES_TAB;   // Tab demotes, Shift+Tab promotes
    st->area_rect = glx_RectMake(0, 0, area->rect.w, area->rect.h);
    st->scroll_pos = st->scroll_max = 0;
    ol_BuildLines(p);   // lays out and sets the scroll range
    // The outline shows its top.
    st->scroll_pos = st->scroll_max;
    ol_Layout(p);
    if (GlxDialogItem* bar = bar_of(area)) {
        // The user moving the bar scrolls the lines.
        glx_ItemSetNotify(bar, [](GlxDialogItem* b, GlxInputEvent*) {
            ol_ScrollBarTo(ol_AreaPresentation(b), glx_ItemGetValue(b));
        });
        set_bar(st);
    }
    glx_ItemInvalidate(area);
    // The caret at the start of the first line shown, and the keyboard on
    // the area: what the user types next goes into it.
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (!l->shown || !l->view) continue;
        glx_ItemSetFocus(area);
        if (l->view->window_item) txt_ViewSetCaret(l->view, 0, 0);
        break;
    }
}

// The area took a new size: its lines are laid out again to it and kept
// (a line being edited stays the one keys go to, its caret where it
// was), the top line in view stays at the top.
void ol_ViewResized(GlxDialogItem* area) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->active || st->area != area) return ol_ViewActivate(area);
    const int from_top = st->scroll_max - st->scroll_pos;
    st->area_rect = glx_RectMake(0, 0, area->rect.w, area->rect.h);
    ol_Layout(p);
    int pos = std::clamp(st->scroll_max - from_top, 0, st->scroll_max);
    if (pos != st->scroll_pos) {
        st->scroll_pos = pos;
        ol_Layout(p);
    }
    set_bar(st);
    glx_ItemInvalidate(area);
}

void ol_ViewDeactivate(GlxDialogItem* area) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    if (TextView* v = txt_ActiveView(); v && ol_FindLineByView(p, v)) txt_ViewDeactivate(v);
    ol_ClearSelection(p);
    ol_FreeLines(p);
    st->area_rect = glx_RectMake(0, 0, 0, 0);
    st->band_shown = 0;
    st->active = 0;
    st->area = nullptr;
}

// The kit draws an item in its window's coordinates; the outliner lays
// out and draws in the area's own (its bottom left at 0, 0), so the draw
// method moves the origin to the area and the damage with it.
void ol_AreaDraw(GlxDialogItem* area) {
    Presentation* p = ol_AreaPresentation(area);
    if (!p) return;
    OutlinerState* st = ol_State(p);
    if (!st) return;
    GlxRect now = glx_RectMake(0, 0, area->rect.w, area->rect.h);
    // The kit opens the window's port: the outline is laid out in the
    // area's own coordinates, as its text views draw themselves.
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    glx_StateSave();
    glx_StateTranslate(wr.x, wr.y);
    if (!st->active || st->area != area) {
        ol_ViewActivate(area);
        ol_Draw(area, nullptr, 1);
    } else if (now.w != st->area_rect.w || now.h != st->area_rect.h) {
        ol_ViewResized(area);
        ol_Draw(area, nullptr, 1);
    } else {
        GlxRect clip[16];
        int n = glx_StateClipRects(clip, 16);
        GlxRect damaged{};
        if (n > 0) {
            glx_RectBoundsOf(clip, std::min(n, 16), &damaged);
            damaged.x = int16_t(damaged.x - wr.x);
            damaged.y = int16_t(damaged.y - wr.y);
        }
        ol_Draw(area, n > 0 ? &damaged : nullptr, st->layout_dirty);
    }
    glx_StateRestore();
}

void ol_Draw(GlxDialogItem* area, const GlxRect* damaged, int relayout) {
    Presentation* p = ol_AreaPresentation(area);
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->active) return;
    if (relayout || !damaged || st->layout_dirty) ol_Layout(p);
    GlxRect A = st->area_rect;
    glx_StateSave();
    glx_StateSetLineWidth(1);
    // A redraw over the drop marker forgets it, except while the items
    // are being dragged: the drag shows it by redrawing the area.
    if (!st->marker_dragging && (!damaged || meets(st->marker_rect, damaged))) st->marker_shown = 0;
    // Frame and separator.
    use(glx_ColorWhite());
    glx_DrawFillRect(A.x, A.y, A.w, A.h);
    use(glx_ColorBlack());
    glx_DrawRectAlt(A.x, A.y + 1, A.w - 1, A.h - 1);
    glx_DrawLine(A.x + 107, A.y, A.x + 107, A.y + A.h);
    GlxRect inner = glx_RectMake(A.x + 1, A.y + 1, A.w - 2, A.h - 2);
    GlxRect clip = inner;
    if (damaged) glx_RectIntersect(&inner, damaged, &clip);
    glx_DrawClipRect(clip.x, clip.y, clip.w, clip.h);
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (!l->shown) {
            if (l->view) l->view->flags |= TV_HIDDEN;
            continue;
        }
        if (l->view) {
            l->view->flags &= ~uint32_t(TV_HIDDEN);
            GlxRect f = frame_of(l);
            if (meets(f, &clip)) txt_ViewDraw(l->view, &clip);
        }
        draw_icon(p, l, &clip);
    }
    ol_DrawSelection(p, 0, &clip);
    if (st->band_shown) {
        // The selection band the pointer drags, over the lines.
        use(ol_DragColor());
        glx_StateSetLineWidth(1);
        stroke_rect(st->band_rect);
    }
    if (st->marker_shown) {
        use(ol_SelectColor());
        glx_StateSetLineWidth(2);
        int off = st->drop_kind == 3 ? 60 : st->drop_kind == 6 ? 86 : 18;
        int len = st->drop_kind == 3 ? 26 : st->drop_kind == 6 ? 18 : 46;
        int h = st->marker_rect.y + 5;
        glx_DrawLine(A.x + off, h, A.x + off + len, h);
        glx_StateSetLineWidth(1);
    }
    glx_StateRestore();
}

int ol_BulletBox(Presentation* p, Bullet* b, GlxRect* out) {
    OutlineLine* l = ol_FindLine(p, b);
    if (!l || l->kind != OL_BULLET) return -1;
    GlxRect r = frame_of(l);
    *out = glx_RectMake(r.x - 2, r.y - 2, r.w + 4, r.h + 4);
    return 0;
}

namespace {

int group_box(Presentation* p, void* item, int kind, GlxRect* out) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return -1;
    Ll2Node* first = nullptr;
    for (Ll2Node* n = st->lines->head; n && !first; n = n->next)
        if (line_of(n)->subject == item && line_of(n)->kind == kind) first = n;
    if (!first) return -1;
    GlxRect r = frame_of(line_of(first));
    for (Ll2Node* n = first->next; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (l->kind == OL_SCENE) break;
        if (kind == OL_CHART && l->kind == OL_CHART && l->subject != item) break;
        if (l->shown) r = bounds(r, frame_of(l));
    }
    *out = glx_RectMake(r.x - 2, r.y - 2, r.w + 4, r.h + 4);
    return 0;
}

}  // namespace

int ol_ChartBox(Presentation* p, SceneChart* c, GlxRect* out) { return group_box(p, c, OL_CHART, out); }
int ol_SceneBox(Presentation* p, Scene* s, GlxRect* out) { return group_box(p, s, OL_SCENE, out); }

void ol_DrawSelection(Presentation* p, int erase, const GlxRect* clip) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->active) return;
    glx_StateSave();
    glx_StateSetLineWidth(2);
    glx_StateSetFunction(GLX_FN_COPY);
    GlxRect c = clip ? *clip : glx_RectMake(st->area_rect.x + 1, st->area_rect.y + 1, st->area_rect.w - 2, st->area_rect.h - 2);
    glx_DrawClipRect(c.x, c.y, c.w, c.h);
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (!l->shown || !l->has_icon) continue;
        int kind = l->kind == OL_SCENE ? SEL_SCENE : l->kind == OL_CHART ? SEL_CHART : SEL_BULLET;
        if (!st->selection->head) break;
        bool own = false;
        for (Ll2Node* s = st->selection->head; s; s = s->next)
            if (static_cast<SelEntry*>(s->data)->item == l->subject) own = true;
        bool selected = clip_SelContains(kind, l->subject, p, st->selection) != 0;
        if (!erase && selected && !own) continue;   // inside a selected scene or chart
        // Frames are repainted with the area, so only selected lines draw one.
        if (!selected || erase) continue;
        GlxRect box{};
        int rc = l->kind == OL_SCENE   ? ol_SceneBox(p, static_cast<Scene*>(l->subject), &box)
                 : l->kind == OL_CHART ? ol_ChartBox(p, static_cast<SceneChart*>(l->subject), &box)
                                       : ol_BulletBox(p, static_cast<Bullet*>(l->subject), &box);
        if (rc != 0) continue;
        if (selected && !erase) {
            use(ol_SelectColor());
            stroke_rect(box);
        }
    }
    use(glx_ColorBlack());
    glx_StateSetLineWidth(1);
    glx_DrawLine(st->area_rect.x + 107, st->area_rect.y, st->area_rect.x + 107, st->area_rect.y + st->area_rect.h);
    glx_StateRestore();
}

void ol_ScrollTo(Presentation* p, int32_t v) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    v = std::clamp<int32_t>(v, 0, std::max<int32_t>(0, st->scroll_max));
    if (v == st->scroll_pos) return;
    // Every line moves by the difference; nothing is laid out again.
    int dy = st->scroll_pos - v;
    st->scroll_pos = v;
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (l->view) l->view->frame_y += float(dy);
        if (l->number_view) l->number_view->frame_y += float(dy);
        l->icon.y = int16_t(l->icon.y + dy);
    }
    st->marker_rect.y = int16_t(st->marker_rect.y + dy);
    set_bar(st);
    if (st->area) glx_ItemInvalidate(st->area);
}

void ol_ScrollBarTo(Presentation* p, long value) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !st->active) return;
    ol_ScrollTo(p, int32_t(std::clamp<long>(long(st->scroll_max) - value, 0, st->scroll_max)));
}

void ol_UpdateScrollRange(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    int top = -1 << 30, bottom = 1 << 30;
    bool any = false;
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        if (!l->shown) continue;
        GlxRect r = frame_of(l);
        if (!l->view && l->has_icon) r = l->icon;
        top = std::max(top, r.y + r.h);
        bottom = std::min(bottom, int(r.y));
        any = true;
    }
    int content = any ? top - bottom : 0;
    int H = st->area_rect.h;
    GlxDialogItem* bar = bar_of(st->area);
    if (H - 18 >= content) {
        st->scroll_pos = st->scroll_max = 0;
        if (bar) {
            glx_ItemSetRange(bar, 0, 1);
            glx_ItemSetValue(bar, 0);
            glx_ScrollBarSetSteps(bar, 16, 1);
        }
        return;
    }
    st->scroll_max = content - (H - 18);
    if (st->scroll_pos > st->scroll_max) st->scroll_pos = st->scroll_max;
    if (bar) {
        glx_ItemSetRange(bar, 0, st->scroll_max);
        glx_ScrollBarSetSteps(bar, 16, std::max(1, H - 18));
        set_bar(st);
    }
}

void ol_Refresh(Presentation* p) {
    if (ol_InBatch()) return;
    if (GlxDialogItem* area = ol_Area(p)) {
        ol_Layout(p);
        glx_ItemInvalidate(area);
    }
}

// ---- the area's class ---------------------------------------------------------------------------
namespace {

GlxClass* g_class = nullptr;

void area_draw_method(GlxDialogItem* item) { ol_AreaDraw(item); }

int area_input_method(GlxDialogItem* item, GlxInputEvent* e) { return ol_AreaInput(item, e); }

void area_destroy_method(GlxObject* obj) {
    auto* item = reinterpret_cast<GlxDialogItem*>(obj);
    if (Presentation* p = ol_AreaPresentation(item))
        if (OutlinerState* st = ol_FindState(p); st && st->area == item) ol_ViewDeactivate(item);
    GlxMethod inherited = nullptr;
    for (const GlxClass* c = obj->cls; c && !inherited; c = glx_ClassParent(c)) {
        GlxMethod m = glx_ClassGetMethod(c, GLX_M_DESTROY);
        if (m != reinterpret_cast<GlxMethod>(area_destroy_method)) inherited = m;
    }
    if (inherited) reinterpret_cast<void (*)(GlxObject*)>(inherited)(obj);
}

}  // namespace

void ol_ViewInit(GlxDialogItem* area) {
    if (area && !g_class) ol_ClassInit(const_cast<GlxClass*>(area->object.cls));
}

void ol_ClassInit(GlxClass* cls) {
    if (!cls || g_class == cls) return;
    g_class = cls;
    ensure_colors();
    glx_ClassSet<GLX_M_DRAW, area_draw_method>(cls);
    glx_ClassSetMethod(cls, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(area_destroy_method));
    for (int slot : {GLX_M_BUTTON_DOWN, GLX_M_BUTTON_UP, GLX_M_DRAG, GLX_M_KEY_DOWN})
        glx_ClassSetInput<area_input_method>(cls, slot);
    ol_EventsInit();
}

// A view kind was shown (16/75): outliners whose window no longer shows
// them let their lines go.
void ol_CheckActive() {
    for (Ll2Node* n = pres_OpenList() ? pres_OpenList()->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        OutlinerState* st = ol_FindState(p);
        if (!st || !st->active || !st->area) continue;
        bool shown = false;
        for (const ViewPair& v : p->views)
            if (v.kind == 1 && v.window && reinterpret_cast<GlxDialog*>(v.window) == st->area->dialog) shown = true;
        if (!shown || !glx_ItemIsShown(st->area)) ol_ViewDeactivate(st->area);
    }
}
