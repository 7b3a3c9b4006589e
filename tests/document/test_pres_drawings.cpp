// Presentation files holding drawings of every kind: texts shared between
// presentation records and drawings keep one owner, drawings leave the
// shared drawing manager after a read, and a chunk-level mutation sweep
// (every chunk dropped, duplicated and moved to every other place) either
// fails cleanly or reads a presentation that saves and reads again.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "doc_test_util.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"

namespace {

void Init() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

PathRecord* Box(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

PathRecord* Line(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
    return p;
}

void Add(Vrect* v, DrawObject* o) {
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 1);
    ll2_destroy(l, nullptr, nullptr);
}

TextRecord* TextOfStr(const char* s) {
    TextRecord* t = txt_New();
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 0, 2);
    glx_StringFree(k);
    return t;
}

// A text object showing a text that another record owns.
DrawObject* Borrowing(TextRecord* t, ObjectManager* m) {
    float origin[2] = {5, 5};
    DrawObject* o = ob_doc_New(t, origin, Box(0, 0, 120, 30), nullptr, m);
    static_cast<DocKindData*>(o->kind_data)->doc_flags |= 0x20;
    return o;
}

// Objects of every kind on one drawing.
void EveryKind(Vrect* v, SceneChart* bullets) {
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
Built BuildWithDrawings(bool shared_manager) {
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
void DestroyBuilt(Built& b) {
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

std::vector<unsigned char> Write(Presentation* p) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    return v;
}

Presentation* Read(const std::vector<unsigned char>& bytes) {
    FILE* f = TempWith(bytes);
    Presentation* q = pres_ReadFile(f, nullptr);
    std::fclose(f);
    return q;
}

DrawObject* TextObjectShowing(Vrect* v, TextRecord* t) {
    return pres_DrawingHooks()->find_text_object(v, t);
}

// Run with drawings in one shared manager (true) and each on its own.
struct DrawingFiles : ::testing::TestWithParam<bool> {
    void SetUp() override { Init(); }
};

struct DrawingSweep : ::testing::TestWithParam<bool> {
    void SetUp() override { Init(); }
};

struct MasterChunks : ::testing::Test {
    void SetUp() override { Init(); }
};

struct FailedReads : ::testing::Test {
    void SetUp() override { Init(); }
};

TEST_P(DrawingFiles, SharedTextsAndDetachedDrawingsRoundTrip) {
    Built b = BuildWithDrawings(GetParam());
    std::vector<unsigned char> bytes = Write(b.p);
    DestroyBuilt(b);
    Presentation* q = Read(bytes);
    ASSERT_NE(q, nullptr) << pres_LastError();
    ASSERT_EQ(q->scenes->count, 3);
    Scene* s1 = pres_SceneByNumber(q, 1);
    Scene* s2 = pres_SceneByNumber(q, 2);
    Scene* master = q->style->sheet->scene_master;
    // No drawing stays in the manager it was read with.
    for (Scene* s : {s1, s2, master}) {
        ASSERT_NE(s->drawing, nullptr);
        EXPECT_EQ(s->drawing->manager, nullptr);
    }
    EXPECT_EQ(s1->master_drawing, master->drawing);
    // The texts are still shown by the drawings, and owned once (the
    // sanitizers see the frees).
    auto* bc = static_cast<SceneChart*>(s1->charts->tail->data);
    ASSERT_EQ(bc->kind, CHART_BULLETS);
    auto* bu = static_cast<Bullet*>(static_cast<Ll2List*>(bc->content)->head->data);
    DrawObject* shows_bullet = TextObjectShowing(s1->drawing, bu->text);
    ASSERT_NE(shows_bullet, nullptr);
    EXPECT_NE(static_cast<DocKindData*>(shows_bullet->kind_data)->doc_flags & 0x20u, 0u);
    auto* data = static_cast<SceneChart*>(s2->charts->head->data);
    EXPECT_NE(TextObjectShowing(s2->drawing, data->title), nullptr);
    EXPECT_EQ(static_cast<BchKindData*>(bc->object->kind_data)->chart, bc);
    // Removing a scene and freeing it leaves the other scenes' drawings.
    const int32_t objects = s1->drawing->objects->count;
    EXPECT_EQ(objects, 10);
    RemoveSlide(s2, q, 1);
    undo_clear(q->journal);
    EXPECT_EQ(s1->drawing->objects->count, objects);
    // What was read writes and reads again, to the same bytes.
    std::vector<unsigned char> again = Write(q);
    Presentation* r = Read(again);
    ASSERT_NE(r, nullptr) << pres_LastError();
    EXPECT_EQ(Write(r), again);
    pres_Destroy(r);
    pres_Destroy(q);
}

// After a read the shared drawing manager is released in one pass.  Its
// object manager may also hold an object that no drawing shows: the
// drawings' objects still leave it (each its own way then), and that
// object goes with the manager (the sanitizers see a leak or a second
// free).
struct ManagerRelease : ::testing::Test {
    void SetUp() override { Init(); }
};

TEST_F(ManagerRelease, ObjectsNoDrawingShowsGoWithTheManager) {
    for (bool orphan : {false, true}) {
        SCOPED_TRACE(orphan);
        Built b = BuildWithDrawings(true);
        if (orphan) ob_circ_New(7, 8, 9, 0, 0, 0, 1, nullptr, b.obm);
        std::vector<unsigned char> bytes = Write(b.p);
        DestroyBuilt(b);
        Presentation* q = Read(bytes);
        ASSERT_NE(q, nullptr) << pres_LastError();
        int shown = 0;
        for (Scene* s : {pres_SceneByNumber(q, 1), pres_SceneByNumber(q, 2), q->style->sheet->scene_master}) {
            ASSERT_NE(s->drawing, nullptr);
            EXPECT_EQ(s->drawing->manager, nullptr);
            EXPECT_EQ(s->drawing->obm, nullptr);
            for (Ll2Node* n = s->drawing->objects->head; n; n = n->next, shown++)
                EXPECT_EQ(static_cast<DrawObject*>(n->data)->manager, nullptr);
        }
        EXPECT_EQ(shown, 10 + 2 + 1);
        // What was read writes and reads again.
        std::vector<unsigned char> again = Write(q);
        Presentation* r = Read(again);
        ASSERT_NE(r, nullptr) << pres_LastError();
        pres_Destroy(r);
        pres_Destroy(q);
    }
}

// The chunks of a presentation file: the RIFF header, then every list
// header and record chunk in order.
std::vector<std::vector<unsigned char>> Chunks(const std::vector<unsigned char>& f) {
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

std::vector<unsigned char> Join(const std::vector<unsigned char>& head,
                                const std::vector<std::vector<unsigned char>>& chunks) {
    std::vector<unsigned char> f(head.begin(), head.begin() + 12);
    for (const auto& c : chunks) f.insert(f.end(), c.begin(), c.end());
    PutBe32(f, 4, uint32_t(f.size() - 8));
    return f;
}

// Whatever reads must save and read again; nothing may crash or leak.
int ReadVariant(const std::vector<unsigned char>& bytes) {
    Presentation* q = Read(bytes);

    if (!q) return 0;
    std::vector<unsigned char> again = Write(q);
    Presentation* r = Read(again);
    EXPECT_NE(r, nullptr) << pres_LastError();
    pres_Destroy(r);
    pres_Destroy(q);
    return 1;
}

// A scene's four chunks written twice: the copy either is refused or reads
// as a scene of its own with an id of its own.
TEST_P(DrawingSweep, DuplicatedScenesGetIdsOfTheirOwn) {
    Built b = BuildWithDrawings(GetParam());
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    auto chunks = Chunks(good);
    int copies_read = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        if (Be32(chunks[i], 0) != riff_Id("sldh")) continue;
        auto twice = chunks;
        twice.insert(twice.begin() + long(i + 4), chunks.begin() + long(i), chunks.begin() + long(i + 4));
        Presentation* q = Read(Join(good, twice));
        if (!q) continue;
        copies_read++;
        EXPECT_EQ(q->scenes->count, 4);
        std::vector<int32_t> ids;
        for (Ll2Node* n = q->scenes->head; n; n = n->next) ids.push_back(static_cast<Scene*>(n->data)->id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        EXPECT_GT(q->next_scene_id, ids.back());
        EXPECT_EQ(ReadVariant(Write(q)), 1);
        pres_Destroy(q);
    }
    EXPECT_GT(copies_read, 0);
}

// Every scene record cut short at every fifth byte (its chunk shortened to
// match): the read fails inside the scene, after whatever its texts,
// drawings and charts took from each other (a chart taking its title from
// the drawing's text object, then failing), and fails cleanly.
TEST_P(DrawingSweep, ScenesCutShortAnywhere) {
    Built b = BuildWithDrawings(GetParam());
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    auto chunks = Chunks(good);
    int scenes = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        if (Be32(chunks[i], 0) != riff_Id("sldd") && Be32(chunks[i], 0) != riff_Id("msdd")) continue;
        scenes++;
        for (size_t cut = 0; cut + 8 < chunks[i].size(); cut += 5) {
            auto v = chunks;
            v[i].resize(8 + cut);
            PutBe32(v[i], 4, uint32_t(cut));
            ReadVariant(Join(good, v));
            if (HasFailure()) {
                ADD_FAILURE() << "chunk " << i << " cut at " << cut;
                return;
            }
        }
    }
    EXPECT_EQ(scenes, 4);
}

// Masters whose thumbnail chunks come without them, before the style:
// no master is made of a thumbnail alone, and what reads saves readably.
TEST_F(MasterChunks, ThumbnailsWithoutTheirMaster) {
    Presentation* p = BuildPresentation();
    std::vector<unsigned char> good = Write(p);
    pres_Destroy(p);
    auto chunks = Chunks(good);
    auto at = [&](uint32_t id) {
        for (size_t i = 0; i < chunks.size(); i++)
            if (Be32(chunks[i], 0) == id) return i;
        return chunks.size();
    };
    for (const char* master : {"msd", "tsd"}) {
        SCOPED_TRACE(master);
        bool scene_master = master[0] == 'm';
        size_t head = at(scene_master ? riff_Id("msdh") : riff_Id("tsdh"));
        ASSERT_LT(head, chunks.size());
        // Thumbnail header and data first, then the style; no master record.
        std::vector<std::vector<unsigned char>> v;
        v.push_back(chunks[head + 2]);
        v.push_back(chunks[head + 3]);
        for (size_t i = 0; i < chunks.size(); i++)
            if (i < head || i > head + 3) v.push_back(chunks[i]);
        Presentation* q = Read(Join(good, v));
        ASSERT_NE(q, nullptr) << pres_LastError();
        Scene* m = scene_master ? q->style->sheet->scene_master : q->style->sheet->title_master;
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->title, nullptr);
        EXPECT_NE(m->charts, nullptr);
        EXPECT_EQ(ReadVariant(Write(q)), 1);
        pres_Destroy(q);
    }
}

TEST_P(DrawingSweep, ChunkMutationSweep) {
    Built b = BuildWithDrawings(GetParam());
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    auto chunks = Chunks(good);
    ASSERT_GT(chunks.size(), 20u);
    EXPECT_EQ(Join(good, chunks), good);
    int read = 0, variants = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        char name[64];
        std::snprintf(name, sizeof name, "drop %zu", i);
        auto dropped = chunks;
        dropped.erase(dropped.begin() + long(i));
        read += ReadVariant(Join(good, dropped));
        variants++;
        for (size_t j = 0; j <= chunks.size(); j++) {
            std::snprintf(name, sizeof name, "dup %zu at %zu", i, j);
            auto dup = chunks;
            dup.insert(dup.begin() + long(j), chunks[i]);
            read += ReadVariant(Join(good, dup));
            auto moved = dropped;
            std::snprintf(name, sizeof name, "move %zu to %zu", i, j);
            if (j <= moved.size() && j != i) {
                moved.insert(moved.begin() + long(j), chunks[i]);
                read += ReadVariant(Join(good, moved));
            }
            variants += 2;
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "after " << name;
                return;
            }
        }
    }
    EXPECT_GT(read, 0);
    SUCCEED() << read << " of " << variants << " variants read";
}

