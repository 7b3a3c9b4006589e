// Presentation files holding drawings of every kind: texts shared between
// presentation records and drawings keep one owner, drawings leave the
// shared drawing manager after a read, and a chunk-level mutation sweep
// (every chunk dropped, duplicated and moved to every other place) either
// fails cleanly or reads a presentation that saves and reads again.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>
#include "pres_drawings.h"
#include "document/clip.h"

namespace {
using namespace presdraw;

void Init() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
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

// A scene whose bullet chart and bullet-chart object disagree, as a
// damaged file can make them: the chart names another object of the
// drawing (0), or none (1).  The first is refused; the second reads, and
// freeing it never reaches the chart after it was freed (the scene's
// charts go before its drawing); cut short anywhere in the scene, either
// fails cleanly.
TEST_F(FailedReads, ChartAndItsObjectDisagree) {
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant);
        Presentation* p = pres_New();
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, 1, 0);
        SceneChart* bc = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, bc, s, nullptr, 0);
        s->drawing = vr_New(nullptr);
        DrawObject* circle = ob_circ_New(1, 2, 3, 0, 0, 0, 1, nullptr, s->drawing->obm);
        Add(s->drawing, circle);
        float origin[2] = {1, 2};
        DrawObject* bch = ob_bch_New(bc, origin, Box(0, 0, 30, 20), nullptr, s->drawing->obm);
        Add(s->drawing, bch);
        bc->object = variant == 0 ? circle : nullptr;
        std::vector<unsigned char> bytes = Write(p);
        bc->object = bch;
        pres_Destroy(p);
        Presentation* q = Read(bytes);
        if (variant == 0) {
            EXPECT_EQ(q, nullptr);
            EXPECT_STREQ(pres_LastError(), "damaged file: a chart names an object that does not show it");
        } else {
            ASSERT_NE(q, nullptr) << pres_LastError();
        }
        pres_Destroy(q);
        auto chunks = Chunks(bytes);
        for (size_t i = 0; i < chunks.size(); i++) {
            if (Be32(chunks[i], 0) != riff_Id("sldd")) continue;
            for (size_t cut = 0; cut + 8 < chunks[i].size(); cut += 5) {
                auto v = chunks;
                v[i].resize(8 + cut);
                PutBe32(v[i], 4, uint32_t(cut));
                ReadVariant(Join(bytes, v));
                ASSERT_FALSE(HasFailure()) << "cut at " << cut;
            }
        }
    }
}

// A null chart in a scene's chart list or a null bullet in a bullet
// chart (one changed byte makes a reference null) is refused: every user
// of the model, saving first, takes each element for a record.
TEST_F(FailedReads, NullChartsAndBulletsAreRefused) {
    for (int bullets : {0, 1}) {
        SCOPED_TRACE(bullets);
        Presentation* p = pres_New();
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, 1, 0);
        SceneChart* bc = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, bc, s, nullptr, 0);
        Ll2List* list = bullets ? static_cast<Ll2List*>(bc->content) : s->charts;
        ASSERT_NE(ll2_append(list, nullptr), nullptr);
        std::vector<unsigned char> bytes = Write(p);
        ll2_remove(list, list->tail, nullptr, nullptr);
        pres_Destroy(p);
        Presentation* q = Read(bytes);
        EXPECT_EQ(q, nullptr);
        EXPECT_STREQ(pres_LastError(), bullets ? "damaged file: a null bullet in a bullet chart"
                                               : "damaged file: a null chart in a scene");
        pres_Destroy(q);
    }
}

// Every back-reference of the scene records made null (a one-byte
// change: its id set to 0), in turn: a null chart in a scene's chart list
// or a null bullet in a chart is refused; whatever reads saves and reads
// again.
TEST_F(FailedReads, BackReferencesMadeNull) {
    Built b = BuildWithDrawings(false);
    std::vector<unsigned char> good = Write(b.p);
    DestroyBuilt(b);
    auto chunks = Chunks(good);
    int nulled = 0, refused = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        uint32_t id = Be32(chunks[i], 0);
        if (id != riff_Id("sldd") && id != riff_Id("msdd")) continue;
        for (size_t at = 8; at + 5 <= chunks[i].size(); at++) {
            if (chunks[i][at] != 1 || Be32(chunks[i], at + 1) == 0 || Be32(chunks[i], at + 1) > 0xFFFF) continue;
            auto v = chunks;
            PutBe32(v[i], at + 1, 0);
            nulled++;
            refused += 1 - ReadVariant(Join(good, v));
            ASSERT_FALSE(HasFailure()) << "chunk " << i << " at " << at;
        }
    }
    EXPECT_GT(nulled, 0);
    EXPECT_GT(refused, 0);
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

