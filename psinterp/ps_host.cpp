// ps_host.cpp - embedding the interpreter for EPS import: the system
// dictionary with its configuration keys and operator families, the
// prologue, one sandboxed run per file, and the hook table of the import
// road.
//
// The file's path reaches the program only as a properly quoted string
// literal (ps_QuoteString), built without a fixed-size buffer; the path is
// passed on as it is (a backslash stays a backslash).
#include "psinterp/psi_import.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_import.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "psinterp/ps_core.h"
#include "resource/res.h"

namespace {
bool g_started = false;
PsObject g_system = {};     // the pristine system dictionary, prologue included
const char* (*g_resource_dir)() = nullptr;
bool g_exit_registered = false;
// What ended the last import run early: its error, the offending command
// (when the error names one) and whether a later page was left out.
struct LastRun {
    int error;
    char command[48];
    bool later_page;
    char text_font[48];   // the encrypted font whose text was left out
} g_last = {};

void define_bool(PsObject* dict, const char* key, bool value) {
    PsObject k = ps_MakeName(key, false);
    PsObject v = ps_MakeBool(value);
    ps_DictDefine(dict, &k, &v);
}

// A private deep copy of the pristine system dictionary for one run: the
// dictionaries, arrays and strings the prologue made (statusdict, the
// encodings, every procedure) are copied too, so a file that stores into
// them changes only its own copies, and nothing it makes or names is
// left in a body that outlives the run.  Shared bodies stay shared.
PsObject deep_copy(const PsObject& o, std::unordered_map<PsBody*, PsBody*>& done) {
    int t = ps_Type(o);
    if (t != PS_STRING && t != PS_ARRAY && t != PS_DICT) {
        PsObject c = o;
        ps_ObjectRef(&c);
        return c;
    }
    PsObject c = o;
    auto it = done.find(o.b.body);
    if (it != done.end()) {
        c.b.body = it->second;
        ps_ObjectRef(&c);
        return c;
    }
    if (t == PS_STRING) {
        auto* src = static_cast<PsStringBody*>(o.b.body);
        PsObject n = ps_MakeString(src->data, src->size);
        c.b.body = n.b.body;
    } else if (t == PS_ARRAY) {
        auto* src = static_cast<PsArrayBody*>(o.b.body);
        PsObject n = ps_MakeArray(src->count);
        c.b.body = n.b.body;
        done[o.b.body] = c.b.body;
        PsObject* to = static_cast<PsArrayBody*>(n.b.body)->elems;
        for (uint32_t i = 0; i < src->count; ++i) to[i] = deep_copy(src->elems[i], done);
        return c;
    } else {
        PsObject n = ps_MakeDict();
        c.b.body = n.b.body;
        done[o.b.body] = c.b.body;
        // The source is only read, so its entries are walked in place.
        struct Copy {
            PsObject* to;
            std::unordered_map<PsBody*, PsBody*>* done;
        } copy = {&n, &done};
        ps_DictEach(
            &o,
            [](void* ctx, PsObject* key, PsObject* value) {
                auto* c = static_cast<Copy*>(ctx);
                PsObject k = deep_copy(*key, *c->done);
                PsObject v = deep_copy(*value, *c->done);
                ps_DictDefine(c->to, &k, &v);
                return true;
            },
            &copy);
        return c;
    }
    done[o.b.body] = c.b.body;
    return c;
}

PsObject copy_system() {
    std::unordered_map<PsBody*, PsBody*> done;
    PsObject copy = deep_copy(g_system, done);
    copy.type &= ~uint32_t(PS_EXEC);
    return copy;
}

// Runs program text with a private copy of the system dictionary at the
// bottom of the dictionary stack and a fresh user dictionary above it;
// whatever the run leaves behind is swept.  0 or the error that ended it.
int run_guarded(const std::string& text);

// Runs program text in a process over `system` (with a fresh user
// dictionary above it when `user_dict`); its standard files outlive the
// process until the run is over.  The fatal or uncaught error, or 0.
int run_process(const std::string& text, PsObject* system, bool user_dict) {
    PsObject proc = ps_ProcessNew(text.data(), text.size(), system);
    PsProcess* p = ps_ProcessOf(&proc);
    if (user_dict) {
        ps_GrowDictStack(p, 1);
        p->ds[p->dtop++] = ps_MakeDict();
        p->dfloor = p->dtop;
    }
    ps_ObjectRef(&p->std_in);
    ps_ObjectRef(&p->std_out);
    ps_ObjectRef(&p->std_err);
    PsObject in = p->std_in, out = p->std_out, err = p->std_err;
    ps_ProcessRun(&proc);
    int error = p->fatal ? p->fatal : p->uncaught;
    if (p->uncaught && !p->fatal) std::memcpy(g_last.command, p->error_command, sizeof g_last.command);
    ps_ObjectUnref(&proc);
    ps_ObjectUnref(&in);
    ps_ObjectUnref(&out);
    ps_ObjectUnref(&err);
    return error;
}

int run(const std::string& text) {
    // Memory can run out outside the run loop too (making the process or
    // the dictionary copy): the import then fails with VMerror.
    try {
        return run_guarded(text);
    } catch (const PsOutOfMemory&) {
        ps_GraphicsReleaseObjects();
        ps_ArenaSweep();
        return PSERR_VMERROR;
    }
}

int run_guarded(const std::string& text) {
    ps_ArenaBegin();
    PsObject sys = copy_system();
    PsObject* system = &sys;
    int error = run_process(text, system, true);
    ps_GraphicsReleaseObjects();
    ps_ObjectUnref(system);
    ps_ArenaSweep();
    return error;
}

std::string prologue_from_resource() {
    const char* dir = g_resource_dir ? g_resource_dir() : nullptr;
    if (!dir || !dir[0]) return {};
    std::string path = std::string(dir) + "/dorozede.vr";
    std::string text;
    ResourceId root = 0;
    try {
        GlxPath* p = glx_PathFromNative(path.c_str());
        try {
            root = res_tables[res_backend_of_file(p)]->open_file(p, RES_MODE_READ);
        } catch (...) {
            glx_PathDestroy(p);
            throw;
        }
        glx_PathDestroy(p);
        const ResourceOps* ops = res_ops(root);
        ResourceId arr = ops->child_id(root, glx_InternTag("EPS_SHAPES"));
        char* native = glx_ScribeToNative(ops->get_element_string(arr, 0));
        if (native) {
            text = native;
            glx_MemFree(native);
        }
        ops->close_file(root);
    } catch (const GlxException& e) {
        if (root) glx_Guard([&] { res_ops(root)->close_file(root); });
        text.clear();
    }
    return text;
}

void shutdown_cb(void*) { psi_Shutdown(); }

// The insertion point of imported drawings, top left, in scene points (where
// the import of pictures puts them too).
const float kInsertAt[2] = {72, 72};

// Moves every captured object by (dx, dy).
void move_objects(Ll2List* objects, float dx, float dy) {
    for (Ll2Node* n = objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_SaveMatrix(o, 1);
        ob_MoveBy(o, dx, dy, 1);
    }
}

// The road's run: the drawing is placed with the top left of its frame at
// the insertion point.  The frame is the file's bounding box mapped
// through the base transform, or, without one, the captured shapes' bounds.
Ll2List* hook_run(const char* path, const float base[6], int* error) {
    float placed[6];
    std::memcpy(placed, base, sizeof placed);
    double box[4];
    bool framed = psi_BoundingBox(path, box) == 0;
    if (framed) {
        float left = 0, top = 0;
        for (int i = 0; i < 4; ++i) {
            double x = box[i & 1 ? 2 : 0], y = box[i & 2 ? 3 : 1];
            float sx = float(base[0] * x + base[2] * y + base[4]);
            float sy = float(base[1] * x + base[3] * y + base[5]);
            if (i == 0 || sx < left) left = sx;
            if (i == 0 || sy < top) top = sy;
        }
        placed[4] += kInsertAt[0] - left;
        placed[5] += kInsertAt[1] - top;
    }
    Ll2List* list = psi_ImportFile(path, placed, error);
    if (list && list->count > 0 && !framed) {
        float frame[4] = {0, 0, 0, 0};
        bool any = false;
        for (Ll2Node* n = list->head; n; n = n->next) {
            float b[4];
            if (ob_Bounds(static_cast<DrawObject*>(n->data), b) != 0) continue;
            if (!any || b[0] < frame[0]) frame[0] = b[0];
            if (!any || b[1] < frame[1]) frame[1] = b[1];
            any = true;
        }
        if (any) move_objects(list, kInsertAt[0] - frame[0], kInsertAt[1] - frame[1]);
    }
    return list;
}

const FtPostScriptHooks kHooks = {
    .run_file = hook_run,
    .error_is_limit = psi_ErrorIsLimit,
    .place_objects = psi_PlaceObjects,
    .discard_objects = psi_DiscardObjects,
    .run_notice = psi_RunNotice,
};
}  // namespace

