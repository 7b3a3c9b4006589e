// The presentation model: constructors, current objects and their events,
// scene list operations with undo, lookups and scene references, styles.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "core/evt.h"
#include <cstdio>
#include "text/txt_color.h"
#include "kit/glx_mem.h"
#include "core/exit.h"
#include "doc_test_util.h"
#include "document/ft_filedlg.h"

namespace {
// Records the presentation events sent while it lives, in order, so that a test can compare the
// codes or look at subject and context. The pointers are kept as they came and may outlive their
// objects, so compare them but do not follow them.
struct ModelEvents {
    struct Seen { int code; void* subject; void* context; };
    // The log is static because the handler is a lambda without captures and cannot reach the
    // object. All instances therefore share one log, and two alive at once would mix their events.
    static std::vector<Seen>& Log() {
        static std::vector<Seen> log;
        return log;
    }
    EventHandler h{};
    ModelEvents() {
        h.category = PRES_EVT_CATEGORY;
        // The log outlives each test, so it is emptied before the handler is registered.
        Log().clear();
        evt_register(&h, 1, [](EventRecord* e) {
            Log().push_back({e->code, e->subject, e->context});
            return 1;
        });
    }
    // Without this the handler would go on adding to the shared log during later tests.
    ~ModelEvents() { evt_unregister(&h, 1); }
    std::vector<int> Codes() const {
        std::vector<int> v;
        for (auto& s : Log()) v.push_back(s.code);
        return v;
    }
};

// Builds a presentation of n empty scenes. Position i + 1 is one past the current count and so
// appends; a new presentation starts at id 1, which gives the scenes the ids 1 to n in order.
Presentation* WithScenes(int n) {
    Presentation* p = pres_New();
    for (int i = 0; i < n; i++) pres_InsertScene(pres_SceneNew(nullptr, 0), p, i + 1, 0);
    return p;
}
}  // namespace

TEST(PresModel, NewPresentationDefaults) {
    ModelEvents ev;
    Presentation* p = pres_New();
    EXPECT_EQ(p->scenes->count, 0);
    EXPECT_EQ(p->next_scene_id, 1);
    EXPECT_EQ(p->placeholders_hidden, 1);
    EXPECT_EQ(p->file_mode, 384);
    EXPECT_EQ(p->page.width, 792);
    EXPECT_EQ(p->page.height, 612);
    EXPECT_TRUE(ft_IsFileUrl(p->path));
    ASSERT_TRUE(p->style->sheet->scene_master && p->style->sheet->title_master);
    EXPECT_EQ(p->style->sheet->palette->scheme[0].c.bytes[3], 252);
    // Creation is announced last, after any other event that building the presentation causes.
    EXPECT_EQ(ev.Codes().back(), PRES_EVT_CREATED);
    pres_Destroy(p);
}

// A new presentation lives in the document folder of the preferences, not
// in the folder the program was started from.
TEST(PresModel, NewPresentationInTheDocumentFolder) {
    // Static so that the hook below, a lambda without captures, can read it; the value is assigned
    // separately so that a repeated run sets it afresh.
    static std::string folder;
    folder = testing::TempDir() + "kv_docfolder";
    std::filesystem::create_directories(folder);
    FtDialogHooks hooks{};
    hooks.document_dir = [] { return glx_StringTryFromNative(folder.c_str()); };
    ft_SetDialogHooks(&hooks);
    Presentation* p = pres_New();
    // Taken away before the assertions, since one that leaves the test early would otherwise keep
    // the folder hook in place for later tests.
    ft_SetDialogHooks(nullptr);
    ASSERT_TRUE(p && p->path);
    std::string url = glx_StringToStd(p->path);
    // A search and not a comparison, because the path is a file URL with a scheme in front and may
    // have more after the name.
    EXPECT_NE(url.find(folder + "/UnTitled"), std::string::npos) << url;
    pres_Destroy(p);
}

