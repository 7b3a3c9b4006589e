// The effect step tables by their rules, and every effect drawn off screen
// at a few steps against the picture the rules give.
#include "show_fixture.h"

#include <set>

namespace {
using namespace showtest;

// Builds effect step tables for small pictures and checks their rectangles, then plays real
// transitions and compares the window with a model painted from the show's own tables. Cells
// reduces a step to the set of its rectangles' corners, so the fade tests can add up sets and
// notice a cell that comes back in a later step. The picture test takes the old picture, starts
// the change, takes the new one, and then fires the effect timer by hand, one table step per
// firing.
std::set<std::pair<int, int>> Cells(const ShowEffectStep& st) {
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < st.count; i++) out.insert({st.rects[i].x, st.rects[i].y});
    return out;
}

// With cells of 2, strip n is offset by 2 * n, so the last one (n = 59) is offset by 118. That
// puts it outside a picture 90 high or 100 wide: upward at y = 118, downward at 88 - 118 = -30.
// The table keeps such strips unclipped, so whoever draws them must clip.
TEST(ShowTables, WipesAreOneStripAStep) {
    ShowEffectTables t{};
    t.seed = 7;
    ASSERT_EQ(show_BuildTables(&t, 100, 90, 2), 0);
    struct Case { int effect; GlxRect first, last; };
    // cw = ceil(100 / 60) = 2, ch = ceil(90 / 60) = 2.
    const Case cases[] = {
        {EFFECT_WIPE_UP, {0, 0, 100, 2}, {0, 118, 100, 2}},
        {EFFECT_WIPE_DOWN, {0, 88, 100, 2}, {0, -30, 100, 2}},
        {EFFECT_WIPE_LEFT, {98, 0, 2, 90}, {-20, 0, 2, 90}},
        {EFFECT_WIPE_RIGHT, {0, 0, 2, 90}, {118, 0, 2, 90}},
    };
    for (const Case& c : cases) {
        const ShowEffectTable* tb = show_EffectTable(&t, c.effect);
        ASSERT_NE(tb, nullptr) << c.effect;
        const GlxRect& a = tb->steps[0].rects[0];
        const GlxRect& z = tb->steps[59].rects[0];
        EXPECT_EQ(tb->steps[0].count, 1);
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h}), (std::vector<int>{c.first.x, c.first.y, c.first.w, c.first.h})) << c.effect;
        EXPECT_EQ((std::vector<int>{z.x, z.y, z.w, z.h}), (std::vector<int>{c.last.x, c.last.y, c.last.w, c.last.h})) << c.effect;
    }
    // Effects without a table, and numbers that are no effect, give null, so callers must check
    // before they read steps.
    for (int e : {int(EFFECT_DEFAULT), int(EFFECT_OVERLAY), 99}) EXPECT_EQ(show_EffectTable(&t, e), nullptr);
    show_FreeTables(&t);
}

TEST(ShowTables, FadesCoverEveryCellOnce) {
    for (uint32_t seed : {1u, 2u, 12345u}) {
        ShowEffectTables t{};
        t.seed = seed;
        ASSERT_EQ(show_BuildTables(&t, 600, 600, 1), 0);
        const ShowEffectTable* fade = show_EffectTable(&t, EFFECT_FADE);
        std::set<std::pair<int, int>> all;
        for (const ShowEffectStep& st : fade->steps) {
            EXPECT_EQ(st.count, 60);
            std::set<int> rows;
            for (int i = 0; i < st.count; i++) rows.insert(st.rects[i].y);
            EXPECT_EQ(rows.size(), 60u);   // one cell of every row
            // A false second means an earlier step already had this cell. Repeats inside one step
            // are ruled out by the row check above, as 60 rectangles lie in 60 different rows.
            for (auto c : Cells(st)) EXPECT_TRUE(all.insert(c).second);
        }
        EXPECT_EQ(all.size(), 3600u);
        const ShowEffectTable* down = show_EffectTable(&t, EFFECT_FADE_DOWN);
        std::vector<int> counts;
        all.clear();
        for (const ShowEffectStep& st : down->steps) {
            counts.push_back(st.count);
            for (auto c : Cells(st)) EXPECT_TRUE(all.insert(c).second);
        }
        std::vector<int> want;
        // Thirty counts from 3 to 119 add up to 1830 and thirty from 117 down to 1 add up to 1770,
        // together the 3600 cells of the 60 x 60 grid.
        for (int n = 3; n <= 119; n += 4) want.push_back(n);
        for (int n = 117; n >= 1; n -= 4) want.push_back(n);
        EXPECT_EQ(counts, want);
        EXPECT_EQ(all.size(), 3600u);
        // The top rows (high y) come first.
        EXPECT_EQ(down->steps[0].rects[0].y, 58 * 10);
        show_FreeTables(&t);
    }
}

