// write_seeds.cpp - writes the valid seed files of the damaged-file
// corpora that need the system's own writers (presentation, style,
// palette and transfer files, the preference file, a chunk resource file,
// a presentation with a table, a datasheet and a chart graph record, two
// compressed user dictionaries) into a folder:
//   kv_corpus_seeds <dir>   ->  <dir>/zeb/seed-pres.zeb, <dir>/style/...
// tools/make_corpus.py then derives the damaged copies from every seed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_records.h"
#include "chart/table/tbl_table.h"
#include "core/qxdr.h"
#include "document/clip.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "resource/res.h"
#include "resource/res_text.h"
#include "shell/app_pref.h"
#include "spell/spell_packdict.h"

namespace {

std::string g_transfer;   // the transfer file the clipboard names
// Clipboard hook that keeps the path of the transfer file. main reads it from g_transfer after
// clip_WriteClipboard, so it must be installed before that call.
int publish(const char* path) {
    g_transfer = path;
    return 0;
}
// The matching hook hands back the last published path, or an empty string if nothing was
// published.
int fetch(std::string* path) {
    *path = g_transfer;
    return 0;
}

// Creates the reader's folder and opens the seed for binary writing. The mkdir result is ignored
// because the folder often exists already; only one level is made, so dir itself must exist. On
// failure it prints a message and returns null; otherwise the caller closes the file.
FILE* open_seed(const std::string& dir, const char* reader, const char* name) {
    std::string d = dir + "/" + reader;
    ::mkdir(d.c_str(), 0777);
    FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
    if (!f) std::fprintf(stderr, "cannot write %s/%s\n", d.c_str(), name);
    return f;
}

// Writes one record through the serialiser into a seed file, with an
// optional first byte (a fuzz target's selector).
template <class F>
int write_record(const std::string& dir, const char* reader, const char* name, int selector, F record) {
    FILE* f = open_seed(dir, reader, name);
    if (!f) return 1;
    // A negative selector means no leading byte. The byte must go out before the record, since the
    // stream then continues in the same file.
    if (selector >= 0) std::fputc(selector, f);
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    // A stream that could not be created counts as a failed write, so the result is 1 and the file
    // is still closed below.
    int r = w ? record(w) : 1;
    // The stream works on f, so it is destroyed before the file is closed.
    if (w) qxdr_destroy(w);
    std::fclose(f);
    return r != 0;
}

// The charts' and the speller's seeds.
int chart_and_spell_seeds(const std::string& dir) {
    // Collects failures as 0 or 1, so one bad seed doesn't keep the later ones from being tried.
    int failed = 0;
    ds_RegisterHooks();
    tbl_Init();
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    pres_InsertScene(s, p, 1, 0);
    // tbl_AddTable is given the presentation but no scene, so the new scene is made current before
    // the call.
    p->current_scene = s;
    failed |= tbl_AddTable(p, 3, 4) == nullptr;
    if (FILE* f = open_seed(dir, "table", "seed-table.zeb")) {
        failed |= pres_WriteFile(f, p, nullptr) != 0;
        std::fclose(f);
    }
    // Clears the current presentation before p is destroyed, so that it can't go on naming freed
    // memory.
    pres_SetCurrent(nullptr);
    pres_Destroy(p);

    // One sheet per kind, with the numeric kind in the file name to keep the seeds apart.
    for (uint32_t kind : {DS_KIND_SERIES, DS_KIND_PIE, DS_KIND_HILO}) {
        Datasheet* d = ds_DatasheetNew(kind, nullptr);
        if (!d) return 1;
        ds_FillSampleData(d, kind);
        std::string name = "seed-sheet" + std::to_string(kind);
        // The serialiser takes the address of the pointer, hence &d and the capture by reference.
        // The sheet remains this function's to free afterwards.
        failed |= write_record(dir, "datasheet", name.c_str(), -1, [&](QxdrStream* w) { return ds_QxdrDatasheet(w, &d); });
        ds_FreeDatasheet(d);
    }
    if (FILE* f = open_seed(dir, "datasheet", "seed-delimited.txt")) {
        // A byte of value 1 precedes the text. The hex escape ends there only because Y is not a
        // hex digit; a header starting with A to F would be swallowed into it. The quoted "2,5"
        // puts the delimiter inside a field, and -3 and 4e2 add a sign and an exponent.
        std::fputs("\x01Year,North,South\n2001,1.5,\"2,5\"\n2002,-3,4e2\n", f);
        std::fclose(f);
    }

    for (int32_t kind : {1, 3, 5}) {
        SceneChart* c = pres_ChartNew(kind, 0);
        // No graph is attempted without a chart, so the single test of g below covers both
        // failures.
        ChartGraph* g = c ? zchGraphNew(c) : nullptr;
        if (!g) {
            std::fprintf(stderr, "chart seed: no graph of kind %d\n", kind);
            failed = 1;
            continue;
        }
        // The second argument is true for kind 3 alone, so the three seeds don't all get the same
        // axes.
        zchAxesNew(g, kind == 3);
        std::string name = "seed-graph" + std::to_string(kind);
        failed |= write_record(dir, "chart_records", name.c_str(), -1, [&](QxdrStream* w) { return zchQxdrGraphRef(w, &g); });
        // The graph goes first, because zchGraphDestroy still needs the chart it was made from.
        zchGraphDestroy(g, c);
        pres_ChartDestroy(c);
    }

    static const unsigned char extra[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The words include a pair differing only in case, a single letter, and entries with and
    // without a third field, so that the seeds cover these forms. The count 6 passed to
    // packdict_write must follow the length of this list.
    const PackedWord words[] = {{"house", 0, nullptr, extra}, {"House", 1, "home", extra}, {"seize", 2, "seize", extra},
                                {"zebra", 0, nullptr, extra}, {"Zeb", 3, "zebra", extra}, {"a", 0, nullptr, extra}};
    for (int kind : {5, 7}) {
        // packdict_write takes a path and writes the whole file itself, so its output goes to a
        // temporary file and is copied behind the selector byte. The corpus runner skips names
        // that begin with a dot, so a leftover would not be read as a seed.
        std::string tmp = dir + "/spell_packdict/.pack";
        ::mkdir((dir + "/spell_packdict").c_str(), 0777);
        // The last argument is 12, the size of extra, for kind 5 and 0 for kind 7.
        if (packdict_write(tmp.c_str(), kind, 16, words, 6, 1024, kind == 5 ? 12 : 0) != 0) {
            failed = 1;
            continue;
        }
        std::ifstream in(tmp, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ::unlink(tmp.c_str());
        std::string name = "seed-kind" + std::to_string(kind);
        if (FILE* f = open_seed(dir, "spell_packdict", name.c_str())) {
            // The selector byte comes first: 1 for kind 7, 0 for kind 5.
            std::fputc(kind == 7 ? 1 : 0, f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    return failed;
}

}  // namespace

// Returns 2 for wrong usage, 1 if dr_Init or a checked seed step fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_corpus_seeds <corpus dir>\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dr_Init() != 0) return 1;
    int failed = 0;

    Presentation* p = pres_New();
    // pres_New may have supplied a description, so it is released before the pointer is replaced.
    glx_StringFree(p->description);
    p->description = glx_StringFromNative("Seed presentation");
    for (int i = 0; i < 2; i++) {
        Scene* s = pres_SceneNew(p, 0);
        // Positions count from 1, hence i + 1. The slide times 3000 and 3001 make the two scenes
        // distinguishable.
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
    // The hooks are installed before the clipboard write, which reports its file through publish.
    // The table is static, so the registered pointer stays valid until it is cleared below.
    clip_SetBridgeHooks(&bridge);
    // Success alone isn't enough: without a published path there is no file to copy, and that
    // counts as a failure.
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
    // Starts from the defaults and then changes a few settings. pref_FormatText receives both
    // sets.
    pref_Copy(&prefs, pref_Defaults());
    prefs.autosave = 1;
    prefs.autosave_period = 600;
    prefs.units = 1;
    prefs.path = glx_StringFromNative("/home/user/talks");
    std::string text = pref_FormatText(&prefs, pref_Defaults());
    // The formatted text is a string of its own, so the preferences can be freed before it is
    // written.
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
        // The tree is compiled into an in-memory resource first and reaches the disk only through
        // save_as.
        ResourceId root = res_chunk_ops.create_memory();
        std::string error;
        if (!res_text_compile(text, root, "seed", "/nonexistent", &error)) {
            std::fprintf(stderr, "chunk seed: %s\n", error.c_str());
            failed = 1;
        } else {
            // save_as wants a path rather than an open file, so open_seed doesn't fit and the
            // folder is made here.
            std::string d = dir + "/vrchunk";
            ::mkdir(d.c_str(), 0777);
            GlxPath* path = glx_PathFromNative((d + "/seed-tree.vr").c_str());
            ResourceId saved = res_chunk_ops.save_as(root, path, RES_MODE_READWRITE);
            // save_as returns a second resource id, so both it and the in-memory root have to be
            // closed.
            res_chunk_ops.close_file(saved);
            glx_PathDestroy(path);
        }
        // Runs after a failed compile as well, since the root exists either way.
        res_chunk_ops.close_file(root);
    });
    // The |= operator doesn't short-circuit, so these seeds are written even when an earlier one
    // failed.
    failed |= chart_and_spell_seeds(dir);
    return failed;
}
