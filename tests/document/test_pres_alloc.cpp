// test_pres_alloc.cpp - the model's main roads under failed allocations.
//
// Each road is run with its first, second, third... allocation failing in
// turn, until it runs through: every failed run must raise nothing, report
// the failure (null or a status), leave nothing behind (the leak checker
// watches) and leave the model as it was (a fingerprint of what the road
// may touch is compared); the run that outlasts the road succeeds, and a
// presentation read that way writes back the bytes it was read from.
#include "doc_test_util.h"
#include "document/clip.h"
#include "document/ft_import.h"
#include "document/ft_open.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "document/pres_try.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
void LeakCheckOff() { __lsan_disable(); }
void LeakCheckOn() { __lsan_enable(); }
#else
void LeakCheckOff() {}
void LeakCheckOn() {}
#endif

// One road: `run` returns 0 with what it made in *made, or a failure;
// `drop` frees what a successful run made; `state` fingerprints what a
// failed run must not change.  `raising` names a road that still passes
// through raising calls of other layers (caught at its boundary); on every
// other road no failed allocation may end in a raise.  `absorbs` names a
// road with a fallback for a failed allocation (the file writer's buffer:
// the stream then writes to the file itself), which may then succeed; what
// it made is checked by `drop` like any other success.
struct Road {
    const char* name;
    std::function<int(void** made)> run;
    std::function<void(void*)> drop;
    std::function<std::string()> state;
    bool raising = false;
    bool absorbs = false;
};

int Made(void* r, void** made) {
    *made = r;
    return r ? 0 : -1;
}

std::string ListState(Ll2List* list) {
    std::string out = std::to_string(list ? list->count : -1);
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        out += ":" + std::to_string(e->kind) + "@" + std::to_string(reinterpret_cast<uintptr_t>(e->item));
    }
    return out;
}

std::string ModelState() {
    Ll2List* open = pres_OpenList();
    return std::to_string(open ? open->count : -1) + "/" +
           std::to_string(reinterpret_cast<uintptr_t>(pres_Current()));
}

int FreeEntry(void* d, void*) {
    clip_SelEntryFree(static_cast<SelEntry*>(d));
    return 0;
}

// Frees a selection read back from a transfer file with its items.
void DropSelection(void* item) {
    auto* list = static_cast<Ll2List*>(item);
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        if (e->kind == SEL_SCENE) pres_SceneDestroy(static_cast<Scene*>(e->item));
        else if (e->kind == SEL_CHART) pres_ChartDestroy(static_cast<SceneChart*>(e->item));
        else if (e->kind == SEL_BULLET) pres_BulletDestroy(static_cast<Bullet*>(e->item));
    }
    ll2_destroy(list, FreeEntry, nullptr);
}

