// The view bars of the presentation windows: the zoom steps, the
// justification mapping of the text controls, the slide-time field and
// the effect selectors of the sorter bar, the link status, and, in the
// program's own windows, the rulers toggle, the edit commands by view
// kind and switching between the editor and the master view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/kv_wait.h"
#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_series.h"
#include "core/evt.h"
#include "core/undo.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/ob_display.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "kit/glx_image.h"
#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_records.h"
#include "editor/ve_text.h"
#include "drawing/vr_vrect.h"
#include "text/txt_layout.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_init.h"
#include "views/sorter.h"
#include "show/show_state.h"
#include "shell/app_toolrail.h"
#include "shell/app_viewbars.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "text/font_desc.h"
#include "text/txt_record.h"
#include "views/ruler.h"
#include "views/toolpanel.h"
#include "views/view_host.h"

namespace {

// ---- tables ----------------------------------------------------------------------------------

TEST(ViewBarTables, ZoomStepsClampAndMenuEntries) {
    const struct {
        const char* tag;
        float factor;
    } steps[] = {{"C_MB_VIE_MAGN_50", 0.5f},  {"C_MB_VIE_MAGN_75", 0.75f}, {"C_MB_VIE_MAGN_100", 1.0f},
                 {"C_MB_VIE_MAGN_150", 1.5f}, {"C_MB_VIE_MAGN_200", 2.0f}, {"MB_FIT_TO_WINDOW", 0.0f}};
    for (auto s : steps) {
        EXPECT_EQ(app_ZoomFactorOf(s.tag), s.factor) << s.tag;
        if (s.factor > 0) {
            EXPECT_STREQ(app_ZoomTagFor(s.factor), s.tag);
        }
    }
    EXPECT_EQ(app_ZoomFactorOf("C_MB_VIE_SHRL"), -1.0f);
    // Any other factor shows as fitted.
    for (float z : {0.8f, 0.0f, 1.0001f, 20.0f}) EXPECT_STREQ(app_ZoomTagFor(z), "MB_FIT_TO_WINDOW") << z;
    EXPECT_EQ(app_ZoomStepped(18.0f, 1), 20.0f);
    EXPECT_EQ(app_ZoomStepped(0.25f, 0), 0.2f);
    EXPECT_EQ(app_ZoomStepped(-2.0f, 1), 2.5f);
    EXPECT_EQ(app_ZoomStepped(1.0f, 0), 0.8f);
    EXPECT_EQ(app_ZoomClamp(std::numeric_limits<float>::quiet_NaN()), 0.2f);
    EXPECT_EQ(app_ZoomClamp(1e9f), 20.0f);
}

TEST(ViewBarTables, JustificationMapping) {
    // Stored justification (0 left, 1 right, 2 centre, 3 full) and the
    // menus' and selector's entries (left, centre, right, full).
    const struct {
        int32_t stored;
        int entry;
        int code;
    } rows[] = {{0, 0, 23}, {2, 1, 24}, {1, 2, 25}, {3, 3, 26}};
    for (auto r : rows) {
        EXPECT_EQ(app_JustifyEntryOf(r.stored), r.entry);
        EXPECT_EQ(app_JustificationOfEntry(r.entry), r.stored);
        EXPECT_EQ(app_JustificationOfCode(r.code), r.stored);
    }
}

TEST(ViewBarTables, SlideTimeField) {
    const struct {
        const char* text;
        const char* refused;
        uint32_t ms;
    } rows[] = {
        {"2.5", nullptr, 2500},      {"1.2345", nullptr, 1234}, {"0", nullptr, 0},
        {" 3 ", nullptr, 3000},      {"4294967", nullptr, 4294967000u},
        {"-1", "TEXTATT1000", 0},    {"abc", "TEXTATT1001", 0}, {"", "TEXTATT1001", 0},
        {"2s", "TEXTATT1001", 0},    {"nan", "TEXTATT1001", 0},
        // Beyond what the millisecond field holds: refused, never wrapped.
        {"4294967.297", "TEXTATT1000", 0}, {"1e12", "TEXTATT1000", 0}, {"inf", "TEXTATT1000", 0},
        {"1e400", "TEXTATT1000", 0},
    };
    for (auto r : rows) {
        uint32_t ms = 7;
        const char* got = app_ParseSlideTime(r.text, &ms);
        if (r.refused) {
            EXPECT_STREQ(got, r.refused) << r.text;
            EXPECT_EQ(ms, 7u) << r.text;
        } else {
            EXPECT_EQ(got, nullptr) << r.text;
            EXPECT_EQ(ms, r.ms) << r.text;
        }
    }
}

TEST(ViewBarTables, EffectSelectors) {
    for (uint32_t code = 0; code <= 7; code++) {
        EXPECT_EQ(app_DrawEffectOfEntry(app_DrawEffectEntry(code)), int(code));
        int e = app_EraseEffectEntry(code);
        if (code == 3) {
            EXPECT_EQ(e, -1);
        } else {
            EXPECT_EQ(app_EraseEffectOfEntry(e), int(code));
        }
    }
    EXPECT_EQ(app_DrawEffectEntry(8), -1);
    EXPECT_EQ(app_EraseEffectOfEntry(7), -1);
    EXPECT_EQ(app_DatasheetMode(6), 1);
    EXPECT_EQ(app_DatasheetMode(8), 3);
    EXPECT_EQ(app_DatasheetMode(9), 2);
    EXPECT_EQ(app_DatasheetMode(1), 0);
}

// ---- in the program's windows ------------------------------------------------------------

class ViewBars : public ::testing::Test {
protected:
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kvviewbarsXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        setenv("HOME", home_.c_str(), 1);
        if (mdi_) unsetenv("ZEB_NO_MDI_LAF");
        else setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        pres_OpenListInit();
        main_window_build();
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) {
            s_last_notice = tag ? tag : "";
            return 1;
        });
    }
    void TearDown() override {
        msg_SetObserver(nullptr);
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
    static GlxDialog* Window(Presentation* p, int kind) {
        DocWindow* w = app_ViewWindow(p, kind);
        return w ? app_DocDialog(w) : nullptr;
    }
    static bool Issue(GlxDialog* w, const char* tag) {
        return glx_IssueCommand(&w->window.object, glx_InternTag(tag), nullptr) != 0;
    }
    static inline std::string s_last_notice;
    bool mdi_ = false;        // the windows in the program's frame
};

// The windows in the program's frame, as the program starts by default.
class ViewBarsInTheFrame : public ViewBars {
protected:
    ViewBarsInTheFrame() { mdi_ = true; }
    void TearDown() override {
        ViewBars::TearDown();
        setenv("ZEB_NO_MDI_LAF", "1", 1);
    }
};