// A drawing with its own object manager coded twice in one stream, as a
// presentation whose scene-drawing chunk appears twice reads it: the copy's
// back-references name the first drawing's objects (its manager's table
// comes first, so a group's members or the drawing's objects may be met
// before their list).  The copy is refused before it takes them, and the
// first drawing keeps its objects, their list nodes, parents and observers
// (the sanitizers see a slip when both are destroyed).  Objects made ahead
// of the drawing vary the manager table's order.
TEST_F(FailedReads, SecondCopyOfADrawingTakesNothingFromTheFirst) {
    for (int ahead = 0; ahead < 12; ahead++) {
        SCOPED_TRACE(ahead);
        Vrect* a = vr_New(nullptr);
        a->obm = obm_New();
        a->obm->obm_flags &= ~0x1u;
        ObjectManager* m = a->obm;
        std::vector<DrawObject*> pad;
        for (int k = 0; k < ahead; k++) pad.push_back(ob_circ_New(1, 2, 3, 0, 0, 0, 1, nullptr, m));
        Ll2List* inner = ll2_create();
        ll2_append(inner, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, m));
        ll2_append(inner, ob_path_New(Line(0, 0, 9, 9), nullptr, m));
        DrawObject* g1 = ob_group_New(inner, nullptr, m);
        Ll2List* outer = ll2_create();
        ll2_append(outer, g1);
        ll2_append(outer, ob_rf_New(1, 1, 8, 8, 2, nullptr, m));
        DrawObject* g2 = ob_group_New(outer, nullptr, m);
        for (DrawObject* g : {g1, g2})
            for (Ll2Node* n = ob_Members(g)->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
        Add(a, g2);
        Add(a, ob_circ_New(7, 7, 3, 0, 0, 0, 1, nullptr, m));
        for (DrawObject* o : pad) ob_Destroy(o);
        FILE* f = std::tmpfile();
        QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
        w->version = QXDR_VERSION_CURRENT;
        ASSERT_EQ(vr_QxdrVrectRef(w, &a), 0);
        qxdr_destroy(w);
        std::vector<unsigned char> twice = FileBytes(f);
        std::fclose(f);
        const size_t once = twice.size();
        twice.insert(twice.end(), twice.begin(), twice.begin() + long(once));
        FILE* in = TempWith(twice);
        QxdrStream* r = qxdr_create(QXDR_DECODE, in);
        r->version = QXDR_VERSION_CURRENT;
        Vrect *first = nullptr, *copy = nullptr;
        ASSERT_EQ(vr_QxdrVrectRef(r, &first), 0);
        // What the first drawing holds, before the copy is read.
        struct Held {
            DrawObject* o;
            Ll2Node* node;
            DrawObject* parent;
            int observers;
        };
        std::vector<Held> held;
        std::function<void(Ll2List*)> walk = [&](Ll2List* l) {
            for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next) {
                auto* o = static_cast<DrawObject*>(n->data);
                held.push_back({o, o->list_node, o->parent, ob_ObserverCount(o)});
                walk(ob_Members(o));
            }
        };
        walk(first->objects);
        ASSERT_EQ(held.size(), 6u);
        EXPECT_NE(vr_QxdrVrectRef(r, &copy), 0);
        EXPECT_EQ(copy, nullptr);
        qxdr_destroy(r);
        std::fclose(in);
        for (const Held& h : held) {
            EXPECT_EQ(h.o->list_node, h.node);
            EXPECT_EQ(h.o->parent, h.parent);
            EXPECT_EQ(ob_ObserverCount(h.o), h.observers);
        }
        EXPECT_EQ(first->objects->count, 2);
        vr_DestroyRead(first);
        vr_Destroy(a);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, DrawingFiles, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(Managers, DrawingSweep, ::testing::Bool());

}  // namespace

// A scene read with a master drawing of its own shows a drawing that some
// other record owns: the scene master's, or another scene's.  That owner
// may go while the scene stays: another style applied replaces the scene
// master, and a scene deleted (its undo entry freed) takes its drawing
// along.  The scene then shows the scene master's drawing, as a scene
// without a master drawing does, and never the freed one: it still
// writes, reads and is found by its drawings afterwards (the sanitizers
// see a freed drawing).  A copy of such a scene, made or pasted, shows the
// scene master too, not a copy of its drawing that nothing owns.
TEST_F(MasterChunks, MasterDrawingsOutliveTheirOwners) {
    for (int road = 0; road < 2; road++) {
        SCOPED_TRACE(road == 0 ? "another style" : "the owning scene deleted");
        Built b = BuildWithDrawings(false);
        Scene* s1 = pres_SceneByNumber(b.p, 1);
        Scene* s2 = pres_SceneByNumber(b.p, 2);
        // The second scene shows the first one's drawing beneath its own.
        s2->master_drawing = s1->drawing;
        std::vector<unsigned char> bytes = Write(b.p);
        DestroyBuilt(b);
        Presentation* q = Read(bytes);
        ASSERT_NE(q, nullptr) << pres_LastError();
        Scene* r1 = pres_SceneByNumber(q, 1);
        Scene* r2 = pres_SceneByNumber(q, 2);
        Scene* copy = pres_SceneCopy(q, r1);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->master_drawing, nullptr) << "a copy shows the scene master, not a copy of it";
        pres_SceneDestroy(copy);
        // So does a scene pasted from the clipboard.
        ASSERT_EQ(clip_WriteClipboard(r1, CLIP_SCENE), 0);
        void* pasted = nullptr;
        int32_t kind = -1;
        ASSERT_EQ(clip_ReadClipboard(&pasted, &kind, q), 0);
        ASSERT_EQ(kind, CLIP_SCENE);
        EXPECT_EQ(static_cast<Scene*>(pasted)->master_drawing, nullptr);
        pres_SceneDestroy(static_cast<Scene*>(pasted));
        if (road == 0) {
            auto* style = static_cast<Style*>(glx_MemAllocZeroed(sizeof(Style)));
            style->sheet = pres_StyleSheetDefault();
            ASSERT_NE(style->sheet, nullptr);
            pres_ApplyStyle(style, q);
            EXPECT_EQ(r1->master_drawing, nullptr);
        } else {
            RemoveSlide(r1, q, 1);
            undo_clear(q->journal);
            EXPECT_EQ(r2->master_drawing, nullptr);
        }
        std::vector<unsigned char> again = Write(q);
        Presentation* r = Read(again);
        ASSERT_NE(r, nullptr) << pres_LastError();
        pres_Destroy(r);
        pres_Destroy(q);
    }
}
