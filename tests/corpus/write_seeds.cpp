// write_seeds.cpp - writes the valid seed files of the damaged-file
// corpora that need the system's own writers (presentation, style,
// palette and transfer files, the preference file, a chunk resource file)
// into a folder:
//   kv_corpus_seeds <dir>   ->  <dir>/zeb/seed-pres.zeb, <dir>/style/...
// tools/make_corpus.py then derives the damaged copies from every seed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "document/clip.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "resource/res.h"
#include "resource/res_text.h"
#include "shell/app_pref.h"

namespace {

std::string g_transfer;   // the transfer file the clipboard names
int publish(const char* path) {
    g_transfer = path;
    return 0;
}
int fetch(std::string* path) {
    *path = g_transfer;
    return 0;
}

FILE* open_seed(const std::string& dir, const char* reader, const char* name) {
    std::string d = dir + "/" + reader;
    ::mkdir(d.c_str(), 0777);
    FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
    if (!f) std::fprintf(stderr, "cannot write %s/%s\n", d.c_str(), name);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_corpus_seeds <corpus dir>\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dr_Init() != 0) return 1;
    int failed = 0;

    Presentation* p = pres_New();
    glx_StringFree(p->description);
    p->description = glx_StringFromNative("Seed presentation");
    for (int i = 0; i < 2; i++) {
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, i + 1, 0);
        s->slide_time = 3000 + i;
    }
    if (FILE* f = open_seed(dir, "zeb", "seed-pres.zeb")) {
        failed |= pres_WriteFile(f, p, nullptr) != 0;
        std::fclose(f);
    }
    if (FILE* f = open_seed(dir, "style", "seed-style.sty")) {
        failed |= pres_StyleFileWrite(f, p->style) != 0;
        std::fclose(f);
    }
    if (FILE* f = open_seed(dir, "palette", "seed-palette.pal")) {
        failed |= pres_PaletteFileWrite(f, p->style->sheet->palette) != 0;
        std::fclose(f);
    }
    // A transfer file of a scene, as the clipboard makes it.
    static const ClipBridgeHooks bridge = {.publish = publish, .fetch = fetch};
    clip_SetBridgeHooks(&bridge);
    if (clip_WriteClipboard(pres_FirstScene(p), CLIP_SCENE) == 0 && !g_transfer.empty()) {
        std::ifstream in(g_transfer, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (FILE* f = open_seed(dir, "transfer", "seed-scene.cst")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        ::unlink(g_transfer.c_str());
    } else {
        failed = 1;
    }
    clip_SetBridgeHooks(nullptr);
    pres_Destroy(p);

    Preferences prefs{};
    pref_Copy(&prefs, pref_Defaults());
    prefs.autosave = 1;
    prefs.autosave_period = 600;
    prefs.units = 1;
    prefs.path = glx_StringFromNative("/home/user/talks");
    std::string text = pref_FormatText(&prefs, pref_Defaults());
    pref_Free(&prefs);
    if (FILE* f = open_seed(dir, "pref", "seed-kavaleer.ini")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A chunk resource file: a small tree compiled from text, saved by the
    // chunk back end.
    glx_Guard([&] {
        const std::string text =
            "SEED: {\n"
            "    Class: #vconfirm  Title: \"Seed\"  Rect: rect(1 2 300 190)  Border: true\n"
            "    Strings: [ \"one\" \"two\" \"three\" ]  Value: 7\n"
            "    Colors: integer[ 0xFFFFFF 0x000000 ]  Pixels: bytes(hex \"01000100 01000100\")\n"
            "    Items: { A: { Tag: #DASH_DOT  Text: \"2\" }  B: { Value: -1 } }\n"
            "}\n"
            "Toolrail: [ { URL: #\"http://www.example.com/\"  Description: \"Example\" } ]\n";
        ResourceId root = res_chunk_ops.create_memory();
        std::string error;
        if (!res_text_compile(text, root, "seed", "/nonexistent", &error)) {
            std::fprintf(stderr, "chunk seed: %s\n", error.c_str());
            failed = 1;
        } else {
            std::string d = dir + "/vrchunk";
            ::mkdir(d.c_str(), 0777);
            GlxPath* path = glx_PathFromNative((d + "/seed-tree.vr").c_str());
            ResourceId saved = res_chunk_ops.save_as(root, path, RES_MODE_READWRITE);
            res_chunk_ops.close_file(saved);
            glx_PathDestroy(path);
        }
        res_chunk_ops.close_file(root);
    });
    return failed;
}