TEST_F(ViewBars, RulersToggleInTheEditorAndNotInTheSorter) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* hr = glx_DialogFindItemNamed(w, "E_HR");
    ASSERT_NE(hr, nullptr);
    EXPECT_FALSE(glx_ItemIsShown(hr));
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_VIE_SHRL")));
    glx_EventProcessPending();
    EXPECT_TRUE(glx_DialogItemIsActive(hr));
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_EDITOR), -1);
    // The rulers follow the area's page: a press on the ruler with the
    // guides shown makes a guide in the scene's drawing.
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    glx_ObjectDestroy(&shot->object);
    ASSERT_TRUE(Issue(w, "C_SC_RULERS"));
    EXPECT_FALSE(glx_ItemIsShown(hr));
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_EDITOR), 0);
    // The master view keeps its own rulers word.
    app_SetCurrentViewKind(VIEW_KIND_MASTER);
    app_DocWindow(p, w, VIEW_KIND_MASTER);
    app_ViewShow(p, VIEW_KIND_MASTER);
    glx_EventProcessPending();
    ASSERT_EQ(Window(p, VIEW_KIND_MASTER), w);
    EXPECT_EQ(qve_ViewsOf(p)->master_mode, 1);
    ASSERT_TRUE(Issue(w, "C_MB_VIE_SHRL"));
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_MASTER), -1);
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_EDITOR), 0);
    EXPECT_TRUE(glx_DialogItemIsActive(hr));
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_DocWindow(p, w, VIEW_KIND_EDITOR);
    app_ViewShow(p, VIEW_KIND_EDITOR);
    glx_EventProcessPending();
    EXPECT_EQ(qve_ViewsOf(p)->master_mode, 0);
    EXPECT_FALSE(glx_ItemIsShown(hr));
    // In the sorter nothing changes.
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p, w, VIEW_KIND_SORTER);
    app_ViewShow(p, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    Issue(w, "C_MB_VIE_SHRL");
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_EDITOR), 0);
    EXPECT_EQ(*view_RulersWord(p, VIEW_KIND_MASTER), -1);
}

// The point-size box of the editor's bar, typed into as the user types:
// a second after the last key the size typed is requested (no Return
// needed, so a size typed and left by a click counts); a size that is no
// number or not above zero is refused with its notice and the box shows
// the size in effect again.
namespace {
std::vector<uintptr_t> g_sizes_requested;
int SizeRequested(EventRecord* e) {
    g_sizes_requested.push_back(reinterpret_cast<uintptr_t>(e->context));
    return 1;
}
}  // namespace

TEST_F(ViewBars, PointSizeTypedIntoTheBoxIsAppliedWithoutReturn) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* box = glx_DialogFindItemNamed(w, "FONT_SIZE");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(glx_ItemIsEnabled(box));
    static EventHandler watch[1] = {{.registered = 0, .priority = 0, .category = 4, .code = 8,
                                     .subject = nullptr, .context = nullptr}};
    evt_register(watch, 1, SizeRequested);
    GlxRect r;
    glx_ItemGetWindowRect(box, &r);
    auto type = [&](const char* text) {
        glx_TextItemSetTextNative(box, "");
        glx_ItemSetFocus(box);
        for (const char* c = text; *c; c++)
            for (int kind : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
                GlxInputEvent e{};
                e.type = kind;
                e.key = *c;
                e.x = r.x + r.w / 2;
                e.y = r.y + r.h / 2;
                glx_WindowSimulateInput(&w->window, &e);
            }
        GlxChar* now = glx_TextItemGetText(box);
        EXPECT_EQ(glx_StringToStd(now), text);
        glx_StringFree(now);
    };
    struct Case {
        const char* typed;
        const char* refused;
        uintptr_t requested;
    } cases[] = {{"37", nullptr, 37}, {"abc", "TEXTATT1001", 0}, {"0", "TEXTATT1000", 0}, {"9x", "TEXTATT1001", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s_last_notice.clear();
        g_sizes_requested.clear();
        type(c.typed);
        if (c.refused) {
            ASSERT_TRUE(kvt::RunLoopUntil("the size box's notice", [&] { return !s_last_notice.empty(); }));
            EXPECT_EQ(s_last_notice, c.refused);
            EXPECT_TRUE(g_sizes_requested.empty());
            GlxChar* shown = glx_TextItemGetText(box);
            EXPECT_NE(glx_StringToStd(shown), c.typed) << "the refused size stays in the box";
            glx_StringFree(shown);
        } else {
            ASSERT_TRUE(kvt::RunLoopUntil("the size typed requested", [&] { return !g_sizes_requested.empty(); }));
            EXPECT_EQ(g_sizes_requested.back(), c.requested);
            EXPECT_TRUE(s_last_notice.empty());
        }
    }
    evt_unregister(watch, 1);
}

TEST_F(ViewBars, SlideTimeTypedIntoTheSorterBar) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_SORTER);
    ASSERT_NE(w, nullptr);
    Scene* master = p->style->sheet->scene_master;
    ASSERT_NE(master, nullptr);
    GlxDialogItem* f = glx_DialogFindItemNamed(w, "EFF_SLIDE_TIME");
    ASSERT_NE(f, nullptr);
    auto type = [&](const char* text) {
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, text);
        s_last_notice.clear();
        return app_SlideTimeCommit();
    };
    // With no scene selected the scene master takes the time.
    EXPECT_EQ(type("2.5"), 0);
    EXPECT_EQ(master->slide_time, 2500u);
    EXPECT_EQ(type("99999999999"), -1);
    EXPECT_EQ(s_last_notice, "TEXTATT1000");
    EXPECT_EQ(master->slide_time, 2500u);
    GlxChar* shown = glx_TextItemGetText(f);
    EXPECT_EQ(glx_StringToStd(shown), "2.5");
    glx_StringFree(shown);
    EXPECT_EQ(type("soon"), -1);
    EXPECT_EQ(s_last_notice, "TEXTATT1001");
    EXPECT_EQ(type("1.2345"), 0);
    EXPECT_EQ(master->slide_time, 1234u);
    // Choosing an effect sets the code of the scenes the bar edits.
    GlxDialogItem* erase = glx_DialogFindItemNamed(w, "EFF_ERASE_EFFECT");
    ASSERT_NE(erase, nullptr);
    ASSERT_EQ(glx_ListCount(erase), 7);
    glx_ItemSetValue(erase, 3);   // ERASE_WIPE_UP
    glx_IssueCommand(&erase->object, glx_InternTag("EFF_ERASE_EFFECT"), nullptr);
    EXPECT_EQ(master->erase_effect, 4u);
    GlxDialogItem* draw = glx_DialogFindItemNamed(w, "EFF_DRAW_EFFECT");
    glx_ItemSetValue(draw, 3);   // DRAW_OVERLAY
    glx_IssueCommand(&draw->object, glx_InternTag("EFF_DRAW_EFFECT"), nullptr);
    EXPECT_EQ(master->draw_effect, 3u);
    app_SorterBarUpdate(p);
    EXPECT_EQ(glx_ItemGetValue(erase), 3);
}

