// ft_dirbrowse.cpp - the directory browser of the file dialogs.
//
// Invariants: dl->listing is the listing shown in DIR_CONTENTS (row for
// row) and dl->path its directory; a move that cannot list its target
// changes nothing.  The items' client data points at the browser that
// owns them (the one activated last).
#include "document/ft_dirbrowse.h"
#include "document/ft_strings.h"
#include <algorithm>
#include <cstdlib>
#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_try.h"
#include "core/dbg.h"
#include "core/status.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_window_owner.h"

namespace {
// Resources of "dir_list.vr", loaded once for every browser of the process
// (icons and the new-directory dialog, which takes the browser that opens
// it as its hook data).
bool g_loaded = false;
GlxImage* g_icon_dir = nullptr;
GlxImage* g_icon_nr_dir = nullptr;
GlxImage* g_icon_file = nullptr;
GlxImage* g_icon_nr_file = nullptr;
GlxConfirm* g_new_dir = nullptr;
GlxDialogItem* g_new_dir_name = nullptr;

using U = std::u16string;
// The path helpers in standard strings: false when memory ran out (the
// output is then untouched), never an empty path standing for a failure.
bool Made(GlxChar* s, U* out) {
    if (!s) return false;
    *out = ft_TakeKit(s);
    return true;
}
bool Join(const U& dir, const U& name, U* out) { return Made(ft_JoinPath(dir.c_str(), name.c_str()), out); }
bool LocalOf(const U& path, U* out) { return Made(ft_LocalPath(path.c_str()), out); }
bool FileUrlOf(const U& path, U* out) { return Made(ft_FileUrl(path.c_str()), out); }
bool Split(const U& path, U* dir, U* file) {
    GlxChar *n = nullptr, *d = nullptr;
    if (ft_TryGetFileAndPath(path.c_str(), &n, nullptr, &d) == QXDR_ERR_NOMEM) return false;
    *dir = ft_TakeKit(d);
    *file = ft_TakeKit(n);
    return true;
}
void NoMemory() { pres_Notice("MEM1000", nullptr, 1); }
// 1 for a name with wildcards, 0 without, -1 when memory ran out.
int Wild(const U& name) {
    int found = 0;
    if (name.empty()) return 0;
    return ft_TryHasWildcard(name.c_str(), &found) != 0 ? -1 : found;
}
// The typed text without the white space around it; blanks inside stay, so
// a name such as "Sales plan 2.zeb" is saved and opened under that name.
U Strip(const U& s) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) b++;
    while (e > b && blank(s[e - 1])) e--;
    return s.substr(b, e - b);
}
U LowerAscii(U s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

void SetField(DirList* dl, const U& text) {
    glx_TextItemSetText(dl->file_filter, text.c_str());
    dl->file_name = Strip(text);
}

bool IsDirClass(int c) { return c == FT_DIR || c == FT_DIR_LINK; }

int StopRequested() {
    const PresShellHooks* h = pres_ShellHooks();
    return h->stop_pressed ? h->stop_pressed() : 0;
}

void FailNotice(DirList* dl, const U& path) {
    if (StopRequested()) return;
    SetField(dl, U());
    // A remote name whose failure the web side words better (too many
    // redirections, a transfer limit) gets that one message instead.
    if (ft_IsRemoteUrl(path.c_str()) && ft_TellWebFailure(path.c_str())) return;
    pres_Notice("FT1013", path.c_str(), 1);
}

// The places of DIR_GO: the root and the user's well-known directories.
std::vector<U> Places() {
    std::vector<U> r{u"/"};
    GlxPath* home = nullptr;
    glx_Guard([&] { home = glx_HomeDirectory(); });
    if (!home) return r;
    // The kit's paths raise when memory runs out: the place is then left out.
    GlxChar* hs = nullptr;
    pres_TryStep([&] { hs = glx_PathToString(home); });
    U h = ft_TakeKit(hs);
    glx_PathDestroy(home);
    if (h.empty() || h == u"/") return r;
    r.push_back(h);
    for (const char16_t* sub : {u"Desktop", u"Documents"}) {
        U p;                                     // without memory the place is left out
        if (Join(h, sub, &p) && IsDirClass(ft_Classify(p.c_str()))) r.push_back(p);
    }
    return r;
}

void UpdateButtons(DirList* dl, bool down) {
    if (dl->new_dir) {
        if (IsDirClass(ft_CheckAccess(dl->path.c_str(), 2))) glx_ItemEnable(dl->new_dir);
        else glx_ItemDisable(dl->new_dir);
    }
    if (dl->go_up) {
        bool top;
        if (ft_IsRemoteUrl(dl->path.c_str())) {
            size_t sep = dl->path.find(u"://");
            size_t slash = dl->path.find(u'/', sep + 3);
            top = slash == U::npos || slash + 1 >= dl->path.size();
        } else {
            U local;
            top = !LocalOf(dl->path, &local) || local.empty() || local == u"/";
        }
        if (top) glx_ItemDisable(dl->go_up);
        else glx_ItemEnable(dl->go_up);
    }
    if (dl->go_down) {
        if (down) glx_ItemEnable(dl->go_down);
        else glx_ItemDisable(dl->go_down);
    }
}

void FillContents(DirList* dl) {
    // The list copies the rows' texts: they are lent, not copied here.
    std::vector<const GlxChar*> names;
    if (dl->listing)
        for (const auto& r : dl->listing->rows) names.push_back(r.name.c_str());
    glx_ListSetStrings(dl->contents, names.data(), int(names.size()));
    glx_ListSetSelection(dl->contents, -1);
}

void FillGo(DirList* dl) {
    std::vector<U> places = Places();
    std::vector<U> rows, targets;
    // The ancestors of the current directory, outermost first; the first
    // of the chain is the root (or the URL's top), which is a place.
    std::vector<U> chain{dl->path};
    for (int guard = 0; guard < 256; guard++) {
        U dir, file;
        if (!Split(chain.front(), &dir, &file) || dir.empty() || dir == chain.front()) break;
        chain.insert(chain.begin(), dir);
    }
    bool remote = ft_IsUrl(dl->path.c_str());
    size_t before = remote ? places.size() : 1;
    for (size_t i = 0; i < before && i < places.size(); i++) {
        rows.push_back(places[i]);
        targets.push_back(places[i]);
    }
    size_t first = remote ? 0 : 1;
    dl->drives_before = int(rows.size());
    dl->ancestors = 0;
    for (size_t i = first; i < chain.size(); i++) {
        U dir, name;
        if (!Split(chain[i], &dir, &name)) name.clear();   // shown whole
        rows.push_back(U(i - first + 1, u' ') + (name.empty() ? chain[i] : name));
        targets.push_back(chain[i]);
        dl->ancestors++;
    }
    dl->drives_after = 0;
    for (size_t i = before; i < places.size(); i++) {
        rows.push_back(places[i]);
        targets.push_back(places[i]);
        dl->drives_after++;
    }
    dl->go_targets = targets;
    std::vector<const GlxChar*> k;
    for (const auto& r : rows) k.push_back(r.c_str());
    dl->in_go++;
    glx_ListSetStrings(dl->go, k.data(), int(k.size()));
    int current = dl->ancestors > 0 ? dl->drives_before + dl->ancestors - 1 : 0;
    glx_ListSetSelection(dl->go, current);
    dl->in_go--;
}

void FillTypes(DirList* dl) {
    if (!dl->type_filter) return;
    std::vector<const GlxChar*> k;
    for (const auto& f : dl->filters) k.push_back(f.name.c_str());
    dl->in_type++;
    glx_ListSetStrings(dl->type_filter, k.data(), int(k.size()));
    int row = dl->filter_index >= 0 ? dl->filter_index : int(k.size()) - 1;
    glx_ListSetSelection(dl->type_filter, row);
    dl->in_type--;
}

void ApplyName(DirList* dl, const U* text);

// Reads the listing of a name relative to the current directory (or a
// full path) into the record; 0 when it cannot be listed or memory runs
// out, and the record then stays as it was.
int ReadListing(DirList* dl, const U& name) {
    U target = name;
    if (!dl->path.empty() && !Join(dl->path, name, &target)) {
        NoMemory();
        return 0;
    }
    int dirs = 0, files = 0;
    GlxChar* address = nullptr;
    const std::vector<U>* patterns = nullptr;
    if (!dl->has_custom && dl->filter_index >= 0 && dl->filter_index < int(dl->filters.size()))
        patterns = &dl->filters[size_t(dl->filter_index)].patterns;
    FtListing* l = ft_ListDirectory(target.c_str(), patterns, &dirs, &files, &address,
                                    dl->has_custom ? dl->custom.c_str() : nullptr);
    if (!l) {
        glx_StringFree(address);
        return 0;
    }
    U addr = ft_TakeKit(address);
    U shown = addr;
    if (!ft_IsRemoteUrl(addr.c_str()) && !LocalOf(addr, &shown)) {
        ft_ListFree(l);                          // the list stays as it was
        NoMemory();
        return 0;
    }
    ft_ListFree(dl->listing);
    dl->listing = l;
    dl->path = shown;
    if (!ft_IsUrl(dl->path.c_str()))
        while (dl->path.size() > 1 && dl->path.back() == u'/') dl->path.pop_back();
    return 1;
}

// Shows the record's listing in the items (contents, buttons, places,
// types, the name field under the filter) and tells the host.
void ShowListing(DirList* dl) {
    FillContents(dl);
    UpdateButtons(dl, false);
    FillGo(dl);
    FillTypes(dl);
    U typed = ft_TakeKit(glx_TextItemGetText(dl->file_filter));
    SetField(dl, Strip(typed));
    ApplyName(dl, nullptr);
    if (dl->hooks->after_move) dl->hooks->after_move(dl);
}

// Moves to a name relative to the current directory (or a full path): the
// listing is read, then shown.
int Move(DirList* dl, const U& name) {
    pres_BusyBegin();
    int moved = ReadListing(dl, name);
    if (moved) ShowListing(dl);
    pres_BusyEnd();
    return moved;
}

void ApplyName(DirList* dl, const U* text) {
    if (!text) {
        if (!Wild(dl->file_name)) {
            SetField(dl, U());
            return;
        }
        U again = dl->file_name;
        ApplyName(dl, &again);
        return;
    }
    if (!Wild(*text)) {
        SetField(dl, *text);
        return;
    }
    U lower = LowerAscii(*text);
    for (size_t i = 0; i < dl->filters.size(); i++)
        for (const auto& p : dl->filters[i].patterns)
            if (LowerAscii(p) == lower) {
                dl->filter_index = int(i);
                dl->has_custom = 0;
                dl->custom.clear();
                FillTypes(dl);
                SetField(dl, U());
                return;
            }
    dl->has_custom = 1;
    dl->custom = *text;
    dl->filter_index = -1;
    FillTypes(dl);
    SetField(dl, *text);
}

// A pattern typed or passed: the filter first, then the listing under it.
int MoveWithPattern(DirList* dl, const U& dir, const U& pattern) {
    int old_index = dl->filter_index, old_has = dl->has_custom;
    U old_custom = dl->custom;
    SetField(dl, U());
    ApplyName(dl, &pattern);
    U url;
    if (!FileUrlOf(dir, &url)) NoMemory();
    else if (Move(dl, url)) return 1;
    dl->filter_index = old_index;
    dl->has_custom = old_has;
    dl->custom = old_custom;
    FillTypes(dl);
    return 0;
}

int RowOf(DirList* dl) { return glx_ListGetSelection(dl->contents); }

void SingleClick(DirList* dl) {
    int row = RowOf(dl);
    if (!dl->listing || row < 0 || row >= int(dl->listing->rows.size())) return;
    pres_BusyBegin();
    int kind = ft_ListRowKindResolve(dl->listing, row);
    pres_BusyEnd();
    UpdateButtons(dl, kind == FT_DIR || kind == FT_DIR_LINK || kind == FT_HTML);
    U name = dl->listing->rows[size_t(row)].name;
    int readable = ft_ListRowReadable(dl->listing, row);
    if (IsDirClass(kind)) {
        if (dl->hooks->dir_selected) dl->hooks->dir_selected(dl, name.c_str(), readable);
        return;
    }
    ApplyName(dl, &name);
    U path;
    if (!Join(dl->path, name, &path)) return NoMemory();
    if (dl->hooks->file_selected) dl->hooks->file_selected(dl, path.c_str(), readable);
}

void DoubleClick(DirList* dl) {
    int row = RowOf(dl);
    if (!dl->listing || row < 0 || row >= int(dl->listing->rows.size())) return;
    pres_BusyBegin();
    int kind = ft_ListRowKindResolve(dl->listing, row);
    pres_BusyEnd();
    U name = dl->listing->rows[size_t(row)].name;
    int readable = ft_ListRowReadable(dl->listing, row);
    U path;
    if (!Join(dl->path, name, &path)) return NoMemory();
    if (kind == FT_HTML) {
        U dir, file;
        int wild = Split(path, &dir, &file) ? Wild(file) : -1;
        if (wild < 0) return NoMemory();
        if (wild) MoveWithPattern(dl, dir, file);
        else if (dl->hooks->file_chosen) dl->hooks->file_chosen(dl, path.c_str(), readable);
        return;
    }
    if (IsDirClass(kind)) {
        if (dl->hooks->dir_enter_check && !dl->hooks->dir_enter_check(dl, name.c_str(), readable)) return;
        ApplyName(dl, nullptr);
        Move(dl, name);
        return;
    }
    if (dl->hooks->file_chosen) dl->hooks->file_chosen(dl, path.c_str(), readable);
}

// The double-click interval ended without a second press: the pending
// press was a single click.
void ClickTimer(GlxTimer*, void* data) {
    auto* dl = static_cast<DirList*>(data);
    if (dl) SingleClick(dl);
}

// A press starts the browser's click timer; a second press while it runs
// is a double click, and the timer's end without one a single click.  A
// press that is the second of a double click by when the user pressed is
// one too, when the program was busy past the timer's end (the first
// press's row read a file to describe it).
void ContentsNotify(GlxDialogItem* item, GlxInputEvent* e) {
    auto* dl = static_cast<DirList*>(item->object.client_data);
    if (!dl || !e || e->type != GLX_INPUT_BUTTON_DOWN) return;
    if (!dl->click_timer) dl->click_timer = glx_TimerCreate();
    if (!dl->click_timer) return;
    if (glx_TimerIsRunning(dl->click_timer) || e->click_count >= 2) {
        glx_TimerStop(dl->click_timer);
        DoubleClick(dl);
        return;
    }
    long ms = glx_EventDoubleClickInterval();
    glx_TimerInit(dl->click_timer, ms / 1000, (ms % 1000) * 1000000L, false, ClickTimer, dl);
    glx_TimerStart(dl->click_timer);
}

void ButtonNotify(GlxDialogItem* item, GlxInputEvent*) {
    auto* dl = static_cast<DirList*>(item->object.client_data);
    if (!dl) return;
    if (item == dl->go_down) {
        int row = RowOf(dl);
        if (dl->listing && ft_ListRowKind(dl->listing, row) != 0) Move(dl, dl->listing->rows[size_t(row)].name);
    } else if (item == dl->go_up) {
        U dir, file;
        if (!Split(dl->path, &dir, &file)) NoMemory();
        else if (!dir.empty() && dir != dl->path) Move(dl, dir);
    } else if (item == dl->new_dir && g_new_dir) {
        glx_ConfirmSetHookData(g_new_dir, dl);
        if (g_new_dir_name) glx_TextItemSetText(g_new_dir_name, u"");
        glx_WindowPlace(&g_new_dir->dialog.window, &dl->dialog->window.rect, GLX_PLACE_CENTER, GLX_PLACE_CENTER);
        glx_WindowOpenOver(&g_new_dir->dialog.window, &dl->dialog->window);
    }
}

void GoNotify(GlxDialogItem* item, GlxInputEvent*) {
    auto* dl = static_cast<DirList*>(item->object.client_data);
    if (dl && !dl->in_go) ft_DirListChooseGo(dl, glx_ListGetSelection(item));
}

void TypeNotify(GlxDialogItem* item, GlxInputEvent*) {
    auto* dl = static_cast<DirList*>(item->object.client_data);
    if (dl && !dl->in_type) ft_DirListChooseType(dl, glx_ListGetSelection(item));
}

// Return in the name field presses OK, as in any dialog of one field.
void NewDirNameNotify(GlxDialogItem*, GlxInputEvent* e) {
    if (g_new_dir && e && e->type == GLX_INPUT_KEY_DOWN && (e->key == GLX_KEY_RETURN || e->key == GLX_KEY_KP_ENTER))
        glx_ConfirmPress(g_new_dir, GLX_CONFIRM_OK);
}

int NewDirApply(GlxDialog*, GlxDialogItem*, void* data) {
    auto* dl = static_cast<DirList*>(data);
    if (!dl) return 0;
    U name = g_new_dir_name ? ft_TakeKit(glx_TextItemGetText(g_new_dir_name)) : U();
    size_t nl = name.find(u'\n');
    if (nl != U::npos) name.resize(nl);
    if (name.empty()) {
        pres_Notice("DC1000", nullptr, 1);
        return 0;
    }
    U path;
    if (!Join(dl->path, name, &path)) {
        NoMemory();
        return 0;
    }
    if (!ft_MakeDirectory(path.c_str(), ft_FileMode() | 0700u)) {
        pres_Notice("DC1001", path.c_str(), 1);
        return 0;
    }
    ft_DirListSetPath(dl, path.c_str());
    return 1;
}

void RowPainter(GlxDialogItem* list, int row, int, const GlxRect* cell, void* data) {
    auto* dl = static_cast<DirList*>(data);
    if (!dl || !dl->listing || row < 0 || row >= int(dl->listing->rows.size())) return;
    const FtListRow& r = dl->listing->rows[size_t(row)];
    bool selected = glx_ListGetSelection(list) == row;
    GlxColor* c = glx_ColorCreate();
    if (selected) glx_ColorSetRGB(c, 0xC000, 0xD800, 0xFFFF);
    else glx_ColorSetRGB(c, 0xFFFF, 0xFFFF, 0xFFFF);
    glx_StateSetColor(glx_ColorShared(c));
    glx_DrawFillRect(cell->x, cell->y, cell->w, cell->h);
    int kind = ft_ListRowKind(dl->listing, row);
    GlxImage* icon = IsDirClass(kind) ? g_icon_dir : g_icon_file;
    if (icon) {
        glx_DrawMoveToInt(cell->x, cell->y + (cell->h - 16) / 2);
        glx_DrawImageAt(icon);
    }
    // Rows that may not be read are drawn in a light grey: lightness 0xA665
    // without saturation, the same level in red, green and blue.
    if (r.readable) glx_ColorSetRGB(c, 0, 0, 0);
    else glx_ColorSetRGB(c, 0xA665, 0xA665, 0xA665);
    glx_StateSetColor(glx_ColorShared(c));
    glx_ColorFree(c);
    glx_StateSetFont(glx_FontFindNative("family:Arial-12"));
    glx_DrawMoveTo(float(cell->x + 19), float(cell->y + 5));
    glx_DrawShowText(r.name.c_str(), r.name.size());
}

bool LoadResources() {
    if (g_loaded) return true;
    GlxResId root = glx_ResOpenFile("dir_list.vr");
    if (!root) {
        dbg_print("directory browser: dir_list.vr cannot be opened\n");
        return false;
    }
    g_icon_dir = glx_ImageLoad(root, glx_InternTag("DIR_ICON_DIR"));
    g_icon_nr_dir = glx_ImageLoad(root, glx_InternTag("DIR_ICON_NR_DIR"));
    g_icon_file = glx_ImageLoad(root, glx_InternTag("DIR_ICON_FILE"));
    g_icon_nr_file = glx_ImageLoad(root, glx_InternTag("DIR_ICON_NR_FILE"));
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("NEW_DIR_CONFIRM")); });
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        dbg_print("directory browser: NEW_DIR_CONFIRM missing from dir_list.vr\n");
        return false;
    }
    g_new_dir = reinterpret_cast<GlxConfirm*>(o);
    glx_ConfirmSetApply(g_new_dir, NewDirApply);
    g_new_dir_name = glx_DialogFindItemNamed(&g_new_dir->dialog, "NEW_DIR_NAME");
    if (g_new_dir_name) glx_ItemSetNotify(g_new_dir_name, NewDirNameNotify);
    g_loaded = true;
    return true;
}
}  // namespace

