// app_toolrail.cpp - the tool strip: its entries, its file, its bar.
//
// Invariants: every entry is in the row list once and in the dictionary
// under its URL's tag; the modified flag is set by every change of the
// list and cleared by loading and saving.
#include "shell/app_toolrail.h"

#include <string>
#include <vector>

#include "core/dbg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "document/ft_save.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "resource/res.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_fsguard.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"

namespace {
std::vector<ToolrailEntry*>* s_rows = nullptr;
GlxHash* s_dict = nullptr;      // URL tag -> entry
int s_modified = 0;
int s_guard = 0;
int s_pressed = -1;
bool s_moved = false;           // the pressed entry was dragged to another row
constexpr long kMaxEntries = 4096;

GlxTag UrlTag(const GlxChar* url) { return glx_InternTag(glx_StringToStd(url).c_str()); }

void Ensure() {
    if (!s_dict) s_dict = glx_HashCreate(nullptr);
    if (!s_rows) s_rows = new std::vector<ToolrailEntry*>();
}

void FreeEntry(ToolrailEntry* e) {
    glx_StringFree(e->url);
    glx_StringFree(e->description);
    if (e->image) glx_ImageDestroy(e->image);
    glx_MemFree(e);
}

// The bar of every window of every open presentation.
template <class F>
void ForEachBar(F f) {
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        Presentation* p = static_cast<Presentation*>(n->data);
        for (ViewPair& v : p->views)
            if (v.window)
                if (GlxDialogItem* bar = glx_DialogFindItemNamed(app_DocDialog(v.window), "TOOLRAIL")) f(bar);
    }
}

// An installed resource file of the locale directory, read-only; 0 when
// it is missing or unreadable (the strip then does without it, silently).
ResourceId OpenInstalled(const char* name) {
    const char* dir = app_LocaleDirectory();
    std::string path = std::string(dir && dir[0] ? dir : ".") + "/" + name;
    ResourceId root = 0;
    if (!ft_Exists(glx_StringFromStd(path).c_str())) return 0;
    glx_Guard([&] { root = res_open_native(path.c_str(), RES_MODE_READ); });
    return root;
}

void CloseInstalled(ResourceId root) {
    if (root) glx_Guard([&] { res_ops(root)->close_file(root); });
}

// A copy of the main window's link image for entries without one.
GlxImage* DefaultImage() {
    static GlxImage* link = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        ResourceId root = OpenInstalled("ui.vr");
        if (root) {
            glx_Guard([&] { link = glx_ImageLoad(static_cast<GlxResId>(root), glx_InternTag("HB_LINK_IMAGE")); });
            CloseInstalled(root);
        }
    }
    return link ? glx_ImageCopy(link) : glx_ImageCreate(16, 16, 24);
}

// The local file of a path or "file:" URL; false when memory ran out.
bool Native(const GlxChar* path, std::string* out) {
    GlxChar* local = ft_LocalPath(path);
    if (!local) return false;
    *out = glx_StringToStd(local);
    glx_StringFree(local);
    return true;
}

// Stores an image as a depth-24 image resource in a dictionary.
void StoreImage(const ResourceOps* ops, ResourceId dict, const GlxImage* im) {
    ops->set_tag(dict, glx_InternTag("Class"), glx_InternTag("vimage"));
    ops->set_integer(dict, glx_InternTag("Width"), im->width);
    ops->set_integer(dict, glx_InternTag("Height"), im->height);
    ops->set_integer(dict, glx_InternTag("Depth"), 24);
    std::string px;
    px.reserve(size_t(im->width) * size_t(im->height) * 3);
    for (int y = 0; y < im->height; y++)
        for (int x = 0; x < im->width; x++) {
            uint32_t v = glx_ImagePixelRGB(im, x, y);
            px += char((v >> 16) & 255);
            px += char((v >> 8) & 255);
            px += char(v & 255);
        }
    ops->set_opaque(dict, glx_InternTag("Pixels"), px.data(), px.size());
}

// Reads the entries of an open file's root; false when it has no strip.
bool ReadStrip(GlxResId root) {
    const GlxResourceProvider* p = glx_GetResourceProvider();
    GlxResId arr = glx_ResChild(root, "Toolrail");
    if (!p || !arr || p->get_type(arr) != GLX_RES_ARRAY || !p->element_id) return false;
    long n = p->child_count(arr);
    // A damaged or hostile file cannot make the strip grow without bound.
    if (n > kMaxEntries) n = kMaxEntries;
    for (long i = 0; i < n; i++) {
        GlxResId e = p->element_id(arr, i);
        if (!e) continue;
        GlxTag url = glx_ResTag(e, "URL");
        if (!url || !glx_TagName(url)[0]) continue;
        GlxImage* image = glx_ImageLoad(e, glx_InternTag("Image"));
        GlxChar* description = glx_ResString(e, "Description");
        GlxChar* u = glx_StringFromNative(glx_TagName(url));
        app_ToolrailAdd(u, image, description);
        glx_StringFree(u);
        glx_StringFree(description);
        if (image) glx_ImageDestroy(image);
    }
    return true;
}