// A scene's draw effect set in Presentation > Effects... shows in the
// sorter bar of that scene: the dialog's selector is the dialog's (it
// shares its name with the bar's), and the bar follows a click on a
// scene and the dialog's OK.
TEST_F(ViewBars, EffectsBarShowsTheSelectedScenesOwnEffect) {
    app_ShowInit();
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_SORTER);
    ASSERT_NE(w, nullptr);
    Scene* scene = pres_SceneByNumber(p, 1);
    ASSERT_NE(scene, nullptr);
    GlxDialogItem* bar_draw = glx_DialogFindItemNamed(w, "EFF_DRAW_EFFECT");
    ASSERT_NE(bar_draw, nullptr);
    ASSERT_TRUE(Issue(w, "C_MB_PRE_EFFECTS"));
    glx_EventProcessPending();
    GlxDialog* d = show_EffectsDialog();
    ASSERT_NE(d, nullptr);
    // Try plays nothing, and says so by being disabled.
    GlxDialogItem* try_button = glx_DialogFindItemNamed(d, "TRY_EFFECT");
    ASSERT_NE(try_button, nullptr);
    EXPECT_FALSE(glx_ItemIsEnabled(try_button));
    GlxDialogItem* list = glx_DialogFindItemNamed(d, "EFF_SLIDE_LIST");
    ASSERT_NE(list, nullptr);
    glx_ListSetSelection(list, 0);
    GlxInputEvent none{};
    if (list->notify) list->notify(list, &none);
    GlxDialogItem* draw = glx_DialogFindItemNamed(d, "EFF_DRAW_EFFECT");
    ASSERT_NE(draw, nullptr);
    glx_ItemSetValue(draw, 6);   // Wipe left
    glx_IssueCommand(&draw->object, glx_InternTag("EFF_DRAW_EFFECT"), nullptr);
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(scene->draw_effect, 6u) << "the dialog's choice is written back on OK";
    // A click on the scene in the sorter selects it; the bar shows its effect.
    GlxDialogItem* a = glx_DialogFindItemNamed(w, "S_DR");
    ASSERT_NE(a, nullptr);
    SorterEntry* e = srt_FindEntry(p, scene);
    ASSERT_NE(e, nullptr);
    GlxRect wr;
    glx_ItemGetWindowRect(a, &wr);
    GlxInputEvent ev{};
    ev.x = wr.x + e->rect.x + e->rect.w / 2;
    ev.y = wr.y + e->rect.y + e->rect.h / 2;
    ev.click_count = 1;
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        ev.type = type;
        glx_WindowSimulateInput(&w->window, &ev);
    }
    glx_EventProcessPending();
    ASSERT_EQ(srt_SelectedScene(p, 0), scene);
    EXPECT_EQ(glx_ItemGetValue(bar_draw), 6);
    // With the scene selected, another choice in the dialog shows at its OK.
    ASSERT_TRUE(Issue(w, "C_MB_PRE_EFFECTS"));
    glx_EventProcessPending();
    d = show_EffectsDialog();
    ASSERT_NE(d, nullptr);
    list = glx_DialogFindItemNamed(d, "EFF_SLIDE_LIST");
    glx_ListSetSelection(list, 0);
    if (list->notify) list->notify(list, &none);
    draw = glx_DialogFindItemNamed(d, "EFF_DRAW_EFFECT");
    glx_ItemSetValue(draw, 4);   // Wipe up
    glx_IssueCommand(&draw->object, glx_InternTag("EFF_DRAW_EFFECT"), nullptr);
    EXPECT_EQ(scene->draw_effect, 6u) << "nothing is stored before OK";
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_EQ(scene->draw_effect, 4u);
    EXPECT_EQ(glx_ItemGetValue(bar_draw), 4);
    if (glx_WindowIsOpen(&d->window)) glx_DialogClose(d);
}

