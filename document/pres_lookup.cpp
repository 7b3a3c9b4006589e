// pres_lookup.cpp - lookups of the presentation model: scene references
// ("$", "^", ".", a label or number, then "+n" or "-n"), searches by id,
// label, drawing, chart and bullet, and membership tests.  Searches look
// at the scene master, then the title master, then the scenes in order.
#include "document/pres_model.h"
#include <vector>
#include "kit/glx.h"

namespace {
// The scenes in search order: masters first.
std::vector<Scene*> pres_SearchOrder(Presentation* p) {
    // The vector is a snapshot of borrowed pointers. A null presentation gives an empty one, so
    // callers that loop over the result need no null check of their own.
    std::vector<Scene*> v;
    if (!p) return v;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    if (ss && ss->scene_master) v.push_back(ss->scene_master);
    if (ss && ss->title_master) v.push_back(ss->title_master);
    if (p->scenes)
        for (Ll2Node* n = p->scenes->head; n; n = n->next) v.push_back(static_cast<Scene*>(n->data));
    return v;
}

// Compares addresses only and never reads through data, so the membership tests built on it don't
// touch the record they ask about.
bool pres_InList(Ll2List* l, void* data) {
    // A scene has no chart list while it is being released (pres_SceneRelease clears the field
    // first), so a lookup made then ends here.
    if (!l) return false;
    for (Ll2Node* n = l->head; n; n = n->next)
        if (n->data == data) return true;
    return false;
}

// Parses an unsigned decimal number filling the whole text; false when
// the text is empty, holds anything else, or overflows.
bool pres_ParseUnsigned(const GlxChar* s, size_t len, int64_t* out) {
    if (len == 0) return false;
    int64_t v = 0;
    for (size_t i = 0; i < len; i++) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        v = v * 10 + (s[i] - u'0');
        // Checking after each digit keeps v at or below 0x7FFFFFFF before the next multiplication,
        // so the 64-bit value cannot overflow and callers may narrow the result to int32_t.
        if (v > 0x7FFFFFFF) return false;
    }
    *out = v;
    return true;
}
}  // namespace

Scene* pres_SceneById(Presentation* p, int32_t id) {
    // The search order of pres_SearchOrder, without building it.
    if (!p) return nullptr;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    if (ss && ss->scene_master && ss->scene_master->id == id) return ss->scene_master;
    if (ss && ss->title_master && ss->title_master->id == id) return ss->title_master;
    if (p->scenes)
        for (Ll2Node* n = p->scenes->head; n; n = n->next)
            if (static_cast<Scene*>(n->data)->id == id) return static_cast<Scene*>(n->data);
    return nullptr;
}

namespace {
// The scene whose label is the first len units of text (matched as
// pres_SceneByLabel does), without copying them.
Scene* pres_SceneByLabelN(Presentation* p, const GlxChar* text, size_t len) {
    // Labels go first, so a scene labelled "3" wins over scene number 3. The length test stops
    // "Intro" from matching "Introduction".
    for (Scene* s : pres_SearchOrder(p))
        if (s->label && glx_StringLength(s->label) == len && glx_StringCompareN(s->label, text, len) == 0)
            return s;
    int64_t v = 0;
    if (!pres_ParseUnsigned(text, len, &v)) return nullptr;
    // Exactly six digits mean an id, and any other length means a scene number: "000012" looks up
    // id 12, while "12" looks up number 12.
    return len == 6 ? pres_SceneById(p, int32_t(v)) : pres_SceneByNumber(p, int32_t(v));
}
}  // namespace

Scene* pres_SceneByLabel(Presentation* p, const GlxChar* text) {
    if (!p || !text) return nullptr;
    return pres_SceneByLabelN(p, text, glx_StringLength(text));
}

// Picks a base scene, then applies an optional step. With "$-1" the base is the last scene, i
// moves to 1, the sign is read, n becomes 1 and pres_SceneStep gets -1. An unknown label falls
// back to the first scene, but a malformed tail gives null.
Scene* pres_SceneRef(Presentation* p, Scene* start, const GlxChar* ref) {
    if (!p || !ref) return nullptr;
    size_t len = glx_StringLength(ref), i = 0;
    Scene* base = nullptr;
    if (len > 0 && ref[0] == u'$') {
        base = pres_LastScene(p);
        i = 1;
    } else if (len > 0 && ref[0] == u'^') {
        base = pres_FirstScene(p);
        i = 1;
    } else if (len > 0 && ref[0] == u'.') {
        base = start ? start : pres_FirstScene(p);
        i = 1;
    } else {
        while (i < len && ref[i] != u'+' && ref[i] != u'-') i++;
        // The label ends at the first sign, so "Q1-2" means two back from "Q1", even if a scene is
        // labelled "Q1-2". With i at 0 the text is empty or starts with a sign, and the step
        // counts from start.
        if (i > 0) {
            base = pres_SceneByLabelN(p, ref, i);
            if (!base) base = pres_FirstScene(p);
        } else {
            base = start ? start : pres_FirstScene(p);
        }
    }
    if (i < len && (ref[i] == u'+' || ref[i] == u'-')) {
        bool negative = ref[i] == u'-';
        i++;
        size_t digits = i;
        while (digits < len && ref[digits] >= u'0' && ref[digits] <= u'9') digits++;
        int64_t n = 0;
        // A sign without digits, as in "$+", fails here because the parser refuses an empty text.
        if (!pres_ParseUnsigned(ref + i, digits - i, &n)) return nullptr;
        i = digits;
        base = pres_SceneStep(p, base, int32_t(negative ? -n : n));
    }
    // Text left over after the base or the step, as in "$x" or "2+1a", makes the whole reference
    // invalid.
    if (i < len) return nullptr;
    return base;
}

