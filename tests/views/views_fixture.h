// views_fixture.h - a presentation shown in a document window built by
// hand with the items the editor and master views use (drawing area,
// rulers, corner, scroll bars, scene indicator), on the off-screen
// platform.  The window is the presentation's editor (or master) view:
// its view table holds it, and its object data is the presentation.
//
// Window layout (y up): the vertical ruler E_VR at (0, 20, 16, 400), the
// horizontal ruler E_HR at (16, 420, 600, 16), the corner E_BLANK at
// (0, 420, 16, 16), the drawing area E_DR at (16, 20, 600, 400).
#pragma once
#include <gtest/gtest.h>

#include "document/doc_test_util.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_guides.h"
#include "editor/ve_tools.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "views/ev_view.h"
#include "views/mv_view.h"
#include "views/ruler.h"
#include "views/view_host.h"

namespace viewtest {

inline void StartOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    raster_Init();
    ASSERT_EQ(qve_system_init(), 0);
}

// The item classes of the window: made once, as the main window makes
// them once, so that the rulers patch them once.
struct Classes {
    GlxClass* area;
    GlxClass* ruler;
    GlxClass* corner;
};
inline const Classes& WindowClasses() {
    static Classes c{};
    if (!c.area) {
        c.area = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        c.ruler = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        c.corner = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    }
    return c;
}

inline GlxDialogItem* AddItem(GlxDialog* d, const GlxClass* cls, const char* tag, int x, int y, int w, int h) {
    GlxRect r = glx_RectMake(x, y, w, h);
    GlxDialogItem* it = glx_ItemCreate(cls, glx_InternTag(tag), &r);
    glx_DialogAddItem(d, it);
    return it;
}

inline GlxDialog* NewDocWindow() {
    const Classes& c = WindowClasses();
    GlxRect r = glx_RectMake(30, 30, 660, 460);
    GlxDialog* d = glx_DialogCreate(&r, "document");
    AddItem(d, c.area, "E_DR", 16, 20, 600, 400);
    AddItem(d, c.ruler, "E_VR", 0, 20, 16, 400);
    AddItem(d, c.ruler, "E_HR", 16, 420, 600, 16);
    AddItem(d, c.corner, "E_BLANK", 0, 420, 16, 16);
    AddItem(d, glx_ScrollBarClass, "E_VS", 640, 20, 16, 416);
    AddItem(d, glx_ScrollBarClass, "E_HS", 16, 0, 600, 16);
    AddItem(d, glx_ScrollBarClass, "H_VS", 640, 20, 16, 416);
    AddItem(d, glx_ScrollBarClass, "H_HS", 16, 0, 600, 16);
    AddItem(d, glx_TextItemClass, "E_GOTO", 620, 440, 40, 16);
    return d;
}

// A presentation of three scenes (the second current) in an editor window.
class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        p = BuildPresentation();
        pres_OpenListAdd(p);
        pres_SetCurrent(p);
        p->current_scene = pres_SceneByNumber(p, 2);
        for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) qve_EnsureSceneDrawing(p, s);
        qve_EnsureSceneDrawing(p, view_SceneMaster(p));
        w = NewDocWindow();
        glx_ObjectSetData(&w->window.object, p);
        p->views[0].kind = VIEW_EDITOR;
        p->views[0].window = reinterpret_cast<DocWindow*>(w);
        view_EditorInit(w);
        view_MasterInit(w);
        glx_DialogOpen(w);
        glx_EventProcessPending();
    }
    void TearDown() override {
        int kind = p->views[0].kind;
        if (kind == VIEW_EDITOR) view_EditorDeactivate(p, w);
        if (kind == VIEW_MASTER) view_MasterDeactivate(p, w);
        p->views[0] = ViewPair{};
        qve_ViewsForget(p);
        pres_OpenListRemove(p);
        pres_SetCurrent(nullptr);
        pres_Destroy(p);
        glx_ObjectDestroy(&w->window.object);
        glx_EventProcessPending();
    }
    GlxDialogItem* Item(const char* tag) { return glx_DialogFindItemNamed(w, tag); }
    // Switches the window to another view kind, as the shell does.
    void Switch(int kind) {
        int old = p->views[0].kind;
        if (old == VIEW_EDITOR) view_EditorDeactivate(p, w);
        if (old == VIEW_MASTER) view_MasterDeactivate(p, w);
        p->views[0].kind = kind;
        int rc = kind == VIEW_EDITOR ? view_EditorActivate(p, w) : view_MasterActivate(p, w);
        ASSERT_EQ(rc, 0);
        glx_EventProcessPending();
    }

    Presentation* p = nullptr;
    GlxDialog* w = nullptr;
};

}  // namespace viewtest
