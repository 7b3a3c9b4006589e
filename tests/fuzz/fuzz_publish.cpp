// libFuzzer target: the published-HTML writer with fuzzed names.  The
// input gives the presentation's file name, the HTML file prefix the user
// may type, and the labels and titles of up to three scenes (one per line,
// in that order); the presentation is published into a fresh output
// folder of a scratch tree.  Whatever the names hold, every file written
// lies inside the output folder: nothing appears elsewhere in the tree
// (which holds the presentation's folder and the output folder's
// neighbours) and nothing is left in the scratch tree's parent.
#include "core/dbg.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_string.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "show/html_publish.h"
#include "show/html_settings.h"
#include "text/txt_record.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {
std::string g_root;

void Walk(const std::string& dir, std::set<std::string>* out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = dir + "/" + n;
        out->insert(p);
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Walk(p, out);
    }
    ::closedir(d);
}

void Remove(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        std::set<std::string> inside;
        Walk(path, &inside);
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            if (::rmdir(it->c_str()) != 0) ::unlink(it->c_str());
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

int Notice(const char*, const GlxChar*, int) { return 1; }

GlxChar* Text(const std::string& s) {
    GlxChar* k = glx_StringFromNativeN(s.data(), s.size());
    return k ? k : glx_StringFromNative("");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    glx_UiStart();
    res_InstallKitProvider();
    std::string dir;
    if (const char* b = std::getenv("KV_BUILD_DIR")) dir = std::string(b) + "/locale/C";
#ifdef KV_LOCALE_DIR_TEXT
    else dir = KV_LOCALE_DIR_TEXT;
#endif
    res_SetKitResourceDir(dir.c_str());
    raster_Init();
    if (qve_system_init() != 0) std::abort();
    static PresShellHooks hooks{};
    if (const PresShellHooks* now = pres_ShellHooks()) hooks = *now;
    hooks.notice = Notice;
    pres_SetShellHooks(&hooks);
    char name[] = "/tmp/kv-fuzz-publish-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    g_root = name;
    std::atexit([] { Remove(g_root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() <= 8; i++) {
        if (data[i] == '\n') lines.emplace_back();
        else if (lines.back().size() < 300) lines.back().push_back(char(data[i]));
    }
    lines.resize(8);
    // The tree: <root>/t/deck/<name> is the presentation, <root>/t/site the
    // output folder, <root>/t/keep a neighbour that must stay empty.
    std::string tree = g_root + "/t";
    std::string deck = tree + "/deck", site = tree + "/site", keep = tree + "/keep";
    ::mkdir(tree.c_str(), 0700);
    ::mkdir(deck.c_str(), 0700);
    ::mkdir(keep.c_str(), 0700);
    std::set<std::string> before, parent_before;
    Walk(tree, &before);
    Walk(g_root, &parent_before);

    Presentation* p = pres_New();
    std::string name = lines[0].empty() ? "talk.zeb" : lines[0];
    GlxChar* path = Text(deck + "/" + name);
    ft_SetPresentationPath(p, path);
    glx_StringFree(path);
    for (int i = 0; i < 3; i++) {
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, i + 1, 0);
        qve_EnsureSceneDrawing(p, s);
        const std::string& label = lines[2 + 2 * i];
        const std::string& title = lines[3 + 2 * i];
        if (!label.empty()) {
            glx_StringFree(s->label);
            s->label = Text(label);
        }
        if (!title.empty() && s->title) {
            GlxChar* t = Text(title);
            txt_InsertString(s->title, 0, t, 0, 2);
            glx_StringFree(t);
        }
    }
    p->current_scene = pres_SceneByNumber(p, 1);
    PublishSettings* st = html_SettingsFor(p, 1);
    st->scene_snapshots = 0;
    st->thumb_scale = 0.05f;
    if (!lines[1].empty()) {
        GlxChar* prefix = Text(lines[1]);
        html_SetHtmlPrefix(st, prefix, 1);
        glx_StringFree(prefix);
    }
    GlxChar* out = Text(site);
    html_Publish(p, out, st);
    glx_StringFree(out);
    html_SettingsDrop(p);
    pres_SetCurrent(nullptr);
    pres_Destroy(p);

    std::set<std::string> after, parent_after;
    Walk(tree, &after);
    for (const std::string& f : after)
        if (!before.count(f) && f.rfind(site, 0) != 0) {
            std::fprintf(stderr, "written outside the output folder: %s\n", f.c_str());
            std::abort();
        }
    Walk(g_root, &parent_after);
    for (const std::string& f : parent_after)
        if (!parent_before.count(f) && f.rfind(tree, 0) != 0) {
            std::fprintf(stderr, "written outside the tree: %s\n", f.c_str());
            std::abort();
        }
    Remove(tree);
    return 0;
}
