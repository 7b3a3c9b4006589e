// ft_filedlg.cpp - the open and save-as dialogs.
//
// Each dialog is one instance of FILE_CONFIRM of "open.vr", built on first
// use and kept until the process ends, with one browser per dialog mode
// created on that mode's first show.  The confirmation's own buttons are
// off: the dialog's FILE_ACTION button issues the dialog's Apply command,
// FILE_CANCEL its cancel, and both are handled by the dialog's command hook
// (the shell's command table binds the same Apply tags for menus and keys).
// Only the code below closes a dialog.
#include "document/ft_filedlg.h"
#include "document/ft_strings.h"
#include <cstdio>
#include <string>
#include <vector>
#include "core/dbg.h"
#include "core/evt.h"
#include "core/ll2.h"
#include "core/exit.h"
#include "core/status.h"
#include "document/ft_dirbrowse.h"
#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_try.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "kit/glx_window_owner.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"

namespace {
using U = std::u16string;
enum { MODES = 8 };

FtDialogHooks g_hooks{};

// The filter resource of each mode (none for 6 and 7).  Import takes
// "FILTERS_IMPORT" (pictures, EPS graphs, texts) when the file has it.
const char* const kFilterNames[MODES] = {"FILTERS_QUORIN", "FILTERS_ANY", "FILTERS_RASTER", "FILTERS_PALETTE",
                                         "FILTERS_RASTER", "FILTERS_TOOLRAIL", nullptr, nullptr};
const char kImportFilters[] = "FILTERS_IMPORT";

// One built dialog: the confirmation, its two text items and the browsers,
// and the state of its current showing.
struct FileDialog {
    GlxConfirm* confirm = nullptr;
    GlxDialogItem* description = nullptr;   // DESCRIPTION (title text)
    GlxDialogItem* info = nullptr;          // FILE_INFO (description line)
    std::vector<DirFilter> filters[MODES];
    DirList* browsers[MODES] = {};
    int  mode = 0;                          // the browser shown (OPEN_* or the save mode)
    // Open dialog only.
    U    command;                           // the requesting command's tag
    int  into_viewer = 0;                   // this show opens into the viewer
    int  next_into_viewer = 0;              // the next show opens into the viewer
    // Save-as dialog only.
    int  result = 0;                        // of the running ft_SaveAsDialogRun
    int  running = 0;                       // ft_SaveAsDialogRun waits for the dialog
    int  run_depth = 0;                     // the loop depth of the run's own loop
    int  finished = 0;                      // the run was told to end (a good save, a cancel)
    int  saving = 0;                        // a save chosen in the dialog is under way
    U    backup_ext = u".bak";              // from "SAVE_AS_BACKUP"
    // The window title and action button of the dialog, and of its import
    // form ("IMPORT_TITLE", "IMPORT_ACTION"; empty: as the others).
    U    title, action, import_title, import_action;
};

// The program's two file dialogs, built once on first use.
FileDialog g_open;   // mode starts at OPEN_DOCUMENT (0)
FileDialog g_save;

void SetInfo(FileDialog* d, const U& description, const U& info) {
    if (d->description) glx_TextItemSetText(d->description, description.c_str());
    if (d->info) glx_ItemSetTitle(d->info, info.c_str());
}

GlxDialog* Dialog(FileDialog* d) { return d->confirm ? &d->confirm->dialog : nullptr; }

void Raise(FileDialog* d) {
    glx_WindowOpenAboveTopmost(&Dialog(d)->window);
    glx_WindowRaise(&d->confirm->dialog.window);
    // The keyboard goes to the file name in every form of the dialog (open,
    // import, save as): a name or a path typed and Return act at once.
    if (GlxDialogItem* name = glx_DialogFindItemNamed(Dialog(d), "DIR_FILE_FILTER")) {
        glx_ItemSetFocus(name);
        glx_TextItemSelectAll(name);
    }
}

void Shutdown(void*) { ft_FileDialogsShutdown(); }

int ConfirmNever(GlxDialog*, GlxDialogItem*, void*) { return 0; }

int DialogCommand(GlxObject*, GlxTag command, void*, void* data) {
    bool open = data == &g_open;
    std::string c = glx_TagName(command) ? glx_TagName(command) : "";
    if (c == (open ? "OPEN_CONFIRM_APPLY" : "SAVE_AS_CONFIRM_APPLY")) {
        if (open) ft_OpenDialogReload();
        else ft_SaveAsDialogReload();
        return 1;
    }
    if (c == (open ? "OPEN_CONFIRM_CANCEL" : "SAVE_AS_CONFIRM_RESET")) {
        if (open) ft_OpenDialogCancel();
        else ft_SaveAsDialogCancel();
        return 1;
    }
    if (c == (open ? "OPEN_CONFIRM_HELP" : "SAVE_AS_CONFIRM_HELP")) {
        if (open) ft_OpenHelp();
        else ft_SaveAsHelp();
        return 1;
    }
    return 0;
}

int CloseBox(GlxWindow*, void* data) {
    if (data == &g_open) ft_OpenDialogCancel();
    else ft_SaveAsDialogCancel();
    return 0;    // closed above
}

// Builds a dialog from "open.vr"; false when the file or the dialog is missing.
bool Build(FileDialog* d, bool open) {
    if (d->confirm) return true;
    GlxResId root = glx_ResOpenFile("open.vr");
    if (!root) {
        dbg_print("file dialog: open.vr cannot be opened\n");
        static const GlxChar kName[] = u"open.vr";
        pres_Notice("OPEN1001", kName, 0);
        return false;
    }
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("FILE_CONFIRM")); });
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        glx_ResCloseFile(root);
        dbg_print("file dialog: FILE_CONFIRM missing from open.vr\n");
        static const GlxChar kName[] = u"open.vr";
        pres_Notice("OPEN1001", kName, 0);
        return false;
    }
    d->confirm = reinterpret_cast<GlxConfirm*>(o);
    glx_ConfirmSetButtonFlag(d->confirm, GLX_CONFIRM_STANDARD, false);
    if (!open) {
        U ext = ft_TakeKit(glx_ResString(root, "SAVE_AS_BACKUP"));
        if (!ext.empty()) {
            d->backup_ext = ext;
            ft_SetBackupExtension(ext.c_str());
        }
    }
    U title = ft_TakeKit(glx_ResString(root, open ? "OPEN_TITLE" : "SAVE_AS_TITLE"));
    glx_WindowSetTitle(&d->confirm->dialog.window, title.c_str());
    U action = ft_TakeKit(glx_ResString(root, open ? "OPEN_ACTION" : "SAVE_AS_ACTION"));
    d->title = title;
    d->action = action;
    if (open) {
        d->import_title = ft_TakeKit(glx_ResString(root, "IMPORT_TITLE"));
        d->import_action = ft_TakeKit(glx_ResString(root, "IMPORT_ACTION"));
    }
    for (int m = 0; m < MODES; m++)
        if (kFilterNames[m]) d->filters[m] = ft_DirFiltersLoad(root, kFilterNames[m]);
    if (open && glx_ResChild(root, kImportFilters)) {
        std::vector<DirFilter> f = ft_DirFiltersLoad(root, kImportFilters);
        if (!f.empty()) d->filters[OPEN_IMPORT] = std::move(f);
    }
    glx_ResCloseFile(root);
    GlxDialog* dlg = Dialog(d);
    d->description = glx_DialogFindItemNamed(dlg, "DESCRIPTION");
    d->info = glx_DialogFindItemNamed(dlg, "FILE_INFO");
    const char* apply = open ? "OPEN_CONFIRM_APPLY" : "SAVE_AS_CONFIRM_APPLY";
    if (GlxDialogItem* b = glx_DialogFindItemNamed(dlg, "FILE_ACTION")) {
        b->command = glx_InternTag(apply);
        if (!action.empty()) glx_ItemSetTitle(b, action.c_str());
    }
    if (GlxDialogItem* b = glx_DialogFindItemNamed(dlg, "FILE_CANCEL"))
        b->command = glx_InternTag(open ? "OPEN_CONFIRM_CANCEL" : "SAVE_AS_CONFIRM_RESET");
    if (GlxDialogItem* f = glx_DialogFindItemNamed(dlg, "DIR_FILE_FILTER")) f->command = glx_InternTag(apply);
    if (d->description && !open) glx_TextItemSetSelectionMode(d->description, 1);
    glx_ConfirmSetApply(d->confirm, ConfirmNever);
    glx_DialogSetCommandHook(dlg, DialogCommand, d);
    glx_WindowSetCloseHook(&d->confirm->dialog.window, CloseBox, d);
    static bool registered = false;
    if (!registered) {
        registered = true;
        exit_register(Shutdown, nullptr);
    }
    return true;
}