void BarPainter(GlxDialogItem*, int row, int, const GlxRect* cell, void*) {
    ToolrailEntry* e = app_ToolrailAt(row);
    if (!e || !e->image) return;
    double s = 0;
    int h = 0;
    if (!app_ToolrailCellGeometry(e->image->width, e->image->height, cell->w, &s, &h)) return;
    double dw = e->image->width * s, dh = e->image->height * s;
    GlxMatrix m{float(s), 0, 0, float(s), float(cell->x + (cell->w - dw) / 2),
                float(cell->y + cell->h - h + (h - dh) / 2)};
    glx_DrawImageMatrix(e->image, &m);
}

void BarNotify(GlxDialogItem* bar, GlxInputEvent* ev) {
    if (s_guard || !ev) return;
    int row = glx_ListGetSelection(bar);
    if (ev->type == GLX_INPUT_BUTTON_DOWN) {
        s_pressed = row;
        s_moved = false;
    } else if (ev->type == GLX_INPUT_DRAG && s_pressed >= 0 && row >= 0 && row != s_pressed) {
        app_ToolrailMove(s_pressed, row);
        s_pressed = row;
        s_moved = true;
    } else if (ev->type == GLX_INPUT_BUTTON_UP) {
        // A click (a press and release on one entry, nothing dragged)
        // shows the entry in the link editor; a double click follows its
        // link.  The open may rebuild this very bar: nothing of it is used
        // after.
        bool moved = s_moved;
        int clicked = !moved && s_pressed >= 0 && row == s_pressed ? row : -1;
        s_pressed = -1;
        s_moved = false;
        if (moved) return;
        if (ev->click_count >= 2 && clicked >= 0) app_ToolrailFollow(clicked);
        else app_ToolrailPick(clicked);
    }
}
}  // namespace

