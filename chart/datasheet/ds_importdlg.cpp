// ds_importdlg.cpp - the import dialog of the datasheet window and its
// text options.
//
// IMPORT_DATA ("importdt.vr"): IMP_PATHBUILDER lists the entries of the
// current folder (folders marked "> ", files with three blanks, names
// beginning with "." left out), IMP_PATH shows the folder, IMP_FILE holds
// the name to open (a file picked in the list, or a name or path typed),
// IMP_DATALINK is the link toggle.  Up, Open Folder and Home walk the
// folders; a double click on a folder goes into it, on a file opens it;
// Apply opens the name in IMP_FILE.  TEXT_OPTIONS ("toptions.vr") holds
// the field delimiter (its rows in the order of the kinds), the custom
// delimiter, the decimal and quote characters and the record delimiter;
// since a text item holds one line, "\n", "\r", "\t" and "\\" in its
// texts stand for a line feed, a carriage return, a tab and a backslash.
//
// Opening reads the file into the current chart's datasheet
// (ds_ImportFile): a failure says why in the module's notice and leaves
// the sheet as it was.  The debug output gets the walk's own messages and
// file names, never the content of a file.
//
// The module's state is one record per process (the dialogs are the
// program's one import dialog), made by the first DS_FILE_IMP and freed
// by the shut-down list.
#include "chart/datasheet/ds_importdlg.h"
#include <cstring>
#include <string>
#include <vector>
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "kit/glx_debug.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_path.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_tag.h"
#include "kit/glx_window_owner.h"

enum { PRN_FILE_TEXT_MAX = 1000, PRN_OPTION_TEXT_MAX = 9 };

struct PrnImport {
    GlxConfirm* import;         // IMPORT_DATA
    GlxConfirm* options;        // TEXT_OPTIONS
    GlxDialogItem* file;        // IMP_FILE
    GlxDialogItem* path;        // IMP_PATH
    GlxDialogItem* list;        // IMP_PATHBUILDER
    GlxDialogItem* link;        // IMP_DATALINK
    GlxPath* dir;               // the current folder
    char* dir_text;             // the same as native text (owned, or null)
    char* pending;              // the entry picked last (owned, or null)
    bool pending_dir;           // ... is a folder
    int last_row;               // the row of the last press, and its time
    uint32_t last_time;
    GlxNotice* notice;          // why an import failed
};

static PrnImport* g_import;                      // process-wide: the one import dialog
static GlxChar* (*g_document_dir)() = nullptr;   // registered by the shell

static const char kDirMarker[] = "> ";
static const char kFileMarker[] = "   ";

void prn_SetDocumentDirHook(GlxChar* (*document_dir)()) { g_document_dir = document_dir; }
GlxConfirm* prn_ImportDialog() { return g_import ? g_import->import : nullptr; }
GlxConfirm* prn_OptionsDialog() { return g_import ? g_import->options : nullptr; }
const char* prn_CurrentDirectory() { return g_import && g_import->dir_text ? g_import->dir_text : ""; }

// Replaces an owned text by a copy of another (null when memory runs out).
static void set_text(char** field, const char* text) {
    glx_MemFree(*field);
    *field = text ? glx_MemTryStrdup(text) : nullptr;
}
GlxNotice* prn_ImportNotice() { return g_import ? g_import->notice : nullptr; }

static void debug(const char* text) { glx_DebugStdio(glx_DebugStdout(), "%s", text); }

// Says in the module's notice why an import did not happen.
static void tell(const char* tag, const char* after) {
    PrnImport* m = g_import;
    if (!m) return;
    GlxChar* text = ds_ResourceText("importdt.vr", tag, after);
    if (!text) return;
    glx_Guard([&] {
        if (!m->notice) m->notice = glx_NoticeCreate();
        glx_NoticeSetText(m->notice, text);
        glx_WindowFollowTopmost(&m->notice->dialog.window);
        glx_NoticeOpen(m->notice);
    });
    glx_StringFree(text);
}

static std::string item_text(GlxDialogItem* item, size_t limit) {
    std::string out;
    if (!item) return out;
    glx_Guard([&] {
        GlxChar* t = glx_TextItemGetText(item);
        char* n = t ? glx_StringToNative(t) : nullptr;
        glx_StringFree(t);
        if (n) out = n;
        glx_MemFree(n);
    });
    if (out.size() > limit) out.resize(limit);
    return out;
}