// The font and size menus follow the text: the face of the text in
// effect is the one checked font entry, the size menu holds that face's
// sizes, and choosing a size or stepping it requests one of them.
TEST_F(ViewBars, FontAndSizeMenusFollowTheFace) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    GlxMenu* fonts = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_FONT"));
    GlxMenu* sizes = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_SIZE"));
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(sizes, nullptr);
    std::vector<GlxTag> families(size_t(glx_MenuCommands(fonts, nullptr, 0)));
    ASSERT_GE(families.size(), 1u);
    glx_MenuCommands(fonts, families.data(), int(families.size()));
    const GlxTag chosen = families.back();
    const std::string family = std::string(glx_TagName(chosen)).substr(std::strlen("C_MB_TXT_FONT:"));
    GlxChar* name = glx_StringFromNative(family.c_str());
    int32_t three[] = {10, 20, 30}, one[] = {12};
    FontFace face{};
    face.name = name;
    face.size_count = 3;
    face.sizes = three;
    auto size_entries = [&] {
        std::vector<GlxTag> all(size_t(glx_MenuCommands(sizes, nullptr, 0)));
        glx_MenuCommands(sizes, all.data(), int(all.size()));
        std::string out;
        for (GlxTag t : all)
            if (std::string(glx_TagName(t)).rfind("C_MB_TXT_SIZE:", 0) == 0)
                out += std::string(glx_TagName(t)).substr(14) + (glx_MenuGetEntryToggle(sizes, t) ? "*" : "") + " ";
        return out;
    };
    // Requests 4/8 the controls send.
    static std::vector<uintptr_t> requested;
    requested.clear();
    EventHandler h[1] = {{0, 50, 4, 8, nullptr, nullptr}};
    evt_register(h, 1, [](EventRecord* e) {
        requested.push_back(reinterpret_cast<uintptr_t>(e->context));
        return 0;   // stop here: no text takes it
    });
    // The text in effect (0/1 carries its character attributes).
    CharAttrs a{};
    a.font.face = &face;
    a.font.size = 20;
    EventRecord ev{};
    ev.category = 0;
    ev.code = 1;
    ev.context = &a;
    evt_broadcast(&ev);
    for (GlxTag t : families) EXPECT_EQ(glx_MenuGetEntryToggle(fonts, t), t == chosen) << glx_TagName(t);
    EXPECT_EQ(size_entries(), "10 20* 30 ");
    GlxChar* field = glx_TextItemGetText(glx_DialogFindItemNamed(w, "FONT_SIZE"));
    EXPECT_EQ(glx_StringToStd(field), "20");
    glx_StringFree(field);
    // Choosing a size entry, and Larger and Smaller from the field's size,
    // request sizes of the face.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_TXT_SIZE:30")));
    ASSERT_TRUE(Issue(w, "LARGER_FONT"));
    ASSERT_TRUE(Issue(w, "SMALLER_FONT"));
    EXPECT_EQ(requested, (std::vector<uintptr_t>{30, 30, 10}));
    // At the smallest size of the face Smaller does nothing.
    a.font.size = 10;
    evt_broadcast(&ev);
    requested.clear();
    Issue(w, "SMALLER_FONT");
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(size_entries(), "10* 20 30 ");
    // A face with fewer sizes leaves exactly its own in the menu; Larger
    // and Smaller stay.
    face.size_count = 1;
    face.sizes = one;
    a.font.size = 14;
    evt_broadcast(&ev);
    EXPECT_EQ(size_entries(), "12 ");
    EXPECT_GE(glx_MenuFindEntry(sizes, glx_InternTag("LARGER_FONT")), 0);
    EXPECT_GE(glx_MenuFindEntry(sizes, glx_InternTag("SMALLER_FONT")), 0);
    // A face without sizes leaves no size to step to: Larger and Smaller
    // request nothing.
    face.size_count = 0;
    evt_broadcast(&ev);
    EXPECT_EQ(size_entries(), "");
    requested.clear();
    Issue(w, "LARGER_FONT");
    Issue(w, "SMALLER_FONT");
    EXPECT_TRUE(requested.empty());
    // Nor does a window that is none of the presentation's views (the
    // template every window is cloned from).
    face.size_count = 1;
    evt_broadcast(&ev);
    ASSERT_NE(app_MainTemplate(), nullptr);
    Issue(app_MainTemplate(), "LARGER_FONT");
    Issue(app_MainTemplate(), "SMALLER_FONT");
    EXPECT_TRUE(requested.empty());
    // A face of no entry (not on this host) checks none; a null face
    // leaves the menu as it is.
    GlxChar* missing = glx_StringFromNative("No Such Family Anywhere");
    FontFace other{};
    other.name = missing;
    app_FontMenuCheck(p, &other);
    for (GlxTag t : families) EXPECT_FALSE(glx_MenuGetEntryToggle(fonts, t));
    app_FontMenuCheck(p, &face);
    app_FontMenuCheck(p, nullptr);
    EXPECT_TRUE(glx_MenuGetEntryToggle(fonts, chosen));
    // A face requested from elsewhere (4/6) and a size announced (4/8)
    // are checked too.
    evt_unregister(h, 1);
    app_FontMenuCheck(p, &other);
    EventRecord font{};
    font.category = 4;
    font.code = 6;
    font.context = &face;
    evt_broadcast(&font);
    EXPECT_TRUE(glx_MenuGetEntryToggle(fonts, chosen));
    face.size_count = 3;
    face.sizes = three;
    app_SizeMenuBuild(p, &face);
    EventRecord size{};
    size.category = 4;
    size.code = 8;
    size.context = reinterpret_cast<void*>(uintptr_t(30));
    evt_broadcast(&size);
    EXPECT_EQ(size_entries(), "10 20 30* ");
    glx_StringFree(missing);
    glx_StringFree(name);
}

TEST_F(ViewBars, EditCommandsByViewKindAndScenes) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    // Five scenes, the third current: a new scene goes fourth.
    for (int i = 0; i < 4; i++) ASSERT_TRUE(Issue(w, "C_ADDSLIDE"));
    ASSERT_EQ(pres_SceneCount(p), 5);
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 3));
    ASSERT_TRUE(Issue(w, "C_ADDSLIDE"));
    EXPECT_EQ(pres_SceneCount(p), 6);
    EXPECT_EQ(p->current_scene->number, 4);
    Scene* added = p->current_scene;
    ASSERT_TRUE(Issue(w, "C_DELETESLIDE"));
    EXPECT_EQ(pres_SceneCount(p), 5);
    EXPECT_NE(p->current_scene, added);
    // Undo brings the deleted scene back, and Redo deletes it again; each
    // announces its batch of changes (28/77 then 28/78) about the
    // presentation it changed, so that a handler waiting on that
    // presentation's batches hears them.
    static std::vector<std::pair<int, void*>> batches;
    batches.clear();
    EventHandler watch[1] = {{.registered = 0, .priority = 0, .category = 28, .code = 0, .subject = nullptr,
                              .context = nullptr}};
    evt_register(watch, 1, [](EventRecord* e) {
        batches.emplace_back(e->code, e->subject);
        return 1;
    });
    const std::vector<std::pair<int, void*>> about_p = {{77, p}, {78, p}};
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(pres_SceneCount(p), 6);
    EXPECT_EQ(batches, about_p);
    batches.clear();
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_EQ(pres_SceneCount(p), 5);
    EXPECT_EQ(batches, about_p);
    evt_unregister(watch, 1);
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(pres_SceneCount(p), 6);
    // Select all in the editor selects the drawing's objects.
    ASSERT_TRUE(Issue(w, "C_MB_EDT_SALL"));
}

// One character of the text being edited selected as a user selects it:
// a press at its leading edge and a drag into it, straight to the view's
// input hook in its window item's coordinates.
void SelectChar(TextView* v, int32_t pos) {
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->transform, nullptr);
    float ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_NE(txt_ViewCharPoint(v, pos, &ax, &ay, 0), nullptr);
    ASSERT_NE(txt_ViewCharPoint(v, pos, &bx, &by, 1), nullptr);
    const GlxMatrix* m = v->transform;
    auto send = [&](int type, float across) {
        float vx = ax + (bx - ax) * across, vy = ay + 8;
        GlxInputEvent e{};
        e.type = type;
        e.x = int(std::lround(m->a * vx + m->c * vy + m->tx));
        e.y = int(std::lround(m->b * vx + m->d * vy + m->ty));
        e.click_count = 1;
        txt_ViewInput(v, &e);
    };
    send(GLX_INPUT_BUTTON_DOWN, 0.2f);
    send(GLX_INPUT_DRAG, 0.5f);
    ASSERT_EQ(v->text->sel_anchor, pos);
    ASSERT_EQ(v->text->sel_end, pos);
}

