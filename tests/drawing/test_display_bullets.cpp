// Bullet charts and texts edited in a window: keys, views, selection and
// repaints.
#include "test_display_helpers.h"

// ---- bullet charts and texts edited in a window ------------------------------------------

namespace {

// A presentation whose current chart is a bullet chart shown by an object.
struct BulletScene {
    Presentation* p = pres_New();
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 0);
    DrawObject* o = nullptr;
    explicit BulletScene(std::initializer_list<const char*> texts) {
        Scene* s = pres_SceneNew(nullptr, 0);
        pres_InsertScene(s, p, 1, 0);
        AddChartToSlide(p, chart, s, nullptr, 0);
        Bullet* after = nullptr;
        for (const char* t : texts) {
            Bullet* b = pres_BulletNew(0);
            std::u16string u = glx_StringFromStd(t);
            if (*t) txt_InsertString(b->text, 0, u.c_str(), 0, 2);
            pres_InsertBullet(p, b, chart, after, 0);
            after = b;
        }
        float origin[2] = {20, 20};
        o = ob_bch_New(chart, origin, poly({20, 20, 220, 20, 220, 220, 20, 220}, true), nullptr, nullptr);
        ob_ChartRetain(chart);      // the presentation holds the chart as well
        chart->object = o;
        pres_OpenListAdd(p);
        pres_SetCurrent(p);
        pres_SetCurrentScene(p, s);
        pres_SetCurrentChart(p, chart);
    }
    ~BulletScene() {
        chart->object = nullptr;
        ob_Destroy(o);
        pres_OpenListRemove(p);
        if (pres_Current() == p) pres_SetCurrent(nullptr);
        pres_Destroy(p);
    }
    Ll2List* bullets() const { return static_cast<Ll2List*>(chart->content); }
    Bullet* bullet(int i) const {
        Ll2Node* n = bullets()->head;
        while (i-- > 0) n = n->next;
        return static_cast<Bullet*>(n->data);
    }
};

std::vector<TextView*> views_of(DrawObject* o) {
    std::vector<TextView*> out;
    Ll2List* views = ob_bch_Views(o);
    for (Ll2Node* n = views ? views->head : nullptr; n; n = n->next) out.push_back(static_cast<TextView*>(n->data));
    return out;
}

GlxInputEvent key(int code, int modifiers) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    e.modifiers = modifiers;
    return e;
}

}  // namespace

