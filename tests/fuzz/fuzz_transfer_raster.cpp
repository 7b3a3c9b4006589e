// Fuzz target: the transfer file through which scenes, charts, bullets and
// selections move by the clipboard, with the raster library and the
// drawing model registered in the order of the program's start-up (a
// scene's drawing, its pictures and its thumbnail are read too).  The
// bytes are written into one of our own private transfer files (the only
// kind the reader accepts) and read back; a scene, chart or bullet that
// reads must be written to the clipboard and read again, and whatever
// reads is freed by its kind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "core/dbg.h"
#include "core/ll2.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "raster/raster.h"

namespace {
std::string g_path;

int fetch(std::string* path) {
    *path = g_path;
    return 0;
}
int publish(const char* path) {
    if (!g_path.empty() && g_path != path) unlink(g_path.c_str());
    g_path = path;
    return 0;
}

void free_item(void* item, int32_t kind) {
    switch (kind) {
    case CLIP_SCENE: pres_SceneDestroy(static_cast<Scene*>(item)); break;
    case CLIP_CHART: pres_ChartDestroy(static_cast<SceneChart*>(item)); break;
    case CLIP_BULLET: pres_BulletDestroy(static_cast<Bullet*>(item)); break;
    case CLIP_SELECTION:
        ll2_destroy(static_cast<Ll2List*>(item), [](void* d, void*) {
            auto* e = static_cast<SelEntry*>(d);
            if (e->kind == SEL_SCENE) pres_SceneDestroy(static_cast<Scene*>(e->item));
            else if (e->kind == SEL_CHART) pres_ChartDestroy(static_cast<SceneChart*>(e->item));
            else if (e->kind == SEL_BULLET) pres_BulletDestroy(static_cast<Bullet*>(e->item));
            clip_SelEntryFree(e);
            return 0;
        }, nullptr);
        break;
    default: break;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    raster_Init();
    if (dr_Init() != 0) std::abort();
    static const ClipBridgeHooks bridge = {.publish = publish, .fetch = fetch};
    clip_SetBridgeHooks(&bridge);
    // Writing a scene makes one of our private transfer files; the fuzzer
    // overwrites its bytes in place, and it is removed at exit.
    Presentation* p = pres_New();
    if (!p || clip_WriteClipboard(pres_FirstScene(p), CLIP_SCENE) != 0) std::abort();
    pres_Destroy(p);
    std::atexit([] { unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "r+b");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (ftruncate(fileno(f), off_t(size)) != 0) {
        std::fclose(f);
        return 0;
    }
    std::fclose(f);
    void* item = nullptr;
    int32_t kind = -1;
    if (clip_ReadClipboard(&item, &kind, nullptr) != 0 || !item) return 0;
    if (kind != CLIP_SELECTION) {
        // What was read goes to the clipboard again and reads back.
        if (clip_WriteClipboard(item, kind) != 0) std::abort();
        void* again = nullptr;
        int32_t again_kind = -1;
        if (clip_ReadClipboard(&again, &again_kind, nullptr) != 0 || !again || again_kind != kind) std::abort();
        free_item(again, again_kind);
    }
    free_item(item, kind);
    return 0;
}