TEST(PresModel, SceneWithoutPresentationHasPlaceholders) {
    // The second argument makes the scene a master. Both kinds are built without a presentation,
    // and their titles must show different ghost texts.
    Scene* m = pres_SceneNew(nullptr, 1);
    Scene* s = pres_SceneNew(nullptr, 0);
    EXPECT_EQ(s->charts->count, 0);
    EXPECT_EQ(s->layer_flags & 3u, 3u);
    ParaAttrs* a = txt_ParaAttrsAt(s->title, 0, nullptr);
    ParaAttrs* b = txt_ParaAttrsAt(m->title, 0, nullptr);
    ASSERT_TRUE(a->ghost && b->ghost);
    // The ghost texts are compared by their stored lengths, so nothing here depends on a
    // terminating null.
    EXPECT_NE(std::u16string(a->ghost, size_t(a->ghost_length)), std::u16string(b->ghost, size_t(b->ghost_length)));
    EXPECT_EQ(txt_CharAttrsAt(s->title, 0, nullptr)->font.size, 36u);
    EXPECT_EQ(txt_CharAttrsAt(s->footer, 0, nullptr)->font.size, 12u);
    pres_SceneDestroy(m);
    pres_SceneDestroy(s);
}

TEST(PresModel, InsertionIdsAndPositions) {
    Presentation* p = WithScenes(11);
    ASSERT_EQ(p->next_scene_id, 12);
    Scene* a = pres_SceneNew(nullptr, 0);
    // The id 40 is free but was never handed out, as the counter stands at 12. Insertion replaces
    // it with 12 and moves the counter to 13.
    a->id = 40;
    pres_InsertScene(a, p, 1, 0);
    EXPECT_EQ(a->id, 12);
    EXPECT_EQ(p->next_scene_id, 13);
    EXPECT_EQ(pres_FirstScene(p), a);
    Scene* b = pres_SceneNew(nullptr, 0);
    b->id = 5;                                         // taken: gets the next id
    pres_InsertScene(b, p, p->scenes->count + 1, 0);
    EXPECT_EQ(b->id, 13);
    EXPECT_EQ(pres_LastScene(p), b);
    Scene* c = pres_SceneNew(nullptr, 0);
    // Once scene 5 is gone its id is free and lies below the counter, so the next insertion may
    // keep it. Compare the two cases above, where 40 was too high and 5 was taken.
    Scene* five = pres_SceneById(p, 5);
    RemoveSlide(five, p, 0);                           // frees id 5
    // A removal without undo leaves the scene to the caller, who has to destroy it.
    pres_SceneDestroy(five);
    EXPECT_EQ(pres_SceneById(p, 5), nullptr);
    c->id = 5;
    pres_InsertScene(c, p, 99, 0);                     // beyond the end: at the head
    EXPECT_EQ(c->id, 5);
    EXPECT_EQ(pres_FirstScene(p), c);
    EXPECT_EQ(pres_SceneCount(p), p->scenes->count);
    pres_Destroy(p);
}

TEST(PresModel, RemovingTheCurrentScene) {
    Presentation* p = WithScenes(3);
    pres_SetCurrent(p);
    Scene* s1 = pres_SceneByNumber(p, 1);
    Scene* s2 = pres_SceneByNumber(p, 2);
    pres_SetCurrentScene(p, s2);
    // The current scene passes to the predecessor, here the first scene. When the head itself is
    // removed the new head takes over, and when no scene is left the current scene is null.
    RemoveSlide(s2, p, 0);
    EXPECT_EQ(pres_CurrentScene(p), s1);
    RemoveSlide(s1, p, 0);
    EXPECT_EQ(pres_CurrentScene(p), pres_FirstScene(p));
    Scene* last = pres_FirstScene(p);
    RemoveSlide(last, p, 0);
    EXPECT_EQ(pres_CurrentScene(p), nullptr);
    // The three scenes were removed without undo, so the presentation no longer holds them and
    // they are freed here.
    pres_SceneDestroy(s1);
    pres_SceneDestroy(s2);
    pres_SceneDestroy(last);
    pres_Destroy(p);
}