// ---- text options --------------------------------------------------------------

// The visible form of an option text: a line feed as "\n" and so on.
static std::string escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// An option text read back: the escapes undone, at most 9 characters.
static void unescaped(const std::string& text, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < text.size() && n < PRN_OPTION_TEXT_MAX; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        out[n++] = c;
    }
    out[n] = 0;
}

static GlxDialogItem* option_item(const char* tag) {
    return g_import && g_import->options ? glx_DialogFindItemNamed(&g_import->options->dialog, tag) : nullptr;
}

// Selects the field delimiter of a kind (0 tab .. 5 custom; no row for
// any other kind) and sets the three texts.
static void S_prnOptSet(uint32_t kind, const char* decimal, const char* quote, const char* record) {
    if (GlxDialogItem* field = option_item("PRNOPT_FIELD_DELIM"))
        glx_ListSetSelection(field, kind <= PRN_DELIM_CUSTOM ? (int)kind : -1);
    if (GlxDialogItem* i = option_item("PRNOPT_DECIMAL")) glx_TextItemSetTextNative(i, escaped(decimal).c_str());
    if (GlxDialogItem* i = option_item("PRNOPT_QUOTE")) glx_TextItemSetTextNative(i, escaped(quote).c_str());
    if (GlxDialogItem* i = option_item("PRNOPT_REC_DELIM")) glx_TextItemSetTextNative(i, escaped(record).c_str());
}

// The options dialog into the options record, and the link toggle.
static void S_prnOptGet(PrnImportOptions* o, int* link) {
    prn_DefaultOptions(o);
    if (link) *link = g_import && g_import->link && glx_ToggleGetValue(g_import->link) ? 1 : 0;
    if (!g_import || !g_import->options) return;
    GlxDialogItem* field = option_item("PRNOPT_FIELD_DELIM");
    int row = field ? glx_ListGetSelection(field) : 0;
    o->field_kind = row >= 0 && row < PRN_DELIM_CUSTOM ? (uint32_t)row : (uint32_t)PRN_DELIM_CUSTOM;
    if (o->field_kind == PRN_DELIM_CUSTOM) unescaped(item_text(option_item("PRNOPT_CUSTOM_DELIM"), 64), o->custom);
    unescaped(item_text(option_item("PRNOPT_DECIMAL"), 64), o->decimal);
    unescaped(item_text(option_item("PRNOPT_QUOTE"), 64), o->quote);
    unescaped(item_text(option_item("PRNOPT_REC_DELIM"), 64), o->record);
}

void prn_OptionsGet(PrnImportOptions* options, int* link) {
    if (options) S_prnOptGet(options, link);
}

static int options_applied(GlxDialog* dialog, GlxDialogItem*, void*) {
    glx_IssueCommand(&dialog->window.object, glx_InternTag("TEXT_OPTIONS_APPLY"), nullptr);
    return 1;
}

static int dialog_command(GlxObject*, GlxTag command, void*, void*) {
    return prn_ImportDialogCommand(glx_TagName(command));
}

static GlxConfirm* load(const char* file, const char* tag) {
    GlxObject* o = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(file);
        if (!root) return;
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
        glx_ResCloseFile(root);
    });
    return reinterpret_cast<GlxConfirm*>(o);
}

static void S_prnOptCreate() {
    PrnImport* m = g_import;
    if (!m || m->options) return;
    m->options = load("toptions.vr", "TEXT_OPTIONS");
    if (!m->options) return;
    S_prnOptSet(PRN_DELIM_TAB, ".", "\"", "\n");
    glx_ConfirmShowApply(m->options);
    glx_ConfirmSetApply(m->options, options_applied);
    glx_DialogSetCommandHook(&m->options->dialog, dialog_command, nullptr);
}

// ---- the folder walk -----------------------------------------------------------

static void S_prnImpShowPath() {
    PrnImport* m = g_import;
    std::string text;
    glx_Guard([&] { text = glx_PathToStd(m->dir); });
    set_text(&m->dir_text, text.c_str());
    if (m->path) glx_TextItemSetTextNative(m->path, prn_CurrentDirectory());
}