std::vector<DirFilter> ft_DirFiltersLoad(unsigned resource, const char* tag) {
    std::vector<DirFilter> out;
    const GlxResourceProvider* p = glx_GetResourceProvider();
    GlxResId id = glx_ResChild(resource, tag);
    if (!p || !id || !p->get_element_string) return out;
    long n = p->child_count(id);
    for (long i = 0; i + 1 < n; i += 2) {
        DirFilter f;
        f.name = ft_TakeKit(p->get_element_string(id, i));
        U pats = ft_TakeKit(p->get_element_string(id, i + 1));
        size_t start = 0;
        while (start <= pats.size()) {
            size_t semi = pats.find(u';', start);
            U piece = pats.substr(start, semi == U::npos ? U::npos : semi - start);
            if (!piece.empty()) f.patterns.push_back(piece);
            if (semi == U::npos) break;
            start = semi + 1;
        }
        out.push_back(f);
    }
    return out;
}

DirList* ft_DirListCreate(GlxDialog* dialog, const GlxChar* start, const GlxChar* doc_dir,
                          const DirListHooks* hooks, void* host_data, const std::vector<DirFilter>* filters) {
    static const DirListHooks none{};
    if (!dialog || !LoadResources()) return nullptr;
    auto* dl = new DirList{};
    dl->dialog = dialog;
    dl->contents = glx_DialogFindItemNamed(dialog, "DIR_CONTENTS");
    dl->file_filter = glx_DialogFindItemNamed(dialog, "DIR_FILE_FILTER");
    dl->go = glx_DialogFindItemNamed(dialog, "DIR_GO");
    dl->type_filter = glx_DialogFindItemNamed(dialog, "DIR_TYPE_FILTER");
    dl->go_down = glx_DialogFindItemNamed(dialog, "DIR_GO_DOWN");
    dl->go_up = glx_DialogFindItemNamed(dialog, "DIR_GO_UP");
    dl->new_dir = glx_DialogFindItemNamed(dialog, "DIR_NEW_DIR");
    if (!dl->contents || !dl->file_filter || !dl->go) {
        delete dl;
        return nullptr;
    }
    dl->hooks = hooks ? hooks : &none;
    dl->host_data = host_data;
    if (filters && !filters->empty()) {
        dl->filters = *filters;
    } else {
        dl->filters.push_back({u"All Files", {u"*.*", u"*"}});
    }
    dl->filter_index = 0;
    ft_DirListActivate(dl);
    U s = start ? U(start) : U();
    if (ft_IsRemoteUrl(s.c_str())) {
        U t;
        for (char16_t c : s)
            if (c != u' ') t += c;
        size_t hash = t.find(u'#');
        if (hash != U::npos) t.resize(hash);
        s = t;
    } else if (doc_dir && doc_dir[0] && !Join(doc_dir, s, &s)) {
        s = u"/";                                // without memory the list opens at the root
    }
    if (s.empty()) s = u"/";
    if (!Move(dl, s)) Move(dl, u"/");
    return dl;
}