// The order of current objects: a bullet made current makes its chart and scene
// current first, each with its own event.
TEST(PresModel, CurrentObjectEventsInOrder) {
    Presentation* p = WithScenes(2);
    Scene* s2 = pres_SceneByNumber(p, 2);
    SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
    AddChartToSlide(p, c, s2, nullptr, 0);
    // The content of a bullets chart is a list of bullets; the second argument of pres_ChartNew
    // gave it a first one, which is read here.
    Bullet* b = static_cast<Bullet*>(static_cast<Ll2List*>(c->content)->head->data);
    pres_SetCurrent(p);
    // Created only after the presentation was made current, so that the events of that call stay
    // out of the log.
    ModelEvents ev;
    pres_SetCurrentBullet(p, b);
    EXPECT_EQ(ev.Codes(), (std::vector<int>{PRES_EVT_CURRENT_SCENE, PRES_EVT_CURRENT_CHART,
                                            PRES_EVT_CURRENT_BULLET}));
    EXPECT_EQ(pres_CurrentChart(p), c);
    EXPECT_EQ(pres_CurrentScene(p), s2);
    // A master is never made current.
    ev.Log().clear();
    pres_SetCurrentScene(p, p->style->sheet->title_master);
    EXPECT_TRUE(ev.Codes().empty());
    // A null scene clears chart and bullet silently, announcing only 61.
    pres_SetCurrentScene(p, nullptr);
    EXPECT_EQ(ev.Codes(), std::vector<int>{PRES_EVT_CURRENT_SCENE});
    EXPECT_EQ(pres_CurrentBullet(p), nullptr);
    // A table chart made current clears the bullet.
    pres_SetCurrentBullet(p, b);
    SceneChart* table = pres_ChartNew(CHART_TABLE, 0);
    AddChartToSlide(p, table, s2, c, 0);
    // Adding the table may send events of its own; only those of the next call are to be compared.
    ev.Log().clear();
    pres_SetCurrentChart(p, table);
    // The scene stays the same and so sends no event. The bullet goes first, and its event names
    // the bullet that was current until now, not a null one.
    EXPECT_EQ(ev.Codes(), (std::vector<int>{PRES_EVT_CURRENT_BULLET, PRES_EVT_CURRENT_CHART}));
    EXPECT_EQ(ev.Log()[0].subject, b);
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
}

TEST(PresModel, ChartUndoPutsTheChartBackAfterItsNeighbour) {
    Presentation* p = WithScenes(1);
    Scene* s = pres_FirstScene(p);
    SceneChart* a = pres_ChartNew(CHART_BULLETS, 0);
    SceneChart* b = pres_ChartNew(CHART_BULLETS, 0);
    SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, a, s, nullptr, 0);
    AddChartToSlide(p, b, s, a, 0);
    AddChartToSlide(p, c, s, b, 0);
    // The last argument records the removal in the journal; closing the group turns it into one
    // step that can be undone.
    RemoveChart(p, b, s, 1);
    undo_close_group(p->journal, nullptr);
    EXPECT_EQ(s->charts->count, 2);
    undo_undo(p->journal);
    ASSERT_EQ(s->charts->count, 3);
    // The list counts from 0, so index 1 is the middle place: the chart came back after a and
    // before c, not at the end.
    EXPECT_EQ(ll2_nth(s->charts, 1)->data, b);
    // The redo takes the chart out of the scene again, which leaves it with the journal when the
    // presentation is destroyed.
    undo_redo(p->journal);
    EXPECT_EQ(s->charts->count, 2);
    pres_Destroy(p);                                   // frees the removed chart once
}

TEST(PresModel, FreeingAnEntryOfAChartInsertedAgainKeepsIt) {
    Presentation* p = WithScenes(1);
    Scene* s = pres_FirstScene(p);
    SceneChart* a = pres_ChartNew(CHART_BULLETS, 1);
    AddChartToSlide(p, a, s, nullptr, 0);
    RemoveChart(p, a, s, 1);
    undo_close_group(p->journal, nullptr);
    // The journal entry of the removal still names this chart, while the scene now holds it again.
    // Clearing the journal must notice that and leave the chart alone, or the scene would keep a
    // freed one.
    AddChartToSlide(p, a, s, nullptr, 0);             // held again
    undo_clear(p->journal);                           // frees the entry, not the chart
    EXPECT_EQ(s->charts->count, 1);
    EXPECT_EQ(pres_SceneFirstChart(s), a);
    pres_Destroy(p);
}

TEST(PresModel, BulletIntoATableDoesNothing) {
    Presentation* p = WithScenes(1);
    SceneChart* t = pres_ChartNew(CHART_TABLE, 0);
    Bullet* b = pres_BulletNew(0);
    pres_InsertBullet(p, b, t, nullptr, 1);
    // Even with undo asked for, a refused insertion records nothing. The bullet was not taken over
    // either, so the test frees it itself.
    EXPECT_EQ(p->journal->total, 0);
    pres_BulletDestroy(b);
    pres_ChartDestroy(t);
    pres_Destroy(p);
}