void Destroy(FileDialog* d) {
    for (DirList*& dl : d->browsers) {
        ft_DirListDestroy(dl);
        dl = nullptr;
    }
    if (d->confirm) glx_ObjectDestroy(&d->confirm->dialog.window.object);
    // What was built goes; the state of the showing stays for the next build.
    d->confirm = nullptr;
    d->description = nullptr;
    d->info = nullptr;
    for (std::vector<DirFilter>& f : d->filters) f.clear();
}

GlxChar* DocumentDir() {
    GlxChar* dir = g_hooks.document_dir ? g_hooks.document_dir() : nullptr;
    if (dir && dir[0]) return dir;
    glx_StringFree(dir);
    GlxPath* cwd = nullptr;
    glx_Guard([&] { cwd = glx_CurrentDirectory(); });
    GlxChar* s = nullptr;
    // The kit's paths raise when memory runs out: guarded, that is null.
    if (!cwd) s = glx_StringTryFromNative("/");
    else if (!pres_TryStep([&] { s = glx_PathToString(cwd); })) s = nullptr;
    glx_PathDestroy(cwd);
    return s;   // null only when memory runs out
}

// The description line and title of a file, as the dialogs show them.
// Returns false when the file could not be described.
bool Describe(const GlxChar* path, U* description, U* title) {
    FILE* f = ft_OpenFile(path);
    if (!f) return false;
    GlxChar *d = nullptr, *t = nullptr;
    int st = ft_DescribeFile(f, path, &d, &t);
    std::fclose(f);
    if (st < 0) return false;
    *description = ft_TakeKit(d);
    *title = ft_TakeKit(t);
    return true;
}

