// The style commands and dialogs: the title master set as one undo step
// that marks the presentation and tells the style changed; re-applying the
// presentation's own style; a style saved through the save dialog,
// previewed and applied to another presentation through the apply
// dialog; damaged files refused with their notice; where previews go.
#include "dialogs_fixture.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "drawing/dr_render.h"
#include "document/pres_page.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "kit/glx_image.h"
#include "views/tool_background.h"
#include "views/tool_style.h"

namespace {
using namespace dlgtest;

int g_style_events = 0;
int count_style(EventRecord* e) {
    if (e->code == 81) g_style_events++;
    return 1;
}

class Style_ : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
        evt_register(&handler, 1, count_style);
        g_style_events = 0;
    }
    void TearDown() override { evt_unregister(&handler, 1); }
    EventHandler handler{0, 0, 31, 81, nullptr, nullptr};
};

// Set Title Master announces nothing: the title master is not shown, it
// only makes new scenes.
TEST_F(Style_, SetTemplateIsOneUndoStepThatMarksAndIsNotAnnounced) {
    Presentation* p = Make(3);
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 2));
    SetText(pres_CurrentScene(p)->title, "The new look");
    StyleSheet* ss = p->style->sheet;
    Scene* before = ss->title_master;
    int groups = p->journal->closed;
    ASSERT_EQ(tool_CmdSetTemplate(), 1);
    Scene* copy = ss->title_master;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, before);
    EXPECT_NE(copy, pres_CurrentScene(p));
    EXPECT_EQ(TextOf(copy->title), "The new look\n");
    EXPECT_EQ(p->journal->closed, groups + 1);
    EXPECT_EQ(p->modified, 1);
    EXPECT_EQ(g_style_events, 0);
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(ss->title_master, before);
    EXPECT_EQ(g_style_events, 0);
    ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(ss->title_master, copy);
    // In master mode the scene master is copied.
    qve_ViewsOf(p)->master_mode = 1;
    SetText(ss->scene_master->title, "Master title");
    ASSERT_EQ(tool_CmdSetTemplate(), 1);
    EXPECT_EQ(TextOf(ss->title_master->title), "Master title\n");
    qve_ViewsOf(p)->master_mode = 0;
    qve_ViewsForget(p);
    // Issued as a command too; without a current scene nothing happens.
    pres_SetCurrentScene(p, nullptr);
    Scene* kept = ss->title_master;
    Issue("C_MB_SET_TEMPLATE");
    EXPECT_EQ(ss->title_master, kept);
    Drop(p);
}

TEST_F(Style_, ReapplyNeedsACurrentSceneAndKeepsTheColours) {
    Presentation* p = Make(2);
    Palette* pal = p->style->sheet->palette;
    pres_SetCurrentScene(p, nullptr);
    EXPECT_EQ(tool_CmdStyleReapply(), 0);
    EXPECT_EQ(g_style_events, 0);
    pres_SetCurrentScene(p, pres_FirstScene(p));
    EXPECT_EQ(tool_CmdStyleReapply(), 1);
    EXPECT_EQ(g_style_events, 1);
    EXPECT_EQ(p->style->sheet->palette, pal);
    Drop(p);
}