void ft_DirListDestroy(DirList* dl) {
    if (!dl) return;
    if (dl->click_timer) {
        glx_TimerStop(dl->click_timer);
        glx_TimerDestroy(dl->click_timer);
        dl->click_timer = nullptr;
    }
    for (GlxDialogItem* it : {dl->contents, dl->file_filter, dl->go, dl->type_filter, dl->go_down, dl->go_up,
                              dl->new_dir})
        if (it && it->object.client_data == dl) it->object.client_data = nullptr;
    ft_ListFree(dl->listing);
    delete dl;
}

void ft_DirListActivate(DirList* dl) {
    if (!dl) return;
    for (GlxDialogItem* it : {dl->contents, dl->file_filter, dl->go, dl->type_filter, dl->go_down, dl->go_up,
                              dl->new_dir})
        if (it) glx_ObjectSetData(&it->object, dl);
    glx_ListViewSetSelectionMode(dl->contents, 1);
    glx_ListViewSetCellPainter(dl->contents, RowPainter, dl);
    glx_ItemSetNotify(dl->contents, ContentsNotify);
    glx_ItemSetNotify(dl->go, GoNotify);
    if (dl->type_filter) glx_ItemSetNotify(dl->type_filter, TypeNotify);
    for (GlxDialogItem* b : {dl->go_down, dl->go_up, dl->new_dir})
        if (b) glx_ItemSetNotify(b, ButtonNotify);
    FillTypes(dl);
    if (!dl->path.empty()) {
        FillContents(dl);
        FillGo(dl);
        UpdateButtons(dl, false);
        SetField(dl, dl->has_custom ? dl->custom : U());
    }
}