bool ft_FileReadable(const GlxChar* path) {
    GlxPath* p = ft_FsPath(path);
    bool ok = p && glx_FileAccess(p, GLX_ACCESS_READ);
    glx_PathDestroy(p);
    return ok;
}

U DirectoryText() {
    U t = ft_TakeKit(pres_String("OPEN_DIRECTORY"));
    return t.empty() ? U(u"Directory") : t;
}

// ---- open dialog callbacks ----
// The directory shown is the tip of DIR_GO's entry box.
void ShowDirTip(GlxDialog* dialog, DirList* dl) {
    if (GlxDialogItem* go = dialog && dl ? glx_DialogFindItemNamed(dialog, "DIR_GO") : nullptr)
        glx_ItemSetTipText(go, ft_DirListPath(dl));
}

void OpenAfterMove(DirList* dl) {
    SetInfo(&g_open, U(), U());
    ShowDirTip(Dialog(&g_open), dl);
}

void OpenDirSelected(DirList* dl, const GlxChar* name, int) {
    SetInfo(&g_open, U(), DirectoryText());
    if (g_open.mode == OPEN_HTML_TARGET) ft_DirListSetFilter(dl, name);
}

int OpenDirEnter(DirList* dl, const GlxChar* name, int readable) {
    OpenDirSelected(dl, name, readable);
    return 1;
}

void OpenFileSelected(DirList*, const GlxChar* path, int readable) {
    if (!readable) {
        SetInfo(&g_open, U(), U());
        return;
    }
    if (ft_IsRemoteUrl(path)) {
        pres_BusyBegin();
        GlxChar* type = nullptr;
        long size = -1;
        int ok = ft_UrlInfo(path, &type, &size, nullptr);
        pres_BusyEnd();
        U t = ft_TakeKit(type);
        if (ok != 1) {
            SetInfo(&g_open, U(), U());
            return;
        }
        U info;
        if (size < 0) {
            info = size == -2 && t == u"text/html" ? U(u" Directory") : t + u" -- " + u" unknown size";
        } else {
            const U digits = glx_StringFromStd(std::to_string(size));
            const GlxChar* num = digits.c_str();
            GlxChar* fmt = nullptr;
            GlxChar* filled = nullptr;
            if (pres_StringTake("OPEN_FILE_FORMAT", &fmt) != 0 ||
                (fmt && !(filled = pres_FillTemplate(fmt, &num, 1)))) {
                glx_StringFree(fmt);
                SetInfo(&g_open, U(), U());   // no memory for the line: it stays empty
                return;
            }
            U sz = fmt ? ft_TakeKit(filled) : digits + u" bytes";
            glx_StringFree(fmt);
            info = t + u" -- " + sz;
        }
        SetInfo(&g_open, U(), info);
        return;
    }
    U description, title;
    if (Describe(path, &description, &title)) SetInfo(&g_open, title, description);
    else SetInfo(&g_open, U(), U());
}