TEST(StylePlace, PreviewsAreCentredOrPinnedToTheLeftAndTop) {
    struct Case {
        int iw, ih, w, h, x, y;
    } cases[] = {
        {100, 80, 60, 40, 30, 30},     // smaller: centred
        {100, 80, 150, 40, 10, 30},    // wider: from the left
        {100, 80, 60, 120, 30, -30},   // taller: its top at the item's top (y up)
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        tool_ThumbnailPlace(10, 10, c.iw, c.ih, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(Style_, SavedStylesArePreviewedAndApplied) {
    char dir[] = "/tmp/kvstylesXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    setenv("KV_STYLE_DIR", dir, 1);
    std::string path = std::string(dir) + "/bold.zst";
    Presentation* a = Make(2);
    Issue("C_MB_PRE_SAVSTY");
    GlxConfirm* save = tool_StyleDialog(STYLE_DIALOG_SAVE);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(Str(tool_StyleDirectory()), dir);
    EXPECT_TRUE(glx_WindowIsOpen(&save->dialog.window));
    EXPECT_NE(tool_StylePreviewImage(STYLE_DIALOG_SAVE, 0), nullptr);
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&save->dialog, "SA_STYLE_DESC"), "Bold");
    GlxChar* kpath = Kit(path.c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_SAVE, kpath), 1);
    EXPECT_FALSE(glx_WindowIsOpen(&save->dialog.window));

    Presentation* b = Make(1);
    Issue("C_MB_PRE_STYL");
    GlxConfirm* apply = tool_StyleDialog(STYLE_DIALOG_APPLY);
    ASSERT_NE(apply, nullptr);
    // The dialog lists its folder under its first filter, the styles.
    EXPECT_EQ(glx_ListGetSelection(glx_DialogFindItemNamed(&apply->dialog, "DIR_TYPE_FILTER")), 0);
    ASSERT_EQ(tool_StylePreview(STYLE_DIALOG_APPLY, kpath), 1);
    EXPECT_EQ(Str(tool_StylePreviewDescription(STYLE_DIALOG_APPLY)), "Bold");
    EXPECT_EQ(Str(tool_StylePreviewName(STYLE_DIALOG_APPLY)), path);
    EXPECT_NE(tool_StylePreviewImage(STYLE_DIALOG_APPLY, 0), nullptr);
    EXPECT_NE(tool_StylePreviewImage(STYLE_DIALOG_APPLY, 1), nullptr);
    GlxChar* shown = glx_TextItemGetText(glx_DialogFindItemNamed(&apply->dialog, "SA_STYLE_DESC"));
    EXPECT_EQ(Str(shown), "Bold");
    glx_StringFree(shown);
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, kpath), 1);
    EXPECT_EQ(Str(b->style->name), "Bold");
    EXPECT_EQ(g_style_events, 1);
    EXPECT_TRUE(Notices().empty());

    // A text file is no style: no preview, and applying it is refused with
    // its notice while the presentation keeps its style.
    std::string text = std::string(dir) + "/notes.txt";
    {
        std::ofstream f(text);
        for (int i = 0; i < 200; i++) f << "not a style file\n";
    }
    GlxChar* ktext = Kit(text.c_str());
    EXPECT_EQ(tool_StylePreview(STYLE_DIALOG_APPLY, ktext), 0);
    Style* kept = b->style;
    EXPECT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, ktext), 0);
    EXPECT_EQ(Notices(), std::vector<std::string>{"AF1008"});
    EXPECT_EQ(b->style, kept);
    EXPECT_TRUE(glx_WindowIsOpen(&apply->dialog.window));   // shown again
    // By directory and name, relative to nothing: the file in the folder.
    GlxChar* kdir = Kit(dir);
    GlxChar* kname = Kit("bold.zst");
    EXPECT_EQ(tool_StyleApplyFile(kdir, kname), 1);
    glx_StringFree(kdir);
    glx_StringFree(kname);
    glx_StringFree(kpath);
    glx_StringFree(ktext);
    Drop(b);
    Drop(a);
    std::remove(path.c_str());
    std::remove(text.c_str());
    ::rmdir(dir);
}
// A style saved from a portrait presentation and applied to a landscape
// one through Presentation > Style...: the page turns portrait and every
// scene is rescaled to it, exactly as Page Setup with the same page does.
TEST_F(Style_, AStyleWithAnotherPageRescalesThePresentation) {
    char dir[] = "/tmp/kvstylesXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    setenv("KV_STYLE_DIR", dir, 1);
    std::string path = std::string(dir) + "/tall.zst";
    Presentation* tall = Make(1);
    ASSERT_EQ(qve_SetPageGeometry(tall, 612, 792, 9, 9, 9, 9), 0);
    Issue("C_MB_PRE_SAVSTY");
    ASSERT_NE(tool_StyleDialog(STYLE_DIALOG_SAVE), nullptr);
    GlxChar* kpath = Kit(path.c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_SAVE, kpath), 1);

    Presentation* wide = Make(2);
    Presentation* setup = Make(2);
    // The scenes have been shown: their placeholders are laid out.
    for (Presentation* p : {wide, setup})
        for (Ll2Node* n = p->scenes->head; n; n = n->next)
            ASSERT_EQ(qve_EnsureSceneDrawing(p, static_cast<Scene*>(n->data)), 0);
    ASSERT_EQ(qve_SetPageGeometry(setup, 612, 792, 9, 9, 9, 9), 0);
    pres_SetCurrent(wide);
    pres_SetCurrentScene(wide, pres_FirstScene(wide));
    Issue("C_MB_PRE_STYL");
    ASSERT_NE(tool_StyleDialog(STYLE_DIALOG_APPLY), nullptr);
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, kpath), 1);
    EXPECT_EQ(wide->page.width, 612);
    EXPECT_EQ(wide->page.height, 792);
    EXPECT_EQ(pres_PageOf(wide)->width, 612);
    const PresDrawingHooks* h = pres_DrawingHooks();
    Ll2Node* n = wide->scenes->head;
    Ll2Node* m = setup->scenes->head;
    for (; n && m; n = n->next, m = m->next) {
        auto* s = static_cast<Scene*>(n->data);
        auto* t = static_cast<Scene*>(m->data);
        DrawObject* so = pres_FindTextObject(s->drawing, s->title);
        DrawObject* to = pres_FindTextObject(t->drawing, t->title);
        ASSERT_TRUE(so && to);
        float sb[4], tb[4];
        ASSERT_EQ(h->object_bounds(so, sb), 0);
        ASSERT_EQ(h->object_bounds(to, tb), 0);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(sb[i], tb[i], 0.01) << "bound " << i;
        EXPECT_LE(sb[2], 612) << "the title stays on the page";
    }
    glx_StringFree(kpath);
    Drop(setup);
    Drop(wide);
    Drop(tall);
    std::remove(path.c_str());
    ::rmdir(dir);
}
}  // namespace