TEST(PresModel, SceneReferences) {
    Presentation* p = WithScenes(5);
    pres_SceneByNumber(p, 2)->label = glx_StringFromNative("intro");
    p->style->sheet->scene_master->label = glx_StringFromNative("master");
    // Number and id are both 3 here, so the references "3" and "000003" find the same scene by
    // either reading.
    pres_SceneByNumber(p, 3)->id = 3;
    Scene* start = pres_SceneByNumber(p, 4);
    struct Case { const char* ref; int number; };        // 0: null, -1: scene master
    // The scene given as start is 4 of 5. "$-1" is the last less one, 4; "intro+2" is 2 + 2 = 4;
    // an unknown label counts from the first scene, so "nolabel+1" is 2 and "2x" is 1. An offset
    // with stray letters or one past the end gives null, and an empty reference gives the start.
    const Case cases[] = {
        {"$-1", 4}, {"^+1", 2}, {".+0", 4}, {"intro", 2}, {"intro+2", 4}, {"nolabel+1", 2},
        {"3", 3}, {"000003", 3}, {"2x", 1}, {"^+x", 0}, {"^+1x", 0}, {"", 4}, {"master", -1},
        {"$+1", 0}, {"$", 5},
    };
    for (const Case& c : cases) {
        GlxChar* r = glx_StringFromNative(c.ref);
        Scene* s = pres_SceneRef(p, start, r);
        glx_StringFree(r);
        if (c.number == 0) EXPECT_EQ(s, nullptr) << c.ref;
        else if (c.number == -1) EXPECT_EQ(s, p->style->sheet->scene_master) << c.ref;
        else EXPECT_EQ(s, pres_SceneByNumber(p, c.number)) << c.ref;
    }
    pres_Destroy(p);
}

TEST(PresModel, ApplyStyleKeepsThePaletteRecord) {
    Presentation* p = pres_New();
    // Colours name their palette by pointer, so a change of style has to keep this record and put
    // the new name and colours into it; a new record would leave those pointers behind.
    Palette* before = p->style->sheet->palette;
    Style* s = static_cast<Style*>(glx_MemAllocZeroed(sizeof(Style)));
    s->sheet = pres_StyleSheetDefault();
    pres_ColorSetRGB(&s->sheet->palette->scheme[0], 1, 2, 3);
    s->sheet->palette->name = glx_StringFromNative("Night");
    s->sheet->page->width = 612;
    s->sheet->page->height = 792;
    pres_ApplyStyle(s, p);
    EXPECT_EQ(p->style, s);
    EXPECT_EQ(p->style->sheet->palette, before);
    EXPECT_EQ(before->scheme[0].c.bytes[1], 1);
    EXPECT_EQ(glx_StringToStd(before->name), "Night");
    // The page of the presentation follows the page of the new sheet.
    EXPECT_EQ(p->page.width, 612);
    pres_ApplyStyle(p->style, p);                     // its own style again: nothing freed
    EXPECT_EQ(p->style, s);
    pres_Destroy(p);
}

// A style's end frees its masters with their charts; a lookup made while
// they go (a chart's end asking which scene holds a chart, as the views
// and the drawing's objects ask) finds no master half freed.  The sheet
// still named the scene master freed before the title master, and its
// chart list freed before its drawing.
Presentation* g_looking = nullptr;
// Counts the lookups made by the handler. This and the presentation it searches are globals
// because the handler is a lambda without captures.
int g_looked = 0;

