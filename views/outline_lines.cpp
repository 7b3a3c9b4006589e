// outline_lines.cpp - the outliner's state of a presentation, its lines,
// which of them are shown, and the geometry of every line.
//
// State: one OutlinerState per presentation that ever had an outliner,
// kept in this module's list and freed when the model announces the
// presentation's end (15/43, outline_events.cpp).  Lines belong to the
// state; each line's text view shows the model's own text record, so
// typing into a line edits the scene title, bullet or chart text itself.
#include "views/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "text/txt_layout.h"
#include "text/font_desc.h"
#include "text/txt_record.h"
#include "views/view_host.h"

namespace {

std::vector<OutlinerState*> g_states;

OutlineLine* line_of(Ll2Node* n) { return static_cast<OutlineLine*>(n->data); }

Ll2List* bullets_of(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
}

// Frame flags of a line view: no drawing while hidden, a frame that fits
// its text from the top edge down, the line's font for every character
// (the placeholder's too) whatever size the text has on the page.
constexpr uint32_t kLineFlags = TV_GROW | TV_SHRINK | TV_HIDDEN | TV_FONT_OVERRIDE;

// The outline fonts (process-wide; line views point at them).
FontDesc g_base{}, g_head{}, g_text{}, g_bullet{};
bool g_fonts_made = false;

void make_fonts() {
    view_FontPref(&g_base);
    g_text = g_base;
    g_bullet = g_base;
    g_head = g_base;
    font_DescSetStyle(&g_head, g_base.style | 1);
    g_fonts_made = true;
}

const FontDesc* fonts(const FontDesc* f) {
    if (!g_fonts_made) make_fonts();
    return f;
}

void setup_line_view(TextView* v, GlxDialogItem* area, const FontDesc* font) {
    pres_ColorSetRGB(&v->background, 255, 255, 255);
    pres_ColorSetRGB(&v->default_color, 0, 0, 0);
    v->flags |= kLineFlags;
    v->font_override = const_cast<FontDesc*>(font);
    v->window_item = area;
}

// A text line's colour: black text, whatever colour the text has on its
// page; the placeholder keeps its own colour.  Every line gets a paragraph
// of its own, flush left with no indents: a title centred on its page
// stands at the line's left edge like the rest of the outline, and a
// bullet line's frame already stands at its level's indent, so the text's
// own indents (its place on the page) do not count twice.  A bullet's
// label hangs in a tab laid out with the chart's bullets, in white (the
// line's icon stands for it).
void setup_text_line(TextView* v) {
    v->flags |= TV_COLOR_OVERRIDE | TV_NO_SHADOWS;
    pres_ColorSetRGB(&v->color_override, 0, 0, 0);
    auto* pa = static_cast<ParaAttrs*>(glx_MemTryAllocZeroed(sizeof(ParaAttrs)));
    if (!pa) return;
    pa->bullet_tab = 20;
    pa->justification = 0;
    if ((pa->label_color = static_cast<ColorValue*>(glx_MemTryAllocZeroed(sizeof(ColorValue)))))
        pres_ColorSetRGB(pa->label_color, 255, 255, 255);
    v->para_override = pa;
    v->flags |= TV_PARA_OVERRIDE;
}

OutlineLine* line_new(OutlinerState* st, TextRecord* text, int32_t kind, void* subject) {
    auto* l = static_cast<OutlineLine*>(glx_MemTryAllocZeroed(sizeof(OutlineLine)));
    if (!l) return nullptr;
    l->kind = kind;
    l->subject = subject;
    l->shown = 1;
    l->has_icon = kind == OL_SCENE || kind == OL_CHART || kind == OL_BULLET;
    if (text) {
        l->view = txt_ViewNew(text, 0, 0, 100, 1);
        if (!l->view) {
            glx_MemFree(l);
            return nullptr;
        }
        setup_line_view(l->view, st->area, ol_LineFont(kind));
        setup_text_line(l->view);
    }
    if (kind == OL_SCENE) {
        l->number_text = txt_New();
        if (l->number_text) {
            txt_SetJustification(l->number_text, 2, 0, 1, 2);
            l->number_view = txt_ViewNew(l->number_text, 0, 0, 30, 1);
            if (l->number_view) setup_line_view(l->number_view, st->area, ol_BaseFont());
        }
    }
    return l;
}

// Inserts a line after `after` (null: at the head); the node or null.
Ll2Node* insert_after(OutlinerState* st, Ll2Node* after, OutlineLine* l) {
    if (!l) return after;
    Ll2Node* n = ll2_insert(st->lines, after, l);
    if (!n) {
        ol_LineFree(l);
        return after;
    }
    return n;
}

// The last node of the group that starts at `first`: every following line
// up to the next line for which `ends` answers true.
template <class Ends>
Ll2Node* group_end(Ll2Node* first, Ends ends) {
    Ll2Node* last = first;
    for (Ll2Node* n = first ? first->next : nullptr; n && !ends(line_of(n)); n = n->next) last = n;
    return last;
}

Ll2Node* find_node(OutlinerState* st, void* item, int kind_lo, int kind_hi) {
    for (Ll2Node* n = st->lines->head; n; n = n->next)
        if (line_of(n)->subject == item && line_of(n)->kind >= kind_lo && line_of(n)->kind <= kind_hi) return n;
    return nullptr;
}

// Writes the scene's number into the line's number text; true when it
// changed (its view must then be laid out again: the change is silent).
bool set_number(OutlineLine* l, int32_t number) {
    if (!l->number_text) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(number));
    std::u16string s;
    for (const char* c = buf; *c; c++) s.push_back(char16_t(*c));
    TextRecord* t = l->number_text;
    if (t->length == int32_t(s.size()) + 1) {
        const GlxChar* now = txt_GetChars(t, 0, t->length - 1);
        if (now && std::equal(s.begin(), s.end(), now)) return false;
    }
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    txt_Insert(t, 0, s.data(), int32_t(s.size()), 0, 2);
    return true;
}