// One row of the entry list: its marker and name.
static void S_prnImpAddEntry(const GlxChar* name, std::vector<std::string>* rows) {
    PrnImport* m = g_import;
    const char* marker = kFileMarker;
    char* native = nullptr;
    glx_Guard([&] {
        GlxPath* entry = glx_PathMakeFrom(m->dir, name);
        if (glx_FileAccess(entry, GLX_ACCESS_EXISTS)) {
            GlxFileAttributes a{};
            glx_FileGetAttributes(entry, &a);
            if (a.is_directory) marker = kDirMarker;
        }
        glx_PathDestroy(entry);
        native = glx_StringToNative(name);
    });
    if (native) rows->push_back(std::string(marker) + native);
    glx_MemFree(native);
}

// Refills the entry list from the current folder: 1, or 0 when the folder
// cannot be listed (the list is then empty).
static int S_prnImpBuilderSet() {
    PrnImport* m = g_import;
    m->last_row = -1;   // the rows are about to change
    if (m->list) glx_ListSetStrings(m->list, nullptr, 0);
    if (!glx_FileAccess(m->dir, GLX_ACCESS_EXISTS)) {
        debug("ERROR::S_prnImpBuilderSet...file/dir does not exist\n");
        return 0;
    }
    if (!glx_FileAccess(m->dir, GLX_ACCESS_READ)) {
        debug("ERROR::S_prnImpBuilderSet...file/dir cannot be read\n");
        return 0;
    }
    std::vector<std::string> rows;
    bool listed = glx_Guard([&] {
        GlxDir* dir = glx_DirOpen(m->dir);
        try {
            while (const GlxChar* name = glx_DirNext(dir)) {
                if (name[0] == u'.') continue;
                S_prnImpAddEntry(name, &rows);
            }
        } catch (...) {
            glx_DirClose(dir);
            throw;
        }
        glx_DirClose(dir);
    });
    if (!listed) return 0;
    if (m->list) {
        for (const std::string& r : rows) glx_ListAppendNative(m->list, r.c_str());
        glx_ListSetSelection(m->list, -1);
    }
    return 1;
}

static void clear_pending() {
    set_text(&g_import->pending, nullptr);
    g_import->pending_dir = false;
}

static void S_prnImpGoDown() {
    PrnImport* m = g_import;
    if (!m->pending_dir || !m->pending) {
        debug("ERROR::S_prnImpGoDown...cannot go down any farther\n");
        return;
    }
    GlxPath* kept = nullptr;
    bool ok = glx_Guard([&] {
        kept = glx_PathCopy(m->dir);
        GlxChar* name = glx_StringFromNative(m->pending);
        glx_PathAppend(m->dir, name);
        glx_StringFree(name);
    });
    if (ok && !S_prnImpBuilderSet() && kept) {
        glx_PathDestroy(m->dir);
        m->dir = kept;
        kept = nullptr;
        S_prnImpBuilderSet();
    }
    glx_PathDestroy(kept);
    S_prnImpShowPath();
    clear_pending();
}

static void S_prnImpUpHandler() {
    PrnImport* m = g_import;
    if (glx_PathElementCount(m->dir) <= 1) {
        debug("ERROR::S_prnImpUpHandler...unable to go up any farther\n");
        return;
    }
    glx_PathRemoveLast(m->dir);
    S_prnImpShowPath();
    S_prnImpBuilderSet();
}

static void go_home() {
    PrnImport* m = g_import;
    GlxPath* home = nullptr;
    glx_Guard([&] { home = glx_HomeDirectory(); });
    if (!home) return;
    glx_PathDestroy(m->dir);
    m->dir = home;
    S_prnImpShowPath();
    S_prnImpBuilderSet();
}

// ---- opening -------------------------------------------------------------------

// The current chart's datasheet, or null.
static Datasheet* current_datasheet() {
    Presentation* p = pres_Current();
    SceneChart* c = p ? pres_CurrentChart(p) : nullptr;
    if (!c || c->kind == CHART_BULLETS || c->kind > CHART_TABLE) return nullptr;
    Datasheet* d = static_cast<Datasheet*>(c->content);
    return d && d->store ? d : nullptr;
}