TEST(Kinds, BulletKeysReLevelAndRemoveBulletsOfTheCurrentChart) {
    init();
    Screen screen(300, 300);
    struct Case {
        int start_level, key, modifiers;
        int level;                // expected afterwards
    } cases[] = {
        {0, GLX_KEY_TAB, 0, 1},
        {11, GLX_KEY_TAB, 0, 11},               // the deepest level stays
        {5, GLX_KEY_TAB, GLX_MOD_SHIFT, 4},
        {0, GLX_KEY_TAB, GLX_MOD_SHIFT, 0},     // the top level stays
    };
    for (const Case& c : cases) {
        BulletScene s({"one", "two"});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[1]->input, ob_bch_ViewKeyHook);
        s.bullet(1)->level = c.start_level;
        GlxInputEvent e = key(c.key, c.modifiers);
        ob_bch_ViewKeyHook(v[1], &e);
        EXPECT_EQ(s.bullet(1)->level, c.level) << c.start_level << " " << c.modifiers;
        EXPECT_EQ(pres_CurrentBullet(s.p), s.bullet(1)) << "the keyed bullet becomes current";
        EXPECT_EQ(s.bullets()->count, 2);
    }
    {
        // Up on the first line and Down on the last go on into the
        // neighbouring bullet, under the caret's point.
        struct Move {
            int from, pos, key, to;
        } moves[] = {{1, 0, GLX_KEY_UP, 0}, {0, 0, GLX_KEY_DOWN, 1}, {0, 0, GLX_KEY_UP, -1}};
        for (const Move& m : moves) {
            BulletScene s({"alpha", "beta"});
            ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
            std::vector<TextView*> v = views_of(s.o);
            ASSERT_EQ(v.size(), 2u);
            txt_ViewSetCaret(v[size_t(m.from)], m.pos, 0);
            GlxInputEvent e = key(m.key, 0);
            ob_bch_ViewKeyHook(v[size_t(m.from)], &e);
            TextView* active = txt_ActiveView();
            if (m.to < 0) {
                EXPECT_EQ(active, v[0]) << "no bullet before the first: the caret stays";
            } else {
                EXPECT_EQ(active, v[size_t(m.to)]) << m.from << " " << m.key;
                EXPECT_EQ(active ? active->caret : -1, 0);
            }
            txt_ViewDeactivate(v[0]);
            txt_ViewDeactivate(v[1]);
        }
    }
    {
        // Return starts a new bullet of the same level after this one and
        // carries the caret into it; Shift+Return stays in the bullet.
        BulletScene s({"first", "last"});
        s.bullet(0)->level = 3;
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        txt_ViewSetCaret(v[0], 5, 0);
        GlxInputEvent shifted = key(GLX_KEY_RETURN, GLX_MOD_SHIFT);
        ob_bch_ViewKeyHook(v[0], &shifted);
        EXPECT_EQ(s.bullets()->count, 2);
        GlxInputEvent ret = key(GLX_KEY_RETURN, 0);
        ob_bch_ViewKeyHook(v[0], &ret);
        ASSERT_EQ(s.bullets()->count, 3);
        Bullet* nb = s.bullet(1);
        EXPECT_EQ(nb->level, 3);
        EXPECT_EQ(pres_CurrentBullet(s.p), nb);
        std::vector<TextView*> after = views_of(s.o);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[1]->text, nb->text);
        EXPECT_EQ(txt_ActiveView(), after[1]);
        EXPECT_EQ(undo_undo(s.p->journal), 0);
        EXPECT_EQ(s.bullets()->count, 2) << "the new bullet goes with one undo";
        for (TextView* t : views_of(s.o)) txt_ViewDeactivate(t);
        ob_bch_RelayoutViews(s.o, nullptr);
    }
    {
        // Backspace in an empty bullet removes it, undoably; never the only one.
        BulletScene s({"kept", ""});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        GlxInputEvent bs = key(GLX_KEY_BACKSPACE, 0);
        ob_bch_ViewKeyHook(v[1], &bs);
        EXPECT_EQ(s.bullets()->count, 1);
        EXPECT_EQ(ob_bch_RelayoutViews(s.o, nullptr), 0);
        EXPECT_EQ(views_of(s.o).size(), 1u) << "the removed bullet's view goes";
        EXPECT_EQ(undo_undo(s.p->journal), 0);
        EXPECT_EQ(s.bullets()->count, 2);
    }
    {
        BulletScene s({""});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 1u);
        GlxInputEvent bs = key(GLX_KEY_BACKSPACE, 0);
        ob_bch_ViewKeyHook(v[0], &bs);
        EXPECT_EQ(s.bullets()->count, 1);
        // A chart that is not current leaves the keys to the text.
        pres_SetCurrentChart(s.p, nullptr);
        GlxInputEvent tab = key(GLX_KEY_TAB, 0);
        ob_bch_ViewKeyHook(v[0], &tab);
        EXPECT_EQ(s.bullet(0)->level, 0);
    }
}

