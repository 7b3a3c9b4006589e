// The master view of a new presentation in the program's main window: the
// scene master has its drawing from the start, its empty placeholders
// hidden (no scene shows them through its master, the master view shows
// them and nothing selects them); switching
// between the editor and the master view and back.
#include "program_fixture.h"
#include "drawing/vr_vrect.h"

#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_commands.h"
#include "editor/qve_view.h"
#include "views/view_host.h"
#include "text/txt_record.h"
#include "text/txt_pages.h"
#include "show/prn_pagesetup.h"
#include "shell/app_print.h"

namespace {

using namespace progtest;

class MasterView : public ProgramTest {
protected:
    // The area's pixels as they stand.
    std::vector<uint32_t> AreaPixels() {
        glx_EventProcessPending();
        GlxImage* img = glx_WindowSnapshot(&w_->window);
        GlxRect r;
        glx_ItemGetWindowRect(area_, &r);
        std::vector<uint32_t> out;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) out.push_back(glx_ImagePixelRGB(img, x, y));
        glx_ImageDestroy(img);
        return out;
    }
};

TEST_F(MasterView, ANewMastersPlaceholdersAreHiddenFromTheStart) {
    New(VIEW_KIND_EDITOR);
    StyleSheet* sh = p_->style->sheet;
    struct Case {
        const char* what;
        Scene* master;
        bool hidden;
    } cases[] = {{"scene master", sh->scene_master, true}};
    // The title master has its drawing too, which new scenes copy: its
    // placeholders show and are only kept from being deleted, as a scene's.
    ASSERT_NE(sh->title_master->drawing, nullptr);
    EXPECT_NE(sh->title_master->scene_object, nullptr) << "the title master's background rectangle";
    for (TextRecord* t : {sh->title_master->title, sh->title_master->subtitle, sh->title_master->footer}) {
        DrawObject* o = pres_FindTextObject(sh->title_master->drawing, t);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->flags & OB_HIDDEN, 0u);
        EXPECT_EQ(ob_IsLocked(o, LK_DELETE), 1);
        EXPECT_EQ(ob_IsLocked(o, LK_EDIT), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.master->drawing, nullptr);
        EXPECT_NE(c.master->scene_object, nullptr) << "the background rectangle";
        for (TextRecord* t : {c.master->title, c.master->subtitle, c.master->footer}) {
            DrawObject* o = pres_FindTextObject(c.master->drawing, t);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ((o->flags & OB_HIDDEN) != 0, c.hidden);
            EXPECT_EQ(ob_IsLocked(o, LK_SELECTION), c.hidden ? 1 : 0);
            // Locked against deleting, editing as an object and copying.
            for (uint32_t lock : {uint32_t(LK_DELETE), uint32_t(LK_EDIT), uint32_t(LK_0x100)})
                EXPECT_EQ(ob_IsLocked(o, lock), 1) << "lock " << lock;
        }
    }
    // A scene's placeholders are only kept from being deleted.
    for (TextRecord* t : {p_->current_scene->title, p_->current_scene->subtitle, p_->current_scene->footer}) {
        DrawObject* o = pres_FindTextObject(p_->current_scene->drawing, t);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(ob_IsLocked(o, LK_DELETE), 1);
        EXPECT_EQ(ob_IsLocked(o, LK_EDIT), 0);
        EXPECT_EQ(ob_IsLocked(o, LK_0x100), 0);
    }

    // A scene with its own title shows nothing of its master's
    // placeholders: the area is the same without the master drawing.
    Scene* s = p_->current_scene;
    std::u16string title = u"Quarterly";
    txt_Insert(s->title, 0, title.data(), int32_t(title.size()), 0, 1);
    glx_ItemInvalidate(area_);
    std::vector<uint32_t> with_master = AreaPixels();
    s->layer_flags &= ~uint32_t(SCENE_LAYER_MASTER);
    glx_ItemInvalidate(area_);
    std::vector<uint32_t> without = AreaPixels();
    s->layer_flags |= SCENE_LAYER_MASTER;
    glx_ItemInvalidate(area_);
    EXPECT_TRUE(with_master == without);

    // The master view shows the master's placeholders; a click on one
    // selects nothing.
    ShowKind(VIEW_KIND_MASTER);
    EXPECT_EQ(Stale(), 0) << "master view shown";
    Scene* m = sh->scene_master;
    EXPECT_EQ(view_EditedScene(p_), m);
    EXPECT_EQ(qve_CurrentDrawing(), m->drawing);
    std::vector<uint32_t> shown = AreaPixels();
    m->layer_flags &= ~uint32_t(SCENE_LAYER_OWN);
    glx_ItemInvalidate(area_);
    std::vector<uint32_t> bare = AreaPixels();
    m->layer_flags |= SCENE_LAYER_OWN;
    glx_ItemInvalidate(area_);
    EXPECT_FALSE(shown == bare) << "the master's placeholders are drawn in its view";
    DrawObject* mt = pres_FindTextObject(m->drawing, m->title);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(mt, b), 0);
    Click((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, 0, 1, 0, QVE_VIEW_MASTER);
    EXPECT_EQ(ve_SelectionCount(m->drawing), 0);
    EXPECT_EQ(Stale(), 0);

    // Back to the editor: the scene is edited again, the master untouched.
    ShowKind(VIEW_KIND_EDITOR);
    EXPECT_EQ(view_EditedScene(p_), s);
    EXPECT_EQ(Stale(), 0);
    EXPECT_TRUE(AreaPixels() == with_master);
}