int psi_Start(const char* prologue) {
    if (g_started) return 0;
    std::string text = prologue ? std::string(prologue) : prologue_from_resource();
    if (text.empty() || text.size() > 65535) return -1;
    ps_LimitsDefault(&ps_limits);
    ps_SetOutput(nullptr);
    g_system = ps_MakeDict();
    ps_InitTypes();
    define_bool(&g_system, "Dyn", true);
    define_bool(&g_system, "Saber", false);
    define_bool(&g_system, "MultiProcess", false);
    define_bool(&g_system, "ClassCode", true);
    define_bool(&g_system, "NetworkFiles", false);
    ps_RegisterCoreOperators(&g_system);
    ps_RegisterGraphicsOperators(&g_system);
    g_started = true;
    // The prologue defines into the system dictionary itself.
    int error = run_process(text, &g_system, false);
    PsObject key = ps_MakeName("import_file", false);
    if (error || !ps_DictLookup(&g_system, &key)) {
        psi_Shutdown();
        return -1;
    }
    if (!g_exit_registered) {
        exit_register(shutdown_cb, nullptr);
        g_exit_registered = true;
    }
    return 0;
}

void psi_Shutdown() {
    if (!g_started) return;
    ps_ObjectUnref(&g_system);
    g_system = {};
    g_started = false;
}

