// Helpers of the tests of presentation files holding drawings: a
// presentation whose scenes hold drawings with objects of every kind
// (groups, chart objects, a bullet chart's object, texts shown by text
// objects that other records own, pictures when the raster library is
// registered), its bytes, and the file's chunks for mutation sweeps.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "doc_test_util.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"

namespace presdraw {

inline PathRecord* Box(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

inline PathRecord* Line(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
    return p;
}

inline void Add(Vrect* v, DrawObject* o) {
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 1);
    ll2_destroy(l, nullptr, nullptr);
}

inline TextRecord* TextOfStr(const char* s) {
    TextRecord* t = txt_New();
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 0, 2);
    glx_StringFree(k);
    return t;
}

// A text object showing a text that another record owns.
inline DrawObject* Borrowing(TextRecord* t, ObjectManager* m) {
    float origin[2] = {5, 5};
    DrawObject* o = ob_doc_New(t, origin, Box(0, 0, 120, 30), nullptr, m);
    static_cast<DocKindData*>(o->kind_data)->doc_flags |= 0x20;
    return o;
}

// Objects of every kind on one drawing.
inline void EveryKind(Vrect* v, SceneChart* bullets) {
    ObjectManager* m = v->obm;
    DrawObject* path = ob_path_New(Line(1, 2, 30, 40), nullptr, m);
    Add(v, path);
    Add(v, ob_Copy(path));
    Add(v, ob_rf_New(10, 10, 80, 40, 6, nullptr, m));
    Add(v, ob_circ_New(50, 60, 20, 1, 0.5f, 2.0f, 1, nullptr, m));
    float origin[2] = {3, 4};
    Add(v, ob_image_New(nullptr, origin, Box(3, 4, 103, 54), 1, nullptr, m));
    Add(v, ob_doc_New(TextOfStr("A text of the drawing"), origin, Box(0, 0, 200, 50), nullptr, m));
    DrawObject* bch = ob_bch_New(bullets, origin, Box(0, 0, 300, 200), nullptr, m);
    bullets->object = bch;
    Add(v, bch);
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, m));
    ll2_append(members, ob_path_New(Line(0, 0, 9, 9), nullptr, m));
    DrawObject* g = ob_group_New(members, nullptr, m);
    for (Ll2Node* n = members->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
    Add(v, g);
    Add(v, ob_chart_New(ll2_create(), nullptr, m, nullptr));
}

struct Built {
    Presentation* p;
    VrectManager* mgr;
    ObjectManager* obm;
};

// Two scenes and the scene master with drawings, in one shared manager or
// each on its own; the first scene's drawing holds every kind of object, a
// bullet chart's object and a text object showing a bullet's text; the
// second a text object showing a data chart's title.
inline Built BuildWithDrawings(bool shared_manager) {
    Built b{BuildPresentation(), nullptr, nullptr};
    if (shared_manager) {
        b.mgr = vr_mgr_New();
        b.obm = obm_New();
        b.mgr->obm = b.obm;
    }
    Presentation* p = b.p;
    Scene* master = p->style->sheet->scene_master;
    master->drawing = vr_New(b.mgr);
    Add(master->drawing, ob_rf_New(0, 0, 10, 10, 2, nullptr, b.obm));
    Scene* s1 = pres_SceneByNumber(p, 1);
    Scene* s2 = pres_SceneByNumber(p, 2);
    s1->drawing = vr_New(b.mgr);
    s2->drawing = vr_New(b.mgr);
    s1->master_drawing = master->drawing;
    s2->master_drawing = master->drawing;
    SceneChart* bc = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, bc, s1, nullptr, 0);
    Bullet* bu = pres_BulletNew(0);
    SetText(bu->text, "A bullet shown on the drawing");
    pres_InsertBullet(p, bu, bc, nullptr, 0);
    EveryKind(s1->drawing, bc);
    Add(s1->drawing, Borrowing(bu->text, b.obm));
    SceneChart* data = pres_ChartNew(1, 0);
    AddChartToSlide(p, data, s2, nullptr, 0);
    SetText(data->title, "Sales by region");
    Add(s2->drawing, Borrowing(data->title, b.obm));
    Add(s2->drawing, ob_circ_New(1, 2, 3, 0, 0, 0, 1, nullptr, b.obm));
    return b;
}

// Takes the drawings out of their manager before the model frees them.
inline void DestroyBuilt(Built& b) {
    Presentation* p = b.p;
    Scene* master = p->style->sheet->scene_master;
    vr_Detach(master->drawing);
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        if (s->drawing) vr_Detach(s->drawing);
    }
    if (b.mgr) {
        b.mgr->obm = nullptr;
        vr_mgr_Destroy(b.mgr);
        obm_Destroy(b.obm);
    }
    pres_Destroy(p);
}

inline std::vector<unsigned char> Write(Presentation* p) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    return v;
}

inline Presentation* Read(const std::vector<unsigned char>& bytes) {
    FILE* f = TempWith(bytes);
    Presentation* q = pres_ReadFile(f, nullptr);
    std::fclose(f);
    return q;
}

// The chunks of a presentation file: the RIFF header, then every list
// header and record chunk in order.
inline std::vector<std::vector<unsigned char>> Chunks(const std::vector<unsigned char>& f) {
    std::vector<std::vector<unsigned char>> out;
    size_t at = 12;
    while (at + 8 <= f.size()) {
        uint32_t id = Be32(f, at);
        size_t len = id == riff_Id("LIST") ? 12 : 8 + Be32(f, at + 4);
        out.emplace_back(f.begin() + long(at), f.begin() + long(at + len));
        at += len;
    }
    return out;
}

inline std::vector<unsigned char> Join(const std::vector<unsigned char>& head,
                                const std::vector<std::vector<unsigned char>>& chunks) {
    std::vector<unsigned char> f(head.begin(), head.begin() + 12);
    for (const auto& c : chunks) f.insert(f.end(), c.begin(), c.end());
    PutBe32(f, 4, uint32_t(f.size() - 8));
    return f;
}

// Whatever reads must save and read again; nothing may crash or leak.
inline int ReadVariant(const std::vector<unsigned char>& bytes) {
    Presentation* q = Read(bytes);

    if (!q) return 0;
    std::vector<unsigned char> again = Write(q);
    Presentation* r = Read(again);
    EXPECT_NE(r, nullptr) << pres_LastError();
    pres_Destroy(r);
    pres_Destroy(q);
    return 1;
}

}  // namespace presdraw