TEST(Kinds, EditedTextViewsAttachToTheWindowAndTakePresses) {
    init();
    Screen screen(300, 300);
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    GlxRect r = glx_RectMake(40, 40, 320, 320);
    GlxDialog* dialog = glx_DialogCreate(&r, "edit");
    GlxRect ar = glx_RectMake(7, 9, 300, 300);
    GlxDialogItem* item = glx_ItemCreate(cls, glx_InternTag("AREA"), &ar);
    glx_DialogAddItem(dialog, item);
    DrawDevice* win = dev_NewOnWindowItem(item, 300, 300, 0);
    ASSERT_NE(win, nullptr);
    // The views take the item itself (the text engine opens its port and
    // reads its colours), clipped to its area in its own coordinates.
    void* owner = item;

    BulletScene s({"first", "second", "third"});
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    ASSERT_EQ(ob_bch_AttachEditView(s.o, win), 0);
    for (TextView* v : views_of(s.o)) {
        EXPECT_EQ(v->window_item, owner);
        EXPECT_EQ(v->clip[0], 0);
        EXPECT_EQ(v->clip[1], 0);
        EXPECT_EQ(v->clip[2], 300);
    }
    ASSERT_EQ(ob_bch_BeginTextEdit(s.o), 0);
    for (TextView* v : views_of(s.o)) EXPECT_TRUE(v->flags & TV_CLIP);
    // A bullet added while attached and editing gets a view like the others.
    Bullet* b = pres_BulletNew(0);
    pres_InsertBullet(s.p, b, s.chart, s.bullet(2), 0);
    ASSERT_EQ(ob_bch_SyncViews(s.o), 0);
    std::vector<TextView*> v = views_of(s.o);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3]->window_item, owner);
    EXPECT_TRUE(v[3]->flags & TV_CLIP);
    EXPECT_TRUE(v[3]->flags & TV_BACKGROUND);
    // Presses: outside every view 1, inside one 0.
    GlxInputEvent press{};
    press.type = GLX_INPUT_BUTTON_DOWN;
    press.x = press.y = -1000;
    EXPECT_EQ(ob_bch_HandleEvent(s.o, &press), 1);
    // Drawn on another device (a thumbnail's) the views keep no transform
    // of it; drawn on their window item's device they take its transform.
    ASSERT_EQ(ob_Draw(s.o, 0), 0);
    EXPECT_EQ(v[0]->transform->a, 0);
    dev_SetCurrent(win);
    ASSERT_EQ(ob_Draw(s.o, 0), 0);
    dev_SetCurrent(screen.dev);
    auto find_inside = [&](GlxInputEvent* e) {
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 300; x += 3)
                if (ob_TextViewContains(v[0], float(x), float(y))) {
                    e->x = x;
                    e->y = y;
                    return true;
                }
        return false;
    };
    ASSERT_TRUE(find_inside(&press));
    EXPECT_EQ(ob_bch_HandleEvent(s.o, &press), 0);
    ASSERT_EQ(ob_bch_EndTextEdit(s.o), 0);
    // Without a window item the views draw into no window.
    ASSERT_EQ(ob_bch_AttachEditView(s.o, screen.dev), 0);
    for (TextView* t : views_of(s.o)) EXPECT_EQ(t->window_item, nullptr);

    // A text object takes the owning window and the item's rectangle too.
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("Doc");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {50, 50};
    DrawObject* d = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(d), 0);
    ASSERT_EQ(ob_doc_AttachEditView(d, win), 0);
    EXPECT_EQ(ob_doc_View(d)->window_item, owner);
    EXPECT_EQ(ob_doc_View(d)->clip[3], 300);
    ASSERT_EQ(ob_doc_AttachEditView(d, screen.dev), 0);
    EXPECT_EQ(ob_doc_View(d)->window_item, nullptr);
    ob_Destroy(d);
    dev_Destroy(win);
    glx_ObjectDestroy(&dialog->window.object);
}

TEST(Kinds, SelectingABulletChartMakesItCurrentAndALoadedOneLeavesItsChartUnplaced) {
    init();
    Screen screen(300, 300);
    BulletScene s({"one"});
    // A second chart in the same scene, shown by its own object.
    SceneChart* other = pres_ChartNew(CHART_BULLETS, 0);
    Scene* scene = pres_CurrentScene(s.p);
    AddChartToSlide(s.p, other, scene, s.chart, 0);
    float origin[2] = {0, 0};
    DrawObject* o2 = ob_bch_New(other, origin, poly({0, 0, 50, 0, 50, 50, 0, 50}, true), nullptr, nullptr);
    ob_ChartRetain(other);
    struct Step {
        DrawObject* object;
        bool select;
        SceneChart* current;     // expected afterwards
    } steps[] = {
        {o2, true, other},
        {o2, false, other},      // deselecting changes nothing
        {s.o, true, s.chart},
    };
    for (const Step& st : steps) {
        if (st.select) ob_Select(st.object, 1);
        else ob_Deselect(st.object);
        EXPECT_EQ(pres_CurrentChart(s.p), st.current);
    }
    ob_Destroy(o2);

    // Read (mode 0) or pasted (mode 1), a bullet chart's object does not
    // place its chart in whatever scene is current: the paste, which knows
    // the drawing the object lands in, places it in that drawing's scene.
    SceneChart* pasted = pres_ChartNew(CHART_BULLETS, 0);
    DrawObject* o3 = ob_bch_New(pasted, origin, poly({0, 0, 50, 0, 50, 50, 0, 50}, true), nullptr, nullptr);
    for (int mode : {0, 1}) {
        EXPECT_EQ(ob_AfterLoad(o3, mode), 0);
        EXPECT_EQ(pres_SceneOfChart(s.p, pasted), nullptr);
    }
    ob_Destroy(o3);   // its only holder: the chart goes with it
}