int OpenChosenPath(DirList* dl, const GlxChar* path, int flag) {
    if (!flag && g_open.mode != OPEN_NAME_ONLY) return 0;
    glx_DialogClose(Dialog(&g_open));
    int r = 0;
    if (g_open.mode == OPEN_DOCUMENT) {
        r = ft_OpenDocument(path, 0, g_open.into_viewer);   // the dialog comes back below
        // The road is silent about a file it read but could not take (a
        // damaged presentation, another kind of file): the user hears why.
        if (!r && !ft_IsRemoteUrl(path) && ft_Classify(path) == FT_FILE && ft_FileReadable(path))
            pres_Notice("OPEN1000", path, 1);
    } else {
        ft_SetOpenMode(g_open.mode);
        r = ft_OpenPath(path, ft_DirListPath(dl));
    }
    if (!r) Raise(&g_open);
    return 1;
}

void OpenChosen(DirList* dl, const GlxChar* path, int readable) { OpenChosenPath(dl, path, readable); }
int  OpenNameCheck(DirList* dl, const GlxChar* path, int found) {
    int before = found;
    OpenChosenPath(dl, path, found);
    return before || g_open.mode == OPEN_NAME_ONLY ? 1 : 0;
}

void HtmlChosen(DirList*, const GlxChar* path, int) {
    // Without memory for the copy the dialog stays open and says so.
    GlxChar* copy = glx_StringTryDup(path);
    if (path && !copy) {
        pres_Notice("MEM1000", nullptr, 1);
        return;
    }
    glx_DialogClose(Dialog(&g_open));
    EventRecord e{};
    e.category = 26;
    e.code = 0;
    e.subject = const_cast<GlxTagRec*>(glx_InternTag(glx_StringToStd(g_open.command.c_str()).c_str()));
    e.context = copy;
    evt_broadcast(&e);
    glx_StringFree(copy);
}
int HtmlNameCheck(DirList* dl, const GlxChar* path, int) {
    HtmlChosen(dl, path, 1);
    return 1;
}

int SkipUnreadable(DirList*, const GlxChar*, int readable) { return readable ? 0 : 1; }

const DirListHooks kOpenHooks = {
    .after_move = OpenAfterMove,
    .dir_selected = OpenDirSelected,
    .dir_enter_check = OpenDirEnter,
    .file_selected = OpenFileSelected,
    .file_chosen = OpenChosen,
    .row_skip = SkipUnreadable,
    .name_check = OpenNameCheck,
};

const DirListHooks kHtmlHooks = {
    .after_move = OpenAfterMove,
    .dir_selected = OpenDirSelected,
    .dir_enter_check = OpenDirEnter,
    .file_selected = OpenFileSelected,
    .file_chosen = HtmlChosen,
    .row_skip = SkipUnreadable,
    .name_check = HtmlNameCheck,
};

// The open dialog says what it is for: importing puts a file into the
// scene, so the dialog is titled and its button named for that, and the
// presentation title line (which a picture or an EPS graph has not) is
// hidden.  Every other mode shows the open form.
void ShowForm(FileDialog* d) {
    GlxDialog* dlg = Dialog(d);
    if (!dlg) return;
    bool import = d->mode == OPEN_IMPORT;
    const U& title = import && !d->import_title.empty() ? d->import_title : d->title;
    const U& action = import && !d->import_action.empty() ? d->import_action : d->action;
    if (!title.empty()) glx_WindowSetTitle(&dlg->window, title.c_str());
    if (GlxDialogItem* b = glx_DialogFindItemNamed(dlg, "FILE_ACTION"); b && !action.empty())
        glx_ItemSetTitle(b, action.c_str());
    for (const char* tag : {"DESCRIPTION_LABEL", "DESCRIPTION"})
        if (GlxDialogItem* it = glx_DialogFindItemNamed(dlg, tag)) {
            if (import) glx_ItemHide(it);
            else glx_ItemShow(it);
        }
}

DirList* BrowserFor(FileDialog* d, int mode, const DirListHooks* hooks) {
    if (mode < 0 || mode >= MODES) return nullptr;
    if (!d->browsers[mode]) {
        GlxChar* doc = DocumentDir();
        if (!doc) return nullptr;
        d->browsers[mode] = ft_DirListCreate(Dialog(d), doc, doc, hooks, d, &d->filters[mode]);
        glx_StringFree(doc);
        if (d->browsers[mode] && mode == OPEN_HTML_TARGET && d == &g_open) d->browsers[mode]->html_target = 1;
    }
    return d->browsers[mode];
}

