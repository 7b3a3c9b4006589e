// pres_current.cpp - the open presentations, the current presentation and
// each presentation's current scene, chart and bullet, with their events.
//
// Consistency kept by the setters: the current chart is a chart of the
// current scene; the current bullet belongs to a bullet chart of the
// current scene and its chart is the current chart; masters are never the
// current scene.  Handlers run inside the setter after the new value is
// stored and get the previous one as the subject.
#include "document/pres_model.h"
#include "document/ft_path.h"
#include "kit/glx.h"

namespace {
Ll2List*      g_open = nullptr;
Presentation* g_current = nullptr;
}  // namespace

void pres_OpenListInit() {
    if (!g_open) g_open = ll2_create();
}

Ll2List* pres_OpenList() { return g_open; }
Presentation* pres_Current() { return g_current; }

int pres_IsOpen(Presentation* p) {
    if (!g_open || !p) return 0;
    for (Ll2Node* n = g_open->head; n; n = n->next)
        if (n->data == p) return 1;
    return 0;
}

void pres_OpenListAdd(Presentation* p) {
    pres_OpenListInit();
    if (!pres_IsOpen(p)) ll2_append(g_open, p);
}

void pres_OpenListRemove(Presentation* p) {
    if (!g_open) return;
    for (Ll2Node* n = g_open->head; n; n = n->next)
        if (n->data == p) {
            ll2_remove(g_open, n, nullptr, nullptr);
            return;
        }
}

void pres_SetCurrent(Presentation* p) {
    if (p == g_current) return;
    g_current = p;
    if (!p) return;
    pres_Announce(PRES_EVT_CURRENT_PRES, nullptr, p);
    if (p->scenes && p->scenes->count > 0 && !p->current_scene)
        pres_SetCurrentScene(p, pres_FirstScene(p));
}

namespace {
// A path or URL read as its URL form (as ft_FileUrl writes it: a local
// path becomes "file:///" and the path without its leading "/"), one code
// unit at a time, so that two names are compared without a copy (a lookup
// that cannot run out of memory never mistakes that for "not open").
struct UrlReader {
    const GlxChar* prefix;
    const GlxChar* rest;
    explicit UrlReader(const GlxChar* s) : prefix(u""), rest(s) {
        if (ft_IsUrl(s)) return;
        prefix = u"file:///";
        while (*rest == u'/') rest++;
    }
    GlxChar Next() {
        if (*prefix) return *prefix++;
        return *rest ? *rest++ : 0;
    }
};

bool SameUrl(const GlxChar* a, const GlxChar* b) {
    UrlReader x(a), y(b);
    for (;;) {
        GlxChar c = x.Next();
        if (c != y.Next()) return false;
        if (!c) return true;
    }
}
}  // namespace

Presentation* pres_FindByPath(const GlxChar* path) {
    if (!path || !g_open) return nullptr;
    for (Ll2Node* n = g_open->head; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (p->path && SameUrl(p->path, path)) return p;
    }
    return nullptr;
}

Presentation* pres_FindByScene(Scene* s) {
    if (!g_open || !s) return nullptr;
    for (Ll2Node* n = g_open->head; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (pres_SceneNode(p, s)) return p;
    }
    return nullptr;
}

Presentation* pres_FindByChart(SceneChart* c) {
    if (!g_open || !c) return nullptr;
    for (Ll2Node* n = g_open->head; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (pres_SceneOfChart(p, c)) return p;
    }
    return nullptr;
}

Presentation* pres_FindByDrawing(Vrect* drawing) {
    if (!drawing) return nullptr;
    // The current presentation first (the usual case).
    if (Presentation* cur = pres_Current(); cur && pres_SceneByDrawing(cur, drawing)) return cur;
    if (!g_open) return nullptr;
    for (Ll2Node* n = g_open->head; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        if (pres_SceneByDrawing(p, drawing)) return p;
    }
    return nullptr;
}

Scene* pres_CurrentScene(Presentation* p) { return p ? p->current_scene : nullptr; }
SceneChart* pres_CurrentChart(Presentation* p) { return p ? p->current_chart : nullptr; }
Bullet* pres_CurrentBullet(Presentation* p) { return p ? p->current_bullet : nullptr; }

static int pres_IsMaster(Presentation* p, Scene* s) {
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    return ss && s && (s == ss->scene_master || s == ss->title_master);
}

void pres_SetCurrentScene(Presentation* p, Scene* s) {
    if (!p || s == p->current_scene || pres_IsMaster(p, s)) return;
    Scene* prev = p->current_scene;
    p->current_scene = s;
    if (s) {
        if (p->current_chart && !pres_SceneHoldsChart(p->current_chart, s))
            pres_SetCurrentChart(p, nullptr);
        if (p->current_bullet && !pres_SceneHoldsBullet(p->current_bullet, s))
            pres_SetCurrentBullet(p, nullptr);
    } else {
        p->current_chart = nullptr;
        p->current_bullet = nullptr;
    }
    if (g_current != p) pres_SetCurrent(p);
    pres_Announce(PRES_EVT_CURRENT_SCENE, prev, p);
}

void pres_SetCurrentChart(Presentation* p, SceneChart* c) {
    if (!p || c == p->current_chart) return;
    SceneChart* prev = p->current_chart;
    p->current_chart = c;
    if (g_current != p) pres_SetCurrent(p);
    if (c) {
        Scene* s = pres_SceneOfChart(p, c);
        if (s) pres_SetCurrentScene(p, s);
        if (c->kind != CHART_BULLETS) pres_SetCurrentBullet(p, nullptr);
    } else {
        pres_SetCurrentBullet(p, nullptr);
    }
    pres_Announce(PRES_EVT_CURRENT_CHART, prev, p);
}

void pres_SetCurrentBullet(Presentation* p, Bullet* b) {
    if (!p || b == p->current_bullet) return;
    Bullet* prev = p->current_bullet;
    p->current_bullet = b;
    if (g_current != p) pres_SetCurrent(p);
    if (b) pres_SetCurrentChart(p, pres_ChartOfBullet(p, b));
    pres_Announce(PRES_EVT_CURRENT_BULLET, prev, p);
}
