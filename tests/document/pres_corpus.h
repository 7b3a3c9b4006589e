// A presentation of any number of scenes built from a fixed seed, for the
// byte-stability test of the presentation files and the file benchmark:
// every scene has a styled title and subtitle, a bullet chart and a
// drawing holding objects of every kind.  The same seed and count give
// the same presentation, hence the same file bytes.  Needs the drawing
// model (dr_Init) before use; free with DestroyCorpus.  BuildShared makes
// presentations whose drawings share one manager.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"

namespace corpus {

struct Rng {
    uint64_t x;
    uint32_t Next() {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(x >> 33);
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
};

inline void Put(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* k = glx_StringFromNative(s.c_str());
    txt_InsertString(t, 0, k, 1, 2);
    glx_StringFree(k);
}

inline std::string Words(Rng& r, int n) {
    static const char* const w[] = {"sales", "plan", "region", "growth", "quarter", "team", "market",
                                    "cost", "review", "target", "north", "product", "launch", "year"};
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i) s += ' ';
        s += w[r.Below(14)];
    }
    return s;
}

inline PathRecord* Box(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

inline void Add(Vrect* v, DrawObject* o) {
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 1);
    ll2_destroy(l, nullptr, nullptr);
}

// Objects of every kind on one scene's drawing.
inline void Drawing(Rng& r, Vrect* v, SceneChart* bullets) {
    float a = float(r.Below(300)), b = float(r.Below(200));
    PathRecord* p = path_New(3);
    path_AddElement(p, PATH_MOVETO, a, b);
    path_AddElement(p, PATH_LINETO, a + 40, b + 7);
    path_AddElement(p, PATH_LINETO, a + 3, b + 60);
    Add(v, ob_path_New(p, nullptr, nullptr));
    Add(v, ob_rf_New(a, b, a + 80, b + 40, float(r.Below(9)), nullptr, nullptr));
    Add(v, ob_circ_New(a, b, float(5 + r.Below(50)), 1, 0.5f, 2.0f, 1, nullptr, nullptr));
    float origin[2] = {a, b};
    Add(v, ob_image_New(nullptr, origin, Box(a, b, a + 100, b + 50), 1, nullptr, nullptr));
    TextRecord* t = txt_New();
    Put(t, Words(r, 6));
    Add(v, ob_doc_New(t, origin, Box(0, 0, 200, 50), nullptr, nullptr));
    DrawObject* bch = ob_bch_New(bullets, origin, Box(0, 0, 300, 200), nullptr, nullptr);
    bullets->object = bch;
    Add(v, bch);
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, nullptr));
    ll2_append(members, ob_rf_New(0, 0, 9, 9, 0, nullptr, nullptr));
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    for (Ll2Node* n = members->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
    Add(v, g);
    Add(v, ob_chart_New(ll2_create(), nullptr, nullptr, nullptr));
}

inline Presentation* Build(int scenes, uint64_t seed) {
    Rng r{seed};
    Presentation* p = pres_New();
    p->file_description = glx_StringFromNative("Benchmark presentation");
    for (int i = 0; i < scenes; i++) {
        Scene* s = pres_SceneNew(p, 0);
        Put(s->title, Words(r, 2 + r.Below(5)));
        Put(s->subtitle, Words(r, 4 + r.Below(8)));
        pres_InsertScene(s, p, i + 1, 0);
        s->slide_time = r.Below(10000);
        s->draw_effect = uint32_t(r.Below(8));
        txt_SetUnderline(s->title, 1, 0, 3, 0);
        txt_SetSize(s->subtitle, 18 + r.Below(30), 1, 4, 0);
        SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, c, s, nullptr, 0);
        Bullet* after = nullptr;
        for (int k = 0, n = 2 + r.Below(4); k < n; k++) {
            Bullet* b = pres_BulletNew(r.Below(2));
            Put(b->text, Words(r, 3 + r.Below(9)));
            pres_InsertBullet(p, b, c, after, 0);
            after = b;
        }
        s->drawing = vr_New(nullptr);
        Drawing(r, s->drawing, c);
    }
    pres_ClearModified(p);
    return p;
}

inline void DestroyCorpus(Presentation* p) {
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        if (s->drawing) vr_Detach(s->drawing);
    }
    pres_Destroy(p);
}

// A presentation whose scene drawings all share one drawing manager, as
// the editor's do: the style's master drawing, written first, holds the
// manager and with it every drawing of the file, one record of several
// blocks.  Each scene is made, put in its place and given its own drawing
// under the manager, with the master's drawing as its master; then
// fill(presentation, scene, index, objects) adds its content.  Free with DestroyShared.
struct SharedManager {
    Presentation* p = nullptr;
    VrectManager* mgr = nullptr;
    ObjectManager* obm = nullptr;
};

template <class Fill>
SharedManager BuildShared(int scenes, Fill fill) {
    SharedManager b{pres_New(), vr_mgr_New(), obm_New()};
    b.mgr->obm = b.obm;
    Scene* master = b.p->style->sheet->scene_master;
    master->drawing = vr_New(b.mgr);
    Add(master->drawing, ob_rf_New(0, 0, 10, 10, 2, nullptr, b.obm));
    for (int i = 0; i < scenes; i++) {
        Scene* s = pres_SceneNew(b.p, 0);
        pres_InsertScene(s, b.p, i + 1, 0);
        s->drawing = vr_New(b.mgr);
        s->master_drawing = master->drawing;
        fill(b.p, s, i, b.obm);
    }
    pres_ClearModified(b.p);
    return b;
}

inline void DestroyShared(SharedManager& b) {
    vr_Detach(b.p->style->sheet->scene_master->drawing);
    for (Ll2Node* n = b.p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        if (s->drawing) vr_Detach(s->drawing);
    }
    b.mgr->obm = nullptr;
    vr_mgr_Destroy(b.mgr);
    obm_Destroy(b.obm);
    pres_Destroy(b.p);
}

// FNV-1a over a file's bytes.
inline uint64_t Hash(const unsigned char* b, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

}  // namespace corpus