// Text > Attributes... follows the scene being edited when a presentation
// becomes current again: in master view, the text selected in the scene
// master (here its title, 11 points), not the current scene's defaults.
TEST_F(MasterView, TheTextAttributesFollowTheMasterWhenItsPresentationComesBack) {
    New(VIEW_KIND_EDITOR);
    Presentation* a = p_;
    ShowKind(VIEW_KIND_MASTER);
    Scene* m = a->style->sheet->scene_master;
    ASSERT_EQ(view_EditedScene(a), m);
    txt_SetSize(m->title, 11, 0, m->title->length, 2);
    DrawObject* mt = pres_FindTextObject(m->drawing, m->title);
    ASSERT_NE(mt, nullptr);
    // Selectable, as a user's own text on the master is.
    mt->flags &= ~uint32_t(OB_HIDDEN);
    ob_SetAttrs(mt, int(AT_LOCK_OFF), intptr_t(LK_SELECTION), 0);
    Command("C_MB_TXT_ATRB");
    // Another presentation current; this one's master keeps a selected
    // text; then this presentation comes back.
    Presentation* b = new_document_window();
    ASSERT_NE(b, nullptr);
    if (!pres_IsOpen(b)) pres_OpenListAdd(b);
    pres_SetCurrent(b);
    glx_EventProcessPending();
    sel_list_update(m->drawing, 0);
    ve_SelectObject(m->drawing, mt, 1, 0);
    ASSERT_EQ(ve_SelectedText(m->drawing), m->title);
    pres_SetCurrent(a);
    const GlxChar* size = txt_AttrPageField(TA_FIELD_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(glx_StringToStd(size), "11") << "the master's selected text";
    p_ = a;
}

// A scene added while a bullet chart of the current scene is being edited
// becomes the current scene and the editor shows it: ending the chart's
// edit selects the chart, which must not make the old scene current again.
// Then to the master view and back.
TEST_F(MasterView, AddingASceneWhileABulletChartIsEditedShowsTheNewScene) {
    New(VIEW_KIND_EDITOR);
    Scene* one = p_->current_scene;
    Command("ADD_BULLET");
    auto* c = static_cast<SceneChart*>(one->charts->head->data);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(c->object, b), 0);
    DoubleClick(b[0] + 60, b[1] + 10);
    Type("Revenue");
    ASSERT_EQ(ob_bch_IsEditing(c->object), 1);
    Command("C_ADDSLIDE");
    ASSERT_EQ(pres_SceneCount(p_), 2);
    Scene* two = pres_SceneByNumber(p_, 2);
    EXPECT_EQ(p_->current_scene, two);
    EXPECT_EQ(view_EditedScene(p_), two);
    EXPECT_EQ(qve_CurrentDrawing(), two->drawing);
    GlxChar* t = glx_TextItemGetText(glx_DialogFindItemNamed(w_, "E_GOTO"));
    EXPECT_EQ(glx_StringToStd(t), "2 / 2");
    glx_StringFree(t);
    EXPECT_EQ(ob_bch_IsEditing(c->object), 0) << "the chart's edit ended";
    EXPECT_EQ(Stale(), 0) << "the new scene shown";

    ShowKind(VIEW_KIND_MASTER);
    EXPECT_EQ(view_EditedScene(p_), p_->style->sheet->scene_master);
    EXPECT_EQ(Stale(), 0) << "master";
    ShowKind(VIEW_KIND_EDITOR);
    EXPECT_EQ(p_->current_scene, two);
    EXPECT_EQ(view_EditedScene(p_), two);
    EXPECT_EQ(Stale(), 0) << "back in the editor";
    EXPECT_EQ(Text(static_cast<Bullet*>(static_cast<Ll2List*>(c->content)->head->data)->text), "Revenue");
}