Scene* pres_SceneByDrawing(Presentation* p, Vrect* drawing) {
    // Without this test a null drawing would match the first scene that has none.
    if (!drawing) return nullptr;
    for (Scene* s : pres_SearchOrder(p))
        if (s->drawing == drawing) return s;
    return nullptr;
}

Scene* pres_SceneOfChart(Presentation* p, SceneChart* c) {
    if (!c) return nullptr;
    // A null presentation widens the search to the open presentations, and the first one that
    // lists the chart decides the result.
    if (!p) {
        Ll2List* open = pres_OpenList();
        if (!open) return nullptr;
        for (Ll2Node* n = open->head; n; n = n->next) {
            Scene* s = pres_SceneOfChart(static_cast<Presentation*>(n->data), c);
            if (s) return s;
        }
        return nullptr;
    }
    for (Scene* s : pres_SearchOrder(p))
        if (pres_InList(s->charts, c)) return s;
    return nullptr;
}

SceneChart* pres_ChartOfBullet(Presentation* p, Bullet* b) {
    if (!b) return nullptr;
    for (Scene* s : pres_SearchOrder(p)) {
        if (!s->charts) continue;
        for (Ll2Node* n = s->charts->head; n; n = n->next) {
            auto* c = static_cast<SceneChart*>(n->data);
            // The kind must be tested before the cast: content is a list of bullets only in a
            // bullet chart, and charts of other kinds keep a datasheet there.
            if (c->kind == CHART_BULLETS && pres_InList(static_cast<Ll2List*>(c->content), b)) return c;
        }
    }
    return nullptr;
}

Scene* pres_SceneOfBullet(Presentation* p, Bullet* b) {
    // A null presentation finds no chart here, so the wider search of pres_SceneOfChart is never
    // reached from this function.
    SceneChart* c = pres_ChartOfBullet(p, b);
    return c ? pres_SceneOfChart(p, c) : nullptr;
}

int pres_SceneIsHeld(Scene* s, Presentation* p) {
    if (!s || !p) return 0;
    for (Scene* x : pres_SearchOrder(p))
        if (x == s) return 1;
    return 0;
}

int pres_ChartIsHeld(SceneChart* c, Presentation* p) {
    // The test of p matters: with null, pres_SceneOfChart would search every open presentation and
    // could report a chart held elsewhere.
    return c && p && pres_SceneOfChart(p, c) ? 1 : 0;
}

int pres_BulletIsHeld(Bullet* b, Presentation* p) {
    return b && p && pres_ChartOfBullet(p, b) ? 1 : 0;
}

int pres_SceneHoldsChart(SceneChart* c, Scene* s) {
    return c && s && pres_InList(s->charts, c) ? 1 : 0;
}

// The search of pres_ChartOfBullet narrowed to one scene; a scene without a chart list holds no
// bullet.
int pres_SceneHoldsBullet(Bullet* b, Scene* s) {
    if (!b || !s || !s->charts) return 0;
    for (Ll2Node* n = s->charts->head; n; n = n->next) {
        auto* c = static_cast<SceneChart*>(n->data);
        if (c->kind == CHART_BULLETS && pres_InList(static_cast<Ll2List*>(c->content), b)) return 1;
    }
    return 0;
}

namespace {
// Expects t to be non-null, which pres_FindByText ensures; a null would equal the unset title of a
// bullet chart.
bool pres_ChartHasText(const SceneChart* c, const TextRecord* t) {
    if (c->title == t || c->subtitle == t || c->footer == t) return true;
    if (c->kind != CHART_BULLETS || !c->content) return false;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next)
        if (n->data && static_cast<Bullet*>(n->data)->text == t) return true;
    return false;
}

// The model's own texts first (cheap), then the objects of the drawings.
bool pres_HoldsText(Presentation* p, const TextRecord* t) {
    std::vector<Scene*> scenes = pres_SearchOrder(p);
    for (Scene* s : scenes) {
        if (s->title == t || s->subtitle == t || s->footer == t) return true;
        for (Ll2Node* n = s->charts ? s->charts->head : nullptr; n; n = n->next)
            if (n->data && pres_ChartHasText(static_cast<SceneChart*>(n->data), t)) return true;
    }
    auto* text = const_cast<TextRecord*>(t);
    // Drawings are searched only after no scene's own texts matched, so the costlier pass is
    // skipped for titles and bullets.
    for (Scene* s : scenes)
        if (s->drawing && pres_FindTextObject(s->drawing, text)) return true;
    return false;
}
}  // namespace

Presentation* pres_FindByText(const TextRecord* t) {
    if (!t) return nullptr;
    Presentation* cur = pres_Current();
    // The current presentation is tried first, whether or not it is in the open list, and the loop
    // below skips it to avoid a second search.
    if (cur && pres_HoldsText(cur, t)) return cur;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (p && p != cur && pres_HoldsText(p, t)) return p;
    }
    return nullptr;
}

DrawObject* pres_FindTextObject(Vrect* drawing, TextRecord* text) {
    const PresDrawingHooks* h = pres_DrawingHooks();
    // The finder is an optional hook. While it is not registered, texts that live only in drawings
    // are not found, and pres_FindByText sees just the model's own.
    if (!drawing || !text || !h->find_text_object) return nullptr;
    return h->find_text_object(drawing, text);
}