// ---- save-as dialog callbacks ----
void SaveAfterMove(DirList* dl) {
    SetInfo(&g_save, U(), U());
    ShowDirTip(Dialog(&g_save), dl);
}

void SaveDirSelected(DirList* dl, const GlxChar* name, int) {
    SetInfo(&g_save, U(), DirectoryText());
    ft_DirListSetFilter(dl, name);
}
int SaveDirEnter(DirList* dl, const GlxChar* name, int readable) {
    SaveDirSelected(dl, name, readable);
    return 1;
}

void SaveFileSelected(DirList*, const GlxChar* path, int readable) {
    if (readable && ft_IsRemoteUrl(path)) {
        GlxChar* type = nullptr;
        long size = -1;
        if (ft_UrlInfo(path, &type, &size, nullptr) == 1) {
            U info = ft_TakeKit(type) + u" -- " + glx_StringFromStd(std::to_string(size)) + u" bytes";
            SetInfo(&g_save, U(), info);
            return;
        }
    } else if (readable) {
        U description, title;
        if (Describe(path, &description, &title)) {
            SetInfo(&g_save, title, description);
            return;
        }
    }
    pres_Notice("AF1001", path, 0);
    SetInfo(&g_save, U(), U());
}

// Ends the running ft_SaveAsDialogRun: its loop stops now when it is the
// innermost one, else the run's watch stops it once the loops nested in it
// (a question's, a flush's) have ended; stopping the innermost loop then
// would end another's wait and leave the run waiting for ever.
void EndRun() {
    if (!g_save.running) return;
    g_save.finished = 1;
    if (glx_EventLoopDepth() == g_save.run_depth) glx_EventLoopStop();
}

// The watch of a run: the run ends once it was told to, or once its dialog
// is no longer open, whoever closed it (the dialog's own buttons end the
// run themselves; a close from elsewhere would leave it waiting on a
// dialog nobody can answer).
void WatchRun(GlxTimer*, void*) {
    if (!g_save.running || g_save.saving || glx_EventLoopDepth() != g_save.run_depth) return;
    if (g_save.finished || !g_save.confirm || !glx_WindowIsOpen(&g_save.confirm->dialog.window)) glx_EventLoopStop();
}

struct SavingScope {
    SavingScope() { g_save.saving++; }
    ~SavingScope() { g_save.saving--; }
    SavingScope(const SavingScope&) = delete;
    SavingScope& operator=(const SavingScope&) = delete;
};

// A file written over (a palette, a tool strip, another presentation)
// that was an open presentation's own no longer holds that presentation:
// it counts as changed, so that closing it or quitting asks to save it
// rather than letting it go unsaved.  `saved` is the one the file now
// holds, if any.
void LeaveFileTo(const GlxChar* path, const Presentation* saved) {
    GlxChar* written = ft_LocalPath(path);
    if (!written) return;
    for (Ll2Node* n = pres_OpenList() ? pres_OpenList()->head : nullptr; n; n = n->next) {
        auto* other = static_cast<Presentation*>(n->data);
        if (other == saved || !other->path) continue;
        GlxChar* theirs = ft_LocalPath(other->path);
        if (theirs && glx_StringCompare(theirs, written) == 0) other->modified = other->changed = 1;
        glx_StringFree(theirs);
    }
    glx_StringFree(written);
}

int SavePaletteTo(const GlxChar* description, const GlxChar* path, bool* written);

void SaveThere(DirList*, const GlxChar* path) {
    // The dialog is closed while the save runs (its questions and progress
    // come up over the windows): the run's watch leaves it be meanwhile.
    SavingScope saving;
    glx_DialogClose(Dialog(&g_save));
    U description = g_save.description ? ft_TakeKit(glx_TextItemGetText(g_save.description)) : U();
    int ok = 0;
    bool written = false;
    if (g_save.mode == 0) ok = ft_SaveAsDocument(description.c_str(), path);
    else if (g_save.mode == 3) ok = SavePaletteTo(description.c_str(), path, &written);
    else if (g_save.mode == 5) ok = g_hooks.tool_strip_save ? g_hooks.tool_strip_save(path) : 0;
    if (g_save.mode != 3) written = ok != 0;
    if (ok) {
        // A palette the user declined to write over leaves the file, and
        // the presentation it may hold, as they were.
        if (written) LeaveFileTo(path, g_save.mode == 0 ? pres_Current() : nullptr);
        g_save.result = 1;
        EndRun();
        return;
    }
    // Shown again for another try, with the description the user typed.
    ft_SaveAsDialogShow(nullptr);
    if (g_save.description) glx_TextItemSetText(g_save.description, description.c_str());
}