TEST(Kinds, AGrowingBulletViewRestacksTheOthersAndGrowsTheFrameWhenNeeded) {
    init();
    Screen screen(300, 300);
    struct Case {
        float new_height;         // of the second view
        bool grows;
    } cases[] = {{10, false}, {500, true}};
    for (const Case& c : cases) {
        BulletScene s({"one", "two", "three"});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 3u);
        static int reshapes;
        reshapes = 0;
        ob_AddObserver(s.o, &reshapes, [](DrawObject*, void* d, uint32_t f, const void*) {
            if (f & NT_RESHAPE) ++*static_cast<int*>(d);
        });
        float nf[4] = {v[1]->frame_w, c.new_height, 0, 0};
        ASSERT_EQ(ob_bch_Reflow(s.o, v[1], nf), 0);
        float box[4];
        ASSERT_EQ(ob_ModelBounds(s.o, box), 0);
        float total = v[0]->frame_h + c.new_height + v[2]->frame_h;
        float extent = box[3] - box[1];
        EXPECT_FLOAT_EQ(box[1], 20) << "the top stays (the page's y grows downward)";
        if (c.grows) {
            EXPECT_NEAR(extent, total, 1e-3) << "the frame holds the stack exactly";
            EXPECT_EQ(reshapes, 1);
        } else {
            EXPECT_FLOAT_EQ(extent, 200);
            EXPECT_EQ(reshapes, 0);
        }
        // Stacked from the top: each view sits right under the one before.
        EXPECT_NEAR(v[0]->frame_y, extent - v[0]->frame_h, 1e-3);
        EXPECT_NEAR(nf[3], v[0]->frame_y - c.new_height, 1e-3);
        EXPECT_NEAR(v[2]->frame_y, nf[3] - v[2]->frame_h, 1e-3);
        ob_RemoveObserver(s.o, &reshapes);
    }
}

// A change of a text object's text or selection repaints the object: its
// observers (the views of its drawing) hear of an update.
TEST(Kinds, EditsOfATextObjectsViewRepaintTheObject) {
    init();
    Screen screen(200, 200);
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("object text");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {50, 50};
    DrawObject* o = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_NE(ob_doc_View(o), nullptr);
    static int updates;
    updates = 0;
    ob_AddObserver(o, &updates, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_UPDATE) ++*static_cast<int*>(d);
    });
    txt_Insert(t, 0, u"x", 1, 1, 0);
    EXPECT_EQ(updates, 1);
    EXPECT_NE(ob_ShapeInfo(o)->flags & SI_REBUILD_ALL, 0u);
    txt_SetSelection(t, 0, 3);
    EXPECT_EQ(updates, 2);
    txt_ClearSelection(t);
    EXPECT_EQ(updates, 3);
    // A view no displayed object shows is nobody's to repaint.
    TextView* loose = txt_ViewNew(t, 0, 0, 100, 100);
    EXPECT_EQ(ob_RepaintTextView(loose), 0);
    txt_ViewFree(loose);
    ob_RemoveObserver(o, &updates);
    ob_Destroy(o);
}

// Escape V on the current bullet's text turns every bullet of its chart;
// on another bullet's view only that view turns.
TEST(Kinds, EscapeVOnTheCurrentBulletTurnsTheWholeChart) {
    init();
    Screen screen(300, 300);
    BulletScene s({"one", "two", "three"});
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    std::vector<TextView*> v = views_of(s.o);
    ASSERT_EQ(v.size(), 3u);
    static int updates;
    updates = 0;
    ob_AddObserver(s.o, &updates, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_UPDATE) ++*static_cast<int*>(d);
    });
    auto escape_v = [&](TextView* view) {
        GlxInputEvent esc = key(GLX_KEY_ESCAPE, 0), vee = key('V', 0);
        ob_bch_ViewKeyHook(view, &esc);
        ob_bch_ViewKeyHook(view, &vee);
    };
    escape_v(v[1]);
    EXPECT_EQ(pres_CurrentBullet(s.p), s.bullet(1));
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.bullet(i)->text->vertical, 1) << i;
    EXPECT_GE(updates, 1);
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    v = views_of(s.o);
    ASSERT_EQ(v.size(), 3u);
    for (TextView* tv : v) EXPECT_EQ(tv->horizontal, 0);
    // Again: back to horizontal.
    escape_v(v[2]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.bullet(i)->text->vertical, 0) << i;
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    v = views_of(s.o);
    for (TextView* tv : v) EXPECT_EQ(tv->horizontal, 1);
    // A view that is not the current bullet's turns only itself.
    pres_SetCurrentBullet(s.p, s.bullet(0));
    GlxInputEvent esc = key(GLX_KEY_ESCAPE, 0), vee = key('V', 0);
    txt_ViewInput(v[1], &esc);
    txt_ViewInput(v[1], &vee);
    EXPECT_EQ(v[1]->horizontal, 0);
    EXPECT_EQ(s.bullet(1)->text->vertical, 1);
    EXPECT_EQ(s.bullet(0)->text->vertical, 0);
    EXPECT_EQ(s.bullet(2)->text->vertical, 0);
    ob_RemoveObserver(s.o, &updates);
}
