// tool_style.cpp - the style dialogs and the commands on styles.
//
// Setting the title master is one undo step: the record keeps the sheet,
// the title master it replaced and the copy that replaced it, and which of
// the two the sheet shows; undo and redo swap them back and forth.  The
// record owns the one not shown and frees it with itself.  When the
// presentation's style is replaced meanwhile (its sheet freed with the
// scene it showed), undo and redo of the record do nothing.
#include "views/tool_style.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/ft_dirbrowse.h"
#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window_owner.h"
#include "views/tool_link.h"
#include "views/tool_shell.h"

namespace {
struct StylePreview {
    GlxChar* file;              // owned
    GlxImage* master;           // owned (apply) or borrowed (save: the scenes' thumbnails)
    GlxImage* title;
    GlxChar* description;       // owned
    int owns_images;
};

struct StyleDialog {
    GlxConfirm* confirm;
    DirList* list;
    GlxDialogItem *master_item, *title_item, *desc;
    StylePreview preview;
};

struct StyleState {
    StyleDialog dialogs[2];
    GlxChar* directory;         // decided by the first dialog built (owned)
    int last_opened;            // the dialog whose previews the thumbnail items show
    GlxClass* thumbnail_class;
};
// The two dialogs and what they share: one set in the process.
StyleState g_style{};

void announce_style(Presentation* p) {
    EventRecord e{};
    e.category = 31;
    e.code = 81;
    e.context = p;
    evt_broadcast(&e);
}

void redraw_views(Presentation* p) {
    if (const ToolShellHooks* h = tool_ShellHooks(); h->redraw_views) h->redraw_views(p);
}

void busy(int on) {
    if (const ToolShellHooks* h = tool_ShellHooks(); h->busy) h->busy(on);
}

void preview_clear(StylePreview* pv) {
    glx_StringFree(pv->file);
    glx_StringFree(pv->description);
    if (pv->owns_images) {
        if (pv->master) glx_ImageDestroy(pv->master);
        if (pv->title) glx_ImageDestroy(pv->title);
    }
    *pv = StylePreview{};
}

void redraw(StyleDialog* d) {
    if (d->master_item) glx_ItemInvalidate(d->master_item);
    if (d->title_item) glx_ItemInvalidate(d->title_item);
    tool_SetItemString(d->desc, d->preview.description);
}

// ---- scene backgrounds that follow the title master --------------------------
// A new scene is a copy of the title master and so carries a copy of its
// background.  A scene whose background is still the title master's
// follows the master: when another style comes, it takes the new title
// master's background, as a scene made from that master would, so that
// the new palette's texts stand on the new background.  A scene whose
// background the user filled otherwise keeps it; a scene without a fill
// of its own shows the scene master's, which the style brings anyway.

// The object's fill paint, shallow (the object keeps what it owns).
Paint fill_of(DrawObject* o) {
    Paint shown{};
    shown.kind = PAINT_HOLLOW;
    if (!o) return shown;
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &shown;
    list[1].id = AT_END;
    ob_GetAttrV(o, list);
    return shown;
}

Scene* title_master(Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->title_master : nullptr;
}

// The title master's background fill, copied into *out (hollow when it has
// none); false when it could not be copied.
bool title_master_fill(Presentation* p, Paint* out) {
    Scene* tm = title_master(p);
    Paint shown = fill_of(tm ? tm->scene_object : nullptr);
    return rdr_PaintCopy(out, &shown) == 0;
}

// The scenes whose background is `before` (the title master's before the
// style changed) take the title master's background now, as part of
// taking the style (which has no undo of its own: it clears the journal
// when the old style's masters go).
void follow_title_master(Presentation* p, const Paint* before) {
    if (before->kind == PAINT_HOLLOW) return;
    Scene* tm = title_master(p);
    Paint now = fill_of(tm ? tm->scene_object : nullptr);
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) {
        DrawObject* o = s->scene_object;
        if (!o || o == (tm ? tm->scene_object : nullptr)) continue;
        Paint shown = fill_of(o);
        if (shown.kind == PAINT_HOLLOW || !rdr_PaintEqual(&shown, before) || rdr_PaintEqual(&shown, &now)) continue;
        AttrItem list[2] = {};
        if (now.kind == PAINT_HOLLOW) {
            list[0].id = AT_FILL_KIND;
            list[0].v.i = PAINT_HOLLOW;
        } else {
            list[0].id = AT_FILL_PAINT;
            list[0].v.p = &now;
        }
        list[1].id = AT_END;
        if ((now.kind == PAINT_HOLLOW ? ob_SetAttrsV(o, list) : ob_SetAttrsDeepV(o, list)) != 0) continue;
        s->layer_flags |= SCENE_THUMB_STALE;
    }
}