int psi_RunText(const char* text) {
    if (!g_started && psi_Start(nullptr) != 0) return PSERR_UNDEFINEDFILENAME;
    return run(text);
}

Ll2List* psi_ImportFile(const char* path, const float base[6], int* error) {
    if (error) *error = 0;
    if (!path || (!g_started && psi_Start(nullptr) != 0)) return nullptr;
    size_t quoted = ps_QuotedLength(path);
    if (quoted > 60000) {
        if (error) *error = PSERR_LIMITCHECK;
        return nullptr;
    }
    std::string cmd(quoted + 1, '\0');
    ps_QuoteString(path, cmd.data(), cmd.size());
    cmd.resize(quoted);
    cmd += " import_file";
    // Limits sized by the file (restored after the run).
    const PsLimits saved = ps_limits;
    struct stat st;
    if (stat(path, &st) == 0 && st.st_size > 0) ps_LimitsForFile(&ps_limits, uint64_t(st.st_size), ps_MachineMemory());
    ps_BeginShapeCapture(base);
    ps_GraphicsReset();
    ps_ClearAllowedFiles();
    ps_AllowFile(path);
    g_last = {};
    int e = run(cmd);
    ps_limits = saved;
    ps_ClearAllowedFiles();
    ps_GraphicsReset();
    g_last.error = e;
    g_last.later_page = ps_LaterPageDropped();
    if (const char* font = ps_TextLeftOut()) std::snprintf(g_last.text_font, sizeof g_last.text_font, "%s", font);
    if (!e) g_last.command[0] = 0;
    if (error) *error = e;
    Ll2List* list = ps_CapturedShapes();
    ps_ForgetCapture();   // the list now belongs to the caller
    return list;
}

int psi_BoundingBox(const char* path, double box[4]) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return -1;
    // An EPS file with a preview holds its PostScript section at the offset
    // and of the length its binary header states.
    unsigned char head[12] = {};
    size_t got = std::fread(head, 1, sizeof head, f);
    long start = 0;
    size_t want = 65536;
    if (got == sizeof head && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) {
        auto le32 = [&](int at) {
            return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
                   uint32_t(head[at + 3]) << 24;
        };
        start = long(le32(4) & 0x7fffffff);
        if (le32(8) < want) want = le32(8);
    }
    std::string text(want, '\0');
    size_t n = std::fseek(f, start, SEEK_SET) == 0 ? std::fread(text.data(), 1, want, f) : 0;
    std::fclose(f);
    text.resize(n);
    // The header comments: the first %%BoundingBox line, up to
    // %%EndComments; "(atend)" or a box without area is no box.
    static const char kKey[] = "%%BoundingBox:";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 13, "%%EndComments") == 0) break;
        if (line.compare(0, sizeof kKey - 1, kKey) != 0) continue;
        double b[4];
        if (std::sscanf(line.c_str() + sizeof kKey - 1, "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) != 4) return -1;
        if (!(b[2] > b[0] && b[3] > b[1]) || std::fabs(b[0]) > 1e6 || std::fabs(b[1]) > 1e6 ||
            std::fabs(b[2]) > 1e6 || std::fabs(b[3]) > 1e6)
            return -1;
        std::memcpy(box, b, sizeof b);
        return 0;
    }
    return -1;
}