const GlxChar* ft_DirListPath(const DirList* dl) { return dl ? dl->path.c_str() : nullptr; }

void ft_DirListSetFilter(DirList* dl, const GlxChar* text) {
    if (dl) SetField(dl, text ? U(text) : U());
}

int ft_DirListRefresh(DirList* dl) { return dl ? Move(dl, dl->path) : 0; }

void ft_DirListNoOp(DirList*) {}

int ft_DirListSetPath(DirList* dl, const GlxChar* path) {
    if (!dl || !path) return 0;
    U joined, dir, file;
    if (!Join(dl->path, path, &joined) || !Split(joined, &dir, &file)) {
        NoMemory();
        return 0;
    }
    int moved = 0;
    int wild = Wild(file);
    if (wild < 0) {
        NoMemory();
        return 0;
    }
    if (wild) {
        if (IsDirClass(ft_CheckAccess(dir.c_str(), 4))) moved = MoveWithPattern(dl, dir, file);
    } else {
        int kind = ft_CheckAccess(joined.c_str(), 0);
        if (IsDirClass(kind) || (kind == FT_HTML && ft_IsRemoteUrl(joined.c_str())) ||
            (ft_IsRemoteUrl(joined.c_str()) && joined.back() == u'/')) {
            SetField(dl, U());
            moved = Move(dl, joined);
        } else {
            int dk = ft_CheckAccess(dir.c_str(), 0);
            U url;
            if ((IsDirClass(dk) || dk == FT_HTML) && !FileUrlOf(dir, &url)) {
                NoMemory();
                return 0;
            }
            if (IsDirClass(dk) || dk == FT_HTML) {
                moved = Move(dl, url);
                if (moved) SetField(dl, file);
            }
        }
    }
    if (!moved) FailNotice(dl, joined);
    return moved;
}