int apply_path(const GlxChar* path) {
    Presentation* p = pres_Current();
    if (!p || !path) return 0;
    GlxChar* full = tool_LinkResolvePath(p, path);
    if (!full) return 0;
    FILE* f = pres_StyleFileOpen(full);
    if (!f) {
        tool_NoticeWait("AF1008", full);
        glx_StringFree(full);
        return 0;
    }
    busy(1);
    Style* s = pres_StyleFileRead(f);
    busy(0);
    pres_StyleFileClose(f);
    if (!s) {
        tool_NoticeWait("AF1008", full);
        glx_StringFree(full);
        return 0;
    }
    glx_StringFree(full);
    Paint before{};
    const bool follow = p->style != s && title_master_fill(p, &before);
    pres_ApplyStyle(s, p);
    if (follow) {
        follow_title_master(p, &before);
        rdr_PaintFree(&before);
    }
    announce_style(p);
    redraw_views(p);
    return 1;
}

// ---- the title master as one undo step ---------------------------------------
struct TemplateUndo {
    Presentation* pres;
    StyleSheet* sheet;
    Scene* before;              // the title master replaced (may be null)
    Scene* after;               // the copy
    int showing_after;          // which of the two the sheet shows
};

int template_swap(void* data) {
    auto* u = static_cast<TemplateUndo*>(data);
    StyleSheet* ss = u->pres->style ? u->pres->style->sheet : nullptr;
    if (ss != u->sheet) return 0;
    u->showing_after = !u->showing_after;
    ss->title_master = u->showing_after ? u->after : u->before;
    return 0;
}

int template_free(void* data) {
    auto* u = static_cast<TemplateUndo*>(data);
    Scene* hidden = u->showing_after ? u->before : u->after;
    if (hidden) pres_SceneDestroy(hidden);
    glx_MemFree(u);
    return 0;
}

// ---- the dialogs ---------------------------------------------------------------
void after_move(DirList* dl) {
    auto* d = static_cast<StyleDialog*>(dl->host_data);
    preview_clear(&d->preview);
    redraw(d);
}

void file_selected(DirList* dl, const GlxChar* path, int) {
    auto* d = static_cast<StyleDialog*>(dl->host_data);
    int kind = d == &g_style.dialogs[0] ? 0 : 1;
    if (!tool_StylePreview(kind, path)) {
        preview_clear(&d->preview);
        redraw(d);
    }
}

void file_chosen(DirList* dl, const GlxChar* path, int) {
    auto* d = static_cast<StyleDialog*>(dl->host_data);
    tool_StyleConfirm(d == &g_style.dialogs[0] ? 0 : 1, path);
}

const DirListHooks kListHooks = {
    .after_move = after_move,
    .dir_selected = nullptr,
    .dir_enter_check = nullptr,
    .file_selected = file_selected,
    .file_chosen = file_chosen,
    .row_skip = nullptr,
    .name_check = nullptr,
};