const char* psi_ErrorName(int error) {
    switch (error) {
    case PSERR_STOP: return "stop";
    case PSERR_INVALIDACCESS: return "invalidaccess";
    case PSERR_LIMITCHECK: return "limitcheck";
    case PSERR_RANGECHECK: return "rangecheck";
    case PSERR_VMERROR: return "VMerror";
    case PSERR_DICTSTACKUNDERFLOW: return "dictstackunderflow";
    case PSERR_IOERROR: return "ioerror";
    case PSERR_UNDEFINEDRESULT: return "undefinedresult";
    case PSERR_NOCURRENTPOINT: return "nocurrentpoint";
    case PSERR_EXECLIMIT: return "execlimit";
    case PSERR_SHUTDOWN: return "shutdown";
    case PSERR_UNMATCHEDMARK: return "unmatchedmark";
    case PSERR_UNDEFINEDFILENAME: return "undefinedfilename";
    case PSERR_NOSENDCONTEXT: return "nosendcontext";
    case PSERR_UNDEFINED: return "undefined";
    case PSERR_TYPECHECK: return "typecheck";
    case PSERR_STACKUNDERFLOW: return "stackunderflow";
    default: return "error";
    }
}

const char* psi_RunNotice(char* detail, size_t size) {
    if (detail && size) detail[0] = 0;
    if (g_last.error && !psi_ErrorIsLimit(g_last.error)) {
        // Encoded and encrypted data are refused on purpose: the notice
        // names them as what the file needs.
        const char* cmd = g_last.command;
        bool refused = std::strcmp(cmd, "filter") == 0 || std::strcmp(cmd, "eexec") == 0;
        if (detail && size) {
            if (refused) std::snprintf(detail, size, "%s", cmd);
            else if (cmd[0]) std::snprintf(detail, size, "%s: %s", psi_ErrorName(g_last.error), cmd);
            else std::snprintf(detail, size, "%s", psi_ErrorName(g_last.error));
        }
        return refused ? "IMPORT1008" : "IMPORT1007";
    }
    // Text left out (its font is encrypted) weighs more than a later page:
    // what is missing is on the page imported.
    if (g_last.text_font[0]) {
        if (detail && size) std::snprintf(detail, size, "%s", g_last.text_font);
        return "IMPORT1010";
    }
    if (g_last.later_page) return "IMPORT1009";
    return nullptr;
}

int psi_ErrorIsLimit(int error) {
    return error == PSERR_EXECLIMIT || error == PSERR_VMERROR || error == PSERR_LIMITCHECK;
}

static int destroy_object(void* data, void*) {
    ob_Destroy(static_cast<DrawObject*>(data));
    return 0;
}

void psi_DiscardObjects(Ll2List* objects) {
    if (objects) ll2_destroy(objects, destroy_object, nullptr);
}

int psi_PlaceObjects(Vrect* drawing, Ll2List* objects) {
    if (!drawing || !objects) {
        psi_DiscardObjects(objects);
        return -1;
    }
    DrawObject* group = ob_group_New(objects, nullptr, drawing->obm);
    if (!group) {
        psi_DiscardObjects(objects);
        return -1;
    }
    // The members belong to the group as the editor's Group makes them:
    // a press on any of them takes the whole import.
    for (Ll2Node* n = objects->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = group;
    Ll2List* one = ll2_create();
    if (!one || !ll2_insert(one, nullptr, group) || vr_AddObjects(drawing, one, 1) != 0) {
        if (one) ll2_destroy(one, nullptr, nullptr);
        ob_Destroy(group);
        return -1;
    }
    ll2_destroy(one, nullptr, nullptr);
    return 0;
}

void psi_Init(const char* (*resource_dir)()) {
    g_resource_dir = resource_dir;
    ft_SetPostScriptHooks(&kHooks);
}