TEST(PresModel, ChartsFreedWithAStylesMastersLeaveNoMasterToFind) {
    Presentation* p = pres_New();
    auto own_style = [] {
        Style* s = static_cast<Style*>(glx_MemAllocZeroed(sizeof(Style)));
        s->sheet = pres_StyleSheetDefault();
        return s;
    };
    // The first style is put in place only to be thrown away: the second pres_ApplyStyle below
    // frees it together with the masters filled in between.
    pres_ApplyStyle(own_style(), p);
    StyleSheet* sheet = p->style->sheet;
    ASSERT_TRUE(sheet->scene_master && sheet->title_master);
    for (Scene* m : {sheet->scene_master, sheet->title_master})
        for (int i = 0; i < 2; i++) {
            SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
            ASSERT_NE(c, nullptr);
            ASSERT_NE(ll2_append(m->charts, c), nullptr);
        }
    EventHandler h{};
    h.category = PRES_EVT_CATEGORY;
    // With a code set, the handler hears only of charts about to be freed.
    h.code = PRES_EVT_CHART_DESTROYING;
    g_looking = p;
    g_looked = 0;
    evt_register(&h, 1, [](EventRecord* e) {
        // The result does not matter; the lookup itself is the test, as it goes through the scenes
        // and masters while they are being freed.
        pres_SceneOfChart(g_looking, static_cast<SceneChart*>(e->subject));
        g_looked++;
        return 1;
    });
    pres_ApplyStyle(own_style(), p);
    // Unregistered before the presentation goes, so that no lookup runs on a presentation that is
    // itself being destroyed.
    evt_unregister(&h, 1);
    // Two masters with two charts each: every one of the four must have been announced.
    EXPECT_EQ(g_looked, 4);
    pres_Destroy(p);
}

// A closed style's palette record is kept until shut-down for the colours
// that still name it; the shut-down steps registered after it (the
// default style's end, which the text windows hear of and refresh their
// colours from) must still read it: it goes after all of them.
TEST(PresModelDeathTest, ARetiredPaletteOutlivesEveryOtherShutDownStep) {
    // The statement runs in a child process, which exit_run ends with code 0. The palette is
    // retired before the reading step is registered, so the expected output appears only if the
    // palette is still there when that later step runs. The colour is static because the step is a
    // lambda without captures.
    EXPECT_EXIT(
        {
            exit_set_plugin_hooks(nullptr, nullptr);
            auto* pal = static_cast<Palette*>(glx_MemTryAllocZeroed(sizeof(Palette)));
            pres_ColorSetRGB(&pal->scheme[0], 10, 20, 30);
            pres_PaletteRetire(pal);
            static ColorValue named{};
            named.kind = CLR_INDEX;
            named.c.palette = pal;
            named.index = 0;
            exit_register(
                [](void*) {
                    // The line is printed only when the colour can be resolved, so a failed lookup
                    // shows up as missing output.
                    int r = 0, g = 0, b = 0;
                    if (pres_ColorToRGB(&named, &r, &g, &b) == 0) fprintf(stderr, "read %d %d %d\n", r, g, b);
                },
                nullptr);
            exit_run(0);
        },
        ::testing::ExitedWithCode(0), "read 10 20 30");
}

TEST(PresModel, ThumbnailSizeRule) {
    struct Case { float w, h; int tw, th; };
    // The longer side becomes 150 and the other follows in proportion, cut to a whole number: 150
    // * 612 / 792 = 115.9, which gives 115.
    const Case cases[] = {{792, 612, 150, 115}, {612, 792, 115, 150}, {500, 500, 150, 150}};
    for (const Case& c : cases) {
        PageLayout page{c.w, c.h, 0, 0, 0, 0};
        int w = 0, h = 0;
        pres_ThumbnailSize(&page, &w, &h);
        EXPECT_EQ(w, c.tw);
        EXPECT_EQ(h, c.th);
    }
}