// Places a view at a width with its top at `top`; its height.  A view
// already laid out at that width only moves (its frame fits its text and
// follows the text's changes by itself), so scrolling and relayouts after
// a change elsewhere cost no text layout.
float place_view(TextView* v, float x, float top, float w) {
    if (w < 10) w = 10;
    if (v->layout && v->frame_w == w && v->frame_x == x) {
        v->frame_y = top - v->frame_h;
        return v->frame_h;
    }
    v->frame_x = x;
    v->frame_w = w;
    v->frame_h = 1;
    v->frame_y = top - 1;
    txt_ViewRelayout(v, 0);
    float h = v->frame_h;
    v->frame_y = top - h;
    return h;
}

}  // namespace

const FontDesc* ol_BaseFont() { return fonts(&g_base); }
const FontDesc* ol_HeadFont() { return fonts(&g_head); }
const FontDesc* ol_TextFont() { return fonts(&g_text); }
const FontDesc* ol_BulletFont() { return fonts(&g_bullet); }

const FontDesc* ol_LineFont(int32_t kind) {
    switch (kind) {
    case OL_SCENE:
    case OL_CHART: return ol_HeadFont();
    case OL_BULLET: return ol_BulletFont();
    default: return ol_TextFont();
    }
}

void ol_RefreshFonts() {
    FontDesc before = g_base;
    bool had = g_fonts_made;
    make_fonts();
    if (had && before.face == g_base.face && before.size == g_base.size && before.style == g_base.style) return;
    for (OutlinerState* st : g_states) {
        if (!st->active) continue;
        for (Ll2Node* n = st->lines->head; n; n = n->next)
            for (TextView* v : {line_of(n)->view, line_of(n)->number_view})
                if (v && v->layout) txt_ViewRelayout(v, 0);
        ol_Refresh(st->pres);
    }
}

OutlinerState* ol_FindState(Presentation* p) {
    for (OutlinerState* s : g_states)
        if (s->pres == p) return s;
    return nullptr;
}