int ft_DirListReload(DirList* dl) {
    if (!dl) return 0;
    U typed = Strip(ft_TakeKit(glx_TextItemGetText(dl->file_filter)));
    // Nothing typed stands for "*": every file of the directory, under the
    // filter that lists "*" (or "*" as the pattern of its own).
    if (typed.empty()) typed = u"*";
    // A line break or another control character (pasted into the field)
    // is no part of a name: refused rather than made into a file name.
    for (char16_t c : typed)
        if (c < u' ' || c == 0x7F) {
            pres_Notice("FT1001", nullptr, 1);
            return 0;
        }
    U joined, dir, file;
    if (!Join(dl->path, typed, &joined) || !Split(joined, &dir, &file)) {
        NoMemory();
        return 0;
    }
    int wild = Wild(file);
    if (wild < 0) {
        NoMemory();
        return 0;
    }
    if (wild) {
        if (IsDirClass(ft_CheckAccess(dir.c_str(), 4)) && MoveWithPattern(dl, dir, file)) return 1;
        FailNotice(dl, joined);
        return 0;
    }
    int kind = ft_Classify(joined.c_str());
    if (dl->html_target || !IsDirClass(kind)) {
        int found = ft_Exists(joined.c_str());
        if (dl->hooks->name_check) found = dl->hooks->name_check(dl, joined.c_str(), found);
        if (found) return 1;
        if (IsDirClass(ft_CheckAccess(dir.c_str(), 0))) {
            SetField(dl, U());
            if (Move(dl, dir)) {
                SetField(dl, file);
                return 1;
            }
        }
        FailNotice(dl, joined);
        return 0;
    }
    SetField(dl, U());
    if (Move(dl, joined)) return 1;
    FailNotice(dl, joined);
    return 0;
}