// Two drawings, each on its own, coded one after the other in one stream:
// the second's objects hold the first's attribute set.  Cut the second
// short anywhere: its read fails, and the first drawing keeps exactly the
// holds and observers it had (the failed record gives back what it took;
// the sanitizers see any slip).
TEST_F(FailedReads, DrawingGivesBackHoldsOnEarlierRecords) {
    Vrect* first = vr_New(nullptr);
    DrawObject* path = ob_path_New(Line(1, 2, 30, 40), nullptr, first->obm);
    Add(first, path);
    Vrect* second = vr_New(nullptr);
    Add(second, ob_circ_New(50, 60, 20, 0, 0, 0, 1, path->attrs, second->obm));
    Add(second, ob_rf_New(10, 10, 80, 40, 6, path->attrs, second->obm));
    FILE* f = std::tmpfile();
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    w->version = QXDR_VERSION_CURRENT;
    ASSERT_EQ(vr_QxdrVrectRef(w, &first), 0);
    const long first_end = std::ftell(f);
    ASSERT_EQ(vr_QxdrVrectRef(w, &second), 0);
    qxdr_destroy(w);
    std::vector<unsigned char> bytes = FileBytes(f);
    std::fclose(f);
    ASSERT_GT(first_end, 0);
    // Reads the first drawing, then the second from `bytes` cut at `cut`;
    // the second must read exactly when nothing was cut.
    auto read_cut = [&](size_t cut) {
        std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(cut));
        FILE* in = TempWith(part);
        QxdrStream* r = qxdr_create(QXDR_DECODE, in);
        r->version = QXDR_VERSION_CURRENT;
        Vrect *a = nullptr, *b = nullptr;
        ASSERT_EQ(vr_QxdrVrectRef(r, &a), 0);
        ASSERT_NE(a, nullptr);
        auto* lender = static_cast<DrawObject*>(a->objects->head->data);
        const uint32_t holds = ob_AttrSetRefCount(lender->attrs);
        const int observers = ob_ObserverCount(lender);
        const int st = vr_QxdrVrectRef(r, &b);
        qxdr_destroy(r);
        std::fclose(in);
        if (cut == bytes.size()) {
            ASSERT_EQ(st, 0);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(ob_AttrSetRefCount(lender->attrs), holds + 2);
            vr_DestroyRead(b);
        } else {
            EXPECT_NE(st, 0) << "cut at " << cut;
            EXPECT_EQ(b, nullptr);
        }
        EXPECT_EQ(ob_AttrSetRefCount(lender->attrs), holds) << "cut at " << cut;
        EXPECT_EQ(ob_ObserverCount(lender), observers) << "cut at " << cut;
        vr_DestroyRead(a);
    };
    for (size_t cut = size_t(first_end); cut <= bytes.size() && !HasFailure(); cut++) read_cut(cut);
    vr_Destroy(second);
    vr_Destroy(first);
}

INSTANTIATE_TEST_SUITE_P(Managers, DrawingFiles, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(Managers, DrawingSweep, ::testing::Bool());

}  // namespace