OutlinerState* ol_State(Presentation* p) {
    if (!p) return nullptr;
    if (OutlinerState* s = ol_FindState(p)) return s;
    auto* s = static_cast<OutlinerState*>(glx_MemTryAllocZeroed(sizeof(OutlinerState)));
    if (!s) return nullptr;
    s->pres = p;
    s->lines = ll2_create();
    s->selection = ll2_create();
    if (!s->lines || !s->selection) {
        if (s->lines) ll2_destroy(s->lines, nullptr, nullptr);
        if (s->selection) ll2_destroy(s->selection, nullptr, nullptr);
        glx_MemFree(s);
        return nullptr;
    }
    s->expand_mode = 2;
    s->new_scenes_expanded = 1;
    g_states.push_back(s);
    return s;
}

// Frees a presentation's outliner state (the presentation is going).
void ol_StateFree(Presentation* p) {
    auto it = std::find_if(g_states.begin(), g_states.end(), [&](OutlinerState* s) { return s->pres == p; });
    if (it == g_states.end()) return;
    OutlinerState* s = *it;
    g_states.erase(it);
    ol_FreeLines(p);
    ll2_destroy(s->lines, nullptr, nullptr);
    for (Ll2Node* n = s->selection->head; n; n = n->next) clip_SelEntryFree(static_cast<SelEntry*>(n->data));
    ll2_destroy(s->selection, nullptr, nullptr);
    glx_MemFree(s);
}

void ol_StatesFreeAll() {
    while (!g_states.empty()) ol_StateFree(g_states.back()->pres);
}

GlxDialogItem* ol_Area(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    return st && st->active ? st->area : nullptr;
}

void ol_LineFree(OutlineLine* l) {
    if (!l) return;
    txt_ViewFree(l->view);
    txt_ViewFree(l->number_view);
    txt_Free(l->number_text);
    glx_MemFree(l);
}

void ol_FreeLines(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    while (st->lines->head) {
        OutlineLine* l = line_of(st->lines->head);
        ll2_remove(st->lines, st->lines->head, nullptr, nullptr);
        ol_LineFree(l);
    }
}

OutlineLine* ol_FindLine(Presentation* p, void* item) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return nullptr;
    for (Ll2Node* n = st->lines->head; n; n = n->next)
        if (line_of(n)->subject == item) return line_of(n);
    return nullptr;
}

OutlineLine* ol_FindLineByView(Presentation* p, TextView* view) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !view) return nullptr;
    for (Ll2Node* n = st->lines->head; n; n = n->next)
        if (line_of(n)->view == view) return line_of(n);
    return nullptr;
}

Scene* ol_LineScene(Presentation* p, const OutlineLine* l) {
    if (!l) return nullptr;
    switch (l->kind) {
    case OL_SCENE: case OL_SUBTITLE: case OL_FOOTER: return static_cast<Scene*>(l->subject);
    case OL_BULLET: return pres_SceneOfBullet(p, static_cast<Bullet*>(l->subject));
    default: return pres_SceneOfChart(p, static_cast<SceneChart*>(l->subject));
    }
}

TextView* ol_AddSceneLines(Presentation* p, Scene* s, Scene* previous) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !s) return nullptr;
    Ll2Node* at = nullptr;
    if (previous) {
        Ll2Node* first = find_node(st, previous, OL_SCENE, OL_SCENE);
        at = group_end(first, [&](OutlineLine* l) { return l->kind == OL_SCENE && l->subject != previous; });
    }
    TextView* title = nullptr;
    if (s->title) {
        OutlineLine* l = line_new(st, s->title, OL_SCENE, s);
        at = insert_after(st, at, l);
        if (at && line_of(at) == l) title = l->view;
    }
    if (s->subtitle) {
        at = insert_after(st, at, line_new(st, s->subtitle, OL_SUBTITLE, s));
        if (s->footer) at = insert_after(st, at, line_new(st, s->footer, OL_FOOTER, s));
    }
    SceneChart* prev = nullptr;
    for (Ll2Node* n = s->charts ? s->charts->head : nullptr; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        ol_AddChartLines(p, s, c, prev);
        prev = c;
    }
    return title;
}