void SaveChosen(DirList* dl, const GlxChar* path, int) { SaveThere(dl, path); }
int SaveNameCheck(DirList* dl, const GlxChar* path, int) {
    SaveThere(dl, path);
    return 1;
}

const DirListHooks kSaveHooks = {
    .after_move = SaveAfterMove,
    .dir_selected = SaveDirSelected,
    .dir_enter_check = SaveDirEnter,
    .file_selected = SaveFileSelected,
    .file_chosen = SaveChosen,
    .row_skip = SkipUnreadable,
    .name_check = SaveNameCheck,
};

// Texts equal over their first n characters (a text that ends sooner
// differs where it ends).
bool SamePrefix(const U& a, const U& b, size_t n) { return a.substr(0, n) == b.substr(0, n); }
bool SameText(const U& a, const char* key, const char* fallback, size_t n) {
    U b = ft_TakeKit(pres_String(key));
    if (b.empty()) b = glx_StringFromStd(fallback);
    return SamePrefix(a, b, n);
}
}  // namespace

GlxChar* ft_DocumentDir() { return DocumentDir(); }

void ft_SetDialogHooks(const FtDialogHooks* hooks) { g_hooks = hooks ? *hooks : FtDialogHooks{}; }
int ft_LoadToolStrip(const GlxChar* path) { return g_hooks.tool_strip_load ? g_hooks.tool_strip_load(path) : 0; }

// ---- open dialog ----------------------------------------------------------------

int ft_OpenModeForCommand(const char* c) {
    if (!c) return -1;
    std::string s = c;
    if (s == "LOAD_COLOR") return OPEN_PALETTE;
    if (s == "C_MB_FIL_OPEN" || s == "C_SC_OPEN") return OPEN_DOCUMENT;
    if (s == "HB_CHOOSE_LINK" || s == "HB_CHOOSE" || s == "PRT_FILESELECT") return OPEN_NAME_ONLY;
    if (s == "EXP_HTML_FILESELECT") return OPEN_HTML_TARGET;
    if (s == "HB_CHOOSE_IMAGE" || s == "FI_FIND_FILE") return OPEN_IMAGE;
    if (s == "C_MB_FIL_IMPT" || s == "C_SC_IMPT") return OPEN_IMPORT;
    if (s == "LOAD_TOOLRAIL") return OPEN_TOOL_STRIP;
    return -1;
}

int ft_OpenDialogForCommand(const char* command, const GlxChar* path) {
    int mode = ft_OpenModeForCommand(command);
    if (mode < 0) return 0;
    g_open.command = glx_StringFromStd(command);
    g_open.mode = mode;
    ft_OpenDialogShow(path);
    return 1;
}

void ft_OpenDialogDefault() {
    g_open.mode = OPEN_DOCUMENT;
    g_open.next_into_viewer = 1;
    ft_OpenDialogShow(nullptr);
}

void ft_OpenDialogOnFailure(const GlxChar* path, int into_viewer) {
    g_open.command = u"C_MB_FIL_OPEN";
    g_open.mode = OPEN_DOCUMENT;
    g_open.next_into_viewer = into_viewer ? 1 : 0;
    ft_OpenDialogShow(path);
}

void ft_OpenDialogShow(const GlxChar* path) {
    g_open.into_viewer = g_open.next_into_viewer;
    g_open.next_into_viewer = 0;
    if (!Build(&g_open, true)) return;
    DirList* dl = BrowserFor(&g_open, g_open.mode, g_open.mode == OPEN_HTML_TARGET ? &kHtmlHooks : &kOpenHooks);
    if (!dl) return;
    ShowForm(&g_open);
    ft_DirListActivate(dl);
    SetInfo(&g_open, U(), U());
    if (path && path[0]) {
        Presentation* cur = pres_Current();
        U base;
        GlxChar* dir = nullptr;
        bool made = !(cur && cur->path) || ft_TryGetFileAndPath(cur->path, nullptr, nullptr, &dir) != QXDR_ERR_NOMEM;
        base = ft_TakeKit(dir);
        GlxChar* joined = made && !base.empty() ? ft_JoinPath(base.c_str(), path) : nullptr;
        if (!made || (!base.empty() && !joined)) {
            pres_Notice("MEM1000", nullptr, 1);   // the list stays where it was
        } else {
            U target = base.empty() ? U(path) : ft_TakeKit(joined);
            ft_DirListSetPath(dl, target.c_str());
        }
    } else {
        ft_DirListRefresh(dl);
    }
    Raise(&g_open);
}