// The confirmation's OK: the file selected or typed.
int confirm_ok(GlxDialog*, GlxDialogItem*, void* data) {
    auto* d = static_cast<StyleDialog*>(data);
    int kind = d == &g_style.dialogs[0] ? 0 : 1;
    GlxChar* name = d->list ? ft_DirListSelectedFile(d->list) : nullptr;
    if (!name) name = ft_DirListFilterText(&d->confirm->dialog, 1);
    if (!name || !name[0]) {
        glx_StringFree(name);
        return 0;
    }
    GlxChar* path = d->list && ft_DirListPath(d->list) ? ft_JoinPath(ft_DirListPath(d->list), name) : nullptr;
    int ok = tool_StyleConfirm(kind, path ? path : name);
    glx_StringFree(path);
    glx_StringFree(name);
    return ok;
}

// Draws the thumbnail of the dialog opened last into a preview item.
void thumbnail_draw(GlxDialogItem* item) {
    if (GlxMethod inherited = glx_ClassGetMethod(glx_DialogItemClass, GLX_M_DRAW))
        reinterpret_cast<void (*)(GlxDialogItem*)>(inherited)(item);
    StyleDialog* d = &g_style.dialogs[g_style.last_opened];
    GlxImage* image = item == d->master_item ? d->preview.master : item == d->title_item ? d->preview.title : nullptr;
    GlxImage* backing = glx_ItemBackingImage(item);
    if (!backing || !image) return;
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    int x, y;
    tool_ThumbnailPlace(r.x, r.y, r.w, r.h, image->width, image->height, &x, &y);
    // Only what fits in the item: from the image's left, and its top rows
    // when it is taller (corners are bottom-left, y up).
    int w = std::min(image->width, r.x + r.w - x), h = std::min(image->height, int(r.h));
    GlxRect src = glx_RectMake(0, image->height - h, w, h);
    glx_Guard([&] { glx_ImageCopyRect(image, &src, backing, x, std::max(y, int(r.y))); });
}

GlxClass* thumbnail_class() {
    if (!g_style.thumbnail_class) {
        g_style.thumbnail_class = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        glx_ClassSetName(g_style.thumbnail_class, "thumbnailItem");
        glx_ClassSetMethod(g_style.thumbnail_class, GLX_M_DRAW, reinterpret_cast<GlxMethod>(thumbnail_draw));
    }
    return g_style.thumbnail_class;
}

const GlxChar* directory(int kind) {
    if (g_style.directory) return g_style.directory;
    const char* env = std::getenv("KV_STYLE_DIR");
    GlxChar* dir = env && *env ? glx_StringTryFromNative(env) : nullptr;
    // The styles that ship with the program, in the folder the
    // installation settings name.
    if (!dir && tool_ShellHooks()->style_dir) dir = tool_ShellHooks()->style_dir();
    if (!dir) {
        const ToolShellHooks* h = tool_ShellHooks();
        dir = h->document_dir ? h->document_dir() : ft_DocumentDir();
    } else if (kind == STYLE_DIALOG_APPLY && !ft_CheckAccess(dir, 0)) {
        glx_StringFree(dir);
        const ToolShellHooks* h = tool_ShellHooks();
        dir = h->document_dir ? h->document_dir() : ft_DocumentDir();
    }
    g_style.directory = dir;
    return dir;
}

void shut_down(void* data) { preview_clear(&static_cast<StyleDialog*>(data)->preview); }

