// Fuzz target: what other programs put on the host clipboard, pasted as
// the program pastes it.  Byte 0 picks the road; the rest is the data:
//   0  the private text format ("ZEB_Kavalerion_Text"), pasted into a text
//      view through the kit's clipboard;
//   1  plain text (UTF-16 units, as the host hands them over), pasted the
//      same way where no private clip is on the clipboard;
//   2  the name of a scene transfer file as the clipboard bridge fetches
//      it: only one of our own private transfer files may be read.
// A pasted text must stay sound: its length covers what was pasted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/dbg.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_event.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {
std::string g_name;
int fetch(std::string* path) {
    *path = g_name;
    return 0;
}
int publish(const char*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    glx_UiStart();
    static const ClipBridgeHooks bridge = {.publish = publish, .fetch = fetch};
    clip_SetBridgeHooks(&bridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int road = data[0] % 3;
    data++;
    size--;
    if (road == 2) {
        g_name.assign(reinterpret_cast<const char*>(data), size);
        void* item = nullptr;
        int32_t kind = -1;
        // Only a name of one of our own transfer files is read (and then
        // what it holds is ours).
        if (clip_ReadClipboard(&item, &kind, nullptr) == 0 && item) {
            if (!clip_IsOurTransferFile(g_name)) std::abort();
            if (kind == CLIP_SCENE) pres_SceneDestroy(static_cast<Scene*>(item));
            else if (kind == CLIP_CHART) pres_ChartDestroy(static_cast<SceneChart*>(item));
            else if (kind == CLIP_BULLET) pres_BulletDestroy(static_cast<Bullet*>(item));
        }
        return 0;
    }
    TextRecord* t = txt_New();
    if (!t) return 0;
    GlxChar* start = glx_StringFromNative("text");
    txt_InsertString(t, 0, start, 0, 2);
    glx_StringFree(start);
    TextView* v = txt_ViewNew(t, 0, 0, 300, 400);
    txt_ViewLayout(v, 0);
    txt_ViewSetCaret(v, 2, 0);
    glx_ClipboardClear();
    if (road == 0) {
        glx_ClipboardSetPrivate("ZEB_Kavalerion_Text", data, size);
    } else {
        std::u16string s;
        for (size_t i = 0; i + 1 < size; i += 2) s.push_back(char16_t(data[i] | data[i + 1] << 8));
        glx_ClipboardSetText(s.c_str());
    }
    const int32_t before = t->length;
    if (txt_PasteFromClipboard() > 0 && t->length < before) std::abort();
    if (t->length < 1) std::abort();
    txt_ViewFree(v);
    txt_Free(t);
    return 0;
}