void ft_OpenDialogReload() {
    DirList* dl = ft_OpenDialogBrowser(g_open.mode);
    if (dl) ft_DirListReload(dl);
}

void ft_OpenHelp() { dbg_print(" open help not yet implemented \n"); }
int  ft_CurrentOpenMode() { return g_open.mode; }
const GlxChar* ft_OpenDialogRequester() { return g_open.command.c_str(); }
GlxDialog* ft_OpenDialog() { return Dialog(&g_open); }
DirList* ft_OpenDialogBrowser(int mode) { return mode >= 0 && mode < MODES ? g_open.browsers[mode] : nullptr; }
void ft_OpenDialogCancel() {
    if (g_open.confirm) glx_DialogClose(Dialog(&g_open));
}

// ---- save-as dialog -----------------------------------------------------------------

int ft_SaveAsDialogRun(int mode) {
    // One run at a time: a second request while the dialog waits brings it
    // to the front (a nested run would keep the first one waiting for ever).
    if (g_save.running) {
        if (g_save.confirm) Raise(&g_save);
        return 0;
    }
    g_save.mode = mode;
    if (!Build(&g_save, false)) return 0;
    // The run is modal: the other windows take no input until it ends, so
    // nothing else uses or closes the dialog meanwhile.
    GlxWindow* window = &g_save.confirm->dialog.window;
    const unsigned flags = glx_WindowGetFlags(window);
    glx_WindowSetFlags(window, flags | GLX_WINDOW_MODAL);
    ft_SaveAsDialogShow(nullptr);
    if (!glx_WindowIsOpen(window)) {
        glx_WindowSetFlags(window, flags);
        return 0;
    }
    g_save.result = 0;
    g_save.finished = 0;
    g_save.running++;
    g_save.run_depth = glx_EventLoopDepth() + 1;
    GlxTimer* watch = glx_TimerCreate();
    glx_TimerInit(watch, 0, 50L * 1000 * 1000, true, WatchRun, nullptr);
    glx_TimerStart(watch);
    // The dialog takes input whatever the code around it filters.
    glx_EventSuspendInputFilters();
    glx_EventLoopRun();
    glx_EventResumeInputFilters();
    glx_TimerDestroy(watch);
    g_save.running--;
    g_save.finished = 0;
    if (glx_WindowIsOpen(window)) glx_DialogClose(Dialog(&g_save));
    glx_WindowSetFlags(window, flags);
    return g_save.result;
}

GlxDialog* ft_SaveAsDialog() {
    Build(&g_save, false);
    return Dialog(&g_save);
}

void ft_SaveAsDialogShow(const GlxChar* name) {
    if (!Build(&g_save, false)) return;
    DirList* dl = BrowserFor(&g_save, g_save.mode, &kSaveHooks);
    if (!dl) return;
    ft_DirListActivate(dl);
    SetInfo(&g_save, U(), U());
    U target;
    bool short_of_memory = false;
    if (name && name[0]) {
        Presentation* cur = pres_Current();
        U base;
        GlxChar* dir = nullptr;
        bool made = !(cur && cur->path) || ft_TryGetFileAndPath(cur->path, nullptr, nullptr, &dir) != QXDR_ERR_NOMEM;
        base = ft_TakeKit(dir);
        GlxChar* joined = made && !base.empty() ? ft_JoinPath(base.c_str(), name) : nullptr;
        if (!made || (!base.empty() && !joined)) short_of_memory = true;
        else target = base.empty() ? U(name) : ft_TakeKit(joined);
    } else {
        GlxChar* url = ft_FileUrl(ft_DirListPath(dl));
        if (!url) short_of_memory = true;
        else target = ft_TakeKit(url);
    }
    if (short_of_memory) pres_Notice("MEM1000", nullptr, 1);   // the list stays where it was
    else ft_DirListSetPath(dl, target.c_str());
    Raise(&g_save);
}