// A text being edited in place in the editor takes the Edit menu's cut
// and paste: characters go, the drawing's objects stay.
TEST_F(ViewBars, EditCommandsGoToTheTextEditedInTheEditor) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* a = glx_DialogFindItemNamed(w, "E_DR");
    ASSERT_NE(a, nullptr);
    Vrect* d = app_WindowDrawing(w);
    ASSERT_NE(d, nullptr);
    // Keys straight to the text being edited (the editor's own key path
    // is not what this test is about).
    auto key = [&](int k, int mods = 0) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = k;
        e.modifiers = mods;
        ASSERT_NE(txt_ActiveView(), nullptr);
        txt_ViewInput(txt_ActiveView(), &e);
    };
    // The scene's title object edited in place, as a double click on it does.
    DrawObject* o = pres_FindTextObject(d, pres_CurrentScene(p)->title);
    ASSERT_NE(o, nullptr);
    Ll2List* edited = ll2_create();
    ll2_append(edited, o);
    ASSERT_EQ(ve_EditText(d, edited), 0);
    ll2_destroy(edited, nullptr, nullptr);
    ASSERT_EQ(ve_EditedTextObject(d), o);
    ASSERT_EQ(txt_ActiveView(), ob_doc_View(o));
    const int objects = d->objects->count;
    for (char c : std::string("abc")) key(c);
    TextRecord* t = txt_ActiveView()->text;
    auto text = [&] {
        std::string out;
        for (int32_t i = 0; i + 1 < t->length; i++) out.push_back(char(txt_GetChars(t, i, 1)[0]));
        return out;
    };
    ASSERT_EQ(text(), "abc");
    SelectChar(txt_ActiveView(), 2);
    ASSERT_TRUE(Issue(w, "CUT"));
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(d->objects->count, objects);
    EXPECT_EQ(ve_EditedTextObject(d), o);
    key(GLX_KEY_HOME);
    ASSERT_TRUE(Issue(w, "PASTE"));
    EXPECT_EQ(text(), "cab");
    EXPECT_EQ(d->objects->count, objects);
    ve_EndTextEdit();
}

// The format controls follow the caret through a text edited in place:
// a bold letter shows the bold toggle on, a plain one off.
TEST_F(ViewBars, FormatControlsFollowTheCaret) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    Vrect* d = app_WindowDrawing(w);
    ASSERT_NE(d, nullptr);
    GlxDialogItem* bold = glx_DialogFindItemNamed(w, "BOLD_TEXT");
    ASSERT_NE(bold, nullptr);
    auto key = [&](int k, int mods = 0) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = k;
        e.modifiers = mods;
        ASSERT_NE(txt_ActiveView(), nullptr);
        txt_ViewInput(txt_ActiveView(), &e);
    };
    DrawObject* o = pres_FindTextObject(d, pres_CurrentScene(p)->title);
    ASSERT_NE(o, nullptr);
    Ll2List* edited = ll2_create();
    ll2_append(edited, o);
    ASSERT_EQ(ve_EditText(d, edited), 0);
    ll2_destroy(edited, nullptr, nullptr);
    for (char c : std::string("ab")) key(c);
    SelectChar(txt_ActiveView(), 1);
    ASSERT_TRUE(Issue(w, "BOLD_TEXT"));
    ASSERT_EQ(txt_CharAttrsAt(txt_ActiveView()->text, 1, nullptr)->font.style & 1, 1u) << "the b is bold";
    key(GLX_KEY_HOME);
    EXPECT_EQ(glx_ToggleGetValue(bold), 0) << "the caret before the plain a";
    key(GLX_KEY_END);
    EXPECT_EQ(glx_ToggleGetValue(bold), 1) << "the caret after the bold b";
    // A second paragraph set flush right: the justification selector shows
    // the paragraph the caret is in.
    GlxDialogItem* just = glx_DialogFindItemNamed(w, "JUSTIFICATION");
    ASSERT_NE(just, nullptr);
    auto column = [&]() -> long {
        int row = -1, col = -1;
        if (!glx_ObjectIsA(&just->object, glx_PaletteClass)) return glx_ItemGetValue(just);
        return glx_PaletteGetSelection(just, &row, &col) ? col : -1;
    };
    key(GLX_KEY_END);
    key(GLX_KEY_RETURN);
    key('c');
    ASSERT_TRUE(Issue(w, "RIGHT_JUSTIFICATION"));
    ASSERT_EQ(column(), 2);
    key(GLX_KEY_UP);
    const int first = txt_ParaAttrsAt(txt_ActiveView()->text, 0, nullptr)->justification;
    ASSERT_NE(first, 1) << "the first paragraph is not flush right";
    EXPECT_EQ(column(), first == 0 ? 0 : first == 2 ? 1 : 3) << "the caret in the first paragraph";
    key(GLX_KEY_DOWN);
    EXPECT_EQ(column(), 2) << "the caret in the second paragraph";
    ve_EndTextEdit();
}

TEST_F(ViewBars, LinkStatusChangesOnlyWhenTheLinkDoes) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    LinkRecord go{};
    go.kind = LINK_GOTO;
    go.scene_id = p->current_scene->id;
    EXPECT_EQ(app_LinkStatusShow(&go, w), 1);
    EXPECT_EQ(app_LinkStatusShow(&go, w), 0);
    LinkRecord next{};
    next.kind = LINK_NEXT;
    EXPECT_EQ(app_LinkStatusShow(&next, w), 1);
    // A kind the program does not know (a bare code read from a file)
    // counts as a change every time and leaves the text and the picture.
    GlxDialogItem* status = glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA");
    GlxDialogItem* picture = glx_DialogFindItemNamed(w, "LINK_STATUS_IMAGE");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(picture, nullptr);
    const std::string told = status->title ? glx_StringToStd(status->title) : "";
    EXPECT_FALSE(told.empty());
    ASSERT_NE(glx_PaletteItemGetImage(picture, 0, 0), nullptr);
    LinkRecord bare{};
    bare.kind = 14;
    EXPECT_EQ(app_LinkStatusShow(&bare, w), 1);
    EXPECT_EQ(app_LinkStatusShow(&bare, w), 1);
    EXPECT_EQ(status->title ? glx_StringToStd(status->title) : "", told);
    EXPECT_NE(glx_PaletteItemGetImage(picture, 0, 0), nullptr) << "the picture stays";
    EXPECT_EQ(app_LinkStatusShow(&next, w), 1);
    LinkRecord a{}, b{};
    a.kind = b.kind = LINK_TARGET;
    a.url = glx_StringFromNative("http://example.org/");
    b.url = glx_StringFromNative("http://example.org/");
    a.description = glx_StringFromNative("Example");
    b.description = glx_StringFromNative("Example");
    b.image = glx_ImageCreate(4, 4, 24);
    EXPECT_EQ(app_LinkStatusShow(&a, w), 1);
    EXPECT_EQ(app_LinkStatusShow(&a, w), 0);
    EXPECT_EQ(app_LinkStatusShow(&b, w), 1);   // the image rule
    GlxChar* text = app_LinkStatusText(&a);
    EXPECT_EQ(glx_StringToStd(text), "Example");
    glx_StringFree(text);
    EXPECT_EQ(app_LinkStatusShow(nullptr, w), 1);
    EXPECT_EQ(app_LinkStatusShow(nullptr, w), 0);
    glx_StringFree(a.url);
    glx_StringFree(b.url);
    glx_StringFree(a.description);
    glx_StringFree(b.description);
    glx_ImageDestroy(b.image);
}

