// Scene, chart and bullet undo against a model: long random sequences of
// insertions, removals and moves with undo, redo and new edits, compared
// with a plain in-memory model after every step, and the presentation
// destroyed after every prefix of each sequence (the sanitizers see every
// item freed exactly once).
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "document/pres_model.h"
#include "text/txt_layout.h"
#include "core/evt.h"

namespace {

struct MChart {
    SceneChart* chart;
    std::vector<Bullet*> bullets;
};
struct MScene {
    Scene* scene;
    std::vector<MChart> charts;
};
using Model = std::vector<MScene>;

Model Observe(Presentation* p) {
    Model m;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        MScene ms{s, {}};
        for (Ll2Node* c = s->charts->head; c; c = c->next) {
            auto* ch = static_cast<SceneChart*>(c->data);
            MChart mc{ch, {}};
            if (ch->kind == CHART_BULLETS)
                for (Ll2Node* b = static_cast<Ll2List*>(ch->content)->head; b; b = b->next)
                    mc.bullets.push_back(static_cast<Bullet*>(b->data));
            ms.charts.push_back(mc);
        }
        m.push_back(ms);
    }
    return m;
}

bool Same(const Model& a, const Model& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].scene != b[i].scene || a[i].charts.size() != b[i].charts.size()) return false;
        for (size_t k = 0; k < a[i].charts.size(); k++)
            if (a[i].charts[k].chart != b[i].charts[k].chart || a[i].charts[k].bullets != b[i].charts[k].bullets)
                return false;
    }
    return true;
}