TextView* ol_AddChartLines(Presentation* p, Scene* s, SceneChart* c, SceneChart* previous) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !c) return nullptr;
    // The outline shows the presentation's scenes: a chart of a master (or
    // of a scene it does not show) has no lines in it.
    if (!find_node(st, s, OL_SCENE, OL_SCENE)) return nullptr;
    Ll2Node* at = nullptr;
    if (previous) {
        Ll2Node* first = find_node(st, previous, OL_CHART, OL_CHART_FOOTER);
        if (!first) first = find_node(st, previous, OL_CHART, OL_CHART);
        at = group_end(first, [&](OutlineLine* l) {
            return l->kind == OL_SCENE || (l->kind == OL_CHART && l->subject != previous);
        });
    }
    if (!at) {
        Ll2Node* first = find_node(st, s, OL_SCENE, OL_FOOTER);
        at = first;
        for (Ll2Node* n = first ? first->next : nullptr; n; n = n->next) {
            OutlineLine* l = line_of(n);
            if ((l->kind == OL_SUBTITLE || l->kind == OL_FOOTER) && l->subject == s) at = n;
            else break;
        }
        if (!first) at = st->lines->tail;
    }
    if (c->kind == CHART_BULLETS) {
        OutlineLine* l = line_new(st, nullptr, OL_CHART, c);
        at = insert_after(st, at, l);
        TextView* last = nullptr;
        Bullet* prev = nullptr;
        for (Ll2Node* n = bullets_of(c) ? bullets_of(c)->head : nullptr; n; n = n->next) {
            auto* b = static_cast<Bullet*>(n->data);
            if (TextView* v = ol_AddBulletLine(p, c, b, prev)) last = v;
            prev = b;
        }
        return last;
    }
    TextView* first_view = nullptr;
    if (c->title) {
        OutlineLine* l = line_new(st, c->title, OL_CHART, c);
        at = insert_after(st, at, l);
        if (at && line_of(at) == l) first_view = l->view;
    }
    if (c->subtitle) at = insert_after(st, at, line_new(st, c->subtitle, OL_CHART_SUBTITLE, c));
    if (c->footer) at = insert_after(st, at, line_new(st, c->footer, OL_CHART_FOOTER, c));
    return first_view;
}

TextView* ol_AddBulletLine(Presentation* p, SceneChart* c, Bullet* b, Bullet* previous) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !b || !b->text) return nullptr;
    Ll2Node* at = previous ? find_node(st, previous, OL_BULLET, OL_BULLET) : nullptr;
    if (!at) at = find_node(st, c, OL_CHART, OL_CHART);
    // A bullet of a chart the outline does not show (a master's) has no line.
    if (!at) return nullptr;
    OutlineLine* l = line_new(st, b->text, OL_BULLET, b);
    Ll2Node* n = insert_after(st, at, l);
    return n && line_of(n) == l ? l->view : nullptr;
}

void ol_BuildLines(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st || !p->scenes) return;
    Scene* prev = nullptr;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        ol_AddSceneLines(p, s, prev);
        prev = s;
    }
    ol_Layout(p);
}

namespace {

// A place or height on the area from a laid-out text, whatever the text
// holds (a rise or size read from a file may make it absurdly tall): held
// well inside an int, so the lines' arithmetic below cannot overflow.
int coord(double v) {
    constexpr double kLimit = double(1 << 28);
    if (std::isnan(v)) return 0;
    return int(std::clamp(v, -kLimit, kLimit));
}

int line_shown(OutlinerState* st, OutlineLine* l) {
    switch (l->kind) {
    case OL_SCENE: return 1;
    case OL_SUBTITLE: case OL_FOOTER: return st->sf_folded == 0;
    case OL_CHART: return static_cast<SceneChart*>(l->subject)->expanded != 0;
    case OL_CHART_SUBTITLE: case OL_CHART_FOOTER:
        return static_cast<SceneChart*>(l->subject)->expanded != 0 && st->sf_folded == 0;
    case OL_BULLET: return static_cast<Bullet*>(l->subject)->visible != 0;
    default: return 0;
    }
}

}  // namespace