namespace {
using namespace dlgtest;

// The looks that ship with the program: with no KV_STYLE_DIR in the
// environment, Style > Apply Style opens on the style folder that the
// installation settings name, lists the style files the build wrote there,
// and a double click on one gives the presentation that look: its name,
// the colours of its titles and the background of its master.  Run in a
// child copy of this test program (the dialog keeps the folder it first
// found for the life of the process).
TEST(ShippedStyles, ApplyStyleFindsTheLooksThatShip) {
    if (!std::getenv("KV_SHIPPED_STYLES_CHILD")) {
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        std::string cmd = std::string("env -u KV_STYLE_DIR KV_SHIPPED_STYLES_CHILD=1 KV_SETTINGS_FILE=") +
                          KV_BUILD_DIR_TEXT "/kavalerion.conf " + self +
                          " --gtest_filter=ShippedStyles.ApplyStyleFindsTheLooksThatShip";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return;
    }
    StartOnce();
    Presentation* p = Make(1);
    Issue("C_MB_PRE_STYL");
    GlxConfirm* apply = tool_StyleDialog(STYLE_DIALOG_APPLY);
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&apply->dialog.window));
    const std::string folder = KV_BUILD_DIR_TEXT "/styles";
    EXPECT_EQ(Str(tool_StyleDirectory()), folder);
    GlxDialogItem* list = glx_DialogFindItemNamed(&apply->dialog, "DIR_CONTENTS");
    ASSERT_NE(list, nullptr);
    glx_EventProcessPending();
    std::vector<std::string> rows;
    for (int i = 0; i < glx_ListCount(list); i++) {
        GlxChar* s = glx_ListGetString(list, i);
        rows.push_back(Str(s));
        glx_StringFree(s);
    }
    for (const char* name : {"forest.zst", "navy.zst", "sand.zst", "slate.zst"}) {
        bool listed = false;
        for (const std::string& r : rows) listed = listed || r.find(name) != std::string::npos;
        EXPECT_TRUE(listed) << name << " is listed";
    }
    // Each file previews with its own name and both masters' pictures.
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {{"forest.zst", "Forest"}, {"navy.zst", "Navy"}, {"sand.zst", "Sand"}, {"slate.zst", "Slate"}};
    for (const Case& c : cases) {
        GlxChar* path = Kit((folder + "/" + c.file).c_str());
        EXPECT_EQ(tool_StylePreview(STYLE_DIALOG_APPLY, path), 1) << c.file;
        EXPECT_EQ(Str(tool_StylePreviewDescription(STYLE_DIALOG_APPLY)), c.name);
        EXPECT_NE(tool_StylePreviewImage(STYLE_DIALOG_APPLY, 0), nullptr) << c.file;
        glx_StringFree(path);
    }
    GlxChar* navy = Kit((folder + "/navy.zst").c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, navy), 1);
    glx_StringFree(navy);
    EXPECT_EQ(Str(p->style->name), "Navy");
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(pres_ColorToRGB(&p->style->sheet->palette->scheme[0], &r, &g, &b), 0);
    EXPECT_EQ((r << 16) | (g << 8) | b, 0xFFFFFF) << "the titles are white";
    DrawObject* bg = p->style->sheet->scene_master->scene_object;
    ASSERT_NE(bg, nullptr) << "the master has its background";
    Paint fill{};
    AttrItem attrs[2] = {};
    attrs[0].id = AT_FILL_PAINT;
    attrs[0].v.out = &fill;
    attrs[1].id = AT_END;
    ob_GetAttrV(bg, attrs);
    ASSERT_EQ(fill.kind, PAINT_SOLID);
    ASSERT_EQ(pres_ColorToRGB(&fill.u.color, &r, &g, &b), 0);
    EXPECT_EQ((r << 16) | (g << 8) | b, 0x141E5A) << "the master's navy background";
    EXPECT_TRUE(Notices().empty());
    Drop(p);
}

