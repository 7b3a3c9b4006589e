// res_search.cpp - finding the kit's own resource file ("vgalaxy2.vr") by
// name along a fixed list of directories, opening it once for the process
// (an empty memory file stands in when it is not found), and closing it at
// the kit's exit.  The program's own ".vr" files come from the locale
// directory instead.
#include "resource/res.h"
#include <string>
#include "core/exit.h"

static ResourceId g_kit_root = 0;
static bool g_kit_memory = false;

static GlxChar* wide(const char* s) { return glx_StringFromNative(s); }

static bool accepted(const GlxPath* p) { return res_sniff_file(p) != 0; }

GlxPath* res_find_in_dir(const GlxPath* dir, const GlxChar* name) {
    if (!dir) return nullptr;
    GlxPath* c = glx_PathMakeFrom(dir, name);
    if (accepted(c)) return c;
    glx_PathDestroy(c);
    GlxChar* lib = wide("lib");
    c = glx_PathCopy(dir);
    glx_PathAppend(c, lib);
    glx_PathAppend(c, name);
    for (int guard = 0; guard < 256; guard++) {
        if (accepted(c)) { glx_StringFree(lib); return c; }
        if (glx_PathElementCount(c) < 4) break;
        glx_PathRemoveLast(c);
        glx_PathRemoveLast(c);
        glx_PathRemoveLast(c);
        glx_PathAppend(c, lib);
        glx_PathAppend(c, name);
    }
    glx_StringFree(lib);
    glx_PathDestroy(c);
    return nullptr;
}

GlxPath* res_find_in_dir_links(const GlxPath* dir, const GlxChar* name) {
    GlxPath* found = res_find_in_dir(dir, name);
    if (found || !dir) return found;
    // A folder that is a link: its target's own ancestors are searched too
    // (a relative target is taken from the folder that holds the link).
    GlxFileAttributes a{};
    if (!glx_Guard([&] { glx_FileGetAttributes(dir, &a); }) || !a.is_link) return nullptr;
    GlxPath* target = nullptr;
    if (!glx_Guard([&] { target = glx_PathReadLink(dir); }) || !target) return nullptr;
    GlxPath* real = glx_PathCopy(dir);
    glx_PathRemoveLast(real);
    glx_PathJoin(real, target);
    glx_PathDestroy(target);
    glx_PathResolve(real);   // "other/../real" walks its ancestors as "real"
    found = res_find_in_dir(real, name);
    glx_PathDestroy(real);
    return found;
}

GlxPath* res_search_file(const GlxChar* name) {
    GlxPath* found = nullptr;
    auto try_dir = [&](GlxPath* dir) {
        if (!found && dir) found = res_find_in_dir_links(dir, name);
        glx_PathDestroy(dir);
    };
    try_dir(glx_ProgramDirectory());
    if (!found) {
        GlxPath* p = glx_PathFromNative("$GALAXYHOME/lib");
        glx_PathExpand(p);
        glx_PathAppend(p, name);
        if (accepted(p)) found = p; else glx_PathDestroy(p);
    }
    if (!found) {
        GlxPath* p = glx_PathFromNative("lib");
        glx_PathAppend(p, name);
        if (accepted(p)) found = p; else glx_PathDestroy(p);
    }
    if (!found) try_dir(glx_StartupDirectory());
    if (!found) try_dir(glx_HomeDirectory());
    if (!found) glx_Raise(&glx_ExAccess, "%s: not found", glx_StringToStd(name).c_str());
    return found;
}

GlxPath* res_search_file_guarded(GlxScribe* name) {
    GlxChar* s = glx_ScribeToString(name);
    GlxPath* p = nullptr;
    try {
        p = res_search_file(s);
    } catch (...) {
        glx_StringFree(s);
        throw;
    }
    glx_StringFree(s);
    return p;
}

ResourceId res_kit_file() {
    if (g_kit_root) return g_kit_root;
    static const char* const names[] = {"vgalaxy2.vr"};
    for (const char* n : names) {
        GlxPath* path = nullptr;
        try {
            path = res_search_file_guarded(glx_ScribeNative(n));
            g_kit_root = res_tables[res_backend_of_file(path)]->open_file(path, RES_MODE_READ);
        } catch (const GlxException& e) {
            if (!glx_ExceptionIsA(e, &glx_ExAccess) && !glx_ExceptionIsA(e, &glx_ExName) &&
                !glx_ExceptionIsA(e, &glx_ExNull)) {
                glx_PathDestroy(path);
                glx_Raise(&glx_ExException, "%s", e.message().c_str());
            }
        }
        glx_PathDestroy(path);
        if (g_kit_root) break;
    }
    if (!g_kit_root) {
        g_kit_root = res_tables[res_default_backend()]->create_memory();
        g_kit_memory = true;
    }
    exit_register([](void*) { res_kit_file_close(); }, nullptr);
    return g_kit_root;
}

void res_kit_file_close() {
    if (!g_kit_root) return;
    ResourceId r = g_kit_root;
    g_kit_root = 0;
    const ResourceOps* ops = res_ops(r);
    glx_Guard([&] {
        if (g_kit_memory) ops->close_file_alias(r); else ops->close_file(r);
    });
    g_kit_memory = false;
}