GlxChar* ft_DirListFilterText(GlxDialog* dialog, int strip) {
    GlxDialogItem* it = dialog ? glx_DialogFindItemNamed(dialog, "DIR_FILE_FILTER") : nullptr;
    if (!it) return nullptr;
    U t = ft_TakeKit(glx_TextItemGetText(it));
    return ft_KitCopy(strip ? Strip(t) : t);
}

GlxChar* ft_DirListSelectedFile(DirList* dl) {
    if (!dl || !dl->listing) return nullptr;
    int row = RowOf(dl);
    if (row < dl->listing->dirs || row >= int(dl->listing->rows.size())) return nullptr;
    return ft_KitCopy(dl->listing->rows[size_t(row)].name);
}

int ft_DirListSelectFile(DirList* dl, int direction) {
    if (!dl || !dl->listing) return -1;
    int n = int(dl->listing->rows.size());
    int row = RowOf(dl);
    for (int r = row + (direction < 0 ? -1 : 1); r >= 0 && r < n; r += direction < 0 ? -1 : 1) {
        if (r < dl->listing->dirs) {
            if (direction < 0) return -1;
            continue;
        }
        const FtListRow& fr = dl->listing->rows[size_t(r)];
        if (dl->hooks->row_skip && dl->hooks->row_skip(dl, fr.name.c_str(), fr.readable)) continue;
        glx_ListSetSelection(dl->contents, r);
        SetField(dl, fr.name);
        return r;
    }
    return -1;
}