// Runs `steps` random steps from `seed`, checking the presentation against
// the model after each; returns the presentation (the caller destroys it).
Presentation* RunSequence(uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    Presentation* p = pres_New();
    Model cur = Observe(p);
    std::vector<Model> undo, redo;
    auto edited = [&](const Model& before) {
        undo.push_back(before);
        if (undo.size() > 16) undo.erase(undo.begin());
        redo.clear();
        EXPECT_EQ(undo_close_group(p->journal, nullptr), 0);
        cur = Observe(p);
    };
    for (int step = 0; step < steps; step++) {
        Model before = cur;
        int op = int(rng() % 12);
        // Bullet charts and bullets, when the model has any.
        std::vector<std::pair<size_t, size_t>> charts;
        std::vector<std::tuple<size_t, size_t, size_t>> bullets;
        for (size_t i = 0; i < cur.size(); i++)
            for (size_t k = 0; k < cur[i].charts.size(); k++) {
                if (cur[i].charts[k].chart->kind == CHART_BULLETS) charts.push_back({i, k});
                for (size_t b = 0; b < cur[i].charts[k].bullets.size(); b++) bullets.push_back({i, k, b});
            }
        if (op == 0 || cur.empty()) {                       // new scene
            Scene* s = pres_SceneNew(nullptr, 0);
            int32_t pos = int32_t(1 + pick(cur.size() + 1));
            pres_InsertScene(s, p, pos, 1);
            edited(before);
            EXPECT_EQ(cur[size_t(pos - 1)].scene, s);
        } else if (op == 1) {                               // remove a scene
            RemoveSlide(cur[pick(cur.size())].scene, p, 1);
            edited(before);
        } else if (op == 2) {                               // move a scene
            Scene* s = cur[pick(cur.size())].scene;
            RemoveSlide(s, p, 1);
            pres_InsertScene(s, p, int32_t(1 + pick(cur.size())), 1);
            edited(before);
        } else if (op == 3) {                               // new chart
            MScene& ms = cur[pick(cur.size())];
            SceneChart* after = ms.charts.empty() || pick(3) == 0 ? nullptr : ms.charts[pick(ms.charts.size())].chart;
            SceneChart* c = pres_ChartNew(pick(4) == 0 ? 1 : CHART_BULLETS, 0);
            AddChartToSlide(p, c, ms.scene, after, 1);
            edited(before);
        } else if (op == 4 || op == 5) {                    // remove or move a chart
            std::vector<std::pair<size_t, size_t>> all;
            for (size_t i = 0; i < cur.size(); i++)
                for (size_t k = 0; k < cur[i].charts.size(); k++) all.push_back({i, k});
            if (all.empty()) continue;
            auto [i, k] = all[pick(all.size())];
            SceneChart* c = cur[i].charts[k].chart;
            RemoveChart(p, c, cur[i].scene, 1);
            if (op == 5) {
                Model mid = Observe(p);
                MScene& to = mid[pick(mid.size())];
                SceneChart* after = to.charts.empty() || pick(3) == 0 ? nullptr : to.charts[pick(to.charts.size())].chart;
                AddChartToSlide(p, c, to.scene, after, 1);
            }
            edited(before);
        } else if (op == 6) {                               // new bullet
            if (charts.empty()) continue;
            auto [i, k] = charts[pick(charts.size())];
            MChart& mc = cur[i].charts[k];
            Bullet* after = mc.bullets.empty() || pick(3) == 0 ? nullptr : mc.bullets[pick(mc.bullets.size())];
            pres_InsertBullet(p, pres_BulletNew(0), mc.chart, after, 1);
            edited(before);
        } else if (op == 7 || op == 8) {                    // remove or move a bullet
            if (bullets.empty()) continue;
            auto [i, k, b] = bullets[pick(bullets.size())];
            Bullet* bu = cur[i].charts[k].bullets[b];
            RemoveBullet(p, bu, cur[i].charts[k].chart, 1);
            if (op == 8) {
                Model mid = Observe(p);
                auto [ti, tk] = charts[pick(charts.size())];
                MChart& to = mid[ti].charts[tk];
                Bullet* after = to.bullets.empty() || pick(3) == 0 ? nullptr : to.bullets[pick(to.bullets.size())];
                pres_InsertBullet(p, bu, to.chart, after, 1);
            }
            edited(before);
        } else if (op == 9 || op == 10) {                   // undo
            EXPECT_EQ(undo_undo(p->journal), 0);
            if (!undo.empty()) {
                redo.push_back(cur);
                cur = undo.back();
                undo.pop_back();
            }
        } else {                                            // redo
            EXPECT_EQ(undo_redo(p->journal), 0);
            if (!redo.empty()) {
                undo.push_back(cur);
                cur = redo.back();
                redo.pop_back();
            }
        }
        if (!Same(cur, Observe(p))) {
            ADD_FAILURE() << "seed " << seed << " step " << step << " op " << op;
            return p;
        }
    }
    return p;
}

TEST(PresUndo, RandomSequencesAgainstAModel) {
    // Every prefix of a few sequences ends with the presentation destroyed.
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (int stop = 0; stop <= 90; stop++) {
            Presentation* p = RunSequence(seed, stop);
            pres_Destroy(p);
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Long sequences: the journal trims and drops redo tails many times.
    for (uint32_t seed : {11u, 12u, 13u, 14u}) {
        pres_Destroy(RunSequence(seed, 1500));
        if (::testing::Test::HasFailure()) return;
    }
}

// Fixed cases: freeing journals of several entries, and a redo puts an
// insertion back where it was.
TEST(PresUndo, FreeingTheJournalAndRedoPositions) {
    // Two scenes deleted, then the presentation closed; an undo and a new
    // edit drop a redo tail of two entries.
    for (int drop_tail : {0, 1}) {
        Presentation* p = pres_New();
        Scene* s[3];
        for (int i = 0; i < 3; i++) {
            s[i] = pres_SceneNew(nullptr, 0);
            pres_InsertScene(s[i], p, i + 1, 0);
        }
        RemoveSlide(s[0], p, 1);
        RemoveSlide(s[1], p, 1);
        undo_close_group(p->journal, nullptr);
        if (drop_tail) {
            undo_undo(p->journal);
            RemoveSlide(s[2], p, 1);
            undo_close_group(p->journal, nullptr);
        }
        pres_Destroy(p);
    }
    // A chart and a bullet inserted after the first of two come back at
    // the same place on redo.
    Presentation* p = pres_New();
    Scene* sc = pres_SceneNew(nullptr, 0);
    pres_InsertScene(sc, p, 1, 0);
    SceneChart* c1 = pres_ChartNew(CHART_BULLETS, 0);
    SceneChart* c2 = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, c1, sc, nullptr, 0);
    AddChartToSlide(p, c2, sc, c1, 0);
    Bullet* b1 = pres_BulletNew(0);
    Bullet* b2 = pres_BulletNew(0);
    pres_InsertBullet(p, b1, c1, nullptr, 0);
    pres_InsertBullet(p, b2, c1, b1, 0);
    SceneChart* c3 = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, c3, sc, c1, 1);
    undo_close_group(p->journal, nullptr);
    Bullet* b3 = pres_BulletNew(0);
    pres_InsertBullet(p, b3, c1, b1, 1);
    undo_close_group(p->journal, nullptr);
    undo_undo(p->journal);
    undo_undo(p->journal);
    undo_redo(p->journal);
    undo_redo(p->journal);
    EXPECT_EQ(sc->charts->head->next->data, c3);
    EXPECT_EQ(static_cast<Ll2List*>(c1->content)->head->next->data, b3);
    pres_Destroy(p);
}