// The window keeps a copy of the link its status shows; File > Close
// frees it with the window (the sanitizer build reports it lost
// otherwise), for each kind of link.
TEST_F(ViewBars, ClosingAWindowFreesTheLinkItsStatusShows) {
    LinkRecord go{}, target{};
    go.kind = LINK_GOTO;
    target.kind = LINK_TARGET;
    target.url = glx_StringFromNative("http://example.org/");
    target.description = glx_StringFromNative("Example");
    for (LinkRecord* link : {&go, &target}) {
        Presentation* p = new_document_window();
        ASSERT_NE(p, nullptr);
        app_SetCurrentViewKind(VIEW_KIND_EDITOR);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        glx_EventProcessPending();
        GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(app_LinkStatusShow(link, w), 1);
        ASSERT_TRUE(Issue(w, "C_MB_FIL_CLOSE"));
        glx_EventProcessPending();
        EXPECT_FALSE(pres_IsOpen(p));
    }
    glx_StringFree(target.url);
    glx_StringFree(target.description);
}

TEST_F(ViewBars, DrawToolsOpensThePanel) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    // The Drawing menu's entry, enabled, issues it through the command table.
    ASSERT_TRUE(glx_MenuEntryIsEnabled(glx_DialogGetMenuBar(w), glx_InternTag("DRAW_TOOLS")));
    ASSERT_TRUE(Issue(w, "DRAW_TOOLS"));
    ASSERT_NE(tool_Panel(), nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&tool_Panel()->window));
    EXPECT_STREQ(tool_LastValidCell(), "POINTER");
    tool_PanelShutdown();
}

}  // namespace

// ---- a data chart inserted into a scene ---------------------------------------------------

// A column chart joins the current scene as the chart-type dialog adds it;
// C_EDITCHART opens its data sheet, the sheet's Apply lays the chart out on
// the scene's drawing, where it is drawn; undo takes it off and redo puts
// it back.
// The chart menu as the user reaches it: Add Chart opens the gallery, a
// click on a kind only chooses it and OK adds that chart; with a column
// chart selected the legend dialog opens on its graph and its OK changes
// the chart; a pie dialog does not open on a column chart.
TEST_F(ViewBars, ChartMenuReachesTheGalleryAndTheChartDialogs) {
    ds_RegisterHooks();   // the datasheets go with their charts, as in the program
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    Scene* s = pres_CurrentScene(p);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_CHR")), nullptr);
    // Chart > Add Chart...: the gallery.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_CHR_ADDC")));
    glx_EventProcessPending();
    ChartDialog* gallery = cd_Find(CD_GALLERY);
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    ASSERT_TRUE(glx_WindowIsOpen(&gd->window));
    // A click on the bullet cell and then on the pie cell, as the mouse
    // makes them: each only chooses (no bullet chart is added).
    GlxDialogItem* kinds = glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE");
    ASSERT_NE(kinds, nullptr);
    const size_t charts_before = s->charts ? s->charts->count : 0;
    GlxRect r;
    glx_ItemGetWindowRect(kinds, &r);
    auto click = [&](int row, int col) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_UP;
        e.x = r.x + col * r.w / 5 + r.w / 10;
        e.y = r.y + row * r.h / 2 + r.h / 4;
        e.click_count = 1;
        glx_EventDeliverInput(&gd->window, &e);
    };
    auto chosen = [&]() -> std::string {
        int row = -1, col = -1;
        if (!glx_PaletteGetSelection(kinds, &row, &col)) return "";
        return glx_TagName(glx_PaletteItemGetTag(kinds, row, col));
    };
    // Each kind's cell shows a picture and its name.
    for (int row = 0; row < 2; row++)
        for (int col = 0; col < 5; col++) {
            GlxChar* name = glx_PaletteItemGetTitle(kinds, row, col);
            EXPECT_FALSE(glx_StringToStd(name).empty()) << row << " " << col;
            glx_StringFree(name);
            EXPECT_NE(glx_PaletteItemGetImage(kinds, row, col), nullptr) << row << " " << col;
        }
    click(0, 0);
    std::string first = chosen();
    ASSERT_TRUE(first == "ADD_BULLET" || first == "ADD_AREA") << first;
    const int pie_row = first == "ADD_BULLET" ? 1 : 0;   // rows may count from the bottom
    EXPECT_EQ(s->charts ? s->charts->count : 0, charts_before) << "choosing a kind adds nothing";
    click(pie_row, 1);
    ASSERT_EQ(chosen(), "ADD_PIE");
    ASSERT_TRUE(glx_WindowIsOpen(&gd->window));
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    EXPECT_FALSE(glx_WindowIsOpen(&gd->window));
    ASSERT_EQ(s->charts ? s->charts->count : 0, charts_before + 1);
    SceneChart* pie = pres_SceneLastChart(s);
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->kind, 6);
    EXPECT_EQ(p->current_chart, pie);
    // A column chart with data, selected.
    SceneChart* c = pres_ChartNew(1, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(AddChartToSlide(p, c, s, pres_SceneLastChart(s), 1), 1);
    p->current_chart = c;
    auto* sheet = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_FillSampleData(sheet, DS_KIND_SERIES);
    c->content = sheet;
    ASSERT_EQ(zchGraphApplySheet(c), 0);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->legendOn);
    // Chart > Pie Style... opens nothing on a column chart.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("PIE_STYLE")));
    ChartDialog* pie_style = cd_Find(CD_PIE_STYLE);
    EXPECT_TRUE(!pie_style || !glx_WindowIsOpen(&pie_style->confirm->dialog.window));
    // Chart > Legend...: bound to the selected chart's graph; legend off, OK.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_CHR_LGND")));
    glx_EventProcessPending();
    ChartDialog* legend = cd_Find(CD_LEGEND);
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&legend->confirm->dialog.window));
    EXPECT_EQ(legend->bound.graph, g);
    EXPECT_EQ(legend->bound.chart, c);
    GlxDialogItem* show = cd_Item(legend, "CHT_LG_SHOW");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(glx_ToggleGetValue(show), 1);
    glx_ToggleSetValue(show, 0);
    cd_Press(legend, GLX_CONFIRM_OK);
    EXPECT_FALSE(g->legendOn);
    EXPECT_EQ(legend->rebuilds, 1);
    ASSERT_NE(g->group, nullptr);
    EXPECT_NE(g->group->list_node, nullptr) << "laid out again on the scene";
    // The axis-scale dialog opens on the same graph.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("AXIS_SCALING")));
    ChartDialog* scale = cd_Find(CD_AXIS_SCALE);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->bound.graph, g);
    glx_DialogClose(&scale->confirm->dialog);
}