TEST(PresModel, MasterChartsAtMostFour) {
    PresDrawingHooks h{};
    // Stands in for the drawing layer. It accepts only a place with positive position and size, so
    // a chart laid out badly makes the additions below fail.
    h.master_chart_place = [](Scene*, SceneChart*, float x, float y, float w, float hh) {
        return x > 0 && y > 0 && w > 0 && hh > 0 ? 0 : -1;
    };
    pres_SetDrawingHooks(&h);
    Presentation* p = pres_New();
    for (int i = 0; i < 4; i++) EXPECT_TRUE(pres_MasterChartAdd(p)) << i;
    EXPECT_EQ(pres_MasterChartAdd(p), nullptr);
    Scene* sm = p->style->sheet->scene_master;
    ASSERT_EQ(sm->charts->count, 4);
    auto* last = static_cast<SceneChart*>(sm->charts->tail->data);
    EXPECT_EQ(last->kind, CHART_GRAPH_ONLY);
    EXPECT_EQ(std::u16string(txt_GetChars(last->title, 0, 7), 7), u"CHART 4");
    // Part 25 is the chart list of the title master; the condition lets the check hold for a style
    // without that master too.
    EXPECT_EQ(pres_StylePart(p->style, 25), nullptr == p->style->sheet->title_master ? nullptr
                                                                                      : p->style->sheet->title_master->charts);
    EXPECT_EQ(pres_StylePart(p->style, 9), nullptr);      // no drawing, no placeholder object
    pres_SetDrawingHooks(nullptr);
    pres_Destroy(p);

    // A chart the drawing layer cannot place is not kept.
    h.master_chart_place = [](Scene*, SceneChart*, float, float, float, float) { return -1; };
    pres_SetDrawingHooks(&h);
    p = pres_New();
    sm = p->style->sheet->scene_master;
    // Cleared so that the check below shows that a refused chart does not mark the presentation as
    // changed.
    p->modified = 0;
    EXPECT_EQ(pres_MasterChartAdd(p), nullptr);
    // Both no list and an empty list are fine; what counts is that the refused chart is in
    // neither.
    EXPECT_TRUE(!sm->charts || sm->charts->count == 0);
    EXPECT_EQ(p->modified, 0);
    pres_SetDrawingHooks(nullptr);
    pres_Destroy(p);
}

// Insertions anywhere (also past the end, which puts the scene first) and
// removals, against a plain vector of the scenes: order, numbers, lookups
// by number and the scene each insertion announces as its predecessor.
TEST(PresModel, SceneListAgainstAModel) {
    ModelEvents ev;
    Presentation* p = pres_New();
    std::vector<Scene*> model;
    // A fixed seed makes each run take the same 600 steps, so a failure can be repeated from its
    // step number.
    uint64_t x = 15;
    // Gives a number from 0 to n - 1, drawn from the upper bits of the generator. n must be above
    // 0, as it is used as a divisor.
    auto below = [&](int n) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return int((x >> 33) % uint64_t(n));
    };
    for (int step = 0; step < 600; step++) {
        SCOPED_TRACE(step);
        int count = int(model.size());
        // About one step in three removes a scene; an empty presentation always gets an insertion.
        if (count > 0 && below(3) == 0) {
            int at = below(count);
            Scene* s = model[size_t(at)];
            RemoveSlide(s, p, 0);
            pres_SceneDestroy(s);
            model.erase(model.begin() + at);
        } else {
            int position = 1 + below(count + 2);      // count + 2 lies past the end
            Scene* s = pres_SceneNew(nullptr, 0);
            ModelEvents::Log().clear();
            pres_InsertScene(s, p, position, 0);
            // With 3 scenes, position 4 appends at index 3, while position 5 is past the end and
            // becomes index 0.
            size_t at = position <= count + 1 ? size_t(position - 1) : 0;
            model.insert(model.begin() + long(at), s);
            // Looked up after the insertion into the vector, so index at - 1 is the scene in front
            // of the new one; at the head there is none and null is expected.
            Scene* before = at > 0 ? model[at - 1] : nullptr;
            bool announced = false;
            for (auto& e : ModelEvents::Log())
                if (e.code == PRES_EVT_SCENE_INSERTED) {
                    EXPECT_EQ(e.subject, before);
                    announced = true;
                }
            EXPECT_TRUE(announced);
        }
        // The counts must agree before the walk, which would otherwise index the vector past its
        // end.
        ASSERT_EQ(p->scenes->count, int32_t(model.size()));
        int k = 0;
        for (Ll2Node* n = p->scenes->head; n; n = n->next, k++) {
            ASSERT_EQ(n->data, model[size_t(k)]);
            // Numbers are positions counted from 1 and have to be renewed after each change in the
            // middle of the list.
            ASSERT_EQ(model[size_t(k)]->number, k + 1);
        }
        EXPECT_EQ(pres_SceneCount(p), int32_t(model.size()));
        // Looks up three scenes at random; an empty model is left out because below cannot draw
        // from nothing.
        for (int i = 0; i < 3 && !model.empty(); i++) {
            int want = 1 + below(int(model.size()));
            EXPECT_EQ(pres_SceneByNumber(p, want), model[size_t(want - 1)]);
        }
        EXPECT_EQ(pres_SceneByNumber(p, int32_t(model.size()) + 1), nullptr);
    }
    pres_Destroy(p);
}