int g_destroyed_scenes = 0;
int count_destroyed(EventRecord* e) {
    if (e->code == PRES_EVT_SCENE_DESTROYING) g_destroyed_scenes++;
    return 1;
}

// A scene added and its title typed into; Undo takes the scene out (it
// waits in the redo entry).  An edit begun on its title (the editor still
// showing it: the caret placed pushes the title's snapshot, which drops
// the redo entry holding the scene) keeps the scene, and the very text
// being edited, while the edit lasts; the scene goes when the journal
// next lets go of a scene, chart or bullet.
TEST(PresUndo, AnEditBegunOnATextOfAnUndoneSceneKeepsItsScene) {
    Presentation* p = pres_New();
    pres_OpenListAdd(p);
    pres_SetCurrent(p);
    EventHandler h{0, 0, PRES_EVT_CATEGORY, PRES_EVT_SCENE_DESTROYING, nullptr, nullptr};
    evt_register(&h, 1, count_destroyed);
    g_destroyed_scenes = 0;
    Scene* first = pres_SceneNew(p, 0);
    ASSERT_EQ(pres_InsertScene(first, p, 1, 0), 0);
    Scene* s = pres_SceneNew(p, 0);
    ASSERT_EQ(pres_InsertScene(s, p, 2, 1), 0);
    undo_close_group(p->journal, nullptr);
    TextRecord* title = s->title;
    ASSERT_GE(txt_InsertString(title, 0, u"Typed", 1, 2), 0);
    title->modified = 1;   // typed since its last snapshot
    undo_undo(p->journal);
    ASSERT_EQ(pres_SceneCount(p), 1);
    TextView* v = txt_ViewNew(title, 0, 0, 300, 100);
    ASSERT_NE(v, nullptr);
    txt_ViewSetCaret(v, 0, 1);
    // The snapshot was taken and the text lives on, with its scene.
    EXPECT_EQ(g_destroyed_scenes, 0);
    EXPECT_TRUE(txt_IsLive(title));
    EXPECT_EQ(p->journal->total, 1);
    EXPECT_EQ(txt_GetChars(title, 0, 5)[0], u'T');
    txt_ViewDeactivate(v);
    txt_ViewFree(v);
    // The edit over, the scene goes when the journal next lets go of a
    // scene, chart or bullet: here the removal of the other scene.
    RemoveSlide(first, p, 1);
    EXPECT_EQ(g_destroyed_scenes, 0);
    undo_clear(p->journal);
    EXPECT_EQ(g_destroyed_scenes, 2);
    evt_unregister(&h, 1);
    pres_OpenListRemove(p);
    pres_Destroy(p);
}

}  // namespace