// The pixels of two pictures of a window that differ.
int changed_pixels(const GlxImage* a, const GlxImage* b) {
    if (!a || !b || a->width != b->width || a->height != b->height) return -1;
    int n = 0;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++)
            if ((glx_ImagePixelRGB(a, x, y) & 0xffffff) != (glx_ImagePixelRGB(b, x, y) & 0xffffff)) n++;
    return n;
}

// The editor shows a chart as soon as the gallery's OK adds it, and again
// as soon as the datasheet's Apply changes it, without paging away.
TEST_F(ViewBars, ChartShowsAtOnceWhenAddedAndApplied) {
    ds_RegisterHooks();
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    // The scene's drawing holds no object list at all, as a scene read
    // from a file with only placeholders: the chart makes the list.  (The
    // new scene's own objects stand aside meanwhile.)
    Scene* s = pres_CurrentScene(p);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    Ll2List* aside = s->drawing->objects;
    s->drawing->objects = nullptr;
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, s, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    ASSERT_NE(area, nullptr);
    glx_ItemInvalidate(area);
    glx_EventProcessPending();
    ASSERT_NE(glx_ItemBackingImage(area), nullptr);
    GlxImage* before = glx_ImageCopy(glx_ItemBackingImage(area));
    // Chart > Add Chart..., Column, sample data, OK.
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_CHR_ADDC")));
    glx_EventProcessPending();
    ChartDialog* gallery = cd_Find(CD_GALLERY);
    ASSERT_NE(gallery, nullptr);
    GlxDialog* gd = &gallery->confirm->dialog;
    GlxDialogItem* kinds = glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE");
    ASSERT_NE(kinds, nullptr);
    ASSERT_TRUE(glx_PaletteSelectItem(kinds, glx_InternTag("ADD_COLUMN")));
    glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 1);
    cd_Press(gallery, GLX_CONFIRM_OK);
    glx_EventProcessPending();
    SceneChart* c = pres_SceneLastChart(s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, 1);
    GlxImage* added = glx_ImageCopy(glx_ItemBackingImage(area));
    EXPECT_GT(changed_pixels(before, added), 2000) << "the new chart is not shown";
    // The editor picks from the list that holds it.
    EditLayer* layer = ve_CurrentLayer(s->drawing);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(c->object, nullptr);
    bool held = false;
    for (Ll2Node* n = layer->objects ? layer->objects->head : nullptr; n; n = n->next) held |= n->data == c->object;
    EXPECT_TRUE(held) << "the editor does not hold the chart";
    // The datasheet: B2 becomes 40, Apply: the view changes at once.
    GlxConfirm* sheet = ds_DialogConfirm();
    ASSERT_NE(sheet, nullptr);
    auto* d = static_cast<Datasheet*>(c->content);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(ds_SetCell(d, DS_NUMBER, 2, 2, nullptr, 40.0f), 0);
    glx_ConfirmPress(sheet, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_GT(changed_pixels(added, glx_ItemBackingImage(area)), 200) << "the applied change is not shown";
    glx_ImageDestroy(before);
    glx_ImageDestroy(added);
    if (aside) {
        ll2_splice(s->drawing->objects, nullptr, aside, nullptr, nullptr);
        ll2_destroy(aside, nullptr, nullptr);
    }
}

TEST_F(ViewBars, DataChartInsertedDrawnUndoneAndRedone) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(w, nullptr);
    Scene* s = pres_CurrentScene(p);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    ASSERT_NE(s->drawing, nullptr);
    SceneChart* c = pres_ChartNew(1, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->body, nullptr);   // the chart engine made its graph
    ASSERT_EQ(AddChartToSlide(p, c, s, pres_SceneLastChart(s), 1), 1);
    p->current_chart = c;
    if (p->journal) undo_close_group(p->journal, nullptr);
    ASSERT_TRUE(Issue(w, "C_EDITCHART"));
    auto* sheet = static_cast<Datasheet*>(c->content);
    ASSERT_NE(sheet, nullptr);
    const char* names[] = {"", "North", "South"};
    for (int col = 2; col <= 3; col++) ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 1, col, names[col - 1], 0), 0);
    for (int row = 2; row <= 4; row++) {
        ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, row, 1, ("Q" + std::to_string(row - 1)).c_str(), 0), 0);
        for (int col = 2; col <= 3; col++) ASSERT_EQ(ds_SetCell(sheet, DS_NUMBER, row, col, nullptr, float(row * col)), 0);
    }
    ASSERT_EQ(ds_ApplySheet(), 0);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g->axes, nullptr);
    ASSERT_NE(g->group, nullptr);
    EXPECT_NE(g->group->list_node, nullptr);
    EXPECT_EQ(c->object, g->group);
    EXPECT_EQ(g->seriesCount, 3);
    // Drawn: the scene's picture shows the first series' colour inside its
    // tallest bar.
    GlxImage* img = glx_ImageCreate(792, 612, 24);
    ASSERT_EQ(ob_DrawSceneImage(p, s, img), 0);
    const ChartSeries& series = g->series[1];
    double r[4];
    zchMapRect(g, series.points + 4 * 2, r, zchValueTransform(g, &series));
    uint8_t red, green, blue;
    clr_ToRGB(&series.attrs->render_attrs->fill_paint.u.color, &red, &green, &blue);
    float k = std::fmin(792 / p->page.width, 612 / p->page.height);
    int x = int((r[0] + r[2] / 2) * k), y = int((r[1] + r[3] * 0.75) * k);
    EXPECT_EQ(glx_ImagePixelRGB(img, x, 612 - 1 - y) & 0xffffff, (uint32_t(red) << 16) | (green << 8) | blue);
    glx_ImageDestroy(img);
    // Undo takes the chart (and its drawing) off the scene; redo brings it back.
    ASSERT_TRUE(Issue(w, "UNDO"));
    EXPECT_EQ(g->group->list_node, nullptr);
    ASSERT_TRUE(Issue(w, "REDO"));
    EXPECT_NE(g->group->list_node, nullptr);
    // Saved and read back (the datasheet's records registered as at the
    // program's start): the chart keeps its series, lays out again on its
    // scene, and the reopened file saves to the same bytes.
    ds_RegisterHooks();
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    uint32_t bytes = 0;
    ASSERT_GE(pres_WriteFile(f, p, &bytes), 0) << pres_LastError();
    EXPECT_NE(g->group->list_node, nullptr);   // back on the scene after the save
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, &bytes);
    std::fclose(f);
    ASSERT_NE(back, nullptr) << pres_LastError();
    Scene* bs = pres_FirstScene(back);
    ASSERT_NE(bs, nullptr);
    SceneChart* bc = pres_SceneLastChart(bs);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->kind, 1);
    auto* bg = static_cast<ChartGraph*>(bc->body);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->seriesCount, 3);
    ASSERT_NE(bg->group, nullptr);
    EXPECT_EQ(bc->object, bg->group);
    EXPECT_NE(bg->group->list_node, nullptr);
    double br[4];
    zchMapRect(bg, bg->series[1].points + 4 * 2, br, zchValueTransform(bg, &bg->series[1]));
    for (int i = 0; i < 4; i++) EXPECT_NEAR(br[i], r[i], 1e-3) << i;
    pres_Destroy(back);
}