// The colour a scene's own background shows (-1: none, or hollow).
int Background(Scene* s) {
    if (!s->scene_object) return -1;
    Paint fill{};
    AttrItem attrs[2] = {};
    attrs[0].id = AT_FILL_PAINT;
    attrs[0].v.out = &fill;
    attrs[1].id = AT_END;
    ob_GetAttrV(s->scene_object, attrs);
    int r = 0, g = 0, b = 0;
    if (fill.kind != PAINT_SOLID || pres_ColorToRGB(&fill.u.color, &r, &g, &b) != 0) return -1;
    return (r << 16) | (g << 8) | b;
}

// Scenes made on one style carry its title master's background as their
// own.  When another style is applied through the apply dialog, those
// scenes take the new title master's background (the new colours of the
// titles stand on it, not on the old one); a scene whose background the
// user gave a colour of its own keeps it.
TEST_F(Style_, AnotherStyleGivesTheScenesThatFollowTheMasterItsBackground) {
    Presentation* p = Make(1);
    const std::string folder = KV_BUILD_DIR_TEXT "/styles";
    GlxChar* navy = Kit((folder + "/navy.zst").c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, navy), 1);
    glx_StringFree(navy);
    for (int i = 2; i <= 3; i++) {
        Scene* s = pres_SceneNew(p, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(pres_InsertScene(s, p, i, 1), 0);
    }
    Scene* two = pres_SceneByNumber(p, 2);
    Scene* three = pres_SceneByNumber(p, 3);
    ASSERT_EQ(Background(two), 0x141E5A) << "a new scene carries the navy title master's background";
    pres_SetCurrentScene(p, three);
    ColorValue red{};
    pres_ColorSetRGB(&red, 200, 0, 0);
    ASSERT_EQ(tool_SetBackgroundFill(p, BG_FILL_COLOR, &red), 0);
    GlxChar* sand = Kit((folder + "/sand.zst").c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, sand), 1);
    glx_StringFree(sand);
    ASSERT_EQ(Str(p->style->name), "Sand");
    EXPECT_EQ(Background(two), 0xF5E8CD) << "the scene follows the new title master";
    EXPECT_EQ(Background(p->style->sheet->title_master), 0xF5E8CD);
    EXPECT_EQ(Background(three), 0xC80000) << "a background of the scene's own stays";
    // A scene made now is like the one that followed.
    Scene* four = pres_SceneNew(p, 0);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(Background(four), Background(two));
    pres_SceneDestroy(four);
    // A gradient comes whole: slate's title master is shaded.
    GlxChar* slate = Kit((folder + "/slate.zst").c_str());
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, slate), 1);
    glx_StringFree(slate);
    auto fill = [](Scene* s) {
        Paint shown{};
        AttrItem attrs[2] = {};
        attrs[0].id = AT_FILL_PAINT;
        attrs[0].v.out = &shown;
        attrs[1].id = AT_END;
        ob_GetAttrV(s->scene_object, attrs);
        return shown;
    };
    Paint master = fill(p->style->sheet->title_master), shown = fill(two);
    EXPECT_EQ(master.kind, PAINT_GRAD);
    EXPECT_TRUE(rdr_PaintEqual(&shown, &master)) << "scene 2 follows slate's title master";
    EXPECT_EQ(Background(three), 0xC80000);
    Drop(p);
}

}  // namespace
