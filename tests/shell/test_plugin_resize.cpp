// The show in the browser plug-in's window when the window changes its
// size while a message box runs its own loop: the size change waits until
// the box has closed, then the show goes on a canvas of the window's size
// at that time.  The plug-in's window is a host record of this program;
// its size changes reach the window procedure as the host delivers them.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/loop.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_ui.h"
#include "psinterp/psi_import.h"
#include "raster/pmap.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_filedlg.h"
#include "shell/app_import.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_plugin.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"
#include "show/show_state.h"

namespace {

int g_client_w = 0, g_client_h = 0;
void ClientSize(PlgWindow*, int* w, int* h) {
    *w = g_client_w;
    *h = g_client_h;
}
int TakePost(PlgWindow*, unsigned, uintptr_t, intptr_t) { return 0; }

const PresShellHooks kShellHooks = {
    .notice = app_DocumentNotice,
    .string = app_StringRef,
    .pref_bool = nullptr,
    .busy_begin = app_BusyBegin,
    .busy_end = app_BusyEnd,
    .status_text = nullptr,
    .stop_pressed = nullptr,
    .show_presentation = app_ShowPresentation,
    .follow_link = nullptr,
    .view_window = nullptr,
};

// The host tells the window procedure the window's new client size.
void HostResizes(PlgWindow* w, int width, int height) {
    g_client_w = width;
    g_client_h = height;
    PluginProc(w, PLG_WM_SIZE, 0, intptr_t(width) | (intptr_t(height) << 16));
}

class PluginWindow : public ::testing::Test {
protected:
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kvplugwinXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        psi_Init(app_LocaleDirectory);
        app_ImportInit();
        pres_OpenListInit();
        main_window_build();
        pres_SetShellHooks(&kShellHooks);
    }
    void TearDown() override {
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
};

}  // namespace

// The window is made smaller, then smaller again, while a message box is
// open over the show: inside the box's loop the show keeps its canvas and
// views; once the box has closed they are rebuilt for the last size.
TEST_F(PluginWindow, AResizeDuringAMessageBoxWaitsUntilTheBoxHasClosed) {
    Presentation* p = shelltest::NewPresentation();
    ASSERT_NE(p, nullptr);
    PlgWindow w{};
    w.size = sizeof w;
    w.client_size = ClientSize;
    w.post = TakePost;
    PluginInstance record{};
    record.window = &w;
    record.mode = 1;
    g_client_w = 400;
    g_client_h = 300;
    PluginSetWindow(&record);
    ASSERT_EQ(plg_Window(), &w);
    ASSERT_EQ(plg_ShowStart(p, nullptr), 1);
    ShowState* s = show_State();
    DrawDevice* before = plg_Device();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(s->windowView->device, before);
    ASSERT_EQ(before->width, 400);
    ASSERT_EQ(before->height, 300);

    bool ran = false;
    auto inside_the_box = [&] {
        GlxNotice* n = msg_OpenNotice();
        ASSERT_NE(n, nullptr);
        ASSERT_GE(util_loop_depth(), 2);
        HostResizes(&w, 200, 150);
        // The resize job is delivered here, inside the box's loop.
        glx_EventProcessPending();
        EXPECT_EQ(plg_Device(), before);
        EXPECT_EQ(s->windowView->device, before);
        HostResizes(&w, 300, 225);
        glx_EventProcessPending();
        EXPECT_EQ(plg_Device(), before);
        EXPECT_EQ(s->windowView->device, before);
        ran = true;
        glx_NoticePress(n, 1);
    };
    // The program's own loop, and in it the message box with its loop.
    shelltest::Post([&] {
        shelltest::Post(inside_the_box);
        app_ShellNotice("PLUG1000", nullptr, 1);
        glx_EventLoopStop();
    });
    util_run_loop();
    ASSERT_TRUE(ran);
    EXPECT_EQ(msg_OpenNotice(), nullptr);

    ASSERT_TRUE(kvt::RunLoopUntil("the show on a canvas of the window's last size", [&] {
        DrawDevice* d = plg_Device();
        return d && d != before && s->windowView && s->windowView->device == d && d->width == 300 && d->height == 225;
    }));
    show_Stop(s);
    glx_EventProcessPending();
    record.window = nullptr;
    PluginDelete(&record);
}