StyleDialog* build(int kind) {
    StyleDialog* d = &g_style.dialogs[kind];
    if (d->confirm) return d;
    thumbnail_class();
    GlxObject* o = tool_LoadObject("style_ui.vr", "STYLE_CONFIRM");
    if (!o) return nullptr;
    if (!glx_ObjectIsA(o, glx_ConfirmClass)) {
        glx_ObjectDestroy(o);
        return nullptr;
    }
    d->confirm = reinterpret_cast<GlxConfirm*>(o);
    GlxDialog* dlg = &d->confirm->dialog;
    if (GlxChar* title = tool_ResourceText("style_ui.vr", kind ? "STYLE_SAVE_TITLE" : "STYLE_APPLY_TITLE")) {
        glx_WindowSetTitle(&dlg->window, title);
        glx_StringFree(title);
    }
    d->master_item = tool_Find(dlg, "SA_MASTER_PREVIEW");
    d->title_item = tool_Find(dlg, "SA_TEMPLATE_PREVIEW");
    d->desc = tool_Find(dlg, "SA_STYLE_DESC");
    glx_ConfirmSetApply(d->confirm, confirm_ok);
    glx_ConfirmSetHookData(d->confirm, d);
    std::vector<DirFilter> filters;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("style_ui.vr");
        if (!root) return;
        filters = ft_DirFiltersLoad(root, "FILTERS_STYLE");
        glx_ResCloseFile(root);
    });
    const GlxChar* dir = directory(kind);
    d->list = ft_DirListCreate(dlg, dir, dir, &kListHooks, d, filters.empty() ? nullptr : &filters);
    exit_register(shut_down, d);
    return d;
}

void show(int kind) {
    StyleDialog* d = &g_style.dialogs[kind];
    g_style.last_opened = kind;
    if (d->list) ft_DirListActivate(d->list);
    // Above the attributes notebook when it is up, as every dialog is.
    glx_WindowOpenAboveTopmost(&d->confirm->dialog.window);
}

void save_preview(StyleDialog* d) {
    preview_clear(&d->preview);
    Presentation* p = pres_Current();
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    if (ss) {
        for (Scene* s : {ss->scene_master, ss->title_master}) {
            if (!s) continue;
            if (s->thumbnail) pres_SceneThumbnailRender(p, s);
            else pres_SceneThumbnailUpdate(s);
        }
        d->preview.master = pres_SceneThumbnail(ss->scene_master);
        d->preview.title = pres_SceneThumbnail(ss->title_master);
    }
    d->preview.owns_images = 0;
    d->preview.description = p && p->style && p->style->name ? glx_StringTryDup(p->style->name) : nullptr;
    if (d->desc) glx_TextItemSetSelectionMode(d->desc, 1);
    redraw(d);
}

int save_to(StyleDialog* d, const GlxChar* path) {
    Presentation* p = pres_Current();
    if (!p || !p->style || !path) return 0;
    if (d->desc) {
        GlxChar* t = nullptr;
        glx_Guard([&] { t = glx_TextItemGetText(d->desc); });
        if (t) {
            glx_StringFree(p->style->name);
            p->style->name = t;
        }
    }
    if (!ft_ConfirmOverwrite(path)) return 0;
    FILE* f = pres_StyleFileCreate(path, 0600);
    if (!f) return 0;
    int st = pres_StyleFileWrite(f, p->style);
    pres_StyleFileClose(f);
    if (st != 0) return 0;
    glx_DialogClose(&d->confirm->dialog);
    return 1;
}
}  // namespace

void tool_ThumbnailPlace(int ix, int iy, int iw, int ih, int w, int h, int* x, int* y) {
    *x = w < iw ? ix + (iw - w) / 2 : ix;
    *y = h < ih ? iy + (ih - h) / 2 : iy + ih - h;
}

int tool_StyleApplyFile(const GlxChar* dir, const GlxChar* name) {
    GlxChar* path = dir && dir[0] ? ft_JoinPath(dir, name) : glx_StringTryDup(name);
    int ok = apply_path(path);
    glx_StringFree(path);
    return ok;
}

void tool_CmdStyleApplyDialog() {
    StyleDialog* d = build(STYLE_DIALOG_APPLY);
    if (!d) return;
    if (!glx_WindowIsOpen(&d->confirm->dialog.window)) {
        preview_clear(&d->preview);
        redraw(d);
    }
    // The folder is listed again under the filter in force.
    if (d->list) ft_DirListRefresh(d->list);
    show(STYLE_DIALOG_APPLY);
}