GlxChar* app_ToolrailUserFile() {
    const char* home = std::getenv("HOME");
    std::string dir;
    if (home && home[0]) {
        dir = home;
    } else {
        GlxPath* h = nullptr;
        glx_Guard([&] { h = glx_HomeDirectory(); });
        GlxChar* s = h ? glx_PathToString(h) : nullptr;
        dir = s ? glx_StringToStd(s) : std::string(".");
        glx_StringFree(s);
        glx_PathDestroy(h);
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return glx_StringFromNative((dir + "kavaleer.pwr").c_str());
}

int app_ToolrailModified() { return s_modified; }
int app_ToolrailCount() { return s_rows ? int(s_rows->size()) : 0; }
ToolrailEntry* app_ToolrailAt(int row) {
    return s_rows && row >= 0 && row < int(s_rows->size()) ? (*s_rows)[size_t(row)] : nullptr;
}

ToolrailEntry* app_ToolrailLookup(const GlxChar* url) {
    if (!s_dict || !url) return nullptr;
    return static_cast<ToolrailEntry*>(glx_HashFind(s_dict, UrlTag(url)));
}

int app_ToolrailFind(const ToolrailEntry* entry) {
    if (!s_rows) return -1;
    for (size_t i = 0; i < s_rows->size(); i++)
        if ((*s_rows)[i] == entry) return int(i);
    return -1;
}

void app_ToolrailClear(int rows) {
    Ensure();
    for (ToolrailEntry* e : *s_rows) {
        glx_HashRemove(s_dict, UrlTag(e->url));
        FreeEntry(e);
    }
    s_rows->clear();
    s_rows->reserve(size_t(rows > 0 ? rows : 0));
    s_modified = 0;
}

static void (*s_changed)() = nullptr;

void app_ToolrailSetChangedHook(void (*changed)()) { s_changed = changed; }

void app_ToolrailAdd(const GlxChar* url, const GlxImage* image, const GlxChar* description) {
    if (!url || !url[0]) return;
    Ensure();
    ToolrailEntry* e = app_ToolrailLookup(url);
    if (e) {
        glx_StringFree(e->description);
        if (e->image) glx_ImageDestroy(e->image);
    } else {
        e = static_cast<ToolrailEntry*>(glx_MemAlloc(sizeof(ToolrailEntry)));
        *e = ToolrailEntry{.kind = 11, .url = glx_StringDup(url), .description = nullptr, .image = nullptr};
        s_rows->push_back(e);
    }
    e->description = glx_StringDup(description ? description : u"");
    e->image = image ? glx_ImageCopy(image) : DefaultImage();
    glx_HashStore(s_dict, UrlTag(url), e);
    s_modified = 1;
    app_ToolrailRefreshBars();
    if (s_changed) s_changed();
}

void app_ToolrailRemove(const GlxChar* url) {
    ToolrailEntry* e = app_ToolrailLookup(url);
    if (!e) return;
    s_guard++;
    // No bar keeps a selection that would name another entry afterwards.
    ForEachBar([](GlxDialogItem* bar) { glx_ListSetSelection(bar, -1); });
    int row = app_ToolrailFind(e);
    if (row >= 0) s_rows->erase(s_rows->begin() + row);
    s_guard--;
    glx_HashRemove(s_dict, UrlTag(url));
    s_modified = 1;
    FreeEntry(e);
    app_ToolrailRefreshBars();
    if (s_changed) s_changed();
}

void app_ToolrailMove(int from, int to) {
    int n = app_ToolrailCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    ToolrailEntry* e = (*s_rows)[size_t(from)];
    s_rows->erase(s_rows->begin() + from);
    s_rows->insert(s_rows->begin() + to, e);
    s_modified = 1;
    app_ToolrailRefreshBars();
}

int app_ToolrailLoad(const GlxChar* path) {
    Ensure();
    app_ToolrailClear(0);
    GlxResId root = 0;
    bool installed = false;
    std::string file;
    if (path) {
        if (!Native(path, &file)) {
            app_ShellNotice("MEM1000", nullptr, 0);
            return 0;
        }
    } else {
        GlxChar* user = app_ToolrailUserFile();
        file = glx_StringToStd(user);
        glx_StringFree(user);
        if (!ft_Exists(glx_StringFromStd(file).c_str())) installed = true;
    }
    if (installed) {
        root = OpenInstalled("toolrail.vr");
    } else {
        glx_Guard([&] { root = res_open_native(file.c_str(), RES_MODE_READ); });
    }
    if (!root) return 0;
    bool ok = ReadStrip(root);
    CloseInstalled(root);
    s_modified = 0;
    app_ToolrailRefreshBars();
    return ok ? 1 : 0;
}

int app_ToolrailSave(const GlxChar* path) {
    if (!s_rows) return 0;
    GlxChar* target = path ? ft_LocalPath(path) : app_ToolrailUserFile();
    if (path && !target) {
        app_ShellNotice("MEM1000", nullptr, 0);
        return 0;
    }
    std::string file = glx_StringToStd(target);
    int exists = ft_Exists(target);
    // A refused replacement writes nothing, and says so to the caller (a
    // dangling link is asked about too, naming its target; another user's
    // link is refused).
    if (!ft_ConfirmOverwrite(target)) {
        glx_StringFree(target);
        return 0;
    }
    ResourceId root = 0;
    bool opened = glx_Guard([&] {
        root = exists ? res_open_native(file.c_str(), RES_MODE_READWRITE)
                      : res_create_native(file.c_str(), RES_MODE_READWRITE);
    });
    if (!opened || !root) {
        app_ShellNotice("FT1013", target, 1);
        glx_StringFree(target);
        return 0;
    }
    const ResourceOps* ops = res_ops(root);
    bool written = glx_Guard([&] {
        GlxTag strip = glx_InternTag("Toolrail");
        // The strip the file held is replaced, not joined by a second one.
        res_remove_child_if_present(root, strip);
        ResourceId arr = ops->add_typed_array(root, strip, RES_DICTIONARY, uint32_t(s_rows->size()));
        for (size_t i = 0; i < s_rows->size(); i++) {
            ToolrailEntry* e = (*s_rows)[i];
            ResourceId el = ops->insert_element(arr, uint32_t(i), RES_DICTIONARY);
            ops->add_typed_child(el, glx_InternTag("URL"), RES_TAG);
            ops->set_tag(el, glx_InternTag("URL"), UrlTag(e->url));
            ResourceId im = ops->add_child(el, glx_InternTag("Image"));
            if (e->image) StoreImage(ops, im, e->image);
            ops->add_typed_child(el, glx_InternTag("Description"), RES_STRING);
            const GlxChar* d = e->description ? e->description : u"";
            ops->set_wide_string(el, glx_InternTag("Description"), d, glx_StringLength(d));
        }
    });
    bool closed = glx_Guard([&] { ops->close_file(root); });
    app_SetFileMode(target, ft_FileMode());
    glx_StringFree(target);
    if (!written || !closed) return 0;
    s_modified = 0;
    return 1;
}

int app_ToolrailCellGeometry(int iw, int ih, int w, double* scale, int* row_height) {
    if (iw <= 0 || ih <= 0 || w <= 0) return 0;
    double s = std::min(double(w) / iw, 3.0 * w / ih);
    int h = std::max(int(ih * s), w / 2);
    if (scale) *scale = s;
    if (row_height) *row_height = h;
    return 1;
}

void app_ToolrailInstall(GlxDialogItem* bar) {
    if (!bar) return;
    std::vector<GlxChar*> names;
    for (int i = 0; i < app_ToolrailCount(); i++) names.push_back(glx_StringDup(app_ToolrailAt(i)->description));
    int top = glx_ListViewTopRow(bar);
    glx_ListSetStrings(bar, names.data(), int(names.size()));
    for (GlxChar* n : names) glx_StringFree(n);
    glx_ListViewSetSelectionMode(bar, 1);
    glx_ListViewSetCellPainter(bar, BarPainter, nullptr);
    glx_ItemSetNotify(bar, BarNotify);
    // One row height for the bar: the tallest entry's (at least a text row).
    int height = 18;
    for (int i = 0; i < app_ToolrailCount(); i++) {
        const GlxImage* im = app_ToolrailAt(i)->image;
        int h = 0;
        if (im && app_ToolrailCellGeometry(im->width, im->height, bar->rect.w, nullptr, &h)) height = std::max(height, h);
    }
    glx_ListViewSetRowHeight(bar, height);
    glx_ListViewSetTopRow(bar, top);   // the same place after a change
}

int app_ToolrailLoaded() { return s_rows ? 1 : 0; }

void app_ToolrailAttach(GlxDialog* window) {
    GlxDialogItem* bar = window ? glx_DialogFindItemNamed(window, "TOOLRAIL") : nullptr;
    if (!bar) return;
    if (!app_ToolrailLoaded()) app_ToolrailLoad(nullptr);
    app_ToolrailInstall(bar);
}

void app_ToolrailRefreshBars() { ForEachBar([](GlxDialogItem* bar) { app_ToolrailInstall(bar); }); }

static ToolrailEditorHooks s_editor{};

void app_ToolrailSetEditorHooks(const ToolrailEditorHooks* hooks) { s_editor = hooks ? *hooks : ToolrailEditorHooks{}; }

int app_ToolrailHasWildcard(const GlxChar* url) {
    if (!url) return 0;
    const GlxChar* name = url;
    for (const GlxChar* c = url; *c; c++)
        if (*c == '/') name = c + 1;
    for (const GlxChar* c = name; *c; c++)
        if (*c == '*' || *c == '?') return 1;
    return 0;
}

void app_ToolrailPick(int row) {
    ToolrailEntry* e = app_ToolrailAt(row);
    if (s_editor.show) s_editor.show(e);
    if (e && app_ToolrailHasWildcard(e->url) && s_editor.add_media) s_editor.add_media();
}

int app_ToolrailFollow(int row) {
    ToolrailEntry* e = app_ToolrailAt(row);
    if (!e || !e->url) return 0;
    // Remote links wait for the web layer: the open road gives its notice
    // for remote documents.  A local link that does not open (a directory,
    // a missing file) shows the open dialog there.
    GlxChar* url = glx_StringDup(e->url);
    int r = ft_OpenDocument(url, ft_IsRemoteUrl(url) ? 0 : 1, 0);
    glx_StringFree(url);
    return r;
}

static void ScrollBar(CommandContext* c, int rows) {
    GlxDialogItem* bar = c && c->window ? glx_DialogFindItemNamed(c->window, "TOOLRAIL") : nullptr;
    if (bar) glx_ListViewScroll(bar, rows);
}

void app_CmdToolrailUp(CommandContext* c) { ScrollBar(c, -1); }
void app_CmdToolrailDown(CommandContext* c) { ScrollBar(c, 1); }

// The strip goes with the main window: its entries, the dictionary and the
// modified flag, so that a main window built again loads it afresh.
void app_ToolrailFree() {
    if (s_rows) {
        for (ToolrailEntry* e : *s_rows) FreeEntry(e);
        delete s_rows;
        s_rows = nullptr;
    }
    if (s_dict) glx_HashDestroy(s_dict);
    s_dict = nullptr;
    s_modified = 0;
    s_pressed = -1;
    s_moved = false;
}