// A view set to Fit (as a new window is) shows the whole page after Page
// Setup turns the page and after its window changes size (Window > Tile
// does that); a chosen zoom stays.  Page Setup announces the new page
// with the editor window.
TEST_F(MasterView, AViewSetToFitFollowsThePageAndTheWindow) {
    app_PrintInit();
    New(VIEW_KIND_EDITOR);
    auto fitted = [&] {
        const PageLayout* pg = p_->style->sheet->page;
        DrawDevice* d = View()->device;
        return std::fmin(float(d->width) / (pg->width + 36), float(d->height) / (pg->height + 36));
    };
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), fitted()) << "a new window";
    static std::vector<void*> heard;
    heard.clear();
    static EventHandler h[1] = {{0, 0, 25, 80, nullptr, nullptr}};
    evt_register(h, 1, [](EventRecord* e) {
        heard.push_back(e->subject);
        return 0;
    });
    auto page_setup = [&](const char* orientation) {
        ASSERT_TRUE(glx_MenuChoose(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_FIL_PGST")));
        glx_EventProcessPending();
        GlxConfirm* ps = prn_PageSetupDialog();
        ASSERT_NE(ps, nullptr);
        glx_ItemClick(glx_DialogFindItemNamed(&ps->dialog, orientation));
        ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
        glx_EventProcessPending();
    };
    page_setup("PS_PORTRAIT");
    ASSERT_LT(p_->style->sheet->page->width, p_->style->sheet->page->height);
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), fitted()) << "after Page Setup";
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), static_cast<void*>(w_)) << "the new page announced with the editor window";
    evt_unregister(h, 1);
    // The window made smaller, as tiling makes it.
    GlxRect r;
    glx_WindowGetRect(&w_->window, &r);
    r.w = r.w * 2 / 3;
    r.h = r.h * 2 / 3;
    glx_WindowSetRect(&w_->window, &r);
    for (int i = 0; i < 3; i++) glx_EventProcessPending();
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), fitted()) << "after the window's resize";
    EXPECT_EQ(Stale(), 0);
    // 100%: the page turned back and the window resized keep it.
    Command("C_MB_VIE_MAGN_100");
    page_setup("PS_LANDSCAPE");
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), 1.0f);
    r.w = r.w * 5 / 4;
    glx_WindowSetRect(&w_->window, &r);
    for (int i = 0; i < 3; i++) glx_EventProcessPending();
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), 1.0f);
    // Fit again follows the next resize.
    Command("MB_FIT_TO_WINDOW");
    r.h = r.h * 5 / 4;
    glx_WindowSetRect(&w_->window, &r);
    for (int i = 0; i < 3; i++) glx_EventProcessPending();
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, p_), fitted());
}

}  // namespace

// A bullet chart added from the menu, then Edit > Undo and Edit > Redo:
// the chart comes back with the object it had, in the scene's drawing,
// and no second object is made for it (the first would be lost).
TEST_F(MasterView, RedoOfAnAddedBulletChartPutsItsOwnObjectBack) {
    New(VIEW_KIND_EDITOR);
    Scene* one = p_->current_scene;
    Command("ADD_BULLET");
    ASSERT_EQ(one->charts ? one->charts->count : 0, 1);
    auto* c = static_cast<SceneChart*>(one->charts->head->data);
    DrawObject* made = c->object;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->list_node, nullptr);
    Command("UNDO");
    EXPECT_EQ(one->charts->count, 0);
    EXPECT_EQ(made->list_node, nullptr);
    Command("REDO");
    ASSERT_EQ(one->charts->count, 1);
    EXPECT_EQ(c->object, made);
    EXPECT_NE(made->list_node, nullptr);
    int bullet_objects = 0;
    for (Ll2Node* n = one->drawing->objects->head; n; n = n->next)
        if (static_cast<DrawObject*>(n->data)->kind == OB_KIND_BCHART) bullet_objects++;
    EXPECT_EQ(bullet_objects, 1);
}