void ft_DirListChooseGo(DirList* dl, int row) {
    if (!dl || dl->in_go || row < 0 || row >= int(dl->go_targets.size())) return;
    dl->in_go++;
    // A kit exception on the way is caught here so that the pop-up takes
    // selections again, then raised again for the caller.
    try {
        U target;
        if (!FileUrlOf(dl->go_targets[size_t(row)], &target)) {
            NoMemory();
            FillGo(dl);
        } else {
            SetField(dl, U());
            if (!Move(dl, target)) FillGo(dl);
        }
    } catch (const GlxException&) {
        dl->in_go--;
        glx_ReRaise();
    }
    dl->in_go--;
}

void ft_DirListChooseType(DirList* dl, int row) {
    if (!dl || dl->in_type || row < 0 || row >= int(dl->filters.size())) return;
    if (row == 0 && dl->filter_index == 0 && !dl->has_custom) return;
    dl->in_type++;
    try {
        dl->has_custom = 0;
        dl->custom.clear();
        dl->filter_index = row;
        SetField(dl, U());
        Move(dl, dl->path);
    } catch (const GlxException&) {
        dl->in_type--;
        glx_ReRaise();
    }
    dl->in_type--;
}

GlxConfirm* ft_DirListNewDirDialog() { return g_new_dir; }

void ft_DirListShutdown() {
    if (g_new_dir) glx_ObjectDestroy(&g_new_dir->dialog.window.object);
    g_new_dir = nullptr;
    g_new_dir_name = nullptr;
    for (GlxImage** im : {&g_icon_dir, &g_icon_nr_dir, &g_icon_file, &g_icon_nr_file}) {
        if (*im) glx_ImageDestroy(*im);
        *im = nullptr;
    }
    g_loaded = false;
}
