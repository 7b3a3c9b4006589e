// dialogs_fixture.h - the tool dialogs of the views as the program runs
// them: the shell's command table and notices, the drawing system and the
// compiled resource files (off-screen platform).  Notices are caught by
// the shell's message observer and answered at once, so each test reads
// the tags shown.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_tooldlgs.h"

namespace dlgtest {

inline std::vector<std::string>& Notices() {
    static std::vector<std::string> tags;
    return tags;
}

inline int Observe(const char* tag, const GlxChar*, int, int) {
    Notices().push_back(tag ? tag : "");
    return 1;
}

inline void StartOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static char home[] = "/tmp/kvdialogsXXXXXX";
    if (::mkdtemp(home)) setenv("HOME", home, 1);
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    app_ResourcesInit();
    msg_Init();
    command_table_register();
    raster_Init();
    ASSERT_EQ(qve_system_init(), 0);
    pres_OpenListInit();
    app_ToolDialogsInit();
    msg_SetObserver(Observe);
}

inline GlxChar* Kit(const char* s) { return glx_StringFromNative(s); }

inline std::string Str(const GlxChar* s) { return s ? glx_StringToStd(s) : ""; }

inline std::string TextOf(TextRecord* t) {
    if (!t) return "";
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    std::u16string u(c, size_t(t->length));
    std::string out;
    for (char16_t ch : u) out.push_back(ch < 128 ? char(ch) : '?');
    return out;
}

inline void SetText(TextRecord* t, const char* s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 1, 2);
    glx_StringFree(k);
}

// A presentation of n scenes titled "Scene 1" ... , the first current, made
// the current presentation and put on the open list.
inline Presentation* Make(int n) {
    Presentation* p = pres_New();
    for (int i = 0; i < n; i++) {
        Scene* s = pres_SceneNew(p, 0);
        std::string title = "Scene " + std::to_string(i + 1);
        SetText(s->title, title.c_str());
        pres_InsertScene(s, p, i + 1, 0);
    }
    pres_OpenListAdd(p);
    pres_SetCurrent(p);
    if (n) pres_SetCurrentScene(p, pres_FirstScene(p));
    pres_ClearModified(p);
    return p;
}

inline void Drop(Presentation* p) {
    pres_OpenListRemove(p);
    if (pres_Current() == p) pres_SetCurrent(nullptr);
    pres_Destroy(p);
}

inline int32_t CurrentNumber(Presentation* p) {
    Scene* s = pres_CurrentScene(p);
    return s ? s->number : 0;
}

inline void Issue(const char* tag, GlxObject* target = nullptr) {
    command_dispatch(target, glx_InternTag(tag), nullptr, nullptr);
}

}  // namespace dlgtest