int prnRead(const char* file_name, const char* directory) {
    Datasheet* d = current_datasheet();
    if (!d) {
        tell("IMPORT_NO_CHART", nullptr);
        return -1;
    }
    PrnImportOptions options;
    int link = 0;
    S_prnOptGet(&options, &link);
    std::string path = directory ? directory : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += file_name ? file_name : "";
    bool readable = false;
    glx_Guard([&] {
        GlxPath* p = glx_PathFromNative(path.c_str());
        readable = glx_FileAccess(p, GLX_ACCESS_READ);
        glx_PathDestroy(p);
    });
    if (!readable) {
        tell("IMPORT_UNREADABLE", path.c_str());
        return -1;
    }
    int status = ds_ImportFile(d, path.c_str(), &options);
    if (status == DS_IMPORT_UNREADABLE)
        glx_DebugStdio(glx_DebugStdout(), "ERROR::prnRead-Unable to open file <%s>\n", file_name ? file_name : "");
    if (status != DS_IMPORT_OK) {
        tell(ds_ImportNotice(status), path.c_str());
        return -1;
    }
    ds_DialogRefresh(d);
    return 0;
}

static void S_prnImpDoOpen() {
    PrnImport* m = g_import;
    std::string text = item_text(m->file, PRN_FILE_TEXT_MAX);
    if (text.empty()) {
        debug("ERROR::S_prnImpDoOpen...file/dir cannot open file\n");
        tell("IMPORT_NO_FILE", nullptr);
        return;
    }
    std::string dir, name;
    glx_Guard([&] {
        GlxPath* p = glx_PathFromNative(text.c_str());
        if (!glx_PathIsAbsolute(p)) {
            GlxPath* whole = glx_PathCopy(m->dir);
            glx_PathJoin(whole, p);
            glx_PathDestroy(p);
            p = whole;
        }
        glx_PathExpand(p);
        glx_PathResolve(p);
        std::string formatted = glx_PathToStd(p);
        size_t slash = formatted.rfind('/');
        if (slash != std::string::npos) {
            dir = slash == 0 ? "/" : formatted.substr(0, slash);
            name = formatted.substr(slash + 1);
        } else {
            dir = prn_CurrentDirectory();
            name = formatted;
        }
        glx_PathDestroy(p);
    });
    if (name.empty()) {
        tell("IMPORT_NO_FILE", nullptr);
        return;
    }
    prnRead(name.c_str(), dir.c_str());
    if (m->import && glx_WindowIsOpen(&m->import->dialog.window)) glx_DialogClose(&m->import->dialog);
}

// A press in the entry list: a folder is kept as the pending selection
// (a double click goes into it), a file goes into IMP_FILE (a double click
// opens it).  The kit tells the list's presses without their click count,
// so a second press on the same row within the double-click time is the
// double click.
static void S_prnImpListNotify(GlxDialogItem* item, GlxInputEvent* e) {
    PrnImport* m = g_import;
    if (!m || !e || e->type != GLX_INPUT_BUTTON_DOWN) return;
    int row = glx_ListGetSelection(item);
    if (row < 0) return;
    bool twice = row == m->last_row && e->time - m->last_time <= (uint32_t)glx_EventDoubleClickInterval();
    m->last_row = twice ? -1 : row;
    m->last_time = e->time;
    std::string text;
    glx_Guard([&] {
        GlxChar* t = glx_ListGetString(item, row);
        char* n = t ? glx_StringToNative(t) : nullptr;
        glx_StringFree(t);
        if (n) text = n;
        glx_MemFree(n);
    });
    if (text.find('>') != std::string::npos) {
        size_t start = text.find_first_not_of("> ");
        set_text(&m->pending, start == std::string::npos ? "" : text.c_str() + start);
        m->pending_dir = true;
        if (m->file) glx_TextItemSetTextNative(m->file, "");
        if (twice) S_prnImpGoDown();
    } else {
        size_t start = text.find_first_not_of(' ');
        set_text(&m->pending, start == std::string::npos ? "" : text.c_str() + start);
        m->pending_dir = false;
        if (m->file) glx_TextItemSetTextNative(m->file, m->pending ? m->pending : "");
        if (twice) S_prnImpDoOpen();
    }
}

static int import_applied(GlxDialog* dialog, GlxDialogItem*, void*) {
    glx_IssueCommand(&dialog->window.object, glx_InternTag("IMPORT_DATA_APPLY"), nullptr);
    return 1;
}