void ft_SaveAsDialogReload() {
    DirList* dl = ft_SaveAsDialogBrowser(g_save.mode);
    if (dl) ft_DirListReload(dl);
}

void ft_SaveAsHelp() { dbg_print("help for save_as not yet implemented\n"); }

void ft_SaveAsDialogCancel() {
    if (g_save.confirm) glx_DialogClose(Dialog(&g_save));
    EndRun();
}

DirList* ft_SaveAsDialogBrowser(int mode) { return mode >= 0 && mode < MODES ? g_save.browsers[mode] : nullptr; }

const GlxChar* ft_SaveAsBackupExtension() { return g_save.backup_ext.c_str(); }

int ft_SaveAsDocument(const GlxChar* description, const GlxChar* path) {
    Presentation* p = pres_Current();
    if (!p) {
        pres_Notice("FS1003", nullptr, 1);
        return 0;
    }
    GlxChar* old_description = p->file_description;
    GlxChar* old_path = glx_StringTryDup(p->path);
    if (p->path && !old_path) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    if (ft_SetPresentationPath(p, path) != 0) {   // the path stays as it was
        glx_StringFree(old_path);
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    // The product name or the content type is what the dialog shows for
    // any presentation: only a text of the user's own is kept.
    U d = description ? U(description) : U();
    bool keep = !d.empty() && !SameText(d, "PRODUCT_NAME", "Kavalerion", 14) &&
                !SameText(d, "APP_TYPE", "application/x-zeb-kavalerion", 28);
    p->file_description = keep ? glx_StringTryDup(description) : nullptr;
    if (keep && !p->file_description) {
        // No memory for the description: the presentation stays as it was.
        p->file_description = old_description;
        glx_StringFree(p->path);
        p->path = old_path;
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    ft_SetConfirmOverwrite(1);
    int r = ft_SavePresentation(p);
    ft_SetConfirmOverwrite(0);
    if (r) {
        if (old_path) ft_RemoveAutosave(old_path);
        glx_StringFree(old_description);
        glx_StringFree(old_path);
        if (g_hooks.retitle) g_hooks.retitle(p);
        return 1;
    }
    glx_StringFree(p->file_description);
    p->file_description = old_description;
    glx_StringFree(p->path);
    p->path = old_path;
    return 0;
}

namespace {
struct PaletteWrite {
    const GlxChar* description;
    const GlxChar* path;
};

int write_palette(FILE* f, void* data) {
    const GlxChar* description = static_cast<PaletteWrite*>(data)->description;
    Palette* cur = pres_CurrentPalette();
    if (!cur) return 0;
    // Stop during the write leaves the old file in place.
    ft_SaveProgressBegin(static_cast<PaletteWrite*>(data)->path);
    U d = description ? U(description) : U();
    bool unnamed = d.empty() || SamePrefix(d, u"ZEB Kavalerion ColorPalette", 27) ||
                   SamePrefix(d, u"application/x-zeb-colorpal", 26);
    Palette copy = *cur;
    copy.name = unnamed ? nullptr : glx_StringTryDup(description);
    int ok = 0;
    if (!unnamed && !copy.name) pres_Notice("MEM1000", nullptr, 1);   // nothing written: the file goes
    else ok = pres_PaletteFileWrite(f, &copy) >= 0;
    glx_StringFree(copy.name);
    if (ft_SaveProgressEnd()) ok = 0;
    return ok;
}
}  // namespace

int ft_SavePalette(const GlxChar* description, const GlxChar* path) {
    return SavePaletteTo(description, path, nullptr);
}

namespace {
int SavePaletteTo(const GlxChar* description, const GlxChar* path, bool* written) {
    if (written) *written = false;
    // The user declining to replace the file ends the run, as a save
    // would (nothing is written); a name refused for another user's file
    // leaves the dialog up for another one.
    int answer = ft_OverwriteAnswer(path);
    if (answer == 0) return 1;
    if (answer < 0) return 0;
    // The palette replaces the file whole, as a save does: the file it
    // replaces may be an open presentation's own, whose pictures are still
    // read from it (written into in place, it would lose them), and a
    // palette that fails leaves the old file as it was.
    PaletteWrite w{description, path};
    int ok = ft_WriteReplacing(path, 0600u, write_palette, &w);
    if (written) *written = ok != 0;
    return ok;
}
}  // namespace

void ft_FileDialogsShutdown() {
    Destroy(&g_open);
    Destroy(&g_save);
    ft_DirListShutdown();
}