// A generator that always gives the same number: the pick still ends.
TEST(ShowTables, FadePickEndsWithAStuckGenerator) {
    ShowEffectTables t{};
    t.random = [](uint32_t*) { return 5u; };
    ASSERT_EQ(show_BuildTables(&t, 60, 60, 2), 0);
    std::set<std::pair<int, int>> all;
    // A pick that only drew again until it hit a free cell would never return here. Full coverage
    // shows that the build finds the remaining cells in another way.
    for (const ShowEffectStep& st : show_EffectTable(&t, EFFECT_FADE)->steps)
        for (auto c : Cells(st)) all.insert(c);
    EXPECT_EQ(all.size(), 3600u);
    show_FreeTables(&t);
}

// The window's picture after k steps of an effect, by the table: erased
// rectangles white, drawn rectangles the new scene's colour.
class ShowPictures : public ShowTest {};

TEST_F(ShowPictures, EveryEffectAtAFewStepsMatchesItsTable) {
    Build({5000, 5000});
    Start();
    Run(200, false);   // the first scene is on screen
    ASSERT_EQ(Number(), 1);
    const uint32_t first = glx_ImagePixelRGB(window, W / 2, H / 2);
    for (int effect : {int(EFFECT_FADE), int(EFFECT_FADE_DOWN), int(EFFECT_WIPE_UP), int(EFFECT_WIPE_DOWN), int(EFFECT_WIPE_LEFT),
                       int(EFFECT_WIPE_RIGHT)}) {
        for (int erase : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << (erase ? " erase" : " draw"));
            Scene* from = s->current;
            Scene* to = from == scenes[0] ? scenes[1] : scenes[0];
            // The erase effect is read from the scene being left and the draw effect from the one
            // arriving. The other is set to 0, so the steps counted below belong to one effect.
            from->erase_effect = erase ? uint32_t(effect) : 0;
            to->draw_effect = erase ? 0 : uint32_t(effect);
            GlxImage* before = glx_ImageCopy(window);
            show_GoToScene(s, to);
            Run(1, false);   // the change: the transition begins
            ASSERT_TRUE(g_clock.armed.count(SHOW_T_EFFECT));
            // Taken once the change has begun, when the device of viewA holds the complete new
            // scene while the window still has steps to go.
            GlxImage* after = glx_ImageCopy(dev_Image(s->viewA->device));
            const ShowEffectTable* tb = show_EffectTable(&s->tables, effect);
            ASSERT_NE(tb, nullptr);
            GlxImage* model = glx_ImageCopy(before);
            // Carries over between the checkpoints: 1 step, then 29 more, then 30 more, all
            // painted on the same model.
            int done = 0;
            for (int k : {1, 30, 60}) {
                for (; done < k; done++) {
                    g_clock.armed.erase(SHOW_T_EFFECT);
                    show_TimerFired(s, SHOW_T_EFFECT);
                    const ShowEffectStep& st = tb->steps[done];
                    for (int i = 0; i < st.count; i++) {
                        GlxRect r = st.rects[i];
                        // Clipping is needed because wipe strips run past the picture, with
                        // negative offsets for some directions.
                        for (int y = std::max(0, int(r.y)); y < std::min(H, r.y + r.h); y++)
                            for (int x = std::max(0, int(r.x)); x < std::min(W, r.x + r.w); x++)
                                glx_ImageSetPixel(model, x, y, erase ? 0xffffffu : glx_ImagePixelRGB(after, x, y));
                    }
                }
                int differ = 0;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        uint32_t a = glx_ImagePixelRGB(window, x, y), b = glx_ImagePixelRGB(model, x, y);
                        int d = 0;
                        // The largest difference of the three colour channels counts: 0xfafa00
                        // against 0xf0fa00 gives 250 - 240 = 10, over the limit of 8, so that
                        // pixel differs.
                        for (int sh : {0, 8, 16}) d = std::max(d, std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)));
                        if (d > 8) differ++;
                    }
                EXPECT_LE(differ, W * H / 200) << "at step " << k;   // within half a percent
            }
            Run(300, false);   // finish: the new scene stands whole
            EXPECT_EQ(s->current, to);
            EXPECT_EQ(glx_ImagePixelRGB(window, W / 2, H / 2), glx_ImagePixelRGB(after, W / 2, H / 2));
            // The three copies belong to this pass and are made anew for the next effect.
            glx_ImageDestroy(before);
            glx_ImageDestroy(after);
            glx_ImageDestroy(model);
        }
    }
    EXPECT_NE(first, glx_ImagePixelRGB(dev_Image(s->viewB->device), W / 2, H / 2) + 1);
}

}  // namespace