// ---- the module ----------------------------------------------------------------

void prn_ImportDestroy() {
    PrnImport* m = g_import;
    if (!m) return;
    g_import = nullptr;
    if (m->import) glx_ObjectDestroy(&m->import->dialog.window.object);
    if (m->options) glx_ObjectDestroy(&m->options->dialog.window.object);
    if (m->notice) glx_ObjectDestroy(&m->notice->dialog.window.object);
    glx_PathDestroy(m->dir);
    glx_MemFree(m->dir_text);
    glx_MemFree(m->pending);
    glx_MemFree(m);
}

static void S_prnImpCleanup(void*) { prn_ImportDestroy(); }

// The start folder: the preferences' document folder, else home.
static GlxPath* start_folder() {
    GlxPath* dir = nullptr;
    glx_Guard([&] {
        GlxChar* text = g_document_dir ? g_document_dir() : nullptr;
        if (text && *text) dir = glx_PathFromString(text);
        glx_StringFree(text);
        if (!dir) dir = glx_HomeDirectory();
    });
    return dir;
}

static int S_prnImpCreate() {
    PrnImport* m = (PrnImport*)glx_MemTryAllocZeroed(sizeof(PrnImport));
    if (!m) return -1;
    m->last_row = -1;
    m->import = load("importdt.vr", "IMPORT_DATA");
    if (!m->import) {
        glx_MemFree(m);
        return -1;
    }
    g_import = m;
    exit_register(S_prnImpCleanup, nullptr);
    m->dir = start_folder();
    if (!m->dir) glx_Guard([&] { m->dir = glx_PathFromNative("/"); });
    glx_ConfirmShowApply(m->import);
    glx_ConfirmSetApply(m->import, import_applied);
    glx_DialogSetCommandHook(&m->import->dialog, dialog_command, nullptr);
    m->file = glx_DialogFindItemNamed(&m->import->dialog, "IMP_FILE");
    m->path = glx_DialogFindItemNamed(&m->import->dialog, "IMP_PATH");
    m->list = glx_DialogFindItemNamed(&m->import->dialog, "IMP_PATHBUILDER");
    m->link = glx_DialogFindItemNamed(&m->import->dialog, "IMP_DATALINK");
    if (m->list) {
        glx_ListViewSetSelectionMode(m->list, 1);
        glx_ItemSetNotify(m->list, S_prnImpListNotify);
    }
    S_prnOptCreate();
    return 0;
}

int prn_ImportCommand() {
    if (!g_import && S_prnImpCreate() != 0) return -1;
    if (!g_import->dir) return -1;
    S_prnImpBuilderSet();
    S_prnImpShowPath();
    glx_WindowOpenAboveTopmost(&g_import->import->dialog.window);   // an open dialog is raised
    return 0;
}

int prn_ImportDialogCommand(const char* command) {
    if (!command) return 0;
    PrnImport* m = g_import;
    static const char* const kOwn[] = {"IMP_UP", "IMP_DOWN", "IMP_HOME", "IMP_OPTIONS",
                                       "IMPORT_DATA_APPLY", "IMPORT_DATA_HELP", "TEXT_OPTIONS_APPLY"};
    bool own = false;
    for (const char* c : kOwn) own |= !strcmp(command, c);
    if (!own) return 0;
    if (!strcmp(command, "IMPORT_DATA_HELP")) {
        debug("IMPORT DATA help not implemented yet!!!\n");
        return 1;
    }
    if (!m || !m->dir) return 1;
    if (!strcmp(command, "IMP_UP")) {
        S_prnImpUpHandler();
    } else if (!strcmp(command, "IMP_DOWN")) {
        S_prnImpGoDown();
    } else if (!strcmp(command, "IMP_HOME")) {
        go_home();
    } else if (!strcmp(command, "IMP_OPTIONS")) {
        S_prnOptCreate();
        if (m->options) glx_WindowOpenAboveTopmost(&m->options->dialog.window);
    } else if (!strcmp(command, "IMPORT_DATA_APPLY")) {
        S_prnImpDoOpen();
    } else if (!strcmp(command, "TEXT_OPTIONS_APPLY")) {
        if (m->options && glx_WindowIsOpen(&m->options->dialog.window)) glx_DialogClose(&m->options->dialog);
    }
    return 1;
}