namespace {

// The text colour well follows the window the user brings forward: each
// presentation's window shows the colour new text gets in that
// presentation, back and forth.
TEST_F(ViewBars, TextWellFollowsThePresentationWhoseWindowIsCurrent) {
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    Presentation* q = new_document_window();
    ASSERT_NE(q, nullptr);
    app_ShowPresentation(q, pres_CurrentScene(q), 0);
    glx_EventProcessPending();
    ASSERT_TRUE(p->style && p->style->sheet && p->style->sheet->char_defaults);
    ASSERT_TRUE(q->style && q->style->sheet && q->style->sheet->char_defaults);
    ASSERT_NE(p->style->sheet->char_defaults, q->style->sheet->char_defaults);
    clr_SetRGB(&p->style->sheet->char_defaults->color, 0xC0, 0x10, 0x10);
    clr_SetRGB(&q->style->sheet->char_defaults->color, 0x10, 0x90, 0x30);
    GlxDialog* wp = Window(p, VIEW_KIND_EDITOR);
    GlxDialog* wq = Window(q, VIEW_KIND_EDITOR);
    ASSERT_TRUE(wp && wq);
    auto shown = [] {
        const ColorValue* c = app_WellColour("E_TB_TEXT_COLOR");
        uint8_t r = 0, g = 0, b = 0;
        if (!c || clr_ToRGB(c, &r, &g, &b) != 0) return -1;
        return (r << 16) | (g << 8) | b;
    };
    for (int round = 0; round < 2; ++round) {
        glx_WindowRaise(&wp->window);
        ASSERT_TRUE(kvt::RunLoopUntil("the first window current", [&] { return pres_Current() == p; }));
        EXPECT_TRUE(kvt::RunLoopUntil("the well shows the first colour", [&] { return shown() == 0xC01010; }))
            << std::hex << shown();
        glx_WindowRaise(&wq->window);
        ASSERT_TRUE(kvt::RunLoopUntil("the second window current", [&] { return pres_Current() == q; }));
        EXPECT_TRUE(kvt::RunLoopUntil("the well shows the second colour", [&] { return shown() == 0x109030; }))
            << std::hex << shown();
    }
}

// Window > Tile, chosen in the menu, gives every window a smaller size:
// each view set to Fit (as a new window's is) shows its whole page in its
// tiled window; a view given a zoom of its own keeps it.
TEST_F(ViewBarsInTheFrame, WindowTileKeepsFitViewsShowingTheWholePage) {
    GlxWindow* frame = app_MdiFrame();
    ASSERT_NE(frame, nullptr);
    GlxRect big = glx_RectMake(0, 0, 1200, 900);
    glx_WindowSetRect(frame, &big);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    std::vector<Presentation*> ps;
    for (int i = 0; i < 3; i++) {
        Presentation* p = new_document_window();
        ASSERT_NE(p, nullptr);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        ps.push_back(p);
    }
    glx_EventProcessPending();
    auto fitted = [](Presentation* p) {
        ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
        const PageLayout* pg = p->style->sheet->page;
        return std::fmin(float(vs->view.device->width) / (pg->width + 36),
                         float(vs->view.device->height) / (pg->height + 36));
    };
    // The last window at 100%: it is no longer set to Fit.
    GlxDialog* last = Window(ps.back(), VIEW_KIND_EDITOR);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(Issue(last, "C_MB_VIE_MAGN_100"));
    glx_EventProcessPending();
    std::vector<int> widths;
    for (Presentation* p : ps) widths.push_back(qve_ViewSettingsOf(p, QVE_VIEW_EDITOR)->view.device->width);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(last), glx_InternTag("Tile")));
    ASSERT_TRUE(kvt::RunLoopUntil("the views take their tiled sizes", [&] {
        for (size_t i = 0; i < ps.size(); i++)
            if (qve_ViewSettingsOf(ps[i], QVE_VIEW_EDITOR)->view.device->width == widths[i]) return false;
        return true;
    }));
    glx_EventProcessPending();
    for (size_t i = 0; i + 1 < ps.size(); i++) {
        EXPECT_EQ(qve_ViewSettingsOf(ps[i], QVE_VIEW_EDITOR)->zoom_fixed, 0);
        EXPECT_NEAR(qve_GetViewZoom(QVE_VIEW_EDITOR, ps[i]), fitted(ps[i]), 1e-4f) << "window " << i;
    }
    EXPECT_FLOAT_EQ(qve_GetViewZoom(QVE_VIEW_EDITOR, ps.back()), 1.0f);
}

// The master view opened from the editor's View menu in a window of its
// own shows in its size box the size of the text it edits, as the
// editor's box does (it showed its layout's 10).
void MasterSizeBoxMatchesTheEditors();
TEST_F(ViewBars, TheMasterWindowsSizeBoxShowsTheSizeOfItsText) { MasterSizeBoxMatchesTheEditors(); }
TEST_F(ViewBarsInTheFrame, TheMasterWindowsSizeBoxShowsTheSizeOfItsText) { MasterSizeBoxMatchesTheEditors(); }
void MasterSizeBoxMatchesTheEditors() {
    auto Window = [](Presentation* p, int kind) {
        DocWindow* w = app_ViewWindow(p, kind);
        return w ? app_DocDialog(w) : nullptr;
    };
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* editor = Window(p, VIEW_KIND_EDITOR);
    ASSERT_NE(editor, nullptr);
    auto shown = [](GlxDialog* w) {
        GlxDialogItem* box = glx_DialogFindItemNamed(w, "FONT_SIZE");
        if (!box) return std::string("(none)");
        GlxChar* t = glx_TextItemGetText(box);
        std::string s = glx_StringToStd(t);
        glx_StringFree(t);
        return s;
    };
    const std::string in_editor = shown(editor);
    ASSERT_FALSE(in_editor.empty());
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(editor), glx_InternTag("VIEW_MASTER")));
    glx_EventProcessPending();
    GlxDialog* master = Window(p, VIEW_KIND_MASTER);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(shown(master), in_editor);
}

}  // namespace