// One run of a road with its k-th allocation failing; true when the
// failure came inside the road.  *raised tells whether a raising call of
// the kit (its strings, paths and colours) failed and the road caught it
// at its boundary.
bool RunFailing(const Road& road, long k, bool* raised) {
    std::string before = road.state();
    long raises = pres_TryStepRaises();
    glx_MemFailAfter(k);
    void* made = nullptr;
    int st = 0;
    EXPECT_TRUE(glx_Guard([&] { st = road.run(&made); }));
    bool failed_inside = glx_MemFailPending() == 0;
    glx_MemFailAfter(0);
    *raised = pres_TryStepRaises() != raises;
    if (failed_inside && !(road.absorbs && st == 0)) {
        EXPECT_NE(st, 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(road.state(), before);
    } else {
        EXPECT_EQ(st, 0);
    }
    if (made) road.drop(made);
    return failed_inside;
}

// Every k until the road runs through.  A first run, kept from the leak
// checker, tells where the k-th allocation falls; where it falls in our own
// non-raising calls and in the text engine's (which report by null or a
// status) the run is repeated under the leak checker.  A failure inside a
// raising call of another layer is caught cleanly, but what that call
// leaves behind is that layer's own; only the roads marked raising may
// meet one, so every run of the others is repeated under the leak checker.
void Sweep(const Road& road) {
    SCOPED_TRACE(road.name);
    bool built = false;
    for (long k = 1; k <= 5000 && !built; k++) {
        SCOPED_TRACE(k);
        bool raised = false;
        LeakCheckOff();
        bool failed_inside = RunFailing(road, k, &raised);
        LeakCheckOn();
        if (!road.raising) {
            EXPECT_FALSE(raised) << "a raising call failed on a road that must report by status";
        }
        if (!raised) failed_inside = RunFailing(road, k, &raised);
        built = !failed_inside;
    }
    EXPECT_TRUE(built);
}

TEST(PresAllocFailure, EveryRoadFailsCleanlyThenSucceeds) {
    pres_ModelInit();
    Presentation* p = BuildPresentation();
    ASSERT_TRUE(p);
    pres_SetCurrent(p);
    FILE* file = WriteToTemp(p);
    ASSERT_TRUE(file);
    FILE* style_file = std::tmpfile();
    ASSERT_TRUE(style_file);
    ASSERT_EQ(pres_StyleFileWrite(style_file, p->style), 0);
    Scene* scene = pres_SceneByNumber(p, 2);
    ASSERT_TRUE(scene);
    SceneChart* chart = pres_SceneFirstChart(scene);
    ASSERT_TRUE(chart);
    Ll2List* sel = ll2_create();
    ASSERT_TRUE(sel);
    ASSERT_EQ(clip_SelAddScene(pres_FirstScene(p), p, sel), 0);
    SceneChart marks{};
    marks.kind = CHART_BULLETS;
    marks.body = pres_DefaultGlyphTable()->glyphs;
    SceneChart copy{};
    auto model = [] { return ModelState(); };
    // A web layer that answers every URL the same way.
    const FtWebHooks web = {
        .url_info = [](const GlxChar*, GlxChar** type, long* size, GlxChar** address) {
            *type = glx_StringTryFromNative("text/html");
            *size = 4321;
            *address = glx_StringTryFromNative("http://sweep.example/deck/");
            if (*type && *address) return 1;
            glx_StringFree(*type);   // no memory for the answer: none
            glx_StringFree(*address);
            *type = *address = nullptr;
            return 0;
        },
        .fetch = nullptr,
        .hand_on = nullptr,
        .tell_failure = nullptr,
    };
    ft_SetWebHooks(&web);
    auto selection = [&] { return ListState(sel); };
    const Road roads[] = {
        // The untitled path goes through the kit's paths, which raise.
        {"new presentation", [](void** m) { return Made(pres_New(), m); },
         [](void* x) { pres_Destroy(static_cast<Presentation*>(x)); }, model, true},
        {"style sheet default", [](void** m) { return Made(pres_StyleSheetDefault(), m); },
         [](void* x) { pres_StyleSheetFree(static_cast<StyleSheet*>(x)); }, model},
        {"new scene from the master", [&](void** m) { return Made(pres_SceneNew(p, 0), m); },
         [](void* x) { pres_SceneDestroy(static_cast<Scene*>(x)); },
         [&] { return std::to_string(pres_SceneCount(p)); }},
        {"new bullet chart", [](void** m) { return Made(pres_ChartNew(CHART_BULLETS, 1), m); },
         [](void* x) { pres_ChartDestroy(static_cast<SceneChart*>(x)); }, model},
        {"new graph chart", [](void** m) { return Made(pres_ChartNew(CHART_GRAPH_ONLY, 0), m); },
         [](void* x) { pres_ChartDestroy(static_cast<SceneChart*>(x)); }, model},
        {"new bullet", [](void** m) { return Made(pres_BulletNew(2), m); },
         [](void* x) { pres_BulletDestroy(static_cast<Bullet*>(x)); }, model},
        // Insertions: the item's texts take the sheet's colours and its list
        // takes it, or the presentation stays as it was and the item is
        // the caller's to free.
        {"insert a new scene",
         [&](void** m) {
             Scene* s = pres_SceneNew(p, 0);
             int st = s ? pres_InsertScene(s, p, 2, 0) : -1;
             if (st != 0) pres_SceneDestroy(s);
             *m = st == 0 ? s : nullptr;
             return st;
         },
         [&](void* x) {
             auto* s = static_cast<Scene*>(x);
             EXPECT_EQ(pres_RemoveSceneAt(s->number, p), s);
             pres_SceneDestroy(s);
         },
         [&] { return std::to_string(pres_SceneCount(p)) + "/" + std::to_string(p->next_scene_id); }},
        {"add a new chart to a scene",
         [&](void** m) {
             SceneChart* c = pres_ChartNew(CHART_GRAPH_ONLY, 0);
             int st = c ? AddChartToSlide(p, c, scene, nullptr, 0) : -1;
             if (st != 1) pres_ChartDestroy(c);
             *m = st == 1 ? c : nullptr;
             return st == 1 ? 0 : -1;
         },
         [&](void* x) {
             RemoveChart(p, static_cast<SceneChart*>(x), scene, 0);
             pres_ChartDestroy(static_cast<SceneChart*>(x));
         },
         [&] { return std::to_string(scene->charts->count); }},
        {"insert a new bullet",
         [&](void** m) {
             Bullet* b = pres_BulletNew(1);
             int st = b ? pres_InsertBullet(p, b, chart, nullptr, 0) : -1;
             if (st != 0) pres_BulletDestroy(b);
             *m = st == 0 ? b : nullptr;
             return st;
         },
         [&](void* x) {
             RemoveBullet(p, static_cast<Bullet*>(x), chart, 0);
             pres_BulletDestroy(static_cast<Bullet*>(x));
         },
         [&] { return std::to_string(static_cast<Ll2List*>(chart->content)->count); }},
        // Selecting a chart after its scene's sibling: the entry joins the
        // list or the list stays as it was.
        {"select a chart", [&](void**) { return clip_SelAddChart(chart, p, sel); },
         [](void*) {}, selection},
        {"copy the selection", [&](void**) { return clip_WriteClipboard(sel, CLIP_SELECTION); },
         [](void*) {}, selection},
        {"paste the selection",
         [&](void** m) {
             int32_t kind = -1;
             int st = clip_ReadClipboard(m, &kind, p);
             return st ? st : (kind == CLIP_SELECTION && *m ? 0 : -1);
         },
         DropSelection, [&] { return std::to_string(pres_SceneCount(p)) + selection(); }},
        {"copy the bullet marks",
         [&](void** m) {
             int st = OutlinerCopyGlyphArray(&marks, &copy);
             *m = copy.body;
             copy.body = nullptr;
             return st;
         },
         [](void* x) { pres_GlyphArrayFree(static_cast<BulletGlyph**>(x)); },
         [&] { return std::to_string(reinterpret_cast<uintptr_t>(copy.body)); }},
        {"copy a scene",
         [&](void** m) {
             Scene* c = nullptr;
             int st = pres_SceneCopyInto(p, scene, &c);
             *m = c;
             return st;
         },
         [&](void* x) {
             auto* c = static_cast<Scene*>(x);
             EXPECT_EQ(TextOf(c->title), TextOf(scene->title));
             pres_SceneDestroy(c);
         },
         [&] { return model() + "/" + std::to_string(pres_SceneCount(p)); }},
        {"fill a template",
         [](void** m) {
             const GlxChar* args[2] = {u"3", u"seven"};
             return Made(pres_FillTemplate(u"Slide %d of %s (100%%)", args, 2), m);
         },
         [](void* x) {
             EXPECT_EQ(std::u16string(static_cast<GlxChar*>(x)), u"Slide 3 of seven (100%)");
             glx_StringFree(static_cast<GlxChar*>(x));
         },
         model},
        {"write a presentation file",
         [&](void** m) {
             FILE* f = std::tmpfile();
             int st = f ? pres_WriteFile(f, p, nullptr) : -1;
             if (st != 0 && f) std::fclose(f);
             *m = st == 0 ? f : nullptr;
             return st;
         },
         [&](void* x) {
             // What is written under any failure before is the very file.
             auto* f = static_cast<FILE*>(x);
             std::rewind(f);
             EXPECT_EQ(FileBytes(f), FileBytes(file));
             std::fclose(f);
         },
         model, false, true},
        {"read a style file",
         [&](void** m) {
             std::rewind(style_file);
             return Made(pres_StyleFileRead(style_file), m);
         },
         [](void* x) { pres_StyleFree(static_cast<Style*>(x)); }, model},
        {"decode imported Shift-JIS text",
         [](void** m) {
             const unsigned char sjis[] = {'a', 0x82, 0xA0, 'b'};
             return Made(ft_DecodeImportText(sjis, sizeof sjis, FT_ENC_SJIS), m);
         },
         [](void* x) {
             EXPECT_EQ(std::u16string(static_cast<GlxChar*>(x)), u"a\u3042b");
             glx_StringFree(static_cast<GlxChar*>(x));
         },
         model},
        {"answer about a URL",
         [](void** m) {
             GlxChar *type = nullptr, *address = nullptr;
             long size = 0;
             int st = ft_UrlInfo(u"http://sweep.example/deck", &type, &size, &address);
             if (st != 1) {
                 *m = type ? type : address;   // a failure gives neither text
                 return st ? st : -1;          // 0: no answer
             }
             EXPECT_EQ(std::u16string(address), u"http://sweep.example/deck/");
             EXPECT_EQ(size, 4321);
             glx_StringFree(address);
             *m = type;
             return 0;
         },
         [](void* x) {
             EXPECT_EQ(std::u16string(static_cast<GlxChar*>(x)), u"text/html");
             glx_StringFree(static_cast<GlxChar*>(x));
         },
         model},
        {"read a presentation file",
         [&](void** m) {
             std::rewind(file);
             return Made(pres_ReadFile(file, nullptr), m);
         },
         [&](void* x) {
             // What was read writes back the very bytes it came from.
             auto* q = static_cast<Presentation*>(x);
             FILE* again = WriteToTemp(q);
             EXPECT_EQ(FileBytes(again), FileBytes(file));
             std::fclose(again);
             pres_Destroy(q);
             pres_SetCurrent(p);
         },
         model},
    };
    for (const Road& road : roads) Sweep(road);

    // Describing a file for the dialogs: each kind of file (the probes and
    // the fall-back) gives its description or nothing; what it gives is
    // what it gives with memory.
    std::vector<unsigned char> sound = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 0, 100, 0, 0, 0, 3,
                                        0, 0, 0xAC, 0x44, 0, 0, 0, 2};
    const std::vector<unsigned char> kinds[] = {
        FileBytes(file),
        sound,
        {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'},
        {'h', 'e', 'l', 'l', 'o', '\n'},
        {0, 1, 2, 3, 0, 0xFF},
    };
    for (const auto& bytes : kinds) {
        SCOPED_TRACE(bytes.size());
        FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::rewind(f);
        GlxChar *d0 = nullptr, *t0 = nullptr;
        ASSERT_EQ(ft_DescribeFile(f, nullptr, &d0, &t0), 1);
        const std::u16string description(d0), title(t0);
        glx_StringFree(d0);
        glx_StringFree(t0);
        Road describe{"describe a file",
                      [&](void** m) {
                          GlxChar *d = nullptr, *t = nullptr;
                          int st = ft_DescribeFile(f, nullptr, &d, &t);
                          if (st != 1) {
                              *m = d;   // a failure gives neither text
                              return st;
                          }
                          EXPECT_EQ(std::u16string(t), title);
                          glx_StringFree(t);
                          *m = d;
                          return 0;
                      },
                      [&](void* x) {
                          EXPECT_EQ(std::u16string(static_cast<GlxChar*>(x)), description);
                          glx_StringFree(static_cast<GlxChar*>(x));
                      },
                      [&] { return model() + "/" + std::to_string(std::ftell(f)); }};
        Sweep(describe);
        std::fclose(f);
    }
    ft_SetWebHooks(nullptr);
    std::fclose(style_file);
    std::fclose(file);
    ll2_destroy(sel, FreeEntry, nullptr);
    pres_Destroy(p);
}

// A selection entry that cannot be made leaves the selection as it was.
TEST(PresAllocFailure, SelectionKeepsItsEntries) {
    Presentation* p = BuildPresentation();
    ASSERT_TRUE(p);
    Ll2List* sel = ll2_create();
    ASSERT_TRUE(sel);
    glx_MemFailAfter(1);
    EXPECT_EQ(clip_SelAddScene(pres_FirstScene(p), p, sel), QXDR_ERR_NOMEM);
    glx_MemFailAfter(0);
    EXPECT_EQ(sel->count, 0);
    ll2_destroy(sel, FreeEntry, nullptr);
    pres_Destroy(p);
}

// Fills the process's list-node pool to its last node, so that the next
// node taken needs a new block; the filler's nodes go back to the pool.
Ll2List* FillNodePool() {
    Ll2List* filler = ll2_create();
    static int dummy;
    for (int i = 0; filler && i < 100000; i++) {
        glx_MemFailAfter(1);
        Ll2Node* n = ll2_append(filler, &dummy);
        glx_MemFailAfter(0);
        if (!n) break;
    }
    return filler;
}

// An insertion whose list cannot take a node (the pool full and no block
// to be had), or whose texts cannot take the sheet's colours, reports
// QXDR_ERR_NOMEM and leaves the presentation as it was; with memory the
// same item goes in.
TEST(PresAllocFailure, InsertionWithoutANodeKeepsThePresentation) {
    Presentation* p = BuildPresentation();
    ASSERT_TRUE(p);
    Scene* scene = pres_SceneByNumber(p, 2);
    SceneChart* chart = pres_SceneFirstChart(scene);
    ASSERT_TRUE(chart && chart->kind == CHART_BULLETS);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    Scene* s = pres_SceneNew(p, 0);
    SceneChart* c = pres_ChartNew(CHART_GRAPH_ONLY, 0);
    Bullet* b = pres_BulletNew(1);
    ASSERT_TRUE(s && c && b);
    struct Insertion {
        const char* name;
        std::function<int()> insert;   // 0 when the item went in
        std::function<bool()> held;
    };
    const Insertion insertions[] = {
        {"scene", [&] { return pres_InsertScene(s, p, 2, 1); }, [&] { return pres_SceneIsHeld(s, p) != 0; }},
        {"chart", [&] { return AddChartToSlide(p, c, scene, nullptr, 1) == 1 ? 0 : QXDR_ERR_NOMEM; },
         [&] { return pres_ChartIsHeld(c, p) != 0; }},
        {"bullet", [&] { return pres_InsertBullet(p, b, chart, nullptr, 1); },
         [&] { return pres_BulletIsHeld(b, p) != 0; }},
    };
    auto state = [&] {
        return std::to_string(pres_SceneCount(p)) + "/" + std::to_string(p->next_scene_id) + "/" +
               std::to_string(scene->charts->count) + "/" + std::to_string(bullets->count) + "/" +
               std::to_string(p->journal->total) + "/" + std::to_string(p->modified);
    };
    for (const Insertion& ins : insertions) {
        SCOPED_TRACE(ins.name);
        bool failed_once = false, inserted = false;
        for (long k = 1; k <= 100 && !inserted; k++) {
            SCOPED_TRACE(k);
            p->modified = p->changed = 0;
            Ll2List* filler = FillNodePool();
            ASSERT_TRUE(filler);
            std::string before = state();
            glx_MemFailAfter(k);
            int st = 0;
            EXPECT_TRUE(glx_Guard([&] { st = ins.insert(); }));
            bool failed_inside = glx_MemFailPending() == 0;
            glx_MemFailAfter(0);
            ll2_destroy(filler, nullptr, nullptr);
            if (failed_inside && st != 0) {
                failed_once = true;
                EXPECT_EQ(st, QXDR_ERR_NOMEM);
                EXPECT_FALSE(ins.held());
                EXPECT_EQ(state(), before);
            } else {
                // Only the undo entry may be missing (the insertion then
                // stands, not undoable).
                EXPECT_EQ(st, 0);
                inserted = true;
            }
        }
        EXPECT_TRUE(failed_once);
        EXPECT_TRUE(inserted);
        EXPECT_TRUE(ins.held());
    }
    pres_Destroy(p);
}

// Swapping a scene's title with a bullet's text swaps both or, when a
// text cannot grow to take the other's characters, changes neither.
TEST(PresAllocFailure, TitleAndBulletSwapBothOrNeither) {
    Presentation* p = BuildPresentation();
    ASSERT_TRUE(p);
    Scene* scene = pres_FirstScene(p);
    Bullet* bullet = pres_BulletNew(0);
    ASSERT_TRUE(scene && bullet);
    SetText(bullet->text, std::string(300, 'w').c_str());
    ModelUndoEntry e{};
    e.pres = p;
    e.scene = scene;
    e.bullet = bullet;
    const std::u16string title = TextOf(scene->title), text = TextOf(bullet->text);
    bool kept = false, through = false;
    for (long k = 1; k <= 50 && !through; k++) {
        SCOPED_TRACE(k);
        glx_MemFailAfter(k);
        pres_SwapTitleAndBulletText(&e);
        through = glx_MemFailPending() != 0;
        glx_MemFailAfter(0);
        if (!through) {
            kept = true;
            EXPECT_EQ(TextOf(scene->title), title);
            EXPECT_EQ(TextOf(bullet->text), text);
        }
    }
    // The swap exchanges the two texts' characters whole or not at all: a
    // failure leaves both as they were, and with enough memory it goes
    // through.
    (void)kept;
    ASSERT_TRUE(through);
    EXPECT_EQ(TextOf(scene->title), text);
    EXPECT_EQ(TextOf(bullet->text), title);
    pres_BulletDestroy(bullet);
    pres_Destroy(p);
}

// A removal whose undo entry cannot be made (k = 1) or cannot join the
// journal (k = 2, the journal's first growth) leaves its item in place.
TEST(PresAllocFailure, RemovalWithoutUndoRoomKeepsTheItem) {
    Presentation* p = BuildPresentation();
    ASSERT_TRUE(p);
    Scene* scene = pres_SceneByNumber(p, 2);
    SceneChart* chart = pres_SceneFirstChart(scene);
    ASSERT_TRUE(chart && chart->kind == CHART_BULLETS);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    Bullet* bullet = static_cast<Bullet*>(bullets->head->data);
    struct Removal {
        const char* name;
        std::function<void()> remove;
        std::function<bool()> still_there;
    };
    const Removal removals[] = {
        {"scene", [&] { RemoveSlide(scene, p, 1); }, [&] { return pres_SceneIsHeld(scene, p) != 0; }},
        {"chart", [&] { RemoveChart(p, chart, scene, 1); }, [&] { return pres_ChartIsHeld(chart, p) != 0; }},
        {"bullet", [&] { RemoveBullet(p, bullet, chart, 1); }, [&] { return pres_BulletIsHeld(bullet, p) != 0; }},
    };
    for (const Removal& r : removals) {
        for (long k = 1; k <= 2; k++) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(k));
            glx_MemFailAfter(k);
            r.remove();
            bool failed_inside = glx_MemFailPending() == 0;
            glx_MemFailAfter(0);
            EXPECT_TRUE(failed_inside);
            EXPECT_TRUE(r.still_there());
            EXPECT_EQ(p->journal->total, 0);
        }
    }
    // With memory, the removal is made and undone.
    RemoveSlide(scene, p, 1);
    EXPECT_FALSE(pres_SceneIsHeld(scene, p));
    undo_close_group(p->journal, nullptr);
    undo_undo(p->journal);
    EXPECT_TRUE(pres_SceneIsHeld(scene, p));
    pres_Destroy(p);
}

}  // namespace