void ol_Layout(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    if (!st) return;
    st->layout_dirty = 0;
    GlxRect A = st->area_rect;
    const int offset = st->scroll_max - st->scroll_pos;
    int y = A.y + A.h + offset - 16;
    for (Ll2Node* n = st->lines->head; n; n = n->next) {
        OutlineLine* l = line_of(n);
        l->shown = line_shown(st, l);
        if (!l->shown) continue;
        int t = y, i = y, b = y;
        int level = l->kind == OL_BULLET ? ol_LevelIndex(static_cast<Bullet*>(l->subject)->level) : 0;
        if (l->view) {
            float w, x;
            switch (l->kind) {
            case OL_SCENE: w = A.w - 124; x = A.x + 116; break;
            case OL_CHART_SUBTITLE: case OL_CHART_FOOTER: w = A.w - 164; x = A.x + 156; break;
            case OL_BULLET: w = float(A.w - 20 * level - 144); x = float(A.x + 20 * level + 136); break;
            default: w = A.w - 144; x = A.x + 136; break;
            }
            float h = place_view(l->view, x, float(y), w);
            t = coord(double(y) - h);
        }
        switch (l->kind) {
        case OL_SCENE: {
            auto* s = static_cast<Scene*>(l->subject);
            int nh = 20;
            if (l->number_view) {
                // A scene that moved shows its new number.
                if (set_number(l, s->number) && l->number_view->layout) {
                    txt_BoxFree(l->number_view->layout);
                    l->number_view->layout = nullptr;
                }
                nh = coord(place_view(l->number_view, float(A.x + 27), float(y - 1), 30));
            }
            l->icon = glx_RectMake(A.x + 25, y - nh - 2, 32, nh + 2);
            i = l->icon.y;
            break;
        }
        case OL_CHART:
            l->icon = glx_RectMake(A.x + 63, y - 19, 20, 20);
            i = l->icon.y;
            break;
        case OL_BULLET:
            l->icon = glx_RectMake(A.x + 89, y - 11, 12, 12);
            b = l->icon.y;
            break;
        default: break;
        }
        // The next line's top.
        if (l->kind == OL_CHART && !l->view) continue;   // a bullet chart's bullets start at its height
        Ll2Node* nx = n->next;
        if (l->kind == OL_BULLET) {
            if (!nx) break;
            y = line_of(nx)->kind == OL_BULLET ? std::min(t, b) : std::min({t, b, i});
        } else if (st->sf_folded == 1 || l->kind == OL_FOOTER || l->kind == OL_CHART_FOOTER) {
            y = std::min(t, i);
        } else {
            y = t;   // below the text, whatever the icon beside it
        }
        y -= 8;
    }
    ol_UpdateScrollRange(p);
    // The range changed the part in view (a shorter outline lowers the
    // position to the new maximum): the lines move with it, once; the
    // content's height is the same the second time.
    static int again = 0;
    if (st->scroll_max - st->scroll_pos != offset && !again) {
        again = 1;
        ol_Layout(p);
        again = 0;
    }
}

int ol_ShowSAndF(Presentation* p) {
    OutlinerState* st = ol_FindState(p);
    return st ? st->sf_folded : 0;
}

void ol_SetShowSAndF(Presentation* p, int flag) {
    OutlinerState* st = ol_State(p);
    if (!st || !ol_Area(p) || st->sf_folded == flag) return;
    st->sf_folded = flag;
    // Laid out now, drawn by the area's own draw (its port open).
    ol_Layout(p);
    glx_ItemInvalidate(ol_Area(p));
}

Scene* ol_FocusScene(Presentation*) { return nullptr; }