void tool_CmdStyleSaveDialog() {
    bool fresh = !g_style.dialogs[STYLE_DIALOG_SAVE].confirm;
    StyleDialog* d = build(STYLE_DIALOG_SAVE);
    if (!d) return;
    if (!fresh && d->list) ft_DirListRefresh(d->list);
    if (!glx_WindowIsOpen(&d->confirm->dialog.window)) save_preview(d);
    show(STYLE_DIALOG_SAVE);
}

int tool_CmdStyleReapply() {
    Presentation* p = pres_Current();
    if (!p || !p->style || !pres_CurrentScene(p)) return 0;
    busy(1);
    pres_ApplyStyle(p->style, p);
    busy(0);
    announce_style(p);
    redraw_views(p);
    return 1;
}

int tool_CmdSetTemplate() {
    Presentation* p = pres_Current();
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    if (!ss) return 0;
    PresentationViews* v = qve_ViewsOf(p);
    Scene* s = v && v->master_mode ? ss->scene_master : pres_CurrentScene(p);
    if (!s) return 0;
    Scene* copy = pres_SceneCopy(p, s);
    if (!copy) return 0;
    auto* u = static_cast<TemplateUndo*>(glx_MemTryAllocZeroed(sizeof(TemplateUndo)));
    if (!u) {
        pres_SceneDestroy(copy);
        return 0;
    }
    u->pres = p;
    u->sheet = ss;
    u->before = ss->title_master;
    u->after = copy;
    u->showing_after = 1;
    if (!p->journal || undo_push_closed(p->journal, template_swap, template_swap, template_free, u,
                                        "C_MB_SET_TEMPLATE") != 0) {
        u->showing_after = 0;   // the copy is not shown: free it, keep the title master
        template_free(u);
        return 0;
    }
    // Only new scenes are made from the title master: no view shows it, so
    // nothing is announced.  The replaced one is kept by the undo step (an
    // earlier step, a background change, may still refer to its objects).
    ss->title_master = copy;
    p->modified = p->changed = 1;
    return 1;
}

int tool_StylePreview(int kind, const GlxChar* path) {
    StyleDialog* d = &g_style.dialogs[kind];
    if (!path) return 0;
    GlxChar* name = nullptr;
    GlxImage *master = nullptr, *title = nullptr;
    if (pres_StyleFilePreview(path, &name, &master, &title) != 0) {
        glx_StringFree(name);
        if (master) glx_ImageDestroy(master);
        if (title) glx_ImageDestroy(title);
        return 0;
    }
    preview_clear(&d->preview);
    d->preview.file = glx_StringTryDup(path);
    d->preview.master = master;
    d->preview.title = title;
    d->preview.description = name;
    d->preview.owns_images = 1;
    redraw(d);
    return 1;
}

int tool_StyleConfirm(int kind, const GlxChar* path) {
    StyleDialog* d = &g_style.dialogs[kind];
    if (kind == STYLE_DIALOG_SAVE) return d->confirm ? save_to(d, path) : 0;
    if (d->confirm) glx_DialogClose(&d->confirm->dialog);
    int ok = apply_path(path);
    if (!ok && d->confirm) glx_WindowOpenAboveTopmost(&d->confirm->dialog.window);
    return ok;
}

GlxConfirm* tool_StyleDialog(int kind) { return g_style.dialogs[kind].confirm; }
const GlxChar* tool_StylePreviewName(int kind) { return g_style.dialogs[kind].preview.file; }
const GlxChar* tool_StylePreviewDescription(int kind) { return g_style.dialogs[kind].preview.description; }
GlxImage* tool_StylePreviewImage(int kind, int title) {
    return title ? g_style.dialogs[kind].preview.title : g_style.dialogs[kind].preview.master;
}
const GlxChar* tool_StyleDirectory() { return g_style.directory; }
